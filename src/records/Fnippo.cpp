/*
 * Draws and drives a month calendar whose day cells show holidays and revenue totals, together
 * with the small dialog that picks another month. DISP_YEAR and DISP_MONTH name the month on show;
 * Reload first rebuilds the empty grid through A_CAL_INIExecute and then fills it from the
 * database through A_SQLExecute, an order the second step depends on. The day and holiday arrays
 * written by these two steps are what the cell delegate, the actions and the key handling read
 * back. OLD_COL and OLD_ROW carry the selection across a rebuild, while m_loading keeps the store
 * box and the grid from reacting to changes made by the code itself. The first load waits for the
 * first activation, marked by AUTO_EXEC_FLG.
 */
#include "records/Fnippo.h"

#include "core/DMp.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/FieldFormat.h"
#include "data/Money.h"
#include "platform/Clock.h"
#include "records/Fimport.h"
#include "records/Furiage.h"
#include "tallies/Conditions.h"

#include <QAction>
#include <QShowEvent>
#include <algorithm>
#include <iterator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

TF_nippo *F_nippo = nullptr;
TF_nippo_tsuki *F_nippo_tsuki = nullptr;

namespace {
// Sunday comes first, matching START_YOBI, where 0 is Sunday and 6 is Saturday.
const char *const kYobi[7] = {"日", "月", "火", "水", "木", "金", "土"};

// The cells' own drawing: the title row, the shading of the selected cell,
// today, cells outside the month and holidays, and the day's text.
class NippoDelegate : public QStyledItemDelegate {
public:
    NippoDelegate(TF_nippo *w) : QStyledItemDelegate(w), m_w(w) {}
    // Row 0 is the title row and is finished by the early return, which needs its own restore to
    // balance the save. The other rows ask the window for the day and the holiday state, so the
    // arrays must be filled before the grid is repainted.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const int col = index.column(), row = index.row();
        p->save();
        if (row == 0) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, SettingColor(&TDM_p::TITLE_FROM_COLOR, 8421504));
            g.setColorAt(1, SettingColor(&TDM_p::TITLE_COLOR, 5066061));
            p->fillRect(r, g);
            p->setPen(SettingColor(&TDM_p::TITLE_FONT_COLOR, 16777215));
            p->drawText(r.adjusted(0, 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop, index.data().toString());
            p->setPen(DM_p ? DM_p->BORDER_COLOR : QColor(0x80, 0x80, 0x80));
            p->drawLine(r.topRight(), r.bottomRight());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->restore();
            return;
        }
        // 0 means that the cell lies before the first or after the last day of the month.
        const int day = m_w->DayAt(col, row);
        const bool current = m_w->SG1->currentRow() == row && m_w->SG1->currentColumn() == col;
        const QDate today = Clock::today();
        QColor fill = Qt::white;
        // The order of the tests is the priority: the selected cell hides the colour of today,
        // today hides a holiday, and a cell without a day never reaches the holiday test.
        if (current) fill = SettingColor(&TDM_p::SELECT_GRID_COLOR, 16771281);
        else if (day && today == QDate(m_w->DISP_YEAR, m_w->DISP_MONTH, day)) fill = SettingColor(&TDM_p::ENTER_COLOR, 11927032);
        else if (!day) fill = option.palette.color(QPalette::Button);
        else if (m_w->HolidayAt(col, row)) fill = SettingColor(&TDM_p::GRID_COLOR, 14215166);
        p->fillRect(r, fill);
        p->setPen(option.palette.color(QPalette::WindowText));
        // The text of a day with revenue is the number, an empty line and the total, so 5 with
        // 12,000 arrives as "5", a blank line and "12,000". The line breaks do the vertical
        // layout.
        p->drawText(r.adjusted(4, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        if (current && m_w->SG1->hasFocus()) {
            p->setPen(SettingColor(&TDM_p::SELECT_GRID_BORDER_COLOR, 15247206));
            // drawRect strokes one pixel beyond the width and height of the rectangle, so it is
            // reduced by one to keep the right and bottom edges inside the cell.
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    TF_nippo *m_w;
};
} // namespace

// ---- the month dialog ---------------------------------------------------------------------

TF_nippo_tsuki::TF_nippo_tsuki(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_nippo_tsuki"));
    setWindowTitle(QStringLiteral("表示月の指定"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto *v = new QVBoxLayout(this);
    auto *head = new TitlePanel(QStringLiteral("表示年月"), this);
    head->setFixedHeight(20);
    v->addWidget(head);
    auto *h = new QHBoxLayout;
    auto spin = [this](const char *name, int lo, int hi, const QString &hint) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(lo, hi);
        s->setAlignment(Qt::AlignRight);
        s->setToolTip(hint);
        WindowConventions::setImeMode(s, imClose);
        return s;
    };
    E_Y = spin("E_Y", FieldFormat::kFirstYear, FieldFormat::kLastYear, QStringLiteral("年を入力します。"));
    E_M = spin("E_M", 1, 12, QStringLiteral("月を入力します。"));
    h->addWidget(E_Y);
    h->addWidget(new QLabel(QStringLiteral("年"), this));
    h->addWidget(E_M);
    h->addWidget(new QLabel(QStringLiteral("月"), this));
    h->addStretch();
    v->addLayout(h);
    auto *b = new QHBoxLayout;
    b->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // A push button in a dialog is auto-default unless told otherwise and takes over the default
    // role with the focus. Switched off here, Enter keeps meaning OK.
    Button2->setAutoDefault(false);
    b->addWidget(Button1);
    b->addWidget(Button2);
    v->addLayout(b);
    connect(Button1, &QPushButton::clicked, this, &TF_nippo_tsuki::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);
    // The real date, also with the sample data; later the last entered.
    const QDate today = Clock::today();
    E_Y->setValue(today.year());
    E_M->setValue(today.month());
    resize(298, 99);
}

TF_nippo_tsuki::~TF_nippo_tsuki()
{
    // The calendar tests this pointer to decide whether to create the dialog, so it must not
    // outlive the object.
    if (F_nippo_tsuki == this) F_nippo_tsuki = nullptr;
}

void TF_nippo_tsuki::showEvent(QShowEvent *e)
{
    // Only a show made by the program starts a new question. A spontaneous one comes from the
    // window system, for example after restoring a minimised window, and must not reset a running
    // dialog.
    if (!e->spontaneous()) {
        COMMIT_FLG = false;
        WindowConventions::ApplyTitleColors(this, 100);
    }
    QDialog::showEvent(e);
}

void TF_nippo_tsuki::Button1Click()
{
    // Digits still being typed are not yet in value(). interpretText takes them over first, so the
    // check and the caller see what is on the screen.
    E_Y->interpretText();
    E_M->interpretText();
    if (!QDate(E_Y->value(), E_M->value(), 1).isValid()) {
        Prompter::warn(QStringLiteral("表示年月が不正です。"), this);
        E_Y->setFocus();
        return;
    }
    // The caller reads this flag and not the result of exec(), so it has to be set before the
    // dialog closes.
    COMMIT_FLG = true;
    accept();
}

// ---- the calendar ----------------------------------------------------------------------------

TF_nippo::TF_nippo(QWidget *owner) : TMdiChild(owner)
{
    setObjectName(QStringLiteral("F_nippo"));
    setWindowTitle(QStringLiteral("カレンダー"));
    // The first showing selects a day by the same choice of date in A_CAL_INIExecute. If the two
    // differed, the month opened would not contain that day and nothing would be selected there.
    const QDate base = DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : Clock::today();
    DISP_YEAR = base.year();
    DISP_MONTH = base.month();

    auto action = [this](const char *name, const QString &text, const QString &button, const QString &hint,
                         const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // The text-only tool bar shows the icon text, here with the key in brackets, while the
        // menus show the plain text.
        if (!button.isEmpty()) a->setIconText(button);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        // An action's shortcut works only once the action belongs to a widget. Adding it to the
        // window makes the keys work without going through the menu or the tool bar.
        addAction(a);
        return a;
    };
    A_ZENGETSU = action("A_ZENGETSU", QStringLiteral("前月"), QStringLiteral("前月 ［F1］"),
                        QStringLiteral("前月のカレンダーを表示します。"), QKeySequence(Qt::Key_F1));
    A_YOKUGETSU = action("A_YOKUGETSU", QStringLiteral("翌月"), QStringLiteral("翌月 ［F2］"),
                         QStringLiteral("翌月のカレンダーを表示します。"), QKeySequence(Qt::Key_F2));
    A_JUMP = action("A_JUMP", QStringLiteral("月指定"), QStringLiteral("月指定 ［F3］"), QStringLiteral("表示する月を指定します。"),
                    QKeySequence(Qt::Key_F3));
    A_KYUJITSU = action("A_KYUJITSU", QStringLiteral("休日"), QStringLiteral("休日 ［F6］"),
                        QStringLiteral("選択している日の平日・休日を切り替えます。"), QKeySequence(Qt::Key_F6));
    A_ZENNEN = action("A_ZENNEN", QStringLiteral("前年"), {}, QStringLiteral("前年のカレンダーを表示します。"), {});
    A_YOKUNEN = action("A_YOKUNEN", QStringLiteral("翌年"), {}, QStringLiteral("翌年のカレンダーを表示します。"), {});
    A_IMPORT = action("A_IMPORT", QStringLiteral("インポート(&I)"), QStringLiteral("インポート"),
                      QStringLiteral("CSVファイルからデータをインポートします。"), {});
    A_URIAGE = action("A_URIAGE", QStringLiteral("売上明細(&M)"), QStringLiteral("売上明細"),
                      QStringLiteral("選択している日の売上明細を表示します。"), {});
    A_EXCEL = action("A_EXCEL", QStringLiteral("Excel出力"), QStringLiteral("Excel [F8]"),
                     QStringLiteral("表示している一覧をExcelに書き出します。"), QKeySequence(Qt::Key_F8));
    A_CLOSE = action("A_CLOSE", QStringLiteral("閉じる"), QStringLiteral("閉じる ［F12］"), QStringLiteral("この画面を閉じます。"),
                     QKeySequence(Qt::Key_F12));
    connect(A_ZENGETSU, &QAction::triggered, this, &TF_nippo::A_ZENGETSUExecute);
    connect(A_YOKUGETSU, &QAction::triggered, this, &TF_nippo::A_YOKUGETSUExecute);
    connect(A_ZENNEN, &QAction::triggered, this, &TF_nippo::A_ZENNENExecute);
    connect(A_YOKUNEN, &QAction::triggered, this, &TF_nippo::A_YOKUNENExecute);
    connect(A_JUMP, &QAction::triggered, this, &TF_nippo::A_JUMPExecute);
    connect(A_KYUJITSU, &QAction::triggered, this, &TF_nippo::A_KYUJITSUExecute);
    connect(A_IMPORT, &QAction::triggered, this, &TF_nippo::A_IMPORTExecute);
    connect(A_URIAGE, &QAction::triggered, this, &TF_nippo::A_URIAGEExecute);
    connect(A_EXCEL, &QAction::triggered, this, &TF_nippo::A_EXCELExecute);
    connect(A_CLOSE, &QAction::triggered, this, [this] { CloseWindow(); });
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);

    N1 = new QMenu(QStringLiteral("カレンダー(&A)"), this);
    N1->setObjectName(QStringLiteral("N1"));
    N1->addActions({A_ZENGETSU, A_YOKUGETSU});
    N1->addSeparator();
    N1->addActions({A_ZENNEN, A_YOKUNEN});
    N1->addSeparator();
    N1->addActions({A_JUMP, A_KYUJITSU});
    N1->addSeparator();
    N1->addActions({A_IMPORT, A_URIAGE});
    N1->addSeparator();
    N1->addAction(A_EXCEL);
    N1->addSeparator();
    N1->addAction(A_CLOSE);
    PM_EDIT = new QMenu(this);
    PM_EDIT->setObjectName(QStringLiteral("PM_EDIT"));
    PM_EDIT->addAction(A_URIAGE);
    PM_EDIT->addSeparator();
    PM_EDIT->addAction(A_KYUJITSU);
    PM_EDIT->addSeparator();
    PM_EDIT->addActions({A_ZENGETSU, A_YOKUGETSU, A_ZENNEN, A_YOKUNEN});
    PM_EDIT->addSeparator();
    PM_EDIT->addAction(A_EXCEL);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Panel9 = new TitlePanel(QStringLiteral("【カレンダー】"), this);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    Panel9->setMinimumHeight(29);
    QFont bold = Panel9->font();
    bold.setBold(true);
    Panel9->setFont(bold);
    v->addWidget(Panel9);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addActions({A_ZENGETSU, A_YOKUGETSU, A_JUMP});
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_KYUJITSU);
    ToolBar1->addSeparator();
    ToolBar1->addActions({A_IMPORT, A_URIAGE});
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_EXCEL);
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_CLOSE);
    v->addWidget(ToolBar1);

    auto *panel6 = new QWidget(this);
    panel6->setObjectName(QStringLiteral("Panel6"));
    auto *hh = new QHBoxLayout(panel6);
    hh->setContentsMargins(12, 4, 12, 4);
    L_YEAR = new QLabel(panel6);
    L_YEAR->setObjectName(QStringLiteral("L_YEAR"));
    L_MONTH = new QLabel(panel6);
    L_MONTH->setObjectName(QStringLiteral("L_MONTH"));
    QFont big = L_MONTH->font();
    big.setPointSize(24);
    big.setBold(true);
    L_MONTH->setFont(big);
    L_URIAGE = new QLabel(QStringLiteral("0"), panel6);
    L_URIAGE->setObjectName(QStringLiteral("L_URIAGE"));
    L_TENPO_NAME = new QLabel(panel6);
    L_TENPO_NAME->setObjectName(QStringLiteral("L_TENPO_NAME"));
    CB_TENPO_NAME = new QComboBox(panel6);
    CB_TENPO_NAME->setObjectName(QStringLiteral("CB_TENPO_NAME"));
    CB_TENPO_NAME->setMinimumWidth(180);
    // The first entry carries an empty key and stands for all stores. A_SQLExecute treats index 0,
    // and -1 for no entry, as no restriction.
    CB_TENPO_NAME->addItem(QStringLiteral("<すべて>"), QString());
    hh->addWidget(L_YEAR, 0, Qt::AlignBottom);
    hh->addWidget(L_MONTH, 0, Qt::AlignBottom);
    hh->addWidget(new QLabel(QStringLiteral("月"), panel6), 0, Qt::AlignBottom);
    hh->addSpacing(24);
    hh->addWidget(new QLabel(QStringLiteral("売上："), panel6), 0, Qt::AlignBottom);
    hh->addWidget(L_URIAGE, 0, Qt::AlignBottom);
    hh->addStretch();
    hh->addWidget(L_TENPO_NAME, 0, Qt::AlignBottom);
    hh->addWidget(CB_TENPO_NAME, 0, Qt::AlignBottom);
    v->addWidget(panel6);
    connect(CB_TENPO_NAME, &QComboBox::currentIndexChanged, this, [this] {
        // Refilling the box also changes its index. Without the test each refill would start its
        // own database load in the middle of the one that caused it.
        if (!m_loading) Reload();
    });

    // Two rows are only a start; A_CAL_INIExecute sets the number the month needs.
    SG1 = new QTableWidget(2, 7, this);
    SG1->setObjectName(QStringLiteral("SG1"));
    SG1->horizontalHeader()->hide();
    SG1->verticalHeader()->hide();
    SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG1->setSelectionMode(QAbstractItemView::SingleSelection);
    SG1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG1->setItemDelegate(new NippoDelegate(this));
    SG1->setContextMenuPolicy(Qt::CustomContextMenu);
    SG1->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: %1; }")
                           .arg((DM_p ? DM_p->BORDER_COLOR : QColor(0x80, 0x80, 0x80)).name()));
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSize(9);
    SG1->setFont(f);
    // The filter resizes the cells with the grid and sees the keys before the grid does, which is
    // what lets an arrow key leave the month.
    SG1->installEventFilter(this);
    connect(SG1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PM_EDIT->popup(SG1->viewport()->mapToGlobal(pos));
    });
    connect(SG1, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        // A title cell is never kept as the current one: the selection moves down to the first
        // week. SelectCell raises this signal again with row 1, where the test fails, so it does
        // not loop.
        if (row == 0 && !m_loading) SelectCell(col, 1);
        cellChanged();
    });
    // A double click on a title or blank cell is harmless here, since A_URIAGEExecute returns when
    // the cell has no day.
    connect(SG1, &QTableWidget::cellDoubleClicked, this, [this] { A_URIAGEExecute(); });
    auto *gridPanel = new QWidget(this);
    auto *gl = new QHBoxLayout(gridPanel);
    gl->setContentsMargins(4, 0, 0, 0);
    gl->addWidget(SG1);
    v->addWidget(gridPanel, 1);

    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("SB_SHITA"));
    sb->setSizeGripEnabled(false);
    auto *p0 = new QLabel(this);
    p0->setMinimumWidth(100);
    sb->addWidget(p0);
    sb->addWidget(new QLabel(QStringLiteral("セルダブルクリックで明細表示"), this), 1);
    v->addWidget(sb);

    // Up and Down move between the header's controls; the grid keeps its keys.
    WindowConventions::setKeyPreview(this, true);
    resize(936, 742);
    // This has to come last: it writes to the labels and the grid, and a change of the current
    // cell reaches the actions through cellChanged.
    A_CAL_INIExecute();
}

TF_nippo::~TF_nippo()
{
    // N1 is a child of this window and is destroyed after this body, so it is taken out while it
    // still exists.
    MergeMenu(N1, false);
    // The month dialog is a child too. Deleting it here removes it from the list of children, so
    // it is not deleted a second time.
    delete F_nippo_tsuki;
    F_nippo_tsuki = nullptr;
    if (F_nippo == this) F_nippo = nullptr;
}

// ---- cells ------------------------------------------------------------------------------------

int TF_nippo::DayAt(int col, int row) const
{
    // The arrays are indexed column first, while the table's own calls take the row first. With no
    // current cell the table reports -1, which the range test turns into 0, no day.
    return col >= 0 && col < 7 && row >= 0 && row < 7 ? m_day[col][row] : 0;
}

bool TF_nippo::HolidayAt(int col, int row) const
{
    return col >= 0 && col < 7 && row >= 0 && row < 7 && m_holiday[col][row];
}

QPoint TF_nippo::CellOf(int day) const
{
    // Counts cells from the Sunday of the first week; the +1 skips the title row. In November
    // 2014, which starts on a Saturday, START_YOBI is 6: day 1 gives 6, so column 6, row 1, and
    // day 30 gives 35, so column 0, row 6. x is the column and y the row, and START_YOBI must
    // already belong to the month on show.
    return QPoint((START_YOBI + day - 1) % 7, (START_YOBI + day - 1) / 7 + 1);
}

QString TF_nippo::TotalText(int day) const { return day >= 1 && day <= 31 ? m_total[day] : QString(); }

QString TF_nippo::MonthTotalText() const { return L_URIAGE->text(); }

int TF_nippo::lastRow() const { return SG1->rowCount() - 1; }

void TF_nippo::SelectCell(int col, int row)
{
    // Callers may pass a row the month does not have: a row below the last week becomes the last
    // week, and 0 or less becomes the first, so the title row is never chosen. Blank cells inside
    // the weeks are accepted.
    row = qBound(1, row, lastRow());
    col = qBound(0, col, 6);
    SG1->setCurrentCell(row, col);
    // Setting the cell that is already current raises no signal, yet its day may have changed with
    // the month, so the actions are refreshed explicitly.
    cellChanged();
}

void TF_nippo::cellChanged()
{
    // A blank cell switches both actions off, and with them the F6 key.
    const bool day = DayAt(SG1->currentColumn(), SG1->currentRow()) != 0;
    A_URIAGE->setEnabled(day);
    A_KYUJITSU->setEnabled(day);
    SG1->viewport()->update();
}

void TF_nippo::resizeCells()
{
    // Always divides by six weeks, the most a month can touch, so the rows keep their height when
    // a month has only four or five. The minimum of 20 keeps rows usable in a very small window.
    ROW_HEIGHT = qMax(20, (SG1->height() - 24) / 6);
    SG1->setRowHeight(0, 18);
    for (int r = 1; r < SG1->rowCount(); ++r) SG1->setRowHeight(r, ROW_HEIGHT);
    const int w = qMax(20, (SG1->width() - 10) / 7);
    for (int c = 0; c < 7; ++c) SG1->setColumnWidth(c, w);
}

// ---- layout and loading -------------------------------------------------------------------------

void TF_nippo::A_CAL_INIExecute()
{
    // The old value is put back at the end instead of false, because Reload and FormActivate call
    // this with the flag already set and need it to stay set for the steps that follow.
    const bool wasLoading = m_loading;
    m_loading = true;
    L_YEAR->setText(QString::number(DISP_YEAR));
    L_MONTH->setText(QString::number(DISP_MONTH));
    // Everything from the previous month is dropped first. If the load then fails, the calendar
    // shows bare day numbers and not the totals of another month.
    for (auto &c : m_day) std::fill(std::begin(c), std::end(c), 0);
    for (auto &c : m_holiday) std::fill(std::begin(c), std::end(c), false);
    for (QString &t : m_total) t.clear();
    const QDate first(DISP_YEAR, DISP_MONTH, 1);
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0 and leaves the
    // others as they are.
    START_YOBI = first.dayOfWeek() % 7;
    const int days = first.daysInMonth();
    SG1->clearContents();
    // One title row plus the weeks, rounded up by the +6. November 2014 gives (6 + 30 + 6) / 7 = 6
    // weeks and 7 rows; a February of 28 days starting on a Sunday gives 34 / 7 = 4 weeks and 5
    // rows. The most is 7 rows, which is what DayAt and HolidayAt accept.
    SG1->setRowCount(1 + (START_YOBI + days + 6) / 7);
    for (int c = 0; c < 7; ++c) {
        auto *t = new QTableWidgetItem(QString::fromUtf8(kYobi[c]));
        t->setFlags(Qt::NoItemFlags);
        SG1->setItem(0, c, t);
        // Every cell gets an item, also the blank ones. The day loops here and in A_SQLExecute use
        // item() without testing for null.
        for (int r = 1; r < SG1->rowCount(); ++r) SG1->setItem(r, c, new QTableWidgetItem(QString()));
    }
    for (int d = 1; d <= days; ++d) {
        const QPoint cell = CellOf(d);
        m_day[cell.x()][cell.y()] = d;
        SG1->item(cell.y(), cell.x())->setText(QString::number(d) + QStringLiteral("\n\n"));
    }
    resizeCells();
    // Later rebuilds leave the selection to Reload, because FormActivate clears the flag after the
    // first load.
    if (AUTO_EXEC_FLG) {
        // The first showing selects today (the sample data's last day).
        const QDate today = DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : Clock::today();
        if (today.year() == DISP_YEAR && today.month() == DISP_MONTH) {
            const QPoint cell = CellOf(today.day());
            OLD_COL = cell.x();
            OLD_ROW = cell.y();
            SG1->setCurrentCell(cell.y(), cell.x());
        }
    }
    m_loading = wasLoading;
}

// Expects the grid already laid out for the month by A_CAL_INIExecute. The results are gathered in
// local variables and reach the cells only after both queries succeeded, so a failure leaves no
// half-filled month; it is reported here and returned as false.
bool TF_nippo::A_SQLExecute()
{
    WaitCursor wait;
    const QDate first(DISP_YEAR, DISP_MONTH, 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    START_YOBI = first.dayOfWeek() % 7;
    // The store by its key, kept with the combo item.
    JOKEN_TENPO_ID = CB_TENPO_NAME->currentIndex() <= 0 ? QString() : CB_TENPO_NAME->currentData().toString();

    QList<int> holidays;
    Money sums[32];
    // Tells a day without revenue rows, which stays empty, from a day whose rows add up to zero,
    // which still gets a formatted total.
    bool has[32] = {};
    Money month;
    try {
        // The holidays and the day totals are one committed state of the
        // database, whatever other workstations save meanwhile.
        ReadSnapshot snapshot(&DM_db_m->SQLC_DB);
        // Holidays of all stores: the same shading whichever store is chosen.
        Query q = DM_db_m->SQLC_DB.exec(
            QStringLiteral("SELECT KYUJITSU_DATE FROM T_KYUJITSU WHERE KYUJITSU_DATE >= ? AND KYUJITSU_DATE <= ? "
                           "AND TENPO_ID IS NULL ORDER BY KYUJITSU_DATE"),
            {first, last});
        while (q.next()) {
            holidays << q.value(0).toDate().day();
        }
        // The day totals through the conditions builder the revenue list
        // uses, so a day's total is what the drill into that day lists.
        TConditions c;
        c.periodOn = true;
        c.preset = PeriodPreset::Custom;
        c.start = first;
        c.end = last;
        if (!JOKEN_TENPO_ID.isEmpty()) c.tenpo = {true, QString(), JOKEN_TENPO_ID, QString(), KeyMode::Is};
        const TConditionSql sql = BuildConditionSql(c);
        Query t = DM_db_m->SQLC_DB.exec(QStringLiteral("SELECT U.URIAGE_DATE, SUM(U.URIAGE) AS URIAGE FROM T_URIAGE U WHERE ")
                                                + sql.positional()
                                                + QStringLiteral(" GROUP BY U.URIAGE_DATE ORDER BY U.URIAGE_DATE"),
                                            sql.binds());
        while (t.next()) {
            const int d = t.value(0).toDate().day();
            // An unreadable date gives day 0. The test keeps the index inside the 32 entries, of
            // which 1 to 31 are used.
            if (d < 1 || d > 31) continue;
            const Money m = Money::fromVariant(t.value(1));
            sums[d] += m;
            has[d] = true;
            month += m;
        }
    } catch (const DbError &e) {
        // The wait cursor is taken back before the message, which would otherwise be shown under
        // it.
        wait.restore();
        Prompter::error(e.text(), this);
        return false;
    }
    for (int d : holidays) {
        const QPoint cell = CellOf(d);
        m_holiday[cell.x()][cell.y()] = true;
    }
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        m_total[d] = has[d] ? FieldFormat::formatFloat(QStringLiteral(",0"), sums[d].toDouble()) : QString();
        const QPoint cell = CellOf(d);
        SG1->item(cell.y(), cell.x())->setText(QString::number(d) + QStringLiteral("\n\n") + m_total[d]);
    }
    L_URIAGE->setText(FieldFormat::formatFloat(QStringLiteral(",0"), month.toDouble()));
    if (DM_db_m) DM_db_m->MODIFY_FLG_NIPPO = false;
    cellChanged();
    // After a choice in the store box the focus thus returns to the grid, where the arrow keys
    // move between days and months.
    if (isActiveWindow()) SG1->setFocus();
    return true;
}

// Leaves the box on the entry for all stores. A caller that wants to keep a choice must save the
// key first, as DataReplaced does. Closed stores, marked 終了, are not offered, and with the lookup
// data not open only the first entry remains.
void TF_nippo::A_CB_READExecute()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    CB_TENPO_NAME->clear();
    CB_TENPO_NAME->addItem(QStringLiteral("<すべて>"), QString());
    if (DM_db_lookup && DM_db_lookup->CDS_T_TENPO.isOpen()) {
        Dataset &ds = DM_db_lookup->CDS_T_TENPO;
        const int id = ds.fieldIndex(QStringLiteral("TENPO_ID")), name = ds.fieldIndex(QStringLiteral("TENPO_NAME")),
                  active = ds.fieldIndex(QStringLiteral("ACTIVE_FLG"));
        for (int i = 0; i < ds.recordCount(); ++i)
            if (ds.valueAt(i, active).toString() != QStringLiteral("終了"))
                CB_TENPO_NAME->addItem(ds.valueAt(i, name).toString(), ds.valueAt(i, id).toString());
    }
    CB_TENPO_NAME->setCurrentIndex(0);
    m_loading = wasLoading;
}

void TF_nippo::Reload(bool monthChanged)
{
    // Saved before the rebuild, since fewer rows can move the table's current cell. Without a
    // selected day cell the last remembered position stays valid.
    if (SG1->currentRow() >= 1) {
        OLD_COL = SG1->currentColumn();
        OLD_ROW = SG1->currentRow();
    }
    m_loading = true;
    A_CAL_INIExecute();
    A_SQLExecute();
    m_loading = false;
    // The same cell is selected again, not the same date. From row 6 in November 2014 a step to
    // December, which has five weeks, ends in row 5.
    SelectCell(OLD_COL, monthChanged ? qMin(OLD_ROW, lastRow()) : OLD_ROW);
}

void TF_nippo::StepMonth(int months)
{
    if (SG1->currentRow() >= 1) {
        OLD_COL = SG1->currentColumn();
        OLD_ROW = SG1->currentRow();
    }
    // Starting from the first of the month avoids any shortening of the day, and the year follows
    // by itself: January 2015 with -1 becomes December 2014.
    const QDate d = QDate(DISP_YEAR, DISP_MONTH, 1).addMonths(months);
    DISP_YEAR = d.year();
    DISP_MONTH = d.month();
    Reload(true);
}

// ---- actions ----------------------------------------------------------------------------------

void TF_nippo::A_JUMPExecute()
{
    // The dialog is created once and reused, so it opens again with the values last entered.
    if (!F_nippo_tsuki) F_nippo_tsuki = new TF_nippo_tsuki(this);
    F_nippo_tsuki->exec();
    repaint();
    // The dialog's destructor clears the pointer, so it is tested again after exec(), which runs
    // its own event loop.
    if (!F_nippo_tsuki || !F_nippo_tsuki->COMMIT_FLG) return;
    if (SG1->currentRow() >= 1) {
        OLD_COL = SG1->currentColumn();
        OLD_ROW = SG1->currentRow();
    }
    DISP_YEAR = F_nippo_tsuki->E_Y->value();
    DISP_MONTH = F_nippo_tsuki->E_M->value();
    Reload(true);
}

void TF_nippo::A_KYUJITSUExecute()
{
    const int day = DayAt(SG1->currentColumn(), SG1->currentRow());
    if (!day) return;
    // The day becomes what it is not as shown: a change repeated after a
    // lost connection sets the same again, never takes it back.
    const bool holiday = !HolidayAt(SG1->currentColumn(), SG1->currentRow());
    // No store is passed even when one is chosen in the box, in line with the query, which reads
    // only holidays that belong to no store.
    if (!DM_db_m->KYUJITSU_UPDATE(QString(), QDate(DISP_YEAR, DISP_MONTH, day), holiday)) {
        Prompter::error(DM_db_m->FailureText(QStringLiteral("更新エラーが発生しました。")), this);
        // Not done (or not known): the calendar keeps showing the day as it
        // was, so that the next F6 asks for the same change.
        if (DM_db_m->LAST_LOST != TDM_db_m::LostOutcome::None) return;
    } else if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) {
        Prompter::info(done, this);
    }
    Reload();
}

void TF_nippo::A_URIAGEExecute()
{
    const int day = DayAt(SG1->currentColumn(), SG1->currentRow());
    if (!day) return;
    SELECT_DATE = QDate(DISP_YEAR, DISP_MONTH, day);
    // The flag lives only while the list is brought up, whatever happens.
    struct Opening {
        // The guarded pointer becomes null if the calendar is destroyed while the list opens; the
        // destructor then leaves the flag alone instead of writing to a dead object.
        QPointer<TF_nippo> w;
        ~Opening()
        {
            if (w) w->OPEN_URIAGE_FLG = false;
        }
    } opening{this};
    OPEN_URIAGE_FLG = true;
    if (!F_uriage && DM_p) DM_p->FIRST_CHILD_FLG = false;
    TDrillContext ctx;
    ctx.source = QStringLiteral("NIPPO");
    ctx.conditions.periodOn = true;
    ctx.conditions.preset = PeriodPreset::Custom;
    // Start and end are the same day, the smallest form of the period that A_SQLExecute uses for
    // the whole month.
    ctx.conditions.start = ctx.conditions.end = SELECT_DATE;
    ctx.start = ctx.end = SELECT_DATE;
    // One store: "である" that store, whatever the list's dialog held before.
    if (!JOKEN_TENPO_ID.isEmpty()) ctx.keys << qMakePair(CondRow::Tenpo, JOKEN_TENPO_ID);
    try {
        TF_uriage::DrillDown(this, ctx);
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
}

void TF_nippo::A_IMPORTExecute()
{
    if (!UriageImportAllowed(this)) return;
    if (SG1->currentRow() >= 1) {
        OLD_COL = SG1->currentColumn();
        OLD_ROW = SG1->currentRow();
    }
    RunUriageImport(this);
    // Reloads whatever the import returned, so the month is read afresh also after a cancelled
    // run.
    Reload();
}

QString TF_nippo::ConditionLine() const
{
    return L_YEAR->text() + QStringLiteral("年") + L_MONTH->text() + QStringLiteral("月") + QStringLiteral("　")
           + L_TENPO_NAME->text() + CB_TENPO_NAME->currentText();
}

void TF_nippo::A_EXCELExecute()
{
    if (DM_p) DM_p->EXCEL_EXPORT2(SG1, Panel9->caption(), ConditionLine());
}

// ---- lifecycle ------------------------------------------------------------------------------

void TF_nippo::FormShow()
{
    // Only the empty month is laid out here. The flag leaves the store list and the database load
    // to FormActivate.
    AUTO_EXEC_FLG = true;
    L_TENPO_NAME->setText((DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗")) + QStringLiteral("："));
    A_CAL_INIExecute();
}

void TF_nippo::DataReplaced()
{
    // Not loaded yet: its first activation reads the new database anyway.
    if (AUTO_EXEC_FLG) return;
    L_TENPO_NAME->setText((DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗")) + QStringLiteral("："));
    const QString chosen = CB_TENPO_NAME->currentIndex() > 0 ? CB_TENPO_NAME->currentData().toString() : QString();
    const bool wasLoading = m_loading;
    m_loading = true;
    A_CB_READExecute();
    // findData gives -1 when the new data no longer has the store, and qMax turns that into the
    // entry for all stores. The loading flag holds back the box's own reload, so the single Reload
    // below does the work.
    CB_TENPO_NAME->setCurrentIndex(chosen.isEmpty() ? 0 : qMax(0, CB_TENPO_NAME->findData(chosen)));
    m_loading = wasLoading;
    Reload();
}

void TF_nippo::FormActivate()
{
    MergeMenu(N1, true);
    if (AUTO_EXEC_FLG) {
        L_TENPO_NAME->setText((DM_db_lookup ? DM_db_lookup->TenpoWord() : QStringLiteral("店舗")) + QStringLiteral("："));
        WindowConventions::ApplyTitleColors(this, 100);
        m_loading = true;
        A_CB_READExecute();
        A_CAL_INIExecute();
        A_SQLExecute();
        m_loading = false;
        // Cleared only after A_CAL_INIExecute, which needs the flag to select the day of the first
        // showing.
        AUTO_EXEC_FLG = false;
        // Applies when the month on show does not contain that day, so nothing was selected during
        // the layout.
        if (SG1->currentRow() < 1) SelectCell(OLD_COL, OLD_ROW);
        cellChanged();
        SG1->setFocus();
        return;
    }
    // Later activations reload only when automatic refresh is on and a change was flagged.
    // A_SQLExecute clears that flag after a successful load, so a failed one is tried again next
    // time.
    if (DM_p && DM_p->AUTO_REFRESH && DM_db_m && DM_db_m->MODIFY_FLG_NIPPO) Reload();
}

void TF_nippo::FormDeactivate() { MergeMenu(N1, false); }

void TF_nippo::closeEvent(QCloseEvent *e)
{
    MergeMenu(N1, false);
    TMdiChild::closeEvent(e);
}

bool TF_nippo::eventFilter(QObject *o, QEvent *e)
{
    if (o == SG1 && e->type() == QEvent::Resize) {
        resizeCells();
    } else if (o == SG1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Arrows and Enter on the numeric keypad carry this modifier and should act like the main
        // keys. With Shift, Ctrl or Alt held, the grid gets the key unchanged.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier) return false;
        const int col = SG1->currentColumn(), row = SG1->currentRow();
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            A_URIAGEExecute();
            return true;
        case Qt::Key_Right:
            // Returning false leaves the move inside the month to the grid. Only at the edge does
            // the step take over: right from Saturday lands on Sunday of the next month, in the
            // same row where that month has it.
            if (col != 6) return false;
            StepMonth(1);
            SelectCell(0, SG1->currentRow());
            return true;
        case Qt::Key_Left:
            if (col != 0) return false;
            StepMonth(-1);
            SelectCell(6, SG1->currentRow());
            return true;
        case Qt::Key_Down:
            if (row != lastRow()) return false;
            // Down past the last week goes a whole year ahead, not a month, and starts in the
            // first week of the same weekday.
            StepMonth(12);
            SelectCell(col, 1);
            return true;
        case Qt::Key_Up:
            if (row != 1) return false;
            StepMonth(-12);
            // Read after the step, so it is the last week of the new month: up from November 2014,
            // with six weeks, lands in row 5 of November 2013.
            SelectCell(col, lastRow());
            return true;
        default:
            break;
        }
    }
    return TMdiChild::eventFilter(o, e);
}
