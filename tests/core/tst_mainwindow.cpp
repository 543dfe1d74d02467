// The main window: its actions, enabling, one window per kind, the main
// menu window, the shut-down, and the window conventions.
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include "data/DMdblookup.h"

#include "BuildPaths.h"
#include "ProgramStart.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Fclose.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"
#include "core/MdiChild.h"
#include "core/WindowConventions.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"
#include "WindowKinds.h"

namespace {

const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");

// Stand-ins for report windows of later subsystems.
class TF_fake_a : public TMdiChild {
public:
    explicit TF_fake_a(QWidget *owner);
    ~TF_fake_a() override;
};
// The window of a kind that has a condition dialog, F_fake_sql. The two belong together: the
// window's destructor deletes the dialog.
class TF_fake_b : public TMdiChild {
public:
    explicit TF_fake_b(QWidget *owner);
    ~TF_fake_b() override;
};
// Used for two kinds: F_fake_sql is the condition dialog of A_URIAGE_SERCH, and F_fake_dialog
// belongs to the modal kind A_BACKUP.
class TF_fake_dialog : public QDialog {
public:
    explicit TF_fake_dialog(QWidget *owner) : QDialog(owner) {}
};
// One global for each window or dialog, null while none is open. The constructors below do not set
// them, so whoever makes a window must store its pointer; the window destructors clear them, and
// the next trigger then makes a new one.
TF_fake_a *F_fake_a = nullptr;
TF_fake_b *F_fake_b = nullptr;
TF_fake_dialog *F_fake_dialog = nullptr;
TF_fake_dialog *F_fake_sql = nullptr;
int g_modalRuns = 0;

// The object name is needed: shutDown() records the windows by it as they are destroyed.
TF_fake_a::TF_fake_a(QWidget *owner) : TMdiChild(owner)
{
    setObjectName("F_fake_a");
    setWindowTitle("A");
    resize(300, 200);
}
TF_fake_a::~TF_fake_a() { F_fake_a = nullptr; }
TF_fake_b::TF_fake_b(QWidget *owner) : TMdiChild(owner)
{
    setObjectName("F_fake_b");
    setWindowTitle("B");
    resize(300, 200);
}
// Removes the condition dialog too, so that the next trigger starts from the beginning, dialog
// first. F_fake_sql may be null here, which delete allows.
TF_fake_b::~TF_fake_b()
{
    F_fake_b = nullptr;
    delete F_fake_sql;
    F_fake_sql = nullptr;
}

// A program with or without its database, started up to its first activation.
struct Program {
    // The members are built in this order and destroyed in reverse, after the destructor's body
    // has deleted the window and DM_p. So the registry file stands before any settings are
    // written, and the database outlives the window that uses it.
    TestRegistryFile reg;
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    std::unique_ptr<TestDb> db;

    // Goes as far as a built but unshown main window. The settings are written first, then DM_p is
    // made and the window last, since each step may read what the one before has left. Tests that
    // need the first activation call start() as well.
    explicit Program(bool withDb, const QMap<QString, QString> &kankyo = {})
    {
        if (withDb) {
            db = std::make_unique<TestDb>(QStringLiteral("TESTDB"));
        } else {
            // Two answers are queued for a start without its database, OK and then No. With a
            // database no message is expected, and enabledWithDatabase() checks that.
            prompts.answer(Prompter::AnswerOk);
            prompts.answer(Prompter::AnswerNo);
        }
        // Without a TestDb the settings name a file that is not in the new, empty folder, so there
        // is no database to open.
        ProgramStart::WriteSettings(withDb ? db->path() : dir.path() + "/missing.FDB", kankyo);
        DM_p = new TDM_p;
        // The pointer is not kept, because the constructor itself sets F_main, through which the
        // tests reach the window.
        new TF_main;
    }
    // The window goes first, while DM_p still exists. oneWindowPerKind() has already deleted the
    // window when it gets here, so this relies on F_main being null after the window's end.
    ~Program()
    {
        delete F_main;
        delete DM_p;
    }
    // Calls FormActivate() directly, so the work of the first activation is done on return,
    // whatever the window system does and when. Before this call the work actions are still off.
    TF_main *start()
    {
        F_main->show();
        F_main->FormActivate();
        return F_main;
    }
};

QAction *action(const char *name) { return F_main->findChild<QAction *>(QLatin1String(name)); }

// Counts the windows inside the main window's MDI area. A condition dialog is not one of them:
// with the main menu and F_fake_b open the count is 2, although F_fake_sql exists too.
int childCount() { return int(F_main->MDIClient()->subWindowList().size()); }

// deleteLater() waits for an event loop, and a test function may end without returning to one.
// This carries out the posted deletions now, so that a test can check that a window is gone.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

const QString kManualName = QStringLiteral("マニュアル.pdf");

// The title a desktop shows for a window: its own title, followed by the
// application's display name when one was set and the title does not end
// with it already.
QString desktopTitle(QWidget *w)
{
    // A display name that was set stays when the application's name changes.
    const QString name = QCoreApplication::applicationName();
    // A probe: with no display name set, applicationDisplayName() returns the application's name.
    // If X is changed to "X?" for a moment and the display name follows, none was set; if it
    // stays, one was.
    QCoreApplication::setApplicationName(name + "?");
    const bool set = QGuiApplication::applicationDisplayName() != name + "?";
    // The real name must be back before display is read, or an unset display name would carry the
    // question mark.
    QCoreApplication::setApplicationName(name);
    const QString display = QGuiApplication::applicationDisplayName();
    QString t = w->windowTitle();
    if (set && !t.endsWith(display)) t += QStringLiteral(" \u2014 ") + display;
    return t;
}

} // namespace

// A test that needs the main window makes its own Program. The window kinds, the backup hook and
// the fixed date are static and outlive it, so init() and cleanup() set and clear them around each
// test and each data row.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionTable_data();
    void actionTable();
    void pagesAndMenus();
    void manualOpensThroughTheShell();
    void manualWithNoApplicationSaysWhereItIs();
    void manualWhoseApplicationCannotStartSaysSo();
    void manualNamesEveryMenuItem();
    void enabledWithoutDatabase();
    void enabledWithDatabase_data();
    void enabledWithDatabase();
    void companyWords();
    void oneWindowPerKind();
    void mainMenuWindow_data();
    void mainMenuWindow();
    void shutDown_data();
    void shutDown();
    void shutDownMaximised();
    void conventions();
    void titlePanels();
    void shortcutsOfTheActiveChildOnly();
    void titleNamesTheProductOnce();
};

void TestMainWindow::initTestCase()
{
    // Fixes the default locale, so that text formatted with it does not depend on the machine that
    // runs the tests.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    Timing::setScale(0);
    // Registers the program's own table once, before the first init(). init() then registers three
    // names again with the fakes above.
    UseProgramWindowKinds();
}

// Covers the three sorts of kind: A_NIPPO is a plain child window, A_URIAGE_SERCH a child window
// with a condition dialog before it, and A_BACKUP a modal dialog.
void TestMainWindow::init()
{
    g_modalRuns = 0;
    TF_main::RegisterWindowKind("A_NIPPO", MdiKind(F_fake_a));
    TF_main::RegisterWindowKind("A_URIAGE_SERCH", MdiKind(F_fake_sql, F_fake_b));
    TWindowKind backup = ModalKind(F_fake_dialog);
    // Takes the place of running the dialog, which would block the test until someone closed it.
    backup.modal = [] { ++g_modalRuns; };
    TF_main::RegisterWindowKind("A_BACKUP", backup);
}

// Also runs after a failure. The hook must go because shutDown() gives it a lambda that refers to
// a local variable, and the invalid date withdraws the day that mainMenuWindow() has set.
void TestMainWindow::cleanup()
{
    TF_main::UnregisterWindowKind("A_NIPPO");
    TF_main::UnregisterWindowKind("A_URIAGE_SERCH");
    TF_main::UnregisterWindowKind("A_BACKUP");
    TF_main::AutoBackupHook = nullptr;
    Clock::setToday(QDate());
}

// The captions are those of a program without a database, so without a company's own words:
// A_CROSS_SYOHIN is 品目・部門別 here and becomes 商品・部門別 in companyWords().
void TestMainWindow::actionTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("shortcut");
    const QKeySequence none;
    QTest::newRow("A_NIPPO") << "A_NIPPO" << "カレンダー" << "カレンダーから売上を入力します。" << none;
    QTest::newRow("A_URIAGE_SERCH") << "A_URIAGE_SERCH" << "売上" << "売上明細を表示します。" << none;
    QTest::newRow("A_SYUKEI_CLASS_M") << "A_SYUKEI_CLASS_M" << "大分類別" << "" << none;
    QTest::newRow("A_SYUKEI_SYOHIN_D") << "A_SYUKEI_SYOHIN_D" << "商品別" << "日次の商品別Kivuna表です。" << none;
    QTest::newRow("A_CROSS_SYOHIN") << "A_CROSS_SYOHIN" << "品目・部門別" << "" << none;
    QTest::newRow("A_HIKAKU_GROUP_M") << "A_HIKAKU_GROUP_M" << "小分類別" << "同月での前年比較を行います。" << none;
    QTest::newRow("A_KOSEIHI_SYOHIN") << "A_KOSEIHI_SYOHIN" << "品目別" << "品目別の構成比グラフを表示します。" << none;
    QTest::newRow("A_SUII_DAY") << "A_SUII_DAY" << "日次" << "売上の日次推移グラフを表示します。" << none;
    QTest::newRow("A_ZENKIHIKAKU_MONTH") << "A_ZENKIHIKAKU_MONTH" << "月次前期比較" << "売上の前期比較グラフを表示します。" << none;
    QTest::newRow("A_ABC_SYOHIN") << "A_ABC_SYOHIN" << "ABC分析" << "ABC分析を行います。" << none;
    QTest::newRow("A_AVG_YOBI") << "A_AVG_YOBI" << "曜日別平均" << "曜日別平均グラフを表示します。" << none;
    QTest::newRow("A_M_KAISYA") << "A_M_KAISYA" << "自社情報" << "自社情報を登録します。" << none;
    QTest::newRow("A_M_GROUP") << "A_M_GROUP" << "小分類" << "小分類を登録します。" << none;
    QTest::newRow("A_KANKYO") << "A_KANKYO" << "環境設定" << "システムの環境を設定します。" << none;
    QTest::newRow("A_RESTORE") << "A_RESTORE" << "データの復元" << "データの復元を行います。" << none;
    QTest::newRow("A_M_REFRESH") << "A_M_REFRESH" << "最新データに更新" << "他のクライアントで更新されたデータを再読込みします。" << none;
    QTest::newRow("A_MENU") << "A_MENU" << "メインメニュー" << "メインメニューを表示します。" << QKeySequence(Qt::SHIFT | Qt::Key_F12);
    QTest::newRow("A_CLOSE") << "A_CLOSE" << "終了" << "アプリケーションを終了します。" << none;
    QTest::newRow("A_LICENSE") << "A_LICENSE" << "バージョン情報" << "" << none;
    QTest::newRow("A_DATE_SELECT_UTIL") << "A_DATE_SELECT_UTIL" << "データ選択" << "" << none;
    QTest::newRow("A_ENABLED") << "A_ENABLED" << "アクション使用可" << "" << none;
    QTest::newRow("A_DISABLED") << "A_DISABLED" << "アクション使用不可" << "" << none;
    QTest::newRow("A_AUTO_BACKUP") << "A_AUTO_BACKUP" << "自動バックアップ" << "" << none;
}

// The window is built but never started, so these texts must be in place from its construction.
void TestMainWindow::actionTable()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QKeySequence, shortcut);
    Program p(false);
    QAction *a = F_main->findChild<QAction *>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->statusTip(), hint);
    QCOMPARE(a->shortcut(), shortcut);
}

void TestMainWindow::pagesAndMenus()
{
    Program p(false);
    const QStringList pages{"売上", "月次集計", "日次集計", "クロス集計", "前年比較",
                            "構成比", "推移", "分析", "基本設定", "保守・環境"};
    QCOMPARE(F_main->PageControl1->count(), int(pages.size()));
    for (int i = 0; i < pages.size(); ++i) QCOMPARE(F_main->PageControl1->tabText(i), pages[i]);

    // Turns a row of actions into their object names, with "-" for a separator, so that one
    // comparison covers content, order and grouping.
    auto names = [](const QList<QAction *> &l) {
        QStringList n;
        for (QAction *a : l) n << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return n;
    };
    // Pages count from 0 in the list above, so 9 is 保守・環境 and 1 is 月次集計. Each of these pages is
    // itself a tool bar.
    auto *bar = qobject_cast<QToolBar *>(F_main->PageControl1->widget(9));
    QVERIFY(bar);
    QCOMPARE(names(bar->actions()), QStringList({"A_KANKYO", "A_BACKUP", "A_RESTORE", "A_M_REFRESH"}));
    bar = qobject_cast<QToolBar *>(F_main->PageControl1->widget(1));
    QCOMPARE(names(bar->actions()),
             QStringList({"A_SYUKEI_TENPO_M", "A_SYUKEI_CLASS_M", "A_SYUKEI_GROUP_M", "A_SYUKEI_SYOHIN_M"}));

    const QList<QAction *> top = F_main->menuBar()->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QStringLiteral("処理(&S)"));
    QCOMPARE(top[1]->text(), QStringLiteral("ウインドウ(&W)"));
    QCOMPARE(top[2]->text(), QStringLiteral("ヘルプ(&H)"));
    const QList<QAction *> shori = top[0]->menu()->actions();
    QCOMPARE(shori.first()->objectName(), QStringLiteral("A_MENU"));
    QCOMPARE(shori.last()->objectName(), QStringLiteral("A_CLOSE"));
    // Two entries, the ten submenus of the pages, then two more make 14. The submenus stand at 2
    // to 11, so page 9 is found at 2 + 9 = 11.
    QCOMPARE(shori.size(), 2 + 10 + 2);
    QMenu *maint = shori[11]->menu();
    QVERIFY(maint);
    QCOMPARE(shori[11]->text(), QStringLiteral("保守・環境"));
    QCOMPARE(names(maint->actions()), QStringList({"A_KANKYO", "-", "A_BACKUP", "A_RESTORE", "-", "A_M_REFRESH"}));
    QCOMPARE(names(top[2]->menu()->actions()), QStringList({"A_MANUAL", "A_HOMEPAGE", "-", "A_LICENSE"}));
    const QList<QAction *> win = top[1]->menu()->actions();
    QCOMPARE(win[0]->text(), QStringLiteral("重ねて表示(&C)"));
    QCOMPARE(win[4]->text(), QStringLiteral("アイコンの整列(&A)"));
}

// The build puts the manual beside the program (and beside the tests, their
// program folder); ヘルプ > マニュアル opens it with the desktop's
// application for PDF files (on a desktop of its own, in a process of its own).
void TestMainWindow::manualOpensThroughTheShell()
{
    const QString manual = TDM_p::ProgramDir() + '/' + kManualName;
    // The test function runs twice. The outer run goes past this block, sets up a desktop and
    // calls runCurrentTest(), which runs the same function again in another process. There this
    // branch triggers the action, and the outer run then looks at what the desktop opened.
    if (TestDesktop::isOwnProcess()) {
        Program p(false);
        // Comes before the trigger, so that the texts checked next are those of the manual action
        // alone.
        p.prompts.clear();
        F_main->A_MANUAL->trigger();
        QCOMPARE(p.prompts.texts(), QStringList());
        return;
    }
    for (const QString &dir : {QFileInfo(QStringLiteral(KIVUNA_PROGRAM)).absolutePath(), TDM_p::ProgramDir()}) {
        QFile pdf(dir + '/' + kManualName);
        QVERIFY2(pdf.open(QIODevice::ReadOnly), qPrintable(pdf.fileName()));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The Japanese text is set in the Japanese font, embedded.
        QVERIFY2(bytes.contains("NotoSansCJK"), qPrintable(pdf.fileName()));
        // The line end is part of the search so that page objects are counted and the "/Type
        // /Pages" node above them is not.
        QVERIFY(bytes.count("/Type /Page\n") >= 2);   // pages, not only the title
    }
    TestDesktop desktop;
    desktop.addApplication(QStringLiteral("viewer.desktop"), {QStringLiteral("application/pdf")});
    const QString failed = desktop.runCurrentTest();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The viewer is a process of its own and may report after the inner run has ended, so the list
    // is polled for up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), QList<QStringList>{QStringList({"viewer.desktop", manual})}, 30000);
}

// A desktop with no application for PDF files: the manual is not opened and
// the user learns where it lies.
void TestMainWindow::manualWithNoApplicationSaysWhereItIs()
{
    if (!TestDesktop::isOwnProcess()) {
        // In place of a desktop with a PDF viewer: one that takes workbooks only.
        TestDesktop desktop;
        desktop.addApplication(QStringLiteral("calc.desktop"),
                               {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")});
        const QString failed = desktop.runCurrentTest();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // The workbook application must not be handed the manual for want of a better one.
        QVERIFY(desktop.opened().isEmpty());
        return;
    }
    Program p(false);
    p.prompts.clear();
    F_main->A_MANUAL->trigger();
    // The message shows the path as the platform writes it, with backslashes on Windows, so the
    // expected text is converted too.
    const QString path = QDir::toNativeSeparators(TDM_p::ProgramDir() + '/' + kManualName);
    QCOMPARE(p.prompts.texts(), QStringList{QStringLiteral("マニュアルを開くアプリケーションが見つかりません。\r\n"
                                                           "マニュアルは次の場所にあります。\r\n\r\n")
                                            + path});
    QCOMPARE(p.prompts.shown().value(0).kind, Prompter::Warning);
}

// The desktop has a PDF viewer but cannot start it (its working folder is
// gone): the message names it and says so, with the desktop's reason, and
// the user learns where the manual lies.
void TestMainWindow::manualWhoseApplicationCannotStartSaysSo()
{
    if (!TestDesktop::isOwnProcess()) {
        TestDesktop desktop;
        // The desktop entry gets a working folder that does not exist: the viewer is found by its
        // file type, but starting it fails.
        desktop.addApplication(QStringLiteral("viewer.desktop"), {QStringLiteral("application/pdf")},
                               QStringLiteral("Path=/nonexistent/folder\n"));
        const QString failed = desktop.runCurrentTest();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        return;
    }
    Program p(false);
    p.prompts.clear();
    F_main->A_MANUAL->trigger();
    const QString path = QDir::toNativeSeparators(TDM_p::ProgramDir() + '/' + kManualName);
    const QString head = QStringLiteral("マニュアルを開くアプリケーション「viewer.desktop」を起動できませんでした。\r\n"
                                        "マニュアルは次の場所にあります。\r\n\r\n")
                         + path + QStringLiteral("\r\n\r\n※");
    QCOMPARE(p.prompts.texts().size(), 1);
    const QString text = p.prompts.texts().constFirst();
    // The text up to ※ is compared exactly. The reason after it comes from the desktop and its
    // wording can vary, so only the missing folder's name is looked for.
    QVERIFY2(text.startsWith(head) && text.mid(head.size()).contains(QStringLiteral("/nonexistent/folder")), qPrintable(text));
    QCOMPARE(p.prompts.shown().value(0).kind, Prompter::Warning);
}

// Every item of the main menu, as the program shows it with the company's
// words of a new database, is named in the manual's source, so a menu added
// or renamed without the manual following shows here.
void TestMainWindow::manualNamesEveryMenuItem()
{
    QFile source(QStringLiteral(KIVUNA_SOURCE_DIR "/docs/manual/manual.md"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(source.readAll());
    Program p(true);
    p.start();
    QStringList missing;
    // Declared as std::function and not auto, because the lambda calls itself for submenus. It
    // collects all the missing captions, so one run lists them together.
    std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &actions) {
        for (QAction *a : actions) {
            if (a->isSeparator()) continue;
            QString caption = a->text();
            // Takes off the access key, as the manual has the plain words: "処理(&S)" becomes "処理".
            // An & elsewhere in a caption is removed as well.
            caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove('&');
            if (!manual.contains(caption)) missing << caption;
            if (a->menu()) walk(a->menu()->actions());
        }
    };
    walk(F_main->menuBar()->actions());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

void TestMainWindow::enabledWithoutDatabase()
{
    Program p(false);
    // Before the first activation every work action is off.
    for (QAction *a : F_main->WorkActions()) QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    p.start();
    // Compares each work action with A_KANKYO, so exactly one may be on: the settings must stay
    // within reach when the database cannot be opened.
    for (QAction *a : F_main->WorkActions())
        QVERIFY2(a->isEnabled() == (a == F_main->A_KANKYO), qPrintable(a->objectName()));
    // These are not work actions. They stay on with or without a database, so the user can still
    // leave the program or open the manual.
    for (QAction *a : {F_main->A_MENU, F_main->A_CLOSE, F_main->A_MANUAL, F_main->A_HOMEPAGE}) QVERIFY(a->isEnabled());
    QVERIFY(!F_menu);
    QCOMPARE(childCount(), 0);
}

void TestMainWindow::enabledWithDatabase_data()
{
    QTest::addColumn<bool>("sample");
    QTest::newRow("company data") << false;
    QTest::newRow("sample data") << true;
}

void TestMainWindow::enabledWithDatabase()
{
    QFETCH(bool, sample);
    Program p(true);
    // Set between the building of the window and start(), because the first activation decides by
    // it which actions to enable. With the sample data, backup and restore must stay off.
    DM_p->SAMPLE_DATA_FLG = sample;
    p.start();
    QVERIFY2(p.prompts.texts().isEmpty(), qPrintable(p.prompts.texts().join('|')));
    // Registered kinds and the settings are enabled.
    QVERIFY(action("A_NIPPO")->isEnabled());
    QVERIFY(action("A_URIAGE_SERCH")->isEnabled());
    QVERIFY(action("A_KANKYO")->isEnabled());
    QVERIFY(action("A_ABC_SYOHIN")->isEnabled());
    QVERIFY(action("A_AVG_YOBI")->isEnabled());
    QCOMPARE(action("A_RESTORE")->isEnabled(), !sample);
    QCOMPARE(action("A_BACKUP")->isEnabled(), !sample);
    QVERIFY(F_menu);
    // The program's table also installed the pickers that resolve typed codes.
    QVERIFY(DM_db_m->pickerHook);

    // Works as a switch: triggering it turns off all the work actions at once. A_MENU is not among
    // them and must stay on.
    F_main->A_DISABLED->trigger();
    for (QAction *a : F_main->WorkActions()) QVERIFY(!a->isEnabled());
    QVERIFY(F_main->A_MENU->isEnabled());
    // The menu's buttons follow their actions; the close button stays on.
    QVERIFY(!F_menu->ButtonFor(F_main->A_NIPPO)->isEnabled());
    QVERIFY(F_menu->ButtonFor(F_main->A_CLOSE)->isEnabled());
}

void TestMainWindow::companyWords()
{
    Program p(true);
    Connection &c = p.db->conn();
    // TENPO_NAME fills the department part of the captions and SYOHIN_NAME the item part; both
    // together give 商品・部門別. Captions that use one word, and a hint, are checked as well.
    c.execute("UPDATE T_KAISYA SET TENPO_NAME = ?, SYOHIN_NAME = ?", {"部門", "商品"});
    // The main window read the company record at its creation; the refresh
    // action re-reads it as it would after another workstation's change.
    DM_db_lookup->Master_Refresh();
    p.start();
    QCOMPARE(action("A_CROSS_SYOHIN")->text(), QStringLiteral("商品・部門別"));
    QCOMPARE(action("A_CROSS_CLASS")->text(), QStringLiteral("大分類・部門別"));
    QCOMPARE(action("A_M_TENPO")->text(), QStringLiteral("部門"));
    QCOMPARE(action("A_M_TENPO")->statusTip(), QStringLiteral("部門を登録します。"));
    QCOMPARE(action("A_SYUKEI_TENPO_D")->text(), QStringLiteral("部門別"));
    QCOMPARE(action("A_M_SYOHIN")->text(), QStringLiteral("商品"));
    QCOMPARE(action("A_KOSEIHI_SYOHIN")->text(), QStringLiteral("商品別"));
    // The main menu's buttons must show the company's word too, and not the caption the action was
    // built with.
    QCOMPARE(F_menu->ButtonFor(F_main->A_M_TENPO)->text(), QStringLiteral("部門"));
}

void TestMainWindow::oneWindowPerKind()
{
    Program p(true);
    p.start();
    QVERIFY(F_menu);
    // Kept for comparison: the same pointer after another trigger means that the open window came
    // forward and no second one was made.
    TF_menu *menu = F_menu;
    QVERIFY(menu->SubWindow()->isMaximized());
    QCOMPARE(childCount(), 1);

    // The same kind again brings the open window forward.
    F_main->A_MENU->trigger();
    QCOMPARE(F_menu, menu);
    QCOMPARE(childCount(), 1);

    // A kind with a condition dialog: the dialog first, then the window; once.
    F_main->A_URIAGE_SERCH->trigger();
    QVERIFY(F_fake_sql && F_fake_b);
    QVERIFY(!DM_p->FIRST_CHILD_FLG);
    TF_fake_dialog *dlg = F_fake_sql;
    F_main->A_URIAGE_SERCH->trigger();
    QCOMPARE(F_fake_sql, dlg);
    QCOMPARE(childCount(), 2);
    QCOMPARE(F_main->MDIClient()->activeSubWindow(), F_fake_b->SubWindow());
    QVERIFY(F_main->A_URIAGE_SERCH->isEnabled());
    QVERIFY(F_menu->isEnabled());

    // A closed window clears its global; the action then makes a new one.
    menu->CloseWindow();
    // Closing only posts the deletion of the window, so it is carried out here before F_menu is
    // expected to be null.
    flushDeletes();
    QVERIFY(!F_menu);
    QCOMPARE(childCount(), 1);
    F_main->A_MENU->trigger();
    QVERIFY(F_menu);
    QCOMPARE(childCount(), 2);

    // A window that another one opened goes with it; the shut-down, which
    // closes every child, skips it then.
    QVERIFY(F_fake_b);
    // F_fake_b as the owner makes the new window go when F_fake_b goes. No action makes it here,
    // so the test stores the pointer in the global itself.
    F_fake_a = new TF_fake_a(F_fake_b);
    F_fake_a->Show();
    QCOMPARE(childCount(), 3);
    // F_fake_a may be gone already when its turn comes, and a second deletion would crash. Each
    // window clears its global in its destructor, so three null pointers show that all of them
    // were destroyed.
    delete F_main;
    QVERIFY(!F_fake_a && !F_fake_b && !F_menu);
}

void TestMainWindow::mainMenuWindow_data()
{
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QString>("date");
    QTest::newRow("company data") << false << "2024/12/08(日)";
    // The sample data has a fixed day of its own, whatever the clock says. For the company data
    // the menu shows today, which the test sets to 2024/12/08 before it builds the program.
    QTest::newRow("sample data") << true << "2014/11/30(日)";
}

void TestMainWindow::mainMenuWindow()
{
    QFETCH(bool, sample);
    QFETCH(QString, date);
    Clock::setToday(QDate(2024, 12, 8));
    Program p(true);
    DM_p->SAMPLE_DATA_FLG = sample;
    p.start();
    QVERIFY(F_menu);
    QCOMPARE(F_menu->windowTitle(), QStringLiteral("メインメニュー"));
    QCOMPARE(F_menu->L_DATE->text(), date);
    QCOMPARE(F_menu->L_SAMPLE->isVisible(), sample);
    QVERIFY(!F_menu->AUTO_EXEC_FLG);
    QCOMPARE(F_menu->GroupBoxes.size(), 10);
    // There is one group for each of the ten pages and in the same order, so index 7 is 分析. The
    // leading space belongs to the title.
    QCOMPARE(F_menu->GroupBoxes[7]->title(), QStringLiteral(" 分析"));
    // Its buttons are the main window's actions.
    QToolButton *b = F_menu->ButtonFor(F_main->A_NIPPO);
    QVERIFY(b);
    QCOMPARE(b->text(), QStringLiteral("カレンダー"));
    QCOMPARE(b->size(), QSize(137, 25));
    QCOMPARE(F_menu->findChildren<QToolButton *>().size(), 36 + 1);
    // The button must run the action itself: the click makes the window just as a trigger from the
    // menu bar does.
    b->click();
    QVERIFY(F_fake_a);
}

// The steps are the texts announced during the shut-down, in order. The sample data is not backed
// up, so only the disconnection is announced for it.
void TestMainWindow::shutDown_data()
{
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("company data") << false
                                  << QStringList({"データベースバックアップ中．．．", "データベース切断中．．．"});
    QTest::newRow("sample data") << true << QStringList({"データベース切断中．．．"});
}

void TestMainWindow::shutDown()
{
    QFETCH(bool, sample);
    QFETCH(QStringList, steps);
    Program p(true);
    DM_p->SAMPLE_DATA_FLG = sample;
    int backups = 0;
    // Counts the backups instead of making one. With the sample data the hook must not be called
    // at all.
    TF_main::AutoBackupHook = [&backups] { ++backups; };
    p.start();
    F_main->A_NIPPO->trigger();
    F_main->A_URIAGE_SERCH->trigger();
    QCOMPARE(childCount(), 3);
    // The middle one is the active child.
    F_main->MDIClient()->setActiveSubWindow(F_fake_a->SubWindow());

    QStringList closed;
    // The name is copied into the lambda now, so that the handler does not have to ask a window
    // that is already being destroyed.
    for (QWidget *w : QList<QWidget *>{F_menu, F_fake_a, F_fake_b})
        connect(w, &QObject::destroyed, w, [&closed, name = w->objectName()] { closed << name; });
    QStringList shown;
    connect(F_main, &TF_main::ShutdownStep, F_main, [&shown](const QString &t) { shown << t; });
    F_main->move(30, 40);
    F_main->resize(900, 650);

    F_main->close();
    QCOMPARE(closed.size(), 3);
    // The active child must be closed last, although it was opened second of the three. The order
    // of the other two is left open.
    QCOMPARE(closed.last(), QStringLiteral("F_fake_a"));
    QCOMPARE(shown, steps);
    QCOMPARE(backups, sample ? 0 : 1);
    QVERIFY(!DM_db_m->SQLC_DB.isOpen());
    flushDeletes();
    QVERIFY(!F_close);

    TRegistry r;
    r.OpenKey(kBase + "\\Fmain", false);
    QCOMPARE(r.ReadString("State"), QStringLiteral("wsNormal"));
    // Compared with the window's actual position and not with 30 and 40, since a window manager
    // may place the window elsewhere. The size is compared with the numbers set above.
    QCOMPARE(r.ReadInteger("Left"), F_main->x());
    QCOMPARE(r.ReadInteger("Top"), F_main->y());
    QCOMPARE(r.ReadInteger("Width"), 900);
    QCOMPARE(r.ReadInteger("Height"), 650);
}

void TestMainWindow::shutDownMaximised()
{
    // Without a database: no backup, no disconnect, only the state is written.
    Program p(false);
    p.start();
    QStringList shown;
    connect(F_main, &TF_main::ShutdownStep, F_main, [&shown](const QString &t) { shown << t; });
    F_main->showMaximized();
    F_main->close();
    // The disconnection is announced even though no database is open; the backup step is not.
    QCOMPARE(shown, QStringList({"データベース切断中．．．"}));
    TRegistry r;
    r.OpenKey(kBase + "\\Fmain", false);
    QCOMPARE(r.ReadString("State"), QStringLiteral("wsMaximized"));
    // A maximised window stores its state without a position. A normal one, as in shutDown(),
    // stores its position and size too.
    QVERIFY(!r.ValueExists("Left"));
}

void TestMainWindow::conventions()
{
    TestRegistryFile reg;
    DM_p = new TDM_p;
    WindowConventions::install();
    {
        // Sits in a block of its own so that it is destroyed before DM_p, from which the focus
        // colour comes.
        QDialog dlg;
        // The fields are created in the order in which Enter visits them, because Qt's default
        // focus chain follows creation: name, kind, code, memo.
        auto *name = new QLineEdit(&dlg);
        auto *kind = new QComboBox(&dlg);
        kind->addItems({"である", "でない"});
        auto *code = new QLineEdit(&dlg);
        auto *memo = new QPlainTextEdit(&dlg);
        auto *v = new QVBoxLayout(&dlg);
        for (QWidget *w : QList<QWidget *>{name, kind, code, memo}) v->addWidget(w);
        WindowConventions::setImeMode(name, imOpen);
        WindowConventions::setImeMode(code, imClose);
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));

        // Taken from a field that has not had the focus yet, so it is the untouched colour that
        // the others must return to.
        const QColor normal = code->palette().color(QPalette::Base);
        const QColor enter = TDM_p::toColor(DM_p->ENTER_COLOR);
        name->setFocus();
        // Polled, because the effects of a focus change need not be complete when setFocus()
        // returns.
        QTRY_COMPARE(name->palette().color(QPalette::Base), enter);
        QTRY_VERIFY(name->testAttribute(Qt::WA_InputMethodEnabled));

        // Enter moves on and gives the colour back.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), kind);
        QCOMPARE(name->palette().color(QPalette::Base), normal);
        QCOMPARE(kind->palette().color(QPalette::Base), enter);
        // Down on a closed combo box moves too, and leaves its choice alone.
        QTest::keyClick(kind, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), code);
        QCOMPARE(kind->currentIndex(), 0);
        // The code field closes the input method once it has the focus.
        QTRY_VERIFY(!code->testAttribute(Qt::WA_InputMethodEnabled));
        QTest::keyClick(code, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), kind);
        QTest::keyClick(kind, Qt::Key_Down);
        // Enter on the keypad has a key code of its own, Key_Enter instead of Key_Return, and must
        // move on as well.
        QTest::keyClick(code, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), memo);
        // A multi-line edit keeps Enter.
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->toPlainText(), QStringLiteral("\n"));
        QVERIFY(WindowConventions::ImeAction(&dlg));
        QCOMPARE(WindowConventions::ImeAction(&dlg)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    }
    delete DM_p;
}

void TestMainWindow::titlePanels()
{
    TestRegistryFile reg;
    DM_p = new TDM_p;
    // Colours are stored with red in the low byte, so 0x0000FF is pure red and not blue.
    DM_p->TITLE_FROM_COLOR = 0x0000FF;   // red
    QWidget w;
    TitlePanel *panels[3];
    const int numbers[3] = {1, 5, 30};
    for (int i = 0; i < 3; ++i) {
        panels[i] = new TitlePanel("T", &w);
        panels[i]->setObjectName(QStringLiteral("JvGradientHeaderPanel%1").arg(numbers[i]));
    }
    // Read before the colours are applied, so that the third panel can be shown to keep it.
    const QColor design = panels[2]->fromColor();
    // The number at the end of a panel's object name decides: with 23 given here, panels 1 and 5
    // take the colours from DM_p and panel 30 keeps its own.
    WindowConventions::ApplyTitleColors(&w, 23);
    QCOMPARE(panels[0]->fromColor(), QColor(Qt::red));
    QCOMPARE(panels[1]->fromColor(), QColor(Qt::red));
    QCOMPARE(panels[1]->fontColor(), TDM_p::toColor(DM_p->TITLE_FONT_COLOR));
    QCOMPARE(panels[2]->fromColor(), design);
    delete DM_p;
}

void TestMainWindow::shortcutsOfTheActiveChildOnly()
{
    Program p(true);
    p.start();
    F_main->A_NIPPO->trigger();
    F_main->A_URIAGE_SERCH->trigger();
    int firedA = 0, firedB = 0;
    // Gives a child a line edit to hold the focus and an action on F8. Both children get the same
    // key, so the two counters show whose action answered. LocalizeShortcuts() comes last, when
    // the action exists.
    auto addF8 = [](TMdiChild *w, int &count) {
        auto *edit = new QLineEdit(w);
        edit->setObjectName("edit");
        // A widget added to a parent that is already visible stays hidden until it is shown, and a
        // hidden one cannot take the focus.
        edit->show();
        auto *a = new QAction(w);
        a->setShortcut(Qt::Key_F8);
        QObject::connect(a, &QAction::triggered, w, [&count] { ++count; });
        WindowConventions::LocalizeShortcuts(w);
    };
    addF8(F_fake_a, firedA);
    addF8(F_fake_b, firedB);
    F_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(F_main));

    F_main->MDIClient()->setActiveSubWindow(F_fake_b->SubWindow());
    // The key goes to the widget with the focus, so the focus must be inside the active child and
    // not just its frame in front.
    F_fake_b->findChild<QLineEdit *>("edit")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    QCOMPARE(firedB, 1);
    QCOMPARE(firedA, 0);

    F_main->MDIClient()->setActiveSubWindow(F_fake_a->SubWindow());
    F_fake_a->findChild<QLineEdit *>("edit")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    QCOMPARE(firedA, 1);
    // Still 1 from the first key press: with F_fake_a active, the same key must no longer reach
    // F_fake_b.
    QCOMPARE(firedB, 1);
}

void TestMainWindow::titleNamesTheProductOnce()
{
    TF_main::SetApplicationTitle();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kivuna"));
    Program p(true);
    // desktopTitle() adds a display name that the title does not already end with, so an equal
    // text shows that the name appears once.
    QCOMPARE(desktopTitle(F_main), QStringLiteral("Kivuna"));
    // The main menu opens maximised and its title joins the main window's.
    p.start();
    QVERIFY(F_menu && F_menu->SubWindow()->isMaximized());
    // This title ends with "]" and not with the product's name, so a display name, if one were
    // set, would be added here and the check would fail.
    QCOMPARE(desktopTitle(F_main), QStringLiteral("Kivuna - [メインメニュー]"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
