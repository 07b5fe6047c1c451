// Small helpers the raster tests share: a pixel read back as a colour, a raster of one colour.
#pragma once
#include "platform/p_canvas.h"
#include "raster/r_bitmapRaw.h"

inline TColor px(const TrawBitmap24& bm, int c, int r) {
  TColor v;
  bm.getPixel(c, r, v);
  return v;
}

inline TDIBSection filled(int w, int h, TColor c) {
  TDIBSection r(w, h);
  r.fill(c);
  return r;
}
