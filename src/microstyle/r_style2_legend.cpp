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

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// paper millimetres in pixels; a positive length is at least a pixel
int pxp(double s, double ppmm) {
  // 0.1 mm at 3 pixels per millimetre is 0.3, which would round to nothing, so it becomes 1. A
  // length of 0 stays 0, so an unused spacing takes no room.
  const int v = rnd(s * ppmm);
  return s > 0 && v < 1 ? 1 : v;
}

// a font of a visual height of mm millimetres on paper at ppmm pixels per millimetre; answers
// the size set, in points
int paperFont(TCanvas& cv, const std::string& name, double mm, double ppmm) {
  cv.font.name = name;
  // The paper height is turned into the screen height that covers as many pixels, because the
  // lookup works at screen resolution: 2.5 mm at 10 pixels per millimetre on a screen of 4 is
  // asked for as 6.25 mm.
  const double points = fontman->fontsize(name, mm * ppmm / os->getppmm());
  const int size = rnd(points);
  cv.font.setSize(size);
  return size;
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
  // Set ahead of the empty check, so the canvas has a white brush and black text even when there
  // is no title.
  cv.brush.color = clWhite;
  cv.font.color = clBlack;
  if (ml.legTitle.empty()) return 0;
  paperFont(cv, ml.legTitleFont, ml.legTitleSize, ppmm);
  cv.font.styles = (ml.legTitleBold ? fsBold : 0) | (ml.legTitleItalic ? fsItalic : 0);
  cv.font.color = ml.legTitleColour;
  fontman->TopTextOut(cv, leftx + pxp(1, ppmm), topy + pxp(0.5, ppmm), ml.legTitle);
  // Bold, italic and the title colour are dropped again, or the item text drawn next would inherit
  // them.
  cv.font.styles = 0;
  cv.font.color = clBlack;
  return measureLegendTitle(ml, ppmm);
}

// Here topy is the top of the whole slot, gap included; it is moved down past the gap, and past
// the title for the first item, before anything of the item itself is drawn.
void TmicroStyle::DrawLegendItem(TCanvas& cv, int leftx, int topy, TmicroLibrary& ml, int index, double ppmm,
                                 bool erase) {
  const TmicroLibraryItem* it = ml.getItem(index);
  // This is engine state shared with other drawing, so it is switched off just for the preview and
  // put back at the end.
  const bool savedVertices = showvertices;
  showvertices = false;
  cv.brush.color = clWhite;
  cv.font.color = clBlack;
  const int w = pxp(ml.legPatchWidth, ppmm), C = pxp(ml.legColumnWidth, ppmm);
  // Lengths in multiples of the font size: 0.5 of a 2.5 mm font at 10 pixels per millimetre is
  // 12.5, so 12. Unlike pxp this has no minimum of one pixel.
  auto pxf = [&](double v) { return rnd(v * ml.legFontSize * ppmm); };
  const int step = pxp(it->legGap + ml.legSpace, ppmm);
  const bool titled = index == 0 && !ml.legTitle.empty();
  if (!titled) {
    if (erase) cv.fillRect(TRect{leftx, topy, leftx + C, topy + pxp(it->heightmm + it->legGap + ml.legSpace, ppmm)});
    topy += step;
  } else {
    // Only the title's own height, since step already holds legSpace. The erase has to come before
    // the title is drawn, or it would wipe it out.
    const int T = pxp(ml.legTitleSize * 1.7, ppmm);
    if (erase) cv.fillRect(TRect{leftx, topy, leftx + C, topy + pxp(it->heightmm + it->legGap + ml.legSpace, ppmm) + T});
    DrawlegendTitle(cv, leftx, topy, ml, ppmm);
    topy += step + T;
  }
  const int size = paperFont(cv, ml.legFont, ml.legFontSize, ppmm);
  const std::string text = it->legName.empty() ? it->name : it->legName;
  const int y2 = topy + pxp(it->heightmm, ppmm);
  const int x = leftx + w + pxf(0.5);
  // What is left of the column after the patch and 0.5 + 0.3 font sizes of margin.
  // LegendItemMinHeight subtracts the same 0.8, so both wrap at about the same width.
  const int W = leftx + C - x - pxf(0.3);
  if (!it->notes.empty()) {
    const int N = fontman->WordWrap(cv, leftx + w + pxf(0.2), topy, W, text, true, 1.2);
    cv.font.setSize(rnd(0.7 * size));
    fontman->WordWrap(cv, x, topy + N + pxf(0.2), W, deBar(it->notes), true, 1.2);
  } else {
    // The first pass only measures the wrapped height so the second can centre it on the patch:
    // between 100 and 180, a text 20 high starts at 130.
    const int N = fontman->WordWrap(cv, x, topy, W, text, false, 1.2);
    fontman->WordWrap(cv, x, rnd((topy + y2) / 2.0 - N / 2.0), W, text, true, 1.2);
  }
  DrawPreview(cv, TRect{leftx, topy, leftx + w, y2}, erase, ppmm, *it);
  if (it->withLine) {
    // topy is already past the gap, so half of the gap back up puts the line midway between this
    // item and what is above it.
    const int y = topy - pxp((it->legGap + ml.legSpace) / 2, ppmm);
    cv.pen = TPen{};
    cv.pen.color = clBlack;
    cv.pen.width = pxp(0.1, ppmm);
    cv.moveTo(leftx, y);
    cv.lineTo(leftx + C, y);
  }
  showvertices = savedVertices;
}

// Adds up the wrapped name, 0.2 font sizes of air, the notes and, for the first item, the title.
// The gap above the item is not part of the result, which is in paper pixels.
int TmicroStyle::LegendItemMinHeight(TCanvas& cv, TmicroLibrary& ml, int index, double ppmm) {
  const TmicroLibraryItem* it = ml.getItem(index);
  const double a = index == 0 && !ml.legTitle.empty() ? ml.legTitleSize * 1.7 * ppmm : 0;
  // only the size is put back: the canvas keeps the legend font
  const int savedHeight = cv.font.height;
  paperFont(cv, ml.legFont, ml.legFontSize, ppmm);
  const int W = rnd(ppmm * (ml.legColumnWidth - ml.legPatchWidth - 0.8 * ml.legFontSize));
  const std::string text = it->legName.empty() ? it->name : it->legName;
  double h = fontman->WordWrap(cv, 0, 0, W, text, false, 1.2) + a + ppmm * ml.legFontSize * 0.2;
  if (!it->notes.empty()) {
    paperFont(cv, ml.legFont, 0.7 * ml.legFontSize, ppmm);
    h += fontman->WordWrap(cv, 0, 0, W, deBar(it->notes), false);
  }
  cv.font.height = savedHeight;
  return rnd(h);
}

// Starts from the height of the preview patch; a positive 20013 and a category add 12 units each,
// so an item with both and no notes takes 56 units before scaling.
int TmicroStyle::ScreenLegendItemHeight(TCanvas& cv, int notesWidth, const TmicroLibraryItem* it) {
  if (!it) return 0;
  int h = os->gp(32);
  if (it->getvalue(20013) > 0) h += os->gp(12);
  if (!it->notes.empty()) {
    // the canvas is left at the notes' size
    cv.font.setSize(os->fontsize());
    const int N = fontman->WordWrap(cv, 0, 0, notesWidth, it->legName.empty() ? it->name : it->legName, false);
    cv.font.setSize(os->fontsize(7));
    const int notes = fontman->WordWrap(cv, 0, 0, notesWidth, deBar(it->notes), false);
    h = std::max(h, N + os->gp(2) + notes + os->gp(3));
  }
  // Added after the maximum, so the category keeps its own row at the bottom even when long notes
  // set the height.
  if (!it->category.empty()) h += os->gp(12);
  return h;
}

void TmicroStyle::DrawScreenLegendItem(TCanvas& cv, const TRect& box, int width, bool selected, bool current,
                                       const TmicroLibraryItem& it) {
  const bool savedVertices = showvertices;
  showvertices = false;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = selected || current ? Tos::FadeColour(0xEAC8AC, clWhite, 70) : clWhite;
  cv.fillRect(box);
  cv.pen = TPen{};
  cv.pen.color = 0xF0F0F0;
  cv.moveTo(box.left, box.bottom - 1);
  cv.lineTo(box.right, box.bottom - 1);
  const int a = os->gp(65);
  cv.font.color = ghost ? RGB(192, 192, 192) : clBlack;
  const std::string text = it.legName.empty() ? it.name : it.legName;
  const int N = fontman->WordWrap(cv, box.left + a + os->gp(8), box.top + os->gp(4),
                                  box.right - box.left - a - os->gp(10), text, true);
  if (!it.notes.empty()) {
    cv.font.setSize(os->fontsize(7));
    cv.font.color = 11832460;
    fontman->WordWrap(cv, box.left + a + os->gp(12), box.top + N + os->gp(2), width, deBar(it.notes), true);
  }
  cv.font.setSize(os->fontsize(7));
  cv.setTextAlign(TA_RIGHT | TA_TOP);
  const int right = box.right - os->gp(4);
  cv.font.color = RGB(192, 192, 192);
  if (it.UserStyleNum >= 0) {
    const std::string n = std::to_string(it.UserStyleNum);
    // With right alignment the number ends at the same edge both times, so the second call
    // recolours just the digits of the grey line; red marks a number that is not unique.
    fontman->TopTextOut(cv, right, box.top + os->gp(20), os->wd("style", "style number") + ": " + n);
    cv.font.color = it.unique ? clBlack : RGB(255, 0, 0);
    fontman->TopTextOut(cv, right, box.top + os->gp(20), n);
  }
  const int32_t priority = it.getvalue(20013);
  if (priority > 0) {
    const std::string n = std::to_string(priority);
    cv.font.color = RGB(192, 192, 192);
    fontman->TopTextOut(cv, right, box.top + os->gp(32), os->wd("style", "drawing order") + ": " + n);
    cv.font.color = Tos::FadeColour(0xFF0000, 0xC0C0C0, 50);
    fontman->TopTextOut(cv, right, box.top + os->gp(32), n);
  }
  if (!it.category.empty()) {
    std::string cats = it.category, label = os->wd("style", "category") + ": ";
    // Several categories are stored with bars between them: "a|b" is shown as "a, b" and gets the
    // plural label.
    if (cats.find('|') != std::string::npos) {
      std::string joined;
      for (char c : cats) joined += c == '|' ? std::string(", ") : std::string(1, c);
      cats = joined;
      label = os->wd("style", "categories") + ": ";
    }
    cv.font.color = RGB(192, 192, 192);
    // The label ends where the category text begins, hence the shift by the width of that text.
    fontman->TopTextOut(cv, right - cv.textWidth(cats), box.bottom - os->gp(14), label);
    cv.font.color = 0xFF0000;
    fontman->TopTextOut(cv, right, box.bottom - os->gp(14), cats);
  }
  // Later drawing on this canvas expects left-aligned text, so the alignment is put back before
  // the preview.
  cv.setTextAlign(TA_LEFT | TA_TOP);
  cv.font.setSize(os->fontsize());
  cv.brush.color = clWhite;
  // Whitened separately so that the tint of a selected row does not show behind the preview.
  const TRect patch{box.left, box.top, box.left + a, box.top + os->gp(32)};
  cv.fillRect(patch);
  DrawPreview(cv, patch, os->getppmm(), it);
  showvertices = savedVertices;
}
