#pragma once
// The report result store: one result dataset per report kind and the shared query.
#include <QObject>

class TDM_db_syukei : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_syukei(QObject *owner = nullptr);
    ~TDM_db_syukei() override;
};

extern TDM_db_syukei *DM_db_syukei;
