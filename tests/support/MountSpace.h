#pragma once
// File systems of a test's own, for the accidents a shop meets with its
// disks: a small file system filled up (a full disk), one mounted read-only,
// a folder the user may not write, without touching the machine's mounts and
// also when the tests run as root.
//
// runCurrentTest() starts the test program again for the current test
// function and data row in a user and mount namespace of its own, where the
// test is root over its own mounts (root makes a mount namespace alone
// where the kernel makes no user namespace, as in a chroot); the mounts go
// when that process ends. The database engine keeps its lock files there in
// a folder of that run's own. isOwnProcess() is true there; a test that skips
// there (mountSmall() tells it why) skips in the calling process too.
//
// What an ordinary user meets (a file or folder it may not write) is met by
// an ordinary user: runCurrentTest(As::OrdinaryUser) starts the row as one.
// Run as root, that process changes to an unprivileged user (kOrdinaryUid)
// before the test program starts, its temporary, home and lock folders its
// own; run as an ordinary user, it is that user. Once per test program a
// trial run first checks that the database engine works for that user (the
// trial's failure skips the row and says why, instead of a row that aborts).
// Where no such user can be made, root without its power over permissions
// in a user namespace of its own stands in for it (NoPermissionOverride),
// and where neither can be, the row skips and says why.
#include <QString>
#include <QtGlobal>

// In a test function: outside the namespace, runs the current test again
// inside it (runCurrentTest) and returns, skipping where the machine makes
// no namespace and failing when that run failed; inside, goes on.
#define MOUNTSPACE_RUN_CURRENT_TEST() MOUNTSPACE_RUN_CURRENT_TEST_AS(MountSpace::As::Root)
// The same as an ordinary user: inside, the test is an ordinary user.
#define MOUNTSPACE_RUN_CURRENT_TEST_AS_ORDINARY_USER() MOUNTSPACE_RUN_CURRENT_TEST_AS(MountSpace::As::OrdinaryUser)

#define MOUNTSPACE_RUN_CURRENT_TEST_AS(as)                                                          \
    do {                                                                                           \
        if (!MountSpace::isOwnProcess()) {                                                         \
            bool mountSpaceUnavailable = false;                                                    \
            const QString mountSpaceFailed = MountSpace::runCurrentTest(&mountSpaceUnavailable, as); \
            if (mountSpaceUnavailable) QSKIP(qPrintable(mountSpaceFailed));                        \
            QVERIFY2(mountSpaceFailed.isEmpty(), qPrintable(mountSpaceFailed));                    \
            return;                                                                                \
        }                                                                                          \
        if (MountSpace::isTrial()) {                                                               \
            const QString mountSpaceEngine = MountSpace::tryEngine();                              \
            QVERIFY2(mountSpaceEngine.isEmpty(), qPrintable(mountSpaceEngine));                    \
            return;                                                                                \
        }                                                                                          \
    } while (false)

namespace MountSpace {

// Who runs the test in its own process: root over its own mounts, or an
// ordinary user.
enum class As { Root, OrdinaryUser };

// The unprivileged user a run as root changes to for As::OrdinaryUser (the
// user and group "nobody" of the system, which also a freshly made system
// has; no entry in the user database is needed).
constexpr unsigned kOrdinaryUid = 65534;

// "" when the run passed, else its output; *unavailable when the machine
// cannot make the namespace or the user (the output then says why: the test
// skips). A run as root whose test drops root's power over permissions
// (NoPermissionOverride) where the database engine cannot do without it (a
// chroot: no user namespace) is started again as an ordinary user.
QString runCurrentTest(bool *unavailable, As as = As::Root);
bool isOwnProcess();
// In the own process: whether it runs as an ordinary user (also where root
// without its power over permissions stands in for one).
bool isOrdinaryUser();
// In the trial run of an ordinary user (the macro runs tryEngine() there).
bool isTrial();
// Whether the database engine works here: a new database, two attachments
// and its monitoring tables. "" or what failed.
QString tryEngine();

// In the own process: a file system of that many bytes on folder (made
// when missing); "" or why not (a mount there would show outside the
// test's namespace).
QString mountSmall(const QString &folder, qint64 bytes);
// Takes the file system off folder again (what it held goes with it).
void unmount(const QString &folder);
// The file system mountSmall() put on folder becomes read-only.
QString makeReadOnly(const QString &folder);
// Fills the file system of folder up with one file (name) until it takes
// no more.
QString fill(const QString &folder, const QString &name);
// The free bytes of the file system of folder.
qint64 freeBytes(const QString &folder);

// While it lives, root on this thread passes permission bits no more than
// any user does (no CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): a folder
// without write permission refuses it. For an ordinary user it changes
// nothing. In the own process of a run as root where the database engine
// gives its lock files to its own user (root of the machine, no user
// namespace: a chroot), the engine would stop on its own files without that
// power: there it ends the process at once, and runCurrentTest() runs the
// test again as an ordinary user.
class NoPermissionOverride {
public:
    NoPermissionOverride();
    ~NoPermissionOverride();
    NoPermissionOverride(const NoPermissionOverride &) = delete;
    NoPermissionOverride &operator=(const NoPermissionOverride &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    quint32 m_effective = 0;
};

} // namespace MountSpace
