/*
 * Copies the caption settings between objects with one notification and turns the style into a
 * word in braces.
 */
#include "widgets/VC3DCaption.h"

void TVC3DCaption::copyCaption(const TVC3DCaption &c)
{
    FDisabledStyle = c.FDisabledStyle;
    FLightDepth = c.FLightDepth;
    FShadowDepth = c.FShadowDepth;
    FLightColor = c.FLightColor;
    FShadowColor = c.FShadowColor;
    FStyle = c.FStyle;
    FTracing = c.FTracing;
}

void TVC3DCaption::Assign(const TVCPersistent *Source)
{
    if (Source == this) return;
    if (auto c = dynamic_cast<const TVC3DCaption *>(Source)) {
        copyCaption(*c);   // the orientation is not copied
        // copyCaption writes the fields past the setters, so observers are called once, after all
        // values are in place.
        NotifyChange();
        return;
    }
    TVCObject::Assign(Source);
}

void TVC3DCaption::GetSummary(QString &Text) const
{
    // Indexed by FStyle, so the order follows TVCThreeDStyle: tdRaised is 2 and gives "{raised}".
    static const char *const words[] = {"Disabled", "sunken",  "raised",  "sunken shadow", "raised shadow",
                                        "PColor sunken", "", "shadow", "outline", "extrude", "extrude enh"};
    Text = QStringLiteral("{") + QLatin1String(words[FStyle]) + QStringLiteral("}");
}
