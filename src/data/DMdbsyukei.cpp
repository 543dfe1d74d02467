/*
 * Builds the field layouts of the report result datasets and runs the sum query they share.
 * Constructing the store registers its member datasets under their kind names and passes each
 * through Shape, which picks columns, a starting command text and, for some kinds, a
 * calculated-field handler. NewResult sends a separate dataset through the same Shape, so both
 * copies of a kind have the same layout. The handlers work on the current row and read and write
 * fields by name, so their names must match those added in Shape. TCalcQuery must be prepared
 * before parameters are set or it is executed, and its rows are read after that.
 */
#include "data/DMdbsyukei.h"

#include "data/DMdbm.h"
#include "data/FieldFormat.h"
#include "data/Money.h"

// Set by the constructor and reset by the destructor, so it is null while no store exists.
TDM_db_syukei *DM_db_syukei = nullptr;

namespace {

// Chooses which key and name columns a comparison or composition layout receives.
enum class Entity { Tenpo, Class, Group, Syohin };

// Adds a column that the statement delivers. Names ending in _ID or _CD are centred, which
// includes SORT_ID in hikaku; a SORT_ID added through memory() does not get this.
Field &data(Dataset &ds, const char *name, FieldType t, int size = 0)
{
    Field &f = ds.addField(QLatin1String(name), t, size);
    if (QByteArray(name).endsWith("_ID") || QByteArray(name).endsWith("_CD")) f.setAlignment(Qt::AlignHCenter);
    return f;
}

// Adds a column the statement does not deliver: its value is stored by code at run time. The
// returned field allows further settings to be chained.
Field &memory(Dataset &ds, const char *name, FieldType t, const char *format = "", int size = 0)
{
    return ds.addField(QLatin1String(name), t, size, FieldKind::InternalCalc).setDisplayFormat(QLatin1String(format));
}

// Adds an entity's own columns together with those of its parents: a group also carries its class,
// and a Syohin row carries both class and group.
void entityFields(Dataset &ds, Entity e)
{
    auto cls = [&] {
        data(ds, "CLASS_ID", FieldType::String, 10);
        data(ds, "CLASS_CD", FieldType::String, 10);
        data(ds, "CLASS_NAME", FieldType::String, 100);
    };
    auto grp = [&] {
        data(ds, "GROUP_ID", FieldType::String, 10);
        data(ds, "GROUP_CD", FieldType::String, 10);
        data(ds, "GROUP_NAME", FieldType::String, 100);
    };
    switch (e) {
    case Entity::Tenpo:
        data(ds, "TENPO_ID", FieldType::String, 10);
        data(ds, "TENPO_CD", FieldType::String, 10);
        data(ds, "TENPO_NAME", FieldType::String, 200);
        break;
    case Entity::Class: cls(); break;
    case Entity::Group:
        grp();
        cls();
        break;
    case Entity::Syohin:
        data(ds, "SYOHIN_ID", FieldType::String, 10);
        data(ds, "SYOHIN_CD", FieldType::String, 20);
        data(ds, "SYOHIN_NAME", FieldType::String, 200);
        cls();
        grp();
        break;
    }
}

// KONKI, ZENKI and their _RUIKEI counterparts are inputs; the four NOBI columns are derived from
// them by the handler that Shape attaches.
void hikaku(Dataset &ds, Entity e)
{
    data(ds, "SORT_ID", FieldType::Integer);
    entityFields(ds, e);
    data(ds, "BIKOU", FieldType::String, 400);
    memory(ds, "TOTAL_FLG", FieldType::Integer);
    memory(ds, "KONKI", FieldType::Money, ",0");
    memory(ds, "ZENKI", FieldType::Money, ",0");
    memory(ds, "NOBI", FieldType::Money, ",0");
    memory(ds, "NOBI_RITSU", FieldType::Money, "0.0 %");
    memory(ds, "KONKI_RUIKEI", FieldType::Money, ",0");
    memory(ds, "ZENKI_RUIKEI", FieldType::Money, ",0");
    memory(ds, "NOBI_RUIKEI", FieldType::Money, ",0");
    memory(ds, "NOBI_RITSU_RUIKEI", FieldType::Money, "0.0 %");
    memory(ds, "SORT_COLUMN", FieldType::Integer);
}

void sums(Dataset &ds)
{
    data(ds, "SU", FieldType::Float).setDisplayFormat(QStringLiteral(",0.##"));
    data(ds, "URIAGE", FieldType::Money).setDisplayFormat(QStringLiteral(",0"));
}

// Group and Syohin list their columns here instead of calling entityFields, because that would
// also add the parent class and group columns, which this layout leaves out.
void kosei(Dataset &ds, Entity e)
{
    switch (e) {
    case Entity::Tenpo: entityFields(ds, e); break;
    case Entity::Class: entityFields(ds, e); break;
    case Entity::Group:
        data(ds, "GROUP_ID", FieldType::String, 10);
        data(ds, "GROUP_CD", FieldType::String, 10);
        data(ds, "GROUP_NAME", FieldType::String, 100);
        break;
    case Entity::Syohin:
        data(ds, "SYOHIN_ID", FieldType::String, 10);
        data(ds, "SYOHIN_CD", FieldType::String, 20);
        data(ds, "SYOHIN_NAME", FieldType::String, 200);
        break;
    }
    sums(ds);
    memory(ds, "KOSEIHI_URIAGE", FieldType::Money, "0.0 %");
    memory(ds, "KOSEIHI_SU", FieldType::Money, "0.0 %");
    memory(ds, "TOTAL_FLG", FieldType::Integer);
    memory(ds, "SORT_ID", FieldType::Integer);
}

// Starting command text for each shape. Kinds whose columns differ, such as AVG_YOBI, replace it
// further down in Shape.
const QString kPlaceholder = QStringLiteral("SELECT TENPO_ID, SU, URIAGE FROM T_URIAGE");

// A figure set by the window (in-memory or data): NULL counts as 0.
Money figure(Dataset &ds, const char *name) { return ds.fieldByName(QLatin1String(name)).asMoney(); }

void setMoney(Dataset &ds, const char *name, Money m) { ds.fieldByName(QLatin1String(name)).setAsMoney(m); }

} // namespace

TDM_db_syukei::TDM_db_syukei(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_syukei"));
// The key is the bare kind name, without "CDS_". The map holds addresses of members, so it owns
// nothing and its pointers are valid only as long as this store.
#define KIVUNA_REGISTER(k) m_byKind.insert(QStringLiteral(#k), &CDS_##k); Shape(QStringLiteral(#k), CDS_##k);
    KIVUNA_RESULT_KINDS(KIVUNA_REGISTER)
#undef KIVUNA_REGISTER
    DM_db_syukei = this;
}

std::unique_ptr<Dataset> TDM_db_syukei::NewResult(const QString &kindIn)
{
    QString kind = kindIn;
    if (kind.startsWith(QLatin1String("CDS_"))) kind = kind.mid(4);
    // Shape does not reject an unknown name; it would just set the placeholder text. The check has
    // to come first for the caller to get nullptr.
    if (!m_byKind.contains(kind)) return nullptr;
    auto d = std::make_unique<Dataset>(QStringLiteral("CDS_") + kind);
    Shape(kind, *d);
    return d;
}

// Expects the bare kind name. A kind that matches no branch keeps the placeholder and gets no
// fields, so a new fixed-layout kind needs a branch here as well as an entry in the kind list.
void TDM_db_syukei::Shape(const QString &kind, Dataset &ds)
{
    ds.setCommandText(kPlaceholder);
    const auto is = [&kind](const char *k) { return kind == QLatin1String(k); };
    if (is("HIKAKU_TENPO_M") || is("HIKAKU_CLASS_M") || is("HIKAKU_GROUP_M") || is("HIKAKU_SYOHIN_M")) {
        // Syohin is the fallback of this chain, which is right only because the enclosing
        // condition admits just these four kinds.
        hikaku(ds, is("HIKAKU_TENPO_M") ? Entity::Tenpo : is("HIKAKU_CLASS_M") ? Entity::Class
                 : is("HIKAKU_GROUP_M") ? Entity::Group : Entity::Syohin);
        // One handler serves all four comparisons despite its name. It captures this store, so a
        // dataset from NewResult must not calculate fields after the store is gone.
        ds.onCalcFields = [this](Dataset &d) { CDS_HIKAKU_SYOHIN_MCalcFields(d); };
    } else if (is("KOSEI_TENPO") || is("KOSEI_CLASS") || is("KOSEI_GROUP") || is("KOSEI_SYOHIN")) {
        kosei(ds, is("KOSEI_TENPO") ? Entity::Tenpo : is("KOSEI_CLASS") ? Entity::Class
                : is("KOSEI_GROUP") ? Entity::Group : Entity::Syohin);
    } else if (is("ABC_SYOHIN")) {
        Dataset &abc = ds;
        data(abc, "SYOHIN_ID", FieldType::String, 10);
        data(abc, "ACTIVE_FLG", FieldType::String, 4);
        data(abc, "SYOHIN_CD", FieldType::String, 20);
        data(abc, "SYOHIN_NAME", FieldType::String, 200);
        data(abc, "CLASS_ID", FieldType::String, 10);
        data(abc, "CLASS_CD", FieldType::String, 10);
        data(abc, "CLASS_NAME", FieldType::String, 100);
        data(abc, "GROUP_ID", FieldType::String, 10);
        data(abc, "GROUP_CD", FieldType::String, 10);
        data(abc, "GROUP_NAME", FieldType::String, 100);
        sums(abc);
        memory(abc, "KOSEIHI", FieldType::Money, "0.0 %");
        memory(abc, "KOSEIHI_RUIKEI", FieldType::Money, "0.0 %");
        memory(abc, "TOTAL_FLG", FieldType::Integer);
        memory(abc, "SORT_ID", FieldType::Integer);
        memory(abc, "RANK", FieldType::String, "", 2);
    } else if (is("AVG_YOBI")) {
        Dataset &avg = ds;
        data(avg, "YOBI", FieldType::String, 4);
        sums(avg);
        memory(avg, "NISSU", FieldType::Integer);
        memory(avg, "AVG_SU", FieldType::Money, ",0.##");
        memory(avg, "AVG_URIAGE", FieldType::Money, ",0");
        memory(avg, "SORT_ID", FieldType::Integer);
        avg.setCommandText(QStringLiteral("SELECT YOBI, SU, URIAGE FROM T_URIAGE"));
    } else if (is("SUII_D")) {
        Dataset &d = ds;
        data(d, "URIAGE_DATE", FieldType::DateTime).setDisplayFormat(QStringLiteral("yyyy/mm/dd"));
        sums(d);
        // Text rather than a date, so that the totals row can show a label in the same column.
        memory(d, "HI", FieldType::String, "", 20);
        d.setCommandText(QStringLiteral("SELECT URIAGE_DATE, SU, URIAGE FROM T_URIAGE"));
        d.onCalcFields = [this](Dataset &x) { CDS_SUII_DCalcFields(x); };
    } else if (is("SUII_M")) {
        Dataset &m = ds;
        data(m, "URIAGE_Y", FieldType::SmallInt);
        data(m, "URIAGE_M", FieldType::SmallInt);
        sums(m);
        memory(m, "TSUKI", FieldType::String, "", 20);
        memory(m, "S_DATE", FieldType::Date);
        memory(m, "E_DATE", FieldType::Date);
        m.setCommandText(QStringLiteral(
            "SELECT URIAGE_Y, URIAGE_M, SU, URIAGE FROM T_URIAGE WHERE URIAGE_ID IS NULL ORDER BY URIAGE_Y, URIAGE_M"));
    } else if (is("SUII_Y")) {
        Dataset &y = ds;
        data(y, "URIAGE_Y", FieldType::SmallInt);
        sums(y);
        memory(y, "NENDO", FieldType::String, "", 20);
        memory(y, "S_DATE", FieldType::Date);
        memory(y, "E_DATE", FieldType::Date);
        y.setCommandText(QStringLiteral("SELECT URIAGE_Y, SU, URIAGE FROM T_URIAGE WHERE URIAGE_ID IS NULL ORDER BY URIAGE_Y"));
    } else if (is("SUII_ZENKIHI")) {
        Dataset &z = ds;
        data(z, "URIAGE_M", FieldType::SmallInt);
        // SU and URIAGE are in-memory here, unlike in sums(), since the statement selects only
        // URIAGE_M. The prefix decides the format: SU4 may show two decimals, URIAGE4 shows none.
        for (const char *n : {"SU4", "URIAGE4", "SU3", "URIAGE3", "SU2", "URIAGE2", "SU1", "URIAGE1", "SU", "URIAGE"})
            memory(z, n, FieldType::Float, QByteArray(n).startsWith("SU") ? ",0.##" : ",0");
        memory(z, "TSUKI", FieldType::String, "", 20);
        // Ratios exist only for the columns numbered 1 and 2; those numbered 3 and 4 are shown
        // without one.
        for (const char *n : {"HI_SU2", "HI_URIAGE2", "HI_SU1", "HI_URIAGE1"}) memory(z, n, FieldType::Money, "0 %");
        memory(z, "SORT_ID", FieldType::Integer);
        z.setCommandText(QStringLiteral("SELECT URIAGE_M FROM T_URIAGE WHERE URIAGE_ID IS NULL ORDER BY URIAGE_M"));
        z.onCalcFields = [this](Dataset &x) { CDS_SUII_ZENKIHICalcFields(x); };
    }
}

TDM_db_syukei::~TDM_db_syukei()
{
    // Query and datasets are closed while all members still exist, before their own destructors
    // run.
    SQLQ_CALC.Close();
    for (Dataset *d : std::as_const(m_byKind)) d->close();
    // A store created later may have taken over the global pointer; destroying the older one must
    // then leave it alone.
    if (DM_db_syukei == this) DM_db_syukei = nullptr;
}

// Accepts the name with or without its prefix: "CDS_SUII_D" becomes "SUII_D". The dataset stays
// owned by the store, so callers must not delete it.
Dataset *TDM_db_syukei::result(const QString &kindIn)
{
    QString kind = kindIn;
    if (kind.startsWith(QLatin1String("CDS_"))) kind = kind.mid(4);
    return m_byKind.value(kind, nullptr);
}

QStringList TDM_db_syukei::kinds()
{
    QStringList l;
#define KIVUNA_NAME(k) l << QStringLiteral(#k);
    KIVUNA_RESULT_KINDS(KIVUNA_NAME)
#undef KIVUNA_NAME
    return l;
}

Connection &TDM_db_syukei::connection() const
{
    if (!DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    return DM_db_m->SQLC_DB;
}

// ---- The shared sum query ------------------------------------------------------------

void TCalcQuery::Prepare(Connection &c, const QString &sql)
{
    // Closing first and setting m_prepared last means that a failed prepare leaves the query
    // unprepared, not half switched to the new statement. The counter then stays unchanged too.
    Close();
    QStringList names;
    // Names come back in placeholder order, a repeated one once per place: with :X, :Y, :X the
    // list is X, Y, X. Index i in m_names, m_values and bindValue therefore means the same place.
    const QString positional = Dataset::toPositionalSql(sql, names);
    m_q = c.prepare(positional);
    m_names.clear();
    for (const QString &n : names) m_names << n.toUpper();
    m_values = QVector<QVariant>(m_names.size());
    m_prepared = true;
    ++m_prepareCount;
}

void TCalcQuery::SetParam(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    bool found = false;
    // The loop runs on after a match so that a repeated name is filled everywhere. Matching
    // ignores case. On a closed query the list is empty, so any name throws.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i] == key) {
            m_values[i] = value;
            found = true;
        }
    if (!found) throw DbError(QStringLiteral("パラメータ '%1' が見つかりません。").arg(name));
}

// Sized from m_names, so values still line up with their places. Without this call, values carry
// over from one execution to the next.
void TCalcQuery::ClearParams() { m_values = QVector<QVariant>(m_names.size()); }

void TCalcQuery::Execute()
{
    if (!m_prepared) throw DbError(QStringLiteral("集計用の問合せが準備されていません。"));
    for (int i = 0; i < m_values.size(); ++i) m_q.bindValue(i, m_values[i]);
    // Lets go of the previous rows before the same statement runs again; if the run throws, no old
    // rows remain to be read as new ones.
    m_rows = Query();
    m_rows = Connection::run(m_q);
}

bool TCalcQuery::Next() { return m_prepared && m_rows.next(); }

QVariant TCalcQuery::Value(int column) const { return m_rows.value(column); }

QVariant TCalcQuery::Value(const QString &column) const { return m_rows.value(column); }

void TCalcQuery::Close()
{
    // Makes repeated closing harmless, as Prepare, CalcRun and the store's destructor may each
    // call it.
    if (!m_prepared) return;
    m_q = Prepared();
    m_rows = Query();
    m_names.clear();
    m_values.clear();
    m_prepared = false;
}

// ---- Calculated fields ----------------------------------------------------------------

void TDM_db_syukei::CDS_HIKAKU_SYOHIN_MCalcFields(Dataset &ds)
{
    const Money konki = figure(ds, "KONKI"), zenki = figure(ds, "ZENKI");
    setMoney(ds, "NOBI", konki - zenki);
    // This is a ratio, not a growth rate: KONKI 120 against ZENKI 100 gives NOBI 20 and NOBI_RITSU
    // 120. A NULL ZENKI reads as 0, so the division is skipped and NOBI equals KONKI.
    if (!zenki.isZero()) setMoney(ds, "NOBI_RITSU", Money::percent(konki, zenki));
    const Money konkiR = figure(ds, "KONKI_RUIKEI"), zenkiR = figure(ds, "ZENKI_RUIKEI");
    setMoney(ds, "NOBI_RUIKEI", konkiR - zenkiR);
    if (!zenkiR.isZero()) setMoney(ds, "NOBI_RITSU_RUIKEI", Money::percent(konkiR, zenkiR));
}

void TDM_db_syukei::CDS_SUII_DCalcFields(Dataset &ds)
{
    const QDate d = ds.fieldByName(QStringLiteral("URIAGE_DATE")).asDate();
    Field &hi = ds.fieldByName(QStringLiteral("HI"));
    // A row without a date gets an empty HI instead of reaching the formatter. An ordinary date
    // such as 3 May 2024 becomes "2024/05/03".
    if (!d.isValid()) hi.clear();
    else if (d == QDate(2200, 12, 31)) hi.setValue(QStringLiteral("合　計"));
    else hi.setValue(FieldFormat::formatDate(QStringLiteral("yyyy/mm/dd"), d));
}

void TDM_db_syukei::CDS_SUII_ZENKIHICalcFields(Dataset &ds)
{
    const Money uriage = figure(ds, "URIAGE"), su = figure(ds, "SU");
    // Each entry pairs a target with its numerator and divisor column; a further ratio also needs
    // its fields added in Shape.
    const struct {
        const char *target;
        Money value;
        const char *divisor;
    } ratios[] = {{"HI_URIAGE2", uriage, "URIAGE2"}, {"HI_SU2", su, "SU2"}, {"HI_URIAGE1", uriage, "URIAGE1"}, {"HI_SU1", su, "SU1"}};
    for (const auto &r : ratios) {
        const Money div = figure(ds, r.divisor);
        // URIAGE 150 against URIAGE2 200 stores 75 in HI_URIAGE2. With a zero or NULL divisor the
        // target is not written.
        if (!div.isZero()) setMoney(ds, r.target, Money::percent(r.value, div));
    }
}
