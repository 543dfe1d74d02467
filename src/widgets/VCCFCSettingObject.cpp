/*
 * Answers how a control should look and what lies behind it. The setting objects hold a colour,
 * two flags or a font and can be copied and summarised. The face functions match a control's
 * present state against the controller's state items and take the first setting of the wanted
 * class, falling back on the control's own interface. The background functions look one parent up
 * for a picture, treating a top-level window differently from other parents: there a non-visual
 * component supplies the background.
 */
#include "widgets/VCCFCSettingObject.h"

#include "widgets/VC3DCaption.h"
#include "widgets/VCBevel.h"
#include "widgets/VCFXCaption.h"
#include "widgets/VCBitmapEffectObject.h"
#include "widgets/VCFaceController.h"
#include "widgets/VCFillObject.h"
#include "widgets/intfVCBackGround.h"
#include "widgets/intfVCFaceController.h"
#include "widgets/intfVCUnknown.h"

// ----------------------------------------------------------------- settings

void TVCColorObject::SetColor(TColor Value)
{
    // Setting the same colour again is silent; Assign below notifies even when the colour does not
    // change.
    if (Value == FColor) return;
    FColor = Value;
    NotifyChange();
}

void TVCColorObject::Assign(const TVCPersistent *Source)
{
    if (auto c = dynamic_cast<const TVCColorObject *>(Source)) {
        if (c == this) return;
        FColor = c->FColor;
        NotifyChange();
        return;
    }
    TVCObject::Assign(Source);
}

void TVCColorObject::GetSummary(QString &Text) const { Text = VCColorToString(FColor); }

void TVCCtlSettings::SetFlag(int Index, bool Value)
{
    // An index other than 0 or 1 is ignored, and an unchanged value does not notify.
    if (Index < 0 || Index > 1 || FFlags[Index] == Value) return;
    FFlags[Index] = Value;
    NotifyChange();
}

void TVCCtlSettings::Assign(const TVCPersistent *Source)
{
    if (auto s = dynamic_cast<const TVCCtlSettings *>(Source)) {
        if (s == this) return;
        // Both flags are copied directly, so listeners get one notification after the whole change
        // and do not see a half-copied state.
        FFlags[0] = s->FFlags[0];
        FFlags[1] = s->FFlags[1];
        NotifyChange();
        return;
    }
    TVCObject::Assign(Source);
}

void TVCCtlSettings::GetSummary(QString &Text) const
{
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    Text = QStringLiteral("Transp.: ") + b(Transparent()) + QStringLiteral(", CtlXP: ") + b(CtlXP());
}

void TVCFontSetting::Assign(const TVCPersistent *Source)
{
    if (auto f = dynamic_cast<const TVCFontSetting *>(Source)) {
        // Unlike the two settings above, a font copy sends no notification.
        Font = f->Font;
        return;
    }
    TVCPersistent::Assign(Source);
}

QString VCColorToString(TColor Color)
{
    static const struct {
        TColor value;
        const char *name;
    } names[] = {
        {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {0x008080, "clOlive"},
        {clNavy, "clNavy"}, {0x800080, "clPurple"}, {0x808000, "clTeal"}, {clGray, "clGray"},
        {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
        {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
        {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {clMedGray, "clMedGray"},
        {clNone, "clNone"}, {clDefault, "clDefault"},
        {VCSysColor(0), "clScrollBar"}, {VCSysColor(1), "clBackground"}, {VCSysColor(2), "clActiveCaption"},
        {VCSysColor(3), "clInactiveCaption"}, {VCSysColor(4), "clMenu"}, {VCSysColor(5), "clWindow"},
        {VCSysColor(6), "clWindowFrame"}, {VCSysColor(7), "clMenuText"}, {VCSysColor(8), "clWindowText"},
        {VCSysColor(9), "clCaptionText"}, {VCSysColor(10), "clActiveBorder"}, {VCSysColor(11), "clInactiveBorder"},
        {VCSysColor(12), "clAppWorkSpace"}, {VCSysColor(13), "clHighlight"}, {VCSysColor(14), "clHighlightText"},
        {VCSysColor(15), "clBtnFace"}, {VCSysColor(16), "clBtnShadow"}, {VCSysColor(17), "clGrayText"},
        {VCSysColor(18), "clBtnText"}, {VCSysColor(19), "clInactiveCaptionText"},
        {VCSysColor(20), "clBtnHighlight"}, {VCSysColor(21), "cl3DDkShadow"}, {VCSysColor(22), "cl3DLight"},
        {VCSysColor(23), "clInfoText"}, {VCSysColor(24), "clInfoBk"}, {VCSysColor(26), "clHotLight"},
        {VCSysColor(27), "clGradientActiveCaption"}, {VCSysColor(28), "clGradientInactiveCaption"},
        {VCSysColor(29), "clMenuHighlight"}, {VCSysColor(30), "clMenuBar"},
    };
    // The first match wins, so the fixed colours at the head of the table take precedence over the
    // system colours after them.
    for (const auto &n : names)
        if (n.value == Color) return QString::fromLatin1(n.name);
    // A colour without a name becomes a dollar sign and eight upper-case hex digits: 0x12ABCD
    // gives "$0012ABCD".
    return QStringLiteral("$") + QStringLiteral("%1").arg(quint32(Color), 8, 16, QLatin1Char('0')).toUpper();
}

void VCRegisterFaceSettingClasses()
{
    VCRegisterClassOf<TVCBevel>();
    VCRegisterClassOf<TVC3DCaption>();
    VCRegisterClassOf<TVCFxCaption>();
    VCRegisterClassOf<TVCFillObject>();
    VCRegisterClassOf<TVCFontSetting>();
    VCRegisterClassOf<TVCBitmapEffectObject>();
    VCRegisterClassOf<TVCColorObject>();
    VCRegisterClassOf<TVCCtlSettings>();
}

// ------------------------------------------------------ face controller

void VCFaceAddControl(TVCFaceController *Controller, QObject *Control)
{
    // Duplicates are not checked: a control added twice stands in the list twice, and
    // VCFaceRemoveControl takes out one entry per call.
    if (Controller && Controller->Controls()) Controller->Controls()->append(Control);
}

void VCFaceRemoveControl(TVCFaceController *Controller, QObject *Control)
{
    // A controller that is being destroyed is left alone, so controls that go away at the same
    // time do not touch its list.
    if (!Controller || Controller->IsDestroying() || !Controller->Controls()) return;
    Controller->Controls()->removeOne(Control);
}

TVCFaceStateItem *VCFaceItem(TVCFaceController *Controller, QObject *Control)
{
    if (!Controller) return nullptr;
    // The state is worked out afresh on each call, so the answer follows the control as it
    // changes. The first item with the same pattern is taken, and null means that no item covers
    // this state.
    const TVCStatePattern state = VCMatchState(Control);
    for (TVCFaceStateItem *item : Controller->States)
        if (VCSamePattern(item->Pattern, state)) return item;
    return nullptr;
}

TVCPersistent *VCFaceSettingIf(TVCFaceController *Controller, QObject *Control,
                               bool (*IsOfClass)(const TVCPersistent *))
{
    TVCFaceStateItem *item = VCFaceItem(Controller, Control);
    if (!item) return nullptr;
    // An item can hold settings of several classes; the predicate picks the first that fits. Null
    // stands both for no matching state and for no such setting, so callers need a fallback for
    // either case.
    for (TVCPersistent *s : item->Settings)
        if (IsOfClass(s)) return s;
    return nullptr;
}

bool VCFaceTransparent(TVCFaceController *Controller, QObject *Control)
{
    // A setting found in the controller decides alone, even when it says False and the control
    // itself would answer True. The control is asked only when there is no setting, and one
    // without the interface counts as not transparent.
    if (auto s = VCFaceSetting<TVCCtlSettings>(Controller, Control)) return s->Transparent();
    auto *fc = VCInterface<IVCFaceController>(Control);
    return fc && fc->GetTransparentState();
}

bool VCFaceThemed(TVCFaceController *Controller, QObject *Control)
{
    // The order is the same as for transparency: controller setting, then the control's own state,
    // then False.
    if (auto s = VCFaceSetting<TVCCtlSettings>(Controller, Control)) return s->CtlXP();
    auto *fc = VCInterface<IVCFaceController>(Control);
    return fc && fc->GetThemedState();
}

TColor VCFaceColor(TVCFaceController *Controller, QObject *Control)
{
    if (auto c = VCFaceSetting<TVCColorObject>(Controller, Control)) return c->Color();
    auto *fc = VCInterface<IVCFaceController>(Control);
    return fc ? fc->GetColorState() : VCSysColor(1);   // the desktop's background colour
}

// ------------------------------------------------------ background chain

namespace {

// Any top-level widget counts as a form here, dialogs included.
bool IsForm(QWidget *w) { return w && w->isWindow(); }

// The control's position in its parent's client area.
TPoint LeftTop(QWidget *Control)
{
    QPoint p = Control->pos();
    // Qt measures a position from the parent's outer corner, so the contents offset is taken off:
    // a control at (30, 40) in a parent whose contents start at (2, 2) gives (28, 38).
    if (QWidget *parent = Control->parentWidget()) p -= parent->contentsRect().topLeft();
    return {p.x(), p.y()};
}

}  // namespace

QObject *VCFindFormBackground(QWidget *Form)
{
    if (!Form) return nullptr;
    // The search goes through all descendants, not just direct children. Widgets are skipped,
    // because a child panel with a background of its own is not the form's background; the first
    // other object with the interface is used.
    for (QObject *c : Form->findChildren<QObject *>()) {
        if (c->isWidgetType()) continue;
        if (VCSupports<IVCBackground>(c)) return c;
    }
    return nullptr;
}

bool VCHasParentBackBitmap(QWidget *Control)
{
    auto *own = VCInterface<IVCBackground>(Control);
    if (!own) return false;
    QWidget *parent = Control->parentWidget();
    if (!parent) return false;
    // On a form the background component alone decides. Under another parent the control must also
    // be transparent itself, or the parent's picture would not show through.
    if (IsForm(parent)) {
        auto *bg = VCInterface<IVCBackground>(VCFindFormBackground(parent));
        return bg && bg->HasBackgroundBitmap();
    }
    auto *pb = VCInterface<IVCBackground>(parent);
    return pb && own->BackgroundTransparent() && pb->HasBackgroundBitmap();
}

TBitmap *VCParentBackBitmap(QWidget *Control)
{
    QWidget *parent = Control ? Control->parentWidget() : nullptr;
    if (!parent) return nullptr;
    // Neither transparency nor HasBackgroundBitmap is tested here, so a caller to whom that
    // matters asks VCHasParentBackBitmap first, as VCParentBackPalette does.
    if (IsForm(parent)) {
        auto *bg = VCInterface<IVCBackground>(VCFindFormBackground(parent));
        return bg ? bg->BackgroundBitmap() : nullptr;
    }
    auto *pb = VCInterface<IVCBackground>(parent);
    return pb ? pb->BackgroundBitmap() : nullptr;
}

TPoint VCMapToParentBackground(QWidget *Control, const TPoint &P)
{
    QWidget *parent = Control ? Control->parentWidget() : nullptr;
    if (!parent) return P;
    const TPoint lt = LeftTop(Control);
    // On a form the control's offset is enough: point (5, 5) in a control at (28, 38) becomes (33,
    // 43). A form without a background component falls through to the general case.
    if (IsForm(parent) && VCFindFormBackground(parent)) return {P.X + lt.X, P.Y + lt.Y};
    if (auto *pb = VCInterface<IVCBackground>(parent)) {
        // The parent translates the control's corner, not the point itself, so a parent that shows
        // a picture from further up can add its own offset; the point is then added on top.
        const TPoint q = pb->MapToBackground(lt);
        return {P.X + q.X, P.Y + q.Y};
    }
    // With no background to refer to, the point stays in the control's own coordinates.
    return P;
}

TVCPalette VCParentBackPalette(QWidget *Control)
{
    // The check comes first so that an opaque control does not take over the palette of a picture
    // it does not show.
    if (!VCHasParentBackBitmap(Control)) return {};
    TBitmap *b = VCParentBackBitmap(Control);
    return b ? b->Palette() : TVCPalette();
}

void VCRefreshBackChildren(QObject *Control)
{
    auto *own = VCInterface<IVCBackground>(Control);
    if (!own) return;
    for (int i = 0; i < own->BackgroundChildCount(); ++i) {
        QObject *child = own->BackgroundChild(i);
        // A control that appears among its own background children is passed over, so this call
        // does not make it refresh itself. Children without the interface are skipped too.
        if (child == Control) continue;
        if (auto *cb = VCInterface<IVCBackground>(child)) cb->RefreshBackground();
    }
}
