#pragma once
// Three-dimensional caption settings with a rotation angle and a position.
#include "widgets/VC3DCaption.h"

class TVCFxCaption : public TVC3DCaption {
    VC_CLASS(TVCFxCaption)
public:
    TVCFxCaption() = default;

    int Angle() const { return FAngle; }
    // 0 to 360; 360 is kept as 0.
    void SetAngle(int v);
    quint16 PosX() const { return FPosX; }
    quint16 PosY() const { return FPosY; }
    void SetPos(int Index, quint16 v) { set(Index == 0 ? FPosX : FPosY, v); }
    void SetPosX(quint16 v) { SetPos(0, v); }
    void SetPosY(quint16 v) { SetPos(1, v); }

    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

private:
    int FAngle = 0;
    quint16 FPosX = 0;
    quint16 FPosY = 0;
};
