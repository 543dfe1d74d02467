/*
 * Passes a change on to OnChange unless the lock is set; UnlockNotify(true) then reports once,
 * however many were held.
 */
#include "widgets/VCCustomComponent.h"

TVCCustomComponent::TVCCustomComponent(QObject *AOwner) : QObject(AOwner) {}

void TVCCustomComponent::NotifyChange()
{
    if (!NotifyLocked && OnChange) OnChange(this);
}

void TVCCustomComponent::ChildChanged(TVCPersistent *) { NotifyChange(); }

void TVCCustomComponent::UnlockNotify(bool Notify)
{
    NotifyLocked = false;
    if (Notify) NotifyChange();
}
