#include "platform/ProcessIdentity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <unistd.h>

namespace {

QString firstLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

// The fields of /proc/<pid>/stat after the program's name, which may hold
// spaces and brackets of its own: state first.
QList<QByteArray> statFields(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return {};
    return line.mid(close + 2).trimmed().split(' ');
}

// The start time is the 22nd field of the line, the 20th after the name.
constexpr int kStartField = 19;

} // namespace

ProcessIdentity ProcessIdentity::Self()
{
    ProcessIdentity me;
    QString machine = firstLine(QStringLiteral("/etc/machine-id"));
    if (machine.isEmpty()) machine = firstLine(QStringLiteral("/var/lib/dbus/machine-id"));
    // The installation's number is kept to itself: what others see (the
    // server's monitoring) is a digest of it that only this program makes,
    // the same on every start of this installation.
    if (!machine.isEmpty())
        me.machine = QString::fromLatin1(
            QCryptographicHash::hash(QByteArrayLiteral("kivuna restore holder\n") + machine.toLatin1(),
                                     QCryptographicHash::Sha256)
                .toHex());
    me.boot = firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    // "pid:[4026531836]": the space's own number.
    char space[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    if (n > 0) me.pidSpace = QString::fromLatin1(space, int(n));
    me.pid = QCoreApplication::applicationPid();
    const QList<QByteArray> fields = statFields(QStringLiteral("self"));
    if (fields.size() > kStartField) me.started = fields[kStartField].toLongLong();
    return me;
}

QString ProcessIdentity::text() const
{
    return QStringLiteral("machine=%1 boot=%2 space=%3 pid=%4 started=%5")
        .arg(machine, boot, pidSpace)
        .arg(pid)
        .arg(started);
}

ProcessIdentity ProcessIdentity::FromText(const QString &text)
{
    ProcessIdentity id;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0), value = part.section(QLatin1Char('='), 1);
        if (key == QLatin1String("machine")) id.machine = value;
        else if (key == QLatin1String("boot")) id.boot = value;
        else if (key == QLatin1String("space")) id.pidSpace = value;
        else if (key == QLatin1String("pid")) id.pid = value.toLongLong();
        else if (key == QLatin1String("started")) id.started = value.toLongLong();
    }
    return id;
}

qint64 ProcessIdentity::StartOf(qint64 pid)
{
    if (pid <= 0) return -1;
    const QList<QByteArray> fields = statFields(QString::number(pid));
    if (fields.size() <= kStartField || fields[0] == "Z" || fields[0] == "X") return -1;
    return fields[kStartField].toLongLong();
}

qint64 ProcessIdentity::UpMs()
{
    const QString up = firstLine(QStringLiteral("/proc/uptime")).section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const double seconds = up.toDouble(&ok);
    return ok ? qint64(seconds * 1000) : -1;
}

qint64 ProcessIdentity::TicksPerSecond()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}
