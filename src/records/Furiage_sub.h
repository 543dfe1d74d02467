#pragma once
// The revenue record editor: one T_URIAGE record in DM_db_m's CDS_URIAGE,
// on the record editor base. New records take the defaults of the list's
// last search or a copy of a record; F1 fills store, product, quantity, unit
// price and remark from a preset; the amount follows quantity and unit price
// as they are typed (the buffer's field events). With continuous entry
// (CB_RENZOKU) a successful save opens the next new record and the editor
// stays open; a failed save always keeps the record as typed.
#include <QVariantMap>

#include "masters/RecordEditor.h"

class QCheckBox;
class QLineEdit;
class QToolBar;

class TF_uriage_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_uriage_sub(QWidget *parent = nullptr);
    ~TF_uriage_sub() override;

    static TMasterDef Definition();

    // ---- Set by the opener before the modal run ------------------------------
    bool COPY_FLG = false;
    QString DEF_URIAGE_DATE;   // "yyyy/mm/dd"
    QString DEF_TENPO_ID;
    QString DEF_SYOHIN_ID;
    // The record a copy starts from (URIAGE_DATE, TENPO_ID, SYOHIN_ID, SU,
    // TANKA, BIKOU); empty with COPY_FLG: the current row of the revenue list.
    QVariantMap COPY_SOURCE;

    DbButtonEdit *DBE_URIAGE_DATE = nullptr;
    DbButtonEdit *DBE_TENPO_ID = nullptr;
    DbButtonEdit *DBE_SYOHIN_CD = nullptr;
    QLineEdit *DBE_TENPO_NAME = nullptr, *DBE_SYOHIN_NAME = nullptr, *DBE_URIAGE = nullptr;
    QLineEdit *DBE_SU = nullptr, *DBE_TANKA = nullptr, *DBE_BIKOU = nullptr;
    QCheckBox *CB_RENZOKU = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *A_URIAGE_M = nullptr, *A_TODAY = nullptr;

    void A_URIAGE_MExecute();
    void A_TODAYExecute();
    void A_URIAGE_DATEExecute();
    void A_TENPO_LISTExecute();
    void A_SYOHIN_LISTExecute();
    void A_SYOHIN_NAMEExecute();
    bool Error_Chk() override;

    // The store and product pickers of a revenue or preset buffer (calling
    // protocol 2: list all, locate the code or filter by it); a pick sets
    // the key (and the product code), whose field events do the rest.
    static void PickTenpo(Dataset *buffer, DbButtonEdit *edit, QWidget *owner);
    static void PickSyohin(Dataset *buffer, DbButtonEdit *edit, QWidget *owner);


protected:
    void AfterDataOpen() override;
    void AfterCommit() override;
    bool TrimCodeAndName() const override { return false; }
    void showEvent(QShowEvent *e) override;

private:
    void assign(const char *field, const QVariant &v);
    QVariantMap bufferValues() const;
};

extern TF_uriage_sub *F_uriage_sub;
