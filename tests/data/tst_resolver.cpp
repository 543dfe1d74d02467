/*
 * Checks how Resolver::apply() turns the pending changes of a Dataset into statements on one
 * table, using a small T_ITEM and no application modules. A test seeds the table, opens a dataset,
 * edits and posts in memory, calls apply() and reads the table back with plain SQL. Posting
 * collects changes and apply() sends them. They stop being pending only when that succeeds, so
 * after a failure the same dataset can be corrected and applied again.
 */
#include <QtTest>

#include "TestSupport.h"
#include "data/Dataset.h"
#include "data/Resolver.h"

namespace {

const char *kCreate =
    "CREATE TABLE T_ITEM (ITEM_ID VARCHAR(10) NOT NULL PRIMARY KEY, ITEM_CD VARCHAR(10) NOT NULL, "
    "ITEM_NAME VARCHAR(100), TANKA DOUBLE PRECISION, KOSU SMALLINT, URIAGE_DATE TIMESTAMP)";

// The three rows are chosen for the comparison with the loaded values: NULL never equals anything
// with "=", and 33.33, 0.1 and one third have no exact binary form.
void seed(Connection &c)
{
    c.exec(kCreate);
    c.exec("INSERT INTO T_ITEM VALUES ('0000000001', '1', 'りんご', 33.33, 1, '2014-11-30 00:00:00')");
    c.exec("INSERT INTO T_ITEM VALUES ('0000000002', '2', NULL, 0.1, NULL, NULL)");
    // The cast makes the division run in floating point; 1 / 3 in integers would store 0.
    c.exec("INSERT INTO T_ITEM VALUES ('0000000003', '3', '梨', CAST(1 AS DOUBLE PRECISION) / 3, 3, NULL)");
}

// The edit buffer of one row, fields defined in code.
void defineBuffer(Dataset &ds)
{
    ds.addField("ITEM_ID", FieldType::String, 10).setRequired(true);
    ds.addField("ITEM_CD", FieldType::String, 10).setRequired(true);
    ds.addField("ITEM_NAME", FieldType::String, 100);
    ds.addField("TANKA", FieldType::Money).setDisplayFormat(",0.##");
    ds.addField("KOSU", FieldType::SmallInt);
    ds.addField("URIAGE_DATE", FieldType::DateTime);
    // T_ITEM has no such column. The field exists to show that a field kept only in the dataset is
    // left out of the statements.
    ds.addField("NOTE", FieldType::String, 20, FieldKind::InternalCalc);
    ds.setCommandText("SELECT * FROM T_ITEM WHERE ITEM_ID = :ITEM_ID");
}

// Loads the row of one id, closing first so that the same dataset can serve several ids in turn.
// An id that is not in the table leaves the buffer open without rows, ready for an insert.
void openBuffer(Dataset &ds, Connection &c, const QString &id)
{
    ds.close();
    ds.setParam("ITEM_ID", id);
    ds.open(c);
}

// A row that does not exist gives an invalid QVariant, which a test below uses to prove a delete.
QVariant nameOf(Connection &c, const QString &id)
{
    return c.scalar("SELECT ITEM_NAME FROM T_ITEM WHERE ITEM_ID = ?", {id});
}

} // namespace

class TestResolver : public QObject {
    Q_OBJECT
private slots:
    void insertUpdateDelete()
    {
        TestDb db;
        Connection &c = db.conn();
        seed(c);
        Dataset ds("CDS_ITEM");
        defineBuffer(ds);

        // Update of a row whose other columns hold NULL and inexact doubles.
        for (const QString id : {"0000000001", "0000000002", "0000000003"}) {
            openBuffer(ds, c, id);
            ds.edit();
            ds.fieldByName("ITEM_NAME").setValue("更新" + id.right(1));
            // If this value were sent, the UPDATE would fail on an unknown column.
            ds.fieldByName("NOTE").setValue("not sent");
            ds.post();
            // The last argument names the key columns. Without options the loaded values of other
            // columns are compared too, so the NULLs and inexact doubles must find their own row
            // again.
            const ResolveResult r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
            QVERIFY2(r.ok(), qPrintable(r.messages.join('\n')));
            QCOMPARE(r.applied, 1);
            // A successful apply() takes the posted values as the new originals and leaves nothing
            // pending.
            QCOMPARE(ds.changeCount(), 0);
            QCOMPARE(nameOf(c, id).toString(), "更新" + id.right(1));
        }
        // Only the changed column is written.
        QCOMPARE(c.scalar("SELECT TANKA FROM T_ITEM WHERE ITEM_ID = '0000000003'").toDouble(), 1.0 / 3);

        // Insert.
        openBuffer(ds, c, "none");
        // No row has the id "none", so the buffer is empty but open, and append() makes the only
        // record.
        QCOMPARE(ds.recordCount(), 0);
        ds.append();
        ds.fieldByName("ITEM_ID").setValue("0000000004");
        ds.fieldByName("ITEM_CD").setValue("4");
        ds.fieldByName("TANKA").setValue(12.5);
        ds.fieldByName("URIAGE_DATE").setValue(QDate(2014, 12, 1));
        ds.post();
        ResolveResult r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
        QVERIFY2(r.ok(), qPrintable(r.messages.join('\n')));
        QCOMPARE(c.scalar("SELECT TANKA FROM T_ITEM WHERE ITEM_ID = '0000000004'").toDouble(), 12.5);
        // The name was never set on the new record, so it is stored as NULL.
        QVERIFY(c.scalar("SELECT ITEM_NAME FROM T_ITEM WHERE ITEM_ID = '0000000004'").isNull());

        // The same buffer can now be changed again (originals are the inserted values).
        ds.edit();
        ds.fieldByName("KOSU").setValue(7);
        ds.post();
        r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
        QVERIFY2(r.ok(), qPrintable(r.messages.join('\n')));
        QCOMPARE(c.scalar("SELECT KOSU FROM T_ITEM WHERE ITEM_ID = '0000000004'").toInt(), 7);

        // Delete.
        ds.remove();
        r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
        QVERIFY2(r.ok(), qPrintable(r.messages.join('\n')));
        // Three seeded rows, one inserted and the same one deleted again: 3 remain.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_ITEM").toInt(), 3);

        // Edit without change writes nothing and is no error.
        openBuffer(ds, c, "0000000001");
        ds.edit();
        // Writing a field's own value back makes the record edited but not different.
        ds.fieldByName("ITEM_NAME").setValue(ds.fieldByName("ITEM_NAME").value());
        ds.post();
        r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
        QVERIFY(r.ok());
    }

    void conflicts_data()
    {
        QTest::addColumn<bool>("deleteHere");
        QTest::addColumn<QString>("otherSql");
        // The other workstation changes TANKA while this side changes ITEM_NAME. It is still a
        // conflict, because the whole loaded row is compared and not just the edited column.
        QTest::newRow("update after other's update") << false << "UPDATE T_ITEM SET TANKA = 40 WHERE ITEM_ID = '0000000001'";
        QTest::newRow("update after other's delete") << false << "DELETE FROM T_ITEM WHERE ITEM_ID = '0000000001'";
        QTest::newRow("delete after other's update") << true << "UPDATE T_ITEM SET ITEM_NAME = 'x' WHERE ITEM_ID = '0000000001'";
        QTest::newRow("delete after other's delete") << true << "DELETE FROM T_ITEM WHERE ITEM_ID = '0000000001'";
    }
    void conflicts()
    {
        QFETCH(bool, deleteHere);
        QFETCH(QString, otherSql);
        TestDb db;
        Connection &c = db.conn();
        seed(c);
        Dataset ds;
        defineBuffer(ds);
        // The buffer must be loaded before the other workstation writes; loaded afterwards, it
        // would hold the new values and no conflict would arise.
        openBuffer(ds, c, "0000000001");

        auto other = db.openAnother("OTHER");
        other->exec(otherSql);
        // Name and price are joined so that one value stands for the row. If the other side
        // deleted the row, the value is invalid both here and in the last check.
        const QVariant before = other->scalar("SELECT ITEM_NAME || '/' || TANKA FROM T_ITEM WHERE ITEM_ID = '0000000001'");

        if (deleteHere) {
            ds.remove();
        } else {
            ds.edit();
            ds.fieldByName("ITEM_NAME").setValue("mine");
            ds.post();
        }
        Transaction t(c);
        const ResolveResult r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
        QCOMPARE(r.errors, 1);
        // The text must be the resolver's own conflict message: a statement that finds no matching
        // row is no database error by itself.
        QCOMPARE(r.messages, QStringList{Resolver::conflictText()});
        t.rollback();
        QCOMPARE(ds.changeCount(), 1);   // the change stays pending
        QCOMPARE(c.scalar("SELECT ITEM_NAME || '/' || TANKA FROM T_ITEM WHERE ITEM_ID = '0000000001'"), before);
    }

    void midApplyFailureRollsBack()
    {
        TestDb db;
        Connection &c = db.conn();
        seed(c);
        // A list of rows changed together: an update, a delete, then an
        // insert that breaks the primary key.
        Dataset ds;
        // No fields are defined here, so the dataset takes them from the query.
        ds.setCommandText("SELECT * FROM T_ITEM ORDER BY ITEM_ID");
        ds.open(c);
        ds.first();
        ds.edit();
        ds.fieldByName("ITEM_NAME").setValue("changed");
        ds.post();
        ds.last();
        ds.remove();
        ds.append();
        // Id 2 belongs to a row that stays in the table, so the insert breaks the primary key
        // while the update and the delete before it succeed.
        ds.fieldByName("ITEM_ID").setValue("0000000002");
        ds.fieldByName("ITEM_CD").setValue("dup");
        ds.post();
        QCOMPARE(ds.changeCount(), 3);
        {
            Transaction t(c);
            const ResolveResult r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
            QCOMPARE(r.errors, 1);
            // The count covers what ran before the failure. These two statements are undone with
            // the transaction, so the caller has to roll back whenever errors is not 0.
            QCOMPARE(r.applied, 2);
            QVERIFY(!r.messages.first().isEmpty());
            // t rolls back when it goes out of scope
        }
        // The update and the delete stay pending too although they ran, because the rollback took
        // them out of the database.
        QCOMPARE(ds.changeCount(), 3);
        QCOMPARE(nameOf(c, "0000000001").toString(), QString("りんご"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_ITEM").toInt(), 3);
        QCOMPARE(c.scalar("SELECT ITEM_CD FROM T_ITEM WHERE ITEM_ID = '0000000002'").toString(), QString("2"));

        // Fix the insert and apply again in a committed transaction.
        ds.edit();
        // The cursor is still on the appended record, so this corrects the pending insert and adds
        // no fourth change.
        ds.fieldByName("ITEM_ID").setValue("0000000009");
        ds.post();
        Transaction t(c);
        const ResolveResult r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"});
        QVERIFY2(r.ok(), qPrintable(r.messages.join('\n')));
        t.commit();
        // One row deleted and one inserted, so the count is again 3.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_ITEM").toInt(), 3);
        QCOMPARE(nameOf(c, "0000000001").toString(), QString("changed"));
        QVERIFY(!nameOf(c, "0000000003").isValid());
    }

    void keyOnlyAndNames()
    {
        TestDb db;
        Connection &c = db.conn();
        seed(c);
        Dataset ds;
        defineBuffer(ds);
        openBuffer(ds, c, "0000000001");
        // Changes a column behind the loaded buffer. With the default comparison the save below
        // would be a conflict.
        c.exec("UPDATE T_ITEM SET TANKA = 99 WHERE ITEM_ID = '0000000001'");
        ds.edit();
        ds.fieldByName("ITEM_NAME").setValue("key only");
        ds.post();
        Resolver::Options o;
        // With KeyOnly, ITEM_ID alone finds the row, so the changed price no longer matters.
        o.where = Resolver::WhereMode::KeyOnly;
        const ResolveResult r = Resolver::apply(ds, c, "T_ITEM", {"ITEM_ID"}, {}, o);
        QVERIFY(r.ok());
        QCOMPARE(nameOf(c, "0000000001").toString(), QString("key only"));

        // A text that is no plain table name throws instead of being counted in errors, even
        // though the previous apply() has left no change to send.
        QVERIFY_THROWS_EXCEPTION(DbError, Resolver::apply(ds, c, "T_ITEM; DROP TABLE T_ITEM", {"ITEM_ID"}));
    }
};

QTEST_GUILESS_MAIN(TestResolver)
#include "tst_resolver.moc"
