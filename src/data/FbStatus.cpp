#include "data/FbStatus.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace FbStatus {

namespace {
// The codes that say the attachment's connection is gone.
constexpr ISC_STATUS kLostCodes[] = {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                                     isc_conn_lost, isc_att_shutdown};

// A parameter's stand-in: nothing the engine's messages hold.
const char kMarker[] = "\x1f";
} // namespace

bool HasCode(const ISC_STATUS *status, ISC_STATUS code)
{
    for (const ISC_STATUS *p = status; *p != isc_arg_end; p += *p == isc_arg_cstring ? 3 : 2)
        if (p[0] == isc_arg_gds && p[1] == code) return true;
    return false;
}

QString Text(const ISC_STATUS *status)
{
    QStringList parts;
    char buffer[512];
    const ISC_STATUS *p = status;
    // The client library words its messages in UTF-8, as the driver reads them.
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) parts << QString::fromUtf8(buffer);
    return parts.join(QLatin1Char('\n'));
}

bool TextSays(const QString &engineText, ISC_STATUS code)
{
    // Workstations of the tests run on threads of their own.
    static QMutex mutex;
    static QHash<ISC_STATUS, QString> known;
    const QMutexLocker lock(&mutex);
    auto it = known.constFind(code);
    if (it == known.constEnd()) {
        // Every parameter a stand-in; the words before the first one.
        const ISC_STATUS status[] = {isc_arg_gds, code,
                                     isc_arg_string, ISC_STATUS(kMarker), isc_arg_string, ISC_STATUS(kMarker),
                                     isc_arg_string, ISC_STATUS(kMarker), isc_arg_end};
        QString words = Text(status);
        const qsizetype cut = words.indexOf(QLatin1Char(kMarker[0]));
        if (cut >= 0) words.truncate(cut);
        it = known.insert(code, words.trimmed());
    }
    return !it->isEmpty() && engineText.contains(*it);
}

bool ConnectionLost(const ISC_STATUS *status)
{
    for (ISC_STATUS code : kLostCodes)
        if (HasCode(status, code)) return true;
    return false;
}

bool ConnectionLost(const QString &engineText)
{
    for (ISC_STATUS code : kLostCodes)
        if (TextSays(engineText, code)) return true;
    return false;
}

} // namespace FbStatus
