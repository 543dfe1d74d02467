#pragma once
// In-memory copies of the company record and the masters, read once on the
// main connection and kept for the whole run: the lookup fields of every
// dataset, the code-to-name lookups of dialogs and editors, the rounding
// rule and the company's closing day, fiscal year end and words read them.
#include <QObject>
#include <QString>

#include "data/Dataset.h"

class Connection;

class TDM_db_lookup : public QObject {
    Q_OBJECT
public:
    // Works on DM_db_m's SQLC_DB (DM_db_m must exist); points the lookup
    // fields of DM_db_m and DM_db_list at these copies.
    explicit TDM_db_lookup(QObject *owner = nullptr);
    ~TDM_db_lookup() override;

    Dataset CDS_T_KAISYA{QStringLiteral("CDS_T_KAISYA")};
    Dataset CDS_T_TENPO{QStringLiteral("CDS_T_TENPO")};
    Dataset CDS_T_CLASS{QStringLiteral("CDS_T_CLASS")};
    Dataset CDS_T_GROUP{QStringLiteral("CDS_T_GROUP")};
    Dataset CDS_T_SYOHIN{QStringLiteral("CDS_T_SYOHIN")};
    Dataset CDS_T_WEATHER{QStringLiteral("CDS_T_WEATHER")};

    // The copy of a table ("T_CLASS"); nullptr for another name.
    Dataset *copyOf(const QString &table);

    // Brings an older database up to date on the main connection
    // (UpdateDatabase).
    bool Database_Update();
    // Brings an older database of this program on c up to the tables and
    // columns of TableColumns, so that the schema check after it accepts it;
    // a database it does not know as an older one of ours it leaves as it is.
    // False when an update failed. Nothing to do at present: true.
    static bool UpdateDatabase(Connection &c);
    // Closes the six copies, then opens them in the order company, stores,
    // weather, major categories, minor categories, products. False at the
    // first error (no message); the copies opened before it stay open.
    bool Master_Open();
    // Re-reads the six in the same order; an error reaches the caller.
    void Master_Refresh();
    // Re-reads one copy (opens it when it is closed); throws DbError.
    void refresh(Dataset &copy);
    void RefreshKaisya() { refresh(CDS_T_KAISYA); }
    void RefreshTenpo() { refresh(CDS_T_TENPO); }
    void RefreshClass() { refresh(CDS_T_CLASS); }
    void RefreshGroup() { refresh(CDS_T_GROUP); }
    void RefreshSyohin() { refresh(CDS_T_SYOHIN); }
    // Whether the copy holds any row. One that holds none is read again
    // first: another workstation may have made the rows (an import) since
    // this one read it, and a refusal "make them first" would be wrong.
    // Throws DbError.
    bool HoldsRows(Dataset &copy);

    // ---- The company row -------------------------------------------------
    QString KAISYA_NAME() const;
    // The company's words for store and product; "店舗" / "商品" when empty.
    QString TenpoWord() const;
    QString SyohinWord() const;
    // Closing day "1".."31" or "末日" (also when empty).
    QString SHIMEBI() const;
    // Month that ends the fiscal year (1..12); 0 when unknown.
    int KESSANTSUKI() const;
    // Rounding rule of amounts as stored (empty counts as "四捨五入").
    QString HASU_SYORI() const;
    // Start-up password; empty: none.
    QString PASS_WORD() const;

    // ---- Code and name lookups of the copies (empty when not found) --------
    QString tenpoCode(const QString &tenpoId) const;
    QString className(const QString &classId) const;
    QString syohinCode(const QString &syohinId) const;
    // Identifier of a code ("" when the copy holds no such code).
    QString tenpoIdOfCode(const QString &code) const;
    QString classIdOfCode(const QString &code) const;
    QString groupIdOfCode(const QString &code) const;
    QString syohinIdOfCode(const QString &code) const;

private:
    Connection &connection() const;
    QString companyText(const char *field) const;
};

extern TDM_db_lookup *DM_db_lookup;

// The company's words for store and product; "店舗" / "商品" while no lookup
// module is loaded.
QString TenpoWord();
QString SyohinWord();
