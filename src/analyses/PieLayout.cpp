#include "analyses/PieLayout.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kMargin = 4;     // from the chart's edges
constexpr qreal kGap = 2;        // between two texts, and between a text and a pie
constexpr qreal kElbow = 8;      // the leader's level part
constexpr qreal kTextGap = 2;    // between the leader's end and its text

bool diskHits(const QRectF &box, const QPointF &centre, qreal radius)
{
    const qreal x = std::clamp(centre.x(), box.left(), box.right());
    const qreal y = std::clamp(centre.y(), box.top(), box.bottom());
    return QLineF(centre, QPointF(x, y)).length() < radius;
}

bool segmentHits(const QLineF &s, const QRectF &r)
{
    if (r.contains(s.p1()) || r.contains(s.p2())) return true;
    const QLineF edges[] = {{r.topLeft(), r.topRight()}, {r.topRight(), r.bottomRight()}, {r.bottomRight(), r.bottomLeft()},
                            {r.bottomLeft(), r.topLeft()}};
    for (const QLineF &e : edges)
        if (s.intersects(e, nullptr) == QLineF::BoundedIntersection) return true;
    return false;
}

bool leaderHits(const QPolygonF &leader, const QRectF &r)
{
    for (int i = 0; i + 1 < leader.size(); ++i)
        if (segmentHits(QLineF(leader[i], leader[i + 1]), r)) return true;
    return false;
}

bool leadersCross(const QPolygonF &a, const QPolygonF &b)
{
    for (int i = 0; i + 1 < a.size(); ++i)
        for (int j = 0; j + 1 < b.size(); ++j)
            if (QLineF(a[i], a[i + 1]).intersects(QLineF(b[j], b[j + 1]), nullptr) == QLineF::BoundedIntersection) return true;
    return false;
}

// How near a segment comes to a point.
qreal distance(const QLineF &s, const QPointF &p)
{
    const QPointF d = s.p2() - s.p1();
    const qreal len2 = QPointF::dotProduct(d, d);
    const qreal t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - s.p1(), d) / len2, 0.0, 1.0) : 0.0;
    return QLineF(p, s.p1() + t * d).length();
}

class Layouter {
public:
    explicit Layouter(const TPieLayoutRequest &r) : m_request(r), m_fm(r.font)
    {
        // Each text's widths once: the layout tries many places.
        for (const QList<TPieLayoutSlice> &pie : r.pies) {
            QList<Widths> w;
            for (const TPieLayoutSlice &s : pie) {
                const qreal full = advance(fullText(s));
                const qreal least = s.name.isEmpty() ? full : advance(s.name.left(2) + QChar(0x2026) + QLatin1Char(' ') + s.share);
                w.append({full, qMin(full, least)});
            }
            m_widths << w;
        }
    }

    TPieLayout run()
    {
        const QRectF all(QPointF(0, 0), m_request.size);
        TPieLayout out = pies(all);
        if (!m_request.legendInside || out.unlabelled.isEmpty()) return out;
        // The legend names the biggest first: what it has no room for is the least.
        const auto bigger = [this](const QPair<int, int> &a, const QPair<int, int> &b) {
            return std::fabs(slice(a).value) > std::fabs(slice(b).value);
        };
        // The legend's room, for the slices the pies leave without a label;
        // wider while the pies beside it leave more of them (and it has room).
        qreal width = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const qreal need = legendWidth(out.unlabelled, 0.4 * all.width());
            if (need <= width) break;
            width = need;
            out = pies(all.adjusted(width, 0, 0, 0));
        }
        if (width <= 0) return out;
        std::stable_sort(out.unlabelled.begin(), out.unlabelled.end(), bigger);
        placeLegend(out, width);
        return out;
    }

private:
    qreal advance(const QString &s) const { return m_fm.horizontalAdvance(s); }
    qreal lineHeight() const { return m_fm.height(); }
    qreal rowHeight() const { return lineHeight() + kGap; }
    qreal swatch() const { return qMax<qreal>(8, lineHeight() * 0.6); }

    const TPieLayoutSlice &slice(const QPair<int, int> &ps) const { return m_request.pies[ps.first][ps.second]; }
    QString fullText(const TPieLayoutSlice &s) const { return s.name.isEmpty() ? s.share : s.name + QLatin1Char(' ') + s.share; }

    // The name and share in at most width: the name ended in "…" when it
    // does not fit, never the share; empty when not even two characters of
    // the name fit with it.
    QString fitted(const TPieLayoutSlice &s, qreal width) const
    {
        const QString full = fullText(s);
        if (advance(full) <= width) return full;
        if (s.name.isEmpty()) return QString();
        const QString tail = QLatin1Char(' ') + s.share;
        QString name = m_fm.elidedText(s.name, Qt::ElideRight, width - advance(tail));
        if (!name.endsWith(QChar(0x2026))) return QString();
        // "梅酒…", not "梅酒 …".
        name = name.chopped(1).trimmed() + QChar(0x2026);
        if (name.size() < 3) return QString();
        const QString text = name + tail;
        return advance(text) <= width ? text : QString();
    }

    TPieLayout pies(const QRectF &room) const
    {
        TPieLayout out;
        const int count = int(m_request.pies.size());
        if (count == 0) return out;
        const qreal partWidth = room.width() / count;
        for (int k = 0; k < count; ++k) {
            const QRectF part(room.left() + k * partWidth, room.top(), partWidth, room.height());
            onePie(k, part, out);
        }
        return out;
    }

    struct Attempt {
        qreal radius = 0;
        QList<TPieLabel> labels;
        QList<QRectF> reaches;   // round each label's leader
        double score = 0;
        QPointF centre;
        enum Label { None, Shortened, Whole } biggest = None;   // the biggest slice's label
    };

    void onePie(int k, const QRectF &part, TPieLayout &out) const
    {
        const QList<TPieLayoutSlice> &slices = m_request.pies[k];
        const qreal largest = qMax<qreal>(1, qMin(part.width(), part.height()) / 2 - kMargin);
        // The pie is as large as lets its biggest slice have its whole label;
        // it keeps its largest size where even the smallest pie leaves that
        // label no room. Up to a third smaller than that where this names
        // more, and in the middle of its part or nearer one side to leave the
        // other side's labels more room: where the most are named, the
        // biggest slices first.
        const QList<qreal> sizes{1.0, 0.85, 0.7, 0.55, 0.4};
        QList<Attempt> at;
        int whole = -1;   // the first size that gives the biggest slice its whole label
        for (qreal f : sizes) {
            // Past a third smaller than that size nothing more is needed.
            if (whole >= 0 && f < sizes[whole] * 2 / 3 - 1e-9) break;
            const qreal radius = largest * f;
            const qreal slack = qMax<qreal>(0, part.width() / 2 - kMargin - radius);
            Attempt here;
            bool first = true;
            for (qreal side : {0.0, -0.7, 0.7}) {
                Attempt a = labelsAt(k, part, part.center() + QPointF(side * slack, 0), radius);
                if (first || a.biggest > here.biggest || (a.biggest == here.biggest && a.score > here.score + 1e-9)) here = a;
                first = false;
                if (slack <= 0) break;
            }
            if (whole < 0 && here.biggest == Attempt::Whole) whole = int(at.size());
            at << here;
            if (slices.isEmpty()) break;
        }
        const int size = qMax(0, whole);
        Attempt best = at[size];
        for (int i = size + 1; i < at.size() && sizes[i] >= sizes[size] * 2 / 3 - 1e-9; ++i)
            if (at[i].biggest >= at[size].biggest && at[i].score > best.score + 1e-9) best = at[i];
        const QPointF centre = best.centre;
        out.centres << centre;
        out.radii << best.radius;
        QList<bool> labelled(slices.size(), false);
        for (const TPieLabel &l : std::as_const(best.labels)) labelled[l.slice] = true;
        out.labels << best.labels;
        for (int i = 0; i < slices.size(); ++i)
            if (!labelled[i]) out.unlabelled.append({k, i});
    }

    Attempt labelsAt(int k, const QRectF &part, const QPointF &centre, qreal radius) const
    {
        Attempt a;
        a.radius = radius;
        a.centre = centre;
        const QList<TPieLayoutSlice> &slices = m_request.pies[k];
        double sum = 0;
        for (const TPieLayoutSlice &s : slices) sum += std::fabs(s.value);
        if (sum <= 0) return a;
        QList<qreal> middles;
        qreal angle = 0;
        for (const TPieLayoutSlice &s : slices) {
            const qreal span = 360.0 * std::fabs(s.value) / sum;
            middles << angle + span / 2;
            angle += span;
        }
        QList<int> order;
        for (int i = 0; i < slices.size(); ++i) order << i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return std::fabs(slices[x].value) > std::fabs(slices[y].value); });
        const QRectF inside = part.adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const qreal h = lineHeight();
        const qreal arm = qMax<qreal>(6, radius * 0.1);
        // Where a label may stand: at the end of a longer arm where the text
        // would touch the pie, then above or below its place (the leader
        // bending to it) where it would touch another label.
        QList<QPair<int, int>> tries;   // (arm step, half lines up or down)
        for (int step = 0; step < 3; ++step) tries.append({step, 0});
        for (int shift = 1; shift <= 6; ++shift) tries << QPair<int, int>{0, shift} << QPair<int, int>{0, -shift};
        for (int i : std::as_const(order)) {
            const qreal rad = qDegreesToRadians(middles[i]);
            const QPointF dir(std::sin(rad), -std::cos(rad));
            const QPointF edge = centre + dir * radius;
            // Right of the pie on its right half, left on its left half; a
            // slice near the top or the bottom may take the other side.
            const bool natural = std::fmod(middles[i], 360.0) < 180;
            QList<bool> sides{natural};
            if (std::fabs(dir.x()) < 0.7) sides << !natural;
            for (int t = 0; t < sides.size() * tries.size(); ++t) {
                const bool right = sides[t / tries.size()];
                const auto [step, shift] = tries[t % tries.size()];
                const QPointF elbow = centre + dir * (radius + arm + step * h * 0.75);
                const QPointF end = elbow + QPointF(right ? kElbow : -kElbow, shift * (h + kGap) / 2);
                // The leader stays inside as its text does: near 12 or 6
                // o'clock its bend may lie past the edge.
                if (!inside.contains(elbow) || !inside.contains(end)) continue;
                const qreal x = end.x() + (right ? kTextGap : -kTextGap);
                const qreal room = right ? inside.right() - x : x - inside.left();
                // The box of the longest text the room takes: the text
                // itself, shortened to the room, is at most that long.
                const Widths &widths = m_widths[k][i];
                if (room < widths.least) continue;
                const qreal w = qMin(widths.full, room);
                QRectF box(right ? x : x - w, end.y() - h / 2, w, h);
                if (!inside.contains(box)) continue;
                const QRectF padded = box.adjusted(-kGap, -kGap, kGap, kGap);
                if (diskHits(padded, centre, radius)) continue;
                // A bent leader stays off the pie.
                if (distance(QLineF(elbow, end), centre) < radius + 1) continue;
                const QPolygonF leader{edge, elbow, end};
                const QRectF reach = leader.boundingRect().adjusted(-1, -1, 1, 1);
                bool free = true;
                for (int j = 0; free && j < a.labels.size(); ++j) {
                    const TPieLabel &l = a.labels[j];
                    const QRectF &other = a.reaches[j];
                    if (padded.intersects(l.box)) free = false;
                    // Leaders only where they come near.
                    else if (reach.intersects(l.box) && leaderHits(leader, l.box)) free = false;
                    else if (other.intersects(padded) && leaderHits(l.leader, padded)) free = false;
                    else if (other.intersects(reach) && leadersCross(leader, l.leader)) free = false;
                }
                if (!free) continue;
                const QString text = fitted(slices[i], room);
                if (text.isEmpty()) continue;
                box.setWidth(advance(text));
                if (!right) box.moveRight(x);
                TPieLabel l;
                l.pie = k;
                l.slice = i;
                l.text = text;
                l.box = box;
                l.rightAligned = !right;
                l.leader = leader;
                a.labels << l;
                a.reaches << reach;
                if (i == order.first()) a.biggest = text == fullText(slices[i]) ? Attempt::Whole : Attempt::Shortened;
                // A label counts with its slice's share, and a shortened one half.
                a.score += (1 + 100 * std::fabs(slices[i].value) / sum) * (text == fullText(slices[i]) ? 1 : 0.5);
                break;
            }
        }
        return a;
    }

    // The narrowest an entry may be: its swatch, one character and "…" and its share.
    qreal entryWidth(const QString &text) const { return swatch() + 2 * kGap + advance(text) + 3 * kGap; }

    // The width the legend takes for these slices, at most limit; 0 when not
    // even one entry fits in it.
    qreal legendWidth(const QList<QPair<int, int>> &entries, qreal limit) const
    {
        const int rows = int((m_request.size.height() - 2 * kMargin) / rowHeight());
        if (rows < 1 || entries.isEmpty()) return 0;
        qreal widest = 0;
        for (const auto &e : entries) widest = qMax(widest, entryWidth(fullText(slice(e))));
        const int columns = int((entries.size() + rows - 1) / rows);
        qreal width = kMargin + columns * widest;
        if (width > limit) {
            // As many whole columns as the limit takes, the names shortened to them.
            const int fit = qMax(1, int((limit - kMargin) / widest));
            width = qMin(limit, kMargin + fit * widest);
        }
        // The slice with the longest share must still show two characters of its name.
        qreal least = 0;
        for (const auto &e : entries) least = qMax(least, entryWidth(QStringLiteral("ああ… ") + slice(e).share));
        return width - kMargin >= least ? width : 0;
    }

    void placeLegend(TPieLayout &out, qreal width) const
    {
        const QList<QPair<int, int>> &entries = out.unlabelled;
        const int rows = int((m_request.size.height() - 2 * kMargin) / rowHeight());
        qreal widest = 0;
        for (const auto &e : entries) widest = qMax(widest, entryWidth(fullText(slice(e))));
        const qreal room = width - kMargin;
        const int columns = qMax(1, qMin(int((entries.size() + rows - 1) / rows), int(room / widest)));
        const qreal column = qMin(widest, room / columns);
        const int shown = int(qMin<qsizetype>(entries.size(), qsizetype(rows) * columns));
        const int used = qMin(rows, shown);
        const qreal top = kMargin + qMax<qreal>(0, (m_request.size.height() - 2 * kMargin - used * rowHeight()) / 2);
        const qreal s = swatch();
        for (int i = 0, placed = 0; i < shown; ++i) {
            const TPieLayoutSlice &sl = slice(entries[i]);
            const qreal x = kMargin + (placed / rows) * column, y = top + (placed % rows) * rowHeight();
            const qreal textX = x + s + 2 * kGap;
            const QString text = fitted(sl, x + column - 3 * kGap - textX);
            if (text.isEmpty()) continue;
            TPieLegendEntry e;
            e.pie = entries[i].first;
            e.slice = entries[i].second;
            e.text = text;
            e.swatch = QRectF(x, y + (rowHeight() - s) / 2, s, s);
            e.box = QRectF(textX, y + kGap / 2, advance(text), lineHeight());
            out.legend << e;
            ++placed;
        }
    }

    struct Widths {
        qreal full = 0;    // the name and share
        qreal least = 0;   // two characters of the name, "…" and the share
    };
    const TPieLayoutRequest &m_request;
    QFontMetricsF m_fm;
    QList<QList<Widths>> m_widths;   // of each pie's slices
};
} // namespace

TPieLayout LayoutPies(const TPieLayoutRequest &request)
{
    TPieLayout out = Layouter(request).run();
    out.size = request.size;
    return out;
}
