#include "widgets/VCImageListRef.h"

// PENDING: the image lists arrive with the containers.
void VCImageListRemoveLink(TVCCustomImageList *, TVCChangeLink *) {}
bool VCImageListIsValidImage(TVCCustomImageList *, int, int) { return false; }
void VCImageListCopyImage(TVCCustomImageList *, int, int, TBitmap *) {}
bool VCImageListIsGlobal(TVCCustomImageList *) { return false; }
