/*
 * Runs the yearly, monthly and daily trends through one window class. The kind picks captions,
 * columns and fields; the committed input is turned into a list of consecutive periods, and one
 * per-day query is folded into them. BuildResult writes a row per period and the totals row last,
 * and ResultShown passes all rows but that one to the chart. Drills read the conditions stored
 * with the shown result, not those committed since. A drill-in fills the input and the dialog
 * first, then shows the window and runs it.
 */
#include "comparisons/Suii.h"

#include "comparisons/Fsuii_sql.h"
#include "comparisons/TrendChart.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"
#include "data/DatasetModel.h"
#include "data/ModelRoles.h"
#include "tallies/DatasetResult.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>

// DrillDown reuses the monthly or daily window named here when there is one; the destructors set
// the pointers back to null.
TF_suii_y *F_suii_y = nullptr;
TF_suii_m *F_suii_m = nullptr;
TF_suii_d *F_suii_d = nullptr;

namespace {
const QString kTotals = QStringLiteral("合　計");
// The daily totals row carries this day in URIAGE_DATE, where the other kinds put 9999 in the
// year. ShowDaysAsDates tests for the same value, or the totals row would be exported as a date.
const QDate kTotalsDay(2200, 12, 31);

QString closingDay() { return TDM_p::ClosingDayText(DM_db_lookup ? DM_db_lookup->SHIMEBI() : QString()); }
// Without the lookup module the closing month is 12. A value outside 1-12 throws here, before any
// fiscal year is computed from it.
int kessantsuki()
{
    const int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    if (k < 1 || k > 12) throw TPeriodError(QStringLiteral("決算月の値が不正です: %1").arg(k));
    return k;
}
QString fmt(const QDate &d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

struct KindDef {
    TReportWindow::Def window;
    QString resultKind, labelField, keyField;
    QList<TGridColumn> columns;
    QColor barColor;
};

// Built afresh at each call, twice during construction and again for each run and display, so the
// answer may depend on the kind alone. labelField names the field shown as the period's label,
// keyField the one handed to TDatasetResult as key. For the daily trend BuildResult fills only
// URIAGE_DATE, not HI.
KindDef kindDef(TTrendWindow::Kind k)
{
    KindDef d;
    d.window.TwoGrids = false;
    d.window.TitleHeight = 18;
    d.window.FitField = QStringLiteral("SU");
    switch (k) {
    case TTrendWindow::Yearly:
        d.window.WindowName = QStringLiteral("F_suii_y");
        d.window.Kind = QStringLiteral("SUII_Y");
        d.window.Caption = QStringLiteral("年次推移");
        d.window.Title = QStringLiteral("【年次推移】");
        d.window.MenuCaption = QStringLiteral("年次推移(&A)");
        d.window.StatusHint = QStringLiteral("行ダブルクリックで月次推移表示");
        d.resultKind = QStringLiteral("SUII_Y");
        d.labelField = QStringLiteral("NENDO");
        d.keyField = QStringLiteral("URIAGE_Y");
        d.columns = {GridColumn("NENDO", QStringLiteral("年度"), 70, true), GridColumn("URIAGE", QStringLiteral("売上"), 95, false),
                     GridColumn("SU", QStringLiteral("数量"), 90, false)};
        d.barColor = TDM_p::toColor(0xC08000);
        break;
    case TTrendWindow::Monthly:
        d.window.WindowName = QStringLiteral("F_suii_m");
        d.window.Kind = QStringLiteral("SUII_M");
        d.window.Caption = QStringLiteral("月次推移");
        d.window.Title = QStringLiteral("【月次推移】");
        d.window.MenuCaption = QStringLiteral("月次推移(&A)");
        d.window.StatusHint = QStringLiteral("行ダブルクリックで日次推移表示");
        d.resultKind = QStringLiteral("SUII_M");
        d.labelField = QStringLiteral("TSUKI");
        d.keyField = QStringLiteral("TSUKI");
        d.columns = {GridColumn("TSUKI", QStringLiteral("年月"), 70, true), GridColumn("URIAGE", QStringLiteral("売上"), 95, false),
                     GridColumn("SU", QStringLiteral("数量"), 90, false)};
        d.barColor = QColor(0x00, 0xFF, 0x00);
        break;
    case TTrendWindow::Daily:
        d.window.WindowName = QStringLiteral("F_suii_d");
        d.window.Kind = QStringLiteral("SUII_D");
        d.window.Caption = QStringLiteral("日次推移");
        d.window.Title = QStringLiteral("【日次推移】");
        d.window.MenuCaption = QStringLiteral("日次推移(&A)");
        d.window.StatusHint = QStringLiteral("行ダブルクリックで売上明細表示");
        d.resultKind = QStringLiteral("SUII_D");
        d.labelField = QStringLiteral("HI");
        d.keyField = QStringLiteral("URIAGE_DATE");
        d.columns = {GridColumn("HI", QStringLiteral("日付"), 80, true), GridColumn("URIAGE", QStringLiteral("売上"), 95, false),
                     GridColumn("SU", QStringLiteral("数量"), 90, false)};
        d.barColor = TDM_p::toColor(0x0080FF);
        break;
    }
    return d;
}

// The result with the conditions it was run for, so that drills read the
// conditions of the rows they stand on.
class TTrendResult : public TDatasetResult {
public:
    // The conditions are copied, so committing new ones while this result is still shown does not
    // change what its drills read.
    TTrendResult(std::unique_ptr<Dataset> ds, const QString &key, const TConditions &c)
        : TDatasetResult(std::move(ds), key), Conditions(c)
    {
    }
    TConditions Conditions;
};

// The day column shows each day as text (the totals row says "合　計"); as
// a value it is the day itself, so that an export writes a date, not a
// text that looks like one.
void ShowDaysAsDates(TDatasetResult &r)
{
    auto *model = qobject_cast<DatasetModel *>(r.Model());
    if (!model) return;
    Dataset *ds = &r.Data();
    // The hook holds bare pointers to the model and the dataset, so both must live as long as it
    // can be called. It gives a value only for real days in the HI column and an empty variant for
    // everything else.
    model->setRoleHook(KivunaRole::ValueRole, [model, ds](int row, int column) -> QVariant {
        if (column != model->columnOf(QStringLiteral("HI"))) return {};
        const QDate day = ds->valueAt(row, ds->fieldIndex(QStringLiteral("URIAGE_DATE"))).toDate();
        if (!day.isValid() || day == kTotalsDay) return {};
        return day;
    });
}

void setSums(Dataset &ds, const TTrendSums &s)
{
    // The test is on any and not on the sums: a period with a sale of 500 and a return of -500
    // shows 0, while a period without records stays blank.
    if (!s.any) return;   // no matching record: empty cells
    ds.fieldByName(QStringLiteral("SU")).setAsMoney(s.su);
    ds.fieldByName(QStringLiteral("URIAGE")).setAsMoney(s.uriage);
}

} // namespace

// ---- periods and sums ---------------------------------------------------------------------------------

QList<TTrendPeriod> Trend::FiscalYears(int y1, int y2, int k, const QString &closing)
{
    QList<TTrendPeriod> out;
    // With closing month 3 and closing at month end, n = 2024 gives 2023/04/01 to 2024/03/31. If
    // y1 is after y2 the list is empty, and Sum then runs no query.
    for (int n = y1; n <= y2; ++n) {
        TTrendPeriod p;
        p.year = n;
        p.label = QString::number(n) + QStringLiteral("年");
        // The day after the end of the previous fiscal year: no overlap, no gap.
        p.start = TDM_p::FISCAL_START_DATE(n, k, closing);
        p.end = TDM_p::FISCAL_END_DATE(n, k, closing);
        out << p;
    }
    return out;
}

QList<TTrendPeriod> Trend::Months(int y1, int m1, int y2, int m2, const QString &closing)
{
    QList<TTrendPeriod> out;
    int y = y1, m = m1;
    // From 2023/11 to 2024/02 this yields four periods: 2023/11, 2023/12, 2024/01 and 2024/02. A
    // range given backwards yields none.
    while (y < y2 || (y == y2 && m <= m2)) {
        TTrendPeriod p;
        p.year = y;
        p.month = m;
        p.label = QStringLiteral("%1/%2").arg(y).arg(m, 2, 10, QLatin1Char('0'));
        p.start = TDM_p::CALC_START_DATE(y, m, closing);
        p.end = TDM_p::CALC_END_DATE(y, m, closing);
        out << p;
        // Both assignments hang on the if through the comma: month 13 becomes month 1 of the next
        // year.
        if (++m > 12) m = 1, ++y;
    }
    return out;
}

QList<TTrendPeriod> Trend::Days(const QDate &s, const QDate &e)
{
    QList<TTrendPeriod> out;
    // An invalid date gives an empty list, as does an end before the start; equal dates give one
    // period.
    if (!s.isValid() || !e.isValid()) return out;
    for (QDate d = s; d <= e; d = d.addDays(1)) {
        TTrendPeriod p;
        p.start = p.end = d;
        p.year = d.year();
        p.month = d.month();
        p.label = fmt(d);
        out << p;
    }
    return out;
}

void Trend::MonthsOf(const QDate &start, const QDate &end, const QString &closing, int *y1, int *m1, int *y2, int *m2)
{
    // A closing-day month is named by the month it ends in; its first day
    // lies in that month or in the one before.
    *y1 = start.year();
    *m1 = start.month();
    // With closing day 20, a start of 2024/03/21 is not the first day of month 3 (that is
    // 2024/02/21), so the month becomes 2024/04; a start of 2024/12/21 wraps to 2025/01. With
    // month-end closing, 2024/04/01 matches at once and stays 2024/04.
    if (TDM_p::CALC_START_DATE(*y1, *m1, closing) != start) {
        if (++*m1 > 12) *m1 = 1, ++*y1;
    }
    *y2 = end.year();
    *m2 = end.month();
}

// The cast drops the time of day, so records of one day share a row. Both 1s mean that first
// column, and Sum relies on the ascending order. The placeholders of positional() are filled by
// the binds() of the same object, which must therefore be passed along with this text.
QString Trend::Statement(const TConditionSql &sql)
{
    return QStringLiteral("SELECT CAST(U.URIAGE_DATE AS DATE), SUM(U.SU), SUM(U.URIAGE) FROM T_URIAGE U WHERE ")
           + sql.positional() + QStringLiteral(" GROUP BY 1 ORDER BY 1");
}

// The result has the size and order of periods, so callers can index both alike. The period inside
// the conditions is replaced, on a copy, by the span from the first start to the last end; only
// the other conditions count. The periods must therefore be in ascending order.
QList<TTrendSums> Trend::Sum(Connection &c, const TConditions &conditions, const QList<TTrendPeriod> &periods)
{
    QList<TTrendSums> out(periods.size());
    if (periods.isEmpty()) return out;
    TConditions cond = conditions;
    cond.periodOn = true;
    cond.start = periods.first().start;
    cond.end = periods.last().end;
    const TConditionSql sql = BuildConditionSql(cond, QStringLiteral("U"));
    // Conditions that cannot be turned into a statement end the run with an error instead of an
    // empty trend.
    if (!sql.ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));
    Query q = c.exec(Statement(sql), sql.binds());
    // Days come in order and the periods follow one another: one walk.
    int i = 0;
    // The index i only moves forward. With periods ending 03/31 and 04/30, a row for 04/02 moves i
    // from 0 to 1, and a row for 04/15 is added to the same entry. A day past the last end stops
    // the walk; a day before the current start belongs to no period and is skipped.
    while (q.next()) {
        const QDate d = q.value(0).toDate();
        while (i < periods.size() && periods[i].end < d) ++i;
        if (i >= periods.size()) break;
        if (d < periods[i].start) continue;
        TTrendSums &s = out[i];
        s.any = true;
        s.su += Money::fromVariant(q.value(1));
        s.uriage += Money::fromVariant(q.value(2));
    }
    return out;
}

// ---- the window -----------------------------------------------------------------------------------------

TTrendWindow::TTrendWindow(QWidget *owner, Kind kind, TConditionDialog *dialog, std::function<void()> releaseDialog)
    : TReportWindow(owner, kindDef(kind).window, std::move(releaseDialog)), m_kind(kind), m_dialog(dialog)
{
    const KindDef def = kindDef(kind);
    AddFileMenu([this] { A_GRAPH_EXPORTExecute(); });

    // The daily trend has no finer trend to open, so A_NEXT stays null there. The last argument is
    // true for just one drill of each window: A_NEXT where it exists, otherwise A_URIAGE. The
    // chart's double click below makes the same choice, so the two must be changed together.
    if (kind == Yearly)
        A_NEXT = AddDrillAction("A_SUII_MONTH", QStringLiteral("月次推移(&M)"), QStringLiteral("選択している年度の月次推移を表示します。"),
                                [this] { drill(QStringLiteral("SUII_M")); }, true);
    else if (kind == Monthly)
        A_NEXT = AddDrillAction("A_SUII_DAY", QStringLiteral("日次推移(&D)"), QStringLiteral("選択している月の日次推移を表示します。"),
                                [this] { drill(QStringLiteral("SUII_D")); }, true);
    const QString what = kind == Yearly ? QStringLiteral("年度") : kind == Monthly ? QStringLiteral("月") : QStringLiteral("日");
    A_URIAGE = AddDrillAction("A_URIAGE", kind == Yearly ? QStringLiteral("売上明細(&U)") : QStringLiteral("売上明細(&M)"),
                              QStringLiteral("選択している") + what + QStringLiteral("の売上明細を表示します。"),
                              [this] { drill(QStringLiteral("URIAGE")); }, kind == Daily);
    // The pop-up menu: drills, then Excel and the data export.
    SetKeyColumns(def.columns);
    DBGrid1->setToolTip(def.window.StatusHint);

    Chart1 = new TTrendChart(this);
    Chart1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Chart1->addAction(A_GRAPH_EXPORT);
    Chart1->AddBarSeries(QStringLiteral("売上"), def.barColor);
    Chart1->AddLineSeries(QStringLiteral("数量"), TDM_p::toColor(0xA00000));
    // The chart takes the room; the grid keeps what its columns need at the right.
    int gridWidth = 2 * DBGrid1->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    // One pixel is added to each column's width: the yearly columns of 70, 95 and 90 come to 258,
    // the daily ones to 268, on top of frame and scroll bar.
    for (const TGridColumn &c : def.columns) gridWidth += c.Width + 1;
    AddWidePane(Chart1, gridWidth);
    // A point's number serves directly as the grid row, because ResultShown passes the rows in
    // order from 0.
    connect(Chart1, &TTrendChart::PointClicked, this, [this](int row) {
        if (Result()) SelectCell(row, QString());
    });
    connect(Chart1, &TTrendChart::PointDoubleClicked, this, [this](int row) {
        if (!Result()) return;
        // The row must be selected before the action is triggered, since the drill takes its
        // period from CurrentRow(). Going through the action also respects its disabled state.
        SelectCell(row, QString());
        QAction *primary = A_NEXT ? A_NEXT : A_URIAGE;
        if (primary->isEnabled()) primary->trigger();
    });
}

bool TTrendWindow::EditConditions()
{
    // This route leaves HasCommitted alone, so the editor has to set it along with Committed;
    // otherwise a first run throws in BuildResult.
    if (ConditionEditor) return ConditionEditor(*this);
    // A cancelled dialog returns before anything is copied, so the previous input stays in force.
    if (!ExecConditionDialog(m_dialog)) return false;
    Committed.Conditions = m_dialog->Committed();
    // Years and months are not part of TConditions and are taken from the dialog's own fields. The
    // daily range needs no such step: BuildResult reads it from the conditions' start and end.
    if (auto *y = qobject_cast<TF_suii_y_sql *>(m_dialog)) {
        Committed.Y1 = y->FY1;
        Committed.Y2 = y->FY2;
    } else if (auto *ym = qobject_cast<TYearMonthConditionDialog *>(m_dialog)) {
        Committed.Y1 = ym->Y1;
        Committed.M1 = ym->M1;
        Committed.Y2 = ym->Y2;
        Committed.M2 = ym->M2;
    }
    HasCommitted = true;
    return true;
}

std::unique_ptr<TReportResult> TTrendWindow::BuildResult()
{
    if (!HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_m || !DM_db_syukei) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    const KindDef def = kindDef(m_kind);
    const QString closing = closingDay();
    TConditions c = Committed.Conditions;

    // Every date of the run is worked out before anything else happens.
    QList<TTrendPeriod> periods;
    QDate lineStart, lineEnd;
    if (m_kind == Yearly) {
        const int k = kessantsuki();
        periods = Trend::FiscalYears(Committed.Y1, Committed.Y2, k, closing);
        // The span is worked out from the input and not from periods.first() and last(), which
        // would be invalid calls on an empty list.
        lineStart = TDM_p::FISCAL_START_DATE(Committed.Y1, k, closing);
        lineEnd = TDM_p::FISCAL_END_DATE(Committed.Y2, k, closing);
    } else if (m_kind == Monthly) {
        periods = Trend::Months(Committed.Y1, Committed.M1, Committed.Y2, Committed.M2, closing);
        lineStart = TDM_p::CALC_START_DATE(Committed.Y1, Committed.M1, closing);
        lineEnd = TDM_p::CALC_END_DATE(Committed.Y2, Committed.M2, closing);
    } else {
        if (!c.start.isValid() || !c.end.isValid()) throw TPeriodError(QStringLiteral("日付が不正です。"));
        periods = Trend::Days(c.start, c.end);
        lineStart = c.start;
        lineEnd = c.end;
    }
    const QList<TTrendSums> sums = Trend::Sum(DM_db_m->SQLC_DB, c, periods);

    std::unique_ptr<Dataset> ds = DM_db_syukei->NewResult(def.resultKind);
    ds->createDataset();
    Money su, uriage;
    for (int i = 0; i < periods.size(); ++i) {
        const TTrendPeriod &p = periods[i];
        ds->append();
        if (m_kind == Daily) {
            // A daily row stores its day at midnight and no S_DATE or E_DATE; RowPeriod reads the
            // day back as both start and end.
            ds->fieldByName(QStringLiteral("URIAGE_DATE")).setValue(QDateTime(p.start, QTime(0, 0)));
        } else {
            ds->fieldByName(QStringLiteral("URIAGE_Y")).setValue(p.year);
            if (m_kind == Monthly) ds->fieldByName(QStringLiteral("URIAGE_M")).setValue(p.month);
            ds->fieldByName(def.labelField).setValue(p.label);
            ds->fieldByName(QStringLiteral("S_DATE")).setValue(p.start);
            ds->fieldByName(QStringLiteral("E_DATE")).setValue(p.end);
        }
        setSums(*ds, sums[i]);
        ds->post();
        su += sums[i].su;
        uriage += sums[i].uriage;
    }
    // The totals row, last, also with zero sums.
    ds->append();
    if (m_kind == Daily) {
        ds->fieldByName(QStringLiteral("URIAGE_DATE")).setValue(QDateTime(kTotalsDay, QTime(0, 0)));
    } else {
        // The totals row gets no S_DATE or E_DATE. RowPeriod and ResultShown recognise it by
        // position alone, so it has to be appended last, and also when there are no periods.
        ds->fieldByName(QStringLiteral("URIAGE_Y")).setValue(9999);
        if (m_kind == Monthly) ds->fieldByName(QStringLiteral("URIAGE_M")).setValue(9999);
        ds->fieldByName(def.labelField).setValue(kTotals);
    }
    ds->fieldByName(QStringLiteral("SU")).setAsMoney(su);
    ds->fieldByName(QStringLiteral("URIAGE")).setAsMoney(uriage);
    ds->post();
    ds->first();

    // The condition line prints the span itself, so this copy has its period switched off to avoid
    // naming it twice. The other copy, c, goes with the result and carries the resolved span as
    // its period, whatever the dialog had there.
    TConditions line = c;
    line.periodOn = false;
    c.periodOn = true;
    c.start = lineStart;
    c.end = lineEnd;
    auto r = std::make_unique<TTrendResult>(std::move(ds), def.keyField, c);
    if (m_kind == Daily) ShowDaysAsDates(*r);
    r->ConditionLine = QStringLiteral("集計期間： ") + fmt(lineStart) + QStringLiteral("～") + fmt(lineEnd) + QStringLiteral("　　")
                       + line.conditionLine(TenpoWord(), SyohinWord());
    return r;
}

void TTrendWindow::ResultShown()
{
    // The trends write no count into the status bar.
    SB_Panel1->clear();
    auto *r = dynamic_cast<TDatasetResult *>(Result());
    if (!r) return;
    Dataset &ds = r->Data();
    const KindDef def = kindDef(m_kind);
    // Leaving the totals out keeps its sum from setting the chart's scale, and makes point i the
    // same period as grid row i. With the totals row alone, n is 0 and the chart is given empty
    // lists.
    const int n = ds.recordCount() - 1;   // without the totals row
    const int fl = ds.fieldIndex(def.labelField), fu = ds.fieldIndex(QStringLiteral("URIAGE")), fs = ds.fieldIndex(QStringLiteral("SU"));
    const int fy = m_kind == Yearly ? ds.fieldIndex(QStringLiteral("URIAGE_Y")) : -1;
    QStringList labels;
    QList<QVariant> bars, lines;
    for (int i = 0; i < n; ++i) {
        // The yearly bars are labelled with the year's digits.
        labels << (fy >= 0 ? ds.valueAt(i, fy).toString() : ds.valueAt(i, fl).toString());
        bars << ds.valueAt(i, fu);
        lines << ds.valueAt(i, fs);
    }
    Chart1->SetCategories(labels);
    Chart1->SetValues(0, bars);
    Chart1->SetValues(1, lines);
}

void TTrendWindow::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    // The base goes first because the settings below replace its choices.
    TReportWindow::StyleCell(grid, index, st);
    // The trends draw every number in the window text colour.
    st.text = grid->palette().color(QPalette::Text);
    // Each current cell gets the frame's top and bottom, but only the first and last grid columns
    // get a side, so a row of them looks like one box. Without focus the background stays and the
    // frame goes. The literal colours apply when DM_p does not exist.
    if (st.current && !st.totals) {
        st.background = TDM_p::toColor(DM_p ? DM_p->SELECT_GRID_COLOR : 16771281);
        const bool on = grid->hasFocus();
        st.frameTop = st.frameBottom = on;
        st.frameLeft = on && index.column() == grid->modelColumnOf(0);
        st.frameRight = on && index.column() == grid->modelColumnOf(grid->gridColumnCount() - 1);
        st.frameColor = TDM_p::toColor(DM_p ? DM_p->SELECT_GRID_BORDER_COLOR : 15247206);
    }
}

// m_drilling is true only while RunDrill is inside Show. The flag must be cleared before the base
// handler is called, or the window could ask for conditions in the middle of a drill.
void TTrendWindow::CMShowingChanged()
{
    // A window opened by a drill-down runs the drill's conditions instead
    // of asking for its own.
    if (m_drilling) AUTO_EXEC_FLG = false;
    TReportWindow::CMShowingChanged();
}

bool TTrendWindow::RowPeriod(int row, QDate *start, QDate *end) const
{
    auto *r = dynamic_cast<TDatasetResult *>(Result());
    // The last row is refused: twelve months make 13 rows, and row 12 is the totals. In this case
    // start and end are left as they were.
    if (!r || row < 0 || row >= r->Data().recordCount() - 1) return false;
    Dataset &ds = r->Data();
    if (m_kind == Daily) {
        *start = *end = ds.valueAt(row, ds.fieldIndex(QStringLiteral("URIAGE_DATE"))).toDate();
    } else {
        *start = ds.valueAt(row, ds.fieldIndex(QStringLiteral("S_DATE"))).toDate();
        *end = ds.valueAt(row, ds.fieldIndex(QStringLiteral("E_DATE"))).toDate();
    }
    return start->isValid() && end->isValid();
}

bool TTrendWindow::DrillContext(TDrillContext *context) const
{
    auto *r = dynamic_cast<const TTrendResult *>(Result());
    if (!r) return false;
    QDate s, e;
    // Nothing is written to the context until all checks have passed, so a false return leaves it
    // unchanged.
    if (!RowPeriod(CurrentRow(), &s, &e)) return false;   // the totals row
    context->source = ReportDef().Kind;
    context->conditions = r->Conditions;
    // A trend row stands for a period and not for a shop or product, so no row key is handed on;
    // the conditions alone carry such limits.
    context->keys.clear();
    context->start = s;
    context->end = e;
    return true;
}

void TTrendWindow::drill(const QString &target)
{
    TDrillContext c;
    // On the totals row, or without a result, the drill does nothing and says nothing.
    if (!DrillContext(&c)) return;
    if (target == QLatin1String("SUII_M")) {
        // The months of a fiscal year must fit the monthly trend's years.
        int y1, m1, y2, m2;
        Trend::MonthsOf(c.start, c.end, closingDay(), &y1, &m1, &y2, &m2);
        // With closing month 3 at month end, fiscal year 1900 begins on 1899/04/01, so y1 is 1899
        // and no monthly trend opens.
        if (y1 < 1900 || y2 > 2100) return;
    }
    OpenDrillTarget(target, c);
}

void TTrendWindow::RunDrill(const TTrendInput &in, QWidget *source)
{
    // The input is in place before the window is shown, so whatever runs from then on finds the
    // drill's conditions.
    Committed = in;
    HasCommitted = true;
    if (m_dialog) {
        TConditions shown = in.Conditions;
        if (auto *ym = qobject_cast<TYearMonthConditionDialog *>(m_dialog)) {
            ym->SetMonths(in.Y1, in.M1, in.Y2, in.M2);
            // EditConditions reads these four fields after a commit, so they are set here along
            // with the months passed to SetMonths.
            ym->Y1 = in.Y1, ym->M1 = in.M1, ym->Y2 = in.Y2, ym->M2 = in.M2;
        }
        m_dialog->SetConditions(shown);
        // Committing comes after SetConditions, so that what the dialog holds as committed is the
        // drill's set and not the one from before.
        m_dialog->CommitConditions();
    }
    // The window may be gone by the time Show returns; the guarded pointer then reads null and no
    // member may be touched any more.
    QPointer<TTrendWindow> self(this);
    m_drilling = true;
    Show(source);
    if (!self) return;
    m_drilling = false;
    // Cleared here as well, in case Show did not pass through CMShowingChanged. The explicit call
    // below is then the drill's one run.
    AUTO_EXEC_FLG = false;
    A_EXECSQLExecute();
}

void TTrendWindow::A_GRAPH_EXPORTExecute() { Chart1->Export(windowTitle()); }

// ---- the three windows ----------------------------------------------------------------------------------

TF_suii_y::TF_suii_y(QWidget *owner)
    : TTrendWindow(owner, Yearly, F_suii_y_sql, DialogRelease(F_suii_y_sql))
{
}
TF_suii_y::~TF_suii_y()
{
    // The pointer is cleared only if it names this very window, so the end of another instance
    // leaves it alone.
    if (F_suii_y == this) F_suii_y = nullptr;
}

TF_suii_m::TF_suii_m(QWidget *owner)
    : TTrendWindow(owner, Monthly, F_suii_m_sql, DialogRelease(F_suii_m_sql))
{
}
TF_suii_m::~TF_suii_m()
{
    // DrillDown decides by this pointer whether to create a window; left set, it would lead to a
    // destroyed one.
    if (F_suii_m == this) F_suii_m = nullptr;
}

TF_suii_d::TF_suii_d(QWidget *owner)
    : TTrendWindow(owner, Daily, F_suii_d_sql, DialogRelease(F_suii_d_sql))
{
}
TF_suii_d::~TF_suii_d()
{
    if (F_suii_d == this) F_suii_d = nullptr;
}

TF_suii_m *TF_suii_m::DrillDown(QWidget *owner, const TDrillContext &context)
{
    const TConditions c = DrillConditions(context);
    TTrendInput in;
    in.Conditions = c;
    // Dates are checked and months worked out before any window is created, so a throw here leaves
    // nothing half opened.
    if (!c.start.isValid() || !c.end.isValid()) throw TPeriodError(QStringLiteral("日付が不正です。"));
    Trend::MonthsOf(c.start, c.end, closingDay(), &in.Y1, &in.M1, &in.Y2, &in.M2);
    if (!F_suii_m) {
        // The dialog must be created and stored in its global first: the window's constructor
        // reads F_suii_m_sql for its dialog and for the release function.
        F_suii_m_sql = new TF_suii_m_sql(owner);
        F_suii_m = new TF_suii_m(owner);
    }
    TF_suii_m *w = F_suii_m;
    w->RunDrill(in, owner);
    // The global is returned and not w: if the window was destroyed during the run, its destructor
    // has set the global to null, while w would dangle.
    return F_suii_m;
}

TF_suii_d *TF_suii_d::DrillDown(QWidget *owner, const TDrillContext &context)
{
    TTrendInput in;
    in.Conditions = DrillConditions(context);
    // The daily trend takes its days from these conditions, so the period is switched on for the
    // dialog too. The year and month fields of the input stay 0, as the daily branch of
    // BuildResult does not read them; it also checks the dates, so they are not tested here.
    in.Conditions.periodOn = true;
    in.Conditions.preset = PeriodPreset::Custom;
    if (!F_suii_d) {
        // As in the monthly drill-in, the dialog has to exist before the window that picks it up.
        F_suii_d_sql = new TF_suii_d_sql(owner);
        F_suii_d = new TF_suii_d(owner);
    }
    TF_suii_d *w = F_suii_d;
    w->RunDrill(in, owner);
    // Null when the window did not survive its run, so callers must be ready for that.
    return F_suii_d;
}
