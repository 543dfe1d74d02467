#pragma once
// The condition dialogs of the four year-on-year comparisons: the year-month
// dialog for one closing-day month (E_S_Y "年" E_S_M "月") with the value
// kind and the rows each comparison offers (never its own dimension).
#include "tallies/Fsyukei_sql.h"

class TF_hikaku_tenpo_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_hikaku_tenpo_m_sql(QWidget *parent);
    ~TF_hikaku_tenpo_m_sql() override;
};
class TF_hikaku_class_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_hikaku_class_m_sql(QWidget *parent);
    ~TF_hikaku_class_m_sql() override;
};
class TF_hikaku_group_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_hikaku_group_m_sql(QWidget *parent);
    ~TF_hikaku_group_m_sql() override;
};
class TF_hikaku_syohin_m_sql : public TYearMonthConditionDialog {
    Q_OBJECT
public:
    explicit TF_hikaku_syohin_m_sql(QWidget *parent);
    ~TF_hikaku_syohin_m_sql() override;
};

extern TF_hikaku_tenpo_m_sql *F_hikaku_tenpo_m_sql;
extern TF_hikaku_class_m_sql *F_hikaku_class_m_sql;
extern TF_hikaku_group_m_sql *F_hikaku_group_m_sql;
extern TF_hikaku_syohin_m_sql *F_hikaku_syohin_m_sql;
