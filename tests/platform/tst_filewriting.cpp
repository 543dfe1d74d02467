// A file written whole over one that is there: the one that was there keeps
// its place until the new one is complete, and what the user set on it (its
// permissions, a link to it) stays.
#include <QtTest>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/FileWriting.h"

namespace {
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

class TestFileWriting : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void replacesWhole_data()
    {
        QTest::addColumn<QString>("before");   // "none", "file", "link": a link to a file elsewhere
        QTest::addColumn<int>("mode");         // of the file there before
        QTest::newRow("new file") << "none" << 0;
        QTest::newRow("over a file") << "file" << 0640;
        QTest::newRow("through a link") << "link" << 0604;
    }
    void replacesWhole()
    {
        QFETCH(QString, before);
        QFETCH(int, mode);
        const QString path = m_dir.filePath(QStringLiteral("売上.csv"));
        const QString elsewhere = m_dir.filePath(QStringLiteral("shared/売上.csv"));
        const QString file = before == QLatin1String("link") ? elsewhere : path;
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("shared"))));
        if (before != QLatin1String("none")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents that are longer than the new");
            f.close();
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        }
        if (before == QLatin1String("link")) QVERIFY(QFile::link(elsewhere, path));
        const mode_t mask = ::umask(022);

        QVERIFY(!FileWriting::write(path, "new", 0666, 1417305600));
        ::umask(mask);
        QCOMPARE(contents(file), QByteArray("new"));
        QCOMPARE(modeOf(file), before == QLatin1String("none") ? 0644 : mode);
        QCOMPARE(QFileInfo(path).isSymLink(), before == QLatin1String("link"));
        QCOMPARE(QFileInfo(file).lastModified().toSecsSinceEpoch(), 1417305600);
        // Nothing else is left in either folder.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("売上.csv")});
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("shared"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 before == QLatin1String("link") ? QStringList{QStringLiteral("売上.csv")} : QStringList());
        QFile::remove(path);
        QFile::remove(elsewhere);
    }

    // The new file takes the old one's place in one step: a program that
    // has the old file open goes on reading it whole (a writer that wrote
    // over it in place would show it the new bytes, or half of them).
    void oldFileStaysWholeForItsReaders()
    {
        const QString path = m_dir.filePath(QStringLiteral("読まれている.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old contents") == 12);
        }
        QFile reader(path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QVERIFY(!FileWriting::write(path, "new"));
        QCOMPARE(reader.readAll(), QByteArray("old contents"));
        QCOMPARE(contents(path), QByteArray("new"));
        QFile::remove(path);
    }

    // A file its user made read-only (no write permission for anyone) is
    // not replaced, also where the administrator runs the program and could
    // write it: the failure names the file, and it stays as it was. A file
    // only its owner may write is the owner's to replace.
    void fileMadeReadOnlyStays_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        QTest::newRow("read-only") << 0400 << true;
        QTest::newRow("read-only for all") << 0444 << true;
        QTest::newRow("the owner's") << 0600 << false;
    }
    void fileMadeReadOnlyStays()
    {
        QFETCH(int, mode);
        QFETCH(bool, refused);
        const QString path = m_dir.filePath(QStringLiteral("設定.reg"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        const auto remove = qScopeGuard([&] {
            ::chmod(QFile::encodeName(path).constData(), 0600);
            QFile::remove(path);
        });
        for (const FileWriting::Failure &f : {FileWriting::writable(path), FileWriting::write(path, "new")}) {
            QCOMPARE(bool(f), refused);
            if (!refused) continue;
            QCOMPARE(f.file, path);
            QCOMPARE(f.cause(), QStringLiteral("ファイルに書き込む権限がありません。"));
        }
        QCOMPARE(contents(path), refused ? QByteArray("old") : QByteArray("new"));
        QCOMPARE(modeOf(path), mode);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("設定.reg")});
    }
};

QTEST_MAIN(TestFileWriting)
#include "tst_filewriting.moc"
