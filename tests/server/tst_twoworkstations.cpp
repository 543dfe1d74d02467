// Two workstations on one database through the tests' Firebird server on the
// loopback address, each with its own attachment: one code is one record
// whatever the timing, an import never books a record to one of two masters
// that share a code, and two revenue imports never run at once.
//
// "At the same moment" is made certain, not timed: the other workstation
// keeps its transaction open until this one's statement is seen waiting for
// it in the engine's monitoring tables.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QSysInfo>
#include <QtTest>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../masters/MasterTestEnv.h"
#include "ImportColumns.h"
#include "core/DbControls.h"
#include "records/ImportEngine.h"
#include "masters/Fclass_sub.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fsyohin_sub.h"
#include "masters/Ftenpo_sub.h"

namespace {

QByteArray sjis(const QString &s)
{
    QStringEncoder e("Shift_JIS");
    return e.encode(s);
}

// One master as the tests drive it.
struct Master {
    QString table, idColumn, codeColumn, nameColumn, procedure, kind;
    QString parentColumn;   // the editor's parent field and the import's parent code column
};

Master master(const QString &table)
{
    if (table == "T_TENPO") return {table, "TENPO_ID", "TENPO_CD", "TENPO_NAME", "STR_GET_TENPO_ID", "店舗", {}};
    if (table == "T_CLASS") return {table, "CLASS_ID", "CLASS_CD", "CLASS_NAME", "STR_GET_CLASS_ID", "大分類", {}};
    if (table == "T_GROUP") return {table, "GROUP_ID", "GROUP_CD", "GROUP_NAME", "STR_GET_GROUP_ID", "小分類", "CLASS_CD"};
    return {table, "SYOHIN_ID", "SYOHIN_CD", "SYOHIN_NAME", "STR_GET_SYOHIN_ID", "商品", "GROUP_CD"};
}

TRecordEditor *newEditor(const QString &table)
{
    TRecordEditor *ed = nullptr;
    if (table == "T_TENPO") ed = F_tenpo_sub = new TF_tenpo_sub;
    else if (table == "T_CLASS") ed = F_class_sub = new TF_class_sub;
    else if (table == "T_GROUP") ed = F_group_sub = new TF_group_sub;
    else ed = F_syohin_sub = new TF_syohin_sub;
    ed->NEW_FLG = true;
    ed->show();
    return ed;
}

// A category tree for the masters that need a parent: major category C1,
// minor category G1 under it.
struct Parents {
    QString classId, groupId;
};

// What another workstation's save or master import does on the database:
// lock the master's codes, then write a record with the code.
void registerCode(Connection &b, const Master &m, const Parents &p, const QString &code, const QString &name)
{
    LockMasterCodes(b, m.table);
    if (MasterCodeHolders(b, m.table, code) > 0) throw DbError("taken");
    QStringList cols{m.idColumn, m.codeColumn, m.nameColumn};
    QVariantList values{b.nextId(m.procedure), code, name};
    if (m.table == "T_GROUP" || m.table == "T_SYOHIN") {
        cols << "CLASS_ID";
        values << p.classId;
    }
    if (m.table == "T_SYOHIN") {
        cols << "GROUP_ID";
        values << p.groupId;
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    b.exec(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(m.table, cols.join(", "), marks.join(", ")), values);
}

// A main data module and a lookup module of a workstation of its own, made
// on the calling thread; the program's globals stay with the first ones.
struct OwnModules {
    std::unique_ptr<TDM_db_m> m;
    std::unique_ptr<TDM_db_lookup> lookup;
    OwnModules(const QString &path, const QString &name)
    {
        TDM_db_m *firstM = DM_db_m;
        TDM_db_lookup *firstLookup = DM_db_lookup;
        m = std::make_unique<TDM_db_m>();
        m->SQLC_DB.setName(name);
        lookup = std::make_unique<TDM_db_lookup>();
        DM_db_m = firstM;
        DM_db_lookup = firstLookup;
        if (firstM) firstM->linkLookups(firstLookup);
        m->SQLC_DB.setDatabaseText(QStringLiteral("127.0.0.1:") + path);
        m->SQLC_DB.open();
    }
};

// Workstation B's import on a thread of its own with an attachment of
// its own, its transaction held open after its first record until the
// clerk's action on this workstation has ended, or, where the action must
// wait for B, until a statement of this workstation's attachment
// containing `waitingFor` is seen running in the engine's monitoring.
// Bounded by a minute, so that an action that waits for B although it
// should not does not hold the test forever: heldTooLong then tells.
struct HeldImport {
    ImportResult result;
    QString error;
    std::atomic<bool> inside = false, actionDone = false, heldTooLong = false;
    std::thread thread;
    void start(const QString &path, const QString &kind, const QStringList &columns, const QString &file,
               const QVariant &attachmentA, const QString &waitingFor)
    {
        thread = std::thread([=, this] {
            try {
                OwnModules ws(path, "WS_B");
                TImportEngine e(*ws.m, *ws.lookup);
                e.kind = kind;
                e.path = file;
                e.mapping = MapImportColumns(ws.m->SQLC_DB, kind, columns);
                e.overwrite = true;
                e.onProgress = [&](qint64 n) {
                    if (n != 1) return true;
                    Connection monitor("WS_B_monitor");
                    monitor.setDatabaseText(ws.m->SQLC_DB.databaseText());
                    monitor.open();
                    inside = true;
                    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (!actionDone) {
                        if (std::chrono::steady_clock::now() > until) {
                            heldTooLong = true;
                            break;
                        }
                        if (!waitingFor.isEmpty()
                            && monitor.scalar("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                           "AND MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT CONTAINING ?",
                                           {attachmentA, waitingFor})
                                .toInt()
                            > 0)
                            break;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    return true;
                };
                result = e.run();
            } catch (const DbError &x) {
                error = x.text();
            }
            inside = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!inside && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void finish()
    {
        actionDone = true;
        if (thread.joinable()) thread.join();
    }
    ~HeldImport() { finish(); }
};

} // namespace

class TestTwoWorkstations : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QString &text)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        f.write(sjis(text));
        return p;
    }

    static Parents makeParents(DataModules &dm)
    {
        Parents p;
        p.classId = dm.klass("C1");
        p.groupId = dm.group("G1", p.classId);
        dm.lookup->Master_Refresh();
        return p;
    }

    // A master import of one record: the code, a name and the parent's code.
    ImportResult importMaster(DataModules &dm, const Master &m, const QString &code, const QString &name, bool overwrite)
    {
        QStringList cols{m.codeColumn, m.nameColumn};
        QString line = code + "," + name;
        if (!m.parentColumn.isEmpty()) {
            cols << m.parentColumn;
            line += m.parentColumn == "CLASS_CD" ? ",C1" : ",G1";
        }
        TImportEngine e(*dm.m, *dm.lookup);
        e.kind = m.kind;
        e.path = write("master.csv", cols.join(",") + "\r\n" + line + "\r\n");
        e.mapping = MapImportColumns(dm.c(), e.kind, cols);
        e.overwrite = overwrite;
        return e.run();
    }

    static QString revenueFile() { return QStringLiteral("TENPO_CD,URIAGE_DATE,SYOHIN_CD,SU,TANKA,BIKOU\r\n"); }

    static ImportResult importRevenue(TDM_db_m &m, TDM_db_lookup &lookup, const QString &path,
                                      std::function<bool(qint64)> progress = {})
    {
        TImportEngine e(m, lookup);
        e.kind = ImportKinds::Uriage;
        e.path = path;
        e.mapping = MapImportColumns(m.SQLC_DB, e.kind, {"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA", "BIKOU"});
        e.onProgress = std::move(progress);
        return e.run();
    }

    // Workstation B's revenue import of `file` on a thread of its own, with
    // an attachment of its own (`first` runs on that thread before it),
    // started while another import holds its transaction open: refused, it
    // ends at once. wait() waits for that, at most half a minute; one that
    // waits for the other import instead is let go when that one ends, and
    // the checks find it was not refused. The destructor joins the thread.
    struct OtherImport {
        ImportResult result;
        QString error;
        std::atomic<bool> done = false;
        std::thread thread;
        void start(const QString &path, const QString &file, std::function<void()> first = {})
        {
            thread = std::thread([this, path, file, first] {
                try {
                    if (first) first();
                    OwnModules ws(path, "WS_B");
                    result = importRevenue(*ws.m, *ws.lookup, file);
                } catch (const DbError &e) {
                    error = e.text();
                }
                done = true;
            });
        }
        void wait()
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ~OtherImport()
        {
            if (thread.joinable()) thread.join();
        }
    };

    static QString lastText(const ImportResult &r) { return r.messages.isEmpty() ? QString() : r.messages.last().text; }

    // A data row on the embedded engine: the other rows' route comes back
    // however it ends.
    struct ServerRouteBack {
        ~ServerRouteBack() { TestServer::instance().route(); }
    };

    static QString refusedText()
    {
        return QStringLiteral("他の端末で売上データのインポートを実行中のため、インポートできません。\r\n"
                              "他の端末のインポートが終わってから、もう一度実行してください。");
    }

    // A revenue file of `rows` records for the stores S1, S2 and product
    // P1, each record's remark `tag`.
    QString revenueRecords(const QString &tag, int rows, const QString &badLine = {})
    {
        QString text = revenueFile();
        for (int i = 0; i < rows; ++i)
            text += QString("S%1,2014/11/%2,P1,1,100,%3\r\n").arg(1 + i % 2).arg(10 + i).arg(tag);
        return write(tag + ".csv", text + badLine);
    }

    // The revenue records by remark.
    static QHash<QString, int> recordsByRemark(DataModules &dm)
    {
        QHash<QString, int> n;
        Query q = dm.c().exec("SELECT BIKOU, COUNT(*) FROM T_URIAGE GROUP BY BIKOU");
        while (q.next()) n.insert(q.value(0).toString(), q.value(1).toInt());
        return n;
    }

    static int inactiveRevenueIndexes(DataModules &dm)
    {
        return dm.value("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'T_URIAGE' "
                        "AND COALESCE(RDB$INDEX_INACTIVE, 0) <> 0")
            .toInt();
    }

    static void storesAndProduct(DataModules &dm)
    {
        dm.tenpo("S1");
        dm.tenpo("S2");
        const QString c1 = dm.klass("C1");
        dm.syohin("P1", c1, dm.group("G1", c1));
        dm.lookup->Master_Refresh();
    }

    // Rows of the masters and the revenue records.
    static QList<int> counts(DataModules &dm)
    {
        QList<int> n;
        for (const char *t : {"T_TENPO", "T_CLASS", "T_GROUP", "T_SYOHIN", "T_URIAGE"})
            n << dm.value(QString("SELECT COUNT(*) FROM %1").arg(t)).toInt();
        return n;
    }

private slots:
    void initTestCase()
    {
        const QString problem = TestServer::UseForTests();
        if (!problem.isEmpty()) QFAIL(qPrintable(problem));
    }
    void cleanupTestCase() { Connection::useEmbeddedEngine(); }

    // The other workstation registers a record with code "7" and holds its
    // transaction until this one's save or import waits for its codes lock;
    // then it commits. This one comes second: its editor shows the
    // duplicate message and saves nothing; its import finds the code taken
    // and skips the record (or overwrites the other's, as told). Either way
    // one record holds the code.
    void oneCodeIsOneRecord_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("path");   // "editor", "import", "import, overwrite"
        for (const char *t : {"T_TENPO", "T_CLASS", "T_GROUP", "T_SYOHIN"})
            for (const char *p : {"editor", "import", "import, overwrite"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(t, p))) << QString(t) << QString(p);
    }
    void oneCodeIsOneRecord()
    {
        QFETCH(QString, table);
        QFETCH(QString, path);
        const Master m = master(table);
        MasterEnv env;
        DataModules &dm = env.dm;
        const Parents parents = makeParents(dm);
        TRecordEditor *ed = nullptr;
        if (path == "editor") {
            // Typed and checked before the other workstation saves.
            ed = newEditor(table);
            typeText(ed->CodeEdit(), "7");
            typeText(qobject_cast<QLineEdit *>(ed->FieldWidget(m.nameColumn)), "こちら");
            if (QWidget *w = ed->FieldWidget(table == "T_GROUP" ? "CLASS_ID" : "GROUP_ID"); w && !m.parentColumn.isEmpty()) {
                typeText(qobject_cast<QLineEdit *>(w), m.parentColumn == "CLASS_CD" ? "C1" : "G1");
                QTest::keyClick(w, Qt::Key_Return);
            }
        }

        OtherWorkstation other;
        other.startUntilWaitedFor(dm.db, [&](Connection &b) { registerCode(b, m, parents, "7", "あちら"); }, "T_COLUMN");
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QString expectedName = "あちら";
        if (ed) {
            ed->A_COMMITExecute();
            QCOMPARE(env.prompts.texts(), QStringList{"No： 7 はすでに登録されています。"});
            QVERIFY(!ed->COMMIT_FLG);
            QVERIFY(ed->isVisible());
            QCOMPARE(ed->focusWidget(), ed->CodeEdit());
            delete ed;
        } else {
            const bool overwrite = path.endsWith("overwrite");
            const ImportResult r = importMaster(dm, m, "7", "こちら", overwrite);
            QVERIFY2(r.status == ImportResult::Committed, qPrintable(lastText(r)));
            if (overwrite) expectedName = "こちら";
        }
        other.finish();
        QVERIFY(other.committed());
        QCOMPARE(dm.value(QString("SELECT COUNT(*) FROM %1 WHERE %2 = '7'").arg(m.table, m.codeColumn)).toInt(), 1);
        QCOMPARE(dm.value(QString("SELECT %1 FROM %2 WHERE %3 = '7'").arg(m.nameColumn, m.table, m.codeColumn)).toString(),
                 expectedName);
    }

    // The company's words rename the import catalogue's captions, among
    // them the rows that are the stores' and products' code locks. While
    // another workstation holds one (saving a new store), the company save
    // waits for it and then goes through, instead of failing.
    void companySaveWaitsForACodeLock()
    {
        DataModules dm;
        const Parents parents = makeParents(dm);
        dm.m->openBuffer(dm.m->CDS_KAISYA);
        dm.m->CDS_KAISYA.edit();
        dm.m->CDS_KAISYA.fieldByName("TENPO_NAME").setValue("売場");
        dm.m->CDS_KAISYA.post();
        OtherWorkstation other;
        other.startUntilWaitedFor(dm.db, [&](Connection &b) { registerCode(b, master("T_TENPO"), parents, "7", "新店"); },
                                  "T_COLUMN");
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(dm.m->KAISYA_COMMIT(), qPrintable(dm.m->LAST_ERROR));
        other.finish();
        QVERIFY(other.committed());
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_COLUMN WHERE COL_CAPTION = '売場コードNo'").toInt(), 2);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_CD = '7'").toInt(), 1);
    }

    // A database that took a code twice before codes were locked: an import
    // that meets the code refuses the record, naming the code and the line,
    // instead of booking it to one of the two; nothing of the file goes in.
    void importRefusesACodeHeldTwice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("twice");     // the table holding the code twice
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("caption");   // of the file's column that names it
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("revenue, store") << "売上" << "T_TENPO" << "S1" << "店舗コードNo" << false;
        QTest::newRow("revenue, product") << "売上" << "T_SYOHIN" << "P1" << "商品コードNo" << false;
        QTest::newRow("minor categories, their major category") << "小分類" << "T_CLASS" << "C1" << "大分類コードNo" << false;
        QTest::newRow("products, their minor category") << "商品" << "T_GROUP" << "G1" << "小分類コードNo" << false;
        QTest::newRow("stores, the store itself, overwrite") << "店舗" << "T_TENPO" << "S1" << "店舗コードNo" << true;
        QTest::newRow("products, the product itself, skip") << "商品" << "T_SYOHIN" << "P1" << "商品コードNo" << false;
    }
    void importRefusesACodeHeldTwice()
    {
        QFETCH(QString, kind);
        QFETCH(QString, twice);
        QFETCH(QString, code);
        QFETCH(QString, caption);
        QFETCH(bool, overwrite);
        DataModules dm;
        ScriptedPrompter prompts;
        const QString c1 = dm.klass("C1");
        dm.klass("C2");
        const QString g1 = dm.group("G1", c1);
        dm.group("G2", c1);
        dm.syohin("P1", c1, g1);
        dm.syohin("P9", c1, g1);
        dm.tenpo("S1");
        dm.tenpo("S2");
        // The second holder of the code.
        if (twice == "T_TENPO") dm.tenpo(code);
        if (twice == "T_SYOHIN") dm.syohin(code, c1, g1);
        if (twice == "T_CLASS") dm.klass(code);
        if (twice == "T_GROUP") dm.group(code, c1);
        dm.lookup->Master_Refresh();

        // Line 1 names nothing held twice, line 2 does.
        QStringList cols;
        QString lines;
        if (kind == "売上") {
            cols = QStringList{"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA", "BIKOU"};
            lines = twice == "T_TENPO" ? "S2,2014/11/29,P1,1,100,\r\nS1,2014/11/30,P1,1,100,\r\n"
                                       : "S2,2014/11/29,P9,1,100,\r\nS2,2014/11/30,P1,1,100,\r\n";
        } else if (kind == "店舗") {
            cols = QStringList{"TENPO_CD", "TENPO_NAME"};
            lines = "S3,三号店\r\nS1,一号店\r\n";
        } else if (kind == "小分類") {
            cols = QStringList{"GROUP_CD", "GROUP_NAME", "CLASS_CD"};
            lines = "G8,八,C2\r\nG9,九,C1\r\n";
        } else {
            cols = QStringList{"SYOHIN_CD", "SYOHIN_NAME", "GROUP_CD"};
            lines = twice == "T_GROUP" ? "P8,八,G2\r\nP7,七,G1\r\n" : "P8,八,G1\r\nP1,一,G1\r\n";
        }
        TImportEngine e(*dm.m, *dm.lookup);
        e.kind = kind;
        e.path = write("twice.csv", cols.join(",") + "\r\n" + lines);
        e.mapping = MapImportColumns(dm.c(), kind, cols);
        e.overwrite = overwrite;
        const QList<int> before = counts(dm);
        const ImportResult r = e.run();

        QCOMPARE(r.status, ImportResult::Failed);
        QCOMPARE(r.messages.size(), 2);
        QCOMPARE(r.messages[0].text, QString("コードNo '%1' は2件のデータに登録されているため、どのデータか決められません。").arg(code));
        QCOMPARE(r.messages[1].text, QString("2行　%1のデータを読込めません。\r\n\r\nデータ：　%2").arg(caption, code));
        // Nothing of the file went in, nothing was overwritten.
        QCOMPARE(counts(dm), before);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_NAME = '一号店'").toInt(), 0);
    }

    // Workstation A's revenue import is under way (its transaction open
    // after its first record) when workstation B starts one: B is refused
    // at once with the message that another workstation is importing, and
    // nothing of its file goes in; A's file goes in whole.
    void secondRevenueImportIsRefusedAtOnce()
    {
        DataModules dm;
        storesAndProduct(dm);
        const QString fileA = write("a.csv", revenueFile() + "S1,2014/11/28,P1,1,100,A\r\nS1,2014/11/29,P1,1,100,A\r\n"
                                                             "S2,2014/11/30,P1,1,100,A\r\n");
        const QString fileB = write("b.csv", revenueFile() + "S2,2014/11/01,P1,2,100,B\r\nS2,2014/11/02,P1,2,100,B\r\n");
        const QString path = dm.db.path();

        OtherImport b;
        const ImportResult a = importRevenue(*dm.m, *dm.lookup, fileA, [&](qint64 n) {
            if (n != 1) return true;
            b.start(path, fileB);
            b.wait();
            return true;
        });
        if (b.thread.joinable()) b.thread.join();
        QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
        QVERIFY2(a.status == ImportResult::Committed, qPrintable(lastText(a)));
        QCOMPARE(b.result.status, ImportResult::Busy);
        QVERIFY2(lastText(b.result).startsWith(refusedText()), qPrintable(lastText(b.result)));
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'A'").toInt(), 3);
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 3);
        QCOMPARE(inactiveRevenueIndexes(dm), 0);

        // Once A has ended, B's file goes in.
        TDM_db_lookup &lookup = *dm.lookup;
        const ImportResult again = importRevenue(*dm.m, lookup, fileB);
        QVERIFY2(again.status == ImportResult::Committed, qPrintable(lastText(again)));
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 5);
    }

    // A workstation that goes dark in the middle of its revenue import holds
    // it until the server drops its attachment. Meanwhile the refusal names
    // it after its two lines as the engine tells it: its address and
    // computer, its program with the process number, and when its hold
    // began. The embedded engine tells none but the start: the holder's own
    // mark names the computer and the program. A program that holds the
    // reservation without the mark (another program, an earlier version) is
    // named as one that may hold it. When the engine's monitoring cannot be
    // read the refusal names no one; an import that is not refused never
    // reads it.
    void refusalNamesTheHolder_data()
    {
        QTest::addColumn<QString>("holder");      // "import": this program's import; "isql": a reservation without the mark
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("monitoring");     // the refused workstation can read the engine's monitoring
        QTest::newRow("through the server") << "import" << false << true;
        QTest::newRow("embedded engine") << "import" << true << true;
        QTest::newRow("a program that does not mark it") << "isql" << false << true;
        QTest::newRow("monitoring cannot be read") << "import" << false << false;
    }
    void refusalNamesTheHolder()
    {
        QFETCH(QString, holder);
        QFETCH(bool, embedded);
        QFETCH(bool, monitoring);
        ServerRouteBack routeBack;
        if (embedded) Connection::useEmbeddedEngine();
        DataModules dm;
        storesAndProduct(dm);
        const QString fileA = revenueRecords("A", 2), fileB = revenueRecords("B", 2);
        const QString path = dm.db.path();
        Connection check("check");
        dm.db.connect(check);

        // What the engine tells of the holder: its attachment and the start
        // of its transaction that does not wait (the reservation).
        auto expected = [&](const QVariant &attachment) -> QString {
            Query q = check.exec("SELECT A.MON$REMOTE_PROTOCOL, A.MON$REMOTE_ADDRESS, A.MON$REMOTE_HOST, "
                                     "A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID, T.MON$TIMESTAMP "
                                     "FROM MON$ATTACHMENTS A JOIN MON$TRANSACTIONS T ON T.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                                     "WHERE A.MON$ATTACHMENT_ID = ? AND T.MON$LOCK_TIMEOUT = 0",
                                     {attachment});
            if (!q.next()) return "the engine shows no reservation of attachment " + attachment.toString();
            const QString since = q.value(5).toDateTime().toString("yyyy/MM/dd hh:mm:ss");
            const QString heading = holder == "import" ? "インポート中の端末：　" : "インポート中と思われる端末：　";
            if (embedded) {
                for (int i = 0; i < 5; ++i)
                    if (!q.value(i).isNull()) return "the embedded engine tells " + q.value(i).toString();
                return QString("%1このコンピュータ（%2）\r\nプログラム：　%3（プロセス番号 %4）\r\n開始：　%5")
                    .arg(heading, QSysInfo::machineHostName(), QCoreApplication::applicationFilePath())
                    .arg(QCoreApplication::applicationPid())
                    .arg(since);
            }
            const QString address = q.value(1).toString().trimmed();   // "address/port"
            const QString host = q.value(2).toString().trimmed();
            if (host.isEmpty()) return "the engine tells no host name";
            return QString("%1%2（%3）\r\nプログラム：　%4（プロセス番号 %5）\r\n開始：　%6")
                .arg(heading, address.left(address.lastIndexOf('/')), host, q.value(3).toString().trimmed())
                .arg(q.value(4).toLongLong())
                .arg(since);
        };

        OtherImport b;
        auto startB = [&] {
            b.start(path, fileB, [monitoring] {
                if (!monitoring)
                    Connection::setStatementHook([](const QString &sql) {
                        if (sql.contains("MON$")) throw DbError("monitoring unavailable");
                    });
            });
            b.wait();
        };
        QString holderText;
        if (holder == "import") {
            const QVariant attachmentA = dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
            // A reads no monitoring table: it is not refused.
            bool aReadMonitoring = false;
            Connection::setStatementHook([&](const QString &sql) { aReadMonitoring |= sql.contains("MON$CONTEXT_VARIABLES"); });
            const ImportResult a = importRevenue(*dm.m, *dm.lookup, fileA, [&](qint64 n) {
                if (n != 1) return true;
                holderText = expected(attachmentA);
                startB();
                return true;
            });
            Connection::setStatementHook({});
            QVERIFY2(a.status == ImportResult::Committed, qPrintable(lastText(a)));
            QVERIFY(!aReadMonitoring);
        } else {
            // Another program holds the reservation in a transaction of its
            // own, until its input ends.
            QProcess isql;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ISC_USER", "SYSDBA");
            env.insert("ISC_PASSWORD", QString::fromUtf8(TestServer::instance().password()));
            isql.setProcessEnvironment(env);
            const QString program = QStandardPaths::findExecutable("isql-fb");
            QVERIFY2(!program.isEmpty(), "isql-fb is not installed");
            isql.start(program, {"-q", QString("127.0.0.1/%1:%2").arg(TestServer::instance().port()).arg(path)});
            QVERIFY(isql.waitForStarted());
            isql.write("SET TRANSACTION READ WRITE NO WAIT READ COMMITTED RECORD_VERSION "
                       "RESERVING T_TMP FOR PROTECTED WRITE;\n");
            QVERIFY(isql.waitForBytesWritten());
            // Until the engine shows its reservation (bounded).
            QVariant attachment;
            for (int i = 0; i < 6000 && !attachment.isValid(); ++i) {
                attachment = check.scalar("SELECT A.MON$ATTACHMENT_ID FROM MON$ATTACHMENTS A "
                                          "JOIN MON$TRANSACTIONS T ON T.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                                          "WHERE A.MON$REMOTE_PID = ? AND T.MON$LOCK_TIMEOUT = 0",
                                          {isql.processId()});
                if (!attachment.isValid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            QVERIFY2(attachment.isValid(), qPrintable(QString::fromLocal8Bit(isql.readAllStandardError())));
            holderText = expected(attachment);
            startB();
            isql.closeWriteChannel();
            if (!isql.waitForFinished(30000)) isql.kill();
        }
        if (b.thread.joinable()) b.thread.join();
        QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
        QCOMPARE(b.result.status, ImportResult::Busy);
        QCOMPARE(lastText(b.result), monitoring ? refusedText() + "\r\n\r\n" + holderText : refusedText());
        QCOMPARE(check.scalar("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'B'").toInt(), 0);
    }

    // Two workstations begin a revenue import at the same instant, round
    // after round: each on a thread of its own with its own attachment, the
    // two released together by one barrier. In every round exactly one file
    // goes in whole, and the other import is refused with the message and
    // adds nothing. The import that goes in stays open after its first
    // record until the other one has ended, so the two certainly overlap; an
    // import that waited for the other instead of being refused would hold
    // both up, which the bounded wait reports.
    void importsStartedTogether_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::newRow("through the server") << false;
        QTest::newRow("embedded engine") << true;
    }
    void importsStartedTogether()
    {
        QFETCH(bool, embedded);
        ServerRouteBack routeBack;
        if (embedded) Connection::useEmbeddedEngine();
        DataModules dm;
        storesAndProduct(dm);
        constexpr int rounds = 30, rows = 3;
        auto tag = [](int w, int r) { return QString("%1-%2").arg(w == 0 ? "A" : "B").arg(r); };
        QStringList files[2];
        for (int w = 0; w < 2; ++w)
            for (int r = 0; r < rounds; ++r) files[w] << revenueRecords(tag(w, r), rows);

        ImportResult results[2][rounds];
        QString errors[2];
        std::mutex mutex;
        std::condition_variable changed;
        int inside[rounds] = {}, ended[rounds] = {};
        bool heldUp[rounds] = {};
        bool stop = false;   // after a round held up: the rest is not run
        std::barrier together(2);
        const QString path = dm.db.path();
        auto workstation = [&](int w) {
            std::unique_ptr<OwnModules> ws;
            try {
                ws = std::make_unique<OwnModules>(path, QString("WS_%1").arg(w));
            } catch (const DbError &e) {
                errors[w] = e.text();
            }
            for (int r = 0; r < rounds; ++r) {
                together.arrive_and_wait();
                bool run = false;
                {
                    std::lock_guard<std::mutex> l(mutex);
                    run = ws && !stop;
                }
                if (run)
                    results[w][r] = importRevenue(*ws->m, *ws->lookup, files[w][r], [&, r](qint64 n) {
                        if (n != 1) return true;
                        std::unique_lock<std::mutex> l(mutex);
                        ++inside[r];
                        changed.notify_all();
                        if (!changed.wait_for(l, std::chrono::seconds(30), [&] { return ended[r] > 0 || inside[r] > 1; }))
                            heldUp[r] = stop = true;
                        return true;
                    });
                std::lock_guard<std::mutex> l(mutex);
                ++ended[r];
                changed.notify_all();
            }
        };
        std::thread a(workstation, 0), b(workstation, 1);
        a.join();
        b.join();

        QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
        QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
        const QHash<QString, int> byRemark = recordsByRemark(dm);
        auto said = [&](const ImportResult &x) { return QString("status %1 \"%2\"").arg(int(x.status)).arg(lastText(x)); };
        for (int r = 0; r < rounds; ++r) {
            const QString round = QString("round %1: ").arg(r);
            QVERIFY2(!heldUp[r], qPrintable(round + "an import waited for the other instead of being refused"));
            const int in = results[0][r].status == ImportResult::Committed ? 0 : 1;
            const ImportResult &refused = results[1 - in][r];
            QVERIFY2(results[in][r].status == ImportResult::Committed && refused.status == ImportResult::Busy,
                     qPrintable(round + "A " + said(results[0][r]) + ", B " + said(results[1][r])));
            // The one that went in is named, as this process.
            const QString text = lastText(refused);
            QVERIFY2(text.startsWith(refusedText() + "\r\n\r\nインポート中の端末：　") && text.count("端末：") == 1
                         && text.contains(QString("（プロセス番号 %1）\r\n開始：　").arg(QCoreApplication::applicationPid())),
                     qPrintable(round + text));
            QCOMPARE(byRemark.value(tag(in, r)), rows);
            QCOMPARE(byRemark.value(tag(1 - in, r)), 0);
        }
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), rounds * rows);
        QCOMPARE(inactiveRevenueIndexes(dm), 0);
    }

    // However a revenue import ends, the lock goes with it: committed, a
    // record that cannot be read, cancelled, or its attachment dropped by
    // the server (a workstation that died). Another workstation's import
    // then goes in while the first one's program still runs; the dropped
    // one's import goes in while its program still holds the import open.
    void importLockEndsWithTheImport_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("status");   // how the first import ends
        QTest::newRow("committed") << "committed" << int(ImportResult::Committed);
        QTest::newRow("a record cannot be read") << "bad record" << int(ImportResult::Failed);
        QTest::newRow("cancelled") << "cancelled" << int(ImportResult::Cancelled);
        QTest::newRow("attachment dropped") << "dropped" << int(ImportResult::Failed);
    }
    void importLockEndsWithTheImport()
    {
        QFETCH(QString, end);
        QFETCH(int, status);
        DataModules dm;
        storesAndProduct(dm);
        const QString fileA = revenueRecords("A", 3, end == "bad record" ? "S1,2014/13/45,P1,1,100,A\r\n" : QString());
        const QString fileB = revenueRecords("B", 2);
        const QString path = dm.db.path();
        const QVariant attachmentA = dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        ImportResult b;
        auto importB = [&] {
            try {
                OwnModules ws(path, "WS_B");
                b = importRevenue(*ws.m, *ws.lookup, fileB);
            } catch (const DbError &e) {
                b.messages << ImportMessage{Prompter::Error, e.text()};
            }
        };
        const ImportResult a = importRevenue(*dm.m, *dm.lookup, fileA, [&](qint64 n) {
            if (n != 1) return true;
            if (end == "cancelled") return false;
            if (end == "dropped") {
                Connection server("server");
                dm.db.connect(server);
                server.execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {attachmentA});
                // The server ends the attachment on its own time: until it is
                // gone (bounded), its locks may still stand.
                QDeadlineTimer gone(30000);
                while (server.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {attachmentA}).toInt() > 0) {
                    if (gone.hasExpired()) {
                        b.messages << ImportMessage{Prompter::Error, "the server kept the dropped attachment for 30 s"};
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                importB();
            }
            return true;
        });
        QVERIFY2(int(a.status) == status, qPrintable(lastText(a)));
        if (end != "dropped") importB();
        QVERIFY2(b.status == ImportResult::Committed, qPrintable(lastText(b)));

        Connection check("check");
        dm.db.connect(check);
        QCOMPARE(check.scalar("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'B'").toInt(), 2);
        QCOMPARE(check.scalar("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'A'").toInt(), end == "committed" ? 3 : 0);
    }

    // Another workstation's revenue import runs (its transaction open) while
    // the clerk here edits the masters its records refer to, or adds a
    // revenue record. The import holds none of them: each save goes in at
    // once, and nothing is told as a conflict, before or after the import
    // commits. What would make the import's records wrong (a product or a
    // minor category moved, so that revenue records are rewritten; a
    // master deleted) is refused at once with the workstation that imports,
    // writes nothing and keeps what was typed; the same 登録 or delete once
    // the import has ended goes in. A real change is still told: a product
    // that the other workstation's product import overwrites meanwhile is a
    // conflict here, and that workstation's name stays. A master import
    // locks the categories its rows name: a rename of one waits for it and
    // then goes in, never told as a conflict nobody made.
    void saveWhileAnotherImports_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("import");       // "revenue", or "products" (overwriting)
        QTest::addColumn<QString>("waitingFor");   // the statement that waits for B; empty: none may
        QTest::addColumn<QString>("outcome");      // "in", "refused" or "conflict"
        QTest::newRow("product renamed") << "product renamed" << "revenue" << "" << "in";
        QTest::newRow("store renamed") << "store renamed" << "revenue" << "" << "in";
        QTest::newRow("major category renamed") << "major category renamed" << "revenue" << "" << "in";
        QTest::newRow("minor category renamed") << "minor category renamed" << "revenue" << "" << "in";
        QTest::newRow("revenue record added") << "revenue record added" << "revenue" << "" << "in";
        QTest::newRow("product moved") << "product moved" << "revenue" << "" << "refused";
        QTest::newRow("minor category moved") << "minor category moved" << "revenue" << "" << "refused";
        QTest::newRow("store deleted") << "store deleted" << "revenue" << "" << "refused";
        QTest::newRow("product deleted") << "product deleted" << "revenue" << "" << "refused";
        // The other's product import locks the minor categories its rows
        // name: the rename waits for it, and goes in once it has committed.
        QTest::newRow("minor category renamed while the other imports products")
            << "minor category renamed" << "products" << "UPDATE T_GROUP" << "in";
        QTest::newRow("product overwritten by the other's import") << "product renamed" << "products"
                                                                    << "UPDATE T_SYOHIN" << "conflict";
    }
    void saveWhileAnotherImports()
    {
        QFETCH(QString, action);
        QFETCH(QString, import);
        QFETCH(QString, waitingFor);
        QFETCH(QString, outcome);
        MasterEnv env;
        DataModules &dm = env.dm;
        const QString s1 = dm.tenpo("S1"), s2 = dm.tenpo("S2"), s3 = dm.tenpo("S3");
        const QString c1 = dm.klass("C1"), c2 = dm.klass("C2");
        const QString g1 = dm.group("G1", c1), g2 = dm.group("G2", c2);
        const QString p1 = dm.syohin("P1", c1, g1), p2 = dm.syohin("P2", c1, g1);
        dm.lookup->Master_Refresh();
        const QString file = import == "revenue"
                                 ? revenueRecords("B", 3)
                                 : write("products.csv", "SYOHIN_CD,SYOHIN_NAME,GROUP_CD\r\nP1,あちら,G1\r\nP9,新品,G1\r\n");
        const QStringList columns = import == "revenue"
                                        ? QStringList{"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA", "BIKOU"}
                                        : QStringList{"SYOHIN_CD", "SYOHIN_NAME", "GROUP_CD"};
        const QString kind = import == "revenue" ? ImportKinds::Uriage : ImportKinds::Syohin;

        // The clerk's action, and the record it writes as the database then holds it.
        TRecordEditor *ed = nullptr;
        std::function<bool()> act;
        QString stored;   // SQL: the written value, or (deletes) the rows left
        QString expected;
        auto edit = [&](TRecordEditor *e, const QString &field, const QString &text, bool enter) {
            ed = e;
            typeText(qobject_cast<QLineEdit *>(e->FieldWidget(field)), text);
            if (enter) QTest::keyClick(e->FieldWidget(field), Qt::Key_Return);
            act = [e] {
                e->A_COMMITExecute();
                return e->COMMIT_FLG;
            };
        };
        if (action == "product renamed") {
            edit(openEditor(F_syohin_sub, p1, "P1"), "SYOHIN_NAME", "こちら", false);
            stored = "SELECT SYOHIN_NAME FROM T_SYOHIN WHERE SYOHIN_ID = '" + p1 + "'";
            expected = "こちら";
        } else if (action == "store renamed") {
            edit(openEditor(F_tenpo_sub, s1, "S1"), "TENPO_NAME", "新店名", false);
            stored = "SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = '" + s1 + "'";
            expected = "新店名";
        } else if (action == "major category renamed") {
            edit(openEditor(F_class_sub, c1, "C1"), "CLASS_NAME", "新大分類", false);
            stored = "SELECT CLASS_NAME FROM T_CLASS WHERE CLASS_ID = '" + c1 + "'";
            expected = "新大分類";
        } else if (action == "minor category renamed") {
            edit(openEditor(F_group_sub, g1, "G1"), "GROUP_NAME", "新小分類", false);
            stored = "SELECT GROUP_NAME FROM T_GROUP WHERE GROUP_ID = '" + g1 + "'";
            expected = "新小分類";
        } else if (action == "product moved") {
            edit(openEditor(F_syohin_sub, p1, "P1"), "GROUP_ID", "G2", true);
            stored = "SELECT GROUP_ID || '/' || CLASS_ID FROM T_SYOHIN WHERE SYOHIN_ID = '" + p1 + "'";
            expected = g2 + "/" + c2;
        } else if (action == "minor category moved") {
            edit(openEditor(F_group_sub, g1, "G1"), "CLASS_ID", "C2", true);
            stored = "SELECT CLASS_ID FROM T_GROUP WHERE GROUP_ID = '" + g1 + "'";
            expected = c2;
        } else if (action == "revenue record added") {
            TDM_db_m &d = *dm.m;
            d.openBuffer(d.CDS_URIAGE);
            d.CDS_URIAGE.append();
            d.CDS_URIAGE.fieldByName("TENPO_ID").setValue(s1);
            d.CDS_URIAGE.fieldByName("SYOHIN_ID").setValue(p1);
            d.CDS_URIAGE.fieldByName("TANKA").setValue(100);
            d.CDS_URIAGE.fieldByName("BIKOU").setValue("こちら");
            d.CDS_URIAGE.post();
            act = [&d] { return d.URIAGE_APPLY(); };
            stored = "SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'こちら' AND SYOHIN_ID = '" + p1 + "'";
            expected = "1";
        } else if (action == "store deleted") {
            act = [&] { return dm.m->TENPO_DELETE("TENPO_ID = ?", {s3}); };
            stored = "SELECT COUNT(*) FROM T_TENPO WHERE TENPO_ID = '" + s3 + "'";
            expected = "0";
        } else {
            act = [&] { return dm.m->SYOHIN_DELETE("SYOHIN_ID = ?", {p2}); };
            stored = "SELECT COUNT(*) FROM T_SYOHIN WHERE SYOHIN_ID = '" + p2 + "'";
            expected = "0";
        }
        const QString before = dm.value(stored).toString();
        QVERIFY(before != expected);

        HeldImport b;
        b.start(dm.db.path(), kind, columns, file, dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"), waitingFor);
        QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
        const bool done = act();
        const QStringList told = env.prompts.texts();
        const QString message = ed ? told.join("|") : dm.m->LAST_REFUSAL;
        b.finish();
        QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
        QVERIFY2(b.result.status == ImportResult::Committed, qPrintable(lastText(b.result)));
        if (import == "revenue") QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'B'").toInt(), 3);

        if (waitingFor.isEmpty()) QVERIFY2(!b.heldTooLong, "the action waited for the other workstation's import");
        if (outcome == "in") {
            QVERIFY2(done && told.isEmpty(), qPrintable(told.join("|") + dm.m->LAST_ERROR));
            QCOMPARE(dm.value(stored).toString(), expected);
        } else if (outcome == "refused") {
            QVERIFY(!done);
            const QString start = QString("他の端末で売上データのインポートを実行中のため、%1")
                                      .arg(ed ? "売上データの分類を書き換える登録はできません。\r\n入力した内容はそのまま残っています。"
                                              : "削除できません。\r\n");
            QVERIFY2(message.startsWith(start) && message.count("インポート中の端末：　") == 1
                         && message.contains(QString("（プロセス番号 %1）").arg(QCoreApplication::applicationPid())),
                     qPrintable(message));
            QCOMPARE(dm.value(stored).toString(), before);
            QVERIFY(!dm.c().inTransaction());
            // Once the import has ended, the same action goes in.
            env.prompts.clear();
            QVERIFY2(act(), qPrintable(env.prompts.texts().join("|") + dm.m->LAST_ERROR + dm.m->LAST_REFUSAL));
            QCOMPARE(env.prompts.texts(), QStringList());
            QCOMPARE(dm.value(stored).toString(), expected);
            if (action == "product moved")
                QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE SYOHIN_ID = ? AND GROUP_ID = ? AND CLASS_ID = ?",
                                  {p1, g2, c2})
                             .toInt(),
                         3);
        } else {
            QVERIFY(!done);
            QCOMPARE(told, QStringList{TRecordEditor::ConflictText()});
            QCOMPARE(dm.value(stored).toString(), QString("あちら"));
        }
        delete ed;
    }

    // Another attachment switched the revenue indexes off without taking
    // the import's lock (as a program of an earlier version does): the
    // import waits for it at the index switches and, when it commits, fails
    // with the program's message and the engine's text below it; nothing of
    // the file goes in.
    void indexSwitchFailureKeepsTheEnginesText()
    {
        DataModules dm;
        dm.tenpo("S1");
        const QString c1 = dm.klass("C1");
        dm.syohin("P1", c1, dm.group("G1", c1));
        dm.lookup->Master_Refresh();
        const QString file = write("a.csv", revenueFile() + "S1,2014/11/28,P1,1,100,A\r\n");
        OtherWorkstation other;
        other.startUntilWaitedFor(
            dm.db, [](Connection &b) { b.exec("ALTER INDEX T_URIAGE_URIAGE_DATE INACTIVE"); }, "ALTER INDEX");
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        const ImportResult r = importRevenue(*dm.m, *dm.lookup, file);
        other.finish();
        QCOMPARE(r.status, ImportResult::Failed);
        const QString text = lastText(r);
        QVERIFY2(text.startsWith("売上データのINDEX停止に失敗しました。\n\n"), qPrintable(text));
        QVERIFY2(text.contains("update conflicts", Qt::CaseInsensitive) || text.contains("deadlock", Qt::CaseInsensitive),
                 qPrintable(text));
        QCOMPARE(dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(), 0);
    }
};

QTEST_MAIN(TestTwoWorkstations)
#include "tst_twoworkstations.moc"
