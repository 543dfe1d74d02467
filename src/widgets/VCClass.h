#pragma once
// The library's one application object: the theme switch every library
// control consults, the timer pool, the ini control and the instance
// mutex named after the program file.
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "widgets/VCCustomComponent.h"

class NamedMutex;
class TVCIniCtrl;
class TVCTimerPool;

using TVCTimerPoolEvent = std::function<void(TVCPersistent *Sender, quint16 Ident, int Counter)>;

class TVCTimerPool : public TVCCustomComponent {
    Q_OBJECT
    VC_CLASS(TVCTimerPool)
public:
    struct TimerEntry {
        int RepeatLimit = 0;   // 0: without limit
        int Counter = 0;
        bool Enabled = true;
        quint16 Ident = 0;
        int Divisor = 1;
        TVCTimerPool *Pool = nullptr;
        TNotifyEvent Handler;
    };

    explicit TVCTimerPool(QObject *AOwner = nullptr);
    TVCTimerPool(QObject *AOwner, int Interval);
    ~TVCTimerPool() override;

    int MinInterval() const { return FMinInterval; }
    // Taken only while loading; a value set at run time is ignored.
    void SetMinInterval(int v);

    // Adds an entry that fires on every Divisor-th tick, at most
    // RepeatLimit times (0: without limit); answers it (owned by the pool).
    TimerEntry *AddEntry(quint16 Ident, int Divisor, int RepeatLimit = 0, TNotifyEvent Handler = {});
    int EntryCount() const { return int(FEntries.size()); }
    int ActiveEntryCount() const;
    bool HasTimerHandler() const { return bool(OnTimer); }
    bool TimerRunning() const { return FTimerRunning; }
    bool HasPoolWindow() const { return FPoolWindow != nullptr; }
    int TickCounter() const { return FTickCounter; }

    void SwitchTimer(bool Run);
    void HandleTick();
    void FireEntry(TimerEntry *Entry);
    void ClearEntries();

    // One tick as the pool window receives it: guarded against re-entrance;
    // an error goes to the application's exception handler and the pool
    // then handles no further ticks.
    void PoolWindowTick();

    TVCTimerPoolEvent OnTimer;

private:
    class PoolWindow;
    int FMinInterval = 1000;
    QList<TimerEntry *> FEntries;
    PoolWindow *FPoolWindow = nullptr;
    bool FTimerRunning = false;
    int FTickCounter = 0;
    bool FInTick = false;
};

class TVCApplication : public QObject, public TVCPersistent {
    Q_OBJECT
    VC_CLASS(TVCApplication)
public:
    // MutexName empty: the program file's name without its folder, in
    // upper case.
    explicit TVCApplication(const QString &MutexName = QString());
    ~TVCApplication() override;

    quint8 AppOptions = 0x36;
    bool ThemesWanted() const { return FThemesWanted; }
    bool AnotherInstance() const { return FAnotherInstance; }
    bool HasInstanceMutex() const;
    TVCTimerPool *TimerPool() const { return FTimerPool; }
    TVCIniCtrl *IniControl() const { return FIniControl; }

    bool ThemesAvailable() const;
    bool ThemesInUse() const { return FThemesWanted && ThemesAvailable(); }
    void SetThemesWanted(bool Value);
    void ResetThemesWanted();
    void BroadcastThemeChange();

    // The application's handler of errors raised in event handlers: hands
    // the error to OnException, which the program installs at start to show
    // the message to the user. Without one the message goes to the log.
    void HandleException(const std::exception &e);
    std::function<void(const std::exception &)> OnException;
    // The message of an error: the library's own text, or what() as UTF-8.
    static QString ErrorText(const std::exception &e);

    static QString DefaultMutexName();

private:
    bool FThemesWanted = true;
    std::unique_ptr<NamedMutex> FInstanceMutex;
    bool FAnotherInstance = false;
    TVCTimerPool *FTimerPool = nullptr;
    TVCIniCtrl *FIniControl = nullptr;
};

// The application object exists between the unit initialisations and
// finalisations (TVCLibraryScope in main(); tests open their own scope).
extern TVCApplication *VCApplication;

// Whether the library's controls draw themed: False without the
// application object (and always on a desktop without a theme library).
inline bool VCThemesInUse() { return VCApplication && VCApplication->ThemesInUse(); }
