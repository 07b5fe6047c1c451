#include "basemap/r_baseMap4.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_shade.h"
#include "terrain3d/r_geomBase.h"
#include "terrain_fixture.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {
// a view of w × h pixels at 4 pixels a millimetre centred on a point, drawing into bm
struct View {
  Tview v;
  Tbm24 bm;
  View(int w, int h, double cx, double cy, double scale) {
    bm.setsize(w, h);
    bm.fillWhite();
    v.box = TRect{0, 0, w, h};
    v.setppmm(4);
    v.centrex = cx;
    v.centrey = cy;
    v.setscale(scale);
    v.fbm24 = &bm;
    v.canvas = &bm.cv();
  }
  Tbgr at(int x, int y) {
    Tbgr c;
    bm.getPixel(x, y, c);
    return c;
  }
  int count(const std::function<bool(Tbgr)>& f) {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += f(at(x, y));
    return n;
  }
};
bool white(Tbgr c) { return c.blue == 255 && c.green == 255 && c.red == 255; }

// the level of the shading rule before rounding, worked out in full
double unroundedLevel(double gx, double gy, double intensity) {
  double slope = std::atan(std::hypot(gx, gy));
  double shade = slope * 180 / M_PI - 1.5 <= 0 ? 0 : TterLite2::SlopeShade(35, slope, ArcTan(-gx, -gy));
  return 255 - 255 * std::clamp(std::min(60.0, shade / 35 * intensity), 0.0, 100.0) / 100;
}

}  // namespace

class TerDraw : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    softner = 1;
  }
  std::unique_ptr<TterLite2> model(const std::string& name, const std::function<double(double, double)>& f,
                                   double cell = 50) {
    build(name, "terrain50", {writeAsc(name + ".asc", 81, 81, 298000, 698000, cell, f)});
    return std::make_unique<TterLite2>(file(name));
  }
  // hills on four tiles cut from one grid of 50 m posts, with a hole of no data
  std::unique_ptr<TterLite2> holed(const std::string& name) {
    auto f = [](double x, double y) {
      if (std::hypot(x - 299500, y - 699000) < 120) return -9999.0;
      return 200 + 90 * std::sin((x - 298000) / 400) * std::cos((y - 698000) / 300);
    };
    build(name, "terrain50", {writeAsc("a.asc", 41, 81, 298000, 698000, 50, f),
                              writeAsc("b.asc", 41, 81, 300050, 698000, 50, f),
                              writeAsc("c.asc", 41, 21, 298000, 702000, 50, f),
                              writeAsc("d.asc", 41, 21, 300050, 702000, 50, f)});
    return std::make_unique<TterLite2>(file(name));
  }
};

TEST_F(TerDraw, ScaleLimitStepsAndTints) {
  auto m = model("flat.terDb", [](double, double) { return 150.0; });
  TterLiteDraw d(m.get());
  d.withContours = false;
  d.withslope = false;
  d.colourIntensity = 100;
  View far(60, 40, 300000, 700000, 200001);
  d.draw(far.v);
  EXPECT_EQ(far.count(white), 60 * 40);
  View edge(60, 40, 300000, 700000, 200000);
  d.draw(edge.v);
  EXPECT_LT(edge.count(white), 60 * 40);
  // the main map at 1:10000 over a 50 m base cell: 3 + 1 steps, 12.5 m quads
  View map(80, 60, 300000, 700000, 10000);
  map.v.tag = 99;
  d.draw(map.v);
  EXPECT_EQ(d.quad, 12.5);
  Tbgr c = map.at(40, 30);
  Tbgr want = m->colours()->m150;
  EXPECT_NEAR(c.blue, want.blue, 1);
  EXPECT_NEAR(c.green, want.green, 1);
  EXPECT_NEAR(c.red, want.red, 1);
  // a reload gives the model new colours: the drawer reads those
  m->setFname(m->filename());
  EXPECT_EQ(d.colours(), m->colours());
  softner = 5;
  map.v.tag = 0;
  d.draw(map.v);
  EXPECT_DOUBLE_EQ(d.quad, 5 * 50 / 3.0);
  // nothing turned on: nothing drawn
  TterLiteDraw off(m.get());
  off.withContours = off.withslope = false;
  View none(30, 30, 300000, 700000, 10000);
  off.draw(none.v);
  EXPECT_EQ(none.count(white), 900);
}

TEST_F(TerDraw, ShadingDarkensSlopesFacingAwayFromTheLight) {
  // a ridge along north-south: the east flank falls east, the west flank falls west
  auto m = model("ridge.terDb", [](double x, double) { return 300 - 0.4 * std::fabs(x - 300000); });
  TterLiteDraw d(m.get());
  d.withContours = false;
  View v(100, 40, 300000, 700000, 25000);
  d.draw(v.v);
  Tbgr westFlank = v.at(20, 20), eastFlank = v.at(80, 20);
  EXPECT_LT(westFlank.red, 255);
  EXPECT_LT(eastFlank.red, westFlank.red);   // falls east, away from the north-west light
  auto flat = model("level.terDb", [](double, double) { return 80.0; });
  TterLiteDraw e(flat.get());
  e.withContours = false;
  View w(50, 30, 300000, 700000, 25000);
  e.draw(w.v);
  EXPECT_EQ(w.count(white), 50 * 30);
}

TEST_F(TerDraw, QuadsShadeAndTintAsTheirTriangles) {
  // hills in every direction, drawn straight into the target and through the gradient
  // triangles on a patch: the same pixels, contours included, for quads of 1 to 30 pixels,
  // with and without altitude colours, north up and turned, over white and over a map of
  // every shade of each channel. One drawer draws every view in turn, so what it keeps
  // between drawings must not leak into the next one.
  auto m = model("hills.terDb", [](double x, double y) {
    return 200 + 60 * std::sin((x - 298000) / 700) * std::cos((y - 698000) / 450);
  });
  struct Case {
    double scale;
    int tag, colours;
    double rotation;
  } cases[] = {{200000, 0, 0, 0}, {100000, 0, 0, 0}, {60000, 0, 0, 0},  {25000, 0, 0, 0},
               {10000, 99, 0, 0},  {2000, 0, 0, 0},   {25000, 0, 40, 0}, {5000, 99, 70, 0},
               {25000, 0, 0, 30},  {7000, 0, 50, 340}, {10000, 0, 40, 200}};
  TterLiteDraw straight(m.get());
  straight.contourIntensity = 100;
  for (const Case& k : cases) {
    TterLiteDraw triangles(m.get());
    triangles.directQuads = false;
    triangles.contourIntensity = 100;
    straight.colourIntensity = triangles.colourIntensity = k.colours;
    for (bool coloured : {false, true}) {
      View a(90, 70, 300000, 700000, k.scale), b(90, 70, 300000, 700000, k.scale);
      for (View* w : {&a, &b}) {
        w->v.tag = k.tag;
        w->v.rotation = k.rotation;
        if (coloured)
          for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x) {
              const int i = y * 90 + x;
              w->bm.setPixel(x, y, Tbgr{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((7 * i) % 256),
                                        static_cast<uint8_t>(255 - (3 * i) % 256)});
            }
      }
      straight.draw(a.v);
      triangles.draw(b.v);
      int differ = 0, shaded = 0;
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
          Tbgr p = a.at(x, y), q = b.at(x, y);
          shaded += !white(q);
          differ += p.red != q.red || p.green != q.green || p.blue != q.blue;
        }
      EXPECT_GT(shaded, 90 * 70 / 4) << k.scale << " " << k.rotation;
      EXPECT_EQ(differ, 0) << k.scale << " " << k.rotation << " coloured " << coloured;
    }
  }
}

// Turned views, by any angle, shade and tint every pixel once: on a plane every node has the
// same shade, and on level ground the same tint, so the whole view is one colour, with no
// pixel left white between the quads and none shaded or tinted twice where their boxes overlap.
TEST_F(TerDraw, TurnedViewsShadeAndTintEveryPixelOnce) {
  auto plane = model("plane.terDb", [](double x, double y) { return 100 + 0.3 * (x - 298000) - 0.2 * (y - 698000); });
  auto level = model("level.terDb", [](double, double) { return 180.0; });
  struct Case {
    TterLite2* m;
    bool slope;
    int colours;
  } cases[] = {{plane.get(), true, 0}, {level.get(), false, 60}};
  for (const Case& k : cases)
    for (double rotation : {0.0, 30.0, 90.0, 135.0, 180.0, 200.0, 270.0, 340.0})
      for (double scale : {25000.0, 7000.0}) {
        TterLiteDraw d(k.m);
        d.withContours = false;
        d.withslope = k.slope;
        d.colourIntensity = k.colours;
        View v(90, 70, 300000, 700000, scale);
        v.v.rotation = rotation;
        d.draw(v.v);
        const Tbgr first = v.at(0, 0);
        int other = v.count([&](Tbgr c) { return c.red != first.red || c.green != first.green || c.blue != first.blue; });
        EXPECT_FALSE(white(first)) << rotation << " " << scale;
        EXPECT_EQ(other, 0) << rotation << " " << scale << " colours " << k.colours;
      }
}

// The relief of a view turned by a quarter, a half and three quarters is the relief north up,
// turned: each pixel has the colour of the upright view's pixel at the same ground, give or
// take the rounding of the quads' corners to pixels.
TEST_F(TerDraw, TurnedViewsShowTheReliefOfTheUprightView) {
  auto m = model("hills.terDb", [](double x, double y) {
    return 200 + 60 * std::sin((x - 298000) / 700) * std::cos((y - 698000) / 450);
  });
  for (int colours : {0, 40}) {
    TterLiteDraw d(m.get());
    d.withContours = false;
    d.shadeIntensity = 100;
    d.colourIntensity = colours;
    View up(80, 80, 300000, 700000, 10000);
    d.draw(up.v);
    const int shaded = up.count([](Tbgr c) { return c.red < 255; });
    ASSERT_GT(shaded, 80 * 80 / 4);
    for (double rotation : {90.0, 180.0, 270.0}) {
      View t(80, 80, 300000, 700000, 10000);
      t.v.rotation = rotation;
      d.draw(t.v);
      int far = 0, compared = 0;
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
          double wx, wy, ux, uy;
          t.v.worldXY(wx, wy, x + 0.5, y + 0.5);
          up.v.screenXYd(wx, wy, ux, uy);
          const int ix = static_cast<int>(std::floor(ux)), iy = static_cast<int>(std::floor(uy));
          if (ix < 0 || iy < 0 || ix >= 80 || iy >= 80) continue;
          ++compared;
          const Tbgr a = t.at(x, y), b = up.at(ix, iy);
          far += std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)}) > 4;
        }
      EXPECT_GT(compared, 80 * 80 * 9 / 10) << rotation;
      EXPECT_LT(far, compared / 50) << rotation << " colours " << colours;
    }
  }
}

TEST_F(TerDraw, ContourLevelsWidthsAndGreys) {
  auto m = model("c.terDb", [](double, double) { return 1.0; });
  TterLiteDraw d(m.get());
  View v(200, 200, 300000, 700000, 5000);
  d.view = &v.v;
  d.bm8Width = d.bm8Height = 200;
  d.bm8.assign(200 * 200, 0);
  TRect r{0, 0, 200, 200};
  d.withslope = false;   // contours only
  using C = TterLiteDraw::corner;
  // heights 4, 9, 26: levels 10 and 20
  d.doTri(r, false, C{299990, 699990, 4}, C{300010, 699990, 9}, C{300000, 700010, 26});
  int lit = 0;
  for (uint8_t g : d.bm8) lit += g == 80;
  EXPECT_GT(lit, 0);
  // a triangle below sea level draws nothing
  d.bm8.assign(200 * 200, 0);
  d.doTri(r, false, C{299990, 699990, -30}, C{300010, 699990, -5}, C{300000, 700010, -1});
  EXPECT_EQ(std::count(d.bm8.begin(), d.bm8.end(), 0), 200 * 200);
  // from 35 to 105 m: 40 and 60 thin grey 80, 50 and 150 grey 140, 100 white and wide
  d.bm8.assign(200 * 200, 0);
  d.doTri(r, false, C{299995, 699990, 35}, C{300005, 699990, 35}, C{300000, 700010, 105});
  bool has255 = false, has140 = false, has80 = false;
  for (uint8_t g : d.bm8) {
    has255 |= g == 255;
    has140 |= g == 140;
    has80 |= g == 80;
  }
  EXPECT_TRUE(has255 && has140 && has80);
  EXPECT_EQ(d.px(0.12), 1);   // 0.48 pixels round to 0, and a positive length is at least 1
  EXPECT_EQ(d.px(0.5), 2);
}

TEST_F(TerDraw, ContoursBlendIntoTheMapAndGroundWithoutDataKeepsTheBrush) {
  auto m = model("slope.terDb", [](double x, double) { return 20 + 0.05 * (x - 298000); });
  TterLiteDraw d(m.get());
  d.withslope = false;
  d.contourIntensity = 100;
  View v(120, 40, 300000, 700000, 25000);
  d.draw(v.v);
  // contour pixels move toward the contour colour (128: dark red) by their grey's strength
  int reddish = v.count([](Tbgr c) { return c.red > c.green + 20 && c.green == c.blue; });
  EXPECT_GT(reddish, 0);
  auto empty = model("nodata.terDb", [](double, double) { return -9999.0; });
  TterLiteDraw e(empty.get());
  View w(40, 40, 300000, 700000, 25000);
  w.bm.cv().brush.color = clRed;
  w.bm.cv().pen.color = clRed;
  e.draw(w.v);
  Tbgr c = w.at(20, 20);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 0);
}

// The drawing shades each node from the surface's gradient: the shade level it paints is the
// level the model's own slope and bearing give, within one level.
TEST_F(TerDraw, NodeShadesAgreeWithTheModelsSlopeAndBearing) {
  auto m = model("shades.terDb", [](double x, double y) {
    return 200 + 90 * std::sin((x - 298000) / 400) * std::cos((y - 698000) / 300) + 0.01 * (x - 298000);
  });
  TterLiteDraw d(m.get());
  m->StartView(298100, 698100, 301900, 701900);
  auto level = [](double shade) { return Tos::fadeByte(255, 0, std::min(60.0, shade / 35 * 50)); };
  int worst = 0, shaded = 0;
  for (double y = 698100; y < 701900; y += 37.5)
    for (double x = 298100; x < 301900; x += 12.5) {
      double z, shade, zm, slope, bearing;
      ASSERT_TRUE(d.getZ(x, y, z, shade));
      ASSERT_TRUE(m->ViewZ(x, y, zm, slope, bearing));
      EXPECT_EQ(z, zm);
      int a = level(shade), b = level(TterLite2::SlopeShade(35, slope, bearing));
      worst = std::max(worst, std::abs(a - b));
      shaded += b < 255;
    }
  EXPECT_LE(worst, 1);
  EXPECT_GT(shaded, 1000);
}

// A node's shade equals the slope-and-bearing rule worked out in full, on gentle ground that
// is left unshaded without its arc tangents, on both sides of the 1.5 degree limit to the last
// bits, and on steep ground.
TEST_F(TerDraw, NodeShadesEqualTheRuleWorkedOutInFull) {
  auto full = [](double gx, double gy) {
    double slope = std::atan(std::sqrt(gx * gx + gy * gy));
    if (std::fabs(slope) < 1e-6) slope = 0;
    if (slope * 180 / M_PI - 1.5 <= 0) return 0.0;
    return TterLite2::SlopeShade(35, slope, ArcTan(-gx, -gy));
  };
  const double limit = std::tan(1.5 * M_PI / 180);
  std::vector<double> sizes = {0, 1e-9, 0.01, limit * 0.999, limit * 1.001, 0.05, 0.3, 1, 4};
  for (double f = limit * (1 - 2e-6); f <= limit * (1 + 2e-6); f += limit * 1e-7) sizes.push_back(f);
  for (double t = limit; sizes.size() < 80;) sizes.push_back(t = std::nextafter(t, 1.0));
  int shaded = 0, cases = 0;
  for (double size : sizes)
    for (int k = 0; k < 16; ++k) {
      double a = k * M_PI / 8 + 0.1;
      double gx = size * std::cos(a), gy = size * std::sin(a);
      ++cases;
      shaded += full(gx, gy) > 0;
      ASSERT_EQ(TterLiteDraw::shadeOf(gx, gy), full(gx, gy)) << gx << " " << gy;
    }
  EXPECT_GT(shaded, cases / 4);
  EXPECT_LT(shaded, cases * 3 / 4);
}

// The level the drawing paints for a node is the level of the rule worked out in full: over
// gradients of every size and bearing, and a hair either side of each gradient at which the
// rule's level before rounding is a half, where quick arc tangents could round the other way.
TEST_F(TerDraw, NodeLevelsEqualTheLevelsOfTheRuleWorkedOutInFull) {
  int cases = 0, shaded = 0;
  // every case is also worked out as a row of nodes, four at a time and one at a time
  std::map<double, std::vector<double>> rowX, rowY;
  auto check = [&](double gx, double gy, double intensity) {
    ++cases;
    const uint8_t want = shadeLevelInFull(gx, gy, intensity);
    shaded += want < 255;
    ASSERT_EQ(shadeLevel(gx, gy, intensity), want) << gx << " " << gy << " " << intensity;
    rowX[intensity].push_back(gx);
    rowY[intensity].push_back(gy);
  };
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
  for (double intensity : {50.0, 100.0, 7.3, 0.0})
    for (int i = 0; i < 4000; ++i) {
      double a = next() * 2 * M_PI, g = std::pow(10.0, next() * 3.5 - 2.5);
      check(g * std::cos(a), g * std::sin(a), intensity);
    }
  const auto unrounded = unroundedLevel;
  for (double intensity : {50.0, 100.0})
    for (int k = 0; k < 24; ++k) {
      const double a = k * M_PI / 12 + 0.05, ca = std::cos(a), sa = std::sin(a);
      for (double half = 254.5; half > 103; half -= 7) {
        // the gradient whose level is the half: the level falls as the ground steepens
        double lo = 0.02, hi = 1.0;
        if (!(unrounded(lo * ca, lo * sa, intensity) > half && unrounded(hi * ca, hi * sa, intensity) < half)) continue;
        for (int it = 0; it < 200 && lo < hi; ++it) {
          const double mid = (lo + hi) / 2;
          if (mid <= lo || mid >= hi) break;
          (unrounded(mid * ca, mid * sa, intensity) > half ? lo : hi) = mid;
        }
        for (double f : {-1e-9, -1e-12, 0.0, 1e-12, 1e-9}) check(lo * (1 + f) * ca, lo * (1 + f) * sa, intensity);
        check(hi * ca, hi * sa, intensity);
      }
    }
  EXPECT_GT(shaded, cases / 3);
  // gradients no row of terrain has, which the rule still answers
  for (double intensity : {50.0, -20.0})
    for (double g : {1e200, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
      rowX[intensity].push_back(g), rowY[intensity].push_back(0.3);
  for (auto& [intensity, xs] : rowX) {
    const std::vector<double>& ys = rowY[intensity];
    const int n = static_cast<int>(xs.size());
    for (bool wide : {true, false}) {
      std::vector<uint8_t> levels(xs.size());
      // rows of every length up to the whole, so that each node is some time in every place of
      // a group of four and in the part left over
      for (int from = 0, len = 1; from < n; from += len, len = len % 9 + 1)
        shadeLevels(std::min(len, n - from), xs.data() + from, ys.data() + from, intensity, levels.data() + from, wide);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(levels[static_cast<size_t>(i)], shadeLevelInFull(xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], intensity))
            << xs[static_cast<size_t>(i)] << " " << ys[static_cast<size_t>(i)] << " " << intensity << " " << wide;
    }
  }
}

// Nodes on posts are shaded from the posts' millimetres: each level is the rule's for the rates
// the row lookup gives the node, also a hair from a half, where the quick steps could round the
// other way; in rows of 1 to 9 nodes (each node in every place of a group of four and in the
// part left over), and on posts beyond 10 km of height.
TEST_F(TerDraw, LevelsFromThePostsAreTheRulesForTheRowLookupsRates) {
  auto rate = [](int32_t lo, int32_t hi, double cell) { return (hi / 1000.0 - lo / 1000.0) / 2 / cell; };
  // rises east (even, so that a row of posts can rise by half of it a post) and north, mm
  const int32_t rises[][2] = {{2000, 0}, {0, 1500}, {-1234, 877}, {3002, -2501}, {-640, -4099}, {18, 13}, {-2, -1}};
  int cases = 0, nearHalf = 0, len = 1;
  for (double intensity : {50.0, 100.0, 7.3})
    for (const auto& d : rises)
      for (double half = 254.5; half > 103; half -= 9) {
        // the cell size that puts the nodes' level on the half: rates of s × the rises
        const double size = std::hypot(d[0], d[1]);
        double lo = 0.02 / size, hi = 1.0 / size;
        if (!(unroundedLevel(lo * d[0], lo * d[1], intensity) > half && unroundedLevel(hi * d[0], hi * d[1], intensity) < half))
          continue;
        for (int it = 0; it < 200; ++it) {
          const double mid = (lo + hi) / 2;
          if (mid <= lo || mid >= hi) break;
          (unroundedLevel(mid * d[0], mid * d[1], intensity) > half ? lo : hi) = mid;
        }
        for (int32_t base : {150000, -3000, 20000000})
          for (double cell : {1 / (2000 * lo), 1 / (2000 * hi), 1 / (2000 * lo) * (1 + 1e-9)}) {
            len = len % 9 + 1;
            std::vector<int32_t> below(len, base), above(len, base + d[1]), at;
            for (int k = -1; k <= len; ++k) at.push_back(base + k * (d[0] / 2));
            std::vector<uint8_t> levels(len);
            postLevels(below.data(), at.data() + 1, above.data(), len, cell, intensity, levels.data());
            for (int k = 0; k < len; ++k) {
              const double gx = rate(at[k], at[k + 2], cell), gy = rate(below[k], above[k], cell);
              ++cases;
              nearHalf += std::fabs(unroundedLevel(gx, gy, intensity) - half) < 1e-6;
              ASSERT_EQ(levels[k], shadeLevelInFull(gx, gy, intensity))
                  << d[0] << " " << d[1] << " " << cell << " " << intensity << " " << base << " node " << k;
            }
          }
      }
  EXPECT_GT(nearHalf, cases / 2);
}

// The levels of a row of nodes are those of the row lookup's rates, node for node: read along
// the posts, across tiles, beside a hole of no data, along a column of posts that no tile's
// half-open box holds, and past the edges of the data, for nodes on posts and a hair either side
// of them. With the edges, a node on posts is never left to the lookup, and one that has no
// height there has none in the lookup; without them, the levels read from the posts stay the same.
TEST_F(TerDraw, RowLevelsAlongThePostsAreTheRowLookupsLevels) {
  auto m = holed("levels.terDb");
  m->StartView(297800, 697800, 302300, 703200);
  ASSERT_EQ(m->ts.size(), 1u);
  TpostRows rows(*m->ts[0]);
  int fromPosts = 0, bySurface = 0, none = 0, left = 0;
  for (double dx : {50.0, 50 * (1 + 1e-12), 25.0})
    for (double x0 : {297850.0, 297850.0 + 1e-8, 297850.0 - 1e-8})
      for (double y : {697950.0, 698000.0, 698950.0, 699000.0, 699050.0, 701950.0, 702000.0, 702050.0, 699012.5,
                       699000.0 - 1e-8, 702950.0, 703000.0 + 1e-8, 703050.0}) {
        const int n = static_cast<int>(4500 / dx);
        std::vector<double> z(n), gx(n), gy(n);
        std::vector<uint8_t> ok(n), levels(n), postLevels(n), withEdges(n), onlyPosts(n);
        m->ViewRowGradient(x0, y, dx, n, z.data(), gx.data(), gy.data(), ok.data());
        rows.levels(x0, y, dx, n, 50, postLevels.data(), onlyPosts.data(), false);
        rows.levels(x0, y, dx, n, 50, levels.data(), withEdges.data());
        const bool onPosts = dx == 50 && x0 == 297850 && std::fmod(y, 50) == 0;
        for (int i = 0; i < n; ++i) {
          const double x = x0 + i * dx;
          ASSERT_NE(onlyPosts[i], 2);
          if (onlyPosts[i]) {
            ++fromPosts;
            ASSERT_EQ(withEdges[i], 1) << x << " " << y;
            ASSERT_EQ(postLevels[i], levels[i]) << x << " " << y;
          }
          if (withEdges[i] == 0) {
            ASSERT_FALSE(onPosts) << x << " " << y;
            ++left;
            continue;
          }
          if (withEdges[i] == 2) {
            ++none;
            ASSERT_FALSE(ok[i]) << x << " " << y;
            continue;
          }
          bySurface += !onlyPosts[i];
          ASSERT_TRUE(ok[i]) << x << " " << y;
          ASSERT_EQ(levels[i], shadeLevelInFull(gx[i], gy[i], 50)) << x << " " << y;
        }
      }
  EXPECT_GT(fromPosts, 500);
  EXPECT_GT(bySurface, 300);   // the data's edges, the column no box holds, beside the hole
  EXPECT_GT(none, 100);        // beyond the data
  EXPECT_GT(left, 50);         // between posts
}

// The shade alone, north up, is painted as the gradient triangles on a patch paint it: quads of
// one pixel and of a few, some a pixel wide and some two, over tiles, a hole of no data and
// ground beyond the data, onto a map in bands of white (some wider than sixteen pixels) and of
// colours; in a view wider than the data and in one within it, whose rows of one-pixel quads
// mostly all have their levels.
TEST_F(TerDraw, TheShadeAloneIsPaintedAsItsTriangles) {
  auto m = holed("alone.terDb");
  struct Case {
    int w, h;
    double cx, cy;
  } views[] = {{90, 70, 299600, 699100}, {60, 50, 300000, 700300}};
  for (const Case& k : views)
    for (double scale : {200000.0, 130000.0, 100000.0, 25000.0}) {
      TterLiteDraw straight(m.get()), triangles(m.get());
      triangles.directQuads = false;
      for (TterLiteDraw* d : {&straight, &triangles}) {
        d->withContours = false;
        d->shadeIntensity = 80;
      }
      View a(k.w, k.h, k.cx, k.cy, scale), b(k.w, k.h, k.cx, k.cy, scale);
      for (View* w : {&a, &b}) {
        for (int y = 0; y < k.h; ++y)
          for (int x = 0; x < k.w; ++x)
            if (x % 30 >= 20)
              w->bm.setPixel(x, y, Tbgr{static_cast<uint8_t>(3 * x), 200, static_cast<uint8_t>(255 - 2 * y)});
        w->bm.cv().brush.color = clRed;
        w->bm.cv().pen.color = clRed;
      }
      straight.draw(a.v);
      triangles.draw(b.v);
      int differ = 0, red = 0;
      for (int y = 0; y < k.h; ++y)
        for (int x = 0; x < k.w; ++x) {
          Tbgr p = a.at(x, y), q = b.at(x, y);
          red += q.red == 255 && q.green == 0 && q.blue == 0;
          differ += p.red != q.red || p.green != q.green || p.blue != q.blue;
        }
      if (k.w == 90) {
        EXPECT_GT(red, 0) << scale;   // ground without data keeps the brush
      }
      EXPECT_EQ(differ, 0) << k.w << " " << scale;
    }
}

// A row of nodes read along the posts answers as each node looked up on its own: heights and
// rates alike, beside no-data holes, across tiles and past the edge of the data.
TEST_F(TerDraw, RowsAlongThePostsAnswerAsSingleLookups) {
  auto f = [](double x, double y) {
    if (std::hypot(x - 299500, y - 699000) < 120) return -9999.0;
    return 200 + 90 * std::sin((x - 298000) / 400) * std::cos((y - 698000) / 300);
  };
  // c and d share their southern row of posts with a and b, as tiles cut from one grid do
  build("rows.terDb", "terrain50", {writeAsc("a.asc", 41, 81, 298000, 698000, 50, f),
                                    writeAsc("b.asc", 41, 81, 300050, 698000, 50, f),
                                    writeAsc("c.asc", 41, 21, 298000, 702000, 50, f),
                                    writeAsc("d.asc", 41, 21, 300050, 702000, 50, f)});
  TterLite2 m(file("rows.terDb")), single(file("rows.terDb"));
  m.StartView(297800, 697800, 302300, 702200);
  single.StartView(297800, 697800, 302300, 702200);
  // the single lookups ask for every post one by one
  for (auto& s : single.ts) s->shortHeights = false;
  int onPosts = 0, answered = 0;
  for (double dx : {50.0, 25.0})
    for (double y : {697950.0, 698000.0, 698950.0, 699000.0, 699050.0, 701000.0, 701950.0, 702000.0, 702050.0, 699012.5}) {
      const int n = static_cast<int>(4400 / dx);
      const double x0 = 297850;
      std::vector<double> z(n), gx(n), gy(n);
      std::vector<uint8_t> ok(n);
      m.ViewRowGradient(x0, y, dx, n, z.data(), gx.data(), gy.data(), ok.data());
      for (int i = 0; i < n; ++i) {
        double zs, gxs, gys;
        bool oks = single.ViewZgradient(x0 + i * dx, y, zs, gxs, gys);
        ASSERT_EQ(ok[i] != 0, oks) << x0 + i * dx << " " << y;
        if (!oks) continue;
        ++answered;
        onPosts += dx == 50 && std::fmod(y, 50) == 0;
        EXPECT_NEAR(z[i], zs, 1e-6) << x0 + i * dx << " " << y;
        EXPECT_NEAR(gx[i], gxs, 1e-9) << x0 + i * dx << " " << y;
        EXPECT_NEAR(gy[i], gys, 1e-9) << x0 + i * dx << " " << y;
      }
    }
  EXPECT_GT(onPosts, 250);
  EXPECT_GT(answered, 1000);
}

// The base map's terrain layer lives as long as its project; the program's terrain model is
// closed or replaced under it (closing the map page, a new terrain in the set-up). The layer
// paints from the model of now: nothing once it is closed, the new one once replaced.
TEST_F(TerDraw, TheBaseMapTerrainLayerPaintsFromTheProgramsModelOfNow) {
  GBter = model("ridge.terDb", [](double x, double) { return 300 - 0.4 * std::fabs(x - 300000); });
  TbaseMap4 map;
  map.abandon = true;
  TbaseMapSet& layer = *map.getItem(map.add("terrain"));
  layer.setFormat(6);
  auto draw = [&] {
    auto v = std::make_unique<View>(120, 100, 300000, 700000, 25000);
    map.baseMapDraw().setBmr(layer.bmr.get());
    map.baseMapDraw().Draw(v->v);
    return v;
  };
  auto ridge = draw();
  EXPECT_LT(ridge->count(white), 120 * 100);

  // made while the ridge's model still stands, the new model never takes its address
  auto next = model("level.terDb", [](double, double) { return 80.0; });
  GBter.reset();
  EXPECT_EQ(draw()->count(white), 120 * 100);

  GBter = std::move(next);
  auto level = draw();
  EXPECT_EQ(layer.bmr->terLiteDraw->ter, GBter.get());
  EXPECT_EQ(level->at(20, 50).red, level->at(100, 50).red);   // no flank is shaded on level ground
  GBter.reset();
}
