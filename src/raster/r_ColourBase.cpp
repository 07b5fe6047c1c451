#include "raster/r_ColourBase.h"

#include <algorithm>

void FadeColour(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2, double percent, uint8_t& r,
                uint8_t& g, uint8_t& b) {
  percent = std::clamp(percent, 0.0, 100.0);
  r = fadeByte(r1, r2, percent);
  g = fadeByte(g1, g2, percent);
  b = fadeByte(b1, b2, percent);
}

void FadeColour(Tbgr c1, Tbgr c2, double percent, Tbgr& c) {
  FadeColour(c1.red, c1.green, c1.blue, c2.red, c2.green, c2.blue, percent, c.red, c.green, c.blue);
}

void darken(Tbgr& c, double percent) { FadeColour(c, blackBgr, percent, c); }

void lighten(Tbgr& c, double percent) { FadeColour(c, whiteBgr, percent, c); }

void grayed(Tbgr& c, double percent) {
  int m = (c.blue + c.green + c.red) / 3;
  c.blue = fadeByte(c.blue, m, percent);
  c.green = fadeByte(c.green, m, percent);
  c.red = fadeByte(c.red, m, percent);
}

void grayed(Tbgr& c, Tbgr tint) {
  int grey = (c.blue + c.green + c.red) / 3;
  FadeColour(whiteBgr, tint, (255 - grey) / 255.0 * 100.0, c);
}
