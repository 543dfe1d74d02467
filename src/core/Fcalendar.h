#pragma once
// The date picker: a month calendar from which the user picks one date.
// The caller sets the caption and SELECT_DATE, shows it modally and reads
// SELECT_DATE when COMMIT_FLG is set. The window remembers its position.
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QPushButton;

class TF_calendar : public QDialog {
    Q_OBJECT
public:
    explicit TF_calendar(QWidget *owner = nullptr);
    ~TF_calendar() override;

    QCalendarWidget *MonthCalendar1;
    QPushButton *B_OK;
    QPushButton *B_CANCEL;

    bool COMMIT_FLG = false;
    // In: the date to show; out: the picked date.
    QDate SELECT_DATE;

    // Registry key of the remembered position.
    static QString registryKey();

public slots:
    void B_OKClick();
    void B_CANCELClick();

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_calendar *F_calendar;
