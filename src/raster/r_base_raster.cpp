// The raster share of the services object: colour fading and rectangle tests.
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

TColor Tos::FadeColour(TColor original, TColor target, double percent) {
  if (target < 0) return clNone;
  percent = std::clamp(percent, 0.0, 100.0);
  auto channel = [percent](int o, int t) {
    double v = o + (t - o) * percent / 100.0;
    return std::min(255, static_cast<int>(std::nearbyint(v)));
  };
  return RGB(channel(GetRValue(original), GetRValue(target)), channel(GetGValue(original), GetGValue(target)),
             channel(GetBValue(original), GetBValue(target)));
}

bool Tos::PtInRect(const TRect& rect, int x, int y) { return rect.contains(x, y); }
