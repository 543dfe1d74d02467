#include "records/Furiage_settei.h"

#include "core/MultiTitleDBGrid.h"
#include "data/DMdblookup.h"
#include "records/Furiage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

TF_uriage_settei *F_uriage_settei = nullptr;

namespace {
struct BoxDef {
    const char *field;
    const char *caption;
};
const BoxDef kBoxes[] = {
    {"URIAGE_DATE", "日付(&A)"},      {"TENPO_CD", "店舗コードNo(&B)"},  {"TENPO_NAME", "店舗(&C)"},
    {"SYOHIN_CD", "商品コードNo(&D)"}, {"SYOHIN_NAME", "商品(&E)"},       {"CLASS_CD", "大分類コードNo(&F)"},
    {"CLASS_NAME", "大分類(&G)"},      {"GROUP_CD", "小分類コードNo(&H)"}, {"GROUP_NAME", "小分類(&I)"},
    {"SU", "数量(&J)"},                {"TANKA", "単価(&K)"},             {"URIAGE", "売上(&M)"},
    {"BIKOU", "備考(&O)"},
};
} // namespace

TF_uriage_settei::TF_uriage_settei(QWidget *owner, TMultiTitleDBGrid *grid) : QDialog(owner), m_grid(grid)
{
    setObjectName(QStringLiteral("F_uriage_settei"));
    setWindowTitle(QStringLiteral("表示項目の設定"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto *v = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral(" 列の表示 "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *gv = new QVBoxLayout(GroupBox1);
    for (const BoxDef &d : kBoxes) {
        auto *cb = new QCheckBox(QString::fromUtf8(d.caption), GroupBox1);
        cb->setObjectName(QStringLiteral("CB_") + QLatin1String(d.field));
        gv->addWidget(cb);
        m_boxes.insert(QLatin1String(d.field), cb);
    }
    v->addWidget(GroupBox1);
    auto *h = new QHBoxLayout;
    h->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    h->addWidget(Button1);
    h->addWidget(Button2);
    v->addLayout(h);
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, &TF_uriage_settei::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TF_uriage_settei::Button2Click);
}

TF_uriage_settei::~TF_uriage_settei()
{
    if (F_uriage_settei == this) F_uriage_settei = nullptr;
}

void TF_uriage_settei::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) FormShow();
    QDialog::showEvent(e);
}

void TF_uriage_settei::FormShow()
{
    // A grid column without a box (a layout file edited by hand) is skipped.
    if (m_grid)
        for (int i = 0; i < m_grid->gridColumnCount(); ++i)
            if (QCheckBox *cb = Box(m_grid->gridColumn(i).FieldName)) cb->setChecked(m_grid->isColumnVisible(i));
    const QString t = DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗");
    const QString s = DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品");
    Box(QStringLiteral("TENPO_CD"))->setText(t + QStringLiteral("コードNo") + QStringLiteral("(&B)"));
    Box(QStringLiteral("TENPO_NAME"))->setText(t + QStringLiteral("(&C)"));
    Box(QStringLiteral("SYOHIN_CD"))->setText(s + QStringLiteral("コードNo(&D)"));
    Box(QStringLiteral("SYOHIN_NAME"))->setText(s + QStringLiteral("(&E)"));
}

void TF_uriage_settei::Button1Click()
{
    if (m_grid)
        for (int i = 0; i < m_grid->gridColumnCount(); ++i)
            if (QCheckBox *cb = Box(m_grid->gridColumn(i).FieldName)) m_grid->setColumnVisible(i, cb->isChecked());
    done(QDialog::Accepted);
}

void TF_uriage_settei::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void RunUriageSettei(TF_uriage *list)
{
    if (!list) return;
    std::unique_ptr<TF_uriage_settei> dlg(F_uriage_settei = new TF_uriage_settei(list, list->DBGrid1));
    dlg->exec();
    list->repaint();
}
