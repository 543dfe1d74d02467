/*
 * Lets the user choose a date and hands it back through two public members. The constructor builds
 * the widgets and restores the position, showEvent prepares the calendar for each showing, and the
 * button slots record the outcome before closing. The position goes to the registry in the
 * destructor, so it is saved when the object is destroyed, not when the window is hidden.
 */
#include "core/Fcalendar.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DMp.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"

TF_calendar *F_calendar = nullptr;

QString TF_calendar::registryKey()
{
    // Works before DM_p exists: a temporary TDM_p then supplies the base key.
    const QString base = DM_p ? DM_p->REG_KEY : TDM_p().REG_KEY;
    return base + QStringLiteral("\\F_calendar");
}

TF_calendar::TF_calendar(QWidget *owner) : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("F_calendar"));
    setWindowTitle(QStringLiteral("カレンダー"));
    F_calendar = this;

    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setAutoFillBackground(true);
    QPalette pal = MonthCalendar1->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Button));
    MonthCalendar1->setPalette(pal);
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    B_OK = new QPushButton(QStringLiteral("OK"), this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    B_OK->setFixedSize(75, 25);
    B_OK->setDefault(true);
    B_CANCEL = new QPushButton(QStringLiteral("キャンセル"), this);
    B_CANCEL->setObjectName(QStringLiteral("B_CANCEL"));
    B_CANCEL->setFixedSize(75, 25);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(B_OK);
    buttons->addWidget(B_CANCEL);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 8, 4);
    layout->addWidget(MonthCalendar1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(B_OK, &QPushButton::clicked, this, &TF_calendar::B_OKClick);
    connect(B_CANCEL, &QPushButton::clicked, this, &TF_calendar::B_CANCELClick);
    // Enter or a double click on a day picks it, as the default button would.
    connect(MonthCalendar1, &QCalendarWidget::activated, this, &TF_calendar::B_OKClick);

    int top = 120, left = 120;
    try {
        TRegistry reg;
        reg.OpenKey(registryKey(), true);
        top = reg.ReadInteger(QStringLiteral("Top"));
        left = reg.ReadInteger(QStringLiteral("Left"));
    } catch (const RegistryError &) {
        // Both are reset because Top may already have been read when reading Left throws. A stored
        // Top of 300 without a Left thus gives 120, 120, not a mixed position.
        top = 120;
        left = 120;
    }
    move(left, top);
    SELECT_DATE = Clock::today();
}

TF_calendar::~TF_calendar()
{
    // The exception must stop here, since one that leaves a destructor ends the program. A failed
    // save only loses the position.
    try {
        TRegistry reg;
        if (reg.OpenKey(registryKey(), true)) {
            reg.WriteInteger(QStringLiteral("Top"), y());
            reg.WriteInteger(QStringLiteral("Left"), x());
        }
    } catch (const RegistryError &) {
    }
    if (F_calendar == this) F_calendar = nullptr;
}

void TF_calendar::showEvent(QShowEvent *e)
{
    // Cleared at each show, so closing by the title bar, which runs neither button slot, reads as
    // cancelled.
    COMMIT_FLG = false;
    // An unset date falls back to today for display; SELECT_DATE itself changes only on OK.
    const QDate d = SELECT_DATE.isValid() ? SELECT_DATE : Clock::today();
    MonthCalendar1->setSelectedDate(d);
    MonthCalendar1->setCurrentPage(d.year(), d.month());
    QDialog::showEvent(e);
}

void TF_calendar::B_OKClick()
{
    SELECT_DATE = MonthCalendar1->selectedDate();
    COMMIT_FLG = true;
    accept();
}

void TF_calendar::B_CANCELClick()
{
    COMMIT_FLG = false;
    reject();
}
