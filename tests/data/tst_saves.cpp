/*
 * Drives the save methods of the main module the way a form would: open a buffer, edit it, call
 * the commit or apply method. The result is then checked in the return value, the tables, the
 * lookup copies, the pending change count and the MODIFY flags. Records are first put in through
 * the helpers of DataModules, and Master_Refresh makes the lookup copies aware of them where codes
 * or captions depend on it. A new DataModules for each test and data row keeps records, flags and
 * pending changes from leaking into the next one.
 */
#include <QtTest>

#include "DataModules.h"

// Saves of the main database module: optimistic conflicts with a second
// workstation, all-or-nothing transactions, category rewrites, catalogue
// captions and the data-changed flags.
class TestSaves : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModules> dm;

    int count(const QString &sql, const QVariantList &binds = {}) { return dm->value(sql, binds).toInt(); }

private slots:
    // Qt Test calls this before each test function and again for each of its data rows, so counts
    // such as "exactly one row" can be relied on.
    void init() { dm = std::make_unique<DataModules>(); }
    void cleanup() { dm.reset(); }

    void newMajorCategorySaved()
    {
        Dataset &k = dm->m->CDS_CLASS;
        dm->m->openBuffer(k);
        k.append();
        k.fieldByName("CLASS_CD").setValue("01");
        k.fieldByName("CLASS_NAME").setValue("飲料");
        // There is no post() before this call, so the commit itself has to take in the record that
        // is still being edited.
        QVERIFY(dm->m->CLASS_COMMIT());
        // A successful save leaves nothing pending; otherwise the next commit would write the same
        // row again.
        QVERIFY(!k.hasChanges());
        QCOMPARE(dm->value("SELECT CLASS_NAME FROM T_CLASS WHERE CLASS_CD = '01'").toString(), QString("飲料"));
        QCOMPARE(dm->lookup->CDS_T_CLASS.recordCount(), 1);   // lookup copy refreshed
        // A new major category touches no revenue, so this flag must stay off.
        QVERIFY(!dm->m->MODIFY_FLG_SYUKEI_TENPO_D);
        // A second save of the same buffer updates the row it inserted.
        k.edit();
        k.fieldByName("CLASS_NAME").setValue("飲み物");
        QVERIFY(dm->m->CLASS_COMMIT());
        QCOMPARE(dm->lookup->className(k.fieldByName("CLASS_ID").asString()), QString("飲み物"));
    }

    // Another workstation changed or deleted the record after it was read:
    // the save fails, nothing is written and the change stays pending.
    void conflictWithAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("through");
        QTest::addColumn<bool>("deleted");
        // Three save methods with two kinds of conflict give six data rows.
        for (const char *t : {"CLASS_COMMIT", "TENPO_APPLY", "URIAGE_APPLY"}) {
            QTest::newRow(qPrintable(QString(t) + " changed")) << QString(t) << false;
            QTest::newRow(qPrintable(QString(t) + " deleted")) << QString(t) << true;
        }
    }
    void conflictWithAnotherWorkstation()
    {
        QFETCH(QString, through);
        QFETCH(bool, deleted);
        // All three records are made in every run, because the table of targets below needs their
        // identifiers whichever one is picked.
        const QString classId = dm->klass("1");
        const QString tenpoId = dm->tenpo("1");
        const QString uriageId = dm->uriage(QString(), QString(), QString());
        // What differs between the three saves: the buffer, where its row is stored, the field
        // both workstations write, and the method that saves it.
        struct Target { Dataset *ds; QString table, key, id, field; std::function<bool()> save; };
        const QHash<QString, Target> targets{
            {"CLASS_COMMIT", {&dm->m->CDS_CLASS, "T_CLASS", "CLASS_ID", classId, "CLASS_NAME", [&] { return dm->m->CLASS_COMMIT(); }}},
            {"TENPO_APPLY", {&dm->m->CDS_TENPO, "T_TENPO", "TENPO_ID", tenpoId, "TENPO_NAME", [&] { return dm->m->TENPO_APPLY(); }}},
            {"URIAGE_APPLY", {&dm->m->CDS_URIAGE, "T_URIAGE", "URIAGE_ID", uriageId, "BIKOU", [&] { return dm->m->URIAGE_APPLY(); }}}};
        const Target t = targets.value(through);

        // Reading has to come before the other workstation writes. Only then does the buffer hold
        // old values that no longer match the stored row.
        dm->m->openBuffer(*t.ds, t.id);
        QCOMPARE(t.ds->recordCount(), 1);
        // A second connection plays the other workstation. Its write has to be committed before
        // the save below, and the read of "other" further down shows that it is.
        auto other = dm->db.openAnother("WS2");
        if (deleted)
            other->exec(QString("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.key), {t.id});
        else
            other->exec(QString("UPDATE %1 SET %2 = 'other' WHERE %3 = ?").arg(t.table, t.field, t.key), {t.id});

        t.ds->edit();
        t.ds->fieldByName(t.field).setValue("mine");
        t.ds->post();
        // The save must neither overwrite the other change nor insert the deleted row again. It
        // reports an error, raises no flag and closes its transaction.
        QVERIFY(!t.save());
        QVERIFY(!dm->m->LAST_ERROR.isEmpty());
        QVERIFY(!dm->m->MODIFY_FLG_NIPPO);
        QVERIFY(!dm->c().inTransaction());
        // The user's input must survive the failure, so the change is still counted as pending.
        QCOMPARE(t.ds->changeCount(), 1);
        const QVariant stored = dm->value(QString("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.field, t.table, t.key), {t.id});
        QCOMPARE(stored.isValid() ? stored.toString() : QString("<none>"), deleted ? QString("<none>") : QString("other"));
        // Trying again fails the same way.
        QVERIFY(!t.save());
        QCOMPARE(t.ds->changeCount(), 1);
    }

    void refusedWhileAnotherTransactionIsOpen()
    {
        const QString id = dm->klass("1");
        dm->m->openBuffer(dm->m->CDS_CLASS, id);
        dm->m->CDS_CLASS.edit();
        dm->m->CDS_CLASS.fieldByName("CLASS_NAME").setValue("x");
        dm->m->CDS_CLASS.post();
        {
            Transaction open(dm->c());
            // Refusal comes first: the other saves return false too, although their buffers hold
            // no change. Joining the open transaction would leave the outcome to whoever ends it.
            QVERIFY(!dm->m->CLASS_COMMIT());
            QVERIFY(!dm->m->GROUP_COMMIT());
            QVERIFY(!dm->m->SYOHIN_COMMIT());
            QVERIFY(!dm->m->KAISYA_COMMIT());
            QVERIFY(!dm->m->TENPO_APPLY());
            QVERIFY(!dm->m->URIAGE_APPLY());
            QVERIFY(!dm->m->URIAGE_M_APPLY());
            // A refused save may neither commit nor roll back a transaction it did not start.
            QVERIFY(open.active());
        }
        QCOMPARE(dm->m->CDS_CLASS.changeCount(), 1);
        // The end of the block has destroyed the open transaction, so the change kept in the
        // buffer can now be saved.
        QVERIFY(dm->m->CLASS_COMMIT());
    }

    void minorCategorySaveMovesEverythingToItsMajorCategory()
    {
        const QString c1 = dm->klass("1"), c2 = dm->klass("2");
        const QString g = dm->group("10", c1);
        // Stored under another major category on purpose.
        const QString p = dm->syohin("P", c2, g);
        const QString u = dm->uriage(p, c2, g);
        // The preset has no major category at all, so the rewrite must fill an empty value as well
        // as correct a wrong one.
        const QString m = dm->preset(p, QString(), g);
        // The control: a product of another minor category, which the save must leave alone.
        const QString other = dm->syohin("Q", c2, dm->group("20", c2));
        // The records went straight into the database. Without a refresh, the codes typed below
        // could not be found in the lookup copies.
        dm->lookup->Master_Refresh();

        Dataset &b = dm->m->CDS_GROUP;
        dm->m->openBuffer(b, g);
        b.edit();
        // setText takes the code as a user types it and stores the identifier: "2" becomes the
        // value of c2.
        b.fieldByName("CLASS_ID").setText("2");
        QCOMPARE(b.fieldByName("CLASS_ID").asString(), c2);
        // Back to the starting value on purpose. The category ends up where it was, yet the save
        // must still bring its products, revenue and presets into line.
        b.fieldByName("CLASS_ID").setText("1");
        QVERIFY(dm->m->GROUP_COMMIT());
        // Each table has one row in this minor category, and all three must now carry c1.
        for (const char *t : {"T_SYOHIN", "T_URIAGE", "T_URIAGE_M"})
            QCOMPARE(count(QString("SELECT COUNT(*) FROM %1 WHERE GROUP_ID = ? AND CLASS_ID = ?").arg(QLatin1String(t)), {g, c1}), 1);
        QCOMPARE(dm->value("SELECT CLASS_ID FROM T_SYOHIN WHERE SYOHIN_ID = ?", {other}).toString(), c2);
        // Revenue rows were rewritten, so views built on them have to be told that their data is
        // old.
        QVERIFY(dm->m->MODIFY_FLG_NIPPO);
        QVERIFY(dm->m->MODIFY_FLG_AVG_YOBI);
        // The two records matter for the counts above; their identifiers are not needed.
        Q_UNUSED(u)
        Q_UNUSED(m)
    }

    void productSaveWritesItsCategoriesIntoRevenueAndPresets()
    {
        const QString c1 = dm->klass("1"), c2 = dm->klass("2");
        const QString g1 = dm->group("1", c1), g2 = dm->group("2", c2);
        const QString p = dm->syohin("P", c1, g1);
        // Two revenue rows, so that a rewrite stopping after the first would show in the count.
        dm->uriage(p, c1, g1);
        dm->uriage(p, c1, g1);
        dm->preset(p, c1, g1);
        dm->lookup->Master_Refresh();

        Dataset &s = dm->m->CDS_SYOHIN;
        dm->m->openBuffer(s, p);
        s.edit();
        // Choosing a minor category brings its major category along: code "2" leads to g2, and
        // CLASS_ID follows to c2 before anything is saved.
        s.fieldByName("GROUP_ID").setText("2");
        QCOMPARE(s.fieldByName("CLASS_ID").asString(), c2);
        QVERIFY(dm->m->SYOHIN_COMMIT());
        QCOMPARE(count("SELECT COUNT(*) FROM T_URIAGE WHERE CLASS_ID = ? AND GROUP_ID = ?", {c2, g2}), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM T_URIAGE_M WHERE CLASS_ID = ? AND GROUP_ID = ?", {c2, g2}), 1);
        QCOMPARE(dm->value("SELECT CLASS_ID FROM T_SYOHIN WHERE SYOHIN_ID = ?", {p}).toString(), c2);
        // The lookup copy must show the new category right after the save, without a refresh by
        // the caller.
        QCOMPARE(dm->lookup->CDS_T_SYOHIN.lookup("SYOHIN_ID", p, "GROUP_ID").toString(), g2);
        QVERIFY(dm->m->MODIFY_FLG_SYUKEI_SYOHIN_M);
    }

    // A failure in the middle of a save (the rewrite of the presets is
    // refused by the database) leaves everything as it was.
    void failureInTheMiddleRollsBack()
    {
        const QString c1 = dm->klass("1"), c2 = dm->klass("2");
        const QString g = dm->group("1", c1);
        const QString p = dm->syohin("P", c1, g);
        dm->uriage(p, c1, g);
        dm->preset(p, c1, g);
        dm->lookup->Master_Refresh();
        dm->c().exec("CREATE EXCEPTION E_REFUSED 'refused'");
        // The trigger refuses each update of a preset, which makes the category rewrite fail
        // inside the database and not in the program.
        dm->c().exec("CREATE TRIGGER T_URIAGE_M_REFUSE FOR T_URIAGE_M BEFORE UPDATE AS BEGIN EXCEPTION E_REFUSED; END");

        Dataset &b = dm->m->CDS_GROUP;
        dm->m->openBuffer(b, g);
        b.edit();
        // setValue takes the identifier itself, so no code is looked up here.
        b.fieldByName("CLASS_ID").setValue(c2);
        b.fieldByName("GROUP_NAME").setValue("新");
        QVERIFY(!dm->m->GROUP_COMMIT());
        // The text of the database exception has to reach the caller.
        QVERIFY(dm->m->LAST_ERROR.contains("refused"));
        QVERIFY(!dm->c().inTransaction());
        // Category, product and revenue must all be back at c1, including the name changed in the
        // same save.
        QCOMPARE(dm->value("SELECT CLASS_ID FROM T_GROUP WHERE GROUP_ID = ?", {g}).toString(), c1);
        QCOMPARE(dm->value("SELECT GROUP_NAME FROM T_GROUP WHERE GROUP_ID = ?", {g}).toString(), QString("小1"));
        QCOMPARE(count("SELECT COUNT(*) FROM T_SYOHIN WHERE CLASS_ID = ?", {c1}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM T_URIAGE WHERE CLASS_ID = ?", {c1}), 1);
        QCOMPARE(b.changeCount(), 1);
        QVERIFY(!dm->m->MODIFY_FLG_NIPPO);

        // Once the obstacle is gone the same pending change saves.
        dm->c().exec("DROP TRIGGER T_URIAGE_M_REFUSE");
        // Works without another edit, because the failed save kept the change with its original
        // values.
        QVERIFY(dm->m->GROUP_COMMIT());
        QCOMPARE(count("SELECT COUNT(*) FROM T_URIAGE_M WHERE CLASS_ID = ?", {c2}), 1);
    }

    void companySaveRenamesCatalogueCaptions_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("product");
        QTest::newRow("plain") << "店舗" << "商品";
        // Quotes would end a string literal early if a name were put into SQL text unescaped; they
        // must arrive unchanged.
        QTest::newRow("quote") << "O'Shop" << "品'目";
        // Twenty kanji make forty bytes in a double-byte character set.
        QTest::newRow("forty bytes") << QString(20, QChar(0x5E97)) << "Item";
    }
    void companySaveRenamesCatalogueCaptions()
    {
        QFETCH(QString, store);
        QFETCH(QString, product);
        Dataset &k = dm->m->CDS_KAISYA;
        dm->m->openBuffer(k);
        // The company table has a single row, so the buffer is opened without an identifier.
        QCOMPARE(k.recordCount(), 1);
        k.edit();
        k.fieldByName("TENPO_NAME").setValue(store);
        k.fieldByName("SYOHIN_NAME").setValue(product);
        QVERIFY(dm->m->KAISYA_COMMIT());
        // DISTINCT folds equal captions together. A list of one therefore means that all kinds
        // with this column show the same text.
        auto captions = [&](const QString &col) {
            QStringList l;
            Query q = dm->c().exec("SELECT DISTINCT COL_CAPTION FROM T_COLUMN WHERE COL_NAME = ?", {col});
            while (q.next()) l << q.value(0).toString();
            return l;
        };
        // The fixed ending stays and the word before it changes: "店舗" gives "店舗コードNo", "O'Shop"
        // gives "O'ShopコードNo".
        QCOMPARE(captions("TENPO_CD"), QStringList{store + "コードNo"});
        QCOMPARE(captions("TENPO_NAME"), QStringList{store + "名"});
        QCOMPARE(captions("SYOHIN_CD"), QStringList{product + "コードNo"});
        QCOMPARE(captions("SYOHIN_NAME"), QStringList{product + "名"});
        // The store code is listed under two kinds, revenue and store, so the single caption above
        // covers both rows.
        QCOMPARE(count("SELECT COUNT(*) FROM T_COLUMN WHERE COL_NAME = 'TENPO_CD'"), 2);
        QCOMPARE(dm->lookup->TenpoWord(), store);
        QCOMPARE(dm->lookup->SyohinWord(), product);
        // Captions change no figures, so the revenue flag stays off.
        QVERIFY(!dm->m->MODIFY_FLG_NIPPO);
    }

    void productWordInDeleteRefusal()
    {
        Dataset &k = dm->m->CDS_KAISYA;
        dm->m->openBuffer(k);
        k.edit();
        k.fieldByName("SYOHIN_NAME").setValue("品目");
        QVERIFY(dm->m->KAISYA_COMMIT());
        const QString c = dm->klass("1");
        const QString g = dm->group("1", c);
        dm->syohin("P", c, g);
        // The minor category still has a product and must not go. The reason is built with the
        // word saved above, "品目" instead of the default "商品".
        QVERIFY(!dm->m->GROUP_DELETE("GROUP_ID = ?", {g}));
        QCOMPARE(dm->m->LAST_REFUSAL, QString("品目が登録されているので削除できません。"));
    }

    void revenueSaveSetsTheFlags()
    {
        // Starts with the flags off, so that those seen below come from this save.
        dm->m->MODIFY_FLG_OFF();
        Dataset &u = dm->m->CDS_URIAGE;
        dm->m->openBuffer(u);
        u.append();
        // Only the unit price is entered. The amount of 250 and the one-character weekday name
        // have to be filled in without the caller.
        u.fieldByName("TANKA").setValue(250);
        QVERIFY(dm->m->URIAGE_APPLY());
        QVERIFY(dm->m->MODIFY_FLG_NIPPO && dm->m->MODIFY_FLG_SUII_ZENKIHI);
        QCOMPARE(dm->value("SELECT URIAGE FROM T_URIAGE").toDouble(), 250.0);
        QCOMPARE(dm->value("SELECT YOBI FROM T_URIAGE").toString().size(), 1);

        // Presets and stores set none.
        dm->m->MODIFY_FLG_OFF();
        Dataset &p = dm->m->CDS_URIAGE_M;
        dm->m->openBuffer(p);
        p.append();
        p.fieldByName("URIAGE_M_NAME").setValue("朝");
        QVERIFY(dm->m->URIAGE_M_APPLY());
        Dataset &t = dm->m->CDS_TENPO;
        dm->m->openBuffer(t);
        t.append();
        t.fieldByName("TENPO_CD").setValue("1");
        QVERIFY(dm->m->TENPO_APPLY());
        QVERIFY(!dm->m->MODIFY_FLG_NIPPO);
        QCOMPARE(dm->lookup->CDS_T_TENPO.recordCount(), 1);
        // The first preset gets sort number 1 although the test sets none.
        QCOMPARE(count("SELECT COUNT(*) FROM T_URIAGE_M WHERE SORT_ID = 1"), 1);
    }
};

QTEST_GUILESS_MAIN(TestSaves)
#include "tst_saves.moc"
