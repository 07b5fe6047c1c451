// The set operations behind the area tools: erasing, painting over, cutting, buffer cuts,
// joining and snapping one polygon onto another, with their report lists; areas checked
// against the GEOS library where it is installed.
#include "../topology/topology_support.h"
#include "geometry/r_Geom.h"
#include "mapview/r_PolyClip2.h"
#include "mapview/r_snap.h"
#include "topology/r_Geom_overlay.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#ifdef SILVANTA_HAVE_GEOS
#include "geos_support.h"
#endif

#include <algorithm>
#include <tuple>
#include <cmath>

namespace {
// the toolkits stand on the services object, as in the program
class PolyAdd2 : public ::testing::Test {
protected:
  void SetUp() override { os = std::make_unique<Tos>(); }
  void TearDown() override { finalizeServices(); }
};
using SnapPoly = PolyAdd2;
using PolyAdd2AgainstGeos = PolyAdd2;

int addPoly(TgobArray& g, const TpolyXyValues& rings, uint32_t uid) {
  const int k = g.add(obPolygon, rings);
  Tgob* o = g.getItem(k);
  o->uid = uid;
  o->fid = "c" + std::to_string(uid);
  o->updateBounds();
  return k;
}
double totalArea(TgobArray& g) {
  double a = 0;
  for (int i = 0; i < g.getcount(); ++i) a += polyArea(g.getItem(i)->xy);
  return a;
}
// every polygon's area less the deleted ones'
double areaLeft(TgobArray& g, const TiList& deleted) {
  double a = 0;
  for (int i = 0; i < g.getcount(); ++i)
    if (std::find(deleted.begin(), deleted.end(), i) == deleted.end()) a += polyArea(g.getItem(i)->xy);
  return a;
}
}  // namespace

TEST_F(PolyAdd2, EraseInsideMakesAHoleAndCoveringListsTheDeletion) {
  TgobArray g;
  addPoly(g, {cwRect(0, 0, 100, 100)}, 7);
  addPoly(g, {cwRect(200, 0, 210, 10)}, 8);
  TpolyAdd2 pa;
  pa.implementDelete = false;
  EXPECT_TRUE(pa.Erase(g, {cwRect(20, 20, 40, 40)}));
  ASSERT_EQ(g.getItem(0)->xy.size(), 2u);
  EXPECT_NEAR(polyArea(g.getItem(0)->xy), 10000 - 400, 1e-9);
  EXPECT_EQ(pa.modifiedPolys, TiList{0});
  EXPECT_TRUE(pa.newPolys.empty());
  ASSERT_NE(pa.beforeCopy(7), nullptr);
  EXPECT_EQ(pa.beforeCopy(7)->xy.size(), 1u);
  EXPECT_EQ(pa.beforeCopy(7)->fid, "c7");
  // a shape over the small one: listed, not removed
  EXPECT_TRUE(pa.Erase(g, {cwRect(190, -5, 220, 20)}));
  EXPECT_EQ(pa.deletedPolys, TiList{1});
  EXPECT_EQ(g.getcount(), 2);
  // removed when asked, after the scan
  pa.implementDelete = true;
  EXPECT_TRUE(pa.Erase(g, {cwRect(190, -5, 220, 20)}));
  EXPECT_EQ(g.getcount(), 1);
  EXPECT_FALSE(pa.Erase(g, {cwRect(500, 500, 600, 600)}));
  TgobArray empty;
  EXPECT_FALSE(pa.Erase(empty, {cwRect(0, 0, 1, 1)}));
}

TEST_F(PolyAdd2, AfterAPaintOverAnEraseLeavesTouchedPolygonsAndBeforeCopiesAsTheyWere) {
  TgobArray g;
  addPoly(g, {cwRect(0, 0, 100, 100)}, 1);
  addPoly(g, {cwRect(300, 0, 400, 100)}, 2);
  TpolyAdd2 pa;
  pa.implementDelete = false;
  pa.AddOverwrite(g, {cwRect(320, 20, 340, 40)});
  const TpolyXyValues before = g.getItem(0)->xy;
  // touching along an edge only: nothing changes
  EXPECT_FALSE(pa.Erase(g, {cwRect(100, 20, 150, 60)}));
  EXPECT_EQ(g.getItem(0)->xy, before);
  ASSERT_TRUE(pa.Erase(g, {cwRect(80, 20, 150, 60)}));
  ASSERT_NE(pa.beforeCopy(1), nullptr);
  EXPECT_EQ(pa.beforeCopy(1)->xy, before);
}

TEST_F(PolyAdd2, EraseAStripSplitsAndTheNewPartInheritsWithItsParent) {
  TgobArray g;
  addPoly(g, {cwRect(412000, 156000, 412100, 156100)}, 3);
  g.getItem(0)->fcaption = "oak";
  TpolyAdd2 pa;
  pa.implementDelete = false;
  const TpolyXyValues strip{cwRect(412040, 155990, 412050, 156110)};
  ASSERT_TRUE(pa.Erase(g, strip));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(pa.modifiedPolys, TiList{0});
  ASSERT_EQ(pa.newPolys.size(), 1u);
  EXPECT_EQ(pa.newPolys[0].x, 1);
  EXPECT_EQ(pa.newPolys[0].y, 0);
  EXPECT_EQ(g.getItem(1)->fcaption, "oak");
  EXPECT_EQ(g.getItem(1)->uid, 3u);
  // an erase takes away exactly the overlap
  EXPECT_NEAR(totalArea(g), 10000 - 1000, 1e-6);
}

TEST_F(PolyAdd2, PaintingInsideOnePolygonMakesACompartmentOfItsKind) {
  TgobArray g;
  addPoly(g, {cwRect(0, 0, 100, 100)}, 1);
  addPoly(g, {cwRect(100, 0, 200, 100)}, 2);
  g.getItem(0)->fcaption = "ash";
  TpolyAdd2 pa;
  pa.AddOverwrite(g, {cwRect(10, 10, 30, 30)});
  ASSERT_EQ(g.getcount(), 3);
  ASSERT_EQ(pa.newPolys.size(), 1u);
  EXPECT_EQ(pa.newPolys[0].y, 0);
  EXPECT_EQ(g.getItem(2)->fcaption, "ash");
  EXPECT_NEAR(totalArea(g), 20000, 1e-6);
  // across both: parent -1, both shrink, nothing overlaps afterwards
  pa.AddOverwrite(g, {cwRect(90, 40, 110, 60)});
  ASSERT_EQ(pa.newPolys.size(), 1u);
  EXPECT_EQ(pa.newPolys[0].y, -1);
  EXPECT_EQ(pa.modifiedPolys.size(), 2u);
  EXPECT_NEAR(totalArea(g), 20000, 1e-6);
  // over a polygon wholly: listed as deleted and never removed
  pa.AddOverwrite(g, {cwRect(-10, -10, 40, 40)});
  EXPECT_NE(std::find(pa.deletedPolys.begin(), pa.deletedPolys.end(), 2), pa.deletedPolys.end());
  EXPECT_EQ(g.getcount(), 5);
  EXPECT_NEAR(areaLeft(g, pa.deletedPolys), 20000 + 50 * 50 - 40 * 40, 1e-6);
}

// Painting inside one polygon with a stroke reaching into its neighbour: only the part inside
// is added, and the neighbours (a polygon and a line on the shared edge) gain a vertex at each
// node of the new boundary, listed as changed with their rings as they were.
TEST_F(PolyAdd2, PaintingInsideOnePolygonKeepsItsNeighboursJoined) {
  TgobArray g;
  addPoly(g, {cwRect(0, 0, 100, 100)}, 1);
  addPoly(g, {cwRect(100, 0, 200, 100)}, 2);
  const int line = g.add(obLine, TpolyXyValues{Txyvalues{{100, -50}, {100, 150}}});
  g.getItem(line)->uid = 3;
  g.getItem(line)->updateBounds();
  g.getItem(0)->fcaption = "oak";
  const size_t bVertices = g.getItem(1)->xy[0].size();
  TpolyAdd2 pa;
  pa.AddOverwrite(nullptr, g, 0, {cwRect(80, 40, 120, 60)});
  ASSERT_EQ(g.getcount(), 4);
  ASSERT_EQ(pa.newPolys.size(), 1u);
  EXPECT_EQ(pa.newPolys[0].y, 0);
  EXPECT_EQ(g.getItem(3)->fcaption, "oak");
  EXPECT_NEAR(polyArea(g.getItem(3)->xy), 20 * 20, 1e-6);
  EXPECT_NEAR(polyArea(g.getItem(0)->xy), 10000 - 400, 1e-6);
  // both neighbours hold the two nodes on x = 100 as vertices
  for (int i : {1, line}) {
    SCOPED_TRACE(i);
    for (double y : {40.0, 60.0}) {
      const Txyvalues& ring = g.getItem(i)->xy[0];
      EXPECT_NE(std::find_if(ring.begin(), ring.end(), [&](const xyrec& v) { return v.x == 100 && v.y == y; }),
                ring.end())
          << y;
    }
    EXPECT_NE(std::find(pa.modifiedPolys.begin(), pa.modifiedPolys.end(), i), pa.modifiedPolys.end());
  }
  EXPECT_EQ(g.getItem(1)->xy[0].size(), bVertices + 2);
  EXPECT_EQ(g.getItem(line)->xy[0].size(), 4u);
  EXPECT_NEAR(polyArea(g.getItem(1)->xy), 10000, 1e-6);
  ASSERT_NE(pa.beforeCopy(2), nullptr);
  EXPECT_EQ(pa.beforeCopy(2)->xy[0].size(), bVertices);
  ASSERT_NE(pa.beforeCopy(3), nullptr);
  EXPECT_EQ(pa.beforeCopy(3)->xy[0].size(), 2u);
}

TEST_F(PolyAdd2, ClipToOutlineAndOutsideOutline) {
  TgobArray outline;
  addPoly(outline, {cwRect(0, 0, 100, 100), ccwRect(40, 40, 60, 60)}, 1);
  TpolyAdd2 pa;
  TpolyPolyXYvalues pieces;
  EXPECT_EQ(pa.clipToOutline(outline, {cwRect(10, 10, 20, 20)}, pieces), 1);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NEAR(polysArea(pieces), 100, 1e-9);
  EXPECT_EQ(pa.clipToOutline(outline, {cwRect(-10, -10, 110, 110)}, pieces), 2);
  EXPECT_NEAR(polysArea(pieces), 10000 - 400, 1e-6);
  EXPECT_EQ(pa.clipToOutline(outline, {cwRect(300, 300, 310, 310)}, pieces), 0);
  EXPECT_TRUE(pieces.empty());
  // across the edge and into the hole: only the parts inside the polygon
  EXPECT_EQ(pa.clipToOutline(outline, {cwRect(50, -10, 55, 110)}, pieces), 3);
  EXPECT_NEAR(polysArea(pieces), 5 * 80, 1e-6);
  EXPECT_FALSE(pa.OutsideOutline(outline, {cwRect(10, 10, 20, 20)}, pieces));
  EXPECT_TRUE(pieces.empty());
  EXPECT_TRUE(pa.OutsideOutline(outline, {cwRect(-10, -10, 110, 110)}, pieces));
  EXPECT_NEAR(polysArea(pieces), 120 * 120 - 10000, 1e-6);
}

TEST_F(PolyAdd2, CuttingWithLinesLoopsAndBuffersKeepsTheArea) {
  TgobArray g;
  addPoly(g, {cwRect(412000, 156000, 412100, 156100)}, 5);
  TpolyAdd2 pa;
  pa.implementDelete = false;
  // boundary to boundary: two parts
  ASSERT_TRUE(pa.Cutter(g, Txyvalues{{411990, 156030}, {412060, 156037}, {412110, 156071}}));
  EXPECT_EQ(g.getcount(), 2);
  EXPECT_EQ(pa.modifiedPolys, TiList{0});
  ASSERT_EQ(pa.newPolys.size(), 1u);
  EXPECT_EQ(pa.newPolys[0].y, 0);
  EXPECT_NEAR(totalArea(g) / 10000, 1.0, 1e-9);
  // a loop inside, not retained: a hole; retained: an island of its own
  TgobArray h;
  addPoly(h, {cwRect(0, 0, 100, 100)}, 1);
  const Txyvalues loop = cwRect(20, 20, 40, 40);
  pa.retainCutterIsland = false;
  ASSERT_TRUE(pa.Cutter(h, loop));
  EXPECT_EQ(h.getcount(), 1);
  EXPECT_NEAR(totalArea(h), 10000 - 400, 1e-9);
  TgobArray k;
  addPoly(k, {cwRect(0, 0, 100, 100)}, 1);
  pa.retainCutterIsland = true;
  ASSERT_TRUE(pa.Cutter(k, loop));
  EXPECT_EQ(k.getcount(), 2);
  EXPECT_NEAR(totalArea(k), 10000, 1e-9);
  // a hidden polygon is never cut
  TgobArray hidden;
  addPoly(hidden, {cwRect(0, 0, 100, 100)}, 1);
  hidden.getItem(0)->state = 128;
  EXPECT_FALSE(pa.Cutter(hidden, Txyvalues{{-10, 50}, {110, 50}}));
  EXPECT_EQ(hidden.getcount(), 1);
  // a line object crossed breaks in two, unreported; the second part keeps the line's
  // identity and attributes
  TgobArray lines;
  const int l = lines.add(obLine, TpolyXyValues{Txyvalues{{0, 50}, {100, 50}}});
  lines.getItem(l)->fid = "track 4";
  lines.getItem(l)->updateBounds();
  EXPECT_FALSE(pa.Cutter(lines, Txyvalues{{50, 0}, {50, 100}}));
  ASSERT_EQ(lines.getcount(), 2);
  EXPECT_EQ(lines.getItem(1)->fobtype, obLine);
  EXPECT_EQ(lines.getItem(1)->fid, "track 4");
  EXPECT_TRUE(pa.newPolys.empty());
  EXPECT_TRUE(pa.modifiedPolys.empty());
  // a cut of fewer than two points crosses nothing
  for (const Txyvalues& few : {Txyvalues{}, Txyvalues{{50, 0}}}) {
    TgobArray one;
    addPoly(one, {cwRect(0, 0, 100, 100)}, 1);
    EXPECT_FALSE(pa.Cutter(one, few)) << few.size();
    EXPECT_EQ(one.getcount(), 1);
  }
  // a cut that comes back across one segment of a line: the line breaks at both crossings in
  // its own order, into three pieces that together are the whole line
  TgobArray track;
  track.add(obLine, TpolyXyValues{Txyvalues{{0, 0}, {100, 0}}});
  track.getItem(0)->updateBounds();
  pa.Cutter(track, Txyvalues{{80, 10}, {80, -10}, {20, -10}, {20, 10}});
  ASSERT_EQ(track.getcount(), 3);
  std::vector<std::pair<double, double>> spans;
  for (int i = 0; i < 3; ++i) {
    const Txyvalues& piece = track.getItem(i)->xy[0];
    ASSERT_GE(piece.size(), 2u);
    spans.emplace_back(std::min(piece.front().x, piece.back().x), std::max(piece.front().x, piece.back().x));
  }
  EXPECT_EQ(spans[0], (std::pair<double, double>{0, 20})) << "the line keeps its first piece";
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{0, 20}, {20, 80}, {80, 100}}));
}

TEST_F(PolyAdd2, BufferCutModes) {
  TlineMan& lm = theLineMan();
  (void)lm;
  const TpolyXyValues band{cwRect(412045, 155900, 412055, 156300)};
  struct Case {
    int mode;
    int count;
    double area;
  };
  // mode 0: both polygons in three; 1: the strips go; 2: the two strips come back as one
  // polygon and the small one inside the band as another
  for (const Case& c : {Case{0, 7, 20080}, Case{1, 4, 18000}, Case{2, 6, 20080}}) {
    TgobArray g;
    addPoly(g, {cwRect(412000, 156000, 412100, 156100)}, 1);
    addPoly(g, {cwRect(412000, 156100, 412100, 156200)}, 2);
    addPoly(g, {cwRect(412046, 156250, 412054, 156260)}, 3);   // wholly in the band
    TpolyAdd2 pa;
    pa.implementDelete = false;
    pa.BufferCutter(g, band, c.mode);
    EXPECT_NEAR(areaLeft(g, pa.deletedPolys) / c.area, 1.0, 1e-9) << c.mode;
    EXPECT_EQ(g.getcount() - static_cast<int>(pa.deletedPolys.size()), c.count) << c.mode;
    if (c.mode > 0) EXPECT_EQ(pa.deletedPolys, TiList{2}) << c.mode;
    else EXPECT_TRUE(pa.deletedPolys.empty());
    if (c.mode == 2) {
      EXPECT_NEAR(polyArea(g.getItem(g.getcount() - 1)->xy) + polyArea(g.getItem(g.getcount() - 2)->xy), 2080, 1e-6);
      EXPECT_EQ(pa.newPolys.back().y, -1);
    }
  }
}

TEST_F(PolyAdd2, JoinOverlappingTouchingApartAndHoles) {
  TgobArray g;
  addPoly(g, {cwRect(0, 0, 100, 100)}, 1);
  addPoly(g, {cwRect(100, 0, 200, 100)}, 2);
  addPoly(g, {cwRect(500, 0, 600, 100)}, 3);
  TpolyAdd2 pa;
  pa.implementDelete = false;
  EXPECT_FALSE(pa.Join(g, 0, 2));
  EXPECT_NEAR(polyArea(g.getItem(0)->xy), 10000, 1e-9);
  EXPECT_FALSE(pa.Join(g, -1, 1));
  EXPECT_FALSE(pa.Join(g, 0, 0));
  ASSERT_TRUE(pa.Join(g, 0, 1));   // a shared edge is enough
  EXPECT_EQ(pa.modifiedPolys, TiList{0});
  EXPECT_EQ(pa.deletedPolys, TiList{1});
  EXPECT_NEAR(polyArea(g.getItem(0)->xy), 20000, 1e-9);
  EXPECT_EQ(g.getItem(0)->xy.size(), 1u);
  EXPECT_EQ(g.getcount(), 3);
  ASSERT_NE(pa.beforeCopy(1), nullptr);
  EXPECT_NEAR(polyArea(pa.beforeCopy(1)->xy), 10000, 1e-9);
  // a hole removed by a point inside it; a point outside the polygon changes nothing
  TgobArray h;
  addPoly(h, {cwRect(0, 0, 100, 100), ccwRect(10, 10, 20, 20), ccwRect(50, 50, 60, 60)}, 1);
  EXPECT_FALSE(pa.Join(h, 0, -1, 200, 200, 0));
  ASSERT_TRUE(pa.Join(h, 0, -1, 15, 15, 0));
  EXPECT_EQ(h.getItem(0)->xy.size(), 2u);
  EXPECT_NEAR(polyArea(h.getItem(0)->xy), 10000 - 100, 1e-9);
  // b deleted from before a: the joined polygon is listed where it stands afterwards
  TgobArray d;
  addPoly(d, {cwRect(100, 0, 200, 100)}, 1);
  addPoly(d, {cwRect(0, 0, 100, 100)}, 2);
  pa.implementDelete = true;
  ASSERT_TRUE(pa.Join(d, 1, 0));
  ASSERT_EQ(d.getcount(), 1);
  EXPECT_EQ(pa.modifiedPolys, TiList{0});
  EXPECT_EQ(d.getItem(0)->uid, 2u);
  EXPECT_NEAR(polyArea(d.getItem(0)->xy), 20000, 1e-9);
}

// Compartments of parts apart (several outer rings), some with holes, cut, cut by a band and
// joined: every piece of ground is held by exactly one polygon afterwards (probed on a grid
// clear of every edge), nothing outside it by any, and a part the edit did not reach stays
// with its compartment.
namespace {
const TpolyXyValues twoParts{cwRect(0, 0, 100, 100), cwRect(200, 0, 300, 100)};
const TpolyXyValues twoPartsOneHoled{cwRect(0, 0, 100, 100), cwRect(200, 0, 300, 100), ccwRect(240, 40, 260, 60)};
const TpolyXyValues holed{cwRect(0, 0, 100, 100), ccwRect(40, 40, 60, 60)};

// inside an odd number of the rings
bool inGround(const TpolyXyValues& rings, double x, double y) {
  bool in = false;
  for (const Txyvalues& r : rings)
    if (theLineMan().inLoop(x, y, r)) in = !in;
  return in;
}
// each grid point in ground lies in exactly one polygon of g that is not listed deleted, and
// no other grid point lies in any
void expectGroundHeldOnce(TgobArray& g, const TiList& deleted, const TpolyXyValues& ground, const char* what) {
  int wrong = 0;
  for (double x = -13; x < 320; x += 10)
    for (double y = -13; y < 120; y += 10) {
      int holders = 0;
      for (int i = 0; i < g.getcount(); ++i)
        if (std::find(deleted.begin(), deleted.end(), i) == deleted.end() && inGround(g.getItem(i)->xy, x, y)) ++holders;
      if (holders != (inGround(ground, x, y) ? 1 : 0) && ++wrong < 4)
        ADD_FAILURE() << what << ": (" << x << ", " << y << ") lies in " << holders << " polygons";
    }
}
}  // namespace

TEST_F(PolyAdd2, CuttingACompartmentOfPartsApartKeepsEveryPart) {
  struct Case {
    const char* what;
    TpolyXyValues rings;
    Txyvalues line;
    bool retain;
    TpolyXyValues ground;   // what the polygons hold afterwards
    int polygons;
    xyrec kept;   // in a part the line leaves whole, still in the compartment; x < 0 for none
  };
  const Txyvalues loop = cwRect(220, 20, 235, 35);
  TpolyXyValues loopCut = twoParts;
  loopCut.push_back(ccwRect(220, 20, 235, 35));
  for (const Case& c : {
           Case{"two parts, the first cut", twoParts, {{50, -10}, {50, 110}}, false, twoParts, 2, {250, 50}},
           Case{"two parts, the second cut", twoParts, {{250, -10}, {250, 110}}, false, twoParts, 2, {50, 50}},
           Case{"two parts, both cut", twoParts, {{-10, 50}, {310, 50}}, false, twoParts, 4, {-1, 0}},
           Case{"a holed part kept", twoPartsOneHoled, {{50, -10}, {50, 110}}, false, twoPartsOneHoled, 2, {210, 50}},
           Case{"a holed part cut beside its hole", twoPartsOneHoled, {{210, -10}, {210, 110}}, false,
                twoPartsOneHoled, 2, {50, 50}},
           Case{"a holed part cut through its hole", twoPartsOneHoled, {{250, -10}, {250, 110}}, false,
                twoPartsOneHoled, 2, {50, 50}},
           Case{"one holed part", holed, {{50, -10}, {50, 110}}, false, holed, 2, {-1, 0}},
           Case{"a loop in the second part", twoParts, loop, false, loopCut, 1, {50, 50}},
           Case{"a loop in the second part, its island kept", twoParts, loop, true, twoParts, 2, {50, 50}},
       }) {
    TgobArray g;
    addPoly(g, c.rings, 1);
    TpolyAdd2 pa;
    pa.implementDelete = false;
    pa.retainCutterIsland = c.retain;
    EXPECT_TRUE(pa.Cutter(g, c.line)) << c.what;
    EXPECT_EQ(g.getcount(), c.polygons) << c.what;
    EXPECT_EQ(pa.modifiedPolys, TiList{0}) << c.what;
    expectGroundHeldOnce(g, pa.deletedPolys, c.ground, c.what);
    if (c.kept.x >= 0) EXPECT_TRUE(inGround(g.getItem(0)->xy, c.kept.x, c.kept.y)) << c.what;
  }
}

TEST_F(PolyAdd2, ABandThroughACompartmentOfPartsApartKeepsThePartsItMisses) {
  const TpolyXyValues band{cwRect(242, -10, 258, 110)}, overSecond{cwRect(190, -10, 310, 110)};
  TpolyXyValues stripOut = twoParts;
  stripOut[1] = cwRect(200, 0, 242, 100);
  stripOut.push_back(cwRect(258, 0, 300, 100));
  struct Case {
    int mode;
    TpolyXyValues shape;
    TpolyXyValues ground;
    int polygons;   // not deleted
  };
  for (const Case& c : {Case{0, band, twoParts, 3}, Case{1, band, stripOut, 2}, Case{2, band, twoParts, 3},
                        Case{1, overSecond, TpolyXyValues{twoParts[0]}, 1}, Case{2, overSecond, twoParts, 2}}) {
    const std::string what = "mode " + std::to_string(c.mode) + (c.shape == band ? ", band" : ", over the second");
    TgobArray g;
    addPoly(g, twoParts, 1);
    TpolyAdd2 pa;
    pa.implementDelete = false;
    pa.BufferCutter(g, c.shape, c.mode);
    EXPECT_TRUE(pa.deletedPolys.empty()) << what;
    EXPECT_EQ(g.getcount(), c.polygons) << what;
    expectGroundHeldOnce(g, pa.deletedPolys, c.ground, what.c_str());
    EXPECT_TRUE(inGround(g.getItem(0)->xy, 50, 50)) << what;
  }
}

TEST_F(PolyAdd2, JoiningWithACompartmentOfPartsApartKeepsEveryPart) {
  struct Case {
    const char* what;
    TpolyXyValues a, b;
    bool joined;
    double preSnap = 0;
    xyrec gap{-1, 0};   // a point of the gap the pre-snap fills
  };
  const TpolyXyValues east{cwRect(300, 20, 315, 80)}, between{cwRect(100, 20, 200, 80)};
  const TpolyXyValues offFirst{cwRect(103, 0, 150, 100)}, offSecond{cwRect(303, 0, 315, 100)};
  for (const Case& c : {
           Case{"b on the first part of a", twoParts, {cwRect(90, 10, 150, 90)}, true},
           Case{"b on the second part of a", twoParts, east, true},
           Case{"a on the second part of b", east, twoParts, true},
           Case{"b bridging a holed a's parts", twoPartsOneHoled, between, true},
           Case{"two parts each", twoParts, {cwRect(100, 30, 130, 60), cwRect(170, 30, 200, 60)}, true},
           Case{"b apart from every part", twoParts, {cwRect(130, 20, 170, 80)}, false},
           Case{"b a few metres off the first part of a", twoParts, offFirst, true, 10, {101.5, 50}},
           Case{"b a few metres off the second part of a", twoParts, offSecond, true, 10, {301.5, 50}},
           Case{"a a few metres off the second part of b", offSecond, twoParts, true, 10, {301.5, 50}},
       }) {
    TgobArray g;
    addPoly(g, c.a, 1);
    addPoly(g, c.b, 2);
    TpolyAdd2 pa;
    pa.implementDelete = false;
    bool joined = pa.Join(g, 0, 1);
    // as the join tool does with polygons apart: a grown onto b within the drag's length first
    if (!joined && c.preSnap > 0 && pa.SnapAtoB(*g.getItem(0), *g.getItem(1), 0, 0, c.preSnap))
      joined = pa.Join(g, 0, 1);
    EXPECT_EQ(joined, c.joined) << c.what;
    if (!c.joined) {
      EXPECT_EQ(g.getItem(0)->xy, c.a) << c.what;
      continue;
    }
    EXPECT_EQ(pa.deletedPolys, TiList{1}) << c.what;
    // a now holds the ground of both, b listed for the woodland to remove
    int wrong = 0;
    for (double x = -13; x < 320; x += 10)
      for (double y = -13; y < 120; y += 10)
        if (inGround(g.getItem(0)->xy, x, y) != (inGround(c.a, x, y) || inGround(c.b, x, y)) && ++wrong < 4)
          ADD_FAILURE() << c.what << ": (" << x << ", " << y << ")";
    if (c.gap.x >= 0) EXPECT_TRUE(inGround(g.getItem(0)->xy, c.gap.x, c.gap.y)) << c.what;
  }
}

// The brush over a compartment of parts apart, some with holes: erased, painted over, painted
// inside it alone, inside every polygon and outside them. Afterwards every grid point lies in
// as many polygons as it should (none off the ground, one on it), the parts the stroke missed
// stay with the compartment, and a stroke inside (outside) every polygon keeps only what lies
// in (out of) them.
TEST_F(PolyAdd2, TheBrushOverACompartmentOfPartsApartKeepsEveryPart) {
  enum Op { erase, paint, paintInside, clipPieces, outsidePieces };
  struct Case {
    const char* what;
    TpolyXyValues rings;
    Txyvalues stroke;
    xyrec kept;   // a point the stroke leaves in the compartment
  };
  const Txyvalues overFirst = cwRect(50, 20, 150, 80), overSecond = cwRect(230, 20, 270, 80),
                  inHole = cwRect(245, 45, 255, 55), inSecond = cwRect(210, 10, 230, 30);
  const Case cases[] = {
      {"two parts, the first", twoParts, overFirst, {250, 50}},
      {"two parts, the second", twoParts, overSecond, {50, 50}},
      {"two parts, inside the second", twoParts, inSecond, {50, 50}},
      {"a holed part, across its hole", twoPartsOneHoled, overSecond, {50, 50}},
      {"a holed part, in its hole", twoPartsOneHoled, inHole, {50, 50}},
      {"a holed part, the other part", twoPartsOneHoled, overFirst, {210, 50}},
      {"one holed part", holed, overFirst, {10, 50}},
  };
  auto in = [](const TpolyXyValues& rings, double x, double y) { return inGround(rings, x, y); };
  for (Op op : {erase, paint, paintInside, clipPieces, outsidePieces})
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + ", op " + std::to_string(op);
      const TpolyXyValues stroke{c.stroke};
      TgobArray g;
      addPoly(g, c.rings, 1);
      TpolyAdd2 pa;
      pa.implementDelete = false;
      TpolyPolyXYvalues pieces;
      switch (op) {
        case erase: pa.Erase(g, stroke); break;
        case paint: pa.AddOverwrite(g, stroke); break;
        case paintInside: pa.AddOverwrite(nullptr, g, 0, stroke); break;
        case clipPieces: pa.clipToOutline(g, stroke, pieces); break;
        case outsidePieces: pa.OutsideOutline(g, stroke, pieces); break;
      }
      int wrong = 0;
      for (double x = -13; x < 320; x += 10)
        for (double y = -13; y < 120; y += 10) {
          const bool ground = in(c.rings, x, y), brushed = in(stroke, x, y);
          int want = 0, holders = 0;
          if (op == clipPieces || op == outsidePieces) {
            want = brushed && (op == clipPieces) == ground;
            for (const TpolyXyValues& piece : pieces) holders += in(piece, x, y);
          } else {
            want = op == erase ? ground && !brushed : op == paint ? ground || brushed : ground;
            for (int i = 0; i < g.getcount(); ++i)
              if (std::find(pa.deletedPolys.begin(), pa.deletedPolys.end(), i) == pa.deletedPolys.end())
                holders += in(g.getItem(i)->xy, x, y);
          }
          if (holders != want && ++wrong < 4)
            ADD_FAILURE() << what << ": (" << x << ", " << y << ") lies in " << holders;
        }
      if (op != clipPieces && op != outsidePieces) EXPECT_TRUE(in(g.getItem(0)->xy, c.kept.x, c.kept.y)) << what;
    }
}

TEST_F(SnapPoly, MovesOntoBInsertsBsVerticesAndRefusesCrossingMoves) {
  TgobArray g;
  // a's right edge lies 0.5 m short of b's left edge; b has a vertex at y 50 on that edge
  const int a = addPoly(g, {Txyvalues{{0, 0}, {0, 100}, {99.5, 100}, {99.5, 0}, {0, 0}}}, 1);
  const int b = addPoly(g, {Txyvalues{{100, -10}, {100, 50}, {100, 110}, {200, 110}, {200, -10}, {100, -10}}}, 2);
  TsnapPoly sp;
  EXPECT_FALSE(sp.doSnap(g, a, b, 0.1));
  EXPECT_NEAR(polyArea(g.getItem(a)->xy), 9950, 1e-9);
  EXPECT_NEAR(std::fabs(g.getItem(a)->getarea()), 9950, 1e-9);   // the area is cached now
  ASSERT_TRUE(sp.doSnap(g, a, b, 1));
  // the moved polygon's cached area and box follow its new shape
  EXPECT_NEAR(std::fabs(g.getItem(a)->getarea()), 10000, 1e-9);
  EXPECT_DOUBLE_EQ(g.getItem(a)->x2, 100);
  const Txyvalues& r = g.getItem(a)->xy[0];
  TlineMan& lm = theLineMan();
  for (const xyrec& v : r)
    if (v.x > 50) { EXPECT_LT(lm.DistanceTo(v.x, v.y, g.getItem(b)->xy[0]), 1e-9) << v.x << " " << v.y; }
  EXPECT_EQ(r.front().x, r.back().x);
  EXPECT_EQ(r.front().y, r.back().y);
  EXPECT_NEAR(polyArea(g.getItem(a)->xy), 10000, 1e-9);
  EXPECT_NEAR(polyArea(g.getItem(b)->xy), 100 * 120, 1e-9);
  // a vertex of b near an edge of a is inserted into a; one near a vertex of a is not
  TgobArray n;
  const int a3 = addPoly(n, {cwRect(0, 0, 99.5, 100)}, 1);
  const int b3 = addPoly(n, {Txyvalues{{105, -10}, {105, 40}, {99.8, 50}, {105, 60}, {105, 110}, {200, 110},
                                       {200, -10}, {105, -10}}},
                         2);
  ASSERT_TRUE(sp.doSnap(n, a3, b3, 1));
  const Txyvalues& r3 = n.getItem(a3)->xy[0];
  EXPECT_EQ(r3.size(), 6u);
  EXPECT_NE(std::find_if(r3.begin(), r3.end(), [](const xyrec& v) { return v.x == 99.8 && v.y == 50; }), r3.end());
  // a third polygon in the gap: the moves across it are refused
  TgobArray t;
  const int a2 = addPoly(t, {Txyvalues{{0, 0}, {0, 100}, {98, 100}, {98, 0}, {0, 0}}}, 1);
  const int b2 = addPoly(t, {cwRect(100, -10, 200, 110)}, 2);
  addPoly(t, {cwRect(98.5, -20, 99.5, 120)}, 3);
  sp.doSnap(t, a2, b2, 3);
  for (const xyrec& v : t.getItem(a2)->xy[0]) EXPECT_LE(v.x, 98) << v.y;
}

TEST_F(SnapPoly, AVertexNearTwoPartsOfBGoesToTheNearerPart) {
  TgobArray g;
  // a's vertex (10, 10) is 4 m from b's first part and 2.24 m from its second
  const int a = addPoly(g, {Txyvalues{{0, 0}, {0, 10}, {10, 10}, {0, 0}}}, 1);
  const int b = addPoly(g, {cwRect(10, 14, 20, 20), cwRect(12, 5, 20, 9)}, 2);
  TsnapPoly sp;
  ASSERT_TRUE(sp.doSnap(g, a, b, 4.5));
  const Txyvalues& r = g.getItem(a)->xy[0];
  auto has = [&r](double x, double y) {
    return std::any_of(r.begin(), r.end(), [&](const xyrec& v) { return v.x == x && v.y == y; });
  };
  EXPECT_TRUE(has(12, 9));
  EXPECT_FALSE(has(10, 14));
  EXPECT_FALSE(has(10, 10));
}

// a of parts apart, with and without a hole, its second part 0.5 m short of b: that part's
// edge moves onto b, and the other part and the hole stay as they were
TEST_F(SnapPoly, APartOfACompartmentOfPartsApartMovesOntoBAndTheRestStays) {
  for (const TpolyXyValues& rings : {twoParts, twoPartsOneHoled}) {
    TgobArray g;
    const int a = addPoly(g, rings, 1);
    const int b = addPoly(g, {cwRect(300.5, 0, 400, 100)}, 2);
    TsnapPoly sp;
    ASSERT_TRUE(sp.doSnap(g, a, b, 2));
    const TpolyXyValues& now = g.getItem(a)->xy;
    EXPECT_EQ(now.size(), rings.size());
    EXPECT_EQ(now[0], rings[0]);
    for (auto [x, y, in] : {std::tuple{50.0, 50.0, true}, {250.0, 10.0, true}, {300.3, 50.0, true},
                            {300.7, 50.0, false}, {150.0, 50.0, false}, {250.0, 50.0, rings.size() == 2}})
      EXPECT_EQ(inGround(now, x, y), in) << rings.size() << ": " << x << ", " << y;
  }
}

TEST_F(PolyAdd2, PreSnapTakesTheNearestVertexWithinTheDistanceFirstInRingOrder) {
  TgobArray g;
  addPoly(g, {Txyvalues{{10, 0}, {10, 2}, {12, 1}, {10, 0}}}, 1);
  Tgob& b = *g.getItem(0);
  TpolyXyValues rings{Txyvalues{{9, 1}, {5, 5}, {11.5, 1.5}}};
  TpolyAdd2::doPreSnap(rings, b, 1.5);
  // (9, 1) is 1.414 from both (10, 0) and (10, 2): the first in ring order wins
  EXPECT_EQ(rings[0][0].x, 10);
  EXPECT_EQ(rings[0][0].y, 0);
  EXPECT_EQ(rings[0][1].x, 5);   // too far: stays
  EXPECT_EQ(rings[0][2].x, 12);
  EXPECT_EQ(rings[0][2].y, 1);
}

#ifdef SILVANTA_HAVE_GEOS
namespace {
class Geos : public GeosScope {
public:
  // the union of the polygons of a list, skipping the listed indices
  GEOSGeometry* all(TgobArray& g, const TiList& skip) {
    GEOSGeometry* u = keep(GEOSGeom_createEmptyPolygon_r(h));
    for (int i = 0; i < g.getcount(); ++i)
      if (std::find(skip.begin(), skip.end(), i) == skip.end()) u = keep(GEOSUnion_r(h, u, polygon(g.getItem(i)->xy)));
    return u;
  }
  double symDiff(GEOSGeometry* a, GEOSGeometry* b) { return area(keep(GEOSSymDifference_r(h, a, b))); }
};

struct SetCase {
  const char* name;
  std::vector<TpolyXyValues> polys;
  TpolyXyValues shape;
};

std::vector<SetCase> setCases() {
  const double X = 412000, Y = 156000;
  return {
      {"nested", {{cwRect(X, Y, X + 100, Y + 100)}}, {cwRect(X + 20, Y + 20, X + 40, Y + 40)}},
      {"covering", {{cwRect(X, Y, X + 100, Y + 100)}}, {cwRect(X - 10, Y - 10, X + 110, Y + 110)}},
      {"touching", {{cwRect(X, Y, X + 100, Y + 100)}}, {cwRect(X + 100, Y + 20, X + 140, Y + 40)}},
      {"crossing", {{cwRect(X, Y, X + 100, Y + 100)}}, {cwRect(X + 60, Y + 60, X + 160, Y + 160)}},
      {"holes",
       {{cwRect(X, Y, X + 100, Y + 100), ccwRect(X + 30, Y + 30, X + 70, Y + 70)}},
       {cwRect(X + 50, Y - 10, X + 60, Y + 110)}},
      {"shared edges",
       {{cwRect(X, Y, X + 100, Y + 100)}, {cwRect(X + 100, Y, X + 200, Y + 100)}},
       {cwRect(X + 80, Y + 40, X + 130, Y + 70)}},
      {"several parts",
       {{cwRect(X, Y, X + 100, Y + 100)}},
       {Txyvalues{{X + 20, Y - 10}, {X + 20, Y + 110}, {X + 30, Y + 110}, {X + 30, Y + 10}, {X + 70, Y + 10},
                  {X + 70, Y + 110}, {X + 80, Y + 110}, {X + 80, Y - 10}, {X + 20, Y - 10}}}},
      {"slanted",
       {{Txyvalues{{X, Y}, {X + 13.7, Y + 91.3}, {X + 97.1, Y + 83.9}, {X + 88.3, Y + 4.1}, {X, Y}}}},
       {Txyvalues{{X + 40.3, Y - 20.7}, {X + 47.9, Y + 120.2}, {X + 130.1, Y + 50.3}, {X + 40.3, Y - 20.7}}}},
  };
}
}  // namespace

TEST_F(PolyAdd2AgainstGeos, EraseAddAndJoinMatchDifferenceAndUnion) {
  for (const SetCase& c : setCases()) {
    SCOPED_TRACE(c.name);
    Geos geos;
    GEOSGeometry* shape = geos.polygon(c.shape);
    {
      TgobArray g;
      for (size_t i = 0; i < c.polys.size(); ++i) addPoly(g, c.polys[i], static_cast<uint32_t>(i + 1));
      GEOSGeometry* before = geos.all(g, {});
      GEOSGeometry* expected = geos.keep(GEOSDifference_r(geos.h, before, shape));
      TpolyAdd2 pa;
      pa.implementDelete = false;
      pa.Erase(g, c.shape);
      EXPECT_LT(geos.symDiff(geos.all(g, pa.deletedPolys), expected), 1e-6);
      // the parts do not overlap one another
      EXPECT_NEAR(areaLeft(g, pa.deletedPolys), geos.area(expected), 1e-6);
    }
    {
      TgobArray g;
      for (size_t i = 0; i < c.polys.size(); ++i) addPoly(g, c.polys[i], static_cast<uint32_t>(i + 1));
      GEOSGeometry* expected = geos.keep(GEOSUnion_r(geos.h, geos.all(g, {}), shape));
      TpolyAdd2 pa;
      pa.implementDelete = false;
      pa.AddOverwrite(g, c.shape);
      EXPECT_LT(geos.symDiff(geos.all(g, pa.deletedPolys), expected), 1e-6);
      EXPECT_NEAR(areaLeft(g, pa.deletedPolys), geos.area(expected), 1e-6);
      // the painted shape is its own polygon, whole
      EXPECT_NEAR(polyArea(g.getItem(g.getcount() - 1)->xy), polyArea(c.shape), 1e-6);
    }
    {
      // joined with the shape as a polygon of its own, when the two meet
      TgobArray g;
      addPoly(g, c.polys[0], 1);
      addPoly(g, c.shape, 2);
      GEOSGeometry* a = geos.polygon(c.polys[0]);
      const bool meet = GEOSIntersects_r(geos.h, a, shape) == 1;
      GEOSGeometry* expected = geos.keep(GEOSUnion_r(geos.h, a, shape));
      TpolyAdd2 pa;
      pa.implementDelete = false;
      EXPECT_EQ(pa.Join(g, 0, 1), meet);
      if (meet) { EXPECT_LT(geos.symDiff(geos.polygon(g.getItem(0)->xy), expected), 1e-6); }
    }
  }
}
#endif

namespace {
TpolyXyValues rect(double x1, double y1, double x2, double y2) {
  return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}
}  // namespace

TEST_F(PolyAdd2, MergesPlainAddsAndClippedGrowth) {
  TpolyAdd2 pa;
  TgobArray g;
  addPoly(g, rect(0, 0, 10, 10), 1);
  addPoly(g, rect(20, 0, 30, 10), 2);
  addPoly(g, rect(40, 0, 50, 10), 3);
  // a shape over the first two merges with them; the third stays apart
  pa.AddMerge(g, rect(5, 2, 25, 8));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_NEAR(polyArea(g.getItem(1)->xy), 100 + 100 + 10 * 6, 1e-6);
  EXPECT_EQ(pa.fmg->getcount(), 2);
  // a shape inside a polygon adds nothing
  pa.AddMerge(g, rect(42, 2, 48, 8));
  EXPECT_EQ(g.getcount(), 2);

  // grown by what of the shape no other polygon holds
  TgobArray h;
  addPoly(h, rect(0, 0, 10, 10), 1);
  addPoly(h, rect(10, 0, 20, 10), 2);
  pa.AddModifyClipped(h, 0, rect(5, 0, 15, 15));
  EXPECT_NEAR(polyArea(h.getItem(0)->xy), 150, 1e-6);
  EXPECT_NEAR(polyArea(h.getItem(1)->xy), 100, 1e-6);
  EXPECT_EQ(pa.modifiedPolys, (TiList{0}));
  // a shape apart from the polygon, on either side, never takes the polygon's place
  for (double x : {-40.0, 30.0}) {
    pa.AddModifyClipped(h, 0, rect(x, 0, x + 5, 5));
    EXPECT_NEAR(polyArea(h.getItem(0)->xy), 150, 1e-6) << x;
  }

  // plain adds, cut to an outline
  TgobArray outline;
  addPoly(outline, rect(0, 0, 10, 10), 9);
  TgobArray k;
  pa.AddSimple(&outline, k, rect(5, 5, 15, 15));
  ASSERT_EQ(k.getcount(), 1);
  EXPECT_NEAR(polyArea(k.getItem(0)->xy), 25, 1e-6);
  // the overwrite without an outline leaves the overlay inserting crossing vertices into its
  // first operand; the overwrite that erases first keeps that so
  TgobArray m;
  addPoly(m, rect(0, 0, 10, 10), 1);
  pa.AddOverwrite(m, rect(2, 2, 4, 4));
  ASSERT_TRUE(pa.tp->insertVerticesToA);
  pa.AddOverwrite(nullptr, k, rect(0, 0, 8, 8));
  EXPECT_TRUE(pa.tp->insertVerticesToA);
  ASSERT_EQ(k.getcount(), 2);
  EXPECT_NEAR(polyArea(k.getItem(0)->xy), 25 - 9, 1e-6);
  EXPECT_NEAR(polyArea(k.getItem(1)->xy), 64, 1e-6);
}

TEST_F(PolyAdd2, ClipsOfShapesLinesAndObjectSets) {
  TpolyAdd2 pa;
  TpolyXyValues a = rect(0, 0, 10, 10);
  EXPECT_TRUE(pa.clipToB(a, rect(5, -1, 11, 11)));
  EXPECT_NEAR(polyArea(a), 50, 1e-6);
  EXPECT_FALSE(pa.clipToB(a, rect(-1, -1, 11, 11)));
  EXPECT_TRUE(a.empty());
  TpolyXyValues j = rect(0, 0, 10, 10);
  EXPECT_TRUE(pa.Join(j, rect(5, 0, 15, 10)));
  EXPECT_NEAR(polyArea(j), 150, 1e-6);

  TgobArray outline;
  Tgob& sq = *outline.getItem(addPoly(outline, rect(0, 0, 10, 10), 1));
  TpolyPolyXYvalues pieces;
  struct {
    TpolyXyValues shape;
    int result;
    double area;
  } cases[] = {{rect(2, 2, 4, 4), 1, 4}, {rect(-5, -5, 15, 15), 2, 100}, {rect(5, 5, 15, 15), 3, 25}, {rect(20, 20, 30, 30), 0, 0}};
  for (auto& c : cases) {
    TpolyPolyXYvalues listPieces;
    EXPECT_EQ(pa.clipToOutline(outline, c.shape, listPieces), c.result);
    EXPECT_EQ(pa.clipToOutline(sq, c.shape, pieces), c.result);
    double area = 0;
    for (auto& p : pieces) area += polyArea(p);
    EXPECT_NEAR(area, c.area, 1e-6);
  }
  TpolyXyValues lines;
  pa.clipLineToOutline(sq, Txyvalues{{-5, 5}, {15, 5}}, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].front().x, 0, 1e-9);
  EXPECT_NEAR(lines[0].back().x, 10, 1e-9);
  pa.clipLineToOutline(sq, Txyvalues{{20, 5}, {30, 5}}, lines);
  EXPECT_TRUE(lines.empty());

  // a whole object set cut to the outline
  TgobArray g;
  addPoly(g, rect(5, 5, 15, 15), 1);
  addPoly(g, rect(20, 20, 30, 30), 2);
  g.add(obLine, Txyvalues{{-5, 2}, {5, 2}});
  g.getItem(2)->updateBounds();
  pa.clipToOutline(sq, g);
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_NEAR(polyArea(g.getItem(0)->xy), 25, 1e-6);
  EXPECT_NEAR(g.getItem(1)->xy[0].front().x, 0, 1e-9);

  // the part of a shape, split by lines, that holds a point
  TgobArray split;
  split.add(obLine, Txyvalues{{5, -5}, {5, 15}});
  split.getItem(0)->updateBounds();
  TpolyXyValues shape = rect(0, 0, 10, 10);
  ASSERT_TRUE(pa.clipToLines(shape, {&split}, 2, 5));
  EXPECT_NEAR(polyArea(shape), 50, 1e-6);
  for (const auto& ring : shape)
    for (const auto& p : ring) EXPECT_LE(p.x, 5 + 1e-6);

  // a line clipped to each polygon of an object set: the pieces inside any of them
  TgobArray two;
  addPoly(two, rect(0, 0, 10, 10), 1);
  addPoly(two, rect(20, 0, 30, 10), 2);
  pa.clipLineToOutline(two, Txyvalues{{-5, 5}, {35, 5}}, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].front().x, 0, 1e-9);
  EXPECT_NEAR(lines[0].back().x, 10, 1e-9);
  EXPECT_NEAR(lines[1].front().x, 20, 1e-9);
  EXPECT_NEAR(lines[1].back().x, 30, 1e-9);

  // split by the polygons' edges, then reduced by every polygon but the excluded one (the
  // shape's own, which would take all of it)
  TgobArray cover;
  addPoly(cover, rect(0, 0, 10, 10), 1);
  addPoly(cover, rect(6, -5, 20, 15), 2);
  shape = rect(1, 1, 9, 9);
  ASSERT_TRUE(pa.clipToLines(shape, {&cover}, 2, 5, 0));
  EXPECT_NEAR(polyArea(shape), 40, 1e-6);
  shape = rect(1, 1, 9, 9);
  EXPECT_FALSE(pa.clipToLines(shape, {&cover}, 2, 5, -1));
  EXPECT_TRUE(shape.empty());
}

TEST_F(PolyAdd2, CutsByBackgroundByPolygonAndSnapsIntoAGap) {
  TpolyAdd2 pa;
  TgobArray g, background;
  addPoly(g, rect(0, 0, 30, 10), 1);
  addPoly(background, rect(10, -5, 20, 15), 5);
  ASSERT_TRUE(pa.CutPolyWithBackground(g, 0, background));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_NEAR(totalArea(g), 200, 1e-6);
  EXPECT_EQ(g.getItem(0)->fid, "c1");
  TgobArray none;
  EXPECT_FALSE(pa.CutPolyWithBackground(g, 0, none));

  // two overlapping polygons and a line across the first
  TgobArray c;
  addPoly(c, rect(0, 0, 10, 10), 1);
  addPoly(c, rect(5, 0, 15, 10), 2);
  c.add(obLine, Txyvalues{{-5, 5}, {5, 5}});
  c.getItem(2)->updateBounds();
  pa.CutWithPoly(c, 0);
  int polys = 0, lines = 0;
  for (int i = 0; i < c.getcount(); ++i) (c.getItem(i)->fobtype == obPolygon ? polys : lines)++;
  EXPECT_EQ(polys, 3);
  EXPECT_EQ(lines, 2);
  EXPECT_NEAR(totalArea(c), 150, 1e-6);
  // each face takes the attributes of the polygon under its seed point: the first that holds it
  for (int i = 0; i < c.getcount(); ++i) {
    const Tgob& f = *c.getItem(i);
    if (f.fobtype != obPolygon) continue;
    EXPECT_EQ(f.fid, (f.x1 + f.x2) / 2 < 10 ? "c1" : "c2") << f.x1 << "," << f.x2;
  }

  // A with a gap on its east, closed by its neighbours: snapping fills the gap
  TgobArray s;
  addPoly(s, rect(0, 0, 10, 10), 1);
  addPoly(s, rect(11, 0, 20, 10), 2);
  addPoly(s, rect(-5, 10, 25, 20), 3);
  addPoly(s, rect(-5, -10, 25, 0), 4);
  ASSERT_TRUE(pa.SnapA(s, 0, 5, 5, 3));
  EXPECT_NEAR(polyArea(s.getItem(0)->xy), 110, 1e-6);

  // polygon a grown by the gap it closes with b, a C about its east side; no gap with a
  // polygon apart, nothing for an index that is no polygon
  TgobArray gap;
  addPoly(gap, rect(0, 0, 100, 100), 1);
  addPoly(gap, {Txyvalues{{100, 0}, {100, 10}, {150, 10}, {150, 90}, {100, 90}, {100, 100}, {200, 100}, {200, 0}, {100, 0}}},
          2);
  addPoly(gap, rect(500, 0, 600, 100), 3);
  EXPECT_FALSE(pa.SnapAtoB(gap, 0, 2));
  EXPECT_FALSE(pa.SnapAtoB(gap, 0, 7));
  EXPECT_NEAR(polyArea(gap.getItem(0)->xy), 10000, 1e-6);
  ASSERT_TRUE(pa.SnapAtoB(gap, 0, 1));
  EXPECT_NEAR(polyArea(gap.getItem(0)->xy), 14000, 1e-6);
}
