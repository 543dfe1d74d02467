#pragma once
// The progress window of an import run: a count, a bar and a cancel
// button. It stays on top while the run goes on; the cancel button raises
// CANCEL_FLG (the import window ends the run at once), the run closes it.
// The button has the keyboard: Enter, Space and Esc press it.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TF_progress : public QDialog {
    Q_OBJECT
public:
    explicit TF_progress(QWidget *owner = nullptr);
    ~TF_progress() override;

    int NOW_COUNT = 0;
    bool CANCEL_FLG = false;

    QLabel *L_COUNT = nullptr;
    QProgressBar *PB_NOW = nullptr;
    QPushButton *BB_CANCEL = nullptr;

    void BB_CANCELClick() { CANCEL_FLG = true; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

extern TF_progress *F_progress;
