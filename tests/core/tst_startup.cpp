// Start-up: connection failures and what the user is told, the first-run
// mark, the main window's placement and the splash window.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStringEncoder>
#include <QtTest>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>

#include "MountSpace.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Fdata_change.h"
#include "core/Fkankyo.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"
#include "core/Fsplash.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"
#include "WindowKinds.h"

namespace {

const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");

const QString kServiceQuestion = QStringLiteral("データベースと接続できません。\n\nサービス確認ツールを起動しますか?");
const QString kChecklist = QStringLiteral(
    "サーバと接続できません。\n\n以下の点を確認してください。\n\n"
    "　①　サーバが起動しているか。\n"
    "　②　ネットワークが物理的に切断されていないか。\n"
    "　③　ファイアウォールでポートの3050番が塞がれていないか。\n"
    "　④　アプリケーションの環境設定に正しい接続情報が登録されているか。");

void writeValues(const QString &key, const QMap<QString, QVariant> &values)
{
    TRegistry r;
    r.OpenKey(kBase + key, true);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() == QMetaType::Int) r.WriteInteger(it.key(), it.value().toInt());
        else r.WriteString(it.key(), it.value().toString());
    }
}

QString readText(const QString &key, const QString &name)
{
    TRegistry r;
    r.OpenKey(kBase + key, true);
    return r.ReadString(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes as the file path, in place of what it held.
bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every message box, answering No to a question.
struct Boxes {
    struct Box {
        Prompter::Kind kind;
        QString text;
    };
    QList<Box> shown;
    Boxes()
    {
        Prompter::setScript([this](Prompter::Kind k, const QString &t, Prompter::Buttons b) {
            shown << Box{k, t};
            return b == Prompter::YesNo ? Prompter::AnswerNo : Prompter::AnswerOk;
        });
    }
    ~Boxes() { Prompter::clearScript(); }
};

// One start of the program's core: settings module and main window.
struct Start {
    Start() { DM_p = new TDM_p; }
    ~Start()
    {
        delete F_main;
        delete DM_p;
    }
    TF_main *run()
    {
        new TF_main;
        return F_main;
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Timing::setScale(0);
        UseProgramWindowKinds();
    }

    void connectionFailure_data();
    void connectionFailure();
    void serviceTool_data();
    void serviceTool();
    void firstTimeKeptAfterFailure();
    void firstTimeClearedAfterSuccess();
    void databaseNotThisProgramsAtStart_data();
    void databaseNotThisProgramsAtStart();
    void firstPlacement_data();
    void firstPlacement();
    void placementOfLaterRuns();
    void damagedSettingsFile_data();
    void damagedSettingsFile();
    void settingsNamingNoDatabase_data();
    void settingsNamingNoDatabase();
    void settingsKeptUntilOk_data();
    void settingsKeptUntilOk();
    void unwritableSettingsFile_data();
    void unwritableSettingsFile();
    void settingsFolderOnAReadOnlyPlaceAtFirstStart_data();
    void settingsFolderOnAReadOnlyPlaceAtFirstStart();
    void restoreLeftoverRemoved();
    void storedPlacementOffTheScreen_data();
    void storedPlacementOffTheScreen();
    void splash();
};

void TestStartup::connectionFailure_data()
{
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QStringList>("ip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("terminate");

    const QStringList local{"127", "0", "0", "5"};
    QTest::newRow("127.0.0.5, No") << "IP" << local << "" << int(Prompter::AnswerNo) << kServiceQuestion << false;
    QTest::newRow("localhost") << "NAME" << QStringList() << "localhost" << int(Prompter::AnswerNo) << kServiceQuestion
                               << false;
    QTest::newRow("elsewhere") << "NAME" << QStringList() << "nohost.invalid" << int(Prompter::AnswerOk) << kChecklist
                               << false;
}

void TestStartup::connectionFailure()
{
    QFETCH(QString, connect);
    QFETCH(QStringList, ip);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, terminate);

    TestRegistryFile reg;
    QTemporaryDir dir;
    QMap<QString, QVariant> path{{"DB_PATH", dir.path() + "/missing.FDB"}, {"SV_CONNECT", connect}};
    if (!name.isEmpty()) path.insert("SV_NAME", name);
    for (int i = 0; i < ip.size(); ++i) path.insert(QStringLiteral("SV_IP%1").arg(i + 1), ip[i]);
    writeValues("\\Path", path);

    ScriptedPrompter prompts;
    prompts.answer(Prompter::AnswerOk);
    prompts.answer(Prompter::Answer(answer));
    Start start;
    TF_main *m = start.run();

    QCOMPARE(prompts.shown().size(), 2);
    QCOMPARE(prompts.shown()[0].kind, Prompter::Plain);
    QVERIFY(!prompts.shown()[0].text.isEmpty());
    QCOMPARE(prompts.shown()[1].text, message);
    QCOMPARE(prompts.shown()[1].kind, message == kChecklist ? Prompter::Error : Prompter::Confirmation);
    QCOMPARE(m->TerminateRequested(), terminate);
    QVERIFY(DM_p->DB_ERROR_FLG);
    QVERIFY(!DM_db_m->SQLC_DB.isOpen());
    // The hint display keeps its design value.
    QVERIFY(!m->ShowHint());
}

// はい to the service question starts the tool; the program ends only once
// the tool has closed (the tool belongs to the application and outlives the
// main window), so that a desktop that ends with the program does not take
// the tool's window along. A tool that cannot be started is told, and the
// program stays with only the settings.
void TestStartup::serviceTool_data()
{
    QTest::addColumn<QString>("tool");   // the tool's script; empty: no tool
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("cause");   // empty: it starts
    const QString waits = QStringLiteral("#!/bin/sh\n: > \"$(dirname \"$0\")/started\"\n"
                                         "i=0; while [ ! -e \"$(dirname \"$0\")/close\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n");
    QTest::newRow("the tool starts") << waits << true << QString();
    QTest::newRow("no tool") << QString() << false << QStringLiteral("ファイルがありません。");
    QTest::newRow("not executable") << waits << false << QStringLiteral("実行する権限がありません。");
}

void TestStartup::serviceTool()
{
    QFETCH(QString, tool);
    QFETCH(bool, executable);
    QFETCH(QString, cause);
    TestRegistryFile reg;
    QTemporaryDir dir;
    writeValues("\\Path", {{"DB_PATH", dir.path() + "/missing.FDB"}, {"SV_IP4", "5"}});
    const QString program = dir.path() + "/fbsvcchk";
    if (!tool.isEmpty()) {
        QVERIFY(putBytes(program, tool.toUtf8()));
        QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable) p |= QFileDevice::ExeOwner;
        QVERIFY(QFile::setPermissions(program, p));
    }
    TF_main::ServiceToolPath = program;
    struct Reset {
        ~Reset() { TF_main::ServiceToolPath.clear(); }
    } reset;

    ScriptedPrompter prompts;
    prompts.answer(Prompter::AnswerOk);
    prompts.answer(Prompter::AnswerYes);
    Start start;
    TF_main *m = start.run();
    QCOMPARE(prompts.shown().value(1).text, kServiceQuestion);
    QVERIFY(DM_p->DB_ERROR_FLG);
    if (!cause.isEmpty()) {
        QCOMPARE(prompts.shown().size(), 3);
        QCOMPARE(prompts.shown()[2].kind, Prompter::Error);
        QCOMPARE(prompts.shown()[2].text,
                 QStringLiteral("サービス確認ツールを起動できません。\r\n\r\n※") + program + QStringLiteral("\r\n") + cause);
        QVERIFY(!m->TerminateRequested());
        QVERIFY(!TF_main::ServiceToolRunning());
        return;
    }
    QCOMPARE(prompts.shown().size(), 2);
    QVERIFY(m->TerminateRequested());
    delete F_main;
    QVERIFY(TF_main::ServiceToolRunning());
    // The tool is told to close (whether it has got as far as its window
    // or not) and the wait lasts until it has: it ran, and it ended.
    QVERIFY(QFile(dir.path() + "/close").open(QIODevice::WriteOnly));
    TF_main::WaitForServiceTool();
    QVERIFY(!TF_main::ServiceToolRunning());
    QVERIFY(QFileInfo::exists(dir.path() + "/started"));
}

void TestStartup::firstTimeKeptAfterFailure()
{
    TestRegistryFile reg;
    QTemporaryDir dir;
    writeValues("\\Path", {{"DB_PATH", dir.path() + "/missing.FDB"}});
    ScriptedPrompter prompts;
    prompts.answer(Prompter::AnswerOk);
    prompts.answer(Prompter::AnswerNo);
    Start start;
    start.run();
    QVERIFY(readText("\\Kankyo", "FirstTime") != QLatin1String("False"));
}

void TestStartup::firstTimeClearedAfterSuccess()
{
    TestRegistryFile reg;
    TestDb db(QStringLiteral("TESTDB"));
    writeValues("\\Path", {{"DB_PATH", db.path()}});
    writeValues("\\Kankyo", {{"SHOW_HINT", "True"}});
    ScriptedPrompter prompts;
    Start start;
    TF_main *m = start.run();
    QVERIFY2(prompts.texts().isEmpty(), qPrintable(prompts.texts().join('|')));
    QVERIFY(!DM_p->DB_ERROR_FLG);
    QVERIFY(DM_db_m->SQLC_DB.isOpen());
    QCOMPARE(readText("\\Kankyo", "FirstTime"), QStringLiteral("False"));
    QVERIFY(m->ShowHint());
}

// Settings naming a database that is not this program's: another
// program's, and one of ours without the company row. The start says so in
// one error naming the database and what it lacks; the first activation
// then leaves the settings (環境設定) to choose another, and nothing else,
// and the tab bar shows them.
void TestStartup::databaseNotThisProgramsAtStart_data()
{
    QTest::addColumn<bool>("otherProgram");   // else ours without the company row
    QTest::addColumn<QString>("lacks");
    QTest::newRow("another program's database") << true << QStringLiteral("テーブルがありません：T_KAISYA、T_TENPO、");
    QTest::newRow("ours without the company row") << false << QStringLiteral("自社情報の行がありません（T_KAISYA）。");
}

void TestStartup::databaseNotThisProgramsAtStart()
{
    QFETCH(bool, otherProgram);
    QFETCH(QString, lacks);
    TestRegistryFile reg;
    QTemporaryDir dir;
    std::unique_ptr<TestDb> ours;
    QString path = dir.filePath(QStringLiteral("OTHER.FDB"));
    if (otherProgram) {
        MakeOtherProgramsDatabase(path);
    } else {
        ours = std::make_unique<TestDb>(QStringLiteral("TESTDB"));
        ours->conn().exec(QStringLiteral("DELETE FROM T_KAISYA"));
        ours->conn().close();
        path = ours->path();
    }
    writeValues("\\Path", {{"DB_PATH", path}});
    writeValues("\\Kankyo", {{"DataSelectFlg", "False"}});
    ScriptedPrompter prompts;
    Start start;
    TF_main *m = start.run();
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown()[0].kind, Prompter::Error);
    const QString text = prompts.shown()[0].text;
    const QString head = QStringLiteral("接続したデータベースはKivunaのデータベースではありません。\r\n"
                                        "環境設定の接続先と、設定ファイルの \"DB_PATH\" を確かめてから、起動し直してください。"
                                        "\r\n\r\n※データベース：")
                         + DM_p->DatabaseText() + QStringLiteral("\r\n") + lacks;
    QVERIFY2(text.startsWith(head), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\r\n設定ファイル：") + reg.path()), qPrintable(text));
    QVERIFY(DM_p->DB_ERROR_FLG);

    m->show();
    m->FormActivate();
    for (QAction *a : m->WorkActions())
        QVERIFY2(a->isEnabled() == (a == m->A_KANKYO), qPrintable(a->objectName()));
    // The page in front is the one holding the settings.
    QVERIFY(m->PageControl1->currentWidget()->actions().contains(m->A_KANKYO));
    QVERIFY(!F_menu);
    QCOMPARE(prompts.shown().size(), 1);
}

void TestStartup::firstPlacement_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << QRect(0, 0, 1024, 748);
    QTest::newRow("1024x738") << QRect(0, 0, 1024, 738) << QRect(0, 0, 1024, 738);
    QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 768);
    QTest::newRow("wider only") << QRect(0, 0, 1025, 700) << QRect(0, 0, 1024, 748);
    QTest::newRow("task bar on top") << QRect(0, 30, 800, 570) << QRect(0, 30, 800, 570);
}

void TestStartup::firstPlacement()
{
    QFETCH(QRect, workArea);
    QFETCH(QRect, placed);
    QCOMPARE(TDM_p::FirstPlacement(workArea), placed);
}

void TestStartup::placementOfLaterRuns()
{
    TestRegistryFile reg;
    QTemporaryDir dir;
    writeValues("\\Path", {{"DB_PATH", dir.path() + "/missing.FDB"}});
    {
        // First run: the work area rule (the offscreen desktop is smaller than 1024 × 768).
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerOk);
        prompts.answer(Prompter::AnswerNo);
        Start start;
        TF_main *m = start.run();
        QCOMPARE(QRect(m->pos(), m->size()), TDM_p::FirstPlacement(m->screen()->availableGeometry()));
    }
    writeValues("\\Kankyo", {{"FirstTime", "False"}});
    {
        // A later run without a stored placement.
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerOk);
        prompts.answer(Prompter::AnswerNo);
        Start start;
        TF_main *m = start.run();
        QCOMPARE(QRect(m->pos(), m->size()), QRect(0, 0, 1024, 748));
    }
    writeValues("\\Fmain", {{"Left", 10}, {"Top", 20}, {"Width", 700}, {"Height", 500}});
    {
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerOk);
        prompts.answer(Prompter::AnswerNo);
        Start start;
        TF_main *m = start.run();
        QCOMPARE(QRect(m->pos(), m->size()), QRect(10, 20, 700, 500));
    }
}

// Settings the program cannot read: a file cut off while it was written,
// two stray bytes in the key line of "\Path", bytes that are no text inside
// DB_PATH, a file that cannot be read at all (a folder in its place fails
// for every user, root included). Each is told once, naming what cannot be
// read and saying that it cannot be read; without the database's path no
// default takes the place of the user's and nothing is connected; the file
// outlives the run, the shut-down included, byte for byte, and a file that
// cannot be read is left as it is and the program ends.
void TestStartup::damagedSettingsFile_data()
{
    QTest::addColumn<QByteArray>("path");      // the "\Path" key as the file has it; %DB% the user's database
    QTest::addColumn<QStringList>("told");     // parts of the message; %FILE% the settings file
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("programEnds");
    const QByteArray pathKey("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n\"BACKUP_PATH\"=\"/tmp\"\n");
    const QString start = QStringLiteral("設定ファイルに読み込めないキーまたは値があります。\r\n\r\n※%FILE%\r\n　");
    const QString noPath = QStringLiteral("DB_PATH）が分からないため");
    QTest::newRow("DB_PATH cut inside") << pathKey + "\"DB_PATH\"=\"%DB%"
                                        << QStringList{start + kBase + "\\Path\\DB_PATH\r\n", noPath} << false << false;
    QTest::newRow("name cut, DB_PATH lost") << pathKey + "\"DB_PA"
                                            << QStringList{start + kBase + "\\Path\r\n", noPath} << false << false;
    QTest::newRow("DB_PATH whole, a later value cut")
        << pathKey + "\"DB_PATH\"=\"%DB%\"\n\"SV_IP1\"=\"12"
        << QStringList{start + kBase + "\\Path\\SV_IP1\r\n"} << true << false;

    const QByteArray values("\"DB_PATH\"=\"%DB%\"\n\"SV_PASSWORD\"=\"shop-secret-77\"\n\"BACKUP_PATH\"=\"/srv/backup\"\n");
    const QByteArray strayKey("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORV\xff\xfe" "EK\\Path]");
    QTest::newRow("stray bytes in the key line of Path")
        << strayKey + "\n" + values
        << QStringList{start + "\\Software\\Velhanko\\ORV<FF><FE>EK\\Path",
                       "DB_PATH、SV_PASSWORD、BACKUP_PATH は使いません", noPath}
        << false << false;
    const QByteArray badValue = QByteArrayLiteral("\"DB_PATH\"=\"%DB%\xe9\x00\"");
    QTest::newRow("invalid bytes inside DB_PATH")
        << pathKey + badValue + "\n\"SV_PASSWORD\"=\"shop-secret-77\"\n"
        << QStringList{start + kBase + "\\Path\\DB_PATH\r\n", noPath} << false << false;
    QTest::newRow("a settings file that cannot be read")
        << QByteArray()
        << QStringList{"設定ファイルを読み込めません。\r\n\r\n※%FILE%\r\nファイルではなくフォルダです。", "プログラムを終了します。"}
        << false << true;
}

void TestStartup::damagedSettingsFile()
{
    QFETCH(QByteArray, path);
    QFETCH(QStringList, told);
    QFETCH(bool, connects);
    QFETCH(bool, programEnds);
    TestRegistryFile reg;
    TestDb db(QStringLiteral("TESTDB"));
    db.conn().close();
    const QByteArray dbPath = db.path().toUtf8();
    path.replace("%DB%", dbPath);
    const QByteArray original = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n"
                                "\"FirstTime\"=\"False\"\n\"DataSelectFlg\"=\"True\"\n\n"
                                + path;
    if (path.isEmpty()) {
        QVERIFY(QDir().mkpath(reg.path()));
    } else {
        QVERIFY(putBytes(reg.path(), original));
    }

    ScriptedPrompter prompts;
    Start start;
    TF_main *m = start.run();
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown()[0].kind, Prompter::Error);
    const QString text = prompts.shown()[0].text;
    for (QString part : told) {
        part.replace("%FILE%", reg.path());
        QVERIFY2(text.contains(part), qPrintable(part + " | " + text));
    }
    QVERIFY2(!text.contains(QStringLiteral("書き込めません")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("shop-secret-77")), qPrintable(text));
    QCOMPARE(m->TerminateRequested(), programEnds);
    QCOMPARE(DM_p->DB_ERROR_FLG, !connects);
    QCOMPARE(DM_db_m->SQLC_DB.isOpen(), connects);
    QCOMPARE(DM_p->DB_PATH, connects ? db.path() : QString());
    if (programEnds) {
        QVERIFY(QFileInfo(reg.path()).isDir());
        return;
    }
    if (!connects) {
        // Only the settings stay available: no data selection follows.
        m->FormActivate();
        QCOMPARE(prompts.shown().size(), 1);
    }

    m->close();
    QCOMPARE(fileBytes(reg.path()), original);
}

// A settings file (a program that has run before: a first start has none)
// that names no database, though every line reads: a key or value name
// changed by a hand edit, a byte-order mark inside the key line of "\Path",
// a file cut before that key (with or without the FirstTime mark before
// it), nothing but spaces in DB_PATH. The default database is opened, and
// before anything is connected one warning names the settings file and
// that database; the default is not written back (the user's lines stay as
// they are), so the next start tells again, until OK in the settings dialog
// stores the path. A settings file that names the database (also behind a
// byte-order mark at the start of the key line, which is skipped) and a
// first start (no file) say nothing; a first start writes the default back.
void TestStartup::settingsNamingNoDatabase_data()
{
    QTest::addColumn<QByteArray>("file");   // the settings file after its header; null: no file; %DB% a database
    QTest::addColumn<bool>("told");
    const QByteArray kankyo("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n"
                            "\"FirstTime\"=\"False\"\n\"DataSelectFlg\"=\"False\"\n\n");
    const QByteArray pathKey("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n");
    const QByteArray values("\"DB_PATH\"=\"%DB%\"\n\"BACKUP_PATH\"=\"/tmp\"\n");
    QTest::newRow("Path key renamed")
        << kankyo + "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Paths]\n" + values << true;
    QTest::newRow("DB_PATH value renamed") << kankyo + pathKey + "\"DB_PATH_OLD\"=\"%DB%\"\n" << true;
    QTest::newRow("DB_PATH empty") << kankyo + pathKey + "\"DB_PATH\"=\"\"\n" << true;
    QTest::newRow("byte-order mark inside the Path key line")
        << kankyo + "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\\xEF\xBB\xBFPath]\n" + values << true;
    QTest::newRow("file cut before the Path key") << kankyo << true;
    QTest::newRow("normal file") << kankyo + pathKey + values << false;
    QTest::newRow("byte-order mark before the Path key line") << kankyo + "\xEF\xBB\xBF" + pathKey + values << false;
    QTest::newRow("first start: no file") << QByteArray() << false;
    QTest::newRow("file cut before the FirstTime mark")
        << QByteArray("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n\"DataSelectFlg\"=\"False\"\n") << true;
    QTest::newRow("DB_PATH nothing but spaces") << kankyo + pathKey + "\"DB_PATH\"=\"   \"\n" << true;
}

void TestStartup::settingsNamingNoDatabase()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, told);
    TestRegistryFile reg;
    TestDb db(QStringLiteral("TESTDB"));
    db.conn().close();
    file.replace("%DB%", db.path().toUtf8());
    if (!file.isNull()) QVERIFY(putBytes(reg.path(), "Windows Registry Editor Version 5.00\n\n" + file));

    // Every box, and whether the program was connected when it showed.
    struct Box {
        Prompter::Kind kind;
        QString text;
        bool connected;
    };
    QList<Box> boxes;
    Prompter::setScript([&boxes](Prompter::Kind k, const QString &t, Prompter::Buttons b) {
        boxes << Box{k, t, DM_db_m && DM_db_m->SQLC_DB.isOpen()};
        return b == Prompter::YesNo ? Prompter::AnswerNo : Prompter::AnswerOk;
    });
    struct ClearScript {
        ~ClearScript() { Prompter::clearScript(); }
    } clearScript;
    const QString headline = QStringLiteral("設定ファイルにデータベースの場所（DB_PATH）がありません。");

    Start start;
    start.run();
    const QString opened = DM_db_m->SQLC_DB.databaseText();
    if (!told) {
        for (const Box &box : boxes) QVERIFY2(!box.text.contains(headline), qPrintable(box.text));
        QVERIFY(!DM_p->DB_PATH_DEFAULTED);
        if (file.contains(db.path().toUtf8())) {
            QVERIFY(boxes.isEmpty());
            QVERIFY(DM_db_m->SQLC_DB.isOpen());
            QCOMPARE(DM_p->DB_PATH, db.path());
        } else {
            // A first start: the default is the database, written back.
            QCOMPARE(DM_p->DB_PATH, TDM_p::DefaultDbPath());
            QCOMPARE(readText("\\Path", "DB_PATH"), TDM_p::DefaultDbPath());
        }
        return;
    }

    QVERIFY(!boxes.isEmpty());
    const Box &box = boxes.first();
    QCOMPARE(box.kind, Prompter::Warning);
    QVERIFY(!box.connected);
    QVERIFY2(box.text.startsWith(headline), qPrintable(box.text));
    QVERIFY2(box.text.contains(reg.path()), qPrintable(box.text));
    // The database named is the default, and the one the program opens.
    QCOMPARE(DM_p->DB_PATH, TDM_p::DefaultDbPath());
    QCOMPARE(opened, DM_p->DatabaseText());
    QVERIFY2(box.text.contains(QStringLiteral("既定のデータベースを開きます：\r\n　") + opened + QStringLiteral("\r\n")),
             qPrintable(box.text));
    for (int i = 1; i < boxes.size(); ++i) QVERIFY2(!boxes[i].text.contains(headline), qPrintable(boxes[i].text));

    // Nothing written in the place of the user's database: the next start
    // tells again.
    QCOMPARE(readText("\\Path", "DB_PATH").trimmed(), QString());
    {
        QFile f(reg.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        QVERIFY2(!now.contains(TDM_p::DefaultDbPath().toUtf8()), now.constData());
        if (file.contains(db.path().toUtf8())) QVERIFY2(now.contains(db.path().toUtf8()), now.constData());
    }
    {
        TDM_p next;
        next.ReadSettings();
        QVERIFY(next.DB_PATH_DEFAULTED);
    }
    // OK in the settings dialog stores the database in use; then the
    // settings name it.
    {
        TF_kankyo dlg;
        dlg.Button1->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    QCOMPARE(readText("\\Path", "DB_PATH"), TDM_p::DefaultDbPath());
    TDM_p next;
    next.ReadSettings();
    QVERIFY(!next.DB_PATH_DEFAULTED);
    QCOMPARE(next.SettingsFileNotice().text, QString());
}

// A settings file of an earlier run that is not as the program wrote it:
// cut before FirstTime, emptied, a NUL before the key line of "\Path" (its
// values are used all the same), DB_PATH cut, the "\Path" key deleted, saved
// in UTF-16 with CR+LF, saved with CR line ends, nothing but spaces in
// DB_PATH. The start tells once what is wrong (the damaged key or value, the
// encoding, the line ends), and nothing is written to the
// file while the program runs: not the default database, not FirstTime,
// not the data selection's SAMPLEPath and DataSelectFlg (also while its
// dialog is open), not the shut-down's placement. OK in the settings dialog
// writes it anew in the program's own form, keeps the old file beside it
// byte for byte and says so; the next start has nothing to tell, unless
// the database could not be read. A file as the program writes it is
// written at the shut-down as always.
// What the start-up adds of a file in another encoding or with other line ends.
const QString kReadAsItIs = QStringLiteral("Kivuna は設定ファイルを文字コード UTF-8、改行 LF で書きます。読み込めた内容はそのまま使います。");

void TestStartup::settingsKeptUntilOk_data()
{
    QTest::addColumn<QByteArray>("file");        // %DB% the shop's database
    QTest::addColumn<QStringList>("told");       // parts of the one message; empty: none
    QTest::addColumn<bool>("shopsDatabase");     // the shop's database is the one opened
    QTest::addColumn<bool>("toldAgain");         // the next start after OK still has something to tell
    const QByteArray head("Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Fmain]\n\"Height\"=dword:000002ee\n"
                          "\"Left\"=dword:00000000\n\"State\"=\"wsNormal\"\n\"Top\"=dword:00000000\n\"Width\"=dword:00000400\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n\"AUTO_BACKUP\"=\"False\"\n"
                          "\"DataSelectFlg\"=\"True\"\n");
    const QByteArray firstTime("\"FirstTime\"=\"False\"\n\n");
    const QByteArray pColor("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\PColor]\n\"ColorA\"=\"E0E1FC\"\n\n");
    const QByteArray pathKey("[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n");
    const QByteArray values("\"BACKUP_PATH\"=\"/tmp\"\n\"DB_PATH\"=\"%DB%\"\n\"SAMPLEPath\"=\"%DB%\"\n");
    const QByteArray whole = head + firstTime + pColor + pathKey + values;
    const QString noDatabase = QStringLiteral("設定ファイルにデータベースの場所（DB_PATH）がありません。");
    const QString kept = QStringLiteral("環境設定で［OK］を押すまで、設定ファイルには何も書き込みません");
    const QString otherForm = QStringLiteral("設定ファイルの形式が、Kivuna が書き出す形式と違います。");
    QByteArray utf16;
    {
        QByteArray crlf = whole;
        crlf.replace("\n", "\r\n");
        QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        utf16 = enc.encode(QString::fromUtf8(crlf));
    }
    QByteArray cr = whole;
    cr.replace('\n', '\r');

    QTest::newRow("as the program writes it") << whole << QStringList() << true << false;
    QTest::newRow("cut before FirstTime") << head << QStringList{noDatabase, kept} << false << false;
    QTest::newRow("emptied") << QByteArray("")
                             << QStringList{noDatabase, QStringLiteral("\r\n　ファイルが空です（0 バイト）。\r\n"), kept}
                             << false << false;
    QTest::newRow("NUL before the Path key line")
        << head + firstTime + pColor + QByteArray(1, '\0') + pathKey + values
        << QStringList{QStringLiteral("\r\n　\\Software\\Velhanko\\ORVEK\\Path（キーの行に文字でないバイト <00> があります）"),
                       kept}
        << true << false;
    QTest::newRow("DB_PATH cut")
        << head + firstTime + pColor + pathKey + "\"BACKUP_PATH\"=\"/tmp\"\n\"DB_PATH\"=\"%DB%"
        << QStringList{QStringLiteral("\r\n　\\Software\\Velhanko\\ORVEK\\Path\\DB_PATH"),
                       QStringLiteral("データベースに接続しません"), kept}
        << false << true;
    QTest::newRow("Path key deleted") << head + firstTime + pColor << QStringList{noDatabase, kept} << false << false;
    QTest::newRow("UTF-16 with CR+LF")
        << utf16
        << QStringList{otherForm, QStringLiteral("\r\n　文字コードが UTF-16LE です。\r\n　改行が CR+LF です。\r\n"),
                       kReadAsItIs, kept}
        << true << false;
    QTest::newRow("CR line ends") << cr << QStringList{otherForm, QStringLiteral("\r\n　改行が CR です。\r\n"), kReadAsItIs, kept}
                                  << true << false;
    QTest::newRow("DB_PATH nothing but spaces")
        << head + firstTime + pColor + pathKey + "\"DB_PATH\"=\"   \"\n" << QStringList{noDatabase, kept} << false << false;
}

void TestStartup::settingsKeptUntilOk()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, told);
    QFETCH(bool, shopsDatabase);
    QFETCH(bool, toldAgain);
    TestRegistryFile reg;
    TestDb db(QStringLiteral("TESTDB"));
    db.conn().close();
    const QByteArray dbPath = db.path().toUtf8();
    {
        QByteArray utf8 = file;
        if (file.startsWith("\xFF\xFE")) {
            utf8 = QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData() + 2), (file.size() - 2) / 2).toUtf8();
            utf8.replace("%DB%", dbPath);
            QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            file = enc.encode(QString::fromUtf8(utf8));
        } else {
            file.replace("%DB%", dbPath);
        }
        QVERIFY(putBytes(reg.path(), file));
    }

    Boxes boxes;
    QByteArray whileSelecting;
    bool selected = false;
    {
        Start start;
        TF_main *m = start.run();
        if (told.isEmpty()) {
            QVERIFY(boxes.shown.isEmpty());
        } else {
            QVERIFY(!boxes.shown.isEmpty());
            const QString text = boxes.shown.first().text;
            for (const QString &part : told) QVERIFY2(text.contains(part), qPrintable(part + " | " + text));
            // What is read as it is is said only of a file that had something in it to read.
            if (!told.contains(kReadAsItIs)) QVERIFY2(!text.contains(kReadAsItIs), qPrintable(text));
            QVERIFY2(text.contains(reg.path()), qPrintable(text));
            for (int i = 1; i < boxes.shown.size(); ++i)
                QVERIFY2(!boxes.shown[i].text.contains(reg.path()), qPrintable(boxes.shown[i].text));
        }
        QCOMPARE(DM_db_m->SQLC_DB.isOpen(), shopsDatabase);
        if (shopsDatabase) QCOMPARE(DM_p->DB_PATH, db.path());
        // The data selection, where the shop's database is open: the shop's
        // database, not again at the next start.
        ShownWatch watch;
        if (shopsDatabase)
            watch = WhenShown<TF_data_change>(F_data_change, [&](TF_data_change *d) {
                whileSelecting = fileBytes(reg.path());
                selected = true;
                d->RB_DATA->setChecked(true);
                d->CB_NOT->setChecked(true);
                d->Button1->click();
                if (d->isVisible()) d->close();
            });
        m->show();
        m->FormActivate();
        QCOMPARE(selected, shopsDatabase);
        if (selected && !told.isEmpty()) QCOMPARE(whileSelecting, file);
        m->move(m->pos() + QPoint(7, 5));
        m->close();
    }
    if (told.isEmpty()) {
        // As always: the shut-down wrote its placement and the data selection its choice.
        const QByteArray now = fileBytes(reg.path());
        QVERIFY2(now != file && now.contains("\"DataSelectFlg\"=\"False\"\n"), now.constData());
        return;
    }
    QCOMPARE(fileBytes(reg.path()), file);

    // OK in the settings dialog, on a later start.
    boxes.shown.clear();
    QString copy;
    {
        Start start;
        start.run();
        boxes.shown.clear();
        TF_kankyo dlg;
        dlg.Button1->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, Prompter::Information);
        const QString text = boxes.shown[0].text;
        const QString intro = QStringLiteral("設定ファイルを書き直しました。\r\n\r\n※") + reg.path()
                              + QStringLiteral("\r\n\r\n元のファイルは次の名前で残しています：\r\n　");
        QVERIFY2(text.startsWith(intro), qPrintable(text));
        copy = text.mid(intro.size());
    }
    QCOMPARE(fileBytes(copy), file);
    const QByteArray now = fileBytes(reg.path());
    QVERIFY2(now.startsWith("Windows Registry Editor Version 5.00\n") && !now.contains('\r') && !now.contains('\0'),
             now.constData());
    QCOMPARE(TRegistry::FormProblems(), QStringList());
    QCOMPARE(TRegistry::UnreadableEntries(), QStringList());
    TDM_p next;
    next.ReadSettings();
    QCOMPARE(next.SettingsFileNotice().text.isEmpty(), !toldAgain);
    if (shopsDatabase) QCOMPARE(next.DB_PATH, db.path());
    else if (!toldAgain) QCOMPARE(next.DB_PATH, TDM_p::DefaultDbPath());
}

// A settings file the user cannot write, in the program's own form but
// without the main window's placement (an earlier version's file, or one of
// a run that never closed): made read-only (for an ordinary user, and for
// the administrator, who could write it but must not), or in a folder that
// takes no new file. The program starts all the same: the start tells once
// why the file cannot be written, the main window opens on the shop's
// database, and the file stays byte for byte, with its permissions and
// nothing beside it; OK in the settings dialog says it cannot write.
// The ordinary user is one, in a process of its own (MountSpace).
void TestStartup::unwritableSettingsFile_data()
{
    QTest::addColumn<bool>("ordinaryUser");
    QTest::addColumn<bool>("folderLocked");   // the folder takes no new file; the file itself is the user's to write
    QTest::addColumn<QString>("cause");
    const QString file = QStringLiteral("ファイルに書き込む権限がありません。");
    QTest::newRow("read-only, ordinary user") << true << false << file;
    QTest::newRow("read-only, administrator") << false << false << file;
    QTest::newRow("folder not writable, ordinary user") << true << true << QStringLiteral("フォルダに書き込む権限がありません。");
}

void TestStartup::unwritableSettingsFile()
{
    QFETCH(bool, ordinaryUser);
    QFETCH(bool, folderLocked);
    if (ordinaryUser) MOUNTSPACE_RUN_CURRENT_TEST_AS_ORDINARY_USER();
    else MOUNTSPACE_RUN_CURRENT_TEST();
    QFETCH(QString, cause);
    TestRegistryFile reg;
    TestDb db(QStringLiteral("TESTDB"));
    db.conn().close();
    QByteArray file("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Kankyo]\n\"AUTO_BACKUP\"=\"False\"\n"
                    "\"DataSelectFlg\"=\"False\"\n\"FirstTime\"=\"False\"\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\PColor]\n\"ColorA\"=\"E0E1FC\"\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Velhanko\\ORVEK\\Path]\n\"BACKUP_PATH\"=\"/tmp\"\n\"DB_PATH\"=\"%DB%\"\n");
    file.replace("%DB%", db.path().toUtf8());
    QVERIFY(putBytes(reg.path(), file));
    const QString folder = QFileInfo(reg.path()).absolutePath();
    const QFileDevice::Permissions mode = folderLocked ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::ReadOwner;
    QVERIFY(QFile::setPermissions(reg.path(), mode));
    std::optional<MountSpace::NoPermissionOverride> noOverride;
    const auto restore = qScopeGuard([&] {
        noOverride.reset();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(reg.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    if (folderLocked) QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (ordinaryUser) {
        noOverride.emplace();
        QVERIFY(noOverride->ok());
    }
    const QString cannotWrite = QStringLiteral("設定ファイルに書き込めません。\r\n\r\n※") + reg.path() + QStringLiteral("\r\n") + cause;

    Boxes boxes;
    {
        Start start;
        TF_main *m = start.run();
        QVERIFY(!m->TerminateRequested());
        QVERIFY(DM_db_m->SQLC_DB.isOpen());
        QCOMPARE(DM_p->DB_PATH, db.path());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, Prompter::Warning);
        QVERIFY2(boxes.shown[0].text.startsWith(cannotWrite + QStringLiteral("\r\n\r\n")), qPrintable(boxes.shown[0].text));
        m->show();
        m->FormActivate();
        QVERIFY(m->isVisible());
        QVERIFY(!DM_p->DB_ERROR_FLG);
        QCOMPARE(boxes.shown.size(), 1);

        TF_kankyo dlg;
        dlg.CB_HINT->setChecked(false);
        dlg.Button1->click();
        QVERIFY(dlg.result() != QDialog::Accepted);
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].kind, Prompter::Error);
        QCOMPARE(boxes.shown[1].text, cannotWrite + QStringLiteral("\r\n\r\n設定は変更していません。"));
        QCOMPARE(DM_p->SHOW_HINT, true);

        m->move(m->pos() + QPoint(7, 5));
        m->close();
    }
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(fileBytes(reg.path()), file);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(reg.path()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), folderLocked ? 0600 : 0400);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(reg.path()).fileName()});
}

// A first start (no settings file yet) where the settings file's folder
// cannot be made: a read-only place, or one the user may not write. The
// program starts all the same on the default settings: the start tells once
// why the file cannot be written, the default database is the one named,
// nothing is made in that place (the shut-down neither), and OK in the
// settings dialog says it cannot write.
void TestStartup::settingsFolderOnAReadOnlyPlaceAtFirstStart_data()
{
    QTest::addColumn<bool>("readOnlyMount");   // else a folder the user may not write
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only place") << true << QStringLiteral("読み取り専用の場所のため、書き込めません。");
    QTest::newRow("folder not writable, ordinary user") << false << QStringLiteral("フォルダに書き込む権限がありません。");
}

void TestStartup::settingsFolderOnAReadOnlyPlaceAtFirstStart()
{
    MOUNTSPACE_RUN_CURRENT_TEST();
    QFETCH(bool, readOnlyMount);
    QFETCH(QString, cause);
    QTemporaryDir home;
    const QString place = home.filePath(QStringLiteral("config"));
    const QString settings = place + QStringLiteral("/Velhanko/ORVEK.reg");
    std::optional<MountSpace::NoPermissionOverride> noOverride;
    const auto restore = qScopeGuard([&] {
        noOverride.reset();
        qunsetenv("KIVUNA_REGISTRY_FILE");
        if (readOnlyMount) MountSpace::unmount(place);
        else QFile::setPermissions(place, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (readOnlyMount) {
        if (const QString why = MountSpace::mountSmall(place, 1024 * 1024); !why.isEmpty()) QSKIP(qPrintable(why));
        QCOMPARE(MountSpace::makeReadOnly(place), QString());
    } else {
        QVERIFY(QDir().mkpath(place));
        QVERIFY(QFile::setPermissions(place, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        noOverride.emplace();
        QVERIFY(noOverride->ok());
    }
    qputenv("KIVUNA_REGISTRY_FILE", settings.toLocal8Bit());
    // The default backup folder in a home of the test's own.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.filePath(QStringLiteral("home")).toLocal8Bit());
    const auto homeBack = qScopeGuard([&] { qputenv("HOME", oldHome); });
    const QString told = QStringLiteral("設定ファイルに書き込めません。\r\n\r\n※") + settings + QStringLiteral("\r\n") + cause;
    const auto aboutSettings = [](const Boxes &b) {
        int n = 0;
        for (const Boxes::Box &box : b.shown) n += box.text.contains(QStringLiteral("設定ファイル")) ? 1 : 0;
        return n;
    };

    Boxes boxes;
    {
        Start start;
        TF_main *m = start.run();
        QVERIFY2(!m->TerminateRequested(), qPrintable(boxes.shown.isEmpty() ? QString() : boxes.shown[0].text));
        QCOMPARE(DM_p->DB_PATH, TDM_p::DefaultDbPath());
        QVERIFY(!boxes.shown.isEmpty());
        QCOMPARE(boxes.shown[0].kind, Prompter::Warning);
        QVERIFY2(boxes.shown[0].text.startsWith(told + QStringLiteral("\r\n\r\n設定ファイルがまだないため、既定の設定で動作します。")),
                 qPrintable(boxes.shown[0].text));
        QCOMPARE(aboutSettings(boxes), 1);

        TF_kankyo dlg;
        dlg.Button1->click();
        QVERIFY(dlg.result() != QDialog::Accepted);
        QCOMPARE(aboutSettings(boxes), 2);
        QVERIFY2(boxes.shown.last().text.startsWith(QStringLiteral("設定ファイルに書き込めません。\r\n\r\n※") + settings),
                 qPrintable(boxes.shown.last().text));
        m->close();
    }
    QCOMPARE(aboutSettings(boxes), 2);
    QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
}

// A restore cut off by a crash left its new database beside the database:
// the next start removes it and opens the database.
void TestStartup::restoreLeftoverRemoved()
{
    TestRegistryFile reg;
    TestDb db(QStringLiteral("TESTDB"));
    db.conn().close();
    writeValues("\\Path", {{"DB_PATH", db.path()}});
    const QString leftover = db.path() + QStringLiteral(".restoring");
    QVERIFY(putBytes(leftover, "half a database"));
    ScriptedPrompter prompts;
    Start start;
    start.run();
    QVERIFY(prompts.texts().isEmpty());
    QVERIFY(DM_db_m->SQLC_DB.isOpen());
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(QFileInfo::exists(db.path()));
}

// A placement stored for another screen, or not a placement at all, opens
// the main window wholly on the screen's available area.
void TestStartup::storedPlacementOffTheScreen_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("size");   // the size it opens with; empty: not the stored one
    QTest::newRow("beyond the right and bottom") << 3000 << 2000 << 700 << 500 << QSize(700, 500);
    QTest::newRow("left of and above") << -5000 << -4000 << 700 << 500 << QSize(700, 500);
    QTest::newRow("negative size") << 10 << 20 << -300 << -200 << QSize();
    QTest::newRow("absurd size") << 0 << 0 << 100000 << 100000 << QSize();
    QTest::newRow("far away") << 2147483000 << 2147483000 << 700 << 500 << QSize(700, 500);
}

void TestStartup::storedPlacementOffTheScreen()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, size);
    TestRegistryFile reg;
    QTemporaryDir dir;
    writeValues("\\Path", {{"DB_PATH", dir.path() + "/missing.FDB"}});
    writeValues("\\Kankyo", {{"FirstTime", "False"}});
    writeValues("\\Fmain", {{"Left", left}, {"Top", top}, {"Width", width}, {"Height", height}});
    ScriptedPrompter prompts;
    prompts.answer(Prompter::AnswerOk);
    prompts.answer(Prompter::AnswerNo);
    Start start;
    TF_main *m = start.run();
    const QRect area = m->screen()->availableGeometry();
    const QRect placed(m->pos(), m->size());
    QVERIFY2(area.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                                                   .arg(placed.x()).arg(placed.y()).arg(placed.width())
                                                   .arg(placed.height()).arg(area.width()).arg(area.height())));
    if (size.isValid()) QCOMPARE(placed.size(), size);
}

void TestStartup::splash()
{
    TF_splash s;
    s.MakeSplash();
    QCOMPARE(s.size(), QSize(307, 216));
    QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(s.L_VERSION->text(), QStringLiteral(KIVUNA_VERSION));
    const QImage img = s.grab().toImage();
    QCOMPARE(img.pixelColor(5, 215), QColor(0xA2, 0x00, 0x51));
    QCOMPARE(img.pixelColor(5, 5), QColor(Qt::white));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
