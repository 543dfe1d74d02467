/*
 * Keeps equally sized images side by side in one bitmap strip, with a second strip for masks, and
 * draws, copies, saves and loads them by index. A record for each image holds its left edge, so
 * strips, records and used width have to change together. Changing the size empties the item,
 * since the strips are laid out for one width and height. The list class at the end checks the
 * list index, finds the item and answers from it; a missing item gives a neutral result or draws
 * nothing.
 */
#include "widgets/VCImageList.h"

#include "widgets/VCDraw.h"
#include "widgets/VCStreamUtils.h"

namespace {
// Widest strip accepted, in pixels. It keeps the left edges within the 16 bits of ImageInfo::X:
// 2048 images of 16 pixels fit, and the last one starts at 32752.
constexpr int kMaxStripWidth = 32768;
EReadError corrupt() { return EReadError(QStringLiteral("ストリームの読み込みエラー")); }
} // namespace

TVCImageListItem::TVCImageListItem(QObject *AOwner) : TVCListItem(AOwner)
{
    FImageStrip.SetSize(0, FHeight);
    FMaskStrip.SetSize(0, FHeight);
}

TVCImageListItem::~TVCImageListItem() { FImageInfos.clear(); }

void TVCImageListItem::SetWidth(int v)
{
    // Zero, negative and unchanged widths are ignored. A real change drops the images, because
    // their left edges are multiples of the old width.
    if (v == FWidth || v <= 0) return;
    FWidth = v;
    ClearImages();
    NotifyChange();
}

void TVCImageListItem::SetHeight(int v)
{
    if (v == FHeight || v <= 0) return;
    // The new height is stored before ClearImages, which sizes the empty strips from it.
    FHeight = v;
    ClearImages();
    NotifyChange();
}

// Builds the records anew: image i starts at i * FWidth, so three images 16 wide get X 0, 16 and
// 32. Flags return to 0 and the mask mark follows FMasked.
void TVCImageListItem::rebuildInfos(int count)
{
    FImageInfos.clear();
    for (int i = 0; i < count; ++i) FImageInfos << ImageInfo{quint16(i * FWidth), quint8(FMasked ? 1 : 0), 0};
}

void TVCImageListItem::SetMasked(bool v)
{
    if (v == FMasked) return;
    FMasked = v;
    if (!v) {
        FMaskStrip.SetSize(0, FHeight);
        FMaskStrip.ReleaseHandle();
    } else {
        // The mask takes the full width of the image strip, so that one X from a record fits both
        // strips.
        FMaskStrip.SetSize(FImageStrip.Width(), FHeight);
        FMaskStrip.SetMonochrome(true);
    }
    rebuildInfos(Count());
    NotifyChange();
}

void TVCImageListItem::ClearImages()
{
    // The earlier lock state is put back instead of plainly unlocking, so a caller that already
    // holds the lock keeps it. The size setters send their own notification after this call.
    const bool locked = NotifyLocked;
    LockNotify();
    FImageStrip.Assign(nullptr);
    FImageStrip.SetSize(0, FHeight);
    FImageStrip.SetMonochrome(false);
    FMaskStrip.Assign(nullptr);
    FMaskStrip.SetSize(0, FHeight);
    FMaskStrip.SetMonochrome(FMasked);
    FUsedWidth = 0;
    FImageInfos.clear();
    NotifyLocked = locked;
}

void TVCImageListItem::AddImages(const TVCImageListItem *Source)
{
    if (!Source) return;
    // One cell size serves both items in the copying below, so another size is refused before
    // anything changes.
    if (Source->FWidth != FWidth || Source->FHeight != FHeight)
        throw EInvalidGraphicOperation(QStringLiteral("イメージサイズが正しくありません"));
    const int n = Source->Count();
    if (n == 0) return;
    LockNotify();
    // With 16-pixel images, 3 already here and 2 coming, this is 2 * 16 + 48 = 80, and the new
    // pixels go in from column 48.
    const int used = n * FWidth + FUsedWidth;
    if (used > kMaxStripWidth) {
        // The lock goes before the error, so the item keeps notifying.
        UnlockNotify(false);
        throw EInvalidGraphicOperation(QStringLiteral("イメージが多すぎます"));
    }
    // Both strips are widened to the same width, which keeps an image and its mask in the same
    // columns.
    if (FImageStrip.Width() < used) {
        FImageStrip.SetSize(used, FHeight);
        if (FMasked) FMaskStrip.SetSize(used, FHeight);
    }
    {
        QPainter p(&FImageStrip.Image());
        // Source mode overwrites the target pixels instead of blending with them. The enclosing
        // block ends the painter before the strip is used again.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(FUsedWidth, 0), Source->FImageStrip.Image(), QRect(0, 0, n * FWidth, FHeight));
    }
    if (FMasked && Source->FMasked) {
        QPainter p(&FMaskStrip.Image());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(FUsedWidth, 0), Source->FMaskStrip.Image(), QRect(0, 0, n * FWidth, FHeight));
    }
    // Left edges are counted from the records already here, not taken from the source: after 3
    // images of 16 pixels the next ones get 48 and 64. The mask mark and flags do come from the
    // source.
    for (const ImageInfo &src : Source->FImageInfos)
        FImageInfos << ImageInfo{quint16(FImageInfos.size() * FWidth), src.Masked, src.Flags};
    // Set before the lock goes, so that a listener called by the unlock finds strips, records and
    // used width in agreement.
    FUsedWidth = used;
    UnlockNotify(true);
}

void TVCImageListItem::Assign(const TVCPersistent *Source)
{
    if (auto s = dynamic_cast<const TVCImageListItem *>(Source)) {
        // Assigning an item to itself must end here, as ClearImages would empty the source too.
        if (s == this) return;
        ItemCompressed = s->ItemCompressed;
        Description = s->Description;
        SavePixelFormat = s->SavePixelFormat;
        Ident = s->Ident;
        AllocBy = s->AllocBy;
        BackColor = s->BackColor;
        BlendTint = s->BlendTint;
        DrawStyle = s->DrawStyle;
        FHeight = s->FHeight;
        ImageKind = s->ImageKind;
        FMasked = s->FMasked;
        SharedImages = s->SharedImages;
        FWidth = s->FWidth;
        // Size and mask setting have to be copied by now: ClearImages shapes the empty strips from
        // them, and AddImages throws when the sizes differ.
        ClearImages();
        AddImages(s);
        return;
    }
    TVCListItem::Assign(Source);
}

void TVCImageListItem::WritePayload(QIODevice &Stream)
{
    // Height comes before width. ReadPayload takes the fields in this same order, so the two must
    // change together.
    WriteInt32(Stream, FHeight);
    WriteInt32(Stream, FWidth);
    WriteInt32(Stream, AllocBy);
    WriteByteValue(Stream, FMasked ? 1 : 0);
    WriteImages(Stream);
}

void TVCImageListItem::ReadPayload(QIODevice &Stream, quint8 Flags)
{
    SavePixelFormat = VCPixelFormatFromFlags(Flags);
    const qint32 h = ReadInt32(Stream), w = ReadInt32(Stream), alloc = ReadInt32(Stream);
    const quint8 masked = ReadByteValue(Stream);
    // Checked before the size members are set, so a bad size leaves the old ones in place. The
    // upper limit also bounds the arithmetic in ReadImages.
    if (h <= 0 || w <= 0 || h > kMaxStripWidth || w > kMaxStripWidth) throw corrupt();
    FHeight = h;
    FWidth = w;
    AllocBy = alloc;
    FMasked = masked != 0;
    ReadImages(Stream);
}

void TVCImageListItem::WriteImages(QIODevice &Stream)
{
    const int n = Count();
    WriteInt32(Stream, n);
    // An empty item is stored as the count 0 alone, without bitmap data.
    if (n <= 0) return;
    // The strip is brought to exactly the counted images before writing, which is why saving can
    // alter the item.
    FImageStrip.SetSize(n * FWidth, FHeight);
    FUsedWidth = n * FWidth;
    WriteBitmapData(Stream, FImageStrip, ItemCompressed, VCPixelFormatCode(SavePixelFormat));
    if (FMasked) {
        FMaskStrip.SetSize(n * FWidth, FHeight);
        // The mask has a fixed format code; SavePixelFormat applies to the image strip alone.
        WriteBitmapData(Stream, FMaskStrip, ItemCompressed, 2);
    }
}

void TVCImageListItem::ReadImages(QIODevice &Stream)
{
    // FWidth, FHeight and FMasked must already describe the stored images, since they decide how
    // much is read and checked below.
    ClearImages();
    const qint32 n = ReadInt32(Stream);
    // The product is taken in 64 bits because a damaged count could overflow an int. Past this
    // check, n * FWidth fits an int.
    if (n < 0 || qint64(n) * FWidth > kMaxStripWidth) throw corrupt();
    if (n > 0) {
        // Reading goes into local bitmaps first, so if the data is short or broken the item stays
        // without images instead of holding half a set.
        TBitmap strip, mask;
        ReadBitmapData(Stream, strip, ItemCompressed);
        if (FMasked) ReadBitmapData(Stream, mask, ItemCompressed);
        // The strips must hold the images they announce.
        if (strip.Width() < n * FWidth || strip.Height() < FHeight) throw corrupt();
        if (FMasked && (mask.Width() < n * FWidth || mask.Height() < FHeight)) throw corrupt();
        FImageStrip.Assign(&strip);
        if (FMasked) {
            FMaskStrip.Assign(&mask);
            FMaskStrip.SetMonochrome(true);
        }
    }
    if (!FMasked) FMaskStrip.SetSize(0, FHeight);
    FUsedWidth = FImageStrip.Width();
    rebuildInfos(n);
}

// Does no range check of its own; the callers test Index first.
QRect TVCImageListItem::imageRect(int Index) const { return QRect(FImageInfos[Index].X, 0, FWidth, FHeight); }

TColor TVCImageListItem::BottomLeftPixel(int Index) const
{
    // An index out of range answers white instead of failing.
    if (Index < 0 || Index >= Count()) return TColor(0xFFFFFF);
    return TColor(FImageStrip.Pixel(FImageInfos[Index].X, FHeight - 1) & 0xFFFFFF);
}

void TVCImageListItem::CopyImageTo(int Index, TBitmap *Bitmap) const
{
    if (!Bitmap || Index < 0 || Index >= Count()) return;
    // The copy is a separate image, so drawing into the target bitmap later does not touch the
    // strip.
    Bitmap->SetImage(FImageStrip.Image().copy(imageRect(Index)));
    Bitmap->Changed();
}

// Draws in two passes. AND with the mask keeps the canvas under white mask pixels and clears it to
// black under black ones; OR then adds the image. The canvas shows through unchanged only where
// the mask is white and the image black.
void TVCImageListItem::drawMasked(QPainter &Canvas, int X, int Y, int Index) const
{
    const QRect src = imageRect(Index);
    Canvas.save();
    Canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    Canvas.drawImage(QPoint(X, Y), FMaskStrip.Image(), src);
    Canvas.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    Canvas.drawImage(QPoint(X, Y), FImageStrip.Image(), src);
    Canvas.restore();
}

// Overwrites part of the pixels with BlendTint, or none when it is clNone. It works on a finished
// tile, so background pixels are tinted as well.
void TVCImageListItem::blendPattern(QImage &img) const
{
    if (img.isNull() || img.width() == 0 || BlendTint == clNone) return;
    const QRgb tint = VCToQColor(BlendTint).rgb();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Style 1 is a checkerboard: (1,0) and (0,1) are painted, (0,0) and (1,1) are not.
            // Otherwise three pixels in every 2 by 2 block are painted and only the one with both
            // coordinates odd, such as (1,1), stays.
            const bool paint = DrawStyle == 1 ? ((x % 2) != (y % 2)) : ((x % 2 == 0) || (y % 2 == 0));
            if (paint) img.setPixel(x, y, tint);
        }
}

void TVCImageListItem::DrawImage(QPainter &Canvas, int X, int Y, int Index) const
{
    if (Index < 0 || Index >= Count()) return;
    // Masked images take this branch unless ImageKind is 1, which shows the mask itself through
    // the last line of the method.
    if (FMasked && ImageKind != 1) {
        switch (DrawStyle) {
        case 0:
        case 1:
        case 2: {
            // Without a background colour, style 2 goes straight onto the canvas, so what lies
            // there shows through.
            if (DrawStyle == 2 && BackColor == clNone) {
                drawMasked(Canvas, X, Y, Index);
                break;
            }
            // The other cases are composed on an opaque tile first. The tint then reaches only
            // this tile, and the canvas is covered in one step.
            QImage tmp(FWidth, FHeight, QImage::Format_RGB32);
            tmp.fill(VCToQColor(BackColor == clNone ? clWhite : BackColor));
            {
                QPainter p(&tmp);
                drawMasked(p, 0, 0, Index);
            }
            if (DrawStyle != 2) blendPattern(tmp);
            Canvas.drawImage(QPoint(X, Y), tmp);
            break;
        }
        // Style 3 ignores BackColor and BlendTint. Styles above 3 draw nothing.
        case 3: drawMasked(Canvas, X, Y, Index); break;
        default: break;
        }
        return;
    }
    Canvas.drawImage(QPoint(X, Y), FMasked ? FMaskStrip.Image() : FImageStrip.Image(), imageRect(Index));
}

void TVCImageListItem::DrawImageRect(QPainter &Canvas, const TRect &R, int Index, quint16 Flags) const
{
    if (Index < 0 || Index >= Count()) return;
    const TRect S = TRect::FromQRect(imageRect(Index));
    if (FMasked) {
        const QImage &mask = FMaskStrip.Image();
        VCDrawCanvasArea(Canvas, R, FImageStrip.Image(), &mask, FImageStrip.Palette(), 0, Flags | VCDF_MASK, S);
    } else {
        // Without a mask, the transparent colour is taken from the bottom-left pixel of this very
        // image, not of the strip, so neighbours may use different ones.
        VCDrawCanvasArea(Canvas, R, FImageStrip.Image(), nullptr, FImageStrip.Palette(),
                         TColor(BottomLeftPixel(Index) | 0x2000000), Flags, S);
    }
}

void TVCImageListItem::DrawImageTiled(QPainter &Canvas, const TRect &R, int Index, quint16 Flags, TColor Color) const
{
    if (Index < 0 || Index >= Count()) return;
    const TRect S = TRect::FromQRect(imageRect(Index));
    if (FMasked) {
        const QImage &mask = FMaskStrip.Image();
        VCDrawCanvasArea(Canvas, R, FImageStrip.Image(), &mask, FImageStrip.Palette(), 0, Flags | VCDF_MASK, S);
    } else {
        // Here the caller chooses the transparent colour; with a mask, Color is not used.
        VCDrawCanvasArea(Canvas, R, FImageStrip.Image(), nullptr, FImageStrip.Palette(), Color, Flags, S);
    }
}

// ------------------------------------------------------------------- list

TVCImageList::TVCImageList(QObject *AOwner) : TVCCustomImageList(AOwner)
{
    VCRegisterClassOf<TVCImageListItem>();
    // New items are made through this factory. Item() casts without a check and relies on the
    // elements being of this type.
    FItemClass = [](QObject *owner) { return new TVCImageListItem(owner); };
    FListKind = 0;
}

// Gives the whole strip, to be used with the rectangle from GetImageRect. The pointer leads into
// the item and must not outlive it.
const QImage *TVCImageList::ListCanvas(int ListIndex) const
{
    auto *i = itemAt(ListIndex);
    return i ? &i->ImageStrip().Image() : nullptr;
}

bool TVCImageList::GetImageRect(int ListIndex, int ImageIndex, TRect &Rect) const
{
    auto *i = itemAt(ListIndex);
    if (!i || ImageIndex < 0 || ImageIndex >= i->Count()) {
        // The rectangle is reset on failure, so a caller that skips the result does not go on with
        // old values.
        Rect = TRect{};
        return false;
    }
    Rect = TRect::Bounds(i->ImageInfos()[ImageIndex].X, 0, i->Width(), i->Height());
    return true;
}

int TVCImageList::GetDimension(int ListIndex, int Which) const
{
    auto *i = itemAt(ListIndex);
    if (!i) return 0;
    return Which == 0 ? i->Width() : Which == 1 ? i->Height() : 0;
}

int TVCImageList::ImageCount(int ListIndex) const
{
    auto *i = itemAt(ListIndex);
    // -1 means there is no such list, while 0 is a list without images.
    return i ? i->Count() : -1;
}

bool TVCImageList::IsValidImage(int ListIndex, int ImageIndex) const
{
    auto *i = itemAt(ListIndex);
    return i && ImageIndex >= 0 && ImageIndex < i->Count();
}

void TVCImageList::CopyImage(int ListIndex, int ImageIndex, TBitmap *Bitmap) const
{
    auto *i = itemAt(ListIndex);
    if (!i || !Bitmap) return;
    // The target gets the image size first, so it has that size even when ImageIndex turns out to
    // be invalid.
    Bitmap->SetSize(i->Width(), i->Height());
    i->CopyImageTo(ImageIndex, Bitmap);
}

bool TVCImageList::IsMaskedList(int ListIndex) const
{
    auto *i = itemAt(ListIndex);
    return i && i->Masked();
}

TVCPalette TVCImageList::ListPalette(int ListIndex) const
{
    auto *i = itemAt(ListIndex);
    return i ? i->ImageStrip().Palette() : TVCPalette{};
}

TColor TVCImageList::TransparentColorOf(int ListIndex, int ImageIndex) const
{
    auto *i = itemAt(ListIndex);
    return i ? i->BottomLeftPixel(ImageIndex) : TColor(0xFFFFFF);
}

TColor TVCImageList::PixelOf(TPoint Point, int ListIndex, int ImageIndex) const
{
    auto *i = itemAt(ListIndex);
    if (!i || ImageIndex < 0 || ImageIndex >= i->Count()) return TColor(0xFFFFFF);
    // Point is relative to the image: for image 2 of width 16, X 3 reads strip column 3 + 32 = 35.
    return TColor(i->ImageStrip().Pixel(Point.X + i->ImageInfos()[ImageIndex].X, Point.Y) & 0xFFFFFF);
}

void TVCImageList::DrawAt(QPainter &Canvas, int X, int Y, int ListIndex, int ImageIndex) const
{
    // The image index is checked by the item, here and in the two methods below.
    if (auto *i = itemAt(ListIndex)) i->DrawImage(Canvas, X, Y, ImageIndex);
}

void TVCImageList::DrawInRect(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags) const
{
    if (auto *i = itemAt(ListIndex)) i->DrawImageRect(Canvas, R, ImageIndex, Flags);
}

void TVCImageList::DrawTiledIn(QPainter &Canvas, const TRect &R, int ListIndex, int ImageIndex, quint16 Flags,
                               TColor Color) const
{
    if (auto *i = itemAt(ListIndex)) i->DrawImageTiled(Canvas, R, ImageIndex, Flags, Color);
}
