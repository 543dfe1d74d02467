#pragma once
// The theme manager: on the creation of the window it hooks it resets the
// theme switch, and on a theme change while themes are in use it switches
// them off and on again, which rebroadcasts the change. Every message then
// passes on to the window.
#include "widgets/VCWndProcComponent.h"

class TVCXPThemeManager : public TVCWndProcComponent {
    Q_OBJECT
    VC_CLASS(TVCXPThemeManager)
public:
    explicit TVCXPThemeManager(QObject *AOwner = nullptr) : TVCWndProcComponent(AOwner) {}
    void HookProc(TMessage &Message) override;

private:
    bool FSwitching = false;
};

extern TVCXPThemeManager *ThemeManager;
