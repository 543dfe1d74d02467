#include "data/DMdbm.h"

TDM_db_m *DM_db_m = nullptr;

TDM_db_m::TDM_db_m(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_m"));
    DM_db_m = this;
}

TDM_db_m::~TDM_db_m()
{
    SQLC_DB.close();
    if (DM_db_m == this) DM_db_m = nullptr;
}

// The reports keep no flags of their own yet.
void TDM_db_m::MODIFY_FLG_ON() {}
void TDM_db_m::MODIFY_FLG_OFF() {}
