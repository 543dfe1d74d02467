/*
 * Gives each list item a wave of its own and streams it only when it holds sound. ReadPayload
 * relies on flag bit 0x08, which ItemFlags sets for a non-empty wave.
 */
#include "widgets/VCWaveList.h"

#include "widgets/VCStreamUtils.h"

TVCWaveListItem::TVCWaveListItem(QObject *AOwner) : TVCListItem(AOwner), FWave(std::make_unique<TVCWave>()) {}

void TVCWaveListItem::Assign(const TVCPersistent *Source)
{
    if (auto s = dynamic_cast<const TVCWaveListItem *>(Source)) {
        if (s == this) return;
        Ident = s->Ident;
        Description = s->Description;
        ItemCompressed = s->ItemCompressed;
        FWave->Assign(s->FWave.get());
        return;
    }
    TVCListItem::Assign(Source);
}

void TVCWaveListItem::ReadPayload(QIODevice &Stream, quint8 Flags)
{
    // Without the bit nothing is read from the stream, and clearing drops the wave the item held
    // before.
    if (Flags & 0x08) ReadWaveData(Stream, *FWave, ItemCompressed);
    else FWave->ClearWave();
}

void TVCWaveListItem::WritePayload(QIODevice &Stream)
{
    if (!FWave->WaveIsEmpty()) WriteWaveData(Stream, *FWave, ItemCompressed);
}

TVCWaveList::TVCWaveList(QObject *AOwner) : TVCCustomContainer(AOwner)
{
    VCRegisterClassOf<TVCWaveListItem>();
    FItemClass = [](QObject *owner) { return new TVCWaveListItem(owner); };
    FListKind = 2;
}
