/*
 * Edits one product in the buffer CDS_SYOHIN and saves it through SYOHIN_COMMIT. Most fields are
 * bound to the buffer, but the discontinued box is not: AfterDataOpen sets it from ACTIVE_FLG and
 * BeforePost writes it back. The category is held as GROUP_ID, which can be typed, chosen in the
 * group picker or preset through DEF_GROUP_ID before the data opens. RequiredChk refuses a record
 * without one.
 */
#include "core/WaitCursor.h"
#include "masters/Fsyohin_sub.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/PickerList.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <memory>

TF_syohin_sub *F_syohin_sub = nullptr;

namespace {
// ACTIVE_FLG holds this word for a discontinued product and is null otherwise. Loading and saving
// compare with the same constant, so they must keep sharing it.
const QString kDiscontinued = QStringLiteral("終了");

// Builds an edit that only displays: it cannot be typed in, and Tab and mouse clicks skip it.
QLineEdit *nameDisplay(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    WindowConventions::setNoEntryColor(e);
    return e;
}
}

// The product list and the picker hand this same definition to their base classes, so a change
// here affects all three windows.
TMasterDef TF_syohin_sub::Definition()
{
    return {QStringLiteral("T_SYOHIN"), QStringLiteral("SYOHIN_ID"), QStringLiteral("SYOHIN_CD"), QStringLiteral("SYOHIN_NAME"),
            QStringLiteral("商品")};
}

QString TF_syohin_sub::productWord() { return DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品"); }

// Takes the address of a dataset inside DM_db_m, so the data module must exist before an editor is
// created and must outlive it.
TF_syohin_sub::TF_syohin_sub(QWidget *parent)
    : TRecordEditor(parent, Definition(), &DM_db_m->CDS_SYOHIN, [] { return DM_db_m->SYOHIN_COMMIT(); })
{
    setObjectName(QStringLiteral("F_syohin_sub"));
    setWindowTitle(QStringLiteral("商品の登録"));
    DEF_GROUP_ID.clear();

    A_GROUP_LIST = new QAction(QStringLiteral("分類リスト"), this);
    A_GROUP_LIST->setObjectName(QStringLiteral("A_GROUP_LIST"));
    addAction(A_GROUP_LIST);
    connect(A_GROUP_LIST, &QAction::triggered, this, &TF_syohin_sub::A_GROUP_LISTExecute);
    A_SYOHIN_NAME = new QAction(this);
    A_SYOHIN_NAME->setObjectName(QStringLiteral("A_SYOHIN_NAME"));
    addAction(A_SYOHIN_NAME);
    connect(A_SYOHIN_NAME, &QAction::triggered, this, &TF_syohin_sub::A_SYOHIN_NAMEExecute);

    // The discontinued mark stands at the top right, outside the bound fields.
    auto *right = new QWidget(this);
    auto *r = new QHBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->addStretch();
    CB_ACTIVE_FLG = new QCheckBox(QStringLiteral("終了(&E)"), right);
    CB_ACTIVE_FLG->setObjectName(QStringLiteral("CB_ACTIVE_FLG"));
    r->addWidget(CB_ACTIVE_FLG);
    // Ticking the mark counts as an edit, so that a cancel asks first.
    connect(CB_ACTIVE_FLG, &QCheckBox::clicked, this, [this] {
        Dataset *b = Buffer();
        // A closed or empty buffer has no record to edit. Since clicked is not sent by setChecked,
        // loading a record in AfterDataOpen does not count as an edit.
        if (b && b->isOpen() && !b->isEmpty() && !b->isEditing()) b->edit();
    });
    DBE_SYOHIN_CD = AddCodeField(QStringLiteral("コードNo"), QStringLiteral("コード番号を入力します。　[F4]キーで自動採番します。"),
                                 right);

    // Beside the minor category's code: its major and minor category names.
    auto *names = new QWidget(this);
    auto *h = new QHBoxLayout(names);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    DBE_CLASS_NAME = nameDisplay(this, "DBE_CLASS_NAME");
    DBE_GROUP_NAME = nameDisplay(this, "DBE_GROUP_NAME");
    h->addWidget(DBE_CLASS_NAME, 1);
    h->addWidget(DBE_GROUP_NAME, 1);
    Bind(DBE_CLASS_NAME, QStringLiteral("CLASS_NAME"));
    Bind(DBE_GROUP_NAME, QStringLiteral("GROUP_NAME"));
    DBE_GROUP_ID = AddPickerField(QStringLiteral("DBE_GROUP_ID"), QStringLiteral("分類"), QStringLiteral("GROUP_ID"),
                                  QStringLiteral("小分類のコード番号を入力します。　[F4]キーでリストを表示します。"),
                                  [this] { A_GROUP_LISTExecute(); }, names);
    DBE_GROUP_ID->setMaximumWidth(90);

    DBE_SYOHIN_NAME = AddTextField(QStringLiteral("DBE_SYOHIN_NAME"), QStringLiteral("商品名"), QStringLiteral("SYOHIN_NAME"),
                                   QStringLiteral("商品名を入力します。"), imOpen);
    DBE_TANKA = AddTextField(QStringLiteral("DBE_TANKA"), QStringLiteral("単価"), QStringLiteral("TANKA"),
                             QStringLiteral("単価を入力します。"), imClose);
    DBE_TANKA->setAlignment(Qt::AlignRight);
    DBE_TANKA->setMaximumWidth(120);
    DBE_BIKOU = AddTextField(QStringLiteral("DBE_BIKOU"), QStringLiteral("備考"), QStringLiteral("BIKOU"),
                             QStringLiteral("備考欄です。"), imOpen);

    // Qt's tab order follows creation, which would put the check box ahead of the input fields;
    // here it is placed after the remark.
    setTabOrder(DBE_BIKOU, CB_ACTIVE_FLG);
    resize(392, 194);
}

TF_syohin_sub::~TF_syohin_sub()
{
    if (F_syohin_sub == this) F_syohin_sub = nullptr;
}

void TF_syohin_sub::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, for example after minimising, and leave
    // the captions as they are.
    if (!e->spontaneous()) A_SYOHIN_NAMEExecute();
    TRecordEditor::showEvent(e);
}

void TF_syohin_sub::A_SYOHIN_NAMEExecute()
{
    const QString w = productWord();
    setWindowTitle(w + QStringLiteral("の登録"));
    // The name is the third field the constructor adds, after code and category; the number has to
    // follow if that order changes.
    if (TitlePanel *p = CaptionPanel(3)) p->setCaption(w);
    DBE_SYOHIN_NAME->setToolTip(w + QStringLiteral("名を入力します。"));
}

QString TF_syohin_sub::NameRequiredText() const { return productWord() + QStringLiteral("名を入力して下さい。"); }

// Tests the buffer and not the text in the edit. A missing field, a null and an empty text all
// count as no category.
bool TF_syohin_sub::RequiredChk()
{
    const Field *g = Buffer()->findField(QStringLiteral("GROUP_ID"));
    if (!g || g->isNull() || g->asString().isEmpty()) {
        Prompter::warn(QStringLiteral("分類を選択して下さい。"), this);
        DBE_GROUP_ID->setFocus();
        return false;
    }
    return true;
}

void TF_syohin_sub::AfterDataOpen()
{
    Dataset *ds = Buffer();
    if (NEW_FLG && !DEF_GROUP_ID.isEmpty()) {
        if (!ds->isEditing()) ds->edit();
        ds->fieldByName(QStringLiteral("GROUP_ID")).setValue(DEF_GROUP_ID);   // its change event sets CLASS_ID
    }
    // An empty buffer gives an unticked box without reading the field.
    CB_ACTIVE_FLG->setChecked(!ds->isEmpty() && ds->fieldByName(QStringLiteral("ACTIVE_FLG")).asString() == kDiscontinued);
}

// Writes only on a real difference: a ticked box on a record already marked and an unticked box on
// a null field both leave the record untouched. Unticking a marked record sets the field back to
// null.
void TF_syohin_sub::BeforePost()
{
    Field &f = Buffer()->fieldByName(QStringLiteral("ACTIVE_FLG"));
    if (CB_ACTIVE_FLG->isChecked()) {
        if (f.asString() != kDiscontinued) f.setValue(kDiscontinued);
    } else if (!f.isNull()) {
        f.clear();
    }
}

// Opens the group picker at the current code and takes over the chosen identifier. A cancelled
// picker returns before the buffer is touched, so the record does not enter edit mode.
void TF_syohin_sub::A_GROUP_LISTExecute()
{
    Dataset *ds = Buffer();
    if (!ds->isOpen()) return;
    const QString code = ds->fieldByName(QStringLiteral("GROUP_CD")).asString();
    std::unique_ptr<TPickerList> picker;
    {
        // The wait cursor covers only the creation of the picker and is gone before the user works
        // in it.
        WaitCursor wait;
        picker.reset(TPickerList::CreatePicker(PickerKind::Group));
    }
    if (!picker) return;
    try {
        if (!picker->RunForField(DBE_GROUP_ID, code)) return;
        repaint();
        if (!ds->isEditing()) ds->edit();
        ds->fieldByName(QStringLiteral("GROUP_ID")).setValue(picker->SELECT_ID);
        // The value was set in the buffer and not typed, so the link is refreshed to show it; the
        // cursor then goes to the end with nothing selected.
        if (DataLink *l = DataLink::of(DBE_GROUP_ID)) l->refresh();
        DBE_GROUP_ID->end(false);
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
}
