// Legend entries of a micro-style library on paper: the title, and per style a preview
// patch beside its name and notes.
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

namespace {

int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// paper millimetres in pixels; a positive length is at least a pixel
int pxp(double s, double ppmm) {
  const int v = rnd(s * ppmm);
  return s > 0 && v < 1 ? 1 : v;
}

// a font of a visual height of mm millimetres on paper at ppmm pixels per millimetre
void paperFont(TCanvas& cv, const std::string& name, double mm, double ppmm) {
  cv.font.name = name;
  const double screen = os && os->getppmm() > 0 ? os->getppmm() : 96 / 25.4;
  const double points = fontman ? fontman->fontsize(name, mm * ppmm / screen) : mm * ppmm / screen * 2.83;
  cv.font.setSize(std::max(1, rnd(points)));
}

std::string deBar(std::string s) {
  std::replace(s.begin(), s.end(), '|', '\n');
  return s;
}

}  // namespace

int TmicroStyle::measureLegendTitle(TmicroLibrary& ml, double ppmm) {
  if (ml.legTitle.empty()) return 0;
  return pxp(ml.legTitleSize * 1.7, ppmm) + pxp(ml.legSpace, ppmm);
}

int TmicroStyle::DrawlegendTitle(TCanvas& cv, int leftx, int topy, TmicroLibrary& ml, double ppmm) {
  cv.brush.color = clWhite;
  cv.font.color = clBlack;
  if (ml.legTitle.empty()) return 0;
  paperFont(cv, ml.legTitleFont, ml.legTitleSize, ppmm);
  cv.font.styles = (ml.legTitleBold ? fsBold : 0) | (ml.legTitleItalic ? fsItalic : 0);
  cv.font.color = ml.legTitleColour;
  if (fontman) fontman->TopTextOut(cv, leftx + pxp(1, ppmm), topy + pxp(0.5, ppmm), ml.legTitle);
  cv.font.styles = 0;
  cv.font.color = clBlack;
  return measureLegendTitle(ml, ppmm);
}

void TmicroStyle::DrawLegendItem(TCanvas& cv, int leftx, int topy, TmicroLibrary& ml, int index, double ppmm,
                                 bool erase) {
  const TmicroLibraryItem* it = ml.getItem(index);
  if (!it) return;
  const bool savedVertices = showvertices;
  showvertices = false;
  cv.brush.color = clWhite;
  cv.font.color = clBlack;
  const int w = pxp(ml.legPatchWidth, ppmm), C = pxp(ml.legColumnWidth, ppmm);
  auto pxf = [&](double v) { return rnd(v * ml.legFontSize * ppmm); };
  const int step = pxp(it->legGap + ml.legSpace, ppmm);
  const bool titled = index == 0 && !ml.legTitle.empty();
  if (!titled) {
    if (erase) cv.fillRect(TRect{leftx, topy, leftx + C, topy + pxp(it->heightmm + it->legGap + ml.legSpace, ppmm)});
    topy += step;
  } else {
    const int T = pxp(ml.legTitleSize * 1.7, ppmm);
    if (erase) cv.fillRect(TRect{leftx, topy, leftx + C, topy + pxp(it->heightmm + it->legGap + ml.legSpace, ppmm) + T});
    DrawlegendTitle(cv, leftx, topy, ml, ppmm);
    topy += step + T;
  }
  paperFont(cv, ml.legFont, ml.legFontSize, ppmm);
  const std::string text = it->legName.empty() ? it->name : it->legName;
  const int y2 = topy + pxp(it->heightmm, ppmm);
  const int x = leftx + w + pxf(0.5);
  const int W = leftx + C - x - pxf(0.3);
  if (fontman) {
    if (!it->notes.empty()) {
      const int N = fontman->WordWrap(cv, leftx + w + pxf(0.2), topy, W, text, true, 1.2);
      cv.font.height = rnd(0.7 * cv.font.height);
      fontman->WordWrap(cv, x, topy + N + pxf(0.2), W, deBar(it->notes), true, 1.2);
    } else {
      const int N = fontman->WordWrap(cv, x, topy, W, text, false, 1.2);
      fontman->WordWrap(cv, x, rnd((topy + y2) / 2.0 - N / 2.0), W, text, true, 1.2);
    }
  }
  DrawPreview(cv, TRect{leftx, topy, leftx + w, y2}, erase, ppmm, *it);
  if (it->withLine) {
    const int y = topy - pxp((it->legGap + ml.legSpace) / 2, ppmm);
    cv.pen = TPen{};
    cv.pen.color = clBlack;
    cv.pen.width = pxp(0.1, ppmm);
    cv.moveTo(leftx, y);
    cv.lineTo(leftx + C, y);
  }
  showvertices = savedVertices;
}
