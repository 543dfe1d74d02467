#pragma once
// Registration of the core's own windows with the main window.
void RegisterCoreKinds();
