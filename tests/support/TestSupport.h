#pragma once
// Shared helpers of the test programs: a fresh database of the real schema in
// a temporary folder, a private registry file, and scripted message boxes.
#include <QGraphicsItem>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Prompter.h"
#include "data/Connection.h"

class TestDb {
public:
    // Creates <tmp>/DATA.FDB with the schema (a copy of a template made once
    // per test program) and opens a Connection on it named connectionName.
    explicit TestDb(const QString &connectionName = QString());
    ~TestDb();

    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    Connection &conn() { return *m_conn; }
    // Opens the given connection on this database.
    void connect(Connection &c) const;
    // A second, independent connection (another workstation).
    std::unique_ptr<Connection> openAnother(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Connection> m_conn;
};

// Runs fn once the dialog in the global is showing (inside its modal loop),
// as long as the returned watch lives: it looks at every turn of the event
// loop until then, and its end ends the looking, so that a test (or data
// row) in which the dialog never shows leaves nothing behind that could run
// fn on its locals once they are gone.
using ShownWatch = std::unique_ptr<QObject>;

namespace TestSupportDetail {
template <class D>
void lookWhileWatched(QObject *watch, D *&global, std::function<void(D *)> fn)
{
    QTimer::singleShot(0, watch, [watch, &global, fn] {
        if (global && global->isVisible()) fn(global);
        else lookWhileWatched(watch, global, fn);
    });
}
} // namespace TestSupportDetail

template <class D>
[[nodiscard]] ShownWatch WhenShown(D *&global, std::function<void(D *)> fn)
{
    ShownWatch watch = std::make_unique<QObject>();
    TestSupportDetail::lookWhileWatched(watch.get(), global, std::move(fn));
    return watch;
}

// Another program's Firebird database at path (a new file of this machine,
// made and filled by this process): one table INVOICES with two rows.
void MakeOtherProgramsDatabase(const QString &path);

// Points the registry at a file of its own for the life of the object.
class TestRegistryFile {
public:
    TestRegistryFile();
    ~TestRegistryFile();
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A desktop database of its own for the life of the object: XDG
// configuration and data folders in a temporary folder that holds the
// system's MIME types and no application until addApplication() installs
// one. The desktop's library (GIO) reads the desktop's folders once per
// process, so a test that uses a desktop runs its second half in a process
// of its own: runCurrentTest() starts the test program again for the test
// function (and data row) now running, its XDG folders pointed here;
// isOwnProcess() is true there.
class TestDesktop {
public:
    TestDesktop();
    QString dir() const { return m_dir.path(); }
    QString path(const QString &rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    // Writes a file below dir() (a desktop entry, a MIME applications list).
    void write(const QString &rel, const QString &text) const;
    // An executable program dir()/bin/<name> that records each start as a
    // file in dir()/opened: its name, then each argument, one a line. before:
    // shell lines run first.
    QString addProgram(const QString &name, const QString &before = {}) const;
    // An application: the entry share/applications/<id> claiming the MIME
    // types, started by a recording program named after the id with the file
    // ("%f"). extra: more lines of the entry.
    void addApplication(const QString &id, const QStringList &mimeTypes, const QString &extra = {}) const;
    // The starts recorded so far, oldest first: the program's name, then its arguments.
    QList<QStringList> opened() const;
    // Runs the current test function again in a process of its own on this
    // desktop (the desktop's MIME cache brought up to date first, as the
    // system does when an application is installed). Returns that run's
    // output when it failed, else nothing.
    QString runCurrentTest() const;
    // In the process runCurrentTest() started: true, and the desktop's folder.
    static bool isOwnProcess();
    static QString ownDir();

private:
    QTemporaryDir m_dir;
};

// Runs the current test function (and data row) again in a process of its
// own with the environment env; childSetUp runs in that process before the
// test program starts in it (QProcess::setChildProcessModifier). Returns the
// run's output when it failed, else nothing; *exitCode: the code it ended
// with (-1 when it crashed), *output: what it wrote, whatever the outcome.
QString RunCurrentTestAgain(const QProcessEnvironment &env, const std::function<void()> &childSetUp = {},
                            int *exitCode = nullptr, QString *output = nullptr);

// Records every message box and answers from a queue (default: Yes/OK).
class ScriptedPrompter {
public:
    struct Shown {
        Prompter::Kind kind;
        QString text;
        Prompter::Buttons buttons;
    };
    ScriptedPrompter();
    ~ScriptedPrompter();
    void answer(Prompter::Answer a) { m_answers << a; }
    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<Shown> m_shown;
    QList<Prompter::Answer> m_answers;
};

// The tests' own Firebird server on the loopback address (tests/server): its
// port and SYSDBA password come from the file that starts it. route() sends
// this machine's database texts to it over TCP; problem() explains a server
// that is not there.
// The bytes of one part of a workbook file (an xlsx is a zip archive).
QByteArray UnzipPart(const QString &xlsx, const QString &part);

class TestServer {
public:
    static const TestServer &instance();
    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    QByteArray password() const { return m_password; }
    QString problem() const { return m_problem; }
    void route() const;
    // For a test program's initTestCase: its databases go to this server and
    // the fixed pauses are zero. Returns why that cannot be, or nothing.
    static QString UseForTests();

private:
    TestServer();
    int m_port = -1;
    QByteArray m_password;
    QString m_problem;
};

// Another workstation on a thread of its own: start() opens its own
// connection to the database, runs work in a transaction, signals and keeps
// the transaction open for holdMs (so the caller's statement meets it), then
// commits. committed() and error() tell how it ended once finish() returned.
class OtherWorkstation {
public:
    ~OtherWorkstation();
    void start(const TestDb &db, std::function<void(Connection &)> work, int holdMs = 400);
    // The same, but the transaction is held until a statement of another
    // attachment whose text contains waitingStatement is running (waiting for
    // this transaction's locks), as the engine's monitoring tables show; then
    // it commits. No timing: the caller's statement certainly met the locks.
    void startUntilWaitedFor(const TestDb &db, std::function<void(Connection &)> work, const QString &waitingStatement);
    void finish();
    bool committed() const { return m_committed; }
    QString error() const { return m_error; }

private:
    void run(const TestDb &db, std::function<void(Connection &)> work, std::function<void(Connection &)> hold);
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ready = false;
    bool m_committed = false;
    QString m_error;
};

// The texts of an SVG picture (one per text element), each with the font
// size it is drawn in (in the units of the picture's view box), its font
// family, where it stands in the picture (x and the baseline y through the
// transforms of its groups: x is its start, middle or end as anchor says)
// and the view box's width.
struct SvgText {
    QString text;
    double fontSize = 0;
    QString family;
    double x = 0, y = 0;   // the anchor and the baseline
    QString anchor = QStringLiteral("start");
};
QList<SvgText> SvgTexts(const QString &path, double *viewBoxWidth = nullptr);

// An item on a chart that calls noted each time the chart is drawn into a
// picture (the chart export), laid out as the picture draws it: where the
// plot, the legend and the values stand there. It draws nothing and goes
// with the chart.
class QChart;
class PictureWatch : public QGraphicsItem {
public:
    PictureWatch(QChart *chart, std::function<void()> noted);
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    QChart *m_chart;
    std::function<void()> m_noted;
};

// What a chart's value axes show in its pictures, as a reader checks it: an
// axis drawn shows numbers, its lowest and its highest among them (in the
// picture's texts), in the one size of every axis drawn; an axis not drawn
// takes its series along. Faults() says what the last picture broke.
class ValueAxesWatch {
public:
    explicit ValueAxesWatch(QChart *chart);
    QString Faults(const QString &svgPath) const;

private:
    struct Seen {
        QString title;
        bool shown = false, labels = false, seriesShown = false;
        QString lowest, highest;
        double pointSize = 0;
    };
    QChart *m_chart;
    QList<Seen> m_seen;
};
