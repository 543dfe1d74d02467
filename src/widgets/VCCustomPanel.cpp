/*
 * Paints a panel's share of a library parent's background, with the bitmap effect applied when one
 * is active. Drawing maps the client origin into the parent's picture; a resize drops the effect's
 * buffer, and a move refreshes the background if it comes from the parent.
 */
#include "widgets/VCCustomPanel.h"

#include <QPainter>

#include "widgets/VCCFCSettingObject.h"

TVCCustomPanel::TVCCustomPanel(QWidget *Parent) : TVCCustomControl(Parent)
{
    // Accepts controls, opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    FColor = clBtnFace;
}

TBitmap *TVCCustomPanel::BackgroundBitmap()
{
    // The pixel routines take the background's 32-bit pixels as they are,
    // so an effect needs no conversion of the picture first.
    return TVCCustomControl::BackgroundBitmap();
}

bool TVCCustomPanel::HasBackgroundBitmap() { return VCHasParentBackBitmap(this); }

TPoint TVCCustomPanel::MapToBackground(const TPoint &P)
{
    if (!HasBackgroundBitmap()) return P;
    TPoint q = VCMapToParentBackground(this, P);
    // Half the difference between window and client size counts as the margin of one side, both
    // sides taken as equal: width 104 with a client of 100 adds 2.
    if (ClientWidth() != width()) q.X += (width() - ClientWidth()) / 2;
    if (ClientHeight() != height()) q.Y += (height() - ClientHeight()) / 2;
    return q;
}

bool TVCCustomPanel::DrawBackgroundArea(QPainter &Canvas, const TRect &Dest, const TPoint &Offset, unsigned)
{
    if (IsLoading() || IsDestroying()) return false;
    TBitmap *back = BackgroundBitmap();
    if (!back) return false;
    const TPoint p = MapToBackground(TPoint{0, 0});
    const TRect a{p.X, p.Y, p.X + ClientWidth(), p.Y + ClientHeight()};
    TRect s = Dest.Offset(Offset.X + a.Left, Offset.Y + a.Top);
    TVCBitmapEffectObject *effect = GetFaceEffect();
    if (effect && effect->EffectActive() && !FSkipBackEffect) {
        // Buffer and work image start at the client's corner, not the picture's, so the shift by a
        // is taken back: with a.Left 30 and no Offset, Dest.Left 5 becomes 35, then 5 again.
        s = s.Offset(-a.Left, -a.Top);
        if (effect->BufferReady() && effect->BufferImage()) {
            Canvas.drawImage(Dest.ToQRect(), *effect->BufferImage(), s.ToQRect());
        } else {
            QImage work(a.Width() + 2, a.Height() + 2, QImage::Format_BGR888);
            work.fill(Qt::black);
            effect->ApplyEffects(back->Image(), a.ToQRect(), work, work.rect());
            Canvas.drawImage(Dest.ToQRect(), work, s.ToQRect());
        }
    } else {
        Canvas.drawImage(Dest.ToQRect(), back->Image(), s.ToQRect());
    }
    return true;
}

void TVCCustomPanel::WMSize()
{
    TVCCustomControl::WMSize();
    if (TVCBitmapEffectObject *e = GetFaceEffect()) e->DropBuffer();
}

void TVCCustomPanel::WMMove()
{
    TVCCustomControl::WMMove();
    if (IsBackFromParent()) RefreshBackground();
}
