// One-pixel polylines stepped here against the painter's own, on the canvas through its clips
// and into grey masks.
#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"
#include "platform/p_thinpoly.h"

#include "clip_cases.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr int W = 97, H = 71;

// Random polylines of the kinds that make the painter's corners awkward: short pieces, pieces
// of no length, points repeated, pieces going back over the one before (wholly or in part),
// upright, level and 45° pieces, long ones of any slope, points far outside the picture, and
// rings (last point the first).
class Polylines {
 public:
  explicit Polylines(unsigned seed) : rng_(seed) {}
  int uni(int lo, int hi) { return lo + static_cast<int>(rng_() % static_cast<unsigned>(hi - lo + 1)); }

  std::vector<TPoint> next() {
    const int n = uni(2, 9);
    std::vector<TPoint> p{{uni(-12, W + 12), uni(-12, H + 12)}};
    while (static_cast<int>(p.size()) < n) {
      const TPoint a = p.back();
      const TPoint before = p.size() > 1 ? p[p.size() - 2] : TPoint{a.x - 3, a.y + 1};
      const int s = uni(-3, 3), t = uni(-3, 3), d = uni(1, 40) * (uni(0, 1) ? 1 : -1);
      switch (uni(0, 11)) {
        case 0: p.push_back(a); break;                                   // no length
        case 1: p.push_back(before); break;                              // straight back
        case 2: {  // back part of the way, or all of it
          const int k = uni(1, 3);
          p.push_back({a.x - (a.x - before.x) * k / 3, a.y - (a.y - before.y) * k / 3});
          break;
        }
        case 3: p.push_back({a.x, a.y + d}); break;                      // upright
        case 4: p.push_back({a.x + d, a.y}); break;                      // level
        case 5: p.push_back({a.x + d, a.y + (uni(0, 1) ? d : -d)}); break;
        case 6: p.push_back({a.x + d, a.y + d / 2 + s}); break;
        case 7: p.push_back({a.x + s, a.y + t}); break;                  // short
        case 8: p.push_back({a.x + uni(-1, 1), a.y + uni(-1, 1)}); break;
        case 9: p.push_back({uni(-3000, 3000) * (uni(0, 3) == 0 ? 100 : 1), uni(-3000, 3000)}); break;  // far out
        default: p.push_back({uni(-20, W + 20), uni(-20, H + 20)}); break;
      }
    }
    if (uni(0, 5) == 0) p.push_back(p.front());   // a ring
    return p;
  }

 private:
  std::mt19937 rng_;
};

std::string describe(const std::vector<TPoint>& p) {
  std::ostringstream s;
  for (const TPoint& q : p) s << "(" << q.x << "," << q.y << ")";
  return s.str();
}

const char* capName(TPenEnd e) { return e == TPenEnd::round ? "round" : e == TPenEnd::square ? "square" : "flat"; }

// the first pixel where two pictures differ, as "x,y", or "" when none does
std::string firstDifference(const TDIBSection& a, const TDIBSection& b) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return std::to_string(x) + "," + std::to_string(y);
  return "";
}

// restores the switches a test turns
struct Switches {
  const SwitchGuard<int64_t> keepLimit{smallFillPixels(), setSmallFillPixels};
  const SwitchGuard<bool> keepThin{thinPolylinesHere(), setThinPolylinesHere};
  const int64_t limit = keepLimit.was();
};

// the pen of case k: capped or flat ends, solid or dashed by a style or a pattern of its own
TPen penOf(int k, Polylines& gen) {
  TPen pen;
  pen.color = clBlack;
  pen.width = k % 2;
  pen.endCap = static_cast<TPenEnd>(k % 3);
  switch (k % 7) {
    case 1: pen.style = TPenStyle::psDash; break;
    case 2: pen.style = TPenStyle::psDot; break;
    case 3: pen.style = TPenStyle::psDashDot; break;
    case 4: pen.style = TPenStyle::psDashDotDot; break;
    case 5:
      for (int i = gen.uni(1, 5); i > 0; --i) pen.dashes.push_back(gen.uni(1, 9));
      break;
    default: break;
  }
  return pen;
}

std::string describe(const TPen& pen) {
  std::ostringstream s;
  s << capName(pen.endCap) << " ends, style " << static_cast<int>(pen.style) << ", dashes";
  for (int d : pen.dashes) s << " " << d;
  return s.str();
}

}  // namespace

// Thousands of polylines, each drawn by the painter itself on the canvas (every stroke handed
// to it) and stepped here, under no clip, a rectangle, a polygon and a polygon narrowed by a
// rectangle, with capped and flat ends, solid and dashed: the pictures must be the same in
// every pixel.
TEST(ThinPolyline, CanvasStrokesAreThePaintersOverRandomPolylinesAndClips) {
  Switches keep;
  Polylines gen(7);
  int drawn = 0;
  int64_t lit = 0;
  // the painter's (every stroke handed to it) and this one's pictures of the polyline
  auto draw = [&](const std::vector<TPoint>& pts, const TPen& pen, Clip clip, const std::vector<TPoint>& ring,
                  const TRect& r, TDIBSection& theirs, TDIBSection& mine) {
    for (int side = 0; side < 2; ++side) {
      TDIBSection& bm = side == 0 ? theirs : mine;
      setSmallFillPixels(side == 0 ? 0 : keep.limit);
      setThinPolylinesHere(side == 1);
      bm.fill(clWhite);
      TCanvas& cv = bm.canvas();
      setClip(cv, clip, ring, r);
      cv.pen = pen;
      cv.polyline(pts.data(), static_cast<int>(pts.size()));
    }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) lit += theirs.pixel(x, y) == clBlack;
    ++drawn;
  };
  // pieces meeting just beyond the picture's left and right edges, where the painter's cut
  // leaves a gap across the axis between the last pixel and the next piece's first
  const std::vector<std::vector<TPoint>> cutCorners{
      {{8, 34}, {-3, 20}, {3, 10}}, {{3, 43}, {-3, 18}, {0, 7}}, {{92, 3}, {100, 33}, {75, 72}}, {{97, 70}, {101, 64}, {95, 43}}};
  for (const auto& pts : cutCorners)
    for (int k = 0; k < 6; ++k) {
      const TPen pen = penOf(k, gen);
      TDIBSection theirs(W, H), mine(W, H);
      draw(pts, pen, Clip::none, {}, TRect{}, theirs, mine);
      ASSERT_EQ(firstDifference(theirs, mine), "") << "polyline " << describe(pts) << ", " << describe(pen);
    }
  for (int trial = 0; trial < 80; ++trial) {
    const Clip clip = static_cast<Clip>(trial % 4);
    std::vector<TPoint> ring;
    for (int k = 0; k < 5; ++k) ring.push_back({gen.uni(-15, W + 15), gen.uni(-15, H + 15)});
    const TRect r{gen.uni(-5, 40), gen.uni(-5, 30), gen.uni(50, W + 5), gen.uni(40, H + 5)};
    for (int k = 0; k < 60; ++k) {
      const std::vector<TPoint> pts = gen.next();
      const TPen pen = penOf(k, gen);
      TDIBSection theirs(W, H), mine(W, H);
      draw(pts, pen, clip, ring, r, theirs, mine);
      ASSERT_EQ(firstDifference(theirs, mine), "")
          << "polyline " << describe(pts) << ", " << describe(pen) << ", clip " << static_cast<int>(clip);
    }
  }
  EXPECT_EQ(drawn, 4824);
  EXPECT_GT(lit, 50000);
}

// The steps alone, straight into a picture of the painter's own size, against the canvas's
// painter with no clip: no pixel outside the picture is reported, and every one it lights is.
TEST(ThinPolyline, PixelsAreReportedInsideThePictureOnly) {
  Switches keep;
  setSmallFillPixels(0);
  Polylines gen(21);
  for (int k = 0; k < 1500; ++k) {
    const std::vector<TPoint> pts = gen.next();
    const bool capped = k % 2 == 0;
    TDIBSection theirs(W, H);
    theirs.fill(clWhite);
    TCanvas& cv = theirs.canvas();
    cv.pen.color = clBlack;
    if (!capped) cv.pen.endCap = TPenEnd::flat;
    cv.polyline(pts.data(), static_cast<int>(pts.size()));
    std::vector<uint8_t> hit(static_cast<size_t>(W) * H);
    bool outside = false;
    thinPolylinePixels(pts.data(), static_cast<int>(pts.size()), capped, W, H, [&](int x, int y) {
      if (x < 0 || y < 0 || x >= W || y >= H) outside = true;
      else hit[static_cast<size_t>(y) * W + x] = 1;
    });
    ASSERT_FALSE(outside) << describe(pts);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(hit[static_cast<size_t>(y) * W + x] != 0, theirs.pixel(x, y) == clBlack)
            << "pixel " << x << "," << y << " of " << describe(pts) << (capped ? "" : ", flat");
  }
}

// Grey masks: single one-pixel strokes, solid and dashed, and runs of them (a later over an
// earlier), alone and among wider strokes, laid into the mask here and painted by the painter
// itself on a canvas clipped to the same random box, each stroke in a pen whose red is its
// grey: the mask's bytes must be the picture's reds.
TEST(ThinPolyline, GreyMaskStrokesAreThePaintersAloneAndAmongWideOnes) {
  Switches keep;
  Polylines gen(33);
  const int stride = (W + 7) & ~3;
  constexpr uint8_t ground = 7;
  int laid = 0;
  for (int k = 0; k < 1500; ++k) {
    const TRect box{gen.uni(-5, 30), gen.uni(-5, 30), gen.uni(40, W + 5), gen.uni(35, H + 5)};
    const int n = 1 + k % 3;
    std::vector<std::vector<TPoint>> lines;
    std::vector<TPen> pens(static_cast<size_t>(n));
    std::vector<TgreyStroke> strokes;
    for (int i = 0; i < n; ++i) lines.push_back(gen.next());
    for (int i = 0; i < n; ++i) {
      TPen& pen = pens[static_cast<size_t>(i)];
      pen = penOf(k + i, gen);
      pen.color = RGB(40 + 70 * i, 0, 0);
      // every fourth run has a wide stroke among the one-pixel ones
      if (k % 4 == 3 && i == 0) pen.width = 3;
      strokes.push_back({&pen, lines[static_cast<size_t>(i)].data(), static_cast<int>(lines[static_cast<size_t>(i)].size()),
                         static_cast<uint8_t>(GetRValue(pen.color))});
    }
    setSmallFillPixels(0);
    TDIBSection theirs(W, H);
    theirs.fill(RGB(ground, 0, 0));
    TCanvas& cv = theirs.canvas();
    cv.selectClipRect(&box);
    for (const TgreyStroke& st : strokes) {
      cv.pen = *st.pen;
      cv.polyline(st.points, st.count);
    }
    setSmallFillPixels(keep.limit);
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * H, ground);
    const TgreyRaster grey{mask.data(), stride, W, H, box};
    const bool took = n == 1 ? strokeGreyPolyline(grey, pens[0], lines[0].data(), static_cast<int>(lines[0].size()),
                                                  strokes[0].level)
                             : strokeGreyPolylines(grey, strokes.data(), n);
    laid += took;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(mask[static_cast<size_t>(y) * stride + x], took ? GetRValue(theirs.pixel(x, y)) : ground)
            << "pixel " << x << "," << y << " of " << describe(lines[0]) << ", " << describe(pens[0])
            << (n > 1 ? " and more" : "") << (took ? "" : " (declined)");
  }
  EXPECT_GT(laid, 1400);
}
