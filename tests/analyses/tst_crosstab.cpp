#include <QtTest>

#include "DataModules.h"
#include "PieChecks.h"
#include "TestSupport.h"
#include "analyses/AnalysisKinds.h"
#include "analyses/Fcross.h"
#include "analyses/Fcross_sql.h"
#include "analyses/Fkosei.h"
#include "analyses/Fkosei_sql.h"
#include "comparisons/ComparisonKinds.h"
#include "comparisons/Suii.h"
#include "data/ModelRoles.h"
#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/Exporter.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdbm.h"
#include "data/Money.h"
#include "platform/Clock.h"
#include "records/Furiage.h"
#include "tallies/PivotModel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QChartView>
#include <QAction>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPieSlice>
#include <QPieSeries>
#include <QChart>
#include <QGuiApplication>
#include <QScreen>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {
// A pie as the chart draws it: in the plot area, where and as large as
// its series says.
struct DrawnPie {
    QPointF centre;
    qreal radius = 0;
};
QList<DrawnPie> drawnPies(const QChart *chart, const QList<QPieSeries *> &shown)
{
    const QRectF plot = chart->plotArea();
    QList<DrawnPie> out;
    for (const QPieSeries *p : shown)
        out.append({QPointF(plot.left() + plot.width() * p->horizontalPosition(), plot.top() + plot.height() * p->verticalPosition()),
                    p->pieSize() * qMin(plot.width(), plot.height()) / 2});
    return out;
}

// Notes the pies as they are drawn into a picture; draws nothing.
class PictureProbe : public QGraphicsItem {
public:
    PictureProbe(QChart *chart, QList<QPieSeries *> shown) : QGraphicsItem(chart), m_chart(chart), m_shown(std::move(shown)) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (ChartAxes::InPicture(m_chart)) pies = drawnPies(m_chart, m_shown);
    }
    QList<DrawnPie> pies;

private:
    QChart *m_chart;
    QList<QPieSeries *> m_shown;
};
} // namespace

// The cross tabulations and composition ratios on one small fixture: two
// stores (the second registered later with a smaller code), two categories
// with a product each, a product without category, a record without a store,
// a negative amount and a record outside the period.
class TestCrossTab : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRegistryFile> reg;
    std::unique_ptr<QTemporaryDir> grids;
    std::unique_ptr<DataModules> dm;
    std::unique_ptr<ScriptedPrompter> prompts;
    QString storeA, storeB, c1, c2, g1, g2, p1, p2, p3;

    void rec(const QDate &d, const QString &tenpo, const QString &syohin, const QString &cls, const QString &grp, double su,
             double uriage)
    {
        const QVariant nullText{QMetaType(QMetaType::QString)};
        auto orNull = [&](const QString &s) { return s.isEmpty() ? nullText : QVariant(s); };
        dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, CLASS_ID, GROUP_ID, SU, TANKA, URIAGE) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
                     {dm->c().nextId("STR_GET_URIAGE_ID"), QDateTime(d, QTime(0, 0)), orNull(tenpo), orNull(syohin),
                      orNull(cls), orNull(grp), su, uriage});
    }

    static TConditions november(bool amounts = true)
    {
        TConditions c;
        c.start = {2014, 11, 1};
        c.end = {2014, 11, 30};
        c.value = amounts ? ValueKind::Amount : ValueKind::Quantity;
        return c;
    }

    std::unique_ptr<TCrossWindow> cross(TRowDim dim, const TConditions &c)
    {
        auto w = std::make_unique<TCrossWindow>(nullptr, dim);
        w->ConditionEditor = [c](TCrossWindow &t) {
            t.Committed = c;
            t.HasCommitted = true;
            return true;
        };
        w->resize(900, 500);
        w->A_SQLExecute();
        return w;
    }
    std::unique_ptr<TKoseiWindow> kosei(TRowDim dim, const TConditions &c, double threshold = 1)
    {
        auto w = std::make_unique<TKoseiWindow>(nullptr, dim);
        w->ConditionEditor = [c, threshold](TKoseiWindow &t) {
            t.Committed = c;
            t.Threshold = threshold;
            t.HasCommitted = true;
            return true;
        };
        w->resize(1000, 500);
        w->A_SQLExecute();
        return w;
    }
    static const TPivotResult &pivot(TReportWindow &w) { return static_cast<TPivotReportResult *>(w.Result())->Pivot(); }
    static QVariant value(const TPivotResult &p, int row, const QString &field)
    {
        return p.value(row, p.fieldNames().indexOf(field));
    }
    static QVariant koseiValue(TKoseiWindow &w, int row, const QString &field)
    {
        return w.ResultData()->valueAt(row, w.ResultData()->fieldIndex(field));
    }

private slots:
    void initTestCase() { RegisterAnalysisKinds(); }
    void init()
    {
        reg = std::make_unique<TestRegistryFile>();
        grids = std::make_unique<QTemporaryDir>();
        Timing::setScale(0);
        dm = std::make_unique<DataModules>();
        DM_p = new TDM_p;
        DM_p->GRID_PATH = grids->path() + "/grids";
        prompts = std::make_unique<ScriptedPrompter>();
        storeA = dm->tenpo("05");
        storeB = dm->tenpo("01");   // registered later, smaller code
        c1 = dm->klass("1");
        c2 = dm->klass("2");
        g1 = dm->group("11", c1);
        g2 = dm->group("21", c2);
        p1 = dm->syohin("100", c1, g1);
        p2 = dm->syohin("200", c2, g2);
        p3 = dm->syohin("300", {}, {});
        rec({2014, 11, 1}, storeA, p1, c1, g1, 2, 100);
        rec({2014, 11, 2}, storeB, p2, c2, g2, 1, 50);
        rec({2014, 11, 2}, {}, p1, c1, g1, 3, 30);       // no store
        rec({2014, 11, 3}, storeA, p3, {}, {}, 1, -20);   // no category, negative
        rec({2014, 12, 5}, storeA, p1, c1, g1, 1, 10);    // outside the period
        dm->lookup->Master_Open();
    }
    void cleanup()
    {
        prompts.reset();
        delete DM_p;
        DM_p = nullptr;
        dm.reset();
        grids.reset();
        reg.reset();
    }

    // A new cross tabulation shows the store columns of its dialog's first
    // conditions before it ever ran: no rows, nothing to export or drill.
    void storeColumnsBeforeTheFirstRun_data()
    {
        QTest::addColumn<bool>("amounts");
        QTest::addColumn<QString>("total");
        QTest::newRow("amounts") << true << "URIAGE";
        QTest::newRow("quantities") << false << "SU";
    }
    void storeColumnsBeforeTheFirstRun()
    {
        QFETCH(bool, amounts);
        QFETCH(QString, total);
        TF_cross_class_sql dialog(nullptr);
        dialog.SetConditions(november(amounts));
        TCrossWindow w(nullptr, TRowDim::Class, &dialog);
        QVERIFY(!w.Result());
        QStringList fields;
        for (int i = 0; i < w.DBGrid2->gridColumnCount(); ++i) fields << w.DBGrid2->gridColumn(i).FieldName;
        QCOMPARE(fields, (QStringList{"COL" + storeA, "COL" + storeB, total}));
        QCOMPARE(w.DBGrid2->columnTitle(0), QString("05;店05"));
        QCOMPARE(w.DBGrid2->model()->rowCount(), 0);
        for (QAction *a : w.DrillActions()) QVERIFY(!a->isEnabled());
        // A period without revenue has no store columns, only the total.
        TConditions empty = november(amounts);
        empty.start = {2015, 1, 1};
        empty.end = {2015, 1, 31};
        dialog.SetConditions(empty);
        TCrossWindow none(nullptr, TRowDim::Class, &dialog);
        QCOMPARE(none.DBGrid2->gridColumnCount(), 1);
        // The first run replaces them with its own.
        w.ConditionEditor = [&](TCrossWindow &t) {
            t.Committed = november(true);
            t.HasCommitted = true;
            return true;
        };
        w.A_SQLExecute();
        QVERIFY(w.Result());
        QCOMPARE(w.DBGrid2->model(), w.Result()->Model());
        QCOMPARE(w.DBGrid2->gridColumn(2).FieldName, QString("URIAGE"));
    }

    // The pivot of each cross tabulation: rows in code order (no key first),
    // one column per store in the order of registration, cells, the total
    // column (which counts the records without a store) and the totals row.
    void crossTabulations_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("cells");   // per row "A|B|total", "" for an empty cell
        QTest::addColumn<bool>("amounts");
        QTest::newRow("major") << int(TRowDim::Class) << QStringList{"", "1", "2"}
                               << QStringList{"-20||-20", "100||130", "|50|50", "80|50|160"} << true;
        QTest::newRow("minor") << int(TRowDim::Group) << QStringList{"", "11", "21"}
                               << QStringList{"-20||-20", "100||130", "|50|50", "80|50|160"} << true;
        QTest::newRow("product") << int(TRowDim::Syohin) << QStringList{"300", "100", "200"}
                                 << QStringList{"-20||-20", "100||130", "|50|50", "80|50|160"} << true;
        QTest::newRow("product, quantity") << int(TRowDim::Syohin) << QStringList{"300", "100", "200"}
                                           << QStringList{"1||1", "2||5", "|1|1", "3|1|7"} << false;
    }
    void crossTabulations()
    {
        QFETCH(int, dim);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, cells);
        QFETCH(bool, amounts);
        auto w = cross(TRowDim(dim), november(amounts));
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const TPivotResult &p = pivot(*w);
        QStringList got;
        for (int i = 0; i < p.dataRowCount(); ++i) got << p.rows[size_t(i)].code;
        QCOMPARE(got, codes);
        QCOMPARE(p.columns.size(), 2);
        QCOMPARE(p.columns[0].field, "COL" + storeA);
        QCOMPARE(p.columns[0].title, QString("05;店05"));
        QCOMPARE(p.columns[1].field, "COL" + storeB);
        const QString total = amounts ? "URIAGE" : "SU";
        auto text = [&](int row, const QString &f) {
            const QVariant v = value(p, row, f);
            return v.isValid() ? QString::number(v.toDouble()) : QString();
        };
        for (int row = 0; row < p.rowCount(); ++row)
            QCOMPARE(text(row, p.columns[0].field) + "|" + text(row, p.columns[1].field) + "|" + text(row, total), cells[row]);
        QVERIFY(p.rows[size_t(p.totalsRow())].totals);
        // The grids: key grid with the names, value grid with the stores and the total column.
        QCOMPARE(w->DBGrid2->gridColumnCount(), 3);
        QCOMPARE(w->DBGrid2->gridColumn(2).FieldName, total);
        QCOMPARE(w->SB_Panel1->text(), QString("3 件"));
        QVERIFY(w->L_JOKEN->text().endsWith(amounts ? "データ： 売上 " : "データ： 数量 "));
        for (QAction *a : w->DrillActions()) QVERIFY(a->isEnabled());
    }

    // A period without revenue: no store column, only the totals row.
    void emptyPeriod()
    {
        TConditions c = november();
        c.start = c.end = {2015, 1, 1};
        auto w = cross(TRowDim::Class, c);
        QCOMPARE(pivot(*w).columns.size(), 0);
        QCOMPARE(pivot(*w).rowCount(), 1);
        QCOMPARE(w->DBGrid2->gridColumnCount(), 1);
        QCOMPARE(w->SB_Panel1->text(), QString("0 件"));
    }

    // A store without a master row (deleted since) still gets its column,
    // titled by its key.
    void storeWithoutMaster()
    {
        rec({2014, 11, 4}, "0000009999", p2, c2, g2, 1, 5);
        auto w = cross(TRowDim::Class, november());
        const TPivotResult &p = pivot(*w);
        QCOMPARE(p.columns.size(), 3);
        QCOMPARE(p.columns[2].title, QString("0000009999"));
        QCOMPARE(value(p, p.rowOfKey(c2), "COL0000009999").toDouble(), 5.0);
    }

    // The drill contexts of a cell, a row, a column and the totals row.
    void crossDrillContexts()
    {
        auto w = cross(TRowDim::Group, november(false));
        const TPivotResult &p = pivot(*w);
        const int g1Row = p.rowOfKey(g1), noKey = p.rowOfKey(QVariant());
        w->SelectCell(g1Row, "COL" + storeB);
        TDrillContext cell = w->DrillContext(true, true);
        QCOMPARE(cell.source, QString("CROSS_GROUP"));
        QCOMPARE(cell.keys, (QList<QPair<CondRow, QString>>{{CondRow::Group, g1}, {CondRow::Tenpo, storeB}}));
        QCOMPARE(cell.start, QDate(2014, 11, 1));
        QCOMPARE(cell.conditions.value, ValueKind::Amount);   // the value kind is not handed on
        QCOMPARE(w->DrillContext(true, false).keys, (QList<QPair<CondRow, QString>>{{CondRow::Group, g1}}));
        QCOMPARE(w->DrillContext(false, true).keys, (QList<QPair<CondRow, QString>>{{CondRow::Tenpo, storeB}}));
        w->SelectCell(noKey, "SU");
        QCOMPARE(w->DrillContext(true, true).keys, (QList<QPair<CondRow, QString>>{{CondRow::Group, QString()}}));
        w->SelectCell(p.totalsRow(), "SU");
        QVERIFY(w->DrillContext(true, true).keys.isEmpty());
        // Each action hands its own context to its target, with its flag set
        // only while the target comes up.
        QStringList seen;
        for (const char *t : {"URIAGE", "SUII_D", "KOSEI_TENPO", "KOSEI_GROUP"})
            TReportWindow::RegisterDrillTarget(t, [&, t](QWidget *, const TDrillContext &ctx) {
                seen << QString("%1:%2:%3").arg(t).arg(ctx.keys.size()).arg(w->OPEN_URIAGE_FLG + 2 * w->OPEN_SUII_D_FLG
                                                                             + 4 * w->OPEN_KOSEI_TENPO_FLG + 8 * w->OPEN_KOSEI_FLG);
                // A target that fails still clears the opener's flag.
                if (t == QString("SUII_D")) throw DbError("x");
            });
        w->SelectCell(g1Row, "COL" + storeA);
        for (QAction *a : {w->A_URIAGE, w->A_SUII_D, w->A_KOSEI_TENPO, w->A_KOSEI}) a->trigger();
        QCOMPARE(seen, (QStringList{"URIAGE:2:1", "SUII_D:2:2", "KOSEI_TENPO:1:4", "KOSEI_GROUP:1:8"}));
        QVERIFY(!w->OPEN_URIAGE_FLG && !w->OPEN_SUII_D_FLG && !w->OPEN_KOSEI_TENPO_FLG && !w->OPEN_KOSEI_FLG);
        w.reset();
        RegisterAnalysisKinds();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        TReportWindow::RegisterDrillTarget("SUII_D", {});
    }

    // The revenue list opened from a cell lists exactly what the cell counts.
    void drillIntoTheRevenueList_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<QString>("row");      // "-": totals row, "": no key, else the key's name
        QTest::addColumn<QString>("column");   // "A", "B" or the total column
        QTest::addColumn<double>("sum");
        QTest::newRow("major 1 at A") << int(TRowDim::Class) << "c1" << "A" << 100.0;
        QTest::newRow("no category, total") << int(TRowDim::Class) << "" << "URIAGE" << -20.0;
        QTest::newRow("totals row at B") << int(TRowDim::Syohin) << "-" << "B" << 50.0;
        QTest::newRow("totals row, total") << int(TRowDim::Group) << "-" << "URIAGE" << 160.0;
        QTest::newRow("product 1, total") << int(TRowDim::Syohin) << "p1" << "URIAGE" << 130.0;
    }
    void drillIntoTheRevenueList()
    {
        QFETCH(int, dim);
        QFETCH(QString, row);
        QFETCH(QString, column);
        QFETCH(double, sum);
        auto w = cross(TRowDim(dim), november());
        const TPivotResult &p = pivot(*w);
        const QString key = row == "c1" ? c1 : row == "p1" ? p1 : row;
        const int r = row == "-" ? p.totalsRow() : p.rowOfKey(key.isEmpty() ? QVariant() : QVariant(key));
        QVERIFY(r >= 0);
        w->SelectCell(r, column == "A" ? "COL" + storeA : column == "B" ? "COL" + storeB : column);
        TReportWindow::RegisterDrillTarget("URIAGE", [](QWidget *source, const TDrillContext &c) { TF_uriage::DrillDown(source, c); });
        w->A_URIAGE->trigger();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        QVERIFY(F_uriage);
        QCOMPARE(F_uriage->DBE_SUM_URIAGE->text().remove(','), QString::number(sum));
        w.reset();
        QVERIFY(!F_uriage);
    }

    // The daily trend of a cell counts the records of that row at that store.
    void drillIntoTheDailyTrend()
    {
        RegisterComparisonKinds();
        auto w = cross(TRowDim::Class, november());
        w->SelectCell(pivot(*w).rowOfKey(c1), "COL" + storeA);
        w->A_SUII_D->trigger();
        QVERIFY(F_suii_d && F_suii_d->Result());
        QAbstractItemModel *m = F_suii_d->Result()->Model();
        int u = -1;
        for (int i = 0; i < m->columnCount(); ++i)
            if (m->headerData(i, Qt::Horizontal, KivunaRole::FieldNameRole).toString() == "URIAGE") u = i;
        QVERIFY(u >= 0);
        QCOMPARE(m->index(m->rowCount() - 1, u).data(KivunaRole::ValueRole).toDouble(), 100.0);
        w.reset();
        QVERIFY(!F_suii_d);
    }

    void pieSlices_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QStringList>("slices");   // "label value percent point"
        QTest::newRow("small ones merged") << QList<double>{50, 30, 16, 3, 1} << 5.0
                                           << QStringList{"a 50 50.0 % 0", "b 30 30.0 % 1", "c 16 16.0 % 2", "その他 4 4.0 % 5"};
        QTest::newRow("equal to the threshold stays") << QList<double>{75, 25} << 25.0 << QStringList{"a 75 75.0 % 0", "b 25 25.0 % 1"};
        QTest::newRow("no merging") << QList<double>{99, 1, 0.5} << 0.0
                                    << QStringList{"a 99 98.5 % 0", "b 1 1.0 % 1", "c 0.5 0.5 % 2"};
        QTest::newRow("negative counts absolute") << QList<double>{90, -9, 1} << 5.0
                                                  << QStringList{"a 90 90.0 % 0", "b 9 9.0 % 1", "その他 1 1.0 % 3"};
        QTest::newRow("single row") << QList<double>{7} << 1.0 << QStringList{"a 7 100.0 % 0"};
        QTest::newRow("all zero") << QList<double>{0, 0} << 5.0 << QStringList{"a 0 0.0 % 0", "b 0 0.0 % 1"};
    }
    void pieSlices()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, threshold);
        QFETCH(QStringList, slices);
        QStringList got;
        for (const TPieSlice &s : MergePieSlices(values, {"a", "b", "c", "d", "e"}, threshold))
            got << QString("%1 %2 %3 %4").arg(s.label).arg(s.value).arg(PiePercentText(s.percent)).arg(s.point);
        QCOMPARE(got, slices);
    }

    // The products of November 2014 of the sample database by amount: the
    // 25 biggest by their names, then tail more of falling small amounts
    // (with merging at 1 %, "その他" holds 48 % of the revenue).
    void sampleProducts(int tail)
    {
        static const struct {
            const char *name;
            double amount;
        } top[] = {{"純米酒 720ml(6本パック)", 2325832}, {"本醸造酒 1.8L(6本パック)", 1069800}, {"赤ワイン 750ml", 944330},
                   {"白ワイン 750ml(6本パック)", 708872}, {"梅酒 720ml", 522245}, {"オレンジジュース 1L(6本パック)", 443327},
                   {"焼酎 900ml(6本パック)", 437850}, {"純米酒 720ml", 387688}, {"本醸造酒 1.8L", 330008},
                   {"みかん 1袋", 310679}, {"輸入牛サーロイン(100g)", 295153}, {"白ワイン 750ml", 274170},
                   {"赤ワイン 750ml(6本パック)", 270198}, {"ビール 350ml", 262276}, {"そうめん", 240755},
                   {"衣料用洗剤", 239414}, {"プロセスチーズ", 227225}, {"国産甘えび(100g)", 224273},
                   {"第3のビール 350ml(6本パック)", 215424}, {"かまぼこ", 185784}, {"緑茶 2L(6本パック)", 185671},
                   {"国産牛もも(100g)", 175432}, {"バター 200g", 171975}, {"国産牛ヒレ(100g)", 169660}, {"ゴミ袋 45L", 163350}};
        static const char *const tails[] = {"国産鶏もも(100g)", "特選トマト", "油揚げ", "即席ラーメン 5食(大容量)", "食品用ラップ(詰替用)",
                                            "キッチンペーパー"};
        // One commit for them all.
        Transaction tr(dm->c());
        int n = 0;
        auto add = [&](const QString &name, double amount) {
            const QString p = dm->syohin(QString("8%1").arg(n++, 3, 10, QChar('0')), c1, g1);
            dm->c().exec("UPDATE T_SYOHIN SET SYOHIN_NAME = ? WHERE SYOHIN_ID = ?", {name, p});
            rec({2014, 11, 10}, storeA, p, c1, g1, 1 + n % 7, amount);
        };
        for (const auto &t : top) add(QString::fromUtf8(t.name), t.amount);
        for (int i = 0; i < tail; ++i) add(QString("%1 %2").arg(QString::fromUtf8(tails[i % 6])).arg(i / 6 + 1), 90000 - i * 440);
        tr.commit();
        dm->lookup->Master_Open();
    }

    // A text of the pie chart is its slice's name and share (with the pie's
    // title before the share where given: an entry of the legend of two
    // pies), or, where the name does not fit, the name's start (three
    // characters at least) ended in "…" and the share.
    static QString nameAndShare(const TPieSlice &s, const QString &text, const QString &tag = QString())
    {
        const QString share = tag.isEmpty() ? PiePercentText(s.percent) : tag + " " + PiePercentText(s.percent);
        const QString whole = s.label.isEmpty() ? share : s.label + " " + share;
        if (text == whole) return QString();
        const QString cut = QChar(0x2026) + QString(" ") + share;
        if (!text.endsWith(cut) || !s.label.startsWith(text.chopped(cut.size())) || text.size() <= cut.size())
            return QString("%1 for %2").arg(text, whole);
        if (text.size() - cut.size() < 3) return QString("%1 keeps less than three characters of %2").arg(text, whole);
        return QString();
    }

    // The slices keep their fill: the white lines between them take at
    // most a fifth of each pie (of its disc within nine tenths of its
    // radius, where no label's leader runs).
    static QString filled(const QImage &png, const TPieLayout &layout)
    {
        if (png.isNull()) return "no picture";
        for (int k = 0; k < layout.centres.size(); ++k) {
            const QPointF c = layout.centres[k];
            const qreal r = 0.9 * layout.radii[k];
            int inside = 0, white = 0;
            for (int y = int(c.y() - r); y <= int(c.y() + r); ++y)
                for (int x = int(c.x() - r); x <= int(c.x() + r); ++x) {
                    if (QLineF(c, QPointF(x + 0.5, y + 0.5)).length() > r || !png.rect().contains(x, y)) continue;
                    ++inside;
                    const QColor p = png.pixelColor(x, y);
                    white += p.red() > 235 && p.green() > 235 && p.blue() > 235;
                }
            if (inside > 0 && white * 5 > inside) return QString("pie %1 is %2 % white").arg(k).arg(white * 100 / inside);
        }
        return QString();
    }

    // No slice is left unnamed (by a label or the legend) while a smaller
    // slice of its pie is named.
    static QString biggerNamedFirst(const TPieLayout &layout, const QList<QList<TPieSlice>> &pies)
    {
        for (int k = 0; k < pies.size(); ++k) {
            QList<bool> named(pies[k].size(), false);
            for (const TPieLabel &l : layout.labels)
                if (l.pie == k) named[l.slice] = true;
            for (const TPieLegendEntry &e : layout.legend)
                if (e.pie == k) named[e.slice] = true;
            for (int a = 0; a < named.size(); ++a)
                for (int b = 0; b < named.size(); ++b)
                    if (!named[a] && named[b] && pies[k][b].value < pies[k][a].value)
                        return QString("%1 (%2) is unnamed while %3 (%4) is named")
                            .arg(pies[k][a].label, PiePercentText(pies[k][a].percent), pies[k][b].label, PiePercentText(pies[k][b].percent));
        }
        return QString();
    }

    // The pies drawn where the layout put them; texts' boxes and leaders
    // inside the room, no box on a drawn pie or on another box.
    static QString apart(const TPieLayout &layout, const QList<DrawnPie> &pies, const QList<QRectF> &boxes, const QRectF &room)
    {
        if (pies.size() != layout.centres.size()) return QString("%1 pies drawn, %2 laid out").arg(pies.size()).arg(layout.centres.size());
        for (int k = 0; k < pies.size(); ++k)
            if (QLineF(pies[k].centre, layout.centres[k]).length() > 0.5 || std::fabs(pies[k].radius - layout.radii[k]) > 0.5)
                return QString("pie %1 drawn at %2,%3 r %4, laid out at %5,%6 r %7")
                    .arg(k)
                    .arg(pies[k].centre.x())
                    .arg(pies[k].centre.y())
                    .arg(pies[k].radius)
                    .arg(layout.centres[k].x())
                    .arg(layout.centres[k].y())
                    .arg(layout.radii[k]);
        const QRectF edges = room.adjusted(-0.5, -0.5, 0.5, 0.5);
        for (const TPieLabel &l : layout.labels)
            for (const QPointF &p : l.leader)
                if (!edges.contains(p)) return QString("the leader of %1 leaves the chart at %2,%3").arg(l.text).arg(p.x()).arg(p.y());
        // No two leaders cross, and none runs through a text.
        for (int a = 0; a < layout.labels.size(); ++a) {
            const QPolygonF &la = layout.labels[a].leader;
            for (int i = 0; i + 1 < la.size(); ++i) {
                const QLineF s(la[i], la[i + 1]);
                for (int b = a + 1; b < layout.labels.size(); ++b) {
                    const QPolygonF &lb = layout.labels[b].leader;
                    for (int j = 0; j + 1 < lb.size(); ++j)
                        if (s.intersects(QLineF(lb[j], lb[j + 1]), nullptr) == QLineF::BoundedIntersection)
                            return QString("the leaders of %1 and %2 cross").arg(layout.labels[a].text, layout.labels[b].text);
                }
                for (const QRectF &box : boxes) {
                    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
                    bool through = inner.contains(s.p1()) || inner.contains(s.p2());
                    for (const QLineF &e : {QLineF(inner.topLeft(), inner.topRight()), QLineF(inner.topRight(), inner.bottomRight()),
                                            QLineF(inner.bottomRight(), inner.bottomLeft()), QLineF(inner.bottomLeft(), inner.topLeft())})
                        through |= s.intersects(e, nullptr) == QLineF::BoundedIntersection;
                    if (through) return QString("the leader of %1 runs through a text").arg(layout.labels[a].text);
                }
            }
        }
        for (int i = 0; i < boxes.size(); ++i) {
            const QRectF &b = boxes[i];
            if (!edges.contains(b)) return QString("text %1 leaves the chart").arg(i);
            for (const DrawnPie &p : pies) {
                const QPointF nearest(std::clamp(p.centre.x(), b.left(), b.right()), std::clamp(p.centre.y(), b.top(), b.bottom()));
                if (QLineF(p.centre, nearest).length() < p.radius) return QString("text %1 lies on a pie").arg(i);
            }
            for (int j = i + 1; j < boxes.size(); ++j) {
                const QRectF o = b.intersected(boxes[j]);
                if (o.width() > 0.5 && o.height() > 0.5) return QString("texts %1 and %2 overlap").arg(i).arg(j);
            }
        }
        return QString();
    }

    static QString wholeText(const TPieSlice &s)
    {
        return s.label.isEmpty() ? PiePercentText(s.percent) : s.label + " " + PiePercentText(s.percent);
    }

    // The list beside the pie names, in the pies' order, each slice the chart
    // does not name whole (without a label, or with a shortened one). Each
    // entry as the list draws it fits in the list and ends in its slice's
    // share, whole; a name without room is shortened ("…") and shows whole
    // as the entry's tooltip.
    static QString listNamesTheRest(TKoseiWindow &w, const QList<QPieSeries *> &pies)
    {
        const TPieLayout &layout = w.PieLayout();
        QStringList expected;
        for (int k = 0; k < pies.size(); ++k) {
            const QList<TPieSlice> slices = w.Slices(pies[k] == w.P_URIAGE);
            // With both pies an entry names its pie before the share.
            const QString tag = pies.size() > 1 ? pies[k]->name() + " " : QString();
            for (int i = 0; i < slices.size(); ++i) {
                bool whole = false;
                for (const TPieLabel &l : layout.labels) whole |= l.pie == k && l.slice == i && l.text == wholeText(slices[i]);
                const QString share = tag + PiePercentText(slices[i].percent);
                if (!whole) expected << (slices[i].label.isEmpty() ? share : slices[i].label + " " + share);
            }
        }
        QListWidget *l = w.LB_PIE_LEGEND;
        QStringList listed;
        for (int i = 0; i < l->count(); ++i) {
            QListWidgetItem *item = l->item(i);
            // An entry too wide for a row takes two, its share on the second.
            const QString text = item->text().replace('\n', ' ');
            const QString whole = item->toolTip().isEmpty() ? text : item->toolTip();
            listed << whole;
            int from = whole.lastIndexOf(' ', whole.size() - 3);
            if (pies.size() > 1) from = whole.lastIndexOf(' ', from - 1);
            const QString share = whole.mid(from + 1);
            if (text != whole) {
                const QString name = text.chopped(qMin(text.size(), share.size() + 1));
                if (!text.endsWith(" " + share) || !name.endsWith(QChar(0x2026)) || !whole.startsWith(name.chopped(1)))
                    return QString("entry \"%1\" for \"%2\"").arg(text, whole);
            }
            const int needed = l->sizeHintForIndex(l->model()->index(i, 0)).width();
            if (needed > l->viewport()->width())
                return QString("entry \"%1\" needs %2 pixels of %3: the list cuts it").arg(text).arg(needed).arg(l->viewport()->width());
        }
        if (listed != expected) return QString("the list names %1 of the %2 names not shown whole").arg(listed.size()).arg(expected.size());
        if (l->isVisible() == expected.isEmpty()) return QString("the list is %1").arg(l->isVisible() ? "shown" : "hidden");
        return QString();
    }

    // Whether the chart has room for a label's whole text somewhere it could
    // stand: a place as large as the text (with a few pixels to spare),
    // 4 pixels inside the chart's edges, off every pie, text, swatch and
    // leader, that a straight leader from the slice's middle (where its
    // leader starts) reaches going out of its pie, past every other pie,
    // text and leader. Returns where, or an empty rectangle.
    static QRectF roomForWhole(const TPieLayout &layout, int label, qreal width, qreal height, const QRectF &chart)
    {
        const TPieLabel &own = layout.labels[label];
        const QPointF start = own.leader.first();
        const QPointF out = start - layout.centres[own.pie];
        QList<QRectF> texts;
        QList<QPolygonF> leaders;
        for (int j = 0; j < layout.labels.size(); ++j)
            if (j != label) texts << layout.labels[j].box, leaders << layout.labels[j].leader;
        for (const TPieLegendEntry &e : layout.legend) texts << e.box << e.swatch;
        for (const QRectF &t : layout.titles)
            if (!t.isEmpty()) texts << t;
        auto crosses = [](const QLineF &a, const QLineF &b) { return a.intersects(b, nullptr) == QLineF::BoundedIntersection; };
        auto hitsBox = [&](const QLineF &line, const QRectF &r) {
            if (r.contains(line.p1()) || r.contains(line.p2())) return true;
            const QLineF edges[] = {{r.topLeft(), r.topRight()}, {r.topRight(), r.bottomRight()}, {r.bottomRight(), r.bottomLeft()},
                                    {r.bottomLeft(), r.topLeft()}};
            for (const QLineF &e : edges)
                if (crosses(line, e)) return true;
            return false;
        };
        auto near = [](const QLineF &s, const QPointF &p) {
            const QPointF d = s.p2() - s.p1();
            const qreal t = std::clamp(QPointF::dotProduct(p - s.p1(), d) / QPointF::dotProduct(d, d), 0.0, 1.0);
            return QLineF(p, s.p1() + t * d).length();
        };
        const QRectF inside = chart.adjusted(4, 4, -4, -4);
        const qreal w = width + 6, h = height + 2;
        for (qreal y = inside.top(); y + h <= inside.bottom(); y += 2) {
            const QRectF band(inside.left(), y, inside.width(), h);
            QList<QPair<qreal, qreal>> taken;
            for (const QRectF &t : std::as_const(texts))
                if (t.adjusted(-2, -2, 2, 2).intersects(band)) taken.append({t.left() - 2, t.right() + 2});
            for (const QPolygonF &l : std::as_const(leaders))
                for (int i = 0; i + 1 < l.size(); ++i) {
                    const QRectF r = QRectF(l[i], l[i + 1]).normalized().adjusted(-1, -1, 1, 1);
                    if (r.intersects(band)) taken.append({r.left(), r.right()});
                }
            for (int k = 0; k < layout.centres.size(); ++k) {
                const QPointF c = layout.centres[k];
                const qreal r = layout.radii[k] + 2;
                const qreal dy = c.y() >= y && c.y() <= y + h ? 0 : qMin(std::fabs(c.y() - y), std::fabs(c.y() - y - h));
                if (dy < r) taken.append({c.x() - std::sqrt(r * r - dy * dy), c.x() + std::sqrt(r * r - dy * dy)});
            }
            std::sort(taken.begin(), taken.end());
            taken.append({inside.right(), inside.right()});
            qreal from = inside.left();
            for (const auto &[l, r] : std::as_const(taken)) {
                const qreal to = qMin(l, inside.right());
                if (to - from >= w) {
                    // The place nearest the slice in this gap, and the leader's end at it.
                    const qreal x = std::clamp(start.x() - w / 2, from, to - w);
                    const QRectF box(x, y, w, h);
                    QPointF end;
                    if (box.left() > start.x()) end = QPointF(box.left(), box.center().y());
                    else if (box.right() < start.x()) end = QPointF(box.right(), box.center().y());
                    else end = QPointF(start.x(), box.bottom() < start.y() ? box.bottom() : box.top());
                    const QLineF leader(start, end);
                    bool free = QPointF::dotProduct(end - start, out) > 0 && near(leader, layout.centres[own.pie]) >= layout.radii[own.pie] - 0.5;
                    for (int k = 0; free && k < layout.centres.size(); ++k)
                        if (k != own.pie && near(leader, layout.centres[k]) < layout.radii[k]) free = false;
                    for (int t = 0; free && t < texts.size(); ++t)
                        if (hitsBox(leader, texts[t])) free = false;
                    for (int l = 0; free && l < leaders.size(); ++l)
                        for (int i = 0; free && i + 1 < leaders[l].size(); ++i)
                            if (crosses(leader, QLineF(leaders[l][i], leaders[l][i + 1]))) free = false;
                    if (free) return box;
                }
                from = qMax(from, r);
            }
        }
        return QRectF();
    }

    // Every shortened label has no room for its whole text anywhere in the
    // chart, and no shortened text reads like another of its pie: what it
    // keeps of its name begins no other name shown.
    static QString shortenedOnlyWithoutRoom(const TPieLayout &layout, const QList<QList<TPieSlice>> &slices, const QFont &font,
                                           const QRectF &chart)
    {
        const QFontMetricsF fm(font);
        for (int j = 0; j < layout.labels.size(); ++j) {
            const TPieLabel &l = layout.labels[j];
            const TPieSlice &s = slices[l.pie][l.slice];
            const QString whole = s.label.isEmpty() ? PiePercentText(s.percent) : s.label + " " + PiePercentText(s.percent);
            if (l.text == whole) continue;
            const QRectF room = roomForWhole(layout, j, fm.horizontalAdvance(whole), l.box.height(), chart);
            if (!room.isEmpty())
                return QString("\"%1\" is shortened, the chart has room for \"%2\" at %3,%4")
                    .arg(l.text, whole)
                    .arg(room.x())
                    .arg(room.y());
        }
        // What each text shows of its slice's name: (pie, shown name, shortened).
        struct Shown {
            int pie;
            QString name;
            bool shortened;
            QString text;
        };
        QList<Shown> shown;
        auto add = [&](int pie, int slice, const QString &text) {
            const QString share = " " + PiePercentText(slices[pie][slice].percent);
            QString name = text.endsWith(share) ? text.chopped(share.size()) : text;
            const bool cut = name.endsWith(QChar(0x2026));
            if (cut) name.chop(1);
            shown.append({pie, name, cut, text});
        };
        for (const TPieLabel &l : layout.labels) add(l.pie, l.slice, l.text);
        for (const TPieLegendEntry &e : layout.legend) add(e.pie, e.slice, e.text);
        for (const Shown &a : std::as_const(shown))
            for (const Shown &b : std::as_const(shown))
                if (&a != &b && a.pie == b.pie && a.shortened && b.name.startsWith(a.name))
                    return QString("\"%1\" reads like \"%2\"").arg(a.text, b.text);
        return QString();
    }

    // The pie as a picture at the sizes the size dialog allows, small slices
    // merged or every one of 221 slices: no text on a pie or on another
    // text, everything inside the picture, a name that does not fit ended in
    // "…" with its share kept. The SVG holds each text once, whole, in the
    // font it was drawn with, at the place the layout gave it.
    void piePictures_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("tail");     // products past the 25 biggest
        QTest::addColumn<int>("count");    // slices
        QTest::addColumn<QString>("sizes");   // width x height in cm; "*" where every slice is named, by a label or the legend
        QTest::newRow("merged") << 1.0 << 196 << 20 << "1x1 5x4 10x8 15x10* 30x20* 99x5* 5x40* 100x1 3x100";
        QTest::newRow("merged at 3 %") << 3.0 << 196 << 5 << "1x1 5x4 10x8* 15x10* 30x20* 99x5* 5x40*";
        QTest::newRow("221 slices") << 0.0 << 196 << 224 << "1x1 5x4 10x8 15x10 30x20 99x5 5x40";
        // A slice whose leader would bend below the picture at 6 o'clock.
        QTest::newRow("one slice") << 30.0 << 0 << 1 << "24x26*";
    }
    void piePictures()
    {
        QFETCH(double, threshold);
        QFETCH(int, tail);
        QFETCH(int, count);
        QFETCH(QString, sizes);
        sampleProducts(tail);
        auto w = kosei(TRowDim::Syohin, november(), threshold);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const QList<TPieSlice> slices = w->Slices(true);
        QCOMPARE(slices.size(), count);
        auto *probe = new PictureProbe(w->Chart1->chart(), {w->P_URIAGE});
        for (const QString &size : sizes.split(' ')) {
            const int width = size.section('x', 0, 0).toInt(), height = size.section('x', 1, 1).chopped(size.endsWith('*') ? 1 : 0).toInt();
            const QString fault = pictureFault(*w, *probe, grids->path(), width, height, size.endsWith('*'));
            QVERIFY2(fault.isEmpty(), qPrintable(QString("%1 x %2 cm: %3").arg(width).arg(height).arg(fault)));
        }
    }
    // The pie's picture at a size: empty where it is as it should be.
    static QString pictureFault(TKoseiWindow &w, const PictureProbe &probe, const QString &dir, int width, int height, bool everyName)
    {
        const QList<TPieSlice> slices = w.Slices(true);
        QChart *chart = w.Chart1->chart();
        const QString svg = dir + "/pie.svg";
        if (Exporter::writeChartPng(chart, dir + "/pie.png", width, height)) return "no PNG";
        if (Exporter::writeChartSvg(chart, svg, width, height)) return "no SVG";
        const TPieLayout layout = w.PictureLayout();
        if (layout.centres.size() != 1) return QString("%1 pies laid out").arg(layout.centres.size());

        struct Text {
            QString text;
            QRectF box;
            bool end;
        };
        QList<Text> drawn;
        QList<QRectF> boxes;
        for (const TPieLabel &l : layout.labels) {
            if (const QString f = nameAndShare(slices[l.slice], l.text); !f.isEmpty()) return f;
            drawn.append({l.text, l.box, l.rightAligned});
            boxes << l.box;
        }
        for (const TPieLegendEntry &e : layout.legend) {
            if (const QString f = nameAndShare(slices[e.slice], e.text); !f.isEmpty()) return f;
            drawn.append({e.text, e.box, false});
            boxes << e.box << e.swatch;
        }
        for (const QRectF &t : layout.titles)
            if (!t.isEmpty()) drawn.append({w.P_URIAGE->name(), t, false}), boxes << t;
        if (const QString f = biggerNamedFirst(layout, {slices}); !f.isEmpty()) return f;
        const QRectF picture(QPointF(0, 0), QSizeF(Exporter::chartPixelSize(width, height)));
        if (const QString f = apart(layout, probe.pies, boxes, picture); !f.isEmpty()) return f;
        if (const QString f = filled(QImage(dir + "/pie.png"), layout); !f.isEmpty()) return f;
        if (const QString f = shortenedOnlyWithoutRoom(layout, {slices}, chart->legend()->font(), picture); !f.isEmpty()) return f;
        if (everyName && layout.labels.size() + layout.legend.size() != slices.size())
            return QString("%1 of %2 slices named").arg(layout.labels.size() + layout.legend.size()).arg(slices.size());
        // The biggest slice is named wherever a name has room.
        if (width >= 10 && height >= 8) {
            int biggest = 0;
            for (int i = 0; i < slices.size(); ++i)
                if (slices[i].value > slices[biggest].value) biggest = i;
            bool named = false;
            for (const TPieLabel &l : layout.labels) named |= l.slice == biggest;
            for (const TPieLegendEntry &e : layout.legend) named |= e.slice == biggest;
            if (!named) return "the biggest slice is not named";
        }

        // The SVG: one text element per text, nothing else written.
        const QList<SvgText> texts = SvgTexts(svg);
        if (texts.size() != drawn.size()) return QString("%1 texts in the SVG, %2 drawn").arg(texts.size()).arg(drawn.size());
        const qreal ascent = QFontMetricsF(chart->legend()->font()).ascent();
        for (const Text &d : std::as_const(drawn)) {
            const QPointF at(d.end ? d.box.right() : d.box.left(), d.box.top() + ascent);
            QList<SvgText> same;
            for (const SvgText &t : texts)
                if (t.text == d.text && QLineF(QPointF(t.x, t.y), at).length() < 0.5) same << t;
            if (same.size() != 1) return QString("%1 laid out at %2,%3").arg(d.text).arg(at.x()).arg(at.y());
            if (same.first().family != ChartText::FontFamily()) return QString("%1 in %2").arg(d.text, same.first().family);
            if (same.first().anchor != (d.end ? QString("end") : QString("start"))) return QString("%1 anchored at its %2").arg(d.text, same.first().anchor);
        }
        return QString();
    }

    // The pies on screen: the labels go to the biggest slices first, as far
    // as they fit, and are drawn where the layout put them, apart; the list
    // beside the chart names the slices without a label.
    void pieOnScreen_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("tail");
        QTest::addColumn<bool>("both");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fewest");    // labels at least
        QTest::addColumn<int>("biggest");   // the biggest slices of each pie labelled
        QTest::newRow("221 slices") << 0.0 << 196 << false << 1200 << 10 << 5;
        QTest::newRow("221 slices, both pies") << 0.0 << 196 << true << 1500 << 6 << 1;
        QTest::newRow("merged, narrow window") << 1.0 << 196 << false << 700 << 1 << 0;
        QTest::newRow("merged, a window 1024 wide") << 1.0 << 196 << false << 1024 << 4 << 2;
        QTest::newRow("a few") << 0.0 << 0 << false << 1400 << 16 << 8;
    }
    void pieOnScreen()
    {
        QFETCH(double, threshold);
        QFETCH(int, tail);
        QFETCH(bool, both);
        QFETCH(int, width);
        QFETCH(int, fewest);
        QFETCH(int, biggest);
        sampleProducts(tail);
        auto w = kosei(TRowDim::Syohin, november(), threshold);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->resize(width, 700);
        if (both) w->CB_P_SU->setChecked(true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QChart *chart = w->Chart1->chart();
        const TPieLayout &layout = w->PieLayout();
        QTRY_VERIFY(layout.size == chart->size());
        QCOMPARE(layout.centres.size(), both ? 2 : 1);
        QVERIFY(layout.legend.isEmpty());
        QVERIFY2(layout.labels.size() >= fewest, qPrintable(QString::number(layout.labels.size())));
        QList<QRectF> boxes;
        QStringList laidOut;
        for (const TPieLabel &l : layout.labels) boxes << l.box, laidOut << l.text;
        QList<QPieSeries *> pies{w->P_URIAGE};
        if (both) pies << w->P_SU;
        // Each pie's title over it.
        QCOMPARE(layout.titles.size(), pies.size());
        for (int k = 0; k < pies.size(); ++k) {
            const QRectF t = layout.titles[k];
            QVERIFY2(!t.isEmpty(), qPrintable(pies[k]->name()));
            QVERIFY(t.bottom() <= layout.centres[k].y() - layout.radii[k]);
            boxes << t, laidOut << pies[k]->name();
        }
        const QString fault = apart(layout, drawnPies(chart, pies), boxes, QRectF(QPointF(0, 0), chart->size()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // What the chart draws: the labels, each where the layout put it.
        QStringList shown;
        QList<QGraphicsItem *> todo = chart->childItems();
        while (!todo.isEmpty()) {
            QGraphicsItem *i = todo.takeFirst();
            if (!i->isVisible()) continue;
            todo << i->childItems();
            auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(i);
            if (!t) continue;
            shown << t->text();
            const QPointF at = chart->mapRectFromScene(t->sceneBoundingRect()).topLeft();
            bool placed = false;
            for (int k = 0; k < laidOut.size(); ++k) placed |= laidOut[k] == t->text() && QLineF(at, boxes[k].topLeft()).length() < 0.5;
            QVERIFY2(placed, qPrintable(t->text()));
        }
        QCOMPARE(shown.size(), laidOut.size());
        // The biggest slices have their labels.
        for (int k = 0; k < pies.size(); ++k) {
            const QList<TPieSlice> slices = w->Slices(pies[k] == w->P_URIAGE);
            QList<int> order;
            for (int i = 0; i < slices.size(); ++i) order << i;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return slices[a].value > slices[b].value; });
            QList<int> labelled;
            for (const TPieLabel &l : layout.labels)
                if (l.pie == k) labelled << l.slice;
            for (int i = 0; i < qMin<qsizetype>(biggest, order.size()); ++i)
                QVERIFY2(labelled.contains(order[i]), qPrintable(slices[order[i]].label));
        }
        // A name is shortened only where the chart has no room for it whole.
        QList<QList<TPieSlice>> slices;
        for (QPieSeries *p : pies) slices << w->Slices(p == w->P_URIAGE);
        const QString shortened = shortenedOnlyWithoutRoom(layout, slices, chart->legend()->font(), QRectF(QPointF(0, 0), chart->size()));
        QVERIFY2(shortened.isEmpty(), qPrintable(shortened));
        const QString labelled = labelledBiggestFirst(layout, slices);
        QVERIFY2(labelled.isEmpty(), qPrintable(labelled));
        if (both) {
            const QString one = oneSizeOneLine(layout);
            QVERIFY2(one.isEmpty(), qPrintable(one));
        }
        // The others are named in the list beside the chart.
        const QString listed = listNamesTheRest(*w, pies);
        QVERIFY2(listed.isEmpty(), qPrintable(listed));
        // A change of size undone before the chart settles leaves the
        // chart's texts as they are.
        const QList<QGraphicsItem *> items = chart->childItems();
        QGraphicsSimpleTextItem *first = nullptr;
        for (QGraphicsItem *i : items)
            for (QGraphicsItem *c : i->childItems())
                if (!first) first = dynamic_cast<QGraphicsSimpleTextItem *>(c);
        QVERIFY(first);
        first->setData(0, "kept");
        const QSizeF size = chart->size();
        chart->resize(size + QSizeF(10, 10));
        chart->resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(layout.size, chart->size());
        bool kept = false;
        for (QGraphicsItem *i : chart->childItems())
            for (QGraphicsItem *c : i->childItems()) kept |= c->data(0).toString() == "kept";
        QVERIFY(kept);
    }

    // Both pies in one picture: each titled by its series over it, a row in
    // the same colour in both and no two rows in one colour, an entry of the
    // legend naming its pie, texts apart, the bigger slices named first.
    void bothPiesPictures_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("sizes");
        QTest::newRow("merged at 1 %") << 1.0 << "5x4 10x8 15x10 30x20 5x40";
        QTest::newRow("merged at 3 %") << 3.0 << "10x8 15x10 30x20";
        QTest::newRow("merged at 0.5 %") << 0.5 << "10x8 30x20";
        QTest::newRow("221 slices") << 0.0 << "5x4 10x8 15x10 30x20";
    }
    void bothPiesPictures()
    {
        QFETCH(double, threshold);
        QFETCH(QString, sizes);
        sampleProducts(196);
        auto w = kosei(TRowDim::Syohin, november(), threshold);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->CB_P_SU->setChecked(true);
        const QList<QPieSeries *> pies{w->P_URIAGE, w->P_SU};
        const QList<QList<TPieSlice>> slices{w->Slices(true), w->Slices(false)};
        QHash<int, QRgb> colourOfRow;
        QHash<QRgb, int> rowOfColour;
        for (QPieSeries *pie : pies)
            for (QPieSlice *slice : pie->slices()) {
                const int row = slice->property("point").toInt();
                const QRgb colour = slice->color().rgb();
                QVERIFY2(colourOfRow.value(row, colour) == colour, qPrintable(slice->label() + " has two colours"));
                QVERIFY2(rowOfColour.value(colour, row) == row, qPrintable(slice->label() + " has another row's colour"));
                colourOfRow.insert(row, colour);
                rowOfColour.insert(colour, row);
            }
        auto *probe = new PictureProbe(w->Chart1->chart(), pies);
        QChart *chart = w->Chart1->chart();
        const qreal ascent = QFontMetricsF(chart->legend()->font()).ascent();
        for (const QString &size : sizes.split(' ')) {
            const int width = size.section('x', 0, 0).toInt(), height = size.section('x', 1, 1).toInt();
            const QString svg = grids->path() + "/pies.svg";
            QVERIFY(!Exporter::writeChartPng(chart, grids->path() + "/pies.png", width, height));
            QVERIFY(!Exporter::writeChartSvg(chart, svg, width, height));
            const TPieLayout layout = w->PictureLayout();
            QCOMPARE(layout.centres.size(), 2);
            const QList<SvgText> texts = SvgTexts(svg);
            QList<QRectF> boxes;
            for (int k = 0; k < 2; ++k) {
                const QRectF t = layout.titles.value(k);
                QVERIFY2(!t.isEmpty(), qPrintable(QString("%1: %2 has no title").arg(size, pies[k]->name())));
                const QPointF c = layout.centres[k];
                const qreal r = layout.radii[k];
                QVERIFY2(t.bottom() <= c.y() - r && t.right() > c.x() - r && t.left() < c.x() + r,
                         qPrintable(QString("%1: the title %2 is not over its pie").arg(size, pies[k]->name())));
                bool drawn = false;
                for (const SvgText &s : texts) drawn |= s.text == pies[k]->name() && QLineF(QPointF(s.x, s.y), QPointF(t.left(), t.top() + ascent)).length() < 0.5;
                QVERIFY2(drawn, qPrintable(QString("%1: %2 is not drawn as its title").arg(size, pies[k]->name())));
                boxes << t;
            }
            for (const TPieLabel &l : layout.labels) {
                const QString f = nameAndShare(slices[l.pie][l.slice], l.text);
                QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
                boxes << l.box;
            }
            for (const TPieLegendEntry &e : layout.legend) {
                const QString f = nameAndShare(slices[e.pie][e.slice], e.text, pies[e.pie]->name());
                QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
                boxes << e.box << e.swatch;
            }
            const QRectF picture(QPointF(0, 0), QSizeF(Exporter::chartPixelSize(width, height)));
            QString f = apart(layout, probe->pies, boxes, picture);
            QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
            f = biggerNamedFirst(layout, slices);
            QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
            f = filled(QImage(grids->path() + "/pies.png"), layout);
            QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
            f = labelledBiggestFirst(layout, slices);
            QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
            f = shortenedOnlyWithoutRoom(layout, slices, chart->legend()->font(), picture);
            QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
            // Side by side (in a picture wider than high) the two are of one
            // size, level, their titles on one line; the legend lists each
            // pie's entries together.
            if (width >= height) {
                f = oneSizeOneLine(layout);
                QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
            }
            f = groupedByPie(layout);
            QVERIFY2(f.isEmpty(), qPrintable(size + ": " + f));
        }
    }

    // The list beside the pie in a narrow window (221 products, nothing
    // merged): every entry keeps its share whole, the name gives way.
    void pieListKeepsShares_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("720 x 470") << 720 << 470;
        QTest::newRow("560 x 400") << 560 << 400;
    }
    void pieListKeepsShares()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        sampleProducts(196);
        auto w = kosei(TRowDim::Syohin, november(), 0);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->resize(width, height);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(w->PieLayout().size == w->Chart1->chart()->size());
        QVERIFY(w->LB_PIE_LEGEND->count() > 100);
        const QString listed = listNamesTheRest(*w, {w->P_URIAGE});
        QVERIFY2(listed.isEmpty(), qPrintable(listed));
        // The list is too narrow for some names: those are shortened.
        bool cut = false;
        for (int i = 0; i < w->LB_PIE_LEGEND->count(); ++i) cut |= w->LB_PIE_LEGEND->item(i)->text().contains(QChar(0x2026));
        QVERIFY(cut);
    }

    // The bar chart of a composition: store names level where they have
    // room; an axis shows only with its series.
    void compositionBars()
    {
        auto w = kosei(TRowDim::Tenpo, november());
        w->resize(1200, 600);
        w->PageControl1->setCurrentIndex(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        QChart *chart = w->Chart2->chart();
        auto *bottom = qobject_cast<TCategoryLabelsAxis *>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(bottom);
        QCOMPARE(bottom->labelsAngle(), 0);
        QVERIFY(bottom->labelsFont().pointSizeF() >= QFont().pointSizeF() - 1);
        auto axis = [&](Qt::Alignment side) -> QAbstractAxis * {
            for (QAbstractAxis *a : chart->axes(Qt::Vertical))
                if (a->alignment() == side) return a;
            return nullptr;
        };
        QVERIFY(axis(Qt::AlignLeft)->isVisible());
        QVERIFY(!axis(Qt::AlignRight)->isVisible());   // 数量 unticked
        // Its picture: each store's name one text, in the font the chart is drawn in.
        const QString svg = grids->path() + "/bars.svg";
        QVERIFY(!Exporter::writeChartSvg(chart, svg, 20, 10));
        QStringList drawn;
        for (const SvgText &t : SvgTexts(svg)) {
            QCOMPARE(t.family, ChartText::FontFamily());
            drawn << t.text;
        }
        QVERIFY2(drawn.contains("店05") && drawn.contains("店01"), qPrintable(drawn.join('|')));
        w->CB_S_SU->setChecked(true);
        QVERIFY(axis(Qt::AlignRight)->isVisible());
        w->CB_S_URIAGE->setChecked(false);
        QVERIFY(!axis(Qt::AlignLeft)->isVisible());
        QVERIFY(axis(Qt::AlignRight)->isVisible());
    }

    // The store bar chart in narrow pictures names every store whole: the
    // names turned, in a smaller font where that is what lets each of them
    // stand under its bar (5 x 4 cm), or in the chart's own font where the
    // picture is tall enough (5 x 40 cm); never one name of five, nor "駅…".
    void compositionBarsNameEveryStoreInNarrowPictures()
    {
        // Five stores as the sample's, and no revenue without a store.
        const QStringList names{"駅前店", "本店", "港町店", "青葉台店", "桜川店"};
        dm->c().exec("DELETE FROM T_URIAGE WHERE TENPO_ID IS NULL");
        QStringList stores{storeA, storeB};
        for (const char *cd : {"02", "03", "04"}) stores << dm->tenpo(QString::fromLatin1(cd));
        for (int i = 0; i < names.size(); ++i) {
            dm->c().exec("UPDATE T_TENPO SET TENPO_NAME = ? WHERE TENPO_ID = ?", {names[i], stores[i]});
            rec({2014, 11, 10}, stores[i], p1, c1, g1, 1, 5500000 - 700000 * i);
        }
        dm->lookup->Master_Open();
        auto w = kosei(TRowDim::Tenpo, november());
        w->PageControl1->setCurrentIndex(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QChart *chart = w->Chart2->chart();
        double plotWidth = 0;
        new PictureWatch(chart, [&] { plotWidth = chart->plotArea().width(); });
        double designSize = 0;   // of the names in a picture of the usual size
        for (const QSize cm : {QSize(20, 10), QSize(5, 4), QSize(5, 40)}) {
            const QString svg = grids->path() + QString("/bars-%1x%2.svg").arg(cm.width()).arg(cm.height());
            QVERIFY(!Exporter::writeChartSvg(chart, svg, cm.width(), cm.height()));
            QStringList drawn;
            double size = 0;
            for (const SvgText &t : SvgTexts(svg)) {
                drawn << t.text;
                if (t.text == names.first()) size = t.fontSize;
            }
            const QString all = QString("%1 x %2 cm: ").arg(cm.width()).arg(cm.height()) + drawn.join('|');
            for (const QString &name : names) QVERIFY2(drawn.count(name) == 1, qPrintable(all));
            for (const QString &t : std::as_const(drawn)) QVERIFY2(!t.contains(QChar(0x2026)) && !t.contains("..."), qPrintable(all));
            if (cm == QSize(20, 10)) designSize = size;
            // Tall enough to hold the names whole turned: they are no smaller
            // than the room of a bar across makes them (a line of the next
            // larger size would not fit it).
            if (cm == QSize(5, 40) && !qFuzzyCompare(size, designSize)) {
                const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
                QFont larger(ChartText::FontFamily());
                larger.setPointSizeF(size * 72 / dpi + 1);
                const double pitch = (plotWidth - 8) / names.size();
                QVERIFY2(QFontMetricsF(larger).height() > pitch,
                         qPrintable(QString("%1 px names in %2 px a bar").arg(size).arg(pitch)));
            }
        }
    }

    // The composition ratios: rows by amount, shares of the amount total
    // (negative ones too), the totals row without a share, and the charts.
    void compositions_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<QStringList>("rows");   // "code amount share"
        QTest::newRow("stores") << int(TRowDim::Tenpo) << QStringList{"05 80 50", "01 50 31.25", " 30 18.75"};
        QTest::newRow("major") << int(TRowDim::Class) << QStringList{"1 130 81.25", "2 50 31.25", " -20 -12.5"};
        QTest::newRow("products") << int(TRowDim::Syohin) << QStringList{"100 130 81.25", "200 50 31.25", "300 -20 -12.5"};
    }
    void compositions()
    {
        QFETCH(int, dim);
        QFETCH(QStringList, rows);
        auto w = kosei(TRowDim(dim), november(), 20);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const TDimNames n = DimNames(TRowDim(dim));
        QStringList got;
        for (int i = 0; i < w->Result()->DataRowCount(); ++i)
            got << QString("%1 %2 %3").arg(koseiValue(*w, i, n.cd).toString()).arg(koseiValue(*w, i, "URIAGE").toDouble())
                       .arg(koseiValue(*w, i, "KOSEIHI_URIAGE").toDouble());
        QCOMPARE(got, rows);
        const int totals = w->Result()->DataRowCount();
        QCOMPARE(koseiValue(*w, totals, n.name).toString(), QString("合　　　　計"));
        QCOMPARE(koseiValue(*w, totals, "URIAGE").toDouble(), 160.0);
        QCOMPARE(koseiValue(*w, totals, "SU").toDouble(), 7.0);
        QVERIFY(koseiValue(*w, totals, "KOSEIHI_URIAGE").isNull());
        QCOMPARE(w->DBGrid1->model()->index(0, w->DBGrid1->columnByFieldName("KOSEIHI_URIAGE")).data().toString(),
                 QString::number(koseiValue(*w, 0, "KOSEIHI_URIAGE").toDouble(), 'f', 1) + " %");
        // One bar and line point per data row; the amount pie merges the
        // items under 20 % (by absolute value) into "その他".
        QCOMPARE(w->P_URIAGE->count(), w->Slices(true).size());
        QCOMPARE(w->Slices(true).last().label, QString("その他"));
        QCOMPARE(w->Slices(true).last().point, totals);
        // A click on "その他" selects the totals row, and a double click opens nothing.
        int opened = 0;
        TReportWindow::RegisterDrillTarget("URIAGE", [&](QWidget *, const TDrillContext &) { ++opened; });
        w->P_SUDblClick(totals);
        QCOMPARE(w->CurrentRow(), totals);
        QCOMPARE(opened, 0);
        w->P_SUDblClick(0);
        QCOMPARE(opened, 1);
        // The revenue list of the third row (no store, no category, or the
        // product without category) sums to the row's amount.
        TReportWindow::RegisterDrillTarget("URIAGE", [](QWidget *source, const TDrillContext &c) { TF_uriage::DrillDown(source, c); });
        w->SelectCell(2, QString());
        w->A_URIAGE->trigger();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        QVERIFY(F_uriage);
        QCOMPARE(F_uriage->DBE_SUM_URIAGE->text().remove(','), QString::number(koseiValue(*w, 2, "URIAGE").toDouble()));
        w.reset();
        QVERIFY(!F_uriage);
    }

    // A run that stops on a bad period leaves the grid and the charts empty.
    void failedRunClearsTheCharts()
    {
        auto w = kosei(TRowDim::Tenpo, november());
        QVERIFY(w->P_URIAGE->count() > 0);
        // The pie as a picture.
        const QString svg = grids->path() + "/pie.svg";
        QVERIFY(!Exporter::writeChartSvg(w->Chart1->chart(), svg, 12, 9));
        QFile f(svg);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.readAll();
        QVERIFY2(head.contains("<svg"), head.left(300).constData());
        w->ConditionEditor = [](TKoseiWindow &t) {
            t.Committed.start = QDate();
            return true;
        };
        w->A_SQLExecute();
        QCOMPARE(prompts->texts().last(), QString("集計する期間が不正です。"));
        QVERIFY(!w->Result());
        QCOMPARE(w->P_URIAGE->count(), 0);
        QCOMPARE(w->P_SU->count(), 0);
        QVERIFY(w->L_JOKEN->text().isEmpty());
        QVERIFY(!w->DBGrid1->model());
        // With the period switched off every date counts.
        w->ConditionEditor = [](TKoseiWindow &t) {
            t.Committed.periodOn = false;
            return true;
        };
        w->A_SQLExecute();
        QCOMPARE(koseiValue(*w, w->Result()->DataRowCount(), "URIAGE").toDouble(), 170.0);
    }

    // From a cross tabulation into the composition ratios: by store for the
    // selected row, and of the own dimension for the selected store column;
    // the windows belong to the cross tabulation and go with it.
    void drillIntoCompositions()
    {
        auto w = cross(TRowDim::Class, november(false));
        const TPivotResult &p = pivot(*w);
        w->SelectCell(p.rowOfKey(c1), "COL" + storeB);
        w->A_KOSEI_TENPO->trigger();
        QVERIFY(F_kosei_tenpo && F_kosei_tenpo_sql);
        QVERIFY(F_kosei_tenpo->Result());
        QCOMPARE(koseiValue(*F_kosei_tenpo, F_kosei_tenpo->Result()->DataRowCount(), "URIAGE").toDouble(), 130.0);
        QVERIFY(F_kosei_tenpo->L_JOKEN->text().contains("大分類： 大1 「である」"));
        QCOMPARE(F_kosei_tenpo_sql->E_S_DATE->text(), QString("2014/11/01"));

        w->A_KOSEI->trigger();
        QVERIFY(F_kosei_class);
        QCOMPARE(F_kosei_class->Result()->DataRowCount(), 1);
        QCOMPARE(koseiValue(*F_kosei_class, 0, "CLASS_CD").toString(), QString("2"));
        // The totals row and the total column leave the dimension rows off.
        w->SelectCell(p.totalsRow(), "SU");
        w->A_KOSEI->trigger();
        QCOMPARE(koseiValue(*F_kosei_class, F_kosei_class->Result()->DataRowCount(), "URIAGE").toDouble(), 160.0);
        w->A_KOSEI_TENPO->trigger();
        QCOMPARE(F_kosei_tenpo->Result()->DataRowCount(), 3);
        w.reset();
        QVERIFY(!F_kosei_tenpo && !F_kosei_class && !F_kosei_tenpo_sql);
    }

    // Captions follow the company's words for store and product at each activation.
    void companyWords()
    {
        dm->c().exec("UPDATE T_KAISYA SET TENPO_NAME = '部門', SYOHIN_NAME = '品目'");
        dm->lookup->RefreshKaisya();
        auto w = cross(TRowDim::Syohin, november());
        w->Activated();
        QCOMPARE(w->windowTitle(), QString("品目・部門別集計表"));
        QCOMPARE(w->A_KOSEI_TENPO->text(), QString("部門別構成比(&T)"));
        QCOMPARE(w->A_KOSEI->text(), QString("品目別構成比(&S)"));
        QCOMPARE(w->DBGrid1->columnTitle(1), QString("品目"));
        auto k = kosei(TRowDim::Tenpo, november());
        k->Activated();
        QCOMPARE(k->windowTitle(), QString("部門別構成比"));
        QCOMPARE(k->DBGrid1->columnTitle(1), QString("部門"));
    }

    // The dialogs of the family: rows, value kind, graph group.
    void dialogs()
    {
        TF_cross_group_sql cg(nullptr);
        QVERIFY(!cg.RowCheck(CondRow::Tenpo) && cg.RowCheck(CondRow::Class) && !cg.RowCheck(CondRow::Group) && cg.RB_URIAGE);
        QVERIFY(!cg.CheckBox1);
        TF_kosei_class_sql kc(nullptr);
        QVERIFY(kc.CheckBox1 && kc.RowCheck(CondRow::Tenpo) && !kc.RowCheck(CondRow::Class) && !kc.RB_URIAGE);
        QCOMPARE(kc.CommittedThreshold(), 1.0);
        kc.E_MATOME->setValue(5);
        kc.CB_MATOME->setChecked(false);
        QVERIFY(!kc.E_MATOME->isEnabled());
        QTimer::singleShot(0, &kc, [&kc] { kc.A_COMMITExecute(); });
        kc.exec();
        QVERIFY(kc.COMMIT_FLG);
        QCOMPARE(kc.CommittedThreshold(), 0.0);
    }

    // The graph group's caption ends in "(&G)": a mnemonic, not text. The
    // label names the check box, and Alt+G toggles it; no label of the
    // dialog shows a mnemonic without a control to reach.
    void mergeCaptionMnemonic()
    {
        TF_kosei_syohin_sql d(nullptr);
        QCOMPARE(d.L_MATOME->text(), QString("% 以下の項目をまとめる(&G)"));
        QCOMPARE(d.L_MATOME->buddy(), d.CB_MATOME);
        for (QLabel *l : d.findChildren<QLabel *>())
            if (l->text().contains(QRegularExpression("\\(&.\\)"))) QVERIFY2(l->buddy(), qPrintable(l->text()));
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.E_MATOME->setFocus();
        QVERIFY(d.CB_MATOME->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(!d.CB_MATOME->isChecked());
        QCOMPARE(QApplication::focusWidget(), d.CB_MATOME);
        QVERIFY(!d.E_MATOME->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(d.CB_MATOME->isChecked());
        QVERIFY(d.E_MATOME->isEnabled());
    }

    // No two slices of a pie share a colour, however many a pie has, and the
    // merged slice "その他" has a colour of its own (grey, which no other slice gets).
    void pieColoursDistinct()
    {
        QSet<QRgb> seen;
        for (int i = 0; i < 3000; ++i) {
            const QColor c = PieSliceColor(i);
            QVERIFY2(!seen.contains(c.rgb()), qPrintable(QString("slice %1 repeats %2").arg(i).arg(c.name())));
            seen.insert(c.rgb());
            QVERIFY2(c.hsvSaturation() > 80, qPrintable(QString("slice %1 is grey: %2").arg(i).arg(c.name())));
        }
        QVERIFY(!seen.contains(PieMergedColor().rgb()));
        QCOMPARE(PieMergedColor().hsvSaturation(), 0);

        // A pie of 40 products, the small ones merged (threshold 1 %).
        for (int i = 0; i < 40; ++i) {
            const QString p = dm->syohin(QString("9%1").arg(i, 2, 10, QChar('0')), c1, g1);
            rec({2014, 11, 10}, storeA, p, c1, g1, 1, i < 30 ? 3000.0 - 50 * i : 10.0);
        }
        dm->lookup->Master_Open();
        auto w = kosei(TRowDim::Syohin, november(), 1);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const QList<QPieSlice *> slices = w->P_URIAGE->slices();
        QVERIFY(slices.size() > 20);
        QVERIFY(slices.last()->label().startsWith("その他"));
        QCOMPARE(slices.last()->color(), PieMergedColor());
        QSet<QRgb> pie;
        for (QPieSlice *sl : slices) pie.insert(sl->color().rgb());
        QCOMPARE(pie.size(), slices.size());
    }

    // The list beside the pie names each slice without a label in full at
    // the window's first size: product names as long as the sample's.
    void pieLegendShowsWholeNames()
    {
        const QStringList names{"第3のビール 350ml(6本パック)", "ビール 500ml(6本パック)", "発泡酒 350ml(6本パック)",
                                "本醸造酒 1.8L", "いちご 1パック"};
        for (int i = 0; i < 36; ++i) {
            const QString p = dm->syohin(QString("9%1").arg(i, 2, 10, QChar('0')), c1, g1);
            dm->c().exec("UPDATE T_SYOHIN SET SYOHIN_NAME = ? WHERE SYOHIN_ID = ?", {names[i % names.size()] + QString::number(i), p});
            rec({2014, 11, 10}, storeA, p, c1, g1, 1, i < 2 ? 100000.0 : 500.0 + i);
        }
        dm->lookup->Master_Open();
        auto w = std::make_unique<TKoseiWindow>(nullptr, TRowDim::Syohin);
        w->ConditionEditor = [](TKoseiWindow &t) {
            t.Committed = november();
            t.Threshold = 0;
            t.HasCommitted = true;
            return true;
        };
        w->A_SQLExecute();
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        QListWidget *l = w->LB_PIE_LEGEND;
        QVERIFY(l->isVisible());
        QVERIFY(l->count() > 10);
        // Each row as the list draws it (swatch, margins and the whole name)
        // fits in the list's visible width.
        const QFontMetrics fm(l->font());
        for (int i = 0; i < l->count(); ++i) {
            QListWidgetItem *item = l->item(i);
            const int needed = l->sizeHintForIndex(l->model()->index(i, 0)).width();
            QVERIFY(needed > fm.horizontalAdvance(item->text()));
            QVERIFY2(needed <= l->viewport()->width(),
                     qPrintable(QString("%1: %2 of %3").arg(item->text()).arg(needed).arg(l->viewport()->width())));
            QVERIFY(item->toolTip().isEmpty());
        }
        // The chart beside the list has no room for the biggest slice's
        // label beside the pie, but above or below it.
        bool biggest = false;
        for (const TPieLabel &label : w->PieLayout().labels) biggest |= label.slice == 0 && label.text == wholeText(w->Slices(true)[0]);
        QVERIFY(biggest);
        QVERIFY2(w->P_URIAGE->pieSize() > 0.3, qPrintable(QString::number(w->P_URIAGE->pieSize())));
        // Where the page has no room for the names, they end in an ellipsis
        // and show whole as their tooltips.
        w->resize(420, 400);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(l->textElideMode(), Qt::ElideRight);
        QCOMPARE(l->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        bool cut = false;
        for (int i = 0; i < l->count(); ++i) {
            QListWidgetItem *item = l->item(i);
            // The row ends at the list's edge.
            QVERIFY(l->visualItemRect(item).width() <= l->viewport()->width());
            cut = cut || item->text().contains(QChar(0x2026));
        }
        QVERIFY(cut);
        const QString listed = listNamesTheRest(*w, {w->P_URIAGE});
        QVERIFY2(listed.isEmpty(), qPrintable(listed));
    }
};

QTEST_MAIN(TestCrossTab)
#include "tst_crosstab.moc"
