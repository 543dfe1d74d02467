#pragma once
// The major category picker.
#include "masters/PickerList.h"

class TF_class_list : public TPickerList {
    Q_OBJECT
public:
    explicit TF_class_list(QWidget *parent = nullptr);
    ~TF_class_list() override;
    Dataset *ListDataset() const override;

protected:
    void OpenList(const QString &prefix) override;
    TRecordEditor *CreateEditor() override;
    bool EditorOpen() const override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
};

extern TF_class_list *F_class_list;

// The refusal while minor categories refer to a major category ("" = none).
QString ClassChildRefusal(const QString &classId);
