/*
 * Answers from three plain variables: Load and Loaded both just read the flag that Simulate sets,
 * and Reset puts back an absent library with property flags of 3.
 */
#include "platform/ThemeLibrary.h"

namespace {
bool g_loaded = false;
bool g_active = false;
unsigned g_props = 3;
} // namespace

namespace ThemeLibrary {

bool Load() { return g_loaded; }
bool Loaded() { return g_loaded; }
int IsThemeActive() { return g_loaded && g_active ? 1 : 0; }
void SetThemeAppProperties(unsigned flags) { g_props = flags; }
unsigned ThemeAppProperties() { return g_props; }

void Simulate(bool loaded, bool active)
{
    g_loaded = loaded;
    g_active = active;
}

void Reset()
{
    g_loaded = false;
    g_active = false;
    g_props = 3;
}

} // namespace ThemeLibrary
