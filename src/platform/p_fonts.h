// The font families installed on the machine, as the window system knows them.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> installedFontFamilies();
// The family of the system's menu font; empty without a window system.
std::string systemMenuFontFamily();
// Whether text can be measured and drawn (the window system's fonts are loaded).
bool fontsAvailable();
