#include "core/RestoreRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSysInfo>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>

#include "core/DMp.h"
#include "core/Fbackup.h"
#include "core/Fclose.h"
#include "core/Prompter.h"
#include "core/RestoreSteps.h"
#include "core/WaitCursor.h"
#include "platform/Clock.h"
#include "data/DatabaseFile.h"
#include "data/SchemaCheck.h"

using RestoreSteps::errorText;

namespace RestoreRecovery {

QString RunningText(const RestoreJournal::Taken &taken)
{
    // Who holds it could not be read: nothing is said of where that
    // program runs, nor of how long its hold may last.
    if (!taken.holderUnknown.isEmpty())
        return QStringLiteral("他のプログラムがデータの復元の記録を保持しています（データの復元、またはその中断の処理を"
                              "行っています）。それがこのコンピュータのプログラムか他の端末のプログラムかは、"
                              "今は確かめられません（サーバの接続の情報を読めませんでした）。\r\n\r\n※")
               + taken.holderUnknown;
    // A program of the server's computer that opened the file itself: the
    // server cannot say which, nor does its keep-alive end that.
    if (taken.holderOnServer)
        return QStringLiteral("サーバのコンピュータの別のプログラムが、サーバを通さずにデータの復元の記録のファイルを"
                              "開いています（どのプログラムかは確かめられません）。そのプログラムが終わるまで、"
                              "データの復元の記録を使えません。");
    // What the holder does, as far as it said.
    const QString work = taken.holderWork == QLatin1String("restore") ? QStringLiteral("データの復元を実行中です。")
                         : taken.holderWork == QLatin1String("start")
                             ? QStringLiteral("中断されたデータの復元の後始末（起動時にデータベースを元に戻す処理）を"
                                              "実行中です（担当者の答えを待っている場合もあります）。")
                             : QStringLiteral("データの復元、またはその中断の後始末を実行中です。");
    QString text = taken.holderHere ? QStringLiteral("このコンピュータの別のプログラムで") + work
                   : taken.holderAtThisAddress
                       ? QStringLiteral("サーバから見てこのコンピュータと同じアドレスと名前のプログラムが、") + work
                             + QStringLiteral("このコンピュータの別の環境のプログラムか、"
                                              "同じアドレスと名前を使う別の端末のプログラムです。")
                   : taken.holderWork.isEmpty() && !taken.holder.isEmpty()
                       // Unmarked: not a program of this system as far as
                       // can be told (an administrator's tool, or an
                       // older program).
                       ? QStringLiteral("他のプログラムがデータの復元の記録を保持しています（何の処理かは確かめられません）。")
                       : QStringLiteral("他の端末で") + work;
    if (!taken.holder.isEmpty()) text += QStringLiteral("\r\n\r\n") + taken.holder;
    // A program that may have ended (its power went, its network was cut)
    // keeps its hold until the server finds it gone, as the server's
    // keep-alive settings bound that.
    if (!taken.holderHere)
        text += QStringLiteral("\r\n\r\nそのプログラムが止まっている場合（電源が切れた、ネットワークから切り離されたなど）は、"
                               "サーバがそれを検出した時点でデータの復元の記録の保持が解除されます。"
                               "サーバに接続の確認の設定（60 秒後から 10 秒おきに 6 回確認）がしてあれば約 2 分、"
                               "設定していなければ 2 時間あまりかかります。");
    return text;
}

bool ReachedDatabase(const QString &stage)
{
    return stage == QLatin1String("replacing") || stage == kToOld || stage == kToRestored || stage == kOldInPlace
           || stage == kRestoredInPlace;
}

std::optional<RestoreJournal::Record> Deciding(const QList<RestoreJournal::Record> &records)
{
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (ReachedDatabase(it->stage)) return *it;
    return std::nullopt;
}

namespace {

// Whether the copy of the old database that a restore kept lies on this
// computer as it was written.
bool keptHere(const RestoreJournal::Record &r)
{
    return !r.kept.isEmpty() && r.computer == QSysInfo::machineHostName() && r.keptSize > 0
           && QFileInfo(r.kept).size() == r.keptSize;
}

} // namespace

void RemoveLeftovers(const QList<RestoreJournal::Record> &records)
{
    for (const RestoreJournal::Record &r : records)
        if (!r.restored.isEmpty()) RestoreSteps::dropCopy(r.restored);
}

void RemoveKeptCopies(const QList<RestoreJournal::Record> &records)
{
    for (const RestoreJournal::Record &r : records)
        if (keptHere(r)) QFile::remove(r.kept);
}

} // namespace RestoreRecovery

namespace {

using Record = RestoreJournal::Record;

const QString kStopped = QStringLiteral("\r\nデータベースは停止したままです。");

// What キャンセル leaves when a start waits for another program.
const QString kOnlySettings = QStringLiteral("［キャンセル］を押すと、環境設定だけが使えます"
                                             "（データベースを使うには、その処理が終わってからプログラムを起動し直してください）。");

// The busy window while the start puts the database right: what is being
// done, and how far along the steps it is.
class Progress {
public:
    Progress(QWidget *parent, int steps) : m_steps(steps)
    {
        F_close = m_window = new TF_close(parent);
        F_close->show();
    }
    ~Progress()
    {
        // Gone at once: a busy window only closed lingers until the event
        // loop it was made in deletes it, which at the start never comes,
        // and the end of the program waits as long as it is there.
        delete m_window.data();
    }
    void Step(const QString &text)
    {
        m_text = text;
        ++m_step;
        show();
    }
    // While the step waits for another program to let go of the database
    // (a tool of a restore that lost its hold and runs on, an
    // administrator), that is what the window says; then the step again.
    void WaitsForOthers(bool waiting)
    {
        if (!waiting) return show();
        if (!F_close) return;
        F_close->Label2->setText(QStringLiteral("（他のプログラムが接続中・最長 1 分）"));
        F_close->SetText(QStringLiteral("データベースが空くのを待機中．．．"));
    }

private:
    void show()
    {
        if (!F_close) return;
        F_close->Label2->setText(QStringLiteral("（%1/%2）しばらくお待ちください").arg(m_step).arg(m_steps));
        F_close->SetText(m_text);
    }

    QString m_text;
    QPointer<TF_close> m_window;
    int m_steps;
    int m_step = 0;
    WaitCursor m_wait;
};

// The restore tool, asked for where it is not found.
QString restoreTool(QWidget *parent, QString *failure)
{
    const QString gbak = TGbak::FindRestoreTool(parent);
    if (gbak.isEmpty()) *failure = QStringLiteral("gbak が見つかりません。");
    return gbak;
}

// Whether a restore's database (its text) is there, whole and online.
bool wholeCopy(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    if (route.embedded && !QFileInfo(route.path).isFile()) return false;
    return RestoreSteps::openFailure(databaseText).isEmpty();
}

// Puts the restored copy in the database's place: on this machine by one
// rename while the database is shut down for nobody; through a server by
// restoring a backup of it over the database, once the backup is made and
// only while held() says that the journal is still this start's. The cause
// of a failure.
QString putRestoredInPlace(const QString &databaseText, const QString &restoredText, QWidget *parent,
                           const RestoreSteps::StillHeld &held)
{
    if (Connection::route(databaseText).embedded) {
        Progress progress(parent, 1);
        progress.Step(QStringLiteral("データベースを置き換え中．．．"));
        try {
            DatabaseFile::shutDown(DatabaseFile::argument(databaseText), DatabaseFile::Shutdown::Full);
        } catch (const std::exception &e) {
            return errorText(e);
        }
        return RestoreSteps::renameIntoPlace(restoredText, databaseText);
    }
    QString failure;
    const QString gbak = restoreTool(parent, &failure);
    if (gbak.isEmpty()) return failure;
    Progress progress(parent, 2);
    RestoreSteps::keepShutDown(databaseText);
    progress.Step(QStringLiteral("復元したデータを取り出し中．．．"));
    const std::unique_ptr<QTemporaryDir> scratch = RestoreSteps::scratchFolder();
    const QString copy = QDir(scratch->path()).filePath(QStringLiteral("restored.gbk"));
    failure = RestoreSteps::backupInto(gbak, DatabaseFile::argument(restoredText), copy);
    if (!failure.isEmpty()) return failure;
    if (!held()) return RestoreJournal::NotHeldText(databaseText);
    progress.Step(QStringLiteral("データベースを置き換え中．．．"));
    return RestoreSteps::restoreInto(gbak, QStringLiteral("-REP"), copy, databaseText);
}

// Puts the old database back from the copy kept before the replacement,
// each attempt only while held() says that the journal is still this
// start's.
QString putKeptBack(const QString &databaseText, const Record &r, QWidget *parent, const RestoreSteps::StillHeld &held)
{
    QString failure;
    const QString gbak = restoreTool(parent, &failure);
    if (gbak.isEmpty()) return failure;
    Progress progress(parent, 1);
    progress.Step(QStringLiteral("復元前のデータに戻し中．．．"));
    return RestoreSteps::putBack(gbak, QStringLiteral("-REP"), r.kept, r.keptSize, databaseText, held, nullptr,
                                 [&progress](bool waiting) { progress.WaitsForOthers(waiting); });
}

// Brings the old database, still in place, back online.
QString bringOldOnline(const QString &databaseText, QWidget *parent)
{
    Progress progress(parent, 1);
    progress.Step(QStringLiteral("データベースを使えるように戻し中．．．"));
    try {
        DatabaseFile::bringOnline(DatabaseFile::argument(databaseText), DatabaseFile::LetIn::Everyone);
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}

// What is in the database's place after a restore cut off while it
// replaced the database: the old database (made when the journal says), the
// restored one, or what the tool left half-made.
struct InPlace {
    bool online = false;       // it lets everyone in
    bool whole = false;        // online and this program's
    bool oldInPlace = false;   // the old database, untouched
};

InPlace whatIsInPlace(const QString &databaseText, const Record &r)
{
    InPlace place;
    SchemaLack lack;
    const QString closed = RestoreSteps::openFailure(databaseText, [&lack](Connection &c) { lack = SchemaLack::of(c); });
    place.online = closed.isEmpty();
    place.whole = place.online && lack.isEmpty();
    const bool here = Connection::route(databaseText).embedded;
    if (!place.online && !here) {
        // Shut down for nobody by that restore, as its journal says: let in
        // for one look of the administrator.
        try {
            DatabaseFile::bringOnline(DatabaseFile::argument(databaseText), DatabaseFile::LetIn::OneAdministrator);
        } catch (const std::exception &) {
        }
    }
    const QString created = RestoreSteps::createdText(RestoreSteps::createdOf(databaseText));
    place.oldInPlace = !created.isEmpty() && created == r.oldCreated;
    // On this machine the restored copy takes the place by one rename, so
    // what is shut down there is still the old database.
    if (here && !place.online && QFileInfo(Connection::route(databaseText).path).isFile()) place.oldInPlace = true;
    return place;
}

// What lies beside a journal that could not be read, for whoever puts the
// database right: how far the database is shut down, the restored copies
// beside it, and the copies of the old database in this computer's backup
// folder (by name and when they were written). Nothing is touched.
QString findingsText(const QString &databaseText)
{
    QString failure;
    const DatabaseFile::State state = DatabaseFile::stateOf(databaseText, &failure);
    QString database;
    if (state == DatabaseFile::State::Online)
        database = QStringLiteral("停止されていません");
    else if (state == DatabaseFile::State::Unknown)
        database = QStringLiteral("状態を確かめられません（") + failure.simplified() + QStringLiteral("）");
    else
        database = DatabaseFile::describe(state) + QStringLiteral("で停止（シャットダウン）されています");
    QStringList lines{QStringLiteral("見つかったもの："),
                      QStringLiteral("　データベース（%1）：").arg(DatabaseFile::argument(databaseText)) + database};
    bool known = false;
    const QStringList copies = RestoreSteps::restoredCopies(databaseText, &known);
    lines << QStringLiteral("　復元したデータベース：")
                 + (!known             ? QStringLiteral("確かめられません")
                    : copies.isEmpty() ? QStringLiteral("見つかりません")
                                       : copies.join(QStringLiteral("、")));
    const QString folder = DM_p ? DM_p->BACKUP_PATH : QString();
    if (!folder.isEmpty()) {
        lines << QStringLiteral("　このコンピュータのバックアップフォルダ（%1）にある復元前のデータベースのバックアップ：")
                     .arg(QDir::toNativeSeparators(folder));
        const QFileInfoList kept = QDir(folder).entryInfoList({TGbak::KeptCopyPrefix() + QLatin1Char('*')}, QDir::Files,
                                                              QDir::Time | QDir::Reversed);
        for (const QFileInfo &f : kept)
            lines << QStringLiteral("　　%1（%2）")
                         .arg(f.fileName(), f.lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
        if (kept.isEmpty()) lines << QStringLiteral("　　ありません");
    }
    return lines.join(QStringLiteral("\r\n"));
}

// How a restore cut off is put right at the start: the journal held from
// the first look to the last file.
class Recovery {
public:
    Recovery(const QString &databaseText, RestoreJournal::Taken &taken, QWidget *parent)
        : m_text(databaseText), m_taken(taken), m_journal(*taken.journal), m_parent(parent)
    {
    }

    TF_restore::AfterCut Run()
    {
        const std::optional<Record> latest = RestoreJournal::LastRestore(m_taken.records);
        if (!held()) return TF_restore::AfterCut::Wait;
        forgetUntouched();
        const std::optional<Record> deciding = RestoreRecovery::Deciding(m_taken.records);
        if (!latest) return done({});
        if (!deciding) {
            // No restore reached the database: nothing to put right.
            return done(head(*latest) + QStringLiteral("\r\nデータベースを置き換える前だったため、データベースは元のままです。"),
                        *latest);
        }
        const Record r = *deciding;
        const InPlace place = whatIsInPlace(m_text, r);
        if (const std::optional<QString> whole = wholeAlready(r, place)) return done(*whole, r);
        // Not whole: nobody is let in while the clerk is asked and the
        // database is put right (the look above let one administrator in).
        if (!held()) return TF_restore::AfterCut::Wait;
        RestoreSteps::keepShutDown(m_text);
        const Choice choice = choose(r, place);
        if (choice.after) return *choice.after;
        return putInPlace(r, place, choice.restored);
    }

private:
    // What is in place is whole already: the start before was cut off
    // while it put the database right, or once it had (nothing else puts a
    // whole database there while the journal is held), or the restore was
    // cut off before it touched the database or once it had replaced it.
    // What the clerk is told then; none when it is not whole.
    std::optional<QString> wholeAlready(const Record &r, const InPlace &place) const
    {
        if (place.whole && r.stage != QLatin1String("replacing")) {
            const bool restored = r.stage == RestoreRecovery::kToRestored || r.stage == RestoreRecovery::kRestoredInPlace;
            return head(r)
                   + (restored ? QStringLiteral("\r\n復元したデータへの置き換えは完了していました。データベースは復元したデータです。")
                               : QStringLiteral("\r\n復元前のデータへの戻しは完了していました。データベースは復元前のデータです。"));
        }
        if (place.online && (place.oldInPlace || place.whole))
            return head(r)
                   + (place.oldInPlace ? QStringLiteral("\r\nデータベースは元のままです。")
                                       : QStringLiteral("\r\n復元は完了していました。データベースは復元したデータです。"));
        return std::nullopt;
    }

    // What the start puts in place: the restored data or the old data, or
    // nothing now (after: how the start ends then).
    struct Choice {
        bool restored = false;
        std::optional<TF_restore::AfterCut> after;
    };

    // Which data this computer can put in place, and which of them the
    // clerk chooses where both can be had. What a start before chose to put
    // in place (and was cut off while it did) is done here only where this
    // computer can do it; the other data is put in place only when this
    // start's clerk says so.
    Choice choose(const Record &r, const InPlace &place)
    {
        const bool oldAvailable = place.oldInPlace || RestoreRecovery::keptHere(r);
        const bool restoredAvailable = r.restoredProven && !r.restored.isEmpty() && wholeCopy(r.restored);
        const std::optional<bool> chose = chosenRestored(r.stage);
        const bool choiceHere = !chose || (*chose ? restoredAvailable : oldAvailable);
        if (!oldAvailable && !restoredAvailable) return {false, nothingToPutBack(r)};
        if (oldAvailable && restoredAvailable) {
            const Prompter::Answer a = Prompter::ask(
                Prompter::Confirmation,
                head(r) + chosenLine(r) + waitedLine(r)
                    + QStringLiteral("\r\n\r\nデータベースを次のどちらにしますか。\r\n"
                                     "　はい：復元したデータ（選んだバックアップファイルの内容）\r\n"
                                     "　いいえ：復元前のデータ\r\n"
                                     "　キャンセル：今は何もしない（データベースは停止したままです）")
                    + keptLine(r),
                Prompter::YesNoCancel, m_parent, chose && !*chose);
            // A box closed by the system's request to end the program was
            // answered by nobody: nothing is put in place.
            if (a == Prompter::AnswerCancel || Prompter::Unattended())
                return {false, wait(r, Prompter::Unattended() ? Record::WaitingUnanswered() : Record::Waiting())};
            return {a == Prompter::AnswerYes, std::nullopt};
        }
        const bool toRestored = restoredAvailable;
        if (!choiceHere || waitNote(r)) {
            // A start before chose the data this computer cannot put in
            // place, or another start's clerk chose to leave the database
            // shut down for now: this one puts the one data it can put back
            // only when its clerk says so.
            const Prompter::Answer a = Prompter::ask(
                Prompter::Confirmation,
                head(r) + chosenLine(r) + waitedLine(r) + (choiceHere ? QString() : notHereLine(r, *chose))
                    + (toRestored ? QStringLiteral("\r\n\r\nこの端末では復元したデータ（選んだバックアップファイルの内容）にだけできます。"
                                                   "データベースを復元したデータにしますか。\r\n"
                                                   "　はい：復元したデータにする\r\n")
                                  : QStringLiteral("\r\n\r\nこの端末では復元前のデータにだけ戻せます。"
                                                   "データベースを復元前のデータに戻しますか。\r\n"
                                                   "　はい：復元前のデータに戻す\r\n"))
                    + QStringLiteral("　いいえ：今は何もしない（データベースは停止したままです）") + keptLine(r),
                // What a clerk chose and this computer can carry out is
                // offered first; anything else only on a clerk's はい.
                Prompter::YesNo, m_parent, !(choiceHere && chose));
            if (a != Prompter::AnswerYes || Prompter::Unattended())
                return {false, wait(r, Prompter::Unattended() ? Record::WaitingUnanswered() : Record::WaitingNo())};
        }
        return {toRestored, std::nullopt};
    }

    // Neither the old data nor the restored data can be had here: the
    // database stays shut down, and the clerk is told where the data lies.
    TF_restore::AfterCut nothingToPutBack(const Record &r)
    {
        if (!held()) return TF_restore::AfterCut::Wait;
        RestoreSteps::keepShutDown(m_text);
        Prompter::error(head(r) + kStopped + chosenLine(r)
                            + QStringLiteral("\r\n\r\n復元前のデータベースのバックアップがある端末（%1）でプログラムを起動し直すと、"
                                             "データベースを元に戻せます。\r\nまたは、メニューの「データの復元」で"
                                             "バックアップファイルから復元してください。")
                                  .arg(r.computer)
                            + waitedLine(r) + keptLine(r),
                        m_parent);
        return TF_restore::AfterCut::OnlyRestore;
    }

    // Puts the chosen data in place. What is being put in place is in the
    // journal before the database is touched (with a note of which
    // computer chose it, and when), and once it is there, so that a start
    // after a cut here names what it finds, or asks where it cannot do the
    // same. A record that cannot be written (the hold gone, the journal's
    // server away) leaves the database as it is: another start may hold the
    // journal by now.
    TF_restore::AfterCut putInPlace(const Record &r, const InPlace &place, bool toRestored)
    {
        if (!held()) return TF_restore::AfterCut::Wait;
        noteChoice(toRestored);
        if (!stage(r, toRestored ? RestoreRecovery::kToRestored : RestoreRecovery::kToOld)) {
            m_lostHold = true;
            return TF_restore::AfterCut::Wait;
        }
        RestoreJournal::Reached(QStringLiteral("choice recorded"));
        // From here the database is being replaced (or brought online): a
        // hold lost from now on is told with what the database is then.
        m_touched = true;
        m_puttingRestored = toRestored;
        const RestoreSteps::StillHeld stillHeld = [this] { return held(); };
        const QString failure = toRestored       ? putRestoredInPlace(m_text, r.restored, m_parent, stillHeld)
                                : place.oldInPlace ? bringOldOnline(m_text, m_parent)
                                                   : putKeptBack(m_text, r, m_parent, stillHeld);
        // The hold went during a long step: whoever holds the journal now
        // finds the database as that step left it.
        if (m_lostHold) return TF_restore::AfterCut::Wait;
        if (!failure.isEmpty()) {
            stage(r, QStringLiteral("replacing"));
            Prompter::error(head(r) + QStringLiteral("\r\nデータベースを元に戻せませんでした。") + kStopped
                                + QStringLiteral("\r\nメニューの「データの復元」でバックアップファイルから復元してください。")
                                + keptLine(r) + QStringLiteral("\r\n\r\n※") + failure,
                            m_parent);
            return TF_restore::AfterCut::OnlyRestore;
        }
        RestoreJournal::Reached(QStringLiteral("put in place"));
        stage(r, toRestored ? RestoreRecovery::kRestoredInPlace : RestoreRecovery::kOldInPlace);
        RestoreJournal::Reached(QStringLiteral("recorded in place"));
        return done(head(r)
                        + (toRestored ? QStringLiteral("\r\nデータベースを復元したデータに置き換えました。")
                                      : QStringLiteral("\r\nデータベースを復元前のデータに戻しました。")),
                    r);
    }

    // That the restore was cut off, when and on which computer.
    static QString head(const Record &r)
    {
        return QStringLiteral("前回のデータの復元が途中で中断されました（%1、端末 %2）。")
            .arg(r.started.isValid() ? r.started.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QStringLiteral("日時不明"),
                 r.computer.isEmpty() ? QStringLiteral("不明") : r.computer);
    }
    // Where the copy of the old database lies.
    static QString keptLine(const Record &r)
    {
        return r.kept.isEmpty() ? QString()
                                : QStringLiteral("\r\n\r\n※復元前のデータベースのバックアップ：") + r.kept
                                      + QStringLiteral("（端末 ") + r.computer + QStringLiteral("）");
    }

    // The last note of that kind (Record::Chose; Record::Waiting stands for
    // every note of waiting).
    std::optional<Record> lastNote(const QString &kind) const
    {
        const bool waiting = kind == Record::Waiting();
        for (auto it = m_taken.records.crbegin(); it != m_taken.records.crend(); ++it)
            if (waiting ? Record::IsWaiting(it->stage) : it->stage == kind) return *it;
        return std::nullopt;
    }
    // The note of the start that chose what r's record says is being put
    // in place (the last of that choice); none when no choice is recorded.
    std::optional<Record> choiceNote(const Record &r) const
    {
        const std::optional<bool> chose = chosenRestored(r.stage);
        if (!chose) return std::nullopt;
        return lastNote(Record::Chose(*chose));
    }
    // The last note that a start's clerk chose to wait, unless the choice
    // that r's record says is being put in place was made after it.
    std::optional<Record> waitNote(const Record &r) const
    {
        const std::optional<Record> waited = lastNote(Record::Waiting());
        const std::optional<Record> chosen = choiceNote(r);
        if (waited && chosen && chosen->id > waited->id) return std::nullopt;
        return waited;
    }
    static QString whenText(const QDateTime &t)
    {
        return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QStringLiteral("日時不明");
    }
    static QString computerText(const QString &computer)
    {
        return computer.isEmpty() ? QStringLiteral("不明") : computer;
    }
    // That another start's clerk chose to wait: which computer, when.
    QString waitedLine(const Record &r) const
    {
        const std::optional<Record> n = waitNote(r);
        if (!n) return {};
        if (n->stage == Record::WaitingUnanswered())
            return QStringLiteral("\r\n\r\n端末 %1 では %2 に、誰も答えないまま質問が閉じられ（プログラムの終了）、"
                                  "データベースは停止したままになりました。")
                .arg(computerText(n->computer), whenText(n->started));
        // The words of the button that clerk chose.
        return QStringLiteral("\r\n\r\n端末 %1 の担当者が %2 に「%3（今は何もしない）」を選び、"
                              "データベースを停止したままにしました。")
            .arg(computerText(n->computer), whenText(n->started),
                 n->stage == Record::WaitingNo() ? QStringLiteral("いいえ") : QStringLiteral("キャンセル"));
    }
    // What a start before chose to put in place, as the record's stage says
    // (true: the restored data; false: the old data); none when no choice is
    // recorded.
    static std::optional<bool> chosenRestored(const QString &stage)
    {
        if (stage == RestoreRecovery::kToRestored || stage == RestoreRecovery::kRestoredInPlace) return true;
        if (stage == RestoreRecovery::kToOld || stage == RestoreRecovery::kOldInPlace) return false;
        return std::nullopt;
    }
    // That a start before chose what to put in place and was cut off while
    // it did: which computer, when, which data.
    QString chosenLine(const Record &r) const
    {
        const std::optional<bool> chose = chosenRestored(r.stage);
        if (!chose) return {};
        const std::optional<Record> n = choiceNote(r);
        return QStringLiteral("\r\n\r\n端末 %1 で %2 に「%3」が選ばれ、その処理の途中で中断されました。")
            .arg(n ? computerText(n->computer) : computerText({}), n ? whenText(n->started) : whenText({}),
                 *chose ? QStringLiteral("復元したデータにする") : QStringLiteral("復元前のデータに戻す"));
    }
    // That this computer cannot put in place the data chosen, and where
    // that data lies.
    static QString notHereLine(const Record &r, bool restored)
    {
        if (restored)
            return QStringLiteral("\r\n\r\nこの端末では、選ばれた復元したデータにできません（復元したデータベース %1 を使えません）。"
                                  "復元したデータは、選んだバックアップファイルの内容です。"
                                  "メニューの「データの復元」で、そのバックアップファイルからもう一度復元できます。")
                .arg(r.restored.isEmpty() ? QStringLiteral("不明") : DatabaseFile::argument(r.restored));
        if (r.kept.isEmpty())
            return QStringLiteral("\r\n\r\nこの端末では、選ばれた復元前のデータに戻せません"
                                  "（復元前のデータベースのバックアップは記録されていません）。");
        return QStringLiteral("\r\n\r\nこの端末では、選ばれた復元前のデータに戻せません。"
                              "復元前のデータは、端末 %1 にある復元前のデータベースのバックアップ（%2）にあります。"
                              "端末 %1 でプログラムを起動し直すと、復元前のデータに戻せます。")
            .arg(computerText(r.computer), r.kept);
    }
    // Before the record says what is put in place: a note of who chose it
    // and when (a note that cannot be written leaves only the record).
    void noteChoice(bool restored) { note(Record::Chose(restored)); }
    // A new journal entry of stage, with this computer, this process and
    // now (an entry that cannot be written leaves the journal as it was).
    void note(const QString &stage)
    {
        Record entry;
        entry.stage = stage;
        entry.computer = QSysInfo::machineHostName();
        entry.pid = QCoreApplication::applicationPid();
        entry.started = Clock::now();
        try {
            entry.id = m_journal.NextId();
            m_journal.Write(entry);
        } catch (const std::exception &) {
        }
    }
    // The record of r rewritten with stage; whether it was written (a
    // journal that cannot be written after the database was touched is
    // told by what comes next).
    bool stage(const Record &r, const QString &stage)
    {
        Record w = r;
        w.stage = stage;
        try {
            m_journal.Write(w);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    // The clerk leaves the database shut down for now: the journal keeps a
    // note of it for the next start (of any computer), and the clerk is told
    // which restore waits.
    // kind: the note (Record::Waiting and its kin) that says what the
    // clerk answered.
    TF_restore::AfterCut wait(const Record &r, const QString &kind)
    {
        if (!held()) return TF_restore::AfterCut::Wait;
        RestoreSteps::keepShutDown(m_text);
        note(kind);
        Prompter::info(head(r) + QStringLiteral("\r\nデータベースは停止したままです。\r\n次に起動するときに、もう一度選べます。")
                           + keptLine(r),
                       m_parent);
        return TF_restore::AfterCut::OnlyRestore;
    }
    // Whether the journal is still this start's to act on; where it is
    // not (the server ended its hold), the start stops and tells, and
    // leaves the database and every copy to whoever holds it now.
    bool held()
    {
        if (m_journal.Held()) return true;
        m_lostHold = true;
        return false;
    }

    // Restores cut off before they reached the database leave nothing to
    // put right: their copies and records go.
    void forgetUntouched()
    {
        QList<Record> reached;
        for (const Record &r : std::as_const(m_taken.records)) {
            if (RestoreRecovery::ReachedDatabase(r.stage) || r.isNote()) {
                reached << r;
                continue;
            }
            RestoreSteps::dropCopy(r.restored);
            try {
                m_journal.Forget(r.id);
            } catch (const std::exception &) {
            }
        }
        // Notes of waiting without a restore to wait for go too.
        if (!RestoreRecovery::Deciding(reached))
            reached.erase(std::remove_if(reached.begin(), reached.end(), [](const Record &r) { return r.isNote(); }),
                          reached.end());
        m_taken.records = reached;
    }

    // The database is whole: what the restores left beside it goes, then
    // the journal, and once that is gone the copies of the old database
    // those restores kept on this computer (they served only them); told,
    // and a journal that stays told too.
    // r: the restore whose copy of the old database is named below told,
    // as long as it is kept.
    TF_restore::AfterCut done(const QString &told, const std::optional<Record> &r = std::nullopt)
    {
        if (!held()) return TF_restore::AfterCut::Wait;
        RestoreRecovery::RemoveLeftovers(m_taken.records);
        const QString notRemoved = m_journal.Finish();
        const bool keptGone = notRemoved.isEmpty() && r && RestoreRecovery::keptHere(*r);
        if (notRemoved.isEmpty()) RestoreRecovery::RemoveKeptCopies(m_taken.records);
        if (!told.isEmpty()) Prompter::info(told + (r && !keptGone ? keptLine(*r) : QString()), m_parent);
        if (!notRemoved.isEmpty()) Prompter::warn(notRemoved, m_parent);
        return TF_restore::AfterCut::Open;
    }

    QString m_text;
    RestoreJournal::Taken &m_taken;
    RestoreJournal &m_journal;
    QWidget *m_parent;
    bool m_lostHold = false;
    bool m_touched = false;
    bool m_puttingRestored = false;

public:
    // Whether it stopped because the journal was not its own any more.
    bool lostHold() const { return m_lostHold; }
    // Whether it had begun to put data in place (and which) by then.
    bool touched() const { return m_touched; }
    bool puttingRestored() const { return m_puttingRestored; }
};

} // namespace

namespace {

// The journal could not be read: what it says is not known. The database
// (perhaps shut down or half replaced by a restore cut off) is not opened,
// and nothing beside it is touched; the next start reads it again.
TF_restore::AfterCut journalUnread(const QString &databaseText, const RestoreJournal::Taken &taken, QWidget *parent)
{
    Prompter::error(RestoreJournal::NotReadText(databaseText, taken.unread,
                                                QStringLiteral("記録はそのまま残してあります。データベースは開いていません。\r\n"
                                                               "プログラムを起動し直すと、もう一度読みます。"
                                                               "読めないままのときは、下の見つかったものをデータベースを管理している人に"
                                                               "伝えてください。\r\n\r\n")
                                                    + findingsText(databaseText)),
                    parent);
    return TF_restore::AfterCut::OnlyRestore;
}

// Another program holds the journal: its own end tells that restore's
// outcome, and the program keeps off the database meanwhile. Whether the
// clerk wants it looked at again (OK).
bool lookAgainAfterOther(const RestoreJournal::Taken &taken, QWidget *parent)
{
    const QString when = taken.holderHere && taken.holderWork == QLatin1String("restore")
                             ? QStringLiteral("\r\n\r\n復元が終わってから［OK］を押すと、もう一度確かめます。")
                         : taken.holderHere ? QStringLiteral("\r\n\r\nその処理が終わってから［OK］を押すと、もう一度確かめます。")
                                            : QStringLiteral("\r\n\r\n［OK］を押すと、もう一度確かめます。");
    return Prompter::ask(Prompter::Warning, RestoreRecovery::RunningText(taken) + when + kOnlySettings, Prompter::OkCancel,
                         parent)
           == Prompter::AnswerOk;
}

// The start lost its hold on the journal: another program may hold it now
// and put the database right (or restore it). What is told of the database
// is what it is now: a step that ran on may have finished, or left it half
// made (shut down again, never opened here); a look that let one
// administrator in is shut again. Whether the clerk wants it looked at
// again once the other is done (OK), which opens what that one put in place.
bool lookAgainAfterLostHold(const QString &databaseText, const Recovery &recovery, QWidget *parent)
{
    const bool whole = RestoreSteps::wholeNow(databaseText);
    QString now;
    if (recovery.touched()) {
        now = !whole ? RestoreSteps::shutHalfMade(databaseText)
              : recovery.puttingRestored()
                  ? QStringLiteral("実行中だった復元したデータへの置き換えは終わっていて、データベースは復元したデータです。")
                  : QStringLiteral("実行中だった復元前のデータへの戻しは終わっていて、データベースは復元前のデータです。");
    } else {
        if (!whole) RestoreSteps::keepShutDown(databaseText);
        now = QStringLiteral("データベースとバックアップには、これ以上何もしていません。");
    }
    return Prompter::ask(Prompter::Warning,
                         RestoreJournal::LostHoldText(databaseText, now)
                             + QStringLiteral("\r\n\r\nその処理が終わってから［OK］を押すと、もう一度確かめます。") + kOnlySettings,
                         Prompter::OkCancel, parent)
           == Prompter::AnswerOk;
}

} // namespace

TF_restore::AfterCut TF_restore::RecoverCutRestore(const QString &databaseText, QWidget *parent)
{
    // What putting a restore right left in the temporary folder when its
    // run was cut off.
    RestoreSteps::removeDeadScratch();
    // A journal that is over but still had by someone is waited for
    // behind the busy window.
    RestoreJournal::ShowWaiting = [parent]() -> std::shared_ptr<void> {
        auto progress = std::make_shared<Progress>(parent, 1);
        progress->Step(QStringLiteral("データの復元の記録を削除中．．．"));
        return progress;
    };
    struct Unset {
        ~Unset() { RestoreJournal::ShowWaiting = {}; }
    } unset;
    for (;;) {
        RestoreJournal::Taken taken = RestoreJournal::Take(databaseText);
        // A journal that decides nothing but stays.
        if (!taken.failure.isEmpty() && taken.found != RestoreJournal::Found::Unread) Prompter::warn(taken.failure, parent);
        switch (taken.found) {
        case RestoreJournal::Found::Unread:
            return journalUnread(databaseText, taken, parent);
        case RestoreJournal::Found::None:
            TGbak::RemoveRestoreLeftover(databaseText);
            return AfterCut::Open;
        case RestoreJournal::Found::Running:
            if (lookAgainAfterOther(taken, parent)) continue;
            return AfterCut::Wait;
        case RestoreJournal::Found::Left: {
            Recovery recovery(databaseText, taken, parent);
            const AfterCut after = recovery.Run();
            if (!recovery.lostHold()) return after;
            taken.journal.reset();
            if (lookAgainAfterLostHold(databaseText, recovery, parent)) continue;
            return AfterCut::Wait;
        }
        }
    }
}
