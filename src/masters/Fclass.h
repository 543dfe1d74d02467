/*
 * Declares the hooks through which the shared list window reads, edits, deletes and refreshes
 * major categories; destroying the window also resets the global.
 */
#pragma once
// The major category list window.
#include "masters/MasterListWindow.h"

class TF_class : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TF_class(QWidget *owner);
    ~TF_class() override;
    Dataset *ListDataset() const override;

protected:
    TRecordEditor *CreateEditor() override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    void RefreshLookup() override;
};

extern TF_class *F_class;
