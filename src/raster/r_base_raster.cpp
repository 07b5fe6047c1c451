// The raster share of the services object: colours and hit tests.
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

// Colours are mixed channel by channel through fadeByte, and levelcolour builds on the same mix; a
// negative target yields clNone instead.
TColor Tos::FadeColour(TColor original, TColor target, double percent) {
  if (target < 0) return clNone;
  uint8_t r, g, b;
  FadeColour(original, target, percent, r, g, b);
  return RGB(r, g, b);
}

void Tos::FadeColour(TColor base, TColor target, double percent, uint8_t& r, uint8_t& g, uint8_t& b) {
  // With percent held to 0..100, each channel stays between its two end values, so fadeByte's
  // masking never wraps.
  percent = std::clamp(percent, 0.0, 100.0);
  r = fadeByte(static_cast<uint8_t>(GetRValue(base)), static_cast<uint8_t>(GetRValue(target)), percent);
  g = fadeByte(static_cast<uint8_t>(GetGValue(base)), static_cast<uint8_t>(GetGValue(target)), percent);
  b = fadeByte(static_cast<uint8_t>(GetBValue(base)), static_cast<uint8_t>(GetBValue(target)), percent);
}

uint8_t Tos::fadeByte(uint8_t base, uint8_t target, double percent) {
  // From 200 towards 100 at 25 percent gives 200 - 25 = 175.
  int v = roundEven(base + (target - base) * percent / 100.0);
  return static_cast<uint8_t>(std::min(v, 255) & 255);
}

// Level 10 mixes 30 percent; above 33.3 the clamp holds the mix at basecolour.
TColor Tos::levelcolour(double level) { return FadeColour(baseColourHigh, basecolour, level * 3); }

bool Tos::PtInRect(const TRect& rect, int x, int y) { return rect.contains(x, y); }
