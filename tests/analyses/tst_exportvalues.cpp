// What the exports of the windows hold when other programs read them: CSV
// fields are plain values (no thousands separators, no "%", a ratio with its
// stored digits) in strict code page 932, and workbook dates are dates.
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include "DataModules.h"
#include "TestSupport.h"
#include "analyses/Fabc_syohin.h"
#include "analyses/Favg_yobi.h"
#include "analyses/Fcross.h"
#include "analyses/Fkosei.h"
#include "comparisons/Hikaku.h"
#include "comparisons/Suii.h"
#include "core/DMp.h"
#include "core/Exporter.h"
#include "masters/Fsyohin.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"
#include "tallies/Tally.h"

namespace {

enum Report { TallyTenpo, Comparison, TrendYearly, TrendDaily, Composition, Abc, WeekdayAverages, CrossTab, RevenueList, ProductList };

// The fields of a CSV line whose every field is quoted and holds no quote.
QStringList fieldsOf(const QString &line)
{
    QString s = line;
    if (s.startsWith('"')) s.remove(0, 1);
    if (s.endsWith('"')) s.chop(1);
    return s.split(QStringLiteral("\",\""));
}

TConditions november()
{
    TConditions c;
    c.start = {2014, 11, 1};
    c.end = {2014, 11, 30};
    return c;
}

} // namespace

class TestExportValues : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    DataModules *dm = nullptr;
    QTemporaryDir dir;
    QString nextPath;
    QString storeA, storeB, c1, g1, p1;

    // The report's Excel export as the desktop would be handed it: the
    // sheet, its styles and its strings (false when no workbook came out).
    bool exportWorkbook(Report r, QHash<QString, QByteArray> *parts)
    {
        QStringList opened;
        Exporter::setDocumentOpener([&opened](const QString &p) {
            opened << p;
            return DesktopApps::Opening{DesktopApps::Opening::Opened, {}, {}};
        });
        QAction *csv = nullptr, *excel = nullptr;
        auto w = open(r, &csv, &excel);
        if (w && excel) excel->trigger();
        Exporter::setDocumentOpener(nullptr);
        if (opened.size() != 1) return false;
        for (const char *part : {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml"})
            parts->insert(QString::fromLatin1(part), UnzipPart(opened[0], part));
        QFile::remove(opened[0]);
        return true;
    }

    // The window of the report, run over November 2014 (the comparison over
    // November 2014 against November 2013, the trend over 2013 and 2014).
    std::unique_ptr<QWidget> open(Report r, QAction **csv, QAction **excel)
    {
        std::unique_ptr<QWidget> w;
        auto report = [&](TReportWindow *t) {
            t->resize(1000, 600);
            t->A_SQLExecute();
            *csv = t->A_CSV_OUT;
            *excel = t->A_EXCEL;
            w.reset(t);
        };
        switch (r) {
        case TallyTenpo: {
            auto *t = new TTallyWindow(nullptr, Tallies::Def(Tallies::TenpoD));
            t->ConditionEditor = [](TTallyWindow &x) {
                x.Committed.Conditions = november();
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case Comparison: {
            auto *t = new THikakuWindow(nullptr, Comparisons::Def(Comparisons::Tenpo));
            t->ConditionEditor = [](THikakuWindow &x) {
                x.Committed.Y = 2014;
                x.Committed.M = 11;
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case TrendYearly: {
            auto *t = new TF_suii_y(nullptr);
            t->ConditionEditor = [](TTrendWindow &x) {
                x.Committed.Y1 = 2013;
                x.Committed.Y2 = 2014;
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case TrendDaily: {
            auto *t = new TF_suii_d(nullptr);
            t->ConditionEditor = [](TTrendWindow &x) {
                x.Committed.Conditions = november();
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case Composition: {
            auto *t = new TKoseiWindow(nullptr, TRowDim::Tenpo);
            t->ConditionEditor = [](TKoseiWindow &x) {
                x.Committed = november();
                x.Threshold = 0;
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case Abc:
        case WeekdayAverages: {
            TChartReportWindow *t = r == Abc ? static_cast<TChartReportWindow *>(new TF_abc_syohin(nullptr))
                                             : static_cast<TChartReportWindow *>(new TF_avg_yobi(nullptr));
            t->ConditionEditor = [](TChartReportWindow &x) {
                x.Committed = november();
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case CrossTab: {
            auto *t = new TCrossWindow(nullptr, TRowDim::Class);
            t->ConditionEditor = [](TCrossWindow &x) {
                x.Committed = november();
                x.HasCommitted = true;
                return true;
            };
            report(t);
            break;
        }
        case RevenueList: {
            F_uriage_sql = new TF_uriage_sql(nullptr);
            F_uriage = new TF_uriage(nullptr);
            if (!F_uriage->RunSearch(november())) return nullptr;
            *csv = F_uriage->A_CSV_OUT;
            *excel = F_uriage->A_EXCEL;
            w.reset(F_uriage);
            break;
        }
        case ProductList: {
            F_syohin = new TF_syohin(nullptr);
            F_syohin->Show();
            F_syohin->Activated();
            *csv = F_syohin->A_CSV_OUT;
            *excel = F_syohin->A_EXCEL;
            w.reset(F_syohin);
            break;
        }
        }
        return w;
    }

    // The export's lines, decoded strictly: a byte sequence that is no code
    // page 932 fails the test.
    QStringList csvLines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringDecoder dec("Shift_JIS");
        const QString text = dec.decode(f.readAll());
        if (dec.hasError()) return {QStringLiteral("not code page 932")};
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        Exporter::setSaveChooser([this](const Exporter::SaveRequest &, QString *) { return nextPath; });
    }
    void cleanupTestCase()
    {
        Exporter::setSaveChooser(nullptr);
        Exporter::setDocumentOpener(nullptr);
    }
    void init()
    {
        fx = std::make_unique<ReportFixture>();
        dm = &fx->dm;
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = 12, SHIMEBI = '末日'");
        storeA = dm->tenpo("01");
        storeB = dm->tenpo("02");
        c1 = dm->klass("1");
        g1 = dm->group("11", c1);
        p1 = dm->syohin("100", c1, g1, 2300.41);
        dm->revenue({2014, 11, 5}, storeA, p1, c1, g1, 3, 1234567);
        dm->revenue({2014, 11, 5}, storeB, p1, c1, g1, 5, 2345678);
        dm->revenue({2013, 11, 6}, storeA, p1, c1, g1, 1, 1000000);
        dm->c().exec("UPDATE T_URIAGE SET TANKA = 2300.41, YOBI = '水'");   // both days are Wednesdays
        dm->c().exec("UPDATE T_URIAGE SET BIKOU = ? WHERE TENPO_ID = ?", {QStringLiteral("朝\r\n夕"), storeB});
        dm->lookup->Master_Open();
        nextPath = dir.filePath(QStringLiteral("out.csv"));
        QFile::remove(nextPath);
    }
    void cleanup()
    {
        dm = nullptr;
        fx.reset();
    }

    // Every family's CSV holds each number as a plain value: no thousands
    // separators, no "%", a ratio with the digits it is stored with.
    void csvHoldsPlainNumbers_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QStringList>("values");   // fields the file must hold
        const QString sum = QStringLiteral("3580245");
        QTest::newRow("daily tally by store") << int(TallyTenpo) << QStringList{"1234567", "2345678", sum};
        // 3,580,245 against 1,000,000 a year before: 358.0 % shown.
        QTest::newRow("comparison by store") << int(Comparison) << QStringList{"1234567", sum, "1000000", "358.0245"};
        QTest::newRow("yearly trend") << int(TrendYearly) << QStringList{"1000000", sum};
        // 1,234,567 of 3,580,245: 34.5 % shown.
        QTest::newRow("composition by store") << int(Composition) << QStringList{"1234567", "2345678", "34.4828"};
        QTest::newRow("ABC analysis") << int(Abc) << QStringList{sum, "100"};
        // Four Wednesdays in November 2014.
        QTest::newRow("weekday averages") << int(WeekdayAverages) << QStringList{"895061.25"};
        QTest::newRow("cross tabulation") << int(CrossTab) << QStringList{"1234567", "2345678", sum};
        QTest::newRow("revenue list") << int(RevenueList) << QStringList{"2014/11/05", "2300.41", "1234567", "2345678"};
        QTest::newRow("product list") << int(ProductList) << QStringList{"100", "2300.41"};
    }
    void csvHoldsPlainNumbers()
    {
        QFETCH(int, report);
        QFETCH(QStringList, values);
        QAction *csv = nullptr, *excel = nullptr;
        auto w = open(Report(report), &csv, &excel);
        QVERIFY(w && csv);
        csv->trigger();
        QCOMPARE(fx->prompts.texts(), QStringList{QStringLiteral("書込みが完了しました。")});
        const QStringList lines = csvLines(nextPath);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));

        static const QRegularExpression separated(QStringLiteral("\\d,\\d\\d\\d"));
        QStringList all;
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList fields = fieldsOf(lines[i]);
            for (const QString &f : fields) {
                QVERIFY2(!separated.match(f).hasMatch() && !f.contains('%'), qPrintable(lines[i]));
                all << f;
            }
        }
        for (const QString &v : values) QVERIFY2(all.contains(v), qPrintable(v + " not in: " + lines.mid(1).join('|')));
    }

    // A date the grid shows as a date is a sheet date in the grid's format:
    // the revenue list's 日付 (and the row of a remark of two lines is high
    // enough for both), the daily trend's 日付 (its totals row stays the
    // text "合　計").
    void workbookDatesAreDates_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QStringList>("dates");   // cell=serial day number
        QTest::addColumn<QString>("text");        // cell holding a text, "" none
        // Rows from sheet row 4, ordered by date and store: A4 is 2014/11/05.
        QTest::newRow("revenue list") << int(RevenueList) << QStringList{"A4=41948", "A5=41948"} << "";
        // Every day of November, then the totals row.
        QTest::newRow("daily trend") << int(TrendDaily) << QStringList{"A4=41944", "A8=41948", "A33=41973"} << "A34";
    }
    void workbookDatesAreDates()
    {
        QFETCH(int, report);
        QFETCH(QStringList, dates);
        QFETCH(QString, text);
        QHash<QString, QByteArray> parts;
        QVERIFY(exportWorkbook(Report(report), &parts));
        const QString sheet = QString::fromUtf8(parts.value("xl/worksheets/sheet1.xml"));
        const QString styles = QString::fromUtf8(parts.value("xl/styles.xml"));
        const QByteArray strings = parts.value("xl/sharedStrings.xml");

        static const QRegularExpression xfs(QStringLiteral("<cellXfs[^>]*>(.*)</cellXfs>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression xf(QStringLiteral("<xf [^>]*numFmtId=\"(\\d+)\""));
        QStringList ids;
        for (auto it = xf.globalMatch(xfs.match(styles).captured(1)); it.hasNext();) ids << it.next().captured(1);
        for (const QString &d : dates) {
            const QString ref = d.section('=', 0, 0);
            const QRegularExpression cell(QStringLiteral("<c r=\"%1\"( s=\"(\\d+)\")?( t=\"(\\w+)\")?[^>]*><v>([^<]*)</v>").arg(ref));
            const auto m = cell.match(sheet);
            QVERIFY2(m.hasMatch(), qPrintable(ref + ": " + sheet.left(2000)));
            QVERIFY2(m.captured(4).isEmpty(), qPrintable(ref));                // a number, not a text
            QCOMPARE(m.captured(5), d.section('=', 1));                         // the day as the sheet counts days
            // Its style's number format is the grid's date format.
            const QString fmtId = ids.value(m.captured(2).toInt());
            QVERIFY2(styles.contains(QStringLiteral("numFmtId=\"%1\" formatCode=\"yyyy/mm/dd\"").arg(fmtId)), qPrintable(styles));
        }
        if (!text.isEmpty()) {
            const QRegularExpression cell(QStringLiteral("<c r=\"%1\"[^>]* t=\"s\"").arg(text));
            QVERIFY2(cell.match(sheet).hasMatch(), qPrintable(text));
            QVERIFY(QString::fromUtf8(strings).contains(QStringLiteral("合　計")));
        }
        if (report == RevenueList) {
            // The remark of two lines (store B's record, the second row).
            static const QRegularExpression row5(QStringLiteral("<row r=\"5\"[^>]* ht=\"(\\d+)\""));
            const auto h = row5.match(sheet);
            QVERIFY2(h.hasMatch() && h.captured(1).toInt() >= 30, qPrintable(sheet.left(3000)));
        }
    }

    // What the windows' workbooks hold: a number, as the file writes it and
    // read back, has at most the four decimals figures are kept in (a quantity summed from ten times 0.1
    // is 1), and no title ends in a line break
    // (the comparison's month titles are one line).
    void workbookNumbersAndTitles_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QStringList>("numbers");   // shortest texts the sheet must hold
        QTest::addColumn<QStringList>("titles");    // texts the sheet must hold
        QTest::newRow("ABC analysis") << int(Abc) << QStringList{"1", "9"} << QStringList{"数量"};
        QTest::newRow("cross tabulation") << int(CrossTab) << QStringList{"3580245"} << QStringList{};
        QTest::newRow("comparison by store") << int(Comparison) << QStringList{"358.0245"} << QStringList{"2013/11", "2014/11"};
        QTest::newRow("daily trend") << int(TrendDaily) << QStringList{"1", "9"} << QStringList{"日付"};
        QTest::newRow("composition by store") << int(Composition) << QStringList{"34.4828"} << QStringList{};
    }
    void workbookNumbersAndTitles()
    {
        QFETCH(int, report);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, titles);
        // A second product sold in tenths on one day: ten of them sum to
        // 0.9999999999999999 in doubles.
        const QString p2 = dm->syohin("200", c1, g1, 10);
        for (int i = 0; i < 10; ++i) dm->revenue({2014, 11, 7}, storeA, p2, c1, g1, 0.1, 0);
        dm->lookup->Master_Open();
        QHash<QString, QByteArray> parts;
        QVERIFY(exportWorkbook(Report(report), &parts));
        const QString sheet = QString::fromUtf8(parts.value("xl/worksheets/sheet1.xml"));
        const QString strings = QString::fromUtf8(parts.value("xl/sharedStrings.xml"));

        static const QRegularExpression numberCell(QStringLiteral("<c r=\"([A-Z]+\\d+)\"(?![^>]* t=)[^>]*><v>([^<]*)</v>"));
        QStringList held;
        for (auto it = numberCell.globalMatch(sheet); it.hasNext();) {
            const auto m = it.next();
            const QString shortest = QString::number(m.captured(2).toDouble(), 'g', QLocale::FloatingPointShortest);
            QVERIFY2(shortest.section('.', 1).size() <= 4, qPrintable(m.captured(1) + "=" + m.captured(2)));
            QCOMPARE(m.captured(2), shortest);   // the file's text is the value's, not 16 digits of it
            held << shortest;
        }
        for (const QString &n : numbers) QVERIFY2(held.contains(n), qPrintable(n + " not in: " + held.join('|')));

        static const QRegularExpression text(QStringLiteral("<t[^>]*>([^<]*)</t>"));
        QStringList texts;
        for (auto it = text.globalMatch(strings); it.hasNext();) texts << it.next().captured(1);
        for (const QString &t : texts) QVERIFY2(!t.endsWith('\n'), qPrintable(t));
        for (const QString &t : titles) QVERIFY2(texts.contains(t), qPrintable(t + " not in: " + texts.join('|')));
    }
};

QTEST_MAIN(TestExportValues)
#include "tst_exportvalues.moc"
