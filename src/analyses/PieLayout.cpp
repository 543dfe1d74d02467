#include "analyses/PieLayout.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {
constexpr qreal kMargin = 4;     // from the chart's edges
constexpr qreal kGap = 2;        // between two texts, and between a text and a pie
constexpr qreal kElbow = 8;      // the leader's level part
constexpr qreal kTextGap = 2;    // between the leader's end and its text
constexpr qreal kBeside = 12;    // between the legend and the pies' labels
// Slices in a row that find no place for a label: the smaller ones after
// them find none either (the room round the pie is taken).
constexpr int kGiveUp = 24;
const QChar kEllipsis(0x2026);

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
    explicit Layouter(const TPieLayoutRequest &r) : m_request(r), m_fm(r.font)
    {
        for (const QList<TPieLayoutSlice> &pie : r.pies) m_pies << pieInfo(pie);
    }

    TPieLayout run()
    {
        const QRectF all(QPointF(0, 0), m_request.size);
        Arrangement best = arrange(all, QRectF(), Side::None);
        if (m_request.legendInside && !best.layout.unlabelled.isEmpty()) {
            // The legend in the room the pies and their labels leave.
            sortBiggestFirst(best.layout.unlabelled);
            legendBeside(best);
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
                if (a.score > best.score + 1e-9) best = std::move(a);
            }
        }
        if (!best.layout.legend.isEmpty()) gather(best.layout);
        wholeWhereRoom(best);
        return best.layout;
    }

private:
    enum class Side { None, Left, Below };

    struct Info {
        qreal full = 0;      // the name and share
        qreal least = 0;     // the shortest shortened text; the full one where the name cannot be shortened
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
        explicit Board(const QRectF &room) : top(room.top()), rows(int(room.height() / kBand) + 2) {}
        static constexpr qreal kBand = 16;
        qreal top;
        QList<QList<int>> rows;
        QList<TPieLabel> labels;
        QList<QRectF> reaches;   // round each label's leader
        mutable QList<int> seen;  // the last look each label was looked at in
        mutable int look = 0;

        int row(qreal y) const { return int(std::clamp<qreal>((y - top) / kBand, 0, rows.size() - 1)); }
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
            const QRectF padded = l.box.adjusted(-kGap, -kGap, kGap, kGap);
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

    qreal advance(const QString &s) const { return m_fm.horizontalAdvance(s); }
    qreal lineHeight() const { return m_fm.height(); }
    qreal rowHeight() const { return lineHeight() + kGap; }
    qreal swatch() const { return qMax<qreal>(8, lineHeight() * 0.6); }

    const TPieLayoutSlice &slice(const QPair<int, int> &ps) const { return m_request.pies[ps.first][ps.second]; }
    const Info &info(const QPair<int, int> &ps) const { return m_pies[ps.first].slices[ps.second]; }
    static QString fullText(const TPieLayoutSlice &s) { return s.name.isEmpty() ? s.share : s.name + QLatin1Char(' ') + s.share; }

    // The first k characters of a name ended in "…" ("梅酒…", not "梅酒 …").
    static QString cutName(const QString &name, int k)
    {
        if (k > 0 && k < name.size() && name[k - 1].isHighSurrogate()) --k;
        return name.left(k).trimmed() + kEllipsis;
    }

    PieInfo pieInfo(const QList<TPieLayoutSlice> &slices) const
    {
        PieInfo p;
        for (const TPieLayoutSlice &s : slices) p.sum += std::fabs(s.value);
        // A shortened name keeps more than it has in common with any other
        // name of the pie, so that no two read alike: the longest common
        // start of a name is with one of its neighbours in sorted order.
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
        qreal angle = 0;
        for (int i = 0; i < slices.size(); ++i) {
            const TPieLayoutSlice &s = slices[i];
            Info in;
            in.full = advance(fullText(s));
            in.prefix = qMax(2, common[i] + 1);
            // Trailing spaces are not kept: take characters until enough show.
            int k = in.prefix;
            while (k < s.name.size() && cutName(s.name, k).size() - 1 < in.prefix) ++k;
            in.least = k < s.name.size() ? qMin(in.full, advance(cutName(s.name, k) + QLatin1Char(' ') + s.share)) : in.full;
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
    QString fitted(const QPair<int, int> &ps, qreal width) const
    {
        const TPieLayoutSlice &s = slice(ps);
        const Info &in = info(ps);
        if (in.full <= width + 1e-6) return fullText(s);
        if (in.least >= in.full || width < in.least) return QString();
        const QString tail = QLatin1Char(' ') + s.share;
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
    // its part: side by side, or one above the other in a room taller than wide.
    Arrangement arrange(const QRectF &all, const QRectF &block, Side side) const
    {
        Arrangement a;
        QRectF room = all;
        if (side == Side::Left) room.setLeft(block.right());
        if (side == Side::Below) room.setBottom(block.top());
        const int count = int(m_request.pies.size());
        a.score = 0;
        if (count == 0 || room.width() <= 0 || room.height() <= 0) return a;
        const bool across = room.width() >= room.height();
        for (int k = 0; k < count; ++k) {
            const QRectF part = across ? QRectF(room.left() + k * room.width() / count, room.top(), room.width() / count, room.height())
                                       : QRectF(room.left(), room.top() + k * room.height() / count, room.width(), room.height() / count);
            const Attempt best = onePie(k, part);
            a.layout.centres << best.centre;
            a.layout.radii << best.radius;
            a.layout.labels << best.labels;
            a.score += value(best, part);
            QList<bool> labelled(m_pies[k].slices.size(), false);
            for (const TPieLabel &l : best.labels) labelled[l.slice] = true;
            for (int i = 0; i < labelled.size(); ++i)
                if (!labelled[i]) a.layout.unlabelled.append({k, i});
        }
        if (side != Side::None) {
            sortBiggestFirst(a.layout.unlabelled);
            a.score += placeLegend(a.layout, block);
        }
        return a;
    }

    // What a pie's layout is worth: its slices named (each by its share and
    // one more, a whole name more than a shortened one, the biggest slice's
    // above all), and its size (a little: a pie half as large costs what
    // three small slices named are worth).
    static double value(const Attempt &a, const QRectF &part)
    {
        const qreal largest = qMax<qreal>(1, qMin(part.width(), part.height()) / 2 - kMargin);
        return a.score + (a.biggestNamed ? 100 : 0) + 6 * a.radius / largest;
    }

    Attempt onePie(int k, const QRectF &part) const
    {
        const qreal largest = qMax<qreal>(1, qMin(part.width(), part.height()) / 2 - kMargin);
        const PieInfo &pie = m_pies[k];
        // The room beside the pie divided between its sides as the names
        // there need it.
        qreal left = 0, right = 0;
        for (const Info &in : pie.slices) {
            qreal &side = std::fmod(in.middle, 360.0) < 180 ? right : left;
            side = qMax(side, in.full);
        }
        auto balanced = [&](qreal radius) {
            const qreal beside = radius + qMax<qreal>(6, radius * 0.1) + kElbow + kTextGap;
            const qreal room = part.width() - 2 * kMargin - 2 * beside;
            if (room <= 0 || left + right <= 0) return part.center();
            return QPointF(part.left() + kMargin + beside + room * left / (left + right), part.center().y());
        };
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
        for (qreal f : {1.0, 0.75, 0.55, 0.4}) consider(labelsAt(k, part, balanced(largest * f), largest * f));
        if (pie.slices.isEmpty()) return best;
        const qreal f = best.radius / largest;
        for (qreal g : {f - 0.1, f + 0.1})
            if (g > 0.39 && g < 1.01) consider(labelsAt(k, part, balanced(largest * g), largest * g));
        const qreal radius = best.radius;
        const qreal across = qMax<qreal>(0, part.width() / 2 - kMargin - radius);
        const qreal down = qMax<qreal>(0, part.height() / 2 - kMargin - radius);
        for (const QPointF &shift : {QPointF(), QPointF(-0.7 * across, 0), QPointF(0.7 * across, 0), QPointF(0, -0.7 * down), QPointF(0, 0.7 * down)})
            if (part.center() + shift != balanced(radius)) consider(labelsAt(k, part, part.center() + shift, radius));
        return best;
    }

    // The labels round a pie of this size and centre, the biggest slice
    // first (in the order of pieInfo). A label stands at the end of a leader
    // from its slice's middle: out from the pie and on level, right of it on
    // the right half, left of it on the left half; where that place is
    // taken, a row higher or lower (the leader bending to it), above or below
    // the pie with the leader ending under (over) it, or on the other side.
    // A whole name wherever one has room; shortened only where none has, in
    // the place that shows the most of it.
    Attempt labelsAt(int k, const QRectF &part, const QPointF &centre, qreal radius) const
    {
        Attempt a;
        a.radius = radius;
        a.centre = centre;
        const PieInfo &pie = m_pies[k];
        if (pie.sum <= 0) return a;
        const QRectF inside = part.adjusted(kMargin, kMargin, -kMargin, -kMargin);
        if (inside.isEmpty()) return a;
        Board board(inside);
        const qreal h = lineHeight();
        const qreal step = (h + kGap) / 2;
        const qreal arm = qMax<qreal>(6, radius * 0.1);
        const qreal ring = radius + arm;
        int misses = 0;
        enum Kind { Natural, Other, Over };
        for (int i : pie.order) {
            if (misses >= kGiveUp) break;
            const Info &in = pie.slices[i];
            const qreal rad = qDegreesToRadians(in.middle);
            const QPointF dir(std::sin(rad), -std::cos(rad));
            const QPointF edge = centre + dir * radius;
            const QPointF elbow = centre + dir * (radius + arm);
            if (!within(inside, elbow)) {
                ++misses;
                continue;
            }
            const bool natural = std::fmod(in.middle, 360.0) < 180;
            struct Place {
                QRectF box;
                QPolygonF leader;
                QRectF reach;
                bool rightAligned = false;
                qreal room = -1;
            } cut;
            bool placed = false;
            // A place: the end of the leader, the text's box from there (its
            // room up to the part's edge) and whether the text ends there.
            auto tryPlace = [&](const QPointF &end, qreal left, qreal room, qreal y, bool rightAligned) {
                if (room < in.least || (room < in.full && room <= cut.room)) return false;
                if (!within(inside, end)) return false;
                const qreal w = qMin(in.full, room);
                const QRectF box(rightAligned ? left - w : left, y - h / 2, w, h);
                if (!within(inside, box)) return false;
                const QRectF padded = box.adjusted(-kGap, -kGap, kGap, kGap);
                // Off the ring the leaders start in, where they would cross it.
                if (diskHits(padded, centre, ring)) return false;
                // A bent leader stays off the ring too, where it would cross
                // the leaders of the slices beside.
                if (end != elbow && distance(QLineF(elbow, end), centre) < ring - 0.5) return false;
                const QPolygonF leader{edge, elbow, end};
                if (leaderHits(leader, box)) return false;
                const QRectF reach = leader.boundingRect().adjusted(-1, -1, 1, 1);
                if (!board.free(padded, leader, reach)) return false;
                if (room < in.full) {
                    cut = {box, leader, reach, rightAligned, room};
                    return false;
                }
                board.add({k, i, fullText(m_request.pies[k][i]), box, rightAligned, leader}, reach);
                return placed = true;
            };
            // The places by how far they are from the slice's own: rows
            // nearer first, its own side before above or below the pie and
            // before the other side. The rows lie at half lines from the
            // pie's middle, so that labels of neighbouring slices stack
            // without gaps.
            const int first = int(std::ceil((inside.top() + h / 2 - centre.y()) / step));
            const int last = int(std::floor((inside.bottom() - h / 2 - centre.y()) / step));
            if (first > last) return a;
            const int own = std::clamp(int(std::lround((elbow.y() - centre.y()) / step)), first, last);
            // The n-th row out from the slice's own (one side, then the other).
            auto rowAt = [&](int n, int *row) {
                *row = own + (n % 2 ? (n + 1) / 2 : -(n / 2));
                if (elbow.y() < centre.y() + own * step) *row = own - (*row - own);
                return *row >= first && *row <= last;
            };
            const int rows = 2 * qMax(own - first, last - own) + 1;
            static constexpr struct {
                Kind kind;
                int after;   // rows farther the kind is taken at (counting both sides)
            } kinds[] = {{Natural, 0}, {Over, 6}, {Other, 12}};
            for (int n = 0; !placed && n < rows + 12; ++n) {
                for (const auto &[kind, after] : kinds) {
                    int row;
                    if (n < after || !rowAt(n - after, &row)) continue;
                    const qreal y = centre.y() + row * step;
                    const qreal top = y - h / 2 - kGap, bottom = y + h / 2 + kGap;
                    const qreal dy =
                        centre.y() >= top && centre.y() <= bottom ? 0 : qMin(std::fabs(top - centre.y()), std::fabs(bottom - centre.y()));
                    if (kind == Over) {
                        // Above or below the pie: the text over (under) the
                        // leader's end, outwards from there (as beside it),
                        // leaving the room towards 12 (6) o'clock to the
                        // leaders of the slices there.
                        if (dy < ring + kGap) continue;
                        const bool above = y < centre.y();
                        const QPointF end(elbow.x(), above ? bottom - kGap + kTextGap : top + kGap - kTextGap);
                        const qreal w = qMin(in.full, inside.width());
                        const qreal left = natural ? std::clamp(end.x() - kElbow, inside.left(), inside.right() - w)
                                                   : std::clamp(end.x() + kElbow - w, inside.left(), inside.right() - w);
                        if (tryPlace(end, left, inside.width(), y, false)) break;
                        continue;
                    }
                    // Beside the pie: the text clear of it at its height.
                    const qreal clear = dy < ring ? std::sqrt(ring * ring - dy * dy) + kGap : -1e9;
                    if ((kind == Natural) == natural) {
                        const qreal x = qMax(elbow.x() + kElbow, centre.x() + clear - kTextGap);
                        if (tryPlace(QPointF(x, y), x + kTextGap, inside.right() - x - kTextGap, y, false)) break;
                    } else {
                        const qreal x = qMin(elbow.x() - kElbow, centre.x() - clear + kTextGap);
                        if (tryPlace(QPointF(x, y), x - kTextGap, x - kTextGap - inside.left(), y, true)) break;
                    }
                }
            }
            if (!placed && cut.room >= 0) {
                const qreal x = cut.rightAligned ? cut.box.right() : cut.box.left();
                const QString text = fitted({k, i}, cut.room);
                if (!text.isEmpty()) {
                    QRectF box = cut.box;
                    box.setWidth(advance(text));
                    if (cut.rightAligned) box.moveRight(x);
                    board.add({k, i, text, box, cut.rightAligned, cut.leader, true}, cut.reach);
                    placed = true;
                }
            }
            if (!placed) {
                ++misses;
                continue;
            }
            misses = 0;
            const bool isWhole = !board.labels.last().shortened;
            if (i == pie.biggest) a.biggestNamed = true;
            // A label counts with its slice's share, and a shortened one half.
            a.score += in.weight * (isWhole ? 1 : 0.5);
        }
        a.labels = board.labels;
        return a;
    }

    // ---- the legend -----------------------------------------------------------------------

    // The narrowest an entry may be: its swatch and its text.
    qreal entryWidth(qreal text) const { return swatch() + 2 * kGap + text + 3 * kGap; }

    void sortBiggestFirst(QList<QPair<int, int>> &entries) const
    {
        std::stable_sort(entries.begin(), entries.end(), [this](const QPair<int, int> &a, const QPair<int, int> &b) {
            return std::fabs(slice(a).value) > std::fabs(slice(b).value);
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
            widest = qMax(widest, entryWidth(info(e).full));
            least = qMin(least, entryWidth(info(e).least));
        }
        const qreal rowH = rowHeight();
        if (side == Side::Left) {
            const int rows = int((size.height() - 2 * kMargin) / rowH);
            if (rows < 1) return QRectF();
            const int columns = int((entries.size() + rows - 1) / rows);
            const qreal limit = qMax(part * size.width(), size.width() - 1.5 * size.height()) - kMargin;
            qreal width = columns * widest;
            // As many whole columns as the part takes, the names shortened to them.
            if (width > limit) width = qMin(limit, qMax(1, int(limit / widest)) * widest);
            if (width < least) return QRectF();
            return QRectF(kMargin, kMargin, width, size.height() - 2 * kMargin);
        }
        const qreal across = size.width() - 2 * kMargin;
        if (across < least) return QRectF();
        const int columns = qMax(1, int(across / widest));
        const int rows = int((entries.size() + columns - 1) / columns);
        const int fit = int((qMax(part * size.height(), size.height() - 1.5 * size.width()) - kMargin) / rowH);
        const qreal height = qMin(rows, fit) * rowH;
        if (height < rowH) return QRectF();
        return QRectF(kMargin, size.height() - kMargin - height, across, height);
    }

    // The slices without a label, biggest first, in columns in the block,
    // each column as wide as its widest entry: as many as it holds, the
    // names in a column too narrow for them shortened. Returns what they are
    // worth.
    double placeLegend(TPieLayout &out, const QRectF &block) const
    {
        out.legend.clear();
        const QList<QPair<int, int>> &entries = out.unlabelled;
        const int rows = int((block.height() + 0.5) / rowHeight());
        if (rows < 1 || entries.isEmpty()) return 0;
        const qreal top = block.top() + qMax<qreal>(0, (block.height() - qMin<qsizetype>(rows, entries.size()) * rowHeight()) / 2);
        const qreal s = swatch();
        double worth = 0;
        qreal x = block.left();
        for (int i = 0; i < entries.size() && block.right() - x > 0;) {
            qreal widest = 0;
            for (int j = i; j < entries.size() && j < i + rows; ++j) widest = qMax(widest, entryWidth(info(entries[j]).full));
            const qreal column = qMin(widest, block.right() - x);
            const qreal textX = x + s + 2 * kGap;
            int row = 0;
            for (; row < rows && i < entries.size(); ++i) {
                const QString text = fitted(entries[i], x + column - 3 * kGap - textX);
                if (text.isEmpty()) continue;
                const qreal y = top + row * rowHeight();
                TPieLegendEntry e;
                e.pie = entries[i].first;
                e.slice = entries[i].second;
                e.text = text;
                e.swatch = QRectF(x, y + (rowHeight() - s) / 2, s, s);
                e.box = QRectF(textX, y + kGap / 2, advance(text), lineHeight());
                out.legend << e;
                worth += info(entries[i]).weight * (text == fullText(slice(entries[i])) ? 0.3 : 0.2);
                ++row;
            }
            if (row == 0) break;
            x += column;
        }
        return worth;
    }

    // ---- the whole picture ----------------------------------------------------------------

    // What the pies, their labels and their leaders cover.
    static QRectF content(const TPieLayout &out)
    {
        QRectF c;
        for (int k = 0; k < out.centres.size(); ++k)
            c |= QRectF(out.centres[k] - QPointF(out.radii[k], out.radii[k]), QSizeF(2 * out.radii[k], 2 * out.radii[k]));
        for (const TPieLabel &l : out.labels) c |= l.box | l.leader.boundingRect();
        return c;
    }

    // The legend in the widest of the room left of, right of, above or
    // below what the pies and their labels cover: where it names the most.
    void legendBeside(Arrangement &a) const
    {
        const QRectF c = content(a.layout);
        const QSizeF size = m_request.size;
        const QRectF strips[] = {QRectF(QPointF(kMargin, kMargin), QPointF(c.left() - kBeside, size.height() - kMargin)),
                                 QRectF(QPointF(c.right() + kBeside, kMargin), QPointF(size.width() - kMargin, size.height() - kMargin)),
                                 QRectF(QPointF(kMargin, kMargin), QPointF(size.width() - kMargin, c.top() - kBeside)),
                                 QRectF(QPointF(kMargin, c.bottom() + kBeside), QPointF(size.width() - kMargin, size.height() - kMargin))};
        double best = 0;
        QList<TPieLegendEntry> legend;
        for (const QRectF &strip : strips) {
            if (strip.width() <= 0 || strip.height() <= 0) continue;
            TPieLayout trial;
            trial.unlabelled = a.layout.unlabelled;
            const double worth = placeLegend(trial, strip);
            if (worth > best) {
                best = worth;
                legend = trial.legend;
            }
        }
        a.layout.legend = legend;
        a.score += best;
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
            toLegend.setX(legend.right() <= c.left() ? c.left() - kBeside - legend.right() : c.right() + kBeside - legend.left());
            const QRectF group = c | legend.translated(toLegend);
            const qreal by = (size.width() - group.right() - group.left()) / 2;
            toPies.setX(by);
            toLegend.rx() += by;
        } else if (legend.bottom() <= c.top() || legend.top() >= c.bottom()) {
            toLegend.setY(legend.bottom() <= c.top() ? c.top() - kBeside - legend.bottom() : c.bottom() + kBeside - legend.top());
            const QRectF group = c | legend.translated(toLegend);
            const qreal by = (size.height() - group.bottom() - group.top()) / 2;
            toPies.setY(by);
            toLegend.ry() += by;
            // Under (over) the pies' middle.
            toLegend.setX(std::clamp((c.left() + c.right() - legend.left() - legend.right()) / 2, kMargin - legend.left(),
                                     size.width() - kMargin - legend.right()));
        }
        for (QPointF &centre : out.centres) centre += toPies;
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
                    l.text = fullText(slice(ps));
                    moved = true;
                } else {
                    l = rest;
                }
            }
        }
    }

    // Where a text of this width stands whole with a straight leader from
    // its slice's middle, the shortest such leader; none where the chart has
    // no such room.
    std::optional<TPieLabel> roomFor(const TPieLayout &out, int k, int i, qreal width) const
    {
        const QRectF inside = QRectF(QPointF(0, 0), m_request.size).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const qreal h = lineHeight();
        if (inside.width() < width || inside.height() < h) return std::nullopt;
        const QPointF centre = out.centres[k];
        const qreal radius = out.radii[k];
        const qreal rad = qDegreesToRadians(m_pies[k].slices[i].middle);
        const QPointF dir(std::sin(rad), -std::cos(rad));
        const QPointF edge = centre + dir * radius;
        QRectF legend;
        for (const TPieLegendEntry &e : out.legend) legend |= e.swatch | e.box;
        struct Spot {
            QRectF box;
            QPointF end;
            bool rightAligned;
            qreal length;
        };
        QList<Spot> spots;
        QList<QPair<qreal, qreal>> blocked;
        for (qreal y = inside.top(); y + h <= inside.bottom(); y += 1) {
            const qreal top = y - kGap, bottom = y + h + kGap;
            blocked.clear();
            for (const TPieLabel &o : out.labels) {
                if (o.box.isEmpty()) continue;
                if (o.box.bottom() > top && o.box.top() < bottom) blocked.append({o.box.left() - kGap, o.box.right() + kGap});
                for (int s = 0; s + 1 < o.leader.size(); ++s) {
                    qreal l, r;
                    if (spanAt(QLineF(o.leader[s], o.leader[s + 1]), top, bottom, &l, &r)) blocked.append({l - 1, r + 1});
                }
            }
            if (!legend.isEmpty() && legend.bottom() > top && legend.top() < bottom) blocked.append({legend.left() - kGap, legend.right() + kGap});
            for (int p = 0; p < out.centres.size(); ++p) {
                const QPointF c = out.centres[p];
                const qreal r = out.radii[p] + kGap;
                const qreal dy = c.y() >= top && c.y() <= bottom ? 0 : qMin(std::fabs(top - c.y()), std::fabs(bottom - c.y()));
                if (dy < r) {
                    const qreal half = std::sqrt(r * r - dy * dy);
                    blocked.append({c.x() - half, c.x() + half});
                }
            }
            std::sort(blocked.begin(), blocked.end());
            qreal from = inside.left();
            auto room = [&](qreal to) {
                if (to - from < width) return;
                const qreal yMid = y + h / 2;
                // Above or below the slice's middle, the leader ending under (over) the text.
                const qreal overX = std::clamp(edge.x() - width / 2, from, to - width);
                if (overX <= edge.x() && overX + width >= edge.x()) {
                    if (y + h + kTextGap <= edge.y()) {
                        const QPointF end(edge.x(), y + h + kTextGap);
                        spots.append({QRectF(overX, y, width, h), end, false, QLineF(edge, end).length()});
                    } else if (y - kTextGap >= edge.y()) {
                        const QPointF end(edge.x(), y - kTextGap);
                        spots.append({QRectF(overX, y, width, h), end, false, QLineF(edge, end).length()});
                    }
                }
                // Right of the slice's middle, the text starting after the leader; or left of it, ending before.
                const qreal startX = std::clamp(edge.x() + kTextGap, from, to - width);
                if (startX - kTextGap >= edge.x() - 1e-9) {
                    const QPointF end(startX - kTextGap, yMid);
                    spots.append({QRectF(startX, y, width, h), end, false, QLineF(edge, end).length()});
                }
                const qreal endX = std::clamp(edge.x() - kTextGap, from + width, to);
                if (endX + kTextGap <= edge.x() + 1e-9) {
                    const QPointF end(endX + kTextGap, yMid);
                    spots.append({QRectF(endX - width, y, width, h), end, true, QLineF(edge, end).length()});
                }
            };
            for (const auto &[l, r] : std::as_const(blocked)) {
                if (l > from) room(qMin(l, inside.right()));
                from = qMax(from, r);
                if (from >= inside.right()) break;
            }
            if (from < inside.right()) room(inside.right());
        }
        std::sort(spots.begin(), spots.end(), [](const Spot &a, const Spot &b) { return a.length < b.length; });
        for (const Spot &s : std::as_const(spots)) {
            const QLineF line(edge, s.end);
            // Out of its pie, past every other one.
            if (QPointF::dotProduct(s.end - edge, dir) <= 0) continue;
            bool free = distance(line, centre) >= radius - 0.5;
            for (int p = 0; free && p < out.centres.size(); ++p)
                if (p != k && distance(line, out.centres[p]) < out.radii[p] + 1) free = false;
            const QPolygonF leader{edge, s.end};
            if (free && segmentHits(line, s.box)) free = false;
            if (free && !legend.isEmpty() && segmentHits(line, legend.adjusted(-kGap, -kGap, kGap, kGap))) free = false;
            for (const TPieLabel &o : out.labels) {
                if (!free) break;
                if (o.box.isEmpty()) continue;
                if (segmentHits(line, o.box.adjusted(-1, -1, 1, 1)) || leadersCross(leader, o.leader)) free = false;
            }
            if (!free) continue;
            return TPieLabel{k, i, QString(), s.box, s.rightAligned, leader};
        }
        return std::nullopt;
    }

    const TPieLayoutRequest &m_request;
    QFontMetricsF m_fm;
    QList<PieInfo> m_pies;
};
} // namespace

TPieLayout LayoutPies(const TPieLayoutRequest &request)
{
    TPieLayout out = Layouter(request).run();
    out.size = request.size;
    return out;
}
