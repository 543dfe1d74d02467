#pragma once
// The company record editor: the single row of T_KAISYA (name and address,
// fiscal year end month, closing day, rounding rule, start-up password and
// the company's words for store and product) in the record editor's save,
// cancel and close handling, without codes, identifiers or new records.
#include "masters/RecordEditor.h"

class QComboBox;
class QLineEdit;

class TF_kaisya_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_kaisya_sub(QWidget *parent = nullptr);
    ~TF_kaisya_sub() override;
    static TMasterDef Definition();

    // The fixed and suggested choices of the lists.
    static QStringList MonthChoices();          // "1" .. "12"
    static QStringList ClosingDayChoices();     // "1" .. "31", "末日"
    static QStringList RoundingChoices();       // "四捨五入", "切捨て", "切上げ"
    static QStringList StoreWordChoices();
    static QStringList ProductWordChoices();

    QLineEdit *DBE_NAME = nullptr;
    QLineEdit *DBE_DAIHYO = nullptr;
    QLineEdit *DBE_YUBIN = nullptr;
    QLineEdit *DBE_ADDRESS = nullptr;
    QLineEdit *DBE_TEL = nullptr;
    QLineEdit *DBE_FAX = nullptr;
    QComboBox *DBCB_KESSANTSUKI = nullptr;
    QComboBox *DBCB_SHIMEBI = nullptr;
    QComboBox *DBCB_HASU = nullptr;
    QLineEdit *DBE_PASSWORD = nullptr;
    QComboBox *DBCB_TENPO_NAME = nullptr;
    QComboBox *DBE_SYOHIN_NAME = nullptr;

    // The fiscal month and the closing day must be chosen; nothing else is checked.
    bool Error_Chk() override;

protected:
    void AfterDataOpen() override;
    void showEvent(QShowEvent *e) override;

private:
    QComboBox *addList(const char *objectName, const QString &caption, const QString &fieldName, const QString &hint,
                       const QStringList &items, int visibleRows, bool editable);
};

extern TF_kaisya_sub *F_kaisya_sub;
