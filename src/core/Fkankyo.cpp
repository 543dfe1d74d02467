/*
 * Builds the tabbed settings dialog, fills it from DM_p and on OK saves the values. FormShow
 * copies DM_p into the widgets, and edits then live in the widgets until Button1Click has checked
 * them. storeInto collects the widgets into a temporary TDM_p, writeRegistry writes that one
 * inside a batch, and only after the commit does storeInto run again on DM_p. Two actions do not
 * wait for OK: the custom colours go to DM_p after each colour choice, and the grid reset deletes
 * its files at once.
 */
#include "core/WaitCursor.h"
#include "core/Fkankyo.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "platform/TRegistry.h"

#include <optional>

// Set by the constructor to the newest dialog and cleared by the destructor, so it is null while
// no dialog exists.
TF_kankyo *F_kankyo = nullptr;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption, const char *hint = nullptr)
{
    auto *c = new QCheckBox(s(caption), parent);
    c->setObjectName(QLatin1String(name));
    if (hint) c->setToolTip(s(hint));
    return c;
}

QComboBox *dropDown(QWidget *parent, const char *name, const QStringList &items, const char *hint = nullptr)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    if (hint) c->setToolTip(s(hint));
    return c;
}

// Sets only the look and the hint. The restriction to digits comes from the event filter that the
// constructor installs, so a new digit field has to be added to that loop as well.
QLineEdit *digitEdit(QWidget *parent, const char *name, const char *hint)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setToolTip(s(hint));
    return e;
}

QLabel *label(QWidget *parent, const char *caption, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(s(caption), parent);
    if (buddy) l->setBuddy(buddy);
    return l;
}

// Surrounding blanks are allowed, so " 12 " passes; an empty text, "1a" or a number too large for
// int fails.
bool isInteger(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

// Colour references of the custom colour list: "ColorA=E0E1FC" <-> BBGGRR.
int refOfEntry(const QString &entry)
{
    // The part after "=" is read as hexadecimal: "ColorA=E0E1FC" gives blue E0, green E1 and red
    // FC. An entry without "=" or with other characters gives white.
    bool ok = false;
    const int v = entry.section(QLatin1Char('='), 1).toInt(&ok, 16);
    return ok ? v : 0xFFFFFF;
}

// Masks to 24 bits and pads to six digits, so 255 (pure red) becomes "0000FF" and refOfEntry reads
// the same value back.
QString entryText(int colorRef) { return QStringLiteral("%1").arg(colorRef & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

// Loads DM_p's custom colours into the colour dialog and back.
void loadCustomColors()
{
    // The colour dialog's slots are global to the program, so a short list fills the remaining
    // slots with white instead of leaving earlier colours in them.
    const QStringList &list = DM_p->CustomColors;
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
        const int ref = i < list.size() ? refOfEntry(list.at(i)) : 0xFFFFFF;
        QColorDialog::setCustomColor(i, TDM_p::toColor(ref));
    }
}

// Rebuilds the whole list with 16 entries, ColorA to ColorP ('A' + 15). The order matters, because
// loadCustomColors goes by position and does not look at the names.
void storeCustomColors()
{
    QStringList list;
    for (int i = 0; i < 16; ++i) {
        const int ref = i < QColorDialog::customCount() ? TDM_p::toColorRef(QColorDialog::customColor(i)) : 0xFFFFFF;
        list << QStringLiteral("Color") + QChar(u'A' + i) + QLatin1Char('=') + entryText(ref);
    }
    DM_p->CustomColors = list;
}

// Rewrites the installation folder of a stored path for the chosen word size.
QString pathForOs(QString path, bool bit64)
{
    // With bit64, "C:\Program Files\App" becomes "C:\Program Files (x86)\App", otherwise the
    // reverse. The separator on both sides keeps the plain name from matching inside the "(x86)"
    // one, so a path that is already right stays unchanged when it is saved again. Both kinds of
    // slash are handled, and a path outside these folders passes through as it is.
    for (const QChar sep : {QLatin1Char('\\'), QLatin1Char('/')}) {
        const QString plain = sep + QStringLiteral("Program Files") + sep;
        const QString x86 = sep + QStringLiteral("Program Files (x86)") + sep;
        if (bit64)
            path.replace(plain, x86);
        else
            path.replace(x86, plain);
    }
    return path;
}

// Turns a failed open into a RegistryError, so that writeRegistry stops there and Button1Click
// skips the commit.
void openKey(TRegistry &reg, const QString &key)
{
    if (!reg.OpenKey(key, true)) throw RegistryError(QStringLiteral("キーを開けません: ") + key);
}

} // namespace

// While these two are empty, the click handlers use the Qt dialogs.
std::function<bool(QColor &, QWidget *)> TF_kankyo::ColorChooser;
std::function<QString(QWidget *)> TF_kankyo::FolderChooser;

// ---- TColorPanel -------------------------------------------------------------

TColorPanel::TColorPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // A child widget does not paint its own background by default; without this the colour that
    // setColorRef puts into the palette would not show.
    setAutoFillBackground(true);
    setFixedSize(41, 21);
    setCursor(Qt::PointingHandCursor);
}

// Keeps the number as given next to the palette, so colorRef() returns exactly what was set, with
// no way back through QColor.
void TColorPanel::setColorRef(int colorRef)
{
    m_ref = colorRef;
    QPalette p = palette();
    p.setColor(QPalette::Window, TDM_p::toColor(colorRef));
    setPalette(p);
    update();
}

// The signal comes on the press, not on the release, and for any mouse button.
void TColorPanel::mousePressEvent(QMouseEvent *e)
{
    QFrame::mousePressEvent(e);
    emit clicked();
}

// ---- TF_kankyo -----------------------------------------------------------------

TF_kankyo::TF_kankyo(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_kankyo"));
    setWindowTitle(s("環境設定"));
    F_kankyo = this;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages are made without a parent; addTab hands them to the tab widget, which then deletes
    // them.
    TS_DISPLAY = new QWidget;
    TS_BACKUP = new QWidget;
    TS_SERVER = new QWidget;
    PageControl1->addTab(TS_DISPLAY, s("表示(&V)"));
    PageControl1->addTab(TS_BACKUP, s("バックアップ(&B)"));
    PageControl1->addTab(TS_SERVER, s("サーバ(&S)"));

    // ---- Page "表示" ----
    auto *gDisplay = new QGroupBox(s(" 表示 "), TS_DISPLAY);
    CB_AUTO_LIST = checkBox(gDisplay, "CB_AUTO_LIST", "未入力の項目はリストを自動的に表示する(&L)",
                            "未入力の項目はリストを自動的に表示します。");
    CB_HINT = checkBox(gDisplay, "CB_HINT", "ヒントを表示する(&H)", "各画面でのヒントの表示を切り替えます。");
    CB_GRID = checkBox(gDisplay, "CB_GRID", "グリッドの状態を保存する(&G)", "グリッドの各列の位置や幅を保存します。");
    CB_REFRESH = checkBox(gDisplay, "CB_REFRESH", "画面切替時にデータを自動的に更新する(&R)",
                          "集計画面等で画面を切り替えた時、自動的に再集計するか選択します。");
    CB_EKDATA = checkBox(gDisplay, "CB_EKDATA", "起動時にデータ選択ダイアログを表示する(&U)",
                         "サンプルデータと入力用データを切り替える画面を表示するか選択します。");
    CB_ENTER_COPY = checkBox(gDisplay, "CB_ENTER_COPY", "Enterキーで直前の項目を複写する(&C)");
    // Hidden, but FormShow still loads it and storeInto still reads it, so the stored setting
    // survives an OK. The same holds for P_C_APPEND_RECORD further down.
    CB_ENTER_COPY->setVisible(false);
    // The order of the items counts: FormShow selects by index, 0 for 登録順, while storeInto saves
    // the text of the selected item.
    CB_ORDER = dropDown(gDisplay, "CB_ORDER", {s("登録順"), s("コードNo順")});
    L_ORDER = label(gDisplay, "一覧の並び順(&O)", CB_ORDER);
    CB_ORDER->setVisible(false);
    L_ORDER->setVisible(false);
    Button4 = new QPushButton(s("グリッドの初期化(&L)"), gDisplay);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setToolTip(s("グリッドの表示を初期化します。"));
    {
        auto *l = new QVBoxLayout(gDisplay);
        for (QWidget *w : {static_cast<QWidget *>(CB_AUTO_LIST), static_cast<QWidget *>(CB_HINT),
                           static_cast<QWidget *>(CB_GRID), static_cast<QWidget *>(CB_REFRESH),
                           static_cast<QWidget *>(CB_EKDATA), static_cast<QWidget *>(CB_ENTER_COPY)})
            l->addWidget(w);
        auto *order = new QHBoxLayout;
        order->addWidget(L_ORDER);
        order->addWidget(CB_ORDER);
        order->addStretch();
        l->addLayout(order);
        auto *b = new QHBoxLayout;
        b->addStretch();
        b->addWidget(Button4);
        l->addLayout(b);
    }

    auto *gColor = new QGroupBox(s(" 色 "), TS_DISPLAY);
    // All colour panels share the slot P_C_119Click, which finds the clicked one through sender().
    // A new panel made here needs no handler of its own, only its lines in FormShow, Button3Click,
    // storeInto and writeRegistry.
    auto swatch = [gColor, this](const char *name) {
        auto *p = new TColorPanel(gColor);
        p->setObjectName(QLatin1String(name));
        connect(p, &TColorPanel::clicked, this, &TF_kankyo::P_C_119Click);
        return p;
    };
    P_C_TITLE_FROM = swatch("P_C_TITLE_FROM");
    P_C_TITLE = swatch("P_C_TITLE");
    P_C_TITLE_FONT = swatch("P_C_TITLE_FONT");
    P_C_119 = swatch("P_C_119");
    P_C_201 = swatch("P_C_201");
    P_C_READONLY = swatch("P_C_READONLY");
    P_C_APPEND_RECORD = swatch("P_C_APPEND_RECORD");
    Button3 = new QPushButton(s("色の初期化(&I)"), gColor);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setToolTip(s("設定した色を初期化します。"));
    {
        auto *g = new QGridLayout(gColor);
        const struct {
            const char *caption;
            TColorPanel *panel;
        } cells[] = {{"タイトル（上端）", P_C_TITLE_FROM}, {"タイトル（下端）", P_C_TITLE},
                     {"タイトル（文字）", P_C_TITLE_FONT}, {"グリッド", P_C_119},
                     {"入力欄", P_C_201},                 {"編集不可欄", P_C_READONLY}};
        // Three cells to a row, each taking two grid columns, label then panel. For i = 4 that is
        // row 1, with the label in column 2 and the panel in column 3.
        for (int i = 0; i < 6; ++i) {
            g->addWidget(label(gColor, cells[i].caption), i / 3, (i % 3) * 2);
            g->addWidget(cells[i].panel, i / 3, (i % 3) * 2 + 1);
        }
        auto *lAppend = label(gColor, "追加行");
        g->addWidget(lAppend, 2, 0);
        g->addWidget(P_C_APPEND_RECORD, 2, 1);
        lAppend->setVisible(false);
        P_C_APPEND_RECORD->setVisible(false);
        g->addWidget(Button3, 3, 4, 1, 2, Qt::AlignRight);
    }
    {
        auto *l = new QVBoxLayout(TS_DISPLAY);
        l->addWidget(gDisplay);
        l->addWidget(gColor);
        l->addStretch();
    }

    // ---- Page "バックアップ" ----
    auto *gBackup = new QGroupBox(s(" バックアップ "), TS_BACKUP);
    CB_BACKUP = checkBox(gBackup, "CB_BACKUP", "システム終了時に自動バックアップを行う(&A)");
    VNE_MAX_SU = digitEdit(gBackup, "VNE_MAX_SU", "自動バックアップで作成するバックアップ数を入力します。");
    VNE_MAX_SU->setMaximumWidth(60);
    E_BACKUP_PATH = new DbButtonEdit(gBackup);
    E_BACKUP_PATH->setObjectName(QStringLiteral("E_BACKUP_PATH"));
    E_BACKUP_PATH->setToolTip(s("バックアップファイルの保存先フォルダを選択します。"));
    connect(E_BACKUP_PATH, &DbButtonEdit::buttonClicked, this, &TF_kankyo::E_BACKUP_PATHButtonClick);
    // These captions are also the stored values: storeInto saves the text and FormShow compares
    // with the same strings. A caption changed here has to be changed there too.
    CB_AUTOBACKUPDISPLAY = dropDown(gBackup, "CB_AUTOBACKUPDISPLAY", {s("表示"), s("最小化"), s("非表示")},
                                    "バックアップ画面の表示・非表示を選択します。");
    {
        auto *g = new QGridLayout(gBackup);
        g->addWidget(CB_BACKUP, 0, 0, 1, 3);
        g->addWidget(label(gBackup, "作成数(&C)", VNE_MAX_SU), 1, 0);
        auto *count = new QHBoxLayout;
        count->addWidget(VNE_MAX_SU);
        count->addWidget(label(gBackup, "個"));
        count->addStretch();
        g->addLayout(count, 1, 1);
        g->addWidget(label(gBackup, "保存先(&F)", E_BACKUP_PATH), 2, 0);
        g->addWidget(E_BACKUP_PATH, 2, 1);
        g->addWidget(label(gBackup, "画面(&D)", CB_AUTOBACKUPDISPLAY), 3, 0);
        g->addWidget(CB_AUTOBACKUPDISPLAY, 3, 1, Qt::AlignLeft);
        auto *l = new QVBoxLayout(TS_BACKUP);
        l->addWidget(gBackup);
        l->addStretch();
    }

    // ---- Page "サーバ" ----
    auto *gServer = new QGroupBox(s(" サーバ "), TS_SERVER);
    // Index 1 means the IP address in FormShow, Button1Click and storeInto, so the items must keep
    // this order.
    CB_CONNECT = dropDown(gServer, "CB_CONNECT", {s("コンピュータ名"), s("IPアドレス")}, "サーバの指定方法を選択します。");
    CB_SV_NAME = dropDown(gServer, "CB_SV_NAME", {QStringLiteral("localhost")}, "サーバのコンピュータ名を入力します。");
    // Any name can be typed, not just the listed one. FormShow relies on this too, since
    // setEditText has no effect on a combo box that is not editable.
    CB_SV_NAME->setEditable(true);
    VNE_IP1 = digitEdit(gServer, "VNE_IP1", "サーバのIPアドレスを入力します。");
    VNE_IP2 = digitEdit(gServer, "VNE_IP2", "サーバのIPアドレスを入力します。");
    VNE_IP3 = digitEdit(gServer, "VNE_IP3", "サーバのIPアドレスを入力します。");
    VNE_IP4 = digitEdit(gServer, "VNE_IP4", "サーバのIPアドレスを入力します。");
    CB_OS = dropDown(gServer, "CB_OS", {QStringLiteral("32bit"), QStringLiteral("64bit")}, "OSを選択します。");
    CB_PROTOCOL = dropDown(gServer, "CB_PROTOCOL", {QStringLiteral("TCP"), QStringLiteral("NamedPipe")},
                           "接続プロトコルを選択します。");
    L_PROTOCOL = label(gServer, "プロトコル(&P)", CB_PROTOCOL);
    L_PROTOCOL->setObjectName(QStringLiteral("L_PROTOCOL"));
    // Shown only when F1 is pressed on the server page, see FormKeyDown. The protocol is loaded
    // and saved whether it is visible or not.
    L_PROTOCOL->setVisible(false);
    CB_PROTOCOL->setVisible(false);
    {
        auto *g = new QGridLayout(gServer);
        g->addWidget(label(gServer, "指定(&M)", CB_CONNECT), 0, 0);
        g->addWidget(CB_CONNECT, 0, 1, Qt::AlignLeft);
        g->addWidget(label(gServer, "コンピュータ名(&N)", CB_SV_NAME), 1, 0);
        g->addWidget(CB_SV_NAME, 1, 1);
        g->addWidget(label(gServer, "IPアドレス(&A)", VNE_IP1), 2, 0);
        auto *ip = new QHBoxLayout;
        for (QLineEdit *e : {VNE_IP1, VNE_IP2, VNE_IP3, VNE_IP4}) {
            e->setMaximumWidth(48);
            if (e != VNE_IP1) ip->addWidget(label(gServer, "．"));
            ip->addWidget(e);
        }
        ip->addStretch();
        g->addLayout(ip, 2, 1);
        g->addWidget(label(gServer, "OS(&O)", CB_OS), 3, 0);
        g->addWidget(CB_OS, 3, 1, Qt::AlignLeft);
        g->addWidget(L_PROTOCOL, 4, 0);
        g->addWidget(CB_PROTOCOL, 4, 1, Qt::AlignLeft);
        auto *l = new QVBoxLayout(TS_SERVER);
        l->addWidget(gServer);
        l->addStretch();
    }

    // Every input of the backup and server pages has the input method closed.
    for (QWidget *w : {static_cast<QWidget *>(VNE_MAX_SU), static_cast<QWidget *>(E_BACKUP_PATH),
                       static_cast<QWidget *>(CB_AUTOBACKUPDISPLAY), static_cast<QWidget *>(CB_BACKUP),
                       static_cast<QWidget *>(CB_CONNECT), static_cast<QWidget *>(CB_SV_NAME),
                       static_cast<QWidget *>(VNE_IP1), static_cast<QWidget *>(VNE_IP2),
                       static_cast<QWidget *>(VNE_IP3), static_cast<QWidget *>(VNE_IP4),
                       static_cast<QWidget *>(CB_OS), static_cast<QWidget *>(CB_PROTOCOL)})
        WindowConventions::setImeMode(w, imClose);
    // Digits only in the count and the address parts.
    for (QLineEdit *e : {VNE_MAX_SU, VNE_IP1, VNE_IP2, VNE_IP3, VNE_IP4}) e->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(s("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter moves between fields; it never presses a button by itself.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TF_kankyo::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TF_kankyo::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TF_kankyo::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TF_kankyo::Button4Click);

    WindowConventions::setKeyPreview(this, true);
    // Has to come after all widgets are created, since it writes to nearly every one of them
    // through the member pointers.
    FormShow();
}

TF_kankyo::~TF_kankyo()
{
    // If a second dialog has been created meanwhile, the pointer belongs to that one and must
    // stay.
    if (F_kankyo == this) F_kankyo = nullptr;
}

void TF_kankyo::FormShow()
{
    // Without DM_p the widgets keep what the constructor gave them, and Button1Click does nothing
    // either.
    if (!DM_p) return;
    const TDM_p &d = *DM_p;
    WindowConventions::setShowHint(this, d.SHOW_HINT);
    CB_AUTO_LIST->setChecked(d.AUTO_LIST);
    CB_HINT->setChecked(d.SHOW_HINT);
    CB_GRID->setChecked(d.GRID_SAVE);
    CB_REFRESH->setChecked(d.AUTO_REFRESH);
    CB_EKDATA->setChecked(d.DataSelectFlg);
    CB_ENTER_COPY->setChecked(d.ENTER_KEY_COPY);
    CB_BACKUP->setChecked(d.AUTO_BACKUP);

    P_C_TITLE->setColorRef(d.TITLE_COLOR);
    P_C_TITLE_FROM->setColorRef(d.TITLE_FROM_COLOR);
    P_C_TITLE_FONT->setColorRef(d.TITLE_FONT_COLOR);
    P_C_READONLY->setColorRef(d.READ_ONLY_COLOR);
    P_C_119->setColorRef(d.GRID_COLOR);
    P_C_201->setColorRef(d.ENTER_COLOR);
    P_C_APPEND_RECORD->setColorRef(d.APPEND_RECORD_COLOR);

    // Here and in the choices below, a stored text that is not recognised selects the last item. A
    // protocol other than "TCP" shows as NamedPipe, and the next OK stores it that way.
    CB_PROTOCOL->setCurrentIndex(d.SV_PROTOCOL == QLatin1String("TCP") ? 0 : 1);
    CB_CONNECT->setCurrentIndex(d.SV_CONNECT == QLatin1String("NAME") ? 0 : 1);
    // Sets only the edit line, so the name need not be in the list; storeInto reads it back with
    // currentText.
    CB_SV_NAME->setEditText(d.SV_NAME);
    VNE_IP1->setText(d.SV_IP1);
    VNE_IP2->setText(d.SV_IP2);
    VNE_IP3->setText(d.SV_IP3);
    VNE_IP4->setText(d.SV_IP4);
    CB_OS->setCurrentIndex(d.OS_BIT == QLatin1String("32bit") ? 0 : 1);
    E_BACKUP_PATH->setText(d.BACKUP_PATH);
    VNE_MAX_SU->setText(QString::number(d.BACKUP_COUNT_MAX));
    CB_ORDER->setCurrentIndex(d.SORT_ORDER == s("登録順") ? 0 : 1);
    const QString disp = d.AUTO_BACKUP_DISPLAY;
    CB_AUTOBACKUPDISPLAY->setCurrentIndex(disp == s("表示") ? 0 : disp == s("最小化") ? 1 : 2);
}

void TF_kankyo::P_C_119Click()
{
    // sender() is null when the slot is called directly instead of through a panel's signal, and
    // then nothing happens.
    auto *panel = qobject_cast<TColorPanel *>(sender());
    if (!panel || !DM_p) return;
    QColor c = TDM_p::toColor(panel->colorRef());
    loadCustomColors();
    bool chosen = false;
    if (ColorChooser) {
        chosen = ColorChooser(c, this);
    } else {
        // getColor returns an invalid colour when the user cancels, so c is overwritten only after
        // a real choice.
        const QColor picked = QColorDialog::getColor(c, this);
        chosen = picked.isValid();
        if (chosen) c = picked;
    }
    // The custom colours defined in the colour dialog stay for this run.
    storeCustomColors();
    if (!chosen) return;
    repaint();
    panel->setColorRef(TDM_p::toColorRef(c));
}

void TF_kankyo::Button3Click()
{
    // Changes only the panels. DM_p and the settings file get these colours on OK, and Cancel
    // drops them.
    P_C_TITLE->setColorRef(5066061);
    P_C_TITLE_FROM->setColorRef(8421504);
    P_C_TITLE_FONT->setColorRef(16777215);
    P_C_READONLY->setColorRef(15263976);
    P_C_119->setColorRef(14215166);
    P_C_201->setColorRef(11927032);
    P_C_APPEND_RECORD->setColorRef(15659007);
}

void TF_kankyo::EnumFiles(const QString &folder, QStringList &list)
{
    // Appends to the list and leaves it alone when the folder does not exist. The names carry no
    // path, so the caller has to join them with the folder.
    const QDir dir(folder);
    if (!dir.exists()) return;
    // Hidden and system files have to be asked for, as entryList leaves them out by default.
    // Subfolders are not entered.
    list << dir.entryList(QStringList{QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void TF_kankyo::Button4Click()
{
    if (Prompter::ask(Prompter::Confirmation, s("グリッドの設定を初期化してよろしいですか？"), Prompter::YesNo, this)
        != Prompter::AnswerYes)
        return;
    repaint();
    WaitCursor wait;
    const QString folder = DM_p ? DM_p->GRID_PATH : QString();
    // This test matters: QDir takes an empty path as the current working directory, and the loop
    // below would then delete the files there.
    if (!folder.isEmpty()) {
        QStringList files;
        EnumFiles(folder, files);
        const QDir dir(folder);
        for (const QString &f : files) QFile::remove(dir.filePath(f));   // failures ignored
    }
    wait.restore();
}

void TF_kankyo::E_BACKUP_PATHButtonClick()
{
    QString folder;
    if (FolderChooser) {
        folder = FolderChooser(this);
    } else {
        // The desktop is only where the browser starts. If its location is unknown, a message is
        // shown and the stored folder stays.
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (desktop.isEmpty()) {
            Prompter::plain(QStringLiteral("FolderLocationGetError"), this);
            return;
        }
        folder = QFileDialog::getExistingDirectory(this, s("フォルダの選択"), desktop);
    }
    // An empty result means the user cancelled, and the old path is kept. On Windows the
    // backslashes become "/", so the path is stored in that form.
    if (!folder.isEmpty()) E_BACKUP_PATH->setText(QDir::fromNativeSeparators(folder));
}

void TF_kankyo::keyPressEvent(QKeyEvent *e)
{
    FormKeyDown(e);
    if (!e->isAccepted()) QDialog::keyPressEvent(e);
}

void TF_kankyo::FormKeyDown(QKeyEvent *e)
{
    // A key event arrives accepted. Ignoring it first means that keyPressEvent finds it accepted
    // only if it was handled here; otherwise QDialog would not get Escape and the other keys.
    e->ignore();
    // Nothing hides the two again, so they stay visible as long as this dialog exists.
    if (e->key() == Qt::Key_F1 && PageControl1->currentWidget() == TS_SERVER) {
        L_PROTOCOL->setVisible(true);
        CB_PROTOCOL->setVisible(true);
        e->accept();
    }
}

// Returning true makes eventFilter swallow the key. "5" (0x35) passes and "-" (0x2D) is discarded;
// Backspace (0x08) and Enter (0x0D) lie below 0x20, and arrow keys carry no text. Pasted text does
// not come through here as typed characters, so the number checks in Button1Click are still
// needed.
bool TF_kankyo::FormKeyPress(QObject *, QKeyEvent *e)
{
    // Every typed character but the digits and Backspace is discarded;
    // control keys (Enter, Tab, Escape, shortcuts) pass on.
    for (const QChar ch : e->text())
        if (ch.unicode() >= 0x20 && (ch < QLatin1Char('0') || ch > QLatin1Char('9'))) return true;
    return false;
}

bool TF_kankyo::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) return FormKeyPress(obj, static_cast<QKeyEvent *>(e));
    if (e->type() == QEvent::InputMethod) return true;   // no composed text in digit fields
    return QDialog::eventFilter(obj, e);
}

// The page comes to the front first, because a field on a hidden page cannot take the keyboard
// focus, and the user sees the field in question behind the message. focus may be null when no
// single field is to blame. The result is false in every case.
bool TF_kankyo::refuse(QWidget *page, QWidget *focus, const QString &text)
{
    PageControl1->setCurrentWidget(page);
    if (focus) focus->setFocus();
    Prompter::warn(text, this);
    repaint();
    return false;
}

void TF_kankyo::Button1Click()
{
    if (!DM_p) return;
    // All checks come before the first write, and each failure leaves the dialog open. The state
    // of CB_BACKUP is not looked at: the folder and the count are required even with the automatic
    // backup switched off.
    const QString backupPath = E_BACKUP_PATH->text();
    if (backupPath.isEmpty()) {
        refuse(TS_BACKUP, E_BACKUP_PATH, s("自動バックアップファイルの保存先フォルダを入力してください。"));
        return;
    }
    if (!TDM_p::BackupFolderReady(backupPath)) {
        refuse(TS_BACKUP, E_BACKUP_PATH, s("自動バックアップファイルの保存先フォルダが存在しません。"));
        return;
    }
    bool countOk = false;
    const int count = VNE_MAX_SU->text().trimmed().toInt(&countOk);
    // A text of "0" converts without error, so zero needs its own test beside countOk.
    if (!countOk || count == 0) {
        refuse(TS_BACKUP, VNE_MAX_SU, s("自動バックアップファイルの作成数を入力してください。"));
        return;
    }
    // Only the chosen way of reaching the server is checked. The values of the other way are
    // stored as they stand, even when empty.
    const bool byIp = CB_CONNECT->currentIndex() == 1;
    if (byIp && !(isInteger(VNE_IP1->text()) && isInteger(VNE_IP2->text()) && isInteger(VNE_IP3->text())
                  && isInteger(VNE_IP4->text()))) {
        // The four parts are tested together, so it is not known which one failed and no field
        // gets the focus.
        refuse(TS_SERVER, nullptr, s("IPアドレスが不正です。"));
        return;
    }
    if (!byIp && CB_SV_NAME->currentText().isEmpty()) {
        refuse(TS_SERVER, CB_SV_NAME, s("コンピュータ名を入力してください。"));
        return;
    }

    // The settings are written first, as one new file; they take effect
    // only once it is written. A settings file that could not be written
    // leaves both the file and the settings as they were, and the dialog open.
    TDM_p staged;
    // storeInto sets every member that writeRegistry reads from its first argument. Other members
    // of staged do not hold the running settings, which is why DB_PATH is passed separately and
    // the key names and custom colours are taken from DM_p. A new setting has to go into both
    // methods.
    storeInto(staged);
    QString kept;
    try {
        // Must exist before writeRegistry starts. When a RegistryError is thrown, control leaves
        // this block before commit and DM_p is not touched.
        TRegistry::Batch batch;
        writeRegistry(staged, DM_p->DB_PATH);
        kept = batch.commit();
    } catch (const RegistryError &e) {
        Prompter::error(QString::fromUtf8(e.what()) + s("\r\n\r\n設定は変更していません。"), this);
        repaint();
        return;
    }
    // Reads the same widgets as for staged, so DM_p now holds the values that were just written.
    storeInto(*DM_p);
    // A settings file the start-up held (damaged, in another form, without
    // its database) has been written anew; the old one stays beside it.
    if (!kept.isEmpty())
        Prompter::info(s("設定ファイルを書き直しました。\r\n\r\n※") + TRegistry::storeFile()
                           + s("\r\n\r\n元のファイルは次の名前で残しています：\r\n　") + kept,
                       this);
    accept();
}

// The dialog's values into the settings the OK sets.
void TF_kankyo::storeInto(TDM_p &d) const
{
    const bool byIp = CB_CONNECT->currentIndex() == 1;
    // The settings are kept as text, not as an index, and the strings must match the ones FormShow
    // compares with.
    d.SV_PROTOCOL = CB_PROTOCOL->currentIndex() == 1 ? QStringLiteral("NamedPipe") : QStringLiteral("TCP");
    d.SV_CONNECT = byIp ? QStringLiteral("IP") : QStringLiteral("NAME");
    d.SV_NAME = CB_SV_NAME->currentText();
    d.SV_IP1 = VNE_IP1->text();
    d.SV_IP2 = VNE_IP2->text();
    d.SV_IP3 = VNE_IP3->text();
    d.SV_IP4 = VNE_IP4->text();
    d.OS_BIT = CB_OS->currentIndex() == 1 ? QStringLiteral("64bit") : QStringLiteral("32bit");
    d.AUTO_BACKUP = CB_BACKUP->isChecked();
    d.BACKUP_PATH = E_BACKUP_PATH->text();
    // Button1Click has already checked that this converts; a text that does not would become 0
    // here.
    d.BACKUP_COUNT_MAX = VNE_MAX_SU->text().trimmed().toInt();
    d.AUTO_BACKUP_DISPLAY = CB_AUTOBACKUPDISPLAY->currentText();
    d.SHOW_HINT = CB_HINT->isChecked();
    d.AUTO_REFRESH = CB_REFRESH->isChecked();
    d.GRID_SAVE = CB_GRID->isChecked();
    d.ENTER_KEY_COPY = CB_ENTER_COPY->isChecked();
    d.DataSelectFlg = CB_EKDATA->isChecked();
    d.AUTO_LIST = CB_AUTO_LIST->isChecked();
    d.TITLE_COLOR = P_C_TITLE->colorRef();
    d.TITLE_FROM_COLOR = P_C_TITLE_FROM->colorRef();
    d.TITLE_FONT_COLOR = P_C_TITLE_FONT->colorRef();
    d.READ_ONLY_COLOR = P_C_READONLY->colorRef();
    d.GRID_COLOR = P_C_119->colorRef();
    d.ENTER_COLOR = P_C_201->colorRef();
    d.APPEND_RECORD_COLOR = P_C_APPEND_RECORD->colorRef();
    d.SORT_ORDER = CB_ORDER->currentText();
}

// Writes three keys in turn: Path, Kankyo and PColor. The values come from d, but DM_p must not be
// null, since it gives the key names and the custom colours. A RegistryError is left to the
// caller, apart from the read of SAMPLEPath.
void TF_kankyo::writeRegistry(const TDM_p &d, const QString &dbPath)
{
    TRegistry reg;

    openKey(reg, DM_p->RegKey(QStringLiteral("Path")));
    reg.WriteString(QStringLiteral("SV_PROTOCOL"), d.SV_PROTOCOL);
    reg.WriteString(QStringLiteral("SV_CONNECT"), d.SV_CONNECT);
    reg.WriteString(QStringLiteral("SV_NAME"), d.SV_NAME);
    reg.WriteString(QStringLiteral("SV_IP1"), d.SV_IP1);
    reg.WriteString(QStringLiteral("SV_IP2"), d.SV_IP2);
    reg.WriteString(QStringLiteral("SV_IP3"), d.SV_IP3);
    reg.WriteString(QStringLiteral("SV_IP4"), d.SV_IP4);
    reg.WriteString(QStringLiteral("OS_BIT"), d.OS_BIT);
    // The chosen word size also decides the folder in the two stored paths below. Only the stored
    // text is rewritten; storeInto does not touch DB_PATH, so the path in DM_p stays as it is.
    const bool bit64 = d.OS_BIT == QLatin1String("64bit");
    // A path that could not be read is not made up here: a file written as
    // it is keeps its line as it was; a held file written anew leaves it out
    // with what else could not be read (the copy of the old file keeps it).
    if (!dbPath.isEmpty()) reg.WriteString(QStringLiteral("DB_PATH"), pathForOs(dbPath, bit64));
    std::optional<QString> samplePath;
    // A sample path that cannot be read must not stop the whole save. The optional stays empty
    // then and the write is skipped, which keeps this case apart from a value that was read but is
    // an empty string.
    try {
        samplePath = reg.ReadString(QStringLiteral("SAMPLEPath"));
    } catch (const RegistryError &) {
    }
    if (samplePath) reg.WriteString(QStringLiteral("SAMPLEPath"), pathForOs(*samplePath, bit64));
    reg.WriteString(QStringLiteral("BACKUP_PATH"), d.BACKUP_PATH);
    reg.CloseKey();

    openKey(reg, DM_p->RegKey(QStringLiteral("Kankyo")));
    reg.WriteString(QStringLiteral("AUTO_REFRESH"), TDM_p::FlagText(d.AUTO_REFRESH));
    reg.WriteString(QStringLiteral("AUTO_BACKUP"), TDM_p::FlagText(d.AUTO_BACKUP));
    reg.WriteInteger(QStringLiteral("BACKUP_COUNT_MAX"), d.BACKUP_COUNT_MAX);
    reg.WriteString(QStringLiteral("AUTO_BACKUP_DISPLAY"), d.AUTO_BACKUP_DISPLAY);
    reg.WriteString(QStringLiteral("SHOW_HINT"), TDM_p::FlagText(d.SHOW_HINT));
    reg.WriteString(QStringLiteral("ENTER_KEY_COPY"), TDM_p::FlagText(d.ENTER_KEY_COPY));
    reg.WriteString(QStringLiteral("DataSelectFlg"), TDM_p::FlagText(d.DataSelectFlg));
    reg.WriteInteger(QStringLiteral("TITLE_COLOR"), d.TITLE_COLOR);
    reg.WriteInteger(QStringLiteral("TITLE_FROM_COLOR"), d.TITLE_FROM_COLOR);
    reg.WriteInteger(QStringLiteral("TITLE_FONT_COLOR"), d.TITLE_FONT_COLOR);
    reg.WriteInteger(QStringLiteral("READ_ONLY_COLOR"), d.READ_ONLY_COLOR);
    reg.WriteInteger(QStringLiteral("GRID_COLOR"), d.GRID_COLOR);
    reg.WriteInteger(QStringLiteral("ENTER_COLOR"), d.ENTER_COLOR);
    reg.WriteInteger(QStringLiteral("APPEND_RECORD_COLOR"), d.APPEND_RECORD_COLOR);
    reg.WriteString(QStringLiteral("GRID_SAVE"), TDM_p::FlagText(d.GRID_SAVE));
    reg.WriteString(QStringLiteral("AUTO_LIST"), TDM_p::FlagText(d.AUTO_LIST));
    reg.WriteString(QStringLiteral("SORT_ORDER"), d.SORT_ORDER);
    reg.CloseKey();

    // The custom colours are the colour dialog's, kept in DM_p.
    openKey(reg, DM_p->RegKey(QStringLiteral("PColor")));
    // Each entry is split at "=": "ColorA=E0E1FC" is written as the value ColorA with the text
    // E0E1FC. An empty list writes nothing.
    for (int i = 0; i < 16 && i < DM_p->CustomColors.size(); ++i) {
        const QString &entry = DM_p->CustomColors.at(i);
        reg.WriteString(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    reg.CloseKey();
}

void TF_kankyo::Button2Click() { reject(); }
