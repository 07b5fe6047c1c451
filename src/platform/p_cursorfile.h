// Cursor pictures in files: a PNG with transparency whose text key "hotspot" holds "x,y".
#pragma once
#include <string>

class TDIBSection;

// Reads the picture and registers it in the application's cursor table under the number; the
// hot spot is the file's, else the picture's centre. False when the file cannot be read.
bool registerCursorFile(int id, const std::string& fileName);
// Writes a cursor picture: black in the mask is opaque, white transparent, greys between.
bool saveCursorFile(const std::string& fileName, const TDIBSection& image, const TDIBSection& mask, int hotX,
                    int hotY);
