// Pixel routines of the bitmap effects on small 24- and 32-bit images.
#include <QtTest>

#include "widgets/VCBmp.h"

namespace {

QImage Filled(QImage::Format f, int w, int h, QRgb c)
{
    QImage img(w, h, f);
    img.fill(QColor::fromRgba(c));
    return img;
}

// An image whose pixel (x, y) has red x, green y and blue 7.
QImage Ramp(QImage::Format f, int w, int h)
{
    QImage img(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 7));
    return img;
}

}  // namespace

class TestVCBmp : public QObject {
    Q_OBJECT
private slots:
    void greyWeights_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<int>("grey");
        for (auto f : {QImage::Format_BGR888, QImage::Format_RGB32, QImage::Format_RGB888}) {
            const QByteArray n = QByteArray::number(int(f));
            QTest::newRow("red " + n) << int(f) << qRgb(255, 0, 0) << 76;
            QTest::newRow("green " + n) << int(f) << qRgb(0, 255, 0) << 150;
            QTest::newRow("blue " + n) << int(f) << qRgb(0, 0, 255) << 28;
            QTest::newRow("white " + n) << int(f) << qRgb(255, 255, 255) << 254;
            // 0.3 * 5 = 1.5 rounds to the even 2; 0.11 * 50 = 5.5 to 6.
            QTest::newRow("ties " + n) << int(f) << qRgb(5, 0, 50) << 8;
        }
    }
    void greyWeights()
    {
        QFETCH(int, format);
        QFETCH(QRgb, colour);
        QFETCH(int, grey);
        QImage img = Filled(QImage::Format(format), 3, 2, colour);
        GreyBitmap(img, img.rect(), img, img.rect());
        QCOMPARE(QImage::Format(format), img.format());
        QCOMPARE(img.pixel(2, 1), qRgb(grey, grey, grey));
    }

    void flips()
    {
        // Height 1 stays in place; height 4 exchanges rows 0/3 and 1/2.
        QImage one = Ramp(QImage::Format_BGR888, 3, 1);
        const QImage oneBefore = one;
        VertFlipBitmap(one, one.rect(), one, one.rect());
        QCOMPARE(one, oneBefore);

        QImage four = Ramp(QImage::Format_RGB32, 2, 4);
        VertFlipBitmap(four, four.rect(), four, four.rect());
        for (int y = 0; y < 4; ++y) QCOMPARE(qGreen(four.pixel(1, y)), 3 - y);

        // An odd width into a separate image: the middle pixel is copied too.
        const QImage src = Ramp(QImage::Format_BGR888, 5, 2);
        QImage dst = Filled(QImage::Format_BGR888, 5, 2, qRgb(200, 200, 200));
        HorzFlipBitmap(src, src.rect(), dst, dst.rect());
        for (int x = 0; x < 5; ++x) QCOMPARE(qRed(dst.pixel(x, 1)), 4 - x);

        // A part of the picture flipped into another place of the same image.
        QImage same = Ramp(QImage::Format_RGB32, 6, 1);
        HorzFlipBitmap(same, QRect(0, 0, 3, 1), same, QRect(3, 0, 3, 1));
        QList<int> reds;
        for (int x = 0; x < 6; ++x) reds << qRed(same.pixel(x, 0));
        QCOMPARE(reds, (QList<int>{0, 1, 2, 2, 1, 0}));
    }

    void invertAndBrighten()
    {
        // The fourth byte of a 32-bit pixel is left alone.
        QImage img = Filled(QImage::Format_ARGB32, 2, 2, qRgba(0, 100, 255, 77));
        InvertBitmap(img, img.rect(), img, img.rect());
        QCOMPARE(img.pixel(1, 1), qRgba(255, 155, 0, 77));

        // Offset 255 turns every channel into 255, a 0 included.
        QImage b = Filled(QImage::Format_BGR888, 2, 2, qRgb(0, 1, 200));
        BrightenBitmap(b, b.rect(), b, 255, b.rect());
        QCOMPARE(b.pixel(0, 0), qRgb(255, 255, 255));
        QImage d = Filled(QImage::Format_BGR888, 1, 1, qRgb(10, 100, 250));
        BrightenBitmap(d, d.rect(), d, -20, d.rect());
        QCOMPARE(d.pixel(0, 0), qRgb(0, 80, 230));
    }

    void rectanglesAreClipped()
    {
        // A source rectangle larger than both images, and a destination
        // origin near the edge: only existing pixels are touched.
        const QImage src = Filled(QImage::Format_RGB32, 4, 4, qRgb(0, 0, 0));
        QImage dst = Filled(QImage::Format_RGB32, 3, 3, qRgb(9, 9, 9));
        InvertBitmap(src, QRect(-1, -1, 10, 10), dst, QRect(1, 1, 10, 10));
        QCOMPARE(dst.pixel(0, 0), qRgb(9, 9, 9));
        QCOMPARE(dst.pixel(1, 1), qRgb(9, 9, 9));
        QCOMPARE(dst.pixel(2, 2), qRgb(255, 255, 255));
        VertFlipBitmap(src, QRect(0, 0, 4, 40), dst, QRect(0, -5, 4, 40));
        HorzFlipBitmap(src, QRect(0, 0, 40, 4), dst, QRect(-7, 0, 40, 4));
        BlendBitmaps(src, src, QRect(-3, 0, 50, 50), QRect(2, 2, 50, 50), 0.5f, dst, QRect(0, 0, 50, 50));
    }

    void otherFormatsAreCopiedOrRefused()
    {
        // A single-image routine copies a source of another format.
        QImage mono(8, 2, QImage::Format_Mono);
        mono.fill(1);
        QImage dst = Filled(QImage::Format_RGB32, 2, 2, qRgb(1, 2, 3));
        GreyBitmap(mono, mono.rect(), dst, dst.rect());
        QCOMPARE(dst.format(), QImage::Format_Mono);
        QCOMPARE(dst.size(), QSize(8, 2));

        // The destination takes the source's format.
        const QImage src24 = Filled(QImage::Format_BGR888, 2, 2, qRgb(10, 20, 30));
        QImage dst32 = Filled(QImage::Format_RGB32, 2, 2, qRgb(0, 0, 0));
        InvertBitmap(src24, src24.rect(), dst32, dst32.rect());
        QCOMPARE(dst32.format(), QImage::Format_BGR888);
        QCOMPARE(dst32.pixel(0, 0), qRgb(245, 235, 225));

        // The blend names the first image that is neither 24 nor 32 bits.
        QImage t = src24;
        try {
            BlendBitmaps(src24, mono, t.rect(), t.rect(), 0.5f, t, t.rect());
            QFAIL("no error raised");
        } catch (const EVCWrongPixelFormat &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Wrong PixelFormat in Source 2 bitmap!"));
        }
        QCOMPARE(BytesPerPixel(src24), 3);
        QCOMPARE(BytesPerPixel(dst), 0);
        QCOMPARE(BytesPerPixel(Filled(QImage::Format_ARGB32, 1, 1, 0)), 4);
    }

    void blend()
    {
        // t = fill + Round((picture - fill) * strength), mixed formats.
        QImage picture = Filled(QImage::Format_RGB32, 2, 2, qRgb(200, 0, 101));
        const QImage fill = Filled(QImage::Format_BGR888, 2, 2, qRgb(100, 100, 100));
        BlendBitmaps(picture, fill, picture.rect(), picture.rect(), 0.5f, picture, fill.rect());
        QCOMPARE(picture.format(), QImage::Format_RGB32);
        // 100 * 0.5 = 50; -100 * 0.5 = -50; 1 * 0.5 = 0.5 rounds to 0.
        QCOMPARE(picture.pixel(1, 1), qRgb(150, 50, 100));
    }
};

QTEST_GUILESS_MAIN(TestVCBmp)
#include "tst_vcbmp.moc"
