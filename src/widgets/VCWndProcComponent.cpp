/*
 * Installs the component as an event filter on its owner widget or MDI area, turns the events it
 * knows into TMessage records and hands them to the virtual HookProc. Loaded starts this through
 * Rehook and HookOwner, and UnhookOwner ends it. FHooked is both the filtered widget and the test
 * for being hooked.
 */
#include "widgets/VCWndProcComponent.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "widgets/VCMessages.h"

namespace {

QMdiArea *mdiAreaOf(QWidget *w)
{
    auto *mw = qobject_cast<QMainWindow *>(w);
    return mw ? qobject_cast<QMdiArea *>(mw->centralWidget()) : nullptr;
}

bool isMdiChild(QWidget *w)
{
    if (!w) return false;
    if (qobject_cast<QMdiSubWindow *>(w)) return true;
    // The content widget of a subwindow has the QMdiSubWindow as its parent, so it counts as a
    // child too.
    return qobject_cast<QMdiSubWindow *>(w->parentWidget()) != nullptr;
}

// The platform message a Qt event stands for (0: none).
int messageOf(QEvent *e)
{
    if (e->type() == TVCMessageEvent::EventType()) return static_cast<TVCMessageEvent *>(e)->Msg;
    switch (e->type()) {
    case QEvent::ThemeChange: return WM_THEMECHANGED;
    case QEvent::WinIdChange: return CM_RECREATEWND;
    default: return 0;
    }
}

} // namespace

TVCWndProcComponent::TVCWndProcComponent(QObject *AOwner) : TVCCustomComponent(AOwner)
{
    if (auto *w = qobject_cast<QWidget *>(AOwner)) {
        // The frame test comes first: a main window with an MDI area is kind 2 even if it sits in
        // a subwindow itself.
        if (mdiAreaOf(w)) FOwnerFormKind = 2;
        else if (isMdiChild(w)) FOwnerFormKind = 1;
    }
}

TVCWndProcComponent::~TVCWndProcComponent() { UnhookOwner(); }

QWidget *TVCWndProcComponent::ownerWidget() const { return qobject_cast<QWidget *>(Owner()); }

void TVCWndProcComponent::Loaded()
{
    TVCCustomComponent::Loaded();
    if (!(IsDesigning() && !HookAtDesign)) Rehook();
}

bool TVCWndProcComponent::AppHookProc(TMessage &) { return true; }

void TVCWndProcComponent::Rehook()
{
    if (HookEnabled && !IsHooked()) HookOwner();
}

void TVCWndProcComponent::Unhook() { UnhookOwner(); }

void TVCWndProcComponent::DesignHookChanged()
{
    if (IsDesigning() && !HookAtDesign) UnhookOwner();
}

bool TVCWndProcComponent::IsHooked() const { return !FHooked.isNull(); }

QWidget *TVCWndProcComponent::HookedWindow() const
{
    QWidget *w = ownerWidget();
    if (!w) return nullptr;
    // The area is looked up on each call, so this is null once the central widget is no longer an
    // MDI area, and HookOwner then refuses.
    if (FOwnerFormKind == 2 && !HookFrameItself) return mdiAreaOf(w);
    return w;
}

bool TVCWndProcComponent::HookOwner()
{
    QWidget *target = HookedWindow();
    if (!ownerWidget() || !target || IsHooked() || (IsDesigning() && !HookAtDesign)) return false;
    try {
        if (HookAppWindow && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            FAppHookInstalled = true;
        }
        target->installEventFilter(this);
        FHooked = target;
        FClientHooked = FOwnerFormKind == 2 && !HookFrameItself;
        return true;
    } catch (const std::exception &) {
        UnhookOwner();
        return false;
    }
}

// KeepHook spares the widget's filter for one call only, since it is reset at the end and the next
// call removes the filter. It does not spare the application filter.
bool TVCWndProcComponent::UnhookOwner()
{
    if (!KeepHook && IsHooked()) {
        FHooked->removeEventFilter(this);
        FHooked.clear();
        FClientHooked = false;
    }
    if (!KeepHook) FHooked.clear();
    if (HookAppWindow && FAppHookInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
        FAppHookInstalled = false;
    }
    KeepHook = false;
    return true;
}

void TVCWndProcComponent::HookProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_DESTROY:
        if (FOwnerFormKind == 1) {
            UnhookOwner();
            return;
        }
        CallPrevious(Message);
        break;
    case CM_RECREATEWND:
        CallPrevious(Message);
        // Does nothing while FHooked is still set; it hooks again only after the hook was lost or
        // released.
        Rehook();
        break;
    default: CallPrevious(Message); break;
    }
}

// Empty because eventFilter returns false for the hooked widget, which lets Qt deliver the event
// to it.
void TVCWndProcComponent::CallPrevious(TMessage &) {}

bool TVCWndProcComponent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && FAppHookInstalled) {
        const int msg = messageOf(event);
        if (msg == 0) return false;
        TMessage m{msg, 0, 0, 0, event};
        return AppHookProc(m);
    }
    if (watched != FHooked.data()) return false;
    int msg = messageOf(event);
    // deleteLater posts this event, so the hook sees WM_DESTROY while the widget still exists.
    // messageOf does not map it, so the application branch above ignores it.
    if (event->type() == QEvent::DeferredDelete) msg = WM_DESTROY;
    if (msg == 0) return false;
    TMessage m{msg, 0, 0, 0, event};
    if (event->type() == TVCMessageEvent::EventType()) {
        auto *ve = static_cast<TVCMessageEvent *>(event);
        m.WParam = ve->WParam;
        m.LParam = ve->LParam;
    }
    HookProc(m);
    // Copied back so that the sender of the message can read the hook's answer from the event.
    if (event->type() == TVCMessageEvent::EventType()) static_cast<TVCMessageEvent *>(event)->Result = m.Result;
    // The control itself still receives the event.
    return false;
}
