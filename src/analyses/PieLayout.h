#pragma once
// Where the composition pies, their labels and their legend stand in a
// chart of a given size: one layout for the screen and for the pictures.
//
// The pies stand side by side, each in its own part of the room. A slice's
// label is its name and share ("焼酎 900ml(6本パック) 2.3 %") at the end of a
// leader from the slice's middle: right of it on the right half of the pie,
// left of it on the left half (near the top or the bottom either side),
// farther out or a little above or below where it has no room there. The
// labels go to the biggest slices first, as far as they fit: a label lies on
// no pie, on no other label and on no other leader, and stays inside its
// pie's part; a name too long for the room left ends in "…" (two characters
// of it at least) and keeps its share. A pie is as large as lets its biggest
// slice have its whole label (down to two fifths of its largest size; at
// its largest where none of these does), and up to a third smaller, or
// nearer a side of its part, where that names more.
//
// With the legend inside (the picture), the slices without a label are named
// in columns at the left ("name share", the name ended in "…" where a column
// is too narrow), in at most two fifths of the width, as many as the columns
// hold, and the pies take the rest. Otherwise (the screen) the list beside
// the chart names them (unlabelled).
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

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
    QList<TPieLabel> labels;            // biggest slice first, per pie
    QList<TPieLegendEntry> legend;      // column by column
    QList<QPair<int, int>> unlabelled;  // (pie, slice) without a label: in order, with the legend inside biggest first
};

TPieLayout LayoutPies(const TPieLayoutRequest &request);
