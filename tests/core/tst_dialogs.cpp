/*
 * Checks the translated standard texts of Qt's dialogs, then the date picker and the graph size
 * dialog with what they store in the registry. The modal dialogs run through exec(), which blocks,
 * so their input is queued beforehand with a zero timer that fires inside the dialog's own event
 * loop. Tests that read or store settings first create a TestRegistryFile, and later instances of
 * a dialog are expected to pick up what an earlier one left there.
 */
#include <QtTest>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>

#include "TestSupport.h"
#include "core/Fcalendar.h"
#include "core/Fgraph_size.h"
#include "core/QtTranslations.h"
#include "core/WindowConventions.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"

namespace {
int readInt(const QString &key, const QString &name)
{
    TRegistry r;
    r.OpenKey(key, true);
    return r.ReadInteger(name);
}
} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt's standard texts come in Japanese: the buttons of message boxes and
    // the labels of the file dialogs.
    void standardTextsAreJapanese()
    {
        QVERIFY(InstallQtTranslations(qApp));
        // A repeated call must still report success.
        QVERIFY(InstallQtTranslations(qApp));   // once is enough
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
        // Compared with contains() because a button text may carry a shortcut mark besides the
        // word itself.
        QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")), qPrintable(box.button(QMessageBox::Yes)->text()));
        QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
        QVERIFY(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("キャンセル")));

        QFileDialog dlg;
        // Only Qt's own dialog is made of child widgets; in a native one the labels and buttons
        // looked up below could not be found.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto *label = dlg.findChild<QLabel *>(QLatin1String(name));
            QVERIFY(label);
            bool japanese = false;
            // Kana and the common kanji lie above U+3000 and Latin letters far below it, so one
            // such character shows that the label is translated.
            for (QChar c : label->text()) japanese = japanese || c.unicode() >= 0x3000;
            QVERIFY2(japanese, qPrintable(label->text()));
        }
        auto *buttons = dlg.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QVERIFY(buttons->button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
    }

    // The file dialog's detail view: the type of a folder in Japanese, and
    // every column as wide as what it shows (a long file name, its type, the
    // date with its time), in the folder it opens with.
    void fileDialogNamesTypesAndFitsColumns()
    {
        QVERIFY(InstallQtTranslations(qApp));
        // The context, source text and disambiguation must all match the entry in the translation,
        // or translate() returns "Folder" unchanged.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
                 QStringLiteral("フォルダー"));
        WindowConventions::install();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("売上データ")));
        // The long name, in a dialog only 420 pixels wide, needs more room than a short one would,
        // which puts the column fitting to the test.
        QFile csv(dir.filePath(QStringLiteral("売上データ_2026年12月分_全店舗のエクスポート.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("a,b\n");
        csv.close();

        QFileDialog dlg(nullptr, QStringLiteral("開く"), dir.path());
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setViewMode(QFileDialog::Detail);
        dlg.resize(420, 300);
        dlg.show();
        auto *view = dlg.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        auto rows = [view] { return view->model() ? view->model()->rowCount(view->rootIndex()) : 0; };
        // The file system model fills in the background, so the test waits for both entries, the
        // folder and the CSV file. Until a model is set, rows() counts 0.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 2, 120000);
        // True once each visible column is at least as wide as its contents ask for. The cast is
        // needed because sizeHintForColumn() is public in QAbstractItemView but protected in
        // QTreeView.
        auto fitted = [view] {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!view->isColumnHidden(c) && view->columnWidth(c) < static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c)) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fitted(), 120000);
        // The folder row says so in Japanese.
        bool folderNamed = false;
        // Column 2 of Qt's file system model holds the type.
        for (int r = 0; r < rows(); ++r)
            folderNamed = folderNamed || view->model()->index(r, 2, view->rootIndex()).data().toString() == QStringLiteral("フォルダー");
        QVERIFY(folderNamed);
    }

    void datePickerReturnsTheChosenDate()
    {
        TestRegistryFile reg;
        // A fixed day makes the preset of SELECT_DATE predictable.
        Clock::setToday(QDate(2014, 11, 30));
        // Created on the heap so that the test can delete it and then see F_calendar go back to
        // null.
        auto *dlg = new TF_calendar;
        QCOMPARE(F_calendar, dlg);
        // The position used when the registry holds none yet.
        QCOMPARE(dlg->pos(), QPoint(120, 120));
        QCOMPARE(dlg->SELECT_DATE, QDate(2014, 11, 30));
        dlg->SELECT_DATE = QDate(2015, 2, 3);
        // Runs once exec() has started, which shows that a SELECT_DATE assigned after construction
        // still reaches the calendar.
        QTimer::singleShot(0, dlg, [dlg] {
            QCOMPARE(dlg->MonthCalendar1->selectedDate(), QDate(2015, 2, 3));
            dlg->MonthCalendar1->setSelectedDate(QDate(2015, 2, 14));
            dlg->B_OK->click();
        });
        dlg->exec();
        QVERIFY(dlg->COMMIT_FLG);
        QCOMPARE(dlg->SELECT_DATE, QDate(2015, 2, 14));
        delete dlg;
        QCOMPARE(F_calendar, nullptr);
        // The fixed day is replaced by a null date, as it would otherwise stay set for later tests
        // in this process.
        Clock::setToday(QDate());
    }

    void datePickerEscapeAndPosition()
    {
        TestRegistryFile reg;
        {
            TF_calendar dlg;
            dlg.SELECT_DATE = QDate(2014, 1, 5);
            QTimer::singleShot(0, &dlg, [&dlg] {
                // Moved before Escape, so the position is expected to be stored even though the
                // dialog is cancelled; x goes to "Left" and y to "Top".
                dlg.move(300, 200);
                QTest::keyClick(&dlg, Qt::Key_Escape);
            });
            dlg.exec();
            QVERIFY(!dlg.COMMIT_FLG);
            // Cancelling leaves the date handed in by the caller.
            QCOMPARE(dlg.SELECT_DATE, QDate(2014, 1, 5));
        }
        QCOMPARE(readInt(TF_calendar::registryKey(), QStringLiteral("Top")), 200);
        QCOMPARE(readInt(TF_calendar::registryKey(), QStringLiteral("Left")), 300);
        TF_calendar again;
        QCOMPARE(again.pos(), QPoint(300, 200));
    }

    void graphSizeRemembersTheConfirmedSize()
    {
        TestRegistryFile reg;
        {
            TF_graph_size dlg;
            QCOMPARE(dlg.windowTitle(), QStringLiteral("出力サイズ"));
            // With an empty registry the dialog offers 20 by 10.
            QCOMPARE(dlg.E_YOKO->value(), 20);
            QCOMPARE(dlg.E_TATE->value(), 10);
            QCOMPARE(dlg.E_YOKO->minimum(), 1);
            QCOMPARE(dlg.E_TATE->maximum(), 100);
            dlg.E_YOKO->setValue(25);
            dlg.E_TATE->setValue(18);
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.Button1->click(); });
            dlg.exec();
            QVERIFY(dlg.COMMIT_FLG);
        }
        QCOMPARE(readInt(TF_graph_size::registryKey(), QStringLiteral("YOKO")), 25);
        QCOMPARE(readInt(TF_graph_size::registryKey(), QStringLiteral("TATE")), 18);
        {
            TF_graph_size dlg;
            // The second instance starts from the confirmed 25, not from the default 20.
            QCOMPARE(dlg.E_YOKO->value(), 25);
            dlg.E_YOKO->setValue(5);
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.Button2->click(); });
            dlg.exec();
            QVERIFY(!dlg.COMMIT_FLG);
        }
        // The 5 entered before Button2 is not stored; only a confirmed size replaces the old one.
        QCOMPARE(readInt(TF_graph_size::registryKey(), QStringLiteral("YOKO")), 25);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
