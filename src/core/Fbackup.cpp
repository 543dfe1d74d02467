#include "core/Fbackup.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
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
#include <QDeadlineTimer>
#include <QTimer>
#include <QTemporaryDir>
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
#include "core/WaitCursor.h"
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
QString errorText(const std::exception &e)
{
    if (const auto *d = dynamic_cast<const DbError *>(&e)) return d->text();
    return QString::fromUtf8(e.what());
}

// Another program holds the database file with an engine of its own: who
// it is, no engine can tell.
QString openedElsewhereText(const QString &engineText)
{
    return QStringLiteral("他のプログラムがデータベースのファイルを開いています"
                          "（データベースからはその接続者を確かめられません）。\r\n")
           + engineText;
}

const QString kRestoreRefused = QStringLiteral("他にデータベース接続者がいるのでリストアできません。");

Connection *mainConnection() { return DM_db_m ? &DM_db_m->SQLC_DB : nullptr; }

// Opens a connection of its own (named name) to the database for work and
// lets it go again. Returns the error text, empty when all went well.
QString onOwnConnection(const QString &name, const QString &databaseText, const std::function<void(Connection &)> &work)
{
    QString failure;
    {
        Connection c(name);
        c.setDatabaseText(databaseText);
        try {
            c.open();
            work(c);
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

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

QString TGbak::DatabaseArgument(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    if (route.embedded) return route.path;
    return route.namedPipe ? databaseText : Connection::serverText(route);
}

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
    QEventLoop loop;
    QObject::connect(&p, &QProcess::readyRead, &loop, [&] {
        const QByteArray chunk = p.readAll();
        out += chunk;
        if (output) output(QString::fromLocal8Bit(chunk));
    });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start();
    if (!p.waitForStarted(-1))
        throw std::runtime_error("Exec Error " + std::to_string(int(p.error())));
    if (p.state() != QProcess::NotRunning) loop.exec();
    out += p.readAll();
    Result r;
    r.output = QString::fromLocal8Bit(out).trimmed();
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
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
    if (const QString text = WithoutPrompts(output); !text.isEmpty()) return text;
    if (crashed) return QStringLiteral("gbak が途中で終了しました（強制終了または異常終了）。");
    return QStringLiteral("gbak が終了コード %1 で終了しました。").arg(exitCode);
}

namespace {

// Puts from in the place of to in one step (an older to is replaced); why
// not, as every file the program writes tells it.
QString replaceFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return FileWriting::Failure::of(errno, QFileInfo(to).absolutePath()).reason();
    return {};
}

} // namespace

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
    const DatabaseRoute route = Connection::route(RestoreSibling(databaseText));
    // On a server the file is out of reach; the next restore replaces it.
    if (route.embedded && QFileInfo(route.path).isFile()) QFile::remove(route.path);
}

QStringList TGbak::BackupArgs(const QString &database, const QString &file)
{
    return {QStringLiteral("-b"), database, file};
}

QStringList TGbak::RestoreArgs(const QString &replaceSwitch, const QString &file, const QString &database)
{
    return {replaceSwitch, QStringLiteral("-p"), QStringLiteral("8192"), file, database};
}

QString TGbak::RestoreSibling(const QString &databaseText) { return databaseText + QStringLiteral(".restoring"); }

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
    g->addWidget(textLine(QStringLiteral("に保存し、そのファイルをメディアに書き込んでください。"), group));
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
    if (!TDM_p::BackupFolderReady(DM_p->BACKUP_PATH)) {
        Prompter::error(kBackupFailed + QStringLiteral("\r\n\r\n※バックアップファイルの保存先フォルダが存在しません。\r\n"
                                                       "　環境設定を確認してください。"),
                        this);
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
        Prompter::error(failure.message(kBackupFailed), this);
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

    GBAKPath = TGbak::FindTool(this, QStringLiteral("データベースを復元するためのユーティリティ「gbak.exe」が見つかりません。\r\n"),
                               QStringLiteral("リストアできません。\r\n\r\n※"));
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
    } else if (countFailure.isEmpty()
               || RestoreJournal::Look(text, nullptr) == RestoreJournal::Found::Left) {
        // Nobody else; or a restore cut off left the database shut down or
        // half-made, and restoring again is a way out of that.
        A_RESTORE->setEnabled(true);
        READY_FLG = true;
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
    const QString why = onOwnConnection(QStringLiteral("IBDatabase1"), databaseText,
                                        [&attached](Connection &c) { attached = OtherAttachments(c); });
    if (!why.isEmpty()) {
        // Another program that holds the file is someone attached too.
        if (DatabaseFile::OpenedElsewhere(why)) return openedElsewhereText(why);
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

// What more a restore asks of the database it made, on a connection of its own.
using Proof = std::function<void(Connection &)>;

// The database opens, answers and is online (it keeps nobody out), and
// stands the proof: the restore is complete.
QString openFailure(const QString &databaseText, const Proof &proof = {})
{
    return onOwnConnection(QStringLiteral("RESTORE_CHECK"), databaseText, [&proof](Connection &c) {
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
        if (c.scalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt() != 0)
            throw DbError(QStringLiteral("復元したデータベースが停止した状態のままです。"));
        if (proof) proof(c);
    });
}

// Removes what a failed restore left beside the database.
void dropSibling(const QString &siblingText)
{
    const DatabaseRoute route = Connection::route(siblingText);
    if (route.embedded) {
        if (QFileInfo::exists(route.path)) QFile::remove(route.path);
        return;
    }
    try {
        DatabaseFile::drop(TGbak::DatabaseArgument(siblingText));
    } catch (const std::exception &) {
        // Nothing was made, or the server keeps it; the next restore replaces it.
    }
}

// Restores file into the database target (replacing whatever is there) and
// proves that the result opens and answers. Returns the cause of a failure.
QString restoreInto(const QString &gbak, const QString &replaceSwitch, const QString &file, const QString &target,
                    const Proof &proof = {})
{
    // On this machine the database is a file the program writes as every
    // other: a place that cannot take it says so (with its cause and the
    // folder) before the tool starts, and the tool's failure in writing it
    // as the place shows it.
    const DatabaseRoute route = Connection::route(target);
    if (route.embedded)
        if (const FileWriting::Failure f = FileWriting::writable(route.path)) return f.reason();
    try {
        const TGbak::Result r = TGbak::Run(gbak, TGbak::RestoreArgs(replaceSwitch, file, TGbak::DatabaseArgument(target)));
        if (!r.ok()) {
            if (route.embedded)
                if (const FileWriting::Failure f = TGbak::PlaceFailure(r, route.path, false); f.error != 0)
                    return f.reason();
            return r.Cause();
        }
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return openFailure(target, proof);
}

// The proof of a restored copy: brought up to date as the program's own
// database would be, it holds all the program reads. What it lacks goes
// into lack; a failed update is a failure of the restore.
Proof ownDataProof(SchemaLack &lack)
{
    return [&lack](Connection &c) {
        if (!TDM_db_lookup::UpdateDatabase(c)) throw DbError(QStringLiteral("データベースのアップデートに失敗しました。"));
        lack = SchemaLack::of(c);
    };
}

// When the database was made, as it says on a connection of its own;
// invalid when it cannot be opened.
QVariant createdOf(const QString &databaseText)
{
    QVariant created;
    onOwnConnection(QStringLiteral("RESTORE_LOOK"), databaseText, [&created](Connection &c) {
        created = c.scalar(QStringLiteral("SELECT MON$CREATION_DATE FROM MON$DATABASE"));
    });
    return created;
}

// Who has the database that refused to be shut down, as far as the engine
// tells: the attachments in the words of AttachedText, or the engine's
// refusal as it is.
QString whoIsAttached(const QString &databaseText, const DatabaseFile::InUse &refusal)
{
    if (refusal.openedElsewhere()) return openedElsewhereText(refusal.text());
    QList<AttachmentInfo> attached;
    onOwnConnection(QStringLiteral("RESTORE_WHO"), databaseText,
                    [&attached](Connection &c) { attached = OtherAttachments(c); });
    if (attached.isEmpty()) return refusal.text();
    return AttachedText(attached);
}

// What became of a replacement: why it did not happen (empty when it did),
// what became of the database then, told first (empty: only that the
// restore failed), and whether the proven new database beside it is kept.
struct Outcome {
    QString failure;
    QString after;
    bool keepSibling = false;
};

const QString kFailed = QStringLiteral("データベースの復元に失敗しました。");

QString unchanged(const QString &why = kFailed) { return QStringLiteral("データベースは元のままです。\r\n") + why; }

// Shuts the database down to mode for its replacement. Refused: the
// outcome of the restore, the database as it was, and who is attached (or
// the cause); nothing when it is shut down.
std::optional<Outcome> shutDownFor(const QString &databaseText, DatabaseFile::Shutdown mode)
{
    try {
        DatabaseFile::shutDown(TGbak::DatabaseArgument(databaseText), mode);
        return std::nullopt;
    } catch (const DatabaseFile::InUse &e) {
        return Outcome{whoIsAttached(databaseText, e),
                       unchanged(QStringLiteral("他にデータベース接続者がいるため、復元を中止しました。"))};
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
    const QString database = Connection::route(databaseText).path;
    const QString made = Connection::route(siblingText).path;
    // The new file keeps the old one's permissions.
    QFile::setPermissions(made, QFile::permissions(database));
    Outcome outcome{replaceFile(made, database), unchanged()};
    if (outcome.failure.isEmpty()) return outcome;
    try {
        DatabaseFile::bringOnline(database, DatabaseFile::LetIn::Everyone);
    } catch (const std::exception &e) {
        outcome.after = QStringLiteral("データベースのデータは元のままですが、停止した状態から戻せませんでした。\r\n") + kFailed;
        outcome.failure += QStringLiteral("\r\n") + errorText(e);
    }
    return outcome;
}

// Handles events for ms milliseconds.
void waitHandlingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Waits, for at most a minute, until the database can be shut down for
// nobody at all, and shuts it down so: the server lets go of a killed
// tool's attachment only once it has finished what that tool asked of it.
// A database that is not there (the tool dropped it) the tool makes afresh.
void waitUntilFree(const QString &databaseText)
{
    const QString database = TGbak::DatabaseArgument(databaseText);
    QDeadlineTimer deadline(60 * 1000);
    for (;;) {
        try {
            DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
            return;
        } catch (const DatabaseFile::InUse &) {
            if (deadline.hasExpired()) return;
            waitHandlingEvents(200);
        } catch (const std::exception &) {
            return;
        }
    }
}

// Puts the database back from the copy taken before the replacement: as
// long as that copy is there as it was written, each attempt first waits
// until nothing else holds the database, and a failed attempt is tried
// again. Returns the cause of the last failure, empty on success.
QString putBack(const QString &gbak, const QString &replaceSwitch, const QString &copy, qint64 copySize,
                const QString &databaseText)
{
    constexpr int kAttempts = 3;
    QString failure;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QFileInfo info(copy);
        if (!info.isFile() || info.size() != copySize)
            return failure.isEmpty() ? QStringLiteral("復元前のデータベースのバックアップが見つかりません：") + copy : failure;
        waitUntilFree(databaseText);
        failure = restoreInto(gbak, replaceSwitch, copy, databaseText);
        if (failure.isEmpty()) return {};
    }
    return failure;
}

// Whether the database made at created is still in place after a
// replacement that failed, untouched: shut down for nobody, it is let in for
// one attachment of the administrator to be looked at (a database the tool
// left half-made is so already), and when it is the old one it comes back
// online.
bool stillInPlace(const QString &databaseText, const QVariant &created)
{
    if (!created.isValid()) return false;
    const QString database = TGbak::DatabaseArgument(databaseText);
    try {
        DatabaseFile::bringOnline(database, DatabaseFile::LetIn::OneAdministrator);
        if (createdOf(databaseText) != created) return false;
        DatabaseFile::bringOnline(database, DatabaseFile::LetIn::Everyone);
    } catch (const std::exception &) {
        return false;
    }
    return openFailure(databaseText).isEmpty();
}

// TGbak::BackupInto with a tool that cannot be started as one more cause.
QString backupInto(const QString &gbak, const QString &database, const QString &file)
{
    try {
        return TGbak::BackupInto(gbak, database, file);
    } catch (const std::exception &e) {
        return errorText(e);
    }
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
    const QString database = TGbak::DatabaseArgument(databaseText);
    // The database as it is now: when even putting it back fails, whether
    // it is still in place is told by when it was made.
    const QVariant created = createdOf(databaseText);
    if (previous.isEmpty()) {
        // A restore cut off before left the database shut down or
        // half-made: nothing whole to keep, nothing to put back.
        journal.Stage(QStringLiteral("replacing"));
        try {
            DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
        } catch (const std::exception &) {
            // What is left there may refuse it; the tool takes it all the same.
        }
        if (const QString failure = restoreInto(gbak, replaceSwitch, file, databaseText); !failure.isEmpty())
            return {failure, kFailed, true};
        return {};
    }
    if (const QString kept = backupInto(gbak, database, previous); !kept.isEmpty())
        return {kept, unchanged(QStringLiteral("現在のデータベースをバックアップできないため、復元を中止しました。"))};
    const qint64 copySize = QFileInfo(previous).size();
    RestoreJournal::Record r = journal.record();
    r.kept = previous;
    r.keptSize = copySize;
    r.stage = QStringLiteral("replacing");
    journal.Write(r);
    if (std::optional<Outcome> refused = shutDownFor(databaseText, DatabaseFile::Shutdown::Full)) {
        QFile::remove(previous);
        return *refused;
    }
    RestoreJournal::Reached(QStringLiteral("shutdown"));
    // From here on the database itself is replaced: what became of it is
    // known only from how that ends.
    const QString failure = restoreInto(gbak, replaceSwitch, file, databaseText);
    if (failure.isEmpty()) {
        QFile::remove(previous);
        return {};
    }
    if (putBack(gbak, replaceSwitch, previous, copySize, databaseText).isEmpty()) {
        QFile::remove(previous);
        return {failure, QStringLiteral("データベースを復元前の状態に戻しました。\r\n") + kFailed};
    }
    if (stillInPlace(databaseText, created)) {
        // The replacement never reached the database.
        QFile::remove(previous);
        return {failure, unchanged()};
    }
    try {
        // Nobody works on what is left there.
        DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
    } catch (const std::exception &) {
    }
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
    return QDir(folder).filePath(QStringLiteral("ORVEK_before_restore_")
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

} // namespace

void TF_restore::A_RESTOREExecute()
{
    if (!READY_FLG) return;
    const QString file = TGbak::ChooseFile(this, QStringLiteral("データベースの復元"), DM_p->BACKUP_PATH, QString(),
                                           QStringLiteral("バックアップファイル（*.GBK) (*.GBK *.gbk)"), false);
    if (file.isEmpty()) return;

    Connection *c = mainConnection();
    const QString text = c ? c->databaseText() : QString();
    const QString sibling = TGbak::RestoreSibling(text);
    const DatabaseRoute route = Connection::route(text);
    const QString replaceSwitch =
        DM_p->FB_SERVER_VERSION.startsWith(QLatin1String("Firebird 1.5")) ? QStringLiteral("-r") : QStringLiteral("-REP");
    // A restore cut off before left the database shut down or half-made:
    // there is nothing whole to keep a copy of, and what it kept stays named.
    RestoreJournal::Record cutOff;
    const bool afterCutOff = RestoreJournal::Look(text, &cutOff) == RestoreJournal::Found::Left
                             && !openFailure(text).isEmpty();
    // Anyone attached refuses the restore before anything is written; the
    // shut-down for the replacement refuses one who attaches meanwhile.
    QString countFailure;
    if (const QString who = whoElse(text, &countFailure); !who.isEmpty()) {
        Prompter::error(unchanged(QStringLiteral("他にデータベース接続者がいるため、復元を中止しました。"))
                            + QStringLiteral("\r\n\r\n※") + who,
                        this);
        reopenAfterRefusal(c);
        accept();
        return;
    }
    QString previous;
    if (!route.embedded && !afterCutOff) {
        previous = safetyFile(this);
        if (previous.isEmpty()) return;
    }
    // Until the database itself is reached it is as it was.
    Outcome outcome{QString(), unchanged()};
    bool keepJournal = false;
    {
        BusyScope busy(this, QStringLiteral("データベース復元中．．．"));
        // A database folder on this machine that takes no new file refuses
        // the restore before anything is made in it, the journal included.
        const DatabaseRoute siblingRoute = Connection::route(sibling);
        const FileWriting::Failure place =
            siblingRoute.embedded ? FileWriting::writable(siblingRoute.path) : FileWriting::Failure{};
        if (place) outcome.failure = place.reason();
        else try {
            // Word of the restore where every workstation's start finds it,
            // before anything is made.
            RestoreJournal journal(text);
            RestoreJournal::Record r;
            r.stage = QStringLiteral("copying");
            r.restored = sibling;
            r.computer = QSysInfo::machineHostName();
            r.pid = QCoreApplication::applicationPid();
            r.started = Clock::now();
            if (afterCutOff) {
                r.kept = cutOff.kept;
                r.keptSize = cutOff.keptSize;
            } else if (const QVariant created = createdOf(text); created.isValid()) {
                r.oldCreated = created.toDateTime().toString(Qt::ISODateWithMs);
            }
            journal.Write(r);
            // First a new database beside the current one, proven to open and
            // to be this program's: the replace switch only ever replaces the
            // half-made sibling of an earlier attempt there.
            SchemaLack lack;
            outcome.failure = restoreInto(GBAKPath, replaceSwitch, file, sibling, ownDataProof(lack));
            if (outcome.failure.isEmpty() && !lack.isEmpty()) {
                // Some other database's backup: it never takes the database's place.
                outcome = {QDir::toNativeSeparators(file) + QStringLiteral("\r\n") + lack.text(),
                           unchanged(QStringLiteral("選択したファイルはKivunaのデータのバックアップではありません。"))};
            } else if (outcome.failure.isEmpty()) {
                RestoreJournal::Record proven = journal.record();
                proven.restoredProven = true;
                journal.Write(proven);
                RestoreJournal::Reached(QStringLiteral("proven"));
                outcome = route.embedded ? replaceOnThisMachine(text, sibling, journal)
                                         : replaceOnServer(GBAKPath, replaceSwitch, file, text, sibling, previous, journal);
            }
            // The journal stays only while it is what tells the next start
            // how to put the database back whole.
            keepJournal = outcome.keepSibling || (afterCutOff && !outcome.failure.isEmpty());
            if (!keepJournal) journal.Finish();
        } catch (const std::exception &e) {
            outcome.failure = errorText(e);
        }
        // After a restore on this machine the sibling has become the
        // database; on a server it goes, unless it is the only whole copy left.
        if (!outcome.keepSibling) dropSibling(sibling);
    }
    const bool restored = outcome.failure.isEmpty();
    if (!restored) {
        // What became of the database first, in words; the tool's own text
        // below it as the detail.
        Prompter::error((outcome.after.isEmpty() ? kFailed : outcome.after) + QStringLiteral("\r\n\r\n※") + outcome.failure,
                        this);
    }

    if (c) {
        try {
            c->open();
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
            accept();
            return;
        }
    }
    if (restored) {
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
        Prompter::info(QStringLiteral("データベースを復元しました。"), this);
    }
    accept();
}

// ---- A restore cut off ------------------------------------------------------------

namespace {

// Whether a restore's database (its text) is there, whole and online.
bool wholeCopy(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    if (route.embedded && !QFileInfo(route.path).isFile()) return false;
    return openFailure(databaseText).isEmpty();
}

// Puts the restored copy in the database's place: on this machine by one
// rename while the database is shut down for nobody; through a server by
// restoring a backup of it over the database. The cause of a failure.
QString putRestoredInPlace(const QString &databaseText, const QString &restoredText, QWidget *parent)
{
    const QString database = TGbak::DatabaseArgument(databaseText);
    try {
        DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
    } catch (const std::exception &e) {
        if (Connection::route(databaseText).embedded) return errorText(e);
    }
    if (Connection::route(databaseText).embedded) {
        const QString made = Connection::route(restoredText).path;
        QFile::setPermissions(made, QFile::permissions(database));
        return replaceFile(made, database);
    }
    const QString gbak = TGbak::FindTool(parent, QStringLiteral("データベースを復元するためのユーティリティ「gbak.exe」が見つかりません。\r\n"),
                                         QStringLiteral("リストアできません。\r\n\r\n※"));
    if (gbak.isEmpty()) return QStringLiteral("gbak が見つかりません。");
    QTemporaryDir scratch;
    const QString copy = QDir(scratch.path()).filePath(QStringLiteral("restored.gbk"));
    if (const QString failure = backupInto(gbak, TGbak::DatabaseArgument(restoredText), copy); !failure.isEmpty()) return failure;
    return restoreInto(gbak, QStringLiteral("-REP"), copy, databaseText);
}

// Puts the old database back from the copy kept before the replacement.
QString putKeptBack(const QString &databaseText, const QString &kept, qint64 keptSize, QWidget *parent)
{
    const QString gbak = TGbak::FindTool(parent, QStringLiteral("データベースを復元するためのユーティリティ「gbak.exe」が見つかりません。\r\n"),
                                         QStringLiteral("リストアできません。\r\n\r\n※"));
    if (gbak.isEmpty()) return QStringLiteral("gbak が見つかりません。");
    return putBack(gbak, QStringLiteral("-REP"), kept, keptSize, databaseText);
}

} // namespace

TF_restore::AfterCut TF_restore::RecoverCutRestore(const QString &databaseText, QWidget *parent)
{
    RestoreJournal::Record r;
    switch (RestoreJournal::Look(databaseText, &r)) {
    case RestoreJournal::Found::None:
        TGbak::RemoveRestoreLeftover(databaseText);
        return AfterCut::Open;
    case RestoreJournal::Found::Running:
        // Its own end tells that restore's outcome; the program keeps off
        // the database meanwhile.
        Prompter::warn(QStringLiteral("他の端末でデータの復元を実行中です。\r\n復元が終わってから、起動し直してください。"), parent);
        return AfterCut::Wait;
    case RestoreJournal::Found::Left:
        break;
    }
    const QString database = TGbak::DatabaseArgument(databaseText);
    const QString head =
        QStringLiteral("前回のデータの復元が途中で中断されました（%1、端末 %2）。")
            .arg(r.started.isValid() ? r.started.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QStringLiteral("日時不明"),
                 r.computer);
    const bool keptHere = !r.kept.isEmpty() && r.computer == QSysInfo::machineHostName() && r.keptSize > 0
                          && QFileInfo(r.kept).size() == r.keptSize;
    const QString keptLine = r.kept.isEmpty() ? QString()
                                              : QStringLiteral("\r\n\r\n※復元前のデータベースのバックアップ：") + r.kept
                                                    + QStringLiteral("（端末 ") + r.computer + QStringLiteral("）");
    // What the restore left goes once the database is whole again; the
    // copy of the old database stays where the restore kept it.
    const auto cleanUp = [&] {
        if (!r.restored.isEmpty()) dropSibling(r.restored);
        try {
            RestoreJournal::Remove(databaseText);
        } catch (const std::exception &) {
        }
    };

    if (r.stage != QLatin1String("replacing")) {
        cleanUp();
        Prompter::info(head + QStringLiteral("\r\nデータベースを置き換える前だったため、データベースは元のままです。") + keptLine,
                       parent);
        return AfterCut::Open;
    }

    // What is in the database's place: the old database (made when the
    // journal says), the restored one, or what the tool left half-made.
    QVariant created;
    bool whole = false, online = false;
    const QString closed = onOwnConnection(QStringLiteral("RESTORE_LOOK"), databaseText, [&](Connection &c) {
        created = c.scalar(QStringLiteral("SELECT MON$CREATION_DATE FROM MON$DATABASE"));
        online = c.scalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt() == 0;
        whole = online && SchemaLack::of(c).isEmpty();
    });
    const bool here = Connection::route(databaseText).embedded;
    if (!closed.isEmpty() && !here) {
        // Shut down for nobody by that restore, as its journal says: let in
        // for one look of the administrator.
        try {
            DatabaseFile::bringOnline(database, DatabaseFile::LetIn::OneAdministrator);
            created = createdOf(databaseText);
        } catch (const std::exception &) {
        }
    }
    bool oldInPlace = created.isValid() && !r.oldCreated.isEmpty()
                      && created.toDateTime().toString(Qt::ISODateWithMs) == r.oldCreated;
    // On this machine the restored copy takes the place by one rename, so
    // what is shut down there is still the old database.
    if (here && !closed.isEmpty() && QFileInfo(Connection::route(databaseText).path).isFile()) oldInPlace = true;
    if (online && (oldInPlace || whole)) {
        cleanUp();
        Prompter::info(head
                           + (oldInPlace ? QStringLiteral("\r\nデータベースは元のままです。")
                                         : QStringLiteral("\r\n復元は完了していました。データベースは復元したデータです。"))
                           + keptLine,
                       parent);
        return AfterCut::Open;
    }

    const bool oldAvailable = oldInPlace || keptHere;
    const bool restoredAvailable = r.restoredProven && !r.restored.isEmpty() && wholeCopy(r.restored);
    const QString stopped = QStringLiteral("\r\nデータベースは停止したままです。");
    if (!oldAvailable && !restoredAvailable) {
        try {
            DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
        } catch (const std::exception &) {
        }
        Prompter::error(head + stopped
                            + QStringLiteral("\r\n\r\n復元前のデータベースのバックアップがある端末（%1）でプログラムを起動し直すと、"
                                             "データベースを元に戻せます。\r\nまたは、メニューの「データの復元」で"
                                             "バックアップファイルから復元してください。")
                                  .arg(r.computer)
                            + keptLine,
                        parent);
        return AfterCut::OnlyRestore;
    }
    bool toRestored = restoredAvailable;
    if (oldAvailable && restoredAvailable) {
        const Prompter::Answer a = Prompter::ask(
            Prompter::Confirmation,
            head + QStringLiteral("\r\n\r\nデータベースを次のどちらにしますか。\r\n"
                                  "　はい：復元したデータ（選んだバックアップファイルの内容）\r\n"
                                  "　いいえ：復元前のデータ\r\n"
                                  "　キャンセル：今は何もしない（データベースは停止したままです）")
                + keptLine,
            Prompter::YesNoCancel, parent);
        if (a == Prompter::AnswerCancel) {
            try {
                DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
            } catch (const std::exception &) {
            }
            Prompter::info(QStringLiteral("データベースは停止したままです。\r\n次に起動するときに、もう一度選べます。"), parent);
            return AfterCut::OnlyRestore;
        }
        toRestored = a == Prompter::AnswerYes;
    }
    QString failure;
    WaitCursor wait;
    if (toRestored) {
        failure = putRestoredInPlace(databaseText, r.restored, parent);
    } else if (oldInPlace) {
        try {
            DatabaseFile::bringOnline(database, DatabaseFile::LetIn::Everyone);
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    } else {
        failure = putKeptBack(databaseText, r.kept, r.keptSize, parent);
    }
    if (!failure.isEmpty()) {
        Prompter::error(head + QStringLiteral("\r\nデータベースを元に戻せませんでした。") + stopped
                            + QStringLiteral("\r\nメニューの「データの復元」でバックアップファイルから復元してください。") + keptLine
                            + QStringLiteral("\r\n\r\n※") + failure,
                        parent);
        return AfterCut::OnlyRestore;
    }
    cleanUp();
    Prompter::info(head
                       + (toRestored ? QStringLiteral("\r\nデータベースを復元したデータに置き換えました。")
                                     : QStringLiteral("\r\nデータベースを復元前のデータに戻しました。"))
                       + keptLine,
                   parent);
    return AfterCut::Open;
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
