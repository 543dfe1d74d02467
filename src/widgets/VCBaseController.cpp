/*
 * Links observers to a controller: each registered link knows its controller, and NotifyChange
 * calls the links in the order they were added.
 */
#include "widgets/VCBaseController.h"

TVCChangeLink::~TVCChangeLink()
{
    // A link registered twice goes from every place it holds, so that the
    // controller keeps no pointer to a freed link.
    if (FOwnerController) FOwnerController->ForgetChangeLink(this);
}

void TVCChangeLink::NotifyLink()
{
    if (FChangeCallback) FChangeCallback(FOwnerController);
}

TVCBaseController::TVCBaseController(QObject *AOwner) : TVCCustomComponent(AOwner), FLinks(new QList<TVCChangeLink *>) {}

TVCBaseController::~TVCBaseController()
{
    while (FLinks && !FLinks->isEmpty()) RemoveChangeLink(FLinks->last());
    delete FLinks;
    FLinks = nullptr;
}

void TVCBaseController::AddChangeLink(TVCChangeLink *Link)
{
    if (!Link) return;
    Link->FOwnerController = this;
    FLinks->append(Link);
}

void TVCBaseController::RemoveChangeLink(TVCChangeLink *Link)
{
    if (!FLinks) return;
    const qsizetype i = FLinks->indexOf(Link);
    if (i < 0) return;
    Link->FOwnerController = nullptr;
    FLinks->removeAt(i);
}

void TVCBaseController::ForgetChangeLink(TVCChangeLink *Link)
{
    if (FLinks) FLinks->removeAll(Link);
    Link->FOwnerController = nullptr;
}

void TVCBaseController::NotifyChange()
{
    if (NotifyLocked || IsLoading()) return;
    TVCCustomComponent::NotifyChange();
    // The loop runs over a copy, so callbacks may add or remove links. A link removed during the
    // pass is still called and has to stay alive until its end.
    const QList<TVCChangeLink *> links = *FLinks;
    for (TVCChangeLink *l : links) l->NotifyLink();
}
