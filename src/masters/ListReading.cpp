#include "masters/ListReading.h"

#include "core/Prompter.h"
#include "data/Connection.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"

namespace ListReading {

bool ReadAgain(Dataset &ds, QWidget *parent, bool toldLost)
{
    if (!ds.isOpen()) return false;
    try {
        ds.refresh();
        return true;
    } catch (const DbError &e) {
        if (!(toldLost && e.connectionLost())) Prompter::error(e.text(), parent);
    }
    return false;
}

bool ToldLost(bool succeeded)
{
    return !succeeded && DM_db_m && DM_db_m->LAST_LOST != TDM_db_m::LostOutcome::None;
}

} // namespace ListReading
