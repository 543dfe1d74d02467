#include "MountSpace.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const char kOwn[] = "KIVUNA_TEST_MOUNTSPACE";
// The code the started process ends with when it cannot enter the namespace.
constexpr int kNoNamespace = 97;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString why(const char *what, const QString &folder) { return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), folder, QString::fromLocal8Bit(strerror(errno))); }
} // namespace

QString MountSpace::runCurrentTest(bool *unavailable)
{
    *unavailable = false;
    // Prepared here: between fork and exec nothing is allocated.
    static const QByteArray deny("deny");
    const QByteArray uidMap = "0 " + QByteArray::number(::getuid()) + " 1";
    const QByteArray gidMap = "0 " + QByteArray::number(::getgid()) + " 1";
    const auto enter = [uidMap, gidMap] {
        const auto put = [](const char *file, const QByteArray &text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            if (fd < 0) return false;
            const bool ok = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
            ::close(fd);
            return ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            if (!put("/proc/self/setgroups", deny) || !put("/proc/self/uid_map", uidMap) || !put("/proc/self/gid_map", gidMap))
                ::_exit(kNoNamespace);
            return;
        }
        // No user namespace (in a chroot the kernel makes none): root
        // makes a mount namespace of its own all the same.
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) ::_exit(kNoNamespace);
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOwn), QStringLiteral("1"));
    // The database engine's lock files: the machine's folder for them
    // belongs to the engine's own user, whom the namespace does not know.
    const QTemporaryDir locks;
    env.insert(QStringLiteral("FIREBIRD_LOCK"), locks.path());
    int code = 0;
    QString output;
    const QString failed = RunCurrentTestAgain(env, enter, &code, &output);
    if (code == kNoNamespace) {
        *unavailable = true;
        return QStringLiteral("this machine makes no mount namespace for a test (unshare refused, or no /proc)");
    }
    // A run that could not make its file systems skipped there.
    static const QRegularExpression skipped(QStringLiteral("^SKIP +: [^(]+\\([^)]*\\) (.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch skip = skipped.match(output);
    if (failed.isEmpty() && skip.hasMatch()) {
        *unavailable = true;
        return skip.captured(1);
    }
    return failed;
}

bool MountSpace::isOwnProcess() { return qEnvironmentVariableIsSet(kOwn); }

namespace {
// Whether a mount made on folder would show in the machine's own mounts:
// the mount that holds folder propagates to others, or cannot be seen
// from here (in a chroot, the chroot's own folder).
bool mountWouldSpread(const QString &folder)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly)) return true;
    const QString path = QFileInfo(folder).canonicalFilePath();
    QString holder;
    bool shared = true;
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7) continue;
        const QString point = QString::fromLocal8Bit(fields[4]);
        const bool holds = point == QLatin1String("/") || path == point || path.startsWith(point + QLatin1Char('/'));
        if (!holds || point.size() < holder.size()) continue;
        holder = point;
        shared = false;
        for (int i = 6; i < fields.size() && fields[i] != "-"; ++i) shared = shared || fields[i].startsWith("shared:");
    }
    return holder.isEmpty() || shared;
}
} // namespace

QString MountSpace::mountSmall(const QString &folder, qint64 bytes)
{
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot make %1").arg(folder);
    // What is mounted here stays in this namespace: every mount private, or
    // (where "/" is no mount, as in a chroot) at least the one that holds
    // folder.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 && mountWouldSpread(folder))
        return QStringLiteral("a file system mounted on %1 would show outside the test (a chroot on shared mounts)").arg(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("kivuna-test", enc(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return why("mount", folder);
    return QString();
}

void MountSpace::unmount(const QString &folder) { ::umount2(enc(folder).constData(), MNT_DETACH); }

QString MountSpace::makeReadOnly(const QString &folder)
{
    if (::mount(nullptr, enc(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
        return why("remount read-only", folder);
    return QString();
}

QString MountSpace::fill(const QString &folder, const QString &name)
{
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return f.errorString();
    const QByteArray block(4096, 'x');
    // A whole block first, then what is left byte by byte.
    while (f.write(block) == block.size()) {}
    while (f.write("x", 1) == 1) {}
    return freeBytes(folder) == 0 ? QString() : QStringLiteral("%1 still has room").arg(folder);
}

qint64 MountSpace::freeBytes(const QString &folder)
{
    struct statvfs fs {};
    if (::statvfs(enc(folder).constData(), &fs) != 0) return -1;
    return qint64(fs.f_bfree) * qint64(fs.f_frsize);
}

namespace {
constexpr quint32 kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool effectiveCapabilities(quint32 *effective, bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    if (!set) {
        *effective = data[0].effective;
        return true;
    }
    data[0].effective = *effective;
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace

MountSpace::NoPermissionOverride::NoPermissionOverride()
{
    if (!effectiveCapabilities(&m_effective, false)) return;
    quint32 without = m_effective & ~kOverrides;
    m_ok = effectiveCapabilities(&without, true);
}

MountSpace::NoPermissionOverride::~NoPermissionOverride()
{
    if (m_ok) effectiveCapabilities(&m_effective, true);
}
