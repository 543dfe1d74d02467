#include "comparisons/Fhikaku_sql.h"

TF_hikaku_tenpo_m_sql *F_hikaku_tenpo_m_sql = nullptr;
TF_hikaku_class_m_sql *F_hikaku_class_m_sql = nullptr;
TF_hikaku_group_m_sql *F_hikaku_group_m_sql = nullptr;
TF_hikaku_syohin_m_sql *F_hikaku_syohin_m_sql = nullptr;

namespace {
using Span = TYearMonthConditionDialog::Span;
const QList<CondRow> kStoreRows{CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou};
const QList<CondRow> kClassRows{CondRow::Tenpo, CondRow::Bikou};
const QList<CondRow> kGroupRows{CondRow::Tenpo, CondRow::Class, CondRow::Bikou};
const QList<CondRow> kSyohinRows{CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Bikou};
} // namespace

// Up and Down change the year and month in the store and major category
// dialogs and move the focus in the other two.
#define KIVUNA_HIKAKU_DIALOG_DEF(Cls, Global, Rows, Step) \
    Cls::Cls(QWidget *parent) \
        : TYearMonthConditionDialog(parent, QStringLiteral(#Global), Rows, Step, true, Span::Month) \
    { \
    } \
    Cls::~Cls() \
    { \
        if (Global == this) Global = nullptr; \
    }
KIVUNA_HIKAKU_DIALOG_DEF(TF_hikaku_tenpo_m_sql, F_hikaku_tenpo_m_sql, kStoreRows, true)
KIVUNA_HIKAKU_DIALOG_DEF(TF_hikaku_class_m_sql, F_hikaku_class_m_sql, kClassRows, true)
KIVUNA_HIKAKU_DIALOG_DEF(TF_hikaku_group_m_sql, F_hikaku_group_m_sql, kGroupRows, false)
KIVUNA_HIKAKU_DIALOG_DEF(TF_hikaku_syohin_m_sql, F_hikaku_syohin_m_sql, kSyohinRows, false)
