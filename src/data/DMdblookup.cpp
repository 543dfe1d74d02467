/*
 * Keeps datasets over six master tables and answers questions from them: ids for codes, codes or
 * names for ids, and the settings in the company row. Master_Open closes and reopens them all,
 * while Master_Refresh reads them again; the text and lookup getters open nothing themselves and
 * return blanks or defaults while there is no data. Lookup fields of DM_db_m and DM_db_list are
 * linked to this module on construction and unlinked on destruction. Master_Open reports a DbError
 * as false, whereas Master_Refresh lets it through to the caller.
 */
#include "data/DMdblookup.h"

#include "data/DMdblist.h"
#include "data/DMdbm.h"
#include "data/TableColumns.h"
#include "platform/Clock.h"

#include <QCoreApplication>

TDM_db_lookup *DM_db_lookup = nullptr;

TDM_db_lookup::TDM_db_lookup(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_lookup"));
    TableColumns::addAll(CDS_T_KAISYA, QStringLiteral("T_KAISYA"));
    TableColumns::addAll(CDS_T_TENPO, QStringLiteral("T_TENPO"));
    TableColumns::addAll(CDS_T_CLASS, QStringLiteral("T_CLASS"));
    TableColumns::addAll(CDS_T_GROUP, QStringLiteral("T_GROUP"));
    TableColumns::addAll(CDS_T_SYOHIN, QStringLiteral("T_SYOHIN"));
    TableColumns::addAll(CDS_T_WEATHER, QStringLiteral("T_WEATHER"));
    CDS_T_KAISYA.setCommandText(QStringLiteral("SELECT * FROM T_KAISYA"));
    CDS_T_TENPO.setCommandText(QStringLiteral("SELECT * FROM T_TENPO ORDER BY TENPO_CD"));
    CDS_T_CLASS.setCommandText(QStringLiteral("SELECT * FROM T_CLASS ORDER BY CLASS_CD"));
    CDS_T_GROUP.setCommandText(QStringLiteral("SELECT * FROM T_GROUP"));
    CDS_T_SYOHIN.setCommandText(QStringLiteral("SELECT * FROM T_SYOHIN"));
    CDS_T_WEATHER.setCommandText(QStringLiteral("SELECT * FROM T_WEATHER"));
    DM_db_lookup = this;
    if (DM_db_m) DM_db_m->linkLookups(this);
    // A list module built after this one makes the link in its own constructor.
    if (DM_db_list) DM_db_list->linkLookups(this);
}

TDM_db_lookup::~TDM_db_lookup()
{
    // Runs before the member datasets are destroyed, so the lookup fields of the other modules are
    // detached while their source still exists. An instance that is no longer the global one
    // leaves the links alone.
    if (DM_db_lookup == this) {
        DM_db_lookup = nullptr;
        if (DM_db_m) DM_db_m->linkLookups(nullptr);
        if (DM_db_list) DM_db_list->linkLookups(nullptr);
    }
}

// The name must match exactly, letter case included; any other table gives nullptr, which callers
// have to expect.
Dataset *TDM_db_lookup::copyOf(const QString &table)
{
    if (table == QLatin1String("T_KAISYA")) return &CDS_T_KAISYA;
    if (table == QLatin1String("T_TENPO")) return &CDS_T_TENPO;
    if (table == QLatin1String("T_CLASS")) return &CDS_T_CLASS;
    if (table == QLatin1String("T_GROUP")) return &CDS_T_GROUP;
    if (table == QLatin1String("T_SYOHIN")) return &CDS_T_SYOHIN;
    if (table == QLatin1String("T_WEATHER")) return &CDS_T_WEATHER;
    return nullptr;
}

Connection &TDM_db_lookup::connection() const
{
    if (!DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    return DM_db_m->SQLC_DB;
}

bool TDM_db_lookup::Database_Update()
{
    try {
        // The connection is fetched inside the try, so a missing database module also comes back
        // as false.
        return UpdateDatabase(connection());
    } catch (const DbError &) {
        return false;
    }
}

bool TDM_db_lookup::UpdateDatabase(Connection &) { return true; }

bool TDM_db_lookup::Master_Open()
{
    Dataset *order[] = {&CDS_T_KAISYA, &CDS_T_TENPO, &CDS_T_WEATHER, &CDS_T_CLASS, &CDS_T_GROUP, &CDS_T_SYOHIN};
    // All are closed before the first is opened again, so old and new rows are never mixed across
    // the tables.
    for (Dataset *d : order) d->close();
    // The pause lets nothing of the clerk's act while the copies are closed.
    Timing::pause(10);
    try {
        Connection &c = connection();
        // The first failure ends the loop. If T_CLASS cannot be opened, the company, store and
        // weather datasets stay open and the other three stay closed.
        for (Dataset *d : order) d->open(c);
    } catch (const DbError &) {
        return false;
    }
    return true;
}

void TDM_db_lookup::Master_Refresh()
{
    // A lost connection is opened again before any copy lets its rows go,
    // so that copies stay as they were when it cannot be.
    connection().reopenIfLost();
    Dataset *order[] = {&CDS_T_KAISYA, &CDS_T_TENPO, &CDS_T_WEATHER, &CDS_T_CLASS, &CDS_T_GROUP, &CDS_T_SYOHIN};
    for (Dataset *d : order) refresh(*d);
}

void TDM_db_lookup::refresh(Dataset &copy)
{
    // Only a dataset that is open on a connection can be read again; one that was never opened, or
    // was closed, is opened with its own statement instead.
    if (copy.connection() && copy.isOpen()) copy.refresh();
    else copy.open(connection());
}

// Goes to the database only when the dataset is closed or empty, so rows already held are not
// brought up to date here. A DbError from that reading reaches the caller.
bool TDM_db_lookup::HoldsRows(Dataset &copy)
{
    if (copy.isOpen() && !copy.isEmpty()) return true;
    refresh(copy);
    return !copy.isEmpty();
}

// ---- The company row ----------------------------------------------------------

QString TDM_db_lookup::companyText(const char *field) const
{
    // Reads the dataset's current row. A closed or empty table gives the same empty string as a
    // blank field, and the callers with a default rely on that.
    if (!CDS_T_KAISYA.isOpen() || CDS_T_KAISYA.isEmpty()) return QString();
    return CDS_T_KAISYA.fieldByName(QLatin1String(field)).asString();
}

QString TDM_db_lookup::KAISYA_NAME() const { return companyText("KAISYA_NAME"); }

// These free functions can be called before the module exists or after it is gone; they then give
// the same default word as the methods.
QString TenpoWord() { return DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗"); }
QString SyohinWord() { return DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品"); }

QString TDM_db_lookup::TenpoWord() const
{
    const QString w = companyText("TENPO_NAME");
    return w.isEmpty() ? QStringLiteral("店舗") : w;
}

QString TDM_db_lookup::SyohinWord() const
{
    const QString w = companyText("SYOHIN_NAME");
    return w.isEmpty() ? QStringLiteral("商品") : w;
}

QString TDM_db_lookup::SHIMEBI() const
{
    // Trimmed first, so a value of spaces alone also falls back to the default.
    const QString s = companyText("SHIMEBI").trimmed();
    return s.isEmpty() ? QStringLiteral("末日") : s;
}

int TDM_db_lookup::KESSANTSUKI() const
{
    // 0 means that no company row is available.
    if (!CDS_T_KAISYA.isOpen() || CDS_T_KAISYA.isEmpty()) return 0;
    return CDS_T_KAISYA.fieldByName(QStringLiteral("KESSANTSUKI")).asInteger();
}

QString TDM_db_lookup::HASU_SYORI() const { return companyText("HASU_SYORI"); }
QString TDM_db_lookup::PASS_WORD() const { return companyText("PASS_WORD"); }

// ---- Lookups -------------------------------------------------------------------

namespace {
// Finds the row whose key field equals value and returns its result field: tenpoCode("7") looks
// for TENPO_ID "7" and gives that row's TENPO_CD. An empty value returns early, so it cannot match
// a row with a blank key. A DbError becomes an empty string, so callers need no handler but cannot
// tell a failure from a blank result.
QString look(const Dataset &ds, const char *key, const QString &value, const char *result)
{
    if (value.isEmpty()) return QString();
    try {
        return ds.lookup(QLatin1String(key), value, QLatin1String(result)).toString();
    } catch (const DbError &) {
        return QString();
    }
}
} // namespace

// These answer from the rows held now; a change in the database shows only after the datasets are
// read again.
QString TDM_db_lookup::tenpoCode(const QString &id) const { return look(CDS_T_TENPO, "TENPO_ID", id, "TENPO_CD"); }
QString TDM_db_lookup::className(const QString &id) const { return look(CDS_T_CLASS, "CLASS_ID", id, "CLASS_NAME"); }
QString TDM_db_lookup::syohinCode(const QString &id) const { return look(CDS_T_SYOHIN, "SYOHIN_ID", id, "SYOHIN_CD"); }
QString TDM_db_lookup::tenpoIdOfCode(const QString &cd) const { return look(CDS_T_TENPO, "TENPO_CD", cd, "TENPO_ID"); }
QString TDM_db_lookup::classIdOfCode(const QString &cd) const { return look(CDS_T_CLASS, "CLASS_CD", cd, "CLASS_ID"); }
QString TDM_db_lookup::groupIdOfCode(const QString &cd) const { return look(CDS_T_GROUP, "GROUP_CD", cd, "GROUP_ID"); }
QString TDM_db_lookup::syohinIdOfCode(const QString &cd) const { return look(CDS_T_SYOHIN, "SYOHIN_CD", cd, "SYOHIN_ID"); }
