#include "core/RestoreSteps.h"
#include "platform/MainWait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "core/Fbackup.h"
#include "data/Attachments.h"
#include "data/DMdblookup.h"
#include "data/DatabaseFile.h"
#include "data/SchemaCheck.h"
#include "platform/FileWriting.h"
#include "platform/ProcessIdentity.h"

namespace RestoreSteps {

QString errorText(const std::exception &e)
{
    if (const auto *d = dynamic_cast<const DbError *>(&e)) return d->text();
    return QString::fromUtf8(e.what());
}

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
    return failure;
}

QString openFailure(const QString &databaseText, const Proof &proof)
{
    return onOwnConnection(QStringLiteral("RESTORE_CHECK"), databaseText, [&proof](Connection &c) {
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
        if (c.scalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt() != 0)
            throw DbError(QStringLiteral("復元したデータベースが停止した状態のままです。"));
        if (proof) proof(c);
    });
}

Proof ownDataProof(SchemaLack &lack)
{
    return [&lack](Connection &c) {
        if (!TDM_db_lookup::UpdateDatabase(c)) throw DbError(QStringLiteral("データベースのアップデートに失敗しました。"));
        lack = SchemaLack::of(c);
    };
}

QString restoreInto(const QString &gbak, const QString &replaceSwitch, const QString &file, const QString &target,
                    const Proof &proof)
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

QString backupInto(const QString &gbak, const QString &database, const QString &file)
{
    try {
        return TGbak::BackupInto(gbak, database, file);
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QVariant createdOf(const QString &databaseText)
{
    QVariant created;
    onOwnConnection(QStringLiteral("RESTORE_LOOK"), databaseText, [&created](Connection &c) {
        created = c.scalar(QStringLiteral("SELECT MON$CREATION_DATE FROM MON$DATABASE"));
    });
    return created;
}

QString createdText(const QVariant &created)
{
    return created.isValid() ? created.toDateTime().toString(Qt::ISODateWithMs) : QString();
}

QString replaceFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return FileWriting::Failure::of(errno, QFileInfo(to).absolutePath()).reason();
    return {};
}

QString renameIntoPlace(const QString &copyText, const QString &databaseText)
{
    const QString database = Connection::route(databaseText).path;
    const QString made = Connection::route(copyText).path;
    QFile::setPermissions(made, QFile::permissions(database));
    return replaceFile(made, database);
}

void keepShutDown(const QString &databaseText)
{
    try {
        DatabaseFile::shutDown(DatabaseFile::argument(databaseText), DatabaseFile::Shutdown::Full);
    } catch (const std::exception &) {
    }
}

void dropCopy(const QString &copyText)
{
    try {
        DatabaseFile::dropIfThere(copyText);
    } catch (const std::exception &) {
    }
}

namespace {

// Waits, for at most a minute, until the database can be shut down for
// nobody at all, and shuts it down so: the server lets go of a killed
// tool's attachment only once it has finished what that tool asked of it,
// and another program (a tool of a restore that lost its hold and runs on)
// has it until it ends. A wait for either is told through othersWait.
// A database that is not there (the tool dropped it) the tool makes afresh.
void waitUntilFree(const QString &databaseText, const OthersWait &othersWait)
{
    const QString database = DatabaseFile::argument(databaseText);
    QDeadlineTimer deadline(60 * 1000);
    struct Told {
        const OthersWait &tell;
        bool waiting = false;
        ~Told()
        {
            if (waiting) tell(false);
        }
    } told{othersWait};
    for (;;) {
        try {
            DatabaseFile::shutDown(database, DatabaseFile::Shutdown::Full);
            return;
        } catch (const DatabaseFile::InUse &) {
            if (deadline.hasExpired()) return;
            if (!told.waiting && othersWait) {
                told.waiting = true;
                othersWait(true);
            }
            MainWait::pause(200, QEventLoop::ExcludeUserInputEvents);
        } catch (const std::exception &) {
            return;
        }
    }
}

} // namespace

namespace {

const QString kScratch = QStringLiteral("kivuna-restore-");

// The space of process numbers as a name takes it (its number).
QString spaceInName(const QString &pidSpace)
{
    QString digits;
    for (const QChar c : pidSpace)
        if (c.isDigit()) digits += c;
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

} // namespace

QString scratchPrefix()
{
    const ProcessIdentity me = ProcessIdentity::Self();
    return kScratch + me.boot + QLatin1Char('-') + spaceInName(me.pidSpace) + QLatin1Char('-') + QString::number(me.pid)
           + QLatin1Char('-') + QString::number(me.started) + QLatin1Char('-');
}

std::unique_ptr<QTemporaryDir> scratchFolder()
{
    return std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(scratchPrefix() + QStringLiteral("XXXXXX")));
}

void removeDeadScratch()
{
    static const QRegularExpression named(QStringLiteral("^") + kScratch
                                          + QStringLiteral("([0-9A-Za-z-]+)-(\\d+)-(\\d+)-(-?\\d+)-[^-]+$"));
    const ProcessIdentity me = ProcessIdentity::Self();
    const QDir temp(QDir::tempPath());
    for (const QFileInfo &folder : temp.entryInfoList({kScratch + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = named.match(folder.fileName());
        if (!m.hasMatch() || folder.isSymLink()) continue;
        if (m.captured(1) == me.boot) {
            // A run of this boot in another space of process numbers
            // cannot be looked up from here: it stays.
            if (m.captured(2) != spaceInName(me.pidSpace)) continue;
            const qint64 start = ProcessIdentity::StartOf(m.captured(3).toLongLong());
            if (start >= 0 && QString::number(start) == m.captured(4)) continue;   // it runs
        }
        QDir(folder.filePath()).removeRecursively();
    }
}

QStringList restoredCopies(const QString &databaseText, bool *known)
{
    const DatabaseRoute route = Connection::route(databaseText);
    QStringList found;
    if (known) *known = true;
    if (route.embedded) {
        const QFileInfo database(route.path);
        for (const QFileInfo &copy : database.dir().entryInfoList({database.fileName() + QStringLiteral(".restoring"),
                                                                   database.fileName() + QStringLiteral(".*.restoring")},
                                                                  QDir::Files, QDir::Name))
            found << copy.filePath();
        return found;
    }
    // A copy the server cannot say is missing is there only where the
    // server answers at all: it reads the database's header.
    if (DatabaseFile::stateOf(databaseText) == DatabaseFile::State::Unknown) {
        if (known) *known = false;
        return found;
    }
    // A journal numbers its restores from 1, each the next free number;
    // the server's files cannot be listed, so the numbers are looked at one
    // by one until a run of them is missing (a number between copies goes
    // only with its restore's record, seldom many in a row).
    constexpr int kMissingInARow = 16;
    for (int id = 1, missing = 0; missing < kMissingInARow; ++id) {
        // The server's services say only that they cannot open a file
        // that is not there; an attachment says why.
        const QString copy = TGbak::RestoreSibling(databaseText, id);
        if (DatabaseFile::MissingFile(onOwnConnection(QStringLiteral("RESTORE_COPY_LOOK"), copy, [](Connection &) {}))) {
            ++missing;
            continue;
        }
        missing = 0;
        found << DatabaseFile::argument(copy);
    }
    return found;
}

QString putBack(const QString &gbak, const QString &replaceSwitch, const QString &copy, qint64 copySize,
                const QString &databaseText, const StillHeld &held, bool *lostHold, const OthersWait &othersWait)
{
    constexpr int kAttempts = 3;
    QString failure;
    // The attempt before, and the wait for the database, may be long: the
    // database is touched only while the journal is still this program's.
    const auto stillHeld = [&] {
        if (!held || held()) return true;
        if (lostHold) *lostHold = true;
        return false;
    };
    const QString notHeld = QStringLiteral("データの復元の記録を保持できなくなったため、復元前のデータに戻しませんでした。");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QFileInfo info(copy);
        if (!info.isFile() || info.size() != copySize)
            return failure.isEmpty() ? QStringLiteral("復元前のデータベースのバックアップが見つかりません：") + copy : failure;
        if (!stillHeld()) return failure.isEmpty() ? notHeld : failure;
        waitUntilFree(databaseText, othersWait);
        if (!stillHeld()) return failure.isEmpty() ? notHeld : failure;
        failure = restoreInto(gbak, replaceSwitch, copy, databaseText);
        if (failure.isEmpty()) return {};
    }
    return failure;
}

bool stillInPlace(const QString &databaseText, const QVariant &created)
{
    if (!created.isValid()) return false;
    const QString database = DatabaseFile::argument(databaseText);
    try {
        DatabaseFile::bringOnline(database, DatabaseFile::LetIn::OneAdministrator);
        if (createdOf(databaseText) != created) return false;
        DatabaseFile::bringOnline(database, DatabaseFile::LetIn::Everyone);
    } catch (const std::exception &) {
        return false;
    }
    return openFailure(databaseText).isEmpty();
}

bool wholeNow(const QString &databaseText)
{
    SchemaLack lack;
    return openFailure(databaseText, [&lack](Connection &c) { lack = SchemaLack::of(c); }).isEmpty() && lack.isEmpty();
}

QString shutHalfMade(const QString &databaseText)
{
    keepShutDown(databaseText);
    QString failure;
    const DatabaseFile::State state = DatabaseFile::stateOf(databaseText, &failure);
    const QString how = state == DatabaseFile::State::Full ? QStringLiteral("誰も使えないように停止（シャットダウン）してあります")
                        : state == DatabaseFile::State::Online
                            ? QStringLiteral("停止（シャットダウン）できませんでした。使わないでください")
                        : state == DatabaseFile::State::Unknown
                            ? QStringLiteral("今の状態を確かめられません：") + failure.simplified()
                            : DatabaseFile::describe(state) + QStringLiteral("で停止（シャットダウン）されています");
    return QStringLiteral("データベースの置き換えが途中で止まったため、データベースは作りかけの（完全ではない）おそれがあります"
                          "（%1）。このプログラムではデータベースを開きません。\r\n"
                          "次にプログラムを起動するとき（この端末でも他の端末でも）、データベースを元に戻します。")
        .arg(how);
}

QString openedElsewhereText(const QString &engineText)
{
    return QStringLiteral("他のプログラムがデータベースのファイルを開いています"
                          "（データベースからはその接続者を確かめられません）。\r\n")
           + engineText;
}

QString whoIsAttached(const QString &databaseText, const QString &refusal, bool openedElsewhere)
{
    if (openedElsewhere) return openedElsewhereText(refusal);
    QList<AttachmentInfo> attached;
    onOwnConnection(QStringLiteral("RESTORE_WHO"), databaseText,
                    [&attached](Connection &c) { attached = OtherAttachments(c); });
    if (attached.isEmpty()) return refusal;
    return AttachedText(attached);
}

} // namespace RestoreSteps
