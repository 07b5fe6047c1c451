// Graded edge bands worked out per pixel against the painter stroking every width: the fill
// drawer's perimeter and the clipper's edge fills. Upright rings give the painter's pixels
// exactly; slanted ones differ at a few pixels on a width's outline, by one grade.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2.h"
#include "platform/p_canvas.h"
#include "raster/r_strokeband.h"
#include "styles/r_style_drawers.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Trings {
  std::vector<TPoint> points;
  std::vector<int32_t> parts;   // empty: one ring
  bool upright;
};

const std::vector<Trings>& rings() {
  static const std::vector<Trings> all = {
      {{{20, 15}, {95, 15}, {95, 70}, {20, 70}, {20, 15}}, {}, true},
      {{{10, 10}, {110, 10}, {110, 80}, {10, 80}, {10, 10}, {40, 30}, {80, 30}, {80, 60}, {40, 60}, {40, 30}}, {5, 5}, true},
      {{{12, 9}, {101, 17}, {93, 77}, {40, 84}, {5, 50}, {12, 9}}, {}, false},
      {{{30, 20}, {64, 23}, {62, 52}, {32, 48}}, {}, false},   // left open: closed by the drawer
      {{{20, 5}, {21, 85}, {100, 40}, {60, 41}, {55, 12}, {20, 5}}, {}, false},   // crossing itself
      {{{50, 40}, {57, 43}, {52, 49}, {50, 40}}, {}, false},   // smaller than the band
  };
  return all;
}

struct Tdiff {
  int differing = 0, painted = 0, worst = 0;
};

// the same drawing with the bands worked out here and stroked by the painter
Tdiff compare(const std::function<void(TDIBSection&)>& draw) {
  const SwitchGuard keep(bandsByStrokes(), setBandsByStrokes);
  TDIBSection pictures[2] = {TDIBSection(120, 90), TDIBSection(120, 90)};
  for (int byStrokes = 0; byStrokes < 2; ++byStrokes) {
    pictures[byStrokes].fill(RGB(240, 230, 200));
    setBandsByStrokes(byStrokes == 1);
    draw(pictures[byStrokes]);
  }
  Tdiff d;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const TColor a = pictures[0].pixel(x, y), b = pictures[1].pixel(x, y);
      d.painted += b != RGB(240, 230, 200);
      if (a == b) continue;
      ++d.differing;
      for (int shift : {0, 8, 16}) d.worst = std::max(d.worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    }
  return d;
}

}  // namespace

TEST(GradedBands, TheFillDrawersPerimeterMatchesThePaintersStrokes) {
  const TColor edge = RGB(0, 40, 160);
  long differing = 0, painted = 0;
  for (int width : {1, 2, 3, 4, 6})
    for (bool graded : {true, false})
      for (bool out : {false, true})
        for (size_t r = 0; r < rings().size(); ++r) {
          const Trings& ring = rings()[r];
          const Tdiff d = compare([&](TDIBSection& bm) {
            TfillDraw f;
            f.edgewidth = width;
            f.edgecolour = edge;
            f.edgeopacity = 80;
            f.edgegraded = graded;
            f.edgeOut = out;
            f.DrawPerimeter(bm.canvas(), ring.points, ring.parts, TRect{0, 0, 120, 90});
          });
          const std::string what = "width " + std::to_string(width) + (graded ? " graded" : "") + (out ? " out" : "") +
                                   ", ring " + std::to_string(r);
          // a graded band one pixel wide is its outermost grade alone, which is no ink
          if (!(graded && width == 1)) {
            EXPECT_GT(d.painted, 0) << what;
          }
          if (ring.upright) {
            EXPECT_EQ(d.differing, 0) << what;
          }
          // one grade of the band at most: 80 % of the widest gap between a channel of the
          // ground and the edge's, over the widths, rounded
          EXPECT_LE(d.worst, 240 * 80 / 100 / (graded ? width : 1) + 2) << what;
          differing += d.differing;
          painted += d.painted;
        }
  EXPECT_LT(differing * 100, painted) << differing << " of " << painted;
  std::printf("fill drawer's perimeter: %ld of %ld band pixels differ\n", differing, painted);
}

TEST(GradedBands, TheClippersEdgeFillsMatchThePaintersStrokes) {
  long differing = 0, painted = 0;
  for (int width : {1, 2, 3, 5})
    for (bool graded : {true, false})
      for (bool out : {false, true})
        for (size_t r = 0; r < rings().size(); ++r) {
          const Trings& ring = rings()[r];
          const Tdiff d = compare([&](TDIBSection& bm) {
            Tview view;
            view.box = TRect{0, 0, 120, 90};
            view.centrex = 60;
            view.centrey = 45;
            view.setmp(1);
            TpolyXyValues xy;
            size_t at = 0;
            const std::vector<int32_t> parts = ring.parts.empty() ? std::vector<int32_t>{int32_t(ring.points.size())} : ring.parts;
            for (int32_t n : parts) {
              xy.emplace_back();
              for (int32_t i = 0; i < n; ++i) xy.back().push_back({double(ring.points[at + i].x), 90.0 - ring.points[at + i].y});
              if (!(ring.points[at] == ring.points[at + n - 1])) xy.back().push_back(xy.back().front());
              at += n;
            }
            TpolyClip pc;
            ASSERT_TRUE(pc.Polygon(view, xy, 0, 0, 120, 90));
            pc.Fill(bm, RGB(120, 200, 120), 30, width, RGB(0, 0, 200), 70, graded, out);
          });
          const std::string what = "width " + std::to_string(width) + (graded ? " graded" : "") + (out ? " out" : "") +
                                   ", ring " + std::to_string(r);
          EXPECT_GT(d.painted, 0) << what;
          if (ring.upright) {
            EXPECT_EQ(d.differing, 0) << what;
          }
          EXPECT_LE(d.worst, 240 * 70 / 100 / (graded ? width + 1 : 1) + 2) << what;
          differing += d.differing;
          painted += d.painted;
        }
  EXPECT_LT(differing * 100, painted) << differing << " of " << painted;
  std::printf("clipper's edge fills: %ld of %ld pixels differ\n", differing, painted);
}
