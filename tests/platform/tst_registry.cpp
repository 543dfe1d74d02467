#include <QtTest>
#include <QStringEncoder>
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <QTemporaryDir>
#include "platform/TRegistry.h"

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QByteArray kPathFile("Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n\"FirstTime\"=\"False\"\n\n"
                           "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\PColor]\n\"ColorA\"=\"E0E1FC\"\n\n"
                           "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n"
                           "\"DB_PATH\"=\"/srv/kivuna/DATA.FDB\"\n\"SAMPLEPath\"=\"/srv/kivuna/SAMPLE.FDB\"\n");

const QByteArray kPathKeyLine("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]");
const QByteArray kNul(1, '\0');

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each test (and data row) on a file in a folder of its own: what a
    // failed one left (a copy, a hold of its file) does not reach the next.
    void init()
    {
        const QString folder = m_dir.path() + QStringLiteral("/%1").arg(++m_run);
        QVERIFY(QDir().mkpath(folder));
        qputenv("KIVUNA_REGISTRY_FILE", (folder + "/ORVEK.reg").toLocal8Bit());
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

    // A file cut off while it was written (or mangled by hand): what cannot
    // be read is named, reading it fails instead of giving a shorter text or
    // number, and its line stays in the file as it was when other values are
    // written, until the value itself is written anew.
    void unreadableLinesAreNamedAndKept_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        const QString path = QStringLiteral("\\Software\\Velhanko\\ORVEK\\Path");
        QTest::newRow("text cut inside") << QStringLiteral("\"DB_PATH\"=\"/home/shop/da") << "DB_PATH"
                                         << QStringList{path + "\\DB_PATH"};
        QTest::newRow("cut after an escaped quote") << QStringLiteral("\"DB_PATH\"=\"a \\\"b\\\"") << "DB_PATH"
                                                    << QStringList{path + "\\DB_PATH"};
        QTest::newRow("cut inside an escape") << QStringLiteral("\"DB_PATH\"=\"C:\\") << "DB_PATH"
                                              << QStringList{path + "\\DB_PATH"};
        QTest::newRow("integer cut") << QStringLiteral("\"BackUpCount\"=dword:0000") << "BackUpCount"
                                     << QStringList{path + "\\BackUpCount"};
        QTest::newRow("cut before the value") << QStringLiteral("\"DB_PATH\"=") << "DB_PATH"
                                              << QStringList{path + "\\DB_PATH"};
        QTest::newRow("name cut") << QStringLiteral("\"DB_PA") << "" << QStringList{path};
        QTest::newRow("key line cut") << QStringLiteral("[HKEY_CURRENT_USER\\Softw") << ""
                                      << QStringList{QStringLiteral("（キーの外）")};
    }
    void unreadableLinesAreNamedAndKept()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        const QString key = QStringLiteral("\\Software\\Velhanko\\ORVEK\\Path");
        {
            QFile f(TRegistry::storeFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n"
                     "\"SV_IP1\"=\"127\"\n" + line).toUtf8());
        }
        QCOMPARE(TRegistry::UnreadableEntries(), entries);
        TRegistry r;
        QVERIFY(r.OpenKey(key, false));
        QCOMPARE(r.ReadString("SV_IP1"), QStringLiteral("127"));
        if (!name.isEmpty()) {
            QVERIFY(r.ValueExists(name));
            QVERIFY(r.ValueUnreadable(name));
            QVERIFY_THROWS_EXCEPTION(RegistryError, r.ReadString(name));
            QVERIFY_THROWS_EXCEPTION(RegistryError, r.ReadInteger(name));
        }
        // Another value written: the line is kept as it was.
        r.WriteString("SV_IP2", "0");
        QCOMPARE(TRegistry::UnreadableEntries(), entries);
        {
            QFile f(TRegistry::storeFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(f.readAll()).split('\n').contains(line));
        }
        QCOMPARE(r.ReadString("SV_IP2"), QStringLiteral("0"));
        if (!name.isEmpty()) {
            // The value written anew replaces the line.
            r.WriteString(name, "/srv/DATA.FDB");
            QCOMPARE(r.ReadString(name), QStringLiteral("/srv/DATA.FDB"));
            QCOMPARE(TRegistry::UnreadableEntries(), QStringList());
        }
    }

    // A byte-order mark at the start of a later line (two files joined, a
    // block pasted from a file saved with one) is skipped as the file's own
    // is: the key line after it opens that key, a value line after it is
    // read, and no value is taken for the key before. Written anew, the
    // values stay under their key.
    void byteOrderMarkAtTheStartOfALine()
    {
        {
            QFile f(TRegistry::storeFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n\"FirstTime\"=\"False\"\n\n"
                    "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n"
                    "\"DB_PATH\"=\"/srv/kivuna/DATA.FDB\"\n\xEF\xBB\xBF\"SV_IP1\"=\"192\"\n");
        }
        QCOMPARE(TRegistry::UnreadableEntries(), QStringList());
        TRegistry r;
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
        QCOMPARE(r.GetValueNames(), QStringList{"FirstTime"});
        r.WriteString("DataSelectFlg", "False");
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", false));
        QCOMPARE(r.ReadString("DB_PATH"), QStringLiteral("/srv/kivuna/DATA.FDB"));
        QCOMPARE(r.ReadString("SV_IP1"), QStringLiteral("192"));
        QFile f(TRegistry::storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        QVERIFY2(file.contains("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n"
                               "\"DB_PATH\"=\"/srv/kivuna/DATA.FDB\"\n\"SV_IP1\"=\"192\"\n"),
                 file.constData());
    }

    // Bytes that are no text (stray bytes from a copy or a disk, a line the
    // program once wrote back with the replacement character): the key or
    // value is named, nothing under a key that cannot be read is taken for
    // another key's value, and the bytes are written back byte for byte when
    // the file is written anew.
    void undecodableBytesAreNamedAndKept_data()
    {
        QTest::addColumn<QByteArray>("pathKeyLine");
        QTest::addColumn<QByteArray>("dbPathLine");
        QTest::addColumn<bool>("pathKeyReadable");
        QTest::addColumn<QStringList>("entries");
        const QByteArray keyLine("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]");
        const QByteArray dbPath("\"DB_PATH\"=\"/srv/kivuna/DATA.FDB\"");
        const QString path = QStringLiteral("\\Software\\Velhanko\\ORVEK\\Path");
        const QString valuesLost = QStringLiteral("（キーの名前を読み込めません。このキーの値 DB_PATH、SV_PASSWORD は使いません）");
        QTest::newRow("stray bytes in the key line")
            << QByteArray("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORV\xff\xfe" "EK\\Path]") << dbPath << false
            << QStringList{QStringLiteral("\\Software\\Velhanko\\ORV<FF><FE>EK\\Path") + valuesLost};
        QTest::newRow("key line written back with the replacement character")
            << QByteArray("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORV\xef\xbf\xbd" "EK\\Path]") << dbPath << false
            << QStringList{QStringLiteral("\\Software\\Velhanko\\ORV<EF><BF><BD>EK\\Path") + valuesLost};
        QTest::newRow("invalid bytes inside a value")
            << keyLine << QByteArrayLiteral("\"DB_PATH\"=\"/srv/kivuna/DA\xe9\x00TA.FDB\"") << true
            << QStringList{path + "\\DB_PATH"};
        QTest::newRow("a NUL inside a value") << keyLine << QByteArrayLiteral("\"DB_PATH\"=\"/srv/\x00/DATA.FDB\"") << true
                                              << QStringList{path + "\\DB_PATH"};
        QTest::newRow("invalid bytes in a value's name") << keyLine << QByteArray("\"DB_\xc3(PATH\"=\"/srv\"") << true
                                                         << QStringList{path};
    }
    void undecodableBytesAreNamedAndKept()
    {
        QFETCH(QByteArray, pathKeyLine);
        QFETCH(QByteArray, dbPathLine);
        QFETCH(bool, pathKeyReadable);
        QFETCH(QStringList, entries);
        const QString key = QStringLiteral("\\Software\\Velhanko\\ORVEK\\Path");
        const QByteArray block = pathKeyLine + "\n" + dbPathLine + "\n\"SV_PASSWORD\"=\"pw\"\n";
        {
            QFile f(TRegistry::storeFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n"
                    "\"FirstTime\"=\"False\"\n\n" + block);
        }
        QCOMPARE(TRegistry::UnreadableEntries(), entries);
        TRegistry r;
        QCOMPARE(r.OpenKey(key, false), pathKeyReadable);
        QVERIFY(r.OpenKey(key, true));
        // Nothing of the damaged line reads as a value, and nothing under a
        // key line that cannot be read is taken for a value of the key.
        QCOMPARE(r.ValueExists("SV_PASSWORD"), pathKeyReadable);
        if (r.ValueExists("DB_PATH")) QVERIFY_THROWS_EXCEPTION(RegistryError, r.ReadString("DB_PATH"));
        // The file written anew: the damaged bytes are there as they were.
        r.WriteString("SV_IP1", "127");
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
        r.WriteString("FirstTime", "True");
        QCOMPARE(TRegistry::UnreadableEntries(), entries);
        QFile f(TRegistry::storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        QVERIFY2(file.contains(pathKeyReadable ? dbPathLine + "\n" : block), file.constData());
        QCOMPARE(file.count("\xef\xbf\xbd"), block.count("\xef\xbf\xbd"));
        QCOMPARE(r.ReadString("FirstTime"), QStringLiteral("True"));
    }

    // A settings file in the form an editor or a Windows tool saves it:
    // every value reads as it was meant, and the form is named.
    void otherFormsAreReadAndNamed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<bool>("readable");
        auto utf16 = [](QStringConverter::Encoding e, const QByteArray &utf8, bool bom) {
            QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(enc.encode(QString::fromUtf8(utf8)));
        };
        QByteArray crlf = kPathFile;
        crlf.replace("\n", "\r\n");
        QByteArray cr = kPathFile;
        cr.replace('\n', '\r');
        QByteArray mixed = kPathFile;
        mixed.replace("\"FirstTime\"=\"False\"\n", "\"FirstTime\"=\"False\"\r\n");
        QTest::newRow("the program's own") << kPathFile << QStringList() << true;
        QTest::newRow("UTF-16 LE with a byte-order mark, CR+LF")
            << utf16(QStringConverter::Utf16LE, crlf, true) << QStringList{"文字コードが UTF-16LE です", "改行が CR+LF です"}
            << true;
        QTest::newRow("UTF-16 BE with a byte-order mark")
            << utf16(QStringConverter::Utf16BE, kPathFile, true) << QStringList{"文字コードが UTF-16BE です"} << true;
        QTest::newRow("UTF-16 LE without a byte-order mark")
            << utf16(QStringConverter::Utf16LE, kPathFile, false) << QStringList{"文字コードが UTF-16LE です"} << true;
        QTest::newRow("CR alone") << cr << QStringList{"改行が CR です"} << true;
        QTest::newRow("CR+LF") << crlf << QStringList{"改行が CR+LF です"} << true;
        QTest::newRow("LF and CR+LF mixed") << mixed << QStringList{"改行に LF と CR+LF が混ざっています"} << true;
        QTest::newRow("emptied") << QByteArray("") << QStringList{"ファイルが空です（0 バイト）"} << false;
    }
    void otherFormsAreReadAndNamed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, problems);
        QFETCH(bool, readable);
        writeBytes(TRegistry::storeFile(), bytes);
        QCOMPARE(TRegistry::FormProblems(), problems);
        QCOMPARE(TRegistry::UnreadableEntries(), QStringList());
        TRegistry r;
        QCOMPARE(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", false), readable);
        if (!readable) return;
        QCOMPARE(r.ReadString("DB_PATH"), QStringLiteral("/srv/kivuna/DATA.FDB"));
        QCOMPARE(r.ReadString("SAMPLEPath"), QStringLiteral("/srv/kivuna/SAMPLE.FDB"));
        QCOMPARE(r.GetValueNames().size(), 2);
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
        QCOMPARE(r.ReadString("FirstTime"), QStringLiteral("False"));
    }

    // Stray bytes beside the brackets of a key line (a NUL a disk left
    // before the "["): the line is still the key's line and the key is
    // named as damaged, but its values are used, and the line with its
    // stray bytes is written back as it was when another value is written.
    void strayBytesBesideAKeyLine_data()
    {
        QTest::addColumn<QByteArray>("keyLine");
        QTest::addColumn<QString>("entry");
        const QString path = QStringLiteral("\\Software\\Velhanko\\ORVEK\\Path");
        QTest::newRow("NUL before") << kNul + kPathKeyLine
                                    << path + QStringLiteral("（キーの行に文字でないバイト <00> があります）");
        QTest::newRow("NUL after") << kPathKeyLine + kNul
                                   << path + QStringLiteral("（キーの行に文字でないバイト <00> があります）");
        QTest::newRow("control byte before") << "\x01" + kPathKeyLine
                                             << path + QStringLiteral("（キーの行に文字でないバイト <01> があります）");
    }
    void strayBytesBesideAKeyLine()
    {
        QFETCH(QByteArray, keyLine);
        QFETCH(QString, entry);
        QByteArray bytes = kPathFile;
        bytes.replace(kPathKeyLine, keyLine);
        writeBytes(TRegistry::storeFile(), bytes);
        QCOMPARE(TRegistry::UnreadableEntries(), QStringList{entry});
        TRegistry r;
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\PColor", false));
        QCOMPARE(r.GetValueNames(), QStringList{"ColorA"});
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", false));
        QCOMPARE(r.ReadString("DB_PATH"), QStringLiteral("/srv/kivuna/DATA.FDB"));
        QCOMPARE(r.ReadString("SAMPLEPath"), QStringLiteral("/srv/kivuna/SAMPLE.FDB"));
        r.WriteString("SV_IP1", "10");
        const QByteArray written = fileBytes(TRegistry::storeFile());
        QVERIFY2(written.contains("\n" + keyLine + "\n\"DB_PATH\"=\"/srv/kivuna/DATA.FDB\"\n"), written.constData());
        QCOMPARE(written.count(kPathKeyLine), 1);
        QCOMPARE(TRegistry::UnreadableEntries(), QStringList{entry});
        QCOMPARE(r.ReadString("SV_IP1"), QStringLiteral("10"));
    }

    // A held file is not written, whatever changes: a key made, a value
    // written or deleted, a key deleted. Every read sees the changes. A
    // batch committed writes the held file whole in the program's own form,
    // without what could not be read, and keeps the old file beside it byte
    // for byte; the hold ends and later writes go to the file.
    void heldFileIsWrittenOnlyByACommit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lost");   // unreadable places a commit leaves out
        QByteArray nul = kPathFile;
        nul.replace(kPathKeyLine, kNul + kPathKeyLine);
        QByteArray cr = kPathFile;
        cr.replace('\n', '\r');
        QTest::newRow("NUL before a key line") << nul << QStringList();
        QTest::newRow("CR line ends") << cr << QStringList();
        QTest::newRow("value cut") << kPathFile + "\"SV_IP1\"=\"19" << QStringList{"SV_IP1"};
        QTest::newRow("emptied") << QByteArray() << QStringList();
    }
    void heldFileIsWrittenOnlyByACommit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lost);
        const QString file = TRegistry::storeFile();
        writeBytes(file, bytes);
        TRegistry::Hold();
        QVERIFY(TRegistry::Held());
        {
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Fmain", true));
            r.WriteInteger("Width", 800);
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", true));
            r.WriteString("DataSelectFlg", "False");
            r.DeleteValue("FirstTime");
            r.DeleteKey("\\Software\\Velhanko\\ORVEK\\PColor");
            QCOMPARE(fileBytes(file), bytes);
            QCOMPARE(r.ReadString("DataSelectFlg"), QStringLiteral("False"));
            QVERIFY(!r.ValueExists("FirstTime"));
            QVERIFY(!r.KeyExists("\\Software\\Velhanko\\ORVEK\\PColor"));
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Fmain", false));
            QCOMPARE(r.ReadInteger("Width"), 800);
        }
        // A batch dropped changes nothing, not even what it wrote in memory.
        {
            TRegistry::Batch batch;
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", true));
            r.WriteString("AUTO_LIST", "False");
        }
        QVERIFY(TRegistry::Held());
        QCOMPARE(fileBytes(file), bytes);
        {
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
            QVERIFY(!r.ValueExists("AUTO_LIST"));
        }

        QString kept;
        {
            TRegistry::Batch batch;
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", true));
            r.WriteString("SHOW_HINT", "False");
            kept = batch.commit();
        }
        QVERIFY(!TRegistry::Held());
        QVERIFY(kept.startsWith(file + '.'));
        QVERIFY(kept.endsWith(QStringLiteral(".bak")));
        QCOMPARE(fileBytes(kept), bytes);
        const QByteArray written = fileBytes(file);
        QVERIFY2(written.startsWith("Windows Registry Editor Version 5.00\n"), written.constData());
        QVERIFY2(!written.contains('\r') && !written.contains('\0'), written.constData());
        QCOMPARE(TRegistry::FormProblems(), QStringList());
        QCOMPARE(TRegistry::UnreadableEntries(), QStringList());
        TRegistry r;
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
        QCOMPARE(r.ReadString("SHOW_HINT"), QStringLiteral("False"));
        QCOMPARE(r.ReadString("DataSelectFlg"), QStringLiteral("False"));
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Fmain", false));
        QCOMPARE(r.ReadInteger("Width"), 800);
        for (const QString &name : {QStringLiteral("DB_PATH"), QStringLiteral("SAMPLEPath"), QStringLiteral("SV_IP1")}) {
            const bool there = bytes.contains(name.toUtf8()) && !lost.contains(name);
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", true));
            QCOMPARE(r.ValueExists(name), there);
        }
        // Written to the file from now on.
        r.WriteString("SV_IP2", "0");
        QVERIFY(fileBytes(file).contains("\"SV_IP2\"=\"0\"\n"));
    }

    // A batch on a file that is not held writes its changes as one file,
    // and nothing when nothing changed.
    void batchWritesOnce()
    {
        const QString file = TRegistry::storeFile();
        writeBytes(file, kPathFile);
        {
            TRegistry::Batch batch;
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", false));
            QCOMPARE(r.ReadString("DB_PATH"), QStringLiteral("/srv/kivuna/DATA.FDB"));
            QCOMPARE(batch.commit(), QString());
        }
        QCOMPARE(fileBytes(file), kPathFile);
        QString kept = QStringLiteral("x");
        {
            TRegistry::Batch batch;
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", false));
            r.WriteString("SV_IP1", "10");
            r.WriteString("SV_IP2", "1");
            QCOMPARE(fileBytes(file), kPathFile);
            kept = batch.commit();
        }
        QCOMPARE(kept, QString());
        const QByteArray written = fileBytes(file);
        QVERIFY2(written.contains("\"SV_IP1\"=\"10\"\n\"SV_IP2\"=\"1\"\n"), written.constData());
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
    }

    // The disk takes no more (a file size limit stands in for a full disk;
    // root is held to it too): the commit says so, the file stays as it
    // was, no copy is left, and the file stays held with its changes.
    void commitThatCannotWrite()
    {
        const QString file = TRegistry::storeFile();
        writeBytes(file, kPathFile + "\"SV_IP1\"=\"19");
        TRegistry::Hold();
        {
            TRegistry r;
            QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", true));
            r.WriteString("LONG", QString(4000, QLatin1Char('x')));
        }
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        small.rlim_cur = 1024;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString failure;
        {
            TRegistry::Batch batch;
            try {
                batch.commit();
            } catch (const RegistryError &e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(failure.startsWith(QStringLiteral("設定ファイルに書き込めません。\r\n\r\n※") + file + QStringLiteral("\r\n")),
                 qPrintable(failure));
        QCOMPARE(fileBytes(file), kPathFile + "\"SV_IP1\"=\"19");
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
        QVERIFY(TRegistry::Held());
        TRegistry r;
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Kankyo", false));
        QCOMPARE(r.ReadString("LONG").size(), 4000);
        // Room again: the same commit goes through.
        TRegistry::Batch batch;
        batch.commit();
        QVERIFY(fileBytes(file).contains("\"LONG\"="));
    }

    // A file that exists but cannot be read: every call fails with a message
    // that says so (not that it cannot be written), and nothing is written
    // over it.
    void fileThatCannotBeRead_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("no permission to read") << false;
    }
    void fileThatCannotBeRead()
    {
        QFETCH(bool, folder);
        const QString file = TRegistry::storeFile();
        QFile::remove(file);
        if (folder) {
            QVERIFY(QDir().mkpath(file));
        } else {
            if (geteuid() == 0) QSKIP("root reads a file whatever its permissions; the folder row covers root");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Windows Registry Editor Version 5.00\n");
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::Permissions()));
        }
        struct Restore {
            QString file;
            ~Restore()
            {
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QDir(file).removeRecursively();
                QFile::remove(file);
            }
        } restore{file};
        auto failsToRead = [](const std::function<void()> &call) {
            try {
                call();
            } catch (const RegistryError &e) {
                return QString::fromUtf8(e.what()).startsWith(QStringLiteral("設定ファイルを読み込めません。\r\n\r\n※")
                                                              + TRegistry::storeFile());
            }
            return false;
        };
        TRegistry r;
        QVERIFY(failsToRead([&r] { r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", true); }));
        QVERIFY(failsToRead([] { TRegistry::UnreadableEntries(); }));
        QVERIFY(failsToRead([] { TRegistry().KeyExists("\\Software"); }));
        QCOMPARE(QFileInfo(file).isDir(), folder);
        if (!folder) QCOMPARE(QFileInfo(file).size(), qint64(37));
    }

    // The file holds the server's password: after every write only its owner
    // may read it, also when it was readable by others before; the write
    // leaves no temporary file beside it.
    void fileIsTheOwnersOnly()
    {
        const QString file = TRegistry::storeFile();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Windows Registry Editor Version 5.00\n");
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::ReadOther));
        }
        TRegistry r;
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", true));
        r.WriteString("SV_PASSWORD", "s3cret");
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions p = QFile::permissions(file);
        QCOMPARE(p & others, QFileDevice::Permissions());
        QVERIFY(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});

        // A new file as well.
        QVERIFY(QFile::remove(file));
        QVERIFY(r.OpenKey("\\Software\\Velhanko\\ORVEK\\Path", true));
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
    }

private:
    QTemporaryDir m_dir;
    int m_run = 0;
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
