/*
 * Runs the started program against a database file holding one class row, with the product and
 * class windows open. It backs that state up, adds a second class, and restores the backup. Both
 * windows must then be back to the first class with no refresh call from the test. A replaced file
 * chooser hands the same path to the backup and the restore dialog.
 */
#include <QtTest>
#include <QLabel>
#include <QTemporaryDir>

#include "ProgramStart.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Fbackup.h"
#include "core/Fmain.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "masters/CategoryTree.h"
#include "masters/Fclass.h"
#include "masters/Fsyohin.h"
#include "platform/Clock.h"
#include "WindowKinds.h"

namespace {

// Reads the dataset behind the class list, in its row order, not the grid's cells.
QStringList shownCodes()
{
    QStringList l;
    Dataset &ds = DM_db_m->CDS_Q_CLASS;
    for (int i = 0; i < ds.recordCount(); ++i) l << ds.valueAt(i, ds.fieldIndex("CLASS_CD")).toString();
    return l;
}
} // namespace

// The whole program on a test database, with a master list window open
// across a restore.
class TestRestoreWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramWindowKinds(); }

    void restoreShowsTheRestoredRowsInOpenWindows()
    {
        Timing::setScale(0);
        TestRegistryFile reg;
        QTemporaryDir backups;
        ScriptedPrompter prompts;
        TestDb db(QStringLiteral("TESTDB"));
        db.conn().exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES ('0000000001', '1', 'A')");
        // The test's own connection is closed before the program starts on the same path.
        db.conn().close();
        ProgramStart::WriteSettings(db.path());
        ProgramStart::Start();
        DM_p->BACKUP_PATH = backups.path();

        F_main->A_M_SYOHIN->trigger();
        QVERIFY(F_syohin);
        F_main->A_M_CLASS->trigger();
        QVERIFY(F_class);
        F_class->Activated();
        QCOMPARE(shownCodes(), QStringList{"1"});
        // The search is recursive, so names below the top level count too; "BB" holds no "A", so
        // the two names cannot match each other's entry.
        const auto inTree = [](const QString &name) {
            return !F_syohin->VST->findItems(name, Qt::MatchContains | Qt::MatchRecursive).isEmpty();
        };

        const QString file = backups.filePath("r.GBK");
        TGbak::Chooser = [file](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
            return file;
        };
        {
            TF_backup dlg(F_main);
            dlg.MANUAL_BACKUP_EXE();
        }
        // Written straight to the table, so the list, the lookup and the tree are refreshed by
        // hand below.
        DM_db_m->SQLC_DB.exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES ('0000000002', '2', 'BB')");
        F_class->A_ALLExecute();
        QCOMPARE(shownCodes(), (QStringList{"1", "2"}));
        DM_db_lookup->RefreshClass();
        F_syohin->VST->A_MAKE_VSTExecute();
        QVERIFY(inTree("BB"));
        // Drops earlier messages, so the comparison below sees the restore's message alone.
        prompts.clear();
        {
            TF_restore dlg(F_main);
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        TGbak::Chooser = {};
        QCOMPARE(prompts.texts(), QStringList{"データベースを復元しました。"});
        QCOMPARE(shownCodes(), QStringList{"1"});
        QCOMPARE(F_class->SB_Panel1->text(), QString("1 件"));
        QVERIFY(inTree("A"));
        QVERIFY(!inTree("BB"));

        ProgramStart::End();
    }
};

QTEST_MAIN(TestRestoreWindows)
#include "tst_restore.moc"
