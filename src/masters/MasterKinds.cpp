// The master windows that the main window's actions open, and the pickers
// that resolve typed codes.
#include "masters/MasterKinds.h"

#include "core/Fmain.h"
#include "data/DMdbm.h"
#include "masters/CategoryTree.h"
#include "masters/Fclass.h"
#include "masters/Fclass_list.h"
#include "masters/Fgroup.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fkaisya_sub.h"
#include "masters/Fsyohin.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_list.h"

// Ties main window actions, by name, to the windows they open, and picker kinds to functions that
// create the pickers. The windows are handed over through their global pointers. The company
// editor is registered as a modal window, the four lists as MDI children.
void RegisterMasterKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_M_KAISYA"), ModalKind(F_kaisya_sub));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_CLASS"), MdiKind(F_class));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_GROUP"), MdiKind(F_group));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_TENPO"), MdiKind(F_tenpo));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_SYOHIN"), MdiKind(F_syohin));

    // Each of these functions makes a new picker without a parent and leaves it in its global as
    // well as returning it.
    TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Group, [] { return F_group_list = new TF_group_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Syohin, [] { return F_syohin_list = new TF_syohin_list(nullptr); });
    // The explicit return type turns the assigned TF_group_sub pointer into the base editor type.
    // Unlike the pickers, this editor gets the caller's widget as its owner.
    TCategoryTree::GroupEditorFactory = [](QWidget *owner) -> TRecordEditor * { return F_group_sub = new TF_group_sub(owner); };
}

// Takes the data module as an argument, so unlike the registration above it needs a module to
// install into.
void InstallMasterPickers(TDM_db_m *dm)
{
    TPickerList::InstallPickerHook(dm);
}
