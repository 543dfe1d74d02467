/*
 * Gives the library's messages one registered Qt event type and offers them to a parent's direct
 * children.
 */
#include "widgets/VCMessages.h"

#include <QCoreApplication>

QEvent::Type TVCMessageEvent::EventType()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

qintptr VCBroadcast(QWidget *Parent, int Msg, qintptr WParam, qintptr LParam)
{
    if (!Parent) return 0;
    const QList<QWidget *> kids = Parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // sendEvent returns after the child has handled the event, so Result can be read at once.
    for (QWidget *w : kids) {
        TVCMessageEvent e(Msg, WParam, LParam);
        QCoreApplication::sendEvent(w, &e);
        if (e.Result != 0) return e.Result;
    }
    return 0;
}
