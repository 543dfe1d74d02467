/*
 * Tests the settings dialog by filling in its widgets, clicking a button and checking what is left
 * in the dialog, in the global DM_p and in the registry. init() makes an empty registry file first
 * and then the TDM_p that reads it, so the tests start from the default settings. After OK, values
 * are read back from the registry through a fresh TRegistry and not taken from DM_p. A
 * ScriptedPrompter takes the messages and the static hook ColorChooser replaces the colour dialog,
 * so nothing waits for a person.
 */
#include <QtTest>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "TestSupport.h"
#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/WindowConventions.h"
#include "core/Fkankyo.h"
#include "platform/TRegistry.h"

namespace {
const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");

// Gives the names and not the contents: comparing two lists shows a value added or removed, but
// not one that changed.
QStringList valueNames(const QString &sub)
{
    TRegistry r;
    r.OpenKey(kBase + '\\' + sub, true);
    return r.GetValueNames();
}
QString readText(const QString &sub, const QString &name)
{
    TRegistry r;
    r.OpenKey(kBase + '\\' + sub, true);
    return r.ReadString(name);
}
// For colours and counts, which are stored as integers. Flags are stored as the texts True and
// False and are read with readText().
int readInt(const QString &sub, const QString &name)
{
    TRegistry r;
    r.OpenKey(kBase + '\\' + sub, true);
    return r.ReadInteger(name);
}
// Changes the store alone. A setting that DM_p has already read needs another ReadSettings()
// afterwards, as in customColoursRoundTrip().
void writeText(const QString &sub, const QString &name, const QString &value)
{
    TRegistry r;
    r.OpenKey(kBase + '\\' + sub, true);
    r.WriteString(name, value);
}
} // namespace

class TestKankyo : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRegistryFile> m_reg;
    std::unique_ptr<TDM_p> m_dm;
    // One folder for the whole run, used as a backup folder that exists. okThatCannotWrite()
    // leaves a file in it, so no test may count on it being empty.
    QTemporaryDir m_dir;

private slots:
    // The order matters: the registry file must stand before ReadSettings() reads it, and the
    // paths come last because ReadSettings() sets BACKUP_PATH itself.
    void init()
    {
        m_reg = std::make_unique<TestRegistryFile>();
        m_dm = std::make_unique<TDM_p>();
        DM_p = m_dm.get();
        DM_p->ReadSettings();
        DM_p->BACKUP_PATH = m_dir.path();
        DM_p->DB_PATH = QStringLiteral("C:\\Program Files\\X\\data\\DATA.FDB");
    }
    // Runs after a failed test too. ColorChooser is static and may hold a lambda that refers to a
    // finished test's local variable, so it must not stay. DM_p is cleared before the object it
    // points to is deleted.
    void cleanup()
    {
        TF_kankyo::ColorChooser = nullptr;
        DM_p = nullptr;
        m_dm.reset();
        m_reg.reset();
    }

    void okWritesTheStoredForms()
    {
        ScriptedPrompter prompts;
        TF_kankyo dlg;
        QCOMPARE(dlg.PageControl1->currentWidget(), dlg.TS_DISPLAY);
        QCOMPARE(dlg.E_BACKUP_PATH->text(), m_dir.path());
        QCOMPARE(dlg.VNE_MAX_SU->text(), QString("20"));
        QCOMPARE(dlg.CB_AUTOBACKUPDISPLAY->currentText(), QString("最小化"));
        // Index 1 connects by IP address and index 0 by computer name; they are stored as IP and
        // NAME.
        QCOMPARE(dlg.CB_CONNECT->currentIndex(), 1);

        dlg.CB_HINT->setChecked(false);
        dlg.CB_EKDATA->setChecked(false);
        dlg.VNE_MAX_SU->setText("7");
        dlg.CB_AUTOBACKUPDISPLAY->setCurrentIndex(2);
        dlg.CB_OS->setCurrentIndex(1);
        // Acts as a user who picks a colour: the colour goes back through the reference and true
        // means accepted. The three parts differ, so swapped bytes would show: red 0x11 belongs in
        // the low byte, giving 0x332211.
        TF_kankyo::ColorChooser = [](QColor &c, QWidget *) {
            c = QColor(0x11, 0x22, 0x33);
            return true;
        };
        // The handler finds its swatch through the signal's sender, so the signal is emitted here
        // instead of calling the slot.
        emit dlg.P_C_119->clicked();
        QMetaObject::invokeMethod(&dlg, "P_C_119Click");   // no sender: nothing happens
        QCOMPARE(dlg.P_C_119->colorRef(), 0x332211);
        QCOMPARE(DM_p->GRID_COLOR, 14215166);   // only the swatch so far

        dlg.Button1->click();
        QVERIFY(prompts.shown().isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        QCOMPARE(DM_p->SHOW_HINT, false);
        QCOMPARE(DM_p->DataSelectFlg, false);
        QCOMPARE(DM_p->BACKUP_COUNT_MAX, 7);
        QCOMPARE(DM_p->GRID_COLOR, 0x332211);
        QCOMPARE(DM_p->AUTO_BACKUP_DISPLAY, QString("非表示"));
        QCOMPARE(DM_p->OS_BIT, QString("64bit"));

        QCOMPARE(readText("Kankyo", "SHOW_HINT"), QString("False"));
        QCOMPARE(readText("Kankyo", "AUTO_LIST"), QString("True"));
        QCOMPARE(readText("Kankyo", "DataSelectFlg"), QString("False"));
        QCOMPARE(readInt("Kankyo", "GRID_COLOR"), 0x332211);
        QCOMPARE(readInt("Kankyo", "TITLE_COLOR"), 5066061);
        QCOMPARE(readInt("Kankyo", "BACKUP_COUNT_MAX"), 7);
        QCOMPARE(readText("Kankyo", "SORT_ORDER"), QString("登録順"));
        QCOMPARE(readText("Kankyo", "AUTO_BACKUP_DISPLAY"), QString("非表示"));
        QCOMPARE(readText("Path", "BACKUP_PATH"), m_dir.path());
        QCOMPARE(readText("Path", "OS_BIT"), QString("64bit"));
        // init() gave the path without "(x86)"; choosing 64bit has put it in. DB_PATH was not
        // edited in the dialog.
        QCOMPARE(readText("Path", "DB_PATH"), QString("C:\\Program Files (x86)\\X\\data\\DATA.FDB"));
        // No sample path was stored, so there is nothing to rewrite and no path may be invented.
        QCOMPARE(readText("Path", "SAMPLEPath"), QString());
    }

    // The settings file cannot be written (a file stands where its folder
    // would be made): OK says why, the dialog stays open, and neither the
    // settings nor the file change.
    void okThatCannotWrite()
    {
        // A plain file in the folder's place makes the failure certain even for root, whom
        // permission bits would not stop.
        const QString blocker = m_dir.path() + QStringLiteral("/blocker");
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString file = blocker + QStringLiteral("/ORVEK.reg");
        // Set after init() has read the settings, so DM_p holds the defaults, true and 20, that
        // must survive the failed OK.
        qputenv("KIVUNA_REGISTRY_FILE", file.toLocal8Bit());
        ScriptedPrompter prompts;
        TF_kankyo dlg;
        dlg.CB_HINT->setChecked(false);
        dlg.VNE_MAX_SU->setText("7");
        dlg.Button1->click();
        QVERIFY(dlg.result() != QDialog::Accepted);
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown()[0].kind, Prompter::Error);
        QCOMPARE(prompts.shown()[0].text, QStringLiteral("設定ファイルに書き込めません。\r\n\r\n※") + file
                                              + QStringLiteral("\r\nフォルダを作れません（") + blocker
                                              + QStringLiteral("）。\r\n\r\n設定は変更していません。"));
        // The widgets say false and 7, but the running program must not take on settings that the
        // file does not have.
        QCOMPARE(DM_p->SHOW_HINT, true);
        QCOMPARE(DM_p->BACKUP_COUNT_MAX, 20);
        QVERIFY(QFileInfo(blocker).isFile());
    }

    // The reverse of the 64bit case: "C:\Program Files (x86)\X" becomes "C:\Program Files\X". The
    // two paths are seeded differently because OK takes DB_PATH from DM_p and SAMPLEPath from the
    // registry.
    void thirtyTwoBitTurnsThePathsBack()
    {
        writeText("Path", "SAMPLEPath", "C:\\Program Files (x86)\\X\\data\\SAMPLE.FDB");
        DM_p->DB_PATH = QStringLiteral("C:\\Program Files (x86)\\X\\data\\DATA.FDB");
        TF_kankyo dlg;
        dlg.CB_OS->setCurrentIndex(0);
        dlg.Button1->click();
        QCOMPARE(readText("Path", "DB_PATH"), QString("C:\\Program Files\\X\\data\\DATA.FDB"));
        QCOMPARE(readText("Path", "SAMPLEPath"), QString("C:\\Program Files\\X\\data\\SAMPLE.FDB"));
    }

    void cancelWritesNothing()
    {
        // Taken before the dialog exists, so a value written by its constructor would show as
        // well.
        const QStringList kankyoBefore = valueNames("Kankyo");
        const QStringList pathBefore = valueNames("Path");
        TF_kankyo dlg;
        dlg.Button3->click();
        dlg.CB_GRID->setChecked(false);
        dlg.CB_CONNECT->setCurrentIndex(0);
        dlg.Button2->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(valueNames("Kankyo"), kankyoBefore);
        QCOMPARE(valueNames("Path"), pathBefore);
        QVERIFY(valueNames("PColor").isEmpty());
        QVERIFY(DM_p->GRID_SAVE);
        QCOMPARE(DM_p->SV_CONNECT, QString("IP"));
    }

    void customColoursRoundTrip()
    {
        writeText("PColor", "ColorB", "123456");
        DM_p->ReadSettings();
        // ReadSettings() has just set the path again, so the test's folder is put back before the
        // dialog takes it up.
        DM_p->BACKUP_PATH = m_dir.path();
        TF_kankyo dlg;
        QColor seenB;
        TF_kankyo::ColorChooser = [&seenB](QColor &, QWidget *) {
            seenB = QColorDialog::customColor(1);
            // Qt keeps its custom colours for the whole process, so this one stays although false,
            // a cancelled choice, drops the picked colour.
            QColorDialog::setCustomColor(3, QColor(0xAA, 0xBB, 0xCC));   // the user defines one
            return false;
        };
        emit dlg.P_C_201->clicked();
        // The text is hexadecimal with red last: "123456" has red 0x56. In the same way
        // QColor(0xAA, 0xBB, 0xCC) is stored as CCBBAA. The letters count from A at entry 0, so
        // ColorD is entry 3.
        QCOMPARE(TDM_p::toColorRef(seenB), 0x123456);
        QCOMPARE(dlg.P_C_201->colorRef(), 11927032);   // cancelled: unchanged
        dlg.Button1->click();
        QCOMPARE(readText("PColor", "ColorA"), QString("E0E1FC"));
        QCOMPARE(readText("PColor", "ColorB"), QString("123456"));
        QCOMPARE(readText("PColor", "ColorD"), QString("CCBBAA"));
        QCOMPARE(readText("PColor", "ColorP"), QString("FFFFFF"));
        QCOMPARE(DM_p->CustomColors.at(3), QString("ColorD=CCBBAA"));
    }

    void serverSettingsChangeTheDatabaseText()
    {
        DM_p->DB_PATH = "/srv/data/DATA.FDB";
        TF_kankyo dlg;
        dlg.CB_CONNECT->setCurrentIndex(0);
        dlg.CB_SV_NAME->setEditText("dbhost");
        dlg.Button1->click();
        QCOMPARE(DM_p->DatabaseText(), QString("dbhost:/srv/data/DATA.FDB"));
        QCOMPARE(readText("Path", "SV_CONNECT"), QString("NAME"));
        QCOMPARE(readText("Path", "SV_NAME"), QString("dbhost"));

        TF_kankyo again;
        QCOMPARE(again.CB_SV_NAME->currentText(), QString("dbhost"));
        again.CB_CONNECT->setCurrentIndex(1);
        again.VNE_IP1->setText("192");
        again.VNE_IP2->setText("168");
        again.VNE_IP3->setText("1");
        again.VNE_IP4->setText("5");
        QTest::keyClick(&again, Qt::Key_F1);   // on the display page: nothing
        // isHidden() tells whether the box itself was hidden. isVisible() would be false before
        // and after F1, since the dialog is never shown.
        QVERIFY(again.CB_PROTOCOL->isHidden());
        again.PageControl1->setCurrentWidget(again.TS_SERVER);
        QTest::keyClick(&again, Qt::Key_F1);
        QVERIFY(!again.CB_PROTOCOL->isHidden());
        again.CB_PROTOCOL->setCurrentIndex(1);
        again.Button1->click();
        QCOMPARE(DM_p->SV_PROTOCOL, QString("NamedPipe"));
        QCOMPARE(DM_p->DatabaseText(), QString("\\\\192.168.1.5\\/srv/data/DATA.FDB"));
        QCOMPARE(readText("Path", "SV_PROTOCOL"), QString("NamedPipe"));
        QCOMPARE(readText("Path", "SV_IP1"), QString("192"));
    }

    // On a fresh profile the default backup folder is there as soon as the
    // settings are read, so OK with the defaults is accepted, also after the
    // folder was removed; a missing folder the user chose is still refused.
    void defaultBackupFolderIsAlwaysValid()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        // Puts HOME back on each way out, including the early return of a failed check. Later
        // tests would otherwise run with a home folder that has been deleted.
        struct Restore {
            QByteArray h;
            ~Restore() { qputenv("HOME", h); }
        } restore{oldHome};
        m_reg = std::make_unique<TestRegistryFile>();
        DM_p->ReadSettings();
        QVERIFY(DM_p->BACKUP_PATH.startsWith(home.path()));
        QCOMPARE(DM_p->BACKUP_PATH, TDM_p::DefaultBackupPath());
        QVERIFY(QFileInfo(DM_p->BACKUP_PATH).isDir());
        // Round 0 finds the folder that ReadSettings() made. It is removed at the end of the
        // round, so in round 1 OK meets a missing default folder and must still accept it.
        for (int round = 0; round < 2; ++round) {
            ScriptedPrompter prompts;
            TF_kankyo dlg;
            dlg.Button1->click();
            QCOMPARE(prompts.texts(), QStringList());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(QDir(DM_p->BACKUP_PATH).removeRecursively());
        }
        ScriptedPrompter prompts;
        TF_kankyo dlg;
        dlg.E_BACKUP_PATH->setText(home.filePath("chosen"));
        dlg.Button1->click();
        QCOMPARE(prompts.texts(), QStringList{"自動バックアップファイルの保存先フォルダが存在しません。"});
        QVERIFY(!QFileInfo::exists(home.filePath("chosen")));
    }

    // The column connect is 0 for name and 1 for IP. An empty message means that OK must succeed:
    // a field of the connection kind not chosen is not checked.
    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("connect");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("page");
        QTest::newRow("no folder") << "E_BACKUP_PATH" << "" << 1
                                   << "自動バックアップファイルの保存先フォルダを入力してください。" << "TS_BACKUP";
        QTest::newRow("missing folder") << "E_BACKUP_PATH" << "/nonexistent/kivuna" << 1
                                        << "自動バックアップファイルの保存先フォルダが存在しません。" << "TS_BACKUP";
        QTest::newRow("count 0") << "VNE_MAX_SU" << "0" << 1 << "自動バックアップファイルの作成数を入力してください。"
                                 << "TS_BACKUP";
        QTest::newRow("empty octet") << "VNE_IP2" << "" << 1 << "IPアドレスが不正です。" << "TS_SERVER";
        QTest::newRow("empty name") << "CB_SV_NAME" << "" << 0 << "コンピュータ名を入力してください。" << "TS_SERVER";
        QTest::newRow("octet ignored by name") << "VNE_IP2" << "" << 0 << "" << "";
        QTest::newRow("name ignored by IP") << "CB_SV_NAME" << "" << 1 << "" << "";
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, connect);
        QFETCH(QString, message);
        QFETCH(QString, page);
        ScriptedPrompter prompts;
        TF_kankyo dlg;
        dlg.CB_CONNECT->setCurrentIndex(connect);
        QWidget *w = dlg.findChild<QWidget *>(field);
        QVERIFY(w);
        // The rows name either a line edit or a combo box; qobject_cast gives null for the other
        // type, so one of the two lines takes effect.
        if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(value);
        if (auto *c = qobject_cast<QComboBox *>(w)) c->setEditText(value);
        dlg.Button1->click();
        if (message.isEmpty()) {
            QVERIFY(prompts.shown().isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            return;
        }
        QCOMPARE(prompts.texts(), QStringList{message});
        QCOMPARE(prompts.shown().first().kind, Prompter::Warning);
        // The dialog opens on the display page, so a refusal must bring forward the page that
        // holds the field in question.
        QCOMPARE(dlg.PageControl1->currentWidget(), page == "TS_BACKUP" ? dlg.TS_BACKUP : dlg.TS_SERVER);
        QVERIFY(valueNames("Kankyo").isEmpty() || !valueNames("Kankyo").contains("SHOW_HINT"));
    }

    // The keys 1 a 2 - 3 leave 123: a wrong key is dropped without ending the entry. Backspace
    // must still work, and the free text field must take everything.
    void digitFieldsDiscardOtherCharacters()
    {
        TF_kankyo dlg;
        dlg.VNE_MAX_SU->clear();
        QTest::keyClicks(dlg.VNE_MAX_SU, "1a2-3");
        QCOMPARE(dlg.VNE_MAX_SU->text(), QString("123"));
        QTest::keyClick(dlg.VNE_MAX_SU, Qt::Key_Backspace);
        QCOMPARE(dlg.VNE_MAX_SU->text(), QString("12"));
        dlg.E_BACKUP_PATH->clear();
        QTest::keyClicks(dlg.E_BACKUP_PATH, "a/b");
        QCOMPARE(dlg.E_BACKUP_PATH->text(), QString("a/b"));
    }

    // Enter on a button that is not the dialog's default moves on: it never
    // resets the colours or the grids, nor closes the dialog.
    void enterOnAButtonMovesOn_data()
    {
        QTest::addColumn<QString>("button");
        for (const char *b : {"Button1", "Button2", "Button3", "Button4"}) QTest::newRow(b) << QString(b);
    }
    void enterOnAButtonMovesOn()
    {
        QFETCH(QString, button);
        WindowConventions::install();   // Enter moves between fields, as in the program
        QTemporaryDir grids;
        DM_p->GRID_PATH = grids.path();
        QFile file(grids.filePath("F_class.grd"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ScriptedPrompter prompts;
        TF_kankyo dlg;
        dlg.show();
        // A widget gets the focus only in an active window, so the wait must come before
        // setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // Not the default colour, so a reset would show. The grid file above does the same for
        // Button4.
        dlg.P_C_201->setColorRef(0x123456);
        auto *b = dlg.findChild<QPushButton *>(button);
        QVERIFY(b);
        b->setFocus();
        QVERIFY(b->hasFocus());
        QTest::keyClick(b, Qt::Key_Return);
        QVERIFY(!b->hasFocus());
        QVERIFY(dlg.isVisible());
        QVERIFY(prompts.texts().isEmpty());
        QCOMPARE(dlg.P_C_201->colorRef(), 0x123456);
        QVERIFY(QFile::exists(grids.filePath("F_class.grd")));
        QCOMPARE(valueNames("PColor"), QStringList());
    }

    // The reset works at once and not on OK, so Cancel brings nothing back. It deletes files
    // whatever their name or extension but leaves subfolders.
    void gridResetDeletesEveryFileEvenWhenCancelled()
    {
        QTemporaryDir grids;
        DM_p->GRID_PATH = grids.path();
        for (const char *f : {"F_class.grd", "notes.txt"}) {
            QFile file(grids.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(grids.path()).mkdir("sub"));
        ScriptedPrompter prompts;
        // The first click is answered with No and both files stay. The second click has no queued
        // answer, and there the deletion goes ahead.
        prompts.answer(Prompter::AnswerNo);
        TF_kankyo dlg;
        dlg.Button4->click();
        QCOMPARE(QDir(grids.path()).entryList(QDir::Files).size(), 2);
        dlg.Button4->click();
        QCOMPARE(prompts.texts().last(), QString("グリッドの設定を初期化してよろしいですか？"));
        QVERIFY(QDir(grids.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(grids.path()).exists("sub"));
        dlg.Button2->click();
        QVERIFY(QDir(grids.path()).entryList(QDir::Files).isEmpty());
    }
};

// The include below brings in what moc generates for the class; a Q_OBJECT class declared in a
// .cpp file does not link without it.
QTEST_MAIN(TestKankyo)
#include "tst_kankyo.moc"
