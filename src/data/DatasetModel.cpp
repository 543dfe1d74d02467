/*
 * Adapts a Dataset to Qt's table views. It caches the shown field indexes and the row count, and
 * changes them only between Qt's matching begin and end calls. Reads go from a model column
 * through the cached list to a Field, which is asked for the wanted row inside a RowScope. Edits,
 * sorting and cursor moves go into the dataset, and the model waits for its signals instead of
 * updating its own cache.
 */
#include "data/DatasetModel.h"
#include "data/ModelRoles.h"

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent) { setDataset(ds); }

void DatasetModel::setDataset(Dataset *ds)
{
    beginResetModel();
    // Old connections must go before the pointer changes, or the former dataset's signals would
    // keep altering the row count of the new one.
    for (const auto &c : std::as_const(m_conns)) disconnect(c);
    m_conns.clear();
    m_ds = ds;
    rebuildColumns();
    m_rows = m_ds ? m_ds->recordCount() : 0;
    connectDataset();
    endResetModel();
}

void DatasetModel::connectDataset()
{
    if (!m_ds) return;
    Dataset *ds = m_ds;
    m_conns << connect(ds, &Dataset::modelAboutToBeReset, this, [this] { beginResetModel(); });
    m_conns << connect(ds, &Dataset::modelReset, this, [this] {
        rebuildColumns();
        m_rows = m_ds ? m_ds->recordCount() : 0;
        endResetModel();
    });
    m_conns << connect(ds, &Dataset::rowsAboutToBeInserted, this, [this](int f, int l) { beginInsertRows({}, f, l); });
    m_conns << connect(ds, &Dataset::rowsInserted, this, [this](int f, int l) {
        // endInsertRows() lets views ask for the new count, so it is raised first; rows 3 to 5 add
        // 5 - 3 + 1 = 3.
        m_rows += l - f + 1;
        endInsertRows();
    });
    m_conns << connect(ds, &Dataset::rowsAboutToBeRemoved, this, [this](int f, int l) { beginRemoveRows({}, f, l); });
    m_conns << connect(ds, &Dataset::rowsRemoved, this, [this](int f, int l) {
        m_rows -= l - f + 1;
        endRemoveRows();
    });
    m_conns << connect(ds, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows && !m_cols.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_cols.size()) - 1));
    });
    m_conns << connect(ds, &Dataset::currentChanged, this, &DatasetModel::currentRowChanged);
    // Empties the model when the dataset dies first; the QPointer is null by then, so nothing here
    // may touch the dataset.
    m_conns << connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_cols.clear();
        m_rows = 0;
        endResetModel();
    });
}

void DatasetModel::setColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_columnNames = fieldNames;
    rebuildColumns();
    endResetModel();
}

void DatasetModel::rebuildColumns()
{
    // Announces nothing itself, so callers wrap it in a model reset. A name the dataset lacks is
    // skipped and later ones move up: for A, X, B without X, B becomes column 1.
    m_cols.clear();
    if (!m_ds) return;
    if (m_columnNames.isEmpty()) {
        for (int i = 0; i < m_ds->fieldCount(); ++i)
            if (m_ds->field(i).visible()) m_cols << i;
    } else {
        for (const QString &n : std::as_const(m_columnNames)) {
            const int i = m_ds->fieldIndex(n);
            if (i >= 0) m_cols << i;
        }
    }
}

Field *DatasetModel::fieldAt(int column) const
{
    if (!m_ds || column < 0 || column >= m_cols.size()) return nullptr;
    return &m_ds->field(m_cols[column]);
}

int DatasetModel::columnOf(const QString &fieldName) const
{
    if (!m_ds) return -1;
    // An unknown field gives a negative index, which the list never holds, so unknown and unshown
    // fields both end as -1.
    return int(m_cols.indexOf(m_ds->fieldIndex(fieldName)));
}

void DatasetModel::setRoleHook(int role, CellHook hook)
{
    if (hook) m_hooks.insert(role, std::move(hook));
    else m_hooks.remove(role);
    if (m_rows > 0 && !m_cols.isEmpty()) emit dataChanged(index(0, 0), index(m_rows - 1, int(m_cols.size()) - 1), {role});
}

int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DatasetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_cols.size()); }

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // The cached count can lag behind the dataset until its signal arrives, so the row must exist
    // in both.
    if (!m_ds || !index.isValid() || index.row() >= m_rows || index.row() >= m_ds->recordCount()
        || index.column() >= m_cols.size())
        return {};
    const auto hook = m_hooks.constFind(role);
    if (hook != m_hooks.constEnd()) {
        // A hook wins over the field for its role. It gets the model column, not the field index,
        // and an invalid result falls through to the normal answer.
        const QVariant v = (*hook)(index.row(), index.column());
        if (v.isValid()) return v;
    }
    Field &f = m_ds->field(m_cols[index.column()]);
    switch (role) {
    case Qt::DisplayRole: {
        // The field reads the dataset's active row, so the scope must last until the text is
        // built.
        Dataset::RowScope scope(*m_ds, index.row());
        try {
            return f.displayText();
        } catch (const DbError &) {
            return QString();
        }
    }
    case Qt::EditRole: {
        Dataset::RowScope scope(*m_ds, index.row());
        try {
            return f.editText();
        } catch (const DbError &) {
            return QString();
        }
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(f.alignment() | Qt::AlignVCenter));
    case KivunaRole::ValueRole: {
        Dataset::RowScope scope(*m_ds, index.row());
        return f.value();
    }
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole) return section + 1;
        return {};
    }
    Field *f = fieldAt(section);
    if (!f) return {};
    if (role == Qt::DisplayRole) return f->displayLabel();
    if (role == KivunaRole::FieldNameRole) return f->fieldName();
    if (role == KivunaRole::DisplayWidthRole && f->displayWidth() > 0) return f->displayWidth();
    if (role == KivunaRole::DisplayFormatRole) return f->displayFormat();
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Field *f = fieldAt(index.column());
    // setData() tests this same flag, so the rule for what can be edited lives here alone.
    if (m_editable && f && !f->readOnly() && (f->kind() == FieldKind::Data || f->kind() == FieldKind::InternalCalc))
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !m_ds) return false;
    Field *f = fieldAt(index.column());
    try {
        // Record numbers start at 1, rows at 0: row 4 is record 5.
        if (m_ds->currentRow() != index.row()) m_ds->setRecNo(index.row() + 1);
        m_ds->edit();
        f->setText(value.toString());
        m_ds->post();
        m_lastError.clear();
        return true;
    } catch (const DbError &e) {
        m_ds->cancel();
        m_lastError = e.text();
        emit editError(e.text());
        return false;
    }
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    Field *f = fieldAt(column);
    if (!m_ds) return;
    // The dataset announces the new order as a reset.
    if (!f) m_ds->setSortKeys({});
    else m_ds->setSortKeys({SortKey{f->fieldName(), order == Qt::DescendingOrder}});
}

int DatasetModel::currentRow() const { return m_ds ? m_ds->currentRow() : -1; }

void DatasetModel::setCurrentRow(int row)
{
    // Stopping at the row already current ends the loop with a view that answers currentRowChanged
    // by calling back here.
    if (!m_ds || !m_ds->isOpen() || row < 0 || row == m_ds->currentRow()) return;
    m_ds->setRecNo(row + 1);
}
