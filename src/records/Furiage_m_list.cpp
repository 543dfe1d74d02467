#include "records/Furiage_m_list.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/ListReading.h"
#include "masters/MasterRules.h"
#include "platform/TRegistry.h"
#include "records/Furiage_sub.h"

#include <QAction>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>

TF_uriage_m_list *F_uriage_m_list = nullptr;
TF_uriage_m_sub *F_uriage_m_sub = nullptr;

namespace {

QLineEdit *nameDisplay(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    WindowConventions::setReadOnlyDisplay(e);
    return e;
}
} // namespace

TMasterDef TF_uriage_m_list::Definition()
{
    return {QStringLiteral("T_URIAGE_M"), QStringLiteral("URIAGE_M_ID"), QString(), QStringLiteral("URIAGE_M_NAME"),
            QStringLiteral("定型売上")};
}

TF_uriage_m_list::TF_uriage_m_list(QWidget *parent) : TPickerList(parent, Definition(), QStringLiteral("F_uriage_m_list"))
{
    setWindowTitle(QStringLiteral("定型売上リスト"));
    E_ID->setToolTip(QStringLiteral("名称を入力してリストを絞り込みます。"));
    WindowConventions::setImeMode(E_ID, imOpen);
    SetCodeUpperCase(true);
    A_INSERT->setToolTip(QStringLiteral("定型売上を新規登録します。"));
    A_LOAD->setToolTip(QStringLiteral("選択している定型売上を編集します。"));
    A_DELETE->setToolTip(QStringLiteral("選択している定型売上を削除します。"));

    auto action = [this](const char *name, const QString &text, const QString &hint, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    A_UP = action("A_UP", QStringLiteral("上へ移動"), QStringLiteral("選択しているマスタを上へ移動します。"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up));
    A_DOWN = action("A_DOWN", QStringLiteral("下へ移動"), QStringLiteral("選択しているマスタを下へ移動します。"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    A_UP->setIconText(QStringLiteral("上へ"));
    A_DOWN->setIconText(QStringLiteral("下へ"));
    connect(A_UP, &QAction::triggered, this, &TF_uriage_m_list::A_UPExecute);
    connect(A_DOWN, &QAction::triggered, this, &TF_uriage_m_list::A_DOWNExecute);
    ToolBar1->addAction(A_UP);
    ToolBar1->addAction(A_DOWN);
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *sep = new QAction(this);
    sep->setSeparator(true);
    DBGrid1->addActions({A_INSERT, A_LOAD, A_DELETE, sep, A_UP, A_DOWN});

    TGridColumn name(QStringLiteral("URIAGE_M_NAME"), QStringLiteral("名称"));
    name.Width = 300;
    SetColumns({name});
    resize(319, 379);
}

TF_uriage_m_list::~TF_uriage_m_list()
{
    if (F_uriage_m_list == this) F_uriage_m_list = nullptr;
}

Dataset *TF_uriage_m_list::ListDataset() const { return &DM_db_list->CDS_URIAGE_M_LIST; }

void TF_uriage_m_list::PickerShow() { LIST_OPEN(E_ID->text()); }

void TF_uriage_m_list::showEvent(QShowEvent *e)
{
    TPickerList::showEvent(e);
    if (!e->spontaneous()) E_ID->setFocus();
}

void TF_uriage_m_list::OpenList(const QString &nameFilter) { DM_db_list->openUriageMList(nameFilter); }

TRecordEditor *TF_uriage_m_list::CreateEditor() { return F_uriage_m_sub = new TF_uriage_m_sub(nullptr); }

bool TF_uriage_m_list::EditorOpen() const { return F_uriage_m_sub != nullptr; }

bool TF_uriage_m_list::DeleteRows(const QString &condition, const QVariantList &binds)
{
    return DM_db_m->URIAGE_M_DELETE(condition, binds);
}

void TF_uriage_m_list::Move(int step)
{
    Dataset *ds = ListDataset();
    // Only from the list itself, never while typing a filter, and only the
    // preset the clerk chose (none after the chosen one was found gone).
    if (!ds->isOpen() || ds->recordCount() < 2 || focusWidget() == E_ID || !Chosen().chosen()) return;
    const int from = ds->recNo();
    const int to = from + step;
    if (to < 1 || to > ds->recordCount()) return;
    const int idIx = ds->fieldIndex(QStringLiteral("URIAGE_M_ID"));
    const int sortIx = ds->fieldIndex(QStringLiteral("SORT_ID"));
    const QVariant a = ds->valueAt(from - 1, idIx), s1 = ds->valueAt(from - 1, sortIx);
    const QVariant b = ds->valueAt(to - 1, idIx), s2 = ds->valueAt(to - 1, sortIx);
    Connection &c = DM_db_m->SQLC_DB;
    bool ok = !c.inTransaction();
    DM_db_m->LAST_LOST = TDM_db_m::LostOutcome::None;
    if (ok) {
        bool commitSent = false;
        try {
            Transaction tr(c);
            // Each row changes only while it still holds the order it was read
            // with; another workstation's move in between refuses this one.
            const QString sql = QStringLiteral("UPDATE T_URIAGE_M SET SORT_ID = ? WHERE URIAGE_M_ID = ? AND SORT_ID IS NOT DISTINCT FROM ?");
            ok = c.execute(sql, {s2, a, s1}) == 1 && c.execute(sql, {s1, b, s2}) == 1;
            commitSent = ok;
            if (ok) tr.commit();
        } catch (const DbError &e) {
            ok = false;
            if (e.connectionLost()) {
                // Went in: both rows hold the order they were moved to.
                const auto moved = [&] {
                    const QString held = QStringLiteral("SELECT COUNT(*) FROM T_URIAGE_M WHERE URIAGE_M_ID = ? AND SORT_ID IS NOT DISTINCT FROM ?");
                    return c.scalar(held, {a, s2}).toInt() == 1 && c.scalar(held, {b, s1}).toInt() == 1;
                };
                ok = DM_db_m->LostWrite(e, commitSent, moved, QStringLiteral("登録"));
            }
        }
    }
    if (!ok) Prompter::error(DM_db_m->FailureText(QStringLiteral("登録エラーが発生しました。")), this);
    else if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) Prompter::info(done, this);
    // The new order shows at once (the list read again with its filter),
    // the moved preset still current.
    WaitCursor wait;
    ds->setIndexFieldNames(QString());
    ReadListAgain(ListReading::ToldLost(ok));
    KENSU_DISP();
    ACTION_ENABLE_SUB();
}

// ---- the preset editor ---------------------------------------------------------------------

TF_uriage_m_sub::TF_uriage_m_sub(QWidget *parent)
    : TRecordEditor(parent, TF_uriage_m_list::Definition(), &DM_db_m->CDS_URIAGE_M, [] { return DM_db_m->URIAGE_M_APPLY(); })
{
    setObjectName(QStringLiteral("F_uriage_m_sub"));
    setWindowTitle(QStringLiteral("定型売上の登録"));
    Dataset *ds = Buffer();
    DBE_URIAGE_M_NAME = AddTextField(QStringLiteral("DBE_URIAGE_M_NAME"), QStringLiteral("名称"), QStringLiteral("URIAGE_M_NAME"),
                                     QStringLiteral("このマスタの名称を入力します。"), imOpen);
    DBE_TENPO_NAME = nameDisplay(this, "DBE_TENPO_NAME");
    DBE_TENPO_ID = AddPickerField(QStringLiteral("DBE_TENPO_ID"), QStringLiteral("店舗"), QStringLiteral("TENPO_ID"), QString(),
                                  [this, ds] { TF_uriage_sub::PickTenpo(ds, DBE_TENPO_ID, this); }, DBE_TENPO_NAME);
    Bind(DBE_TENPO_NAME, QStringLiteral("TENPO_NAME"));
    DBE_SYOHIN_NAME = nameDisplay(this, "DBE_SYOHIN_NAME");
    DBE_SYOHIN_CD = AddPickerField(QStringLiteral("DBE_SYOHIN_CD"), QStringLiteral("商品"), QStringLiteral("SYOHIN_CD"), QString(),
                                   [this, ds] { TF_uriage_sub::PickSyohin(ds, DBE_SYOHIN_CD, this); }, DBE_SYOHIN_NAME);
    Bind(DBE_SYOHIN_NAME, QStringLiteral("SYOHIN_NAME"));
    DBE_SU = AddTextField(QStringLiteral("DBE_SU"), QStringLiteral("数量"), QStringLiteral("SU"),
                          QStringLiteral("販売数量を入力します。"), imClose);
    DBE_TANKA = AddTextField(QStringLiteral("DBE_TANKA"), QStringLiteral("単価"), QStringLiteral("TANKA"),
                             QStringLiteral("単価を入力します。"), imClose);
    for (QLineEdit *e : {DBE_SU, DBE_TANKA}) {
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(120);
    }
    DBE_BIKOU = AddTextField(QStringLiteral("DBE_BIKOU"), QStringLiteral("備考"), QStringLiteral("BIKOU"),
                             QStringLiteral("備考欄です。"), imOpen);
    int width = 406;
    try {
        TRegistry reg;
        if (reg.OpenKey((DM_p ? DM_p->REG_KEY : QString()) + QStringLiteral("\\F_uriage_m_sub"), true)
            && reg.ValueExists(QStringLiteral("Width")))
            width = qMax(406, TDM_p::FitPlacement(x(), y(), reg.ReadInteger(QStringLiteral("Width")), 254, QSize(406, 254)).width());
    } catch (const RegistryError &) {
    }
    setMinimumWidth(406);
    setFixedHeight(254);
    resize(width, 254);
}

TF_uriage_m_sub::~TF_uriage_m_sub()
{
    try {
        TRegistry reg;
        if (reg.OpenKey((DM_p ? DM_p->REG_KEY : QString()) + QStringLiteral("\\F_uriage_m_sub"), true))
            reg.WriteInteger(QStringLiteral("Width"), width());
    } catch (const RegistryError &) {
    }
    if (F_uriage_m_sub == this) F_uriage_m_sub = nullptr;
}

void TF_uriage_m_sub::showEvent(QShowEvent *e)
{
    if (!e->spontaneous()) {
        const QString t = TenpoWord(), s = SyohinWord();
        if (TitlePanel *p = CaptionPanel(2)) p->setCaption(t);
        if (TitlePanel *p = CaptionPanel(3)) p->setCaption(s);
        DBE_TENPO_ID->setToolTip(t + QStringLiteral("のコード番号を入力します。　[F4]キーでリストを表示します。"));
        DBE_SYOHIN_CD->setToolTip(s + QStringLiteral("のコード番号を入力します。　[F4]キーでリストを表示します。"));
    }
    TRecordEditor::showEvent(e);
}

bool TF_uriage_m_sub::Error_Chk()
{
    const Field *f = Buffer()->findField(QStringLiteral("URIAGE_M_NAME"));
    if (!f || MasterRules::Trimmed(f->asString()).isEmpty()) {
        Prompter::warn(QStringLiteral("マスタ名称を入力して下さい。"), this);
        DBE_URIAGE_M_NAME->setFocus();
        return false;
    }
    return true;
}
