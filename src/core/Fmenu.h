#pragma once
// The main menu window: every work command as a button bound to the main
// window's action, grouped by topic, with today's date.
#include "core/MdiChild.h"

class QGroupBox;
class QLabel;
class QStatusBar;
class QToolButton;

class TF_menu : public TMdiChild {
    Q_OBJECT
public:
    explicit TF_menu(QWidget *owner);
    ~TF_menu() override;

    QWidget *P_BACKGROUND = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *L_DATE = nullptr;
    QLabel *L_SAMPLE = nullptr;
    QStatusBar *SB_SHITA = nullptr;
    QList<QGroupBox *> GroupBoxes;
    bool AUTO_EXEC_FLG = false;

    // The button bound to an action of the main window (nullptr when none).
    QToolButton *ButtonFor(const QAction *action) const;

    void FormActivate() override;

protected:
    void FormShow() override;
    void CMShowingChanged() override;
};

extern TF_menu *F_menu;
