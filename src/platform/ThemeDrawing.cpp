/*
 * Hands out numbered handles for theme class names and draws themed parts with the Qt style of the
 * window concerned. OpenThemeData files the class under a fresh handle, DrawThemeBackground looks
 * it up again to choose between the size grip and a line edit frame, and CloseThemeData forgets
 * it. The classic size grip is painted line by line and needs no handle.
 */
#include "platform/ThemeDrawing.h"

#include <QHash>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSizeGrip>
#include <QWidget>

#include "platform/EdgeDrawing.h"
#include "platform/ThemeLibrary.h"

namespace ThemeDrawing {

namespace {
QHash<HTHEME, QString> &handles()
{
    static QHash<HTHEME, QString> h;
    return h;
}
HTHEME nextHandle = 0;
}  // namespace

HTHEME OpenThemeData(QWidget *, const QString &ClassList)
{
    if (!ThemeLibrary::Loaded()) return 0;
    // Counting up before use keeps 0 free as the answer for an absent library.
    const HTHEME h = ++nextHandle;
    handles().insert(h, ClassList);
    return h;
}

void CloseThemeData(HTHEME Theme) { handles().remove(Theme); }

QString ThemeClassOf(HTHEME Theme) { return handles().value(Theme); }

bool DrawThemeBackground(HTHEME Theme, QPainter &Canvas, QWidget *Window, int Part, int State, const QRect &R)
{
    const QString cls = ThemeClassOf(Theme);
    if (cls.isEmpty() || !Window) return false;
    QStyle *style = Window->style();
    if (cls == QLatin1String("STATUS") && Part == SP_GRIPPER) {
        QStyleOptionSizeGrip opt;
        opt.initFrom(Window);
        opt.rect = R;
        opt.corner = Qt::BottomRightCorner;
        style->drawControl(QStyle::CE_SizeGrip, &opt, &Canvas, Window);
        return true;
    }
    QStyleOptionFrame opt;
    opt.initFrom(Window);
    opt.rect = R;
    opt.lineWidth = 1;
    // initFrom copies these flags from the window's real state. They are cleared so that State
    // alone decides the look; ETS_DISABLED then adds nothing, which leaves State_Enabled off.
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Enabled | QStyle::State_ReadOnly);
    switch (State) {
    case ETS_HOT: opt.state |= QStyle::State_Enabled | QStyle::State_MouseOver; break;
    case ETS_FOCUSED: opt.state |= QStyle::State_Enabled | QStyle::State_HasFocus; break;
    case ETS_READONLY: opt.state |= QStyle::State_Enabled | QStyle::State_ReadOnly; break;
    case ETS_DISABLED: break;
    default: opt.state |= QStyle::State_Enabled; break;
    }
    style->drawPrimitive(QStyle::PE_FrameLineEdit, &opt, &Canvas, Window);
    return true;
}

bool DrawThemeParentBackground(QWidget *) { return ThemeLibrary::Loaded(); }

void DrawSizeGripFrameControl(QPainter &Canvas, const QRect &R)
{
    const EdgeDrawing::Colors c = EdgeDrawing::DesktopColors();
    Canvas.save();
    Canvas.setClipRect(R);
    Canvas.fillRect(R, c.face);
    // Three ridges, each a light line and two shadow lines, from the bottom
    // right corner toward the top left.
    const int x1 = R.right(), y1 = R.bottom();
    for (int ridge = 0; ridge < 3; ++ridge) {
        // d is 2, 6 and 10, so the lines lie at offsets 2 to 4, 6 to 8 and 10 to 12. Offsets 5 and
        // 9 stay undrawn and separate the ridges.
        const int d = 4 * ridge + 2;
        for (int k = 0; k < 3; ++k) {
            const int off = d + k;
            Canvas.setPen(k == 0 ? c.highlight : c.shadow);
            Canvas.drawLine(QPoint(x1 - off + 1, y1), QPoint(x1, y1 - off + 1));
        }
    }
    Canvas.restore();
}

}  // namespace ThemeDrawing
