#pragma once
// The condition dialog of the monthly comparison of fiscal years: one fiscal
// year (E_S_Y "年度") and the store, category, product and remark rows.
#include "tallies/Fsyukei_sql.h"

class TF_suii_zenkihi_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_suii_zenkihi_sql(QWidget *parent);
    ~TF_suii_zenkihi_sql() override;
};

extern TF_suii_zenkihi_sql *F_suii_zenkihi_sql;
