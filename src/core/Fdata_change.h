#pragma once
// The data selection at start: run on the sample database or on the
// company's own database. It opens the connection again (the main window
// has closed it) and can switch itself off for later starts.
#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TF_data_change : public QDialog {
    Q_OBJECT
public:
    explicit TF_data_change(QWidget *owner = nullptr);   // runs FormCreate
    ~TF_data_change() override;

    QGroupBox *GroupBox1;
    QRadioButton *RB_SAMPLE;
    QRadioButton *RB_DATA;
    QCheckBox *CB_NOT;
    QPushButton *Button1;

    // The stored sample database path, then the database text built from it.
    QString SAMPLEPath;

    void FormCreate();

public slots:
    // Connects the chosen database, re-reads the masters, stores the
    // choice of showing this dialog again and closes; a failure is reported
    // and the dialog stays open.
    void Button1Click();

protected:
    // The close box: the company's database is connected again and no
    // setting changes.
    void reject() override;
};

extern TF_data_change *F_data_change;
