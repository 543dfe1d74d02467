/*
 * Fixtures that give a test its own surroundings: a database copied from a template, a registry
 * file, a desktop environment, scripted message boxes, a server and a second workstation on a
 * thread. Several of them set state of the whole process (environment variables, the prompter's
 * script, the server route), which is why their lifetimes and order matter. The rest runs the
 * current test again in a child process, or reads exported files and pictures back to check them.
 */
#include "BuildPaths.h"
#include "TestSupport.h"

#include "core/ChartAxes.h"
#include "data/DatabaseFile.h"
#include "platform/Clock.h"

#include <QAbstractSeries>
#include <QChart>
#include <QLocale>
#include <QValueAxis>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTransform>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The schema is run once per process, at the first call; each TestDb then only copies the file.
// The static folder keeps the template until the process ends.
QString templatePath()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/TEMPLATE.FDB");
        DatabaseFile::createWithSchema(path, QStringLiteral(KIVUNA_SCHEMA_SQL));
    }
    return path;
}

// Makes connection names distinct within the process.
int g_counter = 0;

} // namespace

TestDb::TestDb(const QString &connectionName)
{
    Timing::setScale(0);
    m_path = m_dir.path() + QStringLiteral("/DATA.FDB");
    if (!QFile::copy(templatePath(), m_path)) throw DbError(QStringLiteral("テンプレートを複写できません"));
    // QFile::copy() carries the template's permissions over, and the copy has to be writable.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_conn = std::make_unique<Connection>(connectionName.isEmpty() ? QStringLiteral("TestDb%1").arg(++g_counter) : connectionName);
    m_conn->setDatabaseText(QStringLiteral("127.0.0.1:") + m_path);
    m_conn->open();
}

TestDb::~TestDb()
{
    // Dropped before the members are destroyed, so the connection no longer holds the file when
    // m_dir goes.
    m_conn.reset();
}

void TestDb::connect(Connection &c) const
{
    c.setDatabaseText(QStringLiteral("127.0.0.1:") + m_path);
    c.open();
}

std::unique_ptr<Connection> TestDb::openAnother(const QString &name) const
{
    // The number is added to the caller's name, so the same name can be used for several
    // connections.
    auto c = std::make_unique<Connection>(name + QString::number(++g_counter));
    c->setDatabaseText(QStringLiteral("127.0.0.1:") + m_path);
    c->open();
    return c;
}

// The file is created without the program's schema and then gets one foreign table with two rows.
void MakeOtherProgramsDatabase(const QString &path)
{
    DatabaseFile::create(path);
    // A bare path: this process opens the file, also while the tests'
    // databases go to a server.
    Connection c(QStringLiteral("OtherProgram%1").arg(++g_counter));
    c.setDatabaseText(path);
    c.open();
    c.exec(QStringLiteral("CREATE TABLE INVOICES (INVOICE_NO INTEGER NOT NULL PRIMARY KEY, "
                          "CUSTOMER VARCHAR(60), AMOUNT NUMERIC(12, 2))"));
    c.exec(QStringLiteral("INSERT INTO INVOICES VALUES (1, 'Acme', 120.50)"));
    c.exec(QStringLiteral("INSERT INTO INVOICES VALUES (2, 'Globex', 99.00)"));
    c.close();
}

TestRegistryFile::TestRegistryFile()
{
    m_path = m_dir.path() + QStringLiteral("/ORVEK.reg");
    // Set for the whole process, so child processes inherit it too.
    qputenv("KIVUNA_REGISTRY_FILE", m_path.toLocal8Bit());
}

// The variable is removed, not put back to a former value, so two of these objects must not
// overlap.
TestRegistryFile::~TestRegistryFile() { qunsetenv("KIVUNA_REGISTRY_FILE"); }

namespace {
// Set only for the child that runCurrentTest() starts. Its presence tells the test that it is that
// child, and its value is the desktop's folder.
const char kOwnDesktop[] = "KIVUNA_TEST_DESKTOP";
}

TestDesktop::TestDesktop()
{
    // Making share/applications also makes share, which the link below needs.
    for (const char *sub : {"config", "etc", "home", "share/applications", "bin", "opened"}) QDir().mkpath(path(QLatin1String(sub)));
    // The MIME types stay the system's: only the applications are private.
    QFile::link(QStringLiteral("/usr/share/mime"), path(QStringLiteral("share/mime")));
}

void TestDesktop::write(const QString &rel, const QString &text) const
{
    const QString file = path(rel);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
}

// The program is a shell script that writes its own name and its arguments, one per line, to a
// file in opened. The text in `before` runs ahead of that; it is joined on after arg() has been
// applied, so percent signs in it stay untouched. The script's own output goes to /dev/null, so it
// holds no pipe of whoever started it.
QString TestDesktop::addProgram(const QString &name, const QString &before) const
{
    const QString program = path(QStringLiteral("bin/") + name);
    const QString opened = path(QStringLiteral("opened"));
    // Written under a hidden name and then renamed, so a record is read whole.
    write(QStringLiteral("bin/") + name,
          QStringLiteral("#!/bin/sh\nexec </dev/null >/dev/null 2>&1\n") + before
              + QStringLiteral("t='%1/.'$$\nprintf '%s\\n' '%2' \"$@\" > \"$t\"\nmv \"$t\" '%1/'$(date +%s%N)-$$\n")
                    .arg(opened, name));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

// The id serves as file name, shown name and script name, so it is also the first line of each
// record that opened() returns. arg() replaces only numbered places, which leaves %f for the
// desktop to fill in. `extra` continues the same group unless it opens another.
void TestDesktop::addApplication(const QString &id, const QStringList &mimeTypes, const QString &extra) const
{
    write(QStringLiteral("share/applications/") + id,
          QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %f\nMimeType=%3;\n")
                  .arg(id, addProgram(id), mimeTypes.join(QLatin1Char(';')))
              + extra);
}

QList<QStringList> TestDesktop::opened() const
{
    QList<QStringList> out;
    const QDir dir(path(QStringLiteral("opened")));
    // Record names begin with the time in nanoseconds, so sorting by name gives the order of
    // opening. Records still being written have a hidden name, which this filter leaves out.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QString text = QString::fromUtf8(f.readAll());
        // The last line's newline would otherwise give an empty extra argument.
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        out << text.split(QLatin1Char('\n'));
    }
    return out;
}

// The test calls this in the parent and does its real work where isOwnProcess() is true; a child
// that called it again would start yet another child. An empty result means that the child passed.
QString TestDesktop::runCurrentTest() const
{
    for (const char *sub : {"home/applications", "share/applications"}) {
        const QString folder = path(QLatin1String(sub));
        // home/applications exists only if the test wrote something there.
        if (!QFileInfo(folder).isDir()) continue;
        QProcess update;
        update.setProcessChannelMode(QProcess::MergedChannels);
        update.start(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), folder});
        // The wait also fails when the tool cannot be started, and errorString() then says so.
        if (!update.waitForFinished(60000) || update.exitStatus() != QProcess::NormalExit || update.exitCode() != 0)
            return QStringLiteral("update-desktop-database %1: %2 %3")
                .arg(folder, update.errorString(), QString::fromLocal8Bit(update.readAll()));
    }
    // Built on this process's environment, so PATH and the variables of other fixtures reach the
    // child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("etc")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("share")));
    env.insert(QString::fromLatin1(kOwnDesktop), dir());
    return RunCurrentTestAgain(env);
}

// Starts this same executable with the current test function as its argument. An empty result
// means success, otherwise it holds the reason and the child's output. `childSetUp` runs between
// fork and exec, where only async-signal-safe calls are allowed. `exitCode` and `output` are left
// untouched when the child does not end.
QString RunCurrentTestAgain(const QProcessEnvironment &env, const std::function<void()> &childSetUp, int *exitCode,
                            QString *output)
{
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    // Qt Test takes "function:tag" for a single data row; without the tag every row would run
    // again for each row.
    if (QTest::currentDataTag()) test += QLatin1Char(':') + QString::fromLocal8Bit(QTest::currentDataTag());
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    if (childSetUp) run.setChildProcessModifier(childSetUp);
    run.start(QCoreApplication::applicationFilePath(), {test});
    // A bound for a run that hangs, not a measure of time.
    if (!run.waitForFinished(240000)) {
        run.kill();
        // Waits for the killed process to be gone, so that the output read next is complete.
        run.waitForFinished();
        return QStringLiteral("%1 did not end\n%2").arg(test, QString::fromLocal8Bit(run.readAll()));
    }
    const QString written = QString::fromLocal8Bit(run.readAll());
    // A crash has no meaningful exit code and is reported as -1.
    if (exitCode) *exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    if (output) *output = written;
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0) return QString();
    return QStringLiteral("%1 failed in its own process:\n%2").arg(test, written);
}

bool TestDesktop::isOwnProcess() { return qEnvironmentVariableIsSet(kOwnDesktop); }

// Empty outside the child process.
QString TestDesktop::ownDir() { return qEnvironmentVariable(kOwnDesktop); }

ScriptedPrompter::ScriptedPrompter()
{
    // The script holds this object's address, so it must be cleared before the object goes, which
    // the destructor does.
    Prompter::setScript([this](Prompter::Kind k, const QString &t, Prompter::Buttons b) {
        m_shown << Shown{k, t, b};
        // Prepared answers are used up in order. After them a question with a Yes button gets Yes
        // and any other box gets OK, so no box waits for a user.
        if (!m_answers.isEmpty()) return m_answers.takeFirst();
        return (b == Prompter::YesNo || b == Prompter::YesNoCancel) ? Prompter::AnswerYes : Prompter::AnswerOk;
    });
}

ScriptedPrompter::~ScriptedPrompter() { Prompter::clearScript(); }

QStringList ScriptedPrompter::texts() const
{
    QStringList l;
    for (const auto &s : m_shown) l << s.text;
    return l;
}

TestServer::TestServer()
{
    const QString dir = qEnvironmentVariable("KIVUNA_TEST_SERVER");
    if (dir.isEmpty()) {
        m_problem = QStringLiteral("KIVUNA_TEST_SERVER is not set (run through ctest)");
        return;
    }
    QFile f(dir + QStringLiteral("/server.env"));
    if (!f.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("no server started: ") + f.fileName();
        return;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        // "PORT=4000" gives 4000. Text that is no number gives 0, which the check below rejects.
        if (line.startsWith("PORT=")) m_port = line.mid(5).trimmed().toInt();
        if (line.startsWith("PASSWORD=")) m_password = line.mid(9).trimmed();
    }
    if (m_port <= 0 || m_password.isEmpty()) {
        // A port without a password is no use, so a half-read file leaves no port set.
        m_port = -1;
        m_problem = QStringLiteral("unreadable ") + f.fileName();
    }
}

// The settings are read once, at the first call; a later change to the environment has no effect.
const TestServer &TestServer::instance()
{
    static TestServer s;
    return s;
}

// Also leads connections back from a relay, whose port is set through the same call.
void TestServer::route() const { Connection::useLoopbackServer(m_port, m_password); }

// To be called before the test opens its databases. An empty result means that the server is in
// use, otherwise it says why not.
QString TestServer::UseForTests()
{
    const TestServer &s = instance();
    if (!s.running()) return s.problem().isEmpty() ? QStringLiteral("no test server") : s.problem();
    s.route();
    Timing::setScale(0);
    return {};
}

QByteArray UnzipPart(const QString &xlsx, const QString &part)
{
    QProcess p;
    // With -p the part goes to standard output and no file is written. A part that is not there
    // gives an empty result.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, part});
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// Destroying a thread that was not joined would end the process.
OtherWorkstation::~OtherWorkstation() { finish(); }

// Returns when the work is done but not yet committed, so the caller meets its locks for about
// holdMs.
void OtherWorkstation::start(const TestDb &db, std::function<void(Connection &)> work, int holdMs)
{
    run(db, std::move(work), [holdMs](Connection &) { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); });
}

// Holds the transaction until another connection is seen running a statement that contains the
// given text, so the test need not guess how long the caller takes to get there.
void OtherWorkstation::startUntilWaitedFor(const TestDb &db, std::function<void(Connection &)> work,
                                           const QString &waitingStatement)
{
    run(db, std::move(work), [waitingStatement](Connection &c) {
        // A monitoring connection of its own: the monitoring tables are read
        // afresh in each new transaction. Bounded by a minute, so that a
        // caller that never comes, or a wait the engine does not show (a
        // schema change waits in its commit, where no statement runs), does
        // not hold the test forever, however busy the machine.
        Connection monitor(c.name() + QStringLiteral("_monitor"));
        monitor.setDatabaseText(c.databaseText());
        monitor.open();
        // State 1 is a running statement, and CONTAINING ignores case. The monitor's own
        // connection is left out because this query is itself running.
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                           "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING ?");
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until) {
            // Returning ends the hold: run() commits next, which releases the waiting statement.
            if (monitor.scalar(sql, {waitingStatement}).toInt() > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

// Starts the thread and blocks until `work` has finished or failed. m_ready is not reset, and a
// thread not yet joined cannot be replaced, so an object serves for one start.
void OtherWorkstation::run(const TestDb &db, std::function<void(Connection &)> work,
                           std::function<void(Connection &)> hold)
{
    const QString path = db.path();
    const QString name = QStringLiteral("OtherWorkstation%1").arg(++g_counter);
    // Path and functions are captured by value, because the thread goes on after this call has
    // returned.
    m_thread = std::thread([this, path, name, work, hold] {
        auto signal = [this] {
            std::lock_guard<std::mutex> l(m_mutex);
            m_ready = true;
            m_cv.notify_all();
        };
        {
            Connection c(name);
            try {
                c.setDatabaseText(QStringLiteral("127.0.0.1:") + path);
                c.open();
                Transaction tr(c);
                work(c);
                // Signalled between the work and the commit, so the caller goes on while the
                // changes are still uncommitted.
                signal();
                hold(c);
                tr.commit();
                m_committed = true;
            } catch (const DbError &e) {
                m_error = e.text();
                // Without this a failure in the work would leave run() waiting forever. After a
                // failure in the hold or the commit it is a second signal, which does no harm.
                signal();
            }
        }
    });
    std::unique_lock<std::mutex> l(m_mutex);
    // The condition also covers a signal given before the wait began, and wake-ups without one.
    m_cv.wait(l, [this] { return m_ready; });
}

// m_committed and m_error are written by the thread without a lock, so they are to be read only
// after this join.
void OtherWorkstation::finish()
{
    if (m_thread.joinable()) m_thread.join();
}

// Lists the text elements in document order, with positions in the outermost coordinates and the
// font each inherits from its enclosing elements. A file that cannot be opened gives an empty
// list.
QList<SvgText> SvgTexts(const QString &path, double *viewBoxWidth)
{
    QList<SvgText> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    // What each open element passes on: font size, family, anchor, transform.
    struct Inherited {
        double size = 0;
        QString family;
        QString anchor = QStringLiteral("start");
        QTransform transform;
    };
    // The defaults at the bottom are never removed, so last() is valid for the root element too.
    QList<Inherited> open{Inherited()};
    static const QRegularExpression matrix(QStringLiteral("matrix\\(([^)]*)\\)"));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("svg") && viewBoxWidth) {
                // In "0 0 800 600" the width is the third value, 800; a missing viewBox gives 0.
                const QStringList box = a.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                *viewBoxWidth = box.value(2).toDouble();
            }
            Inherited now = open.last();
            if (a.hasAttribute(QLatin1String("font-size"))) now.size = a.value(QLatin1String("font-size")).toDouble();
            if (a.hasAttribute(QLatin1String("font-family"))) now.family = a.value(QLatin1String("font-family")).toString();
            if (a.hasAttribute(QLatin1String("text-anchor"))) now.anchor = a.value(QLatin1String("text-anchor")).toString();
            const QRegularExpressionMatch m = matrix.match(a.value(QLatin1String("transform")).toString());
            if (m.hasMatch()) {
                const QStringList v = m.captured(1).split(QLatin1Char(','));
                // The element's own matrix comes first in the product, so it is applied before its
                // parent's: a doubling inside a shift by 10 takes x = 5 to 20.
                if (v.size() == 6)
                    now.transform = QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(),
                                               v[4].toDouble(), v[5].toDouble())
                                    * open.last().transform;
            }
            if (xml.name() == QLatin1String("text")) {
                const QPointF p(a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("y")).toDouble());
                SvgText t;
                t.fontSize = now.size;
                t.family = now.family;
                t.anchor = now.anchor;
                const QPointF at = now.transform.map(p);
                t.x = at.x();
                t.y = at.y();
                // Text of nested elements is included, but position and font are those of the text
                // element itself.
                t.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                out.append(t);
                continue;   // readElementText consumed the end element
            }
            // Pushed only here, so that each entry is matched by an end element that the branch
            // below sees.
            open << now;
        } else if (xml.isEndElement()) {
            if (open.size() > 1) open.removeLast();
        }
    }
    return out;
}

// As a child item of the chart it is painted along with it and deleted by it.
PictureWatch::PictureWatch(QChart *chart, std::function<void()> noted)
    : QGraphicsItem(chart), m_chart(chart), m_noted(std::move(noted))
{
}

void PictureWatch::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Draws nothing itself. Painting outside a picture, as on the screen, is not noted.
    if (ChartAxes::InPicture(m_chart) && m_noted) m_noted();
}

ValueAxesWatch::ValueAxesWatch(QChart *chart) : m_chart(chart)
{
    // The chart owns the new item, but its callback uses this object, which must therefore still
    // exist whenever a picture of the chart is drawn.
    new PictureWatch(chart, [this] {
        // Each picture starts afresh, so m_seen describes the last one drawn.
        m_seen.clear();
        const QLocale locale = m_chart->localizeNumbers() ? m_chart->locale() : QLocale::c();
        for (QAbstractAxis *a : m_chart->axes(Qt::Vertical)) {
            auto *axis = qobject_cast<QValueAxis *>(a);
            if (!axis) continue;
            Seen s;
            s.title = axis->titleText();
            s.shown = axis->isVisible();
            s.labels = axis->labelsVisible();
            for (QAbstractSeries *series : m_chart->series())
                s.seriesShown |= series->isVisible() && series->attachedAxes().contains(axis);
            const QString format = axis->labelFormat();
            // The decimals come from the label format: "%.2f" leaves "2" after the dot and gives
            // 2, while a format without a dot gives 0.
            const int dot = int(format.indexOf(QLatin1Char('.')));
            const int decimals = dot >= 0 ? format.mid(dot + 1).remove(QLatin1Char('f')).toInt() : 0;
            // The ends of the range are written as their labels should read: 120.5 with 2 decimals
            // in the C locale gives "120.50".
            s.lowest = locale.toString(axis->min(), 'f', decimals);
            s.highest = locale.toString(axis->max(), 'f', decimals);
            s.pointSize = axis->labelsFont().pointSizeF();
            m_seen << s;
        }
    });
}

// Compares what was noted during drawing with the texts in the saved picture, so the picture has
// to be drawn first. An empty result means that no fault was found.
QString ValueAxesWatch::Faults(const QString &svgPath) const
{
    if (m_seen.isEmpty()) return QStringLiteral("no picture drawn");
    QStringList texts;
    for (const SvgText &t : SvgTexts(svgPath)) texts << t.text;
    QStringList faults;
    double size = 0;
    for (const Seen &s : m_seen) {
        // An axis has to be visible exactly when at least one of its series is.
        if (s.shown != s.seriesShown)
            faults << QStringLiteral("%1: the axis %2 its series").arg(s.title, s.shown ? QStringLiteral("without") : QStringLiteral("gone, not"));
        // A hidden axis needs no numbers and takes no part in the comparison of sizes.
        if (!s.shown) continue;
        // The number must be the whole text of an element, so "0" is not found inside "100".
        if (!s.labels) faults << QStringLiteral("%1: no numbers").arg(s.title);
        else if (!texts.contains(s.lowest) || !texts.contains(s.highest))
            faults << QStringLiteral("%1: %2 or %3 not drawn").arg(s.title, s.lowest, s.highest);
        // Each shown axis is compared with the shown one before it; the first finds size still 0
        // and is not compared.
        if (size > 0 && !qFuzzyCompare(size, s.pointSize))
            faults << QStringLiteral("%1: numbers of %2 points beside %3").arg(s.title).arg(s.pointSize).arg(size);
        size = s.pointSize;
    }
    // The texts found in the picture are added in brackets, so that a failure shows what was drawn
    // instead.
    return faults.isEmpty() ? QString() : faults.join(QStringLiteral("; ")) + QStringLiteral(" [") + texts.join(QLatin1Char('|')) + QLatin1Char(']');
}
