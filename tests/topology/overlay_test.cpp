#include "geometry/r_Geom.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "vector/r_Dra.h"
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
TpolyXyValues clockwise(Txyvalues ring) {
  if (ringArea(ring) < 0) std::reverse(ring.begin(), ring.end());
  return TpolyXyValues{ring};
}
// Two neighbours digitised apart along one boundary, at the origin: A to the west with the
// boundary's vertices, B to the east with its own copy of them, each moved up to 2 mm either
// way; the length of the boundary and its vertices follow from the seed.
struct Neighbours {
  TpolyXyValues a, b;
};
Neighbours jitteredNeighbours(uint32_t seed) {
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  const double length = 200 + next() * 800;
  const int vertices = 3 + static_cast<int>(next() * 20);
  Txyvalues edge;
  for (int k = 0; k <= vertices; ++k) edge.push_back(xyrec{(next() - 0.5) * 20, length * k / vertices});
  Txyvalues a{{-300, 0}, {-300, length}};
  for (size_t k = edge.size(); k-- > 0;) a.push_back(edge[k]);
  a.push_back(a.front());
  Txyvalues b;
  for (size_t k = 0; k < edge.size(); ++k) {
    xyrec p = edge[k];
    if (k > 0 && k + 1 < edge.size()) p.x += (next() - 0.5) * 0.004, p.y += (next() - 0.5) * 0.004;
    b.push_back(p);
  }
  b.push_back(xyrec{300, length});
  b.push_back(xyrec{300, 0});
  b.push_back(b.front());
  return Neighbours{clockwise(a), clockwise(b)};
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
  ASSERT_TRUE(tp.BorAandBonly(polys));
  EXPECT_NEAR(polysArea(polys), 100, 1e-6);   // B whole: its own face and the shared one
  EXPECT_EQ(polys.size(), 2u);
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
  // a shape that holds the junctions already, exactly or within the equality tolerance,
  // gains no second copy of them
  tp.PostCheckVertices(a2);
  EXPECT_EQ(a2[0].size(), 7u);
  // (also while the toolkit's point-on-line searches do not prefer vertices, as at the start
  // of a run before any hit test turns that on)
  TlineMan& lm = theLineMan();
  const bool corners = lm.snaptocorners;
  lm.snaptocorners = false;
  TpolyXyValues near{Txyvalues{{0, 0}, {0, 10}, {5, 10 - 1e-7}, {10, 10}, {10, 5 + 1e-7}, {10, 0}, {0, 0}}};
  tp.PostCheckVertices(near);
  lm.snaptocorners = corners;
  EXPECT_EQ(near[0].size(), 7u);
}

// Loaded for A alone: A's parts and box, B as a whole or as one ring, give the same faces as
// the plain load where the overlay is A's business.
TEST(Overlay, LoadsForAGiveAsFacesOfItsOwn) {
  TTwoPolys tp;
  TpolyPolyXYvalues polys;
  TpolyXyValues a{cwSquare(0, 0, 10)}, b{cwSquare(5, 5, 10)};
  tp.loadForA(a, b, 0, 0, 10, 10);
  ASSERT_TRUE(tp.Aonly(polys));
  EXPECT_NEAR(polysArea(polys), 75, 1e-6);
  TpolyXyValues a2{cwSquare(0, 0, 10)};
  tp.loadForA(a2, b[0], 0, 0, 10, 10);
  ASSERT_TRUE(tp.intersection(polys));
  EXPECT_NEAR(polysArea(polys), 25, 1e-6);
  TgobArray list;
  list.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10)});
  list.add(obPolygon, TpolyXyValues{cwSquare(20, 20, 5)});
  Tgob& ga = *list.getItem(0);
  Tgob& gb = *list.getItem(1);
  ga.updateBounds();
  tp.loadForA(ga, gb);   // apart: nothing of B reaches A
  EXPECT_FALSE(tp.intersects());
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
  // an open line far around A encloses nothing: A is not in it
  TpolyXyValues farLine{Txyvalues{{-1000, -1000}, {-1000, 1000}, {1000, 1000}, {1000, -1000}}};
  tp.loadForA(a, farLine);
  EXPECT_FALSE(tp.AinB());
  EXPECT_FALSE(tp.intersects());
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
  // read for A, the flags say what the whole of B does: reaching outside A it is not in A
  struct {
    TpolyXyValues b;
    bool bInA, aInB;
  } flags[] = {{large, false, false},
               {{cwSquare(5, 5, 10)}, false, false},
               {{cwSquare(2, 2, 3)}, true, false},
               {{cwSquare(0, 0, 5)}, true, false},   // inside, touching A's edges
               {around, false, true}};
  for (auto& f : flags) {
    tp.loadForA(a, f.b);
    EXPECT_EQ(tp.BinA(), f.bInA) << f.b[0][0].x << " " << f.b[0][2].x;
    EXPECT_EQ(tp.AinB(), f.aInB) << f.b[0][0].x << " " << f.b[0][2].x;
    TpolyXyValues whole = a;
    tp.load(whole, f.b);
    EXPECT_EQ(tp.BinA(), f.bInA) << "whole " << f.b[0][0].x;
  }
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
      // a crossing 0.3 m from the corner of a 5 km edge stays where it is
      {"crossing near the vertex of a long edge", {cwSquare(0, 0, 5000)}, {cwRect(0.3, -1000, 2000, 1000)}},
      // an edge passing a fraction of a millimetre beside a corner meets it there
      {"edge beside a vertex", {cwSquare(0, 0, 100)},
       clockwise(Txyvalues{{90, 110.0004}, {150, 150}, {110.0004, 90}, {90, 110.0004}})},
      {"edge just inside a vertex", {cwSquare(0, 0, 100)},
       clockwise(Txyvalues{{90, 109.9996}, {150, 150}, {109.9996, 90}, {90, 109.9996}})},
      {"jittered neighbours", jitteredNeighbours(5).a, jitteredNeighbours(5).b},
      {"jittered neighbours, pieces", jitteredNeighbours(1).a, jitteredNeighbours(1).b},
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
  // points that are no number, and coordinates near the end of the doubles, end without a hang
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (double bad : {nan, inf, 1e300}) {
    TpolyXyValues odd{Txyvalues{{0, 0}, {0, bad}, {10, 10}, {10, 0}, {0, 0}}};
    tp.load(odd, a);
    EXPECT_EQ(tp.faces() == nullptr, !std::isfinite(bad));
    tp.load(a, odd);
    EXPECT_EQ(tp.faces() == nullptr, !std::isfinite(bad));
  }
  TpolyXyValues huge{cwSquare(-1e300, -1e300, 1e300)};
  tp.load(huge, a);
  // a square of 2 nm overlaid with its neighbour ends at once
  TpolyXyValues tiny{cwSquare(0, 0, 2e-9)}, tiny2{cwSquare(1e-9, 1e-9, 2e-9)};
  tp.load(tiny, tiny2);
  tp.load(tiny, a);
  // a self-crossing ring: a bow tie over a square
  TpolyXyValues bow{Txyvalues{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}};
  tp.load(bow, a);
  EXPECT_NE(tp.faces(), nullptr);
  EXPECT_GE(tp.faces()->getcount(), 2);
}

// Neighbours digitised apart along boundaries of every shape the seeds give, at national grid
// coordinates: the pieces add up to both, and their union is both, every time.
TEST(Overlay, JitteredNeighboursAtGridCoordinates) {
  int wrong = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    Neighbours n = jitteredNeighbours(seed);
    TpolyXyValues a = shifted(n.a, 300000, 700000), b = shifted(n.b, 300000, 700000);
    TTwoPolys tp;
    tp.logging = false;
    tp.load(a, b);
    TpolyPolyXYvalues ao, bo, ab;
    tp.all(ao, bo, ab);
    TpolyXyValues u;
    const bool united = tp.Union(u);
    const double areaA = polyArea(a), areaB = polyArea(b);
    const bool ok = united && std::fabs(polysArea(ao) + polysArea(ab) - areaA) < 0.5 &&
                    std::fabs(polysArea(bo) + polysArea(ab) - areaB) < 0.5 &&
                    std::fabs(polyArea(u) - (areaA + areaB - polysArea(ab))) < 0.5;
    if (!ok) ++wrong;
    EXPECT_TRUE(ok) << "seed " << seed;
  }
  EXPECT_EQ(wrong, 0);
}

// Pieces that meet at one node only: the outline of the union is walked around each of them
// and never closed across by a chord.
TEST(Overlay, UnionAndGapsWalkTheFacesTheyHold) {
  TTwoPolys tp;
  // B overlaps A's corner and reaches round to lean on A's side, enclosing a courtyard
  TpolyXyValues a{cwSquare(0, 0, 10)};
  TpolyXyValues b = clockwise(Txyvalues{{5, 5}, {5, 20}, {20, 20}, {20, 0}, {10, 0}, {10, 2}, {18, 2}, {18, 18}, {7, 18}, {7, 5}, {5, 5}});
  tp.load(a, b);
  TpolyPolyXYvalues ao, bo, ab;
  tp.all(ao, bo, ab);
  TpolyXyValues u;
  ASSERT_TRUE(tp.Union(u));
  EXPECT_NEAR(polyArea(u), polyArea(a) + polyArea(b) - polysArea(ab), 1e-6);
  // the union's outline is closed and holds the courtyard between A and B as a hole
  for (const auto& ring : u) EXPECT_EQ(ring.front(), ring.back());
  EXPECT_EQ(u.size(), 2u);
  // filling the gaps: A, its gap with B, and nothing of B
  TpolyXyValues filled;
  ASSERT_TRUE(tp.AorGaps(filled));
  double gaps = 0;
  for (size_t f = 0; f < tp.classes().size(); ++f)
    if (tp.classes()[f] == faceGap) gaps += std::fabs(ringArea(tp.faces()->getItem(static_cast<int>(f))->xy[0]));
  EXPECT_GT(gaps, 0);
  EXPECT_NEAR(polyArea(filled), polysArea(ao) + gaps, 1e-6);

  // an island in the other shape's hole: the union is the first piece met along the links,
  // the first shape's, and a hole goes only to an outline larger than it
  TpolyXyValues island{cwSquare(12, 12, 6)};
  TpolyXyValues ring{cwSquare(0, 0, 30), ccwRect(10, 10, 20, 20)};
  tp.load(island, ring);
  ASSERT_TRUE(tp.Union(u));
  ASSERT_EQ(u.size(), 1u);
  EXPECT_NEAR(polyArea(u), 36, 1e-6);
  tp.load(ring, island);
  ASSERT_TRUE(tp.Union(u));
  ASSERT_EQ(u.size(), 2u);
  EXPECT_NEAR(polyArea(u), 800, 1e-6);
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
