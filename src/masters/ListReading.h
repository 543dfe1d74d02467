#pragma once
// Reading a list window's or picker's rows again after an action (a save, a
// delete, an import, an activation): the record the clerk had current stays
// current by its identifier, and a reading that fails leaves the rows as
// they were, so that a delete repeated after a failure acts on the record
// the clerk chose, never on the first row.
//
// A delete that finds the clerk's record gone (another workstation deleted
// it first, or an earlier delete of this one whose end could not be told
// took it) says so, and the list reads its rows again; the record that
// becomes current then was never chosen by the clerk, so the list holds no
// chosen record (Choice) until the clerk chooses one, and a 削除 meanwhile
// deletes nothing. The clerk reads of it once the list behind shows the
// rows as they are now.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class Dataset;
class QAbstractItemView;
class QModelIndex;
class QWidget;
struct TMasterDef;

namespace ListReading {
// Reads the rows of `ds` again (Dataset::refresh) where it is open; a
// closed list stays closed. A reading that fails is told in a box over
// `parent`, unless `toldLost`: the clerk has just read that the connection
// to the server was lost, and a reading that fails for the same reason has
// nothing to add. False when the list is closed or the reading failed.
bool ReadAgain(Dataset &ds, QWidget *parent, bool toldLost = false);
// Whether the last save or delete of the data module failed with the
// connection lost, and the clerk was told so.
bool ToldLost(bool succeeded);

// What a delete that removed nothing found (the data module's delete
// returned true with LAST_DELETED 0, the database answering as usual): the
// record already gone (deleted on another workstation), or, where it is
// still there, changed since it was listed. The list reads its rows first
// and tells afterwards, so that what the clerk reads about matches what
// the list behind shows.
class Missed {
public:
    Missed() = default;
    // After the data module's delete of the record `id` of def's table
    // returned `deleted`: asks whether the record is still there, when the
    // delete removed nothing. `changedText` is what a record still there
    // (a delete by the listed values: changed since) is told as.
    static Missed Of(const TMasterDef &def, const QVariant &id, bool deleted, const QString &changedText);
    // Something to tell: the delete did not remove its record although it
    // ended as usual (its own failure is told by the caller).
    bool found() const { return m_found; }
    // Tells it over `parent` (nothing where nothing was found).
    void tell(QWidget *parent) const;

private:
    bool m_found = false;
    bool m_error = false;
    QString m_text;
};

// The row the clerk chose in a list's grid: the row the grid shows as
// current. Chosen until drop(); then the grid shows no current row and
// chosen() is false until a row shows as current again: the clerk clicks a
// row or moves to one with the keys (a press below the rows, or a key that
// moves nothing, chooses nothing), or the list calls choose() (a new list,
// a saved record located, a new order). A reading of the rows never
// chooses by itself.
class Choice : public QObject {
public:
    explicit Choice(QAbstractItemView *grid);
    bool chosen() const { return m_chosen; }
    void choose() { m_chosen = true; }
    // No record chosen: none shows as current.
    void drop();
    // Reads the rows again (ReadAgain) and, while nothing is chosen, shows
    // none as current afterwards. False when the list is closed or the
    // reading failed.
    bool readAgain(Dataset &ds, QWidget *parent, bool toldLost);
    // Where nothing is chosen, tells the clerk over `parent` to choose a
    // record and returns false.
    bool required(QWidget *parent) const;

private:
    void keepShown();
    void currentChanged(const QModelIndex &current);

    QPointer<QAbstractItemView> m_grid;
    bool m_chosen = true;
    bool m_reading = false;
};

// After a delete of the chosen record `id` that did not remove it here
// (`removedHere` false: found gone, failed, not known): where the reading
// of `ds` made another record current, nothing is chosen.
void DropWhereGone(Choice &choice, Dataset &ds, const QString &idField, const QVariant &id, bool removedHere);
} // namespace ListReading
