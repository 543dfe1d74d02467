#pragma once
// The platform's edge drawing on a QPainter: one- or two-pixel three-
// dimensional edges of a rectangle, with the edge kinds and side flags the
// component library names. Right and bottom of the rectangle are exclusive.
#include <QColor>
#include <QPainter>

namespace EdgeDrawing {

enum : unsigned {
    BDR_RAISEDOUTER = 0x0001,
    BDR_SUNKENOUTER = 0x0002,
    BDR_RAISEDINNER = 0x0004,
    BDR_SUNKENINNER = 0x0008,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
    EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};

enum : unsigned {
    BF_LEFT = 0x0001,
    BF_TOP = 0x0002,
    BF_RIGHT = 0x0004,
    BF_BOTTOM = 0x0008,
    BF_TOPLEFT = BF_TOP | BF_LEFT,
    BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
    BF_MIDDLE = 0x0800,
    BF_SOFT = 0x1000,
    BF_ADJUST = 0x2000,
    BF_FLAT = 0x4000,
    BF_MONO = 0x8000,
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The four colours of the edges (light, highlight, shadow, dark shadow) and
// the face colour, from the desktop's palette.
struct Colors {
    QColor light, highlight, shadow, darkShadow, face;
};
Colors DesktopColors();

// Draws the outer layer on the rectangle's border and the inner one a pixel
// inside, on the sides in flags: top and left in the layer's top-left
// colour, bottom and right (with the top-right and bottom-left corners) in
// its bottom-right colour. BF_SOFT swaps the top-left colours of the two
// layers; BF_MIDDLE fills the inside with the face colour; BF_FLAT and
// BF_MONO draw both layers in the shadow colour. BF_ADJUST shrinks the
// rectangle on the drawn sides by the number of layers drawn.
bool DrawEdge(QPainter &p, Rect &r, unsigned edge, unsigned flags);

} // namespace EdgeDrawing
