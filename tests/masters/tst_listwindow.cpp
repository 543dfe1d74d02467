/*
 * Takes the shared list window through its life with major categories as the data: loading,
 * sorting, deleting, editing and importing. Each test creates a MasterEnv before the window,
 * because both window and test work on the datasets of DM_db_m. The rows come in with the first
 * activation, and the tests then call the window's action methods and compare the list, the status
 * panel, the prompts and the table. Actions that open a dialog block until it closes, so a zero
 * timer queued beforehand works the dialog.
 */
#include <QtTest>

#include <QDir>
#include <QLabel>
#include <QRadioButton>

#include "MasterTestEnv.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Dataset.h"
#include "masters/Fclass.h"
#include "masters/Fdelete_sql.h"

// The master list window on the major categories.
class TestListWindow : public QObject {
    Q_OBJECT

    static TF_class *openWindow()
    {
        // The first activation loads the rows. Calling it directly gives the tests a filled list
        // without waiting for the window system; the caller deletes the window.
        F_class = new TF_class(nullptr);
        F_class->Show();
        F_class->Activated();
        return F_class;
    }
    static QStringList shown(const QString &field = "CLASS_CD")
    {
        // Reads by row index instead of moving the cursor, so the current row can still be checked
        // afterwards.
        QStringList l;
        Dataset &ds = DM_db_m->CDS_Q_CLASS;
        for (int i = 0; i < ds.recordCount(); ++i) l << ds.valueAt(i, ds.fieldIndex(field)).toString();
        return l;
    }

private slots:
    void loadsOnFirstActivation()
    {
        MasterEnv env;
        for (const char *cd : {"3", "1", "2"}) env.dm.klass(cd);
        F_class = new TF_class(nullptr);
        // Until the rows are loaded, the actions must stay disabled.
        QVERIFY(!F_class->A_INSERT->isEnabled());
        F_class->Show();
        F_class->Activated();
        QCOMPARE(shown(), (QStringList{"3", "1", "2"}));
        // Loading keeps the order of creation and leaves the last row current; other tests here
        // rely on that.
        QCOMPARE(DM_db_m->CDS_Q_CLASS.recNo(), 3);
        QVERIFY(F_class->A_INSERT->isEnabled());
        QVERIFY(F_class->A_LOAD->isEnabled());
        QCOMPARE(F_class->SB_Panel1->text(), QString("3 件"));
        // Later activations do not reload.
        env.dm.klass("4");
        F_class->Activated();
        QCOMPARE(shown().size(), 3);
        F_class->close();
        delete F_class;
        QVERIFY(!F_class);
    }

    void emptyTable()
    {
        // Without rows a record can still be added, but editing and deleting have nothing to work
        // on.
        MasterEnv env;
        TF_class *w = openWindow();
        QVERIFY(w->A_INSERT->isEnabled());
        QVERIFY(!w->A_LOAD->isEnabled());
        QVERIFY(!w->A_DELETE->isEnabled());
        QCOMPARE(w->SB_Panel1->text(), QString("0 件"));
        delete w;
    }

    void titleClickAlternates()
    {
        MasterEnv env;
        for (const char *cd : {"2", "3", "1"}) env.dm.klass(cd);
        TF_class *w = openWindow();
        w->TitleClick("CLASS_CD");
        // SORT_KUBUN holds the direction of the next click, not of the present order: it reads
        // ascending while the list is descending.
        QCOMPARE(w->SORT_KUBUN, QString("昇順"));
        QCOMPARE(shown(), (QStringList{"3", "2", "1"}));   // descending first
        // The direction is shared by all columns. Clicking another title continues the
        // alternation, so this second click sorts ascending.
        w->TitleClick("CLASS_NAME");
        QCOMPARE(w->SORT_KUBUN, QString("降順"));
        QCOMPARE(shown(), (QStringList{"1", "2", "3"}));
        w->TitleClick("CLASS_CD");
        QCOMPARE(shown(), (QStringList{"3", "2", "1"}));
        // Sorting moves to the first row and must not count as a change to the data.
        QCOMPARE(DM_db_m->CDS_Q_CLASS.recNo(), 1);
        QVERIFY(!DM_db_m->CDS_Q_CLASS.hasChanges());
        w->A_ALLExecute();   // back to the statement's order, SORT_KUBUN kept
        QCOMPARE(shown(), (QStringList{"2", "3", "1"}));
        QCOMPARE(w->SORT_KUBUN, QString("昇順"));
        delete w;
    }

    void deleteScopes_data()
    {
        QTest::addColumn<bool>("oneRow");
        QTest::addColumn<QString>("child");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("left");
        const QString one = "選択しているデータを削除してよろしいですか？";
        const QString all = "登録済みのすべてのデータを削除してよろしいですか？";
        const QString minor = "小分類が登録されているので削除できません。";
        QTest::newRow("one") << true << "" << QStringList{one} << QStringList{"1", "2"};
        // For one row, minor categories are checked before the question, so only the refusal
        // appears. For all rows the question comes first and the refusal follows.
        QTest::newRow("one, minor category") << true << "group" << QStringList{minor} << QStringList{"1", "2", "3"};
        QTest::newRow("one, revenue") << true << "revenue" << QStringList{one, "売上が登録されているので削除できません。"}
                                      << QStringList{"1", "2", "3"};
        QTest::newRow("all") << false << "" << QStringList{all} << QStringList{};
        QTest::newRow("all, minor category") << false << "group" << QStringList{all, minor} << QStringList{"1", "2", "3"};
        QTest::newRow("all, preset") << false << "preset" << QStringList{all, "定型売上が登録されているので削除できません。"}
                                     << QStringList{"1", "2", "3"};
    }
    void deleteScopes()
    {
        QFETCH(bool, oneRow);
        QFETCH(QString, child);
        MasterEnv env;
        env.dm.klass("1");
        env.dm.klass("2");
        const QString last = env.dm.klass("3");   // the current row after loading
        if (child == "group") env.dm.group("1", last);
        if (child == "revenue") env.dm.uriage({}, last, {});
        if (child == "preset") env.dm.preset({}, last, {});
        TF_class *w = openWindow();
        // Runs while the scope dialog is open. One row must be the preselected choice, so that
        // confirming at once cannot empty the table.
        QTimer::singleShot(0, [oneRow] {
            QVERIFY(F_delete_sql);
            QVERIFY(F_delete_sql->RB_ONE->isChecked());
            (oneRow ? F_delete_sql->RB_ONE : F_delete_sql->RB_ALL)->setChecked(true);
            F_delete_sql->A_COMMITExecute();
        });
        // No answer is queued, yet the permitted deletes go through: a question without a queued
        // answer counts as Yes.
        w->A_DELETEExecute();
        QVERIFY(!F_delete_sql);
        QTEST(env.prompts.texts(), "texts");
        QTEST(env.codes(), "left");
        QFETCH(QStringList, left);
        // List, status panel and delete action must agree with the table, also after a refusal.
        QCOMPARE(shown().size(), left.size());
        QCOMPARE(w->SB_Panel1->text(), QString::number(left.size()) + " 件");
        QCOMPARE(w->A_DELETE->isEnabled(), !left.isEmpty());
        // The generator stays where it stood: no identifier comes back.
        const QString next = env.dm.c().nextId("STR_GET_CLASS_ID");
        // Three categories were seeded, so the next identifier is 4 in every case, even when all
        // three have been deleted.
        QCOMPARE(next, Connection::formatId(4));
        delete w;
    }

    void deleteDialogCancelled()
    {
        MasterEnv env;
        env.dm.klass("1");
        TF_class *w = openWindow();
        // Leaving the scope dialog ends the deletion before any question is asked.
        QTimer::singleShot(0, [] { F_delete_sql->reject(); });
        w->A_DELETEExecute();
        QVERIFY(env.prompts.texts().isEmpty());
        QCOMPARE(env.codes(), QStringList{"1"});
        delete w;
    }

    void editLocatesTheSavedRow()
    {
        MasterEnv env;
        env.dm.klass("1");
        env.dm.klass("2");
        TF_class *w = openWindow();
        // Loading leaves the last row current, so the cursor is moved to code 1 to tell a kept
        // position from the default one.
        DM_db_m->CDS_Q_CLASS.first();
        // Works inside the editor's modal loop: it changes the buffer directly, lets posted events
        // arrive, then closes the window as its close box would.
        QTimer::singleShot(0, [] {
            DM_db_m->CDS_CLASS.edit();
            DM_db_m->CDS_CLASS.fieldByName("CLASS_NAME").setAsString("変更");
            QCoreApplication::sendPostedEvents();
            QMetaObject::invokeMethod(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                        : static_cast<QWidget *>(nullptr),
                                      "close");
        });
        // The close box asks to save; Yes saves.
        w->A_LOADExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"内容を保存しますか？"});
        // After the save the list shows the new name and still stands on code 1, not on the last
        // row as after a first load.
        QCOMPARE(DM_db_m->CDS_Q_CLASS.fieldByName("CLASS_NAME").asString(), QString("変更"));
        QCOMPARE(DM_db_m->CDS_Q_CLASS.fieldByName("CLASS_CD").asString(), QString("1"));
        delete w;
    }

    // A row deleted elsewhere while the list still shows it: F2 says the
    // record is gone, saves nothing and refreshes the list.
    void editingARecordThatIsGone()
    {
        MasterEnv env;
        const QString a = env.dm.klass("1");
        env.dm.klass("2");
        TF_class *w = openWindow();
        DM_db_m->CDS_Q_CLASS.first();
        // Removes the row behind the list's back, so the list still offers a record that the
        // editor can no longer read.
        env.dm.c().exec("DELETE FROM T_CLASS WHERE CLASS_ID = ?", {a});
        w->A_LOADExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"データが見つかりません。"});
        QCOMPARE(shown(), QStringList{"2"});
        QCOMPARE(env.codes(), QStringList{"2"});
        QCOMPARE(w->SB_Panel1->text(), QString("1 件"));
        delete w;
    }

    void gridLayoutSavedOnClose()
    {
        MasterEnv env;
        TF_class *w = openWindow();
        w->DBGrid1->setColumnWidthPx(1, 321);
        // Closing writes the layout file, named after the window; the next window reads the column
        // width back from it.
        w->close();
        delete w;
        const QString file = DM_p->GRID_PATH + "/F_class.grd";
        QVERIFY(QFile::exists(file));
        TF_class *again = openWindow();
        QCOMPARE(again->DBGrid1->columnWidth(1), 321);
        delete again;
    }

    void importHookRuns()
    {
        MasterEnv env;
        TF_class *w = openWindow();
        QString kind;
        // The hook stands in for the import. It inserts a row directly with SQL, so the list can
        // show 9 only if the window reloads once the hook returns.
        TMasterListWindow::ImportHook = [&](QWidget *, const QString &k) {
            kind = k;
            DM_db_m->SQLC_DB.exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD) VALUES ('0000000009', '9')");
        };
        w->A_IMPORTExecute();
        // The hook is static and refers to a local variable, so it must be cleared before this
        // test returns.
        TMasterListWindow::ImportHook = nullptr;
        QCOMPARE(kind, QString("大分類"));
        QCOMPARE(shown(), QStringList{"9"});
        delete w;
    }
};

QTEST_MAIN(TestListWindow)
#include "tst_listwindow.moc"
