#pragma once
// Stand-in for the platform's visual-styles library. The Linux desktop has
// no such library: Load() answers False, so the component library draws
// its classic, unthemed look. Tests can make it appear present and active
// to exercise the theme switch.
namespace ThemeLibrary {

// Tries to load the library once; answers whether it is there.
bool Load();
bool Loaded();
// Non-zero while visual styles are switched on (0 without the library).
int IsThemeActive();
// Which parts of the program are themed (3: frames and controls, 0: none);
// kept without effect.
void SetThemeAppProperties(unsigned flags);
unsigned ThemeAppProperties();

// Test seam: pretend the library is present and visual styles are on or off.
void Simulate(bool loaded, bool active);
void Reset();

} // namespace ThemeLibrary
