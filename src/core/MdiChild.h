#pragma once
// The base of every MDI child window: it lives in a sub-window of the main
// window's MDI area, opens maximised when it is the first child (while the
// client area stays unpainted until it shows), frees itself when closed,
// goes away with the window that owns it, hands the activation back to the
// window that brought it up when it closes, keeps its shortcuts to itself
// while it is active and takes the main window's hint setting on activation.
//
// The child lives in a frame of its own kind: the frame takes the child down
// first when it goes (at shut-down, or with the child's owner), so neither
// ever works on the other half-destroyed.
#include <QPointer>
#include <QWidget>

#include <QMdiSubWindow>

class QAction;
class QMenu;

class TMdiChild : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, or the window that opened this one by drill-down
    // (this window is then destroyed together with it).
    explicit TMdiChild(QWidget *owner);
    ~TMdiChild() override;

    // Shows the window (the first child maximised); an open one comes to the
    // front and becomes the active child. opener: the window that brings it
    // up (a drill-down's source), which becomes active again when this one
    // closes; nullptr when the main window opens it.
    void Show(QWidget *opener = nullptr);
    TMdiChild *Opener() const { return m_opener; }
    QMdiSubWindow *SubWindow() const { return m_sub; }
    QWidget *Owner() const { return m_owner; }
    // Closes the window (it frees itself).
    void CloseWindow();

    // Called by the main window when the child becomes (stops being) the active child.
    void Activated();
    void Deactivated();

    // The database under the program was replaced (a restore, another
    // database chosen): the window shows the data of the new one, as after a
    // change of data. Windows that show data override it.
    virtual void DataReplaced() {}

protected:
    // Before the window becomes visible.
    virtual void FormShow() {}
    // After the window became visible (first-child handling already done).
    virtual void CMShowingChanged() {}
    // Each time the window becomes the active child.
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}

    void showEvent(QShowEvent *e) override;

    // Puts the window's own menu into the main window's menu bar (before its
    // window menu) while it is active, or takes it out again.
    void MergeMenu(QMenu *menu, bool on);

private:
    QPointer<QAction> m_mergedMenu;
    QPointer<QWidget> m_owner;
    QPointer<TMdiChild> m_opener;
    QPointer<QMdiSubWindow> m_sub;
    bool m_hidArea = false;
    bool m_sized = false;
};
