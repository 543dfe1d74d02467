/*
 * Turns T_URIAGE records into a cross table: one row per dimension key, one column per period or
 * store, and a totals row at the end. Run sends the text from Sql with the values from Binds,
 * places each record as it is read, then orders the rows and adds the totals. Sql and Run share a
 * fixed column order, and fieldNames, isNumberField and value share a fixed field order, so each
 * group has to be changed together. Figures are held as raw Money integers, with kEmpty marking a
 * cell that has nothing to show.
 */
#include "tallies/Pivot.h"

#include "core/DMp.h"
#include "data/Connection.h"
#include "data/FieldFormat.h"
#include "data/Money.h"

#include <QSqlError>
#include <algorithm>

TDimNames DimNames(TRowDim dim)
{
    switch (dim) {
    case TRowDim::Tenpo: return {"TENPO", "T_TENPO", "TENPO_ID", "TENPO_CD", "TENPO_NAME"};
    case TRowDim::Class: return {"CLASS", "T_CLASS", "CLASS_ID", "CLASS_CD", "CLASS_NAME"};
    case TRowDim::Group: return {"GROUP", "T_GROUP", "GROUP_ID", "GROUP_CD", "GROUP_NAME"};
    case TRowDim::Syohin: return {"SYOHIN", "T_SYOHIN", "SYOHIN_ID", "SYOHIN_CD", "SYOHIN_NAME"};
    }
    return {};
}

// The order counts: the position in this list numbers the PK columns in Sql, the parents array in
// Run and the parent fields in value, and sets which parent sorts first.
QList<TRowDim> ParentDims(TRowDim dim)
{
    switch (dim) {
    case TRowDim::Group: return {TRowDim::Class};
    case TRowDim::Syohin: return {TRowDim::Class, TRowDim::Group};
    default: return {};
    }
}

// ---- axes -------------------------------------------------------------------------------------

QList<TPeriodColumn> PivotAxis::Days(const QDate &s, const QDate &e)
{
    QList<TPeriodColumn> l;
    if (!s.isValid() || !e.isValid()) return l;
    const qint64 n = qAbs(s.daysTo(e));
    l.reserve(int(n) + 1);
    // For 1 March 2014 the field is COL20140301 and the title is 3/1; followed by the short day
    // name. From and to are the same day, which lets Run compute the column index directly.
    for (QDate d = s, last = s.addDays(n); d <= last; d = d.addDays(1))
        l.append({QStringLiteral("COL") + d.toString(QStringLiteral("yyyyMMdd")),
                  QStringLiteral("%1/%2;%3").arg(d.month()).arg(d.day()).arg(FieldFormat::shortDayName(d)), d, d, {}});
    return l;
}

QList<TPeriodColumn> PivotAxis::Months(int y1, int m1, int y2, int m2, const QString &closingDay)
{
    QList<TPeriodColumn> l;
    if (m1 < 1 || m1 > 12 || m2 < 1 || m2 > 12) throw TPeriodError(QStringLiteral("年月の値が不正です。"));
    int y = y1, m = m1;
    // Months are compared as running numbers: 2013/11 is 24167 and 2014/2 is 24170, which gives
    // four columns. An end before the start gives none.
    while (y * 12 + m <= y2 * 12 + m2) {
        l.append({QStringLiteral("COL%1%2").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')),
                  QStringLiteral("%1/%2").arg(y).arg(m), TDM_p::CALC_START_DATE(y, m, closingDay),
                  TDM_p::CALC_END_DATE(y, m, closingDay), {}});
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return l;
}

// ---- the statement ---------------------------------------------------------------------------------

QString Pivot::TotalsCaption() { return QStringLiteral("合　　　　 計"); }

// Column order read by Run: K, D, SU, URIAGE, code, name, then key, code and name for each parent,
// then the store's code and name on the store axis. For Syohin the parents sit at 6 to 8 and 9 to
// 11 and the store at 12 and 13.
QString Pivot::Sql(const TPivotQuery &pq)
{
    const TDimNames n = DimNames(pq.dim);
    const QList<TRowDim> parents = ParentDims(pq.dim);
    // Grouped by key and day (or store); the parents' keys are the greatest
    // among the records, and code and name are joined from those keys
    // afterwards, so the three always belong together.
    const QString axis = pq.storeAxis ? QStringLiteral("U.TENPO_ID") : QStringLiteral("U.URIAGE_DATE");
    QString inner = QStringLiteral("SELECT U.%1 AS K, %2 AS D, SUM(U.SU) AS SU, SUM(U.URIAGE) AS URIAGE").arg(n.id, axis);
    QString outer = QStringLiteral("SELECT G.K, G.D, G.SU, G.URIAGE, S.%1, S.%2").arg(n.cd, n.name);
    QString joins = QStringLiteral(" LEFT OUTER JOIN %1 S ON S.%2 = G.K").arg(n.table, n.id);
    int i = 0;
    for (TRowDim p : parents) {
        const TDimNames pn = DimNames(p);
        const QString alias = QStringLiteral("P%1").arg(i);
        inner += QStringLiteral(", MAX(U.%1) AS PK%2").arg(pn.id).arg(i);
        outer += QStringLiteral(", G.PK%1, %2.%3, %2.%4").arg(i).arg(alias, pn.cd, pn.name);
        joins += QStringLiteral(" LEFT OUTER JOIN %1 %2 ON %2.%3 = G.PK%4").arg(pn.table, alias, pn.id).arg(i);
        ++i;
    }
    if (pq.storeAxis) {
        // The store columns' titles come with the figures, so a store saved
        // on another workstation since the lookup copies were read is titled too.
        outer += QStringLiteral(", ST.TENPO_CD, ST.TENPO_NAME");
        joins += QStringLiteral(" LEFT OUTER JOIN T_TENPO ST ON ST.TENPO_ID = G.D");
    }
    inner += QStringLiteral(" FROM T_URIAGE U");
    if (!pq.filter.sql.isEmpty()) inner += QStringLiteral(" WHERE ") + pq.filter.sql;
    // The numbers mean K and D, so these have to stay the first two columns of the inner select.
    inner += QStringLiteral(" GROUP BY 1, 2");
    return outer + QStringLiteral(" FROM (") + inner + QStringLiteral(") G") + joins;
}

QVariantList Pivot::Binds(const TPivotQuery &pq) { return pq.filter.binds; }

// ---- the pivot ----------------------------------------------------------------------------------------

namespace {

// A NULL figure counts as 0, not as kEmpty, so the cell of such a record is filled.
int64_t rawOf(const QVariant &v) { return v.isNull() ? 0 : Money::fromDouble(v.toDouble()).raw(); }

void add(int64_t &cell, int64_t v)
{
    // kEmpty is a marker and must not be summed, so the first value replaces it.
    if (cell == TPivotResult::kEmpty) cell = v;
    else cell += v;
}

// Codes in text order with NULL first, then the key (NULL first).
// A store column: titled code over name, or by its key when the store has no
// master row.
TPeriodColumn storeColumn(const QString &key, const QVariant &code, const QVariant &name)
{
    // With key 7, code 012 and name ABC the field is COL7 and the title 012;ABC; without both code
    // and name the title is 7.
    const bool known = !code.isNull() || !name.isNull();
    return {QStringLiteral("COL") + key, known ? code.toString() + QLatin1Char(';') + name.toString() : key, {}, {}, key};
}

// Store axis: a cell to place once the stores' columns are known.
struct Pending {
    int row, store;
    int64_t value;
};

// The rows placed as they were read: the result's rows and cells, and on
// the store axis the stores in the order they came with the cells pending.
struct Placed {
    std::vector<TPivotResult::Row> rows;
    // Cells lie row after row, one per column; on the store axis this stays empty until the
    // columns are known.
    std::vector<int64_t> cells, su, uriage;
    std::vector<Pending> pending;
    QList<TPeriodColumn> stores;
};

int compareText(const QString &a, const QString &b, bool aNull, bool bNull)
{
    if (aNull != bNull) return aNull ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::unique_ptr<TPivotResult> Pivot::Run(Connection &c, const TPivotQuery &pq)
{
    auto r = std::make_unique<TPivotResult>();
    r->dim = pq.dim;
    r->amounts = pq.amounts;
    r->columns = pq.storeAxis ? QList<TPeriodColumn>() : pq.columns;
    const int nParents = int(ParentDims(pq.dim).size());
    int nCols = int(r->columns.size());

    // Column lookup by day: the last day of each column, in order.
    std::vector<qint64> toJd = std::vector<qint64>(size_t(nCols)), fromJd = std::vector<qint64>(size_t(nCols));
    for (int i = 0; i < nCols; ++i) {
        toJd[size_t(i)] = r->columns[i].to.toJulianDay();
        fromJd[size_t(i)] = r->columns[i].from.toJulianDay();
    }
    const bool daily = nCols > 0 && std::all_of(r->columns.begin(), r->columns.end(),
                                                [](const TPeriodColumn &p) { return p.from == p.to; });
    const qint64 firstJd = nCols ? fromJd[0] : 0;

    // The rows are placed where the statement runs, as they come, into
    // the compact memory the result keeps: the statement's rows are never
    // held whole.
    const int storeCols = 6 + 3 * nParents;
    // The callback captures copies and hands its work back in Placed, so it does not touch Run's
    // locals. storeCols is 6 without parents, 9 for Group and 12 for Syohin.
    Placed placed = c.read<Placed>(Sql(pq), Binds(pq), [nCols, nParents, storeCols, daily, firstJd, toJd, fromJd,
                                                         storeAxis = pq.storeAxis, amounts = pq.amounts](Rows &q) {
        Placed pl;
        const auto columnOf = [&](const QDate &d) -> int {
            const qint64 jd = d.toJulianDay();
            if (daily) {
                // With a first day of 1000, day 1002 gives index 2. The test of fromJd refuses it
                // when the days have a gap and column 2 starts elsewhere.
                const qint64 i = jd - firstJd;
                return i >= 0 && i < nCols && fromJd[size_t(i)] == jd ? int(i) : -1;
            }
            // Finds the first column ending on or after the day, which needs columns in ascending
            // order. With March and April as columns, 5 April passes over March; a day before the
            // found column's start belongs to none.
            const auto it = std::lower_bound(toJd.begin(), toJd.end(), jd);
            if (it == toJd.end()) return -1;
            const int i = int(it - toJd.begin());
            return jd >= fromJd[size_t(i)] ? i : -1;
        };
        QHash<QString, int> byKey, storeOf;
        int nullRow = -1;
        const auto rowFor = [&](const QVariant &key) -> int {
            // NULL has a row of its own, since as text it would fall together with an empty key.
            if (key.isNull()) {
                if (nullRow < 0) {
                    nullRow = int(pl.rows.size());
                    pl.rows.emplace_back();
                }
                return nullRow;
            }
            const QString k = key.toString();
            auto it = byKey.find(k);
            if (it != byKey.end()) return *it;
            const int i = int(pl.rows.size());
            byKey.insert(k, i);
            pl.rows.emplace_back();
            pl.rows.back().key = k;
            return i;
        };
        while (q.next()) {
            const int row = rowFor(q.value(0));
            if (size_t(row) >= pl.su.size()) {
                pl.su.resize(size_t(row) + 1, TPivotResult::kEmpty);
                pl.uriage.resize(size_t(row) + 1, TPivotResult::kEmpty);
                pl.cells.resize((size_t(row) + 1) * size_t(nCols), TPivotResult::kEmpty);
            }
            TPivotResult::Row &rw = pl.rows[size_t(row)];
            const int64_t s = rawOf(q.value(2)), u = rawOf(q.value(3));
            // The row's sums are made before a column is looked for, so a record outside the
            // columns, or without a store, still counts in SU and URIAGE.
            add(pl.su[size_t(row)], s);
            add(pl.uriage[size_t(row)], u);
            if (storeAxis) {
                const QVariant st = q.value(1);
                if (!st.isNull()) {
                    const QString k = st.toString();
                    auto it = storeOf.find(k);
                    if (it == storeOf.end()) {
                        it = storeOf.insert(k, int(pl.stores.size()));
                        pl.stores.append(storeColumn(k, q.value(storeCols), q.value(storeCols + 1)));
                    }
                    pl.pending.push_back({row, *it, amounts ? u : s});
                }
            } else {
                const int col = columnOf(q.value(1).toDate());
                if (col >= 0) add(pl.cells[size_t(row) * size_t(nCols) + size_t(col)], amounts ? u : s);
            }
            if (rw.code.isNull() && rw.name.isNull()) {
                rw.code = q.value(4).toString();
                rw.name = q.value(5).toString();
            }
            for (int p = 0; p < nParents; ++p) {
                const QVariant pk = q.value(6 + 3 * p);
                TPivotResult::Parent &par = rw.parents[p];
                if (pk.isNull()) continue;
                // Parents can differ between the periods of one row. The key that is greatest as
                // text wins, and code and name are taken from the same record so that the three
                // match.
                if (par.key.isNull() || pk.toString() > par.key.toString()) {
                    par.key = pk.toString();
                    par.code = q.value(7 + 3 * p).toString();
                    par.name = q.value(8 + 3 * p).toString();
                }
            }
        }
        return pl;
    });
    std::vector<TPivotResult::Row> &rows = placed.rows;
    std::vector<int64_t> &cells = placed.cells, &su = placed.su, &uriage = placed.uriage;
    const std::vector<Pending> &pending = placed.pending;
    const QList<TPeriodColumn> &stores = placed.stores;

    if (pq.storeAxis) {
        // One column per store, in the order of the stores' keys.
        std::vector<int> byId(size_t(stores.size()));
        for (size_t i = 0; i < byId.size(); ++i) byId[i] = int(i);
        // byId lists arrival indexes in key order and place is its inverse. Stores arriving as 3,
        // 1, 2 give byId 1, 2, 0 and place 2, 0, 1, so a pending value of store index 0 goes to
        // column 2.
        std::sort(byId.begin(), byId.end(), [&](int a, int b) { return stores[a].key < stores[b].key; });
        std::vector<int> place(byId.size());
        for (size_t i = 0; i < byId.size(); ++i) {
            r->columns.append(stores[byId[i]]);
            place[size_t(byId[i])] = int(i);
        }
        nCols = int(r->columns.size());
        cells.assign(rows.size() * size_t(nCols), TPivotResult::kEmpty);
        for (const Pending &p : pending) add(cells[size_t(p.row) * size_t(nCols) + size_t(place[size_t(p.store)])], p.value);
    }

    // Display order: the parents' codes, then the code, then the key; NULL first.
    std::vector<int> order(rows.size());
    // Indexes are sorted instead of rows, so that cells, su and uriage can follow the same order
    // afterwards.
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const TPivotResult::Row &x = rows[size_t(a)], &y = rows[size_t(b)];
        for (int p = 0; p < nParents; ++p) {
            const int c1 = compareText(x.parents[p].code, y.parents[p].code, x.parents[p].key.isNull(),
                                       y.parents[p].key.isNull());
            if (c1) return c1 < 0;
        }
        // A key without a code counts as NULL here and comes first within its parents. The key
        // decides last and differs between rows, which makes the order definite.
        const int c2 = compareText(x.code, y.code, x.key.isNull() || x.code.isEmpty(), y.key.isNull() || y.code.isEmpty());
        if (c2) return c2 < 0;
        return compareText(x.key.toString(), y.key.toString(), x.key.isNull(), y.key.isNull()) < 0;
    });

    const size_t n = rows.size();
    r->rows.reserve(n + 1);
    r->cells.assign((n + 1) * size_t(nCols), TPivotResult::kEmpty);
    r->su.assign(n + 1, TPivotResult::kEmpty);
    r->uriage.assign(n + 1, TPivotResult::kEmpty);
    std::vector<int64_t> colSum(size_t(nCols), 0);
    int64_t suSum = 0, uSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t from = size_t(order[i]);
        r->rows.push_back(std::move(rows[from]));
        r->su[i] = su[from];
        r->uriage[i] = uriage[from];
        if (su[from] != TPivotResult::kEmpty) suSum += su[from];
        if (uriage[from] != TPivotResult::kEmpty) uSum += uriage[from];
        for (int col = 0; col < nCols; ++col) {
            const int64_t v = cells[from * size_t(nCols) + size_t(col)];
            r->cells[i * size_t(nCols) + size_t(col)] = v;
            if (v != TPivotResult::kEmpty) colSum[size_t(col)] += v;
        }
    }
    TPivotResult::Row totals;
    totals.totals = true;
    // A full-width space instead of NULL, so rowOfKey with a NULL key finds the row of records
    // without a key and not this one.
    totals.key = QStringLiteral("　");
    totals.code = QStringLiteral("　");
    totals.name = TotalsCaption();
    r->rows.push_back(totals);
    // A sum of 0 stays empty on the totals row.
    for (int col = 0; col < nCols; ++col)
        if (colSum[size_t(col)] != 0) r->cells[n * size_t(nCols) + size_t(col)] = colSum[size_t(col)];
    if (suSum != 0) r->su[n] = suSum;
    if (uSum != 0) r->uriage[n] = uSum;
    return r;
}

// Reads the stores that occur under the query's filter, without their figures. Records without a
// store are left out, as they get no column in Run either.
QList<TPeriodColumn> Pivot::StoreColumns(Connection &c, const TPivotQuery &pq)
{
    QString sql = QStringLiteral("SELECT G.D, ST.TENPO_CD, ST.TENPO_NAME FROM (SELECT DISTINCT U.TENPO_ID AS D FROM T_URIAGE U");
    if (!pq.filter.sql.isEmpty()) sql += QStringLiteral(" WHERE ") + pq.filter.sql;
    sql += QStringLiteral(") G LEFT OUTER JOIN T_TENPO ST ON ST.TENPO_ID = G.D WHERE G.D IS NOT NULL ORDER BY 1");
    Query q = c.exec(sql, pq.filter.binds);
    QList<TPeriodColumn> out;
    while (q.next()) {
        out.append(storeColumn(q.value(0).toString(), q.value(1), q.value(2)));
    }
    return out;
}

std::unique_ptr<TPivotResult> Pivot::ColumnsOnly(const TPivotQuery &pq, const QList<TPeriodColumn> &columns)
{
    auto r = std::make_unique<TPivotResult>();
    r->dim = pq.dim;
    r->amounts = pq.amounts;
    r->columns = columns;
    return r;
}

// ---- reading a result -----------------------------------------------------------------------------

QStringList TPivotResult::fieldNames() const
{
    // SORT_ID is field 0, the dimension's own fields are 1 to 3 and the parents start at 4; value
    // counts on these places.
    const TDimNames n = DimNames(dim);
    QStringList l{QStringLiteral("SORT_ID"), n.id, n.cd, n.name};
    for (TRowDim p : ParentDims(dim)) {
        const TDimNames pn = DimNames(p);
        l << pn.id << pn.cd << pn.name;
    }
    for (const TPeriodColumn &c : columns) l << c.field;
    l << QStringLiteral("SU") << QStringLiteral("URIAGE") << QStringLiteral("SORT_COLUMN");
    return l;
}

bool TPivotResult::isNumberField(int f) const
{
    // For Group with twelve columns the number fields are 7 to 18, then SU at 19 and URIAGE at 20;
    // SORT_COLUMN at 21 is not one.
    const int fixed = 4 + 3 * int(ParentDims(dim).size());
    return f >= fixed && f < fixed + int(columns.size()) + 2;
}

QVariant TPivotResult::value(int row, int f) const
{
    const Row &r = rows[size_t(row)];
    // kEmpty becomes an invalid QVariant, so an empty cell stays distinct from 0.
    auto money = [](int64_t raw) { return raw == kEmpty ? QVariant() : QVariant(Money::fromRaw(raw).toDouble()); };
    auto text = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    switch (f) {
    case 0: return r.totals ? 1 : 0;
    case 1: return r.key;
    case 2: return text(r.code);
    case 3: return text(r.name);
    default: break;
    }
    const int nParents = int(ParentDims(dim).size());
    if (f < 4 + 3 * nParents) {
        // For Syohin, field 8 gives p 1 and k 1: the code of the second parent, Group.
        const int p = (f - 4) / 3, k = (f - 4) % 3;
        const Parent &par = r.parents[p];
        if (k == 0) return par.key;
        return text(k == 1 ? par.code : par.name);
    }
    // Counted from the first period column; the two places after the last are SU and URIAGE, and
    // SORT_COLUMN falls through to an empty value.
    const int c = f - 4 - 3 * nParents;
    if (c < columns.size()) return money(cell(row, c));
    if (c == columns.size()) return money(su[size_t(row)]);
    if (c == columns.size() + 1) return money(uriage[size_t(row)]);
    return {};
}

int TPivotResult::rowOfKey(const QVariant &key) const
{
    for (int i = 0; i < rowCount(); ++i) {
        const QVariant &k = rows[size_t(i)].key;
        if (k.isNull() != key.isNull()) continue;
        if (k.isNull() || k.toString() == key.toString()) return i;
    }
    return -1;
}

int TPivotResult::periodColumnOf(const QString &field) const
{
    // The result is an index into columns, not a field number; SU and the other fixed fields give
    // -1.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field == field) return i;
    return -1;
}
