/*
 * Builds the editor for one store record and keeps the closed mark in step with ACTIVE_FLG by
 * hand, since the check box is not bound to a field. Showing the window sets the captions,
 * AfterDataOpen copies the field into the box, and BeforePost copies the box back. The other
 * fields are bound through the base class, and saving calls TENPO_APPLY on the data module.
 */
#include "masters/Ftenpo_sub.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>

TF_tenpo_sub *F_tenpo_sub = nullptr;

namespace {
// ACTIVE_FLG of a closed store.
QString ClosedMark() { return QStringLiteral("終了"); }
}

TMasterDef TF_tenpo_sub::Definition()
{
    return {QStringLiteral("T_TENPO"), QStringLiteral("TENPO_ID"), QStringLiteral("TENPO_CD"), QStringLiteral("TENPO_NAME"),
            QStringLiteral("店舗")};
}

// Works without the lookup module, falling back to the fixed word.
QString TF_tenpo_sub::Word() { return DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗"); }

// Takes the address of a dataset inside DM_db_m, so the data module must exist before an editor is
// created and must outlive it.
TF_tenpo_sub::TF_tenpo_sub(QWidget *parent)
    : TRecordEditor(parent, Definition(), &DM_db_m->CDS_TENPO, [] { return DM_db_m->TENPO_APPLY(); })
{
    setObjectName(QStringLiteral("F_tenpo_sub"));
    setWindowTitle(QStringLiteral("店舗の登録"));

    // The closed mark stands at the top right, outside the bound fields.
    auto *right = new QWidget(this);
    auto *h = new QHBoxLayout(right);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    CB_ACTIVE_FLG = new QCheckBox(QStringLiteral("終了(&E)"), right);
    CB_ACTIVE_FLG->setObjectName(QStringLiteral("CB_ACTIVE_FLG"));
    h->addWidget(CB_ACTIVE_FLG);
    // Ticking the mark counts as an edit, so that a cancel asks first.
    connect(CB_ACTIVE_FLG, &QCheckBox::clicked, this, [this] {
        // Starts an edit only on an open buffer that holds a record and is not being edited yet.
        // The clicked signal comes from the user and not from setChecked, so filling the box in
        // AfterDataOpen does not start an edit.
        Dataset *b = Buffer();
        if (b && b->isOpen() && !b->isEmpty() && !b->isEditing()) b->edit();
    });

    DBE_TENPO_CD = AddCodeField(QStringLiteral("コードNo"), QStringLiteral("コード番号を入力します。　[F4]キーで自動採番します。"),
                                right);
    DBE_TENPO_NAME = AddTextField(QStringLiteral("DBE_TENPO_NAME"), QStringLiteral("店舗名"), QStringLiteral("TENPO_NAME"),
                                  QStringLiteral("店舗名を入力します。"), imOpen);
    DBE_BIKOU = AddTextField(QStringLiteral("DBE_BIKOU"), QStringLiteral("備考"), QStringLiteral("BIKOU"),
                             QStringLiteral("備考欄です。"), imOpen);
    // In the Enter order after the last field, as in the product editor.
    setTabOrder(DBE_BIKOU, CB_ACTIVE_FLG);
    resize(392, 142);
}

TF_tenpo_sub::~TF_tenpo_sub()
{
    // Besides guarding a newer editor's pointer, this reset is what makes the picker's EditorOpen
    // false again.
    if (F_tenpo_sub == this) F_tenpo_sub = nullptr;
}

void TF_tenpo_sub::A_TENPO_NAMEExecute()
{
    const QString w = Word();
    setWindowTitle(w + QStringLiteral("の登録"));
    if (TitlePanel *p = CaptionPanel(2)) p->setCaption(w);
    DBE_TENPO_NAME->setToolTip(w + QStringLiteral("名を入力します。"));
}

void TF_tenpo_sub::showEvent(QShowEvent *e)
{
    // The words are in place before the record is opened.
    if (!e->spontaneous()) A_TENPO_NAMEExecute();
    TRecordEditor::showEvent(e);
}

QString TF_tenpo_sub::NameRequiredText() const { return Word() + QStringLiteral("名を入力して下さい。"); }

void TF_tenpo_sub::AfterDataOpen()
{
    Dataset *b = Buffer();
    // An empty buffer, NULL or a text other than the mark leaves the box unticked, so no tick is
    // carried over from a record shown before.
    CB_ACTIVE_FLG->setChecked(b && !b->isEmpty() && b->fieldByName(QStringLiteral("ACTIVE_FLG")).asString() == ClosedMark());
}

void TF_tenpo_sub::BeforePost()
{
    Field &f = Buffer()->fieldByName(QStringLiteral("ACTIVE_FLG"));
    // An empty QVariant stands for NULL. Reopening a closed store, for example, compares \"終了\"
    // with NULL, finds them different and writes NULL.
    const QVariant v = CB_ACTIVE_FLG->isChecked() ? QVariant(ClosedMark()) : QVariant();
    // An unchanged mark is not written, so the field is not touched without need.
    if (f.value() != v) f.setValue(v);
}
