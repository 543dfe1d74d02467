#pragma once
// The library's own window messages among its controls (0xB0CD to 0xB0D6),
// carried as a Qt event, and the broadcast to a widget's children.
#include <QEvent>
#include <QWidget>

enum : int {
    VCM_FIRST = 0xB0CD,
    VCM_THEMECHANGED = 0xB0D6,
    VCM_LAST = 0xB0D6,
    // The platform's theme-change message, as the hook components see it.
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_THEMECHANGED = 0x031A,
    // A control's window was made anew.
    CM_RECREATEWND = 0xB03D,
};

class TVCMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TVCMessageEvent(int msg, qintptr wParam, qintptr lParam)
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam)
    {
    }
    int Msg;
    qintptr WParam;
    qintptr LParam;
    qintptr Result = 0;
};

// Sends the message to the parent's child widgets in order and stops at
// the first that answers non-zero; answers that result (0 when none did).
qintptr VCBroadcast(QWidget *Parent, int Msg, qintptr WParam, qintptr LParam);
