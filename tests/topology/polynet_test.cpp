#include "controls/r_wait_win.h"
#include "geometry/r_Geom.h"
#include "platform/p_types.h"
#include "platform/p_window.h"
#include "services/r_wait.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_polynet.h"
#include "topology/r_Geom_triangle.h"
#include "topology_support.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// polygon objects with an "id" column holding the given texts
void addPolygon(TgobArray& g, const Txyvalues& ring, const std::string& id) {
  if (!g.hasColumns() || g.getColumns().count() == 0) g.addColumn("id", "", 1);
  Tgob* o = g.getItem(g.add(obPolygon, TpolyXyValues{ring}));
  o->setcol(0, id);
  o->updateBounds();
}

double listArea(TgobArray& g) {
  double a = 0;
  for (int i = 0; i < g.count(); ++i) a += polyArea(g.getItem(i)->xy);
  return a;
}

}  // namespace

TEST(PolyNet, OverlappingSquaresMakeThreeFacesAndTheOverlapGoesToTheFirst) {
  TgobArray g;
  addPolygon(g, cwSquare(0, 0, 10), "A");
  addPolygon(g, cwSquare(5, 5, 10), "B");
  TpolyNet net;
  net.load(g, false);
  TgobArray* valid = net.allValidPolygons();
  ASSERT_EQ(valid->count(), 3);
  std::multiset<std::string> ids;
  double overlapArea = -1;
  for (int i = 0; i < valid->count(); ++i) {
    Tgob* o = valid->getItem(i);
    ids.insert(o->getcol(0));
    if (std::fabs(polyArea(o->xy) - 25) < 1e-6) {
      overlapArea = 25;
      EXPECT_EQ(o->getcol(0), "A");
    }
  }
  EXPECT_EQ(overlapArea, 25);
  EXPECT_EQ(ids, (std::multiset<std::string>{"A", "A", "B"}));
  // the union's area, as any overlay library gives it: 100 + 100 - 25
  EXPECT_NEAR(listArea(*valid), 175, 1e-6);

  TgobArray* outline = net.OutsideEdge();
  ASSERT_EQ(outline->count(), 1);
  EXPECT_NEAR(polyArea(outline->getItem(0)->xy), 175, 1e-6);
}

TEST(PolyNet, NestedPolygonBecomesAHoleFace) {
  TgobArray g;
  addPolygon(g, cwSquare(2, 2, 2), "inner");
  addPolygon(g, cwSquare(0, 0, 10), "outer");
  TpolyNet net;
  net.load(g, false);
  TgobArray* valid = net.allValidPolygons();
  ASSERT_EQ(valid->count(), 2);
  for (int i = 0; i < valid->count(); ++i) {
    Tgob* o = valid->getItem(i);
    EXPECT_NEAR(polyArea(o->xy), o->getcol(0) == "inner" ? 4 : 96, 1e-6);
  }
}

TEST(PolyNet, BordersOfTwoSquaresSharingASide) {
  TgobArray g;
  addPolygon(g, cwSquare(0, 0, 10), "1a");
  addPolygon(g, cwSquare(10, 0, 10), "1b");
  TpolyNet net;
  net.load(g, true);
  TgobArray* inner = net.InternalBorders();
  ASSERT_EQ(inner->count(), 1);
  const std::string c = inner->getItem(0)->caption();
  EXPECT_TRUE(c == "0|1" || c == "1|0") << c;
  for (const auto& p : inner->getItem(0)->xy[0]) EXPECT_NEAR(p.x, 10, 1e-9);

  // with a callback, the style number comes from it and no caption is written
  net.onNeedLevel = [&](TObject*) { net.pendingStyle = 7 + net.pendingLeftid + net.pendingRightid; };
  TgobArray* all = net.AllBorders();
  EXPECT_GE(all->count(), 2);
  bool sawInner = false;
  for (int i = 0; i < all->count(); ++i) {
    EXPECT_TRUE(all->getItem(i)->caption().empty());
    if (all->getItem(i)->styleNumber == 8) sawInner = true;
  }
  EXPECT_TRUE(sawInner);
}

TEST(PolyNet, JoinsByAttributeAndSelection) {
  TgobArray g;
  addPolygon(g, cwSquare(0, 0, 10), "x");
  addPolygon(g, cwSquare(10, 0, 10), "x");
  addPolygon(g, cwSquare(20, 0, 10), "y");
  TpolyNet net;
  net.load(g, true);
  TgobArray* joined = net.JoinOnAttribute(0);
  ASSERT_EQ(joined->count(), 2);
  std::set<std::string> captions;
  for (int i = 0; i < joined->count(); ++i) {
    captions.insert(joined->getItem(i)->caption());
    EXPECT_NEAR(polyArea(joined->getItem(i)->xy), joined->getItem(i)->caption() == "x" ? 200 : 100, 1e-6);
  }
  EXPECT_EQ(captions, (std::set<std::string>{"x", "y"}));
  // the same by a list of columns
  TgobArray* byList = net.JoinOnAttributes(TiList{0});
  ASSERT_EQ(byList->count(), 2);
  for (int i = 0; i < byList->count(); ++i)
    EXPECT_NEAR(polyArea(byList->getItem(i)->xy), byList->getItem(i)->caption() == "x" ? 200 : 100, 1e-6);

  // the selected two merge into one polygon carrying their attributes
  g.getItem(1)->state = gsSelected;
  g.getItem(2)->state = gsSelected;
  TgobArray* sel = net.JoinSelected(false);
  ASSERT_EQ(sel->count(), 1);
  EXPECT_NEAR(polyArea(sel->getItem(0)->xy), 200, 1e-6);
  // keeping the rest: the unselected square stays apart
  TgobArray* rest = net.JoinSelected(true);
  ASSERT_EQ(rest->count(), 2);
  EXPECT_NEAR(listArea(*rest), 300, 1e-6);

  TgobArray target;
  net.JoinOnAttributes(g, target, TiList{0});
  ASSERT_EQ(target.count(), 2);
  EXPECT_NEAR(listArea(target), 300, 1e-6);
  for (int i = 0; i < target.count(); ++i)
    EXPECT_NEAR(polyArea(target.getItem(i)->xy), target.getItem(i)->getcol(0) == "x" ? 200 : 100, 1e-6);
}

TEST(PolyNet, SliverBetweenPolygonsMergesAndFacesKeepTheirOwnAttributes) {
  // four polygons around a thin gap 0.1 wide along y = 10 between x = 0 and 10
  TgobArray g;
  addPolygon(g, cwRect(-10, 0, 0, 20), "west");
  addPolygon(g, cwRect(0, 0, 10, 10), "south");
  addPolygon(g, cwRect(0, 10.1, 10, 20), "north");
  addPolygon(g, cwRect(10, 0, 20, 20), "east");
  TpolyNet net;
  net.load(g, false);
  int gaps = 0;
  for (int32_t id : net.faceSources()) gaps += id < 0;
  EXPECT_GE(gaps, 1);
  net.EliminateSlivers(5, 0, 0);
  TgobArray* faces = net.allPolygons();
  ASSERT_EQ(faces->count(), 4);
  ASSERT_EQ(net.faceSources().size(), 4u);
  double total = 0;
  for (int i = 0; i < faces->count(); ++i) {
    Tgob* f = faces->getItem(i);
    const double a = polyArea(f->xy);
    total += a;
    // every face carries the attributes of the polygon that holds it
    const std::string id = f->getcol(0);
    double sx = 0, sy = 0;
    ASSERT_TRUE(theLineMan().seedPoint(sx, sy, f->xy));
    if (id == "west") {
      EXPECT_LT(sx, 0);
    } else if (id == "east") {
      EXPECT_GT(sx, 10);
    } else if (id == "south") {
      EXPECT_LT(sy, 10.05);
      EXPECT_NEAR(a, 101, 1e-6);   // the sliver went across its longest border
    } else {
      EXPECT_EQ(id, "north");
      EXPECT_GT(sy, 10);
    }
  }
  // 200 + 200 + 100 + 99 and the gap of 1, which went into a neighbour
  EXPECT_NEAR(total, 600, 1e-6);

  // a second pass that finds no sliver traces over the links as the first pass left them:
  // the merged gap stays merged
  net.EliminateSlivers(0, 0, 0);
  ASSERT_EQ(faces->count(), 4);
  EXPECT_NEAR(listArea(*faces), 600, 1e-6);
}

TEST(PolyNet, BorderLevels) {
  TpolyNet net;
  struct Case {
    const char *a, *b;
    int32_t level;
  } cases[] = {{"", "", 0}, {"3", "", 1}, {"12a", "12b", 3}, {"12a", "13a", 2}, {"12", "12a", 3},
               {"12-a", "12-b", 3}, {"A1", "A1", 4}};
  for (const auto& c : cases) EXPECT_EQ(net.borderLevel(c.a, c.b), c.level) << c.a << " / " << c.b;
}

TEST(LineNet, ExtendsEndsAndCutsAtCrossings) {
  TlineNet ln;
  ln.load(TpolyXyValues{{{0, 0}, {10, 0}}, {{3, 3}, {3, 3}, {3, 5}}});
  ln.extendLines(2);
  EXPECT_EQ(ln.xy[0], (Txyvalues{{-2, 0}, {12, 0}}));
  // a zero-length end segment has no direction: that end stays, nothing turns NaN
  EXPECT_EQ(ln.xy[1], (Txyvalues{{3, 3}, {3, 3}, {3, 7}}));

  ln.load(TpolyXyValues{{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}});
  ln.findIntersections();
  EXPECT_EQ(ln.intersect.size(), 2u);
  ASSERT_EQ(ln.xy.size(), 4u);
  for (const auto& line : ln.xy) {
    ASSERT_EQ(line.size(), 2u);
    const bool touches = (std::fabs(line.front().x - 5) < 1e-6 && std::fabs(line.front().y) < 1e-6) ||
                         (std::fabs(line.back().x - 5) < 1e-6 && std::fabs(line.back().y) < 1e-6);
    EXPECT_TRUE(touches);
  }
}

TEST(LineNet, ACrossingKeepsItsOwnPointWhenATouchAtALineEndIsLeftOut) {
  // the first line starts on the second (a touch at its end, not a cut) and crosses it at (10, 5)
  TlineNet ln;
  ln.load(TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}}, {{0, -5}, {0, 5}, {12, 5}}});
  ln.findIntersections();
  ASSERT_FALSE(ln.intersect.empty());
  for (const auto& c : ln.intersect) {
    EXPECT_NEAR(c.x, 10, 1e-6) << c.index << " " << c.u;
    EXPECT_NEAR(c.y, 5, 1e-6) << c.index << " " << c.u;
  }
  // every piece that was cut ends or starts at the crossing
  for (const auto& line : ln.xy) {
    const bool atCrossing = (std::fabs(line.front().x - 10) < 1e-6 && std::fabs(line.front().y - 5) < 1e-6) ||
                            (std::fabs(line.back().x - 10) < 1e-6 && std::fabs(line.back().y - 5) < 1e-6);
    EXPECT_TRUE(atCrossing) << line.front().x << " " << line.front().y << " " << line.back().x << " " << line.back().y;
  }
}

TEST(LineNet, RelevantPiecesNearABox) {
  TlineNet ln;
  ln.loadRelevantLines(TpolyXyValues{{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}}, 12, -1, 18, 1);
  ASSERT_EQ(ln.xy.size(), 1u);
  EXPECT_EQ(ln.xy[0], (Txyvalues{{10, 0}, {20, 0}}));

  // from drawing objects: every part of the lines and polygons, in order; points left out
  TgobArray g;
  g.add(obLine, Txyvalues{{0, 0}, {10, 0}});
  g.addPoint(5, 5);
  g.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10), ccwRect(2, 2, 4, 4)});
  ln.load(g);
  ASSERT_EQ(ln.xy.size(), 3u);
  EXPECT_EQ(ln.xy[0], (Txyvalues{{0, 0}, {10, 0}}));
  EXPECT_EQ(ln.xy[1], cwSquare(0, 0, 10));
  EXPECT_EQ(ln.xy[2], ccwRect(2, 2, 4, 4));
}

// ---------------------------------------------------------------- triangle mapping

TEST(TriangleTrans, AgreesWithADirectSolveIncludingNearlyVerticalEdges) {
  struct Tri {
    double x1, y1, x2, y2, x3, y3;
  } tris[] = {{0, 0, 10, 0, 0, 10},
              {412000, 156000, 412000, 157000, 413000, 156500},          // vertical edge 2
              {412000, 156000, 413000, 156500, 412000.0000001, 157000},  // nearly vertical edge 3
              {-3, 2, 5, 7, 1, -4}};
  TtriangleTrans t;
  for (const auto& s : tris) {
    t.initSource(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
    const double size = std::max({std::fabs(s.x2 - s.x1), std::fabs(s.y2 - s.y1), std::fabs(s.x3 - s.x1),
                                  std::fabs(s.y3 - s.y1)});
    for (double a : {0.0, 0.2, 1.0 / 3}) {
      for (double b : {0.0, 0.3, 1.0 / 3}) {
        const double px = s.x1 + a * (s.x2 - s.x1) + b * (s.x3 - s.x1);
        const double py = s.y1 + a * (s.y2 - s.y1) + b * (s.y3 - s.y1);
        double x, y;
        t.transform(px, py, x, y, 0, 0, 1, 0, 0, 1);
        EXPECT_NEAR(t.u2, a, 1e-9 * std::max(1.0, size) / size);
        EXPECT_NEAR(x, a, 1e-9);
        EXPECT_NEAR(y, b, 1e-9);
      }
    }
    // corners to corners, centroid to centroid, values interpolated
    double x, y, z;
    t.transform(s.x3, s.y3, x, y, z, 1, 1, 10, 4, 1, 20, 1, 5, 30);
    EXPECT_NEAR(x, 1, 1e-9);
    EXPECT_NEAR(y, 5, 1e-9);
    EXPECT_NEAR(z, 30, 1e-9);
    EXPECT_NEAR(t.getV((s.x1 + s.x2 + s.x3) / 3, (s.y1 + s.y2 + s.y3) / 3, 10, 20, 30), 20, 1e-7);
  }
}

TEST(TriangleTrans, DegenerateTriangleGivesFiniteAnswers) {
  TtriangleTrans t;
  t.initSource(0, 0, 1, 1, 2, 2);
  double x = -1, y = -1;
  t.transform(5, 3, x, y, 0, 0, 1, 0, 0, 1);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  EXPECT_TRUE(std::isfinite(t.getV(1, 1, 1, 2, 3)));
}

TEST(TriangleTrans, PixelsOfATriangleInsideTheViewBox) {
  TtriangleTrans t;
  std::vector<std::pair<int, int>> seen;
  auto collect = [&](TObject*) { seen.emplace_back(t.pendingX, t.pendingY); };
  t.pixelTri(0, 0, 20, 0, 0, 20, TRect{0, 0, 100, 100}, collect);
  ASSERT_FALSE(seen.empty());
  std::set<std::pair<int, int>> unique(seen.begin(), seen.end());
  EXPECT_EQ(unique.size(), seen.size());   // each pixel once
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].second, seen[i - 1].second);   // row by row
  EXPECT_NEAR(static_cast<double>(seen.size()), 200, 25);   // half of 20 x 20
  for (const auto& [x, y] : seen) EXPECT_LE(x + y, 21);

  // clipped to the view box
  seen.clear();
  t.pixelTri(0, 0, 20, 0, 0, 20, TRect{5, 5, 8, 8}, collect);
  EXPECT_EQ(seen.size(), 9u);
  // wholly outside: nothing; without a callback: nothing
  seen.clear();
  t.pixelTri(200, 200, 220, 200, 200, 220, TRect{0, 0, 100, 100}, collect);
  EXPECT_TRUE(seen.empty());
  t.pixelTri(0, 0, 20, 0, 0, 20, TRect{0, 0, 100, 100}, TNotifyEvent{});

  // negative pixel coordinates are pixels like any others: the same triangle and box moved
  // left and up visit the same pixels moved
  seen.clear();
  t.pixelTri(0, 0, 20, 0, 0, 20, TRect{0, 0, 100, 100}, collect);
  std::set<std::pair<int, int>> there(seen.begin(), seen.end()), moved;
  for (const auto& [x, y] : there) moved.insert({x - 50, y - 30});
  seen.clear();
  t.pixelTri(-50, -30, -30, -30, -50, -10, TRect{-50, -30, 50, 70}, collect);
  const std::set<std::pair<int, int>> visited(seen.begin(), seen.end());
  EXPECT_EQ(visited, moved);
  EXPECT_EQ(seen.size(), moved.size());
  // and a triangle across the origin keeps its pixels on both sides
  seen.clear();
  t.pixelTri(-10, -10, 10, -10, -10, 10, TRect{-100, -100, 100, 100}, collect);
  int negative = 0;
  for (const auto& [x, y] : seen) negative += x < 0 && y < 0;
  EXPECT_GT(negative, 80);
}

// Loading lines into a network, cutting lines at their crossings and joining polygons on
// their attributes show their progress in the wait window.
TEST(NetworkProgress, ReachesTheWaitWindow) {
  TForm form;
  form.setBounds(0, 0, 400, 300);
  form.show();
  Application.setMainForm(&form);
  struct Restore {
    ~Restore() {
      waitFree();
      Application.setMainForm(nullptr);
    }
  } restore;

  TpolyXyValues lines{Txyvalues{{0, 0}, {1, 0}}, Txyvalues{{1, 0}, {1, 1}}, Txyvalues{{1, 1}, {0, 1}},
                      Txyvalues{{0, 1}, {0, 0}}};
  TlinksLite plain;
  plain.MakeFromLines(lines);
  EXPECT_EQ(currentWaitWindow(), nullptr) << "no range, no progress";
  TlinksLite net;
  net.startPercent = 20;
  net.finishPercent = 60;
  net.MakeFromLines(lines);
  ASSERT_NE(currentWaitWindow(), nullptr);
  EXPECT_DOUBLE_EQ(currentWaitWindow()->percent(), 50) << "the last of four lines starts at 3/4 of the range";
  waitFree();

  // two crossing lines: the cutting pass ends at the top of the range
  TlineNet ln;
  ln.startPc = 10;
  ln.finishPc = 90;
  ln.load(TpolyXyValues{{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}});
  ln.findIntersections();
  ASSERT_NE(currentWaitWindow(), nullptr);
  EXPECT_DOUBLE_EQ(currentWaitWindow()->percent(), 90);
  waitFree();

  // joining shows the window from 1 % and closes it at the end
  TgobArray g;
  addPolygon(g, cwSquare(0, 0, 10), "x");
  addPolygon(g, cwSquare(10, 0, 10), "y");
  TpolyNet pn;
  TgobArray target;
  wait("Joining", 0.0);
  pn.JoinOnAttributes(g, target, TiList{0});
  EXPECT_EQ(target.count(), 2);
  EXPECT_EQ(currentWaitWindow(), nullptr);
}
