#pragma once
// The condition dialogs of the three trends: the condition dialog with the
// store, major category, minor category, product and remark rows and no
// amount / quantity choice (a trend shows both).
//   F_suii_y_sql: the first and last fiscal year (E_S_Y "年度" ～ E_E_Y "年度");
//   F_suii_m_sql: the year-month dialog (closing-day months);
//   F_suii_d_sql: the dates with eight presets (no "今日", no "昨日").
#include "tallies/ConditionDialog.h"
#include "tallies/Fsyukei_sql.h"

class TF_suii_y_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_suii_y_sql(QWidget *parent);
    ~TF_suii_y_sql() override;

    // The fiscal years of the last commit.
    int FY1 = 0, FY2 = 0;
    // The default years for a reference day and closing month: eleven fiscal
    // years ending with the one that holds the day's month.
    static void DefaultYears(const QDate &base, int kessantsuki, int *y1, int *y2);

protected:
    bool CommitChk() override;
};

class TF_suii_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_suii_m_sql(QWidget *parent);
    ~TF_suii_m_sql() override;
};

class TF_suii_d_sql : public TConditionDialog {
    Q_OBJECT
public:
    explicit TF_suii_d_sql(QWidget *parent);
    ~TF_suii_d_sql() override;
};

extern TF_suii_y_sql *F_suii_y_sql;
extern TF_suii_m_sql *F_suii_m_sql;
extern TF_suii_d_sql *F_suii_d_sql;
