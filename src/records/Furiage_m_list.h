#pragma once
// The preset revenue records ("定型売上"): the list the revenue editor picks
// from with F1 (a variant of the picker list, filtered by name instead of
// code, in the users' own order, which A_UP / A_DOWN change), and the
// preset's editor on the record editor base.
#include "masters/PickerList.h"
#include "masters/RecordEditor.h"

class QLineEdit;

class TF_uriage_m_list : public TPickerList {
    Q_OBJECT
public:
    explicit TF_uriage_m_list(QWidget *parent = nullptr);
    ~TF_uriage_m_list() override;

    static TMasterDef Definition();
    Dataset *ListDataset() const override;

    QAction *A_UP = nullptr, *A_DOWN = nullptr;
    // Swap the current preset's place with the one above (below); the list is
    // read again (filter kept) with the moved preset still current.
    void A_UPExecute() { Move(-1); }
    void A_DOWNExecute() { Move(1); }
    void Move(int step);

protected:
    // Showing lists the presets (filter kept) and puts the focus on the
    // filter at once, so that keys typed while the list opens go there.
    void PickerShow() override;
    void showEvent(QShowEvent *e) override;
    void OpenList(const QString &nameFilter) override;
    TRecordEditor *CreateEditor() override;
    bool EditorOpen() const override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
};

class TF_uriage_m_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_uriage_m_sub(QWidget *parent = nullptr);
    ~TF_uriage_m_sub() override;

    QLineEdit *DBE_URIAGE_M_NAME = nullptr;
    DbButtonEdit *DBE_TENPO_ID = nullptr, *DBE_SYOHIN_CD = nullptr;
    QLineEdit *DBE_TENPO_NAME = nullptr, *DBE_SYOHIN_NAME = nullptr;
    QLineEdit *DBE_SU = nullptr, *DBE_TANKA = nullptr, *DBE_BIKOU = nullptr;

    bool Error_Chk() override;

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_uriage_m_list *F_uriage_m_list;
extern TF_uriage_m_sub *F_uriage_m_sub;
