#include "core/Fclose.h"

#include "data/Connection.h"

#include <QApplication>
#include <QPointer>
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
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_close::ShowWaits(Connection &c, QWidget *owner)
{
    QPointer<QWidget> over(owner);
    c.onWaiting = [over, shown = QPointer<TF_close>()](const QString &what) mutable {
        if (!what.isEmpty() && !shown) {
            shown = new TF_close(over);
            shown->setObjectName(QStringLiteral("F_wait"));
            // The window the clerk works in stays the active one.
            shown->setAttribute(Qt::WA_ShowWithoutActivating);
            shown->Label2->setText(QStringLiteral("しばらくお待ちください"));
            shown->show();
            shown->SetText(what);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (what.isEmpty() && shown) {
            shown->close();
            QApplication::restoreOverrideCursor();
        }
    };
}
