#pragma once
// An opaque container control that can show the background of a library
// parent behind itself.
#include "widgets/VCCustomControl.h"

class TVCCustomPanel : public TVCCustomControl {
    Q_OBJECT
    VC_CLASS(TVCCustomPanel)
public:
    explicit TVCCustomPanel(QWidget *Parent = nullptr);

    // Stored only.
    bool Locked = false;

    TBitmap *BackgroundBitmap() override;
    bool HasBackgroundBitmap() override;
    TPoint MapToBackground(const TPoint &P) override;
    bool DrawBackgroundArea(QPainter &Canvas, const TRect &Dest, const TPoint &Offset, unsigned Flags) override;

protected:
    void WMSize() override;
    void WMMove() override;
};
