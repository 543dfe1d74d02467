#pragma once
// The store picker: without a code prefix the active stores only, with one
// every store whose code begins with it, closed ones too. Deleting needs
// the right to maintain stores (the main window's store action enabled).
#include <QPointer>

#include "masters/PickerList.h"

class QAction;

class TF_tenpo_list : public TPickerList {
    Q_OBJECT
public:
    explicit TF_tenpo_list(QWidget *parent = nullptr);
    ~TF_tenpo_list() override;
    Dataset *ListDataset() const override;

    // The action whose enabled state grants deleting (the main window's
    // A_M_TENPO; none: allowed).
    QPointer<QAction> RightsAction;

    // Caption, hints and the name column's title from the store word.
    void A_TENPO_NAMEExecute();

protected:
    void OpenList(const QString &prefix) override;
    TRecordEditor *CreateEditor() override;
    bool EditorOpen() const override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    bool CanDelete() override;
    void RefreshLookup() override;
    void AfterSave() override;
    void PickerShow() override;
};

extern TF_tenpo_list *F_tenpo_list;

// The refusal while revenue records name a store ("" = none).
QString TenpoChildRefusal(const QString &tenpoId);
