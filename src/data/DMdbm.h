#pragma once
// The main database module: the connection, the edit buffers, the list
// datasets, saves and deletes in explicit transactions, record identifiers,
// index switches and the data-changed flags of the reports.
#include <QDate>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "data/Connection.h"
#include "data/Dataset.h"

class AnswerWatch;

class TDM_db_lookup;

// ---- Reference locks -------------------------------------------------------------
// References between rows are kept by the program, so a save that makes a
// record point at a master row and a delete of that row on another
// workstation must not both commit. Every transaction that adds a reference
// (a new record, or a changed store, category or product column) calls this
// for each referenced master row before it writes, in the same transaction:
//
//     Transaction tr(c);
//     if (!LockMasterRow(c, "T_TENPO", tenpoId) || !LockMasterRow(c, "T_SYOHIN", syohinId))
//         ... the master is gone: report it, tr rolls back ...
//     ... INSERT / UPDATE ...
//     tr.commit();
//
// The deletes of TDM_db_m lock the rows they delete before their reference
// check, so whichever of the two comes second waits for the first to commit
// and then fails whole: a save finds its master gone, a delete finds the new
// reference and refuses. Two saves referring to one master wait for each
// other in turn and both go through. A row is locked once per transaction,
// so a bulk import may call it for every row it writes at no further cost.
//
// table: "T_TENPO", "T_CLASS", "T_GROUP" or "T_SYOHIN"; id: the identifier
// (TENPO_ID, ...). Returns true when the row is locked, or when id is null
// or empty (no reference, nothing to lock); false when the row no longer
// exists. Throws DbError outside a transaction, for another table and on a
// lock conflict (the transaction must then roll back).
bool LockMasterRow(Connection &c, const QString &table, const QVariant &id);

// ---- Codes ----------------------------------------------------------------------
// A code names one master record, whatever the timing of two workstations.
// The database holds no rule for it, so every transaction that gives a row
// of a master a code (a new record, a changed code, the master import, the
// code width) first locks the codes of that master and only then counts the
// rows holding the code, in the same transaction:
//
//     Transaction tr(c);
//     LockMasterCodes(c, "T_TENPO");
//     if (MasterCodeHolders(c, "T_TENPO", code, ownId) > 0)
//         ... the code is taken: report it, tr rolls back ...
//     ... INSERT / UPDATE ...
//     tr.commit();
//
// The lock is the import catalogue's row of the master's code column
// (T_COLUMN: 店舗/TENPO_CD, 大分類/CLASS_CD, 小分類/GROUP_CD, 商品/SYOHIN_CD),
// the row that stands for "the codes of this master". A second transaction
// waits there until the first has committed or rolled back and then, reading
// committed, counts the first one's row too. The codes are locked before any
// reference lock (LockMasterRow), so that two transactions take them in one
// order. A statement that updates one of these catalogue rows locks it first
// as well, so that it waits instead of failing with a conflict.
//
// table: "T_TENPO", "T_CLASS", "T_GROUP" or "T_SYOHIN". Throws DbError
// outside a transaction, for another table, when the catalogue row is
// missing and on any database error.
void LockMasterCodes(Connection &c, const QString &table);
// Rows of the master holding `code`, leaving out the row `exceptId` (empty:
// none left out). Throws DbError.
int MasterCodeHolders(Connection &c, const QString &table, const QString &code, const QString &exceptId = {});
// Fetches every row of a "SELECT ... WITH LOCK" (the lock is taken as a row
// is fetched) and returns how many there were. Throws DbError.
int LockRows(Connection &c, const QString &selectWithLock, const QVariantList &binds = {});
// The editors' and imports' message of a code another record holds.
QString DuplicateCodeText(const QString &code);

// The masters whose codes are typed into identifier fields and resolved
// through their picker list.
enum class PickerKind { Class, Group, Tenpo, Syohin };

class TDM_db_m : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_m(QObject *owner = nullptr);
    ~TDM_db_m() override;

    Connection SQLC_DB{QStringLiteral("SQLC_DB")};
    // The watch over SQLC_DB's calls over TCP (Connection::watch): a save,
    // a delete, a holiday change or an import that the server shows it does
    // not work on ends as a lost connection, the windows showing the wait
    // meanwhile.
    std::unique_ptr<AnswerWatch> SQLC_WATCH;

    // ---- Edit buffers: one record each ----------------------------------------
    // Fields as the table, plus lookups of codes and names from DM_db_lookup
    // (CDS_GROUP: CLASS_CD, CLASS_NAME; CDS_SYOHIN: also GROUP_CD, GROUP_NAME;
    // CDS_URIAGE, CDS_URIAGE_M: TENPO_CD, TENPO_NAME, CLASS_CD, CLASS_NAME,
    // GROUP_CD, GROUP_NAME, SYOHIN_NAME and the in-memory SYOHIN_CD).
    Dataset CDS_KAISYA{QStringLiteral("CDS_KAISYA")};
    Dataset CDS_TENPO{QStringLiteral("CDS_TENPO")};
    Dataset CDS_CLASS{QStringLiteral("CDS_CLASS")};
    Dataset CDS_GROUP{QStringLiteral("CDS_GROUP")};
    Dataset CDS_SYOHIN{QStringLiteral("CDS_SYOHIN")};
    Dataset CDS_URIAGE{QStringLiteral("CDS_URIAGE")};
    Dataset CDS_URIAGE_M{QStringLiteral("CDS_URIAGE_M")};

    // Closes the buffer, sets its one parameter (the key; CDS_KAISYA has
    // none) to id and opens it: one row, or none for an empty or unknown id
    // (then append() starts a new record). Throws DbError.
    void openBuffer(Dataset &buffer, const QString &id = {});

    // ---- List datasets of the list windows (command texts set by them) ---------
    // Each has the in-memory integer SORT_COLUMN for the title-click sort.
    Dataset CDS_Q_TENPO{QStringLiteral("CDS_Q_TENPO")};
    Dataset CDS_Q_CLASS{QStringLiteral("CDS_Q_CLASS")};
    Dataset CDS_Q_GROUP{QStringLiteral("CDS_Q_GROUP")};
    Dataset CDS_Q_SYOHIN{QStringLiteral("CDS_Q_SYOHIN")};
    // Sums of the rows: CDS_Q_URIAGE.sumMoney("SU") and sumMoney("URIAGE").
    // (No SORT_COLUMN: the title-click sort orders by keys, and a year of
    // revenue rows is large enough for the extra cell to count.)
    Dataset CDS_Q_URIAGE{QStringLiteral("CDS_Q_URIAGE")};

    // Scratch dataset whose command text callers set (fields from the query).
    Dataset CDS_TMP{QStringLiteral("CDS_TMP")};
    // The import's in-memory mapping: TMP_ID plus the in-memory CSV_STR,
    // COL_ID, COL_NAME, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH; opened
    // empty from T_TMP (or with createDataset()).
    Dataset CDS_IMPORT_COLUMN{QStringLiteral("CDS_IMPORT_COLUMN")};

    // ---- Code entry through a picker ------------------------------------------------
    // Typing a code into an identifier field (CLASS_ID of CDS_GROUP, GROUP_ID
    // of CDS_SYOHIN, TENPO_ID and SYOHIN_CD of CDS_URIAGE and CDS_URIAGE_M)
    // opens the picker dataset of DM_db_list with the code as prefix; when
    // its first row's code equals the typed text the field takes that row
    // silently. Otherwise this hook shows the picker modally, pre-filtered
    // with typedCode, and returns true with *selectedId (the picked row's
    // identifier, empty when the list had no rows) when the user picked, or
    // false when the picker was closed without a pick. No hook, or false:
    // the field is cleared. The picker windows install it.
    std::function<bool(PickerKind kind, const QString &typedCode, QString *selectedId)> pickerHook;

    // ---- Saves ------------------------------------------------------------------------
    // Each applies its edit buffer (posting a pending edit) in one
    // transaction, the UPDATE comparing every value as it was read, so a
    // record changed or deleted by another user since makes the save fail.
    // False when another transaction is open, on a conflict or on any
    // database error (LAST_ERROR holds the text); the database is then
    // unchanged and the change stays pending in the buffer.
    // The masters' saves (stores, major and minor categories, products)
    // check a new or changed code inside their transaction under the codes
    // lock (LockMasterCodes): when another record holds it by then (another
    // workstation saved it first) the save is refused with
    // LAST_DUPLICATE_CODE set to the code.
    // Major category; refreshes CDS_T_CLASS of the lookup module.
    bool CLASS_COMMIT();
    // Minor category; moves its products, revenue records and presets to its
    // major category, sets every data-changed flag, refreshes CDS_T_CLASS
    // and CDS_T_GROUP.
    bool GROUP_COMMIT();
    // Product; writes its categories into its revenue records and presets,
    // sets every data-changed flag, refreshes CDS_T_SYOHIN.
    bool SYOHIN_COMMIT();
    // Company record; renames the import catalogue's captions of the store
    // and product code and name after the company's words; refreshes
    // CDS_T_KAISYA. Sets no flag.
    bool KAISYA_COMMIT();
    // Store; refreshes CDS_T_TENPO. Sets no flag.
    bool TENPO_APPLY();
    // Revenue record; sets every data-changed flag.
    bool URIAGE_APPLY();
    // Preset revenue record. Sets no flag.
    bool URIAGE_M_APPLY();

    // Locks a referenced master row in the transaction open on SQLC_DB (see
    // the free function LockMasterRow below).
    bool LockMasterRow(const QString &table, const QVariant &id) { return ::LockMasterRow(SQLC_DB, table, id); }

    // ---- Field events of the edit buffers (bound by the constructor) --------------------
    void CDS_CLASSNewRecord(Dataset &ds);
    void CDS_GROUPNewRecord(Dataset &ds);
    void CDS_SYOHINNewRecord(Dataset &ds);
    void CDS_TENPONewRecord(Dataset &ds);
    void CDS_URIAGENewRecord(Dataset &ds);
    void CDS_URIAGE_MNewRecord(Dataset &ds);
    // Display texts: the code of the stored identifier from the lookup copy
    // ("" when empty, unknown or on any error).
    QString CLASS_IDGetText(Field &f, bool displayText);
    QString GROUP_IDGetText(Field &f, bool displayText);
    QString TENPO_IDGetText(Field &f, bool displayText);
    QString SYOHIN_IDGetText(Field &f, bool displayText);
    // Code entry (see pickerHook).
    void CLASS_IDSetText(Field &f, const QString &text);
    void GROUP_IDSetText(Field &f, const QString &text);
    void TENPO_IDSetText(Field &f, const QString &text);
    void SYOHIN_CDSetText(Field &f, const QString &text);
    // The product's major category follows its minor category.
    void CDS_SYOHINGROUP_IDChange(Field &f);
    // Categories (and, while no unit price is entered, the default price) of
    // the product; SYOHIN_CD follows SYOHIN_ID.
    void CDS_URIAGESYOHIN_IDChange(Field &f);
    void CDS_URIAGE_MSYOHIN_IDChange(Field &f);
    // Weekday, year and month of the revenue date.
    void CDS_URIAGEURIAGE_DATEChange(Field &f);
    // Amount = quantity × unit price rounded by the company's rule.
    void CALC_URIAGE(Field &f);

    // Points the lookup fields at the copies of the lookup module (nullptr:
    // unlinks them). The lookup module calls it when it is created.
    void linkLookups(TDM_db_lookup *lookup);

    // ---- Deletes ------------------------------------------------------------
    // Each deletes the rows of its table that match the condition (text made
    // by the program with "?" placeholders; empty = every row) with the
    // values bound, in one transaction. The table's generator is left where
    // it stands, so that no identifier is ever handed out twice. When no row
    // matched, nothing changes (no flag is set; LAST_DELETED is 0). False
    // when another transaction is open, when the delete would leave other records pointing at a deleted
    // one (LAST_REFUSAL then holds the message to show), or on any error
    // (LAST_ERROR holds the driver's text); the database is then unchanged.
    bool CLASS_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool GROUP_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool SYOHIN_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool TENPO_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    bool URIAGE_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    // Presets (nothing refers to them; no flag).
    bool URIAGE_M_DELETE(const QString &condition = {}, const QVariantList &binds = {});
    QString LAST_REFUSAL;
    QString LAST_ERROR;

    // A delete of one record by its identifier that removed nothing (true,
    // with LAST_DELETED 0): what became of the record. Gone: another
    // workstation deleted it first; GoneUnclear: it is gone, and this
    // delete repeated one of this workstation whose end could not be told
    // (LostOutcome::Unknown), which may have taken it; Changed: it is still
    // there, its values no longer those the list showed (a delete by the
    // listed values). table and key: the master's own names. Throws DbError.
    enum class MissedDelete { Gone, GoneUnclear, Changed };
    MissedDelete MissedDeleteOf(const QString &table, const QString &key, const QVariant &id);
    // The clerk's words of a record found gone (Gone or GoneUnclear).
    static QString GoneText(MissedDelete missed);
    // The code of the last save refused because another record holds it;
    // empty after any other outcome.
    QString LAST_DUPLICATE_CODE;
    int LAST_DELETED = 0;   // rows the last successful delete removed

    // Switches the day between holiday and working day (store empty: all
    // stores); with `holiday` given, makes it that (nothing to do when it
    // already is), so that a change repeated after a lost connection never
    // undoes itself. False when another transaction is open or on error.
    bool KYUJITSU_UPDATE(const QString &tenpoId, const QDate &day, std::optional<bool> holiday = std::nullopt);

    // ---- A save, delete or holiday change that met a lost connection ----------
    // Set by every save, delete and holiday change above (None otherwise),
    // LAST_ERROR then holding the user's words (LostWriteText):
    //  NotDone: the connection was lost before the commit, or the commit's
    //     answer was lost and the database, once it answered again, showed
    //     that nothing went in (the call returned false);
    //  Done: the commit's answer was lost, and the database showed that it
    //     went in (the call returned true, as for any commit);
    //  Unknown: the commit's answer was lost and the database could not tell
    //     yet (not reached again, or the server still keeps the old
    //     attachment, whose transaction may end either way; false).
    // Repeating the same change is safe whatever happened: a save finds its
    // record already stored as written and takes it as done, a delete finds
    // nothing more to delete, a holiday change sets the state it wants.
    enum class LostOutcome { None, NotDone, Done, Unknown };
    LostOutcome LAST_LOST = LostOutcome::None;
    QString LAST_LOST_DETAIL;   // the connection's own words of it
    // The last save was a repeat of one whose end could not be told, and
    // failed before it could find out what became of it (the connection
    // still lost): this 登録 did nothing, the earlier one may be in.
    bool LAST_EARLIER_UNCLEAR = false;
    // Whether the buffer holds a save whose end could not be told, to be
    // settled by its next save.
    bool UnclearSavePending(const Dataset &buffer) const { return m_unclear.contains(&buffer); }
    // What the user reads of a failed save, delete or holiday change: the
    // lost connection's words, else `otherwise`.
    QString FailureText(const QString &otherwise) const { return LAST_LOST != LostOutcome::None ? LAST_ERROR : otherwise; }
    // The words of a change that went in although the answer to its commit
    // was lost (empty otherwise): told, so that nobody looks for a fault.
    QString LostButDoneText() const { return LAST_LOST == LostOutcome::Done ? LAST_ERROR : QString(); }
    // action: "登録", "削除", "更新"; kept: a sentence for what stays as it
    // was (the editor: what was typed), put before the advice; detail: the
    // engine's or connection's text, below.
    // earlierUnclear (NotDone, Unknown): this try did nothing, and an
    // earlier one whose end could not be told still cannot be told; both
    // are said, each for itself.
    static QString LostWriteText(LostOutcome outcome, const QString &action, const QString &detail = {},
                                 const QString &kept = {}, bool earlierUnclear = false);
    // What the user reads of a failed read that a save, delete or holiday
    // change makes before it writes (its checks): where the connection was
    // the cause, that nothing was done (LostWriteText, the engine's reason
    // below); else the error's text.
    QString CheckFailureText(const DbError &e, const QString &action, const QString &kept = {}) const
    {
        return e.connectionLost() || SQLC_DB.lost() ? LostWriteText(LostOutcome::NotDone, action, e.reason(), kept) : e.text();
    }
    // For a window's own transaction on SQLC_DB, whose DbError e has
    // connectionLost() set (the transaction has ended): told whether its
    // commit had been sent. After a commit whose answer was lost it
    // connects again and, once the server no longer keeps the old
    // attachment, asks wentIn (a read on SQLC_DB). Sets LAST_LOST,
    // LAST_LOST_DETAIL and LAST_ERROR; true when the change went in.
    bool LostWrite(const DbError &e, bool commitSent, const std::function<bool()> &wentIn, const QString &action);

    // Index switches of the revenue table for bulk inserts; they run inside
    // the caller's transaction and stop at the first failure (LAST_ERROR
    // holds the engine's text).
    bool INDEX_DEACTIVE_URIAGE();
    bool INDEX_ACTIVE_URIAGE();
    static const QStringList &UriageIndexes();
    // The revenue import takes, inside its transaction and before its index
    // switches, the lock that one revenue import holds at a time; the lock
    // goes with the transaction however that ends. False at once when
    // another workstation's revenue import holds it (LAST_REFUSAL says so;
    // the caller rolls back and writes nothing) or on an error (LAST_ERROR):
    // of two imports started together exactly one goes in, and the other is
    // refused instead of waiting for the whole first one at the index
    // switches and failing there. After its two lines the refusal names the
    // workstation that holds the import, as far as the engine tells (its
    // place, program and start, a blank line before them); when the
    // engine's monitoring cannot be read it names none.
    bool URIAGE_IMPORT_CLAIM();
    // A revenue import reads, when it starts, the stores and products its
    // records refer to with their categories, and locks none of those rows:
    // editing a store, a product or a category while another workstation
    // imports neither waits for the import nor meets a conflict once it
    // ends. What would make the import's records wrong takes the import's
    // lock instead, inside its own transaction and without waiting: a delete
    // of a master that revenue records refer to, and a save that rewrites
    // the categories of revenue records (a product moved to another
    // category, a minor category moved to another major one). While another
    // workstation's revenue import runs it is refused at once: false, with
    // LAST_REFUSAL naming that workstation as the import's own refusal does
    // (action: "登録" or "削除"; the caller rolls back). An import started
    // while the change holds the lock is refused at once in turn; the lock
    // goes with the change's transaction. Throws DbError.
    bool HOLD_OFF_URIAGE_IMPORT(const QString &action);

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
    struct CopyLookup {
        Field *field;
        const char *table;
    };
    QList<CopyLookup> m_copyLookups;
    Field &addCopyLookup(Dataset &ds, const QString &name, FieldType type, int size, const char *table,
                         const QString &keyField, const QString &resultField);
    void defineBuffers();
    void defineLists();
    void bindEvents();
    // references: the buffer's identifier columns of masters (TENPO_ID,
    // CLASS_ID, GROUP_ID, SYOHIN_ID) whose rows are locked when a row
    // newly refers to them.
    // codeColumn (masters only): the code column checked under the codes lock.
    bool saveBuffer(Dataset &buffer, const char *table, const QStringList &keys, const QStringList &references,
                    const std::function<void()> &inTransaction, bool setsFlags,
                    const std::function<void()> &afterCommit, const QString &codeColumn = {});
    // A save whose commit's answer was lost and that could not be told
    // (LAST_LOST Unknown), per edit buffer: the changes it sent and the
    // attachment it sent them on. The buffer's next save settles it first
    // (settleUnclear); opening the buffer anew forgets it.
    struct UnclearSave {
        std::vector<PendingChange> sent;
        QVariant attachment;
    };
    QHash<const Dataset *, UnclearSave> m_unclear;
    // The steps of saveBuffer. BufferSave: its arguments.
    struct BufferSave {
        Dataset &buffer;
        const char *table;
        const QStringList &keys;
        const QStringList &references;
        const std::function<void()> &inTransaction;
        const QString &codeColumn;
    };
    // What the save's last transaction sent: whether its commit went out,
    // and what is kept as the buffer's unclear save if its end cannot be told.
    struct SentSave {
        bool committing = false;
        UnclearSave unclear;
    };
    enum class SaveTry { Done, Failed, Again };
    // One transaction of the save: Done once committed, or when the buffer's
    // change is stored as written already (Resolver::stored); Failed with
    // LAST_ERROR (and LAST_DUPLICATE_CODE) set, rolled back; Again, rolled
    // back, when it failed only for the engine's update conflict (another
    // transaction held the record while the UPDATE waited), to be written
    // again in a transaction of its own; never on the lastTry, which fails
    // with that conflict. Throws DbError.
    SaveTry saveOnce(const BufferSave &save, bool lastTry, SentSave &sent);
    bool storedAsWritten(const BufferSave &save);
    // A save that failed with e: true when it went in all the same (the
    // connection lost after its commit was sent, LostWrite); else false with
    // LAST_ERROR set, and a save that could not be told kept for the
    // buffer's next save.
    bool failedSaveWentIn(const DbError &e, const BufferSave &save, const SentSave &sent);
    // A save that went in: the reports' flags (setsFlags), the buffer's
    // change log merged, then afterCommit, whose DbError is only told.
    void afterSaved(Dataset &buffer, bool setsFlags, const std::function<void()> &afterCommit);
    // The last delete whose end could not be told: its table, condition
    // and values, until a repeat of it reaches the database (a repeat that
    // fails on the way keeps it). A repeat that finds nothing may have
    // been preceded by it.
    struct UnclearDelete {
        QString table, condition;
        QVariantList binds;
    };
    std::optional<UnclearDelete> m_unclearDelete;
    bool m_repeatsUnclearDelete = false;   // the last delete was such a repeat
    // Finds out what became of the buffer's unclear save before the next
    // one: where it went in, the record as it stored it becomes the
    // buffer's original, so that what is typed now is saved as an edit of
    // it (and a change by another user since is still met as a conflict).
    // False when it still cannot be told (LAST_LOST, LAST_ERROR set).
    bool settleUnclear(Dataset &buffer, const char *table, const QStringList &keys);
    // Locks the master's codes when the buffer's pending rows give a record
    // a new code, and returns the first such code another row holds ("" when
    // none). Throws DbError.
    QString takenCode(const Dataset &buffer, const char *table, const QString &codeColumn, const QString &idColumn);
    // Locks the masters the buffer's pending rows newly refer to through the
    // given identifier columns; throws DbError when one of them is gone.
    void lockNewReferences(const Dataset &buffer, const QStringList &columns);
    // Before a save rewrites revenue records after a moved category (see
    // HOLD_OFF_URIAGE_IMPORT): throws DbError with LAST_REFUSAL set while
    // another workstation's revenue import runs.
    void holdOffImportToMove();
    QVariant resolveCode(PickerKind kind, const QString &text, QString *code);
    void productChanged(Dataset &ds);
    void singleStoreDefault(Dataset &ds);
    QString syohinCodeOf(const QString &syohinId);

    struct Reference {
        const char *table;
        const char *column;
        QString message;
    };
    bool deleteRows(const char *table, const char *key,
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
