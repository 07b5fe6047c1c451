// The clipper's symbol fills laid from kept stamps, run by run, against stamps drawn afresh and
// laid pixel by pixel.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2.h"
#include "microstyle/r_style2_engine.h"
#include "platform/p_canvas.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_symbol.h"
#include "vector/r_Dra_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// a set of two plain symbols: a solid triangle (100) and a ring with a bar across it (102),
// whose rows have one, two or three stretches of ink
void twoSymbols(TmicroSymbols& set) {
  auto add = [&](int32_t code) -> TsymbolElements& {
    TsymbolElements& sym = *set.symbols[static_cast<size_t>(set.add())];
    sym.code = code;
    return sym;
  };
  auto element = [](TsymbolElements& sym, int32_t type) -> TelementRec& {
    TelementRec& e = *sym.a.emplace_back(std::make_unique<TelementRec>());
    e.obType = type;
    return e;
  };
  TsymbolElements& triangle = add(100);
  element(triangle, elPolygon).xy = {{-80, -90}, {80, -90}, {0, 95}};
  TsymbolElements& ring = add(102);
  TelementRec& circle = element(ring, elCircle);
  circle.radius = 85;
  circle.transparent = true;
  circle.linewidth = 25;
  element(ring, elLine).xy = {{-90, 10}, {90, -10}};
}

// a random ring of 3 to 7 points around a centre, reaching past the raster's edges at times
Txyvalues randomRing(std::mt19937& rng, int w, int h, int bottom) {
  std::uniform_real_distribution<double> cx(-10, w + 10), cy(-10, h + 10), radius(4, 45), turn(0.3, 1.6);
  const double x = cx(rng), y = cy(rng);
  const int n = 3 + static_cast<int>(rng() % 5);
  Txyvalues ring;
  double angle = turn(rng);
  for (int i = 0; i < n; ++i, angle += 6.2832 / n) {
    const double r = radius(rng);
    ring.push_back({x + r * std::cos(angle), bottom - (y + r * std::sin(angle))});
  }
  ring.push_back(ring.front());
  return ring;
}

}  // namespace

// Random polygons (some with a second ring, some past the raster's edges), views whose box
// starts at the raster's corner or inside it, stamp sizes and pitches, every trim, one symbol
// or two mixed evenly or at random, with and without random offsets, and both forms of the
// fill: a clipper that keeps its stamps (across all the cases, so its kept stamps are reused)
// paints what a fresh clipper drawing every stamp afresh and laying it pixel by pixel paints,
// byte for byte.
TEST(SymbolStamps, KeptRunsPaintWhatFreshPixelByPixelStampsPaint) {
  // the clippers draw their symbols from the set of the engine that uses them
  TmicroStyle engine("");
  engine.fsymbols = std::make_unique<TmicroSymbols>("");
  twoSymbols(*engine.fsymbols);
  TpolyClip kept;
  kept.ms = &engine;
  ASSERT_TRUE(kept.keepStamps);
  std::mt19937 rng(11);
  constexpr int W = 90, H = 70;
  int painted = 0, trimmedAway = 0;
  for (int round = 0; round < 400; ++round) {
    Tview view;
    view.box = round % 3 == 0 ? TRect{7, 5, W - 4, H - 3} : TRect{0, 0, W, H};
    view.centrex = (view.box.left + view.box.right) / 2.0;
    view.centrey = (view.box.top + view.box.bottom) / 2.0;
    view.setmp(1);
    view.setppmm(2 + static_cast<int>(rng() % 4));
    // rings in screen pixels, as world points of a view whose world y grows upwards
    TpolyXyValues xy = {randomRing(rng, W, H, view.box.bottom)};
    if (rng() % 4 == 0) xy.push_back(randomRing(rng, W, H, view.box.bottom));
    r_fancyStyle::TFillData fd;
    if (!fd.symbol2) fd.symbol2 = std::make_unique<r_fancyStyle::TSymbolData>();
    fd.symbol->symbolType = 100 + 2 * static_cast<int>(rng() % 2);
    fd.symbol->size = 1 + (rng() % 60) / 10.0;
    fd.symbol->spacing = 1 + (rng() % 70) / 10.0;
    fd.symbol->colour = RGB(0, 0, 160);
    fd.symbol->randomness = rng() % 2 ? 0 : static_cast<int32_t>(rng() % 101);
    fd.symbol2->symbolType = rng() % 3 == 0 ? symNone : 102;
    fd.symbol2->size = 1 + (rng() % 60) / 10.0;
    fd.symbol2->colour = RGB(0, 140, 0);
    fd.symbolMix = rng() % 2 ? 50 : static_cast<int32_t>(rng() % 101);
    fd.squarespacing = rng() % 3 == 0;
    fd.symbolTrim = static_cast<int32_t>(rng() % 3);
    const int form = static_cast<int>(rng() % 3 == 0), option = 20 + static_cast<int>(rng() % 8);
    const int height = 3 + static_cast<int>(rng() % 20), spacing = 3 + static_cast<int>(rng() % 25);
    TpolyClip fresh;
    fresh.ms = &engine;
    fresh.keepStamps = false;
    TDIBSection a(W, H), b(W, H);
    a.fill(clWhite);
    b.fill(clWhite);
    const std::string what = "round " + std::to_string(round) + ", form " + std::to_string(form) + ", trim " +
                             std::to_string(fd.symbolTrim);
    const bool inView = kept.Polygon(view, xy);
    ASSERT_EQ(inView, fresh.Polygon(view, xy)) << what;
    if (!inView) continue;
    if (form == 1) {
      kept.FillWithSymbol(a, option, RGB(160, 0, 0), height, spacing, fd.symbolTrim, &engine);
      fresh.FillWithSymbol(b, option, RGB(160, 0, 0), height, spacing, fd.symbolTrim, &engine);
    } else {
      kept.FillWithSymbol(a, fd);
      fresh.FillWithSymbol(b, fd);
    }
    ASSERT_EQ(0, std::memcmp(a.bits(), b.bits(), a.byteSize())) << what;
    bool any = false;
    for (int y = 0; y < H && !any; ++y)
      for (int x = 0; x < W && !any; ++x) any = b.pixel(x, y) != clWhite;
    painted += any;
    trimmedAway += !any && fd.symbolTrim == 2;
  }
  // the cases are not empty: most fills lay ink, and some trims take every stamp away
  EXPECT_GT(painted, 200);
  EXPECT_GT(trimmedAway, 0);
}
