/*
 * Describes a frame in one of four modes, computes how much room it takes and paints it. Setters
 * store a value and call NotifyChange, which first recomputes the cached extents and then informs
 * the observers. ClientRectOf and PaintBevel rely on those extents, so a field that affects the
 * size must not be changed without NotifyChange. PaintBevel works inward from the outer rectangle
 * and returns what is left as Inner.
 */
#include "widgets/VCBevel.h"

#include <QRegion>

#include "platform/EdgeDrawing.h"

using namespace EdgeDrawing;

TVCBevel::TVCBevel() = default;

// bvShadow stands on both styles or on neither. Leaving it first resets the other style to bvNone,
// entering it sets both; SetStyleOuter mirrors this.
void TVCBevel::SetStyleInner(TVCBevelStyle v)
{
    if (v == FStyleInner) return;
    if (FStyleInner == bvShadow) FStyleOuter = bvNone;
    FStyleInner = v;
    if (v == bvShadow) FStyleOuter = bvShadow;
    NotifyChange();
}

void TVCBevel::SetStyleOuter(TVCBevelStyle v)
{
    if (v == FStyleOuter) return;
    if (FStyleOuter == bvShadow) FStyleInner = bvNone;
    FStyleOuter = v;
    if (v == bvShadow) FStyleInner = bvShadow;
    NotifyChange();
}

namespace {
// Tells whether the value really changed, so that setters notify only then. Callers clamp first:
// with a width of 50 stored, setting 60 becomes 50 and stays silent.
template <class T> bool store(T &field, T v)
{
    if (field == v) return false;
    field = v;
    return true;
}
} // namespace

void TVCBevel::SetWidthInner(int v)
{
    if (store(FWidthInner, qBound(0, v, 50))) NotifyChange();
}
void TVCBevel::SetWidthOuter(int v)
{
    if (store(FWidthOuter, qBound(0, v, 50))) NotifyChange();
}
void TVCBevel::SetBorderInnerWidth(int v)
{
    if (store(FBorderInnerWidth, qBound(0, v, 255))) NotifyChange();
}
void TVCBevel::SetBorderWidth(int v)
{
    if (store(FBorderWidth, qBound(0, v, 255))) NotifyChange();
}
void TVCBevel::SetBorderSides(TVCFrameSides v)
{
    if (store(FBorderSides, v)) NotifyChange();
}
void TVCBevel::SetEdgeStyle(TVCEdgeStyle v)
{
    if (store(FEdgeStyle, v)) NotifyChange();
}
void TVCBevel::SetMode(TVCBevelMode v)
{
    if (store(FMode, v)) NotifyChange();
}
void TVCBevel::SetStandardStyle(TVCBorderStyle v)
{
    // The style counts only in bmStandard. In another mode it is just stored, and the later
    // SetMode call brings the extents up to date.
    if (store(FStandardStyle, v) && FMode == bmStandard) NotifyChange();
}
void TVCBevel::SetColor(int Index, TColor v)
{
    // Index 0 is the border colour, 1 the light colour, anything else the shadow colour.
    TColor &field = Index == 0 ? FBorderColor : Index == 1 ? FLightColor : FShadowColor;
    if (store(field, v)) NotifyChange();
}

int TVCBevel::ComputeExtent() const
{
    auto isFrame = [](TVCBevelStyle s) { return s == bvFrameLowered || s == bvFrameRaised; };
    switch (FMode) {
    case bmCustom: {
        // The shadow frame leaves FBorderWidth out, as PaintBevel draws no such strip for it. This
        // is the left and top extent; NotifyChange adds FWidthOuter for the right and bottom.
        if (FStyleInner == bvShadow) return FWidthInner + FBorderInnerWidth;
        int e = FBorderWidth + FBorderInnerWidth;
        if (FStyleInner == bvNone && FStyleOuter == bvNone) return e;
        // A frame style takes one pixel more than its width. Border 2, inner border 3 and an outer
        // bvFrameRaised of width 1 without an inner style give 2 + 3 + 1 + 1 = 7.
        if (FStyleOuter != bvNone) e += FWidthOuter + (isFrame(FStyleOuter) ? 1 : 0);
        if (FStyleInner != bvNone) e += FWidthInner + (isFrame(FStyleInner) ? 1 : 0);
        return e;
    }
    case bmStandard: return VCStandardBorderWidth(FStandardStyle) + FBorderInnerWidth;
    case bmEdge: return (FBorderSides.IsEmpty() ? 0 : 2) + FBorderInnerWidth;
    case bmWindows: return FNonClientFrame ? 0 : FBorderInnerWidth + 2;
    }
    return 0;
}

void TVCBevel::NotifyChange()
{
    // The extents have to be renewed before the base call, since observers may ask for the client
    // rectangle at once.
    FExtentTL = ComputeExtent();
    FExtentBR = (FMode == bmCustom && FStyleOuter == bvShadow) ? FWidthInner + FWidthOuter + FBorderInnerWidth
                                                                : FExtentTL;
    TVCObject::NotifyChange();
}

void TVCBevel::Assign(const TVCPersistent *Source)
{
    if (Source == this) return;
    if (auto b = dynamic_cast<const TVCBevel *>(Source)) {
        // The fields are copied directly because the style setters would alter each other's field
        // and every setter would notify. The extents are not copied; NotifyChange derives them.
        FStyleInner = b->FStyleInner;
        FStyleOuter = b->FStyleOuter;
        FWidthInner = b->FWidthInner;
        FWidthOuter = b->FWidthOuter;
        FBorderSides = b->FBorderSides;
        FBorderInnerWidth = b->FBorderInnerWidth;
        FBorderWidth = b->FBorderWidth;
        FBorderColor = b->FBorderColor;
        FLightColor = b->FLightColor;
        FShadowColor = b->FShadowColor;
        FMode = b->FMode;
        FStandardStyle = b->FStandardStyle;
        FEdgeStyle = b->FEdgeStyle;
        FNonClientFrame = b->FNonClientFrame;
        NotifyChange();
        return;
    }
    TVCObject::Assign(Source);
}

void TVCBevel::GetSummary(QString &Text) const
{
    static const char *const words[] = {"Custom style", "Standard style", "Edged style", "Windows style"};
    Text = QStringLiteral("{") + QLatin1String(words[FMode]) + QStringLiteral("}");
}

TRect TVCBevel::ClientRectOf(const TRect &R) const
{
    // The shadow makes the frame uneven: with widths 1 and 4 and an inner border of 2, left and
    // top move in by 3, right and bottom by 7.
    if (FMode == bmCustom && FStyleOuter == bvShadow) {
        const int tl = FWidthInner + FBorderInnerWidth;
        const int br = FWidthInner + FWidthOuter + FBorderInnerWidth;
        return {R.Left + tl, R.Top + tl, R.Right - br, R.Bottom - br};
    }
    return R.Deflated(FExtentTL);
}

void TVCBevel::PaintBevel(QPainter &Canvas, const TRect &R, bool Transparent, TRect &Inner) const
{
    // An extent of 0 means there is nothing to draw, as with FNonClientFrame in bmWindows.
    if (FExtentTL == 0) {
        Inner = R;
        return;
    }
    TRect W = R;
    // Takes N pixels off W on each side, painting them as one-pixel frames. When Transparent, W
    // shrinks by the same amount but nothing is painted, so the layout does not depend on it.
    auto drawBorderStrip = [&](int N) {
        if (Transparent) {
            W.Deflate(N);
            return;
        }
        const QColor c = VCToQColor(FBorderColor);
        Canvas.setBrush(c);
        for (int i = 0; i < N; ++i) {
            VCFrameRect(Canvas, W, c);
            W.Deflate(1);
        }
    };

    switch (FMode) {
    case bmCustom:
        if (FStyleOuter == bvShadow) {
            VCDrawShadowFrame(Canvas, W, FLightColor, Transparent, FWidthInner, FWidthOuter, FBorderColor,
                              FShadowColor);
        } else {
            VCDrawBevelFrame(Canvas, W, FStyleOuter, FLightColor, FShadowColor, FWidthOuter);
            drawBorderStrip(FBorderWidth);
            VCDrawBevelFrame(Canvas, W, FStyleInner, FLightColor, FShadowColor, FWidthInner);
        }
        break;
    case bmStandard: VCDrawStandardBorder(Canvas, W, FStandardStyle, 0); break;
    case bmEdge:
        if (!FBorderSides.IsEmpty()) {
            // Indexed by FEdgeStyle, so the order has to match TVCEdgeStyle.
            static const unsigned kinds[] = {BDR_RAISEDINNER, BDR_RAISEDOUTER, BDR_SUNKENINNER, BDR_SUNKENOUTER,
                                             EDGE_BUMP,       EDGE_ETCHED,     EDGE_RAISED,     EDGE_SUNKEN};
            unsigned sides = 0;
            TRect outer = W, inner = W;
            if (FBorderSides.Has(fsBottom)) {
                sides |= BF_BOTTOM;
                outer.Bottom += 2;
                inner.Bottom -= 2;
            }
            if (FBorderSides.Has(fsTop)) {
                sides |= BF_TOP;
                outer.Top -= 2;
                inner.Top += 2;
            }
            if (FBorderSides.Has(fsRight)) {
                sides |= BF_RIGHT;
                outer.Right += 2;
                inner.Right -= 2;
            }
            if (FBorderSides.Has(fsLeft)) {
                sides |= BF_LEFT;
                outer.Left -= 2;
                inner.Left += 2;
            }
            EdgeDrawing::Rect e{W.Left, W.Top, W.Right, W.Bottom};
            DrawEdge(Canvas, e, kinds[FEdgeStyle], sides);
            if (!Transparent) {
                // A band of two pixels in the current brush along every side
                // without an edge.
                outer.Deflate(2);
                Canvas.save();
                // On edged sides outer was widened by 2 and now meets W again; elsewhere it lies 2
                // inside. For W 0, 0, 100, 50 with only fsTop it ends as 2, 0, 98, 48, so the clip
                // leaves bands at the left, right and bottom.
                Canvas.setClipRegion(QRegion(W.ToQRect()).subtracted(QRegion(outer.ToQRect())), Qt::IntersectClip);
                Canvas.fillRect(W.ToQRect(), Canvas.brush());
                Canvas.restore();
            }
            // Only the sides with an edge move in, by 2 pixels each.
            W = inner;
        }
        break;
    case bmWindows: VCDrawStandardBorder(Canvas, W, lsLoweredExt, 0); break;
    }
    // The inner border is common to all modes and comes last, directly around the content.
    drawBorderStrip(FBorderInnerWidth);
    Inner = W;
}
