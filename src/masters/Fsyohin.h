#pragma once
// The product list window: every product, discontinued ones included, with
// the category tree on the left. Selecting a major or minor category in the
// tree filters the list in memory; a new product starts in the selected
// minor category. Captions follow the company's word for products.
#include "masters/MasterListWindow.h"

class QTreeWidgetItem;
class TCategoryTree;

class TF_syohin : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TF_syohin(QWidget *owner);
    ~TF_syohin() override;
    Dataset *ListDataset() const override;

    TCategoryTree *VST = nullptr;
    // The tree's kind of category last added or edited ("CLASS", "GROUP").
    QString EDIT_KUBUN() const;

    // Caption, menu item, title panel, hints and the name column's title
    // from the product word (on every activation).
    void A_SYOHIN_NAMEExecute();
    // Filters the list by the node's category (root or none: every product).
    void VSTChange(QTreeWidgetItem *node);
    void ACTION_ENABLE_SUB() override;

protected:
    // The tree is built again from the new data before the list reloads.
    void DataReplaced() override;
    TRecordEditor *CreateEditor() override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    void RefreshLookup() override;
    QString ImportKind() const override { return QStringLiteral("商品"); }
    bool ImportAllowed() override;
    void ListActivate() override { A_SYOHIN_NAMEExecute(); }
    bool LoadAtLastRow() const override { return false; }

    void FormShow() override;
    void CMShowingChanged() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void categoryEdited();
};

extern TF_syohin *F_syohin;
