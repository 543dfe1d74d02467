#pragma once
// A window that supplies a background picture to the controls on it, and
// the controls that show their part of it.
#include <QPainter>

#include "widgets/VCGraphics.h"
#include "widgets/VCTypes.h"

class QObject;

struct IVCBackground {
    static constexpr const char *IID = "{0068598D-C5C6-488F-8E00-D813525C9163}";
    virtual ~IVCBackground() = default;
    virtual TBitmap *BackgroundBitmap() = 0;
    virtual bool HasBackgroundBitmap() = 0;
    // Draws the part Dest (moved by Offset) of the background on Canvas;
    // False when nothing was drawn.
    virtual bool DrawBackgroundArea(QPainter &Canvas, const TRect &Dest, const TPoint &Offset, unsigned Flags) = 0;
    virtual bool BackgroundTransparent() = 0;
    virtual TPoint MapToBackground(const TPoint &P) = 0;
    virtual TVCPalette BackgroundPalette() = 0;
    virtual void RefreshBackground() = 0;
    virtual QObject *BackgroundChild(int Index) = 0;
    virtual int BackgroundChildCount() = 0;
};
