#pragma once
// The delete-scope dialog of the master list windows: the selected row or
// every row of the table.
#include <QDialog>

class QRadioButton;
class QAction;

class TF_delete_sql : public QDialog {
    Q_OBJECT
public:
    explicit TF_delete_sql(QWidget *parent = nullptr);
    ~TF_delete_sql() override;

    bool COMMIT_FLG = false;
    QRadioButton *RB_ONE = nullptr;
    QRadioButton *RB_ALL = nullptr;
    QAction *A_COMMIT = nullptr;

    void A_COMMITExecute();

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_delete_sql *F_delete_sql;
