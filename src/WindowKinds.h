#pragma once
// The program's window kinds and pickers: every subsystem registers its own
// kinds, and this table, above them all, hands them to the main window.
class TDM_db_m;

// Hands the table to the main window; main() and the tests that start the
// whole program call it before the first main window is created.
void UseProgramWindowKinds();

// Registers every window kind of the program with the main window.
void RegisterProgramWindowKinds();
// Installs the pickers that resolve typed codes into a main database module.
void InstallProgramPickers(TDM_db_m *dm);
