// Keys typed right after entering an empty field whose picker opens by
// itself: they arrive from the window system for the window behind while the
// pause and the picker's opening run, and end in the picker's code filter.
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "ModalDriver.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo_list.h"
#include "records/Furiage_sub.h"
#include "tallies/ConditionDialog.h"

#include <QCheckBox>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {
using Sync = QWindowSystemInterface::SynchronousDelivery;
using Async = QWindowSystemInterface::AsynchronousDelivery;

// Keys of the window system for a window: handled at once (Sync) or left in
// the queue for the next turn of the event loop (Async).
template <class Delivery>
void keys(QWindow *w, const QString &text)
{
    for (const QChar ch : text) {
        const int key = ch == QLatin1Char('\t') ? int(Qt::Key_Tab) : ch == QLatin1Char('\r') ? int(Qt::Key_Return) : ch.toUpper().unicode();
        QWindowSystemInterface::handleKeyEvent<Delivery>(w, QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QWindowSystemInterface::handleKeyEvent<Delivery>(w, QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    }
}

// What the picker showed once the window system had activated it.
struct Seen {
    QString filter;
    QString row;          // code of the current row ("" = no row)
    bool listFocused = false;
};
} // namespace

class TestTypeAhead : public QObject {
    Q_OBJECT
private slots:
    void keysReachThePicker_data();
    void keysReachThePicker();
};

void TestTypeAhead::keysReachThePicker_data()
{
    QTest::addColumn<QString>("opener");   // "revenue store", "revenue product", "search store"
    QTest::addColumn<QString>("before");   // typed into the field before the picker opens
    QTest::addColumn<QString>("during");   // arriving while the picker opens, then Enter
    QTest::addColumn<QString>("expected"); // the code filter and the current row ("" = no row)
    QTest::newRow("revenue store, all at once") << "revenue store" << "" << "0003" << "0003";
    QTest::newRow("revenue store, between keys") << "revenue store" << "0" << "003" << "0003";
    QTest::newRow("revenue store, no such code") << "revenue store" << "" << "0009" << "";
    QTest::newRow("revenue product, all at once") << "revenue product" << "" << "0301003" << "0301003";
    QTest::newRow("revenue product, between keys") << "revenue product" << "03" << "01004" << "0301004";
    QTest::newRow("search store, all at once") << "search store" << "" << "0003" << "0003";
    QTest::newRow("search store, between keys") << "search store" << "0" << "002" << "0002";
}

void TestTypeAhead::keysReachThePicker()
{
    QFETCH(QString, opener);
    QFETCH(QString, before);
    QFETCH(QString, during);
    QFETCH(QString, expected);
    MasterEnv env;
    WindowConventions::install();   // Enter moves between fields, as in the program
    DM_p->AUTO_LIST = true;
    QHash<QString, QString> stores, products;
    for (const char *cd : {"0001", "0002", "0003", "0004"}) stores.insert(cd, env.dm.tenpo(cd));
    const QString k = env.dm.klass("1"), g = env.dm.group("11", k);
    for (const char *cd : {"0101003", "0301003", "0301004"}) products.insert(cd, env.dm.syohin(cd, k, g));
    env.dm.lookup->Master_Refresh();

    // The window the keys arrive for until the picker is active.
    QPointer<QWindow> caller;
    // While the picker is being made (after the pause, before it shows),
    // the rest of the code and Enter arrive.
    auto typedDuring = [&](TPickerList *p) {
        keys<Async>(caller, during + QLatin1Char('\r'));
        return p;
    };
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [&] { return typedDuring(F_tenpo_list = new TF_tenpo_list(nullptr)); });
    TPickerList::RegisterPickerKind(PickerKind::Syohin, [&] { return typedDuring(F_syohin_list = new TF_syohin_list(nullptr)); });

    Seen seen;
    ModalDriver<TPickerList> driver([&](TPickerList *picker) {
        seen.filter = picker->E_ID->text();
        Dataset *ds = picker->ListDataset();
        seen.row = ds->isOpen() && !ds->isEmpty() ? ds->fieldByName(picker->Def().CodeField).asString() : QString();
        seen.listFocused = picker->DBGrid1->hasFocus();
        QTest::keyClick(picker->DBGrid1, Qt::Key_Return);   // picks the current row
    });

    std::unique_ptr<TF_uriage_sub> ed;
    std::unique_ptr<TConditionDialog> dialog;
    std::function<void()> enterTheField;
    std::function<QString()> result;
    if (opener == "search store") {
        dialog = std::make_unique<TConditionDialog>(nullptr, "F_test_sql", "集計条件", "", QList<CondRow>{CondRow::Tenpo},
                                                    TConditionDialog::Options{});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        caller = dialog->windowHandle();
        // Ticking the row puts the focus into its empty code edit.
        enterTheField = [&] { dialog->RowCheck(CondRow::Tenpo)->click(); };
        result = [&] { return dialog->CodeEdit(CondRow::Tenpo)->text(); };
    } else {
        const bool store = opener == "revenue store";
        ed.reset(F_uriage_sub = new TF_uriage_sub);
        ed->NEW_FLG = true;
        ed->DEF_URIAGE_DATE = "2024/03/05";
        if (!store) ed->DEF_TENPO_ID = stores.value("0001");
        ed->show();
        QVERIFY(QTest::qWaitForWindowActive(ed.get()));
        caller = ed->windowHandle();
        QWidget *from = store ? static_cast<QWidget *>(ed->DBE_URIAGE_DATE) : ed->DBE_TENPO_ID;
        from->setFocus();
        QTRY_VERIFY(from->hasFocus());
        // Tab into the empty field, as the window system hands it over.
        enterTheField = [&] { keys<Sync>(caller, QStringLiteral("\t")); };
        result = [&, store] {
            const Field &f = ed->Buffer()->fieldByName(store ? "TENPO_CD" : "SYOHIN_CD");
            return f.isNull() ? QString() : f.asString();
        };
    }
    // The first keys come before the pause has ended.
    enterTheField();
    keys<Sync>(caller, before);
    QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 60000);
    QCOMPARE(seen.filter, expected.isEmpty() ? before + during : expected);
    QCOMPARE(seen.row, expected);
    QVERIFY(seen.listFocused);   // Enter moved from the code filter to the list
    QCOMPARE(result(), expected);
}

QTEST_MAIN(TestTypeAhead)
#include "tst_typeahead.moc"
