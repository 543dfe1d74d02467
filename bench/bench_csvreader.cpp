// The text reader's memory on files that hold one huge record: a line of
// millions of commas, a title line of millions of columns, one quoted field
// of 20 MB, beside an ordinary file of many records. Each file is read by
// the reader and, as the baseline, in plain 64 KB blocks, in the same
// process; the peak resident memory of each pass is printed. The files are
// generated once and kept in a cache folder.
// Usage: bench_csvreader
#include "BenchSupport.h"
#include "platform/CsvTextReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kMB = 1024 * 1024;

// A cached file written by `write` on its first use.
QString cached(const QString &name, const std::function<void(QFile &)> &write)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    QDir().mkpath(base + QStringLiteral("/kivuna-bench"));
    const QString path = base + QStringLiteral("/kivuna-bench/") + name;
    if (QFileInfo(path).size() > 0) return path;
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly)) return {};
    write(f);
    f.close();
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

void repeat(QFile &f, char c, qint64 n)
{
    const QByteArray block(kMB, c);
    for (; n >= kMB; n -= kMB) f.write(block);
    f.write(block.left(n));
}

// The baseline: the file's bytes in 64 KB blocks.
qint64 bare(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    QByteArray buf(64 * 1024, Qt::Uninitialized);
    qint64 total = 0, got = 0;
    while ((got = f.read(buf.data(), buf.size())) > 0) total += got;
    return total;
}

// Every record through the reader; what came of it.
QString reader(const QString &path)
{
    CsvTextReader r;
    if (!r.open(path)) return QStringLiteral("refused: ") + r.errorText().section(QStringLiteral("\r\n"), 0, 0);
    const qint64 n = r.countRecords();
    if (n < 0) return QStringLiteral("refused: ") + r.errorText().section(QStringLiteral("\r\n"), 0, 0);
    qint64 records = 0, chars = 0;
    while (r.next()) {
        ++records;
        for (int i = 0; i < r.columnCount(); ++i) chars += r.value(i).size();
    }
    if (r.error() != CsvTextReader::Error::None)
        return QStringLiteral("refused: ") + r.errorText().section(QStringLiteral("\r\n"), 0, 0);
    return QStringLiteral("read %1 records, %2 columns").arg(records).arg(r.columnCount());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    struct Case {
        const char *what;
        QString path;
    };
    const QList<Case> cases{
        {"5 MB of commas in one record", cached(QStringLiteral("csv_commas_5mb.csv"), [](QFile &f) {
             f.write("a,b\r\n");
             repeat(f, ',', 5 * kMB);
             f.write("\r\n");
         })},
        {"20 MB of commas in one record", cached(QStringLiteral("csv_commas_20mb.csv"), [](QFile &f) {
             f.write("a,b\r\n");
             repeat(f, ',', 20 * kMB);
             f.write("\r\n");
         })},
        {"title line of 5,000,000 commas", cached(QStringLiteral("csv_title_5m.csv"), [](QFile &f) {
             repeat(f, ',', 5000000);
             f.write("\r\n1,2\r\n");
         })},
        {"one quoted field of 20 MB", cached(QStringLiteral("csv_quoted_20mb.csv"), [](QFile &f) {
             f.write("a,b\r\n\"");
             repeat(f, 'x', 20 * kMB);
             f.write("\",1\r\n");
         })},
        {"200,000 ordinary records", cached(QStringLiteral("csv_records_200k.csv"), [](QFile &f) {
             f.write("store,date,product,qty,price,remark\r\n");
             for (int i = 0; i < 200000; ++i)
                 f.write(QByteArray("S") + QByteArray::number(i % 10) + ",2014/11/30,P" + QByteArray::number(i % 1000) +
                         "," + QByteArray::number(i % 9 + 1) + ",\"1,200\",\"remark, \"\"quoted\"\"\"\r\n");
         })},
    };
    std::printf("%-34s %8s %14s %16s  %s\n", "file", "MB", "bare peak MB", "reader peak MB", "reader");
    for (const Case &c : cases) {
        if (c.path.isEmpty()) {
            std::fprintf(stderr, "cannot write the text file\n");
            return 1;
        }
        Bench::ResetPeak();
        const qint64 bytes = bare(c.path);
        const long barePeak = Bench::PeakSinceResetKb();
        Bench::ResetPeak();
        const QString outcome = reader(c.path);
        const long readerPeak = Bench::PeakSinceResetKb();
        std::printf("%-34s %8.1f %14.1f %16.1f  %s\n", c.what, bytes / double(kMB), barePeak / 1024.0,
                    readerPeak / 1024.0, qPrintable(outcome));
        std::fflush(stdout);
    }
    return 0;
}
