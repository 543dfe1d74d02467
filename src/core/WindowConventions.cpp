#include "core/WindowConventions.h"

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/MdiChild.h"
#include "platform/ClerkWait.h"
#include "platform/TypeAhead.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QErrorMessage>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

const char *const kSavedPalette = "kivunaSavedPalette";
const char *const kNoEntryColor = "kivunaNoEntryColor";
const char *const kImeMode = "ImeMode";
const char *const kShowHint = "ShowHint";
const char *const kKeyPreview = "KeyPreview";
const char *const kModalReturn = "kivunaModalReturn";
const char *const kEntered = "kivunaEntered";
const char *const kCaretAtEnd = "kivunaCaretAtEnd";

WindowConventions *g_instance = nullptr;

// The input a focused widget belongs to: the line edit inside a combo box
// or spin box counts as that control.
QWidget *inputOf(QWidget *w)
{
    if (!w) return nullptr;
    if (qobject_cast<QLineEdit *>(w)) {
        QWidget *p = w->parentWidget();
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p)) return p;
    }
    return w;
}

bool isColourable(const QWidget *w)
{
    return w && (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
                 || qobject_cast<const QAbstractSpinBox *>(w));
}

// A modal window hands the keyboard back to the window it was opened from
// when it hides: that window becomes the active one again (its focused
// control takes the keys), also under a window manager that leaves the
// focus nowhere when a window goes away. When another modal window is still
// open, that one takes it instead, as it blocks the rest.
class ModalReturn : public QObject {
public:
    static void Shown(QWidget *modal)
    {
        if (modal->property(kModalReturn).toBool()) return;
        QWidget *opener = QApplication::activeWindow();
        if (!opener || opener == modal || modal->isAncestorOf(opener))
            opener = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
        if (!opener || opener == modal) return;
        new ModalReturn(modal, opener);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != m_modal || e->type() != QEvent::Hide || e->spontaneous()) return false;
        giveBack();
        m_modal->removeEventFilter(this);
        m_modal->setProperty(kModalReturn, QVariant());
        deleteLater();
        return false;
    }

private:
    ModalReturn(QWidget *modal, QWidget *opener) : QObject(modal), m_modal(modal), m_opener(opener), m_focus(opener->focusWidget())
    {
        modal->setProperty(kModalReturn, true);
        modal->installEventFilter(this);
    }

    void giveBack()
    {
        if (!m_opener || !m_opener->isVisible()) return;
        QWidget *target = m_opener;
        QWidget *top = QApplication::activeModalWidget();
        if (top && top != m_modal && top->isVisible() && top->window() != m_opener && !m_modal->isAncestorOf(top))
            target = top->window();
        if (target == m_opener && !m_opener->focusWidget() && m_focus && m_focus->window() == m_opener
            && m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
        target->activateWindow();
    }

    QWidget *m_modal;
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_focus;
};

// Windows of the program (as opposed to the toolkit's own dialogs).
bool isProgramWindow(const QWidget *win)
{
    if (!win) return false;
    if (win->property(kKeyPreview).isValid()) return true;
    if (qobject_cast<const TMdiChild *>(win)) return true;
    if (!qobject_cast<const QDialog *>(win)) return false;
    return !(qobject_cast<const QMessageBox *>(win) || qobject_cast<const QFileDialog *>(win)
             || qobject_cast<const QColorDialog *>(win) || qobject_cast<const QInputDialog *>(win)
             || qobject_cast<const QProgressDialog *>(win) || qobject_cast<const QErrorMessage *>(win));
}

// The focused control of a window.
QWidget *focusedIn(QWidget *window)
{
    QWidget *f = QApplication::focusWidget();
    if (f && window && (f == window || window->isAncestorOf(f))) return f;
    return window ? window->focusWidget() : nullptr;
}

QAction *directAction(QWidget *window, const QString &name)
{
    return window->findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

bool hasEnabledDefaultButton(QWidget *scope)
{
    if (!qobject_cast<QDialog *>(scope)) return false;
    const auto buttons = scope->findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->isDefault() && b->isEnabled() && b->isVisible()) return true;
    return false;
}

// A push button of a program dialog takes Enter only when it is the
// dialog's default button: the toolkit's automatic default (a focused button
// becoming the default, or the first button made default when the dialog
// opens) is switched off, so that Enter on any other button moves on.
void dropAutoDefault(QPushButton *b)
{
    if (b && b->autoDefault() && !b->isDefault()) b->setAutoDefault(false);
}

void dropAutoDefaults(QWidget *dialog)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->window() == dialog) dropAutoDefault(b);
}

// The toolkit's file dialog: the columns of its detail view as wide as what
// they show (type names such as "CSVドキュメント", dates with their time), on
// every folder it loads; a dialog too narrow for them grows, up to the screen.
void fitFileDialog(QFileDialog *dialog)
{
    const char *const kFitted = "kivunaColumnsFitted";
    if (dialog->property(kFitted).toBool()) return;
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!view || !model) return;
    dialog->setProperty(kFitted, true);
    auto fit = [dialog, view] {
        if (!view->model()) return;
        int total = 0;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            if (view->isColumnHidden(c)) continue;
            view->resizeColumnToContents(c);
            total += view->columnWidth(c);
        }
        const int missing = total - view->viewport()->width();
        if (missing <= 0 || dialog->isMaximized()) return;
        const QRect screen = dialog->screen() ? dialog->screen()->availableGeometry() : QRect();
        const int width = screen.isValid() ? qMin(dialog->width() + missing, screen.width()) : dialog->width() + missing;
        dialog->resize(width, dialog->height());
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view, fit] { QTimer::singleShot(0, view, fit); });
    QTimer::singleShot(0, view, fit);
}

// Which field of a window was entered last: the window and that field carry
// the same mark, the window none once the field was left within it (to
// another field, by a key, a click or the program). The focus coming back
// to that field when its window is activated again (after a message box, a
// picker, another program) is no entry.
qulonglong g_enteredMarks = 0;

qulonglong enteredMark(const QWidget *w) { return w->property(kEntered).toULongLong(); }

bool enteredLastIn(const QWidget *window, const QWidget *field)
{
    const qulonglong m = enteredMark(window);
    return m != 0 && m == enteredMark(field);
}

void markEntered(QWidget *window, QWidget *field)
{
    const QVariant mark = QVariant::fromValue<qulonglong>(++g_enteredMarks);
    window->setProperty(kEntered, mark);
    field->setProperty(kEntered, mark);
}

// An edit just entered shows its text selected, so that what is typed
// replaces the value shown (the toolkit does so only for Tab); where the
// program wants the caret at the end, it puts it there afterwards.
void selectEntered(QWidget *input)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(input)) {
        spin->selectAll();
    } else if (auto *combo = qobject_cast<QComboBox *>(input)) {
        if (combo->isEditable() && combo->lineEdit()) combo->lineEdit()->selectAll();
    } else if (auto *edit = qobject_cast<QLineEdit *>(input); edit && !edit->isReadOnly()) {
        edit->selectAll();
    }
}

bool isComboDroppedDown(QWidget *w)
{
    auto *combo = qobject_cast<QComboBox *>(inputOf(w));
    return combo && combo->view() && combo->view()->isVisible();
}

// A modal window shown inside a wait the clerk sees (a box, a file dialog,
// a list asked for between two statements of a save) has the clerk's input
// while it shows: the wait's hold is lent to it, as a child it takes along.
class LentInput : public QObject {
public:
    using QObject::QObject;

private:
    const ClerkWait::Lend m_lend;
};

void lendInputWhileShown(QWidget *w, bool shown)
{
    LentInput *lent = nullptr;
    for (QObject *child : w->children())
        if ((lent = dynamic_cast<LentInput *>(child))) break;
    if (shown && !lent && ClerkWait::current()) new LentInput(w);
    if (!shown) delete lent;
}

} // namespace

WindowConventions::WindowConventions(QObject *parent) : QObject(parent) {}

void WindowConventions::install()
{
    if (g_instance || !qApp) return;
    g_instance = new WindowConventions(qApp);
    qApp->installEventFilter(g_instance);
    connect(qApp, &QApplication::focusChanged, g_instance, &WindowConventions::focusChanged);
}

QWidget *WindowConventions::ConventionWindow(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        auto *sub = qobject_cast<QMdiSubWindow *>(p->parentWidget());
        if (sub && sub->widget() == p) return p;
        if (p->isWindow()) return p;
    }
    return nullptr;
}

void WindowConventions::OnColor(QWidget *input)
{
    if (!input) return;
    if (isColourable(input) && !input->property(kNoEntryColor).toBool() && DM_p) {
        if (!input->property(kSavedPalette).isValid()) input->setProperty(kSavedPalette, input->palette());
        QPalette pal = input->palette();
        const QColor c = TDM_p::toColor(DM_p->ENTER_COLOR);
        pal.setColor(QPalette::Base, c);
        if (qobject_cast<QComboBox *>(input)) pal.setColor(QPalette::Button, c);
        input->setPalette(pal);
    }
    if (QWidget *win = ConventionWindow(input)) ImeTrigger(win)->trigger();
}

void WindowConventions::OffColor(QWidget *input)
{
    if (!input) return;
    const QVariant saved = input->property(kSavedPalette);
    if (!saved.isValid()) return;
    input->setPalette(saved.value<QPalette>());
    input->setProperty(kSavedPalette, QVariant());
}

void WindowConventions::setNoEntryColor(QWidget *input, bool on) { input->setProperty(kNoEntryColor, on); }

void WindowConventions::focusChanged(QWidget *old, QWidget *now)
{
    QWidget *oldInput = inputOf(old);
    QWidget *newInput = inputOf(now);
    if (oldInput && oldInput != newInput) OffColor(oldInput);
    if (newInput && newInput != oldInput && isProgramWindow(ConventionWindow(newInput))) OnColor(newInput);
    if (!newInput || newInput == oldInput) return;
    // Entered, unless the focus only came back with its window, or the
    // clerk clicked a place for the caret.
    QWidget *window = ConventionWindow(newInput);
    if (!window) return;
    const Qt::FocusReason reason = m_focusInWidget == now ? m_focusInReason : Qt::OtherFocusReason;
    const bool back = enteredLastIn(window, newInput);
    markEntered(window, newInput);
    if (newInput->property(kCaretAtEnd).toBool()) {
        newInput->setProperty(kCaretAtEnd, QVariant());
        if (auto *edit = qobject_cast<QLineEdit *>(newInput)) {
            edit->deselect();
            edit->end(false);
        }
        return;
    }
    if (back || reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason) return;
    if (isProgramWindow(window)) selectEntered(newInput);
}

void WindowConventions::setImeMode(QWidget *field, int mode) { field->setProperty(kImeMode, mode); }

QAction *WindowConventions::ImeAction(QWidget *window)
{
    if (QAction *a = directAction(window, QStringLiteral("A_IMEMODE"))) return a;
    auto *a = new QAction(window);
    a->setObjectName(QStringLiteral("A_IMEMODE"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(a);
    QPointer<QWidget> w(window);
    connect(a, &QAction::triggered, a, [w] {
        if (w) TDM_p::Imeset(w, TDM_p::GetImeMode(focusedIn(w)));
    });
    return a;
}

QAction *WindowConventions::ImeTrigger(QWidget *window)
{
    if (QAction *a = directAction(window, QStringLiteral("A_IMEMODE_TRIGGER"))) return a;
    QAction *ime = ImeAction(window);
    auto *a = new QAction(window);
    a->setObjectName(QStringLiteral("A_IMEMODE_TRIGGER"));
    // Runs A_IMEMODE once the focus change has completed.
    connect(a, &QAction::triggered, ime, [ime] { QTimer::singleShot(0, ime, [ime] { ime->trigger(); }); });
    return a;
}

void WindowConventions::ApplyTitleColors(QWidget *window, int bound, const QString &prefix)
{
    if (!window || !DM_p) return;
    for (int n = 1; n <= bound; ++n) {
        if (auto *p = window->findChild<TitlePanel *>(prefix + QString::number(n)))
            p->setColors(TDM_p::toColor(DM_p->TITLE_FROM_COLOR), TDM_p::toColor(DM_p->TITLE_COLOR),
                         TDM_p::toColor(DM_p->TITLE_FONT_COLOR));
    }
}

void WindowConventions::setShowHint(QWidget *window, bool on) { window->setProperty(kShowHint, on); }

bool WindowConventions::ShowHint(const QWidget *window)
{
    if (!window) return false;
    const QVariant v = window->property(kShowHint);
    if (v.isValid()) return v.toBool();
    if (F_main && window != F_main) return ShowHint(F_main);
    return false;
}

void WindowConventions::setKeyPreview(QWidget *window, bool on) { window->setProperty(kKeyPreview, on); }

bool WindowConventions::KeyPreview(const QWidget *window)
{
    if (!window) return false;
    const QVariant v = window->property(kKeyPreview);
    if (v.isValid()) return v.toBool();
    return isProgramWindow(window);
}

void WindowConventions::LocalizeShortcuts(QWidget *window)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *a : actions) {
        if (a->shortcut().isEmpty()) continue;
        if (!window->actions().contains(a)) window->addAction(a);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
}

void WindowConventions::PutCaretAtEnd(QLineEdit *edit)
{
    if (!edit) return;
    edit->deselect();
    edit->end(false);
    edit->setProperty(kCaretAtEnd, edit->hasFocus() ? QVariant() : QVariant(true));
}

bool WindowConventions::MoveFocus(QWidget *from, bool forward)
{
    QWidget *scope = ConventionWindow(from);
    if (!scope) return false;
    QWidget *current = inputOf(from);
    QWidget *w = from;
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from) return false;
        if (w == current || current->isAncestorOf(w)) continue;
        if (!(w == scope || scope->isAncestorOf(w))) continue;
        if (w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (!w->isEnabled() || !w->isVisibleTo(scope) || !w->isVisible()) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool WindowConventions::eventFilter(QObject *obj, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show: {
        // Before the dialog picks a default button of its own choosing.
        auto *w = qobject_cast<QWidget *>(obj);
        if (w && w->isWindow() && w->windowModality() != Qt::NonModal && !e->spontaneous()) ModalReturn::Shown(w);
        if (w && w->isWindow() && qobject_cast<QDialog *>(w) && isProgramWindow(w)) dropAutoDefaults(w);
        if (auto *fd = qobject_cast<QFileDialog *>(w); fd && fd->isWindow()) fitFileDialog(fd);
        break;
    }
    case QEvent::ShowToParent: {
        // Sent once the window shows and blocks the others: keys typed for
        // the window behind until the window system activates it reach it,
        // in the order typed. Not a message box nor another of the
        // toolkit's dialogs: no key typed before one appears answers it.
        auto *w = qobject_cast<QWidget *>(obj);
        if (!w || !w->isWindow() || w->windowModality() == Qt::NonModal) break;
        lendInputWhileShown(w, true);
        if (isProgramWindow(w)) TypeAhead::Shown(w);
        break;
    }
    case QEvent::HideToParent: {
        auto *w = qobject_cast<QWidget *>(obj);
        if (w && w->isWindow()) lendInputWhileShown(w, false);
        break;
    }
    case QEvent::FocusOut: {
        // A field left within its window (not for another window or a popup).
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason) break;
        if (QWidget *input = inputOf(qobject_cast<QWidget *>(obj))) {
            if (QWidget *window = ConventionWindow(input); window && enteredLastIn(window, input))
                window->setProperty(kEntered, QVariant());
        }
        break;
    }
    case QEvent::FocusIn: {
        if (auto *w = qobject_cast<QWidget *>(obj)) {
            m_focusInWidget = w;
            m_focusInReason = static_cast<QFocusEvent *>(e)->reason();
        }
        // A button added after the dialog opened.
        auto *b = qobject_cast<QPushButton *>(obj);
        if (b && isProgramWindow(b->window())) dropAutoDefault(b);
        break;
    }
    case QEvent::KeyPress: {
        auto *w = qobject_cast<QWidget *>(obj);
        // Once, at the focus widget of its window (the window may not be
        // active yet: keys typed while it opened are handed to it).
        if (!w || w != w->window()->focusWidget()) break;
        auto *ke = static_cast<QKeyEvent *>(e);
        const int key = ke->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool updown = key == Qt::Key_Up || key == Qt::Key_Down;
        if (!enter && !updown) break;
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods != Qt::NoModifier) break;
        if (updown && (mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier))) break;
        if (updown && key == Qt::Key_Down && (mods & Qt::AltModifier)) break;
        QWidget *scope = ConventionWindow(w);
        if (!KeyPreview(scope)) break;
        // Multi-line edits, grids, lists and popups keep their keys.
        if (qobject_cast<QAbstractItemView *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
            || qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w))
            break;
        if (w->property("KeepKeys").toBool()) break;
        if (isComboDroppedDown(w)) break;
        // A push button moves on unless it is the dialog's default button;
        // elsewhere a dialog's default button takes Enter first.
        if (enter) {
            if (auto *b = qobject_cast<QPushButton *>(w)) {
                if (b->isDefault()) break;
            } else if (hasEnabledDefaultButton(scope)) {
                break;
            }
        }
        MoveFocus(w, enter || key == Qt::Key_Down);
        return true;
    }
    case QEvent::ToolTip: {
        auto *w = qobject_cast<QWidget *>(obj);
        if (!w) break;
        if (!ShowHint(ConventionWindow(w))) return true;
        // Actions without a hint show none.
        if (auto *tb = qobject_cast<QToolButton *>(w); tb && tb->defaultAction()
            && tb->defaultAction()->statusTip().isEmpty())
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(obj, e);
}

// ---- TitlePanel --------------------------------------------------------------

TitlePanel::TitlePanel(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TitlePanel::setCaption(const QString &c)
{
    m_caption = c;
    update();
}

void TitlePanel::setColors(const QColor &from, const QColor &to, const QColor &font)
{
    m_from = from;
    m_to = to;
    m_font = font;
    update();
}

QSize TitlePanel::sizeHint() const { return QSize(200, fontMetrics().height() + 10); }

void TitlePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_from);
    g.setColorAt(1, m_to);
    p.fillRect(rect(), g);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(m_font);
    p.drawText(rect().adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

void WindowConventions::setReadOnlyDisplay(QLineEdit *e)
{
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, SettingColor(&TDM_p::READ_ONLY_COLOR, 15263976));
    e->setPalette(p);
    setNoEntryColor(e);
}
