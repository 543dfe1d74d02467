// Several workstations on one database through a real Firebird server on the
// loopback address: every connection here goes over TCP, the way two
// workstations meet. The logic itself is tested on the embedded engine; these
// tests prove that the multi-user path carries it.
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSysInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>
#include <atomic>
#include <thread>

#include "platform/ProcessIdentity.h"
#include "BackupEnv.h"
#include "TcpRelay.h"
#include "DataModules.h"
#include "ProgramStart.h"
#include "core/DMp.h"
#include "core/Fbackup.h"
#include "core/Fclose.h"
#include "core/Flicense.h"
#include "core/Fmain.h"
#include "core/RestoreJournal.h"
#include "core/RestoreRecovery.h"
#include "core/RestoreSteps.h"
#include "data/AnswerWatch.h"
#include "data/DatabaseFile.h"
#include "data/Resolver.h"
#include "data/ServiceCheck.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"
#include "WindowKinds.h"

namespace {

const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");
const QString kServiceQuestion = QStringLiteral("データベースと接続できません。\n\nサービス確認ツールを起動しますか?");
const QString kRestoreRefused = QStringLiteral("他にデータベース接続者がいるのでリストアできません。");
// How many pieces of the server's data reach a program that attaches to a
// database, up to and including the answer to its attach (the handshake,
// its authentication and the wire's encryption first).
constexpr int kAnswersToAnAttach = 4;

QString protocolOf(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                   "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
        .toString()
        .trimmed();
}

// How a refusal names the attachment of c, from what the server knows of
// it: its address and computer, program and process number, since when.
QString attachmentOf(Connection &c)
{
    Query q = c.exec("SELECT MON$REMOTE_ADDRESS, MON$REMOTE_HOST, MON$REMOTE_PROCESS, MON$REMOTE_PID, MON$TIMESTAMP "
                         "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    if (!q.next()) return {};
    return QStringLiteral("接続中の端末：　%1（%2）\r\nプログラム：　%3（プロセス番号 %4）\r\n接続開始：　%5")
        .arg(q.value(0).toString().section('/', 0, 0), q.value(1).toString().trimmed(), q.value(2).toString().trimmed())
        .arg(q.value(3).toLongLong())
        .arg(q.value(4).toDateTime().toString("yyyy/MM/dd hh:mm:ss"));
}

// A port of this machine on which nothing listens.
int deadPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// Another workstation: its own main data module on the same database. The
// program's globals stay with the first one.
struct Workstation {
    std::unique_ptr<TDM_db_m> m;
    explicit Workstation(const TestDb &db)
    {
        TDM_db_m *first = DM_db_m;
        m = std::make_unique<TDM_db_m>();
        DM_db_m = first;
        m->SQLC_DB.setName(QStringLiteral("WS2_SQLC_DB"));
        db.connect(m->SQLC_DB);
    }
};

// A new revenue record for the store and product, saved the program's way:
// the buffer draws its identifier, the save locks the masters and writes.
bool saveRevenue(TDM_db_m &m, const QString &tenpo, const QString &syohin)
{
    Dataset &u = m.CDS_URIAGE;
    if (!u.isOpen() || !u.hasChanges()) {
        m.openBuffer(u);
        u.append();
        u.fieldByName("TENPO_ID").setValue(tenpo);
        u.fieldByName("SYOHIN_ID").setValue(syohin);
        u.fieldByName("TANKA").setValue(100);
        u.post();
    }
    return m.URIAGE_APPLY();
}

// What a revenue save does on the database: lock its store and product,
// write the record.
void saveRevenueOn(Connection &b, const QString &tenpo, const QString &syohin)
{
    if (!LockMasterRow(b, "T_TENPO", tenpo) || !LockMasterRow(b, "T_SYOHIN", syohin)) throw DbError("gone");
    b.exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, SU, TANKA, URIAGE) "
           "VALUES (?, ?, ?, ?, 1, 100, 100)",
           {b.nextId("STR_GET_URIAGE_ID"), QDateTime(QDate(2014, 11, 30), QTime(0, 0)), tenpo, syohin});
}

// Stores "1" to "n", a backup of them that the restore is to choose, then
// one store more. Returns the backup.
QString chooseBackupOfStores(BackupEnv &env, int n)
{
    for (int i = 1; i <= n; ++i) env.dm->tenpo(QString::number(i));
    const QString file = env.backups.filePath("chosen.GBK");
    env.choose(file);
    {
        TF_backup dlg;
        dlg.MANUAL_BACKUP_EXE();
    }
    env.dm->tenpo(QString::number(n + 1));
    env.prompts.clear();
    return file;
}

// Whether this process has a child process (a gbak it runs).
bool runsAChild()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self) return true;
    }
    return false;
}

// After a restore that failed: the program is on the database it had, with
// all its stores, and nothing of the restore is left.
bool oldDatabaseInPlace(BackupEnv &env, int stores)
{
    return env.dm->c().isOpen() && env.tenpoCount() == stores
           && QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files).isEmpty()
           && QDir(env.dm->db.dir()).entryList(QDir::Files) == QStringList{"DATA.FDB"};
}

// A database on the server with stores "1" and "2" in the chosen
// backup and "3" besides, whose restore of that backup was cut off at
// stage (through a relay on relayPort, when given); the settings of a
// start name it. Returns what went wrong.
QString cutServerRestore(TestDb &db, const QString &backups, const QString &marks, const QString &stage,
                         int relayPort = -1, qint64 *pid = nullptr)
{
    const QString text = "127.0.0.1:" + db.path();
    for (const char *cd : {"1", "2"})
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, ?)", {db.conn().nextId("STR_GET_TENPO_ID"), cd});
    const QString file = QDir(backups).filePath("chosen.GBK");
    if (const QString failure = TGbak::BackupInto(BackupEnv::systemGbak(), TGbak::DatabaseArgument(text), file);
        !failure.isEmpty())
        return failure;
    db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, '3')", {db.conn().nextId("STR_GET_TENPO_ID")});
    db.conn().close();
    if (const QString cut = CutRestore::Run(db.path(), file, backups, stage, QDir(marks).filePath("stopped"), relayPort, pid);
        !cut.isEmpty())
        return cut;
    ProgramStart::WriteSettings(db.path(), {},
                                {{"BACKUP_PATH", backups},
                                 {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())}});
    return {};
}

QString halfReplace(const QString &text, const QString &backups, const QString &marks);

// A database on the server, named as the server's clients name it, with
// the registry, the backup folder and a folder for the marks of the
// programs a restore of it runs in.
struct ServerRestoreEnv {
    TestRegistryFile reg;
    QTemporaryDir backups, marks;
    TestDb db;
    const QString text = "127.0.0.1:" + db.path();

    // cutServerRestore on this database.
    QString cutRestore(const QString &stage, int relayPort = -1, qint64 *pid = nullptr)
    {
        return cutServerRestore(db, backups.path(), marks.path(), stage, relayPort, pid);
    }
    // After a cut at the shut-down and the database half replaced, a start
    // on the computer that keeps the copy of the old data: its clerk answers
    // いいえ (the old data) and it is cut off once the journal says so,
    // before the old data is back; the server lets go of it. The copy is
    // then moved away ("elsewhere"), as another computer finds the backup
    // folder: its name in kept. Returns what went wrong.
    QString oldChosenAndCutThenElsewhere(QStringList *kept)
    {
        if (const QString problem = cutRestoreLeft("shutdown"); !problem.isEmpty()) return problem;
        if (const QString half = halfReplace(text, backups.path(), marks.path()); !half.isEmpty()) return half;
        {
            RecoveryChild recovering(db.path(), marks.filePath("asked"), -1, "choice recorded", marks.filePath("chosen"));
            if (!recovering.asked()) return QStringLiteral("the start was not asked");
            if (const QString cut = recovering.answerAndCut("no"); !cut.isEmpty()) return cut;
        }
        if (!QTest::qWaitFor([this] { return RestoreJournal::Look(text, nullptr) == RestoreJournal::Found::Left; }, 60000))
            return QStringLiteral("the server still holds the journal for the killed start");
        *kept = QDir(backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        if (kept->size() != 1 || !QDir(backups.path()).rename(kept->first(), "elsewhere"))
            return QStringLiteral("not one copy of the old data to move away");
        return {};
    }
    // cutRestore, and then the wait (bounded) until the server has let go of
    // the killed workstation's hold on the journal.
    QString cutRestoreLeft(const QString &stage)
    {
        if (const QString problem = cutRestore(stage); !problem.isEmpty()) return problem;
        if (!QTest::qWaitFor([this] { return RestoreJournal::Look(text, nullptr) == RestoreJournal::Found::Left; }, 60000))
            return QStringLiteral("the server still holds the journal for the killed workstation");
        return {};
    }
};

// A start of the program on the settings written, ended again: whether it
// was left with a database error, and otherwise how many stores it saw.
struct Started {
    bool dbError;
    int count;
};
Started startAndEnd()
{
    ProgramStart::Start();
    const bool dbError = DM_p->DB_ERROR_FLG;
    const int count = dbError ? -1 : DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
    ProgramStart::End();
    TestServer::instance().route();
    return {dbError, count};
}

// The next start after a restore cut off (as cutServerRestore leaves it):
// it reads the journal, asks, and on its clerk's はい puts the restored data
// (stores "1" and "2") in place, online, and the journal goes.
void nextStartPutsTheRestoredDataInPlace(const QString &text)
{
    ScriptedPrompter prompts;
    prompts.answer(Prompter::AnswerYes);
    const auto [dbError, count] = startAndEnd();
    QVERIFY(!prompts.shown().isEmpty());
    QVERIFY2(prompts.shown()[0].buttons == Prompter::YesNoCancel, qPrintable(prompts.texts()[0]));
    QVERIFY(!dbError);
    QCOMPARE(count, 2);
    QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Online);
    QCOMPARE(RestoreJournal::Look(text, nullptr), RestoreJournal::Found::None);
}

// After a restore cut off right after the shut-down (as cutServerRestore
// leaves it), the database is left half-replaced from the chosen backup, as
// a tool killed part-way leaves it: the old data then comes back only from
// the copy kept before. Returns what went wrong.
QString halfReplace(const QString &text, const QString &backups, const QString &marks)
{
    const QString chosen = QDir(backups).filePath("chosen.GBK");
    const QString half = QDir(marks).filePath("half.gbk");
    QFile in(chosen), out(half);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return QStringLiteral("no backup to cut");
    out.write(in.read(in.size() / 2));
    out.close();
    const TGbak::Result r = TGbak::Run(BackupEnv::systemGbak(), TGbak::RestoreArgs("-REP", half, TGbak::DatabaseArgument(text)));
    if (r.ok()) return QStringLiteral("half a backup was restored whole");
    if (RestoreSteps::openFailure(text).isEmpty()) return QStringLiteral("the database is whole");
    return {};
}

// How many attachments of the process of that number the server has on
// the database of text.
int attachmentsOf(const QString &text, qint64 pid)
{
    Connection c(QStringLiteral("ATTACHED_LOOK"));
    c.setDatabaseText(text);
    c.open();
    const int n = c.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                           "AND MON$REMOTE_PID = ?",
                           {pid})
                      .toInt();
    c.close();
    return n;
}

// A program of this computer attached to the database at dbPath through
// the test server: it writes its attachment's number into mark once
// attached, and stays so until killed.
class AttachedChild : public MarkingChild {
public:
    static int ChildMain(int argc, char **argv)
    {
        if (argc != 4 || QByteArray(argv[1]) != "--attached-child") return -1;
        QCoreApplication app(argc, argv);
        TestServer::instance().route();
        Connection c(QStringLiteral("ATTACHED"));
        c.setDatabaseText(QStringLiteral("127.0.0.1:") + QString::fromLocal8Bit(argv[2]));
        QVariant id;
        try {
            c.open();
            id = c.scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        } catch (const DbError &e) {
            std::printf("failed: %s\n", qPrintable(e.text()));
            return 1;
        }
        QFile mark(QString::fromLocal8Bit(argv[3]));
        if (mark.open(QIODevice::WriteOnly)) mark.write(id.toString().toLatin1());
        mark.close();
        for (;;) ::pause();
    }

    AttachedChild(const QString &dbPath, const QString &mark) : MarkingChild(mark), m_markPath(mark)
    {
        QFile::remove(mark);
        m_child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--attached-child"), dbPath, mark});
        m_child.waitForStarted(-1);
    }
    // Waits (bounded) until it is attached; its attachment's number, 0
    // when it did not attach.
    qint64 waitAttached()
    {
        if (!waitMark(QStringLiteral("not attached: "), false).isEmpty()) return 0;
        QDeadlineTimer deadline(60000);
        for (;;) {
            QFile f(m_markPath);
            if (f.open(QIODevice::ReadOnly))
                if (const qint64 id = f.readAll().trimmed().toLongLong(); id > 0) return id;
            if (deadline.hasExpired()) return 0;
            QThread::msleep(50);
        }
    }

private:
    QString m_markPath;
};

// Whether the server still has the attachment of that number on the
// database of text.
bool attachmentThere(const QString &text, qint64 id)
{
    Connection c(QStringLiteral("ATTACHMENT_LOOK"));
    c.setDatabaseText(text);
    c.open();
    const bool there = c.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {id}).toInt() == 1;
    c.close();
    return there;
}

// Has the server end the attachments to the journal of the database of
// text of the program of that process number, as a start that took it for
// gone would, and waits (bounded) until they are gone.
void endHoldOf(const QString &text, qint64 pid)
{
    Connection c(QStringLiteral("END_HOLD"));
    c.setDatabaseText(RestoreJournal::MarkerText(text));
    c.open();
    c.exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$REMOTE_PID = ?", {pid});
    c.close();
    QVERIFY2(QTest::qWaitFor([&] { return attachmentsOf(RestoreJournal::MarkerText(text), pid) == 0; }, 60000),
             "the server did not end the holder's attachments to the journal within a minute");
}

// A backup with one store, chosen for a restore over the database of env
// (with two stores by then). The chosen file.
QString chooseBackupOfOneOverTwo(BackupEnv &env)
{
    env.dm->tenpo("001");
    const QString file = env.backUpAs("chosen.GBK");
    env.dm->tenpo("002");
    env.prompts.clear();
    env.choose(file);
    return file;
}

// Lines of a gbak script in which the server ends the hold on the journal
// of the database at dbPath (as a start that took its holder for gone
// would have it do), then wait until the monitoring shows the hold gone.
// Empty where isql is not found.
QString endHoldLines(const QString &dbPath)
{
    QString isql = QStandardPaths::findExecutable("isql-fb");
    if (isql.isEmpty()) isql = QStandardPaths::findExecutable("isql");
    if (isql.isEmpty()) return {};
    const QString journal = QStringLiteral("127.0.0.1/%1:%2")
                                .arg(TestServer::instance().port())
                                .arg(RestoreJournal::MarkerText(dbPath));
    const QString holding = "SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$VARIABLE_NAME = 'KIVUNA_JOURNAL_HOLDER';";
    return QStringLiteral("  echo \"DELETE FROM MON\\$ATTACHMENTS WHERE MON\\$ATTACHMENT_ID IN (SELECT "
                          "MON\\$ATTACHMENT_ID FROM MON\\$CONTEXT_VARIABLES WHERE MON\\$VARIABLE_NAME = "
                          "'KIVUNA_JOURNAL_HOLDER'); COMMIT;\" | '%1' -q -user SYSDBA -password '%2' '%3'\n"
                          "  for i in $(seq 1 600); do\n"
                          "    [ \"$(echo \"%4\" | '%1' -q -user SYSDBA -password '%2' '%3' | tr -dc 0-9)\" = 0 ] && break\n"
                          "    sleep 0.1\n"
                          "  done\n")
        .arg(isql, QString::fromUtf8(TestServer::instance().password()), journal, QString(holding).replace("$", "\\$"));
}
// The same for a restore's hold on the journal of the database of env.
QString endRestoreHoldLines(BackupEnv &env) { return endHoldLines(env.dm->db.path()); }

// Makes a shell script the gbak of the program's starts (the settings'
// "GBAKPath"): it writes each run's arguments into log, a line a run, runs
// script, then the machine's gbak with the same arguments. Returns the
// script's path.
QString startsUseGbakScript(const QString &folder, const QString &script, const QString &log)
{
    const QString path = QDir(folder).filePath("gbak-script");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n%2\nexec '%3' \"$@\"\n")
                .arg(log, script, BackupEnv::systemGbak())
                .toLocal8Bit());
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    f.close();
    TRegistry r;
    r.OpenKey(kBase + "\\Path", true);
    r.WriteString("GBAKPath", path);
    return path;
}

// The lines of a log that startsUseGbakScript wrote.
QStringList gbakRuns(const QString &log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A clerk who answers every message box of the program with a single Enter
// at once: what each box said, and which button that Enter chose (the
// box's default one).
class PressesEnter : public QObject {
public:
    struct Box {
        QString text;
        QMessageBox::StandardButton pressed;
    };
    PressesEnter()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    const QList<Box> &boxes() const { return m_boxes; }

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_last) return;
        if (!box->isActiveWindow()) {
            // As the window manager does for a window that opens.
            box->activateWindow();
            return;
        }
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != box) return;
        m_last = box;
        QTest::keyClick(focus, Qt::Key_Return);
        QAbstractButton *clicked = box->clickedButton();
        m_boxes << Box{box->text(), clicked ? box->standardButton(clicked) : QMessageBox::NoButton};
        // An Enter that chose nothing leaves a box the test cannot answer.
        if (!clicked) box->reject();
    }
    QList<Box> m_boxes;
    QPointer<QMessageBox> m_last;
    QTimer m_timer;
};

} // namespace

class TestServer_ : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString problem = TestServer::UseForTests();
        if (!problem.isEmpty()) QFAIL(qPrintable(problem));
        UseProgramWindowKinds();
    }
    void cleanupTestCase() { Connection::useEmbeddedEngine(); }

    void connectionsGoOverTcp()
    {
        DataModules dm;
        QVERIFY(!dm.c().isEmbedded());
        QCOMPARE(protocolOf(dm.c()), QStringLiteral("TCPv4"));
        auto other = dm.db.openAnother("WS2");
        QCOMPARE(protocolOf(*other), QStringLiteral("TCPv4"));
        // Both workstations see each other's attachment.
        QCOMPARE(other->scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0").toInt(), 3);
    }

    // The other workstation changed or deleted the store after this one read
    // it: the save is refused with the conflict message and writes nothing.
    void saveConflict_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed by the other") << false;
        QTest::newRow("deleted by the other") << true;
    }
    void saveConflict()
    {
        QFETCH(bool, deleted);
        DataModules dm;
        const QString id = dm.tenpo("1");
        Workstation ws2(dm.db);

        dm.m->openBuffer(dm.m->CDS_TENPO, id);
        ws2.m->openBuffer(ws2.m->CDS_TENPO, id);
        if (deleted) {
            QVERIFY(ws2.m->TENPO_DELETE("TENPO_ID = ?", {id}));
        } else {
            ws2.m->CDS_TENPO.edit();
            ws2.m->CDS_TENPO.fieldByName("TENPO_NAME").setValue("他店");
            QVERIFY2(ws2.m->TENPO_APPLY(), qPrintable(ws2.m->LAST_ERROR));
        }

        Dataset &mine = dm.m->CDS_TENPO;
        mine.edit();
        mine.fieldByName("TENPO_NAME").setValue("自店");
        mine.post();
        QVERIFY(!dm.m->TENPO_APPLY());
        QCOMPARE(dm.m->LAST_ERROR, Resolver::conflictText());
        QCOMPARE(mine.changeCount(), 1);
        const QVariant stored = dm.value("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = ?", {id});
        QCOMPARE(stored.isValid() ? stored.toString() : QString("<none>"), deleted ? QString("<none>") : QString("他店"));
    }

    // A master delete and a save referring to that master race on two
    // workstations: whichever comes second waits for the first and is
    // refused; no record is left pointing at a master that is gone.
    void masterDeleteRacesSave_data()
    {
        QTest::addColumn<bool>("saveFirst");
        QTest::newRow("the save holds, the delete comes") << true;
        QTest::newRow("the delete holds, the save comes") << false;
    }
    void masterDeleteRacesSave()
    {
        QFETCH(bool, saveFirst);
        DataModules dm;
        const QString klass = dm.klass("1");
        dm.lookup->Master_Refresh();
        const QString groupId = QStringLiteral("0000000099");

        OtherWorkstation other;
        if (saveFirst) {
            // What a minor-category save does: lock the major category, write.
            other.start(dm.db, [&](Connection &b) {
                if (!LockMasterRow(b, "T_CLASS", klass)) throw DbError("gone");
                b.exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID) VALUES (?, '99', 'B', ?)",
                       {groupId, klass});
            });
            QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
            QVERIFY(!dm.m->CLASS_DELETE("CLASS_ID = ?", {klass}));
        } else {
            // What a major-category delete does: lock its rows, delete.
            other.start(dm.db, [&](Connection &b) {
                if (!LockMasterRow(b, "T_CLASS", klass)) throw DbError("gone");
                b.exec("DELETE FROM T_CLASS WHERE CLASS_ID = ?", {klass});
            });
            QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
            Dataset &g = dm.m->CDS_GROUP;
            dm.m->openBuffer(g);
            g.append();
            g.fieldByName("GROUP_CD").setValue("98");
            g.fieldByName("GROUP_NAME").setValue("A");
            g.fieldByName("CLASS_ID").setValue(klass);
            g.post();
            QVERIFY(!dm.m->GROUP_COMMIT());
            QVERIFY(!dm.m->LAST_ERROR.isEmpty());
            QVERIFY(g.hasChanges());
        }
        other.finish();
        QVERIFY(other.committed());
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_CLASS").toInt(), saveFirst ? 1 : 0);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_GROUP").toInt(), saveFirst ? 1 : 0);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_GROUP g WHERE NOT EXISTS "
                          "(SELECT 1 FROM T_CLASS c WHERE c.CLASS_ID = g.CLASS_ID)")
                     .toInt(),
                 0);
    }

    // The other workstation deletes a store and registers a new one: the new
    // store gets an identifier of its own, and a save for the deleted store,
    // still in this workstation's lookups, is refused instead of landing on
    // the new store.
    void deletedStoresIdentifierIsNotReused()
    {
        DataModules dm;
        dm.tenpo("1");
        const QString zz = dm.tenpo("ZZ");   // the highest identifier
        const QString p = dm.syohin("P", {}, {});
        dm.lookup->Master_Refresh();
        Workstation ws2(dm.db);
        QVERIFY2(ws2.m->TENPO_DELETE("TENPO_ID = ?", {zz}), qPrintable(ws2.m->LAST_ERROR));
        Dataset &t = ws2.m->CDS_TENPO;
        ws2.m->openBuffer(t);
        t.append();
        t.fieldByName("TENPO_CD").setValue("N1");
        t.fieldByName("TENPO_NAME").setValue("新店");
        t.post();
        const QString n1 = t.fieldByName("TENPO_ID").asString();
        QVERIFY2(ws2.m->TENPO_APPLY(), qPrintable(ws2.m->LAST_ERROR));
        QCOMPARE(n1, Connection::formatId(zz.toLongLong() + 1));

        QVERIFY(!saveRevenue(*dm.m, zz, p));
        QVERIFY(!dm.m->LAST_ERROR.isEmpty());
        QVERIFY(dm.m->CDS_URIAGE.hasChanges());   // the typed record is still there
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 0);
    }

    // A revenue record being entered here drew its identifier when the
    // editor opened; meanwhile the other workstation deleted every record
    // and entered new ones. The pending record still saves, under its own
    // identifier.
    void pendingRevenueSavesAfterOtherDeletesAndAdds()
    {
        DataModules dm;
        const QString t = dm.tenpo("1");
        const QString p = dm.syohin("P", {}, {});
        dm.lookup->Master_Refresh();
        Workstation ws2(dm.db);
        for (int i = 0; i < 2; ++i) QVERIFY2(saveRevenue(*ws2.m, t, p), qPrintable(ws2.m->LAST_ERROR));

        Dataset &mine = dm.m->CDS_URIAGE;
        dm.m->openBuffer(mine);
        mine.append();
        const QString pending = mine.fieldByName("URIAGE_ID").asString();
        mine.fieldByName("TENPO_ID").setValue(t);
        mine.fieldByName("SYOHIN_ID").setValue(p);
        mine.post();

        QVERIFY2(ws2.m->URIAGE_DELETE(), qPrintable(ws2.m->LAST_ERROR));
        for (int i = 0; i < 3; ++i) QVERIFY2(saveRevenue(*ws2.m, t, p), qPrintable(ws2.m->LAST_ERROR));

        QVERIFY2(saveRevenue(*dm.m, t, p), qPrintable(dm.m->LAST_ERROR));
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 4);
        QCOMPARE(dm.value("SELECT COUNT(DISTINCT URIAGE_ID) FROM T_URIAGE").toInt(), 4);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_ID = ?", {pending}).toInt(), 1);
    }

    // The other workstation is saving revenue for the same store and
    // product: this save waits for its commit and then goes through.
    void saveWaitsForAnotherSaveOfTheSameMasters()
    {
        DataModules dm;
        const QString t = dm.tenpo("1");
        const QString p = dm.syohin("P", {}, {});
        dm.lookup->Master_Refresh();
        OtherWorkstation other;
        other.startUntilWaitedFor(dm.db, [&](Connection &b) { saveRevenueOn(b, t, p); }, "WITH LOCK");
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(saveRevenue(*dm.m, t, p), qPrintable(dm.m->LAST_ERROR));
        other.finish();
        QVERIFY(other.committed());
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE TENPO_ID = ? AND SYOHIN_ID = ?", {t, p}).toInt(), 2);
    }

    // Two workstations entering revenue for one store and product at once,
    // a fixed number of saves each: none is refused.
    void twoSaversOfOneStoreAreNeverRefused()
    {
        DataModules dm;
        const QString t = dm.tenpo("1");
        const QString p = dm.syohin("P", {}, {});
        dm.lookup->Master_Refresh();
        constexpr int kSaves = 60;
        const QString path = dm.db.path();
        int otherSaved = 0;
        QString otherError;
        std::thread other([&] {
            Connection b(QStringLiteral("saver2"));
            try {
                b.setDatabaseText(QStringLiteral("127.0.0.1:") + path);
                b.open();
            } catch (const DbError &e) {
                otherError = e.text();
                return;
            }
            for (int i = 0; i < kSaves; ++i) {
                try {
                    Transaction tr(b);
                    saveRevenueOn(b, t, p);
                    tr.commit();
                    ++otherSaved;
                } catch (const DbError &e) {
                    otherError = e.text();
                }
            }
        });
        int saved = 0;
        QString error;
        for (int i = 0; i < kSaves; ++i) {
            if (saveRevenue(*dm.m, t, p)) ++saved;
            else error = dm.m->LAST_ERROR;
        }
        other.join();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(saved, kSaves);
        QCOMPARE(otherSaved, kSaves);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 2 * kSaves);
    }

    void restoreRefusedWhileAnotherIsAttached()
    {
        BackupEnv env;
        QString who;
        {
            auto other = env.dm->db.openAnother("WS2");
            who = attachmentOf(*other);
            TF_restore dlg;
            QVERIFY(!dlg.READY_FLG);
            QVERIFY(!dlg.Button1->isEnabled());
        }
        // The first line as it always was, then who is attached.
        QVERIFY(who.contains(QCoreApplication::applicationFilePath()));
        QCOMPARE(env.prompts.texts(), QStringList{kRestoreRefused + "\r\n\r\n" + who});
        QVERIFY(env.dm->c().isOpen());

        // Once the other has gone only the server's own attachments remain,
        // and those do not count.
        env.prompts.clear();
        {
            Connection look(QStringLiteral("look"));
            env.dm->db.connect(look);
            QVERIFY(look.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 1").toInt() > 0);
        }
        TF_restore dlg;
        QVERIFY(dlg.READY_FLG);
        QVERIFY(env.prompts.texts().isEmpty());
    }

    // Another workstation attaches after the restore dialog opened, when
    // nobody else was attached: another connection of this process, and
    // isql-fb, a program of its own. The restore is refused when the
    // database would be replaced: the database is the one it was (made at
    // the same moment, all its stores), nothing of the restore is left, the
    // message says so and names who is attached (its address, program,
    // process, user), and the other's next save lands in the database the
    // program works on.
    void serverRestoreRefusedWhenAnotherAttachesAfterTheDialogOpened_data()
    {
        QTest::addColumn<bool>("isql");
        QTest::newRow("another connection of this process") << false;
        QTest::newRow("isql-fb") << true;
    }
    void serverRestoreRefusedWhenAnotherAttachesAfterTheDialogOpened()
    {
        QFETCH(bool, isql);
        BackupEnv env;
        chooseBackupOfStores(env, 2);
        const QString created = env.dm->c().scalar("SELECT MON$CREATION_DATE FROM MON$DATABASE").toString();
        const QString database = QStringLiteral("127.0.0.1/%1:%2").arg(TestServer::instance().port()).arg(env.dm->db.path());
        const QString calls = env.tools.filePath("calls");
        env.useGbakScript(QStringLiteral("echo \"$*\" >> '%1'").arg(calls));
        TF_restore dlg;
        QVERIFY(dlg.READY_FLG);
        std::unique_ptr<Connection> other;
        QProcess tool;
        QString program;
        qint64 pid = QCoreApplication::applicationPid();
        if (isql) {
            program = QStandardPaths::findExecutable("isql-fb");
            QVERIFY(!program.isEmpty());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("ISC_USER", "SYSDBA");
            environment.insert("ISC_PASSWORD", QString::fromUtf8(TestServer::instance().password()));
            tool.setProcessEnvironment(environment);
            tool.setProcessChannelMode(QProcess::MergedChannels);
            tool.start(program, {"-q", "-bail", database});
            QVERIFY(tool.waitForStarted(-1));
            pid = tool.processId();
            Connection look(QStringLiteral("look"));
            env.dm->db.connect(look);
            QTRY_VERIFY_WITH_TIMEOUT(look.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = ?", {pid}).toInt() == 1,
                                     60000);
            program = look.scalar("SELECT MON$REMOTE_PROCESS FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = ?", {pid}).toString();
        } else {
            other = env.dm->db.openAnother("WS2");
            program = QCoreApplication::applicationFilePath();
        }
        dlg.A_RESTOREExecute();

        const QString head = QStringLiteral("データベースは元のままです。\r\n他にデータベース接続者がいるため、復元を中止しました。"
                                            "\r\n\r\n※接続中の端末：　127.0.0.1（%1）\r\nプログラム：　%2（プロセス番号 %3）\r\n接続開始：　")
                                 .arg(QSysInfo::machineHostName(), program)
                                 .arg(pid);
        const QString message = env.onlyError();
        QVERIFY2(message.startsWith(head) && message.size() == head.size() + 19, qPrintable(env.prompts.texts().join('|')));
        // Refused before anything was made: the tool never ran, neither to
        // keep a copy of the database nor to restore.
        QVERIFY(!QFileInfo::exists(calls));
        QVERIFY(oldDatabaseInPlace(env, 3));
        QCOMPARE(env.dm->c().scalar("SELECT MON$CREATION_DATE FROM MON$DATABASE").toString(), created);

        // The other's next save.
        if (isql) {
            tool.write("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000900', 'C1');\nCOMMIT;\nQUIT;\n");
            QVERIFY(tool.waitForFinished(60000));
            QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());
        } else {
            other->exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000900', 'C1')");
        }
        QCOMPARE(env.dm->c().scalar("SELECT TENPO_CD FROM T_TENPO WHERE TENPO_ID = '0000000900'").toString(), "C1");
    }

    // A restore through the server with no backup folder asks where to keep
    // the database while it is replaced (never only in a temporary folder):
    // cancelled, the restore does not happen and the database is as it was,
    // nothing run and nothing told; chosen, the copy is written there and
    // goes once the restore is done.
    void serverRestoreWithoutABackupFolderAsksWhereToKeepTheDatabase_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled") << true;
        QTest::newRow("a folder chosen") << false;
    }
    void serverRestoreWithoutABackupFolderAsksWhereToKeepTheDatabase()
    {
        QFETCH(bool, cancelled);
        BackupEnv env;
        const QString file = chooseBackupOfStores(env, 2);
        QTemporaryDir chosen;
        QStringList asked;
        TGbak::FolderDialog = [&](QWidget *, const QString &title, const QString &) {
            asked << title;
            return cancelled ? QString() : chosen.path();
        };
        DM_p->BACKUP_PATH = env.backups.filePath("missing");
        const QString log = env.tools.filePath("calls");
        env.useGbakScript(QStringLiteral("echo \"$*\" >> '%1'").arg(log));
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(asked, QStringList{"復元前のデータベースのバックアップを保存するフォルダ"});
        QFile calls(log);
        if (cancelled) {
            QVERIFY(env.prompts.texts().isEmpty());
            QVERIFY(!calls.exists());
            QVERIFY(oldDatabaseInPlace(env, 3));
            return;
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースを復元しました。"});
        QCOMPARE(env.tenpoCount(), 2);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QStringList backups = QString::fromLocal8Bit(calls.readAll()).split('\n').filter(QRegularExpression("^-b "));
        QCOMPARE(backups.size(), 1);
        QVERIFY2(backups.first().contains(" " + chosen.path() + "/ORVEK_before_restore_"), qPrintable(backups.first()));
        QCOMPARE(QDir(chosen.path()).entryList(QDir::Files), QStringList());
    }

    void backupAndRestoreThroughTheServer()
    {
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backups.filePath("ORVEK_server.GBK");
        env.choose(file);
        {
            TF_backup dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.MANUAL_BACKUP_EXE();
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースのバックアップが完了しました。"});
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(env.dm->c().isOpen());

        env.dm->c().execute("DELETE FROM T_TENPO");
        QCOMPARE(env.tenpoCount(), 0);
        env.prompts.clear();
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースを復元しました。"});
        QVERIFY(env.dm->c().isOpen());
        QCOMPARE(protocolOf(env.dm->c()), QStringLiteral("TCPv4"));
        QCOMPARE(env.tenpoCount(), 1);
        // Nothing of the restore is left beside the database on the server.
        QCOMPARE(QDir(env.dm->db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
    }

    void aboutBoxShowsTheServersVersions()
    {
        BackupEnv env;
        env.dm->c().open();
        TF_license box;
        box.show();
        const QStringList lines = box.Memo1->toPlainText().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].startsWith("FB Server：　3.0."), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("ODS：　12.0"));
        box.hide();
    }

    void serviceCheckFindsTheServerAnswering()
    {
        DataModules dm;
        const int port = TestServer::instance().port();
        ServiceCheck c = ServiceCheck::run("127.0.0.1", port, dm.db.path());
        QVERIFY(c.local);
        QVERIFY(c.answers);
        QCOMPARE(c.file, ServiceCheck::FileOk);
        QVERIFY2(c.opens, qPrintable(c.openError));
        QVERIFY(c.ours);

        c = ServiceCheck::run("127.0.0.1", deadPort(), dm.db.path());
        QVERIFY(!c.answers);
    }

    // A server that does not answer, a wrong password and a path the server
    // cannot open: the start-up shows the server's own text, then offers the
    // service check tool (the server is this machine), and never hangs. A
    // refused password is told in Japanese with where the shop sets it
    // (SV_PASSWORD of the settings file), never the password itself; the
    // server's text follows as detail.
    void startupFailures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("missingPath");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("told");   // the program's own words, empty for none
        const TestServer &s = TestServer::instance();
        const QString refused = QStringLiteral("データベースサーバがパスワードを拒否しました。\n\n"
                                               "サーバに接続するパスワードは、設定ファイルの値 SV_PASSWORD に設定します");
        QTest::newRow("server down") << deadPort() << s.password() << false << "network request" << QString();
        QTest::newRow("wrong password") << s.port() << QByteArray("Wr0ng-Pw-4711") << false << "password"
                                        << refused + QStringLiteral("。\n※");
        // The server has a password of its own; the program's fixed one is refused.
        QTest::newRow("no password in the settings")
            << s.port() << QByteArray() << false << "password"
            << refused + QStringLiteral("（設定がないため、プログラムの既定のパスワードで接続しました）。\n※");
        QTest::newRow("path the server cannot open") << s.port() << s.password() << true << "/no/such/folder/DATA.FDB"
                                                     << QString();
    }
    void startupFailures()
    {
        QFETCH(int, port);
        QFETCH(QByteArray, password);
        QFETCH(bool, missingPath);
        QFETCH(QString, serverText);
        QFETCH(QString, told);

        TestRegistryFile reg;
        TestDb db;
        db.conn().close();
        {
            TRegistry r;
            r.OpenKey(kBase + "\\Path", true);
            r.WriteString("DB_PATH", missingPath ? QStringLiteral("/no/such/folder/DATA.FDB") : db.path());
            if (!password.isEmpty()) r.WriteString("SV_PASSWORD", QString::fromUtf8(password));
        }
        // The route to the server; the password comes from the settings.
        Connection::useLoopbackServer(port, {});
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerOk);
        prompts.answer(Prompter::AnswerNo);
        DM_p = new TDM_p;
        QElapsedTimer t;
        t.start();
        new TF_main;
        const qint64 elapsed = t.elapsed();
        const bool failed = DM_p->DB_ERROR_FLG;
        delete F_main;
        delete DM_p;
        DM_p = nullptr;
        TestServer::instance().route();

        QVERIFY(failed);
        QVERIFY2(elapsed < 20000, qPrintable(QString::number(elapsed)));
        QCOMPARE(prompts.shown().size(), 2);
        QCOMPARE(prompts.shown()[0].kind, Prompter::Plain);
        const QString text = prompts.shown()[0].text;
        QVERIFY2(text.contains(serverText, Qt::CaseInsensitive), qPrintable(text));
        if (!told.isEmpty()) {
            QVERIFY2(text.startsWith(told + reg.path() + QStringLiteral("\n\n")), qPrintable(text));
            const QByteArray used = password.isEmpty() ? Connection::defaultPassword() : password;
            QVERIFY2(!text.contains(QString::fromUtf8(used)), qPrintable(text));
        }
        QCOMPARE(prompts.shown()[1].text, kServiceQuestion);
    }

    // The shop gave its server a password of its own and put it into the
    // settings: the program signs in with it, and the service check, the
    // attachment count, backup and restore through the server all use it.
    void programUsesThePasswordOfItsSettings()
    {
        const TestServer &server = TestServer::instance();
        QVERIFY(server.password() != Connection::defaultPassword());
        TestRegistryFile reg;
        QTemporaryDir backups;
        TestDb db;
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES ('0000000001', '1', 'A')");
        db.conn().close();
        ProgramStart::WriteSettings(db.path(), {}, {{"SV_PASSWORD", QString::fromUtf8(server.password())}});
        // Only the route: until the settings are read the program holds its
        // fixed password, which this server refuses.
        Connection::useLoopbackServer(server.port(), {});
        ScriptedPrompter prompts;
        DM_p = new TDM_p;
        new TF_main;
        struct End {
            ~End()
            {
                TGbak::Chooser = {};
                delete F_main;
                delete DM_p;
                DM_p = nullptr;
                TestServer::instance().route();
            }
        } end;
        QVERIFY2(prompts.texts().isEmpty(), qPrintable(prompts.texts().join('|')));
        QVERIFY(!DM_p->DB_ERROR_FLG);
        Connection &c = DM_db_m->SQLC_DB;
        QVERIFY(c.isOpen());
        QCOMPARE(protocolOf(c), QStringLiteral("TCPv4"));
        QCOMPARE(QByteArray(Connection::password()), server.password());

        const ServiceCheck check = ServiceCheck::run("127.0.0.1", server.port(), db.path());
        QVERIFY2(check.opens && check.ours, qPrintable(check.openError));

        DM_p->BACKUP_PATH = backups.path();
        const QString file = backups.filePath("own.GBK");
        TGbak::Chooser = [file](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
            return file;
        };
        {
            TF_backup dlg(F_main);
            dlg.MANUAL_BACKUP_EXE();
        }
        c.execute("DELETE FROM T_TENPO");
        {
            // Another attachment is counted with the settings' password too.
            auto other = db.openAnother("WS2");
            TF_restore dlg(F_main);
            QVERIFY(!dlg.READY_FLG);
        }
        {
            TF_restore dlg(F_main);
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(prompts.texts().size(), 3);
        QCOMPARE(prompts.texts()[0], "データベースのバックアップが完了しました。");
        QVERIFY2(prompts.texts()[1].startsWith(kRestoreRefused + "\r\n\r\n接続中の端末：　127.0.0.1"), qPrintable(prompts.texts()[1]));
        QCOMPARE(prompts.texts()[2], "データベースを復元しました。");
        QVERIFY(c.isOpen());
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 1);
    }

    // A restore through the server cut off (the restoring workstation
    // killed): right after the database was shut down for its replacement,
    // and while the tool was replacing it (a gbak script leaves it
    // half-made, as a tool killed part-way does). The next start tells that
    // a restore was cut off and where the copy of the old database is kept,
    // and puts back the database the clerk chooses: the restored data (from
    // the restored copy on the server) or the old data (still in place, or
    // from the kept copy). Nothing is left on the server but the database,
    // which is online again.
    void serverRestoreCutOffIsPutRightAtTheNextStart_data()
    {
        QTest::addColumn<bool>("halfMade");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QStringList>("busy");   // what the busy window shows meanwhile
        const QStringList toRestored{"復元したデータを取り出し中．．．", "データベースを置き換え中．．．"};
        QTest::newRow("after the shut-down: the restored data") << false << true << toRestored;
        QTest::newRow("after the shut-down: the old data") << false << false
                                                            << QStringList{"データベースを使えるように戻し中．．．"};
        QTest::newRow("half-replaced: the restored data") << true << true << toRestored;
        QTest::newRow("half-replaced: the old data") << true << false << QStringList{"復元前のデータに戻し中．．．"};
    }
    void serverRestoreCutOffIsPutRightAtTheNextStart()
    {
        QFETCH(bool, halfMade);
        QFETCH(bool, restored);
        QFETCH(QStringList, busy);
        TestRegistryFile reg;
        QTemporaryDir backups, tools;
        TestDb db;
        const QString text = "127.0.0.1:" + db.path();
        for (const char *cd : {"1", "2"})
            db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, ?)", {db.conn().nextId("STR_GET_TENPO_ID"), cd});
        const QString file = QDir(backups.path()).filePath("chosen.GBK");
        QCOMPARE(TGbak::BackupInto(BackupEnv::systemGbak(), TGbak::DatabaseArgument(text), file), QString());
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, '3')", {db.conn().nextId("STR_GET_TENPO_ID")});
        db.conn().close();
        const QString mark = tools.filePath("stopped"), cutting = tools.filePath("cutting");
        if (halfMade) {
            // While "cutting" is there, the replacement of the database
            // itself gets half of its file, and the tool then stays until
            // it is killed with the workstation.
            const QString script = tools.filePath("gbak-cut");
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\n"
                                   "if [ -e '%1' ] && [ \"$1\" = -REP ]; then\n"
                                   "  case \"$5\" in *.restoring) ;; *)\n"
                                   "    head -c $(( $(stat -c %s \"$4\") / 2 )) \"$4\" > '%2/cut.gbk'\n"
                                   "    '%3' \"$1\" \"$2\" \"$3\" '%2/cut.gbk' \"$5\"\n"
                                   "    touch '%4'\n"
                                   "    exec sleep 600 ;;\n"
                                   "  esac\n"
                                   "fi\n"
                                   "exec '%3' \"$@\"\n")
                        .arg(cutting, tools.path(), BackupEnv::systemGbak(), mark)
                        .toLocal8Bit());
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
            TRegistry r;
            r.OpenKey(kBase + "\\Path", true);
            r.WriteString("GBAKPath", script);
            QFile(cutting).open(QIODevice::WriteOnly);
        }
        const QString cut = CutRestore::Run(db.path(), file, backups.path(), halfMade ? QString() : "shutdown", mark);
        QFile::remove(cutting);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        // The server lets go of the killed workstation once it sees it gone.
        QTRY_COMPARE_WITH_TIMEOUT(RestoreJournal::Look(text, nullptr), RestoreJournal::Found::Left, 60000);
        const QStringList kept = QDir(backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);

        // The next start, signing in with the server's password of the settings.
        ProgramStart::WriteSettings(db.path(), {},
                                    {{"BACKUP_PATH", backups.path()},
                                     {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())}});
        ScriptedPrompter prompts;
        prompts.answer(restored ? Prompter::AnswerYes : Prompter::AnswerNo);
        // What the busy window says while the database is put right.
        QStringList shownBusy;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&shownBusy] {
            if (F_close && F_close->isVisible() && !shownBusy.contains(F_close->Label1->text()))
                shownBusy << F_close->Label1->text();
        });
        watch.start();
        ProgramStart::Start();
        watch.stop();
        const bool dbError = DM_p->DB_ERROR_FLG;
        const int count = dbError ? -1 : DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
        ProgramStart::End();
        TestServer::instance().route();
        QCOMPARE(shownBusy, busy);

        const QList<ScriptedPrompter::Shown> shown = prompts.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, Prompter::Confirmation);
        QCOMPARE(shown[0].buttons, Prompter::YesNoCancel);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（"))
                     && shown[0].text.contains(QDir(backups.path()).filePath(kept.first())),
                 qPrintable(shown[0].text));
        QVERIFY2(shown[1].text.contains(restored ? QStringLiteral("データベースを復元したデータに置き換えました。")
                                                 : QStringLiteral("データベースを復元前のデータに戻しました。")),
                 qPrintable(shown[1].text));
        QVERIFY(!dbError);
        QCOMPARE(count, restored ? 2 : 3);
        QCOMPARE(QDir(db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
        QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Online);
    }

    // After a power cut every computer of the shop starts together. The
    // first start holds the journal from its first look to its last file,
    // also while its clerk's question is open; a look at the journal at
    // that moment (an attachment that holds nothing) does not keep it from
    // doing so. A second start meanwhile is told which computer does it
    // (here another program of this computer) and since when, changes
    // nothing, and once the first is done OK looks again and opens the
    // database the first one put in place.
    void twoStartsAfterACut()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        Connection look(QStringLiteral("LOOK"));
        look.setDatabaseText(RestoreJournal::MarkerText(env.text));
        look.open();
        RecoveryChild first(env.db.path(), env.marks.filePath("asked"));
        QVERIFY(first.asked());
        look.close();

        QStringList told;
        QString firstTold;
        Prompter::setScript([&](Prompter::Kind, const QString &t, Prompter::Buttons buttons) {
            told << t;
            if (buttons == Prompter::OkCancel && told.size() == 1) {
                // The first start's clerk answers はい meanwhile.
                firstTold = first.answer("yes");
                return Prompter::AnswerOk;
            }
            return buttons == Prompter::YesNoCancel ? Prompter::AnswerCancel : Prompter::AnswerOk;
        });
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        const int count = dbError ? -1 : DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
        ProgramStart::End();
        Prompter::clearScript();
        TestServer::instance().route();

        QCOMPARE(told.size(), 1);
        // A computer without a machine id (a bare container) cannot tell its
        // own installation from another at the same address and name: the
        // holder is then named as the server sees it.
        const bool placeable = !ProcessIdentity::Self().machine.isEmpty();
        // The holder is a start waiting at its clerk's question, no restore.
        const QString head = placeable ? QStringLiteral("このコンピュータの別のプログラムで中断されたデータの復元の後始末")
                                       : QStringLiteral("サーバから見てこのコンピュータと同じアドレスと名前のプログラムが、"
                                                        "中断されたデータの復元の後始末");
        const QString who = placeable ? QStringLiteral("復元中の端末：　") : QStringLiteral("サーバから見た端末：　");
        QVERIFY2(told[0].startsWith(head) && told[0].contains(who) && told[0].contains(QSysInfo::machineHostName())
                     && !told[0].contains(QStringLiteral("データの復元を実行中です。"))
                     && told[0].contains(QRegularExpression(QStringLiteral("開始：　\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}"))),
                 qPrintable(told[0]));
        QVERIFY2(firstTold.contains(QStringLiteral("データベースを復元したデータに置き換えました。")), qPrintable(firstTold));
        QVERIFY(!dbError);
        QCOMPARE(count, 2);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
    }

    // A start that puts the old data back (from the copy kept before, the
    // database half-replaced) is itself cut off: once the old data is in
    // place, before and after the journal says so, and before the journal
    // goes. The next start names what is in the database (the old data),
    // asks nothing, and works on it.
    void recoveryCutOnceItHadPutTheOldDataBack_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("the old data back") << "put in place";
        QTest::newRow("the old data back and recorded") << "recorded in place";
    }
    void recoveryCutOnceItHadPutTheOldDataBack()
    {
        QFETCH(QString, stage);
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString half = halfReplace(env.text, env.backups.path(), env.marks.path());
        QVERIFY2(half.isEmpty(), qPrintable(half));
        {
            RecoveryChild recovering(env.db.path(), env.marks.filePath("asked"), -1, stage, env.marks.filePath("put"));
            QVERIFY(recovering.asked());
            const QString cut = recovering.answerAndCut("no");
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }
        QTRY_COMPARE_WITH_TIMEOUT(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left, 60000);

        ScriptedPrompter prompts;
        const auto [dbError, count] = startAndEnd();
        QVERIFY2(prompts.texts().size() == 1, qPrintable(prompts.texts().join("\n---\n")));
        QVERIFY2(prompts.texts()[0].startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（"))
                     && prompts.texts()[0].contains(QStringLiteral("データベースは復元前のデータです。"))
                     && !prompts.texts()[0].contains(QStringLiteral("復元したデータです")),
                 qPrintable(prompts.texts()[0]));
        QVERIFY(!dbError);
        QCOMPARE(count, 3);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // The clerk of the computer that keeps the copy of the old data answers
    // キャンセル (the database stays shut down), and is told which restore
    // waits (when, which computer). The next start on a computer that can
    // put back only the restored data does not do so on its own: it tells
    // that the other computer's clerk chose to wait, and asks its clerk.
    void cancelOnOneComputerIsToldOnTheOther()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString half = halfReplace(env.text, env.backups.path(), env.marks.path());
        QVERIFY2(half.isEmpty(), qPrintable(half));
        const QString head = QStringLiteral("前回のデータの復元が途中で中断されました（");
        const QString computer = QStringLiteral("端末 ") + QSysInfo::machineHostName();
        QList<ScriptedPrompter::Shown> first;
        {
            ScriptedPrompter prompts;
            prompts.answer(Prompter::AnswerCancel);
            ProgramStart::Start();
            QVERIFY(DM_p->DB_ERROR_FLG);
            ProgramStart::End();
            TestServer::instance().route();
            first = prompts.shown();
        }
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].buttons, Prompter::YesNoCancel);
        QVERIFY2(first[1].text.startsWith(head) && first[1].text.contains(computer)
                     && first[1].text.contains(QStringLiteral("データベースは停止したままです。")),
                 qPrintable(first[1].text));
        // The other computer: the copy of the old data is not there.
        const QStringList kept = QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(QDir(env.backups.path()).rename(kept.first(), "elsewhere"));

        QList<ScriptedPrompter::Shown> second;
        int count = -1;
        {
            ScriptedPrompter prompts;
            prompts.answer(Prompter::AnswerYes);
            ProgramStart::Start();
            if (!DM_p->DB_ERROR_FLG) count = DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
            ProgramStart::End();
            TestServer::instance().route();
            second = prompts.shown();
        }
        QVERIFY(!second.isEmpty());
        QCOMPARE(second[0].kind, Prompter::Confirmation);
        QCOMPARE(second[0].buttons, Prompter::YesNo);
        QVERIFY2(second[0].text.startsWith(head) && second[0].text.contains(computer + QStringLiteral(" の担当者が"))
                     && second[0].text.contains(QStringLiteral("キャンセル")),
                 qPrintable(second[0].text));
        QCOMPARE(count, 2);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
    }

    // A start whose reading of the journal's records fails (the network cut
    // at that moment; another error of the engine) decides nothing: it says
    // that the record could not be read and why, opens nothing, and leaves
    // the journal, the database and both copies as they are. The next start
    // reads the journal again and puts the database right.
    void startThatCannotReadTheJournalLeavesIt_data()
    {
        QTest::addColumn<bool>("connectionLost");
        QTest::newRow("the connection lost") << true;
        QTest::newRow("another error of the engine") << false;
    }
    void startThatCannotReadTheJournalLeavesIt()
    {
        QFETCH(bool, connectionLost);
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);
        const QStringList kept = QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        const DatabaseFile::State state = DatabaseFile::stateOf(env.text);
        QVERIFY(state != DatabaseFile::State::Online);

        const QString engineText = QStringLiteral("I/O error during \"read\" operation for file \"DATA.FDB.restore\"");
        TcpRelay relay(TestServer::instance().port());
        Connection::useLoopbackServer(relay.port(), TestServer::instance().password());
        bool failed = false;
        Connection::setStatementHook([&](const QString &sql) {
            if (failed || !sql.startsWith(QLatin1String("SELECT ID, STAGE,"))) return;
            failed = true;
            if (!connectionLost) throw DbError(engineText);
            // The network goes at this moment, and stays away.
            relay.setDown(true);
            relay.cut();
        });
        QList<ScriptedPrompter::Shown> first;
        bool dbError = false;
        {
            ScriptedPrompter prompts;
            ProgramStart::Start();
            dbError = DM_p->DB_ERROR_FLG;
            ProgramStart::End();
            Connection::setStatementHook({});
            TestServer::instance().route();
            first = prompts.shown();
        }
        QVERIFY(failed);
        QVERIFY(dbError);
        QVERIFY(!first.isEmpty());
        QCOMPARE(first[0].kind, Prompter::Error);
        QVERIFY2(first[0].text.startsWith(QStringLiteral("データの復元の記録（"))
                     && first[0].text.contains(QStringLiteral("を読めませんでした。"))
                     && first[0].text.contains(QStringLiteral("記録はそのまま残してあります。"))
                     && (connectionLost || first[0].text.contains(engineText)),
                 qPrintable(first[0].text));
        QCOMPARE(DatabaseFile::stateOf(env.text), state);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
        QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files), kept);
        QTRY_COMPARE_WITH_TIMEOUT(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left, 60000);

        nextStartPutsTheRestoredDataInPlace(env.text);
    }

    // A restore through the server is cut off once the database is shut down
    // for its swap, and a disk's fault then damages the journal's first
    // bytes: no engine can open it. The start does not take it for a
    // journal that never began: it leaves it, says that the record of a
    // restore cannot be read and what it finds (the database shut down, the
    // restored copy, the copy of the old data in the backup folder by name
    // and time), opens nothing and touches nothing; the next start looks
    // again (here it reads the journal, its first bytes mended, and puts the
    // database right). Such a file beside a database that no restore has
    // touched (online, no restored copy) never began, and goes.
    // The same where the journal is no journal at all: replaced by an empty
    // database (which any engine opens, with no journal's tables in it),
    // or made of zero length. Beside a database shut down with a restored
    // copy, neither goes, nor does the copy; the start tells that the
    // record cannot be read, not that the shut-down is none of this
    // program's.
    void startAfterACutWhoseJournalIsDamagedLeavesIt_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("damage");
        QTest::newRow("after a cut restore") << true << "first bytes";
        QTest::newRow("an empty database after a cut restore") << true << "empty database";
        QTest::newRow("zero length after a cut restore") << true << "zero length";
        QTest::newRow("a folder after a cut restore") << true << "folder";
        QTest::newRow("a file the server may not write after a cut restore") << true << "no permission";
        QTest::newRow("beside a database no restore touched") << false << "first bytes";
    }
    void startAfterACutWhoseJournalIsDamagedLeavesIt()
    {
        QFETCH(bool, cut);
        QFETCH(QString, damage);
        ServerRestoreEnv env;
        const QString marker = RestoreJournal::MarkerText(env.db.path());
        if (cut) {
            const QString problem = env.cutRestoreLeft("shutdown");
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        } else {
            env.db.conn().close();
            QFile f(marker);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(16384, '\x5a'));
            ProgramStart::WriteSettings(env.db.path(), {},
                                        {{"BACKUP_PATH", env.backups.path()},
                                         {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())}});
        }
        const auto contents = [&marker] {
            QFile f(marker);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        const QByteArray journal = contents();
        if (damage == "first bytes") {
            QFile f(marker);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(QByteArray(64, '\xff')), qint64(64));
        } else if (damage == "empty database") {
            QVERIFY(QFile::remove(marker));
            DatabaseFile::createAt(DatabaseFile::argument(RestoreJournal::MarkerText(env.text)));
        } else if (damage == "folder") {
            QVERIFY(QFile::remove(marker));
            QVERIFY(QDir().mkdir(marker));
        } else if (damage == "no permission") {
            // Mode 000 keeps out a server that runs as any user but root;
            // the test server runs as whoever runs the tests, root too, whom
            // only the file's immutable attribute refuses the same way (the
            // server may read it, not write it).
            QVERIFY(QFile::setPermissions(marker, QFileDevice::Permissions()));
            if (::geteuid() == 0 && QProcess::execute("chattr", {"+i", marker}) != 0)
                QSKIP("the journal's file system takes no immutable attribute");
        } else {
            QVERIFY(QFile::resize(marker, 0));
        }
        // Whatever happens below, the journal's file can be removed again.
        struct Writable {
            QString marker;
            ~Writable()
            {
                if (marker.isEmpty()) return;
                if (::geteuid() == 0) QProcess::execute("chattr", {"-i", marker});
                QFile::setPermissions(marker, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QDir().rmdir(marker);
            }
        } writable{damage == "folder" || damage == "no permission" ? marker : QString()};
        const QByteArray damaged = contents();
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);
        const DatabaseFile::State state = DatabaseFile::stateOf(env.text);
        const QFileInfoList kept =
            QDir(env.backups.path()).entryInfoList({"ORVEK_before_restore_*"}, QDir::Files);
        QList<ScriptedPrompter::Shown> first;
        bool dbError = false;
        {
            ScriptedPrompter prompts;
            dbError = startAndEnd().dbError;
            first = prompts.shown();
        }
        if (!cut) {
            QCOMPARE(first.size(), 0);
            QVERIFY(!dbError);
            QVERIFY(!QFileInfo::exists(marker));
            return;
        }
        QVERIFY(dbError);
        QCOMPARE(kept.size(), 1);
        QVERIFY(files.contains("DATA.FDB.restoring"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].kind, Prompter::Error);
        const QString told = first[0].text;
        QVERIFY2(told.startsWith(QStringLiteral("データの復元の記録（%1）を読めませんでした。")
                                     .arg(DatabaseFile::argument(RestoreJournal::MarkerText(env.text))))
                     && told.contains(QStringLiteral("記録はそのまま残してあります。データベースは開いていません。"))
                     && told.contains(QStringLiteral("：") + DatabaseFile::describe(state)
                                      + QStringLiteral("で停止（シャットダウン）されています"))
                     && told.contains(QStringLiteral("復元したデータベース：")
                                      + DatabaseFile::argument(TGbak::RestoreSibling(env.text)) + QStringLiteral("\r\n"))
                     && told.contains(QStringLiteral("　　%1（%2）")
                                          .arg(kept.first().fileName(),
                                               kept.first().lastModified().toString("yyyy/MM/dd hh:mm:ss")))
                     && (damage != "empty database" || told.contains(QStringLiteral("データの復元の記録の表")))
                     && !told.contains(QStringLiteral("このプログラムの復元によるものではありません")),
                 qPrintable(told));
        QCOMPARE(DatabaseFile::stateOf(env.text), state);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
        QCOMPARE(QDir(env.backups.path()).entryInfoList({"ORVEK_before_restore_*"}, QDir::Files), kept);
        // An engine that opens a database writes into its header: the empty
        // database is still there, the others as they were.
        QVERIFY(damage == "empty database" ? QFileInfo(marker).size() > 0 : contents() == damaged);
        // データの復元 names the journal as what keeps it out.
        {
            ScriptedPrompter prompts;
            ProgramStart::Start();
            const bool restoreOffered = F_main->A_RESTORE->isEnabled();
            std::unique_ptr<TF_restore> dlg;
            if (restoreOffered) dlg = std::make_unique<TF_restore>();
            const bool ready = dlg && dlg->READY_FLG;
            dlg.reset();
            ProgramStart::End();
            TestServer::instance().route();
            const QString all = prompts.texts().join("\n---\n");
            QVERIFY(restoreOffered);
            QVERIFY(!ready);
            QVERIFY2(prompts.texts().size() == 2
                         && prompts.texts()[1].startsWith(QStringLiteral("リストアできません。\r\n\r\n※データの復元の記録（"))
                         && prompts.texts()[1].contains(QStringLiteral("を読めませんでした。")),
                     qPrintable(all));
        }
        if (damage == "folder" || damage == "no permission") {
            const QString saved = writable.marker;
            writable.marker.clear();
            Writable{saved};
        }
        {
            QFile f(marker);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(journal), qint64(journal.size()));
        }
        nextStartPutsTheRestoredDataInPlace(env.text);
    }

    // A start's clerk chose what to put in place, and the record of that
    // choice cannot be written (the journal's server fails the write, or the
    // server ended the start's hold at that moment): the start puts nothing
    // in place. It stops, tells that it no longer holds the record, and
    // leaves the database shut down, every file and the copy of the old data
    // as they were, for the next start.
    void choiceThatCannotBeWrittenReplacesNothing_data()
    {
        QTest::addColumn<bool>("holdEnded");
        QTest::newRow("the journal's write fails") << false;
        QTest::newRow("the hold ended") << true;
    }
    void choiceThatCannotBeWrittenReplacesNothing()
    {
        QFETCH(bool, holdEnded);
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);
        const QStringList kept = QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        // Every write of the journal fails from the clerk's answer on; or
        // the hold ends as the first is sent.
        bool failed = false;
        Connection::setStatementHook([&](const QString &sql) {
            if (!sql.startsWith(QLatin1String("UPDATE OR INSERT INTO T_RESTORE_JOURNAL"))) return;
            if (!holdEnded) {
                failed = true;
                throw DbError(QStringLiteral("I/O error during \"write\" operation for file \"DATA.FDB.restore\""));
            }
            if (failed) return;
            failed = true;
            endHoldOf(env.text, QCoreApplication::applicationPid());
        });
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerYes);
        prompts.answer(Prompter::AnswerCancel);
        const auto [dbError, count] = startAndEnd();
        Connection::setStatementHook({});
        QVERIFY(failed);
        QVERIFY(dbError);
        const QList<ScriptedPrompter::Shown> shown = prompts.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].buttons, Prompter::YesNoCancel);
        QVERIFY2(shown[1].text.contains(QStringLiteral("をこのプログラムが保持できなくなったため、ここで処理を中止しました。"))
                     && !shown[1].text.contains(QStringLiteral("置き換えました")),
                 qPrintable(shown[1].text));
        QVERIFY(DatabaseFile::stateOf(env.text) != DatabaseFile::State::Online);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
        QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files), kept);
        QTRY_COMPARE_WITH_TIMEOUT(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left, 60000);
    }

    // A start puts the restored data in place through the server: it backs
    // the restored copy up, then restores that backup over the database. Its
    // hold on the journal ends while it makes the backup (the server ends
    // it, as a start that took it for gone would have it do): it does not
    // go on to replace the database, and tells that it stopped.
    void startThatLosesItsHoldDuringALongStepStopsThere()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString endHold = endHoldLines(env.db.path());
        QVERIFY(!endHold.isEmpty());
        const QString log = env.marks.filePath("gbak.log");
        QVERIFY(!startsUseGbakScript(env.marks.path(), "if [ \"$1\" = -b ]; then\n" + endHold + "fi", log).isEmpty());
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerYes);
        prompts.answer(Prompter::AnswerCancel);
        const auto [dbError, count] = startAndEnd();
        QVERIFY(dbError);
        const QStringList told = prompts.texts();
        QVERIFY2(told.size() == 2
                     && told[1].contains(QStringLiteral("をこのプログラムが保持できなくなったため、ここで処理を中止しました。")),
                 qPrintable(told.join("\n---\n")));
        const QStringList runs = gbakRuns(log);
        QVERIFY2(runs.size() == 1 && runs[0].startsWith("-b "), qPrintable(runs.join('\n')));
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
        QTRY_COMPARE_WITH_TIMEOUT(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left, 60000);
    }

    // On computer A the clerk chose the old data (いいえ) and that start was
    // cut off before the old data was back; the copy of the old data lies
    // on A only. A single Enter does what that clerk chose or nothing: on B
    // the question that would put the restored data in place instead
    // answers いいえ (nothing now), and A's own next start, told of B's
    // answer in the words B's clerk chose, offers A's choice first: Enter
    // puts the old data back.
    // Where the restored copy is gone too, A's start can put only the old
    // data back, A's clerk's choice: Enter (はい) does it.
    void aSingleEnterKeepsWhatAClerkChose_data()
    {
        QTest::addColumn<bool>("restoredThere");
        QTest::newRow("either data") << true;
        QTest::newRow("only the chosen old data") << false;
    }
    void aSingleEnterKeepsWhatAClerkChose()
    {
        QFETCH(bool, restoredThere);
        ServerRestoreEnv env;
        QStringList kept;
        const QString problem = env.oldChosenAndCutThenElsewhere(&kept);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);

        QList<PressesEnter::Box> onB;
        bool dbErrorOnB = false;
        {
            PressesEnter enter;
            dbErrorOnB = startAndEnd().dbError;
            onB = enter.boxes();
        }
        QVERIFY(!onB.isEmpty());
        QVERIFY2(onB[0].text.contains(QStringLiteral("この端末では、選ばれた復元前のデータに戻せません。")), qPrintable(onB[0].text));
        QCOMPARE(onB[0].pressed, QMessageBox::No);
        QVERIFY(dbErrorOnB);
        QVERIFY(DatabaseFile::stateOf(env.text) != DatabaseFile::State::Online);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);

        QVERIFY(QDir(env.backups.path()).rename("elsewhere", kept.first()));
        if (!restoredThere) DatabaseFile::dropIfThere(TGbak::RestoreSibling(env.text));
        QList<PressesEnter::Box> onA;
        Started a{};
        {
            PressesEnter enter;
            a = startAndEnd();
            onA = enter.boxes();
        }
        QVERIFY(!onA.isEmpty());
        const QRegularExpression bAnswered(QStringLiteral("端末 %1 の担当者が \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} に"
                                                          "「いいえ（今は何もしない）」を選び")
                                               .arg(QRegularExpression::escape(QSysInfo::machineHostName())));
        QVERIFY2(onA[0].text.contains(QStringLiteral("「復元前のデータに戻す」が選ばれ")) && onA[0].text.contains(bAnswered)
                     && !onA[0].text.contains(QStringLiteral("キャンセル（今は何もしない）")),
                 qPrintable(onA[0].text));
        QCOMPARE(onA[0].pressed, restoredThere ? QMessageBox::No : QMessageBox::Yes);
        QVERIFY2(restoredThere || onA[0].text.contains(QStringLiteral("この端末では復元前のデータにだけ戻せます。")),
                 qPrintable(onA[0].text));
        QVERIFY(!a.dbError);
        QCOMPARE(a.count, 3);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // The clerk of the computer that keeps the copy of the old data answers
    // いいえ (the old data), and that start is cut off once the journal says
    // so, before the old data is back: the database is half replaced. A
    // start on a computer that cannot reach that copy does not put the
    // restored data in place on its own: it names the computer, the choice
    // and when, and where the old data lies, and asks its clerk; いいえ
    // leaves the database shut down and every copy as it was, はい puts the
    // restored data in place.
    void choiceThisComputerCannotCarryOutIsAsked_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("nothing now") << false;
        QTest::newRow("the restored data") << true;
    }
    void choiceThisComputerCannotCarryOutIsAsked()
    {
        QFETCH(bool, yes);
        ServerRestoreEnv env;
        QStringList kept;
        const QString problem = env.oldChosenAndCutThenElsewhere(&kept);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);

        ScriptedPrompter prompts;
        prompts.answer(yes ? Prompter::AnswerYes : Prompter::AnswerNo);
        const auto [dbError, count] = startAndEnd();
        QVERIFY(!prompts.shown().isEmpty());
        const ScriptedPrompter::Shown asked = prompts.shown()[0];
        QCOMPARE(asked.kind, Prompter::Confirmation);
        QCOMPARE(asked.buttons, Prompter::YesNo);
        const QRegularExpression chosen(QStringLiteral("端末 %1 で \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} に"
                                                       "「復元前のデータに戻す」が選ばれ")
                                            .arg(QRegularExpression::escape(QSysInfo::machineHostName())));
        QVERIFY2(asked.text.startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（"))
                     && asked.text.contains(chosen)
                     && asked.text.contains(QStringLiteral("この端末では、選ばれた復元前のデータに戻せません。"))
                     && asked.text.contains(QDir(env.backups.path()).filePath(kept.first())),
                 qPrintable(asked.text));
        if (yes) {
            QVERIFY(!dbError);
            QCOMPARE(count, 2);
            QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
            QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
        } else {
            QVERIFY(dbError);
            QVERIFY(DatabaseFile::stateOf(env.text) != DatabaseFile::State::Online);
            QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
            QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left);
        }
        QCOMPARE(QDir(env.backups.path()).entryList(QDir::Files).filter("elsewhere"), QStringList{"elsewhere"});
    }

    // A journal of zero length on the server (the engine was cut off while
    // it made it), which no workstation can remove by hand: the next start
    // removes it, says nothing, and works on the database.
    void journalOfZeroLengthGoesAtTheNextStart()
    {
        ServerRestoreEnv env;
        env.db.conn().close();
        const QString marker = RestoreJournal::MarkerText(env.db.path());
        {
            QFile f(marker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ProgramStart::WriteSettings(env.db.path(), {},
                                    {{"BACKUP_PATH", env.backups.path()},
                                     {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())}});
        ScriptedPrompter prompts;
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        ProgramStart::End();
        TestServer::instance().route();
        QCOMPARE(prompts.texts(), QStringList{});
        QVERIFY(!dbError);
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
    }

    // The restoring computer's power went: nothing reaches the server, which
    // keeps that program's hold on the journal until keep-alive drops it
    // (here a relay keeps the killed program's connections open on the
    // server's side). The next start on that computer sees from the journal's
    // computer and process number that its holder is gone, and puts the
    // database right at once.
    void journalHeldByAGoneProgramOfThisComputer()
    {
        TcpRelay relay(TestServer::instance().port());
        relay.keepServerSides(true);
        ServerRestoreEnv env;
        const QString problem = env.cutRestore("shutdown", relay.port());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        {
            // The server still has the killed program on the journal.
            Connection look(QStringLiteral("LOOK"));
            look.setDatabaseText(RestoreJournal::MarkerText(env.text));
            look.open();
            QVERIFY(look.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "AND MON$SYSTEM_FLAG = 0")
                        .toInt()
                    > 0);
            look.close();
        }
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerNo);
        const auto [dbError, count] = startAndEnd();
        QVERIFY(!prompts.shown().isEmpty());
        QVERIFY2(prompts.shown()[0].buttons == Prompter::YesNoCancel, qPrintable(prompts.texts()[0]));
        QVERIFY2(prompts.texts()[0].startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（")),
                 qPrintable(prompts.texts()[0]));
        QVERIFY(!dbError);
        QCOMPARE(count, 3);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
    }

    // A live restore holds the journal under this computer's name and
    // address, but this start cannot tell it for a program of its own
    // computer: it runs here in a space of process numbers of its own (its
    // number is one no program of this computer's space has), or it is
    // another installation behind the same address and name (here: another
    // machine id). The start waits for it and names it as the server sees
    // it, without a process number of another space and without calling
    // it a program of this computer; it says that the server ends the hold
    // once it finds that program gone and how long that takes, and OK looks
    // again without waiting for a restore to end that may be gone. The
    // restore keeps its hold and the database it shut down.
    void liveHolderThisStartCannotPlaceIsNamedAsTheServerSeesIt_data()
    {
        QTest::addColumn<bool>("ownSpace");
        QTest::newRow("its own space of process numbers") << true;
        QTest::newRow("another installation") << false;
    }
    void liveHolderThisStartCannotPlaceIsNamedAsTheServerSeesIt()
    {
        QFETCH(bool, ownSpace);
        QProcess probe;
        if (ownSpace)
            probe.start(QStringLiteral("unshare"), {"--pid", "--kill-child", "sh", "-c", "echo $$"});
        else
            probe.start(QStringLiteral("unshare"), {"--mount", "sh", "-c", "mount --bind /proc/version /etc/machine-id && echo 1"});
        if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0
            || probe.readAllStandardOutput().trimmed() != "1")
            QSKIP("no space of process numbers or of mounts of its own can be made here (unshare needs root and a "
                  "kernel that lets it)");
        // The restore's number in its space: one that no program of this
        // computer's space has now.
        qint64 number = 50;
        while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(number))) ++number;
        ServerRestoreEnv env;
        const QString file = QDir(env.backups.path()).filePath("chosen.GBK");
        QCOMPARE(TGbak::BackupInto(BackupEnv::systemGbak(), TGbak::DatabaseArgument(env.text), file), QString());
        env.db.conn().close();
        const QString otherMachine = env.marks.filePath("machine-id");
        {
            QFile id(otherMachine);
            QVERIFY(id.open(QIODevice::WriteOnly));
            id.write("0123456789abcdef0123456789abcdef\n");
        }
        // In its own space the space's first program counts its numbers up to
        // the one before, then starts the restore; as another installation
        // it sees a machine id of its own. It stays where it shut the
        // database down.
        const QStringList wrapper =
            ownSpace ? QStringList{"unshare", "--pid", "--kill-child", "sh", "-c",
                                   "n=$1; shift; while :; do true & p=$!; wait $p; [ $p -ge $((n - 1)) ] && break; done; "
                                   "\"$@\" & wait $!",
                                   "sh", QString::number(number)}
                     : QStringList{"unshare", "--mount", "sh", "-c", "mount --bind \"$1\" /etc/machine-id && shift && exec \"$@\"",
                                   "sh", otherMachine};
        CutRestore::Child restorer(env.db.path(), file, env.backups.path(), "shutdown", env.marks.filePath("stopped"), -1,
                                   wrapper);
        const QString stopped = restorer.waitStopped();
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
        const qint64 pid = ownSpace ? number : restorer.pid();
        const QString marker = RestoreJournal::MarkerText(env.text);
        QVERIFY(attachmentsOf(marker, pid) > 0);

        const RestoreJournal::Taken taken = RestoreJournal::Take(env.text);
        QCOMPARE(taken.found, RestoreJournal::Found::Running);
        QVERIFY(!taken.journal);
        QVERIFY(!taken.holderHere);
        const QString told = RestoreRecovery::RunningText(taken);
        QVERIFY2(told.startsWith(QStringLiteral("サーバから見てこのコンピュータと同じアドレスと名前のプログラムが、"))
                     && told.contains(QStringLiteral("サーバから見た端末：　127.0.0.1（%1）").arg(QSysInfo::machineHostName()))
                     && !told.contains(QStringLiteral("プロセス番号"))
                     && !told.contains(QStringLiteral("このコンピュータの別のプログラム"))
                     && told.contains(QStringLiteral("サーバがそれを検出した時点で"))
                     && told.contains(QStringLiteral("約 2 分")),
                 qPrintable(told));
        // A start's words: OK looks again, for a restore that may be gone.
        ProgramStart::WriteSettings(env.db.path(), {},
                                    {{"BACKUP_PATH", env.backups.path()},
                                     {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())}});
        {
            ScriptedPrompter prompts;
            prompts.answer(Prompter::AnswerCancel);
            const auto [dbError, count] = startAndEnd();
            QVERIFY(dbError);
            QVERIFY(!prompts.texts().isEmpty());
            QVERIFY2(prompts.texts()[0].startsWith(told)
                         && prompts.texts()[0].contains(QStringLiteral("［OK］を押すと、もう一度確かめます。"))
                         && !prompts.texts()[0].contains(QStringLiteral("復元が終わってから")),
                     qPrintable(prompts.texts()[0]));
        }
        QVERIFY(attachmentsOf(marker, pid) > 0);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
        restorer.kill();
    }

    // A program holds the journal and this start cannot read who (the
    // server's monitoring fails), or reads that it is at another address.
    // It does not guess: a holder that cannot be read is told as not known
    // now, with why, and neither as another computer's nor with how long a
    // gone program's hold lasts; a holder at another address is named as
    // the server sees it (address and name), without its process number,
    // which means nothing on this computer.
    void holderThisStartCannotReadOrPlaceIsToldAsFarAsKnown_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("the monitoring cannot be read") << true;
        QTest::newRow("another address") << false;
    }
    void holderThisStartCannotReadOrPlaceIsToldAsFarAsKnown()
    {
        QFETCH(bool, unreadable);
        ServerRestoreEnv env;
        env.db.conn().close();
        TcpRelay relay(TestServer::instance().port());
        relay.fromAddress("127.0.0.2");
        JournalHolderChild holder(env.db.path(), env.marks.filePath("holding"), unreadable ? -1 : relay.port());
        const QString holding = holder.waitHolding();
        QVERIFY2(holding.isEmpty(), qPrintable(holding));
        const QString engineText = QStringLiteral("lock time-out on wait transaction");
        if (unreadable)
            Connection::setStatementHook([&](const QString &sql) {
                if (sql.contains(QLatin1String("FROM MON$TRANSACTIONS T"))) throw DbError(engineText);
            });
        const RestoreJournal::Taken taken = RestoreJournal::Take(env.text);
        Connection::setStatementHook({});
        QCOMPARE(taken.found, RestoreJournal::Found::Running);
        const QString told = RestoreRecovery::RunningText(taken);
        if (unreadable) {
            QVERIFY2(told.contains(QStringLiteral("今は確かめられません")) && told.contains(engineText)
                         && !told.contains(QStringLiteral("他の端末でデータの復元を実行中です。"))
                         && !told.contains(QStringLiteral("2 時間")),
                     qPrintable(told));
        } else {
            QVERIFY2(told.startsWith(QStringLiteral("他の端末でデータの復元を実行中です。"))
                         && told.contains(QStringLiteral("サーバから見た端末：　127.0.0.2（%1）").arg(QSysInfo::machineHostName()))
                         && !told.contains(QStringLiteral("プロセス番号")),
                     qPrintable(told));
        }
        holder.kill();
    }

    // The restoring computer's power went and it started again: the server
    // still keeps the killed program's hold (the relay keeps its side open),
    // and its process number now belongs to another program, started
    // later. The start sees from the program's start time that the holder
    // is gone and puts the database right at once; the program that has the
    // number now goes on.
    void journalHeldByAGoneProgramWhoseNumberAnotherHasNow()
    {
        const QString lastNumber = QStringLiteral("/proc/sys/kernel/ns_last_pid");
        if (!QFileInfo(lastNumber).isWritable())
            QSKIP("the next process number cannot be set here (/proc/sys/kernel/ns_last_pid is not writable)");
        TcpRelay relay(TestServer::instance().port());
        relay.keepServerSides(true);
        ServerRestoreEnv env;
        qint64 pid = 0;
        const QString problem = env.cutRestore("shutdown", relay.port(), &pid);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(attachmentsOf(RestoreJournal::MarkerText(env.text), pid) > 0);
        // Another program gets the number (the machine's other programs may
        // take it first: then it is tried again).
        QProcess later;
        for (int attempt = 0; attempt < 100 && later.processId() != pid; ++attempt) {
            if (later.state() != QProcess::NotRunning) {
                later.kill();
                later.waitForFinished(-1);
            }
            QFile next(lastNumber);
            QVERIFY(next.open(QIODevice::WriteOnly));
            next.write(QByteArray::number(pid - 1));
            next.close();
            later.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(later.waitForStarted(-1));
        }
        if (later.processId() != pid) QSKIP("the number could not be given to another program here");

        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerNo);
        const auto [dbError, count] = startAndEnd();
        const bool laterRuns = later.state() == QProcess::Running;
        later.kill();
        later.waitForFinished(-1);
        QVERIFY(!prompts.shown().isEmpty());
        QVERIFY2(prompts.shown()[0].buttons == Prompter::YesNoCancel, qPrintable(prompts.texts()[0]));
        QVERIFY2(prompts.texts()[0].startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（")),
                 qPrintable(prompts.texts()[0]));
        QVERIFY(!dbError);
        QCOMPARE(count, 3);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        QVERIFY(laterRuns);
    }

    // A program of this computer that held the journal with the database
    // open is gone (the relay keeps its connections open on the server's
    // side), and right after a start has looked at its process number and
    // found it free, another program takes that number and attaches to the
    // database from this computer. The start ends the gone program's
    // attachments only: the later program keeps its own.
    void programThatTakesAGoneHoldersNumberKeepsItsAttachments()
    {
        const QString lastNumber = QStringLiteral("/proc/sys/kernel/ns_last_pid");
        if (!QFileInfo(lastNumber).isWritable())
            QSKIP("the next process number cannot be set here (/proc/sys/kernel/ns_last_pid is not writable)");
        TcpRelay relay(TestServer::instance().port());
        relay.keepServerSides(true);
        ServerRestoreEnv env;
        JournalHolderChild holder(env.db.path(), env.marks.filePath("holding"), relay.port());
        const QString holding = holder.waitHolding();
        QVERIFY2(holding.isEmpty(), qPrintable(holding));
        const qint64 pid = holder.pid();
        holder.kill();
        QVERIFY(attachmentsOf(env.text, pid) > 0);

        std::unique_ptr<AttachedChild> later;
        qint64 laterAttachment = 0;
        int looks = 0;
        RestoreJournal::GoneHolderLookedAt = [&] {
            ++looks;
            // The machine's other programs may take the number first: then
            // it is tried again.
            for (int attempt = 0; attempt < 100 && !(later && later->pid() == pid); ++attempt) {
                later.reset();
                QFile next(lastNumber);
                if (!next.open(QIODevice::WriteOnly)) return;
                next.write(QByteArray::number(pid - 1));
                next.close();
                later = std::make_unique<AttachedChild>(env.db.path(), env.marks.filePath("later"));
            }
            if (later && later->pid() == pid) laterAttachment = later->waitAttached();
        };
        const RestoreJournal::Taken taken = RestoreJournal::Take(env.text);
        RestoreJournal::GoneHolderLookedAt = {};
        QCOMPARE(looks, 1);
        if (!later || later->pid() != pid) QSKIP("the number could not be given to another program here");
        QVERIFY(laterAttachment > 0);
        // The gone holder let go: its journal, without a record, went.
        QCOMPARE(taken.found, RestoreJournal::Found::None);
        QVERIFY2(taken.failure.isEmpty(), qPrintable(taken.failure));
        QVERIFY(attachmentThere(env.text, laterAttachment));
        QCOMPARE(attachmentsOf(env.text, pid), 1);
    }

    // A program that held the journal with the database open is gone (its
    // power went; the relay keeps both of its connections open on the
    // server's side). The start on its computer has the server end every
    // attachment of that program, on the journal and on the database
    // itself, and then puts right what the restore cut off before left, as
    // for any restore cut off: nothing of the gone program stays on the
    // database to keep the shop from working on it or restoring it.
    void goneHolderIsLetGoOnTheDatabaseToo()
    {
        TcpRelay relay(TestServer::instance().port());
        relay.keepServerSides(true);
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("proven");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        JournalHolderChild holder(env.db.path(), env.marks.filePath("holding"), relay.port());
        const QString holding = holder.waitHolding();
        QVERIFY2(holding.isEmpty(), qPrintable(holding));
        const qint64 pid = holder.pid();
        holder.kill();
        QVERIFY(attachmentsOf(env.text, pid) > 0);
        QVERIFY(attachmentsOf(RestoreJournal::MarkerText(env.text), pid) > 0);

        ScriptedPrompter prompts;
        const auto [dbError, count] = startAndEnd();
        QVERIFY2(prompts.texts().size() == 1, qPrintable(prompts.texts().join("\n---\n")));
        QVERIFY2(prompts.texts()[0].startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（"))
                     && prompts.texts()[0].contains(QStringLiteral("データベースを置き換える前だったため、データベースは元のままです。")),
                 qPrintable(prompts.texts()[0]));
        QVERIFY(!dbError);
        QCOMPARE(count, 3);
        QCOMPARE(attachmentsOf(env.text, pid), 0);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // A program of the server's own computer has the journal's file open
    // with an engine of its own (an administrator's tool, not through the
    // server): a start names it as that, neither as a program of its own
    // computer nor as a restore.
    void journalOpenedOnTheServersComputerIsNamedSo()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Connection tool(QStringLiteral("ADMINISTRATORS_TOOL"));
        tool.setDatabaseText(RestoreJournal::MarkerText(env.db.path()));
        tool.open();
        const RestoreJournal::Taken taken = RestoreJournal::Take(env.text);
        tool.close();
        QCOMPARE(taken.found, RestoreJournal::Found::Running);
        QVERIFY(!taken.holderHere);
        const QString told = RestoreRecovery::RunningText(taken);
        QVERIFY2(told.startsWith(QStringLiteral("サーバのコンピュータの別のプログラムが、サーバを通さずに"))
                     && !told.contains(QStringLiteral("このコンピュータの別のプログラム"))
                     && !told.contains(QStringLiteral("データの復元を実行中です")),
                 qPrintable(told));
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left);
    }

    // A restore through the server is cut off once it shut the database
    // down; its computer reached the server as 127.0.0.1. A start that
    // reaches the same server by another of its addresses ("127.1", while
    // 127.0.0.1 leads nowhere from it, as from another computer) uses the
    // restored copy as the server sees it: asked, はい puts the restored
    // data in place.
    void restoredCopyIsUsedFromAnotherAddressOfTheServer()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ProgramStart::WriteSettings(env.db.path(), {},
                                    {{"BACKUP_PATH", env.backups.path()},
                                     {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())},
                                     {"SV_CONNECT", "NAME"},
                                     {"SV_NAME", QStringLiteral("127.1/%1").arg(TestServer::instance().port())}});
        Connection::useLoopbackServer(deadPort(), TestServer::instance().password());
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerYes);
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        const int count = dbError ? -1 : DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
        const QString text = DM_p->DatabaseText();
        ProgramStart::End();
        TestServer::instance().route();
        QVERIFY2(text.startsWith("127.1/"), qPrintable(text));
        QVERIFY(!prompts.shown().isEmpty());
        QVERIFY2(prompts.shown()[0].buttons == Prompter::YesNoCancel, qPrintable(prompts.texts().join("\n---\n")));
        QVERIFY2(!dbError, qPrintable(prompts.texts().join("\n---\n")));
        QCOMPARE(count, 2);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // A start that asks its clerk while it holds the journal has lost its
    // hold meanwhile (the server ended its attachments, as a start of
    // another computer that took it for gone would have it do). Answered,
    // it stops and tells its clerk instead of acting: the database stays
    // shut down as the restore cut off left it, and the restored copy and
    // the copy of the old database stay for whoever holds the journal now.
    // OK looks again: the start takes the journal and asks its clerk anew.
    void startThatLostItsHoldStopsAndTells()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList kept = QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);

        RecoveryChild start(env.db.path(), env.marks.filePath("asked"));
        QVERIFY(start.asked());
        endHoldOf(env.text, start.pid());
        QVERIFY(start.answerAndAskedAgain("yes"));
        // Asked again, the database shut for all meanwhile.
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
        QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files), kept);
        const QString told = start.answer("cancel");
        QVERIFY2(told.contains(QStringLiteral("をこのプログラムが保持できなくなったため、ここで処理を中止しました。"))
                     && told.contains(QStringLiteral("その処理が終わってから［OK］を押すと、もう一度確かめます。"))
                     && told.contains(QStringLiteral("after: 1")) && !told.contains(QStringLiteral("置き換えました")),
                 qPrintable(told));
        QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
        QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files), kept);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::Left);
    }

    // A start lost its hold while its clerk's question was open, and the
    // start of another workstation put the database right meanwhile. Once
    // answered, the first start says that it stopped and offers to look
    // again; OK finds the database put right and opens it, instead of
    // leaving the clerk with only the settings and no word.
    void startThatLostItsHoldOpensWhatAnotherPutRight()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        RecoveryChild start(env.db.path(), env.marks.filePath("asked"));
        QVERIFY(start.asked());
        endHoldOf(env.text, start.pid());
        {
            ScriptedPrompter prompts;
            prompts.answer(Prompter::AnswerNo);
            const auto [dbError, count] = startAndEnd();
            QVERIFY2(!dbError, qPrintable(prompts.texts().join("\n---\n")));
            QCOMPARE(count, 3);
        }
        const QString told = start.answer("yes");
        QVERIFY2(told.contains(QStringLiteral("をこのプログラムが保持できなくなったため、ここで処理を中止しました。"))
                     && told.contains(QStringLiteral("after: 0")) && !told.contains(QStringLiteral("置き換えました")),
                 qPrintable(told));
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // A start puts the old data back from the kept copy while another
    // program is still attached to the database (here an administrator let
    // in by the start's look; the same as the tool of a restore that lost
    // its hold and runs on): the start waits until that program lets go,
    // and its busy window says so, not that it puts the data back, for as
    // long as it waits. Once that program has gone the old data is put back.
    void startWaitingForAnotherProgramSaysSo()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        DatabaseFile::bringOnline(DatabaseFile::argument(env.text), DatabaseFile::LetIn::OneAdministrator);
        AttachedChild other(env.db.path(), env.marks.filePath("attached"));
        QVERIFY(other.waitAttached() > 0);
        // What the busy window says, each change once; the other program
        // ends once the window says that the start waits for it (or after
        // a while when it never does).
        const QString waiting = QStringLiteral("データベースが空くのを待機中．．． （他のプログラムが接続中・最長 1 分）");
        QStringList shown;
        QElapsedTimer since;
        since.start();
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, [&] {
            if (!F_close) return;
            const QString now = F_close->Label1->text() + QLatin1Char(' ') + F_close->Label2->text();
            if (shown.isEmpty() || shown.last() != now) shown << now;
            if (now == waiting || since.elapsed() > 10000) other.kill();
        });
        look.start();
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerNo);
        const auto [dbError, count] = startAndEnd();
        look.stop();
        const QString all = prompts.texts().join("\n---\n");
        // The step, the wait, and the step named again once the wait is over.
        const QString step = QStringLiteral("復元前のデータに戻し中．．． （1/1）しばらくお待ちください");
        QVERIFY2(shown.contains(waiting) && shown.indexOf(step) < shown.indexOf(waiting)
                     && shown.lastIndexOf(step) > shown.indexOf(waiting),
                 qPrintable(shown.join('\n')));
        QVERIFY2(all.contains(QStringLiteral("データベースを復元前のデータに戻しました。")), qPrintable(all));
        QVERIFY(!dbError);
        QCOMPARE(count, 3);
    }

    // A start loses its hold on the journal (the server ends its
    // attachments, as a start that took it for gone would have it do):
    // while its clerk's question is open, or while its gbak puts the old
    // data back from the kept copy. What it tells is what the database is
    // then: nothing more done, and the database shut down for nobody again
    // (its look had let one administrator in); or the running tool ended
    // its work and the old data is in place, which the next start finds.
    void startThatLosesItsHoldTellsWhatTheDatabaseIs_data()
    {
        QTest::addColumn<bool>("whileRestoring");
        QTest::newRow("at the question") << false;
        QTest::newRow("while the kept copy is restored") << true;
    }
    void startThatLosesItsHoldTellsWhatTheDatabaseIs()
    {
        QFETCH(bool, whileRestoring);
        ServerRestoreEnv env;
        QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList files = QDir(env.db.dir()).entryList(QDir::Files);
        if (whileRestoring) {
            problem = halfReplace(env.text, env.backups.path(), env.marks.path());
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            const QString endHold = endHoldLines(env.db.path());
            QVERIFY(!endHold.isEmpty());
            QVERIFY(!startsUseGbakScript(env.marks.path(),
                                         QStringLiteral("if [ \"$1\" = -REP ]; then case \"$4\" in *ORVEK_before_restore_*)\n")
                                             + endHold + QStringLiteral("  ;;\nesac; fi"),
                                         env.marks.filePath("runs"))
                         .isEmpty());
        }
        QStringList told;
        Prompter::setScript([&](Prompter::Kind, const QString &t, Prompter::Buttons buttons) {
            told << t;
            if (buttons == Prompter::YesNoCancel) {
                if (!whileRestoring) endHoldOf(env.text, QCoreApplication::applicationPid());
                return whileRestoring ? Prompter::AnswerNo : Prompter::AnswerYes;
            }
            return Prompter::AnswerCancel;
        });
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        ProgramStart::End();
        Prompter::clearScript();
        TestServer::instance().route();
        QVERIFY(dbError);
        QVERIFY2(told.size() == 2, qPrintable(told.join("\n---\n")));
        const QString lost = told[1];
        QVERIFY2(lost.contains(QStringLiteral("をこのプログラムが保持できなくなったため、ここで処理を中止しました。")), qPrintable(lost));
        if (!whileRestoring) {
            QVERIFY2(lost.contains(QStringLiteral("データベースとバックアップには、これ以上何もしていません。")), qPrintable(lost));
            QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
            QCOMPARE(QDir(env.db.dir()).entryList(QDir::Files), files);
            return;
        }
        QVERIFY2(lost.contains(QStringLiteral("実行中だった復元前のデータへの戻しは終わっていて、データベースは復元前のデータです。"))
                     && !lost.contains(QStringLiteral("これ以上何もしていません")),
                 qPrintable(lost));
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        {
            ScriptedPrompter prompts;
            const auto [again, count] = startAndEnd();
            QVERIFY2(!again, qPrintable(prompts.texts().join("\n---\n")));
            QCOMPARE(count, 3);
            QVERIFY2(prompts.texts().join("").contains(QStringLiteral("復元前のデータへの戻しは完了していました。")),
                     qPrintable(prompts.texts().join("\n---\n")));
        }
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // A restore through the server loses its hold on the journal while it
    // keeps the old database (the server ends the holding attachment, as a
    // start that took the restore for gone would have it do). Before it
    // shuts the database down it finds that out, stops and tells: the
    // database is as it was and online, and the copies it made stay for
    // whoever holds the journal next.
    void restoreThatLostItsHoldStopsBeforeTheDatabase()
    {
        BackupEnv env;
        chooseBackupOfOneOverTwo(env);
        const QString endHold = endRestoreHoldLines(env);
        QVERIFY(!endHold.isEmpty());
        // While the old database is kept, the server ends the restore's hold
        // and the script waits until the monitoring shows it gone.
        env.useGbakScript(QStringLiteral("if [ \"$1\" = -b ]; then\n") + endHold + QStringLiteral("fi"));
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        QVERIFY(!env.prompts.texts().isEmpty());
        const QString message = env.prompts.texts().first();
        QVERIFY2(message.startsWith(QStringLiteral("データベースは元のままです。"))
                     && message.contains(QStringLiteral("をこのプログラムが保持できなくなったため、ここで処理を中止しました。")),
                 qPrintable(message));
        QVERIFY(env.dm->c().isOpen());
        QCOMPARE(env.tenpoCount(), 2);
        QCOMPARE(DatabaseFile::stateOf("127.0.0.1:" + env.dm->db.path()), DatabaseFile::State::Online);
        QVERIFY(QFileInfo::exists(TGbak::RestoreSibling(env.dm->db.path())));
        QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files).size(), 1);
    }

    // A restore through the server loses its hold on the journal while it
    // replaces the database (the server ends the holding attachment, as a
    // start that took the restore for gone would have it do). Where the
    // replacement succeeds, the database is the restored one; where it
    // fails, the restore touches the database no more (it does not put the
    // old data back: whoever holds the journal now works on it). Either way
    // the copy of the old database it kept stays, named to the clerk:
    // whoever holds the journal now may need it.
    // Where the replacement stops half way (the tool ends with half of the
    // database written), the restore does not open what it left, nor lets
    // anybody work in it: it shuts it down for nobody again and tells that
    // the database may be half made and that the next start puts it right;
    // the next start (here another program) finds the cut restore and puts
    // the old data back.
    void restoreThatLostItsHoldWhileReplacingKeepsTheCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("replaced") << "replaced";
        QTest::newRow("replaced, the hold lost once it had ended") << "replaced after";
        QTest::newRow("failed") << "failed";
        QTest::newRow("half made") << "half made";
    }
    void restoreThatLostItsHoldWhileReplacingKeepsTheCopy()
    {
        QFETCH(QString, how);
        const bool replaced = how.startsWith("replaced");
        BackupEnv env;
        const QString file = chooseBackupOfOneOverTwo(env);
        const QString endHold = endRestoreHoldLines(env);
        QVERIFY(!endHold.isEmpty());
        // As the chosen backup goes into the database itself (not into the
        // copy beside it), the server ends the restore's hold and the script
        // waits until the monitoring shows it gone; then the replacement
        // runs, or fails. Every replacement of the database itself is
        // counted.
        const QString runs = env.tools.filePath("replacements");
        env.useGbakScript(
            QStringLiteral("if [ \"$1\" = -REP ]; then case \"$5\" in *.restoring) ;; *) echo \"$4\" >> '%1' ;; esac; fi\n")
                .arg(runs)
            + QStringLiteral("if [ \"$1\" = -REP ] && [ \"$4\" = '%1' ]; then case \"$5\" in *.restoring) ;; *)\n").arg(file)
            // Once the replacement has run to its end, the hold ends.
            + (how == "replaced after" ? QStringLiteral("  '%1' \"$@\"; rc=$?\n").arg(BackupEnv::systemGbak()) + endHold
                                             + QStringLiteral("  exit $rc\n")
                                       : endHold)
            + QStringLiteral("  %1\nesac; fi")
                  .arg(replaced         ? QStringLiteral(":")
                       : how == "failed" ? QStringLiteral("exit 1")
                                         : QStringLiteral("head -c $(( $(stat -c %s \"$4\") / 2 )) \"$4\" > '%1'\n"
                                                          "  exec '%2' \"$1\" \"$2\" \"$3\" '%1' \"$5\"")
                                               .arg(env.tools.filePath("half.gbk"), BackupEnv::systemGbak())));
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        const QStringList kept = QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QString all = env.prompts.texts().join("\n---\n");
        QVERIFY2(all.contains(QStringLiteral("をこのプログラムが保持できなくなったため"))
                     && all.contains(QStringLiteral("復元前のデータベースのバックアップは残してあります：")
                                     + QDir(env.backups.path()).filePath(kept.first()))
                     && (replaced || all.contains(QStringLiteral("データベースの復元に失敗しました。")))
                     && !all.contains(QStringLiteral("データベースを復元前の状態に戻しました。")),
                 qPrintable(all));
        QFile replacements(runs);
        QVERIFY(replacements.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(replacements.readAll()).split('\n', Qt::SkipEmptyParts), QStringList{file});
        if (replaced) {
            // What the database is, told once: the replacement ran to its
            // end and it holds the restored data; neither that nothing more
            // was done nor a second message of its own.
            QVERIFY2(env.prompts.texts().size() == 1
                         && all.contains(QStringLiteral("実行中だった置き換えは終わっていて、データベースは復元したデータです。"))
                         && !all.contains(QStringLiteral("これ以上何もしていません"))
                         && !all.contains(QStringLiteral("データベースを復元しました。")),
                     qPrintable(all));
            QVERIFY(env.dm->c().isOpen());
            QCOMPARE(env.tenpoCount(), 1);
            // The next start finds the database whole: the journal goes, and
            // then the copy of the old data, which served only that restore.
            RecoveryChild next(env.dm->db.path(), env.tools.filePath("asked"));
            const QString told = next.answer("");
            QVERIFY2(told.contains(QStringLiteral("復元は完了していました。データベースは復元したデータです。"))
                         && !told.contains(kept.first()),
                     qPrintable(told));
            QCOMPARE(RestoreJournal::Look("127.0.0.1:" + env.dm->db.path(), nullptr), RestoreJournal::Found::None);
            QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files), QStringList{});
            return;
        }
        // Shut down for nobody, not opened, told as what it may be.
        const QString text = "127.0.0.1:" + env.dm->db.path();
        QVERIFY(!env.dm->c().isOpen());
        QVERIFY(DM_p->DB_ERROR_FLG);
        DM_p->DB_ERROR_FLG = false;
        QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Full);
        QVERIFY2(all.contains(QStringLiteral("データベースは作りかけの（完全ではない）おそれがあります"))
                     && all.contains(QStringLiteral("次にプログラムを起動するとき（この端末でも他の端末でも）、データベースを元に戻します。"))
                     && !all.contains(QStringLiteral("データベースとバックアップには、これ以上何もしていません。")),
                 qPrintable(all));
        if (how != "half made") return;
        QVERIFY(!RestoreSteps::wholeNow(text));
        // Another start finds the cut restore and puts the old data back.
        RecoveryChild next(env.dm->db.path(), env.tools.filePath("asked"));
        QVERIFY(next.asked());
        const QString told = next.answer("no");
        QVERIFY2(told.contains(QStringLiteral("データベースを復元前のデータに戻しました。")), qPrintable(told));
        QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Online);
        env.dm->c().open();
        QCOMPARE(env.tenpoCount(), 2);
    }

    // The network falls silent while the restore shuts the database down
    // for its replacement, longer than the bound of that call: the server
    // got the request and shut the database down, its answer never came.
    // The restore does not take the call given up for nothing done: it
    // looks at the database, and while that does not read online it keeps
    // the journal, the restored copy and the copy of the old database,
    // says what it found, and does not open the database. Once the network
    // is back, the next start finds the database shut down by the restore
    // and puts the restored data in place on its clerk's はい.
    void shutDownWhoseAnswerNeverComesKeepsEverything()
    {
        BackupEnv env;
        const QString file = chooseBackupOfOneOverTwo(env);
        const QString text = "127.0.0.1:" + env.dm->db.path();
        TcpRelay relay(TestServer::instance().port());
        Connection::useLoopbackServer(relay.port(), TestServer::instance().password());
        struct Route {
            ~Route() { TestServer::instance().route(); }
        } route;
        Unstall unstall(relay);
        const int savedConnect = Connection::connectTimeoutMs, savedLimit = AnswerWatch::limitMs;
        std::thread back;
        // Once the record written before the shut-down is committed, the
        // shut-down's attachment (the next connection made) falls silent
        // after the server's answer to its attach, the detach kept back;
        // its call is bounded to some seconds, and the network comes back
        // a while after it was given up.
        int writes = 0;
        bool journalWriteLast = false, armed = false;
        Connection::setStatementHook([&](const QString &sql) {
            if (sql == QLatin1String("COMMIT")) {
                if (journalWriteLast && writes == 3 && !armed) {
                    armed = true;
                    relay.stallNewConnectionsAfterAnswers(kAnswersToAnAttach);
                    Connection::connectTimeoutMs = 2000;
                    AnswerWatch::limitMs = 2000;
                    back = std::thread([&relay] {
                        std::this_thread::sleep_for(std::chrono::seconds(8));
                        relay.resume();
                    });
                }
                return;
            }
            journalWriteLast = sql.startsWith(QLatin1String("UPDATE OR INSERT INTO T_RESTORE_JOURNAL"));
            if (journalWriteLast) ++writes;
        });
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        Connection::setStatementHook({});
        if (back.joinable()) back.join();
        Connection::connectTimeoutMs = savedConnect;
        AnswerWatch::limitMs = savedLimit;
        QVERIFY(armed);
        const QString all = env.prompts.texts().join("\n---\n");
        QVERIFY2(!env.prompts.shown().isEmpty() && env.prompts.shown()[0].kind == Prompter::Error
                     && env.prompts.texts()[0].startsWith(
                         QStringLiteral("データベースの停止（シャットダウン）の要求にサーバから応答がなかったため、復元を中止しました。"))
                     && env.prompts.texts()[0].contains(
                         QStringLiteral("データの復元の記録、復元したデータベースと復元前のデータベースのバックアップは残してあります。"))
                     && !all.contains(QStringLiteral("データベースは元のままです")),
                 qPrintable(all));
        QVERIFY(!env.dm->c().isOpen());
        QVERIFY(DM_p->DB_ERROR_FLG);
        DM_p->DB_ERROR_FLG = false;
        const QStringList kept = QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(all.contains(QDir(env.backups.path()).filePath(kept.first())), qPrintable(all));
        QVERIFY(QFileInfo::exists(RestoreJournal::MarkerText(env.dm->db.path())));
        QVERIFY(QFileInfo::exists(TGbak::RestoreSibling(env.dm->db.path())));
        // The server did shut it down.
        QTRY_COMPARE_WITH_TIMEOUT(DatabaseFile::stateOf(text), DatabaseFile::State::Full, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(RestoreJournal::Look(text, nullptr), RestoreJournal::Found::Left, 60000);
        RecoveryChild next(env.dm->db.path(), env.tools.filePath("asked"));
        QVERIFY(next.asked());
        const QString told = next.answer("yes");
        QVERIFY2(told.contains(QStringLiteral("データベースを復元したデータに置き換えました。")), qPrintable(told));
        env.dm->c().open();
        QCOMPARE(env.tenpoCount(), 1);
        QCOMPARE(QDir(env.backups.path()).entryList({"ORVEK_before_restore_*"}, QDir::Files), QStringList{});
    }

    // The server refuses the commit of a record of the journal (a full or
    // failing disk under it): the record is not written, and the restore
    // does not go on on a step that was never recorded. The database stays
    // as it was, told so with the server's words, and nothing of the
    // restore is left.
    void journalRecordWhoseCommitIsRefusedReplacesNothing_data()
    {
        QTest::addColumn<int>("write");
        QTest::newRow("the restore's first record") << 1;
        QTest::newRow("the record written before the shut-down") << 3;
    }
    void journalRecordWhoseCommitIsRefusedReplacesNothing()
    {
        QFETCH(int, write);
        BackupEnv env;
        const QString file = chooseBackupOfOneOverTwo(env);
        const QString refusal = QStringLiteral("I/O error during \"write\" operation for file \"DATA.FDB.restore\"\n"
                                               "Error while trying to write to file\nNo space left on device");
        // The commit that follows the chosen record's statement is refused.
        int writes = 0;
        bool journalWriteLast = false, refused = false;
        Connection::setStatementHook([&](const QString &sql) {
            if (sql == QLatin1String("COMMIT")) {
                if (journalWriteLast && writes == write && !refused) {
                    refused = true;
                    throw DbError(refusal);
                }
                return;
            }
            journalWriteLast = sql.startsWith(QLatin1String("UPDATE OR INSERT INTO T_RESTORE_JOURNAL"));
            if (journalWriteLast) ++writes;
        });
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        Connection::setStatementHook({});
        QVERIFY(refused);
        const QString all = env.prompts.texts().join("\n---\n");
        QVERIFY2(!env.prompts.shown().isEmpty() && env.prompts.shown()[0].kind == Prompter::Error
                     && env.prompts.texts()[0].startsWith(QStringLiteral("データベースは元のままです。"))
                     && env.prompts.texts()[0].contains(QStringLiteral("No space left on device")),
                 qPrintable(all));
        QVERIFY(oldDatabaseInPlace(env, 2));
        QCOMPARE(RestoreJournal::Look("127.0.0.1:" + env.dm->db.path(), nullptr), RestoreJournal::Found::None);
    }

    // The server ends a restore's hold while its gbak replaces the
    // database, which it leaves half made: the program does not open it,
    // and of all its actions the settings and the restore stay, in the tab
    // bar, the menu and the main menu. Both are used from that program: the
    // settings dialog opens, and a restore of the same backup puts a whole
    // database in place, after which the work goes on.
    void restoreLeftHalfMadeKeepsTheSettingsAndTheRestore()
    {
        ServerRestoreEnv env;
        for (const char *cd : {"1", "2"})
            env.db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, ?)",
                               {env.db.conn().nextId("STR_GET_TENPO_ID"), cd});
        const QString file = env.backups.filePath("chosen.GBK");
        QCOMPARE(TGbak::BackupInto(BackupEnv::systemGbak(), TGbak::DatabaseArgument(env.text), file), QString());
        env.db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, '3')", {env.db.conn().nextId("STR_GET_TENPO_ID")});
        env.db.conn().close();
        ProgramStart::WriteSettings(env.db.path(), {},
                                    {{"BACKUP_PATH", env.backups.path()},
                                     {"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())}});
        const QString endHold = endHoldLines(env.db.path());
        QVERIFY(!endHold.isEmpty());
        // The replacement of the database itself: the hold ends, and half
        // of the backup goes in.
        const QString half = env.marks.filePath("half.gbk");
        QVERIFY(!startsUseGbakScript(env.marks.path(),
                                     QStringLiteral("if [ \"$1\" = -REP ]; then case \"$5\" in *.restoring) ;; *)\n") + endHold
                                         + QStringLiteral("  head -c $(( $(stat -c %s \"$4\") / 2 )) \"$4\" > '%1'\n"
                                                          "  exec '%2' \"$1\" \"$2\" \"$3\" '%1' \"$5\"\nesac; fi")
                                               .arg(half, BackupEnv::systemGbak()),
                                     env.marks.filePath("runs"))
                     .isEmpty());
        TGbak::Chooser = [file](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
            return file;
        };
        struct Unchoose {
            ~Unchoose() { TGbak::Chooser = {}; }
        } unchoose;
        ScriptedPrompter prompts;
        ProgramStart::Start();
        struct End {
            ~End()
            {
                ProgramStart::End();
                TestServer::instance().route();
            }
        } end;
        QVERIFY(!DM_p->DB_ERROR_FLG && F_main->A_RESTORE->isEnabled());
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        const QString all = prompts.texts().join("\n---\n");
        QVERIFY2(all.contains(QStringLiteral("データベースは作りかけの（完全ではない）おそれがあります")), qPrintable(all));
        QVERIFY(DM_p->DB_ERROR_FLG);
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
        QVERIFY(F_main->A_KANKYO->isEnabled());
        QVERIFY(F_main->A_RESTORE->isEnabled());
        QVERIFY(!F_main->A_NIPPO->isEnabled());
        QVERIFY(!F_main->A_BACKUP->isEnabled());

        // The settings, from the program's own action.
        QString opened;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&opened] {
            if (QWidget *w = QApplication::activeModalWidget(); w && opened.isEmpty()) {
                opened = w->objectName();
                w->close();
            }
        });
        closer.start();
        F_main->A_KANKYO->trigger();
        closer.stop();
        QCOMPARE(opened, QStringLiteral("F_kankyo"));

        // The restore, from the program's own action, with the usual tool.
        {
            TRegistry r;
            r.OpenKey(kBase + "\\Path", true);
            r.WriteString("GBAKPath", BackupEnv::systemGbak());
        }
        prompts.clear();
        bool restoreRan = false;
        QTimer restorer;
        restorer.setInterval(20);
        connect(&restorer, &QTimer::timeout, this, [&restoreRan, &restorer] {
            auto *dlg = qobject_cast<TF_restore *>(QApplication::activeModalWidget());
            if (!dlg) return;
            restorer.stop();
            restoreRan = dlg->A_RESTORE->isEnabled();
            if (restoreRan)
                dlg->A_RESTORE->trigger();
            else
                dlg->reject();
        });
        restorer.start();
        F_main->A_RESTORE->trigger();
        restorer.stop();
        QVERIFY2(restoreRan, qPrintable(prompts.texts().join("\n---\n")));
        QVERIFY2(prompts.texts().contains(QStringLiteral("データベースを復元しました。")), qPrintable(prompts.texts().join("\n---\n")));
        QVERIFY(!DM_p->DB_ERROR_FLG);
        QVERIFY(F_main->A_NIPPO->isEnabled());
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
        QCOMPARE(DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 2);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
    }

    // While a start's clerk is asked what to put in place of a database a
    // restore cut off left shut down, nobody else gets in: the look at what
    // is in place let one administrator in, and the database is shut for
    // all again before the question. The clerk's answer then puts the
    // restored data in place.
    void startsQuestionKeepsEveryoneOut()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("shutdown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        RecoveryChild recovering(env.db.path(), env.marks.filePath("asked"));
        QVERIFY(recovering.asked());
        QString refused;
        {
            Connection administrator(QStringLiteral("ADMINISTRATOR"));
            administrator.setDatabaseText(env.text);
            try {
                administrator.open();
                administrator.scalar("SELECT COUNT(*) FROM T_TENPO");
            } catch (const DbError &e) {
                refused = e.text();
            }
            administrator.close();
        }
        QVERIFY2(refused.contains(QStringLiteral("shutdown"), Qt::CaseInsensitive), qPrintable(refused));
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
        const QString told = recovering.answer("yes");
        QVERIFY2(told.contains(QStringLiteral("データベースを復元したデータに置き換えました。")), qPrintable(told));
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Online);
    }

    // A journal that cannot be dropped once its restore is over (another
    // attachment on it at that moment) is waited for behind the busy
    // window, then told, and decides nothing any
    // more: someone who shuts the database down by hand afterwards is not
    // overruled at the next start, which says that the shut-down is not
    // this program's and leaves it so; the journal goes then.
    void journalThatCannotBeDroppedIsToldAndDecidesNothing()
    {
        ServerRestoreEnv env;
        const QString problem = env.cutRestoreLeft("proven");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        QStringList first;
        QStringList shownBusy;   // what the busy window shows while the drop is tried again
        {
            Connection look(QStringLiteral("LOOK"));
            look.setDatabaseText(RestoreJournal::MarkerText(env.text));
            look.open();
            ScriptedPrompter prompts;
            QTimer watch;
            watch.setInterval(0);
            connect(&watch, &QTimer::timeout, [&shownBusy] {
                if (F_close && F_close->isVisible() && !shownBusy.contains(F_close->Label1->text()))
                    shownBusy << F_close->Label1->text();
            });
            watch.start();
            ProgramStart::Start();
            watch.stop();
            QVERIFY(!DM_p->DB_ERROR_FLG);
            ProgramStart::End();
            TestServer::instance().route();
            first = prompts.texts();
            look.close();
        }
        QCOMPARE(first.size(), 2);
        QVERIFY2(first[0].startsWith(QStringLiteral("前回のデータの復元が途中で中断されました（"))
                     && first[0].contains(QStringLiteral("データベースを置き換える前だったため、データベースは元のままです。")),
                 qPrintable(first[0]));
        QVERIFY2(first[1].startsWith(QStringLiteral("データの復元の記録（")), qPrintable(first[1]));
        QCOMPARE(shownBusy, QStringList{QStringLiteral("データの復元の記録を削除中．．．")});

        DatabaseFile::shutDown(DatabaseFile::argument(env.text), DatabaseFile::Shutdown::Full);
        ScriptedPrompter prompts;
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        ProgramStart::End();
        TestServer::instance().route();
        QVERIFY(dbError);
        QVERIFY2(prompts.texts().size() == 1, qPrintable(prompts.texts().join("\n---\n")));
        QVERIFY2(prompts.texts()[0].startsWith(QStringLiteral("データベースは停止（シャットダウン）されています："))
                     && prompts.texts()[0].contains(QStringLiteral("このプログラムの復元によるものではありません。")),
                 qPrintable(prompts.texts()[0]));
        QCOMPARE(DatabaseFile::stateOf(env.text), DatabaseFile::State::Full);
        QCOMPARE(RestoreJournal::Look(env.text, nullptr), RestoreJournal::Found::None);
        DatabaseFile::bringOnline(DatabaseFile::argument(env.text), DatabaseFile::LetIn::Everyone);
    }

    // A restore through the server whose second step (the backup put over
    // the database) breaks off part-way: a wrapper hands gbak half of the
    // chosen file for that step, so the database is already replaced when
    // it fails. The database is put back from the copy taken before; when
    // even that breaks off, the restored database beside it and that copy
    // are kept, whole, and named, and what is left in the database's place
    // stays shut down. The copy lies in the backup folder, or without one
    // in the folder the user chose for it.
    void serverRestoreFailingAtTheReplacement_data()
    {
        QTest::addColumn<bool>("putBackFails");
        QTest::addColumn<bool>("chosenFolder");
        QTest::newRow("the old database comes back") << false << false;
        QTest::newRow("putting it back fails too") << true << false;
        QTest::newRow("the old database comes back, no backup folder") << false << true;
        QTest::newRow("putting it back fails too, no backup folder") << true << true;
    }
    void serverRestoreFailingAtTheReplacement()
    {
        QFETCH(bool, putBackFails);
        QFETCH(bool, chosenFolder);
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backups.filePath("chosen.GBK");
        env.choose(file);
        {
            TF_backup dlg;
            dlg.MANUAL_BACKUP_EXE();
        }
        env.dm->tenpo("002");
        env.dm->tenpo("003");
        env.prompts.clear();
        QTemporaryDir chosen;
        const QString keptIn = chosenFolder ? chosen.path() : env.backups.path();
        if (chosenFolder) {
            DM_p->BACKUP_PATH = env.backups.filePath("missing");
            TGbak::FolderDialog = [&chosen](QWidget *, const QString &, const QString &) { return chosen.path(); };
        }

        QTemporaryDir tools;
        QString gbak = QStandardPaths::findExecutable("gbak");
        if (gbak.isEmpty()) gbak = "/usr/bin/gbak";
        const QString wrapper = tools.filePath("gbak-cut");
        {
            // Restores over the database itself (not the ".restoring" one) get
            // half of their backup file: of the chosen one, or of every one.
            QFile f(wrapper);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\n"
                                   "if [ \"$1\" = -REP ]; then\n"
                                   "  case \"$5\" in *.restoring) ;; *)\n"
                                   "    if [ \"$4\" = '%1' ] || [ %2 = 1 ]; then\n"
                                   "      head -c $(( $(stat -c %s \"$4\") / 2 )) \"$4\" > '%3/cut.gbk'\n"
                                   "      exec '%4' \"$1\" \"$2\" \"$3\" '%3/cut.gbk' \"$5\"\n"
                                   "    fi ;;\n"
                                   "  esac\n"
                                   "fi\n"
                                   "exec '%4' \"$@\"\n")
                        .arg(file, putBackFails ? "1" : "0", tools.path(), gbak)
                        .toLocal8Bit());
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        {
            TRegistry r;
            r.OpenKey(DM_p->RegKey("Path"), true);
            r.WriteString("GBAKPath", wrapper);
        }
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        QVERIFY(!env.prompts.texts().isEmpty());
        const QString message = env.prompts.texts().first();
        const QString sibling = TGbak::RestoreSibling(env.dm->db.path());
        const QStringList previous = QDir(keptIn).entryList({"ORVEK_before_restore_*"}, QDir::Files);
        if (!putBackFails) {
            QVERIFY2(message.startsWith(QStringLiteral("データベースを復元前の状態に戻しました。\r\n"
                                                       "データベースの復元に失敗しました。\r\n\r\n※")),
                     qPrintable(message));
            QCOMPARE(env.prompts.texts().size(), 1);
            QVERIFY(env.dm->c().isOpen());
            QCOMPARE(env.tenpoCount(), 3);
            QVERIFY(!QFileInfo::exists(sibling));
            QCOMPARE(previous, QStringList());
        } else {
            // The restored database, whole, beside the database, and the copy
            // of the old one: both named.
            QCOMPARE(previous.size(), 1);
            QVERIFY2(message.startsWith(QStringLiteral("データベースの復元に失敗し、復元前の状態にも戻せませんでした。")),
                     qPrintable(message));
            QVERIFY2(message.contains(sibling) && message.contains(QDir(keptIn).filePath(previous.first())),
                     qPrintable(message));
            // Nobody works on what is left in the database's place.
            QVERIFY(!env.dm->c().isOpen());
            Connection kept(QStringLiteral("kept"));
            kept.setDatabaseText(QStringLiteral("127.0.0.1:") + sibling);
            kept.open();
            QCOMPARE(kept.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 1);
            kept.close();
            DatabaseFile::drop(TGbak::DatabaseArgument(QStringLiteral("127.0.0.1:") + sibling));
        }
    }

    // The replacement breaks off part-way, and what it left in the
    // database's place is still held, as the attachment of a killed gbak
    // holds it until the server has finished that gbak's last request (here
    // another attachment takes the one place the half-made database lets
    // in). Putting the old database back waits until the database is let go
    // (the holder lets go once the replacement's gbak has ended and the
    // restore is waiting), and the old database is whole again.
    void serverRestorePutsBackOnceTheDatabaseIsLetGo()
    {
        BackupEnv env;
        const QString file = chooseBackupOfStores(env, 3);
        // The replacement (the chosen file over the database itself) gets
        // half of the file; its gbak then waits until the holder is on what
        // it left, and fails. A later restore over the database records
        // when it starts while the holder has not begun to let go.
        const QString cut = env.tools.filePath("cut.gbk"), replaced = env.tools.filePath("replaced"),
                      held = env.tools.filePath("held"), letGo = env.tools.filePath("let-go"),
                      early = env.tools.filePath("early");
        env.useGbakScript(QStringLiteral("if [ \"$1\" = -REP ]; then\n"
                                         "  case \"$5\" in *.restoring) ;; *)\n"
                                         "    if [ \"$4\" = '%1' ]; then\n"
                                         "      head -c $(( $(stat -c %s \"$4\") / 2 )) \"$4\" > '%2'\n"
                                         "      '%7' \"$1\" \"$2\" \"$3\" '%2' \"$5\"\n"
                                         "      touch '%3'\n"
                                         "      while [ ! -e '%4' ]; do sleep 0.05; done\n"
                                         "      exit 1\n"
                                         "    fi\n"
                                         "    [ -e '%5' ] || touch '%6' ;;\n"
                                         "  esac\n"
                                         "fi")
                              .arg(file, cut, replaced, held, letGo, early, BackupEnv::systemGbak()));

        // The holder, driven from the events the restore handles while it
        // works and waits.
        Connection holder(QStringLiteral("holder"));
        QString holderError;
        int seenIdle = 0;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            if (!QFileInfo::exists(held)) {
                if (!QFileInfo::exists(replaced)) return;
                try {
                    holder.setDatabaseText(QStringLiteral("127.0.0.1:") + env.dm->db.path());
                    holder.open();
                } catch (const DbError &e) {
                    holderError = e.text();
                }
                QFile(held).open(QIODevice::WriteOnly);
                return;
            }
            // The restore waits once no gbak of it runs any more. That is
            // seen twice first: the events the replacement's gbak ended with
            // may still be handled together with the end of its own wait.
            if (QFileInfo::exists(letGo) || runsAChild() || ++seenIdle < 2) return;
            QFile(letGo).open(QIODevice::WriteOnly);
            holder.close();
        });
        look.start();
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.A_RESTOREExecute();
        }
        look.stop();
        QVERIFY2(holderError.isEmpty(), qPrintable(holderError));
        QVERIFY(QFileInfo::exists(letGo));
        QVERIFY(!QFileInfo::exists(early));
        const QStringList texts = env.prompts.texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(QStringLiteral("データベースを復元前の状態に戻しました。\r\n"
                                                         "データベースの復元に失敗しました。\r\n\r\n※")),
                 qPrintable(texts.first()));
        QVERIFY(oldDatabaseInPlace(env, 4));
    }

    // Neither the replacement nor putting the database back reaches the
    // database (gbak refuses at once each time): the message says that the
    // database is as it was, and it is.
    void serverRestoreFailingBeforeReachingTheDatabase()
    {
        BackupEnv env;
        const QString file = chooseBackupOfStores(env, 2);
        env.useGbakScript(QStringLiteral("if [ \"$1\" = -REP ]; then\n"
                                         "  case \"$5\" in *.restoring) ;; *) echo 'gbak: ERROR: refused'; exit 1 ;; esac\n"
                                         "fi"));
        {
            TF_restore dlg;
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(env.prompts.texts(), QStringList{QStringLiteral("データベースは元のままです。\r\nデータベースの復元に失敗しました。"
                                                                 "\r\n\r\n※gbak: ERROR: refused")});
        QVERIFY(oldDatabaseInPlace(env, 3));
    }

    // A chosen file the tool cannot restore through the server: a text file
    // named .GBK, and a backup cut in half (the tool asks at its terminal
    // for the next volume and, its input being empty, gives up). The first
    // step already fails, so the database is as it was: the message says so
    // first, then the tool's error lines without its question.
    void serverRestoreOfANonBackup_data()
    {
        QTest::addColumn<bool>("cutBackup");
        QTest::addColumn<QString>("toolSays");
        QTest::newRow("a text file named .GBK") << false << "gbak: ERROR:expected backup description record";
        QTest::newRow("a backup cut in half") << true << "ERROR: Backup incomplete";
    }
    void serverRestoreOfANonBackup()
    {
        QFETCH(bool, cutBackup);
        QFETCH(QString, toolSays);
        BackupEnv env;
        const QString whole = chooseBackupOfStores(env, 2);
        const QString chosen = env.backups.filePath("bad.GBK");
        {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (cutBackup) {
                QFile w(whole);
                QVERIFY(w.open(QIODevice::ReadOnly));
                const QByteArray bytes = w.readAll();
                QVERIFY(bytes.size() > 1024);
                f.write(bytes.left(bytes.size() / 2));
            } else {
                f.write("this is a text file, not a backup\n");
            }
        }
        QFile::remove(whole);
        QVERIFY(env.restoreFrom(chosen));
        const QString message = env.onlyError();
        const QString head = QStringLiteral("データベースは元のままです。\r\nデータベースの復元に失敗しました。\r\n\r\n※");
        QVERIFY2(message.startsWith(head), qPrintable(env.prompts.texts().join('|')));
        const QString detail = message.mid(head.size());
        QVERIFY2(detail.contains(toolSays), qPrintable(detail));
        for (const char *asked : {"Press return", "type a new", "Name:", "Done with volume"})
            QVERIFY2(!detail.contains(QLatin1String(asked), Qt::CaseInsensitive), qPrintable(detail));
        QVERIFY(oldDatabaseInPlace(env, 3));
        QCOMPARE(protocolOf(env.dm->c()), QStringLiteral("TCPv4"));
    }

    // A backup of another program's database (INVOICES, two rows) restored
    // through the server: the copy the server made beside the database is
    // refused and dropped before the database is touched; the message says
    // so first, then that the file is no backup of this program's data.
    void serverRestoreOfAnotherDatabasesBackup()
    {
        BackupEnv env;
        for (const char *cd : {"1", "2", "3"}) env.dm->tenpo(cd);
        const QString file = env.otherProgramsBackup("OTHER.GBK");
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(env.restoreFrom(file));
        QVERIFY2(env.onlyError().startsWith(BackupEnv::NotThisProgramsBackup(file)
                                            + QStringLiteral("テーブルがありません：T_KAISYA、")),
                 qPrintable(env.prompts.texts().join('|')));
        QVERIFY(oldDatabaseInPlace(env, 3));
        QCOMPARE(protocolOf(env.dm->c()), QStringLiteral("TCPv4"));
    }

    // gbak through a network that falls silent (nothing answers, nothing
    // is closed) would wait for the server for ever, and with it the program
    // (the automatic backup at its end too): the program ends the tool
    // within its bound and tells why; no backup file is left. Through a
    // network that answers, a bound far shorter than the backup itself
    // ends nothing: the server answers the program's knocks meanwhile.
    void gbakOnASilentNetwork_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent") << true;
        QTest::newRow("answering") << false;
    }
    void gbakOnASilentNetwork()
    {
        QFETCH(bool, silent);
        TestDb db;
        for (int i = 1; i <= 200; ++i)
            db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, ?)",
                           {db.conn().nextId("STR_GET_TENPO_ID"), QString::number(i)});
        db.conn().close();
        QTemporaryDir backups;
        const QString file = QDir(backups.path()).filePath("silent.gbk");
        TcpRelay relay(TestServer::instance().port());
        const QString database = QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(db.path());
        if (silent) {
            relay.stall();
            relay.stallNewConnections(true);
        }
        Unstall unstall(relay);
        // Through the answering network the tool takes some ticks of the
        // bound before it begins (a slow start of the server's work).
        QString gbak = BackupEnv::systemGbak();
        if (!silent) {
            gbak = QDir(backups.path()).filePath("slow-gbak");
            QFile script(gbak);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nsleep 3\nexec '%1' \"$@\"\n").arg(BackupEnv::systemGbak()).toLocal8Bit());
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        const int saved = TGbak::SilenceMs;
        TGbak::SilenceMs = 500;
        const FileWriting::Failure failure = TGbak::Backup(gbak, database, file);
        TGbak::SilenceMs = saved;
        QVERIFY(!runsAChild());
        if (!silent) {
            QVERIFY2(!failure, qPrintable(failure.reason()));
            QVERIFY(QFileInfo(file).size() > 0);
            return;
        }
        QVERIFY2(failure && failure.reason().contains(QStringLiteral("秒間応答がありませんでした（ネットワークが応答しません）。"
                                                                    "gbak を終了しました。")),
                 qPrintable(failure.reason()));
        QCOMPARE(QDir(backups.path()).entryList(QDir::Files).filter(".gbk"), QStringList{});
    }

    // Something listens at the server's address but never answers: opening
    // gives up after the bounded time with its own text.
    void silentServerIsGivenUpInBoundedTime()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const int saved = Connection::connectTimeoutMs;
        Connection::connectTimeoutMs = 1000;
        Connection::useLoopbackServer(silent.serverPort(), TestServer::instance().password());
        Connection c(QStringLiteral("silent"));
        c.setDatabaseText(QStringLiteral("127.0.0.1:/db/DATA.FDB"));
        QElapsedTimer t;
        t.start();
        QString text;
        try {
            c.open();
        } catch (const DbError &e) {
            text = e.text();
        }
        const qint64 elapsed = t.elapsed();
        Connection::connectTimeoutMs = saved;
        TestServer::instance().route();
        QCOMPARE(text, QStringLiteral("サーバ 127.0.0.1 のポート %1 から 1 秒以内に応答がありませんでした。\n127.0.0.1:/db/DATA.FDB")
                           .arg(silent.serverPort()));
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }
};

int main(int argc, char **argv)
{
    // The child of CutRestore: a workstation whose restore is cut off.
    if (const int rc = CutRestore::ChildMain(argc, argv); rc >= 0) return rc;
    if (const int rc = RecoveryChild::ChildMain(argc, argv); rc >= 0) return rc;
    if (const int rc = JournalHolderChild::ChildMain(argc, argv); rc >= 0) return rc;
    if (const int rc = AttachedChild::ChildMain(argc, argv); rc >= 0) return rc;
    QApplication app(argc, argv);
    TestServer_ tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_server.moc"
