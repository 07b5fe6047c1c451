// Shared libraries loaded at run time, and windows of other modules adopted as children.
#pragma once
#include <cstdint>
#include <string>

class TWinControl;

// a loaded library; none when it cannot be loaded. Never searched for along a path: the
// caller names the file.
void* loadModule(const std::string& fileName);
void* moduleSymbol(void* module, const std::string& name);
void freeModule(void* module);
std::string moduleError();

// Makes the foreign window a child of the host, filling it; only where the window system
// lets one program's window hold another's (X11). False elsewhere, or for no window.
bool adoptForeignWindow(TWinControl* host, intptr_t window);
// fits an adopted window to its host again
void fitForeignWindow(TWinControl* host);
void releaseForeignWindow(TWinControl* host);
