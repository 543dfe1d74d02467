// The comma-separated text reader on small fixture files.
#include "BuildPaths.h"
#include <QtTest>

#include "platform/CsvTextReader.h"

using Rows = QList<QStringList>;
// QtTest keeps column values in QVariant, so the enum must be a known metatype before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(CsvTextReader::Error)

class TestCsvReader : public QObject {
    Q_OBJECT

    static QString fixture(const char *name) { return QStringLiteral(KIVUNA_FIXTURES_DIR "/csv/") + QLatin1String(name); }

    // Every data record with as many values as the file has columns.
    static Rows readAll(CsvTextReader &r)
    {
        // Values are asked for by column count, not by record length: a short record is filled up
        // with empty texts and a long one is cut. The loop also ends at a record that fails, with
        // the earlier rows kept, so callers check error() afterwards.
        Rows rows;
        while (r.next()) {
            QStringList l;
            for (int i = 0; i < r.columnCount(); ++i) l << r.value(i);
            rows << l;
        }
        return rows;
    }

private slots:
    void files_data()
    {
        // Record numbers start at 1 with the first data record; the title line is not counted. 0
        // is used where no data record is to blame. For an error further down, rows holds the
        // records before it.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("title");
        QTest::addColumn<QStringList>("firstLine");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<CsvTextReader::Error>("error");
        QTest::addColumn<qint64>("errorRecord");

        // A doubled quote inside a quoted field stands for one, and a line break there belongs to
        // the value, with CR and LF both kept.
        QTest::newRow("quotes, commas and line breaks in fields, CR LF")
            << fixture("quotes_crlf.csv") << true << QStringList{"コード", "名前", "備考"}
            << Rows{{"A01", "ab,c", "x\"y"}, {"A02", "一行目\r\n二行目", "plain"}, {"A03", "", ""}}
            << CsvTextReader::Error::None << qint64(0);
        // The blank line gives no record, and the last record counts although no line end follows
        // it.
        QTest::newRow("LF, a blank line, no line end at the end")
            << fixture("lf_noeol.csv") << true << QStringList{"a", "b"} << Rows{{"x", "1"}, {"y", "2"}}
            << CsvTextReader::Error::None << qint64(0);
        // A lone CR ends a record. The first record has one value and gets two empty ones; the
        // values past the third column of the long one are dropped.
        QTest::newRow("CR, short and long records")
            << fixture("cr.csv") << true << QStringList{"a", "b", "c"} << Rows{{"1", "", ""}, {"", "2", "3"}}
            << CsvTextReader::Error::None << qint64(0);
        // The yen sign is expected as a backslash, written doubled in these literals.
        QTest::newRow("characters of Japanese Windows, yen signs")
            << fixture("cp932_chars.csv") << true << QStringList{"名前", "数量"}
            << Rows{{"①㈱Ⅲ髙﨑", "\\1,250"}, {"～－∥￠￡￢", "\\12345.5"}} << CsvTextReader::Error::None << qint64(0);
        // Without a title line the first record appears twice: as the first line's texts and as
        // the first row.
        QTest::newRow("no title line: the first record is data")
            << fixture("notitle.csv") << false << QStringList{"001", "店\"A\""}
            << Rows{{"001", "店\"A\""}, {"002", "店B"}} << CsvTextReader::Error::None << qint64(0);
        QTest::newRow("UTF-8") << fixture("utf8.csv") << true << QStringList{} << Rows{}
                               << CsvTextReader::Error::Encoding << qint64(0);
        QTest::newRow("byte-order mark") << fixture("utf8_bom.csv") << true << QStringList{} << Rows{}
                                         << CsvTextReader::Error::Encoding << qint64(0);
        QTest::newRow("empty") << fixture("empty.csv") << true << QStringList{} << Rows{}
                               << CsvTextReader::Error::Empty << qint64(0);
        QTest::newRow("missing") << fixture("no_such_file.csv") << true << QStringList{} << Rows{}
                                 << CsvTextReader::Error::Missing << qint64(0);
        // Record 1 is still delivered; the error comes when the reader gets to the record with the
        // open quote.
        QTest::newRow("a quote that never closes: record 2")
            << fixture("unterminated.csv") << true << QStringList{"a", "b"} << Rows{{"1", "2"}}
            << CsvTextReader::Error::Unterminated << qint64(2);
        QTest::newRow("an unreadable byte: record 2")
            << fixture("badbyte.csv") << true << QStringList{"a", "b"} << Rows{{"1", "2"}}
            << CsvTextReader::Error::Encoding << qint64(2);
        // The first half of a two-byte character with no second half is an error in record 1, so
        // no row comes out.
        QTest::newRow("a lone first byte at a field's end")
            << fixture("leadbyte_end.csv") << true << QStringList{"a", "b"} << Rows{}
            << CsvTextReader::Error::Encoding << qint64(1);
    }
    void files()
    {
        QFETCH(QString, file);
        QFETCH(bool, title);
        QFETCH(QStringList, firstLine);
        QFETCH(Rows, rows);
        QFETCH(CsvTextReader::Error, error);
        QFETCH(qint64, errorRecord);

        CsvTextFormat f;
        f.titleLine = title;
        CsvTextReader r(f);
        const bool opened = r.open(file);
        // A file refused on opening needs the right error and some message; nothing else can be
        // read from it.
        if (!opened) {
            QCOMPARE(r.error(), error);
            QVERIFY(!r.errorText().isEmpty());
            return;
        }
        QCOMPARE(r.firstLineTexts(), firstLine);
        if (error == CsvTextReader::Error::None) {
            // The same reader is read from below, so counting must not use up the records.
            QCOMPARE(r.countRecords(), qint64(rows.size()));
        } else if (error == CsvTextReader::Error::Unterminated) {
            // The count already finds the open quote and names its record.
            CsvTextReader counter(f);
            // A second reader takes the failing count, so that r has no error yet when its own
            // read starts.
            QVERIFY(counter.open(file));
            QCOMPARE(counter.countRecords(), qint64(-1));
            QCOMPARE(counter.error(), error);
            QCOMPARE(counter.errorRecord(), errorRecord);
        }
        QCOMPARE(readAll(r), rows);
        QCOMPARE(r.error(), error);
        if (error != CsvTextReader::Error::None) {
            QCOMPARE(r.errorRecord(), errorRecord);
            // The message must tell the user which record is at fault.
            QVERIFY(r.errorText().contains(QString::number(errorRecord)));
        }
    }

    // Column names: titles as they are, an empty title and a file without
    // titles get F + position.
    void columnNames()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath("t.csv");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second title is empty, so its name comes from its position, counted from 1: F2.
        f.write("a,,c\r\n1,2,3\r\n");
        // Closing writes the buffered bytes to disk before a reader opens the file.
        f.close();
        CsvTextReader withTitle;
        QVERIFY(withTitle.open(p));
        QCOMPARE(withTitle.columnNames(), (QStringList{"a", "F2", "c"}));
        CsvTextFormat noTitle;
        noTitle.titleLine = false;
        CsvTextReader without(noTitle);
        QVERIFY(without.open(p));
        QCOMPARE(without.columnNames(), (QStringList{"F1", "F2", "F3"}));
        // The line "a,,c" is now data too, so there are two records instead of one.
        QCOMPARE(without.countRecords(), qint64(2));
    }

    // A record or a title line beyond the reader's bounds is refused, naming
    // it, by the scan of the first line, by the count and by the read; a
    // record just within the bounds is read, its fields past the file's
    // columns left out.
    void oversizedRecords_data()
    {
        // The contents are built from the reader's own limits, so the cases move along if a limit
        // changes.
        const qint64 max = CsvTextReader::kMaxRecordBytes;
        const QByteArray commas(max + 10, ',');
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<CsvTextReader::Error>("error");
        QTest::addColumn<qint64>("errorRecord");
        QTest::addColumn<QString>("named");
        QTest::newRow("a record of commas past the bound")
            << "a,b\r\n1,2\r\n" + commas + "\r\n3,4\r\n" << CsvTextReader::Error::TooLong << qint64(2) << "2行目";
        // The x's alone fill the bound; the two quotes and ",1" take the record past it.
        QTest::newRow("one quoted field past the bound")
            << "a,b\r\n\"" + QByteArray(max, 'x') + "\",1\r\n" << CsvTextReader::Error::TooLong << qint64(1) << "1行目";
        // Line breaks inside quotes do not start a new record, so the error must name record 1 and
        // not a later line.
        QTest::newRow("a quoted field of line breaks past the bound")
            << "a,b\r\n1,\"" + QByteArray(max, '\n') + "\"\r\n" << CsvTextReader::Error::TooLong << qint64(1) << "1行目";
        // One byte too many in the title line; record 0 stands for the title, which the message
        // names in words.
        QTest::newRow("a title line past the bound")
            << QByteArray(max + 1, 'a') + "\r\n1\r\n" << CsvTextReader::Error::TooLong << qint64(0) << "タイトル行";
        // n commas separate n + 1 columns, so this title has one column more than allowed.
        QTest::newRow("a title line of too many columns")
            << QByteArray(CsvTextReader::kMaxColumns, ',') + "\r\n1\r\n" << CsvTextReader::Error::TooManyColumns
            << qint64(0) << "タイトル行";
        // One comma fewer gives exactly kMaxColumns columns. The record is "x" and max - 2 commas,
        // so max - 1 bytes before its line end, and it holds far more fields than the columns need
        // or has them left out.
        QTest::newRow("as many columns as allowed, a record of commas within the bound")
            << QByteArray(CsvTextReader::kMaxColumns - 1, ',') + "\r\nx" + QByteArray(max - 2, ',') + "\r\n"
            << CsvTextReader::Error::None << qint64(0) << "";
    }
    void oversizedRecords()
    {
        QFETCH(QByteArray, content);
        QFETCH(CsvTextReader::Error, error);
        QFETCH(qint64, errorRecord);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString p = dir.filePath("huge.csv");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        CsvTextReader r;
        // The title line is examined on opening, so its errors show up here.
        if (!r.open(p)) {
            QCOMPARE(r.error(), error);
            QCOMPARE(r.errorRecord(), errorRecord);
            QVERIFY2(r.errorText().startsWith(named), qPrintable(r.errorText()));
            return;
        }
        // Once a file has opened, an expected error must belong to a data record; a bad title line
        // that was let through fails here.
        QVERIFY(errorRecord > 0 || error == CsvTextReader::Error::None);
        // Counting and reading are tested on separate readers, so each has to find the error by
        // itself.
        CsvTextReader counter;
        QVERIFY(counter.open(p));
        if (error == CsvTextReader::Error::None) {
            QCOMPARE(counter.countRecords(), qint64(1));
            QCOMPARE(r.columnCount(), CsvTextReader::kMaxColumns);
            QVERIFY(r.next());
            QCOMPARE(r.value(0), QStringLiteral("x"));
            // The last allowed column can be asked for and is empty, as only the first field has
            // text.
            QVERIFY(r.value(CsvTextReader::kMaxColumns - 1).isEmpty());
            QVERIFY(!r.next());
            QCOMPARE(r.error(), CsvTextReader::Error::None);
            return;
        }
        // -1 marks a count that failed; the records before the bad one are not reported as a
        // partial count.
        QCOMPARE(counter.countRecords(), qint64(-1));
        QCOMPARE(counter.error(), error);
        QCOMPARE(counter.errorRecord(), errorRecord);
        qint64 read = 0;
        while (r.next()) ++read;
        // The records before the bad one are read and none after it: with record 2 too long, one
        // is read and "3,4" is not reached.
        QCOMPARE(read, errorRecord - 1);
        QCOMPARE(r.error(), error);
        QCOMPARE(r.errorRecord(), errorRecord);
        QVERIFY2(r.errorText().startsWith(named), qPrintable(r.errorText()));
    }

    // Records and quoted fields that straddle the reader's blocks come out whole.
    void acrossBlocks()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath("big.csv");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("code,text\r\n");
        // The doubled quote is read as one character, so the value has 70000 + 1 + 10 = 70011
        // characters.
        const QByteArray longText = QByteArray(70000, 'x') + "\"\"" + QByteArray(10, 'y');
        const int n = 3000;
        for (int i = 0; i < n; ++i) {
            // Record 5 is written as 5,"t""5" and must be read as t"5. Record 7 carries the long
            // text instead.
            f.write(QByteArray::number(i) + ",\"" + (i == 7 ? longText : QByteArray("t\"\"") + QByteArray::number(i)) +
                    "\"\r\n");
        }
        f.close();
        CsvTextReader r;
        QVERIFY(r.open(p));
        // Counting runs through the whole file first; the loop below must still start at record 0.
        QCOMPARE(r.countRecords(), qint64(n));
        int i = 0;
        while (r.next()) {
            QCOMPARE(r.value(0), QString::number(i));
            if (i == 7) QCOMPARE(r.value(1).size(), qsizetype(70011));
            else QCOMPARE(r.value(1), QStringLiteral("t\"") + QString::number(i));
            ++i;
        }
        QCOMPARE(r.error(), CsvTextReader::Error::None);
        // Comparing the number read catches a loop that stopped early without an error.
        QCOMPARE(i, n);
        // Rewinding goes back to the first data record, not to the title line: the next value is
        // "0" and not "code".
        QVERIFY(r.rewind());
        QVERIFY(r.next());
        QCOMPARE(r.value(0), QStringLiteral("0"));
    }
};

// The reader needs no windows, so the tests run with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
