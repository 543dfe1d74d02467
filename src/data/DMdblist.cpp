/*
 * Declares the columns of six list datasets and builds the statements that fill them. The
 * constructor gives each dataset its fields and a first statement. An open method later clears the
 * parameters, assembles its text while binding the values that go with it, and hands it to
 * openWith, which swaps the statement and opens the dataset. DM_db_m must exist by then, though
 * not at construction. The preset list also has a lookup field that reads from the lookup module,
 * and linkLookups connects it whichever of the two modules is built first.
 */
#include "data/DMdblist.h"

#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/TableColumns.h"

TDM_db_list *DM_db_list = nullptr;

namespace TC = TableColumns;

TDM_db_list::TDM_db_list(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_list"));
    const QString tc = QStringLiteral("T_CLASS"), tg = QStringLiteral("T_GROUP"), ts = QStringLiteral("T_SYOHIN");

    TC::addAll(CDS_CLASS_LIST, tc);
    CDS_CLASS_LIST.setCommandText(QStringLiteral("SELECT * FROM T_CLASS ORDER BY CLASS_CD"));

    for (const char *c : {"GROUP_ID", "GROUP_CD", "GROUP_NAME", "CLASS_ID"}) TC::add(CDS_GROUP_LIST, tg, QLatin1String(c));
    // The class columns arrive through an outer join and are null for a group whose class row is
    // missing, so the code must not be demanded here.
    TC::add(CDS_GROUP_LIST, tc, QStringLiteral("CLASS_CD")).setRequired(false);
    TC::add(CDS_GROUP_LIST, tc, QStringLiteral("CLASS_NAME"));
    TC::add(CDS_GROUP_LIST, tg, QStringLiteral("BIKOU"));
    // This text yields no CLASS_CD or CLASS_NAME; openGroupList puts the joined statement in its
    // place.
    CDS_GROUP_LIST.setCommandText(QStringLiteral("SELECT * FROM T_GROUP"));

    TC::addAll(CDS_TENPO_LIST, QStringLiteral("T_TENPO"));
    CDS_TENPO_LIST.setCommandText(QStringLiteral("SELECT * FROM T_TENPO WHERE ACTIVE_FLG IS NULL"));

    for (const char *c : {"SYOHIN_ID", "SYOHIN_CD", "SYOHIN_NAME", "CLASS_ID"}) TC::add(CDS_SYOHIN_LIST, ts, QLatin1String(c));
    TC::add(CDS_SYOHIN_LIST, tc, QStringLiteral("CLASS_CD")).setRequired(false);
    TC::add(CDS_SYOHIN_LIST, tc, QStringLiteral("CLASS_NAME"));
    TC::add(CDS_SYOHIN_LIST, ts, QStringLiteral("GROUP_ID"));
    TC::add(CDS_SYOHIN_LIST, tg, QStringLiteral("GROUP_CD")).setRequired(false);
    TC::add(CDS_SYOHIN_LIST, tg, QStringLiteral("GROUP_NAME"));
    TC::add(CDS_SYOHIN_LIST, ts, QStringLiteral("TANKA")).setDisplayFormat(QStringLiteral(",0.##"));
    TC::add(CDS_SYOHIN_LIST, ts, QStringLiteral("BIKOU"));
    TC::add(CDS_SYOHIN_LIST, ts, QStringLiteral("ACTIVE_FLG"));
    CDS_SYOHIN_LIST.setCommandText(QStringLiteral("SELECT * FROM T_SYOHIN"));

    for (const char *c : {"COL_ID", "COL_NAME", "COL_CAPTION", "COL_KUBUN", "IN_FLG", "OUT_FLG", "CSV_IMPORT_LENGTH"})
        TC::add(CDS_COLUMN_LIST, QStringLiteral("T_COLUMN"), QLatin1String(c));
    CDS_COLUMN_LIST.setCommandText(QStringLiteral(
        "SELECT * FROM T_COLUMN WHERE TABLE_NAME = :TABLE_NAME AND IN_FLG = '●' ORDER BY COL_ID"));

    TC::addAll(CDS_URIAGE_M_LIST, QStringLiteral("T_URIAGE_M"));
    // Shows the product code for the row's SYOHIN_ID. The source dataset stays null here, because
    // the lookup module may not exist yet; linkLookups fills it in.
    CDS_URIAGE_M_LIST.addLookupField(QStringLiteral("SYOHIN_CD"), FieldType::String, 20, nullptr,
                                     QStringLiteral("SYOHIN_ID"), QStringLiteral("SYOHIN_CD"), QStringLiteral("SYOHIN_ID"))
        .setAlignment(Qt::AlignHCenter);
    CDS_URIAGE_M_LIST.setCommandText(QStringLiteral("SELECT * FROM T_URIAGE_M"));

    DM_db_list = this;
    // Links at once when the lookup module already exists. Otherwise this passes null, and that
    // module's constructor makes the link later.
    linkLookups(DM_db_lookup);
}

TDM_db_list::~TDM_db_list()
{
    // An instance built later may have taken over the global; it must not be cleared then.
    if (DM_db_list == this) DM_db_list = nullptr;
}

void TDM_db_list::linkLookups(TDM_db_lookup *lookup)
{
    Field &f = CDS_URIAGE_M_LIST.fieldByName(QStringLiteral("SYOHIN_CD"));
    // Only the source dataset changes. The key and result names are read back from the field, so
    // they are stated once, in the constructor.
    f.setLookup(lookup ? &lookup->CDS_T_SYOHIN : nullptr, f.lookupKeyFields(), f.lookupResultField(), f.keyFields());
}

QString TDM_db_list::containsPattern(const QString &text)
{
    QString t = text;
    // The backslash must be doubled first. Done last, it would also double the escapes added for
    // "%" and "_", turning "\%" into "\\%", a literal backslash followed by a live wildcard. In
    // this order "50%" becomes "%50\%%".
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString TDM_db_list::patternParam(const QString &name)
{
    return QStringLiteral("CAST(:%1 AS VARCHAR(%2))").arg(name).arg(kPatternChars);
}

namespace {
// Column names of the program, without the table's alias.
QString bare(const QString &column) { return column.mid(column.indexOf(QLatin1Char('.')) + 1); }
} // namespace

// Call it after clearParams, since it binds PREFIX itself. The column may carry an alias:
// "G.GROUP_CD" goes into the clause as it is, while the width check uses "GROUP_CD". The clause
// starts with AND and ends with a space, so it fits between a WHERE condition and ORDER BY.
QString TDM_db_list::codePrefix(Dataset &ds, const QString &table, const QString &column, const QString &prefix)
{
    // A prefix longer than the column is the start of no code; bound
    // against the column the engine would refuse it.
    if (!TableColumns::fits(table, bare(column), prefix)) return QStringLiteral("AND 1 = 0 ");
    ds.setParam(QStringLiteral("PREFIX"), prefix);
    return QStringLiteral("AND ") + column + QStringLiteral(" STARTING WITH :PREFIX ");
}

void TDM_db_list::openWith(Dataset &ds, const QString &sql)
{
    // Checked before the close, so that without a database module the list keeps the rows it
    // shows.
    if (!DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    ds.close();
    // An index left from an earlier use must not override the ORDER BY of the new statement.
    ds.setIndexFieldNames(QString());
    ds.setCommandText(sql);
    ds.open(DM_db_m->SQLC_DB);
}

void TDM_db_list::openClassList(const QString &prefix)
{
    // The test on the key is there so that WHERE always has a condition and each optional clause
    // can simply begin with AND.
    QString sql = QStringLiteral("SELECT * FROM T_CLASS WHERE CLASS_ID IS NOT NULL ");
    CDS_CLASS_LIST.clearParams();
    if (!prefix.isEmpty()) sql += codePrefix(CDS_CLASS_LIST, QStringLiteral("T_CLASS"), QStringLiteral("CLASS_CD"), prefix);
    // The id after the code settles the order of rows with equal codes.
    openWith(CDS_CLASS_LIST, sql + QStringLiteral("ORDER BY CLASS_CD, CLASS_ID"));
}

void TDM_db_list::openGroupList(const QString &prefix)
{
    QString sql = QStringLiteral("SELECT G.*, C.CLASS_CD, C.CLASS_NAME FROM T_GROUP G "
                                 "LEFT OUTER JOIN T_CLASS C ON G.CLASS_ID = C.CLASS_ID WHERE G.GROUP_ID IS NOT NULL ");
    CDS_GROUP_LIST.clearParams();
    if (!prefix.isEmpty()) sql += codePrefix(CDS_GROUP_LIST, QStringLiteral("T_GROUP"), QStringLiteral("G.GROUP_CD"), prefix);
    openWith(CDS_GROUP_LIST, sql + QStringLiteral("ORDER BY C.CLASS_CD, G.GROUP_CD, G.GROUP_ID"));
}

void TDM_db_list::openTenpoList(const QString &prefix)
{
    QString sql = QStringLiteral("SELECT * FROM T_TENPO WHERE TENPO_ID IS NOT NULL ");
    CDS_TENPO_LIST.clearParams();
    // A prefix too long for the column also takes this branch, so it gives an empty list and not
    // the active stores.
    if (!prefix.isEmpty()) {
        sql += codePrefix(CDS_TENPO_LIST, QStringLiteral("T_TENPO"), QStringLiteral("TENPO_CD"), prefix);
    } else {
        sql += QStringLiteral("AND ACTIVE_FLG IS NULL ");
    }
    openWith(CDS_TENPO_LIST, sql + QStringLiteral("ORDER BY TENPO_CD, TENPO_ID"));
}

// The filters add up, each narrowing the list further. With prefix "12", name "tea" and groupId
// "3" the statement gets the STARTING WITH, LIKE, ACTIVE_FLG and GROUP_ID clauses, bound to "12",
// "%tea%" and "3".
void TDM_db_list::openSyohinList(const QString &prefix, const SyohinListFilter &f)
{
    QString sql = QStringLiteral(
        "SELECT S.*, C.CLASS_CD, C.CLASS_NAME, G.GROUP_CD, G.GROUP_NAME FROM T_SYOHIN S "
        "LEFT OUTER JOIN T_CLASS C ON S.CLASS_ID = C.CLASS_ID "
        "LEFT OUTER JOIN T_GROUP G ON S.GROUP_ID = G.GROUP_ID WHERE S.SYOHIN_ID IS NOT NULL ");
    Dataset &ds = CDS_SYOHIN_LIST;
    ds.clearParams();
    if (!prefix.isEmpty()) sql += codePrefix(ds, QStringLiteral("T_SYOHIN"), QStringLiteral("S.SYOHIN_CD"), prefix);
    if (!f.name.isEmpty()) {
        // The C++ literal '\\' reaches the engine as a single backslash, the same character
        // containsPattern puts before wildcards.
        sql += QStringLiteral("AND S.SYOHIN_NAME LIKE ") + patternParam(QStringLiteral("NAME")) + QStringLiteral(" ESCAPE '\\' ");
        ds.setParam(QStringLiteral("NAME"), containsPattern(f.name));
    }
    if (!f.showDiscontinued) sql += QStringLiteral("AND S.ACTIVE_FLG IS NULL ");
    // Only the branch taken binds its parameter, so the dataset holds no CLASS_ID value without a
    // placeholder in the statement.
    if (!f.groupId.isEmpty()) {
        sql += QStringLiteral("AND S.GROUP_ID = :GROUP_ID ");
        ds.setParam(QStringLiteral("GROUP_ID"), f.groupId);
    } else if (!f.classId.isEmpty()) {
        sql += QStringLiteral("AND S.CLASS_ID = :CLASS_ID ");
        ds.setParam(QStringLiteral("CLASS_ID"), f.classId);
    }
    openWith(ds, sql + QStringLiteral("ORDER BY C.CLASS_CD, G.GROUP_CD, S.SYOHIN_CD, S.SYOHIN_ID"));
}

void TDM_db_list::openColumnList(const QString &tableName)
{
    CDS_COLUMN_LIST.clearParams();
    CDS_COLUMN_LIST.setParam(QStringLiteral("TABLE_NAME"), tableName);
    openWith(CDS_COLUMN_LIST, QStringLiteral(
        "SELECT * FROM T_COLUMN WHERE TABLE_NAME = :TABLE_NAME AND IN_FLG = '●' ORDER BY COL_ID"));
}

void TDM_db_list::openUriageMList(const QString &nameFilter)
{
    QString sql = QStringLiteral("SELECT * FROM T_URIAGE_M WHERE URIAGE_M_ID IS NOT NULL ");
    CDS_URIAGE_M_LIST.clearParams();
    if (!nameFilter.isEmpty()) {
        // Without regard to letter case on both sides.
        sql += QStringLiteral("AND UPPER(URIAGE_M_NAME) LIKE UPPER(") + patternParam(QStringLiteral("NAME"))
               + QStringLiteral(") ESCAPE '\\' ");
        // Upper case is applied before escaping: "ab_c" becomes "AB_C" and then "%AB\_C%".
        CDS_URIAGE_M_LIST.setParam(QStringLiteral("NAME"), containsPattern(nameFilter.toUpper()));
    }
    openWith(CDS_URIAGE_M_LIST, sql + QStringLiteral("ORDER BY SORT_ID, URIAGE_M_ID"));
}
