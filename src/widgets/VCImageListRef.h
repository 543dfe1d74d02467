#pragma once
// What the effect objects and the control base ask of a referenced image
// list of the library.
class QObject;
class TBitmap;
class TVCChangeLink;
class TVCCustomImageList;

void VCImageListAddLink(TVCCustomImageList *List, TVCChangeLink *Link);
void VCImageListRemoveLink(TVCCustomImageList *List, TVCChangeLink *Link);
bool VCImageListIsValidImage(TVCCustomImageList *List, int ListIndex, int ImageIndex);
void VCImageListCopyImage(TVCCustomImageList *List, int ListIndex, int ImageIndex, TBitmap *Target);
// The list is one of the global container's own lists.
bool VCImageListIsGlobal(TVCCustomImageList *List);
QObject *VCImageListObject(TVCCustomImageList *List);
// The global container's image list and bitmap list.
TVCCustomImageList *VCGlobalImageList();
TVCCustomImageList *VCGlobalBitmapList();
