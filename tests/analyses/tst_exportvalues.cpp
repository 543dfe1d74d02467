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

enum Report { TallyTenpo, Comparison, TrendYearly, Composition, Abc, WeekdayAverages, CrossTab, RevenueList, ProductList };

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

    // The revenue list's workbook: 日付 cells are dates in the grid's
    // format, and the row of a remark of two lines is high enough for both.
    void workbookDatesAreDates()
    {
        QStringList opened;
        Exporter::setDocumentOpener([&opened](const QString &p) {
            opened << p;
            return DesktopApps::Opening{DesktopApps::Opening::Opened, {}, {}};
        });
        QAction *csv = nullptr, *excel = nullptr;
        auto w = open(RevenueList, &csv, &excel);
        QVERIFY(w && excel);
        excel->trigger();
        Exporter::setDocumentOpener(nullptr);
        QCOMPARE(opened.size(), 1);
        const QString sheet = QString::fromUtf8(UnzipPart(opened[0], "xl/worksheets/sheet1.xml"));
        const QString styles = QString::fromUtf8(UnzipPart(opened[0], "xl/styles.xml"));
        QFile::remove(opened[0]);

        // Rows from sheet row 4, ordered by date and store: A4 is 2014/11/05.
        static const QRegularExpression a4(QStringLiteral("<c r=\"A4\"( s=\"(\\d+)\")?( t=\"(\\w+)\")?[^>]*><v>([^<]*)</v>"));
        const auto m = a4.match(sheet);
        QVERIFY2(m.hasMatch(), qPrintable(sheet.left(2000)));
        QVERIFY(m.captured(4).isEmpty());                                  // a number, not a text
        QCOMPARE(m.captured(5), QStringLiteral("41948"));                 // 2014/11/05 as the sheet counts days
        // Its style's number format is the grid's date format.
        static const QRegularExpression xfs(QStringLiteral("<cellXfs[^>]*>(.*)</cellXfs>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression xf(QStringLiteral("<xf [^>]*numFmtId=\"(\\d+)\""));
        QStringList ids;
        for (auto it = xf.globalMatch(xfs.match(styles).captured(1)); it.hasNext();) ids << it.next().captured(1);
        const QString fmtId = ids.value(m.captured(2).toInt());
        QVERIFY2(styles.contains(QStringLiteral("numFmtId=\"%1\" formatCode=\"yyyy/mm/dd\"").arg(fmtId)), qPrintable(styles));

        // The remark of two lines (store B's record, the second row).
        static const QRegularExpression row5(QStringLiteral("<row r=\"5\"[^>]* ht=\"(\\d+)\""));
        const auto h = row5.match(sheet);
        QVERIFY2(h.hasMatch() && h.captured(1).toInt() >= 30, qPrintable(sheet.left(3000)));
    }
};

QTEST_MAIN(TestExportValues)
#include "tst_exportvalues.moc"
