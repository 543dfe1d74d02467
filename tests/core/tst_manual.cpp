// The user manual as its readers get it: the text a PDF reader copies and
// searches (pdftotext), its bookmarks (the outline as pdftohtml reads it),
// and the names of the main menu as the program shows them.
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <optional>

#include "BuildPaths.h"
#include "ProgramStart.h"
#include "TestSupport.h"
#include "core/Fmain.h"

namespace {

QString manualPdf() { return QFileInfo(QStringLiteral(KIVUNA_PROGRAM)).absolutePath() + QStringLiteral("/マニュアル.pdf"); }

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

QString pdfText(int page = 0)
{
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return poppler(QStringLiteral("pdftotext"), args << manualPdf() << QStringLiteral("-"));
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

} // namespace

class TestManual : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textCopiesAsWritten();
    void keysAndWordsAreFound();
    void mainMenuNamesAsShown();
    void bookmarksOpenTheirChapters();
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

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
