#pragma once
// The start-up password: asked once when the company record holds one; the
// work actions open only when it is accepted.
#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;
class TitlePanel;

class TF_password : public QDialog {
    Q_OBJECT
public:
    explicit TF_password(QWidget *owner = nullptr);
    ~TF_password() override;

    QFrame *Panel1;
    TitlePanel *JvGradientHeaderPanel1;
    QLineEdit *E_password;
    QPushButton *BB_OK;
    QPushButton *BB_CANCEL;

    // The password was accepted.
    bool COMMIT_FLG = false;

    // The typed text opens the work: the company's password (exact) or the
    // database administrator's.
    static bool Accepts(const QString &typed, const QString &companyPassword);

public slots:
    void BB_OKClick();
    void BB_CANCELClick();

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_password *F_password;
