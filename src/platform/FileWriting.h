#pragma once
// Writing a file whole or not at all, with the system's own reason when it
// cannot be done: the bytes go to a new file beside the target (a file
// without a name where the file system allows it, so that a process killed
// while writing leaves nothing), the space for them is reserved first, they
// are flushed to the disk, and only then does the new file take the
// target's name in one step. A failure leaves the target as it was and no
// new file behind.
//
// Also: whether another program holds a file, and the files of writers
// that were killed before they finished.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace FileWriting {

// Why a file could not be written.
struct Failure {
    bool failed = false;
    int error = 0;        // the system's error number (errno); 0 when the writer gave none
    QString folder;       // the folder the file was to be written in
    QString file;         // the file, when the cause lies with it rather than the folder
    QString detail;       // the writer's own words when it gave no error number
    bool began = false;   // a new file was created and writing had begun
    explicit operator bool() const { return failed; }

    static Failure of(int error, const QString &folder, const QString &file = QString());
};

// Writes bytes as the file path. A new file gets the permissions mode less
// the umask; a file that is replaced keeps its own permissions. With
// modifiedSecs >= 0 the file's modification time is that second exactly.
// A symbolic link is followed: the file it names is replaced.
Failure write(const QString &path, const QByteArray &bytes, int mode = 0666, qint64 modifiedSecs = -1);

// Creates the folder and the folders above it that are missing; mode for
// each folder it creates.
Failure makeFolder(const QString &folder, int mode = 0777);

// A new empty file in folder named prefix + six random characters +
// suffix, readable and writable by the user alone; its path in *path.
Failure reserveName(const QString &folder, const QString &prefix, const QString &suffix, QString *path);

// Why a writer that gave no error number could not write in folder, as
// far as the folder shows it now: the disk is (nearly) full, or no new file
// can be made there. A failure with error 0 when nothing shows a cause.
Failure causeIn(const QString &folder);

// A named file in a folder, for a writer that needs a name (a library
// that opens the file itself): hidden, ".kivuna-XXXXXX.part", and locked
// while this object lives, so that removeAbandonedParts() knows it is
// being written. Removed when the object goes.
class PartFile {
public:
    explicit PartFile(const QString &folder);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    QString path() const { return m_path; }
    const Failure &failure() const { return m_failure; }

private:
    QString m_path;
    int m_fd = -1;
    Failure m_failure;
};

// Removes the part files in folder that nobody writes any more (their
// writer ended before it finished, so nobody holds their lock); returns how
// many. namePattern: the part files of another writer that locks its part
// file the same way (flock) while it writes, e.g. "*.gbk.part"; empty for
// PartFile's.
int removeAbandonedParts(const QString &folder, const QString &namePattern = QString());

// The file exists and another program holds it: an office suite's lock
// file beside it (".~lock.NAME#"), or a lock on the file itself.
bool isHeldByAnotherProgram(const QString &path);

} // namespace FileWriting
