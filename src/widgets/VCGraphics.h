#pragma once
// The library's bitmap and brush: a picture held as a QImage with the
// bitmap's own notions (size kept on resize, monochrome, the transparent
// colour of its bottom-left pixel, a colour table as its palette, a change
// event), and a brush of a colour and a style.
#include <QImage>
#include <QIODevice>
#include <QVector>

#include "widgets/VCTypes.h"

// A palette: the colours of a logical palette; empty means none.
using TVCPalette = QVector<QRgb>;

class TBitmap : public TVCPersistent {
    VC_CLASS(TBitmap)
public:
    TBitmap() = default;
    TBitmap(int w, int h);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // The content is kept at the top left; new pixels are white.
    void SetWidth(int w) { SetSize(w, Height()); }
    void SetHeight(int h) { SetSize(Width(), h); }
    void SetSize(int w, int h);
    bool Empty() const { return m_image.isNull() || Width() == 0 || Height() == 0; }

    // A monochrome bitmap holds only black and white pixels.
    bool Monochrome() const { return m_mono; }
    void SetMonochrome(bool on);
    // Pixel memory of an empty bitmap is given back.
    void ReleaseHandle();
    void Dormant() {}

    // The pixels (RGB32). Draw into them with a QPainter and call Changed().
    QImage &Image() { return m_image; }
    const QImage &Image() const { return m_image; }
    void SetImage(const QImage &img);

    TVCRGB Pixel(int x, int y) const;
    void SetPixel(int x, int y, TVCRGB c);
    // The bottom-left pixel, as a palette-relative colour.
    TColor TransparentColor() const;

    const TVCPalette &Palette() const { return m_palette; }
    void SetPalette(const TVCPalette &p) { m_palette = p; }

    // Pixels of the colour become white, all others black; the bitmap
    // becomes monochrome.
    void Mask(TVCRGB c);

    void Assign(const TVCPersistent *Source) override;

    // The bitmap's own stream: a bitmap file image at its own depth.
    void SaveToStream(QIODevice &s) const;
    // Reads a bitmap file image (any depth the platform reads).
    void LoadFromStream(QIODevice &s);

    void Changed()
    {
        if (OnChange) OnChange(this);
    }
    TNotifyEvent OnChange;

private:
    QImage m_image;
    bool m_mono = false;
    TVCPalette m_palette;
};

// A bitmap file image (file header, information header, colour table for
// depths below 24, bottom-up rows) of the picture at 1, 4, 8 or 24 bits per
// pixel; the colour table is the palette when one is given (cut or padded
// to the depth), else black and white, the sixteen standard colours or the
// picture's own colours. Raises EInvalidGraphicOperation for another depth.
QByteArray VCBitmapFileImage(const QImage &image, int bitsPerPixel, const TVCPalette &palette);
// Size of the information header plus colour table, and of the rows.
int VCDibInfoSize(int bitsPerPixel);
int VCDibImageSize(int width, int height, int bitsPerPixel);

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TVCPersistent {
    VC_CLASS(TBrush)
public:
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle s);
    // A pattern bitmap (not owned); set, the brush paints the pattern.
    TBitmap *BitmapPattern() const { return m_bitmap; }
    void SetBitmapPattern(TBitmap *b);

    QBrush ToQBrush() const;
    void Assign(const TVCPersistent *Source) override;
    TNotifyEvent OnChange;

private:
    void changed()
    {
        if (OnChange) OnChange(this);
    }
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
    TBitmap *m_bitmap = nullptr;
};
