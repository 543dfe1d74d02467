#include "data/Resolver.h"

#include "data/Connection.h"
#include "data/Dataset.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace {

void checkName(const QString &name)
{
    bool ok = !name.isEmpty();
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '$') ok = false;
    if (!ok) throw DbError(QStringLiteral("不正な名前: ") + name);
}

// The fields a save writes unless it names them: every data field that
// goes into the UPDATE.
QVector<int> updatableFields(const Dataset &ds)
{
    QVector<int> fields;
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.field(i).kind() == FieldKind::Data && ds.field(i).inUpdate()) fields << i;
    return fields;
}

// The fields a save of the dataset writes, and those that name a row as
// it was read: its WHERE clause compares each IS NOT DISTINCT FROM the
// value read (so that a NULL read matches a NULL stored).
struct Columns {
    QVector<int> written;    // INSERT's columns; UPDATE sets those changed
    QVector<int> compared;
    QString where;           // " WHERE A IS NOT DISTINCT FROM ? AND …", by compared
};

Columns columnsOf(const Dataset &ds, const QString &tableName, const QStringList &keyFields,
                  const QStringList &updateFields, Resolver::WhereMode mode)
{
    Columns cols;
    if (updateFields.isEmpty()) {
        cols.written = updatableFields(ds);
    } else {
        for (const QString &n : updateFields) cols.written << ds.fieldByName(n).index();
    }
    QVector<int> keys;
    for (const QString &n : keyFields) keys << ds.fieldByName(n).index();
    for (int i : cols.written) checkName(ds.field(i).fieldName());
    for (int i : keys) checkName(ds.field(i).fieldName());

    if (mode == Resolver::WhereMode::KeyOnly) {
        cols.compared = keys;
    } else {
        for (int i : cols.written)
            if (ds.field(i).inWhere()) cols.compared << i;
        for (int i : keys)
            if (!cols.compared.contains(i)) cols.compared << i;
    }
    if (cols.compared.isEmpty()) throw DbError(QStringLiteral("更新条件のフィールドがありません: ") + tableName);
    for (int i : cols.compared) {
        cols.where += cols.where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        cols.where += ds.field(i).fieldName() + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }
    return cols;
}

// One pending change as a statement and the values it binds; no statement
// for an edit that changes no value written.
struct Statement {
    QString sql;
    QVariantList binds;
};

Statement statementOf(const PendingChange &ch, const Dataset &ds, const QString &tableName, const Columns &cols)
{
    Statement st;
    switch (ch.status) {
    case RowStatus::Inserted: {
        QStringList names, marks;
        for (int i : cols.written) {
            names << ds.field(i).fieldName();
            marks << QStringLiteral("?");
            st.binds << ch.current[i];
        }
        st.sql = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                 + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
        break;
    }
    case RowStatus::Modified: {
        QStringList sets;
        for (int i : cols.written) {
            if (DatasetValues::equal(ch.current[i], ch.original[i])) continue;
            sets << ds.field(i).fieldName() + QStringLiteral(" = ?");
            st.binds << ch.current[i];
        }
        if (sets.isEmpty()) return {};
        st.sql = QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + cols.where;
        for (int i : cols.compared) st.binds << ch.original[i];
        break;
    }
    case RowStatus::Deleted:
        st.sql = QStringLiteral("DELETE FROM ") + tableName + cols.where;
        for (int i : cols.compared) st.binds << ch.original[i];
        break;
    case RowStatus::Unchanged:
        break;
    }
    return st;
}

} // namespace

QString Resolver::conflictText()
{
    return QStringLiteral("レコードが見つからないか、他のユーザーによって変更されています。");
}

bool Resolver::stored(const Dataset &ds, Connection &c, const QString &tableName, const QStringList &keyFields)
{
    return stored(ds.pendingChanges(), ds, c, tableName, keyFields);
}

bool Resolver::stored(const std::vector<PendingChange> &changes, const Dataset &ds, Connection &c,
                      const QString &tableName, const QStringList &keyFields)
{
    checkName(tableName);
    const QVector<int> written = updatableFields(ds);
    QVector<int> keys;
    for (const QString &n : keyFields) keys << ds.fieldByName(n).index();
    if (keys.isEmpty()) {
        // A table of one row (the company): that row is the record.
        keys = written;
    }
    for (int i : written) checkName(ds.field(i).fieldName());
    for (int i : keys) checkName(ds.field(i).fieldName());
    bool any = false;
    for (const PendingChange &ch : changes) {
        if (ch.status == RowStatus::Unchanged) continue;
        // A row edited back to what it was read as is no change to find:
        // its save is written as ever (with what it does beside the row).
        if (ch.status == RowStatus::Modified
            && std::all_of(written.begin(), written.end(),
                           [&](int i) { return DatasetValues::equal(ch.current[i], ch.original[i]); }))
            return false;
        any = true;
        QString where;
        QVariantList binds;
        const bool gone = ch.status == RowStatus::Deleted;
        // A deleted row is looked for as it was read, the others as written.
        for (int i : gone ? keys : written) {
            where += where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
            where += ds.field(i).fieldName() + QStringLiteral(" IS NOT DISTINCT FROM ?");
            binds << (gone ? ch.original[i] : ch.current[i]);
        }
        if (!gone)
            for (int i : keys)
                if (!written.contains(i)) {
                    where += QStringLiteral(" AND ") + ds.field(i).fieldName() + QStringLiteral(" IS NOT DISTINCT FROM ?");
                    binds << ch.current[i];
                }
        const bool there = c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + tableName + where, binds).toInt() > 0;
        if (there == gone) return false;
    }
    return any;
}

ResolveResult Resolver::apply(Dataset &ds, Connection &c, const QString &tableName,
                              const QStringList &keyFields, const QStringList &updateFields)
{
    return apply(ds, c, tableName, keyFields, updateFields, Options());
}

ResolveResult Resolver::apply(Dataset &ds, Connection &c, const QString &tableName,
                              const QStringList &keyFields, const QStringList &updateFieldsIn, const Options &opt)
{
    checkName(tableName);
    ds.checkBrowseMode();
    const Columns cols = columnsOf(ds, tableName, keyFields, updateFieldsIn, opt.where);

    ResolveResult res;
    std::map<QString, Prepared> prepared;   // statements reused across rows
    auto run = [&](const QString &sql, const QVariantList &binds) -> int {
        auto it = prepared.find(sql);
        if (it == prepared.end()) it = prepared.emplace(sql, c.prepare(sql)).first;
        Prepared &q = it->second;
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
        return Connection::runCount(q);
    };

    for (const PendingChange &ch : ds.pendingChanges()) {
        if (opt.maxErrors >= 0 && res.errors > opt.maxErrors) break;
        if (ch.status == RowStatus::Unchanged) continue;
        const Statement st = statementOf(ch, ds, tableName, cols);
        if (st.sql.isEmpty()) {
            ++res.applied;   // nothing to write
            continue;
        }
        try {
            // Every statement but an INSERT names its row by the values read:
            // no row, or more than one, is a conflict.
            const int n = run(st.sql, st.binds);
            if (n != 1 && ch.status != RowStatus::Inserted) {
                ++res.errors;
                res.messages << conflictText();
            } else {
                ++res.applied;
            }
        } catch (const DbError &e) {
            if (e.connectionLost()) throw;
            ++res.errors;
            res.messages << e.text();
        }
    }
    if (res.errors == 0 && opt.mergeOnSuccess) ds.mergeChangeLog();
    return res;
}
