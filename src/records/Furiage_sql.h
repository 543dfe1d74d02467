#pragma once
// The revenue search conditions: the condition dialog with a period that
// can be switched off, the store, category, product and remark rows, and a
// product code of up to 20 characters. Created with the revenue list and
// living as long as it, so that it keeps the last conditions.
#include "tallies/ConditionDialog.h"

class TF_uriage_sql : public TConditionDialog {
    Q_OBJECT
public:
    explicit TF_uriage_sql(QWidget *parent = nullptr);
    ~TF_uriage_sql() override;
};

extern TF_uriage_sql *F_uriage_sql;
