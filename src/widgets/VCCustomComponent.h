#pragma once
// The base of the library's non-visual components: a component owned by
// another (the Qt parent), with an OnChange event that its change
// notification fires unless notifications are locked.
#include <QObject>

#include "widgets/VCTypes.h"

using TVCAboutVar = QString;

class TVCCustomComponent : public QObject, public TVCPersistent {
    Q_OBJECT
    VC_CLASS(TVCCustomComponent)
public:
    explicit TVCCustomComponent(QObject *AOwner = nullptr);

    QObject *Owner() const { return parent(); }

    virtual void ThemeChangeHook() {}
    virtual void NotifyChange();
    virtual void ChildChanged(TVCPersistent *Sender);
    TNotifyEvent ChildChangedCallback()
    {
        return [this](TVCPersistent *s) { ChildChanged(s); };
    }

    // No counter: nested locks end at the first UnlockNotify.
    void LockNotify() { NotifyLocked = true; }
    void UnlockNotify(bool Notify);

    // The component is being read from a stream; notifications wait for it.
    bool IsLoading() const { return FLoading; }
    void BeginLoading() { FLoading = true; }
    virtual void Loaded() { FLoading = false; }
    // Nothing of this system runs at design time.
    bool IsDesigning() const { return false; }

    TVCAboutVar About;
    TNotifyEvent OnChange;
    bool NotifyLocked = false;

private:
    bool FLoading = false;
};
