/*
 * Presents a pivot result, which keeps its figures in flat arrays, to Qt views as a read-only
 * table, and wraps that table as a report result. The model takes ownership of the pivot and
 * builds its field names and titles once, in the constructor; after that it answers each request
 * by position from those lists and the pivot. The wrapper owns the model and gives out row keys,
 * so a caller can note the key of a row before a new run and look it up in the next result.
 */
#include "tallies/PivotModel.h"

#include "core/MultiTitleDBGrid.h"
#include "data/FieldFormat.h"
#include "data/ModelRoles.h"

TPivotModel::TPivotModel(std::unique_ptr<TPivotResult> result, QObject *parent)
    : QAbstractTableModel(parent), m_r(std::move(result))
{
    m_fields = m_r->fieldNames();
    m_titles = m_fields;
    // The period columns lie side by side in the field list, so the position of the first one
    // places the others. Without any columns the loop does not run and this position is not used.
    const int first = m_fields.indexOf(m_r->columns.value(0).field);
    for (int i = 0; i < m_r->columns.size(); ++i) m_titles[first + i] = m_r->columns[i].title;
    m_titles[m_fields.indexOf(QStringLiteral("SU"))] = QStringLiteral("合計");
    m_titles[m_fields.indexOf(QStringLiteral("URIAGE"))] = QStringLiteral("合計");
}

int TPivotModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_r->rowCount(); }

int TPivotModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant TPivotModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_r->value(row, col);
        if (!v.isValid()) return QString();
        if (m_r->isNumberField(col)) return FieldFormat::formatFloat(QStringLiteral(",0"), v.toDouble());
        return v.toString();
    }
    case Qt::EditRole:
    case KivunaRole::ValueRole: return m_r->value(row, col);
    case KivunaRole::IsTotalsRowRole: return m_r->rows[size_t(row)].totals;
    case Qt::TextAlignmentRole:
        if (m_r->isNumberField(col)) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (m_fields[col].endsWith(QLatin1String("_CD")) || m_fields[col].endsWith(QLatin1String("_ID")))
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TPivotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size()) return {};
    if (role == KivunaRole::FieldNameRole) return m_fields[section];
    if (role == Qt::DisplayRole) return m_titles[section];
    if (role == KivunaRole::DisplayWidthRole) return m_r->isNumberField(section) ? 10 : 20;
    return {};
}

// ---- the report result -------------------------------------------------------------------------------

TPivotReportResult::TPivotReportResult(std::unique_ptr<TPivotResult> r, int columnWidth)
    : m_model(std::move(r)), m_width(columnWidth)
{
}

QVariant TPivotReportResult::RowKey(int row) const
{
    const TPivotResult &r = m_model.result();
    // A view without a current cell reports row -1; such a row gives an empty variant instead of
    // reading outside the vector.
    if (row < 0 || row >= r.rowCount()) return {};
    return r.rows[size_t(row)].key;
}

int TPivotReportResult::RowOfKey(const QVariant &key) const { return m_model.result().rowOfKey(key); }

QList<TGridColumn> TPivotReportResult::ValueColumns() const
{
    const TPivotResult &r = m_model.result();
    QList<TGridColumn> l;
    l.reserve(r.columns.size() + 1);
    for (const TPeriodColumn &p : r.columns) {
        TGridColumn c(p.field, p.title);
        c.Width = m_width;
        c.TitleAlignment = Qt::AlignHCenter;
        l << c;
    }
    // The total has the same unit as the period cells beside it: URIAGE when they hold amounts, SU
    // when they hold quantities.
    TGridColumn total(r.amounts ? QStringLiteral("URIAGE") : QStringLiteral("SU"), QStringLiteral("合計"));
    total.Width = 70;
    total.TitleAlignment = Qt::AlignHCenter;
    l << total;
    return l;
}
