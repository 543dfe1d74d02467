/*
 * The options are a plain value: With and Without answer changed copies, and SetOptions compares
 * the whole set before it notifies. Brush() hands out the fill's own object for editing in place.
 */
#pragma once
// A shape fill with its own brush, the placement of a single bitmap and
// fill options; it paints the fill.
#include "widgets/VCShapeFill.h"

enum TVCFillOption { foFillInner, foQuickDraw, foGrUseBitmap };

// One bit per option, numbered by the enum: foFillInner is 1 and foGrUseBitmap is 4, so both
// together give 5. The byte has room for eight options.
struct TVCFillOptions {
    quint8 bits = 0;
    bool Has(TVCFillOption o) const { return bits & (1u << o); }
    TVCFillOptions With(TVCFillOption o) const { return {quint8(bits | (1u << o))}; }
    TVCFillOptions Without(TVCFillOption o) const { return {quint8(bits & ~(1u << o))}; }
    bool operator==(const TVCFillOptions &) const = default;
};

class TVCFillObject : public TVCShapeFill {
    VC_CLASS(TVCFillObject)
public:
    TVCFillObject();
    ~TVCFillObject() override;

    TVCAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TVCAlignment v);
    int OffsetX() const { return FOffsetX; }
    void SetOffsetX(int v);
    int OffsetY() const { return FOffsetY; }
    void SetOffsetY(int v);
    TBrush *Brush() const { return FBrush; }
    // Copies the settings; the caller keeps its brush.
    void SetBrush(const TBrush *v) { FBrush->Assign(v); }
    TVCFillOptions Options() const { return FOptions; }
    void SetOptions(TVCFillOptions v);

    void Assign(const TVCPersistent *Source) override;
    bool PaintFill(QPainter &Canvas, const TRect &R, TColor Color) const;

private:
    bool placementShows() const { return (FStyle == sfBitmap || FStyle == sfBitmapList) && FTileMode == tmNone; }
    TVCAlignment FAlignment = agTopLeft;
    int FOffsetX = 0;
    int FOffsetY = 0;
    // Owned: created in the constructor and deleted in the destructor.
    TBrush *FBrush;
    TVCFillOptions FOptions;
};
