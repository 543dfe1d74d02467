#pragma once
// The about box: product version, the company the data belongs to, whether
// the sample database is in use, and the server's version and on-disk
// structure version, fetched each time the box opens.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TVCSimplePanel;

class TF_license : public QDialog {
    Q_OBJECT
public:
    explicit TF_license(QWidget *owner = nullptr);
    ~TF_license() override;

    QLabel *L_VERSION = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    TVCSimplePanel *VCSimplePanel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *Button1 = nullptr;

    // Fills the version label and the memo; throws when the server's
    // version cannot be fetched.
    void FormShow();
    void Button1Click() { close(); }
    void Label6Click();

    static QString MakerPage();

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_license *F_license;
