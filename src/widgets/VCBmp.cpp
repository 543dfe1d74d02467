#include "widgets/VCBmp.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Where the colour bytes of a pixel lie in a format's scan line.
struct Layout {
    int bpp = 0;
    int r = 0, g = 0, b = 0;
};

Layout LayoutOf(QImage::Format f)
{
    switch (f) {
    case QImage::Format_BGR888:
        return {3, 2, 1, 0};
    case QImage::Format_RGB888:
        return {3, 0, 1, 2};
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        return {4, 2, 1, 0};
#else
        return {4, 1, 2, 3};
#endif
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return {4, 0, 1, 2};
    default:
        return {};
    }
}

// num / den rounded to the nearest whole number, ties to the even one
// (num >= 0, den > 0).
int RoundHalfEven(int num, int den)
{
    const int q = num / den, rem = num % den;
    if (2 * rem > den || (2 * rem == den && (q & 1))) return q + 1;
    return q;
}

struct GreyTables {
    std::array<int, 256> r, g, b;
    GreyTables()
    {
        for (int i = 0; i < 256; ++i) {
            r[i] = RoundHalfEven(30 * i, 100);
            g[i] = RoundHalfEven(59 * i, 100);
            b[i] = RoundHalfEven(11 * i, 100);
        }
    }
};

uchar ClampByte(int v) { return uchar(v < 0 ? 0 : v > 255 ? 255 : v); }

// The common frame of the single-image routines: false (and D a copy of S)
// when S is neither 24 nor 32 bits per pixel; otherwise D takes S's format.
bool PrepareTarget(const QImage &S, QImage &D)
{
    if (BytesPerPixel(S) == 0) {
        D = S;
        return false;
    }
    if (D.format() != S.format()) D = D.convertToFormat(S.format());
    return true;
}

// Calls fn(source pixel, destination pixel) for every pixel of RS whose
// source and destination both lie inside their images. The source is a
// copy taken before D is written, so S and D may be the same image.
template <class Fn>
void EachPixel(const QImage &src, const QRect &RS, QImage &D, const QRect &RD, bool flipV, bool flipH, Fn fn)
{
    const int h = RS.height(), w = RS.width();
    const int bpp = BytesPerPixel(src);
    for (int y = 0; y < h; ++y) {
        const int sy = RS.top() + y;
        const int dy = flipV ? RD.top() + h - 1 - y : RD.top() + y;
        if (sy < 0 || sy >= src.height() || dy < 0 || dy >= D.height()) continue;
        const uchar *s = src.constScanLine(sy);
        uchar *d = D.scanLine(dy);
        for (int x = 0; x < w; ++x) {
            const int sx = RS.left() + x;
            const int dx = flipH ? RD.left() + w - 1 - x : RD.left() + x;
            if (sx < 0 || sx >= src.width() || dx < 0 || dx >= D.width()) continue;
            fn(s + sx * bpp, d + dx * bpp);
        }
    }
}

}  // namespace

int BytesPerPixel(const QImage &bitmap) { return bitmap.isNull() ? 0 : LayoutOf(bitmap.format()).bpp; }

bool CheckPixelFormat(const QImage &bitmap, const QString &name)
{
    if (BytesPerPixel(bitmap) == 0)
        throw EVCWrongPixelFormat(("Wrong PixelFormat in " + name + " bitmap!").toStdString());
    return true;
}

void GreyBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD)
{
    static const GreyTables t;
    const QImage src = S;
    if (!PrepareTarget(src, D)) return;
    const Layout L = LayoutOf(src.format());
    EachPixel(src, RS, D, RD, false, false, [&](const uchar *s, uchar *d) {
        const uchar v = ClampByte(t.r[s[L.r]] + t.g[s[L.g]] + t.b[s[L.b]]);
        d[L.r] = d[L.g] = d[L.b] = v;
    });
}

void VertFlipBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD)
{
    const QImage src = S;
    if (!PrepareTarget(src, D)) return;
    const int bpp = BytesPerPixel(src);
    EachPixel(src, RS, D, RD, true, false, [&](const uchar *s, uchar *d) { std::memcpy(d, s, bpp); });
}

void HorzFlipBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD)
{
    // Every pixel is copied, the middle one of an odd width included, so a
    // separate destination holds the whole flipped picture.
    const QImage src = S;
    if (!PrepareTarget(src, D)) return;
    const int bpp = BytesPerPixel(src);
    EachPixel(src, RS, D, RD, false, true, [&](const uchar *s, uchar *d) { std::memcpy(d, s, bpp); });
}

void InvertBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD)
{
    const QImage src = S;
    if (!PrepareTarget(src, D)) return;
    const Layout L = LayoutOf(src.format());
    EachPixel(src, RS, D, RD, false, false, [&](const uchar *s, uchar *d) {
        d[L.r] = 255 - s[L.r];
        d[L.g] = 255 - s[L.g];
        d[L.b] = 255 - s[L.b];
    });
}

void BrightenBitmap(const QImage &S, const QRect &RS, QImage &D, int Offset, const QRect &RD)
{
    const QImage src = S;
    if (!PrepareTarget(src, D)) return;
    const Layout L = LayoutOf(src.format());
    EachPixel(src, RS, D, RD, false, false, [&](const uchar *s, uchar *d) {
        d[L.r] = ClampByte(s[L.r] + Offset);
        d[L.g] = ClampByte(s[L.g] + Offset);
        d[L.b] = ClampByte(s[L.b] + Offset);
    });
}

void BlendBitmaps(const QImage &S1, const QImage &S2, const QRect &RS, const QRect &RT, float Strength, QImage &T,
                  const QRect &R2)
{
    CheckPixelFormat(S1, QStringLiteral("Source 1"));
    CheckPixelFormat(S2, QStringLiteral("Source 2"));
    CheckPixelFormat(T, QStringLiteral("Target"));
    const QImage s1 = S1, s2 = S2;
    if (T.format() != s1.format()) T = T.convertToFormat(s1.format());

    // t = s2 + Round((s1 - s2) * Strength) for the differences -255 .. 255.
    std::array<int, 511> table;
    for (int diff = -255; diff <= 255; ++diff) table[diff + 255] = int(std::lrint(double(diff) * double(Strength)));

    const Layout L1 = LayoutOf(s1.format()), L2 = LayoutOf(s2.format()), LT = LayoutOf(T.format());
    const int h = RS.height(), w = RS.width();
    for (int y = 0; y < h; ++y) {
        const int y1 = RS.top() + y, y2 = R2.top() + y, yt = RT.top() + y;
        if (y1 < 0 || y1 >= s1.height() || y2 < 0 || y2 >= s2.height() || yt < 0 || yt >= T.height()) continue;
        const uchar *a = s1.constScanLine(y1);
        const uchar *b = s2.constScanLine(y2);
        uchar *t = T.scanLine(yt);
        for (int x = 0; x < w; ++x) {
            const int x1 = RS.left() + x, x2 = R2.left() + x, xt = RT.left() + x;
            if (x1 < 0 || x1 >= s1.width() || x2 < 0 || x2 >= s2.width() || xt < 0 || xt >= T.width()) continue;
            const uchar *p = a + x1 * L1.bpp;
            const uchar *q = b + x2 * L2.bpp;
            uchar *o = t + xt * LT.bpp;
            o[LT.r] = ClampByte(q[L2.r] + table[p[L1.r] - q[L2.r] + 255]);
            o[LT.g] = ClampByte(q[L2.g] + table[p[L1.g] - q[L2.g] + 255]);
            o[LT.b] = ClampByte(q[L2.b] + table[p[L1.b] - q[L2.b] + 255]);
        }
    }
}
