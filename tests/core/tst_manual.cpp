// The user manual as its readers get it: the text a PDF reader copies and
// searches (pdftotext), its bookmarks (the outline as pdftohtml reads it),
// and the names of the main menu as the program shows them.
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "BackupEnv.h"
#include "BuildPaths.h"
#include "ProgramStart.h"
#include "TestSupport.h"
#include "core/Fkankyo.h"
#include "core/Fmain.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

QString manualPdf() { return QFileInfo(QStringLiteral(KIVUNA_PROGRAM)).absolutePath() + QStringLiteral("/マニュアル.pdf"); }
QString manualMaker() { return QFileInfo(QStringLiteral(KIVUNA_PROGRAM)).absolutePath() + QStringLiteral("/kivuna-mkmanual"); }

QString manualSource()
{
    QFile f(QStringLiteral(KIVUNA_SOURCE_DIR "/docs/manual/manual.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A poppler tool's standard output (UTF-8).
QString poppler(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << tool << args << p.errorString() << p.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The manual's maker run on a test's own Markdown text, in dir: the PDF
// file, or an empty path (with a warning saying why) when none came out.
QString makeManual(const QTemporaryDir &dir, const QString &markdown)
{
    const QString source = dir.filePath(QStringLiteral("fixture.md")), pdf = dir.filePath(QStringLiteral("fixture.pdf"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(markdown.toUtf8()) < 0) {
        qWarning() << source << f.errorString();
        return QString();
    }
    f.close();
    QProcess p;
    p.start(manualMaker(), {source, pdf});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << manualMaker() << p.errorString() << p.readAllStandardError();
        return QString();
    }
    return pdf;
}

QString pdfText(int page = 0, const QString &pdf = manualPdf())
{
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return poppler(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

// The text of each page (the form feed pdftotext ends each page with).
QStringList pdfPages(const QString &pdf = manualPdf())
{
    QStringList pages = pdfText(0, pdf).split(QChar('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Lines break anywhere in Japanese text: compare without white space.
QString squeezed(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

bool isJapanese(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)
           || c == 0x2027;
}

QSet<char32_t> japaneseChars(const QString &s)
{
    QSet<char32_t> out;
    for (char32_t c : s.toUcs4())
        if (isJapanese(c)) out.insert(c);
    return out;
}

QString names(const QSet<char32_t> &chars)
{
    QStringList l;
    for (char32_t c : chars) l << QString::fromUcs4(&c, 1) + QStringLiteral(" U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    l.sort();
    return l.join(QStringLiteral(", "));
}

// The headings of the source (chapters "## ", sections "### "), in order.
QStringList headings(const QString &markdown)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("^#{2,3} (.+)$"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(markdown); it.hasNext();) out << it.next().captured(1).trimmed();
    return out;
}

// The tables of a Markdown text: each a list of rows of cells (header first).
QList<QList<QStringList>> tables(const QString &markdown)
{
    QList<QList<QStringList>> out;
    QList<QStringList> table;
    for (const QString &raw : markdown.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('|')) {
            QStringList cells = line.mid(1, line.endsWith('|') ? line.size() - 2 : -1).split('|');
            for (QString &c : cells) c = c.trimmed();
            if (!line.contains(QRegularExpression(QStringLiteral("^\\|[-|: ]+\\|?$")))) table << cells;
        } else if (!table.isEmpty()) {
            out << table;
            table.clear();
        }
    }
    if (!table.isEmpty()) out << table;
    return out;
}

// The pages (from 0) on which each row of a table shows: the first page
// that holds all its cells, from the page of the row before (the first row:
// with the header); -1 for a row not found.
QList<int> rowPages(const QList<QStringList> &table, const QStringList &pages)
{
    auto holds = [&](int p, const QStringList &cells) {
        const QString text = squeezed(pages[p]);
        for (const QString &c : cells)
            if (!text.contains(squeezed(c))) return false;
        return true;
    };
    QList<int> out;
    int from = 0;
    for (int r = 1; r < table.size(); ++r) {
        int at = -1;
        for (int p = from; p < pages.size() && at < 0; ++p)
            if (holds(p, table[r]) && (r > 1 || holds(p, table[0]))) at = p;
        out << at;
        if (at < 0) break;
        from = at;
    }
    return out;
}

// Each table: its rows in order on its pages, its header on every one of
// them, and never its header with fewer than three rows at a page's foot.
void checkTables(const QString &markdown, const QStringList &pages)
{
    const QList<QList<QStringList>> all = tables(markdown);
    QVERIFY(!all.isEmpty());
    for (const QList<QStringList> &t : all) {
        const QList<int> at = rowPages(t, pages);
        const QString name = t.value(1).value(0);
        QVERIFY2(!at.contains(-1), qPrintable(name));
        for (int i = 1; i < at.size(); ++i) QVERIFY2(at[i] >= at[i - 1], qPrintable(name));
        for (int p = at.first(); p <= at.last(); ++p)
            for (const QString &h : t.first())
                QVERIFY2(squeezed(pages[p]).contains(squeezed(h)), qPrintable(QStringLiteral("%1: no header %2 on page %3").arg(name, h).arg(p + 1)));
        if (at.first() != at.last()) QVERIFY2(at.count(at.first()) >= 3, qPrintable(name));
    }
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textCopiesAsWritten();
    void keysAndWordsAreFound();
    void firstAutomaticBackupAsWritten();
    void mainMenuNamesAsShown();
    void hiddenSettingsNamedNowhere();
    void bookmarksOpenTheirChapters();
    void passwordEscapesReadAsWritten();
    void commandsStayWholeOnOneLine();
    void tablesKeepTheirHeaders();
    void tablesAtAPageFoot();
    void eachLineOnItsOwnPage();
    void linesBreakByJapaneseRules_data();
    void linesBreakByJapaneseRules();
};

void TestManual::initTestCase()
{
    QVERIFY2(QFileInfo::exists(manualPdf()), qPrintable(manualPdf()));
    QVERIFY2(!pdfText().isEmpty(), "pdftotext (poppler-utils) gives no text");
}

// Every Japanese character a reader copies out of the PDF is one the manual
// was written with, and every one it was written with comes out: a font that
// draws 日 and the radical ⽇ with one glyph must not turn one into the other.
void TestManual::textCopiesAsWritten()
{
    const QSet<char32_t> written = japaneseChars(manualSource());
    const QSet<char32_t> copied = japaneseChars(pdfText());
    QVERIFY(written.size() > 300);
    QVERIFY2((copied - written).isEmpty(), qPrintable(QStringLiteral("not in the manual: ") + names(copied - written)));
    QVERIFY2((written - copied).isEmpty(), qPrintable(QStringLiteral("lost: ") + names(written - copied)));
    for (char32_t c : copied) {
        QVERIFY2(!(c >= 0x2E80 && c <= 0x2FDF), qPrintable(names({c})));   // radicals
        QVERIFY2(c != 0x2027, "hyphenation point instead of ・");
    }
}

// What a clerk searches for is found, the keys with their numbers.
void TestManual::keysAndWordsAreFound()
{
    const QString text = squeezed(pdfText());
    for (const char *word : {"日付", "入力", "表示", "売上", "定型売上", "・", "[F1]", "[F2]", "[F3]", "[F4]", "[F5]",
                             "[F6]", "[F8]", "[F11]", "[F12]", "auto1.gbk", "まとめる", "出力サイズ", "閉店", "販売終了"})
        QVERIFY2(text.contains(QString::fromUtf8(word)), word);
}

// The file the manual names as the first automatic backup is the one the
// program writes first: the count of a fresh setting advanced once.
void TestManual::firstAutomaticBackupAsWritten()
{
    BackupEnv env;
    TF_backup dlg;
    QVERIFY(dlg.READY_FLG);
    const QString first = QFileInfo(TGbak::AutoBackupFile(env.backups.path(),
                                                          TGbak::NextAutoNumber(dlg.BackUpCount, DM_p->BACKUP_COUNT_MAX)))
                              .fileName();
    QVERIFY2(manualSource().contains(QStringLiteral("最初の自動バックアップは ") + first + QStringLiteral(" で")),
             qPrintable(first));
}

// The manual names the settings 環境設定 shows: a control the dialog keeps
// hidden (a setting it keeps without showing) is named nowhere.
void TestManual::hiddenSettingsNamedNowhere()
{
    BackupEnv env;
    TF_kankyo dlg;
    const QString manual = squeezed(manualSource());
    QStringList hidden, named;
    for (QWidget *page : {dlg.TS_DISPLAY, dlg.TS_BACKUP, dlg.TS_SERVER}) {
        const auto widgets = page->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (w->isVisibleTo(page)) continue;
            QString caption;
            if (auto *l = qobject_cast<QLabel *>(w)) caption = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w)) caption = b->text();
            caption = squeezed(caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(QLatin1Char('&')));
            if (caption.isEmpty()) continue;
            hidden << caption;
            if (manual.contains(caption)) named << caption;
        }
    }
    QVERIFY2(hidden.size() >= 2, qPrintable(hidden.join(QStringLiteral(", "))));
    QVERIFY2(named.isEmpty(), qPrintable(named.join(QStringLiteral(", "))));
}

// Every item of the main menu, as the program shows it with the company's
// words of a new database (店舗, 商品), is named in the manual's text.
void TestManual::mainMenuNamesAsShown()
{
    std::optional<ProgramStart::OnTestDb> program;
    program.emplace();
    QStringList captions;
    std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &actions) {
        for (QAction *a : actions) {
            if (a->isSeparator()) continue;
            captions << a->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove('&');
            if (a->menu()) walk(a->menu()->actions());
        }
    };
    walk(F_main->menuBar()->actions());
    // The captions the company's words build are among them.
    const QString crossSyohin = F_main->A_CROSS_SYOHIN->text();
    program.reset();
    QVERIFY(captions.size() > 40);
    QVERIFY(captions.contains(crossSyohin));

    const QString text = squeezed(pdfText());
    QStringList missing;
    for (const QString &c : std::as_const(captions))
        if (!text.contains(squeezed(c))) missing << c;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

// The PDF has a bookmark for every chapter and section, in the order of the
// source, and each leads to the page that shows its heading.
void TestManual::bookmarksOpenTheirChapters()
{
    const QString xml = poppler(QStringLiteral("pdftohtml"),
                                {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"), manualPdf()});
    const int outline = xml.indexOf(QStringLiteral("<outline>"));
    QVERIFY2(outline >= 0, "no outline");
    static const QRegularExpression item(QStringLiteral("<item page=\"(\\d+)\">([^<]*)</item>"));
    QStringList titles;
    QList<int> pages;
    for (auto it = item.globalMatch(xml, outline); it.hasNext();) {
        const auto m = it.next();
        pages << m.captured(1).toInt();
        titles << m.captured(2).replace(QStringLiteral("&amp;"), QStringLiteral("&")).trimmed();
    }
    const QStringList expected = headings(manualSource());
    QVERIFY(expected.size() >= 8);
    QCOMPARE(titles, expected);
    for (int i = 0; i < titles.size(); ++i)
        QVERIFY2(squeezed(pdfText(pages[i])).contains(squeezed(titles[i])), qPrintable(titles[i]));
    // Chapters start their pages: a chapter's bookmark is on a later page than
    // the previous chapter's.
    for (int i = 1; i < titles.size(); ++i)
        QVERIFY(pages[i] >= pages[i - 1]);
}

// How to write " and \\ in the password: the backslashes are there to read.
void TestManual::passwordEscapesReadAsWritten()
{
    QVERIFY(squeezed(pdfText()).contains(squeezed(QStringLiteral(
        "パスワードに \" や \\ があるときは \\\" や \\\\ と書きます。"))));
}

// A command or file name (a code span of the source) is never broken across
// lines, and copies with the characters it was written with: the plain
// hyphen-minus, not a hyphen of the line breaking.
void TestManual::commandsStayWholeOnOneLine()
{
    QStringList spans;
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    for (auto it = code.globalMatch(manualSource()); it.hasNext();) spans << it.next().captured(1);
    QVERIFY(spans.contains(QStringLiteral("apt-get install firebird3.0-server")));
    QVERIFY(spans.contains(QStringLiteral("dpkg-reconfigure firebird3.0-server")));
    const QString text = pdfText();
    const QStringList lines = text.split('\n');
    for (const QString &span : std::as_const(spans)) {
        bool whole = false;
        for (const QString &line : lines) whole = whole || line.contains(span);
        QVERIFY2(whole, qPrintable(span));
    }
    for (QChar c : {QChar(0x2010), QChar(0x2011), QChar(0x00AD), QChar(0x2212)})
        QVERIFY2(!text.contains(c), qPrintable(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar('0'))));
}

// The manual's tables (the items of the masters' import among them).
void TestManual::tablesKeepTheirHeaders()
{
    const QString source = manualSource();
    QVERIFY(source.contains(QStringLiteral("| 取込み先 | Kivunaの項目 |")));
    checkTables(source, pdfPages());
}

// Tables laid out by the manual's maker where pages end: a short table that
// would leave its header and a row at a page's foot goes to the next page
// whole, with its heading; one longer than a page repeats its header on each.
void TestManual::tablesAtAPageFoot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Paragraphs enough to end a page just under where the short table starts.
    for (int filler = 30; filler <= 40; filler += 2) {
        QString md = QStringLiteral("# 表\n\n## 1. 表の章\n\n");
        for (int i = 0; i < filler; ++i) md += QStringLiteral("段落%1：ページを埋める文です。\n\n").arg(i);
        md += QStringLiteral("### 1.1 短い表\n\n| 見出しの一 | 見出しの二 |\n|---|---|\n");
        for (int r = 0; r < 6; ++r) md += QStringLiteral("| 短い表の行%1 | 内容%1 |\n").arg(r);
        md += QStringLiteral("\n### 1.2 長い表\n\n| 長い表の見出し | 説明の見出し |\n|---|---|\n");
        for (int r = 0; r < 90; ++r) md += QStringLiteral("| 長い表の行%1 | 説明%1 |\n").arg(r, 3, 10, QChar('0'));
        const QString pdf = makeManual(dir, md);
        QVERIFY(!pdf.isEmpty());
        const QStringList pages = pdfPages(pdf);
        QVERIFY(pages.size() >= 3);
        checkTables(md, pages);
        // The short table is on one page, its heading with it.
        const QList<int> at = rowPages(tables(md).first(), pages);
        QCOMPARE(at.first(), at.last());
        QVERIFY2(squeezed(pages[at.first()]).contains(squeezed(QStringLiteral("1.1 短い表"))), qPrintable(QString::number(filler)));
    }
}

// A line the layout moved to the top of a page is in that page's text only,
// not also (clipped away, but copied and searched) at the foot of the page
// before it.
void TestManual::eachLineOnItsOwnPage()
{
    const QStringList pages = pdfPages();
    QVERIFY(pages.size() > 10);
    auto lines = [](const QString &page) {
        QStringList out;
        for (const QString &l : page.split('\n'))
            if (!l.trimmed().isEmpty()) out << l.trimmed();
        return out;
    };
    for (int p = 0; p + 1 < pages.size(); ++p) {
        const QStringList here = lines(pages[p]), next = lines(pages[p + 1]);
        // The last line of a page is its number.
        QVERIFY(here.size() > 2 && !next.isEmpty());
        QCOMPARE(here.last(), QString::number(p + 1));
        QVERIFY2(here[here.size() - 2] != next.first(), qPrintable(QStringLiteral("pages %1 and %2: %3").arg(p + 1).arg(p + 2).arg(next.first())));
    }
}

// Lines break by the rules of Japanese text: no line begins with a closing
// bracket, a comma or full stop, a small kana or the prolonged sound mark,
// and none ends with an opening bracket. The manual, and paragraphs that put
// a closing bracket after a file name (a code span) and a per cent sign
// after its number at every place of a line.
void TestManual::linesBreakByJapaneseRules_data()
{
    QTest::addColumn<QString>("markdown");   // empty: the manual beside the program
    QTest::newRow("manual") << QString();
    QString md = QStringLiteral("# 行\n\n## 1. 行の章\n\n");
    for (int k = 0; k < 50; ++k) {
        const QString lead(k, QChar(0x3042));   // あ
        md += lead + QStringLiteral("設定ファイル（ホームフォルダの `.config/Velhanko/ORVEK.reg`）を開きます。\n\n");
        md += lead + QStringLiteral("累計構成比が 70 % までの商品、「`DATA.FDB`」のファイル。\n\n");
    }
    QTest::newRow("brackets and per cent at every place") << md;
}

void TestManual::linesBreakByJapaneseRules()
{
    QFETCH(QString, markdown);
    QString pdf = manualPdf();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!markdown.isEmpty()) {
        pdf = makeManual(dir, markdown);
        QVERIFY(!pdf.isEmpty());
    }
    const QString noStart = QStringLiteral("）)」』】〕］]｝}〉》、。，．・：；？！ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー%％");
    const QString noEnd = QStringLiteral("（(「『【〔［[｛{〈《");
    const QStringList pages = pdfPages(pdf);
    QVERIFY(!pages.isEmpty());
    QStringList wrong;
    int lines = 0;
    for (int p = 0; p < pages.size(); ++p) {
        for (QString line : pages[p].split('\n')) {
            line = line.trimmed();
            if (line.isEmpty()) continue;
            ++lines;
            if (noStart.contains(line.front()) || noEnd.contains(line.back()))
                wrong << QStringLiteral("page %1: %2").arg(p + 1).arg(line);
        }
    }
    QVERIFY(lines > 100);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // Every paragraph of the fixture is there whole.
    if (!markdown.isEmpty()) QCOMPARE(squeezed(pdfText(0, pdf)).count(QStringLiteral("を開きます。")), 50);
}

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
