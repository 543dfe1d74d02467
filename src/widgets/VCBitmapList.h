#pragma once
// Single bitmaps held in a container; an empty bitmap can be fetched from
// where the container's source settings say.
#include "widgets/VCCustomImageList.h"

class TVCBitmapListItem : public TVCListItem {
    Q_OBJECT
    VC_CLASS(TVCBitmapListItem)
public:
    explicit TVCBitmapListItem(QObject *AOwner = nullptr);
    ~TVCBitmapListItem() override;

    // The owned bitmap; an empty one is first fetched from the container's
    // source (container file, resources or bitmap file).
    TBitmap *Bitmap();
    const TBitmap *OwnBitmap() const { return FBitmap; }
    void SetBitmap(const TBitmap *v) { FBitmap->Assign(v); }
    TVCSavePixelFormat SavePixelFormat = spfDefault;

    void ClearData() override;
    bool IsDataEmpty() const override { return FBitmap->Empty(); }
    quint8 ItemFlags() const override;
    void Assign(const TVCPersistent *Source) override;

protected:
    void ReadPayload(QIODevice &Stream, quint8 Flags) override;
    void WritePayload(QIODevice &Stream) override;

private:
    TBitmap *FBitmap;
};

class TVCBitmapList : public TVCCustomImageList {
    Q_OBJECT
    VC_CLASS(TVCBitmapList)
public:
    explicit TVCBitmapList(QObject *AOwner = nullptr);
    TVCBitmapListItem *Item(int Index) const { return static_cast<TVCBitmapListItem *>(ItemAt(Index)); }

    const QImage *ListCanvas(int ListIndex) const override;
    bool GetImageRect(int ListIndex, int ImageIndex, TRect &Rect) const override;
    int GetDimension(int ListIndex, int Which) const override;
    int ImageCount(int ListIndex) const override;
    bool IsValidImage(int ListIndex, int ImageIndex) const override;
    void CopyImage(int ListIndex, int ImageIndex, TBitmap *Bitmap) const override;
    bool IsMaskedList(int) const override { return false; }
    TVCPalette ListPalette(int ListIndex) const override;
    TColor TransparentColorOf(int ListIndex, int ImageIndex) const override;
    TColor PixelOf(TPoint Point, int ListIndex, int ImageIndex) const override;
    void DrawAt(QPainter &Canvas, int X, int Y, int ListIndex, int ImageIndex) const override;
    void DrawInRect(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags) const override;
    void DrawTiledIn(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags,
                     TColor Color) const override;

private:
    TBitmap *bitmapAt(int ListIndex) const;
};

// Reads item number Ident of a bitmap-list container file into Bitmap.
void LoadBitmapFromContainerFile(const QString &File, int Ident, TBitmap *Bitmap);
