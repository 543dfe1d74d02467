/*
 * Gives a chart's texts one font family and keeps their places in its SVG picture when another
 * program draws it. Collect walks the laid-out chart and notes the font, picture matrix and anchor
 * of its visible texts. RewriteSvg then streams the SVG through Rewriter, which gathers
 * neighbouring text elements into lines, finds the collected text a line came from by matrix and
 * content, and writes one element with its x moved to the anchor. Collect therefore needs the
 * layout and picture matrix the SVG was generated with; a line without a match keeps its left
 * start.
 */
#include "core/ChartText.h"

#include <QAbstractAxis>
#include <QChart>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLegend>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace {
// The item data key of an anchor given by SetAnchor (stored as 1 + Anchor).
constexpr int kAnchorKey = 0x4B41;
} // namespace

QString ChartText::FontFamily()
{
    // Chosen at the first call and kept for the rest of the run, so all callers name the same
    // family. The first call needs the QGuiApplication to exist.
    static const QString family = [] {
        const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        const QString preferred = QStringLiteral("Noto Sans CJK JP");
        if (japanese.contains(preferred)) return preferred;
        // Families with Mono or Serif in their names are passed over here; one is taken only when
        // the list holds nothing else.
        for (const QString &f : japanese)
            if (!f.contains(QLatin1String("Mono")) && !f.contains(QLatin1String("Serif"))) return f;
        if (!japanese.isEmpty()) return japanese.first();
        return QFontInfo(QGuiApplication::font()).family();
    }();
    return family;
}

QFont ChartText::Font(const QFont &like)
{
    QFont f = like;
    // Replaces the whole family list, so none of the given font's families stays behind as a
    // fallback.
    f.setFamilies({FontFamily()});
    return f;
}

void ChartText::UseFont(QChart *chart)
{
    if (!chart) return;
    chart->setFont(Font(chart->font()));
    chart->setTitleFont(Font(chart->titleFont()));
    if (QLegend *legend = chart->legend()) legend->setFont(Font(legend->font()));
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(Font(axis->labelsFont()));
        axis->setTitleFont(Font(axis->titleFont()));
    }
}

void ChartText::SetAnchor(QGraphicsItem *text, Anchor anchor)
{
    if (text) text->setData(kAnchorKey, 1 + int(anchor));
}

namespace {
using ChartText::Anchor;

// Counts the item itself as inside. A null ancestor gives false, because the walk stops before
// comparing null, so a chart without a legend needs no check of its own.
bool inside(const QGraphicsItem *item, const QGraphicsItem *ancestor)
{
    for (const QGraphicsItem *p = item; p; p = p->parentItem())
        if (p == ancestor) return true;
    return false;
}

Anchor anchorOf(const QGraphicsItem *item, const QChart *chart)
{
    const QVariant own = item->data(kAnchorKey);
    // An anchor given by SetAnchor wins over the position; a stored 2 gives 1, which is Middle.
    if (own.isValid()) return Anchor(own.toInt() - 1);
    if (inside(item, chart->legend())) return Anchor::Start;
    const QRectF plot = chart->plotArea();
    // The plot area is in chart coordinates, so the item's box is brought from the scene into the
    // same ones before they are compared.
    const QPointF c = chart->mapRectFromScene(item->sceneBoundingRect()).center();
    // The direction the text runs in: level, or turned up or down.
    const QTransform t = item->sceneTransform();
    // A text's baseline runs along (m11, m12) in the scene. Level text has (1, 0); text turned by
    // -90 degrees has (0, -1), and since y grows downwards a negative m12 means it reads upwards.
    const bool turned = std::fabs(t.m12()) > std::fabs(t.m11());
    const bool upwards = t.m12() < 0;
    // Below is tested before left and right, so a label under a corner of the plot counts as one
    // of the bottom axis. Turned text reading upwards has its end next to the axis, text reading
    // downwards its start.
    if (c.y() > plot.bottom()) return turned ? (upwards ? Anchor::End : Anchor::Start) : Anchor::Middle;
    if (c.x() < plot.left()) return turned ? Anchor::Middle : Anchor::End;
    if (c.x() > plot.right()) return turned ? Anchor::Middle : Anchor::Start;
    if (c.y() < plot.top()) return Anchor::Middle;
    return Anchor::Start;
}
} // namespace

QList<ChartText::Drawn> ChartText::Collect(QChart *chart, const QTransform &toPicture)
{
    QList<Drawn> out;
    if (!chart) return out;
    QList<QGraphicsItem *> todo = chart->childItems();
    while (!todo.isEmpty()) {
        QGraphicsItem *i = todo.takeFirst();
        // A hidden item is left out with everything under it, as its children are not queued.
        if (!i->isVisible()) continue;
        todo << i->childItems();
        Drawn d;
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(i)) {
            d.text = t->toPlainText();
            d.font = t->font();
        } else if (auto *s = dynamic_cast<QGraphicsSimpleTextItem *>(i)) {
            d.text = s->text();
            d.font = s->font();
        }
        // Items that are not texts arrive here with an empty text and drop out; their children are
        // already queued.
        if (d.text.isEmpty()) continue;
        // Qt applies the left matrix first: item to scene, then scene to picture.
        d.transform = i->sceneTransform() * toPicture;
        d.anchor = anchorOf(i, chart);
        out << d;
    }
    return out;
}

namespace {
// The generator's transform="matrix(a,b,c,d,e,f)".
QTransform parseMatrix(const QString &s)
{
    // Example: "matrix(1,0,0,1,40,12)" gives a shift by 40 and 12. The six numbers stand in the
    // order the QTransform constructor takes them; a text of another form or count gives the
    // identity.
    static const QRegularExpression re(QStringLiteral("matrix\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch()) return QTransform();
    const QStringList v = m.captured(1).split(QLatin1Char(','));
    if (v.size() != 6) return QTransform();
    return QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(), v[5].toDouble());
}

// The file's matrix is read back from decimal text, so it is compared with tolerances: 0.001 for
// scale and rotation, half a unit for the shift.
bool sameTransform(const QTransform &a, const QTransform &b)
{
    return std::fabs(a.m11() - b.m11()) < 1e-3 && std::fabs(a.m12() - b.m12()) < 1e-3 && std::fabs(a.m21() - b.m21()) < 1e-3
           && std::fabs(a.m22() - b.m22()) < 1e-3 && std::fabs(a.dx() - b.dx()) < 0.5 && std::fabs(a.dy() - b.dy()) < 0.5;
}

QString withoutSpaces(QString s)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    s.remove(space);
    return s;
}

// One text element held back by Rewriter. y stays the text of the file, so runs share a baseline
// only when it is written identically; x is a number because writeLine may move it.
struct Run {
    QXmlStreamAttributes attributes;
    QString text;
    double x = 0;
    QString y;
};

// Copies the SVG token by token, holding text elements back in m_runs until something other than
// whitespace follows. flush then writes them as lines, and has to run before the next token is
// written or the order of the file would change.
class Rewriter {
public:
    Rewriter(const QByteArray &in, const QList<ChartText::Drawn> &texts, QByteArray *out)
        : m_reader(in), m_writer(out), m_texts(texts)
    {
        // Each drawn text bare once: every line is looked up among them.
        m_bare.reserve(texts.size());
        for (const ChartText::Drawn &d : texts) m_bare << withoutSpaces(d.text);
    }

    bool run()
    {
        while (!m_reader.atEnd()) {
            m_reader.readNext();
            if (m_reader.hasError()) return false;
            switch (m_reader.tokenType()) {
            case QXmlStreamReader::StartElement:
                if (m_reader.name() == QLatin1String("text")) {
                    Run r;
                    r.attributes = m_reader.attributes();
                    r.x = r.attributes.value(QLatin1String("x")).toDouble();
                    r.y = r.attributes.value(QLatin1String("y")).toString();
                    // Reads up to and including the closing tag, so a text element never reaches
                    // the EndElement case and puts nothing on m_transforms. The attributes are
                    // copied before, while the reader still stands on the start tag.
                    r.text = m_reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    if (m_reader.hasError()) return false;
                    // Whitespace between runs of one line goes with them.
                    m_between.clear();
                    m_runs << r;
                    continue;
                }
                flush();
                startElement();
                break;
            case QXmlStreamReader::Characters:
                if (!m_runs.isEmpty() && m_reader.isWhitespace()) {
                    m_between += m_reader.text();
                    continue;
                }
                flush();
                m_writer.writeCurrentToken(m_reader);
                break;
            case QXmlStreamReader::EndElement:
                // The held runs belong to the element closing here, so they are written before its
                // matrix leaves the stack, where drawnOf looks it up.
                flush();
                if (!m_transforms.isEmpty()) m_transforms.removeLast();
                m_writer.writeEndElement();
                break;
            default:
                flush();
                m_writer.writeCurrentToken(m_reader);
                break;
            }
        }
        return !m_reader.hasError();
    }

private:
    void startElement()
    {
        // An element without a transform takes over the one of its parent. Each start pushes one
        // entry, so that each end can remove one.
        QTransform t = m_transforms.isEmpty() ? QTransform() : m_transforms.last();
        const QXmlStreamAttributes a = m_reader.attributes();
        if (a.hasAttribute(QLatin1String("transform"))) t = parseMatrix(a.value(QLatin1String("transform")).toString());
        m_transforms << t;
        // Names as they stand, the namespace declarations (the root's) among
        // the attributes: the writer would give the elements prefixes.
        m_writer.writeStartElement(m_reader.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration &ns : m_reader.namespaceDeclarations())
            m_writer.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + ns.prefix().toString(),
                                    ns.namespaceUri().toString());
        for (const QXmlStreamAttribute &at : a) {
            if (at.qualifiedName() == QLatin1String("font-family"))
                m_writer.writeAttribute(at.qualifiedName().toString(), ChartText::FontFamily());
            else
                m_writer.writeAttribute(at.qualifiedName().toString(), at.value().toString());
        }
    }

    // The drawn text the runs of a line belong to: the one drawn with the
    // group's transform that holds the line's text.
    const ChartText::Drawn *drawnOf(const QString &line) const
    {
        const QTransform t = m_transforms.isEmpty() ? QTransform() : m_transforms.last();
        const QString bare = withoutSpaces(line);
        for (int i = 0; i < m_texts.size(); ++i)
            if (sameTransform(m_texts[i].transform, t) && m_bare[i].contains(bare)) return &m_texts[i];
        return nullptr;
    }

    void flush()
    {
        if (m_runs.isEmpty()) return;
        for (int first = 0; first < m_runs.size();) {
            if (first > 0) m_writer.writeCharacters(QStringLiteral("\n"));
            int last = first;
            // Joins following runs while y stays the same: "720", "ml" at y 10 and "A" at y 24
            // become the lines "720ml" and "A".
            QString line = m_runs[first].text;
            while (last + 1 < m_runs.size() && m_runs[last + 1].y == m_runs[first].y) line += m_runs[++last].text;
            writeLine(m_runs[first], line);
            first = last + 1;
        }
        m_runs.clear();
        m_writer.writeCharacters(m_between.isEmpty() ? QStringLiteral("\n") : m_between);
        m_between.clear();
    }

    void writeLine(const Run &first, const QString &line)
    {
        const ChartText::Drawn *d = drawnOf(line);
        double x = first.x;
        QString anchor;
        QString family = ChartText::FontFamily();
        if (d) {
            // Measured in the font it was drawn with, so the left edge stays put in that font:
            // with x 100 and width 60 a middle anchor goes to 130, an end anchor to 160.
            const double width = QFontMetricsF(d->font).horizontalAdvance(line);
            if (d->anchor == ChartText::Anchor::Middle) {
                x += width / 2;
                anchor = QStringLiteral("middle");
            } else if (d->anchor == ChartText::Anchor::End) {
                x += width;
                anchor = QStringLiteral("end");
            }
            family = QFontInfo(d->font).family();
        }
        m_writer.writeStartElement(QStringLiteral("text"));
        // The first run's attributes stand for the whole line. An old text-anchor is dropped, as a
        // second attribute of that name would make the XML malformed.
        for (const QXmlStreamAttribute &at : first.attributes) {
            const QString name = at.qualifiedName().toString();
            if (name == QLatin1String("x"))
                m_writer.writeAttribute(name, QString::number(x, 'g', 6));
            else if (name == QLatin1String("font-family"))
                m_writer.writeAttribute(name, family);
            else if (name != QLatin1String("text-anchor"))
                m_writer.writeAttribute(name, at.value().toString());
        }
        if (!anchor.isEmpty()) m_writer.writeAttribute(QStringLiteral("text-anchor"), anchor);
        m_writer.writeCharacters(line);
        m_writer.writeEndElement();
    }

    QXmlStreamReader m_reader;
    QXmlStreamWriter m_writer;
    // Refers to the caller's list, and drawnOf returns pointers into it, so it has to outlive the
    // Rewriter.
    const QList<ChartText::Drawn> &m_texts;
    QStringList m_bare;               // each drawn text without its spaces
    QList<QTransform> m_transforms;   // of each open element
    QList<Run> m_runs;                // the text elements of one group not yet written
    QString m_between;
};
} // namespace

QByteArray ChartText::RewriteSvg(const QByteArray &svg, const QList<Drawn> &texts)
{
    QByteArray out;
    Rewriter r(svg, texts, &out);
    // What was written before a reading error is thrown away, so the caller gets a complete
    // picture or an empty array.
    if (!r.run()) return QByteArray();
    return out;
}
