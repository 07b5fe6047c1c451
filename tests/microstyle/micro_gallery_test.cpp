// Every micro-style line type, effect, line end, fill type and label panel drawn into a cell
// of build/gallery/micro.png for a person to look at; each must ink its cell and nothing else.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_engine.h"
#include "platform/p_canvas.h"
#include "vector/r_Dra.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The size of one cell in pixels and the number of cells in a gallery row; cells() keeps its
// points within 120 × 80, and the scratch picture is three cells each way.
constexpr int CW = 120, CH = 80, COLS = 8;

struct Cell {
  std::string name;
  int32_t type;
  Txyvalues points;   // within the cell, pixels from its top-left, y downward
  Tpoints codes;
  // A value of 0 or more picks the doDrawLabel branch, where type, points and codes are not read.
  int label = -1;     // a label panel drawn by doDrawLabel instead of an object
};

std::vector<Cell> cells() {
  std::vector<Cell> out;
  const Txyvalues zig{{15, 60}, {45, 20}, {75, 60}, {105, 20}};
  const Txyvalues straight{{20, 40}, {100, 40}};
  for (int t = 19; t <= 24; ++t)
    out.push_back({"line " + std::to_string(t), obLine, zig, {{10000, t}, {10001, 60}, {10007, 128 << 16}}});
  // The numbers are listed one by one because they have gaps, such as 3 and 9 to 19.
  for (int e : {1, 2, 4, 5, 6, 7, 8, 20, 21, 22, 24, 26, 28, 29})
    out.push_back({"effect " + std::to_string(e), obLine, straight,
                   {{10001, 40}, {15901, e}, {15902, 250}, {15903, 300}, {15907, 0x008000}}});
  out.push_back({"centre effect 24", obLine, straight, {{10001, 40}, {17901, 24}, {17902, 250}, {17903, 300}}});
  for (int e = 1; e <= 6; ++e)
    out.push_back({"end " + std::to_string(e), obLine, straight,
                   {{10001, 80}, {11701, e}, {11702, 400}, {12201, e}, {12202, 400}, {10010, 70}}});
  out.push_back({"back line", obLine, zig, {{10001, 60}, {10011, 1}, {10006, 80}, {10008, 0xC0C0C0}}});
  // The last point repeats the first to close the ring.
  const Txyvalues ring{{10, 10}, {110, 15}, {95, 70}, {12, 62}, {10, 10}};
  for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 20, 104})
    out.push_back({"fill " + std::to_string(f), obPolygon, ring,
                   {{601, f}, {602, 60}, {603, 0x60C060}, {610, 150}, {611, 0xC00000}, {2007, 0x006000}, {3007, 0x000090}}});
  for (int p = 0; p <= 5; ++p) out.push_back({"panel " + std::to_string(p), 0, {}, {}, p});
  return out;
}

class MicroGallery : public WithServices {};

}  // namespace

TEST_F(MicroGallery, EveryItemDrawsInsideItsCell) {
  TmicroStyle ms("");
  const std::vector<Cell> list = cells();
  // Rounds up so that a part-filled last row still gets its height: 46 cells give (46 + 7) / 8 = 6
  // rows.
  const int rows = (static_cast<int>(list.size()) + COLS - 1) / COLS;
  TDIBSection gallery(COLS * CW, rows * CH);
  gallery.fill(clWhite);
  for (size_t i = 0; i < list.size(); ++i) {
    const Cell& c = list[i];
    // drawn in the middle cell of a 3 × 3 scratch picture, so ink outside the cell shows
    TDIBSection scratch(3 * CW, 3 * CH);
    scratch.fill(clWhite);
    Tview view;
    view.fbm = &scratch;
    view.canvas = &scratch.canvas();
    view.box = TRect{0, 0, 3 * CW, 3 * CH};
    // With the centre at half the box and one metre per pixel, world x equals pixel x, and world y
    // is counted up from the picture's bottom edge.
    view.centrex = 1.5 * CW;
    view.centrey = 1.5 * CH;
    view.setppmm(4);
    view.setmp(1);
    if (c.label >= 0) {
      Tgob g;
      g.setType(obPolygon);
      g.xy = {{{CW + 20.0, CH + 20.0}, {CW + 100.0, CH + 20.0}, {CW + 100.0, CH + 60.0}, {CW + 20.0, CH + 20.0}}};
      g.farea = 125000;
      ms.doDrawLabel(scratch, view.box,
                     {.xi = CW + 60,
                      .yi = CH + 40,
                      .fontHt = 12,
                      .hJustify = 6,
                      .vJustify = 6,
                      .backOption = c.label,
                      .backColour = RGB(255, 240, 160),
                      .opacity = 80,
                      .shadow = 3,
                      .backMargin = 30,
                      .arrowx = 30,
                      .arrowy = 25,
                      .arrowType = 4,
                      .arrowSize = 8,
                      .arrowLinewidth = 1},
                     {"Oak", "wood"}, &g);
    } else {
      Tgob g;
      g.setType(c.type);
      Txyvalues pts;
      // Moves the point to the middle cell and turns y upward for the view: a cell y of 60 becomes
      // 240 - 140 = 100, which lands on pixel row 140, that is CH + 60.
      for (const xyrec& p : c.points) pts.push_back(xyrec{CW + p.x, 3 * CH - (CH + p.y)});
      g.xy = {pts};
      g.microstyle = c.codes;
      g.updateBounds();
      ms.Draw(view, g);
    }
    // Ink is whatever is not pure white, so an item drawn in white would count as not drawn.
    int inside = 0, outside = 0;
    for (int y = 0; y < scratch.height(); ++y)
      for (int x = 0; x < scratch.width(); ++x) {
        if (scratch.pixel(x, y) == clWhite) continue;
        (x >= CW && x < 2 * CW && y >= CH && y < 2 * CH ? inside : outside)++;
      }
    // Line type 19 is the one item expected to leave its cell blank. These checks do not stop the
    // test, so the remaining cells are still drawn and the picture is saved.
    if (c.name == "line 19") EXPECT_EQ(inside, 0) << c.name;
    else EXPECT_GT(inside, 0) << c.name;
    EXPECT_EQ(outside, 0) << c.name;
    // Cells fill row by row: item 10 goes to column 2 of row 1, at pixel (240, 80). Only the
    // middle cell is copied, so stray ink fails the check above but does not appear in the
    // gallery.
    const int gx = static_cast<int>(i % COLS) * CW, gy = static_cast<int>(i / COLS) * CH;
    for (int y = 0; y < CH; ++y)
      for (int x = 0; x < CW; ++x) gallery.setPixel(gx + x, gy + y, scratch.pixel(CW + x, CH + y));
  }
  // The path is relative to the working directory, and a folder that already exists is no error.
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(gallery.saveImage("gallery/micro.png"));
}
