#pragma once
// The settings dialog: display options and colours, the automatic backup
// and how the database server is reached. OK checks the input, stores the
// values in DM_p and writes them to the registry; Cancel changes nothing.
#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class DbButtonEdit;
class TDM_p;

// A small bordered colour panel; clicking it asks for a new colour.
class TColorPanel : public QFrame {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget *parent = nullptr);
    void setColorRef(int colorRef);
    int colorRef() const { return m_ref; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    int m_ref = 0;
};

class TF_kankyo : public QDialog {
    Q_OBJECT
public:
    explicit TF_kankyo(QWidget *owner = nullptr);
    ~TF_kankyo() override;

    QTabWidget *PageControl1;
    QWidget *TS_DISPLAY;
    QWidget *TS_BACKUP;
    QWidget *TS_SERVER;

    // Page "表示"
    QCheckBox *CB_AUTO_LIST, *CB_HINT, *CB_GRID, *CB_REFRESH, *CB_EKDATA, *CB_ENTER_COPY;
    QLabel *L_ORDER;
    QComboBox *CB_ORDER;
    QPushButton *Button4;
    TColorPanel *P_C_TITLE_FROM, *P_C_TITLE, *P_C_TITLE_FONT, *P_C_119, *P_C_201, *P_C_READONLY,
        *P_C_APPEND_RECORD;
    QPushButton *Button3;

    // Page "バックアップ"
    QCheckBox *CB_BACKUP;
    QLineEdit *VNE_MAX_SU;
    DbButtonEdit *E_BACKUP_PATH;
    QComboBox *CB_AUTOBACKUPDISPLAY;

    // Page "サーバ"
    QComboBox *CB_CONNECT;
    QComboBox *CB_SV_NAME;
    QLineEdit *VNE_IP1, *VNE_IP2, *VNE_IP3, *VNE_IP4;
    QComboBox *CB_OS;
    QLabel *L_PROTOCOL;
    QComboBox *CB_PROTOCOL;

    QPushButton *Button1;   // OK
    QPushButton *Button2;   // キャンセル

    // The colour dialog; returns false when the user cancels. Tests replace it.
    static std::function<bool(QColor &color, QWidget *owner)> ColorChooser;
    // The folder browser; returns the chosen folder or empty. Tests replace it.
    static std::function<QString(QWidget *owner)> FolderChooser;

    // Adds the names of the plain files (not folders) of the folder.
    static void EnumFiles(const QString &folder, QStringList &list);

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void P_C_119Click();
    void Button3Click();
    void Button4Click();
    void E_BACKUP_PATHButtonClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void FormKeyDown(QKeyEvent *e);
    bool FormKeyPress(QObject *field, QKeyEvent *e);
    bool refuse(QWidget *page, QWidget *focus, const QString &text);
    void storeInto(TDM_p &d) const;
    void writeRegistry(const TDM_p &d, const QString &dbPath);
};

extern TF_kankyo *F_kankyo;
