// The revenue list: searching by the committed conditions, its sums and
// condition line, new / copy / edit / delete from the list, the title-click
// sort, and the drill-down entry point.
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "core/DbControls.h"
#include "core/Exporter.h"
#include "core/MultiTitleDBGrid.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"
#include "records/Furiage_m_list.h"
#include "records/Furiage_sub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

namespace {
struct ListEnv : MasterEnv {
    QString storeA, storeB, prodP, prodQ;
    ListEnv()
    {
        DM_p->AUTO_LIST = false;
        storeA = dm.tenpo("A");
        storeB = dm.tenpo("B");
        const QString c = dm.klass("1");
        const QString g = dm.group("11", c);
        prodP = dm.syohin("P", c, g, 100);
        prodQ = dm.syohin("Q", c, g, 50);
        dm.lookup->Master_Refresh();
        // Twenty records: two stores over three days, one without a store.
        int n = 0;
        for (int day = 1; day <= 3; ++day)
            for (const QString &store : {storeA, storeB})
                for (int k = 0; k < 3; ++k)
                    add(QDate(2024, 3, day), store, k == 2 ? prodQ : prodP, k + 1, k == 2 ? 50 : 100,
                        k == 0 ? QString("朝%1").arg(++n) : QString());
        add(QDate(2024, 3, 2), QString(), prodP, 2, 100, "店なし");
        add(QDate(2024, 4, 1), storeA, prodP, 1, 100, "四月");
    }
    QString add(const QDate &d, const QString &store, const QString &prod, double su, double tanka, const QString &bikou)
    {
        const QString id = dm.c().nextId("STR_GET_URIAGE_ID");
        const QVariant none{QMetaType(QMetaType::QString)};
        dm.c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, QDateTime(d, QTime(0, 0)), store.isEmpty() ? none : QVariant(store), prod, su, tanka, su * tanka,
                     bikou.isEmpty() ? none : QVariant(bikou)});
        return id;
    }
    TF_uriage *open()
    {
        F_uriage_sql = new TF_uriage_sql(nullptr);
        F_uriage = new TF_uriage(nullptr);
        return F_uriage;
    }
};

TConditions march()
{
    TConditions c;
    c.start = QDate(2024, 3, 1);
    c.end = QDate(2024, 3, 31);
    return c;
}

QString status(TF_uriage *w) { return w->SB_Panel1->text(); }
} // namespace

class TestRevenueList : public QObject {
    Q_OBJECT
private slots:
    void searchThroughTheDialog();
    void searchSumsAndLine();
    void badPeriod();
    void newCopyEditDelete();
    void staleRowIsNotDeleted();
    void titleClickSort();
    void csvCarriesTheCategoryCodes();
    void drillDown();
    void activationRereads();
    void entryFromTheListAsAUser();
};

void TestRevenueList::searchThroughTheDialog()
{
    ListEnv env;
    TF_uriage *w = env.open();
    QTimer::singleShot(0, [&env] {
        TF_uriage_sql *d = F_uriage_sql;
        d->RowCheck(CondRow::Tenpo)->click();
        d->CodeEdit(CondRow::Tenpo)->setText("B");
        d->RowCheck(CondRow::Bikou)->click();
        d->E_BIKOU->setText("朝");
        d->E_S_DATE->setText("2024/3/1");
        d->E_E_DATE->setText("2024/03/31");
        d->A_COMMITExecute();
    });
    w->A_SQLExecute();
    QCOMPARE(w->ListDataset()->recordCount(), 3);
    QCOMPARE(status(w), QString("3 件"));
    QCOMPARE(w->L_JOKEN->text(), QString("日付： 2024/03/01～2024/03/31　　店舗： 店B 「である」　　備考： 朝 「を含む」　　"));
    // Cancelling the dialog leaves the list and its conditions as they were.
    QTimer::singleShot(0, [] {
        F_uriage_sql->RowCheck(CondRow::Tenpo)->click();
        F_uriage_sql->reject();
    });
    w->A_SQLExecute();
    QCOMPARE(w->ListDataset()->recordCount(), 3);
    QVERIFY(w->Conditions().tenpo.on);
    delete w;
    QVERIFY(!F_uriage && !F_uriage_sql);
}

void TestRevenueList::searchSumsAndLine()
{
    ListEnv env;
    TF_uriage *w = env.open();
    QVERIFY(!w->A_INSERT->isEnabled());
    QVERIFY(w->A_DELETE->isEnabled());
    TConditions c = march();
    QVERIFY(w->RunSearch(c));
    QCOMPARE(status(w), QString("19 件"));
    // Quantities 1+2+3 per store and day, plus the record without a store.
    QCOMPARE(w->DBE_SUM_SU->text(), QString("38"));
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("2,900"));
    QVERIFY(w->DEF_URIAGE_DATE.isEmpty());
    QVERIFY(w->A_INSERT->isEnabled() && w->A_LOAD->isEnabled() && w->A_INS_COPY->isEnabled());
    // The order: date, store (records without one first), identifier, as
    // the engine would order them; the record without a store, added last,
    // comes first on its day.
    const QStringList ordered = env.codes("SELECT URIAGE_ID FROM T_URIAGE WHERE URIAGE_DATE < '2024-04-01' "
                                          "ORDER BY URIAGE_DATE, TENPO_ID NULLS FIRST, URIAGE_ID");
    QCOMPARE(columnValues(*w->ListDataset(), "URIAGE_ID"), ordered);
    QCOMPARE(columnValues(*w->ListDataset(), "BIKOU").at(6), QString("店なし"));
    // Another order (a title click's) lasts until the next search.
    w->ListDataset()->setSortKeys({{"SU", true}, {"URIAGE_ID", true}});
    QVERIFY(columnValues(*w->ListDataset(), "URIAGE_ID") != ordered);
    QVERIFY(w->RunSearch(c));
    QCOMPARE(columnValues(*w->ListDataset(), "URIAGE_ID"), ordered);

    // "でない" on the store also lists the record without a store.
    c.tenpo = {true, "A", env.storeA, "店A", KeyMode::IsNot};
    QVERIFY(w->RunSearch(c));
    QCOMPARE(status(w), QString("10 件"));
    // One day, one store, one product: the defaults of a new record.
    c.start = c.end = QDate(2024, 3, 2);
    c.tenpo = {true, "B", env.storeB, "店B", KeyMode::Is};
    c.syohin = {true, "P", env.prodP, "品P", KeyMode::Is};
    QVERIFY(w->RunSearch(c));
    QCOMPARE(status(w), QString("2 件"));
    QCOMPARE(w->DEF_URIAGE_DATE, QString("2024/03/02"));
    QCOMPARE(w->DEF_TENPO_ID, env.storeB);
    QCOMPARE(w->DEF_SYOHIN_ID, env.prodP);
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("300"));
    delete w;
}

void TestRevenueList::badPeriod()
{
    ListEnv env;
    TF_uriage *w = env.open();
    TConditions c = march();
    c.end = QDate();
    QVERIFY(!w->RunSearch(c));
    QCOMPARE(env.prompts.texts().last(), QString("集計する期間が不正です。"));
    QVERIFY(!w->ListDataset()->isOpen());
    QVERIFY(w->L_JOKEN->text().isEmpty());
    QVERIFY(!w->A_INSERT->isEnabled());
    // Without the period every record is listed.
    c.periodOn = false;
    QVERIFY(w->RunSearch(c));
    QCOMPARE(status(w), QString("20 件"));
    delete w;
}

void TestRevenueList::newCopyEditDelete()
{
    ListEnv env;
    TF_uriage *w = env.open();
    TConditions c = march();
    c.start = c.end = QDate(2024, 3, 3);
    c.tenpo = {true, "A", env.storeA, "店A", KeyMode::Is};
    QVERIFY(w->RunSearch(c));
    QCOMPARE(status(w), QString("3 件"));

    // New: starts on the searched day in the searched store.
    QTimer::singleShot(0, [] {
        TF_uriage_sub *ed = F_uriage_sub;
        QCOMPARE(ed->DBE_URIAGE_DATE->text(), QString("2024/03/03"));
        QCOMPARE(ed->DBE_TENPO_ID->text(), QString("A"));
        typeText(ed->DBE_SYOHIN_CD, "Q");
        typeText(ed->DBE_SU, "4");
        ed->A_COMMITExecute();
    });
    w->A_INSERTExecute();
    QCOMPARE(status(w), QString("4 件"));
    QCOMPARE(w->ListDataset()->fieldByName("URIAGE").asString(), QString("200"));   // the saved record is current
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("650"));

    // Copy: the current row's values, saved as a new record.
    QTimer::singleShot(0, [] {
        TF_uriage_sub *ed = F_uriage_sub;
        QCOMPARE(ed->DBE_SYOHIN_CD->text(), QString("Q"));
        QCOMPARE(ed->DBE_SU->text(), QString("4"));
        typeText(ed->DBE_BIKOU, "コピー");
        ed->A_COMMITExecute();
    });
    w->A_INS_COPYExecute();
    QCOMPARE(status(w), QString("5 件"));
    QCOMPARE(w->ListDataset()->fieldByName("BIKOU").asString(), QString("コピー"));

    // Edit: correct the quantity of the current row.
    const QString id = w->ListDataset()->fieldByName("URIAGE_ID").asString();
    QTimer::singleShot(0, [] {
        typeText(F_uriage_sub->DBE_SU, "1");
        F_uriage_sub->A_COMMITExecute();
    });
    w->A_LOADExecute();
    QCOMPARE(env.dm.value("SELECT URIAGE FROM T_URIAGE WHERE URIAGE_ID = ?", {id}).toInt(), 50);
    QCOMPARE(w->ListDataset()->fieldByName("URIAGE_ID").asString(), id);
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("700"));

    // Delete the current row.
    env.prompts.answer(Prompter::AnswerYes);
    w->A_DELETEExecute();
    QCOMPARE(env.prompts.texts().last(), QString("選択しているデータを削除してよろしいですか？"));
    QCOMPARE(status(w), QString("4 件"));
    QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_ID = ?", {id}).toInt(), 0);

    // A new record outside the conditions is saved but not listed.
    QTimer::singleShot(0, [] {
        TF_uriage_sub *ed = F_uriage_sub;
        typeText(ed->DBE_URIAGE_DATE, "2024/03/09");
        typeText(ed->DBE_SYOHIN_CD, "P");
        ed->A_COMMITExecute();
    });
    w->A_INSERTExecute();
    QCOMPARE(status(w), QString("4 件"));
    QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_DATE = '2024-03-09'").toInt(), 1);
    delete w;
}

void TestRevenueList::staleRowIsNotDeleted()
{
    ListEnv env;
    TF_uriage *w = env.open();
    QVERIFY(w->RunSearch(march()));
    const QString id = w->ListDataset()->fieldByName("URIAGE_ID").asString();
    auto other = env.dm.db.openAnother("other");
    other->exec("UPDATE T_URIAGE SET SU = 9 WHERE URIAGE_ID = ?", {id});
    const QString generator = "SELECT GEN_ID(GEN_URIAGE_ID, 0) FROM RDB$DATABASE";
    const qint64 before = env.dm.value(generator).toLongLong();
    env.dm.m->MODIFY_FLG_OFF();
    env.prompts.answer(Prompter::AnswerYes);
    w->A_DELETEExecute();
    QCOMPARE(env.prompts.texts().last(), QString("削除エラーが発生しました。"));
    QCOMPARE(env.dm.value("SELECT SU FROM T_URIAGE WHERE URIAGE_ID = ?", {id}).toInt(), 9);
    // Nothing was deleted, so nothing else changed either.
    QVERIFY(!env.dm.m->MODIFY_FLG_NIPPO && !env.dm.m->MODIFY_FLG_SYUKEI_TENPO_D && !env.dm.m->MODIFY_FLG_AVG_YOBI);
    QCOMPARE(env.dm.value(generator).toLongLong(), before);
    QCOMPARE(status(w), QString("19 件"));
    delete w;
}

void TestRevenueList::titleClickSort()
{
    ListEnv env;
    TF_uriage *w = env.open();
    w->show();
    QVERIFY(w->RunSearch(march()));
    Dataset *ds = w->ListDataset();
    w->TitleClick("URIAGE");   // first click: descending
    QCOMPARE(ds->fieldByName("URIAGE").asString(), QString("200"));
    w->TitleClick("URIAGE");
    QCOMPARE(ds->fieldByName("URIAGE").asString(), QString("100"));
    // The store name sorts by the store's identifier, descending now.
    w->TitleClick("TENPO_NAME");
    QCOMPARE(ds->fieldByName("TENPO_ID").asString(), env.storeB);
    ds->last();
    QVERIFY(ds->fieldByName("TENPO_ID").isNull());
    delete w;
}

// The exported text holds every column of the list, the category codes the
// grid does not show included, as values, not as empty fields.
void TestRevenueList::csvCarriesTheCategoryCodes()
{
    ListEnv env;
    // Records carry their product's categories as a saved record does.
    env.dm.c().exec("UPDATE T_URIAGE U SET CLASS_ID = (SELECT CLASS_ID FROM T_SYOHIN S WHERE S.SYOHIN_ID = U.SYOHIN_ID), "
                    "GROUP_ID = (SELECT GROUP_ID FROM T_SYOHIN S WHERE S.SYOHIN_ID = U.SYOHIN_ID)");
    TF_uriage *w = env.open();
    TConditions c = march();
    c.remark = {true, "朝1", RemarkMode::Is};
    QVERIFY(w->RunSearch(c));
    QCOMPARE(w->ListDataset()->recordCount(), 1);
    QStringDecoder dec("Shift_JIS");
    const QString text = dec.decode(Exporter::csvOfColumns(Exporter::columnsOf(w->DBGrid1)));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("\"日付\",\"店舗コードNo\",\"店舗\",\"商品コードNo\",\"商品\",\"大分類コードNo\",\"大分類\","
                               "\"小分類コードNo\",\"小分類\",\"数量\",\"単価\",\"売上\",\"備考\""));
    const QStringList f = lines[1].split(',');
    QCOMPARE(f.size(), 13);
    QCOMPARE(f[5], QString("\"1\""));
    QCOMPARE(f[6], QString("\"大1\""));
    QCOMPARE(f[7], QString("\"11\""));
    QCOMPARE(f[12], QString("\"朝1\""));
    delete w;
}

void TestRevenueList::drillDown()
{
    ListEnv env;
    // A report's committed conditions: March, remark "朝"; the cell: store A
    // on 2 March.
    TDrillContext ctx;
    ctx.source = "SYUKEI_TENPO_D";
    ctx.conditions = march();
    ctx.conditions.remark = {true, "朝", RemarkMode::Contains};
    ctx.keys = {{CondRow::Tenpo, env.storeA}};
    ctx.start = ctx.end = QDate(2024, 3, 2);
    TF_uriage *w = TF_uriage::DrillDown(nullptr, ctx);
    QVERIFY(w && w == F_uriage && F_uriage_sql);
    QCOMPARE(status(w), QString("1 件"));
    QCOMPARE(F_uriage_sql->Committed().tenpo.id, env.storeA);
    QCOMPARE(F_uriage_sql->CodeEdit(CondRow::Tenpo)->text(), QString("A"));
    QCOMPARE(F_uriage_sql->E_S_DATE->text(), QString("2024/03/02"));

    // The row of records without a store, then a store deleted since: its
    // key still selects its records, never the records without a store.
    ctx.keys = {{CondRow::Tenpo, QString()}};
    ctx.start = ctx.end = QDate();
    ctx.conditions.remark.on = false;
    QCOMPARE(TF_uriage::DrillDown(nullptr, ctx), w);
    QCOMPARE(status(w), QString("1 件"));
    env.dm.c().exec("DELETE FROM T_TENPO WHERE TENPO_ID = ?", {env.storeB});
    env.dm.lookup->Master_Refresh();
    ctx.keys = {{CondRow::Tenpo, env.storeB}};
    TF_uriage::DrillDown(nullptr, ctx);
    QCOMPARE(status(w), QString("9 件"));
    QVERIFY(F_uriage_sql->CodeEdit(CondRow::Tenpo)->text().isEmpty());
    delete w;
}

void TestRevenueList::activationRereads()
{
    ListEnv env;
    TF_uriage *w = env.open();
    w->AUTO_EXEC_FLG = false;
    QVERIFY(w->RunSearch(march()));
    env.add(QDate(2024, 3, 10), env.storeA, env.prodP, 1, 100, "他の端末");
    DM_p->AUTO_REFRESH = false;
    w->Activated();
    QCOMPARE(status(w), QString("19 件"));
    DM_p->AUTO_REFRESH = true;
    w->Activated();
    QCOMPARE(status(w), QString("20 件"));
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("3,000"));
    delete w;
}

void TestRevenueList::entryFromTheListAsAUser()
{
    ListEnv env;
    env.dm.c().exec("DELETE FROM T_URIAGE");
    env.dm.c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, TENPO_ID, SYOHIN_ID, SU, TANKA, BIKOU, SORT_ID) "
                    "VALUES ('0000000001', '定番', ?, ?, 2, 80, '定型', 1)",
                    {env.storeB, env.prodQ});
    TF_uriage *w = env.open();
    QVERIFY(w->RunSearch(march()));
    QCOMPARE(status(w), QString("0 件"));
    // Six records in one run of the editor: continuous entry, the last one
    // from the preset, then a cancel. The list behind the editor shows each
    // saved record with its count and sums at once.
    QTimer::singleShot(0, [&env, w] {
        TF_uriage_sub *ed = F_uriage_sub;
        ed->CB_RENZOKU->setChecked(true);
        for (int i = 0; i < 5; ++i) {
            typeText(ed->DBE_URIAGE_DATE, QString("2024/03/0%1").arg(1 + i % 3));
            typeText(ed->DBE_TENPO_ID, i % 2 ? "B" : "A");
            typeText(ed->DBE_SYOHIN_CD, "P");
            typeText(ed->DBE_SU, QString::number(i + 1));
            ed->A_COMMITExecute();
            QVERIFY(ed->isVisible());
            QCOMPARE(status(w), QString("%1 件").arg(i + 1));
            QCOMPARE(w->DBE_SUM_SU->text(), env.dm.value("SELECT SUM(SU) FROM T_URIAGE").toString());
            QCOMPARE(w->DBE_SUM_URIAGE->text(), QLocale(QLocale::English).toString(env.dm.value("SELECT SUM(URIAGE) FROM T_URIAGE").toLongLong()));
        }
        QTimer::singleShot(0, [] { F_uriage_m_list->Pick(); });
        ed->A_URIAGE_MExecute();
        typeText(ed->DBE_URIAGE_DATE, "2024/03/03");
        ed->A_COMMITExecute();
        env.prompts.answer(Prompter::AnswerYes);
        ed->A_CANCELExecute();
    });
    w->A_INSERTExecute();
    QCOMPARE(status(w), QString("6 件"));
    QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 6);
    // Found by period, store and remark; the sums match the records.
    TConditions c = march();
    c.tenpo = {true, "B", env.storeB, "店B", KeyMode::Is};
    c.remark = {true, "定", RemarkMode::Contains};
    QVERIFY(w->RunSearch(c));
    QCOMPARE(status(w), QString("1 件"));
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("160"));
    QVERIFY(w->RunSearch(march()));
    QCOMPARE(w->DBE_SUM_SU->text(), env.dm.value("SELECT SUM(SU) FROM T_URIAGE").toString());
    QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("1,660"));
    delete w;
}

QTEST_MAIN(TestRevenueList)
#include "tst_revenuelist.moc"
