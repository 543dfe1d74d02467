/*
 * Adds a themed one-pixel frame to the bevelled panel while its bevel mode is bmWindows and themes
 * are active. WMNCCalcSize reserves the ring, WMNCPaint fills it and WMSize asks for a repaint.
 */
#include "widgets/VCSimplePanel.h"

#include <QPainter>
#include <QPainterPath>

TVCSimplePanel::TVCSimplePanel(QWidget *Parent) : TVCCustomBevelPanel(Parent) {}

void TVCSimplePanel::AlignControls(QWidget *AControl, TRect &Rect)
{
    // Takes the grip's strip off before the base class lays out the children in Rect.
    if (FSizeGrip) Rect.Bottom -= 16;
    TVCCustomBevelPanel::AlignControls(AControl, Rect);
}

void TVCSimplePanel::Ctl3DChanged()
{
    if (FBevel->Mode() == bmWindows) RecreateWnd();
    TVCCustomBevelPanel::Ctl3DChanged();
}

void TVCSimplePanel::WMNCCalcSize(QMargins &Frame)
{
    TVCCustomBevelPanel::WMNCCalcSize(Frame);
    if (FBevel->Mode() == bmWindows && ThemesActive()) Frame += QMargins(1, 1, 1, 1);
}

void TVCSimplePanel::WMNCPaint(QPainter &WindowCanvas)
{
    if (!(FBevel->Mode() == bmWindows && ThemesActive() && !IsLoading() && isVisible())) {
        TVCCustomBevelPanel::WMNCPaint(WindowCanvas);
        return;
    }
    TVCCustomBevelPanel::WMNCPaint(WindowCanvas);
    // Only the one-pixel ring outside the client area is drawn.
    QPainterPath ring;
    ring.addRect(0, 0, width(), height());
    QPainterPath inner;
    inner.addRect(1, 1, width() - 2, height() - 2);
    WindowCanvas.save();
    // DrawThemeFace is given the whole panel, so this clip alone keeps it off the client area;
    // restore then removes the clip from the caller's painter.
    WindowCanvas.setClipPath(ring.subtracted(inner));
    DrawThemeFace(WindowCanvas, TRect{0, 0, width(), height()});
    WindowCanvas.restore();
}

void TVCSimplePanel::WMSize()
{
    TVCCustomBevelPanel::WMSize();
    if (FBevel->Mode() == bmWindows && ThemesActive()) update();
}
