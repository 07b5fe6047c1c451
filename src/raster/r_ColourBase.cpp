/*
 * Changes pixels in place: fades toward white or their own grey mean, or tints, where grey 51 goes
 * 80 percent from white to tint.
 */
#include "raster/r_ColourBase.h"

#include <algorithm>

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
