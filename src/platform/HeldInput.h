#pragma once
// The clerk's input while the window's thread waits (for the server's
// answer): the windows are painted, but what the clerk does must not act on
// the program until the wait is over.
//
// While a HeldInput lasts (they nest), keys (and what the input method
// commits) are kept, in the order typed; clicks, the wheel, mouse moves (a
// drag begun before the wait), a dropped file and the window manager's
// close do nothing: they were aimed at what showed then, and what shows
// once the wait is over may be another thing. When the last one ends, the
// keys are handed over afterwards, one per turn of events, each as the
// window system hands over a typed key (shortcuts and input methods behave
// as for a key typed then), never inside a wait of the window's thread
// (MainWait's: for the server, a pause, the import's run); keys typed
// before they are all handed over come after them. A typist who went on
// typing during the wait thus loses nothing. Inside a wait that leaves the
// input to the clerk (the import's run, whose progress window answers Esc
// and Space), what is typed then acts then, while the keys kept from before
// wait for its end.
//
// A key goes where the keyboard is when it is handed over, as type-ahead
// does: to the window that has the focus then (the next editor a key
// before it opened, the list an editor closed into), or to the modal
// window that blocks it by then. Where no window has the focus (one just
// closed, and the window manager has not activated the next yet), the keys
// wait up to a second for one, counted from when they could go (the end of
// the last hold or wait); then they go to the window they were typed in if
// that still shows, else nowhere. What the input method committed goes to
// that window's focused field.
//
// DropTyped drops what was kept and not handed over yet: a message box that
// shows (the wait ended in an error, say a lost connection) was not there
// when those keys were typed, and an Enter or Space among them would answer
// it unread.
class HeldInput {
public:
    HeldInput();
    ~HeldInput();
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    static void DropTyped();
    // Keys kept and not handed over yet.
    static int Waiting();

private:
    bool m_held = false;   // on the window's thread, with the program's windows
};
