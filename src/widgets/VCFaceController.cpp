#include "widgets/VCFaceController.h"

TVCFaceController::TVCFaceController(QObject *AOwner) : TVCCustomComponent(AOwner), FControls(new QList<QObject *>) {}

TVCFaceController::~TVCFaceController()
{
    // The bound controls hear of it through the free notification sent as
    // the object goes, and leave the list alone from now on.
    FDestroying = true;
    qDeleteAll(States);
    States.clear();
    delete FControls;
    FControls = nullptr;
}
