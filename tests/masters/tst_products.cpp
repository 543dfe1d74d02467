/*
 * Tests the product editor TF_syohin_sub, the product picker TF_syohin_list and the category tree
 * TCategoryTree, checking both what they show and what ends up in the database. Categories
 * supplies the category records and refreshes the lookup copies, from which the tree is built and
 * typed codes are resolved. Editors made by open() are not modal, so tests drive them directly and
 * delete them. Editors and pickers started by an action block it, so a zero timer queued
 * beforehand operates them and has to close them on every path.
 */
#include <QtTest>

#include "MasterTestEnv.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Dataset.h"
#include "masters/CategoryTree.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fsyohin_list.h"
#include "masters/Fsyohin_sub.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>

// The product editor, the product picker and its category tree.
class TestProducts : public QObject {
    Q_OBJECT

    // Two major categories "1" (minor "11", "12") and "2" (minor "21").
    struct Categories {
        // IDs as returned by the insert helpers, not codes: b is the major category with code "2",
        // b1 the minor one with code "21".
        QString a, b, a1, a2, b1;
        explicit Categories(DataModules &dm)
        {
            a = dm.klass("1");
            b = dm.klass("2");
            a1 = dm.group("11", a);
            a2 = dm.group("12", a);
            b1 = dm.group("21", b);
            // Rows inserted after this point, such as products or further categories, need another
            // Master_Refresh before the lookup copies know them.
            dm.lookup->Master_Refresh();
        }
    };

    // Opens the editor without blocking. An empty id means a new product; otherwise orgCd is the
    // product's present code. The caller deletes the editor.
    static TF_syohin_sub *open(const QString &id = {}, const QString &orgCd = {}, const QString &defGroup = {})
    {
        F_syohin_sub = new TF_syohin_sub;
        // The properties are set before show(), because showing the editor is what loads the
        // buffer from them: codeLength finds the default category there before anything is typed.
        F_syohin_sub->NEW_FLG = id.isEmpty();
        F_syohin_sub->EDIT_ID = id;
        F_syohin_sub->ORG_CD = orgCd;
        F_syohin_sub->DEF_GROUP_ID = defGroup;
        F_syohin_sub->show();
        return F_syohin_sub;
    }

private slots:
    void initTestCase()
    {
        TPickerList::RegisterPickerKind(PickerKind::Group, [] { return F_group_list = new TF_group_list; });
        // The factory also stores the editor in F_group_sub. categoryAddedFromTheTree casts that
        // pointer to TF_group_sub, which holds because exactly that type is made here.
        TCategoryTree::GroupEditorFactory = [](QWidget *owner) -> TRecordEditor * { return F_group_sub = new TF_group_sub(owner); };
    }

    // ---- the editor --------------------------------------------------------------------

    void moveToAnotherMinorCategory()
    {
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        const QString p = env.dm.syohin("100", k.a, k.a1, 120.0);
        const QString other = env.dm.syohin("200", k.a, k.a1);
        const QString u = env.dm.uriage(p, k.a, k.a1);
        const QString m = env.dm.preset(p, k.a, k.a1);
        // A second product in the same minor category is the control: its revenue must stay where
        // it is when the first product moves.
        const QString uOther = env.dm.uriage(other, k.a, k.a1);
        env.dm.lookup->Master_Refresh();
        // Clears the change flags, so that the check at the end proves that the save itself raised
        // them.
        env.dm.m->MODIFY_FLG_OFF();

        TF_syohin_sub *ed = open(p, "100");
        // The field holds an ID, but the control shows and accepts the code: 11 is displayed here,
        // and typing 21 stores the ID k.b1.
        QCOMPARE(ed->DBE_GROUP_ID->text(), QString("11"));
        QCOMPARE(ed->DBE_GROUP_NAME->text(), QString("小11"));
        QCOMPARE(ed->DBE_CLASS_NAME->text(), QString("大1"));
        QCOMPARE(ed->DBE_TANKA->text(), QString("120"));
        typeKeys(ed->DBE_GROUP_ID, "21");   // typed code resolved without the picker
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{});
        QVERIFY(ed->COMMIT_FLG);
        delete ed;

        auto cats = [&](const char *table, const char *key, const QString &id) {
            // Table and column names are inserted with arg() because SQL cannot bind them; the ID
            // is a bound parameter. The result is the pair major, minor, ready to compare with
            // moved and stayed.
            return QStringList{env.dm.value(QString("SELECT CLASS_ID FROM %1 WHERE %2 = ?").arg(table, key), {id}).toString(),
                               env.dm.value(QString("SELECT GROUP_ID FROM %1 WHERE %2 = ?").arg(table, key), {id}).toString()};
        };
        const QStringList moved{k.b, k.b1}, stayed{k.a, k.a1};
        QCOMPARE(cats("T_SYOHIN", "SYOHIN_ID", p), moved);
        // A move rewrites the categories kept in the product's revenue and preset records too, not
        // just in the product row.
        QCOMPARE(cats("T_URIAGE", "URIAGE_ID", u), moved);
        QCOMPARE(cats("T_URIAGE_M", "URIAGE_M_ID", m), moved);
        QCOMPARE(cats("T_URIAGE", "URIAGE_ID", uOther), stayed);
        QVERIFY(env.dm.m->MODIFY_FLG_SYUKEI_GROUP_D && env.dm.m->MODIFY_FLG_NIPPO);
    }

    void failedSaveRollsBack()
    {
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        const QString p = env.dm.syohin("100", k.a, k.a1);
        const QString u = env.dm.uriage(p, k.a, k.a1);
        env.dm.lookup->Master_Refresh();
        // The revenue rewrite fails after the product row was written.
        env.dm.c().exec("CREATE EXCEPTION E_NO_REWRITE 'no rewrite'");
        // Any update of T_URIAGE now raises the exception, which has to be created first because
        // the trigger names it. Only the move to another category touches that table here.
        env.dm.c().exec("CREATE TRIGGER T_URIAGE_NO_REWRITE FOR T_URIAGE BEFORE UPDATE AS BEGIN EXCEPTION E_NO_REWRITE; END");

        TF_syohin_sub *ed = open(p, "100");
        typeKeys(ed->DBE_GROUP_ID, "21");
        typeKeys(ed->DBE_SYOHIN_NAME, "新しい名前");
        ed->A_COMMITExecute();
        // The user sees the general conflict text, not the database's own message.
        QCOMPARE(env.prompts.texts(), QStringList{TRecordEditor::ConflictText()});
        QVERIFY(!ed->COMMIT_FLG);
        QVERIFY(ed->isVisible());
        // The editor stays open and the buffer keeps the typed changes, so a failed save loses no
        // input.
        QVERIFY(env.dm.m->CDS_SYOHIN.hasChanges());
        // The product row was written before the failure, so the old name and category prove that
        // product and revenue are saved in one transaction.
        QCOMPARE(env.dm.value("SELECT SYOHIN_NAME FROM T_SYOHIN WHERE SYOHIN_ID = ?", {p}).toString(), QString("品100"));
        QCOMPARE(env.dm.value("SELECT GROUP_ID FROM T_SYOHIN WHERE SYOHIN_ID = ?", {p}).toString(), k.a1);
        QCOMPARE(env.dm.value("SELECT GROUP_ID FROM T_URIAGE WHERE URIAGE_ID = ?", {u}).toString(), k.a1);
        delete ed;
    }

    void codeLength_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The limit is 20 bytes, with a Japanese character counted as two: ten of them fit exactly
        // and the eleventh is dropped. After 19 single bytes one byte is left, so 品 is dropped
        // whole instead of being split.
        const QString twenty = "12345678901234567890";
        QTest::newRow("20 bytes") << twenty << twenty;
        QTest::newRow("21 bytes") << twenty + "1" << twenty;
        QTest::newRow("10 Japanese characters") << "商品コードの十文字目" << "商品コードの十文字目";
        QTest::newRow("11 Japanese characters") << "商品コードの十文字目迄" << "商品コードの十文字目";
        QTest::newRow("19 bytes and a Japanese character") << twenty.left(19) + "品" << twenty.left(19);
    }
    void codeLength()
    {
        QFETCH(QString, typed);
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        TF_syohin_sub *ed = open({}, {}, k.b1);
        // The default minor category is there before anything is typed.
        QCOMPARE(env.dm.m->CDS_SYOHIN.fieldByName("GROUP_ID").asString(), k.b1);
        // The major category comes from the default minor one; nobody enters it.
        QCOMPARE(env.dm.m->CDS_SYOHIN.fieldByName("CLASS_ID").asString(), k.b);
        QCOMPARE(ed->DBE_GROUP_NAME->text(), QString("小21"));
        typeKeys(ed->DBE_SYOHIN_CD, typed);
        typeKeys(ed->DBE_SYOHIN_NAME, "名");
        ed->CB_ACTIVE_FLG->setChecked(true);
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{});
        // Read before the editor is deleted, since the new record's ID is obtained through it.
        const QString id = ed->BufferId();
        delete ed;
        QTEST(env.dm.value("SELECT SYOHIN_CD FROM T_SYOHIN WHERE SYOHIN_ID = ?", {id}).toString(), "stored");
        QCOMPARE(env.dm.value("SELECT ACTIVE_FLG FROM T_SYOHIN WHERE SYOHIN_ID = ?", {id}).toString(), QString("終了"));
        // A price that was never entered is stored as NULL, not as 0.
        QVERIFY(env.dm.value("SELECT TANKA FROM T_SYOHIN WHERE SYOHIN_ID = ?", {id}).isNull());
    }

    void validation()
    {
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        // The existing product is discontinued, yet its code still counts as taken in the
        // duplicate check.
        const QString p = env.dm.syohin("1", k.a, k.a1, {}, QString("終了"));
        env.dm.lookup->Master_Refresh();
        TF_syohin_sub *ed = open();
        // The spaces are part of the test: " 1 " has to be trimmed to "1" before the comparison,
        // as the duplicate message shows.
        typeKeys(ed->DBE_SYOHIN_CD, " 1 ");
        ed->A_COMMITExecute();
        typeKeys(ed->DBE_SYOHIN_NAME, " 品1 ");
        ed->A_COMMITExecute();
        typeKeys(ed->DBE_GROUP_ID, "11");
        ed->A_COMMITExecute();
        // One text per commit: each save stops at its first problem. The missing name is reported
        // first, then the missing category, and the duplicate code last, although it was there
        // from the first attempt.
        QCOMPARE(env.prompts.texts(), (QStringList{"商品名を入力して下さい。", "分類を選択して下さい。", "No： 1 はすでに登録されています。"}));
        delete ed;
        // The product's own code is no duplicate; the mark shows and can be taken off.
        env.prompts.clear();
        // The same code "1" that was refused above is accepted here, because it is the code of the
        // record being edited.
        ed = open(p, "1");
        QVERIFY(ed->CB_ACTIVE_FLG->isChecked());
        ed->CB_ACTIVE_FLG->setChecked(false);
        typeKeys(ed->DBE_TANKA, "1234.5");
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{});
        delete ed;
        // Taking the mark off stores NULL, not an empty string.
        QVERIFY(env.dm.value("SELECT ACTIVE_FLG FROM T_SYOHIN WHERE SYOHIN_ID = ?", {p}).isNull());
        QCOMPARE(env.dm.value("SELECT TANKA FROM T_SYOHIN WHERE SYOHIN_ID = ?", {p}).toDouble(), 1234.5);
    }

    void minorCategoryPicker()
    {
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        TF_syohin_sub *ed = open({}, {}, k.a1);
        QString located;
        QTimer::singleShot(0, [&] {
            Dataset &g = DM_db_list->CDS_GROUP_LIST;
            located = g.fieldByName("GROUP_CD").asString();   // the list opens on the current code
            // Either branch closes the picker, so A_GROUP_LISTExecute returns even when code 21 is
            // missing from the list.
            if (g.locate("GROUP_CD", "21")) F_group_list->Pick();
            else F_group_list->reject();
        });
        ed->A_GROUP_LISTExecute();
        QCOMPARE(located, QString("11"));
        QVERIFY(!F_group_list);
        QCOMPARE(ed->DBE_GROUP_ID->text(), QString("21"));
        QCOMPARE(ed->DBE_CLASS_NAME->text(), QString("大2"));
        // Picking a minor category replaces the major one as well, here from k.a to k.b.
        QCOMPARE(env.dm.m->CDS_SYOHIN.fieldByName("CLASS_ID").asString(), k.b);
        delete ed;
    }

    // ---- the picker ---------------------------------------------------------------------

    void filters_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("discontinued");
        QTest::addColumn<QString>("node");   // "", "class 1", "group 12", ...
        QTest::addColumn<QStringList>("expected");
        // The expected order is part of the check, as the result is not sorted. Q1 has no category
        // and comes first; then major, minor and code decide, with P5 before p4 because capitals
        // sort before small letters.
        QTest::newRow("all") << "" << "" << false << "" << QStringList{"Q1", "P1", "P2", "P3", "p4"};
        QTest::newRow("with discontinued") << "" << "" << true << "" << QStringList{"Q1", "P1", "P2", "P3", "P5", "p4"};
        QTest::newRow("prefix keeps case") << "P" << "" << false << "" << QStringList{"P1", "P2", "P3"};
        QTest::newRow("lower-case prefix") << "p" << "" << false << "" << QStringList{"p4"};
        QTest::newRow("discontinued hidden with a prefix") << "P5" << "" << false << "" << QStringList{};
        // The name is searched anywhere, not just at its start, and literally: "50" finds 50%引き
        // and 505, while "%" finds just the first of them.
        QTest::newRow("name contains") << "" << "50" << false << "" << QStringList{"P2", "P3"};
        QTest::newRow("percent is literal") << "" << "%" << false << "" << QStringList{"P2"};
        QTest::newRow("underscore is literal") << "" << "_" << false << "" << QStringList{"p4"};
        QTest::newRow("quote") << "" << "'" << false << "" << QStringList{"Q1"};
        // Both conditions apply together. 品P5 also contains a 5, but that product is discontinued
        // and the box is off.
        QTest::newRow("prefix and name") << "P" << "5" << false << "" << QStringList{"P2", "P3"};
        QTest::newRow("major category") << "" << "" << false << "class 1" << QStringList{"P1", "P2", "P3"};
        QTest::newRow("minor category") << "" << "" << false << "group 12" << QStringList{"P3"};
        QTest::newRow("minor category, discontinued") << "" << "" << true << "group 21" << QStringList{"P5", "p4"};
        QTest::newRow("root") << "" << "" << false << "root" << QStringList{"Q1", "P1", "P2", "P3", "p4"};
    }
    void filters()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, node);
        MasterEnv env;
        Categories k(env.dm);
        auto product = [&](const QString &cd, const QString &cls, const QString &grp, const QString &name,
                           const QVariant &active = {}) {
            const QString id = env.dm.syohin(cd, cls, grp, {}, active);
            // The insert helper gives the product a name of its own, so the name wanted for the
            // filter is written afterwards.
            env.dm.c().exec("UPDATE T_SYOHIN SET SYOHIN_NAME = ? WHERE SYOHIN_ID = ?", {name, id});
        };
        product("P1", k.a, k.a1, "りんご");
        product("P2", k.a, k.a1, "50%引き");
        product("P3", k.a, k.a2, "505");
        product("p4", k.b, k.b1, "x_y");
        product("P5", k.b, k.b1, "品P5", QString("終了"));
        product("Q1", {}, {}, "O'Neil");
        TF_syohin_list p;
        QFETCH(QString, name);
        p.E_SYOHIN_NAME->setText(name);   // not shown: nothing reloads yet
        QFETCH(bool, discontinued);
        p.CB_SYURYO->setChecked(discontinued);
        // The node is located before LIST_OPEN, because the load takes its category filter from
        // the focused node. The tree already exists: the picker builds it when it is constructed.
        if (node == "class 1") QVERIFY(p.VST->LocateNode_class(k.a));
        if (node == "group 12") QVERIFY(p.VST->LocateNode_group(k.a2));
        if (node == "group 21") QVERIFY(p.VST->LocateNode_group(k.b1));
        p.LIST_OPEN(prefix);
        QTEST(columnValues(DM_db_list->CDS_SYOHIN_LIST, "SYOHIN_CD"), "expected");
        QFETCH(QStringList, expected);
        QCOMPARE(p.SB_Panel0->text(), QString::number(expected.size()) + " 件");
        // Edit and delete wait for the grid's focus.
        QVERIFY(!p.A_LOAD->isEnabled());
        if (!expected.isEmpty() && expected.first() == "Q1") {
            // A product without a category stays in the list with an empty category name; it must
            // not drop out when the names are joined in.
            QCOMPARE(DM_db_list->CDS_SYOHIN_LIST.fieldByName("CLASS_NAME").asString(), QString());
        }
    }

    void typedLettersKeepTheirCase()
    {
        MasterEnv env;
        TF_syohin_list p;
        QTest::keyClicks(p.E_ID, "ab");
        // Product codes are case-sensitive, as the prefix rows of filters show, so the input must
        // not turn letters into capitals.
        QCOMPARE(p.E_ID->text(), QString("ab"));
        QCOMPARE(p.windowTitle(), QString("商品リスト"));
        QCOMPARE(p.DBGrid1->columnTitle(1), QString("商品"));
    }

    void newProductInTheFocusedMinorCategory()
    {
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        env.dm.syohin("5", k.b, k.b1);
        env.dm.syohin("70", k.b, k.b1);
        TF_syohin_list p;
        // The focused node decides two things: which products are listed, and which minor category
        // A_INSERTExecute hands to the editor as its default.
        p.VST->LocateNode_group(k.b1);
        p.LIST_OPEN({});
        QString defGroup;
        QTimer::singleShot(0, [&] {
            TF_syohin_sub *ed = F_syohin_sub;
            defGroup = ed->DEF_GROUP_ID;
            typeKeys(ed->DBE_SYOHIN_CD, "7");
            typeKeys(ed->DBE_SYOHIN_NAME, "新商品");
            ed->A_COMMITExecute();
            if (ed->isVisible()) ed->reject();
        });
        p.A_INSERTExecute();
        QCOMPARE(defGroup, k.b1);
        QVERIFY(!F_syohin_sub);
        // After the save the new code becomes the prefix. That is why the list now holds 7 and 70
        // but no longer 5, with the cursor on the new product.
        QCOMPARE(p.E_ID->text(), QString("7"));
        QCOMPARE(columnValues(DM_db_list->CDS_SYOHIN_LIST, "SYOHIN_CD"), (QStringList{"7", "70"}));
        QCOMPARE(DM_db_list->CDS_SYOHIN_LIST.fieldByName("SYOHIN_CD").asString(), QString("7"));
        QCOMPARE(DM_db_list->CDS_SYOHIN_LIST.fieldByName("GROUP_NAME").asString(), QString("小21"));
    }

    void productDeleteRefusals_data()
    {
        QTest::addColumn<QString>("references");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("deleted");
        const QString ask = "P 品P を削除してよろしいですか？";
        QTest::newRow("free") << "" << QStringList{ask} << true;
        // Revenue is checked before the question and presets after it, so the first refusal has
        // one text and the second has two.
        QTest::newRow("revenue") << "revenue" << QStringList{"売上が登録されているので削除できません。"} << false;
        QTest::newRow("preset") << "preset" << QStringList{ask, "定型売上が登録されているので削除できません。"} << false;
    }
    void productDeleteRefusals()
    {
        QFETCH(QString, references);
        MasterEnv env;
        Categories k(env.dm);
        const QString id = env.dm.syohin("P", k.a, k.a1);
        if (references == "revenue") env.dm.uriage(id, k.a, k.a1);
        if (references == "preset") env.dm.preset(id, k.a, k.a1);
        TF_syohin_list p;
        p.LIST_OPEN({});
        p.A_DELETEExecute();
        QTEST(env.prompts.texts(), "texts");
        QFETCH(bool, deleted);
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_SYOHIN").toInt(), deleted ? 0 : 1);
    }

    // ---- the category tree -----------------------------------------------------------------

    void treeFromTheLookupCopies()
    {
        MasterEnv env;
        {
            TCategoryTree t;
            t.A_MAKE_VSTExecute();
            QCOMPARE(t.topLevelItemCount(), 1);
            QCOMPARE(t.topLevelItem(0)->childCount(), 0);
            QCOMPARE(t.FocusedLevel(), 0);
            // The root carries the ID -999 instead of an empty one, so it can be told from a node
            // without data. Even with no categories at all it exists and has the focus.
            QCOMPARE(t.FocusedData(), (T_F_SYOHIN_LIST_VST{"-999", "-999", "すべて", {}, {}, {}}));
        }
        // Inserted in reverse, 2 before 1 and 12 before 11, so that the order checked below can
        // come only from sorting by code.
        const QString b = env.dm.klass("2"), a = env.dm.klass("1");
        const QString a2 = env.dm.group("12", a), a1 = env.dm.group("11", a);
        env.dm.lookup->Master_Refresh();
        TCategoryTree t;
        t.A_MAKE_VSTExecute();
        QTreeWidgetItem *root = t.topLevelItem(0);
        QCOMPARE(root->text(0), QString("すべて"));
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->text(0), QString("大1"));
        QCOMPARE(root->child(1)->text(0), QString("大2"));
        QCOMPARE(root->child(1)->childCount(), 0);
        QTreeWidgetItem *major = root->child(0);
        QCOMPARE(major->childCount(), 2);
        QCOMPARE(major->child(0)->text(0), QString("小11"));
        // A major node leaves the three minor fields empty, whereas a minor node also carries the
        // data of its major category. Code that tells the two apart should therefore look at the
        // level or the minor ID, not at CLASS_ID.
        QCOMPARE(TCategoryTree::NodeData(major), (T_F_SYOHIN_LIST_VST{a, "1", "大1", {}, {}, {}}));
        QCOMPARE(TCategoryTree::NodeData(major->child(1)), (T_F_SYOHIN_LIST_VST{a, "1", "大1", a2, "12", "小12"}));
        QCOMPARE(TCategoryTree::Level(major->child(1)), 2);
        QVERIFY(root->isExpanded() && major->isExpanded());

        // Locating is more than a search: it also moves the focus and the selection to the node
        // found.
        QCOMPARE(t.LocateNode_group(a1), major->child(0));
        QCOMPARE(t.FocusedLevel(), 2);
        QCOMPARE(t.LocateNode_class(b), root->child(1));
        QCOMPARE(t.selectedItems(), QList<QTreeWidgetItem *>{root->child(1)});
        // When the ID is unknown, the previous focus and selection are cleared as well, and the
        // level becomes -1, distinct from 0 for the root. A caller must not expect the old node to
        // stay current.
        QVERIFY(!t.LocateNode_class("9999999999"));
        QCOMPARE(t.FocusedLevel(), -1);
        QVERIFY(t.selectedItems().isEmpty());

        QStringList menu;
        for (QAction *act : t.PM_VST->actions()) menu << (act->isSeparator() ? "-" : act->text());
        QCOMPARE(menu, (QStringList{"大分類の追加", "小分類の追加", "分類の編集", "分類の削除", "-", "ツリーをすべて展開",
                                    "ツリーを折りたたむ"}));
        // The same lookup copies in the other style: code and name, divided by a full-width space.
        // The default style used above shows the name alone.
        TCategoryTree listStyle(nullptr, TCategoryTree::CodeAndName);
        listStyle.A_MAKE_VSTExecute();
        QCOMPARE(listStyle.topLevelItem(0)->child(0)->child(1)->text(0), QString("12　小12"));
    }

    // Category names longer than the tree pane's design width (160 pixels)
    // show whole: the pane widens to the widest node; a pane the user makes
    // narrower scrolls sideways instead of cutting the names.
    void treeShowsLongNamesWhole()
    {
        MasterEnv env;
        const QString a = env.dm.klass("1");
        const QString a1 = env.dm.group("11", a);
        env.dm.c().exec("UPDATE T_CLASS SET CLASS_NAME = ? WHERE CLASS_ID = ?", {QStringLiteral("豆腐・練り物・こんにゃく・漬物"), a});
        env.dm.c().exec("UPDATE T_GROUP SET GROUP_NAME = ? WHERE GROUP_ID = ?", {QStringLiteral("日本酒・焼酎・ワイン・ウイスキー"), a1});
        env.dm.lookup->Master_Refresh();
        TF_syohin_list p;
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        const int widest = static_cast<QAbstractItemView *>(p.VST)->sizeHintForColumn(0);
        // If the names fitted into 160 pixels, the wait below would succeed without any widening,
        // so this makes sure the case is a real one.
        QVERIFY(widest > 160);
        QTRY_VERIFY_WITH_TIMEOUT(p.VST->viewport()->width() >= widest, 60000);
        auto *splitter = p.findChild<QSplitter *>(QStringLiteral("Splitter1"));
        QVERIFY(splitter);
        // Does what a user dragging the splitter would do. The tree must not widen itself again
        // afterwards, so the events are processed before the width is checked.
        splitter->setSizes({80, splitter->width() - 80});
        QCoreApplication::processEvents();
        QVERIFY(p.VST->viewport()->width() < widest);
        // The column keeps its full width inside the narrower pane, which is what makes the tree
        // scroll sideways.
        QVERIFY(p.VST->columnWidth(0) >= widest);
    }

    void categoryAddedFromTheTree_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void categoryAddedFromTheTree()
    {
        QFETCH(bool, save);
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        Categories k(env.dm);
        TCategoryTree t;
        t.A_MAKE_VSTExecute();
        QTimer::singleShot(0, [&] {
            auto *ed = static_cast<TF_group_sub *>(F_group_sub);
            QVERIFY(ed);
            if (!save) {
                // Nothing has been typed yet, but cancelling a new category still asks for
                // confirmation, as the expected prompt shows.
                ed->A_CANCELExecute();
                return;
            }
            typeKeys(ed->DBE_GROUP_CD, "13");
            // The major category is entered by its code, "1"; the saved record then carries the ID
            // k.a.
            typeKeys(ed->DBE_CLASS_ID, "1");
            typeKeys(ed->DBE_GROUP_NAME, "小13");
            ed->A_COMMITExecute();
            if (ed->isVisible()) ed->reject();   // never leave the test waiting
        });
        t.A_INS_GROUPExecute();
        QVERIFY(!F_group_sub);
        QCOMPARE(env.prompts.texts(), save ? QStringList{} : QStringList{"中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。"});
        // Set in both cases: it records which kind of category was being edited, whether or not it
        // was saved.
        QCOMPARE(t.EDIT_KUBUN, QString("GROUP"));
        // The first major category starts with minors 11 and 12; a saved 13 makes three.
        QCOMPARE(t.topLevelItem(0)->child(0)->childCount(), save ? 3 : 2);
        if (save) {
            QCOMPARE(t.FocusedLevel(), 2);
            QCOMPARE(t.FocusedData().GROUP_NAME, QString("小13"));
            QCOMPARE(t.FocusedData().CLASS_ID, k.a);
        } else {
            QCOMPARE(t.FocusedLevel(), -1);   // a cancelled new category leaves nothing selected
        }
    }

    void categoryDeletes_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("deleted");
        // Direct children, minor categories or products, block the delete before any question.
        // Revenue and presets are looked up after the user has agreed, so those rows list the
        // question first.
        QTest::newRow("major with minor categories") << "class 1" << QStringList{"小分類が登録されているので削除できません。"} << false;
        QTest::newRow("minor with products") << "group 11" << QStringList{"商品が登録されているので削除できません。"} << false;
        QTest::newRow("minor with revenue only")
            << "group 12" << QStringList{"小12 を削除してよろしいですか？", "売上が登録されているので削除できません。"} << false;
        QTest::newRow("major with a preset only")
            << "class 3" << QStringList{"大3 を削除してよろしいですか？", "定型売上が登録されているので削除できません。"} << false;
        QTest::newRow("free minor") << "group 21" << QStringList{"小21 を削除してよろしいですか？"} << true;
        QTest::newRow("free major") << "class 4" << QStringList{"大4 を削除してよろしいですか？"} << true;
    }
    void categoryDeletes()
    {
        QFETCH(QString, target);
        MasterEnv env;
        Categories k(env.dm);
        const QString c3 = env.dm.klass("3"), c4 = env.dm.klass("4");
        const QString p = env.dm.syohin("P", k.a, k.a1);
        // The product belongs to minor 11 but its revenue to minor 12. That lets the revenue check
        // be reached: minor 12 has no products that would refuse the delete earlier.
        env.dm.uriage(p, k.a, k.a2);   // a record left with another minor category
        env.dm.preset(p, c3, {});
        // Repeated because majors 3 and 4 were added after Categories made its refresh; without it
        // the tree would have no nodes to locate for them.
        env.dm.lookup->Master_Refresh();
        const QHash<QString, QString> ids{{"class 1", k.a}, {"class 3", c3}, {"class 4", c4},
                                          {"group 11", k.a1}, {"group 12", k.a2}, {"group 21", k.b1}};
        const bool major = target.startsWith("class");
        TCategoryTree t;
        t.A_MAKE_VSTExecute();
        // The delete works on the focused node, so a failed lookup has to stop the test here.
        QVERIFY(major ? t.LocateNode_class(ids[target]) : t.LocateNode_group(ids[target]));
        t.A_DEL_VSTExecute();
        QTEST(env.prompts.texts(), "texts");
        const QString sql = major ? "SELECT COUNT(*) FROM T_CLASS WHERE CLASS_ID = ?" : "SELECT COUNT(*) FROM T_GROUP WHERE GROUP_ID = ?";
        QFETCH(bool, deleted);
        QCOMPARE(env.dm.value(sql, {ids[target]}).toInt(), deleted ? 0 : 1);
        // The tree shows what the database holds.
        bool shown = false;
        for (QTreeWidgetItemIterator it(&t); *it; ++it) {
            const T_F_SYOHIN_LIST_VST d = TCategoryTree::NodeData(*it);
            // The level test is essential: minor nodes carry the CLASS_ID of their major, so
            // comparing IDs alone would also match the children of a major category.
            if ((major && TCategoryTree::Level(*it) == 1 && d.CLASS_ID == ids[target])
                || (!major && TCategoryTree::Level(*it) == 2 && d.GROUP_ID == ids[target]))
                shown = true;
        }
        QCOMPARE(shown, !deleted);
    }
};

QTEST_MAIN(TestProducts)
#include "tst_products.moc"
