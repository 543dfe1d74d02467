#pragma once
// The minor category picker: the minor categories with their major
// category, grouped by major category code.
#include "masters/PickerList.h"

class TF_group_list : public TPickerList {
    Q_OBJECT
public:
    explicit TF_group_list(QWidget *parent = nullptr);
    ~TF_group_list() override;
    Dataset *ListDataset() const override;

protected:
    void OpenList(const QString &prefix) override;
    TRecordEditor *CreateEditor() override;
    bool EditorOpen() const override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    void RefreshLookup() override;
};

extern TF_group_list *F_group_list;

// The refusal while products refer to a minor category ("" = none), in
// the company's word for products.
QString GroupChildRefusal(const QString &groupId);
