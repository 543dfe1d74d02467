/*
 * Builds and tears down the library's global objects around a single flag, g_initialized, which
 * makes repeated calls of either function harmless. After finalising, the library can be
 * initialised again, because the global pointers are null and the class registry is empty.
 */
#include "widgets/VCUnits.h"

#include "platform/SoundPlayer.h"
#include "platform/ThemeLibrary.h"
#include "widgets/VC3DCaption.h"
#include "widgets/VCBevel.h"
#include "widgets/VCCFCSettingObject.h"
#include "widgets/VCClass.h"
#include "widgets/VCCont.h"
#include "widgets/VCFXCaption.h"
#include "widgets/VCFillObject.h"
#include "widgets/VCSysIn.h"
#include "widgets/VCXPThemeManager.h"

namespace {
bool g_initialized = false;
}

void VCInitializeUnits()
{
    if (g_initialized) return;
    // Set before the work starts, so a nested call made while the objects are being built returns
    // at once.
    g_initialized = true;
    // VCImageList: nothing to do.
    // VCSysIn: the platform's version.
    VCSysInInitialize();
    // VCXPThemeManager.
    ThemeManager = new TVCXPThemeManager(nullptr);
    // VCClass: the theme library, then the application object.
    ThemeLibrary::Load();
    VCApplication = new TVCApplication;
    // VCCont.
    GlobalContainer = new TVCContainer(nullptr);
    // VCCFCSettingObject: the settings classes for streaming.
    VCRegisterClassOf<TVCBevel>();
    VCRegisterClassOf<TVC3DCaption>();
    VCRegisterClassOf<TVCFxCaption>();
    VCRegisterClassOf<TVCFillObject>();
    VCRegisterFaceSettingClasses();
}

void VCFinalizeUnits()
{
    if (!g_initialized) return;
    g_initialized = false;
    // Playback ends first, while the global objects still exist.
    SoundPlayer::Stop();
    delete GlobalContainer;
    GlobalContainer = nullptr;
    delete VCApplication;
    VCApplication = nullptr;
    delete ThemeManager;
    ThemeManager = nullptr;
    VCSysInFinalize();
    // VCRegisterClassOf skips names it already knows, so the table is emptied to let a later start
    // register afresh.
    VCUnregisterAllClasses();
}

bool VCUnitsInitialized() { return g_initialized; }
