#include "core/WaitCursor.h"
#include "platform/MainWait.h"
#include "core/Fmain.h"

#include "core/DMp.h"
#include "core/Exporter.h"
#include "core/Fbackup.h"
#include "core/Fclose.h"
#include "core/Fmenu.h"
#include "core/Fpassword.h"
#include "core/MdiChild.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"
#include "data/DatabaseFile.h"
#include "data/SchemaCheck.h"
#include "platform/Clock.h"
#include "platform/DesktopApps.h"
#include "platform/TRegistry.h"
#include "platform/TerminationSignals.h"
#include "widgets/VCClass.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

TF_main *F_main = nullptr;
std::function<void()> TF_main::AutoBackupHook;
QString TF_main::ServiceToolPath;


namespace {
// The port the start reaches the server at: the one the settings name, or
// the server's default.
int serverPort(const QString &databaseText)
{
    const DatabaseRoute r = Connection::route(databaseText);
    return r.port >= 0 ? r.port : Connection::kDefaultServerPort;
}


QHash<QString, TWindowKind> &kinds()
{
    static QHash<QString, TWindowKind> table;
    return table;
}

TF_main::ProgramTable &programTable()
{
    static TF_main::ProgramTable table;
    return table;
}

using ActionMember = QAction *TF_main::*;

struct ActionDef {
    ActionMember member;
    const char *name;
    const char *caption;
    const char *hint;
};

// Every action with its design caption and hint.
const ActionDef kActions[] = {
    {&TF_main::A_NIPPO, "A_NIPPO", "カレンダー", "カレンダーから売上を入力します。"},
    {&TF_main::A_URIAGE_SERCH, "A_URIAGE_SERCH", "売上", "売上明細を表示します。"},
    {&TF_main::A_SYUKEI_TENPO_M, "A_SYUKEI_TENPO_M", "店舗別", ""},
    {&TF_main::A_SYUKEI_CLASS_M, "A_SYUKEI_CLASS_M", "大分類別", ""},
    {&TF_main::A_SYUKEI_GROUP_M, "A_SYUKEI_GROUP_M", "小分類別", ""},
    {&TF_main::A_SYUKEI_SYOHIN_M, "A_SYUKEI_SYOHIN_M", "商品別", ""},
    {&TF_main::A_SYUKEI_TENPO_D, "A_SYUKEI_TENPO_D", "店舗別", ""},
    {&TF_main::A_SYUKEI_CLASS_D, "A_SYUKEI_CLASS_D", "大分類別", ""},
    {&TF_main::A_SYUKEI_GROUP_D, "A_SYUKEI_GROUP_D", "小分類別", ""},
    {&TF_main::A_SYUKEI_SYOHIN_D, "A_SYUKEI_SYOHIN_D", "商品別", "日次の商品別Kivuna表です。"},
    {&TF_main::A_CROSS_CLASS, "A_CROSS_CLASS", "大分類・部門別", ""},
    {&TF_main::A_CROSS_GROUP, "A_CROSS_GROUP", "小分類・部門別", ""},
    {&TF_main::A_CROSS_SYOHIN, "A_CROSS_SYOHIN", "品目・部門別", ""},
    {&TF_main::A_HIKAKU_TENPO_M, "A_HIKAKU_TENPO_M", "店舗別", "同月での前年比較を行います。"},
    {&TF_main::A_HIKAKU_CLASS_M, "A_HIKAKU_CLASS_M", "大分類別", "同月での前年比較を行います。"},
    {&TF_main::A_HIKAKU_GROUP_M, "A_HIKAKU_GROUP_M", "小分類別", "同月での前年比較を行います。"},
    {&TF_main::A_HIKAKU_SYOHIN_M, "A_HIKAKU_SYOHIN_M", "商品別", "同月での前年比較を行います。"},
    {&TF_main::A_KOSEIHI_TENPO, "A_KOSEIHI_TENPO", "店舗別", "店舗別の構成比グラフを表示します。"},
    {&TF_main::A_KOSEIHI_CLASS, "A_KOSEIHI_CLASS", "大分類別", "大分類別の構成比グラフを表示します。"},
    {&TF_main::A_KOSEIHI_GROUP, "A_KOSEIHI_GROUP", "小分類別", "小分類別の構成比グラフを表示します。"},
    {&TF_main::A_KOSEIHI_SYOHIN, "A_KOSEIHI_SYOHIN", "品目別", "品目別の構成比グラフを表示します。"},
    {&TF_main::A_SUII_YEAR, "A_SUII_YEAR", "年次", "売上の年次推移グラフを表示します。"},
    {&TF_main::A_SUII_MONTH, "A_SUII_MONTH", "月次", "売上の月次推移グラフを表示します。"},
    {&TF_main::A_SUII_DAY, "A_SUII_DAY", "日次", "売上の日次推移グラフを表示します。"},
    {&TF_main::A_ZENKIHIKAKU_MONTH, "A_ZENKIHIKAKU_MONTH", "月次前期比較", "売上の前期比較グラフを表示します。"},
    {&TF_main::A_ABC_SYOHIN, "A_ABC_SYOHIN", "ABC分析", "ABC分析を行います。"},
    {&TF_main::A_AVG_YOBI, "A_AVG_YOBI", "曜日別平均", "曜日別平均グラフを表示します。"},
    {&TF_main::A_M_KAISYA, "A_M_KAISYA", "自社情報", "自社情報を登録します。"},
    {&TF_main::A_M_TENPO, "A_M_TENPO", "店舗", "店舗を登録します。"},
    {&TF_main::A_M_CLASS, "A_M_CLASS", "大分類", "大分類を登録します。"},
    {&TF_main::A_M_GROUP, "A_M_GROUP", "小分類", "小分類を登録します。"},
    {&TF_main::A_M_SYOHIN, "A_M_SYOHIN", "品目", "品目を登録します。"},
    {&TF_main::A_KANKYO, "A_KANKYO", "環境設定", "システムの環境を設定します。"},
    {&TF_main::A_BACKUP, "A_BACKUP", "データのバックアップ", "データのバックアップを行います。"},
    {&TF_main::A_RESTORE, "A_RESTORE", "データの復元", "データの復元を行います。"},
    {&TF_main::A_M_REFRESH, "A_M_REFRESH", "最新データに更新", "他のクライアントで更新されたデータを再読込みします。"},
    {&TF_main::A_MENU, "A_MENU", "メインメニュー", "メインメニューを表示します。"},
    {&TF_main::A_CLOSE, "A_CLOSE", "終了", "アプリケーションを終了します。"},
    {&TF_main::A_MANUAL, "A_MANUAL", "マニュアル", ""},
    {&TF_main::A_HOMEPAGE, "A_HOMEPAGE", "ホームページ", ""},
    {&TF_main::A_LICENSE, "A_LICENSE", "バージョン情報", ""},
    {&TF_main::A_DATE_SELECT_UTIL, "A_DATE_SELECT_UTIL", "データ選択", ""},
    {&TF_main::A_ENABLED, "A_ENABLED", "アクション使用可", ""},
    {&TF_main::A_DISABLED, "A_DISABLED", "アクション使用不可", ""},
    {&TF_main::A_TENPO_NAME, "A_TENPO_NAME", "", ""},
    {&TF_main::A_SYOHIN_NAME, "A_SYOHIN_NAME", "", ""},
    {&TF_main::A_AUTO_BACKUP, "A_AUTO_BACKUP", "自動バックアップ", ""},
    {&TF_main::A_FB_SVC_CHK, "A_FB_SVC_CHK", "", ""},
};

// The work actions, in the order that enabling and disabling goes through them.
const ActionMember kWorkActions[] = {
    &TF_main::A_NIPPO,          &TF_main::A_URIAGE_SERCH,   &TF_main::A_SYUKEI_TENPO_M,   &TF_main::A_SYUKEI_CLASS_M,
    &TF_main::A_SYUKEI_GROUP_M, &TF_main::A_SYUKEI_SYOHIN_M, &TF_main::A_SYUKEI_TENPO_D,  &TF_main::A_SYUKEI_CLASS_D,
    &TF_main::A_SYUKEI_GROUP_D, &TF_main::A_SYUKEI_SYOHIN_D, &TF_main::A_SUII_YEAR,       &TF_main::A_SUII_MONTH,
    &TF_main::A_SUII_DAY,       &TF_main::A_KOSEIHI_TENPO,   &TF_main::A_KOSEIHI_CLASS,   &TF_main::A_KOSEIHI_GROUP,
    &TF_main::A_KOSEIHI_SYOHIN, &TF_main::A_CROSS_CLASS,     &TF_main::A_CROSS_GROUP,     &TF_main::A_CROSS_SYOHIN,
    &TF_main::A_ZENKIHIKAKU_MONTH, &TF_main::A_ABC_SYOHIN,   &TF_main::A_AVG_YOBI,        &TF_main::A_HIKAKU_TENPO_M,
    &TF_main::A_HIKAKU_CLASS_M, &TF_main::A_HIKAKU_GROUP_M,  &TF_main::A_HIKAKU_SYOHIN_M, &TF_main::A_M_CLASS,
    &TF_main::A_M_GROUP,        &TF_main::A_M_SYOHIN,        &TF_main::A_M_KAISYA,        &TF_main::A_M_TENPO,
    &TF_main::A_KANKYO,         &TF_main::A_BACKUP,          &TF_main::A_RESTORE,         &TF_main::A_M_REFRESH,
};

// Actions that open a window kind (an MDI child, with or without a condition dialog).
const ActionMember kWindowActions[] = {
    &TF_main::A_NIPPO,          &TF_main::A_URIAGE_SERCH,    &TF_main::A_SYUKEI_TENPO_M,  &TF_main::A_SYUKEI_CLASS_M,
    &TF_main::A_SYUKEI_GROUP_M, &TF_main::A_SYUKEI_SYOHIN_M, &TF_main::A_SYUKEI_TENPO_D,  &TF_main::A_SYUKEI_CLASS_D,
    &TF_main::A_SYUKEI_GROUP_D, &TF_main::A_SYUKEI_SYOHIN_D, &TF_main::A_CROSS_CLASS,     &TF_main::A_CROSS_GROUP,
    &TF_main::A_CROSS_SYOHIN,   &TF_main::A_HIKAKU_TENPO_M,  &TF_main::A_HIKAKU_CLASS_M,  &TF_main::A_HIKAKU_GROUP_M,
    &TF_main::A_HIKAKU_SYOHIN_M, &TF_main::A_KOSEIHI_TENPO,  &TF_main::A_KOSEIHI_CLASS,   &TF_main::A_KOSEIHI_GROUP,
    &TF_main::A_KOSEIHI_SYOHIN, &TF_main::A_SUII_YEAR,       &TF_main::A_SUII_MONTH,      &TF_main::A_SUII_DAY,
    &TF_main::A_ZENKIHIKAKU_MONTH, &TF_main::A_ABC_SYOHIN,   &TF_main::A_AVG_YOBI,        &TF_main::A_M_TENPO,
    &TF_main::A_M_CLASS,        &TF_main::A_M_GROUP,         &TF_main::A_M_SYOHIN,        &TF_main::A_MENU,
};

struct PageDef {
    const char *caption;
    std::initializer_list<ActionMember> actions;
};

// The pages of the tab bar, each one tool bar; the main menu's submenus follow them.
const PageDef kPages[] = {
    {"売上", {&TF_main::A_NIPPO, &TF_main::A_URIAGE_SERCH}},
    {"月次集計", {&TF_main::A_SYUKEI_TENPO_M, &TF_main::A_SYUKEI_CLASS_M, &TF_main::A_SYUKEI_GROUP_M,
                  &TF_main::A_SYUKEI_SYOHIN_M}},
    {"日次集計", {&TF_main::A_SYUKEI_TENPO_D, &TF_main::A_SYUKEI_CLASS_D, &TF_main::A_SYUKEI_GROUP_D,
                  &TF_main::A_SYUKEI_SYOHIN_D}},
    {"クロス集計", {&TF_main::A_CROSS_CLASS, &TF_main::A_CROSS_GROUP, &TF_main::A_CROSS_SYOHIN}},
    {"前年比較", {&TF_main::A_HIKAKU_TENPO_M, &TF_main::A_HIKAKU_CLASS_M, &TF_main::A_HIKAKU_GROUP_M,
                  &TF_main::A_HIKAKU_SYOHIN_M}},
    {"構成比", {&TF_main::A_KOSEIHI_TENPO, &TF_main::A_KOSEIHI_CLASS, &TF_main::A_KOSEIHI_GROUP,
                &TF_main::A_KOSEIHI_SYOHIN}},
    {"推移", {&TF_main::A_SUII_YEAR, &TF_main::A_SUII_MONTH, &TF_main::A_SUII_DAY}},
    {"分析", {&TF_main::A_ZENKIHIKAKU_MONTH, &TF_main::A_ABC_SYOHIN, &TF_main::A_AVG_YOBI}},
    {"基本設定", {&TF_main::A_M_KAISYA, &TF_main::A_M_TENPO, &TF_main::A_M_CLASS, &TF_main::A_M_GROUP,
                  &TF_main::A_M_SYOHIN}},
    {"保守・環境", {&TF_main::A_KANKYO, &TF_main::A_BACKUP, &TF_main::A_RESTORE, &TF_main::A_M_REFRESH}},
};

// Tool bar pictures: a rounded tile in the page's colour with a sign.
QIcon makeIcon(const QColor &colour, const QString &sign)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(130));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 4, 4);
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, sign);
    return QIcon(pm);
}

const QColor kPageColours[] = {QColor(0xA2, 0x00, 0x51), QColor(0x2E, 0x6D, 0xB4), QColor(0x1E, 0x8C, 0x7E),
                               QColor(0x8E, 0x5A, 0xB5), QColor(0xC0, 0x6A, 0x1B), QColor(0x3B, 0x8E, 0x3B),
                               QColor(0x1F, 0x7A, 0xA8), QColor(0x9B, 0x3D, 0x3D), QColor(0x55, 0x62, 0x70),
                               QColor(0x6B, 0x6B, 0x6B)};

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e)) return db->text();
    return QString::fromUtf8(e.what());
}

// Whether the database just opened is this program's; when it is not (the
// settings name some other Firebird database), the user is told what it
// lacks and where the database is chosen: the server in the settings
// dialog, the path in the settings file.
bool ownDatabase(Connection &c, QWidget *parent)
{
    try {
        const SchemaLack lack = SchemaLack::of(c);
        if (lack.isEmpty()) return true;
        Prompter::error(QStringLiteral("接続したデータベースはKivunaのデータベースではありません。\r\n"
                                       "環境設定の接続先と、設定ファイルの \"DB_PATH\" を確かめてから、起動し直してください。"
                                       "\r\n\r\n※データベース：")
                            + c.databaseText() + QStringLiteral("\r\n") + lack.text()
                            + QStringLiteral("\r\n設定ファイル：") + TRegistry::storeFile(),
                        parent);
    } catch (const std::exception &e) {
        Prompter::error(errorText(e), parent);
    }
    return false;
}

// The words for a database that someone shut down (as its header says),
// empty when it is not shut down or that cannot be read. The engine does not
// record who shut it down.
QString shutDownText(const QString &databaseText)
{
    const QString how = DatabaseFile::describe(DatabaseFile::stateOf(databaseText));
    if (how.isEmpty()) return {};
    return QStringLiteral("データベースは停止（シャットダウン）されています：") + how
           + QStringLiteral("。\r\nこのプログラムの復元によるものではありません。停止した人はデータベースには記録されません。\r\n"
                            "データベースを管理している人に確かめ、使えるように戻してもらってから、起動し直してください。"
                            "\r\n\r\n※データベース：")
           + databaseText;
}

} // namespace

// ---- Window kinds ---------------------------------------------------------------

void TF_main::RegisterWindowKind(const QString &actionName, const TWindowKind &kind) { kinds().insert(actionName, kind); }
void TF_main::UnregisterWindowKind(const QString &actionName) { kinds().remove(actionName); }
bool TF_main::HasWindowKind(const QString &actionName) { return kinds().contains(actionName); }
void TF_main::SetProgramTable(const ProgramTable &table) { programTable() = table; }

void TF_main::OpenWindowKind(QAction *action)
{
    const auto it = kinds().constFind(action->objectName());
    if (it == kinds().constEnd() || !it->window || !it->create) return;
    const TWindowKind kind = *it;
    action->setEnabled(false);
    if (F_menu) F_menu->setEnabled(false);
    QString error;
    try {
        if (!kind.window()) {
            DM_p->FIRST_CHILD_CHK(m_mdi);
            kind.create();
        }
        repaint();
        if (TMdiChild *w = kind.window()) w->Show();
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    action->setEnabled(true);
    if (F_menu) F_menu->setEnabled(true);
    if (!error.isEmpty()) Prompter::error(error, this);
}

void TF_main::runModalKind(QAction *action)
{
    const auto it = kinds().constFind(action->objectName());
    if (it == kinds().constEnd() || !it->modal) return;
    const TWindowKind kind = *it;
    try {
        kind.modal();
    } catch (const std::exception &e) {
        Prompter::error(errorText(e), this);
    }
}

bool TF_main::Available(const QAction *a) const
{
    if (a == A_KANKYO) return true;
    if (a == A_M_REFRESH) return DM_db_lookup != nullptr;
    return HasWindowKind(a->objectName());
}

// ---- Construction ------------------------------------------------------------

TF_main::TF_main(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("F_main"));
    F_main = this;
    static bool registered = false;
    if (!registered && programTable().registerKinds) {
        registered = true;
        programTable().registerKinds();
    }
    WindowConventions::install();
    setWindowTitle(QStringLiteral("Kivuna"));
    // The program's picture for every window: the main window, its children
    // (a maximised child shows it in the menu bar) and the dialogs.
    QApplication::setWindowIcon(makeIcon(QColor(0xA2, 0x00, 0x51), QStringLiteral("K")));
    WindowConventions::setShowHint(this, false);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    B_MENU = new QFrame(central);
    B_MENU->setObjectName(QStringLiteral("B_MENU"));
    B_MENU->setFrameShape(QFrame::HLine);
    B_MENU->setFrameShadow(QFrame::Sunken);
    B_MENU->setFixedHeight(1);
    P_MENU = new QWidget(central);
    P_MENU->setObjectName(QStringLiteral("P_MENU"));
    auto *pv = new QVBoxLayout(P_MENU);
    pv->setContentsMargins(2, 1, 2, 0);
    PageControl1 = new QTabWidget(P_MENU);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { width: 80px; }"));
    pv->addWidget(PageControl1);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    v->addWidget(B_MENU);
    v->addWidget(P_MENU);
    v->addWidget(m_mdi, 1);
    setCentralWidget(central);

    OpenDialog1 = new QFileDialog(this, QString(), QDir::homePath());
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilters({QStringLiteral("CSVファイル (*.csv)"), QStringLiteral("すべてのファイル (*)")});
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    createActions();
    createMenus();
    createToolBars();
    connectHandlers();
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TF_main::subWindowActivated);

    FormCreate();
}

void TF_main::SetApplicationTitle() { QCoreApplication::setApplicationName(QStringLiteral("Kivuna")); }

TF_main::~TF_main()
{
    // The children go first, so that their globals are cleared while the
    // database modules still exist.
    // A window opened by drill-down goes with the window that opened it, so
    // a later entry of the list may be gone already.
    QList<QPointer<QMdiSubWindow>> subs;
    for (QMdiSubWindow *s : m_mdi->subWindowList()) subs << s;
    for (const QPointer<QMdiSubWindow> &s : subs)
        if (s) delete s.data();
    if (F_main == this) F_main = nullptr;
}

void TF_main::createActions()
{
    for (const ActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        const QString hint = QString::fromUtf8(d.hint);
        a->setToolTip(hint.isEmpty() ? a->text() : hint);
        a->setStatusTip(hint);
        this->*d.member = a;
    }
    A_MENU->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
    A_MENU->setShortcutContext(Qt::ApplicationShortcut);
    addAction(A_MENU);
    for (ActionMember m : kWorkActions) (this->*m)->setEnabled(false);
    // Dialogs that do not exist in this build leave their action disabled.
    A_LICENSE->setEnabled(HasWindowKind(A_LICENSE->objectName()));

    int page = 0;
    for (const PageDef &p : kPages) {
        const QColor c = kPageColours[page++];
        for (ActionMember m : p.actions) {
            QAction *a = this->*m;
            a->setIcon(makeIcon(c, a->text().left(1)));
        }
    }
    A_MENU->setIcon(makeIcon(QColor(0x55, 0x62, 0x70), QStringLiteral("M")));
    A_CLOSE->setIcon(makeIcon(QColor(0x6B, 0x6B, 0x6B), QStringLiteral("×")));
}

void TF_main::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *shori = bar->addMenu(QStringLiteral("処理(&S)"));
    shori->setObjectName(QStringLiteral("Shori1"));
    shori->addAction(A_MENU);
    shori->addSeparator();
    for (const PageDef &p : kPages) {
        QMenu *sub = shori->addMenu(QString::fromUtf8(p.caption));
        for (ActionMember m : p.actions) {
            sub->addAction(this->*m);
            if (m == &TF_main::A_KANKYO || m == &TF_main::A_RESTORE) sub->addSeparator();
        }
    }
    shori->addSeparator();
    shori->addAction(A_CLOSE);

    window1 = bar->addMenu(QStringLiteral("ウインドウ(&W)"));
    window1->setObjectName(QStringLiteral("window1"));
    connect(window1, &QMenu::aboutToShow, this, &TF_main::fillWindowMenu);
    fillWindowMenu();

    QMenu *help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(A_MANUAL);
    help->addAction(A_HOMEPAGE);
    help->addSeparator();
    help->addAction(A_LICENSE);
}

void TF_main::fillWindowMenu()
{
    window1->clear();
    window1->addAction(QStringLiteral("重ねて表示(&C)"), m_mdi, &QMdiArea::cascadeSubWindows);
    window1->addAction(QStringLiteral("上下に並べて表示(&H)"), this, &TF_main::tileRows);
    window1->addAction(QStringLiteral("左右に並べて表示(&T)"), this, &TF_main::tileColumns);
    window1->addAction(QStringLiteral("すべてを最小化(&M)"), this, &TF_main::minimizeAll);
    window1->addAction(QStringLiteral("アイコンの整列(&A)"), this, &TF_main::arrangeIcons);
    const auto subs = m_mdi->subWindowList();
    if (subs.isEmpty()) return;
    window1->addSeparator();
    int n = 0;
    for (QMdiSubWindow *s : subs) {
        QAction *a = window1->addAction(QStringLiteral("&%1 %2").arg(++n).arg(s->windowTitle()));
        a->setCheckable(true);
        a->setChecked(s == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, s, [this, s] { m_mdi->setActiveSubWindow(s); });
    }
}

void TF_main::createToolBars()
{
    int page = 0;
    for (const PageDef &p : kPages) {
        auto *bar = new QToolBar(PageControl1);
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(++page));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->setIconSize(QSize(16, 16));
        bar->setContentsMargins(0, 0, 0, 0);
        if (bar->layout()) bar->layout()->setContentsMargins(0, 0, 0, 0);
        bar->setMovable(false);
        bar->setFloatable(false);
        for (ActionMember m : p.actions) bar->addAction(this->*m);
        PageControl1->addTab(bar, QString::fromUtf8(p.caption));
    }
}

void TF_main::connectHandlers()
{
    for (ActionMember m : kWindowActions) {
        QAction *a = this->*m;
        connect(a, &QAction::triggered, this, [this, a] { OpenWindowKind(a); });
    }
    connect(A_KANKYO, &QAction::triggered, this, [this] { runModalKind(A_KANKYO); });
    connect(A_BACKUP, &QAction::triggered, this, [this] { runModalKind(A_BACKUP); });
    connect(A_RESTORE, &QAction::triggered, this, [this] { runModalKind(A_RESTORE); });
    connect(A_LICENSE, &QAction::triggered, this, [this] {
        runModalKind(A_LICENSE);
        repaint();
    });
    connect(A_M_KAISYA, &QAction::triggered, this, &TF_main::A_M_KAISYAExecute);
    connect(A_M_REFRESH, &QAction::triggered, this, &TF_main::A_M_REFRESHExecute);
    connect(A_CLOSE, &QAction::triggered, this, &TF_main::A_CLOSEExecute);
    connect(A_MANUAL, &QAction::triggered, this, &TF_main::A_MANUALExecute);
    connect(A_HOMEPAGE, &QAction::triggered, this, &TF_main::A_HOMEPAGEExecute);
    connect(A_DATE_SELECT_UTIL, &QAction::triggered, this, &TF_main::A_DATE_SELECT_UTILExecute);
    connect(A_ENABLED, &QAction::triggered, this, &TF_main::A_ENABLEDExecute);
    connect(A_DISABLED, &QAction::triggered, this, &TF_main::A_DISABLEDExecute);
    connect(A_TENPO_NAME, &QAction::triggered, this, &TF_main::A_TENPO_NAMEExecute);
    connect(A_SYOHIN_NAME, &QAction::triggered, this, &TF_main::A_SYOHIN_NAMEExecute);
    connect(A_AUTO_BACKUP, &QAction::triggered, this, &TF_main::A_AUTO_BACKUPExecute);
    connect(A_FB_SVC_CHK, &QAction::triggered, this, &TF_main::A_FB_SVC_CHKExecute);
}

QList<QAction *> TF_main::WorkActions() const
{
    QList<QAction *> l;
    for (ActionMember m : kWorkActions) l << this->*m;
    return l;
}

bool TF_main::ShowHint() const { return WindowConventions::ShowHint(this); }
void TF_main::SetShowHint(bool on) { WindowConventions::setShowHint(this, on); }

// ---- Start ---------------------------------------------------------------------

void TF_main::FormCreate()
{
    DM_p->REG_KEY = QStringLiteral("\\Software\\Velhanko\\ORVEK");
    FIRST_ACTIVATE_FLG = true;
    DM_p->BORDER_COLOR = palette().color(QPalette::Mid);

    // A settings file that cannot be read at all (or not be written when a
    // missing key is made) leaves the program nothing to run on: it says
    // which and ends, and writes nothing over the file.
    bool firstTime = true;
    QString unreadableFile;
    try {
        firstTime = DM_p->ReadSettings();
    } catch (const RegistryError &e) {
        unreadableFile = QString::fromUtf8(e.what());
    }

    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect workArea = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 748);
    // A stored placement goes onto the screen it lies on (no work area given).
    const QRect place = !unreadableFile.isEmpty() ? TDM_p::FirstPlacement(workArea)
                                                  : DM_p->Placement(firstTime, firstTime ? workArea : QRect());
    move(place.topLeft());
    resize(place.size());

    new TDM_db_m(this);
    // Opening a lost connection again may wait for the server to end the
    // old attachment, and a call for the server's answer: each wait shows in
    // the busy window.
    TF_close::ShowWaits(DM_db_m->SQLC_DB, this);
    new TDM_db_lookup(this);
    new TDM_db_list(this);
    new TDM_db_syukei(this);
    if (programTable().installPickers) programTable().installPickers(DM_db_m);

    // The workbooks earlier runs handed to the desktop, as far as nobody
    // uses or changed them; not while another Kivuna runs (its spreadsheet
    // may not have opened the workbook yet).
    if (!VCApplication || !VCApplication->AnotherInstance()) Exporter::removeLeftoverWorkbooks();

    if (!unreadableFile.isEmpty()) {
        Prompter::error(unreadableFile + QStringLiteral("\r\n\r\n設定ファイルを確認してから、起動し直してください。"
                                                        "プログラムを終了します。"),
                        this);
        DM_p->DB_ERROR_FLG = true;
        m_terminate = true;
        return;
    }

    // A settings file of an earlier run that is damaged, in another form or
    // names no database is told before anything is connected (it stays as
    // it is until the settings dialog's OK); without the database's path
    // nothing is connected (only the settings stay available).
    if (const TDM_p::SettingsNotice told = DM_p->SettingsFileNotice(); !told.text.isEmpty()) {
        Prompter::ask(told.error ? Prompter::Error : Prompter::Warning, told.text, Prompter::Ok, this);
        if (DM_p->DB_PATH.isEmpty()) {
            DM_p->DB_ERROR_FLG = true;
            return;
        }
    }

    // A restore cut off by a crash while it replaced the database: the
    // database is put back whole first (or, where it cannot be, only the
    // settings and the restore stay available); what a restore cut off
    // earlier left beside the database goes, and what a backup cut off left
    // in the backup folder. The clerk waits for the database from here.
    const qint64 startBegan = Connection::nowMs();
    TGbak::RemoveBackupLeftovers(DM_p->BACKUP_PATH);
    if (const TF_restore::AfterCut cut = TF_restore::RecoverCutRestore(DM_p->DatabaseText(), this);
        cut != TF_restore::AfterCut::Open) {
        DM_db_m->SQLC_DB.setDatabaseText(DM_p->DatabaseText());
        DM_p->DB_ERROR_FLG = true;
        m_restoreStillUsable = cut == TF_restore::AfterCut::OnlyRestore;
        return;
    }

    QString openFailure;
    try {
        DM_db_m->SQLC_DB.setDatabaseText(DM_p->DatabaseText());
        // A server silent now names the whole wait of the start.
        DM_db_m->SQLC_DB.continuesWaitSince(startBegan);
        DM_db_m->SQLC_DB.open();
    } catch (const std::exception &e) {
        openFailure = errorText(e);
        DM_db_m->SQLC_DB.close();
    }
    // Another program on this computer has the database file open: that is
    // the cause, neither the server nor the network. Told once; OK tries
    // again once that program has been closed.
    while (!openFailure.isEmpty() && DatabaseFile::OpenedElsewhere(openFailure)) {
        if (Prompter::ask(Prompter::Warning,
                          openFailure
                              + QStringLiteral("\r\n\r\nそのプログラムを終了してから［OK］を押すと、もう一度開きます。"
                                               "［キャンセル］を押すと、環境設定だけが使えます。"),
                          Prompter::OkCancel, this)
            != Prompter::AnswerOk) {
            DM_p->DB_ERROR_FLG = true;
            return;
        }
        openFailure.clear();
        try {
            DM_db_m->SQLC_DB.open();
        } catch (const std::exception &e) {
            openFailure = errorText(e);
            DM_db_m->SQLC_DB.close();
        }
    }
    if (!openFailure.isEmpty()) {
        // A database shut down by someone: not brought online behind their
        // back; said in words, with how far it is shut down.
        // A server that did not answer is not asked again (it would be
        // waited for as long once more).
        const QString shut = DM_db_m->SQLC_DB.silentAtOpen() ? QString() : shutDownText(DM_p->DatabaseText());
        if (!shut.isEmpty()) {
            Prompter::error(shut + QStringLiteral("\r\n\r\n※") + openFailure, this);
            DM_p->DB_ERROR_FLG = true;
            return;
        }
        Prompter::plain(openFailure, this);
        if (DM_p->ServerIsThisMachine()) {
            if (Prompter::ask(Prompter::Confirmation,
                              QStringLiteral("データベースと接続できません。\n\nサービス確認ツールを起動しますか?"),
                              Prompter::YesNo, this)
                == Prompter::AnswerYes) {
                // The program ends once the tool has closed (main waits
                // for it); a tool that could not be started was told, and
                // the program stays with only the settings available.
                A_FB_SVC_CHK->trigger();
                m_terminate = ServiceToolRunning();
            }
        } else {
            Prompter::error(QStringLiteral("サーバと接続できません。\n\n以下の点を確認してください。\n\n"
                                           "　①　サーバが起動しているか。\n"
                                           "　②　ネットワークが物理的に切断されていないか。\n"
                                           "　③　ファイアウォールでポートの%1番が塞がれていないか。\n"
                                           "　④　アプリケーションの環境設定に正しい接続情報が登録されているか。")
                                .arg(serverPort(DM_p->DatabaseText())),
                            this);
        }
        DM_p->DB_ERROR_FLG = true;
        return;
    }

    // Shut down only for the administrator's attachments, which the program
    // is: whoever shut it down keeps it; the program lets go of it.
    try {
        if (DM_db_m->SQLC_DB.scalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt() != 0) {
            DM_db_m->SQLC_DB.close();
            QString shut = shutDownText(DM_p->DatabaseText());
            if (shut.isEmpty()) shut = QStringLiteral("データベースは停止（シャットダウン）されています。");
            Prompter::error(shut, this);
            DM_p->DB_ERROR_FLG = true;
            return;
        }
    } catch (const std::exception &) {
        // Read again, and told, by what follows.
    }

    if (firstTime) DM_p->ClearFirstTime();

    if (DM_db_lookup->Database_Update()) {
        DM_p->DB_ERROR_FLG = !ownDatabase(DM_db_m->SQLC_DB, this) || !DM_db_lookup->Master_Open();
    } else {
        Prompter::error(QStringLiteral("データベースのアップデートに失敗しました。"), this);
        DM_p->DB_ERROR_FLG = true;
    }

    SetShowHint(DM_p->SHOW_HINT);
    DM_db_m->MODIFY_FLG_OFF();
}

bool TF_main::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && FIRST_ACTIVATE_FLG)
        QMetaObject::invokeMethod(this, &TF_main::FormActivate, Qt::QueuedConnection);
    return QMainWindow::event(e);
}

void TF_main::FormActivate()
{
    if (!FIRST_ACTIVATE_FLG) return;
    FIRST_ACTIVATE_FLG = false;
    repaint();

    if (DM_p->DB_ERROR_FLG) {
        // A restore cut off left the database shut down: restoring is the
        // way out.
        OnlySettings(m_restoreStillUsable);
        return;
    }

    if (DM_p->DataSelectFlg) {
        repaint();
        {
            WaitCursor wait;
            A_DATE_SELECT_UTIL->trigger();
        }
        // The data selection could connect no database at all.
        if (DM_p->DB_ERROR_FLG) {
            OnlySettings(false);
            return;
        }
    }

    A_TENPO_NAME->trigger();
    A_SYOHIN_NAME->trigger();

    if (!DM_db_lookup->PASS_WORD().isEmpty()) {
        new TF_password(this);
        bool commit = false;
        try {
            F_password->exec();
            commit = F_password->COMMIT_FLG;
        } catch (...) {
            delete F_password;
            throw;
        }
        repaint();
        (commit ? A_ENABLED : A_DISABLED)->trigger();
        delete F_password;   // clears F_password
    } else {
        A_ENABLED->trigger();
    }

    repaint();
    Timing::pause(200);
    A_MENU->trigger();
    setFocus();
}

// ---- Captions and enabling ---------------------------------------------------------

void TF_main::readCompanyWords()
{
    // The lookup copy of the company record holds the words; it falls back
    // to the usual words when they are empty or the copy is not open.
    m_tenpoWord = DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗");
    m_syohinWord = DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品");
}

void TF_main::A_TENPO_NAMEExecute()
{
    readCompanyWords();
    const QString T = m_tenpoWord, S = m_syohinWord;
    A_M_TENPO->setText(T);
    A_M_TENPO->setToolTip(T + QStringLiteral("を登録します。"));
    A_M_TENPO->setStatusTip(T + QStringLiteral("を登録します。"));
    for (QAction *a : {A_KOSEIHI_TENPO, A_SYUKEI_TENPO_M, A_SYUKEI_TENPO_D, A_HIKAKU_TENPO_M})
        a->setText(T + QStringLiteral("別"));
    A_CROSS_CLASS->setText(QStringLiteral("大分類・") + T + QStringLiteral("別"));
    A_CROSS_GROUP->setText(QStringLiteral("小分類・") + T + QStringLiteral("別"));
    A_CROSS_SYOHIN->setText(S + QStringLiteral("・") + T + QStringLiteral("別"));
}

void TF_main::A_SYOHIN_NAMEExecute()
{
    readCompanyWords();
    const QString T = m_tenpoWord, S = m_syohinWord;
    A_M_SYOHIN->setText(S);
    A_M_SYOHIN->setToolTip(S + QStringLiteral("を登録します。"));
    A_M_SYOHIN->setStatusTip(S + QStringLiteral("を登録します。"));
    for (QAction *a : {A_KOSEIHI_SYOHIN, A_SYUKEI_SYOHIN_M, A_SYUKEI_SYOHIN_D, A_HIKAKU_SYOHIN_M})
        a->setText(S + QStringLiteral("別"));
    A_CROSS_SYOHIN->setText(S + QStringLiteral("・") + T + QStringLiteral("別"));
}

void TF_main::A_ENABLEDExecute()
{
    for (QAction *a : WorkActions()) {
        if (DM_p->SAMPLE_DATA_FLG && (a == A_BACKUP || a == A_RESTORE)) continue;
        a->setEnabled(Available(a));
    }
}

void TF_main::A_DISABLEDExecute()
{
    for (QAction *a : WorkActions()) a->setEnabled(false);
}

void TF_main::OnlySettings(bool restoreToo)
{
    A_DISABLED->trigger();
    A_KANKYO->setEnabled(true);
    if (restoreToo && Available(A_RESTORE)) A_RESTORE->setEnabled(true);
    // The tab bar shows the page that holds them.
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->actions().contains(A_KANKYO)) PageControl1->setCurrentIndex(i);
}

void TF_main::A_DATE_SELECT_UTILExecute()
{
    // The data selection reconnects through its dialog; without the dialog
    // the company's database stays connected.
    const auto it = kinds().constFind(A_DATE_SELECT_UTIL->objectName());
    if (it == kinds().constEnd() || !it->modal) return;
    try {
        if (!DM_db_m->SQLC_DB.close()) Prompter::warn(Connection::detachUnansweredText(), this);
    } catch (const std::exception &) {
        Prompter::error(QStringLiteral("データベースの切断ができません。"), this);
        return;
    }
    while (DM_db_m->SQLC_DB.isOpen()) Timing::pause(200);
    runModalKind(A_DATE_SELECT_UTIL);
}

void TF_main::A_M_KAISYAExecute()
{
    runModalKind(A_M_KAISYA);
    A_TENPO_NAME->trigger();
    A_SYOHIN_NAME->trigger();
    if (F_menu) F_menu->FormActivate();
    repaint();
}

void TF_main::A_M_REFRESHExecute()
{
    if (!DM_db_lookup) return;
    WaitCursor wait;
    try {
        DM_db_lookup->Master_Refresh();
    } catch (const std::exception &e) {
        wait.restore();
        Prompter::error(errorText(e), this);
        return;
    }
    wait.restore();
    Prompter::info(QStringLiteral("最新のデータに更新しました。"), this);
}

void TF_main::A_MANUALExecute()
{
    const QString path = TDM_p::ProgramDir() + QStringLiteral("/マニュアル.pdf");
    if (!QFile::exists(path)) return;
    // When the desktop cannot show the file the user learns where it is.
    const DesktopApps::Opening opening = DesktopApps::openFile(path);
    if (opening.opened()) return;
    const QString where = QStringLiteral("マニュアルは次の場所にあります。\r\n\r\n")
                          + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (opening.outcome == DesktopApps::Opening::NoApplication)
        Prompter::warn(QStringLiteral("マニュアルを開くアプリケーションが見つかりません。\r\n") + where, this);
    else
        Prompter::warn(QStringLiteral("マニュアルを開くアプリケーション「%1」を起動できませんでした。\r\n").arg(opening.application)
                           + where + QStringLiteral("\r\n\r\n※") + opening.detail,
                       this);
}

void TF_main::A_HOMEPAGEExecute() { QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.velhanko.example/kivuna/"))); }

void TF_main::A_AUTO_BACKUPExecute()
{
    if (!DM_db_m || !DM_db_m->SQLC_DB.isOpen()) return;
    if (AutoBackupHook) {
        try {
            AutoBackupHook();
        } catch (const std::exception &) {
            // The backup dialog reports its own failures; shut-down goes on.
        }
    }
}

namespace {
// The service check tool the start-up started; it belongs to the
// application, so that it outlives the main window.
QPointer<QProcess> &serviceTool()
{
    static QPointer<QProcess> tool;
    return tool;
}
} // namespace

void TF_main::A_FB_SVC_CHKExecute()
{
    const QString program =
        ServiceToolPath.isEmpty() ? TDM_p::ProgramDir() + QStringLiteral("/fbsvcchk") : ServiceToolPath;
    auto *tool = new QProcess(QCoreApplication::instance());
    tool->setProgram(program);
    tool->setWorkingDirectory(TDM_p::ProgramDir());
    tool->setProcessChannelMode(QProcess::ForwardedChannels);
    tool->setStandardInputFile(QProcess::nullDevice());
    tool->start();
    if (!tool->waitForStarted()) {
        const QFileInfo file(program);
        const QString cause = !file.exists()        ? QStringLiteral("ファイルがありません。")
                              : !file.isExecutable() ? QStringLiteral("実行する権限がありません。")
                                                     : tool->errorString();
        delete tool;
        Prompter::error(QStringLiteral("サービス確認ツールを起動できません。\r\n\r\n※") + program + QStringLiteral("\r\n")
                            + cause,
                        this);
        return;
    }
    QObject::connect(tool, &QProcess::finished, tool, &QObject::deleteLater);
    serviceTool() = tool;
}

bool TF_main::ServiceToolRunning() { return serviceTool() && serviceTool()->state() != QProcess::NotRunning; }

void TF_main::WaitForServiceTool()
{
    if (!ServiceToolRunning()) return;
    // The system ending the session ends the wait (and the tool with it).
    bool ending = false;
    QObject context;
    QObject::connect(TerminationSignals::Instance(), &TerminationSignals::Received, &context, [&] { ending = true; });
    MainWait::until([&] { return ending || !ServiceToolRunning(); });
}

void TF_main::A_CLOSEExecute() { close(); }

void TF_main::DataReplaced()
{
    // Every figure shown so far belongs to the database that went: each
    // report's flag is set, and each open window shows the new data now.
    if (DM_db_m) DM_db_m->MODIFY_FLG_ON();
    for (QMdiSubWindow *s : m_mdi->subWindowList())
        if (auto *child = qobject_cast<TMdiChild *>(s->widget())) child->DataReplaced();
}

void TF_main::WMUser()
{
    if (isMinimized()) showNormal();
}

// ---- Child windows -------------------------------------------------------------------

void TF_main::subWindowActivated(QMdiSubWindow *sub)
{
    // A window closed from code while the main thread waits for the server
    // activates another one there: the change is taken once the wait is
    // over, for the window active then (its refresh reads the database).
    if (MainWait::waiting()) {
        MainWait::afterWaits(this, [this] { subWindowActivated(m_mdi->activeSubWindow()); });
        return;
    }
    auto *child = sub ? qobject_cast<TMdiChild *>(sub->widget()) : nullptr;
    if (child == m_activeChild) return;
    // Only a child that loses the focus to another child stops its shortcuts.
    if (m_activeChild && child) m_activeChild->Deactivated();
    m_activeChild = child;
    if (child) child->Activated();
}

void TF_main::tileRows()
{
    QList<QMdiSubWindow *> subs;
    for (QMdiSubWindow *s : m_mdi->subWindowList())
        if (s->isVisible() && !s->isMinimized()) subs << s;
    if (subs.isEmpty()) return;
    const QRect area = m_mdi->viewport()->rect();
    const int h = area.height() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(0, i * h, area.width(), h);
    }
}

void TF_main::tileColumns()
{
    QList<QMdiSubWindow *> subs;
    for (QMdiSubWindow *s : m_mdi->subWindowList())
        if (s->isVisible() && !s->isMinimized()) subs << s;
    if (subs.isEmpty()) return;
    const QRect area = m_mdi->viewport()->rect();
    const int w = area.width() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(i * w, 0, w, area.height());
    }
}

void TF_main::minimizeAll()
{
    for (QMdiSubWindow *s : m_mdi->subWindowList()) s->showMinimized();
}

void TF_main::arrangeIcons()
{
    const QRect area = m_mdi->viewport()->rect();
    int x = 0, y = area.bottom();
    for (QMdiSubWindow *s : m_mdi->subWindowList()) {
        if (!s->isMinimized()) continue;
        const QSize sz = s->size();
        if (x > 0 && x + sz.width() > area.width()) {
            x = 0;
            y -= sz.height();
        }
        s->move(x, y - sz.height() + 1);
        x += sz.width();
    }
}

// ---- Shut-down ---------------------------------------------------------------------------

void TF_main::EndUnattended()
{
    Prompter::setUnattended(true);
    if (m_endTimer) return;
    // One window at a time, each in its own turn of the event loop, so that
    // the modal loop of a closed dialog has ended before the next step.
    m_endTimer = new QTimer(this);
    m_endTimer->setInterval(10);
    connect(m_endTimer, &QTimer::timeout, this, &TF_main::endUnattendedStep);
    m_endTimer->start();
}

void TF_main::endUnattendedStep()
{
    // A wait for the server (bounded by its watch) ends first: what waits
    // belongs to the window it would close.
    if (MainWait::waiting()) return;
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    // What opened over a running backup, a restore or the shut-down itself
    // closes too (a box telling that the automatic backup failed, a file
    // dialog); the window whose work the busy window shows is not closed
    // under it.
    if (QWidget *modal = QApplication::activeModalWidget();
        modal && modal != this && !(F_close && modal == F_close->parentWidget())) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!modal->close() && dialog) dialog->reject();
        if (!dialog && modal->isVisible()) modal->hide();
        return;
    }
    // A backup, a restore or the shut-down itself is running: it finishes
    // first (a busy window that was closed shows nothing running).
    if (F_close && F_close->isVisible()) return;
    // Some step still waits in a loop of its own (a pause, a dialog about to
    // open): the main window closes once only the program's own loop runs.
    if (thread()->loopLevel() > 1 || MainWait::waiting()) return;
    if (isVisible()) close();
    // The timer keeps going until the loop has ended, closing whatever
    // might still open.
    QCoreApplication::quit();
}

void TF_main::closeEvent(QCloseEvent *e)
{
    if (m_shutDown) {
        e->accept();
        return;
    }
    m_shutDown = true;

    // The children close from the bottom of the stack up, so the active one closes last.
    const auto subs = m_mdi->subWindowList(QMdiArea::StackingOrder);
    for (QMdiSubWindow *s : subs) {
        QPointer<QMdiSubWindow> p(s);
        if (p) p->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    F_close = new TF_close(this);
    setEnabled(false);
    F_close->show();
    F_close->repaint();
    auto step = [this](const QString &text) {
        if (F_close) F_close->SetText(text);
        emit ShutdownStep(text);
    };

    try {
        if (DM_p->AUTO_BACKUP && A_BACKUP->isEnabled() && DM_db_m && DM_db_m->SQLC_DB.isOpen() && !DM_p->DB_ERROR_FLG) {
            step(QStringLiteral("データベースバックアップ中．．．"));
            A_AUTO_BACKUP->trigger();
        }
        step(QStringLiteral("データベース切断中．．．"));

        TRegistry r;
        r.OpenKey(DM_p->REG_KEY + QStringLiteral("\\Fmain"), true);
        if (isMaximized()) {
            r.WriteString(QStringLiteral("State"), QStringLiteral("wsMaximized"));
        } else {
            r.WriteInteger(QStringLiteral("Top"), y());
            r.WriteInteger(QStringLiteral("Left"), x());
            r.WriteInteger(QStringLiteral("Width"), width());
            r.WriteInteger(QStringLiteral("Height"), height());
            r.WriteString(QStringLiteral("State"), QStringLiteral("wsNormal"));
        }
        r.CloseKey();

        if (DM_db_m && DM_db_m->SQLC_DB.isOpen()) {
            Timing::pause(500);
            // On a silent network the detach is given up like any call: the
            // program ends all the same, and says what it could not do.
            if (!DM_db_m->SQLC_DB.close()) Prompter::warn(Connection::detachUnansweredText(), this);
        }
    } catch (const std::exception &) {
        // Shut-down goes on to its end whatever fails.
    }

    if (F_close) F_close->close();
    setEnabled(true);
    e->accept();
}
