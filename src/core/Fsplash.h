#pragma once
// The splash window shown while the program starts.
#include "core/BandWindow.h"

class QLabel;

class TF_splash : public TBandWindow {
    Q_OBJECT
public:
    explicit TF_splash(QWidget *parent = nullptr);
    ~TF_splash() override;

    // Size and border, the version label, and shows the window at once.
    void MakeSplash();
    // The program's product version.
    static QString GetProductVersion();

    QLabel *L_VERSION = nullptr;

protected:
    void paintEvent(QPaintEvent *) override;
};

extern TF_splash *F_splash;
