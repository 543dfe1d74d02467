#pragma once
// The ABC analysis of products (F_abc_syohin): every product that passes the
// category conditions with its quantity and amount over the revenue records
// that pass the period, store and remarks conditions, its share of the total
// amount, the cumulative share in order of falling amount and its rank (A up
// to 70 %, B up to 90 %, C above, the product itself included); the
// discontinued products without a share are hidden but count in the totals
// row. A Pareto chart (one bar per shown product coloured by rank, the
// cumulative share as a line on the right axis; the legend names each
// rank's colour, "Aランク", "Bランク", "Cランク", and the line "累計") on
// the first page, the table on the second; a bar selects its product's
// row, a double click or Enter opens the revenue list of the product.
#include <QList>

#include "analyses/ChartReportWindow.h"

class Dataset;
class Money;
class QAbstractBarSeries;
class QLineSeries;
class QTabWidget;
class TConditionSql;

class TF_abc_syohin : public TChartReportWindow {
    Q_OBJECT
public:
    explicit TF_abc_syohin(QWidget *owner);
    ~TF_abc_syohin() override;

    // CB_ZERO of the last commit.
    bool CommittedZero = false;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr;
    QAction *A_URIAGE = nullptr;
    QAction *A_SYOHIN_NAME = nullptr;
    QAbstractBarSeries *S_URIAGE = nullptr;
    QLineSeries *S_RUIKEI = nullptr;

    // The shown result's dataset (nullptr before the first run).
    Dataset *Data() const;
    // The row of the grid that each bar stands for.
    const QList<int> &BarRows() const { return m_barRows; }
    void S_URIAGEClick(int bar);
    void S_URIAGEDblClick(int bar);
    void A_URIAGEExecute();
    // What the revenue list runs for the current row (no keys on the totals row).
    TDrillContext DrillContext() const;

    // The statement of a run and its two condition builders' results: the
    // revenue records' conditions (period, store, remarks) sit in the join,
    // the category conditions on the product in the WHERE clause.
    static QString Sql(const TConditions &c, TConditionSql *revenue, TConditionSql *product);
    // Steps of a run on an opened result: sums, shares, ranks, the totals
    // row, the display order and the filter.
    static void Complete(Dataset &ds);
    // The rank of a cumulative share: "A" up to 70, "B" up to 90, else "C".
    static QString RankOf(Money cumulative);

protected:
    std::unique_ptr<TReportResult> BuildResult() override;
    void ResultShown() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void ApplyCaptions() override;
    void CommittedHook() override;
    void Chart1ClickLegend() override;

private:
    void GRAPH_DRAW();
    QList<int> m_barRows;
};

extern TF_abc_syohin *F_abc_syohin;
