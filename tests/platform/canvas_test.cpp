#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "platform/p_region.h"
#include "platform/p_smallfill.h"
#include "platform/p_textruns.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {
TColor at(const TDIBSection& r, int x, int y) { return r.pixel(x, y); }
}  // namespace

TEST(Raster, RowsArePaddedToFourBytesAndPaddingStaysUntouched) {
  TDIBSection r(5, 3);  // 15 bytes of pixels, 16 per row
  ASSERT_EQ(r.stride(), 16);
  // mark the padding byte of every row, then draw over the whole raster
  for (int y = 0; y < 3; ++y) r.scanLine(y)[15] = 0xAB;
  TCanvas& c = r.canvas();
  c.brush.color = RGB(10, 20, 30);
  c.pen.style = TPenStyle::psClear;
  c.fillRect(TRect{-10, -10, 50, 50});
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(r.scanLine(y)[15], 0xAB) << "row " << y;
    EXPECT_EQ(at(r, 4, y), RGB(10, 20, 30));
  }
  // blue-green-red byte order
  EXPECT_EQ(r.scanLine(0)[0], 30);
  EXPECT_EQ(r.scanLine(0)[1], 20);
  EXPECT_EQ(r.scanLine(0)[2], 10);
}

// Every change of size gives black pixels, whether the memory is new from the system or held
// pixels before, small or large; a canvas taken before draws into the new pixels, and a copy
// holds the same bytes.
TEST(Raster, EverySizeStartsBlackWhereverItsMemoryComesFrom) {
  auto allZero = [](const TDIBSection& r) {
    for (int y = 0; y < r.height(); ++y) {
      const uint8_t* row = r.scanLine(y);
      for (int i = 0; i < r.stride(); ++i)
        if (row[i] != 0) return false;
    }
    return true;
  };
  struct Step {
    int w, h;
    bool mapped;
  };
  // small (heap), large, the same again, smaller within its memory, larger than it, then
  // small (below a quarter of what is held: the memory goes back and the pixels come from the
  // heap), then large again: only growing past the memory held takes new memory
  const Step steps[] = {{30, 20, false},  {1200, 700, true}, {1200, 700, true}, {900, 650, true},
                        {1500, 900, true}, {30, 20, false},   {1201, 701, true}};
  TDIBSection r;
  TCanvas& c = r.canvas();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    ASSERT_TRUE(r.setSize(s.w, s.h));
    ASSERT_EQ(r.width(), s.w);
    EXPECT_EQ(r.ownMapping(), s.mapped);
    EXPECT_TRUE(allZero(r));
    if (s.mapped) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r.bits()) % TDIBSection::mappedFrom, 0u);
    }
    // dirty every byte, padding included, before the next size
    for (int y = 0; y < r.height(); ++y) std::memset(r.scanLine(y), 0x5A, static_cast<size_t>(r.stride()));
    c.brush.color = RGB(1, 2, 3);
    c.pen.style = TPenStyle::psClear;
    c.fillRect(TRect{0, 0, 5, 5});
    EXPECT_EQ(r.pixel(4, 4), RGB(1, 2, 3));
    EXPECT_EQ(r.pixel(5, 5), RGB(0x5A, 0x5A, 0x5A));
    r.setPixel(s.w - 1, s.h - 1, RGB(200, 100, 50));
    TDIBSection copy(r);
    ASSERT_EQ(copy.byteSize(), r.byteSize());
    EXPECT_EQ(std::memcmp(copy.bits(), r.bits(), r.byteSize()), 0);
    EXPECT_EQ(copy.pixel(s.w - 1, s.h - 1), RGB(200, 100, 50));
  }
  r.setSize(0, 0);
  EXPECT_EQ(r.bits(), nullptr);
  ASSERT_TRUE(r.setSize(1300, 800));
  EXPECT_TRUE(allZero(r));
}

// A picture keeps its memory while its size moves within a factor of four (a view resized),
// and gives it back when emptied or made much smaller, so that a render's picture that was
// once large does not hold its high-water mark for the rest of the run.
TEST(Raster, APictureMadeSmallGivesItsMemoryBack) {
  TDIBSection r;
  ASSERT_TRUE(r.setSize(4000, 3000));
  const size_t large = r.heldBytes();
  ASSERT_GE(large, r.byteSize());
  ASSERT_TRUE(r.setSize(3000, 2500));
  EXPECT_EQ(r.heldBytes(), large);
  ASSERT_TRUE(r.setSize(1000, 1000));
  EXPECT_LT(r.heldBytes(), large / 4);
  EXPECT_GE(r.heldBytes(), r.byteSize());
  r.setSize(0, 0);
  EXPECT_EQ(r.heldBytes(), 0u);
  EXPECT_FALSE(r.ownMapping());
}

TEST(Raster, OutOfRangePixelsAreIgnored) {
  TDIBSection r(4, 4);
  r.fill(clWhite);
  r.setPixel(-1, 0, clBlack);
  r.setPixel(4, 4, clBlack);
  EXPECT_EQ(r.pixel(-1, 0), clNone);
  EXPECT_EQ(r.pixel(0, 4), clNone);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(r.pixel(x, y), clWhite);
}

TEST(Canvas, PolygonFillsInsideNotOutside) {
  TDIBSection r(100, 100);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.brush.color = clRed;
  c.pen.color = clRed;
  TPoint tri[3] = {{10, 10}, {90, 10}, {10, 90}};
  c.polygon(tri, 3);
  EXPECT_EQ(at(r, 20, 20), clRed);     // well inside
  EXPECT_EQ(at(r, 80, 80), clWhite);   // beyond the hypotenuse
  EXPECT_EQ(at(r, 5, 5), clWhite);     // outside the box
}

TEST(Canvas, PolyPolygonAlternateLeavesHoleWindingFillsIt) {
  TPoint pts[8] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {70, 30}, {70, 70}, {30, 70}};
  int counts[2] = {4, 4};
  for (int mode : {ALTERNATE, WINDING}) {
    TDIBSection r(100, 100);
    r.fill(clWhite);
    TCanvas& c = r.canvas();
    c.brush.color = clBlue;
    c.pen.style = TPenStyle::psClear;
    c.setPolyFillMode(mode);
    c.polyPolygon(pts, counts, 2);
    EXPECT_EQ(at(r, 20, 20), clBlue);
    // both rings run the same way, so winding fills the hole and alternate does not
    EXPECT_EQ(at(r, 50, 50), mode == WINDING ? clBlue : clWhite) << "mode " << mode;
  }
}

TEST(Canvas, RectangleCoversLeftTopButNotRightBottom) {
  TDIBSection r(20, 20);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.brush.color = clLime;
  c.pen.color = clBlack;
  c.rectangle(2, 2, 10, 10);
  EXPECT_EQ(at(r, 2, 2), clBlack);   // outline inside the box
  EXPECT_EQ(at(r, 9, 9), clBlack);
  EXPECT_EQ(at(r, 5, 5), clLime);
  EXPECT_EQ(at(r, 10, 10), clWhite);
  EXPECT_EQ(at(r, 10, 5), clWhite);
}

TEST(Canvas, TextIsDrawnWithinItsExtent) {
  TDIBSection r(200, 60);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.font.name = "DejaVu Sans";
  c.font.height = -24;
  c.font.color = clBlack;
  c.brush.style = TBrushStyle::bsClear;
  TSize ext = c.textExtent("HHHH");
  ASSERT_GT(ext.cx, 40);
  ASSERT_GT(ext.cy, 20);
  c.textOut(20, 10, "HHHH");
  int dark = 0, outside = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      bool isInk = GetRValue(at(r, x, y)) < 128;
      bool inside = x >= 20 && x < 20 + ext.cx && y >= 10 && y < 10 + ext.cy;
      if (isInk && inside) ++dark;
      if (isInk && !inside) ++outside;
    }
  EXPECT_GT(dark, 100);
  EXPECT_EQ(outside, 0);
}

TEST(Canvas, TextAlignmentMovesTheReferencePoint) {
  TDIBSection r(200, 60);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.font.name = "DejaVu Sans";
  c.font.height = -20;
  c.brush.style = TBrushStyle::bsClear;
  c.setTextAlign(TA_RIGHT | TA_TOP);
  c.textOut(100, 5, "MMM");
  int rightmost = -1, leftmost = 1000;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x)
      if (GetRValue(at(r, x, y)) < 128) {
        rightmost = std::max(rightmost, x);
        leftmost = std::min(leftmost, x);
      }
  EXPECT_LT(rightmost, 100);
  EXPECT_GT(rightmost, 90);
  EXPECT_LT(leftmost, 80);
}

TEST(Canvas, WorldTransformMovesWhatIsDrawnAndRestoreUndoesIt) {
  TDIBSection r(100, 100);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.brush.color = clBlack;
  c.pen.style = TPenStyle::psClear;
  EXPECT_FALSE(c.setWorldTransform(XFORM{1, 0, 0, 1, 50, 40}));  // compatible mode refuses
  int level = c.saveDC();
  ASSERT_EQ(c.setGraphicsMode(GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(c.setWorldTransform(XFORM{1, 0, 0, 1, 50, 40}));
  c.fillRect(TRect{0, 0, 10, 10});
  EXPECT_EQ(at(r, 55, 45), clBlack);
  EXPECT_EQ(at(r, 5, 5), clWhite);
  // a rotation by 90 degrees multiplied on the left: (x, y) -> (-y, x), then the shift
  ASSERT_TRUE(c.modifyWorldTransform(XFORM{0, 1, -1, 0, 0, 0}, MWT_LEFTMULTIPLY));
  c.fillRect(TRect{0, 0, 20, 5});      // becomes x -5..0, y 0..20, moved by (50, 40)
  EXPECT_EQ(at(r, 47, 55), clBlack);
  EXPECT_EQ(at(r, 60, 42), clWhite);
  ASSERT_TRUE(c.restoreDC(level));
  EXPECT_EQ(c.graphicsMode(), GM_COMPATIBLE);
  c.brush.color = clRed;
  c.fillRect(TRect{0, 0, 10, 10});
  EXPECT_EQ(at(r, 5, 5), clRed);
}

TEST(Canvas, ClipRectangleHolds) {
  TDIBSection r(50, 50);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  TRect clip{10, 10, 20, 20};
  c.selectClipRect(&clip);
  c.brush.color = clBlack;
  c.fillRect(TRect{0, 0, 50, 50});
  EXPECT_EQ(at(r, 15, 15), clBlack);
  EXPECT_EQ(at(r, 10, 10), clBlack);
  EXPECT_EQ(at(r, 20, 20), clWhite);
  EXPECT_EQ(at(r, 5, 15), clWhite);
  c.selectClipRect(nullptr);
  c.fillRect(TRect{0, 0, 50, 50});
  EXPECT_EQ(at(r, 5, 15), clBlack);
}

TEST(Canvas, StretchDrawScalesTheSource) {
  TDIBSection src(2, 2);
  src.setPixel(0, 0, clRed);
  src.setPixel(1, 0, clBlue);
  src.setPixel(0, 1, clLime);
  src.setPixel(1, 1, clWhite);
  TDIBSection dst(20, 20);
  dst.canvas().stretchDraw(TRect{0, 0, 20, 20}, src, TRect{0, 0, 2, 2}, false);
  EXPECT_EQ(dst.pixel(2, 2), clRed);
  EXPECT_EQ(dst.pixel(17, 2), clBlue);
  EXPECT_EQ(dst.pixel(2, 17), clLime);
  EXPECT_EQ(dst.pixel(17, 17), clWhite);
}

TEST(Canvas, SurvivesAResizeOfItsRasterKeepingItsTools) {
  TDIBSection r(10, 10);
  TCanvas& c = r.canvas();
  c.pen.color = clRed;
  ASSERT_TRUE(r.setSize(40, 30));
  EXPECT_EQ(&r.canvas(), &c);
  r.fill(clWhite);
  c.moveTo(0, 20);
  c.lineTo(40, 20);
  EXPECT_EQ(r.pixel(35, 20), clRed);   // drawn into the new, larger pixels
  EXPECT_EQ(r.pixel(35, 10), clWhite);
}

TEST(Canvas, PathsFillStrokeAndClip) {
  TDIBSection r(60, 60);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  // nothing is drawn while the path is open
  c.beginPath();
  c.rectangle(10, 10, 30, 30);
  c.endPath();
  EXPECT_EQ(r.pixel(20, 20), clWhite);
  c.brush.color = clBlue;
  ASSERT_TRUE(c.fillPath());
  EXPECT_EQ(r.pixel(20, 20), clBlue);
  EXPECT_FALSE(c.fillPath());          // the path is used up
  // a triangle path made the clip keeps a fill inside it
  TPoint tri[3] = {{0, 0}, {59, 0}, {0, 59}};
  c.beginPath();
  c.polygon(tri, 3);
  c.endPath();
  ASSERT_TRUE(c.selectClipPath(RGN_COPY));
  c.brush.color = clRed;
  c.fillRect(TRect{0, 0, 60, 60});
  EXPECT_EQ(r.pixel(5, 5), clRed);
  EXPECT_EQ(r.pixel(55, 55), clWhite);
  EXPECT_FALSE(c.selectClipPath(RGN_AND));   // no path

  // arcs join the figure from the pen position and run the set way round: from east to
  // north counter-clockwise is a quarter, clockwise three quarters of the circle
  for (int direction : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
    TDIBSection q(60, 60);
    q.fill(clWhite);
    TCanvas& k = q.canvas();
    k.beginPath();
    k.moveTo(30, 30);
    k.setArcDirection(direction);
    k.arcTo(10, 10, 50, 50, 50, 30, 30, 10);
    k.closeFigure();
    k.endPath();
    k.brush.color = clBlue;
    ASSERT_TRUE(k.fillPath());
    const bool clockwise = direction == AD_CLOCKWISE;
    EXPECT_EQ(q.pixel(38, 22), clockwise ? clWhite : clBlue) << direction;   // north-east
    EXPECT_EQ(q.pixel(22, 38), clockwise ? clBlue : clWhite) << direction;   // south-west
    EXPECT_EQ(q.pixel(55, 55), clWhite);
  }
  // outside a path the line and the arc are stroked, and the pen ends at the arc's end
  TDIBSection q(60, 60);
  q.fill(clWhite);
  TCanvas& k = q.canvas();
  k.pen.color = clRed;
  k.moveTo(5, 30);
  k.arcTo(10, 10, 50, 50, 10, 30, 30, 50);   // from west to south, counter-clockwise
  EXPECT_EQ(q.pixel(7, 30), clRed);           // the joining line
  EXPECT_EQ(q.pixel(30, 10), clWhite);        // north is not on the way
  k.lineTo(30, 55);
  EXPECT_EQ(q.pixel(30, 53), clRed);
}

TEST(Canvas, GradientTriangleTakesItsCornerColoursAndBlendHalfMixes) {
  TDIBSection r(101, 101);
  r.fill(clBlack);
  TCanvas& c = r.canvas();
  c.gradientTriangle({0, 0, clRed}, {100, 0, clLime}, {0, 100, clBlue});
  TColor nearRed = r.pixel(1, 1), nearBlue = r.pixel(1, 97);
  EXPECT_GT(GetRValue(nearRed), 240);
  EXPECT_GT(GetBValue(nearBlue), 240);
  EXPECT_EQ(r.pixel(90, 90), clBlack);        // outside the triangle
  TDIBSection white(10, 10);
  white.fill(clWhite);
  TDIBSection dst(10, 10);
  dst.fill(clBlack);
  dst.canvas().alphaBlend(TRect{0, 0, 10, 10}, white, TRect{0, 0, 10, 10}, 128);
  EXPECT_NEAR(GetRValue(dst.pixel(5, 5)), 128, 2);
}

namespace {
// how many painted (not white) pixels lie outside the region
int paintedOutside(const TDIBSection& r, const TRgn& region) {
  int n = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) n += r.pixel(x, y) != clWhite && !region.contains(x, y);
  return n;
}
}  // namespace

// A region is its pixels, not its bounding box: an L of two rectangles leaves its corner out,
// rings fill by their rule, and every combination mode answers the pixels it should.
TEST(Regions, RectanglesPolygonsAndCombinations) {
  const TRgn l(std::vector<TRect>{{0, 0, 10, 4}, {0, 0, 4, 10}, {2, 2, 3, 3}, {5, 5, 5, 9}});
  EXPECT_EQ(l.bounds(), (TRect{0, 0, 10, 10}));
  EXPECT_TRUE(l.contains(9, 3));
  EXPECT_TRUE(l.contains(3, 9));
  EXPECT_FALSE(l.contains(9, 9));
  EXPECT_FALSE(l.contains(10, 0));   // right edge outside
  int area = 0;
  for (const TRect& r : l.rects()) area += r.width() * r.height();
  EXPECT_EQ(area, 10 * 4 + 4 * 6);
  EXPECT_TRUE(TRgn().isEmpty());
  EXPECT_TRUE(TRgn(TRect{3, 3, 3, 8}).isEmpty());
  EXPECT_EQ(TRgn().bounds(), (TRect{0, 0, 0, 0}));

  TPoint pts[8] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {70, 30}, {70, 70}, {30, 70}};
  int counts[2] = {4, 4};
  const TRgn alternate = TRgn::fromPolygons(pts, counts, 2, ALTERNATE);
  const TRgn winding = TRgn::fromPolygons(pts, counts, 2, WINDING);
  EXPECT_TRUE(alternate.contains(20, 20));
  EXPECT_FALSE(alternate.contains(50, 50));
  EXPECT_TRUE(winding.contains(50, 50));
  EXPECT_FALSE(winding.contains(5, 50));
  EXPECT_TRUE(TRgn::fromPolygons(pts, counts, 0, ALTERNATE).isEmpty());

  const TRgn a(TRect{0, 0, 10, 10}), b(TRect{5, 0, 15, 10});
  struct Case {
    int mode;
    bool at2, at7, at12;   // pixels of row 5 in a only, in both, in b only
  } cases[] = {{RGN_AND, false, true, false}, {RGN_OR, true, true, true},   {RGN_XOR, true, false, true},
               {RGN_DIFF, true, false, false}, {RGN_COPY, false, true, true}};
  for (const Case& k : cases) {
    TRgn r = a;
    ASSERT_TRUE(r.combine(b, k.mode)) << k.mode;
    EXPECT_EQ(r.contains(2, 5), k.at2) << k.mode;
    EXPECT_EQ(r.contains(7, 5), k.at7) << k.mode;
    EXPECT_EQ(r.contains(12, 5), k.at12) << k.mode;
  }
  TRgn unchanged = a;
  EXPECT_FALSE(unchanged.combine(b, 99));
  EXPECT_TRUE(unchanged.contains(2, 5));
  EXPECT_FALSE(unchanged.contains(12, 5));
}

// A region laid on a canvas clips to its own pixels; combined with a polygon clip it keeps
// only what both let through; removed, the whole raster paints again.
TEST(Regions, ARegionClipsTheCanvasAndCombinesWithItsClip) {
  const TRgn l(std::vector<TRect>{{0, 0, 60, 20}, {0, 0, 20, 60}});
  TDIBSection r(80, 80);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.brush.color = clRed;
  c.pen.style = TPenStyle::psClear;
  SelectClipRgn(c, &l);
  EXPECT_TRUE(c.hasClip());
  c.fillRect(TRect{0, 0, 80, 80});
  EXPECT_EQ(paintedOutside(r, l), 0);
  EXPECT_EQ(at(r, 59, 19), clRed);
  EXPECT_EQ(at(r, 19, 59), clRed);
  EXPECT_EQ(at(r, 40, 40), clWhite);   // inside the bounding box, outside the region

  // a polygon clip narrowed by the region: the triangle's pixels within the L only
  r.fill(clWhite);
  TPoint tri[3] = {{0, 0}, {60, 0}, {0, 60}};
  int three = 3;
  c.selectClipPolygon(tri, &three, 1, ALTERNATE);
  ASSERT_TRUE(ExtSelectClipRgn(c, l, RGN_AND));
  c.fillRect(TRect{0, 0, 80, 80});
  EXPECT_EQ(paintedOutside(r, l), 0);
  EXPECT_EQ(at(r, 40, 10), clRed);
  EXPECT_EQ(at(r, 59, 19), clWhite);   // in the L, beyond the triangle's edge
  EXPECT_EQ(at(r, 19, 45), clWhite);

  // without a clip the whole raster less the region
  r.fill(clWhite);
  SelectClipRgn(c, nullptr);
  EXPECT_FALSE(c.hasClip());
  ASSERT_TRUE(ExtSelectClipRgn(c, l, RGN_DIFF));
  c.fillRect(TRect{0, 0, 80, 80});
  EXPECT_EQ(at(r, 10, 10), clWhite);
  EXPECT_EQ(at(r, 40, 40), clRed);
  EXPECT_FALSE(ExtSelectClipRgn(c, l, 0));
  SelectClipRgn(c, nullptr);
}

// The runs of a clip, worked out by scanlines, and the mask made from them are the pixels
// the painter itself lets through (a fill of the whole raster shows them): random rings (stars that cross
// themselves, slivers, edges through pixel centres), both fill rules, rings narrowed by a
// rectangle or a region, a curved outline, and a clip restored from a saved state.
TEST(ClipRuns, AreThePixelsThePainterLetsThrough) {
  std::mt19937 rng(17);
  int compared = 0;
  const std::vector<TPoint> triangle{{8, 50}, {35, 2}, {66, 55}};
  const int three = 3;
  TDIBSection inTriangle(70, 60);
  inTriangle.fill(clWhite);
  inTriangle.canvas().selectClipPolygon(triangle.data(), &three, 1, ALTERNATE);
  inTriangle.canvas().brush.color = clBlack;
  inTriangle.canvas().fillRect(TRect{0, 0, 70, 60});
  for (int round = 0; round < 400; ++round) {
    TDIBSection r(70, 60);
    r.fill(clWhite);
    TCanvas& c = r.canvas();
    std::vector<TPoint> pts;
    std::vector<int> counts;
    const int rings = 1 + round % 3;
    for (int k = 0; k < rings; ++k) {
      const int n = 3 + static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) pts.push_back({static_cast<int>(rng() % 90) - 10, static_cast<int>(rng() % 80) - 10});
      counts.push_back(n);
    }
    c.selectClipPolygon(pts.data(), counts.data(), rings, round % 2 ? WINDING : ALTERNATE);
    if (round % 5 == 1) c.intersectClipRect(3, 7, 51, 44);
    if (round % 6 == 2) {
      const TRgn band(std::vector<TRect>{{10, 0, 40, 60}, {45, 20, 66, 30}});
      ExtSelectClipRgn(c, band, RGN_AND);
    }
    if (round % 11 == 5) {
      // a curved outline, flattened by the painter's own steps
      c.beginPath();
      c.ellipse(4, 6, 61, 47);
      c.endPath();
      c.selectClipPath(RGN_AND);
    }
    if (round % 13 == 4) {
      // a clip saved, changed and restored
      const int saved = c.saveDC();
      const TRect whole{0, 0, 70, 60};
      c.selectClipRect(&whole);
      c.restoreDC(saved);
    }
    const TRect box{-5, -5, 75, 65};
    TclipRuns runs;
    ASSERT_TRUE(clipRuns(c, box, runs));
    ASSERT_TRUE(runs.exact) << "round " << round;
    std::vector<uint8_t> mask;
    ASSERT_TRUE(clipMask(c, box, mask));
    // the painter's pixels: the clip set again the same way, a fill over the whole raster
    TDIBSection painted(70, 60);
    painted.fill(clWhite);
    {
      TCanvas& p = painted.canvas();
      p.selectClipPolygon(pts.data(), counts.data(), rings, round % 2 ? WINDING : ALTERNATE);
      if (round % 5 == 1) p.intersectClipRect(3, 7, 51, 44);
      if (round % 6 == 2) {
        const TRgn band(std::vector<TRect>{{10, 0, 40, 60}, {45, 20, 66, 30}});
        ExtSelectClipRgn(p, band, RGN_AND);
      }
      if (round % 11 == 5) {
        p.beginPath();
        p.ellipse(4, 6, 61, 47);
        p.endPath();
        p.selectClipPath(RGN_AND);
      }
      p.brush.color = clBlack;
      p.pen.style = TPenStyle::psClear;
      p.fillRect(TRect{-10, -10, 80, 70});
    }
    for (int y = box.top; y < box.bottom; ++y) {
      std::vector<uint8_t> fromRuns(static_cast<size_t>(box.width()), 0);
      int last = box.left - 1;
      for (int k = runs.begin(y); k < runs.end(y); k += 2) {
        ASSERT_GT(runs.xs[k], last) << "runs ascend and stay apart";
        ASSERT_LT(runs.xs[k], runs.xs[k + 1]);
        for (int x = runs.xs[k]; x < runs.xs[k + 1]; ++x) fromRuns[static_cast<size_t>(x - box.left)] = 1;
        last = runs.xs[k + 1];
      }
      // outside the raster the painter shows nothing to compare with
      for (int x = std::max(0, box.left); x < std::min(70, box.right); ++x) {
        if (y < 0 || y >= 60) break;
        const uint8_t want = painted.pixel(x, y) == clBlack;
        ASSERT_EQ(fromRuns[static_cast<size_t>(x - box.left)], want) << "round " << round << " pixel " << x << "," << y;
        ASSERT_EQ(mask[static_cast<size_t>(y - box.top) * box.width() + (x - box.left)], want) << "the mask, round " << round;
        compared += want;
      }
    }
    // boxes inside the raster, asked one after another of the same clip, and of the clip
    // narrowed afterwards: the same pixels
    auto agrees = [&](const TRect& sub, const TRect& within, const TDIBSection& reference) {
      TclipRuns part;
      if (!clipRuns(c, sub, part)) return false;
      for (int y = sub.top; y < sub.bottom; ++y)
        for (int x = sub.left; x < sub.right; ++x) {
          bool in = false;
          for (int k = part.begin(y); k < part.end(y); k += 2) in = in || (x >= part.xs[k] && x < part.xs[k + 1]);
          const bool want = reference.pixel(x, y) == clBlack && x >= within.left && x < within.right &&
                            y >= within.top && y < within.bottom;
          if (in != want) return false;
        }
      return true;
    };
    const TRect all{0, 0, 70, 60};
    for (const TRect& sub : {all, TRect{12, 9, 47, 38}, TRect{30, 0, 70, 25}, TRect{0, 41, 19, 60}})
      EXPECT_TRUE(agrees(sub, all, painted)) << "round " << round << ", box at " << sub.left << "," << sub.top;
    // another outline in its place, the first one restored from a saved state, then narrowed
    const int saved = c.saveDC();
    c.selectClipPolygon(triangle.data(), &three, 1, ALTERNATE);
    EXPECT_TRUE(agrees(TRect{10, 10, 60, 50}, all, inTriangle)) << "round " << round << ", replaced";
    c.restoreDC(saved);
    EXPECT_TRUE(agrees(TRect{12, 9, 47, 38}, all, painted)) << "round " << round << ", restored";
    c.intersectClipRect(20, 15, 50, 40);
    EXPECT_TRUE(agrees(all, TRect{20, 15, 50, 40}, painted)) << "round " << round << ", narrowed";
    EXPECT_TRUE(agrees(TRect{25, 20, 45, 50}, TRect{20, 15, 50, 40}, painted)) << "round " << round << ", narrowed";
  }
  EXPECT_GT(compared, 50000);

  TDIBSection plain(10, 10);
  TclipRuns none;
  EXPECT_FALSE(clipRuns(plain.canvas(), TRect{0, 0, 10, 10}, none)) << "no clip, no runs";
  // a rectangle narrowing the clip under a turned world is not followed: the runs say so
  TCanvas& turned = plain.canvas();
  const TRect all{0, 0, 10, 10};
  turned.selectClipRect(&all);
  turned.setGraphicsMode(GM_ADVANCED);
  turned.setWorldTransform(XFORM{0.8, 0.6, -0.6, 0.8, 1, 1});
  turned.intersectClipRect(0, 0, 5, 5);
  ASSERT_TRUE(clipRuns(turned, all, none));
  EXPECT_FALSE(none.exact);
}

// A canvas keeps the toolkit's font and the widths of its texts while its font stays the
// same: after any change of the font a text measures and draws as on a fresh canvas.
TEST(Canvas, TextAfterAFontChangeMeasuresAndDrawsAsOnAFreshCanvas) {
  struct Change {
    const char* what;
    void (*apply)(TCanvas&);
  };
  const Change changes[] = {
      {"height", [](TCanvas& c) { c.font.height = -22; }},
      {"cell height", [](TCanvas& c) { c.font.height = 22; }},
      {"name", [](TCanvas& c) { c.font.name = "Times New Roman"; }},
      {"bold", [](TCanvas& c) { c.font.styles = fsBold; }},
      {"weight", [](TCanvas& c) { c.font.weight = 900; }},
      {"aliased", [](TCanvas& c) { c.font.antialias = false; }},
      {"letter spacing", [](TCanvas& c) { c.setTextCharacterExtra(3); }},
  };
  for (const Change& ch : changes) {
    TDIBSection used(160, 40), fresh(160, 40);
    used.fill(clWhite);
    fresh.fill(clWhite);
    TCanvas& u = used.canvas();
    u.font.height = -14;
    u.setBkMode(TRANSPARENT);
    u.textExtent("Wood 42");
    u.textOut(2, 2, "Wood 42");   // measured and drawn in the first font
    const TDIBSection first = used;
    used.fill(clWhite);
    ch.apply(u);
    const TSize after = u.textExtent("Wood 42");
    u.textOut(2, 2, "Wood 42");
    TCanvas& f = fresh.canvas();
    f.font.height = -14;
    f.setBkMode(TRANSPARENT);
    ch.apply(f);
    EXPECT_EQ(after.cx, f.textExtent("Wood 42").cx) << ch.what;
    EXPECT_EQ(after.cy, f.textExtent("Wood 42").cy) << ch.what;
    f.textOut(2, 2, "Wood 42");
    int differing = 0, changed = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 160; ++x) {
        differing += used.pixel(x, y) != fresh.pixel(x, y);
        changed += first.pixel(x, y) != fresh.pixel(x, y);
      }
    EXPECT_EQ(differing, 0) << ch.what;
    EXPECT_GT(changed, 0) << ch.what << " draws as the first font did";
  }
}

// Texts drawn from the canvas's kept glyph runs against the painter's own drawing of them:
// fonts of several sizes and styles (aliased, letter-spaced, a cell height), texts with
// kerning pairs, ligatures, accents, spaces, marks the layout leaves to the painter (a tab,
// right-to-left letters, an underline), every alignment, an opaque background, a clip, a
// world translation, at places partly outside the picture, over a picture that is not blank;
// each text drawn twice so the second comes from the kept run.
TEST(Canvas, TextsFromKeptGlyphsAreThePixelsThePainterDraws) {
  struct Font {
    const char* name;
    int height, styles, extra;
    bool antialias;
  };
  const Font fonts[] = {{"Arial", -5, 0, 0, true},          {"Arial", -7, fsBold, 0, true},
                        {"Arial", -13, fsItalic, 0, true},  {"Times New Roman", -17, 0, 0, true},
                        {"Arial", -11, 0, 2, true},         {"Arial", 15, 0, 0, true},
                        {"Arial", -12, 0, 0, false},        {"Arial", -12, fsUnderline, 0, true}};
  const char* texts[] = {"7",   "42",    "Wood 42",     "AVAWAY Tj", "office fl",
                         "18.25ha", "1,204.5m\u00B2", "\u00C6r\u00F8 caf\u00E9", "a\tb",
                         "\u05E9\u05DC\u05D5\u05DD 3"};
  const int aligns[] = {TA_LEFT | TA_TOP, TA_CENTER | TA_BASELINE, TA_RIGHT | TA_BOTTOM};
  const TPoint places[] = {{60, 30}, {-3, 2}, {151, 38}, {75, 0}};
  int inked = 0;
  for (int round = 0; round < 4; ++round)
    for (const Font& f : fonts) {
      auto draw = [&](bool kept, TDIBSection& r) {
        keepTextRuns(kept);
        for (int y = 0; y < r.height(); ++y)
          for (int x = 0; x < r.width(); ++x) r.setPixel(x, y, static_cast<TColor>((x * 5 + y * 11) & 0x6F6F6F));
        TCanvas& c = r.canvas();
        c.font.name = f.name;
        c.font.height = f.height;
        c.font.styles = f.styles;
        c.font.antialias = f.antialias;
        c.font.color = static_cast<TColor>(0x20E0F0 - round * 0x301020);
        c.setTextCharacterExtra(f.extra);
        c.setBkMode(round == 1 ? OPAQUE : TRANSPARENT);
        c.brush.color = RGB(250, 240, 60);
        if (round == 2) c.intersectClipRect(10, 5, 120, 33);
        if (round == 3) {
          c.setGraphicsMode(GM_ADVANCED);
          XFORM shift{1, 0, 0, 1, 7, 3};
          c.setWorldTransform(shift);
        }
        for (int pass = 0; pass < 2; ++pass)
          for (size_t i = 0; i < std::size(texts); ++i) {
            c.setTextAlign(aligns[(i + round) % std::size(aligns)]);
            const TPoint at = places[(i + pass) % std::size(places)];
            c.textOut(at.x + static_cast<int>(i) * 3, at.y + static_cast<int>(i % 3) * 4, texts[i]);
          }
      };
      TDIBSection kept(160, 44), painter(160, 44);
      draw(true, kept);
      draw(false, painter);
      for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 160; ++x) {
          ASSERT_EQ(kept.pixel(x, y), painter.pixel(x, y))
              << f.name << " " << f.height << " round " << round << " pixel " << x << "," << y;
          inked += painter.pixel(x, y) != static_cast<TColor>((x * 5 + y * 11) & 0x6F6F6F);
        }
    }
  keepTextRuns(true);
  EXPECT_GT(inked, 20000);
}

// Polygons filled on the calling thread against the same polygons filled by the painter:
// random rings (self-crossing, both fill rules, some far outside the picture, some a single
// row high), one ring or several at once, with and without an outline, under no clip, a
// polygon clip and a polygon clip narrowed by a rectangle, over a picture that is not blank.
TEST(SmallFills, AreThePixelsThePainterFills) {
  std::mt19937 rng(29);
  const SwitchGuard keepLimit(smallFillPixels(), setSmallFillPixels);
  int64_t filled = 0, farFilled = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<TPoint> pts;
    std::vector<int> counts;
    const int rings = round % 5 == 2 ? 2 + round % 3 : 1;
    const int spread = round % 7 == 3 ? 700 : 260;
    for (int k = 0; k < rings; ++k) {
      const int n = 3 + static_cast<int>(rng() % 10);
      for (int i = 0; i < n; ++i)
        pts.push_back({static_cast<int>(rng() % spread) - spread / 6, static_cast<int>(rng() % spread) - spread / 6});
      counts.push_back(n);
    }
    if (round % 17 == 8) for (TPoint& p : pts) p.y = 40 + static_cast<int>(rng() % 2);
    // corners far out, as a map zoomed in a long way gives
    if (round % 13 == 6)
      for (TPoint& p : pts) p = {p.x * (round % 2 ? 4000 : 90) - 300000, p.y * (round % 2 ? 9000 : 70) - 200000};
    const std::vector<TPoint> clipRing = {{10, 5}, {230, 30}, {150, 215}, {40, 170}, {120, 90}};
    auto draw = [&](int64_t here, TDIBSection& r) {
      setSmallFillPixels(here);
      for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) r.setPixel(x, y, static_cast<TColor>((x * 7 + y * 13) & 0x7F7F7F));
      TCanvas& c = r.canvas();
      const int count = 5;
      if (round % 3 >= 1) c.selectClipPolygon(clipRing.data(), &count, 1, ALTERNATE);
      if (round % 3 == 2) c.intersectClipRect(20, 15, 200, 160);
      c.setPolyFillMode(round % 2 ? WINDING : ALTERNATE);
      c.brush.color = static_cast<TColor>(0x3080F0 + round);
      c.pen.style = round % 4 == 0 ? TPenStyle::psSolid : TPenStyle::psClear;
      c.pen.color = clRed;
      if (rings == 1) c.polygon(pts.data(), static_cast<int>(pts.size()));
      else c.polyPolygon(pts.data(), counts.data(), rings);
    };
    TDIBSection here(240, 220), painter(240, 220);
    draw(int64_t{1} << 40, here);
    draw(0, painter);
    for (int y = 0; y < 220; ++y)
      for (int x = 0; x < 240; ++x) {
        ASSERT_EQ(here.pixel(x, y), painter.pixel(x, y)) << "round " << round << " pixel " << x << "," << y;
        const bool in = painter.pixel(x, y) == static_cast<TColor>(0x3080F0 + round);
        filled += in;
        farFilled += in && round % 13 == 6;
      }
  }
  EXPECT_GT(filled, 1000000);
  EXPECT_GT(farFilled, 10000);
}

// Rectangles framed by a one-pixel pen on the calling thread against the painter's frames:
// sizes from 1 × 1 up, partly outside the picture, filled or not, under no clip, a polygon
// clip and a polygon clip narrowed by a rectangle.
TEST(SmallFills, FramesAreThePixelsThePainterDraws) {
  std::mt19937 rng(31);
  const std::vector<TPoint> clipRing = {{10, 5}, {230, 30}, {150, 215}, {40, 170}, {120, 90}};
  const SwitchGuard keepLimit(smallFillPixels(), setSmallFillPixels);
  int64_t framed = 0;
  for (int round = 0; round < 300; ++round) {
    const int w = round % 10 < 3 ? 1 + round % 10 : 1 + static_cast<int>(rng() % 260);
    const int h = round % 10 < 3 ? 1 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 240);
    const int left = static_cast<int>(rng() % 280) - 30, top = static_cast<int>(rng() % 260) - 30;
    auto draw = [&](bool here, TDIBSection& r) {
      setSmallFillPixels(here ? int64_t{1} << 40 : 0);
      r.fill(clWhite);
      TCanvas& c = r.canvas();
      const int count = 5;
      if (round % 3 >= 1) c.selectClipPolygon(clipRing.data(), &count, 1, ALTERNATE);
      if (round % 3 == 2) c.intersectClipRect(20, 15, 200, 160);
      c.brush.style = round % 2 ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
      c.brush.color = clLime;
      c.pen.color = clRed;
      c.pen.width = round % 4 == 1 ? 0 : 1;
      c.rectangle(left, top, left + w, top + h);
    };
    TDIBSection here(240, 220), painter(240, 220);
    draw(true, here);
    draw(false, painter);
    for (int y = 0; y < 220; ++y)
      for (int x = 0; x < 240; ++x) {
        ASSERT_EQ(here.pixel(x, y), painter.pixel(x, y)) << "round " << round << " pixel " << x << "," << y << " rect " << left << "," << top << " " << w << "x" << h;
        framed += painter.pixel(x, y) == clRed;
      }
  }
  EXPECT_GT(framed, 20000);
}

// Polylines stroked on the calling thread against the same polylines stroked by the painter:
// random lines, thin and wide, solid and dashed, every cap and join, some reaching out of the
// picture, under no clip, a polygon clip and a polygon clip narrowed by a rectangle, over a
// picture that is not blank.
TEST(SmallFills, StrokesAreThePixelsThePainterStrokes) {
  std::mt19937 rng(37);
  const std::vector<TPoint> clipRing = {{10, 5}, {230, 30}, {150, 215}, {40, 170}, {120, 90}};
  const SwitchGuard keepLimit(smallFillPixels(), setSmallFillPixels);
  int64_t inked = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<TPoint> pts;
    const int n = 2 + static_cast<int>(rng() % 12);
    const int spread = round % 9 == 4 ? 320 : 200;
    int x = 20 + static_cast<int>(rng() % 200), y = 20 + static_cast<int>(rng() % 180);
    for (int i = 0; i < n; ++i) {
      pts.push_back({x, y});
      x += static_cast<int>(rng() % spread) - spread / 2;
      y += static_cast<int>(rng() % spread) - spread / 2;
      if (round % 2 == 0) x = std::clamp(x, 30, 210), y = std::clamp(y, 30, 190);
    }
    if (round % 23 == 11) pts.back() = {round % 2 ? 90000000 : -70000, 40000000};
    const int width = round % 5 == 0 ? static_cast<int>(rng() % 2) : 2 + static_cast<int>(rng() % 14);
    std::vector<int> dashes;
    if (round % 3 == 1) dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 6)};
    if (round % 6 == 4) dashes = {8, 3, 2, 3};
    const TPenEnd cap = round % 4 == 0 ? TPenEnd::round : round % 4 == 1 ? TPenEnd::flat : TPenEnd::square;
    const TPenJoin join = (round / 4) % 3 == 0 ? TPenJoin::round : (round / 4) % 3 == 1 ? TPenJoin::bevel : TPenJoin::miter;
    auto draw = [&](bool here, TDIBSection& r) {
      setSmallFillPixels(here ? int64_t{1} << 40 : 0);
      for (int yy = 0; yy < r.height(); ++yy)
        for (int xx = 0; xx < r.width(); ++xx) r.setPixel(xx, yy, static_cast<TColor>((xx * 7 + yy * 13) & 0x7F7F7F));
      TCanvas& c = r.canvas();
      const int count = 5;
      if (round % 7 >= 4) c.selectClipPolygon(clipRing.data(), &count, 1, ALTERNATE);
      if (round % 7 == 6) c.intersectClipRect(20, 15, 200, 160);
      c.pen.color = static_cast<TColor>(0x20C0F0 + round);
      c.pen.width = width;
      c.pen.dashes = dashes;
      c.pen.endCap = cap;
      c.pen.join = join;
      c.polyline(pts.data(), static_cast<int>(pts.size()));
    };
    TDIBSection here(240, 220), painter(240, 220);
    draw(true, here);
    draw(false, painter);
    for (int yy = 0; yy < 220; ++yy)
      for (int xx = 0; xx < 240; ++xx) {
        ASSERT_EQ(here.pixel(xx, yy), painter.pixel(xx, yy)) << "round " << round << " pixel " << xx << "," << yy;
        inked += painter.pixel(xx, yy) == static_cast<TColor>(0x20C0F0 + round);
      }
  }
  EXPECT_GT(inked, 200000);
}

// A polygon clip kept back from the painter until the painter draws through it, and a state
// saved by the painter only when it is next used, give the pixels of a clip handed to the
// painter as it is set and a state saved at once: random scripts of clips (polygons of both
// fill rules, rectangles, regions, removal), saved and restored states, and drawing both by
// the painter (ellipses, outlines, wide lines, rectangles, images, pixels under a world
// transform) and straight into the raster (small fills, thin lines, frames, pixels), played
// on two canvases step by step and compared after every step.
TEST(Canvas, PolygonClipsKeptBackFromThePainterDrawTheSame) {
  const SwitchGuard keepClips(polygonClipsKeptBack(), setPolygonClipsKeptBack);
  const SwitchGuard keepSaves(painterSavesKeptBack(), setPainterSavesKeptBack);
  std::mt19937 rng(41);
  constexpr int W = 70, H = 60;
  TDIBSection source(9, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) source.setPixel(x, y, RGB(x * 25, y * 30, 200));
  int painterDrawsUnderPolygon = 0;
  for (int round = 0; round < 150; ++round) {
    TDIBSection r[2] = {TDIBSection(W, H), TDIBSection(W, H)};
    for (TDIBSection& s : r)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) s.setPixel(x, y, static_cast<TColor>((x * 7 + y * 13) & 0x7F7F7F));
    int depth = 0;
    bool polygonClip = false;
    for (int step = 0; step < 40; ++step) {
      const int op = static_cast<int>(rng() % 17);
      std::vector<TPoint> pts;
      std::vector<int> counts;
      const int rings = 1 + static_cast<int>(rng() % 2);
      for (int k = 0; k < rings; ++k) {
        const int n = 3 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) pts.push_back({static_cast<int>(rng() % 90) - 10, static_cast<int>(rng() % 80) - 10});
        counts.push_back(n);
      }
      const int a = static_cast<int>(rng() % W), b = static_cast<int>(rng() % H);
      const int c = a + 3 + static_cast<int>(rng() % 40), d = b + 3 + static_cast<int>(rng() % 40);
      const TColor colour = static_cast<TColor>(rng() & 0xFFFFFF);
      const bool winding = rng() % 2;
      if ((op == 1 && depth >= 4) || (op == 2 && depth == 0)) continue;
      depth += op == 1 ? 1 : op == 2 ? -1 : 0;
      if (op == 0) polygonClip = true;
      if (op == 4 || op == 13) polygonClip = false;
      if (polygonClip && (op == 6 || op == 7 || op == 9 || op == 11 || op == 16)) ++painterDrawsUnderPolygon;
      const TRgn region(std::vector<TRect>{{a, 0, c, H}, {0, b, W, d}});
      TclipRuns runs[2];
      for (int side = 0; side < 2; ++side) {
        // every third round the states alone are kept back
        setPolygonClipsKeptBack(side == 1 && round % 3 != 0);
        setPainterSavesKeptBack(side == 1);
        TCanvas& cv = r[side].canvas();
        cv.brush.color = colour;
        cv.brush.style = TBrushStyle::bsSolid;
        cv.pen = TPen{};
        cv.pen.color = colour ^ 0x808080;
        cv.setPolyFillMode(winding ? WINDING : ALTERNATE);
        switch (op) {
          case 0: cv.selectClipPolygon(pts.data(), counts.data(), rings, winding ? WINDING : ALTERNATE); break;
          case 1: cv.saveDC(); break;
          case 2: cv.restoreDC(-1); break;
          case 3: cv.intersectClipRect(a, b, c, d); break;
          case 4: cv.selectClipRect(nullptr); break;
          case 5:   // a small fill written straight into the raster
            cv.pen.style = TPenStyle::psClear;
            cv.polyPolygon(pts.data(), counts.data(), rings);
            break;
          case 6: cv.polygon(pts.data(), counts[0]); break;   // its outline by the painter
          case 7: cv.ellipse(a, b, c, d); break;
          case 8: cv.polyline(pts.data(), counts[0]); break;  // one pixel wide: straight in
          case 9:
            cv.pen.width = 3;
            cv.polyline(pts.data(), counts[0]);
            break;
          case 10: cv.rectangle(a, b, c, d); break;
          case 11: cv.fillRect(TRect{a, b, c, d}); break;
          case 12: ExtSelectClipRgn(cv, region, RGN_AND); break;
          case 13: SelectClipRgn(cv, &region); break;
          case 14:
            cv.setPixel(a, b, colour);
            cv.setGraphicsMode(GM_ADVANCED);
            cv.setWorldTransform(XFORM{1, 0, 0, 1, static_cast<double>(a % 9) - 4, static_cast<double>(b % 7) - 3});
            cv.setPixel(c % W, d % H, colour);
            cv.modifyWorldTransform(XFORM{}, MWT_IDENTITY);
            cv.setGraphicsMode(GM_COMPATIBLE);
            break;
          case 15: clipRuns(cv, TRect{-5, -5, W + 5, H + 5}, runs[side]); break;
          case 16: cv.draw(a - 4, b - 3, source); break;
        }
      }
      ASSERT_EQ(r[0].canvas().hasClip(), r[1].canvas().hasClip()) << "round " << round << " step " << step;
      ASSERT_EQ(runs[0].xs, runs[1].xs) << "round " << round << " step " << step;
      ASSERT_EQ(runs[0].first, runs[1].first) << "round " << round << " step " << step;
      for (int y = 0; y < H; ++y)
        ASSERT_EQ(std::memcmp(r[0].scanLine(y), r[1].scanLine(y), W * 3), 0)
            << "round " << round << " step " << step << " (operation " << op << ") row " << y;
    }
    if (depth > 0)
      for (TDIBSection& s : r) s.canvas().restoreDC(1);
  }
  EXPECT_GT(painterDrawsUnderPolygon, 500);
}

// The runs of an outline moved by whole pixels, read from those kept of the same rings where
// they were first scanned, are the pixels the painter lets through where the rings are now:
// random rings of both fill rules moved every way, partly out of the raster, against the
// painter's fill through them and against runs scanned afresh.
TEST(ClipRuns, AnOutlineMovedByWholePixelsGivesThePaintersPixels) {
  const SwitchGuard keepMoved(keepMovedOutlines(), setKeepMovedOutlines);
  std::mt19937 rng(43);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<TPoint> pts;
    std::vector<int> counts;
    const int rings = 1 + round % 2;
    for (int k = 0; k < rings; ++k) {
      const int n = 3 + static_cast<int>(rng() % 7);
      for (int i = 0; i < n; ++i) pts.push_back({static_cast<int>(rng() % 90) - 10, static_cast<int>(rng() % 80) - 10});
      counts.push_back(n);
    }
    const int mode = round % 3 ? ALTERNATE : WINDING;
    TDIBSection first(70, 60);
    TclipRuns firstRuns;
    first.canvas().selectClipPolygon(pts.data(), counts.data(), rings, mode);
    ASSERT_TRUE(clipRuns(first.canvas(), TRect{0, 0, 70, 60}, firstRuns));
    const int dx = static_cast<int>(rng() % 61) - 30, dy = static_cast<int>(rng() % 41) - 20;
    std::vector<TPoint> moved = pts;
    for (TPoint& p : moved) p = TPoint{p.x + dx, p.y + dy};
    TclipRuns runs[2];
    for (int kept = 0; kept < 2; ++kept) {
      setKeepMovedOutlines(kept == 1);
      TDIBSection second(90, 50);
      second.canvas().selectClipPolygon(moved.data(), counts.data(), rings, mode);
      ASSERT_TRUE(clipRuns(second.canvas(), TRect{0, 0, 90, 50}, runs[kept]));
    }
    ASSERT_EQ(runs[0].first, runs[1].first) << "round " << round;
    ASSERT_EQ(runs[0].xs, runs[1].xs) << "round " << round;
    TDIBSection painted(90, 50);
    painted.fill(clWhite);
    painted.canvas().selectClipPolygon(moved.data(), counts.data(), rings, mode);
    painted.canvas().brush.color = clBlack;
    painted.canvas().fillRect(TRect{0, 0, 90, 50});
    for (int y = 0; y < 50; ++y) {
      int k = runs[1].begin(y);
      for (int x = 0; x < 90; ++x) {
        while (k < runs[1].end(y) && runs[1].xs[k + 1] <= x) k += 2;
        const bool in = k < runs[1].end(y) && runs[1].xs[k] <= x;
        ASSERT_EQ(in, painted.pixel(x, y) == clBlack) << "round " << round << " pixel " << x << "," << y;
        compared += in;
      }
    }
  }
  EXPECT_GT(compared, 50000);
}
