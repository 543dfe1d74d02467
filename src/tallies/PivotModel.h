#pragma once
// The grid model over a pivot result (the tallies and, later, the cross
// tabulations): one column per result field (field names through
// FieldNameRole), numbers shown with ",0", the totals row last.
#include <QAbstractTableModel>
#include <QList>
#include <memory>

#include "tallies/Pivot.h"
#include "tallies/ReportWindow.h"

class TPivotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TPivotModel(std::unique_ptr<TPivotResult> result, QObject *parent = nullptr);
    const TPivotResult &result() const { return *m_r; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    int columnOf(const QString &field) const { return m_fields.indexOf(field); }

private:
    std::unique_ptr<TPivotResult> m_r;
    QStringList m_fields;
    QStringList m_titles;
};

// A report result holding a pivot: its model, its period columns as the
// value grid's columns (plus the total column of the value kind) and the
// row keys for keeping the position.
class TPivotReportResult : public TReportResult {
public:
    // columnWidth: the width of the period columns.
    TPivotReportResult(std::unique_ptr<TPivotResult> r, int columnWidth);
    QAbstractItemModel *Model() override { return &m_model; }
    int DataRowCount() const override { return m_model.result().dataRowCount(); }
    QVariant RowKey(int row) const override;
    int RowOfKey(const QVariant &key) const override;
    QList<TGridColumn> ValueColumns() const override;
    const TPivotResult &Pivot() const { return m_model.result(); }

private:
    TPivotModel m_model;
    int m_width;
};
