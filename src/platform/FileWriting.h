#pragma once
// Writing a file whole or not at all, with the system's own reason when it
// cannot be done: the bytes go to a new file beside the target (a file
// without a name where the file system allows it, so that a process killed
// while writing leaves nothing), the space for them is reserved first, they
// are flushed to the disk, and only then does the new file take the
// target's name in one step. A failure leaves the target as it was and no
// new file behind.
//
// Why a file could not be written is told in the user's words from one
// table of causes (Failure::cause), the same for every file the program
// writes: exports, the settings file, backups.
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
    // A failure the writer tells in its own words, without an error number.
    static Failure inWords(const QString &detail);

    // Why, in the user's words ("ディスクの空き容量が足りません。"): one text
    // for each error number a shop meets, the system's words for any other;
    // empty for 0.
    QString cause() const;
    // The cause, else the writer's own words; then the folder ("フォルダ：…"),
    // or the file when the cause lies with it ("ファイル：…").
    QString reason() const;
    // What the user is told: the headline ("書込みに失敗しました。"), the
    // cause under it (the writer's own words apart, after "※") and the place.
    QString message(const QString &headline) const;
};

// The error tells that the place went away while it was written: a network
// share whose server is gone or no longer answers, a disk taken off.
bool placeWentAway(int error);
// The error is one the place shows (a full disk, a used-up quota, a
// read-only place, no permission, a place that went away, a disk that
// fails), told by Failure::cause in its own words, rather than the
// writer's.
bool isCauseOfThePlace(int error);
// The error of the place (isCauseOfThePlace) that a program's text names in
// the system's words ("Disk quota exceeded"), as a tool that writes a file
// tells it; 0 when it names none.
int errorNamedIn(const QString &text);

// Writes bytes as the file path. A new file gets the permissions mode less
// the umask; a file that is replaced keeps its own permissions. With
// modifiedSecs >= 0 the file's modification time is that second exactly.
// A symbolic link is followed: the file it names is replaced. A file the
// user may not write is not replaced (see writable()).
Failure write(const QString &path, const QByteArray &bytes, int mode = 0666, qint64 modifiedSecs = -1);

// Whether a file can be written as path now, as far as the file and its
// folder show it (the room on the disk is not looked at): a folder of that
// name, a file the user may not write, and a folder that takes no new file
// (read-only, no permission, missing) stand in the way. A file without any
// write permission was made read-only by its user: it stays as it is for
// the administrator too, who could write it. A symbolic link is followed.
Failure writable(const QString &path);

// Creates the folder and the folders above it that are missing; mode for
// each folder it creates.
Failure makeFolder(const QString &folder, int mode = 0777);

// A new empty file in folder named prefix + six random characters +
// suffix, readable and writable by the user alone; its path in *path.
Failure reserveName(const QString &folder, const QString &prefix, const QString &suffix, QString *path);

// Why a writer that gave no error number could not write in folder, as
// far as the folder shows it now: it has gone (or its share no longer
// answers), the disk is (nearly) full, no new file can be made there, or a
// write there fails now (a quota used up, which leaves the disk's free
// space as it was; a disk that fails). A failure with error 0 when nothing
// shows a cause.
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
