#include "records/ImportEngine.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlRecord>

#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "data/TableColumns.h"
#include "data/TextBytes.h"
#include "platform/MainWait.h"

// ---- Kinds -------------------------------------------------------------------------------------

bool ImportKinds::IsKnown(const QString &kind) { return kind == Uriage || IsMaster(kind); }

bool ImportKinds::IsMaster(const QString &kind)
{
    return kind == Tenpo || kind == Class || kind == Group || kind == Syohin;
}

namespace {

QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }
QVariant nullDouble() { return QVariant(QMetaType(QMetaType::Double)); }
QVariant nullStamp() { return QVariant(QMetaType(QMetaType::QDateTime)); }

QString cannotRead(qint64 n, const ImportColumn &col, const QString &text)
{
    return QString::number(n) + QStringLiteral("行　") + col.colCaption +
           QStringLiteral("のデータを読込めません。\r\n\r\nデータ：　") + text;
}

// A run the database stopped outside any one record (its transaction, an
// index switch, the commit).
const QString kRunFailed = QStringLiteral("データの読込みに失敗しました。");

// The connection to the server was lost during a run: nothing of the file
// went in, or (the commit's answer lost with it) what became of it.
QString lostNothingImported(const QString &detail)
{
    return DbFailureText(QStringLiteral("データベースサーバとの接続が切れたため、インポートを中止しました。\r\n"
                                        "ファイルのデータは1件も取り込まれていません。"
                                        "サーバとの接続が戻ってから、もう一度インポートしてください。"),
                         detail);
}
QString lostButImported(qint64 records)
{
    return QStringLiteral("インポートの終わりにデータベースサーバとの接続が切れましたが、接続し直して確かめたところ、"
                          "インポートは完了していました。\r\nファイルのデータ%1件はすべて取り込まれています。")
        .arg(records);
}
QString lostUnknown(const QString &detail)
{
    return DbFailureText(QStringLiteral("インポートの終わりにデータベースサーバとの接続が切れたため、"
                                        "インポートが取り込まれたかどうかを確かめられませんでした。\r\n"
                                        "ファイルのデータは、すべて取り込まれたか、1件も取り込まれていないかのどちらかです。"
                                        "サーバとの接続が戻ってから、売上などの一覧で確かめてください。"),
                         detail);
}

// The user cancelled the run: before its commit nothing went in; a cancel
// that came while the commit was under way says what became of it.
const QString kCancelledNothingImported = QStringLiteral("インポートを中止しました。\r\n"
                                                         "ファイルのデータは1件も取り込まれていません。");
QString cancelledButImported(qint64 records)
{
    return QStringLiteral("インポートを中止しましたが、インポートはすでに完了していました。\r\n"
                          "ファイルのデータ%1件はすべて取り込まれています。")
        .arg(records);
}
// The watch gave the connection up: what the user reads below the message.
QString noAnswerDetail()
{
    return QStringLiteral("データベースサーバから%1秒以上応答がなかったため、接続を切りました。")
        .arg((AnswerWatch::limitMs.load() + 999) / 1000);
}

QString insertFailed(qint64 n) { return QString::number(n) + QStringLiteral("行の読込みに失敗しました。"); }

QString notFound(const QString &code) { return QStringLiteral("コードNo '") + code + QStringLiteral("' は登録されていません。"); }

QString tooLong(const QString &code, int bytes)
{
    return QStringLiteral("コードNo '") + code + QStringLiteral("' は") + QString::number(bytes) +
           QStringLiteral("バイトを超えています。");
}

QString heldTwice(const QString &code, int holders)
{
    return QStringLiteral("コードNo '") + code + QStringLiteral("' は") + QString::number(holders) +
           QStringLiteral("件のデータに登録されているため、どのデータか決められません。");
}

QString busyText()
{
    return QStringLiteral("ほかの更新処理を実行中のため、インポートできません。\r\nしばらくしてからもう一度実行してください。");
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------

QString ImportRules::Trim(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20) ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20) --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

QString ImportRules::Cut(const QString &text, int nBytes) { return cp932Left(text, nBytes); }

std::optional<Money> ImportRules::Number(const QString &text, bool *ok)
{
    *ok = true;
    QString s = Trim(text);
    if (s.isEmpty()) return std::nullopt;
    s.remove(QChar(0x5C)).remove(QChar(0xA5)).remove(QChar(0xFFE5)).remove(QLatin1Char(','));
    s = Trim(s);
    if (s.isEmpty()) return std::nullopt;
    // [+-] digits [. digits]
    qsizetype i = 0;
    bool neg = false;
    if (s.at(0) == QLatin1Char('+') || s.at(0) == QLatin1Char('-')) {
        neg = s.at(0) == QLatin1Char('-');
        ++i;
    }
    __int128 whole = 0;
    int wholeDigits = 0;
    while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
        whole = whole * 10 + (s.at(i).unicode() - '0');
        if (++wholeDigits > 15) { *ok = false; return std::nullopt; }
        ++i;
    }
    __int128 frac = 0;   // five decimals, for the rounding
    int fracDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
            const int d = s.at(i).unicode() - '0';
            if (fracDigits < 4) frac = frac * 10 + d;
            else if (fracDigits == 4) roundUp = d >= 5;
            ++fracDigits;
            ++i;
        }
        if (wholeDigits == 0 && fracDigits == 0) { *ok = false; return std::nullopt; }
    } else if (wholeDigits == 0) {
        *ok = false;
        return std::nullopt;
    }
    if (i != s.size()) { *ok = false; return std::nullopt; }
    for (int k = fracDigits; k < 4; ++k) frac *= 10;
    __int128 raw = whole * Money::kScale + frac + (roundUp ? 1 : 0);
    if (neg) raw = -raw;
    return Money::fromRaw(static_cast<int64_t>(raw));
}

QDate ImportRules::Date(const QString &text)
{
    const QString s = Trim(text);
    if (s.isEmpty()) return {};
    // Year, month and day separated by "/", "-", "." or written with 年月日,
    // perhaps followed by a time of day.
    static const QRegularExpression ymd(QStringLiteral(
        "^(\\d{1,4})\\s*(?:[/\\-.]|年)\\s*(\\d{1,2})\\s*(?:[/\\-.]|月)\\s*(\\d{1,2})\\s*日?"
        "(?:[\\sT]+\\d{1,2}:\\d{1,2}(?::\\d{1,2}(?:\\.\\d+)?)?)?$"));
    const QRegularExpressionMatch m = ymd.match(s);
    if (m.hasMatch()) {
        int y = m.captured(1).toInt();
        if (m.capturedLength(1) <= 2) y += (y < 30) ? 2000 : 1900;   // two-digit years: 1930 to 2029
        else if (m.capturedLength(1) == 3) return {};
        const QDate d(y, m.captured(2).toInt(), m.captured(3).toInt());
        return d.isValid() && y >= 100 ? d : QDate();
    }
    // Days since 1899-12-30 (a fraction is the time of day).
    static const QRegularExpression num(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (num.match(s).hasMatch()) {
        bool ok = false;
        const double days = s.toDouble(&ok);
        if (!ok || days < -657434.0 || days >= 2958466.0) return {};
        const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(days)));
        return d.isValid() && d.year() >= 100 ? d : QDate();
    }
    return {};
}

QString ImportRules::Yobi(const QDate &d)
{
    static const QString names[7] = {QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
                                     QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土"),
                                     QStringLiteral("日")};
    return d.isValid() ? names[d.dayOfWeek() - 1] : QString();
}

QVariant ImportRules::ActiveFlag(const QString &text)
{
    static const QStringList closed{QStringLiteral("●"), QStringLiteral("○"), QStringLiteral("Y"),
                                    QStringLiteral("y"),  QStringLiteral("1"), QStringLiteral("終了")};
    return closed.contains(text) ? QVariant(QStringLiteral("終了")) : nullText();
}

// ---- Mapping -----------------------------------------------------------------------------------

QList<ImportColumn> ImportMapping::FromDataset(const Dataset &set)
{
    QList<ImportColumn> out;
    if (!set.isOpen()) return out;
    const int fTmp = set.fieldIndex(QStringLiteral("TMP_ID")), fCsv = set.fieldIndex(QStringLiteral("CSV_STR")),
              fId = set.fieldIndex(QStringLiteral("COL_ID")), fName = set.fieldIndex(QStringLiteral("COL_NAME")),
              fCap = set.fieldIndex(QStringLiteral("COL_CAPTION")),
              fKubun = set.fieldIndex(QStringLiteral("COL_KUBUN")),
              fLen = set.fieldIndex(QStringLiteral("CSV_IMPORT_LENGTH"));
    for (int r = 0; r < set.recordCount(); ++r) {
        ImportColumn c;
        c.tmpId = r;   // the position is the row's place in the set
        Q_UNUSED(fTmp);
        c.csvStr = set.valueAt(r, fCsv).toString();
        const QVariant id = set.valueAt(r, fId);
        c.colId = isNullValue(id) ? QVariant() : id;
        c.colName = set.valueAt(r, fName).toString();
        c.colCaption = set.valueAt(r, fCap).toString();
        c.colKubun = set.valueAt(r, fKubun).toString();
        c.importLength = set.valueAt(r, fLen).toInt();
        out << c;
    }
    return out;
}

void ImportMapping::Fill(Dataset &set, const QStringList &csvStrs)
{
    set.disableControls();
    for (int i = 0; i < csvStrs.size(); ++i) {
        set.append();
        set.fieldByName(QStringLiteral("TMP_ID")).setValue(i);
        set.fieldByName(QStringLiteral("CSV_STR")).setValue(csvStrs[i]);
        set.post();
    }
    set.enableControls();
    set.first();
}

void ImportMapping::Assign(Dataset &set, const QVariant &colId, const QString &colName, const QString &colCaption,
                           const QString &colKubun, const QVariant &importLength)
{
    if (!set.isOpen() || set.isEmpty()) return;
    set.edit();
    set.fieldByName(QStringLiteral("COL_ID")).setValue(colId);
    set.fieldByName(QStringLiteral("COL_NAME")).setValue(colName);
    set.fieldByName(QStringLiteral("COL_CAPTION")).setValue(colCaption);
    set.fieldByName(QStringLiteral("COL_KUBUN")).setValue(colKubun);
    set.fieldByName(QStringLiteral("CSV_IMPORT_LENGTH")).setValue(importLength);
    set.post();
}

void ImportMapping::Clear(Dataset &set)
{
    if (!set.isOpen() || set.isEmpty()) return;
    set.edit();
    for (const char *f : {"COL_ID", "COL_NAME", "COL_CAPTION", "COL_KUBUN"})
        set.fieldByName(QLatin1String(f)).setValue(QVariant());
    set.post();
}

void ImportMapping::LoadRemembered(Connection &c, const QString &kind, Dataset &set)
{
    Query q = c.exec(QStringLiteral("SELECT COL_ID, COL_NAME, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH, ZENKAI "
                                        "FROM T_COLUMN WHERE TABLE_NAME = ? AND ZENKAI IS NOT NULL ORDER BY COL_ID"),
                         {kind});
    const int fCsv = set.fieldIndex(QStringLiteral("CSV_STR"));
    const int keep = set.currentRow();
    set.disableControls();
    while (q.next()) {
        const QString zenkai = q.value(5).toString();
        for (int r = 0; r < set.recordCount(); ++r) {
            if (set.valueAt(r, fCsv).toString() != zenkai) continue;
            set.setRecNo(r + 1);
            Assign(set, q.value(0), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4));
            break;
        }
    }
    set.enableControls();
    if (keep >= 0) set.setRecNo(keep + 1);
}

bool ImportMapping::StoreRemembered(Connection &c, const QString &kind, const QList<ImportColumn> &mapping)
{
    if (c.inTransaction()) return false;
    try {
        Transaction t(c);
        // A master's code row is also that master's code lock (LockMasterCodes):
        // locked first, it is waited for instead of met with a conflict.
        LockRows(c, QStringLiteral("SELECT COL_ID FROM T_COLUMN WHERE TABLE_NAME = ? WITH LOCK"), {kind});
        c.exec(QStringLiteral("UPDATE T_COLUMN SET ZENKAI = NULL WHERE TABLE_NAME = ?"), {kind});
        for (const ImportColumn &col : mapping) {
            if (!col.mapped()) continue;
            c.exec(QStringLiteral("UPDATE T_COLUMN SET ZENKAI = ? WHERE COL_ID = ?"), {col.csvStr, col.colId});
        }
        t.commit();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// ---- Runs --------------------------------------------------------------------------------------
//
// Every run takes the same steps: the checks of the file and the mapping,
// the file opened, the codes of the masters resolved against the database as
// it stands when the run starts, each record in one transaction, and the
// finish (commit, or roll back on the first failure or a cancel). The steps
// are written once in TImportEngine::execute; a kind says only what its
// checks, its resolving, one record and its finish are.

namespace {

// A record that cannot be read: the error's own text (shown plain first,
// may be empty) and the message naming the record.
struct Failure {
    QString own;
    QString message;
};

// The keys a code stands for: a store's or a product's identifier, and the
// categories of a product or of a minor category; and how many records hold
// the code (more than one only in a database that took a code twice before
// codes were locked: a record naming such a code is refused, never booked
// to one of them).
struct MasterKeys {
    QString id, classId, groupId;
    int holders = 1;
};
using CodeTable = QHash<QString, MasterKeys>;

// Code -> keys, read now from the database: the statement's columns are the
// code followed by the identifier, the major and the minor category (as many
// as it has).
CodeTable readCodes(Connection &c, const QString &sql)
{
    CodeTable t;
    Query q = c.exec(sql);
    const int n = q.record().count();
    while (q.next()) {
        const QString code = q.value(0).toString();
        if (code.isEmpty()) continue;
        if (const auto it = t.find(code); it != t.end()) {
            ++it->holders;
            continue;
        }
        t.insert(code, MasterKeys{n > 1 ? q.value(1).toString() : QString(), n > 2 ? q.value(2).toString() : QString(),
                                  n > 3 ? q.value(3).toString() : QString()});
    }
    return t;
}

// Code rule: trimmed, not empty, within maxBytes, found in the table.
const MasterKeys *lookUp(const CodeTable &codes, const ImportColumn &col, const QString &raw, int maxBytes, qint64 n,
                         Failure &f)
{
    QString s = ImportRules::Trim(raw);
    if (s.isEmpty()) {
        f = {QString(), cannotRead(n, col, raw)};
        return nullptr;
    }
    if (maxBytes > 0 && cp932Length(s) > maxBytes) {
        f = {tooLong(s, maxBytes), cannotRead(n, col, raw)};
        return nullptr;
    }
    const auto it = codes.constFind(s);
    if (it == codes.cend()) {
        f = {notFound(s), cannotRead(n, col, raw)};
        return nullptr;
    }
    if (it->holders > 1) {
        f = {heldTwice(s, it->holders), cannotRead(n, col, raw)};
        return nullptr;
    }
    return &it.value();
}

// Number rule: *out stays empty for an empty text; false on text that is no number.
bool readNumber(const ImportColumn &col, const QString &raw, qint64 n, std::optional<Money> *out, Failure &f)
{
    bool ok = true;
    *out = ImportRules::Number(raw, &ok);
    if (!ok) f = {QStringLiteral("'") + ImportRules::Trim(raw) + QStringLiteral("' は有効な数値ではありません。"),
                  cannotRead(n, col, raw)};
    return ok;
}

// Date rule: *out stays invalid for an empty text; false on text that is no date.
bool readDate(const ImportColumn &col, const QString &raw, qint64 n, QDate *out, Failure &f)
{
    const QString s = ImportRules::Trim(raw);
    *out = QDate();
    if (s.isEmpty()) return true;
    *out = ImportRules::Date(s);
    if (out->isValid()) return true;
    f = {QStringLiteral("'") + s + QStringLiteral("' は有効な日付ではありません。"), cannotRead(n, col, raw)};
    return false;
}

QVariant orNullText(const QString &s) { return s.isEmpty() ? nullText() : QVariant(s); }

// The run refused (a check) or failed (the database, the file); false.
bool refuse(ImportResult &r, const QString &text)
{
    r.status = ImportResult::Refused;
    r.messages << ImportMessage{Prompter::Warning, text};
    return false;
}

bool fail(ImportResult &r, const QString &text)
{
    r.status = ImportResult::Failed;
    r.messages << ImportMessage{Prompter::Error, text};
    return false;
}

} // namespace

// One run of a kind: what the shared steps ask of it.
class TImportEngine::Run {
public:
    explicit Run(TImportEngine &e) : e(e) {}
    virtual ~Run() = default;
    // The kind's checks of the mapping; false with the refusal in r.
    virtual bool check(ImportResult &r) = 0;
    // At the start of the run's transaction: the codes the records may name,
    // read from the database, and the statements prepared; false with r filled.
    virtual bool resolve(Connection &c, ImportResult &r) = 0;
    // One record into the database; false with f filled.
    virtual bool record(const CsvTextReader &reader, qint64 n, Failure &f) = 0;
    // After the last record, before the commit; false with r filled.
    virtual bool finish(ImportResult &) { return true; }
    // After the commit.
    virtual void committed() {}
    // The commit's answer was lost with the connection: whether the run's
    // records are in the database, asked on the connection opened again.
    // Nothing when that cannot be told.
    virtual std::optional<bool> wentIn(Connection &) { return std::nullopt; }

protected:
    TImportEngine &e;
};

ImportResult TImportEngine::execute(Run &run)
{
    bool commitSent = false;
    ImportResult r = executeSteps(run, commitSent);
    const Connection &c = m_m.SQLC_DB;
    // A run cancelled before its commit, however it ended (a record or a
    // step that met the dropped connection names no record): nothing went in.
    if (!commitSent && m_cancel && (r.status == ImportResult::Failed || r.status == ImportResult::Cancelled)) {
        r.status = ImportResult::Cancelled;
        r.messages = {ImportMessage{Prompter::Information, kCancelledNothingImported}};
        return r;
    }
    // A run that failed before its commit on a connection found lost: nothing
    // went in, whichever record or step met the loss (it names no record).
    const bool told = !r.messages.isEmpty() && r.messages.constLast().text.startsWith(lostNothingImported(QString()));
    const QString detail = m_watch && m_watch->gaveUp() ? noAnswerDetail() : QString();
    if (!commitSent && c.lost() && r.status == ImportResult::Failed && (!told || !detail.isEmpty()))
        r.messages = {ImportMessage{Prompter::Error, lostNothingImported(detail)}};
    return r;
}

ImportResult TImportEngine::executeSteps(Run &run, bool &commitSent)
{
    ImportResult r;
    try {
        // Checks: nothing is touched before they pass.
        if (!checkFileAndMapping(r) || !run.check(r)) return r;

        // Open: the file, and the connection when no other transaction holds it.
        CsvTextReader reader(format);
        if (!reader.open(path) || (r.total = reader.countRecords()) < 0) {
            r.status = ImportResult::Unreadable;
            r.messages << ImportMessage{Prompter::Error, reader.errorText()};
            return r;
        }
        Connection &c = m_m.SQLC_DB;
        if (c.inTransaction()) {
            r.status = ImportResult::Busy;
            r.messages << ImportMessage{Prompter::Warning, busyText()};
            return r;
        }
        // From here on the run waits for the server: the progress window
        // with its cancel button stands from the start.
        if (onStart) onStart(r.total);
        Transaction t(c, Transaction::Wait::ShownByCaller);
        // 中止 while the transaction started (perhaps on a connection opened
        // again, whose attachment the cancel may have missed): nothing more,
        // rolled back as t goes.
        if (m_cancel) {
            r.status = ImportResult::Cancelled;
            return r;
        }
        // Resolve.
        if (!run.resolve(c, r)) return r;   // rolled back as t goes

        // Each record.
        while (reader.next()) {
            const qint64 n = reader.recordNumber();
            Failure f;
            if (!run.record(reader, n, f)) {
                t.rollback();
                if (!f.own.isEmpty()) r.messages << ImportMessage{Prompter::Plain, f.own};
                fail(r, f.message);
                r.records = n - 1;
                return r;
            }
            r.records = n;
            if ((onProgress && !onProgress(n)) || m_cancel) {
                m_cancel = true;
                t.rollback();
                r.status = ImportResult::Cancelled;
                return r;
            }
        }
        if (reader.error() != CsvTextReader::Error::None) {
            t.rollback();
            fail(r, reader.errorText());
            return r;
        }

        // Finish.
        if (!run.finish(r)) {
            t.rollback();
            return r;
        }
        try {
            commitSent = true;
            t.commit();
        } catch (const DbError &x) {
            if (!x.connectionLost()) throw;
            // The answer to the commit is lost: the records went in whole or
            // not at all, which the database tells once it answers again.
            std::optional<bool> in;
            try {
                c.reopenIfLost();
                in = run.wentIn(c);
            } catch (const DbError &) {
            }
            if (in && *in) {
                r.messages << ImportMessage{Prompter::Information,
                                            m_cancel ? cancelledButImported(r.records) : lostButImported(r.records)};
            } else if (in && m_cancel) {
                r.status = ImportResult::Cancelled;
                r.messages << ImportMessage{Prompter::Information, kCancelledNothingImported};
                return r;
            } else {
                r.status = ImportResult::Failed;
                r.messages << ImportMessage{Prompter::Error, in ? lostNothingImported(x.text()) : lostUnknown(x.text())};
                // Whatever the database holds now is shown anew.
                if (!in) m_m.MODIFY_FLG_ON();
                return r;
            }
        }
    } catch (const DbError &e) {
        // An open transaction rolled back as it went out of scope.
        fail(r, e.connectionLost() ? lostNothingImported(e.text()) : DbFailureText(kRunFailed, e.text()));
        return r;
    }
    run.committed();
    r.status = ImportResult::Committed;
    return r;
}

TImportEngine::TImportEngine(TDM_db_m &m, TDM_db_lookup &lookup) : m_m(m), m_lookup(lookup)
{
    lockReference = [this](Connection &c, const QString &table, const QString &id, QString *error) {
        try {
            if (LockMasterRow(c, table, id)) return true;
            const QString word = table == QLatin1String("T_TENPO")    ? m_lookup.TenpoWord()
                                 : table == QLatin1String("T_SYOHIN") ? m_lookup.SyohinWord()
                                 : table == QLatin1String("T_CLASS")  ? QStringLiteral("大分類")
                                                                      : QStringLiteral("小分類");
            *error = word + QStringLiteral("のデータは他のユーザーによって削除されています。");
        } catch (const DbError &e) {
            *error = DbFailureText(QStringLiteral("登録が競合しました。"), e.text());
        }
        return false;
    };
}

// The checks every kind starts with: a file, a mapping, a mapped column.
bool TImportEngine::checkFileAndMapping(ImportResult &r) const
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        r.status = ImportResult::NoFile;
        r.messages << ImportMessage{Prompter::Warning, QStringLiteral("読み込むテキストファイルを選択してください。")};
        return false;
    }
    if (mapping.isEmpty()) {
        r.status = ImportResult::NoMapping;
        return false;
    }
    for (const ImportColumn &c : mapping)
        if (c.mapped()) return true;
    return refuse(r, QStringLiteral("読込む項目の関連付けを行ってください。"));
}

const ImportColumn *TImportEngine::column(const QString &colName) const
{
    for (const ImportColumn &c : mapping)
        if (c.mapped() && c.colName == colName) return &c;
    return nullptr;
}

bool TImportEngine::lockOnce(Connection &c, const QString &table, const QString &id, QString *error)
{
    if (!lockReference || id.isEmpty()) return true;
    const QString key = table + QLatin1Char('\n') + id;
    if (m_locked.contains(key)) return true;
    if (!lockReference(c, table, id, error)) return false;
    m_locked.insert(key);
    return true;
}

// ---- Revenue import ----------------------------------------------------------------------------

class TImportEngine::UriageRun final : public TImportEngine::Run {
public:
    using Run::Run;

    bool check(ImportResult &r) override
    {
        cTenpo = e.column(QStringLiteral("TENPO_CD"));
        cSyohin = e.column(QStringLiteral("SYOHIN_CD"));
        cDate = e.column(QStringLiteral("URIAGE_DATE"));
        cSu = e.column(QStringLiteral("SU"));
        cTanka = e.column(QStringLiteral("TANKA"));
        cBikou = e.column(QStringLiteral("BIKOU"));
        if (!cTenpo && storeCount(e.m_m.SQLC_DB) > 1) return refuse(r, storeColumnMissing());
        if (!cSyohin) return refuse(r, e.m_lookup.SyohinWord() + QStringLiteral("コードNoの関連付けを行ってください。"));
        if (!cDate) return refuse(r, QStringLiteral("日付の関連付けを行ってください。"));
        return true;
    }

    bool resolve(Connection &c, ImportResult &r) override
    {
        // One revenue import at a time: a second one is refused here, at once.
        if (!e.m_m.URIAGE_IMPORT_CLAIM()) {
            if (e.m_m.LAST_REFUSAL.isEmpty()) return fail(r, DbFailureText(kRunFailed, e.m_m.LAST_ERROR));
            r.status = ImportResult::Busy;
            r.messages << ImportMessage{Prompter::Warning, e.m_m.LAST_REFUSAL};
            return false;
        }
        hasu = e.m_lookup.HASU_SYORI();
        stores = readCodes(c, QStringLiteral("SELECT TENPO_CD, TENPO_ID FROM T_TENPO ORDER BY TENPO_CD, TENPO_ID"));
        products = readCodes(c, QStringLiteral("SELECT SYOHIN_CD, SYOHIN_ID, CLASS_ID, GROUP_ID FROM T_SYOHIN "
                                               "ORDER BY SYOHIN_CD, SYOHIN_ID"));
        storeRows = storeCount(c);
        if (storeRows == 1) onlyStore = c.scalar(QStringLiteral("SELECT TENPO_ID FROM T_TENPO")).toString();
        // A store registered since the checks: the file must name its stores.
        if (storeRows > 1 && !cTenpo) return refuse(r, storeColumnMissing());
        if (!e.m_m.INDEX_DEACTIVE_URIAGE())
            return fail(r, DbFailureText(QStringLiteral("売上データのINDEX停止に失敗しました。"), e.m_m.LAST_ERROR));
        // The identifier procedure runs once per record inside the insert
        // itself (its number as ten digits), sparing a round trip per record.
        ins = c.prepare(QStringLiteral(
            "INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, CLASS_ID, GROUP_ID, "
            "SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) VALUES ("
            "(SELECT LPAD(NEW_ID, 10, '0') FROM STR_GET_URIAGE_ID), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        insFirst = c.prepare(QStringLiteral(
            "INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, CLASS_ID, GROUP_ID, "
            "SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        return true;
    }

    bool record(const CsvTextReader &reader, qint64 n, Failure &f) override
    {
        // The store: the only one, none, or by its code.
        QString tenpoId = onlyStore;
        if (storeRows > 1) {
            const MasterKeys *s = lookUp(stores, *cTenpo, reader.value(cTenpo->tmpId), cTenpo->importLength, n, f);
            if (!s) return false;
            tenpoId = s->id;
        }
        // The date, required.
        QDate date;
        const QString &rawDate = reader.value(cDate->tmpId);
        if (!readDate(*cDate, rawDate, n, &date, f)) return false;
        if (!date.isValid()) {
            f = {QString(), cannotRead(n, *cDate, rawDate)};
            return false;
        }
        // The product with its categories.
        const MasterKeys *p = lookUp(products, *cSyohin, reader.value(cSyohin->tmpId), cSyohin->importLength, n, f);
        if (!p) return false;
        // Quantity and unit price; the amount by the company's rounding.
        std::optional<Money> su, tanka;
        if (cSu && !readNumber(*cSu, reader.value(cSu->tmpId), n, &su, f)) return false;
        if (cTanka && !readNumber(*cTanka, reader.value(cTanka->tmpId), n, &tanka, f)) return false;
        // The store and the product are not locked: the clerks may edit them
        // meanwhile. What would make the records wrong (a master deleted, a
        // product moved to other categories) holds the import off instead
        // (TDM_db_m::HOLD_OFF_URIAGE_IMPORT), refused at once while this run
        // holds the import's lock, which it took before it read the codes.
        const Money amount = Money::byRule(hasu, Money::multiply(su.value_or(Money()), tanka.value_or(Money())));
        QString bikou;
        if (cBikou)
            bikou = ImportRules::Cut(ImportRules::Trim(reader.value(cBikou->tmpId)),
                                     cBikou->importLength > 0 ? cBikou->importLength : 400);

        const QVariantList values{storeRows > 0 ? QVariant(tenpoId) : nullText(),
                                  QDateTime(date, QTime(0, 0)),
                                  ImportRules::Yobi(date),
                                  date.year(),
                                  date.month(),
                                  orNullText(p->classId),
                                  orNullText(p->groupId),
                                  p->id,
                                  su ? QVariant(su->toDouble()) : nullDouble(),
                                  tanka ? QVariant(tanka->toDouble()) : nullDouble(),
                                  amount.toDouble(),
                                  orNullText(bikou)};
        // The run's first record is its mark: its identifier, drawn here,
        // tells after a lost connection whether the run went in.
        const bool first = firstId.isEmpty();
        const QString id = first ? e.m_m.SQLC_DB.nextId(QStringLiteral("STR_GET_URIAGE_ID")) : QString();
        Prepared &q = first ? insFirst : ins;
        if (first) q.bindValue(0, id);
        for (int i = 0; i < values.size(); ++i) q.bindValue(i + (first ? 1 : 0), values[i]);
        try {
            Connection::run(q);
        } catch (const DbError &x) {
            if (x.connectionLost()) throw;
            f = {QString(), DbFailureText(insertFailed(n), x.text())};
            return false;
        }
        if (first) firstId = id;
        return true;
    }

    bool finish(ImportResult &r) override
    {
        if (!e.m_m.INDEX_ACTIVE_URIAGE())
            return fail(r, DbFailureText(QStringLiteral("売上データのINDEX作成に失敗しました。"), e.m_m.LAST_ERROR));
        return true;
    }

    void committed() override { e.m_m.MODIFY_FLG_ON(); }

    std::optional<bool> wentIn(Connection &c) override
    {
        // A file without records changed nothing either way.
        if (firstId.isEmpty()) return false;
        // The old attachment first: while the server keeps it, its commit
        // may still go through (asked the other way round, a commit that
        // ends between the two questions would read as none of the file in).
        if (c.previousAttachmentAlive()) return std::nullopt;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_ID = ?"), {firstId}).toInt() > 0;
    }

private:
    static int storeCount(Connection &c) { return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TENPO")).toLongLong()); }
    QString storeColumnMissing() const
    {
        return e.m_lookup.TenpoWord() + QStringLiteral("コードNoの関連付けを行ってください。");
    }

    const ImportColumn *cTenpo = nullptr, *cSyohin = nullptr, *cDate = nullptr, *cSu = nullptr, *cTanka = nullptr,
                       *cBikou = nullptr;
    QString hasu;
    CodeTable stores, products;
    int storeRows = 0;
    QString onlyStore;
    Prepared ins, insFirst;
    QString firstId;   // the identifier of the run's first record
};

// ---- Master imports ----------------------------------------------------------------------------

namespace {

enum class ParamType { Key, Text, Money, Parent };

struct MasterParam {
    QString name;
    ParamType type;
};

struct MasterKind {
    QString table, idColumn, codeColumn, procedure;
    QList<MasterParam> insert;
    QStringList updatable;   // columns an overwrite may set besides the parents
    QString parentColumn;    // the mapped column naming the parent; empty: none
    QString parentMissing;   // the refusal when it is not mapped
    QString parentCodes;     // parent code -> CLASS_ID (and GROUP_ID)
    QString parentTable;     // the row locked for a parent
};

const MasterKind *masterKind(const QString &kind)
{
    static const MasterKind tenpo{QStringLiteral("T_TENPO"), QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_CD"),
                                  QStringLiteral("STR_GET_TENPO_ID"),
                                  {{QStringLiteral("TENPO_ID"), ParamType::Key},
                                   {QStringLiteral("TENPO_CD"), ParamType::Text},
                                   {QStringLiteral("TENPO_NAME"), ParamType::Text},
                                   {QStringLiteral("BIKOU"), ParamType::Text},
                                   // The store list exports the closed mark: a
                                   // closed store stays closed when it comes back.
                                   {QStringLiteral("ACTIVE_FLG"), ParamType::Text}},
                                  {QStringLiteral("TENPO_CD"), QStringLiteral("TENPO_NAME"), QStringLiteral("BIKOU"),
                                   QStringLiteral("ACTIVE_FLG")},
                                  {}, {}, {}, {}};
    static const MasterKind klass{QStringLiteral("T_CLASS"), QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_CD"),
                                  QStringLiteral("STR_GET_CLASS_ID"),
                                  {{QStringLiteral("CLASS_ID"), ParamType::Key},
                                   {QStringLiteral("CLASS_CD"), ParamType::Text},
                                   {QStringLiteral("CLASS_NAME"), ParamType::Text},
                                   {QStringLiteral("BIKOU"), ParamType::Text}},
                                  {QStringLiteral("CLASS_CD"), QStringLiteral("CLASS_NAME"), QStringLiteral("BIKOU")},
                                  {}, {}, {}, {}};
    static const MasterKind group{QStringLiteral("T_GROUP"), QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_CD"),
                                  QStringLiteral("STR_GET_GROUP_ID"),
                                  {{QStringLiteral("GROUP_ID"), ParamType::Key},
                                   {QStringLiteral("GROUP_CD"), ParamType::Text},
                                   {QStringLiteral("GROUP_NAME"), ParamType::Text},
                                   {QStringLiteral("CLASS_ID"), ParamType::Parent},
                                   {QStringLiteral("BIKOU"), ParamType::Text}},
                                  {QStringLiteral("GROUP_CD"), QStringLiteral("GROUP_NAME"), QStringLiteral("BIKOU")},
                                  QStringLiteral("CLASS_CD"),
                                  QStringLiteral("大分類コードNoの関連付けを行ってください。"),
                                  QStringLiteral("SELECT CLASS_CD, CLASS_ID, CLASS_ID AS PARENT_CLASS_ID FROM T_CLASS ORDER BY 1, 2"),
                                  QStringLiteral("T_CLASS")};
    static const MasterKind syohin{QStringLiteral("T_SYOHIN"), QStringLiteral("SYOHIN_ID"),
                                   QStringLiteral("SYOHIN_CD"), QStringLiteral("STR_GET_SYOHIN_ID"),
                                   {{QStringLiteral("SYOHIN_ID"), ParamType::Key},
                                    {QStringLiteral("SYOHIN_CD"), ParamType::Text},
                                    {QStringLiteral("SYOHIN_NAME"), ParamType::Text},
                                    {QStringLiteral("CLASS_ID"), ParamType::Parent},
                                    {QStringLiteral("GROUP_ID"), ParamType::Parent},
                                    {QStringLiteral("TANKA"), ParamType::Money},
                                    {QStringLiteral("BIKOU"), ParamType::Text},
                                    {QStringLiteral("ACTIVE_FLG"), ParamType::Text}},
                                   {QStringLiteral("SYOHIN_CD"), QStringLiteral("SYOHIN_NAME"),
                                    QStringLiteral("TANKA"), QStringLiteral("BIKOU"), QStringLiteral("ACTIVE_FLG")},
                                   QStringLiteral("GROUP_CD"),
                                   QStringLiteral("小分類コードNoの関連付けを行ってください。"),
                                   QStringLiteral("SELECT GROUP_CD, GROUP_ID, CLASS_ID, GROUP_ID AS PARENT_GROUP_ID "
                                                  "FROM T_GROUP ORDER BY 1, 2"),
                                   QStringLiteral("T_GROUP")};
    if (kind == ImportKinds::Tenpo) return &tenpo;
    if (kind == ImportKinds::Class) return &klass;
    if (kind == ImportKinds::Group) return &group;
    if (kind == ImportKinds::Syohin) return &syohin;
    return nullptr;
}

} // namespace

class TImportEngine::MasterRun final : public TImportEngine::Run {
public:
    explicit MasterRun(TImportEngine &engine) : Run(engine), mk(*masterKind(engine.kind)) {}

    bool check(ImportResult &r) override
    {
        cCode = e.column(mk.codeColumn);
        if (!cCode) return refuse(r, QStringLiteral("コードNoの関連付けを行ってください。"));
        if (!mk.parentColumn.isEmpty()) {
            cParent = e.column(mk.parentColumn);
            if (!cParent) return refuse(r, mk.parentMissing);
        }
        return true;
    }

    bool resolve(Connection &c, ImportResult &) override
    {
        // The codes of the master stay as the run reads them until it ends: a
        // record saved meanwhile on another workstation with a code of the
        // file is waited for here and then found, not registered twice.
        LockMasterCodes(c, mk.table);
        if (cParent) parents = readCodes(c, mk.parentCodes);
        QStringList names, marks;
        for (const MasterParam &p : mk.insert) {
            names << p.name;
            marks << QStringLiteral("?");
        }
        ins = c.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(mk.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        exists = c.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(mk.idColumn, mk.table, mk.codeColumn));
        if (e.overwrite) prepareOverwrite(c);
        return true;
    }

    bool record(const CsvTextReader &reader, qint64 n, Failure &f) override
    {
        this->reader = &reader;
        this->n = n;
        // Every record draws an identifier, also one that is then skipped or overwritten.
        key = e.m_m.SQLC_DB.nextId(mk.procedure);
        if (cParent && !readParent(f)) return false;
        if (!readCode(f)) return false;
        QVariantList values;
        for (const MasterParam &p : mk.insert) {
            if (p.type == ParamType::Key) values << key;
            else if (p.type == ParamType::Parent) values << (p.name == QLatin1String("CLASS_ID") ? classId : groupId);
            else if (p.name == mk.codeColumn) values << code;
            else {
                QVariant v;
                if (!plain(p.name, e.column(p.name), &v, f)) return false;
                values << v;
            }
        }
        exists.bindValue(0, code);
        Query held = Connection::run(exists);
        QString existing;
        int holders = 0;
        while (held.next())
            if (holders++ == 0) existing = held.value(0).toString();
        if (holders > 1) {
            f = {heldTwice(code, holders), cannotRead(n, *cCode, reader.value(cCode->tmpId))};
            return false;
        }
        try {
            if (existing.isEmpty()) {
                for (int i = 0; i < values.size(); ++i) ins.bindValue(i, values[i]);
                Connection::run(ins);
            } else if (e.overwrite && !sets.isEmpty()) {
                int i = 0;
                for (const Assignment &a : sets) {
                    QVariant v;
                    if (a.parent) v = a.column == QLatin1String("CLASS_ID") ? classId : groupId;
                    else if (a.column == mk.codeColumn) v = code;
                    else if (!plain(a.column, a.source, &v, f)) {
                        f.message = insertFailed(n);
                        return false;
                    }
                    upd.bindValue(i++, v);
                }
                upd.bindValue(i, existing);
                Connection::run(upd);
            }
        } catch (const DbError &x) {
            f = {QString(), DbFailureText(insertFailed(n), x.text())};
            return false;
        }
        return true;
    }

private:
    // The overwrite statement: every mapped column the kind knows, once, in file order.
    struct Assignment {
        QString column;              // the table's column
        const ImportColumn *source;  // the file column it comes from
        bool parent = false;
    };

    void prepareOverwrite(Connection &c)
    {
        QSet<QString> seen;
        for (const ImportColumn &col : e.mapping) {
            if (!col.mapped() || col.colCaption.isEmpty() || seen.contains(col.colName)) continue;
            seen.insert(col.colName);
            if (cParent && col.colName == cParent->colName) {
                sets << Assignment{QStringLiteral("CLASS_ID"), cParent, true};
                if (e.kind == ImportKinds::Syohin) sets << Assignment{QStringLiteral("GROUP_ID"), cParent, true};
            } else if (mk.updatable.contains(col.colName)) {
                sets << Assignment{col.colName, e.column(col.colName), false};
            }
        }
        if (sets.isEmpty()) return;
        QStringList parts;
        for (const Assignment &a : sets) parts << a.column + QStringLiteral(" = ?");
        upd = c.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(mk.table, parts.join(QStringLiteral(", ")), mk.idColumn));
    }

    // The parent's keys (CLASS_ID, and GROUP_ID of a product), locked for the run.
    bool readParent(Failure &f)
    {
        const MasterKeys *p = lookUp(parents, *cParent, reader->value(cParent->tmpId), 10, n, f);
        if (!p) return false;
        classId = p->classId;
        groupId = p->groupId;
        QString err;
        if (!e.lockOnce(e.m_m.SQLC_DB, mk.parentTable, p->id, &err)) {
            f = {err, insertFailed(n)};
            return false;
        }
        return true;
    }

    // The code: trimmed, not empty, within its length, as it will be stored.
    bool readCode(Failure &f)
    {
        const QString &raw = reader->value(cCode->tmpId);
        code = ImportRules::Trim(raw);
        code.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (code.isEmpty()) {
            f = {QString(), cannotRead(n, *cCode, raw)};
            return false;
        }
        // Never wider than the code column, whatever the catalogue says: the
        // code is looked up and stored there.
        const int width = TableColumns::size(mk.table, mk.codeColumn);
        const int limit = cCode->importLength > 0 ? qMin(cCode->importLength, width) : width;
        if (limit > 0 && cp932Length(code) > limit) {
            f = {tooLong(code, limit), cannotRead(n, *cCode, raw)};
            return false;
        }
        return true;
    }

    // The value of a plain (not key, not parent) column by its rules.
    bool plain(const QString &name, const ImportColumn *col, QVariant *out, Failure &f) const
    {
        if (!col) {
            *out = name == QLatin1String("TANKA") ? nullDouble() : nullText();
            return true;
        }
        const QString &raw = reader->value(col->tmpId);
        if (col->colKubun == QLatin1String("数値") || name == QLatin1String("TANKA")) {
            std::optional<Money> v;
            if (!readNumber(*col, raw, n, &v, f)) return false;
            *out = v ? QVariant(v->toDouble()) : nullDouble();
            return true;
        }
        if (col->colKubun == QLatin1String("日付")) {
            QDate d;
            if (!readDate(*col, raw, n, &d, f)) return false;
            *out = d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : nullStamp();
            return true;
        }
        QString s = ImportRules::Cut(ImportRules::Trim(raw), col->importLength > 0 ? col->importLength : 255);
        if (name != QLatin1String("BIKOU")) s.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        *out = name == QLatin1String("ACTIVE_FLG") ? ImportRules::ActiveFlag(s) : orNullText(s);
        return true;
    }

    const MasterKind &mk;
    const ImportColumn *cCode = nullptr, *cParent = nullptr;
    CodeTable parents;
    QList<Assignment> sets;
    Prepared ins, exists, upd;
    // The record being read.
    const CsvTextReader *reader = nullptr;
    qint64 n = 0;
    QString key, code, classId, groupId;
};

// ---- The run of a kind ---------------------------------------------------------------------------

ImportResult TImportEngine::run()
{
    m_locked.clear();
    std::unique_ptr<Run> r;
    if (kind == ImportKinds::Uriage) r = std::make_unique<UriageRun>(*this);
    else if (ImportKinds::IsMaster(kind)) r = std::make_unique<MasterRun>(*this);
    if (!r) {
        ImportResult none;
        none.status = ImportResult::NoMapping;   // a kind that matches none runs nothing
        return none;
    }
    const ImportResult result = execute(*r);
    m_cancel = false;
    return result;
}

void TImportEngine::cancel()
{
    m_cancel = true;
    if (m_watch) m_watch->drop();
}

ImportResult TImportEngine::runApart()
{
    Connection &c = m_m.SQLC_DB;
    QThread *home = QThread::currentThread();
    // The connection's watch (the main data module keeps one), else one of
    // the run's own.
    std::optional<AnswerWatch> own;
    if (!c.watch()) own.emplace(c);
    m_watch = c.watch();
    // The run's thread reports here; this thread's events answer the windows
    // meanwhile, until the run's thread says it has ended. The program's own
    // work (an activation, a list's read) waits for the run's end, and a
    // statement begun on this thread on the connection the run has is
    // refused (Connection::handTo).
    QObject loop;
    std::atomic<bool> ended{false};
    std::atomic<qint64> done{0};
    std::atomic<bool> going{false};
    const auto startHere = onStart;
    const auto progressHere = onProgress;
    onStart = [&](qint64 total) {
        QMetaObject::invokeMethod(
            &loop,
            [&, total] {
                going = true;
                if (startHere) startHere(total);
            },
            Qt::QueuedConnection);
    };
    onProgress = [&](qint64 n) {
        done = n;
        return !m_cancel.load();
    };
    QTimer progress;
    progress.setInterval(40);
    QObject::connect(&progress, &QTimer::timeout, &loop, [&] {
        if (going && progressHere && !progressHere(done)) cancel();
    });
    ImportResult result;
    const auto hook = Connection::statementHook();
    QThread *worker = QThread::create([&] {
        Connection::setStatementHook(hook);
        try {
            result = run();
        } catch (const std::exception &e) {
            result = ImportResult();
            result.status = ImportResult::Failed;
            result.messages << ImportMessage{Prompter::Error, DbFailureText(kRunFailed, QString::fromLocal8Bit(e.what()))};
        }
        Connection::setStatementHook({});
        c.handTo(home);
        ended = true;
        MainWait::wake();
    });
    c.handTo(worker);
    worker->start();
    progress.start();
    MainWait::until([&] { return ended.load(); });
    progress.stop();
    worker->wait();
    delete worker;
    if (going && progressHere) progressHere(done);
    m_watch = nullptr;
    m_cancel = false;
    onStart = startHere;
    onProgress = progressHere;
    return result;
}
