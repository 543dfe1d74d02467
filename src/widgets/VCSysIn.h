#pragma once
// System information of the library. On this platform the version answers
// are those of "Windows 6 and later" (NT family, workstation); the colour
// depth is the primary screen's; the user name is the login name.
#include <QString>

// Bits per pixel of the screen (low 8 bits); 0 without a screen.
int ScreenColorBits();
// 0 major version, 1 minor version, 2 platform id, 3 build number, 4 and 5
// service pack, 6 suite mask, 7 product type; 0 for any other selector.
quint32 OsVersionField(int Selector);
int OsMajorVersion();
int OsMinorVersion();
quint32 OsProductType();
quint32 OsSuiteMask();
// The logged-on user's name, "(不明)" when it cannot be had.
QString LogonUserName();

// What the unit's initialisation records of the platform (nothing reads it).
struct TVCPlatformFlags {
    bool IsWin9x = false;
    bool IsNT = false;
    bool IsVistaOrLater = false;
    bool DwmLoaded = false;
    bool CompositionEnabled = false;
};
const TVCPlatformFlags &VCPlatformFlags();
void VCSysInInitialize();
void VCSysInFinalize();
