#pragma once
// An in-memory table of rows with typed fields, a cursor and an edit
// buffer, filled from a SELECT or built in code, whose pending changes the
// Resolver writes back. It stands in for the component library's client
// datasets; the names follow them (recNo, locate, append, post, …).
//
// Rows are kept in storage order, one typed column per stored field (see
// DatasetColumn), so that a row costs no allocation of its own; a view
// (filter, then stable sort by the index fields) maps row numbers
// 0..recordCount()-1 to storage. Every row keeps a status; a changed row
// also keeps its original values, and deleted rows move to the change log
// until the changes are merged or cancelled.
//
// Field values are read from the "active row": the current row, or while a
// RowScope is alive (grids, filters, onCalcFields during a load) the row it
// names. Editing works on the current row in place; Edit keeps a copy for
// cancel, Insert/Append put a new row into the view at once (shown by grids)
// and cancel takes it out again.
//
// Signals follow the view: rows are 0-based view positions. Between
// disableControls() and the matching enableControls() no signal is sent;
// the last enableControls() sends one reset, currentChanged and stateChanged.
#include "data/DatasetColumn.h"
#include "data/Field.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class QSqlRecord;
namespace DatasetSort {
struct SortColumn;
}

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };
enum class RowStatus { Unchanged, Modified, Inserted, Deleted };

enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };
using LocateOptions = int;

struct SortKey {
    QString field;
    bool descending = false;
};

// One entry of the change log, oldest change first.
struct PendingChange {
    RowStatus status;
    QVector<QVariant> current;    // by field index (empty for Deleted)
    QVector<QVariant> original;   // values as read (empty for Inserted)
};

class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(const QString &name = QString(), QObject *parent = nullptr);
    ~Dataset() override;

    // ---- fields ------------------------------------------------------
    // Persistent fields are defined in code before the first open; a
    // dataset without fields takes its fields from the query's columns at
    // open (and forgets them again at close).
    Field &addField(const QString &name, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
    Field &addLookupField(const QString &name, FieldType type, int size, Dataset *lookupDataset,
                          const QString &lookupKeyFields, const QString &lookupResultField, const QString &keyFields);
    void clearFields();   // only while inactive
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int i) const { return *m_fields[size_t(i)]; }
    Field *findField(const QString &name) const;      // case-insensitive; nullptr when none
    Field &fieldByName(const QString &name) const;    // throws DatasetError
    int fieldIndex(const QString &name) const;        // -1 when none
    QStringList fieldNames() const;
    bool hasAutoFields() const { return m_autoFields; }

    // ---- command and opening ----------------------------------------
    // The command text may name parameters as ":NAME"; they are bound in
    // order of appearance from the values set here (an unset one is NULL).
    void setCommandText(const QString &sql) { m_commandText = sql; }
    const QString &commandText() const { return m_commandText; }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    void clearParams() { m_params.clear(); m_paramNames.clear(); }
    // ":NAME" placeholders outside quotes become "?"; names holds the names
    // in order of use (a name used twice appears twice).
    static QString toPositionalSql(const QString &sql, QStringList &names);
    QStringList paramNames() const { return m_paramNames; }

    void open(Connection &c);   // runs the command text, loads every row
    // Runs the command text again on the same connection. A reading that
    // fails (the server away, the connection cut while the rows arrive)
    // throws and leaves the rows, their order and the current row as they
    // were. After a reading, the record that was current stays current
    // wherever it is still there, found by the key fields; where it is
    // gone, the nearest record after it that is still there becomes
    // current (before it, at the end of the list). Without key fields the
    // first row is current. A closed dataset is opened.
    void refresh();
    // Reads the rows of another statement as a new list: `prepare` sets the
    // command text, the parameters and the order (setSortKeys, which leaves
    // the rows shown in their order meanwhile). The rows shown stay until
    // the new ones are all in; then the first row is current. A reading that
    // fails throws and leaves the dataset as it was: its statement, its
    // order, its rows and the current row. A closed dataset is opened on `c`.
    void openAnew(Connection &c, const std::function<void()> &prepare);
    // The fields (";"-separated) that tell one record from another: the
    // table's identifier. Empty: none.
    void setKeyFields(const QString &names) { m_keyFields = names; }
    const QString &keyFields() const { return m_keyFields; }
    void createDataset();       // opens empty with the defined fields (in memory)
    void close();
    bool isOpen() const { return m_state != DatasetState::Inactive; }
    bool active() const { return isOpen(); }
    void emptyDataset();        // drops all rows and the change log
    Connection *connection() const { return m_conn; }

    // ---- cursor --------------------------------------------------------
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.isEmpty(); }
    int recNo() const { return m_cur + 1; }   // 1-based, 0 when empty
    void setRecNo(int recNo);
    int currentRow() const { return m_cur; }  // 0-based, -1 when empty
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int n);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // Moves to the first row (in view order) whose fields (";"-separated)
    // equal the values. Strings honour the options; posts a pending edit.
    bool locate(const QString &fieldNames, const QVariantList &values, LocateOptions options = 0);
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = 0)
    {
        return locate(fieldName, QVariantList{value}, options);
    }
    // The result field of the first matching row, without moving; NULL when none.
    QVariant lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultField) const;
    QVariant lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const
    {
        return lookup(keyField, QVariantList{keyValue}, resultField);
    }

    // ---- editing -------------------------------------------------------
    DatasetState state() const { return m_state; }
    bool isEditing() const { return m_state == DatasetState::Edit || m_state == DatasetState::Insert; }
    bool modified() const { return m_modified; }   // a field was assigned since edit/insert
    void append();    // new row at the end; onNewRecord runs
    void insert();    // new row before the current one; onNewRecord runs
    void edit();      // on an empty dataset: append
    void post();      // required check, onCalcFields, then the row joins the view
    void cancel();
    void remove();    // deletes the current row (cancels an insert)
    void checkBrowseMode();   // posts a pending edit or insert
    RowStatus updateStatus() const;   // of the current row

    // ---- events ----------------------------------------------------------
    std::function<void(Dataset &)> onNewRecord;
    std::function<void(Dataset &)> onCalcFields;
    std::function<void(Dataset &)> beforePost;   // throw to refuse the post
    std::function<void(Dataset &)> afterPost;
    std::function<void(Dataset &)> beforeDelete;
    std::function<void(Dataset &)> afterScroll;
    std::function<void(Dataset &)> afterOpen;
    bool autoCalcFields = true;   // onCalcFields also on every data-field assignment while editing
    void calculateFields();       // runs onCalcFields on the active row

    // ---- filter and order --------------------------------------------------
    // The predicate reads the fields of the row being tested.
    void setFilter(std::function<bool(Dataset &)> predicate);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void refilter();   // re-evaluates the filter and the order
    void setIndexFieldNames(const QString &names);   // "A;B", ascending; "" = storage order
    QString indexFieldNames() const;
    void setSortKeys(const QVector<SortKey> &keys);
    const QVector<SortKey> &sortKeys() const { return m_sort; }

    // ---- batches -----------------------------------------------------------
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // ---- change log --------------------------------------------------------
    int changeCount() const;
    bool hasChanges() const { return changeCount() > 0; }
    std::vector<PendingChange> pendingChanges() const;
    void mergeChangeLog();   // the current values become the originals
    void cancelUpdates();    // back to the originals, inserted rows dropped, deleted restored
    // The current row's values as the table holds them now (by field index,
    // as PendingChange::current) become its originals: an inserted row the
    // table holds since is then a changed one, to be written as an edit of
    // what is stored. Browse mode only.
    void takeOriginals(const QVector<QVariant> &stored);

    // ---- direct row access (does not move the cursor) ------------------------
    QVariant valueAt(int row, int fieldIndex) const;
    // While alive, field reads see view row `row` instead of the current row.
    class RowScope {
    public:
        RowScope(const Dataset &ds, int row);
        ~RowScope();
        RowScope(const RowScope &) = delete;
        RowScope &operator=(const RowScope &) = delete;
    private:
        Dataset &m_ds;
        int m_saved;
    };

    // Sums of a field over the rows of the view (NULL counts as 0).
    double sum(const QString &fieldName) const;
    Money sumMoney(const QString &fieldName) const;

signals:
    void modelAboutToBeReset();
    void modelReset();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);          // values of a view row changed
    void currentChanged(int row);      // the cursor moved (-1: none)
    void stateChanged(DatasetState state);
    void fieldChanged(Field *field);   // a field of the current row was assigned

private:
    void dropRows(DatasetState next);
    friend class Field;
    struct RowMeta {
        quint64 seq = 0;
        int orig = 0;   // key of the original values in m_origs; 0: as current
        RowStatus status = RowStatus::Unchanged;
    };
    struct DeletedRow {
        quint64 seq = 0;
        QVector<QVariant> orig;
    };

    // active row access for Field
    QVariant activeValue(int fieldIndex) const;
    void assign(Field &f, const QVariant &v);
    int activeStorage() const;

    void requireOpen() const;
    // Runs the command text and fills the rows. again: into an open dataset,
    // whose rows stay where the reading fails; keepCurrent: its current
    // record stays current (else the first row).
    void read(Connection &c, bool again, bool keepCurrent = true);
    // The steps of read(): the rows fetched apart, in one call, into plain
    // memory; the fields made from the columns where none were set; the
    // rows taken in.
    struct Fetched;
    Fetched fetch(Connection &c) const;
    void addFieldsOf(const QSqlRecord &record);
    void takeIn(Fetched &&fetched, bool again, bool keepCurrent);
    struct Kept;
    int placeAfterReading(const Kept &kept, const QVector<int> &keyIndexes) const;
    void setState(DatasetState s);
    void rebuildView(bool keepCurrent);
    void sortView();
    bool lessRow(int a, int b) const;
    // The view's order by the sort keys, each key taken out of the rows once
    // (sortKey): packed into one number per row where the keys fit (false
    // where they do not, the view as it was), else compared key by key.
    bool sortViewPacked();
    void sortViewByKeys();
    void sortKey(int k, DatasetSort::SortColumn &c);
    void lookupSortKey(const Field &f, DatasetSort::SortColumn &c);
    bool accepts(int storageIndex);
    void placeAfterPost();
    void calcRow(int storageIndex);
    void newRecord(bool atEnd);
    void moveTo(int row, bool scrollEvent = true);
    void scrolled();
    void removeStorage(int s);
    // Rows of the storage by storage index.
    int storageCount() const { return int(m_meta.size()); }
    void resetStorage();   // one empty column per stored field
    void appendStorage();
    void insertStorage(int s);
    QVector<QVariant> rowValues(int s) const;   // by field index, lookup fields NULL
    void setRowValues(int s, const QVector<QVariant> &values);
    QVector<QVariant> originalValues(int s) const;
    void dropOriginal(RowMeta &m);
    const DatasetColumn *doubles(const Field &f) const;   // the field's cells when they are doubles
    void invalidateLookup() const { ++m_version; }
    QVector<int> fieldIndexes(const QString &names) const;

    // signal helpers honouring disableControls
    bool quiet() const { return m_disabled > 0; }
    void sigReset(bool before);
    void sigCurrent();

    QString m_commandText;
    QString m_keyFields;
    QHash<QString, QVariant> m_params;
    QStringList m_paramNames;
    Connection *m_conn = nullptr;

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldByName;   // upper-case names
    bool m_autoFields = false;

    std::vector<DatasetColumn> m_cells;   // by field index (lookup fields: none)
    QVector<int> m_stored;                // indexes of the fields that keep cells
    ChunkedVector<RowMeta> m_meta;          // by storage index
    QHash<int, QVector<QVariant>> m_origs;
    int m_nextOrig = 1;
    std::vector<DeletedRow> m_deleted;
    QVector<int> m_view;
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    DatasetState m_state = DatasetState::Inactive;
    DatasetState m_stateBeforeCalc = DatasetState::Inactive;
    bool m_modified = false;
    QVector<QVariant> m_editBackup;
    int m_insertReturnRow = -1;
    quint64 m_seq = 0;
    int m_peek = -1;   // storage index read instead of the current row

    std::function<bool(Dataset &)> m_filter;
    bool m_filtered = false;
    QVector<SortKey> m_sort;
    QVector<int> m_sortFields;
    bool m_preparing = false;   // openAnew's statement is being set: the rows shown keep their order

    int m_disabled = 0;
    bool m_inCalc = false;

    // lookup index: key text -> storage index, rebuilt when m_version moves
    mutable quint64 m_version = 1;
    struct LookupIndex {
        quint64 version = 0;
        QHash<QString, int> map;
    };
    mutable QHash<QString, LookupIndex> m_lookupIndex;
};

// Value comparison used by locate, lookup, sorting and the resolver.
namespace DatasetValues {
bool equal(const QVariant &a, const QVariant &b);   // NULL equals NULL; numbers by value
int compare(const QVariant &a, const QVariant &b);  // NULL first
QString keyText(const QVariant &v);                 // canonical text for hashing
}
