#pragma once
// The look shared by the splash window and the busy window: a white area,
// a thin strip fading from silver to white, and the maker's crimson band at
// the bottom.
#include <QWidget>

class TBandWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int BandHeight = 63;
    static constexpr int StripHeight = 5;
    static QColor BandColor() { return QColor(0xA2, 0x00, 0x51); }

    TBandWindow(QWidget *parent, int width, int height);
    // Height of the white upper area.
    int WhiteHeight() const { return height() - BandHeight - StripHeight; }
    // Centres the window on a widget, or on its screen when there is none.
    void CenterOn(const QWidget *over);

protected:
    void paintEvent(QPaintEvent *) override;
};
