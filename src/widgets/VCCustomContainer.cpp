/*
 * Stores lists of owned items in streams and container files and copies them between containers.
 * Writing puts out a count, an optional index of item positions and then each item's header and
 * payload; reading replaces the present items and builds new ones through FItemClass. Bulk
 * operations hold the container's notifications with LockNotify and end in a single one. A
 * container file puts a nine-byte signature in front of the indexed stream, and ReadContainerIndex
 * checks both.
 */
#include "widgets/VCCustomContainer.h"

#include <QFile>

#include "widgets/VCStreamUtils.h"

TVCListItem::TVCListItem(QObject *AOwner) : TVCCustomComponent(AOwner) {}

TVCCustomContainer *TVCListItem::Container() const { return qobject_cast<TVCCustomContainer *>(Owner()); }

// The flag byte tells the reader which optional fields follow. A compressed item with a
// description and Ident 5 gives 0x01 + 0x02 + 0x04 = 0x07.
quint8 TVCListItem::ItemFlags() const
{
    quint8 f = 0;
    if (ItemCompressed) f |= 0x01;
    if (!Description.isEmpty()) f |= 0x02;
    if (Ident != 0) f |= 0x04;
    return f;
}

void TVCListItem::WriteItemHeader(QIODevice &Stream)
{
    const quint8 f = ItemFlags();
    WriteByteValue(Stream, f);
    if (f & 0x02) WriteShortText(Stream, Description);
    if (f & 0x04) WriteInt32(Stream, Ident);
}

// Fields whose flag is clear are reset, so nothing of the item's earlier state survives a read.
// The fields must be read in the order WriteItemHeader writes them.
quint8 TVCListItem::ReadItemHeader(QIODevice &Stream)
{
    const quint8 f = ReadByteValue(Stream);
    ItemCompressed = f & 0x01;
    Description = (f & 0x02) ? ReadShortText(Stream) : QString();
    Ident = (f & 0x04) ? quint16(ReadInt32(Stream)) : 0;
    return f;
}

void TVCListItem::ReadItemData(QIODevice &Stream)
{
    const quint8 f = ReadItemHeader(Stream);
    ReadPayload(Stream, f);
}

void TVCListItem::WriteItemData(QIODevice &Stream)
{
    WriteItemHeader(Stream);
    WritePayload(Stream);
}

void TVCListItem::NotifyChange()
{
    TVCCustomComponent::NotifyChange();
    // The container hears of it even while its own notifications are held.
    if (TVCCustomContainer *c = Container())
        if (c->OnChange) c->OnChange(this);
}

void TVCListItem::CopyItemBase(const TVCListItem &Other)
{
    ItemCompressed = Other.ItemCompressed;
    Description = Other.Description;
    Ident = Other.Ident;
}

TVCCustomContainer::TVCCustomContainer(QObject *AOwner) : TVCBaseController(AOwner)
{
    FItemClass = [](QObject *owner) { return new TVCListItem(owner); };
}

TVCCustomContainer::~TVCCustomContainer()
{
    // The items are owned components and go with the container.
    FItemList.clear();
}

TVCListItem *TVCCustomContainer::ItemAt(int Index) const
{
    if (Index < 0 || Index >= FItemList.size())
        throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    return FItemList[Index];
}

// A null Item makes a new one from the factory. The owner of a given item is not changed, and
// Container() goes by the owner, so the item must already belong to this container to report its
// changes here.
int TVCCustomContainer::AddItem(TVCListItem *Item)
{
    if (!Item) Item = newItem();
    FItemList.append(Item);
    NotifyChange();
    return int(FItemList.size()) - 1;
}

void TVCCustomContainer::ClearItems()
{
    // The list is emptied before the items are deleted, so code that runs during their destruction
    // finds no dangling pointers in it.
    const QList<TVCListItem *> items = FItemList;
    FItemList.clear();
    qDeleteAll(items);
    NotifyChange();
}

void TVCCustomContainer::AddCopies(const TVCCustomContainer *Source)
{
    for (TVCListItem *src : Source->FItemList) {
        TVCListItem *item = newItem();
        FItemList.append(item);
        item->Assign(src);
    }
    NotifyChange();
}

void TVCCustomContainer::Assign(const TVCPersistent *Source)
{
    auto *src = dynamic_cast<const TVCCustomContainer *>(Source);
    // Only a container of the same list kind is copied; any other source goes to the base class,
    // and assigning a container to itself does nothing.
    if (src && src != this && src->FListKind == FListKind) {
        LockNotify();
        try {
            ClearItems();
            DefaultCompressed = src->DefaultCompressed;
            AddCopies(src);
        } catch (...) {
            UnlockNotify(true);
            throw;
        }
        UnlockNotify(true);
        return;
    }
    if (src == this) return;
    TVCBaseController::Assign(Source);
}

void TVCCustomContainer::WriteItems(QIODevice &Stream, bool WithIndex)
{
    const qint32 count = qint32(FItemList.size());
    WriteInt32(Stream, count);
    if (!WithIndex || count == 0) {
        for (TVCListItem *item : FItemList) item->WriteItemData(Stream);
        return;
    }
    const qint64 p = Stream.pos();
    // Room for the index is skipped and filled in once the positions are known, so the stream must
    // be seekable. With p at 13 and two items, the first item starts at 13 + 8 = 21.
    Stream.seek(p + 4 * qint64(count));
    QList<qint32> positions;
    for (TVCListItem *item : FItemList) {
        positions << qint32(Stream.pos());
        item->WriteItemData(Stream);
    }
    const qint64 end = Stream.pos();
    Stream.seek(p);
    for (qint32 pos : positions) WriteInt32(Stream, pos);
    Stream.seek(end);
}

// The old items are gone before the count is read, so a failed read leaves the items added up to
// then, not the former list.
void TVCCustomContainer::ReadItems(QIODevice &Stream, bool WithIndex)
{
    LockNotify();
    try {
        ClearItems();
        const qint32 count = ReadInt32(Stream);
        // Every item takes at least its one-byte header.
        if (count < 0 || (!Stream.isSequential() && qint64(count) > Stream.size() - Stream.pos()))
            throw EReadError(QStringLiteral("ストリームの読み込みエラー"));
        // The index is read only to get past it: the items follow one another in order and need no
        // seeking.
        if (WithIndex && count > 0) ReadExactly(Stream, 4 * qint64(count));
        for (qint32 i = 0; i < count; ++i) {
            const int at = AddItem(nullptr);
            FItemList[at]->ReadItemData(Stream);
        }
    } catch (...) {
        UnlockNotify(true);
        throw;
    }
    UnlockNotify(true);
}

QByteArray ContainerSignature(int Kind)
{
    static const char *const sig[] = {"VCIML30", "VCBML30", "VCWVL30", "VCSLL30", "VCGLL50", "VCRTL50"};
    if (Kind < 0 || Kind > 5) return QByteArray();
    QByteArray b;
    b += char(8);
    b += sig[Kind];
    b += char(0);
    return b;
}

QString KindExtension(int Kind, bool WithDot)
{
    static const char *const ext[] = {"iml", "bmp", "wav", "txt", "*", "rtf"};
    if (Kind < 0 || Kind > 5) return QString();
    return (WithDot ? QStringLiteral(".") : QString()) + QLatin1String(ext[Kind]);
}

QList<qint32> ReadContainerIndex(QIODevice &File, int ExpectedKind, const QString &FileName)
{
    const QByteArray sig = ReadExactly(File, 9);
    int kind = -1;
    for (int k = 0; k <= 5; ++k)
        if (sig == ContainerSignature(k)) {
            // An unknown signature leaves kind at -1, which differs from every valid kind.
            kind = k;
            break;
        }
    if (kind != ExpectedKind)
        throw EVCError(QStringLiteral("%1: %2").arg(VCFileOpenErrorText(), FileName));
    const qint32 count = ReadInt32(File);
    // The product is taken in 64 bits, so a huge count cannot wrap round and pass the test.
    if (count < 0 || qint64(count) * 4 > File.size() - File.pos())
        throw EReadError(QStringLiteral("ストリームの読み込みエラー"));
    QList<qint32> offsets;
    for (qint32 i = 0; i < count; ++i) {
        const qint32 o = ReadInt32(File);
        if (o < 0 || o >= File.size()) throw EReadError(QStringLiteral("ストリームの読み込みエラー"));
        offsets << o;
    }
    return offsets;
}

void WriteContainerFile(QIODevice &File, TVCCustomContainer &Container)
{
    const QByteArray sig = ContainerSignature(Container.ListKind());
    if (File.write(sig) != sig.size()) throw EWriteError(QStringLiteral("ストリームの書き込みエラー"));
    Container.WriteItems(File, true);
}
