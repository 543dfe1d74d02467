#include "core/Exporter.h"
#include "data/ModelRoles.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsItem>
#include <QGraphicsTextItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>

#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/MultiTitleDBGrid.h"
#include "data/FieldFormat.h"
#include "platform/CNumbers.h"
#include "platform/DesktopApps.h"

namespace {
Exporter::SaveChooser g_chooser;
Exporter::DocumentOpener g_opener;

// Characters that other systems write for what code page 932 holds under a
// neighbouring code point (wave dash, minus sign, ...).
char32_t cp932Variant(char32_t c)
{
    switch (c) {
    case 0x301C: return 0xFF5E; // 〜 -> ～
    case 0x2016: return 0x2225; // ‖ -> ∥
    case 0x2212: return 0xFF0D; // − -> －
    case 0x2014: return 0x2015; // — -> ―
    case 0x00A2: return 0xFFE0; // ¢ -> ￠
    case 0x00A3: return 0xFFE1; // £ -> ￡
    case 0x00AC: return 0xFFE2; // ¬ -> ￢
    default: return c;
    }
}

QString stripLineBreaks(QString s)
{
    s.remove(QStringLiteral("\r\n"));
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

// Height in points of a sheet row that shows this many lines of text.
double rowHeightFor(int lines) { return lines * 16.0; }

int lineCount(const QString &text) { return int(text.count(QLatin1Char('\n'))) + 1; }

struct WorkbookFormats {
    lxw_workbook *wb = nullptr;
    lxw_format *cell = nullptr;
    lxw_format *wrapped = nullptr;   // a text of several lines
    lxw_format *title = nullptr;
    QHash<QString, lxw_format *> numbers;

    explicit WorkbookFormats(lxw_workbook *w) : wb(w)
    {
        cell = workbook_add_format(wb);
        format_set_border(cell, LXW_BORDER_THIN);
        format_set_align(cell, LXW_ALIGN_VERTICAL_CENTER);
        wrapped = workbook_add_format(wb);
        format_set_border(wrapped, LXW_BORDER_THIN);
        format_set_text_wrap(wrapped);
        format_set_align(wrapped, LXW_ALIGN_VERTICAL_CENTER);
        title = workbook_add_format(wb);
        format_set_border(title, LXW_BORDER_THIN);
        format_set_text_wrap(title);
        format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
    }
    lxw_format *number(const QString &fmt)
    {
        auto it = numbers.find(fmt);
        if (it != numbers.end()) return it.value();
        lxw_format *f = workbook_add_format(wb);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_num_format(f, utf8(fmt).constData());
        numbers.insert(fmt, f);
        return f;
    }
};

bool isNumeric(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A text cell; a text of several lines wraps at its line breaks. Returns
// the number of lines.
int writeText(lxw_worksheet *ws, int row, int col, const QString &text, WorkbookFormats &fmt, lxw_format *f = nullptr)
{
    const int lines = lineCount(text);
    if (!f) f = lines > 1 ? fmt.wrapped : fmt.cell;
    if (text.isEmpty()) worksheet_write_blank(ws, row, col, f);
    else worksheet_write_string(ws, row, col, utf8(text).constData(), f);
    return lines;
}

// A row holding texts of several lines gets the height that shows them all.
void fitRow(lxw_worksheet *ws, int row, int lines)
{
    if (lines > 1) worksheet_set_row(ws, row, rowHeightFor(lines), nullptr);
}

QString shownText(const QModelIndex &idx)
{
    QString shown = idx.data(Qt::DisplayRole).toString();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// The number of decimals a number's display text shows ("1,234.50": 2).
int decimalsShown(const QString &shown)
{
    static const QRegularExpression re(QStringLiteral("^-?[\\d,]+\\.(\\d+)"));
    return int(re.match(shown.trimmed()).captured(1).size());
}

// A date or moment of the row as a sheet date in the format the grid shows
// it in; false when the cell holds no date or shows it otherwise.
bool writeDate(lxw_worksheet *ws, int row, int col, const QVariant &value, const QString &displayFormat,
               const QString &shown, WorkbookFormats &fmt)
{
    QDateTime dt;
    if (value.metaType().id() == QMetaType::QDate) dt = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.metaType().id() == QMetaType::QDateTime) dt = value.toDateTime();
    else return false;
    if (!dt.isValid() || dt.date().year() < 1900 || dt.date().year() > 9999) return false;
    QString format = displayFormat;
    if (format.isEmpty())
        format = dt.time() == QTime(0, 0) ? QStringLiteral("yyyy/mm/dd") : QStringLiteral("yyyy/mm/dd h:nn:ss");
    if (FieldFormat::formatDateTime(format, dt) != shown) return false;
    const QString excel = Exporter::excelDateFormat(format);
    if (excel.isEmpty()) return false;
    const QTime t = dt.time();
    lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
    worksheet_write_datetime(ws, row, col, &d, fmt.number(excel));
    return true;
}

// Title, condition line and sheet setup shared by both workbook writers.
lxw_worksheet *startSheet(lxw_workbook *wb, const QString &title, const QString &condition)
{
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    worksheet_set_landscape(ws);
    if (!title.isEmpty()) worksheet_write_string(ws, 0, 0, utf8(title).constData(), nullptr);
    if (!condition.isEmpty()) worksheet_write_string(ws, 1, 0, utf8(condition).constData(), nullptr);
    return ws;
}

// A sheet's XML with the value of every number cell (a cell without a
// type: numbers and dates) as the shortest text that reads back as its
// double.
QByteArray shortestNumberTexts(const QByteArray &xml)
{
    QByteArray out;
    out.reserve(xml.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype cell = xml.indexOf("<c ", pos);
        if (cell < 0) break;
        const qsizetype tagEnd = xml.indexOf('>', cell);
        if (tagEnd < 0) break;
        const QByteArrayView tag(xml.constData() + cell, tagEnd - cell);
        const qsizetype value = tagEnd + 1;
        const qsizetype valueEnd = xml.indexOf("</v>", value);
        if (tag.endsWith('/') || tag.contains(QByteArrayView(" t=\"")) || !QByteArrayView(xml).sliced(value).startsWith("<v>")
            || valueEnd < 0) {
            out.append(xml.constData() + pos, value - pos);
            pos = value;
            continue;
        }
        const QByteArray text = xml.mid(value + 3, valueEnd - value - 3);
        bool ok = false;
        const double d = text.toDouble(&ok);
        out.append(xml.constData() + pos, value + 3 - pos);
        out.append(ok && std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : text);
        pos = valueEnd;
    }
    out.append(xml.constData() + pos, xml.size() - pos);
    return out;
}

// An archive written into memory: minizip's file functions over a byte array.
struct MemoryArchive {
    QByteArray data;
    qint64 pos = 0;

    static voidpf open(voidpf opaque, const void *, int) { return opaque; }
    static uLong read(voidpf, voidpf stream, void *buf, uLong size)
    {
        auto *a = static_cast<MemoryArchive *>(stream);
        const qint64 n = qBound<qint64>(0, a->data.size() - a->pos, qint64(size));
        memcpy(buf, a->data.constData() + a->pos, size_t(n));
        a->pos += n;
        return uLong(n);
    }
    static uLong write(voidpf, voidpf stream, const void *buf, uLong size)
    {
        auto *a = static_cast<MemoryArchive *>(stream);
        if (a->pos + qint64(size) > a->data.size()) a->data.resize(a->pos + qint64(size));
        memcpy(a->data.data() + a->pos, buf, size);
        a->pos += qint64(size);
        return size;
    }
    static ZPOS64_T tell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<MemoryArchive *>(stream)->pos); }
    static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto *a = static_cast<MemoryArchive *>(stream);
        qint64 base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = a->pos;
        else if (origin == ZLIB_FILEFUNC_SEEK_END) base = a->data.size();
        const qint64 to = base + qint64(offset);
        if (to < 0 || to > a->data.size()) return -1;
        a->pos = to;
        return 0;
    }
    static int close(voidpf, voidpf) { return 0; }
    static int error(voidpf, voidpf) { return 0; }

    zlib_filefunc64_def functions()
    {
        zlib_filefunc64_def f{};
        f.zopen64_file = &MemoryArchive::open;
        f.zread_file = &MemoryArchive::read;
        f.zwrite_file = &MemoryArchive::write;
        f.ztell64_file = &MemoryArchive::tell;
        f.zseek64_file = &MemoryArchive::seek;
        f.zclose_file = &MemoryArchive::close;
        f.zerror_file = &MemoryArchive::error;
        f.opaque = this;
        return f;
    }
};

// The library writes a number with 16 significant digits, so the double
// nearest to 71.5687 stands in the file as 71.56870000000001: the same
// double to every program that reads it, but not the text of the value.
// The workbook's parts are read from the library's file and archived again
// in memory with the sheets' numbers in their shortest texts; false when the
// file cannot be read whole.
bool withShortestNumbers(const QString &libraryFile, QByteArray *archive)
{
    struct Part {
        QByteArray name, data;
        unz_file_info64 info;
    };
    QList<Part> parts;
    unzFile in = unzOpen64(QFile::encodeName(libraryFile).constData());
    if (!in) return false;
    bool ok = true;
    int r = unzGoToFirstFile(in);
    for (; ok && r == UNZ_OK; r = unzGoToNextFile(in)) {
        Part part;
        char name[512];
        ok = unzGetCurrentFileInfo64(in, &part.info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK
             && unzOpenCurrentFile(in) == UNZ_OK;
        if (!ok) break;
        part.name = name;
        part.data.resize(qsizetype(part.info.uncompressed_size));
        ok = unzReadCurrentFile(in, part.data.data(), unsigned(part.data.size())) == int(part.data.size());
        ok = unzCloseCurrentFile(in) == UNZ_OK && ok;
        if (part.name.startsWith("xl/worksheets/") && part.name.endsWith(".xml"))
            part.data = shortestNumberTexts(part.data);
        parts << part;
    }
    unzClose(in);
    // Every part read, up to the end of the list.
    if (!ok || r != UNZ_END_OF_LIST_OF_FILE || parts.isEmpty()) return false;
    // The fastest compression keeps the second writing of a large sheet short.
    MemoryArchive memory;
    zlib_filefunc64_def functions = memory.functions();
    zipFile out = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    ok = out != nullptr;
    for (const Part &part : std::as_const(parts)) {
        if (!ok) break;
        zip_fileinfo zi{};
        zi.dosDate = part.info.dosDate;
        zi.internal_fa = part.info.internal_fa;
        zi.external_fa = part.info.external_fa;
        ok = zipOpenNewFileInZip64(out, part.name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_BEST_SPEED, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(out, part.data.constData(), unsigned(part.data.size())) == ZIP_OK;
        ok = zipCloseFileInZip(out) == ZIP_OK && ok;
    }
    if (out) ok = zipClose(out, nullptr) == ZIP_OK && ok;
    if (ok) *archive = std::move(memory.data);
    return ok;
}

// A workbook that the library builds (fill adds its sheet): the library
// writes it into a part file beside path, with its own temporary files in
// the same folder; then the workbook with its numbers' shortest texts takes
// path's place whole (FileWriting::write), its modification time the
// workbook's creation time. Nothing of it is left when anything fails.
FileWriting::Failure writeThroughLibrary(const QString &path, const std::function<void(lxw_workbook *)> &fill)
{
    const QString folder = QFileInfo(path).absolutePath();
    FileWriting::PartFile part(folder);
    if (part.failure()) return part.failure();
    // The library prints its numbers (values, widths, margins) with the C
    // library's printf.
    CNumbersScope cNumbers;
    QByteArray tmpdir = QFile::encodeName(folder);
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(part.path()).constData(), &options);
    if (!wb) return FileWriting::Failure::of(ENOMEM, folder);
    const qint64 created = QDateTime::currentSecsSinceEpoch();
    lxw_doc_properties properties{};
    properties.created = time_t(created);
    workbook_set_properties(wb, &properties);
    fill(wb);
    errno = 0;
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        // The library keeps the system's error number of what failed; when
        // that says nothing the folder shows what happened (the library's
        // own words would guess).
        const int error = errno;
        FileWriting::Failure failure =
            FileWriting::isCauseOfThePlace(error) ? FileWriting::Failure::of(error, folder) : FileWriting::causeIn(folder);
        failure.began = true;
        return failure;
    }
    QByteArray archive;
    if (!withShortestNumbers(part.path(), &archive)) {
        FileWriting::Failure failure = FileWriting::causeIn(folder);
        failure.began = true;
        return failure;
    }
    return FileWriting::write(path, archive, 0666, created);
}

// What of the chart the picture's box does not hold whole is left out of
// the picture, hidden while it is drawn (an SVG picture is not clipped to
// its box): a chart too small for a plot lays out no axes, which keep the
// places they had at the chart's own size. Returns what was hidden.
QList<QGraphicsItem *> hideOutside(QChart *chart, const QSizeF &box)
{
    // Half a pixel of a line's pen may reach over the edge it stands on.
    const QRectF inside = QRectF(QPointF(0, 0), box).adjusted(-0.5, -0.5, 0.5, 0.5);
    QList<QGraphicsItem *> hidden;
    QList<QGraphicsItem *> todo = chart->childItems();
    while (!todo.isEmpty()) {
        QGraphicsItem *i = todo.takeFirst();
        if (!i->isVisible()) continue;
        // (A group draws nothing of its own, and its box is not kept up
        // with its members.)
        if (!(i->flags() & QGraphicsItem::ItemHasNoContents) && !dynamic_cast<QGraphicsItemGroup *>(i)) {
            const QRectF r = chart->mapRectFromScene(i->sceneBoundingRect());
            // A text's box holds room around its letters (and a turned one
            // more): a text goes where it stands outside, not where its box
            // reaches over the edge.
            const bool text = dynamic_cast<QGraphicsTextItem *>(i) || dynamic_cast<QGraphicsSimpleTextItem *>(i);
            if (!r.isEmpty() && (text ? !inside.contains(r.center()) : !inside.contains(r))) {
                i->setVisible(false);
                hidden << i;
                continue;
            }
        }
        todo << i->childItems();
    }
    return hidden;
}

// Draws the chart as its picture; texts: what texts the picture drew, where.
void renderChart(QChart *chart, QPainter *painter, const QSize &px, QList<ChartText::Drawn> *texts = nullptr)
{
    std::unique_ptr<QGraphicsScene> ownScene;
    QGraphicsScene *scene = chart->scene();
    if (!scene) {
        ownScene = std::make_unique<QGraphicsScene>();
        ownScene->addItem(chart);
        scene = ownScene.get();
    }
    const QRectF oldGeometry = chart->geometry();
    // The picture is the size asked for, also below the size the chart's
    // layout would keep (it leaves out what has no room); after it the
    // chart's minimum is its layout's again.
    chart->setMinimumSize(QSizeF(1, 1));
    chart->setGeometry(QRectF(chart->pos(), QSizeF(px)));
    if (chart->layout()) chart->layout()->activate();
    // What the chart shows only on screen (check boxes, ...) goes while the
    // picture is drawn; the chart lays itself out again for it.
    ChartAxes::BeginPicture(chart);
    if (chart->layout()) chart->layout()->activate();
    const QList<QGraphicsItem *> outside = hideOutside(chart, QSizeF(px));
    if (texts) *texts = ChartText::Collect(chart, QTransform::fromTranslate(-chart->pos().x(), -chart->pos().y()));
    scene->render(painter, QRectF(QPointF(0, 0), QSizeF(px)), QRectF(chart->pos(), QSizeF(px)));
    for (QGraphicsItem *i : outside) i->setVisible(true);
    chart->setMinimumSize(QSizeF(-1, -1));
    chart->setGeometry(oldGeometry);
    if (chart->layout()) chart->layout()->activate();
    ChartAxes::EndPicture(chart);
    if (chart->layout()) chart->layout()->activate();
    if (ownScene) ownScene->removeItem(chart);
}

// A picture that could not be drawn: nothing was written, no place is at fault.
FileWriting::Failure notDrawn() { return FileWriting::Failure::inWords(QStringLiteral("グラフを描けませんでした。")); }

// The resolution the charts are laid out in: that of the screen's fonts.
int layoutDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    return dpi > 0 ? dpi : 96;
}
} // namespace

// ---- Sources ------------------------------------------------------------------

QList<ExportColumn> Exporter::columnsOf(const TMultiTitleDBGrid *grid)
{
    QList<ExportColumn> out;
    if (!grid) return out;
    const QList<TGridColumn> cols = grid->columns();
    for (int i = 0; i < cols.size(); ++i) {
        ExportColumn c;
        c.title = grid->columnTitle(i);
        c.model = grid->model();
        c.column = grid->modelColumnOf(i);
        c.widthPx = cols[i].Width;
        c.visible = cols[i].Visible;
        out << c;
    }
    return out;
}

QList<QStringList> Exporter::cellsOf(const QTableWidget *grid)
{
    QList<QStringList> rows;
    if (!grid) return rows;
    const int cols = grid->columnCount();
    bool hasTitles = false;
    for (int c = 0; c < cols && !hasTitles; ++c) hasTitles = grid->horizontalHeaderItem(c) != nullptr;
    if (hasTitles && !grid->horizontalHeader()->isHidden()) {
        QStringList line;
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem *it = grid->horizontalHeaderItem(c);
            line << (it ? it->text() : QString());
        }
        rows << line;
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList line;
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem *it = grid->item(r, c);
            line << (it ? it->text() : QString());
        }
        rows << line;
    }
    return rows;
}

QList<int> Exporter::widthsOf(const QTableWidget *grid)
{
    QList<int> w;
    if (!grid) return w;
    for (int c = 0; c < grid->columnCount(); ++c) w << (grid->isColumnHidden(c) ? 0 : grid->columnWidth(c));
    return w;
}

int Exporter::rowCountOf(const QList<ExportColumn> &columns)
{
    for (const ExportColumn &c : columns)
        if (c.model) return c.model->rowCount();
    return 0;
}

// ---- CSV ----------------------------------------------------------------------

QByteArray Exporter::toCp932(const QString &text, int *lost)
{
    QString s = text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char32_t v = cp932Variant(s.at(i).unicode());
        if (v != s.at(i).unicode()) s[i] = QChar(char16_t(v));
    }
    // One encoder serves every clean text; its error mark cannot be reset,
    // so a text with an error gets it replaced.
    static thread_local std::unique_ptr<QStringEncoder> enc;
    if (!enc || enc->hasError()) enc = std::make_unique<QStringEncoder>("Shift_JIS");
    QByteArray out = enc->encode(s);
    if (!enc->hasError()) return out;

    // Some character has no place in the code page: go code point by code point.
    out.clear();
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
        QStringEncoder one("Shift_JIS");
        const QByteArray b = one.encode(QStringView(s).mid(i, n));
        if (one.hasError() || b.isEmpty()) {
            out += '?';
            if (lost) ++*lost;
        } else {
            out += b;
        }
        i += n;
    }
    return out;
}

QString Exporter::plainText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? QString::number(d, 'g', 15) : QString();
    }
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("H:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy/MM/dd"));
        return dt.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
    }
    default: break;
    }
    if (value.canConvert<QString>()) return value.toString();
    if (value.canConvert<double>()) return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

QString Exporter::cellText(const QAbstractItemModel *model, int row, int column)
{
    if (!model || column < 0) return QString();
    const QModelIndex idx = model->index(row, column);
    // The stored value, not a text through the field's display format: a
    // number without separators, a ratio with its digits.
    const QVariant value = idx.data(KivunaRole::ValueRole);
    if (value.isValid() && !value.isNull()) return plainText(value);
    const QVariant edit = idx.data(Qt::EditRole);
    if (edit.isValid()) return plainText(edit);
    return idx.data(Qt::DisplayRole).toString();
}

QByteArray Exporter::csvField(const QString &text, bool dropCommas, int *lost)
{
    QString s = stripLineBreaks(text);
    if (dropCommas) s.remove(QLatin1Char(','));
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + toCp932(s, lost) + '"';
}

QByteArray Exporter::csvOfColumns(const QList<ExportColumn> &columns, int *lost)
{
    QByteArray out;
    for (int j = 0; j < columns.size(); ++j) {
        if (j) out += ',';
        out += csvField(TMultiTitleDBGrid::flatTitle(columns[j].title), false, lost);
    }
    out += "\r\n";
    const int rows = rowCountOf(columns);
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < columns.size(); ++j) {
            if (j) out += ',';
            out += csvField(cellText(columns[j].model, r, columns[j].column), false, lost);
        }
        out += "\r\n";
    }
    return out;
}

QByteArray Exporter::csvOfRows(const QList<QStringList> &rows, int *lost)
{
    QByteArray out;
    for (const QStringList &line : rows) {
        for (int j = 0; j < line.size(); ++j) {
            if (j) out += ',';
            out += csvField(line[j], true, lost);
        }
        out += "\r\n";
    }
    return out;
}

// ---- Workbook -------------------------------------------------------------------

QString Exporter::excelLimitWarning(qint64 rows, qint64 columns, qint64 maxRows)
{
    if (rows > maxRows) return QStringLiteral("表示している行数が多すぎます。");
    if (columns > 256) return QStringLiteral("表示している列数が多すぎます。");
    return QString();
}

double Exporter::sheetNumber(double value, int shownDecimals)
{
    if (!std::isfinite(value)) return value;
    // Through the decimal text: reading it back gives the double nearest to
    // that decimal value.
    bool ok = false;
    const double rounded = QString::number(value, 'f', qBound(4, shownDecimals, 15)).toDouble(&ok);
    return ok ? rounded : value;
}

QString Exporter::sheetTitle(const QString &title)
{
    QStringList lines = title.split(QLatin1Char(';'));
    while (lines.size() > 1 && lines.constLast().trimmed().isEmpty()) lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

QString Exporter::excelNumberFormat(const QString &displayText, double value)
{
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?(.*)$"));
    const QRegularExpressionMatch m = re.match(displayText.trimmed());
    if (!m.hasMatch()) return QString();
    const QString intPart = m.captured(2);
    const QString decPart = m.captured(3);
    const QString suffix = m.captured(4);
    if (!suffix.isEmpty() && suffix.contains(QRegularExpression(QStringLiteral("\\d")))) return QString();
    // The text must show this value (not, say, a percentage of it).
    QString digits = intPart;
    digits.remove(QLatin1Char(','));
    double shown = (digits + (decPart.isEmpty() ? QString() : QLatin1Char('.') + decPart)).toDouble();
    if (!m.captured(1).isEmpty()) shown = -shown;
    const double tolerance = 0.5 * std::pow(10.0, -decPart.size()) + 1e-9 * std::fabs(value);
    if (std::fabs(shown - value) > tolerance) return QString();

    QString fmt = intPart.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (!decPart.isEmpty()) fmt += QLatin1Char('.') + QString(decPart.size(), QLatin1Char('0'));
    if (!suffix.isEmpty()) {
        QString lit = suffix;
        lit.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        fmt += QLatin1Char('"') + lit + QLatin1Char('"');
    }
    return fmt;
}

QString Exporter::excelDateFormat(const QString &displayFormat)
{
    // Text shown as it is: quoted, or character by character when it holds
    // a quote itself.
    auto literal = [](const QString &text) {
        if (!text.contains(QLatin1Char('"'))) return QLatin1Char('"') + text + QLatin1Char('"');
        QString t;
        for (const QChar ch : text) t += QLatin1Char('\\') + ch;
        return t;
    };
    QString out;
    bool lastWasHour = false;
    const QString &f = displayFormat;
    const int n = int(f.size());
    for (int i = 0; i < n;) {
        const QChar c = f[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            QString text;
            while (j < n && f[j] != c) text += f[j++];
            if (!text.isEmpty()) out += literal(text);
            i = j + 1;
            continue;
        }
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && f[i + run].toLower() == lc) ++run;
        const bool hour = lc == QLatin1Char('h');
        if (lc == QLatin1Char('y')) {
            out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        } else if (lc == QLatin1Char('m')) {
            // Month, or the minutes after an hour: the sheet reads it alike.
            if (run <= 2) out += QString(run, QLatin1Char('m'));
            else out += QStringLiteral("m") + literal(QStringLiteral("月"));
        } else if (lc == QLatin1Char('d')) {
            if (run <= 2) out += QString(run, QLatin1Char('d'));
            else if (run == 3) out += QStringLiteral("aaa");
            else if (run == 4) out += QStringLiteral("aaaa");
            else out += QStringLiteral("yyyy/mm/dd");
        } else if (hour) {
            out += run == 1 ? QStringLiteral("h") : QStringLiteral("hh");
        } else if (lc == QLatin1Char('n')) {
            // Minutes: a sheet reads "m" as minutes only after the hour.
            if (!lastWasHour) return QString();
            out += run == 1 ? QStringLiteral("m") : QStringLiteral("mm");
        } else if (lc == QLatin1Char('s')) {
            out += run == 1 ? QStringLiteral("s") : QStringLiteral("ss");
        } else if (c.isLetterOrNumber()) {
            if (c.unicode() < 128) return QString();   // a code the sheet would read otherwise (z, am/pm)
            out += literal(QString(run, c));
        } else if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char(' ')) {
            out += QString(run, c);
        } else {
            out += literal(QString(run, c));
        }
        // A separator between hour and minutes keeps the minutes reading.
        if (hour) lastWasHour = true;
        else if (c != QLatin1Char(':') && c != QLatin1Char(' ')) lastWasHour = false;
        i += run;
    }
    return out;
}

// The sheet of a grid's columns.
static void fillSheet(lxw_workbook *wb, const QList<ExportColumn> &columns, const QString &title, const QString &condition)
{
    WorkbookFormats fmt(wb);
    lxw_worksheet *ws = startSheet(wb, title, condition);

    int titleLines = 1;
    QStringList dateFormats;
    for (int j = 0; j < columns.size(); ++j) {
        const ExportColumn &c = columns[j];
        titleLines = qMax(titleLines, writeText(ws, 2, j, Exporter::sheetTitle(c.title), fmt, fmt.title));
        if (c.visible && c.widthPx > 0) worksheet_set_column(ws, j, j, c.widthPx / 7.0, nullptr);
        dateFormats << (c.model && c.column >= 0
                            ? c.model->headerData(c.column, Qt::Horizontal, KivunaRole::DisplayFormatRole).toString()
                            : QString());
    }
    fitRow(ws, 2, titleLines);

    const int rows = Exporter::rowCountOf(columns);
    for (int r = 0; r < rows; ++r) {
        const int sheetRow = r + 3;
        int lines = 1;
        for (int j = 0; j < columns.size(); ++j) {
            const ExportColumn &c = columns[j];
            if (!c.model || c.column < 0) {
                worksheet_write_blank(ws, sheetRow, j, fmt.cell);
                continue;
            }
            const QModelIndex idx = c.model->index(r, c.column);
            QVariant edit = idx.data(KivunaRole::ValueRole);
            if (!edit.isValid()) edit = idx.data(Qt::EditRole);
            const QString shown = shownText(idx);
            if (isNumeric(edit)) {
                const double v = edit.toDouble();
                const QString nf = Exporter::excelNumberFormat(shown, v);
                if (!nf.isEmpty() && std::isfinite(v)) {
                    worksheet_write_number(ws, sheetRow, j, Exporter::sheetNumber(v, decimalsShown(shown)), fmt.number(nf));
                    continue;
                }
            }
            if (writeDate(ws, sheetRow, j, edit, dateFormats[j], shown, fmt)) continue;
            lines = qMax(lines, writeText(ws, sheetRow, j, shown, fmt));
        }
        fitRow(ws, sheetRow, lines);
    }
}

// The sheet of a string grid's cells.
static void fillSheet(lxw_workbook *wb, const QList<QStringList> &rows, const QList<int> &widthsPx, const QString &title,
                      const QString &condition)
{
    WorkbookFormats fmt(wb);
    lxw_worksheet *ws = startSheet(wb, title, condition);
    int cols = 0;
    for (const QStringList &line : rows) cols = qMax(cols, int(line.size()));
    for (int j = 0; j < widthsPx.size(); ++j)
        if (widthsPx[j] > 7) worksheet_set_column(ws, j, j, widthsPx[j] / 7.0, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        int lines = 1;
        for (int j = 0; j < cols; ++j) {
            QString t = j < rows[r].size() ? rows[r][j] : QString();
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            lines = qMax(lines, writeText(ws, r + 2, j, t, fmt));
        }
        fitRow(ws, r + 2, lines);
    }
}

FileWriting::Failure Exporter::writeWorkbook(const QString &path, const QList<ExportColumn> &columns,
                                             const QString &title, const QString &condition)
{
    return writeThroughLibrary(path, [&](lxw_workbook *wb) { fillSheet(wb, columns, title, condition); });
}

FileWriting::Failure Exporter::writeWorkbook(const QString &path, const QList<QStringList> &rows,
                                             const QList<int> &widthsPx, const QString &title, const QString &condition)
{
    return writeThroughLibrary(path, [&](lxw_workbook *wb) { fillSheet(wb, rows, widthsPx, title, condition); });
}

QString Exporter::workbookFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return base + QStringLiteral("/workbooks");
}

QString Exporter::workbookBaseName(const QString &title)
{
    QString base = title;
    base.remove(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\s【】]")));
    if (base.isEmpty()) base = QStringLiteral("Kivuna");
    return base.left(40);
}

QString Exporter::newWorkbookPath(const QString &title, FileWriting::Failure *failure)
{
    // The workbooks hold the company's figures: nobody but the user reads them.
    const QString folder = workbookFolder();
    FileWriting::Failure f = FileWriting::makeFolder(folder, 0700);
    QString path;
    if (!f) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        f = FileWriting::reserveName(folder, workbookBaseName(title) + QLatin1Char('_'), QStringLiteral(".xlsx"), &path);
    }
    if (failure) *failure = f;
    return f ? QString() : path;
}

namespace {
enum class LeftWorkbook { Broken, AsWritten, Other };

// What a workbook in the workbook folder is now: broken (empty, or an
// archive cut short, as an export that was killed left it), as the export
// wrote it (its modification time, to the nanosecond, the creation time the
// workbook holds), or anything else (saved since, in another form, with a
// password).
LeftWorkbook leftWorkbook(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return LeftWorkbook::Other;
    if (st.st_size == 0) return LeftWorkbook::Broken;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArrayLiteral("PK\x03\x04")) return LeftWorkbook::Other;
    file.close();
    unzFile in = unzOpen64(QFile::encodeName(path).constData());
    if (!in) return LeftWorkbook::Broken;
    // Saved since: no need to read it.
    if (st.st_mtim.tv_nsec != 0) {
        unzClose(in);
        return LeftWorkbook::Other;
    }
    QByteArray core;
    if (unzLocateFile(in, "docProps/core.xml", 1) == UNZ_OK && unzOpenCurrentFile(in) == UNZ_OK) {
        core.resize(64 * 1024);
        const int n = unzReadCurrentFile(in, core.data(), unsigned(core.size()));
        core.resize(qMax(n, 0));
        unzCloseCurrentFile(in);
    }
    unzClose(in);
    static const QRegularExpression createdRe(QStringLiteral("<dcterms:created[^>]*>([^<]+)</dcterms:created>"));
    const QDateTime created =
        QDateTime::fromString(createdRe.match(QString::fromUtf8(core)).captured(1), Qt::ISODate);
    if (created.isValid() && qint64(st.st_mtim.tv_sec) == created.toSecsSinceEpoch())
        return LeftWorkbook::AsWritten;
    return LeftWorkbook::Other;
}
} // namespace

int Exporter::removeLeftoverWorkbooks()
{
    const QDir dir(workbookFolder());
    if (!dir.exists()) return 0;
    int removed = FileWriting::removeAbandonedParts(dir.path());
    const QStringList names = dir.entryList({QStringLiteral("*.xlsx")}, QDir::Files | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // A spreadsheet that still shows it keeps it.
        if (FileWriting::isHeldByAnotherProgram(path)) continue;
        if (leftWorkbook(path) != LeftWorkbook::Other && QFile::remove(path)) ++removed;
    }
    return removed;
}

// ---- Chart pictures -------------------------------------------------------------

QSize Exporter::chartPixelSize(int widthCm, int heightCm)
{
    return QSize(int(std::lround(widthCm * 37.8)), int(std::lround(heightCm * 37.8)));
}

FileWriting::Failure Exporter::writeChartSvg(QChart *chart, const QString &path, int widthCm, int heightCm)
{
    Q_ASSERT(chart);
    const QSize px = chartPixelSize(widthCm, heightCm);
    // Drawn into memory and written at once: a file that cannot be written
    // whole (a full disk) leaves the file that was there as it was.
    QBuffer drawing;
    QSvgGenerator gen;
    gen.setOutputDevice(&drawing);
    // The drawing is in the pixels the chart is laid out in (viewBox), and
    // the generator resolves the fonts' point sizes at that same resolution,
    // so a text is as large against the drawing as on the screen and in the
    // PNG picture, whatever program shows the file.
    const int dpi = layoutDpi();
    gen.setViewBox(QRect(QPoint(0, 0), px));
    gen.setSize(px);
    gen.setResolution(dpi);
    gen.setTitle(chart->title());
    QPainter p;
    if (!p.begin(&gen)) return notDrawn();
    QList<ChartText::Drawn> texts;
    renderChart(chart, &p, px, &texts);
    if (!p.end()) return notDrawn();
    // One text element per line of text, in the font it was drawn with.
    QByteArray xml = ChartText::RewriteSvg(drawing.data(), texts);
    if (xml.isEmpty()) return notDrawn();
    // The page is the size in centimetres exactly (the generator writes it
    // from whole pixels).
    static const QRegularExpression pageSize(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
    const QString head = QString::fromUtf8(xml.left(2048));
    const QRegularExpressionMatch m = pageSize.match(head);
    if (m.hasMatch()) {
        const QByteArray exact = QStringLiteral("width=\"%1mm\" height=\"%2mm\"").arg(widthCm * 10).arg(heightCm * 10).toUtf8();
        xml.replace(head.left(m.capturedStart()).toUtf8().size(), m.captured().toUtf8().size(), exact);
    }
    return FileWriting::write(path, xml);
}

FileWriting::Failure Exporter::writeChartPng(QChart *chart, const QString &path, int widthCm, int heightCm)
{
    Q_ASSERT(chart);
    const QSize px = chartPixelSize(widthCm, heightCm);
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QPainter p(&img);
    renderChart(chart, &p, px);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) return notDrawn();
    return FileWriting::write(path, png);
}

// ---- Files -------------------------------------------------------------------------

QString Exporter::failureText(const FileWriting::Failure &failure)
{
    return failure.message(QStringLiteral("書込みに失敗しました。"));
}

// ---- Seams ---------------------------------------------------------------------------

void Exporter::setSaveChooser(SaveChooser chooser) { g_chooser = std::move(chooser); }

QString Exporter::chooseSaveFile(const SaveRequest &request, QString *selectedFilter)
{
    if (g_chooser) return g_chooser(request, selectedFilter);
    QFileDialog dlg(QApplication::activeWindow(), request.title, request.directory);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(request.filters);
    dlg.setDefaultSuffix(request.defaultSuffix);
    dlg.setSizeGripEnabled(true);
    dlg.selectFile(request.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    if (selectedFilter) *selectedFilter = dlg.selectedNameFilter();
    return dlg.selectedFiles().constFirst();
}

void Exporter::setDocumentOpener(DocumentOpener opener) { g_opener = std::move(opener); }

DesktopApps::Opening Exporter::openDocument(const QString &path)
{
    if (g_opener) return g_opener(path);
    return DesktopApps::openFile(path);
}
