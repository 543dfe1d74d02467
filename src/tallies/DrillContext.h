#pragma once
// What a report hands to the window it drills into: built by the source from
// its committed conditions and the selected cell, read by the target. The
// target never looks at the source's widgets, and the context lives only
// for the one call that opens the target.
#include <QDate>
#include <QString>
#include <QVariant>

#include "tallies/Conditions.h"
#include "tallies/Pivot.h"

struct TDrillContext {
    QString SourceKind;     // "SYUKEI_TENPO_D": which report opened the target
    // The period of the selected cell (a day, a closing-day month, or the
    // whole period on the total column).
    QDate From, To;
    // The row's dimension and key; on the totals row the dimension's
    // condition is off (the whole selection of the source).
    TRowDim Dim = TRowDim::Tenpo;
    bool DimOff = false;
    QVariant Key;           // NULL: the records without that key
    QString Code, Name;     // of the row's master, for the target's display
    // The source's committed conditions, as the shown result was run with
    // them (the period of the whole result).
    TConditions Conditions;
};
