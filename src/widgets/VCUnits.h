#pragma once
// The library's unit initialisations: before the program's start-up
// sequence they record the platform's version, create the theme manager,
// the application object (with its instance mutex) and the global
// container and register the settings classes for streaming; at exit the
// finalisations free the same objects in the reverse order.
void VCInitializeUnits();
void VCFinalizeUnits();
bool VCUnitsInitialized();

// Runs the initialisations for the life of the object (one in main()).
class TVCLibraryScope {
public:
    TVCLibraryScope() { VCInitializeUnits(); }
    ~TVCLibraryScope() { VCFinalizeUnits(); }
    TVCLibraryScope(const TVCLibraryScope &) = delete;
    TVCLibraryScope &operator=(const TVCLibraryScope &) = delete;
};
