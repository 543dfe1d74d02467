#pragma once
// Stand-in for the drawing half of the platform's visual-styles library
// and for its classic frame controls. Theme data is a handle per window and
// theme class ("EDIT", "STATUS"), given only while the visual-styles
// library is present (which it is not on the Linux desktop, see
// ThemeLibrary). Themed parts are drawn with the Qt style; the classic size
// grip is drawn as the diagonal ridges of the platform's frame control.
#include <QPainter>
#include <QRect>
#include <QString>

class QWidget;

namespace ThemeDrawing {

using HTHEME = quintptr;

// 0 when the library is absent.
HTHEME OpenThemeData(QWidget *Window, const QString &ClassList);
void CloseThemeData(HTHEME Theme);
// The class an open handle was made for ("" for 0 or a closed handle).
QString ThemeClassOf(HTHEME Theme);

// Parts and states used by the library's controls.
enum : int {
    EP_EDITTEXT = 1,
    ETS_NORMAL = 1, ETS_HOT = 2, ETS_SELECTED = 3, ETS_DISABLED = 4, ETS_FOCUSED = 5, ETS_READONLY = 6,
    SP_GRIPPER = 3,
};

// Draws a part of the theme class in R; False for a handle of 0.
bool DrawThemeBackground(HTHEME Theme, QPainter &Canvas, QWidget *Window, int Part, int State, const QRect &R);
// The parent's themed background behind a control: the parent's own
// painting already shows through a child that does not paint over it, so
// nothing needs to be drawn; answers whether the library is there.
bool DrawThemeParentBackground(QWidget *Window);

// The classic size grip (frame control DFC_SCROLL, DFCS_SCROLLSIZEGRIP):
// the face colour with three diagonal ridges toward the bottom right.
void DrawSizeGripFrameControl(QPainter &Canvas, const QRect &R);

}  // namespace ThemeDrawing
