// The file button of the reports with a chart (the three trends, the monthly
// comparison of fiscal years, the four composition ratios, the ABC analysis
// and the weekday averages), opened from the main window as a user opens
// them, all side by side: in every one the button reads "ファイル(&F)", and
// Alt+F drops the file menu of the active report down, not another's.
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "ModalDriver.h"
#include "ProgramStart.h"
#include "tallies/ReportWindow.h"

class TestFileButton : public QObject {
    Q_OBJECT
private slots:
    void altFDropsTheActiveReportsFileMenu();
};

void TestFileButton::altFDropsTheActiveReportsFileMenu()
{
    ProgramStart::OnTestDb program;
    QMdiArea *area = F_main->MDIClient();
    QList<TReportWindow *> reports;
    for (const char *name : {"A_SUII_YEAR", "A_SUII_MONTH", "A_SUII_DAY", "A_ZENKIHIKAKU_MONTH", "A_KOSEIHI_TENPO",
                             "A_KOSEIHI_CLASS", "A_KOSEIHI_GROUP", "A_KOSEIHI_SYOHIN", "A_ABC_SYOHIN", "A_AVG_YOBI"}) {
        auto *action = F_main->findChild<QAction *>(QLatin1String(name));
        QVERIFY2(action, name);
        // The report opens its condition dialog by itself: cancelled.
        ModalDriver<QDialog> cancel([](QDialog *d) { d->reject(); });
        action->trigger();
        QVERIFY2(cancel.finished(), name);
        QMdiSubWindow *sub = area->activeSubWindow();
        auto *report = sub ? qobject_cast<TReportWindow *>(sub->widget()) : nullptr;
        QVERIFY2(report && report->A_FILE && report->PM_FILE, name);
        reports << report;
    }
    F_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(F_main));

    for (TReportWindow *report : std::as_const(reports)) {
        const QByteArray name = report->objectName().toLatin1();
        auto *button = qobject_cast<QToolButton *>(report->ToolBar1->widgetForAction(report->A_FILE));
        QVERIFY2(button && button->isVisible(), name);
        QCOMPARE(button->text(), QStringLiteral("ファイル(&F)"));
        QCOMPARE(report->PM_FILE->actions(), (QList<QAction *>{report->A_CSV_OUT, report->A_GRAPH_EXPORT}));

        area->setActiveSubWindow(report->SubWindow());
        QTRY_VERIFY2(report->isAncestorOf(QApplication::focusWidget()), name);
        // The menu runs a loop of its own: it is looked at and closed from there.
        bool looked = false;
        QMenu *dropped = nullptr;
        QTimer::singleShot(0, report, [&] {
            looked = true;
            dropped = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY2(looked, name);
        QVERIFY2(dropped == report->PM_FILE, name);
    }
}

QTEST_MAIN(TestFileButton)
#include "tst_filebutton.moc"
