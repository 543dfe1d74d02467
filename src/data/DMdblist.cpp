#include "data/DMdblist.h"

TDM_db_list *DM_db_list = nullptr;

TDM_db_list::TDM_db_list(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM_db_list"));
    DM_db_list = this;
}

TDM_db_list::~TDM_db_list()
{
    if (DM_db_list == this) DM_db_list = nullptr;
}
