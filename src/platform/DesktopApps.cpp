#include "platform/DesktopApps.h"

#include <QFile>
#include <QFileInfo>

// GLib's headers name members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// Owns one GLib object reference.
template <typename T>
class GRef {
public:
    explicit GRef(T *p = nullptr) : m_p(p) {}
    ~GRef()
    {
        if (m_p) g_object_unref(m_p);
    }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    T *get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p;
};

// GIO's own name of the type (on this platform the MIME type itself).
QByteArray contentTypeOfMime(const QString &mimeType)
{
    gchar *type = g_content_type_from_mime_type(mimeType.toUtf8().constData());
    if (!type) return QByteArray();
    const QByteArray out(type);
    g_free(type);
    return out;
}

// The file's type as the desktop sees it: by its name, and by its first
// bytes where the name leaves it open.
QByteArray contentTypeOfFile(const QString &path)
{
    QByteArray head;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) head = f.read(4096);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    gchar *type = g_content_type_guess(name.constData(), reinterpret_cast<const guchar *>(head.constData()),
                                       gsize(head.size()), nullptr);
    if (!type) return QByteArray();
    const QByteArray out(type);
    g_free(type);
    return out;
}

// The default application of the type: the MIME applications lists first,
// then the entries that claim the type, then the same for each parent type;
// entries whose program is not installed are passed over.
GAppInfo *defaultApplication(const QByteArray &contentType)
{
    if (contentType.isEmpty()) return nullptr;
    return g_app_info_get_default_for_type(contentType.constData(), FALSE);
}

QString idOf(GAppInfo *app)
{
    const char *id = app ? g_app_info_get_id(app) : nullptr;
    return id ? QString::fromUtf8(id) : QString();
}

} // namespace

QString DesktopApps::applicationForType(const QString &mimeType)
{
    if (mimeType.isEmpty()) return QString();
    GRef<GAppInfo> app(defaultApplication(contentTypeOfMime(mimeType)));
    return idOf(app.get());
}

QString DesktopApps::applicationForFile(const QString &path)
{
    GRef<GAppInfo> app(defaultApplication(contentTypeOfFile(path)));
    return idOf(app.get());
}

DesktopApps::Opening DesktopApps::openFile(const QString &path)
{
    Opening result;
    GRef<GAppInfo> app(defaultApplication(contentTypeOfFile(path)));
    if (!app) return result;
    result.application = QString::fromUtf8(g_app_info_get_display_name(app.get()));
    GRef<GFile> file(g_file_new_for_path(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()));
    GList files{file.get(), nullptr, nullptr};
    GError *error = nullptr;
    // GIO starts the application through a launcher of its own and returns
    // once that has started; nothing here waits for the application.
    if (g_app_info_launch(app.get(), &files, nullptr, &error)) {
        result.outcome = Opening::Opened;
    } else {
        result.outcome = Opening::NotStarted;
        result.detail = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
    }
    return result;
}
