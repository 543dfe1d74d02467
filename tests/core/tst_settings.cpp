/*
 * Tests how TDM_p reads and writes its settings in the registry, and what it derives from them:
 * the database text, the check for a local server and the placement of the main window. Most
 * settings tests store values under kBase, let a new TDM_p read them and compare its members. A
 * TestRegistryFile is renewed around each test function and data row, and the tests rely on it to
 * start with nothing stored. The derived values are mostly tested by setting members or passing
 * arguments directly, without the registry.
 */
#include <QtTest>
#include <limits>

#include "TestSupport.h"
#include "core/DMp.h"
#include "platform/TRegistry.h"

namespace {
// Must be the same root that TDM_p uses; otherwise the stored values would not be found and the
// tests would see defaults.
const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");

// The true passed to OpenKey lets the key be created, as the tests start without any. A failing
// QVERIFY leaves just this helper: the test is marked as failed, but its remaining lines still
// run.
void writeText(const QString &sub, const QString &name, const QString &value)
{
    TRegistry r;
    QVERIFY(r.OpenKey(kBase + '\\' + sub, true));
    r.WriteString(name, value);
}

// Stores a real integer value. The type matters as much as the content, since a number stored
// through writeText is not accepted for an integer setting.
void writeInt(const QString &sub, const QString &name, int value)
{
    TRegistry r;
    QVERIFY(r.OpenKey(kBase + '\\' + sub, true));
    r.WriteInteger(name, value);
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and each data row, so rows of flags() do not
    // see one another's values.
    void init() { m_reg = std::make_unique<TestRegistryFile>(); }
    // Drops the old object before the next init makes a new one. With the assignment in init
    // alone, the new object would be built while the old one still existed.
    void cleanup() { m_reg.reset(); }

    void freshProfileYieldsDefaults()
    {
        TDM_p dm;
        // Spoil the members first: reading must set every one of them.
        dm.AUTO_LIST = false;
        dm.GRID_COLOR = 1;
        dm.SORT_ORDER.clear();
        // The result tells whether this is the first run: it stays true until FirstTime is stored
        // as False.
        QVERIFY(dm.ReadSettings());

        QCOMPARE(dm.DB_PATH, TDM_p::ProgramDir() + "/data/DATA.FDB");
        QCOMPARE(dm.BACKUP_PATH, TDM_p::GetMyDocFolderPath() + "/Velhanko/Kivuna/backup");
        QCOMPARE(dm.GRID_PATH, TDM_p::GetMyDocFolderPath() + "/Velhanko/Kivuna/grids");
        // The address is kept as four separate texts, which DatabaseText joins with dots.
        QCOMPARE(dm.SV_IP1, QString("127"));
        QCOMPARE(dm.SV_IP2, QString("0"));
        QCOMPARE(dm.SV_IP3, QString("0"));
        QCOMPARE(dm.SV_IP4, QString("1"));
        QCOMPARE(dm.SV_NAME, QString("localhost"));
        QCOMPARE(dm.SV_CONNECT, QString("IP"));
        QCOMPARE(dm.SV_PROTOCOL, QString("TCP"));
        QCOMPARE(dm.OS_BIT, QString("32bit"));

        // A flag that is not stored counts as true, so a missing value can never switch something
        // off.
        for (bool f : {dm.AUTO_LIST, dm.GRID_SAVE, dm.SHOW_HINT, dm.AUTO_BACKUP, dm.AUTO_REFRESH,
                       dm.ENTER_KEY_COPY, dm.DataSelectFlg})
            QVERIFY(f);
        // Colours are plain integers with red in the lowest byte and blue in the highest, the
        // reverse of the usual RRGGBB notation.
        QCOMPARE(dm.TITLE_FROM_COLOR, 8421504);
        QCOMPARE(dm.TITLE_COLOR, 5066061);
        QCOMPARE(dm.TITLE_FONT_COLOR, 16777215);
        QCOMPARE(dm.READ_ONLY_COLOR, 15263976);
        QCOMPARE(dm.GRID_COLOR, 14215166);
        QCOMPARE(dm.ENTER_COLOR, 11927032);
        QCOMPARE(dm.SELECT_GRID_BORDER_COLOR, 15247206);
        QCOMPARE(dm.SELECT_GRID_COLOR, 16771281);
        QCOMPARE(dm.APPEND_RECORD_COLOR, 15659007);
        QCOMPARE(dm.BACKUP_COUNT_MAX, 20);
        QCOMPARE(dm.SORT_ORDER, QString("登録順"));
        QCOMPARE(dm.AUTO_BACKUP_DISPLAY, QString("最小化"));
        QCOMPARE(dm.DatabaseText(), "127.0.0.1:" + TDM_p::ProgramDir() + "/data/DATA.FDB");

        // Only DB_PATH is written back; the keys exist now.
        TRegistry r;
        // Opening with false does not create the key, so success proves that ReadSettings made it.
        QVERIFY(r.OpenKey(kBase + "\\Path", false));
        // The exact list shows that the other defaults were used without being stored.
        QCOMPARE(r.GetValueNames(), QStringList{"DB_PATH"});
        QCOMPARE(r.ReadString("DB_PATH"), dm.DB_PATH);
        QVERIFY(r.OpenKey(kBase + "\\Kankyo", false));
        QVERIFY(r.GetValueNames().isEmpty());
        QVERIFY(r.OpenKey(kBase + "\\PColor", false));
        QVERIFY(r.GetValueNames().isEmpty());
    }

    void storedValuesAreRead()
    {
        writeText("Path", "DB_PATH", "/srv/db/DATA.FDB");
        writeText("Path", "BACKUP_PATH", "/tmp/bk");
        writeText("Path", "SV_CONNECT", "NAME");
        writeText("Path", "SV_NAME", "srv1");
        writeText("Path", "SV_IP4", "");   // empty takes the default
        writeText("Kankyo", "GRID_SAVE", "False");
        // This is what makes ReadSettings return false below.
        writeText("Kankyo", "FirstTime", "False");
        writeInt("Kankyo", "BACKUP_COUNT_MAX", 5);
        writeInt("Kankyo", "ENTER_COLOR", 0x00FF00);
        writeText("Kankyo", "SORT_ORDER", "コードNo順");
        // An empty text counts as not stored here too, so the default 最小化 is expected.
        writeText("Kankyo", "AUTO_BACKUP_DISPLAY", "");
        TDM_p dm;
        QVERIFY(!dm.ReadSettings());
        QCOMPARE(dm.DB_PATH, QString("/srv/db/DATA.FDB"));
        QCOMPARE(dm.BACKUP_PATH, QString("/tmp/bk"));
        QCOMPARE(dm.SV_IP4, QString("1"));
        QVERIFY(!dm.GRID_SAVE);
        // AUTO_LIST was not stored. It keeps its default although GRID_SAVE under the same key is
        // False.
        QVERIFY(dm.AUTO_LIST);
        QCOMPARE(dm.BACKUP_COUNT_MAX, 5);
        QCOMPARE(dm.ENTER_COLOR, 0x00FF00);
        QCOMPARE(dm.SORT_ORDER, QString("コードNo順"));
        QCOMPARE(dm.AUTO_BACKUP_DISPLAY, QString("最小化"));
        // With SV_CONNECT set to NAME the server name is used, and the address parts play no part.
        QCOMPARE(dm.DatabaseText(), QString("srv1:/srv/db/DATA.FDB"));
    }

    void mistypedValuesTakeDefaults()
    {
        writeText("Kankyo", "GRID_COLOR", "14215166x");
        // Digits stored as text are not converted: the expected result is the default 20, not 7.
        writeText("Kankyo", "BACKUP_COUNT_MAX", "7");
        writeInt("Path", "SV_NAME", 5);   // an integer where a text belongs
        TDM_p dm;
        dm.ReadSettings();
        QCOMPARE(dm.GRID_COLOR, 14215166);
        QCOMPARE(dm.BACKUP_COUNT_MAX, 20);
        QCOMPARE(dm.SV_NAME, QString("localhost"));
    }

    void flags_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        // The word false is recognised in any of these spellings, whatever the case.
        QTest::newRow("false") << "false" << false;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("true") << "true" << true;
        // Empty text acts like a missing flag and gives true.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("-1") << "-1" << true;
        // Numbers are judged by value, not by spelling, so 0.0 is as false as 0, while -1 is true.
        QTest::newRow("0.0") << "0.0" << false;
        // Text that is neither the word false nor a number counts as true.
        QTest::newRow("other text") << "いいえ" << true;
    }
    void flags()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        writeText("Kankyo", "AUTO_BACKUP", stored);
        TDM_p dm;
        dm.ReadSettings();
        QCOMPARE(dm.AUTO_BACKUP, expected);
        // The static function has to agree with the route through the registry, so both are held
        // to one table.
        QCOMPARE(TDM_p::FlagValue(stored), expected);
    }

    // Flags are more lenient than the other settings: a stored integer is accepted in place of
    // text, with 0 as false and anything else, such as 3, as true.
    void integerFlagCountsAsNumber()
    {
        writeInt("Kankyo", "SHOW_HINT", 0);
        writeInt("Kankyo", "AUTO_LIST", 3);
        TDM_p dm;
        dm.ReadSettings();
        QVERIFY(!dm.SHOW_HINT);
        QVERIFY(dm.AUTO_LIST);
    }

    void flagWriterAndFirstTime()
    {
        TDM_p dm;
        QVERIFY(dm.ReadSettings());
        // A second true shows that ReadSettings does not clear the mark itself; that takes the
        // call to ClearFirstTime.
        QVERIFY(dm.ReadSettings());   // reading alone keeps the mark
        dm.ClearFirstTime();
        QVERIFY(!dm.ReadSettings());
        // This reader stays open on the key while dm writes through its own access, so the checks
        // below also show that new values are visible at once.
        TRegistry r;
        QVERIFY(r.OpenKey(kBase + "\\Kankyo", false));
        QCOMPARE(r.ReadString("FirstTime"), QString("False"));

        // Flags are written as the texts False and True, not as integers, which is the form the
        // reading side is tested with.
        dm.WriteFlag("Kankyo", "GRID_SAVE", false);
        QCOMPARE(r.ReadString("GRID_SAVE"), QString("False"));
        QVERIFY(!dm.ReadFlag("Kankyo", "GRID_SAVE"));
        dm.WriteFlag("Kankyo", "GRID_SAVE", true);
        QCOMPARE(r.ReadString("GRID_SAVE"), QString("True"));
        // Neither the key nor the value exists, and the flag still reads as true. The integer
        // reader below returns the fallback passed to it.
        QVERIFY(dm.ReadFlag("Other", "MISSING"));
        QCOMPARE(dm.ReadIntegerOr("F_graph_size", "YOKO", 20), 20);
    }

    void customColors()
    {
        writeText("PColor", "ColorC", "123456");
        // An empty entry does not blank the colour; ColorD falls back to E1FFE2.
        writeText("PColor", "ColorD", "");
        TDM_p dm;
        dm.ReadSettings();
        // Sixteen entries from ColorA to ColorP in fixed order. The order matters, because the
        // check below picks ColorH by its index 7 and skips the seven characters of its name and
        // equals sign.
        const QStringList expected{"ColorA=E0E1FC", "ColorB=FDE3E1", "ColorC=123456", "ColorD=E1FFE2",
                                   "ColorE=B5FDF8", "ColorF=DFDFDF", "ColorG=E4FEE0", "ColorH=D8E7FE",
                                   "ColorI=FFFFFF", "ColorJ=FFFFFF", "ColorK=FFFFFF", "ColorL=FFFFFF",
                                   "ColorM=FFFFFF", "ColorN=FFFFFF", "ColorO=FFFFFF", "ColorP=FFFFFF"};
        QCOMPARE(dm.CustomColors, expected);
        // The default grid colour is the eighth entry as a colour reference.
        QCOMPARE(dm.CustomColors.at(7).mid(7).toInt(nullptr, 16), dm.GRID_COLOR);
        // 14215166 is D8E7FE in hexadecimal. Its lowest byte FE is red, E7 is green and D8 is
        // blue, so the parts appear reversed in the QColor. The next line checks the way back.
        QCOMPARE(TDM_p::toColor(dm.GRID_COLOR), QColor(0xFE, 0xE7, 0xD8));
        QCOMPARE(TDM_p::toColorRef(QColor(0xFE, 0xE7, 0xD8)), 14215166);
    }

    void databaseText_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("TCP IP") << "TCP" << "IP" << "srv" << "/db/DATA.FDB" << "192.168.0.10:/db/DATA.FDB";
        QTest::newRow("TCP NAME") << "TCP" << "NAME" << "srv" << "/db/DATA.FDB" << "srv:/db/DATA.FDB";
        // The comparison is exact: ip in small letters is not IP, so the server name is used.
        QTest::newRow("TCP other") << "TCP" << "ip" << "srv" << "/db/DATA.FDB" << "srv:/db/DATA.FDB";
        // The pipe form is two backslashes, the server, one backslash and the path; they appear
        // doubled here because of the C++ escapes.
        QTest::newRow("pipe IP") << "NamedPipe" << "IP" << "srv" << "D:\\db\\DATA.FDB"
                                 << "\\\\192.168.0.10\\D:\\db\\DATA.FDB";
        QTest::newRow("pipe NAME") << "NamedPipe" << "NAME" << "SRV1" << "D:\\db\\DATA.FDB"
                                   << "\\\\SRV1\\D:\\db\\DATA.FDB";
        // Any protocol other than exactly TCP takes the pipe form, even one that differs just in
        // case.
        QTest::newRow("lower tcp is a pipe") << "tcp" << "NAME" << "SRV1" << "/db" << "\\\\SRV1\\/db";
    }
    void databaseText()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, connect);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        TDM_p dm;
        // Members are set by hand and ReadSettings is not called, as it would replace them with
        // stored values or defaults.
        dm.SV_PROTOCOL = protocol;
        dm.SV_CONNECT = connect;
        dm.SV_NAME = name;
        dm.SV_IP1 = "192";
        dm.SV_IP2 = "168";
        dm.SV_IP3 = "0";
        dm.SV_IP4 = "10";
        dm.DB_PATH = path;
        QCOMPARE(dm.DatabaseText(), expected);
    }

    void serverIsThisMachine_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QStringList>("ip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("127.0.0.1") << "IP" << QStringList{"127", "0", "0", "1"} << "srv" << true;
        // The last part of the address does not matter once the first three are 127, 0 and 0.
        QTest::newRow("127.0.0.5") << "IP" << QStringList{"127", "0", "0", "5"} << "srv" << true;
        // With IP the name is ignored, so localhost does not help a foreign address.
        QTest::newRow("192.168.0.10") << "IP" << QStringList{"192", "168", "0", "10"} << "localhost" << false;
        // The third part has to be 0 as well, so this address is not taken for the local machine.
        QTest::newRow("127.0.1.1") << "IP" << QStringList{"127", "0", "1", "1"} << "localhost" << false;
        QTest::newRow("localhost") << "NAME" << QStringList{"192", "168", "0", "10"} << "localhost" << true;
        QTest::newRow("LOCALHOST") << "NAME" << QStringList{"127", "0", "0", "1"} << "LOCALHOST" << false;
        QTest::newRow("srv1") << "NAME" << QStringList{"127", "0", "0", "1"} << "srv1" << false;
    }
    void serverIsThisMachine()
    {
        QFETCH(QString, connect);
        QFETCH(QStringList, ip);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        TDM_p dm;
        dm.SV_CONNECT = connect;
        // The row's list must hold four parts, since it is indexed without a check.
        dm.SV_IP1 = ip[0];
        dm.SV_IP2 = ip[1];
        dm.SV_IP3 = ip[2];
        dm.SV_IP4 = ip[3];
        dm.SV_NAME = name;
        QCOMPARE(dm.ServerIsThisMachine(), expected);
    }

    void firstPlacement_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("expected");
        // An area wider than 1024 or higher than 768 gives a fixed window of 1024 x 748 in the top
        // left corner; otherwise the window fills the area.
        QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << QRect(0, 0, 1024, 748);
        QTest::newRow("1024x738") << QRect(0, 0, 1024, 738) << QRect(0, 0, 1024, 738);
        // A height of 768 is still within the limit, so the window takes the area as it is,
        // including its offset of 60.
        QTest::newRow("task bar left") << QRect(60, 0, 964, 768) << QRect(60, 0, 964, 768);
        // One side over its limit is enough. The fixed height of 748 is kept even though this area
        // is just 700 high.
        QTest::newRow("1025 wide") << QRect(0, 0, 1025, 700) << QRect(0, 0, 1024, 748);
        QTest::newRow("769 high") << QRect(0, 0, 800, 769) << QRect(0, 0, 1024, 748);
    }
    void firstPlacement()
    {
        QFETCH(QRect, workArea);
        QFETCH(QRect, expected);
        QCOMPARE(TDM_p::FirstPlacement(workArea), expected);
        TDM_p dm;
        // On a first run Placement must give the same rectangle, without fitting it to the area
        // afterwards.
        QCOMPARE(dm.Placement(true, workArea), expected);
    }

    // A stored placement is brought wholly onto the available area; sizes
    // that are not positive take the fallback's, larger ones the area's.
    void fitPlacement_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1280, 1024);
        QTest::newRow("inside") << 10 << 20 << 900 << 700 << screen << QRect(10, 20, 900, 700);
        // The window moves back and keeps its size: 1280 - 900 = 380 and 1024 - 700 = 324.
        QTest::newRow("beyond right and bottom") << 3000 << 2000 << 900 << 700 << screen << QRect(380, 324, 900, 700);
        QTest::newRow("left of and above") << -500 << -300 << 900 << 700 << screen << QRect(0, 0, 900, 700);
        QTest::newRow("partly beyond the right") << 1000 << 100 << 900 << 700 << screen << QRect(380, 100, 900, 700);
        QTest::newRow("negative size") << 10 << 20 << -5 << -5 << screen << QRect(10, 20, 1024, 748);
        // Width and height are judged separately: the missing width becomes 1024 while the valid
        // height 700 stays.
        QTest::newRow("no width") << 10 << 20 << 0 << 700 << screen << QRect(10, 20, 1024, 700);
        QTest::newRow("absurd size") << 0 << 0 << 100000 << 100000 << screen << screen;
        // Adding the width to the largest int would overflow, so the limits have to be worked out
        // without that sum or in a wider type.
        QTest::newRow("integer limits") << std::numeric_limits<int>::max() << std::numeric_limits<int>::min() << 900
                                        << 700 << screen << QRect(380, 0, 900, 700);
        // The bounds are the edges of the area, not zero, so a left of 0 moves to 60.
        QTest::newRow("task bar on the left") << 0 << 0 << 900 << 700 << QRect(60, 0, 964, 768) << QRect(60, 0, 900, 700);
        // A position past the first screen is valid if the area covers it: 1300 to 2200 lies
        // within 1280 to 3200.
        QTest::newRow("second screen") << 1300 << 10 << 900 << 700 << QRect(1280, 0, 1920, 1080)
                                       << QRect(1300, 10, 900, 700);
    }
    void fitPlacement()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, area);
        // QTEST fetches the expected column itself, which is why it has no QFETCH above. The QSize
        // is the fallback for sizes that are not positive.
        QTEST(TDM_p::FitPlacement(left, top, width, height, QSize(1024, 748), area), "expected");
    }

    void storedPlacement()
    {
        TDM_p dm;
        QCOMPARE(dm.StoredPlacement(), QRect(0, 0, 1024, 748));   // nothing stored
        writeInt("Fmain", "Left", 10);
        writeInt("Fmain", "Top", 20);
        writeInt("Fmain", "Width", 900);
        // The four numbers count as one unit. With one missing or of the wrong type, the three
        // good ones are ignored too and the whole default is returned.
        QCOMPARE(dm.StoredPlacement(), QRect(0, 0, 1024, 748));   // Height missing
        writeText("Fmain", "Height", "700");
        QCOMPARE(dm.StoredPlacement(), QRect(0, 0, 1024, 748));   // Height of the wrong type
        writeInt("Fmain", "Height", 700);
        // The stored window state does not affect the rectangle.
        writeText("Fmain", "State", "wsMaximized");
        QCOMPARE(dm.StoredPlacement(), QRect(10, 20, 900, 700));
        QCOMPARE(dm.Placement(false, QRect(0, 0, 1280, 1024)), QRect(10, 20, 900, 700));
        writeInt("Fmain", "Left", 3000);
        // StoredPlacement returns the values as stored, even off the screen. Placement is the step
        // that brings them onto the area, here from 3000 to 1280 - 900 = 380.
        QCOMPARE(dm.StoredPlacement(), QRect(3000, 20, 900, 700));
        QCOMPARE(dm.Placement(false, QRect(0, 0, 1280, 1024)), QRect(380, 20, 900, 700));
    }

private:
    // Set by init and released by cleanup, so it exists for exactly the time a test function or
    // row runs.
    std::unique_ptr<TestRegistryFile> m_reg;
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
