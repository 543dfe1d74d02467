/*
 * Builds the main menu window: two rows of group boxes whose buttons are bound to actions of the
 * main window, so a click, the caption and the enabled state all go through the QAction. The
 * constructor reads those actions through F_main, which must therefore be set, with its actions
 * created, before a menu is constructed. On showing, FormShow sets AUTO_EXEC_FLG and
 * CMShowingChanged uses it up to write the date once. Both look at the sample data flag in DM_p
 * and accept a null DM_p.
 */
#include "core/Fmenu.h"

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/WindowConventions.h"
#include "platform/Clock.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

TF_menu *F_menu = nullptr;

namespace {

// The background: a vertical gradient from the button highlight colour to
// the colour of light three-dimensional edges.
class GradientPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient ends at the current height, so it spans the whole panel after a resize too.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, palette().color(QPalette::Light));
        g.setColorAt(1, palette().color(QPalette::Midlight));
        p.fillRect(rect(), g);
    }
};

using ActionMember = QAction *TF_main::*;

// The caption is UTF-8. The initializer_list only refers to its array; the tables below have
// static storage, so those arrays last for the whole run.
struct GroupDef {
    const char *caption;
    std::initializer_list<ActionMember> actions;
};

// Holds member pointers, not QAction pointers, because the table is initialised before any main
// window exists; addRow resolves them through F_main.
const GroupDef kRow1[] = {
    {" 売上 ", {&TF_main::A_NIPPO, &TF_main::A_URIAGE_SERCH}},
    {" 月次集計 ", {&TF_main::A_SYUKEI_TENPO_M, &TF_main::A_SYUKEI_CLASS_M, &TF_main::A_SYUKEI_GROUP_M,
                    &TF_main::A_SYUKEI_SYOHIN_M}},
    {" 日次集計 ", {&TF_main::A_SYUKEI_TENPO_D, &TF_main::A_SYUKEI_CLASS_D, &TF_main::A_SYUKEI_GROUP_D,
                    &TF_main::A_SYUKEI_SYOHIN_D}},
    {" クロス集計 ", {&TF_main::A_CROSS_CLASS, &TF_main::A_CROSS_GROUP, &TF_main::A_CROSS_SYOHIN}},
    {" 前年比較 ", {&TF_main::A_HIKAKU_TENPO_M, &TF_main::A_HIKAKU_CLASS_M, &TF_main::A_HIKAKU_GROUP_M,
                    &TF_main::A_HIKAKU_SYOHIN_M}},
};

const GroupDef kRow2[] = {
    {" 構成比 ", {&TF_main::A_KOSEIHI_TENPO, &TF_main::A_KOSEIHI_CLASS, &TF_main::A_KOSEIHI_GROUP,
                  &TF_main::A_KOSEIHI_SYOHIN}},
    {" 推移 ", {&TF_main::A_SUII_YEAR, &TF_main::A_SUII_MONTH, &TF_main::A_SUII_DAY}},
    {" 分析", {&TF_main::A_ZENKIHIKAKU_MONTH, &TF_main::A_ABC_SYOHIN, &TF_main::A_AVG_YOBI}},
    {" 基本設定 ", {&TF_main::A_M_KAISYA, &TF_main::A_M_TENPO, &TF_main::A_M_CLASS, &TF_main::A_M_GROUP,
                    &TF_main::A_M_SYOHIN}},
    {" 保守・環境 ", {&TF_main::A_KANKYO, &TF_main::A_BACKUP, &TF_main::A_RESTORE, &TF_main::A_M_REFRESH}},
};

// Five columns end at 24 + 4 * (170 + 31) + 170 = 998, which leaves the same margin of 24 on the
// right of the 1022 wide window.
constexpr int kLeft = 24;
constexpr int kGroupWidth = 170;
constexpr int kGroupGap = 31;
constexpr int kGroupHeight = 176;
constexpr int kRow1Top = 56;
constexpr int kRow2Top = kRow1Top + kGroupHeight + 20;
constexpr int kButtonWidth = 137;
constexpr int kButtonHeight = 25;
constexpr int kButtonStep = 28;

// The parent owns the button. Its object name derives from the action's, for example "BB_A_NIPPO".
QToolButton *boundButton(QWidget *parent, QAction *a)
{
    auto *b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFixedSize(kButtonWidth, kButtonHeight);
    b->setObjectName(QStringLiteral("BB_") + a->objectName());
    return b;
}

} // namespace

TF_menu::TF_menu(QWidget *owner) : TMdiChild(owner)
{
    setObjectName(QStringLiteral("F_menu"));
    setWindowTitle(QStringLiteral("メインメニュー"));
    resize(1022, 674);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    P_BACKGROUND = new GradientPanel(this);
    P_BACKGROUND->setObjectName(QStringLiteral("P_BACKGROUND"));
    v->addWidget(P_BACKGROUND, 1);
    SB_SHITA = new QStatusBar(this);
    SB_SHITA->setObjectName(QStringLiteral("SB_SHITA"));
    SB_SHITA->setSizeGripEnabled(false);
    const int panelWidths[] = {50, 150, 120};
    for (int w : panelWidths) {
        auto *l = new QLabel(SB_SHITA);
        l->setFixedWidth(w);
        // The last panel keeps the label's default left alignment.
        if (w != 120) l->setAlignment(Qt::AlignCenter);
        SB_SHITA->addWidget(l);
    }
    v->addWidget(SB_SHITA);

    Label1 = new QLabel(QStringLiteral("今日："), P_BACKGROUND);
    Label1->setObjectName(QStringLiteral("Label1"));
    L_DATE = new QLabel(P_BACKGROUND);
    L_DATE->setObjectName(QStringLiteral("L_DATE"));
    QFont df = Label1->font();
    df.setPixelSize(16);
    df.setBold(true);
    Label1->setFont(df);
    L_DATE->setFont(df);
    QPalette navy = L_DATE->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    L_DATE->setPalette(navy);
    Label1->setGeometry(kLeft, 18, 60, 24);
    L_DATE->setGeometry(kLeft + 56, 18, 240, 24);

    auto addRow = [this](const GroupDef *groups, int count, int top) {
        for (int i = 0; i < count; ++i) {
            auto *g = new QGroupBox(QString::fromUtf8(groups[i].caption), P_BACKGROUND);
            // The number continues across both rows, so the second row starts at GroupBox6.
            g->setObjectName(QStringLiteral("GroupBox%1").arg(GroupBoxes.size() + 1));
            g->setGeometry(kLeft + i * (kGroupWidth + kGroupGap), top, kGroupWidth, kGroupHeight);
            int n = 0;
            for (ActionMember m : groups[i].actions) {
                QToolButton *b = boundButton(g, F_main->*m);
                // Buttons start at 26, 54, 82, 110 and 138. The fifth ends at 163 within the
                // height of 176; a sixth would end at 191 and be cut off.
                b->move((kGroupWidth - kButtonWidth) / 2, 26 + n++ * kButtonStep);
            }
            GroupBoxes << g;
        }
    };
    // The count is passed by hand and must match the table's length, since the array decays to a
    // pointer.
    addRow(kRow1, 5, kRow1Top);
    addRow(kRow2, 5, kRow2Top);

    // Sits below the fifth column, aligned with its buttons, at x = 844 and y = 444.
    QToolButton *close = boundButton(P_BACKGROUND, F_main->A_CLOSE);
    close->move(kLeft + 4 * (kGroupWidth + kGroupGap) + (kGroupWidth - kButtonWidth) / 2,
                kRow2Top + kGroupHeight + 16);

    L_SAMPLE = new QLabel(QStringLiteral("【サンプルデータ】"), P_BACKGROUND);
    L_SAMPLE->setObjectName(QStringLiteral("L_SAMPLE"));
    QFont sf = L_SAMPLE->font();
    sf.setPixelSize(19);
    sf.setBold(true);
    L_SAMPLE->setFont(sf);
    QPalette red = L_SAMPLE->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    L_SAMPLE->setPalette(red);
    L_SAMPLE->setGeometry(kLeft, kRow2Top + kGroupHeight + 56, 260, 28);
    // Stays hidden until FormShow has checked the flag.
    L_SAMPLE->hide();
}

// Clears the global only if it still points here, so destroying an older menu leaves a newer one
// registered.
TF_menu::~TF_menu()
{
    if (F_menu == this) F_menu = nullptr;
}

// Searches nested children as well, so it finds buttons inside the group boxes; nullptr if no
// button has the action.
QToolButton *TF_menu::ButtonFor(const QAction *action) const
{
    const auto buttons = findChildren<QToolButton *>();
    for (QToolButton *b : buttons)
        if (b->defaultAction() == action) return b;
    return nullptr;
}

void TF_menu::FormShow()
{
    AUTO_EXEC_FLG = true;
    L_SAMPLE->setVisible(DM_p && DM_p->SAMPLE_DATA_FLG);
}

// Does nothing unless FormShow ran since the last update, so hiding the window does not rewrite
// the date.
void TF_menu::CMShowingChanged()
{
    if (!AUTO_EXEC_FLG) return;
    Timing::pause(250);
    // Sample data shows the fixed day 2014/11/30 in place of today. The weekday in brackets
    // follows the default locale.
    const QDate d = DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : Clock::today();
    L_DATE->setText(QLocale().toString(d, QStringLiteral("yyyy/MM/dd(ddd)")));
    AUTO_EXEC_FLG = false;
}

void TF_menu::FormActivate()
{
    if (F_main) WindowConventions::setShowHint(this, F_main->ShowHint());
    setEnabled(false);
    // Paints at once, while the window is still disabled; update() would only paint later, after
    // it is enabled again. Buttons whose own action is disabled stay disabled afterwards.
    repaint();
    setEnabled(true);
}
