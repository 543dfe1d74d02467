#include "MountSpace.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const char kOwn[] = "KIVUNA_TEST_MOUNTSPACE";
// In the own process of an ordinary user: "real" (a user without power) or
// "stand-in" (root without its power over permissions in a user namespace).
const char kUser[] = "KIVUNA_TEST_MOUNTSPACE_USER";
const char kTrial[] = "KIVUNA_TEST_MOUNTSPACE_TRIAL";
// The codes the started process ends with when it cannot enter the
// namespace, cannot become the ordinary user, or wants to be one.
constexpr int kNoNamespace = 97;
constexpr int kNoUser = 96;
constexpr int kWantsOrdinaryUser = 95;

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString why(const char *what, const QString &folder) { return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), folder, QString::fromLocal8Bit(strerror(errno))); }

// The folders of one run of the test in its own process: the engine's lock
// files, temporary files (what a run that ends early leaves goes with the
// folder), and for a user other than the caller a home of its own.
struct Space {
    QTemporaryDir dir;
    QString path(const char *sub) const { return dir.path() + QLatin1Char('/') + QLatin1String(sub); }
    QString make(bool ownHome)
    {
        if (!dir.isValid()) return QStringLiteral("no temporary folder: ") + dir.errorString();
        for (const char *sub : {"lock", "tmp", "home", "runtime"})
            if (!QDir().mkpath(path(sub))) return QStringLiteral("cannot make ") + path(sub);
        if (!QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return QStringLiteral("cannot protect ") + path("runtime");
        if (!ownHome) return QString();
        for (const QString &folder : {dir.path(), path("lock"), path("tmp"), path("home"), path("runtime")})
            if (::chown(enc(folder).constData(), MountSpace::kOrdinaryUid, MountSpace::kOrdinaryUid) != 0)
                return why("chown", folder);
        return QString();
    }
    QProcessEnvironment environment(const char *user, bool ownHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOwn), QStringLiteral("1"));
        env.remove(QString::fromLatin1(kTrial));
        if (user) env.insert(QString::fromLatin1(kUser), QLatin1String(user));
        else env.remove(QString::fromLatin1(kUser));
        // The machine's folder of the engine's lock files belongs to the
        // engine's own user, whom a namespace does not know and an ordinary
        // user may not write.
        env.insert(QStringLiteral("FIREBIRD_LOCK"), path("lock"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        if (ownHome) {
            env.insert(QStringLiteral("HOME"), path("home"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
            for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
                env.remove(QLatin1String(name));
        }
        return env;
    }
};

struct Run {
    QString failed;   // "" when it passed
    int code = 0;     // -1: it crashed
    QString output;
};

Run runAgain(const QProcessEnvironment &env, const std::function<void()> &childSetUp)
{
    Run run;
    run.failed = RunCurrentTestAgain(env, childSetUp, &run.code, &run.output);
    return run;
}

// In the started process, before the test program: a user and mount
// namespace of its own, or (mountOnly, where the kernel makes no user
// namespace, as in a chroot) root's mount namespace alone.
std::function<void()> enterNamespace(bool mountOnly)
{
    // Prepared here: between fork and exec nothing is allocated.
    static const QByteArray deny("deny");
    const QByteArray uidMap = "0 " + QByteArray::number(::getuid()) + " 1";
    const QByteArray gidMap = "0 " + QByteArray::number(::getgid()) + " 1";
    return [uidMap, gidMap, mountOnly] {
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
        if (!mountOnly || ::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) ::_exit(kNoNamespace);
    };
}

// In the started process, before the test program: root becomes the
// ordinary user, without root's groups, in its home. What fails is said on
// the process's error output.
std::function<void()> becomeOrdinaryUser(const QString &home)
{
    const QByteArray homePath = enc(home);
    const QByteArray program = enc(QCoreApplication::applicationFilePath());
    const QByteArray who = "uid " + QByteArray::number(MountSpace::kOrdinaryUid);
    const QByteArray cannotBecome = "cannot change to " + who + "\n";
    const QByteArray cannotEnter = who + " cannot enter its folder " + homePath + "\n";
    const QByteArray cannotStart = who + " cannot start " + program + "\n";
    return [homePath, program, cannotBecome, cannotEnter, cannotStart] {
        const auto stop = [](const QByteArray &text) {
            [[maybe_unused]] const ssize_t written = ::write(2, text.constData(), size_t(text.size()));
            ::_exit(kNoUser);
        };
        const uid_t user = MountSpace::kOrdinaryUid;
        const gid_t group = MountSpace::kOrdinaryUid;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0)
            stop(cannotBecome);
        if (::chdir(homePath.constData()) != 0) stop(cannotEnter);
        if (::access(program.constData(), X_OK) != 0) stop(cannotStart);
    };
}

// The last lines of what a run wrote, for a reason.
QString lastLines(const QString &output, int count)
{
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > count) lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

// A run as an ordinary user: as root, the ordinary user; else the caller.
// trial: the run tries the database engine instead of the test.
Run runAsOrdinaryUser(bool trial)
{
    const bool changeUser = ::geteuid() == 0;
    Space space;
    const QString made = space.make(changeUser);
    if (!made.isEmpty()) return Run{made, kNoUser, made};
    QProcessEnvironment env = space.environment("real", changeUser);
    if (trial) env.insert(QString::fromLatin1(kTrial), QStringLiteral("1"));
    return runAgain(env, changeUser ? becomeOrdinaryUser(space.path("home")) : std::function<void()>());
}

// Why no ordinary user runs a test here, or "": a trial run (once per test
// program) has made a database as that user and used it.
QString noOrdinaryUser()
{
    static bool tried = false;
    static QString problem;
    if (tried) return problem;
    tried = true;
    const Run trial = runAsOrdinaryUser(true);
    if (trial.code == 0) return problem;
    const QString who = ::geteuid() == 0 ? QStringLiteral("uid %1").arg(MountSpace::kOrdinaryUid) : QStringLiteral("this user");
    const QString how = trial.code == kNoUser ? QStringLiteral("cannot run the test")
                        : trial.code < 0     ? QStringLiteral("ended abnormally trying the database engine")
                                             : QStringLiteral("could not use the database engine");
    problem = QStringLiteral("no ordinary user for this test: %1 %2 here:\n%3").arg(who, how, lastLines(trial.output, 6));
    return problem;
}

// The outcome of a run for the caller: a run that skipped (its file systems
// or its user could not be made) skips there too.
QString outcome(const Run &run, bool *unavailable)
{
    static const QRegularExpression skipped(QStringLiteral("^SKIP +: [^(]+\\([^)]*\\) (.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch skip = skipped.match(run.output);
    if (run.failed.isEmpty() && skip.hasMatch()) {
        *unavailable = true;
        return skip.captured(1);
    }
    return run.failed;
}

const QString kNoNamespaceReason = QStringLiteral("this machine makes no mount namespace for a test (unshare refused, or no /proc)");
} // namespace

QString MountSpace::runCurrentTest(bool *unavailable, As as)
{
    *unavailable = false;
    if (as == As::Root) {
        Space space;
        const QString made = space.make(false);
        if (!made.isEmpty()) return made;
        const Run run = runAgain(space.environment(nullptr, false), enterNamespace(true));
        if (run.code == kNoNamespace) {
            *unavailable = true;
            return kNoNamespaceReason;
        }
        if (run.code == kWantsOrdinaryUser) return runCurrentTest(unavailable, As::OrdinaryUser);
        return outcome(run, unavailable);
    }
    const QString noUser = noOrdinaryUser();
    if (noUser.isEmpty()) {
        const Run run = runAsOrdinaryUser(false);
        if (run.code == kNoUser) {
            *unavailable = true;
            return run.output;
        }
        return outcome(run, unavailable);
    }
    if (::geteuid() != 0) {
        *unavailable = true;
        return noUser;
    }
    // Root stands in for the ordinary user without its power over
    // permissions, where a user namespace keeps the engine's lock files its
    // own (outside one the engine gives them to its user and stops on them).
    Space space;
    const QString made = space.make(false);
    if (!made.isEmpty()) return made;
    const Run run = runAgain(space.environment("stand-in", false), enterNamespace(false));
    if (run.code == kNoNamespace) {
        *unavailable = true;
        return noUser + QStringLiteral("\nand this machine makes no user namespace where root without its power over permissions could stand in for one");
    }
    return outcome(run, unavailable);
}

bool MountSpace::isOwnProcess() { return qEnvironmentVariableIsSet(kOwn); }

bool MountSpace::isOrdinaryUser() { return isOwnProcess() && qEnvironmentVariableIsSet(kUser); }

bool MountSpace::isTrial() { return isOwnProcess() && qEnvironmentVariableIsSet(kTrial); }

QString MountSpace::tryEngine()
{
    try {
        TestDb db(QStringLiteral("MountSpaceTrial"));
        const std::unique_ptr<Connection> other = db.openAnother(QStringLiteral("MountSpaceTrial"));
        const int seen = other->scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS")).toInt();
        if (seen < 2) return QStringLiteral("the engine's monitoring shows %1 of two attachments").arg(seen);
        other->close();
        db.conn().close();
        db.conn().open();
        db.conn().close();
    } catch (const DbError &e) {
        return QStringLiteral("the database engine: ") + e.text();
    }
    return QString();
}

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
    if (isOrdinaryUser()) return QStringLiteral("an ordinary user mounts no file system (%1)").arg(folder);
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

namespace {
// Root of the machine itself, not of a user namespace: its changes of a
// file's owner reach every user, the engine's own too.
bool rootOfTheMachine()
{
    if (::geteuid() != 0) return false;
    QFile map(QStringLiteral("/proc/self/uid_map"));
    if (!map.open(QIODevice::ReadOnly)) return true;
    return map.readAll().simplified() == "0 0 4294967295";
}
} // namespace

MountSpace::NoPermissionOverride::NoPermissionOverride()
{
    // The engine has given its lock files to its own user: without root's
    // power it could not open them again and would stop the process. The
    // caller runs the test again as an ordinary user.
    if (isOwnProcess() && !isOrdinaryUser() && rootOfTheMachine()) ::_exit(kWantsOrdinaryUser);
    if (!effectiveCapabilities(&m_effective, false)) return;
    quint32 without = m_effective & ~kOverrides;
    m_ok = effectiveCapabilities(&without, true);
}

MountSpace::NoPermissionOverride::~NoPermissionOverride()
{
    if (m_ok) effectiveCapabilities(&m_effective, true);
}
