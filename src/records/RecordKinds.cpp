// The revenue windows that the main window's actions open, and the revenue
// list as the reports' drill target "URIAGE".
#include "records/RecordKinds.h"

#include "core/Fmain.h"
#include "records/Fimport.h"
#include "records/Fnippo.h"
#include "records/Furiage.h"
#include "records/Furiage_delete_sql.h"
#include "records/Furiage_settei.h"
#include "records/Furiage_sql.h"
#include "tallies/ReportWindow.h"

void RegisterRecordKinds()
{
    // The search dialog first, then the list, both owned by the main window.
    TF_main::RegisterWindowKind(QStringLiteral("A_URIAGE_SERCH"), MdiKind(F_uriage_sql, F_uriage));
    // The calendar's month dialog first, then the calendar.
    TF_main::RegisterWindowKind(QStringLiteral("A_NIPPO"), MdiKind(F_nippo_tsuki, F_nippo));
    // The revenue list's deletion by scope and its column settings.
    TF_uriage::DeleteHook = RunUriageDelete;
    TF_uriage::GridSettingsHook = RunUriageSettei;
    // The list windows' and pickers' import action opens the text import.
    InstallImportWindow();
    // Every report drills into the revenue list the same way.
    TReportWindow::RegisterDrillTarget(QStringLiteral("URIAGE"), [](QWidget *source, const TDrillContext &context) {
        TF_uriage::DrillDown(source, context);
    });
}
