// Gallery pictures for drawing tests: each item is drawn into the middle cell of a 3 × 3
// scratch picture of cells, so that ink outside its cell shows, then copied into its place
// in a picture of all items for the eye.
#pragma once
#include "platform/p_canvas.h"

struct CellInk {
  int inside = 0, outside = 0;   // pixels not white within the middle cell and around it
};

inline CellInk middleCellInk(const TDIBSection& scratch, int cw, int ch) {
  CellInk ink;
  for (int y = 0; y < scratch.height(); ++y)
    for (int x = 0; x < scratch.width(); ++x) {
      if (scratch.pixel(x, y) == clWhite) continue;
      (x >= cw && x < 2 * cw && y >= ch && y < 2 * ch ? ink.inside : ink.outside)++;
    }
  return ink;
}

// copies the scratch picture's middle cell to cell index of a gallery cols cells wide
inline void copyToGallery(TDIBSection& gallery, size_t index, int cols, const TDIBSection& scratch, int cw, int ch) {
  const int gx = static_cast<int>(index % static_cast<size_t>(cols)) * cw;
  const int gy = static_cast<int>(index / static_cast<size_t>(cols)) * ch;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) gallery.setPixel(gx + x, gy + y, scratch.pixel(cw + x, ch + y));
}
