#include "analyses/PieLayout.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {
// The spacings, in pixels of the line height the chart's font has on an
// ordinary screen; they grow and shrink with the font, so that a larger
// font gives the same picture, only larger.
constexpr qreal kReferenceLine = 17.375;   // Noto Sans CJK JP at 9 points
struct Spacing {
    explicit Spacing(qreal lineHeight) : unit(lineHeight / kReferenceLine) {}
    qreal unit;
    qreal margin = 4 * unit;     // from the chart's edges
    qreal gap = 2 * unit;        // between two texts, and between a text and a pie
    qreal elbow = 8 * unit;      // the leader's level part
    qreal textGap = 2 * unit;    // between the leader's end and its text
    qreal beside = 12 * unit;    // between the legend and the pies' labels
    qreal arm = 6 * unit;        // the leader's part out from the pie, at least
};
// Slices in a row that find no place for a label: the smaller ones after
// them find none either (the room round the pie is taken).
constexpr int kGiveUp = 24;
const QChar kEllipsis(0x2026);
// The characters a shortened name keeps at least.
constexpr int kLeastKept = 3;

// QRectF's tests, written out: the layout makes millions of them.
inline bool overlap(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}
inline bool within(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}
inline bool within(const QRectF &outer, const QRectF &r)
{
    return r.left() >= outer.left() && r.right() <= outer.right() && r.top() >= outer.top() && r.bottom() <= outer.bottom();
}

bool diskHits(const QRectF &box, const QPointF &centre, qreal radius)
{
    const qreal x = std::clamp(centre.x(), box.left(), box.right()) - centre.x();
    const qreal y = std::clamp(centre.y(), box.top(), box.bottom()) - centre.y();
    return x * x + y * y < radius * radius;
}

bool segmentHits(const QLineF &s, const QRectF &r)
{
    // Apart from it, the quick way.
    if (std::max(s.x1(), s.x2()) < r.left() || std::min(s.x1(), s.x2()) > r.right() || std::max(s.y1(), s.y2()) < r.top() ||
        std::min(s.y1(), s.y2()) > r.bottom())
        return false;
    if (within(r, s.p1()) || within(r, s.p2())) return true;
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
        for (int j = 0; j + 1 < b.size(); ++j) {
            const QPointF &p = a[i], &q = a[i + 1], &u = b[j], &v = b[j + 1];
            if (std::max(p.x(), q.x()) < std::min(u.x(), v.x()) || std::max(u.x(), v.x()) < std::min(p.x(), q.x()) ||
                std::max(p.y(), q.y()) < std::min(u.y(), v.y()) || std::max(u.y(), v.y()) < std::min(p.y(), q.y()))
                continue;
            if (QLineF(p, q).intersects(QLineF(u, v), nullptr) == QLineF::BoundedIntersection) return true;
        }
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

// The x a segment takes between two heights, or false where it stays out of them.
bool spanAt(const QLineF &s, qreal top, qreal bottom, qreal *left, qreal *right)
{
    const qreal low = std::max(top, std::min(s.y1(), s.y2())), high = std::min(bottom, std::max(s.y1(), s.y2()));
    if (low > high) return false;
    if (s.y1() == s.y2()) {
        *left = std::min(s.x1(), s.x2());
        *right = std::max(s.x1(), s.x2());
        return true;
    }
    auto xAt = [&](qreal y) { return s.x1() + (s.x2() - s.x1()) * (y - s.y1()) / (s.y2() - s.y1()); };
    *left = std::min(xAt(low), xAt(high));
    *right = std::max(xAt(low), xAt(high));
    return true;
}

void translate(TPieLabel &l, const QPointF &by)
{
    l.box.translate(by);
    l.leader.translate(by);
}

class Layouter {
public:
    explicit Layouter(const TPieLayoutRequest &r) : m_request(r), m_fm(r.font), m_sp(m_fm.height())
    {
        for (int k = 0; k < r.pies.size(); ++k) m_pies << pieInfo(k);
    }

    TPieLayout run()
    {
        const QRectF all(QPointF(0, 0), m_request.size);
        Arrangement best = arrange(all, QRectF(), Side::None);
        std::optional<Arrangement> plain;
        bool blockTaken = false;
        if (m_request.legendInside && !best.layout.unlabelled.isEmpty()) {
            // The legend in the room the pies and their labels leave.
            sortBiggestFirst(best.layout.unlabelled);
            legendBeside(best);
            biggerNamedFirst(best, QRectF());
            plain = best;
            // Where that leaves some unnamed: the legend beside the pies
            // (below them in a chart taller than wide), as wide (high) as
            // the slices without a label need, within a part of the chart,
            // where that names more.
            const Side side = all.width() >= all.height() ? Side::Left : Side::Below;
            QList<QPair<int, int>> unlabelled = best.layout.unlabelled;
            QRectF block;
            for (int pass = 0; pass < 2 && best.layout.legend.size() < best.layout.unlabelled.size(); ++pass) {
                const QRectF b = legendBlock(unlabelled, side, 0.45);
                if (b.isEmpty() || b == block) break;
                block = b;
                Arrangement a = arrange(all, block, side);
                unlabelled = a.layout.unlabelled;
                biggerNamedFirst(a, block);
                // Every slice named, by a label or the legend, before more named whole.
                const bool all = a.layout.legend.size() == a.layout.unlabelled.size();
                if (all || a.score > best.score + 1e-9) {
                    best = std::move(a);
                    blockTaken = true;
                }
            }
        }
        finish(best);
        // A block kept for a legend that its entries, gone whole to labels,
        // left empty is room nobody uses: the pies without it, where they
        // name as much.
        if (blockTaken && best.layout.legend.isEmpty() && plain) {
            finish(*plain);
            if (finalWorth(plain->layout) >= finalWorth(best.layout) - 1e-9) best = std::move(*plain);
        }
        return best.layout;
    }

private:
    enum class Side { None, Left, Below };

    struct Info {
        qreal full = 0;      // the name and share
        qreal least = 0;     // the shortest shortened text; the full one where the name cannot be shortened
        qreal entryFull = 0, entryLeast = 0;   // the same for the legend's entry
        int prefix = 0;      // characters a shortened name keeps at least
        qreal middle = 0;    // degrees clockwise from 12 o'clock
        double weight = 0;   // 1 + share
    };
    struct PieInfo {
        QList<Info> slices;
        QList<int> order;   // biggest first
        int biggest = -1;
        double sum = 0;
    };

    // Labels placed so far, found by the rows their texts and leaders lie in.
    struct Board {
        Board(const QRectF &room, qreal band, qreal gap) : band(band), gap(gap), top(room.top()), rows(int(room.height() / band) + 2) {}
        qreal band, gap;
        qreal top;
        QList<QList<int>> rows;
        QList<TPieLabel> labels;
        QList<QRectF> reaches;   // round each label's leader
        mutable QList<int> seen;  // the last look each label was looked at in
        mutable int look = 0;

        int row(qreal y) const { return int(std::clamp<qreal>((y - top) / band, 0, rows.size() - 1)); }
        bool free(const QRectF &padded, const QPolygonF &leader, const QRectF &reach) const
        {
            ++look;
            const qreal from = qMin(padded.top(), reach.top()), to = qMax(padded.bottom(), reach.bottom());
            for (int r = row(from), last = row(to); r <= last; ++r)
                for (int j : rows[r]) {
                    if (seen[j] == look) continue;
                    seen[j] = look;
                    const TPieLabel &l = labels[j];
                    const QRectF &other = reaches[j];
                    if (overlap(padded, l.box)) return false;
                    // Leaders only where they come near.
                    if (overlap(reach, l.box) && leaderHits(leader, l.box)) return false;
                    if (overlap(other, padded) && leaderHits(l.leader, padded)) return false;
                    if (overlap(other, reach) && leadersCross(leader, l.leader)) return false;
                }
            return true;
        }
        void add(const TPieLabel &l, const QRectF &reach)
        {
            const QRectF padded = l.box.adjusted(-gap, -gap, gap, gap);
            const qreal from = qMin(padded.top(), reach.top()), to = qMax(padded.bottom(), reach.bottom());
            for (int r = row(from), last = row(to); r <= last; ++r) rows[r] << int(labels.size());
            labels << l;
            reaches << reach;
            seen << 0;
        }
    };

    struct Attempt {
        QPointF centre;
        qreal radius = 0;
        QList<TPieLabel> labels;
        double score = 0;
        bool biggestNamed = false;
    };

    struct Arrangement {
        TPieLayout layout;
        double score = -1;
    };

    void finish(Arrangement &a) const
    {
        if (!a.layout.legend.isEmpty()) gather(a.layout);
        wholeWhereRoom(a);
    }
    // What a finished layout names, as the arrangements are scored: each
    // label by its slice's share (a shortened one half), each entry of the
    // legend, each pie's biggest slice named and its size.
    double finalWorth(const TPieLayout &out) const
    {
        double worth = legendWorth(out);
        for (const TPieLabel &l : out.labels) worth += info({l.pie, l.slice}).weight * (l.shortened ? 0.5 : 1);
        const qreal largest = qMax<qreal>(1, qMin(m_request.size.width(), m_request.size.height()) / 2);
        for (int k = 0; k < out.radii.size(); ++k) {
            worth += 6 * out.radii[k] / largest;
            bool named = false;
            for (const TPieLabel &l : out.labels) named |= l.pie == k && l.slice == m_pies[k].biggest;
            for (const TPieLegendEntry &e : out.legend) named |= e.pie == k && e.slice == m_pies[k].biggest;
            if (named) worth += 100;
        }
        return worth;
    }


    qreal advance(const QString &s) const { return m_fm.horizontalAdvance(s); }
    qreal lineHeight() const { return m_fm.height(); }
    qreal rowHeight() const { return lineHeight() + m_sp.gap; }
    qreal swatch() const { return qMax<qreal>(8 * m_sp.unit, lineHeight() * 0.6); }

    const TPieLayoutSlice &slice(const QPair<int, int> &ps) const { return m_request.pies[ps.first][ps.second]; }
    const Info &info(const QPair<int, int> &ps) const { return m_pies[ps.first].slices[ps.second]; }
    // With more than one pie, an entry of the legend says which pie it
    // belongs to: its pie's title before the share ("みかん 1袋 数量 1.5 %").
    bool entriesTagged() const { return m_request.pies.size() > 1; }
    QString shareOf(const QPair<int, int> &ps, bool entry) const
    {
        const QString title = m_request.titles.value(ps.first);
        return entry && entriesTagged() && !title.isEmpty() ? title + QLatin1Char(' ') + slice(ps).share : slice(ps).share;
    }
    // The name and share whole, of a label or (entry) of the legend.
    QString fullText(const QPair<int, int> &ps, bool entry = false) const
    {
        const QString &name = slice(ps).name;
        return name.isEmpty() ? shareOf(ps, entry) : name + QLatin1Char(' ') + shareOf(ps, entry);
    }

    // The first k characters of a name ended in "…" ("梅酒…", not "梅酒 …").
    static QString cutName(const QString &name, int k)
    {
        if (k > 0 && k < name.size() && name[k - 1].isHighSurrogate()) --k;
        return name.left(k).trimmed() + kEllipsis;
    }

    // How many characters each name has in common with the start of
    // another name of the pie (the longest such start is with one of its
    // neighbours in sorted order).
    static QList<int> commonStarts(const QList<TPieLayoutSlice> &slices)
    {
        QList<int> sorted;
        for (int i = 0; i < slices.size(); ++i) sorted << i;
        std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return slices[a].name < slices[b].name; });
        QList<int> common(slices.size(), 0);
        for (int j = 0; j + 1 < sorted.size(); ++j) {
            const QString &a = slices[sorted[j]].name, &b = slices[sorted[j + 1]].name;
            int n = 0;
            while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
            common[sorted[j]] = qMax(common[sorted[j]], n);
            common[sorted[j + 1]] = qMax(common[sorted[j + 1]], n);
        }
        return common;
    }

    PieInfo pieInfo(int pie) const
    {
        const QList<TPieLayoutSlice> &slices = m_request.pies[pie];
        PieInfo p;
        for (const TPieLayoutSlice &s : slices) p.sum += std::fabs(s.value);
        const QList<int> common = commonStarts(slices);
        qreal angle = 0;
        for (int i = 0; i < slices.size(); ++i) {
            const TPieLayoutSlice &s = slices[i];
            Info in;
            in.full = advance(fullText({pie, i}));
            in.entryFull = entriesTagged() ? advance(fullText({pie, i}, true)) : in.full;
            // A shortened name keeps more than it has in common with any
            // other name of the pie, so that no two read alike; and two
            // characters and "…" name nothing: three at least.
            in.prefix = qMax(kLeastKept, common[i] + 1);
            // Trailing spaces are not kept: take characters until enough show.
            int k = in.prefix;
            while (k < s.name.size() && cutName(s.name, k).size() - 1 < in.prefix) ++k;
            in.least = k < s.name.size() ? qMin(in.full, advance(cutName(s.name, k) + QLatin1Char(' ') + shareOf({pie, i}, false))) : in.full;
            in.entryLeast = !entriesTagged() ? in.least
                            : k < s.name.size() ? qMin(in.entryFull, advance(cutName(s.name, k) + QLatin1Char(' ') + shareOf({pie, i}, true)))
                                                : in.entryFull;
            const qreal span = p.sum > 0 ? 360.0 * std::fabs(s.value) / p.sum : 0;
            in.middle = angle + span / 2;
            angle += span;
            in.weight = 1 + (p.sum > 0 ? 100 * std::fabs(s.value) / p.sum : 0);
            p.slices << in;
            p.order << i;
        }
        // The biggest first, then by size; slices of about one size (within
        // a factor of two) from the pie's sides towards its top and bottom,
        // so that each takes the row next to the one before, farther out.
        p.biggest = -1;
        for (int i = 0; i < slices.size(); ++i)
            if (p.biggest < 0 || std::fabs(slices[i].value) > std::fabs(slices[p.biggest].value)) p.biggest = i;
        const auto size = [&](int i) {
            return i == p.biggest ? INT_MAX : p.sum > 0 ? int(std::floor(std::log2(std::fabs(slices[i].value) / p.sum + 1e-300))) : 0;
        };
        const auto side = [&](int i) { return std::fabs(std::cos(qDegreesToRadians(p.slices[i].middle))); };
        std::stable_sort(p.order.begin(), p.order.end(), [&](int x, int y) {
            const int a = size(x), b = size(y);
            return a != b ? a > b : side(x) < side(y);
        });
        return p;
    }

    // The name and share in at most width: the name ended in "…" where it
    // does not fit, never the share; empty where not even the start that
    // tells the name from the pie's others fits.
    QString fitted(const QPair<int, int> &ps, qreal width, bool entry = false) const
    {
        const TPieLayoutSlice &s = slice(ps);
        const Info &in = info(ps);
        const qreal full = entry ? in.entryFull : in.full, least = entry ? in.entryLeast : in.least;
        if (full <= width + 1e-6) return fullText(ps, entry);
        if (least >= full || width < least) return QString();
        const QString tail = QLatin1Char(' ') + shareOf(ps, entry);
        int lo = 1, hi = int(s.name.size()) - 1, best = 0;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (advance(cutName(s.name, mid) + tail) <= width) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        if (best == 0) return QString();
        const QString name = cutName(s.name, best);
        return name.size() - 1 >= in.prefix ? name + tail : QString();
    }

    // ---- the pies -------------------------------------------------------------------------

    // The pies in the room left of (or above) the legend's block, each in
    // its part: side by side, or one above the other in a room taller than
    // wide. Pies shown together are of one size, level with each other
    // (side by side) and their titles on one line.
    //
    // Two pies side by side divide the room evenly, or as the names round
    // each need it, where that names more.
    Arrangement arrange(const QRectF &all, const QRectF &block, Side side) const
    {
        QRectF room = all;
        if (side == Side::Left) room.setLeft(block.right());
        if (side == Side::Below) room.setBottom(block.top());
        const int count = int(m_request.pies.size());
        // Two pies compared stand side by side in a chart wider than high.
        const bool across = count > 1 ? all.width() >= all.height() : room.width() >= room.height();
        Arrangement a = arrangeIn(room, block, side, across, 0.5);
        if (count != 2 || !across || room.width() <= 0) return a;
        qreal need[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const PieInfo &pie = m_pies[k];
            for (int j = 0; j < pie.order.size() && j < 6; ++j) need[k] = qMax(need[k], pie.slices[pie.order[j]].full);
        }
        const qreal split = std::clamp((room.width() / 4 + need[0]) / (room.width() / 2 + need[0] + need[1]), 0.3, 0.7);
        if (std::fabs(split - 0.5) < 0.05) return a;
        Arrangement b = arrangeIn(room, block, side, across, split);
        return b.score > a.score + 1e-9 ? b : a;
    }
    Arrangement arrangeIn(const QRectF &room, const QRectF &block, Side side, bool across, qreal split) const
    {
        Arrangement a;
        const int count = int(m_request.pies.size());
        a.score = 0;
        if (count == 0 || room.width() <= 0 || room.height() <= 0) return a;
        QList<QRectF> parts, rows;
        bool titled = true;
        for (int k = 0; k < count; ++k) {
            if (across && count == 2) {
                const qreal left = room.width() * split;
                parts << (k == 0 ? QRectF(room.left(), room.top(), left, room.height())
                                 : QRectF(room.left() + left, room.top(), room.width() - left, room.height()));
            } else {
                parts << (across ? QRectF(room.left() + k * room.width() / count, room.top(), room.width() / count, room.height())
                                 : QRectF(room.left(), room.top() + k * room.height() / count, room.width(), room.height() / count));
            }
            rows << titleRow(k, parts[k]);
            titled = titled && !rows[k].isEmpty();
        }
        // Every pie titled, or none: the pies stand level.
        for (int k = 0; k < count; ++k) {
            if (!titled) rows[k] = QRectF();
            else parts[k].setTop(rows[k].bottom());
        }
        const QList<Attempt> pies = count == 1 ? QList<Attempt>{onePie(0, parts[0])} : piesOfOneSize(parts, across);
        for (int k = 0; k < count; ++k) {
            const Attempt &best = pies[k];
            a.layout.titles << titleOver(k, rows[k], best);
            a.layout.centres << best.centre;
            a.layout.radii << best.radius;
            a.layout.labels << best.labels;
            a.score += value(best, parts[k]);
            QList<bool> labelled(m_pies[k].slices.size(), false);
            for (const TPieLabel &l : best.labels) labelled[l.slice] = true;
            for (int i = 0; i < labelled.size(); ++i)
                if (!labelled[i]) a.layout.unlabelled.append({k, i});
        }
        // Side by side, the titles on one line: the highest one's.
        if (across && count > 1) {
            qreal top = 1e9;
            for (const QRectF &t : std::as_const(a.layout.titles))
                if (!t.isEmpty()) top = qMin(top, t.top());
            for (QRectF &t : a.layout.titles)
                if (!t.isEmpty()) t.moveTop(top);
        }
        if (side != Side::None) {
            sortBiggestFirst(a.layout.unlabelled);
            a.score += placeLegend(a.layout, block);
        }
        return a;
    }

    // The row at the top of a pie's part its title takes: the part's width,
    // one line high within the margin; none for a pie without a title or
    // where it would leave the pie too little room.
    QRectF titleRow(int k, const QRectF &part) const
    {
        const QString title = m_request.titles.value(k);
        if (title.isEmpty() || part.height() < 5 * lineHeight() || part.width() < advance(title) + 2 * m_sp.margin) return QRectF();
        return QRectF(part.left(), part.top(), part.width(), m_sp.margin + lineHeight());
    }
    // The title's box: centred over the pie as far as its row allows, just
    // above the pie and its labels, down to the row's top.
    QRectF titleOver(int k, const QRectF &row, const Attempt &pie) const
    {
        if (row.isEmpty()) return QRectF();
        const qreal w = advance(m_request.titles.value(k));
        const qreal x = std::clamp(pie.centre.x() - w / 2, row.left() + m_sp.margin, row.right() - m_sp.margin - w);
        qreal top = pie.centre.y() - pie.radius;
        for (const TPieLabel &l : pie.labels) top = qMin(top, qMin(l.box.top(), l.leader.boundingRect().top()));
        const qreal y = qMax(row.top() + m_sp.margin, top - m_sp.gap - lineHeight());
        return QRectF(x, y, w, lineHeight());
    }

    // What a pie's layout is worth: its slices named (each by its share and
    // one more, a whole name more than a shortened one, the biggest slice's
    // above all), and its size (a little: a pie half as large costs what
    // three small slices named are worth).
    double value(const Attempt &a, const QRectF &part) const
    {
        return a.score + (a.biggestNamed ? 100 : 0) + 6 * a.radius / largestIn(part);
    }

    // The largest radius a pie has in its part.
    qreal largestIn(const QRectF &part) const { return qMax<qreal>(1, qMin(part.width(), part.height()) / 2 - m_sp.margin); }

    // The pie's centre for a radius: the room beside the pie divided
    // between its sides as the names there need it.
    QPointF balanced(int k, const QRectF &part, qreal radius) const
    {
        qreal left = 0, right = 0;
        for (const Info &in : m_pies[k].slices) {
            qreal &side = std::fmod(in.middle, 360.0) < 180 ? right : left;
            side = qMax(side, in.full);
        }
        const qreal beside = radius + qMax<qreal>(m_sp.arm, radius * 0.1) + m_sp.elbow + m_sp.textGap;
        const qreal room = part.width() - 2 * m_sp.margin - 2 * beside;
        if (room <= 0 || left + right <= 0) return part.center();
        return QPointF(part.left() + m_sp.margin + beside + room * left / (left + right), part.center().y());
    }

    Attempt onePie(int k, const QRectF &part) const
    {
        const qreal largest = largestIn(part);
        const PieInfo &pie = m_pies[k];
        // As large as lets the most be named, down to two fifths of its
        // largest size (tried coarsely, then nearer the best), with its sides'
        // room as their names need it, in the middle of its part or nearer
        // one of its sides.
        Attempt best;
        bool first = true;
        auto consider = [&](Attempt &&a) {
            if (first || value(a, part) > value(best, part) + 1e-9) best = std::move(a);
            first = false;
        };
        for (qreal f : {1.0, 0.75, 0.55, 0.4}) consider(labelsAt(k, part, balanced(k, part, largest * f), largest * f));
        if (pie.slices.isEmpty()) return best;
        const qreal f = best.radius / largest;
        for (qreal g : {f - 0.1, f + 0.1})
            if (g > 0.39 && g < 1.01) consider(labelsAt(k, part, balanced(k, part, largest * g), largest * g));
        const qreal radius = best.radius;
        const qreal across = qMax<qreal>(0, part.width() / 2 - m_sp.margin - radius);
        const qreal down = qMax<qreal>(0, part.height() / 2 - m_sp.margin - radius);
        for (const QPointF &shift : {QPointF(), QPointF(-0.7 * across, 0), QPointF(0.7 * across, 0), QPointF(0, -0.7 * down), QPointF(0, 0.7 * down)})
            if (part.center() + shift != balanced(k, part, radius)) consider(labelsAt(k, part, part.center() + shift, radius));
        return best;
    }

    // Pies compared side by side (one above the other): one radius for all,
    // the one that names the most in all of them together, and one level
    // (one line down the middle), each pie along the row where it names
    // the most.
    QList<Attempt> piesOfOneSize(const QList<QRectF> &parts, bool across) const
    {
        const int count = int(parts.size());
        qreal largest = 1e9;
        for (const QRectF &part : parts) largest = qMin(largest, largestIn(part));
        auto worth = [&](const QList<Attempt> &pies) {
            double v = 0;
            for (int k = 0; k < count; ++k) v += value(pies[k], parts[k]);
            return v;
        };
        // Each pie at a radius, its centre balanced and moved by the shift
        // across the row (the same for all).
        auto at = [&](qreal radius, qreal level) {
            QList<Attempt> pies;
            for (int k = 0; k < count; ++k) {
                QPointF c = balanced(k, parts[k], radius);
                if (across) c.ry() += level;
                else c.rx() += level;
                pies << labelsAt(k, parts[k], c, radius);
            }
            return pies;
        };
        QList<Attempt> best;
        double bestWorth = -1;
        auto consider = [&](QList<Attempt> &&pies) {
            const double v = worth(pies);
            if (best.isEmpty() || v > bestWorth + 1e-9) {
                best = std::move(pies);
                bestWorth = v;
            }
        };
        for (qreal f : {1.0, 0.75, 0.55, 0.4}) consider(at(largest * f, 0));
        const qreal f = best.first().radius / largest;
        for (qreal g : {f - 0.1, f + 0.1})
            if (g > 0.39 && g < 1.01) consider(at(largest * g, 0));
        const qreal radius = best.first().radius;
        // One level for all: up or down (left or right) of the middle.
        qreal room = 1e9;
        for (const QRectF &part : parts) room = qMin(room, qMax<qreal>(0, (across ? part.height() : part.width()) / 2 - m_sp.margin - radius));
        for (qreal level : {-0.7 * room, 0.7 * room})
            if (level != 0) consider(at(radius, level));
        // Along the row each pie on its own: the middle of its part or nearer a side.
        for (int k = 0; k < count; ++k) {
            const qreal along = qMax<qreal>(0, (across ? parts[k].width() : parts[k].height()) / 2 - m_sp.margin - radius);
            for (qreal shift : {0.0, -0.7 * along, 0.7 * along}) {
                // The level kept, the place along the row moved.
                const QPointF c = across ? QPointF(parts[k].center().x() + shift, best[k].centre.y())
                                         : QPointF(best[k].centre.x(), parts[k].center().y() + shift);
                if (c == best[k].centre) continue;
                Attempt a = labelsAt(k, parts[k], c, radius);
                if (value(a, parts[k]) > value(best[k], parts[k]) + 1e-9) best[k] = std::move(a);
            }
        }
        return best;
    }

    // ---- the labels round one pie ---------------------------------------------------------

    // A pie being labelled: its place, the ring its leaders start in, the
    // rows its labels stand in and the labels placed so far.
    struct Round {
        int k;
        QPointF centre;
        qreal radius, arm, ring;
        QRectF inside;   // its part within the margins
        qreal h, step;   // a text's height; the rows are half a row apart
        int first, last;   // the rows within the part, counted from the pie's middle
        Board board;
    };
    // A slice to be labelled: where its leader starts and bends, which side
    // of the pie it is on, and the best shortened place found so far.
    struct Candidate {
        int i;
        const Info &in;
        QPointF edge, elbow;
        bool natural;   // on the right half of the pie
        int own;        // the row level with its elbow
        struct {
            QRectF box;
            QPolygonF leader;
            QRectF reach;
            bool rightAligned = false;
            qreal room = -1;
        } cut;
    };
    enum Kind { Natural, Other, Over };

    // The labels round a pie of this size and centre, the biggest slice
    // first (in the order of pieInfo), as far as they fit.
    Attempt labelsAt(int k, const QRectF &part, const QPointF &centre, qreal radius) const
    {
        Attempt a;
        a.radius = radius;
        a.centre = centre;
        const PieInfo &pie = m_pies[k];
        if (pie.sum <= 0) return a;
        const QRectF inside = part.adjusted(m_sp.margin, m_sp.margin, -m_sp.margin, -m_sp.margin);
        if (inside.isEmpty()) return a;
        const qreal h = lineHeight(), step = (h + m_sp.gap) / 2, arm = qMax<qreal>(m_sp.arm, radius * 0.1);
        Round r{k, centre, radius, arm, radius + arm, inside, h, step,
                int(std::ceil((inside.top() + h / 2 - centre.y()) / step)), int(std::floor((inside.bottom() - h / 2 - centre.y()) / step)),
                Board(inside, h, m_sp.gap)};
        if (r.first > r.last) return a;
        int misses = 0;
        for (int i : pie.order) {
            if (misses >= kGiveUp) break;
            if (!labelSlice(r, i)) {
                ++misses;
                continue;
            }
            misses = 0;
            const Info &in = pie.slices[i];
            if (i == pie.biggest) a.biggestNamed = true;
            // A label counts with its slice's share, and a shortened one half.
            a.score += in.weight * (r.board.labels.last().shortened ? 0.5 : 1);
        }
        a.labels = r.board.labels;
        // No label for a slice smaller than one without a label (the
        // legend, or the list beside the chart, names the rest, biggest
        // first). The slices without one then try again, biggest first, in
        // the room the labels that gave way leave.
        if (biggestLabelledFirst(a, k)) {
            Board board(inside, h, m_sp.gap);
            for (const TPieLabel &l : std::as_const(a.labels)) board.add(l, l.leader.boundingRect().adjusted(-1, -1, 1, 1));
            r.board = std::move(board);
            QList<int> rest;
            for (int i = 0; i < pie.slices.size(); ++i)
                if (std::none_of(a.labels.begin(), a.labels.end(), [i](const TPieLabel &l) { return l.slice == i; })) rest << i;
            std::stable_sort(rest.begin(), rest.end(), [&](int x, int y) { return share({k, x}) > share({k, y}); });
            for (int i : std::as_const(rest)) {
                if (!labelSlice(r, i)) break;
                if (i == pie.biggest) a.biggestNamed = true;
                a.score += pie.slices[i].weight * (r.board.labels.last().shortened ? 0.5 : 1);
            }
            a.labels = r.board.labels;
            biggestLabelledFirst(a, k);
        }
        return a;
    }

    // Drops the labels of slices smaller than one without a label; true where it dropped any.
    bool biggestLabelledFirst(Attempt &a, int k) const
    {
        QList<bool> labelled(m_pies[k].slices.size(), false);
        for (const TPieLabel &l : a.labels) labelled[l.slice] = true;
        double limit = -1;
        for (int i = 0; i < labelled.size(); ++i)
            if (!labelled[i]) limit = qMax(limit, share({k, i}));
        return a.labels.removeIf([&](const TPieLabel &l) {
                   if (share({k, l.slice}) >= limit) return false;
                   a.score -= m_pies[k].slices[l.slice].weight * (l.shortened ? 0.5 : 1);
                   return true;
               }) > 0;
    }

    // Gives a slice its label: whole in the nearest place that has room for
    // it (placesByDistance), else shortened in the place that shows the
    // most of its name. False where it has no place.
    bool labelSlice(Round &r, int i) const
    {
        const Info &in = m_pies[r.k].slices[i];
        const qreal rad = qDegreesToRadians(in.middle);
        const QPointF dir(std::sin(rad), -std::cos(rad));
        Candidate c{i, in, r.centre + dir * r.radius, r.centre + dir * r.ring, std::fmod(in.middle, 360.0) < 180, 0, {}};
        if (!within(r.inside, c.elbow)) return false;
        c.own = std::clamp(int(std::lround((c.elbow.y() - r.centre.y()) / r.step)), r.first, r.last);
        if (placesByDistance(r, c)) return true;
        return placeShortened(r, c);
    }

    // The places by how far they are from the slice's own: rows nearer
    // first, its own side before above or below the pie and before the
    // other side. The rows lie at half lines from the pie's middle, so that
    // labels of neighbouring slices stack without gaps. True when one took
    // the whole label.
    bool placesByDistance(Round &r, Candidate &c) const
    {
        static constexpr struct {
            Kind kind;
            int after;   // rows farther the kind is taken at (counting both sides)
        } kinds[] = {{Natural, 0}, {Over, 6}, {Other, 12}};
        const int rows = 2 * qMax(c.own - r.first, r.last - c.own) + 1;
        for (int n = 0; n < rows + 12; ++n)
            for (const auto &[kind, after] : kinds) {
                int row;
                if (n < after || !nthRow(r, c, n - after, &row)) continue;
                if (kind == Over ? placeOver(r, c, row) : placeBeside(r, c, row, (kind == Natural) == c.natural)) return true;
            }
        return false;
    }

    // The n-th row out from the slice's own, one side, then the other
    // (first away from the pie's middle).
    static bool nthRow(const Round &r, const Candidate &c, int n, int *row)
    {
        *row = c.own + (n % 2 ? (n + 1) / 2 : -(n / 2));
        if (c.elbow.y() < r.centre.y() + c.own * r.step) *row = c.own - (*row - c.own);
        return *row >= r.first && *row <= r.last;
    }

    // How far a row's band (with its gaps) stays from the pie's middle, up or down.
    qreal bandDistance(const Round &r, qreal y) const
    {
        const qreal top = y - r.h / 2 - m_sp.gap, bottom = y + r.h / 2 + m_sp.gap;
        return r.centre.y() >= top && r.centre.y() <= bottom ? 0 : qMin(std::fabs(top - r.centre.y()), std::fabs(bottom - r.centre.y()));
    }

    // Above or below the pie: the text over (under) the leader's end,
    // outwards from there (as beside it), leaving the room towards 12 (6)
    // o'clock to the leaders of the slices there.
    bool placeOver(Round &r, Candidate &c, int row) const
    {
        const qreal y = r.centre.y() + row * r.step;
        if (bandDistance(r, y) < r.ring + m_sp.gap) return false;
        const bool above = y < r.centre.y();
        const QPointF end(c.elbow.x(), above ? y + r.h / 2 + m_sp.textGap : y - r.h / 2 - m_sp.textGap);
        const qreal w = qMin(c.in.full, r.inside.width());
        const qreal left = c.natural ? std::clamp(end.x() - m_sp.elbow, r.inside.left(), r.inside.right() - w)
                                     : std::clamp(end.x() + m_sp.elbow - w, r.inside.left(), r.inside.right() - w);
        return offer(r, c, end, left, r.inside.width(), y, false);
    }

    // Beside the pie, on the slice's own side or the other: the text clear
    // of the pie at its height, after the leader's level part.
    bool placeBeside(Round &r, Candidate &c, int row, bool right) const
    {
        const qreal y = r.centre.y() + row * r.step;
        const qreal dy = bandDistance(r, y);
        const qreal clear = dy < r.ring ? std::sqrt(r.ring * r.ring - dy * dy) + m_sp.gap : -1e9;
        if (right) {
            const qreal x = qMax(c.elbow.x() + m_sp.elbow, r.centre.x() + clear - m_sp.textGap);
            return offer(r, c, QPointF(x, y), x + m_sp.textGap, r.inside.right() - x - m_sp.textGap, y, false);
        }
        const qreal x = qMin(c.elbow.x() - m_sp.elbow, r.centre.x() - clear + m_sp.textGap);
        return offer(r, c, QPointF(x, y), x - m_sp.textGap, x - m_sp.textGap - r.inside.left(), y, true);
    }

    // A place: the end of the leader, the text's box from there (its room
    // up to the part's edge) and whether the text ends there. Takes the
    // label where its whole text fits; where only a shortened one does and
    // shows more than the best so far, keeps it as that. True when taken.
    bool offer(Round &r, Candidate &c, const QPointF &end, qreal left, qreal room, qreal y, bool rightAligned) const
    {
        const Info &in = c.in;
        if (room < in.least || (room < in.full && room <= c.cut.room)) return false;
        if (!within(r.inside, end)) return false;
        const qreal w = qMin(in.full, room);
        const QRectF box(rightAligned ? left - w : left, y - r.h / 2, w, r.h);
        if (!within(r.inside, box)) return false;
        const QRectF padded = box.adjusted(-m_sp.gap, -m_sp.gap, m_sp.gap, m_sp.gap);
        // Off the ring the leaders start in, where they would cross it.
        if (diskHits(padded, r.centre, r.ring)) return false;
        // A bent leader stays off the ring too, where it would cross the
        // leaders of the slices beside.
        if (end != c.elbow && distance(QLineF(c.elbow, end), r.centre) < r.ring - 0.5) return false;
        const QPolygonF leader{c.edge, c.elbow, end};
        if (leaderHits(leader, box)) return false;
        const QRectF reach = leader.boundingRect().adjusted(-1, -1, 1, 1);
        if (!r.board.free(padded, leader, reach)) return false;
        if (room < in.full) {
            c.cut = {box, leader, reach, rightAligned, room};
            return false;
        }
        r.board.add({r.k, c.i, fullText({r.k, c.i}), box, rightAligned, leader}, reach);
        return true;
    }

    // The label shortened to the best place kept by offer, if any.
    bool placeShortened(Round &r, const Candidate &c) const
    {
        if (c.cut.room < 0) return false;
        const QString text = fitted({r.k, c.i}, c.cut.room);
        if (text.isEmpty()) return false;
        QRectF box = c.cut.box;
        box.setWidth(advance(text));
        if (c.cut.rightAligned) box.moveRight(c.cut.box.right());
        r.board.add({r.k, c.i, text, box, c.cut.rightAligned, c.cut.leader, true}, c.cut.reach);
        return true;
    }

    // ---- the legend -----------------------------------------------------------------------

    // The narrowest an entry may be: its swatch and its text.
    qreal entryWidth(qreal text) const { return swatch() + 2 * m_sp.gap + text + 3 * m_sp.gap; }

    // A slice's part of its pie (the pies' units differ).
    double share(const QPair<int, int> &ps) const
    {
        const double sum = m_pies[ps.first].sum;
        return sum > 0 ? std::fabs(slice(ps).value) / sum : 0;
    }

    void sortBiggestFirst(QList<QPair<int, int>> &entries) const
    {
        std::stable_sort(entries.begin(), entries.end(), [this](const QPair<int, int> &a, const QPair<int, int> &b) {
            return share(a) > share(b);
        });
    }

    // The legend's block for these slices: at the left as wide as their
    // columns, or at the bottom as high as their rows, within part of the
    // chart (and within all but a room half again as long as wide for the
    // pies in a long chart); empty where not one entry fits.
    QRectF legendBlock(QList<QPair<int, int>> entries, Side side, qreal part) const
    {
        if (entries.isEmpty()) return QRectF();
        const QSizeF size = m_request.size;
        // The widest entry, and the narrowest one can be.
        qreal widest = 0, least = 1e9;
        for (const auto &e : entries) {
            widest = qMax(widest, entryWidth(info(e).entryFull));
            least = qMin(least, entryWidth(info(e).entryLeast));
        }
        const qreal rowH = rowHeight();
        if (side == Side::Left) {
            const int rows = int((size.height() - 2 * m_sp.margin) / rowH);
            if (rows < 1) return QRectF();
            const int columns = int((entries.size() + rows - 1) / rows);
            const qreal limit = qMax(part * size.width(), size.width() - 1.5 * size.height()) - m_sp.margin;
            qreal width = columns * widest;
            // As many whole columns as the part takes, the names shortened to them.
            if (width > limit) width = qMin(limit, qMax(1, int(limit / widest)) * widest);
            if (width < least) return QRectF();
            return QRectF(m_sp.margin, m_sp.margin, width, size.height() - 2 * m_sp.margin);
        }
        const qreal across = size.width() - 2 * m_sp.margin;
        if (across < least) return QRectF();
        const int columns = qMax(1, int(across / widest));
        const int rows = int((entries.size() + columns - 1) / columns);
        const int fit = int((qMax(part * size.height(), size.height() - 1.5 * size.width()) - m_sp.margin) / rowH);
        const qreal height = qMin(rows, fit) * rowH;
        if (height < rowH) return QRectF();
        return QRectF(m_sp.margin, size.height() - m_sp.margin - height, across, height);
    }

    // The slices without a label, biggest first, in columns in the block,
    // each column as wide as its widest entry: as many as it holds, the
    // names in a column too narrow for them shortened. Returns what they are
    // worth.
    //
    // With more than one pie the entries go by pie, each pie's together,
    // biggest first: which are named is chosen biggest share first over
    // all pies, as many as the block holds in that order.
    double placeLegend(TPieLayout &out, const QRectF &block) const
    {
        double worth = placeEntries(out, block, out.unlabelled);
        if (m_request.pies.size() < 2 || out.legend.isEmpty()) return worth;
        for (qsizetype n = out.legend.size(); n > 0;) {
            QList<QPair<int, int>> chosen = out.unlabelled.mid(0, n);
            std::stable_sort(chosen.begin(), chosen.end(), [](const QPair<int, int> &a, const QPair<int, int> &b) { return a.first < b.first; });
            worth = placeEntries(out, block, chosen);
            if (out.legend.size() == n) return worth;
            n = qMin(n - 1, out.legend.size());
        }
        out.legend.clear();
        return 0;
    }
    double placeEntries(TPieLayout &out, const QRectF &block, const QList<QPair<int, int>> &entries) const
    {
        out.legend.clear();
        const int rows = int((block.height() + 0.5) / rowHeight());
        if (rows < 1 || entries.isEmpty()) return 0;
        const qreal top = block.top() + qMax<qreal>(0, (block.height() - qMin<qsizetype>(rows, entries.size()) * rowHeight()) / 2);
        const qreal s = swatch();
        double worth = 0;
        qreal x = block.left();
        for (int i = 0; i < entries.size() && block.right() - x > 0;) {
            qreal widest = 0;
            for (int j = i; j < entries.size() && j < i + rows; ++j) widest = qMax(widest, entryWidth(info(entries[j]).entryFull));
            const qreal column = qMin(widest, block.right() - x);
            const qreal textX = x + s + 2 * m_sp.gap;
            // A name is shortened only in the first column, where the block
            // has no room for it whole; past it, an entry that has no room
            // whole ends the legend.
            const bool first = x == block.left();
            int row = 0;
            for (; row < rows && i < entries.size(); ++i) {
                // Biggest first: where one has no room, the smaller ones
                // after it are not named either.
                const QString text = fitted(entries[i], x + column - 3 * m_sp.gap - textX, true);
                if (text.isEmpty() || (!first && text != fullText(entries[i], true))) break;
                const qreal y = top + row * rowHeight();
                TPieLegendEntry e;
                e.pie = entries[i].first;
                e.slice = entries[i].second;
                e.text = text;
                e.swatch = QRectF(x, y + (rowHeight() - s) / 2, s, s);
                e.box = QRectF(textX, y + m_sp.gap / 2, advance(text), lineHeight());
                out.legend << e;
                worth += entryWorth(entries[i], text);
                ++row;
            }
            if (row == 0) break;
            x += column;
        }
        return worth;
    }

    // ---- the whole picture ----------------------------------------------------------------

    // The bigger a slice, the sooner it is named: a label of a slice
    // smaller than one named nowhere gives way, and the legend (in the
    // block, or beside the pies where none is given) is placed again in the
    // room that leaves, until no slice is named before a bigger one.
    void biggerNamedFirst(Arrangement &a, const QRectF &block) const
    {
        for (double dropped; (dropped = dropPastFirstUnnamed(a.layout)) > 0;) {
            a.score -= dropped + legendWorth(a.layout);
            a.layout.legend.clear();
            if (block.isEmpty()) legendBeside(a);
            else a.score += placeLegend(a.layout, block);
        }
    }

    double legendWorth(const TPieLayout &out) const
    {
        double worth = 0;
        for (const TPieLegendEntry &e : out.legend) worth += entryWorth({e.pie, e.slice}, e.text);
        return worth;
    }
    // What an entry of the legend is worth: its slice's share and one more,
    // a whole name three times a shortened one.
    double entryWorth(const QPair<int, int> &ps, const QString &text) const
    {
        return info(ps).weight * (text == fullText(ps, true) ? 0.3 : 0.1);
    }

    // Drops the labels of the slices smaller than the biggest slice of their
    // pie that neither a label nor the legend names, and takes them into
    // the slices without a label. Returns what the dropped labels were
    // worth (0 where it dropped none).
    double dropPastFirstUnnamed(TPieLayout &out) const
    {
        QList<QList<bool>> named;
        for (const PieInfo &p : m_pies) named.append(QList<bool>(p.slices.size(), false));
        for (const TPieLabel &l : out.labels) named[l.pie][l.slice] = true;
        for (const TPieLegendEntry &e : out.legend) named[e.pie][e.slice] = true;
        QList<double> limit(named.size(), -1);   // the share of each pie's biggest slice named nowhere
        for (int k = 0; k < named.size(); ++k)
            for (int i = 0; i < named[k].size(); ++i)
                if (!named[k][i]) limit[k] = qMax(limit[k], share({k, i}));
        double dropped = 0;
        out.labels.removeIf([&](const TPieLabel &l) {
            if (share({l.pie, l.slice}) >= limit[l.pie]) return false;
            dropped += info({l.pie, l.slice}).weight * (l.shortened ? 0.5 : 1);
            return true;
        });
        if (dropped <= 0) return 0;
        out.unlabelled.clear();
        QList<QList<bool>> labelled;
        for (const PieInfo &p : m_pies) labelled.append(QList<bool>(p.slices.size(), false));
        for (const TPieLabel &l : out.labels) labelled[l.pie][l.slice] = true;
        for (int k = 0; k < labelled.size(); ++k)
            for (int i = 0; i < labelled[k].size(); ++i)
                if (!labelled[k][i]) out.unlabelled.append({k, i});
        sortBiggestFirst(out.unlabelled);
        return dropped;
    }

    // What the pies, their labels and their leaders cover.
    static QRectF content(const TPieLayout &out)
    {
        QRectF c;
        for (int k = 0; k < out.centres.size(); ++k)
            c |= QRectF(out.centres[k] - QPointF(out.radii[k], out.radii[k]), QSizeF(2 * out.radii[k], 2 * out.radii[k]));
        for (const TPieLabel &l : out.labels) c |= l.box | l.leader.boundingRect();
        for (const QRectF &t : out.titles) c |= t;
        return c;
    }

    // The legend in the widest of the room left of, right of, above or
    // below what the pies and their labels cover: where it names the most.
    void legendBeside(Arrangement &a) const
    {
        const QRectF c = content(a.layout);
        const QSizeF size = m_request.size;
        const QRectF strips[] = {QRectF(QPointF(m_sp.margin, m_sp.margin), QPointF(c.left() - m_sp.beside, size.height() - m_sp.margin)),
                                 QRectF(QPointF(c.right() + m_sp.beside, m_sp.margin), QPointF(size.width() - m_sp.margin, size.height() - m_sp.margin)),
                                 QRectF(QPointF(m_sp.margin, m_sp.margin), QPointF(size.width() - m_sp.margin, c.top() - m_sp.beside)),
                                 QRectF(QPointF(m_sp.margin, c.bottom() + m_sp.beside), QPointF(size.width() - m_sp.margin, size.height() - m_sp.margin))};
        double best = 0;
        QList<TPieLegendEntry> legend;
        for (int s = 0; s < 4; ++s) {
            const QRectF &strip = strips[s];
            if (strip.width() <= 0 || strip.height() <= 0) continue;
            TPieLayout trial;
            trial.unlabelled = a.layout.unlabelled;
            double worth = placeLegend(trial, strip);
            // What one strip has no room for, in the one across the pies
            // from it (below what stands above them, ...), where the
            // entries stay each pie's together.
            if (!trial.legend.isEmpty() && trial.legend.size() < trial.unlabelled.size()) {
                const QRectF &opposite = strips[s ^ 1];
                TPieLayout rest;
                for (const QPair<int, int> &ps : std::as_const(trial.unlabelled))
                    if (std::none_of(trial.legend.begin(), trial.legend.end(), [&](const TPieLegendEntry &e) { return e.pie == ps.first && e.slice == ps.second; }))
                        rest.unlabelled << ps;
                if (opposite.width() > 0 && opposite.height() > 0 && rest.unlabelled.size() < trial.unlabelled.size()) {
                    const double more = placeLegend(rest, opposite);
                    TPieLayout both = trial;
                    both.legend << rest.legend;
                    if (more > 0 && (m_request.pies.size() < 2 || groupedByPie(both.legend))) {
                        trial.legend = both.legend;
                        worth += more;
                    }
                }
            }
            if (worth > best) {
                best = worth;
                legend = trial.legend;
            }
        }
        a.layout.legend = legend;
        a.score += best;
    }
    static bool groupedByPie(const QList<TPieLegendEntry> &legend)
    {
        for (int j = 1; j < legend.size(); ++j)
            if (legend[j].pie < legend[j - 1].pie) return false;
        return true;
    }

    // The legend next to the pies and their labels, and the two together in
    // the middle of the chart along the side they stand by each other.
    void gather(TPieLayout &out) const
    {
        const QRectF c = content(out);
        QRectF legend;
        for (const TPieLegendEntry &e : out.legend) legend |= e.swatch | e.box;
        if (c.isEmpty() || legend.isEmpty()) return;
        const QSizeF size = m_request.size;
        QPointF toPies, toLegend;
        if (legend.right() <= c.left() || legend.left() >= c.right()) {
            toLegend.setX(legend.right() <= c.left() ? c.left() - m_sp.beside - legend.right() : c.right() + m_sp.beside - legend.left());
            const QRectF group = c | legend.translated(toLegend);
            const qreal by = (size.width() - group.right() - group.left()) / 2;
            toPies.setX(by);
            toLegend.rx() += by;
        } else if (legend.bottom() <= c.top() || legend.top() >= c.bottom()) {
            toLegend.setY(legend.bottom() <= c.top() ? c.top() - m_sp.beside - legend.bottom() : c.bottom() + m_sp.beside - legend.top());
            const QRectF group = c | legend.translated(toLegend);
            const qreal by = (size.height() - group.bottom() - group.top()) / 2;
            toPies.setY(by);
            toLegend.ry() += by;
            // Under (over) the pies' middle.
            toLegend.setX(std::clamp((c.left() + c.right() - legend.left() - legend.right()) / 2, m_sp.margin - legend.left(),
                                     size.width() - m_sp.margin - legend.right()));
        }
        for (QPointF &centre : out.centres) centre += toPies;
        for (QRectF &t : out.titles)
            if (!t.isEmpty()) t.translate(toPies);
        for (TPieLabel &l : out.labels) translate(l, toPies);
        for (TPieLegendEntry &e : out.legend) {
            e.swatch.translate(toLegend);
            e.box.translate(toLegend);
        }
    }

    // A shortened label whose whole text has room somewhere in the chart
    // that a straight leader from its slice reaches (crossing no pie, text
    // or other leader) goes there whole.
    void wholeWhereRoom(Arrangement &a) const
    {
        TPieLayout &out = a.layout;
        for (bool moved = true; moved;) {
            moved = false;
            for (int j = 0; j < out.labels.size(); ++j) {
                TPieLabel &l = out.labels[j];
                if (!l.shortened) continue;
                const QPair<int, int> ps{l.pie, l.slice};
                const TPieLabel rest = l;
                l.box = QRectF();
                l.leader.clear();
                const std::optional<TPieLabel> there = roomFor(out, l.pie, l.slice, info(ps).full);
                if (there) {
                    l = *there;
                    l.text = fullText(ps);
                    moved = true;
                } else {
                    l = rest;
                }
            }
        }
        entriesWholeWhereRoom(out);
    }

    // A shortened entry of the legend likewise becomes a whole label, the
    // entries below it in its column moving up a row: the biggest of its
    // pie's entries (no slice has a label while a bigger one of its pie
    // has none).
    void entriesWholeWhereRoom(TPieLayout &out) const
    {
        for (int j = 0; j < out.legend.size(); ++j) {
            const TPieLegendEntry e = out.legend[j];
            const QPair<int, int> ps{e.pie, e.slice};
            if (e.text == fullText(ps, true) || !biggerLabelled(out, ps)) continue;
            out.legend.removeAt(j);
            std::optional<TPieLabel> there = roomFor(out, e.pie, e.slice, info(ps).full);
            if (!there) {
                out.legend.insert(j, e);
                continue;
            }
            there->text = fullText(ps);
            out.labels << *there;
            // The entries below it in its column (the rows that follow on).
            qreal below = e.swatch.top() + rowHeight();
            for (int m = j; m < out.legend.size(); ++m)
                if (out.legend[m].swatch.left() == e.swatch.left() && std::fabs(out.legend[m].swatch.top() - below) < 0.5) {
                    below += rowHeight();
                    out.legend[m].swatch.translate(0, -rowHeight());
                    out.legend[m].box.translate(0, -rowHeight());
                }
            --j;
        }
    }

    // Whether every slice of the pie bigger than this one has a label.
    bool biggerLabelled(const TPieLayout &out, const QPair<int, int> &ps) const
    {
        QList<bool> labelled(m_pies[ps.first].slices.size(), false);
        for (const TPieLabel &l : out.labels)
            if (l.pie == ps.first) labelled[l.slice] = true;
        for (int i = 0; i < labelled.size(); ++i)
            if (!labelled[i] && share({ps.first, i}) > share(ps)) return false;
        return true;
    }

    // ---- a place anywhere in the chart ------------------------------------------------------

    // A place for a text, with the end of a straight leader to it.
    struct Spot {
        QRectF box;
        QPointF end;
        bool rightAligned;
        qreal length;
    };

    // Where a text of this width stands whole with a straight leader from
    // its slice's middle, the shortest such leader; none where the chart has
    // no such room.
    std::optional<TPieLabel> roomFor(const TPieLayout &out, int k, int i, qreal width) const
    {
        const QRectF inside = QRectF(QPointF(0, 0), m_request.size).adjusted(m_sp.margin, m_sp.margin, -m_sp.margin, -m_sp.margin);
        const qreal h = lineHeight();
        if (inside.width() < width || inside.height() < h) return std::nullopt;
        const qreal rad = qDegreesToRadians(m_pies[k].slices[i].middle);
        const QPointF dir(std::sin(rad), -std::cos(rad));
        const QPointF edge = out.centres[k] + dir * out.radii[k];
        QList<Spot> spots;
        for (qreal y = inside.top(); y + h <= inside.bottom(); y += 1) {
            qreal from = inside.left();
            for (const auto &[l, r] : takenAt(out, y - m_sp.gap, y + h + m_sp.gap)) {
                if (l > from) spotsIn(from, qMin(l, inside.right()), y, width, edge, &spots);
                from = qMax(from, r);
                if (from >= inside.right()) break;
            }
            if (from < inside.right()) spotsIn(from, inside.right(), y, width, edge, &spots);
        }
        std::sort(spots.begin(), spots.end(), [](const Spot &a, const Spot &b) { return a.length < b.length; });
        for (const Spot &s : std::as_const(spots))
            if (leaderClear(out, k, edge, dir, s)) return TPieLabel{k, i, QString(), s.box, s.rightAligned, QPolygonF{edge, s.end}};
        return std::nullopt;
    }

    // What the texts, leaders, legend, titles and pies take of a band of the
    // chart: their spans across it, sorted by where they start.
    QList<QPair<qreal, qreal>> takenAt(const TPieLayout &out, qreal top, qreal bottom) const
    {
        QList<QPair<qreal, qreal>> taken;
        for (const TPieLabel &o : out.labels) {
            if (o.box.isEmpty()) continue;
            if (o.box.bottom() > top && o.box.top() < bottom) taken.append({o.box.left() - m_sp.gap, o.box.right() + m_sp.gap});
            for (int s = 0; s + 1 < o.leader.size(); ++s) {
                qreal l, r;
                if (spanAt(QLineF(o.leader[s], o.leader[s + 1]), top, bottom, &l, &r)) taken.append({l - 1, r + 1});
            }
        }
        for (const QRectF &box : fixedTexts(out))
            if (box.bottom() > top && box.top() < bottom) taken.append({box.left() - m_sp.gap, box.right() + m_sp.gap});
        for (int p = 0; p < out.centres.size(); ++p) {
            const QPointF c = out.centres[p];
            const qreal r = out.radii[p] + m_sp.gap;
            const qreal dy = c.y() >= top && c.y() <= bottom ? 0 : qMin(std::fabs(top - c.y()), std::fabs(bottom - c.y()));
            if (dy < r) {
                const qreal half = std::sqrt(r * r - dy * dy);
                taken.append({c.x() - half, c.x() + half});
            }
        }
        std::sort(taken.begin(), taken.end());
        return taken;
    }

    // The texts no label moves: the legend (as one block) and the pies' titles.
    static QList<QRectF> fixedTexts(const TPieLayout &out)
    {
        QRectF legend;
        for (const TPieLegendEntry &e : out.legend) legend |= e.swatch | e.box;
        QList<QRectF> boxes;
        if (!legend.isEmpty()) boxes << legend;
        for (const QRectF &t : out.titles)
            if (!t.isEmpty()) boxes << t;
        return boxes;
    }

    // The places a free stretch of a row offers a text of this width:
    // above or below the slice's middle with the leader ending under (over)
    // the text; right of it, the text starting after the leader; left of
    // it, the text ending before.
    void spotsIn(qreal from, qreal to, qreal y, qreal width, const QPointF &edge, QList<Spot> *spots) const
    {
        if (to - from < width) return;
        const qreal h = lineHeight(), yMid = y + h / 2;
        const qreal overX = std::clamp(edge.x() - width / 2, from, to - width);
        if (overX <= edge.x() && overX + width >= edge.x()) {
            if (y + h + m_sp.textGap <= edge.y()) {
                const QPointF end(edge.x(), y + h + m_sp.textGap);
                spots->append({QRectF(overX, y, width, h), end, false, QLineF(edge, end).length()});
            } else if (y - m_sp.textGap >= edge.y()) {
                const QPointF end(edge.x(), y - m_sp.textGap);
                spots->append({QRectF(overX, y, width, h), end, false, QLineF(edge, end).length()});
            }
        }
        const qreal startX = std::clamp(edge.x() + m_sp.textGap, from, to - width);
        if (startX - m_sp.textGap >= edge.x() - 1e-9) {
            const QPointF end(startX - m_sp.textGap, yMid);
            spots->append({QRectF(startX, y, width, h), end, false, QLineF(edge, end).length()});
        }
        const qreal endX = std::clamp(edge.x() - m_sp.textGap, from + width, to);
        if (endX + m_sp.textGap <= edge.x() + 1e-9) {
            const QPointF end(endX + m_sp.textGap, yMid);
            spots->append({QRectF(endX - width, y, width, h), end, true, QLineF(edge, end).length()});
        }
    }

    // Whether a straight leader from the slice's edge reaches the spot: out
    // of its own pie, past every other one, through no text and crossing
    // no other leader.
    bool leaderClear(const TPieLayout &out, int k, const QPointF &edge, const QPointF &dir, const Spot &s) const
    {
        const QLineF line(edge, s.end);
        if (QPointF::dotProduct(s.end - edge, dir) <= 0) return false;
        if (distance(line, out.centres[k]) < out.radii[k] - 0.5) return false;
        for (int p = 0; p < out.centres.size(); ++p)
            if (p != k && distance(line, out.centres[p]) < out.radii[p] + 1) return false;
        if (segmentHits(line, s.box)) return false;
        for (const QRectF &box : fixedTexts(out))
            if (segmentHits(line, box.adjusted(-m_sp.gap, -m_sp.gap, m_sp.gap, m_sp.gap))) return false;
        const QPolygonF leader{edge, s.end};
        for (const TPieLabel &o : out.labels) {
            if (o.box.isEmpty()) continue;
            if (segmentHits(line, o.box.adjusted(-1, -1, 1, 1)) || leadersCross(leader, o.leader)) return false;
        }
        return true;
    }
    const TPieLayoutRequest &m_request;
    QFontMetricsF m_fm;
    Spacing m_sp;
    QList<PieInfo> m_pies;
};
} // namespace

TPieLayout LayoutPies(const TPieLayoutRequest &request)
{
    TPieLayout out = Layouter(request).run();
    out.size = request.size;
    return out;
}
