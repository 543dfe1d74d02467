/*
 * Drives the edit buffers the way an entry form would: open a buffer, append or load a record, set
 * fields by value or by typed text, then read back what the field events derived. Master rows
 * written through the dm helpers reach those events by way of dm->lookup, so tests refresh the
 * lookup after writing them and before touching the buffer. The date is pinned for the length of
 * each test, and pickerHook stands in for the selection dialog where a typed code does not settle
 * the matter.
 */
#include <QtTest>

#include "DataModules.h"
#include "platform/Clock.h"

// The field events of the edit buffers: new-record defaults, derived fields
// of revenue records, amounts by the company's rounding rule, and codes
// typed into identifier fields.
class TestEditBuffers : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModules> dm;

    void setRule(const QString &rule)
    {
        // An empty rule is stored as NULL, through a null variant that still has the string type.
        // The refresh afterwards lets the lookup take up the changed company record.
        dm->c().exec("UPDATE T_KAISYA SET HASU_SYORI = ?", {rule.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(rule)});
        dm->lookup->RefreshKaisya();
    }
    // The defaults are filled in during append, so stores and other master rows must be written
    // and refreshed before this is called. The reference points into dm and ends with it in
    // cleanup.
    Dataset &newRevenue()
    {
        Dataset &u = dm->m->CDS_URIAGE;
        dm->m->openBuffer(u);
        u.append();
        return u;
    }

private slots:
    void init()
    {
        // Pinned before the modules are built, so that nothing they do can see the real date. The
        // day is a Sunday, which the defaults test expects as 日.
        Clock::setToday(QDate(2014, 11, 30));
        dm = std::make_unique<DataModules>();
    }
    void cleanup()
    {
        dm.reset();
        // An invalid date is set so that the pinned day does not outlast the test.
        Clock::setToday(QDate());
    }

    void newRevenueRecordDefaults_data()
    {
        QTest::addColumn<int>("stores");
        QTest::addColumn<bool>("closed");
        QTest::newRow("one store") << 1 << false;
        // A closed store still becomes the default when it is the sole one.
        QTest::newRow("one closed store") << 1 << true;
        QTest::newRow("two stores") << 2 << false;
        QTest::newRow("no store") << 0 << false;
    }
    void newRevenueRecordDefaults()
    {
        QFETCH(int, stores);
        QFETCH(bool, closed);
        QString only;
        // Ends up holding the last store's identifier, which is of use just when there is exactly
        // one.
        for (int i = 0; i < stores; ++i) only = dm->tenpo(QString::number(i + 1), closed ? QVariant("終了") : QVariant());
        dm->lookup->RefreshTenpo();
        Dataset &u = newRevenue();
        QCOMPARE(u.fieldByName("URIAGE_ID").asString(), QString("0000000001"));
        QCOMPARE(u.fieldByName("URIAGE_DATE").asDateTime(), QDateTime(QDate(2014, 11, 30), QTime(0, 0)));
        QCOMPARE(u.fieldByName("YOBI").asString(), QString("日"));
        QCOMPARE(u.fieldByName("URIAGE_Y").asInteger(), 2014);
        QCOMPARE(u.fieldByName("URIAGE_M").asInteger(), 11);
        QCOMPARE(u.fieldByName("SU").asFloat(), 1.0);
        // Null and zero are different here: the amount starts as a real 0, while the price starts
        // as null.
        QVERIFY(!u.fieldByName("URIAGE").isNull());
        QCOMPARE(u.fieldByName("URIAGE").asFloat(), 0.0);
        QVERIFY(u.fieldByName("TANKA").isNull());
        // With no store or with two there is no single candidate, so the field stays empty.
        QCOMPARE(u.fieldByName("TENPO_ID").asString(), stores == 1 ? only : QString());
        // The field holds the identifier but shows the store's code.
        if (stores == 1) QCOMPARE(u.fieldByName("TENPO_ID").displayText(), QString("1"));
    }

    void newRecordsDrawIdentifiers()
    {
        // Each table has a generator of its own, so all four new records get number 1 rather than
        // 1 to 4.
        for (Dataset *ds : {&dm->m->CDS_CLASS, &dm->m->CDS_GROUP, &dm->m->CDS_SYOHIN, &dm->m->CDS_TENPO}) {
            dm->m->openBuffer(*ds);
            ds->append();
            QCOMPARE(ds->field(0).asString(), QString("0000000001"));
            ds->cancel();
        }
        dm->tenpo("1");
        dm->lookup->RefreshTenpo();
        Dataset &p = dm->m->CDS_URIAGE_M;
        dm->m->openBuffer(p);
        p.append();
        // Appended without an explicit post of the first record, yet the identifier and the sort
        // number must both move on to 2.
        p.append();
        QCOMPARE(p.fieldByName("URIAGE_M_ID").asString(), QString("0000000002"));
        QCOMPARE(p.fieldByName("SORT_ID").asInteger(), 2);
        // A preset takes the single store as its default just as revenue does, but its quantity
        // stays null where revenue starts with 1.
        QVERIFY(!p.fieldByName("TENPO_ID").isNull());
        QVERIFY(p.fieldByName("SU").isNull());
    }

    void weekdayYearMonthFollowTheDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("yobi");
        QTest::newRow("monday") << QDate(2014, 12, 1) << "月";
        QTest::newRow("saturday") << QDate(2015, 1, 3) << "土";
        QTest::newRow("leap day") << QDate(2016, 2, 29) << "月";
        QTest::newRow("cleared") << QDate() << "";
    }
    void weekdayYearMonthFollowTheDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, yobi);
        // The event runs under an English default locale, so the Japanese weekday cannot be taken
        // from the locale's day names. The locale is put back before the checks because a failing
        // QCOMPARE leaves the function at once and would skip the reset.
        QLocale::setDefault(QLocale(QLocale::English));
        Dataset &u = newRevenue();
        u.fieldByName("URIAGE_DATE").setValue(date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
        QLocale::setDefault(QLocale::system());
        QCOMPARE(u.fieldByName("YOBI").asString(), yobi);
        // A cleared date must empty the derived year as well, not leave the previous one standing.
        QCOMPARE(u.fieldByName("URIAGE_Y").isNull(), !date.isValid());
        if (date.isValid()) {
            QCOMPARE(u.fieldByName("URIAGE_Y").asInteger(), date.year());
            QCOMPARE(u.fieldByName("URIAGE_M").asInteger(), date.month());
        }
    }

    void amountByTheCompanysRule_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("su");
        QTest::addColumn<QString>("tanka");
        QTest::addColumn<qint64>("amount");
        // Each case lists quantity, price, then the amount rounded, cut and raised. 3 x 33.33 =
        // 99.99 gives 100, 99 and 100. The negative case fixes the directions: -0.25 x 10 = -2.5
        // rounds its half away from zero to -3, is cut towards zero to -2, and is raised upwards
        // to -2 as well. 0.5 x 0.01 = 0.005 becomes 1 only when raised.
        const struct { const char *su, *tanka; qint64 r, t, c; } cases[] = {
            {"1.5", "100", 150, 150, 150}, {"3", "33.33", 100, 99, 100}, {"-0.25", "10", -3, -2, -2}, {"0.5", "0.01", 0, 0, 1}};
        for (const auto &c : cases) {
            const QString name = QString("%1x%2 ").arg(c.su, c.tanka);
            QTest::newRow(qPrintable(name + "四捨五入")) << "四捨五入" << c.su << c.tanka << c.r;
            // No rule set counts as 四捨五入, whereas a text that is not a known rule, as in the last
            // row, works like 切上げ.
            QTest::newRow(qPrintable(name + "empty")) << "" << c.su << c.tanka << c.r;
            QTest::newRow(qPrintable(name + "切捨て")) << "切捨て" << c.su << c.tanka << c.t;
            QTest::newRow(qPrintable(name + "切上げ")) << "切上げ" << c.su << c.tanka << c.c;
            QTest::newRow(qPrintable(name + "unknown")) << "端数" << c.su << c.tanka << c.c;
        }
    }
    void amountByTheCompanysRule()
    {
        QFETCH(QString, rule);
        QFETCH(QString, su);
        QFETCH(QString, tanka);
        QFETCH(qint64, amount);
        setRule(rule);
        Dataset &u = newRevenue();
        u.fieldByName("URIAGE").setValue(12345);   // a typed amount is replaced
        // Quantity and price go in as text, the way a user enters them, and the amount has to be
        // right after the second of them.
        u.fieldByName("SU").setText(su);
        u.fieldByName("TANKA").setText(tanka);
        // Compared as Money, so no floating-point tolerance hides a wrong last unit.
        QCOMPARE(u.fieldByName("URIAGE").asMoney(), Money::fromInt(amount));
    }

    void productSetsCategoriesAndDefaultPrice()
    {
        // Two products in separate categories, so a field left over from the first shows up once
        // the second is chosen.
        const QString c1 = dm->klass("1"), g1 = dm->group("1", c1);
        const QString c2 = dm->klass("2"), g2 = dm->group("2", c2);
        const QString p1 = dm->syohin("P1", c1, g1, 120.0), p2 = dm->syohin("P2", c2, g2, 300.0);
        dm->lookup->Master_Refresh();
        Dataset &u = newRevenue();
        u.fieldByName("SYOHIN_ID").setValue(p1);
        QCOMPARE(u.fieldByName("CLASS_ID").asString(), c1);
        QCOMPARE(u.fieldByName("GROUP_ID").asString(), g1);
        QCOMPARE(u.fieldByName("TANKA").asFloat(), 120.0);
        // The amount follows without any further input: the default quantity of 1 times the price
        // of 120 just filled in.
        QCOMPARE(u.fieldByName("URIAGE").asFloat(), 120.0);
        QCOMPARE(u.fieldByName("SYOHIN_CD").asString(), QString("P1"));
        QCOMPARE(u.fieldByName("SYOHIN_NAME").asString(), QString("品P1"));
        QCOMPARE(u.fieldByName("GROUP_NAME").asString(), QString("小1"));
        // An entered price stays when the product changes.
        u.fieldByName("TANKA").setValue(99.5);
        u.fieldByName("SYOHIN_ID").setValue(p2);
        QCOMPARE(u.fieldByName("CLASS_ID").asString(), c2);
        // p2's own price is 300; it would replace 99.5 if the default were applied on each product
        // change.
        QCOMPARE(u.fieldByName("TANKA").asFloat(), 99.5);
        QCOMPARE(u.fieldByName("SYOHIN_CD").asString(), QString("P2"));
        // Clearing the product clears the categories; the price stays.
        u.fieldByName("SYOHIN_ID").clear();
        QVERIFY(u.fieldByName("CLASS_ID").isNull());
        QVERIFY(u.fieldByName("GROUP_ID").isNull());
        QVERIFY(u.fieldByName("SYOHIN_CD").isNull());
        QCOMPARE(u.fieldByName("TANKA").asFloat(), 99.5);
    }

    void productCodeOfAStoredRecordIsNoChange()
    {
        const QString c = dm->klass("1"), g = dm->group("1", c), p = dm->syohin("P1", c, g, 10.0);
        const QString id = dm->uriage(p, c, g);
        dm->lookup->Master_Refresh();
        Dataset &u = dm->m->CDS_URIAGE;
        // Given an identifier, openBuffer loads that stored record instead of leaving the buffer
        // without one.
        dm->m->openBuffer(u, id);
        QCOMPARE(u.recordCount(), 1);
        QCOMPARE(u.fieldByName("SYOHIN_CD").asString(), QString("P1"));
        // The product code is filled in from the product's identifier on loading. If that counted
        // as an edit, a record merely opened would look modified.
        QVERIFY(!u.hasChanges());
    }

    void minorCategoryCarriesItsMajorCategory()
    {
        const QString c1 = dm->klass("1"), g1 = dm->group("1", c1);
        dm->lookup->Master_Refresh();
        Dataset &s = dm->m->CDS_SYOHIN;
        dm->m->openBuffer(s);
        s.append();
        // Setting the minor category alone is enough: its major category comes from the lookup,
        // and clearing it takes the major one away again.
        s.fieldByName("GROUP_ID").setValue(g1);
        QCOMPARE(s.fieldByName("CLASS_ID").asString(), c1);
        QCOMPARE(s.fieldByName("CLASS_NAME").asString(), QString("大1"));
        QCOMPARE(s.fieldByName("GROUP_ID").displayText(), QString("1"));
        s.fieldByName("GROUP_ID").clear();
        QVERIFY(s.fieldByName("CLASS_ID").isNull());
        QCOMPARE(s.fieldByName("GROUP_ID").displayText(), QString());
    }

    // Codes typed into identifier fields.
    void codeEntry_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("hookAnswer");   // "-": cancel; else the code picked
        QTest::addColumn<QString>("expectedCode"); // code of the identifier stored ("" = none)
        QTest::addColumn<bool>("hookCalled");
        // "1" is also the start of "10", but an exact match wins and the picker stays closed.
        QTest::newRow("exact first row") << QStringList{"1", "10"} << "1" << "-" << "1" << false;
        // Neither code equals "2", so the picker is asked and its answer, 21, is stored.
        QTest::newRow("prefix only: picker") << QStringList{"20", "21"} << "2" << "21" << "21" << true;
        QTest::newRow("picker cancelled") << QStringList{"20", "21"} << "2" << "-" << "" << true;
        QTest::newRow("nothing matches") << QStringList{"1"} << "9" << "-" << "" << true;
        // Read as a wildcard, "%" would match code "1" straight away. Taken literally it is just
        // the start of "%1", so the picker has to be asked.
        QTest::newRow("percent is literal") << QStringList{"1", "%1"} << "%" << "-" << "" << true;
        QTest::newRow("quote in code") << QStringList{"A'1"} << "A'1" << "-" << "A'1" << false;
        // Empty text is a request to clear the field, not a code without a match, so the picker is
        // not asked.
        QTest::newRow("empty text clears") << QStringList{"1"} << "" << "-" << "" << false;
    }
    void codeEntry()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, typed);
        QFETCH(QString, hookAnswer);
        QFETCH(QString, expectedCode);
        QFETCH(bool, hookCalled);
        QHash<QString, QString> storeIds, classIds, groupIds, productIds;
        // Groups and products are all filed under this class, whose code differs from the codes
        // under test.
        const QString base = dm->klass("BASE");
        for (const QString &cd : codes) {
            // Stores, classes, groups and products get the same set of codes, so one data row
            // serves all the fields tried below.
            storeIds[cd] = dm->tenpo(cd);
            classIds[cd] = dm->klass(cd);
            groupIds[cd] = dm->group(cd, base);
            productIds[cd] = dm->syohin(cd, base, QString(), 5.0);
        }
        classIds["BASE"] = base;
        dm->lookup->Master_Refresh();

        QList<QPair<PickerKind, QString>> calls;
        // Returning false means cancelled and leaves *selected alone; true means *selected holds
        // an identifier, not a code. The lambda refers to locals of this test, so it must not be
        // called once the test has returned.
        dm->m->pickerHook = [&](PickerKind kind, const QString &t, QString *selected) {
            calls.append({kind, t});
            if (hookAnswer == "-") return false;
            const QHash<QString, QString> &ids = kind == PickerKind::Tenpo ? storeIds
                                               : kind == PickerKind::Class ? classIds
                                               : kind == PickerKind::Group ? groupIds
                                                                          : productIds;
            *selected = ids.value(hookAnswer);
            return true;
        };

        // field is where the code is typed and idField is where the identifier lands. They are the
        // same for stores and categories; for products the code goes into SYOHIN_CD and the
        // identifier into SYOHIN_ID.
        struct Case { Dataset *ds; const char *field; const char *idField; PickerKind kind; QHash<QString, QString> *ids; };
        Case cases[] = {{&dm->m->CDS_GROUP, "CLASS_ID", "CLASS_ID", PickerKind::Class, &classIds},
                        {&dm->m->CDS_SYOHIN, "GROUP_ID", "GROUP_ID", PickerKind::Group, &groupIds},
                        {&dm->m->CDS_URIAGE, "TENPO_ID", "TENPO_ID", PickerKind::Tenpo, &storeIds},
                        {&dm->m->CDS_URIAGE_M, "TENPO_ID", "TENPO_ID", PickerKind::Tenpo, &storeIds},
                        {&dm->m->CDS_URIAGE, "SYOHIN_CD", "SYOHIN_ID", PickerKind::Syohin, &productIds},
                        {&dm->m->CDS_URIAGE_M, "SYOHIN_CD", "SYOHIN_ID", PickerKind::Syohin, &productIds}};
        for (const Case &c : cases) {
            // Emptied for each case, so that the count below covers this field alone.
            calls.clear();
            dm->m->openBuffer(*c.ds);
            c.ds->append();
            // A previous value is replaced, also by nothing.
            c.ds->fieldByName(c.idField).setValue(c.ids->value(codes.first()));
            c.ds->fieldByName(c.field).setText(typed);
            const QString want = expectedCode.isEmpty() ? QString() : c.ids->value(expectedCode);
            // For "2" with codes 20 and 21 the field first holds the identifier of 20. Picking 21
            // replaces it, and cancelling leaves it empty instead of bringing 20 back.
            QCOMPARE(c.ds->fieldByName(c.idField).asString(), want);
            QCOMPARE(calls.size(), hookCalled ? 1 : 0);
            if (hookCalled) {
                QCOMPARE(calls[0].first, c.kind);
                // The picker receives the text exactly as typed, so that it can start from it.
                QCOMPARE(calls[0].second, typed);
            }
            // A product's code is a field value of its own, and the product brings its category
            // along or clears it. The other fields hold just the identifier and show the code as
            // display text.
            if (c.kind == PickerKind::Syohin) {
                QCOMPARE(c.ds->fieldByName("SYOHIN_CD").asString(), expectedCode);
                QCOMPARE(c.ds->fieldByName("CLASS_ID").asString(), expectedCode.isEmpty() ? QString() : base);
            } else {
                QCOMPARE(c.ds->fieldByName(c.field).displayText(), expectedCode);
            }
            // CDS_URIAGE and CDS_URIAGE_M each come up twice in the list, so the unfinished record
            // is dropped before the next case.
            c.ds->cancel();
        }
    }

    void closedStoreFoundByItsCode()
    {
        const QString closed = dm->tenpo("7", "終了");
        dm->tenpo("8");
        dm->lookup->RefreshTenpo();
        bool called = false;
        // The comma expression notes the call and then returns false, so a picker opened by
        // mistake would also leave the store empty.
        dm->m->pickerHook = [&](PickerKind, const QString &, QString *) { return called = true, false; };
        Dataset &u = newRevenue();
        // A closed store is still accepted directly by its exact code, unlike the discontinued
        // product in the next test.
        u.fieldByName("TENPO_ID").setText("7");
        QCOMPARE(u.fieldByName("TENPO_ID").asString(), closed);
        QVERIFY(!called);
        QCOMPARE(u.fieldByName("TENPO_NAME").asString(), QString("店7"));
    }

    void discontinuedProductGoesThroughThePicker()
    {
        const QString c = dm->klass("1");
        const QString old = dm->syohin("5", c, QString(), 1.0, "終了");
        dm->lookup->Master_Refresh();
        QString seen;
        dm->m->pickerHook = [&](PickerKind, const QString &t, QString *sel) {
            seen = t;
            *sel = old;   // picked with "販売終了も表示" ticked
            return true;
        };
        Dataset &u = newRevenue();
        // "5" equals the product's code, yet the product is marked 終了, so the code is not taken
        // directly: the picker is asked with the typed text. What it returns is then stored even
        // though the product is discontinued.
        u.fieldByName("SYOHIN_CD").setText("5");
        QCOMPARE(seen, QString("5"));
        QCOMPARE(u.fieldByName("SYOHIN_ID").asString(), old);
        QCOMPARE(u.fieldByName("SYOHIN_CD").asString(), QString("5"));
    }

    void displayTextOfUnknownIdentifierIsEmpty()
    {
        Dataset &u = newRevenue();
        // No store has this identifier. The texts must come out empty rather than show the raw
        // number.
        u.fieldByName("TENPO_ID").setValue("9999999999");
        QCOMPARE(u.fieldByName("TENPO_ID").displayText(), QString());
        QCOMPARE(u.fieldByName("TENPO_ID").editText(), QString());
    }

    void keyAndCodeAreRequired()
    {
        Dataset &k = dm->m->CDS_CLASS;
        dm->m->openBuffer(k);
        k.append();
        // append has already drawn the identifier, so what is missing is the code. The refused
        // record stays open, which lets the code be added and the same record posted.
        QVERIFY_THROWS_EXCEPTION(DatasetError, k.post());
        k.fieldByName("CLASS_CD").setValue("1");
        k.post();
        // One change in all: the refused post must not have been counted.
        QCOMPARE(k.changeCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEditBuffers)
#include "tst_editbuffers.moc"
