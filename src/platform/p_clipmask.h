// Which device pixels of a box the clip of a canvas lets through, for code that writes
// pixels straight into a raster's rows but must keep to the clip its callers set.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <vector>

class TCanvas;

// false when the canvas has no clip (every pixel is visible); otherwise inside holds one
// byte per pixel of the box, row by row, 1 where the clip lets the pixel through
bool clipMask(TCanvas& canvas, const TRect& box, std::vector<uint8_t>& inside);
