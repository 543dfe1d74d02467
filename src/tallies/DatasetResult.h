#pragma once
// A report result held in a dataset of the report's own shape (comparisons,
// trends, composition ratios, ABC analysis, weekday averages): the run asks
// DM_db_syukei->NewResult(kind) for a new dataset, fills it apart (rows,
// in-memory fields, the totals row last) and returns it in a TDatasetResult;
// the report window swaps it in only when the run succeeded.
#include <memory>

#include "data/Dataset.h"
#include "tallies/ReportWindow.h"

class DatasetModel;

class TDatasetResult : public TReportResult {
public:
    // keyField: the row key kept across runs ("TENPO_ID", "URIAGE_DATE").
    // totalsRow: the last row is the totals row.
    TDatasetResult(std::unique_ptr<Dataset> ds, const QString &keyField, bool totalsRow = true);
    ~TDatasetResult() override;

    Dataset &Data() { return *m_ds; }
    QAbstractItemModel *Model() override;
    int DataRowCount() const override;
    bool HasTotalsRow() const override { return m_totals; }
    QVariant RowKey(int row) const override;
    int RowOfKey(const QVariant &key) const override;

    // The pattern's one place for the display formats of numbers that come
    // from a statement: ",0" for every number field without a format of its
    // own. Call once after the dataset was opened.
    static void ApplyNumberFormats(Dataset &ds);

private:
    std::unique_ptr<Dataset> m_ds;
    std::unique_ptr<DatasetModel> m_model;
    QString m_key;
    bool m_totals;
};
