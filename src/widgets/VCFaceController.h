#pragma once
// What a control sees of a face controller: the list of the controls bound
// to it, and an ordered collection of state items, each with a state
// pattern of the control-state table and a list of setting objects
// (instances of the registered setting classes) that the controls take in
// that state in place of their own. The controller's editors and how an
// item's pattern is chosen are no part of this program.
#include <QList>

#include "widgets/VCCFCStateObject.h"
#include "widgets/VCCustomComponent.h"

class TVCFaceStateItem {
public:
    explicit TVCFaceStateItem(const TVCStatePattern &Pattern) : Pattern(Pattern) {}
    ~TVCFaceStateItem() { qDeleteAll(Settings); }
    TVCFaceStateItem(const TVCFaceStateItem &) = delete;
    TVCFaceStateItem &operator=(const TVCFaceStateItem &) = delete;

    TVCStatePattern Pattern;
    // Owned by the item.
    QList<TVCPersistent *> Settings;
};

class TVCFaceController : public TVCCustomComponent {
    Q_OBJECT
    VC_CLASS(TVCFaceController)
public:
    explicit TVCFaceController(QObject *AOwner = nullptr);
    ~TVCFaceController() override;

    // The controls bound to the controller (nullptr once it is going).
    QList<QObject *> *Controls() const { return FControls; }
    bool IsDestroying() const { return FDestroying; }

    QList<TVCFaceStateItem *> States;

    TVCFaceStateItem *AddState(const TVCStatePattern &Pattern)
    {
        States << new TVCFaceStateItem(Pattern);
        return States.last();
    }

private:
    QList<QObject *> *FControls;
    bool FDestroying = false;
};
