// The revenue list's deletion (current row, every record, by conditions)
// and its column settings.
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "records/Furiage.h"
#include "records/Furiage_delete_sql.h"
#include "records/Furiage_settei.h"
#include "records/Furiage_sql.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

namespace {
// One fixture record, written with master codes rather than identifiers; fill() turns the codes
// into identifiers and key() builds the expected text straight from them.
struct Row {
    QDate day;
    const char *store;   // "A", "B" or "" (none)
    const char *prod;    // "P" or "Q"
    const char *bikou;   // "" for NULL
};
// The rows put easily confused cases side by side: "50%引" and "500円", missing stores and remarks,
// a quote, an underscore, and one day outside March. Day, store, product and remark together must
// differ from row to row, because left() and key() are compared as sets and two equal rows would
// collapse into one entry.
const Row kRows[] = {
    {{2024, 3, 1}, "A", "P", "朝"},   {{2024, 3, 1}, "B", "Q", ""},       {{2024, 3, 2}, "A", "Q", "50%引"},
    {{2024, 3, 2}, "B", "P", "500円"}, {{2024, 3, 2}, "", "P", "it's"},    {{2024, 3, 3}, "A", "P", ""},
    {{2024, 3, 3}, "B", "Q", "朝"},   {{2024, 3, 4}, "", "Q", ""},         {{2024, 3, 5}, "A", "P", "x_y"},
    {{2024, 4, 1}, "B", "P", "四月"},
};

struct DeleteEnv : MasterEnv {
    // Identifiers by code. Classes and groups carry the prefixes C and G, so that class "1" and
    // group "11" cannot clash with other codes.
    QHash<QString, QString> id;   // "A", "B", "P", "Q", "C1", "C2", "G11", "G21"
    DeleteEnv()
    {
        DM_p->AUTO_LIST = false;
        id["A"] = dm.tenpo("A");
        id["B"] = dm.tenpo("B");
        id["C1"] = dm.klass("1");
        id["C2"] = dm.klass("2");
        id["G11"] = dm.group("11", id["C1"]);
        id["G21"] = dm.group("21", id["C2"]);
        id["P"] = dm.syohin("P", id["C1"], id["G11"], 100);
        id["Q"] = dm.syohin("Q", id["C2"], id["G21"], 50);
        // The lookups are reread after the last master insert and before the forms are built, so
        // the codes used below can be resolved.
        dm.lookup->Master_Refresh();
        F_uriage_sql = new TF_uriage_sql(nullptr);
        F_uriage = new TF_uriage(nullptr);
    }
    // Runs before the MasterEnv part is destroyed, so the list goes while its environment still
    // exists. F_uriage_sql is not deleted here because it goes with the list, as the list tests
    // check.
    ~DeleteEnv() { delete F_uriage; }
    // Every fixture row afresh; returns the remarks-and-days key of each id.
    void fill()
    {
        dm.c().exec("DELETE FROM T_URIAGE");
        // A string variant without a value, bound as NULL. An empty string would be a different
        // value in the database, and the cases without a store or remark are about NULL.
        const QVariant none{QMetaType(QMetaType::QString)};
        for (const Row &r : kRows) {
            const QString prod = id[r.prod];
            // Class and group follow the product, P with C1 and G11, Q with C2 and G21. The
            // "major" and "minor is not" cases depend on this when they predict their rows by
            // product.
            const bool p = QString(r.prod) == "P";
            dm.c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, CLASS_ID, GROUP_ID, SU, TANKA, "
                        "URIAGE, BIKOU) VALUES (?, ?, ?, ?, ?, ?, 1, 100, 100, ?)",
                        {dm.c().nextId("STR_GET_URIAGE_ID"), QDateTime(r.day, QTime(0, 0)),
                         *r.store ? QVariant(id[r.store]) : none, prod, id[p ? "C1" : "C2"], id[p ? "G11" : "G21"],
                         *r.bikou ? QVariant(QString::fromUtf8(r.bikou)) : none});
        }
    }
    // The rows left, as "day store product remark".
    QSet<QString> left()
    {
        QSet<QString> s;
        // Outer joins, because a record without a store has no T_TENPO row to match. An inner join
        // would drop it here and make it look deleted.
        Query q = dm.c().exec("SELECT U.URIAGE_DATE, T.TENPO_CD, S.SYOHIN_CD, U.BIKOU FROM T_URIAGE U "
                                  "LEFT JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID LEFT JOIN T_SYOHIN S ON S.SYOHIN_ID = U.SYOHIN_ID");
        while (q.next())
            s << q.value(0).toDate().toString("MMdd") + " " + q.value(1).toString() + " " + q.value(2).toString() + " "
                     + q.value(3).toString();
        return s;
    }
    // Must give the same text as left(), down to the two spaces in a row where the store is
    // missing: the fourth of March gives "0304", an empty store, "Q" and an empty remark.
    static QString key(const Row &r)
    {
        return r.day.toString("MMdd") + " " + r.store + " " + r.prod + " " + QString::fromUtf8(r.bikou);
    }
};

TConditions none()
{
    // A fresh TConditions has the period row on, so it is switched off here; a case then restricts
    // by just the rows it sets itself.
    TConditions c;
    c.periodOn = false;
    return c;
}

// Runs the deletion dialog with a scope and, for RB_SELECT, the conditions.
void runDelete(QRadioButton *TF_uriage_delete_sql::*scope, const TConditions &c = {}, bool *committed = nullptr)
{
    // Queued before the dialog opens, because RunUriageDelete does not return until the dialog has
    // closed. The lambda runs in the dialog's own event loop, when F_uriage_delete_sql points to
    // it.
    QTimer::singleShot(0, [scope, c, committed] {
        TF_uriage_delete_sql *d = F_uriage_delete_sql;
        (d->*scope)->click();
        if (scope == &TF_uriage_delete_sql::RB_SELECT) d->SetConditions(c);
        d->A_COMMITExecute();
        if (committed) *committed = d->COMMIT_FLG;
        // A refused or failed commit leaves the dialog open, so it is closed here; otherwise
        // RunUriageDelete would keep waiting.
        if (!d->COMMIT_FLG) d->reject();
    });
    RunUriageDelete(F_uriage);
}
} // namespace

class TestRevenueDelete : public QObject {
    Q_OBJECT
private slots:
    void byConditions();
    void unresolvedCodeIsRefused();
    void scopesAndDialog();
    void columnSettings();
};

void TestRevenueDelete::byConditions()
{
    DeleteEnv env;
    // The set function fills in the conditions under test, while deleted states the same rule in
    // plain C++. The expected rows therefore do not depend on the SQL being tested.
    struct Case {
        const char *name;
        std::function<void(TConditions &)> set;
        std::function<bool(const Row &)> deleted;
    };
    auto key = [&env](CondRow r, const char *code, KeyMode m) {
        return [&env, r, code, m](TConditions &c) {
            const QString k = QString(code);
            // Class "2" becomes "C2", group "11" becomes "G11", and a store or product code is
            // used as it is. An empty code gives an empty identifier, which stands for records
            // without a value.
            const QString idKey = k.isEmpty() ? QString() : (r == CondRow::Class ? "C" : r == CondRow::Group ? "G" : "") + k;
            c.row(r) = {true, k, k.isEmpty() ? QString() : env.id[idKey], QString(), m};
        };
    };
    auto remark = [](const char *text, RemarkMode m) {
        return [text, m](TConditions &c) { c.remark = {true, QString::fromUtf8(text), m}; };
    };
    const QList<Case> cases = {
        {"period", [](TConditions &c) { c.periodOn = true; c.start = c.end = QDate(2024, 3, 2); },
         [](const Row &r) { return r.day == QDate(2024, 3, 2); }},
        {"store is", key(CondRow::Tenpo, "A", KeyMode::Is), [](const Row &r) { return QString(r.store) == "A"; }},
        // "でない" keeps nothing of store A and takes the records without a store.
        {"store is not", key(CondRow::Tenpo, "A", KeyMode::IsNot), [](const Row &r) { return QString(r.store) != "A"; }},
        {"without store", key(CondRow::Tenpo, "", KeyMode::Is), [](const Row &r) { return !*r.store; }},
        {"major", key(CondRow::Class, "2", KeyMode::Is), [](const Row &r) { return QString(r.prod) == "Q"; }},
        {"minor is not", key(CondRow::Group, "11", KeyMode::IsNot), [](const Row &r) { return QString(r.prod) != "P"; }},
        {"product in a week",
         [key](TConditions &c) {
             key(CondRow::Syohin, "P", KeyMode::Is)(c);
             c.periodOn = true;
             c.start = QDate(2024, 3, 1);
             c.end = QDate(2024, 3, 7);
         },
         [](const Row &r) { return QString(r.prod) == "P" && r.day.month() == 3; }},
        // "50%" is the text itself, not "50" followed by anything.
        {"remark contains", remark("50%", RemarkMode::Contains), [](const Row &r) { return QString::fromUtf8(r.bikou) == "50%引"; }},
        {"remark underscore", remark("_", RemarkMode::Contains), [](const Row &r) { return QString::fromUtf8(r.bikou) == "x_y"; }},
        {"remark with quote", remark("it's", RemarkMode::Is), [](const Row &r) { return QString::fromUtf8(r.bikou) == "it's"; }},
        {"remark is not", remark("朝", RemarkMode::IsNot), [](const Row &r) { return QString::fromUtf8(r.bikou) != "朝"; }},
        {"empty remark", remark("", RemarkMode::Is), [](const Row &r) { return !*r.bikou; }},
        {"no condition", [](TConditions &) {}, [](const Row &) { return true; }},
    };
    for (const Case &k : cases) {
        env.fill();
        // Rows without a store or remark count as "is not": "store is not A" expects six
        // deletions, the four of store B and the two without a store. A bare SQL inequality would
        // skip the NULLs.
        TConditions c = none();
        k.set(c);
        QSet<QString> expected;
        for (const Row &r : kRows)
            if (!k.deleted(r)) expected << DeleteEnv::key(r);
        const QString generator = "SELECT GEN_ID(GEN_URIAGE_ID, 0) FROM RDB$DATABASE";
        // GEN_ID with a step of 0 reads the generator without moving it. It is read after fill(),
        // which draws new identifiers itself.
        const qint64 before = env.dm.c().scalar(generator).toLongLong();
        bool committed = false;
        runDelete(&TF_uriage_delete_sql::RB_SELECT, c, &committed);
        QVERIFY2(committed, k.name);
        QCOMPARE(env.left(), expected);
        // The generator stays where it stood: no identifier is handed out twice.
        QCOMPARE(env.dm.c().scalar(generator).toLongLong(), before);
    }
    // The deletion tells every report that data changed.
    QVERIFY(env.dm.m->MODIFY_FLG_NIPPO && env.dm.m->MODIFY_FLG_SYUKEI_TENPO_D);
}

void TestRevenueDelete::unresolvedCodeIsRefused()
{
    DeleteEnv env;
    env.fill();
    const int before = int(env.left().size());
    // A typing error under "でない" must not delete every record with a store.
    TConditions c = none();
    // A code with an empty identifier is a code that was not found, unlike the empty code with an
    // empty identifier, which means no store. Mixing the two up under IsNot would delete the eight
    // rows that have a store.
    c.tenpo = {true, "Z", QString(), QString(), KeyMode::IsNot};
    // Starts as true, so the check below passes just when the run itself has written false.
    bool committed = true;
    runDelete(&TF_uriage_delete_sql::RB_SELECT, c, &committed);
    QVERIFY(!committed);
    QCOMPARE(env.prompts.texts().last(), QString("店舗のコード「Z」は登録されていません。"));
    QCOMPARE(int(env.left().size()), before);
    // The builder refuses it too, should a caller bypass the dialog.
    QVERIFY(!BuildConditionSql(c, QString()).ok);
}

void TestRevenueDelete::scopesAndDialog()
{
    DeleteEnv env;
    env.fill();
    TF_uriage *w = F_uriage;
    // The last search: store B, the period row off.
    TConditions search = none();
    search.tenpo = {true, "B", env.id["B"], "店B", KeyMode::Is};
    F_uriage_sql->SetConditions(search);
    QVERIFY(F_uriage_sql->CommitConditions());
    QVERIFY(w->RunSearch(F_uriage_sql->Committed()));
    // Store B has rows on 1, 2 and 3 March and 1 April; the April one is listed because the period
    // is off.
    QCOMPARE(w->ListDataset()->recordCount(), 4);

    // The dialog opens on the current row's scope, conditions hidden, with
    // the search's conditions behind RB_SELECT; a change stays in it.
    QTimer::singleShot(0, [&env] {
        TF_uriage_delete_sql *d = F_uriage_delete_sql;
        QVERIFY(d->RB_ONE->isChecked());
        QVERIFY(!d->GB_JOKEN->isVisible());
        QVERIFY(!d->CheckBox1->isChecked());
        QVERIFY(d->RowCheck(CondRow::Tenpo)->isChecked());
        QCOMPARE(d->JOKEN_ID(CondRow::Tenpo), env.id["B"]);
        QCOMPARE(d->CodeEdit(CondRow::Syohin)->maxLength(), 20);
        d->RB_SELECT->click();
        QVERIFY(d->GB_JOKEN->isVisible());
        // Changed and then abandoned, to show that the dialog works on its own copy: the committed
        // search must still hold store B afterwards.
        d->CodeEdit(CondRow::Tenpo)->setText("A");
        d->reject();
    });
    RunUriageDelete(w);
    QVERIFY(!F_uriage_delete_sql);
    QCOMPARE(F_uriage_sql->Committed().tenpo.id, env.id["B"]);
    QCOMPARE(env.left().size(), qsizetype(10));

    // No: nothing is deleted.
    env.prompts.answer(Prompter::AnswerNo);
    runDelete(&TF_uriage_delete_sql::RB_ALL);
    QCOMPARE(env.left().size(), qsizetype(10));

    // The current row (with an unreadable date in the hidden conditions).
    QTimer::singleShot(0, [] {
        // No scope is clicked, so the current row stays selected and this text is not read. The
        // exact list of prompts below confirms it, holding the question and no date message.
        F_uriage_delete_sql->E_S_DATE->setText("abc");
        F_uriage_delete_sql->A_COMMITExecute();
    });
    env.prompts.clear();
    RunUriageDelete(w);
    QCOMPARE(env.prompts.texts(), QStringList{"選択しているデータを削除してよろしいですか？"});
    QCOMPARE(env.left().size(), qsizetype(9));
    QCOMPARE(w->ListDataset()->recordCount(), 3);
    QCOMPARE(w->SB_Panel1->text(), QString("3 件"));

    // By conditions, an unreadable date keeps the dialog open.
    QTimer::singleShot(0, [] {
        TF_uriage_delete_sql *d = F_uriage_delete_sql;
        d->RB_SELECT->click();
        // The box opens unticked because the search had its period off, so this click turns the
        // period on and makes the date count. 30 February has the right form but is not a day.
        d->CheckBox1->click();
        d->E_S_DATE->setText("2024/02/30");
        d->A_COMMITExecute();
        QVERIFY(!d->COMMIT_FLG && d->isVisible());
        d->reject();
    });
    RunUriageDelete(w);
    QCOMPARE(env.prompts.texts().last(), QString("日付として認識できません。"));

    // Every record, while another transaction is open: the error, nothing deleted.
    {
        // Lives to the end of the block, so the same deletion can succeed once it is gone.
        Transaction other(env.dm.c());
        runDelete(&TF_uriage_delete_sql::RB_ALL);
        QCOMPARE(env.prompts.texts().last(), QString("削除エラーが発生しました。"));
    }
    QCOMPARE(env.left().size(), qsizetype(9));
    env.prompts.clear();
    runDelete(&TF_uriage_delete_sql::RB_ALL);
    QCOMPARE(env.prompts.texts(), QStringList{"登録済みのすべてのデータを削除してよろしいですか？"});
    // The list still showed store B alone, yet the rows of the other stores are gone too: this
    // scope ignores the search.
    QVERIFY(env.left().isEmpty());
    QCOMPARE(w->SB_Panel1->text(), QString("0 件"));
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("0"));
}

void TestRevenueDelete::columnSettings()
{
    DeleteEnv env;
    env.dm.c().exec("UPDATE T_KAISYA SET SYOHIN_NAME = '品目'");
    // Rereads the renamed product word before the dialog is built, whose captions are made from
    // it.
    env.dm.lookup->RefreshKaisya();
    TF_uriage *w = F_uriage;
    TMultiTitleDBGrid *g = w->DBGrid1;
    const int classCd = g->gridColumnByFieldName("CLASS_CD"), bikou = g->gridColumnByFieldName("BIKOU");
    QVERIFY(!g->isColumnVisible(classCd) && g->isColumnVisible(bikou));
    QVERIFY(w->A_GRID_SETTEI->isEnabled());
    // Taken while the column is still visible, for comparison after it has been hidden and shown
    // again.
    const int width = g->columnWidth(bikou);

    // Hide the remark, show the major category's code.
    QTimer::singleShot(0, [] {
        TF_uriage_settei *d = F_uriage_settei;
        QVERIFY(!d->Box("CLASS_CD")->isChecked() && d->Box("BIKOU")->isChecked());
        QCOMPARE(d->Box("SYOHIN_CD")->text(), QString("品目コードNo(&D)"));
        QCOMPARE(d->Box("SYOHIN_NAME")->text(), QString("品目(&E)"));
        QCOMPARE(d->Box("TENPO_CD")->text(), QString("店舗コードNo(&B)"));
        d->Box("CLASS_CD")->setChecked(true);
        d->Box("BIKOU")->setChecked(false);
        QTest::keyClick(d, Qt::Key_Escape);   // Esc does not close it
        QVERIFY(d->isVisible());
        d->Button1Click();
    });
    // Opens the dialog through GridSettingsHook and returns after it has closed, so the queued
    // lambda has already run when the checks below start.
    w->A_GRID_SETTEI->trigger();
    QVERIFY(!F_uriage_settei);
    QVERIFY(g->isColumnVisible(classCd) && !g->isColumnVisible(bikou));
    QCOMPARE(g->columnTitle(classCd), QString("大分類;コードNo"));

    // Cancel leaves the grid as it is; OK brings the remark back at its width.
    QTimer::singleShot(0, [] {
        F_uriage_settei->Box("URIAGE_DATE")->setChecked(false);
        F_uriage_settei->Button2Click();
    });
    w->A_GRID_SETTEI->trigger();
    QVERIFY(g->isColumnVisible(g->gridColumnByFieldName("URIAGE_DATE")));
    QTimer::singleShot(0, [] {
        // The dialog is built anew for each opening and takes its ticks from the grid, so the
        // remark hidden earlier shows as unticked.
        QVERIFY(!F_uriage_settei->Box("BIKOU")->isChecked());
        F_uriage_settei->Box("BIKOU")->setChecked(true);
        F_uriage_settei->Button1Click();
    });
    w->A_GRID_SETTEI->trigger();
    QVERIFY(g->isColumnVisible(bikou));
    QCOMPARE(g->gridColumnByFieldName("BIKOU"), bikou);
    QCOMPARE(g->columnWidth(bikou), width);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The hooks must be set before the tests run, which is why main is written out instead of
    // using QTEST_MAIN. Without the second one, columnSettings() would get no dialog from the
    // list's action.
    TF_uriage::DeleteHook = RunUriageDelete;
    TF_uriage::GridSettingsHook = RunUriageSettei;
    TestRevenueDelete t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_revenuedelete.moc"
