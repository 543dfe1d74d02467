#pragma once
// The main database module: the connection, the edit buffers, the list
// datasets, saves and deletes in explicit transactions, record identifiers,
// index switches and the data-changed flags of the reports.
#include <QObject>

#include "data/Connection.h"

class TDM_db_m : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_m(QObject *owner = nullptr);
    ~TDM_db_m() override;

    Connection SQLC_DB{QStringLiteral("SQLC_DB")};

    // Set (clear) the data-changed flag of every report.
    void MODIFY_FLG_ON();
    void MODIFY_FLG_OFF();
};

extern TDM_db_m *DM_db_m;
