#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "raster/r_BitBase.h"
#include "topology/r_Geom_region.h"
#include "topology_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {
void block(TbitmapMono& m, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) m.setPixel(x, y, true);
}
int64_t regionPixels(const Tregion* r) {
  int64_t n = 0;
  for (const auto& rc : r->rects) n += int64_t(rc.right - rc.left) * (rc.bottom - rc.top);
  return n;
}
}  // namespace

TEST(Regions, MaskScansAndTracedRings) {
  TrgnMake rm;
  TbitmapMono m;
  m.setSize(40, 30);
  block(m, 10, 10, 11, 11);
  HRGN r = rm.MonoToRgn(m);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(rm.cnt, 2);
  EXPECT_EQ(r->box, (TRect{10, 10, 12, 12}));
  TpolyPoints rings;
  ASSERT_TRUE(rm.RgnToXY(r, rings));
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0], (Tpoints{{10, 10}, {11, 10}, {11, 11}, {10, 11}, {10, 10}}));
  // a single pixel: a region of one rectangle and no ring
  TbitmapMono one;
  one.setSize(5, 5);
  one.setPixel(2, 2, true);
  r = rm.MonoToRgn(one);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rects.size(), 1u);
  ASSERT_TRUE(rm.RgnToXY(r, rings));
  EXPECT_TRUE(rings.empty());
  // nothing set: no region; white taken as black: everything but the pixel
  one.setPixel(2, 2, false);
  EXPECT_EQ(rm.MonoToRgn(one), nullptr);
  one.setPixel(2, 2, true);
  rm.whiteAsBlack = true;
  r = rm.MonoToRgn(one);
  EXPECT_EQ(regionPixels(r), 24);
  rm.whiteAsBlack = false;
  // a run reaching the right end of the box ends there
  TbitmapMono wide;
  wide.setSize(20, 3);
  block(wide, 5, 1, 19, 1);
  r = rm.MonoToRgn(2, 0, 12, 2, wide);
  ASSERT_EQ(rm.cnt, 1);
  EXPECT_EQ(rm.yxx[0].x1, 5);
  EXPECT_EQ(rm.yxx[0].x2, 12);
  // more than 2000 runs raise the capacity in steps of 500
  TbitmapMono dots;
  dots.setSize(100, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; x += 2) dots.setPixel(x, y, true);
  r = rm.MonoToRgn(dots);
  EXPECT_EQ(rm.cnt, 2500);
  EXPECT_EQ(rm.limit, 2500);
  EXPECT_EQ(regionPixels(r), 2500);
  int visited = 0;
  rm.ProcessRgn([&](TObject*) { visited += rm.pendingX % 2 == 0 ? 1 : 100; });
  EXPECT_EQ(visited, 2500);
  // the callback is called as it is: an unset one raises at the first pixel
  EXPECT_THROW(rm.ProcessRgn(TNotifyEvent{}), std::bad_function_call);
  auto copy = rm.CopyRgn(r);
  EXPECT_EQ(copy->rects.size(), r->rects.size());
}

TEST(Regions, HolesStaircasesAndWorldPolygons) {
  TrgnMake rm;
  TbitmapMono m;
  m.setSize(60, 60);
  block(m, 10, 10, 40, 40);
  for (int y = 20; y <= 30; ++y)
    for (int x = 20; x <= 30; ++x) m.setPixel(x, y, false);
  // a disc: its edge has single diagonal steps, which the trace must follow
  for (int y = 0; y < 60; ++y)
    for (int x = 45; x < 60; ++x)
      if ((x - 52) * (x - 52) + (y - 50) * (y - 50) <= 36) m.setPixel(x, y, true);
  HRGN r = rm.MonoToRgn(m);
  TpolyPoints rings;
  ASSERT_TRUE(rm.RgnToXY(r, rings));
  ASSERT_EQ(rings.size(), 3u);
  for (const auto& ring : rings) EXPECT_EQ(ring.front(), ring.back());
  Tview view;
  view.box = TRect{0, 0, 60, 60};
  view.setmp(2);
  view.centrex = 300000 + 60;   // national grid metres, 2 m per pixel
  view.centrey = 700000 + 60;
  TpolyPolyXYvalues polys;
  ASSERT_TRUE(rm.RgnToXY(view, r, polys));
  ASSERT_EQ(polys.size(), 2u);
  const TpolyXyValues& framed = polys[0].size() == 2 ? polys[0] : polys[1];
  ASSERT_EQ(framed.size(), 2u);   // the square with its hole
  // pixel centres: the outer ring spans 30 pixels, the hole's ring 12
  EXPECT_NEAR(std::fabs(ringArea(framed[0])), 60.0 * 60.0, 1e-6);
  EXPECT_NEAR(std::fabs(ringArea(framed[1])), 24.0 * 24.0, 1e-6);
  EXPECT_GT(ringArea(framed[0]), 0);
  EXPECT_LT(ringArea(framed[1]), 0);
}

// Masks shaped like a catchment: blobs joined by bands one and two pixels wide, a frame two
// pixels thick, a hole, pixels touching only at a corner and a spur one pixel wide. Taken
// together by the even-odd rule, the traced rings must hold every inner pixel of the mask
// and no pixel outside it; the pixels on the mask's edge lie on the rings themselves.
TEST(Regions, TracedRingsEncloseTheMaskWhateverItsShape) {
  auto disc = [](TbitmapMono& m, int cx, int cy, int r) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) m.setPixel(x, y, true);
  };
  struct Case {
    const char* name;
    std::function<void(TbitmapMono&)> draw;
  };
  std::vector<Case> cases = {
      {"blobs and bands", [&](TbitmapMono& m) {
         disc(m, 15, 15, 8);
         disc(m, 45, 14, 5);
         block(m, 15, 14, 45, 15);   // two pixels wide
         disc(m, 30, 40, 6);
         block(m, 30, 15, 30, 40);   // one pixel wide
       }},
      {"frames three and two pixels thick", [&](TbitmapMono& m) {
         block(m, 5, 5, 40, 7);
         block(m, 5, 38, 40, 40);
         block(m, 5, 5, 7, 40);
         block(m, 38, 5, 40, 40);
         block(m, 45, 5, 60, 6);
         block(m, 45, 59, 60, 60);
         block(m, 45, 5, 46, 60);
         block(m, 59, 5, 60, 60);
       }},
      {"hole and corner neighbours", [&](TbitmapMono& m) {
         block(m, 10, 10, 30, 30);
         block(m, 15, 15, 25, 25);
         for (int y = 17; y <= 23; ++y)
           for (int x = 17; x <= 23; ++x) m.setPixel(x, y, false);
         m.setPixel(31, 31, true);   // touches the square at a corner only
         block(m, 32, 32, 36, 36);
         block(m, 30, 5, 30, 9);     // a spur upward from the top edge
       }},
      {"outline passing its first pixel twice", [&](TbitmapMono& m) {
         // the top-left pixel and its right neighbour are the only link between a block to
         // the right and one below
         block(m, 10, 10, 11, 10);
         block(m, 12, 10, 20, 14);
         block(m, 4, 11, 10, 20);
       }},
  };
  // and masks drawn as a catchment is: discs where lines start, lines two to five pixels
  // wide running between them, from a fixed sequence
  for (uint32_t seed = 1; seed <= 12; ++seed)
    cases.push_back({"random catchment", [&, seed](TbitmapMono& m) {
                       uint32_t state = seed;
                       auto next = [&](int n) {
                         state = state * 134775813u + 1;
                         return static_cast<int>((static_cast<uint64_t>(state) * n) >> 32);
                       };
                       int px = 10 + next(44), py = 10 + next(44);
                       for (int k = 0; k < 6; ++k) {
                         disc(m, px, py, 2 + next(5));
                         const int qx = 6 + next(52), qy = 6 + next(52), w = 1 + next(4);
                         for (int t = 0; t <= 100; ++t) {
                           const int x = px + (qx - px) * t / 100, y = py + (qy - py) * t / 100;
                           block(m, x, y, x + w, y + w);
                         }
                         px = qx, py = qy;
                       }
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TbitmapMono m;
    m.setSize(64, 64);
    c.draw(m);
    TrgnMake rm;
    HRGN r = rm.MonoToRgn(m);
    ASSERT_NE(r, nullptr);
    TpolyPoints rings;
    ASSERT_TRUE(rm.RgnToXY(r, rings));
    ASSERT_FALSE(rings.empty());
    for (const auto& ring : rings) {
      EXPECT_EQ(ring.front(), ring.back());
      double twiceArea = 0;
      for (size_t i = 0; i + 1 < ring.size(); ++i)
        twiceArea += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
      EXPECT_NE(twiceArea, 0) << "a ring that encloses nothing, from " << ring[0].x << "," << ring[0].y;
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        EXPECT_TRUE(m.isWhite(ring[i].x, ring[i].y)) << ring[i].x << "," << ring[i].y;
        // one pixel to the next across an edge
        EXPECT_EQ(std::abs(ring[i + 1].x - ring[i].x) + std::abs(ring[i + 1].y - ring[i].y), 1);
      }
    }
    auto inside = [&](int px, int py) {
      bool in = false;
      for (const auto& ring : rings)
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
          const TPoint& a = ring[i];
          const TPoint& b = ring[i + 1];
          if ((a.y > py) != (b.y > py) && px < a.x + double(py - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
        }
      return in;
    };
    auto set = [&](int x, int y) { return x >= 0 && y >= 0 && x < 64 && y < 64 && m.isWhite(x, y); };
    int inner = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        if (!set(x, y)) {
          EXPECT_FALSE(inside(x, y)) << "outside pixel " << x << "," << y;
          continue;
        }
        bool edge = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) edge = edge || !set(x + dx, y + dy);
        if (edge) continue;
        ++inner;
        EXPECT_TRUE(inside(x, y)) << "inner pixel " << x << "," << y;
      }
    EXPECT_GT(inner, 0);
    // in world coordinates every polygon encloses an area
    Tview view;
    view.box = TRect{0, 0, 64, 64};
    view.setmp(10);
    view.centrex = 300000;
    view.centrey = 700000;
    TpolyPolyXYvalues polys;
    ASSERT_TRUE(rm.RgnToXY(view, r, polys));
    ASSERT_FALSE(polys.empty());
    for (const auto& poly : polys) EXPECT_GT(polyArea(poly), 10.0 * 10.0);
  }
}

TEST(Regions, PolygonRegionsAndClipping) {
  TrgnMake rm;
  const Tpoints square{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  HRGN r = rm.PolyRgn(100, 100, square, TiList{});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(regionPixels(r), 100);
  EXPECT_EQ(r->box, (TRect{10, 10, 20, 20}));
  EXPECT_TRUE(rm.ptInRgn(10, 10));
  EXPECT_FALSE(rm.ptInRgn(20, 15));
  EXPECT_FALSE(rm.ptInRgn(99, 50));   // column maxx lies outside the box
  // two rings fill alternately: the inner one makes a hole
  Tpoints two = square;
  for (const auto& p : Tpoints{{12, 12}, {18, 12}, {18, 18}, {12, 18}}) two.push_back(p);
  r = rm.PolyRgn(0, 0, 99, 99, two, TiList{4, 4});
  EXPECT_EQ(regionPixels(r), 100 - 36);
  // nothing drawn before shows through a later region, not even on column maxx and row
  // maxy, which lie outside its box but are scanned with it
  rm.PolyRgn(0, 0, 99, 99, Tpoints{{25, 25}, {40, 25}, {40, 40}, {25, 40}}, TiList{});
  r = rm.PolyRgn(0, 0, 30, 30, Tpoints{{0, 0}, {5, 0}, {5, 5}, {0, 5}}, TiList{});
  EXPECT_EQ(regionPixels(r), 25);
  // a box reaching left of and above the surface is kept as given; only the surface's
  // pixels are drawn, scanned and answered
  r = rm.PolyRgn(-5, -5, 30, 30, Tpoints{{-3, -3}, {5, -3}, {5, 5}, {-3, 5}}, TiList{});
  EXPECT_EQ(regionPixels(r), 25);
  EXPECT_EQ(rm.box(), (TRect{-5, -5, 30, 30}));
  EXPECT_FALSE(rm.ptInRgn(-1, 2));
  EXPECT_TRUE(rm.ptInRgn(0, 2));
  EXPECT_EQ(rm.PolyRgn(0, 0, -1, -1, Tpoints{{0, 0}, {5, 0}, {5, 5}}, TiList{}), nullptr);
  // clipped to another region: and, difference
  auto clip = rm.CopyRgn(rm.PolyRgn(0, 0, 99, 99, Tpoints{{15, 0}, {99, 0}, {99, 99}, {15, 99}}, TiList{}));
  r = rm.PolyRgn(0, 0, 99, 99, square, TiList{}, clip.get(), 1, 0);
  EXPECT_EQ(regionPixels(r), 50);
  r = rm.PolyRgn(0, 0, 99, 99, square, TiList{}, clip.get(), 4, 0);
  EXPECT_EQ(regionPixels(r), 50);
  EXPECT_TRUE(rm.ptInRgn(14, 15));
  // lines: a 3-pixel pen along a horizontal line
  r = rm.PolyRgn(0, 0, 99, 99, Tpoints{{10, 50}, {30, 50}}, TiList{}, nullptr, 0, 3);
  EXPECT_EQ(r->box.top, 49);
  EXPECT_EQ(r->box.bottom, 52);
  r = rm.PolyRgn(0, 0, 99, 99, Tpoints{{10, 50}, {30, 50}}, TiList{}, nullptr, 0, 1);
  EXPECT_EQ(regionPixels(r), 21);
  // the drawing surface: made anew for a new size, kept (with what is on it) for the same
  rm.refreshBm(40, 30);
  EXPECT_EQ(rm.mono().width(), 40);
  EXPECT_EQ(rm.mono().height(), 30);
  rm.mono().setPixel(3, 4, true);
  TbitmapMono* kept = &rm.mono();
  rm.refreshBm(40, 30);
  EXPECT_EQ(&rm.mono(), kept);
  EXPECT_TRUE(rm.mono().isWhite(3, 4));
  rm.refreshBm(8, 30);
  EXPECT_EQ(rm.mono().width(), 8);
  EXPECT_FALSE(rm.mono().isWhite(3, 4));
  // drawn with a pen, a ring of one point is a polyline of one point: nothing, and no region;
  // a ring of two points beside it is drawn
  EXPECT_EQ(rm.PolyRgn(0, 0, 30, 30, Tpoints{{15, 15}}, TiList{}, nullptr, 0, 3), nullptr);
  r = rm.PolyRgn(0, 0, 30, 30, Tpoints{{15, 15}, {5, 5}, {9, 5}}, TiList{1, 2}, nullptr, 0, 1);
  EXPECT_EQ(regionPixels(r), 5);
}

TEST(TidyLine, StaircasesAndStretches) {
  TTidyLine t;
  TlineMan& lm = theLineMan();
  // a 45 degree staircase of 1 m steps
  Txyvalues stairs;
  for (int i = 0; i < 40; ++i) {
    stairs.push_back(xyrec{double(i), double(i)});
    stairs.push_back(xyrec{double(i + 1), double(i)});
  }
  stairs.push_back(xyrec{40, 40});
  Txyvalues tidy = stairs;
  t.tidy(2.0, tidy);
  EXPECT_LT(tidy.size(), 10u);
  EXPECT_EQ(tidy.front(), stairs.front());
  EXPECT_EQ(tidy.back(), stairs.back());
  for (size_t i = 0; i + 1 < tidy.size(); ++i) {
    double len = Ttrig::getdistance(tidy[i].x, tidy[i].y, tidy[i + 1].x, tidy[i + 1].y);
    EXPECT_GE(len, 2.0);
  }
  EXPECT_NEAR(lm.linelength(tidy), 40 * std::sqrt(2.0), 2);
  // a stretch: vertices before start and after finish stay as they were
  Txyvalues line;
  for (int i = 0; i < 20; ++i) line.push_back(xyrec{double(i), (i % 2) * 0.3});
  Txyvalues part = line;
  t.tidy(0.5, 3, 10, part);
  ASSERT_GE(part.size(), 14u);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(part[i], line[i]);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(part[part.size() - 10 + i], line[10 + i]);
  // a stretch given finish first is extracted from 3 to 10 all the same, and the line is put
  // together as always: vertices 0 to start (10), the stretch, vertices finish (3) to the end
  part = line;
  t.tidy(0.5, 10, 3, part);
  ASSERT_GE(part.size(), 11u + 17u);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(part[i], line[i]);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(part[part.size() - 17 + i], line[3 + i]);
  Txyvalues empty;
  t.tidy(0.5, empty);
  EXPECT_TRUE(empty.empty());

  // screen points: taken into the world by the view, then tidied to four pixels
  Tview view;
  view.box = TRect{0, 0, 100, 100};
  view.setmp(2);
  view.centrex = 300000;
  view.centrey = 700000;
  Tpoints screen;
  for (int i = 0; i < 30; ++i) {
    screen.push_back(TPoint{i, i});
    screen.push_back(TPoint{i + 1, i});
  }
  Txyvalues world{{1, 1}};   // replaced, not added to
  t.tidy(view, world, screen);
  double x0, y0, x1, y1;
  view.worldXY(x0, y0, 0, 0);
  view.worldXY(x1, y1, 30, 29);
  ASSERT_GE(world.size(), 2u);
  EXPECT_LT(world.size(), screen.size() / 4);
  EXPECT_EQ(world.front(), (xyrec{x0, y0}));
  EXPECT_EQ(world.back(), (xyrec{x1, y1}));
  for (size_t i = 0; i + 1 < world.size(); ++i)
    EXPECT_GE(Ttrig::getdistance(world[i].x, world[i].y, world[i + 1].x, world[i + 1].y), 8.0 - 1e-9);
}
