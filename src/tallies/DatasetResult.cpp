/*
 * Owns a filled dataset and offers it to the report window as a table model, with rows found again
 * by key after a rerun. The totals row, when there is one, is the last record; it is left out of
 * the data row count and answers to a marker key instead of its field value.
 */
#include "tallies/DatasetResult.h"

#include "data/DatasetModel.h"

namespace {
// The key the totals row is found again by.
const QString kTotalsKey = QStringLiteral("\x01totals");
} // namespace

TDatasetResult::TDatasetResult(std::unique_ptr<Dataset> ds, const QString &keyField, bool totalsRow)
    : m_ds(std::move(ds)), m_key(keyField), m_totals(totalsRow)
{
    m_model = std::make_unique<DatasetModel>(m_ds.get());
}

TDatasetResult::~TDatasetResult()
{
    // The model was built on a raw pointer to the dataset, so it has to go first.
    m_model.reset();
    m_ds.reset();
}

QAbstractItemModel *TDatasetResult::Model() { return m_model.get(); }

int TDatasetResult::DataRowCount() const
{
    const int n = m_ds->isOpen() ? m_ds->recordCount() : 0;
    return m_totals ? qMax(0, n - 1) : n;
}

QVariant TDatasetResult::RowKey(int row) const
{
    if (row < 0 || row >= m_ds->recordCount()) return {};
    if (m_totals && row == m_ds->recordCount() - 1) return kTotalsKey;
    return m_ds->valueAt(row, m_ds->fieldIndex(m_key));
}

int TDatasetResult::RowOfKey(const QVariant &key) const
{
    const int n = m_ds->recordCount();
    if (key.toString() == kTotalsKey) return m_totals && n > 0 ? n - 1 : -1;
    const int f = m_ds->fieldIndex(m_key);
    if (f < 0) return -1;
    // The totals record is left out of the search.
    for (int i = 0; i < (m_totals ? n - 1 : n); ++i)
        if (DatasetValues::equal(m_ds->valueAt(i, f), key)) return i;
    return -1;
}

void TDatasetResult::ApplyNumberFormats(Dataset &ds)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field &f = ds.field(i);
        if ((f.type() == FieldType::Float || f.type() == FieldType::Money) && f.displayFormat().isEmpty())
            f.setDisplayFormat(QStringLiteral(",0"));
    }
}
