#pragma once
// The condition dialogs of the eight tallies: the condition dialog with the
// rows each tally offers (never its own dimension or a finer one) and the
// value kind; the monthly ones name their period as a range of closing-day
// months (start year and month to end year and month) instead of two dates.
#include "tallies/ConditionDialog.h"

class QSpinBox;

class TTallyConditionDialog : public TConditionDialog {
    Q_OBJECT
public:
    // valueKind: the amount / quantity choice, remembered in the registry
    // (the trends and the monthly comparison of fiscal years show both and have none).
    TTallyConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows, bool valueKind = true);
};

// The year-month dialog: E_S_Y / E_S_M ～ E_E_Y / E_E_M in the period row.
// Its default is the fiscal year (ending in the company's closing month) that
// holds the reference day's calendar month. On commit the committed
// conditions' dates become the first day of the start month and the last day
// of the end month (closing-day months), and the months are kept beside them.
//
// Two narrower spans share it:
//   - Month: one closing-day month, E_S_Y "年" E_S_M "月" (the year-on-year
//     comparisons); its default is the reference day's calendar month, and
//     the end months follow the start.
//   - FiscalYear: one fiscal year, E_S_Y "年度" (the monthly comparison of
//     fiscal years), no value kind; its default is the fiscal year that holds
//     the reference day; a year that is no whole number is refused with
//     "集計期間が異常です。". Y1/M1 ～ Y2/M2 become its first and last month.
class TYearMonthConditionDialog : public TTallyConditionDialog {
    Q_OBJECT
public:
    enum class Span { Range, Month, FiscalYear };
    // stepKeys: Up and Down step a focused spin edit (else they move the focus).
    TYearMonthConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows, bool stepKeys,
                              bool valueKind = true, Span span = Span::Range);
    Span DialogSpan() const { return m_span; }

    QSpinBox *E_S_Y = nullptr, *E_S_M = nullptr, *E_E_Y = nullptr, *E_E_M = nullptr;
    // The months of the last commit.
    int Y1 = 0, M1 = 0, Y2 = 0, M2 = 0;
    // Sets the months shown (drill-ins and tests).
    void SetMonths(int y1, int m1, int y2, int m2);

protected:
    bool CommitChk() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_stepKeys;
    Span m_span = Span::Range;
};

// The dialogs of the eight tallies, one class per kind (the daily ones take
// two dates, the monthly ones closing-day months).
class TF_syukei_tenpo_d_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_tenpo_d_sql(QWidget *parent);
    ~TF_syukei_tenpo_d_sql() override;
};
class TF_syukei_class_d_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_class_d_sql(QWidget *parent);
    ~TF_syukei_class_d_sql() override;
};
class TF_syukei_group_d_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_group_d_sql(QWidget *parent);
    ~TF_syukei_group_d_sql() override;
};
class TF_syukei_syohin_d_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_syohin_d_sql(QWidget *parent);
    ~TF_syukei_syohin_d_sql() override;
};
class TF_syukei_tenpo_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_tenpo_m_sql(QWidget *parent);
    ~TF_syukei_tenpo_m_sql() override;
};
class TF_syukei_class_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_class_m_sql(QWidget *parent);
    ~TF_syukei_class_m_sql() override;
};
class TF_syukei_group_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_group_m_sql(QWidget *parent);
    ~TF_syukei_group_m_sql() override;
};
class TF_syukei_syohin_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_syukei_syohin_m_sql(QWidget *parent);
    ~TF_syukei_syohin_m_sql() override;
};

extern TF_syukei_tenpo_d_sql *F_syukei_tenpo_d_sql;
extern TF_syukei_class_d_sql *F_syukei_class_d_sql;
extern TF_syukei_group_d_sql *F_syukei_group_d_sql;
extern TF_syukei_syohin_d_sql *F_syukei_syohin_d_sql;
extern TF_syukei_tenpo_m_sql *F_syukei_tenpo_m_sql;
extern TF_syukei_class_m_sql *F_syukei_class_m_sql;
extern TF_syukei_group_m_sql *F_syukei_group_m_sql;
extern TF_syukei_syohin_m_sql *F_syukei_syohin_m_sql;
