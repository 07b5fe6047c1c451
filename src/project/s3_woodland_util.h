// Small readers and species look-ups shared by the files of the woodland unit.
#pragma once
#include "geometry/r_base_coords.h"

#include <cstdint>
#include <string>

namespace woodland_util {
// a whole number, 0 for anything that is not one
int readInt(const std::string& text);
// a decimal with '.' as separator, 0 for anything that is not one
double readDouble(const std::string& text);
// the next field off the front of s
std::string nextItem(std::string& s, char separator);
// the species alias's picture species, second picture species and height factor
int aliasAlt(int code);
int aliasAlt2(int code);
double aliasHeightFactor(int code);
// the abbreviation of a code, the user's own species included
std::string speciesName(int code);
// a yield class held to 8 bits without wrapping
uint8_t clampYield(int yield);
// the middle of a species' yield classes, raised to an even class
int middleYield(int alternateCode);
// names of NAME events: blank and '%' written as %20 and %25 so that the blank-separated
// events string keeps them
std::string encodeName(const std::string& name);
std::string decodeName(const std::string& body);
// the square metres of a compartment's rings: each outer ring's area less its holes', a ring
// being a hole when it lies inside an odd number of the others, so that every part of a
// compartment of parts apart counts
double outlineArea(const TpolyXyValues& rings);
}  // namespace woodland_util
