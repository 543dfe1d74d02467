#pragma once
// The datasets behind the picker lists and the import's field list, and the
// statements the pickers open them with (the windows carry no SQL). Every
// typed prefix or filter text is a bound parameter: a code prefix matches
// with STARTING WITH, a name filter with LIKE ... ESCAPE, so "%", "_" and
// quotes are ordinary characters. A code prefix longer than the code column
// lists nothing (it is the start of no code), without asking the engine.
#include <QObject>
#include <QString>

#include "data/Dataset.h"

class TDM_db_lookup;
class Connection;

// Filters of the product picker besides the code prefix.
struct SyohinListFilter {
    QString name;                   // part of the product name; empty: any
    bool showDiscontinued = false;  // "販売終了も表示": also products marked "終了"
    QString classId;                // a major category node of the tree; empty: any
    QString groupId;                // a minor category node (wins over classId); empty: any
};

class TDM_db_list : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_list(QObject *owner = nullptr);
    ~TDM_db_list() override;

    Dataset CDS_CLASS_LIST{QStringLiteral("CDS_CLASS_LIST")};
    Dataset CDS_GROUP_LIST{QStringLiteral("CDS_GROUP_LIST")};
    Dataset CDS_TENPO_LIST{QStringLiteral("CDS_TENPO_LIST")};
    Dataset CDS_SYOHIN_LIST{QStringLiteral("CDS_SYOHIN_LIST")};
    Dataset CDS_COLUMN_LIST{QStringLiteral("CDS_COLUMN_LIST")};
    Dataset CDS_URIAGE_M_LIST{QStringLiteral("CDS_URIAGE_M_LIST")};

    // Each closes its dataset, clears its index field names, sets the
    // statement and opens it on DM_db_m's connection; throws DbError.
    // Major categories whose code begins with prefix (all when empty), by code.
    void openClassList(const QString &prefix);
    // Minor categories with their major category's code and name (empty
    // when it does not exist), by major category code, then code.
    void openGroupList(const QString &prefix);
    // Stores whose code begins with prefix, closed ones included; without
    // a prefix only the active stores. By code.
    void openTenpoList(const QString &prefix);
    // Products with their categories' codes and names; discontinued ones
    // only when the filter says so, also when a prefix is given. By major
    // category code, minor category code, product code.
    void openSyohinList(const QString &prefix, const SyohinListFilter &filter = {});
    // The import's fields of one kind ("売上", "店舗", ...) offered to the
    // mapping, by COL_ID.
    void openColumnList(const QString &tableName);
    // Presets whose name contains the text in any letter case (all when empty), by SORT_ID.
    void openUriageMList(const QString &nameFilter = {});

    // "LIKE" pattern for "contains text" with "\" as escape character.
    static QString containsPattern(const QString &text);
    // The placeholder of a "LIKE" pattern: bound as a text of its own width.
    // Compared with a column the engine takes the column's width for it and
    // refuses a longer one, while the "%" at both ends and the escapes make
    // a pattern longer than the text it looks for.
    static QString patternParam(const QString &name);
    static constexpr int kPatternChars = 1000;

    // Points the lookup fields at the copies of the lookup module (nullptr:
    // unlinks them). The lookup module calls it.
    void linkLookups(TDM_db_lookup *lookup);

private:
    void openWith(Dataset &ds, const QString &sql);
    // The clause of a code prefix (":PREFIX" set on ds), or one that matches
    // nothing when the prefix is longer than the code column.
    static QString codePrefix(Dataset &ds, const QString &table, const QString &column, const QString &prefix);
};

extern TDM_db_list *DM_db_list;
