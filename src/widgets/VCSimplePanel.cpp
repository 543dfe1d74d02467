#include "widgets/VCSimplePanel.h"

#include <QPainter>
#include <QVBoxLayout>

TVCSimplePanel::TVCSimplePanel(QWidget *parent) : QWidget(parent), m_color(palette().color(QPalette::Window))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
    lay->setSpacing(0);
}

void TVCSimplePanel::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void TVCSimplePanel::setBorderColor(const QColor &c)
{
    m_borderColor = c;
    update();
}

void TVCSimplePanel::setBorderWidth(int w)
{
    m_borderWidth = qMax(0, w);
    if (layout()) layout()->setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
    update();
}

void TVCSimplePanel::AlignClient(QWidget *child)
{
    child->setParent(this);
    layout()->addWidget(child);
}

void TVCSimplePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_borderWidth <= 0) return;
    const QRect r = rect();
    const int w = m_borderWidth;
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), m_borderColor);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), m_borderColor);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), m_borderColor);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), m_borderColor);
}
