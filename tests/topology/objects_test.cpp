// The topology engine with drawing objects.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "topology/r_Geom_tidy.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "topology_support.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

TEST(NetworkObjects, SharedVertexPolygonsAndFaces) {
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10)});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}});
  g.getItem(0)->fcaption = "first";
  g.updateBounds();
  TlinksLite net;
  net.MakeFromPolys2(g);
  EXPECT_DOUBLE_EQ(trig->equality, 20 / 10000000.0);   // the node tolerance stays in force
  ASSERT_EQ(net.links.size(), 3u);
  int inner = 0, outerStretches = 0;
  for (const auto& l : net.links) {
    if (l->level == 1) {
      ++inner;
      EXPECT_EQ(l->rightid, 0);   // emitted once, from the first square
      EXPECT_EQ(l->leftid, 1);
    } else {
      ++outerStretches;
      EXPECT_EQ(l->leftid, -1);
    }
  }
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outerStretches, 2);
  EXPECT_EQ(net.seeds.size(), 1u);
  EXPECT_EQ(net.indices, (TiList{0, 1}));
  ASSERT_NE(net.levelPolys(0), nullptr);
  ASSERT_EQ(net.levelPolys(0)->getcount(), 1);   // the union of the input at level 0
  EXPECT_NEAR(polyArea(net.levelPolys(0)->getItem(0)->xy), 200, 1e-9);
  EXPECT_EQ(net.levelPolys(1)->getcount(), 2);    // a copy of the input
  EXPECT_EQ(net.levelPolys(2), nullptr);

  // the shared side is the one inner boundary; the outer links join into the outline
  TgobArray inside;
  net.SaveInternalBoundaries(inside);
  ASSERT_EQ(inside.getcount(), 1);
  EXPECT_EQ(inside.getItem(0)->obType(), obLine);
  EXPECT_EQ(inside.getItem(0)->styleNumber, 10001);
  EXPECT_EQ(inside.getItem(0)->xy[0].size(), 2u);
  TgobArray outline;
  net.SavePolys(outline, 0);
  ASSERT_EQ(outline.getcount(), 1);
  EXPECT_NEAR(polyArea(outline.getItem(0)->xy), 200, 1e-9);
  // a side whose polygon has no name in the list counts as unnamed
  net.levelNames->clear();
  net.levelNames->add("A");
  TgobArray named;
  ASSERT_NO_THROW(net.SavePolys(named, 1));
  ASSERT_EQ(named.getcount(), 1);
  EXPECT_EQ(named.getItem(0)->getcaption(), "A");
  EXPECT_NEAR(polyArea(named.getItem(0)->xy), 100, 1e-9);
  net.levelNames->clear();
  TgobArray* faces = net.allPolys();
  ASSERT_EQ(faces->getcount(), 2);
  EXPECT_GE(faces->getItem(0)->dataCount(), 1);
  TgobArray external;
  net.SaveExternalPolys(external);
  ASSERT_EQ(external.getcount(), 1);
  EXPECT_NEAR(polyArea(external.getItem(0)->xy), 200, 1e-9);
  // every link at level 0: the faces of the whole network, one per square
  TgobArray* level0 = net.makePolys();
  ASSERT_EQ(level0->getcount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(polyArea(level0->getItem(i)->xy), 100, 1e-9);
  for (const auto& l : net.links) EXPECT_EQ(l->level, 0);

  // by position: the first square's outline is split where its ring starts, and nodes
  // joining two links are kept
  TlinksLite byPosition;
  byPosition.MakeFromPolys(g);
  EXPECT_DOUBLE_EQ(trig->equality, 20 / 10000.0);
  EXPECT_EQ(byPosition.links.size(), 4u);
  TgobArray lines;
  byPosition.traceAllFaces(true);
  byPosition.SaveInternalBoundaries2(lines);
  EXPECT_EQ(lines.getcount(), 1);
  byPosition.SaveExternalBoundaries2(lines);
  EXPECT_EQ(lines.getcount(), 3);
  byPosition.SaveAsLines(lines, 0);
  ASSERT_EQ(lines.getcount(), 4);
  EXPECT_NE(lines.getItem(0)->getcaption().find('|'), std::string::npos);
  EXPECT_EQ(lines.getItem(0)->styleNumber, 10001);
}

// Shared sides are found edge by edge of each polygon in turn, each edge taking the first
// later polygon (in list order) that holds it reversed, and the match runs on from there; only
// polygons take part.
TEST(NetworkObjects, SharedSidesFoundEdgeByEdgeInListOrder) {
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10, 0}, {0, 0}}});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{10, 0}, {10, 5}, {20, 5}, {20, 0}, {10, 0}}});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{10, 0}, {10, 5}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}});
  g.addPoint(50, 50);
  g.getItem(0)->fcaption = "first";
  g.getItem(3)->fcaption = "a point";
  g.updateBounds();
  TlinksLite net;
  net.MakeFromPolys2(g);
  EXPECT_EQ(net.indices, (TiList{0, 1, 2}));
  EXPECT_EQ(net.seeds.size(), 1u);
  // the upper edge of the first polygon's right side meets the third polygon only; the match
  // runs on down the lower edge, which the second polygon also holds
  int toSecond = 0, toThird = 0;
  for (const auto& l : net.links) {
    if (l->rightid != 0) continue;
    toSecond += l->leftid == 1;
    if (l->leftid == 2) {
      ++toThird;
      EXPECT_EQ(l->xy, (Txyvalues{{10, 10}, {10, 5}, {10, 0}}));
    }
  }
  EXPECT_EQ(toSecond, 0);
  EXPECT_EQ(toThird, 1);
}

// A match runs on along both rings as long as the edges are reversed copies, over an edge an
// earlier polygon had already paired: here the first and third polygons both hold the side
// x = 0 upward, the second holds it downward.
TEST(NetworkObjects, AMatchRunsOnOverEdgesAlreadyPaired) {
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 10}, {-10, 10}, {-10, 0}, {0, 0}}});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 10}, {10, 10}, {20, 0}, {0, 0}}});
  g.updateBounds();
  TlinksLite net;
  net.MakeFromPolys2(g);
  auto holdsSide = [](const Txyvalues& xy) {
    for (size_t i = 0; i + 1 < xy.size(); ++i)
      if (xy[i].x == 0 && xy[i + 1].x == 0 && std::fabs(xy[i].y - xy[i + 1].y) == 10) return true;
    return false;
  };
  // the second polygon's top and left sides are paired with the third, so it emits them as
  // one stretch; the third emits neither
  bool secondToThird = false;
  for (const auto& l : net.links) {
    if (l->rightid == 1 && l->leftid == 2) {
      EXPECT_TRUE(holdsSide(l->xy));
      secondToThird = true;
    }
    if (l->rightid == 2) EXPECT_FALSE(holdsSide(l->xy));
  }
  EXPECT_TRUE(secondToThird);
}

// Polygons by position: which polygon an edge meets is decided on the polygons as given,
// before any of them has a vertex moved onto a node. Here the second polygon's corner
// (0.008, 0.008) moves onto the first polygon's node at the origin; as given, the third
// polygon's every side lies along the second, so it emits nothing.
TEST(NetworkObjects, ByPositionNeighboursFoundBeforeVerticesMove) {
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, -10}, {-10, -10}, {-10, 0}, {0, 0}}});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{0.008, 20}, {0.008, 0.008}, {20, 0.008}, {0.008, 20}}});
  g.add(obPolygon, TpolyXyValues{Txyvalues{{0.012, 0.012}, {0.020, 0.020}, {20, 0.006}, {0.012, 0.012}}});
  g.add(obPolygon, TpolyXyValues{cwSquare(100, 100, 1)});   // a list 111 across: tolerance 0.01
  g.updateBounds();
  TlinksLite net;
  net.MakeFromPolys(g);
  EXPECT_DOUBLE_EQ(trig->equality, 0.01);
  EXPECT_EQ(g.getItem(1)->xy[0][1], (xyrec{0, 0}));   // moved onto the node
  EXPECT_EQ(net.indices, (TiList{0, 1, 2, 3}));
  int fromSecond = 0;
  for (const auto& l : net.links) {
    EXPECT_NE(l->rightid, 2);
    fromSecond += l->rightid == 1;
    if (l->rightid == 1 && l->leftid == 2) EXPECT_EQ(l->xy.front(), (xyrec{0, 0}));
  }
  EXPECT_EQ(fromSecond, 3);
}

// Polygons by position from rings without an edge, and from an empty list: the rings make no
// link, and a list without extent keeps the shared tolerance rather than leaving 0 in force.
TEST(NetworkObjects, ByPositionRingsWithoutEdgesAndEmptyLists) {
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10), Txyvalues{}, Txyvalues{{5, 5}}});
  g.updateBounds();
  TlinksLite net;
  ASSERT_NO_THROW(net.MakeFromPolys(g));
  ASSERT_EQ(net.links.size(), 1u);
  EXPECT_EQ(net.links[0]->xy, cwSquare(0, 0, 10));
  ASSERT_NO_THROW(net.MakeFromPolys2(g));
  ASSERT_EQ(net.links.size(), 1u);
  EXPECT_EQ(net.links[0]->xy, cwSquare(0, 0, 10));
  // a list without extent leaves a tolerance of 0 in force
  TgobArray empty;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) empty.addPoint(5, 5);   // one point: no extent either
    empty.updateBounds();
    trig->equality = 1e-6;
    net.MakeFromPolys(empty);
    EXPECT_TRUE(net.links.empty());
    EXPECT_EQ(trig->equality, 0);
    trig->equality = 1e-6;
    net.MakeFromPolys2(empty);
    EXPECT_EQ(trig->equality, 0);
  }
  trig->equality = 1e-6;
}

TEST(NetworkObjects, SavedAndLoaded) {
  TlinksLite net;
  TpolyXyValues lines{Txyvalues{{10, 0}, {0, 0}, {0, 10}, {10, 10}}, Txyvalues{{10, 10}, {10, 0}},
                      Txyvalues{{10, 10}, {20, 10}, {20, 0}, {10, 0}}, Txyvalues{{20, 0}, {25, -5}}};
  net.MakeFromLines(lines);
  net.links[1]->level = 2;
  TgobArray g;
  net.Save(g);
  ASSERT_EQ(g.getColumns().getcount(), 4);
  EXPECT_EQ(g.getColumns().getName(3), "links");
  EXPECT_EQ(g.getcount(), static_cast<int>(net.nodes.size() + net.links.size()));
  const std::string spokes = g.getItem(0)->getcol(3);
  EXPECT_NE(spokes.find(".000"), std::string::npos);
  TlinksLite back;
  ASSERT_TRUE(back.Load(g));
  ASSERT_EQ(back.nodes.size(), net.nodes.size());
  ASSERT_EQ(back.links.size(), net.links.size());
  for (size_t k = 0; k < net.links.size(); ++k) {
    EXPECT_EQ(back.links[k]->xy, net.links[k]->xy);
    EXPECT_EQ(back.links[k]->level, net.links[k]->level);
  }
  for (size_t k = 0; k < net.nodes.size(); ++k) {
    ASSERT_EQ(back.nodes[k]->spokes.size(), net.nodes[k]->spokes.size());
    for (size_t s = 0; s < net.nodes[k]->spokes.size(); ++s) {
      EXPECT_EQ(back.nodes[k]->spokes[s].goingForward, net.nodes[k]->spokes[s].goingForward);
      EXPECT_NEAR(back.nodes[k]->spokes[s].bearing, net.nodes[k]->spokes[s].bearing, 1e-4);
      EXPECT_EQ(back.nodes[k]->spokes[s].link->xy, net.nodes[k]->spokes[s].link->xy);
    }
  }
  // numbers in the objects that name no node or link leave that end or spoke out
  g.getItem(static_cast<int>(net.nodes.size()))->setcol(1, "99");
  g.getItem(0)->setcol(3, "+77|90.000|" + spokes);
  ASSERT_TRUE(back.Load(g));
  EXPECT_EQ(back.links[0]->start, nullptr);
  EXPECT_EQ(back.nodes[0]->spokes.size(), net.nodes[0]->spokes.size());
  TgobArray notANetwork;
  notANetwork.addPoint(1, 1);
  EXPECT_FALSE(back.Load(notANetwork));
  EXPECT_TRUE(back.links.empty());

  // from line objects, with face indices in the captions
  TgobArray lineObjects;
  lineObjects.add(obLine, Txyvalues{{0, 0}, {10, 0}});
  lineObjects.add(obLine, Txyvalues{{10, 0}, {10, 10}});
  lineObjects.getItem(1)->fcaption = "3|-1";
  lineObjects.add(obPolygon, TpolyXyValues{cwSquare(50, 50, 1)});
  lineObjects.add(obLine, Txyvalues{{5, 5}, {5, 5}});   // left with one point: removed
  TlinksLite fromObjects;
  fromObjects.MakeFromLines(lineObjects);
  EXPECT_EQ(lineObjects.getcount(), 3);
  ASSERT_EQ(fromObjects.links.size(), 2u);
  EXPECT_EQ(fromObjects.links[1]->rightIndex, 3);
  EXPECT_EQ(fromObjects.links[1]->leftIndex, -1);

  // nodes preloaded when asked: one node per point, in order; the links end on them and a
  // preloaded node no link reaches stays
  TlinksLite preloaded;
  preloaded.onNeedNodes = [&](TObject*) { preloaded.loadNodes(Txyvalues{{10, 0}, {70, 70}, {0, 0}}); };
  preloaded.MakeFromLines(lineObjects);
  ASSERT_EQ(preloaded.nodes.size(), 4u);   // the three loaded and (10, 10)
  EXPECT_EQ(preloaded.nodes[1]->x, 70);
  EXPECT_TRUE(preloaded.nodes[1]->spokes.empty());
  ASSERT_EQ(preloaded.links.size(), 2u);
  EXPECT_EQ(preloaded.links[0]->start, preloaded.nodes[2].get());
  EXPECT_EQ(preloaded.links[0]->finish, preloaded.nodes[0].get());
  EXPECT_EQ(preloaded.links[1]->start, preloaded.nodes[0].get());
  EXPECT_EQ(preloaded.nodes[0]->spokes.size(), 2u);

  // copies: a link takes ids, faces, level and points and keeps its own nodes; a node takes
  // its place and spokes
  TlinkLite copy;
  TlinkLite& source = *preloaded.links[1];
  source.rowid = 12;
  source.leftid = 4;
  source.level = 2;
  source.enabled = false;
  copy.assign(source);
  EXPECT_EQ(copy.rowid, 12);
  EXPECT_EQ(copy.leftid, 4);
  EXPECT_EQ(copy.rightIndex, 3);
  EXPECT_EQ(copy.level, 2);
  EXPECT_FALSE(copy.enabled);
  EXPECT_EQ(copy.xy, source.xy);
  EXPECT_EQ(copy.start, nullptr);
  EXPECT_EQ(copy.maxy, 10);   // its box measured from the points
  EXPECT_DOUBLE_EQ(copy.area(), source.area());
  TnodeLite node;
  node.assign(*preloaded.nodes[0]);
  EXPECT_EQ(node.x, 10);
  ASSERT_EQ(node.spokes.size(), 2u);
  EXPECT_EQ(node.spokes[1].link, preloaded.nodes[0]->spokes[1].link);
}

TEST(TidyObjects, PolygonsFromTidiedListsAndHoles) {
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10)});
  g.add(obPolygon, TpolyXyValues{cwSquare(5, 5, 10)});
  g.updateBounds();
  TvertexTidy vt;
  vt.setg(&g);
  EXPECT_EQ(vt.g(), &g);
  TgobArray faces;
  vt.SaveAsPolygons(faces, true);
  EXPECT_EQ(faces.getcount(), 3);
  double total = 0;
  for (int i = 0; i < faces.getcount(); ++i) total += polyArea(faces.getItem(i)->xy);
  EXPECT_NEAR(total, 175, 1e-6);
  // copies of the network's faces: each keeps its side texts
  for (int i = 0; i < faces.getcount(); ++i) EXPECT_GE(faces.getItem(i)->dataCount(), 1) << i;
  TgobArray points;
  vt.saveIntersections(points);
  ASSERT_EQ(points.getcount(), 2);
  std::vector<xyrec> junctions;
  for (int i = 0; i < points.getcount(); ++i) junctions.push_back(points.getItem(i)->xy.at(0).at(0));
  std::sort(junctions.begin(), junctions.end(), [](const xyrec& a, const xyrec& b) { return a.x < b.x; });
  EXPECT_EQ(junctions, (std::vector<xyrec>{{5, 10}, {10, 5}}));
  // a list filled anew holds only the new objects (from a graph built anew: the last one's
  // segments are all taken)
  TgobArray elsewhere;
  elsewhere.addPoint(500, 500);
  vt.SaveAsPolygons(elsewhere, true);
  EXPECT_EQ(elsewhere.getcount(), 0);
  vt.setg(&g);
  vt.SaveAsPolygons(elsewhere, true);
  EXPECT_EQ(elsewhere.getcount(), 3);
  // a face lying only in a hidden polygon of the list is not in the original
  g.add(obPolygon, TpolyXyValues{cwSquare(100, 100, 10)});
  g.getItem(2)->state = gsHidden;
  g.updateBounds();
  vt.setg(&g);
  vt.SaveAsPolygons(faces, true);
  EXPECT_EQ(faces.getcount(), 3);
  vt.setg(&g);
  vt.SaveAsPolygons(faces, false);
  EXPECT_EQ(faces.getcount(), 4);
  // the list tidied, given as the list to fill, is emptied first: its graph is built from
  // what it then holds, which is nothing
  TgobArray same;
  same.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10)});
  same.add(obPolygon, TpolyXyValues{cwSquare(5, 5, 10)});
  same.updateBounds();
  vt.setg(&same);
  vt.SaveAsPolygons(same, false);
  EXPECT_EQ(same.getcount(), 0);

  // nested polygons: only the immediate children become holes
  TgobArray nested;
  nested.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 100)});
  nested.add(obPolygon, TpolyXyValues{ccwRect(10, 10, 90, 90)});
  nested.add(obPolygon, TpolyXyValues{cwSquare(40, 40, 20)});
  vt.parentPolys(nested);
  ASSERT_EQ(nested.getItem(0)->xy.size(), 2u);
  EXPECT_NEAR(polyArea(nested.getItem(0)->xy), 10000 - 6400, 1e-9);
  // the seed point is found again once the hole is in: it lies in the frame that is left
  const Tgob& frame = *nested.getItem(0);
  EXPECT_TRUE(theLineMan().inPolygon(frame.seedx, frame.seedy, frame.xy)) << frame.seedx << " " << frame.seedy;
  ASSERT_EQ(nested.getItem(1)->xy.size(), 2u);
  EXPECT_GT(ringArea(nested.getItem(1)->xy[0]), 0);   // turned clockwise
  EXPECT_EQ(nested.getItem(2)->xy.size(), 1u);
}

TEST(OverlayObjects, ListsOfPolygonsAsB) {
  TgobArray b;
  b.add(obPolygon, TpolyXyValues{cwRect(0, 0, 10, 20)});
  b.add(obPolygon, TpolyXyValues{cwRect(10, 0, 20, 20)});
  b.add(obPolygon, TpolyXyValues{cwSquare(1000, 1000, 5)});
  b.updateBounds();
  TTwoPolys tp;
  TpolyXyValues a{cwRect(5, 5, 15, 15)};
  tp.loadForA(a, b, 5, 5, 15, 15);
  EXPECT_TRUE(tp.intersects());
  // with a list as B, the areas count as equal: a piece in both does not tell that A lies in B
  EXPECT_FALSE(tp.AinB());
  EXPECT_FALSE(tp.BinA());
  TpolyPolyXYvalues pieces;
  EXPECT_FALSE(tp.Aonly(pieces));
  ASSERT_TRUE(tp.intersection(pieces));
  EXPECT_NEAR(polysArea(pieces), 100, 1e-6);
  // A reaching out of the list
  TpolyXyValues out{cwRect(15, 5, 25, 15)};
  tp.loadForA(out, b, 15, 5, 25, 15);
  EXPECT_TRUE(tp.intersects());
  ASSERT_TRUE(tp.Aonly(pieces));
  EXPECT_NEAR(polysArea(pieces), 50, 1e-6);
  // far from every boundary of the list, A lies in B when its box centre is in one of the
  // list's polygons, as the list's hit test finds them: a hidden polygon holds nothing
  b.add(obPolygon, TpolyXyValues{cwSquare(-5000, -5000, 20000)});
  b.getItem(3)->state = gsHidden;
  b.getItem(3)->updateBounds();
  TpolyXyValues farA{cwSquare(3000, 3000, 10)};
  tp.loadForA(farA, b, 3000, 3000, 3010, 3010);
  EXPECT_FALSE(tp.AinB());
  b.getItem(3)->state = gsNormal;
  tp.loadForA(farA, b, 3000, 3000, 3010, 3010);
  EXPECT_TRUE(tp.AinB());
  b.Delete(3);
  // the network of the boundaries near a box, with the box
  TlinksLite* net = tp.loadForBox(b, 5, 5, 15, 15, true);
  ASSERT_NE(net, nullptr);
  EXPECT_GE(net->links.size(), 4u);
  // objects as A and B
  TgobArray two;
  two.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10)});
  two.add(obPolygon, TpolyXyValues{cwSquare(5, 5, 10)});
  EXPECT_TRUE(TTwoPolys::BoxesOverlap(*two.getItem(0), *two.getItem(1)));
  tp.insertVerticesToA = true;
  tp.load(*two.getItem(0), *two.getItem(1));
  EXPECT_TRUE(tp.intersects());
  EXPECT_EQ(two.getItem(0)->xy[0].size(), 7u);   // the junctions went into A
  tp.PostCheckVertices(*two.getItem(1));
  EXPECT_EQ(two.getItem(1)->xy[0].size(), 7u);
}

// One line style per level, replacing the styles the list's ini held: the wide lines of the
// top levels, dashes and dots below them, and one faint grey for every level from 6.
TEST(NetworkObjects, LineStylesForTheLevels) {
  TlinksLite net;
  TpolyXyValues lines;
  for (int i = 0; i < 8; ++i) lines.push_back(Txyvalues{{i * 10.0, 0}, {i * 10.0, 5}});
  net.MakeFromLines(lines);
  net.onNeedLevel = [](TObject* sender) {
    auto* l = static_cast<TlinkLite*>(sender);
    l->level = static_cast<int32_t>(std::lround(l->xy[0].x / 10));
  };
  net.RemakeLinkLevels();
  ASSERT_EQ(net.maxLevel(), 7);
  TgobArray g;
  g.getIni().getOrCreateSection("styles").add("5.type=polygon");
  net.SaveLineStyles(g);
  TStringList* section = g.getIni().getSection("styles");
  ASSERT_NE(section, nullptr);
  EXPECT_LT(section->indexOf("5.type=polygon"), 0);

  Tstylesetrec set(&g.getIni());
  ASSERT_EQ(set.count(), 8);
  const std::vector<std::vector<std::string>> want = {
      {"line.width=0.8"},
      {"line.width=0.5"},
      {"line.width=0.2"},
      {"line.type=dashed", "line.dash=1", "line.gap=0.8"},
      {"line.type=dots", "line.gap=0.2"},
      {"line.type=dots", "line.gap=0.4"},
      {"line.colour=black:30"},
      {"line.colour=black:30"}};
  for (int level = 0; level < 8; ++level) {
    const int i = set.IndexOf(2, "Level " + std::to_string(level));
    ASSERT_GE(i, 0) << level;
    Tstylerec& r = *set.getrec(i);
    EXPECT_EQ(r.obType, 2);
    for (const std::string& line : want[level]) EXPECT_GE(r.a().indexOf(line), 0) << level << " " << line;
    EXPECT_EQ(r.a().count(), static_cast<int>(want[level].size()) + 1) << level;
  }
}
