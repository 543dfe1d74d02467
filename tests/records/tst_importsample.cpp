// The demonstration data exported by the program's own CSV writer and
// imported into an empty company database: masters first, then revenue;
// the tallies by store and by product come out the same.
#include <QStandardItemModel>
#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "core/Exporter.h"
#include "data/SampleData.h"
#include "records/ImportEngine.h"

// Takes generated sample data through a full export and import and compares the two databases.
// exportQuery writes each table's rows to a CSV file in the shared temporary directory,
// mapByCaption ties the file's titles to the import's fields, and TImportEngine reads the files
// into a second database. The kinds must run parents first, because child rows name their parents
// by code. At the end row counts and the tallies by code must agree.
class TestImportSample : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Writes the rows of a query as the list windows export them: the
    // titles, then every value in quotes.
    QString exportQuery(Connection &c, const QString &name, const QString &sql, const QStringList &titles)
    {
        // Columns are read by position, so the query must select its values in the order of the
        // titles.
        Query q = c.exec(sql);
        QStandardItemModel model(0, titles.size());
        while (q.next()) {
            QList<QStandardItem *> row;
            for (int i = 0; i < titles.size(); ++i) {
                auto *it = new QStandardItem;
                // A NULL goes into the model as an invalid QVariant, so the cell holds no data at
                // all.
                it->setData(q.value(i).isNull() ? QVariant() : q.value(i), Qt::EditRole);
                row << it;
            }
            model.appendRow(row);
        }
        QList<ExportColumn> cols;
        // Each ExportColumn points at the local model, so the CSV text has to be built before this
        // method returns.
        for (int i = 0; i < titles.size(); ++i) cols << ExportColumn{titles[i], &model, i, 64, true};
        const QString path = dir.filePath(name);
        // A true result from write means failure; qFatal ends the whole run, since later steps
        // could not work without the file.
        if (FileWriting::write(path, Exporter::csvOfColumns(cols))) qFatal("write");
        return path;
    }

    // Maps every title that equals a field caption of the kind, as the
    // field picker offers it.
    static QList<ImportColumn> mapByCaption(Connection &c, const QString &kind, const QStringList &titles)
    {
        QList<ImportColumn> m;
        for (int i = 0; i < titles.size(); ++i) {
            ImportColumn col;
            col.tmpId = i;
            col.csvStr = titles[i];
            // The caption is looked up within the kind, because different kinds use the same one:
            // 備考 is a title in all five files.
            Query q = c.exec("SELECT COL_ID, COL_NAME, COL_KUBUN, CSV_IMPORT_LENGTH FROM T_COLUMN "
                                 "WHERE TABLE_NAME = ? AND COL_CAPTION = ?",
                                 {kind, titles[i]});
            if (q.next()) {
                col.colId = q.value(0);
                col.colName = q.value(1).toString();
                col.colCaption = titles[i];
                col.colKubun = q.value(2).toString();
                col.importLength = q.value(3).toInt();
            }
            // A title without a matching caption is added too, with its field left unset, so that
            // the list keeps one entry per CSV column and tmpId equals the column's position.
            m << col;
        }
        return m;
    }

    static QStringList tally(Connection &c, const QString &codeSql)
    {
        QStringList out;
        // Groups by a code rather than an ID, as IDs need not be the same in both databases. The
        // left joins keep revenue rows that lack a store, product or class; they form a group with
        // a NULL code, which sorts first. codeSql must use the aliases T, S or C.
        Query q = c.exec("SELECT " + codeSql + ", COUNT(*), SUM(U.SU), SUM(U.URIAGE) FROM T_URIAGE U "
                             "LEFT JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID "
                             "LEFT JOIN T_SYOHIN S ON S.SYOHIN_ID = U.SYOHIN_ID "
                             "LEFT JOIN T_CLASS C ON C.CLASS_ID = U.CLASS_ID GROUP BY 1 ORDER BY 1 NULLS FIRST");
        // Fixed decimals make the lines comparable as text: a quantity of 2.5 is written 2.5000,
        // an amount of 300 as 300.
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString(), q.value(1).toString(),
                                                     QString::number(q.value(2).toDouble(), 'f', 4),
                                                     QString::number(q.value(3).toDouble(), 'f', 0));
        return out;
    }

private slots:
    void sampleIntoEmptyCompany()
    {
        TestDb sample(QStringLiteral("SAMPLE"));
        SampleData::Options o;
        o.records = 3000;
        SampleData::generate(sample.conn(), o);
        Connection &s = sample.conn();

        // These titles serve twice, as the header of the file and as the captions mapByCaption
        // searches for, so a changed word here leaves that column unmapped.
        const QStringList classT{"大分類コードNo", "大分類名", "備考"};
        const QStringList groupT{"小分類コードNo", "小分類名", "大分類コードNo", "備考"};
        const QStringList tenpoT{"店舗コードNo", "店舗名", "備考"};
        const QStringList syohinT{"商品コードNo", "商品名", "小分類コードNo", "単価", "備考", "販売終了"};
        const QStringList uriageT{"売上日", "店舗コードNo", "店舗名", "商品コードNo", "数量", "単価", "金額", "備考"};
        const QString classes = exportQuery(s, "class.csv", "SELECT CLASS_CD, CLASS_NAME, BIKOU FROM T_CLASS", classT);
        const QString groups = exportQuery(
            s, "group.csv",
            "SELECT G.GROUP_CD, G.GROUP_NAME, C.CLASS_CD, G.BIKOU FROM T_GROUP G JOIN T_CLASS C ON C.CLASS_ID = G.CLASS_ID",
            groupT);
        const QString stores = exportQuery(s, "tenpo.csv", "SELECT TENPO_CD, TENPO_NAME, BIKOU FROM T_TENPO", tenpoT);
        const QString products = exportQuery(
            s, "syohin.csv",
            "SELECT S.SYOHIN_CD, S.SYOHIN_NAME, G.GROUP_CD, S.TANKA, S.BIKOU, S.ACTIVE_FLG FROM T_SYOHIN S "
            "JOIN T_GROUP G ON G.GROUP_ID = S.GROUP_ID",
            syohinT);
        // Left joins, unlike the inner joins for groups and products, so that a sale without a
        // store or product is still exported and the row counts can match.
        const QString revenue = exportQuery(
            s, "uriage.csv",
            "SELECT U.URIAGE_DATE, T.TENPO_CD, T.TENPO_NAME, S.SYOHIN_CD, U.SU, U.TANKA, U.URIAGE, U.BIKOU "
            "FROM T_URIAGE U LEFT JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID "
            "LEFT JOIN T_SYOHIN S ON S.SYOHIN_ID = U.SYOHIN_ID ORDER BY U.URIAGE_ID",
            uriageT);

        DataModules dm;
        ScriptedPrompter prompts;
        // Gives the target company the same HASU_SYORI as the sample before the lookup is
        // refreshed and the first import runs.
        dm.c().exec("UPDATE T_KAISYA SET HASU_SYORI = ?", {s.scalar("SELECT HASU_SYORI FROM T_KAISYA")});
        dm.lookup->Master_Refresh();
        // Groups refer to class codes, products to group codes, and revenue to store and product
        // codes, so each kind comes after those it refers to.
        const QList<std::tuple<QString, QString, QStringList>> runs{
            {ImportKinds::Class, classes, classT},   {ImportKinds::Group, groups, groupT},
            {ImportKinds::Tenpo, stores, tenpoT},    {ImportKinds::Syohin, products, syohinT},
            {ImportKinds::Uriage, revenue, uriageT}};
        for (const auto &[kind, path, titles] : runs) {
            TImportEngine e(*dm.m, *dm.lookup);
            e.kind = kind;
            e.path = path;
            e.mapping = mapByCaption(dm.c(), kind, titles);
            const ImportResult r = e.run();
            // A failed check leaves the slot at once, so no later kind is imported on top of a
            // refused one; the last message of the run says why.
            QVERIFY2(r.status == ImportResult::Committed,
                     qPrintable(kind + ": " + (r.messages.isEmpty() ? QString() : r.messages.last().text)));
            // The next engine gets this same lookup, which must hold the codes just imported for
            // its rows to find their parents.
            dm.lookup->Master_Refresh();
        }
        for (const char *table : {"T_CLASS", "T_GROUP", "T_TENPO", "T_SYOHIN", "T_URIAGE"})
            QCOMPARE(dm.value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(),
                     s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt());
        // Makes sure the sample has more than one store group; otherwise the comparisons below
        // could pass on nearly empty lists.
        QVERIFY(tally(s, "T.TENPO_CD").size() > 1);
        QCOMPARE(tally(dm.c(), "T.TENPO_CD"), tally(s, "T.TENPO_CD"));
        QCOMPARE(tally(dm.c(), "S.SYOHIN_CD"), tally(s, "S.SYOHIN_CD"));
        // The revenue file has no class column, so this agrees only if the import itself gave each
        // sale the right CLASS_ID.
        QCOMPARE(tally(dm.c(), "C.CLASS_CD"), tally(s, "C.CLASS_CD"));
    }
};

QTEST_MAIN(TestImportSample)
#include "tst_importsample.moc"
