// Saves, deletes and holiday changes of a workstation whose connection to the
// database server is lost, through a relay on the loopback address that is
// cut the way a network fails (with new connections refused while the
// server is "away"), or that drops only the server's answer to the commit.
// The clerk is told that the connection was lost (never a conflict with
// another user), what was typed stays in the editor, and the next 登録 once
// the server answers saves it exactly once; a commit whose answer was lost
// is found out after connecting again, and a repeat never stores twice and
// never undoes.
#include <QtTest>
#include <memory>

#include "../masters/MasterTestEnv.h"
#include "RelayedTest.h"
#include "TcpRelay.h"
#include "core/DbControls.h"
#include "core/Fclose.h"
#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "masters/Fclass_sub.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fkaisya_sub.h"
#include "masters/Fsyohin_sub.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_sub.h"
#include "records/Fnippo.h"
#include "records/Furiage_sub.h"

#include <QLabel>
#include <QTableWidget>

namespace {

const QString kNotSaved = QStringLiteral("データベースサーバとの接続が切れました。登録は行われていません。");
const QString kSavedAfterAll = QStringLiteral("登録の終わりにデータベースサーバとの接続が切れましたが、接続し直して確かめたところ、"
                                              "登録は完了していました。");
const QString kNotKnown = QStringLiteral("登録の終わりにデータベースサーバとの接続が切れたため、登録されたかどうかを確かめられませんでした。");
const QString kKept = QStringLiteral("入力した内容はそのまま残っています。");

struct Env : MasterEnv {
    QString storeA, storeB, prodP, klass, group, revenueId;
    Env()
    {
        DM_p->AUTO_LIST = false;
        DM_p->SAMPLE_DATA_FLG = true;   // the calendar opens on November 2014
        storeA = dm.tenpo("A");
        storeB = dm.tenpo("B");
        klass = dm.klass("1");
        group = dm.group("11", klass);
        prodP = dm.syohin("P", klass, group, 120);
        revenueId = dm.uriage(prodP, klass, group);
        dm.lookup->Master_Refresh();
    }
};

// The busy window that shows a wait for the server, while it shows.
TF_close *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<TF_close *>(w); c && c->objectName() == "F_wait" && c->isVisible()) return c;
    return nullptr;
}

void enter(QLineEdit *e, const QString &text)
{
    typeText(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// One editor of the table-driven cases: the revenue editor, the store,
// major or minor category editor (masters, whose checks read the database
// before the save) or the company record's, for a new record or an edit;
// the clerk's typing, and how to find it stored.
struct EditorCase {
    TRecordEditor *ed = nullptr;
    QLineEdit *typed = nullptr;   // holds "typed" once filled in
    QString table, idColumn, column;
    QString id;   // the editor's record once filled in
    int rows = 0;   // the rows of the table then, as check reads them

    EditorCase(Env &env, const QString &kind, bool edit, Connection &check)
    {
        if (kind == "revenue") {
            table = "T_URIAGE";
            idColumn = "URIAGE_ID";
            column = "BIKOU";
            TF_uriage_sub *r = openEditor(F_uriage_sub, edit ? env.revenueId : QString());
            enter(r->DBE_TENPO_ID, "B");
            enter(r->DBE_SYOHIN_CD, "P");
            typed = r->DBE_BIKOU;
            ed = r;
        } else if (kind == "store") {
            TF_tenpo_sub *s = master(F_tenpo_sub, "TENPO", edit, env.storeA, "A");
            if (!edit) enter(s->DBE_TENPO_CD, "N");
            typed = s->DBE_TENPO_NAME;
        } else if (kind == "class") {
            TF_class_sub *c = master(F_class_sub, "CLASS", edit, env.klass, "1");
            if (!edit) enter(c->DBE_CLASS_CD, "2");
            typed = c->DBE_CLASS_NAME;
        } else if (kind == "group") {
            TF_group_sub *g = master(F_group_sub, "GROUP", edit, env.group, "11");
            if (!edit) {
                enter(g->DBE_GROUP_CD, "12");
                enter(g->DBE_CLASS_ID, "1");
            }
            typed = g->DBE_GROUP_NAME;
        } else {
            // The company record: one row, always an edit.
            table = "T_KAISYA";
            column = "KAISYA_NAME";
            F_kaisya_sub = new TF_kaisya_sub;
            F_kaisya_sub->show();
            typed = F_kaisya_sub->DBE_NAME;
            ed = F_kaisya_sub;
        }
        enter(typed, "typed");
        id = ed->BufferId();
        rows = check.scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    ~EditorCase() { delete ed; }
    // The editor of the master whose table is T_<name> (identifier
    // <name>_ID, typed column <name>_NAME), on the record of id and code
    // for an edit, for a new record otherwise.
    template <class Form>
    Form *master(Form *&form, const QString &name, bool edit, const QString &id, const QString &code)
    {
        table = "T_" + name;
        idColumn = name + "_ID";
        column = name + "_NAME";
        Form *f = openEditor(form, edit ? id : QString(), edit ? code : QString());
        ed = f;
        return f;
    }
    // Rows of the record holding `value` in the typed column (bind: the
    // record's identifier; the company's row has none).
    QString storedSql(const QString &value = QString("typed")) const
    {
        return idColumn.isEmpty() ? QString("SELECT COUNT(*) FROM %1 WHERE %2 = '%3' AND 1 = ?").arg(table, column, value)
                                  : QString("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 = '%4'").arg(table, idColumn, column, value);
    }
    QVariant bind(const QString &id) const { return idColumn.isEmpty() ? QVariant(1) : QVariant(id); }
    // Another workstation writes `value` into the typed column of the record.
    void changeElsewhere(Connection &other, const QString &id, const QString &value) const
    {
        if (idColumn.isEmpty()) other.execute(QString("UPDATE %1 SET %2 = ?").arg(table, column), {value});
        else other.execute(QString("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, column, idColumn), {value, id});
    }
};

// The editors a save is tried in: a revenue record and a store, each new
// and edited (the columns "kind" and "edit" of EditorCase).
void editorCases()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("edit");
    QTest::newRow("revenue, new") << "revenue" << false;
    QTest::newRow("revenue, edit") << "revenue" << true;
    QTest::newRow("store, new") << "store" << false;
    QTest::newRow("store, edit") << "store" << true;
}

} // namespace

class TestLostSaves : public RelayedTest {
    Q_OBJECT

    // The next commit's answer is lost; with `away`, the server then takes no
    // new connection either, until the test lets it.
    void loseCommitAnswer(bool away)
    {
        auto once = std::make_shared<bool>(false);
        Connection::setStatementHook([this, away, once](const QString &sql) {
            if (sql != "COMMIT" || *once) return;
            *once = true;
            m_relay->loseNextAnswer();
            if (away) m_relay->setDown(true);
        });
    }

    // The workstation's attachment now.
    static QVariant attachment(DataModules &dm) { return dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"); }
    // Whether the server still keeps that attachment.
    static bool kept(Connection &check, const QVariant &attachment)
    {
        return check.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {attachment}).toInt() > 0;
    }

private slots:
    // 登録 while the server is away (the connection cut, no new one taken):
    // the clerk reads that the connection was lost, that nothing was saved
    // and that 登録 works again once the server answers, never the conflict
    // with another user; the editor stays open with what was typed. Once the
    // server answers, 登録 saves it exactly once.
    void saveWhileServerAway_data() { editorCases(); }
    void saveWhileServerAway()
    {
        QFETCH(QString, kind);
        QFETCH(bool, edit);
        Env env;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        EditorCase e(env, kind, edit, *check);

        serverAway();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            env.prompts.clear();
            e.ed->A_COMMITExecute();
            const QStringList said = env.prompts.texts();
            QVERIFY2(said.size() == 1 && said[0].startsWith(kNotSaved), qPrintable(said.join("\n---\n")));
            QVERIFY(said[0].contains(kKept));
            QVERIFY(said[0].contains("サーバが応答するようになれば、登録できるようになります。"));
            QVERIFY(!said[0].contains(TRecordEditor::ConflictText()));
            // Said once: not again by the reconnect that failed, whose
            // engine's reason stands below.
            QVERIFY2(said[0].count("接続") == 1 && said[0].contains("\n\n"), qPrintable(said[0]));
            QVERIFY(e.ed->isVisible());
            QVERIFY(!e.ed->COMMIT_FLG);
            QCOMPARE(e.typed->text(), QString("typed"));
            QCOMPARE(e.ed->BufferId(), e.id);
        }
        QCOMPARE(check->scalar(e.storedSql(), {e.bind(e.id)}).toInt(), 0);

        m_relay->setDown(false);
        env.prompts.clear();
        e.ed->A_COMMITExecute();
        QVERIFY2(e.ed->COMMIT_FLG, qPrintable(env.prompts.texts().join("\n---\n")));
        QCOMPARE(env.prompts.texts(), QStringList());
        QCOMPARE(check->scalar(e.storedSql(), {e.bind(e.id)}).toInt(), 1);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM " + e.table).toInt(), e.rows + (edit ? 0 : 1));
    }

    // 登録 while the network falls silent as the commit goes (the relay
    // forwards nothing more and closes nothing). The windows are painted
    // meanwhile and show that the program waits for the server, and what
    // the clerk types or presses does nothing. Once the server shows that it
    // has no request of the workstation (the bound lowered once the wait is
    // seen), the save ends as for a lost connection while the network is
    // still silent: nothing saved, never a conflict, what was typed kept.
    // Once the network answers, 登録 saves it once.
    void saveOnASilentNetwork_data() { editorCases(); }
    void saveOnASilentNetwork()
    {
        QFETCH(QString, kind);
        QFETCH(bool, edit);
        Env env;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        TF_close::ShowWaits(env.dm.c(), nullptr);
        EditorCase e(env, kind, edit, *check);
        struct Limit {
            // Not before the test has seen the wait.
            Limit() { AnswerWatch::limitMs = 24 * 3600 * 1000; }
            ~Limit() { AnswerWatch::limitMs = AnswerWatch::kLimitMs; }
        } limit;

        Connection::setStatementHook([this](const QString &sql) {
            if (sql == "COMMIT") m_relay->stall();
        });
        // Once the commit waits in the relay: the wait shows; the clerk
        // types, presses Esc and clicks the editor; then the bound is lowered.
        bool seen = false;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            if (seen || m_relay->keptForServer() == 0) return;
            const TF_close *w = waitWindow();
            if (!w || w->Label1->text() != Connection::answerWaitText()) return;
            seen = true;
            QTest::keyClick(e.typed, Qt::Key_X);
            QTest::keyClick(e.ed, Qt::Key_Escape);
            QTest::mouseClick(e.typed, Qt::LeftButton);
            AnswerWatch::limitMs = 50;
        });
        look.start();
        {
            const Unstall bound(*m_relay);
            e.ed->A_COMMITExecute();
        }
        look.stop();
        Connection::setStatementHook({});
        QVERIFY(seen);
        QVERIFY(!waitWindow());
        // Ended while the network is still silent: the relay still keeps the commit.
        QVERIFY(m_relay->keptForServer() > 0);
        const QStringList said = env.prompts.texts();
        QVERIFY2(said.size() == 1 && said[0].startsWith(kNotSaved), qPrintable(said.join("\n---\n")));
        QVERIFY(said[0].contains(kKept));
        QVERIFY(!said[0].contains(TRecordEditor::ConflictText()));
        QVERIFY(e.ed->isVisible());
        QVERIFY(!e.ed->COMMIT_FLG);
        QCOMPARE(e.typed->text(), QString("typed"));
        QCOMPARE(e.ed->BufferId(), e.id);
        QCOMPARE(check->scalar(e.storedSql(), {e.id}).toInt(), 0);

        m_relay->resume();
        env.prompts.clear();
        e.ed->A_COMMITExecute();
        QVERIFY2(e.ed->COMMIT_FLG, qPrintable(env.prompts.texts().join("\n---\n")));
        QCOMPARE(env.prompts.texts(), QStringList());
        QCOMPARE(check->scalar(e.storedSql(), {e.id}).toInt(), 1);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM " + e.table).toInt(), e.rows + (edit ? 0 : 1));
    }

    // The commit reached the server but its answer was lost. When the
    // server answers again at once, the program connects again, finds out
    // whether the save went in and says so (in: the editor closes as
    // saved). When it does not answer yet, the clerk reads that it is not
    // known and keeps what was typed; the next 登録 once it answers finds
    // the record stored as typed (a new one under the identifier drawn for
    // it) and takes it as done: never twice, never a duplicate code, never
    // a conflict.
    void saveWhoseAnswerIsLost_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("away");
        for (const char *kind : {"revenue", "store"})
            for (const bool edit : {false, true})
                for (const bool away : {false, true})
                    QTest::addRow("%s, %s, server %s", kind, edit ? "edit" : "new", away ? "away after" : "back at once")
                        << QString(kind) << edit << away;
    }
    void saveWhoseAnswerIsLost()
    {
        QFETCH(QString, kind);
        QFETCH(bool, edit);
        QFETCH(bool, away);
        Env env;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        EditorCase e(env, kind, edit, *check);
        const QVariant lostAttachment = attachment(env.dm);

        loseCommitAnswer(away);
        e.ed->A_COMMITExecute();
        Connection::setStatementHook({});
        const QStringList said = env.prompts.texts();
        const bool in = check->scalar(e.storedSql(), {e.bind(e.id)}).toInt() == 1;
        qInfo("the commit %s", in ? "went in" : "did not go in");
        QVERIFY2(said.size() == 1, qPrintable(said.join("\n---\n")));
        if (away) {
            QVERIFY2(said[0].startsWith(kNotKnown) && said[0].contains(kKept), qPrintable(said[0]));
            QVERIFY(e.ed->isVisible() && !e.ed->COMMIT_FLG);
            QCOMPARE(e.typed->text(), QString("typed"));
            m_relay->setDown(false);
            env.prompts.clear();
            e.ed->A_COMMITExecute();
            QVERIFY2(e.ed->COMMIT_FLG, qPrintable(env.prompts.texts().join("\n---\n")));
            QCOMPARE(env.prompts.texts(), QStringList());
        } else if (in) {
            QCOMPARE(said[0], kSavedAfterAll);
            QVERIFY(e.ed->COMMIT_FLG);
            QVERIFY(!e.ed->isVisible());
        } else {
            QVERIFY2(said[0].startsWith(kNotSaved) && said[0].contains(kKept), qPrintable(said[0]));
            QVERIFY(e.ed->isVisible() && !e.ed->COMMIT_FLG);
            env.prompts.clear();
            e.ed->A_COMMITExecute();
            QVERIFY(e.ed->COMMIT_FLG);
        }
        QCOMPARE(check->scalar(e.storedSql(), {e.bind(e.id)}).toInt(), 1);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM " + e.table).toInt(), e.rows + (edit ? 0 : 1));
        QVERIFY(!env.dm.c().lost());
        // The attachment the commit was sent on is gone from the server.
        QVERIFY(!kept(*check, lostAttachment));
    }


    // A save whose commit's answer was lost and could not be told (the
    // server takes no new connection at once); the server back, the clerk
    // corrects what was typed and presses 登録. The program first finds out
    // what became of the first save, then saves the correction once: as an
    // edit of the record that save stored, or as typed where it stored
    // nothing; never told as a conflict. Where another workstation changed
    // the record meanwhile, that is told as the conflict it is, and the
    // other workstation's values stay.
    void correctionAfterNotKnown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("in");      // the first save went in
        QTest::addColumn<bool>("other");   // another workstation changes the record before the correction
        const struct {
            const char *kind;
            bool edit;
        } editors[] = {{"revenue", false}, {"revenue", true}, {"store", false}, {"store", true},
                       {"class", false},   {"group", true},   {"company", true}};
        for (const auto &e : editors)
            for (const bool in : {true, false})
                QTest::addRow("%s, %s, first save %s", e.kind, e.edit ? "edit" : "new", in ? "went in" : "did not")
                    << QString(e.kind) << e.edit << in << false;
        QTest::newRow("revenue, new, went in, changed elsewhere") << "revenue" << false << true << true;
        QTest::newRow("store, edit, went in, changed elsewhere") << "store" << true << true << true;
        QTest::newRow("store, edit, did not, changed elsewhere") << "store" << true << false << true;
        QTest::newRow("company, went in, changed elsewhere") << "company" << true << true << true;
    }
    void correctionAfterNotKnown()
    {
        QFETCH(QString, kind);
        QFETCH(bool, edit);
        QFETCH(bool, in);
        QFETCH(bool, other);
        Env env;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        EditorCase e(env, kind, edit, *check);
        const auto holding = [&](const QString &value) { return check->scalar(e.storedSql(value), {e.bind(e.id)}).toInt(); };
        const QVariant lostAttachment = attachment(env.dm);

        // As the commit is sent, the server goes away for new connections,
        // and either its answer is lost (the commit went in) or the
        // connection is cut before it reaches the server (it did not).
        auto once = std::make_shared<bool>(false);
        Connection::setStatementHook([this, in, once](const QString &sql) {
            if (sql != "COMMIT" || *once) return;
            *once = true;
            m_relay->setDown(true);
            if (in) m_relay->loseNextAnswer();
            else m_relay->cut();
        });
        e.ed->A_COMMITExecute();
        Connection::setStatementHook({});
        QStringList said = env.prompts.texts();
        QVERIFY2(said.size() == 1 && said[0].startsWith(kNotKnown) && said[0].contains(kKept), qPrintable(said.join("\n---\n")));
        QVERIFY(e.ed->isVisible() && !e.ed->COMMIT_FLG);
        QCOMPARE(holding("typed"), int(in));

        m_relay->setDown(false);
        if (other) e.changeElsewhere(*check, e.id, "other");
        enter(e.typed, "corrected");
        env.prompts.clear();
        e.ed->A_COMMITExecute();
        said = env.prompts.texts();
        if (other) {
            QCOMPARE(said, QStringList{TRecordEditor::ConflictText()});
            QVERIFY(e.ed->isVisible() && !e.ed->COMMIT_FLG);
            QCOMPARE(holding("other"), 1);
            QCOMPARE(holding("corrected"), 0);
        } else {
            QVERIFY2(e.ed->COMMIT_FLG, qPrintable(said.join("\n---\n")));
            QCOMPARE(said, QStringList());
            QCOMPARE(holding("corrected"), 1);
            QCOMPARE(holding("typed"), 0);
        }
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM " + e.table).toInt(), e.rows + (edit ? 0 : 1));
        QVERIFY(!kept(*check, lostAttachment));
    }

    // A save whose commit's answer was lost and could not be told; the clerk
    // corrects what was typed and presses 登録 while the server is still
    // away. The clerk reads that this 登録 was not done and that the first
    // one is still not known, each said for itself (never only "not done",
    // which the first may not be); what was typed stays. Once the server
    // answers, 登録 saves the correction once.
    void correctionWhileStillAway_data() { editorCases(); }
    void correctionWhileStillAway()
    {
        QFETCH(QString, kind);
        QFETCH(bool, edit);
        Env env;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        EditorCase e(env, kind, edit, *check);
        const auto holding = [&](const QString &value) { return check->scalar(e.storedSql(value), {e.bind(e.id)}).toInt(); };

        loseCommitAnswer(true);
        e.ed->A_COMMITExecute();
        Connection::setStatementHook({});
        QStringList said = env.prompts.texts();
        QVERIFY2(said.size() == 1 && said[0].startsWith(kNotKnown), qPrintable(said.join("\n---\n")));

        enter(e.typed, "corrected");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            env.prompts.clear();
            e.ed->A_COMMITExecute();
            said = env.prompts.texts();
            QVERIFY2(said.size() == 1, qPrintable(said.join("\n---\n")));
            QVERIFY2(said[0].startsWith("データベースサーバとの接続が切れました。今回の登録は行われていません。"), qPrintable(said[0]));
            QVERIFY2(said[0].contains("前回の登録は、その終わりに接続が切れたため、行われたかどうかをまだ確かめられていません。"),
                     qPrintable(said[0]));
            QVERIFY(said[0].contains(kKept));
            QVERIFY(!said[0].contains(TRecordEditor::ConflictText()));
            QVERIFY(e.ed->isVisible() && !e.ed->COMMIT_FLG);
            QCOMPARE(e.typed->text(), QString("corrected"));
        }
        QCOMPARE(holding("corrected"), 0);

        m_relay->setDown(false);
        env.prompts.clear();
        e.ed->A_COMMITExecute();
        QVERIFY2(e.ed->COMMIT_FLG, qPrintable(env.prompts.texts().join("\n---\n")));
        QCOMPARE(env.prompts.texts(), QStringList());
        QCOMPARE(holding("corrected"), 1);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM " + e.table).toInt(), e.rows + (edit ? 0 : 1));
    }

    // A save, delete or holiday change that must connect again first (the connection was
    // cut while nobody worked), whose new connection then loses an answer:
    // to its question whether the old attachment is gone, to the save's own
    // check, or inside the save's transaction. The clerk reads once that
    // the connection was lost and nothing was done, in the program's words
    // of that moment, the engine's reason below; never the words of a
    // reconnect still to come, nor the driver's, nor an empty box or the
    // bare delete error. The next try, the server answering, does it once.
    void newConnectionLosesAnAnswer_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("moment");   // the statement whose answer is lost
        for (const char *what : {"store edit", "product edit", "store delete", "holiday"}) {
            QTest::addRow("%s, ending the old attachment", what) << QString(what) << "MON$ATTACHMENTS";
            QTest::addRow("%s, in the transaction", what)
                << QString(what) << (QString(what) == "store delete" ? "WITH LOCK" : QString(what) == "holiday" ? "INSERT INTO T_KYUJITSU" : "UPDATE T_");
        }
        QTest::newRow("store edit, the editor's check") << "store edit" << "FROM T_TENPO WHERE TENPO_CD";
        QTest::newRow("product edit, the editor's check") << "product edit" << "FROM T_SYOHIN WHERE SYOHIN_CD";
    }
    void newConnectionLosesAnAnswer()
    {
        QFETCH(QString, what);
        QFETCH(QString, moment);
        Env env;
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        const QString closed = env.dm.tenpo("Z");
        std::unique_ptr<TF_tenpo> list;
        std::unique_ptr<TRecordEditor> ed;
        std::unique_ptr<TF_nippo> calendar;
        QString action = "登録";
        QString done;   // counts the rows the action changes: one more once it is done (a delete: as many)
        if (what == "holiday") {
            action = "更新";
            F_nippo = new TF_nippo(nullptr);
            calendar.reset(F_nippo);
            calendar->Show();
            calendar->Activated();
            const QPoint cell = calendar->CellOf(3);
            calendar->SelectCell(cell.x(), cell.y());
            done = "SELECT COUNT(*) FROM T_KYUJITSU WHERE KYUJITSU_DATE = '2014-11-03'";
        } else if (what == "store delete") {
            action = "削除";
            F_tenpo = new TF_tenpo(nullptr);
            list.reset(F_tenpo);
            F_tenpo->Show();
            F_tenpo->Activated();
            QVERIFY(env.dm.m->CDS_Q_TENPO.locate("TENPO_ID", closed));
            done = QString("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_ID <> '%1'").arg(closed);
        } else if (what == "store edit") {
            TF_tenpo_sub *s = openEditor(F_tenpo_sub, env.storeA, "A");
            enter(s->DBE_TENPO_NAME, "typed");
            ed.reset(s);
            done = "SELECT COUNT(*) FROM T_TENPO WHERE TENPO_NAME = 'typed'";
        } else {
            TF_syohin_sub *s = openEditor(F_syohin_sub, env.prodP, "P");
            enter(s->DBE_SYOHIN_NAME, "typed");
            ed.reset(s);
            done = "SELECT COUNT(*) FROM T_SYOHIN WHERE SYOHIN_NAME = 'typed'";
        }
        const int before = check->scalar(done).toInt();
        const auto act = [&] {
            env.prompts.clear();
            if (ed) {
                ed->A_COMMITExecute();
                return env.prompts.texts();
            }
            if (calendar) {
                calendar->A_KYUJITSUExecute();
                return env.prompts.texts();
            }
            env.prompts.answer(Prompter::AnswerYes);
            F_tenpo->DeleteScope(true);
            QStringList said = env.prompts.texts();
            if (!said.isEmpty() && said[0] == "選択しているデータを削除してよろしいですか？") said.removeFirst();
            return said;
        };

        m_relay->cut();
        auto once = std::make_shared<bool>(false);
        Connection::setStatementHook([this, moment, once](const QString &sql) {
            if (*once || !sql.contains(moment)) return;
            *once = true;
            m_relay->loseNextAnswer();
        });
        const QStringList said = act();
        Connection::setStatementHook({});
        QVERIFY(*once);
        QVERIFY2(said.size() == 1, qPrintable(said.join("\n---\n")));
        const QString &t = said[0];
        QVERIFY2(t.startsWith(QString("データベースサーバとの接続が切れました。%1は行われていません。").arg(action)), qPrintable(t));
        QVERIFY2(t.count("接続が切れ") == 1, qPrintable(t));
        QVERIFY2(!t.contains("次の操作のときに") && !t.contains("接続し直すことができませんでした"), qPrintable(t));
        QVERIFY2(!t.contains("Could not") && !t.contains("Unable to"), qPrintable(t));
        // The engine's reason, below the program's words.
        QVERIFY2(t.section("\n\n", 1).contains("the connection"), qPrintable(t));
        QCOMPARE(check->scalar(done).toInt(), before);
        if (ed) QVERIFY(ed->isVisible() && !ed->COMMIT_FLG);
        else if (!calendar) QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_ID = ?", {closed}).toInt(), 1);

        QCOMPARE(act(), QStringList());
        QCOMPARE(check->scalar(done).toInt(), what == "store delete" ? before : before + 1);
        if (what == "store delete") {
            QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_ID = ?", {closed}).toInt(), 0);
        } else if (ed) {
            QVERIFY(ed->COMMIT_FLG);
        }
        calendar.reset();
        F_nippo = nullptr;
    }

    // The calendar's holiday (F6) whose commit's answer is lost: the day
    // becomes what the clerk asked for, and an F6 repeated after a "not
    // known" asks for the same again instead of taking it back.
    void holidayWhoseAnswerIsLost_data()
    {
        QTest::addColumn<bool>("holiday");   // what the day is to become
        QTest::addColumn<bool>("away");
        for (const bool holiday : {true, false})
            for (const bool away : {false, true})
                QTest::addRow("%s, server %s", holiday ? "to a holiday" : "to a working day", away ? "away after" : "back at once")
                    << holiday << away;
    }
    void holidayWhoseAnswerIsLost()
    {
        QFETCH(bool, holiday);
        QFETCH(bool, away);
        Env env;
        const QDate day(2014, 11, 3);
        if (!holiday) QVERIFY(env.dm.m->KYUJITSU_UPDATE({}, day));
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        F_nippo = new TF_nippo(nullptr);
        std::unique_ptr<TF_nippo> w(F_nippo);
        w->Show();
        w->Activated();
        const QPoint cell = w->CellOf(day.day());
        w->SelectCell(cell.x(), cell.y());
        QCOMPARE(w->HolidayAt(cell.x(), cell.y()), !holiday);
        const QVariant lostAttachment = attachment(env.dm);
        const auto marked = [&] {
            return check->scalar("SELECT COUNT(*) FROM T_KYUJITSU WHERE KYUJITSU_DATE = ? AND TENPO_ID IS NULL", {day}).toInt();
        };

        loseCommitAnswer(away);
        w->A_KYUJITSUExecute();
        Connection::setStatementHook({});
        QStringList said = env.prompts.texts();
        QVERIFY2(!said.isEmpty(), "nothing told");
        if (away) {
            QVERIFY2(said[0].startsWith("更新の終わりにデータベースサーバとの接続が切れたため、"), qPrintable(said.join("\n---\n")));
            QCOMPARE(said.size(), 1);
            // F6 again once the server answers: the same change, not its undoing.
            m_relay->setDown(false);
            env.prompts.clear();
            w->A_KYUJITSUExecute();
            QCOMPARE(env.prompts.texts(), QStringList());
        } else if (marked() == int(holiday)) {
            qInfo("the commit went in");
            QCOMPARE(said, QStringList{"更新の終わりにデータベースサーバとの接続が切れましたが、接続し直して確かめたところ、"
                                       "更新は完了していました。"});
        } else {
            qInfo("the commit did not go in");
            QVERIFY2(said[0].startsWith("データベースサーバとの接続が切れました。更新は行われていません。"), qPrintable(said[0]));
            env.prompts.clear();
            w->A_KYUJITSUExecute();
            QCOMPARE(env.prompts.texts(), QStringList());
        }
        QCOMPARE(marked(), int(holiday));
        QCOMPARE(w->HolidayAt(cell.x(), cell.y()), holiday);
        QVERIFY(!kept(*check, lostAttachment));
        F_nippo = nullptr;
    }

    // A delete while the server is away says so (not "削除エラー"), and one
    // whose commit's answer is lost is found out: done, or not known and
    // then done by the repeat, which deletes nothing more.
    void deleteWithLostConnection_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("server away") << "away";
        QTest::newRow("answer lost, server back at once") << "answer";
        QTest::newRow("answer lost, server away after") << "answer, away";
    }
    void deleteWithLostConnection()
    {
        QFETCH(QString, when);
        Env env;
        const QString keep = env.dm.uriage(env.prodP, env.klass, env.group);
        const auto check = env.dm.db.openAnother("check");
        throughRelay(env.dm);
        TDM_db_m &m = *env.dm.m;
        const auto left = [&] { return check->scalar("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_ID = ?", {env.revenueId}).toInt(); };

        if (when == "away") {
            serverAway();
        } else {
            loseCommitAnswer(when.contains("away"));
        }
        const bool ok = m.URIAGE_DELETE("URIAGE_ID = ?", {env.revenueId});
        Connection::setStatementHook({});
        const QString said = m.FailureText("削除エラーが発生しました。");
        if (when == "away") {
            QVERIFY(!ok);
            QCOMPARE(m.LAST_LOST, TDM_db_m::LostOutcome::NotDone);
            QVERIFY2(said.startsWith("データベースサーバとの接続が切れました。削除は行われていません。"), qPrintable(said));
            QCOMPARE(left(), 1);
        } else if (when == "answer") {
            QCOMPARE(ok, left() == 0);
            if (ok) {
                QCOMPARE(m.LAST_LOST, TDM_db_m::LostOutcome::Done);
                QCOMPARE(m.LAST_DELETED, 1);
                QVERIFY(m.LostButDoneText().startsWith("削除の終わりに"));
            }
        } else {
            QVERIFY(!ok);
            QCOMPARE(m.LAST_LOST, TDM_db_m::LostOutcome::Unknown);
            QVERIFY2(said.startsWith("削除の終わりにデータベースサーバとの接続が切れたため、"), qPrintable(said));
        }
        m_relay->setDown(false);
        QVERIFY(m.URIAGE_DELETE("URIAGE_ID = ?", {env.revenueId}));
        QCOMPARE(m.LAST_LOST, TDM_db_m::LostOutcome::None);
        QCOMPARE(left(), 0);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_ID = ?", {keep}).toInt(), 1);
    }
};

QTEST_MAIN(TestLostSaves)
#include "tst_lostsaves.moc"
