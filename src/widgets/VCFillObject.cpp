/*
 * Holds the settings of a shape fill and paints a rectangle with them: brush, bitmap or gradient.
 * Setters return early on an equal value, and those for alignment and offsets notify only while
 * the placement shows. Changes inside the brush arrive through the callback set in the
 * constructor. PaintFill reads the settings without changing them and leaves bitmap and gradient
 * drawing to the shared drawing routines.
 */
#include "widgets/VCFillObject.h"

TVCFillObject::TVCFillObject() : FBrush(new TBrush)
{
    FOptions = TVCFillOptions{}.With(foFillInner).With(foGrUseBitmap);
    // The defaults are set between lock and unlock, and the brush callback is attached only
    // afterwards, so setting up is not reported as a change.
    LockNotify();
    SetStyle(sfNone);
    SetAlignment(agTopLeft);
    UnlockNotify(false);
    FBrush->OnChange = ChildChangedCallback();
}

TVCFillObject::~TVCFillObject()
{
    // Detached before the delete, so that the brush cannot call back into an object that is being
    // destroyed.
    FBrush->OnChange = nullptr;
    delete FBrush;
}

void TVCFillObject::SetAlignment(TVCAlignment v)
{
    if (v == FAlignment) return;
    FAlignment = v;
    if (placementShows()) NotifyChange();
}

void TVCFillObject::SetOffsetX(int v)
{
    if (v == FOffsetX) return;
    FOffsetX = v;
    if (placementShows()) NotifyChange();
}

void TVCFillObject::SetOffsetY(int v)
{
    if (v == FOffsetY) return;
    FOffsetY = v;
    if (placementShows()) NotifyChange();
}

void TVCFillObject::SetOptions(TVCFillOptions v)
{
    if (v == FOptions) return;
    FOptions = v;
    NotifyChange();
}

void TVCFillObject::Assign(const TVCPersistent *Source)
{
    if (auto f = dynamic_cast<const TVCFillObject *>(Source)) {
        if (f == this) return;
        // The brush, both bitmaps and the gradient would each report their own change; the lock
        // spans them all and ends in a single unlock with true.
        LockNotify();
        FBrush->Assign(f->FBrush);
        FOptions = f->FOptions;
        FBitmap->Assign(f->FBitmap);
        FItemBitmap->Assign(f->FItemBitmap);
        FGradient->Assign(f->FGradient);
        SetStyle(f->FStyle);
        SetTileMode(f->FTileMode);
        UnlockNotify(true);
        return;
    }
    TVCShapeFill::Assign(Source);
}

// Answers false for sfNone and for an empty sfBitmap or sfBitmapList picture. In the second case
// the area may already be filled with Color, if foFillInner is set.
bool TVCFillObject::PaintFill(QPainter &Canvas, const TRect &R, TColor Color) const
{
    auto background = [&] {
        if (FOptions.Has(foFillInner)) Canvas.fillRect(R.ToQRect(), VCToQColor(Color));
    };
    switch (FStyle) {
    case sfNone: return false;
    case sfBrushBitmap:
        if (!FBitmap->Empty()) Canvas.fillRect(R.ToQRect(), QBrush(FBitmap->Image()));
        return true;
    case sfBrush: {
        // Pen, background colour and background mode are changed below, so the caller's painter
        // state is saved and put back.
        Canvas.save();
        const QBrush b = FBrush->ToQBrush();
        Canvas.setPen(VCToQColor(Color));
        if (b.style() != Qt::SolidPattern && b.style() != Qt::NoBrush && b.style() != Qt::TexturePattern) {
            // Hatches are drawn on the given colour.
            Canvas.setBackground(VCToQColor(Color));
            Canvas.setBackgroundMode(Qt::OpaqueMode);
        }
        Canvas.fillRect(R.ToQRect(), b);
        Canvas.restore();
        return true;
    }
    case sfBitmap:
    case sfBitmapList: {
        const TBitmap *bmp = FStyle == sfBitmap ? FBitmap : FItemBitmap;
        if (bmp->Empty()) {
            background();
            return false;
        }
        const quint16 base = FOptions.Has(foQuickDraw) ? 0 : VCDF_PALETTE;
        switch (FTileMode) {
        case tmNone: {
            background();
            // The alignment places the bitmap's own size within R first; the offsets then shift
            // that result, so 3 and -2 move it right by 3 and up by 2.
            const TRect placed = VCAlignRect(FAlignment, TRect::Bounds(0, 0, bmp->Width(), bmp->Height()), R)
                                     .Offset(FOffsetX, FOffsetY);
            VCDrawBitmapArea(Canvas, placed, *bmp, 0, base);
            break;
        }
        case tmCenter:
            background();
            VCDrawBitmapArea(Canvas, R, *bmp, 0, base | VCDF_CENTER);
            break;
        // No background here: the stretched picture takes up the whole area, as the tiles do
        // below.
        case tmStretch: VCDrawBitmapArea(Canvas, R, *bmp, 0, base | VCDF_STRETCH); break;
        case tmTile:
            // The last row and column of tiles are cut at the area's edge.
            Canvas.save();
            Canvas.setClipRect(R.ToQRect(), Qt::IntersectClip);
            VCDrawBitmapArea(Canvas, R, *bmp, 0, base | VCDF_TILE);
            Canvas.restore();
            break;
        }
        return true;
    }
    case sfGradient: {
        // The gradient's palette is used only when it was asked for, as only then does the
        // gradient build one along with its steps.
        quint16 flags = 0;
        if (FOptions.Has(foGrUseBitmap)) flags |= VCDF_OFFSCREEN;
        if (FGradient->PaletteRealize()) flags |= VCDF_PALETTE;
        VCFillGradient(Canvas, R, FGradient->Style(), 0, flags, FGradient->StepPalette(), &FGradient->Steps());
        return true;
    }
    }
    return false;
}
