/*
 * Drives the multi-title grid and its helpers through a small in-memory model and checks which
 * column, title, colour, width or editor comes out. Each test builds its own model and grid, so no
 * test depends on another; the exception is the global DM_p, which the colour test points at its
 * own settings. Much of the checking turns on two ways of counting columns: the model's order, and
 * the grid's own order once a column set or a drag has changed it. Two tests are fed row by row
 * from their _data functions.
 */
#include <QtTest>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyle>

#include "TestSupport.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/ModelRoles.h"

namespace {
// A model with the roles of the dataset models: fields TENPO_CD, TENPO_NAME, URIAGE.
std::unique_ptr<QStandardItemModel> makeModel(int rows)
{
    // The caller owns the model, because setModel takes no ownership; it has to stay alive while a
    // grid is using it. The items handed to setItem belong to the model.
    auto m = std::make_unique<QStandardItemModel>(rows, 3);
    const QStringList fields{QStringLiteral("TENPO_CD"), QStringLiteral("TENPO_NAME"), QStringLiteral("URIAGE")};
    const QStringList titles{QStringLiteral("コードNo"), QStringLiteral("店舗名"), QStringLiteral("売上;金額")};
    for (int c = 0; c < 3; ++c) {
        m->setHeaderData(c, Qt::Horizontal, titles[c]);
        // Field names sit in the header under a role of their own, beside the displayed title, so
        // a column can be found by field whatever its title says.
        m->setHeaderData(c, Qt::Horizontal, fields[c], KivunaRole::FieldNameRole);
        m->setHeaderData(c, Qt::Horizontal, 10, KivunaRole::DisplayWidthRole);
    }
    for (int r = 0; r < rows; ++r) {
        // Codes are padded to three digits, so row 7 gives 007; the amount in column 2 would be
        // 700.
        m->setItem(r, 0, new QStandardItem(QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0'))));
        m->setItem(r, 1, new QStandardItem(QStringLiteral("店舗%1").arg(r)));
        m->setItem(r, 2, new QStandardItem(QString::number(r * 100)));
    }
    return m;
}
} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void fitsNamedColumn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("nameWidth");
        QTest::addColumn<bool>("narrowed");
        QTest::newRow("narrowed") << "TENPO_NAME" << 700 << true;
        QTest::newRow("never widened") << "TENPO_NAME" << 400 << false;
        // A field that is not in the grid must leave the widths alone, so column 1 keeps its 700.
        QTest::newRow("unknown field") << "NO_SUCH" << 700 << false;
    }
    void fitsNamedColumn()
    {
        QFETCH(QString, field);
        QFETCH(int, nameWidth);
        QFETCH(bool, narrowed);
        auto model = makeModel(3);
        TMultiTitleDBGrid grid;
        grid.setModel(model.get());
        grid.setColumns({TGridColumn("TENPO_CD"), TGridColumn("TENPO_NAME")});
        grid.resize(600, 300);
        grid.setColumnWidthPx(0, 80);
        grid.setColumnWidthPx(1, nameWidth);
        TDM_p::GRID_COLWIDTH_CONTROL(&grid, field, 1);
        // The scroll bar's width depends on the platform style, so it is asked for rather than
        // fixed. If it is 16, the room left for column 1 is 600 - 16 - 81 - 1 = 502: a width of
        // 700 shrinks to that, while 400 already fits and stays.
        const int s = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
        QCOMPARE(grid.columnWidth(1), narrowed ? 600 - s - 81 - 1 : nameWidth);
    }

    void splitTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("flat");
        QTest::newRow("two lines") << "大分類;コードNo" << "大分類\nコードNo" << "大分類コードNo";
        // Just the first semicolon breaks the line and later ones stay visible, whereas the flat
        // title drops them all.
        QTest::newRow("first ; only") << "前年;差;累計" << "前年\n差;累計" << "前年差累計";
        QTest::newRow("one line") << "店舗名" << "店舗名" << "店舗名";
        // A semicolon at the end still makes a second, empty line.
        QTest::newRow("trailing") << "売上;" << "売上\n" << "売上";
    }
    void splitTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(QString, flat);
        QCOMPARE(TMultiTitleDBGrid::splitTitle(title), shown);
        QCOMPARE(TMultiTitleDBGrid::flatTitle(title), flat);
    }

    void columnsByFieldName()
    {
        auto m = makeModel(5);
        TMultiTitleDBGrid grid;
        grid.setModel(m.get());
        QCOMPARE(grid.gridColumnCount(), 3);
        QCOMPARE(grid.columnByFieldName(QStringLiteral("URIAGE")), 2);
        // The lookup ignores case; a field that is not there gives -1.
        QCOMPARE(grid.columnByFieldName(QStringLiteral("tenpo_name")), 1);
        QCOMPARE(grid.columnByFieldName(QStringLiteral("SU")), -1);

        // A column set of its own: order, titles and hidden columns.
        grid.setColumns({{QStringLiteral("URIAGE")}, {QStringLiteral("TENPO_CD"), QStringLiteral("店舗;コード")}});
        QCOMPARE(grid.gridColumnCount(), 2);
        QCOMPARE(grid.gridColumnByFieldName(QStringLiteral("TENPO_CD")), 1);
        // Grid column 0 is now model column 2 and grid column 1 is model column 0. isColumnHidden
        // and the header's visualIndex still take model columns.
        QCOMPARE(grid.modelColumnOf(0), 2);
        QVERIFY(grid.isColumnHidden(1)); // TENPO_NAME is not in the set
        QCOMPARE(grid.horizontalHeader()->visualIndex(2), 0);
        // URIAGE was given no title in the set, so the model's header supplies it.
        QCOMPARE(grid.columnTitle(0), QStringLiteral("売上;金額"));
        QCOMPARE(grid.columnTitle(1), QStringLiteral("店舗;コード"));

        grid.setCurrentIndex(m->index(3, 0));
        QCOMPARE(grid.selectedFieldName(), QStringLiteral("TENPO_CD"));
        QCOMPARE(grid.SelectedIndex(), 1);
        QVERIFY(grid.setSelectedIndex(0));
        QCOMPARE(grid.selectedFieldName(), QStringLiteral("URIAGE"));
        // RecNo counts from 1, so model row 3 is record 4. Selecting another column keeps the row.
        QCOMPARE(grid.RecNo(), 4);
        QCOMPARE(grid.Old_SelectedIndex(), 2);
        QVERIFY(!grid.setSelectedIndex(5));

        // The set survives a reset of the model.
        m->setRowCount(2);
        // Rows 2 to 4 are gone, the current row 3 among them, yet grid column 1 must still lead to
        // model column 0.
        QCOMPARE(grid.modelColumnOf(1), 0);
    }

    void totalsRow()
    {
        auto m = makeModel(4);
        QVERIFY(!TMultiTitleDBGrid::isTotalsRow(m.get(), 3, false));
        QVERIFY(TMultiTitleDBGrid::isTotalsRow(m.get(), 3, true));
        // Row 4 lies past the end of a four-row model and is no totals row, even with the last-row
        // flag set.
        QVERIFY(!TMultiTitleDBGrid::isTotalsRow(m.get(), 4, true));
        // A row can also be marked by the role on its first item, which counts without the flag
        // and anywhere in the model.
        m->item(1, 0)->setData(true, KivunaRole::IsTotalsRowRole);
        QVERIFY(TMultiTitleDBGrid::isTotalsRow(m.get(), 1, false));
        QVERIFY(!TMultiTitleDBGrid::isTotalsRow(nullptr, 0, true));
    }

    void cellColours()
    {
        TDM_p settings;
        settings.GRID_COLOR = 0x112233;
        DM_p = &settings;
        auto m = makeModel(4);
        TMultiTitleDBGrid grid;
        grid.setModel(m.get());
        grid.setLastRowIsTotals(true);
        grid.setTotalsCaptionField(QStringLiteral("TENPO_NAME"));
        grid.setCurrentIndex(m->index(0, 0));
        const QColor base = grid.palette().color(QPalette::Base);
        // The current cell is in column 0 but column 1 is asked, so the selection colour covers
        // the whole row. Below it, odd rows take GRID_COLOR and even rows the palette's base.
        QCOMPARE(grid.cellStyle(m->index(0, 1)).background, TDM_p::toColor(settings.SELECT_GRID_COLOR));
        QCOMPARE(grid.cellStyle(m->index(1, 1)).background, TDM_p::toColor(0x112233));
        QCOMPARE(grid.cellStyle(m->index(2, 1)).background, base);
        const TGridCellStyle totals = grid.cellStyle(m->index(3, 1));
        // Row 3 is odd and would have this background anyway, so the totals flag and the centred
        // caption are what set it apart. Centring applies to the caption field's column alone.
        QVERIFY(totals.totals);
        QCOMPARE(totals.background, TDM_p::toColor(0x112233));
        QCOMPARE(totals.alignment, Qt::AlignCenter);
        QVERIFY(grid.cellStyle(m->index(3, 0)).alignment != Qt::AlignCenter);
        // A window's own drawing has the last word.
        grid.setCellStyler([](const QModelIndex &i, TGridCellStyle &s) { if (s.totals) s.background = Qt::red; (void)i; });
        QCOMPARE(grid.cellStyle(m->index(3, 1)).background, QColor(Qt::red));
        DM_p = nullptr;
    }

    void titleHeight()
    {
        TMultiTitleDBGrid grid;
        QCOMPARE(grid.TitleHeight(), -1);
        auto m = makeModel(3);
        grid.setModel(m.get());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Until a height is set, the title is as high as a default row. A negative height becomes
        // 0.
        QCOMPARE(grid.TitleHeight(), grid.verticalHeader()->defaultSectionSize());
        grid.setTitleHeight(30);
        QCOMPARE(grid.horizontalHeader()->height(), 30);
        grid.setTitleHeight(-5);
        QCOMPARE(grid.TitleHeight(), 0);
    }

    void editorTakesTheEnterColor()
    {
        auto m = makeModel(3);
        TMultiTitleDBGrid grid;
        grid.setModel(m.get());
        grid.setEnterColor(QColor(1, 2, 3));
        // These triggers cover both a change of the current cell and F2, so an editor is open by
        // the time it is looked up.
        grid.setEditTriggers(QAbstractItemView::AllEditTriggers);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setCurrentIndex(m->index(1, 1));
        QTest::keyClick(grid.viewport(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid.indexWidget(m->index(1, 1)));
        QVERIFY(editor);
        QCOMPARE(editor->palette().color(QPalette::Base), QColor(1, 2, 3));
    }

    void layoutFileRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("F_tenpo.grd"));
        auto m = makeModel(3);
        TMultiTitleDBGrid grid;
        grid.setModel(m.get());
        // moveSection takes visual positions, resizeSection the model column; the 170 therefore
        // goes to TENPO_NAME.
        grid.horizontalHeader()->moveSection(2, 0); // the user moves URIAGE to the front
        grid.horizontalHeader()->resizeSection(1, 170);
        grid.setColumnVisible(grid.gridColumnByFieldName(QStringLiteral("TENPO_CD")), false);
        grid.setColumnTitleByField(QStringLiteral("TENPO_NAME"), QStringLiteral("支店名"));
        QCOMPARE(grid.gridColumn(0).FieldName, QStringLiteral("URIAGE"));
        QVERIFY(grid.saveColumnsToFile(file));

        TMultiTitleDBGrid again;
        again.setModel(m.get());
        QVERIFY(again.loadColumnsFromFile(file));
        QCOMPARE(again.columns(), grid.columns());
        // The saved order is URIAGE, TENPO_CD, TENPO_NAME. The hidden column keeps its place, so
        // TENPO_NAME is grid column 2 here, while the next two checks count model columns.
        QCOMPARE(again.columnWidth(2), 170);
        QVERIFY(again.isColumnHidden(0));
        QCOMPARE(again.titleOfModelColumn(1), QStringLiteral("支店名"));
        QVERIFY(!again.loadColumnsFromFile(dir.filePath(QStringLiteral("none.grd"))));
    }
};

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
