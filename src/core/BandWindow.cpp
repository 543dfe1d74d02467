/*
 * Paints a frameless, fixed-size window as three stacked fills and centres it over a visible
 * widget or a screen.
 */
#include "core/BandWindow.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

TBandWindow::TBandWindow(QWidget *parent, int width, int height)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setFixedSize(width, height);
    // The three fills in paintEvent cover every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBandWindow::CenterOn(const QWidget *over)
{
    // Stays invalid when there is neither a visible widget nor a screen; the window then keeps its
    // position.
    QRect area;
    if (over && over->isVisible()) area = over->frameGeometry();
    else if (QScreen *s = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen()) area = s->geometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void TBandWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // At a height of 300 this is 232: the strip takes rows 232 to 236, the band 237 to 299.
    const int white = WhiteHeight();
    p.fillRect(0, 0, width(), white, Qt::white);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0xC0, 0xC0, 0xC0));
    g.setColorAt(1, Qt::white);
    p.fillRect(0, white, width(), StripHeight, g);
    p.fillRect(0, white + StripHeight, width(), BandHeight, BandColor());
}
