/*
 * Keeps the fill's bitmap and gradient wired to ChildChanged, so a change inside either is
 * reported as a change of the fill. Style and tile mode notify only when the value really differs.
 * The item bitmap has no such wiring.
 */
#include "widgets/VCShapeFill.h"

TVCShapeFill::TVCShapeFill() : FBitmap(new TBitmap), FGradient(new TVCGradient), FItemBitmap(new TBitmap)
{
    FBitmap->OnChange = ChildChangedCallback();
    FGradient->SetChangeCallback(ChildChangedCallback());
}

TVCShapeFill::~TVCShapeFill()
{
    FBitmap->OnChange = nullptr;
    FGradient->SetChangeCallback(nullptr);
    delete FBitmap;
    delete FGradient;
    delete FItemBitmap;
}

void TVCShapeFill::SetStyle(TVCFillStyle v)
{
    if (v == FStyle) return;
    FStyle = v;
    NotifyChange();
}

void TVCShapeFill::SetTileMode(TVCTileMode v)
{
    if (v == FTileMode) return;
    FTileMode = v;
    NotifyChange();
}

void TVCShapeFill::Assign(const TVCPersistent *Source)
{
    if (auto f = dynamic_cast<const TVCShapeFill *>(Source)) {
        if (f == this) return;
        // Assigning the bitmap or gradient can call back into ChildChanged; the lock folds all of
        // it into the one notice from UnlockNotify.
        LockNotify();
        FBitmap->Assign(f->FBitmap);
        FItemBitmap->Assign(f->FItemBitmap);
        FGradient->Assign(f->FGradient);
        FStyle = f->FStyle;
        FTileMode = f->FTileMode;
        UnlockNotify(true);
        return;
    }
    TVCObject::Assign(Source);
}

void TVCShapeFill::GetSummary(QString &Text) const
{
    // Indexed by TVCFillStyle, so the order must match: sfBrush is 2 and gives {Brush}.
    static const char *const words[] = {"Disabled", "BitmapBrush", "Brush", "Bitmap", "BitmapList", "Gradient"};
    Text = QStringLiteral("{") + QLatin1String(words[FStyle]) + QStringLiteral("}");
}
