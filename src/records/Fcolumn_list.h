#pragma once
// The field picker of the import window: the fields of one import kind
// that a text column can be mapped to. The picked field is the current row
// of DM_db_list's CDS_COLUMN_LIST until the picker is destroyed.
#include <QDialog>

class QLabel;
class TMultiTitleDBGrid;

class TF_column_list : public QDialog {
    Q_OBJECT
public:
    explicit TF_column_list(QWidget *owner = nullptr);
    ~TF_column_list() override;

    QString TABLE_NAME;
    QString LOCATE_CAPTION;
    bool COMMIT_FLG = false;

    TMultiTitleDBGrid *DBGrid1 = nullptr;
    QLabel *SB_SHITA = nullptr;

    void A_DATA_OPENExecute();
    // Double-click or Enter: picks the current row when the list has rows.
    void Pick();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

extern TF_column_list *F_column_list;
