#pragma once
// The border of a panel: a custom combination of an outer bevel, a border
// strip and an inner bevel; one of fifteen standard border styles; an edge
// on chosen sides; or the window's own border. It computes the extent the
// border takes and paints itself into a rectangle, handing back what is
// left inside.
#include "widgets/VCDraw.h"
#include "widgets/VCObject.h"

enum TVCBevelMode { bmCustom, bmStandard, bmEdge, bmWindows };
enum TVCEdgeStyle { etRaisedInner, etRaisedOuter, etSunkenInner, etSunkenOuter, etBump, etEtched, etRaised, etSunken };
enum TVCFrameSide { fsBottom, fsLeft, fsRight, fsTop };

// A set of frame sides, one bit per side in the enumeration's order.
struct TVCFrameSides {
    quint8 bits = 0;
    static TVCFrameSides All() { return {0x0F}; }
    bool Has(TVCFrameSide s) const { return bits & (1u << s); }
    TVCFrameSides With(TVCFrameSide s) const { return {quint8(bits | (1u << s))}; }
    bool IsEmpty() const { return bits == 0; }
    bool operator==(const TVCFrameSides &) const = default;
};

class TVCBevel : public TVCObject {
    VC_CLASS(TVCBevel)
public:
    TVCBevel();

    TVCBevelStyle StyleInner() const { return FStyleInner; }
    void SetStyleInner(TVCBevelStyle v);
    TVCBevelStyle StyleOuter() const { return FStyleOuter; }
    void SetStyleOuter(TVCBevelStyle v);
    int WidthInner() const { return FWidthInner; }
    void SetWidthInner(int v);
    int WidthOuter() const { return FWidthOuter; }
    void SetWidthOuter(int v);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor v) { SetColor(0, v); }
    int BorderInnerWidth() const { return FBorderInnerWidth; }
    void SetBorderInnerWidth(int v);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v);
    TVCFrameSides BorderSides() const { return FBorderSides; }
    void SetBorderSides(TVCFrameSides v);
    TVCEdgeStyle EdgeStyle() const { return FEdgeStyle; }
    void SetEdgeStyle(TVCEdgeStyle v);
    TColor LightColor() const { return FLightColor; }
    void SetLightColor(TColor v) { SetColor(1, v); }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor v) { SetColor(2, v); }
    TVCBevelMode Mode() const { return FMode; }
    void SetMode(TVCBevelMode v);
    TVCBorderStyle StandardStyle() const { return FStandardStyle; }
    void SetStandardStyle(TVCBorderStyle v);
    // Index 0 border colour, 1 light colour, 2 shadow colour.
    void SetColor(int Index, TColor v);

    // Set by the owning windowed panel whose frame is its own border.
    bool NonClientFrame() const { return FNonClientFrame; }
    void SetNonClientFrame(bool v) { FNonClientFrame = v; }

    int ExtentTL() const { return FExtentTL; }
    int ExtentBR() const { return FExtentBR; }
    int ComputeExtent() const;

    void NotifyChange() override;
    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

    TRect ClientRectOf(const TRect &R) const;
    void PaintBevel(QPainter &Canvas, const TRect &R, bool Transparent, TRect &Inner) const;

private:
    TVCBevelStyle FStyleInner = bvNone;
    TVCBevelStyle FStyleOuter = bvNone;
    int FWidthInner = 1;
    int FWidthOuter = 1;
    TColor FBorderColor = clBtnFace;
    int FBorderInnerWidth = 0;
    int FBorderWidth = 0;
    TVCFrameSides FBorderSides = TVCFrameSides::All();
    TVCEdgeStyle FEdgeStyle = etEtched;
    int FExtentTL = 0;
    int FExtentBR = 0;
    TColor FLightColor = clBtnHighlight;
    TVCBevelMode FMode = bmCustom;
    TColor FShadowColor = clBtnShadow;
    TVCBorderStyle FStandardStyle = lsSingleLowered;
    bool FNonClientFrame = false;
};
