// The arithmetic of the colour picker: the 125-colour palette, the colour as RGB and hex
// text, and colour files (one section "unnamed colour" with red, green, blue and intensity).
#pragma once
#include "services/r_base.h"

#include <string>

// the palette cell in column c (0..24) and row r (0..4), faded toward white by whiteness and
// then toward black by blackness percent
TColor paletteColour(int c, int r, int whiteness, int blackness);
// the channel a colour slider at that percentage gives
int sliderChannel(double percent);
// "128:64:128" and "804080" (red first) of a painted colour
std::string rgbText(TColor painted);
std::string hexText(TColor painted);
// three numbers 0..255 joined by ':'; exactly three hex pairs, red first; false leaves
// the colour as it was
bool parseRgbText(const std::string& text, TColor& colour);
bool parseHexText(const std::string& text, TColor& colour);
// Written beside the file and then put in its place, so that a failed write leaves an
// existing file as it was.
bool saveColourFile(const std::string& path, TColor base, int intensity);
// False, with the user told why, when a channel or the intensity is not a number in range.
bool loadColourFile(const std::string& path, TColor& base, int& intensity);
