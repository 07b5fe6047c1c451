// A national-grid view of its own 24-bit buffer, white to start, for the drawing tests.
#pragma once
#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"

struct TmapView {
  Tbm24 bm;
  Tview v;
  TmapView(int w, int h, double cx, double cy, double mp, double ppmm = 4) {
    bm.setsize(w, h);
    bm.fillAll(Tbgr{255, 255, 255});
    v.fbm24 = &bm;
    v.canvas = &bm.cv();
    v.box = TRect{0, 0, w, h};
    v.centrex = cx;
    v.centrey = cy;
    v.setppmm(ppmm);
    v.setmp(mp);
  }
  Tbgr at(int x, int y) {
    Tbgr c;
    bm.getPixel(x, y, c);
    return c;
  }
  TColor colourAt(int x, int y) { return colouri(at(x, y)); }
  // pixels whose colour is exactly c
  int count(TColor c) {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x)
        if (colourAt(x, y) == c) ++n;
    return n;
  }
  // pixels that are not white
  int inked() {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x)
        if (colourAt(x, y) != 0xFFFFFF) ++n;
    return n;
  }
  // rows holding a pixel darker than mid grey
  void darkRows(int& top, int& bottom) {
    top = -1;
    bottom = -1;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) {
        Tbgr c = at(x, y);
        if ((c.red + c.green + c.blue) / 3 < 128) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
      }
  }
};
