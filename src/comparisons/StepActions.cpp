/*
 * Builds the two period-step actions, registers them on the window for their shortcuts and puts
 * the same two objects ahead of what the tool bar and the menu already hold. Connecting and
 * enabling them is left to the caller.
 */
#include "comparisons/StepActions.h"

#include "tallies/ReportWindow.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>

namespace {

QAction *stepAction(TReportWindow *w, const TStepAction &s, Qt::Key key)
{
    auto *a = new QAction(s.Text, w);
    a->setObjectName(QLatin1String(s.Name));
    a->setIconText(s.Text + (key == Qt::Key_F1 ? QStringLiteral(" ［F1］") : QStringLiteral(" ［F2］")));
    a->setToolTip(s.Hint);
    a->setStatusTip(s.Hint);
    a->setShortcut(QKeySequence(key));
    a->setEnabled(false);
    w->addAction(a);
    return a;
}

} // namespace

TStepActions AddStepActions(TReportWindow *w, const TStepAction &previous, const TStepAction &next)
{
    TStepActions r;
    r.Previous = stepAction(w, previous, Qt::Key_F1);
    r.Next = stepAction(w, next, Qt::Key_F2);
    // Each insert goes before the same old first action, so call order is display order; with
    // none, value(0) is null and Qt appends.
    QAction *first = w->ToolBar1->actions().value(0);
    w->ToolBar1->insertAction(first, r.Previous);
    w->ToolBar1->insertAction(first, r.Next);
    w->ToolBar1->insertSeparator(first);
    QAction *menuFirst = w->N1->actions().value(0);
    w->N1->insertAction(menuFirst, r.Previous);
    w->N1->insertAction(menuFirst, r.Next);
    w->N1->insertSeparator(menuFirst);
    return r;
}
