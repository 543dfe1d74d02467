#include "BuildPaths.h"
#include <QtTest>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "TestSupport.h"
#include "core/Fbackup.h"
#include "core/RestoreJournal.h"
#include "core/RestoreSteps.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "platform/TRegistry.h"

namespace {
const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");

// The signals a process catches, from its status file.
quint64 caughtSignals(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}

bool hasOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == path) return true;
    return false;
}

bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(50);
    }
    return true;
}

// Tells whether anyone opened (or closed) a file since the watch began: a
// program that holds a file only for a moment is not caught by looking at
// its open files now and then.
class FileWatch {
public:
    FileWatch(const QString &path, uint32_t events)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), events) < 0) {
            qWarning("cannot watch %s", qPrintable(path));
            ::close(m_fd);
            m_fd = -1;
        }
        m_events = events;
    }
    ~FileWatch()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool seen()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while (m_fd >= 0 && (n = ::read(m_fd, buf, sizeof buf)) > 0)
            for (char *p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                if (reinterpret_cast<inotify_event *>(p)->mask & m_events) m_seen = true;
        return m_seen;
    }

private:
    int m_fd = -1;
    uint32_t m_events = 0;
    bool m_seen = false;
};

// How a restore on this machine was cut off once it had shut the database
// down for its replacement, as the next start finds it.
enum class Cut {
    None,
    BothKinds,       // its proven copy beside the database: the start asks its clerk
    OldOnly,         // no proven copy: the start brings the old data back online
    OldUnreadable    // no proven copy, the old file half-written: nothing can be put back
};

// The real program on a test database, with its own settings and home.
struct Program {
    QTemporaryDir home;
    TestDb db;
    QString registry;
    std::unique_ptr<FileWatch> closes;
    QProcess process;

    std::unique_ptr<FileWatch> settingsRead;
    // Opened by the start: the journal of a cut restore (none without one).
    std::unique_ptr<FileWatch> journalOpened;
    QByteArray settingsBytes;   // the settings file as the program is started on it

    // readOnlySettings: the settings file made read-only by its user; the
    // start tells so in a message box before it connects. cut: a restore
    // cut off, with its journal, for the start to put right.
    explicit Program(bool dataSelection, bool readOnlySettings = false, Cut cut = Cut::None)
    {
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES ('0000000001', '001', 'A')");
        db.conn().close();
        if (cut != Cut::None) leaveCutRestore(cut);
        closes = std::make_unique<FileWatch>(db.path(), IN_CLOSE);
        if (cut != Cut::None)
            journalOpened = std::make_unique<FileWatch>(RestoreJournal::MarkerText(db.path()), IN_OPEN);
        registry = home.filePath("ORVEK.reg");
        qputenv("KIVUNA_REGISTRY_FILE", registry.toLocal8Bit());
        {
            TRegistry r;
            r.OpenKey(kBase + "\\Path", true);
            r.WriteString("DB_PATH", db.path());
            r.WriteString("BACKUP_PATH", home.path());
            r.CloseKey();
            r.OpenKey(kBase + "\\Kankyo", true);
            r.WriteString("DataSelectFlg", dataSelection ? "True" : "False");
        }
        qunsetenv("KIVUNA_REGISTRY_FILE");
        {
            QFile f(registry);
            if (f.open(QIODevice::ReadOnly)) settingsBytes = f.readAll();
        }
        if (readOnlySettings) QFile::setPermissions(registry, QFileDevice::ReadOwner);
        settingsRead = std::make_unique<FileWatch>(registry, IN_CLOSE);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KIVUNA_REGISTRY_FILE", registry);
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(KIVUNA_PROGRAM), {});
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The program has put its own handlers in place (SIGHUP is caught by
    // nothing else).
    bool holdsFile() { return hasOpen(process.processId(), QFileInfo(db.path()).canonicalFilePath()); }
    bool listening() { return caughtSignals(process.processId()) & (quint64(1) << (SIGHUP - 1)); }
    QString stored(const QString &sub, const QString &name)
    {
        qputenv("KIVUNA_REGISTRY_FILE", registry.toLocal8Bit());
        TRegistry r;
        r.OpenKey(kBase + '\\' + sub, true);
        const QString v = r.ValueExists(name) ? r.ReadString(name) : QString();
        qunsetenv("KIVUNA_REGISTRY_FILE");
        return v;
    }
    int backups() { return int(QDir(home.path()).entryList({"auto*.gbk"}, QDir::Files).size()); }

    void leaveCutRestore(Cut cut)
    {
        const QString sibling = TGbak::RestoreSibling(db.path());
        if (cut == Cut::BothKinds) {
            const QString gbak = QStandardPaths::findExecutable("gbak");
            const QString file = home.filePath("chosen.gbk");
            if (const QString failure = TGbak::BackupInto(gbak, db.path(), file); !failure.isEmpty())
                qWarning("no backup: %s", qPrintable(failure));
            if (const QString failure = RestoreSteps::restoreInto(gbak, "-REP", file, sibling); !failure.isEmpty())
                qWarning("no copy: %s", qPrintable(failure));
        }
        RestoreJournal::Taken t = RestoreJournal::Take(db.path(), true);
        if (!t.journal) {
            qWarning("no journal: %s", qPrintable(t.failure));
            return;
        }
        RestoreJournal::Record r;
        r.id = t.journal->NextId();
        r.stage = QStringLiteral("replacing");
        r.restored = sibling;
        r.restoredProven = cut == Cut::BothKinds;
        r.computer = QSysInfo::machineHostName();
        r.pid = 1;
        r.started = QDateTime::currentDateTime();
        r.oldCreated = RestoreSteps::createdText(RestoreSteps::createdOf(db.path()));
        t.journal->Write(r);
        t.journal.reset();
        DatabaseFile::shutDown(db.path(), DatabaseFile::Shutdown::Full);
        if (cut == Cut::OldUnreadable) {
            QFile f(db.path());
            if (f.open(QIODevice::ReadWrite)) f.write(QByteArray(8192 * 4, 'x'));
        }
    }
};

} // namespace

// A logout, a system shut-down or Ctrl+C ends the program in its own order:
// no question, the automatic backup, its placement saved, the database
// closed, a normal exit.
class TestTermination : public QObject {
    Q_OBJECT
private slots:
    void signalEndsTheProgramInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalEndsTheProgramInOrder()
    {
        QFETCH(int, signalNumber);
        Program p(false);
        QVERIFY(p.process.waitForStarted());
        // Sent as soon as the file is open, while the attach may still run.
        QVERIFY(waitFor([&] { return p.listening() && p.holdsFile(); }));
        ::kill(pid_t(p.process.processId()), signalNumber);
        QVERIFY2(p.process.waitForFinished(60000), "the program did not end");
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QVERIFY(!p.stored("Fmain", "State").isEmpty());
        QCOMPARE(p.backups(), 1);
        Connection c(QStringLiteral("AFTER"));
        p.db.connect(c);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 1);
        c.close();
    }

    // A dialog is open (the data selection at start): it is closed without a
    // question and the shut-down runs all the same.
    void signalWhileADialogIsOpen()
    {
        Program p(true);
        QVERIFY(p.process.waitForStarted());
        // The selection closes the connection before its dialog shows; the
        // program may hold the file too briefly to be seen holding it.
        QVERIFY(waitFor([&] { return p.listening() && p.closes->seen() && !p.holdsFile(); }));
        QTest::qWait(300);
        ::kill(pid_t(p.process.processId()), SIGTERM);
        QVERIFY2(p.process.waitForFinished(60000), "the program did not end");
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QVERIFY(!p.stored("Fmain", "State").isEmpty());
    }

    // A message box is open at the start, before the program has connected
    // (it tells that the settings file cannot be written): the request to
    // end reaches the program all the same, the box closes without an
    // answer and the shut-down runs (the automatic backup is made); the
    // settings file stays as it was.
    // A restore cut off, put right at the start, and a request to end comes
    // meanwhile: while the start asks its clerk which data to put in place
    // (the question closes without an answer and nothing is put in place),
    // once it has brought the old data back, and once it could not (only
    // the settings are left). The program ends each time.
    void signalWhileTheStartPutsACutRestoreRight_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("state");   // of the database afterwards; -1: not a database any more
        QTest::addColumn<bool>("journalLeft");
        QTest::newRow("asked which data") << int(Cut::BothKinds) << int(DatabaseFile::State::Full) << true;
        QTest::newRow("the old data back") << int(Cut::OldOnly) << int(DatabaseFile::State::Online) << false;
        QTest::newRow("nothing put back") << int(Cut::OldUnreadable) << -1 << true;
    }
    void signalWhileTheStartPutsACutRestoreRight()
    {
        QFETCH(int, cut);
        QFETCH(int, state);
        QFETCH(bool, journalLeft);
        Program p(false, false, Cut(cut));
        QVERIFY(p.process.waitForStarted());
        // Sent once the start has opened the journal (it may hold it only
        // for a moment): it reaches the program at its next message box
        // (the question, or what it tells).
        QVERIFY(waitFor([&] { return p.listening() && p.journalOpened->seen(); }));
        ::kill(pid_t(p.process.processId()), SIGTERM);
        QVERIFY2(p.process.waitForFinished(60000), "the program did not end");
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        if (state >= 0) QCOMPARE(int(DatabaseFile::stateOf(p.db.path())), state);
        QCOMPARE(RestoreJournal::Look(p.db.path(), nullptr),
                 journalLeft ? RestoreJournal::Found::Left : RestoreJournal::Found::None);
    }

    void signalWhileAMessageBoxIsOpenAtTheStart()
    {
        Program p(false, true);
        QVERIFY(p.process.waitForStarted());
        // The box comes right after the settings are read.
        QVERIFY(waitFor([&] { return p.listening() && p.settingsRead->seen(); }));
        ::kill(pid_t(p.process.processId()), SIGTERM);
        QVERIFY2(p.process.waitForFinished(60000), "the program did not end");
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        QCOMPARE(p.backups(), 1);
        QFile f(p.registry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), p.settingsBytes);
        Connection c(QStringLiteral("AFTER"));
        p.db.connect(c);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 1);
        c.close();
    }
};

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
