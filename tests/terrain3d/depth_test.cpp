#include "services/r_base_stream.h"
#include "terrain3d/r_depthBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(DepthBuffers, EmptyValuesAfterSizingAndClearing) {
  Tdepth4 id;
  id.setSize(4, 3);
  Tdepth8 depth;
  depth.setSize(4, 3);
  Tdepth1 mask;
  mask.setSize(4, 3);
  TdepthXY xy;
  xy.setSize(4, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(id.getitemi(c, r), -1);
      EXPECT_EQ(id.getitem(c, r), 4294967295u);
      EXPECT_EQ(depth.getitem(c, r), 2147483647.0);
      EXPECT_EQ(mask.getitem(c, r), -1);
      EXPECT_EQ(xy.getitem(c, r).depth, 2147483647.0);
    }
  EXPECT_EQ(id.infinity(), 4294967295u);
  id.setitemi(1, 2, 77);
  depth.setitem(1, 2, 5.5);
  mask.setitem(1, 2, 9);
  id.clear();
  depth.clear();
  mask.clear();
  EXPECT_EQ(id.getitemi(1, 2), -1);
  EXPECT_EQ(depth.getitem(1, 2), 2147483647.0);
  EXPECT_EQ(mask.getitem(1, 2), -1);
  mask.clearZero();
  EXPECT_EQ(mask.getitem(3, 0), 0);

  // the view test is the callers' guard: exactly the cells of the buffer
  EXPECT_TRUE(id.inView(3, 2));
  EXPECT_FALSE(id.inView(4, 2));
  EXPECT_FALSE(id.inView(0, 3));
  EXPECT_FALSE(id.inView(-1, 0));

  // sizes of nothing or below give empty buffers that refuse every cell
  for (auto [c, r] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {4, -3}}) {
    id.setSize(c, r);
    depth.setSize(c, r);
    mask.setSize(c, r);
    xy.setSize(c, r);
    EXPECT_EQ(id.cols() * id.rows(), 0);
    EXPECT_FALSE(id.inView(0, 0));
    EXPECT_FALSE(depth.inView(0, 0));
    EXPECT_FALSE(mask.inView(0, 0));
    EXPECT_FALSE(xy.inView(0, 0));
  }
}

TEST(DepthBuffers, Depth8KeepsRangeAndUsedBox) {
  Tdepth8 d;
  d.setSize(20, 20);
  d.setitem(5, 7, 10.0);
  EXPECT_EQ(d.used(), (TRect{5, 7, 5, 7}));
  EXPECT_EQ(d.min(), 10.0);
  EXPECT_EQ(d.max(), 10.0);
  d.setitem(2, 9, 30.0);
  d.setitem(8, 1, 4.0);
  EXPECT_EQ(d.used(), (TRect{2, 1, 8, 9}));
  EXPECT_EQ(d.min(), 4.0);
  EXPECT_EQ(d.max(), 30.0);
  EXPECT_EQ(d.getitem(2, 9), 30.0);

  // storing the empty value into a cleared buffer keeps min there: the next store restarts
  // the box at its own cell
  d.clear();
  EXPECT_EQ(d.used(), (TRect{}));
  d.setitem(0, 0, 2147483647.0);
  EXPECT_EQ(d.min(), 2147483647.0);
  d.setitem(12, 13, 3.0);
  EXPECT_EQ(d.used(), (TRect{12, 13, 12, 13}));
}

TEST(DepthBuffers, CopyFromGrowsTheTargetAndCarriesUnsetCellsAsSet) {
  Tdepth8 src;
  src.setSize(10, 10);
  src.setitem(3, 3, 1.5);
  src.setitem(4, 4, 2.5);
  Tdepth8 dst;
  dst.setSize(1, 1);
  dst.setitem(0, 0, 99);
  dst.copyFrom(src, TRect{3, 3, 5, 4}, 0, 0);   // a box of 3 × 2 cells, edges inclusive
  EXPECT_EQ(dst.cols(), 3);
  EXPECT_EQ(dst.rows(), 2);
  EXPECT_EQ(dst.getitem(0, 0), 1.5);
  EXPECT_EQ(dst.getitem(1, 1), 2.5);
  EXPECT_EQ(dst.getitem(2, 1), 2147483647.0);
  EXPECT_EQ(dst.used(), (TRect{0, 0, 2, 1}));   // every cell of the box arrived as set

  // shifted so that part of the box falls outside: only the cells inside are written
  Tdepth8 big;
  big.setSize(4, 4);
  big.copyFrom(src, TRect{3, 3, 5, 4}, 2, 3);
  EXPECT_EQ(big.getitem(2, 3), 1.5);
  EXPECT_EQ(big.getitem(3, 3), 2147483647.0);
  EXPECT_EQ(big.used(), (TRect{2, 3, 3, 3}));

  // a box reaching past the source: the target grows to the box, and only the source's own
  // cells are copied
  Tdepth8 past;
  past.copyFrom(src, TRect{8, 8, 11, 11}, 0, 0);
  EXPECT_EQ(past.cols(), 4);
  // all unset values: each store restarts the box at its own cell, the last at (1, 1)
  EXPECT_EQ(past.used(), (TRect{1, 1, 1, 1}));
  EXPECT_EQ(past.getitem(1, 1), 2147483647.0);   // the source's own unset cell, carried as set
  EXPECT_EQ(past.getitem(2, 2), 2147483647.0);   // beyond the source: never written
  EXPECT_EQ(past.max(), 2147483647.0);
}

TEST(DepthBuffers, ByteMaskStoresClampedValuesAndRoundTripsItsStream) {
  Tdepth1 m;
  m.setSize(3, 2);
  struct Case {
    int in, out;
  };
  for (Case c : {Case{300, 254}, {255, 254}, {254, 254}, {-5, -1}, {0, 0}, {17, 17}}) {
    m.setitem(1, 1, c.in);
    EXPECT_EQ(m.getitem(1, 1), c.out) << c.in;
  }
  m.clear();
  m.setitem(0, 0, 1);
  m.setitem(2, 1, 200);
  TMemoryStream s;
  s.setSize(100);   // a longer stream is cut to exactly the mask
  m.savetomem(s);
  ASSERT_EQ(s.size(), 14);
  const uint8_t expected[14] = {3, 0, 0, 0, 2, 0, 0, 0, 1, 255, 255, 255, 255, 200};
  EXPECT_EQ(std::memcmp(s.memory(), expected, 14), 0);

  Tdepth1 back;
  ASSERT_TRUE(back.loadfrommem(s));
  EXPECT_EQ(back.cols(), 3);
  EXPECT_EQ(back.rows(), 2);
  EXPECT_EQ(back.getitem(0, 0), 1);
  EXPECT_EQ(back.getitem(1, 0), -1);
  EXPECT_EQ(back.getitem(2, 1), 200);
}

TEST(DepthBuffers, ByteMaskRefusesHeadersThatDoNotMatchTheStream) {
  auto stream = [](int32_t cols, int32_t rows, size_t cells) {
    TMemoryStream s;
    s.setSize(static_cast<int64_t>(8 + cells));
    std::memcpy(s.memory(), &cols, 4);
    std::memcpy(s.memory() + 4, &rows, 4);
    std::memset(s.memory() + 8, 7, cells);
    return s;
  };
  struct Case {
    const char* what;
    int32_t cols, rows;
    size_t cells;
  };
  for (Case c : {Case{"negative columns", -3, 2, 6}, {"negative rows", 3, -2, 6}, {"both negative", -3, -2, 6},
                 {"a product past 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, 16}, {"one byte short", 3, 2, 5},
                 {"many more than present", 100000, 100000, 64}}) {
    TMemoryStream s = stream(c.cols, c.rows, c.cells);
    Tdepth1 m;
    m.setSize(4, 4);
    EXPECT_FALSE(m.loadfrommem(s)) << c.what;
    EXPECT_EQ(m.cols(), 0) << c.what;
    EXPECT_EQ(m.rows(), 0) << c.what;
    EXPECT_FALSE(m.inView(0, 0)) << c.what;
  }
  // a header cut short
  TMemoryStream shortStream;
  shortStream.setSize(5);
  Tdepth1 m;
  EXPECT_FALSE(m.loadfrommem(shortStream));
  // more bytes than announced are fine: the mask takes what it announced
  TMemoryStream extra = stream(2, 2, 10);
  EXPECT_TRUE(m.loadfrommem(extra));
  EXPECT_EQ(m.getitem(1, 1), 7);
}

TEST(DepthBuffers, IdentityBufferBitsReadAsSignedAndFloat) {
  Tdepth4 d;
  d.setSize(2, 2);
  d.setitem(0, 0, 4000000000u);
  EXPECT_EQ(d.getitemi(0, 0), static_cast<int32_t>(4000000000u));
  d.setitemS(1, 1, 2.5f);
  EXPECT_EQ(d.getitemS(1, 1), 2.5f);
  uint32_t lo = 1, hi = 2;
  d.clear();
  d.getMinMax(lo, hi);
  EXPECT_EQ(lo, 1u);   // all empty: untouched
  d.setitem(0, 1, 5);
  d.setitem(1, 0, 9);
  d.getMinMax(lo, hi);
  EXPECT_EQ(lo, 5u);
  EXPECT_EQ(hi, 9u);
}

TEST(DepthBuffers, PositionBufferTracksDepthRange) {
  TdepthXY b;
  b.setSize(5, 5);
  b.setitem(2, 3, xydRec{100, 200, 50, 7});
  b.setitem(4, 0, xydRec{1, 2, 20, 0});
  EXPECT_EQ(b.getitem(2, 3).x, 100);
  EXPECT_EQ(b.getitem(2, 3).slope, 7);
  EXPECT_EQ(b.min(), 20);
  EXPECT_EQ(b.max(), 50);
  EXPECT_EQ(b.used(), (TRect{2, 0, 4, 3}));
  b.clear();
  EXPECT_EQ(b.getitem(2, 3).depth, 2147483647.0);
  EXPECT_EQ(b.min(), 2147483647.0);
}

// The ranges over whole buffers, screen points kept in depth cells, and the position buffer's
// copy of a box, which no view uses yet.
TEST(DepthBuffers, RangesScreenPointsAndPositionBoxCopies) {
  Tdepth8 d;
  d.setSize(3, 3);
  double lo = -1, hi = -1;
  d.getMinMax(lo, hi);   // nothing set: the starting values
  EXPECT_EQ(lo, 2147483647.0);
  EXPECT_EQ(hi, 0);
  d.setitem(0, 0, 40);
  d.setitem(2, 1, 15);
  d.getMinMax(lo, hi);
  EXPECT_EQ(lo, 15);
  EXPECT_EQ(hi, 40);
  int32_t x = 0, y = 0;
  d.getitemxy(1, 2, x, y);   // an unset cell
  EXPECT_EQ(x, 2147483647);
  EXPECT_EQ(y, 2147483647);
  d.setitemxy(1, 2, -640, 480);
  d.getitemxy(1, 2, x, y);
  EXPECT_EQ(x, -640);
  EXPECT_EQ(y, 480);
  EXPECT_EQ(d.itemXYdirect(1, 2).x, -640);
  EXPECT_EQ(d.itemXYdirect(1, 2).y, 480);

  Tdepth1 m;
  m.setSize(2, 2);
  int32_t mlo = 0, mhi = 0;
  m.getMinMax(mlo, mhi);   // empty cells count as -1
  EXPECT_EQ(mlo, -1);
  EXPECT_EQ(mhi, -1);
  m.setitem(0, 0, 9);
  m.setitem(1, 1, 300);
  m.getMinMax(mlo, mhi);
  EXPECT_EQ(mlo, -1);
  EXPECT_EQ(mhi, 254);

  TdepthXY src, dst;
  src.setSize(4, 4);
  dst.setSize(1, 1);
  src.setitem(1, 1, xydRec{10, 20, 30, 4});
  src.setitem(2, 2, xydRec{11, 21, 5, 0});
  dst.copyFrom(src, TRect{1, 1, 2, 2}, 0, 0);   // grows to the 2 x 2 box first
  EXPECT_EQ(dst.cols(), 2);
  EXPECT_EQ(dst.rows(), 2);
  EXPECT_EQ(dst.getitem(0, 0).x, 10);
  EXPECT_EQ(dst.getitem(0, 0).slope, 4);
  EXPECT_EQ(dst.getitem(1, 1).depth, 5);
  // an unset source cell arrives set, with the unset depth
  EXPECT_EQ(dst.getitem(1, 0).depth, 2147483647.0);
  dst.getMinMax(lo, hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 2147483647.0);
}
