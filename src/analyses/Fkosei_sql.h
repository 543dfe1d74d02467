#pragma once
// The condition dialogs of the four composition ratios: the condition dialog
// with a period row that can be switched off (then the whole history is
// tallied), the rows of the other dimensions and the remarks, no choice
// between amount and quantity, and the graph group: CB_MATOME with E_MATOME,
// the share in percent at or above which an item keeps a pie slice of its
// own. The threshold is taken with the conditions at each commit.
#include "tallies/ConditionDialog.h"

class QDoubleSpinBox;
class QLabel;

class TKoseiConditionDialog : public TConditionDialog {
    Q_OBJECT
public:
    TKoseiConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows);

    QGroupBox *GroupBox2 = nullptr;   // " グラフ "
    QCheckBox *CB_MATOME = nullptr;
    QDoubleSpinBox *E_MATOME = nullptr;
    QLabel *L_MATOME = nullptr;   // the caption's end: "% 以下の項目をまとめる(&G)", CB_MATOME its buddy

    // The merging threshold of the last commit: E_MATOME when CB_MATOME was
    // checked, else 0.
    double CommittedThreshold() const { return m_threshold; }
    // What the graph group shows now.
    double CurrentThreshold() const;

protected:
    bool CommitChk() override;

private:
    double m_threshold = 1;
};

class TF_kosei_tenpo_sql : public TKoseiConditionDialog {
    Q_OBJECT
public:
    explicit TF_kosei_tenpo_sql(QWidget *parent);
    ~TF_kosei_tenpo_sql() override;
};
class TF_kosei_class_sql : public TKoseiConditionDialog {
    Q_OBJECT
public:
    explicit TF_kosei_class_sql(QWidget *parent);
    ~TF_kosei_class_sql() override;
};
class TF_kosei_group_sql : public TKoseiConditionDialog {
    Q_OBJECT
public:
    explicit TF_kosei_group_sql(QWidget *parent);
    ~TF_kosei_group_sql() override;
};
class TF_kosei_syohin_sql : public TKoseiConditionDialog {
    Q_OBJECT
public:
    explicit TF_kosei_syohin_sql(QWidget *parent);
    ~TF_kosei_syohin_sql() override;
};

extern TF_kosei_tenpo_sql *F_kosei_tenpo_sql;
extern TF_kosei_class_sql *F_kosei_class_sql;
extern TF_kosei_group_sql *F_kosei_group_sql;
extern TF_kosei_syohin_sql *F_kosei_syohin_sql;
