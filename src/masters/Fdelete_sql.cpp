/*
 * Asks whether a deletion covers the selected row or the whole table. Button and F11 both end in
 * the same commit method, which raises a flag and accepts; cancelling rejects and leaves the flag
 * down. After the dialog closes, the flag tells whether to delete and the radio buttons tell how
 * much.
 */
#include "masters/Fdelete_sql.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TF_delete_sql *F_delete_sql = nullptr;

TF_delete_sql::TF_delete_sql(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_delete_sql"));
    setWindowTitle(QStringLiteral("削除条件"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("データを削除する条件を指定してください。"), this));
    RB_ONE = new QRadioButton(QStringLiteral("選択しているデータ(&R)"), this);
    RB_ONE->setObjectName(QStringLiteral("RB_ONE"));
    RB_ALL = new QRadioButton(QStringLiteral("登録されているすべてのデータ(&A)"), this);
    RB_ALL->setObjectName(QStringLiteral("RB_ALL"));
    // The narrower scope is preset, so confirming a new dialog at once does not select the whole
    // table.
    RB_ONE->setChecked(true);
    v->addWidget(RB_ONE);
    v->addWidget(RB_ALL);
    v->addStretch();
    auto *h = new QHBoxLayout;
    h->addStretch();
    auto *ok = new QPushButton(QStringLiteral("実行 [F11]"), this);
    ok->setObjectName(QStringLiteral("BB_COMMIT"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("BB_CANCEL"));
    cancel->setToolTip(QStringLiteral("キャンセルして画面を閉じます。"));
    h->addWidget(ok);
    h->addWidget(cancel);
    v->addLayout(h);
    A_COMMIT = new QAction(QStringLiteral("実行"), this);
    A_COMMIT->setObjectName(QStringLiteral("A_COMMIT"));
    A_COMMIT->setShortcut(QKeySequence(Qt::Key_F11));
    A_COMMIT->setShortcutContext(Qt::WindowShortcut);
    addAction(A_COMMIT);
    connect(A_COMMIT, &QAction::triggered, this, &TF_delete_sql::A_COMMITExecute);
    connect(ok, &QPushButton::clicked, this, &TF_delete_sql::A_COMMITExecute);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);   // Esc presses it
    resize(321, 175);
}

TF_delete_sql::~TF_delete_sql()
{
    if (F_delete_sql == this) F_delete_sql = nullptr;
}

void TF_delete_sql::showEvent(QShowEvent *e)
{
    // A reused dialog must not keep the last confirmation. Spontaneous shows, such as a restore by
    // the window system, are not a new question and leave the flag alone.
    if (!e->spontaneous()) COMMIT_FLG = false;
    QDialog::showEvent(e);
}

void TF_delete_sql::A_COMMITExecute()
{
    // Set before accept(), so anything that reacts to the closing already sees the confirmation.
    COMMIT_FLG = true;
    accept();
}
