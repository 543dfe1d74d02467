/*
 * Holds plain values behind setters that all end in the template set, which drops a value equal to
 * the stored one and otherwise stores it and calls NotifyChange. SetDepth and SetColor pick the
 * light or the shadow field by index, and the named setters forward to them. Assign goes past set:
 * copyCaption fills the fields in bulk and a single notification follows.
 */
#pragma once
// The settings of three-dimensional text: style, light and shadow colours
// and depths, orientation, tracing and the disabled look.
#include "widgets/VCObject.h"

enum TVCDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };
enum TVCThreeDOrientation { toBottomLeft, toBottomRight, toTopLeft, toTopRight };
// The values index the word table in GetSummary, so inserting or moving a style here needs the
// same change there.
enum TVCThreeDStyle {
    tdNone, tdSunken, tdRaised, tdSunkenShadow, tdRaisedShadow, tdPColorSunken, tdPColorRaised, tdShadow,
    tdOutline, tdExtrude, tdExtrudeEnh
};

class TVC3DCaption : public TVCObject {
    VC_CLASS(TVC3DCaption)
public:
    TVC3DCaption() = default;

    TVCDisabledStyle DisabledStyle() const { return FDisabledStyle; }
    void SetDisabledStyle(TVCDisabledStyle v) { set(FDisabledStyle, v); }
    quint8 LightDepth() const { return FLightDepth; }
    quint8 ShadowDepth() const { return FShadowDepth; }
    // Index 0 light, 1 shadow.
    void SetDepth(int Index, quint8 v) { set(Index == 0 ? FLightDepth : FShadowDepth, v); }
    void SetLightDepth(quint8 v) { SetDepth(0, v); }
    void SetShadowDepth(quint8 v) { SetDepth(1, v); }
    TColor LightColor() const { return FLightColor; }
    TColor ShadowColor() const { return FShadowColor; }
    // Index 0 is the light colour, any other index the shadow colour.
    void SetColor(int Index, TColor v) { set(Index == 0 ? FLightColor : FShadowColor, v); }
    void SetLightColor(TColor v) { SetColor(0, v); }
    void SetShadowColor(TColor v) { SetColor(1, v); }
    TVCThreeDOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TVCThreeDOrientation v) { set(FOrientation, v); }
    TVCThreeDStyle Style() const { return FStyle; }
    void SetStyle(TVCThreeDStyle v) { set(FStyle, v); }
    int Tracing() const { return FTracing; }
    void SetTracing(int v) { set(FTracing, v); }

    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

protected:
    // The new value is already stored when NotifyChange runs, so observers read the current state.
    template <class T> void set(T &field, T v)
    {
        if (field == v) return;
        field = v;
        NotifyChange();
    }
    void copyCaption(const TVC3DCaption &c);

    TVCDisabledStyle FDisabledStyle = dsAuto;
    quint8 FLightDepth = 1;
    quint8 FShadowDepth = 1;
    TColor FLightColor = clBtnHighlight;
    TVCThreeDOrientation FOrientation = toTopLeft;
    TColor FShadowColor = clBtnShadow;
    TVCThreeDStyle FStyle = tdNone;
    int FTracing = 0;
};
