#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

TEST(CanvasBitmap, TheCanvasFollowsResizesAndLoads) {
  Tbm24 bm;
  bm.setsize(10, 10);
  TCanvas& c = bm.cv();
  c.pen.color = clRed;
  bm.setsize(40, 30);
  bm.fillWhite();
  c.moveTo(0, 20);
  c.lineTo(40, 20);
  EXPECT_EQ(px(bm, 35, 20), clRed);
  EXPECT_EQ(&bm.cv(), &c);

  Tbm24 other;
  other.setsize(7, 5);
  other.fillAll(bgr(clLime));
  ASSERT_TRUE(bm.loadFromBytes(other.saveToBytes()));
  ASSERT_EQ(bm.width(), 7);
  c.moveTo(0, 2);
  c.lineTo(7, 2);
  EXPECT_EQ(px(bm, 6, 2), clRed);
  EXPECT_EQ(px(bm, 6, 3), clLime);
}

TEST(CanvasBitmap, TransformPushesAndPopsRestoreExactly) {
  Tbm24 bm;
  bm.setsize(50, 50);
  TCanvas& c = bm.cv();
  Ttrans t;
  t.move(c, 10, 20, 0, 1, 2);  // scale 2, then shift
  XFORM x = c.worldTransform();
  EXPECT_DOUBLE_EQ(1 * x.eM11 + 1 * x.eM21 + x.eDx, 12);
  EXPECT_DOUBLE_EQ(1 * x.eM12 + 1 * x.eM22 + x.eDy, 22);
  // the point (1, 1) lands on pixel (12, 22)
  bm.fillWhite();
  c.brush.color = clBlue;
  c.fillRect(Rect(1, 1, 2, 2));
  EXPECT_EQ(px(bm, 12, 22), clBlue);
  EXPECT_EQ(px(bm, 11, 21), clWhite);
  // a second push goes first, before the one in force
  t.move(c, 5, 0, M_PI / 2);
  XFORM y = c.worldTransform();
  EXPECT_NEAR(0 * y.eM11 + 0 * y.eM21 + y.eDx, 20, 1e-9);  // (0, 0) -> (5, 0) -> (20, 20)
  EXPECT_NEAR(1 * y.eM11 + 0 * y.eM21 + y.eDx, 20, 1e-9);  // (1, 0) -> (5, 1) -> (20, 22)
  EXPECT_NEAR(1 * y.eM12 + 0 * y.eM22 + y.eDy, 22, 1e-9);
  EXPECT_TRUE(t.clear());
  EXPECT_EQ(c.worldTransform(), x);
  EXPECT_TRUE(t.clear());
  EXPECT_EQ(c.worldTransform(), XFORM{});
  EXPECT_EQ(c.graphicsMode(), GM_COMPATIBLE);
  EXPECT_FALSE(t.clear());
}

TEST(CanvasBitmap, ClipsAreSavedAndRestoredApartFromTransforms) {
  Tbm24 bm;
  bm.setsize(20, 20);
  bm.fillWhite();
  TCanvas& c = bm.cv();
  Ttrans t;
  t.move(c, 2, 0, 0);
  t.clip(c, 0, 0, 5, 5);  // in the moved space: device columns 2..6
  c.brush.color = clRed;  // set after the save: kept through the restore
  EXPECT_TRUE(t.clear());
  c.fillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(px(bm, 3, 3), clRed);
  EXPECT_EQ(px(bm, 1, 3), clWhite);   // the clip outlived the popped transform
  EXPECT_EQ(px(bm, 7, 3), clWhite);
  t.unclip();
  EXPECT_FALSE(c.hasClip());
  EXPECT_EQ(c.brush.color, clRed);
  t.unclip();  // an empty stack does nothing

  EXPECT_FALSE(t.clipToPath(c));  // no path on the canvas
  EXPECT_FALSE(c.hasClip());
  c.beginPath();
  c.rectangle(10, 10, 15, 15);
  c.endPath();
  ASSERT_TRUE(t.clipToPath(c));
  c.brush.color = clBlue;
  c.fillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(px(bm, 12, 12), clBlue);
  EXPECT_EQ(px(bm, 3, 3), clRed);
  t.unclip();
}

TEST(CanvasBitmap, TranslucentPolygonFill) {
  Tbm24 bm;
  bm.setsize(20, 20);
  bm.fillBlack();
  bm.cv().brush.color = clWhite;
  bm.fillPolygon({{2, 2}, {18, 2}, {18, 18}, {2, 18}}, {}, 50);
  EXPECT_EQ(px(bm, 10, 10), RGB(128, 128, 128));
  EXPECT_EQ(px(bm, 1, 10), clBlack);
  EXPECT_FALSE(bm.cv().hasClip());
  // two rings: the second is a hole
  bm.fillBlack();
  bm.fillPolygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}}, {4, 4}, 100);
  EXPECT_EQ(px(bm, 2, 2), clWhite);
  EXPECT_EQ(px(bm, 10, 10), clBlack);
  // the clip goes entirely, also where the polygon has no area or lies off the buffer
  for (const Tpoints& flat : {Tpoints{{4, 4}, {4, 12}, {4, 16}}, Tpoints{{30, 30}, {40, 30}, {40, 40}}}) {
    bm.cv().intersectClipRect(0, 0, 5, 5);
    bm.fillPolygon(flat, {}, 100);
    EXPECT_FALSE(bm.cv().hasClip());
  }
}

TEST(CanvasBitmap, GradientBoxesAndTriangles) {
  Tbm24 bm;
  bm.setsize(20, 20);
  bm.fillWhite();
  Tgradient g;
  g.gradBox(bm.cv(), Rect(0, 5, 10, 5), clRed, clBlue);  // no height: nothing
  EXPECT_EQ(px(bm, 3, 5), clWhite);
  g.gradBox(bm.cv(), Rect(0, 0, 10, 20), clBlack, clWhite);
  TColor top = px(bm, 3, 0), bottom = px(bm, 3, 19);
  EXPECT_LT(GetRValue(top), 20);
  EXPECT_GT(GetRValue(bottom), 235);
  EXPECT_EQ(px(bm, 3, 10), px(bm, 8, 10));  // vertical: rows are even
  EXPECT_EQ(px(bm, 15, 10), clWhite);
  g.gradBoxH(bm.cv(), Rect(0, 0, 20, 10), clBlack, clWhite);
  EXPECT_LT(GetRValue(px(bm, 0, 3)), GetRValue(px(bm, 19, 3)));
  bm.fillWhite();
  g.GradientTriangle(bm.cv(), 0, 0, clRed, 19, 0, clRed, 0, 19, clRed);
  EXPECT_EQ(px(bm, 3, 3), clRed);
  EXPECT_EQ(px(bm, 18, 18), clWhite);
  // the vertices hold 16-bit channels, colour value × 256, and an opaque alpha
  g.sc(0, 4, 5, RGB(1, 128, 255));
  const TTRIVERTEX& v = g.corners[0];
  EXPECT_EQ(std::vector<int>({v.x, v.y, v.Red, v.Green, v.Blue, v.Alpha}),
            std::vector<int>({4, 5, 256, 32768, 65280, 0xFF00}));
  // an index past the end grows the array to it; a triangle holds its three vertex indices
  g.sc(4, 7, 8, clBlack);
  EXPECT_EQ(g.corners.size(), 5u);
  EXPECT_EQ(g.corners[4].y, 8);
  EXPECT_EQ(g.corners[0].x, 4);
  g.tri.clear();
  g.tr(1, 3, 4, 5);
  ASSERT_EQ(g.tri.size(), 2u);
  EXPECT_EQ(g.tri[1], (std::array<uint32_t, 3>{3, 4, 5}));
  // a triangle of one mid colour comes out in that colour
  bm.fillWhite();
  g.GradientTriangle(bm.cv(), 0, 0, RGB(10, 128, 250), 19, 0, RGB(10, 128, 250), 0, 19, RGB(10, 128, 250));
  EXPECT_EQ(px(bm, 3, 3), RGB(10, 128, 250));

  // without the gradient fill both boxes are filled flat with the half-way colour and a
  // triangle draws nothing
  bm.fillWhite();
  Tgradient none;
  none.pt = nullptr;
  const TColor mid = Tos::FadeColour(clRed, clBlue, 50);
  none.gradBox(bm.cv(), Rect(0, 5, 10, 5), clRed, clBlue);
  EXPECT_EQ(px(bm, 3, 5), clWhite);
  none.gradBox(bm.cv(), Rect(0, 0, 10, 10), clRed, clBlue);
  EXPECT_EQ(px(bm, 0, 0), mid);
  EXPECT_EQ(px(bm, 9, 9), mid);
  EXPECT_EQ(px(bm, 10, 3), clWhite);
  none.gradBoxH(bm.cv(), Rect(10, 10, 20, 20), clBlack, clWhite);
  EXPECT_EQ(px(bm, 15, 15), Tos::FadeColour(clBlack, clWhite, 50));
  none.GradientTriangle(bm.cv(), 0, 10, clRed, 9, 10, clRed, 0, 19, clRed);
  EXPECT_EQ(px(bm, 2, 12), clWhite);
}

TEST(CanvasBitmap, ClearAllUndoesEveryPushAtOnce) {
  Tbm24 bm;
  bm.setsize(20, 20);
  TCanvas& c = bm.cv();
  Ttrans t;
  t.move(c, 3, 4, 0.5);
  t.move(c, 1, 1, 0, 1, 3);
  ASSERT_NE(c.worldTransform(), XFORM{});
  t.clearAll();
  EXPECT_EQ(c.worldTransform(), XFORM{});
  EXPECT_EQ(c.graphicsMode(), GM_COMPATIBLE);
  EXPECT_FALSE(t.clear());
}

TEST(CanvasBitmap, GradientFanRunsFromTheEdgeToTheSeed) {
  Tbm24 bm;
  bm.setsize(30, 30);
  bm.fillWhite();
  Tgradient g;
  const TPoint square[5] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
  g.gradepoly(bm.cv(), square, 5, 10, 10, clRed, clBlue);
  EXPECT_EQ(g.tri.size(), 4u);  // one triangle per edge
  TColor nearSeed = px(bm, 10, 9), nearEdge = px(bm, 10, 1);
  EXPECT_GT(GetBValue(nearSeed), 200);
  EXPECT_LT(GetRValue(nearSeed), 55);
  EXPECT_GT(GetRValue(nearEdge), 200);
  EXPECT_LT(GetBValue(nearEdge), 55);
  EXPECT_EQ(px(bm, 25, 25), clWhite);  // outside the polygon
  // a single point makes no triangle: the seed is set and nothing is drawn
  bm.fillWhite();
  g.gradepoly(bm.cv(), square, 1, 10, 10, clRed, clBlue);
  EXPECT_EQ(g.corners.size(), 2u);
  EXPECT_TRUE(g.tri.empty());
  EXPECT_EQ(px(bm, 10, 9), clWhite);
}
