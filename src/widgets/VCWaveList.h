/*
 * Ties one TVCWave to each list item and answers the container's questions about data through it.
 * An item with no sound reports itself empty and leaves bit 0x08 out of its flags.
 */
#pragma once
// Sounds held in a container.
#include "widgets/VCCustomContainer.h"
#include "widgets/VCWave.h"

class TVCWaveListItem : public TVCListItem {
    Q_OBJECT
    VC_CLASS(TVCWaveListItem)
public:
    explicit TVCWaveListItem(QObject *AOwner = nullptr);
    // The item keeps ownership; the pointer is good only while the item lives.
    TVCWave *Wave() const { return FWave.get(); }
    void SetWave(const TVCWave *v) { FWave->Assign(v); }
    void ClearData() override { FWave->ClearWave(); }
    bool IsDataEmpty() const override { return FWave->WaveIsEmpty(); }
    quint8 ItemFlags() const override { return TVCListItem::ItemFlags() | (FWave->WaveIsEmpty() ? 0 : 0x08); }
    void Assign(const TVCPersistent *Source) override;

protected:
    void ReadPayload(QIODevice &Stream, quint8 Flags) override;
    void WritePayload(QIODevice &Stream) override;

private:
    std::unique_ptr<TVCWave> FWave;
};

class TVCWaveList : public TVCCustomContainer {
    Q_OBJECT
    VC_CLASS(TVCWaveList)
public:
    explicit TVCWaveList(QObject *AOwner = nullptr);
    // The cast is unchecked and relies on FItemClass creating TVCWaveListItem objects.
    TVCWaveListItem *Item(int Index) const { return static_cast<TVCWaveListItem *>(ItemAt(Index)); }
};
