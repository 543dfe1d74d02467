#pragma once
// The pivot of the tallies and the cross tabulations: a row dimension
// (store, major category, minor category, product) times a column axis
// (days, closing-day months, or stores), filled from ONE grouped query per
// run — revenue grouped by (row key, day) or (row key, store) — and placed
// into its cells in memory.
//
// Every record counts in its row's period cells exactly as in its row's
// total, the row of records without a key (NULL) included, so each row's
// cells add up to its total and the totals row to the grand total.
//
// Pure logic without widgets: the grid model over a result is TPivotModel.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <vector>

class Connection;

// The row dimension and its names in the schema.
enum class TRowDim { Tenpo, Class, Group, Syohin };

struct TDimNames {
    QString word;    // "TENPO", "CLASS", "GROUP", "SYOHIN"
    QString table;   // "T_TENPO" ...
    QString id, cd, name;   // "TENPO_ID", "TENPO_CD", "TENPO_NAME"
};
TDimNames DimNames(TRowDim dim);
// The parent categories a row shows beside its name: none (store, major
// category), the major category (minor category), major and minor (product).
QList<TRowDim> ParentDims(TRowDim dim);

// One value column: a day ("COL20141130", title "11/30;日") or a closing-day
// month ("COL201411", title "2014/11") with the days it covers, or a store
// ("COL" + TENPO_ID, title code + ";" + name, key the TENPO_ID).
struct TPeriodColumn {
    QString field;
    QString title;
    QDate from, to;
    QString key;   // the store of a store column
};

namespace PivotAxis {
// One column per day from s on, as many days as lie between s and e, taken
// without sign: an end before the start still gives the start's columns
// (and no record falls into them).
QList<TPeriodColumn> Days(const QDate &s, const QDate &e);
// One column per closing-day month from (y1, m1) to (y2, m2), stepping one
// calendar month; none when the start lies after the end. Throws
// TPeriodError for a month or closing day out of range.
QList<TPeriodColumn> Months(int y1, int m1, int y2, int m2, const QString &closingDay);
}

// The WHERE conditions of a run on the columns of T_URIAGE U, the period
// included, as the one condition builder gives them ("?" placeholders), and
// their values in order. Empty: every record.
struct TPivotFilter {
    QString sql;
    QVariantList binds;
};

struct TPivotQuery {
    TRowDim dim = TRowDim::Tenpo;
    // Period columns, given by the caller; with storeAxis the columns are the
    // stores that have revenue under the filter, found by the run itself (in
    // the order of their TENPO_ID; revenue without a store has no column but
    // counts in its row's totals).
    QList<TPeriodColumn> columns;
    bool storeAxis = false;
    // The period the filter selects (the columns cover it).
    QDate from, to;
    bool amounts = true;   // the period cells hold amounts, else quantities
    TPivotFilter filter;
};

// The result of a run: data rows in display order, then the totals row.
class TPivotResult {
public:
    static constexpr int64_t kEmpty = INT64_MIN;   // a cell without records

    struct Parent {
        QVariant key;   // NULL when the row's records have none
        QString code, name;
    };
    struct Row {
        QVariant key;   // NULL for the records without a key
        QString code, name;
        Parent parents[2];
        bool totals = false;
    };

    TRowDim dim = TRowDim::Tenpo;
    bool amounts = true;
    QList<TPeriodColumn> columns;
    std::vector<Row> rows;
    // rows × columns, Money raw values (four decimals), kEmpty when none.
    std::vector<int64_t> cells;
    std::vector<int64_t> su, uriage;   // per row, kEmpty when none

    int rowCount() const { return int(rows.size()); }
    int dataRowCount() const { return int(rows.size()) - 1; }
    int64_t cell(int row, int column) const { return cells[size_t(row) * size_t(columns.size()) + size_t(column)]; }

    // The columns of the result, in this order: SORT_ID, the key, code and
    // name, the parents' key, code and name, the period columns, SU, URIAGE,
    // SORT_COLUMN.
    QStringList fieldNames() const;
    // A value by field index (numbers as doubles, NULL as an invalid variant).
    QVariant value(int row, int fieldIndex) const;
    bool isNumberField(int fieldIndex) const;
    // The row whose key equals key (NULL matches NULL); -1 when none.
    int rowOfKey(const QVariant &key) const;
    int totalsRow() const { return int(rows.size()) - 1; }
    // The value column of a field name; -1 when it is no period or store column.
    int periodColumnOf(const QString &field) const;
};

namespace Pivot {
// The one grouped statement of a run and its values.
QString Sql(const TPivotQuery &pq);
QVariantList Binds(const TPivotQuery &pq);
// Runs the statement and pivots its rows. Throws DbError.
std::unique_ptr<TPivotResult> Run(Connection &c, const TPivotQuery &pq);
// The store columns a run of pq would have (storeAxis), without the figures:
// the stores with revenue under the filter, in the order of their TENPO_ID.
// Throws DbError.
QList<TPeriodColumn> StoreColumns(Connection &c, const TPivotQuery &pq);
// An empty result (no rows, not even the totals row) with the columns a run
// of pq shows: what the grids show before the first run.
std::unique_ptr<TPivotResult> ColumnsOnly(const TPivotQuery &pq, const QList<TPeriodColumn> &columns);
// The text of the totals row's name column: 合, four ideographic spaces, a space, 計.
QString TotalsCaption();
}
