// Every master list, exported by its own list window to a CSV file, imports
// back into an empty company with every field the file holds: codes, names,
// remarks, the parent categories, unit prices and the closed and
// discontinued marks.
#include <QSqlRecord>
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "core/Exporter.h"
#include "core/MultiTitleDBGrid.h"
#include "masters/Fclass.h"
#include "masters/Fgroup.h"
#include "masters/Fsyohin.h"
#include "masters/Ftenpo.h"
#include "records/ImportEngine.h"

namespace {

// One master: its import kind, the titles its list window writes, the field
// the user maps each exported column to ("" = left unmapped), and a query
// of everything the file carries, by code.
struct Master {
    QString kind;
    QStringList titles;
    QStringList colNames;
    QString contents;
};

const QList<Master> &masters()
{
    static const QList<Master> m{
        {ImportKinds::Class,
         {"コードNo", "大分類", "備考"},
         {"CLASS_CD", "CLASS_NAME", "BIKOU"},
         "SELECT CLASS_CD, CLASS_NAME, BIKOU FROM T_CLASS ORDER BY CLASS_CD"},
        {ImportKinds::Group,
         {"コードNo", "大分類コードNo", "大分類", "小分類", "備考"},
         {"GROUP_CD", "CLASS_CD", "", "GROUP_NAME", "BIKOU"},
         "SELECT G.GROUP_CD, G.GROUP_NAME, C.CLASS_CD, G.BIKOU FROM T_GROUP G "
         "LEFT JOIN T_CLASS C ON C.CLASS_ID = G.CLASS_ID ORDER BY G.GROUP_CD"},
        {ImportKinds::Tenpo,
         {"終了", "コードNo", "店舗", "備考"},
         {"ACTIVE_FLG", "TENPO_CD", "TENPO_NAME", "BIKOU"},
         "SELECT TENPO_CD, TENPO_NAME, BIKOU, ACTIVE_FLG FROM T_TENPO ORDER BY TENPO_CD"},
        {ImportKinds::Syohin,
         {"販売", "コードNo", "商品", "大分類コードNo", "大分類", "小分類コードNo", "小分類", "単価", "備考"},
         {"ACTIVE_FLG", "SYOHIN_CD", "SYOHIN_NAME", "", "", "GROUP_CD", "", "TANKA", "BIKOU"},
         "SELECT S.SYOHIN_CD, S.SYOHIN_NAME, C.CLASS_CD, G.GROUP_CD, S.TANKA, S.BIKOU, S.ACTIVE_FLG FROM T_SYOHIN S "
         "LEFT JOIN T_CLASS C ON C.CLASS_ID = S.CLASS_ID LEFT JOIN T_GROUP G ON G.GROUP_ID = S.GROUP_ID "
         "ORDER BY S.SYOHIN_CD"},
    };
    return m;
}

QStringList rows(Connection &c, const QString &sql)
{
    QStringList out;
    Query q = c.exec(sql);
    while (q.next()) {
        QStringList l;
        for (int i = 0; i < q.record().count(); ++i) l << (q.value(i).isNull() ? QStringLiteral("<NULL>") : q.value(i).toString());
        out << l.join(QLatin1Char('|'));
    }
    return out;
}

QList<ImportColumn> mapping(Connection &c, const Master &m)
{
    QList<ImportColumn> out;
    for (int i = 0; i < m.titles.size(); ++i) {
        ImportColumn col;
        col.tmpId = i;
        col.csvStr = m.titles[i];
        if (!m.colNames[i].isEmpty()) {
            Query q = c.exec("SELECT COL_ID, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH FROM T_COLUMN "
                                 "WHERE TABLE_NAME = ? AND COL_NAME = ?",
                                 {m.kind, m.colNames[i]});
            if (!q.next()) qFatal("no catalogue row");
            col.colId = q.value(0);
            col.colName = m.colNames[i];
            col.colCaption = q.value(1).toString();
            col.colKubun = q.value(2).toString();
            col.importLength = q.value(3).toInt();
        }
        out << col;
    }
    return out;
}

// The list window of a kind, opened and loaded as the main window does.
TMasterListWindow *openList(const QString &kind)
{
    TMasterListWindow *w = nullptr;
    if (kind == ImportKinds::Class) w = F_class = new TF_class(nullptr);
    else if (kind == ImportKinds::Group) w = F_group = new TF_group(nullptr);
    else if (kind == ImportKinds::Tenpo) w = F_tenpo = new TF_tenpo(nullptr);
    else w = F_syohin = new TF_syohin(nullptr);
    w->Show();
    w->Activated();
    return w;
}

} // namespace

class TestMasterRoundTrip : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QHash<QString, QStringList> exported;   // kind -> the contents of the source

private slots:
    void initTestCase()
    {
        // A company with awkward masters, exported through each list window's
        // export action.
        MasterEnv env;
        DataModules &dm = env.dm;
        const QString c1 = dm.klass("01"), c2 = dm.klass("2,\"二\"");
        dm.c().exec("UPDATE T_CLASS SET BIKOU = ? WHERE CLASS_ID = ?", {"備考, \"引用\"", c1});
        const QString g1 = dm.group("011", c1), g2 = dm.group("021", c2), g3 = dm.group("022", c2);
        dm.c().exec("UPDATE T_GROUP SET BIKOU = 'メモ' WHERE GROUP_ID = ?", {g3});
        dm.tenpo("001");
        dm.tenpo("002", QStringLiteral("終了"));
        dm.c().exec("UPDATE T_TENPO SET TENPO_NAME = ?, BIKOU = ? WHERE TENPO_CD = '001'", {"本店 \"駅前\", 東口", "朝"});
        dm.syohin("0101", c1, g1, 1200.5);
        dm.syohin("0201", c2, g2, QVariant(), QStringLiteral("終了"));
        dm.syohin("0202", c2, g3, 98);
        dm.c().exec("UPDATE T_SYOHIN SET BIKOU = '季節' WHERE SYOHIN_CD = '0202'");
        dm.lookup->Master_Refresh();

        QString next;
        Exporter::setSaveChooser([&next](const Exporter::SaveRequest &, QString *filter) {
            if (filter) *filter = QStringLiteral("CSVファイル (*.csv)");
            return next;
        });
        for (const Master &m : masters()) {
            exported.insert(m.kind, rows(dm.c(), m.contents));
            next = dir.filePath(m.kind + ".csv");
            TMasterListWindow *w = openList(m.kind);
            // The category codes are exported, not shown.
            for (int i = 0; i < w->DBGrid1->columns().size(); ++i) {
                const int mc = w->DBGrid1->modelColumnOf(i);
                QVERIFY(mc >= 0);
                QCOMPARE(w->DBGrid1->isColumnHidden(mc), !w->DBGrid1->columns()[i].Visible);
            }
            w->A_CSV_OUTExecute();
            w->close();
            delete w;
            QVERIFY2(QFileInfo(next).size() > 0, qPrintable(m.kind));
        }
        Exporter::setSaveChooser(nullptr);
        QCOMPARE(env.prompts.texts().count("書込みが完了しました。"), masters().size());
    }

    // The files keep the list windows' titles, and import back, parents
    // first, into an empty company with nothing lost.
    void importsBackWhole()
    {
        MasterEnv env;
        DataModules &dm = env.dm;
        for (const Master &m : masters()) {
            const QString path = dir.filePath(m.kind + ".csv");
            CsvTextReader reader;
            QVERIFY(reader.open(path));
            QCOMPARE(reader.columnNames(), m.titles);

            TImportEngine e(*dm.m, *dm.lookup);
            e.kind = m.kind;
            e.path = path;
            e.mapping = mapping(dm.c(), m);
            const ImportResult r = e.run();
            QVERIFY2(r.status == ImportResult::Committed,
                     qPrintable(m.kind + ": " + (r.messages.isEmpty() ? QString() : r.messages.last().text)));
            QCOMPARE(rows(dm.c(), m.contents), exported.value(m.kind));
            dm.lookup->Master_Refresh();   // as the list window does after its import
        }
        // The closed store stays out of the picker's list without a prefix.
        QCOMPARE(rows(dm.c(), "SELECT TENPO_CD FROM T_TENPO WHERE ACTIVE_FLG IS NULL"), QStringList{"001"});
    }
};

QTEST_MAIN(TestMasterRoundTrip)
#include "tst_masterroundtrip.moc"
