#pragma once
// The abstract image source that controls, fills and effects draw from.
#include <QPainter>

#include "widgets/VCCustomContainer.h"
#include "widgets/VCGraphics.h"

enum TVCSavePixelFormat { spfDefault, spfMono, spf4bit, spf8bit, spf16bit };

// The colour-count code a pixel format stands for.
int VCPixelFormatCode(TVCSavePixelFormat f);
// The header bits of a pixel format and back.
quint8 VCPixelFormatFlags(TVCSavePixelFormat f);
TVCSavePixelFormat VCPixelFormatFromFlags(quint8 flags);

class TVCCustomImageList : public TVCCustomContainer {
    Q_OBJECT
    VC_CLASS(TVCCustomImageList)
public:
    explicit TVCCustomImageList(QObject *AOwner = nullptr) : TVCCustomContainer(AOwner) {}

    TVCSavePixelFormat DefaultPixelFormat = spfDefault;

    virtual const QImage *ListCanvas(int ListIndex) const = 0;
    virtual bool GetImageRect(int ListIndex, int ImageIndex, TRect &Rect) const = 0;
    virtual int GetDimension(int ListIndex, int Which) const = 0;
    virtual int ImageCount(int ListIndex) const = 0;
    virtual bool IsValidImage(int ListIndex, int ImageIndex) const = 0;
    virtual void CopyImage(int ListIndex, int ImageIndex, TBitmap *Bitmap) const = 0;
    virtual bool IsMaskedList(int ListIndex) const = 0;
    virtual TVCPalette ListPalette(int ListIndex) const = 0;
    virtual TColor TransparentColorOf(int ListIndex, int ImageIndex) const = 0;
    virtual TColor PixelOf(TPoint Point, int ListIndex, int ImageIndex) const = 0;
    virtual void DrawAt(QPainter &Canvas, int X, int Y, int ListIndex, int ImageIndex) const = 0;
    virtual void DrawInRect(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags) const = 0;
    virtual void DrawTiledIn(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags,
                             TColor Color) const = 0;

    void Assign(const TVCPersistent *Source) override;

protected:
    // Raises the list index error for a negative index; answers whether the
    // index addresses an item.
    bool checkIndex(int ListIndex) const;
};
