/*
 * Draws bevels, shadow frames, standard borders, pictures and colour gradients through a QPainter.
 * The frame routines paint at the edge of R and shrink it, so that calls can be chained from the
 * outside in. Pictures run through VCDrawCanvasArea, which takes its target rectangles from
 * VCPlacements and picks one way of transparency by the flags. Gradients take a colour list such
 * as VCMakeColorSteps builds and paint one band for each colour. Rectangles are half-open: Right
 * and Bottom lie one past the last pixel.
 */
#include "widgets/VCDraw.h"

#include <QPolygon>
#include <cmath>

#include "platform/EdgeDrawing.h"
#include "widgets/VCProcs.h"

using namespace EdgeDrawing;

// Computes a * b / c in 64 bits and rounds halves away from zero: 5 * 1 / 2 gives 3 and -5 * 1 / 2
// gives -3. A zero divisor yields 0, which VCMakeColorSteps relies on for a single step.
int VCMulDiv(int a, int b, int c)
{
    if (c == 0) return 0;
    const qint64 num = qint64(a) * b;
    const qint64 half = std::abs(qint64(c)) / 2;
    const bool negative = (num < 0) != (c < 0);
    const qint64 q = (std::abs(num) + half) / std::abs(qint64(c));
    return int(negative ? -q : q);
}

// Uses four filled strips instead of a pen, so the one-pixel frame lies wholly inside R whatever
// pen the painter has.
void VCFrameRect(QPainter &Canvas, const TRect &R, const QColor &Color)
{
    if (R.IsEmpty()) return;
    const int w = R.Width(), h = R.Height();
    Canvas.fillRect(R.Left, R.Top, w, 1, Color);
    Canvas.fillRect(R.Left, R.Bottom - 1, w, 1, Color);
    Canvas.fillRect(R.Left, R.Top, 1, h, Color);
    Canvas.fillRect(R.Right - 1, R.Top, 1, h, Color);
}

namespace {

void fillPolygon(QPainter &c, const QPolygon &poly, const QColor &color)
{
    c.save();
    c.setRenderHint(QPainter::Antialiasing, false);
    c.setPen(Qt::NoPen);
    c.setBrush(color);
    c.drawPolygon(poly);
    c.restore();
}

EdgeDrawing::Rect toEdge(const TRect &r) { return {r.Left, r.Top, r.Right, r.Bottom}; }
TRect fromEdge(const EdgeDrawing::Rect &r) { return {r.left, r.top, r.right, r.bottom}; }

// Hands DrawEdge a converted copy and writes it back, so an adjustment made there reaches the
// caller's R and the next edge starts from it.
void edge(QPainter &c, TRect &R, unsigned kind, unsigned flags)
{
    EdgeDrawing::Rect e = toEdge(R);
    DrawEdge(c, e, kind, flags);
    R = fromEdge(e);
}

// The low word is x and the high word y, both signed: 0xFFFE0003 means 3 to the right and 2 up.
QPoint clipOffset(quint32 o) { return QPoint(qint16(o & 0xFFFF), qint16(o >> 16)); }

} // namespace

bool VCDrawBevelFrame(QPainter &Canvas, TRect &R, TVCBevelStyle Style, TColor Light, TColor Shadow, int Width)
{
    // Nothing is drawn and R stays as it was; the false answer tells the caller so.
    if (Width == 0 || Style == bvNone || Style == bvShadow) return false;
    // The near colour goes to the top and left sides, the far colour to the bottom and right.
    // Raised and lowered differ only by swapping the two.
    QColor far, near;
    switch (Style) {
    case bvRaised:
    case bvFrameRaised: far = VCToQColor(Shadow); near = VCToQColor(Light); break;
    case bvLowered:
    case bvFrameLowered: far = VCToQColor(Light); near = VCToQColor(Shadow); break;
    default: far = near = QColor(0, 0, 0); break;
    }
    if (Style == bvFrameLowered || Style == bvFrameRaised) {
        // Each step draws a far frame moved one pixel right and down, then a near frame over it.
        // With Width 1 and R from 0 to 10, the near lines are at 0 and 8 and the far lines at 1
        // and 9. That uses Width + 1 pixels on each side, hence the larger inset below.
        for (int i = 0; i < Width; ++i) {
            VCFrameRect(Canvas, {R.Left + i + 1, R.Top + i + 1, R.Right, R.Bottom}, far);
            VCFrameRect(Canvas, {R.Left, R.Top, R.Right - i - 1, R.Bottom - i - 1}, near);
        }
        R = {R.Left + Width + 1, R.Top + Width + 1, R.Right - Width - 1, R.Bottom - Width - 1};
        return true;
    }
    const int B = R.Bottom - 1;
    if (Width == 1) {
        // The pixels of two polylines that leave out their last points.
        Canvas.fillRect(R.Left, R.Top, 1, B - R.Top + 1, near);
        Canvas.fillRect(R.Left, R.Top, R.Right - 1 - R.Left, 1, near);
        // The near strips keep the bottom left pixel and the far strips the top right one, so the
        // two colours meet at these corners without overlapping.
        Canvas.fillRect(R.Right - 1, R.Top, 1, B - R.Top, far);
        Canvas.fillRect(R.Left + 1, B, R.Right - 1 - R.Left, 1, far);
        R.Deflate(1);
        return true;
    }
    // Wider bevels are two L-shaped polygons whose slanted ends run from the outer corners to
    // those of I, which gives mitred corners.
    const TRect I{R.Left + Width, R.Top + Width, R.Right - Width, B - Width};
    fillPolygon(Canvas,
                QPolygon({QPoint(R.Left, B + 1), QPoint(I.Left, I.Bottom), QPoint(I.Right, I.Bottom),
                          QPoint(I.Right, I.Top), QPoint(R.Right, R.Top), QPoint(R.Right, B + 1)}),
                far);
    fillPolygon(Canvas,
                QPolygon({QPoint(R.Left, B), QPoint(I.Left, I.Bottom), QPoint(I.Left, I.Top),
                          QPoint(I.Right - 1, I.Top), QPoint(R.Right - 1, R.Top), QPoint(R.Left, R.Top)}),
                near);
    R.Deflate(Width);
    return true;
}

// Lays the shadow along the right and bottom, then draws f nested frames in what remains and
// leaves R as their inside. For R 0,0,100,50 with s = 4 and f = 1 the shadow takes x 96 to 99 and
// y 46 to 49, the frame goes around 0,0,96,46, and R ends as 1,1,95,45.
bool VCDrawShadowFrame(QPainter &Canvas, TRect &R, TColor FrameColor, bool Transparent, int f, int s,
                       TColor CornerColor, TColor ShadowColor)
{
    const QColor shadow = VCToQColor(ShadowColor);
    auto fill = [&](const TRect &r, const QColor &c) {
        if (!r.IsEmpty()) Canvas.fillRect(r.ToQRect(), c);
    };
    fill({R.Right - s, R.Top + s, R.Right, R.Bottom}, shadow);
    fill({R.Left + s, R.Bottom - s, R.Right, R.Bottom}, shadow);
    // The shadow starts s pixels down and in, which leaves a square bare at the top right and
    // bottom left. A transparent control keeps what is already there.
    if (!Transparent) {
        const QColor corner = VCToQColor(CornerColor);
        fill({R.Right - s, R.Top, R.Right, R.Top + s}, corner);
        fill({R.Left, R.Bottom - s, R.Left + s, R.Bottom}, corner);
    }
    R = {R.Left, R.Top, R.Right - s, R.Bottom - s};
    const QColor frame = VCToQColor(FrameColor);
    for (int i = 0; i < f; ++i) {
        VCFrameRect(Canvas, R, frame);
        R.Deflate(1);
    }
    return true;
}

int VCStandardBorderWidth(TVCBorderStyle Style)
{
    switch (Style) {
    case lsNone: return 0;
    case lsSingle:
    case lsSingleRaised:
    case lsSingleLowered: return 1;
    default: return 2;
    }
}

bool VCDrawStandardBorder(QPainter &Canvas, TRect &R, TVCBorderStyle Style, unsigned ExtraFlags)
{
    // BF_ADJUST makes an edge drawn with F take its own width off R, so a second call draws the
    // next ring inside the first instead of over it.
    const unsigned F = ExtraFlags | BF_ADJUST;
    switch (Style) {
    case lsNone: break;
    case lsSingle:
        edge(Canvas, R, BDR_SUNKENOUTER, F | BF_SOFT | BF_TOPLEFT);
        edge(Canvas, R, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
        break;
    case lsLowered: edge(Canvas, R, EDGE_SUNKEN, F | BF_SOFT | BF_RECT); break;
    case lsRaised: edge(Canvas, R, EDGE_RAISED, F | BF_SOFT | BF_RECT); break;
    case lsRaisedspb:
    case lsRaisedExt:
        edge(Canvas, R, BDR_RAISEDOUTER, F | BF_SOFT | BF_RECT);
        edge(Canvas, R, BDR_RAISEDINNER, BF_ADJUST | BF_BOTTOMRIGHT);
        // The inner edge was drawn at the bottom and right only, so R has lost two pixels there
        // and one at the top and left. The extended style evens this out to two on each side.
        if (Style == lsRaisedExt) {
            R.Top += 1;
            R.Left += 1;
        }
        break;
    case lsLoweredspb:
        edge(Canvas, R, BDR_SUNKENOUTER, F | BF_RECT);
        edge(Canvas, R, BDR_SUNKENINNER, F | BF_TOPLEFT);
        break;
    case lsLoweredExt:
        edge(Canvas, R, BDR_SUNKENOUTER, F | BF_RECT);
        edge(Canvas, R, BDR_SUNKENINNER, BF_ADJUST | BF_TOPLEFT);
        // The mirror case of lsRaisedExt: here the inner edge took the top and left, so the bottom
        // and right get the extra pixel.
        R.Right -= 1;
        R.Bottom -= 1;
        break;
    case lsFrameInset: edge(Canvas, R, EDGE_ETCHED, F | BF_RECT); break;
    case lsFrameOffset:
        edge(Canvas, R, BDR_RAISEDINNER, F | BF_RECT);
        edge(Canvas, R, BDR_SUNKENOUTER, F | BF_RECT);
        break;
    case lsWindowBorder:
        edge(Canvas, R, BDR_RAISEDOUTER, F | BF_BOTTOMRIGHT);
        // The outer edge covers only the bottom and right. Moving the top and left by hand keeps
        // the inner ring one pixel in on all sides.
        R.Top += 1;
        R.Left += 1;
        edge(Canvas, R, BDR_RAISEDINNER, F | BF_RECT);
        break;
    case lsSingleRaised: edge(Canvas, R, BDR_RAISEDINNER, F | BF_RECT); break;
    case lsSingleLowered: edge(Canvas, R, BDR_SUNKENOUTER, F | BF_RECT); break;
    case lsDoubleRaised:
        edge(Canvas, R, BDR_RAISEDINNER, F | BF_RECT);
        edge(Canvas, R, BDR_RAISEDINNER, F | BF_RECT);
        break;
    case lsDoubleLowered:
        edge(Canvas, R, BDR_SUNKENOUTER, F | BF_RECT);
        edge(Canvas, R, BDR_SUNKENOUTER, F | BF_RECT);
        break;
    }
    return true;
}

// Only the size of R counts, not its place: 10,10,30,20 gives a bitmap of 20 by 10 pixels.
void VCFillBitmap(TBitmap *Bitmap, const TRect &R, TColor Color)
{
    if (!Bitmap || R.IsEmpty()) return;
    Bitmap->SetSize(R.Width(), R.Height());
    Bitmap->Image().fill(VCToQColor(Color));
    Bitmap->Changed();
}

void VCMakeMask(const QImage &Source, const TRect &R, TBitmap *Mask, TColor Color, TBitmap *Image)
{
    if (!Mask || !Image) return;
    // The conversion to RGB32 is needed because the loop below walks the pixels as 32-bit QRgb
    // words.
    const QImage area = Source.copy(R.ToQRect()).convertToFormat(QImage::Format_RGB32);
    Image->SetMonochrome(false);
    Image->SetImage(area);
    Mask->SetMonochrome(false);
    Mask->SetImage(area);
    const TVCRGB key = VCColorToRGB(Color);
    Mask->Mask(key);
    // The image's pixels of the masked colour turn black.
    QImage &img = Image->Image();
    // White mask pixels mark the masked colour. Black in the image at the same places lets a later
    // OR leave the destination there untouched.
    const QImage &m = Mask->Image();
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const QRgb *ml = reinterpret_cast<const QRgb *>(m.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((ml[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = qRgb(0, 0, 0);
    }
}

// Tiling wins over stretching and stretching over centring; with none of these flags the picture
// sits at R's top left in its own size.
QList<TRect> VCPlacements(const TRect &R, const TRect &S, quint16 Flags)
{
    const int RW = R.Width(), RH = R.Height(), SW = S.Width(), SH = S.Height();
    QList<TRect> out;
    if (R.IsEmpty() || SW <= 0 || SH <= 0) return out;
    if (Flags & VCDF_TILE) {
        // The added column and row cover the remainder: R 100 wide with tiles of 30 gets 4
        // columns, 120 pixels in all. Tiles can therefore reach past R, and a caller that must
        // stay inside has to clip, as VCDrawBitmap does with VCDF_CLIP.
        const int cols = RW / SW + 1, rows = RH / SH + 1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) out << TRect::Bounds(R.Left + c * SW, R.Top + r * SH, SW, SH);
        return out;
    }
    if (Flags & VCDF_STRETCH) {
        const bool h = Flags & VCDF_ASPECT_HEIGHT, w = Flags & VCDF_ASPECT_WIDTH;
        if (h && w) {
            out << FitRect(TRect::Bounds(0, 0, SW, SH), R);
        } else if (w) {
            // The width fills R and the height follows the picture's proportions: a 40 by 20
            // picture in a width of 100 becomes 50 high, even if R is lower than that. nearbyint
            // rounds halves to even by default, unlike VCMulDiv.
            out << TRect::Bounds(R.Left, R.Top, RW, int(std::nearbyint(double(RW) / SW * SH)));
        } else if (h) {
            out << TRect::Bounds(R.Left, R.Top, int(std::nearbyint(double(RH) / SH * SW)), RH);
        } else {
            out << R;
        }
        return out;
    }
    if (Flags & VCDF_CENTER) {
        // A picture larger than R gets a negative offset and sticks out on both sides: width 20 in
        // 10 starts 5 to the left.
        out << TRect::Bounds(R.Left + (RW - SW) / 2, R.Top + (RH - SH) / 2, SW, SH);
        return out;
    }
    out << TRect::Bounds(R.Left, R.Top, SW, SH);
    return out;
}

namespace {

// Draws the source area into every placement with the given raster
// operation.
void blit(QPainter &c, const QList<TRect> &places, const QImage &img, const QRect &src,
          QPainter::CompositionMode mode)
{
    // Saving the state keeps the raster operation from leaking into the caller's later drawing.
    c.save();
    c.setCompositionMode(mode);
    for (const TRect &p : places) c.drawImage(p.ToQRect(), img, src);
    c.restore();
}

} // namespace

TRect VCDrawCanvasArea(QPainter &Canvas, const TRect &R, const QImage &Source, const QImage *Mask,
                       const TVCPalette &, TColor Color, quint16 Flags, const TRect &S)
{
    if (R.IsEmpty() || S.IsEmpty()) return TRect{};
    const QList<TRect> places = VCPlacements(R, S, Flags);
    // The answer is the area of the picture when it was placed once, otherwise R for the whole
    // tiled field.
    const TRect D = (places.size() == 1) ? places.first() : R;
    const QRect src = S.ToQRect();

    if (Flags & VCDF_BRUSH_COPY) {
        // The bitmap's transparent colour (its bottom-left pixel) is replaced
        // by the given colour.
        QImage area = Source.copy(src).convertToFormat(QImage::Format_RGB32);
        // The key is read from the whole source, not from the area S, so each part of one picture
        // uses the same colour. Only the low 24 bits are compared, which leaves alpha out.
        const QRgb key = Source.isNull() || Source.height() == 0 ? 0 : Source.pixel(0, Source.height() - 1);
        const QColor with = VCToQColor(Color);
        for (int y = 0; y < area.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(area.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = with.rgb();
        }
        blit(Canvas, places, area, area.rect(), QPainter::CompositionMode_SourceOver);
        return D;
    }
    // AND with the mask keeps the destination where the mask is white and clears it where it is
    // black; OR then puts the source into the cleared places. The source must be black under the
    // white parts, and the order of the two steps matters. Without a mask the flag is passed over
    // and the next cases apply.
    if ((Flags & VCDF_MASK) && Mask) {
        blit(Canvas, places, *Mask, src, QPainter::RasterOp_SourceAndDestination);
        blit(Canvas, places, Source, src, QPainter::RasterOp_SourceOrDestination);
        return D;
    }
    if (Flags & VCDF_TRANSPARENT_COLOR) {
        TBitmap mask, image;
        VCMakeMask(Source, S, &mask, Color, &image);
        // Both helper bitmaps were already cut to S, so their full rectangles are the source here,
        // not src.
        blit(Canvas, places, mask.Image(), mask.Image().rect(), QPainter::RasterOp_SourceAndDestination);
        blit(Canvas, places, image.Image(), image.Image().rect(), QPainter::RasterOp_SourceOrDestination);
        return D;
    }
    blit(Canvas, places, Source, src, QPainter::CompositionMode_SourceOver);
    return D;
}

void VCDrawBitmap(QPainter &Canvas, const TRect &R, const TBitmap &Bitmap, TColor Color, quint32 ClipOffset,
                  quint16 Flags)
{
    if (Bitmap.Empty()) return;
    const TRect S = TRect::Bounds(0, 0, Bitmap.Width(), Bitmap.Height());
    Canvas.save();
    if (Flags & VCDF_CLIP) {
        const QPoint o = ClipOffset ? clipOffset(ClipOffset) : QPoint();
        // Intersecting keeps a clip the caller has set, and the restore below brings it back
        // unchanged.
        Canvas.setClipRect(R.ToQRect().translated(o), Qt::IntersectClip);
    }
    VCDrawCanvasArea(Canvas, R, Bitmap.Image(), nullptr, Bitmap.Palette(), Color, Flags, S);
    Canvas.restore();
}

// Unlike VCDrawBitmap this ignores VCDF_CLIP and returns the area covered; an empty bitmap gives
// an empty rectangle.
TRect VCDrawBitmapArea(QPainter &Canvas, const TRect &R, const TBitmap &Bitmap, TColor Color, quint16 Flags)
{
    const TRect S = TRect::Bounds(0, 0, Bitmap.Width(), Bitmap.Height());
    return VCDrawCanvasArea(Canvas, R, Bitmap.Image(), nullptr, Bitmap.Palette(), Color, Flags, S);
}

void VCMakeColorSteps(TColor StartColor, TColor EndColor, quint8 Count, bool Clear, TVCColorList *List)
{
    if (!List || Count == 0) return;
    if (Clear) List->clear();
    const TVCRGB s = VCColorToRGB(StartColor), e = VCColorToRGB(EndColor);
    const int sr = VCGetR(s), sg = VCGetG(s), sb = VCGetB(s);
    const int dr = VCGetR(e) - sr, dg = VCGetG(e) - sg, db = VCGetB(e) - sb;
    const int last = Count - 1;
    // Without Clear the start colour is skipped, so a gradient that continues the list does not
    // repeat the colour it joins on, and Count - 1 entries are added. Three steps from 0 to 255
    // give 0, 128 and 255. With Count 1 last is 0, so VCMulDiv returns 0 and a cleared list gets
    // just the start colour.
    for (int k = Clear ? 0 : 1; k <= last; ++k)
        List->append(VCRGB(sr + VCMulDiv(k, dr, last), sg + VCMulDiv(k, dg, last), sb + VCMulDiv(k, db, last)));
}

TVCPalette VCCreateStepPalette(const TVCColorList *List)
{
    TVCPalette p;
    if (!List) return p;
    for (TVCRGB c : *List) p << qRgb(VCGetR(c), VCGetG(c), VCGetB(c));
    return p;
}

void VCFillGradient(QPainter &Canvas, const TRect &R, TVCGradientStyle Style, quint32 ClipOffset, quint16 Flags,
                    const TVCPalette &, const TVCColorList *List)
{
    if (!List || List->isEmpty() || R.IsEmpty()) return;
    const int n = int(List->size());
    const int W = R.Width(), H = R.Height();
    // A is the anchor the bands grow from: the whole area for the linear styles, the centre for
    // square and elliptic, a corner for the others. Some corners are given with swapped sides,
    // which fillRect puts in order.
    TRect A;
    switch (Style) {
    case gstHorizontal:
    case gstVertical: A = {0, 0, W, H}; break;
    case gstSquare:
    case gstElliptic: A = {W / 2, H / 2, W / 2, H / 2}; break;
    case gstTopLeft:
    case gstTopLeftDiagonal: A = {0, 0, 1, 1}; break;
    case gstTopRight: A = {W, 1, W + 1, 0}; break;
    case gstBottomLeft: A = {1, H, 0, H + 1}; break;
    case gstBottomRight: A = {W, H, W + 1, H + 1}; break;
    case gstTopRightDiagonal: A = {W, 0, W + 1, 0}; break;
    }

    const bool offscreen = Flags & VCDF_OFFSCREEN;
    // Declared before its painter so that it is destroyed after it; a QPainter must not outlive
    // its device.
    QImage surfaceImage;
    QPainter offPainter;
    QPainter *p = &Canvas;
    Canvas.save();
    if (offscreen) {
        surfaceImage = QImage(W, H, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so any spot that no band covers would otherwise
        // show garbage.
        surfaceImage.fill(Qt::white);
        offPainter.begin(&surfaceImage);
        p = &offPainter;
    } else {
        if (Flags & VCDF_CLIP) {
            const QPoint o = ClipOffset ? clipOffset(ClipOffset) : QPoint();
            Canvas.setClipRect(R.ToQRect().translated(o), Qt::IntersectClip);
        }
        // The off-screen image has its own origin at 0,0, so only direct drawing moves the anchor
        // to R.
        A = A.Offset(R.Left, R.Top);
    }
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(Qt::NoPen);
    auto color = [&](int i) { return VCRGBToQColor(List->at(i)); };
    // Rectangles given with swapped corners are drawn normalised, as the
    // corner anchors produce them.
    auto fillRect = [&](int l, int t, int r, int b, const QColor &c) {
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        if (r > l && b > t) p->fillRect(QRect(l, t, r - l, b - t), c);
    };

    if (Style == gstHorizontal) {
        for (int i = 0; i < n; ++i)
            fillRect(A.Left + VCMulDiv(i, W, n), A.Top, A.Left + VCMulDiv(i + 1, W, n), A.Bottom, color(i));
    } else {
        // Runs from the largest shape to the smallest, since each one covers the middle of the one
        // before. In the opposite order the last colour would hide the rest. For the last colour f
        // and g equal W and H exactly.
        for (int i = n - 1; i >= 0; --i) {
            const int k = i + 1, f = VCMulDiv(k, W, n), g = VCMulDiv(k, H, n);
            const QColor c = color(i);
            p->setBrush(c);
            switch (Style) {
            case gstVertical: fillRect(A.Left, A.Top + VCMulDiv(i, H, n), A.Right, A.Top + g, c); break;
            case gstSquare:
                // Halving drops a pixel for odd sizes: 101 gives 50 on either side, and the extra
                // 2 covers what is left.
                fillRect(A.Left - f / 2, A.Top - g / 2, A.Left + f / 2 + 2, A.Top + g / 2 + 2, c);
                break;
            case gstElliptic: {
                // An ellipse through the corners needs radii of the size divided by the root of 2;
                // 1.4 is slightly less, so the largest one covers them. At 140 by 140 the radius
                // is 100 and a corner is about 99 away.
                const int rx = int(std::lround(f / 1.4)), ry = int(std::lround(g / 1.4));
                p->drawEllipse(QPoint(A.Left, A.Top), rx, ry);
                break;
            }
            case gstTopLeft: fillRect(A.Left, A.Top, A.Right + f, A.Bottom + g, c); break;
            case gstTopRight: fillRect(A.Left - f, A.Top + g, A.Right, A.Bottom, c); break;
            case gstBottomLeft: fillRect(A.Left + f, A.Top - g, A.Right, A.Bottom, c); break;
            case gstBottomRight: fillRect(A.Left - f, A.Top - g, A.Right, A.Bottom, c); break;
            case gstTopLeftDiagonal:
                // The doubled lengths let the slanted edge of the last band run through the
                // opposite corner of the area. The shape also extends left of the anchor, so it
                // needs a clip or the off-screen image to stay inside R.
                p->drawPolygon(QPolygon({QPoint(A.Left, A.Top), QPoint(A.Left + 2 * f, A.Top),
                                         QPoint(A.Left, A.Bottom + 2 * g), QPoint(A.Left - 2 * f, A.Bottom + 2 * g)}));
                break;
            case gstTopRightDiagonal:
                p->drawPolygon(QPolygon({QPoint(A.Right, A.Top), QPoint(A.Right - 2 * f, A.Top),
                                         QPoint(A.Right, A.Bottom + 2 * g), QPoint(A.Right + 2 * f, A.Bottom + 2 * g)}));
                break;
            case gstHorizontal: break;
            }
        }
    }
    if (offscreen) {
        offPainter.end();
        Canvas.drawImage(R.Left, R.Top, surfaceImage);
    }
    Canvas.restore();
}

TRect VCAlignRect(TVCAlignment Alignment, const TRect &Inner, const TRect &Outer)
{
    const int dh = Outer.Height() - Inner.Height(), dw = Outer.Width() - Inner.Width();
    // The alignment values count row by row, three columns each. Value 5 is row 1, column 2: a 20
    // by 10 rectangle in one of 100 by 50 moves 80 right and 20 down. Inner's own position is
    // ignored.
    const int row = int(Alignment) / 3, col = int(Alignment) % 3;
    const int dy = row == 0 ? 0 : row == 1 ? dh / 2 : dh;
    const int dx = col == 0 ? 0 : col == 1 ? dw / 2 : dw;
    return TRect::Bounds(Outer.Left + dx, Outer.Top + dy, Inner.Width(), Inner.Height());
}
