#pragma once
// The revenue calendar (F_nippo, "カレンダー"): one month as a grid of seven
// weekday columns, each day with its revenue total for all stores or for
// the chosen one; holidays (all stores) shaded and switched day by day (F6);
// month and year stepping, the month dialog F_nippo_tsuki, Excel, the drill
// from a day into its revenue records and the revenue import. It reloads on
// activation while its data-changed flag is set.
//
// The chosen store is kept by its key (the combo item's data), never looked
// up by name; a drill from a day hands the revenue list exactly the day and,
// when one store is chosen, "である" that store.
#include <QDate>
#include <QDialog>

#include "core/MdiChild.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolBar;
class TitlePanel;

class TF_nippo_tsuki : public QDialog {
    Q_OBJECT
public:
    explicit TF_nippo_tsuki(QWidget *owner = nullptr);
    ~TF_nippo_tsuki() override;

    QSpinBox *E_Y = nullptr, *E_M = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
    bool COMMIT_FLG = false;

    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_nippo_tsuki *F_nippo_tsuki;

class TF_nippo : public TMdiChild {
    Q_OBJECT
public:
    explicit TF_nippo(QWidget *owner);
    ~TF_nippo() override;

    // ---- State ------------------------------------------------------------
    int DISP_YEAR = 0, DISP_MONTH = 0;
    int START_YOBI = 0;
    int ROW_HEIGHT = 100;
    int OLD_COL = 1, OLD_ROW = 1;
    QString JOKEN_TENPO_ID;
    QDate SELECT_DATE;
    bool OPEN_URIAGE_FLG = false;
    bool AUTO_EXEC_FLG = true;

    // ---- Parts ------------------------------------------------------------
    QTableWidget *SG1 = nullptr;
    QLabel *L_YEAR = nullptr, *L_MONTH = nullptr, *L_URIAGE = nullptr, *L_TENPO_NAME = nullptr;
    QComboBox *CB_TENPO_NAME = nullptr;
    TitlePanel *Panel9 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QMenu *N1 = nullptr, *PM_EDIT = nullptr;
    QAction *A_ZENGETSU = nullptr, *A_YOKUGETSU = nullptr, *A_JUMP = nullptr, *A_KYUJITSU = nullptr,
            *A_ZENNEN = nullptr, *A_YOKUNEN = nullptr, *A_IMPORT = nullptr, *A_URIAGE = nullptr, *A_EXCEL = nullptr,
            *A_CLOSE = nullptr;

    // ---- The cells --------------------------------------------------------
    // Day number of a cell (0: no day of the shown month) and its holiday flag.
    int DayAt(int col, int row) const;
    bool HolidayAt(int col, int row) const;
    // The cell of a day of the shown month (column, row).
    QPoint CellOf(int day) const;
    // The day's total as shown, or empty.
    QString TotalText(int day) const;
    QString MonthTotalText() const;
    // Selects a cell (row 1 or below).
    void SelectCell(int col, int row);

    // ---- Handlers -----------------------------------------------------------
    void A_CAL_INIExecute();
    bool A_SQLExecute();
    void A_CB_READExecute();
    void A_ZENGETSUExecute() { StepMonth(-1); }
    void A_YOKUGETSUExecute() { StepMonth(1); }
    void A_ZENNENExecute() { StepMonth(-12); }
    void A_YOKUNENExecute() { StepMonth(12); }
    void A_JUMPExecute();
    void A_KYUJITSUExecute();
    void A_URIAGEExecute();
    void A_IMPORTExecute();
    void A_EXCELExecute();
    // Reload keeping the selected cell; with a month change its row is kept
    // within the new month's last row.
    void Reload(bool monthChanged = false);
    // Shows another month (months: -1, 1, -12, 12) keeping the selection.
    void StepMonth(int months);
    // The condition line of the Excel export.
    QString ConditionLine() const;

    // The database was replaced: the stores are read again (the chosen one
    // kept while the new database has it) and the shown month reloads.
    void DataReplaced() override;

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormDeactivate() override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void cellChanged();
    void resizeCells();
    int lastRow() const;
    int m_day[7][7] = {};
    bool m_holiday[7][7] = {};
    QString m_total[32];
    QString m_monthTotal;
    bool m_loading = false;
};

extern TF_nippo *F_nippo;
