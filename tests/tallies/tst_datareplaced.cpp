// A restore replaces the database under open windows: a report and the
// revenue calendar show the restored figures at once, without being
// activated and whatever the automatic refresh says.
#include <QtTest>
#include <QLabel>
#include <QComboBox>
#include <QTemporaryDir>

#include "ProgramStart.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Fbackup.h"
#include "core/Fmain.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "records/Fnippo.h"
#include "tallies/PivotModel.h"
#include "tallies/Tally.h"

namespace {

const QDate kDay(2014, 11, 10);

void addRevenue(Connection &c, const QString &id, const QString &store, double amount)
{
    c.exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SU, TANKA, URIAGE) VALUES (?, ?, ?, 1, ?, ?)",
           {id, QDateTime(kDay, QTime(0, 0)), store, amount, amount});
}

// The report's grand total: the totals row's period total.
double tallyTotal(TTallyWindow *w)
{
    const TPivotResult &p = static_cast<TPivotReportResult *>(w->Result())->Pivot();
    return p.value(p.rowCount() - 1, p.fieldNames().indexOf("URIAGE")).toDouble();
}

} // namespace

class TestDataReplaced : public QObject {
    Q_OBJECT
private slots:
    void restoreRefreshesReportsAndCalendar()
    {
        Timing::setScale(0);
        TestRegistryFile reg;
        QTemporaryDir backups;
        ScriptedPrompter prompts;
        TestDb db(QStringLiteral("TESTDB"));
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES ('0000000001', '1', 'A')");
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES ('0000000002', '2', 'B')");
        addRevenue(db.conn(), "0000000001", "0000000001", 100);
        addRevenue(db.conn(), "0000000002", "0000000002", 30);
        db.conn().close();
        // The refresh on activation is off: the restore refreshes anyway.
        ProgramStart::WriteSettings(db.path(), {{"AUTO_REFRESH", "False"}});
        ProgramStart::Start();
        DM_p->BACKUP_PATH = backups.path();
        DM_p->SAMPLE_DATA_FLG = true;   // the calendar opens on 2014/11
        QVERIFY(!DM_p->AUTO_REFRESH);

        auto *tally = new TTallyWindow(F_main, Tallies::Def(Tallies::TenpoD));
        TTallyInput in;
        in.Conditions.start = kDay.addDays(-9);
        in.Conditions.end = kDay.addDays(20);
        tally->ConditionEditor = [in](TTallyWindow &t) {
            t.Committed = in;
            t.HasCommitted = true;
            return true;
        };
        tally->A_SQLExecute();
        QCOMPARE(tallyTotal(tally), 130.0);

        F_nippo = new TF_nippo(F_main);
        F_nippo->Show();
        F_nippo->Activated();
        QCOMPARE(F_nippo->MonthTotalText(), QStringLiteral("130"));
        // Store B chosen: the restored database has it too, so it stays chosen.
        const int storeB = F_nippo->CB_TENPO_NAME->findData(QStringLiteral("0000000002"));
        F_nippo->CB_TENPO_NAME->setCurrentIndex(storeB);
        QCOMPARE(F_nippo->MonthTotalText(), QStringLiteral("30"));

        const QString file = backups.filePath("r.GBK");
        TGbak::Chooser = [file](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
            return file;
        };
        {
            TF_backup dlg(F_main);
            dlg.MANUAL_BACKUP_EXE();
        }
        // After the backup: more revenue, shown by both windows.
        addRevenue(DM_db_m->SQLC_DB, "0000000003", "0000000001", 50);
        addRevenue(DM_db_m->SQLC_DB, "0000000004", "0000000002", 20);
        tally->A_EXECSQLExecute();
        F_nippo->Reload();
        QCOMPARE(tallyTotal(tally), 200.0);
        QCOMPARE(F_nippo->MonthTotalText(), QStringLiteral("50"));

        prompts.clear();
        {
            TF_restore dlg(F_main);
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        TGbak::Chooser = {};
        QCOMPARE(prompts.texts(), QStringList{"データベースを復元しました。"});
        QCOMPARE(tallyTotal(tally), 130.0);
        QCOMPARE(tally->SB_Panel1->text(), QStringLiteral("2 件"));
        QCOMPARE(F_nippo->CB_TENPO_NAME->currentIndex(), storeB);
        QCOMPARE(F_nippo->MonthTotalText(), QStringLiteral("30"));
        QCOMPARE(F_nippo->TotalText(kDay.day()), QStringLiteral("30"));
        // Every report's flag is set by the restore; the refreshed ones
        // cleared theirs.
        QVERIFY(!DM_db_m->MODIFY_FLG_NIPPO);
        QVERIFY(!*DM_db_m->modifyFlag(QStringLiteral("SYUKEI_TENPO_D")));
        QVERIFY(*DM_db_m->modifyFlag(QStringLiteral("SYUKEI_TENPO_M")));

        ProgramStart::End();
    }
};

QTEST_MAIN(TestDataReplaced)
#include "tst_datareplaced.moc"
