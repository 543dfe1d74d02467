/*
 * Sets up the condition dialogs of the four year-on-year comparisons, which differ only in the
 * condition rows and in one flag passed to the shared year-month dialog. Each constructor hands
 * its row list and a one-month span to that base, which does the rest of the work. A global
 * pointer per dialog lets the matching comparison window find it, and each destructor clears that
 * pointer.
 */
#include "comparisons/Fhikaku_sql.h"

TF_hikaku_tenpo_m_sql *F_hikaku_tenpo_m_sql = nullptr;
TF_hikaku_class_m_sql *F_hikaku_class_m_sql = nullptr;
TF_hikaku_group_m_sql *F_hikaku_group_m_sql = nullptr;
TF_hikaku_syohin_m_sql *F_hikaku_syohin_m_sql = nullptr;

namespace {
using Span = TYearMonthConditionDialog::Span;
// These lists are built during program start-up, so no dialog may be constructed from another
// file's static initialiser.
const QList<CondRow> kStoreRows{CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou};
const QList<CondRow> kClassRows{CondRow::Tenpo, CondRow::Bikou};
const QList<CondRow> kGroupRows{CondRow::Tenpo, CondRow::Class, CondRow::Bikou};
const QList<CondRow> kSyohinRows{CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Bikou};
} // namespace

// Up and Down change the year and month in the store and major category
// dialogs and move the focus in the other two.
TF_hikaku_tenpo_m_sql::TF_hikaku_tenpo_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_hikaku_tenpo_m_sql"), kStoreRows, true, true, Span::Month)
{
}
TF_hikaku_tenpo_m_sql::~TF_hikaku_tenpo_m_sql()
{
    // The pointer is cleared only if it still names this dialog, so destroying an older instance
    // does not drop a newer one.
    if (F_hikaku_tenpo_m_sql == this) F_hikaku_tenpo_m_sql = nullptr;
}

TF_hikaku_class_m_sql::TF_hikaku_class_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_hikaku_class_m_sql"), kClassRows, true, true, Span::Month)
{
}
TF_hikaku_class_m_sql::~TF_hikaku_class_m_sql()
{
    if (F_hikaku_class_m_sql == this) F_hikaku_class_m_sql = nullptr;
}

TF_hikaku_group_m_sql::TF_hikaku_group_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_hikaku_group_m_sql"), kGroupRows, false, true, Span::Month)
{
}
TF_hikaku_group_m_sql::~TF_hikaku_group_m_sql()
{
    if (F_hikaku_group_m_sql == this) F_hikaku_group_m_sql = nullptr;
}

TF_hikaku_syohin_m_sql::TF_hikaku_syohin_m_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_hikaku_syohin_m_sql"), kSyohinRows, false, true, Span::Month)
{
}
TF_hikaku_syohin_m_sql::~TF_hikaku_syohin_m_sql()
{
    if (F_hikaku_syohin_m_sql == this) F_hikaku_syohin_m_sql = nullptr;
}
