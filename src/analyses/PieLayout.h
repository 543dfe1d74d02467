#pragma once
// Where the composition pies, their labels and their legend stand in a
// chart of a given size: one layout for the screen and for the pictures.
//
// The pies stand side by side (one above the other in a room taller than
// wide), each in its own part of the room. A slice's label is its name and
// share ("焼酎 900ml(6本パック) 2.3 %") at the end of a leader from the
// slice's middle: out from the pie and on level, right of it on the right
// half of the pie and left of it on the left half; where that place is
// taken, a row higher or lower with the leader bending to it, on the other
// side, or above or below the pie with the leader ending under (over) the
// text. The labels go to the biggest slices first, as far as they fit, and
// no slice has a label while a bigger one of its pie has none: a label lies
// on no pie, on no other label and on no other leader, no two leaders
// cross, and it stays inside its pie's part.
//
// A label shows its whole name wherever there is a place for it. Only where
// there is none does the name end in "…", keeping the share, as much of the
// name as the best place has room for, and never less than tells it from
// every other name of its pie; a shortened label that a straight leader can
// take to a place for its whole text anywhere in the chart goes there. Each
// pie is as large as lets the most be named (whole names counting most),
// down to two fifths of its largest size, in the middle of its part or
// nearer a side. Two pies are compared: they are of one size, side by side
// level with each other.
//
// Each pie has its title (its series) over it where its part has room for
// it and a pie of some size below; side by side, the titles stand on one line.
//
// With the legend inside (the picture), the slices are named biggest first:
// no slice stays unnamed while a smaller one of its pie is named. Those
// without a label are named biggest share first in columns at the left of
// the pies or below them, in at most half the chart, as many as it holds
// ("name share", the name ended in "…" where a column is too narrow; with
// two pies "name 売上 share", the pie's title before the share, each pie's
// entries together); the legend stands next to the pies' labels, the two
// together in the middle of the chart. Otherwise (the screen) the list
// beside the chart names them.
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

struct TPieLayoutSlice {
    QString name;    // "" for a row without a name
    QString share;   // "2.3 %"
    double value = 0;   // the absolute value drawn

    bool operator==(const TPieLayoutSlice &) const = default;
};

struct TPieLayoutRequest {
    QSizeF size;                                  // the chart's
    QFont font;                                   // the labels'
    QList<QList<TPieLayoutSlice>> pies;           // the pies shown, left to right; slices clockwise from 12 o'clock
    QStringList titles;                           // each pie's ("売上"), over it where its part has room
    bool legendInside = false;

    bool operator==(const TPieLayoutRequest &) const = default;
};

// A label: its text as drawn, its box (the text's whole line height) and the
// leader from the slice's edge to the box.
struct TPieLabel {
    int pie = -1, slice = -1;
    QString text;
    QRectF box;
    bool rightAligned = false;   // ends at the leader (left of the pie)
    QPolygonF leader;
    bool shortened = false;      // the name ends in "…"
};

struct TPieLegendEntry {
    int pie = -1, slice = -1;
    QString text;
    QRectF swatch, box;
};

struct TPieLayout {
    QSizeF size;   // the chart's it was laid out for
    QList<QPointF> centres;
    QList<qreal> radii;
    QList<QRectF> titles;               // each pie's title's box (centred over the pie), empty where it has none
    QList<TPieLabel> labels;            // biggest slice first, per pie
    QList<TPieLegendEntry> legend;      // column by column
    QList<QPair<int, int>> unlabelled;  // (pie, slice) without a label: in order, with the legend inside biggest share first
};

TPieLayout LayoutPies(const TPieLayoutRequest &request);
