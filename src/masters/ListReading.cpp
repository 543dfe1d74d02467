#include "masters/ListReading.h"

#include "core/Prompter.h"
#include "data/Connection.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "masters/MasterRules.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace ListReading {

bool ReadAgain(Dataset &ds, QWidget *parent, bool toldLost)
{
    if (!ds.isOpen()) return false;
    try {
        ds.refresh();
        return true;
    } catch (const DbError &e) {
        if (!(toldLost && e.connectionLost())) Prompter::error(e.text(), parent);
    }
    return false;
}

bool ToldLost(bool succeeded)
{
    return !succeeded && DM_db_m && DM_db_m->LAST_LOST != TDM_db_m::LostOutcome::None;
}

bool TellMissed(const TMasterDef &def, const QVariant &id, bool deleted, QWidget *parent, const QString &changedText)
{
    if (!DM_db_m || !deleted || DM_db_m->LAST_DELETED > 0 || DM_db_m->LAST_LOST != TDM_db_m::LostOutcome::None) return false;
    try {
        const TDM_db_m::MissedDelete missed = DM_db_m->MissedDeleteOf(def.Table, def.IdField, id);
        if (missed == TDM_db_m::MissedDelete::Changed) Prompter::error(changedText, parent);
        else Prompter::info(TDM_db_m::GoneText(missed), parent);
    } catch (const DbError &e) {
        // Nothing was deleted; what became of the record is not known.
        Prompter::error(DbFailureText(changedText, e.text()), parent);
    }
    return true;
}

Choice::Choice(QAbstractItemView *grid) : QObject(grid), m_grid(grid)
{
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
}

void Choice::drop()
{
    m_chosen = false;
    keepShown();
}

void Choice::keepShown()
{
    if (m_chosen || !m_grid || !m_grid->selectionModel()) return;
    // The grid shows no current row; the list's cursor stays where it is.
    m_grid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    m_grid->viewport()->update();
}

bool Choice::required(QWidget *parent) const
{
    if (m_chosen) return true;
    Prompter::info(QStringLiteral("削除するデータを選択してください。"), parent);
    return false;
}

bool Choice::eventFilter(QObject *o, QEvent *e)
{
    if (!m_chosen && m_grid) {
        if (o == m_grid->viewport() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
            m_chosen = true;
        } else if (o == m_grid && e->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent *>(e)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Space:
                m_chosen = true;
                break;
            default:
                break;
            }
        }
    }
    return QObject::eventFilter(o, e);
}

void DropWhereGone(Choice &choice, Dataset &ds, const QString &idField, const QVariant &id, bool removedHere)
{
    if (removedHere || !ds.isOpen()) return;
    // Still there: it stays current, and a delete repeated acts on it.
    if (ds.recordCount() > 0 && ds.fieldByName(idField).asString() == id.toString()) return;
    choice.drop();
}

} // namespace ListReading
