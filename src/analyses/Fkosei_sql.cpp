/*
 * Builds the condition dialogs of the composition ratios: a shared base adds the pie-merging group
 * to the inherited condition rows, and four subclasses differ in form name and row list. The
 * controls hold a pending threshold; CommitChk copies it to m_threshold, so edits stay out of
 * CommittedThreshold until a commit.
 */
#include "analyses/Fkosei_sql.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The constructors below do not set these pointers, so whoever creates a dialog assigns its own;
// the destructors reset them.
TF_kosei_tenpo_sql *F_kosei_tenpo_sql = nullptr;
TF_kosei_class_sql *F_kosei_class_sql = nullptr;
TF_kosei_group_sql *F_kosei_group_sql = nullptr;
TF_kosei_syohin_sql *F_kosei_syohin_sql = nullptr;

namespace {
TConditionDialog::Options koseiOptions()
{
    TConditionDialog::Options o;
    o.periodCheck = true;
    return o;
}
} // namespace

TKoseiConditionDialog::TKoseiConditionDialog(QWidget *parent, const QString &formName, const QList<CondRow> &rows)
    : TConditionDialog(parent, formName, QStringLiteral("集計条件"), QStringLiteral("集計条件を指定してください。"), rows,
                       koseiOptions())
{
    GroupBox2 = new QGroupBox(QStringLiteral(" グラフ "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *h = new QHBoxLayout(GroupBox2);
    CB_MATOME = new QCheckBox(QStringLiteral("構成比が"), GroupBox2);
    CB_MATOME->setObjectName(QStringLiteral("CB_MATOME"));
    CB_MATOME->setChecked(true);
    E_MATOME = new QDoubleSpinBox(GroupBox2);
    E_MATOME->setObjectName(QStringLiteral("E_MATOME"));
    E_MATOME->setRange(0, 100);
    E_MATOME->setDecimals(2);
    E_MATOME->setSingleStep(1);
    E_MATOME->setValue(1);
    E_MATOME->setAlignment(Qt::AlignRight);
    E_MATOME->setToolTip(QStringLiteral("数値を入力します。"));
    E_MATOME->setFixedWidth(90);
    h->addWidget(CB_MATOME);
    h->addWidget(E_MATOME);
    // The rest of the check box's caption, after the number: its mnemonic
    // (Alt+G) toggles the check box, as a click on the caption does.
    L_MATOME = new QLabel(QStringLiteral("% 以下の項目をまとめる(&G)"), GroupBox2);
    L_MATOME->setObjectName(QStringLiteral("L_MATOME"));
    L_MATOME->setBuddy(CB_MATOME);
    h->addWidget(L_MATOME);
    h->addStretch();
    // Connected after setChecked, so it does not run at start; the spin box is enabled by default,
    // which matches the checked box.
    connect(CB_MATOME, &QCheckBox::toggled, this, [this](bool on) {
        E_MATOME->setEnabled(on);
        QPalette p = E_MATOME->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
        E_MATOME->setPalette(p);
    });
    // Below the rows, above the buttons.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) {
        auto *row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(GroupBox2, 1);
        // Both inserts count from the end, so the last two items stay last: with 5 items the
        // spacing goes to index 3, and the row, counted anew from 6, to index 4.
        v->insertSpacing(v->count() - 2, 8);
        v->insertLayout(v->count() - 2, row);
    }
    // Before any commit the committed threshold thus equals what the controls show, 1.
    m_threshold = CurrentThreshold();
}

// Unchecked gives 0, which turns merging off, since no share lies below 0.
double TKoseiConditionDialog::CurrentThreshold() const { return CB_MATOME->isChecked() ? E_MATOME->value() : 0; }

bool TKoseiConditionDialog::CommitChk()
{
    m_threshold = CurrentThreshold();
    return true;
}

TF_kosei_tenpo_sql::TF_kosei_tenpo_sql(QWidget *parent)
    : TKoseiConditionDialog(parent, QStringLiteral("F_kosei_tenpo_sql"), {CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou})
{
}
TF_kosei_tenpo_sql::~TF_kosei_tenpo_sql()
{
    // Only the registered dialog clears the pointer; destroying another instance leaves it alone.
    if (F_kosei_tenpo_sql == this) F_kosei_tenpo_sql = nullptr;
}

// Offers no row for minor categories or products, the levels finer than the one tallied; the minor
// category dialog likewise has none for products.
TF_kosei_class_sql::TF_kosei_class_sql(QWidget *parent)
    : TKoseiConditionDialog(parent, QStringLiteral("F_kosei_class_sql"), {CondRow::Tenpo, CondRow::Bikou})
{
}
TF_kosei_class_sql::~TF_kosei_class_sql()
{
    if (F_kosei_class_sql == this) F_kosei_class_sql = nullptr;
}

TF_kosei_group_sql::TF_kosei_group_sql(QWidget *parent)
    : TKoseiConditionDialog(parent, QStringLiteral("F_kosei_group_sql"), {CondRow::Tenpo, CondRow::Class, CondRow::Bikou})
{
}
TF_kosei_group_sql::~TF_kosei_group_sql()
{
    if (F_kosei_group_sql == this) F_kosei_group_sql = nullptr;
}

TF_kosei_syohin_sql::TF_kosei_syohin_sql(QWidget *parent)
    : TKoseiConditionDialog(parent, QStringLiteral("F_kosei_syohin_sql"), {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Bikou})
{
}
TF_kosei_syohin_sql::~TF_kosei_syohin_sql()
{
    if (F_kosei_syohin_sql == this) F_kosei_syohin_sql = nullptr;
}
