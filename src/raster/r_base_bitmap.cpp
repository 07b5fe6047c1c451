#include "raster/r_base_bitmap.h"

#include "platform/p_canvas.h"

#include <cmath>

Tbm24::Tbm24() = default;
Tbm24::~Tbm24() = default;

TCanvas& Tbm24::cv() { return getBMdc(); }

void Ttrans::move(TCanvas& canvas, double dx, double dy, double rotation) {
  fcanvas = &canvas;
  a.push_back(XformRec{canvas.worldTransform(), canvas.graphicsMode()});
  canvas.setGraphicsMode(GM_ADVANCED);
  double c = std::cos(rotation), s = std::sin(rotation);
  space = XFORM{c, s, -s, c, dx, dy};
  canvas.modifyWorldTransform(space, MWT_LEFTMULTIPLY);
  canvas.setHalftone(true);
}

bool Ttrans::clear() {
  if (a.empty() || !fcanvas) return false;
  XformRec r = a.back();
  a.pop_back();
  fcanvas->setGraphicsMode(GM_ADVANCED);
  fcanvas->setWorldTransform(r.form);
  fcanvas->setGraphicsMode(r.mode);
  return true;
}
