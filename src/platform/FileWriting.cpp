#include "platform/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char kPartPrefix[] = ".kivuna-";
const char kPartSuffix[] = ".part";

// Below this much free space a writer that failed without saying why is
// taken to have met a full disk.
constexpr qint64 kNearlyFull = 1024 * 1024;
// What a look for the cause of a failed write writes in the folder.
constexpr qint64 kProbe = 64 * 1024;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString randomLetters(int n)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < n; ++i) s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return s;
}

// A new file of a random name in folder, created exclusively; -1 and errno
// when it cannot be.
int createNamed(const QString &folder, const QString &prefix, const QString &suffix, int mode, QString *path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder + QLatin1Char('/') + prefix + randomLetters(6) + suffix;
        const int fd = ::open(enc(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
        if (fd >= 0) {
            *path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file open as fd a name in folder under which nobody
// else has a file; -1 and errno when it cannot.
int linkUnnamed(int fd, const QByteArray &target)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW);
}

bool unnamedFilesUsable()
{
    // Naming an unnamed file goes through the process's own file table.
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(qMin<qint64>(left, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The file system cannot reserve space or sync this kind of file: not a
// failure of the write.
bool notSupported(int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

// The file path stands for: the one a symbolic link names.
QString targetOf(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(target).isSymLink()) return target;
    const QString resolved = QFileInfo(target).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(target).symLinkTarget() : resolved;
}

// The file that is there (st) may not be written by this user, or was
// made read-only by its user (no write permission for anyone), which the
// administrator's power over permissions does not pass over.
bool refusesWriting(const QByteArray &path, const struct stat &st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

} // namespace

FileWriting::Failure FileWriting::Failure::of(int error, const QString &folder, const QString &file)
{
    Failure f;
    f.failed = true;
    f.error = error;
    f.folder = folder;
    f.file = file;
    return f;
}

FileWriting::Failure FileWriting::Failure::inWords(const QString &detail)
{
    Failure f = of(0, QString());
    f.detail = detail;
    return f;
}

QString FileWriting::Failure::cause() const
{
    if (error == 0) return QString();
    if (placeWentAway(error))
        return QStringLiteral("保存先に接続できなくなりました（ネットワークの切断、ディスクの取り外しなど）。");
    switch (error) {
    case ENOSPC: return QStringLiteral("ディスクの空き容量が足りません。");
    case EDQUOT: return QStringLiteral("ディスクの使用量が上限（クォータ）に達しています。");
    case EROFS: return QStringLiteral("読み取り専用の場所のため、書き込めません。");
    case EACCES:
    case EPERM:
        return file.isEmpty() ? QStringLiteral("フォルダに書き込む権限がありません。")
                              : QStringLiteral("ファイルに書き込む権限がありません。");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("フォルダがありません。");
    case EISDIR: return QStringLiteral("同じ名前のフォルダがあります。");
    case ENAMETOOLONG: return QStringLiteral("ファイル名が長すぎます。");
    case EFBIG: return QStringLiteral("ファイルが大きすぎます。");
    case EIO:
        return QStringLiteral("保存先の読み書きでエラーが発生しました（ネットワークの切断、ディスクの取り外しや故障など）。");
    default: return QStringLiteral("システムのエラー：") + qt_error_string(error);
    }
}

bool FileWriting::placeWentAway(int error)
{
    switch (error) {
    case ENXIO: case ESTALE: case ENOTCONN: case ENODEV: case ENOMEDIUM: case EHOSTDOWN: case EHOSTUNREACH:
    case ENETDOWN: case ENETUNREACH: case ENETRESET: case ECONNRESET: case ECONNABORTED: case ECONNREFUSED:
    case ETIMEDOUT: case ECOMM: case EREMOTEIO:
        return true;
    default:
        return false;
    }
}

bool FileWriting::isCauseOfThePlace(int error)
{
    switch (error) {
    case ENOSPC: case EDQUOT: case EROFS: case EACCES: case EPERM: case EIO: case EFBIG:
        return true;
    default:
        return placeWentAway(error);
    }
}

int FileWriting::errorNamedIn(const QString &text)
{
    // The texts the C library gives these errors when a program has not
    // chosen a language of its own (as the database tools do), and in the
    // language of this program.
    static const QList<QPair<int, QStringList>> known = [] {
        QList<QPair<int, QStringList>> list;
        const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        for (int e : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM, EIO, EFBIG, ENXIO, ESTALE, ENOTCONN, ENODEV, ENOMEDIUM,
                      EHOSTDOWN, EHOSTUNREACH, ENETDOWN, ENETUNREACH, ENETRESET, ECONNRESET, ECONNABORTED,
                      ECONNREFUSED, ETIMEDOUT, ECOMM, EREMOTEIO}) {
            QStringList texts;
            if (c) texts << QString::fromLocal8Bit(::strerror_l(e, c));
            const QString own = qt_error_string(e);
            if (!texts.contains(own)) texts << own;
            list.append({e, texts});
        }
        if (c) ::freelocale(c);
        return list;
    }();
    for (const auto &[error, texts] : known)
        for (const QString &t : texts)
            if (!t.isEmpty() && text.contains(t, Qt::CaseInsensitive)) return error;
    return 0;
}

QString FileWriting::Failure::reason() const
{
    QString text = error != 0 ? cause() : detail;
    const QString place = !file.isEmpty()     ? QStringLiteral("ファイル：") + file
                          : !folder.isEmpty() ? QStringLiteral("フォルダ：") + folder
                                              : QString();
    if (!place.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + place;
    return text;
}

QString FileWriting::Failure::message(const QString &headline) const
{
    const QString why = reason();
    if (why.isEmpty()) return headline;
    // The cause goes under the headline; the writer's own words stand
    // apart after "※", as every detail the program shows.
    if (error != 0) return headline + QStringLiteral("\r\n") + why;
    return headline + (detail.isEmpty() ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n\r\n※")) + why;
}

FileWriting::Failure FileWriting::write(const QString &path, const QByteArray &bytes, int mode, qint64 modifiedSecs)
{
    const QString target = targetOf(path);
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray t = enc(target);

    struct stat st {};
    const bool exists = ::stat(t.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failure::of(EISDIR, folder, target);
    // A file the user may not write stays as it is, as it would if it were
    // written in place.
    if (exists && refusesWriting(t, st)) return Failure::of(EACCES, folder, target);

    // The new file: without a name where the file system allows it.
    QString named;
    int fd = -1;
    if (unnamedFilesUsable()) {
        fd = ::open(enc(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(mode));
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR) return Failure::of(errno, folder);
    }
    if (fd < 0) {
        fd = createNamed(folder, QLatin1String(kPartPrefix), QLatin1String(kPartSuffix), mode, &named);
        if (fd < 0) return Failure::of(errno, folder);
    }
    // Locked while it lives, so that a look for abandoned part files passes
    // it over (removeAbandonedParts).
    ::flock(fd, LOCK_EX);

    auto fail = [&](int error) {
        Failure f = Failure::of(error, folder);
        f.began = true;
        if (!named.isEmpty()) ::unlink(enc(named).constData());
        ::close(fd);
        return f;
    };
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    if (!bytes.isEmpty()) {
        // The space first: a full disk is found before anything is written.
        const int r = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (r != 0 && !notSupported(r)) return fail(r);
    }
    if (!writeAll(fd, bytes)) return fail(errno);
    if (modifiedSecs >= 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(modifiedSecs), 0}};
        if (::futimens(fd, times) != 0) return fail(errno);
    }
    if (::fsync(fd) != 0 && !notSupported(errno)) return fail(errno);

    // The whole file takes the target's name in one step.
    if (named.isEmpty()) {
        if (!exists && linkUnnamed(fd, t) == 0) {
            ::close(fd);
            return Failure();
        }
        if (!exists && errno != EEXIST) return fail(errno);
        for (int attempt = 0; attempt < 100 && named.isEmpty(); ++attempt) {
            const QString candidate = folder + QLatin1Char('/') + QLatin1String(kPartPrefix) + randomLetters(6) + QLatin1String(kPartSuffix);
            if (linkUnnamed(fd, enc(candidate)) == 0) named = candidate;
            else if (errno != EEXIST) return fail(errno);
        }
        if (named.isEmpty()) return fail(EEXIST);
    }
    if (::rename(enc(named).constData(), t.constData()) != 0) return fail(errno);
    ::close(fd);
    return Failure();
}

FileWriting::Failure FileWriting::writable(const QString &path)
{
    const QString target = targetOf(path);
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray t = enc(target);
    struct stat st {};
    if (::stat(t.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Failure::of(EISDIR, folder, target);
        if (refusesWriting(t, st)) return Failure::of(EACCES, folder, target);
    }
    // The new file is made in the folder and takes the file's name there.
    if (::faccessat(AT_FDCWD, enc(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) return Failure::of(errno, folder);
    return Failure();
}

FileWriting::Failure FileWriting::makeFolder(const QString &folder, int mode)
{
    const QString abs = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat st {};
    if (::stat(enc(abs).constData(), &st) == 0) return S_ISDIR(st.st_mode) ? Failure() : Failure::of(ENOTDIR, abs);
    const QString parent = QFileInfo(abs).absolutePath();
    if (parent != abs) {
        const Failure above = makeFolder(parent, mode);
        if (above) return Failure::of(above.error, abs);
    }
    if (::mkdir(enc(abs).constData(), mode_t(mode)) != 0 && errno != EEXIST) return Failure::of(errno, abs);
    return Failure();
}

FileWriting::Failure FileWriting::reserveName(const QString &folder, const QString &prefix, const QString &suffix, QString *path)
{
    const int fd = createNamed(folder, prefix, suffix, 0600, path);
    if (fd < 0) return Failure::of(errno, folder);
    ::close(fd);
    return Failure();
}

FileWriting::Failure FileWriting::causeIn(const QString &folder)
{
    const QByteArray f = enc(folder);
    // A place that went away (a share whose server is gone) answers every
    // question about it with that.
    struct stat st {};
    if (::stat(f.constData(), &st) != 0) return Failure::of(errno, folder);
    if (!S_ISDIR(st.st_mode)) return Failure::of(ENOTDIR, folder);
    struct statvfs fs {};
    if (::statvfs(f.constData(), &fs) != 0) return Failure::of(errno, folder);
    // The system's own reserve is open to the administrator alone.
    const qint64 free = qint64(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * qint64(fs.f_frsize);
    if (free < kNearlyFull) return Failure::of(ENOSPC, folder);
    QString named;
    const int fd = createNamed(folder, QLatin1String(kPartPrefix), QLatin1String(kPartSuffix), 0600, &named);
    if (fd < 0) return Failure::of(errno, folder);
    // The free space of the disk is not all a user may fill (a quota used
    // up leaves it as it was): what a write says now tells.
    int error = ::posix_fallocate(fd, 0, kProbe);
    if (notSupported(error)) {
        const QByteArray block(int(kProbe), '\0');
        error = writeAll(fd, block) && (::fsync(fd) == 0 || notSupported(errno)) ? 0 : errno;
    }
    ::unlink(enc(named).constData());
    ::close(fd);
    return Failure::of(error, folder);
}

FileWriting::PartFile::PartFile(const QString &folder)
{
    m_fd = createNamed(folder, QLatin1String(kPartPrefix), QLatin1String(kPartSuffix), 0600, &m_path);
    if (m_fd < 0) {
        m_failure = Failure::of(errno, folder);
        m_path.clear();
        return;
    }
    ::flock(m_fd, LOCK_EX);
}

FileWriting::PartFile::~PartFile()
{
    if (m_fd < 0) return;
    ::unlink(enc(m_path).constData());
    ::close(m_fd);
}

int FileWriting::removeAbandonedParts(const QString &folder, const QString &namePattern)
{
    const QDir dir(folder);
    int removed = 0;
    const QString pattern = namePattern.isEmpty() ? QLatin1String(kPartPrefix) + QLatin1Char('*') + QLatin1String(kPartSuffix)
                                                  : namePattern;
    const QStringList parts = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : parts) {
        const QByteArray path = enc(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // Its writer holds the lock until it has finished.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

bool FileWriting::isHeldByAnotherProgram(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) return false;
    if (QFileInfo::exists(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#'))) return true;
    const int fd = ::open(enc(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    else ::flock(fd, LOCK_UN);
    if (!held) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}
