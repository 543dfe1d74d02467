#pragma once
// The settings and services module: the user's settings read once at
// start-up, and the services every window shares (closing-day periods,
// rounding, date texts, exports, input method, window helpers).
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QObject>
#include <QString>
#include <QStringList>

#include "data/Money.h"

#include <optional>
#include <stdexcept>

class QWidget;
class QChart;
class QChartView;
class QTableWidget;
class QMdiArea;
class TMultiTitleDBGrid;

// Input-method modes a control can ask for (only closed and open cause an action).
enum TImeMode { imDisable = 0, imClose = 1, imOpen = 2, imDontCare = 3 };

// A period that cannot be computed: a closing day, month or fiscal closing
// month out of its range, or a date the calendar does not hold. Windows catch
// it and show PeriodMessage().
class TPeriodError : public std::runtime_error {
public:
    explicit TPeriodError(const QString &detail) : std::runtime_error(detail.toStdString()), m_detail(detail) {}
    const QString &detail() const { return m_detail; }
    static QString PeriodMessage() { return QStringLiteral("集計する期間が不正です。"); }

private:
    QString m_detail;
};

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
    // (The server administrator's password, "SV_PASSWORD" under "\Path", is
    // not kept here: ReadSettings hands it to the connection, which uses it
    // for every attachment and for gbak; the fixed value when it is empty.)

    // Unreadable places of the settings file met by ReadSettings, reported
    // by the start-up ("\key\name"); DB_PATH among them leaves DB_PATH
    // empty and the database unconnected.
    QStringList UNREADABLE_SETTINGS;
    // What in the settings file's form is not the program's own: its
    // encoding, its line ends, nothing in it (TRegistry::FormProblems).
    QStringList SETTINGS_FORM;
    // The settings file of an earlier run (one exists) named no database, or
    // nothing but spaces: DB_PATH holds the default, which ReadSettings did
    // not write back; the start-up tells the user before it connects.
    bool DB_PATH_DEFAULTED = false;
    // Why the settings file of an earlier run cannot be written (the user
    // may not write it, or made it read-only); empty when it can be. The
    // start-up tells it and runs on what it read.
    QString SETTINGS_UNWRITABLE;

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
    // first-run mark FirstTime. A settings file of an earlier run with
    // anything to tell (unreadable places, another form, no database, no
    // way to write it) is held (TRegistry::Hold): nothing is written to it
    // until the settings dialog's OK.
    bool ReadSettings();
    // What the start-up tells of the settings file: the file, what is wrong
    // with it (unreadable places, its form, no database, why it cannot be
    // written), what the program does about it and that the file is kept
    // until the settings dialog's OK. Empty when there is nothing to tell;
    // `error` for unreadable places.
    struct SettingsNotice {
        QString text;
        bool error = false;
    };
    SettingsNotice SettingsFileNotice() const;
    // The program's folder (the folder of the executable).
    static QString ProgramDir();

    // ---- Registry helpers and start-up rules (settings) -------------------
    // The full key of a subkey of the base key: RegKey("Kankyo") is
    // REG_KEY + "\Kankyo".
    QString RegKey(const QString &subKey) const;
    // Defaults of the folder settings; "/" separators.
    static QString DefaultDbPath();        // <program folder>/data/DATA.FDB
    static QString DefaultSamplePath();    // <program folder>/data/SAMPLE.FDB
    static QString DefaultBackupPath();    // <Documents>/Velhanko/Kivuna/backup
    static QString DefaultGridPath();      // <Documents>/Velhanko/Kivuna/grids
    // The default backup folder is made (with its parents) whenever it is
    // needed and missing, so the default settings are always valid; a folder
    // the user chose is never made. Returns whether path is a folder.
    static bool BackupFolderReady(const QString &path);
    // The sixteen default custom colours, "E0E1FC" ... "FFFFFF" (A to P).
    static QStringList DefaultCustomColorTexts();
    // The flag rule of the settings: empty text is True; "true"/"false" in
    // any letter case; a number is True unless 0; any other text is True.
    static bool FlagValue(const QString &text);
    static QString FlagText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
    // Reads a flag under REG_KEY + "\" + subKey (key created when missing);
    // a missing, empty or unreadable value is True. An integer value counts
    // as a number.
    bool ReadFlag(const QString &subKey, const QString &name) const;
    // Writes "True" or "False".
    void WriteFlag(const QString &subKey, const QString &name, bool value) const;
    // Reads an integer; a missing value or one of another type gives def.
    int ReadIntegerOr(const QString &subKey, const QString &name, int def) const;
    // Start-up: the first successful connection clears the first-run mark.
    void ClearFirstTime() const;
    // The text of the connection parameter "Database" composed from
    // SV_PROTOCOL, SV_CONNECT, SV_IP1..SV_IP4, SV_NAME and DB_PATH.
    QString DatabaseText() const;
    // The same with another database path in the place of DB_PATH (the
    // sample database).
    QString DatabaseText(const QString &dbPath) const;
    // The configured server is this machine: "IP" with 127.0.0.x, or "NAME"
    // with exactly "localhost".
    bool ServerIsThisMachine() const;
    // Main window placement: the default (0, 0, 1024 x 748), the first-run
    // rule on a work area, and the stored "\Fmain" Left/Top/Width/Height
    // (fallback when any of them cannot be read as an integer). Placement
    // brings a stored one onto the work area (FitPlacement; an empty work
    // area: the screen it lies on).
    static QRect DefaultPlacement() { return QRect(0, 0, 1024, 748); }
    static QRect FirstPlacement(const QRect &workArea);
    QRect StoredPlacement(const QRect &fallback = DefaultPlacement()) const;
    std::optional<QRect> ReadStoredPlacement() const;
    QRect Placement(bool firstTime, const QRect &workArea) const;
    // ---- end of registry helpers ------------------------------------------

    // ---- Closing-day periods, date texts and rounding --------------------
    // Closing day "末日" or "31" means month end. Throws TPeriodError for a
    // closing day that is no whole number from 1 to 31, a month outside 1 to
    // 12 or a year outside 1 to 9999.
    static QDate CALC_START_DATE(int year, int month, const QString &closingDay);
    static QDate CALC_END_DATE(int year, int month, const QString &closingDay);
    // Fiscal year N ends with the closing-day month (N, kessantsuki): its
    // first day is the start of month kessantsuki + 1 of N - 1 (January of N
    // when kessantsuki is 12), its last day the end of (N, kessantsuki).
    // Throws TPeriodError for a fiscal closing month outside 1 to 12.
    static QDate FISCAL_START_DATE(int fiscalYear, int kessantsuki, const QString &closingDay);
    static QDate FISCAL_END_DATE(int fiscalYear, int kessantsuki, const QString &closingDay);
    // The fiscal year (named by the calendar year it ends in) that holds the
    // calendar month (year, month).
    static int FISCAL_YEAR(int year, int month, int kessantsuki);
    // The company's fiscal closing month as stored ("3", 3, empty); throws
    // TPeriodError unless it is a whole number from 1 to 12.
    static int KessantsukiValue(const QVariant &stored);
    // The company's closing day as the period functions take it: empty is "末日".
    static QString ClosingDayText(const QVariant &stored);
    static QString GetDateStr(const QString &text);
    static Money Roundoff(Money::Product x);
    static Money CeilEx(Money::Product x);
    // "切上げ" rounds up, "切捨て" truncates, any other rule rounds half away
    // from zero (unlike the amount rule below, which rounds an unknown rule up).
    static Money HASU_SYORI(const QString &rule, Money value);
    // ---- Amount of a revenue record (quantity x unit price) ---------------
    // The exact product rounded to a whole number by the company's rule:
    // "四捨五入" or empty half away from zero, "切捨て" toward zero, any
    // other rule ("切上げ") up whenever a positive fraction remains.
    static Money CALC_AMOUNT(const QString &rule, Money su, Money tanka);
    // ---- end of amount ------------------------------------------------------

    // ---- Window services ---------------------------------------------------
    void FIRST_CHILD_CHK(QMdiArea *area);
    // The same for the main window's MDI area.
    void FIRST_CHILD_CHK();
    // Opens (imOpen) or closes (imClose) the input method of the window's
    // focused control; other modes do nothing.
    static void Imeset(QWidget *window, int mode);
    // The input-method mode the control declares (property "ImeMode" of an
    // edit, combo box, spin box or memo), imDontCare for any other control.
    static int GetImeMode(const QWidget *control);
    // Narrows the named column so that every column fits into the grid.
    static void GRID_COLWIDTH_CONTROL(TMultiTitleDBGrid *grid, const QString &fieldName, int line);
    // A window placement read from the settings, brought onto the screen: a
    // width or height that is not positive takes fallbackSize's, one larger
    // than the area shrinks to it, and the window moves as little as needed
    // to lie wholly inside the area. area: the available area of a screen;
    // empty: that of the screen holding the placement's centre (the primary
    // screen when none does).
    static QRect FitPlacement(int left, int top, int width, int height, const QSize &fallbackSize,
                              const QRect &area = QRect());
    // Disable (enable) every MDI child, from the last to the first, then the main window.
    static void MDIChildren_Disable();
    static void MDIChildren_Enable();
    // The same moment in UTC, from the standard time-zone bias (daylight saving not applied).
    static QDateTime DateTime2UTC(const QDateTime &local);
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

// A colour setting of this workstation (e.g. &TDM_p::GRID_COLOR); `fallback`,
// a stored colour reference, while no settings are loaded.
QColor SettingColor(int TDM_p::*member, int fallback);
