// Effect and alpha objects, control settings objects, the control-state
// table and the face setting lookup.
#include <QtTest>

#include "widgets/VCBevel.h"
#include "widgets/VCBitmapEffectObject.h"
#include "widgets/VCCFCSettingObject.h"
#include "widgets/VCCFCStateObject.h"
#include "widgets/VCFaceController.h"
#include "widgets/VCSimplePanel.h"
#include "widgets/VCUnits.h"
#include "widgets/intfVCFaceController.h"

namespace {

// A control that answers every face-controller question from its fields.
class FakeControl : public QObject,
                    public IVCFaceController,
                    public IVCFaceControllerPressable,
                    public IVCFaceControllerEditable {
public:
    // With no field changed the control is enabled and no other fact holds, which is the case that
    // must match "Normal".
    bool focused = false, hot = false, pressed = false, modified = false, readOnly = false, error = false,
         enabled = true;
    bool GetFocusedState() const override { return focused; }
    bool GetMouseAboveState() const override { return hot; }
    bool GetTransparentState() const override { return false; }
    bool GetCtlXPState() const override { return true; }
    bool GetThemedState() const override { return true; }
    bool GetCtl3DState() const override { return true; }
    bool GetEnabledState() const override { return enabled; }
    TColor GetColorState() const override { return clBtnFace; }
    bool GetPressedState() const override { return pressed; }
    bool GetModifiedState() const override { return modified; }
    bool GetReadOnlyState() const override { return readOnly; }
    bool GetErrorState() const override { return error; }
};

struct Counter {
    int n = 0;
    // The callback keeps a pointer to this Counter, so the Counter must outlive the object it is
    // handed to. The tests declare it first, so it is destroyed last.
    TNotifyEvent cb() { return [this](TVCPersistent *) { ++n; }; }
};

}  // namespace

class TestVCSettings : public QObject {
    Q_OBJECT
private slots:
    void stateTable_data()
    {
        // f is focused, h hot, p pressed, m modified, r read-only, e error and d disabled. Rows
        // with two letters fix which fact wins: "fd" gives "Disabled", so disabled beats focused,
        // and "fr" gives "Focused", so focus beats read-only. Reordering the state table would
        // show up here.
        QTest::addColumn<QString>("facts");   // letters of the facts that hold
        QTest::addColumn<QString>("state");
        QTest::newRow("none") << "" << "Normal";
        QTest::newRow("disabled and focused") << "fd" << "Disabled";
        QTest::newRow("focused in error") << "fe" << "Error";
        QTest::newRow("focused read-only") << "fr" << "Focused";
        QTest::newRow("read-only and hot") << "rh" << "ReadOnly";
        QTest::newRow("hot and pressed") << "hp" << "Hot";
        QTest::newRow("pressed and modified") << "pm" << "Pressed";
        QTest::newRow("modified") << "m" << "Modified";
    }
    void stateTable()
    {
        QFETCH(QString, facts);
        QFETCH(QString, state);
        FakeControl c;
        c.focused = facts.contains('f');
        c.hot = facts.contains('h');
        c.pressed = facts.contains('p');
        c.modified = facts.contains('m');
        c.readOnly = facts.contains('r');
        c.error = facts.contains('e');
        // The letter is inverted because the field holds "enabled", while the row names the
        // exception.
        c.enabled = !facts.contains('d');
        QCOMPARE(VCStateName(VCMatchState(&c)), state);
    }

    void everyCombinationHasAState()
    {
        // Seven facts give 2^7 = 128 combinations, and each bit of the counter drives one fact: 5
        // sets f[0] and f[2]. A combination without a table entry would yield an empty name.
        for (int bits = 0; bits < 128; ++bits) {
            std::array<bool, 7> f{};
            for (int i = 0; i < 7; ++i) f[i] = bits & (1 << i);
            QVERIFY(!VCStateName(VCMatchFacts(f)).isEmpty());
        }
        // Without any of the interfaces a control is "Normal".
        QObject plain;
        QCOMPARE(VCStateName(VCMatchState(&plain)), QStringLiteral("Normal"));
    }

    void faceSettingsAndFallbacks()
    {
        TVCSimplePanel panel;
        panel.SetColor(clWhite);
        TVCFaceController controller;
        panel.SetFaceController(&controller);
        // Setting the controller on the panel also enters the panel in the controller's own list,
        // so the link exists on both sides.
        QCOMPARE(controller.Controls()->size(), 1);

        // No item for the panel's state ("Normal"): its own values.
        controller.AddState(VCStateTable()[0].Pattern);   // "Disabled"
        QCOMPARE(panel.GetFaceColor(), clWhite);
        // This compares pointers: the fallback hands out the panel's own bevel object, not an
        // equal copy.
        QCOMPARE(panel.GetFaceBevel(), panel.Bevel());
        QVERIFY(!panel.GetFaceFill());

        // An item for "Normal" with a colour and a bevel.
        TVCFaceStateItem *normal = controller.AddState(VCStateTable().last().Pattern);
        auto *colour = new TVCColorObject;
        colour->SetColor(clRed);
        auto *bevel = new TVCBevel;
        normal->Settings << colour << bevel;
        QCOMPARE(panel.GetFaceColor(), clRed);
        QCOMPARE(panel.GetFaceBevel(), bevel);
        QCOMPARE(panel.GetFaceTransparent(), false);

        // The controller going away unbinds the panel.
        {
            TVCFaceController gone;
            panel.SetFaceController(&gone);
            // A panel has one controller at a time. Binding it to the second one takes it out of
            // the first one's list at once.
            QCOMPARE(controller.Controls()->size(), 0);
        }
        // The destructor of the inner controller has cleared the panel's pointer, which would
        // otherwise dangle. The panel does not return to the earlier controller either: its colour
        // is its own white, not the red set there.
        QVERIFY(!panel.FaceController());
        QCOMPARE(panel.GetFaceColor(), clWhite);
    }

    void settingsObjects()
    {
        Counter n;
        TVCCtlSettings s;
        s.SetChangeCallback(n.cb());
        QCOMPARE(s.Summary(), QStringLiteral("Transp.: False, CtlXP: True"));
        s.SetTransparent(false);
        // False is already the value, and setting a property to what it holds must not notify.
        QCOMPARE(n.n, 0);
        s.SetTransparent(true);
        QCOMPARE(n.n, 1);
        QCOMPARE(s.Summary(), QStringLiteral("Transp.: True, CtlXP: True"));

        TVCColorObject c;
        QCOMPARE(c.Summary(), QStringLiteral("clBtnFace"));
        c.SetColor(clMedGray);
        QCOMPARE(c.Summary(), QStringLiteral("clMedGray"));
        // A colour without a name is shown as a dollar sign and eight hexadecimal digits, padded
        // with zeros.
        c.SetColor(0x123456);
        QCOMPARE(c.Summary(), QStringLiteral("$00123456"));
        // The library's start-up registers the setting classes.
        TVCLibraryScope library;
        // Both lookups run while the library scope object is still alive.
        QVERIFY(VCIsClassRegistered("TVCCtlSettings"));
        QVERIFY(VCIsClassRegistered("TVCBitmapEffectObject"));
    }

    void effectsStayOff()
    {
        Counter n;
        TVCBitmapEffectObject e;
        e.SetChangeCallback(n.cb());
        QCOMPARE(e.Summary(), QStringLiteral("{Disabled}"));
        e.SetFlipVertical(true);
        e.SetGrayScale(true);
        e.SetBuffered(true);
        e.SetBrightness(40);
        // The setters accept the calls, but the values stay at their defaults and the change
        // callback is not called.
        QVERIFY(!e.FlipVertical() && !e.GrayScale() && !e.Buffered());
        QCOMPARE(e.Brightness(), 0);
        QCOMPARE(n.n, 0);
        QVERIFY(!e.EffectActive());

        // The alpha object's strength: 0.8 stores 0.0 and notifies once.
        TVCAlphaObject *a = e.AlphaBlend();
        QCOMPARE(a->Summary(), QStringLiteral("{Disabled}"));
        QVERIFY(!a->StoreStrength());
        a->SetStrength(0.8f);
        QCOMPARE(a->Strength(), 0.0f);
        // The callback was given to the effect object only, so the count shows that a change in
        // its alpha object is passed up to it.
        QCOMPARE(n.n, 1);
        a->SetStrength(0.8f);
        // Repeating the request is no change, even though the strength reads 0.0 and not the 0.8
        // asked for.
        QCOMPARE(n.n, 1);
        QVERIFY(a->StoreStrength());

        // The fill's style still works and shows in both summaries.
        a->FillObject()->SetStyle(sfBrush);
        QCOMPARE(e.Summary(), QStringLiteral("{alpha}"));
        QCOMPARE(a->Summary(), QStringLiteral("{Enabled (brush), strength: 0.000}"));
        // The lower bound leaves room for a style change that notifies more than once.
        QVERIFY(n.n >= 2);

        // Assignment copies the values of another effect object.
        TVCBitmapEffectObject copy;
        copy.Assign(&e);
        // The copy reaches through both nested objects, the alpha object and its fill.
        QCOMPARE(copy.AlphaBlend()->FillObject()->Style(), sfBrush);
        QCOMPARE(copy.AlphaBlend()->Strength(), 0.0f);
    }

    void pipelineWithoutEffectsCopiesThePicture()
    {
        TVCBitmapEffectObject e;
        QImage src(6, 4, QImage::Format_RGB32);
        src.fill(Qt::red);
        // Three different channel values make a swap of red and blue visible, since the target
        // stores its channels in another byte order than the source.
        src.setPixel(2, 1, qRgb(1, 2, 3));
        QImage target(6, 4, QImage::Format_BGR888);
        target.fill(Qt::black);
        e.ApplyEffects(src, QRect(2, 1, 3, 2), target, QRect(0, 0, 3, 2));
        // The source rectangle starts at (2, 1), so the marked pixel lands at (0, 0), and target
        // (1, 1) comes from source (3, 2), which is red. (4, 3) lies outside the 3 x 2 target
        // rectangle and must stay black.
        QCOMPARE(target.pixel(0, 0), qRgb(1, 2, 3));
        QCOMPARE(target.pixel(1, 1), qRgb(255, 0, 0));
        QCOMPARE(target.pixel(4, 3), qRgb(0, 0, 0));
    }
};

// Supplies main(), which runs the private slots as tests and calls a slot once for each row of its
// _data partner.
QTEST_MAIN(TestVCSettings)
#include "tst_vcsettings.moc"
