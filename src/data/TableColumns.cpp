/*
 * Keeps a hand-written list of the tables and their columns and turns its entries into dataset
 * fields. Each lookup by name goes through table() to one entry, whose columns are then searched
 * from the front; a name that is not in the list ends in a DatasetError. Nothing here asks the
 * database, so a column that changes there has to be changed in the list as well.
 */
#include "data/TableColumns.h"

#include "data/Dataset.h"
#include "data/TextBytes.h"

#include <QHash>

namespace {

// size counts code page 932 bytes for a String column, so 200 holds 100 double-byte characters.
// The other types carry 0.
struct Column {
    const char *name;
    FieldType type;
    int size;
};

// key repeats the name of a column in the same entry. T_KAISYA and T_TMP have none, so add() marks
// no field of theirs as key.
struct Table {
    const char *name;
    const char *key;   // nullptr: no key column
    QVector<Column> columns;
};

const QVector<Table> &tables()
{
    // Built once, on the first call, and so independent of the order in which other globals are
    // initialised. The order of the entries is the order that tableNames() and columns() give
    // back, and with it the field order of addAll().
    static const QVector<Table> t{
        {"T_KAISYA", nullptr,
         {{"KAISYA_NAME", FieldType::String, 160}, {"DAIHYO", FieldType::String, 200}, {"YUBIN", FieldType::String, 16},
          {"ADDRESS", FieldType::String, 200}, {"TEL", FieldType::String, 26}, {"FAX", FieldType::String, 26},
          {"HASU_SYORI", FieldType::String, 8}, {"PASS_WORD", FieldType::String, 40},
          {"PASSWORD_FLG", FieldType::String, 20}, {"TAX_RITSU", FieldType::Float, 0},
          {"KESSANTSUKI", FieldType::SmallInt, 0}, {"SHIMEBI", FieldType::String, 8},
          {"TENPO_NAME", FieldType::String, 40}, {"SYOHIN_NAME", FieldType::String, 40}}},
        {"T_TENPO", "TENPO_ID",
         {{"TENPO_ID", FieldType::String, 10}, {"TENPO_CD", FieldType::String, 10}, {"TENPO_NAME", FieldType::String, 200},
          {"BIKOU", FieldType::String, 400}, {"ACTIVE_FLG", FieldType::String, 4}}},
        {"T_CLASS", "CLASS_ID",
         {{"CLASS_ID", FieldType::String, 10}, {"CLASS_CD", FieldType::String, 10}, {"CLASS_NAME", FieldType::String, 100},
          {"BIKOU", FieldType::String, 400}}},
        {"T_GROUP", "GROUP_ID",
         {{"GROUP_ID", FieldType::String, 10}, {"GROUP_CD", FieldType::String, 10}, {"GROUP_NAME", FieldType::String, 100},
          {"CLASS_ID", FieldType::String, 10}, {"BIKOU", FieldType::String, 400}}},
        {"T_SYOHIN", "SYOHIN_ID",
         {{"SYOHIN_ID", FieldType::String, 10}, {"SYOHIN_CD", FieldType::String, 20}, {"SYOHIN_NAME", FieldType::String, 200},
          {"CLASS_ID", FieldType::String, 10}, {"GROUP_ID", FieldType::String, 10}, {"TANKA", FieldType::Money, 0},
          {"BIKOU", FieldType::String, 400}, {"ACTIVE_FLG", FieldType::String, 4}}},
        {"T_URIAGE", "URIAGE_ID",
         {{"URIAGE_ID", FieldType::String, 10}, {"TENPO_ID", FieldType::String, 10}, {"URIAGE_DATE", FieldType::DateTime, 0},
          {"YOBI", FieldType::String, 4}, {"URIAGE_Y", FieldType::SmallInt, 0}, {"URIAGE_M", FieldType::SmallInt, 0},
          {"CLASS_ID", FieldType::String, 10}, {"GROUP_ID", FieldType::String, 10}, {"SYOHIN_ID", FieldType::String, 10},
          {"SU", FieldType::Float, 0}, {"TANKA", FieldType::Money, 0}, {"URIAGE", FieldType::Money, 0},
          {"BIKOU", FieldType::String, 400}}},
        {"T_URIAGE_M", "URIAGE_M_ID",
         {{"URIAGE_M_ID", FieldType::String, 10}, {"URIAGE_M_NAME", FieldType::String, 200},
          {"TENPO_ID", FieldType::String, 10}, {"CLASS_ID", FieldType::String, 10}, {"GROUP_ID", FieldType::String, 10},
          {"SYOHIN_ID", FieldType::String, 10}, {"SU", FieldType::Float, 0}, {"TANKA", FieldType::Money, 0},
          {"BIKOU", FieldType::String, 400}, {"SORT_ID", FieldType::Integer, 0}}},
        {"T_KYUJITSU", "KYUJITSU_ID",
         {{"KYUJITSU_ID", FieldType::String, 10}, {"TENPO_ID", FieldType::String, 10},
          {"KYUJITSU_DATE", FieldType::Date, 0}}},
        {"T_WEATHER", "WEATHER_ID",
         {{"WEATHER_ID", FieldType::String, 10}, {"WEATHER_CD", FieldType::String, 10},
          {"WEATHER_NAME", FieldType::String, 100}, {"BIKOU", FieldType::String, 400}}},
        {"T_COLUMN", "COL_ID",
         {{"COL_ID", FieldType::SmallInt, 0}, {"TABLE_NAME", FieldType::String, 20}, {"COL_NAME", FieldType::String, 60},
          {"COL_CAPTION", FieldType::String, 60}, {"COL_KUBUN", FieldType::String, 20}, {"IN_FLG", FieldType::String, 4},
          {"OUT_FLG", FieldType::String, 4}, {"CSV_IMPORT_LENGTH", FieldType::SmallInt, 0},
          {"ZENKAI", FieldType::String, 200}}},
        {"T_TMP", nullptr, {{"TMP_ID", FieldType::SmallInt, 0}}},
    };
    return t;
}

// Compares the whole name, case included: "t_class" is not found. The reference points into the
// static list and so stays valid after the call.
const Table &table(const QString &name)
{
    for (const Table &t : tables())
        if (name == QLatin1String(t.name)) return t;
    throw DatasetError(QStringLiteral("テーブル '%1' が見つかりません。").arg(name));
}

} // namespace

namespace TableColumns {

// Goes by the ending alone and looks at no table, so COL_ID passes although it is a SmallInt;
// add() asks for the type as well before it centres a field.
bool isIdOrCode(const QString &column)
{
    return column.endsWith(QLatin1String("_ID")) || column.endsWith(QLatin1String("_CD"));
}

QStringList tableNames()
{
    QStringList l;
    for (const Table &t : tables()) l << QLatin1String(t.name);
    return l;
}

QStringList columns(const QString &tableName)
{
    QStringList l;
    for (const Column &c : table(tableName).columns) l << QLatin1String(c.name);
    return l;
}

// Both names are checked before ds is touched: an unknown one throws and leaves no field behind.
// The field comes back as a reference so that the caller can set more on it.
Field &add(Dataset &ds, const QString &tableName, const QString &column)
{
    const Table &t = table(tableName);
    for (const Column &c : t.columns) {
        if (column != QLatin1String(c.name)) continue;
        Field &f = ds.addField(column, c.type, c.size);
        // The null test has to come first, because a table without a key has no string to compare
        // with.
        const bool isKey = t.key && column == QLatin1String(t.key);
        f.setInKey(isKey);
        // The key and the table's own code must be filled; a reference to
        // another table (CLASS_ID of a minor category) may stay empty.
        const QString stem = QString(QLatin1String(t.name)).mid(2);
        // The stem is the table name without its "T_". T_GROUP gives GROUP, so GROUP_CD is
        // required there beside the key GROUP_ID, while CLASS_ID is neither of the two and stays
        // optional.
        if (isKey || column == stem + QLatin1String("_CD")) f.setRequired(true);
        if (isIdOrCode(column) && c.type == FieldType::String) f.setAlignment(Qt::AlignHCenter);
        return f;
    }
    throw DatasetError(QStringLiteral("列 '%1' はテーブル '%2' にありません。").arg(column, tableName));
}

int size(const QString &tableName, const QString &column)
{
    for (const Column &c : table(tableName).columns)
        if (column == QLatin1String(c.name)) return c.type == FieldType::String ? c.size : 0;
    throw DatasetError(QStringLiteral("列 '%1' はテーブル '%2' にありません。").arg(column, tableName));
}

// An unknown table or column throws here too, instead of answering false.
bool fits(const QString &tableName, const QString &column, const QString &text)
{
    const int n = size(tableName, column);
    // A size of 0 means no text column and sets no limit. CLASS_CD of T_CLASS has 10 bytes: five
    // double-byte characters just fit, six need 12 and do not.
    return n <= 0 || cp932Length(text) <= n;
}

// columns() returns before the first add(), so an unknown table throws with ds unchanged.
void addAll(Dataset &ds, const QString &tableName)
{
    for (const QString &c : columns(tableName)) add(ds, tableName, c);
}

} // namespace TableColumns
