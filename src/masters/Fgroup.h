#pragma once
// The minor category list window: the minor categories with their major
// category (the list dataset's own statement joins it), by major category code.
#include "masters/MasterListWindow.h"

class TF_group : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TF_group(QWidget *owner);
    ~TF_group() override;
    Dataset *ListDataset() const override;

protected:
    TRecordEditor *CreateEditor() override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    void RefreshLookup() override;
    bool ImportAllowed() override;
};

extern TF_group *F_group;
