// The import window, its field picker and progress window as the user
// drives them, and the openers of the window.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTimer>
#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Dataset.h"
#include "masters/Fgroup.h"
#include "masters/Fsyohin.h"
#include "masters/MasterListWindow.h"
#include "platform/Clock.h"
#include "records/Fcolumn_list.h"
#include "records/Fimport.h"
#include "records/Fprogress.h"

class TestImportWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRegistryFile> reg;
    std::unique_ptr<DataModules> dm;
    std::unique_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;

    QString write(const QString &name, const QString &text)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        QStringEncoder e("Shift_JIS");
        f.write(e.encode(text));
        return p;
    }
    Dataset &set() { return dm->m->CDS_IMPORT_COLUMN; }
    QList<ImportColumn> mapping() { return ImportMapping::FromDataset(set()); }

private slots:
    void init()
    {
        reg = std::make_unique<TestRegistryFile>();
        Timing::setScale(0);
        dm = std::make_unique<DataModules>();
        DM_p = new TDM_p;
        DM_p->GRID_PATH = dir.filePath("grids");
        prompts = std::make_unique<ScriptedPrompter>();
    }
    void cleanup()
    {
        prompts.reset();
        delete DM_p;
        DM_p = nullptr;
        dm.reset();
        reg.reset();
    }

    void pickerLocatesAndPicks()
    {
        TF_column_list picker;
        picker.TABLE_NAME = QStringLiteral("店舗");
        picker.LOCATE_CAPTION = QStringLiteral("店舗名");
        picker.show();
        Dataset &list = dm->list->CDS_COLUMN_LIST;
        QCOMPARE(list.fieldByName("COL_CAPTION").asString(), QStringLiteral("店舗名"));
        QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
        QVERIFY(picker.COMMIT_FLG);

        picker.LOCATE_CAPTION = QStringLiteral("どれでもない");
        picker.show();
        QVERIFY(!picker.COMMIT_FLG);
        QCOMPARE(list.recNo(), 1);
        picker.close();

        // A kind without fields: Enter picks nothing.
        TF_column_list none;
        none.TABLE_NAME = QStringLiteral("無い");
        none.show();
        QCOMPARE(dm->list->CDS_COLUMN_LIST.recordCount(), 0);
        QTest::keyClick(none.DBGrid1, Qt::Key_Return);
        QVERIFY(!none.COMMIT_FLG);
    }

    // Map through the picker, clear with Delete, rescan without titles.
    void mappingByHand()
    {
        const QString path = write("s.csv", "コード,店舗名\r\nT1,一号店\r\nT2,二号店\r\n");
        TF_import w;
        w.IMPORT_KUBUN = QStringLiteral("店舗");
        w.show();
        w.E_FILE->setText(path);
        w.A_CSV_CHKExecute();
        QCOMPARE(w.REC_COUNT, qint64(2));
        QCOMPARE(w.L_REC_COUNT->text(), QStringLiteral("2"));
        set().setRecNo(2);
        QTimer::singleShot(0, this, [] { F_column_list->Pick(); });   // the title preselects 店舗名
        w.A_RE_LISTExecute();
        QCOMPARE(mapping()[1].colName, QStringLiteral("TENPO_NAME"));
        QVERIFY(!mapping()[0].mapped());
        w.DBGrid1->setFocus();
        QTest::keyClick(w.DBGrid1, Qt::Key_Delete);
        QVERIFY(!mapping()[1].mapped());

        set().setRecNo(1);
        QTimer::singleShot(0, this, [] { F_column_list->Pick(); });
        w.A_RE_LISTExecute();
        QVERIFY(mapping()[0].mapped());
        w.RB_DATA->click();
        QCOMPARE(w.REC_COUNT, qint64(3));
        QCOMPARE(mapping()[0].csvStr, QStringLiteral("コード"));
        QVERIFY(!mapping()[0].mapped());   // a rescan drops the hand mapping
    }

    // OK without a file warns; a refused run still remembers the mapping.
    void okWarnsAndRemembers()
    {
        TF_import w;
        w.IMPORT_KUBUN = QStringLiteral("店舗");
        w.show();
        w.A_COMMITExecute();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("読み込むテキストファイルを選択してください。")});
        QVERIFY(w.isVisible());

        prompts->clear();
        w.E_FILE->setText(write("s.csv", "コード,店舗名\r\nT1,一号店\r\n"));
        w.A_CSV_CHKExecute();
        set().setRecNo(2);
        QTimer::singleShot(0, this, [] { F_column_list->Pick(); });
        w.A_RE_LISTExecute();
        w.A_COMMITExecute();   // the code column is not mapped
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("コードNoの関連付けを行ってください。")});
        QCOMPARE(dm->value("SELECT ZENKAI FROM T_COLUMN WHERE TABLE_NAME = '店舗' AND COL_NAME = 'TENPO_NAME'").toString(),
                 QStringLiteral("店舗名"));
        QCOMPARE(dm->value("SELECT COUNT(*) FROM T_TENPO").toInt(), 0);
    }

    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("contains");
        QTest::newRow("empty") << QByteArray() << "データがありません";
        QTest::newRow("UTF-8") << QStringLiteral("コード\r\nあ\r\n").toUtf8() << "Shift-JIS";
    }
    void unreadableFilesSayWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, contains);
        const QString p = dir.filePath("bad.csv");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TF_import w;
        w.IMPORT_KUBUN = QStringLiteral("大分類");
        w.show();
        w.E_FILE->setText(p);
        w.A_CSV_CHKExecute();
        QCOMPARE(prompts->shown().size(), 1);
        QVERIFY(prompts->texts().first().contains(contains));
        QCOMPARE(set().recordCount(), 0);
    }

    // The file dialog may leave the list of its file name's completions
    // open when it closes: the list goes with the dialog, and the first
    // click on OK reaches OK.
    void fileDialogLeavesNoListOpen()
    {
        const QString path = write("s.csv", "コード,店舗名\r\nT1,一号店\r\n");
        TF_import w;
        w.IMPORT_KUBUN = QStringLiteral("店舗");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto dialog = TF_import::ChooseFile;
        bool listShown = false;
        TF_import::ChooseFile = [&](QWidget *parent, const QString &, const QString &) {
            // As the dialog's file name field: its completions stand open.
            auto *name = new QLineEdit(parent);
            name->show();
            auto *completer = new QCompleter(QStringList{path}, name);
            name->setCompleter(completer);
            completer->complete();
            listShown = completer->popup()->isVisible();
            return path;
        };
        w.A_FILE_OPENExecute();
        TF_import::ChooseFile = dialog;
        QVERIFY(listShown);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(w.REC_COUNT, qint64(1));
        prompts->clear();
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        // OK ran: no column is mapped yet.
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("読込む項目の関連付けを行ってください。")});
    }

    void progressCancel()
    {
        TF_progress p;
        p.show();
        QVERIFY(!p.CANCEL_FLG);
        QTest::keyClick(p.BB_CANCEL, Qt::Key_Return);   // the default button holds the focus
        QVERIFY(p.CANCEL_FLG);
        QVERIFY(p.isVisible());
    }

    // The master list windows' import opens the window of their kind; the
    // revenue import wants products first.
    void openers()
    {
        InstallImportWindow();
        QVERIFY(TMasterListWindow::ImportHook);
        QString kind;
        QTimer::singleShot(0, this, [&] {
            kind = F_import->IMPORT_KUBUN;
            F_import->A_CLOSEExecute();
        });
        TMasterListWindow::ImportHook(nullptr, QStringLiteral("大分類"));
        QCOMPARE(kind, QStringLiteral("大分類"));
        QVERIFY(!F_import);

        QVERIFY(!RunUriageImport(nullptr));
        QCOMPARE(prompts->texts(),
                 QStringList{QStringLiteral("売上データをインポートする前に商品データを作成（インポート）してください。")});
    }

    // A workstation started before another one made the masters that an
    // import needs first (products for the revenue import, minor
    // categories for the products, major categories for the minor
    // categories): its copy of them, read at its start, is empty. The
    // import is not refused where the database holds them now; where it
    // still holds none, it is, as before.
    void importAfterAnotherMadeTheMasters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("made");
        for (const char *kind : {"売上", "商品", "小分類"}) {
            QTest::addRow("%s, made elsewhere", kind) << QString::fromUtf8(kind) << true;
            QTest::addRow("%s, none made", kind) << QString::fromUtf8(kind) << false;
        }
    }
    void importAfterAnotherMadeTheMasters()
    {
        QFETCH(QString, kind);
        QFETCH(bool, made);
        QVERIFY(dm->lookup->CDS_T_CLASS.isEmpty() && dm->lookup->CDS_T_GROUP.isEmpty() && dm->lookup->CDS_T_SYOHIN.isEmpty());
        if (made) {
            const auto other = dm->db.openAnother("other");
            const QString klass = other->nextId("STR_GET_CLASS_ID"), group = other->nextId("STR_GET_GROUP_ID");
            other->exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES (?, '1', 'c')", {klass});
            other->exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID) VALUES (?, '11', 'g', ?)", {group, klass});
            other->exec("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, CLASS_ID, GROUP_ID) VALUES (?, 'P', 'p', ?, ?)",
                        {other->nextId("STR_GET_SYOHIN_ID"), klass, group});
        }
        bool opened = false;
        const auto hook = TMasterListWindow::ImportHook;
        TMasterListWindow::ImportHook = [&](QWidget *, const QString &) { opened = true; };
        if (kind == "売上") {
            opened = UriageImportAllowed(nullptr);
        } else {
            std::unique_ptr<TMasterListWindow> w;
            if (kind == "商品") w.reset(F_syohin = new TF_syohin(nullptr));
            else w.reset(F_group = new TF_group(nullptr));
            w->A_IMPORTExecute();
        }
        TMasterListWindow::ImportHook = hook;
        QCOMPARE(opened, made);
        if (made) {
            QCOMPARE(prompts->texts(), QStringList());
        } else {
            QCOMPARE(prompts->texts().size(), 1);
            QVERIFY2(prompts->texts()[0].contains("データをインポートする前に"), qPrintable(prompts->texts()[0]));
        }
    }
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
