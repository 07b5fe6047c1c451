#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"

#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(Colour, FadeByteRoundsHalvesToEvenAndCapsPercent) {
  struct Case {
    int base, target;
    double percent;
    int expected;
  } cases[] = {
      {10, 200, 150, 200},  // percent above 100 counts as 100
      {0, 255, 50, 128},    // 127.5 rounds to the even 128
      {0, 1, 50, 0},        // 0.5 rounds to the even 0
      {3, 0, 50, 2},        // 1.5 rounds to 2
      {100, 0, -50, 150},   // below 0 is not clamped here
      {200, 0, -100, 255},  // capped at 255
  };
  for (const Case& c : cases)
    EXPECT_EQ(fadeByte(c.base, c.target, c.percent), c.expected) << c.base << " " << c.target << " " << c.percent;
}

TEST(Colour, FadesOnRecordsClampThePercent) {
  Tbgr out;
  FadeColour(bgr(RGB(10, 20, 30)), whiteBgr, -5, out);
  EXPECT_TRUE(sameColour(out, bgr(RGB(10, 20, 30))));
  FadeColour(blackBgr, bgr(RGB(255, 100, 7)), 250, out);
  EXPECT_EQ(colouri(out), RGB(255, 100, 7));
  Tbgr c = bgr(RGB(200, 100, 51));
  darken(c, 50);
  EXPECT_EQ(colouri(c), RGB(100, 50, 26));  // 25.5 rounds to the even 26
  c = bgr(RGB(0, 100, 254));
  lighten(c, 50);
  EXPECT_EQ(colouri(c), RGB(128, 178, 254));  // 127.5 -> 128, 177.5 -> 178, 254.5 -> 254
}

TEST(Colour, GreysAndTintedMonochrome) {
  EXPECT_EQ(grayed(clRed), 0x555555);
  Tbgr c = bgr(RGB(30, 60, 91));  // mean 60
  grayed(c);
  EXPECT_EQ(colouri(c), RGB(60, 60, 60));
  c = bgr(RGB(0, 60, 120));  // mean 60: halfway toward it
  grayed(c, 50.0);
  EXPECT_EQ(colouri(c), RGB(30, 60, 90));
  Tbgr tint = bgr(RGB(200, 10, 30));
  Tbgr w = whiteBgr, k = blackBgr;
  grayed(w, tint);
  grayed(k, tint);
  EXPECT_TRUE(isWhite(w));
  EXPECT_TRUE(sameColour(k, tint));
}

TEST(Colour, ConversionsBetweenRecordAndColourValue) {
  EXPECT_TRUE(isWhite(bgr(clNone)));
  EXPECT_FALSE(isWhite(Tbgr{254, 255, 255}));
  EXPECT_TRUE(isBlack(Tbgr{0, 0, 0}));
  EXPECT_FALSE(isBlack(Tbgr{0, 0, 1}));
  Tbgr m = MakeRGB(1, 2, 3);
  EXPECT_EQ(m.red, 1);
  EXPECT_EQ(m.blue, 3);
  for (TColor c = 0; c <= 0xFFFFFF; c += 0x010203) ASSERT_EQ(colouri(bgr(c)), c);
  EXPECT_EQ(colouri(bgr(0xFFFFFF)), 0xFFFFFF);
}

TEST_F(RasterServices, FadingOfTheServicesObject) {
  Tos* o = os.get();
  EXPECT_EQ(o->FadeColour(RGB(172, 200, 234), clWhite, 70), RGB(230, 238, 249));
  EXPECT_EQ(o->FadeColour(clBlack, clWhite, 250), clWhite);
  EXPECT_EQ(o->FadeColour(RGB(10, 20, 30), clWhite, -5), RGB(10, 20, 30));
  EXPECT_EQ(o->FadeColour(RGB(10, 20, 30), clNone, 50), clNone);
  EXPECT_EQ(o->fadeByte(0, 255, 50), 128);
  EXPECT_EQ(o->fadeByte(10, 200, 150), 255);  // not clamped, then capped
  // level colours run from the high base colour (white) toward the base colour
  EXPECT_EQ(o->levelcolour(0), clWhite);
  EXPECT_EQ(o->levelcolour(100), o->basecolour);
  EXPECT_EQ(o->levelcolour(10), o->FadeColour(o->baseColourHigh, o->basecolour, 30));
}

// roundEven and the three-channel fade of the tree sampler give what the plain
// arithmetic gives: halves to even both ways, the ends of the fraction, channels from 0 to 255
// and back.
TEST(Colour, RoundingAndFadingMatchThePlainArithmetic) {
  for (double v : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 254.5, 255.49, 1e6 + 0.5, -7.51, 3.0})
    EXPECT_EQ(roundEven(v), static_cast<int>(std::nearbyint(v))) << v;
  const int channels[] = {0, 1, 17, 128, 200, 254, 255};
  for (double f : {0.0, 0.25, 0.5, 0.999, 1.0, 1.0 / 3})
    for (int a : channels)
      for (int b : channels) {
        // blue, green, red of each pixel from different channels, so that a lane mixed up shows
        const int a2 = 255 - a, a3 = (a * 7) % 256, b2 = 255 - b, b3 = (b * 11) % 256;
        const uint32_t pa = uint32_t(a) | uint32_t(a2) << 8 | uint32_t(a3) << 16;
        const uint32_t pb = uint32_t(b) | uint32_t(b2) << 8 | uint32_t(b3) << 16;
        auto plain = [f](int u, int v) { return uint32_t(std::clamp(static_cast<int>(u + (v - u) * f), 0, 255)); };
        const uint32_t expected = plain(a, b) | plain(a2, b2) << 8 | plain(a3, b3) << 16;
        EXPECT_EQ(transparent_sample::fade(pa, pb, f), expected) << a << " " << b << " " << f;
      }
}
