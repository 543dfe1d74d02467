/*
 * Draws one-pixel border layers in colours read afresh from the palette on each call. DrawEdge
 * picks a colour pair for each layer, has drawLayer paint the outer one, moves a working copy of
 * the rectangle inward and paints the inner one there. The caller's rectangle changes only at the
 * end, under BF_ADJUST.
 */
#include "platform/EdgeDrawing.h"

#include <QGuiApplication>
#include <QPalette>

namespace EdgeDrawing {

Colors DesktopColors()
{
    // Without a GUI application there is no palette to ask, so fixed greys stand in.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QPalette pal = QGuiApplication::palette();
        return {pal.color(QPalette::Midlight), pal.color(QPalette::Light), pal.color(QPalette::Dark),
                pal.color(QPalette::Shadow), pal.color(QPalette::Button)};
    }
    return {QColor(227, 227, 227), QColor(255, 255, 255), QColor(160, 160, 160), QColor(105, 105, 105),
            QColor(240, 240, 240)};
}

namespace {

void drawLayer(QPainter &p, const Rect &r, unsigned sides, const QColor &tl, const QColor &br)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // Top and left stop a pixel short, leaving those corners to right and bottom: for x from 0 to
    // 10, top covers 0 to 8 and the right column is 9.
    if (sides & BF_TOP) p.fillRect(r.left, r.top, w - 1, 1, tl);
    if (sides & BF_LEFT) p.fillRect(r.left, r.top, 1, h - 1, tl);
    if (sides & BF_RIGHT) p.fillRect(r.right - 1, r.top, 1, h, br);
    if (sides & BF_BOTTOM) p.fillRect(r.left, r.bottom - 1, w, 1, br);
}

} // namespace

bool DrawEdge(QPainter &p, Rect &r, unsigned edge, unsigned flags)
{
    const Colors c = DesktopColors();
    const unsigned sides = flags & BF_RECT;
    const unsigned outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    const unsigned inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);

    QColor otl, obr, itl, ibr;
    if (outer == BDR_RAISEDOUTER) { otl = c.light; obr = c.darkShadow; }
    else if (outer == BDR_SUNKENOUTER) { otl = c.shadow; obr = c.highlight; }
    if (inner == BDR_RAISEDINNER) { itl = c.highlight; ibr = c.shadow; }
    else if (inner == BDR_SUNKENINNER) { itl = c.darkShadow; ibr = c.light; }
    // With a single layer this swaps in an unset colour, which is then drawn as the face colour.
    if (flags & BF_SOFT) std::swap(otl, itl);
    if (flags & (BF_FLAT | BF_MONO)) {
        otl = obr = itl = ibr = c.shadow;
    }

    Rect in = r;
    // A layer kind given as both raised and sunken draws nothing.
    const bool hasOuter = outer == BDR_RAISEDOUTER || outer == BDR_SUNKENOUTER;
    const bool hasInner = inner == BDR_RAISEDINNER || inner == BDR_SUNKENINNER;
    // Only drawn sides move: 0,0,10,10 with both layers and BF_TOPLEFT ends as 2,2,10,10.
    auto shrink = [&](Rect &x) {
        if (sides & BF_LEFT) ++x.left;
        if (sides & BF_TOP) ++x.top;
        if (sides & BF_RIGHT) --x.right;
        if (sides & BF_BOTTOM) --x.bottom;
    };
    if (hasOuter) {
        drawLayer(p, in, sides, otl.isValid() ? otl : c.face, obr.isValid() ? obr : c.face);
        shrink(in);
    }
    if (hasInner) {
        drawLayer(p, in, sides, itl.isValid() ? itl : c.face, ibr.isValid() ? ibr : c.face);
        shrink(in);
    }
    // Two layers turn a width of 2 into left 2, right 0, so nothing is left to fill.
    if ((flags & BF_MIDDLE) && in.right > in.left && in.bottom > in.top)
        p.fillRect(in.left, in.top, in.right - in.left, in.bottom - in.top, c.face);
    if (flags & BF_ADJUST) r = in;
    return true;
}

} // namespace EdgeDrawing
