#pragma once
// The colours of a gradient: two colours or a list of user colours, the
// computed colour steps (first drawn at the anchor) and, on request, a
// palette of the steps.
#include <QList>

#include "widgets/VCDraw.h"
#include "widgets/VCObject.h"

class TVCGradient : public TVCObject {
    VC_CLASS(TVCGradient)
public:
    TVCGradient();
    ~TVCGradient() override;

    int ColorCount() const { return FColorCount; }
    void SetColorCount(int v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor v);
    bool PaletteRealize() const { return FPaletteRealize; }
    void SetPaletteRealize(bool v);
    TVCGradientStyle Style() const { return FStyle; }
    void SetStyle(TVCGradientStyle v);
    bool TwoColors() const { return FTwoColors; }
    void SetTwoColors(bool v);

    const TVCColorList &Steps() const { return FSteps; }
    const TVCPalette &StepPalette() const { return FStepPalette; }
    QList<TColor> &UserColors() { return FUserColors; }
    const QList<TColor> &UserColors() const { return FUserColors; }

    // The hidden property "ColorList": stored only when there are user
    // colours; reading replaces them and notifies once.
    bool ColorListStored() const { return !FUserColors.isEmpty(); }
    QList<qint32> WriteColorList() const;
    void ReadColorList(const QList<qint32> &Values);

    void NotifyChange() override;
    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

    void RebuildSteps();
    void ReleaseSteps();

private:
    int FColorCount = 16;
    TColor FColor = clBlue;
    TVCColorList FSteps;
    TColor FEndColor = clBlack;
    bool FPaletteRealize = false;
    TVCPalette FStepPalette;
    TVCGradientStyle FStyle = gstVertical;
    QList<TColor> FUserColors;
    bool FTwoColors = true;
};
