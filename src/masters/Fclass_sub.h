/*
 * Declares the major category editor; its inputs start null and are filled by the constructor, and
 * its static definition needs no instance.
 */
#pragma once
// The major category editor.
#include "masters/RecordEditor.h"

class DbButtonEdit;
class QLineEdit;

class TF_class_sub : public TRecordEditor {
    Q_OBJECT
public:
    explicit TF_class_sub(QWidget *parent = nullptr);
    ~TF_class_sub() override;
    static TMasterDef Definition();

    DbButtonEdit *DBE_CLASS_CD = nullptr;
    QLineEdit *DBE_CLASS_NAME = nullptr;
    QLineEdit *DBE_BIKOU = nullptr;
};

extern TF_class_sub *F_class_sub;
