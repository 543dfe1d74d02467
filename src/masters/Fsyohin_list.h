#pragma once
// The product picker: the product list filtered by code prefix, part of
// the name, the discontinued box and the category tree on the left. Adding,
// editing and deleting products is allowed only while the main window's
// product action is enabled; the tree's category actions always work.
#include "masters/PickerList.h"

class QCheckBox;
class QMenu;
class QTreeWidgetItem;
class TCategoryTree;
struct SyohinListFilter;

class TF_syohin_list : public TPickerList {
    Q_OBJECT
public:
    explicit TF_syohin_list(QWidget *parent = nullptr);
    ~TF_syohin_list() override;
    Dataset *ListDataset() const override;

    TCategoryTree *VST = nullptr;
    QLineEdit *E_SYOHIN_NAME = nullptr;
    QCheckBox *CB_SYURYO = nullptr;        // "販売終了も表示(&V)"
    QAction *A_INS_COPY = nullptr;         // listed in the grid's menu; does nothing

    bool GRID_READY_FLG = false;
    // The tree's kind of category last added or edited ("CLASS", "GROUP").
    QString EDIT_KUBUN() const;

    // The filters besides the prefix, as the widgets and the tree hold them.
    SyohinListFilter Filter() const;

    void A_SYOHIN_NAMEExecute();
    void A_EDIT_WIDTH_CONTROLExecute();
    void A_CLEARExecute() override;
    void ACTION_ENABLE_SUB() override;

protected:
    void OpenList(const QString &prefix) override;
    TRecordEditor *CreateEditor() override;
    bool EditorOpen() const override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    QString ChildRefusal(const QString &id) override;
    bool CanDelete() override { return Allowed(); }
    bool CanChange() override { return Allowed(); }
    void EditorCreated(TRecordEditor *editor, bool isNew) override;
    void AfterCommit(bool isNew, const QString &id) override;
    void RefreshLookup() override;
    void PickerShow() override;
    QString FillField() const override { return QStringLiteral("BIKOU"); }
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The main window's product action is enabled (no main window: allowed);
    // otherwise the refusal is shown.
    bool Allowed();
    void reloadWhileActive();
};

extern TF_syohin_list *F_syohin_list;

// The refusal while revenue records name a product ("" = none).
QString SyohinChildRefusal(const QString &syohinId);
