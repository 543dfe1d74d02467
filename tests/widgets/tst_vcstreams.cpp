// The component library's stored formats: the block compression, the
// packed and length-prefixed forms, string lists, bitmaps and waves, the
// caption settings, and the containers with their item lists and files.
#include <QtTest>
#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "widgets/VC3DCaption.h"
#include "widgets/VCCont.h"
#include "widgets/VCFXCaption.h"
#include "widgets/VCProcs.h"
#include "widgets/VCStreamUtils.h"
#include "widgets/VCWave.h"

namespace {

// A fixed seed yields the same bytes on each run, so a failure can be repeated.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(g.bounded(256));
    return b;
}

// A small WAVE file image: 8-bit mono PCM at 8000 Hz with n samples.
QByteArray waveFile(int samples = 16, quint16 channels = 1)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    b.write("RIFF");
    // The RIFF size leaves out the first eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the data. With 16 samples the whole image has 60
    // bytes.
    WriteInt32(b, 36 + samples);
    b.write("WAVEfmt ");
    WriteInt32(b, 16);
    // Format tag 1 is PCM. Both 16-bit fields are written low byte first.
    const char fmt[] = {1, 0, char(channels), 0};
    b.write(fmt, 4);
    WriteInt32(b, 8000);
    WriteInt32(b, 8000 * channels);
    // The block alignment equals the channel count because a sample takes one byte. "samples" is
    // therefore the size of the data in bytes: with two channels, 16 of them make 8 frames.
    const char tail[] = {char(channels), 0, 8, 0};
    b.write(tail, 4);
    b.write("data");
    WriteInt32(b, samples);
    // 0x80 is the middle of the unsigned 8-bit range, which is silence.
    b.write(QByteArray(samples, char(0x80)));
    return b.data();
}

QByteArray packed(const QByteArray &src)
{
    QBuffer in, out;
    in.setData(src);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::ReadWrite);
    WritePacked(in, out, src.size());
    return out.data();
}

QByteArray unpacked(const QByteArray &form)
{
    QBuffer in, out;
    in.setData(form);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::ReadWrite);
    ReadPacked(in, out);
    return out.data();
}

struct Counter {
    int count = 0;
    TNotifyEvent callback()
    {
        // The callback holds a pointer to this Counter, so the Counter has to live as long as the
        // object that may call it.
        return [this](TVCPersistent *) { ++count; };
    }
};

TBitmap pattern(int w, int h)
{
    // At 13 x 5 each column has its own red (0 to 240) and each row its own green (0 to 120), so a
    // shifted, mirrored or swapped row or column cannot go unnoticed.
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, VCRGB(x * 20 % 256, y * 30 % 256, (x + y) * 7 % 256));
    return b;
}

} // namespace

class TestVCStreams : public QObject {
    Q_OBJECT
private slots:
    // --------------------------------------------------- block compression

    void packBlockExamples_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("abc x 6") << QByteArray("abcabcabcabcabcabc") << QByteArray::fromHex("401000616263003c");
        QTest::newRow("40 a") << QByteArray(40, 'a') << QByteArray::fromHex("40800000001861");
        // Data that does not shrink is stored: the flag byte 0x80 and then the source unchanged.
        // Empty input is thus one byte long, not zero.
        QTest::newRow("abc") << QByteArray("abc") << QByteArray::fromHex("80616263");
        QTest::newRow("one byte") << QByteArray("z") << QByteArray::fromHex("807a");
        QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("80");
    }

    void packBlockExamples()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, block);
        QCOMPARE(VCPackBlock(source).toHex(), block.toHex());
        // Unpacking starts from the expected block and not from the packer's output, so an error
        // made alike in both directions cannot cancel out.
        QCOMPARE(VCUnpackBlock(block), source);
    }

    void packRoundTrips()
    {
        const QByteArray text = QByteArray("売上の集計 Kivuna daily revenue, store 0001; ").repeated(400).left(PackBlockSize);
        // Random bytes, a long run and text in one source make the packer switch between kinds of
        // data inside a single block.
        QByteArray mixed = randomBytes(5000, 7) + QByteArray(5000, 'q') + text.left(5000);
        const QList<QByteArray> cases{QByteArray(PackBlockSize, 'e'), randomBytes(PackBlockSize, 1), text, mixed,
                                      QByteArray(16, 'r'), QByteArray(15, 'r'), QByteArray(2, 'x')};
        for (const QByteArray &c : cases) {
            const QByteArray b = VCPackBlock(c);
            // The stored form is the upper limit: one flag byte more than the source, whatever the
            // data.
            QVERIFY(b.size() <= c.size() + 1);
            QCOMPARE(VCUnpackBlock(b, PackBlockSize), c);
        }
        // Equal bytes: runs of 4095 bytes, four bytes each, and one word.
        const QByteArray runs = VCPackBlock(QByteArray(PackBlockSize, 'e'));
        // One flag byte, two bytes of command word and nine runs of four bytes make 39. The first
        // run therefore starts at offset 3, and its last byte, 0x65, is the repeated 'e'.
        QCOMPARE(runs.size(), 1 + 2 + 9 * 4);
        QCOMPARE(runs.mid(3, 4).toHex(), QByteArray("000fef65"));
        // Random data: the stored form.
        const QByteArray r = VCPackBlock(randomBytes(1000, 3));
        QCOMPARE(quint8(r[0]), quint8(0x80));
        QCOMPARE(r.size(), 1001);
        // Sources this short gain nothing from compression and end up as flag plus bytes: 2, 3 and
        // 4 bytes long.
        for (int n = 1; n <= 3; ++n) QCOMPARE(VCPackBlock(QByteArray(n, 'k')).size(), n + 1);
    }

    void packNeedsItsMarginBeyondTheCount()
    {
        // 128 bytes without a repeated three-byte sequence and then a run:
        // the compressor writes past Count + 4 before it falls back to the
        // stored form.
        QByteArray s;
        for (int i = 0; i < 128; ++i) s += char(i);
        s += QByteArray(17, char(200));
        // The source has 128 + 17 = 145 bytes, so the buffer has 151, although the result is only
        // 146 long. A caller that sizes its buffer by the result's upper limit would be overrun on
        // the way there.
        QByteArray dest(s.size() + 6, char(0x55));
        const quint16 len = PackBlock(reinterpret_cast<const quint8 *>(s.constData()),
                                      reinterpret_cast<quint8 *>(dest.data()), quint16(s.size()));
        QCOMPARE(int(len), s.size() + 1);
        QCOMPARE(quint8(dest[0]), quint8(0x80));
        QCOMPARE(VCUnpackBlock(dest.left(len)), s);
    }

    // The match reads bytes it has itself just written, because its length of 18 is greater than
    // its distance of 1. The copy must go forward byte by byte; a block copy would read output
    // that is not there yet.
    void overlappingCopyRepeatsAPattern()
    {
        // A literal x, then a match of distance 1 and length 18.
        QCOMPARE(VCUnpackBlock(QByteArray::fromHex("40400078001f")), QByteArray(19, 'x'));
    }

    void damagedBlocksAreRefused_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("unknown flag") << QByteArray::fromHex("11000061");
        QTest::newRow("copy before start") << QByteArray::fromHex("4080000050");
        QTest::newRow("copy cut off") << QByteArray::fromHex("4040007800");
        QTest::newRow("run cut off") << QByteArray::fromHex("408000000018");
        // Nine runs of 4111 bytes: more than a block's output holds.
        QByteArray runs = QByteArray::fromHex("40ff80");
        for (int i = 0; i < 9; ++i) runs += QByteArray::fromHex("000fff61");
        QTest::newRow("runs too long") << runs;
        QTest::newRow("no command word") << QByteArray::fromHex("40");
        // Not the same as packed empty data, which still has its flag byte.
        QTest::newRow("empty") << QByteArray();
    }

    void damagedBlocksAreRefused()
    {
        QFETCH(QByteArray, block);
        // Damage ends in an exception, not in a shortened result that a caller could take for the
        // whole data.
        QVERIFY_THROWS_EXCEPTION(EReadError, VCUnpackBlock(block, PackBlockSize));
    }

    void packedForm()
    {
        // Empty data is a total of zero with no block behind it, not one empty block.
        QCOMPARE(packed(QByteArray()).toHex(), QByteArray("00000000"));
        QCOMPARE(unpacked(QByteArray::fromHex("00000000")), QByteArray());

        // One block: total = 4 + L, then L and the block.
        QCOMPARE(packed(QByteArray(40, 'a')).toHex(), QByteArray("0b0000000700000040800000001861"));

        // Several blocks (the last one shorter) come back whole.
        const QByteArray big = randomBytes(PackBlockSize, 5) + QByteArray(PackBlockSize, 'z') + QByteArray("tail");
        const QByteArray form = packed(big);
        QCOMPARE(qFromLittleEndian<qint32>(form.constData()), form.size() - 4);
        QCOMPARE(unpacked(form), big);

        // Truncated or inconsistent forms are refused, never read past.
        for (int cut : {3, 6, 10, int(form.size()) - 1}) QVERIFY_THROWS_EXCEPTION(EReadError, unpacked(form.left(cut)));
        QByteArray badLen = form;
        // Offset 4 is the first block's length field. 40000 is more than even a full block in its
        // stored form takes up.
        qToLittleEndian<qint32>(40000, badLen.data() + 4);
        QVERIFY_THROWS_EXCEPTION(EReadError, unpacked(badLen));
        QByteArray badTotal = form;
        // A total of 3 cannot hold even the four-byte length of one block.
        qToLittleEndian<qint32>(3, badTotal.data());
        QVERIFY_THROWS_EXCEPTION(EReadError, unpacked(badTotal));
        // Read as a signed number this total is -1. It must be refused and not be treated like the
        // empty form.
        QVERIFY_THROWS_EXCEPTION(EReadError, unpacked(QByteArray::fromHex("ffffffff")));
    }

    void primitives()
    {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        WriteInt32(b, 0x01020304);
        WriteInt32(b, -2);
        WriteByteValue(b, 0xAB);
        WriteShortText(b, QStringLiteral("店舗A"));
        // The length is a single byte, so 300 characters are cut to 255.
        WriteShortText(b, QString(300, QChar(0x58)));
        // 255 bytes would split the 128th character; 127 characters fill 254 bytes and the odd
        // byte is given up.
        WriteShortText(b, QString(200, QChar(0x58F2)));   // "売" twice-byte: cut whole at 127
        // Integers are stored low byte first, on any machine: 0x01020304 becomes 04 03 02 01, and
        // -2 becomes fe ff ff ff. The single byte follows without padding, so the text starts at
        // offset 9.
        QCOMPARE(b.data().left(9).toHex(), QByteArray("04030201feffffffab"));
        // The prefix counts stored bytes, not characters: two characters of two bytes and one of
        // one byte give 5.
        QCOMPARE(b.data().mid(9, 6).toHex(), QByteArray("05935895dc41"));
        b.seek(0);
        QCOMPARE(ReadInt32(b), 0x01020304);
        QCOMPARE(ReadInt32(b), -2);
        QCOMPARE(ReadByteValue(b), quint8(0xAB));
        QCOMPARE(ReadShortText(b), QStringLiteral("店舗A"));
        QCOMPARE(ReadShortText(b), QString(255, QChar(0x58)));
        QCOMPARE(ReadShortText(b), QString(127, QChar(0x58F2)));
        // The reads above have used up the stream exactly, so a further read finds no bytes and
        // must throw instead of returning zero.
        QVERIFY_THROWS_EXCEPTION(EReadError, ReadInt32(b));
    }

    void stringLists()
    {
        // A line break ends a line and does not separate two. One empty line is therefore stored
        // as a bare break and reads back as one line, not two, while a last line without a break
        // still counts.
        QCOMPARE(VCStringsToBytes({QString()}), QByteArray("\r\n"));
        QCOMPARE(VCStringsFromBytes("\r\n"), QStringList{QString()});
        QCOMPARE(VCStringsFromBytes("a\r\nb"), (QStringList{"a", "b"}));
        // The empty line in the middle must survive, so blank lines may not be skipped on reading.
        const QStringList lines{"一行目", "", "third line"};
        for (bool compressed : {false, true}) {
            QBuffer b;
            b.open(QIODevice::ReadWrite);
            WriteStringsData(b, lines, compressed);
            // The size in front covers the text only and not its own four bytes. The compressed
            // form starts with the packed total instead, so this check does not apply to it.
            if (!compressed) QCOMPARE(qFromLittleEndian<qint32>(b.data().constData()), b.data().size() - 4);
            b.seek(0);
            QStringList back;
            ReadStringsData(b, back, compressed);
            QCOMPARE(back, lines);
        }
        QBuffer shortStream;
        // The size announces 16 bytes, but only three follow.
        shortStream.setData(QByteArray::fromHex("10000000616263"));
        shortStream.open(QIODevice::ReadOnly);
        QStringList out;
        QVERIFY_THROWS_EXCEPTION(EReadError, ReadStringsData(shortStream, out, false));
    }

    void bitmapsAtEachDepth_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("bits");
        // "code" is the colour count handed to the writer and "bits" the depth expected in the
        // result. -1 has no DIB header to check, so its 24 only selects the exact comparison at
        // the end of the test.
        QTest::newRow("own stream") << -1 << 24;
        QTest::newRow("own depth") << 0 << 24;
        QTest::newRow("mono") << 2 << 1;
        QTest::newRow("16 colours") << 16 << 4;
        QTest::newRow("256 colours") << 256 << 8;
        QTest::newRow("65536") << 65536 << 24;
    }

    void bitmapsAtEachDepth()
    {
        QFETCH(int, code);
        QFETCH(int, bits);
        TBitmap src = pattern(13, 5);
        // Black and white have to come through unchanged at each depth, even at one bit. They are
        // the only pixels that can be checked in the reduced forms.
        src.SetPixel(0, 0, VCRGB(0, 0, 0));
        src.SetPixel(1, 0, VCRGB(255, 255, 255));
        if (code != -1) {
            const QByteArray dib = MakeDibFile(&src, {}, code);
            QCOMPARE(dib.left(2), QByteArray("BM"));
            // Fixed places in a BMP file: the file size is at offset 2, the start of the pixels at
            // 10 and the bits per pixel at 28. The pixels start after the 14-byte file header and
            // the info part, whose size depends on the depth.
            QCOMPARE(qFromLittleEndian<quint32>(dib.constData() + 2), quint32(dib.size()));
            QCOMPARE(qFromLittleEndian<quint32>(dib.constData() + 10), quint32(14 + VCDibInfoSize(bits)));
            QCOMPARE(int(qFromLittleEndian<quint16>(dib.constData() + 28)), bits);
            int info = 0, image = 0;
            DibSizes(src, info, image, code);
            // The sizes computed in advance must add up to what is really written, apart from the
            // 14 bytes of file header.
            QCOMPARE(dib.size(), 14 + info + image);
        }
        for (bool compressed : {false, true}) {
            QBuffer b;
            b.open(QIODevice::ReadWrite);
            WriteBitmapData(b, src, compressed, code);
            b.seek(0);
            TBitmap back;
            ReadBitmapData(b, back, compressed);
            // The reader must stop exactly at the end of its data, because in a container the next
            // item follows directly.
            QCOMPARE(b.pos(), b.size());
            QCOMPARE(back.Width(), 13);
            QCOMPARE(back.Height(), 5);
            QCOMPARE(back.Pixel(0, 0), VCRGB(0, 0, 0));
            QCOMPARE(back.Pixel(1, 0), VCRGB(255, 255, 255));
            // Lower depths map the colours to a palette, so only 24 bits can give back the
            // identical picture.
            if (bits == 24) QCOMPARE(back.Image(), src.Image());
        }
        QVERIFY_THROWS_EXCEPTION(EVCError, MakeDibFile(nullptr, {}, code));
    }

    // ----------------------------------------------------------------- wave

    void waveHeader()
    {
        TVCWaveInfo info;
        QBuffer good;
        good.setData(waveFile(16, 2));
        good.open(QIODevice::ReadOnly);
        QVERIFY(CheckWaveHeader(&good, info));
        // The check puts the position back, so a caller can go on to load the same stream from its
        // start.
        QCOMPARE(good.pos(), 0);
        QVERIFY(info.PCM);
        QCOMPARE(info.Channels, quint8(2));
        QCOMPARE(info.SamplesPerSec, quint32(8000));
        // Two channels of one byte each.
        QCOMPARE(info.BlockAlign, quint16(2));

        QBuffer notRiff;
        // A wrong signature is an ordinary "no": the answer is false without an exception, and the
        // position is restored here too.
        notRiff.setData(QByteArray("RIFX") + waveFile().mid(4));
        notRiff.open(QIODevice::ReadOnly);
        QVERIFY(!CheckWaveHeader(&notRiff, info));
        QCOMPARE(notRiff.pos(), 0);

        QBuffer cut;
        // 20 bytes hold the signatures and the format chunk's size, but none of its fields. The
        // data claims to be a wave and cannot be read as one, which is an error and not just
        // false.
        cut.setData(waveFile().left(20));
        cut.open(QIODevice::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(EErrorCheckingWave, CheckWaveHeader(&cut, info));
        QVERIFY(!CheckWaveHeader(nullptr, info));
    }

    void waveHolder()
    {
        TVCWave w;
        Counter c;
        w.SetChangeCallback(c.callback());
        QVERIFY(w.WaveIsEmpty());

        QBuffer in;
        in.setData(waveFile(32));
        in.open(QIODevice::ReadOnly);
        w.LoadFromStream(in);
        // The holder keeps the whole file image, header included: 44 + 32 = 76 bytes.
        QCOMPARE(w.WaveSize(), qint64(waveFile(32).size()));
        QCOMPARE(c.count, 1);

        // Bad data leaves the previous sound in place.
        QBuffer bad;
        bad.setData(QByteArray("JUNKJUNKJUNKJUNKJUNKJUNK"));
        bad.open(QIODevice::ReadOnly);
        try {
            w.LoadFromStream(bad);
            // Leaves the test if the load throws nothing; the checks after the block run only when
            // the expected exception was caught.
            QFAIL("no error");
        } catch (const EInvalidWave &e) {
            QCOMPARE(e.text(), QStringLiteral("TVCWave: ファイル %s は開けません"));
        }
        QCOMPARE(w.WaveBytes(), waveFile(32));

        // The sized and packed forms round-trip.
        for (bool compressed : {false, true}) {
            QBuffer s;
            s.open(QIODevice::ReadWrite);
            WriteWaveData(s, w, compressed);
            s.seek(0);
            TVCWave back;
            ReadWaveData(s, back, compressed);
            QCOMPARE(back.WaveBytes(), w.WaveBytes());
        }

        // An empty stream is accepted and clears the sound, unlike the junk above, which is
        // refused and leaves the sound alone.
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        w.LoadFromStream(empty);
        QVERIFY(w.WaveIsEmpty());

        // An empty wave is stored as size 0 alone and reads back empty.
        TVCWave none;
        QBuffer prop;
        prop.open(QIODevice::ReadWrite);
        none.WriteDataProp(prop);
        QCOMPARE(prop.data().toHex(), QByteArray("00000000"));
        // Having data and being empty are separate questions: data of size zero counts as present.
        QVERIFY(none.HasWaveData());
        // The bytes after the size belong to whatever is stored next. The reader must leave them
        // alone, which the position of 4 confirms below.
        prop.write("trailing data of the form");
        prop.seek(0);
        TVCWave reread;
        QBuffer some;
        // A sound is loaded first, so that the empty result proves that reading replaced it.
        some.setData(waveFile(8));
        some.open(QIODevice::ReadOnly);
        reread.LoadFromStream(some);
        QVERIFY(!reread.WaveIsEmpty());
        reread.ReadDataProp(prop);
        QVERIFY(reread.WaveIsEmpty());
        QCOMPARE(prop.pos(), 4);

        // Assign: nil clears, an empty wave leaves empty data and notifies.
        TVCWave a;
        Counter ac;
        a.SetChangeCallback(ac.callback());
        a.Assign(&none);
        QVERIFY(a.HasWaveData());
        QVERIFY(a.WaveIsEmpty());
        QCOMPARE(ac.count, 1);
        a.Assign(nullptr);
        QVERIFY(!a.HasWaveData());

        QTemporaryDir dir;
        TVCWave f;
        // The source is empty at this point, so loading afterwards also shows that a holder with
        // empty data can take a new sound.
        f.Assign(&reread);
        QBuffer again;
        again.setData(waveFile(8));
        again.open(QIODevice::ReadOnly);
        f.LoadFromStream(again);
        f.SaveToFile(dir.path() + "/a.wav");
        // The caller owns the object that CreateFromFile returns.
        std::unique_ptr<TVCWave> g(TVCWave::CreateFromFile(dir.path() + "/a.wav"));
        QCOMPARE(g->WaveBytes(), waveFile(8));
        QVERIFY_THROWS_EXCEPTION(EFOpenError, f.LoadFromFile(dir.path() + "/missing.wav"));
    }

    void captions()
    {
        TVCFxCaption fx;
        Counter c;
        fx.SetChangeCallback(c.callback());
        fx.SetAngle(360);
        // A full turn is reduced to 0, and the call still counts as a change.
        QCOMPARE(fx.Angle(), 0);
        QCOMPARE(c.count, 1);
        QCOMPARE(fx.Summary(), QString("{Disabled}"));
        fx.SetAngle(45);
        QCOMPARE(fx.Summary(), QString("{ rot: 45") + QChar(0xB0) + "}");
        fx.SetStyle(tdRaised);
        QCOMPARE(fx.Summary(), QString("{raised, rot: 45") + QChar(0xB0) + "}");
        fx.SetPosX(3);
        fx.SetPosX(3);
        // Four notices: angle 360, angle 45, the style and the first PosX. The second PosX sets
        // the same value and adds none.
        QCOMPARE(c.count, 4);

        TVC3DCaption plain;
        // This style leaves the braces empty, while the extruded one below has a name of its own
        // in the summary.
        plain.SetStyle(tdPColorRaised);
        QCOMPARE(plain.Summary(), QString("{}"));
        plain.SetStyle(tdExtrudeEnh);
        QCOMPARE(plain.Summary(), QString("{extrude enh}"));

        TVC3DCaption target;
        // Source and target get different orientations, so that copying the orientation would
        // show. Assign takes over the shadow depth and the style but leaves the target's
        // orientation as it was.
        target.SetOrientation(toBottomRight);
        fx.SetOrientation(toTopRight);
        fx.SetShadowDepth(4);
        target.Assign(&fx);
        QCOMPARE(target.Orientation(), toBottomRight);
        QCOMPARE(target.ShadowDepth(), quint8(4));
        QCOMPARE(target.Style(), tdRaised);

        TVCFxCaption fx2;
        fx2.Assign(&fx);
        // Between two objects of this class the angle and the position are copied as well; the
        // orientation again is not.
        QCOMPARE(fx2.Angle(), 45);
        QCOMPARE(fx2.PosX(), quint16(3));
        QCOMPARE(fx2.Orientation(), toTopLeft);
    }

    // ----------------------------------------------------------- containers

    void itemHeaders()
    {
        TVCStringList list;
        list.AddItem(nullptr);
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        list.ItemAt(0)->WriteItemData(b);
        QCOMPARE(b.data().toHex(), QByteArray("00"));   // nothing but the flags

        TVCBitmapListItem bi;
        bi.SavePixelFormat = spf8bit;
        // The pixel format alone already sets a flag, before any other property is filled in.
        QCOMPARE(bi.ItemFlags(), quint8(0x40));
        bi.Description = "説明";
        bi.Ident = 7;
        bi.ItemCompressed = true;
        QBuffer h;
        h.open(QIODevice::ReadWrite);
        bi.WriteItemHeader(h);
        // 0x47 is the format's 0x40 plus three low bits, which appear once description, ident and
        // compression are set. The 04 after it is the description's length in stored bytes, two
        // for each character, and the ident 7 follows low byte first.
        QCOMPARE(h.data().toHex(), QByteArray("470490e096be07000000"));

        QBuffer empty;
        empty.open(QIODevice::ReadWrite);
        TVCWaveList waves;
        waves.WriteItems(empty, true);
        // Even with an index requested, an empty list is only its count of zero.
        QCOMPARE(empty.data().toHex(), QByteArray("00000000"));
    }

    void containerRoundTrip()
    {
        TVCContainer src;
        // AddItem answers the new item's position, which Item turns into the object. The list
        // keeps the item, so the test does not delete it.
        auto *s = src.StringItems()->Item(src.StringItems()->AddItem(nullptr));
        s->SetItems({"a", "売上"});
        s->ItemCompressed = true;
        auto *s2 = src.StringItems()->Item(src.StringItems()->AddItem(nullptr));
        // An item with a description but no lines checks that the header is stored even when there
        // is no content.
        s2->Description = "empty";
        auto *w = src.Waves()->Item(src.Waves()->AddItem(nullptr));
        QBuffer wf;
        wf.setData(waveFile(10));
        wf.open(QIODevice::ReadOnly);
        w->Wave()->LoadFromStream(wf);
        src.Waves()->AddItem(nullptr);   // a wave item without a sound
        auto *bm = src.Bitmaps()->Item(src.Bitmaps()->AddItem(nullptr));
        TBitmap pic = pattern(6, 4);
        bm->SetBitmap(&pic);
        bm->Ident = 3;

        // Writes and reads back; answers the stream, empty when the reader
        // did not stop at its end.
        auto roundTrip = [](TVCCustomContainer &from, TVCCustomContainer &to, bool withIndex) -> QByteArray {
            QBuffer b;
            b.open(QIODevice::ReadWrite);
            // Nothing in the test tells the reader whether an index is present except withIndex,
            // so both calls must get the same value.
            from.WriteItems(b, withIndex);
            b.seek(0);
            to.ReadItems(b, withIndex);
            return b.pos() == b.size() ? b.data() : QByteArray();
        };
        TVCContainer dst;
        const QByteArray strings = roundTrip(*src.StringItems(), *dst.StringItems(), true);
        QVERIFY(!strings.isEmpty());
        QCOMPARE(dst.StringItems()->ItemCount(), 2);
        QCOMPARE(dst.StringItems()->Item(0)->Items(), (QStringList{"a", "売上"}));
        QVERIFY(dst.StringItems()->Item(0)->ItemCompressed);
        QCOMPARE(dst.StringItems()->Item(1)->Description, QString("empty"));
        QVERIFY(dst.StringItems()->Item(1)->Items().isEmpty());
        // The index holds where each item's data starts.
        QCOMPARE(qFromLittleEndian<qint32>(strings.constData() + 4), 12);

        QVERIFY(!roundTrip(*src.Waves(), *dst.Waves(), false).isEmpty());
        QCOMPARE(dst.Waves()->Item(0)->Wave()->WaveBytes(), waveFile(10));
        QVERIFY(dst.Waves()->Item(1)->Wave()->WaveIsEmpty());

        QVERIFY(!roundTrip(*src.Bitmaps(), *dst.Bitmaps(), true).isEmpty());
        QCOMPARE(dst.Bitmaps()->Item(0)->Bitmap()->Image(), pic.Image());
        QCOMPARE(dst.Bitmaps()->Item(0)->Ident, quint16(3));

        // A truncated stream is refused.
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        src.StringItems()->WriteItems(b, true);
        // The cuts fall inside the count, inside the first index entry and inside the last item.
        for (int cut : {2, 6, int(b.size()) - 1}) {
            QBuffer t;
            t.setData(b.data().left(cut));
            t.open(QIODevice::ReadOnly);
            TVCStringList l;
            QVERIFY_THROWS_EXCEPTION(EReadError, l.ReadItems(t, true));
        }
        QBuffer huge;
        // The count reads as 2147483647 with no item behind it. Reading must fail on the missing
        // data and not try to build that many items.
        huge.setData(QByteArray::fromHex("ffffff7f"));
        huge.open(QIODevice::ReadOnly);
        TVCStringList l;
        QVERIFY_THROWS_EXCEPTION(EReadError, l.ReadItems(huge, false));

        // Assign copies the items.
        TVCStringList copy;
        Counter cc;
        copy.OnChange = cc.callback();
        copy.Assign(src.StringItems());
        QCOMPARE(copy.ItemCount(), 2);
        // Copying two items sends one notice, not one for each item.
        QCOMPARE(cc.count, 1);
        // Lists of different item types are not convertible, and the refusal is an exception.
        QVERIFY_THROWS_EXCEPTION(EConvertError, copy.Assign(src.Waves()));
    }

    void imageLists()
    {
        // An item of 16 x 16 images read from its stored form.
        auto itemWith = [](int count, bool masked) {
            QBuffer b;
            b.open(QIODevice::ReadWrite);
            WriteByteValue(b, 0);
            WriteInt32(b, 16);
            WriteInt32(b, 16);
            WriteInt32(b, 4);
            WriteByteValue(b, masked ? 1 : 0);
            WriteInt32(b, count);
            // All images of an item lie side by side in one strip, so image i starts at x = i *
            // 16.
            TBitmap strip(count * 16, 16);
            strip.Image().fill(Qt::red);
            strip.SetPixel(16, 15, VCRGB(0, 0, 255));
            WriteBitmapData(b, strip, false, -1);
            if (masked) {
                TBitmap mask(count * 16, 16);
                mask.Image().fill(Qt::black);
                // The mask is written with two colours, one bit per pixel, and has the same width
                // as the strip.
                WriteBitmapData(b, mask, false, 2);
            }
            b.seek(0);
            // The caller owns the item; the calls below wrap it in a unique_ptr.
            auto *item = new TVCImageListItem;
            item->ReadItemData(b);
            return item;
        };
        std::unique_ptr<TVCImageListItem> full(itemWith(2048, false));
        QCOMPARE(full->Count(), 2048);
        // 2048 x 16 = 32768 pixels. One further image of the same size is already too many, as the
        // next step shows.
        QCOMPARE(full->UsedWidth(), 32768);
        std::unique_ptr<TVCImageListItem> one(itemWith(1, false));

        Counter c;
        full->OnChange = c.callback();
        try {
            full->AddImages(one.get());
            QFAIL("no error");
        } catch (const EInvalidGraphicOperation &e) {
            QCOMPARE(e.text(), QStringLiteral("イメージが多すぎます"));
        }
        QCOMPARE(full->Count(), 2048);
        // The item still notifies after the refusal.
        full->SetMasked(true);
        // The count is one, so the refused call sent no notice of its own, and only SetMasked did.
        QCOMPARE(c.count, 1);

        std::unique_ptr<TVCImageListItem> small(new TVCImageListItem);
        small->SetWidth(8);
        // The widths differ, 8 against 16, and images of another size cannot join the strip.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphicOperation, small->AddImages(one.get()));

        TVCImageList list;
        auto *item = list.Item(list.AddItem(nullptr));
        std::unique_ptr<TVCImageListItem> two(itemWith(2, true));
        item->Assign(two.get());
        QCOMPARE(list.ImageCount(0), 2);
        // A position past the end answers -1, while the negative one further down throws. Callers
        // have to expect both.
        QCOMPARE(list.ImageCount(5), -1);
        QVERIFY(list.IsMaskedList(0));
        QCOMPARE(list.GetDimension(0, 0), 16);
        QCOMPARE(list.GetDimension(0, 2), 0);
        // The second image starts at x = 16, so strip pixel (16, 15) is its bottom-left corner (0,
        // 15). The transparent colour is this blue and not the red that fills the rest.
        QCOMPARE(list.TransparentColorOf(0, 1), TColor(VCRGB(0, 0, 255)));
        QCOMPARE(list.PixelOf({0, 15}, 0, 1), TColor(VCRGB(0, 0, 255)));
        // Image 9 does not exist, and the answer is white instead of an error.
        QCOMPARE(list.PixelOf({0, 15}, 0, 9), TColor(0xFFFFFF));
        QVERIFY_THROWS_EXCEPTION(EListError, list.ImageCount(-1));
        TRect r;
        QVERIFY(list.GetImageRect(0, 1, r));
        // The rectangle is given in strip coordinates: the second image begins at x = 16.
        QCOMPARE(r, TRect::Bounds(16, 0, 16, 16));

        // Masked drawing: the black mask lets every pixel of the image through.
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        item->DrawStyle = 3;
        list.DrawAt(p, 2, 2, 0, 0);
        // The painter must be finished before the picture is read or goes out of scope.
        p.end();
        // Drawn at (2, 2), the 16 x 16 image covers 2 to 17 in both directions, so (3, 3) is
        // inside and (1, 1) keeps the white background.
        QCOMPARE(img.pixelColor(3, 3), QColor(Qt::red));
        QCOMPARE(img.pixelColor(1, 1), QColor(Qt::white));

        // Stored and read back with the masks.
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        list.WriteItems(b, true);
        b.seek(0);
        TVCImageList back;
        back.ReadItems(b, true);
        QCOMPARE(back.ImageCount(0), 2);
        QVERIFY(back.Item(0)->Masked());
        // The mask strip comes back for both images: 2 x 16.
        QCOMPARE(back.Item(0)->MaskStrip().Width(), 32);

        // A strip narrower than the images it announces is refused.
        QBuffer lie;
        lie.open(QIODevice::ReadWrite);
        WriteByteValue(lie, 0);
        for (int v : {16, 16, 4}) WriteInt32(lie, v);
        WriteByteValue(lie, 0);
        // Three images need a strip 48 pixels wide, but the one written next has 16. Accepting it
        // would let later accesses to the second and third image reach outside the strip.
        WriteInt32(lie, 3);
        WriteBitmapData(lie, TBitmap(16, 16), false, -1);
        lie.seek(0);
        TVCImageListItem victim;
        QVERIFY_THROWS_EXCEPTION(EReadError, victim.ReadItemData(lie));
    }

    void containerFilesAndReferences()
    {
        QTemporaryDir dir;
        TVCBitmapList list;
        for (int i = 0; i < 3; ++i) {
            auto *it = list.Item(list.AddItem(nullptr));
            // Widths 4, 5 and 6 and reds 0, 100 and 200 make each picture recognisable when it is
            // read back.
            TBitmap b(4 + i, 3);
            b.Image().fill(QColor(i * 100, 0, 0));
            it->SetBitmap(&b);
            // Only the middle item is compressed, so the file mixes both forms and the reader has
            // to go by each item's own setting.
            it->ItemCompressed = i == 1;
        }
        QFile f(dir.path() + "/pics.bmp");
        QVERIFY(f.open(QIODevice::WriteOnly));
        WriteContainerFile(f, list);
        // Closing flushes the buffered bytes; the file is opened again by name further down.
        f.close();

        TVCBitmapList src;
        src.SourceKind = 1;
        src.SourcePrefix = ppFixed;
        src.SourceFile = dir.path() + "/pics.bmp";
        auto *item = src.Item(src.AddItem(nullptr));
        // With a file as its source the item holds no picture of its own, and Ident selects the
        // one in the file. 2 is the third, counted from zero: width 6, red 200.
        item->Ident = 2;
        QCOMPARE(item->Bitmap()->Width(), 6);
        QCOMPARE(item->Bitmap()->Pixel(0, 0), VCRGB(200, 0, 0));
        QCOMPARE(src.ImageCount(0), 1);

        // A file of another kind, a missing item or a cut file is refused.
        TVCStringList strings;
        strings.AddItem(nullptr);
        QFile g(dir.path() + "/text.bmp");
        QVERIFY(g.open(QIODevice::WriteOnly));
        // The name ends in .bmp but the content is a string list. The refusal therefore depends on
        // what the file holds and not on its extension.
        WriteContainerFile(g, strings);
        g.close();
        TBitmap out;
        QVERIFY_THROWS_EXCEPTION(EVCError, LoadBitmapFromContainerFile(dir.path() + "/text.bmp", 0, &out));
        // The file has items 0 to 2, so 3 is the first position that is missing.
        QVERIFY_THROWS_EXCEPTION(EListError, LoadBitmapFromContainerFile(dir.path() + "/pics.bmp", 3, &out));
        QFile h(dir.path() + "/cut.bmp");
        QVERIFY(h.open(QIODevice::WriteOnly));
        QFile full(dir.path() + "/pics.bmp");
        QVERIFY(full.open(QIODevice::ReadOnly));
        h.write(full.readAll().left(20));
        h.close();
        QVERIFY_THROWS_EXCEPTION(EReadError, LoadBitmapFromContainerFile(dir.path() + "/cut.bmp", 0, &out));
        // The second argument decides whether the extension comes with its dot.
        QCOMPARE(KindExtension(0, true), QString(".iml"));
        QCOMPARE(KindExtension(3, false), QString("txt"));

        // References to the global lists.
        TVCContainer global;
        // The global pointer is shared by the whole program. It is saved here and put back at the
        // end, because it would otherwise point to a local object that no longer exists.
        TVCContainer *saved = GlobalContainer;
        GlobalContainer = &global;
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        WriteListReference(b, global.Bitmaps());
        WriteListReference(b, global.Images());
        // This list is not one of the global container's. Its reference is still written, so that
        // the reader stays in step, and reads back as null.
        WriteListReference(b, &list);
        b.seek(0);
        // The cast gives both sides the same pointer type, so the comparison tests identity with
        // the global list and not equal content.
        QCOMPARE(ReadListReference(b), static_cast<TVCCustomImageList *>(global.Bitmaps()));
        QCOMPARE(ReadListReference(b), static_cast<TVCCustomImageList *>(global.Images()));
        QCOMPARE(ReadListReference(b), nullptr);
        QCOMPARE(ListFromReference("VCWVL30"), nullptr);
        QVERIFY(IsGlobalList(global.Images()));
        QVERIFY(!IsGlobalList(&list));
        QVERIFY(!IsGlobalList(nullptr));
        GlobalContainer = saved;
    }

    void containerHearsItsLists()
    {
        TVCContainer c;
        Counter count;
        c.OnChange = count.callback();
        c.StringItems()->AddItem(nullptr);
        c.Images()->AddItem(nullptr);
        // The container sends one notice for each of the two lists that changed.
        QCOMPARE(count.count, 2);
        // An item's change reaches its list even while the list is locked.
        Counter listCount;
        c.Images()->OnChange = listCount.callback();
        c.Images()->LockNotify();
        c.Images()->Item(0)->SetWidth(24);
        // The lock covers only the notices of the list itself. An item's change still gets through
        // and is counted once.
        QCOMPARE(listCount.count, 1);
    }
};

QTEST_MAIN(TestVCStreams)
#include "tst_vcstreams.moc"
