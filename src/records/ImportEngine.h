#pragma once
// The text import without its windows: the column mapping, the rules that
// turn a column's text into a value (codes, dates, numbers, texts), the
// remembered mapping of the field catalogue, and the runs of the five
// import kinds. A run takes the whole file in one transaction or nothing:
// the first record that cannot be read, a failed insert or a cancel rolls
// every record of the run back.
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/Prompter.h"
#include "data/Money.h"
#include "platform/CsvTextReader.h"

class AnswerWatch;
class Connection;
class Dataset;
class TDM_db_m;
class TDM_db_lookup;

namespace ImportKinds {
inline const QString Uriage = QStringLiteral("売上");
inline const QString Tenpo = QStringLiteral("店舗");
inline const QString Class = QStringLiteral("大分類");
inline const QString Group = QStringLiteral("小分類");
inline const QString Syohin = QStringLiteral("商品");
bool IsKnown(const QString &kind);
bool IsMaster(const QString &kind);
} // namespace ImportKinds

// One column of the text file and the field it is mapped to (a row of the
// mapping set).
struct ImportColumn {
    int tmpId = 0;              // 0-based position in the file
    QString csvStr;             // its title, or its text in the first record
    QVariant colId;             // COL_ID of the field; null: not mapped
    QString colName, colCaption, colKubun;
    int importLength = 0;       // CSV_IMPORT_LENGTH

    bool mapped() const { return colId.isValid() && !colId.isNull(); }
};

namespace ImportMapping {
// The mapping set's rows (CDS_IMPORT_COLUMN) in file order.
QList<ImportColumn> FromDataset(const Dataset &set);
// Fills the (open, empty) mapping set with one unmapped row per column.
void Fill(Dataset &set, const QStringList &csvStrs);
// Copies a catalogue row (COL_ID, COL_NAME, COL_CAPTION, COL_KUBUN,
// CSV_IMPORT_LENGTH of the dataset's current row) into the current row of
// the mapping set; Clear empties the first four.
void Assign(Dataset &set, const QVariant &colId, const QString &colName, const QString &colCaption,
            const QString &colKubun, const QVariant &importLength);
void Clear(Dataset &set);
// Loads the mapping remembered for a kind (ZENKAI of the catalogue): each
// remembered title maps the first column with exactly that title. Throws DbError.
void LoadRemembered(Connection &c, const QString &kind, Dataset &set);
// Stores the mapping as the kind's remembered one, in a transaction of its
// own; false (nothing changed) while another transaction is open or on an error.
bool StoreRemembered(Connection &c, const QString &kind, const QList<ImportColumn> &mapping);
} // namespace ImportMapping

// The rules that read one column's text.
namespace ImportRules {
// Leading and trailing blanks and control characters removed.
QString Trim(const QString &text);
// The first nBytes of code page 932 bytes, never splitting a character.
QString Cut(const QString &text, int nBytes);
// Number rule: empty (also after removing yen signs and commas) gives
// nullopt with ok=true; text that is no number gives ok=false. "." is the
// decimal separator; the value is rounded to four decimals.
std::optional<Money> Number(const QString &text, bool *ok);
// Date rule: the date of "yyyy/mm/dd", "yyyy-mm-dd", "yyyy年m月d日" (each
// perhaps with a time of day), a two-digit year, or a number of days since
// 1899-12-30. An invalid QDate when none fits.
QDate Date(const QString &text);
// The weekday names of revenue records: 日, 月, ..., 土.
QString Yobi(const QDate &d);
// The closed mark of stores and products: "●", "○", "Y", "y", "1", "終了"
// give "終了", anything else NULL.
QVariant ActiveFlag(const QString &text);
} // namespace ImportRules

struct ImportMessage {
    Prompter::Kind kind;
    QString text;
};

struct ImportResult {
    enum Status {
        NoFile,      // no text file: warned, the file field takes the focus
        NoMapping,   // the mapping set is empty: nothing said
        Refused,     // a check of the mapping failed: warned, the grid takes the focus
        Unreadable,  // the file cannot be read (missing, encoding, empty)
        Busy,        // another transaction is open, or another workstation's
                     // revenue import runs: said so, nothing done
        Failed,      // a record or the database failed: everything rolled back
        Cancelled,   // the user cancelled: everything rolled back
        Committed,
    };
    Status status = Failed;
    QList<ImportMessage> messages;
    qint64 records = 0;   // records processed before the run ended
    qint64 total = 0;     // records of the file
};

class TImportEngine {
public:
    TImportEngine(TDM_db_m &m, TDM_db_lookup &lookup);

    QString kind;
    QString path;
    CsvTextFormat format;
    QList<ImportColumn> mapping;
    bool overwrite = false;   // masters: an existing code is overwritten, else skipped

    // The run has passed its checks and read the file, and goes to the
    // database with its `total` records (the progress window appears).
    std::function<void(qint64 total)> onStart;
    // After each record; false cancels the run (rolled back).
    std::function<bool(qint64 done)> onProgress;
    // The lock of a master row that a master import's records refer to (the
    // category of an imported minor category or product), taken inside the
    // run's transaction once per master before its first reference; false
    // (with *error) fails the run. By default LockMasterRow of the main data
    // module. A revenue import locks no master row: it holds the revenue
    // import's lock, which the deletes of the masters it refers to and the
    // moves of a product's categories take too (TDM_db_m::HOLD_OFF_URIAGE_IMPORT).
    std::function<bool(Connection &c, const QString &table, const QString &id, QString *error)> lockReference;

    ImportResult run();
    // The same run on a thread of its own, while this thread goes on handling
    // its events: the windows stay answered, and the progress window's 中止
    // (cancel) ends the run at once whatever the network does. onStart and
    // onProgress are called on this thread (onProgress a few dozen times a
    // second with the records done so far; false cancels). The connection is
    // handed to the run's thread and back. Over TCP a call that gets no
    // answer is watched (AnswerWatch): when the server shows it does not work
    // for it, the connection is given up and the run ends as for a lost
    // connection, nothing of the file in.
    ImportResult runApart();
    // Ends the run: at the next record, and over TCP at once by dropping the
    // connection on this side (the server undoes the run's transaction).
    // Any thread.
    void cancel();

private:
    // One run of a kind, and the two kinds (written in the source file).
    class Run;
    class UriageRun;
    class MasterRun;
    // The steps of every run: checks, open, resolve, each record, finish.
    ImportResult execute(Run &run);
    ImportResult executeSteps(Run &run, bool &commitSent);
    bool checkFileAndMapping(ImportResult &r) const;
    const ImportColumn *column(const QString &colName) const;
    bool lockOnce(Connection &c, const QString &table, const QString &id, QString *error);

    TDM_db_m &m_m;
    TDM_db_lookup &m_lookup;
    QSet<QString> m_locked;
    std::atomic<bool> m_cancel{false};
    AnswerWatch *m_watch = nullptr;   // runApart's watch while it runs
};
