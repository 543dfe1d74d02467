#pragma once
// A panel with a bevel: it paints the bevel, keeps its aligned children
// inside it and can show a size grip in its bottom right corner.
#include "widgets/VCBevel.h"
#include "widgets/VCCustomPanel.h"

class TVCCustomBevelPanel : public TVCCustomPanel {
    Q_OBJECT
    VC_CLASS(TVCCustomBevelPanel)
public:
    explicit TVCCustomBevelPanel(QWidget *Parent = nullptr);
    ~TVCCustomBevelPanel() override;

    // A change of the bevel repaints instead of recreating the window.
    bool NoHandleUpdate = false;
    TVCBevel *Bevel() const { return FBevel; }
    void SetBevel(const TVCBevel *Value) { FBevel->Assign(Value); }

    // The client rectangle less the bevel's extent.
    void GetInnerRect(TRect &R);

    void ThemeChanged() override;
    bool ThemesSupported() const override { return false; }
    void GetSizeGripRect(TRect &R) override;
    TVCBevel *GetFaceBevel() override;
    void SubObjectChanged(TVCPersistent *Sender) override;
    bool ShowDesignFrame() override;
    void MouseEnter() override;
    void DrawFlatFrame() override;
    void DrawHotFrame() override;

protected:
    void AlignControls(QWidget *AControl, TRect &Rect) override;
    void CreateParams(TCreateParams &Params) override;
    void Paint(QPainter &Canvas) override;
    void DoEnter() override;
    void Ctl3DChanged() override;
    bool VCMessage(TVCMessageEvent &Message) override;

    TVCBevel *FBevel;
};
