#pragma once
// The datasets behind the picker lists.
#include <QObject>

class TDM_db_list : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_list(QObject *owner = nullptr);
    ~TDM_db_list() override;
};

extern TDM_db_list *DM_db_list;
