#pragma once
// Pixel routines of the component library's bitmap effects. They work on
// images of 24 bits per pixel (3 bytes) or 32 bits per pixel (4 bytes) row
// by row; a pixel's colour bytes are read as blue, green and red wherever
// the image format keeps them, and the fourth byte of a 32-bit pixel is left
// alone.
//
// Each routine reads the source S within the rectangle RS and writes the
// destination D from the top left corner of RD (S and D may be the same
// image). Every rectangle is clipped to the image it addresses, so a
// rectangle reaching outside an image touches only the pixels that exist.
// A source that is neither 24 nor 32 bits per pixel is copied to D as it is;
// otherwise D takes the source's format first when the two differ.
#include <QImage>
#include <QRect>
#include <stdexcept>

class EVCWrongPixelFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 3 for 24 bits per pixel, 4 for 32 bits per pixel, 0 otherwise.
int BytesPerPixel(const QImage &bitmap);
// True for 24 or 32 bits per pixel; otherwise raises EVCWrongPixelFormat
// with "Wrong PixelFormat in " + name + " bitmap!".
bool CheckPixelFormat(const QImage &bitmap, const QString &name);

// All three channels := Round(0.3 red) + Round(0.59 green) + Round(0.11 blue).
void GreyBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD);
// Row RS.Top + k goes to row RD.Top + (height - 1 - k).
void VertFlipBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD);
// Pixel RS.Left + k of a row goes to RD.Left + (width - 1 - k).
void HorzFlipBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD);
// Each channel c := 255 - c.
void InvertBitmap(const QImage &S, const QRect &RS, QImage &D, const QRect &RD);
// Each channel c := c + Offset, held within 0 to 255.
void BrightenBitmap(const QImage &S, const QRect &RS, QImage &D, int Offset, const QRect &RD);
// Each channel t := s2 + Round((s1 - s2) * Strength), S1 read at RS, S2 at R2,
// T written at RT. Raises EVCWrongPixelFormat for an image that is not 24 or
// 32 bits per pixel ("Source 1", "Source 2", "Target", checked in that order).
void BlendBitmaps(const QImage &S1, const QImage &S2, const QRect &RS, const QRect &RT, float Strength,
                  QImage &T, const QRect &R2);

