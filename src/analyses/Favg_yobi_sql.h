#pragma once
// The condition dialog of the weekday averages: the period (always in
// force, eight presets without "今日" and "昨日"), store, major category,
// minor category, product and remarks.
#include "tallies/ConditionDialog.h"

class TF_avg_yobi_sql : public TConditionDialog {
    Q_OBJECT
public:
    explicit TF_avg_yobi_sql(QWidget *parent);
    ~TF_avg_yobi_sql() override;
};

extern TF_avg_yobi_sql *F_avg_yobi_sql;
