#pragma once
// The persistent base of the library's settings objects: it tells its one
// owner through a callback whenever one of its properties changes, and its
// notifications can be held back during a batch of changes. The same unit
// holds the library's string routines (paths, scrambling, text encoding).
#include "widgets/VCTypes.h"

class TVCObject : public TVCPersistent {
    VC_CLASS(TVCObject)
public:
    // Clears the lock only; the owner sets the callback afterwards.
    TVCObject();
    // Destruction sends no notification.
    ~TVCObject() override = default;

    virtual void ChildChanged(TVCPersistent *Sender);
    virtual void NotifyChange();
    virtual void GetSummary(QString &Text) const;
    QString Summary() const
    {
        QString s;
        GetSummary(s);
        return s;
    }

    void LockNotify() { NotifyLocked = true; }
    void UnlockNotify(bool Notify);

    const TNotifyEvent &ChangeCallback() const { return FChangeCallback; }
    void SetChangeCallback(TNotifyEvent cb) { FChangeCallback = std::move(cb); }
    // A callback that forwards to another settings object's ChildChanged.
    TNotifyEvent ChildChangedCallback()
    {
        return [this](TVCPersistent *s) { ChildChanged(s); };
    }

    TNotifyEvent FChangeCallback;
    bool NotifyLocked = false;
};

// String routines; all work on single-byte strings and answer new strings.
bool VCIsBlank(const QByteArray &S);
QByteArray VCAddBackslash(const QByteArray &S);
QByteArray VCRemoveBackslash(const QByteArray &S);
QByteArray VCScramble(const QByteArray &S, quint16 Key);
QByteArray VCUnscramble(const QByteArray &S, quint16 Key);
QByteArray VCEncodeText64(const QByteArray &S);
// Raises EConvertError when the length before the colon is missing or not a
// number; never reads past its input (an incomplete last group is dropped).
QByteArray VCDecodeText64(const QByteArray &S);

// Blank test of program text (file names of the ini control).
bool VCIsBlank(const QString &S);
