/*
 * Passes on or holds back the change notices of a settings object, and provides the string
 * routines that share the unit. A child's change takes the same way as the object's own: through
 * NotifyChange to the one callback, unless the lock is set. Scrambling and text encoding come in
 * pairs: a string must be unscrambled with the key it was scrambled with, and decoding relies on
 * the length written before the colon.
 */
#include "widgets/VCObject.h"

TVCObject::TVCObject() : NotifyLocked(false) {}

void TVCObject::ChildChanged(TVCPersistent *) { NotifyChange(); }

void TVCObject::NotifyChange()
{
    if (!NotifyLocked && FChangeCallback) FChangeCallback(this);
}

void TVCObject::GetSummary(QString &Text) const { Text.clear(); }

// The lock is a flag, not a count, so the first unlock ends nested locks. Changes made under it
// are not recorded; Notify decides whether one notice stands for them all.
void TVCObject::UnlockNotify(bool Notify)
{
    NotifyLocked = false;
    if (Notify) NotifyChange();
}

bool VCIsBlank(const QByteArray &S)
{
    for (char c : S)
        if (c != ' ') return false;
    return true;
}

bool VCIsBlank(const QString &S)
{
    for (QChar c : S)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

QByteArray VCAddBackslash(const QByteArray &S)
{
    if (!VCIsBlank(S) && S.endsWith('\\')) return S;
    return S + '\\';
}

QByteArray VCRemoveBackslash(const QByteArray &S)
{
    if (VCIsBlank(S)) return S;
    return S.endsWith('\\') ? S.left(S.size() - 1) : S;
}

QByteArray VCScramble(const QByteArray &S, quint16 Key)
{
    QByteArray r(S.size(), '\0');
    quint16 k = Key;
    for (int i = 0; i < S.size(); ++i) {
        const quint8 out = quint8(S[i]) ^ quint8(k >> 8);
        r[i] = char(out);
        // The next key depends on the scrambled byte, which VCUnscramble finds in its input, so
        // both step through the same keys. With key 40961 (0xA001) the first byte 0x41 becomes
        // 0x41 xor 0xA0, which is 0xE1.
        k = quint16((quint32(out) + k) * 45272u + 79061u);
    }
    return r;
}

QByteArray VCUnscramble(const QByteArray &S, quint16 Key)
{
    QByteArray r(S.size(), '\0');
    quint16 k = Key;
    for (int i = 0; i < S.size(); ++i) {
        const quint8 in = quint8(S[i]);
        r[i] = char(in ^ quint8(k >> 8));
        k = quint16((quint32(in) + k) * 45272u + 79061u);
    }
    return r;
}

QByteArray VCEncodeText64(const QByteArray &S)
{
    QByteArray out = QByteArray::number(S.size()) + ':';
    QByteArray padded = S;
    if (S.isEmpty()) {
        padded = QByteArray("  \0", 3);
    } else {
        // Fills up the last group of three. The single letter A gains two spaces and gives 1:@B0P;
        // the length 1 lets the decoder drop them again.
        const int pad = 2 - ((S.size() - 1) % 3);
        padded.append(pad, ' ');
    }
    for (int i = 0; i + 2 < padded.size(); i += 3) {
        const quint32 v = (quint32(quint8(padded[i])) << 16) | (quint32(quint8(padded[i + 1])) << 8) |
                          quint32(quint8(padded[i + 2]));
        for (int shift = 18; shift >= 0; shift -= 6) out += char(((v >> shift) & 0x3F) + 48);
    }
    return out;
}

QByteArray VCDecodeText64(const QByteArray &S)
{
    const int colon = S.indexOf(':');
    const QByteArray digits = colon < 0 ? QByteArray() : S.left(colon);
    const QByteArray body = colon < 0 ? S : S.mid(colon + 1);
    bool ok = false;
    const int length = digits.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' は有効な整数値ではありません").arg(QString::fromLatin1(digits)));
    QByteArray r;
    r.reserve(body.size() / 4 * 3);
    for (int i = 0; i + 3 < body.size(); i += 4) {
        const quint32 v = (quint32(quint8(body[i]) - 48) << 18) + (quint32(quint8(body[i + 1]) - 48) << 12) +
                          (quint32(quint8(body[i + 2]) - 48) << 6) + quint32(quint8(body[i + 3]) - 48);
        r += char((v >> 16) & 0xFF);
        r += char((v >> 8) & 0xFF);
        r += char(v & 0xFF);
    }
    if (length < 0) return QByteArray();
    return r.left(length);
}
