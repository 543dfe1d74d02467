/*
 * Finds the library's folders, does small rectangle and number work, and packs blocks of bytes. A
 * packed block starts with a flag byte: 0x80 is followed by the plain bytes, 0x40 by 16-bit
 * command words, each ahead of up to 16 items. Read from the highest bit down, a 0 bit marks a
 * literal byte and a 1 bit a copy or a run. PackBlock and UnpackBlock must agree on this layout;
 * the byte array versions size the buffers and trim the result.
 */
#include "widgets/VCProcs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/TRegistry.h"
#include "widgets/VCObject.h"

QString ProgramFolder()
{
    // applicationDirPath needs an application object; until one exists the current folder stands
    // in for it.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString WindowsFolder() { return QFileInfo(TRegistry::storeFile()).absolutePath(); }

QString SystemFolder() { return QLibraryInfo::path(QLibraryInfo::LibrariesPath); }

QString PrefixFolder(TVCPathPrefix Prefix, bool WithSlash)
{
    QString f;
    switch (Prefix) {
    case ppWindows: f = WindowsFolder(); break;
    case ppSystem: f = SystemFolder(); break;
    case ppProgram: f = ProgramFolder(); break;
    // Leaves before the separator is added, so ppFixed does not turn into a lone slash.
    case ppFixed: return QString();
    }
    if (WithSlash) {
        if (VCIsBlank(f) || !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    } else if (!VCIsBlank(f) && f.endsWith(QLatin1Char('/'))) {
        f.chop(1);
    }
    return f;
}

TRect FitRect(const TRect &Src, const TRect &Dst)
{
    const long double sx = (long double)Dst.Width() / Src.Width();
    const long double sy = (long double)Dst.Height() / Src.Height();
    // The smaller scale is the one at which both sides fit: 200 x 100 into 100 x 80 gives 0.5 and
    // 0.8, so the result is 100 x 50. Truncating keeps fractions from rounding up past Dst.
    const long double s = MinOfReals({sx, sy});
    return TRect::Bounds(Dst.Left, Dst.Top, int(std::trunc(s * Src.Width())), int(std::trunc(s * Src.Height())));
}

TPoint RectExtent(const TRect &R) { return {R.Right - R.Left, R.Bottom - R.Top}; }

long double MinOfReals(const QList<long double> &Values)
{
    if (Values.isEmpty()) return 0;
    long double m = Values.first();
    for (long double v : Values)
        if (v < m) m = v;
    return m;
}

const char *NullIfEmpty(const QByteArray &Text) { return Text.isEmpty() ? nullptr : Text.constData(); }

namespace {

inline void putBE(quint8 *d, quint16 v)
{
    d[0] = quint8(v >> 8);
    d[1] = quint8(v & 0xFF);
}

} // namespace

quint16 PackBlock(const quint8 *Source, quint8 *Dest, quint16 Count)
{
    const int n = Count;
    std::unique_ptr<qint16[]> table(new (std::nothrow) qint16[4096]);
    if (!table) throw EInvalidPointer(QStringLiteral("LZRW Error!"));
    std::memset(table.get(), 0xFF, 4096 * sizeof(qint16));

    Dest[0] = 0x40;
    int x = 0, y = 3, z = 1, items = 0;
    quint16 command = 0;
    // Stops once the output has outgrown the input, as the plain form is then no longer than the
    // packed one. The last pass starts with y at most n and can add a command word and a run, 2 +
    // 4 bytes, which is why Dest needs Count + 6.
    while (x < n && y <= n) {
        if (items > 15) {
            putBE(Dest + z, command);
            z = y;
            y += 2;
            items = 0;
        }
        int r = 1;
        while (x + r < n && r < 4095 && Source[x + r] == Source[x]) ++r;
        // The zero byte and the high four bits of the next one form a distance of 0, which no copy
        // has, so UnpackBlock can tell a run from a copy. The cap of 4095 keeps those four bits
        // clear. A run of 300 stores 284 as 0x01 0x1C, then the repeated byte.
        if (r >= 16) {
            Dest[y] = 0;
            Dest[y + 1] = quint8((r - 16) >> 8);
            Dest[y + 2] = quint8((r - 16) & 0xFF);
            Dest[y + 3] = Source[x];
            y += 4;
            x += r;
            command = quint16(command * 2 + 1);
        } else {
            int length = 0, pos = -1;
            if (x + 2 < n) {
                const quint32 key =
                    ((((((quint32(Source[x]) << 4) ^ Source[x + 1]) << 4) ^ Source[x + 2]) * 40543u) >> 4) & 0xFFF;
                const int e = table[key];
                // An entry is only a hint, since different bytes can share a key, so the bytes
                // themselves are compared. The distance must stay below 4096 to fit its 12 bits.
                if (e != -1 && x - e < 4096) {
                    int k = 0;
                    while (k < 18 && x + k < n && Source[x + k] == Source[e + k]) ++k;
                    if (k >= 3) {
                        length = k;
                        pos = e;
                    }
                }
                table[key] = qint16(quint16(x));
            }
            if (length >= 3) {
                // Twelve bits of distance and four of length less 3, hence lengths of 3 to 18.
                // Distance 5 and length 7 give 0x0054.
                putBE(Dest + y, quint16(((x - pos) << 4) + (length - 3)));
                y += 2;
                x += length;
                command = quint16(command * 2 + 1);
            } else {
                Dest[y] = Source[x];
                y += 1;
                x += 1;
                command = quint16(command * 2);
            }
        }
        ++items;
    }
    // Moves the bits of a part-filled group to the top, where UnpackBlock starts: three items with
    // bits 101 become 0xA000.
    command = quint16(command << (16 - items));
    putBE(Dest + z, command);
    if (y > n) {
        if (n > 0) std::memcpy(Dest + 1, Source, size_t(n));
        Dest[0] = 0x80;
        y = n + 1;
    }
    return quint16(y);
}

quint16 UnpackBlock(const quint8 *Source, quint8 *Dest, quint16 Count, int DestCapacity)
{
    const auto damaged = [] { return EReadError(QStringLiteral("圧縮データが壊れています")); };
    if (Count == 0) throw damaged();
    if (Source[0] == 0x80) {
        const int m = Count - 1;
        if (m > DestCapacity) throw damaged();
        if (m > 0) std::memcpy(Dest, Source + 1, size_t(m));
        return quint16(m);
    }
    if (Source[0] != 0x40 || Count < 3) throw damaged();
    int x = 3, y = 0, left = 16;
    quint16 command = quint16((Source[1] << 8) | Source[2]);
    while (x < Count) {
        if (left == 0) {
            if (x + 1 >= Count) throw damaged();
            command = quint16((Source[x] << 8) | Source[x + 1]);
            x += 2;
            left = 16;
            if (x >= Count) break;
        }
        if ((command & 0x8000) == 0) {
            if (y >= DestCapacity) throw damaged();
            Dest[y++] = Source[x++];
        } else {
            if (x + 1 >= Count) throw damaged();
            const int d = (Source[x] << 4) | (Source[x + 1] >> 4);
            if (d == 0) {
                if (x + 3 >= Count) throw damaged();
                const int run = ((Source[x + 1] << 8) | Source[x + 2]) + 16;
                if (y + run > DestCapacity) throw damaged();
                std::memset(Dest + y, Source[x + 3], size_t(run));
                y += run;
                x += 4;
            } else {
                const int len = (Source[x + 1] & 0x0F) + 3;
                if (d > y || y + len > DestCapacity) throw damaged();
                // Must go byte by byte, as a copy may overlap its own output: distance 2 and
                // length 6 after "ab" repeats the pair three times.
                for (int k = 0; k < len; ++k) Dest[y + k] = Dest[y - d + k];
                y += len;
                x += 2;
            }
        }
        command = quint16(command << 1);
        --left;
    }
    return quint16(y);
}

QByteArray VCPackBlock(const QByteArray &Source)
{
    if (Source.size() > 65535) throw EInvalidPointer(QStringLiteral("LZRW Error!"));
    QByteArray dest(Source.size() + 6, '\0');
    const quint16 len = PackBlock(reinterpret_cast<const quint8 *>(Source.constData()),
                                  reinterpret_cast<quint8 *>(dest.data()), quint16(Source.size()));
    dest.truncate(len);
    return dest;
}

QByteArray VCUnpackBlock(const QByteArray &Block, int DestCapacity)
{
    if (Block.size() > 65535) throw EReadError(QStringLiteral("圧縮データが壊れています"));
    QByteArray out(DestCapacity, '\0');
    const quint16 m = UnpackBlock(reinterpret_cast<const quint8 *>(Block.constData()),
                                  reinterpret_cast<quint8 *>(out.data()), quint16(Block.size()), DestCapacity);
    out.truncate(m);
    return out;
}
