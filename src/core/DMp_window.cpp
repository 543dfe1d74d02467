// Window services of the settings module: input method, first MDI child,
// enabling the MDI windows, time-zone conversion.
#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/MultiTitleDBGrid.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QInputMethod>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimeZone>
#include <QStyle>
#include <limits>

void TDM_p::FIRST_CHILD_CHK() { FIRST_CHILD_CHK(F_main ? F_main->MDIClient() : nullptr); }

void TDM_p::Imeset(QWidget *window, int mode)
{
    // Modes other than these two change nothing. The target is the focused widget if it lies in
    // the window, else the window's remembered focus child, else the window itself.
    if (!window || (mode != imOpen && mode != imClose)) return;
    QWidget *target = QApplication::focusWidget();
    if (!target || !(target == window || window->isAncestorOf(target))) target = window->focusWidget();
    if (!target) target = window;
    const bool open = mode == imOpen;
    target->setAttribute(Qt::WA_InputMethodEnabled, open);
    Qt::InputMethodHints hints = target->inputMethodHints();
    // Opening drops both Latin hints while closing adds only ImhPreferLatin, so an ImhLatinOnly
    // hint removed here does not come back with the next close.
    if (open) hints &= ~(Qt::ImhPreferLatin | Qt::ImhLatinOnly);
    else hints |= Qt::ImhPreferLatin;
    target->setInputMethodHints(hints);
    if (target == QApplication::focusWidget()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

int TDM_p::GetImeMode(const QWidget *control)
{
    if (!control) return imDontCare;
    const QWidget *c = control;
    // The line edit inside a combo box or spin box speaks for its control.
    if (qobject_cast<const QLineEdit *>(c)) {
        const QWidget *p = c->parentWidget();
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p)) c = p;
    }
    const bool edit = qobject_cast<const QLineEdit *>(c) || qobject_cast<const QComboBox *>(c)
                      || qobject_cast<const QAbstractSpinBox *>(c) || qobject_cast<const QPlainTextEdit *>(c)
                      || qobject_cast<const QTextEdit *>(c);
    if (!edit) return imDontCare;
    const QVariant v = c->property("ImeMode");
    return v.isValid() ? v.toInt() : int(imDontCare);
}

// A width or height of 0 or less takes the fallback's, at least 1; an empty area means the screen
// under the window's centre. In an area of 1024 x 748 at 0,0 a window of 300 x 200 stored at
// 900,-20 lands at 724,0 with its size kept.
QRect TDM_p::FitPlacement(int left, int top, int width, int height, const QSize &fallbackSize, const QRect &area)
{
    const qint64 w0 = width > 0 ? width : qMax(1, fallbackSize.width());
    const qint64 h0 = height > 0 ? height : qMax(1, fallbackSize.height());
    QRect avail = area;
    if (avail.isEmpty()) {
        // Centre in 64 bits: stored values may be anything.
        constexpr qint64 kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();
        const qint64 cx = qBound<qint64>(kIntMin, qint64(left) + w0 / 2, kIntMax);
        const qint64 cy = qBound<qint64>(kIntMin, qint64(top) + h0 / 2, kIntMax);
        const QScreen *s = QGuiApplication::screenAt(QPoint(int(cx), int(cy)));
        if (!s) s = QGuiApplication::primaryScreen();
        avail = s ? s->availableGeometry() : QRect(0, 0, 1024, 748);
    }
    // The size is cut to the area before the position is bounded: otherwise the upper bound could
    // fall below the lower one, which qBound does not allow.
    const qint64 w = qMin(w0, qint64(avail.width()));
    const qint64 h = qMin(h0, qint64(avail.height()));
    const qint64 x = qBound(qint64(avail.left()), qint64(left), qint64(avail.left()) + avail.width() - w);
    const qint64 y = qBound(qint64(avail.top()), qint64(top), qint64(avail.top()) + avail.height() - h);
    return QRect(int(x), int(y), int(w), int(h));
}

void TDM_p::MDIChildren_Disable()
{
    if (!F_main) return;
    const auto subs = F_main->MDIClient()->subWindowList();
    for (auto it = subs.crbegin(); it != subs.crend(); ++it) (*it)->setEnabled(false);
    F_main->setEnabled(false);
}

// Each subwindow was disabled by itself, so enabling the main window alone would leave them
// disabled. Calls are not counted: one enable undoes several disables.
void TDM_p::MDIChildren_Enable()
{
    if (!F_main) return;
    const auto subs = F_main->MDIClient()->subWindowList();
    for (auto it = subs.crbegin(); it != subs.crend(); ++it) (*it)->setEnabled(true);
    F_main->setEnabled(true);
}

// Takes the date and time as wall-clock time of the system zone, whatever zone the argument
// carries, and subtracts the standard offset without daylight saving: 09:00 at +32400 seconds
// becomes 00:00 UTC.
QDateTime TDM_p::DateTime2UTC(const QDateTime &local)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const int offset = zone.standardTimeOffset(local);   // seconds east of UTC
    QDateTime t(local.date(), local.time(), Qt::UTC);
    return t.addSecs(-offset);
}

void TDM_p::GRID_COLWIDTH_CONTROL(TMultiTitleDBGrid *grid, const QString &fieldName, int line)
{
    if (!grid) return;
    const int s = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    int named = -1;
    int w = 0;
    for (int i = 0; i < grid->gridColumnCount(); ++i) {
        const TGridColumn c = grid->gridColumn(i);
        if (c.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) {
            // When several columns show the field, the last one is adjusted and the earlier ones
            // count as ordinary width.
            if (named >= 0 && grid->isColumnVisible(named)) w += grid->columnWidth(named) + line;
            named = i;
        } else if (grid->isColumnVisible(i)) {
            w += grid->columnWidth(i) + line;
        }
    }
    if (named < 0) return;
    // What the other visible columns leave over; the column is only ever narrowed. With a grid of
    // 400, a scroll bar of 16, others of 100 and 120 and a line of 1, a is 400 - 16 - 222 - 1 =
    // 161: a column of 200 shrinks to 161, one of 150 stays.
    const int a = grid->width() - s - w - line;
    if (a > 0 && a < grid->columnWidth(named)) grid->setColumnWidthPx(named, a);
}
