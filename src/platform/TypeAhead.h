#pragma once
// Keys typed while a modal window opens.
//
// A modal window blocks the windows behind it as soon as it is shown, but
// the window system goes on sending keys to the window that had the focus
// until it activates the new one (a window manager takes its time), and
// keys typed while the opening code ran wait in the queue for that window
// as well. Qt drops input for a blocked window without telling anyone, so
// those keys would be lost.
//
// TypeAhead::Shown, called right after a modal window became visible (the
// window conventions call it for every modal window of the program but
// message boxes, whose answer no key typed before them may give),
// leaves the windows behind it unblocked until the window system activates
// it, takes every key that arrives for them meanwhile and hands it to the
// new window, through the same path as a key of the window system
// (shortcuts included), in the order typed. Mouse clicks and close requests
// for the windows behind are refused meanwhile, as the blocking does. Once
// the window is active it blocks the others as usual.
#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;
class QWindow;

class TypeAhead : public QObject {
    Q_OBJECT
public:
    // dialog: a modal window just shown (nothing happens for a window that
    // is not modal or already active). Shown over a window that waits for
    // the window system itself (a key handed to it opened this one), it
    // stacks on that window and takes the keys typed for it as well.
    static void Shown(QWidget *dialog);

    // The window that input typed for window reaches now: window itself,
    // or the modal window that blocks it by now; null where window is gone
    // or hidden.
    static QWindow *Receiver(QWindow *window);
    // Hands a key typed for window over to its Receiver as the window system
    // hands over a typed key (the shortcuts first, then the window's focus
    // widget). False, and nothing done, where there is none.
    static bool Type(QWindow *window, const QKeyEvent &key);
    // The window system activated window: a hand-over to it ends.
    static void Activated(QWindow *window);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TypeAhead(QWidget *dialog, QWindow *window);
    bool behind(QObject *o) const;
    void forwardKey(QEvent *e);
    void forwardInput(QEvent *e);
    void end(bool block);
    static void activate(QWindow *window);

    QPointer<QWidget> m_dialog;
    QPointer<QWindow> m_window;
    QList<QPointer<QWindow>> m_behind;   // the windows that were on screen at the showing
    QPointer<QWindow> m_before;           // the window that had the keyboard at the showing
    bool m_activatedHere = false;         // made active by a key handed over, not by the window system
    bool m_ended = false;
};
