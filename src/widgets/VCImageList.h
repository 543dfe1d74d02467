/*
 * An item owns an image strip, an optional mask strip and one record per image, and the list gives
 * access to such items by list index and image index. Images enter through AddImages, Assign or
 * ReadImages, and the drawing methods find them through the records. Plain public fields steer
 * drawing and saving; they send no notification when set, unlike the setters for size and mask.
 */
#pragma once
// Strips of equally sized images (with optional masks) held in a container.
#include "widgets/VCCustomImageList.h"

class TVCImageListItem : public TVCListItem {
    Q_OBJECT
    VC_CLASS(TVCImageListItem)
public:
    struct ImageInfo {
        // Left edge of the image in both strips, a multiple of the item's width.
        quint16 X = 0;
        // 1 when the image came with a mask, else 0.
        quint8 Masked = 0;
        quint8 Flags = 0;
    };

    explicit TVCImageListItem(QObject *AOwner = nullptr);
    ~TVCImageListItem() override;

    int Width() const { return FWidth; }
    void SetWidth(int v);
    int Height() const { return FHeight; }
    void SetHeight(int v);
    int AllocBy = 4;
    bool Masked() const { return FMasked; }
    void SetMasked(bool v);
    // Format for writing the image strip. It travels in the item flags: ItemFlags packs it and
    // ReadPayload unpacks it.
    TVCSavePixelFormat SavePixelFormat = spfDefault;
    // Background for masked drawing; clNone lets style 2 draw transparently and gives styles 0 and
    // 1 a white ground.
    TColor BackColor = clNone;
    TColor BlendTint = clNone;
    // Matters only for masked images: 0 and 1 tint with BlendTint, 2 draws plainly, 3 draws
    // transparently whatever BackColor is.
    quint8 DrawStyle = 2;
    // The value 1 makes a masked item draw its mask instead of the image.
    quint8 ImageKind = 0;
    bool SharedImages = false;

    const TBitmap &ImageStrip() const { return FImageStrip; }
    const TBitmap &MaskStrip() const { return FMaskStrip; }
    const QList<ImageInfo> &ImageInfos() const { return FImageInfos; }
    int UsedWidth() const { return FUsedWidth; }
    // The records decide the count, not the width of the strip.
    int Count() const { return int(FImageInfos.size()); }

    void ClearImages();
    void ClearData() override { ClearImages(); }
    bool IsDataEmpty() const override { return FImageInfos.isEmpty(); }
    quint8 ItemFlags() const override { return TVCListItem::ItemFlags() | VCPixelFormatFlags(SavePixelFormat); }
    // Appends the images (and masks) of an item of the same size.
    void AddImages(const TVCImageListItem *Source);
    void Assign(const TVCPersistent *Source) override;

    // Not const, because the strips are resized to the exact image count before they are written.
    void WriteImages(QIODevice &Stream);
    // Replaces the current images; size and mask setting must be set beforehand, as ReadPayload
    // does.
    void ReadImages(QIODevice &Stream);

    TColor BottomLeftPixel(int Index) const;
    void CopyImageTo(int Index, TBitmap *Bitmap) const;
    void DrawImage(QPainter &Canvas, int X, int Y, int Index) const;
    void DrawImageRect(QPainter &Canvas, const TRect &R, int Index, quint16 Flags) const;
    void DrawImageTiled(QPainter &Canvas, const TRect &R, int Index, quint16 Flags, TColor Color) const;

protected:
    void ReadPayload(QIODevice &Stream, quint8 Flags) override;
    void WritePayload(QIODevice &Stream) override;

private:
    QRect imageRect(int Index) const;
    void drawMasked(QPainter &Canvas, int X, int Y, int Index) const;
    void blendPattern(QImage &img) const;
    void rebuildInfos(int count);
    int FWidth = 16;
    int FHeight = 16;
    bool FMasked = false;
    TBitmap FImageStrip;
    TBitmap FMaskStrip;
    QList<ImageInfo> FImageInfos;
    // Columns of the strip taken by images, and so the place where AddImages puts the next one.
    int FUsedWidth = 0;
};

class TVCImageList : public TVCCustomImageList {
    Q_OBJECT
    VC_CLASS(TVCImageList)
public:
    explicit TVCImageList(QObject *AOwner = nullptr);
    TVCImageListItem *Item(int Index) const { return static_cast<TVCImageListItem *>(ItemAt(Index)); }

    const QImage *ListCanvas(int ListIndex) const override;
    bool GetImageRect(int ListIndex, int ImageIndex, TRect &Rect) const override;
    int GetDimension(int ListIndex, int Which) const override;
    int ImageCount(int ListIndex) const override;
    bool IsValidImage(int ListIndex, int ImageIndex) const override;
    void CopyImage(int ListIndex, int ImageIndex, TBitmap *Bitmap) const override;
    bool IsMaskedList(int ListIndex) const override;
    TVCPalette ListPalette(int ListIndex) const override;
    TColor TransparentColorOf(int ListIndex, int ImageIndex) const override;
    TColor PixelOf(TPoint Point, int ListIndex, int ImageIndex) const override;
    void DrawAt(QPainter &Canvas, int X, int Y, int ListIndex, int ImageIndex) const override;
    void DrawInRect(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags) const override;
    void DrawTiledIn(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags,
                     TColor Color) const override;

private:
    // Null for an index that checkIndex refuses; the overrides test for this before using the
    // item.
    TVCImageListItem *itemAt(int ListIndex) const { return checkIndex(ListIndex) ? Item(ListIndex) : nullptr; }
};
