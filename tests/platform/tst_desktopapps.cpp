// Which application the desktop opens a file with, and the opening, asked of
// a private desktop database (the XDG folders pointed at a temporary folder)
// in a process of its own for every case: the desktop's library reads its
// folders once per process.
#include <QtTest>

#include "TestSupport.h"
#include "platform/DesktopApps.h"

namespace {
const QString kSheet = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
const QString kProgram = QStringLiteral("@PROGRAM@");

// A desktop entry named `name` claiming `mime`; its command is a recording
// program named after the entry's identifier unless extra gives another.
QString entry(const QString &name, const QString &mime, const QString &extra = {})
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QLatin1Char('\n')
           + (extra.contains(QStringLiteral("Exec=")) ? QString() : QStringLiteral("Exec=") + kProgram + QStringLiteral(" %f\n"))
           + extra + (mime.isEmpty() ? QString() : QStringLiteral("MimeType=") + mime + QStringLiteral(";\n"));
}

QString defaults(const QString &type, const QString &apps) { return "[Default Applications]\n" + type + "=" + apps + "\n"; }

// The identifier of an entry below an applications folder: its path there,
// subfolders joined by "-".
QString idOf(const QString &rel)
{
    QString id = rel.section(QStringLiteral("applications/"), 1);
    return id.replace(QLatin1Char('/'), QLatin1Char('-'));
}

QString outcomeName(DesktopApps::Opening::Outcome o)
{
    switch (o) {
    case DesktopApps::Opening::Opened: return QStringLiteral("opened");
    case DesktopApps::Opening::NoApplication: return QStringLiteral("no application");
    case DesktopApps::Opening::NotStarted: return QStringLiteral("not started");
    }
    return QString();
}

// Sets the desktop's "go" file when the test ends, however it ends, so a
// program waiting for it does not wait on.
struct Go {
    QString file;
    ~Go() { QFile(file).open(QIODevice::WriteOnly); }
};
} // namespace

class TestDesktopApps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("XDG_CURRENT_DESKTOP", "Test"); }

    // files: "path below the desktop folder=content" pairs; a desktop
    // entry's "@PROGRAM@" becomes a program that records how it was started.
    // file: the file opened, in the desktop folder. app: the entry chosen
    // ("" none), name: its name, outcome: how the opening ended.
    void openFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome");
        const QString sheets = "share/applications/calc.desktop";
        const QString claim = entry("Calc", kSheet);
        const QString missing = "Exec=/nonexistent/program %f\n";
        QTest::newRow("nothing installed") << QStringList{} << "a.xlsx" << "" << "" << "no application";
        QTest::newRow("only other types")
            << QStringList{"share/applications/viewer.desktop", entry("Viewer", "application/pdf")} << "a.xlsx" << ""
            << "" << "no application";
        QTest::newRow("an installed entry claims it")
            << QStringList{sheets, claim} << "a.xlsx" << "calc.desktop" << "Calc" << "opened";
        QTest::newRow("in a subfolder") << QStringList{"share/applications/office/calc.desktop", claim} << "a.xlsx"
                                        << "office-calc.desktop" << "Calc" << "opened";
        QTest::newRow("a Japanese file name")
            << QStringList{"share/applications/viewer.desktop", entry("Viewer", "application/pdf")} << "マニュアル.pdf"
            << "viewer.desktop" << "Viewer" << "opened";
        QTest::newRow("hidden entry")
            << QStringList{sheets, entry("Calc", kSheet, "Hidden=true\n")} << "a.xlsx" << "" << "" << "no application";
        QTest::newRow("the user's entry hides the system's")
            << QStringList{sheets, claim, "home/applications/calc.desktop", entry("Calc", "", "Hidden=true\n")}
            << "a.xlsx" << "" << "" << "no application";
        QTest::newRow("default of the user's list")
            << QStringList{sheets, claim, "share/applications/sheet.desktop", entry("Sheet", kSheet),
                           "config/mimeapps.list", defaults(kSheet, "sheet.desktop;")}
            << "a.xlsx" << "sheet.desktop" << "Sheet" << "opened";
        QTest::newRow("the desktop's own list first")
            << QStringList{sheets, claim, "share/applications/sheet.desktop", entry("Sheet", kSheet),
                           "config/mimeapps.list", defaults(kSheet, "calc.desktop"),
                           "config/test-mimeapps.list", defaults(kSheet, "sheet.desktop")}
            << "a.xlsx" << "sheet.desktop" << "Sheet" << "opened";
        QTest::newRow("default not installed")
            << QStringList{sheets, claim, "config/mimeapps.list", defaults(kSheet, "gone.desktop")}
            << "a.xlsx" << "calc.desktop" << "Calc" << "opened";
        // An entry whose program is not installed is passed over for the next.
        QTest::newRow("default whose program is missing")
            << QStringList{sheets, claim, "share/applications/gone.desktop", entry("Gone", kSheet, missing),
                           "config/mimeapps.list", defaults(kSheet, "gone.desktop")}
            << "a.xlsx" << "calc.desktop" << "Calc" << "opened";
        QTest::newRow("the only entry's program is missing")
            << QStringList{"share/applications/gone.desktop", entry("Gone", kSheet, missing)} << "a.xlsx" << "" << ""
            << "no application";
        QTest::newRow("added association")
            << QStringList{"share/applications/editor.desktop", entry("Editor", "application/pdf"),
                           "config/mimeapps.list", "[Added Associations]\n" + kSheet + "=editor.desktop;\n"}
            << "a.xlsx" << "editor.desktop" << "Editor" << "opened";
        QTest::newRow("removed association")
            << QStringList{sheets, claim, "config/mimeapps.list", "[Removed Associations]\n" + kSheet + "=calc.desktop;\n"}
            << "a.xlsx" << "" << "" << "no application";
        // The desktop's library takes an entry without a command, and fails to start it.
        QTest::newRow("an entry without a command")
            << QStringList{sheets, "[Desktop Entry]\nType=Application\nName=Calc\nMimeType=" + kSheet + ";\n"}
            << "a.xlsx" << "calc.desktop" << "Calc" << "not started";
        // Parent types: CSV is text, a workbook is a zip archive.
        QTest::newRow("CSV with a text editor")
            << QStringList{"share/applications/editor.desktop", entry("Editor", "text/plain")} << "a.csv"
            << "editor.desktop" << "Editor" << "opened";
        QTest::newRow("CSV: its own application before the text editor")
            << QStringList{"share/applications/editor.desktop", entry("Editor", "text/plain"),
                           "share/applications/sheet.desktop", entry("Sheet", "text/csv"),
                           "config/mimeapps.list", defaults("text/plain", "editor.desktop")}
            << "a.csv" << "sheet.desktop" << "Sheet" << "opened";
        QTest::newRow("workbook with an archive tool")
            << QStringList{"share/applications/archive.desktop", entry("Archive", "application/zip")} << "a.xlsx"
            << "archive.desktop" << "Archive" << "opened";
        // Found, but its start fails: its working folder is gone.
        QTest::newRow("cannot be started")
            << QStringList{sheets, entry("Calc", kSheet, "Path=/nonexistent/folder\n")} << "a.xlsx" << "calc.desktop"
            << "Calc" << "not started";
    }
    void openFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, file);
        QFETCH(QString, app);
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        if (TestDesktop::isOwnProcess()) {
            const QString path = TestDesktop::ownDir() + QLatin1Char('/') + file;
            QCOMPARE(DesktopApps::applicationForFile(path), app);
            QCOMPARE(DesktopApps::applicationForType(QMimeDatabase().mimeTypeForFile(path).name()), app);
            const DesktopApps::Opening o = DesktopApps::openFile(path);
            QCOMPARE(outcomeName(o.outcome), outcome);
            QCOMPARE(o.application, name);
            // Why it was not started, in the desktop's library's own words.
            QCOMPARE(o.detail.isEmpty(), o.outcome != DesktopApps::Opening::NotStarted);
            if (QByteArray(QTest::currentDataTag()) == "cannot be started")
                QVERIFY2(o.detail.contains(QStringLiteral("/nonexistent/folder")), qPrintable(o.detail));
            return;
        }
        TestDesktop desktop;
        for (int i = 0; i + 1 < files.size(); i += 2) {
            QString text = files[i + 1];
            if (text.contains(kProgram)) text.replace(kProgram, desktop.addProgram(idOf(files[i])));
            desktop.write(files[i], text);
        }
        desktop.write(file, file.endsWith(".csv") ? "a,b\r\n" : file.endsWith(".pdf") ? "%PDF-1.4\n" : "PK\x03\x04");
        const QString failed = desktop.runCurrentTest();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        if (outcome == "opened")
            QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), QList<QStringList>{QStringList({app, desktop.path(file)})}, 30000);
    }

    // The opening returns once the application is started, without waiting
    // for it: here the application waits until the test lets it go on.
    void openingDoesNotWaitForTheApplication()
    {
        if (TestDesktop::isOwnProcess()) {
            QVERIFY(DesktopApps::openFile(TestDesktop::ownDir() + QStringLiteral("/a.pdf")).opened());
            return;
        }
        TestDesktop desktop;
        const Go go{desktop.path("go")};
        // Waits far longer than the run of the test may last.
        const QString program = desktop.addProgram(
            "viewer.desktop", QStringLiteral("i=0\nwhile [ ! -e '%1' ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i+1)); done\n").arg(go.file));
        desktop.write("share/applications/viewer.desktop", entry("Viewer", "application/pdf", "Exec=" + program + " %f\n"));
        desktop.write("a.pdf", "%PDF-1.4\n");
        const QString failed = desktop.runCurrentTest();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(desktop.opened().isEmpty());
        QFile(go.file).open(QIODevice::WriteOnly);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), QList<QStringList>{QStringList({"viewer.desktop", desktop.path("a.pdf")})},
                                  30000);
    }
};

QTEST_MAIN(TestDesktopApps)
#include "tst_desktopapps.moc"
