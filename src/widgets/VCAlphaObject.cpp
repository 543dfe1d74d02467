/*
 * Keeps the fill's bitmap in step with the image list reference. A change reported through
 * FListLink, a new index or the loss of the list leads to RefreshAlphaFill, which empties the
 * bitmap or copies the list picture into it and then reports the fill as changed. Changes made to
 * the fill itself travel through its own callback.
 */
#include "widgets/VCAlphaObject.h"

#include <cmath>

#include "widgets/VCCont.h"
#include "widgets/VCCustomImageList.h"

TVCAlphaObject::TVCAlphaObject() : FFillObject(new TVCFillObject), FListLink(new TVCChangeLink)
{
    FListLink->FChangeCallback = [this](TVCPersistent *) { RefreshAlphaFill(); };
    FFillObject->SetChangeCallback(ChildChangedCallback());
}

TVCAlphaObject::~TVCAlphaObject()
{
    // Both callbacks are cleared before the deletes, so nothing calls back into a half-destroyed
    // object. Deleting the link also takes it out of the controller it is registered with.
    FListLink->FChangeCallback = nullptr;
    FFillObject->SetChangeCallback(nullptr);
    delete FListLink;
    delete FFillObject;
}

void TVCAlphaObject::SetImageList(TVCCustomImageList *)
{
    if (FImageList) FImageList->RemoveChangeLink(FListLink);
    FImageList = nullptr;
    RefreshAlphaFill();
}

void TVCAlphaObject::ImageListFreed()
{
    FImageList = nullptr;
    RefreshAlphaFill();
}

void TVCAlphaObject::SetIndex(int Index, int)
{
    (Index == 0 ? FImageIndex : FListIndex) = 0;
    RefreshAlphaFill();
}

void TVCAlphaObject::SetStrength(float)
{
    // The field starts at 0.6, so the first call stores 0.0 and notifies; later calls end here.
    if (FStrength == 0.0f) return;
    FStrength = 0.0f;
    NotifyChange();
}

bool TVCAlphaObject::StoreInternal() const { return IsGlobalList(FImageList); }

// The reference is read from the stream even though SetImageList ignores its argument.
void TVCAlphaObject::ReadAlphaList(QIODevice &Reader) { SetImageList(ReadListReference(Reader)); }

void TVCAlphaObject::WriteAlphaList(QIODevice &Writer) const { WriteListReference(Writer, FImageList); }

bool TVCAlphaObject::NoListImage() const
{
    return !FImageList || !FImageList->IsValidImage(FListIndex, FImageIndex);
}

void TVCAlphaObject::RefreshAlphaFill()
{
    if (NoListImage())
        FFillObject->SetItemBitmap(nullptr);
    else
        FImageList->CopyImage(FListIndex, FImageIndex, FFillObject->ItemBitmap());
    ChildChanged(FFillObject);
}

bool TVCAlphaObject::StoreAlphaList() const { return FImageList && FImageList->parent() != GlobalContainer; }

// Compares six decimals, because 0.6f is slightly above 0.6: 600000.02 is cut to 600000 and the
// default is not stored, while 0.0 is.
bool TVCAlphaObject::StoreStrength() const { return std::trunc(double(FStrength) * 1000000.0) != 600000.0; }

void TVCAlphaObject::Assign(const TVCPersistent *Source)
{
    if (Source == this) return;
    if (auto a = dynamic_cast<const TVCAlphaObject *>(Source)) {
        // The values only: no change is notified and the link stays.
        FFillObject->Assign(a->FFillObject);
        FAlphaTransparent = a->FAlphaTransparent;
        FStrength = a->FStrength;
        FImageIndex = a->FImageIndex;
        FListIndex = a->FListIndex;
        FImageList = a->FImageList;
        return;
    }
    TVCObject::Assign(Source);
}

void TVCAlphaObject::GetSummary(QString &Text) const
{
    const TVCFillStyle style = FFillObject->Style();
    if (style == sfNone) {
        Text = QStringLiteral("{Disabled}");
        return;
    }
    QString kind;
    switch (style) {
    case sfBrush: kind = QStringLiteral("brush"); break;
    case sfBitmap:
    case sfBitmapList: kind = QStringLiteral("bmp"); break;
    case sfGradient: kind = QStringLiteral("grad"); break;
    default: break;
    }
    // A brush fill at strength 0.6 gives "{Enabled (brush), strength: 0.600}".
    Text = QStringLiteral("{Enabled (%1), strength: %2}").arg(kind, QString::number(double(FStrength), 'f', 3));
}
