/*
 * Checks the static functions of TDM_p for closing-day periods, fiscal years, date texts and
 * rounding against tables of expected results. Qt Test runs a slot ending in _data first, then
 * calls the slot of the same name once per row, where QFETCH reads the columns by name. The slots
 * share no state, so they can run singly and in any order. Amounts are compared as Money or exact
 * products, never as floating point, so a result that is off by a tiny fraction cannot pass.
 */
#include <QtTest>
#include <stdexcept>

#include "core/DMp.h"

namespace {
// A literal that does not parse ends the whole run through qFatal, so a slip in a test cannot pass
// as some other amount. The text has to be Latin-1, because that is how it is converted.
Money m(const char *text)
{
    bool ok = false;
    const Money v = Money::fromString(QString::fromLatin1(text), &ok);
    if (!ok) qFatal("bad money literal %s", text);
    return v;
}
// A number of the extended-precision kind, exactly as written.
Money::Product x(const char *text) { return Money::multiply(m(text), Money::fromInt(1)); }
} // namespace

class TestPeriods : public QObject {
    Q_OBJECT
private slots:
    void periods_data()
    {
        // Names and types here must match the QFETCH calls in periods(); a mismatch shows up when
        // the test runs, not when it is built.
        QTest::addColumn<QString>("closingDay");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // The QDate parameters let the rows below pass dates as braced numbers, which the stream
        // operator could not take. The values must be streamed in the order of the addColumn
        // calls.
        auto row = [](const char *name, const QString &c, int y, int mo, QDate s, QDate e) {
            QTest::newRow(name) << c << y << mo << s << e;
        };
        // Worked examples.
        row("20 2014/11", "20", 2014, 11, {2014, 10, 21}, {2014, 11, 20});
        // A January period starts in the old year: the December one closes on the 15th, so this
        // one begins on 2014/12/16.
        row("15 2015/01", "15", 2015, 1, {2014, 12, 16}, {2015, 1, 15});
        row("末日 2014/11", "末日", 2014, 11, {2014, 11, 1}, {2014, 11, 30});
        // A closing day the month does not have moves to its last day, so 31 closes November on
        // the 30th.
        row("31 2014/11", "31", 2014, 11, {2014, 11, 1}, {2014, 11, 30});
        // The end is cut to the 28th but the start is not the 1st: January closes on the 30th,
        // which leaves the 31st for February. Closing day 30 is therefore not the same as 末日.
        row("30 2015/02", "30", 2015, 2, {2015, 1, 31}, {2015, 2, 28});
        // February closed early on the 28th, so March starts on the 1st. Adding a day to the uncut
        // closing day 30 would give a date February does not have.
        row("30 2015/03", "30", 2015, 3, {2015, 3, 1}, {2015, 3, 30});
        // In a leap year the 29th of February comes after closing day 28 and belongs to March.
        row("28 2016/03", "28", 2016, 3, {2016, 2, 29}, {2016, 3, 28});
        row("29 2016/03", "29", 2016, 3, {2016, 3, 1}, {2016, 3, 29});
        row("29 2016/02", "29", 2016, 2, {2016, 1, 30}, {2016, 2, 29});
        // Edge cases.
        row("1 2015/03", "1", 2015, 3, {2015, 2, 2}, {2015, 3, 1});
        row("31 2015/02", "31", 2015, 2, {2015, 2, 1}, {2015, 2, 28});
        row("末日 2016/02", "末日", 2016, 2, {2016, 2, 1}, {2016, 2, 29});
        row("25 2015/01", "25", 2015, 1, {2014, 12, 26}, {2015, 1, 25});
        row("20 2015/02", "20", 2015, 2, {2015, 1, 21}, {2015, 2, 20});
        row("20 2016/01", "20", 2016, 1, {2015, 12, 21}, {2016, 1, 20});
        row("20 2014/12", "20", 2014, 12, {2014, 11, 21}, {2014, 12, 20});
        row("30 2016/02", "30", 2016, 2, {2016, 1, 31}, {2016, 2, 29});
        row("30 2016/03", "30", 2016, 3, {2016, 3, 1}, {2016, 3, 30});
        row("30 2015/01", "30", 2015, 1, {2014, 12, 31}, {2015, 1, 30});
        // November has exactly 30 days, so the day after its closing is the 1st. In the row above,
        // December has a 31st and the start falls there.
        row("30 2014/12", "30", 2014, 12, {2014, 12, 1}, {2014, 12, 30});
        row("30 2015/05", "30", 2015, 5, {2015, 5, 1}, {2015, 5, 30});
        row("29 2015/03", "29", 2015, 3, {2015, 3, 1}, {2015, 3, 29});
        row("29 2015/02", "29", 2015, 2, {2015, 1, 30}, {2015, 2, 28});
        row("末日 2015/01", "末日", 2015, 1, {2015, 1, 1}, {2015, 1, 31});
        row("末日 2014/12", "末日", 2014, 12, {2014, 12, 1}, {2014, 12, 31});
        row("31 2016/02", "31", 2016, 2, {2016, 2, 1}, {2016, 2, 29});
        row("31 2015/04", "31", 2015, 4, {2015, 4, 1}, {2015, 4, 30});
        // A period is named after the month it ends in, even when 30 of its 31 days lie in the
        // month before.
        row("1 2015/01", "1", 2015, 1, {2014, 12, 2}, {2015, 1, 1});
        row("28 2015/03", "28", 2015, 3, {2015, 3, 1}, {2015, 3, 28});
        row("28 2015/02", "28", 2015, 2, {2015, 1, 29}, {2015, 2, 28});
    }
    void periods()
    {
        QFETCH(QString, closingDay);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QCOMPARE(TDM_p::CALC_START_DATE(year, month, closingDay), start);
        QCOMPARE(TDM_p::CALC_END_DATE(year, month, closingDay), end);
    }

    // The months of every closing day follow each other without gap or
    // overlap, and each closing-day month is a non-empty range.
    void periodsChain()
    {
        // Together with the numbers 1 to 31 this gives 32 closing days, all run through 24 months.
        QStringList days{QStringLiteral("末日")};
        for (int d = 1; d <= 31; ++d) days << QString::number(d);
        for (const QString &c : days) {
            // One common year and one leap year, so both lengths of February are met. The last
            // step looks ahead to January 2017.
            for (int y = 2015; y <= 2016; ++y) {
                for (int mo = 1; mo <= 12; ++mo) {
                    const QDate s = TDM_p::CALC_START_DATE(y, mo, c);
                    const QDate e = TDM_p::CALC_END_DATE(y, mo, c);
                    // Validity is tested before the order, because an invalid QDate sorts before
                    // valid ones and a bad start alone would satisfy s <= e.
                    QVERIFY2(s.isValid() && e.isValid() && s <= e, qPrintable(c));
                    // The end must lie in the month asked for; the start may lie in the month
                    // before.
                    QVERIFY2(e.month() == mo && e.year() == y, qPrintable(c));
                    const int ny = mo == 12 ? y + 1 : y;
                    const int nm = mo == 12 ? 1 : mo + 1;
                    // The day after this end has to be the start of the next period. A later start
                    // would leave a gap, an earlier one an overlap.
                    QVERIFY2(e.addDays(1) == TDM_p::CALC_START_DATE(ny, nm, c),
                             qPrintable(QStringLiteral("%1 %2/%3").arg(c).arg(y).arg(mo)));
                }
            }
        }
    }

    void invalidClosingDay_data()
    {
        QTest::addColumn<QString>("closingDay");
        QTest::newRow("0") << "0";
        QTest::newRow("-5") << "-5";
        QTest::newRow("32") << "32";
        QTest::newRow("empty") << "";
        QTest::newRow("text") << "abc";
        // A fraction must be refused and not cut to 15, which would be a valid closing day.
        QTest::newRow("fraction") << "15.5";
    }
    void invalidClosingDay()
    {
        QFETCH(QString, closingDay);
        // March 2015 is a valid month, so the closing day is the one thing that can make these
        // calls throw. Both ends of the period must refuse it.
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::CALC_START_DATE(2015, 3, closingDay));
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::CALC_END_DATE(2015, 3, closingDay));
        // The macro above does not hand over the exception, so the call is repeated to read its
        // text. If nothing were thrown, the macro would already have failed the test and returned.
        try {
            TDM_p::CALC_END_DATE(2015, 3, closingDay);
        } catch (const TPeriodError &e) {
            // The refused text is appended unchanged; for the empty row the message ends after the
            // colon and blank.
            QCOMPARE(e.detail(), QStringLiteral("締日の値が不正です: ") + closingDay);
        }
    }

    // Months and fiscal closing months out of range fail as period errors
    // instead of giving an invalid date.
    void invalidMonths()
    {
        // The closing days here are valid and the months lie one step outside 1 to 12, so the
        // error must come from the month check.
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::CALC_END_DATE(2015, 13, QStringLiteral("末日")));
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::CALC_START_DATE(2015, 0, QStringLiteral("20")));
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::FISCAL_START_DATE(2015, 0, QStringLiteral("末日")));
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::FISCAL_END_DATE(2015, 13, QStringLiteral("末日")));
        QVERIFY_THROWS_EXCEPTION(TPeriodError, TDM_p::KessantsukiValue(QString()));
        // A leading blank is accepted, while the empty text above is an error and does not stand
        // for some default month.
        QCOMPARE(TDM_p::KessantsukiValue(QStringLiteral(" 3")), 3);
    }

    void fiscalYears_data()
    {
        QTest::addColumn<int>("fy");
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("closingDay");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("calendar year") << 2014 << 12 << "末日" << QDate(2014, 1, 1) << QDate(2014, 12, 31);
        QTest::newRow("march, month end") << 2015 << 3 << "末日" << QDate(2014, 4, 1) << QDate(2015, 3, 31);
        // The year closing in March 2015 begins with the April 2014 period, and with closing day
        // 20 that period starts on 21 March. The start is thus the day after the previous year's
        // end, not the first of a month.
        QTest::newRow("march, day 20") << 2015 << 3 << "20" << QDate(2014, 3, 21) << QDate(2015, 3, 20);
        // The first period is January 2014, which starts in December 2013, yet the year is still
        // counted as 2014.
        QTest::newRow("december, day 20") << 2014 << 12 << "20" << QDate(2013, 12, 21) << QDate(2014, 12, 20);
    }
    void fiscalYears()
    {
        QFETCH(int, fy);
        QFETCH(int, k);
        QFETCH(QString, closingDay);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QCOMPARE(TDM_p::FISCAL_START_DATE(fy, k, closingDay), start);
        QCOMPARE(TDM_p::FISCAL_END_DATE(fy, k, closingDay), end);
        // Turns the calculation round: the month of the year's last day must lead back to the same
        // fiscal year.
        QCOMPARE(TDM_p::FISCAL_YEAR(end.year(), end.month(), k), fy);
        // A fiscal year carries the number of the calendar year it closes in. November lies after
        // closing month 3, so it counts to 2015; with closing month 11 it is itself the last month
        // and stays in 2014.
        QCOMPARE(TDM_p::FISCAL_YEAR(2014, 11, 3), 2015);
        QCOMPARE(TDM_p::FISCAL_YEAR(2014, 11, 11), 2014);
    }

    void getDateStr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one-digit month and day") << "2014/1/5" << "2014/01/05";
        QTest::newRow("already normal") << "2014/11/30" << "2014/11/30";
        QTest::newRow("ISO") << "2014-01-05" << "2014/01/05";
        QTest::newRow("with time") << "2014/1/5 10:30" << "2014/01/05";
        QTest::newRow("with seconds") << "2014/01/05 10:30:15" << "2014/01/05";
        QTest::newRow("surrounding blanks") << " 2014/1/5 " << "2014/01/05";
        // Text that gives no date comes back unchanged instead of raising an error.
        QTest::newRow("no date") << "abc" << "abc";
        QTest::newRow("empty") << "" << "";
        // Blanks around a date are dropped, but text that is all blanks keeps them.
        QTest::newRow("blank") << "  " << "  ";
        // 2015 has no 29 February. The text is neither moved to 1 March nor padded with zeros.
        QTest::newRow("impossible day") << "2015/2/29" << "2015/2/29";
        // A plain number counts days from 1899/12/30, so 0 is that day and -1 the day before.
        QTest::newRow("day count") << "41973" << "2014/11/30";
        QTest::newRow("day zero") << "0" << "1899/12/30";
        // The fraction .75 is a time of day, 18:00, and is dropped without rounding up to the next
        // day.
        QTest::newRow("day count with time") << "41973.75" << "2014/11/30";
        QTest::newRow("negative count") << "-1" << "1899/12/29";
        QTest::newRow("count out of range") << "99999999" << "99999999";
    }
    void getDateStr()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TDM_p::GetDateStr(text), expected);
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("roundoff");
        QTest::addColumn<qint64>("ceilEx");
        QTest::newRow("2.5") << "2.5" << qint64(3) << qint64(3);
        // The two functions part on negative halves: Roundoff moves away from zero to -3, CeilEx
        // moves up to -2.
        QTest::newRow("-2.5") << "-2.5" << qint64(-3) << qint64(-2);
        QTest::newRow("2.4999") << "2.4999" << qint64(2) << qint64(3);
        // A single unit in the fourth decimal place is enough for CeilEx to go up to 3.
        QTest::newRow("2.0001") << "2.0001" << qint64(2) << qint64(3);
        QTest::newRow("2") << "2" << qint64(2) << qint64(2);
        QTest::newRow("-2.4999") << "-2.4999" << qint64(-2) << qint64(-2);
        QTest::newRow("0") << "0" << qint64(0) << qint64(0);
        QTest::newRow("-0.0001") << "-0.0001" << qint64(0) << qint64(0);
    }
    void rounding()
    {
        QFETCH(QString, value);
        QFETCH(qint64, roundoff);
        QFETCH(qint64, ceilEx);
        // The byte array from toLatin1() lives until the end of this statement, long enough for
        // x() to read the pointer.
        const Money::Product p = x(value.toLatin1().constData());
        QCOMPARE(TDM_p::Roundoff(p), Money::fromInt(roundoff));
        QCOMPARE(TDM_p::CeilEx(p), Money::fromInt(ceilEx));
    }

    void hasuSyori_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("切上げ") << "切上げ" << "2.1" << qint64(3);
        // Rounding up means towards the larger number, so -2.9 becomes -2 and not -3. For negative
        // values 切上げ and 切捨て therefore agree.
        QTest::newRow("切上げ negative") << "切上げ" << "-2.9" << qint64(-2);
        QTest::newRow("切捨て") << "切捨て" << "2.9" << qint64(2);
        QTest::newRow("切捨て negative") << "切捨て" << "-2.9" << qint64(-2);
        QTest::newRow("四捨五入") << "四捨五入" << "2.5" << qint64(3);
        QTest::newRow("empty") << "" << "-2.5" << qint64(-3);
        // An unknown rule does not round up here: 2.4 gives 2. CALC_AMOUNT treats an unknown rule
        // differently and rounds up, so the two cannot share one fallback.
        QTest::newRow("other rule") << "なし" << "2.4" << qint64(2);
    }
    void hasuSyori()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        QCOMPARE(TDM_p::HASU_SYORI(rule, Money::fromString(value)), Money::fromInt(expected));
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("su");
        QTest::addColumn<QString>("tanka");
        QTest::addColumn<qint64>("roundoff");
        QTest::addColumn<qint64>("truncate");
        QTest::addColumn<qint64>("ceil");
        QTest::newRow("100 x 1.5") << "100" << "1.5" << qint64(150) << qint64(150) << qint64(150);
        // The product is 99.99, so cutting gives 99 while the other two rules give 100.
        QTest::newRow("33.33 x 3") << "33.33" << "3" << qint64(100) << qint64(99) << qint64(100);
        QTest::newRow("10 x -0.25") << "10" << "-0.25" << qint64(-3) << qint64(-2) << qint64(-2);
        // 30 x 0.1 is 3.0000000000000004 in binary floating point.
        QTest::newRow("30 x 0.1") << "30" << "0.1" << qint64(3) << qint64(3) << qint64(3);
        // 1.005 x 1000 is 1004.9999999999999 in binary floating point.
        QTest::newRow("1000 x 1.005") << "1000" << "1.005" << qint64(1005) << qint64(1005) << qint64(1005);
        // The product is 0.00012345. Rounding up must give 1, so the digits beyond the fourth
        // decimal place have to survive until the rounding.
        QTest::newRow("1.2345 x 0.0001") << "1.2345" << "0.0001" << qint64(0) << qint64(0) << qint64(1);
        QTest::newRow("zero") << "0" << "123.45" << qint64(0) << qint64(0) << qint64(0);
    }
    void amounts()
    {
        QFETCH(QString, su);
        QFETCH(QString, tanka);
        QFETCH(qint64, roundoff);
        QFETCH(qint64, truncate);
        QFETCH(qint64, ceil);
        const Money s = Money::fromString(su), t = Money::fromString(tanka);
        QCOMPARE(TDM_p::CALC_AMOUNT(QStringLiteral("四捨五入"), s, t), Money::fromInt(roundoff));
        // An empty rule means 四捨五入, unlike the unknown rule tested last.
        QCOMPARE(TDM_p::CALC_AMOUNT(QString(), s, t), Money::fromInt(roundoff));
        QCOMPARE(TDM_p::CALC_AMOUNT(QStringLiteral("切捨て"), s, t), Money::fromInt(truncate));
        QCOMPARE(TDM_p::CALC_AMOUNT(QStringLiteral("切上げ"), s, t), Money::fromInt(ceil));
        // A rule the program does not know rounds up.
        QCOMPARE(TDM_p::CALC_AMOUNT(QStringLiteral("不明"), s, t), Money::fromInt(ceil));
    }

    void productIsExact()
    {
        // 0.1 x 3 is exactly 0.3, and quantity 3 at 0.1 rounds up to 1.
        const Money::Product p = Money::multiply(m("0.1"), m("3"));
        // Both factors carry kScale, so their product carries it twice, while m("0.3") carries it
        // once and needs one more factor. The cast comes first so that the multiplication is done
        // in 128 bits.
        QVERIFY(p.raw8 == static_cast<__int128>(m("0.3").raw()) * Money::kScale);
        QCOMPARE(TDM_p::CeilEx(Money::multiply(m("0.1"), m("3"))), Money::fromInt(1));
        // 0.3 x 10 is a whole number and must stay 3; any excess would make CeilEx return 4.
        QCOMPARE(TDM_p::CeilEx(Money::multiply(m("0.3"), m("10"))), Money::fromInt(3));
    }
};

// No test here needs a window, so the program runs without a display. The moc file has to be
// included after the class, because a Q_OBJECT class declared in a source file needs its
// meta-object code there.
QTEST_GUILESS_MAIN(TestPeriods)
#include "tst_periods.moc"
