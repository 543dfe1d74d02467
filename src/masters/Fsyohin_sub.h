#pragma once
// The product editor: code, minor category (and through it the major
// category), name, unit price, remark and the discontinued mark. Saving
// also writes the product's categories into its revenue records and presets.
#include "masters/RecordEditor.h"

class QCheckBox;
class QLineEdit;
class DbButtonEdit;

class TF_syohin_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_syohin_sub(QWidget *parent = nullptr);
    ~TF_syohin_sub() override;
    static TMasterDef Definition();

    // GROUP_ID put into a new product (set by the opener before the run).
    QString DEF_GROUP_ID;

    DbButtonEdit *DBE_SYOHIN_CD = nullptr;
    DbButtonEdit *DBE_GROUP_ID = nullptr;
    QLineEdit *DBE_CLASS_NAME = nullptr;   // read-only: the minor category's major category
    QLineEdit *DBE_GROUP_NAME = nullptr;   // read-only
    QLineEdit *DBE_SYOHIN_NAME = nullptr;
    QLineEdit *DBE_TANKA = nullptr;
    QLineEdit *DBE_BIKOU = nullptr;
    QCheckBox *CB_ACTIVE_FLG = nullptr;    // "終了(&E)", not bound: ACTIVE_FLG is written on save

    QAction *A_GROUP_LIST = nullptr;
    QAction *A_SYOHIN_NAME = nullptr;

    // Minor category picker: list all, locate the current code, pick.
    void A_GROUP_LISTExecute();
    // Captions from the company's product word.
    void A_SYOHIN_NAMEExecute();

protected:
    QString NameRequiredText() const override;
    bool RequiredChk() override;
    void AfterDataOpen() override;
    void BeforePost() override;
    void showEvent(QShowEvent *e) override;

private:
    static QString productWord();
};

extern TF_syohin_sub *F_syohin_sub;
