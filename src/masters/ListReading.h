#pragma once
// Reading a list window's or picker's rows again after an action (a save, a
// delete, an import, an activation): the record the clerk had current stays
// current by its identifier, and a reading that fails leaves the rows as
// they were, so that a delete repeated after a failure acts on the record
// the clerk chose, never on the first row.
class Dataset;
class QWidget;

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
} // namespace ListReading
