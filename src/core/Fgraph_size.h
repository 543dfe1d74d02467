#pragma once
// The size of a chart picture, width and height in centimetres, asked before
// the chart export writes it. The last confirmed size is remembered.
#include <QDialog>

class QPushButton;
class QSpinBox;

class TF_graph_size : public QDialog {
    Q_OBJECT
public:
    explicit TF_graph_size(QWidget *owner = nullptr);
    ~TF_graph_size() override;

    QSpinBox *E_YOKO;
    QSpinBox *E_TATE;
    QPushButton *Button1;
    QPushButton *Button2;

    bool COMMIT_FLG = false;

    static QString registryKey();

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *e) override;
};

extern TF_graph_size *F_graph_size;
