// A file written whole over one that is there: the one that was there keeps
// its place until the new one is complete, and what the user set on it (its
// permissions, a link to it) stays.
#include <QtTest>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

#include "FileSizeLimit.h"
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

    // The causes a shop meets when a file cannot be written, in the user's
    // words, from the system's error number or from the system's words for
    // it in a tool's text (as the database's backup tool writes them): a
    // used-up quota is told as such, a share or disk that went away as that.
    void causesOfThePlace_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("toolSays");
        QTest::addColumn<QString>("cause");
        const QString gone = QStringLiteral("保存先に接続できなくなりました（ネットワークの切断、ディスクの取り外しなど）。");
        QTest::newRow("quota") << int(EDQUOT) << "gbak: ERROR:    Disk quota exceeded"
                               << QStringLiteral("ディスクの使用量が上限（クォータ）に達しています。");
        QTest::newRow("full") << int(ENOSPC) << "gbak: ERROR:    No space left on device"
                              << QStringLiteral("ディスクの空き容量が足りません。");
        QTest::newRow("read-only") << int(EROFS) << "gbak: ERROR:    Read-only file system"
                                   << QStringLiteral("読み取り専用の場所のため、書き込めません。");
        QTest::newRow("I/O error") << int(EIO) << "gbak: ERROR:    Input/output error"
                                   << QStringLiteral("保存先の読み書きでエラーが発生しました（ネットワークの切断、ディスクの取り外しや故障など）。");
        QTest::newRow("no device") << int(ENXIO) << "gbak: ERROR:    No such device or address" << gone;
        QTest::newRow("stale share") << int(ESTALE) << "gbak: ERROR:    Stale file handle" << gone;
        QTest::newRow("share not connected") << int(ENOTCONN) << "gbak: ERROR:    Transport endpoint is not connected" << gone;
    }
    void causesOfThePlace()
    {
        QFETCH(int, error);
        QFETCH(QString, toolSays);
        QFETCH(QString, cause);
        QCOMPARE(FileWriting::Failure::of(error, QStringLiteral("/x")).cause(), cause);
        QCOMPARE(FileWriting::Failure::of(error, QStringLiteral("/x")).message(QStringLiteral("書込みに失敗しました。")),
                 QStringLiteral("書込みに失敗しました。\r\n") + cause + QStringLiteral("\r\n\r\nフォルダ：/x"));
        QVERIFY(FileWriting::isCauseOfThePlace(error));
        QCOMPARE(FileWriting::errorNamedIn(QStringLiteral("gbak: ERROR:I/O error during \"write\" operation for file "
                                                          "\"/x/b.GBK.part\"\n")
                                           + toolSays),
                 error);
    }
    // A tool's text that names no error of the system names none.
    void toolTextWithoutTheSystemsError()
    {
        QCOMPARE(FileWriting::errorNamedIn(QStringLiteral("gbak: ERROR:Unexpected I/O error while writing to backup file\n"
                                                          "gbak:Exiting before completion due to errors")),
                 0);
    }

    // Why a write failed, where the folder shows no lack of room: a limit of
    // the user's (here the size a file may have; a quota, which this machine
    // cannot make for a test, fails the same way), which leaves the disk's
    // free space as it is, is found by a write there. A folder that takes
    // the write shows no cause; nothing is left in either.
    void causeFoundByAWrite()
    {
        const QString folder = m_dir.filePath(QStringLiteral("limited"));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(FileWriting::causeIn(folder).error, 0);
        FileWriting::Failure f;
        {
            FileSizeLimit limit(8 * 1024);
            QVERIFY(limit.set());
            f = FileWriting::causeIn(folder);
        }
        QCOMPARE(f.error, int(EFBIG));
        QCOMPARE(f.folder, folder);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
    }
};

QTEST_MAIN(TestFileWriting)
#include "tst_filewriting.moc"
