// Pixel scaling from design pixels (96 DPI at magnification 1) to the screen, and font sizes.
#include "platform/p_window.h"
#include "services/r_Monitors.h"
#include "services/r_base.h"

#include <cmath>

// The sign of fauto only tells where the factor came from: setdesignWidth stores it positive,
// UseWindowsfontScaling negative, and the magnitude is applied here. Zero leaves the automatic
// factor out.
double Tos::gpd(double pixels) const {
  double v = ffontMagnification() * pixels / fcorrect * uiMagnify * userFontMagnification;
  if (fauto != 0) v *= std::fabs(fauto);
  return v;
}

int Tos::gp(double pixels) const { return static_cast<int>(std::nearbyint(gpd(pixels))); }

int Tos::growPixels(int pixels) const { return gp(static_cast<double>(pixels)); }

int Tos::shrinkPixels(int pixels) const {
  return static_cast<int>(std::nearbyint(pixels / ffontMagnification() * fcorrect / uiMagnify));
}

// A positive length that rounds to 0 still gets 1 pixel, so thin lines do not vanish.
int Tos::pixels(double mms) {
  int v = static_cast<int>(std::nearbyint(getppmm() * mms));
  if (v < 1 && mms > 0) v = 1;
  return v;
}

int Tos::fontsize(double height, double fonttypefactor) const {
  return static_cast<int>(
      std::trunc(ffontMagnification() * (fonttypefactor * height) / fcorrect * uiMagnify * userFontMagnification));
}

int Tos::fontsize(double height) const {
  double factor = fontTypeFactor;
  if (ffontname == "Lato" || ffontname == "Tahoma") factor *= 1.05;
  return fontsize(height, factor);
}

int Tos::fontsize() const {
  int v = fontsize(8.0);
  return v < 5 ? 5 : v;
}

// fontsize(height) picks its factor by ffontname, so the name is switched for the call and then
// put back.
int Tos::fontsize(const std::string& name, double height) {
  std::string keep = ffontname;
  setfontname(name);
  int v = fontsize(height);
  setfontname(keep);
  return v;
}

int Tos::ArialFontSize(double height) const { return static_cast<int>(std::trunc(gpd(height))); }

// The value only switches the scaling on or off; the factor comes from the screen, so a width of
// 2560 gives 2560 / 1920 = 1.33.
void Tos::setdesignWidth(int value) { fauto = value > 0 ? Application.screenWidth() / 1920.0 : 0; }

void Tos::UseWindowsfontScaling() {
  // the desktop's scaling is the DPI the primary screen reports (96 when it reports none)
  fauto = -(getdPI(getPrimaryMonitor()) / 96.0);
}
