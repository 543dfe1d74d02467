/*
 * Detects other holders of a name through flock on one file per name: a refused exclusive lock
 * means somebody has it open.
 */
#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString NamedMutex::folder()
{
    const QString env = qEnvironmentVariable("KIVUNA_MUTEX_DIR");
    if (!env.isEmpty()) return env;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

NamedMutex::NamedMutex(const QString &name)
{
    QDir().mkpath(folder());
    m_file = folder() + QLatin1Char('/') + name + QStringLiteral(".mutex");
    // O_CLOEXEC keeps programs executed from here from inheriting the descriptor and with it the
    // lock.
    m_fd = ::open(QFile::encodeName(m_file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    // An exclusive lock is refused while anyone else holds a shared one.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_existed = false;
    } else {
        m_existed = true;
    }
    ::flock(m_fd, LOCK_SH);
}

NamedMutex::~NamedMutex()
{
    // Closing releases the lock; the file itself stays.
    if (m_fd >= 0) ::close(m_fd);
}
