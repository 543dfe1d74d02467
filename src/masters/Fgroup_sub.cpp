/*
 * Builds the minor category editor on the shared record editor and adds the link to a parent major
 * category. The parent can be typed as a code or chosen in a modal picker; a pick writes CLASS_ID
 * into the edit buffer, from which the bound field is redrawn. Saving is refused while that
 * identifier is null.
 */
#include "core/WaitCursor.h"
#include "masters/Fgroup_sub.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "masters/Fclass_list.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QShowEvent>

TF_group_sub *F_group_sub = nullptr;

namespace {
// Codes are at most this many code page 932 bytes (the code columns' size).
constexpr int kCodeBytes = 10;
}

TMasterDef TF_group_sub::Definition()
{
    return {QStringLiteral("T_GROUP"), QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_CD"), QStringLiteral("GROUP_NAME"),
            QStringLiteral("小分類")};
}

TF_group_sub::TF_group_sub(QWidget *parent)
    : TRecordEditor(parent, Definition(), &DM_db_m->CDS_GROUP, [] { return DM_db_m->GROUP_COMMIT(); })
{
    setObjectName(QStringLiteral("F_group_sub"));
    setWindowTitle(QStringLiteral("小分類の登録"));

    A_CLASS_LIST = new QAction(this);
    A_CLASS_LIST->setObjectName(QStringLiteral("A_CLASS_LIST"));
    connect(A_CLASS_LIST, &QAction::triggered, this, &TF_group_sub::A_CLASS_LISTExecute);

    DBE_GROUP_CD = AddCodeField(QStringLiteral("コードNo"), QStringLiteral("コード番号を入力します。　[F4]キーで自動採番します。"));

    DBE_CLASS_NAME = new QLineEdit(this);
    DBE_CLASS_NAME->setObjectName(QStringLiteral("DBE_CLASS_NAME"));
    // The name is display only: it is skipped by Tab and mouse focus, and its link is made
    // read-only below.
    DBE_CLASS_NAME->setFocusPolicy(Qt::NoFocus);
    Bind(DBE_CLASS_NAME, QStringLiteral("CLASS_NAME"));
    if (DataLink *l = DataLink::of(DBE_CLASS_NAME)) l->setReadOnly(true);
    DBE_CLASS_ID = AddPickerField(QStringLiteral("DBE_CLASS_ID"), QStringLiteral("大分類"), QStringLiteral("CLASS_ID"),
                                  QStringLiteral("大分類のコード番号を入力します。　[F4]キーでリストを表示します。"),
                                  [this] { A_CLASS_LIST->trigger(); }, DBE_CLASS_NAME);
    // The field holds the identifier, so the link sets no limit: a typed
    // major category code is held to the code's size here.
    LimitBytes(DBE_CLASS_ID, kCodeBytes);

    DBE_GROUP_NAME = AddTextField(QStringLiteral("DBE_GROUP_NAME"), QStringLiteral("小分類"), QStringLiteral("GROUP_NAME"),
                                  QStringLiteral("小分類名を入力します。"), imOpen);
    DBE_BIKOU = AddTextField(QStringLiteral("DBE_BIKOU"), QStringLiteral("備考"), QStringLiteral("BIKOU"),
                             QStringLiteral("備考欄です。"), imOpen);
    resize(392, 161);
}

TF_group_sub::~TF_group_sub()
{
    if (F_group_sub == this) F_group_sub = nullptr;
}

// The colour is read from the settings at each show, not once in the constructor, so a reopened
// editor follows a changed setting.
void TF_group_sub::showEvent(QShowEvent *e)
{
    QPalette p = DBE_CLASS_NAME->palette();
    p.setColor(QPalette::Base, SettingColor(&TDM_p::READ_ONLY_COLOR, 15263976));
    DBE_CLASS_NAME->setPalette(p);
    TRecordEditor::showEvent(e);
}

bool TF_group_sub::RequiredChk()
{
    Dataset *b = Buffer();
    // Tests the stored identifier, not the text in the field. A missing, closed or empty buffer
    // fails in the same way as a null CLASS_ID.
    if (b && b->isOpen() && !b->isEmpty() && !b->fieldByName(QStringLiteral("CLASS_ID")).isNull()) return true;
    Prompter::warn(QStringLiteral("大分類を選択して下さい。"), this);
    DBE_CLASS_ID->setFocus();
    return false;
}

void TF_group_sub::A_CLASS_LISTExecute()
{
    Dataset *b = Buffer();
    // Without a current record there is nothing to receive a pick, so the picker is not even
    // created.
    if (!b || !b->isOpen() || b->isEmpty()) return;
    {
        // The inner block ends the wait cursor before the picker starts waiting for the user.
        WaitCursor wait;
        F_class_list = new TF_class_list(nullptr);
    }
    // Frees the picker on every way out below, whether cancelled, failed or picked. It runs at the
    // end of the method, so SELECT_ID can still be read after the picker has closed.
    struct Release {
        ~Release()
        {
            delete F_class_list;
            F_class_list = nullptr;
        }
    } release;
    // The picker is given the parent's code, since that is what the field shows, while the pick
    // comes back as an identifier. A false result leaves the record untouched.
    if (!F_class_list->RunForField(DBE_CLASS_ID, b->fieldByName(QStringLiteral("CLASS_CD")).asString())) return;
    try {
        // The buffer must be in edit state before a field is set; a record already being edited or
        // added keeps its state.
        if (!b->isEditing()) b->edit();
        b->fieldByName(QStringLiteral("CLASS_ID")).setValue(F_class_list->SELECT_ID);
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
        return;
    }
    if (DataLink *l = DataLink::of(DBE_CLASS_ID)) l->refresh();
    DBE_CLASS_ID->setFocus();
    // Puts the cursor behind the text without selecting it, so the next key does not replace the
    // picked code.
    DBE_CLASS_ID->end(false);
}
