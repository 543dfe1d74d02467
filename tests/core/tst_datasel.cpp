// The data selection at start (sample or company database) and the
// start-up password, through the main window's first activation.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>

#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Fdata_change.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"
#include "core/Fpassword.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"
#include "WindowKinds.h"

namespace {

// Subkeys are appended to this as they stand, so callers pass them with their leading backslash,
// as in "\\Path".
const QString kBase = QStringLiteral("\\Software\\Velhanko\\ORVEK");
const QString kWrong = QStringLiteral("パスワードが違います！");

QString readText(const QString &key, const QString &name)
{
    TRegistry r;
    r.OpenKey(kBase + key, true);
    return r.ReadString(name);
}

void writeText(const QString &key, const QString &name, const QString &value)
{
    TRegistry r;
    r.OpenKey(kBase + key, true);
    r.WriteString(name, value);
}

// A company database and a sample database, each with its own company name.
struct Program {
    // Members are built before the constructor body and destroyed after the destructor body. The
    // registry file and both databases therefore exist before the paths are written, and outlive
    // F_main and DM_p.
    TestRegistryFile reg;
    ScriptedPrompter prompts;
    TestDb company{QStringLiteral("COMPANY")};
    TestDb sample{QStringLiteral("SAMPLE")};

    Program(bool dataSelect, const QString &password = {})
    {
        // Only the company record is given a password. The two names differ so that a test can
        // tell from KAISYA_NAME which database was read.
        company.conn().execute("UPDATE T_KAISYA SET KAISYA_NAME = ?, PASS_WORD = ?", {"本社", password});
        sample.conn().execute("UPDATE T_KAISYA SET KAISYA_NAME = ?", {"見本"});
        // The settings are stored before the data module and the main window are created, so
        // neither can start from an empty profile.
        writeText("\\Path", "DB_PATH", company.path());
        writeText("\\Path", "SAMPLEPath", sample.path());
        writeText("\\Kankyo", "DataSelectFlg", TDM_p::FlagText(dataSelect));
        DM_p = new TDM_p;
        // The pointer is not kept here because start() and the destructor reach the window through
        // F_main.
        new TF_main;
    }
    ~Program()
    {
        // Reverse order of creation: the window goes first, while the settings object made before
        // it still exists.
        delete F_main;
        delete DM_p;
        DM_p = nullptr;
    }
    void start()
    {
        F_main->show();
        // Called by hand so that the start-up dialogs have been answered and closed by the time
        // start() returns; the tests check the outcome right after it.
        F_main->FormActivate();
    }
};

} // namespace

class TestDataSel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Timing::setScale(0);
        UseProgramWindowKinds();
    }

    void sampleText_data();
    void sampleText();
    void selection_data();
    void selection();
    void closeBoxKeepsCompany();
    void password_data();
    void password();
};

// The sample path default is written back; the database text follows the server settings.
void TestDataSel::sampleText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("expected");
    const QString def = TDM_p::DefaultSamplePath();
    QTest::newRow("fresh profile") << "" << "IP" << "127.0.0.1:" + def;
    QTest::newRow("server by name") << "D:/db/SAMPLE.FDB" << "NAME" << "SRV1:D:/db/SAMPLE.FDB";
}

void TestDataSel::sampleText()
{
    QFETCH(QString, stored);
    QFETCH(QString, connect);
    QFETCH(QString, expected);
    TestRegistryFile reg;
    // A fresh profile has no value at all, so nothing is written for that row and the default path
    // has to come from the program.
    if (!stored.isEmpty()) writeText("\\Path", "SAMPLEPath", stored);
    DM_p = new TDM_p;
    DM_p->ReadSettings();
    // Set after ReadSettings() so that reading cannot replace them, and before the dialog is
    // created, because its SAMPLEPath is checked straight after construction.
    DM_p->SV_CONNECT = connect;
    DM_p->SV_NAME = "SRV1";
    TF_data_change d;
    QCOMPARE(F_data_change, &d);
    QCOMPARE(d.SAMPLEPath, expected);
    // The registry keeps the bare path; the host prefix appears only in SAMPLEPath.
    QCOMPARE(readText("\\Path", "SAMPLEPath"), stored.isEmpty() ? TDM_p::DefaultSamplePath() : stored);
    QVERIFY(d.RB_SAMPLE->isChecked());
    QVERIFY(!d.CB_NOT->isChecked());
    delete DM_p;
    DM_p = nullptr;
}

// OK connects the chosen database, re-reads the company record and stores
// whether the dialog shows again; a database that does not open is reported
// and the dialog stays for another choice.
void TestDataSel::selection_data()
{
    QTest::addColumn<bool>("sampleFirst");
    QTest::addColumn<bool>("brokenSample");
    QTest::addColumn<bool>("notAgain");
    QTest::addColumn<bool>("expectSample");
    QTest::newRow("sample") << true << false << false << true;
    QTest::newRow("own data, not again") << false << false << true << false;
    // The first OK picks the sample and fails, the second picks the company's data, so the
    // expected end state is the company's database.
    QTest::newRow("sample fails, then own data") << true << true << false << false;
}

void TestDataSel::selection()
{
    QFETCH(bool, sampleFirst);
    QFETCH(bool, brokenSample);
    QFETCH(bool, notAgain);
    QFETCH(bool, expectSample);
    Program p(true);
    // Replaces the valid path stored by the Program constructor, before start() runs. The
    // directory exists but no such file is made in it, so opening fails.
    if (brokenSample) writeText("\\Path", "SAMPLEPath", p.sample.dir() + "/missing.FDB");
    bool seen = false;
    // The handler has to be in place before start(), since the dialog is already gone when that
    // call returns. A failed check inside the lambda leaves only the lambda, and the checks after
    // start() still run.
    const ShownWatch watch = WhenShown<TF_data_change>(F_data_change, [&](TF_data_change *d) {
        seen = true;
        // Nothing is connected while the question is open; the connection waits for the choice.
        QVERIFY(!DM_db_m->SQLC_DB.isOpen());
        (sampleFirst ? d->RB_SAMPLE : d->RB_DATA)->setChecked(true);
        d->CB_NOT->setChecked(notAgain);
        d->Button1->click();
        if (brokenSample) {
            QVERIFY(d->isVisible());
            // Exactly one prompt after the failed attempt, and the same dialog instance is then
            // used for the second choice.
            QCOMPARE(p.prompts.shown().size(), 1);
            QCOMPARE(p.prompts.shown()[0].kind, Prompter::Error);
            d->RB_DATA->setChecked(true);
            d->Button1->click();
        }
    });
    p.start();
    // Without this flag the test could pass the checks in the handler simply because the dialog
    // never appeared.
    QVERIFY(seen);
    QVERIFY(!F_data_change);
    QVERIFY(DM_db_m->SQLC_DB.isOpen());
    const TestDb &chosen = expectSample ? p.sample : p.company;
    QCOMPARE(DM_db_m->SQLC_DB.databaseText(), "127.0.0.1:" + chosen.path());
    QCOMPARE(DM_db_lookup->KAISYA_NAME(), QString(expectSample ? "見本" : "本社"));
    QCOMPARE(DM_p->SAMPLE_DATA_FLG, expectSample);
    QCOMPARE(DM_p->DataSelectFlg, !notAgain);
    // The stored flag is the opposite of the tick: ticking CB_NOT turns DataSelectFlg off, both in
    // memory and in the registry.
    QCOMPARE(readText("\\Kankyo", "DataSelectFlg"), TDM_p::FlagText(!notAgain));
    QVERIFY(F_menu);
    QCOMPARE(p.prompts.shown().size(), brokenSample ? 1 : 0);
}

// The close box connects the company's database again and changes no setting.
void TestDataSel::closeBoxKeepsCompany()
{
    Program p(true);
    const ShownWatch watch = WhenShown<TF_data_change>(F_data_change, [](TF_data_change *d) {
        // Ticked on purpose: had OK been pressed, this would switch DataSelectFlg off, so the
        // "True" read back below shows that closing discards the tick.
        d->CB_NOT->setChecked(true);
        d->close();
    });
    p.start();
    QVERIFY(!F_data_change);
    QVERIFY(DM_db_m->SQLC_DB.isOpen());
    QCOMPARE(DM_db_m->SQLC_DB.databaseText(), "127.0.0.1:" + p.company.path());
    QCOMPARE(DM_db_lookup->KAISYA_NAME(), QString("本社"));
    QVERIFY(!DM_p->SAMPLE_DATA_FLG);
    QVERIFY(DM_p->DataSelectFlg);
    QCOMPARE(readText("\\Kankyo", "DataSelectFlg"), QString("True"));
    QVERIFY(F_main->A_M_KAISYA->isEnabled());
    QVERIFY(p.prompts.texts().isEmpty());
}

// The password: the company's or the administrator's opens the work; a wrong
// one is refused with a message and asked again; cancelling leaves the work
// actions disabled, but the main menu opens either way. No password, no question.
void TestDataSel::password_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("typed");   // each typed and confirmed; cancel after the last when refused
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("errors");
    QTest::newRow("none") << "" << QStringList() << true << 0;
    QTest::newRow("company") << "secret" << QStringList{"secret"} << true << 0;
    QTest::newRow("administrator") << "secret" << QStringList{"masterkey"} << true << 0;
    // The two texts differ only in the case of the first letter, so this row also fixes that the
    // comparison is case-sensitive: one error, then success.
    QTest::newRow("wrong, then right") << "secret" << QStringList{"Secret", "secret"} << true << 1;
    // Both texts are refused, giving two errors, and only then is Cancel pressed.
    QTest::newRow("wrong, then cancel") << "secret" << QStringList{"nope", "x"} << false << 2;
}

void TestDataSel::password()
{
    QFETCH(QString, password);
    QFETCH(QStringList, typed);
    QFETCH(bool, enabled);
    QFETCH(int, errors);
    // The data selection is switched off so that the password question is the only dialog at
    // start.
    Program p(false, password);
    bool seen = false;
    // Declared outside the if so that the handler is still registered when start() runs; without a
    // password it stays empty.
    ShownWatch watch;
    if (!password.isEmpty()) {
        watch = WhenShown<TF_password>(F_password, [&](TF_password *d) {
            seen = true;
            QCOMPARE(d->windowTitle(), QString("パスワードの入力"));
            QCOMPARE(d->E_password->echoMode(), QLineEdit::Password);
            for (const QString &t : typed) {
                d->E_password->setText(t);
                d->BB_OK->click();
                // An accepted password closes the dialog, which ends the handler. The lines after
                // the loop are reached only when every typed text was refused.
                if (!d->isVisible()) return;
            }
            QVERIFY(!d->COMMIT_FLG);
            d->BB_CANCEL->click();
        });
    }
    p.start();
    QCOMPARE(seen, !password.isEmpty());
    QVERIFY(!F_password);
    // Builds a list of that many copies of the message, so zero errors compares with an empty
    // list.
    QCOMPARE(p.prompts.texts(), QStringList(errors, kWrong));
    QCOMPARE(F_main->A_M_KAISYA->isEnabled(), enabled);
    QCOMPARE(F_main->A_KANKYO->isEnabled(), enabled);
    QVERIFY(F_menu);
}

QTEST_MAIN(TestDataSel)
#include "tst_datasel.moc"
