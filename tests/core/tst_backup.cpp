#include <QtTest>
#include <QTemporaryDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <QTcpServer>
#include <QDeadlineTimer>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BackupEnv.h"
#include "FileSizeLimit.h"
#include "MountSpace.h"
#include "ProgramStart.h"
#include "core/Fmain.h"
#include "DataModules.h"
#include "core/DMp.h"
#include "core/Fbackup.h"
#include "core/Flicense.h"
#include "core/RestoreJournal.h"
#include "core/RestoreSteps.h"
#include "data/DatabaseFile.h"
#include "platform/TRegistry.h"
#include "widgets/VCSimplePanel.h"
#include "WindowKinds.h"

namespace {

// The state of the automatic backup's window among the top-level windows.
QString backupWindowState()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() != QStringLiteral("データベースバックアップ中...") || !w->isVisible()) continue;
        return w->isMinimized() ? QStringLiteral("minimised") : QStringLiteral("shown");
    }
    return QStringLiteral("absent");
}

// The gbak a process started (its child of that name), 0 when none.
qint64 childGbak(qint64 parent)
{
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == parent && line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == "gbak")
            return pid;
    }
    return 0;
}

// Another program on a database file: this test program started again as a
// process of its own, which opens the file with its own engine, saves a
// store ("C1"), and saves another ("C2") when told to, then ends. What it
// writes tells how that went.
class OtherProgram {
public:
    explicit OtherProgram(const QString &database)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(), {"--attach-child", database});
    }
    ~OtherProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }
    // Waits (bounded) until it is attached and has saved its first store.
    bool attached() { return waitFor("attached"); }
    // Tells it to save again and waits (bounded) for it to end; returns
    // what it wrote from then on.
    QString saveAgain()
    {
        m_output.clear();
        m_process.write("\n");
        QDeadlineTimer deadline(120000);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_process.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())));
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output.trimmed();
    }
    QString output() const { return m_output; }

private:
    bool waitFor(const QString &word)
    {
        QDeadlineTimer deadline(120000);
        while (!m_output.contains(word) && m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            m_output += QString::fromLocal8Bit(m_process.readAll());
        }
        return m_output.contains(word);
    }
    QProcess m_process;
    QString m_output;
};

// The share on folder goes away, as a network share does whose server has
// gone: a file system whose server ends at once is put over it, and every
// question about the folder is then answered "not connected" (ENOTCONN).
// "gone", or why it cannot be done on this machine.
QString shareGoesAway(const QString &folder)
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return QStringLiteral("no /dev/fuse for a share that goes away: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    const QByteArray options = "fd=" + QByteArray::number(fd) + ",rootmode=40000,user_id=0,group_id=0";
    const int mounted = ::mount("kivuna-share", QFile::encodeName(folder).constData(), "fuse", MS_NOSUID | MS_NODEV,
                                options.constData());
    const int error = errno;
    // The server ends: nothing answers any more.
    ::close(fd);
    if (mounted != 0) return QStringLiteral("no share that goes away on this machine: %1").arg(QString::fromLocal8Bit(strerror(error)));
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 || errno != ENOTCONN)
        return QStringLiteral("the share did not go away");
    return QStringLiteral("gone");
}

// The bytes of a file.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// When the process of that number began, as its status says; empty when
// none of that number runs.
QString startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 19 ? QString::fromLatin1(rest[19]) : QString();
}

// This program's space of process numbers, as the scratch folders name it.
QString pidSpaceInNames()
{
    QString digits;
    for (const QChar c : QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")))
        if (c.isDigit()) digits += c;
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

QString bootOfThisComputer()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
public:
    // Whether the process runs (an ended one waiting to be collected does not).
    static bool running(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    }

    // After a backup that failed: the older backup file ("the older
    // backup") as it was, the automatic count where it stood, and the main
    // connection open again after a manual backup.
    static void keptAsItWas(BackupEnv &env, const QString &file, bool automatic)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the older backup"));
        TRegistry r;
        r.OpenKey(DM_p->RegKey("Kankyo"), true);
        QVERIFY(!r.ValueExists("BackUpCount"));
        QCOMPARE(env.dm->c().isOpen(), !automatic);
    }

private slots:
    // The automatic backup at the program's end fails (its folder is gone):
    // the box that says so stands centred over the program's window, not
    // at the screen's top-left corner where its never-shown dialog lies.
    void autoBackupFailureStandsOverTheProgramsWindow()
    {
        TestRegistryFile reg;
        TestDb db;
        db.conn().close();
        QTemporaryDir backups;
        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.filePath("gone")}});
        UseProgramWindowKinds();
        ProgramStart::Start();
        struct End {
            ~End() { ProgramStart::End(); }
        } end;
        F_main->setGeometry(400, 300, 900, 600);
        QPoint box, window;
        QRect over;
        QString told;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible()) return;
            look.stop();
            told = shown->text();
            box = shown->frameGeometry().center();
            window = F_main->frameGeometry().center();
            over = F_main->frameGeometry();
            shown->reject();
        });
        look.start();
        TF_main::AutoBackupHook();
        look.stop();
        QVERIFY2(told.startsWith(QStringLiteral("バックアップに失敗しました。")), qPrintable(told));
        // A box widened for its text after it was placed keeps its left
        // edge: its middle stays over the window, at the window's height.
        QVERIFY2(over.contains(box) && qAbs(box.y() - window.y()) < 40,
                 qPrintable(QStringLiteral("box at %1,%2, window at %3,%4").arg(box.x()).arg(box.y()).arg(window.x()).arg(window.y())));
    }

    void autoBackupNumberWraps_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("next");
        QTest::newRow("first run") << 1 << 20 << 2;
        QTest::newRow("below max") << 2 << 3 << 3;
        QTest::newRow("at max") << 3 << 3 << 1;
        QTest::newRow("max lowered") << 12 << 5 << 1;
    }
    void autoBackupNumberWraps()
    {
        QFETCH(int, count);
        QFETCH(int, max);
        QFETCH(int, next);
        QCOMPARE(TGbak::NextAutoNumber(count, max), next);
        QCOMPARE(TGbak::AutoBackupFile("/b", next), QStringLiteral("/b/auto%1.gbk").arg(next));
    }

    void manualBackupThenRestoreBringsBackDeletedRow()
    {
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backups.filePath("ORVEK_test.GBK");
        env.choose(file);
        {
            TF_backup dlg;
            QVERIFY(dlg.READY_FLG);
            dlg.MANUAL_BACKUP_EXE();
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースのバックアップが完了しました。"});
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(env.dm->c().isOpen());   // reopened after the tool ran

        env.dm->c().execute("DELETE FROM T_TENPO");
        QCOMPARE(env.tenpoCount(), 0);
        env.prompts.clear();
        {
            TF_restore dlg;
            QVERIFY(dlg.READY_FLG);
            QVERIFY(dlg.Button1->isEnabled());
            QVERIFY(!env.dm->c().isOpen());   // closed while the dialog is open
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースを復元しました。"});
        QVERIFY(env.dm->c().isOpen());
        QCOMPARE(env.tenpoCount(), 1);
        QCOMPARE(env.dm->lookup->CDS_T_TENPO.isOpen(), true);
    }

    // A chosen file the tool cannot restore: a text file named .GBK, and a
    // backup made by the program and cut in half (the tool then asks at its
    // terminal for the backup's next volume and, its input being empty,
    // gives up at once). The database and its rows stay, the program is
    // connected again, nothing is left beside the database, and one error
    // says first that the database is as it was, then the tool's own error
    // lines without its question.
    void restoreOfANonBackupKeepsTheDatabase_data()
    {
        QTest::addColumn<bool>("cutBackup");
        QTest::addColumn<QString>("toolSays");
        QTest::newRow("a text file named .GBK") << false << "gbak: ERROR:expected backup description record";
        QTest::newRow("a backup cut in half") << true << "ERROR: Backup incomplete";
    }
    void restoreOfANonBackupKeepsTheDatabase()
    {
        QFETCH(bool, cutBackup);
        QFETCH(QString, toolSays);
        BackupEnv env;
        env.dm->tenpo("001");
        env.dm->tenpo("002");
        const QString chosen = env.backups.filePath(cutBackup ? "cut.GBK" : "notes.GBK");
        if (cutBackup) {
            const QString whole = env.backups.filePath("whole.GBK");
            env.choose(whole);
            {
                TF_backup dlg;
                dlg.MANUAL_BACKUP_EXE();
            }
            QFile f(whole);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY(bytes.size() > 1024);
            QFile cut(chosen);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(bytes.left(bytes.size() / 2));
        } else {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is a text file, not a backup\n");
        }
        env.dm->tenpo("003");
        env.prompts.clear();
        const QString db = env.dm->db.path();
        const qint64 sizeBefore = QFileInfo(db).size();
        QVERIFY(env.restoreFrom(chosen));
        const QString message = env.onlyError();
        const QString head = QStringLiteral("データベースは元のままです。\r\nデータベースの復元に失敗しました。\r\n\r\n※");
        QVERIFY2(message.startsWith(head), qPrintable(env.prompts.texts().join('|')));
        const QString detail = message.mid(head.size());
        QVERIFY2(detail.contains(toolSays), qPrintable(message));
        for (const char *asked : {"Press return", "type a new", "Name:", "Done with volume"})
            QVERIFY2(!detail.contains(QLatin1String(asked), Qt::CaseInsensitive), qPrintable(message));
        QVERIFY(QFileInfo(db).size() >= sizeBefore);
        QVERIFY(env.dm->c().isOpen());
        QCOMPARE(env.tenpoCount(), 3);
        QVERIFY(!QFileInfo::exists(TGbak::RestoreSibling(db)));
        QCOMPARE(QDir(QFileInfo(db).absolutePath()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter("restoring"),
                 QStringList());
    }

    // A backup whose database is not this program's: another program's, and
    // one of ours without the company row. The restored copy is refused
    // before it takes the database's place: the database and its rows stay,
    // the program is connected again, nothing is left beside the database,
    // and one error says first that the database is as it was, then that the
    // file is no backup of this program's data, naming it and what it lacks.
    // A later version's backup (a table and a column more) is this
    // program's: it is restored and its masters open.
    void restoreOfAnotherDatabasesBackup_data()
    {
        QTest::addColumn<bool>("otherProgram");   // else a database of the schema, then changes
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("lacks");   // empty: restored
        QTest::newRow("another program's database") << true << QStringList()
                                                    << QStringLiteral("テーブルがありません：T_KAISYA、T_TENPO、");
        QTest::newRow("ours without the company row") << false << QStringList{"DELETE FROM T_KAISYA"}
                                                      << QStringLiteral("自社情報の行がありません（T_KAISYA）。");
        QTest::newRow("a later version's") << false
                                           << QStringList{"CREATE TABLE T_LATER (X INTEGER)",
                                                          "ALTER TABLE T_TENPO ADD MAIL VARCHAR(100)",
                                                          "INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, MAIL) "
                                                          "VALUES ('0000000001', 'L1', 'a@b')"}
                                           << QString();
    }
    void restoreOfAnotherDatabasesBackup()
    {
        QFETCH(bool, otherProgram);
        QFETCH(QStringList, changes);
        QFETCH(QString, lacks);
        BackupEnv env;
        for (const char *cd : {"001", "002", "003"}) env.dm->tenpo(cd);
        QString file;
        if (otherProgram) {
            file = env.otherProgramsBackup("OTHER.GBK");
        } else {
            TestDb other(QStringLiteral("OTHER"));
            for (const QString &sql : changes) other.conn().exec(sql);
            other.conn().close();
            file = env.backupOf(other.path(), "OTHER.GBK");
        }
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(env.restoreFrom(file));
        const QString db = env.dm->db.path();
        QVERIFY(env.dm->c().isOpen());
        QVERIFY(!QFileInfo::exists(TGbak::RestoreSibling(db)));
        if (lacks.isEmpty()) {
            QCOMPARE(env.prompts.texts(), QStringList{"データベースを復元しました。"});
            QCOMPARE(env.dm->c().scalar("SELECT MAIL FROM T_TENPO").toString(), QStringLiteral("a@b"));
            QVERIFY(env.dm->lookup->CDS_T_TENPO.isOpen());
            QCOMPARE(env.dm->lookup->tenpoIdOfCode("L1"), QStringLiteral("0000000001"));
            return;
        }
        QVERIFY2(env.onlyError().startsWith(BackupEnv::NotThisProgramsBackup(file) + lacks),
                 qPrintable(env.prompts.texts().join('|')));
        QCOMPARE(env.tenpoCount(), 3);
        QCOMPARE(env.dm->c().scalar("SELECT COUNT(*) FROM T_KAISYA").toInt(), 1);
    }

    // A half-made database left beside the database by an earlier attempt is
    // replaced, and the restore still goes through.
    void restoreOverALeftoverSibling()
    {
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backUpAs("b.GBK");
        env.dm->c().execute("DELETE FROM T_TENPO");
        {
            QFile f(TGbak::RestoreSibling(env.dm->db.path()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("leftover");
        }
        env.prompts.clear();
        {
            TF_restore dlg;
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースを復元しました。"});
        QCOMPARE(env.tenpoCount(), 1);
        QVERIFY(!QFileInfo::exists(TGbak::RestoreSibling(env.dm->db.path())));
    }

    // The tool gets the password through its environment: no command line of
    // a backup or a restore holds it, and both still work.
    void passwordNeverOnTheCommandLine()
    {
        BackupEnv env;
        QString gbak = QStandardPaths::findExecutable("gbak");
        if (gbak.isEmpty()) gbak = "/usr/bin/gbak";
        const QString log = env.backups.filePath("calls.txt");
        const QString wrapper = env.backups.filePath("gbak-wrapper");
        {
            QFile f(wrapper);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\necho \"ARGS $*\" >> '%1'\necho \"ENV ${ISC_USER}:${ISC_PASSWORD}\" >> '%1'\n"
                                   "exec '%2' \"$@\"\n").arg(log, gbak).toLocal8Bit());
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        {
            TRegistry r;
            r.OpenKey(DM_p->RegKey("Path"), true);
            r.WriteString("GBAKPath", wrapper);
        }
        env.dm->tenpo("001");
        const QString file = env.backups.filePath("p.GBK");
        env.choose(file);
        {
            TF_backup dlg;
            QCOMPARE(dlg.GBAKPath, wrapper);
            dlg.MANUAL_BACKUP_EXE();
        }
        env.dm->c().execute("DELETE FROM T_TENPO");
        {
            TF_restore dlg;
            dlg.A_RESTOREExecute();
        }
        QCOMPARE(env.prompts.texts(),
                 (QStringList{"データベースのバックアップが完了しました。", "データベースを復元しました。"}));
        QCOMPARE(env.tenpoCount(), 1);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        const QString password = QString::fromLatin1(Connection::password());
        for (const QString &line : lines) {
            if (line.startsWith("ARGS ")) QVERIFY2(!line.contains(password), qPrintable(line));
            else QCOMPARE(line, "ENV SYSDBA:" + password);
        }
    }

    void restoreRefusedWhileAnotherUserIsAttached()
    {
        BackupEnv env;
        auto other = env.dm->db.openAnother("WS2");
        {
            TF_restore dlg;
            QVERIFY(!dlg.READY_FLG);
            QVERIFY(!dlg.Button1->isEnabled());
        }
        // The refusal names who: a connection of this process, on the
        // database's own computer, since it attached.
        const QDateTime since = other->scalar("SELECT MON$TIMESTAMP FROM MON$ATTACHMENTS "
                                              "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION").toDateTime();
        QCOMPARE(env.prompts.texts(),
                 QStringList{QStringLiteral("他にデータベース接続者がいるのでリストアできません。\r\n\r\n"
                                            "接続中の端末：　このコンピュータ\r\n接続開始：　%1")
                                 .arg(since.toString("yyyy/MM/dd hh:mm:ss"))});
        QVERIFY(env.dm->c().isOpen());   // closing without a restore reconnects
    }

    // Another program attaches to the database after the restore dialog
    // opened, when nobody else was attached: a process of its own that opens
    // the file with its own engine (which keeps the file to its process), or
    // another connection of this process. At the moment the restored copy
    // would take the database's place the restore is refused: the database
    // is as it was, the message says so and names who is attached as far as
    // the engine can tell, and the other program's next save lands in the
    // database the program opens afterwards.
    void restoreRefusedWhenAnotherAttachesAfterTheDialogOpened_data()
    {
        QTest::addColumn<bool>("otherProcess");
        QTest::newRow("another process") << true;
        QTest::newRow("another connection of this process") << false;
    }
    void restoreRefusedWhenAnotherAttachesAfterTheDialogOpened()
    {
        QFETCH(bool, otherProcess);
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backUpAs("b.GBK");
        env.dm->tenpo("002");
        const QString db = env.dm->db.path();
        // The database's bytes when the refusal is told (before the program
        // opens the database again).
        QStringList texts;
        QByteArray whenTold;
        Prompter::setScript([&](Prompter::Kind, const QString &text, Prompter::Buttons) {
            if (texts.isEmpty()) whenTold = bytesOf(db);
            texts << text;
            return Prompter::AnswerOk;
        });
        TF_restore dlg;
        QVERIFY(dlg.READY_FLG);
        std::unique_ptr<OtherProgram> process;
        std::unique_ptr<Connection> connection;
        if (otherProcess) {
            process = std::make_unique<OtherProgram>(db);
            QVERIFY2(process->attached(), qPrintable(process->output()));
        } else {
            connection = env.dm->db.openAnother("WS2");
            connection->exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, 'C1')",
                             {connection->nextId("STR_GET_TENPO_ID")});
        }
        const QByteArray before = bytesOf(db);
        dlg.A_RESTOREExecute();

        QVERIFY(!texts.isEmpty());
        const QString head = QStringLiteral("データベースは元のままです。\r\n他にデータベース接続者がいるため、復元を中止しました。\r\n\r\n※");
        QVERIFY2(texts.first().startsWith(head), qPrintable(texts.join('|')));
        const QString who = texts.first().mid(head.size());
        if (otherProcess) {
            // Its engine keeps the file to itself: none can tell who it is.
            QVERIFY2(who.startsWith(QStringLiteral("他のプログラムがデータベースのファイルを開いています")), qPrintable(who));
            QVERIFY2(who.contains(db), qPrintable(who));
        } else {
            // Of an attachment in this process the engine tells the user and
            // since when.
            const QDateTime since = connection->scalar("SELECT MON$TIMESTAMP FROM MON$ATTACHMENTS "
                                                       "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION").toDateTime();
            QCOMPARE(who, QStringLiteral("接続中の端末：　このコンピュータ\r\n接続開始：　%1").arg(since.toString("yyyy/MM/dd hh:mm:ss")));
        }
        // Byte for byte while the other process keeps the file to itself;
        // beside a connection of this process the engine writes its
        // counters of attachments and transactions as it looks who that is.
        if (otherProcess) QCOMPARE(whenTold, before);
        QVERIFY(!QFileInfo::exists(TGbak::RestoreSibling(db)));

        // The other program's next save.
        if (otherProcess) {
            QCOMPARE(process->saveAgain(), QStringLiteral("saved"));
        } else {
            connection->exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, 'C2')",
                             {connection->nextId("STR_GET_TENPO_ID")});
            connection.reset();
        }
        if (!env.dm->c().isOpen()) env.dm->c().open();
        QCOMPARE(env.dm->c().scalar("SELECT LIST(TENPO_CD, ',') FROM (SELECT TENPO_CD FROM T_TENPO ORDER BY TENPO_CD)").toString(),
                 QStringLiteral("001,002,C1,C2"));
    }

    // The attachments cannot be counted when the dialog opens: that counts
    // as someone attached, never as nobody. Another program holding the
    // file is told as another user; a database file that has gone is told
    // as what it is.
    void restoreDialogRefusesWhatItCannotCount_data()
    {
        QTest::addColumn<bool>("fileGone");   // else another program holds it
        QTest::newRow("another program holds the file") << false;
        QTest::newRow("the database file has gone") << true;
    }
    void restoreDialogRefusesWhatItCannotCount()
    {
        QFETCH(bool, fileGone);
        BackupEnv env;
        const QString db = env.dm->db.path();
        env.dm->c().close();
        const QString away = db + ".away";
        std::unique_ptr<OtherProgram> other;
        if (fileGone) {
            QVERIFY(QFile::rename(db, away));
        } else {
            other = std::make_unique<OtherProgram>(db);
            QVERIFY2(other->attached(), qPrintable(other->output()));
        }
        {
            TF_restore dlg;
            QVERIFY(!dlg.READY_FLG);
            QVERIFY(!dlg.Button1->isEnabled());
        }
        if (fileGone) {
            QCOMPARE(env.prompts.shown().size(), 1);
            QCOMPARE(env.prompts.shown().first().kind, Prompter::Error);
            const QString text = env.prompts.texts().first();
            QVERIFY2(text.startsWith(QStringLiteral("リストアできません。\r\n\r\n※")) && text.contains(db), qPrintable(text));
            QVERIFY(QFile::rename(away, db));
        } else {
            QCOMPARE(env.prompts.texts().size(), 1);
            const QString text = env.prompts.texts().first();
            QVERIFY2(text.startsWith(QStringLiteral("他にデータベース接続者がいるのでリストアできません。\r\n\r\n"
                                                    "他のプログラムがデータベースのファイルを開いています"))
                         && text.contains(db),
                     qPrintable(text));
            QCOMPARE(other->saveAgain(), QStringLiteral("saved"));
        }
    }

    // After a restore nothing can be made to the file that was the
    // database (reached here through a second name of it): it stays shut
    // down, while the restored database in its place is online.
    void replacedFileRefusesEveryAttachment()
    {
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backUpAs("b.GBK");
        env.dm->tenpo("002");
        const QString db = env.dm->db.path();
        const QString oldName = env.dm->db.dir() + "/OLD.FDB";
        QCOMPARE(::link(QFile::encodeName(db).constData(), QFile::encodeName(oldName).constData()), 0);
        env.prompts.clear();
        QVERIFY(env.restoreFrom(file));
        QCOMPARE(env.prompts.texts(), QStringList{"データベースを復元しました。"});
        QCOMPARE(env.tenpoCount(), 1);
        QCOMPARE(env.dm->c().scalar("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE").toInt(), 0);
        Connection old(QStringLiteral("OLD"));
        old.setDatabaseText(oldName);
        QString refused;
        try {
            old.open();
        } catch (const DbError &e) {
            refused = e.text();
        }
        QVERIFY2(refused.contains(QStringLiteral("shutdown")), qPrintable(refused));
    }

    // A restore on this machine cut off (the program killed) where the
    // database is shut down for its replacement and the restored copy is
    // checked beside it, and one cut off before the database was touched.
    // The next start tells it and puts a whole database in place without a
    // hand command: the clerk chooses the restored data or the old data, or
    // neither for now (the database stays shut down, the settings and the
    // restore stay available, and the next start asks again). Once the
    // database is whole nothing of the restore is left beside it.
    void restoreCutOffIsPutRightAtTheNextStart_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("answer");   // to the choice; -1: none is asked
        QTest::addColumn<int>("stores");   // afterwards; 0: still shut down
        QTest::newRow("after the shut-down: the restored data") << "shutdown" << int(Prompter::AnswerYes) << 1;
        QTest::newRow("after the shut-down: the old data") << "shutdown" << int(Prompter::AnswerNo) << 2;
        QTest::newRow("after the shut-down: nothing now") << "shutdown" << int(Prompter::AnswerCancel) << 0;
        QTest::newRow("before the database was touched") << "proven" << -1 << 2;
    }
    void restoreCutOffIsPutRightAtTheNextStart()
    {
        QFETCH(QString, stage);
        QFETCH(int, answer);
        QFETCH(int, stores);
        TestRegistryFile reg;
        QTemporaryDir backups, marks;
        TestDb db;
        const QString text = "127.0.0.1:" + db.path();
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000001', '001')");
        db.conn().close();
        const QString file = QDir(backups.path()).filePath("b.GBK");
        QCOMPARE(TGbak::BackupInto(BackupEnv::systemGbak(), db.path(), file), QString());
        db.conn().open();
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000002', '002')");
        db.conn().close();
        const QString cut = CutRestore::Run(db.path(), file, backups.path(), stage, marks.filePath("stopped"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        if (stage == "shutdown") QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Full);

        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.path()}});
        UseProgramWindowKinds();
        // One start of the program; what it told, and how many stores the
        // database it works on holds (0: none).
        const auto start = [&](int answerToChoice, bool *restoreUsable = nullptr) {
            ScriptedPrompter prompts;
            if (answerToChoice >= 0) prompts.answer(Prompter::Answer(answerToChoice));
            ProgramStart::Start();
            int count = 0;
            if (!DM_p->DB_ERROR_FLG) count = DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
            if (restoreUsable) *restoreUsable = F_main->A_RESTORE->isEnabled() && F_main->A_KANKYO->isEnabled();
            ProgramStart::End();
            return std::pair{prompts.shown(), count};
        };
        bool restoreUsable = false;
        const auto [shown, count] = start(answer, &restoreUsable);
        const QString head = QStringLiteral("前回のデータの復元が途中で中断されました（");
        QVERIFY(!shown.isEmpty());
        QVERIFY2(shown[0].text.startsWith(head) && shown[0].text.contains("端末 " + QSysInfo::machineHostName()),
                 qPrintable(shown[0].text));
        if (answer < 0) {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].text.contains("データベースを置き換える前だったため、データベースは元のままです。"), qPrintable(shown[0].text));
        } else {
            QCOMPARE(shown[0].kind, Prompter::Confirmation);
            QCOMPARE(shown[0].buttons, Prompter::YesNoCancel);
            QCOMPARE(shown.size(), 2);
            const QString told = answer == Prompter::AnswerYes ? "データベースを復元したデータに置き換えました。"
                                 : answer == Prompter::AnswerNo ? "データベースを復元前のデータに戻しました。"
                                                                 : "データベースは停止したままです。\r\n次に起動するときに、もう一度選べます。";
            QVERIFY2(shown[1].text.contains(told), qPrintable(shown[1].text));
        }
        QCOMPARE(count, stores);
        if (stores == 0) {
            // Nothing was brought online; the restore is the way out, and the
            // next start asks again.
            QVERIFY(restoreUsable);
            QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Full);
            QCOMPARE(RestoreJournal::Look(text, nullptr), RestoreJournal::Found::Left);
            const auto [again, countAgain] = start(Prompter::AnswerNo);
            QCOMPARE(again.size(), 2);
            QCOMPARE(countAgain, 2);
        }
        QCOMPARE(QDir(db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
        QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Online);
    }

    // A restore started from the restore dialog while a restore cut off
    // waits to be put right (its start was answered キャンセル: the database
    // stays shut down) is part of the same story. One that fails leaves
    // everything the cut restore left as it was (its journal, its checked
    // copy beside the database), and the next start asks again; one that
    // succeeds puts its own data in place and takes the cut restore's
    // leftovers with it.
    void restoreStartedWhileACutRestoreWaits_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("from a damaged backup: it fails") << false;
        QTest::newRow("from a whole backup: it succeeds") << true;
    }
    void restoreStartedWhileACutRestoreWaits()
    {
        QFETCH(bool, succeeds);
        TestRegistryFile reg;
        QTemporaryDir backups, marks;
        TestDb db;
        const QString text = "127.0.0.1:" + db.path();
        // Stores: one in the backup the cut restore restores, three in the
        // one the new restore restores, two in the database.
        const auto store = [&db](const char *cd) {
            db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, ?)", {db.conn().nextId("STR_GET_TENPO_ID"), cd});
        };
        const auto backUp = [&](const QString &name) {
            db.conn().close();
            const QString file = QDir(backups.path()).filePath(name);
            const QString failure = TGbak::BackupInto(BackupEnv::systemGbak(), db.path(), file);
            db.conn().open();
            return failure.isEmpty() ? file : QString();
        };
        store("001");
        const QString one = backUp("one.GBK");
        store("002");
        store("003");
        const QString three = backUp("three.GBK");
        db.conn().exec("DELETE FROM T_TENPO WHERE TENPO_CD = '003'");
        db.conn().close();
        QVERIFY(!one.isEmpty() && !three.isEmpty());
        const QString damaged = QDir(backups.path()).filePath("damaged.GBK");
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytesOf(three).left(int(QFileInfo(three).size() / 2)));
        }
        const QString cut = CutRestore::Run(db.path(), one, backups.path(), "shutdown", marks.filePath("stopped"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));

        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.path()}});
        UseProgramWindowKinds();
        QStringList told;
        int stores = -1;
        QByteArray cutCopy;   // the copy the cut restore checked
        {
            ScriptedPrompter prompts;
            prompts.answer(Prompter::AnswerCancel);
            ProgramStart::Start();
            const bool waits = DM_p->DB_ERROR_FLG && F_main->A_RESTORE->isEnabled();
            cutCopy = bytesOf(TGbak::RestoreSibling(db.path()));
            prompts.clear();
            TGbak::Chooser = [&](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
                return succeeds ? three : damaged;
            };
            {
                TF_restore dlg;
                if (dlg.READY_FLG) dlg.A_RESTOREExecute();
            }
            TGbak::Chooser = {};
            told = prompts.texts();
            if (!DM_p->DB_ERROR_FLG) stores = DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
            ProgramStart::End();
            QVERIFY(waits);
        }
        QVERIFY(!told.isEmpty());
        QVERIFY(!cutCopy.isEmpty());
        // The next start: what it asks and tells, and the stores it works on.
        const auto start = [&](std::optional<Prompter::Answer> answer) {
            ScriptedPrompter prompts;
            if (answer) prompts.answer(*answer);
            ProgramStart::Start();
            const int count = DM_p->DB_ERROR_FLG ? -1 : DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
            ProgramStart::End();
            return std::pair{prompts.shown(), count};
        };
        if (!succeeds) {
            QVERIFY2(told[0].startsWith("データベースは前回中断された復元のときのまま（停止したまま）です。\r\n"
                                        "データベースの復元に失敗しました。"),
                     qPrintable(told[0]));
            // What the cut restore left is there as it was.
            QCOMPARE(bytesOf(TGbak::RestoreSibling(db.path())), cutCopy);
            QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Full);
            RestoreJournal::Record r;
            QCOMPARE(RestoreJournal::Look(text, &r), RestoreJournal::Found::Left);
            QCOMPARE(r.stage, QStringLiteral("replacing"));
            // The next start asks again, and the clerk takes the cut restore's data.
            const auto [shown, count] = start(Prompter::AnswerYes);
            QVERIFY(!shown.isEmpty());
            QCOMPARE(shown[0].buttons, Prompter::YesNoCancel);
            QCOMPARE(count, 1);
        } else {
            QCOMPARE(told, QStringList{"データベースを復元しました。"});
            QCOMPARE(stores, 3);
            const auto [shown, count] = start(std::nullopt);
            QCOMPARE(shown.size(), 0);
            QCOMPARE(count, 3);
        }
        QCOMPARE(QDir(db.dir()).entryList(QDir::Files), QStringList{"DATA.FDB"});
        QCOMPARE(DatabaseFile::stateOf(text), DatabaseFile::State::Online);
    }

    // A journal of zero length (the engine was cut off while it made it)
    // goes at the next start, which says nothing and works on the
    // database; unless an engine has the file (holds the lock an engine
    // takes from its first moment): then it is being made at this moment,
    // and the start keeps off it as from any restore running.
    void journalOfZeroLengthGoesAtTheNextStart_data()
    {
        QTest::addColumn<bool>("beingMade");
        QTest::newRow("left by a cut") << false;
        QTest::newRow("being made now") << true;
    }
    void journalOfZeroLengthGoesAtTheNextStart()
    {
        QFETCH(bool, beingMade);
        TestRegistryFile reg;
        QTemporaryDir backups;
        TestDb db;
        db.conn().close();
        const QString marker = RestoreJournal::MarkerText(db.path());
        const int fd = ::open(QFile::encodeName(marker).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        QVERIFY(fd >= 0);
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } close{fd};
        if (beingMade) QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.path()}});
        UseProgramWindowKinds();
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerCancel);
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        ProgramStart::End();
        if (beingMade) {
            QCOMPARE(prompts.texts().size(), 1);
            QVERIFY2(prompts.texts()[0].startsWith(QStringLiteral("このコンピュータの別のプログラムでデータの復元、またはその中断の後始末を実行中です。")),
                     qPrintable(prompts.texts()[0]));
            QVERIFY(dbError);
            QVERIFY(QFileInfo::exists(marker));
        } else {
            QCOMPARE(prompts.texts(), QStringList{});
            QVERIFY(!dbError);
            QVERIFY(!QFileInfo::exists(marker));
        }
    }

    // Putting a restore right keeps its scratch files in a folder of its run
    // in the system's temporary folder (named by this computer's boot, the
    // space of process numbers, the process number and the process's
    // start). What runs that do not run any more left there goes at a start;
    // what a live run has there stays, and so does what a run in another
    // space has, which cannot be looked up from here.
    void scratchOfRunsThatEndedGoesAtTheStart_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("stays");
        QTest::newRow("this run") << "this" << true;
        QTest::newRow("another live run") << "live" << true;
        QTest::newRow("a run that was killed") << "killed" << false;
        QTest::newRow("a run of an earlier boot") << "earlier boot" << false;
        QTest::newRow("a run in another space of process numbers") << "other space" << true;
    }
    void scratchOfRunsThatEndedGoesAtTheStart()
    {
        QFETCH(QString, run);
        QFETCH(bool, stays);
        // The database and settings of the start, made before the temporary
        // folder is the test's own.
        TestRegistryFile reg;
        QTemporaryDir backups;
        TestDb db;
        db.conn().close();
        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.path()}});
        QTemporaryDir temp;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        struct Restore {
            QByteArray tmpdir;
            ~Restore()
            {
                if (tmpdir.isEmpty()) qunsetenv("TMPDIR");
                else qputenv("TMPDIR", tmpdir);
            }
        } restore{tmpdir};
        QProcess other;
        qint64 pid = QCoreApplication::applicationPid();
        QString boot = bootOfThisComputer();
        if (run == "live" || run == "killed") {
            other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(other.waitForStarted());
            pid = other.processId();
        }
        const QString start = startTimeOf(pid);
        QVERIFY(!start.isEmpty());
        if (run == "killed") {
            other.kill();
            other.waitForFinished(-1);
        }
        if (run == "earlier boot") boot = QStringLiteral("00000000-0000-0000-0000-000000000000");
        // One that runs in another space (a container) cannot be looked up
        // by its number here.
        const QString space = run == "other space" ? QStringLiteral("1") : pidSpaceInNames();
        const QString name = QStringLiteral("kivuna-restore-%1-%2-%3-%4-Ab3dEf").arg(boot, space).arg(pid).arg(start);
        QVERIFY(QDir(temp.path()).mkpath(name + "/sub"));
        {
            QFile f(QDir(temp.path()).filePath(name + "/restored.gbk.part"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("part of a backup");
        }
        if (run == "this") QVERIFY(name.startsWith(RestoreSteps::scratchPrefix()));

        UseProgramWindowKinds();
        ScriptedPrompter prompts;
        ProgramStart::Start();
        QVERIFY(!DM_p->DB_ERROR_FLG);
        ProgramStart::End();
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(-1);
        }
        QCOMPARE(QFileInfo::exists(QDir(temp.path()).filePath(name + "/restored.gbk.part")), stays);
        QCOMPARE(QFileInfo::exists(QDir(temp.path()).filePath(name)), stays);
    }

    // A second program on this computer starts while a restore runs there
    // (its copy proven, the database not yet touched): it is told that
    // another program of this computer is restoring, changes nothing, and
    // looks again when the clerk says OK; without waiting only the settings
    // stay available.
    void startWhileAnotherProgramHereRestores()
    {
        TestRegistryFile reg;
        QTemporaryDir backups, marks;
        TestDb db;
        const QString text = "127.0.0.1:" + db.path();
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000001', '001')");
        db.conn().close();
        const QString file = QDir(backups.path()).filePath("b.GBK");
        QCOMPARE(TGbak::BackupInto(BackupEnv::systemGbak(), db.path(), file), QString());
        CutRestore::Child restoring(db.path(), file, backups.path(), "proven", marks.filePath("stopped"));
        QCOMPARE(restoring.waitStopped(), QString());

        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.path()}});
        UseProgramWindowKinds();
        ScriptedPrompter prompts;
        prompts.answer(Prompter::AnswerCancel);
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG, restoreUsable = F_main->A_RESTORE->isEnabled();
        ProgramStart::End();
        QVERIFY(dbError);
        QVERIFY(!restoreUsable);
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown()[0].buttons, Prompter::OkCancel);
        QVERIFY2(prompts.texts()[0].startsWith("このコンピュータの別のプログラムでデータの復元、またはその中断の後始末を実行中です。"),
                 qPrintable(prompts.texts()[0]));
        // The restore stands where it stood.
        QCOMPARE(RestoreJournal::Look(text, nullptr), RestoreJournal::Found::Running);
        QVERIFY(QFileInfo::exists(TGbak::RestoreSibling(db.path())));
        restoring.kill();
    }

    // What a restore killed in its first moment leaves of its journal (a
    // file the engine cannot read, a database without its tables) tells
    // nothing: the next start removes it and opens the database as usual.
    void halfMadeJournalGoesAtTheNextStart_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("unreadable") << "unreadable";
        QTest::newRow("without its tables") << "no tables";
    }
    void halfMadeJournalGoesAtTheNextStart()
    {
        QFETCH(QString, left);
        TestRegistryFile reg;
        TestDb db;
        const QString text = "127.0.0.1:" + db.path();
        db.conn().close();
        const QString marker = RestoreJournal::MarkerText(db.path());
        if (left == "unreadable") {
            QFile f(marker);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray page(8192, '\0');
            page[0] = 1;
            for (int i = 0; i < 16; ++i) f.write(page);
        } else {
            DatabaseFile::createAt(marker);
        }
        ProgramStart::WriteSettings(db.path());
        UseProgramWindowKinds();
        ScriptedPrompter prompts;
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG;
        ProgramStart::End();
        QVERIFY2(prompts.texts().isEmpty(), qPrintable(prompts.texts().join('|')));
        QVERIFY(!dbError);
        QVERIFY(!QFileInfo::exists(marker));
    }

    // A database that someone shut down, with no restore of this program
    // behind it: the start says so in words with how far it is shut down,
    // leaves it so (never brings it online, and lets go of the one
    // attachment a database shut down for one administrator lets in), and
    // only the settings stay available.
    void startOnADatabaseSomeoneShutDown_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full shutdown") << true;
        QTest::newRow("single-user maintenance") << false;
    }
    void startOnADatabaseSomeoneShutDown()
    {
        QFETCH(bool, full);
        TestRegistryFile reg;
        TestDb db;
        db.conn().close();
        const QString text = "127.0.0.1:" + db.path();
        DatabaseFile::shutDown(db.path(), full ? DatabaseFile::Shutdown::Full : DatabaseFile::Shutdown::Single);
        ProgramStart::WriteSettings(db.path());
        UseProgramWindowKinds();
        ScriptedPrompter prompts;
        ProgramStart::Start();
        const bool dbError = DM_p->DB_ERROR_FLG, restoreUsable = F_main->A_RESTORE->isEnabled();
        ProgramStart::End();
        QVERIFY(dbError);
        QVERIFY(!restoreUsable);
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown()[0].kind, Prompter::Error);
        const QString how = full ? "誰も接続できない状態（full shutdown）" : "管理者一人だけが接続できる状態（single-user maintenance）";
        QVERIFY2(prompts.texts()[0].startsWith("データベースは停止（シャットダウン）されています：" + how + "。\r\n"
                                               "このプログラムの復元によるものではありません。"),
                 qPrintable(prompts.texts()[0]));
        QCOMPARE(DatabaseFile::stateOf(text), full ? DatabaseFile::State::Full : DatabaseFile::State::Single);
    }

    void autoBackupWritesTheNextNumberedFile()
    {
        BackupEnv env;
        DM_p->BACKUP_COUNT_MAX = 3;
        {
            TRegistry r;
            r.OpenKey(DM_p->RegKey("Kankyo"), true);
            r.WriteInteger("BackUpCount", 3);
        }
        TF_backup dlg;
        dlg.AUTO_BACKUP_EXE();
        QVERIFY(QFileInfo(env.backups.filePath("auto1.gbk")).size() > 0);
        TRegistry r;
        r.OpenKey(DM_p->RegKey("Kankyo"), true);
        QCOMPARE(r.ReadInteger("BackUpCount"), 1);
        QVERIFY(env.prompts.texts().isEmpty());
    }

    void autoBackupWithoutFolderReportsAndKeepsCount()
    {
        BackupEnv env;
        DM_p->BACKUP_PATH = env.backups.filePath("missing");
        TF_backup dlg;
        dlg.AUTO_BACKUP_EXE();
        QCOMPARE(env.prompts.texts().size(), 1);
        QVERIFY(env.prompts.texts().first().startsWith("バックアップに失敗しました。"));
        TRegistry r;
        r.OpenKey(DM_p->RegKey("Kankyo"), true);
        QVERIFY(!r.ValueExists("BackUpCount"));
    }

    // The tool killed half-way (a wrapper writes half a file where the tool
    // was told to write, then dies by SIGKILL): nothing partial is left in
    // the backup folder, an older file of that name stays as it was, the
    // message names the cause, and the automatic count does not move.
    void interruptedBackupLeavesNoPartialFile_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("manual") << false;
        QTest::newRow("automatic") << true;
    }
    void interruptedBackupLeavesNoPartialFile()
    {
        QFETCH(bool, automatic);
        BackupEnv env;
        QTemporaryDir tools;
        const QString wrapper = tools.filePath("gbak-killed");
        {
            QFile f(wrapper);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nfor last; do :; done\nprintf 'half a backup' > \"$last\"\nkill -9 $$\n");
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        {
            TRegistry r;
            r.OpenKey(DM_p->RegKey("Path"), true);
            r.WriteString("GBAKPath", wrapper);
        }
        const QString file = env.backups.filePath(automatic ? "auto2.gbk" : "ORVEK_x.GBK");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older backup");
        }
        env.choose(file);
        {
            TF_backup dlg;
            QVERIFY(dlg.READY_FLG);
            if (automatic) dlg.AUTO_BACKUP_EXE();
            else dlg.MANUAL_BACKUP_EXE();
        }
        QCOMPARE(env.prompts.texts(),
                 QStringList{"バックアップに失敗しました。\r\n\r\n※gbak が途中で終了しました（強制終了または異常終了）。"});
        QCOMPARE(env.prompts.shown().first().kind, Prompter::Error);
        QCOMPARE(QDir(env.backups.path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
        keptAsItWas(env, file, automatic);
    }

    // A backup folder nobody can write into: one message that says why and
    // names the folder (not a part file), no file, and the count stays.
    void autoBackupIntoAnUnwritableFolder()
    {
        BackupEnv env;
        // Not even the superuser may make files in /proc.
        DM_p->BACKUP_PATH = QStringLiteral("/proc");
        TF_backup dlg;
        dlg.AUTO_BACKUP_EXE();
        const QStringList texts = env.prompts.texts();
        QCOMPARE(texts.size(), 1);
        const QString head = QStringLiteral("バックアップに失敗しました。\r\n");
        QVERIFY2(texts.first().startsWith(head) && texts.first().endsWith(QStringLiteral("\r\n\r\nフォルダ：/proc")),
                 qPrintable(texts.first()));
        QVERIFY2(!texts.first().contains(QStringLiteral(".part")), qPrintable(texts.first()));
        QVERIFY(!QFileInfo::exists("/proc/auto2.gbk"));
        TRegistry r;
        r.OpenKey(DM_p->RegKey("Kankyo"), true);
        QVERIFY(!r.ValueExists("BackUpCount"));
    }

    // A backup into a place that cannot take it: a disk the backup fills
    // up, one full already, a file system mounted read-only, a folder the
    // user may not write (an ordinary user's), a backup file its user made
    // read-only (which root does not write over either). The message says
    // why in the words of every file the program writes, and where (the
    // folder, or the file when the cause lies with it), never the tool's
    // English or a part file; nothing is left there, an older backup of
    // that name stays as it was, the disk keeps its free space, and the
    // automatic count does not move. The file systems are the test's own,
    // in a process of its own (MountSpace).
    void backupIntoAPlaceThatCannotTakeIt_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("cause");
        const QList<QPair<QString, QString>> places{
            {QStringLiteral("filled by the backup"), QStringLiteral("ディスクの空き容量が足りません。")},
            {QStringLiteral("full"), QStringLiteral("ディスクの空き容量が足りません。")},
            {QStringLiteral("read-only"), QStringLiteral("読み取り専用の場所のため、書き込めません。")},
            {QStringLiteral("no permission"), QStringLiteral("フォルダに書き込む権限がありません。")},
            {QStringLiteral("read-only file"), QStringLiteral("ファイルに書き込む権限がありません。")}};
        for (const auto &[place, cause] : places)
            for (const bool automatic : {false, true})
                QTest::newRow(qPrintable(place + (automatic ? QStringLiteral(", automatic") : QStringLiteral(", manual"))))
                    << place << automatic << cause;
    }
    void backupIntoAPlaceThatCannotTakeIt()
    {
        QFETCH(QString, place);
        QFETCH(bool, automatic);
        QFETCH(QString, cause);
        // Every case runs where the engine keeps its locks in a folder of its
        // own; the folder nobody but root may write is met by an ordinary user.
        if (place == QLatin1String("no permission")) MOUNTSPACE_RUN_CURRENT_TEST_AS_ORDINARY_USER();
        else MOUNTSPACE_RUN_CURRENT_TEST();
        const bool mounted = place != QLatin1String("no permission") && place != QLatin1String("read-only file");
        BackupEnv env;
        const QString root = env.tools.filePath(QStringLiteral("place"));
        std::optional<MountSpace::NoPermissionOverride> noOverride;
        const auto restore = qScopeGuard([&] {
            noOverride.reset();
            if (mounted) MountSpace::unmount(root);
            else QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        if (mounted) {
            const QString why = MountSpace::mountSmall(root, 256 * 1024);
            if (!why.isEmpty()) QSKIP(qPrintable(why));
        } else {
            QVERIFY(QDir().mkpath(root));
        }
        const QString file = root + (automatic ? QStringLiteral("/auto2.gbk") : QStringLiteral("/ORVEK_x.GBK"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older backup");
        }
        if (place == QLatin1String("filled by the backup") || place == QLatin1String("full"))
            QCOMPARE(MountSpace::fill(root, QStringLiteral(".filler")), QString());
        if (place == QLatin1String("filled by the backup")) {
            // Room for the start of the backup, not for all of it.
            QFile filler(root + QStringLiteral("/.filler"));
            QVERIFY(filler.resize(filler.size() - 16 * 1024));
        }
        if (place == QLatin1String("read-only")) QCOMPARE(MountSpace::makeReadOnly(root), QString());
        if (place == QLatin1String("no permission")) {
            QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            noOverride.emplace();
            QVERIFY(noOverride->ok());
        }
        if (place == QLatin1String("read-only file")) QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        DM_p->BACKUP_PATH = root;
        env.choose(file);
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        const QStringList files = QDir(root).entryList(all);
        const qint64 free = MountSpace::freeBytes(root);
        {
            TF_backup dlg;
            QVERIFY(dlg.READY_FLG);
            if (automatic) dlg.AUTO_BACKUP_EXE();
            else dlg.MANUAL_BACKUP_EXE();
        }
        const QString where = place == QLatin1String("read-only file") ? QStringLiteral("ファイル：") + file
                                                                        : QStringLiteral("フォルダ：") + root;
        QCOMPARE(env.prompts.texts(), QStringList{QStringLiteral("バックアップに失敗しました。\r\n") + cause
                                                  + QStringLiteral("\r\n\r\n") + where});
        QCOMPARE(env.prompts.shown().first().kind, Prompter::Error);
        QCOMPARE(QDir(root).entryList(all), files);
        if (mounted) QCOMPARE(MountSpace::freeBytes(root), free);
        keptAsItWas(env, file, automatic);
    }

    // A backup onto a share that goes away while the tool writes (its
    // server gone: every question about the folder is answered "not
    // connected"; the test's share is a file system of its own whose
    // server ends half-way). The tool says only "Unexpected I/O error while
    // writing to backup file"; the message tells what became of the place,
    // in the words of every file the program writes, and the folder; the
    // automatic count does not move. When the share is back the older
    // backup there is as it was.
    void backupOntoAShareThatWentAway_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("manual") << false;
        QTest::newRow("automatic") << true;
    }
    void backupOntoAShareThatWentAway()
    {
        QFETCH(bool, automatic);
        MOUNTSPACE_RUN_CURRENT_TEST();
        BackupEnv env;
        const QString share = env.tools.filePath(QStringLiteral("share"));
        if (const QString why = MountSpace::mountSmall(share, 4 * 1024 * 1024); !why.isEmpty()) QSKIP(qPrintable(why));
        int mounts = 1;
        const auto unmount = qScopeGuard([&] {
            while (mounts-- > 0) MountSpace::unmount(share);
        });
        const QString file = share + (automatic ? QStringLiteral("/auto2.gbk") : QStringLiteral("/ORVEK_x.GBK"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older backup");
        }
        // The tool writes half a backup, then waits until the share has gone
        // and fails as gbak does when a write there fails.
        const QString wrote = env.tools.filePath("wrote"), go = env.tools.filePath("go");
        env.useGbakScript(QStringLiteral("for last; do :; done\nprintf 'half a backup' > \"$last\"\ntouch '%1'\n"
                                         "while [ ! -e '%2' ]; do sleep 0.05; done\n"
                                         "echo 'gbak: ERROR:Unexpected I/O error while writing to backup file' >&2\n"
                                         "echo 'gbak:Exiting before completion due to errors' >&2\nexit 1")
                              .arg(wrote, go));
        QString gone;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            if (!gone.isEmpty() || !QFileInfo::exists(wrote)) return;
            gone = shareGoesAway(share);
            if (gone == QLatin1String("gone")) ++mounts;
            QFile(go).open(QIODevice::WriteOnly);
        });
        look.start();
        DM_p->BACKUP_PATH = share;
        env.choose(file);
        {
            TF_backup dlg;
            QVERIFY(dlg.READY_FLG);
            if (automatic) dlg.AUTO_BACKUP_EXE();
            else dlg.MANUAL_BACKUP_EXE();
        }
        look.stop();
        if (gone != QLatin1String("gone")) QSKIP(qPrintable(gone));
        QCOMPARE(env.prompts.texts(),
                 QStringList{QStringLiteral("バックアップに失敗しました。\r\n"
                                            "保存先に接続できなくなりました（ネットワークの切断、ディスクの取り外しなど）。"
                                            "\r\n\r\nフォルダ：")
                             + share});
        QCOMPARE(env.prompts.shown().first().kind, Prompter::Error);
        // The share back.
        MountSpace::unmount(share);
        --mounts;
        keptAsItWas(env, file, automatic);
    }

    // A restore into a database folder that takes no new file (the user may
    // not write it; root held to it too): refused before the tool starts,
    // with the cause in the words of every file the program writes and the
    // folder; the database and its rows stay and the program is connected
    // again.
    void restoreIntoAReadOnlyDatabaseFolder()
    {
        MOUNTSPACE_RUN_CURRENT_TEST();
        BackupEnv env;
        env.dm->tenpo("001");
        const QString file = env.backUpAs("b.GBK");
        env.dm->tenpo("002");
        env.prompts.clear();
        const QString folder = env.dm->db.dir();
        std::optional<MountSpace::NoPermissionOverride> noOverride;
        const auto restore = qScopeGuard([&] {
            noOverride.reset();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        noOverride.emplace();
        QVERIFY(noOverride->ok());
        QVERIFY(env.restoreFrom(file));
        QCOMPARE(env.prompts.texts(),
                 QStringList{QStringLiteral("データベースは元のままです。\r\nデータベースの復元に失敗しました。\r\n\r\n※"
                                            "フォルダに書き込む権限がありません。\r\n\r\nフォルダ：")
                             + folder});
        QVERIFY(env.dm->c().isOpen());
        QCOMPARE(env.tenpoCount(), 2);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(env.dm->db.path()).fileName()});
    }

    // A backup that a limit of the user's stops half-way while the disk
    // still shows free space (here the size a file may have: a quota, which
    // this machine cannot make for a test, leaves the free space as it is
    // too), and the tool says only that a write failed: the cause is the
    // one a write in the folder meets then, not the tool's words; nothing
    // is left and an older backup stays. (The database engine itself
    // cannot run under such a limit: the tool is a script here.)
    void backupStoppedByALimitWhileTheDiskHasRoom()
    {
        BackupEnv env;
        const QString file = env.backups.filePath("limited.GBK");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older backup");
        }
        const QString tool = env.useGbakScript(
            QStringLiteral("for last; do :; done\nprintf 'half a backup' > \"$last\"\n"
                           "echo 'gbak: ERROR:Unexpected I/O error while writing to backup file' >&2\nexit 1"));
        env.dm->c().close();
        FileWriting::Failure f;
        {
            FileSizeLimit limit(8 * 1024);
            QVERIFY(limit.set());
            f = TGbak::Backup(tool, env.dm->db.path(), file);
        }
        QCOMPARE(f.message(QStringLiteral("バックアップに失敗しました。")),
                 QStringLiteral("バックアップに失敗しました。\r\nファイルが大きすぎます。\r\n\r\nフォルダ：") + env.backups.path());
        QCOMPARE(QDir(env.backups.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"limited.GBK"});
        QCOMPARE(bytesOf(file), QByteArray("the older backup"));
    }

    void autoBackupMakesTheDefaultFolder()
    {
        BackupEnv env;
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        DM_p->BACKUP_PATH = TDM_p::DefaultBackupPath();
        QVERIFY(DM_p->BACKUP_PATH.startsWith(home.path()));
        TF_backup dlg;
        dlg.AUTO_BACKUP_EXE();
        qputenv("HOME", oldHome);
        QVERIFY(env.prompts.texts().isEmpty());
        QCOMPARE(QDir(DM_p->BACKUP_PATH).entryList({"auto*.gbk"}, QDir::Files).size(), 1);
    }

    void missingToolIsAskedForAndRefused()
    {
        BackupEnv env;
        {
            TRegistry r;
            r.OpenKey(DM_p->RegKey("Path"), true);
            r.WriteString("GBAKPath", "/nonexistent/gbak");
        }
        env.choose(QString());
        TF_backup dlg;
        QVERIFY(!dlg.READY_FLG);
        QCOMPARE(env.prompts.texts(),
                 (QStringList{"データベースをバックアップするためのユーティリティ「gbak.exe」が見つかりません。\r\n",
                              "バックアップできません。\r\n\r\n※/nonexistent/gbakが見つかりません。"}));
    }

    // The automatic backup's window setting: while the tool runs (it waits
    // for the test's go-ahead), the window titled "データベースバックアップ中..."
    // is shown, minimised or absent; afterwards it is gone.
    void autoBackupWindowFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("seen");
        QTest::newRow("表示") << QStringLiteral("表示") << "shown";
        QTest::newRow("最小化") << QStringLiteral("最小化") << "minimised";
        QTest::newRow("非表示") << QStringLiteral("非表示") << "absent";
    }
    void autoBackupWindowFollowsTheSetting()
    {
        QFETCH(QString, display);
        QFETCH(QString, seen);
        BackupEnv env;
        DM_p->AUTO_BACKUP_DISPLAY = display;
        const QString started = env.tools.filePath("started"), go = env.tools.filePath("go");
        env.useGbakScript(QStringLiteral("touch '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done").arg(started, go));
        QString during;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, [&] {
            if (!during.isEmpty() || !QFileInfo::exists(started)) return;
            during = backupWindowState();
            QFile(go).open(QIODevice::WriteOnly);
        });
        look.start();
        TF_backup dlg;
        dlg.AUTO_BACKUP_EXE();
        look.stop();
        QCOMPARE(during, seen);
        QCOMPARE(backupWindowState(), QStringLiteral("absent"));
        QVERIFY(env.prompts.texts().isEmpty());
        QVERIFY(QFileInfo(env.backups.filePath("auto2.gbk")).size() > 0);
    }

    // A program killed while its gbak runs takes the gbak with it: a child
    // process of this test starts a backup whose gbak waits for ever on a
    // server that never answers, and is killed (SIGKILL). Its part file is
    // left; the next backup into that folder removes it, but not the part
    // file a backup still running holds.
    void killedProgramTakesItsGbakAlong()
    {
        BackupEnv env;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString database = QStringLiteral("127.0.0.1/%1:/nowhere/DATA.FDB").arg(silent.serverPort());
        struct Child {
            QProcess process;
            qint64 gbak = 0;
            ~Child()
            {
                // Whatever the test found: nothing of it goes on running.
                if (gbak > 0 && TestBackup::running(gbak)) ::kill(pid_t(gbak), SIGKILL);
                if (process.state() != QProcess::NotRunning) {
                    process.kill();
                    process.waitForFinished(-1);
                }
            }
        };
        // The children start while this process holds no database open:
        // they would inherit the engine's open file and its lock.
        env.dm->c().close();
        Child killed, running;
        const QString killedFile = env.backups.filePath("killed.GBK"), runningFile = env.backups.filePath("running.GBK");
        for (auto [child, file] : {std::pair{&killed, killedFile}, std::pair{&running, runningFile}}) {
            child->process.start(QCoreApplication::applicationFilePath(),
                                 {"--backup-child", BackupEnv::systemGbak(), database, file});
            QVERIFY(child->process.waitForStarted(-1));
            const qint64 pid = child->process.processId();
            QTRY_VERIFY_WITH_TIMEOUT((child->gbak = childGbak(pid)) > 0, 120000);
        }
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        QVERIFY(killed.process.waitForFinished(-1));
        QTRY_VERIFY_WITH_TIMEOUT(!TestBackup::running(killed.gbak), 120000);
        QVERIFY(TestBackup::running(running.gbak));
        QVERIFY(!QFileInfo::exists(killedFile));
        QVERIFY(QFileInfo::exists(TGbak::PartFile(killedFile)));

        // The next backup into the folder.
        env.dm->c().open();
        env.dm->tenpo("001");
        const QString file = env.backups.filePath("next.GBK");
        env.choose(file);
        {
            TF_backup dlg;
            dlg.MANUAL_BACKUP_EXE();
        }
        QCOMPARE(env.prompts.texts(), QStringList{"データベースのバックアップが完了しました。"});
        QCOMPARE(QDir(env.backups.path()).entryList(QDir::Files), (QStringList{"next.GBK", "running.GBK.part"}));
    }

    // What the start of the program removes from the backup folder: part
    // files of backups cut off, whatever the case of their name, and nothing
    // else.
    void leftoverPartFilesGoAtTheStart()
    {
        TestRegistryFile reg;
        QTemporaryDir backups;
        const QStringList files = {"auto3.gbk.part", "ORVEK_1.0_20240101.GBK.part", "auto1.gbk", "notes.part"};
        for (const QString &name : files) {
            QFile f(QDir(backups.path()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        TestDb db;
        db.conn().close();
        ProgramStart::WriteSettings(db.path(), {}, {{"BACKUP_PATH", backups.path()}});
        ScriptedPrompter prompts;
        UseProgramWindowKinds();
        DM_p = new TDM_p;
        new TF_main;
        delete F_main;
        delete DM_p;
        DM_p = nullptr;
        QCOMPARE(QDir(backups.path()).entryList(QDir::Files), (QStringList{"auto1.gbk", "notes.part"}));
    }

    void aboutBoxShowsVersions()
    {
        BackupEnv env;
        DM_p->SAMPLE_DATA_FLG = true;
        TF_license box;
        box.show();
        QCOMPARE(box.L_VERSION->text(), TDM_p::GetProductVersion());
        const QStringList lines = box.Memo1->toPlainText().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("会社名：　"));
        QCOMPARE(lines[1], QStringLiteral("（サンプルデータ）"));
        QVERIFY(lines[2].startsWith("FB Server：　3."));
        // The engine's version and the file's on-disk structure, as the
        // engine reports them (Firebird 3 writes ODS 12).
        QVERIFY2(QRegularExpression(R"(^FB Server：　3\.\d+\.\d+)").match(lines[2]).hasMatch(), qPrintable(lines[2]));
        QVERIFY2(QRegularExpression(R"(^12\.\d+$)").match(DM_p->FB_ODS_VERSION).hasMatch(), qPrintable(DM_p->FB_ODS_VERSION));
        QCOMPARE(lines[3], QStringLiteral("ODS：　") + DM_p->FB_ODS_VERSION);
        box.hide();
        QCOMPARE(box.Image1->geometry(), box.VCSimplePanel1->rect().adjusted(1, 1, -1, -1));
    }
};

int main(int argc, char **argv)
{
    // The child of CutRestore: a workstation whose restore is cut off.
    if (const int rc = CutRestore::ChildMain(argc, argv); rc >= 0) return rc;
    if (const int rc = RecoveryChild::ChildMain(argc, argv); rc >= 0) return rc;
    // The child of OtherProgram: another program on the database file.
    if (argc == 3 && QByteArray(argv[1]) == "--attach-child") {
        QCoreApplication app(argc, argv);
        Connection c(QStringLiteral("OTHER_PROGRAM"));
        c.setDatabaseText(QString::fromLocal8Bit(argv[2]));
        const auto save = [&c](const char *cd) {
            c.exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, ?)", {c.nextId("STR_GET_TENPO_ID"), cd});
        };
        try {
            c.open();
            save("C1");
        } catch (const DbError &e) {
            std::printf("failed: %s\n", qPrintable(e.text()));
            return 1;
        }
        std::printf("attached\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 1;
        try {
            save("C2");
            std::printf("saved\n");
        } catch (const DbError &e) {
            std::printf("failed: %s\n", qPrintable(e.text()));
        }
        c.close();
        return 0;
    }
    // The child of killedProgramTakesItsGbakAlong: a program backing up.
    if (argc == 5 && QByteArray(argv[1]) == "--backup-child") {
        QCoreApplication app(argc, argv);
        TGbak::BackupInto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        return 0;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestBackup tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_backup.moc"
