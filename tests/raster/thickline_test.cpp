#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_thickline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int side = 160;

// the painter's stroke of the polyline, flat-ended and round-joined, as a grey raster: 255
// where it lit a pixel
std::vector<uint8_t> painted(const std::vector<TPoint>& pts, int width, const std::vector<int>& dashes = {},
                             bool roundEnds = false, int w = side, int h = side) {
  TDIBSection bm(w, h);
  bm.fill(clBlack);
  TCanvas& cv = bm.canvas();
  cv.pen = TPen{};
  cv.pen.width = width;
  cv.pen.color = clWhite;
  cv.pen.endCap = roundEnds ? TPenEnd::round : TPenEnd::flat;
  cv.pen.join = TPenJoin::round;
  cv.pen.dashes = dashes;
  cv.polyline(pts.data(), static_cast<int>(pts.size()));
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = bm.pixel(x, y) == clWhite ? 255 : 0;
  return out;
}

std::vector<uint8_t> here(const std::vector<TPoint>& pts, int width, const TRect& clip, bool* laid,
                          const std::vector<int>& dashes = {}, const thickline::Ends& ends = {}, int w = side,
                          int h = side) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  *laid = strokeThickGrey({out.data(), w, w, h, clip}, pts.data(), static_cast<int>(pts.size()), width, 255,
                          dashes.empty() ? nullptr : &dashes, ends);
  return out;
}

}  // namespace

// Random polylines of every width from 2 to 14: short pieces (shorter than the half width,
// where the painter rounds the inside of a turn too), long ones, sharp turns back, straight
// runs, upright and level pieces, repeated points; solid, dashed, dash-dotted and with a
// pattern of odd length (its last length repeated); flat and round ends, and polylines ending
// on their first point (held open, capped at both ends, as the painter strokes a polyline).
// Every pixel must be the painter's.
TEST(ThickLine, RandomPolylinesGiveThePaintersPixels) {
  std::mt19937 rng(17);
  int laidCount = 0, roundLaid = 0, ringsLaid = 0;
  long lit = 0;
  for (int round = 0; round < 1200; ++round) {
    const bool roundEnds = round >= 600;
    const int width = 2 + round % 13;
    const int step = round % 5 == 0 ? 3 : round % 5 == 1 ? 8 : 30;
    std::vector<TPoint> pts;
    int x = 50 + static_cast<int>(rng() % 60), y = 50 + static_cast<int>(rng() % 60);
    pts.push_back({x, y});
    const int n = 1 + static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) {
      if (round % 7 == 3) {
        // level or upright pieces
        (k % 2 ? x : y) += static_cast<int>(rng() % (2 * step + 1)) - step;
      } else {
        x += static_cast<int>(rng() % (2 * step + 1)) - step;
        y += static_cast<int>(rng() % (2 * step + 1)) - step;
      }
      pts.push_back({x, y});
      if (round % 11 == 5 && k == 1) pts.push_back({x, y});   // a point given twice
    }
    // back to the first point
    const bool ring = round % 13 == 6 && pts.size() > 2;
    if (ring) pts.push_back(pts.front());
    std::vector<int> dashes;
    if (round % 4 == 1) dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 8)};
    if (round % 4 == 2)
      dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 4),
                1 + static_cast<int>(rng() % 6)};
    if (round % 4 == 3) dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 6), 2};
    if (ring) dashes.clear();
    bool laid = false;
    const std::vector<uint8_t> got =
        here(pts, width, TRect{0, 0, side, side}, &laid, dashes, thickline::Ends{roundEnds, ring});
    if (!laid) continue;
    ++laidCount;
    roundLaid += roundEnds;
    ringsLaid += ring;
    const std::vector<uint8_t> want = painted(pts, width, dashes, roundEnds);
    for (size_t i = 0; i < want.size(); ++i) {
      lit += want[i] != 0;
      ASSERT_EQ(got[i], want[i]) << "round " << round << " width " << width << " pixel " << i % side << ","
                                 << i / side;
    }
  }
  // the painter keeps only strokes reaching the picture's edge
  EXPECT_GT(laidCount, 900);
  EXPECT_GT(roundLaid, 450);
  EXPECT_GT(ringsLaid, 40);
  EXPECT_GT(lit, 200000);
}

// One polyline stroked at every width from 14 down to 2 in turn, as a shaded band strokes
// it: the joins of the later widths turn through the directions the earlier ones did, and
// each width's pixels must still be the painter's.
TEST(ThickLine, OnePolylineAtEveryWidthGivesThePaintersPixels) {
  std::mt19937 rng(29);
  int laidCount = 0;
  for (int line = 0; line < 40; ++line) {
    const int step = line % 3 == 0 ? 6 : 25;
    std::vector<TPoint> pts;
    int x = 55 + static_cast<int>(rng() % 50), y = 55 + static_cast<int>(rng() % 50);
    pts.push_back({x, y});
    for (int k = 0; k < 10; ++k) {
      x = std::clamp(x + static_cast<int>(rng() % (2 * step + 1)) - step, 20, side - 20);
      y = std::clamp(y + static_cast<int>(rng() % (2 * step + 1)) - step, 20, side - 20);
      pts.push_back({x, y});
    }
    for (int width = 14; width >= 2; --width) {
      bool laid = false;
      const std::vector<uint8_t> got = here(pts, width, TRect{0, 0, side, side}, &laid);
      if (!laid) continue;
      ++laidCount;
      const std::vector<uint8_t> want = painted(pts, width);
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "line " << line << " width " << width << " pixel " << i % side << ","
                                   << i / side;
    }
  }
  EXPECT_GT(laidCount, 400);
}

// The clip box cuts the runs and nothing outside it is touched.
TEST(ThickLine, ClipBoxCutsTheRuns) {
  const std::vector<TPoint> pts{{20, 30}, {130, 60}, {40, 120}, {140, 140}};
  const TRect clip{35, 40, 110, 125};
  bool laid = false;
  const std::vector<uint8_t> got = here(pts, 9, clip, &laid);
  ASSERT_TRUE(laid);
  const std::vector<uint8_t> want = painted(pts, 9);
  long inside = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const size_t i = static_cast<size_t>(y) * side + x;
      const bool in = clip.contains(x, y);
      EXPECT_EQ(got[i], in ? want[i] : 0) << x << "," << y;
      inside += in && want[i];
    }
  EXPECT_GT(inside, 500);
}

// Strokes whose outlines reach beyond the picture's edges, on every side and at the corners:
// the painter cuts the outline there (rows beyond dropped, the parts of edges beyond a side
// laid along it), and every pixel must still be the painter's. Points lie on the picture, some
// on its very edge, and a solid stroke's points off it too.
TEST(ThickLine, StrokesReachingThePicturesEdgeAreCutAsThePainterCutsThem) {
  std::mt19937 rng(41);
  int laidCount = 0, leftLit = 0, rightLit = 0, topLit = 0, bottomLit = 0;
  for (int round = 0; round < 600; ++round) {
    const int width = 2 + round % 13;
    const bool roundEnds = round % 3 == 1;
    const int step = round % 2 == 0 ? 6 : 30;
    // start near one side or corner, and wander along it
    const int where = round % 8;
    auto near = [&](int lo) { return lo + static_cast<int>(rng() % 8); };
    int x = where == 0 || where == 4 || where == 5 ? near(0) : where == 1 || where == 6 || where == 7 ? side - 1 - near(0)
                                                                                                     : near(40);
    int y = where == 2 || where == 4 || where == 6 ? near(0) : where == 3 || where == 5 || where == 7 ? side - 1 - near(0)
                                                                                                     : near(40);
    std::vector<TPoint> pts{{x, y}};
    const int n = 1 + static_cast<int>(rng() % 8);
    // a solid stroke's points may wander off the picture, a dashed one's stay on it
    const bool dashed = round % 5 == 2;
    const int off = dashed ? 0 : round % 4 == 0 ? 40 : 5;
    for (int k = 0; k < n; ++k) {
      x = std::clamp(x + static_cast<int>(rng() % (2 * step + 1)) - step, -off, side - 1 + off);
      y = std::clamp(y + static_cast<int>(rng() % (2 * step + 1)) - step, -off, side - 1 + off);
      pts.push_back({x, y});
    }
    std::vector<int> dashes;
    if (dashed) dashes = {1 + static_cast<int>(rng() % 10), 1 + static_cast<int>(rng() % 6)};
    bool laid = false;
    const std::vector<uint8_t> got =
        here(pts, width, TRect{0, 0, side, side}, &laid, dashes, thickline::Ends{roundEnds, false});
    if (!laid) continue;
    ++laidCount;
    const std::vector<uint8_t> want = painted(pts, width, dashes, roundEnds);
    for (size_t i = 0; i < want.size(); ++i) {
      const int px = static_cast<int>(i % side), py = static_cast<int>(i / side);
      if (want[i]) {
        leftLit += px == 0, rightLit += px == side - 1, topLit += py == 0, bottomLit += py == side - 1;
      }
      ASSERT_EQ(got[i], want[i]) << "round " << round << " width " << width << " pixel " << px << "," << py;
    }
  }
  EXPECT_GT(laidCount, 500);
  EXPECT_GT(leftLit, 500);
  EXPECT_GT(rightLit, 500);
  EXPECT_GT(topLit, 500);
  EXPECT_GT(bottomLit, 500);
}

// What is left to the painter draws nothing here: a width of one pixel, a single point, a
// polyline ending on its start (the painter joins it as a ring), points far off the picture,
// and a dashed stroke's points off it at all.
TEST(ThickLine, DeclinesWhatThePainterDoesOtherwise) {
  const TRect all{0, 0, side, side};
  const std::vector<std::pair<std::vector<TPoint>, int>> cases = {
      {{{20, 20}, {90, 70}}, 1},
      {{{50, 50}, {50, 50}}, 6},
      {{{30, 30}, {100, 40}, {70, 110}, {30, 30}}, 5},
      {{{60, 60}, {90, -5000}}, 3},
      {{{-1, 60}, {90, 70}, {100, 100}}, 6},
      {{{60, 60}, {side, 90}, {100, 100}}, 4},
  };
  const std::vector<int> dashes{5, 3};
  for (size_t c = 0; c < cases.size(); ++c) {
    bool laid = true;
    // the last two: dashed strokes with a point off the picture
    const std::vector<uint8_t> got = here(cases[c].first, cases[c].second, all, &laid, c >= 4 ? dashes : std::vector<int>{});
    EXPECT_FALSE(laid) << c;
    long set = 0;
    for (uint8_t g : got) set += g != 0;
    EXPECT_EQ(set, 0) << c;
  }
}

namespace {

constexpr int canvasW = 150, canvasH = 120;

// A canvas's picture after strokes of the pen along each of the lines, as polylines or as one
// path figure each, under a clip (0 none, 1 a rectangle, 2 a polygon): by the painter, or laid
// here where that is taken (counted in laid).
std::vector<uint8_t> canvasStrokes(const std::vector<std::vector<TPoint>>& lines, const TPen& pen, bool asPath, int clip,
                                   bool tryHere, int* laid) {
  TDIBSection bm(canvasW, canvasH);
  bm.fill(RGB(250, 250, 250));
  TCanvas& cv = bm.canvas();
  if (clip == 1) {
    const TRect r{21, 13, 120, 101};
    cv.selectClipRect(&r);
  } else if (clip == 2) {
    const TPoint ring[] = {{6, 30}, {140, 5}, {145, 110}, {70, 80}, {15, 115}};
    const int count = 5;
    cv.selectClipPolygon(ring, &count, 1, RGN_COPY);
  }
  cv.pen = pen;
  for (const std::vector<TPoint>& l : lines) {
    const int n = static_cast<int>(l.size());
    if (tryHere && strokeOnCanvasHere(cv, l.data(), n, asPath)) {
      ++*laid;
      continue;
    }
    if (!asPath) {
      cv.polyline(l.data(), n);
      continue;
    }
    cv.beginPath();
    cv.moveTo(l[0].x, l[0].y);
    for (int k = 1; k < n; ++k) cv.lineTo(l[k].x, l[k].y);
    cv.endPath();
    cv.strokePath();
  }
  return std::vector<uint8_t>(bm.bits(), bm.bits() + bm.byteSize());
}

}  // namespace

// Strokes laid straight into a canvas's picture against the painter's own: path figures of one
// segment (which the painter lays as a slanted rectangle of its own, not through the stroker) at
// every slant and length down to a pixel, level and upright, and of several segments, some with a
// point repeated; polylines, some ending on their first point; flat and round ends; widths 2
// to 9; no clip, a rectangle clip and a polygon clip; some lines running near or off the
// picture's edge (left to the painter). The pictures must be the same byte for byte.
TEST(ThickLine, CanvasStrokesGiveThePaintersPixels) {
  std::mt19937 rng(29);
  int laid = 0, compared = 0;
  for (int round = 0; round < 96; ++round) {
    const bool asPath = round % 2 == 0;
    const int clip = round / 2 % 3;
    TPen pen;
    pen.width = 2 + round / 6 % 8;
    pen.color = RGB(10 + round, 90, 200 - round);
    pen.endCap = round / 12 % 2 == 0 ? TPenEnd::flat : TPenEnd::round;
    pen.cosmetic = round % 4 < 2;
    std::vector<std::vector<TPoint>> lines;
    for (int k = 0; k < 40; ++k) {
      std::vector<TPoint> l;
      int x = static_cast<int>(rng() % canvasW), y = static_cast<int>(rng() % canvasH);
      l.push_back({x, y});
      // most path figures are a single segment, as the dashes of a line are
      const int segments = asPath && k % 3 != 0 ? 1 : 1 + static_cast<int>(rng() % 5);
      const int step = k % 4 == 0 ? 2 : k % 4 == 1 ? 6 : 25;
      for (int j = 0; j < segments; ++j) {
        if (k % 5 == 2) (j % 2 ? x : y) += static_cast<int>(rng() % (2 * step + 1)) - step;
        else {
          x += static_cast<int>(rng() % (2 * step + 1)) - step;
          y += static_cast<int>(rng() % (2 * step + 1)) - step;
        }
        l.push_back({x, y});
        if (k % 7 == 3) l.push_back({x, y});
      }
      if (k % 11 == 4 && l.size() > 2) l.push_back(l.front());
      // now and then a point very far out, as a map zoomed in a long way gives
      if (k == 39 && round % 8 == 1) l.push_back({2000000000, -1900000000});
      lines.push_back(l);
    }
    int laidNow = 0;
    const auto want = canvasStrokes(lines, pen, asPath, clip, false, &laidNow);
    // each line alone first, so that a fault shows on its own line
    for (const auto& l : lines) {
      int one = 0;
      const auto a = canvasStrokes({l}, pen, asPath, clip, false, &one), b = canvasStrokes({l}, pen, asPath, clip, true, &one);
      size_t differ = 0;
      for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
      EXPECT_EQ(differ, 0u) << "round " << round << " points " << l.size() << " from " << l[0].x << "," << l[0].y
                            << " to " << l.back().x << "," << l.back().y;
    }
    const auto got = canvasStrokes(lines, pen, asPath, clip, true, &laidNow);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "round " << round;
    laid += laidNow;
    compared += static_cast<int>(lines.size());
  }
  // most strokes are laid here; those near the edges and across a clip's edge are not
  EXPECT_GT(laid, compared / 2);
}

// Polygons filled straight into a canvas's picture against the painter filling them (the small
// fills switched off, so that the painter's own rasterising is the reference): triangles as the
// line ends draw them, larger polygons, polygons crossing themselves, repeated and level corners,
// upright rectangles (left to the painter), both fill rules, no clip, a rectangle clip and a
// polygon clip, some near or off the edges. Byte for byte.
TEST(ThickLine, CanvasFillsGiveThePaintersPixels) {
  std::mt19937 rng(31);
  int laid = 0, compared = 0;
  const int64_t limit = smallFillPixels();
  for (int round = 0; round < 36; ++round) {
    const int clip = round % 3;
    const int rule = round / 3 % 2 == 0 ? ALTERNATE : WINDING;
    std::vector<std::vector<TPoint>> polygons;
    for (int k = 0; k < 30; ++k) {
      std::vector<TPoint> p;
      const int cx = static_cast<int>(rng() % canvasW), cy = static_cast<int>(rng() % canvasH);
      const int corners = k % 5 == 0 ? 3 : 3 + static_cast<int>(rng() % 6);
      const int reach = k % 3 == 0 ? 6 : 30;
      for (int j = 0; j < corners; ++j)
        p.push_back({cx + static_cast<int>(rng() % (2 * reach + 1)) - reach, cy + static_cast<int>(rng() % (2 * reach + 1)) - reach});
      if (k % 7 == 1) p.push_back(p.back());
      if (k % 9 == 2) p.push_back(p.front());
      if (k % 11 == 3) p = {{cx, cy}, {cx + 20, cy}, {cx + 20, cy + 15}, {cx, cy + 15}};
      polygons.push_back(p);
    }
    auto draw = [&](const std::vector<std::vector<TPoint>>& some, bool tryHere, int* count) {
      setSmallFillPixels(tryHere ? limit : 0);
      TDIBSection bm(canvasW, canvasH);
      bm.fill(RGB(250, 250, 250));
      TCanvas& cv = bm.canvas();
      if (clip == 1) {
        const TRect r{21, 13, 120, 101};
        cv.selectClipRect(&r);
      } else if (clip == 2) {
        const TPoint ring[] = {{6, 30}, {140, 5}, {145, 110}, {70, 80}, {15, 115}};
        const int n = 5;
        cv.selectClipPolygon(ring, &n, 1, RGN_COPY);
      }
      cv.setPolyFillMode(rule);
      cv.pen = TPen{};
      cv.pen.style = TPenStyle::psClear;
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = RGB(30 + round, 140, 90);
      for (const auto& p : some) {
        const int n = static_cast<int>(p.size());
        if (tryHere && fillOnCanvasHere(cv, p.data(), n)) {
          ++*count;
          continue;
        }
        cv.polygon(p.data(), n);
      }
      setSmallFillPixels(limit);
      return std::vector<uint8_t>(bm.bits(), bm.bits() + bm.byteSize());
    };
    for (const auto& p : polygons) {
      int one = 0;
      const auto a = draw({p}, false, &one), b = draw({p}, true, &one);
      size_t differ = 0;
      for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
      EXPECT_EQ(differ, 0u) << "round " << round << " corners " << p.size() << " at " << p[0].x << "," << p[0].y;
    }
    int laidNow = 0;
    const auto want = draw(polygons, false, &laidNow), got = draw(polygons, true, &laidNow);
    EXPECT_TRUE(got == want) << "round " << round;
    laid += laidNow;
    compared += static_cast<int>(polygons.size());
  }
  EXPECT_GT(laid, compared / 2);
}
