// The record the clerk chose in a list window or picker, through a relay on
// the loopback address that cuts the way a network fails. Reading a list
// again (after a delete that failed, after an import, on activation) keeps
// its current record by its identifier, and moves to its nearest neighbour
// still there when it is gone; a delete repeated after a failure acts on
// the chosen record, never on the first row; a reading that fails keeps
// the rows and the current record, and the clerk is told once.
#include <QtTest>
#include <memory>

#include "../masters/MasterTestEnv.h"
#include "ModalDriver.h"
#include "RelayedTest.h"
#include "TcpRelay.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "data/Connection.h"
#include "masters/CategoryTree.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fsyohin.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo.h"
#include "masters/RecordEditor.h"
#include "records/Furiage.h"
#include "records/Furiage_m_list.h"
#include "records/Furiage_sql.h"

#include <QAction>
#include <QLabel>

namespace {

// Three records of each list: stores A, B, C; products P, Q, R; three
// revenue records of one day and three presets (each listed in the order
// they were made).
struct Env : MasterEnv {
    QStringList stores, products, revenue, presets;
    QString klass, group;
    Env()
    {
        DM_p->AUTO_LIST = false;
        DM_p->AUTO_REFRESH = true;
        for (const char *cd : {"A", "B", "C"}) stores << dm.tenpo(cd);
        klass = dm.klass("1");
        group = dm.group("11", klass);
        for (const char *cd : {"P", "Q", "R"}) products << dm.syohin(cd, klass, group, 100);
        for (int i = 0; i < 3; ++i) revenue << dm.uriage(products[0], klass, group);
        for (int i = 0; i < 3; ++i) presets << dm.preset(products[0], klass, group);
        dm.lookup->Master_Refresh();
    }
};

// Every message box: what it said and whether it was an error; confirmations
// are answered Yes. `onError` runs when an error box shows, before its OK;
// `onShow` when any box shows, with its text.
struct Boxes {
    QList<std::pair<Prompter::Kind, QString>> shown;
    std::function<void()> onError;
    std::function<void(const QString &)> onShow;
    Boxes()
    {
        Prompter::setScript([this](Prompter::Kind k, const QString &t, Prompter::Buttons b) {
            shown.append({k, t});
            if (onShow) onShow(t);
            if (k == Prompter::Error && onError) onError();
            return (b == Prompter::YesNo || b == Prompter::YesNoCancel) ? Prompter::AnswerYes : Prompter::AnswerOk;
        });
    }
    ~Boxes() { Prompter::clearScript(); }
    QStringList errors() const
    {
        QStringList l;
        for (const auto &[k, t] : shown)
            if (k == Prompter::Error || k == Prompter::Warning) l << t;
        return l;
    }
    QString all() const
    {
        QStringList l;
        for (const auto &s : shown) l << s.second;
        return l.join("\n---\n");
    }
};

// One list of the cases: the window on the table's records, its dataset and
// identifier, how it deletes its current row and how it reads its rows again.
struct List {
    QString kind;   // "revenue", "stores", "product picker", "presets"
    std::unique_ptr<TF_uriage> revenueList;
    std::unique_ptr<TF_tenpo> storeList;
    std::unique_ptr<TPickerList> picker;
    Dataset *ds = nullptr;
    QString idField, table;
    QStringList ids;

    List(Env &env, const QString &k) : kind(k)
    {
        if (kind == "revenue") {
            F_uriage_sql = new TF_uriage_sql(nullptr);
            revenueList.reset(F_uriage = new TF_uriage(nullptr));
            TConditions all;
            all.periodOn = false;
            // Searched already: an activation reads the rows again.
            revenueList->AUTO_EXEC_FLG = false;
            QVERIFY(revenueList->RunSearch(all));
            rowsOf(revenueList->ListDataset(), "URIAGE", env.revenue);
        } else if (kind == "stores") {
            storeList.reset(F_tenpo = new TF_tenpo(nullptr));
            storeList->Show();
            storeList->Activated();
            rowsOf(storeList->ListDataset(), "TENPO", env.stores);
        } else if (kind == "product picker") {
            picker.reset(F_syohin_list = new TF_syohin_list);
            picker->LIST_OPEN({});
            rowsOf(picker->ListDataset(), "SYOHIN", env.products);
        } else {
            picker.reset(F_uriage_m_list = new TF_uriage_m_list);
            picker->LIST_OPEN({});
            rowsOf(picker->ListDataset(), "URIAGE_M", env.presets);
        }
    }
    // The list's rows are those of ds, on the table T_<name> whose records
    // <name>_ID identifies; rowIds are those of the test's records.
    void rowsOf(Dataset *d, const QString &name, const QStringList &rowIds)
    {
        ds = d;
        idField = name + "_ID";
        table = "T_" + name;
        ids = rowIds;
    }
    QString current() const { return ds->recordCount() ? ds->fieldByName(idField).asString() : QString(); }
    // The identifiers of the table's records in the database, read on `check`.
    QStringList inDatabase(Connection &check) const
    {
        QStringList l;
        Query q = check.exec(QString("SELECT %1 FROM %2 ORDER BY %1").arg(idField, table));
        while (q.next()) l << q.value(0).toString();
        return l;
    }
    void choose(const QString &id) { QVERIFY(ds->locate(idField, id)); }
    QAbstractItemView *grid() const
    {
        return revenueList ? static_cast<QAbstractItemView *>(revenueList->DBGrid1)
                           : storeList ? static_cast<QAbstractItemView *>(storeList->DBGrid1) : picker->DBGrid1;
    }
    // The clerk clicks the row in the grid (its window shown).
    void clickRow(int row)
    {
        QAbstractItemView *g = grid();
        g->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(g->window()));
        int column = 0;
        while (column < g->model()->columnCount() && g->visualRect(g->model()->index(row, column)).width() <= 0) ++column;
        const QRect cell = g->visualRect(g->model()->index(row, column));
        QVERIFY(cell.isValid());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The sums under the revenue list (empty for the other lists).
    QString sums() const
    {
        return revenueList ? revenueList->DBE_SUM_SU->text() + " / " + revenueList->DBE_SUM_URIAGE->text() : QString();
    }
    // The id of the row the grid shows as current ("" for none).
    QString shownCurrent() const
    {
        const QModelIndex cur = grid()->currentIndex();
        if (!cur.isValid()) return {};
        return ds->valueAt(cur.row(), ds->fieldIndex(idField)).toString();
    }
    QString count() const
    {
        return (revenueList ? revenueList->SB_Panel1 : storeList ? storeList->SB_Panel1 : picker->SB_Panel0)->text();
    }
    bool canInsert() const
    {
        return (revenueList ? revenueList->A_INSERT : storeList ? storeList->A_INSERT : picker->A_INSERT)->isEnabled();
    }
    // The current row, as the clerk deletes it ("the selected data").
    void deleteCurrent()
    {
        if (revenueList) revenueList->DeleteCurrentRow();
        else if (storeList) storeList->DeleteScope(true);
        else picker->A_DELETEExecute();
    }
    // The list read again as it is in the shop: the revenue list when it is
    // activated again (automatic refresh), the store list after an import,
    // the preset list after the current preset was moved down.
    void readAgain()
    {
        if (revenueList) revenueList->Activated();
        else if (storeList) storeList->A_IMPORTExecute();
        else static_cast<TF_uriage_m_list *>(picker.get())->A_DOWNExecute();
    }
};

// The category tree of the products, built, with a second minor category
// (`other`) beside that of env; a connection of the test's own to check the
// database with; the workstation goes through the relay before the tree is
// built.
struct CategoryCase {
    Env env;
    Boxes boxes;
    const QString other = env.dm.group("12", env.klass);
    std::unique_ptr<Connection> check;
    std::unique_ptr<TCategoryTree> tree;
    explicit CategoryCase(const std::function<void(DataModules &)> &throughRelay)
    {
        env.dm.lookup->Master_Refresh();
        check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        tree = std::make_unique<TCategoryTree>();
        tree->A_MAKE_VSTExecute();
    }
};

// The minor categories the tree shows, by identifier.
QStringList groupNodes(const TCategoryTree &tree)
{
    QStringList ids;
    for (QTreeWidgetItemIterator it(const_cast<TCategoryTree *>(&tree)); *it; ++it)
        if (TCategoryTree::Level(*it) == 2) ids << TCategoryTree::NodeData(*it).GROUP_ID;
    return ids;
}

} // namespace

class TestChosenRecord : public RelayedTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RelayedTest::initTestCase();
        TPickerList::RegisterPickerKind(PickerKind::Group, [] { return F_group_list = new TF_group_list; });
        TCategoryTree::GroupEditorFactory = [](QWidget *owner) -> TRecordEditor * { return F_group_sub = new TF_group_sub(owner); };
    }
    void cleanup()
    {
        RelayedTest::cleanup();
        delete F_uriage_sql;
        F_uriage_sql = nullptr;
    }

    // The clerk chooses the last row and deletes it; the delete fails,
    // because another workstation changed the record, or because the server
    // went away as the delete was sent (and is back before the clerk
    // presses OK, or still away then). The list keeps the chosen record
    // current (and, with the server still away, its rows, said in one box);
    // the delete repeated deletes that record and no other.
    void deleteRepeatedAfterFailure_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("failure");
        QTest::newRow("revenue, changed elsewhere") << "revenue" << "changed";
        for (const char *list : {"revenue", "stores", "product picker", "presets"}) {
            QTest::addRow("%s, server back before OK", list) << list << "back";
            QTest::addRow("%s, server still away at OK", list) << list << "away";
        }
    }
    void deleteRepeatedAfterFailure()
    {
        QFETCH(QString, list);
        QFETCH(QString, failure);
        Env env;
        Boxes boxes;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        List l(env, list);
        QCOMPARE(l.ds->recordCount(), 3);
        l.ds->last();
        const QString chosen = l.current();
        QCOMPARE(chosen, l.ids[2]);
        const auto left = [&] { return l.inDatabase(*check); };
        const QStringList before = left();

        if (failure == "changed") {
            check->exec("UPDATE T_URIAGE SET BIKOU = 'changed' WHERE URIAGE_ID = ?", {chosen});
        } else {
            Connection::setStatementHook([&](const QString &sql) {
                if (sql.startsWith("DELETE")) serverAway();
            });
            if (failure == "back") boxes.onError = [&] { m_relay->setDown(false); };
        }
        l.deleteCurrent();
        Connection::setStatementHook({});
        QCOMPARE(left(), before);
        QVERIFY2(boxes.errors().size() == 1, qPrintable(boxes.all()));
        QVERIFY2(boxes.errors()[0].startsWith(failure == "changed" ? "削除エラーが発生しました。"
                                                                    : "データベースサーバとの接続が切れました。削除は行われていません。"),
                 qPrintable(boxes.all()));
        QCOMPARE(l.current(), chosen);
        QCOMPARE(l.ds->recordCount(), 3);
        QCOMPARE(l.count(), QString("3 件"));
        QVERIFY(l.canInsert());

        m_relay->setDown(false);
        boxes.shown.clear();
        l.deleteCurrent();
        QVERIFY2(boxes.errors().isEmpty(), qPrintable(boxes.all()));
        QStringList rest = before;
        rest.removeOne(chosen);
        QCOMPARE(left(), rest);
        QCOMPARE(l.ds->recordCount(), 2);
        QCOMPARE(l.count(), QString("2 件"));
    }

    // The clerk chooses a record (the middle one, or the last) and deletes
    // it, but another workstation deleted it first; or this workstation
    // deleted it, the answer lost with the server away, and the clerk
    // repeats the delete as told once the server is back. The clerk reads
    // that the record is already gone (in the second case, that the
    // earlier delete may have taken it), never the bare delete error, and
    // nothing else is deleted. The list, read again, shows no record as
    // chosen: a 削除 repeated asks the clerk to choose one and deletes
    // nothing. Once the clerk moves through the grid, the record that shows
    // current is the one deleted, and no other.
    void deleteOfRecordAlreadyGone_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("how");
        for (const char *list : {"revenue", "stores", "product picker", "presets"}) {
            QTest::addRow("%s, the middle one, deleted elsewhere", list) << list << 1 << "elsewhere";
            QTest::addRow("%s, the last one, deleted elsewhere", list) << list << 2 << "elsewhere";
        }
        for (const char *list : {"revenue", "stores"}) {
            QTest::addRow("%s, own delete not known", list) << list << 1 << "not known";
            QTest::addRow("%s, own delete not known, repeated while away", list) << list << 1 << "not known, away again";
        }
    }
    void deleteOfRecordAlreadyGone()
    {
        QFETCH(QString, list);
        QFETCH(int, chosen);
        QFETCH(QString, how);
        Env env;
        Boxes boxes;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        List l(env, list);
        l.choose(l.ids[chosen]);
        const auto left = [&] { return l.inDatabase(*check); };
        QStringList rest = left();
        rest.removeOne(l.ids[chosen]);

        QString gone = "選択していたデータは、他の端末ですでに削除されています。";
        if (how == "elsewhere") {
            check->exec(QString("DELETE FROM %1 WHERE %2 = ?").arg(l.table, l.idField), {l.ids[chosen]});
        } else {
            gone = "選択していたデータは、すでに削除されています。";
            // The commit's answer is lost, and the server takes no new
            // connection until the clerk has read that it is not known.
            auto once = std::make_shared<bool>(false);
            Connection::setStatementHook([this, once](const QString &sql) {
                if (sql != "COMMIT" || *once) return;
                *once = true;
                m_relay->loseNextAnswer();
                m_relay->setDown(true);
            });
            l.deleteCurrent();
            Connection::setStatementHook({});
            QVERIFY2(boxes.errors().size() == 1 && boxes.errors()[0].startsWith("削除の終わりにデータベースサーバとの接続が切れたため、"),
                     qPrintable(boxes.all()));
            QCOMPARE(l.current(), l.ids[chosen]);
            if (how.endsWith("away again")) {
                // Repeated while the server is still away: not done, said so.
                boxes.shown.clear();
                l.deleteCurrent();
                QVERIFY2(boxes.errors().size() == 1
                             && boxes.errors()[0].startsWith("データベースサーバとの接続が切れました。削除は行われていません。"),
                         qPrintable(boxes.all()));
                QCOMPARE(l.current(), l.ids[chosen]);
            }
            m_relay->setDown(false);
            boxes.shown.clear();
        }
        QCOMPARE(left(), rest);

        // The clerk reads that it is gone over the list as it is now: its
        // rows read again, their count and sums, and no row current.
        QStringList whenTold;
        boxes.onShow = [&](const QString &t) {
            if (t.contains(gone)) whenTold = {QString::number(l.ds->recordCount()), l.count(), l.sums(), l.shownCurrent()};
        };
        l.deleteCurrent();
        boxes.onShow = {};
        QVERIFY2(boxes.errors().isEmpty(), qPrintable(boxes.all()));
        QVERIFY2(boxes.all().contains(gone), qPrintable(boxes.all()));
        QVERIFY2(!boxes.all().contains("削除エラー"), qPrintable(boxes.all()));
        QCOMPARE(left(), rest);
        QCOMPARE(l.ds->recordCount(), 2);
        QCOMPARE(l.count(), QString("2 件"));
        QCOMPARE(whenTold, (QStringList{"2", "2 件", l.sums(), QString()}));

        // Repeated: nothing chosen, nothing deleted, not even asked.
        boxes.shown.clear();
        l.deleteCurrent();
        QCOMPARE(boxes.all(), QString("削除するデータを選択してください。"));
        QCOMPARE(left(), rest);
        QCOMPARE(l.ds->recordCount(), 2);

        // The clerk clicks a row (the last one: the first may be the
        // product that revenue records name): the record shown current goes.
        l.clickRow(l.ds->recordCount() - 1);
        const QString shown = l.current();
        QVERIFY(rest.contains(shown));
        QCOMPARE(l.grid()->currentIndex().row(), l.ds->currentRow());
        boxes.shown.clear();
        l.deleteCurrent();
        QVERIFY2(boxes.errors().isEmpty(), qPrintable(boxes.all()));
        rest.removeOne(shown);
        QCOMPARE(left(), rest);
        QCOMPARE(l.ds->recordCount(), 1);
    }

    // After the clerk was told that the chosen record is gone, the grid
    // shows no current row. Only a gesture that makes a row show as current
    // chooses it (a click on a row, a move with the keys); a press below the
    // rows, with either button, or Space, makes none current, and a 削除
    // then asks the clerk to choose a record and deletes nothing. Enter
    // chooses nothing either: it edits (or, in a picker, picks) no record.
    void onlyARowShownCurrentIsChosen_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("chosenRow");   // -1: none
        for (const char *list : {"revenue", "stores", "product picker"}) {
            QTest::addRow("%s, left press below the rows", list) << list << "left below" << -1;
            QTest::addRow("%s, right press below the rows", list) << list << "right below" << -1;
            QTest::addRow("%s, Space", list) << list << "space" << -1;
            QTest::addRow("%s, Enter", list) << list << "enter" << -1;
            QTest::addRow("%s, click on the last row", list) << list << "click" << 1;
            QTest::addRow("%s, Down", list) << list << "down" << 0;
        }
    }
    void onlyARowShownCurrentIsChosen()
    {
        QFETCH(QString, list);
        QFETCH(QString, gesture);
        QFETCH(int, chosenRow);
        Env env;
        Boxes boxes;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        List l(env, list);
        const auto left = [&] { return l.inDatabase(*check); };
        // Every product may go: no revenue record or preset names one.
        if (list == "product picker") {
            check->exec("DELETE FROM T_URIAGE");
            check->exec("DELETE FROM T_URIAGE_M");
        }
        // The first record, chosen, is deleted on another workstation; the
        // list's cursor goes to the record after it, never shown current.
        l.choose(l.ids[0]);
        check->exec(QString("DELETE FROM %1 WHERE %2 = ?").arg(l.table, l.idField), {l.ids[0]});
        l.deleteCurrent();
        QVERIFY2(boxes.all().contains("選択していたデータは、他の端末ですでに削除されています。"), qPrintable(boxes.all()));
        QCOMPARE(l.ds->recordCount(), 2);
        QCOMPARE(l.current(), l.ids[1]);
        QCOMPARE(l.shownCurrent(), QString());
        QStringList rest = left();

        QAbstractItemView *g = l.grid();
        g->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(g->window()));
        const QRect lastRow = g->visualRect(g->model()->index(l.ds->recordCount() - 1, 0));
        const QPoint below(g->viewport()->width() / 2, lastRow.bottom() + 3 * lastRow.height());
        QVERIFY(below.y() < g->viewport()->height());
        QVERIFY(!g->indexAt(below).isValid());
        if (gesture == "left below") {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, below);
        } else if (gesture == "right below") {
            QTest::mouseClick(g->viewport(), Qt::RightButton, {}, below);
            // The grid's pop-up menu, where it opened, goes without a choice.
            if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
        } else if (gesture == "space") {
            QTest::keyClick(g, Qt::Key_Space);
        } else if (gesture == "enter") {
            QString edited;
            ModalDriver<TRecordEditor> editor([&](TRecordEditor *e) {
                edited = e->EDIT_ID.isEmpty() ? QStringLiteral("(new)") : e->EDIT_ID;
                e->reject();
            });
            QTest::keyClick(g, Qt::Key_Return);
            QCOMPARE(edited, QString());
            if (l.picker) QVERIFY(!l.picker->COMMIT_FLG);
        } else if (gesture == "click") {
            l.clickRow(chosenRow);
        } else {
            QTest::keyClick(g, Qt::Key_Down);
        }
        const QString shown = l.shownCurrent();
        if (chosenRow >= 0) {
            QCOMPARE(shown, l.ds->valueAt(chosenRow, l.ds->fieldIndex(l.idField)).toString());
            QCOMPARE(l.current(), shown);
        }

        boxes.shown.clear();
        l.deleteCurrent();
        if (chosenRow < 0) {
            QCOMPARE(boxes.all(), QString("削除するデータを選択してください。"));
            QCOMPARE(l.shownCurrent(), QString());
            QCOMPARE(left(), rest);
            QCOMPARE(l.ds->recordCount(), 2);
            // Nor does Enter pick a record in a picker.
            if (l.picker) {
                l.picker->Pick();
                QVERIFY(!l.picker->COMMIT_FLG);
            }
            return;
        }
        // The row shown current, and no other, is deleted.
        QVERIFY2(boxes.errors().isEmpty(), qPrintable(boxes.all()));
        rest.removeOne(shown);
        QCOMPARE(left(), rest);
        QCOMPARE(l.ds->recordCount(), 1);
    }

    // The category tree of the products: after a minor category was added
    // there, the clerk selects another one and deletes it while the server
    // goes away, back before OK. The tree, built again, keeps the chosen
    // category selected (not the one added, not none), and the delete
    // repeated deletes it and no other; deleted, its major category is
    // selected.
    void categoryDeleteRepeatedAfterFailure()
    {
        CategoryCase k([this](DataModules &dm) { throughRelay(dm); });
        Env &env = k.env;
        Boxes &boxes = k.boxes;
        const QString &other = k.other;
        const auto &check = k.check;
        TCategoryTree &t = *k.tree;
        QTimer::singleShot(0, [&] {
            auto *ed = static_cast<TF_group_sub *>(F_group_sub);
            QVERIFY(ed);
            typeKeys(ed->DBE_GROUP_CD, "13");
            typeKeys(ed->DBE_CLASS_ID, "1");
            typeKeys(ed->DBE_GROUP_NAME, "added");
            ed->A_COMMITExecute();
            if (ed->isVisible()) ed->reject();   // never leave the test waiting
        });
        t.A_INS_GROUPExecute();
        QCOMPARE(t.FocusedData().GROUP_NAME, QString("added"));
        const QString added = t.FocusedData().GROUP_ID;
        QVERIFY(t.LocateNode_group(other));
        const auto groups = [&] { return check->scalar("SELECT COUNT(*) FROM T_GROUP WHERE GROUP_ID IN (?, ?)", {other, added}).toInt(); };

        boxes.shown.clear();
        Connection::setStatementHook([&](const QString &sql) {
            if (sql.startsWith("DELETE")) serverAway();
        });
        boxes.onError = [&] { m_relay->setDown(false); };
        t.A_DEL_GROUPExecute();
        Connection::setStatementHook({});
        QVERIFY2(boxes.errors().size() == 1, qPrintable(boxes.all()));
        QCOMPARE(groups(), 2);
        QCOMPARE(t.FocusedLevel(), 2);
        QCOMPARE(t.FocusedData().GROUP_ID, other);

        boxes.shown.clear();
        t.A_DEL_GROUPExecute();
        QVERIFY2(boxes.errors().isEmpty(), qPrintable(boxes.all()));
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_GROUP WHERE GROUP_ID = ?", {added}).toInt(), 1);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_GROUP WHERE GROUP_ID = ?", {other}).toInt(), 0);
        QCOMPARE(t.FocusedLevel(), 1);
        QCOMPARE(t.FocusedData().CLASS_ID, env.klass);
    }

    // The category tree: a minor category another workstation deleted
    // first. The clerk reads that it is already gone, never the bare
    // delete error; nothing else goes, and its major category is selected.
    void categoryDeletedElsewhere()
    {
        CategoryCase k([this](DataModules &dm) { throughRelay(dm); });
        Env &env = k.env;
        Boxes &boxes = k.boxes;
        const QString &other = k.other;
        const auto &check = k.check;
        TCategoryTree &t = *k.tree;
        QVERIFY(t.LocateNode_group(other));
        check->exec("DELETE FROM T_GROUP WHERE GROUP_ID = ?", {other});

        boxes.shown.clear();
        // Told over the tree as it is now: the node gone, its major category selected.
        QString whenTold;
        boxes.onShow = [&](const QString &text) {
            if (text.startsWith("選択していたデータは"))
                whenTold = QString("node %1, level %2").arg(groupNodes(t).contains(other) ? "there" : "gone").arg(t.FocusedLevel());
        };
        t.A_DEL_GROUPExecute();
        boxes.onShow = {};
        QVERIFY2(boxes.errors().isEmpty(), qPrintable(boxes.all()));
        QVERIFY2(boxes.all().contains("選択していたデータは、他の端末ですでに削除されています。"), qPrintable(boxes.all()));
        QCOMPARE(whenTold, QString("node gone, level 1"));
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_GROUP WHERE GROUP_ID = ?", {env.group}).toInt(), 1);
        QCOMPARE(t.FocusedLevel(), 1);
        QCOMPARE(t.FocusedData().CLASS_ID, env.klass);
    }

    // The product window's tree: the clerk edits a minor category that
    // another workstation deleted. The editor says that it is not found,
    // and its node goes; clicking 「すべて」 afterwards never brings it back.
    void categoryEditedAfterDeletedElsewhere()
    {
        Env env;
        Boxes boxes;
        const QString other = env.dm.group("12", env.klass);
        env.dm.lookup->Master_Refresh();
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        const std::unique_ptr<TF_syohin> w(F_syohin = new TF_syohin(nullptr));
        w->Show();
        w->Activated();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TCategoryTree &t = *w->VST;
        QVERIFY(groupNodes(t).contains(other));
        QVERIFY(t.LocateNode_group(other));
        check->exec("DELETE FROM T_GROUP WHERE GROUP_ID = ?", {other});

        boxes.shown.clear();
        t.A_EDIT_VSTExecute();
        QCOMPARE(boxes.all(), QString("データが見つかりません。"));
        QVERIFY(!groupNodes(t).contains(other));
        QVERIFY(groupNodes(t).contains(env.group));

        // The clerk clicks 「すべて」: the products of every category show.
        bool settled = false;
        connect(&t, &TCategoryTree::NodeChanged, this, [&] { settled = true; });
        t.setFocus();
        const QRect root = t.visualItemRect(t.topLevelItem(0));
        QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, root.center());
        QTRY_VERIFY(settled);
        QCOMPARE(t.FocusedLevel(), 0);
        QVERIFY(!groupNodes(t).contains(other));
        QVERIFY(groupNodes(t).contains(env.group));
        QCOMPARE(w->ListDataset()->recordCount(), 3);
    }

    // A list read again keeps its current record wherever it still is,
    // whatever another workstation added before it; where it is gone, the
    // nearest record after it that is still there becomes current, or
    // before it where none after it is left.
    void readAgainKeepsCurrent_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("chosen");     // of the three records
        QTest::addColumn<QString>("change");   // by another workstation
        QTest::addColumn<int>("current");    // of the three records; -1: the one added
        for (const char *list : {"revenue", "stores"}) {
            QTest::addRow("%s, one added", list) << list << 1 << "add" << 1;
            QTest::addRow("%s, the first, one added", list) << list << 0 << "add" << 0;
            QTest::addRow("%s, it deleted", list) << list << 1 << "delete it" << 2;
            QTest::addRow("%s, it and the next deleted", list) << list << 1 << "delete it and the next" << 0;
            QTest::addRow("%s, the last deleted", list) << list << 2 << "delete it" << 1;
        }
    }
    void readAgainKeepsCurrent()
    {
        QFETCH(QString, list);
        QFETCH(int, chosen);
        QFETCH(QString, change);
        QFETCH(int, current);
        Env env;
        Boxes boxes;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        List l(env, list);
        l.choose(l.ids[chosen]);
        if (change == "add") {
            // A record of an earlier day is listed first.
            if (list == "revenue")
                check->exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, SYOHIN_ID, SU, TANKA, URIAGE) "
                            "VALUES (?, '2014-11-01', ?, 1, 1, 1)",
                            {env.dm.c().nextId("STR_GET_URIAGE_ID"), env.products[0]});
            else
                check->exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, '0', 'first')",
                            {env.dm.c().nextId("STR_GET_TENPO_ID")});
        } else {
            for (int i = chosen; i <= chosen + (change == "delete it and the next" ? 1 : 0); ++i)
                check->exec(QString("DELETE FROM %1 WHERE %2 = ?").arg(l.table, l.idField), {l.ids[i]});
        }
        const int rows = 3 + (change == "add" ? 1 : change == "delete it" ? -1 : -2);

        boxes.shown.clear();
        l.readAgain();
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.all()));
        QCOMPARE(l.ds->recordCount(), rows);
        QCOMPARE(l.current(), l.ids[current]);
    }

    // A reading that fails because the server is away leaves the rows, the
    // count and the current record as they were (new records can still be
    // asked for), and the clerk is told once (a move of a preset that failed
    // for it says so, and the reading after it adds nothing); read again
    // once the server answers, the list keeps that record current.
    void failedReadingKeepsRows_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("revenue list activated") << "revenue";
        QTest::newRow("store list after an import") << "stores";
        QTest::newRow("preset list after a move") << "presets";
    }
    void failedReadingKeepsRows()
    {
        QFETCH(QString, list);
        Env env;
        Boxes boxes;
        throughRelay(env.dm);
        List l(env, list);
        l.choose(l.ids[1]);

        serverAway();
        boxes.shown.clear();
        l.readAgain();
        QVERIFY2(boxes.errors().size() == 1, qPrintable(boxes.all()));
        QVERIFY2(boxes.errors()[0].startsWith("データベースサーバとの接続が切れ"), qPrintable(boxes.all()));
        QCOMPARE(l.ds->recordCount(), 3);
        QCOMPARE(l.count(), QString("3 件"));
        QCOMPARE(l.current(), l.ids[1]);
        QVERIFY(l.canInsert());

        m_relay->setDown(false);
        boxes.shown.clear();
        l.readAgain();
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.all()));
        QCOMPARE(l.ds->recordCount(), 3);
        QCOMPARE(l.current(), l.ids[1]);
        if (list == "presets") QCOMPARE(columnValues(*l.ds, l.idField), (QStringList{l.ids[0], l.ids[2], l.ids[1]}));
    }
};

QTEST_MAIN(TestChosenRecord)
#include "tst_chosenrecord.moc"
