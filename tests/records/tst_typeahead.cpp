// Keys typed right after entering an empty field whose picker opens by
// itself: typed before the pause ended, they stay in the field (where Enter
// resolves the code) and no picker opens; typed after it, while the picker
// opens, they arrive from the window system for the window behind and end in
// the picker's code filter. A record typed in one go ends as exactly that
// record or as none. Keys typed in one go with the key that opens a window
// (an editor, the preset list) reach that window, also those that arrive
// for the window behind before the window system activates the new one.
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "ModalDriver.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "masters/Fclass_list.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_list.h"
#include "platform/Clock.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"
#include "records/Furiage_sub.h"
#include "tallies/ConditionDialog.h"

#include <QCheckBox>
#include <QScreen>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <functional>

namespace {
using Sync = QWindowSystemInterface::SynchronousDelivery;
using Async = QWindowSystemInterface::AsynchronousDelivery;

// Keys of the window system for a window: handled at once (Sync) or left in
// the queue for the next turn of the event loop (Async).
template <class Delivery>
void keys(QWindow *w, const QString &text)
{
    for (const QChar ch : text) {
        // '!' stands for F11, '^' for F1.
        const int key = ch == QLatin1Char('\t')   ? int(Qt::Key_Tab)
                        : ch == QLatin1Char('\r') ? int(Qt::Key_Return)
                        : ch == QLatin1Char('!')   ? int(Qt::Key_F11)
                        : ch == QLatin1Char('^')   ? int(Qt::Key_F1)
                                                   : ch.toUpper().unicode();
        const QString text = ch == QLatin1Char('!') || ch == QLatin1Char('^') ? QString() : QString(ch);
        QWindowSystemInterface::handleKeyEvent<Delivery>(w, QEvent::KeyPress, key, Qt::NoModifier, text);
        QWindowSystemInterface::handleKeyEvent<Delivery>(w, QEvent::KeyRelease, key, Qt::NoModifier, text);
    }
}

// A record typed in one go. The script's keys are typed in segments: '|'
// marks the moment every pause then running ends, so the keys before it
// were typed during the pause (still waiting in the window system's queue
// when it ends), the keys after it later. Its spacing stands for a typist's
// speed: "\t00|03" is about 100 ms a key, "\t|0003" 200 ms or more.
class Typist {
public:
    Typist(QWindow *w, const QString &script) : m_window(w), m_rest(script.split(QLatin1Char('|'))) {}

    // Queues the next segment for the window that has the focus (the one
    // typed in while a picker opens); false when all was typed.
    bool typeNext()
    {
        QWindow *w = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : m_window.data();
        if (m_rest.isEmpty() || !w) return false;
        keys<Async>(w, m_rest.takeFirst());
        return true;
    }
    // Types every segment, each followed by the end of the pauses.
    void run()
    {
        while (typeNext()) settle();
    }
    // Lets the pauses end (each a zero timer under the tests' timing) and
    // the queued keys arrive.
    static void settle()
    {
        QCoreApplication::processEvents();
        for (int i = 0; i < 100 && TPickerList::PendingPauses() > 0; ++i) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private:
    QPointer<QWindow> m_window;
    QStringList m_rest;
};

// Every picker that opens: the typist's next segment arrives while it is
// being made (the keys of a typist who did not wait for it), the following
// ones one by one once it is active; when the typist has typed everything,
// a picker still open is closed (Esc).
class PickerWatch {
public:
    explicit PickerWatch(Typist *typist) : m_typist(typist)
    {
        TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list(nullptr); });
        TPickerList::RegisterPickerKind(PickerKind::Syohin, [] { return F_syohin_list = new TF_syohin_list(nullptr); });
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto *p = qobject_cast<TPickerList *>(QApplication::activeModalWidget());
            if (!p || !p->isVisible()) return;
            if (!m_seen.contains(p)) {
                m_seen << p;
                opened << p->objectName();
                if (m_typist) m_typist->typeNext();
                return;
            }
            if (!p->isActiveWindow()) {
                p->activateWindow();   // as the window manager does
                return;
            }
            if (m_typist && m_typist->typeNext()) return;
            filters << p->E_ID->text();
            p->reject();
        });
        m_timer.start();
    }
    QStringList opened;    // window names, in order
    QStringList filters;   // the code filter of each picker closed by Esc

private:
    Typist *m_typist;
    QList<QPointer<TPickerList>> m_seen;
    QTimer m_timer;
};

// Types the whole script into the window (after `begin`, which puts the
// focus where typing starts) and lets every pause end: the pickers that
// opened and the filters of those left open.
struct Typed {
    QStringList opened, filters;
};
Typed TypeWhole(QWindow *w, const QString &script, const std::function<void()> &begin = {})
{
    Typist typist(w, script);
    PickerWatch pickers(&typist);
    if (begin) begin();
    typist.run();
    Typist::settle();
    return {pickers.opened, pickers.filters};
}

// Keys typed in one go for the window that has the keyboard as the window
// system sees it (the one it activated last), while the windows that keys
// among them open and close come and go. '|' marks where the typist is
// slower than the window manager: the keys after it are typed once the
// window system has activated another window (at 60 ms a key, the rest of
// a record goes to the editor its F1 opened, the first key after the F1
// having gone to the list). Once all is typed and nothing moves any more,
// a modal window still open over `base` is closed and named in leftOpen.
class Burst {
public:
    Burst(const QString &script, QWidget *base) : m_rest(script.split(QLatin1Char('|'))), m_base(base)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    // Types the first part now; the rest follows from the event loop.
    void start()
    {
        tick();
        m_timer.start();
    }
    bool done() const { return m_done; }
    QStringList leftOpen;

private:
    void tick()
    {
        if (m_done) return;
        if (!m_rest.isEmpty()) {
            QWindow *w = QGuiApplication::focusWindow();
            if (w && w != m_last) {
                m_last = w;
                keys<Async>(w, m_rest.takeFirst());
            }
            m_idle = 0;
            return;
        }
        if (QWindowSystemInterface::windowSystemEventsQueued() > 0 || TPickerList::PendingPauses() > 0) {
            m_idle = 0;
            return;
        }
        if (++m_idle < 20) return;
        m_idle = 0;
        QWidget *top = QApplication::activeModalWidget();
        if (top && top != m_base && top->isVisible()) {
            leftOpen << top->objectName();
            top->hide();   // its modal loop returns without asking anything
            return;
        }
        m_done = true;
        m_timer.stop();
    }

    QStringList m_rest;
    QPointer<QWidget> m_base;
    QPointer<QWindow> m_last;
    QTimer m_timer;
    int m_idle = 0;
    bool m_done = false;
};

// The revenue records of the database: date/store/product/quantity, by date.
QStringList revenueRecords(DataModules &dm)
{
    QStringList l;
    Query q = dm.c().exec("SELECT U.URIAGE_DATE, T.TENPO_CD, S.SYOHIN_CD, U.SU FROM T_URIAGE U "
                          "LEFT JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID "
                          "LEFT JOIN T_SYOHIN S ON S.SYOHIN_ID = U.SYOHIN_ID ORDER BY U.URIAGE_DATE, U.URIAGE_ID");
    while (q.next())
        l << q.value(0).toDate().toString("yyyy/MM/dd") + '/' + q.value(1).toString() + '/' + q.value(2).toString() + '/'
                 + q.value(3).toString();
    return l;
}

// What the picker showed once the window system had activated it.
struct Seen {
    QString filter;
    QString row;          // code of the current row ("" = no row)
    bool listFocused = false;
};

// The stores and products a revenue record is typed with, and the pickers
// that a typed code opens; the window conventions set, the automatic lists
// on or off.
void revenueMasters(MasterEnv &env, bool automatic, const QStringList &moreStores = {},
                    const QStringList &moreProducts = {})
{
    WindowConventions::install();
    DM_p->AUTO_LIST = automatic;
    for (const QString &cd : QStringList{"0001", "0002", "0003", "0004"} + moreStores) env.dm.tenpo(cd);
    const QString k = env.dm.klass("1"), g = env.dm.group("11", k);
    for (const QString &cd : QStringList{"0101003", "0301003", "0301004"} + moreProducts) env.dm.syohin(cd, k, g, 100);
    env.dm.lookup->Master_Refresh();
    TPickerList::InstallPickerHook(env.dm.m.get());
}
} // namespace

class TestTypeAhead : public QObject {
    Q_OBJECT
private slots:
    void keysReachThePicker_data();
    void keysReachThePicker();
    void wholeRevenueRecord_data();
    void wholeRevenueRecord();
    void conditionCode_data();
    void conditionCode();
    void parentCategory_data();
    void parentCategory();
    void focusLeftDuringThePause();
    void recordFromItsDate_data();
    void recordFromItsDate();
    void pickerBesideItsDialog_data();
    void pickerBesideItsDialog();
    void todayLeavesTheCaretAtTheEnd();
    void recordWithTheKeyThatOpensItsEditor_data();
    void recordWithTheKeyThatOpensItsEditor();
    void storesTypedFromTheirList_data();
    void storesTypedFromTheirList();
    void presetThenQuantity_data();
    void presetThenQuantity();
    void codeTypedRightAfterAClick_data();
    void codeTypedRightAfterAClick();
};

void TestTypeAhead::keysReachThePicker_data()
{
    QTest::addColumn<QString>("opener");   // "revenue store", "revenue product", "search store"
    QTest::addColumn<QString>("before");   // typed into the field before the picker opens
    QTest::addColumn<QString>("during");   // arriving while the picker opens, then Enter
    QTest::addColumn<QString>("expected"); // the code filter and the current row ("" = no row)
    QTest::newRow("revenue store, all at once") << "revenue store" << "" << "0003" << "0003";
    QTest::newRow("revenue store, no such code") << "revenue store" << "" << "0009" << "";
    QTest::newRow("revenue product, all at once") << "revenue product" << "" << "0301003" << "0301003";
    QTest::newRow("search store, all at once") << "search store" << "" << "0003" << "0003";
}

void TestTypeAhead::keysReachThePicker()
{
    QFETCH(QString, opener);
    QFETCH(QString, before);
    QFETCH(QString, during);
    QFETCH(QString, expected);
    MasterEnv env;
    WindowConventions::install();   // Enter moves between fields, as in the program
    DM_p->AUTO_LIST = true;
    QHash<QString, QString> stores, products;
    for (const char *cd : {"0001", "0002", "0003", "0004"}) stores.insert(cd, env.dm.tenpo(cd));
    const QString k = env.dm.klass("1"), g = env.dm.group("11", k);
    for (const char *cd : {"0101003", "0301003", "0301004"}) products.insert(cd, env.dm.syohin(cd, k, g));
    env.dm.lookup->Master_Refresh();

    // The window the keys arrive for until the picker is active.
    QPointer<QWindow> caller;
    // While the picker is being made (after the pause, before it shows),
    // the rest of the code and Enter arrive.
    auto typedDuring = [&](TPickerList *p) {
        keys<Async>(caller, during + QLatin1Char('\r'));
        return p;
    };
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [&] { return typedDuring(F_tenpo_list = new TF_tenpo_list(nullptr)); });
    TPickerList::RegisterPickerKind(PickerKind::Syohin, [&] { return typedDuring(F_syohin_list = new TF_syohin_list(nullptr)); });

    Seen seen;
    ModalDriver<TPickerList> driver([&](TPickerList *picker) {
        seen.filter = picker->E_ID->text();
        Dataset *ds = picker->ListDataset();
        seen.row = ds->isOpen() && !ds->isEmpty() ? ds->fieldByName(picker->Def().CodeField).asString() : QString();
        seen.listFocused = picker->DBGrid1->hasFocus();
        QTest::keyClick(picker->DBGrid1, Qt::Key_Return);   // picks the current row
    });

    std::unique_ptr<TF_uriage_sub> ed;
    std::unique_ptr<TConditionDialog> dialog;
    std::function<void()> enterTheField;
    std::function<QString()> result;
    if (opener == "search store") {
        dialog = std::make_unique<TConditionDialog>(nullptr, "F_test_sql", "集計条件", "", QList<CondRow>{CondRow::Tenpo},
                                                    TConditionDialog::Options{});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        caller = dialog->windowHandle();
        // Ticking the row puts the focus into its empty code edit.
        enterTheField = [&] { dialog->RowCheck(CondRow::Tenpo)->click(); };
        result = [&] { return dialog->CodeEdit(CondRow::Tenpo)->text(); };
    } else {
        const bool store = opener == "revenue store";
        ed.reset(F_uriage_sub = new TF_uriage_sub);
        ed->NEW_FLG = true;
        ed->DEF_URIAGE_DATE = "2024/03/05";
        if (!store) ed->DEF_TENPO_ID = stores.value("0001");
        ed->show();
        QVERIFY(QTest::qWaitForWindowActive(ed.get()));
        caller = ed->windowHandle();
        QWidget *from = store ? static_cast<QWidget *>(ed->DBE_URIAGE_DATE) : ed->DBE_TENPO_ID;
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());
        // Tab into the empty field, as the window system hands it over.
        enterTheField = [&] { keys<Sync>(caller, QStringLiteral("\t")); };
        result = [&, store] {
            const Field &f = ed->Buffer()->fieldByName(store ? "TENPO_CD" : "SYOHIN_CD");
            return f.isNull() ? QString() : f.asString();
        };
    }
    // The first keys come before the pause has ended.
    enterTheField();
    keys<Sync>(caller, before);
    QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 60000);
    QCOMPARE(seen.filter, expected.isEmpty() ? before + during : expected);
    QCOMPARE(seen.row, expected);
    QVERIFY(seen.listFocused);   // Enter moved from the code filter to the list
    QCOMPARE(result(), expected);
}

// Tab, store 0003, Enter, product 0301003, Enter, quantity 7, F11 in a new
// revenue record: exactly that record is saved, or none (a picker opened
// over an empty field took the rest of the keys into its filter).
void TestTypeAhead::wholeRevenueRecord_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("automatic");   // AUTO_LIST
    QTest::addColumn<QString>("picker");   // the first picker that opened ("" = none)
    QTest::addColumn<bool>("saved");
    struct Row {
        const char *name;
        const char *script;
        const char *pickerWhenOn;   // with AUTO_LIST on
        bool savedWhenOn;
    };
    const Row rows[] = {
        {"0 ms a key", "\t0003\r0301003\r7!", "", true},
        {"100 ms a key", "\t00|03\r0301|003\r7!", "", true},
        {"150 ms a key", "\t0|003\r0|301003\r7!", "", true},
        {"pause ends after the last key of a code", "\t0003|\r0301003|\r7!", "", true},
        {"200 ms a key, store", "\t|0003\r0301003\r7!", "F_tenpo_list", false},
        {"200 ms a key, product", "\t0003\r|0301003\r7!", "F_syohin_list", false},
        {"300 ms a key", "\t|0|0|0|3|\r|0|3|0|1|0|0|3|\r|7|!", "F_tenpo_list", false},
        {"picked from an empty list", "\t|0009\r\r0301003\r7!", "F_tenpo_list", false},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s, automatic list", r.name) << QString::fromLatin1(r.script) << true << QString::fromLatin1(r.pickerWhenOn)
                                                    << r.savedWhenOn;
        const bool unknownStore = QByteArray(r.name).startsWith("picked");
        QTest::addRow("%s, no automatic list", r.name) << QString::fromLatin1(r.script) << false
                                                       << QString(unknownStore ? "F_tenpo_list" : "") << !unknownStore;
    }
}

void TestTypeAhead::wholeRevenueRecord()
{
    QFETCH(QString, script);
    QFETCH(bool, automatic);
    QFETCH(QString, picker);
    QFETCH(bool, saved);
    MasterEnv env;
    revenueMasters(env, automatic, {"00030"}, {"03010037"});

    std::unique_ptr<TF_uriage_sub> ed(F_uriage_sub = new TF_uriage_sub);
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->show();
    QVERIFY(QTest::qWaitForWindowActive(ed.get()));
    QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    QCOMPARE(TypeWhole(ed->windowHandle(), script).opened.value(0), picker);
    const QStringList records = [&] {
        QStringList l;
        Query q = env.dm.c().exec("SELECT T.TENPO_CD, S.SYOHIN_CD, U.SU FROM T_URIAGE U "
                                      "LEFT JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID "
                                      "LEFT JOIN T_SYOHIN S ON S.SYOHIN_ID = U.SYOHIN_ID");
        while (q.next()) l << q.value(0).toString() + '/' + q.value(1).toString() + '/' + q.value(2).toString();
        return l;
    }();
    QCOMPARE(records, saved ? QStringList{"0003/0301003/7"} : QStringList{});
    if (!saved) {
        // Nothing typed took the place of the store: a pick from an empty
        // list or a closed picker leaves it empty, for the check to ask for.
        QVERIFY(ed->isVisible());
        QVERIFY(ed->Buffer()->fieldByName("TENPO_ID").isNull() || ed->Buffer()->fieldByName("TENPO_CD").asString() == "0003");
    }
}

// A condition dialog's store code typed right after ticking its row: it
// stays in the edit and Enter takes it; a picker opens only over an empty
// edit, and the keys then go to its filter and pick there.
void TestTypeAhead::conditionCode_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("picker");
    QTest::newRow("0 ms a key") << "0003\r" << true << "";
    QTest::newRow("100 ms a key") << "00|03\r" << true << "";
    QTest::newRow("200 ms a key") << "|0003\r\r" << true << "F_tenpo_list";
    QTest::newRow("typed code not exact: the picker filters by it") << "000\r|3\r\r" << true << "F_tenpo_list";
    QTest::newRow("no automatic list, 200 ms a key") << "|0003\r" << false << "";
}

void TestTypeAhead::conditionCode()
{
    QFETCH(QString, script);
    QFETCH(bool, automatic);
    QFETCH(QString, picker);
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = automatic;
    QString id;
    for (const char *cd : {"0001", "0002", "0003", "0004"}) {
        const QString i = env.dm.tenpo(cd);
        if (QByteArray(cd) == "0003") id = i;
    }
    env.dm.lookup->Master_Refresh();
    TConditionDialog dialog(nullptr, "F_test_sql", "集計条件", "", QList<CondRow>{CondRow::Tenpo}, TConditionDialog::Options{});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const Typed typed = TypeWhole(dialog.windowHandle(), script, [&] {
        dialog.RowCheck(CondRow::Tenpo)->click();   // the focus goes into the empty code edit
        QVERIFY(dialog.CodeEdit(CondRow::Tenpo)->hasFocus());
    });
    QCOMPARE(typed.opened.value(0), picker);
    QCOMPARE(typed.filters, QStringList{});   // no picker was left open
    QCOMPARE(dialog.CodeEdit(CondRow::Tenpo)->text(), QString("0003"));
    if (picker.isEmpty()) QVERIFY(!dialog.CodeEdit(CondRow::Tenpo)->hasFocus());   // Enter moved on
}

// The parent category of a new minor category, typed in one go.
void TestTypeAhead::parentCategory_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("picker");
    QTest::addColumn<bool>("saved");
    QTest::newRow("0 ms a key") << "21\r2\rAB!" << true << "" << true;
    QTest::newRow("150 ms a key") << "21\r2|\rAB!" << true << "" << true;
    QTest::newRow("200 ms a key") << "21\r|2\rAB!" << true << "F_class_list" << false;
    QTest::newRow("no automatic list, 200 ms a key") << "21\r|2\rAB!" << false << "" << true;
    // Enter twice in a picker whose list is empty: the category stays
    // empty, and the save asks for it instead of storing an empty key.
    QTest::newRow("picked from an empty list") << "21\r|9\r\r|\tAB!" << true << "F_class_list" << false;
}

void TestTypeAhead::parentCategory()
{
    QFETCH(QString, script);
    QFETCH(bool, automatic);
    QFETCH(QString, picker);
    QFETCH(bool, saved);
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = automatic;
    env.dm.klass("1");
    const QString two = env.dm.klass("2");
    env.dm.lookup->Master_Refresh();
    TPickerList::InstallPickerHook(env.dm.m.get());
    std::unique_ptr<TF_group_sub> ed(openEditor(F_group_sub));
    QVERIFY(QTest::qWaitForWindowActive(ed.get()));
    QTRY_VERIFY(ed->DBE_GROUP_CD->hasFocus());
    QCOMPARE(TypeWhole(ed->windowHandle(), script).opened.value(0), picker);
    QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_GROUP").toInt(), saved ? 1 : 0);
    if (QByteArray(QTest::currentDataTag()).startsWith("picked")) {
        QVERIFY(ed->Buffer()->fieldByName("CLASS_ID").isNull());
        QCOMPARE(env.prompts.texts(), QStringList{"大分類を選択して下さい。"});
    }
    if (saved) {
        QCOMPARE(env.dm.value("SELECT GROUP_CD || '/' || CLASS_ID || '/' || GROUP_NAME FROM T_GROUP").toString(),
                 "21/" + two + "/AB");
    }
}

// The picker opens only when the field kept the focus through the whole
// pause: leaving it (to another window and back, or to the next field and
// back) ends that pause without a picker.
void TestTypeAhead::focusLeftDuringThePause()
{
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = true;
    env.dm.tenpo("0001");
    env.dm.tenpo("0002");
    env.dm.lookup->Master_Refresh();
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    std::unique_ptr<TF_uriage_sub> ed(F_uriage_sub = new TF_uriage_sub);
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->show();
    QVERIFY(QTest::qWaitForWindowActive(ed.get()));
    QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    PickerWatch pickers(nullptr);
    QWindow *w = ed->windowHandle();

    // Another window is activated and then this one again, all within the pause.
    keys<Sync>(w, QStringLiteral("\t"));
    QVERIFY(ed->DBE_TENPO_ID->hasFocus());
    QCOMPARE(TPickerList::PendingPauses(), 1);
    QWindowSystemInterface::handleWindowActivated<Sync>(other.windowHandle());
    QVERIFY(!ed->DBE_TENPO_ID->hasFocus());
    QWindowSystemInterface::handleWindowActivated<Sync>(w);
    QVERIFY(ed->DBE_TENPO_ID->hasFocus());
    Typist::settle();
    QCOMPARE(TPickerList::PendingPauses(), 0);
    QCOMPARE(pickers.opened, QStringList{});

    // To the next field and back: the first pause ends without a picker,
    // the one begun by coming back opens it, once.
    ed->DBE_URIAGE_DATE->setFocus();
    keys<Sync>(w, QStringLiteral("\t"));
    QWindowSystemInterface::handleKeyEvent<Sync>(w, QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QWindowSystemInterface::handleKeyEvent<Sync>(w, QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier);
    keys<Sync>(w, QStringLiteral("\t"));
    QCOMPARE(TPickerList::PendingPauses(), 2);
    Typist::settle();
    QTRY_COMPARE(pickers.filters.size(), 1);
    QCOMPARE(pickers.opened, QStringList{"F_tenpo_list"});
}

// A record typed in one go from its date, over the date the editor shows
// (selected, so that typing replaces it): after opening, after a save in
// continuous entry, and in a field a warning put the focus back into.
// Exactly the records typed are saved.
void TestTypeAhead::recordFromItsDate_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QStringList>("records");   // date/store/product/quantity
    QTest::addColumn<QStringList>("told");      // the messages shown
    const QString one = QStringLiteral("2014/11/03\t0003\r0301003\r7!");
    const QStringList saved{"2014/11/03/0003/0301003/7"};
    QTest::newRow("after opening") << one << false << false << saved << QStringList{};
    QTest::newRow("after opening, automatic list") << one << true << false << saved << QStringList{};
    QTest::newRow("after opening, 200 ms a key") << "2014/11/03\t|0003\r|0301003\r|7!" << false << false << saved
                                                << QStringList{};
    QTest::newRow("after a save in continuous entry")
        << one + "2014/11/04\t0001\r0301004\r5!" << false << true
        << QStringList{"2014/11/03/0003/0301003/7", "2014/11/04/0001/0301004/5"} << QStringList{};
    QTest::newRow("after a save in continuous entry, automatic list")
        << one + "2014/11/04\t0001\r0301004\r5!" << true << true
        << QStringList{"2014/11/03/0003/0301003/7", "2014/11/04/0001/0301004/5"} << QStringList{};
    QTest::newRow("a date refused, typed over") << "2014/02/30\t2014/02/28\t0003\r0301003\r7!" << false << false
                                               << QStringList{"2014/02/28/0003/0301003/7"}
                                               << QStringList{"'2014/02/30' は正しい日付ではありません。"};
    // A digit lost while typing the year: a date no shop means, refused.
    QTest::newRow("a year of three digits refused, typed over")
        << "014/11/03\t2014/11/03\t0003\r0301003\r7!" << false << false << saved
        << QStringList{"'014/11/03' は正しい日付ではありません。"};
    QTest::newRow("a year before 1900 refused, typed over")
        << "0014/11/03\t2014/11/03\t0003\r0301003\r7!" << false << false << saved
        << QStringList{"'0014/11/03' は正しい日付ではありません。"};
    QTest::newRow("a quantity refused by the save, typed over")
        << "2014/11/03\t0003\r0301003\rx!7!" << false << false << saved
        << QStringList{"'x' は有効な浮動小数点数ではありません。"};
}

void TestTypeAhead::recordFromItsDate()
{
    QFETCH(QString, script);
    QFETCH(bool, automatic);
    QFETCH(bool, continuous);
    QFETCH(QStringList, records);
    QFETCH(QStringList, told);
    MasterEnv env;
    revenueMasters(env, automatic);

    std::unique_ptr<TF_uriage_sub> ed(F_uriage_sub = new TF_uriage_sub);
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->CB_RENZOKU->setChecked(continuous);
    ed->show();
    QVERIFY(QTest::qWaitForWindowActive(ed.get()));
    QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    QCOMPARE(ed->DBE_URIAGE_DATE->selectedText(), QString("2024/03/05"));
    QCOMPARE(TypeWhole(ed->windowHandle(), script).opened, QStringList{});
    QStringList shown = env.prompts.texts();
    shown.removeDuplicates();
    QCOMPARE(shown, told);
    QCOMPARE(revenueRecords(env.dm), records);
    if (continuous) {
        // The next record waits with its date selected, for the next date typed.
        QVERIFY(ed->isVisible());
        QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
        QCOMPARE(ed->DBE_URIAGE_DATE->selectedText(), QString("2024/03/05"));
    }
}

// A field the program puts the focus into shows its text selected; 今日
// puts today's date into the date field with the caret at its end instead.
void TestTypeAhead::todayLeavesTheCaretAtTheEnd()
{
    MasterEnv env;
    WindowConventions::install();
    std::unique_ptr<TF_uriage_sub> ed(F_uriage_sub = new TF_uriage_sub);
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->show();
    QVERIFY(QTest::qWaitForWindowActive(ed.get()));
    QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    ed->DBE_SU->setFocus();
    QCOMPARE(ed->DBE_SU->selectedText(), QString("1"));
    ed->A_TODAY->trigger();
    QVERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    QCOMPARE(ed->DBE_URIAGE_DATE->text(), Clock::today().toString("yyyy/MM/dd"));
    QVERIFY(!ed->DBE_URIAGE_DATE->hasSelectedText());
    QCOMPARE(ed->DBE_URIAGE_DATE->cursorPosition(), 10);
}

// The revenue list, F1 and at once a whole record: the keys typed before
// the window system activates the editor (all of them at 0 ms a key, the
// first one after the F1 at 60 ms) reach the editor, in the order typed,
// and exactly that record is saved.
void TestTypeAhead::recordWithTheKeyThatOpensItsEditor_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("0 ms a key") << "^2014/11/03\t0003\r0301003\r7!";
    QTest::newRow("60 ms a key") << "^2|014/11/03\t0003\r0301003\r7!";
}

void TestTypeAhead::recordWithTheKeyThatOpensItsEditor()
{
    QFETCH(QString, script);
    MasterEnv env;
    revenueMasters(env, true);
    F_uriage_sql = new TF_uriage_sql(nullptr);
    std::unique_ptr<TF_uriage> list(F_uriage = new TF_uriage(nullptr));
    TConditions month;
    month.start = QDate(2024, 3, 1);
    month.end = QDate(2024, 3, 31);
    QVERIFY(list->RunSearch(month));
    list->show();
    QVERIFY(QTest::qWaitForWindowActive(list.get()));
    list->DBGrid1->setFocus();
    QTRY_VERIFY(list->DBGrid1->hasFocus());
    PickerWatch pickers(nullptr);
    Burst burst(script, list.get());
    burst.start();
    QTRY_VERIFY_WITH_TIMEOUT(burst.done(), 60000);
    QCOMPARE(burst.leftOpen, QStringList{});
    QCOMPARE(pickers.opened, QStringList{});
    QCOMPARE(env.prompts.texts(), QStringList{});
    QCOMPARE(revenueRecords(env.dm), QStringList{"2014/11/03/0003/0301003/7"});
}

// The store list, three new stores in one burst (F1, code, Tab, name, F11,
// three times): all three are saved, each with its own name.
void TestTypeAhead::storesTypedFromTheirList_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("0 ms a key") << "^0201\tT201!^0202\tT202!^0203\tT203!";
    QTest::newRow("60 ms a key") << "^0|201\tT201!|^0|202\tT202!|^0|203\tT203!";
}

void TestTypeAhead::storesTypedFromTheirList()
{
    QFETCH(QString, script);
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = true;
    env.dm.tenpo("0101");
    env.dm.lookup->Master_Refresh();
    std::unique_ptr<TF_tenpo> list(F_tenpo = new TF_tenpo(nullptr));
    list->Show();
    list->Activated();
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list.get()));
    list->DBGrid1->setFocus();
    QTRY_VERIFY(list->DBGrid1->hasFocus());
    Burst burst(script, list.get());
    burst.start();
    QTRY_VERIFY_WITH_TIMEOUT(burst.done(), 60000);
    QCOMPARE(burst.leftOpen, QStringList{});
    QCOMPARE(env.prompts.texts(), QStringList{});
    QCOMPARE(env.codes("SELECT TENPO_CD || '/' || TENPO_NAME FROM T_TENPO WHERE TENPO_CD <> '0101' ORDER BY TENPO_CD"),
             (QStringList{"0201/T201", "0202/T202", "0203/T203"}));
}

// In a new revenue record, F1 (定型), Enter from the name filter to the
// list and Enter on the first preset, and the quantity at once: the quantity replaces the preset's, and the record is
// saved with the preset's store and product.
void TestTypeAhead::presetThenQuantity_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("0 ms a key") << "^\r\r5!";
    QTest::newRow("60 ms a key") << "^|\r\r|5!";
}

void TestTypeAhead::presetThenQuantity()
{
    QFETCH(QString, script);
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = true;
    const QString store = env.dm.tenpo("0003");
    const QString k = env.dm.klass("1"), g = env.dm.group("11", k);
    const QString product = env.dm.syohin("0301003", k, g, 100);
    env.dm.c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, TENPO_ID, SYOHIN_ID, SU, TANKA, BIKOU, SORT_ID) "
                    "VALUES ('0000000001', '定番', ?, ?, 2, 80, '定型', 1)",
                    {store, product});
    env.dm.lookup->Master_Refresh();
    TPickerList::InstallPickerHook(env.dm.m.get());
    std::unique_ptr<TF_uriage_sub> ed(F_uriage_sub = new TF_uriage_sub);
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->show();
    QVERIFY(QTest::qWaitForWindowActive(ed.get()));
    QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    Burst burst(script, ed.get());
    burst.start();
    QTRY_VERIFY_WITH_TIMEOUT(burst.done(), 60000);
    QCOMPARE(burst.leftOpen, QStringList{});
    QCOMPARE(env.prompts.texts(), QStringList{});
    QCOMPARE(revenueRecords(env.dm), QStringList{"2024/03/05/0003/0301003/5"});
}

// A click into an empty code field whose list opens by itself, and the
// code typed at once, as the button comes up: the code stays in the field
// and no list opens, however long the click's button was held.
void TestTypeAhead::codeTypedRightAfterAClick_data()
{
    QTest::addColumn<QString>("field");   // "search store", "search product", "revenue store"
    QTest::newRow("store of a search") << "search store";
    QTest::newRow("product of a search") << "search product";
    QTest::newRow("store of a revenue record") << "revenue store";
}

void TestTypeAhead::codeTypedRightAfterAClick()
{
    QFETCH(QString, field);
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = false;
    for (const char *cd : {"0001", "0003"}) env.dm.tenpo(cd);
    const QString k = env.dm.klass("1"), g = env.dm.group("11", k);
    for (const char *cd : {"0301003", "0003"}) env.dm.syohin(cd, k, g, 100);
    env.dm.lookup->Master_Refresh();
    TPickerList::InstallPickerHook(env.dm.m.get());
    std::unique_ptr<TConditionDialog> dialog;
    std::unique_ptr<TF_uriage_sub> ed;
    QLineEdit *edit = nullptr;
    if (field == "revenue store") {
        ed.reset(F_uriage_sub = new TF_uriage_sub);
        ed->NEW_FLG = true;
        ed->DEF_URIAGE_DATE = "2024/03/05";
        ed->show();
        QVERIFY(QTest::qWaitForWindowActive(ed.get()));
        edit = ed->DBE_TENPO_ID;
    } else {
        const CondRow row = field == "search store" ? CondRow::Tenpo : CondRow::Syohin;
        dialog = std::make_unique<TConditionDialog>(nullptr, "F_test_sql", "売上削除条件", "",
                                                    QList<CondRow>{CondRow::Tenpo, CondRow::Syohin},
                                                    TConditionDialog::Options{});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        dialog->RowCheck(row)->click();   // enabled, and entered while no list opens by itself
        edit = dialog->CodeEdit(row);
        dialog->RowCheck(row)->setFocus();
    }
    Typist::settle();
    QVERIFY(!edit->hasFocus());
    QVERIFY(edit->text().isEmpty());
    DM_p->AUTO_LIST = true;
    PickerWatch pickers(nullptr);
    QWindow *w = edit->window()->windowHandle();
    const QPoint at = edit->mapTo(edit->window(), edit->rect().center());
    QWindowSystemInterface::handleMouseEvent<Sync>(w, at, edit->mapToGlobal(edit->rect().center()), Qt::LeftButton,
                                                   Qt::LeftButton, QEvent::MouseButtonPress);
    QVERIFY(edit->hasFocus());
    // The button is held a while, the code follows its release at once.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
    QWindowSystemInterface::handleMouseEvent<Async>(w, at, edit->mapToGlobal(edit->rect().center()), Qt::NoButton,
                                                    Qt::LeftButton, QEvent::MouseButtonRelease);
    keys<Async>(w, QStringLiteral("0003"));
    Typist::settle();
    QTRY_COMPARE(edit->text(), QString("0003"));
    Typist::settle();
    QCOMPARE(pickers.opened, QStringList{});
    QVERIFY(edit->hasFocus());
}

// A picker that opens by itself in a condition dialog opens beside the
// dialog, level with the field it serves, on the side that has room.
void TestTypeAhead::pickerBesideItsDialog_data()
{
    QTest::addColumn<bool>("atLeft");   // the dialog at the screen's left edge, else at its right one
    QTest::newRow("room on the right") << true;
    QTest::newRow("room on the left") << false;
}

void TestTypeAhead::pickerBesideItsDialog()
{
    QFETCH(bool, atLeft);
    MasterEnv env;
    WindowConventions::install();
    DM_p->AUTO_LIST = true;
    env.dm.klass("1");
    env.dm.klass("2");
    env.dm.lookup->Master_Refresh();
    TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list(nullptr); });
    TConditionDialog dialog(nullptr, "F_test_sql", "集計条件", "", QList<CondRow>{CondRow::Class}, TConditionDialog::Options{});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const QRect screen = dialog.screen()->availableGeometry();
    dialog.move(atLeft ? screen.left() : screen.right() + 1 - dialog.frameGeometry().width(), screen.top() + 40);
    QRect picker, beside;
    int fieldTop = 0;
    ModalDriver<TPickerList> driver([&](TPickerList *p) {
        picker = p->frameGeometry();
        beside = dialog.frameGeometry();
        fieldTop = dialog.CodeEdit(CondRow::Class)->mapToGlobal(QPoint(0, 0)).y();
        p->reject();
    });
    // The focus goes into the empty code edit; its picker opens after the pause.
    dialog.RowCheck(CondRow::Class)->click();
    QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 60000);
    QVERIFY2(beside.width() + picker.width() <= screen.width(), qPrintable(QStringLiteral("%1 + %2 > %3").arg(beside.width()).arg(picker.width()).arg(screen.width())));
    QVERIFY(!picker.intersects(beside));
    QCOMPARE(atLeft ? picker.left() : picker.right(), atLeft ? beside.right() + 1 : beside.left() - 1);
    QCOMPARE(picker.top(), qMin(fieldTop, screen.bottom() + 1 - picker.height()));
}

// The screen of a shop's computer (1600 x 1000 instead of the offscreen
// platform's 800 x 600), with room beside a dialog for a picker.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        QFile f(dir.filePath(QStringLiteral("screen.json")));
        if (f.open(QIODevice::WriteOnly)
            && f.write(R"({"screens": [{"name": "shop", "x": 0, "y": 0, "width": 1600, "height": 1000,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   > 0) {
            f.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + f.fileName().toLocal8Bit());
        }
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestTypeAhead test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_typeahead.moc"
