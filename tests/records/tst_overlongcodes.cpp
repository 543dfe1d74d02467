// A code longer than its column, typed or pasted into any field that takes a
// code (record editors, pickers' filters, condition dialogs' rows), and an
// over-long text handed to the data modules directly: the edit holds no more
// than the column, and nothing the user typed reaches the engine as a value
// it refuses (whose English error text would end in a message box).
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "ModalDriver.h"
#include "core/DbControls.h"
#include "data/TextBytes.h"
#include "masters/Fclass_list.h"
#include "masters/Fclass_sub.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fsyohin_list.h"
#include "masters/Fsyohin_sub.h"
#include "masters/Ftenpo_list.h"
#include "masters/Ftenpo_sub.h"
#include "records/Furiage_delete_sql.h"
#include "records/Furiage_m_list.h"
#include "records/Furiage_sql.h"
#include "records/Furiage_sub.h"
#include "tallies/ConditionDialog.h"
#include "tallies/Conditions.h"

#include <QCheckBox>
#include <QClipboard>
#include <QRadioButton>
#include <functional>

namespace {

// Codes as wide as their columns: an over-long text that begins with one
// must not be taken for it by the data modules.
const QString kStore = QStringLiteral("0000000001");
const QString kClass = QStringLiteral("0000000001");
const QString kGroup = QStringLiteral("0000000002");
const QString kProduct = QStringLiteral("00000000000000000001");

void registerPickers()
{
    TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Group, [] { return F_group_list = new TF_group_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Syohin, [] { return F_syohin_list = new TF_syohin_list(nullptr); });
}

// No box shows the engine's words: every box of these steps is Japanese
// and none is an error.
QString engineBox(const ScriptedPrompter &prompts)
{
    for (const ScriptedPrompter::Shown &s : prompts.shown())
        if (s.kind == Prompter::Error || s.text.contains(QLatin1String("truncation"))
            || s.text.contains(QLatin1String("Unable")))
            return s.text;
    return {};
}

// What a picker that opened showed: its filter and its row count.
struct PickerSeen {
    bool opened = false;
    QString filter;
    int rows = -1;
};

} // namespace

class TestOverLongCodes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPickers(); }
    void typedAndPasted_data();
    void typedAndPasted();
    void dataModulesAnswerNoSuchCode_data();
    void dataModulesAnswerNoSuchCode();
    void remarkAgainstItsColumn_data();
    void remarkAgainstItsColumn();
};

void TestOverLongCodes::typedAndPasted_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");   // object name of the edit
    QTest::addColumn<int>("width");       // the column's width in bytes

    // Record editors: the codes of parent records and the masters' own codes.
    QTest::newRow("revenue: store") << "revenue" << "DBE_TENPO_ID" << 10;
    QTest::newRow("revenue: product") << "revenue" << "DBE_SYOHIN_CD" << 20;
    QTest::newRow("preset: store") << "preset" << "DBE_TENPO_ID" << 10;
    QTest::newRow("preset: product") << "preset" << "DBE_SYOHIN_CD" << 20;
    QTest::newRow("minor category: major category") << "group editor" << "DBE_CLASS_ID" << 10;
    QTest::newRow("product: minor category") << "product editor" << "DBE_GROUP_ID" << 10;
    QTest::newRow("store: code") << "store editor" << "DBE_TENPO_CD" << 10;
    QTest::newRow("major category: code") << "class editor" << "DBE_CLASS_CD" << 10;
    QTest::newRow("minor category: code") << "group editor" << "DBE_GROUP_CD" << 10;
    QTest::newRow("product: code") << "product editor" << "DBE_SYOHIN_CD" << 20;
    // Pickers' filters.
    QTest::newRow("store picker") << "store picker" << "E_ID" << 10;
    QTest::newRow("major category picker") << "class picker" << "E_ID" << 10;
    QTest::newRow("minor category picker") << "group picker" << "E_ID" << 10;
    QTest::newRow("product picker: code") << "product picker" << "E_ID" << 20;
    QTest::newRow("product picker: name") << "product picker" << "E_SYOHIN_NAME" << 200;
    QTest::newRow("preset list: name") << "preset picker" << "E_ID" << 200;
    // Condition dialogs' code rows: a report's, the revenue search's and deletion's.
    QTest::newRow("report conditions: store") << "report conditions" << "E_TENPO_CD" << 10;
    QTest::newRow("report conditions: major category") << "report conditions" << "E_CLASS_CD" << 10;
    QTest::newRow("report conditions: minor category") << "report conditions" << "E_GROUP_CD" << 10;
    QTest::newRow("report conditions: product") << "report conditions" << "E_SYOHIN_CD" << 20;
    QTest::newRow("revenue search: store") << "revenue search" << "E_TENPO_CD" << 10;
    QTest::newRow("revenue search: product") << "revenue search" << "E_SYOHIN_CD" << 20;
    QTest::newRow("revenue deletion: store") << "revenue deletion" << "E_TENPO_CD" << 10;
    QTest::newRow("revenue deletion: product") << "revenue deletion" << "E_SYOHIN_CD" << 20;
    QTest::newRow("revenue deletion: remark") << "revenue deletion" << "E_BIKOU" << 400;
}

void TestOverLongCodes::typedAndPasted()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(int, width);
    MasterEnv env;
    DM_p->AUTO_LIST = false;   // no picker opens by itself on entering a field
    TPickerList::InstallPickerHook(env.dm.m.get());
    env.dm.tenpo(kStore);
    const QString k = env.dm.klass(kClass), g = env.dm.group(kGroup, k);
    env.dm.syohin(kProduct, k, g);
    env.dm.lookup->Master_Refresh();

    std::unique_ptr<QWidget> w;
    TConditionDialog *conditions = nullptr;
    if (window == "revenue") {
        auto *ed = F_uriage_sub = new TF_uriage_sub;
        ed->NEW_FLG = true;
        ed->DEF_URIAGE_DATE = "2024/03/05";
        w.reset(ed);
    } else if (window == "preset") {
        w.reset(openEditor(F_uriage_m_sub));
    } else if (window == "store editor") {
        w.reset(openEditor(F_tenpo_sub));
    } else if (window == "class editor") {
        w.reset(openEditor(F_class_sub));
    } else if (window == "group editor") {
        w.reset(openEditor(F_group_sub));
    } else if (window == "product editor") {
        w.reset(openEditor(F_syohin_sub));
    } else if (window.endsWith(" picker")) {
        TPickerList *p = window == "store picker"     ? static_cast<TPickerList *>(F_tenpo_list = new TF_tenpo_list(nullptr))
                         : window == "class picker"   ? (F_class_list = new TF_class_list(nullptr))
                         : window == "group picker"   ? (F_group_list = new TF_group_list(nullptr))
                         : window == "product picker" ? (F_syohin_list = new TF_syohin_list(nullptr))
                                                      : static_cast<TPickerList *>(F_uriage_m_list = new TF_uriage_m_list(nullptr));
        p->LIST_OPEN(QString());
        w.reset(p);
    } else if (window == "report conditions") {
        w.reset(conditions = new TConditionDialog(nullptr, "F_test_sql", "集計条件", "",
                                                  {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin,
                                                   CondRow::Bikou},
                                                  TConditionDialog::Options{}));
    } else if (window == "revenue search") {
        w.reset(conditions = F_uriage_sql = new TF_uriage_sql(nullptr));
    } else if (window == "revenue deletion") {
        auto *d = F_uriage_delete_sql = new TF_uriage_delete_sql(nullptr);
        w.reset(conditions = d);
        d->RB_SELECT->click();
    }
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *edit = w->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    CondRow row = CondRow::Period;
    if (conditions) {
        // The row's check box switches its code edit on.
        for (CondRow r : {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou})
            if (conditions->HasRow(r) && (conditions->CodeEdit(r) == edit || (r == CondRow::Bikou && conditions->E_BIKOU == edit))) {
                conditions->RowCheck(r)->click();
                row = r;
            }
    }
    QVERIFY(edit->isEnabled() && !edit->isReadOnly());

    // Any picker that opens on the way is looked at and closed without a pick.
    PickerSeen seen;
    auto closePickers = [&] {
        return std::make_unique<ModalDriver<TPickerList>>([&](TPickerList *p) {
            seen.opened = true;
            seen.filter = p->E_ID->text();
            Dataset *ds = p->ListDataset();
            seen.rows = ds->isOpen() ? ds->recordCount() : -1;
            QTest::keyClick(p, Qt::Key_Escape);
        });
    };

    // Typed key by key, one key more than the column holds: the last key is
    // not taken.
    const QString code = field.contains("SYOHIN_CD") || (window == "product picker" && field == "E_ID") ? kProduct
                         : field.contains("CLASS")                                                 ? kClass
                         : field.contains("GROUP")                                                 ? kGroup
                                                                                                   : kStore;
    QString typed = code.repeated(width / code.size() + 1).left(width) + QStringLiteral("7");
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed.left(width));

    // Enter hands it on (editor fields resolve it, condition rows look it
    // up); a picker's filter has listed by it at every key. No engine error
    // on the way.
    const bool filter = window.endsWith(" picker");
    auto handOn = [&] {
        if (filter) return;
        auto driver = closePickers();
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (seen.opened) QTRY_VERIFY_WITH_TIMEOUT(driver->finished(), 60000);
    };
    handOn();
    QCOMPARE(engineBox(env.prompts), QString());

    // Pasted: what fits the column in code page 932 bytes, double-byte
    // characters whole.
    const QString wide = QString(width, QChar(0x30A2));   // "ア", two bytes each
    QGuiApplication::clipboard()->setText(wide);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), wide.left(width / 2));
    QVERIFY(cp932Length(edit->text()) <= width);
    handOn();
    QCOMPARE(engineBox(env.prompts), QString());
    // A picker that opened for it held no more than the column either.
    if (seen.opened) QVERIFY(cp932Length(seen.filter) <= width);

    // The picker of a condition row, opened on the over-long code typed
    // again, lists by what the row holds.
    if (conditions && field != "E_BIKOU") {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        seen = {};
        auto driver = closePickers();
        qobject_cast<DbButtonEdit *>(edit)->buttonAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(driver->finished(), 60000);
        QVERIFY(seen.opened);
        QVERIFY(cp932Length(seen.filter) <= width);
        QCOMPARE(engineBox(env.prompts), QString());

        // Conditions handed to the dialog: a code as wide as the column is
        // taken; a longer one (which begins with it) is the code of no
        // record, held cut but unresolved, so that the commit refuses it.
        TConditions c = conditions->Current();
        c.row(row).on = true;
        c.row(row).id.clear();
        c.row(row).code = code;
        conditions->SetConditions(c);
        QVERIFY(!conditions->JOKEN_ID(row).isEmpty());
        QVERIFY(conditions->CommitConditions());
        c.row(row).code = code + QStringLiteral("1");
        conditions->SetConditions(c);
        QCOMPARE(edit->text(), code);
        QVERIFY(conditions->JOKEN_ID(row).isEmpty());
        QVERIFY(!conditions->CommitConditions());
    }
    w.reset();
}

void TestOverLongCodes::dataModulesAnswerNoSuchCode_data()
{
    QTest::addColumn<QString>("buffer");   // the edit buffer and its code field
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("width");
    QTest::newRow("revenue: store") << "CDS_URIAGE" << "TENPO_ID" << 10;
    QTest::newRow("revenue: product") << "CDS_URIAGE" << "SYOHIN_CD" << 20;
    QTest::newRow("preset: store") << "CDS_URIAGE_M" << "TENPO_ID" << 10;
    QTest::newRow("preset: product") << "CDS_URIAGE_M" << "SYOHIN_CD" << 20;
    QTest::newRow("minor category: major category") << "CDS_GROUP" << "CLASS_ID" << 10;
    QTest::newRow("product: minor category") << "CDS_SYOHIN" << "GROUP_ID" << 10;
}

// A text longer than the code column reaching a field directly (not through
// a limited edit: an import, a program's own text) is a code that matches
// nothing: the picker opens with an empty list, and closing it leaves the
// field empty, as for any code that is not registered. The picker lists of
// the data module list nothing for it without asking the engine.
void TestOverLongCodes::dataModulesAnswerNoSuchCode()
{
    QFETCH(QString, buffer);
    QFETCH(QString, field);
    QFETCH(int, width);
    MasterEnv env;
    TPickerList::InstallPickerHook(env.dm.m.get());
    env.dm.tenpo(kStore);
    const QString k = env.dm.klass(kClass), g = env.dm.group(kGroup, k);
    env.dm.syohin(kProduct, k, g);
    env.dm.lookup->Master_Refresh();
    TDM_db_list &list = *env.dm.list;

    // The lists by prefix: a code as wide as the column is listed; one
    // character more (which begins with it) lists nothing.
    struct Lists {
        std::function<void(const QString &)> open;
        Dataset *ds;
        QString code;
    };
    const QList<Lists> lists{{[&](const QString &p) { list.openTenpoList(p); }, &list.CDS_TENPO_LIST, kStore},
                             {[&](const QString &p) { list.openClassList(p); }, &list.CDS_CLASS_LIST, kClass},
                             {[&](const QString &p) { list.openGroupList(p); }, &list.CDS_GROUP_LIST, kGroup},
                             {[&](const QString &p) { list.openSyohinList(p); }, &list.CDS_SYOHIN_LIST, kProduct}};
    for (const Lists &l : lists) {
        try {
            l.open(l.code);
            QCOMPARE(l.ds->recordCount(), 1);
            for (const QString &longer : {l.code + QStringLiteral("1"), QString(l.code.size() + 1, QChar(0x3042))}) {
                l.open(longer);
                QVERIFY(l.ds->isOpen());
                QCOMPARE(l.ds->recordCount(), 0);
            }
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.text()));
        }
    }

    Dataset *ds = buffer == "CDS_URIAGE"     ? &env.dm.m->CDS_URIAGE
                  : buffer == "CDS_URIAGE_M" ? &env.dm.m->CDS_URIAGE_M
                  : buffer == "CDS_GROUP"    ? &env.dm.m->CDS_GROUP
                                             : &env.dm.m->CDS_SYOHIN;
    Field &f = ds->fieldByName(field);
    QCOMPARE(f.entrySize(), width);   // the width an edit bound to it takes
    env.dm.m->openBuffer(*ds);
    ds->append();

    PickerSeen seen;
    ModalDriver<TPickerList> driver([&](TPickerList *p) {
        seen.opened = true;
        seen.filter = p->E_ID->text();
        Dataset *l = p->ListDataset();
        seen.rows = l->isOpen() ? l->recordCount() : -1;
        QTest::keyClick(p, Qt::Key_Escape);
    });
    const QString code = field == "TENPO_ID" ? kStore : field == "SYOHIN_CD" ? kProduct : field == "CLASS_ID" ? kClass : kGroup;
    try {
        f.setText(code + QStringLiteral("1"));
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.text()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 60000);
    QVERIFY(seen.opened);
    QCOMPARE(seen.rows, 0);
    // The filter holds what fits the column.
    QCOMPARE(seen.filter, code);
    QVERIFY(f.isNull());
    QCOMPARE(engineBox(env.prompts), QString());
    ds->cancel();
    ds->close();
}

void TestOverLongCodes::remarkAgainstItsColumn_data()
{
    QTest::addColumn<int>("mode");      // RemarkMode
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // of the one record, whose remark is 400 "a"
    const QString fits(400, QLatin1Char('a')), longer(401, QLatin1Char('a'));
    // The pattern ("%" + text + "%") is longer than the column.
    QTest::newRow("contains, as long as the column") << int(RemarkMode::Contains) << fits << 1;
    QTest::newRow("contains, nearly as long") << int(RemarkMode::Contains) << QString(399, QLatin1Char('a')) << 1;
    QTest::newRow("contains, longer") << int(RemarkMode::Contains) << longer << 0;
    QTest::newRow("is, as long as the column") << int(RemarkMode::Is) << fits << 1;
    QTest::newRow("is, longer") << int(RemarkMode::Is) << longer << 0;
    QTest::newRow("is not, as long as the column") << int(RemarkMode::IsNot) << fits << 0;
    QTest::newRow("is not, longer") << int(RemarkMode::IsNot) << longer << 1;
}

// The remark condition against the remark column: a text as long as the
// column, or longer, asks the engine nothing it refuses.
void TestOverLongCodes::remarkAgainstItsColumn()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, expected);
    DataModules dm;
    dm.revenue(QDate(2024, 3, 5), QString(), QString(), QString(), QString(), 1, 100);
    dm.c().exec("UPDATE T_URIAGE SET BIKOU = ?", {QString(400, QLatin1Char('a'))});
    TConditions c;
    c.periodOn = false;
    c.remark.on = true;
    c.remark.text = text;
    c.remark.mode = RemarkMode(mode);
    const TConditionSql sql = BuildConditionSql(c, QStringLiteral("U"));
    QVERIFY(sql.ok);
    try {
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE U WHERE " + sql.positional(), sql.binds()).toInt(), expected);
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

QTEST_MAIN(TestOverLongCodes)
#include "tst_overlongcodes.moc"
