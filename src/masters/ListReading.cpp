#include "masters/ListReading.h"

#include "core/Prompter.h"
#include "data/Connection.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "masters/MasterRules.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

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

Missed Missed::Of(const TMasterDef &def, const QVariant &id, bool deleted, const QString &changedText)
{
    Missed m;
    if (!DM_db_m || !deleted || DM_db_m->LAST_DELETED > 0 || DM_db_m->LAST_LOST != TDM_db_m::LostOutcome::None) return m;
    m.m_found = true;
    try {
        const TDM_db_m::MissedDelete missed = DM_db_m->MissedDeleteOf(def.Table, def.IdField, id);
        m.m_error = missed == TDM_db_m::MissedDelete::Changed;
        m.m_text = m.m_error ? changedText : TDM_db_m::GoneText(missed);
    } catch (const DbError &e) {
        // Nothing was deleted; what became of the record is not known.
        m.m_error = true;
        m.m_text = DbFailureText(changedText, e.text());
    }
    return m;
}

void Missed::tell(QWidget *parent) const
{
    if (!m_found) return;
    if (m_error) Prompter::error(m_text, parent);
    else Prompter::info(m_text, parent);
}

Choice::Choice(QAbstractItemView *grid) : QObject(grid), m_grid(grid) {}

void Choice::drop()
{
    m_chosen = false;
    // The grid's selection model is the one its model was given: followed
    // from the first drop on.
    if (m_grid && m_grid->selectionModel())
        connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &Choice::currentChanged,
                Qt::UniqueConnection);
    keepShown();
}

bool Choice::readAgain(Dataset &ds, QWidget *parent, bool toldLost)
{
    // The reading puts the list's cursor back into the grid: not the clerk's choice.
    m_reading = true;
    const bool read = ReadAgain(ds, parent, toldLost);
    m_reading = false;
    keepShown();
    return read;
}

void Choice::keepShown()
{
    if (m_chosen || !m_grid || !m_grid->selectionModel()) return;
    // The grid shows no current row; the list's cursor stays where it is.
    m_grid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    m_grid->viewport()->update();
}

void Choice::currentChanged(const QModelIndex &current)
{
    // A row shows as current again (a click on it, a move with the keys):
    // the list's cursor follows the grid to it, and that is the record chosen.
    if (!m_chosen && !m_reading && current.isValid()) m_chosen = true;
}

bool Choice::required(QWidget *parent) const
{
    if (m_chosen) return true;
    Prompter::info(QStringLiteral("削除するデータを選択してください。"), parent);
    return false;
}

void DropWhereGone(Choice &choice, Dataset &ds, const QString &idField, const QVariant &id, bool removedHere)
{
    if (removedHere || !ds.isOpen()) return;
    // Still there: it stays current, and a delete repeated acts on it.
    if (ds.recordCount() > 0 && ds.fieldByName(idField).asString() == id.toString()) return;
    choice.drop();
}

} // namespace ListReading
