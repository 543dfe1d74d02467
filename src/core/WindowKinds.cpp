// The window kinds that the main window's actions open, one line per kind,
// and the pickers that resolve typed codes.
#include "core/Fbackup.h"
#include "core/Fdata_change.h"
#include "core/Fkankyo.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"
#include "data/DMdbm.h"
#include "masters/Fclass.h"
#include "masters/Fclass_list.h"
#include "masters/Fgroup.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"
#include "masters/Fkaisya_sub.h"
#include "masters/CategoryTree.h"
#include "masters/Fsyohin.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_list.h"

// Fills the tables by which an action name leads to a window and a picker kind or the category
// tree to its form. The names are plain text, so the compiler notices no mismatch with the action
// they stand for.
void RegisterProgramWindowKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_MENU"), MdiKind(F_menu));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_KAISYA"), ModalKind(F_kaisya_sub));
    TF_main::RegisterWindowKind(QStringLiteral("A_DATE_SELECT_UTIL"), ModalKind(F_data_change));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_CLASS"), MdiKind(F_class));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_GROUP"), MdiKind(F_group));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_TENPO"), MdiKind(F_tenpo));
    TF_main::RegisterWindowKind(QStringLiteral("A_M_SYOHIN"), MdiKind(F_syohin));
    RegisterMaintenanceKinds();
    TF_main::RegisterWindowKind(QStringLiteral("A_KANKYO"), ModalKind(F_kankyo));

    // The assignment is also the return value, so the caller and the global F_class_list refer to
    // the same new picker. No parent is passed; the three pickers below follow the same pattern.
    TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Group, [] { return F_group_list = new TF_group_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Syohin, [] { return F_syohin_list = new TF_syohin_list(nullptr); });
    // Unlike the pickers, the editor gets the caller's widget as owner. The stated return type
    // turns the TF_group_sub pointer into its base, TRecordEditor.
    TCategoryTree::GroupEditorFactory = [](QWidget *owner) -> TRecordEditor * { return F_group_sub = new TF_group_sub(owner); };
}

// Called once the data modules exist.
void InstallProgramPickers()
{
    // Kept apart from the registrations above, which do not themselves name DM_db_m.
    TPickerList::InstallPickerHook(DM_db_m);
}
