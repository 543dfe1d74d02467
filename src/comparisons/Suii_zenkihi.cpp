/*
 * Compares the sales of five fiscal years month by month, in a transposed grid and a chart that
 * are both fed from one result dataset. BuildResult turns the conditions and year N into 60
 * closing-day months, sums the sales into them and fills a TZenkihiResult; ResultShown then sizes
 * the grid and redraws the chart from it. The input comes from Committed, or from m_running while
 * step() tries another year. Chart clicks move the grid's current cell, and DrillContext reads
 * that cell to work out the period to open. DrillIn is the way in from another window and runs
 * without the dialog.
 */
#include "comparisons/Suii_zenkihi.h"

#include "comparisons/Fsuii_zenkihi_sql.h"
#include "comparisons/StepActions.h"
#include "comparisons/TrendChart.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"
#include "data/FieldFormat.h"
#include "data/ModelRoles.h"
#include "data/Money.h"
#include "tallies/Pivot.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <algorithm>

// DrillIn reuses this window when it is not null. The destructor clears it, so a deleted window is
// not reached through it.
TF_suii_zenkihi *F_suii_zenkihi = nullptr;

namespace {

// Rows of the grid below its title row: amounts of N-4..N, 前期比, quantities of N-4..N, 前期比.
const char *const kRowFields[] = {"URIAGE4", "URIAGE3", "URIAGE2", "URIAGE1", "URIAGE", "HI_URIAGE1",
                                  "SU4",     "SU3",     "SU2",     "SU1",     "SU",     "HI_SU1"};
// Rows 5 and 11 each close a block of six, so row % 6 gives the year within a block: rows 2 and 8
// both belong to N - 2.
bool ratioRow(int r) { return r == 5 || r == 11; }

// The result: the dataset of the result store (a row per month and the
// totals row) shown transposed, as the grid's rows of years and values.
class TZenkihiResult : public TReportResult {
public:
    // Holds no data of its own: it reads the result that contains it through a plain back pointer.
    // Column 0 takes the labels, and columns 1 to 13 read text and value at column - 1, so column
    // 1 is the first fiscal month and column 13 the year's total.
    class Grid : public QAbstractTableModel {
    public:
        explicit Grid(TZenkihiResult *r) : m_r(r) {}
        int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 12; }
        int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 14; }
        QVariant data(const QModelIndex &i, int role) const override
        {
            if (!i.isValid()) return {};
            if (role == Qt::DisplayRole) return i.column() == 0 ? m_r->labels[i.row()] : m_r->text[i.row()][i.column() - 1];
            if (role == KivunaRole::ValueRole) return i.column() == 0 ? QVariant() : m_r->value[i.row()][i.column() - 1];
            // The totals are a column here, so no row reports itself as a totals row.
            if (role == KivunaRole::IsTotalsRowRole) return false;
            if (role == Qt::TextAlignmentRole)
                return int((i.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            return {};
        }
        QVariant headerData(int s, Qt::Orientation o, int role) const override
        {
            if (o != Qt::Horizontal || s < 0 || s > 13) return {};
            if (role == Qt::DisplayRole) return s == 0 ? QString() : m_r->headers[s - 1];
            // Columns are named by position, C0 to C13, because a column stands for a month and
            // not for a field of the dataset.
            if (role == KivunaRole::FieldNameRole) return QStringLiteral("C%1").arg(s);
            return {};
        }

    private:
        TZenkihiResult *m_r;
    };

    TZenkihiResult() : grid(this) {}
    QAbstractItemModel *Model() override { return &grid; }
    int DataRowCount() const override { return 12; }
    bool HasTotalsRow() const override { return false; }
    // The row number serves as its own key. Each result has the same 12 rows, so key 8 means the
    // quantities of N - 2 in one run as in the next.
    QVariant RowKey(int row) const override { return row; }
    int RowOfKey(const QVariant &key) const override { return key.toInt(); }

    TZenkihiInput Input;
    int K = 12;
    int FirstY = 0, FirstM = 0;         // the first month of fiscal year N - 4
    // Kept from the run so that DrillContext works out its dates with the same closing day the
    // figures were summed by.
    QString ClosingDay;
    std::unique_ptr<Dataset> Data;      // CDS_SUII_ZENKIHI: 12 months in fiscal order, then the totals row
    QStringList labels, headers;
    QString text[12][13];
    // Indexed by grid row, then by month, with 12 for the total. A NULL field leaves a null value
    // here and an empty string in text.
    QVariant value[12][13];
    Grid grid;
};

// Counts in whole months so that the carry into the year falls out of the division. April 2019
// plus 59 is 24231 + 59 = 24290, which gives year 2024 and remainder 2, so March 2024.
void addMonths(int &y, int &m, int n)
{
    const int t = y * 12 + (m - 1) + n;
    y = t / 12;
    m = t % 12 + 1;
}

} // namespace

// ---- shared pieces -------------------------------------------------------------------------------

void Zenkihi::FirstMonth(int n, int k, int *y, int *m)
{
    // A fiscal year carries the number of the calendar year it ends in: with k = 3, year 2024
    // starts in April 2023. The check comes first, so y and m stay untouched when it throws.
    if (k < 1 || k > 12) throw TPeriodError(QStringLiteral("決算月が不正です。"));
    *y = k == 12 ? n : n - 1;
    *m = k == 12 ? 1 : k + 1;
}

// Groups by day and not by month, because a closing-day month can cross a calendar month;
// BuildResult assigns the days. The condition text must use the alias U.
QString Zenkihi::Sql(const QString &where)
{
    return QStringLiteral("SELECT U.URIAGE_DATE, SUM(U.SU) AS SU, SUM(U.URIAGE) AS URIAGE FROM T_URIAGE U WHERE ") + where
           + QStringLiteral(" GROUP BY 1");
}

// The order must match kRowFields, five years and a ratio row, twice over. For n = 2024, row 0 is
// 2020 in amounts and row 6 is 2020 in quantities.
QStringList Zenkihi::RowLabels(int n)
{
    QStringList l;
    for (const QString &kind : {QStringLiteral("売上"), QStringLiteral("数量")}) {
        for (int y = n - 4; y <= n; ++y) l << QStringLiteral("%1年 ").arg(y) + kind;
        l << QStringLiteral("前期比");
    }
    return l;
}

QStringList Zenkihi::MonthHeaders(int k)
{
    QStringList l;
    // With k = 3 the first header is 3 + 1 = 4, and i = 9 wraps round to 12 % 12 + 1 = 1. The
    // inner k % 12 turns December into 0, so that year begins with month 1.
    for (int i = 0; i < 12; ++i) l << QStringLiteral("%1月").arg((k % 12 + i) % 12 + 1);
    l << QStringLiteral("合 計");
    return l;
}

// ---- the window -------------------------------------------------------------------------------------

TF_suii_zenkihi::TF_suii_zenkihi(QWidget *owner)
    : TReportWindow(owner, [] {
          TReportWindow::Def d;
          d.WindowName = QStringLiteral("F_suii_zenkihi");
          d.Kind = QStringLiteral("SUII_ZENKIHI");
          d.Caption = QStringLiteral("月次前期比較");
          d.Title = QStringLiteral("【月次前期比較】");
          d.MenuCaption = QStringLiteral("月次前期比較(&A)");
          d.TwoGrids = false;
          d.TitleHeight = 19;
          d.StatusHint = QString();
          return d;
      }(),
                    [] {
                        // The dialog is a global of its own. Setting it to null lets the
                        // constructor and DrillIn see that it is gone.
                        delete F_suii_zenkihi_sql;
                        F_suii_zenkihi_sql = nullptr;
                    })
{
    DBGrid1->setWholeRowSelect(false);
    DBGrid1->setTitleLines(DM_p ? DM_p->BORDER_COLOR : QColor(0x80, 0x80, 0x80), true);
    // Nothing opens when DrillContext turns the cell down, as it does for a label or a ratio.
    A_URIAGE = AddDrillAction("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("選択している月の売上明細を表示します。"),
                              [this] {
                                  TDrillContext c;
                                  if (DrillContext(&c)) OpenDrillTarget(QStringLiteral("URIAGE"), c);
                              },
                              true);
    const TStepActions steps = AddStepActions(this, {"A_ZENNEN", QStringLiteral("前年"), QStringLiteral("前年を表示します。")},
                                              {"A_YOKUNEN", QStringLiteral("翌年"), QStringLiteral("翌年を表示します。")});
    A_ZENNEN = steps.Previous;
    A_YOKUNEN = steps.Next;
    connect(A_ZENNEN, &QAction::triggered, this, &TF_suii_zenkihi::A_ZENNENExecute);
    connect(A_YOKUNEN, &QAction::triggered, this, &TF_suii_zenkihi::A_YOKUNENExecute);

    // The chart above the grid: five amount bars (N - 4 to N, light to dark
    // green) on the left axis, five quantity lines (light to dark blue) on
    // the right axis, hidden at start.
    auto *chart = new TTrendChart(this);
    chart->setObjectName(QStringLiteral("Chart1"));
    Chart1 = chart;
    static const QRgb bars[] = {0xDDFFDD, 0xA4FFA4, 0x57FF57, 0x00DB00, 0x008000};
    static const QRgb lines[] = {0xF4F4FF, 0xDDDDFF, 0xB7B7FF, 0x8080FF, 0x0000A0};
    // Series numbers follow the order of adding: 0 to 4 are the bars, 5 to 9 the lines.
    // setSeriesTitles, selectPoint and fillChart depend on that. QColor ignores the alpha part of
    // a QRgb, so these six-digit values come out opaque.
    for (QRgb c : bars) chart->AddBarSeries(QString(), QColor(c));
    for (QRgb c : lines) chart->AddLineSeries(QString(), QColor(c));
    Splitter1->setOrientation(Qt::Vertical);
    AddPane(chart, true, 330);
    // The three latest years' bars and lines take clicks: a click selects
    // the clicked series' row at the point's month, a double click drills.
    for (int series = 0; series < 10; ++series) chart->SetSeriesClickable(series, series % 5 >= 2);
    connect(chart, &TTrendChart::SeriesPointClicked, this, [this](int series, int position) { selectPoint(series, position); });
    // The cell is selected first because A_URIAGE drills from the grid's current cell.
    connect(chart, &TTrendChart::SeriesPointDoubleClicked, this, [this](int series, int position) {
        selectPoint(series, position);
        if (A_URIAGE->isEnabled()) A_URIAGE->trigger();
    });

    AddFileMenu([this, chart] {
        if (Result()) chart->Export(windowTitle());
    });
    // Until a result is shown, the titles use the dialog's year or else the current one; fillChart
    // replaces them with the year of the result.
    setSeriesTitles(F_suii_zenkihi_sql ? F_suii_zenkihi_sql->E_S_Y->value() : QDate::currentDate().year());
}

void TF_suii_zenkihi::setSeriesTitles(int n)
{
    auto *chart = static_cast<TTrendChart *>(Chart1);
    for (int i = 0; i < 5; ++i) {
        chart->SetSeriesTitle(i, QStringLiteral("%1年 売上").arg(n - 4 + i));
        chart->SetSeriesTitle(5 + i, QStringLiteral("%1年 数量").arg(n - 4 + i));
    }
}

void TF_suii_zenkihi::selectPoint(int series, int position)
{
    if (!Result() || series < 0 || series > 9 || position < 0 || position > 11) return;
    // Bars of N - 4 .. N are the rows of the amounts, lines those of the
    // quantities below the first 前期比 row.
    const int row = series < 5 ? series : series + 1;
    // Column 0 holds the labels, so position 0 is column 1. Series 7, the quantities of N - 2,
    // selects row 8.
    DBGrid1->setCurrentIndex(Result()->Model()->index(row, position + 1));
}

TF_suii_zenkihi::~TF_suii_zenkihi()
{
    if (F_suii_zenkihi == this) F_suii_zenkihi = nullptr;
}

bool TF_suii_zenkihi::EditConditions()
{
    // A ConditionEditor replaces the dialog entirely and returns before the copying below, so it
    // has to fill Committed and HasCommitted itself.
    if (ConditionEditor) return ConditionEditor(*this);
    if (!ExecConditionDialog(F_suii_zenkihi_sql)) return false;
    Committed.Conditions = F_suii_zenkihi_sql->Committed();
    Committed.N = F_suii_zenkihi_sql->Y2;
    HasCommitted = true;
    return true;
}

// DrillIn sets m_drilling before it calls Show, so the flag is already cleared when the base class
// handles the showing.
void TF_suii_zenkihi::CMShowingChanged()
{
    // A drill-in runs the comparison's conditions instead of the dialog.
    if (m_drilling) AUTO_EXEC_FLG = false;
    TReportWindow::CMShowingChanged();
}

// Null while no result is shown. The pointer leads into the result and lasts only as long as it
// does, which is why step() copies the input before it runs.
const TZenkihiInput *TF_suii_zenkihi::ShownInput() const
{
    auto *r = dynamic_cast<const TZenkihiResult *>(Result());
    return r ? &r->Input : nullptr;
}

std::unique_ptr<TReportResult> TF_suii_zenkihi::BuildResult()
{
    // During a step m_running goes first, so Committed can stay as it was until the run has
    // succeeded.
    const TZenkihiInput &in = m_running ? *m_running : Committed;
    if (!m_running && !HasCommitted) throw TPeriodError(QStringLiteral("条件が指定されていません。"));
    if (!DM_db_syukei || !DM_db_m) throw DbError(QStringLiteral("データベースモジュールがありません。"));
    auto r = std::make_unique<TZenkihiResult>();
    r->Input = in;
    // Without the lookup module, months close on their last day and the fiscal year in December.
    r->ClosingDay = DM_db_lookup ? DM_db_lookup->SHIMEBI() : QStringLiteral("末日");
    r->K = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    // Every month's dates first: a bad closing month or day changes nothing.
    Zenkihi::FirstMonth(in.N - 4, r->K, &r->FirstY, &r->FirstM);
    int ly = r->FirstY, lm = r->FirstM;
    // The first month counts as one of the 60, so the last one lies 59 months on.
    addMonths(ly, lm, 59);
    const QList<TPeriodColumn> months = PivotAxis::Months(r->FirstY, r->FirstM, ly, lm, r->ClosingDay);

    TConditions c = in.Conditions;
    // The run's period replaces the one the conditions carry: from the first day of month 0 to the
    // closing day of month 59.
    c.periodOn = true;
    c.start = months.first().from;
    c.end = months.last().to;
    const TConditionSql sql = BuildConditionSql(c, QStringLiteral("U"));
    if (!sql.ok) throw DbError(QStringLiteral("条件のコードが登録されていません。"));

    // One grouped statement; the days go into their months here.
    std::vector<qint64> toJd;
    for (const TPeriodColumn &p : months) toJd.push_back(p.to.toJulianDay());
    Money su[60], uriage[60];
    // Tells a month without sales from one whose sums come to zero. The former keeps its fields
    // NULL and its cells blank.
    bool any[60] = {};
    Query q = DM_db_m->SQLC_DB.exec(Zenkihi::Sql(sql.positional()), sql.binds());
    while (q.next()) {
        const qint64 jd = q.value(0).toDate().toJulianDay();
        // Finds the first month whose closing date is not before the day; toJd must be ascending
        // for this. With months closing on the 20th, a sale of 21 April goes to the month that
        // closes on 20 May. A day before the first month would land in month 0, so the condition's
        // start date has to keep such days out.
        const auto it = std::lower_bound(toJd.begin(), toJd.end(), jd);
        if (it == toJd.end()) continue;
        const int i = int(it - toJd.begin());
        su[i] += Money::fromVariant(q.value(1));
        uriage[i] += Money::fromVariant(q.value(2));
        any[i] = true;
    }

    r->Data = DM_db_syukei->NewResult(QStringLiteral("SUII_ZENKIHI"));
    Dataset &ds = *r->Data;
    ds.createDataset();
    static const char *const suF[] = {"SU4", "SU3", "SU2", "SU1", "SU"};
    static const char *const urF[] = {"URIAGE4", "URIAGE3", "URIAGE2", "URIAGE1", "URIAGE"};
    Money totSu[5], totUr[5];
    for (int j = 0; j < 12; ++j) {
        ds.append();
        int y = r->FirstY, m = r->FirstM;
        addMonths(y, m, j);
        ds.fieldByName(QStringLiteral("URIAGE_M")).setValue(m);
        ds.fieldByName(QStringLiteral("TSUKI")).setValue(QStringLiteral("%1月").arg(m));
        ds.fieldByName(QStringLiteral("SORT_ID")).setValue(j + 1);
        for (int yr = 0; yr < 5; ++yr) {
            // The 60 months run on through the years: the third month of N - 2 is 2 * 12 + 2 = 26.
            const int i = yr * 12 + j;
            if (any[i]) {
                ds.fieldByName(QLatin1String(suF[yr])).setAsMoney(su[i]);
                ds.fieldByName(QLatin1String(urF[yr])).setAsMoney(uriage[i]);
            }
            totSu[yr] += su[i];
            totUr[yr] += uriage[i];
        }
        ds.post();
    }
    ds.append();
    ds.fieldByName(QStringLiteral("URIAGE_M")).setValue(9999);
    ds.fieldByName(QStringLiteral("TSUKI")).setValue(QStringLiteral("合　計"));
    // Sorts after the months' 1 to 12, which makes the totals record 12 and so grid column 13.
    ds.fieldByName(QStringLiteral("SORT_ID")).setValue(99);
    for (int yr = 0; yr < 5; ++yr) {
        ds.fieldByName(QLatin1String(suF[yr])).setAsMoney(totSu[yr]);
        ds.fieldByName(QLatin1String(urF[yr])).setAsMoney(totUr[yr]);
    }
    ds.post();
    ds.setIndexFieldNames(QStringLiteral("SORT_ID"));

    // The grid's texts: amounts and quantities ",0", ratios "0.0 %", empty when NULL.
    r->labels = Zenkihi::RowLabels(in.N);
    r->headers = Zenkihi::MonthHeaders(r->K);
    // Transposes the dataset: a field becomes a grid row and a record a grid column. The ratio
    // fields are given no value in this method; they come from the dataset's calculation handler.
    for (int row = 0; row < 12; ++row) {
        const int f = ds.fieldIndex(QLatin1String(kRowFields[row]));
        for (int col = 0; col < 13; ++col) {
            const QVariant v = ds.valueAt(col, f);
            r->value[row][col] = v;
            if (v.isNull()) continue;
            const double d = Money::fromVariant(v).toDouble();
            r->text[row][col] = FieldFormat::formatFloat(ratioRow(row) ? QStringLiteral("0.0 %") : QStringLiteral(",0"), d);
        }
    }
    // The line already opens with the run's dates, so the period is turned off in the copy that
    // describes the other conditions.
    TConditions rows = in.Conditions;
    rows.periodOn = false;
    r->ConditionLine = QStringLiteral("集計期間： ") + c.start.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("～")
                       + c.end.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("　　")
                       + rows.conditionLine(TenpoWord(), SyohinWord());
    return r;
}

void TF_suii_zenkihi::ResultShown()
{
    SB_Panel1->clear();   // a grid of years and months has no record count
    // Wide enough for the labels and for amounts of hundreds of millions.
    DBGrid1->setColumnWidthPx(0, 100);
    for (int i = 1; i < 14; ++i) DBGrid1->setColumnWidthPx(i, i == 13 ? 100 : 88);
    updateStepActions();
    fillChart();
}

void TF_suii_zenkihi::fillChart()
{
    auto *r = dynamic_cast<TZenkihiResult *>(Result());
    auto *chart = static_cast<TTrendChart *>(Chart1);
    if (!r) return;
    setSeriesTitles(r->Input.N);
    // The order matters: SetValues keeps as many values as there are categories, so SetCategories
    // has to come before it.
    chart->Clear();
    chart->SetCategories(r->headers.mid(0, 12));
    Dataset &ds = *r->Data;
    static const char *const fields[] = {"URIAGE4", "URIAGE3", "URIAGE2", "URIAGE1", "URIAGE", "SU4", "SU3", "SU2", "SU1", "SU"};
    for (int sIdx = 0; sIdx < 10; ++sIdx) {
        const int f = ds.fieldIndex(QLatin1String(fields[sIdx]));
        QList<QVariant> values;
        // Records 0 to 11 are the months. The totals in record 12 stay out, as a year's sum would
        // dwarf the monthly bars.
        for (int j = 0; j < 12; ++j) values << ds.valueAt(j, f);
        chart->SetValues(sIdx, values);
    }
}

// Uses the limits of step(): at 1901 the previous year can still be chosen, at 1900 it cannot.
void TF_suii_zenkihi::updateStepActions()
{
    const TZenkihiInput *in = ShownInput();
    A_ZENNEN->setEnabled(in && in->N > 1900);
    A_YOKUNEN->setEnabled(in && in->N < 2100);
}

void TF_suii_zenkihi::step(int delta)
{
    const TZenkihiInput *shown = ShownInput();
    if (!shown) return;
    TZenkihiInput next = *shown;
    next.N += delta;
    if (next.N < 1900 || next.N > 2100) return;
    bool ok = false;
    {
        WaitCursor wait;
        m_running = &next;
        // Clears m_running on leaving the block, by an exception too. It points at the local next
        // and would dangle otherwise.
        struct Reset {
            const TZenkihiInput *&p;
            ~Reset() { p = nullptr; }
        } reset{m_running};
        ok = A_EXECSQLExecute();
    }
    // The stepped year counts only when its run succeeded.
    if (!ok) return;
    Committed = next;
    HasCommitted = true;
    if (F_suii_zenkihi_sql) F_suii_zenkihi_sql->E_S_Y->setValue(next.N);
}

bool TF_suii_zenkihi::DrillContext(TDrillContext *c) const
{
    auto *r = dynamic_cast<const TZenkihiResult *>(Result());
    if (!r) return false;
    const QModelIndex i = DBGrid1->currentIndex();
    if (!i.isValid() || ratioRow(i.row()) || i.column() < 1) return false;
    // With N = 2024 and closing month 3, row 8 gives offset 2: April 2019 plus 24 months is April
    // 2021, the start of fiscal 2022. Column 3 then adds two months and drills into June 2021,
    // while column 13 runs to March 2022.
    const int yearOffset = i.row() % 6;   // 0: N - 4 ... 4: N
    int y = r->FirstY, m = r->FirstM;
    addMonths(y, m, 12 * yearOffset);
    c->source = QStringLiteral("SUII_ZENKIHI");
    c->conditions = r->Input.Conditions;
    c->conditions.periodOn = true;
    if (i.column() == 13) {   // the whole fiscal year
        int ey = y, em = m;
        addMonths(ey, em, 11);
        c->start = TDM_p::CALC_START_DATE(y, m, r->ClosingDay);
        c->end = TDM_p::CALC_END_DATE(ey, em, r->ClosingDay);
    } else {
        addMonths(y, m, i.column() - 1);
        c->start = TDM_p::CALC_START_DATE(y, m, r->ClosingDay);
        c->end = TDM_p::CALC_END_DATE(y, m, r->ClosingDay);
    }
    c->conditions.start = c->start;
    c->conditions.end = c->end;
    return true;
}

void TF_suii_zenkihi::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    const int row = index.row(), col = index.column();
    // The colour tests below read the formatted text: "99.9 %" has six characters and "100.0 %"
    // seven. An empty ratio passes the length test too, but has nothing to colour.
    const QString s = index.data().toString();
    if (col == 0) {
        // The label column is drawn like the titles: a gradient, the title font colour.
        st.background = SettingColor(&TDM_p::TITLE_FROM_COLOR, 8421504);
        st.gradientTo = SettingColor(&TDM_p::TITLE_COLOR, 5066061);
        st.text = SettingColor(&TDM_p::TITLE_FONT_COLOR, 0xFFFFFF);
    } else {
        // The order sets the priority: the focused current cell, then a ratio row, then the totals
        // column.
        if (st.current && st.focused) st.background = SettingColor(&TDM_p::SELECT_GRID_COLOR, 16771281);
        else if (ratioRow(row)) st.background = SettingColor(&TDM_p::GRID_COLOR, 14215166);
        else if (col == 13) st.background = SettingColor(&TDM_p::READ_ONLY_COLOR, 15263976);
        else st.background = Qt::white;
        st.text = grid->palette().color(QPalette::Text);
        // A negative figure stands on a red box; ratios below 100 % (at most
        // six characters) are written in red.
        if (s.startsWith(QLatin1Char('-'))) st.textBox = Qt::red;
        else if (ratioRow(row) && s.size() <= 6) st.text = Qt::red;
    }
    // The ruled lines: under the last row, left of and under the labels,
    // and the half-year divider after the sixth month.
    st.lineColor = DM_p ? DM_p->BORDER_COLOR : QColor(0x80, 0x80, 0x80);
    st.lineBottom = row == 11 || col == 0;
    st.lineLeft = col == 0;
    st.lineRight = col == 0 || col == 6;
    st.frameTop = st.frameBottom = st.frameLeft = st.frameRight = st.current;
    st.frameColor = SettingColor(&TDM_p::SELECT_GRID_BORDER_COLOR, 15247206);
}

TF_suii_zenkihi *TF_suii_zenkihi::DrillIn(QWidget *source, const TDrillContext &context)
{
    const int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    if (k < 1 || k > 12 || !context.end.isValid()) throw TPeriodError(QStringLiteral("決算月が不正です。"));
    // The comparison's closing-day month is named by the calendar month it ends in.
    const int n = TDM_p::FISCAL_YEAR(context.end.year(), context.end.month(), k);
    if (n < 1900 || n > 2100) return nullptr;
    if (!F_suii_zenkihi) {
        // The dialog is made before the window, whose constructor takes the first series titles
        // from the dialog's year.
        F_suii_zenkihi_sql = new TF_suii_zenkihi_sql(source);
        F_suii_zenkihi = new TF_suii_zenkihi(source);
    } else if (!F_suii_zenkihi_sql) {
        F_suii_zenkihi_sql = new TF_suii_zenkihi_sql(F_suii_zenkihi);
    }
    // Turns null if the window is deleted meanwhile, which is checked after Show.
    QPointer<TF_suii_zenkihi> w = F_suii_zenkihi;
    TDrillContext rowsOnly = context;
    // The source's dates are dropped so that only its row conditions carry over; BuildResult sets
    // the five-year period itself.
    rowsOnly.start = rowsOnly.end = QDate();
    TConditions c = DrillConditions(rowsOnly);
    c.value = ValueKind::Amount;
    // The dialog shows the conditions of the rows shown the next time it opens.
    F_suii_zenkihi_sql->SetConditions(c);
    F_suii_zenkihi_sql->E_S_Y->setValue(n);
    // Ends the drilling state on each way out, exceptions included, and leaves a deleted window
    // alone.
    struct Drilling {
        QPointer<TF_suii_zenkihi> w;
        ~Drilling()
        {
            if (w) w->m_drilling = false;
        }
    } drilling{w};
    w->m_drilling = true;
    w->Show(source);
    if (!w) return nullptr;
    w->AUTO_EXEC_FLG = false;
    TZenkihiInput in;
    in.Conditions = c;
    in.N = n;
    // Has to be set before the run, since BuildResult reads Committed when no step is under way.
    w->Committed = in;
    w->HasCommitted = true;
    WaitCursor wait;
    w->A_EXECSQLExecute();
    return w;
}
