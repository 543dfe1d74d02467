#pragma once
// The condition dialog of the ABC analysis: an optional period (on at
// start), store, major category, minor category and remarks, and the chart
// option CB_ZERO (products without any revenue also get a bar).
#include "tallies/ConditionDialog.h"

class QCheckBox;

class TF_abc_syohin_sql : public TConditionDialog {
    Q_OBJECT
public:
    explicit TF_abc_syohin_sql(QWidget *parent);
    ~TF_abc_syohin_sql() override;

    QCheckBox *CB_ZERO = nullptr;
    // CB_ZERO as the last commit left it (runs read this, never the box).
    bool CommittedZero() const { return m_zero; }

protected:
    bool CommitChk() override;

private:
    bool m_zero = false;
};

extern TF_abc_syohin_sql *F_abc_syohin_sql;
