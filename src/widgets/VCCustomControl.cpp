/*
 * Gives a Qt widget the life of a classic window control: an emulated window with styles and a
 * frame, themes, hot tracking, alignment of children, and moving or sizing by mouse. The emulated
 * window is created at the first show or paint and rebuilt by RecreateWnd when a property affects
 * it. Qt events are turned into the WM and VCM style methods, which overrides extend. Most drawing
 * goes through FWindowCanvas, valid only inside paintEvent, so a frame asked for at another time
 * is kept pending and a repaint requested. The GetFace methods choose between the control's own
 * settings and those of its face controller.
 */
#include "widgets/VCCustomControl.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "platform/EdgeDrawing.h"
#include "platform/ThemeDrawing.h"
#include "widgets/VC3DCaption.h"
#include "widgets/VCBaseController.h"
#include "widgets/VCBevel.h"
#include "widgets/VCCFCSettingObject.h"
#include "widgets/VCClass.h"
#include "widgets/VCCont.h"
#include "widgets/VCCustomImageList.h"
#include "widgets/VCFaceController.h"
#include "widgets/VCFillObject.h"
#include "widgets/VCMessages.h"

// ------------------------------------------------------------ alignment

namespace {
// The alignment is a dynamic property, so it can be given to any QWidget and not just to controls
// of this library.
const char *const kAlignProperty = "vcAlign";
}

TAlign VCControlAlign(const QWidget *Control)
{
    const QVariant v = Control ? Control->property(kAlignProperty) : QVariant();
    return v.isValid() ? TAlign(v.toInt()) : alNone;
}

// The parent is laid out again only if it is a TVCCustomControl; under another parent the value is
// merely stored.
void VCSetControlAlign(QWidget *Control, TAlign Value)
{
    if (!Control || VCControlAlign(Control) == Value) return;
    Control->setProperty(kAlignProperty, int(Value));
    if (auto *parent = qobject_cast<TVCCustomControl *>(Control->parentWidget())) parent->Realign();
}

// Each placed child takes its strip off R, and the kinds are served in a fixed order, so top and
// bottom children span the full width and left and right ones fit between them. With R 0,0,100,40,
// a top child 10 high and a left child 20 wide, the client child gets 80 by 30 at 20,10. Client
// children take nothing off R, so several of them overlap.
void VCAlignChildren(QWidget *Parent, TRect R, const QPoint &ClientOrigin)
{
    const QList<QWidget *> kids = Parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    auto place = [&](QWidget *w, int x, int y, int cx, int cy) {
        // R is in client coordinates and setGeometry wants widget coordinates, hence the added
        // origin. Sizes are held at zero when the strips use up more than R has.
        w->setGeometry(ClientOrigin.x() + x, ClientOrigin.y() + y, qMax(0, cx), qMax(0, cy));
    };
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget *w : kids) {
            if (w->isWindow() || w->isHidden() || VCControlAlign(w) != kind) continue;
            switch (kind) {
            case alTop:
                place(w, R.Left, R.Top, R.Width(), w->height());
                R.Top += w->height();
                break;
            case alBottom:
                place(w, R.Left, R.Bottom - w->height(), R.Width(), w->height());
                R.Bottom -= w->height();
                break;
            case alLeft:
                place(w, R.Left, R.Top, w->width(), R.Height());
                R.Left += w->width();
                break;
            case alRight:
                place(w, R.Right - w->width(), R.Top, w->width(), R.Height());
                R.Right -= w->width();
                break;
            default:
                place(w, R.Left, R.Top, R.Width(), R.Height());
                break;
            }
        }
    }
}

// Answers the sizing code for a point in the border of width b, or 0 inside it. With R 0,0,100,40
// and b 4 the inner rectangle is 4,4,96,36: the point 98,38 gives HTBOTTOMRIGHT, 2,20 gives
// HTLEFT, and 96,36 gives 0 because the comparisons are strict.
int SizingHitTest(const TPoint &P, const TRect &R, int b)
{
    const TRect s{R.Left + b, R.Top + b, R.Right - b, R.Bottom - b};
    if (P.Y > s.Bottom) return P.X > s.Right ? HTBOTTOMRIGHT : P.X < s.Left ? HTBOTTOMLEFT : HTBOTTOM;
    if (P.Y < s.Top) return P.X > s.Right ? HTTOPRIGHT : P.X < s.Left ? HTTOPLEFT : HTTOP;
    return P.X > s.Right ? HTRIGHT : P.X < s.Left ? HTLEFT : 0;
}

// ------------------------------------------------------- construction

TVCCustomControl::TVCCustomControl(QWidget *Parent)
    : QWidget(Parent), FImageListLink(new TVCChangeLink), FBitmapEffect(new TVCBitmapEffectObject)
{
    FImageListLink->FChangeCallback = [this](TVCPersistent *s) { ImageListChanged(s); };
    resize(100, 40);
    setFocusPolicy(Qt::NoFocus);   // no tab stop
    // Moves must arrive with no button held, or mouseMoveEvent could not show the sizing cursors.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    FBitmapEffect->SetChangeCallback([this](TVCPersistent *s) { SubObjectChanged(s); });
}

TVCCustomControl::~TVCCustomControl()
{
    // Set first: it keeps SetFaceController from asking for a repaint and Notification from
    // touching FBitmapEffect, which is deleted below.
    FDestroying = true;
    SetFaceController(nullptr);
    if (FHandle) DestroyWnd();
    // The callbacks are cut before their objects are deleted, so neither can call into a control
    // that is half destroyed.
    FBitmapEffect->SetChangeCallback(nullptr);
    delete FBitmapEffect;
    FImageListLink->FChangeCallback = nullptr;
    if (FImageList) FImageList->RemoveChangeLink(FImageListLink);
    delete FImageListLink;
}

void TVCCustomControl::Loaded()
{
    FLoading = false;
    if (FImageList) ImageListChanged(nullptr);
}

// The signal comes from the QObject destructor, when the derived parts of Obj are already gone, so
// Notification may compare its address but not use it.
void TVCCustomControl::WatchFree(QObject *Obj)
{
    if (Obj)
        connect(Obj, &QObject::destroyed, this, [this](QObject *o) { Notification(o, opRemove); });
}

void TVCCustomControl::Notification(QObject *AComponent, TOperation Operation)
{
    if (Operation != opRemove) return;
    // The fields are cleared before the setter is called, so the setter skips its unlinking steps
    // and only finishes the change.
    if (AComponent && AComponent == FImageListObject) {
        // The list has already dropped its links; nothing more is asked of it.
        FImageList = nullptr;
        FImageListObject = nullptr;
        SetImageList(nullptr);
    }
    if (AComponent && AComponent == static_cast<QObject *>(FFaceController)) {
        // A controller being destroyed keeps its list to itself.
        FFaceController = nullptr;
        SetFaceController(nullptr);
    }
    if (!FDestroying) {
        TVCAlphaObject *alpha = FBitmapEffect->AlphaBlend();
        if (alpha->ImageList() && AComponent == static_cast<QObject *>(alpha->ImageList())) alpha->ImageListFreed();
    }
}

// ---------------------------------------------------------- properties

void TVCCustomControl::SetTransparent(bool Value)
{
    if (Value == FTransparent) return;
    FTransparent = Value;
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    // Sent, not posted: VCMessage has handled it by the time this setter returns, and recreates
    // the window only if the control is visible and has a handle.
    TVCMessageEvent m(VCM_RECREATE_TRANSPARENT, 0, 0);
    QCoreApplication::sendEvent(this, &m);
}

void TVCCustomControl::SetCtlXPValue(bool Value)
{
    if (Value == FCtlXP) return;
    FCtlXP = Value;
    // Without a face controller FCtlXP decides whether themes are active, so the theme handles
    // must be opened or closed anew.
    ThemeChanged();
}

void TVCCustomControl::SetSizeGrip(bool Value)
{
    if (Value == FSizeGrip) return;
    FSizeGrip = Value;
    // The grip has a theme handle of its own, which OpenThemes opens only while FSizeGrip is set.
    if (!FLoading) RecreateWnd();
}

void TVCCustomControl::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    update();
}

void TVCCustomControl::SetCtl3D(bool Value)
{
    if (Value == FCtl3D) return;
    FCtl3D = Value;
    Ctl3DChanged();
}

// The link and the watch on the old list are removed before the new ones are made. Null is
// accepted and leaves the control without a list; ImageListChanged runs in either case.
void TVCCustomControl::SetImageList(TVCCustomImageList *Value)
{
    if (FImageList) FImageList->RemoveChangeLink(FImageListLink);
    if (FImageListObject) disconnect(FImageListObject, &QObject::destroyed, this, nullptr);
    FImageList = Value;
    FImageListObject = Value;
    if (FImageList) {
        FImageList->AddChangeLink(FImageListLink);
        WatchFree(FImageListObject);
    }
    ImageListChanged(nullptr);
}

void TVCCustomControl::SetFaceController(TVCFaceController *Value)
{
    if (FFaceController) {
        VCFaceRemoveControl(FFaceController, this);
        disconnect(FFaceController, &QObject::destroyed, this, nullptr);
    }
    FFaceController = Value;
    if (FFaceController) {
        WatchFree(FFaceController);
        VCFaceAddControl(FFaceController, this);
    }
    if (!FLoading && !FDestroying) update();
}

// Only the global container's two lists can be named in text. For any other list, or none, Stored
// is false and the text is empty.
QString TVCCustomControl::WriteInternal(bool &Stored) const
{
    Stored = false;
    if (!FImageList) return QString();
    if (GlobalContainer && FImageList == GlobalContainer->Images()) {
        Stored = true;
        return QStringLiteral("VCIML30");
    }
    if (GlobalContainer && FImageList == GlobalContainer->Bitmaps()) {
        Stored = true;
        return QStringLiteral("VCBML30");
    }
    return QString();
}

void TVCCustomControl::ReadInternal(const QString &Value)
{
    // Either marker binds the global container's list again; any other
    // text binds none.
    SetImageList(ListFromReference(Value));
}

// --------------------------------------------------------------- window

void TVCCustomControl::HandleNeeded()
{
    if (FHandle) return;
    // The flag is set before CreateWnd, so a call that comes back here from inside it returns at
    // once.
    FHandle = true;
    CreateWnd();
}

// The QWidget itself stays; the style parameters, frame margins, theme handles and child layout
// are made again. Without a handle nothing is needed, as CreateWnd will read the current
// properties later.
void TVCCustomControl::RecreateWnd()
{
    if (!FHandle) return;
    DestroyWnd();
    CreateWnd();
    update();
}

void TVCCustomControl::CreateParams(TCreateParams &Params)
{
    Params.Style |= WS_CLIPCHILDREN;
    if (FTransparent && FTransparentMode == 1) Params.ExStyle |= WS_EX_TRANSPARENT;
    Params.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TVCCustomControl::ApplyCreateParams()
{
    // Starting from blank parameters keeps style bits of an earlier pass from lingering.
    // CreateParams must run before WMNCCalcSize, which derives the frame from the styles.
    FParams = TCreateParams{};
    CreateParams(FParams);
    QMargins frame;
    WMNCCalcSize(frame);
    setContentsMargins(frame);
    setAttribute(Qt::WA_OpaquePaintEvent, !FTransparent);
}

void TVCCustomControl::CreateWnd()
{
    ApplyCreateParams();
    OpenThemes();
    Realign();
}

void TVCCustomControl::DestroyWnd() { CloseThemes(); }

// The frame's width on every side: 2 for the client edge and 1 for the border. With both it is 3,
// so a control of 100 by 40 keeps 94 by 34 for its contents.
void TVCCustomControl::WMNCCalcSize(QMargins &Frame)
{
    int n = 0;
    if (FParams.ExStyle & WS_EX_CLIENTEDGE) n += 2;
    if (FParams.Style & WS_BORDER) n += 1;
    Frame = QMargins(n, n, n, n);
}

void TVCCustomControl::WMNCPaint(QPainter &WindowCanvas)
{
    // The platform's own frame: a one-pixel border, then the sunken client edge.
    EdgeDrawing::Rect r{0, 0, width(), height()};
    if (FParams.Style & WS_BORDER) {
        VCFrameRect(WindowCanvas, TRect{0, 0, width(), height()}, VCToQColor(VCSysColor(6)));
        r = {1, 1, width() - 1, height() - 1};
    }
    if (FParams.ExStyle & WS_EX_CLIENTEDGE) EdgeDrawing::DrawEdge(WindowCanvas, r, EdgeDrawing::EDGE_SUNKEN, EdgeDrawing::BF_RECT);
}

TRect TVCCustomControl::ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }

// The frame lies at negative client coordinates. For a window of 100 by 40 with its client origin
// at 3,3 the result is -3,-3,97,37.
TRect TVCCustomControl::WindowRectInClient() const
{
    const QPoint o = ClientOrigin();
    return TRect{-o.x(), -o.y(), width() - o.x(), height() - o.y()};
}

void TVCCustomControl::Realign()
{
    TRect r = ClientRect();
    AlignControls(nullptr, r);
}

// Rect is where an override reserves space: it can shrink Rect and then call this method. The
// children are laid out in a copy, so Rect comes back unchanged from here.
void TVCCustomControl::AlignControls(QWidget *, TRect &Rect) { VCAlignChildren(this, Rect, ClientOrigin()); }

// --------------------------------------------------------------- themes

bool TVCCustomControl::ThemesActive() const
{
    return ThemesSupported() && VCThemesInUse() && VCApplication->ThemesAvailable() &&
           const_cast<TVCCustomControl *>(this)->GetFaceThemed();
}

// Handles already held are overwritten, not closed, so CloseThemes has to come first, as it does
// in RecreateWnd and ThemeChanged.
void TVCCustomControl::OpenThemes()
{
    if (ThemesActive()) {
        QString cls;
        GetThemeClass(cls);
        FThemeData = ThemeDrawing::OpenThemeData(this, cls);
        if (FSizeGrip) FGripThemeData = ThemeDrawing::OpenThemeData(this, QStringLiteral("STATUS"));
    } else {
        FThemeData = 0;
        FGripThemeData = 0;
    }
}

void TVCCustomControl::CloseThemes()
{
    if (FThemeData) ThemeDrawing::CloseThemeData(FThemeData);
    if (FGripThemeData) ThemeDrawing::CloseThemeData(FGripThemeData);
    // Zeroed handles make a second call harmless and let OpenThemes start afresh.
    FThemeData = 0;
    FGripThemeData = 0;
}

void TVCCustomControl::ThemeChanged()
{
    if (FDesigning) return;
    CloseThemes();
    // Without a handle the themes stay closed until CreateWnd opens them.
    if (FHandle) OpenThemes();
    update();
    VCBroadcast(this, VCM_THEME_CHANGED, 0, 0);
}

void TVCCustomControl::GetThemeInfo(QString &ClassName, int &Part, int &State)
{
    ClassName = QStringLiteral("EDIT");
    Part = ThemeDrawing::EP_EDITTEXT;
    State = ThemeDrawing::ETS_NORMAL;
    // Later tests override earlier ones, so disabled beats read-only, then hot, then focused. A
    // focused control under the mouse is drawn as ETS_HOT.
    if (hasFocus()) State = ThemeDrawing::ETS_FOCUSED;
    if (FMouseAbove) State = ThemeDrawing::ETS_HOT;
    if (IsReadOnly()) State = ThemeDrawing::ETS_READONLY;
    if (!isEnabled()) State = ThemeDrawing::ETS_DISABLED;
}

void TVCCustomControl::DrawThemeFace(QPainter &Canvas, const TRect &R)
{
    QString cls;
    int part = 0, state = 0;
    GetThemeInfo(cls, part, state);
    ThemeDrawing::DrawThemeBackground(FThemeData, Canvas, this, part, state, R.ToQRect());
}

// ----------------------------------------------------------- face lookup

QFont TVCCustomControl::GetFaceFont()
{
    if (auto f = VCFaceSetting<TVCFontSetting>(FFaceController, this)) return f->Font;
    return font();
}

TVC3DCaption *TVCCustomControl::GetFaceCaption() { return VCFaceSetting<TVC3DCaption>(FFaceController, this); }

bool TVCCustomControl::GetFaceTransparent()
{
    return FFaceController ? VCFaceTransparent(FFaceController, this) : FTransparent;
}

bool TVCCustomControl::GetFaceCtlXP() { return FFaceController ? GetCtlXPState() : FCtlXP; }

TColor TVCCustomControl::GetFaceColor() { return FFaceController ? VCFaceColor(FFaceController, this) : FColor; }

TVCFillObject *TVCCustomControl::GetFaceFill() { return VCFaceSetting<TVCFillObject>(FFaceController, this); }

// With a controller its setting replaces the control's own effect entirely; the result can be
// null, so callers test it.
TVCBitmapEffectObject *TVCCustomControl::GetFaceEffect()
{
    if (!FFaceController) return FBitmapEffect;
    return VCFaceSetting<TVCBitmapEffectObject>(FFaceController, this);
}

bool TVCCustomControl::GetFaceThemed() { return FFaceController ? VCFaceThemed(FFaceController, this) : FCtlXP; }

bool TVCCustomControl::GetFaceCtl3D() { return FFaceController ? GetCtl3DState() : FCtl3D; }

TVCBevel *TVCCustomControl::GetFaceBevel() { return VCFaceSetting<TVCBevel>(FFaceController, this); }

// ------------------------------------------------- background and paint

bool TVCCustomControl::UseParentThemeBackground()
{
    return GetFaceTransparent() && VCThemesInUse() && FCtlXP && !HasBackgroundBitmap();
}

// Excludes UseParentThemeBackground: this one needs a background bitmap and the other needs there
// to be none.
bool TVCCustomControl::IsBackFromParent() { return GetFaceTransparent() && HasBackgroundBitmap(); }

TBitmap *TVCCustomControl::BackgroundBitmap() { return HasBackgroundBitmap() ? VCParentBackBitmap(this) : nullptr; }

bool TVCCustomControl::HasBackgroundBitmap() { return VCHasParentBackBitmap(this); }

// False tells the caller that nothing was drawn, and it then fills the area with a colour. An
// override that draws the background answers true.
bool TVCCustomControl::DrawBackgroundArea(QPainter &, const TRect &, const TPoint &, unsigned) { return false; }

TVCPalette TVCCustomControl::BackgroundPalette()
{
    if (!HasBackgroundBitmap()) return {};
    TBitmap *b = BackgroundBitmap();
    return b ? b->Palette() : TVCPalette();
}

void TVCCustomControl::RefreshBackground()
{
    if (FLoading || FDestroying) return;
    if (TVCBitmapEffectObject *e = GetFaceEffect()) e->DropBuffer();
    update();
    VCRefreshBackChildren(this);
}

// The child list is fetched on each call, so an index holds only until a child is added or
// removed. An index out of range gives null.
QObject *TVCCustomControl::BackgroundChild(int Index)
{
    const QList<QWidget *> kids = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return Index >= 0 && Index < kids.size() ? kids[Index] : nullptr;
}

int TVCCustomControl::BackgroundChildCount() { return int(findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size()); }

bool TVCCustomControl::WMEraseBkgnd(QPainter &Canvas)
{
    // Cleared for each paint and set only when the theme has drawn the parent's background;
    // PaintBackground then leaves that picture alone.
    FParentBackDrawn = false;
    if (FTransparent) {
        if (UseParentThemeBackground() && CanDrawParentBackground()) {
            if (ThemeDrawing::DrawThemeParentBackground(this)) FParentBackDrawn = true;
            return true;
        }
        if (FTransparentMode == 1) return true;
    }
    // The fill is left to PaintBackground, which tries the parent's bitmap first and falls back on
    // the colour.
    if (IsBackFromParent()) return true;
    Canvas.fillRect(ClientRect().ToQRect(), VCToQColor(FColor));
    return true;
}

void TVCCustomControl::PaintBackground(QPainter &Canvas)
{
    if (FParentBackDrawn) return;
    // Reached when the theme call did not draw; no colour is filled in this case either.
    if (UseParentThemeBackground() && CanDrawParentBackground()) return;
    if (IsBackFromParent() && DrawBackgroundArea(Canvas, ClientRect(), TPoint{0, 0}, 0)) return;
    Canvas.fillRect(ClientRect().ToQRect(), VCToQColor(GetFaceColor()));
}

// Works only during a paint and without themes; otherwise it returns without drawing.
void TVCCustomControl::FillArea(const TRect &R)
{
    if (ThemesActive() || !FWindowCanvas) return;
    if (IsBackFromParent() && DrawBackgroundArea(*FWindowCanvas, R, TPoint{0, 0}, 0)) return;
    FWindowCanvas->fillRect(R.ToQRect(), VCToQColor(FColor));
}

void TVCCustomControl::Paint(QPainter &Canvas)
{
    if (FLoading) return;
    PaintBackground(Canvas);
    if (!FDesigning)
        DrawFlatFrame();
    else if (ShowDesignFrame())
        DrawDesignFrame(Canvas);
}

void TVCCustomControl::DrawDesignFrame(QPainter &Canvas)
{
    Canvas.save();
    Canvas.setPen(QPen(Qt::black, 1, Qt::DashLine));
    Canvas.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the size given, hence width and height less 1.
    Canvas.drawRect(0, 0, width() - 1, height() - 1);
    Canvas.restore();
}

void TVCCustomControl::paintEvent(QPaintEvent *)
{
    if (!FHandle) HandleNeeded();
    QPainter p(this);
    p.translate(ClientOrigin());
    FWindowCanvas = &p;
    // The request is taken and reset in one step, so it is drawn once and not again at each later
    // paint.
    const PendingFrame pending = std::exchange(FPendingFrame, PendingFrame::None);
    p.save();
    p.setClipRect(ClientRect().ToQRect());
    WMEraseBkgnd(p);
    Paint(p);
    p.restore();
    if (contentsMargins() != QMargins()) {
        p.save();
        // WMNCPaint works in window coordinates, so the shift to the client origin is undone for
        // it.
        p.translate(-ClientOrigin());
        WMNCPaint(p);
        p.restore();
    }
    // A frame asked for outside a paint is drawn now, over the whole window.
    if (pending == PendingFrame::Flat) DrawFlatFrame();
    if (pending == PendingFrame::Hot) DrawHotFrame();
    // The painter ends with this method, so the pointer must not outlive it; null also makes later
    // frame requests wait for a paint.
    FWindowCanvas = nullptr;
}

// ---------------------------------------------------------------- frames

bool TVCCustomControl::WindowCanvasOrDefer(bool Hot)
{
    if (FWindowCanvas) return true;
    FPendingFrame = Hot ? PendingFrame::Hot : PendingFrame::Flat;
    update();
    return false;
}

void TVCCustomControl::DrawFlatFrame()
{
    // A deferred call passes these tests again when it is drawn, so a frame asked for before the
    // mouse came back or the focus arrived is dropped.
    if (hasFocus() || !FHotFrame || FMouseAbove) return;
    if (!WindowCanvasOrDefer(false)) return;
    QPainter &c = *FWindowCanvas;
    if (ThemesActive()) {
        DrawThemeFace(c, ClientRect());
        return;
    }
    const TRect w = WindowRectInClient();
    const QColor face = VCToQColor(clBtnFace);
    VCFrameRect(c, w, face);
    if (GetFaceCtl3D()) VCFrameRect(c, w.Deflated(1), face);
}

// Unlike DrawFlatFrame it tests neither focus nor mouse: the caller decides when the hot frame is
// due.
void TVCCustomControl::DrawHotFrame()
{
    if (!WindowCanvasOrDefer(true)) return;
    QPainter &c = *FWindowCanvas;
    if (ThemesActive()) {
        DrawThemeFace(c, ClientRect());
        return;
    }
    const TRect w = WindowRectInClient();
    const QColor frame = VCToQColor(VCSysColor(6));   // the window-frame colour
    if (FCtl3D) {
        // The two frames are one pixel apart and the sunken edge then covers the outer ring. For w
        // 0,0,100,40 the frame colour remains at x 1 and y 1, and the face colour at x 98 and y
        // 38.
        VCFrameRect(c, TRect{w.Left + 1, w.Top + 1, w.Right, w.Bottom}, frame);
        VCFrameRect(c, TRect{w.Left, w.Top, w.Right - 1, w.Bottom - 1}, VCToQColor(clBtnFace));
        EdgeDrawing::Rect r{w.Left, w.Top, w.Right, w.Bottom};
        EdgeDrawing::DrawEdge(c, r, EdgeDrawing::BDR_SUNKENOUTER, EdgeDrawing::BF_RECT | EdgeDrawing::BF_ADJUST);
    } else {
        VCFrameRect(c, w, frame);
    }
}

// ------------------------------------------------------- change handling

void TVCCustomControl::SubObjectChanged(TVCPersistent *)
{
    if (FRepaintOnChange) update();
}

void TVCCustomControl::ImageListChanged(TVCPersistent *) { SubObjectChanged(nullptr); }

// Only the call that brings the count to zero reports a change: at 2 the first call leaves 1 and
// stays silent. The count does not go below zero, so a surplus call still reports.
void TVCCustomControl::EndUpdate(bool Repaint)
{
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && Repaint) SubObjectChanged(nullptr);
}

void TVCCustomControl::DoMove()
{
    if (OnMove) OnMove(this);
}

// ------------------------------------------------------ mouse and focus

void TVCCustomControl::MouseEnter()
{
    if (OnMouseEnter) OnMouseEnter(this);
    if (FFaceController && !FFaceHot) {
        // Set before the window is recreated, so code run from there already sees the hot state,
        // and tested above so that a repeated enter does not rebuild again.
        FFaceHot = true;
        RecreateWnd();
        Realign();
        SubObjectChanged(nullptr);
        RefreshBackground();
    }
    FMouseAbove = true;
}

void TVCCustomControl::MouseExit()
{
    // Must come before DrawFlatFrame, which refuses to draw while the mouse counts as above.
    FMouseAbove = false;
    if (!FEntered && FHotFrame && !FFaceHot) DrawFlatFrame();
    const QPoint p = mapFromGlobal(QCursor::pos()) - ClientOrigin();
    // A leave that arrives with the pointer still inside the client rectangle keeps the hot state;
    // the frame margins count as outside.
    if (FFaceController && !ClientRect().ToQRect().contains(p)) {
        FFaceHot = false;
        RecreateWnd();
        Realign();
        SubObjectChanged(nullptr);
        RefreshBackground();
    }
    if (OnMouseExit) OnMouseExit(this);
}

void TVCCustomControl::DoEnter()
{
    FEntered = true;
    if (FHotFrame || FFaceController) DrawHotFrame();
}

void TVCCustomControl::DoExit()
{
    FEntered = false;
    // No test is needed here, as DrawFlatFrame checks the focus, FHotFrame and the mouse itself.
    DrawFlatFrame();
}

void TVCCustomControl::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    MouseEnter();
}

void TVCCustomControl::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    MouseExit();
}

void TVCCustomControl::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // Posted, so the OnGotFocus handler runs from the event loop after the focus change is over.
    // Qt deletes the posted event.
    QCoreApplication::postEvent(this, new TVCMessageEvent(VCM_GOT_FOCUS, 0, 0));
    if (FFaceController) SubObjectChanged(nullptr);
    DoEnter();
}

void TVCCustomControl::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    QCoreApplication::postEvent(this, new TVCMessageEvent(VCM_LOST_FOCUS, 0, 0));
    if (FFaceController) SubObjectChanged(nullptr);
    DoExit();
}

// ------------------------------------------------------ moving and sizing

int TVCCustomControl::NCHitTest(const QPoint &ScreenPos) { return HitCode(ScreenPos, true); }

// Sizing is tested before moving, so a border point sizes even inside the move rectangle. Apply is
// true for a real press, which may raise the control and set FMoving; hovering passes false and
// must change nothing.
int TVCCustomControl::HitCode(const QPoint &ScreenPos, bool Apply)
{
    const QPoint w = mapFromGlobal(ScreenPos);
    const int inherited = contentsRect().contains(w) ? HTCLIENT : rect().contains(w) ? HTBORDER : HTNOWHERE;
    if (FControlLocked || FDesigning) return inherited;
    const QPoint q = w - ClientOrigin();
    const TPoint P{q.x(), q.y()};
    if (FAllowSizing && inherited == HTCLIENT) {
        int hit = 0;
        if (!FSizeGrip) {
            hit = SizingHitTest(P, ClientRect(), FSizeBorder);
        } else {
            TRect g;
            GetSizeGripRect(g);
            // Everything right of and below the grip's top left corner counts as the grip.
            hit = P.X >= g.Left && P.Y >= g.Top ? HTBOTTOMRIGHT : 0;
        }
        if (hit != 0) {
            if (Apply && FBringToFront) raise();
            return hit;
        }
    }
    // Alignment fixes the position, so an aligned control cannot be dragged, though the test above
    // still lets it be sized.
    if (Align() != alNone) return inherited;
    TRect m;
    GetMoveRect(m);
    const bool inMoveRect = P.X >= m.Left && P.X < m.Right && P.Y >= m.Top && P.Y < m.Bottom;
    if (FAllowMoving && inMoveRect && inherited == HTCLIENT) {
        bool empty = true;
        if (FMoveOnEmptyOnly) {
            QWidget *child = childAt(w);
            // A disabled child counts as empty space, so the control can be dragged by it.
            empty = !(child && child->isEnabled());
        }
        if (empty) {
            if (Apply) {
                FMoving = true;
                if (FBringToFront) raise();
            }
            return HTCAPTION;
        }
    }
    return inherited;
}

void TVCCustomControl::UpdateSizingCursor(int Code)
{
    switch (Code) {
    case HTLEFT:
    case HTRIGHT: setCursor(Qt::SizeHorCursor); break;
    case HTTOP:
    case HTBOTTOM: setCursor(Qt::SizeVerCursor); break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: setCursor(Qt::SizeFDiagCursor); break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: setCursor(Qt::SizeBDiagCursor); break;
    default: unsetCursor(); break;
    }
}

void TVCCustomControl::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        const int code = NCHitTest(e->globalPosition().toPoint());
        // The range test relies on the eight sizing codes being consecutive, with HTLEFT the
        // lowest and HTBOTTOMRIGHT the highest.
        if (code == HTCAPTION || (code >= HTLEFT && code <= HTBOTTOMRIGHT)) {
            FDrag = code == HTCAPTION ? Drag::Move : Drag::Size;
            FDragCode = code;
            // Kept in screen coordinates, because positions within the control shift as the
            // control itself moves.
            FDragStart = e->globalPosition().toPoint();
            FDragGeometry = geometry();
            e->accept();
            return;
        }
    }
    QWidget::mousePressEvent(e);
}

void TVCCustomControl::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint global = e->globalPosition().toPoint();
    if (FDrag == Drag::None) {
        if (FAllowSizing || FAllowMoving) UpdateSizingCursor(HitCode(global, false));
        QWidget::mouseMoveEvent(e);
        return;
    }
    const QPoint d = global - FDragStart;
    // Every step starts from the geometry at the press and adds the whole distance, so rounding
    // and clamping do not build up.
    QRect g = FDragGeometry;
    if (FDrag == Drag::Move) {
        g.moveTopLeft(FDragGeometry.topLeft() + d);
    } else {
        const int c = FDragCode;
        // A dragged edge stops at the opposite one, giving size zero and never less. QRect counts
        // its right edge inclusively: from left 0 and right 99, a drag of -150 on the right edge
        // gives max(-51, -1) = -1, a width of 0.
        if (c == HTLEFT || c == HTTOPLEFT || c == HTBOTTOMLEFT) g.setLeft(qMin(g.left() + d.x(), g.right() + 1));
        if (c == HTRIGHT || c == HTTOPRIGHT || c == HTBOTTOMRIGHT) g.setRight(qMax(g.right() + d.x(), g.left() - 1));
        if (c == HTTOP || c == HTTOPLEFT || c == HTTOPRIGHT) g.setTop(qMin(g.top() + d.y(), g.bottom() + 1));
        if (c == HTBOTTOM || c == HTBOTTOMLEFT || c == HTBOTTOMRIGHT) g.setBottom(qMax(g.bottom() + d.y(), g.top() - 1));
    }
    setGeometry(g);
    e->accept();
}

void TVCCustomControl::mouseReleaseEvent(QMouseEvent *e)
{
    // Only the left button ends a drag; releasing another one leaves it running.
    if (FDrag != Drag::None && e->button() == Qt::LeftButton) {
        FDrag = Drag::None;
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// ------------------------------------------------------------ messages

void TVCCustomControl::WMSize()
{
    // The effect's buffer is dropped before any repaint is requested, so the next paint cannot use
    // one made for the old size.
    if (TVCBitmapEffectObject *e = GetFaceEffect()) e->DropBuffer();
    if (FTransparentMode == 1 && FTransparent) {
        update();
        VCBroadcast(this, VCM_PARENT_BACK_CHANGED, 0, 0);
    } else if (IsBackFromParent()) {
        RefreshBackground();
    } else {
        update();
    }
}

void TVCCustomControl::WMMove()
{
    // What shows of the parent's bitmap depends on the control's position, so a move calls for a
    // repaint.
    if (IsBackFromParent()) {
        if (TVCBitmapEffectObject *e = GetFaceEffect()) e->DropBuffer();
        update();
    }
    if (FTransparent && FTransparentMode == 1) update();
    if (FMoving) {
        // The first move after the press consumes the flag, so OnMove fires once for a drag and
        // not at every step.
        FMoving = false;
        DoMove();
    }
}

bool TVCCustomControl::VCMessage(TVCMessageEvent &Message)
{
    switch (Message.Msg) {
    case VCM_RECREATE_TRANSPARENT:
        if (isVisible() && FHandle) RecreateWnd();
        return true;
    case VCM_GOT_FOCUS:
        if (FOnGotFocus) FOnGotFocus(this);
        return true;
    case VCM_LOST_FOCUS:
        if (FOnLostFocus) FOnLostFocus(this);
        return true;
    case VCM_BACK_CHANGED:
        // Passed on only if this control shows the parent's bitmap itself; otherwise a change
        // behind it does not alter what its children see.
        if (IsBackFromParent()) VCBroadcast(this, VCM_PARENT_BACK_CHANGED, 0, 0);
        return true;
    case VCM_THEME_CHANGED:
    case WM_THEMECHANGED:
        ThemeChanged();
        return true;
    default:
        return false;
    }
}

bool TVCCustomControl::event(QEvent *e)
{
    if (e->type() == TVCMessageEvent::EventType()) {
        auto *m = static_cast<TVCMessageEvent *>(e);
        // The answer of VCMessage is not used: a message of this type ends here and never reaches
        // QWidget.
        VCMessage(*m);
        return true;
    }
    return QWidget::event(e);
}

void TVCCustomControl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The children are placed first, so the refresh in WMSize finds them at their new positions.
    Realign();
    WMSize();
}

void TVCCustomControl::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    WMMove();
}

void TVCCustomControl::showEvent(QShowEvent *e)
{
    HandleNeeded();
    QWidget::showEvent(e);
}

void TVCCustomControl::childEvent(QChildEvent *e)
{
    QWidget::childEvent(e);
    // A child being added may still be under construction, so only isWidgetType is asked of it.
    // One that gets its alignment later is placed by VCSetControlAlign.
    if ((e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) && e->child()->isWidgetType() &&
        !FDestroying)
        Realign();
}

void TVCCustomControl::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && !FTransparent) update();
}
