#include "platform/p_canvas.h"
#include "raster/r_bitmapRaw.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void sized(TrawBitmap24& bm, int w, int h, TColor fill) {
  bm.setsize(w, h);
  bm.fillAll(bgr(fill));
}
}  // namespace

TEST(PixelOps, WritesAtAnOpacity) {
  TrawBitmap24 bm;
  sized(bm, 3, 3, clBlack);
  bm.setPixel(0, 0, 50.0, 255, 255, 255);
  EXPECT_EQ(px(bm, 0, 0), RGB(128, 128, 128));
  bm.setPixel(1, 0, 100.0, 255, 255, 255);
  bm.setPixel(2, 0, 150.0, 255, 255, 255);
  EXPECT_EQ(px(bm, 1, 0), clWhite);
  EXPECT_EQ(px(bm, 2, 0), clWhite);
  bm.setPixel(0, 1, bgr(RGB(1, 2, 3)), 100);
  bm.setPixel(1, 1, bgr(RGB(1, 2, 3)), 250);
  EXPECT_EQ(px(bm, 0, 1), RGB(1, 2, 3));
  EXPECT_EQ(px(bm, 1, 1), RGB(1, 2, 3));
  bm.setPixel(3, 1, bgr(clWhite), 50);  // outside
  bm.setPixel(-1, 1, 50.0, 255, 255, 255);
  EXPECT_EQ(px(bm, 2, 1), clBlack);
  // a real position spreads the colour over the pixels it touches
  sized(bm, 3, 3, clBlack);
  bm.setPixel(0.5, 1.0, 100.0, 255, 0, 0);
  EXPECT_EQ(px(bm, 0, 1), RGB(128, 0, 0));
  EXPECT_EQ(px(bm, 1, 1), RGB(128, 0, 0));
  EXPECT_EQ(px(bm, 0, 2), clBlack);
}

TEST(PixelOps, InterpolatedReads) {
  TrawBitmap24 bm;
  sized(bm, 5, 4, clBlack);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) bm.setPixel(c, r, RGB(c * 50, r * 60, 0));
  Tbgr c;
  bm.getPixelD(3.5, 2.5, c);  // a pixel centre gives that pixel
  EXPECT_EQ(colouri(c), RGB(150, 120, 0));
  bm.getPixelD(0.0, 0.0, c);  // all four samples clamp to the corner
  EXPECT_EQ(colouri(c), RGB(0, 0, 0));
  bm.getPixelD(3.0, 2.5, c);  // between columns 2 and 3
  EXPECT_EQ(colouri(c), RGB(125, 120, 0));

  // integer centres with the outside rule
  TrawBitmap24 white;
  sized(white, 4, 4, clWhite);
  uint8_t r = 0, g = 0, b = 0;
  white.getPixelD(-0.5, 0, r, g, b, true);
  EXPECT_EQ(r, 127);  // black passed in, half of white: 127.5 truncated
  EXPECT_EQ(white.dCnt, 2);
  r = g = b = 255;
  white.getPixelD(-0.5, 0, r, g, b);  // without initial values the first sample is black
  EXPECT_EQ(g, 127);
  r = g = b = 9;
  white.getPixelD(-1.5, 0, r, g, b);  // beyond -1 nothing is read
  EXPECT_EQ(r, 9);
  bm.getPixelD(1.25, 2.5, r, g, b);
  EXPECT_EQ(bm.dCnt, 4);
  EXPECT_EQ(r, 62);   // 50 + 50 × 0.25 = 62.5 truncated
  EXPECT_EQ(g, 150);  // 120 + 60 × 0.5
}

TEST(PixelOps, TonesGreysAndMonochrome) {
  TrawBitmap24 bm;
  sized(bm, 2, 1, clBlack);
  bm.setPixel(0, 0, RGB(200, 100, 51));
  bm.setPixel(1, 0, clWhite);
  bm.darken(0, 0, 50);
  EXPECT_EQ(px(bm, 0, 0), RGB(100, 50, 26));
  bm.lighten(50);
  EXPECT_EQ(px(bm, 0, 0), RGB(178, 152, 140));  // 177.5 -> 178, 152.5 -> 152, 140.5 -> 140
  bm.darken(100);
  EXPECT_EQ(px(bm, 1, 0), clBlack);

  TrawBitmap24 a, b;
  for (TrawBitmap24* t : {&a, &b}) {
    sized(*t, 3, 1, clWhite);
    t->setPixel(0, 0, RGB(30, 60, 91));
    t->setPixel(1, 0, clBlack);
  }
  a.makeGrey();
  b.makeMonochrome(0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(px(a, c, 0), px(b, c, 0));
  EXPECT_EQ(px(a, 0, 0), RGB(60, 60, 60));
  b.makeMonochrome(clRed);
  EXPECT_EQ(px(b, 1, 0), clRed);    // black becomes the colour
  EXPECT_EQ(px(b, 2, 0), clWhite);  // white stays white
}

TEST(PixelOps, BlendingAtZeroHalfAndFull) {
  struct Case {
    double percent;
    TColor expected;
  } cases[] = {{0, RGB(10, 20, 30)}, {50, RGB(130, 60, 16)}, {100, RGB(250, 100, 2)}};
  for (const Case& c : cases) {
    TrawBitmap24 base, over;
    sized(base, 3, 2, RGB(10, 20, 30));
    sized(over, 3, 2, RGB(250, 100, 2));
    over.setPixel(2, 1, clWhite);  // transparent below
    base.blend(over, c.percent, clWhite, 0, 0);
    EXPECT_EQ(px(base, 0, 0), c.expected) << c.percent;
    EXPECT_EQ(px(base, 2, 1), RGB(10, 20, 30)) << c.percent;
  }
  // shifted: pixels falling outside are dropped; another size changes nothing
  TrawBitmap24 base, over, small;
  sized(base, 3, 2, clBlack);
  sized(over, 3, 2, clWhite);
  base.blend(over, 100, clNone, 2, 1);
  EXPECT_EQ(px(base, 2, 1), clWhite);
  EXPECT_EQ(px(base, 1, 1), clBlack);
  EXPECT_EQ(px(base, 2, 0), clBlack);
  sized(small, 2, 2, clWhite);
  base.blend(small, 100);
  EXPECT_EQ(px(base, 0, 0), clBlack);
  // the flag form: white is left out only when asked
  for (bool whiteIsTransparent : {true, false}) {
    sized(base, 3, 2, clBlack);
    sized(over, 3, 2, clWhite);
    over.setPixel(0, 0, RGB(200, 0, 0));
    base.blend(over, 50, whiteIsTransparent, 0, 0);
    EXPECT_EQ(px(base, 0, 0), RGB(100, 0, 0)) << whiteIsTransparent;
    EXPECT_EQ(px(base, 1, 1), whiteIsTransparent ? clBlack : RGB(128, 128, 128)) << whiteIsTransparent;
  }
}

TEST(PixelOps, DrawingBetweenBuffersIsClippedToTargetAndCanvasClip) {
  TrawBitmap24 src, target;
  sized(src, 2, 2, clBlack);
  src.setPixel(0, 0, RGB(1, 1, 1));
  src.setPixel(1, 0, RGB(2, 2, 2));
  src.setPixel(0, 1, RGB(3, 3, 3));
  src.setPixel(1, 1, RGB(4, 4, 4));
  sized(target, 3, 3, clWhite);
  src.Draw(target, -1, -1, 100, clNone);
  EXPECT_EQ(px(target, 0, 0), RGB(4, 4, 4));
  EXPECT_EQ(px(target, 1, 0), clWhite);
  EXPECT_EQ(px(target, 0, 1), clWhite);
  // a transparent colour and the clip of the target's canvas
  sized(target, 3, 3, clWhite);
  TRect clip = Rect(1, 1, 2, 3);
  target.getBMdc().selectClipRect(&clip);
  src.Draw(target, 0, 1, 100, RGB(3, 3, 3));
  EXPECT_EQ(px(target, 1, 1), RGB(2, 2, 2));
  EXPECT_EQ(px(target, 1, 2), RGB(4, 4, 4));
  EXPECT_EQ(px(target, 0, 1), clWhite);  // outside the clip
  target.getBMdc().selectClipRect(nullptr);
  src.Draw(target, 0, 1, 100, RGB(3, 3, 3));
  EXPECT_EQ(px(target, 0, 1), RGB(1, 1, 1));
  EXPECT_EQ(px(target, 0, 2), clWhite);  // transparent
}

TEST(PixelOps, ScaledDrawMapsPixelEdgesToTheBox) {
  TrawBitmap24 src, target;
  sized(src, 4, 1, clBlack);
  for (int c = 0; c < 4; ++c) src.setPixel(c, 0, RGB(c * 60, 0, 0));
  sized(target, 4, 1, clWhite);
  src.Draw(target, Rect(0, 0, 4, 1), 100);
  // at scale 1 each target pixel is the mean of two source columns
  EXPECT_EQ(px(target, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(px(target, 1, 0), RGB(30, 0, 0));
  EXPECT_EQ(px(target, 3, 0), RGB(150, 0, 0));
}

TEST(PixelOps, ExtractsOntoACanvasStartFurtherRightWhenPlacedLeftOfIt) {
  TrawBitmap24 src;
  sized(src, 20, 5, clBlack);
  for (int c = 0; c < 20; ++c) src.setPixel(c, 2, RGB(c * 10, 0, 0));
  TDIBSection dest(10, 5);
  dest.fill(clWhite);
  src.DrawExtract(dest.canvas(), -3, 0, Rect(10, 0, 20, 5));
  EXPECT_EQ(dest.pixel(0, 2), RGB(130, 0, 0));
  EXPECT_EQ(dest.pixel(6, 2), RGB(190, 0, 0));
  EXPECT_EQ(dest.pixel(7, 2), clWhite);
  src.Draw(dest.canvas(), Rect(0, 0, 10, 5));  // stretched with halftone
  EXPECT_EQ(dest.pixel(9, 0), clBlack);
  // a source rectangle stretched into a target rectangle: columns 4..5 doubled onto 2..5
  dest.fill(clWhite);
  src.DrawExtract(dest.canvas(), Rect(4, 2, 6, 3), Rect(2, 1, 6, 3));
  EXPECT_EQ(dest.pixel(2, 1), RGB(40, 0, 0));
  EXPECT_EQ(dest.pixel(5, 2), RGB(50, 0, 0));
  EXPECT_EQ(dest.pixel(1, 1), clWhite);
  EXPECT_EQ(dest.pixel(6, 2), clWhite);
  EXPECT_EQ(dest.pixel(3, 3), clWhite);
}

TEST(PixelOps, WholeBufferBlendsMatchTheOpacityWriteForEveryPair) {
  // old value down the rows, new value across the columns: every pair once
  for (double percent : {50.0, 25.0, 37.5, 12.5, 0.29296875, 30.0, 100.0 / 3, 99.9}) {
    TrawBitmap24 base, over;
    base.setsize(256, 256);
    over.setsize(256, 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        base.setPixel(x, y, static_cast<uint8_t>(y), static_cast<uint8_t>(255 - y), static_cast<uint8_t>(y));
        over.setPixel(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), static_cast<uint8_t>(x));
      }
    base.blend(over, percent);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        uint8_t r, g, b;
        base.getPixel(x, y, r, g, b);
        wrong += r != (roundEven(y + percent / 100 * (x - y)) & 255);
        wrong += g != (roundEven((255 - y) + percent / 100 * (y - x)) & 255);
      }
    EXPECT_EQ(wrong, 0) << percent;
  }
}

TEST(PixelOps, LinesStepAlongTheLongerAxisAndRoundTheOther) {
  auto drawn = [](int x1, int y1, int x2, int y2) {
    TrawBitmap24 bm;
    sized(bm, 5, 5, clBlack);
    bm.setLine(x1, y1, x2, y2, whiteBgr);
    std::string rows;
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) rows += px(bm, c, r) == clWhite ? '#' : '.';
      rows += '/';
    }
    return rows;
  };
  // steep: x = round(y / 4 × 2), halves to even; both ends drawn
  EXPECT_EQ(drawn(0, 0, 2, 4), "#..../#..../.#.../..#../..#../");
  // shallow and drawn backwards: y = round(4 + (x − 4) / −4 × −2)
  EXPECT_EQ(drawn(4, 4, 0, 2), "...../...../##.../..#../...##/");
  EXPECT_EQ(drawn(1, 0, 1, 0), ".#.../...../...../...../...../");
}

TEST(PixelOps, SubPixelDrawsWeighTheOpacityByTheSamplesTaken) {
  TrawBitmap24 src, target;
  sized(src, 2, 1, clBlack);
  src.setPixel(1, 0, RGB(200, 0, 0));
  // half a pixel right: two samples each, so half the opacity; outside samples take the target's colour
  sized(target, 4, 1, clWhite);
  src.DrawD(target, 0.5, 0, 100, clNone);
  EXPECT_EQ(px(target, 0, 0), RGB(191, 191, 191));  // white and black mixed to 127, then at 50 %
  EXPECT_EQ(px(target, 1, 0), RGB(178, 128, 128));  // (100, 0, 0) at 50 %: 177.5 to the even 178
  EXPECT_EQ(px(target, 2, 0), RGB(241, 191, 191));  // (227, 127, 127) at 50 %
  EXPECT_EQ(px(target, 3, 0), clWhite);              // beyond the last column visited
  // on whole pixels one sample: a quarter of the opacity; the transparent colour is skipped
  sized(target, 4, 1, clWhite);
  src.DrawD(target, 1.0, 0, 100, clBlack);
  EXPECT_EQ(px(target, 1, 0), clWhite);
  EXPECT_EQ(px(target, 2, 0), RGB(241, 191, 191));  // 255 + 25 % × (200 − 255) = 241.25
  // scaled by two: the source is read at half the target's offsets
  sized(target, 6, 1, clWhite);
  src.DrawD(target, 0, 0, 2.0, 100);
  EXPECT_EQ(px(target, 0, 0), RGB(191, 191, 191));
  EXPECT_EQ(px(target, 1, 0), RGB(178, 128, 128));
  EXPECT_EQ(px(target, 5, 0), clWhite);
}
