#include "geometry/r_Geom.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "topology_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {
TpolyXyValues shifted(TpolyXyValues p, double dx, double dy) {
  for (auto& r : p)
    for (auto& q : r) q.x += dx, q.y += dy;
  return p;
}
double perimeter(const TpolyXyValues& p) { return theLineMan().linelength(p); }
TpolyXyValues circle(double cx, double cy, double r, int n) {
  Txyvalues ring;
  for (int i = 0; i <= n; ++i) {
    double b = 2 * std::numbers::pi * (n - i) / n;   // anticlockwise in bearing: clockwise ring
    ring.push_back(xyrec{cx + r * std::sin(-b), cy + r * std::cos(-b)});
  }
  ring.back() = ring.front();
  if (ringArea(ring) < 0) std::reverse(ring.begin(), ring.end());
  return TpolyXyValues{ring};
}
}  // namespace

TEST(Overlay, TwoSquaresOverlapping) {
  TTwoPolys tp;
  TpolyXyValues a{cwSquare(0, 0, 10)}, b{cwSquare(5, 5, 10)};
  tp.load(a, b);
  EXPECT_TRUE(tp.intersects());
  EXPECT_FALSE(tp.AinB());
  EXPECT_FALSE(tp.BinA());
  EXPECT_TRUE(tp.cuts());
  TpolyPolyXYvalues polys;
  ASSERT_TRUE(tp.Aonly(polys));
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_NEAR(polysArea(polys), 75, 1e-6);
  ASSERT_TRUE(tp.Bonly(polys));
  EXPECT_NEAR(polysArea(polys), 75, 1e-6);
  ASSERT_TRUE(tp.intersection(polys));
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_NEAR(polysArea(polys), 25, 1e-6);
  TpolyXyValues u;
  ASSERT_TRUE(tp.Union(u));
  EXPECT_NEAR(polyArea(u), 175, 1e-6);
  ASSERT_TRUE(tp.AorAandBonly(polys));
  EXPECT_NEAR(polysArea(polys), 100, 1e-6);
  TpolyPolyXYvalues pa, pb, pab;
  tp.all(pa, pb, pab);
  EXPECT_EQ(pa.size() + pb.size() + pab.size(), 3u);
  // the junctions go into a shape that passes them
  TpolyXyValues again{cwSquare(0, 0, 10)};
  tp.PostCheckVertices(again);
  EXPECT_EQ(again[0].size(), 7u);
  tp.insertVerticesToA = true;
  TpolyXyValues a2{cwSquare(0, 0, 10)};
  tp.load(a2, b);
  EXPECT_EQ(a2[0].size(), 7u);
}

TEST(Overlay, InsideTouchingApartAndGaps) {
  TTwoPolys tp;
  TpolyPolyXYvalues polys;
  TpolyXyValues big{cwSquare(0, 0, 10)}, small{cwSquare(2, 2, 2)};
  tp.load(small, big);   // A inside B
  EXPECT_TRUE(tp.intersects());
  EXPECT_TRUE(tp.AinB());
  EXPECT_FALSE(tp.BinA());
  EXPECT_FALSE(tp.Aonly(polys));
  tp.load(big, small);   // B inside A: A keeps B as a hole
  EXPECT_TRUE(tp.BinA());
  EXPECT_FALSE(tp.AinB());
  ASSERT_TRUE(tp.Aonly(polys));
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].size(), 2u);
  EXPECT_NEAR(polyArea(polys[0]), 96, 1e-6);
  // sharing one side
  TpolyXyValues right{cwRect(10, 0, 20, 10)};
  tp.load(big, right);
  EXPECT_FALSE(tp.intersects());
  EXPECT_TRUE(tp.touches());
  TpolyXyValues u;
  ASSERT_TRUE(tp.Union(u));
  EXPECT_NEAR(polyArea(u), 200, 1e-6);
  EXPECT_EQ(u.size(), 1u);
  // apart
  TpolyXyValues far{cwSquare(100, 100, 5)};
  tp.load(big, far);
  EXPECT_FALSE(tp.intersects() || tp.AinB() || tp.BinA() || tp.touches());
  ASSERT_TRUE(tp.Aonly(polys));
  EXPECT_NEAR(polysArea(polys), 100, 1e-6);
  // two L shapes around a courtyard they do not cover: the courtyard is a gap
  TpolyXyValues la{Txyvalues{{0, 0}, {0, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 0}, {0, 0}}};
  TpolyXyValues lb{Txyvalues{{10, 30}, {30, 30}, {30, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 30}}};
  tp.load(la, lb);
  ASSERT_NE(tp.faces(), nullptr);
  int gaps = 0;
  for (int32_t c : tp.classes()) gaps += c == faceGap;
  EXPECT_EQ(gaps, 1);
  TpolyXyValues filled;
  ASSERT_TRUE(tp.AorGaps(filled));
  EXPECT_NEAR(polyArea(filled), 500 + 100, 1e-6);
  // the gap taken by another polygon stays out
  ASSERT_TRUE(tp.AorGaps(filled, [](double x, double y) { return x > 10 && x < 20 && y > 10 && y < 20; }));
  EXPECT_NEAR(polyArea(filled), 500, 1e-6);
}

TEST(Overlay, LinesAndTheForAMode) {
  TTwoPolys tp;
  TpolyPolyXYvalues polys;
  TpolyXyValues a{cwSquare(0, 0, 10)};
  TpolyXyValues line{Txyvalues{{5, -5}, {5, 15}}};
  tp.load(a, line);
  EXPECT_TRUE(tp.intersects());
  ASSERT_TRUE(tp.Aonly(polys));
  EXPECT_EQ(polys.size(), 2u);
  for (int32_t c : tp.classes()) EXPECT_EQ(c, faceAonly);
  TpolyXyValues piece;
  ASSERT_TRUE(tp.SnapAtoLine(piece, 2, 5, nullptr));
  EXPECT_NEAR(polyArea(piece), 50, 1e-6);
  // for A: B far away ends the load early
  TpolyXyValues farB{cwSquare(1000, 1000, 10)};
  tp.loadForA(a, farB);
  EXPECT_FALSE(tp.intersects());
  EXPECT_FALSE(tp.Aonly(polys));
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0], a);
  TpolyXyValues around{cwSquare(-1000, -1000, 3000)};
  tp.loadForA(a, around);
  EXPECT_TRUE(tp.intersects());
  EXPECT_TRUE(tp.AinB());
  // a large B of which only the pieces near A take part
  TpolyXyValues large{Txyvalues{{5, 5}, {5, 5000}, {5000, 5000}, {5000, 5}, {5, 5}}};
  tp.loadForA(a, large);
  EXPECT_TRUE(tp.intersects());
  // (the network's grid across B's pieces has steps of about a micrometre)
  ASSERT_TRUE(tp.Aonly(polys));
  EXPECT_NEAR(polysArea(polys), 75, 1e-4);
  ASSERT_TRUE(tp.intersection(polys));
  EXPECT_NEAR(polysArea(polys), 25, 1e-4);
}

// The pieces of every overlay add up to its inputs, on shapes that share edges, touch at
// vertices, have holes, nearly collinear edges and slivers below the snapping tolerance,
// at the origin and at national grid coordinates.
TEST(Overlay, AreasOfThePiecesSumToTheInputs) {
  struct Case {
    std::string name;
    TpolyXyValues a, b;
  };
  const std::vector<Case> cases{
      {"overlap", {cwSquare(0, 0, 10)}, {cwSquare(5, 5, 10)}},
      {"shared edge", {cwSquare(0, 0, 10)}, {cwRect(10, 0, 20, 10)}},
      {"part of an edge", {cwSquare(0, 0, 10)}, {cwRect(10, 5, 20, 15)}},
      {"touching vertex", {cwSquare(0, 0, 10)}, {cwSquare(10, 10, 10)}},
      {"B in A's hole", {cwSquare(0, 0, 20), ccwRect(5, 5, 15, 15)}, {cwSquare(8, 8, 4)}},
      {"B over A's hole", {cwSquare(0, 0, 20), ccwRect(5, 5, 15, 15)}, {cwRect(3, 3, 17, 17)}},
      {"holes in both", {cwSquare(0, 0, 20), ccwRect(2, 2, 8, 8)}, {cwSquare(5, 5, 20), ccwRect(12, 12, 18, 18)}},
      {"nearly collinear", {cwSquare(0, 0, 100)},
       {Txyvalues{{99.9999, -10}, {100.0001, 110}, {200, 110}, {200, -10}, {99.9999, -10}}}},
      {"shallow crossing", {cwSquare(0, 0, 100)}, {Txyvalues{{-10, 49.9}, {110, 50.1}, {110, 200}, {-10, 200}, {-10, 49.9}}}},
      {"sliver below tolerance", {cwSquare(0, 0, 100)}, {cwRect(100.0005, 0, 200, 100)}},
      {"repeated vertices", {Txyvalues{{0, 0}, {0, 10}, {0, 10}, {10, 10}, {10, 0}, {10, 0}, {0, 0}}}, {cwSquare(5, 5, 10)}},
      {"zigzag edge shared",
       {Txyvalues{{0, 0}, {0, 10}, {2, 10}, {3, 9}, {4, 10}, {10, 10}, {10, 0}, {0, 0}}},
       {Txyvalues{{0, 10}, {0, 20}, {10, 20}, {10, 10}, {4, 10}, {3, 9}, {2, 10}, {0, 10}}}},
      {"circle over square", circle(10, 10, 7, 64), {cwSquare(0, 0, 10)}},
  };
  for (const double offset : {0.0, 1.0}) {
    const double dx = offset * 300000, dy = offset * 700000;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (offset > 0 ? " at grid coordinates" : ""));
      TpolyXyValues a = shifted(c.a, dx, dy), b = shifted(c.b, dx, dy);
      TTwoPolys tp;
      tp.load(a, b);
      TpolyPolyXYvalues ao, bo, ab;
      tp.all(ao, bo, ab);
      const double areaA = polyArea(a), areaB = polyArea(b);
      // the tidy may move a boundary by its snap; the grid of the network by a step
      const double tolerance = 0.001 * (perimeter(a) + perimeter(b)) + 1e-6;
      EXPECT_NEAR(polysArea(ao) + polysArea(ab), areaA, tolerance);
      EXPECT_NEAR(polysArea(bo) + polysArea(ab), areaB, tolerance);
      for (const auto& p : ao) EXPECT_GT(polyArea(p), 0);
      TpolyXyValues u;
      if (tp.Union(u) && (tp.intersects() || tp.touches())) {
        EXPECT_NEAR(polyArea(u), areaA + areaB - polysArea(ab), tolerance) << "union";
      }
    }
  }
}

TEST(Overlay, BadInputEndsCleanly) {
  TTwoPolys tp;
  TpolyPolyXYvalues polys;
  TpolyXyValues empty, zero{Txyvalues{{0, 0}, {5, 5}, {10, 10}, {0, 0}}};
  TpolyXyValues a{cwSquare(0, 0, 10)};
  tp.load(a, empty);
  EXPECT_TRUE(tp.Aonly(polys));
  tp.load(empty, a);
  EXPECT_FALSE(tp.Aonly(polys));
  tp.load(zero, a);
  EXPECT_FALSE(tp.intersection(polys));
  // a self-crossing ring: a bow tie over a square
  TpolyXyValues bow{Txyvalues{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}};
  tp.load(bow, a);
  EXPECT_NE(tp.faces(), nullptr);
  EXPECT_GE(tp.faces()->size(), 2u);
}

TEST(Overlay, ShapesOfMoreThanAHundredThousandVertices) {
  TTwoPolys tp;
  tp.logging = false;
  TpolyXyValues a = shifted(circle(0, 0, 1000, 120000), 300000, 700000);
  TpolyXyValues b = shifted(TpolyXyValues{cwRect(0, -2000, 2000, 2000)}, 300000, 700000);
  tp.load(a, b);
  TpolyPolyXYvalues ao, bo, ab;
  tp.all(ao, bo, ab);
  EXPECT_NEAR(polysArea(ab), polyArea(a) / 2, 0.01);
  EXPECT_NEAR(polysArea(ao) + polysArea(ab), polyArea(a), 0.01);
}
