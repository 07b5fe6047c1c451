#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_direct.h"
#include "services/r_base_stream.h"
#include "test_support.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

TEST(Mask, BitLayoutFilesAndStreams) {
  TbitmapMono m;
  m.setSize(9, 3);
  EXPECT_EQ(m.rowL, 4);
  EXPECT_EQ(m.fImageSize, 12);
  m.setPixel(8, 0, true);
  // pixel (8, 0): bit 7 of byte 1 of the top row, which is stored last
  const uint8_t* top = m.getRow(0);
  EXPECT_EQ(top[1], 0x80);
  EXPECT_EQ(m.getRow(2)[1], 0);
  TempFolder dir;
  m.savetofile(dir.file("m.bmp"));
  EXPECT_EQ(fileSize(dir.file("m.bmp")), 74);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(dir.file("m.bmp"), bytes));
  EXPECT_EQ(static_cast<uint8_t>(bytes[62 + 2 * 4 + 1]), 0x80);  // the last row in the file
  EXPECT_EQ(static_cast<uint8_t>(bytes[58]), 255);                // entry 1 white

  TMemoryStream s;
  m.setPixel(0, 2, true);
  m.saveToMem(s);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.size(), 74);
  TbitmapMono back;
  back.LoadFromMem(s);
  ASSERT_TRUE(back.hasBits());
  EXPECT_EQ(back.width(), 9);
  EXPECT_EQ(back.height(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_EQ(back.isWhite(c, r), m.isWhite(c, r)) << c << "," << r;

  // a size with a zero side changes nothing but the size
  m.setSize(0, 5);
  EXPECT_EQ(m.fImageSize, 12);
  EXPECT_FALSE(m.inRange(0, 0));
  EXPECT_FALSE(m.isWhite(8, 0));
  // the bits are still those of 9 x 3: a row past them would land in the other rows' bytes
  TMemoryStream kept;
  m.saveToMem(kept);
  m.setPixel(3, 3, true);
  m.setPixel(0, 4, true);
  m.invert(8, 3);
  TMemoryStream after;
  m.saveToMem(after);
  EXPECT_EQ(after.asString(), kept.asString());
}

// A size whose bits cannot be held leaves none: the mask reads black and takes no writes.
TEST(Mask, ASizeTooLargeForItsBitsHoldsNone) {
  TbitmapMono m;
  m.setSize(std::numeric_limits<int32_t>::max(), 20);
  EXPECT_EQ(m.fImageSize, 0);
  m.fillWhite();
  m.setPixel(5, 5, true);
  EXPECT_FALSE(m.isWhite(5, 5));
  TMemoryStream s;
  m.saveToMem(s);
  EXPECT_EQ(s.size(), 62);
}

// Setting a size or clearing gives the canvas a fresh pen and brush, black and white, as a
// new one has; the fill of the last size does not linger either.
TEST(Mask, ANewSizeDrawsWithTheToolsOfAFreshCanvas) {
  for (bool viaClear : {false, true}) {
    TbitmapMono m;
    m.setSize(12, 12);
    m.solidPen(3, clWhite);
    m.blackBrush();
    m.dc().rectangle(0, 0, 4, 4);
    if (viaClear) m.clear();
    m.setSize(20, 20);
    m.dc().rectangle(2, 2, 18, 18);
    EXPECT_FALSE(m.isWhite(2, 10)) << viaClear;   // the outline in black, one pixel wide
    EXPECT_TRUE(m.isWhite(3, 10)) << viaClear;    // the inside in white
    EXPECT_TRUE(m.isWhite(10, 10)) << viaClear;
    EXPECT_FALSE(m.isWhite(0, 0)) << viaClear;    // outside: the new bits are black
  }
}

TEST(Mask, ASizeWithAZeroSideAfterDrawingGivesNoRowsOfItsOwn) {
  TbitmapMono m;
  m.setSize(9, 2);
  m.getBMdc();   // the canvas's picture now holds the mask
  m.setPixel(8, 1, true);
  TMemoryStream before;
  m.saveToMem(before);
  m.setSize(0, 5);
  // the bits and picture keep two rows: none of the five rows the size names is theirs
  for (int r = 0; r < 5; ++r) EXPECT_EQ(m.getRow(r), nullptr) << r;
  TMemoryStream after;
  m.saveToMem(after);
  EXPECT_EQ(after.asString(), before.asString());   // the previous bits and headers, as they were
  EXPECT_FALSE(m.isWhite(8, 1));
}

TEST(Mask, ShortOrAbsurdMaskDataIsRefused) {
  TbitmapMono good;
  good.setSize(16, 4);
  good.fillWhite();
  TMemoryStream s;
  good.saveToMem(s);
  std::string valid = s.asString();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"truncated", valid.substr(0, valid.size() - 1)},
               {"headers only", valid.substr(0, 62)},
               {"absurd height", valid.substr(0, 22) + std::string("\xff\xff\xff\x3f", 4) + valid.substr(26)},
               {"short", valid.substr(0, 20)}};
  for (const Case& c : cases) {
    TbitmapMono m;
    m.setSize(3, 3);
    m.fillWhite();
    TMemoryStream in;
    in.write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    m.LoadFromMem(in);
    // cleared first, the mask stays empty
    EXPECT_FALSE(m.hasBits()) << c.what;
    EXPECT_EQ(m.width(), 0) << c.what;
    EXPECT_FALSE(m.isWhite(2, 2)) << c.what;
  }
}

TEST(Mask, CanvasDrawsBlackAndWhiteBits) {
  TbitmapMono m;
  m.setSize(20, 20);
  m.fillWhite();
  EXPECT_TRUE(m.isWhite(0, 0));
  m.invert(0, 0);
  EXPECT_FALSE(m.isWhite(0, 0));
  m.blackPen();
  m.blackBrush();
  TPoint square[4] = {{5, 5}, {14, 5}, {14, 14}, {5, 14}};
  m.dc().polygon(square, 4);
  EXPECT_FALSE(m.isWhite(10, 10));
  EXPECT_FALSE(m.isWhite(5, 5));  // the outline is in
  EXPECT_TRUE(m.isWhite(16, 10));
  // bits read as memory follow the canvas, also after later drawing
  EXPECT_EQ(m.getRow(10)[1] & 0x80, 0);  // column 8
  m.whiteBrush();
  m.whitePen();
  m.dc().rectangle(8, 8, 12, 12);
  EXPECT_TRUE(m.isWhite(9, 10));
  EXPECT_EQ(m.getRow(10)[1] & 0x40, 0x40);  // column 9
  m.setPixel(19, 19, false);
  EXPECT_FALSE(m.isWhite(19, 19));
}

// A row read as bits is packed from the canvas's picture: bit for bit what isWhite reads there
// (grey at or above half white), the leftmost pixel in the top bit; the bits past the width keep
// what the fill put there (all set by fillWhite, padding bytes included, and cleared by
// fillBlack). Widths on, short of and past whole bytes.
TEST(Mask, RowsPackedFromTheCanvasReadAsThePictureDoes) {
  std::mt19937 g(17);
  for (int w : {1, 7, 8, 9, 31, 32, 33, 45, 800}) {
    TbitmapMono m;
    m.setSize(w, 8);
    m.fillWhite();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < w; ++c)
        if (g() % 2) m.setPixel(c, r, false);
    // a white row with a black pixel, a black row with a white run
    m.setPixel(static_cast<int>(g() % w), 6, false);
    m.dc().brush.color = clBlack;
    m.dc().fillRect(TRect{0, 7, w, 8});
    m.dc().brush.color = clWhite;
    m.dc().fillRect(TRect{w / 3, 7, w / 3 + 5, 8});
    // just above and just below the threshold
    m.dc().brush.color = RGB(128, 128, 128);
    m.dc().fillRect(TRect{0, 4, w, 5});
    m.dc().brush.color = RGB(128, 127, 128);
    m.dc().fillRect(TRect{0, 5, (w + 1) / 2, 6});
    for (int r = 0; r < 8; ++r) {
      const uint8_t* bits = m.getRow(r);
      ASSERT_NE(bits, nullptr);
      for (int c = 0; c < w; ++c)
        EXPECT_EQ((bits[c >> 3] & (0x80 >> (c & 7))) != 0, m.isWhite(c, r)) << w << " " << r << " " << c;
      for (int c = w; c < m.rowL * 8; ++c) EXPECT_NE(bits[c >> 3] & (0x80 >> (c & 7)), 0) << w << " " << r << " " << c;
    }
    EXPECT_TRUE(m.isWhite(0, 4));
    EXPECT_FALSE(m.isWhite(0, 5));
    m.fillBlack();
    m.dc().brush.color = clWhite;
    m.dc().fillRect(TRect{0, 0, w, 1});
    const uint8_t* bits = m.getRow(0);
    for (int c = 0; c < m.rowL * 8; ++c) EXPECT_EQ((bits[c >> 3] & (0x80 >> (c & 7))) != 0, c < w) << w << " " << c;
  }
}

TEST(Mask, TintAndGreyUnderTheMask) {
  TbitmapMono m;
  m.setSize(4, 4);
  m.fillBlack();
  m.setPixel(1, 1, true);
  m.setPixel(2, 1, true);
  TrawBitmap24 bm;
  bm.setsize(6, 6);
  bm.fillAll(bgr(RGB(30, 60, 90)));
  Tmask t;
  t.bm = &bm;
  t.mono = &m;
  t.whiteTint = 100;
  t.whiteColour = bgr(clRed);
  t.apply(1, 0);  // the mask laid at (1, 0)
  EXPECT_EQ(px(bm, 2, 1), clRed);
  EXPECT_EQ(px(bm, 3, 1), clRed);
  EXPECT_EQ(px(bm, 1, 1), RGB(30, 60, 90));
  EXPECT_EQ(px(bm, 2, 2), RGB(30, 60, 90));
  t.clear();
  t.blackGrey = true;
  t.apply(1, 0);
  EXPECT_EQ(px(bm, 2, 2), RGB(60, 60, 60));
  EXPECT_EQ(px(bm, 2, 1), clRed);  // white part left alone
  EXPECT_EQ(px(bm, 0, 2), RGB(30, 60, 90));
}

TEST(TransparentBitmap, SamplesCountTheirGoodPixels) {
  TtransparentBm24 t;
  t.setsize(2, 2);
  t.fillWhite();  // white is transparent at creation
  t.setPixel(1, 0, clBlue);
  t.setPixel(1, 1, clBlue);
  Tbgr c;
  int coverage = -1;
  EXPECT_FALSE(t.sample(0, 0, c, coverage));
  EXPECT_EQ(coverage, 0);
  ASSERT_TRUE(t.sample(0.5, 0, c, coverage));
  EXPECT_EQ(coverage, 50);
  EXPECT_EQ(colouri(c), clBlue);
  ASSERT_TRUE(t.sample(1, 1, c, coverage));
  EXPECT_EQ(coverage, 100);
}

// Samples anywhere in and around a picture with transparent pixels, at whole and fractional
// positions, equal those of the plain rule: each of the four pixels read on its own, good
// inside and not transparent, the good ones blended across and then down.
TEST(TransparentBitmap, SamplesEqualThoseOfEachPixelReadOnItsOwn) {
  TtransparentBm24 t;
  t.setsize(7, 5);
  std::mt19937 g(23);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 7; ++c) t.setPixel(c, r, g() % 3 == 0 ? RGB(255, 255, 255) : RGB(g() % 256, g() % 256, g() % 200));
  auto reference = [&t](double x, double y, Tbgr& colour, int& coverage) {
    const auto xi = static_cast<int32_t>(std::trunc(x)), yi = static_cast<int32_t>(std::trunc(y));
    const double dx = x - std::trunc(x), dy = y - std::trunc(y);
    auto good = [&](int32_t c, int32_t r, Tbgr& p) {
      if (c < 0 || r < 0 || c >= t.width() || r >= t.height()) return false;
      t.getPixel(c, r, p);
      return !(p.red == 255 && p.green == 255 && p.blue == 255);
    };
    if (dx == 0 && dy == 0) {
      const bool ok = good(xi, yi, colour);
      coverage = ok ? 100 : 0;
      return ok;
    }
    Tbgr p0, p1, p2, p3;
    const bool g0 = good(xi, yi, p0), g1 = good(xi + 1, yi, p1), g2 = good(xi + 1, yi + 1, p2), g3 = good(xi, yi + 1, p3);
    coverage = 25 * (g0 + g1 + g2 + g3);
    if (coverage == 0) return false;
    auto fade = [](Tbgr a, Tbgr b, double f) {
      auto ch = [f](int u, int v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(u + (v - u) * f), 0, 255)); };
      return Tbgr{ch(a.blue, b.blue), ch(a.green, b.green), ch(a.red, b.red)};
    };
    Tbgr top, bottom;
    if (g0 || g1) top = !g0 ? p1 : !g1 ? p0 : fade(p0, p1, dx);
    if (g2 || g3) bottom = !g3 ? p2 : !g2 ? p3 : fade(p3, p2, dx);
    colour = !g2 && !g3 ? top : !g0 && !g1 ? bottom : fade(top, bottom, dy);
    return true;
  };
  int good = 0;
  for (int i = 0; i < 4000; ++i) {
    double x = static_cast<int>(g() % 11) - 2, y = static_cast<int>(g() % 9) - 2;
    if (g() % 4) x += (g() % 1000) / 1000.0;
    if (g() % 4) y += (g() % 1000) / 1000.0;
    Tbgr a{}, b{};
    int ca = -1, cb = -1;
    const bool oka = t.sample(x, y, a, ca), okb = reference(x, y, b, cb);
    ASSERT_EQ(oka, okb) << x << " " << y;
    ASSERT_EQ(ca, cb) << x << " " << y;
    if (oka) {
      ++good;
      ASSERT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << x << " " << y;
    }
  }
  EXPECT_GT(good, 1000);
}

TEST(TransparentBitmap, StretchedDrawWithTransparencyFlipAndOpacity) {
  TtransparentBm24 t;
  t.setsize(4, 4);
  t.fillWhite();
  for (int r = 0; r < 4; ++r) t.setPixel(0, r, clRed);  // left column red, the rest transparent
  TrawBitmap24 target;
  target.setsize(10, 10);
  target.fillAll(bgr(clLime));
  t.setTargetBitmap(&target);

  t.stretchDraw(Rect(0, 0, 2, 8), t.clientrect());  // a box 2 wide: nothing
  EXPECT_EQ(px(target, 0, 0), clLime);
  TtransparentBm24 small;
  small.setsize(3, 3);
  small.setTargetBitmap(&target);
  small.stretchDraw(Rect(0, 0, 8, 8), small.clientrect());  // a source 2 wide: nothing
  EXPECT_EQ(px(target, 0, 0), clLime);

  t.stretchDraw(0, 0, 2.0);  // into (0, 0, 8, 8)
  EXPECT_EQ(px(target, 0, 4), clRed);
  EXPECT_EQ(px(target, 6, 4), clLime);  // transparent source
  target.fillAll(bgr(clLime));
  t.flip = true;
  t.stretchDraw(0, 0, 2.0);
  EXPECT_EQ(px(target, 8, 4), clRed);  // the leftmost column shown at the right
  EXPECT_EQ(px(target, 0, 4), clLime);
  target.fillAll(bgr(clBlack));
  t.flip = false;
  t.setOpacity(50);
  int valid = 0;
  t.onValidPixel = [&valid](TtransparentBm24*) { ++valid; };
  t.stretchDraw(0, 0, 2.0);
  EXPECT_EQ(px(target, 0, 4), RGB(128, 0, 0));
  EXPECT_GT(valid, 0);
  // hooks may skip pixels and leave the target untouched
  target.fillAll(bgr(clBlack));
  t.onPreValidPixel = [](TtransparentBm24* s) { s->pendingOK = s->pendingRow != 4; };
  t.stretchDraw(0, 0, 2.0);
  EXPECT_EQ(px(target, 0, 4), clBlack);
  EXPECT_EQ(px(target, 0, 3), RGB(128, 0, 0));

  // a picture without pixels still runs its box: every pixel is asked about and invalid
  target.fillAll(bgr(clBlack));
  TtransparentBm24 none;
  none.setTargetBitmap(&target);
  int asked = 0, invalid = 0;
  none.onPreValidPixel = [&asked](TtransparentBm24*) { ++asked; };
  none.onInvalidPixel = [&invalid](TtransparentBm24*) { ++invalid; };
  none.stretchDraw(Rect(1, 1, 5, 5), Rect(0, 0, 4, 4));
  EXPECT_EQ(asked, 25);
  EXPECT_EQ(invalid, 25);
  EXPECT_EQ(px(target, 2, 2), clBlack);
}

// The direct draw's depth test draws what the hooked draw draws with an onPreValidPixel hook
// asking the same of every pixel. Drawing a pixel sets the depths of its own cell and of two
// cells below it; some cells start unset; the buffer is narrower and shorter than the target.
// Over many boxes (shifted by the top and bottom offsets, flipped, reaching out of the target on
// every side) the pictures, the depths and the pixels drawn are the same.
TEST(TransparentBitmap, DepthTestDrawsWhatThePixelHookDraws) {
  constexpr int W = 40, H = 30, DW = 36, DH = 27;
  constexpr double unset = 1e9;
  TtransparentBm24 strip;
  strip.setsize(16, 12);
  std::mt19937 gen(7);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 16; ++c)
      strip.setPixel(c, r, gen() % 4 == 0 ? RGB(255, 255, 255) : RGB(gen() % 250, gen() % 250, gen() % 250));
  struct Scene {
    TrawBitmap24 target;
    std::vector<double> depth;
    std::vector<uint8_t> set;
    TtransparentBm24::TdepthTest test;
  };
  // the direct draw's rules: the strip's valid-pixel hook, and no pixel asked before it is tested
  struct Rules {
    bool coordIdle() const { return true; }
    double quietInvalidUpTo() const { return 1; }
    void prePixel(TtransparentBm24&) { ADD_FAILURE() << "the depth test stands in for the pixel rule"; }
    void coord(TtransparentBm24&) {}
    void validPixel(TtransparentBm24& b) { b.onValidPixel(&b); }
    void invalidPixel(TtransparentBm24&) {}
  } rules;
  std::string pictures[2];
  std::vector<double> depths[2];
  int drawn[2] = {0, 0}, refused = 0;
  for (int own = 0; own < 2; ++own) {
    Scene s;
    s.target.setsize(W, H);
    s.target.fillAll(bgr(clLime));
    std::mt19937 g(11);
    s.depth.resize(DW * DH);
    s.set.resize(DW * DH);
    for (size_t i = 0; i < s.depth.size(); ++i) {
      s.depth[i] = 50 + g() % 100;
      s.set[i] = g() % 8 != 0;
    }
    s.test = TtransparentBm24::TdepthTest{s.depth.data(), s.set.data(), DW, DH, unset, 0};
    strip.setTargetBitmap(&s.target);
    strip.onValidPixel = [&s, &drawn, own](TtransparentBm24* b) {
      ++drawn[own];
      for (int k = 0; k < 3 && b->pendingRow + k < DH; ++k) {
        const size_t i = static_cast<size_t>(b->pendingRow + k) * DW + b->pendingCol;
        s.depth[i] = s.test.distance;
        s.set[i] = 1;
      }
    };
    strip.onPreValidPixel = nullptr;
    strip.depthTest = nullptr;
    if (own) {
      strip.depthTest = &s.test;
    } else {
      strip.onPreValidPixel = [&s, &refused](TtransparentBm24* b) {
        const int c = b->pendingCol, r = b->pendingRow;
        const size_t i = static_cast<size_t>(r) * DW + c;
        b->pendingOK = c < DW && r < DH && (s.set[i] ? s.depth[i] : unset) > s.test.distance;
        refused += !b->pendingOK;
      };
    }
    for (int i = 0; i < 300; ++i) {
      const int left = static_cast<int>(g() % (W + 10)) - 10, top = static_cast<int>(g() % (H + 10)) - 10;
      const int w = 3 + static_cast<int>(g() % 20), h = 3 + static_cast<int>(g() % 20);
      s.test.distance = 40 + g() % 120;
      strip.flip = g() % 3 == 0;
      strip.topOffset = g() % 2 ? static_cast<int>(g() % 9) - 4 : 0;
      strip.bottomOffset = g() % 4 == 0 ? 1 : 0;
      const TrectD box{static_cast<double>(left), static_cast<double>(top), static_cast<double>(left + w),
                       static_cast<double>(top + h)};
      if (own) strip.stretchDrawDirect(box, TRect{0, 0, 16, 12}, rules);
      else strip.stretchDraw(box, TRect{0, 0, 16, 12});
    }
    for (int r = 0; r < H; ++r) pictures[own].append(reinterpret_cast<const char*>(s.target.rowPt(r)), W * 3);
    depths[own] = s.depth;
  }
  strip.depthTest = nullptr;
  strip.onValidPixel = nullptr;
  strip.onPreValidPixel = nullptr;
  EXPECT_GT(drawn[0], 1000);
  EXPECT_GT(refused, 1000);
  EXPECT_EQ(drawn[1], drawn[0]);
  EXPECT_TRUE(pictures[1] == pictures[0]) << "the pictures differ";
  EXPECT_TRUE(depths[1] == depths[0]) << "the depths differ";
}

// Bounds of the depths hide a row of a block only when every cell of it, unset ones reading as
// unset, lies no farther than the distance.
TEST(DepthBounds, HideARowOnlyWhereEveryCellOfItsBlocksIsNearer) {
  constexpr int DW = 21, DH = 3;
  constexpr double unset = 1e9;
  std::vector<double> depth(DW * DH, 10);
  std::vector<uint8_t> set(DW * DH, 1);
  depth[0 * DW + 9] = 30;    // row 0: one far cell in the second block
  set[1 * DW + 20] = 0;      // row 1: the last, short block has an unset cell
  depth[2 * DW + 3] = std::nan("");   // row 2: a cell that reads as no number
  TdepthBounds b;
  b.build(depth.data(), set.data(), DW, DH, unset);
  EXPECT_EQ(b.blocks, 3);
  struct Case {
    int row, first, last;
    double d;
    bool hidden;
  } cases[] = {
      {0, 0, 7, 10, true},      {0, 0, 7, 9.5, false},   {0, 0, 8, 10, false},   {0, 7, 7, 29, true},
      {0, 8, 8, 29, false},     {0, 16, 20, 10, true},   {0, 9, 9, 30, true},    {1, 0, 15, 10, true},
      {1, 16, 19, 10, false},   {1, 16, 20, 1e9, true},  {2, 0, 20, 10, true},   {2, 0, 20, 9.9, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(b.hidden(c.row, c.first, c.last, c.d), c.hidden) << c.row << " " << c.first << ".." << c.last << " " << c.d;
}

// The rows a tree's box passes over, its blocks' bounds compared a row at a time: the first row
// with a bound farther than the distance is the one a look at every bound finds, for boxes of one
// to six blocks, with bounds equal to the distance, bounds that are no number and a distance
// below zero.
TEST(DepthBounds, FirstRowWithAFartherBoundIsTheOneEveryBoundShows) {
  constexpr size_t blocks = 9;
  constexpr int rows = 40;
  std::mt19937 g(11);
  std::vector<double> top(blocks * rows);
  for (double& t : top) {
    const auto k = g() % 12;
    t = k == 0 ? std::nan("") : k == 1 ? 5.0 : static_cast<double>(g() % 9) - 2;
  }
  int hiddenRuns = 0;
  for (double nearer : {-2.5, 5.0, 6.5})
    for (int n = 1; n <= 6; ++n)
      for (size_t first = 0; first + static_cast<size_t>(n) <= blocks; ++first)
        for (int from = 0; from < rows; from += 3) {
          int expected = from;
          auto farther = [&](int r) {
            for (int b = 0; b < n; ++b)
              if (top[static_cast<size_t>(r) * blocks + first + static_cast<size_t>(b)] > nearer) return true;
            return false;
          };
          while (expected < rows && !farther(expected)) ++expected;
          if (expected > from + 1) ++hiddenRuns;
          EXPECT_EQ(transparent_draw::firstRowFarther(top.data() + static_cast<size_t>(from) * blocks + first, blocks, n,
                                                      nearer, from, rows),
                    expected)
              << "n " << n << " block " << first << " from row " << from << " distance " << nearer;
        }
  // the bounds leave runs of rows hidden to pass over, not just single rows
  EXPECT_GT(hiddenRuns, 50);
}

// A tree picture drawn straight with bounds of the depths draws what it draws without them: the
// same pixels, depths and calls of both rules in the same order, however stale the bounds have grown
// (worked out afresh only now and then, while the drawing stores nearer depths). The buffer is
// near ground in its lower rows with some far or unset cells, far ground above; boxes reach out
// of the target and the buffer, shifted by the offsets and flipped.
TEST(DepthBounds, TreeRowsPassedOverDrawWhatEveryPixelTestedDraws) {
  constexpr int W = 60, H = 40, DW = 56, DH = 36;
  constexpr double unset = 1e9;
  TtransparentBm24 strip;
  strip.setsize(16, 12);
  std::mt19937 gen(5);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 16; ++c)
      strip.setPixel(c, r, gen() % 4 == 0 ? RGB(255, 255, 255) : RGB(gen() % 250, gen() % 250, gen() % 250));
  // the rules call the strip's hooks; every invalid pixel is told
  struct Rules {
    bool coordIdle() const { return true; }
    double quietInvalidUpTo() const { return -1; }
    void prePixel(TtransparentBm24&) { ADD_FAILURE() << "the depth test stands in for the pixel rule"; }
    void coord(TtransparentBm24&) {}
    void validPixel(TtransparentBm24& b) { b.onValidPixel(&b); }
    void invalidPixel(TtransparentBm24& b) { b.onInvalidPixel(&b); }
  } rules;
  std::string pictures[2], calls[2];
  std::vector<double> depths[2];
  int silent = 0;   // boxes with bounds that called no hook: hidden whole or out of sight
  for (int withBounds = 0; withBounds < 2; ++withBounds) {
    TrawBitmap24 target;
    target.setsize(W, H);
    target.fillAll(bgr(clLime));
    std::mt19937 g(3);
    std::vector<double> depth(DW * DH);
    std::vector<uint8_t> set(DW * DH);
    for (int r = 0; r < DH; ++r)
      for (int c = 0; c < DW; ++c) {
        const size_t i = static_cast<size_t>(r) * DW + c;
        depth[i] = r < 12 ? 400 + g() % 100 : 20 + g() % 60 + (g() % 40 == 0 ? 300 : 0);
        set[i] = g() % 60 != 0;
      }
    TtransparentBm24::TdepthTest test{depth.data(), set.data(), DW, DH, unset, 0};
    TdepthBounds bounds;
    bounds.build(depth.data(), set.data(), DW, DH, unset);
    if (withBounds) test.bounds = &bounds;
    std::string& log = calls[withBounds];
    strip.setTargetBitmap(&target);
    strip.onPreValidPixel = nullptr;
    strip.onValidPixel = [&](TtransparentBm24* b) {
      log += "v" + std::to_string(b->pendingCol) + "," + std::to_string(b->pendingRow) + ";";
      // the cell and the trunk's two below it take the distance wherever it is nearer
      for (int k = 0; k < 3 && b->pendingRow + k < DH; ++k) {
        const size_t i = static_cast<size_t>(b->pendingRow + k) * DW + b->pendingCol;
        if (!set[i] || depth[i] > test.distance) {
          depth[i] = test.distance;
          set[i] = 1;
        }
      }
    };
    strip.onInvalidPixel = [&](TtransparentBm24* b) {
      log += "i" + std::to_string(b->pendingCol) + "," + std::to_string(b->pendingRow) + ";";
    };
    strip.depthTest = &test;
    for (int i = 0; i < 400; ++i) {
      if (i % 100 == 99) bounds.build(depth.data(), set.data(), DW, DH, unset);
      const int left = static_cast<int>(g() % (W + 10)) - 10, top = static_cast<int>(g() % (H + 10)) - 10;
      const int w = 3 + static_cast<int>(g() % 14), h = 3 + static_cast<int>(g() % 14);
      test.distance = 30 + g() % 500;
      strip.flip = g() % 3 == 0;
      strip.topOffset = g() % 2 ? static_cast<int>(g() % 13) - 6 : 0;
      strip.bottomOffset = g() % 4 == 0 ? 1 : 0;
      strip.pendingOK = false;
      const std::string before = log;
      strip.stretchDrawDirect(TrectD{static_cast<double>(left), static_cast<double>(top),
                                     static_cast<double>(left + w), static_cast<double>(top + h)},
                              TRect{0, 0, 16, 12}, rules);
      log += strip.pendingOK ? "+" : "-";
      if (withBounds && log.size() == before.size() + 1) ++silent;
    }
    for (int r = 0; r < H; ++r) pictures[withBounds].append(reinterpret_cast<const char*>(target.rowPt(r)), W * 3);
    depths[withBounds] = depth;
  }
  strip.depthTest = nullptr;
  strip.onValidPixel = nullptr;
  strip.onInvalidPixel = nullptr;
  EXPECT_GT(std::count(calls[0].begin(), calls[0].end(), 'v'), 500);
  EXPECT_GT(silent, 100);
  EXPECT_TRUE(calls[1] == calls[0]) << "the hooks were called otherwise";
  EXPECT_TRUE(pictures[1] == pictures[0]) << "the pictures differ";
  EXPECT_TRUE(depths[1] == depths[0]) << "the depths differ";
}

TEST(Mask, FilesReadBackThickPensAndCopiesOntoACanvas) {
  TbitmapMono m;
  m.setSize(20, 10);
  m.fillBlack();
  // a pen 3 pixels wide in white sets the bits under its stroke
  m.solidPen(3, clWhite);
  m.dc().moveTo(2, 5);
  m.dc().lineTo(17, 5);
  EXPECT_TRUE(m.isWhite(10, 4));
  EXPECT_TRUE(m.isWhite(10, 6));
  EXPECT_FALSE(m.isWhite(10, 8));
  m.blackPen();
  TempFolder dir;
  m.savetofile(dir.file("stroke.bmp"));
  TbitmapMono back;
  back.loadFromfile(dir.file("stroke.bmp"));
  ASSERT_EQ(back.width(), 20);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 20; ++c) ASSERT_EQ(back.isWhite(c, r), m.isWhite(c, r)) << c << "," << r;
  TbitmapMono gone;
  gone.setSize(4, 4);
  gone.loadFromfile(dir.file("missing.bmp"));
  EXPECT_FALSE(gone.hasBits());
  // copied onto a canvas: white where the bits are set, black elsewhere
  TDIBSection screen = filled(30, 20, clRed);
  back.Draw(screen.canvas(), 5, 5);
  EXPECT_EQ(screen.pixel(15, 10), clWhite);
  EXPECT_EQ(screen.pixel(15, 14), clBlack);
  EXPECT_EQ(screen.pixel(2, 2), clRed);   // outside the copy
}

TEST(TransparentBitmap, TheBoxFormsScaleTheWholePicture) {
  TtransparentBm24 t;
  t.setsize(4, 4);
  t.fillWhite();
  for (int r = 0; r < 4; ++r) t.setPixel(0, r, clRed);
  TrawBitmap24 target;
  target.setsize(12, 12);
  target.fillAll(bgr(clLime));
  t.setTargetBitmap(&target);
  t.stretchDraw(Rect(0, 0, 12, 12));   // multiply 12 / 4: the red column three pixels wide
  EXPECT_EQ(px(target, 1, 6), clRed);
  EXPECT_EQ(px(target, 8, 6), clLime);
  target.fillAll(bgr(clLime));
  t.stretchDraw(TrectD{0, 0, 8.5, 8.5});   // the whole picture into a real box
  EXPECT_EQ(px(target, 0, 4), clRed);
  EXPECT_EQ(px(target, 6, 4), clLime);
  EXPECT_EQ(px(target, 4, 11), clLime);    // below the box
}

// The direct draw calls its rules as the hooks call them: over many boxes (shifted by the
// offsets, flipped, reaching out of the target, with and without a depth test and bounds,
// darkened, faded into the background at their edges or laid at an opacity) the pictures,
// depths and calls agree, the transparent pixels the rules declare quiet aside. The rules'
// reshaping is idle or moves the source rows; a drawn pixel stores its depth and settles its
// bound. Many boxes take the size and source of the one before at another place, and half
// way the picture is made afresh with other pixels and the boxes drawn so far are drawn again,
// so samples kept from box to box are used and dropped. The direct draw keeps few samples, so
// that its store fills in the middle of boxes and starts afresh. A drawn pixel's colour is
// shaded by its place in the box, one of three shadings per box: boxes of one size and source
// under another shading keep their own shaded samples.
TEST(TransparentBitmap, DirectDrawCallsItsRulesAsTheHooksDo) {
  constexpr int W = 60, H = 40, DW = 56, DH = 36;
  constexpr double unset = 1e9, quiet = 0.7;
  TtransparentBm24 strip;
  std::mt19937 gen(7);
  // a crown of good pixels round the middle, transparent beside it, and a few specks
  auto paint = [&strip, &gen] {
    strip.setsize(40, 24);
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 40; ++c) {
        const bool crown = std::abs(c - 20) < 3 + r / 2 && gen() % 9 != 0;
        strip.setPixel(c, r, crown || gen() % 40 == 0 ? RGB(gen() % 250, gen() % 250, gen() % 250) : RGB(255, 255, 255));
      }
  };
  struct Rules {
    std::string* log;
    std::vector<double>* depth;
    std::vector<uint8_t>* set;
    TdepthBounds* bounds;
    double distance;
    bool idle;
    int shading = 0;
    bool coordIdle() const { return idle; }
    int32_t shadeKey() const { return shading; }
    void shade(Tbgr& c, double u) const {
      c.green = static_cast<uint8_t>(c.green * (3 - shading) / 3);
      if (u < 0.5) c.red = static_cast<uint8_t>(c.red * u * 2);
    }
    double quietInvalidUpTo() const { return quiet; }
    void prePixel(TtransparentBm24& s) {
      *log += "p" + std::to_string(s.pendingCol) + "," + std::to_string(s.pendingRow) + ";";
      s.pendingOK = (s.pendingCol + s.pendingRow) % 5 != 0;
    }
    void coord(TtransparentBm24& s) { s.pendingRowF = s.pendingRowF * (0.8 + 0.3 * s.pendingU); }
    void validPixel(TtransparentBm24& s) {
      shade(s.pendingC, s.pendingUx);
      validPixelShaded(s);
    }
    void validPixelShaded(TtransparentBm24& s) {
      *log += "v" + std::to_string(s.pendingCol) + "," + std::to_string(s.pendingRow) + "," +
              std::to_string(s.pendingUx) + "," + std::to_string(s.pendingUy) + "," + std::to_string(s.pendingColF) +
              "," + std::to_string(s.pendingPercent) + ";";
      if (s.pendingCol >= DW || s.pendingRow >= DH) return;
      const size_t i = static_cast<size_t>(s.pendingRow) * DW + s.pendingCol;
      (*depth)[i] = distance;
      (*set)[i] = 1;
      if (bounds) bounds->settle(s.pendingCol, s.pendingRow);
    }
    void invalidPixel(TtransparentBm24& s) {
      if (s.pendingUy > quiet)
        *log += "i" + std::to_string(s.pendingCol) + "," + std::to_string(s.pendingRow) + ";";
    }
  };
  std::string pictures[2], calls[2];
  std::vector<double> depths[2];
  for (int direct = 0; direct < 2; ++direct) {
    TrawBitmap24 target;
    target.setsize(W, H);
    target.fillAll(bgr(clLime));
    std::mt19937 g(3);
    std::vector<double> depth(DW * DH);
    std::vector<uint8_t> set(DW * DH);
    for (size_t i = 0; i < depth.size(); ++i) {
      depth[i] = 100 + g() % 400;
      set[i] = g() % 30 != 0;
    }
    TdepthBounds bounds;
    bounds.build(depth.data(), set.data(), DW, DH, unset);
    Rules rules{&calls[direct], &depth, &set, nullptr, 0, true};
    strip.setTargetBitmap(&target);
    strip.onPreValidPixel = [&rules](TtransparentBm24* s) { rules.prePixel(*s); };
    strip.onValidPixel = [&rules](TtransparentBm24* s) { rules.validPixel(*s); };
    strip.onInvalidPixel = [&rules](TtransparentBm24* s) { rules.invalidPixel(*s); };
    gen.seed(7);
    paint();
    strip.boxSamplesMostHeld = 4000;
    // the second half draws the sizes and sources of the first over the new pixels
    std::vector<std::array<int, 4>> sizes;
    int w = 0, h = 0, sourceLeft = 0, sourceRight = 0;
    for (int i = 0; i < 600; ++i) {
      if (i == 300) paint();
      const int left = static_cast<int>(g() % (W + 20)) - 20, top = static_cast<int>(g() % (H + 20)) - 20;
      if (i >= 300) {
        w = sizes[i - 300][0];
        h = sizes[i - 300][1];
        sourceLeft = sizes[i - 300][2];
        sourceRight = sizes[i - 300][3];
      } else if (i == 0 || g() % 2 == 0) {
        w = 3 + static_cast<int>(g() % 30);
        h = 3 + static_cast<int>(g() % 30);
        sourceLeft = static_cast<int>(g() % 5);
        sourceRight = 30 + static_cast<int>(g() % 10);
        // now and then a box too large for its samples to be kept
        if (i % 50 == 49) {
          w = 600;
          h = 500;
        }
      }
      if (i < 300) sizes.push_back({w, h, sourceLeft, sourceRight});
      rules.shading = i % 3;
      rules.distance = 50 + g() % 450;
      rules.idle = g() % 3 != 0;
      if (rules.idle) strip.onCoord = nullptr;
      else strip.onCoord = [&rules](TtransparentBm24* s) { rules.coord(*s); };
      const int test = static_cast<int>(g() % 3);   // 0 the rules' own, 1 the depths, 2 with bounds
      TtransparentBm24::TdepthTest depthTest{depth.data(), set.data(), DW, DH, unset, rules.distance};
      if (test == 2) depthTest.bounds = &bounds;
      rules.bounds = &bounds;
      strip.depthTest = test ? &depthTest : nullptr;
      // the hooked draw asks the depths of every pixel where the direct draw tests them itself
      if (test)
        strip.onPreValidPixel = [&depth, &set, &rules](TtransparentBm24* s) {
          const int c = s->pendingCol, r = s->pendingRow;
          const size_t at = static_cast<size_t>(r) * DW + static_cast<size_t>(c);
          s->pendingOK = c < DW && r < DH && (set[at] ? depth[at] : unset) > rules.distance;
        };
      else
        strip.onPreValidPixel = [&rules](TtransparentBm24* s) { rules.prePixel(*s); };
      strip.flip = g() % 4 == 0;
      strip.topOffset = g() % 3 == 0 ? static_cast<int>(g() % 13) - 6 : 0;
      strip.bottomOffset = g() % 5 == 0 ? 1 : 0;
      strip.darkenPercent = g() % 4 == 0 ? 15 : 0;
      // edge samples faded into what lies below, and boxes laid at an opacity
      strip.blendWithBackground = g() % 3 == 0;
      strip.setOpacity(g() % 4 == 0 ? 60 : 100);
      const TrectD box{static_cast<double>(left), static_cast<double>(top), left + w + (g() % 2) * 0.5,
                       top + h + (g() % 2) * 0.25};
      const TRect source{sourceLeft, 0, sourceRight, 24};
      if (direct) strip.stretchDrawDirect(box, source, rules);
      else strip.stretchDraw(box, source);
      strip.depthTest = nullptr;
    }
    for (int r = 0; r < H; ++r) pictures[direct].append(reinterpret_cast<const char*>(target.rowPt(r)), W * 3);
    depths[direct] = depth;
  }
  strip.onPreValidPixel = strip.onValidPixel = strip.onInvalidPixel = strip.onCoord = nullptr;
  EXPECT_GT(std::count(calls[0].begin(), calls[0].end(), 'v'), 1000);
  EXPECT_GT(std::count(calls[0].begin(), calls[0].end(), 'i'), 100);
  EXPECT_TRUE(calls[1] == calls[0]) << "the rules were called otherwise";
  EXPECT_TRUE(pictures[1] == pictures[0]) << "the pictures differ";
  EXPECT_TRUE(depths[1] == depths[0]) << "the depths differ";
}

// A picture's opaque spans are its first and last good columns of each row within the range
// asked for, none where a row has none there; a picture loaded afresh or resized has its own.
TEST(TransparentBitmap, OpaqueSpansFollowThePixels) {
  TtransparentBm24 t;
  t.setsize(12, 3);
  t.fillWhite();
  t.setPixel(2, 0, clRed);
  t.setPixel(9, 0, clRed);
  t.setPixel(10, 1, clRed);
  const TtransparentBm24::TopaqueSpans& s = t.opaqueSpans(1, 9);
  ASSERT_EQ(s.first.size(), 3u);
  EXPECT_EQ(s.first[0], 2);
  EXPECT_EQ(s.last[0], 9);
  EXPECT_GT(s.first[1], s.last[1]) << "column 10 lies outside the range";
  EXPECT_GT(s.first[2], s.last[2]);
  EXPECT_EQ(t.opaqueSpans(0, 40).last[1], 10) << "the range is cut to the picture";
  // the same picture loaded afresh with one more good pixel, then resized
  TtransparentBm24 other;
  other.setsize(12, 3);
  other.fillWhite();
  other.setPixel(5, 2, clBlue);
  ASSERT_TRUE(t.loadFromBytes(other.saveToBytes()));
  EXPECT_EQ(t.opaqueSpans(1, 9).first[2], 5);
  EXPECT_GT(t.opaqueSpans(1, 9).first[0], t.opaqueSpans(1, 9).last[0]);
  t.setsize(4, 5);
  t.fillWhite();
  EXPECT_EQ(t.opaqueSpans(0, 3).first.size(), 5u);
  EXPECT_GT(t.opaqueSpans(0, 3).first[0], t.opaqueSpans(0, 3).last[0]);
}

// A bound settled after a cell of its block was stored, nearer or farther, equals the bound
// worked out afresh from all the cells.
TEST(DepthBounds, ASettledBlockEqualsOneWorkedOutAfresh) {
  constexpr int DW = 29, DH = 6;
  constexpr double unset = 1e9;
  std::mt19937 g(9);
  std::vector<double> depth(DW * DH);
  std::vector<uint8_t> set(DW * DH);
  for (size_t i = 0; i < depth.size(); ++i) {
    depth[i] = g() % 500;
    set[i] = g() % 5 != 0;
  }
  TdepthBounds kept, fresh;
  kept.build(depth.data(), set.data(), DW, DH, unset);
  for (int i = 0; i < 400; ++i) {
    const int c = static_cast<int>(g() % DW), r = static_cast<int>(g() % DH);
    const size_t at = static_cast<size_t>(r) * DW + c;
    depth[at] = g() % 7 == 0 ? std::nan("") : static_cast<double>(g() % 500);
    set[at] = g() % 6 != 0;
    kept.settle(c, r);
  }
  fresh.build(depth.data(), set.data(), DW, DH, unset);
  ASSERT_EQ(kept.top.size(), fresh.top.size());
  for (size_t i = 0; i < fresh.top.size(); ++i) EXPECT_EQ(kept.top[i], fresh.top[i]) << i;
}
