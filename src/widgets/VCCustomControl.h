#pragma once
// The base of the component library's windowed controls, on QWidget: theme
// data opened and closed with the control's window and refreshed on a
// theme change; three kinds of transparency (the background of a library
// parent, the themed parent background, window-level transparency); a hot
// or flat frame; mouse enter and exit events; moving and sizing with the
// mouse at run time by a hit test; a referenced image list; an owned bitmap
// effect object; and an optional face controller that supplies the
// settings of the control's current state in place of its own.
//
// How the platform's window maps onto a QWidget:
// - The window "exists" (HandleAllocated) from its first showing (or
//   HandleNeeded) to the destructor; CreateWnd and DestroyWnd run then, and
//   RecreateWnd runs both, applies the window styles of CreateParams anew
//   and realigns the children.
// - The non-client frame (client edge, border) is the widget's contents
//   margins; client coordinates start at the top left of contentsRect().
//   WMNCCalcSize computes the margins and WMNCPaint draws in them.
// - WM_NCHITTEST is NCHitTest: the mouse handlers start a drag-move or a
//   drag-size from its answer and show the sizing cursors by it.
// - Drawing "into the window DC" outside a paint (DrawFlatFrame,
//   DrawHotFrame) asks for a repaint and draws at its end.
// - The library's messages 0xB0CD to 0xB0D6 travel as TVCMessageEvent.
#include <QWidget>

#include "widgets/VCBitmapEffectObject.h"
#include "widgets/VCCustomComponent.h"
#include "widgets/VCTypes.h"
#include "widgets/intfVCBackGround.h"
#include "widgets/intfVCControlPosSize.h"
#include "widgets/intfVCFaceController.h"
#include "widgets/intfVCThemes.h"

class QPainter;
class TVCCustomImageList;
class TVCChangeLink;
class TVCFaceController;
class TVCFillObject;
class TVCBevel;
class TVC3DCaption;
class TVCMessageEvent;

// Alignment of a child control inside its parent's client area.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
TAlign VCControlAlign(const QWidget *Control);
// Stores the alignment and has a library parent realign its children.
void VCSetControlAlign(QWidget *Control, TAlign Value);
// The component library's placement of the aligned children of Parent in R
// (client coordinates): top, bottom, left, right, then client, each kind in
// child order.
void VCAlignChildren(QWidget *Parent, TRect R, const QPoint &ClientOrigin);

// Answers of the hit test.
enum : int {
    HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2,
    HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14,
    HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18,
};
// The sizing zone of P in R with a border of b pixels (0 inside).
int SizingHitTest(const TPoint &P, const TRect &R, int b);

// Window styles a control asks for.
enum : quint32 {
    WS_BORDER = 0x00800000u,
    WS_CLIPCHILDREN = 0x02000000u,
    WS_EX_TRANSPARENT = 0x00000020u,
    WS_EX_CLIENTEDGE = 0x00000200u,
    CS_VREDRAW = 0x0001u,
    CS_HREDRAW = 0x0002u,
};
struct TCreateParams {
    quint32 Style = 0;
    quint32 ExStyle = 0;
    quint32 WindowClassStyle = CS_VREDRAW | CS_HREDRAW;
};

// The library's own messages among its controls.
enum : int {
    VCM_RECREATE_TRANSPARENT = 0xB0CD,
    VCM_PARENT_BACK_CHANGED = 0xB0CE,
    VCM_GOT_FOCUS = 0xB0CF,
    VCM_LOST_FOCUS = 0xB0D0,
    VCM_NONCLIENT_FRAME = 0xB0D1,
    VCM_BACK_CHANGED = 0xB0D4,
    VCM_THEME_CHANGED = 0xB0D6,
};

enum TOperation { opInsert, opRemove };

class TVCCustomControl : public QWidget,
                         public TVCPersistent,
                         public IVCThemes,
                         public IVCFaceController,
                         public IVCBackground,
                         public IVCControlPosSize {
    Q_OBJECT
    VC_CLASS(TVCCustomControl)
public:
    explicit TVCCustomControl(QWidget *Parent = nullptr);
    ~TVCCustomControl() override;

    // -------------------------------------------------------- properties
    TVCAboutVar About;
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool CtlXP() const { return FCtlXP; }
    void SetCtlXPValue(bool Value);
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);
    bool AllowMoving() const { return FAllowMoving; }
    bool AllowSizing() const { return FAllowSizing; }
    bool ControlLocked() const { return FControlLocked; }
    TNotifyEvent OnMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;
    TNotifyEvent FOnGotFocus;
    TNotifyEvent FOnLostFocus;
    TVCCustomImageList *ImageList() const { return FImageList; }
    void SetImageList(TVCCustomImageList *Value);
    TVCFaceController *FaceController() const { return FFaceController; }
    void SetFaceController(TVCFaceController *Value);
    TVCBitmapEffectObject *BitmapEffect() const { return FBitmapEffect; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    TAlign Align() const { return VCControlAlign(this); }
    void SetAlign(TAlign Value) { VCSetControlAlign(this, Value); }
    bool BringToFront() const { return FBringToFront; }
    int SizeBorder() const { return FSizeBorder; }
    bool MouseAbove() const { return FMouseAbove; }
    bool Entered() const { return FEntered; }
    bool Moving() const { return FMoving; }
    quint8 TransparentMode() const { return FTransparentMode; }
    bool HotFrame() const { return FHotFrame; }

    // "Internal": the global container's list the control refers to
    // ("VCIML30", "VCBML30"); Stored is False for any other list.
    QString WriteInternal(bool &Stored) const;
    void ReadInternal(const QString &Value);

    // --------------------------------------------------- component state
    bool IsLoading() const { return FLoading; }
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();
    bool IsDesigning() const { return FDesigning; }
    // The form designer's switch; the program itself never sets it.
    void SetDesigning(bool Value) { FDesigning = Value; }
    bool IsDestroying() const { return FDestroying; }

    // ------------------------------------------------------------ window
    bool HandleAllocated() const { return FHandle; }
    void HandleNeeded();
    void RecreateWnd();
    // The window styles of the window as it was created last.
    const TCreateParams &CreatedParams() const { return FParams; }
    // The client area in client coordinates, and its place in the widget.
    TRect ClientRect() const;
    int ClientWidth() const { return contentsRect().width(); }
    int ClientHeight() const { return contentsRect().height(); }
    QPoint ClientOrigin() const { return contentsRect().topLeft(); }
    void Realign();
    // Theme handles (0 while the window does not exist or themes are off).
    quintptr ThemeData() const { return FThemeData; }
    quintptr GripThemeData() const { return FGripThemeData; }

    // ------------------------------------------------------- operations
    bool ThemesActive() const;
    // WM_NCHITTEST for a point in screen coordinates.
    int NCHitTest(const QPoint &ScreenPos);
    void FillArea(const TRect &R);
    void DrawThemeFace(QPainter &Canvas, const TRect &R);

    virtual void ThemeChanged();
    virtual bool CanDrawParentBackground() { return true; }
    bool ThemesSupported() const override { return false; }
    virtual bool UseParentThemeBackground();
    virtual void OpenThemes();
    virtual void CloseThemes();
    virtual void GetThemeClass(QString &Name) const { Name = QStringLiteral("EDIT"); }
    virtual void DoMove();
    void GetMoveRect(TRect &R) override { R = ClientRect(); }
    virtual void GetSizeGripRect(TRect &R) { R = ClientRect(); }

    bool GetFocusedState() const override { return hasFocus(); }
    bool GetMouseAboveState() const override { return FMouseAbove; }
    bool GetTransparentState() const override { return FTransparent; }
    bool GetCtlXPState() const override { return FCtlXP; }
    bool GetThemedState() const override { return FCtlXP; }
    bool GetCtl3DState() const override { return FCtl3D; }
    bool GetEnabledState() const override { return isEnabled(); }
    TColor GetColorState() const override { return FColor; }

    virtual QFont GetFaceFont();
    virtual TVC3DCaption *GetFaceCaption();
    virtual bool GetFaceTransparent();
    virtual bool GetFaceCtlXP();
    virtual TColor GetFaceColor();
    virtual TVCFillObject *GetFaceFill();
    virtual TVCBitmapEffectObject *GetFaceEffect();
    virtual bool GetFaceThemed();
    virtual bool GetFaceCtl3D();
    virtual TVCBevel *GetFaceBevel();
    virtual void EmptyHook1() {}
    virtual void EmptyHook2() {}
    virtual bool IsBackFromParent();
    virtual void PaintBackground(QPainter &Canvas);
    virtual void SubObjectChanged(TVCPersistent *Sender);
    virtual bool ShowDesignFrame() { return true; }
    virtual bool IsReadOnly() { return false; }
    virtual void ImageListChanged(TVCPersistent *Sender);
    virtual void MouseEnter();
    virtual void MouseExit();
    virtual void EndUpdate(bool Repaint);

    // IVCBackground
    TBitmap *BackgroundBitmap() override;
    bool HasBackgroundBitmap() override;
    bool DrawBackgroundArea(QPainter &Canvas, const TRect &Dest, const TPoint &Offset, unsigned Flags) override;
    bool BackgroundTransparent() override { return FTransparent; }
    TPoint MapToBackground(const TPoint &P) override { return P; }
    TVCPalette BackgroundPalette() override;
    void RefreshBackground() override;
    QObject *BackgroundChild(int Index) override;
    int BackgroundChildCount() override;

    // IVCThemes
    bool GetCtlXP() const override { return FCtlXP; }
    void SetCtlXP(bool Value) override { SetCtlXPValue(Value); }

    // IVCControlPosSize
    bool GetAllowMoving() const override { return FAllowMoving; }
    void SetAllowMoving(bool Value) override { FAllowMoving = Value; }
    bool GetAllowSizing() const override { return FAllowSizing; }
    void SetAllowSizing(bool Value) override { FAllowSizing = Value; }
    bool GetControlLocked() const override { return FControlLocked; }
    void SetControlLocked(bool Value) override { FControlLocked = Value; }
    void SetOnMove(TNotifyEvent Value) override { OnMove = std::move(Value); }
    TNotifyEvent GetOnMove() const override { return OnMove; }

    // Frames drawn over the whole window.
    virtual void DrawFlatFrame();
    virtual void DrawHotFrame();
    virtual void GetThemeInfo(QString &ClassName, int &Part, int &State);

protected:
    virtual void CreateParams(TCreateParams &Params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    virtual void Paint(QPainter &Canvas);
    void DrawDesignFrame(QPainter &Canvas);
    virtual void AlignControls(QWidget *AControl, TRect &Rect);
    virtual void Notification(QObject *AComponent, TOperation Operation);
    virtual void DoEnter();
    virtual void DoExit();
    virtual void Ctl3DChanged() {}
    // The non-client frame: margins from the window styles, and its drawing.
    virtual void WMNCCalcSize(QMargins &Frame);
    virtual void WMNCPaint(QPainter &WindowCanvas);
    // Answers True when the background was erased (or must stay as it is).
    virtual bool WMEraseBkgnd(QPainter &Canvas);
    virtual void WMSize();
    virtual void WMMove();
    // The library's messages; answers True when handled.
    virtual bool VCMessage(TVCMessageEvent &Message);

    // False (and the frame asked for at the end of the next paint) when
    // called outside a paint.
    bool WindowCanvasOrDefer(bool Hot);
    // The painter of the current paint, in client coordinates, unclipped:
    // the "window DC" of frame drawing (nullptr outside a paint).
    QPainter *WindowCanvas() const { return FWindowCanvas; }
    // The whole window in client coordinates.
    TRect WindowRectInClient() const;

    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void childEvent(QChildEvent *e) override;
    void changeEvent(QEvent *e) override;

    bool FBringToFront = true;
    bool FParentBackDrawn = false;
    bool FFaceHot = false;
    bool FSkipBackEffect = false;
    bool FMouseAbove = false;
    bool FEntered = false;
    bool FHotFrame = false;
    bool FTransparent = false;
    bool FRepaintOnChange = true;
    TVCCustomImageList *FImageList = nullptr;
    TVCChangeLink *FImageListLink;
    bool FAllowMoving = false;
    bool FAllowSizing = false;
    bool FSizeGrip = false;
    bool FMoving = false;
    bool FMoveOnEmptyOnly = false;
    bool FControlLocked = false;
    quint8 FSizeBorder = 4;
    TVCFaceController *FFaceController = nullptr;
    TVCBitmapEffectObject *FBitmapEffect;
    quint8 FTransparentMode = 0;
    int FUpdateCount = 0;
    bool FCtlXP = true;
    quintptr FThemeData = 0;
    quintptr FGripThemeData = 0;
    TColor FColor = VCSysColor(5);   // the window colour
    bool FCtl3D = true;

private:
    enum class Drag { None, Move, Size };
    enum class PendingFrame { None, Flat, Hot };
    int HitCode(const QPoint &ScreenPos, bool Apply);
    void UpdateSizingCursor(int Code);
    void WatchFree(QObject *Obj);
    void ApplyCreateParams();

    bool FLoading = false;
    bool FDesigning = false;
    bool FDestroying = false;
    bool FHandle = false;
    TCreateParams FParams;
    QPainter *FWindowCanvas = nullptr;
    PendingFrame FPendingFrame = PendingFrame::None;
    Drag FDrag = Drag::None;
    int FDragCode = 0;
    QPoint FDragStart;
    QRect FDragGeometry;
    QObject *FImageListObject = nullptr;
};
