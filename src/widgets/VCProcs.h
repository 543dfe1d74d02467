#pragma once
// Folder and rectangle routines of the library, and its block compressor
// (LZ77 with a 4096-entry hash table and run-length coding of long runs).
#include <QByteArray>
#include <QList>
#include <QString>

#include "widgets/VCTypes.h"

enum TVCPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };

// The folder of the program file, with its trailing separator.
QString ProgramFolder();
// The stand-ins of the platform's folders: the per-user settings folder
// (where the registry file lives) for the Windows folder, the folder of the
// system's libraries for the system folder; without a trailing separator.
QString WindowsFolder();
QString SystemFolder();
// The folder of a prefix with or without one trailing separator; ppFixed
// gives the empty text.
QString PrefixFolder(TVCPathPrefix Prefix, bool WithSlash);

// The largest rectangle of Src's aspect ratio that fits Dst, at Dst's top
// left. Src must have a non-zero width and height.
TRect FitRect(const TRect &Src, const TRect &Dst);
TPoint RectExtent(const TRect &R);
// The smallest value; the first of equal values wins. Empty gives 0.
long double MinOfReals(const QList<long double> &Values);
// The text's characters, or nullptr for the empty text.
const char *NullIfEmpty(const QByteArray &Text);

// Compresses Count bytes of Source into Dest, which must provide at least
// Count + 6 bytes; answers the block length (at most Count + 1). Raises
// EInvalidPointer "LZRW Error!" when its hash table cannot be allocated.
quint16 PackBlock(const quint8 *Source, quint8 *Dest, quint16 Count);
// Expands a block of Count bytes into Dest, which holds DestCapacity
// bytes; answers the number of bytes written. A block that is damaged
// (unknown flag, an item cut off at the end, a copy from before the start
// of the output, output beyond DestCapacity) raises EReadError; nothing is
// read or written outside the two areas.
quint16 UnpackBlock(const quint8 *Source, quint8 *Dest, quint16 Count, int DestCapacity);

// The same on byte arrays.
QByteArray VCPackBlock(const QByteArray &Source);
QByteArray VCUnpackBlock(const QByteArray &Block, int DestCapacity = 65535);
