#include "records/Furiage_delete_sql.h"

#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

TF_uriage_delete_sql *F_uriage_delete_sql = nullptr;

TF_uriage_delete_sql::TF_uriage_delete_sql(QWidget *parent)
    : TConditionDialog(parent, QStringLiteral("F_uriage_delete_sql"), QStringLiteral("売上削除条件"),
                       QStringLiteral("売上を削除する条件を指定してください。"),
                       {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou},
                       // Its code fields are as wide as the code columns, the
                       // product's 20 characters included: a shorter field would
                       // cut a copied code into another product's.
                       Options{true, false})
{
    QVBoxLayout *v = MainLayout();
    QGridLayout *g = ConditionGrid();
    const int at = v->indexOf(g);
    v->removeItem(g);
    g->setParent(nullptr);

    auto *scopes = new QVBoxLayout;
    scopes->setContentsMargins(16, 8, 0, 8);
    auto radio = [this, scopes](const char *name, const QString &text) {
        auto *rb = new QRadioButton(text, this);
        rb->setObjectName(QLatin1String(name));
        scopes->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &TF_uriage_delete_sql::A_RB_CHANGEExecute);
        return rb;
    };
    RB_ONE = radio("RB_ONE", QStringLiteral("選択しているデータ(&R)"));
    RB_ALL = radio("RB_ALL", QStringLiteral("登録されているすべてのデータ(&A)"));
    RB_SELECT = radio("RB_SELECT", QStringLiteral("削除条件を指定(&S)"));
    RB_ONE->setChecked(true);

    GB_JOKEN = new QGroupBox(QStringLiteral(" 削除条件 "), this);
    GB_JOKEN->setObjectName(QStringLiteral("GB_JOKEN"));
    auto *gl = new QVBoxLayout(GB_JOKEN);
    gl->addLayout(g);
    v->insertLayout(at, scopes);
    v->insertWidget(at + 1, GB_JOKEN);
    v->setSizeConstraint(QLayout::SetFixedSize);
}

TF_uriage_delete_sql::~TF_uriage_delete_sql()
{
    if (F_uriage_delete_sql == this) F_uriage_delete_sql = nullptr;
}

void TF_uriage_delete_sql::A_RB_CHANGEExecute()
{
    // The fixed-size layout gives the dialog its height for either state.
    GB_JOKEN->setVisible(RB_SELECT->isChecked());
}

bool TF_uriage_delete_sql::ConditionsInUse() const { return RB_SELECT->isChecked(); }

void TF_uriage_delete_sql::FormShowHook()
{
    A_RB_CHANGEExecute();
    BitBtn2->setFocus();
}

void RunUriageDelete(TF_uriage *list)
{
    std::unique_ptr<TF_uriage_delete_sql> dlg(F_uriage_delete_sql = new TF_uriage_delete_sql(list));
    // The conditions of the list's last search, put in before the dialog
    // shows (rows switched off while it shows would pause for the user).
    if (F_uriage_sql) dlg->SetConditions(F_uriage_sql->Committed());
    dlg->COMMIT_FLG = false;
    dlg->exec();
    if (list) list->repaint();
    if (!dlg->COMMIT_FLG) return;

    if (dlg->RB_ONE->isChecked()) {
        dlg.reset();
        if (list) list->DeleteCurrentRow();
        return;
    }
    QString condition;
    QVariantList binds;
    if (dlg->RB_ALL->isChecked()) {
        if (Prompter::ask(Prompter::Warning, QStringLiteral("登録済みのすべてのデータを削除してよろしいですか？"),
                          Prompter::YesNo, list)
            != Prompter::AnswerYes)
            return;
    } else {
        if (Prompter::ask(Prompter::Warning, QStringLiteral("選択した条件に該当するデータをすべて削除してよろしいですか？"),
                          Prompter::YesNo, list)
            != Prompter::AnswerYes)
            return;
        const TConditions c = dlg->Committed();
        if (c.periodOn && (!c.start.isValid() || !c.end.isValid())) {
            Prompter::warn(QStringLiteral("日付として認識できません。"), list);
            return;
        }
        // The list's own builder: an unresolved code is refused here too,
        // never widened into "records without (or with any) store".
        const TConditionSql sql = BuildConditionSql(c, QString());
        if (!sql.ok) {
            Prompter::warn(QStringLiteral("コード「") + c.row(sql.refusedRow).code + QStringLiteral("」は登録されていません。"),
                           list);
            return;
        }
        condition = sql.positional();
        binds = sql.binds();
    }
    dlg.reset();
    WaitCursor wait;
    if (!DM_db_m->URIAGE_DELETE(condition, binds)) {
        Prompter::error(DM_db_m->FailureText(QStringLiteral("削除エラーが発生しました。")), list);
        return;
    }
    if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) Prompter::info(done, list);
    if (!list) return;
    list->ReadListAgain();
    list->KENSU_DISP();
    list->ACTION_ENABLE_SUB();
}
