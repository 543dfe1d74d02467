// The control base and the panels: the hit test of moving and sizing, the
// panels' child placement inside the bevel and the size grip, the window
// bevel's non-client frame, and the about box's framed picture.
#include <QtTest>
#include <QLabel>
#include <QStyle>

#include "core/Flicense.h"
#include "platform/ThemeLibrary.h"
#include "widgets/VCCont.h"
#include "widgets/VCSimplePanel.h"
#include "widgets/VCUnits.h"

namespace {

// A panel that counts the creations of its window.
class CountingPanel : public TVCSimplePanel {
public:
    using TVCSimplePanel::TVCSimplePanel;
    int creations = 0;

protected:
    void CreateWnd() override
    {
        ++creations;
        TVCSimplePanel::CreateWnd();
    }
};

QRgb Rgb(TColor c) { return VCToQColor(c).rgb(); }

void SendMouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class TestVCPanels : public QObject {
    Q_OBJECT
private slots:
    void newControlDefaults()
    {
        TVCCustomControl c;
        QCOMPARE(c.size(), QSize(100, 40));
        QCOMPARE(c.focusPolicy(), Qt::NoFocus);
        QVERIFY(c.CtlXP());
        QVERIFY(!c.HandleAllocated());
        QCOMPARE(c.ThemeData(), quintptr(0));
        TVCSimplePanel p;
        QCOMPARE(p.Color(), clBtnFace);
        QCOMPARE(p.Bevel()->Mode(), bmCustom);
    }

    void hitTest_data()
    {
        // Flags: s sizing, m moving, g size grip, l locked, d design time,
        // a aligned to the top, b the base control (its grip rectangle is
        // the whole client area). The control is 100 x 40 with a sizing
        // border of 4 pixels.
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("hit");
        QTest::newRow("right zone") << "sm" << QPoint(97, 20) << int(HTRIGHT);
        QTest::newRow("on the shrunk edge") << "sm" << QPoint(96, 20) << int(HTCAPTION);
        QTest::newRow("shrunk edge, no moving") << "s" << QPoint(96, 20) << int(HTCLIENT);
        QTest::newRow("left zone") << "sm" << QPoint(3, 20) << int(HTLEFT);
        QTest::newRow("left shrunk edge") << "sm" << QPoint(4, 20) << int(HTCAPTION);
        QTest::newRow("top left") << "sm" << QPoint(0, 0) << int(HTTOPLEFT);
        QTest::newRow("top right") << "sm" << QPoint(99, 1) << int(HTTOPRIGHT);
        QTest::newRow("top") << "sm" << QPoint(50, 2) << int(HTTOP);
        QTest::newRow("bottom") << "sm" << QPoint(50, 39) << int(HTBOTTOM);
        QTest::newRow("bottom left") << "sm" << QPoint(2, 37) << int(HTBOTTOMLEFT);
        QTest::newRow("bottom right") << "sm" << QPoint(99, 39) << int(HTBOTTOMRIGHT);
        QTest::newRow("moving only") << "m" << QPoint(99, 39) << int(HTCAPTION);
        QTest::newRow("neither") << "" << QPoint(50, 20) << int(HTCLIENT);
        QTest::newRow("outside") << "sm" << QPoint(150, 20) << int(HTNOWHERE);
        QTest::newRow("locked") << "sml" << QPoint(97, 20) << int(HTCLIENT);
        QTest::newRow("locked middle") << "sml" << QPoint(50, 20) << int(HTCLIENT);
        QTest::newRow("design time") << "smd" << QPoint(97, 20) << int(HTCLIENT);
        QTest::newRow("aligned still sizes") << "sma" << QPoint(97, 20) << int(HTRIGHT);
        QTest::newRow("aligned never moves") << "sma" << QPoint(50, 20) << int(HTCLIENT);
        QTest::newRow("grip corner") << "smg" << QPoint(99, 39) << int(HTBOTTOMRIGHT);
        QTest::newRow("grip: no edge sizing") << "smg" << QPoint(97, 5) << int(HTCAPTION);
        QTest::newRow("grip: no edge, no moving") << "sg" << QPoint(2, 20) << int(HTCLIENT);
        QTest::newRow("base grip is the client area") << "sgb" << QPoint(1, 1) << int(HTBOTTOMRIGHT);
    }
    void hitTest()
    {
        QFETCH(QString, flags);
        QFETCH(QPoint, at);
        QFETCH(int, hit);
        QWidget host;
        host.resize(300, 200);
        TVCCustomControl *c = flags.contains('b') ? new TVCCustomControl(&host) : new TVCSimplePanel(&host);
        c->move(10, 10);
        c->SetAllowSizing(flags.contains('s'));
        c->SetAllowMoving(flags.contains('m'));
        c->SetSizeGrip(flags.contains('g'));
        c->SetControlLocked(flags.contains('l'));
        c->SetDesigning(flags.contains('d'));
        if (flags.contains('a')) c->SetAlign(alTop);
        host.show();
        QCOMPARE(c->NCHitTest(c->mapToGlobal(at)), hit);
        QCOMPARE(c->Moving(), hit == HTCAPTION);
    }

    void dragMovesAndSizes()
    {
        QWidget host;
        host.resize(300, 200);
        auto *p = new TVCSimplePanel(&host);
        p->move(10, 10);
        p->SetAllowMoving(true);
        p->SetAllowSizing(true);
        int moved = 0;
        p->OnMove = [&](TVCPersistent *s) {
            QCOMPARE(s, static_cast<TVCPersistent *>(p));
            ++moved;
        };
        host.show();

        // A drag-move fires OnMove once, on the first move.
        SendMouse(p, QEvent::MouseButtonPress, QPoint(50, 20), Qt::LeftButton);
        SendMouse(p, QEvent::MouseMove, QPoint(60, 25), Qt::LeftButton);
        SendMouse(p, QEvent::MouseMove, QPoint(50, 20), Qt::LeftButton);
        SendMouse(p, QEvent::MouseButtonRelease, QPoint(50, 20), Qt::NoButton);
        QCOMPARE(moved, 1);
        QVERIFY(!p->Moving());

        // A drag at the right edge sizes.
        const QRect before = p->geometry();
        SendMouse(p, QEvent::MouseButtonPress, QPoint(98, 20), Qt::LeftButton);
        QTest::qWait(0);
        const QPoint start = p->mapToGlobal(QPoint(98, 20));
        QMouseEvent mv(QEvent::MouseMove, QPointF(p->mapFromGlobal(start + QPoint(25, 0))),
                       QPointF(start + QPoint(25, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p, &mv);
        SendMouse(p, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::NoButton);
        QCOMPARE(p->geometry(), before.adjusted(0, 0, 25, 0));
        QCOMPARE(moved, 1);
    }

    void childPlacementInsideTheBevel()
    {
        QWidget host;
        auto *p = new TVCSimplePanel(&host);
        p->resize(134, 81);
        p->Bevel()->SetBorderWidth(1);
        auto *top = new QLabel(p);
        top->resize(50, 10);
        VCSetControlAlign(top, alTop);
        auto *client = new QLabel(p);
        VCSetControlAlign(client, alClient);
        host.show();
        QCOMPARE(top->geometry(), QRect(1, 1, 132, 10));
        QCOMPARE(client->geometry(), QRect(1, 11, 132, 69));

        // A wider border at run time moves the children inward.
        p->Bevel()->SetBorderWidth(3);
        QCOMPARE(top->geometry(), QRect(3, 3, 128, 10));
        QCOMPARE(client->geometry(), QRect(3, 13, 128, 65));

        // The size grip: children stop 16 pixels above the inner bottom
        // edge, the grip sits in the inner rectangle's bottom right corner.
        p->Bevel()->SetBorderWidth(1);
        p->SetSizeGrip(true);
        QCOMPARE(client->geometry(), QRect(1, 11, 132, 53));
        TRect grip;
        p->GetSizeGripRect(grip);
        const int e = p->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, p);
        QCOMPARE(grip, (TRect{133 - e, 80 - e, 133, 80}));
    }

    void windowBevelTakesTheNonClientFrame()
    {
        QWidget host;
        auto *p = new TVCSimplePanel(&host);
        p->resize(100, 50);
        auto *client = new QLabel(p);
        VCSetControlAlign(client, alClient);
        p->Bevel()->SetMode(bmWindows);
        host.show();
        // Themes off: the client edge, two pixels, outside the client area.
        QCOMPARE(p->Bevel()->ExtentTL(), 0);
        QVERIFY(p->CreatedParams().ExStyle & WS_EX_CLIENTEDGE);
        QCOMPARE(client->geometry(), QRect(2, 2, 96, 46));
        // Without Ctl3D a plain border of one pixel.
        p->SetCtl3D(false);
        QVERIFY(p->CreatedParams().Style & WS_BORDER);
        QCOMPARE(client->geometry(), QRect(1, 1, 98, 48));
        p->SetCtl3D(true);

        // Themes on: no window border; the client area shrinks by one pixel.
        ThemeLibrary::Simulate(true, true);
        {
            TVCLibraryScope library;
            ThemeLibrary::Simulate(true, true);
            p->SetCtlXP(false);
            p->SetCtlXP(true);
            QVERIFY(p->ThemesActive());
            QVERIFY(p->ThemeData() != 0);
            QCOMPARE(p->CreatedParams().ExStyle & WS_EX_CLIENTEDGE, 0u);
            QCOMPARE(client->geometry(), QRect(1, 1, 98, 48));
            p->grab();   // the themed frame paints
        }
        ThemeLibrary::Reset();
        p->SetCtlXP(false);
        QCOMPARE(p->ThemeData(), quintptr(0));
    }

    void transparencyRecreatesOnlyOnChange()
    {
        QWidget host;
        auto *p = new CountingPanel(&host);
        host.show();
        const int made = p->creations;
        QCOMPARE(made, 1);
        p->SetTransparent(false);
        QCOMPARE(p->creations, made);
        p->SetTransparent(true);
        QCOMPARE(p->creations, made + 1);
        // No library background above it and themes off: filled with its colour.
        p->SetColor(clWhite);
        const QImage img = p->grab().toImage();
        QCOMPARE(img.pixel(50, 20), qRgb(255, 255, 255));
    }

    void imageListReference()
    {
        TVCLibraryScope library;
        TVCSimplePanel p;
        // "Internal" names the global container's lists only.
        p.ReadInternal(QStringLiteral("VCIML30"));
        QCOMPARE(p.ImageList(), static_cast<TVCCustomImageList *>(GlobalContainer->Images()));
        bool stored = false;
        QCOMPARE(p.WriteInternal(stored), QStringLiteral("VCIML30"));
        QVERIFY(stored);
        p.ReadInternal(QStringLiteral("other"));
        QVERIFY(!p.ImageList());

        // A list of its own that goes away leaves no reference behind.
        auto *list = new TVCImageList;
        p.SetImageList(list);
        QCOMPARE(p.ImageList(), static_cast<TVCCustomImageList *>(list));
        p.WriteInternal(stored);
        QVERIFY(!stored);
        delete list;
        QVERIFY(!p.ImageList());
    }

    void aboutBoxPanel()
    {
        TF_license box;
        TVCSimplePanel *panel = box.VCSimplePanel1;
        QCOMPARE(panel->size(), QSize(134, 81));
        QCOMPARE(panel->Bevel()->Mode(), bmCustom);
        QCOMPARE(panel->Bevel()->BorderWidth(), 1);
        QCOMPARE(panel->Bevel()->BorderColor(), clMedGray);
        QCOMPARE(panel->Bevel()->BorderSides(), TVCFrameSides{}.With(fsBottom).With(fsLeft).With(fsRight));
        QCOMPARE(box.Image1->parentWidget(), static_cast<QWidget *>(panel));
        QCOMPARE(box.Image1->geometry(), QRect(1, 1, 132, 79));

        // The frame: one grey pixel on all four sides, the picture inside.
        const QImage img = panel->grab().toImage();
        const QRgb grey = Rgb(clMedGray);
        const QRgb picture = box.Image1->palette().color(QPalette::Window).rgb();
        for (int x = 0; x < 134; ++x) {
            QCOMPARE(img.pixel(x, 0), grey);
            QCOMPARE(img.pixel(x, 80), grey);
        }
        for (int y = 0; y < 81; ++y) {
            QCOMPARE(img.pixel(0, y), grey);
            QCOMPARE(img.pixel(133, y), grey);
        }
        QCOMPARE(img.pixel(1, 1), picture);
        QCOMPARE(img.pixel(132, 79), picture);
    }
};

QTEST_MAIN(TestVCPanels)
#include "tst_vcpanels.moc"
