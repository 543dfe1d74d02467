/*
 * Answers questions about the system from fixed version values, the primary screen and the account
 * database. VCSysInInitialize derives the shared g_flags from those version values, and
 * VCSysInFinalize puts the defaults back.
 */
#include "widgets/VCSysIn.h"

#include <QGuiApplication>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

namespace {
TVCPlatformFlags g_flags;
}

int ScreenColorBits()
{
    // The cast gives null both without an application object and with a console-only one, so no
    // screen is asked for then.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return 0;
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? (s->depth() & 0xFF) : 0;
}

quint32 OsVersionField(int Selector)
{
    switch (Selector) {
    case 0: return 6;   // major
    case 1: return 1;   // minor
    case 2: return 2;   // platform id: NT family
    case 7: return 1;   // product type: workstation
    default: return 0;
    }
}

int OsMajorVersion() { return int(OsVersionField(0) & 0xFFFF); }
int OsMinorVersion() { return int(OsVersionField(1) & 0xFFFF); }
quint32 OsProductType() { return OsVersionField(7); }
quint32 OsSuiteMask() { return OsVersionField(6); }

QString LogonUserName()
{
    QString name;
    // The effective user's account entry comes first; USER is consulted when there is no entry or
    // its name is empty.
    if (const passwd *pw = ::getpwuid(::geteuid())) name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty()) name = qEnvironmentVariable("USER");
    // The platform's buffer holds 63 characters with the terminator.
    if (name.isEmpty() || name.toLocal8Bit().size() > 62) return QStringLiteral("(不明)");
    return name;
}

const TVCPlatformFlags &VCPlatformFlags() { return g_flags; }

void VCSysInInitialize()
{
    // Starting from defaults keeps a repeated call free of earlier values.
    g_flags = TVCPlatformFlags{};
    g_flags.IsNT = OsVersionField(2) == 2;
    g_flags.IsVistaOrLater = OsMajorVersion() >= 6;
    // The desktop composition library does not exist here; its functions
    // stay unresolved.
    g_flags.DwmLoaded = false;
    g_flags.CompositionEnabled = false;
}

void VCSysInFinalize() { g_flags = TVCPlatformFlags{}; }
