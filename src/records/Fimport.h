#pragma once
// The import window: one modal window for the five import kinds. The user
// picks a text file, says whether its first line holds titles and maps each
// column to a field of the kind; OK runs the kind's import (TImportEngine)
// with the progress window and closes the window once it is committed.
#include <QDialog>

#include "records/ImportEngine.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMultiTitleDBGrid;

// The settings of the master imports: what happens to a record whose code exists.
class TF_import_setting : public QDialog {
    Q_OBJECT
public:
    explicit TF_import_setting(QWidget *owner = nullptr);
    ~TF_import_setting() override;
    QRadioButton *RB_OVERWRITE = nullptr;
    QRadioButton *RB_NOT = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
};

class TF_import : public QDialog {
    Q_OBJECT
public:
    explicit TF_import(QWidget *owner = nullptr);
    ~TF_import() override;

    QString IMPORT_KUBUN;
    qint64 REC_COUNT = 0;
    bool OVERWRITE_FLG = false;

    QLineEdit *E_FILE = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RB_TITLE = nullptr;
    QRadioButton *RB_DATA = nullptr;
    QLabel *L_REC_COUNT = nullptr;
    TMultiTitleDBGrid *DBGrid1 = nullptr;
    QPushButton *B_SETTEI = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QAction *A_COMMIT = nullptr, *A_CLOSE = nullptr, *A_RE_LIST = nullptr, *A_RE_CLEAR = nullptr,
            *A_SETTEI = nullptr, *A_LIST = nullptr, *A_FILE_OPEN = nullptr;

    // The file dialog of the window; tests replace it. Returns the chosen
    // path or "" when the user cancelled.
    static std::function<QString(QWidget *parent, const QString &folder, const QString &fileName)> ChooseFile;

    void A_FILE_OPENExecute();
    // Reads the columns of the file in E_FILE into the mapping set.
    void A_CSV_CHKExecute();
    void A_RE_LISTExecute();
    void A_RE_CLEARExecute();
    void A_SETTEIExecute();
    void A_COMMITExecute();
    void A_CLOSEExecute() { reject(); }
    void reject() override;   // refused while a run is going
    void A_ZENKAI_LOADExecute();
    void A_ZENKAI_UPDATEExecute();
    // The result of the last run (for the opener and the tests).
    const ImportResult &LastResult() const { return m_last; }
    bool Committed() const { return m_last.status == ImportResult::Committed; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString fileValueName() const;
    QString folderValueName() const;
    void writeLastFile();
    void showMessages(const ImportResult &r);

    ImportResult m_last;
    bool m_running = false;
};

extern TF_import *F_import;
extern TF_import_setting *F_import_setting;

// Runs the import window of a kind modally, owned by `owner`, and frees it
// in every outcome. True when an import was committed.
bool RunImportWindow(QWidget *owner, const QString &kind);
// The revenue import as the revenue list and the calendar open it: refused
// with the information message while no product exists. True when an import
// was committed (the opener then refreshes what it shows).
// False (after saying why) while there are no products to book revenue to.
bool UriageImportAllowed(QWidget *owner);
bool RunUriageImport(QWidget *owner);
// Lets the master list windows open the import window.
void InstallImportWindow();
