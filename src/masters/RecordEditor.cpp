/*
 * Drives one record through a modal form. DataLink ties each bound widget to a field of one edit
 * buffer; the first show opens or appends the record, and the keys, buttons and window close lead
 * to shared save and discard helpers. A save moves typed text into the buffer, validates it, posts
 * it and runs the commit, whose outcome comes back through the LAST_ members of DM_db_m. EDIT_FLG
 * tells closeEvent whether to ask, and COMMIT_FLG carries the result to the opener. NEW_FLG,
 * EDIT_ID and ORG_CD must be set before the first show.
 */
#include "core/WaitCursor.h"
#include "masters/RecordEditor.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "masters/PickerList.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Dynamic property read by autoPicker: 0 lets a field open its picker on entry, 1 keeps it shut. A
// widget without the property also reads as 0.
const char *const kTag = "Tag";

}

QString TRecordEditor::ConflictText()
{
    return QStringLiteral("登録が競合しました。\n\n"
                          "編集中に他のユーザによりこのデータが変更または削除された可能性があります。\n"
                          "編集を中止して再度開き直してください。");
}

TRecordEditor::TRecordEditor(QWidget *parent, const TMasterDef &def, Dataset *buffer, CommitFn commit)
    : QDialog(parent), m_def(def), m_buffer(buffer), m_commit(std::move(commit))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    NEW_FLG = false;

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    m_form = new QGridLayout;
    m_form->setHorizontalSpacing(4);
    m_form->setVerticalSpacing(4);
    m_form->setColumnStretch(1, 1);
    v->addLayout(m_form);
    v->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BB_COMMIT = new QPushButton(QStringLiteral("登録 ［F11］"), this);
    BB_COMMIT->setObjectName(QStringLiteral("BB_COMMIT"));
    BB_CANCEL = new QPushButton(QStringLiteral("中止 ［F12］"), this);
    BB_CANCEL->setObjectName(QStringLiteral("BB_CANCEL"));
    // Clicking it leaves the focus in the field, so that a code typed there
    // is not resolved (nor its picker opened) on the way out.
    BB_CANCEL->setFocusPolicy(Qt::TabFocus);
    for (QPushButton *b : {BB_COMMIT, BB_CANCEL}) {
        // Push buttons in a QDialog are auto-default, so Enter in a field could press one of them.
        // Turning that off keeps Enter from saving or cancelling.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);

    // A shortcut fires only for an action added to a widget, hence addAction. An action with an
    // empty key is reached through trigger() or a direct call of its handler.
    auto action = [this](const char *name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    A_COMMIT = action("A_COMMIT", QStringLiteral("登録"), QKeySequence(Qt::Key_F11));
    A_CANCEL = action("A_CANCEL", QStringLiteral("中止"), QKeySequence(Qt::Key_F12));
    A_LIST = action("A_LIST", QStringLiteral("リスト"), QKeySequence(Qt::Key_F4));
    A_MAX_CODENO = action("A_MAX_CODENO", QStringLiteral("自動採番"), {});
    A_DATA_OPEN = action("A_DATA_OPEN", QString(), {});
    connect(A_COMMIT, &QAction::triggered, this, &TRecordEditor::A_COMMITExecute);
    connect(A_CANCEL, &QAction::triggered, this, &TRecordEditor::A_CANCELExecute);
    connect(A_LIST, &QAction::triggered, this, &TRecordEditor::A_LISTExecute);
    connect(A_MAX_CODENO, &QAction::triggered, this, &TRecordEditor::A_MAX_CODENOExecute);
    connect(A_DATA_OPEN, &QAction::triggered, this, &TRecordEditor::A_DATA_OPENExecute);
    // The buttons trigger the actions instead of calling the handlers, so a click and its function
    // key take the same path and both stop if the action is disabled.
    connect(BB_COMMIT, &QPushButton::clicked, A_COMMIT, &QAction::trigger);
    connect(BB_CANCEL, &QPushButton::clicked, A_CANCEL, &QAction::trigger);
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);
}

TRecordEditor::~TRecordEditor()
{
    // Destroying the editor closes its edit buffer.
    if (m_buffer) m_buffer->close();
}

Connection &TRecordEditor::Db() const { return DM_db_m->SQLC_DB; }

QString TRecordEditor::BufferId() const
{
    // A closed buffer and an unknown identifier field both give an empty string. The duplicate
    // checks pass this value on as the record's own identifier.
    if (!m_buffer || !m_buffer->isOpen()) return {};
    const Field *f = m_buffer->findField(m_def.IdField);
    return f ? f->asString() : QString();
}

// ---- building the form -----------------------------------------------------------

int TRecordEditor::addRowInternal(const QString &caption, QWidget *w, QWidget *beside)
{
    // Every row takes a grid row number, captioned or not, while panel names count captions only.
    const int row = m_rows++;
    if (!caption.isEmpty()) {
        auto *p = new TitlePanel(caption, this);
        p->setObjectName(QStringLiteral("JvGradientHeaderPanel%1").arg(m_panels.size() + 1));
        p->setFixedWidth(96);
        m_panels << p;
        m_form->addWidget(p, row, 0);
    }
    if (beside) {
        auto *h = new QHBoxLayout;
        h->setSpacing(4);
        h->addWidget(w);
        h->addWidget(beside, 1);
        m_form->addLayout(h, row, 1);
    } else {
        m_form->addWidget(w, row, 1);
    }
    return row;
}

void TRecordEditor::AddRow(const QString &caption, QWidget *w, QWidget *beside) { addRowInternal(caption, w, beside); }

// Rows without a caption take no number: with rows "A", no caption and "B", panel 2 is B although
// it stands in grid row 2 (counted from 0), and panel 3 is nullptr.
TitlePanel *TRecordEditor::CaptionPanel(int n) const { return n >= 1 && n <= m_panels.size() ? m_panels[n - 1] : nullptr; }

void TRecordEditor::Bind(QWidget *w, const QString &fieldName)
{
    new DataLink(w, m_buffer, fieldName);
    // The order of binding is the order in which typed texts are later handed to the buffer, and
    // the first entry gets the opening focus when there is no code field.
    m_bound << w;
}

DbButtonEdit *TRecordEditor::AddCodeField(const QString &caption, const QString &hint, QWidget *beside)
{
    auto *e = new DbButtonEdit(this);
    e->setObjectName(QStringLiteral("DBE_") + m_def.CodeField);
    e->setToolTip(hint);
    e->setProperty(kTag, 1);
    e->setAlignment(Qt::AlignHCenter);
    e->setMaximumWidth(120);
    WindowConventions::setImeMode(e, imClose);
    Bind(e, m_def.CodeField);
    connect(e, &DbButtonEdit::buttonClicked, A_MAX_CODENO, &QAction::trigger);
    addRowInternal(caption, e, beside);
    m_codeEdit = e;
    return e;
}

QLineEdit *TRecordEditor::AddTextField(const QString &objectName, const QString &caption, const QString &fieldName,
                                       const QString &hint, int imeMode)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(objectName);
    e->setToolTip(hint);
    WindowConventions::setImeMode(e, imeMode);
    Bind(e, fieldName);
    addRowInternal(caption, e, nullptr);
    return e;
}

DbButtonEdit *TRecordEditor::AddPickerField(const QString &objectName, const QString &caption, const QString &fieldName,
                                            const QString &hint, std::function<void()> picker, QWidget *beside)
{
    auto *e = new DbButtonEdit(this);
    e->setObjectName(objectName);
    e->setToolTip(hint);
    e->setProperty(kTag, 0);
    e->setAlignment(Qt::AlignHCenter);
    e->setMaximumWidth(120);
    WindowConventions::setImeMode(e, imClose);
    Bind(e, fieldName);
    // One table serves the button, F4 and the opening on entry, so a picker replaced here changes
    // for all three.
    m_pickers.insert(e, picker);
    connect(e, &DbButtonEdit::buttonClicked, this, [this, e] {
        if (auto it = m_pickers.constFind(e); it != m_pickers.constEnd()) it.value()();
    });
    e->installEventFilter(this);
    addRowInternal(caption, e, beside);
    return e;
}

QWidget *TRecordEditor::FieldWidget(const QString &fieldName) const
{
    // The first widget bound to the name wins, whatever the letter case. Entries are QPointers
    // because a widget may be destroyed before the editor, and such entries are skipped.
    for (const QPointer<QWidget> &w : m_bound) {
        if (!w) continue;
        if (DataLink *l = DataLink::of(w); l && l->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return w;
    }
    return nullptr;
}

// ---- opening ------------------------------------------------------------------------

void TRecordEditor::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Show events also come from the window system, for instance after minimising, and the dialog
    // may be shown again. Opening the buffer a second time would throw away what has been typed.
    if (m_shown || e->spontaneous()) return;
    m_shown = true;
    // The buttons close the Enter order, after every field the
    // specialisation added.
    QWidget *last = nullptr;
    // The focus chain is a ring, so the walk stops when it returns to the dialog. It keeps the
    // last child that Tab can reach, leaving out the two buttons.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (w != BB_COMMIT && w != BB_CANCEL && isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) last = w;
    if (last) {
        setTabOrder(last, BB_COMMIT);
        setTabOrder(BB_COMMIT, BB_CANCEL);
    }
    WindowConventions::ApplyTitleColors(this, 23);
    WindowConventions::setShowHint(this, DM_p ? DM_p->SHOW_HINT : true);
    // Set before the record is opened, because A_DATA_OPENExecute clears EDIT_FLG again when the
    // record is gone.
    EDIT_FLG = true;
    COMMIT_FLG = false;
    A_DATA_OPENExecute();
    // The focus is parked on the button so that the queued setFocus really moves it. A picker
    // field that already had the focus would get no new FocusIn, and eventFilter would not see it
    // being entered.
    BB_COMMIT->setFocus();
    QTimer::singleShot(0, this, [this] {
        QWidget *first = m_codeEdit ? static_cast<QWidget *>(m_codeEdit) : (m_bound.isEmpty() ? nullptr : m_bound.first().data());
        if (first) first->setFocus();
    });
}

void TRecordEditor::A_DATA_OPENExecute()
{
    if (!m_buffer) return;
    try {
        DM_db_m->openBuffer(*m_buffer, EDIT_ID);
        // An empty result is normal for a new record, so only an existing one is reported as
        // missing.
        if (!NEW_FLG && m_buffer->isEmpty()) {
            // Deleted since the list showed it: nothing to edit, and a save
            // must not make a new record of it.
            NOT_FOUND = true;
            EDIT_FLG = false;
            m_buffer->close();
            Prompter::warn(QStringLiteral("データが見つかりません。"), this);
            // Queued because this runs inside showEvent, before exec() has entered its event loop;
            // closing at once would come before there is a loop to end.
            QTimer::singleShot(0, this, [this] { finish(QDialog::Rejected); });
            return;
        }
        if (NEW_FLG) m_buffer->append();
        AfterDataOpen();
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
}

// ---- validation -------------------------------------------------------------------------

QString TRecordEditor::NameRequiredText() const { return m_def.Word + QStringLiteral("名を入力して下さい。"); }

QString TRecordEditor::fieldText(const QString &fieldName) const
{
    // A closed buffer, an unknown field and blank text all come out empty, so the callers need
    // just one isEmpty() test.
    const Field *f = m_buffer && m_buffer->isOpen() ? m_buffer->findField(fieldName) : nullptr;
    return f ? MasterRules::Trimmed(f->asString()) : QString();
}

void TRecordEditor::focusField(const QString &fieldName)
{
    if (QWidget *w = FieldWidget(fieldName)) w->setFocus();
}

bool TRecordEditor::Error_Chk()
{
    // These values come from the buffer, not the widgets, so writePendingTexts must have run
    // first. The checks that need no query precede the two counts; a duplicate code stops the
    // save, while a duplicate name may be confirmed.
    const QString code = fieldText(m_def.CodeField);
    const QString name = fieldText(m_def.NameField);
    if (code.isEmpty()) {
        Prompter::warn(QStringLiteral("コードNoを入力して下さい。"), this);
        focusField(m_def.CodeField);
        return false;
    }
    if (name.isEmpty()) {
        Prompter::warn(NameRequiredText(), this);
        focusField(m_def.NameField);
        return false;
    }
    if (!RequiredChk()) return false;
    try {
        // The record itself is no other: a new one may be stored already
        // under its identifier, when the answer to its save was lost.
        if (MasterRules::CountCode(Db(), m_def, code, ORG_CD, BufferId()) > 0) {
            Prompter::warn(DuplicateCodeText(code), this);
            focusField(m_def.CodeField);
            return false;
        }
        // The question is put only when the count is above zero, and every answer other than Yes
        // sends the user back to the name.
        if (MasterRules::CountName(Db(), m_def, name, ORG_CD, BufferId()) > 0
            && Prompter::ask(Prompter::Confirmation, name + QStringLiteral(" はすでに登録されています。このまま登録しますか？"),
                             Prompter::YesNo, this)
                   != Prompter::AnswerYes) {
            focusField(m_def.NameField);
            return false;
        }
    } catch (const DbError &e) {
        // The checks are the save's first reads: a lost connection is told
        // as the save's.
        const bool lost = e.connectionLost() || Db().lost();
        // An earlier 登録 whose end could not be told is still not known.
        const bool earlier = DM_db_m && m_buffer && DM_db_m->UnclearSavePending(*m_buffer);
        // NotDone is certain for this attempt, since the failure came in a check, before the
        // commit was called.
        Prompter::error(lost ? LostText(TDM_db_m::LostOutcome::NotDone, e.reason(), earlier) : e.text(), this);
        return false;
    }
    return true;
}

// ---- save ---------------------------------------------------------------------------------

bool TRecordEditor::writePendingTexts()
{
    // Stops at the first text its link refuses; texts handed over before it stay in the buffer.
    // Unmodified widgets are passed over.
    for (const QPointer<QWidget> &w : m_bound)
        if (w)
            if (DataLink *l = DataLink::of(w); l && l->isModified() && !l->updateRecord()) return false;
    return true;
}

bool TRecordEditor::hasPendingTexts() const
{
    for (const QPointer<QWidget> &w : m_bound)
        if (w)
            if (DataLink *l = DataLink::of(w); l && l->isModified()) return true;
    return false;
}

void TRecordEditor::dropPendingTexts()
{
    // Refreshing shows the buffer's value again, so the typed text can no longer be handed over
    // later.
    for (const QPointer<QWidget> &w : m_bound)
        if (w)
            if (DataLink *l = DataLink::of(w); l && l->isModified()) l->refresh();
}

// An editor built without a commit function gets false here, the same as a refused save.
bool TRecordEditor::CommitBuffer() { return m_commit && m_commit(); }

bool TRecordEditor::SaveRecord()
{
    if (!m_buffer || !m_buffer->isOpen()) return false;
    // The field being typed in hands its text to the buffer.
    BB_COMMIT->setFocus();
    if (!writePendingTexts()) return false;
    if (!Error_Chk()) return false;
    bool saved = false;
    try {
        // After a failed save the record is already posted and no longer in edit state, so another
        // try has to reopen it before the fields are written.
        if (!m_buffer->isEditing()) m_buffer->edit();
        if (TrimCodeAndName()) {
            for (const QString &f : {m_def.CodeField, m_def.NameField}) {
                if (f.isEmpty()) continue;
                Field &fld = m_buffer->fieldByName(f);
                const QString t = MasterRules::Trimmed(fld.asString());
                // Written only when trimming changes something, so a clean value is not assigned
                // again.
                if (t != fld.asString()) fld.setAsString(t);
            }
        }
        BeforePost();
        // Posting ends the edit inside the buffer; the commit that follows is what stores it. That
        // is why a failed commit leaves a posted change, which discardChanges must undo
        // separately.
        m_buffer->post();
        WaitCursor wait;
        if (DM_db_m) {
            // Cleared ahead of the commit so that what an earlier one left behind does not choose
            // the message for this one.
            DM_db_m->LAST_DUPLICATE_CODE.clear();
            DM_db_m->LAST_REFUSAL.clear();
            DM_db_m->LAST_LOST = TDM_db_m::LostOutcome::None;
            DM_db_m->LAST_EARLIER_UNCLEAR = false;
        }
        saved = CommitBuffer();
    } catch (const DbError &) {
        saved = false;
    }
    const TDM_db_m::LostOutcome lost = DM_db_m ? DM_db_m->LAST_LOST : TDM_db_m::LostOutcome::None;
    // The reasons are tried from the most specific down: duplicate code, refusal, lost connection.
    // A failure that left none of them is reported as a conflict.
    if (!saved) {
        // The record stays as typed, its change pending, for another try.
        if (DM_db_m && !DM_db_m->LAST_DUPLICATE_CODE.isEmpty()) {
            // Another workstation saved the code first, after the check above.
            Prompter::warn(DuplicateCodeText(DM_db_m->LAST_DUPLICATE_CODE), this);
            focusField(m_def.CodeField);
        } else if (DM_db_m && !DM_db_m->LAST_REFUSAL.isEmpty()) {
            // Refused at once, with who holds it up (another workstation's
            // revenue import): nobody changed the record.
            Prompter::warn(DM_db_m->LAST_REFUSAL, this);
        } else if (lost != TDM_db_m::LostOutcome::None) {
            // Nobody else changed anything: the server is away (or was, when
            // the save's answer should have come).
            Prompter::error(LostText(lost, DM_db_m->LAST_LOST_DETAIL, DM_db_m->LAST_EARLIER_UNCLEAR), this);
        } else {
            Prompter::error(ConflictText(), this);
        }
        return false;
    }
    // Here the commit returned true although the connection was lost on the way, so the user is
    // told and the save still counts.
    if (lost == TDM_db_m::LostOutcome::Done) Prompter::info(LostText(lost, QString()), this);
    COMMIT_FLG = true;
    return true;
}

QString TRecordEditor::LostText(TDM_db_m::LostOutcome outcome, const QString &detail, bool earlierUnclear)
{
    return TDM_db_m::LostWriteText(outcome, QStringLiteral("登録"), detail, QStringLiteral("入力した内容はそのまま残っています。"),
                                   earlierUnclear);
}

void TRecordEditor::AfterCommit()
{
    // Cleared first, so that closeEvent would find nothing left to ask about.
    EDIT_FLG = false;
    finish(QDialog::Accepted);
}

void TRecordEditor::A_COMMITExecute()
{
    if (SaveRecord()) AfterCommit();
}

// ---- cancel and close ----------------------------------------------------------------------

bool TRecordEditor::Cancel_Chk()
{
    // A text typed but not yet handed to the buffer counts as an edit; it is
    // not handed over here, since a code would be resolved through a picker.
    if (!m_buffer || (!m_buffer->isEditing() && !m_buffer->hasChanges() && !hasPendingTexts())) return true;
    // Only Yes gives up the edit; every other answer keeps the editor open.
    return Prompter::ask(Prompter::Warning,
                         QStringLiteral("中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。"), Prompter::YesNo, this, true)
           == Prompter::AnswerYes;
}

void TRecordEditor::discardChanges()
{
    // Three layers are undone in turn: text still in the widgets, the edit in progress, and
    // changes already posted by a save that then failed. A database error is swallowed so that it
    // cannot keep the editor from closing.
    dropPendingTexts();
    try {
        if (m_buffer && m_buffer->isOpen()) {
            if (m_buffer->isEditing()) m_buffer->cancel();
            m_buffer->cancelUpdates();
        }
    } catch (const DbError &) {
    }
    EDIT_FLG = false;
    COMMIT_FLG = false;
}

void TRecordEditor::CANCEL_SUB()
{
    discardChanges();
    finish(QDialog::Rejected);
}

void TRecordEditor::A_CANCELExecute()
{
    if (Cancel_Chk()) CANCEL_SUB();
}

void TRecordEditor::finish(int result)
{
    // Set only while closeEvent is saving; a call arriving then must not end the dialog before
    // closeEvent has decided the outcome.
    if (m_closing) return;   // the close question closes the window itself
    QDialog::done(result);
}

void TRecordEditor::closeEvent(QCloseEvent *e)
{
    if (EDIT_FLG && Prompter::Unattended()) {
        // The program is being ended with nobody to ask: the edit is dropped,
        // as a cancel would, and nothing half-checked is saved.
        discardChanges();
        e->accept();
        QDialog::done(QDialog::Rejected);
        return;
    }
    // Reached after a commit, a discard or a missing record. COMMIT_FLG still says whether
    // anything was saved, so the dialog's result is right in each case.
    if (!EDIT_FLG) {
        e->accept();
        QDialog::done(COMMIT_FLG ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    switch (Prompter::ask(Prompter::Confirmation, QStringLiteral("内容を保存しますか？"), Prompter::YesNoCancel, this)) {
    case Prompter::AnswerNo:
        // Answering No leads to a second question only when there are changes to lose; otherwise
        // Cancel_Chk returns true without asking.
        if (!Cancel_Chk()) {
            e->ignore();
            return;
        }
        discardChanges();
        break;
    case Prompter::AnswerYes:
        // Saving hands the typed texts over (a code may go through its picker).
        if (!writePendingTexts() || !Error_Chk()) {
            e->ignore();
            return;
        }
        m_closing = true;
        if (!SaveRecord()) {
            // A failed save keeps the editor open with what was typed.
            m_closing = false;
            e->ignore();
            return;
        }
        m_closing = false;
        EDIT_FLG = false;
        break;
    default:
        // Cancel, or a message box closed without an answer, keeps the window open and the edit
        // untouched.
        e->ignore();
        return;
    }
    e->accept();
    // After No, discardChanges has cleared COMMIT_FLG and the result is Rejected; after Yes,
    // SaveRecord has set it and the result is Accepted.
    QDialog::done(COMMIT_FLG ? QDialog::Accepted : QDialog::Rejected);
}

void TRecordEditor::keyPressEvent(QKeyEvent *e)
{
    // Esc does nothing in an editor.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Returning without the base class keeps QDialog from turning Esc into reject(). Esc with
        // a modifier still goes on to it.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- next free code and pickers --------------------------------------------------------------

void TRecordEditor::A_LISTExecute()
{
    // F4 acts on whichever field has the focus: the code field gets a new number, a picker field
    // runs its picker, and anywhere else nothing happens.
    QWidget *f = focusWidget();
    if (m_codeEdit && f == m_codeEdit) {
        A_MAX_CODENOExecute();
        return;
    }
    for (auto it = m_pickers.constBegin(); it != m_pickers.constEnd(); ++it)
        if (it.key() == f) {
            it.value()();
            return;
        }
}

void TRecordEditor::A_MAX_CODENOExecute()
{
    if (!m_buffer || !m_buffer->isOpen() || m_def.CodeField.isEmpty()) return;
    try {
        const QString id = BufferId();
        const std::optional<qint64> max = MasterRules::MaxNumericCode(Db(), m_def, id);
        // No value means that no next number can be worked out from the existing codes, so the
        // field is left as it is.
        if (!max) {
            Prompter::warn(QStringLiteral("CodeNoが数字のみでないため、自動採番することができません。"), this);
            return;
        }
        if (Prompter::ask(Prompter::Confirmation, QStringLiteral("CodeNoを採番します。よろしいですか？"), Prompter::YesNo, this)
            != Prompter::AnswerYes)
            return;
        const QString code = MasterRules::NextCode(*max, MasterRules::MaxCodeWidth(Db(), m_def, id));
        if (!m_buffer->isEditing()) m_buffer->edit();
        // The number is only put in the field, not reserved; Error_Chk counts it again at save
        // time.
        m_buffer->fieldByName(m_def.CodeField).setAsString(code);
        if (m_codeEdit) {
            // The value went straight into the buffer, so the widget must reload it. This also
            // drops code text typed but not yet handed over.
            if (DataLink *l = DataLink::of(m_codeEdit)) l->refresh();
            m_codeEdit->end(false);
        }
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
}

bool TRecordEditor::eventFilter(QObject *o, QEvent *e)
{
    // Only entering the field opens its picker, not the focus coming back
    // when the window is activated again (after the picker itself closed).
    if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() != Qt::ActiveWindowFocusReason) {
        auto *w = qobject_cast<QWidget *>(o);
        // The event is only observed: it still goes to the base class, so the field receives its
        // focus as usual.
        if (w && m_pickers.contains(w)) autoPicker(w);
    }
    return QDialog::eventFilter(o, e);
}

void TRecordEditor::autoPicker(QWidget *field)
{
    if (!DM_p || !DM_p->AUTO_LIST || !isActiveWindow() || field->property(kTag).toInt() != 0) return;
    DataLink *l = DataLink::of(field);
    Field *f = l ? l->field() : nullptr;
    // Only a null field opens its list; one that already holds a value can be passed through with
    // Enter or Tab undisturbed.
    if (!f || !f->isNull()) return;
    // A_LISTExecute looks up the focused widget when it runs and does not use the field given
    // here.
    TPickerList::OpenAfterPause(field, [this] { A_LISTExecute(); });
}

// ---- the opener's protocol ---------------------------------------------------------------------

TRecordEditor::Result TRecordEditor::Run(TRecordEditor *editor, const QString &editId, const QString &orgCd)
{
    Result r;
    if (!editor) return r;
    // An empty identifier means a new record, which has no original code, so any orgCd passed with
    // it is ignored.
    editor->NEW_FLG = editId.isEmpty();
    editor->EDIT_ID = editId;
    editor->ORG_CD = editId.isEmpty() ? QString() : orgCd;
    editor->exec();
    r.committed = editor->COMMIT_FLG;
    r.missing = editor->NOT_FOUND;
    // Must be read before the delete, because the destructor closes the buffer and BufferId()
    // would then be empty. The editor has to be heap-allocated, and the caller's pointer is dead
    // afterwards.
    if (r.committed) r.id = editor->BufferId();
    delete editor;
    return r;
}
