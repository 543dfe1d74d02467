#pragma once
// The texts of every report chart, written once:
//   - the font: every chart draws its texts (title, legend, axes, the pies'
//     labels) in the one Japanese font the program picks, on screen and in
//     its pictures, so that a picture can name the font it was drawn with;
//   - the SVG picture: the generator writes a line of text as runs (one per
//     script: "720", "ml(6", "本", ...) each at the x where this program's
//     font put it, in the font family the chart asked for. Other programs
//     draw those runs in a font of their own, so that they overlap or leave
//     gaps. RewriteSvg makes each line one text element with one x, named by
//     the font it was drawn with, and anchored where the text stands against
//     its place (its start, its middle or its end), so that another program
//     draws it where this one did even with a font of other widths.
#include <QFont>
#include <QList>
#include <QString>
#include <QTransform>

class QChart;
class QGraphicsItem;

namespace ChartText {
// The family of the Japanese font charts are drawn in: "Noto Sans CJK JP"
// (fonts-noto-cjk) when installed, else another font of the Japanese writing
// system, else the application's.
QString FontFamily();
// The font in that family, otherwise as given (size, weight).
QFont Font(const QFont &like);
// Puts every text of the chart into that family: its title, its legend and
// the labels and titles of the axes it has now.
void UseFont(QChart *chart);

// Where a text stands against the point it is placed at: its start (level
// texts left-aligned), its middle (centred) or its end (right-aligned).
enum class Anchor { Start, Middle, End };
// Says it for a text item of our own (the item's data); the chart's own
// texts get theirs from where they stand (Collect).
void SetAnchor(QGraphicsItem *text, Anchor anchor);

// A text of a chart as its picture draws it.
struct Drawn {
    QString text;
    QTransform transform;   // item to picture
    Anchor anchor = Anchor::Start;
    QFont font;
};
// The visible texts of the chart, once it is laid out for its picture;
// origin: the chart's top left in the picture (its position in its scene).
// Texts in the legend start at their place; texts below the plot area
// (the bottom axis) are centred under their place, or end at the axis when
// turned; texts left of the plot area end at the axis and texts right of it
// start there, but for turned ones (the axes' titles), which are centred,
// as is the title above the plot area; an item's own anchor (SetAnchor)
// comes first.
QList<Drawn> Collect(QChart *chart, const QTransform &toPicture);
// The SVG written by the generator of that drawing with one text element
// per line of text: the runs of one line (consecutive text elements of one
// group on one baseline) become one element at the anchor's x, with
// text-anchor where it is not the start and the font family drawn with;
// every other font family of the file names that font too. Empty when the
// file cannot be read as XML.
QByteArray RewriteSvg(const QByteArray &svg, const QList<Drawn> &texts);
} // namespace ChartText
