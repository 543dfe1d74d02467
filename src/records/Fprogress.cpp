/*
 * Shows a small fixed-size window with a count, a bar and a cancel button while a run works. The
 * button only raises CANCEL_FLG, so the running code has to read that flag and update the widgets
 * itself.
 */
#include "records/Fprogress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TF_progress *F_progress = nullptr;

TF_progress::TF_progress(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("F_progress"));
    setWindowTitle(QStringLiteral("集計中..."));
    // Closing deletes the object, so it must live on the heap and CANCEL_FLG must be read before
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    L_COUNT = new QLabel(this);
    L_COUNT->setAlignment(Qt::AlignCenter);
    PB_NOW = new QProgressBar(this);
    PB_NOW->setTextVisible(false);
    BB_CANCEL = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("中止"), this);
    BB_CANCEL->setDefault(true);
    BB_CANCEL->setAutoDefault(true);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(L_COUNT);
    lay->addWidget(PB_NOW);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BB_CANCEL);
    row->addStretch();
    lay->addLayout(row);
    setFixedSize(248, 107);
    connect(BB_CANCEL, &QPushButton::clicked, this, &TF_progress::BB_CANCELClick);
}

TF_progress::~TF_progress()
{
    // Another window already registered in the global stays registered.
    if (F_progress == this) F_progress = nullptr;
}

void TF_progress::showEvent(QShowEvent *e)
{
    // Each showing starts afresh; a cancel raised earlier is lost.
    CANCEL_FLG = false;
    NOW_COUNT = 0;
    // move() takes the top-left corner: an owner centred at (500, 400) gives (377, 347), as
    // rect().center() is (123, 53).
    if (QWidget *p = parentWidget()) move(p->window()->frameGeometry().center() - rect().center());
    QDialog::showEvent(e);
    BB_CANCEL->setFocus();
}

void TF_progress::closeEvent(QCloseEvent *e)
{
    // Only the run closes the window (it has no system menu).
    QDialog::closeEvent(e);
}

void TF_progress::keyPressEvent(QKeyEvent *e)
{
    // Esc must not hide the window behind the run's back.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
