/*
 * Plays two workstations against each other: the test's own connection, used through the TDM_db_m
 * module, and a second one run by OtherWorkstation. A test creates masters, lets start() bring the
 * second transaction to the contested row, then tries its own save or delete. It calls finish()
 * before it counts rows, since the outcome of the second transaction is settled only then. The
 * checks cover the returned result, the message left in the module and the rows that remain.
 */
#include <QtTest>

#include "DataModules.h"

// A save that makes a record point at a master and a delete of that master
// on another workstation never both commit: the save locks the master row,
// the delete locks the rows it deletes, and the second of the two fails.
class TestRefLocks : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModules> dm;

    // A NULL or missing result counts as 0, because toInt() turns it into that.
    int count(const QString &sql, const QVariantList &binds = {}) { return dm->value(sql, binds).toInt(); }

    struct Masters {
        QString tenpo, klass, group, syohin;
    };
    // The masters do not refer to one another: the group lies under a second major category, "2",
    // and the product has no category. Each can therefore be deleted until a test adds a record
    // that points at it.
    Masters masters()
    {
        Masters m;
        m.tenpo = dm->tenpo("1");
        m.klass = dm->klass("1");
        m.group = dm->group("1", dm->klass("2"));
        m.syohin = dm->syohin("1", QString(), QString());
        // The rows were written straight to the database, so the lookup copies are loaded again.
        dm->lookup->Master_Refresh();
        return m;
    }

private slots:
    void init() { dm = std::make_unique<DataModules>(); }
    void cleanup() { dm.reset(); }

    // A save whose new reference points at a master that another workstation
    // deleted (already committed, or still in its transaction) fails and
    // writes nothing.
    void saveIntoDeletedMasterFails_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<bool>("inProgress");
        for (const char *s : {"product into minor category", "minor into major category", "revenue for store",
                              "preset of product"}) {
            // Only the row's title gets the suffix. The "save" value stays the bare text, because
            // it is the key into the table of cases; four saves in two states give eight rows.
            QTest::newRow(QByteArray(s).append(", deleted before")) << QString(s) << false;
            QTest::newRow(QByteArray(s).append(", being deleted")) << QString(s) << true;
        }
    }
    void saveIntoDeletedMasterFails()
    {
        QFETCH(QString, save);
        QFETCH(bool, inProgress);
        const Masters m = masters();
        TDM_db_m &d = *dm->m;
        // What differs between the four saves. The column name serves twice: as the reference in
        // the saved record and as the key of the master table.
        struct Case {
            Dataset *buffer;
            std::function<bool()> commit;
            QString column, masterTable, master, savedTable;
        };
        // The lambdas hold d by reference, so they may be called only while this test function
        // runs.
        const QHash<QString, Case> cases{
            {"product into minor category",
             {&d.CDS_SYOHIN, [&] { return d.SYOHIN_COMMIT(); }, "GROUP_ID", "T_GROUP", m.group, "T_SYOHIN"}},
            {"minor into major category",
             {&d.CDS_GROUP, [&] { return d.GROUP_COMMIT(); }, "CLASS_ID", "T_CLASS", m.klass, "T_GROUP"}},
            {"revenue for store", {&d.CDS_URIAGE, [&] { return d.URIAGE_APPLY(); }, "TENPO_ID", "T_TENPO", m.tenpo, "T_URIAGE"}},
            {"preset of product",
             {&d.CDS_URIAGE_M, [&] { return d.URIAGE_M_APPLY(); }, "SYOHIN_ID", "T_SYOHIN", m.syohin, "T_URIAGE_M"}}};
        // The text must match a key exactly; otherwise value() returns an empty Case whose buffer
        // pointer is null.
        const Case c = cases.value(save);
        // The saved table need not be empty: masters() has already put a group into T_GROUP and a
        // product into T_SYOHIN. The test therefore compares with this count instead of zero.
        const int before = count("SELECT COUNT(*) FROM " + c.savedTable);

        d.openBuffer(*c.buffer);
        c.buffer->append();
        // One list of names serves the four buffers. A name that a buffer lacks, or has only as a
        // field that is not a data field, is passed over.
        for (const char *f : {"GROUP_CD", "GROUP_NAME", "SYOHIN_CD", "SYOHIN_NAME", "URIAGE_M_NAME"})
            if (Field *fld = c.buffer->findField(f); fld && fld->isDataField()) fld->setValue("9");
        c.buffer->fieldByName(c.column).setValue(c.master);
        // Posting only completes the record in the buffer; the database sees nothing until
        // commit() below. The master can thus vanish between typing and saving.
        c.buffer->post();

        const QString del = QString("DELETE FROM %1 WHERE %2 = ?").arg(c.masterTable, c.column);
        OtherWorkstation other;
        if (inProgress) {
            // The delete runs in the other transaction and is still uncommitted when the save
            // starts.
            other.start(dm->db, [&](Connection &b) { b.exec(del, {c.master}); });
            // Without this check a delete that never ran could go unnoticed until the final
            // counts.
            QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        } else {
            dm->c().exec(del, {c.master});
        }
        QVERIFY(!c.commit());
        other.finish();
        QVERIFY(!dm->m->LAST_ERROR.isEmpty());
        // The failed save must also have ended its own transaction, or its locks would stay in
        // place for the next action.
        QVERIFY(!dm->c().inTransaction());
        QCOMPARE(count("SELECT COUNT(*) FROM " + c.savedTable), before);
        QCOMPARE(count(QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.masterTable, c.column), {c.master}), 0);
        QVERIFY(c.buffer->hasChanges());   // the typed record is still there
    }

    // A delete meets a record that another workstation is saving into the
    // master: it waits for that save and then fails; the record and its
    // master both stay. Asked again, it refuses with its message.
    void deleteOfMasterBeingReferencedFails_data()
    {
        QTest::addColumn<QString>("master");
        QTest::newRow("minor category") << "T_GROUP";
        QTest::newRow("major category") << "T_CLASS";
        QTest::newRow("store") << "T_TENPO";
        QTest::newRow("product") << "T_SYOHIN";
    }
    void deleteOfMasterBeingReferencedFails()
    {
        QFETCH(QString, master);
        const Masters m = masters();
        // The insert statement takes the master's id as its single bind; id and key find the
        // master row again afterwards.
        struct Case {
            QString id, key, insert;
            std::function<bool()> remove;
            QString refusal;
        };
        TDM_db_m &d = *dm->m;
        const QHash<QString, Case> cases{
            {"T_GROUP",
             {m.group, "GROUP_ID", "INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, GROUP_ID) VALUES ('0000000099', '99', ?)",
              [&] { return d.GROUP_DELETE("GROUP_ID = ?", {m.group}); }, "商品が登録されているので削除できません。"}},
            {"T_CLASS",
             {m.klass, "CLASS_ID", "INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, CLASS_ID) VALUES ('0000000099', '99', ?)",
              [&] { return d.CLASS_DELETE("CLASS_ID = ?", {m.klass}); }, "小分類が登録されているので削除できません。"}},
            {"T_TENPO",
             {m.tenpo, "TENPO_ID",
              "INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID) VALUES ('0000000099', '2014-11-30', ?)",
              [&] { return d.TENPO_DELETE("TENPO_ID = ?", {m.tenpo}); }, "売上が登録されているので削除できません。"}},
            {"T_SYOHIN",
             {m.syohin, "SYOHIN_ID", "INSERT INTO T_URIAGE_M (URIAGE_M_ID, SYOHIN_ID) VALUES ('0000000099', ?)",
              [&] { return d.SYOHIN_DELETE(); }, "定型売上が登録されているので削除できません。"}}};
        const Case c = cases.value(master);

        OtherWorkstation other;
        other.start(dm->db, [&](Connection &b) {
            // Same order as a real save: first the lock on the master row, then the record that
            // refers to it. If the row is missing, the exception surfaces through other.error()
            // and stops the test.
            if (!LockMasterRow(b, master, c.id)) throw DbError("master missing");
            b.exec(c.insert, {c.id});
        });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY(!c.remove());
        other.finish();
        QVERIFY(other.committed());
        // Either message is accepted: the delete may fail with a database error, or it may already
        // see the new record and refuse.
        QVERIFY(!dm->m->LAST_ERROR.isEmpty() || !dm->m->LAST_REFUSAL.isEmpty());
        QCOMPARE(count(QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(master, c.key), {c.id}), 1);
        // The other transaction is committed by now, so the second attempt finds the referring
        // record and must give the exact refusal text.
        QVERIFY(!c.remove());
        QCOMPARE(dm->m->LAST_REFUSAL, c.refusal);
    }

    // The other way round: the delete holds its rows, a save into one of
    // them waits and then fails, the delete commits.
    void saveWaitsForDeleteAndFails()
    {
        const Masters m = masters();
        Dataset &s = dm->m->CDS_SYOHIN;
        dm->m->openBuffer(s);
        s.append();
        s.fieldByName("SYOHIN_CD").setValue("9");
        s.fieldByName("SYOHIN_NAME").setValue("9");
        // The new product points at the group that the other workstation is about to delete.
        s.fieldByName("GROUP_ID").setValue(m.group);
        s.post();
        OtherWorkstation other;
        other.start(dm->db, [&](Connection &b) {
            // A delete locks its row before removing it, so lock and DELETE belong to one
            // transaction.
            if (!LockMasterRow(b, "T_GROUP", m.group)) throw DbError("master missing");
            b.exec("DELETE FROM T_GROUP WHERE GROUP_ID = ?", {m.group});
        });
        QVERIFY(!dm->m->SYOHIN_COMMIT());
        other.finish();
        QVERIFY(other.committed());
        // The product made by masters() has no group, so any row counted here would come from the
        // failed save.
        QCOMPARE(count("SELECT COUNT(*) FROM T_SYOHIN WHERE GROUP_ID = ?", {m.group}), 0);
    }

    // Only a new or changed reference locks: editing a record whose master
    // another workstation holds does not wait for it.
    void unchangedReferenceTakesNoLock()
    {
        const Masters m = masters();
        // This product is stored with its group before the buffer loads it, so GROUP_ID keeps its
        // loaded value and only the name differs.
        const QString p = dm->syohin("5", m.klass, m.group);
        Dataset &s = dm->m->CDS_SYOHIN;
        dm->m->openBuffer(s, p);
        s.edit();
        s.fieldByName("SYOHIN_NAME").setValue("新しい名前");
        OtherWorkstation other;
        // The other side only holds the lock and changes nothing. A save that asked for the same
        // row would have to wait for it.
        other.start(dm->db, [&](Connection &b) { if (!LockMasterRow(b, "T_GROUP", m.group)) throw DbError("master missing"); });
        QVERIFY2(dm->m->SYOHIN_COMMIT(), qPrintable(dm->m->LAST_ERROR));
        other.finish();
        QVERIFY(other.committed());
    }

    void lockArguments()
    {
        const Masters m = masters();
        Connection &c = dm->c();
        // A row lock lasts until its transaction ends, so a call outside a transaction is refused
        // with an exception.
        QVERIFY_THROWS_EXCEPTION(DbError, LockMasterRow(c, "T_GROUP", m.group));   // no transaction
        Transaction tr(c);
        QVERIFY(LockMasterRow(c, "T_GROUP", m.group));
        QVERIFY(LockMasterRow(c, "T_GROUP", m.group));   // again: already held
        // An empty reference, null or empty string, names no master: there is nothing to lock and
        // the call succeeds.
        QVERIFY(LockMasterRow(c, "T_TENPO", QVariant()));
        QVERIFY(LockMasterRow(c, "T_TENPO", QString()));
        // An id without a row gives false instead of an exception, so the caller can tell a
        // deleted master from a wrong call.
        QVERIFY(!LockMasterRow(c, "T_TENPO", "0000000077"));
        // T_URIAGE is a real table but not accepted as a master, so naming it throws; so does the
        // next text, which is no table name at all.
        QVERIFY_THROWS_EXCEPTION(DbError, LockMasterRow(c, "T_URIAGE", "0000000001"));
        QVERIFY_THROWS_EXCEPTION(DbError, LockMasterRow(c, "T_GROUP; DROP TABLE T_GROUP", "1"));
    }
};

QTEST_MAIN(TestRefLocks)
#include "tst_reflocks.moc"
