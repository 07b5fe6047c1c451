#include "geometry/r_Geom.h"
#include "topology/r_Geom_tidy.h"
#include "topology_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
std::vector<TpolyXyValues*> pointers(std::vector<TpolyXyValues>& objects) {
  std::vector<TpolyXyValues*> p;
  for (auto& o : objects) p.push_back(&o);
  return p;
}
bool hasPoint(const Txyvalues& line, const xyrec& p) { return std::find(line.begin(), line.end(), p) != line.end(); }
}  // namespace

TEST(VertexTidy, SnapsVerticesAndSharesSides) {
  TvertexTidy vt;
  EXPECT_EQ(vt.snap, 0.001);
  std::vector<TpolyXyValues> objects{TpolyXyValues{cwSquare(0, 0, 10)},
                                     TpolyXyValues{cwRect(10.0005, 0.0005, 20, 9.9995)}};
  vt.tidyParts(pointers(objects));
  EXPECT_TRUE(hasPoint(objects[1][0], xyrec{10, 0}));
  EXPECT_TRUE(hasPoint(objects[1][0], xyrec{10, 10}));
  TpolyXyValues lines;
  vt.SaveAsLines(lines);
  // the shared side once, and the rest of each square's outline
  ASSERT_EQ(lines.size(), 3u);
  int shared = 0;
  for (const auto& l : lines)
    if (l.size() == 2 && hasPoint(l, {10, 0}) && hasPoint(l, {10, 10})) ++shared;
  EXPECT_EQ(shared, 1);
  Txyvalues junctions;
  vt.saveIntersections(junctions);
  EXPECT_EQ(junctions.size(), 2u);
}

TEST(VertexTidy, InsertsVerticesLyingOnEdges) {
  TvertexTidy vt;
  std::vector<TpolyXyValues> objects{TpolyXyValues{cwSquare(0, 0, 10)},
                                     TpolyXyValues{Txyvalues{{5, 10.0004}, {5, 20}}},
                                     TpolyXyValues{Txyvalues{{10, 0}, {20, -5}}}};
  vt.tidyParts(pointers(objects));
  // near the middle of the top side: its own point goes in; on a corner: nothing
  EXPECT_TRUE(hasPoint(objects[0][0], xyrec{5, 10.0004}));
  EXPECT_EQ(objects[0][0].size(), 6u);

  // two vertices of other objects at one place along a segment, on either side of it: the
  // one of the earlier object goes in, though it lies further east
  std::vector<TpolyXyValues> pair{TpolyXyValues{Txyvalues{{0, 0}, {10, 10}}},
                                  TpolyXyValues{Txyvalues{{5.0006, 4.9994}, {20, 0}}},
                                  TpolyXyValues{Txyvalues{{4.9994, 5.0006}, {0, 20}}}};
  vt.tidyParts(pointers(pair));
  EXPECT_EQ(pair[0][0], (Txyvalues{{0, 0}, {5.0006, 4.9994}, {10, 10}}));
}

TEST(VertexTidy, CrossingsTouchingRingsAndSingleRings) {
  TvertexTidy vt;
  std::vector<TpolyXyValues> x{TpolyXyValues{Txyvalues{{0, 0}, {10, 10}}}, TpolyXyValues{Txyvalues{{0, 10}, {10, 0}}}};
  vt.tidyParts(pointers(x));
  TpolyXyValues lines;
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& l : lines) EXPECT_TRUE(l.front() == (xyrec{5, 5}) || l.back() == (xyrec{5, 5}));
  Txyvalues junctions;
  vt.saveIntersections(junctions);
  ASSERT_EQ(junctions.size(), 1u);
  // the crossing goes into a line that passes it
  Txyvalues diagonal{{0, 0}, {10, 10}};
  vt.insertIntersections(diagonal);
  EXPECT_EQ(diagonal, (Txyvalues{{0, 0}, {5, 5}, {10, 10}}));
  vt.insertIntersections(diagonal);   // once only
  EXPECT_EQ(diagonal.size(), 3u);
  // another list tidied: until its graph is built, the junctions are those of the last graph
  std::vector<TpolyXyValues> apart{TpolyXyValues{Txyvalues{{20, 0}, {30, 0}}}};
  vt.tidyParts(pointers(apart));
  Txyvalues other{{0, 0}, {10, 10}};
  vt.insertIntersections(other);
  EXPECT_EQ(other, (Txyvalues{{0, 0}, {5, 5}, {10, 10}}));
  vt.saveIntersections(junctions);
  EXPECT_EQ(junctions, (Txyvalues{{5, 5}}));
  vt.SaveAsLines(lines);
  vt.saveIntersections(junctions);
  EXPECT_TRUE(junctions.empty());

  std::vector<TpolyXyValues> touching{TpolyXyValues{cwSquare(0, 0, 10)}, TpolyXyValues{cwSquare(10, 10, 10)}};
  vt.tidyParts(pointers(touching));
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) {
    EXPECT_EQ(l.front(), (xyrec{10, 10}));
    EXPECT_EQ(l.back(), (xyrec{10, 10}));
  }
  std::vector<TpolyXyValues> one{TpolyXyValues{cwSquare(0, 0, 10)}};
  vt.tidyParts(pointers(one));
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 5u);
  EXPECT_EQ(lines[0].front(), lines[0].back());
  // a second call reuses the graph, whose segments are all taken: no more lines
  vt.SaveAsLines(lines);
  EXPECT_TRUE(lines.empty());

  // three lines through one point: the third meets the first two at the crossing they make,
  // and all six pieces end there
  std::vector<TpolyXyValues> star{TpolyXyValues{Txyvalues{{0, 5}, {10, 5}}}, TpolyXyValues{Txyvalues{{5, 0}, {5, 10}}},
                                  TpolyXyValues{Txyvalues{{0, 0}, {10, 10}}}};
  vt.tidyParts(pointers(star));
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& l : lines) EXPECT_TRUE(l.front() == (xyrec{5, 5}) || l.back() == (xyrec{5, 5}));
  // the end of a line resting on the inside of another segment of the same object is a
  // junction: that segment is split there
  std::vector<TpolyXyValues> tee{TpolyXyValues{Txyvalues{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 0}}}};
  vt.tidyParts(pointers(tee));
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 2u);   // the first stretch, and the loop from the junction round to it
  EXPECT_EQ(lines[0].back(), (xyrec{5, 0}));
  EXPECT_EQ(lines[1].front(), lines[1].back());
  // an end a hair above that segment, its box not meeting the segment's, is not tested
  // against it: nothing is split and the line runs on to its end
  tee[0][0].back() = xyrec{5, 0.00001};
  vt.tidyParts(pointers(tee));
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].back(), (xyrec{5, 0.00001}));
  // two ends of one object meeting within the segment test's tolerance stay two vertices: the
  // first line ends at its own end and the second starts at its own
  std::vector<TpolyXyValues> gap{TpolyXyValues{Txyvalues{{0, 0}, {10, 0}}, Txyvalues{{10.00005, 0.00003}, {20, 10}}}};
  vt.tidyParts(pointers(gap));
  vt.SaveAsLines(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Txyvalues{{0, 0}, {10, 0}}));
  EXPECT_EQ(lines[1], (Txyvalues{{10.00005, 0.00003}, {20, 10}}));
  // empty and degenerate input
  std::vector<TpolyXyValues> none;
  vt.tidyParts(pointers(none));
  vt.SaveAsLines(lines);
  EXPECT_TRUE(lines.empty());
  std::vector<TpolyXyValues> flat{TpolyXyValues{Txyvalues{{1, 1}, {1, 1}, {1, 1}}}, TpolyXyValues{}};
  vt.tidyParts(pointers(flat));
  vt.SaveAsLines(lines);
  EXPECT_TRUE(lines.empty());
}

// Crossings are found wherever the segments lie: at the origin, at grid coordinates, in
// millimetres far from the origin and at sizes past what a float can hold; a zigzag of twenty
// segments crossed by one line meets it twenty times.
TEST(VertexTidy, CrossingsAtEveryPlaceAndSize) {
  struct Case {
    double x0, y0, size;
  };
  for (const Case c : {Case{0, 0, 1}, Case{300000, 700000, 1}, Case{300000, 700000, 1e-3}, Case{-1e6, 5e6, 1e4},
                       Case{0, 0, 1e37}, Case{1e40, -1e40, 1e40}}) {
    SCOPED_TRACE(testing::Message() << c.x0 << " " << c.y0 << " " << c.size);
    auto at = [&](double x, double y) { return xyrec{c.x0 + x * c.size, c.y0 + y * c.size}; };
    TvertexTidy vt;
    vt.snap = 1e-9 * c.size;
    std::vector<TpolyXyValues> x{TpolyXyValues{Txyvalues{at(0, 0), at(10, 10)}},
                                 TpolyXyValues{Txyvalues{at(0, 10), at(10, 0)}}};
    vt.tidyParts(pointers(x));
    TpolyXyValues lines;
    vt.SaveAsLines(lines);
    EXPECT_EQ(lines.size(), 4u);
    Txyvalues junctions;
    vt.saveIntersections(junctions);
    EXPECT_EQ(junctions.size(), 1u);

    Txyvalues zigzag;
    for (int i = 0; i <= 20; ++i) zigzag.push_back(at(i, i % 2 ? 1 : -1));
    std::vector<TpolyXyValues> crossed{TpolyXyValues{zigzag}, TpolyXyValues{Txyvalues{at(-1, 0), at(21, 0)}}};
    vt.tidyParts(pointers(crossed));
    vt.SaveAsLines(lines);
    vt.saveIntersections(junctions);
    EXPECT_EQ(junctions.size(), 20u);
  }
}
