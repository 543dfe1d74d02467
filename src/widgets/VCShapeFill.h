/*
 * Holds the settings of a fill together with the bitmaps and gradient it owns. The getters hand
 * out the owned objects themselves, while the setters pass the source to Assign, so a pointer from
 * a getter stays valid until the fill is destroyed.
 */
#pragma once
// How an area is filled: a brush, a bitmap, a bitmap pattern, the bitmap of
// a list item or a gradient.
#include "widgets/VCGradient.h"
#include "widgets/VCGraphics.h"
#include "widgets/VCObject.h"

// GetSummary uses these values as indexes into its word list, so a new or moved style needs the
// same change there.
enum TVCFillStyle { sfNone, sfBrushBitmap, sfBrush, sfBitmap, sfBitmapList, sfGradient };
enum TVCTileMode { tmNone, tmCenter, tmStretch, tmTile };

class TVCShapeFill : public TVCObject {
    VC_CLASS(TVCShapeFill)
public:
    TVCShapeFill();
    ~TVCShapeFill() override;

    TBitmap *Bitmap() const { return FBitmap; }
    void SetBitmap(const TBitmap *v) { FBitmap->Assign(v); }
    TVCGradient *Gradient() const { return FGradient; }
    void SetGradient(const TVCGradient *v) { FGradient->Assign(v); }
    TBitmap *ItemBitmap() const { return FItemBitmap; }
    void SetItemBitmap(const TBitmap *v) { FItemBitmap->Assign(v); }
    TVCFillStyle Style() const { return FStyle; }
    void SetStyle(TVCFillStyle v);
    TVCTileMode TileMode() const { return FTileMode; }
    void SetTileMode(TVCTileMode v);

    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

protected:
    TBitmap *FBitmap;
    TVCGradient *FGradient;
    TVCFillStyle FStyle = sfBrush;
    TVCTileMode FTileMode = tmTile;
    TBitmap *FItemBitmap;
};
