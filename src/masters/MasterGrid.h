/*
 * Shows a dataset in a read-only table that selects whole single rows, with columns described by
 * TGridColumn. The column list and the model may be set in either order: both setters call apply,
 * which does its work once both are there. Positions in the column list serve as the grid's column
 * numbers, so field lookups and title clicks go through the same list.
 */
#pragma once
// The grid of the master windows.
// TEMPORARY stand-in with the shared grid's interface; becomes
// `using TMasterGrid = TMultiTitleDBGrid;` when that grid is in.
#include <QHeaderView>
#include <QList>
#include <QTableView>

#include "data/DatasetModel.h"

// Describes one grid column by the dataset field it shows. A Width of 0 or less leaves the
// column's present width alone, and an empty Title leaves the field's label alone.
struct TGridColumn {
    TGridColumn() = default;
    TGridColumn(const QString &fieldName, const QString &title = QString()) : FieldName(fieldName), Title(title) {}
    QString FieldName;
    QString Title;
    int Width = -1;
    Qt::Alignment Alignment = {};
    Qt::Alignment TitleAlignment = Qt::AlignHCenter;
    bool Visible = true;
};

class TMasterGrid : public QTableView {
    Q_OBJECT
public:
    explicit TMasterGrid(QWidget *parent = nullptr) : QTableView(parent)
    {
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        verticalHeader()->hide();
        horizontalHeader()->setSectionsClickable(true);
        // Header clicks are passed on with the field name, so a receiver need not know the column
        // order.
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int logical) { emit TitleClick(logical, fieldNameOf(logical)); });
    }
    void setColumns(const QList<TGridColumn> &cols)
    {
        m_cols = cols;
        apply();
    }
    void setModel(QAbstractItemModel *m) override
    {
        QTableView::setModel(m);
        apply();
    }
    QList<TGridColumn> columns() const { return m_cols; }
    int columnByFieldName(const QString &f) const
    {
        // Compares without regard to case and returns the first match, or -1 when no column shows
        // the field.
        for (int i = 0; i < m_cols.size(); ++i)
            if (m_cols[i].FieldName.compare(f, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    int gridColumnByFieldName(const QString &f) const { return columnByFieldName(f); }
    // An index out of range gives an empty name instead of reading past the list.
    QString fieldNameOf(int c) const { return c >= 0 && c < m_cols.size() ? m_cols[c].FieldName : QString(); }
    bool saveColumnsToFile(const QString &) const { return false; }
    bool loadColumnsFromFile(const QString &) { return false; }
    void applyColorSettings() {}
    void setAlternateRows(bool) {}
    void setWholeRowSelect(bool) {}

signals:
    void TitleClick(int gridColumn, const QString &fieldName);

private:
    void apply()
    {
        auto *dm = qobject_cast<DatasetModel *>(model());
        // Does nothing for a model of another kind or before columns are set; the later of the two
        // setters completes the work.
        if (!dm || m_cols.isEmpty()) return;
        QStringList names;
        for (const TGridColumn &c : m_cols) names << c.FieldName;
        // Must precede the widths and hiding below, which address model columns by their index in
        // m_cols.
        dm->setColumns(names);
        // Titles are stored as display labels on the dataset's fields, so they belong to the
        // dataset and not to this grid alone. Columns without a matching field are passed over.
        if (Dataset *ds = dm->dataset())
            for (const TGridColumn &c : m_cols)
                if (Field *f = ds->findField(c.FieldName); f && !c.Title.isEmpty()) f->setDisplayLabel(c.Title);
        for (int i = 0; i < m_cols.size(); ++i) {
            if (m_cols[i].Width > 0) setColumnWidth(i, m_cols[i].Width);
            setColumnHidden(i, !m_cols[i].Visible);
        }
    }
    QList<TGridColumn> m_cols;
};
