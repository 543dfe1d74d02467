// The component library's services: the unit initialisations, the
// application object with its theme switch and instance mutex, the timer
// pool, the hook components, system information, folder and rectangle
// routines, and the ini control.
#include <QtTest>
#include <QTemporaryDir>
#include <QWidget>

#include "TestSupport.h"
#include "platform/SoundPlayer.h"
#include "platform/ThemeLibrary.h"
#include "widgets/VCBevel.h"
#include "widgets/VCClass.h"
#include "widgets/VCCont.h"
#include "widgets/VCIniCtrl.h"
#include "widgets/VCMessages.h"
#include "widgets/VCProcs.h"
#include "widgets/VCSysIn.h"
#include "widgets/VCUnits.h"
#include "widgets/VCWave.h"
#include "widgets/VCXPThemeManager.h"

namespace {

// A widget that counts the library's messages it receives.
class Listener : public QWidget {
public:
    using QWidget::QWidget;
    // Library messages in order of arrival; the tests compare order as well as content. Other
    // events are not recorded.
    QList<int> messages;
    // Goes back to the sender as the message's result. Zero lets a broadcast go on to the next
    // child, another value ends it.
    qintptr answer = 0;

protected:
    // Returning true consumes the message, so QWidget never sees it.
    bool event(QEvent *e) override
    {
        if (e->type() == TVCMessageEvent::EventType()) {
            auto *m = static_cast<TVCMessageEvent *>(e);
            messages << m->Msg;
            m->Result = answer;
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

class TestVCServices : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test creates an application object with its mutex. If a check
    // fails here, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("KIVUNA_MUTEX_DIR", m_dir.path().toLocal8Bit());
    }

    // Runs after each test function, even one that failed halfway, so simulated themes do not leak
    // into the next test.
    void cleanup() { ThemeLibrary::Reset(); }

    // The globals and the class registrations live exactly as long as the scope object: absent
    // before it, usable inside it, gone after it.
    void unitInitialisations()
    {
        QVERIFY(!VCUnitsInitialized());
        QVERIFY(!VCThemesInUse());
        {
            TVCLibraryScope scope;
            QVERIFY(VCApplication);
            QVERIFY(ThemeManager);
            QVERIFY(GlobalContainer);
            QVERIFY(GlobalContainer->Images()->NoItems());
            QCOMPARE(VCApplication->AppOptions, quint8(0x36));
            QVERIFY(VCApplication->ThemesWanted());
            // The application's own pool has a minimum of 50; a pool built without arguments
            // starts at 1000, see timerPool().
            QCOMPARE(VCApplication->TimerPool()->MinInterval(), 50);
            QVERIFY(VCApplication->IniControl());
            QVERIFY(VCApplication->HasInstanceMutex());
            QVERIFY(VCIsClassRegistered("TVCBevel"));
            QVERIFY(VCIsClassRegistered("TVCFxCaption"));
            // The caller owns the created object. Being declared after the scope, it is destroyed
            // before the library is taken down.
            std::unique_ptr<TVCPersistent> b(VCCreateRegistered("TVCBevel"));
            QVERIFY(dynamic_cast<TVCBevel *>(b.get()));
            // The theme manager has no owner: it hooks nothing.
            QVERIFY(!ThemeManager->HookOwner());
            QVERIFY(!ThemeManager->IsHooked());
            // Themes are not available here: the classic look is drawn.
            QVERIFY(!VCApplication->ThemesInUse());
        }
        QVERIFY(!VCApplication);
        QVERIFY(!ThemeManager);
        QVERIFY(!GlobalContainer);
        QVERIFY(!VCIsClassRegistered("TVCBevel"));
    }

    // The name stays taken while at least one copy holds it, whichever copy came first. The
    // pointers let the test choose the order in which the copies go.
    void secondCopyStartsAndKnowsIt()
    {
        auto first = std::make_unique<TVCApplication>("KIVUNA-TEST");
        QVERIFY(!first->AnotherInstance());
        auto second = std::make_unique<TVCApplication>("KIVUNA-TEST");
        QVERIFY(second->AnotherInstance());
        first.reset();
        // The first copy has gone; the second still holds the mutex.
        auto third = std::make_unique<TVCApplication>("KIVUNA-TEST");
        QVERIFY(third->AnotherInstance());
        second.reset();
        third.reset();
        TVCApplication alone("KIVUNA-TEST");
        QVERIFY(!alone.AnotherInstance());
        // The default name keeps the extension and is in upper case: a program file "demo.exe"
        // gives "DEMO.EXE".
        QCOMPARE(TVCApplication::DefaultMutexName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper());
    }

    void themeSwitch()
    {
        TVCApplication app("KIVUNA-THEME");
        // Visual styles off in the system: neither available nor in use.
        ThemeLibrary::Simulate(true, false);
        QVERIFY(app.ThemesWanted());
        QVERIFY(!app.ThemesAvailable());
        QVERIFY(!app.ThemesInUse());

        // Three levels, because the messages received depend on the depth: form, direct child,
        // grandchild.
        Listener form;
        auto *child = new Listener(&form);
        auto *grandchild = new Listener(child);
        form.show();
        app.SetThemesWanted(true);   // unchanged: nothing is sent
        QVERIFY(form.messages.isEmpty());

        // Switched on later: both answer True on the next call.
        ThemeLibrary::Simulate(true, true);
        QVERIFY(app.ThemesAvailable());
        QVERIFY(app.ThemesInUse());

        app.SetThemesWanted(false);
        QVERIFY(!app.ThemesInUse());
        QCOMPARE(ThemeLibrary::ThemeAppProperties(), 0u);
        QCOMPARE(form.messages, (QList<int>{WM_THEMECHANGED}));
        // VCM_THEMECHANGED goes to the direct children of the form and arrives before
        // WM_THEMECHANGED, which reaches all three levels. The listeners answer 0, so nothing cuts
        // the broadcast short.
        QCOMPARE(child->messages, (QList<int>{VCM_THEMECHANGED, WM_THEMECHANGED}));
        QCOMPARE(grandchild->messages, (QList<int>{WM_THEMECHANGED}));

        app.SetThemesWanted(true);
        QCOMPARE(ThemeLibrary::ThemeAppProperties(), 3u);
        ThemeLibrary::Simulate(true, false);
        app.SetThemesWanted(false);
        // With visual styles off in the system, the reset leaves the flag at False.
        app.ResetThemesWanted();
        QVERIFY(!app.ThemesWanted());

        // Without the library the switch changes the flag and sends nothing.
        ThemeLibrary::Reset();
        form.messages.clear();
        app.SetThemesWanted(false);
        QVERIFY(form.messages.isEmpty());
    }

    // Children are asked in order of creation. The first answers 0, so the second is asked; its 5
    // ends the round and becomes the return value, and the third hears nothing.
    void broadcastStopsAtTheFirstAnswer()
    {
        QWidget parent;
        auto *a = new Listener(&parent);
        auto *b = new Listener(&parent);
        auto *c = new Listener(&parent);
        b->answer = 5;
        QCOMPARE(VCBroadcast(&parent, VCM_THEMECHANGED, 0, 0), qintptr(5));
        QCOMPARE(a->messages.size(), 1);
        QCOMPARE(c->messages.size(), 0);
    }

    void hookedWindowKeepsItsMessages()
    {
        ThemeLibrary::Simulate(true, true);
        TVCLibraryScope scope;
        // Declared after the scope, so the form is destroyed while the library still exists.
        Listener form;
        auto *manager = new TVCXPThemeManager(&form);
        QVERIFY(manager->HookOwner());
        QVERIFY(manager->IsHooked());
        // A second hook on the same owner is refused; True means that this call installed it.
        QVERIFY(!manager->HookOwner());
        form.show();
        // The hook switches the themes off and on; the form still gets the
        // message itself.
        TVCMessageEvent e(WM_THEMECHANGED, 0, 0);
        QCoreApplication::sendEvent(&form, &e);
        // Tests for presence, not for an exact list, since switching the themes off and on may
        // send the form further messages.
        QVERIFY(form.messages.contains(WM_THEMECHANGED));
        QVERIFY(VCApplication->ThemesWanted());
        // KeepHook holds for one call: the first UnhookOwner() answers True but leaves the hook in
        // place, the second removes it.
        manager->KeepHook = true;
        QVERIFY(manager->UnhookOwner());
        QVERIFY(manager->IsHooked());
        QVERIFY(manager->UnhookOwner());
        QVERIFY(!manager->IsHooked());
    }

    void timerPool()
    {
        TVCTimerPool runtime;
        QCOMPARE(runtime.MinInterval(), 1000);
        // The setter leaves this pool at 1000; the smaller value of the next pool comes in through
        // the constructor.
        runtime.SetMinInterval(20);
        QCOMPARE(runtime.MinInterval(), 1000);
        TVCTimerPool given(nullptr, 50);
        QCOMPARE(given.MinInterval(), 50);

        // No entries: no window, no timer.
        given.SwitchTimer(true);
        QVERIFY(!given.TimerRunning());

        QList<QPair<int, int>> fired;
        given.OnTimer = [&](TVCPersistent *, quint16 ident, int counter) { fired << qMakePair(int(ident), counter); };
        // Arguments are the ident, the number of ticks between calls, the limit of calls and an
        // own handler. A limit of 0, or none, lets the entry go on.
        given.AddEntry(1, 1, 2);
        given.AddEntry(2, 2);
        int own = 0;
        // An entry with its own handler does not reach OnTimer, so ident 3 is missing from the
        // fired list.
        given.AddEntry(3, 3, 0, [&](TVCPersistent *s) {
            QCOMPARE(s, static_cast<TVCPersistent *>(&given));
            ++own;
        });
        given.SwitchTimer(true);
        QVERIFY(given.TimerRunning());
        // The counter holds the number of the tick to be handled next, hence 1 before the first
        // one.
        QCOMPARE(given.TickCounter(), 1);
        // Ticks are handled by direct calls. The event loop does not run here, so the real timer
        // cannot add any.
        for (int i = 0; i < 6; ++i) given.HandleTick();
        // Ticks 1..6: entry 1 on every tick until its limit of 2; entry 2 on
        // the even ticks; entry 3 (own handler) on ticks 3 and 6.
        QCOMPARE(fired, (QList<QPair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}}));
        QCOMPARE(own, 2);
        // Entry 1 has used up its limit; entries 2 and 3 remain active.
        QCOMPARE(given.ActiveEntryCount(), 2);

        // A handler that raises goes to the exception handler, and later
        // ticks are not handled.
        TVCApplication app("KIVUNA-TIMER");
        TVCApplication *saved = VCApplication;
        // The pool reports exceptions through the global application object, so the local one
        // takes its place until the end of this step.
        VCApplication = &app;
        QStringList errors;
        app.OnException = [&](const std::exception &e) { errors << QString::fromUtf8(e.what()); };
        TVCTimerPool failing(nullptr, 10);
        int calls = 0;
        failing.AddEntry(9, 1, 0, [&](TVCPersistent *) {
            ++calls;
            throw EVCError(QStringLiteral("失敗"));
        });
        failing.SwitchTimer(true);
        // The exception has to be caught inside this call, or it would escape into the test. The
        // entry is due on each tick, so one call after two ticks shows that the second was
        // ignored.
        failing.PoolWindowTick();
        failing.PoolWindowTick();
        QCOMPARE(calls, 1);
        QCOMPARE(errors, QStringList{QStringLiteral("失敗")});
        VCApplication = saved;

        // Real ticks of the timer arrive.
        TVCTimerPool live(nullptr, 5);
        int ticks = 0;
        live.AddEntry(1, 1, 3, [&](TVCPersistent *) { ++ticks; });
        live.SwitchTimer(true);
        // Runs the event loop until the count is reached, for two seconds at most. The limit of 3
        // keeps the count from running past the expected value.
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 3, 2000);
        live.ClearEntries();
        QVERIFY(!live.TimerRunning());
        QCOMPARE(live.EntryCount(), 0);
    }

    void systemInformationAndRoutines()
    {
        QCOMPARE(OsMajorVersion(), 6);
        QCOMPARE(OsVersionField(8), 0u);
        QVERIFY(!LogonUserName().isEmpty());
        QVERIFY(ScreenColorBits() > 0);

        // A fixed prefix adds no folder, not even the separator asked for; iniControl() relies on
        // this to use a full path.
        QCOMPARE(PrefixFolder(ppFixed, true), QString());
        QVERIFY(PrefixFolder(ppProgram, true).endsWith('/'));
        QVERIFY(!PrefixFolder(ppProgram, false).endsWith('/'));
        QCOMPARE(PrefixFolder(ppProgram, true), ProgramFolder());

        // Scales to the largest size that fits, keeps the proportions and places the result at the
        // target's top left corner. Here the factor is the smaller of 100/20 and 50/20, 2.5,
        // giving 50 x 50.
        QCOMPARE(FitRect(TRect::Bounds(0, 0, 20, 20), TRect::Bounds(5, 5, 100, 50)), TRect::Bounds(5, 5, 50, 50));
        // The factor is 10/3, so the height is 6.67 and is cut to 6, not rounded.
        QCOMPARE(FitRect(TRect::Bounds(0, 0, 3, 2), TRect::Bounds(0, 0, 10, 10)), TRect::Bounds(0, 0, 10, 6));
        QCOMPARE(RectExtent(TRect{2, 3, 10, 7}), (TPoint{8, 4}));
        QCOMPARE(double(MinOfReals({3.0L, 1.5L, 2.0L, 1.5L})), 1.5);
        QVERIFY(NullIfEmpty(QByteArray()) == nullptr);
        QVERIFY(NullIfEmpty(QByteArray("a")) != nullptr);
    }

    void soundStandIn()
    {
        // Played where a sound device exists, silence otherwise; stopping
        // is always safe.
        TVCWave none;
        QVERIFY(!none.Play());
        TVCWave::StopSound();
        QVERIFY(!SoundPlayer::IsPlaying());
        // With a device present the result depends on the machine, so the refusal is checked just
        // where there is none.
        if (!SoundPlayer::HasDevice()) QVERIFY(!SoundPlayer::PlayWave(QByteArray("RIFF")));
    }

    void iniControl()
    {
        // Declared before the control, so that it outlives it.
        TestRegistryFile reg;
        TVCIniCtrl ini;
        QCOMPARE(ini.Target(), itAuto);
        QCOMPARE(ini.EffectiveTarget(), itRegistry);
        QCOMPARE(ini.EncKey, quint16(40961));
        QCOMPARE(ini.MaxEntries(), 16);

        // A fresh control: the settings folder and the program's name.
        const QString expected = WindowsFolder() + "/" + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".INI";
        QCOMPARE(ini.IniFileName(), expected);

        // A name without an extension gets ".INI"; an extension already given is kept.
        ini.SetIniFile("settings");
        QCOMPARE(ini.IniFile(), QString("settings.INI"));
        ini.SetIniFile("settings.cfg");
        QCOMPARE(ini.IniFile(), QString("settings.cfg"));

        // An alphabetic counter allows 26 entries at most. Setting 30 while it is on is refused
        // and leaves 16, whereas 40 set while it is off is cut to 26 when it is switched on.
        ini.SetAlphaCounter(true);
        ini.SetMaxEntries(30);
        QCOMPARE(ini.MaxEntries(), 16);
        ini.SetAlphaCounter(false);
        ini.SetMaxEntries(40);
        ini.SetAlphaCounter(true);
        QCOMPARE(ini.MaxEntries(), 26);

        ini.SetNetUser(true);
        QCOMPARE(ini.User, LogonUserName());

        // Encoding round trips.
        const QByteArray value("担当者パスワード\x01\x00", 26);
        for (TVCIniCryptMode mode : {icmKey, icmTextKey, icmCustom}) {
            ini.CryptMode = mode;
            QByteArray enc, dec;
            ini.EncodeValue(value, enc);
            ini.DecodeValue(enc, dec);
            QCOMPARE(dec, value);
            // No handler is set yet, so the custom mode passes the bytes through unchanged.
            if (mode == icmCustom) QCOMPARE(enc, value);
            // This mode yields 64 printable characters, '0' to 'o', so the value's zero and
            // control bytes do not appear in the encoded text.
            if (mode == icmTextKey)
                for (char ch : enc) QVERIFY(quint8(ch) >= 48 && quint8(ch) <= 111);
        }
        ini.CryptMode = icmKey;
        QByteArray empty;
        ini.EncodeValue(QByteArray(), empty);
        QCOMPARE(empty, QByteArray());
        ini.CryptMode = icmCustom;
        // The handler changes the bytes in place; what it leaves there is the encoded value.
        ini.OnEncodeString = [](TVCPersistent *, QByteArray &d) { d = d.toUpper(); };
        QByteArray custom;
        ini.EncodeValue("abc", custom);
        QCOMPARE(custom, QByteArray("ABC"));

        // Targets: the in-memory file reads the file and discards changes
        // when left; the ini file writes through; the registry file.
        QTemporaryDir dir;
        QFile f(dir.path() + "/APP.INI");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Main]\nName=one\n");
        f.close();
        ini.IniPrefix = ppFixed;
        ini.SetIniFile(dir.path() + "/APP.INI");
        ini.SetTarget(itMemIniFile);
        QVERIFY(ini.MemIni());
        // Section and key are found regardless of case: the file has "Main" and "Name".
        QCOMPARE(ini.ReadString("main", "name", "?"), QString("one"));
        QVERIFY(ini.WriteString("Main", "Name", "two"));
        QCOMPARE(ini.ReadString("Main", "Name", "?"), QString("two"));
        ini.SetTarget(itIniFile);
        QVERIFY(!ini.MemIni());
        // Still "one": the "two" written in memory never reached the file.
        QCOMPARE(ini.ReadString("Main", "Name", "?"), QString("one"));
        QVERIFY(ini.WriteString("Main", "Name", "three"));
        QCOMPARE(ini.ReadString("Main", "Name", "?"), QString("three"));

        ini.SetTarget(itRegistry);
        ini.RegPath = "\\Software\\Velhanko\\ORVEK\\VCIni";
        QVERIFY(ini.WriteString("Main", "Name", "four"));
        QCOMPARE(ini.ReadString("Main", "Name", "?"), QString("four"));
        QCOMPARE(ini.ReadString("Main", "Missing", "?"), QString("?"));

        // A file that cannot be written: the write is refused, nothing more.
        ini.SetTarget(itIniFile);
        // The path uses the file APP.INI as if it were a folder, so nothing can be created there.
        // Reading falls back to the default.
        ini.SetIniFile(dir.path() + "/APP.INI/inside.ini");
        QVERIFY(!ini.WriteString("Main", "Name", "five"));
        QCOMPARE(ini.ReadString("Main", "Name", "?"), QString("?"));
    }

private:
    // A member, so the folder exists until the last test is done; its destructor removes it.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestVCServices)
#include "tst_vcservices.moc"
