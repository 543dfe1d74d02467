/*
 * Builds a report's chart, fills it with bars and a line, and keeps legend entries and value axes
 * in step with the series shown. EditConditions copies the dialog's conditions into Committed for
 * the report's run; the report then hands its series to SetSeries, which scales the axes and ends
 * in HookLegend. A legend click goes through ToggleSeries and back to HookLegend. With ownCharts
 * nothing is made here, so the report must set Chart1 before Chart() or HookLegend is used.
 */
#include "analyses/ChartReportWindow.h"

#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/DMp.h"
#include "data/DMdblookup.h"
#include "tallies/ConditionDialog.h"

#include <QAction>
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QStackedBarSeries>
#include <QXYSeries>
#include <QValueAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QMenu>

TChartReportWindow::TChartReportWindow(QWidget *owner, const Def &def, TConditionDialog *dialog,
                                       std::function<void()> releaseDialog, bool ownCharts)
    : TReportWindow(owner, def, std::move(releaseDialog)), m_dialog(dialog)
{
    // Comes before the menu connection below, which needs Chart1 as its sender.
    if (!ownCharts) makeChart();

    AddFileMenu([this] { A_GRAPH_EXPORTExecute(); });
    if (!ownCharts)
        connect(Chart1, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &p) { PM_FILE->popup(Chart1->mapToGlobal(p)); });
}

void TChartReportWindow::makeChart()
{
    // Needs no parent: the chart view created below takes ownership of it, and the chart owns the
    // axes added to it.
    auto *chart = new QChart;
    chart->setObjectName(QStringLiteral("Chart1"));
    chart->legend()->setVisible(true);
    chart->setBackgroundRoundness(0);
    ChartAxes::UseThousandsSeparators(chart);
    AxisBottom = new TCategoryLabelsAxis(chart);
    AxisLeft = new QValueAxis;
    AxisRight = new QValueAxis;
    ChartAxes::ScaleValueAxis(AxisLeft, 0, 0);
    ChartAxes::ScaleValueAxis(AxisRight, 0, 0);
    AxisBottom->AttachTo(chart);
    chart->addAxis(AxisLeft, Qt::AlignLeft);
    chart->addAxis(AxisRight, Qt::AlignRight);
    ChartText::UseFont(chart);
    ChartAxes::KeepValueLabelsWhole(chart);
    Chart1 = new QChartView(chart, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The picture's legend names only the series it draws.
    ChartAxes::SetPictureHook(chart, [this](bool) { HookLegend(); });
}

QChart *TChartReportWindow::Chart() const { return Chart1->chart(); }

bool TChartReportWindow::EditConditions()
{
    // An editor takes over completely: it has to fill Committed and HasCommitted itself, and
    // CommittedHook does not run.
    if (ConditionEditor) return ConditionEditor(*this);
    if (!ExecConditionDialog(m_dialog)) return false;
    Committed = m_dialog->Committed();
    HasCommitted = true;
    CommittedHook();
    return true;
}

QChartView *TChartReportWindow::GraphExportChart(QString &) const { return Chart1; }

void TChartReportWindow::A_GRAPH_EXPORTExecute()
{
    if (!DM_p) return;
    QString title = windowTitle();
    // The title goes in by reference so that an override can change it; a null chart cancels the
    // export.
    if (QChartView *chart = GraphExportChart(title)) DM_p->GRAPH_EXPORT(chart, title);
}

void TChartReportWindow::SetSeries(QAbstractSeries *bars, QAbstractSeries *line, const QStringList &labels)
{
    QChart *ch = Chart();
    // Deletes the old series, so pointers a report kept to them are dead from here on. The chart
    // owns the two new ones, and a series must be in the chart before an axis can be attached to
    // it.
    ch->removeAllSeries();
    ch->addSeries(bars);
    ch->addSeries(line);
    bars->attachAxis(AxisBottom);
    bars->attachAxis(AxisLeft);
    line->attachAxis(AxisBottom);
    line->attachAxis(AxisRight);
    // The labels once the bars stand on the axis: their outlines follow their width.
    AxisBottom->SetLabels(labels);
    // The bars' values (a stacked bar's whole height) and the line's.
    double lo = 0, hi = 0, top = 0;
    if (auto *b = qobject_cast<QAbstractBarSeries *>(bars)) {
        const bool stacked = qobject_cast<QStackedBarSeries *>(bars) != nullptr;
        QList<double> sums;
        for (QBarSet *set : b->barSets())
            for (int i = 0; i < set->count(); ++i) {
                if (!stacked) {
                    lo = qMin(lo, set->at(i));
                    hi = qMax(hi, set->at(i));
                    continue;
                }
                if (sums.size() <= i) sums.resize(i + 1, 0.0);
                // Stacked sets add up per category: sets (50, 0) and (0, 30) give heights 50 and
                // 30, so hi becomes 50.
                sums[i] += set->at(i);
            }
        for (double v : std::as_const(sums)) lo = qMin(lo, v), hi = qMax(hi, v);
    }
    if (auto *l = qobject_cast<QXYSeries *>(line))
        for (const QPointF &p : l->points()) top = qMax(top, p.y());
    ChartAxes::ScaleValueAxis(AxisLeft, lo, hi, 1);
    // A share's axis ends at 100 %, where its line ends.
    if (RightAxisShare) ChartAxes::ScaleValueAxis(AxisRight, 0, qMax(top, 100.0), 1, 8, true);
    else ChartAxes::ScaleValueAxis(AxisRight, 0, top, 1);
    HookLegend();
}

void TChartReportWindow::HookLegend()
{
    const bool picture = ChartAxes::InPicture(Chart());
    const QList<QLegendMarker *> markers = Chart()->legend()->markers();
    for (QLegendMarker *m : markers) {
        // HookLegend runs repeatedly on the same markers. Without this a click would be connected
        // twice and toggle the series back at once.
        QObject::disconnect(m, &QLegendMarker::clicked, this, nullptr);
        connect(m, &QLegendMarker::clicked, this, [this, m] { ToggleSeries(m->series()); });
        // Qt hides the entry of a hidden series; on screen it is brought back so that it can be
        // clicked again.
        m->setVisible(!picture || m->series()->isVisible());
        // A hidden series keeps its entry, drawn faint.
        QColor c = Chart()->legend()->labelColor();
        c.setAlphaF(m->series()->isVisible() ? 1.0 : 0.4);
        m->setLabelBrush(c);
    }
    // A value axis goes with its series: no scale for what is not drawn.
    for (QAbstractAxis *axis : Chart()->axes(Qt::Vertical)) {
        bool used = false;
        for (QAbstractSeries *s : Chart()->series()) used |= s->isVisible() && s->attachedAxes().contains(axis);
        axis->setVisible(used);
    }
}

void TChartReportWindow::ToggleSeries(QAbstractSeries *series)
{
    if (!series) return;
    series->setVisible(!series->isVisible());
    // The axes' visibility is settled before the report's hook adjusts their grid lines.
    HookLegend();
    Chart1ClickLegend();
}

// The leading :: picks the global function; without it the method would call itself.
QString TChartReportWindow::TenpoWord() { return ::TenpoWord(); }
QString TChartReportWindow::SyohinWord() { return ::SyohinWord(); }
