// Drill-downs as the user meets them: the target's condition line names the
// row or cell drilled on (also after a refresh and after stepping), the
// target knows the window that brought it up, a window brought up by a drill
// never opens maximised as a first child, and closing it makes the window
// that brought it up active again.
#include <QtTest>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "DataModules.h"
#include "ProgramStart.h"
#include "TestSupport.h"
#include "analyses/AnalysisKinds.h"
#include "analyses/Fcross.h"
#include "analyses/Fkosei.h"
#include "comparisons/ComparisonKinds.h"
#include "comparisons/Hikaku.h"
#include "comparisons/Suii.h"
#include "comparisons/Suii_zenkihi.h"
#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "records/Furiage.h"
#include "tallies/DatasetResult.h"
#include "tallies/PivotModel.h"
#include "tallies/Tally.h"
#include "WindowKinds.h"

#include <QLabel>

namespace {

enum Source { HikakuTenpo, CrossClass, CrossGroup, TallyTenpoD, TallySyohinM };

void registerUriage()
{
    TReportWindow::RegisterDrillTarget("URIAGE", [](QWidget *source, const TDrillContext &c) { TF_uriage::DrillDown(source, c); });
}

// The window a drill target brought up, by the target's name.
TMdiChild *targetWindow(const QString &target)
{
    if (target == "URIAGE") return F_uriage;
    if (target == "SUII_ZENKIHI") return F_suii_zenkihi;
    if (target == "SUII_D") return F_suii_d;
    if (target == "SUII_M") return F_suii_m;
    if (target == "KOSEI_TENPO") return F_kosei_tenpo;
    return nullptr;
}

QString conditionLine(TMdiChild *w)
{
    if (auto *list = qobject_cast<TF_uriage *>(w)) return list->L_JOKEN->text();
    if (auto *report = qobject_cast<TReportWindow *>(w)) return report->L_JOKEN->text();
    return QString();
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

class TestDrillIns : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    DataModules *dm = nullptr;
    QString storeA, storeB, c1, g1, p1;

    // The source window run over November 2014, with the cell of store A /
    // major 1 / minor 11 / product 100 selected.
    std::unique_ptr<TReportWindow> openSource(Source s, QAction **drill, const char *actionName)
    {
        std::unique_ptr<TReportWindow> w;
        TConditions nov;
        nov.start = {2014, 11, 1};
        nov.end = {2014, 11, 30};
        switch (s) {
        case HikakuTenpo: {
            auto h = std::make_unique<THikakuWindow>(nullptr, Comparisons::Def(Comparisons::Tenpo));
            h->ConditionEditor = [](THikakuWindow &t) {
                t.Committed.Y = 2014;
                t.Committed.M = 11;
                t.HasCommitted = true;
                return true;
            };
            h->A_SQLExecute();
            Dataset &d = static_cast<TDatasetResult *>(h->Result())->Data();
            int row = -1;
            for (int i = 0; i < d.recordCount(); ++i)
                if (d.valueAt(i, d.fieldIndex("TENPO_ID")).toString() == storeA) row = i;
            h->SelectCell(row, "KONKI");
            w = std::move(h);
            break;
        }
        case CrossClass:
        case CrossGroup: {
            const TRowDim dim = s == CrossClass ? TRowDim::Class : TRowDim::Group;
            auto x = std::make_unique<TCrossWindow>(nullptr, dim);
            x->ConditionEditor = [nov](TCrossWindow &t) {
                t.Committed = nov;
                t.HasCommitted = true;
                return true;
            };
            x->A_SQLExecute();
            const TPivotResult &p = static_cast<TPivotReportResult *>(x->Result())->Pivot();
            x->SelectCell(p.rowOfKey(s == CrossClass ? c1 : g1), "COL" + storeA);
            w = std::move(x);
            break;
        }
        case TallyTenpoD:
        case TallySyohinM: {
            const bool daily = s == TallyTenpoD;
            auto t = std::make_unique<TTallyWindow>(nullptr, Tallies::Def(daily ? Tallies::TenpoD : Tallies::SyohinM));
            TTallyInput in;
            in.Conditions = nov;
            in.Y1 = in.Y2 = 2014;
            in.M1 = in.M2 = 11;
            t->ConditionEditor = [in](TTallyWindow &x) {
                x.Committed = in;
                x.HasCommitted = true;
                return true;
            };
            t->A_SQLExecute();
            const TPivotResult &p = static_cast<TPivotReportResult *>(t->Result())->Pivot();
            t->SelectCell(p.rowOfKey(daily ? storeA : p1), daily ? "COL20141105" : "COL201411");
            w = std::move(t);
            break;
        }
        }
        w->resize(900, 500);
        *drill = w->findChild<QAction *>(QLatin1String(actionName));
        return w;
    }

private slots:
    void initTestCase()
    {
        RegisterComparisonKinds();
        RegisterAnalysisKinds();
        registerUriage();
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
        p1 = dm->syohin("100", c1, g1);
        dm->revenue({2014, 11, 5}, storeA, p1, c1, g1, 2, 100);
        dm->revenue({2014, 11, 6}, storeB, p1, c1, g1, 1, 50);
        dm->revenue({2013, 11, 10}, storeA, p1, c1, g1, 1, 80);
        dm->lookup->Master_Open();
    }
    void cleanup()
    {
        dm = nullptr;
        fx.reset();
    }

    // Each drill-in's condition line names what the target counts, in the
    // words the company uses, and keeps it through a refresh (and the
    // fiscal-year comparison through a year step).
    void conditionLineNamesTheDrilledRow_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("store comparison row -> fiscal-year comparison")
            << int(HikakuTenpo) << "A_SUII_ZENKIHI" << "SUII_ZENKIHI" << QStringList{"部門： 店01 「である」　　"};
        QTest::newRow("cross tabulation cell -> daily trend")
            << int(CrossClass) << "A_SUII_D" << "SUII_D" << QStringList{"部門： 店01 「である」　　", "大分類： 大1 「である」　　"};
        QTest::newRow("cross tabulation row -> composition by store")
            << int(CrossGroup) << "A_KOSEI_TENPO" << "KOSEI_TENPO" << QStringList{"小分類： 小11 「である」　　"};
        QTest::newRow("daily store tally row -> revenue list")
            << int(TallyTenpoD) << "A_URIAGE" << "URIAGE" << QStringList{"部門： 店01 「である」　　"};
        QTest::newRow("monthly product tally row -> monthly trend")
            << int(TallySyohinM) << "A_SUII_M" << "SUII_M" << QStringList{"品目： 品100 「である」　　"};
    }
    void conditionLineNamesTheDrilledRow()
    {
        QFETCH(int, source);
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QStringList, parts);
        // The company's own words for store and product.
        dm->c().exec("UPDATE T_KAISYA SET TENPO_NAME = '部門', SYOHIN_NAME = '品目'");
        dm->lookup->Master_Open();
        QAction *drill = nullptr;
        auto w = openSource(Source(source), &drill, qPrintable(action));
        QVERIFY(drill && drill->isEnabled());
        drill->trigger();
        QPointer<TMdiChild> t = targetWindow(target);
        QVERIFY2(t, qPrintable(fx->prompts.texts().join("|")));
        QCOMPARE(t->Opener(), static_cast<TMdiChild *>(w.get()));
        auto hasParts = [&parts](const QString &line) {
            for (const QString &p : parts)
                if (!line.contains(p)) return false;
            return true;
        };
        QVERIFY2(hasParts(conditionLine(t)), qPrintable(conditionLine(t)));

        // A refresh after a change of data runs the same conditions again.
        dm->m->MODIFY_FLG_ON();
        t->Activated();
        QVERIFY2(hasParts(conditionLine(t)), qPrintable(conditionLine(t)));
        if (auto *z = qobject_cast<TF_suii_zenkihi *>(t.data())) {
            z->A_ZENNEN->trigger();
            QCOMPARE(z->Committed.N, 2013);
            QVERIFY2(hasParts(conditionLine(t)), qPrintable(conditionLine(t)));
        }
        w.reset();   // the target goes with the window that opened it
        QVERIFY(!t);
    }
};

// The same drills inside the main window, where windows are placed,
// maximised and activated.
class TestDrillWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRegistryFile> reg;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<ScriptedPrompter> prompts;

    void startProgram()
    {
        reg = std::make_unique<TestRegistryFile>();
        db = std::make_unique<TestDb>(QStringLiteral("TESTDB"));
        prompts = std::make_unique<ScriptedPrompter>();
        ProgramStart::WriteSettings(db->path());
        DM_p = new TDM_p;
        new TF_main;
        F_main->resize(1200, 800);
        F_main->show();
        F_main->FormActivate();
        QVERIFY(F_menu);
        Connection &c = DM_db_m->SQLC_DB;
        const QString store = c.nextId("STR_GET_TENPO_ID");
        c.exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, '01', '店01')", {store});
        c.exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SU, TANKA, URIAGE) VALUES (?, ?, ?, 1, 100, 100)",
               {c.nextId("STR_GET_URIAGE_ID"), QDateTime(QDate(2014, 11, 5), QTime(0, 0)), store});
        DM_db_lookup->Master_Open();
    }
    void stopProgram()
    {
        ProgramStart::End();
        flushDeletes();
        prompts.reset();
        db.reset();
        reg.reset();
    }

    // A daily store tally opened by the main window and run over November 2014.
    TTallyWindow *openTally()
    {
        DM_p->FIRST_CHILD_CHK();
        auto *t = new TTallyWindow(F_main, Tallies::Def(Tallies::TenpoD));
        t->ConditionEditor = [](TTallyWindow &x) {
            x.Committed.Conditions.start = {2014, 11, 1};
            x.Committed.Conditions.end = {2014, 11, 30};
            x.HasCommitted = true;
            return true;
        };
        t->Show();   // runs at once through its condition editor
        if (!t->Result()) t->A_SQLExecute();
        t->SelectCell(0, "COL20141105");
        return t;
    }

private slots:
    void initTestCase()
    {
        Timing::setScale(0);
        UseProgramWindowKinds();
    }
    void cleanup() { stopProgram(); }

    // A tally that was the first window opened maximised; once the user has
    // restored it, its drill opens the revenue list at its normal size.
    void drillTargetIsNeverAFirstChild()
    {
        startProgram();
        F_menu->CloseWindow();
        flushDeletes();
        QVERIFY(F_main->MDIClient()->subWindowList().isEmpty());
        TTallyWindow *t = openTally();
        QVERIFY(t->SubWindow()->isMaximized());
        t->SubWindow()->showNormal();
        t->A_URIAGE->trigger();
        QVERIFY(F_uriage);
        QVERIFY(F_uriage->SubWindow()->isVisible());
        QVERIFY(!F_uriage->SubWindow()->isMaximized());
        QVERIFY(!DM_p->FIRST_CHILD_FLG);
    }

    // F12 on the revenue list that a tally brought up: the tally becomes
    // active again, not the main menu opened before it.
    void closingATargetActivatesItsOpener()
    {
        startProgram();
        TTallyWindow *t = openTally();
        QMdiArea *area = F_main->MDIClient();
        QCOMPARE(area->activeSubWindow(), t->SubWindow());
        t->A_URIAGE->trigger();
        QVERIFY(F_uriage);
        QCOMPARE(area->activeSubWindow(), F_uriage->SubWindow());
        QAction *close = F_uriage->findChild<QAction *>("A_CLOSE");
        QVERIFY(close);
        close->trigger();
        flushDeletes();
        QVERIFY(!F_uriage);
        QCOMPARE(area->activeSubWindow(), t->SubWindow());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rc = 0;
    {
        TestDrillIns t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    {
        TestDrillWindows t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    return rc;
}

#include "tst_drillins.moc"
