#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Pixel = std::pair<int, int>;

// every pixel a walk visits, with how often
std::map<Pixel, int> visits(Trgn& rg, bool* result = nullptr) {
  std::map<Pixel, int> seen;
  bool r = rg.execute([&](Trgn* s) { ++seen[{s->pendingx, s->pendingy}]; });
  if (result) *result = r;
  return seen;
}

// The reference: a pixel is in when its centre passes the even-odd crossing test, a centre
// exactly on an edge counting for the region on the edge's right. In doubled integer
// coordinates the centre is (2x + 1, 2y + 1) and no arithmetic is inexact.
bool centreInside(const Tpoints& pts, const TiList& counts, int x, int y) {
  int64_t cx = 2 * int64_t(x) + 1, cy = 2 * int64_t(y) + 1;
  int crossings = 0;
  size_t at = 0;
  for (int n : counts) {
    for (int i = 0; i < n; ++i) {
      TPoint a = pts[at + i], b = pts[at + (i + 1) % n];
      if (a.y > b.y) std::swap(a, b);
      int64_t ya = 2 * int64_t(a.y), yb = 2 * int64_t(b.y), xa = 2 * int64_t(a.x), xb = 2 * int64_t(b.x);
      if (!(ya <= cy && cy < yb)) continue;
      // the crossing lies at or left of the centre
      if (xa * (yb - ya) + (cy - ya) * (xb - xa) <= cx * (yb - ya)) ++crossings;
    }
    at += n;
  }
  return crossings % 2 == 1;
}

Tpoints randomRing(std::mt19937& rnd, int cx, int cy, int radius, int n) {
  std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(0.2, 1.0);
  std::vector<double> a(n);
  for (double& v : a) v = ang(rnd);
  std::sort(a.begin(), a.end());
  Tpoints ring;
  for (double v : a) {
    double rr = rad(rnd) * radius;
    ring.push_back(TPoint{cx + int(std::lround(rr * std::cos(v))), cy + int(std::lround(rr * std::sin(v)))});
  }
  return ring;
}

}  // namespace

TEST(Rasteriser, RectangleRegionLosesRightColumnAndBottomRowUnlessInflated) {
  Trgn rg;
  rg.rectRgn(TRect{10, 20, 13, 22});
  std::vector<Pixel> order;
  EXPECT_TRUE(rg.execute([&](Trgn* s) { order.push_back({s->pendingx, s->pendingy}); }));
  EXPECT_EQ(order, (std::vector<Pixel>{{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}));
  EXPECT_EQ(rg.mode, 0);
  rg.inflate = true;
  EXPECT_EQ(visits(rg).size(), 12u);   // the region stays between walks
  EXPECT_EQ(visits(rg).count({13, 22}), 1u);

  // the polygon of the same rectangle covers the same pixels
  Trgn poly;
  poly.polygonRgn(Tpoints{{10, 20}, {13, 20}, {13, 22}, {10, 22}});
  ASSERT_NE(poly.region(), nullptr);
  EXPECT_EQ(poly.region()->rects, (std::vector<TRect>{TRect{10, 20, 13, 22}}));
}

TEST(Rasteriser, EdgeCasesOfShapesChainsAndPlanes) {
  Trgn rg;
  TRect clip{0, 0, 100, 100};
  rg.setClip(&clip);
  // a polygon wholly outside the clip leaves no region; the plane is still forgotten
  rg.polygonRgn(Tpoints{{200, 200}, {300, 200}, {250, 300}});
  EXPECT_EQ(rg.region(), nullptr);
  rg.usePlane(0, 0, 5, 1, 0, 5, 0, 1, 5);
  bool result = true;
  EXPECT_TRUE(visits(rg, &result).empty());
  EXPECT_FALSE(result);
  rg.rectRgn(TRect{0, 0, 2, 1});
  rg.pendingU = -7;
  rg.execute([&](Trgn* s) { EXPECT_EQ(s->pendingU, -7); });

  // the polyline's chain and its fractions
  Trgn ch;
  ch.polyLine(Tpoints{{0, 0}, {3, 1}, {3, 3}});
  EXPECT_EQ(ch.mode, 1);
  std::vector<Pixel> px;
  std::vector<double> us;
  std::vector<int64_t> counts;
  ch.execute([&](Trgn* s) {
    EXPECT_TRUE(s->doingAline());
    px.push_back({s->pendingx, s->pendingy});
    us.push_back(s->pendingU);
    counts.push_back(s->pendingCnt);
  });
  EXPECT_EQ(px, (std::vector<Pixel>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {3, 2}, {3, 3}}));
  ASSERT_EQ(us.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(us[i], 0.2 * double(i), 1e-12);
    EXPECT_EQ(counts[i], int64_t(i));
  }
  EXPECT_EQ(ch.mode, 0);
  EXPECT_FALSE(ch.doingAline());

  // no points, one point or a flat ring make no region
  for (const Tpoints& ring : {Tpoints{}, Tpoints{{5, 5}}, Tpoints{{0, 0}, {9, 9}}, Tpoints{{0, 3}, {9, 3}, {4, 3}}}) {
    rg.polygonRgn(ring);
    EXPECT_EQ(rg.region(), nullptr);
  }

  // chains of polylines: halves round to even, later segments leave out their first pixel,
  // a zero-length segment gives its pixel only when it comes first; fewer than two pixels
  // are not walked
  struct ChainCase {
    Tpoints line, chain;
    size_t walked;
  };
  for (const ChainCase& c : {ChainCase{{}, {}, 0}, ChainCase{{{5, 5}}, {}, 0}, ChainCase{{{5, 5}, {5, 5}}, {{5, 5}}, 0},
                             ChainCase{{{0, 0}, {2, 0}, {2, 0}, {2, 2}}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 5},
                             ChainCase{{{0, 0}, {4, 2}}, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}, 5},
                             ChainCase{{{3, 3}, {3, 3}, {4, 3}}, {{3, 3}, {4, 3}}, 2},
                             ChainCase{{{0, 0}, {-3, -1}}, {{0, 0}, {-1, 0}, {-2, -1}, {-3, -1}}, 4}}) {
    ch.polyLine(c.line);
    EXPECT_EQ(ch.chain().points(), c.chain);
    EXPECT_EQ(visits(ch).size(), c.walked);
  }

  // a plane through three screen points gives the value at each pixel's whole position
  Trgn pl;
  pl.rectRgn(TRect{50, 7, 51, 8});
  pl.usePlane(0, 0, 0, 100, 0, 100, 0, 100, 0);
  double u = 0;
  pl.execute([&](Trgn* s) { u = s->pendingU; });
  EXPECT_DOUBLE_EQ(u, 50);

  // a handler that fails on its third call ends the walk there, quietly
  Trgn bad;
  bad.rectRgn(TRect{0, 0, 10, 10});
  int calls = 0;
  EXPECT_NO_THROW(bad.execute([&](Trgn*) {
    if (++calls == 3) throw std::runtime_error("broken handler");
  }));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(bad.mode, 0);

  // two rings where the second lies inside the first make a hole
  Trgn holed;
  holed.polygonRgn(Tpoints{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {7, 3}, {7, 7}, {3, 7}}, TiList{4, 4});
  auto seen = visits(holed);
  EXPECT_EQ(seen.size(), 100u - 16u);
  EXPECT_EQ(seen.count({5, 5}), 0u);
  EXPECT_EQ(seen.count({1, 1}), 1u);
}

TEST(Rasteriser, RandomPolygonsWithHolesMatchTheCentreRule) {
  std::mt19937 rnd(12345);
  std::uniform_int_distribution<int> cnt(3, 12), pos(100, 900), rad(20, 400);
  for (int trial = 0; trial < 40; ++trial) {
    Tpoints pts;
    TiList counts;
    int rings = 1 + trial % 3;
    for (int r = 0; r < rings; ++r) {
      int n = cnt(rnd);
      // rings are random and may cross: the even-odd rule decides all the same
      Tpoints ring = randomRing(rnd, pos(rnd), pos(rnd), rad(rnd), n);
      if (trial % 5 == 4) std::shuffle(ring.begin(), ring.end(), rnd);
      pts.insert(pts.end(), ring.begin(), ring.end());
      counts.push_back(n);
    }
    Trgn rg;
    TRect clip{0, 0, 1000, 1000};
    if (trial % 2) rg.setClip(&clip);   // shapes reaching past the clip lose exactly what lies outside
    rg.polygonRgn(pts, counts);
    TRect box = pointsBox(pts.data(), pts.size());
    box = TRect{box.left - 1, box.top - 1, box.right + 2, box.bottom + 2};
    std::vector<int> times(size_t(box.width()) * box.height(), 0);
    int64_t stray = 0;
    rg.execute([&](Trgn* s) {
      if (!box.contains(s->pendingx, s->pendingy)) ++stray;
      else ++times[size_t(s->pendingy - box.top) * box.width() + (s->pendingx - box.left)];
    });
    EXPECT_EQ(stray, 0);
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        bool in = centreInside(pts, counts, x, y) && (trial % 2 == 0 || clip.contains(x, y));
        ASSERT_EQ(times[size_t(y - box.top) * box.width() + (x - box.left)], in ? 1 : 0)
            << "trial " << trial << " pixel " << x << "," << y;
      }
  }
}

TEST(Rasteriser, FanOfTrianglesCoversItsRectangleOnce) {
  std::mt19937 rnd(7);
  const int L = 13, T = 21, R = 613, B = 433;
  // random points on the rectangle's boundary, in order round it, fanned from one inside
  std::uniform_int_distribution<int> ux(L + 1, R - 1), uy(T + 1, B - 1);
  Tpoints boundary;
  auto side = [&](int n, auto make) {
    std::vector<int> v(n);
    for (int& k : v) k = make();
    std::sort(v.begin(), v.end());
    return v;
  };
  boundary.push_back({L, T});
  for (int x : side(15, [&] { return ux(rnd); })) boundary.push_back({x, T});
  boundary.push_back({R, T});
  for (int y : side(15, [&] { return uy(rnd); })) boundary.push_back({R, y});
  boundary.push_back({R, B});
  auto bottom = side(15, [&] { return ux(rnd); });
  for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) boundary.push_back({*it, B});
  boundary.push_back({L, B});
  auto left = side(15, [&] { return uy(rnd); });
  for (auto it = left.rbegin(); it != left.rend(); ++it) boundary.push_back({L, *it});
  TPoint hub{ux(rnd), uy(rnd)};
  std::vector<int> count((R - L) * (B - T), 0);
  Trgn rg;
  for (size_t i = 0; i < boundary.size(); ++i) {
    rg.polygonRgn(Tpoints{hub, boundary[i], boundary[(i + 1) % boundary.size()]});
    rg.execute([&](Trgn* s) {
      ASSERT_TRUE(s->pendingx >= L && s->pendingx < R && s->pendingy >= T && s->pendingy < B);
      ++count[(s->pendingy - T) * (R - L) + (s->pendingx - L)];
    });
  }
  EXPECT_TRUE(std::all_of(count.begin(), count.end(), [](int c) { return c == 1; }));
}

TEST(Rasteriser, RectilinearPolygonsVisitTheirShoelaceArea) {
  std::mt19937 rnd(99);
  for (int trial = 0; trial < 30; ++trial) {
    // a staircase: a monotone run of steps up and back down, all edges axis-parallel
    std::uniform_int_distribution<int> step(1, 40);
    Tpoints ring;
    int x = step(rnd), y = 500;
    ring.push_back({x, y});
    int steps = 3 + trial % 6;
    for (int i = 0; i < steps; ++i) {
      y -= step(rnd);
      ring.push_back({x, y});
      x += step(rnd);
      ring.push_back({x, y});
    }
    int right = x;
    x = right;
    y = 500 + step(rnd);
    ring.push_back({x, y});
    ring.push_back({ring.front().x, y});
    if (trial % 2) std::reverse(ring.begin(), ring.end());
    int64_t twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
      const TPoint& a = ring[i];
      const TPoint& b = ring[(i + 1) % ring.size()];
      twice += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
    }
    Trgn rg;
    rg.polygonRgn(ring);
    std::map<Pixel, int> seen = visits(rg);
    EXPECT_EQ(int64_t(seen.size()), std::abs(twice) / 2) << trial;
    EXPECT_EQ(rg.region()->area(), std::abs(twice) / 2) << trial;
    for (auto& [p, c] : seen) ASSERT_EQ(c, 1);
  }
}

TEST(Rasteriser, PolygonsSharingAnEdgeNeitherShareNorMissPixels) {
  // a square cut along a slanted line: the two halves' pixels make the square exactly once
  Tpoints a{{0, 0}, {50, 0}, {17, 40}, {0, 40}}, b{{50, 0}, {50, 40}, {17, 40}};
  Trgn rg;
  rg.polygonRgn(a);
  auto pa = visits(rg);
  rg.polygonRgn(b);
  auto pb = visits(rg);
  for (auto& [p, c] : pb) EXPECT_EQ(pa.count(p), 0u);
  EXPECT_EQ(pa.size() + pb.size(), 2000u);
}

TEST(Rasteriser, HugeShapesAreClippedBeforeTheyCostAnything) {
  Trgn rg;
  TRect clip{0, 0, 64, 48};
  rg.setClip(&clip);
  // a triangle millions of pixels across, and vertices near the ends of the integer range
  rg.polygonRgn(Tpoints{{-3000000, -1000000}, {3000000, -1000000}, {0, 3000000}});
  auto seen = visits(rg);
  EXPECT_EQ(seen.size(), 64u * 48u);
  rg.polygonRgn(Tpoints{{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                        {-2000000000, 2000000000}});
  EXPECT_EQ(visits(rg).size(), 64u * 48u);
  EXPECT_EQ(rg.boundingBox(), clip);

  // a line from far outside across the clip: only its pixels inside are walked, with their
  // places in the whole chain
  rg.polyLine(Tpoints{{-2000000000, 10}, {2000000000, 10}});
  int64_t calls = 0, firstCnt = -1;
  double firstU = -1;
  rg.execute([&](Trgn* s) {
    if (calls++ == 0) {
      firstCnt = s->pendingCnt;
      firstU = s->pendingU;
    }
    EXPECT_EQ(s->pendingy, 10);
  });
  EXPECT_EQ(calls, 64);
  EXPECT_EQ(firstCnt, 2000000000);
  EXPECT_NEAR(firstU, 0.5, 1e-9);

  // an empty clip leaves nothing
  TRect none{5, 5, 5, 9};
  rg.setClip(&none);
  rg.rectRgn(TRect{0, 0, 10, 10});
  EXPECT_EQ(rg.region(), nullptr);
}

TEST(Rasteriser, NearestTriangleWinsWhateverTheDrawingOrder) {
  const int W = 160, H = 120;
  std::mt19937 rnd(2024);
  std::uniform_int_distribution<int> px(-20, W + 20), py(-20, H + 20);
  std::uniform_real_distribution<double> depth(10, 1000);
  struct Tri {
    Tpoints p;
    double d[3];
  };
  std::vector<Tri> tris(200);
  for (Tri& t : tris) {
    t.p = {{px(rnd), py(rnd)}, {px(rnd), py(rnd)}, {px(rnd), py(rnd)}};
    for (double& v : t.d) v = depth(rnd);
  }
  // brute force: the nearest triangle at each pixel, by the same plane values
  std::vector<int> expected(W * H, -1);
  std::vector<double> best(W * H, 1e300);
  for (int i = 0; i < int(tris.size()); ++i) {
    const Tri& t = tris[i];
    TplaneBasic plane;
    plane.init(t.p[0].x, t.p[0].y, t.d[0], t.p[1].x, t.p[1].y, t.d[1], t.p[2].x, t.p[2].y, t.d[2]);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (!centreInside(t.p, TiList{3}, x, y)) continue;
        double z = plane.z(x, y);
        if (z < best[y * W + x]) {
          best[y * W + x] = z;
          expected[y * W + x] = i;
        }
      }
  }
  std::vector<int> order(tris.size());
  for (int i = 0; i < int(order.size()); ++i) order[i] = i;
  Tdepth8 zbuf;
  Tdepth4 ids;
  Trgn rg;
  TRect clip{0, 0, W, H};
  rg.setClip(&clip);
  for (int pass = 0; pass < 4; ++pass) {
    std::shuffle(order.begin(), order.end(), rnd);
    zbuf.setSize(W, H);
    ids.setSize(W, H);
    for (int i : order) {
      const Tri& t = tris[i];
      rg.polygonRgn(t.p);
      rg.usePlane(t.p[0].x, t.p[0].y, t.d[0], t.p[1].x, t.p[1].y, t.d[1], t.p[2].x, t.p[2].y, t.d[2]);
      rg.execute([&](Trgn* s) {
        if (!zbuf.inView(s->pendingx, s->pendingy)) return;
        if (s->pendingU < zbuf.getitem(s->pendingx, s->pendingy)) {
          zbuf.setitem(s->pendingx, s->pendingy, s->pendingU);
          ids.setitemi(s->pendingx, s->pendingy, i);
        }
      });
    }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(ids.getitemi(x, y), expected[y * W + x]) << x << "," << y;
  }
}

TEST(Rasteriser, CanvasPathsAndMaskPixels) {
  TDIBSection dib(50, 50);
  TCanvas& cv = dib.canvas();
  cv.beginPath();
  Tpoints sq{{5, 5}, {25, 5}, {25, 15}, {5, 15}};
  cv.polygon(sq.data(), 4);
  cv.endPath();
  Trgn rg;
  rg.pathRgn(cv);
  EXPECT_FALSE(cv.hasPath());   // the path is used up
  ASSERT_NE(rg.region(), nullptr);
  EXPECT_EQ(rg.region()->rects, (std::vector<TRect>{TRect{5, 5, 25, 15}}));

  // the white pixels of a mask, placed on the screen and clipped
  TbitmapMono mono;
  mono.setSize(8, 4);
  mono.setPixel(1, 1, true);
  mono.setPixel(6, 3, true);
  mono.setPixel(7, 0, true);
  TRect clip{0, 0, 106, 1000};
  rg.setClip(&clip);
  rg.bitRgn(100, 200, &mono);
  EXPECT_EQ(rg.mode, 2);
  auto seen = visits(rg);
  EXPECT_EQ(seen, (std::map<Pixel, int>{{{101, 201}, 1}}));
  EXPECT_EQ(rg.mode, 0);   // every walk returns to the region

  // evenly spaced pixels of a straight line, and the several chains of one polyline
  rg.setClip(nullptr);
  rg.line(0, 0, 4, 2);
  EXPECT_EQ(rg.chain().points(), (Tpoints{{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}}));
  rg.polyLine(Tpoints{{0, 0}, {2, 0}, {9, 9}, {9, 7}}, TiList{2, 2});
  EXPECT_EQ(rg.mode, 3);
  std::vector<double> us;
  rg.execute([&](Trgn* s) { us.push_back(s->pendingU); });
  EXPECT_EQ(us, (std::vector<double>{0, 0.5, 1, 0, 0.5, 1}));
  // each run of points is its own chain, a run of one point an empty one
  rg.polyLine(Tpoints{{0, 0}, {2, 0}, {9, 9}, {9, 7}}, TiList{1, 3});
  ASSERT_EQ(rg.chains().size(), 2u);
  const auto twoRuns = visits(rg);
  rg.polyLine(Tpoints{{2, 0}, {9, 9}, {9, 7}});
  EXPECT_EQ(twoRuns, visits(rg));
  // a ring of one point adds nothing to the region of the others
  rg.polygonRgn(Tpoints{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}}, TiList{4, 1});
  EXPECT_EQ(visits(rg).size(), 16u);
}

TEST(Rasteriser, LineRegionsWalkChainsAndThickLines) {
  TlineRgn lr;
  lr.polyLine(Tpoints{{0, 0}, {3, 0}});
  std::vector<double> us;
  EXPECT_FALSE(lr.execute([&](TlineRgn* s) { us.push_back(s->pendingU); }));
  EXPECT_EQ(us, (std::vector<double>{0, 0.25, 0.5, 0.75}));
  us.clear();
  lr.execute([&](TlineRgn* s) { us.push_back(s->pendingU); });
  EXPECT_TRUE(us.empty());   // the chains walked are gone

  lr.polyLine(Tpoints{{10, 10}, {30, 10}}, 5);
  std::map<Pixel, int> seen;
  lr.execute([&](TlineRgn* s) { ++seen[{s->pendingx, s->pendingy}]; });
  EXPECT_EQ(seen.count({20, 10}), 1u);
  EXPECT_EQ(seen.count({20, 12}), 1u);
  EXPECT_EQ(seen.count({20, 14}), 0u);
  EXPECT_EQ(seen.count({20, 7}), 0u);
  // a thick line's mask is no chain: a second walk visits the same pixels again
  std::map<Pixel, int> again;
  lr.execute([&](TlineRgn* s) { ++again[{s->pendingx, s->pendingy}]; });
  EXPECT_FALSE(again.empty());
  EXPECT_EQ(again, seen);

  // a chain outside the clip rectangle is skipped pixel by pixel
  TRect clip{0, 0, 2, 10};
  lr.setClip(&clip);
  lr.polyLine(Tpoints{{0, 0}, {3, 0}});
  std::vector<int> xs;
  lr.execute([&](TlineRgn* s) { xs.push_back(s->pendingx); });
  EXPECT_EQ(xs, (std::vector<int>{0, 1}));
  lr.setClip(nullptr);
  lr.polyLine(Tpoints{{0, 0}, {3, 0}});
  xs.clear();
  lr.execute([&](TlineRgn* s) { xs.push_back(s->pendingx); });
  EXPECT_EQ(xs, (std::vector<int>{0, 1, 2, 3}));
}

// Orientation over the closed ring (the closing pair counted), and region membership.
TEST(Rasteriser, ClosedRingOrientationAndRegionMembership) {
  // screen rows grow downwards: this ring runs clockwise on the screen, its sum negative
  EXPECT_TRUE(Trgn::clockwise(Tpoints{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_FALSE(Trgn::clockwise(Tpoints{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  // the closing pair decides an open triangle: without it the sum would be 0
  EXPECT_TRUE(Trgn::clockwise(Tpoints{{0, 0}, {4, 0}, {4, 4}}));
  Trgn rg;
  rg.rectRgn(TRect{10, 20, 13, 22});
  ASSERT_NE(rg.region(), nullptr);
  EXPECT_TRUE(rg.region()->contains(10, 20));
  EXPECT_TRUE(rg.region()->contains(12, 21));
  EXPECT_FALSE(rg.region()->contains(13, 21));   // the right column is outside
  EXPECT_FALSE(rg.region()->contains(12, 22));   // and the bottom row
}
