// The font families installed on the machine, as the window system knows them, and the few
// facts about a font that text layout needs beyond drawing: kerning and the characters it has.
#pragma once
#include "platform/p_canvas.h"

#include <cstdint>
#include <string>
#include <vector>

// The installed families, and the Windows face names ("Arial", "Times New Roman", "Courier
// New") that fontconfig answers with an installed metric-compatible face.
// Each family once: a family that several foundries make is one family, without the
// foundry the window system puts after it in brackets.
std::vector<std::string> installedFontFamilies();
// The names with any trailing " [foundry]" taken off, each name kept once, in first order.
std::vector<std::string> mergeFoundryFamilies(const std::vector<std::string>& families);
// The family of the system's menu font; empty without a window system.
std::string systemMenuFontFamily();
// Whether text can be measured and drawn (the window system's fonts are loaded).
bool fontsAvailable();
// How many pixels kerning moves the second character of the pair toward the first (negative)
// or away from it, in the font as given; 0 when the pair is not kerned.
int kerningAmount(const TFont& font, char32_t first, char32_t second);
// Every character code above 32 for which the font has a glyph that advances, in code order.
std::vector<char32_t> fontCharacters(const TFont& font);
// Makes the fonts of a font file usable by this program (not installed into the system);
// false when the file cannot be read as a font.
bool addFontFile(const std::string& fileName);

// The user's own fonts folder, which the desktop's font configuration reads
// ($XDG_DATA_HOME/fonts/, with a trailing '/'); empty when it cannot be found.
std::string userFontsFolder();
// Whether the system knows the face: the family with a style of that name ("Bold Italic",
// "Semibold" and "SemiBold" alike; "Regular" also matches a family's plain style).
bool fontFaceInstalled(const std::string& family, const std::string& style);
// Installs a font file for the user: copies it into the user's fonts folder, when no file of
// that name is there yet, and makes it usable by this program at once. False when the file is
// missing, cannot be copied or is no font.
bool installUserFontFile(const std::string& fileName);
