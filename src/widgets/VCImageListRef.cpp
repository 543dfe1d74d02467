/*
 * Forwards image list calls for callers that know the list class by name only, and accepts a null
 * list in each function.
 */
#include "widgets/VCImageListRef.h"

#include "widgets/VCCont.h"
#include "widgets/VCCustomImageList.h"

void VCImageListAddLink(TVCCustomImageList *List, TVCChangeLink *Link)
{
    if (List) List->AddChangeLink(Link);
}

void VCImageListRemoveLink(TVCCustomImageList *List, TVCChangeLink *Link)
{
    if (List) List->RemoveChangeLink(Link);
}

bool VCImageListIsValidImage(TVCCustomImageList *List, int ListIndex, int ImageIndex)
{
    return List && List->IsValidImage(ListIndex, ImageIndex);
}

void VCImageListCopyImage(TVCCustomImageList *List, int ListIndex, int ImageIndex, TBitmap *Target)
{
    if (List) List->CopyImage(ListIndex, ImageIndex, Target);
}

// GlobalContainer is tested first; otherwise a list without a parent would match a null container.
bool VCImageListIsGlobal(TVCCustomImageList *List) { return List && GlobalContainer && List->parent() == GlobalContainer; }

// The conversion to QObject needs the full class, which is included here.
QObject *VCImageListObject(TVCCustomImageList *List) { return List; }

TVCCustomImageList *VCGlobalImageList() { return GlobalContainer ? GlobalContainer->Images() : nullptr; }

TVCCustomImageList *VCGlobalBitmapList() { return GlobalContainer ? GlobalContainer->Bitmaps() : nullptr; }
