#pragma once
// The file-writing halves of the export services: CSV text in code page 932,
// workbooks and chart pictures, written to a given path with no dialog, so
// that they can be tested; plus the two seams the dialog halves go through
// (the save dialog and opening a document with the desktop).
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "platform/DesktopApps.h"
#include "platform/FileWriting.h"

class QAbstractItemModel;
class QChart;
class QTableWidget;
class TMultiTitleDBGrid;

// One column to export: a model column and the title and width its grid
// gives it.
struct ExportColumn {
    QString title;                              // ";" still in it
    const QAbstractItemModel *model = nullptr;
    int column = -1;                            // model column; -1: an empty column
    int widthPx = 64;
    bool visible = true;
};

class Exporter {
public:
    // ---- Sources ---------------------------------------------------------
    // A grid's columns in display order, hidden ones included.
    static QList<ExportColumn> columnsOf(const TMultiTitleDBGrid *grid);
    // Every cell of a string grid, row by row; when its title row is shown
    // the title labels come first. Widths of its columns in pixels.
    static QList<QStringList> cellsOf(const QTableWidget *grid);
    static QList<int> widthsOf(const QTableWidget *grid);
    // Number of rows of the first column's model (0 without columns).
    static int rowCountOf(const QList<ExportColumn> &columns);

    // ---- CSV -----------------------------------------------------------------
    // Text in code page 932; a character the code page cannot hold becomes
    // "?" and, with lost, is counted there (added to what it holds).
    static QByteArray toCp932(const QString &text, int *lost = nullptr);
    // A field's plain text (not its display format): numbers without
    // separators, dates "yyyy/MM/dd", NULL empty.
    static QString plainText(const QVariant &value);
    // The text of a cell for the CSV file (edit value, else display text).
    static QString cellText(const QAbstractItemModel *model, int row, int column);
    // One quoted field: line breaks removed, double quotes doubled, with
    // dropCommas every comma removed.
    // lost counts the characters written as "?" (see toCp932).
    static QByteArray csvField(const QString &text, bool dropCommas = false, int *lost = nullptr);
    // Header line of titles (";" removed), then one line per row; CR LF.
    static QByteArray csvOfColumns(const QList<ExportColumn> &columns, int *lost = nullptr);
    // Every row as it is (string grids): commas dropped from every cell.
    static QByteArray csvOfRows(const QList<QStringList> &rows, int *lost = nullptr);

    // ---- Workbook --------------------------------------------------------------
    // Warning text when a table is too big for a sheet (rows above maxRows,
    // columns above 256); empty when it fits.
    static QString excelLimitWarning(qint64 rows, qint64 columns, qint64 maxRows);
    // Title in A1, condition in A2, titles in row 3 (sheetTitle), rows from
    // row 4, thin borders round every cell of the table, column widths
    // pixels / 7, numbers as numbers (sheetNumber) and dates as dates in a
    // format that shows what the grid shows; rows whose texts hold line
    // breaks (the title row included) as high as their lines.
    // The file is written whole or not at all (FileWriting), its numbers
    // the C way whatever the locale; its modification time is the
    // workbook's own creation time, to the second, so that a workbook
    // saved again later shows it was changed.
    static FileWriting::Failure writeWorkbook(const QString &path, const QList<ExportColumn> &columns,
                                              const QString &title, const QString &condition);
    // A string grid: every row as given (its title row lands in row 3).
    static FileWriting::Failure writeWorkbook(const QString &path, const QList<QStringList> &rows,
                                              const QList<int> &widthsPx, const QString &title, const QString &condition);
    // The number a sheet cell holds for a figure: the nearest double to its
    // decimal value with four decimals, the figures' precision (or with as
    // many as it is shown with, when that is more), so that sums of binary
    // doubles carry no noise (518.6599999999999 is written 518.66).
    static double sheetNumber(double value, int shownDecimals = 0);
    // A column title as a sheet shows it: every ";" a line break, the empty
    // lines at its end dropped ("2013/11;" is one line).
    static QString sheetTitle(const QString &title);
    // The number format that shows a value as displayText shows it ("1,234.5"
    // gives "#,##0.0", "12.3 %" gives 0.0" %"); empty when the text is no
    // rendering of the value.
    static QString excelNumberFormat(const QString &displayText, double value);
    // The sheet's date format that shows a date or moment as the display
    // format ("yyyy/mm/dd", "h:nn", "yyyy年m月d日(ddd)") shows it; empty when
    // the format holds something a sheet cannot show.
    static QString excelDateFormat(const QString &displayFormat);
    // A fresh file name in workbookFolder() for a workbook (the folder
    // made when missing); "" and why in *failure when there is none.
    static QString newWorkbookPath(const QString &title, FileWriting::Failure *failure = nullptr);
    // The file name a workbook of that title is proposed under (no folder,
    // no extension): characters a file name cannot hold removed.
    static QString workbookBaseName(const QString &title);
    // The folder of workbooks handed to the desktop: the user's own cache
    // folder (QStandardPaths::CacheLocation + "/workbooks"), created
    // readable by the user alone; never a folder every user shares.
    static QString workbookFolder();
    // At a start: removes what earlier runs left in workbookFolder(): the
    // workbooks the desktop was handed that are as the export wrote them
    // (their modification time still their creation time) and that no
    // program holds (FileWriting::isHeldByAnotherProgram), empty or broken
    // workbooks, and the part files of exports that were killed. A
    // workbook saved there since, and every other file, stays. Returns how
    // many files went.
    static int removeLeftoverWorkbooks();

    // ---- Chart pictures ---------------------------------------------------------
    // 37.8 pixels per centimetre (96 dpi), rounded.
    static QSize chartPixelSize(int widthCm, int heightCm);
    // Written whole or not at all (FileWriting::write): a file that was
    // there stays as it was; the failure says why (failureText).
    static FileWriting::Failure writeChartSvg(QChart *chart, const QString &path, int widthCm, int heightCm);
    static FileWriting::Failure writeChartPng(QChart *chart, const QString &path, int widthCm, int heightCm);

    // ---- Files -------------------------------------------------------------------
    // The message of a file that could not be written: "書込みに失敗しました。",
    // the cause in the user's words (the disk is full, the folder cannot be
    // written, ...) and the folder (or the file, when the cause lies with it);
    // FileWriting::Failure::message.
    static QString failureText(const FileWriting::Failure &failure);

    // ---- Seams -------------------------------------------------------------------
    struct SaveRequest {
        QString title;          // "ファイルの保存"
        QString directory;      // initial folder
        QString fileName;       // proposal with extension
        QStringList filters;    // "CSVファイル (*.csv)"
        QString defaultSuffix;  // "csv"
    };
    // Returns the chosen path (empty when cancelled) and the chosen filter.
    using SaveChooser = std::function<QString(const SaveRequest &, QString *selectedFilter)>;
    static void setSaveChooser(SaveChooser chooser);
    static QString chooseSaveFile(const SaveRequest &request, QString *selectedFilter = nullptr);
    // Opens a written workbook with the desktop's application for it.
    using DocumentOpener = std::function<DesktopApps::Opening(const QString &path)>;
    static void setDocumentOpener(DocumentOpener opener);
    static DesktopApps::Opening openDocument(const QString &path);
};
