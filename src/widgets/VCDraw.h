#pragma once
// The library's stateless drawing routines on a QPainter: bevel frames
// (each shrinks its rectangle by what it drew, so frames nest), the
// standard borders, bitmaps with placement modes and transparency, colour
// steps with their palette, gradients of ten shapes and rectangle
// alignment.
#include <QList>
#include <QPainter>

#include "widgets/VCGraphics.h"
#include "widgets/VCTypes.h"

enum TVCBevelStyle { bvNone, bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal, bvShadow };

enum TVCBorderStyle {
    lsNone, lsSingle, lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt, lsLoweredExt,
    lsFrameInset, lsFrameOffset, lsWindowBorder, lsSingleRaised, lsSingleLowered, lsDoubleRaised,
    lsDoubleLowered
};

enum TVCGradientStyle {
    gstHorizontal, gstVertical, gstSquare, gstElliptic, gstTopLeft, gstTopRight, gstBottomLeft,
    gstBottomRight, gstTopLeftDiagonal, gstTopRightDiagonal
};

enum TVCAlignment {
    agTopLeft, agTopCenter, agTopRight, agCenterLeft, agCenter, agCenterRight, agBottomLeft,
    agBottomCenter, agBottomRight
};

// Drawing flags of the bitmap and gradient routines.
enum : quint16 {
    VCDF_CLIP = 0x0001,
    VCDF_OFFSCREEN = 0x0004,
    VCDF_CENTER = 0x0008,
    VCDF_STRETCH = 0x0010,
    VCDF_TILE = 0x0020,
    VCDF_TRANSPARENT_COLOR = 0x0040,
    VCDF_BRUSH_COPY = 0x0080,
    VCDF_MASK = 0x0100,
    VCDF_ASPECT_HEIGHT = 0x0200,
    VCDF_ASPECT_WIDTH = 0x0400,
    VCDF_PALETTE = 0x1000,
};

// A colour list: plain RGB values.
using TVCColorList = QList<TVCRGB>;

// Windows' integer a × b / c rounded to the nearest (halves away from zero).
int VCMulDiv(int a, int b, int c);

// Frames the rectangle one pixel wide with the colour (the brush frame).
void VCFrameRect(QPainter &Canvas, const TRect &R, const QColor &Color);

bool VCDrawBevelFrame(QPainter &Canvas, TRect &R, TVCBevelStyle Style, TColor Light, TColor Shadow, int Width);
bool VCDrawShadowFrame(QPainter &Canvas, TRect &R, TColor FrameColor, bool Transparent, int FrameWidth,
                       int ShadowWidth, TColor CornerColor, TColor ShadowColor);
int VCStandardBorderWidth(TVCBorderStyle Style);
bool VCDrawStandardBorder(QPainter &Canvas, TRect &R, TVCBorderStyle Style, unsigned ExtraFlags = 0);

void VCFillBitmap(TBitmap *Bitmap, const TRect &R, TColor Color);
void VCMakeMask(const QImage &Source, const TRect &R, TBitmap *Mask, TColor Color, TBitmap *Image);

// Where a source of the size of S goes in R under the placement flags:
// one rectangle, or the tiles in row order.
QList<TRect> VCPlacements(const TRect &R, const TRect &S, quint16 Flags);

// Source is the picture to draw from; Mask is the mask picture of flag
// 0x0100; S the source rectangle. Answers the drawn rectangle.
TRect VCDrawCanvasArea(QPainter &Canvas, const TRect &R, const QImage &Source, const QImage *Mask,
                       const TVCPalette &Palette, TColor Color, quint16 Flags, const TRect &S);
void VCDrawBitmap(QPainter &Canvas, const TRect &R, const TBitmap &Bitmap, TColor Color, quint32 ClipOffset,
                  quint16 Flags);
TRect VCDrawBitmapArea(QPainter &Canvas, const TRect &R, const TBitmap &Bitmap, TColor Color, quint16 Flags);

void VCMakeColorSteps(TColor StartColor, TColor EndColor, quint8 Count, bool Clear, TVCColorList *List);
TVCPalette VCCreateStepPalette(const TVCColorList *List);
void VCFillGradient(QPainter &Canvas, const TRect &R, TVCGradientStyle Style, quint32 ClipOffset, quint16 Flags,
                    const TVCPalette &Palette, const TVCColorList *List);

TRect VCAlignRect(TVCAlignment Alignment, const TRect &Inner, const TRect &Outer);
