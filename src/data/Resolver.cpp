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
    QVector<int> written, keys;
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.field(i).kind() == FieldKind::Data && ds.field(i).inUpdate()) written << i;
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

    // The fields written and compared.
    QVector<int> upd;
    if (updateFieldsIn.isEmpty()) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.field(i).kind() == FieldKind::Data && ds.field(i).inUpdate()) upd << i;
    } else {
        for (const QString &n : updateFieldsIn) upd << ds.fieldByName(n).index();
    }
    QVector<int> keys;
    for (const QString &n : keyFields) keys << ds.fieldByName(n).index();
    for (int i : upd) checkName(ds.field(i).fieldName());
    for (int i : keys) checkName(ds.field(i).fieldName());

    QVector<int> where;
    if (opt.where == WhereMode::KeyOnly) {
        where = keys;
    } else {
        for (int i : upd)
            if (ds.field(i).inWhere()) where << i;
        for (int i : keys)
            if (!where.contains(i)) where << i;
    }
    if (where.isEmpty()) throw DbError(QStringLiteral("更新条件のフィールドがありません: ") + tableName);

    QString whereSql;
    for (int i : where) {
        whereSql += whereSql.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        whereSql += ds.field(i).fieldName() + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }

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
        QString sql;
        QVariantList binds;
        switch (ch.status) {
        case RowStatus::Inserted: {
            QStringList cols, marks;
            for (int i : upd) {
                cols << ds.field(i).fieldName();
                marks << QStringLiteral("?");
                binds << ch.current[i];
            }
            sql = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
            break;
        }
        case RowStatus::Modified: {
            QStringList sets;
            for (int i : upd) {
                if (DatasetValues::equal(ch.current[i], ch.original[i])) continue;
                sets << ds.field(i).fieldName() + QStringLiteral(" = ?");
                binds << ch.current[i];
            }
            if (sets.isEmpty()) {
                ++res.applied;   // nothing to write
                continue;
            }
            sql = QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + whereSql;
            for (int i : where) binds << ch.original[i];
            break;
        }
        case RowStatus::Deleted:
            sql = QStringLiteral("DELETE FROM ") + tableName + whereSql;
            for (int i : where) binds << ch.original[i];
            break;
        case RowStatus::Unchanged:
            continue;
        }
        try {
            const int n = run(sql, binds);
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
