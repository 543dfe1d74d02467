/*
 * Sets up the condition dialogs of the yearly, monthly and daily trends on two shared base
 * dialogs. The monthly and daily ones only pass options to their base. The yearly one reshapes the
 * year-month dialog into a range of fiscal years, proposes a default range and checks both years
 * on commit.
 */
#include "comparisons/Fsuii_sql.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Prompter.h"
#include "data/DMdblookup.h"
#include "platform/Clock.h"

#include <QLabel>
#include <QSpinBox>

TF_suii_y_sql *F_suii_y_sql = nullptr;
TF_suii_m_sql *F_suii_m_sql = nullptr;
TF_suii_d_sql *F_suii_d_sql = nullptr;

namespace {
const QList<CondRow> kAllRows{CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou};

// With sample data the reference day is fixed, so the proposed years do not move with the clock.
QDate referenceDay() { return DM_p && DM_p->SAMPLE_DATA_FLG ? QDate(2014, 11, 30) : Clock::today(); }
} // namespace

// ---- yearly ---------------------------------------------------------------------------------------

TF_suii_y_sql::TF_suii_y_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_suii_y_sql"), kAllRows, true, false)
{
    // Years only: the month spins go, the words become "年度".
    E_S_M->hide();
    E_E_M->hide();
    // The labels are found by their exact text, so a changed wording in the base dialog would
    // leave them untouched here.
    for (QLabel *l : findChildren<QLabel *>()) {
        if (l->text() == QStringLiteral("年")) l->setText(QStringLiteral("年度"));
        else if (l->text() == QStringLiteral("月 ～")) l->setText(QStringLiteral("～"));
        else if (l->text() == QStringLiteral("月")) l->hide();
    }
    int k = DM_db_lookup ? DM_db_lookup->KESSANTSUKI() : 12;
    // A closing month outside 1 to 12 counts as December, the calendar year.
    if (k < 1 || k > 12) k = 12;
    DefaultYears(referenceDay(), k, &FY1, &FY2);
    E_S_Y->setValue(FY1);
    E_E_Y->setValue(FY2);
}

TF_suii_y_sql::~TF_suii_y_sql()
{
    if (F_suii_y_sql == this) F_suii_y_sql = nullptr;
}

void TF_suii_y_sql::DefaultYears(const QDate &base, int k, int *y1, int *y2)
{
    const int y = base.year(), m = base.month();
    // A fiscal year bears the number of the calendar year it ends in. For November 2014 a March
    // closing gives 2005 to 2015, a December closing 2004 to 2014.
    if (k == 12) *y1 = y - 10, *y2 = y;
    else if (k < m) *y1 = y - 9, *y2 = y + 1;
    else *y1 = y - 10, *y2 = y;
}

bool TF_suii_y_sql::CommitChk()
{
    // The text is tested because a spin box keeps its last value when emptied. FY1 and FY2 change
    // only after both years pass.
    for (QSpinBox *s : {E_S_Y, E_E_Y}) {
        bool ok = false;
        s->text().trimmed().toInt(&ok);
        if (!ok) {
            s->setFocus();
            Prompter::warn(QStringLiteral("年として認識できません。"), this);
            return false;
        }
    }
    FY1 = E_S_Y->value();
    FY2 = E_E_Y->value();
    return true;
}

// ---- monthly ----------------------------------------------------------------------------------------

TF_suii_m_sql::TF_suii_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_suii_m_sql"), kAllRows, true, false)
{
}

TF_suii_m_sql::~TF_suii_m_sql()
{
    if (F_suii_m_sql == this) F_suii_m_sql = nullptr;
}

// ---- daily ------------------------------------------------------------------------------------------

namespace {
TConditionDialog::Options dailyOptions()
{
    TConditionDialog::Options o;
    o.dayPresets = false;   // eight presets: no "今日", no "昨日"
    return o;
}
} // namespace

TF_suii_d_sql::TF_suii_d_sql(QWidget *parent)
    : TConditionDialog(parent, QStringLiteral("F_suii_d_sql"), QStringLiteral("集計条件"),
                       QStringLiteral("集計条件を指定してください。"), kAllRows, dailyOptions())
{
}

TF_suii_d_sql::~TF_suii_d_sql()
{
    if (F_suii_d_sql == this) F_suii_d_sql = nullptr;
}
