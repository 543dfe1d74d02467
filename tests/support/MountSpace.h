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
#include <QString>
#include <QtGlobal>

// In a test function: outside the namespace, runs the current test again
// inside it (runCurrentTest) and returns, skipping where the machine makes
// no namespace and failing when that run failed; inside, goes on.
#define MOUNTSPACE_RUN_CURRENT_TEST()                                                               \
    do {                                                                                           \
        if (!MountSpace::isOwnProcess()) {                                                         \
            bool mountSpaceUnavailable = false;                                                    \
            const QString mountSpaceFailed = MountSpace::runCurrentTest(&mountSpaceUnavailable);   \
            if (mountSpaceUnavailable) QSKIP(qPrintable(mountSpaceFailed));                        \
            QVERIFY2(mountSpaceFailed.isEmpty(), qPrintable(mountSpaceFailed));                    \
            return;                                                                                \
        }                                                                                          \
    } while (false)

namespace MountSpace {

// "" when the run passed, else its output; *unavailable when the machine
// cannot make the namespace (the output then says why: the test skips).
QString runCurrentTest(bool *unavailable);
bool isOwnProcess();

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
// without write permission refuses it.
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
