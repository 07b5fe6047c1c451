#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_links.h"
#include "topology_support.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(LineNetwork, NodesSpokesAndClosedLinks) {
  TlinksLite net;
  TpolyXyValues lines{Txyvalues{{0, 0}, {1, 0}}, Txyvalues{{1, 0}, {1, 1}}};
  const double before = trig->equality;
  net.MakeFromLines(lines);
  EXPECT_EQ(trig->equality, before);   // the tolerance comes back
  ASSERT_EQ(net.nodes.size(), 3u);
  ASSERT_EQ(net.links.size(), 2u);
  const TnodeLite& middle = *net.nodes[1];
  ASSERT_EQ(middle.spokes.size(), 2u);
  EXPECT_EQ(middle.spokes[0].link, net.links[1].get());   // leaving north, bearing 0, first
  EXPECT_NEAR(middle.spokes[0].bearing, 0, 1e-12);
  EXPECT_TRUE(middle.spokes[0].goingForward);
  EXPECT_NEAR(middle.spokes[1].bearing, 3 * pi / 2, 1e-12);
  EXPECT_FALSE(middle.spokes[1].goingForward);
  for (const auto& l : net.links) EXPECT_EQ(l->leftid, -1);

  TpolyXyValues ring{cwSquare(0, 0, 10)};
  net.MakeFromLines(ring);
  ASSERT_EQ(net.links.size(), 1u);
  ASSERT_EQ(net.nodes.size(), 1u);
  EXPECT_TRUE(net.links[0]->closed());
  EXPECT_EQ(net.nodes[0]->spokes.size(), 2u);
  EXPECT_GT(net.links[0]->area(), 0);
  EXPECT_EQ(net.hitLink(5, 10.0005, 0.001), 0);
  EXPECT_EQ(net.hitLink(5, 11, 0.001), -1);

  // ends closer than the grid step meet at one node; national grid coordinates
  TpolyXyValues near{Txyvalues{{300000, 700000}, {300100, 700000}},
                     Txyvalues{{300100 + 1e-8, 700000 - 1e-8}, {300100, 700100}}};
  net.MakeFromLines(near);
  EXPECT_EQ(net.nodes.size(), 3u);
  EXPECT_EQ(net.links[0]->xy.back(), net.links[1]->xy.front());
}

TEST(LineNetwork, TrimmingDanglesAndJoints) {
  TlinksLite net;
  // a square of four lines with a tail of two lines at a corner
  TpolyXyValues lines{Txyvalues{{0, 0}, {0, 10}}, Txyvalues{{0, 10}, {10, 10}}, Txyvalues{{10, 10}, {10, 0}},
                      Txyvalues{{10, 0}, {0, 0}}, Txyvalues{{10, 10}, {15, 15}}, Txyvalues{{15, 15}, {20, 15}}};
  net.MakeFromLines(lines);
  ASSERT_EQ(net.links.size(), 6u);
  net.DeleteDangles();
  EXPECT_EQ(net.links.size(), 4u);
  EXPECT_EQ(net.nodes.size(), 4u);
  for (const auto& n : net.nodes) EXPECT_EQ(n->spokes.size(), 2u);
  // two links meeting at two nodes become one closed link at one node
  TpolyXyValues halves{Txyvalues{{0, 0}, {0, 10}, {10, 10}}, Txyvalues{{10, 10}, {10, 0}, {0, 0}}};
  net.MakeFromLines(halves);
  net.DeleteRedundantNodes();
  ASSERT_EQ(net.links.size(), 1u);
  ASSERT_EQ(net.nodes.size(), 1u);
  EXPECT_TRUE(net.links[0]->closed());
  EXPECT_EQ(net.links[0]->xy.size(), 5u);
  // a node where three links meet is kept
  TpolyXyValues tee{Txyvalues{{0, 0}, {5, 0}}, Txyvalues{{5, 0}, {10, 0}}, Txyvalues{{5, 0}, {5, 5}}};
  net.MakeFromLines(tee);
  net.DeleteRedundantNodes();
  EXPECT_EQ(net.links.size(), 3u);
  // a tree disappears completely
  net.DeleteDangles();
  EXPECT_TRUE(net.links.empty());
  EXPECT_TRUE(net.nodes.empty());
  // disabled links go; so does the second of two links leaving a node the same way
  net.MakeFromLines(lines);
  net.links[5]->enabled = false;
  net.DeleteDisabledLinks();
  // the tail's far link went; the square's corners of two links each were joined into one
  // closed link at the corner where the tail's near link still hangs
  ASSERT_EQ(net.links.size(), 2u);
  EXPECT_EQ(net.nodes.size(), 3u);   // the far end of the disabled link stays, without spokes
  EXPECT_TRUE(net.links[0]->closed());
  EXPECT_EQ(net.links[0]->xy.size(), 5u);
  // a line leaving a node the way a closed link at that node comes back: the closed link's
  // spoke is the last, so it goes and takes its other spoke at the node with it; the next
  // spoke the loop reads is then past the list's end: the list's index error
  TpolyXyValues loopAndLine{Txyvalues{{0, 0}, {0, 1}, {1, 1}, {0, 0}}, Txyvalues{{0, 0}, {2, 2}}};
  net.MakeFromLines(loopAndLine);
  ASSERT_EQ(net.nodes[0]->spokes.size(), 3u);
  EXPECT_EQ(net.nodes[0]->spokes[2].link, net.links[0].get());
  TlinkLite* line = net.links[1].get();
  EXPECT_THROW(net.DeleteDisabledLinks(), std::out_of_range);
  ASSERT_EQ(net.links.size(), 1u);
  EXPECT_EQ(net.links[0].get(), line);
  ASSERT_EQ(net.nodes[0]->spokes.size(), 1u);
  EXPECT_EQ(net.nodes[0]->spokes[0].link, line);
  // a link deleted through its start node leaves both of its nodes and the list
  TpolyXyValues one{Txyvalues{{0, 0}, {5, 0}}, Txyvalues{{5, 0}, {5, 5}}};
  net.MakeFromLines(one);
  TlinkLite* first = net.links[0].get();
  TnodeLite* start = first->start;
  TnodeLite* joint = first->finish;
  ASSERT_NE(start, nullptr);
  ASSERT_NE(joint, nullptr);
  net.deleteLink(first);
  ASSERT_EQ(net.links.size(), 1u);
  EXPECT_TRUE(start->spokes.empty());
  ASSERT_EQ(joint->spokes.size(), 1u);
  EXPECT_EQ(joint->spokes[0].link, net.links[0].get());
}

// Nodes are found through a grid of cells; the node a line end meets must be the one a plain
// search finds: the first node of the list within the tolerance on both axes.
TEST(LineNetwork, NodesFoundAsTheFirstWithinTheToleranceInListOrder) {
  std::mt19937 rng(109);
  std::uniform_int_distribution<int> pick(0, 29);
  std::uniform_real_distribution<double> jitter(-3e-7, 3e-7);
  std::vector<xyrec> corners;
  for (int i = 0; i < 30; ++i) corners.push_back({i * 37.0 - 500, (i * 53) % 700 - 200.0});
  TpolyXyValues lines;
  for (int i = 0; i < 400; ++i) {
    const xyrec a = corners[pick(rng)], b = corners[pick(rng)];
    lines.push_back(Txyvalues{{a.x + jitter(rng), a.y + jitter(rng)}, {(a.x + b.x) / 2, (a.y + b.y) / 2 + 1},
                              {b.x + jitter(rng), b.y + jitter(rng)}});
  }
  TpolyXyValues tidied = lines;
  const double tol = tidyCoordinates(tidied);
  std::vector<xyrec> plain;
  auto find = [&](xyrec p) {
    for (size_t k = 0; k < plain.size(); ++k)
      if (Ttrig::equal(plain[k].x, p.x, tol) && Ttrig::equal(plain[k].y, p.y, tol)) return k;
    plain.push_back(p);
    return plain.size() - 1;
  };
  std::vector<std::pair<size_t, size_t>> ends;
  for (const Txyvalues& l : tidied) ends.push_back({find(l.front()), find(l.back())});

  TlinksLite net;
  net.MakeFromLines(lines);
  ASSERT_EQ(net.links.size(), ends.size());
  ASSERT_EQ(net.nodes.size(), plain.size());
  auto indexOf = [&](const TnodeLite* n) {
    for (size_t k = 0; k < net.nodes.size(); ++k)
      if (net.nodes[k].get() == n) return k;
    return net.nodes.size();
  };
  for (size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ(indexOf(net.links[i]->start), ends[i].first) << i;
    EXPECT_EQ(indexOf(net.links[i]->finish), ends[i].second) << i;
  }
  for (size_t k = 0; k < plain.size(); ++k) {
    EXPECT_EQ(net.nodes[k]->x, plain[k].x) << k;
    EXPECT_EQ(net.nodes[k]->y, plain[k].y) << k;
  }
}

// Both polygon builds leave their tolerance in force, a list without extent its 0 as well.
TEST(LineNetwork, PolygonBuildsLeaveTheirToleranceInForce) {
  const double before = trig->equality;
  TgobArray none;
  TlinksLite net;
  net.MakeFromPolys2(none);
  EXPECT_EQ(trig->equality, 0);
  EXPECT_TRUE(net.links.empty());
  TgobArray squares;
  squares.add(obPolygon, TpolyXyValues{cwSquare(0, 0, 10)});
  squares.updateBounds();
  net.MakeFromPolys(squares);
  EXPECT_DOUBLE_EQ(trig->equality, 10 / 10000.0);
  trig->equality = before;
}

TEST(LineNetwork, TidyingCoordinates) {
  TpolyXyValues lines{Txyvalues{{5, 0}, {5, 10}, {5, 10.0000000000001}}, Txyvalues{{5, 3}}};
  double step = tidyCoordinates(lines);
  ASSERT_EQ(lines.size(), 1u);   // the one-point line is dropped
  EXPECT_EQ(lines[0].size(), 2u);
  for (const auto& p : lines[0]) EXPECT_EQ(p.x, 5);   // no extent in x: unchanged
  EXPECT_NEAR(step, 10 / 4294967295.0, 1e-18);
  TpolyXyValues grid{Txyvalues{{300000.1234567, 700000.7654321}, {301000, 701000}}};
  tidyCoordinates(grid);
  EXPECT_NEAR(grid[0][0].x, 300000.1234567, 1e-6);
}

TEST(NetworkFaces, SharedSidesHolesAndTails) {
  TlinksLite net;
  // two squares sharing one side
  TpolyXyValues lines{Txyvalues{{10, 0}, {0, 0}, {0, 10}, {10, 10}}, Txyvalues{{10, 10}, {10, 0}},
                      Txyvalues{{10, 10}, {20, 10}, {20, 0}, {10, 0}}};
  net.MakeFromLines(lines);
  const auto& faces = net.traceAllFaces(true);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_NEAR(faces[0].area + faces[1].area, 200, 1e-6);
  for (const auto& f : faces) EXPECT_GT(ringArea(f.parts[0]), 0);
  for (const auto& l : net.links) {
    bool shared = l->xy.size() == 2;
    EXPECT_EQ(l->rightIndex >= 0 && l->leftIndex >= 0, shared);
    EXPECT_TRUE(l->rightIndex >= 0 || l->leftIndex >= 0);
  }
  ASSERT_EQ(net.tracedOuter().size(), 1u);
  EXPECT_NEAR(net.tracedOuter()[0].area, 200, 1e-6);
  EXPECT_EQ(faces[0].sides.size(), 2u);

  // a square inside a larger one, apart: the larger with a hole, and the inner one
  TpolyXyValues nested{cwSquare(0, 0, 100), cwSquare(40, 40, 10)};
  net.MakeFromLines(nested);
  const auto& two = net.traceAllFaces(true);
  ASSERT_EQ(two.size(), 2u);
  const TtracedFace& big = two[0].parts.size() == 2 ? two[0] : two[1];
  ASSERT_EQ(big.parts.size(), 2u);
  EXPECT_LT(ringArea(big.parts[1]), 0);
  EXPECT_NEAR(polyArea(big.parts), 10000 - 100, 1e-5);   // corners on the tidying grid
  const TlinkLite& inner = *net.links[1];
  const int32_t bigIndex = &big == &two[0] ? 0 : 1;
  EXPECT_EQ(inner.leftIndex, bigIndex);   // the inner square's outside is the outer face
  ASSERT_EQ(net.tracedOuter().size(), 1u);
  EXPECT_NEAR(net.tracedOuter()[0].area, 10000, 1e-5);

  // a tail pointing inwards: a spike of the face, or left out
  TpolyXyValues tail{cwSquare(0, 0, 10), Txyvalues{{0, 0}, {3, 3}, {5, 3}}};
  net.MakeFromLines(tail);
  const auto& spiked = net.traceAllFaces(true);
  ASSERT_EQ(spiked.size(), 1u);
  EXPECT_GT(spiked[0].parts[0].size(), 6u);
  EXPECT_NEAR(spiked[0].area, 100, 1e-6);
  const auto& plain = net.traceAllFaces(false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].parts[0].size(), 5u);
  int dropped = 0;
  for (const auto& l : net.links) dropped += l->level == -1;
  EXPECT_EQ(dropped, 1);   // the tail's link
  // one open line: no face, no outer boundary
  TpolyXyValues open{Txyvalues{{0, 0}, {5, 5}, {10, 0}}};
  net.MakeFromLines(open);
  EXPECT_TRUE(net.traceAllFaces(true).empty());
  EXPECT_TRUE(net.tracedOuter().empty());
}

TEST(NetworkFaces, LevelsOfBoundaries) {
  TlinksLite net;
  TpolyXyValues lines{Txyvalues{{10, 0}, {0, 0}, {0, 5}, {0, 10}, {10, 10}}, Txyvalues{{10, 10}, {10, 0}},
                      Txyvalues{{10, 10}, {20, 10}, {20, 0}, {10, 0}}};
  net.MakeFromLines(lines);
  net.onNeedLevel = [](TObject* sender) {
    auto* l = static_cast<TlinkLite*>(sender);
    l->level = l->xy.size() == 2 ? 1 : 0;   // the shared side is an inner boundary
  };
  std::vector<std::string> labelled;
  net.onNeedCaption = [&](TObject* sender) {
    auto* face = static_cast<TtracedFace*>(sender);
    EXPECT_EQ(face, net.pendingFace);
    EXPECT_EQ(face->state, 1);   // the level, while labelled
    face->caption = "part " + std::to_string(face->index);
    labelled.push_back(face->caption);
  };
  // a network from lines knows no ids: the left sides are not traced by level
  net.links[0]->leftid = net.links[1]->leftid = net.links[2]->leftid = 0;
  net.Remake();
  EXPECT_EQ(net.maxLevel(), 1);
  ASSERT_EQ(net.tracedFaces(0).size(), 1u);
  EXPECT_NEAR(net.tracedFaces(0)[0].area, 200, 1e-6);
  EXPECT_EQ(net.tracedFaces(1).size(), 2u);
  EXPECT_EQ(labelled.size(), 2u);
  ASSERT_EQ(net.captions.size(), 2u);
  // labels stand at the faces' seed points: half way up each square, a vertex there or not
  for (const auto& c : net.captions) {
    EXPECT_NEAR(c->y, 5, 1e-6);
    EXPECT_NEAR(std::fmod(c->x, 10), 5, 1e-6);   // 5 or 15
    EXPECT_EQ(c->level, 1);
    EXPECT_NEAR(c->area, 100, 1e-6);
  }
  // the faces of every level are given out as polygon objects too
  ASSERT_NE(net.levelPolys(1), nullptr);
  EXPECT_EQ(net.levelPolys(0)->getcount(), 1);
  ASSERT_EQ(net.levelPolys(1)->getcount(), 2);
  EXPECT_EQ(net.levelPolys(1)->getItem(1)->fcaption, "part 1");
  TpolyXyValues out;
  net.SaveAsLines(out);
  EXPECT_EQ(out.size(), 3u);
  net.traceAllFaces(true);
  EXPECT_EQ(net.captions.size(), 2u);   // tracing all faces keeps the labels of level 1
  net.SaveExternalLines(out);
  EXPECT_EQ(out.size(), 2u);
  net.traceLevelZero();
  EXPECT_TRUE(net.captions.empty());   // level 0 starts them again
}

// The interior point lies on the row through the middle height, half way between the vertex
// heights on either side of it, wherever those heights crowd together or however far apart
// they lie: a rectangle 10 wide is as wide on every row, so the middle row is kept.
TEST(NetworkFaces, InteriorPointBetweenSortedHeights) {
  struct Case {
    const char* name;
    double bottom, top;
    std::vector<double> sideHeights;   // on both sides, up the left and down the right
    double expectedY;
  };
  std::vector<double> crowded;
  for (int k = 0; k < 300; ++k) crowded.push_back(1 + k * 1e-9);
  const Case cases[] = {
      {"a few heights", 0, 4, {1, 1.001, 1.002, 1.003}, (1.003 + 4) / 2},
      {"hundreds within a micrometre", 0, 4, crowded, (crowded.back() + 4) / 2},
      {"heights too far apart to subtract", -1e308, 1e308, {-1, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Txyvalues ring{{0, c.bottom}};
    for (double h : c.sideHeights) ring.push_back({0, h});
    ring.push_back({0, c.top});
    ring.push_back({10, c.top});
    for (auto h = c.sideHeights.rbegin(); h != c.sideHeights.rend(); ++h) ring.push_back({10, *h});
    ring.push_back({10, c.bottom});
    ring.push_back({0, c.bottom});
    double x = 0, y = 0;
    ASSERT_TRUE(interiorPoint(TpolyXyValues{ring}, x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, c.expectedY);
  }
}
