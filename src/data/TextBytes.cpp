/*
 * Measures and cuts text by adding up cp932CharBytes() over its UTF-16 code units.
 */
#include "data/TextBytes.h"

int cp932Length(const QString &text)
{
    int n = 0;
    for (QChar c : text) n += cp932CharBytes(c.unicode());
    return n;
}

QString cp932Left(const QString &text, int nBytes)
{
    if (nBytes <= 0) return QString();
    int n = 0;
    const int len = int(text.size());
    for (int i = 0; i < len; ++i) {
        const char16_t c = text[i].unicode();
        int b = cp932CharBytes(c);
        int units = 1;
        // The high surrogate already counted both bytes, so its low half is stepped over with it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len) units = 2;
        if (n + b > nBytes) return text.left(i);
        n += b;
        i += units - 1;
    }
    return text;
}
