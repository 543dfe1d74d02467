/*
 * Ranks products by their share of revenue and shows them as a Pareto chart and a table.
 * BuildResult runs one grouped query under the committed conditions, and Complete walks its rows
 * from the highest amount down to fill in shares, running shares and ranks before it adds the
 * totals row, sorts and filters. ResultShown then redraws the chart from the finished rows.
 * GRAPH_DRAW notes the dataset row behind each bar in m_barRows, through which clicks find their
 * row. Drill-downs read the conditions stored with the result, not the latest committed ones.
 */
#include "analyses/Fabc_syohin.h"

#include "analyses/AnalysisMath.h"
#include "analyses/Fabc_syohin_sql.h"
#include "core/ChartAxes.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdbsyukei.h"
#include "data/Dataset.h"
#include "tallies/DatasetResult.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QSet>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStatusBar>
#include <QTabWidget>
#include <QLabel>
#include <QValueAxis>
#include <QVBoxLayout>

TF_abc_syohin *F_abc_syohin = nullptr;

namespace {

// Marks the totals row: Complete writes it as the product id and GRAPH_DRAW skips the row that
// carries it. No real product may use this id.
const QString kTotalsId = QStringLiteral("9999999999");

TReportWindow::Def def()
{
    TReportWindow::Def d;
    d.WindowName = QStringLiteral("F_abc_syohin");
    d.Kind = QStringLiteral("ABC_SYOHIN");
    d.Caption = QStringLiteral("ABC分析");
    d.Title = QStringLiteral("【ABC分析】");
    d.MenuCaption = QStringLiteral("ABC分析(&A)");
    d.TwoGrids = false;
    d.TitleHeight = 30;
    d.StatusHint = QStringLiteral("行ダブルクリックで売上明細表示");
    d.FitField = QStringLiteral("SU");
    return d;
}

// The result of a run with the conditions it was run for, which the drill reads.
class TAbcResult : public TDatasetResult {
public:
    TAbcResult(std::unique_ptr<Dataset> ds, const TConditions &c, bool zero)
        : TDatasetResult(std::move(ds), QStringLiteral("SYOHIN_ID")), Conditions(c), Zero(zero)
    {
    }
    // A copy, so a later commit cannot change what a drill from the result on screen selects.
    TConditions Conditions;
    // The CommittedZero of the run; when true, products without revenue get a bar too.
    bool Zero;
};

// Strong colours for bars, pale ones for table rows. Any rank other than A or B, an empty one
// included, gets the colour of C.
QColor rankColor(const QString &rank, bool bar)
{
    if (rank == QLatin1String("A")) return bar ? QColor(0, 128, 0) : QColor(217, 255, 208);
    if (rank == QLatin1String("B")) return bar ? QColor(255, 255, 0) : QColor(253, 255, 187);
    return bar ? QColor(255, 0, 0) : QColor(255, 215, 206);
}

} // namespace

// The dialog's global is read here, so the dialog must exist before the window. The lambda handed
// to the base deletes it and clears the global, so that no dangling pointer is left.
TF_abc_syohin::TF_abc_syohin(QWidget *owner)
    : TChartReportWindow(owner, def(), F_abc_syohin_sql, [] {
          delete F_abc_syohin_sql;
          F_abc_syohin_sql = nullptr;
      })
{
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択している項目の売上明細を表示します。"),
                              [this] { A_URIAGEExecute(); }, true);
    A_SYOHIN_NAME = new QAction(this);
    A_SYOHIN_NAME->setObjectName(QStringLiteral("A_SYOHIN_NAME"));
    connect(A_SYOHIN_NAME, &QAction::triggered, this, [this] { ApplyCaptions(); });

    // The Pareto chart on the first page, the table on the second.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *l1 = new QVBoxLayout(TabSheet1);
    l1->setContentsMargins(0, 0, 0, 0);
    // Chart1 already exists because the base was constructed without ownCharts. It and the base's
    // P_GRID move into the two pages here.
    l1->addWidget(Chart1);
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *l2 = new QVBoxLayout(TabSheet2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(P_GRID);
    PageControl1->addTab(TabSheet1, QStringLiteral("パレート図(&P)"));
    PageControl1->addTab(TabSheet2, QStringLiteral("ABC分析表(&A)"));
    PageControl1->setCurrentIndex(0);
    Splitter1->addWidget(PageControl1);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        // StyleCell frames the current row only while the grid has the focus, so showing the table
        // page hands it over.
        if (i == 1) DBGrid1->setFocus();
    });

    // The same field in which Complete writes the caption of the totals row.
    DBGrid1->setTotalsCaptionField(QStringLiteral("SYOHIN_NAME"));
    DBGrid1->setToolTip(def().StatusHint);
    SetKeyColumns({GridColumn("ACTIVE_FLG", QStringLiteral("販売"), 30, true), GridColumn("SYOHIN_CD", QStringLiteral("コードNo"), 70, true),
                   GridColumn("SYOHIN_NAME", QStringLiteral("商品名"), 180),
                   GridColumn("CLASS_CD", QStringLiteral("大分類;コードNo"), 70, true, false),
                   GridColumn("CLASS_NAME", QStringLiteral("大分類"), 120),
                   GridColumn("GROUP_CD", QStringLiteral("小分類;コードNo"), 70, true, false),
                   GridColumn("GROUP_NAME", QStringLiteral("小分類"), 120), GridColumn("SU", QStringLiteral("数量"), 70),
                   GridColumn("URIAGE", QStringLiteral("売上"), 80), GridColumn("KOSEIHI", QStringLiteral("構成比"), 60),
                   GridColumn("KOSEIHI_RUIKEI", QStringLiteral("累計"), 60), GridColumn("RANK", QStringLiteral("ランク"), 50, true)});
    // At start only the right axis draws grid lines.
    AxisBottom->setLabelsAngle(-90);
    AxisLeft->setTitleText(QStringLiteral("売上"));
    // The state Chart1ClickLegend also sets while both series are shown.
    AxisLeft->setGridLineVisible(false);
    AxisRight->setTitleText(QStringLiteral("構成比累計 (%)"));
    // The cumulative share ends at 100 %, and its steps fall on the grid
    // lines of the amounts.
    RightAxisShare = true;
    // This and RightAxisShare must be set before the first GRAPH_DRAW, whose SetSeries call scales
    // both axes.
    ChartAxes::ShareSteps(AxisLeft, AxisRight);
    // Without a result this draws empty series, so the legend and axes are in place before the
    // first run.
    GRAPH_DRAW();
}

TF_abc_syohin::~TF_abc_syohin()
{
    // Clears the global only when it still points here, so that another window's pointer is left
    // alone.
    if (F_abc_syohin == this) F_abc_syohin = nullptr;
}

void TF_abc_syohin::CommittedHook()
{
    // Runs only after a commit of the dialog. A ConditionEditor bypasses it and has to set
    // CommittedZero itself.
    if (auto *d = qobject_cast<TF_abc_syohin_sql *>(Dialog())) CommittedZero = d->CommittedZero();
}

Dataset *TF_abc_syohin::Data() const
{
    // Null until a run has delivered a result. The dataset belongs to that result, so callers must
    // not keep the pointer across runs.
    auto *r = dynamic_cast<TAbcResult *>(Result());
    return r ? &r->Data() : nullptr;
}

// ---- the run ------------------------------------------------------------------------------------

QString TF_abc_syohin::Sql(const TConditions &c, TConditionSql *revenue, TConditionSql *product)
{
    // The period, store and remarks decide which revenue records count; the
    // categories are the product's own.
    TConditions r = c;
    // Class and group move to the product condition below; the syohin condition is applied to
    // neither side.
    r.klass.on = r.group.on = r.syohin.on = false;
    TConditions p;
    // The product side has no date to test, so only class and group are taken over.
    p.periodOn = false;
    p.klass = c.klass;
    p.group = c.group;
    *revenue = BuildConditionSql(r, QStringLiteral("U"));
    *product = BuildConditionSql(p, QStringLiteral("S"));
    // Stops before any statement is built from a condition that could not be resolved.
    if (!revenue->ok || !product->ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));
    // The revenue conditions stand in the join's ON part, not in WHERE: a product without matching
    // records stays in the result with NULL sums, where a WHERE test on U would drop it. Each
    // group is one product, so MAX merely returns its single value. ORDER BY goes by position (12
    // is the revenue sum, 6 the class code, 9 the group code, 3 the product code), so adding or
    // moving a column means renumbering it.
    return QStringLiteral(
               "SELECT S.SYOHIN_ID, MAX(S.ACTIVE_FLG) AS ACTIVE_FLG, MAX(S.SYOHIN_CD) AS SYOHIN_CD, "
               "MAX(S.SYOHIN_NAME) AS SYOHIN_NAME, MAX(S.CLASS_ID) AS CLASS_ID, MAX(C.CLASS_CD) AS CLASS_CD, "
               "MAX(C.CLASS_NAME) AS CLASS_NAME, MAX(S.GROUP_ID) AS GROUP_ID, MAX(G.GROUP_CD) AS GROUP_CD, "
               "MAX(G.GROUP_NAME) AS GROUP_NAME, SUM(U.SU) AS SU, SUM(U.URIAGE) AS URIAGE "
               "FROM T_SYOHIN S LEFT OUTER JOIN T_URIAGE U ON S.SYOHIN_ID = U.SYOHIN_ID")
           + revenue->andText()
           + QStringLiteral(" LEFT OUTER JOIN T_CLASS C ON S.CLASS_ID = C.CLASS_ID"
                            " LEFT OUTER JOIN T_GROUP G ON S.GROUP_ID = G.GROUP_ID"
                            " WHERE S.SYOHIN_ID IS NOT NULL")
           + product->andText()
           // Products without revenue (a NULL sum) first, so that they are
           // walked last; ties by category codes, then by product code.
           + QStringLiteral(" GROUP BY S.SYOHIN_ID ORDER BY 12 NULLS FIRST, 6 NULLS FIRST, 9 NULLS FIRST, 3, 1");
}

// Both limits are inclusive: 70 is still A, 70.0001 is B, 90 is B and anything above is C. The
// cumulative share includes the product's own, so a first product with 75 % starts at B.
QString TF_abc_syohin::RankOf(Money cumulative)
{
    if (cumulative <= Money::fromInt(70)) return QStringLiteral("A");
    if (cumulative <= Money::fromInt(90)) return QStringLiteral("B");
    return QStringLiteral("C");
}

// Expects an open dataset in the order of Sql, lowest revenue first. The steps depend on each
// other: totals first because shares divide by them, then shares, then the totals row, and the
// sort and filter last.
void TF_abc_syohin::Complete(Dataset &ds)
{
    // Taken before the totals row is appended, so neither loop counts that row.
    const int n = ds.recordCount();
    const int fSu = ds.fieldIndex(QStringLiteral("SU")), fUriage = ds.fieldIndex(QStringLiteral("URIAGE"));
    // Totals: the rows' values with their decimals.
    Money su, uriage;
    for (int i = 0; i < n; ++i) {
        su += Money::fromVariant(ds.valueAt(i, fSu));
        uriage += Money::fromVariant(ds.valueAt(i, fUriage));
    }
    // Shares and ranks, from the highest amount down (the last row first).
    if (!uriage.isZero()) {
        // Percent divides by the total, so with a zero total this block is skipped and shares,
        // ranks and SORT_ID stay unset.
        Field &sortId = ds.fieldByName(QStringLiteral("SORT_ID"));
        Field &share = ds.fieldByName(QStringLiteral("KOSEIHI"));
        Field &cumulativeField = ds.fieldByName(QStringLiteral("KOSEIHI_RUIKEI"));
        Field &rank = ds.fieldByName(QStringLiteral("RANK"));
        Money cumulative;
        // Walks up from the last row. Amounts 50, 150, 200 and 600 of 1000 give, from the end, 60
        // (A), 80 (B), 95 (C) and 100 (C). No sort or filter is set yet, so i keeps meaning the
        // same row while rows are posted.
        for (int i = n - 1; i >= 0; --i) {
            const Money s = AnalysisMath::Percent(Money::fromVariant(ds.valueAt(i, fUriage)), uriage);
            // Adds rounded shares, so the end can miss 100 slightly: three equal products give
            // 33.3333 each and 99.9999 together.
            cumulative += s;
            // Record numbers start at 1, row indexes at 0.
            ds.setRecNo(i + 1);
            ds.edit();
            // Tests the rounded share: revenue of 1 in 10,000,000 is 0.00001 %, rounds to zero and
            // sorts with the products that have no share.
            sortId.setValue(s.isZero() ? 1 : 0);
            share.setAsMoney(s);
            cumulativeField.setAsMoney(cumulative);
            rank.setValue(RankOf(cumulative));
            ds.post();
        }
    }
    ds.append();
    ds.fieldByName(QStringLiteral("SORT_ID")).setValue(1);
    ds.fieldByName(QStringLiteral("SYOHIN_ID")).setValue(kTotalsId);
    ds.fieldByName(QStringLiteral("SYOHIN_NAME")).setValue(QStringLiteral("合　　　　計"));
    // Summed before the filter is set, so the quantities of products hidden below are still
    // included.
    ds.fieldByName(QStringLiteral("SU")).setAsMoney(su);
    ds.fieldByName(QStringLiteral("URIAGE")).setAsMoney(uriage);
    ds.fieldByName(QStringLiteral("TOTAL_FLG")).setValue(1);
    ds.post();

    // Rising cumulative share, then the products without a share, the totals
    // row last; discontinued products without a share hidden.
    ds.setIndexFieldNames(QStringLiteral("TOTAL_FLG;SORT_ID;KOSEIHI_RUIKEI;CLASS_CD;GROUP_CD;SYOHIN_CD"));
    // Looked up once, since the filter runs for every row. The fields belong to the dataset that
    // holds the filter, so the captured pointers live as long as it does.
    Field *active = ds.findField(QStringLiteral("ACTIVE_FLG"));
    Field *share = ds.findField(QStringLiteral("KOSEIHI"));
    Field *total = ds.findField(QStringLiteral("TOTAL_FLG"));
    // A filled ACTIVE_FLG marks a discontinued product. Such a row stays only with a share other
    // than zero; the last test keeps the totals row whatever its other fields hold.
    ds.setFilter([active, share, total](Dataset &) {
        return active->isNull() || active->asString().isEmpty() || (!share->isNull() && !share->asMoney().isZero())
               || total->asInteger() == 1;
    });
    ds.setFiltered(true);
    // The edits and the append moved the cursor, so it is put back on the first row in the new
    // order.
    ds.first();
}

// Reports failure by throwing, never by returning null. The result is handed over only after
// Complete has finished, so a failed run yields no half-filled one.
std::unique_ptr<TReportResult> TF_abc_syohin::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_syukei) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    // One copy serves the statement, the stored result and the condition line, so the three cannot
    // differ.
    const TConditions c = Committed;
    // The dates matter only while the period is switched on.
    if (c.periodOn && (!c.start.isValid() || !c.end.isValid())) throw TPeriodError(QStringLiteral("日付が不正です。"));
    std::unique_ptr<Dataset> ds = DM_db_syukei->NewResult(QStringLiteral("ABC_SYOHIN"));
    TConditionSql revenue, product;
    ds->setCommandText(Sql(c, &revenue, &product));
    ds->clearParams();
    // Sql has filled both condition sets by now; their values are bound to the one statement that
    // contains both texts, before it is opened.
    revenue.applyTo(*ds);
    product.applyTo(*ds);
    // Held until the function returns, so it spans the open and all of Complete's edits. Moving ds
    // into the result moves only the pointer; the dataset it was made for stays where it is.
    const auto quiet = QuietWhileFilled(*ds);
    ds->open(DM_db_syukei->connection());
    Complete(*ds);
    auto r = std::make_unique<TAbcResult>(std::move(ds), c, CommittedZero);
    r->ConditionLine = c.conditionLine(TenpoWord(), SyohinWord());
    return r;
}

void TF_abc_syohin::ResultShown()
{
    SB_Panel1->clear();
    // Reads the rows through Result(), so the new result must already be in place.
    GRAPH_DRAW();
}

// ---- the chart ----------------------------------------------------------------------------------

void TF_abc_syohin::GRAPH_DRAW()
{
    // Bars, rows and series pointers belong to one drawing and are reset together; SetSeries
    // deletes the old series further down.
    m_barRows.clear();
    S_URIAGE = nullptr;
    S_RUIKEI = nullptr;

    // One bar set per rank colour; each bar holds its value in its rank's set.
    QList<qreal> values[3];
    QStringList labels;
    QSet<QString> used;
    QList<QPointF> points;
    auto *r = dynamic_cast<TAbcResult *>(Result());
    // Without a result the lists stay empty and the series below are still created.
    if (r) {
        Dataset &ds = r->Data();
        const int fId = ds.fieldIndex(QStringLiteral("SYOHIN_ID")), fName = ds.fieldIndex(QStringLiteral("SYOHIN_NAME"));
        const int fUriage = ds.fieldIndex(QStringLiteral("URIAGE")), fCum = ds.fieldIndex(QStringLiteral("KOSEIHI_RUIKEI"));
        const int fRank = ds.fieldIndex(QStringLiteral("RANK"));
        // Follows the dataset's sorted and filtered order, so bars run from the highest share down
        // and hidden products get none.
        for (int row = 0; row < ds.recordCount(); ++row) {
            if (ds.valueAt(row, fId).toString() == kTotalsId) continue;
            const QVariant u = ds.valueAt(row, fUriage);
            // Without CB_ZERO a product without any revenue record has no bar.
            if (!r->Zero && isNullValue(u)) continue;
            const QString rank = ds.valueAt(row, fRank).toString();
            // An empty rank falls into the third set, as in rankColor.
            const int set = rank == QLatin1String("A") ? 0 : rank == QLatin1String("B") ? 1 : 2;
            // Every set gets a value for every bar, which keeps the three aligned: a B product
            // with 150 adds 0, 150 and 0, and the stack is 150 high.
            for (int s = 0; s < 3; ++s) values[s] << (s == set ? u.toDouble() : 0.0);
            // Category labels must differ: equal names get invisible marks.
            QString label = ds.valueAt(row, fName).toString();
            // An empty name starts as one zero-width space. Of three products with the same name
            // the second gets one such mark and the third two.
            if (label.isEmpty()) label = QStringLiteral("\u200B");
            while (used.contains(label)) label += QChar(0x200B);
            used.insert(label);
            labels << label;
            const qreal cum = ds.valueAt(row, fCum).toDouble();
            // The size before the append is this bar's index, so the point sits on its bar even
            // where rows were skipped.
            points << QPointF(m_barRows.size(), cum);
            m_barRows << row;
        }
    }

    // The legend names each rank's colour; any of its three entries shows
    // or hides the bars.
    auto *bars = new QStackedBarSeries;
    bars->setObjectName(QStringLiteral("S_URIAGE"));
    bars->setName(QStringLiteral("売上"));
    const char *ranks[] = {"A", "B", "C"};
    for (int s = 0; s < 3; ++s) {
        auto *set = new QBarSet(QLatin1String(ranks[s]) + QStringLiteral("ランク"));
        set->setColor(rankColor(QLatin1String(ranks[s]), true));
        set->setBorderColor(Qt::black);
        set->append(values[s]);
        bars->append(set);
    }
    bars->setLabelsVisible(false);
    bars->setBarWidth(0.8);
    auto *line = new QLineSeries;
    line->setObjectName(QStringLiteral("S_RUIKEI"));
    line->setName(QStringLiteral("累計"));
    QPen pen(QColor(0, 0, 160));
    pen.setWidth(2);
    line->setPen(pen);
    line->setPointsVisible(true);
    line->append(points);
    S_URIAGE = bars;
    S_RUIKEI = line;
    // The chart owns both series from here on; S_URIAGE and S_RUIKEI only refer to them.
    SetSeries(bars, line, labels);
    // The chart's theme outlines the bars in its background's white as they
    // join it: a bar lower than its outline would show nothing.
    for (QBarSet *set : bars->barSets()) set->setBorderColor(Qt::black);
    AxisBottom->Relayout();
    // Connected anew at each drawing because the bars are new; the old connections went with the
    // deleted series.
    connect(bars, &QAbstractBarSeries::clicked, this, [this](int i, QBarSet *) { S_URIAGEClick(i); });
    connect(bars, &QAbstractBarSeries::doubleClicked, this, [this](int i, QBarSet *) { S_URIAGEDblClick(i); });
}

void TF_abc_syohin::Chart1ClickLegend()
{
    // With both series shown the right axis alone draws grid lines; once either is hidden the left
    // axis draws its own.
    AxisLeft->setGridLineVisible(!(S_URIAGE && S_URIAGE->isVisible() && S_RUIKEI && S_RUIKEI->isVisible()));
}

void TF_abc_syohin::S_URIAGEClick(int bar)
{
    // The bar number indexes m_barRows, not the dataset: once a row has been skipped the two
    // differ.
    if (!Result() || bar < 0 || bar >= m_barRows.size()) return;
    SelectCell(m_barRows[bar], QString());
}

void TF_abc_syohin::S_URIAGEDblClick(int bar)
{
    // Selects the row first because the drill reads CurrentRow(). The checks are repeated since
    // the click handler returns silently on a bad index.
    S_URIAGEClick(bar);
    if (Result() && bar >= 0 && bar < m_barRows.size() && A_URIAGE->isEnabled()) A_URIAGE->trigger();
}

// ---- drill-down ---------------------------------------------------------------------------------

TDrillContext TF_abc_syohin::DrillContext() const
{
    TDrillContext c;
    c.source = ReportDef().Kind;
    auto *r = dynamic_cast<TAbcResult *>(Result());
    // Without a result the context names only its source.
    if (!r) return c;
    // The conditions of the run on screen, even if others have been committed since.
    c.conditions = r->Conditions;
    c.conditions.preset = PeriodPreset::Custom;
    // The list tests the records' own categories while this table tests the
    // products' present ones: the product's key alone selects its records.
    c.conditions.klass.on = false;
    c.conditions.group.on = false;
    const int row = CurrentRow();
    Dataset &ds = r->Data();
    // The totals row is last, so with 10 products rows 0 to 9 give a key, while row 10 or no
    // selection gives none.
    if (row >= 0 && row < ds.recordCount() - 1)
        c.keys.append({CondRow::Syohin, ds.valueAt(row, ds.fieldIndex(QStringLiteral("SYOHIN_ID"))).toString()});
    return c;
}

void TF_abc_syohin::A_URIAGEExecute()
{
    Dataset *ds = Data();
    // Tested here as well, since the method can be called without going through the action.
    if (!ds || !A_URIAGE->isEnabled()) return;
    const int row = CurrentRow();
    // Nothing for the totals row.
    if (row < 0 || row >= ds->recordCount() - 1) return;
    OpenDrillTarget(QStringLiteral("URIAGE"), DrillContext());
}

// ---- grid -----------------------------------------------------------------------------------------

void TF_abc_syohin::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    TReportWindow::StyleCell(grid, index, st);
    Dataset *ds = Data();
    // The current row takes precedence over the totals colour, and that over the rank colour.
    if (st.current) {
        st.background = SettingColor(&TDM_p::SELECT_GRID_COLOR, 16771281);
        const bool on = grid->hasFocus();
        st.frameTop = st.frameBottom = on;
        // The outer sides are drawn only at the first and last column, so the row appears as one
        // box, not as framed cells.
        st.frameLeft = on && st.gridColumn == 0;
        st.frameRight = on && st.gridColumn == grid->gridColumnCount() - 1;
        st.frameColor = SettingColor(&TDM_p::SELECT_GRID_BORDER_COLOR, 15247206);
    } else if (st.totals) {
        st.background = SettingColor(&TDM_p::READ_ONLY_COLOR, 15263976);
    } else if (ds) {
        st.background = rankColor(ds->valueAt(index.row(), ds->fieldIndex(QStringLiteral("RANK"))).toString(), false);
    }
    // Set last, so it replaces any text colour the base chose, whichever background applies.
    st.text = grid->palette().color(QPalette::Text);
}

// Replaces the fixed title from the constructor with the current SyohinWord(); the column is found
// by field, so its position does not matter.
void TF_abc_syohin::ApplyCaptions() { DBGrid1->setColumnTitleByField(QStringLiteral("SYOHIN_NAME"), SyohinWord()); }
