// Pixel access, fades, blends, one-pixel lines and area fills of TBitOps.
#include "microstyle/r_raster.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "topology/r_Geom_region.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Exercises TBitOps on tiny bitmaps whose results can be worked out by hand. Most tests start from
// a white bitmap, run one operation, then read single pixels or collect the coordinates that hold
// a colour and compare them with an expected set or count. Callbacks talk to the operation through
// the pending fields of the same TBitOps object: it fills them before the call and reads back what
// the callback left. A callback stays installed until replaced, so tests that go on using the
// object set it to nullptr first. Blended channels are rounded, so half of white against black is
// expected as 128.
TDIBSection white(int w, int h) {
  TDIBSection bm(w, h);
  bm.fill(clWhite);
  return bm;
}

// Comparing the returned set with an expected one catches stray pixels as well as missing ones.
// The match is exact, so a blended colour must be given after rounding.
std::set<std::pair<int, int>> pixelsOf(const TDIBSection& bm, TColor c) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x)
      if (bm.pixel(x, y) == c) out.insert({x, y});
  return out;
}

}  // namespace

TEST(BitOps, PixelAccessAndRangeChecks) {
  TBitOps bo;
  TDIBSection bm = white(5, 4);
  uint8_t r, g, b;
  // The columns -1 and 5 and the row 4 are the nearest positions outside a 5 by 4 bitmap. The
  // channels start uninitialised, so the zero sum holds only if a refused read still clears them.
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{5, 0}, std::pair{0, 4}}) {
    EXPECT_FALSE(bo.getPixel(bm, x, y, r, g, b));
    EXPECT_EQ(r + g + b, 0);
    bo.setPixel(bm, x, y, 1, 2, 3);   // ignored, no crash
  }
  // This form takes the row memory and stride from the caller. The position is the last pixel of
  // the last row, where a wrong row offset would show.
  bo.setPixel(bm, bm.scanLine(0), bm.stride(), 4, 3, RGB(10, 20, 30));
  EXPECT_TRUE(bo.getPixel(bm, 4, 3, r, g, b));
  EXPECT_EQ(RGB(r, g, b), RGB(10, 20, 30));
  EXPECT_EQ(bm.pixel(4, 3), RGB(10, 20, 30));

  Tbitmap8 b8(3, 3);
  b8.scanLine(1)[1] = 7;
  // The last argument is the limit. The cell holds 7, so a limit of 7 returns 7, and a limit of 9
  // then lets it rise to 8.
  EXPECT_EQ(bo.incrementPixel(b8, 1, 1, 7), 7);   // at max: unchanged
  EXPECT_EQ(bo.incrementPixel(b8, 1, 1, 9), 8);
  EXPECT_EQ(bo.incrementPixel(b8, 3, 1, 9), 0);   // outside
  // Here the limit is the lowest value allowed: the cell already holds 8, so it stays there, and
  // the row-based read below finds the same 8.
  EXPECT_EQ(bo.decrementPixel(b8, 1, 1, 8), 8);
  EXPECT_EQ(bo.getPixel8(b8, b8.scanLine(0), b8.rowL(), 1, 1), 8);
  bo.fill8bit(b8, 42);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b8.at(x, y), 42);

  // The array form takes its bytes in blue, green, red order, so 30, 20, 10 must read back as
  // RGB(10, 20, 30).
  const uint8_t bgr[3] = {30, 20, 10};
  bo.setPixel(bm, 2, 1, bgr);
  EXPECT_EQ(bm.pixel(2, 1), RGB(10, 20, 30));
  bo.setPixel(bm, 5, 1, bgr);   // outside: nothing
  // The two are (4, 3), written through the row memory earlier, and (2, 1) from the array.
  EXPECT_EQ(pixelsOf(bm, RGB(10, 20, 30)).size(), 2u);

  // 1-bit pixels: the leftmost pixel of a byte is its most significant bit, through the
  // mask and through direct rows alike
  TbitmapMono mono;
  mono.setSize(12, 2);
  bo.setPixel(mono, 9, 1, true);
  bool isWhite = false;
  bo.getPixel(mono, 9, 1, isWhite);
  EXPECT_TRUE(isWhite);
  // Pixel 9 is the second pixel of byte 1, hence the second highest bit, 0x40.
  EXPECT_EQ(mono.getRow(1)[1], 0x40);
  // Two rows of 4 bytes each, so row 1 starts at index 4. Pixels 0 and 7 set 0x80 and 0x01 there,
  // giving 0x81; clearing pixel 0 must leave 0x01.
  std::vector<uint8_t> rows(2 * 4, 0);
  bo.setPixel(mono, rows.data(), 4, 0, 1, true);
  bo.setPixel(mono, rows.data(), 4, 7, 1, true);
  EXPECT_EQ(rows[4], 0x81);
  bo.getPixel(mono, rows.data(), 4, 7, 1, isWhite);
  EXPECT_TRUE(isWhite);
  bo.setPixel(mono, rows.data(), 4, 0, 1, false);
  bo.getPixel(mono, rows.data(), 4, 0, 1, isWhite);
  EXPECT_FALSE(isWhite);
  EXPECT_EQ(rows[4], 0x01);
}

TEST(BitOps, InterpolatedColour) {
  TBitOps bo;
  TDIBSection bm = white(4, 2);
  bm.setPixel(3, 1, RGB(100, 0, 0));
  bm.setPixel(1, 0, RGB(0, 0, 0));
  uint8_t r, g, b;
  bo.getPixelD(bm, 1, 0, r, g, b);
  EXPECT_EQ(RGB(r, g, b), 0);
  // Half the weight falls on column 4, outside the bitmap. The result is the full 100, not 50, so
  // the weights are shared out among the neighbours that exist. With no neighbour at all, as at
  // (10, 10), the answer is white.
  bo.getPixelD(bm, 3.5, 1, r, g, b);   // column 4 does not count
  EXPECT_EQ(RGB(r, g, b), RGB(100, 0, 0));
  bo.getPixelD(bm, 0.5, 0, r, g, b);   // half way between white and black
  EXPECT_EQ(r, 128);                   // 127.5 to even
  bo.getPixelD(bm, 10, 10, r, g, b);
  EXPECT_EQ(RGB(r, g, b), clWhite);
}

TEST(BitOps, FadePixelCallbackVetoesOrChangesTheBase) {
  TBitOps bo;
  TDIBSection bm = white(2, 2);
  // Setting pendingU to zero is the veto: the pixel keeps its colour although a 50 % fade was
  // asked for.
  bo.onCheckPixel = [&](TObject*) { bo.pendingU = 0; };
  bo.fadePixel(bm, 0, 0, 0, 0, 0, 50);
  EXPECT_EQ(bm.pixel(0, 0), clWhite);
  // The 0.9 serves only as a value that is not zero. Used as the factor it would turn the base of
  // 100 into 10; the expected 50 comes from the 50 % passed in.
  bo.onCheckPixel = [&](TObject*) { bo.pendingR = bo.pendingG = bo.pendingB = 100; bo.pendingU = 0.9; };
  bo.fadePixel(bm, 0, 0, 0, 0, 0, 50);
  EXPECT_EQ(bm.pixel(0, 0), RGB(50, 50, 50));   // base 100, factor stays 0.5

  // strengths past 0..100 % stop each channel at 0 or 255 rather than wrapping around
  bo.onCheckPixel = nullptr;
  struct Case { uint8_t start; uint8_t target; double percent; uint8_t want; };
  // Unclamped, these come to 255 - 382.5 = -127.5, 100 + 310 = 410 and 200 + 200 = 400.
  for (const Case& c : {Case{255, 0, 150, 0}, Case{100, 255, 200, 255}, Case{200, 0, -100, 255}}) {
    TDIBSection one(1, 1);
    one.fill(RGB(c.start, c.start, c.start));
    bo.fadePixel(one, 0, 0, c.target, c.target, c.target, c.percent);
    EXPECT_EQ(one.pixel(0, 0), RGB(c.want, c.want, c.want)) << c.percent;
  }
  TDIBSection light = white(2, 1), dark(2, 1);
  dark.fill(clBlack);
  // The rectangle of blend includes its right and bottom edges, so {0, 0, 1, 0} covers two pixels
  // in one row.
  bo.blend(light, dark, TRect{0, 0, 1, 0}, 150);
  EXPECT_EQ(pixelsOf(light, clBlack).size(), 2u);
}

TEST(BitOps, MaskStrengthRampAndAlphaFades) {
  TBitOps bo;
  TDIBSection bm = white(4, 1);
  TbitmapMono narrow;
  narrow.setSize(3, 1);
  narrow.fillWhite();
  bo.fadePixels(bm, narrow, clBlack, 100);
  EXPECT_EQ(pixelsOf(bm, clWhite).size(), 4u);   // size mismatch: nothing

  Tbitmap8 m(4, 1);
  uint8_t vals[4] = {10, 0, 30, 5};
  std::copy(vals, vals + 4, m.scanLine(0));
  bo.fadePixels(bm, m, clBlack, 20, 100);   // 10 of 20 -> half; 30 capped -> full; 5 -> quarter
  EXPECT_EQ(bm.pixel(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(bm.pixel(1, 0), clWhite);
  EXPECT_EQ(bm.pixel(2, 0), clBlack);
  EXPECT_EQ(bm.pixel(3, 0), RGB(191, 191, 191));

  // two-sided ramp around 100: equal untouched, above max as max, factor capped at 1
  TDIBSection rb = white(4, 1);
  uint8_t ramp[4] = {100, 250, 50, 150};
  std::copy(ramp, ramp + 4, m.scanLine(0));
  // Values below 100 fade to black from 0 to 100 %, values above it to red from 50 to 200 %. The
  // 100 itself stays white even though the upper ramp starts at 50 %.
  bo.fadePixels(rb, m, 100, 0, clBlack, 0, 100, 200, RGB(255, 0, 0), 50, 200);
  EXPECT_EQ(rb.pixel(0, 0), clWhite);
  EXPECT_EQ(rb.pixel(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(rb.pixel(2, 0), RGB(128, 128, 128));   // 50 below zero of 100: 0.5
  EXPECT_EQ(rb.pixel(3, 0), RGB(255, 0, 0));       // 0.5 + 0.5 * 1.5 -> capped to 1
  TDIBSection plain = white(4, 1);   // the form without the percents at zero: they are 0
  bo.fadePixels(plain, m, 100, 0, clBlack, 100, 200, RGB(255, 0, 0), 100);
  EXPECT_EQ(plain.pixel(0, 0), clWhite);
  EXPECT_EQ(plain.pixel(2, 0), RGB(128, 128, 128));
  EXPECT_EQ(plain.pixel(3, 0), RGB(255, 128, 128));

  TDIBSection top(4, 1);
  top.fill(clBlack);
  TDIBSection base = white(4, 1);
  // The mask gives the share of the top picture out of 255: 51 is one fifth, which leaves 255 *
  // 0.8 = 204 over black.
  uint8_t alpha[4] = {0, 255, 51, 0};
  std::copy(alpha, alpha + 4, m.scanLine(0));
  bo.fadePixels(base, top, m);
  EXPECT_EQ(base.pixel(0, 0), clWhite);
  EXPECT_EQ(base.pixel(1, 0), clBlack);
  EXPECT_EQ(base.pixel(2, 0), RGB(204, 204, 204));

  // scales of no size and a second picture of another size change nothing
  TDIBSection same = white(4, 1), narrowTop(3, 1);
  narrowTop.fill(clBlack);
  // The mask still holds 255 and 51 from the alpha case, so these calls would have something to
  // paint if the empty scales were not turned away.
  bo.fadePixels(same, m, clBlack, 0, 100);
  bo.fadePixels(same, m, 100, 100, clBlack, 0, 100, 100, clBlack, 0, 100);
  bo.fadePixels(same, narrowTop, m);
  EXPECT_EQ(pixelsOf(same, clWhite).size(), 4u);
}

TEST(BitOps, AdjustMergeBlendAndMono) {
  TBitOps bo;
  TDIBSection bm(3, 1);
  bm.setPixel(0, 0, RGB(30, 60, 90));
  TDIBSection copy = bm;
  bo.adjustColours(copy, false, 100);
  EXPECT_EQ(copy.pixel(0, 0), RGB(30, 60, 90));
  bo.adjustColours(copy, false, 0);
  EXPECT_EQ(copy.pixel(0, 0), clWhite);
  // Grey is the plain mean, (30 + 60 + 90) / 3 = 60; weighting the channels by brightness would
  // give about 54.
  bo.colourToGrey(bm);
  EXPECT_EQ(bm.pixel(0, 0), RGB(60, 60, 60));

  TDIBSection under = white(2, 1), over(2, 1);
  over.fill(RGB(255, 0, 255));
  over.setPixel(1, 0, RGB(254, 0, 255));   // red differs only
  // The last argument is the colour treated as transparent. A pixel is skipped only when its three
  // channels all match, so a red of 254 is still copied.
  bo.merge(under, over, RGB(255, 0, 255));
  EXPECT_EQ(under.pixel(0, 0), clWhite);
  EXPECT_EQ(under.pixel(1, 0), RGB(254, 0, 255));
  // a narrower top bitmap copies its own pixels only; the rest stays
  TDIBSection wide = white(4, 2), narrow(2, 2);
  narrow.fill(clRed);
  bo.merge(wide, narrow, clWhite);
  EXPECT_EQ(pixelsOf(wide, clRed), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(pixelsOf(wide, clWhite).size(), 4u);

  // The second bitmap is never filled; the 128 expected below relies on a new bitmap starting out
  // black.
  TDIBSection b1 = white(4, 4), b2(4, 4);
  bo.blend(b1, b2, TRect{0, 0, 5, 3}, 100);   // right past the width: nothing
  EXPECT_EQ(pixelsOf(b1, clWhite).size(), 16u);
  bo.blend(b1, b2, TRect{0, 0, 4, 3}, 50);    // up to width - 1, rows 0..3
  EXPECT_EQ(pixelsOf(b1, RGB(128, 128, 128)).size(), 16u);

  // every pixel handed out top row first, and what the callback leaves written back
  TDIBSection pass(2, 2);
  pass.fill(RGB(10, 20, 30));
  std::vector<std::pair<int, int>> order;
  bo.onCheckPixel = [&](TObject*) {
    order.push_back({bo.pendingx, bo.pendingy});
    if (bo.pendingy == 1) bo.pendingR = 200;
  };
  bo.processBitmap(pass);
  bo.onCheckPixel = nullptr;
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(pass.pixel(1, 0), RGB(10, 20, 30));
  EXPECT_EQ(pass.pixel(1, 1), RGB(200, 20, 30));

  // first column black, rest white; white answered for black pixels
  TDIBSection src = white(20, 2);
  src.setPixel(0, 0, clBlack);
  src.setPixel(0, 1, clBlack);
  TbitmapMono mono;
  bo.colourToMono(src, mono);
  EXPECT_EQ(mono.width(), 0);   // without a callback not even resized
  // The answer is inverted on purpose, white for a black source pixel, so the result must come
  // from the callback and not from the source colour.
  bo.onSetPixel = [&](TObject*) { bo.pendingWhite = bo.pendingR == 0; };
  bo.colourToMono(src, mono);
  for (int y = 0; y < 2; ++y) {
    const uint8_t* row = mono.getRow(y);
    // Only the first pixel is white, so the top bit alone is set. Twenty pixels reach into a third
    // byte, which must be clear too.
    EXPECT_EQ(row[0], 128);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
  }
}

TEST(BitOps, OnePixelLinesAndPolylinePositions) {
  TBitOps bo;
  TDIBSection bm = white(6, 4);
  // The row changes where the exact height passes one half: column 1 is at 1/3 and stays in row 0,
  // column 2 is at 2/3 and moves to row 1.
  bo.DrawLine(bm, bm.scanLine(0), bm.stride(), 0, 0, 3, 1, clBlack, 100);
  EXPECT_EQ(pixelsOf(bm, clBlack), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  bo.DrawLine(bm, bm.scanLine(0), bm.stride(), 5, 3, 5, 3, clBlack, 50);
  EXPECT_EQ(bm.pixel(5, 3), RGB(128, 128, 128));

  std::vector<double> us;
  bo.onCheckPixel = [&](TObject*) { us.push_back(bo.pendingU); };
  TDIBSection line = white(10, 10);
  bo.DrawLine(line, Tpoints{{0, 0}, {4, 0}, {4, 4}}, clBlack);
  // The two legs have 4 steps each, which makes 9 pixels with the shared corner visited once. For
  // a polyline pendingU carries the fraction of the length covered, so the corner, at index 4, is
  // at 4 / 8.
  ASSERT_EQ(us.size(), 9u);
  EXPECT_DOUBLE_EQ(us.front(), 0);
  EXPECT_DOUBLE_EQ(us[4], 0.5);
  EXPECT_DOUBLE_EQ(us.back(), 1);
  bo.onCheckPixel = nullptr;

  TDIBSection tint = white(11, 1);
  // The strength runs from 0 % at the first point to 100 % at the last, so the start stays white
  // and the end turns black.
  bo.tintLine(tint, Tpoints{{0, 0}, {10, 0}}, 0, 0, 0, 0, 100);
  EXPECT_EQ(tint.pixel(0, 0), clWhite);
  EXPECT_EQ(tint.pixel(10, 0), clBlack);
  TDIBSection none = white(11, 1);
  // Both ends have full strength here, so it is the final zero that keeps the line from appearing.
  bo.tintLine(none, Tpoints{{0, 0}, {10, 0}}, 0, 0, 0, 100, 100, 0);
  EXPECT_EQ(pixelsOf(none, clWhite).size(), 11u);
  bo.DrawLine(none, Tpoints{}, clBlack);   // empty: nothing
  EXPECT_EQ(pixelsOf(none, clWhite).size(), 11u);
}

TEST(BitOps, RectangleAndMaskFills) {
  TBitOps bo;
  TDIBSection low = white(20, 9);
  bo.FillRect(low, TRect{0, 0, 20, 9}, clBlack, 100);
  EXPECT_EQ(pixelsOf(low, clWhite).size(), 180u);
  TDIBSection bm = white(20, 10);
  // Unlike blend, this rectangle leaves out its right and bottom edges: columns 2 to 4 by rows 2
  // to 3 make 6 pixels. The callback's opacity of 150 must still end in plain black.
  bo.FillRect(bm, TRect{2, 2, 5, 4}, clBlack, 100, [&](TObject*) { bo.pendingOpacity = 150; });
  EXPECT_EQ(pixelsOf(bm, clBlack).size(), 6u);

  TbitmapMono mask;
  mask.setSize(8, 8);   // all black
  TDIBSection m = white(8, 8);
  bo.doFillMask(m, mask, nullptr, clBlack, 100, 11, nullptr);
  // The loop only shows that no pixel lies off the diagonals. The count of 16, a quarter of 64,
  // shows that none on them is missing.
  for (auto [x, y] : pixelsOf(m, clBlack)) EXPECT_EQ((x + y) % 4, 0);
  EXPECT_EQ(pixelsOf(m, clBlack).size(), 16u);
  TDIBSection all = white(8, 8);
  bo.doFillMask(all, mask, nullptr, clBlack, 100, 10, nullptr);   // inverted: every pixel, last row and column too
  EXPECT_EQ(pixelsOf(all, clBlack).size(), 64u);
}

// Regions fill their rectangles without right and bottom edges, kept to the bitmap.
TEST(BitOps, RegionFills) {
  TBitOps bo;
  Tregion rg;
  rg.rects = {TRect{2, 1, 5, 2}, TRect{3, 2, 4, 3}, TRect{18, 8, 25, 12}};
  TDIBSection bm = white(20, 10);
  bo.FillRgn(bm, &rg, RGB(0, 0, 200), 100);
  // The rectangles give 3, 1 and 4 pixels; the last one is cut at column 19 and row 9 by the
  // bitmap.
  std::set<std::pair<int, int>> want{{2, 1}, {3, 1}, {4, 1}, {3, 2}, {18, 8}, {19, 8}, {18, 9}, {19, 9}};
  EXPECT_EQ(pixelsOf(bm, RGB(0, 0, 200)), want);
  TDIBSection half = white(20, 10);
  bo.FillRgn(half, &rg, clBlack, 50);
  EXPECT_EQ(pixelsOf(half, clWhite).size(), 200u - want.size());
  const TColor h = half.pixel(3, 2);
  // Half of 255 is 127.5, and the tolerance accepts rounding either way.
  EXPECT_NEAR(GetRValue(h), 127, 1);
  bo.FillRgn(half, nullptr, clBlack, 100);   // no region: nothing

  TbitmapMono mono;
  mono.setSize(20, 10);
  mono.fillWhite();
  bo.FillRgn(mono, &rg, false);
  int black = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      if (!mono.isWhite(x, y)) {
        ++black;
        EXPECT_TRUE(want.count({x, y})) << x << "," << y;
      }
  // Together with the membership check in the loop, the equal count proves that the black pixels
  // are exactly the wanted ones.
  EXPECT_EQ(black, static_cast<int>(want.size()));
  bo.FillRgn(mono, &rg, true);
  EXPECT_TRUE(mono.isWhite(3, 2));
}

TEST(BitOps, PolygonFillEdgeBandAndHoles) {
  TBitOps bo;
  TDIBSection bm = white(60, 60);
  const Tpoints square{{10, 10}, {50, 10}, {50, 50}, {10, 50}};
  // The four corners are not closed by a repeated point. The edge band of 3 lies inside the
  // outline, and the right side at column 50 is excluded, as with rectangles.
  bo.polygon(bm, square, RGB(0, 0, 255), 50, 3, clBlack, 100);
  EXPECT_EQ(bm.pixel(30, 30), RGB(128, 128, 255));
  EXPECT_EQ(bm.pixel(11, 30), clBlack);    // inside the band
  EXPECT_EQ(bm.pixel(12, 30), clBlack);
  EXPECT_EQ(bm.pixel(15, 30), RGB(128, 128, 255));
  EXPECT_EQ(bm.pixel(9, 30), clWhite);     // outside untouched
  EXPECT_EQ(bm.pixel(50, 30), clWhite);

  TDIBSection twice = white(60, 60);
  Tpoints two = square;
  two.insert(two.end(), square.begin(), square.end());
  // The same square is given twice in the same direction. Overlapping rings cancel out, which is
  // how holes arise, so all 60 * 60 pixels stay white.
  bo.polygon(twice, two, TiList{4, 4}, clBlack, 50);
  EXPECT_EQ(pixelsOf(twice, clWhite).size(), 3600u);

  // an edge band wider than the picture: still filled
  TDIBSection big = white(10, 10);
  // The outline and its band lie wholly outside the 10 by 10 picture, so just the 50 % fill is
  // seen.
  bo.polygon(big, Tpoints{{-20, -20}, {30, -20}, {30, 30}, {-20, 30}}, clBlack, 50, 2, clBlack, 100);
  EXPECT_EQ(pixelsOf(big, RGB(128, 128, 128)).size(), 100u);

  TDIBSection hl = white(40, 40);
  bo.highLightObject(hl, 6, Tpoints{{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}}, TiList{5}, true);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) {
      const bool changed = hl.pixel(x, y) != clWhite;
      // The stripes are diagonals 3 wide, repeating every 10. The loop keeps 5 pixels clear of the
      // outline so that edge drawing cannot affect the pattern.
      EXPECT_EQ(changed, (x + y) % 10 <= 2) << x << "," << y;
    }
}
