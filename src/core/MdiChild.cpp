#include "core/MdiChild.h"

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/WindowConventions.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QCloseEvent>
#include <QShowEvent>

namespace {
// The frame of a child window. When it goes (at shut-down, or destroyed with
// the child's owner) it takes the child out and down first, while it is
// still a whole frame, so the child never works on a frame half destroyed.
// When it closes, the window that brought the child up becomes active again.
class TChildFrame : public QMdiSubWindow {
public:
    ~TChildFrame() override
    {
        if (QWidget *child = widget()) {
            setWidget(nullptr);
            delete child;
        }
    }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        auto *child = qobject_cast<TMdiChild *>(widget());
        const QPointer<TMdiChild> opener = child ? child->Opener() : nullptr;
        QMdiSubWindow::closeEvent(e);
        if (!e->isAccepted() || !opener) return;
        QMdiSubWindow *sub = opener->SubWindow();
        if (sub && sub->isVisible() && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    }
};
} // namespace

TMdiChild::TMdiChild(QWidget *owner) : QWidget(nullptr), m_owner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    QMdiArea *area = F_main ? F_main->MDIClient() : nullptr;
    // The first child: keep the client area unpainted until the child shows
    // maximised, so that neither the empty area nor a normal frame flashes.
    if (area && owner == F_main && DM_p && DM_p->FIRST_CHILD_FLG) {
        area->viewport()->setUpdatesEnabled(false);
        m_hidArea = true;
    }
    if (area) {
        auto *frame = new TChildFrame;
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->setWidget(this);
        // The frame draws its own picture (also in the menu bar when
        // maximised) and takes no part in the application's: it gets the
        // program's own.
        frame->setWindowIcon(QApplication::windowIcon());
        m_sub = area->addSubWindow(frame);
        m_sub->hide();
    }
    if (owner && owner != F_main) {
        connect(owner, &QObject::destroyed, this, [this] {
            if (m_sub) delete m_sub.data();
            else delete this;
        });
    }
}

TMdiChild::~TMdiChild()
{
    if (m_hidArea && F_main && F_main->MDIClient()) F_main->MDIClient()->viewport()->setUpdatesEnabled(true);
    // Closed on its own: the frame goes too. (A frame that goes first has
    // taken this window out of itself already.)
    if (m_sub && m_sub->widget() == this) {
        m_sub->setWidget(nullptr);
        m_sub->deleteLater();
    }
}

void TMdiChild::Show(QWidget *opener)
{
    m_opener = opener != this ? qobject_cast<TMdiChild *>(opener) : nullptr;
    if (!m_sub) {
        show();
        return;
    }
    if (m_sub->isHidden()) {
        if (!m_sized) {
            // Open at the window's own design size.
            m_sized = true;
            const QSize own = size();
            m_sub->adjustSize();
            const QSize frame = m_sub->size() - m_sub->widget()->size();
            m_sub->resize(own + frame);
        }
        FormShow();
        if (DM_p && DM_p->FIRST_CHILD_FLG) m_sub->showMaximized();
        else m_sub->show();
    } else if (m_sub->isMinimized()) {
        m_sub->showNormal();
    }
    if (QMdiArea *area = m_sub->mdiArea()) area->setActiveSubWindow(m_sub);
    m_sub->raise();
}

void TMdiChild::CloseWindow()
{
    if (m_sub) m_sub->close();
    else close();
}

void TMdiChild::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    WindowConventions::LocalizeShortcuts(this);
    if (m_hidArea) {
        m_hidArea = false;
        if (F_main && F_main->MDIClient()) F_main->MDIClient()->viewport()->setUpdatesEnabled(true);
    }
    repaint();
    CMShowingChanged();
}

void TMdiChild::Activated()
{
    if (F_main) WindowConventions::setShowHint(this, F_main->ShowHint());
    FormActivate();
}

void TMdiChild::Deactivated()
{
    FormDeactivate();
}

void TMdiChild::MergeMenu(QMenu *menu, bool on)
{
    if (!F_main || !F_main->window1 || !menu) return;
    QMenuBar *bar = F_main->menuBar();
    if (on && !m_mergedMenu) {
        bar->insertMenu(F_main->window1->menuAction(), menu);
        m_mergedMenu = menu->menuAction();
    } else if (!on && m_mergedMenu) {
        bar->removeAction(m_mergedMenu);
        m_mergedMenu = nullptr;
    }
}
