#include <QtTest>

#include "DataModules.h"
#include "PieChecks.h"
#include "TestSupport.h"
#include "analyses/AnalysisKinds.h"
#include "analyses/Fkosei.h"
#include "core/Exporter.h"
#include "data/SampleData.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QRegularExpression>
#include <QToolTip>
#include <QtMath>

// The composition pies of the sample database's products (November 2014
// and the year 2014), both pies shown: in pictures at the sizes of the size
// dialog and on screen.
class TestSamplePies : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRegistryFile> reg;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DataModules> dm;
    std::unique_ptr<ScriptedPrompter> prompts;

    std::unique_ptr<TKoseiWindow> bothPies(bool year, double threshold)
    {
        auto w = std::make_unique<TKoseiWindow>(nullptr, TRowDim::Syohin);
        TConditions c;
        c.start = year ? QDate(2014, 1, 1) : QDate(2014, 11, 1);
        c.end = year ? QDate(2014, 12, 31) : QDate(2014, 11, 30);
        c.value = ValueKind::Amount;
        w->ConditionEditor = [c, threshold](TKoseiWindow &t) {
            t.Committed = c;
            t.Threshold = threshold;
            t.HasCommitted = true;
            return true;
        };
        w->resize(1000, 600);
        w->A_SQLExecute();
        w->CB_P_SU->setChecked(true);
        return w;
    }

private slots:
    void initTestCase()
    {
        RegisterAnalysisKinds();
        reg = std::make_unique<TestRegistryFile>();
        dir = std::make_unique<QTemporaryDir>();
        Timing::setScale(0);
        dm = std::make_unique<DataModules>();
        DM_p = new TDM_p;
        DM_p->GRID_PATH = dir->path() + "/grids";
        prompts = std::make_unique<ScriptedPrompter>();
        SampleData::generate(dm->c());
        dm->lookup->Master_Open();
    }
    void cleanupTestCase()
    {
        prompts.reset();
        delete DM_p;
        DM_p = nullptr;
        dm.reset();
    }

    // In a picture wider than high the two pies are of one size, level,
    // their titles on one line; the legend lists each pie's entries
    // together; no slice has a label while a bigger one of its pie has none.
    void picturesOfBothPies_data()
    {
        QTest::addColumn<bool>("year");
        QTest::addColumn<double>("threshold");
        QTest::newRow("November, merged at 1 %") << false << 1.0;
        QTest::newRow("November, merged at 3 %") << false << 3.0;
        QTest::newRow("November, nothing merged") << false << 0.0;
        QTest::newRow("2014, merged at 1 %") << true << 1.0;
    }
    void picturesOfBothPies()
    {
        QFETCH(bool, year);
        QFETCH(double, threshold);
        auto w = bothPies(year, threshold);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const QList<QList<TPieSlice>> slices{w->Slices(true), w->Slices(false)};
        for (const QSize cm : {QSize(10, 8), QSize(15, 10), QSize(30, 20)}) {
            const QString size = QString("%1x%2 cm: ").arg(cm.width()).arg(cm.height());
            QVERIFY(!Exporter::writeChartPng(w->Chart1->chart(), dir->path() + "/pies.png", cm.width(), cm.height()));
            const TPieLayout layout = w->PictureLayout();
            for (const QString &f : {oneSizeOneLine(layout), groupedByPie(layout), labelledBiggestFirst(layout, slices)})
                QVERIFY2(f.isEmpty(), qPrintable(size + f));
            QVERIFY2(!layout.titles[0].isEmpty(), qPrintable(size + "no titles"));
        }
    }

    // On a full screen too: one size, and no slice labelled while a bigger
    // one of its pie is not.
    void fullScreen_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::newRow("merged at 1 %") << 1.0;
        QTest::newRow("nothing merged") << 0.0;
    }
    void fullScreen()
    {
        QFETCH(double, threshold);
        auto w = bothPies(false, threshold);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->resize(1920, 1050);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(w->PieLayout().size == w->Chart1->chart()->size());
        const TPieLayout &layout = w->PieLayout();
        for (const QString &f : {oneSizeOneLine(layout), labelledBiggestFirst(layout, {w->Slices(true), w->Slices(false)})})
            QVERIFY2(f.isEmpty(), qPrintable(f));
    }

    // The window at 720 x 520: each entry of the list beside the pies that
    // is shortened keeps at least three characters of its name, and more
    // than reads like any other entry's name; a shortened entry shows whole
    // as its tooltip.
    void narrowWindowList()
    {
        auto w = bothPies(false, 1);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->resize(720, 520);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(w->PieLayout().size == w->Chart1->chart()->size());
        QListWidget *l = w->LB_PIE_LEGEND;
        QVERIFY(l->count() > 20);
        QStringList names;
        for (int i = 0; i < l->count(); ++i) names << (l->item(i)->toolTip().isEmpty() ? l->item(i)->text() : l->item(i)->toolTip());
        int shortened = 0;
        for (int i = 0; i < l->count(); ++i) {
            QListWidgetItem *item = l->item(i);
            // The name as the entry shows it: up to its first line's end or its share.
            QString shown = item->text().section('\n', 0, 0).section(QRegularExpression(" (売上|数量) "), 0, 0);
            if (!shown.endsWith(QChar(0x2026))) continue;
            ++shortened;
            shown.chop(1);
            QVERIFY2(shown.size() >= 3, qPrintable(item->text()));
            QVERIFY2(names[i].startsWith(shown), qPrintable(item->text() + " for " + names[i]));
            // No other product's entry starts so.
            const QString own = names[i].section(QRegularExpression(" (売上|数量) "), 0, 0);
            for (const QString &other : std::as_const(names)) {
                const QString name = other.section(QRegularExpression(" (売上|数量) "), 0, 0);
                QVERIFY2(name == own || !name.startsWith(shown), qPrintable(item->text() + " reads like " + other));
            }
            // It fits in the list.
            QVERIFY2(l->sizeHintForIndex(l->model()->index(i, 0)).width() <= l->viewport()->width(), qPrintable(item->text()));
        }
        QVERIFY(shortened > 0);
    }

    // The pointer resting on a slice shows its name and share (its pie's
    // title before the share, with both pies shown).
    void sliceTooltips()
    {
        auto w = bothPies(false, 1);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        w->resize(720, 520);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QChart *chart = w->Chart1->chart();
        QTRY_VERIFY(w->PieLayout().size == chart->size());
        const TPieLayout &layout = w->PieLayout();
        QWidget *viewport = w->Chart1->viewport();
        const QList<QPieSlice *> slices = w->P_URIAGE->slices();
        // The biggest product (unlabelled at this size) and "その他".
        for (QPieSlice *slice : {slices.first(), slices.last()}) {
            const qreal middle = qDegreesToRadians(slice->startAngle() + slice->angleSpan() / 2);
            const QPointF at = layout.centres[0] + 0.6 * layout.radii[0] * QPointF(std::sin(middle), -std::cos(middle));
            const QPoint pos = w->Chart1->mapFromScene(chart->mapToScene(at));
            const QString expected = slice->property("name").toString() + " 売上 " + slice->property("share").toString();
            QTest::mouseMove(viewport, pos);
            QTRY_COMPARE(chart->toolTip(), expected);
            QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
            QCoreApplication::sendEvent(viewport, &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), expected);
        }
        QVERIFY(slices.last()->property("name").toString() == "その他");
    }
};

QTEST_MAIN(TestSamplePies)
#include "tst_samplepies.moc"
