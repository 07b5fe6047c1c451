// A raster of one grey byte a pixel, as the mask strokes write into it: the first row's
// bytes, the distance in bytes from one row to the next, the picture's size in pixels and the
// box a stroke into it is cut to (which must lie on the picture). The stroke routines of the
// platform and raster layers take it whole, as every caller has all five to hand together.
#pragma once
#include "platform/p_types.h"

#include <cstdint>

struct TgreyRaster {
  uint8_t* bits;
  int stride;
  int width, height;
  TRect clip;
};
