// The revenue calendar: its layout, day totals (against the revenue list's
// sums), the store choice, holidays, navigation, the drill into a day and
// the refresh on its data-changed flag.
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "data/Connection.h"
#include "records/Fnippo.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

namespace {
struct CalendarEnv : MasterEnv {
    QString storeA, storeB, storeC, prodP;
    CalendarEnv()
    {
        DM_p->AUTO_LIST = false;
        DM_p->SAMPLE_DATA_FLG = true;
        DM_p->AUTO_REFRESH = true;
        storeA = dm.tenpo("A");
        storeB = dm.tenpo("B");
        storeC = dm.tenpo("C", QString("終了"));
        // A second store of the same name as A.
        dm.c().exec("UPDATE T_TENPO SET TENPO_NAME = '店A' WHERE TENPO_ID = ?", {storeB});
        const QString c = dm.klass("1");
        prodP = dm.syohin("P", c, dm.group("11", c), 100);
        dm.c().exec("UPDATE T_KAISYA SET SHIMEBI = '20'");
        dm.lookup->Master_Refresh();
        // Closing day 20: 11/20 and 11/21 lie in different closing months.
        add(QDate(2014, 10, 31), storeA, 999);
        add(QDate(2014, 11, 1), storeA, 100);
        add(QDate(2014, 11, 1), storeB, 250);
        add(QDate(2014, 11, 1), QString(), 7);
        add(QDate(2014, 11, 5), storeA, 300);
        add(QDate(2014, 11, 5), storeA, -300);   // a day summing to 0
        add(QDate(2014, 11, 20), storeB, 1000);
        add(QDate(2014, 11, 21), storeA, 2000);
        add(QDate(2014, 11, 30), storeC, 40);    // a closed store
        add(QDate(2014, 12, 1), storeA, 5);
    }
    void add(const QDate &d, const QString &store, int amount)
    {
        const QVariant none{QMetaType(QMetaType::QString)};
        dm.c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, SU, TANKA, URIAGE) "
                    "VALUES (?, ?, ?, ?, 1, ?, ?)",
                    {dm.c().nextId("STR_GET_URIAGE_ID"), QDateTime(d, QTime(0, 0)), store.isEmpty() ? none : QVariant(store),
                     prodP, amount, amount});
    }
    TF_nippo *open()
    {
        F_nippo = new TF_nippo(nullptr);
        F_nippo->Show();
        F_nippo->Activated();
        return F_nippo;
    }
};

void selectDay(TF_nippo *w, int day)
{
    const QPoint p = w->CellOf(day);
    w->SelectCell(p.x(), p.y());
}
} // namespace

class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void totalsAgainstTheList();
    void storeByKeyAndDrill();
    void holidays();
    void navigation();
    void refreshOnFlag();
};

void TestCalendar::layout_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("weeks");
    QTest::addColumn<QPoint>("first");
    QTest::newRow("Saturday 1st, 31 days") << 2015 << 8 << 6 << QPoint(6, 1);
    QTest::newRow("Sunday 1st, 28 days") << 2015 << 2 << 4 << QPoint(0, 1);
    QTest::newRow("Saturday 1st, 30 days") << 2014 << 11 << 6 << QPoint(6, 1);
}

void TestCalendar::layout()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, weeks);
    QFETCH(QPoint, first);
    CalendarEnv env;
    TF_nippo *w = env.open();
    w->DISP_YEAR = year;
    w->DISP_MONTH = month;
    w->Reload(true);
    QCOMPARE(w->SG1->rowCount(), weeks + 1);
    QCOMPARE(w->CellOf(1), first);
    QCOMPARE(w->DayAt(first.x(), first.y()), 1);
    QCOMPARE(w->SG1->item(0, 0)->text(), QString("日"));
    const int last = QDate(year, month, 1).daysInMonth();
    QCOMPARE(w->DayAt(w->CellOf(last).x(), w->CellOf(last).y()), last);
    delete w;
}

void TestCalendar::totalsAgainstTheList()
{
    CalendarEnv env;
    TF_nippo *w = env.open();
    // The sample data open on 2014/11 with the 30th selected.
    QCOMPARE(w->L_YEAR->text() + "/" + w->L_MONTH->text(), QString("2014/11"));
    QCOMPARE(w->DayAt(w->SG1->currentColumn(), w->SG1->currentRow()), 30);
    QCOMPARE(w->SG1->item(w->CellOf(1).y(), w->CellOf(1).x())->text(), QString("1\n\n357"));
    QCOMPARE(w->TotalText(5), QString("0"));   // sums to 0: shown as 0
    QCOMPARE(w->SG1->item(w->CellOf(2).y(), w->CellOf(2).x())->text(), QString("2\n\n"));
    // The calendar month, not the closing-day month.
    QCOMPARE(w->MonthTotalText(), QString("3,397"));
    QCOMPARE(w->ConditionLine(), QString("2014年11月　店舗：<すべて>"));
    // Each day's total is what the drill into that day lists.
    for (int day : {1, 5, 20, 21, 30}) {
        selectDay(w, day);
        QVERIFY(w->A_URIAGE->isEnabled());
        w->A_URIAGEExecute();
        QVERIFY(F_uriage && !w->OPEN_URIAGE_FLG);
        QCOMPARE(F_uriage->DBE_SUM_URIAGE->text(), w->TotalText(day));
        QCOMPARE(F_uriage->Conditions().start, QDate(2014, 11, day));
        QVERIFY(!F_uriage->Conditions().tenpo.on);
    }
    // An empty cell: nothing happens.
    w->SelectCell(0, 1);
    QVERIFY(!w->A_URIAGE->isEnabled() && !w->A_KYUJITSU->isEnabled());
    const TConditions before = F_uriage->Conditions();
    QTest::keyClick(w->SG1, Qt::Key_Return);
    QCOMPARE(F_uriage->Conditions().start, before.start);
    delete w;
    QVERIFY(!F_uriage && !F_nippo);
}

void TestCalendar::storeByKeyAndDrill()
{
    CalendarEnv env;
    TF_nippo *w = env.open();
    // Open stores only, each with its own key, also under a repeated name.
    QCOMPARE(w->CB_TENPO_NAME->count(), 3);
    QCOMPARE(w->CB_TENPO_NAME->itemText(2), QString("店A"));
    w->CB_TENPO_NAME->setCurrentIndex(2);
    QCOMPARE(w->JOKEN_TENPO_ID, env.storeB);
    QCOMPARE(w->TotalText(1), QString("250"));
    QCOMPARE(w->TotalText(20), QString("1,000"));
    QVERIFY(w->TotalText(21).isEmpty());
    QCOMPARE(w->MonthTotalText(), QString("1,250"));
    // The closed store counts only under <すべて>.
    QVERIFY(w->TotalText(30).isEmpty());

    // An earlier "でない" in the list's dialog does not survive the drill.
    F_uriage_sql = new TF_uriage_sql(nullptr);
    F_uriage = new TF_uriage(w);
    TConditions c;
    c.start = QDate(2014, 11, 1);
    c.end = QDate(2014, 11, 30);
    c.tenpo = {true, "B", env.storeB, "店A", KeyMode::IsNot};
    F_uriage_sql->SetConditions(c);
    QVERIFY(F_uriage_sql->CommitConditions());
    selectDay(w, 1);
    w->A_URIAGEExecute();
    QCOMPARE(F_uriage->Conditions().tenpo.mode, KeyMode::Is);
    QCOMPARE(F_uriage->Conditions().tenpo.id, env.storeB);
    QCOMPARE(F_uriage->ListDataset()->recordCount(), 1);
    QCOMPARE(F_uriage->DBE_SUM_URIAGE->text(), QString("250"));
    delete F_uriage;
    delete w;
}

void TestCalendar::holidays()
{
    CalendarEnv env;
    TF_nippo *w = env.open();
    selectDay(w, 3);
    const QPoint p = w->CellOf(3);
    QVERIFY(!w->HolidayAt(p.x(), p.y()));
    w->A_KYUJITSUExecute();
    QVERIFY(w->HolidayAt(p.x(), p.y()));
    QCOMPARE(w->DayAt(w->SG1->currentColumn(), w->SG1->currentRow()), 3);   // selection kept
    QCOMPARE(env.dm.c().scalar("SELECT COUNT(*) FROM T_KYUJITSU WHERE KYUJITSU_DATE = ? AND TENPO_ID IS NULL",
                               {QDate(2014, 11, 3)}).toInt(), 1);
    // A holiday of all stores shades the day whichever store is chosen.
    w->CB_TENPO_NAME->setCurrentIndex(1);
    QVERIFY(w->HolidayAt(p.x(), p.y()));
    // A second day, then the first again: back as before.
    selectDay(w, 4);
    w->A_KYUJITSU->trigger();
    selectDay(w, 3);
    w->A_KYUJITSUExecute();
    QVERIFY(!w->HolidayAt(p.x(), p.y()));
    QCOMPARE(env.dm.c().scalar("SELECT COUNT(*) FROM T_KYUJITSU").toInt(), 1);
    // While another transaction is open: the error and the unchanged state.
    {
        Transaction other(env.dm.c());
        w->A_KYUJITSUExecute();
    }
    QCOMPARE(env.prompts.texts().last(), QString("更新エラーが発生しました。"));
    QVERIFY(!w->HolidayAt(p.x(), p.y()));
    delete w;
}

void TestCalendar::navigation()
{
    CalendarEnv env;
    TF_nippo *w = env.open();
    auto shown = [w] { return QString("%1/%2").arg(w->DISP_YEAR).arg(w->DISP_MONTH); };
    // The 30th is the Sunday of the last row; Left there shows October's Saturday column.
    QTest::keyClick(w->SG1, Qt::Key_Left);
    QCOMPARE(shown(), QString("2014/10"));
    QCOMPARE(w->SG1->currentColumn(), 6);
    QTest::keyClick(w->SG1, Qt::Key_Right);   // Saturday column: next month, Sunday column
    QCOMPARE(shown(), QString("2014/11"));
    QCOMPARE(w->SG1->currentColumn(), 0);
    w->A_YOKUGETSUExecute();
    QCOMPARE(shown(), QString("2014/12"));
    w->A_YOKUGETSUExecute();
    QCOMPARE(shown(), QString("2015/1"));
    w->A_ZENGETSUExecute();
    // Down on the last week of December: December of the next year, row 1.
    w->SelectCell(2, w->SG1->rowCount() - 1);
    QTest::keyClick(w->SG1, Qt::Key_Down);
    QCOMPARE(shown(), QString("2015/12"));
    QCOMPARE(w->SG1->currentRow(), 1);
    QTest::keyClick(w->SG1, Qt::Key_Up);
    QCOMPARE(shown(), QString("2014/12"));
    QCOMPARE(w->SG1->currentRow(), w->SG1->rowCount() - 1);
    w->A_ZENNENExecute();
    QCOMPARE(shown(), QString("2013/12"));
    // The month dialog proposes the real month and keeps what was entered.
    Clock::setToday(QDate(2026, 3, 15));
    QTimer::singleShot(0, [] {
        QCOMPARE(F_nippo_tsuki->E_Y->value(), 2026);
        F_nippo_tsuki->E_Y->setValue(2014);
        F_nippo_tsuki->E_M->setValue(11);
        F_nippo_tsuki->Button1Click();
    });
    w->A_JUMPExecute();
    QCOMPARE(shown(), QString("2014/11"));
    QCOMPARE(w->MonthTotalText(), QString("3,397"));
    QTimer::singleShot(0, [] { F_nippo_tsuki->reject(); });
    w->A_JUMPExecute();
    QCOMPARE(F_nippo_tsuki->E_Y->value(), 2014);
    QCOMPARE(shown(), QString("2014/11"));
    Clock::setToday(QDate());
    delete w;
    QVERIFY(!F_nippo_tsuki);
}

void TestCalendar::refreshOnFlag()
{
    CalendarEnv env;
    TF_nippo *w = env.open();
    QCOMPARE(w->TotalText(20), QString("1,000"));
    env.add(QDate(2014, 11, 20), env.storeA, 5);
    w->Activated();   // no flag: the old figures stay
    QCOMPARE(w->TotalText(20), QString("1,000"));
    QVERIFY(env.dm.m->URIAGE_DELETE("URIAGE_DATE = ?", {QDate(2014, 11, 1)}));
    QVERIFY(env.dm.m->MODIFY_FLG_NIPPO);
    w->Activated();
    QCOMPARE(w->TotalText(20), QString("1,005"));
    QVERIFY(w->TotalText(1).isEmpty());
    QVERIFY(!env.dm.m->MODIFY_FLG_NIPPO);
    delete w;
}

QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
