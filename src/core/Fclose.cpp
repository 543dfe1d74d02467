#include "core/Fclose.h"

#include "data/Connection.h"
#include "platform/MainWait.h"

#include <QApplication>
#include <QPointer>
#include <memory>
#include <QLabel>

TF_close *F_close = nullptr;

TF_close::TF_close(QWidget *owner) : TBandWindow(owner, 276, 136)
{
    setObjectName(QStringLiteral("F_close"));
    setAttribute(Qt::WA_DeleteOnClose);
    Label1 = new QLabel(QStringLiteral("データベースバックアップ中．．．"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    Label2 = new QLabel(QStringLiteral("しはらくお待ちください"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {Label1, Label2}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(pal);
    }
    Label1->setGeometry(20, 16, width() - 40, 20);
    Label2->setGeometry(20, 40, width() - 40, 20);
    CenterOn(owner);
}

TF_close::~TF_close()
{
    if (F_close == this) F_close = nullptr;
}

void TF_close::SetText(const QString &text)
{
    Label1->setText(text);
    repaint();
    // Painted at once: one turn of events, as a wait of its own (the
    // clerk's input and the program's own work wait for what shows it).
    MainWait::pause(0, QEventLoop::ExcludeUserInputEvents);
}

void TF_close::ShowWaits(Connection &c, QWidget *owner)
{
    QPointer<QWidget> over(owner);
    // The busy window of the wait shown now (null: none), deleted at the
    // wait's end: a window closed for a deferred delete would still be
    // there for the next wait of the same action, which would then show
    // nothing. The wait cursor is the wait's own (ServerCall).
    auto shown = std::make_shared<QPointer<TF_close>>();
    c.onWaiting = [over, shown](const QString &what) {
        if (!what.isEmpty()) {
            if (*shown) return;
            auto *w = new TF_close(over);
            // Not deleted on close: this function deletes it.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->setObjectName(QStringLiteral("F_wait"));
            // The window the clerk works in stays the active one.
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->Label2->setText(QStringLiteral("しばらくお待ちください"));
            *shown = w;
            w->show();
            w->SetText(what);
        } else {
            if (TF_close *w = shown->data()) {
                *shown = nullptr;
                w->hide();
                delete w;
            }
        }
    };
}
