#include "basemap/win_base.h"

#include "platform/p_canvas.h"
#include "platform/p_types.h"

void Tclip::save(TCanvas& dc) {
  fdc = &dc;
  hasclip = dc.hasClip();
  level = dc.saveDC();
}

bool Tclip::selectPath() {
  if (!fdc) return false;
  return fdc->selectClipPath(hasclip ? RGN_AND : RGN_COPY);
}

void Tclip::restore() {
  if (!fdc) return;
  fdc->restoreDC(level);
  fdc = nullptr;
}

Tclip& clip() {
  static Tclip shared;
  return shared;
}
