#pragma once
// Table model over a Dataset for the grids: one row per view row of the
// dataset, one column per visible field (or per named field), display text
// through Field::displayText, edit text through Field::editText, alignment
// from the field, header from the display label (";" kept: the grid splits
// it). Sorting goes through the dataset's sort keys. Hooks give totals rows
// and alternate rows their own colours or fonts.
//
// The row count is cached and follows the dataset's signals, so a view
// never asks for rows the model has not announced.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "data/Dataset.h"

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellHook = std::function<QVariant(int row, int column)>;

    explicit DatasetModel(QObject *parent = nullptr);
    DatasetModel(Dataset *ds, QObject *parent = nullptr);

    void setDataset(Dataset *ds);
    Dataset *dataset() const { return m_ds; }

    // Columns by field name; empty = every visible field in field order
    // (re-read at each reset, so auto fields of a re-opened dataset show).
    void setColumns(const QStringList &fieldNames);
    QStringList columns() const { return m_columnNames; }
    Field *fieldAt(int column) const;
    int columnOf(const QString &fieldName) const;   // -1 when not shown

    // Extra roles per cell (Qt::BackgroundRole, Qt::ForegroundRole,
    // Qt::FontRole …): a returned invalid QVariant means "no special value".
    void setRoleHook(int role, CellHook hook);
    void setBackgroundHook(CellHook hook) { setRoleHook(Qt::BackgroundRole, std::move(hook)); }

    // Editing in the grid (off by default); read-only, calculated and
    // lookup fields are never editable.
    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }
    QString lastError() const { return m_lastError; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Moves to the row, edits, sets the text and posts; on a DatasetError
    // the edit is cancelled, editError() is sent and false returned.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int currentRow() const;   // the dataset's current row (-1 when none)

public slots:
    void setCurrentRow(int row);   // moves the dataset's cursor

signals:
    void currentRowChanged(int row);
    void editError(const QString &text);

private:
    void rebuildColumns();
    void connectDataset();

    QPointer<Dataset> m_ds;
    QStringList m_columnNames;
    QVector<int> m_cols;   // field indexes
    int m_rows = 0;
    bool m_editable = false;
    QString m_lastError;
    QHash<int, CellHook> m_hooks;
    QList<QMetaObject::Connection> m_conns;
};
