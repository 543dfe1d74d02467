/*
 * Holds bitmaps and brushes and writes bitmaps as BMP file bytes. Pixels are stored as 32-bit RGB
 * even for a monochrome bitmap, where a flag and black or white pixel values stand for the depth;
 * the real bit depth and the palette come into play when the file image is built. Loading goes the
 * other way, taking flag and palette from the file before widening the pixels. A brush turns into
 * a QBrush on demand.
 */
#include "widgets/VCGraphics.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

TBitmap::TBitmap(int w, int h) { SetSize(w, h); }

void TBitmap::SetSize(int w, int h)
{
    w = qMax(0, w);
    h = qMax(0, h);
    if (w == Width() && h == Height() && !m_image.isNull()) return;
    QImage next(w, h, QImage::Format_RGB32);
    // New area is white and the old picture stays at the top left, cut off if the new size is
    // smaller. Growing from 10 to 20 columns leaves columns 10 to 19 white.
    if (w > 0 && h > 0) {
        next.fill(Qt::white);
        if (!m_image.isNull() && !Empty()) {
            QPainter p(&next);
            p.drawImage(0, 0, m_image);
        }
    }
    m_image = next;
}

void TBitmap::SetMonochrome(bool on)
{
    if (on == m_mono) return;
    m_mono = on;
    // The pixels are reduced in place, grey 128 and above to white, so switching the flag off
    // later does not bring the colours back.
    if (on && !Empty()) {
        for (int y = 0; y < Height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
            for (int x = 0; x < Width(); ++x)
                line[x] = (qGray(line[x]) >= 128) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
}

void TBitmap::ReleaseHandle()
{
    if (Empty()) m_image = QImage(Width(), Height(), QImage::Format_RGB32);
}

void TBitmap::SetImage(const QImage &img)
{
    m_image = img.convertToFormat(QImage::Format_RGB32);
    if (m_mono) {
        // Cleared first, as SetMonochrome returns early when the flag already has the wanted value
        // and the new pixels would keep their colours.
        m_mono = false;
        SetMonochrome(true);
    }
}

TVCRGB TBitmap::Pixel(int x, int y) const
{
    // Points outside answer 0xFFFFFFFF; SetPixel ignores them.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0xFFFFFFFF;
    const QRgb c = m_image.pixel(x, y);
    return VCRGB(qRed(c), qGreen(c), qBlue(c));
}

void TBitmap::SetPixel(int x, int y, TVCRGB c)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    m_image.setPixel(x, y, qRgb(VCGetR(c), VCGetG(c), VCGetB(c)));
}

TColor TBitmap::TransparentColor() const
{
    if (Empty()) return clDefault;
    // The bottom left pixel decides the colour.
    return TColor(Pixel(0, Height() - 1) | 0x02000000);
}

// Pixels of the given colour turn white and all others black; the top byte is left out of the
// comparison. The flag is set directly because the pixels are already two-valued.
void TBitmap::Mask(TVCRGB c)
{
    const QRgb key = qRgb(VCGetR(c), VCGetG(c), VCGetB(c));
    for (int y = 0; y < Height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = 0; x < Width(); ++x)
            line[x] = ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    m_mono = true;
}

void TBitmap::Assign(const TVCPersistent *Source)
{
    if (auto b = dynamic_cast<const TBitmap *>(Source)) {
        if (b == this) return;
        m_image = b->m_image;
        m_mono = b->m_mono;
        m_palette = b->m_palette;
        Changed();
        return;
    }
    // A null source empties the picture but leaves the monochrome flag and the palette as they
    // were.
    if (!Source) {
        m_image = QImage();
        Changed();
        return;
    }
    TVCPersistent::Assign(Source);
}

void TBitmap::SaveToStream(QIODevice &s) const
{
    // The palette matters only for a monochrome bitmap, since 24-bit files carry no colour table.
    const QByteArray bytes = VCBitmapFileImage(m_image.isNull() ? QImage(0, 0, QImage::Format_RGB32) : m_image,
                                               m_mono ? 1 : 24, m_palette);
    if (s.write(bytes) != bytes.size()) throw EWriteError(QStringLiteral("ストリームの書き込みエラー"));
}

void TBitmap::LoadFromStream(QIODevice &s)
{
    const QByteArray bytes = s.readAll();
    QImage img;
    if (bytes.size() >= 2 && bytes.startsWith("BM") && qFromLittleEndian<quint32>(bytes.constData() + 18) == 0 &&
        bytes.size() >= 54) {
        // An image without pixels (width 0) is an empty bitmap.
        m_image = QImage();
        m_mono = false;
        Changed();
        return;
    }
    if (!img.loadFromData(bytes, "BMP")) throw EInvalidGraphicOperation(QStringLiteral("ビットマップイメージが不正です"));
    // Depth and colour table must be read before the conversion to RGB32, which loses both.
    m_mono = img.depth() == 1;
    if (img.format() == QImage::Format_Indexed8 || img.depth() < 8) m_palette = img.colorTable();
    m_image = img.convertToFormat(QImage::Format_RGB32);
    Changed();
}

// A 40-byte header plus four bytes per palette entry: 48 for 1 bit, 1064 for 8 bits, and just 40
// from 24 bits up.
int VCDibInfoSize(int bpp) { return bpp >= 24 ? 40 : 40 + 4 * (1 << bpp); }

// Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, which round up to 8
// units or 32 bytes per row.
int VCDibImageSize(int width, int height, int bpp) { return ((width * bpp + 31) / 32) * 4 * height; }

namespace {

TVCPalette standard16()
{
    static const int v[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    TVCPalette p;
    for (auto &c : v) p << qRgb(c[0], c[1], c[2]);
    return p;
}

// Little-endian on any host, as the BMP format demands. The offset is not checked against the
// array's size.
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }

} // namespace

// Builds the whole file in memory: 14 bytes of file header, the info header with its palette, then
// the pixel rows. Depths other than 1, 4, 8 and 24 throw.
QByteArray VCBitmapFileImage(const QImage &image, int bpp, const TVCPalette &palette)
{
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        throw EInvalidGraphicOperation(QStringLiteral("ビットマップイメージが不正です"));
    const int w = image.width(), h = image.height();
    const int info = VCDibInfoSize(bpp);
    const int imageSize = VCDibImageSize(w, h, bpp);
    // The zero fill is needed: row padding and header fields not set below stay 0, and the 1-bit
    // and 4-bit packing only ORs bits in.
    QByteArray out(14 + info + imageSize, '\0');
    put16(out, 0, 0x4D42);
    put32(out, 2, quint32(out.size()));
    put32(out, 10, quint32(14 + info));
    put32(out, 14, 40);
    put32(out, 18, quint32(w));
    put32(out, 22, quint32(h));
    put16(out, 26, 1);
    put16(out, 28, quint16(bpp));
    put32(out, 34, quint32(imageSize));

    const int stride = ((w * bpp + 31) / 32) * 4;
    char *rows = out.data() + 14 + info;
    if (bpp == 24) {
        const QImage src = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            // Rows are stored bottom up, so image row 0 goes into the last row of the file.
            uchar *dst = reinterpret_cast<uchar *>(rows + (h - 1 - y) * stride);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = uchar(qBlue(line[x]));
                dst[3 * x + 1] = uchar(qGreen(line[x]));
                dst[3 * x + 2] = uchar(qRed(line[x]));
            }
        }
        return out;
    }

    // A given palette is cut to what the depth can address. Without one, 1 bit uses black and
    // white, 4 bits the standard colours, and 8 bits the table Qt picks during the conversion.
    const int entries = 1 << bpp;
    TVCPalette table;
    if (!palette.isEmpty()) table = palette.mid(0, entries);
    else if (bpp == 1) table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    else if (bpp == 4) table = standard16();
    QImage indexed;
    const Qt::ImageConversionFlags conv = Qt::ThresholdDither | Qt::AvoidDither;
    if (table.isEmpty()) {
        indexed = image.convertToFormat(QImage::Format_Indexed8, conv);
        table = indexed.colorTable().mid(0, entries);
    } else {
        indexed = image.convertToFormat(QImage::Format_Indexed8, table, conv);
    }
    while (table.size() < entries) table << qRgb(0, 0, 0);
    // The table starts at 54, after both headers, in the order blue, green, red; the fourth byte
    // stays 0.
    for (int i = 0; i < entries; ++i) {
        const QRgb c = table[i];
        uchar *e = reinterpret_cast<uchar *>(out.data() + 54 + 4 * i);
        e[0] = uchar(qBlue(c));
        e[1] = uchar(qGreen(c));
        e[2] = uchar(qRed(c));
    }
    for (int y = 0; y < h; ++y) {
        const uchar *line = indexed.constScanLine(y);
        uchar *dst = reinterpret_cast<uchar *>(rows + (h - 1 - y) * stride);
        for (int x = 0; x < w; ++x) {
            // Masked so that an index cannot spill into its neighbours' bits. The leftmost pixel
            // takes the highest bits: at 1 bit, x = 10 lands in byte 1, bit 5; at 4 bits, even
            // columns take the upper half.
            const uchar v = uchar(line[x] & (entries - 1));
            if (bpp == 8) dst[x] = v;
            else if (bpp == 4) dst[x / 2] |= uchar(v << ((x % 2) ? 0 : 4));
            else dst[x / 8] |= uchar(v << (7 - x % 8));
        }
    }
    return out;
}

void TBrush::SetColor(TColor c)
{
    if (c == m_color) return;
    m_color = c;
    changed();
}

void TBrush::SetStyle(TBrushStyle s)
{
    if (s == m_style) return;
    m_style = s;
    changed();
}

void TBrush::SetBitmapPattern(TBitmap *b)
{
    // Only the pointer is compared, so drawing into the same bitmap and setting it again reports
    // no change.
    if (b == m_bitmap) return;
    m_bitmap = b;
    changed();
}

QBrush TBrush::ToQBrush() const
{
    // A bitmap with pixels outranks colour and style; an empty one falls back to them.
    if (m_bitmap && !m_bitmap->Empty()) return QBrush(m_bitmap->Image());
    // Indexed by m_style, so the order must match TBrushStyle.
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
                                            Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(VCToQColor(m_color), styles[m_style]);
}

void TBrush::Assign(const TVCPersistent *Source)
{
    if (auto b = dynamic_cast<const TBrush *>(Source)) {
        if (b == this) return;
        // Compared before copying, since afterwards no difference would be left to see. Both
        // brushes then refer to the same pattern bitmap.
        const bool diff = b->m_color != m_color || b->m_style != m_style || b->m_bitmap != m_bitmap;
        m_color = b->m_color;
        m_style = b->m_style;
        m_bitmap = b->m_bitmap;
        if (diff) changed();
        return;
    }
    TVCPersistent::Assign(Source);
}
