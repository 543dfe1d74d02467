/*
 * Runs a picture through a fixed chain of effects and keeps the settings that steer it.
 * ApplyEffects copies the source into the target, changes the target in place and last blends in
 * the alpha object's fill. A finished result can be kept in FBufferImage, and FBufferReady tells
 * whether it may be shown again. A change in the alpha object arrives through ChildChanged and
 * makes that result stale.
 */
#include "widgets/VCBitmapEffectObject.h"

#include <QPainter>

#include "widgets/VCBmp.h"

TVCBitmapEffectObject::TVCBitmapEffectObject() : FAlphaBlend(new TVCAlphaObject)
{
    FAlphaBlend->SetChangeCallback(ChildChangedCallback());
}

TVCBitmapEffectObject::~TVCBitmapEffectObject()
{
    FBufferImage.reset();
    // The callback is cut before the delete, so the dying child cannot call back into an object
    // that is itself being destroyed.
    FAlphaBlend->SetChangeCallback(nullptr);
    delete FAlphaBlend;
}

void TVCBitmapEffectObject::SetFlag(int Index, bool)
{
    if (Index < 0 || Index > efBuffered) return;
    if (Index == efBuffered) {
        FBufferReady = false;
        FBufferImage.reset();
    }
    // The old value is read before it is cleared, so a flag that was already False sends no
    // notification.
    const bool was = FFlags[Index];
    FFlags[Index] = false;
    if (was) NotifyChange();
}

void TVCBitmapEffectObject::SetBrightness(TVCBrightness)
{
    const bool was = FBrightness != 0;
    FBrightness = 0;
    if (was) NotifyChange();
}

void TVCBitmapEffectObject::ChildChanged(TVCPersistent *Sender)
{
    TVCObject::ChildChanged(Sender);
    // Only the ready mark goes; the old image stays in memory until the next buffered run replaces
    // it.
    DropBuffer();
}

void TVCBitmapEffectObject::Assign(const TVCPersistent *Source)
{
    if (Source == this) return;
    if (auto e = dynamic_cast<const TVCBitmapEffectObject *>(Source)) {
        for (int i = efFlipVertical; i <= efInvert; ++i) FFlags[i] = e->FFlags[i];
        FBrightness = e->FBrightness;
        // Buffered goes through SetFlag so that the kept image is released too; the four flags
        // above are copied directly and do not notify.
        SetFlag(efBuffered, e->Buffered());
        FAlphaBlend->Assign(e->FAlphaBlend);
        return;
    }
    TVCObject::Assign(Source);
}

void TVCBitmapEffectObject::GetSummary(QString &Text) const
{
    QStringList words;
    if (FAlphaBlend->FillObject()->Style() != sfNone) words << QStringLiteral("alpha");
    if (FlipVertical()) words << QStringLiteral("FV");
    if (FlipHorizontal()) words << QStringLiteral("FH");
    if (GrayScale()) words << QStringLiteral("GS");
    if (Invert()) words << QStringLiteral("INV");
    if (FBrightness != 0) words << QStringLiteral("B");
    Text = QStringLiteral("{") + (words.isEmpty() ? QStringLiteral("Disabled") : words.join(',')) + QStringLiteral("}");
}

void TVCBitmapEffectObject::ApplyEffects(const QImage &Source, const QRect &SourceRect, QImage &Target,
                                         const QRect &TargetRect)
{
    // The source is not compared with the kept result, so the owner must call DropBuffer when its
    // picture changes.
    if (Buffered() && FBufferReady && FBufferImage) {
        QPainter p(&Target);
        p.drawImage(0, 0, *FBufferImage);
        return;
    }
    {
        // The inner block ends the painter before the pixel routines write to the same image.
        QPainter p(&Target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(0, 0, SourceRect.width(), SourceRect.height()), Source, SourceRect);
    }
    if (FlipVertical()) VertFlipBitmap(Target, TargetRect, Target, TargetRect);
    if (FlipHorizontal()) HorzFlipBitmap(Target, TargetRect, Target, TargetRect);
    if (GrayScale()) GreyBitmap(Target, TargetRect, Target, TargetRect);
    if (Invert()) InvertBitmap(Target, TargetRect, Target, TargetRect);
    if (FBrightness != 0) BrightenBitmap(Target, TargetRect, Target, FBrightness, TargetRect);

    const TVCFillObject *fill = FAlphaBlend->FillObject();
    if (fill->Style() != sfNone) {
        // The temporary picture lives on the stack and goes in every outcome.
        QImage temp(SourceRect.width() + 2, SourceRect.height() + 2, QImage::Format_BGR888);
        temp.fill(Qt::white);
        {
            QPainter p(&temp);
            fill->PaintFill(p, TRect::FromQRect(temp.rect()), clWhite);
        }
        // The target is the first source, so strength 1 keeps the picture and 0 leaves the fill:
        // picture 200, fill 100 and strength 0.25 give 100 + 25 = 125.
        BlendBitmaps(Target, temp, TargetRect, TargetRect, FAlphaBlend->Strength(), Target, TargetRect);
    }

    if (Buffered() && !FBufferReady) {
        FBufferImage = std::make_unique<QImage>(Target.copy());
        FBufferReady = true;
    }
}
