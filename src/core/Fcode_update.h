#pragma once
// The code-width dialog: re-pads the numeric codes of one master table.
#include <QDialog>

class QSpinBox;

class TF_code_update : public QDialog {
    Q_OBJECT
public:
    explicit TF_code_update(QWidget *parent = nullptr);
    ~TF_code_update() override;

    QString TBL_NAME;
    QString CD_COL_NAME;
    QString ID_COL_NAME;
    bool COMMIT_FLG = false;

    QSpinBox *E_KETA = nullptr;

public slots:
    void Button1Click();
};

extern TF_code_update *F_code_update;
