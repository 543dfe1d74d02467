#pragma once
// Components that many others observe keep a list of change links and call
// each of them when they change; an observer holds one link.
#include <QList>

#include "widgets/VCCustomComponent.h"

class TVCBaseController;

class TVCChangeLink {
public:
    TVCChangeLink() = default;
    // Unregisters itself from its controller.
    virtual ~TVCChangeLink();
    TVCChangeLink(const TVCChangeLink &) = delete;
    TVCChangeLink &operator=(const TVCChangeLink &) = delete;

    // Calls the callback with the controller (not the link) as sender.
    virtual void NotifyLink();

    TVCBaseController *FOwnerController = nullptr;
    TNotifyEvent FChangeCallback;
};

class TVCBaseController : public TVCCustomComponent {
    Q_OBJECT
    VC_CLASS(TVCBaseController)
public:
    explicit TVCBaseController(QObject *AOwner = nullptr);
    ~TVCBaseController() override;

    void AddChangeLink(TVCChangeLink *Link);
    void RemoveChangeLink(TVCChangeLink *Link);
    // Every entry of a link that is being freed.
    void ForgetChangeLink(TVCChangeLink *Link);
    int LinkCount() const { return FLinks ? int(FLinks->size()) : 0; }

    void NotifyChange() override;

protected:
    QList<TVCChangeLink *> *FLinks = nullptr;
};
