/*
 * Builds a small dialog with one masked field and two buttons, and turns the answer into a result
 * that outlives the closing. BB_OKClick() lets Accepts() judge the text; both buttons settle
 * COMMIT_FLG before accept() or reject() ends the dialog. A wrong entry leaves the dialog open
 * with the flag untouched. F_password points to the instance built last and is cleared when that
 * instance is destroyed.
 */
#include "core/Fpassword.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"

TF_password *F_password = nullptr;

TF_password::TF_password(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_password"));
    setWindowTitle(QStringLiteral("パスワードの入力"));
    F_password = this;

    // The header panel sits in a frame one pixel wide in the active-border colour.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setLineWidth(1);
    QPalette framePalette = Panel1->palette();
    // A plain box frame is drawn in the WindowText colour, so that role sets the border; a mid
    // grey serves while DM_p is null.
    framePalette.setColor(QPalette::WindowText, DM_p ? DM_p->BORDER_COLOR : QColor(0x80, 0x80, 0x80));
    Panel1->setPalette(framePalette);
    JvGradientHeaderPanel1 = new TitlePanel(QStringLiteral("パスワード"), Panel1);
    JvGradientHeaderPanel1->setObjectName(QStringLiteral("JvGradientHeaderPanel1"));
    auto *frameLayout = new QVBoxLayout(Panel1);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(JvGradientHeaderPanel1);

    E_password = new QLineEdit(this);
    E_password->setObjectName(QStringLiteral("E_password"));
    E_password->setEchoMode(QLineEdit::Password);
    E_password->setToolTip(QStringLiteral("起動パスワードを入力します。"));
    WindowConventions::setImeMode(E_password, imClose);

    BB_OK = new QPushButton(QStringLiteral("OK"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_CANCEL = new QPushButton(QStringLiteral("キャンセル"), this);
    BB_CANCEL->setObjectName(QStringLiteral("BB_CANCEL"));

    auto *row = new QHBoxLayout;
    row->addWidget(E_password, 1);
    row->addWidget(BB_OK);
    row->addWidget(BB_CANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addLayout(row);
    layout->addStretch();
    resize(360, 115);

    WindowConventions::setKeyPreview(this, true);
    WindowConventions::setShowHint(this, F_main ? F_main->ShowHint() : true);
    WindowConventions::ApplyTitleColors(this, 23);

    connect(BB_OK, &QPushButton::clicked, this, &TF_password::BB_OKClick);
    connect(BB_CANCEL, &QPushButton::clicked, this, &TF_password::BB_CANCELClick);
}

TF_password::~TF_password()
{
    // Destroying an older dialog must not clear the pointer to a newer one.
    if (F_password == this) F_password = nullptr;
}

bool TF_password::Accepts(const QString &typed, const QString &companyPassword)
{
    return typed == companyPassword || typed == QString::fromUtf8(Connection::password());
}

void TF_password::showEvent(QShowEvent *e)
{
    // rect().center() is half the dialog's size, so subtracting it turns the wanted centre into a
    // top-left corner: a dialog of 360 × 115 shifts by (179, 57).
    if (QWidget *p = parentWidget()) move(p->window()->frameGeometry().center() - rect().center());
    QDialog::showEvent(e);
    // The field takes its focus once the window has settled, so that it
    // shows the entry colour and the input method closes.
    BB_OK->setFocus();
    // The zero timer fires after the events already waiting; with this as its context, the call is
    // dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { E_password->setFocus(); });
}

void TF_password::BB_OKClick()
{
    const QString company = DM_db_lookup ? DM_db_lookup->PASS_WORD() : QString();
    if (Accepts(E_password->text(), company)) {
        COMMIT_FLG = true;
        accept();
        return;
    }
    Prompter::error(QStringLiteral("パスワードが違います！"), this);
    E_password->setFocus();
}

void TF_password::BB_CANCELClick()
{
    COMMIT_FLG = false;
    reject();
}
