#pragma once
// The library's stream routines: little-endian integers, bytes and short
// texts; the packed form (blocks of PackBlockSize bytes, each compressed);
// string lists, bitmaps and waves stored packed or with a length prefix;
// bitmap file images at a chosen colour depth; the RIFF WAVE header check.
// Every routine reads or writes at the device's current position. A read
// that runs short, or stored lengths that do not fit the data or the work
// areas, raise EReadError; nothing is read past the data.
#include <QIODevice>
#include <QStringList>

#include "widgets/VCGraphics.h"
#include "widgets/VCTypes.h"

class TVCWave;

constexpr int PackBlockSize = 32781;

// Text in the program's code page (932) and back.
QByteArray VCToAnsi(const QString &s);
QString VCFromAnsi(const QByteArray &b);

void WriteInt32(QIODevice &Stream, qint32 Value);
qint32 ReadInt32(QIODevice &Stream);
void WriteByteValue(QIODevice &Stream, quint8 Value);
quint8 ReadByteValue(QIODevice &Stream);
// One length byte and at most 255 bytes of text, cut before a character
// that would not fit whole.
void WriteShortText(QIODevice &Stream, const QString &Text);
QString ReadShortText(QIODevice &Stream);
// Reads exactly n bytes or raises.
QByteArray ReadExactly(QIODevice &Stream, qint64 n);

void WritePacked(QIODevice &Source, QIODevice &Target, qint64 Count);
void ReadPacked(QIODevice &Source, QIODevice &Target);

void WriteStringsData(QIODevice &Stream, const QStringList &Strings, bool Compressed);
void ReadStringsData(QIODevice &Stream, QStringList &Strings, bool Compressed);
// The list as the library saves it: every line followed by CR LF.
QByteArray VCStringsToBytes(const QStringList &Strings);
QStringList VCStringsFromBytes(const QByteArray &Bytes);

// ColorCountCode: -1 the bitmap's own stream, 0 its own depth, 2 one bit,
// 16 four bits, 256 eight bits, 65536 (and 16 or 32 bits) 24 bits.
void WriteBitmapData(QIODevice &Stream, const TBitmap &Bitmap, bool Compressed, int ColorCountCode);
void ReadBitmapData(QIODevice &Stream, TBitmap &Bitmap, bool Compressed);

void WriteWaveData(QIODevice &Stream, TVCWave &Wave, bool Compressed);
void ReadWaveData(QIODevice &Stream, TVCWave &Wave, bool Compressed);

struct TVCWaveInfo {
    quint32 RiffSize = 0;
    bool PCM = false;
    quint8 Channels = 0;   // 1 mono, 2 stereo, 0 otherwise
    quint32 SamplesPerSec = 0;
    quint16 BlockAlign = 0;
};
// Answers whether the stream starts with a RIFF WAVE header with a format
// chunk; the stream is back at position 0 afterwards. A stream too short
// for the header raises EErrorCheckingWave.
bool CheckWaveHeader(QIODevice *Stream, TVCWaveInfo &Info);

// Bits per pixel a colour-count code stands for with the bitmap.
int VCDibDepth(const TBitmap &Bitmap, int ColorCountCode);
// The information header's fields as the code gives them; answers the size
// of the rows.
struct TVCInfoHeader {
    qint32 Width = 0, Height = 0;
    quint16 Planes = 1, BitCount = 0;
    quint32 SizeImage = 0;
};
int FillInfoHeader(const TBitmap &Bitmap, TVCInfoHeader &Header, int ColorCountCode);
void DibSizes(const TBitmap &Bitmap, int &InfoSize, int &ImageSize, int ColorCountCode);
// The bitmap file image; raises "ビットマップイメージが不正です" without a
// bitmap and when the conversion fails.
QByteArray MakeDibFile(const TBitmap *Bitmap, const TVCPalette &Palette, int ColorCountCode);
void WriteDibFile(QIODevice &Stream, const TBitmap *Bitmap, const TVCPalette &Palette, int ColorCountCode,
                  bool WithLength);
// Writes the file image into the memory device and rewinds it; a
// monochrome bitmap is written at one bit whatever the code says.
void BitmapToDib(QIODevice &Memory, const TBitmap &Bitmap, int ColorCountCode);
