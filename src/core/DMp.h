#pragma once
// The settings and services module: the user's settings read once at
// start-up, and the services every window shares (closing-day periods,
// rounding, date texts, exports, input method, window helpers).
#include <QColor>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include "data/Money.h"

class QWidget;
class QChart;
class QChartView;
class QTableWidget;
class QMdiArea;
class TMultiTitleDBGrid;

class TDM_p : public QObject {
    Q_OBJECT
public:
    explicit TDM_p(QObject *parent = nullptr);
    ~TDM_p() override;

    // ---- Set by start-up ------------------------------------------------
    QString REG_KEY = QStringLiteral("\\Software\\Velhanko\\ORVEK");
    QColor BORDER_COLOR = QColor(0x80, 0x80, 0x80);
    bool DB_ERROR_FLG = false;
    bool SAMPLE_DATA_FLG = false;
    bool FIRST_CHILD_FLG = false;
    QString FB_SERVER_VERSION;
    QString FB_ODS_VERSION;

    // ---- Registry settings: "\Path" --------------------------------------
    QString DB_PATH;
    QString BACKUP_PATH;
    QString GRID_PATH;
    QString SV_IP1, SV_IP2, SV_IP3, SV_IP4;
    QString SV_NAME;
    QString SV_CONNECT;
    QString SV_PROTOCOL;
    QString OS_BIT;

    // ---- "\Kankyo" --------------------------------------------------------
    bool AUTO_LIST = true;
    bool GRID_SAVE = true;
    bool SHOW_HINT = true;
    bool AUTO_BACKUP = true;
    bool AUTO_REFRESH = true;
    bool ENTER_KEY_COPY = true;
    bool DataSelectFlg = true;
    // Colours as Windows colour references ($00BBGGRR), as stored.
    int TITLE_FROM_COLOR = 8421504;
    int TITLE_COLOR = 5066061;
    int TITLE_FONT_COLOR = 16777215;
    int READ_ONLY_COLOR = 15263976;
    int GRID_COLOR = 14215166;
    int ENTER_COLOR = 11927032;
    int SELECT_GRID_BORDER_COLOR = 15247206;
    int SELECT_GRID_COLOR = 16771281;
    int APPEND_RECORD_COLOR = 15659007;
    int BACKUP_COUNT_MAX = 20;
    QString SORT_ORDER = QStringLiteral("登録順");
    QString AUTO_BACKUP_DISPLAY = QStringLiteral("最小化");

    // ---- "\PColor": the colour dialog's sixteen custom colours ("ColorA=E0E1FC")
    QStringList CustomColors;

    // Converts a stored colour reference ($00BBGGRR) to a QColor and back.
    static QColor toColor(int colorRef);
    static int toColorRef(const QColor &c);

    // Reads "\Path", "\Kankyo" and "\PColor" in that order; returns the
    // first-run mark FirstTime.
    bool ReadSettings();
    // The program's folder (the folder of the executable).
    static QString ProgramDir();

    // ---- Closing-day periods, date texts and rounding --------------------
    // Closing day "末日" or "31" means month end. Throws std::invalid_argument
    // for a closing day that is no whole number from 1 to 31.
    static QDate CALC_START_DATE(int year, int month, const QString &closingDay);
    static QDate CALC_END_DATE(int year, int month, const QString &closingDay);
    static QString GetDateStr(const QString &text);
    static Money Roundoff(Money::Product x);
    static Money CeilEx(Money::Product x);
    static Money HASU_SYORI(const QString &rule, Money value);

    // ---- Window services ---------------------------------------------------
    void FIRST_CHILD_CHK(QMdiArea *area);
    static QString GetProductVersion();
    static QString GET_MY_HOST_NAME();
    static QString GetMyDocFolderPath();

    // ---- Exports ------------------------------------------------------------
    // CSV (code page 932), workbook and chart picture of what a grid or chart
    // shows. Each returns the file it wrote, empty when nothing was written
    // (no data, dialog cancelled, too large, failure already reported).
    QString CSV_EXPORT(const QString &proposal, TMultiTitleDBGrid *grid);
    QString CSV_EXPORT_FIX(const QString &proposal, TMultiTitleDBGrid *left, TMultiTitleDBGrid *right);
    QString CSV_EXPORT2(const QString &proposal, QTableWidget *grid);
    QString EXCEL_EXPORT(TMultiTitleDBGrid *grid, const QString &title, const QString &condition);
    QString EXCEL_EXPORT_FIX(TMultiTitleDBGrid *left, TMultiTitleDBGrid *right, const QString &title,
                             const QString &condition);
    QString EXCEL_EXPORT2(QTableWidget *grid, const QString &title, const QString &condition);
    QString GRAPH_EXPORT(QChartView *view, const QString &proposal);
    QString GRAPH_EXPORT(QChart *chart, const QString &proposal);
    static bool XLS_OPENED_CHK(const QString &file);
    // ---- end of exports -------------------------------------------------------
};

extern TDM_p *DM_p;
