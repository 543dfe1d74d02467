/*
 * Puts a form over one revenue record in the data module's CDS_URIAGE, fills it, checks it and
 * decides what follows a save. The constructor builds the rows and binds them to the buffer's
 * fields; from then on pickers, presets and defaults write to the buffer, not to the controls, and
 * the field events do the dependent work. AfterDataOpen fills a new record, Error_Chk accepts or
 * refuses it, and AfterCommit either hands over to the base class or moves on to the next new
 * record. DM_db_m must exist before the editor is built, and the flags and defaults must be set
 * before the data is opened.
 */
#include "records/Furiage_sub.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Exporter.h"
#include "core/Fcalendar.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/PickerList.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"
#include "records/Furiage_m_list.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

TF_uriage_sub *F_uriage_sub = nullptr;

namespace {

QLineEdit *nameDisplay(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    WindowConventions::setReadOnlyDisplay(e);
    return e;
}

QString registryKey()
{
    // Without the main data module a fixed path stands in for its REG_KEY, so the width can be
    // read and written either way.
    return (DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QStringLiteral("\\F_uriage_sub");
}

// Whether a key still names a record of a lookup copy.
bool exists(const char *table, const char *idField, const QVariant &id)
{
    // Looks the identifier up by itself: a row that is found gives the identifier back, a missing
    // one gives null. A null identifier, no lookup module or a closed copy all count as "does not
    // exist".
    if (isNullValue(id) || !DM_db_lookup) return false;
    const Dataset *copy = DM_db_lookup->copyOf(QLatin1String(table));
    return copy && copy->isOpen() && !isNullValue(copy->lookup(QLatin1String(idField), id, QLatin1String(idField)));
}
} // namespace

// Static because the constructor calls it for the base class's argument, before the object itself
// is built.
TMasterDef TF_uriage_sub::Definition()
{
    return {QStringLiteral("T_URIAGE"), QStringLiteral("URIAGE_ID"), QString(), QString(), QStringLiteral("売上")};
}

TF_uriage_sub::TF_uriage_sub(QWidget *parent)
    : TRecordEditor(parent, Definition(), &DM_db_m->CDS_URIAGE, [] { return DM_db_m->URIAGE_APPLY(); })
{
    setObjectName(QStringLiteral("F_uriage_sub"));
    setWindowTitle(QStringLiteral("売上の登録"));
    // The field belongs to the data module's dataset, not to this form, so these formats stay on
    // it after the editor is gone.
    Field &date = DM_db_m->CDS_URIAGE.fieldByName(QStringLiteral("URIAGE_DATE"));
    date.setDisplayFormat(QStringLiteral("yyyy/mm/dd"));
    date.setEditFormat(QStringLiteral("yyyy/mm/dd"));
    date.setAlignment(Qt::AlignHCenter);

    // The action is added to the dialog itself as well as to the toolbar, so its shortcut works
    // wherever the focus is in this window. An empty key leaves the action without a shortcut.
    auto action = [this](const char *name, const QString &text, const QString &hint, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    A_URIAGE_M = action("A_URIAGE_M", QStringLiteral(" 定型 ［F1］ "), QStringLiteral("よく使う売上を選択して入力します。"),
                        QKeySequence(Qt::Key_F1));
    A_TODAY = action("A_TODAY", QStringLiteral("今日(&T)"), QStringLiteral("今日の日付を入力します。"), {});
    connect(A_URIAGE_M, &QAction::triggered, this, &TF_uriage_sub::A_URIAGE_MExecute);
    connect(A_TODAY, &QAction::triggered, this, &TF_uriage_sub::A_TODAYExecute);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addAction(A_URIAGE_M);
    ToolBar1->addAction(A_TODAY);
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) v->insertWidget(0, ToolBar1);

    DBE_URIAGE_DATE = AddPickerField(QStringLiteral("DBE_URIAGE_DATE"), QStringLiteral("日付"), QStringLiteral("URIAGE_DATE"),
                                     QStringLiteral("日付を入力します。　[F4]キーでカレンダーを表示します。"),
                                     [this] { A_URIAGE_DATEExecute(); });
    // The name display is created before its picker row because the row takes it as an argument;
    // it is bound to its field afterwards. The product row below follows the same order.
    DBE_TENPO_NAME = nameDisplay(this, "DBE_TENPO_NAME");
    DBE_TENPO_ID = AddPickerField(QStringLiteral("DBE_TENPO_ID"), QStringLiteral("店舗"), QStringLiteral("TENPO_ID"), QString(),
                                  [this] { A_TENPO_LISTExecute(); }, DBE_TENPO_NAME);
    Bind(DBE_TENPO_NAME, QStringLiteral("TENPO_NAME"));
    DBE_SYOHIN_NAME = nameDisplay(this, "DBE_SYOHIN_NAME");
    DBE_SYOHIN_CD = AddPickerField(QStringLiteral("DBE_SYOHIN_CD"), QStringLiteral("商品"), QStringLiteral("SYOHIN_CD"), QString(),
                                   [this] { A_SYOHIN_LISTExecute(); }, DBE_SYOHIN_NAME);
    Bind(DBE_SYOHIN_NAME, QStringLiteral("SYOHIN_NAME"));
    DBE_SU = AddTextField(QStringLiteral("DBE_SU"), QStringLiteral("数量"), QStringLiteral("SU"),
                          QStringLiteral("販売数量を入力します。"), imClose);
    DBE_TANKA = AddTextField(QStringLiteral("DBE_TANKA"), QStringLiteral("単価"), QStringLiteral("TANKA"),
                             QStringLiteral("単価を入力します。"), imClose);
    // Read-only: nothing here writes the amount, the box only shows what the buffer's URIAGE field
    // holds.
    DBE_URIAGE = nameDisplay(this, "DBE_URIAGE");
    AddRow(QStringLiteral("売上"), DBE_URIAGE);
    Bind(DBE_URIAGE, QStringLiteral("URIAGE"));
    for (QLineEdit *e : {DBE_SU, DBE_TANKA, DBE_URIAGE}) {
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(120);
    }
    DBE_BIKOU = AddTextField(QStringLiteral("DBE_BIKOU"), QStringLiteral("備考"), QStringLiteral("BIKOU"),
                             QStringLiteral("備考欄です。"), imOpen);

    CB_RENZOKU = new QCheckBox(QStringLiteral("連続入力(&R)"), this);
    CB_RENZOKU->setObjectName(QStringLiteral("CB_RENZOKU"));
    // Takes the layout's last item to be the button row. If that item is no horizontal layout, the
    // casts give null and the box is simply not placed in it.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) {
        // Left of the buttons.
        if (auto *buttons = qobject_cast<QHBoxLayout *>(v->itemAt(v->count() - 1)->layout())) buttons->insertWidget(0, CB_RENZOKU);
    }
    // The box stands left of the buttons but comes last in the tab order, so Tab leads from the
    // remark straight to the commit button.
    setTabOrder(DBE_BIKOU, BB_COMMIT);
    setTabOrder(BB_COMMIT, BB_CANCEL);
    setTabOrder(BB_CANCEL, CB_RENZOKU);

    // The default and lower limit of the width. A stored 300 still gives 406 through qMax, and a
    // missing value or a registry error leaves 406 as it is.
    int width = 406;
    try {
        TRegistry reg;
        if (reg.OpenKey(registryKey(), true) && reg.ValueExists(QStringLiteral("Width")))
            width = qMax(406, TDM_p::FitPlacement(x(), y(), reg.ReadInteger(QStringLiteral("Width")), 326, QSize(406, 326)).width());
    } catch (const RegistryError &) {
    }
    // The height is fixed and only the width can change, which is why Width is the one value kept
    // in the registry.
    setMinimumWidth(406);
    setFixedHeight(326);
    resize(width, 326);
}

TF_uriage_sub::~TF_uriage_sub()
{
    // The width is stored when the editor is destroyed, not when it is closed. A registry error is
    // swallowed here, since an exception must not leave a destructor.
    try {
        TRegistry reg;
        if (reg.OpenKey(registryKey(), true)) reg.WriteInteger(QStringLiteral("Width"), width());
    } catch (const RegistryError &) {
    }
    if (F_uriage_sub == this) F_uriage_sub = nullptr;
}

void TF_uriage_sub::showEvent(QShowEvent *e)
{
    // Only a show asked for by the program sets the words anew; one sent by the window system,
    // such as a restore from minimized, does not. It runs before the base class, so the captions
    // are right when that does its part.
    if (!e->spontaneous()) A_SYOHIN_NAMEExecute();
    TRecordEditor::showEvent(e);
}

void TF_uriage_sub::A_SYOHIN_NAMEExecute()
{
    const QString t = TenpoWord(), s = SyohinWord();
    // Panels 2 and 3 are the store and product rows, so these numbers depend on the order in which
    // the constructor adds its rows.
    if (TitlePanel *p = CaptionPanel(2)) p->setCaption(t);
    if (TitlePanel *p = CaptionPanel(3)) p->setCaption(s);
    DBE_TENPO_ID->setToolTip(t + QStringLiteral("のコード番号を入力します。　[F4]キーでリストを表示します。"));
    DBE_SYOHIN_CD->setToolTip(s + QStringLiteral("のコード番号を入力します。　[F4]キーでリストを表示します。"));
}

// ---- opening -------------------------------------------------------------------------------

void TF_uriage_sub::assign(const char *field, const QVariant &v)
{
    // Calls edit() only when the buffer is not yet being edited, so that a series of assignments
    // goes into one pending edit. A null value clears the field. A DbError is left to the caller,
    // which shows it.
    Dataset *ds = Buffer();
    if (!ds->isEditing()) ds->edit();
    Field &f = ds->fieldByName(QLatin1String(field));
    if (isNullValue(v)) f.clear();
    else f.setValue(v);
}

QVariantMap TF_uriage_sub::bufferValues() const
{
    QVariantMap m;
    Dataset *ds = Buffer();
    // These are the keys AfterDataOpen reads from COPY_SOURCE, so the two lists must stay alike.
    // With a closed or empty buffer each key is still there, holding a null value.
    for (const char *f : {"URIAGE_DATE", "TENPO_ID", "SYOHIN_ID", "SU", "TANKA", "BIKOU"})
        m.insert(QLatin1String(f), ds->isOpen() && !ds->isEmpty() ? ds->fieldByName(QLatin1String(f)).value() : QVariant());
    return m;
}

void TF_uriage_sub::AfterDataOpen()
{
    // An existing record is left exactly as it was read; only new ones are filled.
    if (!NEW_FLG) return;
    try {
        if (COPY_FLG) {
            // An empty map means the list's current row is the source. If the list is closed or
            // empty too, nothing is assigned and the new record stays as it was opened.
            QVariantMap src = COPY_SOURCE;
            if (src.isEmpty()) {
                Dataset &list = DM_db_m->CDS_Q_URIAGE;
                if (list.isOpen() && !list.isEmpty())
                    for (const char *f : {"URIAGE_DATE", "TENPO_ID", "SYOHIN_ID", "SU", "TANKA", "BIKOU"})
                        src.insert(QLatin1String(f), list.fieldByName(QLatin1String(f)).value());
            }
            // In this order, so that each field event sees the fields before it:
            // a copied unit price replaces the product's.
            for (const char *f : {"URIAGE_DATE", "TENPO_ID", "SYOHIN_ID", "SU", "TANKA", "BIKOU"})
                if (src.contains(QLatin1String(f))) assign(f, src.value(QLatin1String(f)));
        } else {
            // In Qt's format MM is the month, while mm would be minutes. Text that is no real
            // date, such as "2024/02/30", gives an invalid QDate and the date is not assigned.
            const QDate d = QDate::fromString(DEF_URIAGE_DATE, QStringLiteral("yyyy/MM/dd"));
            if (d.isValid()) assign("URIAGE_DATE", QDateTime(d, QTime(0, 0)));
            if (!DEF_TENPO_ID.isEmpty()) assign("TENPO_ID", DEF_TENPO_ID);
            if (!DEF_SYOHIN_ID.isEmpty()) assign("SYOHIN_ID", DEF_SYOHIN_ID);
        }
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
}

// ---- pickers, today, presets -------------------------------------------------------------------

void TF_uriage_sub::A_URIAGE_DATEExecute()
{
    Dataset *ds = Buffer();
    if (!ds->isOpen()) return;
    F_calendar = new TF_calendar(nullptr);
    // Deletes the calendar and clears the global on every way out of the method, the early return
    // and an exception included.
    struct Release {
        ~Release()
        {
            delete F_calendar;
            F_calendar = nullptr;
        }
    } release;
    F_calendar->setWindowTitle(QStringLiteral("期首"));
    const Field &f = ds->fieldByName(QStringLiteral("URIAGE_DATE"));
    // The calendar starts on the record's own date, or on today when the record has none yet.
    F_calendar->SELECT_DATE = f.isNull() ? Clock::today() : f.asDate();
    F_calendar->exec();
    // exec() runs its own event loop, so the global is tested again before it is used. Without
    // COMMIT_FLG the record keeps its date.
    if (!F_calendar || !F_calendar->COMMIT_FLG) return;
    try {
        assign("URIAGE_DATE", QDateTime(F_calendar->SELECT_DATE, QTime(0, 0)));
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
    // The value went to the buffer, so the edit is made to show it again; end(false) then puts the
    // cursor behind the text without selecting it.
    if (DataLink *l = DataLink::of(DBE_URIAGE_DATE)) l->refresh();
    DBE_URIAGE_DATE->end(false);
}

void TF_uriage_sub::A_TODAYExecute()
{
    if (!Buffer()->isOpen()) return;
    try {
        assign("URIAGE_DATE", QDateTime(Clock::today(), QTime(0, 0)));
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
    DBE_URIAGE_DATE->setFocus();
    if (DataLink *l = DataLink::of(DBE_URIAGE_DATE)) l->refresh();
    DBE_URIAGE_DATE->end(false);
}

void TF_uriage_sub::A_TENPO_LISTExecute() { PickTenpo(Buffer(), DBE_TENPO_ID, this); }
void TF_uriage_sub::A_SYOHIN_LISTExecute() { PickSyohin(Buffer(), DBE_SYOHIN_CD, this); }

namespace {
// Does what assign() does, but on a dataset passed in: the two pickers below are static and may
// work on a buffer other than this editor's.
void assignTo(Dataset *ds, const char *field, const QVariant &v)
{
    if (!ds->isEditing()) ds->edit();
    Field &f = ds->fieldByName(QLatin1String(field));
    if (isNullValue(v)) f.clear();
    else f.setValue(v);
}
} // namespace

void TF_uriage_sub::PickTenpo(Dataset *ds, DbButtonEdit *edit, QWidget *owner)
{
    if (!ds || !ds->isOpen()) return;
    std::unique_ptr<TPickerList> picker;
    {
        WaitCursor wait;
        picker.reset(TPickerList::CreatePicker(PickerKind::Tenpo));
    }
    if (!picker) return;
    try {
        // The search starts from the code now in the buffer. A false result leaves the record
        // untouched, whereas a pick with an empty SELECT_ID clears the store.
        if (!picker->RunForField(edit, ds->fieldByName(QStringLiteral("TENPO_CD")).asString())) return;
        assignTo(ds, "TENPO_ID", picker->SELECT_ID.isEmpty() ? QVariant() : QVariant(picker->SELECT_ID));
    } catch (const DbError &e) {
        Prompter::error(e.text(), owner);
    }
    if (DataLink *l = DataLink::of(edit)) l->refresh();
    edit->end(false);
}

void TF_uriage_sub::PickSyohin(Dataset *ds, DbButtonEdit *edit, QWidget *owner)
{
    if (!ds || !ds->isOpen()) return;
    std::unique_ptr<TPickerList> picker;
    {
        WaitCursor wait;
        picker.reset(TPickerList::CreatePicker(PickerKind::Syohin));
    }
    if (!picker) return;
    try {
        if (!picker->RunForField(edit, ds->fieldByName(QStringLiteral("SYOHIN_CD")).asString())) return;
        // Unlike the store, the product is taken from the list's current row, because both its
        // code and its identifier are needed. With no row in the list the record keeps its
        // product.
        Dataset *list = picker->ListDataset();
        if (list && list->isOpen() && !list->isEmpty()) {
            assignTo(ds, "SYOHIN_CD", list->fieldByName(QStringLiteral("SYOHIN_CD")).value());
            assignTo(ds, "SYOHIN_ID", list->fieldByName(QStringLiteral("SYOHIN_ID")).value());
        }
    } catch (const DbError &e) {
        Prompter::error(e.text(), owner);
    }
    if (DataLink *l = DataLink::of(edit)) l->refresh();
    edit->end(false);
}

void TF_uriage_sub::A_URIAGE_MExecute()
{
    Dataset *ds = Buffer();
    if (!ds->isOpen()) return;
    F_uriage_m_list = new TF_uriage_m_list(this);
    struct Release {
        ~Release()
        {
            delete F_uriage_m_list;
            F_uriage_m_list = nullptr;
        }
    } release;
    // The preset goes in as its list closes, before the keys typed after the
    // pick (still waiting in the window system's queue) reach the editor.
    connect(F_uriage_m_list, &QDialog::accepted, this, [this] {
        // Runs inside exec() below, while Release has not yet deleted the list, so its current row
        // can still be read.
        if (!F_uriage_m_list || !F_uriage_m_list->COMMIT_FLG) return;
        Dataset &p = *F_uriage_m_list->ListDataset();
        if (!p.isOpen() || p.isEmpty()) return;
        try {
            // A preset may name a store or product deleted since: such a
            // field stays empty, so that the check asks for it.
            const QVariant store = p.fieldByName(QStringLiteral("TENPO_ID")).value();
            const QVariant product = p.fieldByName(QStringLiteral("SYOHIN_ID")).value();
            // One test decides both the code and the identifier, so a deleted product never leaves
            // its code standing without an identifier.
            const bool productOk = exists("T_SYOHIN", "SYOHIN_ID", product);
            assign("TENPO_ID", exists("T_TENPO", "TENPO_ID", store) ? store : QVariant());
            assign("SYOHIN_CD", productOk ? p.fieldByName(QStringLiteral("SYOHIN_CD")).value() : QVariant());
            assign("SYOHIN_ID", productOk ? product : QVariant());
            // Quantity and unit price come after the product, so that the preset's price stands
            // even where the product's field event has put in another.
            assign("SU", p.fieldByName(QStringLiteral("SU")).value());
            assign("TANKA", p.fieldByName(QStringLiteral("TANKA")).value());
            assign("BIKOU", p.fieldByName(QStringLiteral("BIKOU")).value());
        } catch (const DbError &e) {
            Prompter::error(e.text(), this);
            return;
        }
        // What the clerk types after a preset is its quantity: it replaces
        // the preset's, whose text waits selected.
        DBE_SU->setFocus(Qt::OtherFocusReason);
        DBE_SU->selectAll();
    });
    F_uriage_m_list->exec();
}

// ---- checks and save ---------------------------------------------------------------------------

bool TF_uriage_sub::Error_Chk()
{
    // The checks run in the order of the rows and stop at the first failure, which shows one
    // warning and puts the focus on the field concerned.
    Dataset *ds = Buffer();
    auto missing = [ds](const char *f) {
        const Field &fld = ds->fieldByName(QLatin1String(f));
        return fld.isNull() || fld.asString().isEmpty();
    };
    if (missing("URIAGE_DATE")) {
        Prompter::warn(QStringLiteral("日付を入力して下さい。"), this);
        DBE_URIAGE_DATE->setFocus();
        return false;
    }
    // A store is demanded only when the lookup copy is open and holds at least one; where no
    // stores are registered, a record can be saved without one.
    const bool anyStore = DM_db_lookup && DM_db_lookup->CDS_T_TENPO.isOpen() && DM_db_lookup->CDS_T_TENPO.recordCount() > 0;
    if (anyStore && missing("TENPO_ID")) {
        Prompter::warn(TenpoWord() + QStringLiteral("を入力して下さい。"), this);
        DBE_TENPO_ID->setFocus();
        return false;
    }
    // Tests the identifier, not the code: a code in the buffer without a product identifier behind
    // it does not pass.
    if (missing("SYOHIN_ID")) {
        Prompter::warn(SyohinWord() + QStringLiteral("を入力して下さい。"), this);
        DBE_SYOHIN_CD->setFocus();
        return false;
    }
    // A remark the database's code page cannot hold would be stored garbled.
    const QString bikou = ds->fieldByName(QStringLiteral("BIKOU")).asString();
    // A character that cannot be converted turns into "?", so more of them after the conversion
    // than before means a loss. "A?" gives 1 and 1 and passes; with one unconvertible character
    // added it gives 2 against 1 and is refused. Second bytes in CP932 start at 0x40, so none of
    // them is counted as "?".
    if (Exporter::toCp932(bikou).count('?') > bikou.count(QLatin1Char('?'))) {
        Prompter::warn(QStringLiteral("備考に登録できない文字が含まれています。"), this);
        DBE_BIKOU->setFocus();
        return false;
    }
    return true;
}

void TF_uriage_sub::AfterCommit()
{
    if (!CB_RENZOKU->isChecked()) {
        TRecordEditor::AfterCommit();
        return;
    }
    // Continuous entry: the list shows the saved record, the next one opens.
    const QString saved = BufferId();
    if (COPY_FLG) COPY_SOURCE = bufferValues();
    try {
        Dataset &list = DM_db_m->CDS_Q_URIAGE;
        // A closed list is left closed. An error in the refresh is shown but does not stop the
        // next record from opening, as the save itself is already done.
        if (list.isOpen()) {
            list.refresh();
            list.locate(QStringLiteral("URIAGE_ID"), saved);
        }
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
    // Set before the data is opened, so that a new record follows even when the one just saved was
    // an existing record opened for editing. AfterDataOpen relies on NEW_FLG to fill in the copy
    // or the defaults.
    NEW_FLG = true;
    EDIT_ID.clear();
    A_DATA_OPENExecute();
    EDIT_FLG = true;
    DBE_URIAGE_DATE->setFocus();
}
