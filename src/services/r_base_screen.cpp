/*
 * Measures one monitor, the primary or else the first listed, and turns millimetres into its
 * pixels. refresh stores the pixels per millimetre, which px multiplies by magnify and the font
 * sizes reach through px.
 */
#include "services/r_base_screen.h"

#include "platform/p_canvas.h"
#include "platform/p_monitors.h"
#include "services/r_base_lent.h"

#include <cmath>

TscreenInfo2::TscreenInfo2() {
  magnify = 1.0;
  refresh();
}

void TscreenInfo2::refresh() {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  const TmonitorInfo* m = nullptr;
  for (const TmonitorInfo& x : all)
    if (x.primary) m = &x;
  if (!m && !all.empty()) m = &all.front();
  // With no monitor listed the earlier measures stay; on a new object ppmm is then 0.
  if (!m) return;
  pixwidth = m->box.width();
  pixheight = m->box.height();
  // a screen that tells no physical size is taken at its DPI
  double dpi = m->dpi > 0 ? m->dpi : 96;
  // For example, 1920 pixels at 96 DPI count as 508 mm, so ppmm becomes about 3.78.
  mmwidth = m->mmWidth > 0 ? m->mmWidth : pixwidth / dpi * 25.4;
  mmheight = m->mmHeight > 0 ? m->mmHeight : pixheight / dpi * 25.4;
  ppmm = mmwidth > 0 ? pixwidth / mmwidth : 0;
}

void TscreenInfo2::doRefresh(TmyMonitors*) { refresh(); }

int32_t TscreenInfo2::px(double length) const {
  int32_t v = static_cast<int32_t>(std::nearbyint(length * ppmm * magnify));
  if (v == 0 && length > 0) v = 1;
  return v;
}

int32_t TscreenInfo2::fontSize(const std::string& fontName, double length) const {
  TfontsLender& fonts = fontsLender();
  double factor = fonts.haveFonts() ? fonts.fontFactor(fontName) : 1;
  return px(length * factor * 1.05);
}

int32_t TscreenInfo2::fontSize(TCanvas& canvas, double length) const { return fontSize(canvas.font.name, length); }
