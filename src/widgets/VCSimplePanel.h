#pragma once
// A panel that fills its client area with its colour, draws a frame in the
// border colour around the whole panel and lays its children out inside
// the frame.
#include <QColor>
#include <QWidget>

class QLayout;

class TVCSimplePanel : public QWidget {
    Q_OBJECT
public:
    explicit TVCSimplePanel(QWidget *parent = nullptr);

    QColor Color() const { return m_color; }
    void setColor(const QColor &c);
    QColor BorderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &c);
    int BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);

    // The area inside the frame.
    QRect ClientRect() const { return rect().adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth); }

    // Places a child over the whole area inside the frame (client alignment).
    void AlignClient(QWidget *child);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_color;
    QColor m_borderColor = QColor(0xa0, 0xa0, 0xa4);   // medium grey
    int m_borderWidth = 1;
};
