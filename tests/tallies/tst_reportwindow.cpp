#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "platform/Clock.h"
#include "tallies/DatasetResult.h"

#include <QLabel>
#include <QSplitter>

// The report window base with a single grid, a result of a fixed shape from
// the result store and a pane beside the grid (as the composition ratios and
// trends use it).
class TestReport : public TReportWindow {
public:
    explicit TestReport(QWidget *owner) : TReportWindow(owner, def())
    {
        auto *chart = new QLabel(QStringLiteral("chart"), this);
        chart->setObjectName(QStringLiteral("Chart1"));
        AddPane(chart, true, 200);
        AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QString(), [this] { ++drills; }, true);
    }
    static Def def()
    {
        Def d;
        d.WindowName = QStringLiteral("F_kosei_test");
        d.Kind = QStringLiteral("KOSEI_TENPO");
        d.Caption = QStringLiteral("構成比");
        d.TwoGrids = false;
        return d;
    }
    QString failWith;   // the next run fails with this database error
    int runs = 0, shown = 0, drills = 0;

protected:
    bool EditConditions() override { return true; }
    std::unique_ptr<TReportResult> BuildResult() override
    {
        ++runs;
        if (!failWith.isEmpty()) throw DbError(failWith);
        std::unique_ptr<Dataset> ds = DM_db_syukei->NewResult("KOSEI_TENPO");
        ds->createDataset();
        for (int i = 0; i < 3; ++i) {
            ds->append();
            ds->fieldByName("TENPO_ID").setValue(i < 2 ? QString("000000000%1").arg(i + 1) : QString("　"));
            ds->fieldByName("URIAGE").setValue(100.0 * (runs + i));
            ds->post();
        }
        auto r = std::make_unique<TDatasetResult>(std::move(ds), "TENPO_ID");
        r->ConditionLine = QString("run %1").arg(runs);
        return r;
    }
    void ResultShown() override { ++shown; }
};

class TestReportWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRegistryFile> reg;
    std::unique_ptr<DataModules> dm;
    std::unique_ptr<ScriptedPrompter> prompts;

private slots:
    void init()
    {
        reg = std::make_unique<TestRegistryFile>();
        Timing::setScale(0);
        dm = std::make_unique<DataModules>();
        DM_p = new TDM_p;
        prompts = std::make_unique<ScriptedPrompter>();
    }
    void cleanup()
    {
        prompts.reset();
        delete DM_p;
        DM_p = nullptr;
        dm.reset();
        reg.reset();
    }

    void singleGridResultOfTheStoreShape()
    {
        // The store gives a new dataset of its kind's shape each time.
        std::unique_ptr<Dataset> a = DM_db_syukei->NewResult("KOSEI_TENPO");
        QVERIFY(a && a.get() != &DM_db_syukei->CDS_KOSEI_TENPO);
        QCOMPARE(a->fieldNames(), DM_db_syukei->CDS_KOSEI_TENPO.fieldNames());
        QVERIFY(!DM_db_syukei->NewResult("NIPPO"));

        TestReport w(nullptr);
        QVERIFY(!w.DBGrid2);
        QCOMPARE(w.Splitter1->widget(0)->objectName(), QString("Chart1"));
        w.A_SQLExecute();
        QCOMPARE(w.shown, 1);
        QCOMPARE(w.SB_Panel1->text(), QString("2 件"));
        QCOMPARE(w.L_JOKEN->text(), QString("run 1"));
        QVERIFY(w.DBGrid1->isTotalsRow(2));

        // The totals row stays current across runs; a failing run changes nothing.
        w.SelectCell(2, "URIAGE");
        w.failWith = "接続が切れました。";
        TReportResult *before = w.Result();
        w.A_SQLExecute();
        QCOMPARE(prompts->texts(), QStringList{"接続が切れました。"});
        QCOMPARE(w.Result(), before);
        QCOMPARE(w.L_JOKEN->text(), QString("run 1"));
        QVERIFY(w.DrillActions().first()->isEnabled());
        w.failWith.clear();
        w.A_SQLExecute();
        QCOMPARE(w.L_JOKEN->text(), QString("run 3"));
        QCOMPARE(w.CurrentRow(), 2);
        // Enter on the grid opens the primary drill.
        QTest::keyClick(w.DBGrid1, Qt::Key_Return);
        QCOMPARE(w.drills, 1);
    }
};

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
