#pragma once
// The store editor: the record editor with the closed mark, its captions
// in the company's word for stores, saved by applying the edit buffer
// directly.
#include "masters/RecordEditor.h"

class DbButtonEdit;
class QCheckBox;
class QLineEdit;

class TF_tenpo_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_tenpo_sub(QWidget *parent = nullptr);
    ~TF_tenpo_sub() override;
    static TMasterDef Definition();
    // The company's word for stores ("店舗" when the company record has none).
    static QString Word();

    DbButtonEdit *DBE_TENPO_CD = nullptr;
    QLineEdit *DBE_TENPO_NAME = nullptr;
    QLineEdit *DBE_BIKOU = nullptr;
    QCheckBox *CB_ACTIVE_FLG = nullptr;   // "終了": ACTIVE_FLG = "終了", else NULL

    // Caption, name panel and name hint from the store word.
    void A_TENPO_NAMEExecute();

protected:
    QString NameRequiredText() const override;
    void AfterDataOpen() override;
    void BeforePost() override;
    void showEvent(QShowEvent *e) override;
};

extern TF_tenpo_sub *F_tenpo_sub;
