// Export services of the settings module: the dialog halves. The file
// writing itself lives in Exporter.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTableWidget>
#include <cerrno>
#include <functional>

#include "core/WaitCursor.h"
#include "core/DMp.h"
#include "core/Exporter.h"
#include "core/Fgraph_size.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "platform/FileWriting.h"
#include "platform/TRegistry.h"
#include <QAbstractProxyModel>

namespace {
// The folder of the module's save dialog, kept between exports like the
// dialog's own folder; the registry value replaces it when it can be read.
QString g_dialogDir;

const QString kSaveTitle = QStringLiteral("ファイルの保存");
const QString kCannotWrite = QStringLiteral("は他のアプリケーションで使用されているので書き込めません。");
const QString kWritten = QStringLiteral("書込みが完了しました。");


// A grid's data can be exported only while its dataset is open: a report
// that has not run yet (or whose dataset was closed) exports nothing. A grid
// over a model of its own, not a dataset's, always has its data.
bool showsOpenData(const TMultiTitleDBGrid *grid)
{
    if (!grid) return false;
    const QAbstractItemModel *model = grid->model();
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model)) model = proxy->sourceModel();
    if (!model) return false;
    if (const auto *dm = qobject_cast<const DatasetModel *>(model)) return dm->dataset() && dm->dataset()->isOpen();
    return true;
}

QString folderKey(const TDM_p *m) { return m->REG_KEY + QStringLiteral("\\DM_p"); }

void readFolder(const TDM_p *m, const QString &value)
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(folderKey(m), true)) return;
        const QString dir = reg.ReadString(value);
        if (!dir.isEmpty()) g_dialogDir = dir;
    } catch (const RegistryError &) {
        // An unreadable value leaves the dialog's folder as it was.
    }
    if (g_dialogDir.isEmpty()) g_dialogDir = TDM_p::GetMyDocFolderPath();
}

void writeFolder(const TDM_p *m, const QString &value, const QString &file)
{
    QString dir = QFileInfo(file).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    g_dialogDir = dir;
    try {
        TRegistry reg;
        if (reg.OpenKey(folderKey(m), true)) reg.WriteString(value, dir);
    } catch (const RegistryError &) {
    }
}

QString askCsvFile(const TDM_p *m, const QString &proposal)
{
    readFolder(m, QStringLiteral("CSV_EXPORT_DIR"));
    Exporter::SaveRequest req;
    req.title = kSaveTitle;
    req.directory = g_dialogDir;
    req.fileName = proposal + QStringLiteral(".csv");
    req.filters = QStringList{QStringLiteral("CSVファイル (*.csv)")};
    req.defaultSuffix = QStringLiteral("csv");
    return Exporter::chooseSaveFile(req);
}

// The completion message; when characters the code page cannot hold were
// written as "?", it says how many, so that nothing is lost unnoticed.
QString writtenText(int lost)
{
    if (lost <= 0) return kWritten;
    return kWritten + QStringLiteral("\r\n\r\n※CSVファイルの文字コード（シフトJIS）で表せない文字が")
           + QString::number(lost) + QStringLiteral("文字あったため、「?」に置き換えて書き込みました。");
}

// A file that another program holds is not written over.
bool refusedWhileHeld(const QString &path)
{
    if (!FileWriting::isHeldByAnotherProgram(path)) return false;
    Prompter::error(path + kCannotWrite);
    return true;
}

// build gets where to count the characters written as "?".
QString saveCsv(const TDM_p *m, const QString &proposal, const std::function<QByteArray(int *lost)> &build)
{
    const QString path = askCsvFile(m, proposal);
    if (path.isEmpty() || refusedWhileHeld(path)) return QString();
    WaitCursor wait;
    int lost = 0;
    // Written whole or not at all: a file the user had there stays as it
    // was when the new one cannot be written.
    const FileWriting::Failure failure = FileWriting::write(path, build(&lost));
    wait.restore();
    if (failure) {
        Prompter::error(Exporter::failureText(failure));
        // The folder is remembered once a file could be made in it.
        if (failure.began) writeFolder(m, QStringLiteral("CSV_EXPORT_DIR"), path);
        return QString();
    }
    Prompter::info(writtenText(lost));
    writeFolder(m, QStringLiteral("CSV_EXPORT_DIR"), path);
    return path;
}

// The desktop did not open the workbook (no application takes it, or the
// one that does could not be started): the user keeps it where they choose,
// rather than in the temporary folder. Returns the kept file ("" when the
// dialog was cancelled or the file could not be written there).
QString keepWorkbook(const QString &tempPath, const QString &title, const DesktopApps::Opening &opening)
{
    const QString choose = QStringLiteral("ファイルの保存先を指定してください。");
    if (opening.outcome == DesktopApps::Opening::NotStarted)
        Prompter::warn(QStringLiteral("Excelファイルを開くアプリケーション「%1」を起動できませんでした。\r\n").arg(opening.application)
                       + choose + QStringLiteral("\r\n\r\n※") + opening.detail);
    else
        Prompter::warn(QStringLiteral("Excelファイルを開くアプリケーションが見つかりません。\r\n") + choose);
    if (g_dialogDir.isEmpty()) g_dialogDir = TDM_p::GetMyDocFolderPath();
    Exporter::SaveRequest req;
    req.title = kSaveTitle;
    req.directory = g_dialogDir;
    req.fileName = Exporter::workbookBaseName(title) + QStringLiteral(".xlsx");
    req.filters = QStringList{QStringLiteral("Excelファイル (*.xlsx)")};
    req.defaultSuffix = QStringLiteral("xlsx");
    QString path = Exporter::chooseSaveFile(req);
    if (!path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");
    if (path.isEmpty() || refusedWhileHeld(path)) {
        QFile::remove(tempPath);
        return QString();
    }
    WaitCursor wait;
    // The dialog asked before overwriting. The kept file is one the user
    // saves like any other (permissions 0666 less the umask), not the
    // private temporary copy; it replaces a file of that name only whole.
    QFile temp(tempPath);
    FileWriting::Failure failure;
    errno = 0;
    if (temp.open(QIODevice::ReadOnly)) {
        failure = FileWriting::write(path, temp.readAll());
        temp.close();
    } else {
        // What the system said of the workbook written a moment ago.
        failure = FileWriting::Failure::of(errno ? errno : EIO, QFileInfo(tempPath).absolutePath(), tempPath);
    }
    QFile::remove(tempPath);
    wait.restore();
    g_dialogDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    if (failure) {
        Prompter::error(Exporter::failureText(failure));
        return QString();
    }
    Prompter::info(kWritten);
    return path;
}

QString openWorkbook(const QString &title, const std::function<FileWriting::Failure(const QString &)> &write)
{
    WaitCursor wait;
    FileWriting::Failure failure;
    const QString path = Exporter::newWorkbookPath(title, &failure);
    if (!failure) failure = write(path);
    if (failure) {
        // Nothing of a workbook that could not be written stays behind.
        if (!path.isEmpty()) QFile::remove(path);
        wait.restore();
        Prompter::error(Exporter::failureText(failure));
        return QString();
    }
    wait.restore();
    const DesktopApps::Opening opening = Exporter::openDocument(path);
    if (opening.opened()) return path;
    return keepWorkbook(path, title, opening);
}

QString excelOfColumns(const QList<ExportColumn> &cols, const QString &title, const QString &condition)
{
    const QString warning = Exporter::excelLimitWarning(Exporter::rowCountOf(cols), cols.size(), 65535);
    if (!warning.isEmpty()) {
        Prompter::warn(warning);
        return QString();
    }
    return openWorkbook(title, [&](const QString &path) { return Exporter::writeWorkbook(path, cols, title, condition); });
}
} // namespace

QString TDM_p::CSV_EXPORT(const QString &proposal, TMultiTitleDBGrid *grid)
{
    if (!showsOpenData(grid)) return QString();
    return saveCsv(this, proposal, [grid](int *lost) { return Exporter::csvOfColumns(Exporter::columnsOf(grid), lost); });
}

QString TDM_p::CSV_EXPORT_FIX(const QString &proposal, TMultiTitleDBGrid *left, TMultiTitleDBGrid *right)
{
    if (!showsOpenData(left)) return QString();
    return saveCsv(this, proposal, [left, right](int *lost) {
        return Exporter::csvOfColumns(Exporter::columnsOf(left) + Exporter::columnsOf(right), lost);
    });
}

QString TDM_p::CSV_EXPORT2(const QString &proposal, QTableWidget *grid)
{
    if (!grid) return QString();
    return saveCsv(this, proposal, [grid](int *lost) { return Exporter::csvOfRows(Exporter::cellsOf(grid), lost); });
}

QString TDM_p::EXCEL_EXPORT(TMultiTitleDBGrid *grid, const QString &title, const QString &condition)
{
    if (!showsOpenData(grid)) return QString();
    return excelOfColumns(Exporter::columnsOf(grid), title, condition);
}

QString TDM_p::EXCEL_EXPORT_FIX(TMultiTitleDBGrid *left, TMultiTitleDBGrid *right, const QString &title,
                                const QString &condition)
{
    if (!showsOpenData(left)) return QString();
    return excelOfColumns(Exporter::columnsOf(left) + Exporter::columnsOf(right), title, condition);
}

QString TDM_p::EXCEL_EXPORT2(QTableWidget *grid, const QString &title, const QString &condition)
{
    if (!grid) return QString();
    const QList<QStringList> rows = Exporter::cellsOf(grid);
    const QString warning = Exporter::excelLimitWarning(rows.size(), grid->columnCount(), 65536);
    if (!warning.isEmpty()) {
        Prompter::warn(warning);
        return QString();
    }
    const QList<int> widths = Exporter::widthsOf(grid);
    return openWorkbook(title, [&](const QString &path) { return Exporter::writeWorkbook(path, rows, widths, title, condition); });
}

QString TDM_p::GRAPH_EXPORT(QChartView *view, const QString &proposal)
{
    return view ? GRAPH_EXPORT(view->chart(), proposal) : QString();
}

QString TDM_p::GRAPH_EXPORT(QChart *chart, const QString &proposal)
{
    if (!chart) return QString();
    int width = 0, height = 0;
    {
        TF_graph_size dlg(QApplication::activeWindow());
        dlg.exec();
        if (!dlg.COMMIT_FLG) return QString();
        width = dlg.E_YOKO->value();
        height = dlg.E_TATE->value();
    }
    readFolder(this, QStringLiteral("GRAPH_EXPORT_DIR"));
    Exporter::SaveRequest req;
    req.title = kSaveTitle;
    req.directory = g_dialogDir;
    req.fileName = proposal + QStringLiteral(".svg");
    req.filters = QStringList{QStringLiteral("svgファイル (*.svg)"), QStringLiteral("pngファイル (*.png)")};
    req.defaultSuffix = QStringLiteral("svg");
    QString filter;
    QString path = Exporter::chooseSaveFile(req, &filter);
    if (path.isEmpty()) return QString();
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("png")) {
        suffix = filter.contains(QLatin1String("png")) ? QStringLiteral("png") : QStringLiteral("svg");
        path += QLatin1Char('.') + suffix;
    }
    if (refusedWhileHeld(path)) return QString();
    WaitCursor wait;
    const FileWriting::Failure failure = suffix == QLatin1String("png") ? Exporter::writeChartPng(chart, path, width, height)
                                                                        : Exporter::writeChartSvg(chart, path, width, height);
    wait.restore();
    // The folder is remembered once a file could be made in it.
    if (!failure || failure.began) writeFolder(this, QStringLiteral("GRAPH_EXPORT_DIR"), path);
    if (failure) {
        Prompter::error(Exporter::failureText(failure));
        return QString();
    }
    return path;
}

bool TDM_p::XLS_OPENED_CHK(const QString &file) { return FileWriting::isHeldByAnotherProgram(file); }
