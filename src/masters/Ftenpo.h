#pragma once
// The store list window: every store, closed ones with their mark, the
// captions in the company's word for stores.
#include "masters/MasterListWindow.h"

class TF_tenpo : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TF_tenpo(QWidget *owner);
    ~TF_tenpo() override;
    Dataset *ListDataset() const override;

    // Caption, menu item, title panel, hints and the name column's title
    // from the store word (on every activation).
    void A_TENPO_NAMEExecute();

protected:
    TRecordEditor *CreateEditor() override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    void RefreshLookup() override;
    void AfterSave() override;
    void ListActivate() override;
};

extern TF_tenpo *F_tenpo;
