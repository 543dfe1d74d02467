#pragma once
// The small busy window shown while the program shuts down, backs up or restores.
#include "core/BandWindow.h"

class QLabel;

class TF_close : public TBandWindow {
    Q_OBJECT
public:
    explicit TF_close(QWidget *owner);
    ~TF_close() override;

    QLabel *Label1 = nullptr;   // the status text
    QLabel *Label2 = nullptr;

    // Sets the status text and paints at once.
    void SetText(const QString &text);
};

extern TF_close *F_close;
