#include "core/WaitCursor.h"
#include "masters/PickerList.h"
#include "platform/MainWait.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/TableColumns.h"
#include "masters/ListReading.h"
#include "masters/RecordEditor.h"
#include "platform/Clock.h"
#include "platform/HeldInput.h"
#include "platform/TRegistry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QMenu>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QHash<int, std::function<TPickerList *()>> &pickerKinds()
{
    static QHash<int, std::function<TPickerList *()>> kinds;
    return kinds;
}
}

TPickerList::TPickerList(QWidget *parent, const TMasterDef &def, const QString &windowName)
    : QDialog(parent), m_def(def), m_windowName(windowName)
{
    setObjectName(windowName);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setMinimumSize(330, 100);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    auto action = [this](const char *name, const QString &text, const QString &hint, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint.isEmpty() ? text : hint);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    const MasterRules::WordHints hints = MasterRules::HintsFor(def.Word);
    A_INSERT = action("A_INSERT", QStringLiteral("新規"), hints.insert, QKeySequence(Qt::Key_F1));
    A_LOAD = action("A_LOAD", QStringLiteral("編集"), hints.load, QKeySequence(Qt::Key_F2));
    A_DELETE = action("A_DELETE", QStringLiteral("削除"), hints.del, QKeySequence(Qt::Key_F3));
    A_CLEAR = action("A_CLEAR", QStringLiteral("クリア(&C)"), QStringLiteral("検索コード番号をクリアします。"), {});
    connect(A_INSERT, &QAction::triggered, this, &TPickerList::A_INSERTExecute);
    connect(A_LOAD, &QAction::triggered, this, &TPickerList::A_LOADExecute);
    connect(A_DELETE, &QAction::triggered, this, &TPickerList::A_DELETEExecute);
    connect(A_CLEAR, &QAction::triggered, this, &TPickerList::A_CLEARExecute);
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addAction(A_INSERT);
    ToolBar1->addAction(A_LOAD);
    ToolBar1->addAction(A_DELETE);
    v->addWidget(ToolBar1);

    // The filter row, the specialisation's widgets and the grid form the
    // list pane; a side pane (SetSidePane) goes left of it.
    m_listPane = new QWidget(this);
    auto *pane = new QVBoxLayout(m_listPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(2);
    auto *filter = m_filter = new QHBoxLayout;
    filter->setContentsMargins(4, 0, 4, 0);
    E_ID = new QLineEdit(this);
    E_ID->setObjectName(QStringLiteral("E_ID"));
    E_ID->setToolTip(QStringLiteral("コードを入力してリストを絞り込みます。"));
    // As wide as the column it filters: the code (a list without codes
    // filters by name).
    LimitBytes(E_ID, TableColumns::size(def.Table, def.CodeField.isEmpty() ? def.NameField : def.CodeField));
    WindowConventions::setImeMode(E_ID, imClose);
    auto *clear = m_clear = new QToolButton(this);
    clear->setDefaultAction(A_CLEAR);
    clear->setAutoRaise(true);
    // A flat button: never focused, so Enter in E_ID moves on to the list.
    clear->setFocusPolicy(Qt::NoFocus);
    filter->addWidget(E_ID, 1);
    filter->addWidget(clear);
    pane->addLayout(filter);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    pane->addLayout(m_body);
    v->addWidget(m_listPane, 1);

    DBGrid1 = new TMultiTitleDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("行ダブルクリックで書き込みます。"));
    DBGrid1->setWholeRowSelect(true);
    DBGrid1->setAlternateRows(false);
    DBGrid1->setShowGrid(false);
    DBGrid1->applyColorSettings();
    // Only the selected row of the focused grid stands out.
    DBGrid1->setCellStyler([this](const QModelIndex &, TGridCellStyle &st) {
        if (st.current && !st.focused) st.background = DBGrid1->palette().color(QPalette::Base);
    });
    DBGrid1->installEventFilter(this);
    m_choice = new ListReading::Choice(DBGrid1);
    pane->addWidget(DBGrid1, 1);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { Pick(); });
    PM_GRID = new QMenu(this);
    PM_GRID->setObjectName(QStringLiteral("PM_GRID"));
    PM_GRID->addActions({A_INSERT, A_LOAD, A_DELETE});
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PM_GRID->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    connect(DBGrid1, &TMultiTitleDBGrid::TitleClick, this, [this](int, const QString &f) { TitleClick(f); });

    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("SB_SHITA"));
    sb->setSizeGripEnabled(true);
    SB_Panel0 = new QLabel(this);
    SB_Panel0->setMinimumWidth(90);
    SB_Panel0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SB_Panel1 = new QLabel(QStringLiteral("行ダブルクリックで書込み"), this);
    sb->addWidget(SB_Panel0);
    sb->addWidget(SB_Panel1, 1);
    v->addWidget(sb);

    // Upper-case input; every change reloads while the picker is shown.
    connect(E_ID, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_upperCode) return;
        const QString u = t.toUpper();
        if (u != t) {
            const int pos = E_ID->cursorPosition();
            E_ID->setText(u);
            E_ID->setCursorPosition(pos);
        }
    });
    connect(E_ID, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_shown && isVisible()) LIST_OPEN(t);
    });

    resize(328, 372);
    readGeometry();
}

TPickerList::~TPickerList()
{
    // The picker dataset is shared; callers have read the picked row by now.
    // (ListDataset() is pure virtual here, so the model tells which it is.)
    if (m_model && m_model->dataset()) m_model->dataset()->close();
    writeGeometry();
}

QString TPickerList::LastRefusal() const { return DM_db_m ? DM_db_m->LAST_REFUSAL : QString(); }

void TPickerList::SetColumns(const QList<TGridColumn> &columns)
{
    if (!m_model) m_model = DBGrid1->BindDataset(ListDataset());
    // Reading the list again keeps the clerk's record by its identifier.
    ListDataset()->setKeyFields(m_def.IdField);
    DBGrid1->setColumns(columns);
    m_hadLayout = GridLayout::Load(DBGrid1, m_windowName);
}

void TPickerList::SetSidePane(QWidget *sidePane, int width)
{
    if (!sidePane || m_splitter) return;
    auto *v = static_cast<QVBoxLayout *>(layout());
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    // The layout hands back the list pane's old item, which is ours to free.
    delete v->replaceWidget(m_listPane, m_splitter);
    m_splitter->addWidget(sidePane);
    m_splitter->addWidget(m_listPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    v->setStretchFactor(m_splitter, 1);
    m_splitter->setSizes({width, qMax(1, this->width() - width)});
}

// ---- loading -------------------------------------------------------------------------

void TPickerList::LIST_OPEN(const QString &prefix)
{
    Dataset *ds = ListDataset();
    WaitCursor wait;
    try {
        ds->close();
        ds->setIndexFieldNames(QString());
        OpenList(prefix);
        ds->first();
        m_choice->choose();
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
    KENSU_DISP();
    ACTION_ENABLE_SUB();
}

bool TPickerList::ReadListAgain(bool toldLost)
{
    return m_choice->readAgain(*ListDataset(), this, toldLost);
}

void TPickerList::KENSU_DISP()
{
    Dataset *ds = ListDataset();
    const int n = ds->isOpen() ? ds->recordCount() : 0;
    SB_Panel0->setText(QLocale(QLocale::English).toString(n) + QStringLiteral(" 件"));
    DBGrid1->setVerticalScrollBarPolicy(n > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TPickerList::ACTION_ENABLE_SUB()
{
    Dataset *ds = ListDataset();
    const bool rows = ds->isOpen() && ds->recordCount() > 0;
    A_LOAD->setEnabled(rows);
    A_DELETE->setEnabled(rows);
}

void TPickerList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown || e->spontaneous()) return;
    m_shown = true;
    COMMIT_FLG = false;
    WindowConventions::setShowHint(this, DM_p ? DM_p->SHOW_HINT : true);
    PickerShow();
    if (!m_hadLayout) fillWidth();
    const auto views = findChildren<QAbstractItemView *>();
    for (QAbstractItemView *v : views)
        if (v->window() == this) v->installEventFilter(this);
    if (!E_ID->text().isEmpty()) {
        E_ID->setFocus();
        WindowConventions::PutCaretAtEnd(E_ID);
        // The focus arrives when the window is activated: the caret stays
        // at the end, so that further keys extend the code.
        E_ID->installEventFilter(this);
        m_caretAtEnd = true;
    } else {
        DBGrid1->setFocus();
    }
}

void TPickerList::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // The field the picker serves: the one with the focus, else the
        // focused field of the active window.
        QWidget *field = QApplication::focusWidget();
        if (!field || field->window() == this) {
            QWidget *active = QApplication::activeWindow();
            field = active && active != this ? (active->focusWidget() ? active->focusWidget() : active) : nullptr;
        }
        if (!field && parentWidget()) field = parentWidget()->window();
        if (field && field->window() != this && field->window()->isVisible()) placeBeside(field);
    }
    QDialog::setVisible(visible);
}

void TPickerList::fillWidth() { TDM_p::GRID_COLWIDTH_CONTROL(DBGrid1, FillField(), 1); }

// ---- picking -------------------------------------------------------------------------

void TPickerList::Pick()
{
    Dataset *ds = ListDataset();
    if (!ds->isOpen()) return;
    // A record that became current when the chosen one was found gone is
    // not picked until the clerk chooses it.
    if (ds->recordCount() > 0 && !m_choice->chosen()) return;
    SELECT_ID = ds->recordCount() > 0 ? ds->fieldByName(m_def.IdField).asString() : QString();
    COMMIT_FLG = true;
    accept();
}

void TPickerList::TitleClick(const QString &fieldName)
{
    Dataset *ds = ListDataset();
    if (!ds->isOpen() || fieldName.isEmpty() || !isVisible()) return;
    ds->setIndexFieldNames(fieldName + QLatin1Char(';') + m_def.IdField);
    m_choice->choose();
}

void TPickerList::A_CLEARExecute() { E_ID->clear(); }

bool TPickerList::typeIntoCode(QEvent *e)
{
    QString text;
    if (e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        text = k->text();
    } else if (e->type() == QEvent::InputMethod) {
        text = static_cast<QInputMethodEvent *>(e)->commitString();
    }
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (!c.isPrint() || c.isSpace()) return false;   // Space, Enter, Tab and the like keep their meaning
    if (!E_ID->isEnabled()) return false;
    E_ID->setFocus(Qt::OtherFocusReason);
    E_ID->deselect();
    E_ID->end(false);
    E_ID->insert(text);   // as typed there: upper case, byte limit, reload
    return true;
}

bool TPickerList::eventFilter(QObject *o, QEvent *e)
{
    if (o == E_ID && e->type() == QEvent::FocusIn && m_caretAtEnd) {
        m_caretAtEnd = false;
        QMetaObject::invokeMethod(this, [this] {
            E_ID->deselect();
            E_ID->end(false);
        }, Qt::QueuedConnection);
    }
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::InputMethod) && qobject_cast<QAbstractItemView *>(o)
        && typeIntoCode(e))
        return true;
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        Dataset *ds = ListDataset();
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Pick();
            return true;
        case Qt::Key_Up:
            if (!ds->isOpen() || ds->recordCount() == 0 || ds->recNo() <= 1) {
                E_ID->setFocus();
                return true;
            }
            break;
        case Qt::Key_Insert:
            return true;
        case Qt::Key_Delete:
            if (k->modifiers() & Qt::ControlModifier) return true;
            break;
        default:
            break;
        }
    } else if (o == DBGrid1 && e->type() == QEvent::FocusIn) {
        ACTION_ENABLE_SUB();
        DBGrid1->viewport()->update();
    }
    return QDialog::eventFilter(o, e);
}

// ---- editing through the editor ----------------------------------------------------------

void TPickerList::runEditor(bool isNew)
{
    Dataset *ds = ListDataset();
    if (!ds->isOpen() || (!isNew && ds->recordCount() == 0)) return;
    if (EditorOpen()) {
        Prompter::warn(QStringLiteral("すでに登録画面が開かれています。"), this);
        return;
    }
    if (!CanChange()) return;
    const QString id = isNew ? QString() : ds->fieldByName(m_def.IdField).asString();
    const QString code = isNew || m_def.CodeField.isEmpty() ? QString() : ds->fieldByName(m_def.CodeField).asString();
    TRecordEditor *ed = nullptr;
    {
        WaitCursor wait;
        ed = CreateEditor();
        if (ed) EditorCreated(ed, isNew);
    }
    const TRecordEditor::Result r = TRecordEditor::Run(ed, id, code);
    if (!r.committed && !r.missing) return;
    bool toldLost = false;
    try {
        if (r.committed) AfterSave();
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
        toldLost = e.connectionLost();
    }
    if (ReadListAgain(toldLost) && r.committed) {
        try {
            ds->locate(m_def.IdField, r.id);
            m_choice->choose();
            AfterCommit(isNew, r.id);
        } catch (const DbError &e) {
            Prompter::error(e.text(), this);
        }
    }
    KENSU_DISP();
    ACTION_ENABLE_SUB();
}

void TPickerList::A_INSERTExecute() { runEditor(true); }
void TPickerList::A_LOADExecute() { runEditor(false); }

void TPickerList::A_DELETEExecute()
{
    Dataset *ds = ListDataset();
    if (!ds->isOpen() || ds->recordCount() == 0) return;
    if (!CanDelete()) return;
    // The record that became current when the chosen one was found gone
    // is not taken until the clerk chooses it.
    if (!m_choice->required(this)) return;
    const QString id = ds->fieldByName(m_def.IdField).asString();
    // A list without codes (the presets) names the row by its name alone.
    const QString code = m_def.CodeField.isEmpty() ? QString() : ds->fieldByName(m_def.CodeField).asString();
    const QString name = ds->fieldByName(m_def.NameField).asString();
    try {
        const QString refusal = ChildRefusal(id);
        if (!refusal.isEmpty()) {
            Prompter::warn(refusal, this);
            return;
        }
    } catch (const DbError &e) {
        Prompter::error(DM_db_m->CheckFailureText(e, QStringLiteral("削除")), this);
        return;
    }
    if (Prompter::ask(Prompter::Confirmation,
                      (code.isEmpty() ? QString() : code + QLatin1Char(' ')) + name + QStringLiteral(" を削除してよろしいですか？"),
                      Prompter::YesNo, this)
        != Prompter::AnswerYes)
        return;
    WaitCursor wait;
    const bool deleted = DeleteRows(m_def.IdField + QStringLiteral(" = ?"), {id});
    bool toldLost = ListReading::ToldLost(deleted);
    // The chosen record gone before this delete reached it: said so once
    // the list shows the rows as they are now.
    const ListReading::Missed missed = ListReading::Missed::Of(m_def, id, deleted, QStringLiteral("削除エラーが発生しました。"));
    if (deleted) {
        if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) Prompter::info(done, this);
        try {
            RefreshLookup();
        } catch (const DbError &e) {
            Prompter::error(e.text(), this);
            toldLost = e.connectionLost();
        }
    } else if (const QString why = LastRefusal(); !why.isEmpty()) {
        Prompter::warn(why, this);
    } else {
        Prompter::error(DM_db_m->FailureText(QStringLiteral("削除エラーが発生しました。")), this);
    }
    // The record the clerk chose stays current where it is still there;
    // where it is gone without this delete, nothing is chosen.
    ReadListAgain(toldLost);
    ListReading::DropWhereGone(*m_choice, *ds, m_def.IdField, id, deleted && !missed.found());
    KENSU_DISP();
    ACTION_ENABLE_SUB();
    missed.tell(this);
}

// ---- calling protocols -----------------------------------------------------------------------

bool TPickerList::RunLocating(const QString &code)
{
    LIST_OPEN(QString());
    Dataset *ds = ListDataset();
    if (!code.isEmpty() && !(ds->isOpen() && ds->locate(m_def.CodeField, code))) {
        LIST_OPEN(code);
        SetLimitedText(E_ID, code);
    }
    exec();
    return COMMIT_FLG;
}

bool TPickerList::RunTyped(const QString &typed)
{
    LIST_OPEN(typed);
    SetLimitedText(E_ID, typed);
    exec();
    return COMMIT_FLG;
}

bool TPickerList::RunForField(const QLineEdit *edit, const QString &storedCode)
{
    const DataLink *l = edit ? DataLink::of(edit) : nullptr;
    if (l && l->isModified()) return RunTyped(edit->text());
    return RunLocating(storedCode);
}

QString TPickerList::Resolve(const QString &code, bool *picked)
{
    if (picked) *picked = false;
    if (code.isEmpty()) return {};
    LIST_OPEN(code);
    Dataset *ds = ListDataset();
    if (ds->isOpen() && ds->recordCount() > 0) {
        ds->first();
        if (ds->fieldByName(m_def.CodeField).asString() == code) {
            if (picked) *picked = true;
            return ds->fieldByName(m_def.IdField).asString();
        }
    }
    SetLimitedText(E_ID, code);
    exec();
    if (!COMMIT_FLG) return {};
    if (picked) *picked = true;
    return SELECT_ID;
}

namespace {
int g_pendingPauses = 0;

// The pause of a field entered while empty: 200 ms in which the clerk does
// nothing. Any key or button, pressed or let go, starts it anew, and it
// does not end while a button is held (a click that entered the field
// lasts until its release). It remembers whether the field lost the focus
// at any moment (a key that moved on, a click, another window), so that
// coming back within the pause does not count as staying, and whether a
// key was typed meanwhile: a clerk who types does not wait for a list,
// wherever the keys went (on their way to a window the window system has
// not activated yet, or kept through a wait).
class PauseWatch : public QObject {
public:
    PauseWatch(QWidget *field, std::function<void(PauseWatch *)> ended) : QObject(field), m_field(field), m_ended(std::move(ended))
    {
        ++g_pendingPauses;
        // The field's own event filters may be running now (its focus-in
        // starts the pause), so the application's focus changes tell.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) {
            if (old == m_field) m_left = true;
        });
        qApp->installEventFilter(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QGuiApplication::mouseButtons() != Qt::NoButton) return m_timer.start(Timing::scaled(kPauseMs));
            m_ended(this);
        });
        m_timer.start(Timing::scaled(kPauseMs));
    }
    ~PauseWatch() override { finish(); }

    // Ends the watch (the pause counts no more) and lets it go.
    void finish()
    {
        if (m_finished) return;
        m_finished = true;
        --g_pendingPauses;
        qApp->removeEventFilter(this);
        m_timer.stop();
        disconnect(qApp, nullptr, this, nullptr);
        deleteLater();
    }

    QWidget *field() const { return m_field; }
    bool left() const { return m_left; }
    bool typed() const { return m_typed; }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (!e->spontaneous()) break;
            if (!isModifier(static_cast<QKeyEvent *>(e)->key())) m_typed = true;
            m_timer.start(Timing::scaled(kPauseMs));
            break;
        case QEvent::InputMethod:
            if (!static_cast<QInputMethodEvent *>(e)->commitString().isEmpty()) m_typed = true;
            m_timer.start(Timing::scaled(kPauseMs));
            break;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (e->spontaneous()) m_timer.start(Timing::scaled(kPauseMs));
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr int kPauseMs = 200;
    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
               || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
    }

    QWidget *m_field;
    std::function<void(PauseWatch *)> m_ended;
    QTimer m_timer;
    bool m_finished = false;
    bool m_left = false;
    bool m_typed = false;
};

// Nothing typed into the field yet: its edit is empty and its data field,
// when it has one, holds no value; and no key typed waits to be handed over.
bool stillEmpty(QWidget *field)
{
    if (HeldInput::Waiting() > 0) return false;
    if (auto *le = qobject_cast<QLineEdit *>(field); le && !le->text().isEmpty()) return false;
    if (const DataLink *l = DataLink::of(field)) {
        if (l->isModified()) return false;
        if (const Field *f = l->field(); f && !f->isNull()) return false;
    }
    return true;
}
} // namespace

void TPickerList::OpenAfterPause(QWidget *field, std::function<void()> open)
{
    if (!field) return;
    new PauseWatch(field, [open = std::move(open)](PauseWatch *watch) {
        QPointer<PauseWatch> guard(watch);
        const std::function<void()> opening = open;   // the watch and this function go with it
        // Keys typed before the pause ended come first, in the order typed:
        // Qt's queue, then whatever the window system still holds for us.
        // They may move on (Enter resolves a typed code, perhaps through a
        // picker of its own), save, or close the window, all in here.
        QGuiApplication::sync();
        if (!guard) return;   // the field and its window are gone
        QPointer<QWidget> f(guard->field());
        const bool waited = !guard->left() && !guard->typed();
        guard->finish();
        if (!waited || !f || !f->isVisible() || !f->isEnabled() || !f->hasFocus() || !stillEmpty(f)) return;
        // The list reads the database: never inside a wait for the server.
        MainWait::afterWaits(f, [f, opening] {
            if (f && f->isVisible() && f->isEnabled() && f->hasFocus() && stillEmpty(f)) opening();
        });
    });
}

int TPickerList::PendingPauses() { return g_pendingPauses; }

// ---- geometry and layout ------------------------------------------------------------------------

void TPickerList::done(int r)
{
    GridLayout::Save(DBGrid1, m_windowName);
    QDialog::done(r);
}

void TPickerList::SetDesignSize(const QSize &size)
{
    resize(size);
    readGeometry();
}

void TPickerList::readGeometry()
{
    const QString key = (DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QLatin1Char('\\') + m_windowName;
    TRegistry reg;
    try {
        if (reg.OpenKey(key, true)) {
            const int top = reg.ReadInteger(QStringLiteral("Top"));
            const int left = reg.ReadInteger(QStringLiteral("Left"));
            const int width = reg.ReadInteger(QStringLiteral("Width"));
            const int height = reg.ReadInteger(QStringLiteral("Height"));
            setGeometry(TDM_p::FitPlacement(left, top, width, height, size()));
            return;
        }
    } catch (...) {
    }
    move(120, 120);
}

void TPickerList::placeBeside(QWidget *field)
{
    QWidget *host = field->window();
    QScreen *screen = host->screen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    const QRect hostFrame = host->frameGeometry();
    // The frame the window manager adds is known only once shown: the one
    // the serving window has stands for it.
    const QSize frame = size() + (host->frameGeometry().size() - host->geometry().size());
    const int fieldTop = field == host ? hostFrame.top() : field->mapToGlobal(QPoint(0, 0)).y();
    const int roomRight = avail.right() - hostFrame.right();
    const int roomLeft = hostFrame.left() - avail.left();
    int x;
    if (roomRight >= frame.width()) x = hostFrame.right() + 1;
    else if (roomLeft >= frame.width()) x = hostFrame.left() - frame.width();
    else if (roomRight >= roomLeft) x = avail.right() + 1 - frame.width();
    else x = avail.left();
    x = qMax(avail.left(), qMin(x, avail.right() + 1 - frame.width()));
    const int y = qMax(avail.top(), qMin(fieldTop, avail.bottom() + 1 - frame.height()));
    move(x, y);
}

void TPickerList::writeGeometry()
{
    const QString key = (DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QLatin1Char('\\') + m_windowName;
    TRegistry reg;
    try {
        if (!reg.OpenKey(key, true)) return;
        const QRect g = geometry();
        reg.WriteInteger(QStringLiteral("Top"), g.top());
        reg.WriteInteger(QStringLiteral("Left"), g.left());
        reg.WriteInteger(QStringLiteral("Width"), g.width());
        reg.WriteInteger(QStringLiteral("Height"), g.height());
    } catch (...) {
    }
}

// ---- code entry of the edit buffers ------------------------------------------------------------------

TPickerList *TPickerList::CreatePicker(PickerKind kind)
{
    const auto create = pickerKinds().value(int(kind));
    return create ? create() : nullptr;
}

void TPickerList::RegisterPickerKind(PickerKind kind, std::function<TPickerList *()> create)
{
    pickerKinds().insert(int(kind), std::move(create));
}

void TPickerList::InstallPickerHook(TDM_db_m *module)
{
    if (!module) return;
    module->pickerHook = [](PickerKind kind, const QString &typed, QString *selectedId) {
        std::unique_ptr<TPickerList> picker;
        {
            WaitCursor wait;
            picker.reset(CreatePicker(kind));
        }
        if (!picker || !picker->RunTyped(typed)) return false;
        if (selectedId) *selectedId = picker->SELECT_ID;
        return true;
    };
}
