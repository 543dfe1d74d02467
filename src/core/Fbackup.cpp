#include "core/Fbackup.h"
#include "platform/MainWait.h"

#include <QAction>
#include <QDir>
#include <optional>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSysInfo>
#include <QCoreApplication>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DMp.h"
#include "core/Fclose.h"
#include "core/Flicense.h"
#include "core/Fmain.h"
#include "core/Prompter.h"
#include "core/RestoreJournal.h"
#include "core/RestoreRecovery.h"
#include "core/RestoreSteps.h"
#include "data/DMdblookup.h"
#include "data/Attachments.h"
#include "data/DMdbm.h"
#include "data/DatabaseFile.h"
#include "data/SchemaCheck.h"
#include "platform/Clock.h"
#include "platform/FileWriting.h"
#include "platform/TRegistry.h"

TF_backup *F_backup = nullptr;
TF_restore *F_restore = nullptr;

namespace {

const QString kToolTitle = QStringLiteral("gbakユーティリティの指定");
const QString kToolFilter = QStringLiteral("gbakファイル (gbak)");
const QString kAutoBackupTitle = QStringLiteral("データベースバックアップ中...");
const QString kBackupFailed = QStringLiteral("バックアップに失敗しました。");
using RestoreSteps::errorText;

const QString kRestoreRefused = QStringLiteral("他にデータベース接続者がいるのでリストアできません。");

Connection *mainConnection() { return DM_db_m ? &DM_db_m->SQLC_DB : nullptr; }

// The busy window over a dialog for the length of a run; the dialog is
// disabled meanwhile.
class BusyScope {
public:
    BusyScope(QDialog *dialog, const QString &text) : m_dialog(dialog)
    {
        m_dialog->repaint();
        m_dialog->setEnabled(false);
        F_close = new TF_close(dialog);
        F_close->show();
        F_close->SetText(text);
    }
    ~BusyScope()
    {
        m_dialog->setEnabled(true);
        if (F_close) F_close->close();
        m_dialog->repaint();
    }

private:
    QDialog *m_dialog;
};

QLabel *textLine(const QString &text, QWidget *parent, bool red = false)
{
    auto *l = new QLabel(text, parent);
    if (red) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(pal);
    }
    return l;
}

void centreOnOwner(QWidget *w)
{
    if (QWidget *owner = w->parentWidget()) {
        const QRect r = owner->frameGeometry();
        w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

} // namespace

// Whether the server a tool works through still answers: a connection
// request of the server's own wire protocol sent to its port, which the
// server answers at once (accepting or refusing it), whatever it is busy
// with. Any answer counts, a refused or closed connection too: only a
// network that says nothing at all leaves a knock waiting.
class ServerKnock : public QObject {
    Q_OBJECT
public:
    struct Server {
        QString host;
        quint16 port = 3050;
        QByteArray path;
    };
    // The server a tool's arguments name ("host:path", "host/port:path").
    static std::optional<Server> NamedIn(const QStringList &args)
    {
        for (const QString &a : args) {
            const qsizetype colon = a.indexOf(QLatin1Char(':'));
            if (a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1String("\\\\")) || colon <= 1) continue;
            Server s;
            QString host = a.left(colon);
            s.path = a.mid(colon + 1).toUtf8();
            if (const qsizetype slash = host.indexOf(QLatin1Char('/')); slash >= 0) {
                bool ok = false;
                const int port = host.mid(slash + 1).toInt(&ok);
                if (ok && port > 0 && port < 65536) s.port = quint16(port);
                host = host.left(slash);
            }
            s.host = host;
            return s;
        }
        return std::nullopt;
    }
    explicit ServerKnock(Server server) : m_server(std::move(server)) {}
    // Knocks anew (a knock still waiting is given up first).
    void knock()
    {
        m_socket = std::make_unique<QTcpSocket>();
        m_waiting = true;
        QTcpSocket *s = m_socket.get();
        connect(s, &QTcpSocket::connected, this, [this, s] { s->write(request()); });
        connect(s, &QTcpSocket::readyRead, this, [this] { done(); });
        connect(s, &QTcpSocket::disconnected, this, [this] { done(); });
        connect(s, &QTcpSocket::errorOccurred, this, [this] { done(); });
        s->connectToHost(m_server.host, m_server.port);
    }
    bool waiting() const { return m_waiting; }

signals:
    void answered();

private:
    void done()
    {
        if (!m_waiting) return;
        m_waiting = false;
        emit answered();
        // Let go once its signal is over.
        if (m_socket) m_socket.release()->deleteLater();
    }
    // The server's knock for the database the tool works on.
    QByteArray request() const { return Connection::knockPacket(m_server.path); }

    Server m_server;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_waiting = false;
};

std::atomic<int> TGbak::SilenceMs{30000};

// ---- TGbak ------------------------------------------------------------------------

TGbak::FileChooser TGbak::Chooser;

QString TGbak::ChooseFile(QWidget *parent, const QString &title, const QString &folder, const QString &proposal,
                          const QString &filter, bool save)
{
    if (Chooser) return Chooser(parent, title, folder, proposal, filter, save);
    if (save)
        return QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(proposal), filter);
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

TGbak::FolderChooser TGbak::FolderDialog;

QString TGbak::ChooseFolder(QWidget *parent, const QString &title, const QString &folder)
{
    if (FolderDialog) return FolderDialog(parent, title, folder);
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

QString TGbak::FindTool(QWidget *parent, const QString &missingText, const QString &refusedText)
{
    TRegistry r;
    r.OpenKey(DM_p->RegKey(QStringLiteral("Path")), true);
    QString path = r.ReadString(QStringLiteral("GBAKPath"));
    // Only an empty setting searches the installation; a stored path whose
    // file has gone is asked for again.
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(QStringLiteral("gbak"));
        if (path.isEmpty() && QFileInfo(QStringLiteral("/usr/bin/gbak")).isFile()) path = QStringLiteral("/usr/bin/gbak");
    }
    if (!path.isEmpty() && QFileInfo(path).isFile()) return path;

    Prompter::warn(missingText, parent);
    const QString chosen = ChooseFile(parent, kToolTitle, QString(), QStringLiteral("gbak"), kToolFilter, false);
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile()) {
        Prompter::error(refusedText + path + QStringLiteral("が見つかりません。"), parent);
        return {};
    }
    r.WriteString(QStringLiteral("GBAKPath"), chosen);
    return chosen;
}

QString TGbak::FindRestoreTool(QWidget *parent)
{
    return FindTool(parent, QStringLiteral("データベースを復元するためのユーティリティ「gbak.exe」が見つかりません。\r\n"),
                    QStringLiteral("リストアできません。\r\n\r\n※"));
}

QString TGbak::DatabaseArgument(const QString &databaseText) { return DatabaseFile::argument(databaseText); }

void TGbak::Prepare(QProcess &p, const QString &program, const QStringList &args)
{
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QString::fromLatin1(Connection::userName()));
    env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromUtf8(Connection::password()));
    p.setProcessEnvironment(env);
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] {
        // In the child, before the tool starts: killed when this process
        // ends, also when it ended before this line ran.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
    });
}

TGbak::Result TGbak::Run(const QString &program, const QStringList &args, const Output &output)
{
    QProcess p;
    Prepare(p, program, args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray out;
    // The windows go on painting while gbak works. The end is taken from
    // the finished signal: a wait that polled for it would never see an end
    // already handled by the events in between, and wait for ever.
    QObject::connect(&p, &QProcess::readyRead, &p, [&] {
        const QByteArray chunk = p.readAll();
        out += chunk;
        if (output) output(QString::fromLocal8Bit(chunk));
    });
    p.start();
    if (!p.waitForStarted(-1))
        throw std::runtime_error("Exec Error " + std::to_string(int(p.error())));
    // Through a server: knocked at on every tick; a knock still without
    // an answer at the next tick ends the tool.
    qint64 silentMs = 0;
    std::unique_ptr<ServerKnock> knock;
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    QTimer ticks;
    if (const std::optional<ServerKnock::Server> server = ServerKnock::NamedIn(args)) {
        knock = std::make_unique<ServerKnock>(*server);
        QObject::connect(knock.get(), &ServerKnock::answered, &p, [&sinceAnswer] { sinceAnswer.start(); });
        ticks.setInterval(std::max(1, SilenceMs.load()));
        QObject::connect(&ticks, &QTimer::timeout, &p, [&] {
            if (p.state() == QProcess::NotRunning) return;
            if (knock->waiting()) {
                silentMs = sinceAnswer.elapsed();
                ticks.stop();
                p.kill();
                return;
            }
            knock->knock();
        });
        knock->knock();
        ticks.start();
    }
    MainWait::until([&] { return p.state() == QProcess::NotRunning; });
    ticks.stop();
    out += p.readAll();
    Result r;
    r.output = QString::fromLocal8Bit(out).trimmed();
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    r.silentMs = silentMs;
    return r;
}

QString TGbak::WithoutPrompts(const QString &output)
{
    static const QRegularExpression prompts(
        QStringLiteral("Done with volume #\\d+, \"[^\"\\n]*\""
                       "|Press return to reopen that file, or type a new\\s+name followed by return to open a different file\\."
                       "|Type a file name to open and hit return"
                       "|(?:^|[ \\t])Name:[ \\t]*$"),
        QRegularExpression::MultilineOption);
    QString text = output;
    text.replace(prompts, QString());
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (const QString l = line.trimmed(); !l.isEmpty()) lines << l;
    return lines.join(QLatin1Char('\n'));
}

QString TGbak::Result::Cause() const
{
    if (silentMs > 0)
        return QStringLiteral("サーバから %1 秒間応答がありませんでした（ネットワークが応答しません）。"
                              "gbak を終了しました。")
                   .arg((silentMs + 500) / 1000)
               + (WithoutPrompts(output).isEmpty() ? QString() : QStringLiteral("\n") + WithoutPrompts(output));
    if (const QString text = WithoutPrompts(output); !text.isEmpty()) return text;
    if (crashed) return QStringLiteral("gbak が途中で終了しました（強制終了または異常終了）。");
    return QStringLiteral("gbak が終了コード %1 で終了しました。").arg(exitCode);
}

void TGbak::RemoveBackupLeftovers(const QString &folder)
{
    if (!folder.isEmpty()) FileWriting::removeAbandonedParts(folder, QStringLiteral("*.gbk.part"));
}

FileWriting::Failure TGbak::Backup(const QString &program, const QString &database, const QString &file,
                                   const Output &output)
{
    const QString folder = QFileInfo(file).absolutePath();
    RemoveBackupLeftovers(folder);
    // A place that cannot take the file says so before the tool starts.
    if (const FileWriting::Failure f = FileWriting::writable(file)) return f;
    // The part file is made (or what an earlier run that was cut off left
    // is emptied) and locked here; the tool writes into it. A second
    // program backing up into the same name finds it locked. It stays open
    // here to the end, so that what the tool wrote still takes its room on
    // the disk after the tool has given up and removed the file.
    const QByteArray part = QFile::encodeName(PartFile(file));
    const int fd = ::open(part.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return FileWriting::Failure::of(errno, folder);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        FileWriting::Failure f = FileWriting::Failure::inWords(QStringLiteral("他のバックアップが同じファイルに書き込んでいます。"));
        f.file = file;
        return f;
    }
    struct Cleanup {
        QByteArray path;
        int fd;
        ~Cleanup()
        {
            if (!path.isEmpty()) ::unlink(path.constData());
            ::close(fd);
        }
    } cleanup{part, fd};
    if (::ftruncate(fd, 0) != 0) return FileWriting::Failure::of(errno, folder);
    const Result r = Run(program, BackupArgs(database, PartFile(file)), output);
    if (!r.ok()) {
        // The tool began to write, or asked for the file's next volume (as
        // it does when the disk takes no more): the folder shows whether
        // the place was at fault, while what it wrote is still held here.
        struct stat st {};
        const bool wrote = (::fstat(fd, &st) == 0 && st.st_size > 0) || r.output.contains(QLatin1String("Done with volume"));
        if (const FileWriting::Failure f = PlaceFailure(r, file, wrote); f.error != 0) return f;
        // Else the place was not at fault: the tool's own words.
        return FileWriting::Failure::inWords(r.Cause());
    }
    if (!QFileInfo(PartFile(file)).isFile())
        return FileWriting::Failure::inWords(r.Cause() + QStringLiteral("（バックアップファイルが作られませんでした）"));
    if (::rename(part.constData(), QFile::encodeName(file).constData()) != 0) return FileWriting::Failure::of(errno, folder);
    cleanup.path.clear();
    return {};
}

FileWriting::Failure TGbak::PlaceFailure(const Result &r, const QString &file, bool wrote)
{
    const QString folder = QFileInfo(file).absolutePath();
    const bool ioError = r.output.contains(QLatin1String("I/O error"), Qt::CaseInsensitive);
    if (!wrote && !ioError) return FileWriting::Failure::of(0, folder);
    // The tool names the file its error is of: an error beside another
    // file (the database it reads) is not the place's.
    if (r.output.contains(QFileInfo(file).fileName()))
        if (const int error = FileWriting::errorNamedIn(r.output); FileWriting::isCauseOfThePlace(error))
            return FileWriting::Failure::of(error, folder);
    return FileWriting::causeIn(folder);
}

QString TGbak::BackupInto(const QString &program, const QString &database, const QString &file, const Output &output)
{
    return Backup(program, database, file, output).reason();
}

void TGbak::RemoveRestoreLeftover(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    // On a server the files are out of reach; the next restore of a name
    // replaces its copy. Beside a journal (one that could not be read or
    // removed) the copies are what it may need.
    if (!route.embedded || QFileInfo::exists(route.path + QStringLiteral(".restore"))) return;
    const QFileInfo database(route.path);
    for (const QFileInfo &copy : database.dir().entryInfoList({database.fileName() + QStringLiteral(".restoring"),
                                                               database.fileName() + QStringLiteral(".*.restoring")},
                                                              QDir::Files))
        QFile::remove(copy.filePath());
}

QStringList TGbak::BackupArgs(const QString &database, const QString &file)
{
    return {QStringLiteral("-b"), database, file};
}

QStringList TGbak::RestoreArgs(const QString &replaceSwitch, const QString &file, const QString &database)
{
    return {replaceSwitch, QStringLiteral("-p"), QStringLiteral("8192"), file, database};
}

QString TGbak::RestoreSibling(const QString &databaseText, int id)
{
    if (id <= 1) return databaseText + QStringLiteral(".restoring");
    return databaseText + QLatin1Char('.') + QString::number(id) + QStringLiteral(".restoring");
}

int TGbak::NextAutoNumber(int count, int max) { return count < max ? count + 1 : 1; }

QString TGbak::AutoBackupFile(const QString &folder, int n)
{
    return QDir(folder).filePath(QStringLiteral("auto") + QString::number(n) + QStringLiteral(".gbk"));
}

// ---- TF_backup ---------------------------------------------------------------------

TF_backup::TF_backup(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_backup"));
    setWindowTitle(QStringLiteral("データのバックアップ"));
    F_backup = this;
    resize(426, 230);

    A_BACKUP = new QAction(QStringLiteral("データのバックアップを実行する(&E)"), this);
    A_BACKUP->setObjectName(QStringLiteral("A_BACKUP"));
    A_BACKUP->setEnabled(false);
    connect(A_BACKUP, &QAction::triggered, this, &TF_backup::MANUAL_BACKUP_EXE);

    auto *group = new QGroupBox(QStringLiteral(" バックアップ "), this);
    auto *g = new QVBoxLayout(group);
    g->addWidget(textLine(QStringLiteral("すべてのデータを別のファイルとして保存します。"), group));
    g->addWidget(textLine(QStringLiteral("バックアップを実行する場合は下のボタンを押してください。"), group));
    g->addWidget(textLine(QStringLiteral("※他メディアにバックアップする場合は一度ハードディスクに"), group));
    g->addWidget(textLine(QStringLiteral("保存し、そのファイルをメディアに書き込んでください。"), group));
    Button1 = new QPushButton(A_BACKUP->text(), group);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    connect(Button1, &QPushButton::clicked, A_BACKUP, &QAction::trigger);
    connect(A_BACKUP, &QAction::changed, Button1, [this] { Button1->setEnabled(A_BACKUP->isEnabled()); });
    g->addWidget(Button1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(group);

    TRegistry r;
    r.OpenKey(DM_p->RegKey(QStringLiteral("Kankyo")), true);
    try {
        BackUpCount = r.ReadInteger(QStringLiteral("BackUpCount"));
    } catch (const std::exception &) {
        BackUpCount = 1;
    }
    r.CloseKey();

    GBAKPath = TGbak::FindTool(this,
                               QStringLiteral("データベースをバックアップするためのユーティリティ「gbak.exe」が見つかりません。\r\n"),
                               QStringLiteral("バックアップできません。\r\n\r\n※"));
    if (!GBAKPath.isEmpty()) {
        A_BACKUP->setEnabled(true);
        READY_FLG = true;
    }
}

TF_backup::~TF_backup()
{
    if (F_backup == this) F_backup = nullptr;
}

void TF_backup::showEvent(QShowEvent *e)
{
    centreOnOwner(this);
    QDialog::showEvent(e);
}

QString TF_backup::ProposedFileName(const QDate &day)
{
    return QStringLiteral("ORVEK_") + TDM_p::GetProductVersion() + '_' + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".GBK");
}

void TF_backup::AUTO_BACKUP_EXE()
{
    if (!READY_FLG) return;
    // The dialog itself is never shown here: what is told stands over the
    // program's window, not where a window never placed would put it (the
    // screen's top-left corner).
    QWidget *over = parentWidget() ? parentWidget() : this;
    if (!TDM_p::BackupFolderReady(DM_p->BACKUP_PATH)) {
        Prompter::error(kBackupFailed + QStringLiteral("\r\n\r\n※バックアップファイルの保存先フォルダが存在しません。\r\n"
                                                       "　環境設定を確認してください。"),
                        over);
        return;
    }
    const int n = TGbak::NextAutoNumber(BackUpCount, DM_p->BACKUP_COUNT_MAX);
    const QString file = TGbak::AutoBackupFile(DM_p->BACKUP_PATH, n);
    Connection *c = mainConnection();
    const QString text = c ? c->databaseText() : QString();
    // The tool's window: what the tool writes, shown as the setting says
    // while the program waits for it.
    std::unique_ptr<QPlainTextEdit> window;
    if (DM_p->AUTO_BACKUP_DISPLAY != QStringLiteral("非表示")) {
        window = std::make_unique<QPlainTextEdit>();
        window->setObjectName(QStringLiteral("AUTO_BACKUP_WINDOW"));
        window->setWindowTitle(kAutoBackupTitle);
        window->setReadOnly(true);
        window->resize(480, 240);
        window->appendPlainText(GBAKPath + QLatin1Char(' ') + TGbak::BackupArgs(TGbak::DatabaseArgument(text), file).join(' '));
        if (DM_p->AUTO_BACKUP_DISPLAY == QStringLiteral("表示"))
            window->show();
        else
            window->showMinimized();
    }
    const TGbak::Output output = [&window](const QString &chunk) {
        if (window) window->appendPlainText(chunk.trimmed());
    };
    FileWriting::Failure failure;
    try {
        // The embedded engine holds the file: the shut-down's connection
        // closes now. The tool runs to its end either way, so that its
        // outcome is known.
        if (c && Connection::route(text).embedded) c->close();
        failure = TGbak::Backup(GBAKPath, TGbak::DatabaseArgument(text), file, output);
    } catch (const std::exception &e) {
        failure = FileWriting::Failure::inWords(errorText(e));
    }
    window.reset();
    if (failure) {
        Prompter::error(failure.message(kBackupFailed), over);
        return;
    }
    // The count names the last file written.
    TRegistry r;
    r.OpenKey(DM_p->RegKey(QStringLiteral("Kankyo")), true);
    r.WriteInteger(QStringLiteral("BackUpCount"), n);
    BackUpCount = n;
}

void TF_backup::MANUAL_BACKUP_EXE()
{
    if (!READY_FLG) return;
    const QString file = TGbak::ChooseFile(this, QStringLiteral("バックアップ"), DM_p->BACKUP_PATH,
                                           ProposedFileName(Clock::today()),
                                           QStringLiteral("バックアップファイル (*.GBK *.gbk)"), true);
    if (file.isEmpty()) return;

    Connection *c = mainConnection();
    const QString text = c ? c->databaseText() : QString();
    const bool reopen = c && c->isOpen() && Connection::route(text).embedded;
    FileWriting::Failure failure;
    QString execError;
    {
        BusyScope busy(this, QStringLiteral("データベースバックアップ中．．．"));
        if (reopen) c->close();
        try {
            failure = TGbak::Backup(GBAKPath, TGbak::DatabaseArgument(text), file);
        } catch (const std::exception &e) {
            execError = errorText(e);
        }
        if (reopen) {
            try {
                c->open();
            } catch (const std::exception &e) {
                if (execError.isEmpty()) execError = errorText(e);
            }
        }
    }
    if (!execError.isEmpty()) {
        Prompter::error(execError, this);
    } else if (failure) {
        Prompter::error(failure.message(kBackupFailed), this);
    } else {
        Prompter::info(QStringLiteral("データベースのバックアップが完了しました。"), this);
    }
    accept();
}

// ---- TF_restore --------------------------------------------------------------------

TF_restore::TF_restore(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_restore"));
    setWindowTitle(QStringLiteral("データの復元"));
    F_restore = this;
    resize(426, 230);

    A_RESTORE = new QAction(QStringLiteral("データのリストアを実行する(&E)"), this);
    A_RESTORE->setObjectName(QStringLiteral("A_RESTORE"));
    A_RESTORE->setEnabled(false);
    connect(A_RESTORE, &QAction::triggered, this, &TF_restore::A_RESTOREExecute);

    auto *group = new QGroupBox(QStringLiteral(" リストア（復元） "), this);
    auto *g = new QVBoxLayout(group);
    g->addWidget(textLine(QStringLiteral("すべてのデータを以前にバックアップしたデータに戻します。"), group));
    g->addWidget(textLine(QStringLiteral("※この処理を実行すると、現在のデータは消去されます。"), group, true));
    g->addWidget(textLine(QStringLiteral("※他メディアからリストアする場合は一度ハードディスクに"), group, true));
    g->addWidget(textLine(QStringLiteral("バックアップファイルをコピーし、そのファイルからリストアを"), group, true));
    g->addWidget(textLine(QStringLiteral("実行してください。"), group, true));
    Button1 = new QPushButton(A_RESTORE->text(), group);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    connect(Button1, &QPushButton::clicked, A_RESTORE, &QAction::trigger);
    connect(A_RESTORE, &QAction::changed, Button1, [this] { Button1->setEnabled(A_RESTORE->isEnabled()); });
    g->addWidget(Button1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(group);

    GBAKPath = TGbak::FindRestoreTool(this);
    if (GBAKPath.isEmpty()) return;

    Connection *c = mainConnection();
    if (c) {
        m_closedConnection = c->isOpen();
        try {
            c->close();
        } catch (const std::exception &) {
        }
    }
    const QString text = c ? c->databaseText() : QString();
    QString countFailure;
    const QString refusal = AttachedRefusal(text, &countFailure);
    if (!refusal.isEmpty()) {
        Prompter::warn(refusal, this);
        return;
    }
    if (countFailure.isEmpty()) {
        A_RESTORE->setEnabled(true);
        READY_FLG = true;
        return;
    }
    QString journalFailure;
    const RestoreJournal::Found journal = RestoreJournal::Look(text, nullptr, &journalFailure);
    if (journal == RestoreJournal::Found::Left) {
        // A restore cut off left the database shut down or half-made, and
        // restoring again is a way out of that.
        A_RESTORE->setEnabled(true);
        READY_FLG = true;
    } else if (journal == RestoreJournal::Found::Unread) {
        // The record of a restore cut off cannot be read: that is what
        // keeps the restore out, not the shut-down it explains.
        Prompter::error(QStringLiteral("リストアできません。\r\n\r\n※") + journalFailure, this);
    } else {
        // Not counted for another cause: that cause, not the users.
        Prompter::error(QStringLiteral("リストアできません。\r\n\r\n※") + countFailure, this);
    }
}

TF_restore::~TF_restore()
{
    if (F_restore == this) F_restore = nullptr;
    Connection *c = mainConnection();
    if (m_closedConnection && c && !c->isOpen()) {
        try {
            c->open();
        } catch (const std::exception &e) {
            Prompter::error(errorText(e));
        }
    }
}

void TF_restore::showEvent(QShowEvent *e)
{
    centreOnOwner(this);
    QDialog::showEvent(e);
}

namespace {

// Who else is attached to the database, in the words of AttachedText (or
// that another program holds the file); empty when nobody is, or when that
// could not be found out (failure then gets the cause).
QString whoElse(const QString &databaseText, QString *failure)
{
    if (databaseText.isEmpty()) return {};
    QList<AttachmentInfo> attached;
    const QString why = RestoreSteps::onOwnConnection(QStringLiteral("IBDatabase1"), databaseText,
                                        [&attached](Connection &c) { attached = OtherAttachments(c); });
    if (!why.isEmpty()) {
        // Another program that holds the file is someone attached too.
        if (DatabaseFile::OpenedElsewhere(why)) return RestoreSteps::openedElsewhereText(why);
        if (failure) *failure = why;
        return {};
    }
    return AttachedText(attached);
}

} // namespace

QString TF_restore::AttachedRefusal(const QString &databaseText, QString *failure)
{
    const QString who = whoElse(databaseText, failure);
    return who.isEmpty() ? QString() : kRestoreRefused + QStringLiteral("\r\n\r\n") + who;
}

namespace {

// What became of a replacement: why it did not happen (empty when it did),
// what became of the database then, told first (empty: only that the
// restore failed), and whether the proven new database beside it is kept.
struct Outcome {
    QString failure;
    QString after;
    bool keepSibling = false;
    // What the clerk is told besides (a copy that stays, and why).
    QString note = {};
    // The database is not opened: the replacement began and stopped where
    // it is not known to be whole (the hold lost meanwhile), or the
    // shut-down for it got no answer and left it shut down (or its state
    // unknown) for the next start to put right.
    bool halfMade = false;
    // What the note says of the database is all the clerk is told of it:
    // a hold lost once the replacement had run to its end, the database
    // restored (no second message that says so).
    bool noteTellsAll = false;
};

const QString kFailed = QStringLiteral("データベースの復元に失敗しました。");

QString unchanged(const QString &why = kFailed) { return QStringLiteral("データベースは元のままです。\r\n") + why; }

// What a restore started while a restore cut off waits to be put right
// leaves when it fails before it reaches the database: the database as that
// cut restore left it, still shut down.
QString asTheCutLeftIt(const QString &why = kFailed)
{
    return QStringLiteral("データベースは前回中断された復元のときのまま（停止したまま）です。\r\n") + why;
}

// The shut-down for the replacement got no answer from the server within
// its bound: the request may have reached the server and shut the database
// down all the same. What it is now is looked at before anything is told or
// removed. Online: nothing was done, as after a refusal. Anything else
// (shut down, or not known while the network is still away): the journal,
// the restored copy and the copy of the old database all stay, the
// database is not opened, and the next start puts it right.
Outcome unansweredShutDown(const QString &databaseText, const QString &failure)
{
    QString why;
    const DatabaseFile::State state = DatabaseFile::stateOf(databaseText, &why);
    if (state == DatabaseFile::State::Online)
        return {failure, unchanged(QStringLiteral("データベースの停止（シャットダウン）の要求にサーバから応答がなかったため、"
                                                  "復元を中止しました。"))};
    const QString now = state == DatabaseFile::State::Unknown
                            ? QStringLiteral("データベースの今の状態を確かめられません（") + why.simplified()
                                  + QStringLiteral("）。")
                            : QStringLiteral("データベースは") + DatabaseFile::describe(state)
                                  + QStringLiteral("で停止（シャットダウン）されています。");
    Outcome o{failure,
              QStringLiteral("データベースの停止（シャットダウン）の要求にサーバから応答がなかったため、復元を中止しました。")
                  + now
                  + QStringLiteral("\r\nデータの復元の記録、復元したデータベースと復元前のデータベースのバックアップは残してあります。"
                                   "このプログラムではデータベースを開きません。\r\n"
                                   "次にプログラムを起動するとき（この端末でも他の端末でも）、データベースを元に戻します。"),
              true};
    o.halfMade = true;
    return o;
}

// Shuts the database down to mode for its replacement. Refused: the
// outcome of the restore, the database as it was, and who is attached (or
// the cause); nothing when it is shut down.
std::optional<Outcome> shutDownFor(const QString &databaseText, DatabaseFile::Shutdown mode)
{
    try {
        DatabaseFile::shutDown(TGbak::DatabaseArgument(databaseText), mode);
        return std::nullopt;
    } catch (const DatabaseFile::InUse &e) {
        return Outcome{RestoreSteps::whoIsAttached(databaseText, e.text(), e.openedElsewhere()),
                       unchanged(QStringLiteral("他にデータベース接続者がいるため、復元を中止しました。"))};
    } catch (const DatabaseFile::Unanswered &e) {
        return unansweredShutDown(databaseText, e.text());
    } catch (const std::exception &e) {
        return Outcome{errorText(e), unchanged()};
    }
}

// On this machine the proven copy takes the database's place by one
// rename while the database is shut down for nobody at all: that is refused
// while anything is attached (the program's own connection is closed, so
// any attachment is another program's), and nothing can attach until the
// new file is in place. The old file stays shut down, so whatever still
// refers to it gets an error instead of writing where nobody reads again.
// A failed rename brings the database back online.
Outcome replaceOnThisMachine(const QString &databaseText, const QString &siblingText, RestoreJournal &journal)
{
    journal.Stage(QStringLiteral("replacing"));
    if (std::optional<Outcome> refused = shutDownFor(databaseText, DatabaseFile::Shutdown::Full)) return *refused;
    RestoreJournal::Reached(QStringLiteral("shutdown"));
    Outcome outcome{RestoreSteps::renameIntoPlace(siblingText, databaseText), unchanged()};
    if (outcome.failure.isEmpty()) return outcome;
    try {
        DatabaseFile::bringOnline(TGbak::DatabaseArgument(databaseText), DatabaseFile::LetIn::Everyone);
    } catch (const std::exception &e) {
        outcome.after = QStringLiteral("データベースのデータは元のままですが、停止した状態から戻せませんでした。\r\n") + kFailed;
        outcome.failure += QStringLiteral("\r\n") + errorText(e);
    }
    return outcome;
}

// The copy of the old database kept before the replacement goes only while
// the restore holds the journal: whoever holds it now may need it to put the
// database back. What the clerk is told where it stays.
QString dropKept(const QString &previous, RestoreJournal &journal)
{
    if (journal.Held()) {
        QFile::remove(previous);
        return {};
    }
    return RestoreJournal::NotHeldText(journal.databaseText())
           + QStringLiteral("\r\n復元前のデータベースのバックアップは残してあります：") + previous;
}

// Through a server the files are out of reach: the database is kept in the
// backup file previous first, then shut down for nobody at all (refused
// while anyone is attached) and replaced from the backup just proven; the
// tool lets nobody else into what it makes until that is whole. A
// replacement that fails is undone from the kept backup; when even that
// fails, the proven new database and the kept backup stay and are named,
// and what is left in the database's place stays shut down. What another
// workstation saves while the backup is taken and leaves again is replaced
// by the restore like everything else; only a replacement that fails and
// is put back from the backup loses it.
Outcome replaceOnServer(const QString &gbak, const QString &replaceSwitch, const QString &file,
                        const QString &databaseText, const QString &siblingText, const QString &previous,
                        RestoreJournal &journal)
{
    // The database as it is now: when even putting it back fails, whether
    // it is still in place is told by when it was made.
    const QVariant created = RestoreSteps::createdOf(databaseText);
    if (previous.isEmpty()) {
        // A restore cut off before left the database shut down or
        // half-made: nothing whole to keep, nothing to put back.
        journal.Stage(QStringLiteral("replacing"));
        RestoreSteps::keepShutDown(databaseText);
        if (const QString failure = RestoreSteps::restoreInto(gbak, replaceSwitch, file, databaseText); !failure.isEmpty())
            return {failure, QStringLiteral("データベースは停止したままです。\r\n") + kFailed, true};
        return {};
    }
    if (const QString kept = RestoreSteps::backupInto(gbak, TGbak::DatabaseArgument(databaseText), previous); !kept.isEmpty())
        return {kept, unchanged(QStringLiteral("現在のデータベースをバックアップできないため、復元を中止しました。"))};
    const qint64 copySize = QFileInfo(previous).size();
    RestoreJournal::Record r = journal.record();
    r.kept = previous;
    r.keptSize = copySize;
    r.stage = QStringLiteral("replacing");
    try {
        journal.Write(r);
    } catch (const std::exception &e) {
        // Not known to be recorded: the database is not touched, and the
        // copy of it goes again.
        Outcome o{errorText(e), unchanged()};
        o.note = dropKept(previous, journal);
        return o;
    }
    if (std::optional<Outcome> refused = shutDownFor(databaseText, DatabaseFile::Shutdown::Full)) {
        // A shut-down left without an answer keeps every copy.
        refused->note = refused->keepSibling ? QStringLiteral("復元前のデータベースのバックアップは残してあります：") + previous
                                             : dropKept(previous, journal);
        return *refused;
    }
    RestoreJournal::Reached(QStringLiteral("shutdown"));
    // From here on the database itself is replaced: what became of it is
    // known only from how that ends.
    const QString failure = RestoreSteps::restoreInto(gbak, replaceSwitch, file, databaseText);
    if (failure.isEmpty()) {
        Outcome done;
        if (journal.Held()) {
            QFile::remove(previous);
            return done;
        }
        // The replacement ran to its end after the hold went: the database
        // is the restored one, whole, and that is what the clerk is told,
        // once; the copy of the old one stays for whoever holds the journal.
        done.note = RestoreJournal::LostHoldText(
                        databaseText, QStringLiteral("実行中だった置き換えは終わっていて、データベースは復元したデータです。"))
                    + QStringLiteral("\r\n復元前のデータベースのバックアップは残してあります：") + previous;
        done.noteTellsAll = true;
        return done;
    }
    // After each long step the database is touched again only while the
    // journal is still this restore's: whoever holds it now finds the
    // database as that step left it, and the kept copy.
    // What the database is then is looked at (the step may have gone on
    // after the hold went): the old one untouched, or something half made
    // that nobody is to work in.
    const auto lostHold = [&] {
        const bool oldWhole = RestoreSteps::wholeNow(databaseText) && RestoreSteps::createdOf(databaseText) == created;
        Outcome o{failure,
                  kFailed + QStringLiteral("\r\n")
                      + RestoreJournal::LostHoldText(databaseText, oldWhole ? QStringLiteral("データベースは復元前のデータのままです。")
                                                                            : RestoreSteps::shutHalfMade(databaseText))
                      + QStringLiteral("\r\n復元前のデータベースのバックアップは残してあります：") + previous,
                  true};
        o.halfMade = !oldWhole;
        return o;
    };
    if (!journal.Held()) return lostHold();
    bool notHeld = false;
    if (RestoreSteps::putBack(gbak, replaceSwitch, previous, copySize, databaseText, [&journal] { return journal.Held(); },
                              &notHeld)
            .isEmpty())
        return {failure, QStringLiteral("データベースを復元前の状態に戻しました。\r\n") + kFailed, false,
                dropKept(previous, journal)};
    if (notHeld || !journal.Held()) return lostHold();
    if (RestoreSteps::stillInPlace(databaseText, created)) {
        // The replacement never reached the database.
        return {failure, unchanged(), false, dropKept(previous, journal)};
    }
    if (!journal.Held()) return lostHold();
    RestoreSteps::keepShutDown(databaseText);
    return {failure,
            QStringLiteral("データベースの復元に失敗し、復元前の状態にも戻せませんでした。次の二つを残しています。\r\n"
                           "　復元したデータベース（サーバ上）：")
                + TGbak::DatabaseArgument(siblingText) + QStringLiteral("\r\n　復元前のデータベースのバックアップ：")
                + previous,
            true};
}

// Where the database on a server is kept while a restore replaces it: a
// backup file in the backup folder, or without one in a folder the user
// chooses, where the shop keeps its files; never only in a temporary
// folder, which a restart may empty. Empty when the user cancelled.
QString safetyFile(QWidget *parent)
{
    QString folder = DM_p->BACKUP_PATH;
    if (!TDM_p::BackupFolderReady(folder)) {
        folder = TGbak::ChooseFolder(parent, QStringLiteral("復元前のデータベースのバックアップを保存するフォルダ"),
                                     QDir::homePath());
        if (folder.isEmpty()) return {};
    }
    return QDir(folder).filePath(TGbak::KeptCopyPrefix()
                                 + Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".GBK"));
}

// The main connection again after a restore refused before it began.
void reopenAfterRefusal(Connection *c)
{
    if (!c || c->isOpen()) return;
    try {
        c->open();
    } catch (const std::exception &e) {
        DM_p->DB_ERROR_FLG = true;
        if (F_main) F_main->A_DISABLED->trigger();
        Prompter::error(errorText(e));
    }
}

// Why a restore of the database is refused before anything is made: anyone
// attached to it (the shut-down for the replacement refuses one who
// attaches later), a database folder on this machine that takes no new
// file (nothing is made in it, the journal included). Empty: it may begin.
QString refusalBeforeStart(const QString &databaseText)
{
    QString countFailure;
    if (const QString who = whoElse(databaseText, &countFailure); !who.isEmpty())
        return unchanged(QStringLiteral("他にデータベース接続者がいるため、復元を中止しました。")) + QStringLiteral("\r\n\r\n※")
               + who;
    const DatabaseRoute siblingRoute = Connection::route(TGbak::RestoreSibling(databaseText));
    if (siblingRoute.embedded)
        if (const FileWriting::Failure place = FileWriting::writable(siblingRoute.path))
            return unchanged() + QStringLiteral("\r\n\r\n※") + place.reason();
    return {};
}

// Why the journal refuses the restore: another program works on it (a
// restore, or the putting right of one cut off), or it cannot be made.
QString journalRefusal(const RestoreJournal::Taken &taken)
{
    if (taken.found == RestoreJournal::Found::Running)
        return unchanged(QStringLiteral("復元を中止しました。")) + QStringLiteral("\r\n\r\n")
               + RestoreRecovery::RunningText(taken);
    if (!taken.journal) return unchanged() + QStringLiteral("\r\n\r\n※") + taken.failure;
    return {};
}

// The restore cut off that left the database shut down or half-made, and
// that this restore is to put right: nothing whole is there to keep a copy
// of, and the copy of the old database it kept stays named.
std::optional<RestoreJournal::Record> restoreToPutRight(const QString &databaseText, const RestoreJournal::Taken &taken)
{
    if (taken.found != RestoreJournal::Found::Left || RestoreSteps::openFailure(databaseText).isEmpty()) return std::nullopt;
    return RestoreRecovery::Deciding(taken.records);
}

// What ends the restore's hold on the journal: a restore that put a whole
// database in place takes with it what restores cut off before left (their
// copies beside the database, their copies of the old database on this
// computer) and the journal; one that failed with the database as it was
// takes its own record and copy, and leaves the journal as it found it;
// one whose proven copy is the only whole one left keeps the journal for
// the next start. Returns why the journal could not be removed.
QString settleJournal(RestoreJournal::Taken &taken, const Outcome &outcome, const QString &sibling)
{
    RestoreJournal &journal = *taken.journal;
    if (outcome.keepSibling) return {};
    // Copies go only while this restore holds the journal: whoever holds it
    // now may need them.
    if (!journal.Held()) return {};
    // After a restore on this machine the copy has become the database;
    // through a server it goes, as it goes after a failure.
    RestoreSteps::dropCopy(sibling);
    if (outcome.failure.isEmpty()) {
        RestoreRecovery::RemoveLeftovers(taken.records);
        const QString left = journal.Finish();
        if (left.isEmpty()) RestoreRecovery::RemoveKeptCopies(taken.records);
        return left;
    }
    if (taken.records.isEmpty()) return journal.Finish();
    try {
        journal.Forget(journal.record().id);
    } catch (const std::exception &) {
        // A record that stays is one of a restore that never touched the
        // database: the next start clears it up.
    }
    return {};
}

QString replaceSwitch()
{
    return DM_p->FB_SERVER_VERSION.startsWith(QLatin1String("Firebird 1.5")) ? QStringLiteral("-r") : QStringLiteral("-REP");
}


// The restore's way from the file to the database replaced, in the busy
// window: its record in the journal before anything is made, a new
// database beside the current one proven to open and to be this program's
// (the replace switch only ever replaces the half-made sibling of an
// earlier attempt of that name there), then the replacement.
Outcome restoreFile(const QString &gbak, const QString &file, const QString &text, const QString &previous,
                           const std::optional<RestoreJournal::Record> &cutOff, RestoreJournal &journal)
{
    const DatabaseRoute route = Connection::route(text);
    const auto asItWas = [&cutOff](const QString &why = kFailed) { return cutOff ? asTheCutLeftIt(why) : unchanged(why); };
    RestoreJournal::Record r;
    r.stage = QStringLiteral("copying");
    r.computer = QSysInfo::machineHostName();
    r.pid = QCoreApplication::applicationPid();
    r.started = Clock::now();
    if (cutOff) {
        r.kept = cutOff->kept;
        r.keptSize = cutOff->keptSize;
        r.oldCreated = cutOff->oldCreated;
    } else {
        r.oldCreated = RestoreSteps::createdText(RestoreSteps::createdOf(text));
    }
    try {
        // Each restore of a journal makes its copy under a name of its own.
        r.id = journal.NextId();
        r.restored = TGbak::RestoreSibling(text, r.id);
        journal.Write(r);
    } catch (const std::exception &e) {
        return {errorText(e), asItWas()};
    }
    SchemaLack lack;
    Outcome outcome{RestoreSteps::restoreInto(gbak, replaceSwitch(), file, r.restored, RestoreSteps::ownDataProof(lack)),
                    asItWas()};
    if (!outcome.failure.isEmpty()) return outcome;
    // Some other database's backup: it never takes the database's place.
    if (!lack.isEmpty())
        return {QDir::toNativeSeparators(file) + QStringLiteral("\r\n") + lack.text(),
                asItWas(QStringLiteral("選択したファイルはKivunaのデータのバックアップではありません。"))};
    try {
        RestoreJournal::Record proven = journal.record();
        proven.restoredProven = true;
        journal.Write(proven);
        RestoreJournal::Reached(QStringLiteral("proven"));
        return route.embedded ? replaceOnThisMachine(text, r.restored, journal)
                              : replaceOnServer(gbak, replaceSwitch(), file, text, r.restored, previous, journal);
    } catch (const std::exception &e) {
        return {errorText(e), asItWas()};
    }
}

} // namespace

void TF_restore::A_RESTOREExecute()
{
    if (!READY_FLG) return;
    const QString file = TGbak::ChooseFile(this, QStringLiteral("データベースの復元"), DM_p->BACKUP_PATH, QString(),
                                           QStringLiteral("バックアップファイル（*.GBK) (*.GBK *.gbk)"), false);
    if (file.isEmpty()) return;
    Connection *c = mainConnection();
    const QString text = c ? c->databaseText() : QString();
    const auto refuse = [this, c](const QString &refusal) {
        Prompter::error(refusal, this);
        reopenAfterRefusal(c);
        accept();
    };
    if (const QString refusal = refusalBeforeStart(text); !refusal.isEmpty()) return refuse(refusal);
    // The restore holds the journal from here to its end.
    RestoreJournal::Taken taken = RestoreJournal::Take(text, true);
    if (const QString refusal = journalRefusal(taken); !refusal.isEmpty()) return refuse(refusal);
    const std::optional<RestoreJournal::Record> cutOff = restoreToPutRight(text, taken);
    QString previous;
    if (!Connection::route(text).embedded && !cutOff) {
        previous = safetyFile(this);
        if (previous.isEmpty()) {
            // Cancelled: a journal made for this restore alone goes again.
            if (taken.records.isEmpty())
                if (const QString left = taken.journal->Finish(); !left.isEmpty()) Prompter::warn(left, this);
            return;
        }
    }
    Outcome outcome;
    QString journalLeft;
    {
        BusyScope busy(this, QStringLiteral("データベース復元中．．．"));
        outcome = restoreFile(GBAKPath, file, text, previous, cutOff, *taken.journal);
        journalLeft = settleJournal(taken, outcome, taken.journal->record().restored);
        taken.journal.reset();
    }
    const bool restored = outcome.failure.isEmpty();
    // What became of the database first, in words; the tool's own text
    // below it as the detail.
    if (!restored)
        Prompter::error((outcome.after.isEmpty() ? kFailed : outcome.after) + QStringLiteral("\r\n\r\n※") + outcome.failure,
                        this);
    if (!outcome.note.isEmpty()) Prompter::warn(outcome.note, this);
    if (!journalLeft.isEmpty()) Prompter::warn(journalLeft, this);
    if (outcome.halfMade) {
        // Nobody works in what may be half made, this program neither: only
        // the settings and the restore stay, until a start puts it right.
        m_closedConnection = false;
        DM_p->DB_ERROR_FLG = true;
        if (F_main) F_main->OnlySettings(true);
    } else if (reconnect(c, restored)) {
        if (restored) TakeUpRestoredData(!outcome.noteTellsAll);
    }
    accept();
}

bool TF_restore::reconnect(Connection *c, bool restored)
{
    if (!c) return true;
    try {
        c->open();
        return true;
    } catch (const std::exception &e) {
        // Told here once: the dialog does not try again as it closes.
        m_closedConnection = false;
        if (restored) {
            // Without a database the work actions have nothing to work on.
            DM_p->DB_ERROR_FLG = true;
            if (F_main) F_main->A_DISABLED->trigger();
        }
        // The database is as it was; the connection is opened again at
        // the next action (another program on this computer may hold the
        // file until it is closed).
        Prompter::error(errorText(e), this);
        return false;
    }
}

void TF_restore::TakeUpRestoredData(bool tell)
{
    if (DM_db_lookup) {
        if (DM_db_lookup->Database_Update())
            DM_db_lookup->Master_Open();
        else
            Prompter::error(QStringLiteral("データベースのアップデートに失敗しました。"), this);
    }
    if (F_main) F_main->DataReplaced();
    if (DM_p->DB_ERROR_FLG && F_main && DM_db_lookup && DM_db_lookup->Master_Open()) {
        // The start found the database shut down by a restore cut off;
        // now it is whole again and the work goes on.
        DM_p->DB_ERROR_FLG = false;
        F_main->A_ENABLED->trigger();
    }
    if (tell) Prompter::info(QStringLiteral("データベースを復元しました。"), this);
}

// ---- Registration --------------------------------------------------------------------

void RegisterMaintenanceKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_BACKUP"), ModalKind(F_backup));
    TF_main::RegisterWindowKind(QStringLiteral("A_RESTORE"), ModalKind(F_restore));
    TF_main::RegisterWindowKind(QStringLiteral("A_LICENSE"), ModalKind(F_license));
    TF_main::AutoBackupHook = [] {
        F_backup = new TF_backup(F_main);
        struct Release {
            ~Release()
            {
                delete F_backup;
                F_backup = nullptr;
            }
        } release;
        F_backup->AUTO_BACKUP_EXE();
    };
}

#include "Fbackup.moc"
