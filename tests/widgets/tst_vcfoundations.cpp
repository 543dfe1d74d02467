// The component library's foundations: change notification and links, the
// string routines, the drawing primitives, the bevel and the fills.
#include <QtTest>

#include "widgets/VCBaseController.h"
#include "widgets/VCBevel.h"
#include "widgets/VCDraw.h"
#include "widgets/VCFillObject.h"
#include "widgets/VCGradient.h"
#include "widgets/VCObject.h"
#include "widgets/VCProcs.h"

namespace {

// Counts the notifications an owner receives and remembers the sender.
struct Counter {
    // Counts from zero for one attached object. The tests compare absolute totals, so each
    // QCOMPARE depends on the calls before it in the same function.
    int count = 0;
    TVCPersistent *sender = nullptr;
    // The returned closure holds a pointer to this Counter, not a copy of its fields. The Counter
    // therefore has to stay where it is for as long as notifications can arrive, and a copied
    // Counter would not see later calls.
    TNotifyEvent callback()
    {
        return [this](TVCPersistent *s) {
            ++count;
            sender = s;
        };
    }
};

// Format_RGB32 has no real alpha, so a pixel read back through px() is opaque and compares equal
// to a plain QColor. The fill colour is chosen per test so that untouched pixels stand out from
// drawn ones.
QImage canvas(int w, int h, QColor fill = Qt::white)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

QColor px(const QImage &img, int x, int y) { return img.pixelColor(x, y); }

} // namespace

// The TRect columns of standardBorders_data travel through Qt's meta-type system. The macro has to
// stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(TRect)

class TestVCFoundations : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------ change notification

    void lockAndUnlockCounts()
    {
        TVCObject o;
        Counter c;
        o.SetChangeCallback(c.callback());
        o.NotifyChange();
        QCOMPARE(c.count, 1);
        QCOMPARE(c.sender, static_cast<TVCPersistent *>(&o));

        // Changes made under the lock are dropped, not queued: two calls arrive here, and
        // UnlockNotify(false) leaves the count at 1. The call after it brings 2, which shows that
        // the lock is really gone.
        o.LockNotify();
        o.NotifyChange();
        o.NotifyChange();
        QCOMPARE(c.count, 1);
        o.UnlockNotify(false);
        QCOMPARE(c.count, 1);
        o.NotifyChange();
        QCOMPARE(c.count, 2);

        // With true, the unlock itself sends one notification, so the count goes from 2 to 3
        // although NotifyChange was swallowed.
        o.LockNotify();
        o.NotifyChange();
        o.UnlockNotify(true);
        QCOMPARE(c.count, 3);
    }

    // The gradient and the brush belong to the fill object and pass their changes up to it. A
    // listener on the fill sees the fill as sender, not the inner object that changed, so it needs
    // to watch only one place.
    void innerChangeReachesTheOutermostOwner()
    {
        TVCFillObject fill;
        Counter c;
        fill.SetChangeCallback(c.callback());
        fill.Gradient()->SetEndColor(clWhite);
        QCOMPARE(c.count, 1);
        QCOMPARE(c.sender, static_cast<TVCPersistent *>(&fill));
        fill.Brush()->SetColor(clRed);
        QCOMPARE(c.count, 2);
        // An unchanged value sends nothing.
        fill.Brush()->SetColor(clRed);
        fill.Gradient()->SetEndColor(clWhite);
        QCOMPARE(c.count, 2);
    }

    // A controller tells its listeners in two ways: through registered links and through its own
    // OnChange. The test fixes the order among the links, the sender they get, and the states in
    // which nothing is sent.
    void changeLinks()
    {
        TVCBaseController ctl;
        int changes = 0;
        ctl.OnChange = [&](TVCPersistent *) { ++changes; };
        QList<QString> order;
        TVCChangeLink a, b;
        TVCPersistent *senderSeen = nullptr;
        a.FChangeCallback = [&](TVCPersistent *s) {
            order << "a";
            senderSeen = s;
        };
        b.FChangeCallback = [&](TVCPersistent *) { order << "b"; };
        // A null link is accepted and ignored. LinkCount() further down confirms it: after a is
        // removed only b is left, so the null was not stored as an entry.
        ctl.AddChangeLink(nullptr);
        ctl.AddChangeLink(&a);
        ctl.AddChangeLink(&b);
        // One call runs the links in the order of their registration and OnChange once. The order
        // between the links and OnChange is left open by these checks.
        ctl.NotifyChange();
        QCOMPARE(order, QList<QString>({"a", "b"}));
        QCOMPARE(senderSeen, static_cast<TVCPersistent *>(&ctl));
        QCOMPARE(changes, 1);

        // Locked or loading: nothing reaches anyone.
        ctl.LockNotify();
        ctl.NotifyChange();
        // The lock is released before loading starts, so the next call is held back by the loading
        // state alone. Loaded() sends nothing on its own either, since changes stays at 1.
        ctl.UnlockNotify(false);
        ctl.BeginLoading();
        ctl.NotifyChange();
        ctl.Loaded();
        QCOMPARE(changes, 1);

        // Removing a link that is not registered, or twice, changes nothing.
        TVCChangeLink stranger;
        ctl.RemoveChangeLink(&stranger);
        ctl.RemoveChangeLink(&a);
        // The second removal finds a already detached. It must neither fail nor take out b, whose
        // owner pointer is checked below.
        ctl.RemoveChangeLink(&a);
        QCOMPARE(ctl.LinkCount(), 1);
        QCOMPARE(a.FOwnerController, nullptr);
        QCOMPARE(b.FOwnerController, &ctl);
    }

    // Links and controllers point at each other, and either may be destroyed first. Both orders
    // are run here; the link lives on the heap so that the test decides when it goes.
    void linkAndControllerForgetEachOther()
    {
        auto *link = new TVCChangeLink;
        {
            TVCBaseController ctl;
            ctl.AddChangeLink(link);
            // The same link may be registered twice, and the list then holds two entries. Deleting
            // the link has to remove both, or the controller would later call through a freed
            // pointer.
            ctl.AddChangeLink(link);
            QCOMPARE(ctl.LinkCount(), 2);
            delete link;   // a link freed while registered twice leaves no entry behind
            QCOMPARE(ctl.LinkCount(), 0);
            // This second link outlives the controller, which is destroyed at the closing brace.
            // The controller has to clear the owner pointer on its way out, because the link's own
            // destructor unregisters from its owner and would otherwise reach a dead object.
            link = new TVCChangeLink;
            ctl.AddChangeLink(link);
        }
        // The controller went first: the link no longer points at it.
        QCOMPARE(link->FOwnerController, nullptr);
        delete link;
    }

    // ---------------------------------------------------- string routines

    void pathRoutines_data()
    {
        // The rows fix the edge cases: adding does nothing when a backslash already ends the path,
        // removing takes off one backslash and not a whole run, and an empty path gains a lone
        // backslash. Only spaces count as blank, so a tab does not.
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QByteArray>("removed");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << QByteArray() << QByteArray("\\") << QByteArray() << true;
        QTest::newRow("spaces") << QByteArray("   ") << QByteArray("   \\") << QByteArray("   ") << true;
        QTest::newRow("tab") << QByteArray("\t") << QByteArray("\t\\") << QByteArray("\t") << false;
        QTest::newRow("ends") << QByteArray("C:\\A\\") << QByteArray("C:\\A\\") << QByteArray("C:\\A") << false;
        QTest::newRow("two") << QByteArray("C:\\A\\\\") << QByteArray("C:\\A\\\\") << QByteArray("C:\\A\\") << false;
        QTest::newRow("plain") << QByteArray("C:\\A") << QByteArray("C:\\A\\") << QByteArray("C:\\A") << false;
    }

    void pathRoutines()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, added);
        QFETCH(QByteArray, removed);
        QFETCH(bool, blank);
        QCOMPARE(VCAddBackslash(in), added);
        QCOMPARE(VCRemoveBackslash(in), removed);
        QCOMPARE(VCIsBlank(in), blank);
    }

    // The fixed vectors pin the exact output bytes. A round trip alone could not do that: if both
    // routines changed together they would still undo each other, yet values stored earlier would
    // no longer be readable.
    void scrambleVectorsAndRoundTrip()
    {
        QCOMPARE(VCScramble("ABC", 0x1234), QByteArray::fromHex("53e417"));
        QCOMPARE(VCScramble("ABC", 40961), QByteArray::fromHex("e11198"));
        // Three equal input bytes with key 0 give three different output bytes, so the key moves
        // on from byte to byte and a zero key does not leave the text as it was.
        QCOMPARE(VCScramble(QByteArray(3, '\0'), 0), QByteArray::fromHex("003424"));
        QCOMPARE(VCUnscramble(QByteArray::fromHex("53e417"), 0x1234), QByteArray("ABC"));

        QByteArray all;
        for (int i = 0; i < 256; ++i) all += char(i);
        // Doubling the string puts each of the 256 byte values at two positions, 512 bytes in all.
        // The keys in the loop include both ends of the 16-bit range, where the key arithmetic is
        // most likely to wrap.
        all += all;
        for (quint16 key : {quint16(0), quint16(1), quint16(40961), quint16(65535)}) {
            const QByteArray s = VCScramble(all, key);
            QCOMPARE(s.size(), all.size());
            QCOMPARE(VCUnscramble(s, key), all);
        }
        QCOMPARE(VCScramble(QByteArray(), 40961), QByteArray());
    }

    // The encoded form is the decimal length, a colon and groups of four characters for three
    // bytes, each character being 48 plus a 6-bit value. "ABC" is 0x41 0x42 0x43, which splits
    // into 16, 20, 9 and 3 and gives "@D93". A short last group is filled up, "A" with two spaces,
    // and the length in front tells the decoder how much to keep. Empty text still gets one group,
    // which length 0 discards.
    void text64_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("one") << QByteArray("A") << QByteArray("1:@B0P");
        QTest::newRow("empty") << QByteArray() << QByteArray("0:8200");
        QTest::newRow("three") << QByteArray("ABC") << QByteArray("3:@D93");
        QTest::newRow("four") << QByteArray("ABCD") << QByteArray("4:@D93A20P");
    }

    void text64()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, encoded);
        QCOMPARE(VCEncodeText64(plain), encoded);
        QCOMPARE(VCDecodeText64(encoded), plain);
    }

    void text64RoundTripAndBadInput()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i) all += char(i);
        // Lengths 1 to 5 cover the three possible remainders of a division by three, with and
        // without a full group in front. The longer ones run through many groups.
        for (int n : {1, 2, 3, 4, 5, 100, 256}) {
            const QByteArray s = all.left(n);
            const QByteArray e = VCEncodeText64(s);
            // The body has to be cut at the first colon, because the colon is itself a body
            // character: 48 + 10 = 58. The cast to quint8 keeps a byte above 127 from turning
            // negative in the comparison.
            for (char ch : e.mid(e.indexOf(':') + 1)) QVERIFY(quint8(ch) >= 48 && quint8(ch) <= 111);
            QCOMPARE(VCDecodeText64(e), s);
        }
        // Scrambled then encoded, as the ini control stores a value.
        const QByteArray v("パスワード");
        // The calls undo each other from the inside out. Scrambling can yield byte values that are
        // not printable, so encoding has to come last when storing and decoding first when
        // reading.
        QCOMPARE(VCUnscramble(VCDecodeText64(VCEncodeText64(VCScramble(v, 40961))), 40961), v);

        // The length in front is mandatory. A missing colon, a length that is no number and an
        // empty length raise EConvertError instead of yielding a guess.
        QVERIFY_THROWS_EXCEPTION(EConvertError, VCDecodeText64("@B0P"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, VCDecodeText64("x:@B0P"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, VCDecodeText64(":@B0P"));
        // An incomplete group is not read; a length beyond the data cuts
        // nothing more.
        QCOMPARE(VCDecodeText64("3:@D9"), QByteArray());
        QCOMPARE(VCDecodeText64("9:@D93"), QByteArray("ABC"));
        QCOMPARE(VCDecodeText64("2:"), QByteArray());
    }

    // ------------------------------------------------- drawing primitives

    void raisedBevelFrameOfWidthOne()
    {
        // TRect holds edges, with right and bottom exclusive, so {0, 0, 10, 10} covers pixels 0 to
        // 9.
        QImage img = canvas(10, 10);
        QPainter p(&img);
        TRect r{0, 0, 10, 10};
        // Subtracting 0x010101 lowers each channel of white by one to 0xFE. The light line can
        // then be told from the white canvas, which a pure white line could not. The rectangle is
        // passed by reference and comes back as the space left inside.
        QVERIFY(VCDrawBevelFrame(p, r, bvRaised, clWhite - 0x010101, clBlack, 1));
        p.end();
        QCOMPARE(r, (TRect{1, 1, 9, 9}));
        const QColor light(0xFE, 0xFE, 0xFE), dark(Qt::black);
        QCOMPARE(px(img, 0, 0), light);   // top-left corner
        QCOMPARE(px(img, 5, 0), light);   // top
        QCOMPARE(px(img, 0, 5), light);   // left
        QCOMPARE(px(img, 0, 9), light);   // bottom-left belongs to the left line
        QCOMPARE(px(img, 9, 0), dark);    // top-right belongs to the right line
        QCOMPARE(px(img, 9, 5), dark);    // right
        QCOMPARE(px(img, 5, 9), dark);    // bottom
        QCOMPARE(px(img, 5, 5), QColor(Qt::white));
    }

    // A false result means that nothing was drawn and the rectangle is unchanged; bvShadow is
    // among these cases, as is width 0. The two frame styles take one pixel more than their width:
    // 1 deflates by 2, and 2 deflates by 3.
    void bevelFrameWidthsAndStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("deflate");
        QTest::newRow("none") << int(bvNone) << 2 << false << 0;
        QTest::newRow("shadow") << int(bvShadow) << 2 << false << 0;
        QTest::newRow("width 0") << int(bvRaised) << 0 << false << 0;
        QTest::newRow("lowered 3") << int(bvLowered) << 3 << true << 3;
        QTest::newRow("frame 1") << int(bvFrameRaised) << 1 << true << 2;
        QTest::newRow("frame 2") << int(bvFrameLowered) << 2 << true << 3;
    }

    void bevelFrameWidthsAndStyles()
    {
        // Styles pass through the data table as plain ints, so the enum needs no meta-type
        // registration; it is cast back at the call.
        QFETCH(int, style);
        QFETCH(int, width);
        QFETCH(bool, drawn);
        QFETCH(int, deflate);
        QImage img = canvas(20, 20);
        QPainter p(&img);
        TRect r{0, 0, 20, 20};
        QCOMPARE(VCDrawBevelFrame(p, r, TVCBevelStyle(style), clWhite, clBlack, width), drawn);
        QCOMPARE(r, TRect({0, 0, 20, 20}).Deflated(deflate));
    }

    void widerBevelPaintsBothTriangles()
    {
        QImage img = canvas(20, 20, Qt::green);
        QPainter p(&img);
        TRect r{0, 0, 20, 20};
        VCDrawBevelFrame(p, r, bvLowered, clWhite, clBlack, 3);   // lowered: near (top-left) is the shadow
        p.end();
        QCOMPARE(r, (TRect{3, 3, 17, 17}));
        // A width of 3 fills columns and rows 0 to 2 on the near side and 17 to 19 on the far
        // side. The probes at 1 and 18 sit in the middle of these bands, and (3, 3) is the first
        // pixel inside.
        QCOMPARE(px(img, 1, 10), QColor(Qt::black));   // left band
        QCOMPARE(px(img, 10, 1), QColor(Qt::black));   // top band
        QCOMPARE(px(img, 18, 10), QColor(Qt::white));  // right band
        QCOMPARE(px(img, 10, 18), QColor(Qt::white));  // bottom band
        QCOMPARE(px(img, 10, 10), QColor(Qt::green));  // inside untouched
        QCOMPARE(px(img, 3, 3), QColor(Qt::green));
    }

    // The drop shadow takes 3 pixels at the right and bottom, 17 to 19. The light frame of 1 runs
    // around the remaining 0 to 16, which leaves 1 to 15 inside, hence {1, 1, 16, 16}. The two
    // corners the shadow does not reach, top right and bottom left, get the separate colour passed
    // as red.
    void shadowFrame()
    {
        QImage img = canvas(20, 20, Qt::green);
        QPainter p(&img);
        TRect r{0, 0, 20, 20};
        VCDrawShadowFrame(p, r, clWhite, false, 1, 3, clRed, clBlack);
        p.end();
        QCOMPARE(r, (TRect{1, 1, 16, 16}));
        QCOMPARE(px(img, 18, 10), QColor(Qt::black));   // drop shadow right
        QCOMPARE(px(img, 10, 18), QColor(Qt::black));   // drop shadow bottom
        QCOMPARE(px(img, 18, 1), QColor(Qt::red));      // corner square top right
        QCOMPARE(px(img, 1, 18), QColor(Qt::red));      // corner square bottom left
        QCOMPARE(px(img, 0, 0), QColor(Qt::white));     // light frame
        QCOMPARE(px(img, 16, 16), QColor(Qt::white));
        QCOMPARE(px(img, 15, 15), QColor(Qt::green));
        QCOMPARE(px(img, 10, 10), QColor(Qt::green));
    }

    void standardBorders_data()
    {
        // What each style leaves of (0, 0, 30, 30), by the platform's edge
        // adjustment, beside its nominal width.
        QTest::addColumn<int>("style");
        // The nominal width does not tell how far each side shrinks. lsSingle gives up one pixel
        // at the left and top only, and lsRaisedspb takes 1 there but 2 at the right and bottom.
        // Code that needs the inner area has to use the adjusted rectangle, not subtract the
        // width.
        QTest::addColumn<int>("width");
        QTest::addColumn<TRect>("inner");
        const TRect two{2, 2, 28, 28}, one{1, 1, 29, 29};
        QTest::newRow("none") << int(lsNone) << 0 << TRect{0, 0, 30, 30};
        QTest::newRow("single") << int(lsSingle) << 1 << TRect{1, 1, 30, 30};
        QTest::newRow("lowered") << int(lsLowered) << 2 << two;
        QTest::newRow("raised") << int(lsRaised) << 2 << two;
        QTest::newRow("raisedspb") << int(lsRaisedspb) << 2 << TRect{1, 1, 28, 28};
        QTest::newRow("loweredspb") << int(lsLoweredspb) << 2 << TRect{2, 2, 29, 29};
        QTest::newRow("raisedext") << int(lsRaisedExt) << 2 << two;
        QTest::newRow("loweredext") << int(lsLoweredExt) << 2 << two;
        QTest::newRow("frameinset") << int(lsFrameInset) << 2 << two;
        QTest::newRow("frameoffset") << int(lsFrameOffset) << 2 << two;
        QTest::newRow("windowborder") << int(lsWindowBorder) << 2 << two;
        QTest::newRow("singleraised") << int(lsSingleRaised) << 1 << one;
        QTest::newRow("singlelowered") << int(lsSingleLowered) << 1 << one;
        QTest::newRow("doubleraised") << int(lsDoubleRaised) << 2 << two;
        QTest::newRow("doublelowered") << int(lsDoubleLowered) << 2 << two;
    }

    void standardBorders()
    {
        QFETCH(int, style);
        QFETCH(int, width);
        QFETCH(TRect, inner);
        QCOMPARE(VCStandardBorderWidth(TVCBorderStyle(style)), width);
        QImage img = canvas(30, 30);
        QPainter p(&img);
        TRect r{0, 0, 30, 30};
        // True is expected for lsNone as well, where the rectangle comes back unchanged. This
        // differs from VCDrawBevelFrame, which answers false for bvNone.
        QVERIFY(VCDrawStandardBorder(p, r, TVCBorderStyle(style)));
        QCOMPARE(r, inner);
    }

    void placements()
    {
        const TRect src = TRect::Bounds(0, 0, 16, 16);
        // Tiles are listed row by row and are not cut to the target: the third one starts at 32
        // and reaches to 48, past the target's edge at 40. Clipping is left to whoever draws them.
        const QList<TRect> tiles = VCPlacements(TRect::Bounds(0, 0, 40, 20), src, VCDF_TILE);
        QCOMPARE(tiles.size(), 6);   // 3 columns, 2 rows
        QCOMPARE(tiles[2], TRect::Bounds(32, 0, 16, 16));
        QCOMPARE(tiles[3], TRect::Bounds(0, 16, 16, 16));

        const TRect sq = TRect::Bounds(0, 0, 20, 20);
        const TRect target = TRect::Bounds(5, 7, 100, 50);
        // With both aspect flags the smaller scale wins: 100 / 20 = 5 and 50 / 20 = 2.5, so the
        // square becomes 50 by 50. It stays at the target's origin and is not centred.
        QCOMPARE(VCPlacements(target, sq, VCDF_STRETCH | VCDF_ASPECT_HEIGHT | VCDF_ASPECT_WIDTH),
                 QList<TRect>{TRect::Bounds(5, 7, 50, 50)});
        // Keeping only the width makes the scale 5, and the height follows to 100 although the
        // target is just 50 high. The result may thus stick out of the target.
        QCOMPARE(VCPlacements(target, sq, VCDF_STRETCH | VCDF_ASPECT_WIDTH), QList<TRect>{TRect::Bounds(5, 7, 100, 100)});
        QCOMPARE(VCPlacements(target, sq, VCDF_STRETCH), QList<TRect>{target});
        // Centring halves the free space: 5 + (100 - 20) / 2 = 45 and 7 + (50 - 20) / 2 = 22.
        QCOMPARE(VCPlacements(target, sq, VCDF_CENTER), QList<TRect>{TRect::Bounds(45, 22, 20, 20)});
        // Tiling wins over stretching, stretching over centring.
        QCOMPARE(VCPlacements(target, sq, VCDF_CENTER | VCDF_STRETCH), QList<TRect>{target});
        // The counts are the whole quotient plus one, so an exact fit still gets one more column:
        // 100 / 20 + 1 = 6, and 50 / 20 gives 2 + 1 = 3 rows.
        QCOMPARE(VCPlacements(target, sq, VCDF_TILE | VCDF_STRETCH).size(), 6 * 3);
        // An empty source places nothing (and divides by nothing).
        QVERIFY(VCPlacements(target, TRect::Bounds(0, 0, 0, 10), VCDF_STRETCH | VCDF_ASPECT_HEIGHT).isEmpty());
    }

    void drawBitmapTransparentColour()
    {
        TBitmap bmp(4, 4);
        bmp.Image().fill(Qt::magenta);
        // One blue pixel on a magenta ground: drawn at offset (2, 2), it has to show up at (3, 3),
        // while the magenta around it lets the green canvas through.
        bmp.SetPixel(1, 1, VCRGB(0, 0, 255));
        QImage img = canvas(10, 10, Qt::green);
        QPainter p(&img);
        const TRect d = VCDrawBitmapArea(p, TRect::Bounds(2, 2, 8, 8), bmp, TColor(VCRGB(255, 0, 255)),
                                         VCDF_TRANSPARENT_COLOR);
        p.end();
        // Without a stretch flag the bitmap keeps its size, and the returned rectangle is the area
        // really covered, 4 by 4, not the 8 by 8 that was offered. Pixel (7, 7) lies in the
        // offered area but outside the bitmap.
        QCOMPARE(d, TRect::Bounds(2, 2, 4, 4));
        QCOMPARE(px(img, 3, 3), QColor(Qt::blue));
        QCOMPARE(px(img, 2, 2), QColor(Qt::green));   // the colour is not drawn
        QCOMPARE(px(img, 7, 7), QColor(Qt::green));
    }

    void colourStepsAndGradient()
    {
        TVCColorList l;
        // With true the list is filled anew. Both end colours are included, and the middle step of
        // 127.5 comes out as 128.
        VCMakeColorSteps(clBlack, clWhite, 3, true, &l);
        QCOMPARE(l, (TVCColorList{VCRGB(0, 0, 0), VCRGB(128, 128, 128), VCRGB(255, 255, 255)}));
        VCMakeColorSteps(clWhite, clRed, 2, false, &l);   // appended without its first colour
        QCOMPARE(l.size(), 4);
        QCOMPARE(l.last(), VCRGB(255, 0, 0));
        // An appended run leaves out its first colour, because the run before it already ended
        // there. A run of one step thus adds nothing, whereas the same call with true stores just
        // the start colour.
        VCMakeColorSteps(clRed, clBlue, 1, false, &l);
        QCOMPARE(l.size(), 4);
        VCMakeColorSteps(clRed, clBlue, 1, true, &l);
        QCOMPARE(l, TVCColorList{VCRGB(255, 0, 0)});
        // Zero steps do not empty the list, even with true; the single entry from the call before
        // is still there.
        VCMakeColorSteps(clRed, clBlue, 0, true, &l);
        QCOMPARE(l.size(), 1);

        // Horizontal: the first colour at the left, bands of equal width.
        const TVCColorList two{VCRGB(255, 0, 0), VCRGB(0, 0, 255)};
        // Direct and off-screen drawing have to agree pixel by pixel. The 20 columns from 5 to 24
        // split into two bands of 10, red to 14 and blue from 15, while columns 4 and 25 show that
        // nothing spills over.
        for (quint16 flags : {quint16(0), quint16(VCDF_OFFSCREEN)}) {
            QImage img = canvas(30, 12, Qt::green);
            QPainter p(&img);
            VCFillGradient(p, TRect::Bounds(5, 1, 20, 10), gstHorizontal, 0, flags, {}, &two);
            p.end();
            QCOMPARE(px(img, 5, 1), QColor(Qt::red));
            QCOMPARE(px(img, 14, 10), QColor(Qt::red));
            QCOMPARE(px(img, 15, 5), QColor(Qt::blue));
            QCOMPARE(px(img, 24, 10), QColor(Qt::blue));
            QCOMPARE(px(img, 25, 5), QColor(Qt::green));
            QCOMPARE(px(img, 4, 5), QColor(Qt::green));
        }
        // Top left: the first colour ends at the anchor (the top-left corner).
        QImage img = canvas(20, 20, Qt::green);
        QPainter p(&img);
        VCFillGradient(p, TRect::Bounds(0, 0, 20, 20), gstTopLeft, 0, 0, {}, &two);
        p.end();
        QCOMPARE(px(img, 0, 0), QColor(Qt::red));
        QCOMPARE(px(img, 19, 19), QColor(Qt::blue));

        // The corner anchors give rectangles with swapped corners: they are
        // drawn all the same, the first colour at their own corner.
        for (auto [style, corner, far] : {std::tuple{gstTopRight, QPoint(19, 0), QPoint(0, 19)},
                                          std::tuple{gstBottomLeft, QPoint(0, 19), QPoint(19, 0)},
                                          std::tuple{gstBottomRight, QPoint(19, 19), QPoint(0, 0)}}) {
            QImage c = canvas(20, 20, Qt::green);
            QPainter cp(&c);
            VCFillGradient(cp, TRect::Bounds(0, 0, 20, 20), style, 0, 0, {}, &two);
            cp.end();
            QCOMPARE(px(c, corner.x(), corner.y()), QColor(Qt::red));
            QCOMPARE(px(c, far.x(), far.y()), QColor(Qt::blue));
        }
    }

    void alignRect()
    {
        const TRect inner = TRect::Bounds(0, 0, 10, 4), outer = TRect::Bounds(100, 200, 31, 21);
        QCOMPARE(VCAlignRect(agTopLeft, inner, outer), TRect::Bounds(100, 200, 10, 4));
        // Odd free space is halved and rounded down: (31 - 10) / 2 gives 10 and (21 - 4) / 2 gives
        // 8, so the result starts at 110 and 208.
        QCOMPARE(VCAlignRect(agCenter, inner, outer), TRect::Bounds(110, 208, 10, 4));
        QCOMPARE(VCAlignRect(agBottomRight, inner, outer), TRect::Bounds(121, 217, 10, 4));
        QCOMPARE(VCAlignRect(agTopCenter, inner, outer), TRect::Bounds(110, 200, 10, 4));
    }

    // -------------------------------------------------------------- bevel

    void bevelExtents_data()
    {
        // In custom mode the extent is the sum of the layers from outside in. For "custom both"
        // that is 2 for the outer bevel, 4 for the strip, 1 for the inner border and 3 + 1 for the
        // framed inner bevel, 11 in all. A layer with style bvNone adds nothing, whatever its
        // width.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<int>("widthOuter");
        QTest::addColumn<int>("widthInner");
        QTest::addColumn<int>("borderWidth");
        QTest::addColumn<int>("borderInner");
        QTest::addColumn<int>("sides");
        QTest::addColumn<int>("tl");
        QTest::addColumn<int>("br");
        QTest::newRow("custom raised 2") << int(bmCustom) << int(bvRaised) << int(bvNone) << 2 << 1 << 0 << 0 << 15 << 2 << 2;
        QTest::newRow("custom frame 1") << int(bmCustom) << int(bvFrameRaised) << int(bvNone) << 1 << 1 << 0 << 0 << 15 << 2 << 2;
        QTest::newRow("custom both") << int(bmCustom) << int(bvLowered) << int(bvFrameLowered) << 2 << 3 << 4 << 1 << 15 << 11 << 11;
        QTest::newRow("custom strip only") << int(bmCustom) << int(bvNone) << int(bvNone) << 5 << 5 << 1 << 0 << 15 << 1 << 1;
        // A shadow bevel ignores the strip width of 7. The top left takes the inner width 1, the
        // bottom right the inner and outer widths together, 1 + 3 = 4.
        QTest::newRow("shadow") << int(bmCustom) << int(bvShadow) << int(bvShadow) << 3 << 1 << 7 << 0 << 15 << 1 << 4;
        QTest::newRow("standard single") << int(bmStandard) << 0 << 0 << 1 << 1 << 0 << 2 << 15 << 3 << 3;
        QTest::newRow("edge no sides") << int(bmEdge) << 0 << 0 << 1 << 1 << 0 << 0 << 0 << 0 << 0;
        // One side is enough to make both extents 3, the edge's 2 plus the inner border's 1. The
        // extents are not kept per side; with no side set they fall to 0.
        QTest::newRow("edge one side") << int(bmEdge) << 0 << 0 << 1 << 1 << 0 << 1 << 1 << 3 << 3;
        QTest::newRow("windows") << int(bmWindows) << 0 << 0 << 1 << 1 << 0 << 1 << 15 << 3 << 3;
    }

    void bevelExtents()
    {
        QFETCH(int, mode);
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(int, tl);
        QFETCH(int, br);
        TVCBevel b;
        QCOMPARE(b.ExtentTL(), 0);
        b.SetMode(TVCBevelMode(mode));
        b.SetStandardStyle(lsRaised);
        // The style passes through lsRaised first, so the row "standard single" also shows that no
        // extent of the wider border is left behind.
        b.SetStandardStyle(lsSingle);
        b.SetStyleOuter(TVCBevelStyle(outer));
        b.SetStyleInner(TVCBevelStyle(inner));
        QFETCH(int, widthOuter);
        QFETCH(int, widthInner);
        QFETCH(int, borderWidth);
        QFETCH(int, borderInner);
        QFETCH(int, sides);
        b.SetWidthOuter(widthOuter);
        b.SetWidthInner(widthInner);
        b.SetBorderWidth(borderWidth);
        b.SetBorderInnerWidth(borderInner);
        b.SetBorderSides(TVCFrameSides{quint8(sides)});
        // Some setters stay silent when their value has no effect in the current mode, so the test
        // sends a notification itself before it reads the extents.
        b.NotifyChange();
        QCOMPARE(b.ExtentTL(), tl);
        QCOMPARE(b.ExtentBR(), br);
    }

    // bvShadow is valid only for both styles at once. Setting it on one side pulls the other
    // along, and setting one side to something else drops the other to bvNone, so no half shadow
    // can remain.
    void shadowStylesGoTogetherAndClientRect()
    {
        TVCBevel b;
        b.SetStyleInner(bvShadow);
        QCOMPARE(b.StyleOuter(), bvShadow);
        b.SetWidthInner(1);
        b.SetWidthOuter(3);
        // The right and bottom edges lose 1 + 3 = 4, giving 96 and 46, while the left and top lose
        // just the inner width of 1.
        QCOMPARE(b.ClientRectOf({0, 0, 100, 50}), (TRect{1, 1, 96, 46}));
        b.SetStyleOuter(bvRaised);
        QCOMPARE(b.StyleInner(), bvNone);
        b.SetStyleOuter(bvShadow);
        b.SetStyleInner(bvLowered);
        QCOMPARE(b.StyleOuter(), bvNone);
    }

    void bevelNotifiesOnlyRealChanges()
    {
        TVCBevel b;
        Counter c;
        b.SetChangeCallback(c.callback());
        // These two calls pass the default values, which is why they must not notify. Changing a
        // default would make this check fail.
        b.SetWidthInner(1);
        b.SetBorderColor(clBtnFace);
        QCOMPARE(c.count, 0);
        // The value is stored although nobody is told. It takes effect with the switch to
        // bmStandard, where the extent is 2 at once.
        b.SetStandardStyle(lsRaised);   // outside the standard mode: no notification
        QCOMPARE(c.count, 0);
        b.SetMode(bmStandard);
        QCOMPARE(c.count, 1);
        QCOMPARE(b.ExtentTL(), 2);
        b.SetStandardStyle(lsSingle);
        QCOMPARE(c.count, 2);
        QCOMPARE(b.ExtentTL(), 1);
        b.SetLightColor(clRed);
        b.SetShadowColor(clRed);
        QCOMPARE(c.count, 4);

        TVCBevel copy;
        Counter cc;
        copy.SetChangeCallback(cc.callback());
        // Assign copies many properties but sends a single notification, so an owner repaints
        // once. Assigning an object to itself sends none, and a source of another class raises
        // EConvertError.
        copy.Assign(&b);
        QCOMPARE(cc.count, 1);
        QCOMPARE(copy.ExtentTL(), 1);
        QCOMPARE(copy.Summary(), QString("{Standard style}"));
        copy.Assign(&copy);
        QCOMPARE(cc.count, 1);
        TVCGradient g;
        QVERIFY_THROWS_EXCEPTION(EConvertError, copy.Assign(&g));
    }

    void aboutBoxBorderPaintsOneGreyFrame()
    {
        TVCBevel b;
        b.SetBorderWidth(1);
        b.SetBorderColor(clMedGray);
        QCOMPARE(b.ExtentTL(), 1);
        QCOMPARE(b.ExtentBR(), 1);
        QImage img = canvas(12, 8);
        QPainter p(&img);
        TRect inner;
        b.PaintBevel(p, {0, 0, 12, 8}, false, inner);
        p.end();
        QCOMPARE(inner, (TRect{1, 1, 11, 7}));
        const QColor grey(0xA0, 0xA0, 0xA4);
        // The four corners and two edge pixels check that the sides meet without gaps at a width
        // of one, where an off-by-one error would leave a corner white.
        for (QPoint pt : {QPoint(0, 0), QPoint(11, 0), QPoint(0, 7), QPoint(11, 7), QPoint(5, 0), QPoint(0, 4)})
            QCOMPARE(px(img, pt.x(), pt.y()), grey);
        QCOMPARE(px(img, 1, 1), QColor(Qt::white));
        QCOMPARE(px(img, 10, 6), QColor(Qt::white));

        // Transparent: the strip takes its space but is not drawn.
        QImage clear = canvas(12, 8);
        QPainter q(&clear);
        // The inner rectangle is the same with and without drawing, so the layout does not shift
        // when transparency is switched.
        b.PaintBevel(q, {0, 0, 12, 8}, true, inner);
        q.end();
        QCOMPARE(inner, (TRect{1, 1, 11, 7}));
        QCOMPARE(px(clear, 0, 0), QColor(Qt::white));
    }

    void edgeModeShrinksOnlyDrawnSides()
    {
        TVCBevel b;
        b.SetMode(bmEdge);
        b.SetBorderSides(TVCFrameSides{}.With(fsTop));
        QCOMPARE(b.ExtentTL(), 2);
        QImage img = canvas(20, 20);
        QPainter p(&img);
        // The bevel paints the bands of the missing sides with whatever brush the painter carries
        // at that moment. Blue makes them visible here; a caller has to set the brush it wants
        // beforehand.
        p.setBrush(Qt::blue);
        TRect inner;
        b.PaintBevel(p, {0, 0, 20, 20}, false, inner);
        p.end();
        // Only the top edge moves inwards. At the left the two-pixel band is painted, yet the
        // inner rectangle still starts at 0, so it overlaps the band and differs from what
        // ExtentTL() suggests.
        QCOMPARE(inner, (TRect{0, 2, 20, 20}));
        // The sides without an edge get a two-pixel band of the brush.
        QCOMPARE(px(img, 0, 10), QColor(Qt::blue));
        QCOMPARE(px(img, 1, 10), QColor(Qt::blue));
        QCOMPARE(px(img, 2, 10), QColor(Qt::white));
        QCOMPARE(px(img, 10, 19), QColor(Qt::blue));

        b.SetBorderSides(TVCFrameSides{});
        QCOMPARE(b.ExtentTL(), 0);
        QImage untouched = canvas(20, 20);
        QPainter q(&untouched);
        b.PaintBevel(q, {0, 0, 20, 20}, false, inner);
        q.end();
        QCOMPARE(inner, (TRect{0, 0, 20, 20}));
        QCOMPARE(px(untouched, 0, 0), QColor(Qt::white));
    }

    // With the non-client flag set, the Windows frame adds nothing to the extents, since it lies
    // outside the client area. Clearing the flag brings back its width of 2 once a notification
    // has been sent.
    void windowsModeOwnedByAPanelTakesNoSpace()
    {
        TVCBevel b;
        b.SetNonClientFrame(true);
        b.SetMode(bmWindows);
        QCOMPARE(b.ExtentTL(), 0);
        b.SetNonClientFrame(false);
        b.NotifyChange();
        QCOMPARE(b.ExtentTL(), 2);
    }

    // -------------------------------------------------- gradient and fills

    void gradientSteps()
    {
        TVCGradient g;
        QCOMPARE(g.Steps().size(), 16);
        QCOMPARE(g.Steps().first(), VCColorToRGB(clBlue));
        QCOMPARE(g.Steps().last(), VCColorToRGB(clBlack));
        QCOMPARE(g.Summary(), QString("vertical, Col: 16, 2 col mode"));

        Counter c;
        g.SetChangeCallback(c.callback());
        g.ReadColorList({clRed, clGreen, clBlue, clWhite});
        QCOMPARE(c.count, 1);
        g.SetTwoColors(false);
        // The 16 steps are divided by the number of colours, 16 / 4 = 4 per segment. The first
        // segment gives 4 colours, and the other two leave out the one they share with their
        // predecessor and give 3 each, so the list holds 10 entries, not 16.
        QCOMPARE(g.Steps().size(), 4 + 3 + 3);
        QCOMPARE(g.Steps().first(), VCRGB(255, 0, 0));
        QCOMPARE(g.Steps().last(), VCRGB(255, 255, 255));
        // The palette is empty unless realizing is switched on; after that it has one entry per
        // step.
        QVERIFY(g.StepPalette().isEmpty());
        g.SetPaletteRealize(true);
        QCOMPARE(g.StepPalette().size(), 10);

        g.SetColorCount(3);   // fewer steps than user colours: segments of 0 steps
        // 3 / 4 is 0 in whole numbers, so no segment yields a colour. A single user colour gives
        // no segment at all. Code that paints from Steps() must therefore cope with an empty list.
        QVERIFY(g.Steps().isEmpty());
        g.ReadColorList({clRed});
        g.SetColorCount(16);
        QVERIFY(g.Steps().isEmpty());

        TVCGradient copy;
        copy.Assign(&g);
        QCOMPARE(copy.UserColors(), QList<TColor>{clRed});
        QVERIFY(!copy.TwoColors());
        QCOMPARE(copy.Summary(), QString("vertical, Col: 16, mult. col mode"));
    }

    void fillNotificationsAndPainting()
    {
        TVCFillObject f;
        Counter c;
        f.SetChangeCallback(c.callback());
        QCOMPARE(f.Style(), sfNone);
        QCOMPARE(f.Summary(), QString("{Disabled}"));

        // Placement values show only for a bitmap that is not tiled.
        f.SetStyle(sfBitmap);
        f.SetTileMode(tmStretch);
        QCOMPARE(c.count, 2);
        // While the bitmap is stretched, alignment and offset have no visible effect, so they are
        // stored without a notification. Once the tile mode is tmNone they count again, which
        // brings the total to 4 with the mode change and OffsetY.
        f.SetAlignment(agCenter);
        f.SetOffsetX(3);
        QCOMPARE(c.count, 2);
        QCOMPARE(f.Alignment(), agCenter);
        f.SetTileMode(tmNone);
        f.SetOffsetY(1);
        QCOMPARE(c.count, 4);

        // An empty bitmap: the background only, answered False.
        QImage img = canvas(10, 10);
        QPainter p(&img);
        QVERIFY(!f.PaintFill(p, TRect::Bounds(0, 0, 10, 10), clRed));
        QCOMPARE(px(img, 5, 5), QColor(Qt::red));
        // With no options set the background is not painted either: the pixel stays red from the
        // call before instead of turning blue.
        f.SetOptions(TVCFillOptions{});
        QVERIFY(!f.PaintFill(p, TRect::Bounds(0, 0, 10, 10), clBlue));
        QCOMPARE(px(img, 5, 5), QColor(Qt::red));

        // A bitmap placed by alignment and offset.
        TBitmap bmp(2, 2);
        bmp.Image().fill(Qt::black);
        f.SetBitmap(&bmp);
        QCOMPARE(c.count, 6);   // options, bitmap
        img.fill(Qt::white);
        QVERIFY(f.PaintFill(p, TRect::Bounds(0, 0, 10, 10), clRed));
        p.end();
        // The 2 by 2 bitmap covers (7, 5) to (8, 6). Pixel (4, 4) stays white and not red, because
        // the options are still empty and the background is left alone.
        QCOMPARE(px(img, 7, 5), QColor(Qt::black));   // centred at (4,4), moved by (3,1)
        QCOMPARE(px(img, 4, 4), QColor(Qt::white));

        // Gradient fill through an off-screen surface.
        TVCFillObject g;
        g.SetStyle(sfGradient);
        g.Gradient()->SetStyle(gstHorizontal);
        g.Gradient()->SetColor(clRed);
        g.Gradient()->SetEndColor(clBlue);
        QImage gi = canvas(32, 4);
        QPainter gp(&gi);
        QVERIFY(g.PaintFill(gp, TRect::Bounds(0, 0, 32, 4), clWhite));
        gp.end();
        QCOMPARE(px(gi, 0, 0), QColor(Qt::red));
        QCOMPARE(px(gi, 31, 3), QColor(Qt::blue));

        TVCFillObject copy;
        Counter cc;
        copy.SetChangeCallback(cc.callback());
        copy.Assign(&f);
        QCOMPARE(cc.count, 1);
        QCOMPARE(copy.Style(), sfBitmap);
        QCOMPARE(copy.Alignment(), agTopLeft);   // placement is not copied
        QCOMPARE(copy.Bitmap()->Width(), 2);
    }
};

// The drawing tests need an application object, which QTEST_MAIN creates before the test functions
// run. The moc file is included below because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestVCFoundations)
#include "tst_vcfoundations.moc"
