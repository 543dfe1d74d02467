/*
 * Adds one check box to the standard condition dialog and keeps what it shows apart from what the
 * runs read: CommitChk copies the box into m_zero, so a change that is not committed has no
 * effect.
 */
#include "analyses/Fabc_syohin_sql.h"

#include <QBoxLayout>
#include <QCheckBox>

TF_abc_syohin_sql *F_abc_syohin_sql = nullptr;

namespace {
TConditionDialog::Options options()
{
    TConditionDialog::Options o;
    o.periodCheck = true;
    return o;
}
} // namespace

TF_abc_syohin_sql::TF_abc_syohin_sql(QWidget *parent)
    : TConditionDialog(parent, QStringLiteral("F_abc_syohin_sql"), QStringLiteral("集計条件"),
                       QStringLiteral("集計条件を指定してください。"),
                       {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Bikou}, options())
{
    CB_ZERO = new QCheckBox(QStringLiteral("売上0円の商品もグラフ出力する(&G)"), this);
    CB_ZERO->setObjectName(QStringLiteral("CB_ZERO"));
    // Below the rows, above the buttons; whatever rows are on, it stays enabled.
    if (auto *v = qobject_cast<QBoxLayout *>(layout())) {
        auto *row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(CB_ZERO);
        row->addStretch();
        // Both inserts count back from the end. With 6 items the gap goes in at 4, the count
        // becomes 7 and the row lands at 5, above the last two.
        v->insertSpacing(v->count() - 2, 8);
        v->insertLayout(v->count() - 2, row);
    }
}

TF_abc_syohin_sql::~TF_abc_syohin_sql()
{
    if (F_abc_syohin_sql == this) F_abc_syohin_sql = nullptr;
}

bool TF_abc_syohin_sql::CommitChk()
{
    m_zero = CB_ZERO->isChecked();
    return true;
}
