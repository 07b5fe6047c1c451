// Hit tests of an object list: by point with edges and vertices, and by area.
#include "geometry/r_base_hits.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

namespace {

TpolyXyValues square(double x, double y, double side) {
  return {{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}}};
}

// a point, a line, a polygon with a hole and a text along a path, far enough apart
class HitTest : public ::testing::Test {
protected:
  void SetUp() override {
    point = list.addPoint(100, 100);
    line = list.add(obLine, Txyvalues{{0, 0}, {10, 0}, {20, 0}});
    TpolyXyValues p = square(200, 200, 100);
    p.push_back(Txyvalues{{240, 240}, {260, 240}, {260, 260}, {240, 260}, {240, 240}});
    poly = list.add(obPolygon, p);
    text = list.add(obText, TpolyXyValues{{{500, 0}, {510, 0}, {520, 0}}});
  }
  ThitList& hits() { return list.hits(); }
  TgobArray list;
  int point = 0, line = 0, poly = 0, text = 0;
};

}  // namespace

TEST_F(HitTest, PointsAreHitWithinTheSearchSquare) {
  ASSERT_TRUE(list.hit(100.9, 100.9, 1, defaultHitTypes()));   // 1.27 away, inside the square
  ASSERT_EQ(hits().getcount(), 1);
  EXPECT_EQ(hits()[0].hittype, 36);
  EXPECT_EQ(hits()[0].index, point);
  EXPECT_EQ(hits()[0].x, 100);
  EXPECT_EQ(hits()[0].tag, &list);   // the list that made the record
  EXPECT_EQ(list.hittest, 36);
  EXPECT_FALSE(list.hit(101.1, 100, 1, defaultHitTypes()));
}

TEST_F(HitTest, EdgesAndVerticesOfLines) {
  struct Case {
    double x, y;
    int hittype, vertex;
    bool end;
  };
  const Case cases[] = {{0.1, 0.2, 14, 0, true}, {19.8, 0, 22, 2, true}, {10, 0.3, 6, 1, false},
                        {5, 0.3, 2, 0, false}};
  for (const Case& k : cases) {
    ASSERT_TRUE(list.hitEdge(k.x, k.y, 0.5)) << k.x;
    ASSERT_EQ(hits().getcount(), 1);
    const Thitrec& h = hits()[0];
    EXPECT_EQ(h.hittype, k.hittype) << k.x;
    EXPECT_EQ(h.vertex, k.vertex) << k.x;
    EXPECT_EQ(h.index, line);
    EXPECT_EQ(h.loop, 0);
    EXPECT_EQ(h.tag, &list);
    EXPECT_EQ(hits().isAnEnd, k.end) << k.x;
    if (k.hittype == 2) {
      EXPECT_DOUBLE_EQ(h.x, 5);   // the nearest point on the edge
      EXPECT_DOUBLE_EQ(h.y, 0);
      EXPECT_NEAR(h.u, 0.5, 1e-9);
    } else {
      EXPECT_EQ(h.u, 0);
    }
  }
}

TEST_F(HitTest, InsidePolygonsAndHoles) {
  EXPECT_FALSE(list.doHit(hits(), false, 220, 220, 1, false, defaultHitTypes()));
  EXPECT_EQ(list.polyIn, poly);
  ASSERT_TRUE(list.doHit(hits(), true, 220, 220, 1, false, defaultHitTypes()));
  EXPECT_EQ(hits()[0].hittype, 1);
  EXPECT_EQ(list.hitPoly(250, 250), -1);   // in the hole
  EXPECT_EQ(list.hitPolyOuterLoop(250, 250), poly);   // holes not considered
  EXPECT_EQ(list.hitPoly(200, 200), poly);
  EXPECT_EQ(hits()[0].hittype, 6 | 8);   // a vertex at the ring's start, not inside
  EXPECT_EQ(list.hitPoly(200, 250), -1);   // the middle of an edge: the inside test, and on the ring is out

  ASSERT_TRUE(list.doHit(hits(), false, 240, 250, 1, false, defaultHitTypes()));
  EXPECT_EQ(hits()[0].loop, 1);   // the hole's edge

  list.getItem(poly)->state = gsHidden;
  EXPECT_EQ(list.hitPoly(220, 220), -1);
  EXPECT_EQ(list.hitPolyOuterLoop(220, 220), poly);
  EXPECT_FALSE(list.BoxHit(190, 190, 310, 310, makeSet({obPolygon})));
}

TEST_F(HitTest, TextsAlongPaths) {
  EXPECT_FALSE(list.hit(505, 0, 1, defaultHitTypes()));   // centred text: only its control points
  ASSERT_TRUE(list.hit(510, 0.5, 1, defaultHitTypes()));
  EXPECT_EQ(hits()[0].hittype, 70);
  list.getItem(text)->fHjustify = 32;
  ASSERT_TRUE(list.hit(505, 0, 1, defaultHitTypes()));
  EXPECT_EQ(hits()[0].hittype, 66);
}

TEST_F(HitTest, OneObjectOfOverlappingOnes) {
  int second = list.add(obPolygon, square(150, 150, 100));
  EXPECT_EQ(list.hitOne(220, 220, 1), poly);
  ASSERT_TRUE(list.hit(220, 220, 1, defaultHitTypes()));
  EXPECT_EQ(hits().getcount(), 2);
  EXPECT_EQ(hits()[1].index, second);
  EXPECT_EQ(hits()[1].uid, static_cast<int32_t>(list.getItem(second)->uid));
}

TEST_F(HitTest, AreaTests) {
  ASSERT_TRUE(list.BoxHit(105, 105, -5, -5));   // corners in any order
  ASSERT_EQ(hits().getcount(), 2);
  EXPECT_EQ(hits()[0].index, point);
  EXPECT_EQ(hits()[1].index, line);
  EXPECT_EQ(hits()[1].obType, obLine);

  EXPECT_FALSE(list.CircleHit(510, 3, 4));   // a text is tested as a point: its anchor
  ASSERT_TRUE(list.CircleHit(500, 3, 4));
  EXPECT_EQ(hits()[0].index, text);

  EXPECT_FALSE(list.LineHit(Txyvalues{{-10, 5}, {30, 5}}, 1));
  ASSERT_TRUE(list.LineHit(Txyvalues{{-10, 5}, {30, 5}}, 6));
  EXPECT_EQ(hits()[0].index, line);

  ASSERT_TRUE(list.PolyHit(square(90, 90, 150), makeSet({obPoint, obPolygon})));
  ASSERT_EQ(hits().getcount(), 2);
  EXPECT_EQ(hits()[0].index, point);
  EXPECT_EQ(hits()[1].index, poly);
  EXPECT_FALSE(list.PolyHit(square(1000, 1000, 5)));
}

// The other edge forms: one object only, with points; into a list given; with the types given;
// and the area test by a single ring.
TEST_F(HitTest, EdgeFormsAndARingAsTheArea) {
  // justOne with points among the types: the point's own square is an edge hit too
  ASSERT_TRUE(list.hitEdge(100.2, 100.2, 0.5, true));
  ASSERT_EQ(hits().getcount(), 1);
  EXPECT_EQ(hits()[0].index, point);
  EXPECT_FALSE(list.hitEdge(100.2, 100.2, 0.5));   // the plain form leaves points out

  ThitList own;
  ASSERT_TRUE(list.hitEdge(own, 5, 0.3, 0.5));
  ASSERT_EQ(own.getcount(), 1);
  EXPECT_EQ(own[0].index, line);
  EXPECT_EQ(own[0].hittype, 2);
  ThitList polygonsOnly;
  EXPECT_FALSE(list.hitEdge(polygonsOnly, 5, 0.3, 0.5, makeSet({obPolygon})));
  ASSERT_TRUE(list.hitEdge(polygonsOnly, 200, 250.2, 0.5, makeSet({obPolygon})));
  EXPECT_EQ(polygonsOnly[0].index, poly);

  ASSERT_TRUE(list.PolyHit(square(90, 90, 150)[0], makeSet({obPoint, obPolygon})));
  ASSERT_EQ(hits().getcount(), 2);
  EXPECT_EQ(hits()[1].index, poly);
  EXPECT_FALSE(list.PolyHit(square(1000, 1000, 5)[0], makeSet({obPoint})));
}
