#include "BuildPaths.h"
#include "TestSupport.h"

#include "data/DatabaseFile.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

namespace {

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

int g_counter = 0;

} // namespace

TestDb::TestDb(const QString &connectionName)
{
    Timing::setScale(0);
    m_path = m_dir.path() + QStringLiteral("/DATA.FDB");
    if (!QFile::copy(templatePath(), m_path)) throw DbError(QStringLiteral("テンプレートを複写できません"));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_conn = std::make_unique<Connection>(connectionName.isEmpty() ? QStringLiteral("TestDb%1").arg(++g_counter) : connectionName);
    m_conn->setDatabaseText(QStringLiteral("127.0.0.1:") + m_path);
    m_conn->open();
}

TestDb::~TestDb()
{
    m_conn.reset();
}

void TestDb::connect(Connection &c) const
{
    c.setDatabaseText(QStringLiteral("127.0.0.1:") + m_path);
    c.open();
}

std::unique_ptr<Connection> TestDb::openAnother(const QString &name) const
{
    auto c = std::make_unique<Connection>(name + QString::number(++g_counter));
    c->setDatabaseText(QStringLiteral("127.0.0.1:") + m_path);
    c->open();
    return c;
}

TestRegistryFile::TestRegistryFile()
{
    m_path = m_dir.path() + QStringLiteral("/ORVEK.reg");
    qputenv("KIVUNA_REGISTRY_FILE", m_path.toLocal8Bit());
}

TestRegistryFile::~TestRegistryFile() { qunsetenv("KIVUNA_REGISTRY_FILE"); }

TestDesktop::TestDesktop()
{
    const QString d = m_dir.path();
    const QList<QPair<QByteArray, QString>> vars{{"XDG_CONFIG_HOME", d + QStringLiteral("/config")},
                                                 {"XDG_CONFIG_DIRS", d + QStringLiteral("/etc")},
                                                 {"XDG_DATA_HOME", d + QStringLiteral("/home")},
                                                 {"XDG_DATA_DIRS", d + QStringLiteral("/share")}};
    for (const auto &v : vars) {
        if (qEnvironmentVariableIsSet(v.first.constData())) m_saved << qMakePair(v.first, qgetenv(v.first.constData()));
        else m_unset << v.first;
        QDir().mkpath(v.second);
        qputenv(v.first.constData(), v.second.toUtf8());
    }
    // The MIME types stay the system's: only the applications are private.
    QFile::link(QStringLiteral("/usr/share/mime"), d + QStringLiteral("/share/mime"));
}

TestDesktop::~TestDesktop()
{
    for (const auto &v : m_saved) qputenv(v.first.constData(), v.second);
    for (const QByteArray &v : m_unset) qunsetenv(v.constData());
}

void TestDesktop::addApplication(const QString &id, const QStringList &mimeTypes)
{
    const QString folder = m_dir.path() + QStringLiteral("/share/applications");
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + id);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %f\nMimeType=%2;\n")
                .arg(id, mimeTypes.join(QLatin1Char(';')))
                .toUtf8());
}

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::setScript([this](Prompter::Kind k, const QString &t, Prompter::Buttons b) {
        m_shown << Shown{k, t, b};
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
        if (line.startsWith("PORT=")) m_port = line.mid(5).trimmed().toInt();
        if (line.startsWith("PASSWORD=")) m_password = line.mid(9).trimmed();
    }
    if (m_port <= 0 || m_password.isEmpty()) {
        m_port = -1;
        m_problem = QStringLiteral("unreadable ") + f.fileName();
    }
}

const TestServer &TestServer::instance()
{
    static TestServer s;
    return s;
}

void TestServer::route() const { Connection::useLoopbackServer(m_port, m_password); }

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
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, part});
    p.waitForFinished();
    return p.readAllStandardOutput();
}

OtherWorkstation::~OtherWorkstation() { finish(); }

void OtherWorkstation::start(const TestDb &db, std::function<void(Connection &)> work, int holdMs)
{
    run(db, std::move(work), [holdMs](Connection &) { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); });
}

void OtherWorkstation::startUntilWaitedFor(const TestDb &db, std::function<void(Connection &)> work,
                                           const QString &waitingStatement)
{
    run(db, std::move(work), [waitingStatement](Connection &c) {
        // A monitoring connection of its own: the monitoring tables are read
        // afresh in each new transaction. Bounded, so that a caller that
        // never comes does not hold the test forever.
        Connection monitor(c.name() + QStringLiteral("_monitor"));
        monitor.setDatabaseText(c.databaseText());
        monitor.open();
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                           "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING ?");
        for (int i = 0; i < 12000; ++i) {
            if (monitor.scalar(sql, {waitingStatement}).toInt() > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

void OtherWorkstation::run(const TestDb &db, std::function<void(Connection &)> work,
                           std::function<void(Connection &)> hold)
{
    const QString path = db.path();
    const QString name = QStringLiteral("OtherWorkstation%1").arg(++g_counter);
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
                signal();
                hold(c);
                tr.commit();
                m_committed = true;
            } catch (const DbError &e) {
                m_error = e.text();
                signal();
            }
        }
    });
    std::unique_lock<std::mutex> l(m_mutex);
    m_cv.wait(l, [this] { return m_ready; });
}

void OtherWorkstation::finish()
{
    if (m_thread.joinable()) m_thread.join();
}

QList<SvgText> SvgTexts(const QString &path, double *viewBoxWidth)
{
    QList<SvgText> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    QList<double> sizes{0};   // the font size each open element inherits
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("svg") && viewBoxWidth) {
                const QStringList box = a.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                *viewBoxWidth = box.value(2).toDouble();
            }
            const double size = a.hasAttribute(QLatin1String("font-size")) ? a.value(QLatin1String("font-size")).toDouble()
                                                                            : sizes.last();
            if (xml.name() == QLatin1String("text")) {
                out.append({xml.readElementText(QXmlStreamReader::IncludeChildElements), size});
                continue;   // readElementText consumed the end element
            }
            sizes << size;
        } else if (xml.isEndElement()) {
            if (sizes.size() > 1) sizes.removeLast();
        }
    }
    return out;
}
