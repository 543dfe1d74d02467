#pragma once
// The minor category editor: the record editor with the parent major
// category, entered by its code or through the major category picker and
// shown with its name.
#include "masters/RecordEditor.h"

class DbButtonEdit;
class QLineEdit;

class TF_group_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_group_sub(QWidget *parent = nullptr);
    ~TF_group_sub() override;
    static TMasterDef Definition();

    DbButtonEdit *DBE_GROUP_CD = nullptr;
    DbButtonEdit *DBE_CLASS_ID = nullptr;   // shows and takes the major category's code
    QLineEdit *DBE_CLASS_NAME = nullptr;    // read-only name of the major category
    QLineEdit *DBE_GROUP_NAME = nullptr;
    QLineEdit *DBE_BIKOU = nullptr;
    QAction *A_CLASS_LIST = nullptr;

    // The major category picker on the parent field: the list located at the
    // current code (or filtered by it); a pick sets CLASS_ID.
    void A_CLASS_LISTExecute();

protected:
    bool RequiredChk() override;
    void showEvent(QShowEvent *e) override;
};

extern TF_group_sub *F_group_sub;
