#pragma once
// The engine's status vector and its texts, read in one place: which codes
// a vector holds, its text as the client library words it, and whether a
// driver's text (which carries only the words) says what a code says.
#include <QString>

#include <ibase.h>

namespace FbStatus {

// Whether the vector holds code among its errors.
bool HasCode(const ISC_STATUS *status, ISC_STATUS code);
// The vector's text: one line per message, as the client library words it.
QString Text(const ISC_STATUS *status);
// Whether an engine's text (a driver's, which keeps no codes) holds the
// message of code; the part of it before its first parameter is compared.
bool TextSays(const QString &engineText, ISC_STATUS code);

// The connection to the server is gone: the network failed, the server went
// away or ended the attachment. Nothing more can be done on it.
bool ConnectionLost(const ISC_STATUS *status);
bool ConnectionLost(const QString &engineText);

} // namespace FbStatus
