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
