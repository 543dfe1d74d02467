#pragma once
// The four composition ratios, specialisations of the report window: how the
// revenue of a period divides among the stores, major categories, minor
// categories or products. One grid (code, name, quantity, amount, share,
// the totals row last) beside two charts: the pies of the amounts and of the
// quantities with the small items merged into "その他", and the bars of the
// amounts with a line of the quantities.
//
// A run that fails (a bad period, a database error) leaves the grid and both
// charts empty. The windows are drill targets of the cross tabulations
// ("KOSEI_TENPO", "KOSEI_CLASS", ...): the context's conditions become the
// dialog's committed conditions and the window runs at once.
#include <QColor>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include "tallies/Conditions.h"
#include "analyses/ChartReportWindow.h"
#include "analyses/PieLayout.h"
#include "tallies/Pivot.h"

class QAction;
class QChartView;
class QCheckBox;
class QLineSeries;
class QListWidget;
class QBarSeries;
class QGraphicsRectItem;
class QPieSlice;
class QBarSet;
class QPieSeries;
class QTabWidget;
class QValueAxis;
class QBarCategoryAxis;
class TCategoryLabelsAxis;
class Dataset;
class TKoseiConditionDialog;

// One slice of a pie after small slices were merged.
struct TPieSlice {
    QString label;
    double value = 0;     // the absolute value drawn
    double percent = 0;   // of the sum of all absolute values
    int point = -1;       // the data row it stands for; the "その他" slice: the row after the last
};
// Slices of the values in their order: a value whose share of the sum of
// absolute values is strictly below threshold (percent) goes into one last
// slice "その他"; nothing is merged for threshold 0 or an all-zero pie.
QList<TPieSlice> MergePieSlices(const QList<double> &values, const QStringList &labels, double threshold);
// "##0.0 %".
QString PiePercentText(double percent);
// The colour of the slices of data row i (from 0), the same in both pies: no
// two rows share a colour, however many there are, and none is grey: grey is
// the merged slice's.
QColor PieSliceColor(int i);
// The colour of the merged slice "その他".
QColor PieMergedColor();

class TKoseiWindow : public TChartReportWindow {
    Q_OBJECT
public:
    TKoseiWindow(QWidget *owner, TRowDim dim, TKoseiConditionDialog *dialog = nullptr, std::function<void()> releaseDialog = {});
    ~TKoseiWindow() override;

    TRowDim Dim() const { return m_dim; }
    TKoseiConditionDialog *Dialog() const;

    // The merging threshold of the last commit.
    double Threshold = 1;

    bool OPEN_URIAGE_FLG = false;
    QAction *A_URIAGE = nullptr;

    // Charts: Chart1 (pies P_URIAGE shown, P_SU hidden), Chart2 (bars
    // S_URIAGE shown, line S_SU hidden), on the pages of PageControl1.
    QTabWidget *PageControl1 = nullptr;
    QChartView *Chart2 = nullptr;
    QPieSeries *P_URIAGE = nullptr, *P_SU = nullptr;
    QBarSeries *S_URIAGE = nullptr;
    QLineSeries *S_SU = nullptr;
    QCheckBox *CB_P_URIAGE = nullptr, *CB_P_SU = nullptr, *CB_S_URIAGE = nullptr, *CB_S_SU = nullptr;   // the legends
    // The pies' merging threshold (percent), set by each run.
    double PieThreshold() const { return m_pieThreshold; }
    // The slices drawn by a pie (for checks).
    QList<TPieSlice> Slices(bool amounts) const { return amounts ? m_uriageSlices : m_suSlices; }
    // Where the pies, their labels and (in a picture) the legend of the
    // slices without a label stand in Chart1 now (chart coordinates): the
    // labels go to the biggest slices first, as far as they fit; on screen
    // the list LB_PIE_LEGEND beside the chart names the slices the chart
    // does not name whole (each entry with its share whole).
    const TPieLayout &PieLayout() const { return m_layout; }
    // The layout of the last picture of Chart1 (its legend inside).
    const TPieLayout &PictureLayout() const { return m_pictureLayout; }
    QListWidget *LB_PIE_LEGEND = nullptr;

    // The result's dataset (nullptr before a run or after a failed one).
    Dataset *ResultData() const;
    // The drill context of the current row (none on the totals row).
    TDrillContext DrillContext() const;
    // The grouped statement of a run under the conditions' clauses.
    QString Statement(const TConditionSql &conditions) const;
    // Refills the four series from the result (the bar series, the line, the pies).
    void GRAPH_DRAW();
    void ClearCharts();
    // What the pointer resting on a slice shows: its name and share, with
    // both pies shown its pie's title before the share.
    QString SliceTip(const QPieSeries *pie, const QPieSlice *slice) const;
    void P_SUClick(int point);
    void P_SUDblClick(int point);

    // Drill-in: opens the window of the kind (creating it and its dialog
    // owned by source when none exists), takes the context's conditions and runs.
    static void DrillIn(TRowDim dim, QWidget *source, const TDrillContext &context);

protected:
    void CommittedHook() override;
    QChartView *GraphExportChart(QString &title) const override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void ResultShown() override;
    void RunFailed() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void ApplyCaptions() override;
    void CMShowingChanged() override;

private:
    void drillUriage();
    void fillPie(QPieSeries *pie, const QList<double> &values, const QStringList &labels, QList<TPieSlice> *kept);
    void layoutPies();
    // The white lines between a pie's slices, as wide as its slices at this radius allow.
    void setSliceBorders(QPieSeries *pie, qreal radius);
    // The pies' titles, the labels, their leaders and the picture's legend as laid out.
    void drawPieTexts(const QList<QPieSeries *> &shown);
    // LB_PIE_LEGEND as wide as the pies' names need, within the page.
    void fitPieLegend(const TPieLayoutRequest &request);
    TRowDim m_dim;
    bool m_drillIn = false;
    bool m_layingOut = false;
    bool m_layoutPending = false;   // a layout queued for the chart's new size
    TPieLayout m_layout, m_pictureLayout;
    // What the layout was last made for, and the pies it was drawn on.
    struct LaidOut {
        TPieLayoutRequest request;
        QList<QPieSeries *> shown;
    };
    std::optional<LaidOut> m_laidOut;
    QGraphicsRectItem *m_pieTexts = nullptr;
    double m_pieThreshold = 1;
    QList<TPieSlice> m_uriageSlices, m_suSlices;
    QBarSet *m_bars = nullptr;
    TCategoryLabelsAxis *m_axisX = nullptr;
    QValueAxis *m_axisLeft = nullptr, *m_axisRight = nullptr;
};

class TF_kosei_tenpo : public TKoseiWindow {
public:
    explicit TF_kosei_tenpo(QWidget *owner);
    ~TF_kosei_tenpo() override;
};
class TF_kosei_class : public TKoseiWindow {
public:
    explicit TF_kosei_class(QWidget *owner);
    ~TF_kosei_class() override;
};
class TF_kosei_group : public TKoseiWindow {
public:
    explicit TF_kosei_group(QWidget *owner);
    ~TF_kosei_group() override;
};
class TF_kosei_syohin : public TKoseiWindow {
public:
    explicit TF_kosei_syohin(QWidget *owner);
    ~TF_kosei_syohin() override;
};

extern TF_kosei_tenpo *F_kosei_tenpo;
extern TF_kosei_class *F_kosei_class;
extern TF_kosei_group *F_kosei_group;
extern TF_kosei_syohin *F_kosei_syohin;
