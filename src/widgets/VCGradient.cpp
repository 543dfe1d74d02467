/*
 * Turns the colour settings into a list of colour steps and, on request, a palette of them.
 * Setters ignore an equal value and otherwise go through NotifyChange, which rebuilds the steps
 * before the inherited notification runs, so listeners find them up to date.
 */
#include "widgets/VCGradient.h"

TVCGradient::TVCGradient() { RebuildSteps(); }

TVCGradient::~TVCGradient()
{
    FUserColors.clear();
    ReleaseSteps();
}

void TVCGradient::SetColorCount(int v)
{
    // At least a start and an end colour; the upper limit also keeps the count within the quint8
    // that VCMakeColorSteps takes.
    v = qBound(2, v, 236);
    if (v == FColorCount) return;
    FColorCount = v;
    NotifyChange();
}

void TVCGradient::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    RebuildSteps();
    NotifyChange();
}

void TVCGradient::SetEndColor(TColor v)
{
    if (v == FEndColor) return;
    FEndColor = v;
    NotifyChange();
}

void TVCGradient::SetPaletteRealize(bool v)
{
    if (v == FPaletteRealize) return;
    FPaletteRealize = v;
    NotifyChange();
}

void TVCGradient::SetStyle(TVCGradientStyle v)
{
    if (v == FStyle) return;
    FStyle = v;
    NotifyChange();
}

void TVCGradient::SetTwoColors(bool v)
{
    if (v == FTwoColors) return;
    FTwoColors = v;
    NotifyChange();
}

QList<qint32> TVCGradient::WriteColorList() const
{
    QList<qint32> out;
    for (TColor c : FUserColors) out << c;
    return out;
}

void TVCGradient::ReadColorList(const QList<qint32> &Values)
{
    FUserColors.clear();
    LockNotify();
    for (qint32 v : Values) FUserColors << v;
    UnlockNotify(true);
}

void TVCGradient::NotifyChange()
{
    RebuildSteps();
    TVCObject::NotifyChange();
}

void TVCGradient::Assign(const TVCPersistent *Source)
{
    if (auto g = dynamic_cast<const TVCGradient *>(Source)) {
        if (g == this) return;
        // Steps and palette are derived data, so only the settings are copied.
        LockNotify();
        FColorCount = g->FColorCount;
        FColor = g->FColor;
        FStyle = g->FStyle;
        FEndColor = g->FEndColor;
        FPaletteRealize = g->FPaletteRealize;
        FTwoColors = g->FTwoColors;
        FUserColors = g->FUserColors;
        UnlockNotify(true);
        return;
    }
    TVCObject::Assign(Source);
}

void TVCGradient::GetSummary(QString &Text) const
{
    // Indexed by the style, so the order must follow TVCGradientStyle.
    static const char *const words[] = {"horizontal", "vertical",     "square",      "elliptic",      "top left",
                                        "top right",  "bottom left",  "bottom right", "top left diag", "top right diag"};
    Text = QLatin1String(words[FStyle]) + QStringLiteral(", Col: ") + QString::number(FColorCount) +
           (FTwoColors ? QStringLiteral(", 2 col mode") : QStringLiteral(", mult. col mode"));
}

void TVCGradient::ReleaseSteps()
{
    FStepPalette.clear();
    FSteps.clear();
}

// Edits made directly through UserColors() show in the steps only after this runs. Without
// two-colour mode and with fewer than two user colours, the list stays empty.
void TVCGradient::RebuildSteps()
{
    ReleaseSteps();
    if (FTwoColors) {
        VCMakeColorSteps(FColor, FEndColor, quint8(FColorCount), true, &FSteps);
    } else if (FUserColors.size() >= 2) {
        // Each neighbouring pair of user colours gets the same share. With a count of 16 and three
        // colours, per is 5: the first call covers colours 0 to 1, the next appends 1 to 2,
        // passing false for Clear to keep the earlier steps.
        const int per = FColorCount / int(FUserColors.size());
        VCMakeColorSteps(FUserColors[0], FUserColors[1], quint8(per), true, &FSteps);
        for (int i = 1; i + 1 < FUserColors.size(); ++i)
            VCMakeColorSteps(FUserColors[i], FUserColors[i + 1], quint8(per), false, &FSteps);
    }
    if (FPaletteRealize) FStepPalette = VCCreateStepPalette(&FSteps);
}
