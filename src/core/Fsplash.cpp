/*
 * Paints a fixed-size start-up window with a logo, a version text and a credit on the band. The
 * constructor only places the labels; MakeSplash() must follow to fill in the version, centre the
 * window and force it onto the screen.
 */
#include "core/Fsplash.h"

#include "core/DMp.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

TF_splash *F_splash = nullptr;

namespace {

// The product picture (204 × 36): the product's name as a lettered logo.
void paintLogo(QPainter &p, const QRect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRect mark(r.left(), r.top() + 2, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(TBandWindow::BandColor());
    p.drawRoundedRect(mark, 6, 6);
    // Three rising bars: the revenue that the program keeps.
    p.setBrush(Qt::white);
    const int bw = 6;
    for (int i = 0; i < 3; ++i) {
        // Heights are 8, 15 and 22 at 5, 14 and 23 pixels from the mark's left; subtracting h from
        // a common base keeps the feet level.
        const int h = 8 + i * 7;
        p.drawRect(mark.left() + 5 + i * (bw + 3), mark.bottom() - 4 - h, bw, h);
    }
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(30);
    f.setBold(true);
    f.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(f);
    p.setPen(QColor(0x33, 0x33, 0x33));
    // QRect::right() is left + width − 1: with r at x = 24 the mark ends at 55 and the name starts
    // at 65.
    p.drawText(QRect(mark.right() + 10, r.top(), r.width() - mark.width() - 10, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kivuna"));
    p.restore();
}

} // namespace

TF_splash::TF_splash(QWidget *parent) : TBandWindow(parent, 307, 216)
{
    setObjectName(QStringLiteral("F_splash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Kivuna"));

    auto *version = new QLabel(QStringLiteral("version."), this);
    L_VERSION = new QLabel(QStringLiteral("1.0.0"), this);
    L_VERSION->setObjectName(QStringLiteral("L_VERSION"));
    for (QLabel *l : {version, L_VERSION}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
        l->setPalette(pal);
    }
    version->move(24, 96);
    version->adjustSize();
    // Needs the caption's final width, so adjustSize() on it comes first.
    L_VERSION->move(24 + version->width() + 4, 96);
}

TF_splash::~TF_splash()
{
    if (F_splash == this) F_splash = nullptr;
}

QString TF_splash::GetProductVersion() { return TDM_p::GetProductVersion(); }

void TF_splash::MakeSplash()
{
    setFixedSize(307, 216);
    QString v;
    // A version that cannot be read must not stop the start; the label is then empty.
    try {
        v = GetProductVersion();
    } catch (...) {
        v.clear();
    }
    L_VERSION->setText(v);
    L_VERSION->adjustSize();
    CenterOn(nullptr);
    show();
    // Paints at once, without waiting for an event loop that may not run yet.
    repaint();
    QApplication::processEvents();
}

void TF_splash::paintEvent(QPaintEvent *e)
{
    // The base paints first, so that the logo and credit land on top.
    TBandWindow::paintEvent(e);
    QPainter p(this);
    paintLogo(p, QRect(24, 40, 204, 36));
    // The maker's credit on the band.
    QFont f(QStringLiteral("Lucida Sans Unicode"));
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRect band(12, WhiteHeight() + StripHeight, width() - 24, BandHeight);
    p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Velhanko — 売上の記録と集計\nCopyright © Velhanko. All rights reserved."));
}
