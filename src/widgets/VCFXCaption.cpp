/*
 * Keeps a rotation angle and a position on top of the inherited caption settings, and adds a
 * non-zero angle to the inherited summary text.
 */
#include "widgets/VCFXCaption.h"

void TVCFxCaption::SetAngle(int v)
{
    v = qBound(0, v, 360);
    if (v == FAngle) return;
    FAngle = v == 360 ? 0 : v;
    NotifyChange();
}

void TVCFxCaption::Assign(const TVCPersistent *Source)
{
    if (Source == this) return;
    if (auto c = dynamic_cast<const TVCFxCaption *>(Source)) {
        copyCaption(*c);
        FPosX = c->FPosX;
        FPosY = c->FPosY;
        FAngle = c->FAngle;
        NotifyChange();
        return;
    }
    TVC3DCaption::Assign(Source);
}

void TVCFxCaption::GetSummary(QString &Text) const
{
    TVC3DCaption::GetSummary(Text);
    if (FAngle == 0) return;
    // The angle goes inside the closing brace: with 90 degrees, "{Disabled}" becomes "{ rot:
    // 90°}", while other texts lose their last character and gain a comma.
    if (Text == QStringLiteral("{Disabled}")) Text = QStringLiteral("{");
    else {
        Text.chop(1);
        Text += QLatin1Char(',');
    }
    Text += QStringLiteral(" rot: ") + QString::number(FAngle) + QChar(0xB0) + QLatin1Char('}');
}
