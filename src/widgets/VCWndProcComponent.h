#pragma once
// A component that hooks the messages of its owner control: the owner
// widget itself, or, for a main window holding an MDI area, that area.
// On this platform the hook is an event filter; the platform's messages
// arrive as the library's message events (and a few Qt events mapped to
// them), and every message passes on to the control after the hook.
#include <QPointer>
#include <QWidget>

#include "widgets/VCCustomComponent.h"

struct TMessage {
    int Msg = 0;
    qintptr WParam = 0;
    qintptr LParam = 0;
    qintptr Result = 0;
    QEvent *Event = nullptr;
};

class TVCWndProcComponent : public TVCCustomComponent {
    Q_OBJECT
    VC_CLASS(TVCWndProcComponent)
public:
    explicit TVCWndProcComponent(QObject *AOwner = nullptr);
    ~TVCWndProcComponent() override;

    bool HookEnabled = true;
    bool HookAtDesign = false;
    bool HookAppWindow = false;
    bool HookFrameItself = false;
    bool KeepHook = false;
    // 0 any other owner, 1 an MDI child, 2 an MDI frame (fixed at creation).
    quint8 OwnerFormKind() const { return FOwnerFormKind; }

    void Loaded() override;
    virtual bool AppHookProc(TMessage &Message);
    virtual void Rehook();
    virtual void Unhook();
    virtual void HookProc(TMessage &Message);
    virtual void DesignHookChanged();
    virtual void EnabledHookChanged() {}

    bool IsHooked() const;
    QWidget *HookedWindow() const;
    bool HookOwner();
    bool UnhookOwner();
    void CallPrevious(TMessage &Message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *ownerWidget() const;
    quint8 FOwnerFormKind = 0;
    // The widget whose events are filtered (the owner or its MDI area).
    QPointer<QWidget> FHooked;
    bool FClientHooked = false;
    bool FAppHookInstalled = false;
};
