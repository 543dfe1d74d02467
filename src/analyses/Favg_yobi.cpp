/*
 * Sums the revenue per weekday in one grouped query, divides by the calendar days of each weekday
 * and shows the averages in a grid and a chart. BuildResult checks the committed conditions, opens
 * the dataset on the statement from Sql and has Complete fill in day counts, averages and order.
 * ResultShown then redraws the chart, which reads the finished rows through Data. The index into
 * WeekdayNames ties the parts together, as DayCounts and SORT_ID follow the same order.
 */
#include "analyses/Favg_yobi.h"

#include "analyses/AnalysisMath.h"
#include "analyses/Favg_yobi_sql.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdbsyukei.h"
#include "data/Dataset.h"
#include "tallies/DatasetResult.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QSplitter>
#include <QValueAxis>

TF_avg_yobi *F_avg_yobi = nullptr;

namespace {

TReportWindow::Def def()
{
    TReportWindow::Def d;
    d.WindowName = QStringLiteral("F_avg_yobi");
    d.Kind = QStringLiteral("AVG_YOBI");
    d.Caption = QStringLiteral("曜日別平均");
    d.Title = QStringLiteral("【曜日別平均】");
    d.MenuCaption = QStringLiteral("曜日別平均(&A)");
    d.TwoGrids = false;
    d.TitleHeight = 18;
    d.StatusHint = QString();
    d.FitField = QStringLiteral("NISSU");
    return d;
}

} // namespace

TF_avg_yobi::TF_avg_yobi(QWidget *owner)
    : TChartReportWindow(owner, def(), F_avg_yobi_sql, [] {
          delete F_avg_yobi_sql;
          F_avg_yobi_sql = nullptr;
      })
{
    // The chart takes the room; the grid keeps 265 pixels at the right.
    AddWidePane(Chart1, 265);
    P_GRID->setMinimumWidth(265);
    SetKeyColumns({GridColumn("YOBI", QStringLiteral("曜日"), 50, true), GridColumn("AVG_URIAGE", QStringLiteral("平均売上"), 80),
                   GridColumn("AVG_SU", QStringLiteral("平均数量"), 60), GridColumn("NISSU", QStringLiteral("日数"), 50)});
    AxisLeft->setTitleText(QStringLiteral("売上"));
    AxisRight->setTitleText(QStringLiteral("数量"));
    // There is no result yet, so this sets up two empty series, with the quantity line hidden,
    // until the first run.
    GRAPH_DRAW();
}

TF_avg_yobi::~TF_avg_yobi()
{
    if (F_avg_yobi == this) F_avg_yobi = nullptr;
}

Dataset *TF_avg_yobi::Data() const
{
    // The cast also yields nullptr when there is no result, so callers have to test for it.
    auto *r = dynamic_cast<TDatasetResult *>(Result());
    return r ? &r->Data() : nullptr;
}

const std::array<QString, 7> &TF_avg_yobi::WeekdayNames()
{
    // Complete finds the rows by these texts, so they must equal the stored YOBI values. Index i
    // also picks the day count i and gives SORT_ID i + 1, so the order must stay Sunday first.
    static const std::array<QString, 7> names{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                                              QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                                              QStringLiteral("土")};
    return names;
}

std::array<int, 7> TF_avg_yobi::DayCounts(const QDate &start, const QDate &end)
{
    std::array<int, 7> n{};
    if (!start.isValid() || !end.isValid() || start > end) return n;
    // daysTo leaves out the start day, hence the 1: a period that starts and ends on the same day
    // has one day.
    const qint64 days = start.daysTo(end) + 1;
    const int first = start.dayOfWeek() % 7;   // Sunday 0 ... Saturday 6
    // Each weekday gets the full weeks, and the first days % 7 weekdays from the start one more.
    // Wednesday to the Friday of the next week is 10 days: first is 3, 10 / 7 is 1 and the rest 3,
    // so Wednesday, Thursday and Friday get 2 and the others 1.
    for (int i = 0; i < 7; ++i) n[size_t((first + i) % 7)] = int(days / 7 + (i < days % 7 ? 1 : 0));
    return n;
}

QString TF_avg_yobi::Sql(const TConditions &c, TConditionSql *conditions)
{
    TConditions p = c;
    // The sums are divided by the days of the period, so they must be limited to that period even
    // when the conditions come with it switched off.
    p.periodOn = true;
    *conditions = BuildConditionSql(p, QStringLiteral("U"));
    if (!conditions->ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));
    return QStringLiteral("SELECT U.YOBI, SUM(U.SU) AS SU, SUM(U.URIAGE) AS URIAGE FROM T_URIAGE U WHERE ")
           + conditions->text + QStringLiteral(" GROUP BY U.YOBI ORDER BY 1 NULLS FIRST");
}

void TF_avg_yobi::Complete(Dataset &ds, const QDate &start, const QDate &end)
{
    const std::array<int, 7> counts = DayCounts(start, end);
    const auto &names = WeekdayNames();
    // A weekday without revenue has no group in the query result; it gets a row here so that the
    // table and chart still show it.
    for (const QString &name : names)
        if (!ds.locate(QStringLiteral("YOBI"), name)) {
            ds.append();
            ds.fieldByName(QStringLiteral("YOBI")).setValue(name);
            ds.post();
        }
    // The references are fetched once and stand for the fields of whichever record locate makes
    // current in the loop.
    Field &nissu = ds.fieldByName(QStringLiteral("NISSU"));
    Field &sortId = ds.fieldByName(QStringLiteral("SORT_ID"));
    Field &avgSu = ds.fieldByName(QStringLiteral("AVG_SU"));
    Field &avgUriage = ds.fieldByName(QStringLiteral("AVG_URIAGE"));
    Field &su = ds.fieldByName(QStringLiteral("SU"));
    Field &uriage = ds.fieldByName(QStringLiteral("URIAGE"));
    for (size_t i = 0; i < names.size(); ++i) {
        // Rows are matched by name, so a row whose YOBI is none of the seven names gets no day
        // count, average or SORT_ID here.
        if (!ds.locate(QStringLiteral("YOBI"), names[i])) continue;
        ds.edit();
        nissu.setValue(counts[i]);
        sortId.setValue(int(i) + 1);
        // A period shorter than a week leaves some weekdays with 0 days; their averages stay unset
        // instead of dividing by zero.
        if (counts[i] != 0) {
            avgSu.setAsMoney(AnalysisMath::Divide(su.asMoney(), counts[i]));
            avgUriage.setAsMoney(AnalysisMath::Divide(uriage.asMoney(), counts[i]));
        }
        ds.post();
    }
    ds.setIndexFieldNames(QStringLiteral("SORT_ID"));
    ds.first();
}

std::unique_ptr<TReportResult> TF_avg_yobi::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_syukei) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    const TConditions c = Committed;
    // The period is always in force.
    if (!c.start.isValid() || !c.end.isValid()) throw TPeriodError(QStringLiteral("日付が不正です。"));
    std::unique_ptr<Dataset> ds = DM_db_syukei->NewResult(QStringLiteral("AVG_YOBI"));
    TConditionSql sql;
    // Sql also fills the condition result, whose values applyTo binds two lines below, so it has
    // to run first.
    ds->setCommandText(Sql(c, &sql));
    ds->clearParams();
    sql.applyTo(*ds);
    // Kept in a named variable so that it lasts through open and Complete; a temporary would end
    // on this line.
    const auto quiet = QuietWhileFilled(*ds);
    ds->open(DM_db_syukei->connection());
    Complete(*ds, c.start, c.end);
    auto r = std::make_unique<TDatasetResult>(std::move(ds), QStringLiteral("YOBI"), false);
    TConditions line = c;
    // The period must be on here, or the line would not begin with the four characters that mid(4)
    // cuts off and the cut would take other text.
    line.periodOn = true;
    // The period is named "集計期間" here: the line starts with "日付： ".
    r->ConditionLine = QStringLiteral("集計期間： ") + line.conditionLine(TenpoWord(), SyohinWord()).mid(4);
    return r;
}

void TF_avg_yobi::ResultShown()
{
    SB_Panel1->clear();
    GRAPH_DRAW();
}

void TF_avg_yobi::GRAPH_DRAW()
{
    // Read before S_SU is pointed at the new line further down; before the first drawing it is
    // null, which counts as hidden.
    const bool quantitiesShown = S_SU && S_SU->isVisible();
    QList<qreal> amounts;
    QList<QPointF> points;
    QStringList labels;
    if (Dataset *ds = Data()) {
        const int fYobi = ds->fieldIndex(QStringLiteral("YOBI")), fU = ds->fieldIndex(QStringLiteral("AVG_URIAGE"));
        const int fS = ds->fieldIndex(QStringLiteral("AVG_SU"));
        for (int row = 0; row < ds->recordCount(); ++row) {
            // A bar category axis keeps distinct labels only, so an empty or repeated name is
            // lengthened with zero-width spaces until it is unique, without looking different.
            QString label = ds->valueAt(row, fYobi).toString();
            while (labels.contains(label) || label.isEmpty()) label += QChar(0x200B);
            labels << label;
            amounts << ds->valueAt(row, fU).toDouble();
            const qreal q = ds->valueAt(row, fS).toDouble();
            // The size before the append is the row's index, which puts each point over the bar of
            // the same category.
            points << QPointF(points.size(), q);
        }
    }
    auto *bars = new QBarSeries;
    bars->setObjectName(QStringLiteral("S_URIAGE"));
    bars->setName(QStringLiteral("売上"));
    auto *set = new QBarSet(QStringLiteral("売上"));
    set->setColor(QColor(255, 128, 0));
    set->append(amounts);
    bars->append(set);
    bars->setLabelsVisible(false);
    auto *line = new QLineSeries;
    line->setObjectName(QStringLiteral("S_SU"));
    line->setName(QStringLiteral("数量"));
    QPen pen(QColor(0, 0, 160));
    pen.setWidth(2);
    line->setPen(pen);
    line->setPointsVisible(true);
    line->append(points);
    S_URIAGE = bars;
    S_SU = line;
    // The quantities stay as the user left them (hidden at start).
    line->setVisible(quantitiesShown);
    SetSeries(bars, line, labels);
    // The grid lines depend on which of the new series are visible, so they are set after each
    // drawing and not only on a legend click.
    Chart1ClickLegend();
}

void TF_avg_yobi::Chart1ClickLegend()
{
    // With both series shown neither axis draws grid lines, since two scales would overlap; with
    // the quantities alone the right axis draws them.
    const bool both = S_URIAGE && S_URIAGE->isVisible() && S_SU && S_SU->isVisible();
    AxisRight->setGridLineVisible(!both);
    // The amounts alone: the right axis goes with the quantities, the left one draws the grid.
    AxisLeft->setGridLineVisible(S_URIAGE && S_URIAGE->isVisible() && !(S_SU && S_SU->isVisible()));
}

void TF_avg_yobi::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    // The base style comes first because the background and text colours set below have to
    // override it.
    TReportWindow::StyleCell(grid, index, st);
    if (st.current) {
        st.background = SettingColor(&TDM_p::SELECT_GRID_COLOR, 16771281);
        const bool on = grid->hasFocus();
        st.frameTop = st.frameBottom = on;
        // The side lines go on the first and last column only, so the cells together frame the
        // whole row, and only while the grid has the focus.
        st.frameLeft = on && st.gridColumn == 0;
        st.frameRight = on && st.gridColumn == grid->gridColumnCount() - 1;
        st.frameColor = SettingColor(&TDM_p::SELECT_GRID_BORDER_COLOR, 15247206);
    } else {
        st.background = grid->palette().color(QPalette::Base);
    }
    st.text = grid->palette().color(QPalette::Text);
}
