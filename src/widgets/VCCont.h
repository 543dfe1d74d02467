#pragma once
// A container of one list of each kind; the library's global container
// exists from its start-up to its end.
#include "widgets/VCBitmapList.h"
#include "widgets/VCImageList.h"
#include "widgets/VCStringList.h"
#include "widgets/VCWaveList.h"

class TVCContainer : public TVCBaseController {
    Q_OBJECT
    VC_CLASS(TVCContainer)
public:
    explicit TVCContainer(QObject *AOwner = nullptr);
    ~TVCContainer() override;

    TVCBitmapList *Bitmaps() const { return FBitmaps; }
    TVCImageList *Images() const { return FImages; }
    TVCStringList *StringItems() const { return FStringItems; }
    TVCWaveList *Waves() const { return FWaves; }

    void ChildChanged(TVCPersistent *Sender) override;

private:
    TVCBitmapList *FBitmaps;
    TVCImageList *FImages;
    TVCStringList *FStringItems;
    TVCWaveList *FWaves;
};

extern TVCContainer *GlobalContainer;

bool IsListAssigned(const TVCCustomImageList *List);
bool IsGlobalList(const TVCCustomImageList *List);
// The reference to a global list as stored with a form: "VCBML30" for the
// global bitmaps, "VCIML30" for the global images, empty otherwise.
void WriteListReference(QIODevice &Writer, const TVCCustomImageList *List);
TVCCustomImageList *ReadListReference(QIODevice &Reader);
TVCCustomImageList *ListFromReference(const QString &Text);
