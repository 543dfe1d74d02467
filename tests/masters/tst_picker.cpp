/*
 * Runs the master picker windows against a test database, above all the major category picker
 * TF_class_list. A test typically makes a MasterEnv, inserts rows through env.dm, opens a picker
 * with LIST_OPEN and then checks that the shared dataset DM_db_list->CDS_CLASS_LIST, the enabled
 * actions and the count in SB_Panel0 agree. The MasterEnv is declared before the windows, so it
 * outlives those on the stack. Where a call blocks in a modal window, a zero timer queued
 * beforehand plays the user from inside that window's event loop.
 */
#include <QtTest>

#include "MasterTestEnv.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Dataset.h"

#include <QLabel>
#include <QLineEdit>
#include "masters/Fclass_list.h"
#include "masters/Fclass_sub.h"
#include "masters/Fgroup_list.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo_list.h"

#include <QMenu>
#include <QScreen>

// The picker list on the major categories.
class TestPicker : public QObject {
    Q_OBJECT


private slots:
    // The assignment inside the factory matters: it publishes the new picker in F_class_list,
    // which is how the timer in codeEntry finds the window that the hook opened.
    void initTestCase() { TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list; }); }

    // Every picker's grid has its pop-up menu: new, edit, delete (the
    // product picker: new, edit, copy).
    void gridMenus()
    {
        MasterEnv env;
        const QList<QPair<TPickerList *, QStringList>> pickers{
            {new TF_class_list, {"A_INSERT", "A_LOAD", "A_DELETE"}},
            {new TF_group_list, {"A_INSERT", "A_LOAD", "A_DELETE"}},
            {new TF_tenpo_list, {"A_INSERT", "A_LOAD", "A_DELETE"}},
            {new TF_syohin_list, {"A_INSERT", "A_LOAD", "A_INS_COPY"}}};
        for (const auto &[p, expected] : pickers) {
            QStringList names;
            for (QAction *a : p->PM_GRID->actions()) names << a->objectName();
            QCOMPARE(names, expected);
            p->show();
            QCOMPARE(p->DBGrid1->contextMenuPolicy(), Qt::CustomContextMenu);
            // Emitting the signal stands in for a right click. The menu is then polled for, and
            // closed before its picker is deleted.
            emit p->DBGrid1->customContextMenuRequested(QPoint(5, 5));
            QTRY_VERIFY(p->PM_GRID->isVisible());
            p->PM_GRID->close();
            delete p;
        }
    }

    void prefixFilter_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("count");
        // The codes hold the LIKE wildcards % and _ and a quote, to show that a prefix is taken
        // literally: as a pattern, "1%" would also match 10 and "1_" would match 1%.
        QTest::newRow("all") << "" << QStringList{"1", "10", "1%", "1%A", "1_", "2", "X'1"} << "7 件";
        QTest::newRow("1") << "1" << QStringList{"1", "10", "1%", "1%A", "1_"} << "5 件";
        QTest::newRow("percent") << "1%" << QStringList{"1%", "1%A"} << "2 件";
        QTest::newRow("underscore") << "1_" << QStringList{"1_"} << "1 件";
        QTest::newRow("quote") << "X'" << QStringList{"X'1"} << "1 件";
        QTest::newRow("none") << "3" << QStringList{} << "0 件";
    }
    void prefixFilter()
    {
        QFETCH(QString, prefix);
        MasterEnv env;
        for (const char *cd : {"10", "1", "2", "1%", "1_", "1%A", "X'1"}) env.dm.klass(QString::fromUtf8(cd));
        TF_class_list p;
        p.LIST_OPEN(prefix);
        QStringList got = columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD");
        QFETCH(QStringList, expected);
        // Both sides are sorted because this test is about which rows match, not their order. The
        // literals above are not in QString order either: % sorts before 0, so "1%" comes before
        // "10".
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
        QTEST(p.SB_Panel0->text(), "count");
        QCOMPARE(p.A_LOAD->isEnabled(), !expected.isEmpty());
        QCOMPARE(p.A_DELETE->isEnabled(), !expected.isEmpty());
    }

    void typingReloadsOnlyWhileShown()
    {
        MasterEnv env;
        for (const char *cd : {"1", "10", "2"}) env.dm.klass(cd);
        TF_class_list p;
        p.LIST_OPEN("");
        p.E_ID->setText("1");
        QCOMPARE(columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD").size(), 3);   // not shown yet
        p.show();
        // The text has to differ from the "1" set above, since QLineEdit reports a change only
        // when the text really changes. The reload happens inside setText, so the rows can be
        // compared at once.
        p.E_ID->setText("10");
        QCOMPARE(columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD"), QStringList{"10"});
        p.A_CLEARExecute();
        QCOMPARE(columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD").size(), 3);
        p.TitleClick("CLASS_NAME");
        // The ID follows the clicked column as second key, so rows with equal names still have a
        // fixed order.
        QCOMPARE(DM_db_list->CDS_CLASS_LIST.indexFieldNames(), QString("CLASS_NAME;CLASS_ID"));
    }

    void pickAndEmptyList()
    {
        MasterEnv env;
        const QString id = env.dm.klass("5");
        {
            // The inner scope destroys this picker before the next one opens; both fill the same
            // CDS_CLASS_LIST.
            TF_class_list p;
            p.LIST_OPEN("5");
            p.show();
            QTest::keyClick(p.DBGrid1, Qt::Key_Return);
            QVERIFY(p.COMMIT_FLG);
            QCOMPARE(p.SELECT_ID, id);
        }
        TF_class_list p;
        p.LIST_OPEN("9");
        p.show();
        // Picking from an empty list still counts as a commit, but with an empty SELECT_ID. A
        // caller has to read that as "no record"; in codeEntry it clears the field.
        p.Pick();
        QVERIFY(p.COMMIT_FLG);
        QVERIFY(p.SELECT_ID.isEmpty());
    }

    // A code typed into a buffer field resolves silently or through the picker.
    void codeEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pickerShown");
        QTest::addColumn<QString>("code");   // of the class the field holds afterwards; "" = cleared
        // With codes 1, 10, 20 and 21, "1" matches two rows but equals the first, so no picker
        // opens. "2" matches 20 and 21 and equals neither, so the picker opens and Pick takes the
        // first row, 20.
        QTest::newRow("exact first row") << "1" << false << "1";
        QTest::newRow("prefix only") << "2" << true << "20";
        QTest::newRow("nothing matches") << "9" << true << "";
    }
    void codeEntry()
    {
        QFETCH(QString, typed);
        MasterEnv env;
        for (const char *cd : {"1", "10", "20", "21"}) env.dm.klass(cd);
        env.dm.lookup->RefreshClass();
        TPickerList::InstallPickerHook(env.dm.m.get());
        bool shown = false;
        QStringList filtered;
        // If a picker opens, setText below blocks in it and this timer fires there. If none opens,
        // the timer is still pending after setText; it captures locals by reference, so it has to
        // run before the function returns, which the processEvents at the end sees to.
        QTimer::singleShot(0, [&] {
            if (!F_class_list) return;
            shown = true;
            filtered = columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD");
            F_class_list->Pick();
        });
        Dataset &buf = env.dm.m->CDS_GROUP;
        env.dm.m->openBuffer(buf);
        buf.append();
        // The text put into CLASS_ID is a code, not an ID; resolving it also fills CLASS_CD, which
        // is compared below.
        buf.fieldByName("CLASS_ID").setText(typed);
        QTEST(shown, "pickerShown");
        QFETCH(QString, code);
        QCOMPARE(buf.fieldByName("CLASS_CD").asString(), code);
        if (shown && !code.isEmpty()) QCOMPARE(filtered, (QStringList{"20", "21"}));
        QVERIFY(!F_class_list);
        QTimer::singleShot(0, [] {});   // drop a timer that found no picker
        QCoreApplication::processEvents();
    }

    void deleteRules_data()
    {
        QTest::addColumn<QString>("child");   // "", "group", "revenue"
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("deleted");
        const QString ask = "5 大5 を削除してよろしいですか？";
        QTest::newRow("free") << "" << QStringList{ask} << true;
        // A minor category blocks the delete before the question is asked. Revenue and presets are
        // reported after the user has agreed, hence two texts in those rows.
        QTest::newRow("minor category") << "group" << QStringList{"小分類が登録されているので削除できません。"} << false;
        QTest::newRow("revenue") << "revenue" << QStringList{ask, "売上が登録されているので削除できません。"} << false;
        QTest::newRow("preset") << "preset" << QStringList{ask, "定型売上が登録されているので削除できません。"} << false;
    }
    void deleteRules()
    {
        QFETCH(QString, child);
        MasterEnv env;
        const QString id = env.dm.klass("5");
        if (child == "group") env.dm.group("1", id);
        if (child == "revenue") env.dm.uriage({}, id, {});
        if (child == "preset") env.dm.preset({}, id, {});
        TF_class_list p;
        p.LIST_OPEN("");
        p.A_DELETEExecute();
        QTEST(env.prompts.texts(), "texts");
        QFETCH(bool, deleted);
        QCOMPARE(env.codes().isEmpty(), deleted);
        QCOMPARE(columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD").isEmpty(), deleted);
        QCOMPARE(p.A_DELETE->isEnabled(), !deleted);
        QCOMPARE(p.SB_Panel0->text(), deleted ? QString("0 件") : QString("1 件"));
    }

    void editorAlreadyOpen()
    {
        MasterEnv env;
        env.dm.klass("1");
        TF_class_list p;
        p.LIST_OPEN("");
        // A non-null F_class_sub is what marks the editor as open; it need not be visible. Both
        // actions then refuse with the same message.
        F_class_sub = new TF_class_sub;
        p.A_INSERTExecute();
        p.A_LOADExecute();
        QCOMPARE(env.prompts.texts(), (QStringList{"すでに登録画面が開かれています。", "すでに登録画面が開かれています。"}));
        delete F_class_sub;
    }

    void editingARecordThatIsGone()
    {
        MasterEnv env;
        const QString a = env.dm.klass("1");
        env.dm.klass("2");
        TF_class_list p;
        p.LIST_OPEN("");
        DM_db_list->CDS_CLASS_LIST.first();
        // Deleting by SQL goes past the picker, so its list still shows the row when the edit
        // starts. The edit must then report the loss and reload the list.
        env.dm.c().exec("DELETE FROM T_CLASS WHERE CLASS_ID = ?", {a});
        p.A_LOADExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"データが見つかりません。"});
        QCOMPARE(columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD"), QStringList{"2"});
        QCOMPARE(env.codes(), QStringList{"2"});
    }

    void addThroughTheEditor()
    {
        MasterEnv env;
        env.dm.klass("1");
        TF_class_list p;
        p.LIST_OPEN("");
        // Queued first, because A_INSERTExecute does not return until the editor closes.
        QTimer::singleShot(0, [] {
            F_class_sub->DBE_CLASS_CD->setFocus();
            F_class_sub->A_LISTExecute();   // next free code: 2
            Dataset &b = DM_db_m->CDS_CLASS;
            b.fieldByName("CLASS_NAME").setAsString("新しい分類");
            F_class_sub->A_COMMITExecute();
        });
        p.A_INSERTExecute();
        QVERIFY(!F_class_sub);
        QCOMPARE(columnValues(DM_db_list->CDS_CLASS_LIST, "CLASS_CD"), (QStringList{"1", "2"}));
        // The reloaded list stands on the new record, not on its first row.
        QCOMPARE(DM_db_list->CDS_CLASS_LIST.fieldByName("CLASS_CD").asString(), QString("2"));
        QCOMPARE(p.SB_Panel0->text(), QString("2 件"));
    }

    // The placement of the last close comes back; one remembered for a
    // screen that is not there opens on this one, in its size.
    void placementRemembered_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("samePlace");
        QTest::newRow("on the screen") << QRect(200, 150, 400, 300) << true;
        QTest::newRow("off the screen") << QRect(3000, 2000, 400, 300) << false;
    }

    void placementRemembered()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, samePlace);
        MasterEnv env;
        {
            TF_class_list p;
            // The default position also proves that nothing is carried over from the previous data
            // row: each MasterEnv starts without a stored placement.
            QCOMPARE(p.pos(), QPoint(120, 120));
            p.setGeometry(stored);
        }
        TF_class_list p;
        // The size survives in both rows; only the position may be corrected. The first row needs
        // an available screen area reaching at least 600 by 450 (200 + 400, 150 + 300).
        QCOMPARE(p.size(), stored.size());
        QVERIFY(p.screen()->availableGeometry().contains(p.geometry()));
        QCOMPARE(p.geometry() == stored, samePlace);
    }
};

QTEST_MAIN(TestPicker)
#include "tst_picker.moc"
