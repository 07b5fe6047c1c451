#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

TEST(Blend, ConstantAlphaAndStrips) {
  EXPECT_EQ(Tblend::constantAlpha(50), 128);
  EXPECT_EQ(Tblend::constantAlpha(150), 255);
  EXPECT_EQ(Tblend::constantAlpha(-30), 76);  // 76.5 rounds to the even 76
  EXPECT_EQ(Tblend::constantAlpha(-150), 255);  // the size is capped: no alpha wraps past 255
  Tblend b;
  auto s = b.strips(6000, 10000);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], std::make_pair(0, 2500));
  EXPECT_EQ(s[2], std::make_pair(5000, 1000));
  EXPECT_EQ(b.strips(100, 100).size(), 1u);
  // a target higher than the strip limit: strips of one column, not of none
  b.maxsize = 5;
  s = b.strips(3, 10);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2], std::make_pair(2, 1));

  // a source narrower than the strips: every strip still takes at least one source column,
  // so no strip of the target is left unblended
  b.maxsize = 10;   // strips one column wide on a target 10 high
  TDIBSection target(4, 10), source(2, 10);
  target.fill(clBlack);
  source.fill(clWhite);
  ASSERT_TRUE(b.PercentBlend(target.canvas(), 0, 0, 4, 10, source, 0, 0, 2, 10, 100));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, 5), clWhite) << x;
  // and a stretch of it: no strip of the target is left undrawn
  target.fill(clBlack);
  source.setPixel(1, 5, clRed);
  ASSERT_TRUE(b.StretchBlt(target.canvas(), 0, 0, 4, 10, source, 0, 0, 2, 10, SRCCOPY, COLORONCOLOR));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, 5), x < 2 ? clWhite : clRed) << x;
}

TEST(Blend, PercentBlendOfAPictureOntoACanvas) {
  TDIBSection target(10, 10), white(10, 10);
  white.fill(clWhite);
  Tblend b;
  for (double percent : {0.0, 50.0, 100.0}) {
    target.fill(clBlack);
    ASSERT_TRUE(b.PercentBlend(target.canvas(), white, 2, 2, 4, 4, percent));
    int v = GetRValue(target.pixel(3, 3));
    EXPECT_NEAR(v, percent * 2.55, 1) << percent;
    EXPECT_EQ(target.pixel(7, 7), clBlack);
  }
}

TEST(Blend, BoxTintOfGreysIncludesTheFarEdges) {
  Tblend b;
  TDIBSection r = filled(10, 10, RGB(30, 60, 90));  // grey mean 60
  b.Tint(r.canvas(), Rect(6, 6, 2, 2), clNone, 100);  // normalised to (2, 2, 6, 6)
  EXPECT_EQ(r.pixel(2, 2), clWhite);
  EXPECT_EQ(r.pixel(6, 6), clWhite);  // right column and bottom row included
  EXPECT_EQ(r.pixel(7, 6), RGB(30, 60, 90));
  b.Tint(r.canvas(), Rect(0, 0, 1, 1), clNone, 0);
  EXPECT_EQ(r.pixel(1, 1), RGB(60, 60, 60));
  b.Tint(r.canvas(), Rect(0, 8, 0, 9), clRed, 100);  // less than a pixel wide: nothing
  EXPECT_EQ(r.pixel(0, 8), RGB(30, 60, 90));
  b.Tint(r.canvas(), Rect(0, 8, 3, 10), clRed, 100);
  EXPECT_EQ(r.pixel(2, 9), clRed);
  EXPECT_EQ(r.pixel(3, 9), RGB(30, 60, 90));
}

// One blender tints many polygons of a map: whatever it keeps between them (a large polygon
// before a small one, far down the canvas before near the top) must not show in the next.
TEST(Blend, PolygonTintsInTurnEqualEachTintedByAFreshBlender) {
  struct Case {
    Tpoints ring;
    TColor edge;
    int edgeWidth;
    int percent;
  };
  const Case cases[] = {
      {{{30, 40}, {110, 44}, {100, 90}, {34, 80}, {30, 40}}, clRed, 8, 100},
      {{{5, 5}, {20, 6}, {18, 19}, {6, 15}, {5, 5}}, clBlue, 0, 60},
      {{{70, 10}, {90, 12}, {85, 30}, {70, 10}}, clRed, 6, 100},
      {{{2, 70}, {60, 95}, {10, 98}, {2, 70}}, RGB(0, 200, 0), 4, 40},
      {{{40, 20}, {50, 22}, {44, 33}, {40, 20}}, clRed, 2, 100},
  };
  Tblend kept;
  TDIBSection inTurn = filled(120, 100, RGB(200, 220, 200));
  TDIBSection fresh = filled(120, 100, RGB(200, 220, 200));
  for (const Case& c : cases) {
    const TiList parts{static_cast<int32_t>(c.ring.size())};
    kept.Tint(inTurn.canvas(), Rect(0, 0, 120, 100), c.ring, parts, RGB(0, 128, 0), c.edge, c.edgeWidth, true,
              c.percent);
    Tblend once;
    once.Tint(fresh.canvas(), Rect(0, 0, 120, 100), c.ring, parts, RGB(0, 128, 0), c.edge, c.edgeWidth, true,
              c.percent);
  }
  int differing = 0, tinted = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      differing += inTurn.pixel(x, y) != fresh.pixel(x, y);
      tinted += fresh.pixel(x, y) != RGB(200, 220, 200);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(tinted, 3000);
}

TEST(Blend, PolygonTints) {
  Tblend b;
  Tpoints square = {{4, 4}, {36, 4}, {36, 36}, {4, 36}};
  TDIBSection r = filled(40, 40, clWhite);
  b.Tint(r.canvas(), Rect(0, 0, 40, 40), Tpoints{{4, 4}, {36, 4}, {4, 36}}, TiList{3}, clRed, 100);
  EXPECT_EQ(r.pixel(8, 8), clWhite);  // three points: nothing
  b.Tint(r.canvas(), Rect(0, 0, 40, 40), square, TiList{4}, clRed, 100);
  EXPECT_EQ(r.pixel(20, 20), clRed);
  EXPECT_EQ(r.pixel(2, 20), clWhite);
  EXPECT_EQ(r.pixel(38, 38), clWhite);
  // the given box limits the tint
  r = filled(40, 40, clWhite);
  b.Tint(r.canvas(), Rect(0, 0, 20, 40), square, TiList{4}, clRed, 50);
  EXPECT_NEAR(GetGValue(r.pixel(10, 20)), 127.5, 1);
  EXPECT_EQ(r.pixel(25, 20), clWhite);
  // a graded edge band: the edge colour at the boundary, the colour 4 pixels inside
  Tpoints ring = square;
  ring.push_back(square[0]);
  r = filled(40, 40, clWhite);
  b.Tint(r.canvas(), Rect(0, 0, 40, 40), ring, TiList{5}, clBlue, clRed, 8, true, 100);
  EXPECT_EQ(r.pixel(4, 20), clRed);
  EXPECT_EQ(r.pixel(20, 4), clRed);
  EXPECT_EQ(r.pixel(8, 20), clBlue);
  EXPECT_EQ(r.pixel(20, 20), clBlue);
  TColor between = r.pixel(5, 20);
  EXPECT_GT(GetRValue(between), 0);
  EXPECT_GT(GetBValue(between), 0);
  EXPECT_EQ(r.pixel(2, 20), clWhite);
  EXPECT_EQ(b.customBM, nullptr);
  // no part counts: all points form one ring, as the translucent polygon passes them
  r = filled(40, 40, clWhite);
  b.Tint(r.canvas(), Rect(0, 0, 40, 40), square, TiList{}, clRed, 100);
  EXPECT_EQ(r.pixel(20, 20), clRed);
  EXPECT_EQ(r.pixel(38, 20), clWhite);
}

TEST(Blend, MaskedTintsAndBlendsKeepToTheMask) {
  Tblend b;
  TDIBSection mask = filled(10, 10, clWhite);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) mask.setPixel(x, y, clBlack);  // left half black
  TDIBSection r = filled(10, 10, clWhite);
  b.Tint(r.canvas(), Rect(0, 0, 10, 10), clRed, 100, &mask, false);
  EXPECT_EQ(r.pixel(2, 5), clRed);
  EXPECT_EQ(r.pixel(7, 5), clWhite);
  r.fill(clWhite);
  b.Tint(r.canvas(), 10, 10, clRed, 100, mask);  // this form tints where the mask is white
  EXPECT_EQ(r.pixel(2, 5), clWhite);
  EXPECT_EQ(r.pixel(7, 5), clRed);
  // a source blended through the mask, in grey
  TDIBSection src = filled(10, 10, RGB(0, 0, 255));
  r.fill(clBlack);
  b.PercentBlend(r.canvas(), src.canvas(), Rect(0, 0, 10, 10), 100, mask, true, true, TPoint{0, 0});
  EXPECT_EQ(r.pixel(2, 5), RGB(85, 85, 85));
  EXPECT_EQ(r.pixel(7, 5), clBlack);
  // the nearest grey of the palette: a mean of 84.67 is grey 85
  src.fill(RGB(0, 0, 254));
  b.PercentBlend(r.canvas(), src.canvas(), Rect(0, 0, 10, 10), 100, mask, true, true, TPoint{0, 0});
  EXPECT_EQ(r.pixel(2, 5), RGB(85, 85, 85));
  EXPECT_GE(b.tempGray.size(), 100u);
  // a masked copy of a picture: shown where the mask is black
  TDIBSection pic = filled(10, 10, clLime);
  r.fill(clBlack);
  ASSERT_TRUE(b.MaskDraw(r.canvas(), Rect(0, 0, 10, 10), pic, mask));
  EXPECT_EQ(r.pixel(2, 5), clLime);
  EXPECT_EQ(r.pixel(7, 5), clBlack);
  // an empty box copies nothing and is no failure
  r.fill(clBlack);
  EXPECT_TRUE(b.MaskDraw(r.canvas(), Rect(3, 3, 3, 8), pic, mask));
  EXPECT_EQ(r.pixel(3, 5), clBlack);
  // white pixels of a picture leave the canvas alone
  pic.setPixel(1, 1, clWhite);
  r.fill(clBlack);
  b.WhiteMaskDraw(r.canvas(), Rect(0, 0, 10, 10), pic);
  EXPECT_EQ(r.pixel(1, 1), clBlack);
  EXPECT_EQ(r.pixel(8, 8), clLime);
}

TEST(Blend, TexturesPalettesAndRegions) {
  Tblend b;
  TDIBSection target = filled(4, 4, clBlack), grey = filled(4, 4, RGB(255, 255, 255));
  grey.setPixel(0, 0, clBlack);  // grey value 0 leaves the pixel
  b.Texture(target, grey, clWhite, 100, 0, 0, 4, 4);
  EXPECT_EQ(target.pixel(1, 1), RGB(254, 254, 254));
  EXPECT_EQ(target.pixel(0, 0), clBlack);

  auto tint = Tblend::tintPalette(255, 0, 100);
  EXPECT_EQ(tint[0], RGB(255, 0, 100));
  EXPECT_EQ(tint[255], clWhite);
  EXPECT_EQ(Tblend::graypalette()[7], RGB(7, 7, 7));

  TDIBSection mono = filled(4, 2, clBlack);
  mono.setPixel(0, 1, clWhite);
  mono.setPixel(1, 1, clWhite);
  mono.setPixel(3, 1, clWhite);
  auto rects = Tblend::MaskToRgn(mono, false);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], Rect(0, 1, 2, 2));
  EXPECT_EQ(rects[1], Rect(3, 1, 4, 2));
  EXPECT_EQ(Tblend::MaskToRgn(mono, true)[1], Rect(3, 1, 5, 3));
}

// A grey texture laid on a canvas blends each pixel as it does on a bare raster, keeps to the
// canvas's clip and to the raster's edges, where it reaches past them.
TEST(Blend, TextureOnACanvasBlendsAsOnARasterWithinTheClip) {
  TDIBSection grey(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const int v = (x * 37 + y * 11) % 256;
      // pixels without ink alone, in runs of 5 to 9 and of 16 to 19, as along a band
      const bool none = (x + y) % 4 == 0 || (y % 3 == 1 && x % 11 < 5 + y % 5) ||
                        (y % 3 == 2 && x >= 2 + y % 4 && x < 18 + y % 4 + y % 7 % 4);
      grey.setPixel(x, y, none ? clBlack : RGB(v, v, v));
    }
  for (const TPoint at : {TPoint{5, 4}, TPoint{-7, -3}, TPoint{18, 14}})
    for (bool clipped : {false, true}) {
      TDIBSection ground(40, 30), want(40, 30);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ground.setPixel(x, y, RGB(x * 6, y * 8, 90));
      std::memcpy(want.bits(), ground.bits(), ground.byteSize());
      // the bare raster's blend, shifted to the texture's place
      TDIBSection shifted(30, 20);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
          if (at.x + x >= 0 && at.y + y >= 0 && at.x + x < 40 && at.y + y < 30)
            shifted.setPixel(x, y, ground.pixel(at.x + x, at.y + y));
      // two textures in turn, of different colours and opacities
      Tblend b;
      b.Texture(shifted, grey, RGB(0, 120, 250), 70, 0, 0, 30, 20);
      b.Texture(shifted, grey, RGB(0, 120, 251), 70, 0, 0, 30, 20);
      b.Texture(shifted, grey, RGB(0, 120, 251), 30, 0, 0, 30, 20);
      const std::vector<TPoint> ring{{8, 2}, {36, 10}, {20, 28}, {3, 18}};
      const int n = static_cast<int>(ring.size());
      if (clipped) ground.canvas().selectClipPolygon(ring.data(), &n, 1, 1);
      b.Texture(ground.canvas(), grey, RGB(0, 120, 250), 70, at.x, at.y, 30, 20);
      b.Texture(ground.canvas(), grey, RGB(0, 120, 251), 70, at.x, at.y, 30, 20);
      b.Texture(ground.canvas(), grey, RGB(0, 120, 251), 30, at.x, at.y, 30, 20);
      // which pixels the clip lets through: the painter filling the raster through it
      TDIBSection inside(40, 30);
      inside.fill(clBlack);
      inside.canvas().selectClipPolygon(ring.data(), &n, 1, 1);
      inside.canvas().brush.color = clWhite;
      inside.canvas().fillRect(TRect{0, 0, 40, 30});
      int changed = 0, wrong = 0;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const bool onTexture = x >= at.x && y >= at.y && x < at.x + 30 && y < at.y + 20;
          const bool open = !clipped || inside.pixel(x, y) == clWhite;
          const TColor expected = onTexture && open ? shifted.pixel(x - at.x, y - at.y) : want.pixel(x, y);
          wrong += ground.pixel(x, y) != expected;
          changed += ground.pixel(x, y) != want.pixel(x, y);
        }
      EXPECT_EQ(wrong, 0) << at.x << "," << at.y << (clipped ? " clipped" : "");
      EXPECT_GT(changed, 0);
    }
}

// The box tint of one colour writes each pixel as the painter's blend of a solid picture at
// the same strength, through the same clip: every shade of every channel under it, colours
// and strengths from none to full, boxes smaller than the solid picture, as large, larger,
// and over the raster's edges, with no clip, a polygon's clip and a rectangle's. The tint of
// a picture of its own (a random one: every pair of shades) equals the painter's blend of it.
TEST(Blend, BoxTintOfAColourEqualsThePaintersBlendOfASolidPicture) {
  constexpr int W = 300, H = 260;
  TDIBSection ground(W, H);
  std::mt19937 rng(11);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = ground.scanLine(y);
    for (int x = 0; x < W * 3; ++x) row[x] = static_cast<uint8_t>(rng());
  }
  const std::vector<TPoint> ring{{20, 6}, {280, 40}, {230, 250}, {120, 140}, {8, 200}};
  const int n = static_cast<int>(ring.size());
  const struct {
    TColor colour;
    int percent;
  } tints[] = {{RGB(255, 0, 0), 60}, {RGB(0, 128, 0), 1}, {RGB(17, 200, 251), 37}, {clWhite, 50},
               {clBlack, 99},        {RGB(90, 91, 92), 100}, {RGB(3, 250, 128), 0}, {RGB(200, 60, 7), 73}};
  const TRect boxes[] = {{30, 20, 71, 55}, {50, 30, 250, 230}, {-20, -10, 290, 255}, {260, 230, 340, 300}};
  TDIBSection solid(200, 200), own(320, 280);
  for (int y = 0; y < own.height(); ++y) {
    uint8_t* row = own.scanLine(y);
    for (int x = 0; x < own.width() * 3; ++x) row[x] = static_cast<uint8_t>(rng());
  }
  int blended = 0;
  for (bool ownPicture : {false, true})
  for (const auto& t : tints)
    for (const TRect& box : boxes)
      for (int clip = 0; clip < 3; ++clip) {
        TDIBSection got(W, H), want(W, H);
        std::memcpy(got.bits(), ground.bits(), ground.byteSize());
        std::memcpy(want.bits(), ground.bits(), ground.byteSize());
        for (TDIBSection* r : {&got, &want}) {
          if (clip == 1) r->canvas().selectClipPolygon(ring.data(), &n, 1, 1);
          if (clip == 2) r->canvas().intersectClipRect(40, 25, 211, 190);
        }
        Tblend b;
        if (ownPicture) {
          b.customBM = &own;
          b.Tint(got.canvas(), box, t.colour, t.percent);
          b.customBM = nullptr;
          b.PercentBlend(want.canvas(), box.left, box.top, box.width(), box.height(), own, 0, 0, box.width(),
                         box.height(), t.percent);
        } else {
          b.Tint(got.canvas(), box, t.colour, t.percent);
          solid.fill(t.colour);
          b.PercentBlend(want.canvas(), box.left, box.top, box.width(), box.height(), solid, 0, 0, 200, 200, t.percent);
        }
        int wrong = 0;
        for (int y = 0; y < H; ++y) {
          wrong += std::memcmp(got.scanLine(y), want.scanLine(y), W * 3) != 0;
          blended += std::memcmp(got.scanLine(y), ground.scanLine(y), W * 3) != 0;
        }
        EXPECT_EQ(wrong, 0) << "rows differing; " << (ownPicture ? "picture" : "colour ") << t.colour << " at "
                            << t.percent << "%, box " << box.left << "," << box.top << ", clip " << clip;
      }
  EXPECT_GT(blended, 16000);   // rows the tints changed: both sides drew
  // every strength the tint is given, over every shade of every channel
  for (int percent = 0; percent <= 100; ++percent) {
    TDIBSection got(256, 2), want(256, 2);
    for (TDIBSection* r : {&got, &want})
      for (int x = 0; x < 256; ++x) {
        r->setPixel(x, 0, RGB(x, 255 - x, (x * 7) % 256));
        r->setPixel(x, 1, RGB((x * 13) % 256, x, 255 - x));
      }
    const TColor colour = RGB(percent * 2, 255 - percent, 77);
    Tblend b;
    b.Tint(got.canvas(), TRect{0, 0, 256, 2}, colour, percent);
    solid.fill(colour);
    b.PercentBlend(want.canvas(), 0, 0, 256, 2, solid, 0, 0, 200, 200, percent);
    EXPECT_EQ(std::memcmp(got.bits(), want.bits(), want.byteSize()), 0) << percent << "%";
  }
}

// A masked copy takes a source pixel where the clip lets the target's pixel through, the mask
// and the source both have a pixel for it and the mask's is on the wanted side; a masked tint
// blends the pixels the mask leaves black. Boxes over the raster's edges, past the mask's and
// the source's ends, offsets before their starts, each side of the mask, with a clip and
// without, against that rule pixel by pixel.
TEST(Blend, MaskedCopiesAndTintsFollowTheMaskSourceClipAndEdges) {
  std::mt19937 rng(23);
  auto randomPicture = [&](int w, int h) {
    TDIBSection p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x) p.scanLine(y)[x] = static_cast<uint8_t>(rng());
    return p;
  };
  const TDIBSection ground = randomPicture(60, 50), source = randomPicture(40, 30), mask = randomPicture(45, 35);
  const TDIBSection picture = randomPicture(60, 50);
  const std::vector<TPoint> ring{{5, 3}, {57, 12}, {40, 48}, {2, 30}};
  const int n = static_cast<int>(ring.size());
  TDIBSection open(60, 50);
  open.fill(clBlack);
  open.canvas().selectClipPolygon(ring.data(), &n, 1, 1);
  open.canvas().brush.color = clWhite;
  open.canvas().fillRect(TRect{0, 0, 60, 50});
  const struct {
    int left, top, width, height, sourceX, sourceY, maskX, maskY;
  } cases[] = {{10, 8, 30, 25, 2, 1, 5, 4},    {-6, -4, 30, 25, 0, 0, 0, 0},    {35, 30, 40, 30, 10, 5, 20, 12},
               {5, 5, 50, 40, -3, -2, 0, 0},   {5, 5, 50, 40, 0, 0, -4, 6},     {0, 0, 60, 50, 0, 0, 0, 0}};
  // a masked copy; tints of a colour at 40 % and at full strength; tints of a picture of the
  // tint's own at 60 % and past full strength
  const struct {
    const char* name;
    bool tint, ownPicture;
    int percent;
  } kinds[] = {{"copy", false, false, 0}, {"tint", true, false, 40}, {"fill", true, false, 100},
               {"picture", true, true, 60}, {"full picture", true, true, 101}};
  int copied = 0;
  for (const auto& c : cases)
    for (bool whereWhite : {false, true})
      for (bool clipped : {false, true})
        for (const auto& kind : kinds) {
          const bool tint = kind.tint;
          TDIBSection got(60, 50);
          std::memcpy(got.bits(), ground.bits(), ground.byteSize());
          if (clipped) got.canvas().selectClipPolygon(ring.data(), &n, 1, 1);
          Tblend b;
          const int weight = paintedOpacityWeight(Tblend::constantAlpha(kind.percent));
          if (kind.ownPicture) b.customBM = &picture;
          if (tint)
            b.Tint(got.canvas(), TRect{c.left, c.top, c.left + c.width, c.top + c.height}, RGB(30, 140, 220),
                   kind.percent, &mask, whereWhite, TPoint{c.maskX, c.maskY});
          else
            b.MaskBlt(got.canvas(), c.left, c.top, c.width, c.height, source, c.sourceX, c.sourceY, mask, c.maskX,
                      c.maskY, whereWhite);
          int wrong = 0;
          for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
              const uint8_t* g = ground.scanLine(y) + 3 * x;
              uint8_t want[3] = {g[0], g[1], g[2]};
              const int mx = c.maskX + x - c.left, my = c.maskY + y - c.top;
              const int sx = (tint ? 0 : c.sourceX) + x - c.left, sy = (tint ? 0 : c.sourceY) + y - c.top;
              const bool inBox = x >= c.left && y >= c.top && x < c.left + c.width && y < c.top + c.height;
              const bool inMask = mx >= 0 && my >= 0 && mx < 45 && my < 35;
              const bool inSource = tint || (sx >= 0 && sy >= 0 && sx < 40 && sy < 30);
              if (inBox && inMask && inSource && (!clipped || open.pixel(x, y) == clWhite)) {
                const uint8_t* m = mask.scanLine(my) + 3 * mx;
                if ((m[0] + m[1] + m[2] >= 384) == whereWhite) {
                  const uint8_t colour[3] = {220, 140, 30};
                  for (int k = 0; k < 3; ++k)
                    if (!tint) want[k] = source.scanLine(sy)[3 * sx + k];
                    else if (kind.percent == 100) want[k] = colour[k];
                    else if (kind.ownPicture) want[k] = paintedBlend(picture.scanLine(sy)[3 * sx + k], g[k], weight);
                    else want[k] = paintedBlend(colour[k], g[k], weight);
                  ++copied;
                }
              }
              wrong += std::memcmp(got.scanLine(y) + 3 * x, want, 3) != 0;
            }
          EXPECT_EQ(wrong, 0) << kind.name << " at " << c.left << "," << c.top << " mask at " << c.maskX << ","
                              << c.maskY << (whereWhite ? " white" : " black") << (clipped ? " clipped" : "");
        }
  EXPECT_GT(copied, 25000);
}

// A texture moves each channel t toward the colour's c by round(t + (c - t) · grey / 256 ·
// opacity / 100), halves to even, kept within 0..255: every shade under every grey, for every
// colour at one strength and a spread of colours at strengths from none to past full and below
// none, against that sum worked out in doubles.
TEST(Blend, TextureMovesEachChannelByTheRoundedShareOfTheGrey) {
  TDIBSection grey(256, 256), ground(256, 256), t(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      grey.setPixel(x, y, RGB(y, y, y));
      ground.setPixel(x, y, RGB((x * 7 + y) % 256, 255 - x, x));   // blue runs through every shade
    }
  auto want = [](int c, int v, int gv, int opacity) {
    return std::clamp(static_cast<int>(std::nearbyint((c - v) * gv / 256.0 * opacity / 100.0 + v)), 0, 255);
  };
  Tblend b;
  int wrong = 0, moved = 0;
  for (int opacity : {60, 0, 1, 7, 33, 50, 99, 100, 150, -20})
    for (int c = 0; c < 256; c += opacity == 60 ? 1 : 15) {
      std::memcpy(t.bits(), ground.bits(), ground.byteSize());
      b.Texture(t, grey, RGB(255 - c, (c * 3) % 256, c), opacity, 0, 0, 256, 256);
      const int cs[3] = {c, (c * 3) % 256, 255 - c};
      for (int y = 0; y < 256; ++y) {
        const uint8_t* was = ground.scanLine(y);
        const uint8_t* now = t.scanLine(y);
        for (int x = 0; x < 256 * 3; ++x) {
          const int expected = y == 0 ? was[x] : want(cs[x % 3], was[x], y, opacity);
          wrong += now[x] != expected;
          moved += now[x] != was[x];
        }
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(moved, 10000000);
}

// A polygon's tint through a clip is the tint made with no clip, shown where the painter lets
// the clip through and the ground elsewhere: clips that are the polygon itself, the polygon
// narrowed by a rectangle, a smaller shape inside it, and a rectangle reaching outside it;
// rings inside the raster, over its edges and with a hole; tints flat or with an edge band,
// graded or not, at part and full strength.
TEST(Blend, PolygonTintsThroughAClipAreTheUnclippedTintWhereTheClipLetsThrough) {
  constexpr int W = 90, H = 70;
  std::mt19937 rng(31);
  TDIBSection ground(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W * 3; ++x) ground.scanLine(y)[x] = static_cast<uint8_t>(rng());
  struct Shape {
    Tpoints ring;
    TiList parts;
  };
  const Shape shapes[] = {
      {{{8, 5}, {80, 12}, {70, 62}, {30, 55}, {4, 40}, {8, 5}}, {6}},
      {{{-20, 10}, {60, -15}, {110, 40}, {40, 95}, {-20, 10}}, {5}},
      {{{5, 5}, {85, 5}, {85, 65}, {5, 65}, {5, 5}, {30, 20}, {60, 20}, {60, 50}, {30, 50}, {30, 20}}, {5, 5}},
  };
  const struct {
    TColor edge;
    int edgeWidth;
    bool graded;
    int percent;
  } tints[] = {{RGB(0, 128, 0), 0, false, 60}, {RGB(0, 128, 0), 0, false, 100}, {clRed, 8, true, 60},
               {clBlue, 6, false, 100}, {RGB(200, 0, 200), 5, true, 40}};
  int tinted = 0;
  for (size_t s = 0; s < std::size(shapes); ++s)
    for (int clip = 0; clip < 4; ++clip)
      for (const auto& t : tints) {
        const Shape& shape = shapes[s];
        const std::vector<int> counts(shape.parts.begin(), shape.parts.end());
        auto setClip = [&](TCanvas& cv) {
          if (clip == 2) {
            const TPoint inner[] = {{20, 15}, {50, 18}, {45, 45}, {15, 30}};
            const int n = 4;
            cv.selectClipPolygon(inner, &n, 1, ALTERNATE);
          } else if (clip == 3) {
            const TRect r{2, 3, 88, 66};
            cv.selectClipRect(&r);
          } else {
            cv.selectClipPolygon(shape.ring.data(), counts.data(), static_cast<int>(counts.size()), ALTERNATE);
            if (clip == 1) cv.intersectClipRect(25, 0, 70, 50);
          }
        };
        TDIBSection open(W, H), clipped(W, H), inside(W, H);
        std::memcpy(open.bits(), ground.bits(), ground.byteSize());
        std::memcpy(clipped.bits(), ground.bits(), ground.byteSize());
        Tblend b;
        b.Tint(open.canvas(), Rect(0, 0, W, H), shape.ring, shape.parts, RGB(0, 128, 0), t.edge, t.edgeWidth, t.graded,
               t.percent);
        setClip(clipped.canvas());
        b.Tint(clipped.canvas(), Rect(0, 0, W, H), shape.ring, shape.parts, RGB(0, 128, 0), t.edge, t.edgeWidth,
               t.graded, t.percent);
        inside.fill(clBlack);
        setClip(inside.canvas());
        inside.canvas().brush.color = clWhite;
        inside.canvas().fillRect(TRect{0, 0, W, H});
        int wrong = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const TDIBSection& from = inside.pixel(x, y) == clWhite ? open : ground;
            wrong += std::memcmp(clipped.scanLine(y) + 3 * x, from.scanLine(y) + 3 * x, 3) != 0;
            tinted += std::memcmp(clipped.scanLine(y) + 3 * x, ground.scanLine(y) + 3 * x, 3) != 0;
          }
        EXPECT_EQ(wrong, 0) << "shape " << s << ", clip " << clip << ", edge " << t.edgeWidth << " at " << t.percent;
      }
  EXPECT_GT(tinted, 50000);
}

TEST(Blend, FullAlphaBlendAndMaskedParallelogramCopies) {
  Tblend b;
  // a three-byte source has no alpha of its own: every pixel is opaque, stretched as blends are
  TDIBSection src = filled(4, 4, clRed);
  src.setPixel(3, 0, clBlue);
  TDIBSection r = filled(12, 12, clWhite);
  EXPECT_EQ(b.Blend32(r.canvas(), 2, 2, 8, 8, src, 0, 0, 4, 4), 1);
  EXPECT_EQ(r.pixel(3, 5), clRed);
  EXPECT_EQ(r.pixel(9, 2), clBlue);
  EXPECT_EQ(r.pixel(1, 5), clWhite);
  EXPECT_EQ(b.Blend32(r.canvas(), 0, 0, 8, 0, src, 0, 0, 4, 4), 0);  // no height

  // the source square onto the parallelogram (2, 2), (10, 2), (2, 10): twice its size
  const TPoint corners[3] = {{2, 2}, {10, 2}, {2, 10}};
  TDIBSection mask = filled(4, 4, clBlack);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) mask.setPixel(x, y, clWhite);   // the left half white
  r = filled(14, 14, clWhite);
  ASSERT_TRUE(b.PlgBlt(r.canvas(), corners, src, 0, 0, 4, 4));
  EXPECT_EQ(r.pixel(8, 6), clRed);                                // unmasked: all of it
  r = filled(14, 14, clWhite);
  ASSERT_TRUE(b.PlgBlt(r.canvas(), corners, src, 0, 0, 4, 4, &mask, 0, 0));
  EXPECT_EQ(r.pixel(3, 6), clRed);     // source column 0: mask white, copied
  EXPECT_EQ(r.pixel(5, 6), clRed);     // source column 1
  EXPECT_EQ(r.pixel(7, 6), clWhite);   // source column 2: mask black, the target kept
  EXPECT_EQ(r.pixel(9, 3), clWhite);   // the blue corner (source column 3) lies under black too
  // read from column 2 of the mask, which then repeats: the halves change places
  r = filled(14, 14, clWhite);
  ASSERT_TRUE(b.PlgBlt(r.canvas(), corners, src, 0, 0, 4, 4, &mask, 2, 0));
  EXPECT_EQ(r.pixel(3, 6), clWhite);
  EXPECT_EQ(r.pixel(7, 6), clRed);
  EXPECT_NE(r.pixel(9, 3), clWhite);   // the blue corner, smoothed into its red neighbours
  EXPECT_GT(GetBValue(r.pixel(9, 3)), 100);
}

// The copies, canvas-to-canvas blends, mask paints and polygon-limited draws that only rare
// callers (or none yet) use.
TEST(Blend, CopiesCanvasBlendsAndPolygonLimitedDraws) {
  Tblend b;
  TDIBSection src = filled(8, 8, clRed);
  src.setPixel(5, 6, clBlue);
  TDIBSection t = filled(12, 12, clWhite);
  ASSERT_TRUE(b.CopyRect(t.canvas(), src, TRect{2, 2, 6, 6}, 2, 3));   // source (2..6, 3..7) into (2..6, 2..6)
  EXPECT_EQ(t.pixel(2, 2), clRed);
  EXPECT_EQ(t.pixel(5, 5), clBlue);   // source (5, 6)
  EXPECT_EQ(t.pixel(6, 6), clWhite);
  t = filled(12, 12, clWhite);
  ASSERT_TRUE(b.BitBlt(t.canvas(), 0, 0, 3, 3, src, 4, 5, SRCCOPY));
  EXPECT_EQ(t.pixel(1, 1), clBlue);
  EXPECT_EQ(t.pixel(3, 3), clWhite);
  // the painter copies only: another raster operation is refused and draws nothing
  t = filled(12, 12, clWhite);
  EXPECT_FALSE(b.BitBlt(t.canvas(), 0, 0, 3, 3, src, 4, 5, MERGECOPY));
  EXPECT_FALSE(b.StretchBlt(t.canvas(), 0, 0, 3, 3, src, 4, 5, 3, 3, MERGECOPY));
  EXPECT_EQ(t.pixel(1, 1), clWhite);

  // the same area of two canvases, and a handler's drawing shown back at a percentage
  TDIBSection a = filled(10, 10, clBlack), white = filled(10, 10, clWhite);
  ASSERT_TRUE(b.PercentBlend(a.canvas(), white.canvas(), 4, 4, 50));
  EXPECT_NEAR(GetRValue(a.pixel(2, 2)), 128, 1);
  EXPECT_EQ(a.pixel(5, 5), clBlack);
  a = filled(10, 10, clBlack);
  ASSERT_TRUE(b.PercentBlend(a.canvas(), white.canvas(), TRect{5, 5, 8, 8}, 100));
  EXPECT_EQ(a.pixel(6, 6), clWhite);
  EXPECT_EQ(a.pixel(4, 4), clBlack);
  a = filled(10, 10, clBlack);
  b.PercentBlend(a.canvas(), 6, 6, 50, [](TCanvas& copy) {
    copy.brush.color = clWhite;
    copy.fillRect(TRect{0, 0, 10, 10});
  });
  EXPECT_NEAR(GetRValue(a.pixel(3, 3)), 128, 1);
  EXPECT_EQ(a.pixel(8, 8), clBlack);

  // a colour painted where a mono picture is black; a picture's non-white pixels copied
  TDIBSection mono = filled(4, 4, clWhite);
  mono.setPixel(1, 1, clBlack);
  a = filled(10, 10, clWhite);
  b.MonoAsColour(a.canvas(), TRect{3, 3, 7, 7}, clBlue, mono);
  EXPECT_EQ(a.pixel(4, 4), clBlue);
  EXPECT_EQ(a.pixel(3, 3), clWhite);
  TDIBSection pic = filled(4, 4, clWhite);
  pic.setPixel(2, 2, clRed);
  a = filled(10, 10, clBlue);
  ASSERT_TRUE(b.WhiteMaskDraw(a.canvas(), TRect{0, 0, 4, 4}, pic));
  EXPECT_EQ(a.pixel(2, 2), clRed);
  EXPECT_EQ(a.pixel(1, 1), clBlue);   // white is see-through
  a = filled(10, 10, clBlue);
  ASSERT_TRUE(b.WhiteMaskDraw(a.canvas(), TRect{0, 0, 4, 4}, pic, false));
  EXPECT_EQ(a.pixel(2, 2), clRed);
  EXPECT_EQ(a.pixel(0, 0), clBlue);

  // inside a polygon only: a handler's drawing, and an edge band that leaves the middle alone
  const Tpoints square{{2, 2}, {17, 2}, {17, 17}, {2, 17}, {2, 2}};
  a = filled(20, 20, clWhite);
  b.MaskPolygon(a.canvas(), 20, 20, square, TiList{}, 100, [](TCanvas& copy) {
    copy.brush.color = clRed;
    copy.fillRect(TRect{0, 0, 20, 20});
  });
  EXPECT_EQ(a.pixel(9, 9), clRed);
  EXPECT_EQ(a.pixel(0, 0), clWhite);
  EXPECT_EQ(a.pixel(19, 9), clWhite);
  a = filled(20, 20, clWhite);
  b.FeatherEdge(a.canvas(), 20, 20, square, TiList{}, clBlue, 3, 100, 0);
  EXPECT_EQ(a.pixel(9, 9), clWhite);    // the middle, beyond the band
  EXPECT_EQ(a.pixel(3, 9), clBlue);     // just inside the edge
  EXPECT_EQ(a.pixel(0, 9), clWhite);    // outside
  a = filled(20, 20, clWhite);
  b.FeatherEdge(a.canvas(), 20, 20, square, TiList{}, clBlue, 3, 60, 3);
  EXPECT_LT(GetRValue(a.pixel(3, 9)), 255);   // stepped: partly blue near the edge
  EXPECT_GT(GetRValue(a.pixel(3, 9)), 0);
  EXPECT_EQ(a.pixel(9, 9), clWhite);
}
