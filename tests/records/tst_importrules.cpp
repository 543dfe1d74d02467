// The rules that read a column's text: dates, numbers, the closed mark, trimming.
#include <QtTest>

#include "records/ImportEngine.h"

// Checks the text rules of ImportRules by calling them directly, with no CSV file or database.
// Dates and numbers are table-driven: QtTest runs the slot whose name ends in _data first, then
// the slot of the same name once per row, which fetches its values by column name. The closed
// mark, weekday, trimming and cutting rules share one plain slot.
class TestImportRules : public QObject {
    Q_OBJECT
private slots:
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("slashes") << "2014/11/30" << QDate(2014, 11, 30);
        QTest::newRow("short") << "2014/1/5" << QDate(2014, 1, 5);
        QTest::newRow("time dropped") << " 2014/11/30 10:15:20 " << QDate(2014, 11, 30);
        QTest::newRow("dashes") << "2014-11-30" << QDate(2014, 11, 30);
        QTest::newRow("kanji") << "2014年11月30日" << QDate(2014, 11, 30);
        QTest::newRow("two-digit year") << "14/11/30" << QDate(2014, 11, 30);
        QTest::newRow("two-digit year, last century") << "95/1/2" << QDate(1995, 1, 2);
        // A spreadsheet day number counts from 1899-12-30, so 41973 days later is 2014-11-30; the
        // fraction in the next row is a time of day and is dropped.
        QTest::newRow("day number") << "41973" << QDate(2014, 11, 30);
        QTest::newRow("day number with time") << "41973.75" << QDate(2014, 11, 30);
        QTest::newRow("no such day") << "2014/2/30" << QDate();
        QTest::newRow("month 13") << "2014/13/1" << QDate();
        // Bare digits count as a day number at most, so a date written without separators gives
        // the invalid QDate.
        QTest::newRow("eight digits") << "20141130" << QDate();
        QTest::newRow("text") << "abc" << QDate();
        QTest::newRow("empty") << "  " << QDate();
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(ImportRules::Date(text), date);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<qint64>("raw");   // four decimals
        // The raw value is the amount times 10000: 1250 becomes 12500000.
        QTest::newRow("thousands") << "1,250" << true << false << qint64(12500000);
        QTest::newRow("yen sign") << "\\1,000" << true << false << qint64(10000000);
        QTest::newRow("full-width yen") << "￥500" << true << false << qint64(5000000);
        QTest::newRow("decimals") << " 12.5 " << true << false << qint64(125000);
        QTest::newRow("negative") << "-3" << true << false << qint64(-30000);
        // 1.23455 is 12345.5 in raw units; the half goes up to 12346, and for the negative row
        // down to -12346.
        QTest::newRow("rounded to four decimals") << "1.23455" << true << false << qint64(12346);
        QTest::newRow("rounded away from zero") << "-1.23455" << true << false << qint64(-12346);
        QTest::newRow("a comma is never a decimal point") << "12,5" << true << false << qint64(1250000);
        // Empty text is good input without a value: ok is true while the optional stays empty.
        // Refused text is empty too, so only ok tells them apart.
        QTest::newRow("empty") << "" << true << true << qint64(0);
        QTest::newRow("only a yen sign") << "\\" << true << true << qint64(0);
        QTest::newRow("text") << "abc" << false << true << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << true << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << true << qint64(0);
        // Times 10000 this is about 1.2e20, beyond the 9.2e18 a qint64 holds.
        QTest::newRow("too big") << "12345678901234567" << false << true << qint64(0);
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(bool, isNull);
        QFETCH(qint64, raw);
        bool good = false;
        const std::optional<Money> m = ImportRules::Number(text, &good);
        QCOMPARE(good, ok);
        QCOMPARE(!m.has_value(), isNull);
        if (m) QCOMPARE(qint64(m->raw()), raw);
    }

    void closedMarkAndWeekdays()
    {
        for (const char *t : {"●", "○", "Y", "y", "1", "終了"})
            QCOMPARE(ImportRules::ActiveFlag(QString::fromUtf8(t)).toString(), QStringLiteral("終了"));
        for (const char *t : {"0", "", "n", "×"}) QVERIFY(ImportRules::ActiveFlag(QString::fromUtf8(t)).isNull());
        QCOMPARE(ImportRules::Yobi(QDate(2014, 11, 30)), QStringLiteral("日"));
        QCOMPARE(ImportRules::Yobi(QDate(2014, 12, 1)), QStringLiteral("月"));
        QCOMPARE(ImportRules::Trim(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
        // Cut counts bytes of code page 932, not characters: each kana takes two, so 5 bytes hold
        // two whole ones and the third is left out.
        QCOMPARE(ImportRules::Cut(QStringLiteral("あいう"), 5), QStringLiteral("あい"));
    }
};

QTEST_GUILESS_MAIN(TestImportRules)
#include "tst_importrules.moc"
