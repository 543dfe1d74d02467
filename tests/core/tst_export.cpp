/*
 * Runs the CSV, workbook and chart exports of DM_p and the Exporter functions beneath them, and
 * checks the bytes, cells, messages and files that come out. The desktop is replaced by hooks: a
 * save chooser that records its request and answers m_nextPath, a document opener that records the
 * path it is given, and a prompter whose texts are read back. initTestCase installs the hooks and
 * points the cache folder into the test's temporary folder before an export runs, and init gives
 * the next test fresh records. The folder, the registry file and the hooks are shared by all
 * tests, so a test that changes a hook puts it back.
 */
#include <QtTest>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>

#include <QDirIterator>
#include <QScopeGuard>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "MountSpace.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Exporter.h"
#include "core/Fgraph_size.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Dataset.h"
#include "data/ModelRoles.h"
#include "platform/TRegistry.h"

namespace {
// The stub opener's usual answer. With it an export leaves the workbook in the workbook folder and
// shows neither a message nor a save dialog; a default-made Opening is used instead where no
// application is to be found.
const DesktopApps::Opening kOpened{DesktopApps::Opening::Opened, {}, {}};
// The warning expected before the save dialog when the opener reports no application. Two tests
// compare it whole, line break included.
const QString kNoApplication =
    QStringLiteral("Excelファイルを開くアプリケーションが見つかりません。\r\nファイルの保存先を指定してください。");

// A table with edit values and display texts of its own (numbers shown with
// thousands separators), as the dataset models give them.
class TableModel : public QAbstractTableModel {
public:
    // One column: a field name, a title whose ";" marks a line break, and the edit values from the
    // top row down. The tests fill it by position, so the order of the fields matters.
    struct Col {
        QString field, title;
        QList<QVariant> values;
        int decimals = -1; // -1: text, else numbers shown with that many decimals
    };
    QList<Col> cols;
    // Set by hand, not taken from the value lists; a list may be shorter than this.
    int rows = 0;

    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(cols.size()); }
    // The edit role gives the stored value and the display role its text, so a test can tell which
    // of the two an export took: 1234.0 with decimals 0 is 1234 for editing and "1,234" on
    // display. The index is not checked; its column must lie within cols.
    QVariant data(const QModelIndex &i, int role) const override
    {
        const Col &c = cols[i.column()];
        // A row past the end of the list reads as null, not as an access out of range.
        const QVariant v = i.row() < c.values.size() ? c.values[i.row()] : QVariant();
        if (role == Qt::EditRole) return v;
        if (role == Qt::DisplayRole) {
            if (c.decimals < 0 || v.isNull()) return Exporter::plainText(v);
            // The locale is fixed so that the separators are "," and "." whatever locale the test
            // runs under.
            return QLocale(QLocale::English).toString(v.toDouble(), 'f', c.decimals);
        }
        return {};
    }
    // Title and field name go out under separate roles, so one column answers both "コードNo" and
    // "TENPO_CD". The vertical header has nothing to give.
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) return cols[s].title;
        if (role == KivunaRole::FieldNameRole) return cols[s].field;
        return {};
    }
};

// Any number of rows at no cost, for the size limits.
class HugeModel : public QAbstractTableModel {
public:
    // Set these before the model goes to a grid: they are plain fields, and a later change would
    // signal nothing to a view.
    int rows = 0, columns = 1;
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex &, int role) const override { return role == Qt::DisplayRole ? QVariant(1) : QVariant(); }
};

// fromHex() skips characters that are not hex digits, so a slip in a literal gives other bytes
// rather than an error.
QByteArray hex(const char *digits) { return QByteArray::fromHex(digits); }

// Text the code page holds, through the codec directly.
QByteArray sj(const QString &s)
{
    // The expected bytes come from Qt's converter, not from Exporter::toCp932, so the two check
    // each other. Shift_JIS is looked up by name because it is not among Qt's built-in encodings.
    // Characters it cannot hold are kept out of the argument; callers add their "?" by hand.
    QStringEncoder e("Shift_JIS");
    return e.encode(s);
}

// Returns the texts in file order, because a cell of type "s" holds an index into this list. That
// works as long as a string has a single <t> element; several would shift the indexes after it.
// XML entities are not decoded.
QStringList sharedStrings(const QString &xlsx)
{
    QStringList out;
    const QString xml = QString::fromUtf8(UnzipPart(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    // [^<]* also matches line breaks, so a title such as "前年差\n累計" is captured whole.
    static const QRegularExpression re(QStringLiteral("<t[^>]*>([^<]*)</t>"));
    for (auto it = re.globalMatch(xml); it.hasNext();) out << it.next().captured(1);
    return out;
}

// Cell reference -> (type, value) of sheet 1.
QHash<QString, QPair<QString, QString>> sheetCellsOf(const QByteArray &sheetXml)
{
    QHash<QString, QPair<QString, QString>> cells;
    const QString xml = QString::fromUtf8(sheetXml);
    // The "/>" branch is tried first, for cells without content. Without it the match for an empty
    // cell would run on to the next "</c>" and swallow the cell after it. For such a cell group 4
    // stays empty, and so does the value.
    static const QRegularExpression re(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(/>|>(.*?)</c>)"));
    static const QRegularExpression typeRe(QStringLiteral("t=\"(\\w+)\""));
    static const QRegularExpression valRe(QStringLiteral("<v>([^<]*)</v>"));
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        const auto t = typeRe.match(m.captured(2));
        const auto v = valRe.match(m.captured(4));
        // The sheet format takes a cell without a t attribute as a number, hence "n". For example,
        // <c r="A4" s="2" t="s"><v>5</v></c> becomes A4 -> ("s", "5"). An empty cell is entered
        // too, with an empty value, so contains() tells it from a cell that is not there.
        cells.insert(m.captured(1), {t.hasMatch() ? t.captured(1) : QStringLiteral("n"), v.hasMatch() ? v.captured(1) : QString()});
    }
    return cells;
}

// Parsing is kept apart in sheetCellsOf so that a test can read the sheet once, delete the
// workbook and still examine the bytes.
QHash<QString, QPair<QString, QString>> sheetCells(const QString &xlsx)
{
    return sheetCellsOf(UnzipPart(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
}

// The permission bits of a file or folder.
int modeOf(const QString &path)
{
    struct stat st {};
    // -1 can equal no permission value, so a file that is missing makes the comparison in the test
    // fail.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The mask drops the file type and the special bits, so that the result compares directly with
    // values such as 0644.
    return int(st.st_mode & 0777);
}

// Replaces what the file held. Empty bytes succeed as 0 == 0 and leave an empty file, which is how
// the tests make lock files.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The lock file an office suite keeps beside a file it has open.
QString lockFileOf(const QString &path)
{
    // For /t/held.csv this gives /t/.~lock.held.csv#. The name starts with a dot, so a listing
    // shows it only when hidden files are asked for.
    return QFileInfo(path).absolutePath() + QStringLiteral("/.~lock.") + QFileInfo(path).fileName() + QLatin1Char('#');
}

// Another program that holds a lock on a file (flock) until it goes.
class LockHolder {
public:
    // flock takes the lock first and only then starts the shell, so the word "locked" proves that
    // the lock is in force when this returns true. The shell then waits in read and keeps the
    // lock. False means that flock did not start or did not get the lock in time.
    bool hold(const QString &path)
    {
        m_process.start(QStringLiteral("flock"), {QStringLiteral("-x"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                                                   QStringLiteral("echo locked; read x")});
        // A bound for a program that does not start, not a measure of time.
        return m_process.waitForReadyRead(30000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder()
    {
        // Closing the input ends the shell's read, and with the shell the lock goes. Waiting for
        // the end matters: code after the holder's scope may count on the file being free.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) m_process.kill();
    }

private:
    QProcess m_process;
};

// Every file below folder, hidden ones included, by its path from there.
QStringList filesBelow(const QString &folder)
{
    // A missing or empty folder gives an empty list. The folder must come without a trailing
    // slash, since its length plus one is cut off: "/t/place/a/b" below "/t/place" becomes "a/b".
    QStringList out;
    // Hidden files have to be listed because part files and lock files start with a dot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(folder.size() + 1);
    // A directory has no fixed order; sorted, lists taken before and after an export can be
    // compared.
    out.sort();
    return out;
}

// The double steps doubles away from value towards direction: binary noise
// as sums of doubles leave it.
double noisy(double value, double direction, int steps)
{
    // One step is the neighbouring double, the smallest error there can be. direction only says
    // which way to go: noisy(518.66, 0, 1) is the double just below 518.66. With no steps the
    // value comes back unchanged.
    for (int i = 0; i < steps; ++i) value = std::nextafter(value, direction);
    return value;
}
} // namespace

class TestExport : public QObject {
    Q_OBJECT
private:
    // Built with the test object, hence before initTestCase makes DM_p and before the registry is
    // first used.
    TestRegistryFile m_reg;
    // Holds the files the save chooser points at as well as the cache folder, and is deleted with
    // its contents when the test object goes.
    QTemporaryDir m_dir;
    // Held by pointer so that init can replace it and a test starts with no messages from the one
    // before.
    std::unique_ptr<ScriptedPrompter> m_prompt;
    TableModel m_model;
    // Paths the stub opener was given, in order; an empty list shows that no workbook was handed
    // over.
    QStringList m_opened;
    // What the exports asked of the save dialog, in order. Its size tells whether the dialog was
    // reached at all.
    QList<Exporter::SaveRequest> m_requests;
    // The save chooser's answer; empty stands for a cancelled dialog. init does not clear it, so a
    // test that reaches the dialog must set it first.
    QString m_nextPath;

    // Reads a value from the key under which the exports remember their folders. It goes through
    // DM_p and so works only between initTestCase and cleanupTestCase.
    QString regValue(const QString &name)
    {
        TRegistry r;
        r.OpenKey(DM_p->REG_KEY + QStringLiteral("\\DM_p"), true);
        return r.ReadString(name);
    }
    // A missing file and an empty one both give empty bytes, so tests that expect no file ask
    // QFile::exists instead.
    QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Workbooks go to the user's cache folder: here one of the test's own.
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
        // Made after XDG_CACHE_HOME is set, so that even its construction runs with the test's
        // cache folder.
        DM_p = new TDM_p;
        // The hook captures this and is kept by Exporter, outside the test object; cleanupTestCase
        // takes it out again.
        Exporter::setDocumentOpener([this](const QString &p) { m_opened << p; return kOpened; });
        Exporter::setSaveChooser([this](const Exporter::SaveRequest &r, QString *filter) {
            m_requests << r;
            // The caller may pass no filter pointer. Otherwise the first filter is reported as the
            // chosen one, as if the user had left the selection alone.
            if (filter) *filter = r.filters.value(0);
            return m_nextPath;
        });
        m_model.rows = 3;
        // The cells are picked for their edge cases: codes with leading zeros that must stay text,
        // quotes, a comma and a line break inside a cell, two characters that code page 932 lacks
        // (ñ and 😀), two it holds in its own way (〜 and ①), a title with ";" and a number column
        // that ends in null.
        m_model.cols = {
            {QStringLiteral("TENPO_CD"), QStringLiteral("コードNo"), {QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}},
            {QStringLiteral("TENPO_NAME"), QStringLiteral("店舗名"),
             {QStringLiteral("本店 \"中央\""), QStringLiteral("東,西\r\n支店"), QStringLiteral("売上ñ😀〜①")}},
            {QStringLiteral("URIAGE"), QStringLiteral("前年差;累計"), {1234.0, -5.5, QVariant()}, 0},
        };
    }
    // Qt Test calls this before each test function and again for each data row, so the records
    // hold one row's work only.
    void init()
    {
        // Destroys the old prompter before the new one is built. With the assignment alone the new
        // one would be built while the old one still lived, and the old one would be destroyed
        // last.
        m_prompt.reset();
        m_prompt = std::make_unique<ScriptedPrompter>();
        m_requests.clear();
        m_opened.clear();
    }
    void cleanupTestCase()
    {
        delete DM_p;
        // The hooks hold a pointer to this object, which goes away after the last test.
        Exporter::setSaveChooser(nullptr);
        Exporter::setDocumentOpener(nullptr);
    }

    void cp932_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("japanese") << QStringLiteral("売上") << hex("94848fe3");
        // The circled digits are an addition of code page 932 that the JIS X 0208 set does not
        // have, so plain Shift_JIS tables may miss them.
        QTest::newRow("NEC circled digit") << QStringLiteral("①") << hex("8740");
        QTest::newRow("IBM extension") << QStringLiteral("髙") << hex("fbfc");
        QTest::newRow("half-width kana") << QStringLiteral("ｱ") << hex("b1");
        // Code page 932 pairs the bytes 81 60 with U+FF5E, while this text has the similar U+301C.
        // Both must end up as the same bytes; csvOfAGrid relies on it when it expects "～" for the
        // model's "〜".
        QTest::newRow("wave dash variant") << QStringLiteral("〜") << hex("8160");
        QTest::newRow("not in the code page") << QStringLiteral("añb") << QByteArray("a?b");
        // One "?" stands for a whole character, not for half of a surrogate pair: the text is six
        // UTF-16 units long, but only four bytes come out.
        QTest::newRow("outside the BMP") << QStringLiteral("x😀𠀋y") << QByteArray("x??y");
    }
    void cp932()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Exporter::toCp932(text), bytes);
    }

    void csvOfAGrid()
    {
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        grid.setColumnVisible(0, false); // hidden columns are exported all the same
        const QByteArray csv = Exporter::csvOfColumns(Exporter::columnsOf(&grid));
        // Numbers are taken from the edit value, so 1234 has no separator and -5.5 is not rounded
        // as on display. The ";" of a title and the line break in a cell vanish, quotes are
        // doubled, null becomes "". In the last row ñ and 😀 are one "?" each, typed here because
        // sj() has no bytes for them.
        const QByteArray expected = sj(QStringLiteral("\"コードNo\",\"店舗名\",\"前年差累計\"\r\n"))
            + sj(QStringLiteral("\"001\",\"本店 \"\"中央\"\"\",\"1234\"\r\n"))
            + sj(QStringLiteral("\"002\",\"東,西支店\",\"-5.5\"\r\n"))
            + sj(QStringLiteral("\"003\",\"売上")) + "??" + sj(QStringLiteral("～①\",\"\"\r\n"));
        QCOMPARE(csv, expected);
    }

    // The fixed grid and the scrolling one go into one file: a line has the left grid's columns
    // first, then the right grid's, and both show the same rows.
    void csvExportFixThroughTheDialog()
    {
        TMultiTitleDBGrid left, right;
        left.setModel(&m_model);
        right.setModel(&m_model);
        left.setColumns({{QStringLiteral("TENPO_CD")}});
        // A column may bring a title of its own, which wins over the model's. TENPO_CD also stands
        // in the left grid; the export writes it twice rather than merging the two.
        right.setColumns({{QStringLiteral("URIAGE")}, {QStringLiteral("TENPO_CD"), QStringLiteral("再;掲")}});
        m_nextPath = m_dir.filePath(QStringLiteral("fix.csv"));
        QCOMPARE(DM_p->CSV_EXPORT_FIX(QStringLiteral("店舗別集計表"), &left, &right), m_nextPath);

        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].title, QStringLiteral("ファイルの保存"));
        QCOMPARE(m_requests[0].fileName, QStringLiteral("店舗別集計表.csv"));
        QCOMPARE(m_requests[0].filters, QStringList{QStringLiteral("CSVファイル (*.csv)")});
        QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("書込みが完了しました。")});
        // The folder of a finished export is remembered with its closing slash; the file name is
        // not part of it.
        QCOMPARE(regValue(QStringLiteral("CSV_EXPORT_DIR")), m_dir.path() + QLatin1Char('/'));

        // Splitting at "\n" leaves the "\r" at the end of a line, which is why the expected lines
        // carry one.
        const QList<QByteArray> lines = readAll(m_nextPath).split('\n');
        QCOMPARE(lines.value(0), sj(QStringLiteral("\"コードNo\",\"前年差累計\",\"再掲\"\r")));
        QCOMPARE(lines.value(1), QByteArray("\"001\",\"1234\",\"001\"\r"));

        // The next export starts in the remembered folder.
        m_nextPath.clear();
        // An empty answer from the chooser cancels the export, but the request has been recorded
        // by then, so the starting folder can still be checked.
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("x"), &left), QString());
        QCOMPARE(m_requests.last().directory, m_dir.path() + QLatin1Char('/'));
    }

    // A CSV file that cannot be written says why and where; a file of that
    // name stays as it was, and the folder is not remembered. A file that
    // another program holds (an office suite's lock file beside it) is
    // refused as one in use.
    void csvFileThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("chosen");   // in the test folder
        QTest::addColumn<QString>("message");  // %1: the test folder
        QTest::newRow("folder missing") << "missing/dir/a.csv"
                                        << "書込みに失敗しました。\r\nフォルダがありません。\r\n\r\nフォルダ：%1/missing/dir";
        QTest::newRow("a folder of that name") << "taken.csv"
                                               << "書込みに失敗しました。\r\n同じ名前のフォルダがあります。\r\n\r\nファイル：%1/taken.csv";
        QTest::newRow("held by another program") << "held.csv"
                                                 << "%1/held.csvは他のアプリケーションで使用されているので書き込めません。";
    }
    // Takes the folder listing and the remembered folder before the export and compares them after
    // it, which shows that the failure left no trace.
    void csvFileThatCannotBeWritten()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        // All the obstacles are set up for every data row, not just for the one that needs them;
        // the listings before and after then differ only by what the export did.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("taken.csv")));
        const QString held = m_dir.filePath(QStringLiteral("held.csv"));
        QVERIFY(writeFile(held, "old"));
        QVERIFY(writeFile(lockFileOf(held), {}));
        const QString before = regValue(QStringLiteral("CSV_EXPORT_DIR"));
        // Hidden entries are listed too, so that a part file whose name starts with a dot would be
        // noticed.
        const QStringList files = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        m_nextPath = m_dir.filePath(chosen);
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &grid), QString());
        QCOMPARE(m_prompt->texts(), QStringList{message.arg(m_dir.path())});
        QCOMPARE(m_prompt->shown().value(0).kind, Prompter::Error);
        QCOMPARE(readAll(held), QByteArray("old"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
        QCOMPARE(regValue(QStringLiteral("CSV_EXPORT_DIR")), before);

        // A grid without a model has nothing to export. The count below is still 1, from the
        // failure above, so this call has added no message.
        TMultiTitleDBGrid closed;
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &closed), QString());
        QCOMPARE(m_prompt->texts().size(), 1);
        // Clears the obstacles out of the shared folder for the next data row and for later tests.
        QFile::remove(lockFileOf(held));
        QFile::remove(held);
        QDir(m_dir.path()).rmdir(QStringLiteral("taken.csv"));
    }

    // A report that has not run (its dataset closed) exports nothing: no
    // dialog, no file, no message; once it ran, the rows go out.
    void closedDatasetExportsNothing()
    {
        TestDb db;
        // There is a row to be found, so if nothing is exported it is because the dataset is
        // closed, not because the table is empty.
        db.conn().exec(QStringLiteral("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES ('1', '001', '本店')"));
        Dataset ds(QStringLiteral("CDS_REPORT"));
        ds.setCommandText(QStringLiteral("SELECT TENPO_CD, TENPO_NAME FROM T_TENPO"));
        TMultiTitleDBGrid grid, right;
        grid.BindDataset(&ds);
        right.BindDataset(&ds);
        // A usable path is ready, so an export that reached the dialog by mistake would write the
        // file and be caught below.
        m_nextPath = m_dir.filePath(QStringLiteral("closed.csv"));
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &grid), QString());
        QCOMPARE(DM_p->CSV_EXPORT_FIX(QStringLiteral("a"), &grid, &right), QString());
        QCOMPARE(DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c")), QString());
        QCOMPARE(DM_p->EXCEL_EXPORT_FIX(&grid, &right, QStringLiteral("t"), QStringLiteral("c")), QString());
        QVERIFY(m_requests.isEmpty());
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_prompt->texts().isEmpty());
        QVERIFY(!QFile::exists(m_nextPath));

        // The same grid and the same call now give a file, which shows that only the closed
        // dataset had held them back.
        ds.open(db.conn());
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &grid), m_nextPath);
        QCOMPARE(readAll(m_nextPath).split('\n').value(1), sj(QStringLiteral("\"001\",\"本店\"\r")));
        QVERIFY(!DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c")).isEmpty());

        // The file and the completion message of the successful export must go, or the checks
        // after close() would find them.
        QFile::remove(m_nextPath);
        m_prompt->clear();
        ds.close();
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &grid), QString());
        QVERIFY(!QFile::exists(m_nextPath));
        QVERIFY(m_prompt->texts().isEmpty());
    }

    // The file keeps "?" for what the code page cannot hold, and the
    // completion message says how many characters that were.
    void completionCountsCharactersWrittenAsQuestionMarks()
    {
        const QString note = QStringLiteral("\r\n\r\n※CSVファイルの文字コード（シフトJIS）で表せない文字が%1文字あったため、「?」に置き換えて書き込みました。");
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        m_nextPath = m_dir.filePath(QStringLiteral("lost.csv"));
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &grid), m_nextPath);
        // Two characters of the model are lost, ñ and 😀. The surrogate pair counts once, and 〜 and
        // ① do not count because the code page has bytes for them.
        QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("書込みが完了しました。") + note.arg(2)});
        QVERIFY(readAll(m_nextPath).contains(sj(QStringLiteral("売上")) + "??"));

        QTableWidget t(1, 2);
        // 𠮷 lies outside the BMP: two UTF-16 units, but one character in the message. CSV_EXPORT2
        // is the export for string grids and keeps the same count.
        t.setItem(0, 0, new QTableWidgetItem(QStringLiteral("𠮷野家")));
        t.setItem(0, 1, new QTableWidgetItem(QStringLiteral("ok")));
        m_prompt->clear();
        QCOMPARE(DM_p->CSV_EXPORT2(QStringLiteral("b"), &t), m_nextPath);
        QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("書込みが完了しました。") + note.arg(1)});
        // Lost characters do not turn the message into a warning; the export did complete.
        QCOMPARE(m_prompt->shown().value(0).kind, Prompter::Information);

        // The table deletes the item it replaces. 吉 is in the code page, so the note must be gone
        // altogether rather than speak of 0 characters.
        t.setItem(0, 0, new QTableWidgetItem(QStringLiteral("吉野家")));
        m_prompt->clear();
        QCOMPARE(DM_p->CSV_EXPORT2(QStringLiteral("b"), &t), m_nextPath);
        QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("書込みが完了しました。")});
    }

    void csvOfAStringGridDropsCommas()
    {
        QTableWidget t(2, 2);
        t.setHorizontalHeaderLabels({QStringLiteral("月"), QStringLiteral("売上")});
        // Cell (1, 0) gets no item; it must come out as an empty quoted field so that the columns
        // stay in line.
        t.setItem(0, 0, new QTableWidgetItem(QStringLiteral("4月")));
        t.setItem(0, 1, new QTableWidgetItem(QStringLiteral("1,234")));
        t.setItem(1, 1, new QTableWidgetItem(QStringLiteral("a\"b\r\nc")));
        // Unlike a database grid, where a comma in a text stays, a string grid has its commas
        // removed: "1,234" becomes "1234". The first line comes from the header labels; quotes are
        // doubled and line breaks dropped.
        QCOMPARE(Exporter::csvOfRows(Exporter::cellsOf(&t)),
                 sj(QStringLiteral("\"月\",\"売上\"\r\n\"4月\",\"1234\"\r\n\"\",\"a\"\"bc\"\r\n")));
    }

    // Fixes the layout of the sheet: title in row 1, conditions in row 2, column titles in row 3,
    // data from row 4. C5, for example, is the second row of the third column.
    void workbookCells()
    {
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        grid.setColumnWidthPx(1, 140);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("【店舗別集計表】"), QStringLiteral("期間：2014/11/01～2014/11/30"));
        QVERIFY(!path.isEmpty());
        QCOMPARE(m_opened, QStringList{path});
        QVERIFY(path.startsWith(Exporter::workbookFolder()));
        QVERIFY(m_prompt->texts().isEmpty());

        const QStringList strings = sharedStrings(path);
        const auto cells = sheetCells(path);
        // Looks a text cell up in the shared strings. Any other type gives an empty text, so a
        // number written where a text belongs fails the comparison.
        auto text = [&](const QString &ref) {
            const auto c = cells.value(ref);
            return c.first == QLatin1String("s") ? strings.value(c.second.toInt()) : QString();
        };
        QCOMPARE(text(QStringLiteral("A1")), QStringLiteral("【店舗別集計表】"));
        QCOMPARE(text(QStringLiteral("A2")), QStringLiteral("期間：2014/11/01～2014/11/30"));
        QCOMPARE(text(QStringLiteral("A3")), QStringLiteral("コードNo"));
        // In a workbook the ";" of a title becomes a line break, whereas the CSV file drops it.
        // The "\r\n" inside a cell becomes a single "\n".
        QCOMPARE(text(QStringLiteral("C3")), QStringLiteral("前年差\n累計"));
        QCOMPARE(text(QStringLiteral("A4")), QStringLiteral("001"));
        QCOMPARE(text(QStringLiteral("B5")), QStringLiteral("東,西\n支店"));
        QCOMPARE(cells.value(QStringLiteral("C4")), qMakePair(QStringLiteral("n"), QStringLiteral("1234")));
        QCOMPARE(cells.value(QStringLiteral("C5")), qMakePair(QStringLiteral("n"), QStringLiteral("-5.5"))); // shown "-6"
        QVERIFY(cells.contains(QStringLiteral("C6")));                         // NULL: an empty bordered cell
        // The number format is derived from the shown text: "1,234" for 1234 gives this one.
        QVERIFY(UnzipPart(path, QStringLiteral("xl/styles.xml")).contains("formatCode=\"#,##0\""));
        // The 140 pixels set above, in the sheet's own unit of width.
        QVERIFY(UnzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml")).contains("width=\"20.7109375\""));
        QFile::remove(path);
    }

    // With no application for workbooks, or one that could not be started,
    // the user keeps the workbook where they choose: a save dialog, then the
    // completion message; nothing is left in the temporary folder.
    void workbookKeptWhenNothingOpensIt_data()
    {
        QTest::addColumn<QString>("chosen");    // in the test folder; "" = the dialog cancelled
        QTest::addColumn<QString>("outcome");   // "kept", "cancelled", or the error message (%1: the test folder)
        QTest::addColumn<QString>("kept");      // the file written
        QTest::addColumn<bool>("found");        // an application was found but not started
        QTest::newRow("saved") << "a.xlsx" << "kept" << "a.xlsx" << false;
        // The extension is added when the chosen name has none.
        QTest::newRow("without extension") << "b" << "kept" << "b.xlsx" << false;
        QTest::newRow("over an old file") << "old.xlsx" << "kept" << "old.xlsx" << false;
        QTest::newRow("cancelled") << "" << "cancelled" << "" << false;
        QTest::newRow("folder missing") << "missing/c.xlsx"
                                        << "書込みに失敗しました。\r\nフォルダがありません。\r\n\r\nフォルダ：%1/missing" << ""
                                        << false;
        QTest::newRow("held by another program")
            << "held.xlsx" << "%1/held.xlsxは他のアプリケーションで使用されているので書き込めません。" << "" << false;
        // Whether an application was found changes only the first message; what follows is the
        // same as without one.
        QTest::newRow("not started, saved") << "a.xlsx" << "kept" << "a.xlsx" << true;
        QTest::newRow("not started, cancelled") << "" << "cancelled" << "" << true;
    }
    // One expected course for all rows: a warning that nothing opened the workbook, one save
    // dialog, then success, silence after a cancel, or an error. Whatever the outcome, the copy in
    // the workbook folder must be gone.
    void workbookKeptWhenNothingOpensIt()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, outcome);
        QFETCH(QString, kept);
        QFETCH(bool, found);
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("old.xlsx")), "not a workbook"));
        // A workbook a spreadsheet has open.
        const QString held = m_dir.filePath(QStringLiteral("held.xlsx"));
        QVERIFY(writeFile(held, "held"));
        QVERIFY(writeFile(lockFileOf(held), {}));
        // A failed start carries the application's name and the reason, and both appear in the
        // warning. The default-made value stands for no application at all.
        const DesktopApps::Opening failed = found ? DesktopApps::Opening{DesktopApps::Opening::NotStarted, QStringLiteral("表計算"),
                                                                         QStringLiteral("Failed to change to directory")}
                                                  : DesktopApps::Opening{};
        Exporter::setDocumentOpener([this, failed](const QString &p) { m_opened << p; return failed; });
        m_nextPath = chosen.isEmpty() ? QString() : m_dir.filePath(chosen);
        const QStringList before = QDir(Exporter::workbookFolder()).entryList(QDir::Files);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("【店舗別集計表】"), QStringLiteral("期間"));
        // Put back before the first check, because a failing QCOMPARE leaves the function at once
        // and would pass the changed opener on to later tests.
        Exporter::setDocumentOpener([this](const QString &p) { m_opened << p; return kOpened; });

        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].title, QStringLiteral("ファイルの保存"));
        // The suggested name is the title without its 【】 brackets; inside the workbook the title
        // keeps them.
        QCOMPARE(m_requests[0].fileName, QStringLiteral("店舗別集計表.xlsx"));
        QCOMPARE(m_requests[0].filters, QStringList{QStringLiteral("Excelファイル (*.xlsx)")});
        QStringList texts{found ? QStringLiteral("Excelファイルを開くアプリケーション「表計算」を起動できませんでした。\r\n"
                                                 "ファイルの保存先を指定してください。\r\n\r\n※Failed to change to directory")
                                : kNoApplication};
        if (outcome == "kept") texts << QStringLiteral("書込みが完了しました。");
        else if (outcome != "cancelled") texts << outcome.arg(m_dir.path());
        QCOMPARE(m_prompt->texts(), texts);
        QCOMPARE(m_prompt->shown().value(0).kind, Prompter::Warning);
        QCOMPARE(path, kept.isEmpty() ? QString() : m_dir.filePath(kept));
        if (!kept.isEmpty()) QVERIFY(sharedStrings(path).contains(QStringLiteral("【店舗別集計表】")));
        QCOMPARE(QDir(Exporter::workbookFolder()).entryList(QDir::Files), before);
        QCOMPARE(readAll(held), QByteArray("held"));
        // Empties the shared folder, hidden lock file included, so that held.xlsx is not in use
        // for a later test. The kept file is removed after the loop, and old.xlsx is written anew
        // for the next row.
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (f != QLatin1String("old.xlsx") && f != kept) QFile::remove(m_dir.filePath(f));
        if (!kept.isEmpty()) QFile::remove(path);
    }

    void numberFormats_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::newRow("thousands") << "1,234" << 1234.0 << "#,##0";
        QTest::newRow("decimals") << "1,234.56" << 1234.56 << "#,##0.00";
        QTest::newRow("plain") << "42" << 42.0 << "0";
        QTest::newRow("negative") << "-1,000" << -1000.0 << "#,##0";
        // The percent sign must be quoted: bare, it would make the spreadsheet multiply the value
        // by 100 and show 1230 %.
        QTest::newRow("percent text") << "12.3 %" << 12.3 << "0.0\" %\"";
        // The number in the text is 12.3 and the value is 0.123. They do not agree, so no format
        // is offered.
        QTest::newRow("scaled percent") << "12.3%" << 0.123 << "";
        // Without decimals 1234.4 reads 1,234, so no format of this kind would show "1,235" for
        // it; the answer is empty.
        QTest::newRow("rounded away") << "1,235" << 1234.4 << "";
        QTest::newRow("unit") << "2014年" << 2014.0 << "0\"年\"";
        // Text after the number can be quoted into a format, as with "2014年" above; with text in
        // front, as here, there is no format.
        QTest::newRow("words") << "第2期" << 2.0 << "";
    }
    void numberFormats()
    {
        QFETCH(QString, display);
        QFETCH(double, value);
        QFETCH(QString, format);
        QCOMPARE(Exporter::excelNumberFormat(display, value), format);
    }

    // The limits themselves still fit and one more does not: 65535 rows pass and 65536 fail, 256
    // columns pass and 257 fail. The row limit is an argument, since a string grid is allowed
    // 65536.
    void excelLimits_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<QString>("warning");
        QTest::newRow("fits") << 65535 << 256 << 65535 << "";
        QTest::newRow("rows") << 65536 << 1 << 65535 << "表示している行数が多すぎます。";
        QTest::newRow("columns") << 10 << 257 << 65535 << "表示している列数が多すぎます。";
        QTest::newRow("string grid fits") << 65536 << 1 << 65536 << "";
    }
    void excelLimits()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, maxRows);
        QFETCH(QString, warning);
        QCOMPARE(Exporter::excelLimitWarning(rows, columns, maxRows), warning);
    }

    void excelTooLargeWritesNothing_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("warning");
        QTest::newRow("rows") << 65536 << 1 << "表示している行数が多すぎます。";
        QTest::newRow("columns") << 2 << 257 << "表示している列数が多すぎます。";
    }
    // Goes through the whole export, not just the limit function: the warning must come before a
    // file is made, so the workbook folder's listing stays the same and the opener is not called.
    void excelTooLargeWritesNothing()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, warning);
        HugeModel big;
        big.rows = rows;
        big.columns = columns;
        TMultiTitleDBGrid grid;
        grid.setModel(&big);
        const QStringList before = QDir(Exporter::workbookFolder()).entryList(QDir::Files);
        QCOMPARE(DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c")), QString());
        QCOMPARE(m_prompt->texts(), QStringList{warning});
        QCOMPARE(m_prompt->shown().value(0).kind, Prompter::Warning);
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(QDir(Exporter::workbookFolder()).entryList(QDir::Files), before);
    }

    void chartPicture()
    {
        // The size is given in centimetres. At the 3780 dots per metre checked below, 25 cm are
        // 945 pixels and 18 cm are 680.4, rounded to 680.
        QCOMPARE(Exporter::chartPixelSize(25, 18), QSize(945, 680));
        // addSeries hands the series over to the chart, and the chart belongs to the view, so
        // nothing is deleted here.
        auto *series = new QLineSeries;
        series->append(0, 1);
        series->append(1, 3);
        QChartView view;
        view.chart()->addSeries(series);
        view.chart()->createDefaultAxes();
        view.resize(300, 200);
        // The chart gets its real size from the layout of a shown window. It has to be exposed
        // before chartSize is taken, or the comparison at the end would rest on a size that still
        // changes.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QSizeF chartSize = view.chart()->size();

        {
            // Stores the size the dialog is to start with, YOKO across and TATE down. The block
            // closes the registry object before the export opens the dialog.
            TRegistry r;
            r.OpenKey(TF_graph_size::registryKey(), true);
            r.WriteInteger(QStringLiteral("YOKO"), 25);
            r.WriteInteger(QStringLiteral("TATE"), 18);
        }
        // GRAPH_EXPORT waits inside the size dialog, so the click has to be queued before the
        // call; it runs in the dialog's own event loop. The pointer is tested in case the dialog
        // is not up.
        QTimer::singleShot(0, [] { if (F_graph_size) F_graph_size->Button1Click(); });
        m_nextPath = m_dir.filePath(QStringLiteral("chart.png"));
        QCOMPARE(DM_p->GRAPH_EXPORT(&view, QStringLiteral("推移")), m_nextPath);
        // The suggested name ends in .svg, but the chosen one ends in .png, and a picture that
        // loads as such with these measures is written.
        QCOMPARE(m_requests.value(0).fileName, QStringLiteral("推移.svg"));
        QCOMPARE(regValue(QStringLiteral("GRAPH_EXPORT_DIR")), m_dir.path() + QLatin1Char('/'));
        const QImage png(m_nextPath);
        QCOMPARE(png.size(), QSize(945, 680));
        QCOMPARE(png.dotsPerMeterX(), 3780);
        // The export draws the chart at another size, which must not show in the window
        // afterwards.
        QCOMPARE(view.chart()->size(), chartSize); // the chart is back at its size

        const QString svg = m_dir.filePath(QStringLiteral("chart.svg"));
        // The result is false on success. This call passes the size directly, without either
        // dialog.
        QVERIFY(!Exporter::writeChartSvg(view.chart(), svg, 25, 18));
        const QByteArray xml = readAll(svg);
        QVERIFY(xml.contains("viewBox=\"0 0 945 680\""));
        QVERIFY(xml.contains("width=\"250mm\" height=\"180mm\""));

        // Cancelling the size dialog stops the export.
        QTimer::singleShot(0, [] { if (F_graph_size) F_graph_size->Button2Click(); });
        QCOMPARE(DM_p->GRAPH_EXPORT(&view, QStringLiteral("推移")), QString());
        // Still the one request of the first export: after the cancel the save dialog is not
        // reached.
        QCOMPARE(m_requests.size(), 1);
    }

    void dateFormats_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("excel");
        QTest::newRow("date") << "yyyy/mm/dd" << "yyyy/mm/dd";
        QTest::newRow("short year") << "yy/m/d" << "yy/m/d";
        // In the grid's formats "n" stands for minutes. The workbook writes them as "m", which is
        // read as minutes because it follows the hour.
        QTest::newRow("moment") << "yyyy/mm/dd h:nn:ss" << "yyyy/mm/dd h:mm:ss";
        QTest::newRow("hour and minutes") << "hh:mm" << "hh:mm";
        // "aaa" is the spreadsheet's code for the short Japanese weekday; "ddd" would give an
        // English name in many locales. Other text, such as the brackets, is quoted so that it is
        // not read as a code.
        QTest::newRow("weekday") << "m/d(ddd)" << "m/d\"(\"aaa\")\"";
        QTest::newRow("japanese units") << "yyyy年m月d日" << "yyyy\"年\"m\"月\"d\"日\"";
        QTest::newRow("quoted text") << "yyyy'年度'" << "yyyy\"年度\"";
        QTest::newRow("month name") << "mmm" << "m\"月\"";
        // With no hour before it, "mm" would be read as the month, so there is no format that
        // shows these minutes.
        QTest::newRow("minutes without hour") << "nn" << "";
        QTest::newRow("milliseconds") << "h:nn:ss.zzz" << "";
    }
    void dateFormats()
    {
        QFETCH(QString, display);
        QFETCH(QString, excel);
        // An empty result says that the date cannot be shown this way in a sheet; the cell then
        // has to carry the shown text instead.
        QCOMPARE(Exporter::excelDateFormat(display), excel);
    }

    // Dates are sheet dates in the format the grid shows; a date shown some
    // other way stays the text shown. Title and data rows of several lines
    // are as high as their lines.
    void workbookDatesAndRowHeights()
    {
        TableModel model;
        model.rows = 3;
        model.cols = {
            {QStringLiteral("D"), QStringLiteral("日付"),
             {QDate(2014, 11, 30), QDateTime(QDate(2014, 11, 30), QTime(9, 5, 7)), QStringLiteral("x")}},
            {QStringLiteral("T"), QStringLiteral("店舗;0001;本店"), {QStringLiteral("a"), QStringLiteral("b\r\nc"), QStringLiteral("d")}},
        };
        TMultiTitleDBGrid grid;
        grid.setModel(&model);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c"));
        QVERIFY(!path.isEmpty());
        const auto cells = sheetCells(path);
        // Sheet dates are day numbers: 30 November 2014 is day 41973.
        QCOMPARE(cells.value(QStringLiteral("A4")), qMakePair(QStringLiteral("n"), QStringLiteral("41973")));
        QCOMPARE(cells.value(QStringLiteral("A5")).first, QStringLiteral("n"));
        // The time is the fraction of a day: 9:05:07 is 32707 of 86400 seconds, about 0.3786. Only
        // the first digits are compared, as the rest depends on rounding.
        QVERIFY(cells.value(QStringLiteral("A5")).second.startsWith(QStringLiteral("41973.37")));
        // "x" is no date, so it goes into the shared strings even though the column holds dates.
        QCOMPARE(cells.value(QStringLiteral("A6")).first, QStringLiteral("s"));
        const QByteArray styles = UnzipPart(path, QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("formatCode=\"yyyy/mm/dd\""));
        QVERIFY(styles.contains("formatCode=\"yyyy/mm/dd h:mm:ss\""));
        const QString sheet = QString::fromUtf8(UnzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        // Reads the ht attribute of one row. [^>]* keeps the match within that row's own tag.
        // Without the attribute the capture is empty and the result is 0, which means the default
        // height.
        auto height = [&sheet](int row) {
            const QRegularExpression re(QStringLiteral("<row r=\"%1\"[^>]* ht=\"([0-9.]+)\"").arg(row));
            return re.match(sheet).captured(1).toDouble();
        };
        QVERIFY2(height(3) >= 3 * 15, qPrintable(sheet.left(1500)));   // three title lines
        QVERIFY(height(5) >= 2 * 15);                                      // "b" and "c"
        QCOMPARE(height(4), 0.0);                                          // one line: the default
        QFile::remove(path);
    }

    // The workbooks handed to the desktop lie in a folder of the user's own
    // that nobody else can read.
    void workbookFolderIsTheUsersOwn()
    {
        const QString folder = Exporter::workbookFolder();
        QVERIFY2(folder.startsWith(m_dir.path() + QStringLiteral("/cache/")), qPrintable(folder));
        // This call creates the file as well as naming it, so its permissions can be read below
        // and it has to be removed at the end.
        const QString path = Exporter::newWorkbookPath(QStringLiteral("t"));
        QVERIFY(path.startsWith(folder + QLatin1Char('/')));
        const QFileInfo info(folder);
        QCOMPARE(info.ownerId(), uint(getuid()));
        // The User bits describe whoever runs the test and repeat the owner's, so they are masked
        // out. The comparison is for equality: the owner has full access, and any right for group
        // or others fails it.
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QFile::remove(path);
    }

    // The workbook with the desktop's own choice of application (in a
    // process of its own, on a desktop of its own): opened with a
    // spreadsheet application; with none for workbooks, or one that cannot
    // be started, the user is offered the save dialog.
    void workbookWithTheDesktop_data()
    {
        QTest::addColumn<QString>("extra");    // more lines of the spreadsheet entry; "-": none installed
        QTest::addColumn<QString>("message");  // the first message, "" none
        QTest::newRow("opened") << "" << "";
        QTest::newRow("no application") << "-" << kNoApplication;
        // The entry names a start folder that does not exist, so the application is found but its
        // start fails.
        QTest::newRow("not started") << "Path=/nonexistent/folder\n"
                                     << "Excelファイルを開くアプリケーション「calc.desktop」を起動できませんでした。\r\n"
                                        "ファイルの保存先を指定してください。\r\n\r\n※";
    }
    // Runs in two processes. The outer one sets up a desktop, runs this same data row again in a
    // process on it and checks what the desktop opened; the inner one does the export and leaves
    // through the code after the block.
    void workbookWithTheDesktop()
    {
        QFETCH(QString, extra);
        QFETCH(QString, message);
        if (!TestDesktop::isOwnProcess()) {
            TestDesktop desktop;
            // A PDF viewer is installed in all rows, so "no application" means none for workbooks,
            // not a desktop without applications.
            desktop.addApplication(QStringLiteral("viewer.desktop"), {QStringLiteral("application/pdf")});
            if (extra != "-")
                desktop.addApplication(QStringLiteral("calc.desktop"),
                                       {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")}, extra);
            const QString failed = desktop.runCurrentTest();
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            if (message.isEmpty()) {
                // The workbook in the user's cache folder, with the spreadsheet application.
                QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), 1, 30000);
                const QStringList started = desktop.opened().constFirst();
                QCOMPARE(started.size(), 2);
                QCOMPARE(started[0], QStringLiteral("calc.desktop"));
                // The inner process has a temporary folder of its own, so the workbook's path is
                // not known here. It is handed over in this file and must equal the path the
                // application was started with.
                QFile written(desktop.path(QStringLiteral("workbook")));
                QVERIFY(written.open(QIODevice::ReadOnly));
                QCOMPARE(started[1], QString::fromUtf8(written.readAll()));
            }
            return;
        }
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        // Without a hook the export asks the desktop itself, which is the point of this test.
        Exporter::setDocumentOpener(nullptr);
        // Set for the opened row as well, although no dialog is expected there; the count of
        // requests below shows whether one came.
        m_nextPath = m_dir.filePath(QStringLiteral("kept.xlsx"));
        const QStringList before = QDir(Exporter::workbookFolder()).entryList(QDir::Files);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("【店舗別集計表】"), QStringLiteral("期間"));
        Exporter::setDocumentOpener([this](const QString &p) { m_opened << p; return kOpened; });
        if (message.isEmpty()) {
            QCOMPARE(m_prompt->texts(), QStringList());
            QCOMPARE(m_requests.size(), 0);
            QVERIFY(path.startsWith(Exporter::workbookFolder() + QLatin1Char('/')));
            QVERIFY(sharedStrings(path).contains(QStringLiteral("【店舗別集計表】")));
            QFile written(TestDesktop::ownDir() + QStringLiteral("/workbook"));
            QVERIFY(written.open(QIODevice::WriteOnly));
            written.write(path.toUtf8());
            return;
        }
        QCOMPARE(m_prompt->texts().size(), 2);
        // GIO's own words of why follow the message.
        QVERIFY2(m_prompt->texts()[0].startsWith(message), qPrintable(m_prompt->texts()[0]));
        // A start that failed must be followed by a reason, so the text has to be longer than the
        // fixed part; without an application there is no reason to add.
        if (message != kNoApplication) QVERIFY(m_prompt->texts()[0].size() > message.size());
        else QCOMPARE(m_prompt->texts()[0], message);
        QCOMPARE(m_prompt->texts()[1], QStringLiteral("書込みが完了しました。"));
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(path, m_nextPath);
        QVERIFY(sharedStrings(path).contains(QStringLiteral("【店舗別集計表】")));
        QCOMPARE(QDir(Exporter::workbookFolder()).entryList(QDir::Files), before);
        QFile::remove(path);
    }

    // A workbook the user keeps is a file like any other they save (the CSV
    // of the same grid alike): its permissions are 0666 less the umask. The
    // copy handed to the desktop stays the user's alone.
    void keptWorkbookFollowsTheUmask_data()
    {
        // The numbers are octal. The expected mode is 0666 with the bits of the mask taken away,
        // for example 0666 & ~022 = 0644.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("002") << 002 << 0664;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("000") << 000 << 0666;
    }
    void keptWorkbookFollowsTheUmask()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        // -1 remains if the opener is not called, and then the checks at the end fail.
        int tempMode = -1, tempFolderMode = -1;
        // Reads the permissions while the handed-over copy exists, since it is removed once the
        // user keeps the workbook elsewhere. The hook refers to local variables and so must be
        // replaced before this function returns.
        Exporter::setDocumentOpener([&](const QString &p) {
            tempMode = modeOf(p);
            tempFolderMode = modeOf(QFileInfo(p).absolutePath());
            return DesktopApps::Opening{};
        });
        const QString csvPath = m_dir.filePath(QStringLiteral("shared.csv"));
        m_nextPath = m_dir.filePath(QStringLiteral("shared.xlsx"));
        // A file that already exists could pass its old permissions on to the new one; only new
        // files show the effect of the umask.
        QFile::remove(m_nextPath);
        QFile::remove(csvPath);
        // The umask applies to the whole process. It is set for the two exports only and restored
        // before the first check that could leave the function.
        const mode_t before = ::umask(mode_t(mask));
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("【店舗別集計表】"), QStringLiteral("期間"));
        m_nextPath = csvPath;
        const QString csv = DM_p->CSV_EXPORT(QStringLiteral("店舗別集計表"), &grid);
        ::umask(before);
        Exporter::setDocumentOpener([this](const QString &p) { m_opened << p; return kOpened; });

        QCOMPARE(path, m_dir.filePath(QStringLiteral("shared.xlsx")));
        QCOMPARE(csv, csvPath);
        QCOMPARE(modeOf(path), mode);
        QCOMPARE(modeOf(csv), mode);
        // Holds in all rows, even under the umask 000, so the handed-over copy does not depend on
        // the user's setting.
        QCOMPARE(tempMode, 0600);
        QCOMPARE(tempFolderMode, 0700);
        QVERIFY(sharedStrings(path).contains(QStringLiteral("【店舗別集計表】")));   // the whole workbook
        QFile::remove(path);
        QFile::remove(csv);
    }

    // A number cell holds the value the grid holds with the decimals it is
    // kept in (four, or as many as shown when more), free of the noise of
    // binary sums: read back, its shortest text is the decimal value, and
    // the file holds that text.
    void workbookNumbersAreTheirDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");   // shown with
        QTest::addColumn<QString>("stored"); // shortest text of the cell's double
        QTest::newRow("quantity 518.66") << noisy(518.66, 0, 1) << 2 << "518.66";
        // Shown as "72", but the cell must keep the four decimals; the shown precision only widens
        // what is kept, it does not cut it.
        QTest::newRow("four decimals shown whole") << noisy(71.5687, 100, 3) << 0 << "71.5687";
        QTest::newRow("ratio") << noisy(0.9309, 0, 2) << 1 << "0.9309";
        QTest::newRow("69.54") << noisy(69.54, 100, 1) << 2 << "69.54";
        // The sum is 0.30000000000000004 as a double and must be stored as 0.3.
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << 1 << "0.3";
        QTest::newRow("negative") << noisy(-1234.5, 0, 2) << 1 << "-1234.5";
        QTest::newRow("whole") << 3580245.0 << 0 << "3580245";
        // Sixteen digits are needed here. Writing with fifteen would lose the last decimal, so
        // noise cannot be removed simply by printing fewer digits.
        QTest::newRow("large with four decimals") << 123456789012.3456 << 0 << "123456789012.3456";
        // Six decimals are shown, more than the usual four, so all six are kept.
        QTest::newRow("more decimals shown") << noisy(0.123456, 1, 2) << 6 << "0.123456";
    }
    void workbookNumbersAreTheirDecimals()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, stored);
        TableModel model;
        model.rows = 1;
        model.cols = {{QStringLiteral("SU"), QStringLiteral("数量"), {value}, decimals}};
        TMultiTitleDBGrid grid;
        grid.setModel(&model);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c"));
        QVERIFY(!path.isEmpty());
        const auto cell = sheetCells(path).value(QStringLiteral("A4"));
        QFile::remove(path);
        QCOMPARE(cell.first, QStringLiteral("n"));
        bool ok = false;
        const double read = cell.second.toDouble(&ok);
        QVERIFY2(ok, qPrintable(cell.second));
        // The shortest text that reads back to the same double exposes leftover noise: a neighbour
        // of 518.66 would need many more digits.
        QCOMPARE(QString::number(read, 'g', QLocale::FloatingPointShortest), stored);
        QCOMPARE(cell.second, stored);   // and the file holds that text, not 16 digits of it
    }

    // A title's ";" is a line break; the empty line of a title whose second
    // line is empty is not written, and the title row is then one line high.
    void workbookTitleLines_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("tall");   // the title row higher than one line
        QTest::newRow("month over an empty line") << "2013/11;" << "2013/11" << false;
        // All empty lines at the end go, not just one.
        QTest::newRow("empty lines") << "売上;;" << "売上" << false;
        QTest::newRow("one line") << "売上" << "売上" << false;
        QTest::newRow("two lines") << "前年差;累計" << "前年差\n累計" << true;
        QTest::newRow("three lines") << "店舗;0001;本店" << "店舗\n0001\n本店" << true;
        // An empty line at the start stays, so the second line keeps its place and the row is two
        // lines high.
        QTest::newRow("empty first line") << ";累計" << "\n累計" << true;
    }
    void workbookTitleLines()
    {
        QFETCH(QString, title);
        QFETCH(QString, cell);
        QFETCH(bool, tall);
        // First the function alone, then the same title through a whole workbook, where it must
        // arrive as a text in row 3.
        QCOMPARE(Exporter::sheetTitle(title), cell);
        TableModel model;
        model.rows = 1;
        model.cols = {{QStringLiteral("X"), title, {QStringLiteral("a")}}};
        TMultiTitleDBGrid grid;
        grid.setModel(&model);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c"));
        QVERIFY(!path.isEmpty());
        const QStringList strings = sharedStrings(path);
        const auto a3 = sheetCells(path).value(QStringLiteral("A3"));
        const QString sheet = QString::fromUtf8(UnzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        QFile::remove(path);
        QCOMPARE(a3.first, QStringLiteral("s"));
        QCOMPARE(strings.value(a3.second.toInt()), cell);
        // A row carries the ht attribute only when its height differs from the default, so its
        // mere presence answers the question.
        static const QRegularExpression row3(QStringLiteral("<row r=\"3\"[^>]* ht=\""));
        QCOMPARE(row3.match(sheet).hasMatch(), tall);
    }

    // An export into a place that cannot take it: a full disk (a small file
    // system filled up), a file system mounted read-only, a folder the user
    // may not write (root included). The message says why and where; no
    // file is left there, a file of the chosen name stays as it was and the
    // disk keeps its free space; a second try says the same. The file
    // systems are the test's own, in a process of its own (MountSpace).
    void exportIntoAPlaceThatCannotTakeIt_data()
    {
        QTest::addColumn<QString>("place");  // "full", "read-only", "no permission"
        QTest::addColumn<QString>("how");    // "workbook" (the workbook folder), "csv", "kept workbook", "picture" (the save dialog)
        QTest::addColumn<QString>("cause");
        const QList<QPair<QString, QString>> places{
            {QStringLiteral("full"), QStringLiteral("ディスクの空き容量が足りません。")},
            {QStringLiteral("read-only"), QStringLiteral("読み取り専用の場所のため、書き込めません。")},
            {QStringLiteral("no permission"), QStringLiteral("フォルダに書き込む権限がありません。")}};
        // Crosses three places with four kinds of export, twelve rows named like "full, workbook".
        for (const auto &[place, cause] : places)
            for (const char *how : {"workbook", "csv", "kept workbook", "picture"})
                QTest::newRow(qPrintable(place + QStringLiteral(", ") + QLatin1String(how))) << place << QString::fromLatin1(how) << cause;
    }
    void exportIntoAPlaceThatCannotTakeIt()
    {
        QFETCH(QString, place);
        QFETCH(QString, how);
        QFETCH(QString, cause);
        const bool mounted = place != QLatin1String("no permission");
        // Mounting needs the separate process, so those rows run again there; the row without
        // permission works with an ordinary folder and stays in this process.
        if (mounted) MOUNTSPACE_RUN_CURRENT_TEST();
        // The place: for the workbook the user's whole cache folder, so that
        // the workbook folder is to be made there too; else the folder the
        // save dialog chooses, a file of that name in it.
        const QString root = m_dir.filePath(QStringLiteral("place"));
        const QString chosen = root + (how == QLatin1String("csv")       ? QStringLiteral("/売上.csv")
                                       : how == QLatin1String("picture") ? QStringLiteral("/売上.png")
                                                                         : QStringLiteral("/売上.xlsx"));
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        // The place is empty, so the export has to create the workbook folder in it before it can
        // write, and may fail at that step already.
        if (how == QLatin1String("workbook")) qputenv("XDG_CACHE_HOME", QFile::encodeName(root));
        // Taken after the cache folder is switched, so it lists the folder the export will really
        // use. In the other rows workbooks of earlier tests may be in it.
        const QStringList workbooks = filesBelow(Exporter::workbookFolder());
        // Optional because the override must begin only after the place is prepared and end before
        // it is cleared away. It is declared ahead of the guard, so it still exists when the guard
        // runs.
        std::optional<MountSpace::NoPermissionOverride> noOverride;
        const auto restore = qScopeGuard([&] {
            // The override goes first, and then the place is cleared. The guard runs on all ways
            // out, a failed check or a skip included, so later tests find their cache folder
            // again.
            noOverride.reset();
            qputenv("XDG_CACHE_HOME", cache);
            if (mounted) {
                MountSpace::unmount(root);
            } else {
                // Without write permission for the owner, the files in the folder could not be
                // removed.
                QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QDir(root).removeRecursively();
            }
        });
        if (mounted) {
            const QString why = MountSpace::mountSmall(root, 256 * 1024);
            if (!why.isEmpty()) QSKIP(qPrintable(why));
        } else {
            QVERIFY(QDir().mkpath(root));
        }
        // The old file has to be written before the place is filled or closed, since afterwards
        // this would fail like the export itself.
        if (how != QLatin1String("workbook")) QVERIFY(writeFile(chosen, "old"));
        if (place == QLatin1String("full")) QCOMPARE(MountSpace::fill(root, QStringLiteral(".filler")), QString());
        if (place == QLatin1String("read-only")) QCOMPARE(MountSpace::makeReadOnly(root), QString());
        if (place == QLatin1String("no permission")) {
            // Read and enter for all, write for nobody. That alone would not stop root, hence the
            // override that follows.
            QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
            noOverride.emplace();
            QVERIFY(noOverride->ok());
        }
        // The message names the folder the export could not use: the workbook folder when that was
        // the target, even if it does not exist yet, else the folder chosen in the dialog.
        const QString folder = how == QLatin1String("workbook") ? Exporter::workbookFolder() : root;
        const QString message = QStringLiteral("書込みに失敗しました。\r\n") + cause + QStringLiteral("\r\n\r\nフォルダ：") + folder;
        const QStringList files = filesBelow(root);
        // Measured after the preparations, so the filler is already counted.
        const qint64 free = MountSpace::freeBytes(root);
        TMultiTitleDBGrid grid;
        grid.setModel(&m_model);
        auto *series = new QLineSeries;
        series->append(0, 1);
        series->append(1, 3);
        QChartView view;
        view.chart()->addSeries(series);
        view.resize(300, 200);
        m_nextPath = chosen;
        // Reports no application, so that "kept workbook" goes on to the save dialog and meets the
        // place there.
        Exporter::setDocumentOpener([this](const QString &p) { m_opened << p; return DesktopApps::Opening{}; });
        const auto opener = qScopeGuard([this] { Exporter::setDocumentOpener([this](const QString &p) { m_opened << p; return kOpened; }); });
        // The second round shows that the first left no state behind that changes the outcome or
        // the message.
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_prompt->clear();
            QString written;
            if (how == QLatin1String("csv")) {
                written = DM_p->CSV_EXPORT(QStringLiteral("売上"), &grid);
            } else if (how == QLatin1String("picture")) {
                QTimer::singleShot(0, [] { if (F_graph_size) F_graph_size->Button1Click(); });
                written = DM_p->GRAPH_EXPORT(&view, QStringLiteral("売上"));
            } else {
                written = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("【売上】"), QStringLiteral("期間"));
            }
            QCOMPARE(written, QString());
            // The last message is compared because a kept workbook first brings the warning that
            // no application was found.
            QCOMPARE(m_prompt->texts().value(m_prompt->texts().size() - 1), message);
            QCOMPARE(m_prompt->shown().constLast().kind, Prompter::Error);
            QCOMPARE(filesBelow(root), files);
            // A file listing does not show space that is still taken without a name, while the
            // count of free bytes does. On an ordinary disk other programs would change the count,
            // so it is compared on the mounted ones only.
            if (mounted) QCOMPARE(MountSpace::freeBytes(root), free);   // the test's own file system
            if (how != QLatin1String("workbook")) QCOMPARE(readAll(chosen), QByteArray("old"));
        }
        // The workbook that was to be kept is not left in the workbook folder either.
        QCOMPARE(filesBelow(Exporter::workbookFolder()), workbooks);
    }

    // A later start removes what earlier runs left in the workbook folder:
    // workbooks as the export wrote them, empty ones or ones cut short, and
    // the part files of exports that were killed. A workbook saved since
    // (also with a password), one a spreadsheet or another program holds, a
    // part file still being written and any other file stay.
    void leftoversOfEarlierRuns_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("removed");
        QTest::newRow("workbook as written") << "workbook" << true;
        QTest::newRow("workbook saved since") << "saved" << false;
        QTest::newRow("workbook open in a spreadsheet") << "lock file" << false;
        QTest::newRow("workbook locked by a program") << "locked" << false;
        QTest::newRow("empty workbook") << "empty" << true;
        QTest::newRow("workbook cut short") << "broken" << true;
        QTest::newRow("workbook saved with a password") << "password" << false;
        QTest::newRow("part of a killed export") << "part" << true;
        QTest::newRow("part being written") << "part locked" << false;
        QTest::newRow("another file") << "other" << false;
    }
    void leftoversOfEarlierRuns()
    {
        QFETCH(QString, left);
        QFETCH(bool, removed);
        const QString folder = Exporter::workbookFolder();
        // Starting from an empty folder, the number removed can only be 1 or 0, for the one
        // leftover made here.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QString path;
        // Plain filler that is neither a zip archive nor a compound file; the cases below
        // overwrite its start where a known signature is needed.
        QByteArray bytes = QByteArray(5000, 'x');
        if (left == QLatin1String("workbook") || left == QLatin1String("saved") || left == QLatin1String("lock file")
            || left == QLatin1String("locked")) {
            TMultiTitleDBGrid grid;
            grid.setModel(&m_model);
            // The stub opener reports success, so the workbook stays in the folder as it does
            // after a real export.
            path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("【日次推移】"), QStringLiteral("期間"));
            QVERIFY(!path.isEmpty());
            bytes = readAll(path);
        } else if (left.startsWith(QLatin1String("part"))) {
            path = folder + QStringLiteral("/.kivuna-AbCdEf.part");
        } else if (left == QLatin1String("other")) {
            path = folder + QStringLiteral("/メモ.txt");
        } else {
            // What exports that met a full disk or were killed left before,
            // and a workbook a spreadsheet saved there with a password (an
            // encrypted workbook is a compound file, no zip archive).
            path = folder + QStringLiteral("/日次推移_WyDBAk.xlsx");
            if (left == QLatin1String("empty")) bytes.clear();
            // Starts like a zip archive, but nothing that belongs to one follows, as when writing
            // stopped early.
            if (left == QLatin1String("broken")) bytes.replace(0, 4, QByteArrayLiteral("PK\x03\x04"));
            if (left == QLatin1String("password")) bytes.replace(0, 8, QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
        }
        // A workbook saved again: the same bytes, written later.
        if (left != QLatin1String("workbook") && left != QLatin1String("lock file") && left != QLatin1String("locked"))
            QVERIFY(writeFile(path, bytes));
        if (left == QLatin1String("lock file")) QVERIFY(writeFile(lockFileOf(path), {}));
        // Declared outside the condition so that the lock lasts until the checks are done.
        LockHolder holder;
        // Covers both "locked" and "part locked".
        if (left.endsWith(QLatin1String("locked"))) QVERIFY(holder.hold(path));

        QCOMPARE(Exporter::removeLeftoverWorkbooks(), removed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(path), !removed);
        // A file that stays must also be unchanged, not merely present.
        if (!removed) QCOMPARE(readAll(path), bytes);
    }

    // Under a locale whose decimal sign is a comma (compiled here into a
    // folder of the test's own), a workbook's numbers (values, column
    // widths, row heights, margins) and a CSV file's are written with a
    // point all the same.
    void numbersUnderACommaLocale()
    {
        QTemporaryDir locales;
        QProcess compile;
        compile.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                    QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        // A bound for a compiler that hangs, not a measure of time.
        compile.waitForFinished(300000);
        // Judged by the file that was made, not by how the compiler ended; this also covers a
        // localedef that is not installed.
        if (!QFileInfo(locales.filePath(QStringLiteral("de_DE.UTF-8/LC_NUMERIC"))).exists())
            QSKIP("no locale with a decimal comma can be compiled here (localedef and the sources of package locales)");
        // The C library looks for locales in this folder, so it must be set before setlocale is
        // called.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        // The locale applies to the whole process; left in force, it would change how C functions
        // write numbers in later tests.
        const auto restore = qScopeGuard([] {
            qunsetenv("LOCPATH");
            std::setlocale(LC_NUMERIC, "C");
        });
        QVERIFY(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
        char text[16];
        // Proves that the locale works. Without this check the test could pass under a decimal
        // point and show nothing.
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        QCOMPARE(QByteArray(text), QByteArray("1,5"));   // the comma is in force

        TableModel model;
        model.rows = 1;
        // A fraction for the value and a title of two lines, so that the sheet contains a decimal
        // number and a row height of its own; the column width is set below.
        model.cols = {{QStringLiteral("SU"), QStringLiteral("数量;累計"), {1234.5}, 1}};
        TMultiTitleDBGrid grid;
        grid.setModel(&model);
        grid.setColumnWidthPx(0, 140);
        const QString path = DM_p->EXCEL_EXPORT(&grid, QStringLiteral("t"), QStringLiteral("c"));
        QVERIFY(!path.isEmpty());
        const QByteArray sheet = UnzipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        QFile::remove(path);
        QCOMPARE(sheetCellsOf(sheet).value(QStringLiteral("A4")), qMakePair(QStringLiteral("n"), QStringLiteral("1234.5")));
        QVERIFY2(sheet.contains("width=\"20.7109375\""), sheet.constData());
        QVERIFY2(sheet.contains("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"),
                 sheet.constData());
        // Looks for a decimal comma in a whole attribute value or a whole element text, such as
        // "20,71" or >1234,5<, and so covers the numbers that are not compared one by one above.
        static const QRegularExpression commaNumber(QStringLiteral("\"-?[0-9]+,[0-9]+\"|>-?[0-9]+,[0-9]+<"));
        QVERIFY2(!commaNumber.match(QString::fromUtf8(sheet)).hasMatch(), sheet.constData());

        m_nextPath = m_dir.filePath(QStringLiteral("comma.csv"));
        QCOMPARE(DM_p->CSV_EXPORT(QStringLiteral("a"), &grid), m_nextPath);
        QCOMPARE(readAll(m_nextPath).split('\n').value(1), QByteArray("\"1234.5\"\r"));
        QFile::remove(m_nextPath);
    }

    // A file another program holds: an office suite's lock file beside it,
    // or a lock on the file itself.
    void fileInUse()
    {
        // A file that does not exist is not in use, so a new name can be exported to.
        QVERIFY(!TDM_p::XLS_OPENED_CHK(m_dir.filePath(QStringLiteral("none.xlsx"))));
        const QString p = m_dir.filePath(QStringLiteral("free.xlsx"));
        QVERIFY(writeFile(p, {}));
        QVERIFY(!TDM_p::XLS_OPENED_CHK(p));
        // Asking must not remove or rename the file, even when it is free and empty.
        QVERIFY(QFile::exists(p));
        {
            // The block ends the lock: the holder's destructor waits for the other program to go,
            // so the later checks depend on the lock file alone.
            LockHolder holder;
            QVERIFY(holder.hold(p));
            QVERIFY(TDM_p::XLS_OPENED_CHK(p));
        }
        QVERIFY(writeFile(lockFileOf(p), {}));
        QVERIFY(TDM_p::XLS_OPENED_CHK(p));
        QFile::remove(lockFileOf(p));
        // With the lock file gone the same path is free again, so the answer is worked out anew
        // for each call.
        QVERIFY(!TDM_p::XLS_OPENED_CHK(p));
        QFile::remove(p);
    }
};

// Builds a QApplication, which the grids and the chart view need, and runs the private slots. The
// generated moc code is included below because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
