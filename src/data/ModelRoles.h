#pragma once
// Item roles that the dataset models offer to the grids and the exports.
#include <Qt>

namespace KivunaRole {
enum Role {
    // headerData per column: the field name ("TENPO_CD").
    FieldNameRole = Qt::UserRole + 1,
    // headerData per column: the display width in characters.
    DisplayWidthRole,
    // data of any cell of a row: true on the totals row.
    IsTotalsRowRole,
    // data: the stored value (numbers as numbers, NULL invalid).
    ValueRole,
    // headerData per column: the field's display format (",0", "yyyy/mm/dd").
    DisplayFormatRole,
};
} // namespace KivunaRole
