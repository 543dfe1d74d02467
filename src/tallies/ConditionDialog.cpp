/*
 * Builds and runs a modal dialog for the conditions of an extraction: a period, one row for each
 * master asked for, a remark and, if wanted, the kind of value. The constructor creates the
 * widgets row by row and keeps those of the master and remark rows in m_rows. A typed code goes
 * through codeChanged to resolve, which stores the record's key beside the code. Current reads the
 * widgets into a TConditions and SetConditions writes one back. F11 runs validate, then stores the
 * result in m_committed and closes the dialog.
 */
#include "tallies/ConditionDialog.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Fcalendar.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/FieldFormat.h"
#include "data/TableColumns.h"
#include "data/DMdbm.h"
#include "masters/PickerList.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
// The date fields are written in this form and parseDate reads them with it, so both sides have to
// change together.
const QString kFmt = QStringLiteral("yyyy/MM/dd");

// Ties a master row to its table, key, code and name fields and its picker. The suffix also goes
// into object names: "TENPO" gives E_TENPO_CD, E_TENPO_NAME and A_TENPO_LIST.
struct RowDef {
    CondRow row;
    const char *suffix;   // E_<suffix>_CD, A_<suffix>_LIST
    const char *table;
    const char *idField;
    const char *cdField;
    const char *nameField;
    PickerKind picker;
};

// Searches by the row value and not by position, so the order of the table is free. It knows the
// four master rows only; callers sort out the period and the remark first.
const RowDef &defOf(CondRow r)
{
    static const RowDef defs[] = {
        {CondRow::Tenpo, "TENPO", "T_TENPO", "TENPO_ID", "TENPO_CD", "TENPO_NAME", PickerKind::Tenpo},
        {CondRow::Class, "CLASS", "T_CLASS", "CLASS_ID", "CLASS_CD", "CLASS_NAME", PickerKind::Class},
        {CondRow::Group, "GROUP", "T_GROUP", "GROUP_ID", "GROUP_CD", "GROUP_NAME", PickerKind::Group},
        {CondRow::Syohin, "SYOHIN", "T_SYOHIN", "SYOHIN_ID", "SYOHIN_CD", "SYOHIN_NAME", PickerKind::Syohin},
    };
    for (const RowDef &d : defs)
        if (d.row == r) return d;
    // Reached for the period or the remark only, and then gives the store's entry.
    return defs[0];
}

// The words for store and product are asked for at each call, as showEvent sets those captions
// anew.
QString rowWord(CondRow r)
{
    switch (r) {
    case CondRow::Tenpo: return TenpoWord();
    case CondRow::Class: return QStringLiteral("大分類");
    case CondRow::Group: return QStringLiteral("小分類");
    case CondRow::Syohin: return SyohinWord();
    case CondRow::Bikou: return QStringLiteral("備考");
    default: return QStringLiteral("日付");
    }
}

// The key and name of a code in the lookup copy ("" when none).
void resolve(CondRow r, const QString &code, QString *id, QString *name)
{
    // Cleared first, so that each early return below means "no such record".
    id->clear();
    name->clear();
    if (code.isEmpty() || !DM_db_lookup) return;
    const RowDef &d = defOf(r);
    try {
        Dataset *copy = DM_db_lookup->copyOf(QLatin1String(d.table));
        if (!copy || !copy->isOpen()) return;
        *id = copy->lookup(QLatin1String(d.cdField), code, QLatin1String(d.idField)).toString();
        // The name is looked up by the key just found and not by the code, so that both come from
        // the same record.
        if (!id->isEmpty()) *name = copy->lookup(QLatin1String(d.idField), *id, QLatin1String(d.nameField)).toString();
    } catch (const DbError &) {
        // The second lookup can fail after the first has filled the key; a key without its name
        // must not stay behind.
        id->clear();
        name->clear();
    }
}

// A date outside the years the program takes reads as no date.
QDate parseDate(const QString &text)
{
    // fromString wants two-digit months and days: "2014/1/5" does not fit the format, "2014/01/05"
    // does. Typed text therefore goes through GetDateStr first, and what still does not fit gives
    // an invalid date.
    const QDate d = QDate::fromString(TDM_p::GetDateStr(text), kFmt);
    return FieldFormat::isDateInRange(d) ? d : QDate();
}

// Switches a field on or off and colours its background to match. The colour is taken from the
// application's palette and not from the widget's, so repeated switching never builds on an
// earlier colour. readOnlyColour is for a field that is on but takes no typing.
void setInputEnabled(QWidget *w, bool on, bool readOnlyColour = false)
{
    if (!w) return;
    w->setEnabled(on);
    QPalette p = w->palette();
    QColor base = QApplication::palette().color(on ? QPalette::Base : QPalette::Button);
    if (on && readOnlyColour) base = SettingColor(&TDM_p::READ_ONLY_COLOR, 15263976);
    p.setColor(QPalette::Base, base);
    w->setPalette(p);
}
} // namespace

// The order of the steps matters: actions first, since the rows connect to them, then the rows,
// then the value choice and the buttons, and the start values last, when the fields they fill
// exist.
TConditionDialog::TConditionDialog(QWidget *parent, const QString &formName, const QString &caption,
                                   const QString &prompt, const QList<CondRow> &rows, const Options &options)
    : QDialog(parent), m_formName(formName), m_options(options)
{
    setObjectName(formName);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    auto *v = m_main = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    Label1 = new QLabel(prompt, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    v->addWidget(Label1);
    auto *g = m_grid = new QGridLayout;
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(4);
    v->addLayout(g);

    // Adding the action to the dialog is what makes its shortcut work anywhere in this window. An
    // action without a key is triggered from a button or from code.
    auto action = [this](const QString &name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    A_COMMIT = action(QStringLiteral("A_COMMIT"), QStringLiteral("実行 [F11]"), QKeySequence(Qt::Key_F11));
    A_LIST = action(QStringLiteral("A_LIST"), QString(), QKeySequence(Qt::Key_F4));
    // Both date actions must exist before addPeriodRow, which connects the buttons of the date
    // fields to them.
    A_S_DATE = action(QStringLiteral("A_S_DATE"), QString(), {});
    A_E_DATE = action(QStringLiteral("A_E_DATE"), QString(), {});
    connect(A_COMMIT, &QAction::triggered, this, &TConditionDialog::A_COMMITExecute);
    connect(A_LIST, &QAction::triggered, this, &TConditionDialog::A_LISTExecute);
    connect(A_S_DATE, &QAction::triggered, this, &TConditionDialog::A_S_DATEExecute);
    connect(A_E_DATE, &QAction::triggered, this, &TConditionDialog::A_E_DATEExecute);

    int line = 0;
    // The period row comes first and is there in any case, wherever `rows` names it. Skipping it
    // in the loop keeps it out of m_order, so defOf is not asked for it.
    addPeriodRow(g, line++);
    for (CondRow r : rows) {
        if (r == CondRow::Period) continue;
        m_order << r;
        if (r == CondRow::Bikou) addRemarkRow(g, line++);
        else addKeyRow(g, line++, r);
    }
    // One picker action per master row, named for example A_TENPO_LIST. The remark is free text
    // and has no picker.
    for (CondRow r : m_order) {
        if (r == CondRow::Bikou) continue;
        auto *a = action(QStringLiteral("A_%1_LIST").arg(QLatin1String(defOf(r).suffix)), QString(), {});
        connect(a, &QAction::triggered, this, [this, r] { RowPicker(r); });
    }

    // Without this option the two radio buttons are not created, which is why Current and
    // SetConditions test the pointers before use.
    if (m_options.valueKind) {
        GroupBox1 = new QGroupBox(QStringLiteral(" 集計する値 "), this);
        GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
        auto *h = new QHBoxLayout(GroupBox1);
        RB_URIAGE = new QRadioButton(QStringLiteral("売上(&U)"), GroupBox1);
        RB_URIAGE->setObjectName(QStringLiteral("RB_URIAGE"));
        RB_SU = new QRadioButton(QStringLiteral("数量(&S)"), GroupBox1);
        RB_SU->setObjectName(QStringLiteral("RB_SU"));
        RB_URIAGE->setChecked(true);
        h->addWidget(RB_URIAGE);
        h->addWidget(RB_SU);
        auto *row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(GroupBox1);
        row->addStretch();
        v->addSpacing(8);
        v->addLayout(row);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn2 = new QPushButton(QStringLiteral("実行 [F11]"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setToolTip(QStringLiteral("設定した条件で抽出を実行します。"));
    BitBtn1 = new QPushButton(QStringLiteral("キャンセル"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("キャンセルして画面を閉じます。"));
    for (QPushButton *b : {BitBtn2, BitBtn1}) {
        // In a QDialog a push button is auto-default, so Enter in a field would press it. Here
        // Enter moves to the next field or opens a picker instead.
        b->setAutoDefault(false);
        b->setMinimumSize(109, 29);
        buttons->addWidget(b);
    }
    v->addSpacing(12);
    v->addLayout(buttons);
    // The button triggers the action, so a click and F11 take the same path through
    // A_COMMITExecute.
    connect(BitBtn2, &QPushButton::clicked, A_COMMIT, &QAction::trigger);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);

    // Start values: the closing-day month of the base date's month.
    const QDate base = DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : Clock::today();
    // With sample data the start period belongs to November 2014, while CB1Change counts from
    // today. Choosing the preset shown at the start once more can therefore change the dates.
    QDate s, e;
    ClosingMonthOf(base, DM_db_lookup ? DM_db_lookup->SHIMEBI() : QString(), &s, &e);
    E_S_DATE->setText(s.toString(kFmt));
    E_E_DATE->setText(e.toString(kFmt));
    if (m_options.valueKind) readValueKind();
    // Gives m_committed the start values, so it holds usable conditions before the first commit.
    // m_hasCommitted is not set here, as nothing has been confirmed yet.
    m_committed = Current();
}

TConditionDialog::~TConditionDialog() = default;

// ---- building -------------------------------------------------------------------------

void TConditionDialog::addPeriodRow(QGridLayout *g, int line)
{
    // Without this option CheckBox1 is not created, and Current and validate then treat the period
    // as switched on.
    if (m_options.periodCheck) {
        CheckBox1 = new QCheckBox(this);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        CheckBox1->setProperty("Tag", 1);
        CheckBox1->setToolTip(QStringLiteral("使用する条件を選択します。"));
        CheckBox1->setChecked(true);
        g->addWidget(CheckBox1, line, 0);
        // clicked comes from the user only, not from setChecked. Code that sets the check itself
        // has to call JOKEN_ONOFF too, as SetConditions does.
        connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { JOKEN_ONOFF(CondRow::Period, on); });
    }
    auto *cap = new TitlePanel(QStringLiteral("日付"), this);
    cap->setObjectName(QStringLiteral("JvGradientHeaderPanel1"));
    cap->setFixedSize(89, 20);
    g->addWidget(cap, line, 1);
    auto *h = new QHBoxLayout;
    h->setSpacing(4);
    CB1 = new QComboBox(this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setProperty("Tag", 1);
    // Each item carries its preset, so a dialog may offer fewer of them.
    for (int i = 0; i < PeriodPresetTexts().size(); ++i) {
        const auto p = PeriodPreset(i);
        if (!m_options.dayPresets && (p == PeriodPreset::Today || p == PeriodPreset::Yesterday)) continue;
        CB1->addItem(PeriodPresetTexts()[i], i);
    }
    CB1->setMaxVisibleItems(20);
    // Found by the item's data, because an item's position no longer equals the preset's number
    // once the day presets are left out.
    CB1->setCurrentIndex(CB1->findData(int(PeriodPreset::ThisMonth)));
    CB1->setToolTip(QStringLiteral("条件の適用方法を選択します。"));
    CB1->setFixedWidth(93);
    // activated is sent for the user's choice only, also when the same item is chosen again.
    // setCurrentIndex in SetConditions thus leaves the dates alone.
    connect(CB1, &QComboBox::activated, this, &TConditionDialog::CB1Change);
    h->addWidget(CB1);
    h->addWidget(new QLabel(QStringLiteral("("), this));
    auto dateEdit = [this](const char *name, QAction *picker) {
        auto *e = new DbButtonEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setProperty("Tag", -100);
        e->setAlignment(Qt::AlignHCenter);
        e->setMaxLength(10);
        e->setFixedWidth(110);
        e->setToolTip(QStringLiteral("日付を入力します。"));
        WindowConventions::setImeMode(e, imClose);
        // The filter opens the calendar for an empty field when that setting is on, and normalises
        // the text when the field is left.
        e->installEventFilter(this);
        connect(e, &DbButtonEdit::buttonClicked, picker, &QAction::trigger);
        return e;
    };
    E_S_DATE = dateEdit("E_S_DATE", A_S_DATE);
    E_E_DATE = dateEdit("E_E_DATE", A_E_DATE);
    h->addWidget(E_S_DATE);
    h->addWidget(new QLabel(QStringLiteral("～"), this));
    h->addWidget(E_E_DATE);
    h->addWidget(new QLabel(QStringLiteral(")"), this));
    h->addStretch();
    g->addLayout(h, line, 2, 1, 2);
}

// Builds the row of one master. The row's number n is its key in m_rows and part of the object
// names of its check box, caption and mode list.
void TConditionDialog::addKeyRow(QGridLayout *g, int line, CondRow r)
{
    const RowDef &d = defOf(r);
    const int n = int(r);
    RowWidgets w;
    w.row = r;
    w.check = new QCheckBox(this);
    w.check->setObjectName(QStringLiteral("CheckBox%1").arg(n));
    w.check->setProperty("Tag", n);
    w.check->setToolTip(QStringLiteral("使用する条件を選択します。"));
    g->addWidget(w.check, line, 0);
    // The handlers capture the row value and look the widgets up again. `w` is a local that is
    // copied into m_rows below, so a reference to it would dangle.
    connect(w.check, &QCheckBox::clicked, this, [this, r](bool on) { JOKEN_ONOFF(r, on); });
    w.caption = new TitlePanel(rowWord(r), this);
    w.caption->setObjectName(QStringLiteral("JvGradientHeaderPanel%1").arg(n));
    w.caption->setFixedSize(89, 20);
    g->addWidget(w.caption, line, 1);
    auto *h = new QHBoxLayout;
    h->setSpacing(4);
    w.code = new DbButtonEdit(this);
    w.code->setObjectName(QStringLiteral("E_%1_CD").arg(QLatin1String(d.suffix)));
    w.code->setAlignment(Qt::AlignHCenter);
    // The limit is the size of the code column in bytes, so what can be typed is no longer than a
    // stored code.
    LimitBytes(w.code, TableColumns::size(QLatin1String(d.table), QLatin1String(d.cdField)));
    w.code->setFixedWidth(110);
    w.code->setToolTip(rowWord(r) + QStringLiteral("のコード番号を入力します。"));
    w.code->setProperty("KeepKeys", true);   // Enter, Up and Down are handled here
    WindowConventions::setImeMode(w.code, imClose);
    w.code->installEventFilter(this);
    // textChanged also comes for setText, so a code set by the picker or by SetConditions resolves
    // in the same way as a typed one, unless m_settingCode is set.
    connect(w.code, &QLineEdit::textChanged, this, [this, r] { codeChanged(r); });
    connect(w.code, &DbButtonEdit::buttonClicked, this, [this, r] { RowPicker(r); });
    w.name = new QLineEdit(this);
    w.name->setObjectName(QStringLiteral("E_%1_NAME").arg(QLatin1String(d.suffix)));
    w.name->setReadOnly(true);
    // The name only shows what the code resolved to, so Tab does not stop here.
    w.name->setFocusPolicy(Qt::NoFocus);
    w.name->setMinimumWidth(161);
    WindowConventions::setNoEntryColor(w.name);
    h->addWidget(w.code);
    h->addWidget(w.name, 1);
    g->addLayout(h, line, 2);
    w.mode = new QComboBox(this);
    w.mode->setObjectName(QStringLiteral("CB%1").arg(n));
    w.mode->addItems(KeyModeTexts());
    w.mode->setToolTip(QStringLiteral("条件の適用方法を選択します。"));
    w.mode->setFixedWidth(80);
    g->addWidget(w.mode, line, 3);
    // Must come before JOKEN_ONOFF, which finds the row through rowOf; the other way round it
    // would find nothing and leave the row switched on.
    m_rows.insert(n, w);
    JOKEN_ONOFF(r, false);
}

// The remark row has a check, a caption and a mode but no code, name or key. Its text field is the
// member E_BIKOU, so loops over m_rows treat this row apart or test `code` first.
void TConditionDialog::addRemarkRow(QGridLayout *g, int line)
{
    RowWidgets w;
    w.row = CondRow::Bikou;
    w.check = new QCheckBox(this);
    w.check->setObjectName(QStringLiteral("CheckBox6"));
    w.check->setProperty("Tag", 6);
    w.check->setToolTip(QStringLiteral("使用する条件を選択します。"));
    g->addWidget(w.check, line, 0);
    connect(w.check, &QCheckBox::clicked, this, [this](bool on) { JOKEN_ONOFF(CondRow::Bikou, on); });
    w.caption = new TitlePanel(QStringLiteral("備考"), this);
    w.caption->setObjectName(QStringLiteral("JvGradientHeaderPanel6"));
    w.caption->setFixedSize(89, 20);
    g->addWidget(w.caption, line, 1);
    E_BIKOU = new QLineEdit(this);
    E_BIKOU->setObjectName(QStringLiteral("E_BIKOU"));
    E_BIKOU->setToolTip(QStringLiteral("備考を入力します。"));
    E_BIKOU->setMinimumWidth(253);
    WindowConventions::setImeMode(E_BIKOU, imOpen);
    LimitBytes(E_BIKOU, TableColumns::size(QStringLiteral("T_URIAGE"), QStringLiteral("BIKOU")));
    g->addWidget(E_BIKOU, line, 2);
    w.mode = new QComboBox(this);
    w.mode->setObjectName(QStringLiteral("CB6"));
    w.mode->addItems(RemarkModeTexts());
    w.mode->setToolTip(QStringLiteral("条件の適用方法を選択します。"));
    w.mode->setFixedWidth(80);
    g->addWidget(w.mode, line, 3);
    // The 6 has to equal int(CondRow::Bikou), because rowOf looks rows up by that number.
    m_rows.insert(6, w);
    JOKEN_ONOFF(CondRow::Bikou, false);
}

// Gives null for a row the dialog was built without, and for the period, whose widgets are members
// of their own. The pointer leads into m_rows, so do not keep it across an insert.
TConditionDialog::RowWidgets *TConditionDialog::rowOf(CondRow r)
{
    auto it = m_rows.find(int(r));
    return it == m_rows.end() ? nullptr : &it.value();
}

const TConditionDialog::RowWidgets *TConditionDialog::rowOf(CondRow r) const
{
    auto it = m_rows.constFind(int(r));
    return it == m_rows.constEnd() ? nullptr : &it.value();
}

// Null for the period too when the dialog has no check box for it.
QCheckBox *TConditionDialog::RowCheck(CondRow r) const
{
    if (r == CondRow::Period) return CheckBox1;
    const RowWidgets *w = rowOf(r);
    return w ? w->check : nullptr;
}
DbButtonEdit *TConditionDialog::CodeEdit(CondRow r) const
{
    const RowWidgets *w = rowOf(r);
    return w ? w->code : nullptr;
}
QLineEdit *TConditionDialog::NameEdit(CondRow r) const
{
    const RowWidgets *w = rowOf(r);
    return w ? w->name : nullptr;
}
QComboBox *TConditionDialog::ModeCombo(CondRow r) const
{
    const RowWidgets *w = rowOf(r);
    return w ? w->mode : nullptr;
}
TitlePanel *TConditionDialog::Caption(CondRow r) const
{
    const RowWidgets *w = rowOf(r);
    return w ? w->caption : nullptr;
}
// An empty result can mean a row that is not there, an empty code or a code that matched no
// record.
QString TConditionDialog::JOKEN_ID(CondRow r) const
{
    const RowWidgets *w = rowOf(r);
    return w ? w->id : QString();
}

// ---- the value ---------------------------------------------------------------------------

TConditions TConditionDialog::Current() const
{
    TConditions c;
    // No check box means that the period cannot be switched off.
    c.periodOn = !CheckBox1 || CheckBox1->isChecked();
    c.preset = PeriodPreset(qMax(0, CB1->currentData().toInt()));
    // Text that is no date gives an invalid QDate here without a message; validate and
    // CommitConditions refuse it while the period is on.
    c.start = parseDate(E_S_DATE->text());
    c.end = parseDate(E_E_DATE->text());
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
        const RowWidgets &w = it.value();
        if (w.row == CondRow::Bikou) {
            c.remark.on = w.check->isChecked();
            c.remark.text = E_BIKOU->text();
            c.remark.mode = RemarkMode(qMax(0, w.mode->currentIndex()));
            continue;
        }
        TKeyCondition &k = c.row(w.row);
        // The code, key and mode are read from rows that are switched off as well, so `on` has to
        // be tested before the others are used.
        k.on = w.check->isChecked();
        k.code = w.code->text();
        k.id = w.id;
        k.name = w.name->text();
        k.mode = KeyMode(qMax(0, w.mode->currentIndex()));
    }
    c.value = RB_SU && RB_SU->isChecked() ? ValueKind::Quantity : ValueKind::Amount;
    return c;
}

// Shows the given conditions. Rows the dialog was built without are passed over, and an invalid
// date leaves its field empty. The checks are set by code and send no clicked, so JOKEN_ONOFF is
// called for each row.
void TConditionDialog::SetConditions(const TConditions &c)
{
    if (CheckBox1) {
        CheckBox1->setChecked(c.periodOn);
        JOKEN_ONOFF(CondRow::Period, c.periodOn);
    }
    // A preset this dialog does not offer gives -1 and so shows the first item. The period itself
    // still comes from the two dates set below.
    CB1->setCurrentIndex(qMax(0, CB1->findData(int(c.preset))));
    E_S_DATE->setText(c.start.toString(kFmt));
    E_E_DATE->setText(c.end.toString(kFmt));
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        RowWidgets &w = it.value();
        if (w.row == CondRow::Bikou) {
            w.check->setChecked(c.remark.on);
            E_BIKOU->setText(c.remark.text);
            w.mode->setCurrentIndex(int(c.remark.mode));
            JOKEN_ONOFF(CondRow::Bikou, c.remark.on);
            continue;
        }
        const TKeyCondition &k = c.row(w.row);
        w.check->setChecked(k.on);
        w.mode->setCurrentIndex(int(k.mode));
        if (!k.id.isEmpty()) {
            // A key handed over (a drill-down): kept even when its master has
            // no code any more, so that it never turns into "no store".
            QString code, name;
            KeyCodeAndName(w.row, k.id, &code, &name);
            // Without the flag, setText would run codeChanged, which looks the key up by the code
            // and would empty it when the master has no code.
            m_settingCode = true;
            w.code->setText(code);
            m_settingCode = false;
            w.id = k.id;
            // The name handed over stands in when the master gives none.
            w.name->setText(name.isEmpty() ? k.name : name);
        } else if (TableColumns::fits(QLatin1String(defOf(w.row).table), QLatin1String(defOf(w.row).cdField), k.code)) {
            w.code->setText(k.code);   // resolves through codeChanged
        } else {
            // Longer than the code column: the code of no record. Its start
            // (which might be another record's code) is shown unresolved, so
            // F11 refuses it as an unknown code.
            m_settingCode = true;
            SetLimitedText(w.code, k.code);
            m_settingCode = false;
            // codeChanged was held back above, so the key and name of the previous code have to be
            // cleared by hand.
            w.id.clear();
            w.name->clear();
        }
        JOKEN_ONOFF(w.row, k.on);
    }
    if (RB_URIAGE) (c.value == ValueKind::Quantity ? RB_SU : RB_URIAGE)->setChecked(true);
}

// Takes the present conditions as committed without the user: no message, no closing and no
// remembered value kind. On false m_committed keeps its earlier value.
bool TConditionDialog::CommitConditions()
{
    const TConditions c = Current();
    if (c.periodOn && (!c.start.isValid() || !c.end.isValid())) return false;
    if (c.unresolvedRow()) return false;
    m_committed = c;
    m_hasCommitted = true;
    return true;
}

// ---- handlers ------------------------------------------------------------------------------

void TConditionDialog::CB1Change()
{
    QDate s, e;
    const QString shimebi = DM_db_lookup ? DM_db_lookup->SHIMEBI() : QString();
    // Without the lookup module the year closes in December. A month such as 0 stops only the two
    // fiscal-year presets below; the others go on to PresetPeriod with it.
    const int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    const auto preset = PeriodPreset(CB1->currentData().toInt());
    // A fiscal year needs a closing month of 1 to 12; the dates stay as they were.
    if ((preset == PeriodPreset::ThisTerm || preset == PeriodPreset::LastTerm) && (k < 1 || k > 12)) {
        Prompter::error(TPeriodError::PeriodMessage(), this);
        return;
    }
    // The presets go by the real date, also in the sample database.
    if (!PresetPeriod(preset, Clock::today(), shimebi, k, &s, &e)) return;
    E_S_DATE->setText(s.toString(kFmt));
    E_E_DATE->setText(e.toString(kFmt));
}

// Switches the fields of one row on or off to follow its check box; the check itself is not
// touched.
void TConditionDialog::JOKEN_ONOFF(CondRow r, bool on)
{
    // Only a visible dialog pauses. The constructor switches each new row off and must not wait
    // for each of them.
    if (!on && isVisible()) Timing::pause(200);
    if (r == CondRow::Period) {
        for (QWidget *w : {static_cast<QWidget *>(CB1), static_cast<QWidget *>(E_S_DATE), static_cast<QWidget *>(E_E_DATE)})
            setInputEnabled(w, on);
        // The focus moves only in the active window, so filling the dialog before it is shown
        // leaves the focus where it is.
        if (on && isActiveWindow()) CB1->setFocus();
        return;
    }
    RowWidgets *w = rowOf(r);
    if (!w) return;
    if (r == CondRow::Bikou) {
        setInputEnabled(E_BIKOU, on);
    } else {
        setInputEnabled(w->code, on);
        setInputEnabled(w->name, on, true);
    }
    setInputEnabled(w->mode, on);
    if (on && isActiveWindow()) (r == CondRow::Bikou ? static_cast<QWidget *>(E_BIKOU) : w->code)->setFocus();
}

// Runs at each change of the text: typing "123" resolves "1", "12" and "123" in turn. The key
// therefore belongs to the text now in the field, or is empty.
void TConditionDialog::codeChanged(CondRow r)
{
    if (m_settingCode) return;
    RowWidgets *w = rowOf(r);
    if (!w) return;
    QString id, name;
    resolve(r, w->code->text(), &id, &name);
    w->id = id;
    w->name->setText(name);
}

// Lets the user pick a record, starting from the code in the field. Only the code is taken from
// the picker; the key and name follow through codeChanged. Without a pick the row stays as it was.
void TConditionDialog::RowPicker(CondRow r)
{
    RowWidgets *w = rowOf(r);
    // The picker can also be asked for through its action, so a row that is switched off is turned
    // away here.
    if (!w || !w->code->isEnabled()) return;
    const QString code = w->code->text();
    std::unique_ptr<TPickerList> picker;
    {
        // The block ends the wait cursor before the picker is shown.
        WaitCursor wait;
        picker.reset(TPickerList::CreatePicker(defOf(r).picker));
    }
    if (!picker) return;
    bool picked = false;
    try {
        picked = picker->RunLocating(code);
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
        return;
    }
    repaint();
    if (!picked) return;
    QString pickedCode;
    try {
        Dataset *ds = picker->ListDataset();
        if (ds && ds->isOpen() && !ds->isEmpty()) pickedCode = ds->fieldByName(QLatin1String(defOf(r).cdField)).asString();
    } catch (const DbError &) {
        // A failed read counts as an empty code, which then empties the field and the key.
        pickedCode.clear();
    }
    // Setting the text runs codeChanged, which looks for the code in the lookup copy. If it is not
    // found there, the row stays unresolved and validate refuses it.
    w->code->setText(pickedCode);
    w->code->end(false);
}

void TConditionDialog::datePicker(DbButtonEdit *edit, const QString &caption)
{
    if (!edit || !edit->isEnabled()) return;
    F_calendar = new TF_calendar(this);
    // Deletes the calendar and resets the shared pointer on every way out, also when an exception
    // passes through. It runs at the end of the function, so SELECT_DATE can still be read after
    // exec.
    struct Release {
        ~Release()
        {
            delete F_calendar;
            F_calendar = nullptr;
        }
    } release;
    F_calendar->setWindowTitle(caption);
    // A field without a readable date opens the calendar at today.
    const QDate d = parseDate(edit->text());
    F_calendar->SELECT_DATE = d.isValid() ? d : Clock::today();
    F_calendar->exec();
    repaint();
    if (F_calendar && F_calendar->COMMIT_FLG) {
        edit->setText(F_calendar->SELECT_DATE.toString(kFmt));
        edit->end(false);
    }
}

// F4 opens the calendar or picker of the field that has the focus. In other fields, such as the
// remark, it does nothing.
void TConditionDialog::A_LISTExecute()
{
    QWidget *f = focusWidget();
    if (!f) return;
    if (f == E_S_DATE) return A_S_DATEExecute();
    if (f == E_E_DATE) return A_E_DATEExecute();
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it)
        if (it.value().code && it.value().code == f) return RowPicker(it.value().row);
}

// Stops at the first fault, puts the focus on its field and tells the user. CommitChk has the last
// word, and is the only check when ConditionsInUse says no.
bool TConditionDialog::validate()
{
    if (!ConditionsInUse()) return CommitChk();
    if (!CheckBox1 || CheckBox1->isChecked()) {
        for (DbButtonEdit *e : {E_S_DATE, E_E_DATE}) {
            if (!parseDate(e->text()).isValid()) {
                e->setFocus();
                Prompter::warn(QStringLiteral("日付として認識できません。"), this);
                return false;
            }
        }
    }
    // Goes by m_order, so the rows are checked in the order in which they stand on the screen.
    for (CondRow r : m_order) {
        const RowWidgets *w = rowOf(r);
        if (!w || r == CondRow::Bikou || !w->check->isChecked()) continue;
        const QString code = w->code->text();
        // A ticked row with an empty code passes. So does a key that SetConditions was given for a
        // master without a code, where the key is filled and the code is empty.
        if (code.isEmpty() || !w->id.isEmpty()) continue;
        // A code that matches nothing would otherwise mean "records without
        // this master": refused, and the picker helps find the right one.
        w->code->setFocus();
        Prompter::warn(rowWord(r) + QStringLiteral("のコード「") + code + QStringLiteral("」は登録されていません。"), this);
        // The commit ends here even if a record is picked; the user sees the result and starts it
        // again.
        RowPicker(r);
        return false;
    }
    return CommitChk();
}

// The result is stored and COMMIT_FLG set before accept closes the dialog, so a caller waiting for
// it finds both ready. When validate refuses, the dialog stays open and m_committed is unchanged.
void TConditionDialog::A_COMMITExecute()
{
    // A date being typed is normalised as when leaving the field.
    for (DbButtonEdit *e : {E_S_DATE, E_E_DATE}) e->setText(TDM_p::GetDateStr(e->text()));
    if (!validate()) return;
    if (m_options.valueKind) writeValueKind();
    m_committed = Current();
    m_hasCommitted = true;
    COMMIT_FLG = true;
    accept();
}

// Sets the store's word anew in the caption and hint, since it may have changed after the dialog
// was built. A dialog without this row is left alone.
void TConditionDialog::A_TENPO_NAMEExecute()
{
    if (RowWidgets *w = rowOf(CondRow::Tenpo)) {
        const QString word = TenpoWord();
        w->caption->setCaption(word);
        w->code->setToolTip(word + QStringLiteral("のコード番号を入力します。"));
    }
}

void TConditionDialog::A_SYOHIN_NAMEExecute()
{
    if (RowWidgets *w = rowOf(CondRow::Syohin)) {
        const QString word = SyohinWord();
        w->caption->setCaption(word);
        w->code->setToolTip(word + QStringLiteral("のコード番号を入力します。"));
    }
}

// ---- registry ---------------------------------------------------------------------------------

void TConditionDialog::readValueKind()
{
    // The key ends in the form name, so each dialog remembers its own choice. "SU" selects the
    // quantity and any other text the amount; on a registry error the constructor's default stays.
    try {
        TRegistry reg;
        if (reg.OpenKey((DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QLatin1Char('\\') + m_formName, true))
            (reg.ReadString(QStringLiteral("RB")) == QStringLiteral("SU") ? RB_SU : RB_URIAGE)->setChecked(true);
    } catch (const RegistryError &) {
    }
}

// Needs the radio buttons, so it is called only with the valueKind option. A registry error is
// swallowed: the choice is then not remembered, but the commit goes on.
void TConditionDialog::writeValueKind()
{
    try {
        TRegistry reg;
        if (reg.OpenKey((DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QLatin1Char('\\') + m_formName, true))
            reg.WriteString(QStringLiteral("RB"), RB_URIAGE->isChecked() ? QStringLiteral("URIAGE") : QStringLiteral("SU"));
    } catch (const RegistryError &) {
    }
}

// ---- showing, keys, entry ------------------------------------------------------------------------

void TConditionDialog::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not reset a dialog in use.
    if (!e->spontaneous()) {
        WindowConventions::setShowHint(this, DM_p ? DM_p->SHOW_HINT : true);
        A_TENPO_NAMEExecute();
        A_SYOHIN_NAMEExecute();
        WindowConventions::ApplyTitleColors(this, 100);
        FormShowHook();
        // A dialog shown a second time must not keep the commit of the first.
        COMMIT_FLG = false;
    }
    QDialog::showEvent(e);
}

void TConditionDialog::autoList(QWidget *w)
{
    auto *le = qobject_cast<QLineEdit *>(w);
    // Opens a list only for an empty field in the active window, and only when the setting is on;
    // a filled field is left to the user.
    if (!DM_p || !DM_p->AUTO_LIST || !le || !le->text().isEmpty() || !isActiveWindow()) return;
    // A code typed meanwhile stays in the edit, where Enter resolves it.
    TPickerList::OpenAfterPause(le, [this] { A_LISTExecute(); });
}

// Watches the date and code fields. It opens lists on entry, normalises dates on leaving, and
// handles Enter, Up and Down in the code fields, which are marked KeepKeys.
bool TConditionDialog::eventFilter(QObject *o, QEvent *e)
{
    auto *w = qobject_cast<QWidget *>(o);
    // When a picker closes, its field gets the focus back with the window. Without this test a
    // field left empty would open its list again at once.
    if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() != Qt::ActiveWindowFocusReason) {
        autoList(w);
    } else if (e->type() == QEvent::FocusOut && (o == E_S_DATE || o == E_E_DATE)) {
        auto *le = static_cast<QLineEdit *>(o);
        const QString t = TDM_p::GetDateStr(le->text());
        // Set only when it differs, because setText also moves the cursor and clears the undo
        // history.
        if (t != le->text()) le->setText(t);
    } else if (e->type() == QEvent::KeyPress && w && w->property("KeepKeys").toBool()) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter on the number pad carries the keypad modifier; with it removed, both Enter keys
        // pass the tests below.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
                const RowWidgets &r = it.value();
                // A filled code without a key opens the picker instead of moving on. An empty or
                // resolved code goes to the next field.
                if (r.code == w && !r.code->text().isEmpty() && r.id.isEmpty()) {
                    RowPicker(r.row);
                    return true;
                }
            }
            WindowConventions::MoveFocus(w, true);
            // Reported as handled, so that the key does not reach the edit or the dialog as well.
            return true;
        }
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && mods == Qt::NoModifier) {
            WindowConventions::MoveFocus(w, k->key() == Qt::Key_Down);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
