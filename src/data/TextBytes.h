#pragma once
// Text lengths as the Japanese code page (932, Shift_JIS) counts them: the
// columns, field sizes and input limits of the program are given in these
// bytes. ASCII and half-width katakana take one byte, everything else two.
#include <QString>

// Bytes of one UTF-16 code unit (a surrogate pair counts 2 in total).
inline int cp932CharBytes(char16_t c)
{
    if (c < 0x80) return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) return 1;   // half-width katakana
    if (c >= 0xDC00 && c <= 0xDFFF) return 0;   // low surrogate: counted with its high half
    return 2;
}

int cp932Length(const QString &text);

// The longest start of text that fits into nBytes, never splitting a
// double-byte character (or a surrogate pair).
QString cp932Left(const QString &text, int nBytes);
