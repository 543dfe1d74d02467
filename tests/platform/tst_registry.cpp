#include <QtTest>
#include <QTemporaryDir>
#include "platform/TRegistry.h"

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("KIVUNA_REGISTRY_FILE", (m_dir.path() + "/ORVEK.reg").toLocal8Bit());
    }

    void typesSurviveTheFile()
    {
        TRegistry r;
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", true));
        r.WriteString("GRID_SAVE", "False");
        r.WriteInteger("GRID_COLOR", 14215166);
        r.WriteString("QUOTE", "a \"b\" \\c 日本");
        TRegistry again;
        QVERIFY(again.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
        QCOMPARE(again.ReadString("GRID_SAVE"), QString("False"));
        QCOMPARE(again.ReadInteger("GRID_COLOR"), 14215166);
        QCOMPARE(again.ReadString("QUOTE"), QString("a \"b\" \\c 日本"));
        QCOMPARE(again.ReadString("MISSING"), QString());
        QVERIFY(!again.ValueExists("MISSING"));
        QVERIFY_THROWS_EXCEPTION(RegistryError, again.ReadInteger("GRID_SAVE"));
        QVERIFY_THROWS_EXCEPTION(RegistryError, again.ReadString("GRID_COLOR"));
        QVERIFY_THROWS_EXCEPTION(RegistryError, again.ReadInteger("MISSING"));
    }

    // Every text comes back as written, whatever it holds; a value the file
    // cannot keep on its line must not fall back to the default.
    void everyTextRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed") << QStringLiteral("一行目\n二行目");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("lone CR") << QStringLiteral("a\rb");
        QTest::newRow("only breaks") << QStringLiteral("\n\n");
        QTest::newRow("tab and controls") << QStringLiteral("a\tb") + QChar(0x01) + QChar(0x1f) + QChar(0x7f);
        QTest::newRow("unicode separators") << QStringLiteral("a") + QChar(0x2028) + QChar(0x2029) + QChar(0x85);
        QTest::newRow("escapes spelt out") << QStringLiteral("C:\\new\\table\\u0041 \\\"n\\");
        QTest::newRow("quotes at the ends") << QStringLiteral("\"x\"");
        QTest::newRow("spaces at the ends") << QStringLiteral("  x  ");
        QTest::newRow("outside the BMP") << QStringLiteral("𠮷😀");
        QTest::newRow("section-like") << QStringLiteral("\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\"");
    }
    void everyTextRoundTrips()
    {
        QFETCH(QString, value);
        {
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Round", true));
            r.WriteString("V", value);
            r.WriteString(QStringLiteral("name\nwith break"), value);
            r.WriteString("After", "kept");
        }
        TRegistry again;
        QVERIFY(again.OpenKey("\\Software\\Velhanko\\ORVEK\\Round", false));
        QVERIFY(again.ValueExists("V"));
        QCOMPARE(again.ReadString("V"), value);
        QCOMPARE(again.ReadString(QStringLiteral("name\nwith break")), value);
        QCOMPARE(again.ReadString("After"), QStringLiteral("kept"));
        QVERIFY(!again.KeyExists("X"));
    }

    void missingKeyWithoutCreate()
    {
        TRegistry r;
        QVERIFY(!r.OpenKey("\\Software\\Nothing", false));
        QVERIFY(r.OpenKey("\\Software\\Nothing", true));
        QVERIFY(r.KeyExists("Software\\Nothing"));
        QVERIFY(r.DeleteKey("\\Software\\Nothing"));
        QVERIFY(!r.KeyExists("Software\\Nothing"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
