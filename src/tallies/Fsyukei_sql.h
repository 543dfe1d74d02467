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
    // valueKind: the amount / quantity choice (the trends show both and have none).
    TTallyConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows, bool valueKind = true);
};

// The year-month dialog: E_S_Y / E_S_M ～ E_E_Y / E_E_M in the period row.
// Its default is the fiscal year (ending in the company's closing month) that
// holds the reference day's calendar month. On commit the committed
// conditions' dates become the first day of the start month and the last day
// of the end month (closing-day months), and the months are kept beside them.
class TYearMonthConditionDialog : public TTallyConditionDialog {
    Q_OBJECT
public:
    // stepKeys: Up and Down step a focused spin edit (else they move the focus).
    TYearMonthConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows, bool stepKeys,
                              bool valueKind = true);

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
};

#define KIVUNA_TALLY_DIALOG(Cls, Base) \
    class Cls : public Base { \
        Q_OBJECT \
    public: \
        explicit Cls(QWidget *parent); \
        ~Cls() override; \
    };

KIVUNA_TALLY_DIALOG(TF_syukei_tenpo_d_sql, TTallyConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_class_d_sql, TTallyConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_group_d_sql, TTallyConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_syohin_d_sql, TTallyConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_tenpo_m_sql, TYearMonthConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_class_m_sql, TYearMonthConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_group_m_sql, TYearMonthConditionDialog)
KIVUNA_TALLY_DIALOG(TF_syukei_syohin_m_sql, TYearMonthConditionDialog)
#undef KIVUNA_TALLY_DIALOG

extern TF_syukei_tenpo_d_sql *F_syukei_tenpo_d_sql;
extern TF_syukei_class_d_sql *F_syukei_class_d_sql;
extern TF_syukei_group_d_sql *F_syukei_group_d_sql;
extern TF_syukei_syohin_d_sql *F_syukei_syohin_d_sql;
extern TF_syukei_tenpo_m_sql *F_syukei_tenpo_m_sql;
extern TF_syukei_class_m_sql *F_syukei_class_m_sql;
extern TF_syukei_group_m_sql *F_syukei_group_m_sql;
extern TF_syukei_syohin_m_sql *F_syukei_syohin_m_sql;
