/*
 * Drives the product list window TF_syohin together with its category tree, filter, editor, delete
 * dialog and import action. Each test builds a MasterEnv, in most cases fills it with Catalogue,
 * and opens the window through openWindow, which leaves it in the global F_syohin for the test to
 * delete. Selecting a tree node filters DM_db_m->CDS_Q_SYOHIN, which shown() reads back, and the
 * row count in SB_Panel1 has to follow. The editor and the delete dialog block their caller, so
 * zero timers queued beforehand operate them.
 */
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

#include "MasterTestEnv.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "data/Dataset.h"
#include "masters/CategoryTree.h"
#include "masters/Fdelete_sql.h"
#include "masters/Fsyohin.h"
#include "masters/Fsyohin_sub.h"

// The product list window with its category tree.
class TestProductList : public QObject {
    Q_OBJECT

    // Major "1" (minor "11", "12") and "2" (minor "21"); products P1 (11),
    // P2 (12, discontinued), P3 (21).
    struct Catalogue {
        // These are the record IDs the insert helpers return, not the codes: a belongs to code
        // "1", a2 to code "12". Queries and tree lookups need the IDs.
        QString a, b, a1, a2, b1, p1, p2, p3;
        explicit Catalogue(DataModules &dm)
        {
            a = dm.klass("1");
            b = dm.klass("2");
            a1 = dm.group("11", a);
            a2 = dm.group("12", a);
            b1 = dm.group("21", b);
            // P3 goes in first on purpose: listAndTree expects P1, P2, P3, which insertion order
            // would not give.
            p3 = dm.syohin("P3", b, b1, 300);
            p1 = dm.syohin("P1", a, a1, 100);
            p2 = dm.syohin("P2", a, a2, 200, "終了");
            // Has to come after the inserts, since the window's tree is built from the lookup
            // copies and would otherwise lack these categories.
            dm.lookup->Master_Refresh();
        }
    };

    static TF_syohin *openWindow()
    {
        F_syohin = new TF_syohin(nullptr);
        F_syohin->Show();
        // Called directly, so that the test does not depend on the window system activating the
        // window.
        F_syohin->Activated();
        return F_syohin;
    }
    static QStringList shown(const char *field = "SYOHIN_CD")
    {
        QStringList l;
        Dataset &ds = DM_db_m->CDS_Q_SYOHIN;
        // Reads by row index and leaves the cursor alone, so a recNo() or fieldByName() check
        // after shown() still sees the window's own current row.
        for (int i = 0; i < ds.recordCount(); ++i) l << ds.valueAt(i, ds.fieldIndex(field)).toString();
        return l;
    }
    // One input-method commit per character, as the user types.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        // The selection is deleted first, so the text replaces the old content. The commits that
        // follow can carry characters such as 新, for which there is no key to click.
        QTest::keyClick(e, Qt::Key_Backspace);
        for (const QChar ch : text) {
            QInputMethodEvent ime;
            ime.setCommitString(QString(ch));
            QCoreApplication::sendEvent(e, &ime);
        }
    }
    static void select(TF_syohin *w, const QString &node, const Catalogue &k)
    {
        // A name that is not listed here, such as "root", selects the top node and so removes the
        // filter. A new node name in the data rows needs its own branch.
        QTreeWidgetItem *n = nullptr;
        if (node == "class 1") n = w->VST->LocateNode_class(k.a);
        else if (node == "group 12") n = w->VST->LocateNode_group(k.a2);
        else if (node == "group 21") n = w->VST->LocateNode_group(k.b1);
        else n = w->VST->topLevelItem(0);
        w->VST->setCurrentItem(n);
        w->VSTChange(n);
    }

private slots:
    void listAndTree()
    {
        MasterEnv env;
        Catalogue k(env.dm);
        TF_syohin *w = openWindow();
        // Statement order (major, minor, code), the first row current.
        QCOMPARE(shown(), (QStringList{"P1", "P2", "P3"}));
        QCOMPARE(DM_db_m->CDS_Q_SYOHIN.recNo(), 1);
        QCOMPARE(shown("ACTIVE_FLG"), (QStringList{"", "終了", ""}));
        QCOMPARE(w->SB_Panel1->text(), QString("3 件"));
        // The one word 商品 has to reach the window title, the caption, the menu, the column heading
        // and the tool tip.
        QCOMPARE(w->windowTitle(), QString("商品"));
        QCOMPARE(w->P_TENPO_NAME->caption(), QString("【商品】"));
        QCOMPARE(w->N1->title(), QString("商品(&A)"));
        QCOMPARE(w->DBGrid1->columnTitle(2), QString("商品"));
        QCOMPARE(w->A_INSERT->toolTip(), QString("商品を新規登録します。"));
        // Node texts: code, full-width space, name.
        QTreeWidgetItem *root = w->VST->topLevelItem(0);
        QCOMPARE(root->text(0), QString("すべて"));
        QCOMPARE(root->child(0)->text(0), QString("1　大1"));
        QCOMPARE(root->child(0)->child(1)->text(0), QString("12　小12"));
        // The menu item carries the tree's actions between export and Excel.
        QStringList menu;
        for (QAction *a : w->N1->actions()) menu << (a->isSeparator() ? "-" : a->text());
        // Skips the first four menu entries and compares the next eleven, from import to the
        // separator that closes the tree's block.
        QCOMPARE(menu.mid(4, 11), (QStringList{"インポート", "エクスポート", "-", "大分類の追加", "小分類の追加", "分類の編集",
                                              "分類の削除", "-", "ツリーをすべて展開", "ツリーを折りたたむ", "-"}));
        delete w;
        // The destructor has to clear the global, as the next test opens its own window through
        // it.
        QVERIFY(!F_syohin);
    }

    // Category names longer than the tree pane's design width (200 pixels)
    // show whole: the pane widens to the widest node.
    void treeShowsLongNamesWhole()
    {
        MasterEnv env;
        Catalogue k(env.dm);
        env.dm.c().exec("UPDATE T_CLASS SET CLASS_NAME = ? WHERE CLASS_ID = ?",
                        {QStringLiteral("豆腐・練り物・こんにゃく・漬物・佃煮"), k.a});
        env.dm.c().exec("UPDATE T_GROUP SET GROUP_NAME = ? WHERE GROUP_ID = ?",
                        {QStringLiteral("日本酒・焼酎・ワイン・ウイスキー・梅酒"), k.a1});
        // The names were changed by SQL, behind the lookup copies, so they are refreshed before
        // the window builds its tree.
        env.dm.lookup->Master_Refresh();
        TF_syohin *w = openWindow();
        w->resize(936, 619);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The cast is needed to compile: QTreeView redeclares sizeHintForColumn as protected,
        // while it is public in QAbstractItemView.
        const int widest = static_cast<QAbstractItemView *>(w->VST)->sizeHintForColumn(0);
        // Guards the test itself: with a font so narrow that the names fit into 200 pixels, the
        // next check would pass without any widening.
        QVERIFY(widest > 200);
        QTRY_VERIFY_WITH_TIMEOUT(w->VST->viewport()->width() >= widest, 60000);
        delete w;
    }

    void treeFilter_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("root") << "root" << QStringList{"P1", "P2", "P3"};
        QTest::newRow("major") << "class 1" << QStringList{"P1", "P2"};
        QTest::newRow("minor") << "group 12" << QStringList{"P2"};
        QTest::newRow("other minor") << "group 21" << QStringList{"P3"};
    }
    void treeFilter()
    {
        QFETCH(QString, node);
        QFETCH(QStringList, expected);
        MasterEnv env;
        Catalogue k(env.dm);
        TF_syohin *w = openWindow();
        select(w, "group 21", k);   // some other filter first
        select(w, node, k);
        QCOMPARE(shown(), expected);
        QCOMPARE(w->SB_Panel1->text(), QString::number(expected.size()) + " 件");
        QCOMPARE(DM_db_m->CDS_Q_SYOHIN.recNo(), 1);
        // The filter stays in force across a reload, also with new rows.
        env.dm.syohin("P4", k.a, k.a2);
        w->A_ALLExecute();
        // P4 belongs to major 1 and minor 12, so the root, "class 1" and "group 12" each gain one
        // row (the root goes from 3 to 4), while "group 21" stays at P3 alone.
        if (node != "group 21") QVERIFY(shown().size() == expected.size() + 1);
        else QCOMPARE(shown(), expected);
        delete w;
        // A new window starts unfiltered.
        w = openWindow();
        QCOMPARE(shown().size(), 4);
        delete w;
    }

    void newProductInTheSelectedMinorCategory()
    {
        MasterEnv env;
        Catalogue k(env.dm);
        TF_syohin *w = openWindow();
        select(w, "group 21", k);
        QString defGroup;
        QTimer::singleShot(0, [&] {
            TF_syohin_sub *ed = F_syohin_sub;
            QVERIFY(ed);
            defGroup = ed->DEF_GROUP_ID;
            type(ed->DBE_SYOHIN_CD, "P5");
            type(ed->DBE_SYOHIN_NAME, "新商品");
            ed->A_COMMITExecute();
            // A refused save would leave the editor open and A_INSERTExecute waiting for ever;
            // rejecting it lets the checks below fail instead.
            if (ed->isVisible()) ed->reject();
        });
        w->A_INSERTExecute();
        QCOMPARE(defGroup, k.b1);
        QCOMPARE(env.dm.value("SELECT GROUP_ID FROM T_SYOHIN WHERE SYOHIN_CD = 'P5'").toString(), k.b1);
        // Only the minor category was preset; the major one has to be derived from it when the
        // record is stored.
        QCOMPARE(env.dm.value("SELECT CLASS_ID FROM T_SYOHIN WHERE SYOHIN_CD = 'P5'").toString(), k.b);
        // The list, still filtered, shows and locates it.
        QCOMPARE(shown(), (QStringList{"P3", "P5"}));
        // The cursor moves to the new product, although P3 sorts before it.
        QCOMPARE(DM_db_m->CDS_Q_SYOHIN.fieldByName("SYOHIN_CD").asString(), QString("P5"));
        QCOMPARE(w->SB_Panel1->text(), QString("2 件"));
        delete w;
    }

    void deleteScopes_data()
    {
        QTest::addColumn<bool>("oneRow");
        QTest::addColumn<QString>("references");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("left");
        const QString one = "選択しているデータを削除してよろしいですか？";
        const QString all = "登録済みのすべてのデータを削除してよろしいですか？";
        const QString revenue = "売上が登録されているので削除できません。";
        const QString preset = "定型売上が登録されているので削除できません。";
        QTest::newRow("one") << true << "" << QStringList{one} << 2;
        // For a single row, revenue is checked before the question, so the refusal is the only
        // text. For all rows the question comes first.
        QTest::newRow("one, revenue") << true << "revenue" << QStringList{revenue} << 3;
        QTest::newRow("one, preset") << true << "preset" << QStringList{one, preset} << 3;
        QTest::newRow("all") << false << "" << QStringList{all} << 0;
        // Only P3 has revenue here, yet all three products stay: deleting everything either
        // succeeds as a whole or removes nothing.
        QTest::newRow("all, revenue of another") << false << "other revenue" << QStringList{all, revenue} << 3;
        QTest::newRow("all, preset") << false << "preset" << QStringList{all, preset} << 3;
    }
    void deleteScopes()
    {
        QFETCH(bool, oneRow);
        QFETCH(QString, references);
        MasterEnv env;
        Catalogue k(env.dm);
        if (references == "revenue") env.dm.uriage(k.p2, k.a, k.a2);
        if (references == "other revenue") env.dm.uriage(k.p3, k.b, k.b1);
        if (references == "preset") env.dm.preset(k.p2, k.a, k.a2);
        TF_syohin *w = openWindow();
        select(w, "group 12", k);   // P2 the selected row; all rows reach beyond the filter
        QTimer::singleShot(0, [oneRow] {
            QVERIFY(F_delete_sql);
            (oneRow ? F_delete_sql->RB_ONE : F_delete_sql->RB_ALL)->setChecked(true);
            F_delete_sql->A_COMMITExecute();
        });
        w->A_DELETEExecute();
        QTEST(env.prompts.texts(), "texts");
        QFETCH(int, left);
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_SYOHIN").toInt(), left);
        // The filter shows just P2. It is still there when all 3 products are left; with 2 or 0
        // left it is gone, so the list is empty.
        const int visible = left == 3 ? 1 : 0;
        QCOMPARE(shown().size(), visible);
        QCOMPARE(w->SB_Panel1->text(), QString::number(visible) + " 件");
        // Delete stays enabled on an empty list; edit does not.
        QVERIFY(w->A_DELETE->isEnabled());
        QCOMPARE(w->A_LOAD->isEnabled(), visible > 0);
        // The lookup copy has to follow the delete, or other windows would still offer the removed
        // products.
        QCOMPARE(env.dm.lookup->CDS_T_SYOHIN.recordCount(), left);
        delete w;
    }

    void importNeedsMinorCategories()
    {
        MasterEnv env;
        // A major category alone is not enough for a product import: the hook must stay uncalled
        // until a minor one exists.
        env.dm.klass("1");
        env.dm.lookup->Master_Refresh();
        QStringList kinds;
        TMasterListWindow::ImportHook = [&](QWidget *, const QString &kind) { kinds << kind; };
        TF_syohin *w = openWindow();
        w->A_IMPORTExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"商品データをインポートする前に分類データを作成（インポート）してください。"});
        QVERIFY(kinds.isEmpty());
        env.dm.group("11", env.dm.value("SELECT CLASS_ID FROM T_CLASS").toString());
        env.dm.lookup->Master_Refresh();
        w->A_IMPORTExecute();
        QCOMPARE(kinds, QStringList{"商品"});
        // The hook is static and its lambda refers to the local kinds, so it is taken out before
        // the function ends.
        TMasterListWindow::ImportHook = nullptr;
        delete w;
    }
};

QTEST_MAIN(TestProductList)
#include "tst_productlist.moc"
