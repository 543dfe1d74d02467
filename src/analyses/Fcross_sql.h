#pragma once
// The condition dialogs of the three cross tabulations: the tallies' dialog
// (period with presets, amount or quantity remembered under the form name)
// without a store row, since the stores are the columns of the result; the
// major category tabulation has only the remarks row, the minor category one
// adds the major category row, the product one the major and minor rows.
#include "tallies/Fsyukei_sql.h"

class TF_cross_class_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_cross_class_sql(QWidget *parent);
    ~TF_cross_class_sql() override;
};
class TF_cross_group_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_cross_group_sql(QWidget *parent);
    ~TF_cross_group_sql() override;
};
class TF_cross_syohin_sql : public TTallyConditionDialog {
    Q_OBJECT
public:
    explicit TF_cross_syohin_sql(QWidget *parent);
    ~TF_cross_syohin_sql() override;
};

extern TF_cross_class_sql *F_cross_class_sql;
extern TF_cross_group_sql *F_cross_group_sql;
extern TF_cross_syohin_sql *F_cross_syohin_sql;
