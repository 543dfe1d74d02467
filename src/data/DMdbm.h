#pragma once
// The main database module: the connection, the edit buffers, the list
// datasets, saves and deletes in explicit transactions, record identifiers,
// index switches and the data-changed flags of the reports.
#include <QDate>
#include <QObject>
#include <QVariantList>

#include "data/Connection.h"

class TDM_db_m : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_m(QObject *owner = nullptr);
    ~TDM_db_m() override;

    Connection SQLC_DB{QStringLiteral("SQLC_DB")};

    // ---- Deletes ------------------------------------------------------------
    // Each deletes the rows of its table that match the condition (text made
    // by the program with "?" placeholders; empty = every row) with the
    // values bound, in one transaction, then sets the table's generator back
    // to the highest remaining identifier. False when another transaction is
    // open, when the delete would leave other records pointing at a deleted
    // one (LAST_REFUSAL then holds the message to show), or on any error
    // (LAST_ERROR holds the driver's text); the database is then unchanged.
    bool CLASS_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool GROUP_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool SYOHIN_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool TENPO_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool URIAGE_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    QString LAST_REFUSAL;
    QString LAST_ERROR;

    // Switches the day between holiday and working day (store empty: all
    // stores). False when another transaction is open or on error.
    bool KYUJITSU_UPDATE(const QString &tenpoId, const QDate &day);

    // Index switches of the revenue table for bulk inserts; they run inside
    // the caller's transaction and stop at the first failure.
    bool INDEX_DEACTIVE_URIAGE();
    bool INDEX_ACTIVE_URIAGE();
    static const QStringList &UriageIndexes();

    // Fills DM_p's FB_SERVER_VERSION and FB_ODS_VERSION; throws DbError.
    void GET_FIREBIRD_VERSION();

    // ---- Data-changed flags of the reports ---------------------------------
#define KIVUNA_MODIFY_FLAGS(X) \
    X(NIPPO) X(SYUKEI_TENPO_D) X(SYUKEI_CLASS_D) X(SYUKEI_GROUP_D) X(SYUKEI_SYOHIN_D) \
    X(SYUKEI_TENPO_M) X(SYUKEI_CLASS_M) X(SYUKEI_GROUP_M) X(SYUKEI_SYOHIN_M) \
    X(HIKAKU_TENPO_M) X(HIKAKU_CLASS_M) X(HIKAKU_GROUP_M) X(HIKAKU_SYOHIN_M) \
    X(SUII_D) X(SUII_M) X(SUII_Y) X(SUII_ZENKIHI) \
    X(CROSS_CLASS) X(CROSS_GROUP) X(CROSS_SYOHIN) \
    X(KOSEI_TENPO) X(KOSEI_CLASS) X(KOSEI_GROUP) X(KOSEI_SYOHIN) \
    X(ABC_SYOHIN) X(AVG_YOBI)
#define KIVUNA_DECLARE_FLAG(n) \
    bool MODIFY_FLG_##n = false; \
    void SetMODIFY_FLG_##n(bool v) { MODIFY_FLG_##n = v; }
    KIVUNA_MODIFY_FLAGS(KIVUNA_DECLARE_FLAG)
#undef KIVUNA_DECLARE_FLAG

    void MODIFY_FLG_ON();
    void MODIFY_FLG_OFF();
    // The flag of a report kind by its name ("SYUKEI_TENPO_D"); nullptr when unknown.
    bool *modifyFlag(const QString &kind);

private:
    struct Reference {
        const char *table;
        const char *column;
        QString message;
    };
    bool deleteRows(const char *table, const char *key, const char *generator,
                    const QList<Reference> &refs, const QString &condition, const QVariantList &binds,
                    bool setsFlags);
    QString productWord();
};

extern TDM_db_m *DM_db_m;

// Re-pads the numeric codes of one master table to a number of digits, all
// rows in one transaction (the code-width dialog).
struct CodeWidthResult {
    enum Status { Done, BadWidth, NotNumeric, Busy, Duplicate, Failed };
    Status status = Failed;
    QString error;
};
CodeWidthResult updateCodeWidth(Connection &c, const QString &table, const QString &codeColumn,
                                const QString &idColumn, int digits);
