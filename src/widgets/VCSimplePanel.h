#pragma once
// The bevelled panel of the component library, with visual themes enabled
// and the themed one-pixel frame of the window bevel mode.
//
// The component library's own published properties and events map onto
// Qt's: Align through SetAlign, Color and Ctl3D through their setters,
// Enabled, Font, Visible, TabOrder and TabStop are the QWidget's, and the
// mouse, drag and dock events are Qt's event handlers.
#include "widgets/VCCustomBevelPanel.h"

class TVCSimplePanel : public TVCCustomBevelPanel {
    Q_OBJECT
    VC_CLASS(TVCSimplePanel)
public:
    explicit TVCSimplePanel(QWidget *Parent = nullptr);

    bool ThemesSupported() const override { return true; }

protected:
    void AlignControls(QWidget *AControl, TRect &Rect) override;
    void Ctl3DChanged() override;
    void WMNCCalcSize(QMargins &Frame) override;
    void WMNCPaint(QPainter &WindowCanvas) override;
    void WMSize() override;
};
