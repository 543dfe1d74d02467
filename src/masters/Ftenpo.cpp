/*
 * Supplies the store-specific parts of the shared master list window: the columns, the dataset,
 * the editor, the delete and the child check. The base class drives the flow and calls the
 * overrides here, while rows and deletes go through DM_db_m. Captions are set again from the store
 * word on activation, because the constructor only puts in fixed ones.
 */
#include "masters/Ftenpo.h"

#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/Ftenpo_list.h"
#include "masters/Ftenpo_sub.h"

#include <QAction>
#include <QMenu>

TF_tenpo *F_tenpo = nullptr;

TF_tenpo::TF_tenpo(QWidget *owner)
    : TMasterListWindow(owner, TF_tenpo_sub::Definition(), QStringLiteral("F_tenpo"), QStringLiteral("店舗"),
                        QStringLiteral("【店舗】"), QStringLiteral("店舗(&A)"))
{
    TGridColumn active(QStringLiteral("ACTIVE_FLG"), QStringLiteral("終了"));
    active.Width = 40;
    active.Alignment = Qt::AlignHCenter;
    TGridColumn cd(QStringLiteral("TENPO_CD"), QStringLiteral("コードNo"));
    cd.Width = 81;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn name(QStringLiteral("TENPO_NAME"), QStringLiteral("店舗名"));
    name.Width = 200;
    TGridColumn bikou(QStringLiteral("BIKOU"), QStringLiteral("備考"));
    bikou.Width = 400;
    // Comes last in the constructor: SetColumns binds the grid through the virtual ListDataset,
    // which reaches this class's override only once the base constructor is done.
    SetColumns({active, cd, name, bikou});
}

TF_tenpo::~TF_tenpo()
{
    // Clears the global only while it still names this window, so a later window's pointer
    // survives.
    if (F_tenpo == this) F_tenpo = nullptr;
}

void TF_tenpo::A_TENPO_NAMEExecute()
{
    const QString w = TF_tenpo_sub::Word();
    ApplyWord(w, QStringLiteral("TENPO_NAME"));
}

void TF_tenpo::ListActivate() { A_TENPO_NAMEExecute(); }

Dataset *TF_tenpo::ListDataset() const { return &DM_db_m->CDS_Q_TENPO; }
// The list window becomes the editor's parent, and the global names the same object until the
// editor's destructor clears it.
TRecordEditor *TF_tenpo::CreateEditor() { return F_tenpo_sub = new TF_tenpo_sub(this); }
bool TF_tenpo::DeleteRows(const QString &condition, const QVariantList &binds) { return DM_db_m->TENPO_DELETE(condition, binds); }
QString TF_tenpo::ChildRefusal(const QString &id) { return TenpoChildRefusal(id); }

void TF_tenpo::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshTenpo();
}

// The store save leaves the lookup copy to its opener.
void TF_tenpo::AfterSave() { RefreshLookup(); }
