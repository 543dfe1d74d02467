/*
 * Maps save pixel formats to colour counts and header bits and back, and implements the copying
 * and the index check that concrete image lists share.
 */
#include "widgets/VCCustomImageList.h"

int VCPixelFormatCode(TVCSavePixelFormat f)
{
    switch (f) {
    case spfMono: return 2;
    case spf4bit: return 16;
    case spf8bit: return 256;
    case spf16bit: return 65536;
    default: return -1;
    }
}

quint8 VCPixelFormatFlags(TVCSavePixelFormat f)
{
    switch (f) {
    case spfMono: return 0x10;
    case spf4bit: return 0x20;
    case spf8bit: return 0x40;
    case spf16bit: return 0x80;
    default: return 0;
    }
}

// The lowest set bit decides, so 0x30 yields spfMono. With none of the four bits set the answer is
// spfDefault.
TVCSavePixelFormat VCPixelFormatFromFlags(quint8 flags)
{
    if (flags & 0x10) return spfMono;
    if (flags & 0x20) return spf4bit;
    if (flags & 0x40) return spf8bit;
    if (flags & 0x80) return spf16bit;
    return spfDefault;
}

void TVCCustomImageList::Assign(const TVCPersistent *Source)
{
    if (auto src = dynamic_cast<const TVCCustomImageList *>(Source)) {
        // Copying a list onto itself would empty the source in ClearItems before AddCopies reads
        // it.
        if (src == this) return;
        if (src->ListKind() == ListKind()) {
            LockNotify();
            try {
                ClearItems();
                DefaultCompressed = src->DefaultCompressed;
                DefaultPixelFormat = src->DefaultPixelFormat;
                AddCopies(src);
            } catch (...) {
                // Both ways out undo LockNotify, so a failed copy does not leave the list locked.
                UnlockNotify(true);
                throw;
            }
            UnlockNotify(true);
            return;
        }
    }
    TVCCustomContainer::Assign(Source);
}

bool TVCCustomImageList::checkIndex(int ListIndex) const
{
    if (ListIndex < 0)
        throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(ListIndex));
    return ListIndex < ItemCount();
}
