#pragma once
// In-memory copies of the company record and the masters for code and name
// lookups, opened at start-up and refreshed after master changes.
#include <QObject>

class TDM_db_lookup : public QObject {
    Q_OBJECT
public:
    explicit TDM_db_lookup(QObject *owner = nullptr);
    ~TDM_db_lookup() override;

    // Brings an older database up to date; true when nothing failed.
    bool Database_Update();
    // Opens the lookup copies; false when any failed.
    bool Master_Open();
};

extern TDM_db_lookup *DM_db_lookup;
