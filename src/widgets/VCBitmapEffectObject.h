#pragma once
// The effects a control applies to a bitmap before it is shown: flips,
// grey, inversion, brightness, an alpha blend with a fill, and a buffer of
// the result. The effects are off for good: every setter stores a cleared
// value and EffectActive answers False, so the controls never apply them;
// the object still streams, assigns, notifies and summarises, and
// ApplyEffects is the library's effect pipeline.
#include <QImage>
#include <memory>

#include "widgets/VCAlphaObject.h"
#include "widgets/VCObject.h"

// Effects may take any value from -255 to 255 of brightness.
using TVCBrightness = int;

class TVCBitmapEffectObject : public TVCObject {
    VC_CLASS(TVCBitmapEffectObject)
public:
    enum Flag { efFlipVertical, efFlipHorizontal, efGrayScale, efInvert, efBuffered };

    TVCBitmapEffectObject();
    ~TVCBitmapEffectObject() override;

    TVCAlphaObject *AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(const TVCAlphaObject *Value) { FAlphaBlend->Assign(Value); }
    bool FlipVertical() const { return FFlags[efFlipVertical]; }
    bool FlipHorizontal() const { return FFlags[efFlipHorizontal]; }
    bool GrayScale() const { return FFlags[efGrayScale]; }
    bool Invert() const { return FFlags[efInvert]; }
    bool Buffered() const { return FFlags[efBuffered]; }
    // The value given is ignored and False stored; a flag that was True
    // notifies the change (Buffered drops its buffer first).
    void SetFlag(int Index, bool Value);
    void SetFlipVertical(bool v) { SetFlag(efFlipVertical, v); }
    void SetFlipHorizontal(bool v) { SetFlag(efFlipHorizontal, v); }
    void SetGrayScale(bool v) { SetFlag(efGrayScale, v); }
    void SetInvert(bool v) { SetFlag(efInvert, v); }
    void SetBuffered(bool v) { SetFlag(efBuffered, v); }
    TVCBrightness Brightness() const { return FBrightness; }
    void SetBrightness(TVCBrightness Value);

    bool BufferReady() const { return FBufferReady; }
    const QImage *BufferImage() const { return FBufferImage.get(); }
    // The controls call it whenever their picture changes.
    void DropBuffer() { FBufferReady = false; }
    bool EffectActive() const { return false; }

    void ChildChanged(TVCPersistent *Sender) override;
    void Assign(const TVCPersistent *Source) override;
    void GetSummary(QString &Text) const override;

    // Copies SourceRect of Source to the top left of Target and applies the
    // effects within TargetRect (from the buffer when it is ready).
    void ApplyEffects(const QImage &Source, const QRect &SourceRect, QImage &Target, const QRect &TargetRect);

private:
    TVCAlphaObject *FAlphaBlend;
    bool FFlags[5] = {false, false, false, false, false};
    TVCBrightness FBrightness = 0;
    bool FBufferReady = false;
    std::unique_ptr<QImage> FBufferImage;
};
