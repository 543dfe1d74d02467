#include "records/ImportEngine.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>

#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "data/TextBytes.h"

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

QString insertFailed(qint64 n) { return QString::number(n) + QStringLiteral("行の読込みに失敗しました。"); }

QString notFound(const QString &code) { return QStringLiteral("コードNo '") + code + QStringLiteral("' は登録されていません。"); }

QString tooLong(const QString &code, int bytes)
{
    return QStringLiteral("コードNo '") + code + QStringLiteral("' は") + QString::number(bytes) +
           QStringLiteral("バイトを超えています。");
}

QString busyText()
{
    return QStringLiteral("ほかの更新処理を実行中のため、インポートできません。\r\nしばらくしてからもう一度実行してください。");
}

// code -> row of a lookup copy
QHash<QString, int> indexOf(const Dataset &ds, const QString &codeField)
{
    QHash<QString, int> h;
    const int f = ds.fieldIndex(codeField);
    if (f < 0) return h;
    const int n = ds.recordCount();
    h.reserve(n);
    for (int r = 0; r < n; ++r) {
        const QString cd = ds.valueAt(r, f).toString();
        if (!cd.isEmpty() && !h.contains(cd)) h.insert(cd, r);
    }
    return h;
}

QString valueOf(const Dataset &ds, int row, const QString &field)
{
    const int f = ds.fieldIndex(field);
    return f < 0 ? QString() : ds.valueAt(row, f).toString();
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
    QSqlQuery q = c.exec(QStringLiteral("SELECT COL_ID, COL_NAME, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH, ZENKAI "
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
            *error = e.text();
        }
        return false;
    };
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

ImportResult TImportEngine::run()
{
    m_locked.clear();
    if (kind == ImportKinds::Uriage) return runUriage();
    if (ImportKinds::IsMaster(kind)) return runMaster();
    ImportResult r;
    r.status = ImportResult::NoMapping;   // a kind that matches none runs nothing
    return r;
}

namespace {

// The common start of a run: the file, the mapping and its first check.
bool startChecks(const QString &path, const QList<ImportColumn> &mapping, ImportResult &r)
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
    bool any = false;
    for (const ImportColumn &c : mapping) any = any || c.mapped();
    if (!any) {
        r.status = ImportResult::Refused;
        r.messages << ImportMessage{Prompter::Warning, QStringLiteral("読込む項目の関連付けを行ってください。")};
        return false;
    }
    return true;
}

bool refuse(ImportResult &r, const QString &text)
{
    r.status = ImportResult::Refused;
    r.messages << ImportMessage{Prompter::Warning, text};
    return false;
}

bool openReader(CsvTextReader &reader, const QString &path, ImportResult &r)
{
    if (reader.open(path)) {
        r.total = reader.countRecords();
        if (r.total >= 0) return true;
    }
    r.status = ImportResult::Unreadable;
    r.messages << ImportMessage{Prompter::Error, reader.errorText()};
    return false;
}

// A record's failure: the error's own text (plain) and the message naming it.
void failRecord(ImportResult &r, const QString &own, const QString &message)
{
    r.status = ImportResult::Failed;
    if (!own.isEmpty()) r.messages << ImportMessage{Prompter::Plain, own};
    r.messages << ImportMessage{Prompter::Error, message};
}

// The reader's error in the middle of the file (encoding, quotes, read error).
void failReader(ImportResult &r, const CsvTextReader &reader)
{
    r.status = ImportResult::Failed;
    r.messages << ImportMessage{Prompter::Error, reader.errorText()};
}

} // namespace

ImportResult TImportEngine::runUriage()
{
    ImportResult r;
    if (!startChecks(path, mapping, r)) return r;
    const QString hasu = m_lookup.HASU_SYORI();
    const Dataset &tenpo = m_lookup.CDS_T_TENPO;
    const Dataset &syohin = m_lookup.CDS_T_SYOHIN;
    const int stores = tenpo.isOpen() ? tenpo.recordCount() : 0;
    const ImportColumn *cTenpo = column(QStringLiteral("TENPO_CD"));
    const ImportColumn *cSyohin = column(QStringLiteral("SYOHIN_CD"));
    const ImportColumn *cDate = column(QStringLiteral("URIAGE_DATE"));
    const ImportColumn *cSu = column(QStringLiteral("SU"));
    const ImportColumn *cTanka = column(QStringLiteral("TANKA"));
    const ImportColumn *cBikou = column(QStringLiteral("BIKOU"));
    if (stores > 1 && !cTenpo)
        return refuse(r, m_lookup.TenpoWord() + QStringLiteral("コードNoの関連付けを行ってください。")), r;
    if (!cSyohin) return refuse(r, m_lookup.SyohinWord() + QStringLiteral("コードNoの関連付けを行ってください。")), r;
    if (!cDate) return refuse(r, QStringLiteral("日付の関連付けを行ってください。")), r;

    CsvTextReader reader(format);
    if (!openReader(reader, path, r)) return r;

    Connection &c = m_m.SQLC_DB;
    if (c.inTransaction()) {
        r.status = ImportResult::Busy;
        r.messages << ImportMessage{Prompter::Warning, busyText()};
        return r;
    }

    // The masters by code, once per run.
    const QHash<QString, int> tenpoRows = indexOf(tenpo, QStringLiteral("TENPO_CD"));
    const QHash<QString, int> syohinRows = indexOf(syohin, QStringLiteral("SYOHIN_CD"));
    const int fTenpoId = tenpo.fieldIndex(QStringLiteral("TENPO_ID"));
    const int fSyohinId = syohin.fieldIndex(QStringLiteral("SYOHIN_ID"));
    const int fClassId = syohin.fieldIndex(QStringLiteral("CLASS_ID"));
    const int fGroupId = syohin.fieldIndex(QStringLiteral("GROUP_ID"));
    const QString onlyStore = stores == 1 ? tenpo.valueAt(0, fTenpoId).toString() : QString();

    try {
        Transaction t(c);
        if (!m_m.INDEX_DEACTIVE_URIAGE()) {
            t.rollback();
            r.status = ImportResult::Failed;
            r.messages << ImportMessage{Prompter::Error, QStringLiteral("売上データのINDEX停止に失敗しました。")};
            return r;
        }
        if (onStart) onStart(r.total);
        // The identifier procedure runs once per record inside the insert
        // itself (its number as ten digits), sparing a round trip per record.
        QSqlQuery ins = c.prepare(QStringLiteral(
            "INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, CLASS_ID, GROUP_ID, "
            "SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) VALUES ("
            "(SELECT LPAD(NEW_ID, 10, '0') FROM STR_GET_URIAGE_ID), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));

        auto code = [&](const ImportColumn &col, const QString &raw, const QHash<QString, int> &rows, int *row,
                        Failure *f) {
            const QString s = ImportRules::Trim(raw);
            if (s.isEmpty()) {
                *f = {QString(), cannotRead(reader.recordNumber(), col, raw)};
                return false;
            }
            if (col.importLength > 0 && cp932Length(s) > col.importLength) {
                *f = {tooLong(s, col.importLength), cannotRead(reader.recordNumber(), col, raw)};
                return false;
            }
            const auto it = rows.constFind(s);
            if (it == rows.cend()) {
                *f = {notFound(s), cannotRead(reader.recordNumber(), col, raw)};
                return false;
            }
            *row = it.value();
            return true;
        };
        auto number = [&](const ImportColumn *col, QVariant *out, Money *m, Failure *f) {
            *m = Money();
            if (!col) { *out = nullDouble(); return true; }
            const QString &raw = reader.value(col->tmpId);
            bool ok = true;
            const std::optional<Money> n = ImportRules::Number(raw, &ok);
            if (!ok) {
                *f = {QStringLiteral("'") + ImportRules::Trim(raw) + QStringLiteral("' は有効な数値ではありません。"),
                      cannotRead(reader.recordNumber(), *col, raw)};
                return false;
            }
            if (n) { *m = *n; *out = n->toDouble(); }
            else *out = nullDouble();
            return true;
        };

        qint64 n = 0;
        while (reader.next()) {
            n = reader.recordNumber();
            Failure f;
            bool ok = true;
            // store
            QString tenpoId = onlyStore;
            QVariant vTenpo = nullText();
            if (stores == 1) vTenpo = onlyStore;
            else if (stores > 1) {
                int row = -1;
                ok = code(*cTenpo, reader.value(cTenpo->tmpId), tenpoRows, &row, &f);
                if (ok) {
                    tenpoId = tenpo.valueAt(row, fTenpoId).toString();
                    vTenpo = tenpoId;
                }
            }
            // date
            QDate date;
            if (ok) {
                const QString &raw = reader.value(cDate->tmpId);
                const QString s = ImportRules::Trim(raw);
                if (s.isEmpty()) {
                    ok = false;
                    f = {QString(), cannotRead(n, *cDate, raw)};
                } else if (!(date = ImportRules::Date(s)).isValid()) {
                    ok = false;
                    f = {QStringLiteral("'") + s + QStringLiteral("' は有効な日付ではありません。"),
                         cannotRead(n, *cDate, raw)};
                }
            }
            // product
            int prow = -1;
            if (ok) ok = code(*cSyohin, reader.value(cSyohin->tmpId), syohinRows, &prow, &f);
            // quantity, unit price
            Money su, tanka;
            QVariant vSu, vTanka;
            if (ok) ok = number(cSu, &vSu, &su, &f);
            if (ok) ok = number(cTanka, &vTanka, &tanka, &f);
            if (!ok) {
                t.rollback();
                failRecord(r, f.own, f.message);
                r.records = n - 1;
                return r;
            }
            QString pid = syohin.valueAt(prow, fSyohinId).toString();
            QString err;
            if (!lockOnce(c, QStringLiteral("T_TENPO"), tenpoId, &err) ||
                !lockOnce(c, QStringLiteral("T_SYOHIN"), pid, &err)) {
                t.rollback();
                failRecord(r, err, insertFailed(n));
                r.records = n - 1;
                return r;
            }
            QVariant vBikou = nullText();
            if (cBikou) {
                const QString b = ImportRules::Cut(ImportRules::Trim(reader.value(cBikou->tmpId)), cBikou->importLength > 0 ? cBikou->importLength : 400);
                if (!b.isEmpty()) vBikou = b;
            }
            const Money amount = Money::byRule(hasu, Money::multiply(su, tanka));

            const QString classId = syohin.valueAt(prow, fClassId).toString();
            const QString groupId = syohin.valueAt(prow, fGroupId).toString();
            ins.bindValue(0, vTenpo);
            ins.bindValue(1, QDateTime(date, QTime(0, 0)));
            ins.bindValue(2, ImportRules::Yobi(date));
            ins.bindValue(3, date.year());
            ins.bindValue(4, date.month());
            ins.bindValue(5, classId.isEmpty() ? nullText() : QVariant(classId));
            ins.bindValue(6, groupId.isEmpty() ? nullText() : QVariant(groupId));
            ins.bindValue(7, pid);
            ins.bindValue(8, vSu);
            ins.bindValue(9, vTanka);
            ins.bindValue(10, amount.toDouble());
            ins.bindValue(11, vBikou);
            try {
                Connection::run(ins);
            } catch (const DbError &e) {
                t.rollback();
                failRecord(r, e.text(), insertFailed(n));
                r.records = n - 1;
                return r;
            }
            r.records = n;
            if (onProgress && !onProgress(n)) {
                t.rollback();
                r.status = ImportResult::Cancelled;
                return r;
            }
        }
        if (reader.error() != CsvTextReader::Error::None) {
            t.rollback();
            failReader(r, reader);
            return r;
        }
        ins.finish();
        if (!m_m.INDEX_ACTIVE_URIAGE()) {
            t.rollback();
            r.status = ImportResult::Failed;
            r.messages << ImportMessage{Prompter::Error, QStringLiteral("売上データのINDEX作成に失敗しました。")};
            return r;
        }
        t.commit();
    } catch (const DbError &e) {
        // The transaction rolled back as it went out of scope.
        r.status = ImportResult::Failed;
        r.messages << ImportMessage{Prompter::Error, e.text()};
        return r;
    }
    m_m.MODIFY_FLG_ON();
    r.status = ImportResult::Committed;
    return r;
}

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
};

const MasterKind *masterKind(const QString &kind)
{
    static const MasterKind tenpo{QStringLiteral("T_TENPO"), QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_CD"),
                                  QStringLiteral("STR_GET_TENPO_ID"),
                                  {{QStringLiteral("TENPO_ID"), ParamType::Key},
                                   {QStringLiteral("TENPO_CD"), ParamType::Text},
                                   {QStringLiteral("TENPO_NAME"), ParamType::Text},
                                   {QStringLiteral("BIKOU"), ParamType::Text}},
                                  {QStringLiteral("TENPO_CD"), QStringLiteral("TENPO_NAME"), QStringLiteral("BIKOU"),
                                   QStringLiteral("ACTIVE_FLG")}};
    static const MasterKind klass{QStringLiteral("T_CLASS"), QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_CD"),
                                  QStringLiteral("STR_GET_CLASS_ID"),
                                  {{QStringLiteral("CLASS_ID"), ParamType::Key},
                                   {QStringLiteral("CLASS_CD"), ParamType::Text},
                                   {QStringLiteral("CLASS_NAME"), ParamType::Text},
                                   {QStringLiteral("BIKOU"), ParamType::Text}},
                                  {QStringLiteral("CLASS_CD"), QStringLiteral("CLASS_NAME"), QStringLiteral("BIKOU")}};
    static const MasterKind group{QStringLiteral("T_GROUP"), QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_CD"),
                                  QStringLiteral("STR_GET_GROUP_ID"),
                                  {{QStringLiteral("GROUP_ID"), ParamType::Key},
                                   {QStringLiteral("GROUP_CD"), ParamType::Text},
                                   {QStringLiteral("GROUP_NAME"), ParamType::Text},
                                   {QStringLiteral("CLASS_ID"), ParamType::Parent},
                                   {QStringLiteral("BIKOU"), ParamType::Text}},
                                  {QStringLiteral("GROUP_CD"), QStringLiteral("GROUP_NAME"), QStringLiteral("BIKOU")}};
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
                                    QStringLiteral("TANKA"), QStringLiteral("BIKOU"), QStringLiteral("ACTIVE_FLG")}};
    if (kind == ImportKinds::Tenpo) return &tenpo;
    if (kind == ImportKinds::Class) return &klass;
    if (kind == ImportKinds::Group) return &group;
    if (kind == ImportKinds::Syohin) return &syohin;
    return nullptr;
}

} // namespace

ImportResult TImportEngine::runMaster()
{
    ImportResult r;
    const MasterKind *mk = masterKind(kind);
    if (!startChecks(path, mapping, r)) return r;
    const ImportColumn *cCode = column(mk->codeColumn);
    if (!cCode) return refuse(r, QStringLiteral("コードNoの関連付けを行ってください。")), r;
    const ImportColumn *cParent = nullptr;
    if (kind == ImportKinds::Group) {
        cParent = column(QStringLiteral("CLASS_CD"));
        if (!cParent) return refuse(r, QStringLiteral("大分類コードNoの関連付けを行ってください。")), r;
    } else if (kind == ImportKinds::Syohin) {
        cParent = column(QStringLiteral("GROUP_CD"));
        if (!cParent) return refuse(r, QStringLiteral("小分類コードNoの関連付けを行ってください。")), r;
    }

    CsvTextReader reader(format);
    if (!openReader(reader, path, r)) return r;

    Connection &c = m_m.SQLC_DB;
    if (c.inTransaction()) {
        r.status = ImportResult::Busy;
        r.messages << ImportMessage{Prompter::Warning, busyText()};
        return r;
    }

    // Parents by code in the lookup copies.
    const Dataset &parents = kind == ImportKinds::Group ? m_lookup.CDS_T_CLASS : m_lookup.CDS_T_GROUP;
    const QHash<QString, int> parentRows =
        cParent ? indexOf(parents, kind == ImportKinds::Group ? QStringLiteral("CLASS_CD") : QStringLiteral("GROUP_CD"))
                : QHash<QString, int>();

    // The overwrite statement: every mapped column the kind knows, once, in file order.
    struct Assignment {
        QString column;             // the table's column
        const ImportColumn *source; // the file column it comes from
        bool parent = false;
    };
    QList<Assignment> sets;
    if (overwrite) {
        QSet<QString> seen;
        for (const ImportColumn &col : mapping) {
            if (!col.mapped() || col.colCaption.isEmpty() || seen.contains(col.colName)) continue;
            seen.insert(col.colName);
            if (cParent && col.colName == cParent->colName) {
                sets << Assignment{QStringLiteral("CLASS_ID"), cParent, true};
                if (kind == ImportKinds::Syohin) sets << Assignment{QStringLiteral("GROUP_ID"), cParent, true};
            } else if (mk->updatable.contains(col.colName)) {
                sets << Assignment{col.colName, column(col.colName), false};
            }
        }
    }

    try {
        Transaction t(c);
        if (onStart) onStart(r.total);
        QStringList names, marks;
        for (const MasterParam &p : mk->insert) {
            names << p.name;
            marks << QStringLiteral("?");
        }
        QSqlQuery ins = c.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(mk->table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        QSqlQuery exists = c.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                         .arg(mk->idColumn, mk->table, mk->codeColumn));
        QSqlQuery upd;
        if (overwrite && !sets.isEmpty()) {
            QStringList parts;
            for (const Assignment &a : sets) parts << a.column + QStringLiteral(" = ?");
            upd = c.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                .arg(mk->table, parts.join(QStringLiteral(", ")), mk->idColumn));
        }

        // The value of a plain (not key, not parent) column by its rules;
        // false with *f on a conversion error.
        auto plain = [&](const QString &name, const ImportColumn *col, QVariant *out, Failure *f) {
            if (!col) { *out = name == QLatin1String("TANKA") ? nullDouble() : nullText(); return true; }
            const QString &raw = reader.value(col->tmpId);
            if (col->colKubun == QLatin1String("数値") || name == QLatin1String("TANKA")) {
                bool ok = true;
                const std::optional<Money> n = ImportRules::Number(raw, &ok);
                if (!ok) {
                    *f = {QStringLiteral("'") + ImportRules::Trim(raw) + QStringLiteral("' は有効な数値ではありません。"),
                          cannotRead(reader.recordNumber(), *col, raw)};
                    return false;
                }
                *out = n ? QVariant(n->toDouble()) : nullDouble();
                return true;
            }
            if (col->colKubun == QLatin1String("日付")) {
                const QString s = ImportRules::Trim(raw);
                if (s.isEmpty()) { *out = nullStamp(); return true; }
                const QDate d = ImportRules::Date(s);
                if (!d.isValid()) {
                    *f = {QStringLiteral("'") + s + QStringLiteral("' は有効な日付ではありません。"),
                          cannotRead(reader.recordNumber(), *col, raw)};
                    return false;
                }
                *out = QDateTime(d, QTime(0, 0));
                return true;
            }
            QString s = ImportRules::Cut(ImportRules::Trim(raw), col->importLength > 0 ? col->importLength : 255);
            if (name != QLatin1String("BIKOU")) s.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            if (name == QLatin1String("ACTIVE_FLG")) { *out = ImportRules::ActiveFlag(s); return true; }
            *out = s.isEmpty() ? nullText() : QVariant(s);
            return true;
        };
        // The parent's keys: CLASS_ID (and GROUP_ID of a product).
        auto parent = [&](QString *classId, QString *groupId, Failure *f) {
            const QString &raw = reader.value(cParent->tmpId);
            const QString s = ImportRules::Trim(raw);
            if (s.isEmpty()) {
                *f = {QString(), cannotRead(reader.recordNumber(), *cParent, raw)};
                return false;
            }
            if (cp932Length(s) > 10) {
                *f = {tooLong(s, 10), cannotRead(reader.recordNumber(), *cParent, raw)};
                return false;
            }
            const auto it = parentRows.constFind(s);
            if (it == parentRows.cend()) {
                *f = {notFound(s), cannotRead(reader.recordNumber(), *cParent, raw)};
                return false;
            }
            *classId = valueOf(parents, it.value(), QStringLiteral("CLASS_ID"));
            if (groupId) *groupId = valueOf(parents, it.value(), QStringLiteral("GROUP_ID"));
            return true;
        };

        while (reader.next()) {
            const qint64 n = reader.recordNumber();
            Failure f;
            bool ok = true;
            const QString key = c.nextId(mk->procedure);
            QString classId, groupId;
            if (cParent) {
                ok = parent(&classId, kind == ImportKinds::Syohin ? &groupId : nullptr, &f);
                if (ok) {
                    QString err;
                    const bool isGroup = kind == ImportKinds::Syohin;
                    if (!lockOnce(c, isGroup ? QStringLiteral("T_GROUP") : QStringLiteral("T_CLASS"),
                                  isGroup ? groupId : classId, &err)) {
                        ok = false;
                        f = {err, insertFailed(n)};
                    }
                }
            }
            // The code: trimmed, not empty, within its length, as it will be stored.
            QString code;
            if (ok) {
                const QString &raw = reader.value(cCode->tmpId);
                code = ImportRules::Trim(raw);
                code.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
                if (code.isEmpty()) {
                    ok = false;
                    f = {QString(), cannotRead(n, *cCode, raw)};
                } else if (cCode->importLength > 0 && cp932Length(code) > cCode->importLength) {
                    ok = false;
                    f = {tooLong(code, cCode->importLength), cannotRead(n, *cCode, raw)};
                }
            }
            QVariantList values;
            if (ok) {
                for (const MasterParam &p : mk->insert) {
                    if (p.type == ParamType::Key) values << key;
                    else if (p.type == ParamType::Parent)
                        values << (p.name == QLatin1String("CLASS_ID") ? classId : groupId);
                    else if (p.name == mk->codeColumn) values << code;
                    else {
                        QVariant v;
                        if (!plain(p.name, column(p.name), &v, &f)) { ok = false; break; }
                        values << v;
                    }
                }
            }
            QString existing;
            if (ok) {
                exists.bindValue(0, code);
                Connection::run(exists);
                if (exists.next()) existing = exists.value(0).toString();
                exists.finish();
            }
            if (ok && existing.isEmpty()) {
                for (int i = 0; i < values.size(); ++i) ins.bindValue(i, values[i]);
                try {
                    Connection::run(ins);
                } catch (const DbError &e) {
                    ok = false;
                    f = {e.text(), insertFailed(n)};
                }
            } else if (ok && overwrite && !sets.isEmpty()) {
                int i = 0;
                for (const Assignment &a : sets) {
                    QVariant v;
                    if (a.parent) v = a.column == QLatin1String("CLASS_ID") ? classId : groupId;
                    else if (a.column == mk->codeColumn) v = code;
                    else if (!plain(a.column, a.source, &v, &f)) {
                        ok = false;
                        f.message = insertFailed(n);
                        break;
                    }
                    upd.bindValue(i++, v);
                }
                if (ok) {
                    upd.bindValue(i, existing);
                    try {
                        Connection::run(upd);
                    } catch (const DbError &e) {
                        ok = false;
                        f = {e.text(), insertFailed(n)};
                    }
                }
            }
            if (!ok) {
                t.rollback();
                failRecord(r, f.own, f.message);
                r.records = n - 1;
                return r;
            }
            r.records = n;
            if (onProgress && !onProgress(n)) {
                t.rollback();
                r.status = ImportResult::Cancelled;
                return r;
            }
        }
        if (reader.error() != CsvTextReader::Error::None) {
            t.rollback();
            failReader(r, reader);
            return r;
        }
        t.commit();
    } catch (const DbError &e) {
        r.status = ImportResult::Failed;
        r.messages << ImportMessage{Prompter::Error, e.text()};
        return r;
    }
    r.status = ImportResult::Committed;
    return r;
}
