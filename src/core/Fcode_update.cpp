/*
 * Asks for a number of digits and has updateCodeWidth apply it to the table and columns named in
 * TBL_NAME, CD_COL_NAME and ID_COL_NAME. The caller fills in these names before the user presses
 * OK. Button1Click turns the result into an accepted dialog, a message or nothing, and COMMIT_FLG
 * tells the caller that the change went through.
 */
#include "core/WaitCursor.h"
#include "core/Fcode_update.h"

#include "core/Prompter.h"
#include "data/DMdbm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TF_code_update *F_code_update = nullptr;

TF_code_update::TF_code_update(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_code_update"));
    setWindowTitle(QStringLiteral("コードNoの桁数変更"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("コードNoを数字のみで管理している場合、"), this));
    v->addWidget(new QLabel(QStringLiteral("桁数を一括変更することができます。"), this));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("桁数："), this));
    E_KETA = new QSpinBox(this);
    E_KETA->setObjectName(QStringLiteral("E_KETA"));
    E_KETA->setRange(1, 14);
    E_KETA->setValue(1);
    E_KETA->setAlignment(Qt::AlignRight);
    E_KETA->setToolTip(QStringLiteral("桁数を入力します。"));
    E_KETA->setAttribute(Qt::WA_InputMethodEnabled, false);
    row->addWidget(E_KETA);
    row->addStretch();
    v->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    // With autoDefault off on both buttons, Enter in the number box does not start the update.
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TF_code_update::Button1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(250, 139);
}

TF_code_update::~TF_code_update()
{
    if (F_code_update == this) F_code_update = nullptr;
}

void TF_code_update::Button1Click()
{
    if (!DM_db_m) return;
    // The number as it stands in the box, even one the box has not taken
    // yet ("0" while typing).
    bool ok = false;
    // value() would still give the last accepted number here: with 5 accepted and "0" typed, it
    // says 5 while the text says 0. Text that is no number, such as an empty box, is passed on as
    // 0.
    int digits = E_KETA->cleanText().trimmed().toInt(&ok);
    if (!ok) digits = 0;
    WaitCursor wait;
    const CodeWidthResult r = updateCodeWidth(DM_db_m->SQLC_DB, TBL_NAME, CD_COL_NAME, ID_COL_NAME, digits);
    // Ends the wait cursor before a message box can open.
    wait.restore();
    switch (r.status) {
    case CodeWidthResult::Done:
        COMMIT_FLG = true;
        accept();
        break;
    case CodeWidthResult::BadWidth:
        Prompter::warn(QStringLiteral("桁数が不正です。"), this);
        break;
    case CodeWidthResult::NotNumeric:
        Prompter::warn(QStringLiteral("コードNoが数字のみでないため、桁数変更することができません。"), this);
        break;
    // No message here; the dialog stays open, so OK can be pressed again.
    case CodeWidthResult::Busy:
        break;
    // Both results share one message, which is why it names duplicate codes only as a possible
    // cause.
    case CodeWidthResult::Duplicate:
    case CodeWidthResult::Failed:
        Prompter::error(QStringLiteral("登録エラーが発生しました。\n桁数変更後のコードNoが重複している可能性があります。"), this);
        break;
    }
}
