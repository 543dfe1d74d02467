/*
 * Stores an item's strings as an optional payload: bit 0x08 of the item flags tells ReadPayload
 * whether a string block follows, and WritePayload writes one just when the list has lines.
 */
#include "widgets/VCStringList.h"

#include "widgets/VCStreamUtils.h"

void TVCStringListItem::Assign(const TVCPersistent *Source)
{
    if (auto s = dynamic_cast<const TVCStringListItem *>(Source)) {
        if (s == this) return;
        CopyItemBase(*s);
        FItems = s->FItems;
        return;
    }
    TVCListItem::Assign(Source);
}

void TVCStringListItem::ReadPayload(QIODevice &Stream, quint8 Flags)
{
    // Without the bit nothing is taken from the stream, and the old strings are dropped so they do
    // not outlive the load.
    if (Flags & 0x08) ReadStringsData(Stream, FItems, ItemCompressed);
    else FItems.clear();
}

void TVCStringListItem::WritePayload(QIODevice &Stream)
{
    if (!FItems.isEmpty()) WriteStringsData(Stream, FItems, ItemCompressed);
}

TVCStringList::TVCStringList(QObject *AOwner) : TVCCustomContainer(AOwner)
{
    VCRegisterClassOf<TVCStringListItem>();
    FItemClass = [](QObject *owner) { return new TVCStringListItem(owner); };
    FListKind = 3;
}
