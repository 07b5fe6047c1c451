// The raster share of the services object: pictures fitted into boxes. Documents linked
// through OLE have no counterpart on this system, so there is no turning them into a bitmap or
// a metafile here (nothing in the program asks for one).
#include "platform/p_canvas.h"
#include "platform/p_metafile.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "raster/r_blend.h"
#include "services/r_Monitors.h"
#include "services/r_base.h"

#include <algorithm>

namespace {
// the fitted rectangle of a pw × ph picture in the box, and the centring offset
TRect fitted(const TRect& box, int pw, int ph, int& offset, bool& sideBands) {
  int bw = box.width(), bh = box.height();
  // a picture or a box without area has no proportions to keep (they would divide by zero):
  // nothing is fitted and nothing drawn
  if (pw <= 0 || ph <= 0 || bw <= 0 || bh <= 0) {
    offset = 0;
    sideBands = false;
    return TRect{};
  }
  if (static_cast<double>(bw) / bh >= static_cast<double>(pw) / ph) {
    int w = roundEven(static_cast<double>(pw) * bh / ph);
    offset = (bw - w) / 2;
    sideBands = true;
    return TRect{box.left + offset, box.top, box.left + offset + w, box.bottom};
  }
  int h = roundEven(static_cast<double>(ph) * bw / pw);
  offset = (bh - h) / 2;
  sideBands = false;
  return TRect{box.left, box.top + offset, box.right, box.top + offset + h};
}
}  // namespace

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TRect& used, int bmWidth,
                      int bmHeight, int stretchMode) {
  int offset = 0;
  bool sideBands = false;
  used = fitted(box, bmWidth, bmHeight, offset, sideBands);
  if (used.isEmpty()) return;
  if (offset > 0) {
    if (sideBands) {
      canvas.fillRect(TRect{box.left, box.top, box.left + offset, box.bottom});
      canvas.fillRect(TRect{box.right - offset, box.top, box.right, box.bottom});
    } else {
      canvas.fillRect(TRect{box.left, box.top, box.right, box.top + offset});
      canvas.fillRect(TRect{box.left, box.bottom - offset, box.right, box.bottom});
    }
  }
  canvas.setHalftone(stretchMode == HALFTONE);
  canvas.stretchDraw(used, bm, TRect{0, 0, bmWidth, bmHeight}, stretchMode == HALFTONE);
}

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TRect& used, int bmWidth,
                      int bmHeight) {
  BitmapToBox(canvas, bm, box, used, bmWidth, bmHeight, HALFTONE);
}

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TRect& used) {
  BitmapToBox(canvas, bm, box, used, bm.width(), bm.height());
}

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box) {
  TRect used;
  BitmapToBox(canvas, bm, box, used);
}

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, int bmWidth, int bmHeight) {
  TRect used;
  BitmapToBox(canvas, bm, box, used, bmWidth, bmHeight);
}

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, TColor transparentColour) {
  int offset = 0;
  bool sideBands = false;
  TRect used = fitted(box, bm.width(), bm.height(), offset, sideBands);
  if (used.isEmpty()) return;
  if (!bbm) bbm = std::make_unique<TDIBSection>();
  bbm->setSize(used.width(), used.height());
  if (bbm->empty()) return;
  bbm->canvas().stretchDraw(TRect{0, 0, used.width(), used.height()}, bm, TRect{0, 0, bm.width(), bm.height()}, true);
  if (transparentColour < 0) {
    canvas.draw(used.left, used.top, *bbm);
    return;
  }
  if (!blend) blend = std::make_unique<Tblend>();
  blend->ColourMaskDraw(canvas, used, *bbm, transparentColour);
}

void Tos::BitmapToBox(TCanvas& canvas, const TDIBSection& bm, const TRect& box, bool transparent) {
  if (transparent) BitmapToBox(canvas, bm, box, TColor(clNone));
  else BitmapToBox(canvas, bm, box);
}

void Tos::BitmapToBox(TCanvas& canvas, Tbm24& bm, const TRect& box) {
  BitmapToBox(canvas, bm.bitmap(), box, TColor(clNone));
}

void Tos::GraphicToBox(TCanvas& canvas, const TDIBSection& g, const TRect& box, TColor transparentColour) {
  if (!stripBM) stripBM = std::make_unique<TDIBSection>();
  stripBM->setSize(g.width(), g.height());
  if (stripBM->empty()) return;
  stripBM->fill(transparentColour);
  stripBM->canvas().draw(0, 0, g);
  BitmapToBox(canvas, *stripBM, box, transparentColour);
}

void Tos::GraphicToBox(TCanvas& canvas, const TDIBSection& g, const TRect& box) {
  // the graphic placed opaque, as its transparent placement without a transparent colour
  GraphicToBox(canvas, g, box, TColor(clNone));
}

TRect Tos::MetafileToBox(TCanvas& canvas, const std::vector<uint8_t>& emf, const TRect& box, bool transparent) {
  double pw, ph;
  int bw = box.width(), bh = box.height();
  // a box without area has no proportions to fit into (they would divide by zero): nothing drawn
  if (bw <= 0 || bh <= 0 || !metafileSizeMM(emf.data(), emf.size(), pw, ph)) return TRect{};
  int ox = 0, oy = 0;
  if (bw / static_cast<double>(bh) >= pw / ph)
    ox = (bw - roundEven(pw * bh / ph)) / 2;
  else
    oy = (bh - roundEven(ph * bw / pw)) / 2;
  if (!transparent) {
    if (ox > 0) {
      canvas.fillRect(TRect{box.left, box.top, box.left + ox, box.bottom});
      canvas.fillRect(TRect{box.right - ox, box.top, box.right, box.bottom});
    }
    if (oy > 0) {
      canvas.fillRect(TRect{box.left, box.top, box.right, box.top + oy});
      canvas.fillRect(TRect{box.left, box.bottom - oy, box.right, box.bottom});
    }
  }
  TRect used{box.left + ox, box.top + oy, box.right - ox, box.bottom - oy};
  // a scaled monitor plays the picture at its own pixels, from the same top-left corner
  double scale = 1;
  if (monitors && monitors->currentIndex() >= 0 && monitors->currentIndex() < monitors->count())
    scale = monitors->getItem(monitors->currentIndex()).scalefactor;
  TRect dest = used;
  if (scale != 1) {
    dest.right = dest.left + roundEven(used.width() * scale);
    dest.bottom = dest.top + roundEven(used.height() * scale);
  }
  playMetafile(canvas, dest, emf.data(), emf.size());
  return used;
}
