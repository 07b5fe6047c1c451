// Image transforms of the pixel toolbox: shrinking, quarter turns, quadrilaterals and
// georeferenced images.
#include "geometry/r_base_view.h"
#include "microstyle/r_raster.h"
#include "platform/p_canvas.h"
#include "services/r_base.h"

#include <gtest/gtest.h>

TEST(ImageTransforms, ShrinkAveragesWithoutWhite) {
  // the services, whose abort flag the shrinking reads before each row
  os = std::make_unique<Tos>();
  struct Done {
    ~Done() { os.reset(); }
  } done;
  TBitOps bo;
  TDIBSection src(100, 50);
  src.fill(clWhite);
  auto a = bo.shrink(src, 25, clWhite);
  EXPECT_EQ(a->width(), 50);
  EXPECT_EQ(a->height(), 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(a->pixel(x, y), clWhite);
  src.setPixel(41, 21, RGB(10, 20, 30));   // alone among white: kept as it is
  auto b = bo.shrink(src, 25, clWhite);
  EXPECT_EQ(b->pixel(20, 10), RGB(10, 20, 30));
  TDIBSection one(1, 1);
  auto c = bo.shrink(one, 1, clWhite);
  EXPECT_EQ(c->width(), 2);
  EXPECT_EQ(c->height(), 2);
  // the width follows the asked height before both are raised to 2
  auto e = bo.shrink(src, 1, clWhite);
  EXPECT_EQ(e->width(), 2);
  EXPECT_EQ(e->height(), 2);
  TDIBSection empty;
  auto d = bo.shrink(empty, 0, clWhite);   // nothing to shrink: a white 2 × 2
  EXPECT_EQ(d->width(), 2);
  EXPECT_EQ(d->pixel(1, 1), clWhite);
}

TEST(ImageTransforms, QuarterTurns) {
  TBitOps bo;
  TDIBSection src(2, 1);
  src.setPixel(0, 0, RGB(1, 0, 0));
  src.setPixel(1, 0, RGB(2, 0, 0));
  TDIBSection target(10, 10);
  target.fill(clWhite);
  bo.revolve(target, src, 5, 5, true);
  EXPECT_EQ(target.pixel(5, 5), RGB(1, 0, 0));
  EXPECT_EQ(target.pixel(5, 6), RGB(2, 0, 0));
  bo.revolve(target, src, 0, 0, false);   // the second pixel lands above the picture: skipped
  EXPECT_EQ(target.pixel(0, 0), RGB(1, 0, 0));
}

TEST(ImageTransforms, QuadrilateralAndGeoreferencedImages) {
  TBitOps bo;
  TDIBSection src(10, 10);
  src.fill(RGB(255, 0, 0));
  TDIBSection target(100, 100);
  target.fill(clWhite);
  bo.bitquad(target.canvas(), 20, 20, 60, 20, 60, 50, 20, 50, src);
  EXPECT_EQ(target.pixel(30, 45), RGB(255, 0, 0));   // lower-left of the diagonal
  EXPECT_EQ(target.pixel(55, 25), RGB(255, 0, 0));   // upper-right
  EXPECT_EQ(target.pixel(70, 30), clWhite);
  EXPECT_EQ(target.pixel(40, 55), clWhite);

  Tview view;
  view.box = TRect{0, 0, 100, 100};
  view.centrex = 50;
  view.centrey = 50;
  view.setmp(1);
  TDIBSection canvasBm(100, 100);
  canvasBm.fill(clWhite);
  view.canvas = &canvasBm.canvas();
  const TRect drawn = bo.RenderBitmap(view, src, 10, 10, 2, 100);   // 20 m square from (10, 10)
  EXPECT_EQ(drawn, (TRect{10, 70, 30, 90}));
  EXPECT_EQ(canvasBm.pixel(20, 80), RGB(255, 0, 0));
  const TRect edge = bo.RenderBitmap(view, src, 100, 10, 2, 100);   // touches the right edge
  EXPECT_EQ(edge.width(), 0);
  EXPECT_EQ(edge.left, 100);
  EXPECT_TRUE(bo.RenderBitmap(view, src, 200, 10, 2, 100) == TRect{});
  canvasBm.fill(clWhite);
  bo.RenderBitmap(view, src, 10, 10, 2, 50);
  EXPECT_EQ(canvasBm.pixel(20, 80), RGB(255, 128, 128));
  // no size per image pixel: nothing drawn, an empty rectangle
  canvasBm.fill(clWhite);
  EXPECT_TRUE(bo.RenderBitmap(view, src, 10, 10, 0, 100) == TRect{});
  EXPECT_EQ(canvasBm.pixel(20, 80), clWhite);
}
