#pragma once
// The alpha blend of a bitmap effect: a fill (or the picture of an image
// list item) mixed into the picture with a strength. Blending is switched
// off for good: the setters store cleared values whatever they are given
// and AlphaActive answers False, while the object still takes part in
// assignment, change notification and the summary.
#include <QIODevice>

#include "widgets/VCBaseController.h"
#include "widgets/VCFillObject.h"
#include "widgets/VCObject.h"

class TVCCustomImageList;

class TVCAlphaObject : public TVCObject {
    VC_CLASS(TVCAlphaObject)
public:
    TVCAlphaObject();
    ~TVCAlphaObject() override;

    TVCCustomImageList *ImageList() const { return FImageList; }
    // Unregisters the link from the current list; the list stays nil.
    void SetImageList(TVCCustomImageList *Value);
    // The referenced list is going: the reference is cleared without
    // asking anything more of the list.
    void ImageListFreed();
    int ImageIndex() const { return FImageIndex; }
    int ListIndex() const { return FListIndex; }
    // Index 0 ImageIndex, 1 ListIndex: 0 is stored, then RefreshAlphaFill.
    void SetIndex(int Index, int Value);
    void SetImageIndex(int Value) { SetIndex(0, Value); }
    void SetListIndex(int Value) { SetIndex(1, Value); }
    float Strength() const { return FStrength; }
    // The value given is ignored: a strength other than 0.0 becomes 0.0.
    void SetStrength(float Value);
    TVCFillObject *FillObject() const { return FFillObject; }
    void SetFillObject(const TVCFillObject *Value) { FFillObject->Assign(Value); }
    bool AlphaTransparent() const { return FAlphaTransparent; }

    // The stored property "Internal": the reference to a global list,
    // present when the list is one of the global container's.
    bool StoreInternal() const;
    void ReadAlphaList(QIODevice &Reader);
    void WriteAlphaList(QIODevice &Writer) const;

    bool NoListImage() const;
    void RefreshAlphaFill();
    // Streaming conditions of the image list reference and the strength.
    bool StoreAlphaList() const;
    bool StoreStrength() const;
    bool AlphaActive() const { return false; }

    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

    TVCChangeLink *ListLink() const { return FListLink; }

private:
    TVCCustomImageList *FImageList = nullptr;
    int FImageIndex = 0;
    int FListIndex = 0;
    float FStrength = 0.6f;
    TVCFillObject *FFillObject;
    TVCChangeLink *FListLink;
    bool FAlphaTransparent = false;
};
