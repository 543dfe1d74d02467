// Figures for the grid and the exports on 100,000 rows: showing, scrolling
// through, CSV text and workbook writing.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "core/Exporter.h"
#include "core/MultiTitleDBGrid.h"
#include "data/ModelRoles.h"

namespace {
// The model computes each cell from its row and column and stores nothing, so the figures show the
// cost of the grid and the exports rather than of a data source. The grid is painted and scrolled
// first, then its columns are handed to the CSV and workbook writers. A single timer runs through
// all stages, and report restarts it, so each figure covers everything since the previous report.
class BigModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 100000; }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 10; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // Columns 5 to 9 give a number for editing but text with one decimal for display: row 3
        // gives 31.5 and "31.5".
        if (role == Qt::EditRole) return i.column() < 5 ? QVariant(QStringLiteral("店舗%1").arg(i.row())) : QVariant(i.row() * 10.5);
        if (role == Qt::DisplayRole)
            return i.column() < 5 ? QVariant(QStringLiteral("店舗%1").arg(i.row())) : QVariant(QString::number(i.row() * 10.5, 'f', 1));
        if (role == KivunaRole::IsTotalsRowRole) return i.row() == 99999;
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) return QStringLiteral("項目;%1").arg(s);
        if (role == KivunaRole::FieldNameRole) return QStringLiteral("F%1").arg(s);
        return {};
    }
};

void report(const char *what, QElapsedTimer &t)
{
    std::printf("%-34s %8lld ms\n", what, static_cast<long long>(t.restart()));
}
} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because Qt chooses its platform plugin
    // there; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BigModel model;
    TMultiTitleDBGrid grid;
    grid.resize(1000, 700);
    QElapsedTimer t;
    t.start();
    grid.setModel(&model);
    grid.setLastRowIsTotals(true);
    grid.show();
    app.processEvents();
    grid.grab();
    report("set model and first paint", t);
    QScrollBar *bar = grid.verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        // Multiplying before dividing keeps the integer steps even: with a maximum of 1,990 each
        // step moves 10, and step 199 lands exactly on the end.
        bar->setValue(bar->maximum() * i / 199);
        grid.grab();
    }
    report("200 scroll steps with repaint", t);
    const QList<ExportColumn> cols = Exporter::columnsOf(&grid);
    const QByteArray csv = Exporter::csvOfColumns(cols);
    report("CSV text of 100,000 rows", t);
    std::printf("  (%lld bytes)\n", static_cast<long long>(csv.size()));
    QTemporaryDir dir;
    Exporter::writeWorkbook(dir.filePath(QStringLiteral("b.xlsx")), cols, QStringLiteral("t"), QStringLiteral("c"));
    report("workbook of 100,000 rows", t);
    return 0;
}
