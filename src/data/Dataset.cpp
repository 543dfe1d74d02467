/*
 * Keeps rows in memory, a column of cells for each stored field, with a cursor, a filter, a sort
 * order, lookups and a log of changes. Rows lie in storage order in m_cells and m_meta; m_view
 * lists the storage indexes shown, and m_cur is a position in m_view, so the two kinds of number
 * must not be mixed. open, refresh and openAnew fetch into separate memory and bring the rows in
 * through takeIn, which calculates, filters and sorts them. Fields reach their row through
 * activeStorage, which m_peek can point elsewhere for a moment. An edit runs from edit or
 * newRecord through assign to post or cancel, and pendingChanges lists what was posted.
 */
#include "data/Dataset.h"

#include "data/Connection.h"

#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <cstring>

namespace {

// Bool counts as a number, so true and 1 are equal in equal() and share the key text N1.
bool isNumberType(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isIntegralType(int t) { return isNumberType(t) && t != QMetaType::Double && t != QMetaType::Float; }

// A plain date stands for its midnight, so a date and a moment of the same day at 00:00 compare
// equal.
QDateTime asDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

bool isDateType(int t) { return t == QMetaType::QDate || t == QMetaType::QDateTime; }

QString notFound(const QString &name) { return QStringLiteral("フィールド '%1' が見つかりません。").arg(name); }

// ":NAME" placeholders outside quotes become "?"; names in order of use.
QString toPositional(const QString &sql, QStringList &names)
{
    // Example: "A = :ID AND B = ':X'" becomes "A = ? AND B = ':X'" with names holding ID alone,
    // because the second colon stands inside quotes.
    QString out;
    out.reserve(sql.size());
    QChar quote;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Inside quotes text is copied as it is until the same quote character comes again. A
        // doubled quote ('') closes and reopens the text at once, so it needs no case of its own.
        if (!quote.isNull()) {
            out += c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        // A colon opens a placeholder when a letter or underscore follows and no name character or
        // colon stands before it, so "A:B" and the second colon of "::" stay as they are.
        if (c == ':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')
            && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == '_' || sql[i - 1] == ':'))) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_')) ++j;
            // A name used twice is listed twice, since each "?" needs a bind value of its own.
            names << sql.mid(i + 1, j - i - 1);
            out += '?';
            // The loop's own ++i then goes on with the character after the name.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Points a value (m_peek in this code) elsewhere for one scope and puts the former one back on
// every way out, exceptions included. Guards nest, as a lookup inside a filter needs.
struct PeekGuard {
    int &ref;
    int saved;
    PeekGuard(int &r, int v) : ref(r), saved(r) { ref = v; }
    ~PeekGuard() { ref = saved; }
};

} // namespace

namespace DatasetValues {

bool equal(const QVariant &a, const QVariant &b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    // NULL equals NULL here, unlike in SQL, so a search for a NULL value finds the rows that have
    // none.
    if (na || nb) return na == nb;
    const int ta = a.typeId(), tb = b.typeId();
    if (isNumberType(ta) && isNumberType(tb)) {
        // Whole numbers are compared as 64-bit integers, because a double cannot tell neighbours
        // above 2^53 apart.
        if (isIntegralType(ta) && isIntegralType(tb)) return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (ta == QMetaType::QString && tb == QMetaType::QString) return a.toString() == b.toString();
    if (isDateType(ta) && isDateType(tb)) return asDateTime(a) == asDateTime(b);
    // Mixed types fall back to their texts: the number 5 equals the text "5".
    return a.toString() == b.toString();
}

// Gives -1, 0 or 1 with NULL before everything else. The sort keys further down must order values
// just as this does, because lessRow uses it on a view that those keys sorted.
int compare(const QVariant &a, const QVariant &b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    const int ta = a.typeId(), tb = b.typeId();
    if (ta == QMetaType::QString && tb == QMetaType::QString) {
        // Compares by UTF-16 code units and not by a locale, which is what lets SortColumn pack
        // the units into numbers and get the same order.
        const int c = QString::compare(a.toString(), b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (isNumberType(ta) && isNumberType(tb)) {
        if (isIntegralType(ta) && isIntegralType(tb)) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isDateType(ta) && isDateType(tb)) {
        const QDateTime x = asDateTime(a), y = asDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = QString::compare(a.toString(), b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A text that stands for a value in hash keys. The leading letter keeps types apart, so the number
// 5 (N5) and the text "5" (S5) differ although equal() takes them as the same; a caller brings its
// search values to the field's type first.
QString keyText(const QVariant &v)
{
    if (isNullValue(v)) return QStringLiteral("\x01");
    const int t = v.typeId();
    if (isIntegralType(t)) return QLatin1Char('N') + QString::number(v.toLongLong());
    if (isNumberType(t)) {
        const double d = v.toDouble();
        // A double without a fraction is written like an integer, so 5.0 and 5 both give N5 and a
        // key matches across the two column types.
        if (d == double(qint64(d))) return QLatin1Char('N') + QString::number(qint64(d));
        // Seventeen significant digits are enough to tell any two different doubles apart.
        return QLatin1Char('N') + QString::number(d, 'g', 17);
    }
    if (t == QMetaType::QString) return QLatin1Char('S') + v.toString();
    if (isDateType(t)) return QLatin1Char('D') + asDateTime(v).toString(Qt::ISODateWithMs);
    return QLatin1Char('X') + v.toString();
}

} // namespace DatasetValues

// ---------------------------------------------------------------------------

Dataset::Dataset(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }

Dataset::~Dataset() = default;

// Appends a field whose index is its place in m_fields, and so also its column in m_cells. That is
// why it needs a closed dataset: the cells of an open one have no column for it. Names are unique
// without regard to case.
Field &Dataset::addField(const QString &name, FieldType type, int size, FieldKind kind)
{
    if (isOpen()) throw DatasetError(QStringLiteral("開いているデータセットにはフィールドを追加できません。"));
    if (findField(name)) throw DatasetError(QStringLiteral("フィールド '%1' はすでに存在します。").arg(name));
    const int idx = int(m_fields.size());
    m_fields.emplace_back(new Field(this, idx, name, type, size, kind));
    m_fieldByName.insert(name.toUpper(), idx);
    // The vector holds pointers, so this reference stays good while more fields are added, until
    // clearFields.
    return *m_fields.back();
}

Field &Dataset::addLookupField(const QString &name, FieldType type, int size, Dataset *lookupDataset,
                               const QString &lookupKeyFields, const QString &lookupResultField, const QString &keyFields)
{
    Field &f = addField(name, type, size, FieldKind::Lookup);
    f.setLookup(lookupDataset, lookupKeyFields, lookupResultField, keyFields);
    return f;
}

void Dataset::clearFields()
{
    if (isOpen()) throw DatasetError(QStringLiteral("開いているデータセットのフィールドは削除できません。"));
    m_fields.clear();
    m_fieldByName.clear();
    m_autoFields = false;
    // The sort indexes point at fields that are gone now. With none left, sortView leaves rows in
    // storage order until sort keys are set again.
    m_sortFields.clear();
}

Field *Dataset::findField(const QString &name) const
{
    const auto it = m_fieldByName.constFind(name.toUpper());
    return it == m_fieldByName.constEnd() ? nullptr : m_fields[size_t(*it)].get();
}

Field &Dataset::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f) throw DatasetError(notFound(name));
    return *f;
}

int Dataset::fieldIndex(const QString &name) const { return m_fieldByName.value(name.toUpper(), -1); }

QStringList Dataset::fieldNames() const
{
    QStringList l;
    for (const auto &f : m_fields) l << f->fieldName();
    return l;
}

// Turns a list such as "A; B" into field indexes in the order given. Blanks around names are
// dropped, empty parts are skipped, and an unknown name throws.
QVector<int> Dataset::fieldIndexes(const QString &names) const
{
    QVector<int> out;
    for (const QString &n : names.split(';', Qt::SkipEmptyParts)) {
        const int i = fieldIndex(n.trimmed());
        if (i < 0) throw DatasetError(notFound(n.trimmed()));
        out << i;
    }
    return out;
}

// ---- parameters and opening -------------------------------------------------

void Dataset::setParam(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    // m_paramNames keeps each name once, in the spelling first used; setting it again replaces the
    // value alone.
    if (!m_params.contains(key)) m_paramNames << name;
    m_params.insert(key, value);
}

QVariant Dataset::param(const QString &name) const { return m_params.value(name.toUpper()); }

void Dataset::requireOpen() const
{
    if (!isOpen()) throw DatasetError(QStringLiteral("データセット '%1' が開いていません。").arg(objectName()));
}

// Announces real changes only. Code that sets m_state directly, such as takeIn and dropRows, emits
// stateChanged itself once its rows are in order.
void Dataset::setState(DatasetState s)
{
    if (m_state == s) return;
    m_state = s;
    if (!quiet()) emit stateChanged(s);
}

void Dataset::sigReset(bool before)
{
    // Both halves of a reset test quiet(), so it must not change between them, or views would see
    // one signal without its partner.
    if (quiet()) return;
    if (before) emit modelAboutToBeReset();
    else emit modelReset();
}

void Dataset::sigCurrent()
{
    if (!quiet()) emit currentChanged(m_cur);
}

void Dataset::scrolled()
{
    if (afterScroll) afterScroll(*this);
}

QString Dataset::toPositionalSql(const QString &sql, QStringList &names) { return toPositional(sql, names); }

// What a refresh keeps of the rows it reads again, until the new ones are in.
struct Dataset::Kept {
    std::vector<DatasetColumn> cells;
    ChunkedVector<RowMeta> meta;
    QHash<int, QVector<QVariant>> origs;
    std::vector<DeletedRow> deleted;
    QVector<int> view;
    int cur = -1;
    bool bof = true, eof = true;
};

// Drops the present rows first, with any unposted edit and unsaved change. The connection is noted
// before the read, so refresh can try again after an open that failed.
void Dataset::open(Connection &c)
{
    close();
    m_conn = &c;
    read(c, false);
}

// Reads the statement again over the remembered connection, also for a dataset that was closed
// since. An edit under way is cancelled, and posted changes that were not saved go with the old
// rows.
void Dataset::refresh()
{
    if (!m_conn) throw DatasetError(QStringLiteral("データセット '%1' には接続がありません。").arg(objectName()));
    // Fields taken from the statement's columns are taken afresh.
    if (!isOpen() || m_autoFields) {
        open(*m_conn);
        return;
    }
    if (isEditing()) cancel();
    read(*m_conn, true);
}

// Reads another list in place of the present one: prepare sets the new statement, parameters or
// sort order. When the dataset was open, a failed read leaves the old rows with the old settings,
// so a later refresh still reads the list that is shown.
void Dataset::openAnew(Connection &c, const std::function<void()> &prepare)
{
    if (!isOpen() || m_autoFields || m_conn != &c) {
        close();
        prepare();
        open(c);
        return;
    }
    if (isEditing()) cancel();
    const QString commandText = m_commandText;
    const QHash<QString, QVariant> params = m_params;
    const QStringList paramNames = m_paramNames;
    const QVector<SortKey> sort = m_sort;
    const QVector<int> sortFields = m_sortFields;
    const auto restore = [&] {
        m_preparing = false;
        m_commandText = commandText;
        m_params = params;
        m_paramNames = paramNames;
        m_sort = sort;
        m_sortFields = sortFields;
    };
    try {
        // While this is set, setSortKeys takes the new keys without sorting the old rows, which
        // are about to be replaced.
        m_preparing = true;
        prepare();
        m_preparing = false;
        // A new list has no current record to find again, so keepCurrent is false and the cursor
        // starts on the first row.
        read(c, true, false);
    } catch (...) {
        restore();
        throw;
    }
}

struct Dataset::Fetched {
    QSqlRecord record;
    QString missing;   // a field's column the statement does not have
    std::vector<DatasetColumn> cells;
    ChunkedVector<RowMeta> meta;
};

Dataset::Fetched Dataset::fetch(Connection &c) const
{
    QStringList names;
    const QString sql = toPositional(m_commandText, names);
    QVariantList binds;
    // Binds follow the order of the "?" marks. A name that was not set as a parameter binds NULL.
    for (const QString &n : std::as_const(names)) binds << m_params.value(n.toUpper());
    // The column of each data field (by name); stored fields that no column
    // fills (in-memory fields) start NULL. Without fields yet, each column
    // fills a field of its own.
    QVector<QPair<QString, int>> wanted;
    QVector<int> stored;
    for (const auto &f : m_fields) {
        if (f->kind() == FieldKind::Data) wanted.append({f->fieldName(), f->index()});
        if (f->kind() != FieldKind::Lookup) stored << f->index();
    }
    const int fields = int(m_fields.size());
    // Read where the statement runs, into memory of the call's own.
    return c.read<Fetched>(sql, binds, [wanted, stored, fields](Rows &r) {
        // The lambda has copies of the field lists and writes to its own Fetched alone, so the
        // dataset is not touched while the statement runs.
        Fetched f;
        f.record = r.record();
        QVector<QPair<int, int>> map;
        // Without fields, column i fills cell column i. addFieldsOf then adds its fields in the
        // same order, which makes the indexes agree.
        if (fields == 0) {
            for (int i = 0; i < f.record.count(); ++i) map.append({i, i});
        } else {
            for (const auto &w : wanted) {
                const int col = f.record.indexOf(w.first);
                // The missing column is handed back by name instead of being thrown from here;
                // read() turns it into the error before any row is replaced.
                if (col < 0) {
                    f.missing = w.first;
                    return f;
                }
                map.append({col, w.second});
            }
        }
        // Stored fields without a column of the statement, such as calculated ones, get a NULL per
        // row. Every stored column must have as many cells as there are rows, or storage indexes
        // would point past its end.
        QVector<int> unfilled;
        for (int fi : stored)
            if (std::none_of(map.cbegin(), map.cend(), [fi](const QPair<int, int> &p) { return p.second == fi; }))
                unfilled << fi;
        // Sized for all fields, lookup fields included, so that a field's index is its column; the
        // columns of lookup fields stay empty.
        f.cells.resize(size_t(fields == 0 ? f.record.count() : fields));
        while (r.next()) {
            for (const auto &p : std::as_const(map)) f.cells[size_t(p.second)].append(r.value(p.first));
            for (int fi : std::as_const(unfilled)) f.cells[size_t(fi)].append(QVariant());
            f.meta.emplace_back();
        }
        return f;
    });
}

// Makes one field per column of the statement. Types without a case of their own become texts,
// with size 0 where the driver gives no length.
void Dataset::addFieldsOf(const QSqlRecord &rec)
{
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField sf = rec.field(i);
        FieldType t = FieldType::String;
        int size = 0;
        switch (sf.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong: t = FieldType::Integer; break;
        case QMetaType::Double:
        case QMetaType::Float: t = FieldType::Float; break;
        case QMetaType::QDate: t = FieldType::Date; break;
        case QMetaType::QDateTime: t = FieldType::DateTime; break;
        default: t = FieldType::String; size = sf.length() > 0 ? int(sf.length()) : 0; break;
        }
        addField(sf.name(), t, size);
    }
    // Marks the fields as borrowed from the statement: closing drops them, and refresh opens anew
    // instead of reading into them.
    m_autoFields = true;
}

void Dataset::read(Connection &c, bool again, bool keepCurrent)
{
    Fetched fetched;
    {
        // The read is one wait to the clerk, shown from its start, until
        // the rows are in; the dataset keeps showing the rows it has
        // meanwhile. The rows are one committed state of the database,
        // however long the fetch takes while others save (within a run's
        // snapshot or a save, the reads belong to that transaction). A
        // fetch that fails leaves the dataset as it was.
        const ServerCall wait(c);
        try {
            ReadSnapshot snapshot(&c);
            fetched = fetch(c);
            snapshot.end();
        } catch (...) {
            // A first read that fails ends closed, without fields of a former statement. A read
            // again changes nothing here, so the old rows stay usable.
            if (!again) {
                m_state = DatasetState::Inactive;
                if (m_autoFields) clearFields();
            }
            throw;
        }
    }
    // This has to come before takeIn sets the Browse state, since addField refuses an open
    // dataset.
    if (m_fields.empty()) addFieldsOf(fetched.record);
    if (!fetched.missing.isEmpty()) {
        if (m_autoFields && !again) clearFields();
        throw DatasetError(notFound(fetched.missing));
    }
    takeIn(std::move(fetched), again, keepCurrent);
}

// Replaces the rows by fetched ones in one model reset. Calculated fields come first because the
// filter may read them, then the filter, then the sort of what is left. If a calculation throws,
// the former rows, change log and cursor are put back.
void Dataset::takeIn(Fetched &&fetched, bool again, bool keepCurrent)
{
    // The key of a read again: data fields only (they keep cells).
    QVector<int> keys;
    if (again && keepCurrent && !m_keyFields.isEmpty()) {
        keys = fieldIndexes(m_keyFields);
        for (int k : std::as_const(keys))
            if (field(k).kind() != FieldKind::Data) keys.clear();
    }
    // The rows read so far stay aside until the new ones are all in.
    Kept kept;
    // Views must hear of the reset before the first container changes; from here on each way out
    // has to send the closing half.
    sigReset(true);
    if (again) {
        kept.cells = std::move(m_cells);
        kept.meta = std::move(m_meta);
        kept.origs = std::move(m_origs);
        kept.deleted = std::move(m_deleted);
        kept.view = std::move(m_view);
        kept.cur = m_cur;
        kept.bof = m_bof;
        kept.eof = m_eof;
        // A container that was moved from has no promised content, so these are emptied outright.
        m_deleted.clear();
        m_view.clear();
        m_cur = -1;
        m_bof = m_eof = true;
    }
    // Lookup fields read another dataset and keep no cells.
    resetStorage();
    m_cells = std::move(fetched.cells);
    m_meta = std::move(fetched.meta);
    // Calculating handlers write through assign, which refuses a closed dataset, so the state has
    // to change before the rows are calculated.
    m_state = DatasetState::Browse;   // quietly: the fill is one reset
    try {
        // Goes by storage index, since the view is not built yet; calcRow points m_peek at each
        // row in turn.
        if (onCalcFields)
            for (int s = 0; s < storageCount(); ++s) calcRow(s);
    } catch (...) {
        resetStorage();
        if (again) {
            m_cells = std::move(kept.cells);
            m_meta = std::move(kept.meta);
            m_origs = std::move(kept.origs);
            m_deleted = std::move(kept.deleted);
            m_view = std::move(kept.view);
            m_cur = kept.cur;
            m_bof = kept.bof;
            m_eof = kept.eof;
        } else {
            m_state = DatasetState::Inactive;
            if (m_autoFields) clearFields();
        }
        invalidateLookup();
        // The reset begun above is closed before the error goes on, or views would wait for its
        // end.
        sigReset(false);
        if (again) sigCurrent();
        throw;
    }
    // The rows read before go now where nothing needs them to place the
    // current row (a new list): the new order is sorted without them.
    if (keys.isEmpty() || kept.cur < 0) kept = Kept();
    // Starts with every row in storage order: position i shows storage row i.
    m_view.resize(storageCount());
    for (int i = 0; i < m_view.size(); ++i) m_view[i] = i;
    if (m_filtered && m_filter) {
        QVector<int> v;
        v.reserve(m_view.size());
        for (int s : std::as_const(m_view))
            if (accepts(s)) v << s;
        m_view = v;
    }
    sortView();
    invalidateLookup();
    // The first row is the fallback. placeAfterReading needs at least one new row and a former
    // current row, which the condition below makes sure of.
    m_cur = m_view.isEmpty() ? -1 : 0;
    if (again && !keys.isEmpty() && kept.cur >= 0 && !m_view.isEmpty()) {
        // Kept's cells are read through the kept storage (same fields).
        m_cur = placeAfterReading(kept, keys);
    }
    m_bof = m_cur <= 0;
    m_eof = m_view.isEmpty();
    sigReset(false);
    // The state was set without a signal while the rows came in, so it is announced now, also
    // after a read again where it stayed Browse.
    if (!quiet()) emit stateChanged(m_state);
    sigCurrent();
    // Runs after refresh too, not just after the first open, and once the rows and cursor are
    // final, so a handler may move the cursor.
    if (afterOpen) afterOpen(*this);
    scrolled();
}

int Dataset::placeAfterReading(const Kept &kept, const QVector<int> &keys) const
{
    auto keyOf = [&keys](const std::vector<DatasetColumn> &cells, int s) {
        QString key;
        // The separator keeps neighbouring keys apart: without it the texts "AS","B" and "A","SB"
        // would both give SASSB.
        for (int k : keys) key += DatasetValues::keyText(cells[size_t(k)].value(size_t(s))) + QChar(0x1f);
        return key;
    };
    // The current record where it is still there.
    const QString current = keyOf(kept.cells, kept.view[kept.cur]);
    // The usual case, the record still being there, is answered by a plain scan; the hash below is
    // built only when that fails.
    for (int row = 0; row < m_view.size(); ++row)
        if (keyOf(m_cells, m_view[row]) == current) return row;
    // Gone: the nearest record after it that is still there, else before it.
    QHash<QString, int> rows;
    rows.reserve(m_view.size());
    for (int row = 0; row < m_view.size(); ++row) rows.insert(keyOf(m_cells, m_view[row]), row);
    // Example: the old rows were A, B, C, D with B current and the new ones are A, D. B is gone, C
    // is not found, D is, so the cursor goes to row 1.
    for (int old = kept.cur + 1; old < kept.view.size(); ++old)
        if (const auto it = rows.constFind(keyOf(kept.cells, kept.view[old])); it != rows.constEnd()) return *it;
    for (int old = kept.cur - 1; old >= 0; --old)
        if (const auto it = rows.constFind(keyOf(kept.cells, kept.view[old])); it != rows.constEnd()) return *it;
    // None of them: the same place, or the last row.
    return std::min(kept.cur, int(m_view.size()) - 1);
}

// Opens the dataset empty and without a connection, for rows that the program fills in itself. The
// fields must have been added before.
void Dataset::createDataset()
{
    close();
    if (m_fields.empty()) throw DatasetError(QStringLiteral("データセット '%1' にフィールドがありません。").arg(objectName()));
    resetStorage();
    sigReset(true);
    m_state = DatasetState::Browse;
    m_cur = -1;
    m_bof = m_eof = true;
    invalidateLookup();
    sigReset(false);
    if (!quiet()) emit stateChanged(m_state);
    sigCurrent();
}

// Posts nothing: an edit under way and all unsaved changes are dropped. The connection stays noted
// for refresh.
void Dataset::close()
{
    if (!isOpen()) return;
    dropRows(DatasetState::Inactive);
}

// Clears the rows without logging deletions, so pendingChanges has nothing to report afterwards.
void Dataset::emptyDataset()
{
    requireOpen();
    dropRows(DatasetState::Browse);
}

// Drops every row and the change log; closing also forgets the lookup index
// and the fields taken from the query's columns.
void Dataset::dropRows(DatasetState next)
{
    sigReset(true);
    resetStorage();
    m_deleted.clear();
    m_view.clear();
    m_editBackup.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_state = next;
    invalidateLookup();
    if (next == DatasetState::Inactive) {
        m_lookupIndex.clear();
        // clearFields demands a closed dataset, so m_state has to be Inactive by now.
        if (m_autoFields) clearFields();
    }
    sigReset(false);
    if (!quiet()) emit stateChanged(m_state);
    sigCurrent();
}

// ---- active row ----------------------------------------------------------------

int Dataset::activeStorage() const
{
    // m_peek has three meanings: 0 and above is a storage row to read instead of the current one,
    // -2 is no row at all, and -1 leaves it to the cursor.
    if (m_peek >= 0) return m_peek;
    if (m_peek == -2) return -1;
    return m_cur >= 0 ? m_view[m_cur] : -1;
}

QVariant Dataset::activeValue(int fieldIndex) const
{
    const int s = activeStorage();
    // An index below zero turns into a huge number in the cast, so it is caught by the same test
    // as one that is too large.
    if (s < 0 || size_t(fieldIndex) >= m_cells.size()) return {};
    const DatasetColumn &c = m_cells[size_t(fieldIndex)];
    // A lookup field's column has no cells, so it gives an empty value here.
    return size_t(s) < c.size() ? c.value(size_t(s)) : QVariant();
}

// ---- storage -------------------------------------------------------------------

void Dataset::resetStorage()
{
    m_cells.clear();
    // One column per field, even for lookup fields, keeps field index and column index the same.
    // m_stored lists the columns that really hold cells, and loops over rows' cells go by it.
    m_cells.resize(m_fields.size());
    m_stored.clear();
    for (const auto &f : m_fields)
        if (f->kind() != FieldKind::Lookup) m_stored << f->index();
    m_meta.clear();
    m_origs.clear();
}

void Dataset::appendStorage()
{
    // Cells and meta grow together; a row counts as stored when each stored column and m_meta have
    // an entry for it.
    for (int fi : std::as_const(m_stored)) m_cells[size_t(fi)].append(QVariant());
    m_meta.emplace_back();
}

// Makes room at storage row s, moving later rows up by one. The indexes in m_view are not touched,
// so the caller shifts them itself, as newRecord does.
void Dataset::insertStorage(int s)
{
    for (int fi : std::as_const(m_stored)) m_cells[size_t(fi)].insertNull(size_t(s));
    m_meta.insert(size_t(s), RowMeta{});
}

// The values lie by field index, with lookup fields left empty, so the list can go back through
// setRowValues unchanged.
QVector<QVariant> Dataset::rowValues(int s) const
{
    QVector<QVariant> out(fieldCount());
    for (int fi : std::as_const(m_stored)) out[fi] = m_cells[size_t(fi)].value(size_t(s));
    return out;
}

void Dataset::setRowValues(int s, const QVector<QVariant> &values)
{
    for (int fi : std::as_const(m_stored)) m_cells[size_t(fi)].set(size_t(s), values.value(fi));
}

QVector<QVariant> Dataset::originalValues(int s) const
{
    const RowMeta &m = m_meta[size_t(s)];
    // An orig of 0 means that no earlier values were put aside, so the row's present values are
    // its original ones.
    return m.orig ? m_origs.value(m.orig) : rowValues(s);
}

void Dataset::dropOriginal(RowMeta &m)
{
    if (m.orig) m_origs.remove(m.orig);
    m.orig = 0;
}

// Takes a position in the view, where PeekGuard is given a storage index. A position outside the
// view selects no row, so fields then have no value instead of the current row's. The cast lets
// const readers move m_peek for the scope.
Dataset::RowScope::RowScope(const Dataset &ds, int row) : m_ds(const_cast<Dataset &>(ds)), m_saved(ds.m_peek)
{
    m_ds.m_peek = (row >= 0 && row < ds.m_view.size()) ? ds.m_view[row] : -2;
}

Dataset::RowScope::~RowScope() { m_ds.m_peek = m_saved; }

QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    RowScope scope(*this, row);
    return field(fieldIndex).value();
}

// The one way a value gets into a field. Outside a calculation it needs edit or insert mode and a
// field that may be written; inside one, Data fields are refused and the others are written
// without any edit mode.
void Dataset::assign(Field &f, const QVariant &v)
{
    requireOpen();
    if (f.kind() == FieldKind::Lookup)
        throw DatasetError(QStringLiteral("フィールド '%1' は変更できません。").arg(f.displayLabel()));
    const bool calc = m_inCalc;
    if (calc) {
        if (f.kind() == FieldKind::Data)
            throw DatasetError(QStringLiteral("フィールド '%1' は変更できません。").arg(f.displayLabel()));
    } else {
        if (!isEditing()) throw DatasetError(QStringLiteral("データセットは編集モードでも挿入モードでもありません。"));
        if (f.readOnly()) throw DatasetError(QStringLiteral("フィールド '%1' は変更できません。").arg(f.displayLabel()));
        // Validation comes before the cell is written, so a handler that throws leaves the old
        // value in place.
        if (f.onValidate) f.onValidate(f, v);
    }
    // During calcRow this is the row being calculated, which need not be the current one.
    const int s = activeStorage();
    if (s < 0) throw DatasetError(QStringLiteral("空のデータセットでは操作を実行できません。"));
    m_cells[size_t(f.index())].set(size_t(s), v);
    invalidateLookup();
    // Calculated results are no change by the user: they neither mark the row as modified nor run
    // onChange.
    if (calc) return;
    m_modified = true;
    if (!quiet()) {
        emit rowChanged(m_cur);
        emit fieldChanged(&f);
    }
    if (f.onChange) f.onChange(f);
    // Data fields alone start a calculation, as calculated fields depend on them and not the other
    // way round.
    if (autoCalcFields && f.kind() == FieldKind::Data && onCalcFields) calculateFields();
}

void Dataset::calculateFields()
{
    // The flag stops a handler from starting itself again and tells assign which fields may be
    // written, so it must be cleared even when the handler throws.
    if (!onCalcFields || m_inCalc) return;
    m_inCalc = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_inCalc = false;
        throw;
    }
    m_inCalc = false;
    // No signal for a row reached through m_peek, since m_cur would name the wrong one.
    if (m_peek == -1 && m_cur >= 0 && !quiet()) emit rowChanged(m_cur);
}

void Dataset::calcRow(int storageIndex)
{
    PeekGuard g(m_peek, storageIndex);
    calculateFields();
}

// ---- cursor -------------------------------------------------------------------------

void Dataset::moveTo(int row, bool scrollEvent)
{
    m_cur = row;
    // Both flags go even when the cursor lands on the first or last row; they are set by a step
    // that tries to go past the end, or by first and last.
    m_bof = m_eof = false;
    sigCurrent();
    if (scrollEvent) scrolled();
}

void Dataset::setRecNo(int recNo)
{
    requireOpen();
    checkBrowseMode();
    // Tested after checkBrowseMode, because posting can take the row out of a filtered view and
    // leave it empty.
    if (m_view.isEmpty()) return;
    // Numbers count from 1 and are held to the range: with 5 rows, 0 goes to row 0 and 99 to row
    // 4.
    moveTo(std::clamp(recNo, 1, int(m_view.size())) - 1);
}

void Dataset::first()
{
    requireOpen();
    checkBrowseMode();
    m_cur = m_view.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.isEmpty();
    sigCurrent();
    scrolled();
}

void Dataset::last()
{
    requireOpen();
    checkBrowseMode();
    // In an empty view this gives -1, the mark for no current row.
    m_cur = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.isEmpty();
    sigCurrent();
    scrolled();
}

void Dataset::next()
{
    requireOpen();
    checkBrowseMode();
    if (m_cur + 1 < m_view.size()) {
        moveTo(m_cur + 1);
    } else {
        // The cursor stays on the last row and only the flag changes, which is what ends a loop
        // that calls next until the end is reached. No handler or signal runs.
        m_eof = true;
    }
}

void Dataset::prior()
{
    requireOpen();
    checkBrowseMode();
    if (m_cur > 0) {
        moveTo(m_cur - 1);
    } else {
        m_bof = true;
    }
}

// Example: from row 3 of 5 a move by 4 aims at 7, stops at row 4 and sets the end flag. The flag
// is set last because moveTo clears both.
void Dataset::moveBy(int n)
{
    requireOpen();
    checkBrowseMode();
    if (m_view.isEmpty() || n == 0) return;
    const int target = std::clamp(m_cur + n, 0, int(m_view.size()) - 1);
    const bool hitEnd = (m_cur + n) != target;
    if (target != m_cur) moveTo(target);
    if (hitEnd) (n > 0 ? m_eof : m_bof) = true;
}

// Moves to the first row of the view whose fields match all values, and leaves the cursor where it
// is when there is none. An edit under way is posted first, so the call can throw and can reorder
// rows even if nothing is found.
bool Dataset::locate(const QString &fieldNames, const QVariantList &values, LocateOptions options)
{
    requireOpen();
    const QVector<int> idx = fieldIndexes(fieldNames);
    if (idx.size() != values.size()) throw DatasetError(QStringLiteral("検索する値の数がフィールドの数と一致しません。"));
    checkBrowseMode();
    bool anyLookup = false;
    for (int i : idx) anyLookup |= field(i).kind() == FieldKind::Lookup;
    // An exact search compares the values in the fields' own types.
    const bool exact = options == 0;
    QVector<QVariant> want(idx.size());
    for (int i = 0; i < idx.size(); ++i) want[i] = exact && !anyLookup ? field(idx[i]).normalized(values[i]) : values[i];
    const Qt::CaseSensitivity cs = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & LocatePartialKey;
    auto matches = [&](int s, int i) {
        const int fi = idx[i];
        const QVariant &w = want[i];
        if (field(fi).kind() != FieldKind::Lookup) {
            const DatasetColumn &c = m_cells[size_t(fi)];
            const bool text = c.kind() == DatasetColumn::Kind::Dict || c.kind() == DatasetColumn::Kind::Arena;
            // Text columns are compared in place, without building a string per row. A NULL search
            // value skips this branch and reaches equal(), where it matches NULL cells.
            if (text && w.typeId() == QMetaType::QString && !isNullValue(w)) {
                if (c.isNull(size_t(s))) return false;
                const QStringView t = c.textAt(size_t(s));
                // Reading the string directly out of the variant is allowed because its type was
                // tested just above.
                const QString &ws = *static_cast<const QString *>(w.constData());
                return partial ? t.startsWith(ws, cs) : t.compare(ws, cs) == 0;
            }
        }
        QVariant v;
        if (field(fi).kind() == FieldKind::Lookup) {
            // A lookup field has no cell to read, so its value is worked out with the row made
            // active for a moment.
            PeekGuard g(m_peek, s);
            v = field(fi).value();
        } else {
            v = m_cells[size_t(fi)].value(size_t(s));
        }
        if (v.typeId() == QMetaType::QString && !isNullValue(v) && !isNullValue(w)) {
            const QString t = v.toString(), ws = w.toString();
            return partial ? t.startsWith(ws, cs) : t.compare(ws, cs) == 0;
        }
        // Numbers, dates and NULLs are compared whole; the partial and case options have no effect
        // on them.
        return DatasetValues::equal(v, w);
    };
    int found = -1;
    for (int row = 0; row < m_view.size() && found < 0; ++row) {
        bool all = true;
        for (int i = 0; i < idx.size() && all; ++i) all = matches(m_view[row], i);
        if (all) found = row;
    }
    if (found >= 0) moveTo(found);
    return found >= 0;
}

// Finds a row by key values without moving the cursor, through an index kept per list of key
// fields. It covers the view, so rows that the filter hides are not found. A closed dataset or an
// unknown key gives an empty value.
QVariant Dataset::lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultField) const
{
    if (!isOpen()) return {};
    const QVector<int> idx = fieldIndexes(keyFields);
    if (idx.size() != keyValues.size()) throw DatasetError(QStringLiteral("検索する値の数がフィールドの数と一致しません。"));
    Field &result = fieldByName(resultField);
    LookupIndex &li = m_lookupIndex[keyFields.toUpper()];
    // The index is made again when m_version has moved on since it was built; otherwise a call
    // costs one hash search.
    if (li.version != m_version) {
        li.map.clear();
        li.map.reserve(m_view.size());
        for (int row = 0; row < m_view.size(); ++row) {
            RowScope scope(*this, row);
            QString key;
            for (int i : idx) key += DatasetValues::keyText(field(i).value()) + QChar(0x1f);
            // Where rows share a key, the first in view order wins. The storage index is kept, as
            // that is what m_peek takes.
            if (!li.map.contains(key)) li.map.insert(key, m_view[row]);
        }
        li.version = m_version;
    }
    QString key;
    // The values are brought to the fields' types first, since keyText writes the text "5" and the
    // number 5 differently.
    for (int i = 0; i < idx.size(); ++i) key += DatasetValues::keyText(field(idx[i]).normalized(keyValues[i])) + QChar(0x1f);
    const auto it = li.map.constFind(key);
    if (it == li.map.constEnd()) return {};
    PeekGuard g(const_cast<Dataset *>(this)->m_peek, *it);
    return result.value();
}

// ---- editing -------------------------------------------------------------------------

void Dataset::newRecord(bool atEnd)
{
    requireOpen();
    checkBrowseMode();
    int viewPos, storagePos;
    if (atEnd || m_cur < 0) {
        storagePos = storageCount();
        viewPos = int(m_view.size());
    } else {
        // Inserting before the current row takes over its storage place. Example: view 2,0,1 with
        // the cursor on row 0 gives storage place 2; the shift makes it 3,0,1 and the new row
        // makes it 2,3,0,1.
        viewPos = m_cur;
        storagePos = m_view[m_cur];
        for (int &i : m_view)
            if (i >= storagePos) ++i;
    }
    // Where cancel puts the cursor back when the new row is given up.
    m_insertReturnRow = m_cur;
    insertStorage(storagePos);
    m_meta[size_t(storagePos)].status = RowStatus::Inserted;
    if (!quiet()) emit rowsAboutToBeInserted(viewPos, viewPos);
    m_view.insert(viewPos, storagePos);
    if (!quiet()) emit rowsInserted(viewPos, viewPos);
    invalidateLookup();
    m_cur = viewPos;
    m_bof = m_eof = false;
    m_modified = false;
    // Insert mode has to be on before onNewRecord runs, since assign would refuse the defaults it
    // sets.
    setState(DatasetState::Insert);
    sigCurrent();
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (...) {
            // A handler that fails takes the half-made row away again.
            cancel();
            throw;
        }
    }
    // Defaults set by onNewRecord do not count as changes of the new row.
    m_modified = false;
    scrolled();
}

void Dataset::append() { newRecord(true); }
void Dataset::insert() { newRecord(false); }

void Dataset::edit()
{
    requireOpen();
    if (isEditing()) return;
    // Editing an empty view starts a new row instead, so a caller finds a row to write to either
    // way.
    if (m_view.isEmpty()) {
        append();
        return;
    }
    // This copy serves twice: cancel puts it back, and post keeps it as the row's original values
    // at the first change.
    m_editBackup = rowValues(m_view[m_cur]);
    m_modified = false;
    setState(DatasetState::Edit);
}

// Moving the cursor, filtering and sorting all post an open edit through this. When post throws,
// they stop before changing anything, and the edit stays open.
void Dataset::checkBrowseMode()
{
    if (isEditing()) post();
}

void Dataset::post()
{
    requireOpen();
    if (!isEditing()) return;
    // Errors from this handler, the required check or the calculation leave the dataset in edit
    // mode with the entered values, so that they can be corrected.
    if (beforePost) beforePost(*this);
    for (const auto &f : m_fields) {
        if (!f->required() || f->kind() == FieldKind::Lookup || f->kind() == FieldKind::Calculated) continue;
        if (f->isNull()) throw DatasetError(QStringLiteral("フィールド '%1' には値が必要です。").arg(f->displayLabel()));
    }
    calculateFields();
    RowMeta &r = m_meta[size_t(m_view[m_cur])];
    if (m_state == DatasetState::Insert) {
        r.status = RowStatus::Inserted;
        // The sequence number fixes the place of this change among all others in pendingChanges.
        r.seq = ++m_seq;
    } else if (m_modified && r.status == RowStatus::Unchanged) {
        // The values before this edit are the row's values as read.
        r.status = RowStatus::Modified;
        r.seq = ++m_seq;
        r.orig = m_nextOrig++;
        m_origs.insert(r.orig, m_editBackup);
    }
    m_editBackup.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    // The state is Browse by now, so handlers called while the row is moved, and afterPost, may
    // move the cursor without posting again.
    placeAfterPost();
    if (afterPost) afterPost(*this);
}

void Dataset::placeAfterPost()
{
    if (m_cur < 0) return;
    const int s = m_view[m_cur];
    // The row leaves the view but stays in storage and in the change log, so it is still saved.
    // The cursor goes to the row that moves up, or to the new last one.
    if (m_filtered && m_filter && !accepts(s)) {
        if (!quiet()) emit rowsAboutToBeRemoved(m_cur, m_cur);
        m_view.remove(m_cur);
        if (!quiet()) emit rowsRemoved(m_cur, m_cur);
        if (m_cur >= m_view.size()) m_cur = int(m_view.size()) - 1;
        invalidateLookup();
        sigCurrent();
        return;
    }
    if (!m_sortFields.isEmpty()) {
        // The other rows are still in order, so a binary search among them finds the new place.
        // Example: keys 10, 20, 30 with 10 changed to 25 leave 20, 30, and the row goes in at
        // position 1. Among equal keys it lands last.
        QVector<int> rest = m_view;
        rest.remove(m_cur);
        const auto it = std::upper_bound(rest.begin(), rest.end(), s, [this](int a, int b) { return lessRow(a, b); });
        const int pos = int(it - rest.begin());
        if (pos != m_cur) {
            // Views hear of the move as a removal and an insertion, each signalled around its own
            // change of m_view.
            if (!quiet()) emit rowsAboutToBeRemoved(m_cur, m_cur);
            m_view.remove(m_cur);
            if (!quiet()) emit rowsRemoved(m_cur, m_cur);
            if (!quiet()) emit rowsAboutToBeInserted(pos, pos);
            m_view.insert(pos, s);
            if (!quiet()) emit rowsInserted(pos, pos);
            m_cur = pos;
            invalidateLookup();
            sigCurrent();
            return;
        }
    }
    if (!quiet()) emit rowChanged(m_cur);
}

// Takes a row out of cells, meta and originals and closes the gap. The row must be out of m_view
// already, since the loop moves later indexes down but does not look for s itself.
void Dataset::removeStorage(int s)
{
    dropOriginal(m_meta[size_t(s)]);
    for (int fi : std::as_const(m_stored)) m_cells[size_t(fi)].erase(size_t(s));
    m_meta.erase(size_t(s));
    for (int &i : m_view)
        if (i > s) --i;
    invalidateLookup();
}

void Dataset::cancel()
{
    if (!isOpen() || !isEditing()) return;
    if (m_state == DatasetState::Edit) {
        // The copy holds the calculated fields too, so nothing has to be calculated again.
        setRowValues(m_view[m_cur], m_editBackup);
        m_editBackup.clear();
        m_modified = false;
        invalidateLookup();
        setState(DatasetState::Browse);
        if (!quiet()) emit rowChanged(m_cur);
        return;
    }
    // Insert: the new row goes away again.
    const int row = m_cur;
    const int s = m_view[row];
    if (!quiet()) emit rowsAboutToBeRemoved(row, row);
    m_view.remove(row);
    if (!quiet()) emit rowsRemoved(row, row);
    removeStorage(s);
    m_modified = false;
    // Back to the row that was current before, or to the last one if the view is shorter now; a
    // view with rows but no former position gets its first row.
    m_cur = std::min(m_insertReturnRow, int(m_view.size()) - 1);
    if (m_cur < 0 && !m_view.isEmpty()) m_cur = 0;
    m_bof = m_eof = m_view.isEmpty();
    setState(DatasetState::Browse);
    sigCurrent();
}

void Dataset::remove()
{
    requireOpen();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    // Entered values are dropped first, so that neither beforeDelete nor the log sees a half-done
    // edit.
    if (m_state == DatasetState::Edit) cancel();
    if (m_view.isEmpty()) throw DatasetError(QStringLiteral("空のデータセットでは操作を実行できません。"));
    if (beforeDelete) beforeDelete(*this);
    const int row = m_cur;
    const int s = m_view[row];
    // A row that was added here and not saved yet just vanishes. For any other row the log keeps
    // the values as read, not those of a later edit, because these identify what was read.
    if (m_meta[size_t(s)].status != RowStatus::Inserted) {
        DeletedRow d;
        d.orig = originalValues(s);
        d.seq = ++m_seq;
        m_deleted.push_back(std::move(d));
    }
    if (!quiet()) emit rowsAboutToBeRemoved(row, row);
    m_view.remove(row);
    if (!quiet()) emit rowsRemoved(row, row);
    removeStorage(s);
    // The cursor keeps its position, which is now the following row, or steps back when the last
    // row went.
    if (m_cur >= m_view.size()) m_cur = int(m_view.size()) - 1;
    m_bof = m_eof = m_view.isEmpty();
    sigCurrent();
    scrolled();
}

RowStatus Dataset::updateStatus() const
{
    const int s = activeStorage();
    return s < 0 ? RowStatus::Unchanged : m_meta[size_t(s)].status;
}

// ---- filter and order ------------------------------------------------------------------

bool Dataset::accepts(int storageIndex)
{
    if (!m_filter) return true;
    // The predicate reads fields as usual and sees this row through m_peek, whatever the cursor is
    // on.
    PeekGuard g(m_peek, storageIndex);
    return m_filter(*this);
}

void Dataset::setFilter(std::function<bool(Dataset &)> predicate)
{
    // While filtering is switched off the predicate is just stored; setFiltered applies it later.
    m_filter = std::move(predicate);
    if (isOpen() && m_filtered) {
        checkBrowseMode();
        rebuildView(true);
    }
}

void Dataset::setFiltered(bool on)
{
    if (m_filtered == on) return;
    m_filtered = on;
    if (isOpen()) {
        checkBrowseMode();
        rebuildView(true);
    }
}

// For a predicate whose outcome depends on something outside the rows: after that has changed,
// this tests all rows again.
void Dataset::refilter()
{
    if (!isOpen()) return;
    checkBrowseMode();
    rebuildView(true);
}

void Dataset::setIndexFieldNames(const QString &names)
{
    QVector<SortKey> keys;
    for (const QString &n : names.split(';', Qt::SkipEmptyParts)) keys.append(SortKey{n.trimmed(), false});
    setSortKeys(keys);
}

QString Dataset::indexFieldNames() const
{
    QStringList l;
    for (const SortKey &k : m_sort) l << k.field;
    return l.join(';');
}

void Dataset::setSortKeys(const QVector<SortKey> &keys)
{
    // Every name is resolved before anything is stored, so an unknown field leaves the former
    // order as it was.
    QVector<int> idx;
    for (const SortKey &k : keys) {
        const int i = fieldIndex(k.field);
        if (i < 0) throw DatasetError(notFound(k.field));
        idx << i;
    }
    m_sort = keys;
    m_sortFields = idx;
    // Under openAnew the keys are stored alone; the rows that come next are sorted by them in
    // takeIn.
    if (isOpen() && !m_preparing) {
        checkBrowseMode();
        rebuildView(true);
    }
}

// Compares two storage rows by the sort keys. It must agree with SortColumn::order, as
// placeAfterPost searches with it in a view that was sorted by those keys.
bool Dataset::lessRow(int a, int b) const
{
    for (int k = 0; k < m_sortFields.size(); ++k) {
        const int fi = m_sortFields[k];
        int c;
        if (m_fields[size_t(fi)]->kind() == FieldKind::Lookup) {
            Dataset *self = const_cast<Dataset *>(this);
            QVariant va, vb;
            { PeekGuard g(self->m_peek, a); va = field(fi).value(); }
            { PeekGuard g(self->m_peek, b); vb = field(fi).value(); }
            c = DatasetValues::compare(va, vb);
        } else {
            c = DatasetValues::compare(m_cells[size_t(fi)].value(size_t(a)), m_cells[size_t(fi)].value(size_t(b)));
        }
        if (c != 0) return m_sort[k].descending ? c > 0 : c < 0;
    }
    return false;
}

namespace {
// Order-keeping images of numbers: comparing the images as unsigned numbers
// orders the values.
inline quint64 orderedBits(qint64 x) { return quint64(x) ^ (quint64(1) << 63); }
inline quint64 orderedBits(double d)
{
    if (d == 0) d = 0;   // -0 sorts as 0
    quint64 u;
    std::memcpy(&u, &d, sizeof u);
    // Positive numbers get the top bit and so lie above all negative ones. Negative ones are
    // inverted, because among them a larger bit pattern means a smaller value: -2 must come before
    // -1.
    return (u >> 63) ? ~u : (u | (quint64(1) << 63));
}
} // namespace

namespace DatasetSort {
// One key of a sort, taken out of the rows once (by storage index) so that
// the many comparisons of the sort convert nothing: numbers, dates and texts
// that repeat as one order-keeping number (a text's rank among the distinct
// texts); texts that do not repeat as their first twelve UTF-16 units packed
// big-endian into three numbers, with the full text compared only where all
// twelve agree; anything else as values.
struct SortColumn {
    // Says which of the members below hold the key: key alone, the three keys with text, or other.
    enum Kind { Key, Text, Other } kind = Key;
    bool descending = false;
    bool nulls = false;
    // Indexed by storage row like the keys, and filled for the rows in the view. cellKeys and
    // digitKeys empty it when there are no NULLs, so it is read only where nulls is set.
    std::vector<uint8_t> null;
    std::vector<quint64> key, key1, key2;
    // Borrowed from the dataset's cells, which must not change while the sort runs.
    const DatasetColumn *text = nullptr;
    std::vector<QVariant> other;

    // Notes row x's key as NULL where it is; true then.
    bool nullAt(size_t x, bool isNull)
    {
        if (isNull) {
            null[x] = 1;
            nulls = true;
        }
        return isNull;
    }

    int compareText(size_t a, size_t b) const
    {
        if (key[a] != key[b]) return key[a] < key[b] ? -1 : 1;
        if (key1[a] != key1[b]) return key1[a] < key1[b] ? -1 : 1;
        if (key2[a] != key2[b]) return key2[a] < key2[b] ? -1 : 1;
        const QStringView x = text->textAt(a), y = text->textAt(b);
        // With equal packed units, two texts of at most twelve units can differ only in zero units
        // at the end, so their lengths decide.
        if (x.size() <= 12 && y.size() <= 12) return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    // Two rows by this key alone, NULL first, the other way round for a
    // descending key: below 0 when row a comes first, 0 when they tie.
    int order(size_t a, size_t b) const
    {
        int r = 0;
        if (nulls && (null[a] || null[b])) {
            if (null[a] == null[b]) return 0;
            r = null[a] ? -1 : 1;
        } else if (kind == Key) {
            if (key[a] == key[b]) return 0;
            r = key[a] < key[b] ? -1 : 1;
        } else if (kind == Text) {
            r = compareText(a, b);
        } else {
            r = DatasetValues::compare(other[a], other[b]);
        }
        // Turning the whole result round puts NULL last in a descending order.
        return descending ? -r : r;
    }
};
} // namespace DatasetSort

namespace {
using DatasetSort::SortColumn;

// Ranks of values: equal values share a rank, NULL ranks first.
std::vector<quint64> ranks(const std::vector<QVariant> &values)
{
    std::vector<int> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return DatasetValues::compare(values[size_t(a)], values[size_t(b)]) < 0; });
    std::vector<quint64> rank(values.size());
    quint64 r = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The rank grows only where the value changes: B, A, B gives 1, 0, 1.
        if (i > 0 && DatasetValues::compare(values[size_t(order[i - 1])], values[size_t(order[i])]) != 0) ++r;
        rank[size_t(order[i])] = r;
    }
    return rank;
}

// A 128-bit integer is an extension of GCC and Clang; __extension__ keeps pedantic builds from
// warning about it.
__extension__ typedef unsigned __int128 Packed;

// A column of texts of one length made of the digits 0 to 9 only (record
// identifiers) orders as the numbers they spell: its keys are those numbers.
bool digitKeys(const DatasetColumn &col, const QVector<int> &view, SortColumn &c)
{
    // Equal length is what makes text order and number order agree: "10" comes before "9" as text,
    // but "09" before "10" both ways.
    const size_t n = col.size();
    c.null.assign(n, 0);
    c.key.assign(n, 0);
    qsizetype length = -1;
    for (int st : view) {
        const size_t x = size_t(st);
        if (c.nullAt(x, col.isNull(x))) continue;
        const QStringView t = col.textAt(x);
        if (length < 0) length = t.size();
        // Nineteen digits stay below 10^19, which fits in 64 unsigned bits; some numbers of twenty
        // digits would not.
        bool digits = t.size() == length && length <= 19;
        quint64 v = 0;
        for (qsizetype i = 0; digits && i < t.size(); ++i) {
            const char16_t ch = t.utf16()[i];
            digits = ch >= u'0' && ch <= u'9';
            v = v * 10 + quint64(ch - u'0');
        }
        // The first text that does not fit ends the attempt, and c is left as it came, so that
        // cellKeys can fill it from the start.
        if (!digits) {
            c.null.clear();
            c.key.clear();
            c.nulls = false;
            return false;
        }
        c.key[x] = v;
    }
    c.kind = SortColumn::Key;
    if (!c.nulls) c.null.clear();
    return true;
}

// A column of variants: its values, compared as values.
void variantKeys(const DatasetColumn &col, const QVector<int> &view, size_t n, SortColumn &c)
{
    // NULLs need no marks here, since DatasetValues::compare puts them first itself.
    c.kind = SortColumn::Other;
    c.other.resize(n);
    for (int st : view) c.other[size_t(st)] = col.value(size_t(st));
}

// A column of texts, numbers, dates or moments: one order-keeping number per
// row (a text that repeats: its rank among the column's texts; one that does
// not: its first twelve units in three numbers).
void cellKeys(const DatasetColumn &col, const QVector<int> &view, size_t n, SortColumn &c)
{
    using CK = DatasetColumn::Kind;
    c.null.assign(n, 0);
    c.key.assign(n, 0);
    // Dictionary codes say nothing about order, so each distinct text is ranked once and the rows
    // just pick up the rank of their code.
    std::vector<quint64> dictRank;
    if (col.kind() == CK::Dict) {
        std::vector<QVariant> texts;
        texts.reserve(col.dictionary().size());
        for (const QString &t : col.dictionary()) texts.emplace_back(t);
        dictRank = ranks(texts);
    }
    if (col.kind() == CK::Arena) {
        c.kind = SortColumn::Text;
        c.text = &col;
        c.key1.assign(n, 0);
        c.key2.assign(n, 0);
    }
    for (int st : view) {
        const size_t x = size_t(st);
        if (c.nullAt(x, col.isNull(x))) continue;
        switch (col.kind()) {
        case CK::Dict: c.key[x] = dictRank[col.codeAt(x)]; break;
        case CK::Arena: {
            const QStringView t = col.textAt(x);
            quint64 k[3] = {0, 0, 0};
            const qsizetype m = std::min<qsizetype>(t.size(), 12);
            // The first unit goes into the highest 16 bits, so comparing the numbers compares the
            // texts from the left. "AB" gives 0x0041004200000000 as the first number; missing
            // units stay zero and sort first.
            for (qsizetype i = 0; i < m; ++i) k[i / 4] |= quint64(t.utf16()[i]) << (16 * (3 - i % 4));
            c.key[x] = k[0];
            c.key1[x] = k[1];
            c.key2[x] = k[2];
            break;
        }
        case CK::Double: c.key[x] = orderedBits(col.doubleAt(x)); break;
        case CK::Int:
        case CK::Date:
        case CK::DateTime: c.key[x] = orderedBits(qint64(col.intAt(x))); break;
        default: break;
        }
    }
    if (!c.nulls) c.null.clear();
}

// The key of a stored field, from its cells.
void columnKeys(const DatasetColumn &col, const QVector<int> &view, size_t n, SortColumn &c)
{
    if (col.kind() == DatasetColumn::Kind::Variant) {
        variantKeys(col, view, n, c);
        return;
    }
    // Tried first because digit keys are plain numbers, which packKey accepts, while the Text kind
    // forces the slower sort by keys.
    if (col.kind() == DatasetColumn::Kind::Arena && digitKeys(col, view, c)) return;
    cellKeys(col, view, n, c);
}

// A looked-up key by the codes of a key column whose texts repeat: each
// row's key is the rank of the value found for its code.
void codeRankKeys(const DatasetColumn &keys, const std::vector<QVariant> &found, const QVector<int> &view, size_t n,
                  SortColumn &c)
{
    const std::vector<quint64> rank = ranks(found);
    c.kind = SortColumn::Key;
    c.key.assign(n, 0);
    c.null.assign(n, 0);
    for (int st : view) {
        const size_t x = size_t(st);
        // A row is NULL in this order when its key is NULL or when nothing, or a NULL, was found
        // for the key. The rank is read by code, so texts are not compared here.
        if (!c.nullAt(x, keys.isNull(x) || isNullValue(found[keys.codeAt(x)]))) c.key[x] = rank[keys.codeAt(x)];
    }
}

// Shifts one key into every row's packed number: its distance from the
// key's smallest value (NULL first), in as few bits as its values need,
// turned round for a descending key. False, with nothing packed, when the
// key is no number or no longer fits beside the keys packed before it
// (`used` bits) and the storage index (indexBits).
bool packKey(const SortColumn &c, const QVector<int> &view, int indexBits, std::vector<Packed> &packed, int &used)
{
    if (c.kind != SortColumn::Key) return false;
    quint64 low = ~quint64(0), high = 0;
    for (int st : view) {
        const size_t x = size_t(st);
        if (c.nulls && c.null[x]) continue;
        low = std::min(low, c.key[x]);
        high = std::max(high, c.key[x]);
    }
    // Without any value but NULL, high stays below low and the range is taken as 0.
    const quint64 range = high >= low ? high - low : 0;
    // NULL takes a number of its own below the values, and adding it to a full 64-bit range would
    // overflow.
    if (c.nulls && range == ~quint64(0)) return false;
    const quint64 top = range + (c.nulls ? 1 : 0);
    // Example: 5, 7, 9 and a NULL give a range of 4 and a top of 5, so 3 bits: NULL is 0 and the
    // values 1, 3 and 5. Descending turns them into 5, 4, 2 and 0. Counting leading zeros of 0 is
    // undefined, hence the case for it.
    const int bits = top == 0 ? 0 : 64 - __builtin_clzll(top);
    if (used + bits + indexBits > 128) return false;
    // All rows tie on this key, so it adds nothing to the order.
    if (bits == 0) return true;
    for (size_t i = 0; i < packed.size(); ++i) {
        const size_t x = size_t(view[qsizetype(i)]);
        quint64 v = c.nulls ? (c.null[x] ? 0 : c.key[x] - low + 1) : c.key[x] - low;
        if (c.descending) v = top - v;
        // Keys packed earlier move to higher bits and so outweigh this one, as the order of the
        // sort fields asks.
        packed[i] = (packed[i] << bits) | v;
    }
    used += bits;
    return true;
}

// Puts each row's storage index below its packed keys, sorts the numbers
// and reads the view's order out of them.
void orderByPacked(std::vector<Packed> &packed, int indexBits, QVector<int> &view)
{
    // Entry i belongs to view position i, so m_view must not have been reordered since the first
    // key was packed.
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = (packed[i] << indexBits) | quint64(view[qsizetype(i)]);
    std::sort(packed.begin(), packed.end());
    // Shifting a 64-bit number by 64 is undefined, so the case of no index bits is handled apart.
    const quint64 mask = indexBits == 0 ? 0 : (~quint64(0) >> (64 - indexBits));
    for (size_t i = 0; i < packed.size(); ++i) view[qsizetype(i)] = int(quint64(packed[i]) & mask);
}
} // namespace

void Dataset::sortView()
{
    if (m_sortFields.isEmpty()) return;
    // A failed packing leaves m_view as it was, since the view is written at the very end; the
    // second way can start from it.
    if (!sortViewPacked()) sortViewByKeys();
}

// Most orders fit one 128-bit number per row: the keys one after the other
// (packKey), then the storage index. One plain sort of those numbers orders
// the view, each key is held only while it is packed, and the storage index
// settles ties as sortViewByKeys does.
bool Dataset::sortViewPacked()
{
    const size_t n = size_t(storageCount());
    std::vector<Packed> packed(size_t(m_view.size()), 0);
    int used = 0;
    // Bits for the largest storage index, not for the size of the view, as a filtered view can
    // still hold high indexes. Example: 1000 stored rows need 10 bits for 999.
    const int indexBits = n <= 1 ? 0 : 64 - __builtin_clzll(quint64(n - 1));
    for (int k = 0; k < m_sortFields.size(); ++k) {
        SortColumn c;
        sortKey(k, c);
        if (!packKey(c, m_view, indexBits, packed, used)) return false;
    }
    orderByPacked(packed, indexBits, m_view);
    return true;
}

void Dataset::sortViewByKeys()
{
    std::vector<SortColumn> cols(size_t(m_sortFields.size()));
    // All keys are taken out before sorting, as comparing would otherwise convert cells, or run
    // lookups, again and again.
    for (int k = 0; k < m_sortFields.size(); ++k) sortKey(k, cols[size_t(k)]);
    // Rows that compare equal keep their storage order (the view is in
    // storage order here), so the storage index settles every tie.
    std::sort(m_view.begin(), m_view.end(), [&cols](int a, int b) {
        for (const SortColumn &c : cols)
            if (const int r = c.order(size_t(a), size_t(b))) return r < 0;
        return a < b;
    });
}

void Dataset::sortKey(int k, SortColumn &c)
{
    const int fi = m_sortFields[k];
    c.descending = m_sort[k].descending;
    const Field &f = *m_fields[size_t(fi)];
    if (f.kind() == FieldKind::Lookup) lookupSortKey(f, c);
    else columnKeys(m_cells[size_t(fi)], m_view, size_t(storageCount()), c);
}

void Dataset::lookupSortKey(const Field &f, SortColumn &c)
{
    const size_t n = size_t(storageCount());
    // A looked-up value by one key field whose texts repeat: each distinct
    // key is looked up once.
    const int keyField = f.keyFields().contains(';') ? -1 : fieldIndex(f.keyFields().trimmed());
    // The key column is read from its cells, which a lookup field does not have, so such a key
    // goes the slower way below.
    const DatasetColumn *keys = keyField >= 0 && field(keyField).kind() != FieldKind::Lookup ? &m_cells[size_t(keyField)] : nullptr;
    if (keys && keys->kind() == DatasetColumn::Kind::Dict && f.lookupDataset() && f.lookupDataset()->isOpen()) {
        const std::vector<QString> &dict = keys->dictionary();
        // One lookup per distinct key text instead of one per row; the results are indexed by
        // dictionary code, as codeRankKeys expects.
        std::vector<QVariant> found(dict.size());
        for (size_t d = 0; d < dict.size(); ++d)
            found[d] = f.lookupDataset()->lookup(f.lookupKeyFields(), QVariantList{dict[d]}, f.lookupResultField());
        codeRankKeys(*keys, found, m_view, n, c);
        return;
    }
    // Else each row's value, read as the row's field.
    c.kind = SortColumn::Other;
    c.other.resize(n);
    for (int st : std::as_const(m_view)) {
        PeekGuard g(m_peek, st);
        c.other[size_t(st)] = f.value();
    }
}

// Builds m_view from storage again, filtered and sorted. Callers have to end an edit first, since
// the row being edited is known by its position alone. afterScroll does not run, even when the
// cursor ends up on another record.
void Dataset::rebuildView(bool keepCurrent)
{
    // Held as a storage index, because positions in the view change. If the filter now hides that
    // row, the cursor goes to the first one.
    const int keep = (keepCurrent && m_cur >= 0) ? m_view[m_cur] : -1;
    sigReset(true);
    m_view.clear();
    m_view.reserve(storageCount());
    for (int s = 0; s < storageCount(); ++s)
        if (!m_filtered || !m_filter || accepts(s)) m_view.push_back(s);
    sortView();
    m_cur = keep >= 0 ? int(m_view.indexOf(keep)) : -1;
    if (m_cur < 0 && !m_view.isEmpty()) m_cur = 0;
    m_bof = m_cur <= 0;
    m_eof = m_view.isEmpty();
    invalidateLookup();
    sigReset(false);
    sigCurrent();
}

// ---- batches -------------------------------------------------------------------------------

void Dataset::disableControls() { ++m_disabled; }

// Calls nest by count, and one too many is ignored. The last one sends a full reset with state and
// cursor, which stands in for whatever happened in between.
void Dataset::enableControls()
{
    if (m_disabled == 0) return;
    if (--m_disabled > 0) return;
    emit modelAboutToBeReset();
    emit modelReset();
    emit stateChanged(m_state);
    emit currentChanged(m_cur);
}

// ---- change log ----------------------------------------------------------------------------

int Dataset::changeCount() const
{
    // Deleted rows have no meta entry left, so they are counted from their own list. A row still
    // being inserted counts here, though pendingChanges leaves it out.
    int n = int(m_deleted.size());
    for (const RowMeta &r : m_meta)
        if (r.status != RowStatus::Unchanged) ++n;
    return n;
}

// Lists the logged changes in the order they were made, not in row order: one row posted and
// another deleted after it come out that way round. A row changed several times appears once, at
// the place of its first change.
std::vector<PendingChange> Dataset::pendingChanges() const
{
    std::vector<std::pair<quint64, PendingChange>> all;
    // The row being inserted has not been posted, so it has no sequence number and may still be
    // cancelled.
    const int unposted = m_state == DatasetState::Insert ? m_view[m_cur] : -1;
    for (int s = 0; s < storageCount(); ++s) {
        const RowMeta &r = m_meta[size_t(s)];
        if (r.status == RowStatus::Unchanged || s == unposted) continue;
        all.push_back({r.seq, PendingChange{r.status, rowValues(s),
                                            r.status == RowStatus::Inserted ? QVector<QVariant>() : originalValues(s)}});
    }
    for (const DeletedRow &r : m_deleted) all.push_back({r.seq, PendingChange{RowStatus::Deleted, {}, r.orig}});
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<PendingChange> out;
    out.reserve(all.size());
    for (auto &p : all) out.push_back(std::move(p.second));
    return out;
}

// Takes the present values as the stored ones once the changes are saved. Rows, view and cursor
// stay, and no signal goes out.
void Dataset::mergeChangeLog()
{
    for (RowMeta &r : m_meta) {
        if (r.status == RowStatus::Unchanged) continue;
        dropOriginal(r);
        r.status = RowStatus::Unchanged;
        r.seq = 0;
    }
    m_deleted.clear();
}

// Replaces what the current row counts as its original values and leaves its cells alone. The row
// is then a Modified one, even if it was Inserted or unchanged before. During an edit or without a
// current row it does nothing.
void Dataset::takeOriginals(const QVector<QVariant> &stored)
{
    requireOpen();
    if (isEditing() || m_cur < 0 || m_cur >= m_view.size()) return;
    RowMeta &r = m_meta[size_t(m_view[m_cur])];
    dropOriginal(r);
    r.orig = m_nextOrig++;
    m_origs.insert(r.orig, stored);
    r.status = RowStatus::Modified;
    // A row that was logged before keeps its place in the order of changes.
    if (!r.seq) r.seq = ++m_seq;
}

void Dataset::cancelUpdates()
{
    if (!isOpen()) return;
    // Takes an unposted new row or edit away first, so that the loop below deals with posted
    // changes alone.
    cancel();
    // Inserted rows go, changed rows get their original values back and
    // deleted rows come back at the end.
    for (int s = storageCount() - 1; s >= 0; --s) {
        // Going backwards, an erased row shifts only rows that were already dealt with. The view's
        // indexes are stale from the first erase until rebuildView makes them anew.
        RowMeta &r = m_meta[size_t(s)];
        if (r.status == RowStatus::Inserted) {
            dropOriginal(r);
            for (int fi : std::as_const(m_stored)) m_cells[size_t(fi)].erase(size_t(s));
            m_meta.erase(size_t(s));
            continue;
        }
        if (r.status == RowStatus::Modified) setRowValues(s, originalValues(s));
        dropOriginal(r);
        r.status = RowStatus::Unchanged;
        r.seq = 0;
    }
    for (const DeletedRow &d : m_deleted) {
        appendStorage();
        setRowValues(storageCount() - 1, d.orig);
    }
    m_deleted.clear();
    // The old position means nothing after the rows have moved, so the cursor starts on the first
    // row again.
    m_cur = -1;
    rebuildView(false);
}

// ---- sums ---------------------------------------------------------------------------------------

double Dataset::sum(const QString &fieldName) const
{
    // Sums the rows of the view, so filtered-out rows do not count. A column of doubles is added
    // straight from its cells, without NULLs; any other field, lookups among them, is read row by
    // row.
    Field &f = fieldByName(fieldName);
    double total = 0;
    if (const DatasetColumn *c = doubles(f)) {
        for (int st : m_view)
            if (!c->isNull(size_t(st))) total += c->doubleAt(size_t(st));
        return total;
    }
    for (int row = 0; row < m_view.size(); ++row) {
        RowScope scope(*this, row);
        total += f.asFloat();
    }
    return total;
}

Money Dataset::sumMoney(const QString &fieldName) const
{
    Field &f = fieldByName(fieldName);
    Money total;
    // Each value becomes Money before it is added, so the running total is kept in Money and not
    // in a double.
    if (const DatasetColumn *c = doubles(f)) {
        for (int st : m_view)
            if (!c->isNull(size_t(st))) total += Money::fromDouble(c->doubleAt(size_t(st)));
        return total;
    }
    for (int row = 0; row < m_view.size(); ++row) {
        RowScope scope(*this, row);
        total += f.asMoney();
    }
    return total;
}

// Gives the column when the field's cells are doubles, else null, which sends the sums the slower
// way. The pointer refers to m_cells and is good until the storage changes.
const DatasetColumn *Dataset::doubles(const Field &f) const
{
    if (f.kind() == FieldKind::Lookup || size_t(f.index()) >= m_cells.size()) return nullptr;
    const DatasetColumn &c = m_cells[size_t(f.index())];
    return c.kind() == DatasetColumn::Kind::Double ? &c : nullptr;
}
