// Which application the desktop opens a file with, read from a private
// desktop database (the XDG folders pointed at a temporary folder).
#include <QtTest>

#include "TestSupport.h"
#include "platform/DesktopApps.h"

namespace {
const QString kSheet = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

QString entry(const QString &mime, const QString &extra = {})
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=App\nExec=app %f\n") + extra
           + (mime.isEmpty() ? QString() : QStringLiteral("MimeType=") + mime + QStringLiteral(";\n"));
}
} // namespace

class TestDesktopApps : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDesktop> m_desktop;

    QString path(const QString &rel) const { return m_desktop->dir() + QLatin1Char('/') + rel; }
    void write(const QString &rel, const QString &text)
    {
        const QString path = this->path(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

private slots:
    void initTestCase() { qputenv("XDG_CURRENT_DESKTOP", "Test"); }
    void init() { m_desktop = std::make_unique<TestDesktop>(); }
    void cleanup() { m_desktop.reset(); }

    void folders()
    {
        QCOMPARE(DesktopApps::configFolders(), QStringList({path("config"), path("etc")}));
        QCOMPARE(DesktopApps::applicationFolders(), QStringList({path("home/applications"), path("share/applications")}));
    }

    // files: "relative path=content" pairs written before the question.
    void applicationForType_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("app");
        const QString claim = entry(kSheet);
        const QString other = entry("application/pdf");
        QTest::newRow("nothing installed") << QStringList{} << "";
        QTest::newRow("only other types") << QStringList{"share/applications/viewer.desktop", other} << "";
        QTest::newRow("an installed entry claims it") << QStringList{"share/applications/calc.desktop", claim} << "calc.desktop";
        QTest::newRow("in a subfolder") << QStringList{"share/applications/office/calc.desktop", claim} << "office-calc.desktop";
        QTest::newRow("hidden entry") << QStringList{"share/applications/calc.desktop", entry(kSheet, "Hidden=true\n")} << "";
        QTest::newRow("the user's entry hides the system's")
            << QStringList{"share/applications/calc.desktop", claim, "home/applications/calc.desktop", entry("", "Hidden=true\n")}
            << "";
        QTest::newRow("default of the user's list")
            << QStringList{"share/applications/calc.desktop", claim, "share/applications/sheet.desktop", claim,
                           "config/mimeapps.list", "[Default Applications]\n" + kSheet + "=sheet.desktop;\n"}
            << "sheet.desktop";
        QTest::newRow("the desktop's own list first")
            << QStringList{"share/applications/calc.desktop", claim, "share/applications/sheet.desktop", claim,
                           "config/mimeapps.list", "[Default Applications]\n" + kSheet + "=calc.desktop\n",
                           "config/test-mimeapps.list", "[Default Applications]\n" + kSheet + "=sheet.desktop\n"}
            << "sheet.desktop";
        QTest::newRow("default not installed")
            << QStringList{"share/applications/calc.desktop", claim,
                           "config/mimeapps.list", "[Default Applications]\n" + kSheet + "=gone.desktop\n"}
            << "calc.desktop";
        QTest::newRow("added association")
            << QStringList{"share/applications/editor.desktop", other,
                           "config/mimeapps.list", "[Added Associations]\n" + kSheet + "=editor.desktop;\n"}
            << "editor.desktop";
        QTest::newRow("removed association")
            << QStringList{"share/applications/calc.desktop", claim,
                           "config/mimeapps.list", "[Removed Associations]\n" + kSheet + "=calc.desktop;\n"}
            << "";
        QTest::newRow("an entry without a command")
            << QStringList{"share/applications/calc.desktop", "[Desktop Entry]\nType=Application\nMimeType=" + kSheet + ";\n"}
            << "";
    }
    void applicationForType()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, app);
        for (int i = 0; i + 1 < files.size(); i += 2) write(files[i], files[i + 1]);
        QCOMPARE(DesktopApps::applicationForType(kSheet), app);
    }

    // A file's type comes from the system's MIME types.
    void applicationForFile()
    {
        write("a.xlsx", "PK");
        m_desktop->addApplication("calc.desktop", {kSheet});
        QCOMPARE(DesktopApps::applicationForFile(path("a.xlsx")), QStringLiteral("calc.desktop"));
    }

    // Nothing takes the file: nothing is started and the caller hears so.
    void openFileWithNoApplication()
    {
        write("share/applications/viewer.desktop", entry("application/pdf"));
        const QString file = path("a.xlsx");
        write("a.xlsx", "PK");
        QCOMPARE(DesktopApps::applicationForFile(file), QString());
        QVERIFY(!DesktopApps::openFile(file));
    }
};

QTEST_MAIN(TestDesktopApps)
#include "tst_desktopapps.moc"
