#include "data/DMdblookup.h"

TDM_db_lookup *DM_db_lookup = nullptr;

TDM_db_lookup::TDM_db_lookup(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_lookup"));
    DM_db_lookup = this;
}

TDM_db_lookup::~TDM_db_lookup()
{
    if (DM_db_lookup == this) DM_db_lookup = nullptr;
}

bool TDM_db_lookup::Database_Update() { return true; }
bool TDM_db_lookup::Master_Open() { return true; }
