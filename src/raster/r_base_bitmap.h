// The 24-bit bitmap with a canvas, the off-screen buffer of views and panels, and a stack
// of canvas world transforms.
#pragma once
#include "platform/p_types.h"
#include "raster/r_bitmapRaw.h"

#include <vector>

class TCanvas;

class Tbm24 : public TrawBitmap24 {
public:
  Tbm24();
  ~Tbm24() override;
  // the canvas that draws into the buffer's current pixels
  TCanvas& cv();
};

class Ttrans {
public:
  Ttrans() = default;
  virtual ~Ttrans() = default;
  // saves the canvas's transform and graphics mode, then moves and rotates its space
  void move(TCanvas& canvas, double dx, double dy, double rotation);
  // puts back the most recently saved transform; false when nothing was saved
  bool clear();

private:
  struct XformRec {
    XFORM form;
    int mode = 0;
  };
  TCanvas* fcanvas = nullptr;
  XFORM space;
  std::vector<XformRec> a;
};
