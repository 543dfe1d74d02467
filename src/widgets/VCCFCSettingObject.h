#pragma once
// The small settings objects a face controller's states hold (a colour; the
// transparency and theme flags), the lookup of a face controller's setting
// for a control's current state, and the walk along the background chain
// from a control to the window that supplies a background picture.
#include <QFont>
#include <QWidget>

#include "widgets/VCCFCStateObject.h"
#include "widgets/VCGraphics.h"
#include "widgets/VCObject.h"

class TVCFaceController;
class TVCFaceStateItem;

class TVCColorObject : public TVCObject {
    VC_CLASS(TVCColorObject)
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    void Assign(const TVCPersistent *Source) override;
    // The library's colour name of Color.
    void GetSummary(QString &Text) const override;

private:
    TColor FColor = clBtnFace;
};

class TVCCtlSettings : public TVCObject {
    VC_CLASS(TVCCtlSettings)
public:
    bool Transparent() const { return FFlags[0]; }
    bool CtlXP() const { return FFlags[1]; }
    // Index 0 Transparent, 1 CtlXP.
    void SetFlag(int Index, bool Value);
    void SetTransparent(bool v) { SetFlag(0, v); }
    void SetCtlXP(bool v) { SetFlag(1, v); }
    void Assign(const TVCPersistent *Source) override;
    // "Transp.: False, CtlXP: True"
    void GetSummary(QString &Text) const override;

private:
    bool FFlags[2] = {false, true};
};

// A font as a setting object of a state.
class TVCFontSetting : public TVCPersistent {
    VC_CLASS(TVCFontSetting)
public:
    QFont Font;
    void Assign(const TVCPersistent *Source) override;
};

// The library's name of a colour: the constant's name ("clBtnFace",
// "clMedGray") or "$" and eight hexadecimal digits.
QString VCColorToString(TColor Color);

// Registers the setting classes a state item may hold for streaming (the
// library's unit initialisations call it).
void VCRegisterFaceSettingClasses();

// Binding a control to a controller's control list.
void VCFaceAddControl(TVCFaceController *Controller, QObject *Control);
void VCFaceRemoveControl(TVCFaceController *Controller, QObject *Control);

// The state item for the control's current state (nullptr when none).
TVCFaceStateItem *VCFaceItem(TVCFaceController *Controller, QObject *Control);
// In that item, the first setting object of the class T or a descendant.
template <class T> T *VCFaceSetting(TVCFaceController *Controller, QObject *Control);
TVCPersistent *VCFaceSettingIf(TVCFaceController *Controller, QObject *Control,
                               bool (*IsOfClass)(const TVCPersistent *));

template <class T> T *VCFaceSetting(TVCFaceController *Controller, QObject *Control)
{
    auto isT = [](const TVCPersistent *p) { return dynamic_cast<const T *>(p) != nullptr; };
    return static_cast<T *>(VCFaceSettingIf(Controller, Control, isT));
}

// The face state queries with their fall-backs when the item lacks the
// setting object: a control without the face-controller interface gives
// False and the background colour.
bool VCFaceTransparent(TVCFaceController *Controller, QObject *Control);
bool VCFaceThemed(TVCFaceController *Controller, QObject *Control);
TColor VCFaceColor(TVCFaceController *Controller, QObject *Control);

// The background chain.
QObject *VCFindFormBackground(QWidget *Form);
bool VCHasParentBackBitmap(QWidget *Control);
TBitmap *VCParentBackBitmap(QWidget *Control);
TPoint VCMapToParentBackground(QWidget *Control, const TPoint &P);
TVCPalette VCParentBackPalette(QWidget *Control);
void VCRefreshBackChildren(QObject *Control);
