/*
 * Stores string lists, bitmaps and waves in a stream and reads them back. Strings and bitmaps go
 * in either as plain bytes behind a 32-bit length or as a chain of packed blocks behind a 32-bit
 * total. Nothing in the stream tells the two apart, so a reader must pass the same Compressed
 * value as the writer. Integers are little-endian, and wave data is left to TVCWave. Reads go
 * through ReadExactly, which raises EReadError rather than return fewer bytes than asked for.
 */
#include "widgets/VCStreamUtils.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <vector>

#include "widgets/VCProcs.h"
#include "widgets/VCWave.h"

namespace {

EReadError readError() { return EReadError(QStringLiteral("ストリームの読み込みエラー")); }
EReadError damaged() { return EReadError(QStringLiteral("圧縮データが壊れています")); }

void writeAll(QIODevice &s, const char *data, qint64 n)
{
    if (n > 0 && s.write(data, n) != n) throw EWriteError(QStringLiteral("ストリームの書き込みエラー"));
}

void writeAll(QIODevice &s, const QByteArray &b) { writeAll(s, b.constData(), b.size()); }

} // namespace

QByteArray VCToAnsi(const QString &s)
{
    QStringEncoder enc("Shift_JIS");
    // VCFromAnsi falls back in the same way, so text written without a Shift_JIS converter is read
    // back in the same local encoding.
    if (!enc.isValid()) return s.toLocal8Bit();
    return enc.encode(s);
}

QString VCFromAnsi(const QByteArray &b)
{
    QStringDecoder dec("Shift_JIS");
    if (!dec.isValid()) return QString::fromLocal8Bit(b);
    return dec.decode(b);
}

QByteArray ReadExactly(QIODevice &Stream, qint64 n)
{
    if (n < 0) throw readError();
    if (n == 0) return QByteArray();
    // Tested before reading, so that a damaged, huge length fails without a buffer of that size
    // being requested. A sequential device has no usable size; for it the check after the read has
    // to do.
    if (Stream.isSequential() ? false : Stream.size() - Stream.pos() < n) throw readError();
    const QByteArray b = Stream.read(n);
    if (b.size() != n) throw readError();
    return b;
}

void WriteInt32(QIODevice &Stream, qint32 Value)
{
    char b[4];
    qToLittleEndian<qint32>(Value, b);
    writeAll(Stream, b, 4);
}

qint32 ReadInt32(QIODevice &Stream) { return qFromLittleEndian<qint32>(ReadExactly(Stream, 4).constData()); }

void WriteByteValue(QIODevice &Stream, quint8 Value)
{
    const char c = char(Value);
    writeAll(Stream, &c, 1);
}

quint8 ReadByteValue(QIODevice &Stream) { return quint8(ReadExactly(Stream, 1)[0]); }

void WriteShortText(QIODevice &Stream, const QString &Text)
{
    QByteArray b = VCToAnsi(Text);
    // The length is stored in one byte. Characters can take one or two bytes, so the text is
    // shortened and encoded again until it fits: 200 two-byte characters, 400 bytes, end up as 127
    // characters in 254 bytes.
    if (b.size() > 255) {
        // Whole characters only.
        QString cut = Text;
        while (VCToAnsi(cut).size() > 255) cut.chop(1);
        // The loop removes single UTF-16 units and may leave the first half of a surrogate pair at
        // the end.
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
        b = VCToAnsi(cut);
    }
    WriteByteValue(Stream, quint8(b.size()));
    writeAll(Stream, b);
}

QString ReadShortText(QIODevice &Stream)
{
    const quint8 n = ReadByteValue(Stream);
    return VCFromAnsi(ReadExactly(Stream, n));
}

void WritePacked(QIODevice &Source, QIODevice &Target, qint64 Count)
{
    const qint64 p0 = Target.pos();
    // Holds the place of the total, which is known only after the last block; Target must
    // therefore be able to seek. The total counts each block with its own length field, so blocks
    // of 100 and 50 bytes give 158.
    WriteInt32(Target, 0);
    std::vector<quint8> in(PackBlockSize + 6), out(PackBlockSize + 6);
    qint64 total = 0;
    while (Count > 0) {
        const qint64 want = qMin<qint64>(Count, PackBlockSize);
        const qint64 n = Source.read(reinterpret_cast<char *>(in.data()), want);
        // A short read just makes a smaller block, but a source that ends before Count bytes is an
        // error.
        if (n <= 0) throw readError();
        const quint16 L = PackBlock(in.data(), out.data(), quint16(n));
        WriteInt32(Target, L);
        writeAll(Target, reinterpret_cast<const char *>(out.data()), L);
        total += L + 4;
        Count -= n;
    }
    const qint64 end = Target.pos();
    Target.seek(p0);
    WriteInt32(Target, qint32(total));
    // Returns to the end so that whatever the caller writes next follows the blocks instead of
    // overwriting the first one.
    Target.seek(end);
}

void ReadPacked(QIODevice &Source, QIODevice &Target)
{
    qint64 total = ReadInt32(Source);
    if (total < 0) throw damaged();
    std::vector<quint8> out(PackBlockSize);
    while (total > 0) {
        const qint32 L = ReadInt32(Source);
        // A block that did not shrink is its plain bytes plus the flag, hence the limit of
        // PackBlockSize + 1. The last test keeps a block from reaching past the stored total into
        // the data that follows.
        if (L < 1 || L > PackBlockSize + 1 || qint64(L) + 4 > total) throw damaged();
        const QByteArray block = ReadExactly(Source, L);
        const quint16 m = UnpackBlock(reinterpret_cast<const quint8 *>(block.constData()), out.data(), quint16(L),
                                      PackBlockSize);
        writeAll(Target, reinterpret_cast<const char *>(out.data()), m);
        total -= qint64(L) + 4;
    }
}

QByteArray VCStringsToBytes(const QStringList &Strings)
{
    QByteArray b;
    for (const QString &s : Strings) {
        b += VCToAnsi(s);
        b += "\r\n";
    }
    return b;
}

// CR LF, a lone CR and a lone LF each end a line, and an ending after the last line adds no empty
// string. "a", CR LF, CR LF, "b" gives three strings, the middle one empty. A string that itself
// holds a line break therefore comes back as several.
QStringList VCStringsFromBytes(const QByteArray &Bytes)
{
    QStringList out;
    const QString text = VCFromAnsi(Bytes);
    int start = 0;
    const int n = int(text.size());
    while (start < n) {
        int i = start;
        while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) ++i;
        out << text.mid(start, i - start);
        if (i < n && text[i] == QLatin1Char('\r')) ++i;
        if (i < n && text[i] == QLatin1Char('\n')) ++i;
        start = i;
    }
    return out;
}

void WriteStringsData(QIODevice &Stream, const QStringList &Strings, bool Compressed)
{
    const QByteArray bytes = VCStringsToBytes(Strings);
    if (Compressed) {
        QBuffer mem;
        mem.setData(bytes);
        mem.open(QIODevice::ReadOnly);
        WritePacked(mem, Stream, bytes.size());
    } else {
        WriteInt32(Stream, qint32(bytes.size()));
        writeAll(Stream, bytes);
    }
}

namespace {

QByteArray readItemBytes(QIODevice &Stream, bool Compressed)
{
    if (Compressed) {
        QBuffer mem;
        mem.open(QIODevice::ReadWrite);
        ReadPacked(Stream, mem);
        return mem.data();
    }
    const qint32 n = ReadInt32(Stream);
    // A negative length raises EReadError in ReadExactly.
    return ReadExactly(Stream, n);
}

} // namespace

void ReadStringsData(QIODevice &Stream, QStringList &Strings, bool Compressed)
{
    Strings = VCStringsFromBytes(readItemBytes(Stream, Compressed));
}

int VCDibDepth(const TBitmap &Bitmap, int ColorCountCode)
{
    int bits = 0;
    switch (ColorCountCode) {
    case 0: bits = Bitmap.Monochrome() ? 1 : 32; break;
    case 2: bits = 1; break;
    case 16: bits = 4; break;
    case 256: bits = 8; break;
    default: bits = 24; break;   // 65536 and anything else: true colour
    }
    // Code 0 gives 32 for a colour bitmap, which is stored as 24, so the result is 1, 4, 8 or 24.
    if (bits == 16 || bits == 32) bits = 24;
    return bits;
}

int FillInfoHeader(const TBitmap &Bitmap, TVCInfoHeader &H, int ColorCountCode)
{
    H.Width = Bitmap.Width();
    H.Height = Bitmap.Height();
    H.Planes = 1;
    H.BitCount = quint16(VCDibDepth(Bitmap, ColorCountCode));
    H.SizeImage = quint32(VCDibImageSize(H.Width, H.Height, H.BitCount));
    return int(H.SizeImage);
}

void DibSizes(const TBitmap &Bitmap, int &InfoSize, int &ImageSize, int ColorCountCode)
{
    TVCInfoHeader h;
    ImageSize = FillInfoHeader(Bitmap, h, ColorCountCode);
    InfoSize = VCDibInfoSize(h.BitCount);
}

QByteArray MakeDibFile(const TBitmap *Bitmap, const TVCPalette &Palette, int ColorCountCode)
{
    if (!Bitmap) throw EVCError(QStringLiteral("ビットマップイメージが不正です"));
    const QImage img = Bitmap->Image().isNull() ? QImage(0, 0, QImage::Format_RGB32) : Bitmap->Image();
    if (!Bitmap->Empty() && img.isNull()) throw EVCError(QStringLiteral("ビットマップイメージが不正です"));
    return VCBitmapFileImage(img, VCDibDepth(*Bitmap, ColorCountCode), Palette);
}

void WriteDibFile(QIODevice &Stream, const TBitmap *Bitmap, const TVCPalette &Palette, int ColorCountCode,
                  bool WithLength)
{
    const QByteArray b = MakeDibFile(Bitmap, Palette, ColorCountCode);
    if (WithLength) WriteInt32(Stream, qint32(b.size()));
    writeAll(Stream, b);
}

void BitmapToDib(QIODevice &Memory, const TBitmap &Bitmap, int ColorCountCode)
{
    // A monochrome bitmap is written with 1 bit per pixel whatever code the caller asks for.
    WriteDibFile(Memory, &Bitmap, Bitmap.Palette(), Bitmap.Monochrome() ? 2 : ColorCountCode, false);
    // Rewinds to the start of the stream, not to where the bitmap began, so Memory should hold
    // nothing before it.
    Memory.seek(0);
}

void WriteBitmapData(QIODevice &Stream, const TBitmap &Bitmap, bool Compressed, int ColorCountCode)
{
    if (Compressed) {
        QBuffer mem;
        mem.open(QIODevice::ReadWrite);
        // The code -1 keeps the format of SaveToStream; other codes write a bitmap file of the
        // depth chosen by VCDibDepth.
        if (ColorCountCode == -1) Bitmap.SaveToStream(mem);
        else BitmapToDib(mem, Bitmap, ColorCountCode);
        // SaveToStream leaves the position at the end, where WritePacked would find nothing to
        // read and raise.
        mem.seek(0);
        WritePacked(mem, Stream, mem.size());
    } else if (ColorCountCode == -1) {
        // The length goes ahead of the data but is known only once the bitmap has been saved,
        // hence the detour through memory.
        QBuffer mem;
        mem.open(QIODevice::ReadWrite);
        Bitmap.SaveToStream(mem);
        WriteInt32(Stream, qint32(mem.size()));
        writeAll(Stream, mem.data());
    } else {
        WriteDibFile(Stream, &Bitmap, Bitmap.Palette(), ColorCountCode, true);
    }
}

void ReadBitmapData(QIODevice &Stream, TBitmap &Bitmap, bool Compressed)
{
    QBuffer mem;
    mem.setData(readItemBytes(Stream, Compressed));
    mem.open(QIODevice::ReadOnly);
    if (mem.size() == 0) {
        // A stored length of 0: an empty bitmap.
        Bitmap.Assign(nullptr);
        return;
    }
    Bitmap.LoadFromStream(mem);
}

void WriteWaveData(QIODevice &Stream, TVCWave &Wave, bool Compressed)
{
    if (Compressed) Wave.WritePackedWave(Stream);
    else Wave.WriteSizedWave(Stream);
}

void ReadWaveData(QIODevice &Stream, TVCWave &Wave, bool Compressed)
{
    if (Compressed) Wave.ReadPackedWave(Stream);
    else Wave.ReadSizedWave(Stream);
}

// Answers True when the stream has a RIFF, WAVE and fmt header, and False when it is empty or
// something else. A header that is cut short raises EErrorCheckingWave instead. Once reading has
// begun, the stream is put back to position 0 on each of these ways out.
bool CheckWaveHeader(QIODevice *Stream, TVCWaveInfo &Info)
{
    if (!Stream || Stream->size() == 0) return false;
    bool ok = false;
    try {
        const QByteArray riff = ReadExactly(*Stream, 4);
        if (riff == "RIFF") {
            Info.RiffSize = quint32(ReadInt32(*Stream));
            // The fmt chunk must come directly after WAVE; with another chunk in between the
            // answer is False, although RiffSize is already set.
            if (ReadExactly(*Stream, 4) == "WAVE" && ReadExactly(*Stream, 4) == "fmt ") {
                // Skips the size of the fmt chunk.
                ReadExactly(*Stream, 4);
                const QByteArray fmt = ReadExactly(*Stream, 12);
                const quint16 tag = qFromLittleEndian<quint16>(fmt.constData());
                const quint16 channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
                Info.PCM = tag == 1;
                // Other channel counts are recorded as 0 and other formats clear PCM, yet the
                // answer is still True, so callers must look at both fields.
                Info.Channels = channels == 1 ? 1 : channels == 2 ? 2 : 0;
                Info.SamplesPerSec = qFromLittleEndian<quint32>(fmt.constData() + 4);
                Info.BlockAlign = qFromLittleEndian<quint16>(ReadExactly(*Stream, 2).constData());
                ok = true;
            }
        }
    } catch (const EReadError &) {
        Stream->seek(0);
        throw EErrorCheckingWave(QStringLiteral("GetWaveData: ") + VCFileOpenErrorText());
    }
    Stream->seek(0);
    return ok;
}
