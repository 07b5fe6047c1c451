#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_geomBase.h"
#include "vector/r_Dra.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace {

// the wedge plays back under the program's services, whose abort flag it reads
class GroundWedge : public WithServices {};

constexpr double rad = M_PI / 180;

Txyvalues circleRing(double cx, double cy, double radius, int n, double wobble = 0, std::mt19937* rnd = nullptr) {
  Txyvalues ring;
  std::uniform_real_distribution<double> w(1 - wobble, 1 + wobble);
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    double rr = radius * (rnd ? w(*rnd) : 1);
    ring.push_back({cx + rr * std::sin(a), cy + rr * std::cos(a)});
  }
  ring.push_back(ring.front());
  return ring;
}

// the ring with extra points so that no edge is longer than step
Txyvalues densify(const Txyvalues& ring, double step) {
  Txyvalues out;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    double dx = ring[i + 1].x - ring[i].x, dy = ring[i + 1].y - ring[i].y;
    int n = std::max(1, int(std::ceil(std::hypot(dx, dy) / step)));
    for (int k = 0; k < n; ++k) out.push_back({ring[i].x + dx * k / n, ring[i].y + dy * k / n});
  }
  out.push_back(ring.back());
  return out;
}

boxrec ringsBox(const TpolyXyValues& rings) {
  boxrec b{1e300, -1e300, -1e300, 1e300};
  for (const Txyvalues& ring : rings)
    for (const xyrec& p : ring) {
      b.left = std::min(b.left, p.x);
      b.right = std::max(b.right, p.x);
      b.bottom = std::min(b.bottom, p.y);
      b.top = std::max(b.top, p.y);
    }
  return b;
}

// how far a point lies outside a box, 0 inside it
double outsideBox(const boxrec& b, double x, double y) {
  double dx = std::max({b.left - x, 0.0, x - b.right}), dy = std::max({b.bottom - y, 0.0, y - b.top});
  return std::hypot(dx, dy);
}

double distanceToRings(const TpolyXyValues& rings, double x, double y) {
  double best = 1e300;
  for (const Txyvalues& ring : rings)
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      double ax = ring[i].x, ay = ring[i].y, bx = ring[i + 1].x, by = ring[i + 1].y;
      double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      double t = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
  return best;
}

int addObject(TgobArray& list, int type, const TpolyXyValues& rings) {
  int i = list.add(type, rings);
  list.getItem(i)->updateBounds();
  return i;
}

// Plays the wedge back and checks the identity against the rings: every pixel whose world
// point lies two pixel footprints inside them holds the identity, none two footprints out.
void expectIdentityWithinTwoFootprints(Tfov& fov, const TpolyXyValues& rings, int identity, double fovRad,
                                       int64_t* insideCount = nullptr) {
  int64_t inside = 0, failures = 0;
  boxrec box = ringsBox(rings);
  fov.playBack([&](Tfov* s) {
    double d = std::hypot(s->pendingx - s->obX(), s->pendingy - s->obY());
    double across = d * fovRad / s->W();
    double along = 2.5 * d / std::max(s->currentRow, 1);
    double fp = std::max(across, along);
    if (outsideBox(box, s->pendingx, s->pendingy) > 2 * fp) {
      if (!s->isWhite()) ++failures;
      return;
    }
    double dist = distanceToRings(rings, s->pendingx, s->pendingy);
    bool in = inPolygon(rings, s->pendingx, s->pendingy);
    bool has = !s->isWhite() && s->pendingid == identity;
    if (in && dist > 2 * fp) {
      ++inside;
      if (!has) ++failures;
    }
    if (!in && dist > 2 * fp && !s->isWhite()) ++failures;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_GT(inside, 0);
  if (insideCount) *insideCount = inside;
}

}  // namespace

TEST_F(GroundWedge, WorkedFiguresOfTheMapping) {
  Tfov fov;
  // made white at 2000 by 4000; nothing is mapped or played back before init
  EXPECT_EQ(fov.idbm->width(), 2000);
  EXPECT_EQ(fov.idbm->height(), 4000);
  EXPECT_EQ(fov.idbm->rowPt(3999)[3 * 1999], 255);
  int played = 0;
  fov.playBack([&](Tfov*) { ++played; });
  EXPECT_EQ(played, 0);
  fov.init(0, 0, 0, 90, 20000, 2000);
  EXPECT_EQ(fov.W(), 2000);
  EXPECT_EQ(fov.H(), 4000);
  EXPECT_EQ(fov.idbm->width(), 2000);
  EXPECT_EQ(fov.idbm->height(), 4000);
  const boxrec& e = fov.extent();
  EXPECT_NEAR(e.left, -14142.14, 0.01);
  EXPECT_NEAR(e.right, 14142.14, 0.01);
  EXPECT_NEAR(e.bottom, 0, 1e-9);
  EXPECT_NEAR(e.top, 20000, 1e-9);
  double c, r;
  for (auto [x, y] : {std::pair{0.5, 0.3}, {0.0, 0.0}, {-0.7, 0.1}}) {
    fov.bitmapPosition(x, y, c, r);
    EXPECT_NEAR(r, 76.15, 0.005);
  }
  fov.bitmapPosition(0, 20000, c, r);
  EXPECT_NEAR(c, 1000, 1e-9);
  EXPECT_NEAR(r, 4000, 1e-9);
  // near ground gets most rows: the first 100 m take 480 rows, the first 1000 m 1207
  fov.bitmapPosition(0, 100, c, r);
  EXPECT_NEAR(r, 480, 1);
  fov.bitmapPosition(0, 1000, c, r);
  EXPECT_NEAR(r, 1207, 1);
  // a bitmap position and its world point are each other's inverse
  double x, y;
  fov.worldPoint(1234.5, 2345.25, x, y);
  fov.bitmapPosition(x, y, c, r);
  EXPECT_NEAR(c, 1234.5, 1e-9);
  EXPECT_NEAR(r, 2345.25, 1e-9);

  // the no-tree mask: 2.5 m a pixel at 90 degrees, 1.25 m at 30
  EXPECT_EQ(fov.whiteSpace->width(), 4000);
  EXPECT_EQ(fov.whiteSpace->height(), 2000);
  EXPECT_DOUBLE_EQ(fov.whiteMp(), 2.5);
  fov.init(0, 0, 0, 30, 20000, 300);
  EXPECT_EQ(fov.whiteSpace->width(), 2144);
  EXPECT_EQ(fov.whiteSpace->height(), 4000);
  EXPECT_DOUBLE_EQ(fov.whiteMp(), 1.25);
  boxrec far = fov.RangeExtent(40000);
  EXPECT_NEAR(far.top, 40000, 1e-9);
  EXPECT_GT(fov.RangeExtentPlus(40000).top, 40000 + 99);
}

TEST_F(GroundWedge, LookUpsCullingAndWhatIsNotPainted) {
  Tfov fov;
  fov.init(1000, 2000, 0, 90, 20000, 200);
  // behind the observer, and in view over white ground
  EXPECT_EQ(fov.getIndex(1000, 1000), -1);
  EXPECT_EQ(fov.getIndex(1000, 5000), -1);
  EXPECT_TRUE(fov.inView(1500, 2600));
  EXPECT_FALSE(fov.inView(1700, 2600));
  EXPECT_FALSE(fov.inView(1000, 1999));

  TgobArray list;
  int shown = addObject(list, obPolygon, {circleRing(1000, 4000, 300, 24)});
  int hidden = addObject(list, obPolygon, {circleRing(1000, 8000, 300, 24)});
  list.getItem(hidden)->state = gsHidden;
  // covers the whole view with no vertex inside its angle: accepted by the cull, never painted
  int cover = addObject(list, obPolygon,
                        {Txyvalues{{-59000, 1900}, {61000, 1900}, {61000, 52000}, {-59000, 52000}, {-59000, 1900}}});
  int behind = addObject(list, obPolygon, {circleRing(1000, 1000, 100, 12)});
  EXPECT_TRUE(fov.inView(*list.getItem(cover)));
  EXPECT_FALSE(fov.inView(*list.getItem(behind)));
  EXPECT_TRUE(fov.inView(*list.getItem(shown), 2500));
  EXPECT_FALSE(fov.inView(*list.getItem(shown), 1500));
  fov.add(list, 500);
  EXPECT_EQ(fov.getIndex(1000, 4000), 500 + shown);
  EXPECT_EQ(fov.getIndex(1000, 8000), -1);
  EXPECT_EQ(fov.getIndex(1000, 30000), -1);
  std::set<int> ids;
  fov.playBack([&](Tfov* s) {
    if (!s->isWhite()) ids.insert(s->pendingid);
  });
  EXPECT_EQ(ids, std::set<int>{500 + shown});
}

// Whether a point is in view is the exact bearing's answer, however near the view's edges,
// straight behind the eye or straight across it the point lies.
TEST_F(GroundWedge, InViewIsTheExactBearingsAnswerUpToTheEdges) {
  std::mt19937 rnd(5);
  std::uniform_real_distribution<double> u01(0, 1);
  const double views[][2] = {{0, 90}, {37.3, 35}, {179.99, 120}, {359, 0.5}, {90, 359.99}, {200, 360}, {270, 180}};
  int inside = 0, outside = 0;
  for (const auto& v : views) {
    Tfov fov;
    fov.init(1000, 2000, v[0], v[1], 20000, 300);
    const double half = v[1] * (M_PI / 180) / 2, b = v[0] * (M_PI / 180);
    size_t differ = 0;
    auto check = [&](double x, double y) {
      const bool exact = std::fabs(fov.angleOf(x, y)) < half;
      differ += fov.inView(x, y) != exact;
      (exact ? inside : outside)++;
    };
    for (int i = 0; i < 4000; ++i) {
      const double a = u01(rnd) * 2 * M_PI, d = 0.001 + u01(rnd) * 30000;
      check(1000 + d * std::sin(a), 2000 + d * std::cos(a));
    }
    // at each edge, a hair either side, and along the grid's axes through the eye
    for (double edge : {b - half, b + half})
      for (int k = -40; k <= 40; ++k)
        for (double d : {0.5, 700.0, 19000.0}) {
          const double a = edge + k * 1e-9;
          check(1000 + d * std::sin(a), 2000 + d * std::cos(a));
        }
    for (double d : {-5000.0, -1.0, 1.0, 5000.0}) {
      check(1000 + d, 2000);
      check(1000, 2000 + d);
    }
    check(1000, 2000);
    EXPECT_EQ(differ, 0u) << "view " << v[0] << "/" << v[1];
  }
  EXPECT_GT(inside, 5000);
  EXPECT_GT(outside, 5000);
}

TEST_F(GroundWedge, CompartmentIdentityWithinTwoFootprintsOfItsRings) {
  std::mt19937 rnd(31);
  std::uniform_real_distribution<double> u01(0, 1);
  Tfov fov;
  for (int trial = 0; trial < 8; ++trial) {
    double bearing = 360 * u01(rnd), fovDeg = 30 + 90 * u01(rnd);
    const double ox = 350000, oy = 420000;
    fov.init(ox, oy, bearing, fovDeg, 20000, 300);
    double d = 300 + 4000 * u01(rnd), a = (bearing + (u01(rnd) - 0.5) * fovDeg * 0.6) * rad;
    double cx = ox + d * std::sin(a), cy = oy + d * std::cos(a), radius = d * (0.1 + 0.3 * u01(rnd));
    TpolyXyValues rings{densify(circleRing(cx, cy, radius, 40, 0.3, &rnd), 20)};
    if (trial % 2) rings.push_back(densify(circleRing(cx, cy, radius * 0.4, 20), 20));   // a hole
    TgobArray list;
    addObject(list, obPolygon, rings);
    fov.add(list, 7000 + trial);
    expectIdentityWithinTwoFootprints(fov, rings, 7000 + trial, fovDeg * rad);
  }
}

TEST_F(GroundWedge, SurroundingObjectsAreFilledByInversionFromTheObserverOut) {
  Tfov fov;
  const double ox = 500000, oy = 200000;
  fov.init(ox, oy, 30, 60, 20000, 300);
  // a square about the observer: a corner at bearing 45 lies in view, others on both sides
  Txyvalues square{{ox - 500, oy - 500}, {ox - 500, oy + 500}, {ox + 500, oy + 500}, {ox + 500, oy - 500},
                   {ox - 500, oy - 500}};
  TgobArray coarse;
  addObject(coarse, obPolygon, {square});
  fov.add(coarse, 42);
  double c, r;
  fov.bitmapPosition(ox + 500, oy + 500, c, r);
  int cornerCol = int(std::lrint(c)), cornerRow = int(std::lrint(r));
  const uint8_t* p = fov.idbm->rowPt(0);
  EXPECT_EQ(p[2], 42);                       // from row 0, at the observer
  p = fov.idbm->rowPt(cornerRow - 2) + 3 * cornerCol;
  EXPECT_EQ(p[2] | (p[1] << 8) | (p[0] << 16), 42);
  EXPECT_EQ(fov.getIndex(ox + 200, oy + 800), -1);   // past the farthest corner
  // with the boundary sampled finely the fill follows it within two footprints
  fov.clear();
  TgobArray fine;
  TpolyXyValues rings{densify(square, 5)};
  addObject(fine, obPolygon, rings);
  fov.add(fine, 43);
  expectIdentityWithinTwoFootprints(fov, rings, 43, 60 * rad);
}

// Wider than a half turn, an edge between two corners in view may pass behind the observer:
// the object is cut to the wedge, not filled across it between its mapped corners.
TEST_F(GroundWedge, ObjectsAroundTheObserverInAWideWedgeAreCutToIt) {
  Tfov fov;
  const double ox = 500000, oy = 200000;
  for (double fovDeg : {300.0, 359.0}) {
    SCOPED_TRACE(fovDeg);
    fov.init(ox, oy, 0, fovDeg, 20000, 400);
    // a square about the observer with every corner in view, its back edge behind
    TpolyXyValues square{{{ox - 500, oy - 500}, {ox - 500, oy + 500}, {ox + 500, oy + 500}, {ox + 500, oy - 500},
                          {ox - 500, oy - 500}}};
    TgobArray list;
    addObject(list, obPolygon, square);
    fov.add(list, 44);
    expectIdentityWithinTwoFootprints(fov, square, 44, fovDeg * rad);
    // a ring about the observer with a hole ahead, and a field that reaches round behind
    fov.clear();
    TpolyXyValues ringed{circleRing(ox, oy, 3000, 7), circleRing(ox, oy + 1500, 400, 5)};
    TpolyXyValues behind{{{ox - 900, oy - 300}, {ox - 900, oy - 2000}, {ox + 900, oy - 2000}, {ox + 900, oy - 300},
                          {ox - 900, oy - 300}}};
    TgobArray both;
    addObject(both, obPolygon, ringed);
    fov.add(both, 45);
    expectIdentityWithinTwoFootprints(fov, ringed, 45, fovDeg * rad);
    fov.clear();
    TgobArray back;
    addObject(back, obPolygon, behind);
    fov.add(back, 46);
    int64_t inside = 0;
    fov.playBack([&](Tfov* w) {
      const bool in = inPolygon(behind, w->pendingx, w->pendingy);
      if (!w->isWhite()) { EXPECT_TRUE(in || distanceToRings(behind, w->pendingx, w->pendingy) < 20); }
      inside += in && !w->isWhite();
    });
    EXPECT_GT(inside, 0);
  }
}

TEST_F(GroundWedge, NeighboursShareNoPixelAndLeaveNoGap) {
  Tfov fov;
  const double ox = 0, oy = 0;
  fov.init(ox, oy, 0, 60, 20000, 400);
  // two compartments side by side along a slanted boundary; identities that differ in
  // every byte, so that any blend of the two would show
  Txyvalues left{{-600, 800}, {100, 700}, {250, 1600}, {-500, 1700}, {-600, 800}};
  Txyvalues right{{100, 700}, {700, 900}, {650, 1500}, {250, 1600}, {100, 700}};
  TgobArray westList, eastList;
  addObject(westList, obPolygon, {densify(left, 10)});
  addObject(eastList, obPolygon, {densify(right, 10)});
  fov.add(westList, 0x123456);
  fov.add(eastList, 0xEDCBA9);
  TpolyXyValues both{densify(Txyvalues{{-600, 800}, {100, 700}, {700, 900}, {650, 1500}, {250, 1600}, {-500, 1700},
                                       {-600, 800}},
                              10)};
  int64_t gaps = 0, blends = 0, covered = 0;
  boxrec box = ringsBox(both);
  fov.playBack([&](Tfov* s) {
    if (!s->isWhite() && s->pendingid != 0x123456 && s->pendingid != 0xEDCBA9) ++blends;
    if (outsideBox(box, s->pendingx, s->pendingy) > 0) return;
    double d = std::hypot(s->pendingx, s->pendingy);
    double fp = std::max(d * 60 * rad / s->W(), 2.5 * d / std::max(s->currentRow, 1));
    if (inPolygon(both, s->pendingx, s->pendingy) && distanceToRings(both, s->pendingx, s->pendingy) > 2 * fp) {
      ++covered;
      if (s->isWhite()) ++gaps;
    }
  });
  EXPECT_EQ(blends, 0);
  EXPECT_EQ(gaps, 0);
  EXPECT_GT(covered, 1000);
}

TEST_F(GroundWedge, NoTreeMaskCoversTheFirstFiveKilometres) {
  Tfov fov;
  fov.init(100, 100, 90, 90, 20000, 200);
  EXPECT_FALSE(fov.isWhitespace(1100, 100));
  TgobArray list;
  int road = addObject(list, obLine, {Txyvalues{{100, 100}, {12100, 100}}});
  fov.addWhitespace(*list.getItem(road), 10);
  for (double along : {50.0, 1000.0, 4900.0}) EXPECT_TRUE(fov.isWhitespace(100 + along, 100)) << along;
  EXPECT_TRUE(fov.isWhitespace(2100, 103));
  EXPECT_FALSE(fov.isWhitespace(2100, 140));
  for (double along : {5100.0, 9000.0}) EXPECT_FALSE(fov.isWhitespace(100 + along, 100)) << along;
  int pond = addObject(list, obPolygon, {circleRing(3100, 600, 100, 16)});
  fov.addWhitespace(*list.getItem(pond), 0);
  EXPECT_TRUE(fov.isWhitespace(3100, 600));
  int mast = addObject(list, obPoint, {Txyvalues{{2100, -400}}});
  fov.addWhitespace(*list.getItem(mast), 30);
  EXPECT_TRUE(fov.isWhitespace(2100, -420));
  EXPECT_FALSE(fov.isWhitespace(2100, -460));

  // a compartment under the road: its pixels there play back as no-tree ground
  TgobArray woods;
  int wood = 500 + addObject(woods, obPolygon, {circleRing(1100, 100, 200, 24)});
  fov.add(woods, 500);
  int64_t noTree = 0, wooded = 0;
  fov.playBack([&](Tfov* s) {
    if (s->isInWhitespace()) {
      ++noTree;
      EXPECT_TRUE(s->isWhite());
    } else if (!s->isWhite() && s->pendingid == wood) {
      ++wooded;
    }
  });
  EXPECT_GT(noTree, 0);
  EXPECT_GT(wooded, noTree);
  fov.clear();
  EXPECT_FALSE(fov.isWhitespace(1100, 100));
  // a render after this paints only the pond: the road is gone from the mask, whether the
  // mask was cleared or laid out again at the same size
  for (int pass = 0; pass < 2; ++pass) {
    fov.addWhitespace(*list.getItem(pond), 0);
    EXPECT_TRUE(fov.isWhitespace(3100, 600));
    EXPECT_FALSE(fov.isWhitespace(1100, 100)) << pass;
    fov.addWhitespace(*list.getItem(road), 10);
    fov.init(100, 100, 90, 90, 20000, 200);
  }
}

// The white pixels of a column nearer than its hiddenTo are passed over, with hiddenTo moved
// out, back in, to no number or to infinity by the calls in the column itself: the calls come
// in the order and with the positions, identities and no-tree flags of a playback that calls
// every pixel and passes over what that rule says. Columns of every second word of 64 sleep
// for long stretches, the others change every few rows; the width is no multiple of 64.
TEST_F(GroundWedge, PixelsPassedOverByHiddenToAreThoseEveryPixelsPlaybackPasses) {
  Tfov fov;
  const double ox = 1000, oy = 2000;
  fov.init(ox, oy, 20, 70, 20000, 333);
  TgobArray list;
  addObject(list, obPolygon, {circleRing(ox + 400, oy + 1500, 500, 13)});
  addObject(list, obPolygon, {circleRing(ox + 3000, oy + 8000, 2500, 17)});
  addObject(list, obPolygon, {circleRing(ox, oy, 150, 9)});   // about the observer
  fov.add(list, 7);
  int road = addObject(list, obLine, {Txyvalues{{ox - 3000, oy + 900}, {ox + 4000, oy + 1800}}});
  fov.addWhitespace(*list.getItem(road), 12);
  const int32_t W = fov.W(), H = fov.H();
  ASSERT_EQ(W, 333);
  auto rowDistance = [&](int32_t rw) { return fov.range() * std::pow(std::max<double>(rw, 0.1) / H, 2.5); };
  struct Call {
    int32_t col, row, id;
    bool white, noTree;
    double x, y;
    bool operator==(const Call& o) const {
      return col == o.col && row == o.row && white == o.white && noTree == o.noTree && x == o.x && y == o.y &&
             (white || id == o.id);
    }
  };
  // the same moves of hiddenTo, call by call, for both playbacks
  auto move = [&](std::mt19937& g, double& h, int32_t col, int32_t row) {
    const bool sleepy = (col / 64) % 2 == 0;
    const int kind = std::uniform_int_distribution<int>(0, 99)(g);
    const int32_t ahead = row + std::uniform_int_distribution<int32_t>(1, sleepy ? 900 : 6)(g);
    const double there = ahead < H ? rowDistance(ahead) : 1e9;
    if (kind < (sleepy ? 10 : 30)) return;   // left as it is
    if (kind < 60) h = there;
    else if (kind < 70) h = std::nextafter(there, 0.0);
    else if (kind < 80) h = std::nextafter(there, 1e300);
    else if (kind < 86) h = std::numeric_limits<double>::infinity();
    else if (kind < 92) h = std::nan("");
    else h = 0;
  };
  std::vector<double> start(static_cast<size_t>(W));
  {
    std::mt19937 g(11);
    for (double& h : start) {
      const int kind = std::uniform_int_distribution<int>(0, 4)(g);
      h = kind == 0 ? 0 : kind == 1 ? std::nan("") : rowDistance(std::uniform_int_distribution<int32_t>(0, H + 50)(g));
    }
  }
  auto record = [](Tfov* s) {
    return Call{s->currentCol, s->currentRow, s->pendingid, s->isWhite(), s->isInWhitespace(), s->pendingx, s->pendingy};
  };
  // every pixel called, the rule applied here
  std::vector<Call> expected;
  int64_t all = 0;
  bool inOrder = true;
  {
    std::vector<double> h = start;
    std::mt19937 g(5);
    fov.playBack([&](Tfov* s) {
      inOrder = inOrder && s->currentRow * int64_t(W) + s->currentCol == all;
      ++all;
      // no-tree pixels hold an identity: only the white ones are passed over
      if (s->isWhite() && !s->isInWhitespace() && rowDistance(s->currentRow) < h[static_cast<size_t>(s->currentCol)])
        return;
      expected.push_back(record(s));
      move(g, h[static_cast<size_t>(s->currentCol)], s->currentCol, s->currentRow);
    });
  }
  ASSERT_EQ(all, int64_t(W) * H);
  ASSERT_TRUE(inOrder);
  std::vector<Call> got;
  {
    std::vector<double> h = start;
    std::mt19937 g(5);
    fov.playBack([&](Tfov* s) {
      got.push_back(record(s));
      move(g, h[static_cast<size_t>(s->currentCol)], s->currentCol, s->currentRow);
    }, &h);
  }
  int64_t noTree = 0, ids = 0;
  for (const Call& c : expected) {
    noTree += c.noTree;
    ids += !c.white;
  }
  EXPECT_GT(noTree, 0);
  EXPECT_GT(ids, 1000);
  EXPECT_LT(expected.size(), size_t(W) * H / 3);
  ASSERT_EQ(got.size(), expected.size());
  size_t differ = 0;
  for (size_t i = 0; i < got.size(); ++i) differ += !(got[i] == expected[i]);
  EXPECT_EQ(differ, 0u);
}

TEST_F(GroundWedge, BadInputNeitherCrashesNorYieldsNaN) {
  Tfov fov;
  struct Case {
    double fov, range;
    int width;
  };
  for (Case c : {Case{0, 20000, 100}, {-30, 20000, 100}, {360, 20000, 100}, {720, 20000, 100}, {NAN, 20000, 100},
                 {90, 0, 100}, {90, -5, 100}, {90, 20000, 0}, {90, 20000, -7}}) {
    fov.init(0, 0, 0, c.fov, c.range, c.width);
    TgobArray list;
    addObject(list, obPolygon, {Txyvalues{}});
    addObject(list, obPolygon, {Txyvalues{{10, 10}}});
    addObject(list, obPolygon, {Txyvalues{{0, 0}, {100, 500}, {-100, 500}, {0, 0}}});   // a vertex at the observer
    addObject(list, obPolygon, {Txyvalues{{-1e9, 1e9}, {1e9, 1e9}, {1e9, 2e9}, {-1e9, 1e9}}});
    addObject(list, obPolygon, {Txyvalues{{-1e9, -1e9}, {1e9, -1e9}, {1e9, 1e9}, {-1e9, 1e9}, {-1e9, -1e9}}});
    fov.add(list, 0);
    fov.addWhitespace(*list.getItem(3), 5);
    int64_t nans = 0, calls = 0;
    fov.playBack([&](Tfov* s) {
      ++calls;
      if (std::isnan(s->pendingx) || std::isnan(s->pendingy)) ++nans;
    });
    EXPECT_EQ(nans, 0);
    EXPECT_EQ(calls, int64_t(std::max(c.width, 0)) * 2 * std::max(c.width, 0));
    fov.getIndex(0, 0);
    fov.getIndex(1e9, 1e9);
    fov.isWhitespace(0, 1e9);
    boxrec e = fov.extent();
    EXPECT_FALSE(std::isnan(e.left) || std::isnan(e.top));
  }
}

class GroundWedgeAbort : public WithServices {};

TEST_F(GroundWedgeAbort, AbortEndsTheCallsAtTheNextRow) {
  Tfov fov;
  fov.init(0, 0, 0, 90, 20000, 50);
  int lastRow = -1, calls = 0;
  os->setabort(false);
  fov.playBack([&](Tfov* s) {
    ++calls;
    lastRow = s->currentRow;
    if (s->currentRow == 3 && s->currentCol == 10) os->setabort(true);
  });
  EXPECT_EQ(lastRow, 3);
  EXPECT_EQ(calls, 4 * 50);
  os->setabort(false);
}

// A wedge kept from view to view at one width whitens only what it painted; every view's
// pixels, whatever the views before painted (filled rings, objects about the observer filled
// by inversion, objects cut to a wide wedge ray by ray), equal those of a wedge made afresh.
TEST_F(GroundWedge, AWedgeSetUpAgainEqualsAFreshOne) {
  const double ox = 500000, oy = 200000;
  const TpolyXyValues about{{{ox - 500, oy - 500}, {ox - 500, oy + 500}, {ox + 500, oy + 500}, {ox + 500, oy - 500},
                             {ox - 500, oy - 500}}};
  const TpolyXyValues field{circleRing(ox + 2000, oy + 3000, 700, 9)};
  const TpolyXyValues far{circleRing(ox - 4000, oy - 9000, 1500, 11)};
  struct View {
    double bearing, fov;
    std::vector<const TpolyXyValues*> objects;
  };
  const View views[] = {{0, 300, {&about, &far}},      {30, 60, {&about, &field}}, {200, 60, {&far}},
                        {30, 90, {}},                  {45, 20, {&field}},         {180, 359, {&about, &field, &far}},
                        {0, 120, {&field}}};
  auto bytes = [](Tfov& f) {
    std::string s;
    for (int r = 0; r < f.idbm->height(); ++r) s.append(reinterpret_cast<const char*>(f.idbm->rowPt(r)), f.idbm->width() * 3);
    return s;
  };
  auto show = [&](Tfov& f, const View& v) {
    f.init(ox, oy, v.bearing, v.fov, 20000, 200);
    TgobArray list;
    for (const TpolyXyValues* o : v.objects) addObject(list, obPolygon, *o);
    f.add(list, 70);
  };
  Tfov kept;
  // not yet set up, the wedge holds nothing and plays nothing back
  EXPECT_EQ(kept.W(), 0);
  EXPECT_EQ(kept.getIndex(ox, oy + 1000), -1);
  int calls = 0;
  kept.playBack([&](Tfov*) { ++calls; });
  EXPECT_EQ(calls, 0);
  int painted = 0;
  for (const View& v : views) {
    SCOPED_TRACE(v.bearing);
    show(kept, v);
    Tfov fresh;
    show(fresh, v);
    ASSERT_EQ(kept.W(), 200);
    ASSERT_EQ(kept.H(), 400);
    const std::string k = bytes(kept), f = bytes(fresh);
    EXPECT_TRUE(k == f) << "the kept wedge differs from a fresh one at view " << v.bearing << "/" << v.fov;
    painted += std::count(f.begin(), f.end(), char(255)) < static_cast<long>(f.size());
  }
  // the views painted something to be left behind
  EXPECT_GE(painted, 5);
  // at another width the wedge starts white all the same
  kept.init(ox, oy, 0, 60, 20000, 150);
  const std::string k = bytes(kept);
  EXPECT_EQ(kept.H(), 300);
  EXPECT_EQ(std::count(k.begin(), k.end(), char(255)), static_cast<long>(k.size()));
}
