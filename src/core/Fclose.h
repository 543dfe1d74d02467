#pragma once
// The small busy window shown while the program shuts down, backs up or
// restores, or waits for the database server.
#include "core/BandWindow.h"

class Connection;
class QLabel;

class TF_close : public TBandWindow {
    Q_OBJECT
public:
    explicit TF_close(QWidget *owner);
    ~TF_close() override;

    QLabel *Label1 = nullptr;   // the status text
    QLabel *Label2 = nullptr;

    // Sets the status text and paints at once (the clerk's input and the
    // program's own work wait meanwhile).
    void SetText(const QString &text);

    // Shows the waits of c on the main thread that last long enough
    // (Connection::onWaiting) in a busy window over owner, while they last.
    static void ShowWaits(Connection &c, QWidget *owner);
};

extern TF_close *F_close;
