#pragma once
// The previous / next period pair of a comparison window (F1 and F2): two
// actions placed first on the window's tool bar and on its first menu, each
// followed by a separator, disabled until a result is shown.

#include <QString>

class QAction;
class TReportWindow;

struct TStepAction {
    const char *Name;   // the action's object name
    QString Text;       // caption; the tool bar adds the key
    QString Hint;       // tool tip and status text
};

struct TStepActions {
    QAction *Previous = nullptr;   // F1
    QAction *Next = nullptr;       // F2
};

TStepActions AddStepActions(TReportWindow *w, const TStepAction &previous, const TStepAction &next);
