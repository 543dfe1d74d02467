#include "data/DMdbm.h"

#include "data/AnswerWatch.h"
#include "data/Attachments.h"

#include "core/DMp.h"
#include "data/DMdblookup.h"
#include "data/Money.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

TDM_db_m *DM_db_m = nullptr;

TDM_db_m::TDM_db_m(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_m"));
    defineBuffers();
    defineLists();
    bindEvents();
    DM_db_m = this;
    linkLookups(DM_db_lookup);
    // A connection opened again after it was lost: what the others saved
    // meanwhile is read anew, each report on its next activation.
    SQLC_DB.onReopened = [this] { MODIFY_FLG_ON(); };
    SQLC_WATCH = std::make_unique<AnswerWatch>(SQLC_DB);
}

TDM_db_m::~TDM_db_m()
{
    for (Dataset *d : {&CDS_KAISYA, &CDS_TENPO, &CDS_CLASS, &CDS_GROUP, &CDS_SYOHIN, &CDS_URIAGE, &CDS_URIAGE_M,
                       &CDS_Q_TENPO, &CDS_Q_CLASS, &CDS_Q_GROUP, &CDS_Q_SYOHIN, &CDS_Q_URIAGE, &CDS_TMP,
                       &CDS_IMPORT_COLUMN})
        d->close();
    SQLC_DB.close();
    if (DM_db_m == this) DM_db_m = nullptr;
}

// ---- Data-changed flags -------------------------------------------------------

void TDM_db_m::MODIFY_FLG_ON()
{
#define KIVUNA_SET(n) MODIFY_FLG_##n = true;
    KIVUNA_MODIFY_FLAGS(KIVUNA_SET)
#undef KIVUNA_SET
}

void TDM_db_m::MODIFY_FLG_OFF()
{
#define KIVUNA_CLEAR(n) MODIFY_FLG_##n = false;
    KIVUNA_MODIFY_FLAGS(KIVUNA_CLEAR)
#undef KIVUNA_CLEAR
}

bool *TDM_db_m::modifyFlag(const QString &kind)
{
#define KIVUNA_FIND(n) if (kind == QLatin1String(#n)) return &MODIFY_FLG_##n;
    KIVUNA_MODIFY_FLAGS(KIVUNA_FIND)
#undef KIVUNA_FIND
    return nullptr;
}

// ---- Reference locks ------------------------------------------------------------

bool LockMasterRow(Connection &c, const QString &table, const QVariant &id)
{
    static const QHash<QString, QString> keys{{QStringLiteral("T_TENPO"), QStringLiteral("TENPO_ID")},
                                              {QStringLiteral("T_CLASS"), QStringLiteral("CLASS_ID")},
                                              {QStringLiteral("T_GROUP"), QStringLiteral("GROUP_ID")},
                                              {QStringLiteral("T_SYOHIN"), QStringLiteral("SYOHIN_ID")}};
    const auto key = keys.constFind(table);
    if (key == keys.constEnd()) throw DbError(QStringLiteral("不正なテーブル名です: ") + table);
    if (id.isNull() || id.toString().trimmed().isEmpty()) return true;
    return c.lockRow(table, key.value(), id);
}

// ---- Codes ------------------------------------------------------------------------

namespace {
struct MasterCodes {
    const char *table, *idColumn, *codeColumn, *kind;
};
const MasterCodes *masterCodes(const QString &table)
{
    static const MasterCodes all[] = {{"T_TENPO", "TENPO_ID", "TENPO_CD", "店舗"},
                                      {"T_CLASS", "CLASS_ID", "CLASS_CD", "大分類"},
                                      {"T_GROUP", "GROUP_ID", "GROUP_CD", "小分類"},
                                      {"T_SYOHIN", "SYOHIN_ID", "SYOHIN_CD", "商品"}};
    for (const MasterCodes &m : all)
        if (table == QLatin1String(m.table)) return &m;
    return nullptr;
}
const MasterCodes &requireMasterCodes(const QString &table)
{
    const MasterCodes *m = masterCodes(table);
    if (!m) throw DbError(QStringLiteral("不正なテーブル名です: ") + table);
    return *m;
}
} // namespace

int LockRows(Connection &c, const QString &selectWithLock, const QVariantList &binds)
{
    Query q = c.exec(selectWithLock, binds);
    int rows = 0;
    while (q.next()) ++rows;
    return rows;
}

void LockMasterCodes(Connection &c, const QString &table)
{
    const MasterCodes &m = requireMasterCodes(table);
    if (!c.inTransaction()) throw DbError(QStringLiteral("行のロックにはトランザクションが必要です。"));
    if (LockRows(c, QStringLiteral("SELECT COL_ID FROM T_COLUMN WHERE TABLE_NAME = ? AND COL_NAME = ? WITH LOCK"),
                 {QString::fromUtf8(m.kind), QLatin1String(m.codeColumn)})
        == 0)
        throw DbError(QStringLiteral("インポート項目定義 (T_COLUMN) に %1 の %2 がありません。")
                          .arg(QString::fromUtf8(m.kind), QLatin1String(m.codeColumn)));
}

int MasterCodeHolders(Connection &c, const QString &table, const QString &code, const QString &exceptId)
{
    const MasterCodes &m = requireMasterCodes(table);
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 IS DISTINCT FROM ?")
                        .arg(QLatin1String(m.table), QLatin1String(m.codeColumn), QLatin1String(m.idColumn)),
                    {code, exceptId.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(exceptId)})
        .toInt();
}

QString DuplicateCodeText(const QString &code)
{
    return QStringLiteral("No： ") + code + QStringLiteral(" はすでに登録されています。");
}

// ---- Deletes -------------------------------------------------------------------

QString TDM_db_m::productWord()
{
    if (DM_db_lookup && DM_db_lookup->CDS_T_KAISYA.isOpen()) return DM_db_lookup->SyohinWord();
    try {
        const QVariant v = SQLC_DB.scalar(QStringLiteral("SELECT SYOHIN_NAME FROM T_KAISYA"));
        if (!v.toString().trimmed().isEmpty()) return v.toString().trimmed();
    } catch (const DbError &) {
    }
    return QStringLiteral("商品");
}

bool TDM_db_m::deleteRows(const char *table, const char *key,
                          const QList<Reference> &refs, const QString &condition, const QVariantList &binds,
                          bool setsFlags)
{
    LAST_REFUSAL.clear();
    LAST_ERROR.clear();
    LAST_DELETED = 0;
    LAST_LOST = LostOutcome::None;
    if (SQLC_DB.inTransaction()) return false;
    const QString t = QLatin1String(table);
    const QString k = QLatin1String(key);
    const QString where = condition.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(condition);
    const QString action = QStringLiteral("削除");
    int deleted = 0;
    bool committing = false;
    // The same delete as one whose end could not be told: what it finds
    // settles that one (a failure that does not reach the end keeps it).
    m_repeatsUnclearDelete = m_unclearDelete && m_unclearDelete->table == t && m_unclearDelete->condition == condition
                             && m_unclearDelete->binds == binds;
    try {
        Transaction tr(SQLC_DB);
        // A revenue import under way refers to the masters it read when it
        // started, without locking them: none of them goes meanwhile.
        for (const Reference &r : refs) {
            if (qstrcmp(r.table, "T_URIAGE") != 0) continue;
            if (!HOLD_OFF_URIAGE_IMPORT(action)) return false;   // the transaction rolls back
            break;
        }
        // Lock the rows first: a save adding a reference to one of them
        // locks it too, so it either committed before (and the check below
        // sees it) or waits and then fails.
        if (!refs.isEmpty()) LockRows(SQLC_DB, QStringLiteral("SELECT %1 FROM %2%3 WITH LOCK").arg(k, t, where), binds);
        // Refuse while another record still points at a row to be deleted:
        // its reference would be left pointing at nothing.
        for (const Reference &r : refs) {
            const QString sql = QStringLiteral("SELECT FIRST 1 1 FROM %1%2%3 EXISTS (SELECT 1 FROM %4 X WHERE X.%5 = %1.%6)")
                                    .arg(t, where, where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND"),
                                         QLatin1String(r.table), QLatin1String(r.column), k);
            if (SQLC_DB.scalar(sql, binds).isValid()) {
                LAST_REFUSAL = r.message;
                return false;
            }
        }
        deleted = SQLC_DB.execute(QStringLiteral("DELETE FROM %1%2").arg(t, where), binds);
        // Nothing deleted, nothing changed: no report is told otherwise.
        if (deleted <= 0) {
            if (m_repeatsUnclearDelete) m_unclearDelete.reset();   // settled: the rows are gone
            return true;   // the transaction rolls back
        }
        // The table's generator stays where it stands: an identifier handed
        // out once, perhaps to a record another workstation is still
        // editing or to a master its lookups still show, is never handed out
        // again.
        committing = true;
        tr.commit();
    } catch (const DbError &e) {
        // An error met on a connection that is gone is the connection's.
        if (!e.connectionLost() && !SQLC_DB.lost()) {
            LAST_ERROR = e.text();
            return false;
        }
        // Went in: no row of the condition is left (all or none of them go).
        const auto gone = [&] { return !SQLC_DB.scalar(QStringLiteral("SELECT FIRST 1 1 FROM %1%2").arg(t, where), binds).isValid(); };
        if (!LostWrite(e, committing, gone, action)) {
            if (LAST_LOST == LostOutcome::Unknown) m_unclearDelete = UnclearDelete{t, condition, binds};
            return false;
        }
    }
    if (m_repeatsUnclearDelete) m_unclearDelete.reset();
    if (setsFlags) MODIFY_FLG_ON();
    LAST_DELETED = deleted;
    return true;
}

TDM_db_m::MissedDelete TDM_db_m::MissedDeleteOf(const QString &table, const QString &key, const QVariant &id)
{
    // Identifiers are never handed out twice: a record not there now
    // never comes back, and one there is the record that was listed.
    const bool there =
        SQLC_DB.scalar(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 = ?").arg(table, key), {id}).isValid();
    if (there) return MissedDelete::Changed;
    return m_repeatsUnclearDelete ? MissedDelete::GoneUnclear : MissedDelete::Gone;
}

QString TDM_db_m::GoneText(MissedDelete missed)
{
    if (missed == MissedDelete::GoneUnclear)
        return QStringLiteral("選択していたデータは、すでに削除されています。\r\n"
                              "確かめられなかった先ほどの削除が行われていたか、他の端末で削除されたものです。\r\n"
                              "一覧を読み込み直しました。ほかのデータを削除するときは、そのデータを選択してください。");
    return QStringLiteral("選択していたデータは、他の端末ですでに削除されています。\r\n"
                          "一覧を読み込み直しました。ほかのデータを削除するときは、そのデータを選択してください。");
}

// ---- A lost connection at a save ------------------------------------------------

QString TDM_db_m::LostWriteText(LostOutcome outcome, const QString &action, const QString &detail, const QString &kept,
                                bool earlierUnclear)
{
    QString text;
    if (earlierUnclear && (outcome == LostOutcome::NotDone || outcome == LostOutcome::Unknown)) {
        // This try never reached its end; the earlier one did, unanswered.
        text = QStringLiteral("データベースサーバとの接続が切れました。今回の%1は行われていません。\r\n"
                              "前回の%1は、その終わりに接続が切れたため、行われたかどうかをまだ確かめられていません。\r\n%2"
                              "サーバが応答するようになってから、もう一度%1してください。"
                              "前回の%1がすでに行われていても、二重に%1されることはありません。")
                   .arg(action, kept);
        return DbFailureText(text, detail);
    }
    switch (outcome) {
    case LostOutcome::None:
        return detail;
    case LostOutcome::NotDone:
        text = QStringLiteral("データベースサーバとの接続が切れました。%1は行われていません。\r\n%2"
                              "サーバが応答するようになれば、%1できるようになります。")
                   .arg(action, kept);
        break;
    case LostOutcome::Done:
        return QStringLiteral("%1の終わりにデータベースサーバとの接続が切れましたが、接続し直して確かめたところ、"
                              "%1は完了していました。")
            .arg(action);
    case LostOutcome::Unknown:
        text = QStringLiteral("%1の終わりにデータベースサーバとの接続が切れたため、%1されたかどうかを確かめられませんでした。\r\n%2"
                              "サーバが応答するようになってから、もう一度%1してください。"
                              "すでに%1されていても、二重に%1されることはありません。")
                   .arg(action, kept);
        break;
    }
    return DbFailureText(text, detail);
}

bool TDM_db_m::LostWrite(const DbError &e, bool commitSent, const std::function<bool()> &wentIn, const QString &action)
{
    // The engine's reason alone: the program's words of the moment are
    // the outcome's, said once above it.
    const QString detail = e.reason();
    LAST_LOST_DETAIL = detail;
    if (!commitSent) {
        // The transaction ended unfinished: the server undoes it.
        LAST_LOST = LostOutcome::NotDone;
        LAST_ERROR = LostWriteText(LAST_LOST, action, detail);
        return false;
    }
    // The commit reached the server or not; its transaction went in whole or
    // not at all, which the database tells once it answers again and no
    // longer keeps the attachment the commit was sent on.
    LAST_LOST = LostOutcome::Unknown;
    // The attachment the commit was sent on, asked about by its number: a
    // reopening that itself had to open again has another one before it.
    const QVariant sentOn = SQLC_DB.attachmentId();
    try {
        SQLC_DB.reopenIfLost();
        if (!SQLC_DB.attachmentAlive(sentOn)) LAST_LOST = wentIn() ? LostOutcome::Done : LostOutcome::NotDone;
    } catch (const DbError &) {
    }
    LAST_ERROR = LostWriteText(LAST_LOST, action, detail);
    // Whatever the database holds now is shown anew.
    if (LAST_LOST == LostOutcome::Unknown) MODIFY_FLG_ON();
    return LAST_LOST == LostOutcome::Done;
}

namespace {
const QString kRevenue = QStringLiteral("売上が登録されているので削除できません。");
const QString kPresets = QStringLiteral("定型売上が登録されているので削除できません。");
}

bool TDM_db_m::CLASS_DELETE(const QString &condition, const QVariantList &binds)
{
    return deleteRows("T_CLASS", "CLASS_ID", {{"T_GROUP", "CLASS_ID", QStringLiteral("小分類が登録されているので削除できません。")},
                       {"T_SYOHIN", "CLASS_ID", productWord() + QStringLiteral("が登録されているので削除できません。")},
                       {"T_URIAGE", "CLASS_ID", kRevenue},
                       {"T_URIAGE_M", "CLASS_ID", kPresets}},
                      condition, binds, false);
}

bool TDM_db_m::GROUP_DELETE(const QString &condition, const QVariantList &binds)
{
    return deleteRows("T_GROUP", "GROUP_ID", {{"T_SYOHIN", "GROUP_ID", productWord() + QStringLiteral("が登録されているので削除できません。")},
                       {"T_URIAGE", "GROUP_ID", kRevenue},
                       {"T_URIAGE_M", "GROUP_ID", kPresets}},
                      condition, binds, false);
}

bool TDM_db_m::SYOHIN_DELETE(const QString &condition, const QVariantList &binds)
{
    return deleteRows("T_SYOHIN", "SYOHIN_ID", {{"T_URIAGE", "SYOHIN_ID", kRevenue}, {"T_URIAGE_M", "SYOHIN_ID", kPresets}},
                      condition, binds, false);
}

bool TDM_db_m::TENPO_DELETE(const QString &condition, const QVariantList &binds)
{
    return deleteRows("T_TENPO", "TENPO_ID", {{"T_URIAGE", "TENPO_ID", kRevenue}, {"T_URIAGE_M", "TENPO_ID", kPresets}},
                      condition, binds, false);
}

bool TDM_db_m::URIAGE_DELETE(const QString &condition, const QVariantList &binds)
{
    return deleteRows("T_URIAGE", "URIAGE_ID", {}, condition, binds, true);
}

bool TDM_db_m::URIAGE_M_DELETE(const QString &condition, const QVariantList &binds)
{
    return deleteRows("T_URIAGE_M", "URIAGE_M_ID", {}, condition, binds, false);
}

// ---- Holidays -------------------------------------------------------------------

bool TDM_db_m::KYUJITSU_UPDATE(const QString &tenpoId, const QDate &day, std::optional<bool> holiday)
{
    LAST_ERROR.clear();
    LAST_LOST = LostOutcome::None;
    if (SQLC_DB.inTransaction() || !day.isValid()) return false;
    QString cond = QStringLiteral(" WHERE KYUJITSU_DATE = ?");
    QVariantList binds{day};
    if (!tenpoId.isEmpty()) {
        cond += QStringLiteral(" AND TENPO_ID = ?");
        binds << tenpoId;
    }
    const auto marked = [&] { return SQLC_DB.scalar(QStringLiteral("SELECT COUNT(*) FROM T_KYUJITSU") + cond, binds).toInt() != 0; };
    const QString action = QStringLiteral("更新");
    bool want = false;
    bool committing = false;
    try {
        Transaction tr(SQLC_DB);
        const bool now = marked();
        want = holiday.value_or(!now);
        if (want == now) return true;   // already so: nothing to write
        if (!want) {
            SQLC_DB.exec(QStringLiteral("DELETE FROM T_KYUJITSU") + cond, binds);
        } else {
            const QString id = SQLC_DB.nextId(QStringLiteral("STR_GET_KYUJITSU_ID"));
            SQLC_DB.exec(QStringLiteral("INSERT INTO T_KYUJITSU (KYUJITSU_ID, TENPO_ID, KYUJITSU_DATE) VALUES (?, ?, ?)"),
                         {id, tenpoId.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(tenpoId), day});
        }
        committing = true;
        tr.commit();
        return true;
    } catch (const DbError &e) {
        // An error met on a connection that is gone is the connection's.
        if (!e.connectionLost() && !SQLC_DB.lost()) {
            LAST_ERROR = e.text();
            return false;
        }
        // Went in: the day is marked as wanted.
        return LostWrite(e, committing, [&] { return marked() == want; }, action);
    }
}

// ---- Index switches --------------------------------------------------------------

const QStringList &TDM_db_m::UriageIndexes()
{
    static const QStringList names{QStringLiteral("T_URIAGE_URIAGE_DATE"), QStringLiteral("T_URIAGE_TENPO_ID"),
                                   QStringLiteral("T_URIAGE_CLASS_ID"), QStringLiteral("T_URIAGE_GROUP_ID"),
                                   QStringLiteral("T_URIAGE_SYOHIN_ID")};
    return names;
}

namespace {
// The lines that name the workstation holding the revenue import, in the
// words every attachment is named in. One that may hold it (its
// reservation is not marked) is named as such.
QString ImportHolderText(const ReservationHolder &h)
{
    return AttachmentLines(h, h.marked ? QStringLiteral("インポート中の端末") : QStringLiteral("インポート中と思われる端末"),
                           QStringLiteral("開始"));
}
} // namespace

bool TDM_db_m::URIAGE_IMPORT_CLAIM()
{
    LAST_REFUSAL.clear();
    LAST_ERROR.clear();
    // The import's scratch table, which no statement writes and only a
    // revenue import reserves: the first of two imports holds it until its
    // transaction ends, the second finds it held at once, however close
    // together they start. The import window reads the table unhindered.
    try {
        if (SQLC_DB.reserveAlone(QStringLiteral("T_TMP"))) return true;
        LAST_REFUSAL = QStringLiteral("他の端末で売上データのインポートを実行中のため、インポートできません。\r\n"
                                      "他の端末のインポートが終わってから、もう一度実行してください。");
        // Who holds it, for a workstation gone dark in the middle of its
        // import, whose hold lasts until the server drops its attachment.
        for (const ReservationHolder &h : SQLC_DB.reservationHolders(QStringLiteral("T_TMP")))
            LAST_REFUSAL += QStringLiteral("\r\n\r\n") + ImportHolderText(h);
        return false;
    } catch (const DbError &e) {
        LAST_ERROR = e.text();
        return false;
    }
}

bool TDM_db_m::HOLD_OFF_URIAGE_IMPORT(const QString &action)
{
    LAST_REFUSAL.clear();
    if (SQLC_DB.reserveAlone(QStringLiteral("T_TMP"))) return true;
    LAST_REFUSAL = action == QStringLiteral("削除")
                       ? QStringLiteral("他の端末で売上データのインポートを実行中のため、削除できません。\r\n"
                                        "他の端末のインポートが終わってから、もう一度削除してください。")
                       : QStringLiteral("他の端末で売上データのインポートを実行中のため、売上データの分類を書き換える%1はできません。\r\n"
                                        "入力した内容はそのまま残っています。"
                                        "他の端末のインポートが終わってから、もう一度%1してください。")
                             .arg(action);
    for (const ReservationHolder &h : SQLC_DB.reservationHolders(QStringLiteral("T_TMP")))
        LAST_REFUSAL += QStringLiteral("\r\n\r\n") + ImportHolderText(h);
    return false;
}

bool TDM_db_m::INDEX_DEACTIVE_URIAGE()
{
    LAST_ERROR.clear();
    try {
        for (const QString &ix : UriageIndexes()) SQLC_DB.exec(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(ix));
        return true;
    } catch (const DbError &e) {
        LAST_ERROR = e.text();
        return false;
    }
}

bool TDM_db_m::INDEX_ACTIVE_URIAGE()
{
    LAST_ERROR.clear();
    try {
        for (const QString &ix : UriageIndexes()) SQLC_DB.exec(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(ix));
        for (const QString &ix : UriageIndexes()) SQLC_DB.exec(QStringLiteral("SET STATISTICS INDEX %1").arg(ix));
        return true;
    } catch (const DbError &e) {
        LAST_ERROR = e.text();
        return false;
    }
}

// ---- Server information ------------------------------------------------------------

void TDM_db_m::GET_FIREBIRD_VERSION()
{
    const QString version =
        SQLC_DB.scalar(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE")).toString();
    Query q = SQLC_DB.exec(QStringLiteral("SELECT MON$ODS_MAJOR, MON$ODS_MINOR FROM MON$DATABASE"));
    QString ods;
    if (q.next()) ods = q.value(0).toString() + '.' + q.value(1).toString();
    if (DM_p) {
        DM_p->FB_SERVER_VERSION = version;
        DM_p->FB_ODS_VERSION = ods;
    }
}

// ---- Code width ---------------------------------------------------------------------

CodeWidthResult updateCodeWidth(Connection &c, const QString &table, const QString &codeColumn,
                                const QString &idColumn, int digits)
{
    CodeWidthResult r;
    // Only the four masters' own names ever reach the statement text.
    static const QStringList allowed{QStringLiteral("T_TENPO:TENPO_CD:TENPO_ID"), QStringLiteral("T_CLASS:CLASS_CD:CLASS_ID"),
                                     QStringLiteral("T_GROUP:GROUP_CD:GROUP_ID"),
                                     QStringLiteral("T_SYOHIN:SYOHIN_CD:SYOHIN_ID")};
    if (!allowed.contains(table + ':' + codeColumn + ':' + idColumn)) {
        r.error = QStringLiteral("不正なテーブル名です: ") + table;
        return r;
    }
    if (digits < 1 || digits > 14) {
        r.status = CodeWidthResult::BadWidth;
        return r;
    }
    if (c.inTransaction()) {
        r.status = CodeWidthResult::Busy;
        return r;
    }
    try {
        Transaction tr(c);
        // The codes of the table stay as they are read here until the commit.
        LockMasterCodes(c, table);
        // Every code must read as a number; the new codes are computed first
        // so that two codes that would become equal stop the change before
        // anything is written.
        Query q = c.exec(QStringLiteral("SELECT %1, %2 FROM %3").arg(idColumn, codeColumn, table));
        QList<QPair<QString, QString>> updates;
        QSet<QString> seen;
        bool stopped = false;
        while (q.next()) {
            const QString id = q.value(0).toString();
            const QString code = q.value(1).toString().trimmed();
            bool ok = false;
            const Money m = Money::fromString(code, &ok);
            if (!ok || code.isEmpty()) {
                r.status = CodeWidthResult::NotNumeric;
                stopped = true;
                break;
            }
            const qint64 n = Money::roundoff(m).wholePart();
            QString text = QString::number(n < 0 ? -n : n).rightJustified(digits, '0');
            if (n < 0) text.prepend('-');
            if (seen.contains(text)) {
                r.status = CodeWidthResult::Duplicate;
                stopped = true;
                break;
            }
            seen.insert(text);
            updates.append({id, text});
        }
        if (stopped) return r;
        Prepared upd = c.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, codeColumn, idColumn));
        for (const auto &u : updates) {
            upd.bindValue(0, u.second);
            upd.bindValue(1, u.first);
            Connection::run(upd);
        }
        tr.commit();
        r.status = CodeWidthResult::Done;
    } catch (const DbError &e) {
        r.status = CodeWidthResult::Failed;
        r.error = e.text();
    }
    return r;
}
