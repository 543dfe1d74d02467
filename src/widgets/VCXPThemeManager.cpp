/*
 * Handles window creation and theme changes before the inherited HookProc runs, with FSwitching
 * keeping the switch from starting itself again.
 */
#include "widgets/VCXPThemeManager.h"

#include "widgets/VCClass.h"
#include "widgets/VCMessages.h"

TVCXPThemeManager *ThemeManager = nullptr;

void TVCXPThemeManager::HookProc(TMessage &Message)
{
    if (VCApplication) {
        if (Message.Msg == WM_CREATE) {
            VCApplication->ResetThemesWanted();
        } else if (Message.Msg == WM_THEMECHANGED && !FSwitching && VCApplication->ThemesInUse()) {
            // The switch rebroadcasts the change, which comes back here.
            FSwitching = true;
            // Off must come before on, so that themes end up wanted again.
            VCApplication->SetThemesWanted(false);
            VCApplication->SetThemesWanted(true);
            FSwitching = false;
        }
    }
    TVCWndProcComponent::HookProc(Message);
}
