#include "data/DMdbsyukei.h"

TDM_db_syukei *DM_db_syukei = nullptr;

TDM_db_syukei::TDM_db_syukei(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_syukei"));
    DM_db_syukei = this;
}

TDM_db_syukei::~TDM_db_syukei()
{
    if (DM_db_syukei == this) DM_db_syukei = nullptr;
}
