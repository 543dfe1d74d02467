#pragma once
// The column settings of the revenue list (F_uriage_settei, "表示項目の設定"):
// one check box per grid column ("CB_" + the column's field name); OK makes
// the grid's columns visible or hidden as ticked, at once and without a new
// search. The choice lasts as the grid layout does (saved with it when the
// list closes). Enter is OK; Esc does not close the dialog.
#include <QDialog>
#include <QHash>

class QCheckBox;
class QGroupBox;
class QPushButton;
class TMultiTitleDBGrid;

class TF_uriage_settei : public QDialog {
    Q_OBJECT
public:
    // grid: the revenue list's grid.
    TF_uriage_settei(QWidget *owner, TMultiTitleDBGrid *grid);
    ~TF_uriage_settei() override;

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *Button1 = nullptr;   // "OK"
    QPushButton *Button2 = nullptr;   // "キャンセル"
    // The box of a field ("URIAGE_DATE"), or nullptr.
    QCheckBox *Box(const QString &fieldName) const { return m_boxes.value(fieldName); }

    void FormShow();
    void Button1Click();
    void Button2Click() { done(QDialog::Rejected); }

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TMultiTitleDBGrid *m_grid;
    QHash<QString, QCheckBox *> m_boxes;
};

extern TF_uriage_settei *F_uriage_settei;

// A_GRID_SETTEI of the revenue list.
class TF_uriage;
void RunUriageSettei(TF_uriage *list);
