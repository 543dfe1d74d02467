/*
 * Keeps one bitmap per list item and loads a missing one the first time it is asked for. The
 * list's queries and drawing methods go through bitmapAt to the item's Bitmap, which may read a
 * container file, a program resource or a separate bitmap file, as the container's source settings
 * say. Streaming works on the item's own bitmap and does not trigger such a load. A flag bit
 * written with the item tells the reader whether bitmap data follows.
 */
#include "widgets/VCBitmapList.h"

#include <QFile>
#include <QFileInfo>

#include "widgets/VCDraw.h"
#include "widgets/VCStreamUtils.h"

TVCBitmapListItem::TVCBitmapListItem(QObject *AOwner) : TVCListItem(AOwner), FBitmap(new TBitmap) {}

TVCBitmapListItem::~TVCBitmapListItem() { delete FBitmap; }

TBitmap *TVCBitmapListItem::Bitmap()
{
    TVCCustomContainer *c = Container();
    // No fetch takes place while loading or designing, when a picture is already there, or without
    // a container to name the source.
    if (IsLoading() || IsDesigning() || !FBitmap->Empty() || !c) return FBitmap;
    // The earlier lock state is remembered and put back, not simply cleared, so a caller that had
    // locked notifications finds them still locked.
    const bool locked = NotifyLocked;
    LockNotify();
    try {
        const QString composedFolder = c->SourcePrefix == ppFixed
                                           ? QFileInfo(c->SourceFile).absolutePath() + QLatin1Char('/')
                                           : PrefixFolder(c->SourcePrefix, true);
        // The file name is the first three characters of the source file's name plus the item
        // number: "pictures.dat" with Ident 12 gives "pic12.bmp".
        const QString composed = composedFolder + QFileInfo(c->SourceFile).fileName().left(3) +
                                 QString::number(Ident) + QStringLiteral(".bmp");
        switch (c->SourceKind) {
        case 1: LoadBitmapFromContainerFile(PrefixFolder(c->SourcePrefix, true) + c->SourceFile, Ident, FBitmap); break;
        case 2: {
            // The program's bitmap resources.
            QFile f(QStringLiteral(":/bitmaps/%1.bmp").arg(Ident));
            // A missing resource raises no error and leaves the bitmap as it was, while kinds 1
            // and 4 raise EFOpenError when their file cannot be opened.
            if (f.open(QIODevice::ReadOnly)) FBitmap->LoadFromStream(f);
            break;
        }
        case 4: {
            QFile f(composed);
            if (!f.open(QIODevice::ReadOnly))
                throw EFOpenError(QStringLiteral("ファイル %1 は開けません").arg(composed));
            FBitmap->LoadFromStream(f);
            break;
        }
        default: break;   // 0 nothing; 3 no library bitmaps on this platform
        }
    } catch (...) {
        // A failed load must not leave notifications locked, so the state is restored before the
        // error travels on.
        NotifyLocked = locked;
        throw;
    }
    NotifyLocked = locked;
    return FBitmap;
}

void TVCBitmapListItem::ClearData()
{
    // The bitmap object itself is replaced, so pointers obtained earlier from Bitmap or OwnBitmap
    // are no longer valid.
    delete FBitmap;
    FBitmap = new TBitmap;
}

quint8 TVCBitmapListItem::ItemFlags() const
{
    // Bit 0x08 says that bitmap data follows in the stream. It looks at the owned bitmap without
    // fetching, so a picture not yet loaded from its source counts as empty.
    return TVCListItem::ItemFlags() | (FBitmap->Empty() ? 0 : 0x08) | VCPixelFormatFlags(SavePixelFormat);
}

void TVCBitmapListItem::Assign(const TVCPersistent *Source)
{
    if (auto s = dynamic_cast<const TVCBitmapListItem *>(Source)) {
        if (s == this) return;
        CopyItemBase(*s);
        // The source's Bitmap is used, not its bare field, so a picture still waiting in the
        // source is fetched and copied too. That may fill the source item, hence the cast.
        FBitmap->Assign(const_cast<TVCBitmapListItem *>(s)->Bitmap());
        SavePixelFormat = s->SavePixelFormat;
        return;
    }
    TVCListItem::Assign(Source);
}

void TVCBitmapListItem::ReadPayload(QIODevice &Stream, quint8 Flags)
{
    SavePixelFormat = VCPixelFormatFromFlags(Flags);
    // Without the bit no bitmap bytes are read, because WritePayload wrote none.
    if (Flags & 0x08) ReadBitmapData(Stream, *FBitmap, ItemCompressed);
    else FBitmap->Assign(nullptr);
}

void TVCBitmapListItem::WritePayload(QIODevice &Stream)
{
    // This test must agree with the 0x08 bit in ItemFlags; otherwise the reader would take the
    // wrong bytes for whatever comes next.
    if (!FBitmap->Empty()) WriteBitmapData(Stream, *FBitmap, ItemCompressed, VCPixelFormatCode(SavePixelFormat));
}

TVCBitmapList::TVCBitmapList(QObject *AOwner) : TVCCustomImageList(AOwner)
{
    VCRegisterClassOf<TVCBitmapListItem>();
    // Item casts without a check, so the items created for this list must be of this class.
    FItemClass = [](QObject *owner) { return new TVCBitmapListItem(owner); };
    FListKind = 1;
}

TBitmap *TVCBitmapList::bitmapAt(int ListIndex) const
{
    // A bad index gives null, which the callers turn into a neutral answer or no drawing. A good
    // one may load the picture, so even a const query can raise a file error.
    if (!checkIndex(ListIndex)) return nullptr;
    return Item(ListIndex)->Bitmap();
}

const QImage *TVCBitmapList::ListCanvas(int ListIndex) const
{
    TBitmap *b = bitmapAt(ListIndex);
    return b ? &b->Image() : nullptr;
}

bool TVCBitmapList::GetImageRect(int ListIndex, int, TRect &Rect) const
{
    TBitmap *b = bitmapAt(ListIndex);
    // The image index is ignored here and in the methods below, since an item holds a single
    // picture.
    Rect = b ? TRect::Bounds(0, 0, b->Width(), b->Height()) : TRect{};
    return b != nullptr;
}

int TVCBitmapList::GetDimension(int ListIndex, int Which) const
{
    TBitmap *b = bitmapAt(ListIndex);
    if (!b) return 0;
    return Which == 0 ? b->Width() : Which == 1 ? b->Height() : 0;
}

int TVCBitmapList::ImageCount(int ListIndex) const
{
    TBitmap *b = bitmapAt(ListIndex);
    return b && !b->Empty() ? 1 : 0;
}

bool TVCBitmapList::IsValidImage(int ListIndex, int) const
{
    TBitmap *b = bitmapAt(ListIndex);
    return b && !b->Empty();
}

void TVCBitmapList::CopyImage(int ListIndex, int, TBitmap *Bitmap) const
{
    TBitmap *b = bitmapAt(ListIndex);
    if (b && Bitmap) Bitmap->Assign(b);
}

TVCPalette TVCBitmapList::ListPalette(int ListIndex) const
{
    TBitmap *b = bitmapAt(ListIndex);
    return b ? b->Palette() : TVCPalette{};
}

TColor TVCBitmapList::TransparentColorOf(int ListIndex, int) const
{
    TBitmap *b = bitmapAt(ListIndex);
    return b ? b->TransparentColor() : TColor(0xFFFFFF);
}

TColor TVCBitmapList::PixelOf(TPoint Point, int ListIndex, int) const
{
    TBitmap *b = bitmapAt(ListIndex);
    // The mask keeps the three colour bytes and drops the top one; a bad index answers white.
    return b ? TColor(b->Pixel(Point.X, Point.Y) & 0xFFFFFF) : TColor(0xFFFFFF);
}

void TVCBitmapList::DrawAt(QPainter &Canvas, int X, int Y, int ListIndex, int) const
{
    TBitmap *b = bitmapAt(ListIndex);
    if (b) VCDrawBitmap(Canvas, TRect::Bounds(X, Y, b->Width(), b->Height()), *b, 0, 0, 0);
}

void TVCBitmapList::DrawInRect(QPainter &Canvas, const TRect &R, int ListIndex, int, quint16 Flags) const
{
    TBitmap *b = bitmapAt(ListIndex);
    if (b) VCDrawBitmap(Canvas, R, *b, b->TransparentColor(), 0, Flags);
}

void TVCBitmapList::DrawTiledIn(QPainter &Canvas, const TRect &R, int ListIndex, int, quint16 Flags,
                                TColor Color) const
{
    TBitmap *b = bitmapAt(ListIndex);
    if (b) VCDrawBitmapArea(Canvas, R, *b, Color, Flags);
}

void LoadBitmapFromContainerFile(const QString &File, int Ident, TBitmap *Bitmap)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("ファイル %1 は開けません").arg(File));
    const QList<qint32> offsets = ReadContainerIndex(f, 1, File);
    // Valid numbers run from 0 to one below the count: with 5 offsets, 4 is accepted and 5 raises
    // EListError.
    if (Ident < 0 || Ident >= offsets.size())
        throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Ident));
    // A temporary item decodes the stored record, flags and payload together, and its bitmap is
    // then copied out, so the caller's bitmap stays untouched if reading fails.
    TVCBitmapListItem item;
    f.seek(offsets[Ident]);
    item.ReadItemData(f);
    if (Bitmap) Bitmap->Assign(item.OwnBitmap());
}
