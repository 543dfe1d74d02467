/*
 * Gives a panel a bevelled border, an optional size grip and a frame that can appear only while
 * the panel is hot or focused. The border comes from the face controller's bevel if there is one,
 * else from the panel's own, and it also narrows the area for aligned children. In bmWindows mode
 * the border is part of the window styles set in CreateParams, so changes that affect it recreate
 * the window instead of repainting. Mouse and focus events draw straight on the window canvas,
 * outside Paint.
 */
#include "widgets/VCCustomBevelPanel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyle>

#include "platform/ThemeDrawing.h"
#include "widgets/VCCFCSettingObject.h"
#include "widgets/VCMessages.h"

TVCCustomBevelPanel::TVCCustomBevelPanel(QWidget *Parent) : TVCCustomPanel(Parent), FBevel(new TVCBevel)
{
    // Set before the callback is installed, so this first value cannot reach SubObjectChanged
    // during construction.
    FBevel->SetNonClientFrame(true);
    FBevel->SetChangeCallback([this](TVCPersistent *s) { SubObjectChanged(s); });
    FGripThemeData = 0;
}

TVCCustomBevelPanel::~TVCCustomBevelPanel()
{
    FBevel->SetChangeCallback(nullptr);
    delete FBevel;
}

TVCBevel *TVCCustomBevelPanel::GetFaceBevel()
{
    // Falling back to the own bevel means callers here never have to test for null.
    if (TVCBevel *face = TVCCustomPanel::GetFaceBevel()) return face;
    return FBevel;
}

void TVCCustomBevelPanel::GetInnerRect(TRect &R) { R = GetFaceBevel()->ClientRectOf(ClientRect()); }

void TVCCustomBevelPanel::AlignControls(QWidget *AControl, TRect &Rect)
{
    // Narrowed before the inherited alignment runs, so aligned children stay inside the bevel.
    Rect = GetFaceBevel()->ClientRectOf(Rect);
    TVCCustomPanel::AlignControls(AControl, Rect);
}

void TVCCustomBevelPanel::CreateParams(TCreateParams &Params)
{
    TVCCustomPanel::CreateParams(Params);
    if (GetFaceBevel()->Mode() == bmWindows) {
        if (FCtl3D)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
        // With themes active both border bits are cleared again, including any the inherited
        // method has set.
        if (ThemesActive()) {
            Params.ExStyle &= ~WS_EX_CLIENTEDGE;
            Params.Style &= ~WS_BORDER;
        }
    }
}

void TVCCustomBevelPanel::GetSizeGripRect(TRect &R)
{
    GetInnerRect(R);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // With an inner rectangle ending at 200, 100 and an extent of 17, the grip covers 183 to 200
    // across and 83 to 100 down.
    R.Left = R.Right - extent;    // the horizontal scroll bar's arrow width
    R.Top = R.Bottom - extent;    // the vertical scroll bar's arrow height
}

void TVCCustomBevelPanel::SubObjectChanged(TVCPersistent *Sender)
{
    if (IsLoading() || IsDestroying()) return;
    if (Sender == FBevel) {
        // A repaint cannot change the window styles, so unless NoHandleUpdate is set the window is
        // recreated and CreateParams runs again.
        if (NoHandleUpdate)
            update();
        else
            RecreateWnd();
        return;
    }
    TVCCustomPanel::SubObjectChanged(Sender);
}

bool TVCCustomBevelPanel::ShowDesignFrame()
{
    TVCBevel *b = GetFaceBevel();
    // The design frame stands in for a border that would otherwise be invisible: no top-left
    // extent and no Windows border.
    if (b->ExtentTL() != 0) return false;
    return b->Mode() != bmWindows;
}

void TVCCustomBevelPanel::ThemeChanged()
{
    if (IsDesigning() || !isVisible() || IsLoading()) return;
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<TVCCustomControl *>(w)) continue;   // graphic controls only
        TVCMessageEvent m(WM_THEMECHANGED, 0, 0);
        QCoreApplication::sendEvent(w, &m);
    }
    // Recreating makes CreateParams choose the border bits again for the new theme state.
    RecreateWnd();
}

void TVCCustomBevelPanel::Ctl3DChanged()
{
    // FCtl3D only selects between the two Windows border bits, and active themes clear both, so in
    // other cases there is nothing to rebuild.
    if (GetFaceBevel()->Mode() == bmWindows && !ThemesActive()) RecreateWnd();
}

bool TVCCustomBevelPanel::VCMessage(TVCMessageEvent &Message)
{
    if (Message.Msg == VCM_NONCLIENT_FRAME) {
        if (FBevel->NonClientFrame()) RecreateWnd();
        return true;
    }
    return TVCCustomPanel::VCMessage(Message);
}

void TVCCustomBevelPanel::MouseEnter()
{
    // Set before drawing, because DrawFlatFrame leaves the frame alone while the mouse is above.
    FMouseAbove = true;
    if (!hasFocus() && FHotFrame && !FEntered) DrawHotFrame();
    TVCCustomPanel::MouseEnter();
}

void TVCCustomBevelPanel::DoEnter()
{
    if ((!hasFocus() && FHotFrame) || FFaceController) DrawHotFrame();
    TVCCustomPanel::DoEnter();
}

void TVCCustomBevelPanel::Paint(QPainter &Canvas)
{
    PaintBackground(Canvas);
    if (IsDesigning() && ShowDesignFrame() && !FSizeGrip) {
        DrawDesignFrame(Canvas);
        return;
    }
    // The inherited method is asked on purpose: the override never returns null and could not tell
    // whether the face controller supplies a bevel.
    const bool faceBevel = TVCCustomPanel::GetFaceBevel() != nullptr;
    // The full bevel is painted unless this is an unfocused hot-frame panel at run time without a
    // face bevel; that one gets the flat frame.
    if (hasFocus() || !FHotFrame || IsDesigning() || faceBevel) {
        TRect inner;
        GetFaceBevel()->PaintBevel(Canvas, ClientRect(), FTransparent, inner);
    } else {
        DrawFlatFrame();
    }
    if (FSizeGrip) {
        TRect r;
        GetSizeGripRect(r);
        if (ThemesActive())
            ThemeDrawing::DrawThemeBackground(FGripThemeData, Canvas, this, ThemeDrawing::SP_GRIPPER, 1, r.ToQRect());
        else
            ThemeDrawing::DrawSizeGripFrameControl(Canvas, r.ToQRect());
    }
}

void TVCCustomBevelPanel::DrawFlatFrame()
{
    if (TVCBevel *face = TVCCustomPanel::GetFaceBevel()) {
        if (!WindowCanvasOrDefer(false)) return;
        TRect inner;
        face->PaintBevel(*WindowCanvas(), ClientRect(), true, inner);
        return;
    }
    // A focused or hovered panel keeps its hot frame, and without FHotFrame there is none to
    // remove.
    if (hasFocus() || !FHotFrame || FMouseAbove) return;
    TVCBevel *b = GetFaceBevel();
    if (b->Mode() == bmWindows) {
        TVCCustomPanel::DrawFlatFrame();
        return;
    }
    if (!WindowCanvasOrDefer(false)) return;
    const int E = b->ExtentTL(), F = b->ExtentBR(), W = width(), H = height();
    // The hot frame is wiped by filling strips along the four edges. With E = 2 the top strip
    // covers rows 0 to 1 at full width and the left one starts at row 2, so their corner is filled
    // once.
    FillArea(TRect{0, 0, W, E});
    FillArea(TRect{0, E, E, H});
    FillArea(TRect{E, H - F - 1, W, H});
    FillArea(TRect{W - F, E, W, H - F});
}

void TVCCustomBevelPanel::DrawHotFrame()
{
    TVCBevel *b = GetFaceBevel();
    // In this mode the bevel is a window border, so drawing it is left to the inherited method.
    if (b->Mode() == bmWindows) {
        TVCCustomPanel::DrawHotFrame();
        return;
    }
    if (!WindowCanvasOrDefer(true)) return;
    TRect inner;
    b->PaintBevel(*WindowCanvas(), ClientRect(), true, inner);
}
