// The edit buffers, list datasets and saves of the main database module,
// with the field events that every editor of a table shares.
#include "data/DMdbm.h"
#include "data/FbStatus.h"

#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/FieldFormat.h"
#include "data/Money.h"
#include "data/Resolver.h"
#include "data/TableColumns.h"
#include "platform/Clock.h"

#include <algorithm>

namespace TC = TableColumns;

namespace {

// The field is an in-memory one (InternalCalc), so it takes no part in the SELECT of the list, and
// it is hidden so that no grid shows it as a column.
void addSortColumn(Dataset &ds)
{
    ds.addField(QStringLiteral("SORT_COLUMN"), FieldType::Integer, 0, FieldKind::InternalCalc).setVisible(false);
}

void label(Dataset &ds, const char *field, const QString &text)
{
    ds.fieldByName(QLatin1String(field)).setDisplayLabel(text);
}

// Both formats are set on each call: leaving out the edit argument resets the edit format to an
// empty one, as the list datasets do, rather than keeping what the field had.
void formats(Dataset &ds, const char *field, const char *display, const char *edit = "")
{
    Field &f = ds.fieldByName(QLatin1String(field));
    f.setDisplayFormat(QLatin1String(display));
    f.setEditFormat(QLatin1String(edit));
}

QString text(const Dataset &ds, const char *field) { return ds.fieldByName(QLatin1String(field)).asString(); }

// A null and an empty string become the same null value, so comparisons and binds below don't take
// "" against null for a change. A number 0 passes through unchanged, since its text is "0".
QVariant nullIfEmpty(const QVariant &v) { return isNullValue(v) || v.toString().isEmpty() ? QVariant() : v; }

} // namespace

// Adds a field that shows a column of a master table through a lookup copy. The key column must
// have the same name in the dataset and in the master, because keyField is passed for both sides.
// The field starts without a lookup dataset and shows nothing from the master until linkLookups
// attaches the copy named by the table argument.
Field &TDM_db_m::addCopyLookup(Dataset &ds, const QString &name, FieldType type, int size, const char *table,
                               const QString &keyField, const QString &resultField)
{
    Field &f = ds.addLookupField(name, type, size, nullptr, keyField, resultField, keyField);
    if (TC::isIdOrCode(name)) f.setAlignment(Qt::AlignHCenter);
    // The list keeps the address of the field, so the field must stay alive at that address for as
    // long as linkLookups can be called.
    m_copyLookups.append({&f, table});
    return f;
}

// Attaches the remembered lookup fields to the copies of the given module, or detaches them all
// when it is null. Call it with null before the module goes away, otherwise the fields keep
// pointing at its datasets. The key and result names are read back from the field and set again
// unchanged; only the dataset differs.
void TDM_db_m::linkLookups(TDM_db_lookup *lookup)
{
    for (const CopyLookup &l : std::as_const(m_copyLookups)) {
        Field &f = *l.field;
        f.setLookup(lookup ? lookup->copyOf(QLatin1String(l.table)) : nullptr, f.lookupKeyFields(),
                    f.lookupResultField(), f.keyFields());
    }
}

// ---- Definitions ------------------------------------------------------------------

void TDM_db_m::defineBuffers()
{
    // The flags decide which name columns a buffer gets. Class names are added in each case, store
    // names only with store, and group names with either flag. CDS_GROUP passes false for both,
    // because its own table already brings GROUP_CD and GROUP_NAME and a second field of that name
    // would clash.
    auto addNames = [this](Dataset &ds, bool store, bool product) {
        if (store) {
            addCopyLookup(ds, QStringLiteral("TENPO_CD"), FieldType::String, 10, "T_TENPO", QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_CD"));
            addCopyLookup(ds, QStringLiteral("TENPO_NAME"), FieldType::String, 200, "T_TENPO", QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_NAME"));
        }
        addCopyLookup(ds, QStringLiteral("CLASS_CD"), FieldType::String, 10, "T_CLASS", QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_CD"));
        addCopyLookup(ds, QStringLiteral("CLASS_NAME"), FieldType::String, 100, "T_CLASS", QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_NAME"));
        if (product || store) {
            addCopyLookup(ds, QStringLiteral("GROUP_CD"), FieldType::String, 10, "T_GROUP", QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_CD"));
            addCopyLookup(ds, QStringLiteral("GROUP_NAME"), FieldType::String, 100, "T_GROUP", QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_NAME"));
        }
    };
    TC::addAll(CDS_KAISYA, QStringLiteral("T_KAISYA"));
    CDS_KAISYA.setCommandText(QStringLiteral("SELECT * FROM T_KAISYA"));

    TC::addAll(CDS_TENPO, QStringLiteral("T_TENPO"));
    // The parameter carries the name of the key column, which openBuffer relies on when it sets
    // parameters from the key fields. A buffer with a differently named parameter would be opened
    // without its value.
    CDS_TENPO.setCommandText(QStringLiteral("SELECT * FROM T_TENPO WHERE TENPO_ID = :TENPO_ID"));

    TC::addAll(CDS_CLASS, QStringLiteral("T_CLASS"));
    CDS_CLASS.setCommandText(QStringLiteral("SELECT * FROM T_CLASS WHERE CLASS_ID = :CLASS_ID"));

    TC::addAll(CDS_GROUP, QStringLiteral("T_GROUP"));
    addNames(CDS_GROUP, false, false);
    CDS_GROUP.setCommandText(QStringLiteral("SELECT * FROM T_GROUP WHERE GROUP_ID = :GROUP_ID"));

    TC::addAll(CDS_SYOHIN, QStringLiteral("T_SYOHIN"));
    formats(CDS_SYOHIN, "TANKA", ",0", "0.##");
    addNames(CDS_SYOHIN, false, true);
    CDS_SYOHIN.setCommandText(QStringLiteral("SELECT * FROM T_SYOHIN WHERE SYOHIN_ID = :SYOHIN_ID"));

    // Both tables get the same lookups and formats in one pass, because the handlers bound to them
    // in bindEvents are shared and expect the same field names in each.
    for (Dataset *ds : {&CDS_URIAGE, &CDS_URIAGE_M}) {
        const bool revenue = ds == &CDS_URIAGE;
        TC::addAll(*ds, revenue ? QStringLiteral("T_URIAGE") : QStringLiteral("T_URIAGE_M"));
        // The product code is a value of its own here, not a lookup through SYOHIN_ID as in
        // CDS_Q_URIAGE, because the user types into it. SYOHIN_CDSetText writes it together with
        // the identifier, and onCalcFields fills it for rows that come from the database.
        ds->addField(QStringLiteral("SYOHIN_CD"), FieldType::String, 20, FieldKind::InternalCalc)
            .setAlignment(Qt::AlignHCenter);
        addNames(*ds, true, true);
        addCopyLookup(*ds, QStringLiteral("SYOHIN_NAME"), FieldType::String, 200, "T_SYOHIN", QStringLiteral("SYOHIN_ID"),
                      QStringLiteral("SYOHIN_NAME"));
        formats(*ds, "SU", ",0.####", "0.####");
        formats(*ds, "TANKA", ",0.##", "0.##");
    }
    formats(CDS_URIAGE, "URIAGE", ",0", "0");
    CDS_URIAGE.setCommandText(QStringLiteral("SELECT * FROM T_URIAGE WHERE URIAGE_ID = :URIAGE_ID"));
    CDS_URIAGE_M.setCommandText(QStringLiteral("SELECT * FROM T_URIAGE_M WHERE URIAGE_M_ID = :URIAGE_M_ID"));
}

void TDM_db_m::defineLists()
{
    const QString code = QStringLiteral("コードNo");

    TC::addAll(CDS_Q_TENPO, QStringLiteral("T_TENPO"));
    addSortColumn(CDS_Q_TENPO);
    label(CDS_Q_TENPO, "ACTIVE_FLG", QStringLiteral("終了"));
    label(CDS_Q_TENPO, "TENPO_CD", code);
    label(CDS_Q_TENPO, "TENPO_NAME", QStringLiteral("店舗名"));
    label(CDS_Q_TENPO, "BIKOU", QStringLiteral("備考"));
    CDS_Q_TENPO.fieldByName(QStringLiteral("TENPO_ID")).setVisible(false);
    // Stores and major categories are listed in the order they were
    // registered (their identifiers are drawn in that order); without an
    // order the engine hands rows out as they lie, a new row in the place
    // of a deleted one.
    CDS_Q_TENPO.setCommandText(QStringLiteral("SELECT * FROM T_TENPO ORDER BY TENPO_ID"));

    TC::addAll(CDS_Q_CLASS, QStringLiteral("T_CLASS"));
    addSortColumn(CDS_Q_CLASS);
    label(CDS_Q_CLASS, "CLASS_CD", code);
    label(CDS_Q_CLASS, "CLASS_NAME", QStringLiteral("大分類"));
    label(CDS_Q_CLASS, "BIKOU", QStringLiteral("備考"));
    CDS_Q_CLASS.fieldByName(QStringLiteral("CLASS_ID")).setVisible(false);
    CDS_Q_CLASS.setCommandText(QStringLiteral("SELECT * FROM T_CLASS ORDER BY CLASS_ID"));

    const QString tc = QStringLiteral("T_CLASS"), tg = QStringLiteral("T_GROUP"), ts = QStringLiteral("T_SYOHIN");
    for (const char *c : {"GROUP_ID", "GROUP_CD", "GROUP_NAME", "CLASS_ID"}) TC::add(CDS_Q_GROUP, tg, QLatin1String(c));
    // The outer join leaves this column null for a group whose category is missing, so the
    // required mark that may come with the master's own definition has to be taken off. The same
    // holds for both code columns of CDS_Q_SYOHIN.
    TC::add(CDS_Q_GROUP, tc, QStringLiteral("CLASS_CD")).setRequired(false);
    TC::add(CDS_Q_GROUP, tc, QStringLiteral("CLASS_NAME"));
    TC::add(CDS_Q_GROUP, tg, QStringLiteral("BIKOU"));
    addSortColumn(CDS_Q_GROUP);
    label(CDS_Q_GROUP, "GROUP_CD", code);
    label(CDS_Q_GROUP, "CLASS_CD", QStringLiteral("大分類;コードNo"));
    label(CDS_Q_GROUP, "CLASS_NAME", QStringLiteral("大分類"));
    label(CDS_Q_GROUP, "GROUP_NAME", QStringLiteral("小分類"));
    label(CDS_Q_GROUP, "BIKOU", QStringLiteral("備考"));
    // The category codes stay fields of the list (its grid hides them), so
    // that an export of the list carries them.
    for (const char *c : {"GROUP_ID", "CLASS_ID"}) CDS_Q_GROUP.fieldByName(QLatin1String(c)).setVisible(false);
    // The identifier closes the sort order, so rows with equal codes, or with null ones, keep the
    // same sequence from one opening to the next.
    CDS_Q_GROUP.setCommandText(QStringLiteral("SELECT G.*, C.CLASS_CD, C.CLASS_NAME FROM T_GROUP G "
                                              "LEFT OUTER JOIN T_CLASS C ON G.CLASS_ID = C.CLASS_ID "
                                              "ORDER BY C.CLASS_CD, G.GROUP_CD, G.GROUP_ID"));

    for (const char *c : {"SYOHIN_ID", "SYOHIN_CD", "SYOHIN_NAME", "CLASS_ID"}) TC::add(CDS_Q_SYOHIN, ts, QLatin1String(c));
    TC::add(CDS_Q_SYOHIN, tc, QStringLiteral("CLASS_CD")).setRequired(false);
    TC::add(CDS_Q_SYOHIN, tc, QStringLiteral("CLASS_NAME"));
    TC::add(CDS_Q_SYOHIN, ts, QStringLiteral("GROUP_ID"));
    TC::add(CDS_Q_SYOHIN, tg, QStringLiteral("GROUP_CD")).setRequired(false);
    TC::add(CDS_Q_SYOHIN, tg, QStringLiteral("GROUP_NAME"));
    TC::add(CDS_Q_SYOHIN, ts, QStringLiteral("TANKA")).setDisplayFormat(QStringLiteral(",0.##"));
    TC::add(CDS_Q_SYOHIN, ts, QStringLiteral("BIKOU"));
    TC::add(CDS_Q_SYOHIN, ts, QStringLiteral("ACTIVE_FLG")).setAlignment(Qt::AlignHCenter);
    addSortColumn(CDS_Q_SYOHIN);
    label(CDS_Q_SYOHIN, "ACTIVE_FLG", QStringLiteral("販売"));
    label(CDS_Q_SYOHIN, "SYOHIN_CD", code);
    label(CDS_Q_SYOHIN, "SYOHIN_NAME", QStringLiteral("品目名"));
    label(CDS_Q_SYOHIN, "CLASS_CD", QStringLiteral("大分類;コードNo"));
    label(CDS_Q_SYOHIN, "CLASS_NAME", QStringLiteral("大分類"));
    label(CDS_Q_SYOHIN, "GROUP_CD", QStringLiteral("小分類;コードNo"));
    label(CDS_Q_SYOHIN, "GROUP_NAME", QStringLiteral("小分類"));
    label(CDS_Q_SYOHIN, "TANKA", QStringLiteral("単価"));
    label(CDS_Q_SYOHIN, "BIKOU", QStringLiteral("備考"));
    for (const char *c : {"SYOHIN_ID", "CLASS_ID", "GROUP_ID"})
        CDS_Q_SYOHIN.fieldByName(QLatin1String(c)).setVisible(false);
    CDS_Q_SYOHIN.setCommandText(QStringLiteral(
        "SELECT S.*, C.CLASS_CD, C.CLASS_NAME, G.GROUP_CD, G.GROUP_NAME FROM T_SYOHIN S "
        "LEFT OUTER JOIN T_CLASS C ON S.CLASS_ID = C.CLASS_ID LEFT OUTER JOIN T_GROUP G ON S.GROUP_ID = G.GROUP_ID "
        "ORDER BY C.CLASS_CD, G.GROUP_CD, S.SYOHIN_CD, S.SYOHIN_ID"));

    Dataset &u = CDS_Q_URIAGE;
    TC::addAll(u, QStringLiteral("T_URIAGE"));
    addCopyLookup(u, QStringLiteral("TENPO_CD"), FieldType::String, 10, "T_TENPO", QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_CD"));
    addCopyLookup(u, QStringLiteral("TENPO_NAME"), FieldType::String, 200, "T_TENPO", QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_NAME"));
    addCopyLookup(u, QStringLiteral("CLASS_CD"), FieldType::String, 10, "T_CLASS", QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_CD"));
    addCopyLookup(u, QStringLiteral("CLASS_NAME"), FieldType::String, 100, "T_CLASS", QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_NAME"));
    addCopyLookup(u, QStringLiteral("GROUP_CD"), FieldType::String, 10, "T_GROUP", QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_CD"));
    addCopyLookup(u, QStringLiteral("GROUP_NAME"), FieldType::String, 100, "T_GROUP", QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_NAME"));
    // The list is not typed into by code, so here the product code is an ordinary lookup like the
    // other names, and needs no onCalcFields.
    addCopyLookup(u, QStringLiteral("SYOHIN_CD"), FieldType::String, 20, "T_SYOHIN", QStringLiteral("SYOHIN_ID"), QStringLiteral("SYOHIN_CD"));
    addCopyLookup(u, QStringLiteral("SYOHIN_NAME"), FieldType::String, 200, "T_SYOHIN", QStringLiteral("SYOHIN_ID"), QStringLiteral("SYOHIN_NAME"));
    formats(u, "URIAGE_DATE", "yyyy/mm/dd");
    formats(u, "SU", ",0.####");
    formats(u, "TANKA", ",0.##");
    formats(u, "URIAGE", ",0");
    u.fieldByName(QStringLiteral("URIAGE_DATE")).setAlignment(Qt::AlignHCenter);
    label(u, "URIAGE_DATE", QStringLiteral("日付"));
    label(u, "TENPO_CD", code);
    label(u, "TENPO_NAME", QStringLiteral("店舗名"));
    label(u, "SYOHIN_CD", code);
    label(u, "SYOHIN_NAME", QStringLiteral("商品名"));
    label(u, "CLASS_CD", QStringLiteral("大分類;コードNo"));
    label(u, "CLASS_NAME", QStringLiteral("大分類"));
    label(u, "GROUP_CD", QStringLiteral("小分類;コードNo"));
    label(u, "GROUP_NAME", QStringLiteral("小分類"));
    label(u, "SU", QStringLiteral("数量"));
    label(u, "TANKA", QStringLiteral("単価"));
    label(u, "URIAGE", QStringLiteral("売上"));
    label(u, "BIKOU", QStringLiteral("備考"));
    // The category codes stay in the model: the list hides their columns but
    // exports them.
    for (const char *c : {"URIAGE_ID", "TENPO_ID", "YOBI", "URIAGE_Y", "URIAGE_M", "CLASS_ID", "GROUP_ID", "SYOHIN_ID"})
        u.fieldByName(QLatin1String(c)).setVisible(false);
    u.setCommandText(QStringLiteral("SELECT * FROM T_URIAGE"));

    CDS_TMP.setCommandText(QStringLiteral("SELECT COUNT(*) AS SU FROM T_TMP"));

    // TMP_ID is the one field taken from the table. The others live in memory and have to be
    // filled by whoever opens the dataset, as the SELECT does not supply them.
    Dataset &m = CDS_IMPORT_COLUMN;
    TC::add(m, QStringLiteral("T_TMP"), QStringLiteral("TMP_ID"));
    m.addField(QStringLiteral("CSV_STR"), FieldType::String, 200, FieldKind::InternalCalc);
    m.addField(QStringLiteral("COL_ID"), FieldType::SmallInt, 0, FieldKind::InternalCalc);
    m.addField(QStringLiteral("COL_NAME"), FieldType::String, 60, FieldKind::InternalCalc);
    m.addField(QStringLiteral("COL_CAPTION"), FieldType::String, 60, FieldKind::InternalCalc);
    m.addField(QStringLiteral("COL_KUBUN"), FieldType::String, 20, FieldKind::InternalCalc);
    m.addField(QStringLiteral("CSV_IMPORT_LENGTH"), FieldType::SmallInt, 0, FieldKind::InternalCalc);
    m.setCommandText(QStringLiteral("SELECT * FROM T_TMP"));
}

// Run this after defineBuffers: it finds fields by name, among them SYOHIN_CD, which defineBuffers
// creates. The handlers capture this module, so the datasets must not raise events once it is
// gone.
void TDM_db_m::bindEvents()
{
    CDS_CLASS.onNewRecord = [this](Dataset &ds) { CDS_CLASSNewRecord(ds); };
    CDS_GROUP.onNewRecord = [this](Dataset &ds) { CDS_GROUPNewRecord(ds); };
    CDS_SYOHIN.onNewRecord = [this](Dataset &ds) { CDS_SYOHINNewRecord(ds); };
    CDS_TENPO.onNewRecord = [this](Dataset &ds) { CDS_TENPONewRecord(ds); };
    CDS_URIAGE.onNewRecord = [this](Dataset &ds) { CDS_URIAGENewRecord(ds); };
    CDS_URIAGE_M.onNewRecord = [this](Dataset &ds) { CDS_URIAGE_MNewRecord(ds); };

    // A field entered by code takes at most the width of the master's code
    // column (an edit bound to it holds no more).
    auto bindText = [](Field &f, auto get, auto set, const char *table, const char *codeColumn) {
        // An empty getter leaves the normal display text in place. SYOHIN_CD passes one, because
        // its value is already the code, while the other fields hold an identifier and need a
        // handler to show the code instead.
        if (get) f.onGetText = get;
        f.onSetText = set;
        f.setEntrySize(TC::size(QLatin1String(table), QLatin1String(codeColumn)));
    };
    using GetText = std::function<QString(Field &, bool)>;
    bindText(CDS_GROUP.fieldByName(QStringLiteral("CLASS_ID")), GetText([this](Field &f, bool d) { return CLASS_IDGetText(f, d); }),
             [this](Field &f, const QString &t) { CLASS_IDSetText(f, t); }, "T_CLASS", "CLASS_CD");
    Field &group = CDS_SYOHIN.fieldByName(QStringLiteral("GROUP_ID"));
    bindText(group, GetText([this](Field &f, bool d) { return GROUP_IDGetText(f, d); }),
             [this](Field &f, const QString &t) { GROUP_IDSetText(f, t); }, "T_GROUP", "GROUP_CD");
    // A product is assigned to a group, and its class follows from that group. For this reason
    // CLASS_ID of CDS_SYOHIN has no code entry of its own here.
    group.onChange = [this](Field &f) { CDS_SYOHINGROUP_IDChange(f); };

    for (Dataset *ds : {&CDS_URIAGE, &CDS_URIAGE_M}) {
        bindText(ds->fieldByName(QStringLiteral("TENPO_ID")), GetText([this](Field &f, bool d) { return TENPO_IDGetText(f, d); }),
                 [this](Field &f, const QString &t) { TENPO_IDSetText(f, t); }, "T_TENPO", "TENPO_CD");
        bindText(ds->fieldByName(QStringLiteral("SYOHIN_CD")), GetText(),
                 [this](Field &f, const QString &t) { SYOHIN_CDSetText(f, t); }, "T_SYOHIN", "SYOHIN_CD");
        // The product code is kept in memory; a record read from the
        // database gets it here, without counting as a change.
        ds->onCalcFields = [this](Dataset &d) {
            Field &cd = d.fieldByName(QStringLiteral("SYOHIN_CD"));
            const QString sid = text(d, "SYOHIN_ID");
            // Only a missing code is filled in. Without the null test, a recalculation during an
            // edit could replace the code just typed by that of the product still in SYOHIN_ID,
            // since SYOHIN_CDSetText sets the code first and the identifier after it.
            if (cd.isNull() && !sid.isEmpty()) cd.setAsString(syohinCodeOf(sid));
        };
    }
    // From here the handlers form a chain: a new product brings the category and perhaps a price,
    // and in CDS_URIAGE a new price or quantity brings a new amount. CDS_URIAGE_M has neither the
    // date nor the amount handler, so those values are not derived for it.
    CDS_URIAGE.fieldByName(QStringLiteral("SYOHIN_ID")).onChange = [this](Field &f) { CDS_URIAGESYOHIN_IDChange(f); };
    CDS_URIAGE_M.fieldByName(QStringLiteral("SYOHIN_ID")).onChange = [this](Field &f) { CDS_URIAGE_MSYOHIN_IDChange(f); };
    CDS_URIAGE.fieldByName(QStringLiteral("URIAGE_DATE")).onChange = [this](Field &f) { CDS_URIAGEURIAGE_DATEChange(f); };
    CDS_URIAGE.fieldByName(QStringLiteral("SU")).onChange = [this](Field &f) { CALC_URIAGE(f); };
    CDS_URIAGE.fieldByName(QStringLiteral("TANKA")).onChange = [this](Field &f) { CALC_URIAGE(f); };
}

// Loads the one record with this identifier, or opens the buffer empty when the identifier is
// empty, ready for a new record. The same value goes to each key field, so it suits tables with a
// single key column. Pending changes of the former record are not saved here.
void TDM_db_m::openBuffer(Dataset &buffer, const QString &id)
{
    // An unclear save belongs to the record that was in the buffer until now. Keeping the entry
    // would make the next save try to settle it against another record.
    m_unclear.remove(&buffer);
    buffer.close();
    buffer.clearParams();
    for (int i = 0; i < buffer.fieldCount(); ++i) {
        Field &f = buffer.field(i);
        // An empty identifier is passed as null rather than as "". In SQL a comparison with null
        // is not true for any row, so WHERE TENPO_ID = :TENPO_ID then selects nothing.
        if (f.inKey()) buffer.setParam(f.fieldName(), id.isEmpty() ? QVariant() : QVariant(id));
    }
    buffer.open(SQLC_DB);
}

// ---- New records -------------------------------------------------------------------------

void TDM_db_m::CDS_CLASSNewRecord(Dataset &ds)
{
    // The identifier is drawn when the record is begun, not when it is saved. A save repeated
    // after a lost connection therefore looks for the row under the same key; drawing a new one
    // for each attempt could store the record twice. The other new-record handlers follow the same
    // rule.
    ds.fieldByName(QStringLiteral("CLASS_ID")).setValue(SQLC_DB.nextId(QStringLiteral("STR_GET_CLASS_ID")));
}

void TDM_db_m::CDS_GROUPNewRecord(Dataset &ds)
{
    ds.fieldByName(QStringLiteral("GROUP_ID")).setValue(SQLC_DB.nextId(QStringLiteral("STR_GET_GROUP_ID")));
}

void TDM_db_m::CDS_SYOHINNewRecord(Dataset &ds)
{
    ds.fieldByName(QStringLiteral("SYOHIN_ID")).setValue(SQLC_DB.nextId(QStringLiteral("STR_GET_SYOHIN_ID")));
}

void TDM_db_m::CDS_TENPONewRecord(Dataset &ds)
{
    ds.fieldByName(QStringLiteral("TENPO_ID")).setValue(SQLC_DB.nextId(QStringLiteral("STR_GET_TENPO_ID")));
}

// Fills in the store when there is no choice to make. With exactly one row in the lookup copy that
// store is taken; with none, with two or more, or with the copy closed, TENPO_ID stays as it was
// and the user has to enter it.
void TDM_db_m::singleStoreDefault(Dataset &ds)
{
    if (!DM_db_lookup) return;
    const Dataset &stores = DM_db_lookup->CDS_T_TENPO;
    if (stores.isOpen() && stores.recordCount() == 1)
        ds.fieldByName(QStringLiteral("TENPO_ID")).setValue(stores.valueAt(0, stores.fieldIndex(QStringLiteral("TENPO_ID"))));
}

void TDM_db_m::CDS_URIAGENewRecord(Dataset &ds)
{
    ds.fieldByName(QStringLiteral("URIAGE_ID")).setValue(SQLC_DB.nextId(QStringLiteral("STR_GET_URIAGE_ID")));
    // Setting the date also runs CDS_URIAGEURIAGE_DATEChange, which derives YOBI, URIAGE_Y and
    // URIAGE_M, so they need no start values of their own.
    ds.fieldByName(QStringLiteral("URIAGE_DATE")).setValue(QDateTime(Clock::today(), QTime(0, 0)));
    singleStoreDefault(ds);
    ds.fieldByName(QStringLiteral("SU")).setValue(1);
}

void TDM_db_m::CDS_URIAGE_MNewRecord(Dataset &ds)
{
    const QString id = SQLC_DB.nextId(QStringLiteral("STR_GET_URIAGE_M_ID"));
    ds.fieldByName(QStringLiteral("URIAGE_M_ID")).setValue(id);
    // The sort key starts out as the identifier read as a number: "57" gives 57. A text that is no
    // number would give 0.
    ds.fieldByName(QStringLiteral("SORT_ID")).setValue(id.toLongLong());
    singleStoreDefault(ds);
}

// ---- Display texts -------------------------------------------------------------------------

namespace {
// Turns the identifier in a field into the code shown for it, using the lookup copy and no query.
// A null value, a missing module or a missing copy gives an empty text. Exceptions are swallowed
// as well, because this runs whenever a control asks for the text, where an error could not be
// handled usefully.
QString codeOf(const char *table, const char *idField, const char *cdField, const Field &f)
{
    try {
        if (!DM_db_lookup) return QString();
        const Dataset *copy = DM_db_lookup->copyOf(QLatin1String(table));
        const QVariant v = f.value();
        if (!copy || isNullValue(v)) return QString();
        return copy->lookup(QLatin1String(idField), v, QLatin1String(cdField)).toString();
    } catch (...) {
        return QString();
    }
}
} // namespace

QString TDM_db_m::CLASS_IDGetText(Field &f, bool) { return codeOf("T_CLASS", "CLASS_ID", "CLASS_CD", f); }
QString TDM_db_m::GROUP_IDGetText(Field &f, bool) { return codeOf("T_GROUP", "GROUP_ID", "GROUP_CD", f); }
QString TDM_db_m::TENPO_IDGetText(Field &f, bool) { return codeOf("T_TENPO", "TENPO_ID", "TENPO_CD", f); }
QString TDM_db_m::SYOHIN_IDGetText(Field &f, bool) { return codeOf("T_SYOHIN", "SYOHIN_ID", "SYOHIN_CD", f); }

// ---- Code entry ------------------------------------------------------------------------------

QString TDM_db_m::syohinCodeOf(const QString &syohinId)
{
    if (syohinId.isEmpty()) return QString();
    if (DM_db_lookup) {
        const QString c = DM_db_lookup->syohinCode(syohinId);
        if (!c.isEmpty()) return c;
    }
    // A product added since the copy was read.
    return SQLC_DB.scalar(QStringLiteral("SELECT SYOHIN_CD FROM T_SYOHIN WHERE SYOHIN_ID = ?"), {syohinId}).toString();
}

// Turns a typed code into the identifier of a master row. The list is opened for the typed text,
// and if its first row has exactly that code, its identifier is returned without asking: typing
// "12" with a first row "12" settles it, while a first row "120" brings up the picker. An empty
// result means that nothing was chosen or no picker is installed. The optional code argument
// receives the code of the row found.
QVariant TDM_db_m::resolveCode(PickerKind kind, const QString &typed, QString *code)
{
    if (!DM_db_list) throw DbError(QStringLiteral("リストのデータモジュールがありません。"));
    Dataset *list = nullptr;
    QString idField, cdField;
    switch (kind) {
    case PickerKind::Class:
        DM_db_list->openClassList(typed);
        list = &DM_db_list->CDS_CLASS_LIST;
        idField = QStringLiteral("CLASS_ID");
        cdField = QStringLiteral("CLASS_CD");
        break;
    case PickerKind::Group:
        DM_db_list->openGroupList(typed);
        list = &DM_db_list->CDS_GROUP_LIST;
        idField = QStringLiteral("GROUP_ID");
        cdField = QStringLiteral("GROUP_CD");
        break;
    case PickerKind::Tenpo:
        DM_db_list->openTenpoList(typed);
        list = &DM_db_list->CDS_TENPO_LIST;
        idField = QStringLiteral("TENPO_ID");
        cdField = QStringLiteral("TENPO_CD");
        break;
    case PickerKind::Syohin:
        DM_db_list->openSyohinList(typed);
        list = &DM_db_list->CDS_SYOHIN_LIST;
        idField = QStringLiteral("SYOHIN_ID");
        cdField = QStringLiteral("SYOHIN_CD");
        break;
    }
    // The first row of the picker's order, compared exactly.
    list->first();
    // The comparison is exact, including letter case and blanks. Only the first row is tested, so
    // this shortcut depends on the list's order putting an exact match in front; when it does not,
    // the user simply gets the picker.
    if (!list->isEmpty() && list->fieldByName(cdField).asString() == typed) {
        if (code) *code = list->fieldByName(cdField).asString();
        return list->fieldByName(idField).value();
    }
    QString selected;
    if (!pickerHook || !pickerHook(kind, typed, &selected) || selected.isEmpty()) return {};
    if (code) {
        // The picker may have moved the cursor or reopened the list, so the current row is trusted
        // for the code only if its identifier is the selected one. Otherwise a product's code is
        // fetched by identifier; for the other kinds the code argument is left as it was, and
        // their callers pass null for it.
        if (list->isOpen() && !list->isEmpty() && list->fieldByName(idField).asString() == selected)
            *code = list->fieldByName(cdField).asString();
        else if (kind == PickerKind::Syohin)
            *code = syohinCodeOf(selected);
    }
    return selected;
}

// The field stores an identifier while the user types a code. An empty text clears it, and so does
// a code that is not resolved, for instance when the picker is cancelled: the old value does not
// come back. The dataset is put into edit mode first, because a value can't be set while browsing.
// The handlers for group and store work alike.
void TDM_db_m::CLASS_IDSetText(Field &f, const QString &t)
{
    if (!f.dataset().isEditing()) f.dataset().edit();
    f.setValue(t.isEmpty() ? QVariant() : resolveCode(PickerKind::Class, t, nullptr));
}

void TDM_db_m::GROUP_IDSetText(Field &f, const QString &t)
{
    if (!f.dataset().isEditing()) f.dataset().edit();
    f.setValue(t.isEmpty() ? QVariant() : resolveCode(PickerKind::Group, t, nullptr));
}

void TDM_db_m::TENPO_IDSetText(Field &f, const QString &t)
{
    if (!f.dataset().isEditing()) f.dataset().edit();
    f.setValue(t.isEmpty() ? QVariant() : resolveCode(PickerKind::Tenpo, t, nullptr));
}

void TDM_db_m::SYOHIN_CDSetText(Field &f, const QString &t)
{
    Dataset &ds = f.dataset();
    if (!ds.isEditing()) ds.edit();
    QString code;
    const QVariant id = t.isEmpty() ? QVariant() : resolveCode(PickerKind::Syohin, t, &code);
    // The code is set before the identifier, since setting the identifier runs productChanged,
    // which compares the code with that of the product. With the code already in place it finds
    // nothing to correct; for an unresolved entry both end up null.
    f.setValue(isNullValue(id) ? QVariant() : QVariant(code));
    ds.fieldByName(QStringLiteral("SYOHIN_ID")).setValue(id);
}

// ---- Field changes ------------------------------------------------------------------------------

void TDM_db_m::CDS_SYOHINGROUP_IDChange(Field &f)
{
    Dataset &ds = f.dataset();
    Field &cls = ds.fieldByName(QStringLiteral("CLASS_ID"));
    const QString g = f.asString();
    if (g.isEmpty()) {
        cls.clear();
        return;
    }
    cls.setValue(nullIfEmpty(SQLC_DB.scalar(QStringLiteral("SELECT CLASS_ID FROM T_GROUP WHERE GROUP_ID = ?"), {g})));
}

// Brings the values that depend on the product into line with SYOHIN_ID, for both tables. It runs
// from the change event of SYOHIN_ID and must not set that field itself, or it would call itself
// again. Without a product the class, group and code are cleared, but the price stays.
void TDM_db_m::productChanged(Dataset &ds)
{
    const QString sid = text(ds, "SYOHIN_ID");
    Field &cd = ds.fieldByName(QStringLiteral("SYOHIN_CD"));
    if (sid.isEmpty()) {
        ds.fieldByName(QStringLiteral("CLASS_ID")).clear();
        ds.fieldByName(QStringLiteral("GROUP_ID")).clear();
        if (!cd.isNull()) cd.clear();
        return;
    }
    QVariant cls, grp, tanka;
    if (DM_db_lookup) {
        const Dataset &p = DM_db_lookup->CDS_T_SYOHIN;
        cls = p.lookup(QStringLiteral("SYOHIN_ID"), sid, QStringLiteral("CLASS_ID"));
        grp = p.lookup(QStringLiteral("SYOHIN_ID"), sid, QStringLiteral("GROUP_ID"));
        tanka = p.lookup(QStringLiteral("SYOHIN_ID"), sid, QStringLiteral("TANKA"));
    }
    // These are set even if the lookup module is missing, in which case they become null. Leaving
    // them alone would keep the categories of the previous product beside the new one.
    ds.fieldByName(QStringLiteral("CLASS_ID")).setValue(cls);
    ds.fieldByName(QStringLiteral("GROUP_ID")).setValue(grp);
    Field &price = ds.fieldByName(QStringLiteral("TANKA"));
    // The master's price is only a proposal for an empty field. With 500 in the master, an empty
    // price becomes 500, but a price of 450 already there stays 450, also when the user switches
    // to another product.
    if (price.isNull() && !isNullValue(tanka)) price.setValue(tanka);
    const QString code = syohinCodeOf(sid);
    // Writing only a differing code avoids a needless change when SYOHIN_CDSetText has set it just
    // before. If the identifier was set directly, for instance by other code, this line brings the
    // code along.
    if (cd.asString() != code) cd.setAsString(code);
}

void TDM_db_m::CDS_URIAGESYOHIN_IDChange(Field &f) { productChanged(f.dataset()); }
void TDM_db_m::CDS_URIAGE_MSYOHIN_IDChange(Field &f) { productChanged(f.dataset()); }

// Keeps the three parts derived from the date in the record. For 2024/03/05 URIAGE_Y becomes 2024,
// URIAGE_M becomes 3 and YOBI the short name of Tuesday. A null or invalid date clears all three,
// so no part of an earlier date remains.
void TDM_db_m::CDS_URIAGEURIAGE_DATEChange(Field &f)
{
    Dataset &ds = f.dataset();
    Field &yobi = ds.fieldByName(QStringLiteral("YOBI"));
    Field &y = ds.fieldByName(QStringLiteral("URIAGE_Y"));
    Field &m = ds.fieldByName(QStringLiteral("URIAGE_M"));
    const QDate d = f.asDate();
    if (f.isNull() || !d.isValid()) {
        yobi.clear();
        y.clear();
        m.clear();
        return;
    }
    yobi.setValue(FieldFormat::shortDayName(d));
    y.setValue(d.year());
    m.setValue(d.month());
}

// Serves quantity and price alike: the field passed in only leads to the dataset, and both factors
// are read afresh. An amount entered by hand is therefore replaced as soon as either of them
// changes.
void TDM_db_m::CALC_URIAGE(Field &f)
{
    Dataset &ds = f.dataset();
    const QString rule = DM_db_lookup ? DM_db_lookup->HASU_SYORI() : QString();
    const Money su = ds.fieldByName(QStringLiteral("SU")).asMoney();
    const Money tanka = ds.fieldByName(QStringLiteral("TANKA")).asMoney();
    // The rule is applied once, to the full product. With a quantity of 2.5 and a price of 99 it
    // receives 247.5; applying it to the factors beforehand could give another amount.
    ds.fieldByName(QStringLiteral("URIAGE")).setAsMoney(Money::byRule(rule, Money::multiply(tanka, su)));
}

// ---- Saves ----------------------------------------------------------------------------------------

void TDM_db_m::lockNewReferences(const Dataset &buffer, const QStringList &columns)
{
    for (const PendingChange &ch : buffer.pendingChanges()) {
        if (ch.status != RowStatus::Inserted && ch.status != RowStatus::Modified) continue;
        for (const QString &col : columns) {
            const Field *f = buffer.findField(col);
            if (!f) continue;
            const int i = f->index();
            const QVariant now = nullIfEmpty(ch.current.value(i));
            // Both sides go through nullIfEmpty, so a reference that was null and is now an empty
            // text counts as unchanged and takes no lock.
            if (ch.status == RowStatus::Modified && now == nullIfEmpty(ch.original.value(i))) continue;
            // TENPO_ID -> T_TENPO
            const QString table = QStringLiteral("T_") + col.left(col.size() - 3);
            if (!::LockMasterRow(SQLC_DB, table, now)) throw DbError(QStringLiteral("データが見つかりません。"));
        }
    }
}

// Returns the first newly given code that another record already has, or an empty string when all
// are free. It must run in the transaction that writes the rows, since the lock taken here has to
// last until the commit. Empty codes are not tested, so several records may go without one.
QString TDM_db_m::takenCode(const Dataset &buffer, const char *table, const QString &codeColumn, const QString &idColumn)
{
    // The codes the pending rows newly give a record: a new row's, a changed one.
    QList<QPair<QString, QString>> codes;   // code, identifier
    const Field *code = buffer.findField(codeColumn);
    const Field *id = buffer.findField(idColumn);
    if (!code || !id) return {};
    for (const PendingChange &ch : buffer.pendingChanges()) {
        if (ch.status != RowStatus::Inserted && ch.status != RowStatus::Modified) continue;
        const QVariant now = ch.current.value(code->index());
        if (ch.status == RowStatus::Modified && now == ch.original.value(code->index())) continue;
        if (isNullValue(now) || now.toString().isEmpty()) continue;
        codes.append({now.toString(), ch.current.value(id->index()).toString()});
    }
    // A save that changes no code leaves here without taking the table's code lock, so it doesn't
    // hold up other workstations.
    if (codes.isEmpty()) return {};
    // The lock comes before the count. The other way round, two workstations saving the same new
    // code could both count zero holders and both store it.
    LockMasterCodes(SQLC_DB, QLatin1String(table));
    for (const auto &c : codes)
        if (MasterCodeHolders(SQLC_DB, QLatin1String(table), c.first, c.second) > 0) return c.first;
    return {};
}

namespace {

// How often a save is written again after a transaction that held its
// record ended without changing it.
constexpr int kLockedOnlyAttempts = 3;

// Whether a save failed only because another transaction held its record
// while it waited (the engine's update conflict), not because its values
// were changed (a conflict the UPDATE itself finds: no row).
bool lockedMeanwhile(const ResolveResult &r)
{
    // An empty message list is no proof of a lock, and one message of another kind is enough for
    // false. Only a save that failed for this single reason may be repeated without telling the
    // user.
    if (r.messages.isEmpty()) return false;
    for (const QString &m : r.messages)
        if (!FbStatus::TextSays(m, isc_update_conflict)) return false;
    return true;
}

} // namespace

// The common path of all saves in this module. It returns true once the change is in the database,
// and false with the reason in the LAST_ fields while the change stays pending in the buffer. The
// inTransaction callback writes what must go in together with the record, and afterCommit runs
// when it is stored. If a transaction is already open it returns false at once, with those fields
// just cleared. Exceptions other than DbError pass through to the caller.
bool TDM_db_m::saveBuffer(Dataset &buffer, const char *table, const QStringList &keys,
                          const QStringList &references, const std::function<void()> &inTransaction, bool setsFlags,
                          const std::function<void()> &afterCommit, const QString &codeColumn)
{
    LAST_ERROR.clear();
    LAST_REFUSAL.clear();
    LAST_DUPLICATE_CODE.clear();
    LAST_LOST = LostOutcome::None;
    LAST_EARLIER_UNCLEAR = false;
    if (SQLC_DB.inTransaction()) return false;
    const BufferSave save{buffer, table, keys, references, inTransaction, codeColumn};
    // Declared outside the try block, because the handler must know how far the last attempt got:
    // saveOnce fills it just before it commits.
    SentSave sent;
    try {
        buffer.checkBrowseMode();
        // What became of an earlier save that could not be told decides
        // what this one writes.
        if (!settleUnclear(buffer, table, keys)) return false;
        SaveTry tried = SaveTry::Again;
        // With three attempts allowed, the first two may answer Again and the third is told that
        // it is the last, so it answers Done or Failed and the loop ends. Each attempt opens a new
        // transaction and thus sees what others have committed meanwhile.
        for (int attempt = 1; tried == SaveTry::Again; ++attempt)
            tried = saveOnce(save, attempt >= kLockedOnlyAttempts, sent);
        if (tried == SaveTry::Failed) return false;
    } catch (const DbError &e) {
        // An exception doesn't always mean that nothing was stored: when the connection broke
        // during the commit, the record may be found in the database. Then the save goes on to
        // afterSaved like any other.
        if (!failedSaveWentIn(e, save, sent)) return false;
    }
    afterSaved(buffer, setsFlags, afterCommit);
    return true;
}

bool TDM_db_m::storedAsWritten(const BufferSave &save)
{
    return Resolver::stored(save.buffer, SQLC_DB, QLatin1String(save.table), save.keys);
}

// One attempt in a transaction of its own. Done means committed or already stored, Again asks for
// another attempt, and Failed leaves the reason in LAST_ERROR. A DbError is not caught here; the
// transaction then rolls back on the way out.
TDM_db_m::SaveTry TDM_db_m::saveOnce(const BufferSave &save, bool lastTry, SentSave &sent)
{
    Transaction tr(SQLC_DB);
    // A save repeated after its connection was lost, whose first commit
    // went in after all: the record is stored as written (a new one
    // under the identifier drawn for it), so it is done, and neither
    // stored twice nor refused as a duplicate or a conflict.
    if (storedAsWritten(save)) {
        tr.rollback();   // nothing to write
        return SaveTry::Done;
    }
    // The codes first, then the references: every transaction takes
    // its locks in this order.
    if (!save.codeColumn.isEmpty()) {
        // The first key column is taken as the identifier of the record, so a save that passes a
        // code column must pass its identifier first among the keys.
        LAST_DUPLICATE_CODE = takenCode(save.buffer, save.table, save.codeColumn, save.keys.value(0));
        if (!LAST_DUPLICATE_CODE.isEmpty()) {
            LAST_ERROR = DuplicateCodeText(LAST_DUPLICATE_CODE);
            return SaveTry::Failed;   // the transaction rolls back
        }
    }
    lockNewReferences(save.buffer, save.references);
    Resolver::Options opt;
    opt.maxErrors = 0;
    opt.mergeOnSuccess = false;   // merged only once the commit went through
    const ResolveResult r = Resolver::apply(save.buffer, SQLC_DB, QLatin1String(save.table), save.keys, {}, opt);
    if (!r.ok()) {
        // The record waited for another transaction that locked it
        // (another workstation's import locks what its rows refer
        // to) and that has ended: the engine refuses the write of a
        // record another transaction touched meanwhile, changed or
        // not. Written again in a transaction of its own, it goes in
        // where nobody changed it, and is told as the conflict it is
        // where somebody did (its values are no longer those read).
        if (!lastTry && lockedMeanwhile(r)) {
            tr.rollback();
            return SaveTry::Again;
        }
        LAST_ERROR = r.messages.join(QLatin1Char('\n'));
        return SaveTry::Failed;   // the transaction rolls back
    }
    // The follow-up writes come after the record itself and before the commit, so either both are
    // stored or neither. An update conflict in here arrives as an exception and ends the save; it
    // is not tried again as a conflict on the record is.
    if (save.inTransaction) save.inTransaction();
    // Set immediately before the commit. A connection lost earlier leaves a transaction that can't
    // have been committed; one lost from here on may have gone either way. The pending rows are
    // copied because the user can go on typing before the next save, and the attachment number is
    // noted while the connection can still tell it.
    sent.committing = true;
    sent.unclear.sent = save.buffer.pendingChanges();
    sent.unclear.attachment = SQLC_DB.attachmentId();
    tr.commit();
    return SaveTry::Done;
}

// Decides what a DbError means for the save, and returns true only if the record turned out to be
// stored. An error on a living connection is an ordinary failure with its own text. After a lost
// connection LostWrite judges by whether the commit had begun and by a look at the stored record.
bool TDM_db_m::failedSaveWentIn(const DbError &e, const BufferSave &save, const SentSave &sent)
{
    if (!e.connectionLost() && !SQLC_DB.lost()) {
        LAST_ERROR = e.text();
        return false;
    }
    // Not done: the change stays pending in the buffer, for the next
    // save; one that cannot be told is settled by it first.
    if (LostWrite(e, sent.committing, [&] { return storedAsWritten(save); }, QStringLiteral("登録"))) return true;
    // Remembered by the address of the buffer until the next save or openBuffer. Without this
    // entry a repeated save could not know that an earlier one may have arrived.
    if (LAST_LOST == LostOutcome::Unknown) m_unclear.insert(&save.buffer, sent.unclear);
    return false;
}

// The change log is merged only here, after the commit, so a failed save leaves the rows pending.
// An error in afterCommit does not undo the success: saveBuffer still returns true, with the text
// in LAST_ERROR for the caller to show. If a lost connection has already been reported, that
// report is kept.
void TDM_db_m::afterSaved(Dataset &buffer, bool setsFlags, const std::function<void()> &afterCommit)
{
    if (setsFlags) MODIFY_FLG_ON();
    buffer.mergeChangeLog();
    if (afterCommit) {
        try {
            afterCommit();
        } catch (const DbError &e) {
            // Saved; only the lookup copy is behind.
            if (LAST_LOST == LostOutcome::None) LAST_ERROR = e.text();
        }
    }
}

// Finds out whether an earlier save of unknown outcome was stored, before the buffer is written
// again. True means that the new save may proceed, either because there was nothing to settle or
// because the question is answered. False means that it is still open and nothing may be sent.
// Errors other than a lost connection are thrown on to saveBuffer.
bool TDM_db_m::settleUnclear(Dataset &buffer, const char *table, const QStringList &keys)
{
    const auto it = m_unclear.constFind(&buffer);
    if (it == m_unclear.constEnd()) return true;
    const UnclearSave unclear = it.value();
    // Only the same record's save is settled (a single pending row each).
    const std::vector<PendingChange> now = buffer.pendingChanges();
    // The row pending now must have the keys of the row sent then, and must not be a deletion.
    // Without key columns, as for CDS_KAISYA, any single pending row counts as the same record.
    const bool sameRecord = now.size() == 1 && unclear.sent.size() == 1 && now[0].status != RowStatus::Deleted
                            && std::all_of(keys.begin(), keys.end(), [&](const QString &k) {
                                   const int i = buffer.fieldByName(k).index();
                                   return DatasetValues::equal(now[0].current[i], unclear.sent[0].current[i]);
                               });
    if (!sameRecord) {
        m_unclear.remove(&buffer);
        return true;
    }
    bool wentIn = false;
    try {
        SQLC_DB.reopenIfLost();
        // The attachment the commit was sent on still there: its transaction
        // may still end either way.
        if (!SQLC_DB.attachmentAlive(unclear.attachment)) {
            const PendingChange &first = unclear.sent[0];
            if (first.status == RowStatus::Inserted && !keys.isEmpty()) {
                // The identifier was drawn for this record alone: a row
                // under it is the one that save inserted, whatever another
                // user did to it since.
                QString where;
                QVariantList binds;
                for (const QString &k : keys) {
                    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + k + QStringLiteral(" = ?");
                    // The values are added in the order in which the conditions are built. For
                    // CDS_URIAGE this gives SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_ID = ? with
                    // the identifier that was sent.
                    binds << first.current[buffer.fieldByName(k).index()];
                }
                wentIn = SQLC_DB.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) + where, binds).toInt() > 0;
            } else {
                // An edited record existed before, so its presence says nothing. The comparison
                // uses the values that were sent, not those in the buffer now, which the user may
                // have changed since.
                wentIn = Resolver::stored(unclear.sent, buffer, SQLC_DB, QLatin1String(table), keys);
            }
            m_unclear.remove(&buffer);
            // Stored as it was sent: what is typed now is an edit of that
            // record; not stored, the change is written as it stands.
            if (wentIn) buffer.takeOriginals(unclear.sent[0].current);
            return true;
        }
    } catch (const DbError &e) {
        // Only a lost connection leaves the question open. Any other error goes to the handler in
        // saveBuffer, which reports it as an ordinary failure; the entry is kept for the next try.
        if (!e.connectionLost() && !SQLC_DB.lost()) throw;
        LAST_LOST_DETAIL = e.reason();
        // The connection lost again: this save sent nothing, and the
        // earlier one is still not known; both are said, each for itself.
        LAST_EARLIER_UNCLEAR = true;
    }
    // Still not known (the server still keeps the attachment it was sent on).
    LAST_LOST = LostOutcome::Unknown;
    LAST_ERROR = LostWriteText(LAST_LOST, QStringLiteral("登録"), LAST_LOST_DETAIL, {}, LAST_EARLIER_UNCLEAR);
    return false;
}

namespace {
// Reads the given copies again after a save, so that lookups show the new names. Tables without a
// copy, or a missing module, are passed over. A database error is left to the caller, which is
// afterSaved.
void refreshCopies(std::initializer_list<const char *> tables)
{
    if (!DM_db_lookup) return;
    for (const char *t : tables)
        if (Dataset *d = DM_db_lookup->copyOf(QLatin1String(t))) DM_db_lookup->refresh(*d);
}

// The values of the buffer's (only) row.
QVariant current(const Dataset &ds, const char *field)
{
    if (ds.isEmpty()) return {};
    return nullIfEmpty(ds.fieldByName(QLatin1String(field)).value());
}

// Whether the buffer's pending edit changes one of the columns of a stored
// record (a new record has nothing that refers to it yet).
bool editChanges(const Dataset &buffer, std::initializer_list<const char *> columns)
{
    // Works inside the transaction because saveOnce applies the rows without merging them: after
    // the write they are still pending, with their original values at hand.
    for (const PendingChange &ch : buffer.pendingChanges()) {
        if (ch.status != RowStatus::Modified) continue;
        for (const char *c : columns) {
            const Field *f = buffer.findField(QLatin1String(c));
            if (f && nullIfEmpty(ch.current.value(f->index())) != nullIfEmpty(ch.original.value(f->index())))
                return true;
        }
    }
    return false;
}
} // namespace

// A minor category or a product moved to another category holds the
// revenue import off before its revenue records follow it (refused at once
// while another workstation's import runs: the import's records, which the
// rewrite does not see before they are committed, would keep the
// categories it read when it started). A save that moves nothing rewrites
// only committed records into the categories they already should have,
// which the import's records have too.
void TDM_db_m::holdOffImportToMove()
{
    // The exception is the way out of the callback: it makes the transaction roll back, including
    // the record already written, and its text reaches the user through LAST_ERROR.
    if (!HOLD_OFF_URIAGE_IMPORT(QStringLiteral("登録"))) throw DbError(LAST_REFUSAL);
}

bool TDM_db_m::CLASS_COMMIT()
{
    return saveBuffer(CDS_CLASS, "T_CLASS", {QStringLiteral("CLASS_ID")}, {}, {}, false, [] { refreshCopies({"T_CLASS"}); },
                      QStringLiteral("CLASS_CD"));
}

bool TDM_db_m::GROUP_COMMIT()
{
    // The class is also kept in the products and revenue rows of the group, so they are rewritten
    // in the same transaction. If group 7 moves from class 2 to class 3, all rows with GROUP_ID 7
    // in the three tables get CLASS_ID 3. This runs on each save of a group, moved or not, which
    // also puts right rows that had drifted apart.
    return saveBuffer(
        CDS_GROUP, "T_GROUP", {QStringLiteral("GROUP_ID")}, {QStringLiteral("CLASS_ID")},
        [this] {
            const QVariant c = current(CDS_GROUP, "CLASS_ID");
            const QVariant g = current(CDS_GROUP, "GROUP_ID");
            if (isNullValue(g)) return;
            // This comes before the updates, so a refusal costs no rewriting.
            if (editChanges(CDS_GROUP, {"CLASS_ID"})) holdOffImportToMove();
            // A group without a class sets the column to null. That null is bound as a text null,
            // so the parameter has a type even without a value.
            for (const char *t : {"T_SYOHIN", "T_URIAGE", "T_URIAGE_M"})
                SQLC_DB.exec(QStringLiteral("UPDATE %1 SET CLASS_ID = ? WHERE GROUP_ID = ?").arg(QLatin1String(t)),
                             {isNullValue(c) ? QVariant(QMetaType(QMetaType::QString)) : c, g});
        },
        true, [] { refreshCopies({"T_CLASS", "T_GROUP"}); }, QStringLiteral("GROUP_CD"));
}

bool TDM_db_m::SYOHIN_COMMIT()
{
    // Works like GROUP_COMMIT one level down: the rows of both revenue tables that name this
    // product take over its class and group. The references are given as class, then group, the
    // same relative order as in kRevenueReferences, so that savers ask for these locks in one
    // order.
    return saveBuffer(
        CDS_SYOHIN, "T_SYOHIN", {QStringLiteral("SYOHIN_ID")}, {QStringLiteral("CLASS_ID"), QStringLiteral("GROUP_ID")},
        [this] {
            const QVariant nullText{QMetaType(QMetaType::QString)};
            QVariant c = current(CDS_SYOHIN, "CLASS_ID"), g = current(CDS_SYOHIN, "GROUP_ID");
            const QVariant s = current(CDS_SYOHIN, "SYOHIN_ID");
            if (isNullValue(s)) return;
            if (editChanges(CDS_SYOHIN, {"CLASS_ID", "GROUP_ID"})) holdOffImportToMove();
            if (isNullValue(c)) c = nullText;
            if (isNullValue(g)) g = nullText;
            for (const char *t : {"T_URIAGE", "T_URIAGE_M"})
                SQLC_DB.exec(QStringLiteral("UPDATE %1 SET CLASS_ID = ?, GROUP_ID = ? WHERE SYOHIN_ID = ?").arg(QLatin1String(t)),
                             {c, g, s});
        },
        true, [] { refreshCopies({"T_SYOHIN"}); }, QStringLiteral("SYOHIN_CD"));
}

bool TDM_db_m::KAISYA_COMMIT()
{
    // The table has no key columns to pass and no code to check, so only the captions depend on
    // this record. The names it holds for stores and products are built into the column captions
    // in T_COLUMN, in the same transaction, so the two can't differ.
    return saveBuffer(
        CDS_KAISYA, "T_KAISYA", {}, {},
        [this] {
            if (CDS_KAISYA.isEmpty()) return;
            const QString w = text(CDS_KAISYA, "TENPO_NAME");
            const QString p = text(CDS_KAISYA, "SYOHIN_NAME");
            // The code rows among them are the masters' code locks
            // (LockMasterCodes): locked first, they are waited for, not
            // met with a conflict.
            LockRows(SQLC_DB, QStringLiteral("SELECT COL_ID FROM T_COLUMN WHERE COL_NAME IN "
                                             "('TENPO_CD', 'TENPO_NAME', 'SYOHIN_CD', 'SYOHIN_NAME') WITH LOCK"));
            const QString sql = QStringLiteral("UPDATE T_COLUMN SET COL_CAPTION = ? WHERE COL_NAME = ?");
            // The caption is the name with a fixed ending: a TENPO_NAME of "店舗" gives "店舗コードNo"
            // for the code column and "店舗名" for the name column. The captions are written on each
            // save, even if the names did not change.
            SQLC_DB.exec(sql, {w + QStringLiteral("コードNo"), QStringLiteral("TENPO_CD")});
            SQLC_DB.exec(sql, {w + QStringLiteral("名"), QStringLiteral("TENPO_NAME")});
            SQLC_DB.exec(sql, {p + QStringLiteral("コードNo"), QStringLiteral("SYOHIN_CD")});
            SQLC_DB.exec(sql, {p + QStringLiteral("名"), QStringLiteral("SYOHIN_NAME")});
        },
        false, [] { refreshCopies({"T_KAISYA"}); });
}

bool TDM_db_m::TENPO_APPLY()
{
    return saveBuffer(CDS_TENPO, "T_TENPO", {QStringLiteral("TENPO_ID")}, {}, {}, false, [] { refreshCopies({"T_TENPO"}); },
                      QStringLiteral("TENPO_CD"));
}

namespace {
// The order matters, because lockNewReferences takes its locks in it. A save that listed these
// columns differently could wait for one that in turn waits for it.
const QStringList kRevenueReferences{QStringLiteral("TENPO_ID"), QStringLiteral("CLASS_ID"), QStringLiteral("GROUP_ID"), QStringLiteral("SYOHIN_ID")};
}

bool TDM_db_m::URIAGE_APPLY()
{
    // A revenue row has no code of its own and no lookup copy, so neither a code check nor a
    // refresh is passed. The true sets the modification flags through afterSaved, as the group and
    // product saves do, which write T_URIAGE too.
    return saveBuffer(CDS_URIAGE, "T_URIAGE", {QStringLiteral("URIAGE_ID")}, kRevenueReferences, {}, true, {});
}

bool TDM_db_m::URIAGE_M_APPLY()
{
    // The same references are locked as for revenue, but the flags stay untouched, since this save
    // does not write T_URIAGE.
    return saveBuffer(CDS_URIAGE_M, "T_URIAGE_M", {QStringLiteral("URIAGE_M_ID")}, kRevenueReferences, {}, false, {});
}
