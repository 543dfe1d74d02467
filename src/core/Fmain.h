#pragma once
// The MDI main window: the main menu, the tab bar of tool bars, one action
// per command, enabling of the work actions, the company's words in the
// captions, opening one window per kind, and the shut-down.
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "core/MdiChild.h"

class QAction;
class QFileDialog;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class TDM_db_m;


// What the main window knows of a window kind opened by one of its actions:
// the kind's window global, and how to create the window (and its condition
// dialog before it) into their globals. A modal kind instead creates, shows
// and frees its dialog in one call.
struct TWindowKind {
    std::function<TMdiChild *()> window;   // the global; nullptr while no such window exists
    std::function<void()> create;          // creates the dialog, then the window, owned by F_main
    std::function<void()> modal;           // modal kinds: create, show modally, free, clear the global
};

class TF_main : public QMainWindow {
    Q_OBJECT
public:
    explicit TF_main(QWidget *parent = nullptr);   // runs FormCreate
    ~TF_main() override;

    // The application's title becomes the product's name "Kivuna" (message
    // boxes show it). No display name is set: the desktop would append it
    // to every window title, and the main window's "Kivuna - [child]" would
    // name the product twice.
    static void SetApplicationTitle();

    // ---- Window kinds -------------------------------------------------------
    // Registers the kind that an action (by its name, "A_SYUKEI_TENPO_D")
    // opens. Actions without a kind stay disabled. Registration is for the
    // whole run.
    static void RegisterWindowKind(const QString &actionName, const TWindowKind &kind);
    static void UnregisterWindowKind(const QString &actionName);
    static bool HasWindowKind(const QString &actionName);
    // The program's table of window kinds and pickers, handed in from above
    // the subsystems (WindowKinds.cpp) before the first main window exists:
    // the first main window registers the kinds, and each main window
    // installs the pickers into its main database module as soon as that
    // exists. Without a table only the kinds registered one by one exist.
    struct ProgramTable {
        void (*registerKinds)() = nullptr;
        void (*installPickers)(TDM_db_m *module) = nullptr;
    };
    static void SetProgramTable(const ProgramTable &table);
    // Opens the kind of the action: at most one window per kind; an open one
    // comes to the front. Errors are reported after the action and the main
    // menu window are enabled again.
    void OpenWindowKind(QAction *action);

    // The database was replaced (restore, data selection): every open child
    // window shows the new data.
    void DataReplaced();

    // The system asks the program to end (SIGTERM, SIGINT, SIGHUP, the end of
    // the desktop session) and nobody may be there to answer: no question is
    // asked from now on; open menus, message boxes and dialogs close from the
    // top, unsaved edits dropped; a backup or restore that is running
    // finishes; then the shut-down runs in its order and the program ends.
    void EndUnattended();

    // ---- Handlers -----------------------------------------------------------
    void FormCreate();
    void FormActivate();
    void WMUser();   // restores the minimised application

    // ---- Members read by other windows ----------------------------------------
    QMdiArea *MDIClient() const { return m_mdi; }
    bool ShowHint() const;
    void SetShowHint(bool on);
    bool FIRST_ACTIVATE_FLG = true;
    // Set when the start-up started the service check tool (or cannot read
    // the settings file): the program ends before its message loop, without
    // the shut-down.
    bool TerminateRequested() const { return m_terminate; }
    // The service check tool the start-up started is still open. The
    // program ends only once it has closed (WaitForServiceTool, the last
    // step of main), so that a session that ends with the program (a
    // desktop started for it alone) does not take the tool's window along.
    static bool ServiceToolRunning();
    static void WaitForServiceTool();
    // The service check tool's program: "fbsvcchk" in the program's folder
    // while empty; tests name another.
    static QString ServiceToolPath;
    QFileDialog *OpenDialog1 = nullptr;

    QFrame *B_MENU = nullptr;
    QWidget *P_MENU = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QMenu *window1 = nullptr;

    // ---- Actions -------------------------------------------------------------
    QAction *A_NIPPO = nullptr, *A_URIAGE_SERCH = nullptr;
    QAction *A_SYUKEI_TENPO_M = nullptr, *A_SYUKEI_CLASS_M = nullptr, *A_SYUKEI_GROUP_M = nullptr,
            *A_SYUKEI_SYOHIN_M = nullptr;
    QAction *A_SYUKEI_TENPO_D = nullptr, *A_SYUKEI_CLASS_D = nullptr, *A_SYUKEI_GROUP_D = nullptr,
            *A_SYUKEI_SYOHIN_D = nullptr;
    QAction *A_CROSS_CLASS = nullptr, *A_CROSS_GROUP = nullptr, *A_CROSS_SYOHIN = nullptr;
    QAction *A_HIKAKU_TENPO_M = nullptr, *A_HIKAKU_CLASS_M = nullptr, *A_HIKAKU_GROUP_M = nullptr,
            *A_HIKAKU_SYOHIN_M = nullptr;
    QAction *A_KOSEIHI_TENPO = nullptr, *A_KOSEIHI_CLASS = nullptr, *A_KOSEIHI_GROUP = nullptr,
            *A_KOSEIHI_SYOHIN = nullptr;
    QAction *A_SUII_YEAR = nullptr, *A_SUII_MONTH = nullptr, *A_SUII_DAY = nullptr;
    QAction *A_ZENKIHIKAKU_MONTH = nullptr, *A_ABC_SYOHIN = nullptr, *A_AVG_YOBI = nullptr;
    QAction *A_M_KAISYA = nullptr, *A_M_TENPO = nullptr, *A_M_CLASS = nullptr, *A_M_GROUP = nullptr,
            *A_M_SYOHIN = nullptr;
    QAction *A_KANKYO = nullptr, *A_BACKUP = nullptr, *A_RESTORE = nullptr, *A_M_REFRESH = nullptr;
    QAction *A_MENU = nullptr, *A_CLOSE = nullptr, *A_MANUAL = nullptr, *A_HOMEPAGE = nullptr,
            *A_LICENSE = nullptr;
    QAction *A_DATE_SELECT_UTIL = nullptr, *A_ENABLED = nullptr, *A_DISABLED = nullptr;
    QAction *A_TENPO_NAME = nullptr, *A_SYOHIN_NAME = nullptr, *A_AUTO_BACKUP = nullptr,
            *A_FB_SVC_CHK = nullptr;

    // The work actions that A_ENABLED and A_DISABLED switch, in their order.
    QList<QAction *> WorkActions() const;

    // The company's words for store and product ("店舗", "商品" until the
    // company record says otherwise).
    QString TenpoWord() const { return m_tenpoWord; }
    QString SyohinWord() const { return m_syohinWord; }

    // Hook of the automatic backup at shut-down (the backup dialog's
    // automatic run); nothing runs while it is empty.
    static std::function<void()> AutoBackupHook;

    // Without a database to work on only the settings are left (to choose
    // another one), and with restoreToo the restore (a database a restore
    // left shut down or half made is put right by restoring again); the
    // tab bar and the main menu's buttons show them as the only ones
    // enabled, the tab bar on the page that holds them.
    void OnlySettings(bool restoreToo);

    // The action has something to run in this build (a registered window
    // kind or dialog, or a handler of its own); A_ENABLED enables only these.
    bool Available(const QAction *a) const;

signals:
    // Each text the busy window shows during the shut-down.
    void ShutdownStep(const QString &text);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void connectHandlers();
    void fillWindowMenu();
    void subWindowActivated(QMdiSubWindow *sub);
    void readCompanyWords();
    void runModalKind(QAction *action);

    void A_TENPO_NAMEExecute();
    void A_SYOHIN_NAMEExecute();
    void A_ENABLEDExecute();
    void A_DISABLEDExecute();
    void A_DATE_SELECT_UTILExecute();
    void A_M_KAISYAExecute();
    void A_M_REFRESHExecute();
    void A_MANUALExecute();
    void A_HOMEPAGEExecute();
    void A_AUTO_BACKUPExecute();
    void A_FB_SVC_CHKExecute();
    void A_CLOSEExecute();

    void tileRows();
    void tileColumns();
    void minimizeAll();
    void arrangeIcons();

    QMdiArea *m_mdi = nullptr;
    QPointer<TMdiChild> m_activeChild;
    QString m_tenpoWord;
    QString m_syohinWord;
    bool m_terminate = false;
    // The start left only the settings, and the restore for a database that
    // a restore cut off left shut down.
    bool m_restoreStillUsable = false;
    bool m_shutDown = false;
    void endUnattendedStep();
    QTimer *m_endTimer = nullptr;
};

extern TF_main *F_main;

// An MDI kind without a condition dialog (list windows, the main menu).
template <class W>
TWindowKind MdiKind(W *&window)
{
    return {[&window]() -> TMdiChild * { return window; }, [&window] { window = new W(F_main); }, {}};
}

// An MDI kind whose condition dialog is created just before the window.
template <class D, class W>
TWindowKind MdiKind(D *&dialog, W *&window)
{
    return {[&window]() -> TMdiChild * { return window; },
            [&dialog, &window] {
                dialog = new D(F_main);
                window = new W(F_main);
            },
            {}};
}

// A modal dialog: created owned by the main window, shown modally, freed and
// its global cleared, also when showing failed.
template <class D>
TWindowKind ModalKind(D *&dialog)
{
    return {{}, {}, [&dialog] {
                dialog = new D(F_main);
                struct Release {
                    D *&d;
                    ~Release()
                    {
                        delete d;
                        d = nullptr;
                    }
                } release{dialog};
                dialog->exec();
            }};
}
