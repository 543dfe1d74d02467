/*
 * Holds a string list in each container item and ties its presence to one flag bit, so an empty
 * list takes no payload space.
 */
#pragma once
// String lists held in a container.
#include <QStringList>

#include "widgets/VCCustomContainer.h"

class TVCStringListItem : public TVCListItem {
    Q_OBJECT
    VC_CLASS(TVCStringListItem)
public:
    explicit TVCStringListItem(QObject *AOwner = nullptr) : TVCListItem(AOwner) {}
    const QStringList &Items() const { return FItems; }
    void SetItems(const QStringList &v)
    {
        FItems = v;
        NotifyChange();
    }
    void ClearData() override { FItems.clear(); }
    bool IsDataEmpty() const override { return FItems.isEmpty(); }
    // This test must match the one in WritePayload: a set bit with no block behind it would make
    // ReadPayload consume the bytes that follow.
    quint8 ItemFlags() const override { return TVCListItem::ItemFlags() | (FItems.isEmpty() ? 0 : 0x08); }
    void Assign(const TVCPersistent *Source) override;

protected:
    void ReadPayload(QIODevice &Stream, quint8 Flags) override;
    void WritePayload(QIODevice &Stream) override;

private:
    QStringList FItems;
};

class TVCStringList : public TVCCustomContainer {
    Q_OBJECT
    VC_CLASS(TVCStringList)
public:
    explicit TVCStringList(QObject *AOwner = nullptr);
    // The cast is unchecked and relies on the item factory set in the constructor.
    TVCStringListItem *Item(int Index) const { return static_cast<TVCStringListItem *>(ItemAt(Index)); }
};
