/*
 * Imports a text file: the user chooses it, maps its columns to fields, and A_COMMITExecute hands
 * the mapping to the import engine while a progress window reports. The mapping lives in the
 * shared set CDS_IMPORT_COLUMN, which A_CSV_CHKExecute rebuilds from the file's first line, the
 * grid displays and the mapping actions change. IMPORT_KUBUN must be set before the window is
 * shown, as RunImportWindow does, because it decides the registry names, the remembered mapping
 * and whether the settings are offered. While m_running is set, the actions that would disturb a
 * run return at once.
 */
#include "records/Fimport.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/MasterListWindow.h"
#include "platform/TRegistry.h"
#include "records/Fcolumn_list.h"
#include "records/Fprogress.h"

TF_import *F_import = nullptr;
TF_import_setting *F_import_setting = nullptr;

// Takes the parent, a folder and a file name to propose, and answers the chosen path, empty when
// the user cancels. The constructor fills it only while it is unset, so a function put here
// earlier is used in place of the file dialog.
std::function<QString(QWidget *, const QString &, const QString &)> TF_import::ChooseFile;

namespace {

const QString kWindowName = QStringLiteral("F_import");

QString registryKey()
{
    return (DM_p ? DM_p->REG_KEY : QStringLiteral("\\Software\\Velhanko\\ORVEK")) + QLatin1Char('\\') + kWindowName;
}

// Groups digits the English way whatever the system's locale: 1234567 becomes 1,234,567.
QString withSeparators(qint64 n) { return QLocale(QLocale::English).toString(n); }

// Takes a pointer to member, so the setting is read afresh at each call; the fallback serves only
// while DM_p does not exist.
QColor settingColor(int TDM_p::*member, const QColor &fallback)
{
    return DM_p ? TDM_p::toColor(DM_p->*member) : fallback;
}

} // namespace

// ---- Settings dialog ---------------------------------------------------------------------------

TF_import_setting::TF_import_setting(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_import_setting"));
    setWindowTitle(QStringLiteral("インポートの設定"));
    auto *box = new QGroupBox(QStringLiteral(" コードNoの重複するマスタ "), this);
    RB_OVERWRITE = new QRadioButton(QStringLiteral("上書きする(&O)"), box);
    RB_NOT = new QRadioButton(QStringLiteral("インポートしない(&N)"), box);
    RB_NOT->setChecked(true);
    auto *bl = new QHBoxLayout(box);
    bl->addWidget(RB_OVERWRITE);
    bl->addWidget(RB_NOT);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Button1);
    row->addWidget(Button2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(box);
    v->addStretch();
    v->addLayout(row);
    setFixedSize(311, 137);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_import_setting::~TF_import_setting()
{
    if (F_import_setting == this) F_import_setting = nullptr;
}

void TF_import_setting::showEvent(QShowEvent *e)
{
    // The dialog's own rect starts at 0, 0, so its centre is the distance from corner to middle:
    // 155, 68 for 311 by 137.
    if (F_main) move(F_main->frameGeometry().center() - rect().center());
    QDialog::showEvent(e);
}

// ---- Import window -----------------------------------------------------------------------------

TF_import::TF_import(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("インポート"));
    setMinimumSize(407, 400);
    WindowConventions::setKeyPreview(this, true);

    auto *v = new QVBoxLayout(this);
    // Top panel
    auto *fileLabel = new QLabel(QStringLiteral("テキストファイル(&F)："), this);
    E_FILE = new QLineEdit(this);
    E_FILE->setObjectName(QStringLiteral("E_FILE"));
    E_FILE->setToolTip(QStringLiteral("読み込むテキストファイルを選択します。"));
    WindowConventions::setImeMode(E_FILE, imClose);
    fileLabel->setBuddy(E_FILE);
    A_FILE_OPEN = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("..."), this);
    E_FILE->addAction(A_FILE_OPEN, QLineEdit::TrailingPosition);
    v->addWidget(fileLabel);
    v->addWidget(E_FILE);

    GroupBox1 = new QGroupBox(QStringLiteral(" テキストファイルの先頭行 "), this);
    RB_TITLE = new QRadioButton(QStringLiteral("タイトル(&T)"), GroupBox1);
    RB_TITLE->setToolTip(QStringLiteral("テキストファイルの先頭行がタイトルの場合選択します。"));
    RB_DATA = new QRadioButton(QStringLiteral("データ(&V)"), GroupBox1);
    RB_DATA->setToolTip(QStringLiteral("テキストファイルの先頭行がデータの場合選択します。"));
    RB_TITLE->setChecked(true);
    auto *gl = new QHBoxLayout(GroupBox1);
    gl->addWidget(RB_TITLE);
    gl->addWidget(RB_DATA);
    gl->addStretch();
    v->addWidget(GroupBox1);

    auto *countRow = new QHBoxLayout;
    auto *mapLabel = new QLabel(QStringLiteral("項目の関連付け(&I)："), this);
    countRow->addWidget(mapLabel);
    countRow->addStretch();
    countRow->addWidget(new QLabel(QStringLiteral("データ数："), this));
    L_REC_COUNT = new QLabel(this);
    L_REC_COUNT->setObjectName(QStringLiteral("L_REC_COUNT"));
    L_REC_COUNT->setMinimumWidth(80);
    L_REC_COUNT->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countRow->addWidget(L_REC_COUNT);
    v->addLayout(countRow);

    // Grid on the mapping set
    DBGrid1 = new TMultiTitleDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("DELキーで関連付けを解除します。右クリックでメニューを表示します。"));
    DBGrid1->setWholeRowSelect(true);
    DBGrid1->setAlternateRows(false);
    mapLabel->setBuddy(DBGrid1);
    if (DM_db_m) {
        DBGrid1->BindDataset(&DM_db_m->CDS_IMPORT_COLUMN);
        TGridColumn csv(QStringLiteral("CSV_STR"), QStringLiteral("テキストファイルの項目"));
        csv.Width = 180;
        TGridColumn cap(QStringLiteral("COL_CAPTION"), QStringLiteral("Kivunaの項目"));
        cap.Width = 180;
        DBGrid1->setColumns({csv, cap});
    }
    GridLayout::Load(DBGrid1, kWindowName);
    DBGrid1->applyColorSettings();
    // Colours a row by whether its COL_ID holds a value: an unmapped row gets the GRID_COLOR
    // setting and stands out, a mapped one the plain base colour. The current row of the focused
    // grid overrides both and is framed as a whole, which is why only the first and last grid
    // columns get a left or right edge.
    DBGrid1->setCellStyler([this](const QModelIndex &index, TGridCellStyle &st) {
        bool mapped = false;
        if (DM_db_m) {
            const Dataset &set = DM_db_m->CDS_IMPORT_COLUMN;
            const int f = set.fieldIndex(QStringLiteral("COL_ID"));
            // A value is read only from an open set, an existing field and a row within the record
            // count; anything else counts as unmapped.
            if (set.isOpen() && f >= 0 && index.row() < set.recordCount()) mapped = !isNullValue(set.valueAt(index.row(), f));
        }
        st.text = palette().color(QPalette::Text);
        if (st.current && st.focused) {
            st.background = settingColor(&TDM_p::SELECT_GRID_COLOR, QColor(0xD1, 0xE9, 0xFF));
            st.frameColor = settingColor(&TDM_p::SELECT_GRID_BORDER_COLOR, QColor(0x66, 0xA8, 0xE8));
            st.frameTop = st.frameBottom = true;
            st.frameLeft = st.gridColumn == 0;
            st.frameRight = st.gridColumn == DBGrid1->gridColumnCount() - 1;
        } else {
            st.background = mapped ? palette().color(QPalette::Base)
                                   : settingColor(&TDM_p::GRID_COLOR, QColor(0xFE, 0xE7, 0xD8));
        }
    });
    DBGrid1->installEventFilter(this);
    v->addWidget(DBGrid1, 1);

    // Actions
    A_COMMIT = new QAction(QStringLiteral("OK"), this);
    A_CLOSE = new QAction(QStringLiteral("キャンセル"), this);
    A_CLOSE->setShortcut(Qt::Key_F12);
    A_RE_LIST = new QAction(QStringLiteral("関連付け(&R)"), this);
    A_RE_CLEAR = new QAction(QStringLiteral("解除(&C)"), this);
    A_SETTEI = new QAction(QStringLiteral("設定(&C)"), this);
    A_LIST = new QAction(this);
    A_LIST->setShortcut(Qt::Key_F4);
    // A shortcut works only for an action that belongs to a widget. Without this F4 would do
    // nothing, since no menu or button holds A_LIST.
    for (QAction *a : {A_COMMIT, A_CLOSE, A_RE_LIST, A_RE_CLEAR, A_SETTEI, A_LIST}) addAction(a);
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);
    WindowConventions::LocalizeShortcuts(this);
    connect(A_COMMIT, &QAction::triggered, this, &TF_import::A_COMMITExecute);
    connect(A_CLOSE, &QAction::triggered, this, &TF_import::A_CLOSEExecute);
    connect(A_RE_LIST, &QAction::triggered, this, &TF_import::A_RE_LISTExecute);
    connect(A_RE_CLEAR, &QAction::triggered, this, &TF_import::A_RE_CLEARExecute);
    connect(A_SETTEI, &QAction::triggered, this, &TF_import::A_SETTEIExecute);
    connect(A_FILE_OPEN, &QAction::triggered, this, &TF_import::A_FILE_OPENExecute);
    connect(A_LIST, &QAction::triggered, this, [this] {
        // F4 opens the file dialog only from the file field; with the focus elsewhere it does
        // nothing.
        if (E_FILE->hasFocus()) A_FILE_OPENExecute();
    });
    // clicked and not toggled: setChecked, as used below for the stored choice, does not emit it,
    // and one change of choice reads the file once and not once for each button.
    connect(RB_TITLE, &QRadioButton::clicked, this, &TF_import::A_CSV_CHKExecute);
    connect(RB_DATA, &QRadioButton::clicked, this, &TF_import::A_CSV_CHKExecute);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TF_import::A_RE_LISTExecute);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu menu(this);
        menu.addAction(A_RE_LIST);
        menu.addAction(A_RE_CLEAR);
        menu.exec(DBGrid1->viewport()->mapToGlobal(p));
    });

    // Bottom panel
    B_SETTEI = new QPushButton(A_SETTEI->text(), this);
    Button1 = new QPushButton(A_COMMIT->text(), this);
    Button2 = new QPushButton(A_CLOSE->text(), this);
    // With no default or auto-default button, Enter in the file field cannot start the import or
    // press another button.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    B_SETTEI->setAutoDefault(false);
    connect(B_SETTEI, &QPushButton::clicked, A_SETTEI, &QAction::trigger);
    connect(Button1, &QPushButton::clicked, A_COMMIT, &QAction::trigger);
    connect(Button2, &QPushButton::clicked, A_CLOSE, &QAction::trigger);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(B_SETTEI);
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    v->addLayout(bottom);

    // The minimum width set above turns this into 407 by 466.
    resize(391, 466);

    // Creation
    F_import_setting = new TF_import_setting(this);
    TRegistry reg;
    try {
        if (reg.OpenKey(registryKey(), true)) {
            // A missing value keeps the title choice made above, and a stored text other than DATA
            // selects it as well.
            if (reg.ValueExists(QStringLiteral("TITLE")))
                (reg.ReadString(QStringLiteral("TITLE")) == QLatin1String("DATA") ? RB_DATA : RB_TITLE)->setChecked(true);
            // Overwriting is on only for the exact text True; a missing value turns it off.
            OVERWRITE_FLG = reg.ValueExists(QStringLiteral("OVERWRITE_FLG")) &&
                            reg.ReadString(QStringLiteral("OVERWRITE_FLG")) == QLatin1String("True");
            try {
                const int w = reg.ReadInteger(QStringLiteral("Width"));
                const int h = reg.ReadInteger(QStringLiteral("Height"));
                // Only the size of the fitted placement is used, because showEvent positions the
                // window over the main one.
                resize(TDM_p::FitPlacement(x(), y(), w, h, size()).size());
            } catch (...) {
            }
        }
    } catch (...) {
    }

    if (!ChooseFile) {
        ChooseFile = [](QWidget *parent, const QString &folder, const QString &fileName) -> QString {
            const QString filter =
                QStringLiteral("テキストファイル (*.csv *.txt);;すべてのファイル (*)");
            // The main window's dialog is kept between uses, so an empty folder or file name
            // leaves what it showed last. Name filters are set each time.
            if (F_main && F_main->OpenDialog1) {
                QFileDialog *d = F_main->OpenDialog1;
                d->setNameFilters(filter.split(QStringLiteral(";;")));
                if (!folder.isEmpty()) d->setDirectory(folder);
                if (!fileName.isEmpty()) d->selectFile(fileName);
                // The list is checked as well as the answer, because constFirst needs at least one
                // entry.
                const bool chosen = d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty();
                // The dialog is kept for the next time: the list of its file
                // name's completions goes with it now.
                for (QCompleter *c : d->findChildren<QCompleter *>())
                    if (c->popup()) c->popup()->hide();
                return chosen ? d->selectedFiles().constFirst() : QString();
            }
            // Folder and name are joined because this call starts in the folder of the path it is
            // given and preselects the file.
            return QFileDialog::getOpenFileName(parent, QString(), QDir(folder).filePath(fileName), filter);
        };
    }
}

TF_import::~TF_import()
{
    // The set belongs to DM_db_m and outlives the window. Closing it makes showEvent of the next
    // import window create a fresh one.
    if (DM_db_m) DM_db_m->CDS_IMPORT_COLUMN.close();
    TRegistry reg;
    // A registry failure is dropped here, since no exception may leave a destructor.
    try {
        if (reg.OpenKey(registryKey(), true)) {
            const QRect g = geometry();
            reg.WriteInteger(QStringLiteral("Top"), g.top());
            reg.WriteInteger(QStringLiteral("Left"), g.left());
            reg.WriteInteger(QStringLiteral("Width"), g.width());
            reg.WriteInteger(QStringLiteral("Height"), g.height());
            reg.WriteString(QStringLiteral("OVERWRITE_FLG"), OVERWRITE_FLG ? QStringLiteral("True") : QStringLiteral("False"));
        }
    } catch (...) {
    }
    // Deleted here and not left to the parent's clean-up of its children, so that the global is
    // null from this point on.
    delete F_import_setting;
    F_import_setting = nullptr;
    if (F_import == this) F_import = nullptr;
}

// Four kinds have a value name of their own and so remember their last file separately; the
// others, the sales import included, use the plain FileName.
QString TF_import::fileValueName() const
{
    if (IMPORT_KUBUN == ImportKinds::Tenpo) return QStringLiteral("TENPO_FileName");
    if (IMPORT_KUBUN == ImportKinds::Class) return QStringLiteral("CLASS_FileName");
    if (IMPORT_KUBUN == ImportKinds::Group) return QStringLiteral("GROUP_FileName");
    if (IMPORT_KUBUN == ImportKinds::Syohin) return QStringLiteral("SYOHIN_FileName");
    return QStringLiteral("FileName");
}

// Derived from the file's value name so that the two stay a pair: TENPO_FileName gives
// TENPO_InitialDir, and FileName gives InitialDir.
QString TF_import::folderValueName() const
{
    QString v = fileValueName();
    return v.replace(QStringLiteral("FileName"), QStringLiteral("InitialDir"));
}

void TF_import::showEvent(QShowEvent *e)
{
    if (F_main) move(F_main->frameGeometry().center() - rect().center());
    // The field column takes the rest of the grid's width once the layout has settled.
    QTimer::singleShot(0, this, [this] {
        // Skipped where a layout is stored under this window's name, so that the widths loaded in
        // the constructor stand.
        if (!GridLayout::Exists(kWindowName)) TDM_p::GRID_COLWIDTH_CONTROL(DBGrid1, QStringLiteral("COL_CAPTION"), 1);
    });
    const bool uriage = IMPORT_KUBUN == ImportKinds::Uriage;
    // Hiding the button is not enough, because A_SETTEI also belongs to the window itself. The
    // disabled action is what A_SETTEIExecute checks.
    B_SETTEI->setVisible(!uriage);
    A_SETTEI->setEnabled(!uriage);
    REC_COUNT = 0;
    L_REC_COUNT->clear();
    // Gives the grid and the mapping actions an open, empty set before a file is chosen. A set
    // that is open already keeps its rows.
    if (DM_db_m && !DM_db_m->CDS_IMPORT_COLUMN.isOpen()) DM_db_m->CDS_IMPORT_COLUMN.createDataset();
    WindowConventions::setShowHint(this, DM_p ? DM_p->SHOW_HINT : true);
    QDialog::showEvent(e);
    E_FILE->setFocus();
}

// Proposes the last folder and file stored for this kind, or those of the path in the file field
// when it holds one. Cancelling leaves the field and the mapping as they are; a chosen file is
// read at once.
void TF_import::A_FILE_OPENExecute()
{
    QString folder, file;
    TRegistry reg;
    try {
        if (reg.OpenKey(registryKey(), true)) {
            if (reg.ValueExists(folderValueName())) folder = reg.ReadString(folderValueName());
            if (reg.ValueExists(fileValueName())) file = reg.ReadString(fileValueName());
        }
    } catch (...) {
    }
    if (!E_FILE->text().isEmpty()) {
        const QFileInfo fi(E_FILE->text());
        folder = fi.absolutePath();
        file = fi.fileName();
    }
    const QString chosen = ChooseFile ? ChooseFile(this, folder, file) : QString();
    // A list the file dialog left open (its file name's completions) would
    // stand under the file field and take the next click, OK's included.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
    if (chosen.isEmpty()) return;
    E_FILE->setText(QDir::toNativeSeparators(chosen));
    A_CSV_CHKExecute();
}

// Reads the file anew and rebuilds the mapping: the set is started over, filled from the first
// line, and given the remembered mapping where the file has a title line. It runs after a file is
// chosen and when a first-line button is clicked, so assignments made by hand are lost then and
// must follow these choices.
void TF_import::A_CSV_CHKExecute()
{
    L_REC_COUNT->clear();
    REC_COUNT = 0;
    const QString path = E_FILE->text();
    // Without an existing file the count is cleared, but the mapping set is left alone.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    if (!DM_db_m) return;
    Dataset &set = DM_db_m->CDS_IMPORT_COLUMN;
    WaitCursor wait;
    set.close();
    set.createDataset();
    CsvTextFormat fmt;
    fmt.titleLine = RB_TITLE->isChecked();
    CsvTextReader reader(fmt);
    if (!reader.open(path)) {
        // The cursor is restored before the message, which would otherwise wait for its answer
        // under a wait cursor.
        wait.restore();
        Prompter::error(reader.errorText(), this);
        return;
    }
    ImportMapping::Fill(set, reader.firstLineTexts());
    REC_COUNT = reader.countRecords();
    // The file can open and still fail while its records are counted. The count goes back to 0 and
    // the rows filled from the first line stay. Where the reader gives no reason, a general text
    // with the path is shown.
    if (REC_COUNT < 0) {
        wait.restore();
        Prompter::error(reader.errorText().isEmpty() ? QStringLiteral("テキストファイル ") + path +
                                                           QStringLiteral(" を読み込めません。")
                                                     : reader.errorText(),
                        this);
        REC_COUNT = 0;
        return;
    }
    // Remembered mappings are loaded only for files with a title line, the same condition under
    // which A_COMMITExecute stores them.
    if (fmt.titleLine) A_ZENKAI_LOADExecute();
    L_REC_COUNT->setText(withSeparators(REC_COUNT));
    set.first();
}

// A database error is reported and goes no further, so A_CSV_CHKExecute still shows the record
// count and the columns can be mapped by hand.
void TF_import::A_ZENKAI_LOADExecute()
{
    if (!DM_db_m) return;
    try {
        ImportMapping::LoadRemembered(DM_db_m->SQLC_DB, IMPORT_KUBUN, DM_db_m->CDS_IMPORT_COLUMN);
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
}

void TF_import::A_ZENKAI_UPDATEExecute()
{
    if (!DM_db_m) return;
    ImportMapping::StoreRemembered(DM_db_m->SQLC_DB, IMPORT_KUBUN,
                                   ImportMapping::FromDataset(DM_db_m->CDS_IMPORT_COLUMN));
}

// Opens the field picker for the current text column and passes the picked field's five values to
// ImportMapping::Assign. Without rows, or during a run, it does nothing. Double click, Enter in
// the grid and the context menu all lead here.
void TF_import::A_RE_LISTExecute()
{
    if (!DM_db_m || m_running) return;
    Dataset &set = DM_db_m->CDS_IMPORT_COLUMN;
    if (!set.isOpen() || set.isEmpty()) return;
    F_column_list = new TF_column_list(this);
    // Deletes the picker on every way out, and not before Assign below has read the pick: the
    // picker's destructor closes the column list that holds it. If the picker is gone already, the
    // global is null and the delete does nothing.
    struct Release {
        ~Release()
        {
            delete F_column_list;
            F_column_list = nullptr;
        }
    } release;
    F_column_list->TABLE_NAME = IMPORT_KUBUN;
    // The column's text is the caption to look for, so a title line that uses a field's caption
    // opens the picker on that field.
    F_column_list->LOCATE_CAPTION = set.fieldByName(QStringLiteral("CSV_STR")).asString();
    F_column_list->exec();
    DBGrid1->viewport()->update();
    // exec runs an event loop of its own, so the picker and the data module are checked again
    // before the pick is read.
    if (!F_column_list || !F_column_list->COMMIT_FLG || !DM_db_list) return;
    const Dataset &list = DM_db_list->CDS_COLUMN_LIST;
    ImportMapping::Assign(set, list.fieldByName(QStringLiteral("COL_ID")).value(),
                          list.fieldByName(QStringLiteral("COL_NAME")).asString(),
                          list.fieldByName(QStringLiteral("COL_CAPTION")).asString(),
                          list.fieldByName(QStringLiteral("COL_KUBUN")).asString(),
                          list.fieldByName(QStringLiteral("CSV_IMPORT_LENGTH")).value());
    DBGrid1->viewport()->update();
}

void TF_import::A_RE_CLEARExecute()
{
    if (!DM_db_m || m_running) return;
    ImportMapping::Clear(DM_db_m->CDS_IMPORT_COLUMN);
    DBGrid1->viewport()->update();
}

// The settings dialog is kept between uses, so its buttons are set from OVERWRITE_FLG each time; a
// choice abandoned with cancel does not linger. The flag changes only on OK and reaches the
// registry when the import window is destroyed.
void TF_import::A_SETTEIExecute()
{
    if (!A_SETTEI->isEnabled() || !F_import_setting) return;
    (OVERWRITE_FLG ? F_import_setting->RB_OVERWRITE : F_import_setting->RB_NOT)->setChecked(true);
    if (F_import_setting->exec() == QDialog::Accepted) OVERWRITE_FLG = F_import_setting->RB_OVERWRITE->isChecked();
    update();
}

void TF_import::showMessages(const ImportResult &r)
{
    for (const ImportMessage &m : r.messages) Prompter::ask(m.kind, m.text, Prompter::Ok, this);
}

// Stores the file name, its folder with a closing separator, and the first-line choice for the
// next import. File and folder are kept by kind, while TITLE is one value for all kinds. It is
// called only after a committed import, so other outcomes do not change what the file dialog
// proposes. A registry failure is ignored, as the import itself is done by then.
void TF_import::writeLastFile()
{
    TRegistry reg;
    try {
        if (!reg.OpenKey(registryKey(), true)) return;
        const QFileInfo fi(E_FILE->text());
        reg.WriteString(fileValueName(), fi.fileName());
        reg.WriteString(folderValueName(), QDir::toNativeSeparators(fi.absolutePath()) + QDir::separator());
        reg.WriteString(QStringLiteral("TITLE"), RB_TITLE->isChecked() ? QStringLiteral("TITLE") : QStringLiteral("DATA"));
    } catch (...) {
    }
}

// Runs the import with the current choices. The engine is filled first, then the controls are
// disabled for the run, and the messages come after the controls are back. Only a committed import
// closes the window; after the other outcomes it stays open with its mapping, so the user can
// correct the input and press OK again.
void TF_import::A_COMMITExecute()
{
    if (m_running || !DM_db_m || !DM_db_lookup) return;
    if (!ImportKinds::IsKnown(IMPORT_KUBUN)) return;
    TImportEngine engine(*DM_db_m, *DM_db_lookup);
    engine.kind = IMPORT_KUBUN;
    engine.path = E_FILE->text();
    engine.format.titleLine = RB_TITLE->isChecked();
    engine.mapping = ImportMapping::FromDataset(DM_db_m->CDS_IMPORT_COLUMN);
    engine.overwrite = OVERWRITE_FLG;
    const bool master = ImportKinds::IsMaster(IMPORT_KUBUN);
    engine.onStart = [&](qint64 n) {
        F_progress = new TF_progress(this);
        F_progress->setWindowTitle(QStringLiteral("インポート中"));
        // The bar counts in int, so a larger total is held at INT_MAX, as is the value set in
        // onProgress.
        F_progress->PB_NOW->setRange(0, int(std::min<qint64>(n, INT_MAX)));
        F_progress->show();
        // 中止 ends the run at once, whatever the network does.
        connect(F_progress->BB_CANCEL, &QPushButton::clicked, this, [&engine] { engine.cancel(); });
    };
    // The run reports here a few dozen times a second; the window is painted
    // by this thread's event loop meanwhile.
    engine.onProgress = [&](qint64 done) {
        // Without a progress window nobody can cancel, so the run goes on. Otherwise the answer
        // turns false once CANCEL_FLG is set.
        if (!F_progress) return true;
        F_progress->NOW_COUNT = int(done);
        F_progress->PB_NOW->setValue(int(std::min<qint64>(done, INT_MAX)));
        // Only master imports show the count as text, against the total already formatted in
        // L_REC_COUNT, for example 1,200 / 5,000.
        if (master) F_progress->L_COUNT->setText(withSeparators(done) + QStringLiteral(" / ") + L_REC_COUNT->text());
        return !F_progress->CANCEL_FLG;
    };

    // Actions of the window can still be triggered while its controls are disabled. This flag
    // makes a second A_COMMITExecute, the mapping actions and reject return at once.
    m_running = true;
    // The window's controls are disabled while the run goes on; the progress
    // window (its child) stays usable.
    QList<QWidget *> controls{E_FILE, GroupBox1, DBGrid1, B_SETTEI, Button1, Button2};
    for (QWidget *w : controls) w->setEnabled(false);
    {
        // The block ends the wait cursor before any message is shown.
        WaitCursor wait;
        m_last = engine.runApart();
    }
    // The progress window is created in onStart, which a run that ends early may not have reached.
    if (F_progress) F_progress->close();
    // Enabled again before the focus is set below, since a disabled widget does not take it.
    for (QWidget *w : controls) w->setEnabled(true);
    m_running = false;
    showMessages(m_last);
    // The focus goes where the correction is needed: to the file field when there is no file, to
    // the mapping when the import was refused.
    if (m_last.status == ImportResult::NoFile) E_FILE->setFocus();
    else if (m_last.status == ImportResult::Refused) DBGrid1->setFocus();

    // Stored in every outcome; not on a connection that was lost (opening it
    // again now would keep the window waiting on a silent network).
    if (RB_TITLE->isChecked() && !DM_db_m->SQLC_DB.lost()) A_ZENKAI_UPDATEExecute();
    if (m_last.status == ImportResult::Committed) {
        writeLastFile();
        accept();
    }
}

// QDialog brings the title bar's close button here too, so this check keeps the window open during
// a run; stopping one goes through the cancel button of the progress window.
void TF_import::reject()
{
    if (m_running) return;
    QDialog::reject();
}

// Enter opens the field picker. Delete does not reach the grid in either form: alone it clears the
// mapping, with Ctrl it does nothing. Insert is swallowed as well.
bool TF_import::eventFilter(QObject *o, QEvent *e)
{
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: A_RE_LISTExecute(); return true;
        case Qt::Key_Insert: return true;
        case Qt::Key_Delete:
            if (!(k->modifiers() & Qt::ControlModifier)) A_RE_CLEARExecute();
            return true;
        default: break;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Sends Escape through the same method as the cancel button and F12, in place of QDialog's own
// handling.
void TF_import::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        A_CLOSEExecute();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- Openers -----------------------------------------------------------------------------------

bool RunImportWindow(QWidget *owner, const QString &kind)
{
    F_import = new TF_import(owner);
    // Locals are destroyed after the return value has been worked out, so Committed is still asked
    // of a living window, which is deleted right after.
    struct Release {
        ~Release()
        {
            delete F_import;
            F_import = nullptr;
        }
    } release;
    F_import->IMPORT_KUBUN = kind;
    F_import->exec();
    return F_import && F_import->Committed();
}

// Sales data may be imported only once the product table holds rows; until then a message asks the
// user to create the products first. A database error is reported and answers false too, while a
// missing lookup module does so without a message.
bool UriageImportAllowed(QWidget *owner)
{
    if (!DM_db_lookup) return false;
    bool products = false;
    try {
        products = DM_db_lookup->HoldsRows(DM_db_lookup->CDS_T_SYOHIN);
    } catch (const DbError &e) {
        Prompter::error(e.text(), owner);
        return false;
    }
    if (!products) {
        Prompter::info(QStringLiteral("売上データをインポートする前に") + DM_db_lookup->SyohinWord() +
                           QStringLiteral("データを作成（インポート）してください。"),
                       owner);
        return false;
    }
    return true;
}

bool RunUriageImport(QWidget *owner)
{
    return UriageImportAllowed(owner) && RunImportWindow(owner, ImportKinds::Uriage);
}

// Sets the static hook through which the master list window starts an import, with owner and kind
// passed on. Whether the import was committed is not handed back, and the product check of
// UriageImportAllowed is not part of this path.
void InstallImportWindow()
{
    TMasterListWindow::ImportHook = [](QWidget *owner, const QString &kind) { RunImportWindow(owner, kind); };
}
