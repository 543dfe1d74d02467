// fbsvcchk: the service check tool. Reads the server settings of the
// program and shows whether a database server answers at that address,
// whether the database file is there and whether the database opens.
#include "data/Connection.h"
#include "data/ServiceCheck.h"
#include "platform/TRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Runs one connection test per call of check() and shows its outcome in a small dialog. Each pass
// reads the stored settings again, hands host, port, path and timeout to ServiceCheck::run, and
// turns the returned state into coloured text in four labels. Reading the settings also sets the
// password on Connection, so it has to come before the run. The test is made on the GUI thread,
// and the window does not react until it returns.
constexpr int kServerPort = 3050;
constexpr int kConnectTimeoutMs = 2000;

struct Settings {
    QString host;
    QString path;
};

// A value that cannot be read and one stored empty are treated alike: both give the fallback. The
// exception is caught here, per value, so that one bad entry does not make readSettings() give up
// the entries after it.
QString readText(TRegistry &r, const char *name, const QString &fallback)
{
    QString v;
    try {
        v = r.ReadString(QString::fromLatin1(name));
    } catch (const RegistryError &) {
        v.clear();
    }
    return v.isEmpty() ? fallback : v;
}

Settings readSettings()
{
    TRegistry r;
    Settings s;
    QString connect = QStringLiteral("IP");
    // Each part of the address has its own default. With only SV_IP4 stored, as 20, the host
    // becomes 127.0.0.20.
    QString ip[4] = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    QString name = QStringLiteral("localhost");
    s.path = QCoreApplication::applicationDirPath() + QStringLiteral("/data/DATA.FDB");
    try {
        // When the key does not open, all the defaults stay and the password of Connection is left
        // untouched.
        if (r.OpenKey(QStringLiteral("\\Software\\Velhanko\\ORVEK\\Path"), false)) {
            connect = readText(r, "SV_CONNECT", connect);
            const char *names[4] = {"SV_IP1", "SV_IP2", "SV_IP3", "SV_IP4"};
            for (int i = 0; i < 4; ++i) ip[i] = readText(r, names[i], ip[i]);
            name = readText(r, "SV_NAME", name);
            // Nothing but spaces names no database, as in the program.
            if (const QString path = readText(r, "DB_PATH", s.path); !path.trimmed().isEmpty()) s.path = path;
            // The check signs in as the program does: with the shop's own
            // password of its server when the settings hold one.
            Connection::setPassword(readText(r, "SV_PASSWORD", QString()).toUtf8());
            r.CloseKey();
        }
    } catch (const RegistryError &) {
        // an unreadable store leaves the defaults
    }
    // Only the exact text "IP" selects the four-part address. Any other value selects the name,
    // which is "localhost" unless SV_NAME is stored.
    s.host = connect == QLatin1String("IP") ? QStringList{ip[0], ip[1], ip[2], ip[3]}.join('.') : name;
    return s;
}

// These three helpers take plain text and escape all of it, so a path or message holding "<" or
// "&" shows as written.
QString ok(const QString &t) { return QStringLiteral("<span style='color:#006400'>○ %1</span>").arg(t.toHtmlEscaped()); }
QString ng(const QString &t) { return QStringLiteral("<span style='color:#b00000'>× %1</span>").arg(t.toHtmlEscaped()); }
QString note(const QString &t) { return QStringLiteral("<span style='color:#555555'>－ %1</span>").arg(t.toHtmlEscaped()); }

class CheckWindow : public QDialog {
public:
    CheckWindow()
    {
        setWindowTitle(QStringLiteral("サービス確認ツール"));
        auto *form = new QFormLayout;
        // The loop goes over the addresses of the members, so it sets the members themselves; it
        // must run before the rows are added. Rich text is needed for the coloured spans, and
        // selectable text lets the user copy an error message.
        for (QLabel **l : {&m_target, &m_server, &m_file, &m_open}) {
            *l = new QLabel(this);
            (*l)->setTextFormat(Qt::RichText);
            (*l)->setWordWrap(true);
            (*l)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        form->addRow(QStringLiteral("接続先:"), m_target);
        form->addRow(QStringLiteral("サーバ:"), m_server);
        form->addRow(QStringLiteral("データベースファイル:"), m_file);
        form->addRow(QStringLiteral("データベース:"), m_open);

        auto *buttons = new QDialogButtonBox(this);
        QPushButton *again = buttons->addButton(QStringLiteral("再確認(&R)"), QDialogButtonBox::ActionRole);
        QPushButton *close = buttons->addButton(QStringLiteral("閉じる(&C)"), QDialogButtonBox::RejectRole);
        connect(again, &QPushButton::clicked, this, [this] { check(); });
        connect(close, &QPushButton::clicked, this, &QDialog::reject);

        auto *top = new QVBoxLayout(this);
        top->addLayout(form);
        top->addStretch();
        top->addWidget(buttons);
        resize(520, 260);
    }

    void check()
    {
        const Settings s = readSettings();
        const bool local = Connection::isThisMachine(s.host);
        // The label is in rich text mode, so the stored host and path are escaped here, where no
        // helper does it.
        m_target->setText((s.host + QStringLiteral(":") + s.path).toHtmlEscaped());
        for (QLabel *l : {m_server, m_file, m_open}) l->setText(QStringLiteral("確認中…"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the waiting text be painted now; the call below would otherwise block before the
        // event loop gets to it.
        QCoreApplication::processEvents();

        const ServiceCheck c = ServiceCheck::run(s.host, kServerPort, s.path, kConnectTimeoutMs);

        // Server
        const QString silent = QStringLiteral("%1 のポート %2 で応答がありません。").arg(s.host).arg(kServerPort);
        // Silence counts as an error only for another machine. For this one it is a neutral note,
        // followed by the line that explains why.
        QString server = c.answers ? ok(QStringLiteral("%1 のポート %2 で応答があります。").arg(s.host).arg(kServerPort))
                                   : local ? note(silent) : ng(silent);
        if (local)
            server += QStringLiteral("<br>")
                      + note(QStringLiteral("このコンピュータのデータベースはプログラムが直接開くため、サーバは不要です。"));
        m_server->setText(server);

        // File (only visible from here when it lies on this machine)
        switch (c.file) {
        case ServiceCheck::FileMissing: m_file->setText(ng(QStringLiteral("ファイルがありません。"))); break;
        case ServiceCheck::FileUnreadable: m_file->setText(ng(QStringLiteral("ファイルを読み込めません。"))); break;
        case ServiceCheck::FileReadOnly: m_file->setText(ng(QStringLiteral("ファイルに書き込めません。"))); break;
        case ServiceCheck::FileOk:
            // Whole kilobytes, rounded down: 1535 bytes show as 1 KB, and anything below 1024 as 0
            // KB.
            m_file->setText(ok(QStringLiteral("ファイルがあります（%1 KB）。").arg(c.fileSize / 1024)));
            break;
        case ServiceCheck::FileNotVisible:
            m_file->setText(note(QStringLiteral("サーバ上のファイルはここからは確認できません。")));
            break;
        }

        // Opening
        const auto detail = [](const QString &text) {
            // Escaping comes first, since it would otherwise turn the inserted line breaks into
            // visible text. "a\n<b" becomes "a<br>&lt;b".
            return QStringLiteral("<br><small>") + text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"))
                   + QStringLiteral("</small>");
        };
        // The order of the tests matters: a shutdown is a special case of not opening, so it is
        // tested before the general one. Whether the database is the program's own is looked at
        // only once it opens.
        if (!c.opens && !c.shutDown.isEmpty())
            m_open->setText(ng(QStringLiteral("開けません。データベースは停止（シャットダウン）されています：") + c.shutDown
                               + QStringLiteral("。<br>データの復元が途中で中断された場合は、Kivunaを起動すると元に戻せます。"))
                            + detail(c.openError));
        else if (!c.opens) m_open->setText(ng(QStringLiteral("開けません。")) + detail(c.openError));
        else if (!c.ours) m_open->setText(ng(QStringLiteral("開けますが、Kivunaのデータベースではありません。")) + detail(c.lack));
        else m_open->setText(ok(QStringLiteral("開くことができます。")));
        // Override cursors are stacked, so each pass must take off the one it put on. An early
        // return added above would leave the wait cursor in place.
        QApplication::restoreOverrideCursor();
    }

private:
    QLabel *m_target = nullptr;
    QLabel *m_server = nullptr;
    QLabel *m_file = nullptr;
    QLabel *m_open = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    CheckWindow w;
    w.show();
    // Called after show(), so the window is already up with its waiting text during the first
    // test.
    w.check();
    w.exec();
    // The exit code is 0 whatever the test found; the result is only shown in the window.
    return 0;
}
