/*
 * Drives periodic callbacks from one shared timer and holds the application-wide theme switch,
 * instance check and error handler. A tick goes from the pool's window through PoolWindowTick and
 * HandleTick to FireEntry, which calls the entry's own handler or else the pool's OnTimer. No tick
 * arrives until SwitchTimer(true) finds at least one enabled entry, so entries are added first. A
 * theme change is stored before it is announced to the Qt application object and the visible
 * windows.
 */
#include "widgets/VCClass.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimerEvent>
#include <QWidget>

#include "platform/NamedMutex.h"
#include "platform/ThemeLibrary.h"
#include "widgets/VCIniCtrl.h"
#include "widgets/VCMessages.h"

TVCApplication *VCApplication = nullptr;

// ---------------------------------------------------------------- timer pool

// Stands in for the pool's utility window: receives the timer's ticks.
class TVCTimerPool::PoolWindow : public QObject {
public:
    explicit PoolWindow(TVCTimerPool *pool) : m_pool(pool) {}
    int timerId = 0;

protected:
    void timerEvent(QTimerEvent *e) override
    {
        if (e->timerId() == timerId) m_pool->PoolWindowTick();
    }

private:
    TVCTimerPool *m_pool;
};

TVCTimerPool::TVCTimerPool(QObject *AOwner) : TVCCustomComponent(AOwner) {}

TVCTimerPool::TVCTimerPool(QObject *AOwner, int Interval) : TVCCustomComponent(AOwner)
{
    // Clamped to 1 to 65535 milliseconds, so 0 becomes 1 and 70000 becomes 65535.
    FMinInterval = qBound(1, Interval, 65535);
}

TVCTimerPool::~TVCTimerPool()
{
    // The entries go first because ClearEntries stops the timer through the window, which must
    // still exist. The window has no QObject parent, so it is deleted by hand.
    ClearEntries();
    delete FPoolWindow;
    FPoolWindow = nullptr;
}

void TVCTimerPool::SetMinInterval(int v)
{
    if (IsLoading() || IsDesigning()) FMinInterval = qBound(1, v, 65535);
}

TVCTimerPool::TimerEntry *TVCTimerPool::AddEntry(quint16 Ident, int Divisor, int RepeatLimit, TNotifyEvent Handler)
{
    auto *e = new TimerEntry;
    e->Ident = Ident;
    // At least 1, as HandleTick uses it as a modulus; the field is public, so HandleTick tests for
    // 0 again.
    e->Divisor = qMax(1, Divisor);
    e->RepeatLimit = RepeatLimit;
    e->Pool = this;
    e->Handler = std::move(Handler);
    FEntries.append(e);
    return e;
}

int TVCTimerPool::ActiveEntryCount() const
{
    int n = 0;
    for (const TimerEntry *e : FEntries)
        if (e->Enabled) ++n;
    return n;
}

void TVCTimerPool::SwitchTimer(bool Run)
{
    if (IsDesigning()) return;
    if (Run && !FPoolWindow) FPoolWindow = new PoolWindow(this);
    // A running timer is stopped even when Run is true, so a second call restarts it with the
    // current interval and a fresh tick count.
    FTimerRunning = false;
    if (FPoolWindow && FPoolWindow->timerId) {
        FPoolWindow->killTimer(FPoolWindow->timerId);
        FPoolWindow->timerId = 0;
    }
    if (Run && ActiveEntryCount() > 0) {
        FPoolWindow->timerId = FPoolWindow->startTimer(FMinInterval);
        if (FPoolWindow->timerId == 0) throw EOutOfResources(QStringLiteral("タイマーを取得できません"));
        // Counting starts at 1, so an entry with divisor 3 first fires on the third tick and not
        // at once.
        FTickCounter = 1;
        FTimerRunning = true;
    }
}

void TVCTimerPool::PoolWindowTick()
{
    // A handler that runs a nested event loop can let another tick in. That tick is dropped, not
    // queued, and the tick counter does not advance for it.
    if (FInTick) return;
    FInTick = true;
    try {
        HandleTick();
    } catch (const std::exception &e) {
        if (VCApplication) VCApplication->HandleException(e);
        return;   // the guard stays set: later ticks are ignored
    }
    FInTick = false;
}

void TVCTimerPool::HandleTick()
{
    // The walk uses a copy of the list, so an entry added by a handler does not disturb it and is
    // first considered on the next tick.
    const QList<TimerEntry *> entries = FEntries;
    for (TimerEntry *e : entries)
        if (e->Enabled && e->Divisor != 0 && FTickCounter % e->Divisor == 0) FireEntry(e);
    FTickCounter = (FTickCounter == std::numeric_limits<int>::max()) ? 0 : FTickCounter + 1;
}

void TVCTimerPool::FireEntry(TimerEntry *Entry)
{
    if (!Entry->Enabled) return;
    Entry->Counter = (Entry->Counter == std::numeric_limits<int>::max()) ? 0 : Entry->Counter + 1;
    // With RepeatLimit 3 the third call disables the entry before its handler runs, so the handler
    // already sees Enabled false and may set it again.
    if (Entry->Counter == Entry->RepeatLimit) Entry->Enabled = false;
    if (Entry->Handler) Entry->Handler(this);
    else if (OnTimer) OnTimer(this, Entry->Ident, Entry->Counter);
}

void TVCTimerPool::ClearEntries()
{
    SwitchTimer(false);
    while (!FEntries.isEmpty()) delete FEntries.takeLast();
}

// ------------------------------------------------------- application object

QString TVCApplication::DefaultMutexName()
{
    // A path ending in "tools/Editor.exe" gives "EDITOR.EXE". The path can only be asked for once
    // a Qt application object exists; without one the fixed name below is used.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) name = QStringLiteral("KIVUNA");
    return name.toUpper();
}

TVCApplication::TVCApplication(const QString &MutexName) : QObject(nullptr)
{
    AppOptions = 0x36;
    FThemesWanted = true;
    FAnotherInstance = false;
    FInstanceMutex = std::make_unique<NamedMutex>(MutexName.isEmpty() ? DefaultMutexName() : MutexName);
    // Only a valid mutex counts: if it could not be created, the program takes itself for the
    // first instance.
    if (FInstanceMutex->isValid() && FInstanceMutex->alreadyExisted()) FAnotherInstance = true;
    // Neither object gets an owner, so the destructor must delete both.
    FTimerPool = new TVCTimerPool(nullptr, 50);
    FIniControl = new TVCIniCtrl(nullptr);
}

TVCApplication::~TVCApplication()
{
    delete FIniControl;
    delete FTimerPool;
    FInstanceMutex.reset();
}

bool TVCApplication::HasInstanceMutex() const { return FInstanceMutex && FInstanceMutex->isValid(); }

bool TVCApplication::ThemesAvailable() const { return ThemeLibrary::Loaded() && ThemeLibrary::IsThemeActive() != 0; }

void TVCApplication::SetThemesWanted(bool Value)
{
    // Switching on is refused while no theme is active, whereas switching off is accepted then
    // too.
    if (Value == FThemesWanted || (Value && !ThemesAvailable())) return;
    // Stored before any message goes out, so that a control asking ThemesInUse in its handler gets
    // the new answer.
    FThemesWanted = Value;
    if (!ThemeLibrary::Loaded()) return;
    if (QCoreApplication::instance()) {
        TVCMessageEvent e(WM_THEMECHANGED, 0, 0);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &e);
    }
    ThemeLibrary::SetThemeAppProperties(Value ? 3 : 0);
    BroadcastThemeChange();
}

// Sets the switch silently: unlike SetThemesWanted, it sends no messages.
void TVCApplication::ResetThemesWanted() { FThemesWanted = ThemesAvailable(); }

namespace {

void notifyThemeChildren(QWidget *control)
{
    // Direct children only, since the recursion reaches the deeper ones; a recursive search here
    // would notify them repeatedly.
    for (QWidget *w : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        TVCMessageEvent e(WM_THEMECHANGED, 0, 0);
        QCoreApplication::sendEvent(w, &e);
        notifyThemeChildren(w);
    }
}

} // namespace

void TVCApplication::BroadcastThemeChange()
{
    // Top-level widgets exist only under a QApplication; a console program with a plain
    // QCoreApplication has nothing to notify.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    for (QWidget *form : QApplication::topLevelWidgets()) {
        if (!form->isVisible()) continue;
        VCBroadcast(form, VCM_THEMECHANGED, 0, 0);
        notifyThemeChildren(form);
        TVCMessageEvent e(WM_THEMECHANGED, 0, 0);
        QCoreApplication::sendEvent(form, &e);
    }
}

void TVCApplication::HandleException(const std::exception &e)
{
    if (OnException) {
        OnException(e);
        return;
    }
    qCritical("%s", qUtf8Printable(ErrorText(e)));
}

QString TVCApplication::ErrorText(const std::exception &e)
{
    // The cast needs the error's dynamic type, so callers must catch and pass it by reference.
    const auto *vc = dynamic_cast<const EVCError *>(&e);
    return vc ? vc->text() : QString::fromUtf8(e.what());
}
