#include "core/MdiChild.h"

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/WindowConventions.h"

#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QShowEvent>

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
        m_sub = area->addSubWindow(this);
        m_sub->setAttribute(Qt::WA_DeleteOnClose);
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
    if (m_sub && m_sub->widget() == this) {
        m_sub->setWidget(nullptr);
        m_sub->deleteLater();
    }
}

void TMdiChild::Show()
{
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
