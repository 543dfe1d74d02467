/*
 * Asks for a width and height in centimetres and keeps the last confirmed pair in the registry.
 * The constructor fills the boxes from there, or with 20 by 10, and OK writes them back. After the
 * dialog closes, the caller can tell OK from cancel by COMMIT_FLG and read the size from E_YOKO
 * and E_TATE.
 */
#include "core/Fgraph_size.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "platform/TRegistry.h"

TF_graph_size *F_graph_size = nullptr;

namespace {
QSpinBox *sizeEdit(QWidget *parent, const QString &name, const QString &hint)
{
    auto *e = new QSpinBox(parent);
    e->setObjectName(name);
    // The range also limits what setValue accepts: a stored 150 appears as 100, a stored 0 as 1.
    e->setRange(1, 100);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setToolTip(hint);
    // Numbers only: the input method stays closed.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferLatin);
    return e;
}
} // namespace

QString TF_graph_size::registryKey()
{
    // Without DM_p, a temporary TDM_p supplies the base key.
    const QString base = DM_p ? DM_p->REG_KEY : TDM_p().REG_KEY;
    return base + QStringLiteral("\\F_graph_size");
}

TF_graph_size::TF_graph_size(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_graph_size"));
    setWindowTitle(QStringLiteral("出力サイズ"));
    F_graph_size = this;

    E_YOKO = sizeEdit(this, QStringLiteral("E_YOKO"), QStringLiteral("横のサイズを入力します。"));
    E_TATE = sizeEdit(this, QStringLiteral("E_TATE"), QStringLiteral("縦のサイズを入力します。"));
    E_YOKO->setValue(20);
    E_TATE->setValue(10);
    auto *lYoko = new QLabel(QStringLiteral("幅(&W)："), this);
    // The buddy makes the label's shortcut work: Alt+W moves the focus to the width box.
    lYoko->setBuddy(E_YOKO);
    auto *lTate = new QLabel(QStringLiteral("高さ(&H)："), this);
    lTate->setBuddy(E_TATE);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *fields = new QGridLayout;
    fields->addWidget(lYoko, 0, 0);
    fields->addWidget(E_YOKO, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("cm"), this), 0, 2);
    fields->addWidget(lTate, 1, 0);
    fields->addWidget(E_TATE, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("cm"), this), 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(304, 100);

    connect(Button1, &QPushButton::clicked, this, &TF_graph_size::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TF_graph_size::Button2Click);

    try {
        TRegistry reg;
        reg.OpenKey(registryKey(), true);
        // Both values are read before either box is changed, so a missing TATE does not leave a
        // stored width beside the default height.
        const int yoko = reg.ReadInteger(QStringLiteral("YOKO"));
        const int tate = reg.ReadInteger(QStringLiteral("TATE"));
        E_YOKO->setValue(yoko);
        E_TATE->setValue(tate);
    } catch (const RegistryError &) {
        E_YOKO->setValue(20);
        E_TATE->setValue(10);
    }
}

TF_graph_size::~TF_graph_size()
{
    // Cleared only if it still points here; a dialog created later has put its own address there.
    if (F_graph_size == this) F_graph_size = nullptr;
}

void TF_graph_size::showEvent(QShowEvent *e)
{
    // Reset at each show, so closing without a button does not repeat the OK of an earlier
    // showing.
    COMMIT_FLG = false;
    if (QWidget *p = parentWidget()) {
        const QRect pr = p->window()->frameGeometry();
        // Repeated at each show, so the dialog follows a parent window that has moved. For a
        // parent centre of 499, 399, a 304 by 100 dialog with its centre at 151, 49 goes to 348,
        // 350.
        move(pr.center() - rect().center());
    }
    QDialog::showEvent(e);
}

void TF_graph_size::Button1Click()
{
    try {
        TRegistry reg;
        // Storing is optional: if the key cannot be opened or a write throws, the size still
        // counts as confirmed for this use and is just not remembered.
        if (reg.OpenKey(registryKey(), true)) {
            reg.WriteInteger(QStringLiteral("YOKO"), E_YOKO->value());
            reg.WriteInteger(QStringLiteral("TATE"), E_TATE->value());
        }
    } catch (const RegistryError &) {
    }
    // Set before accept(), which hides the dialog and sends its signals, so a receiver already
    // sees the outcome.
    COMMIT_FLG = true;
    accept();
}

void TF_graph_size::Button2Click()
{
    COMMIT_FLG = false;
    reject();
}
