// Features drawn by the style manager (patterned polygons, vertex marks, points, texts,
// captions), previews of styles and colour ranges, each in a cell of a picture written to
// gallery/styles.png under the build folder for a person to look at; each must leave ink in
// its cell and none outside it.
#include "gallery_support.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "styles/r_style.h"
#include "styles/r_style_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Cell size in pixels and cells per row. The offsets written into the items below assume this
// size, so a smaller cell would push their ink outside it.
constexpr int CW = 120, CH = 80, COLS = 6;

// A named drawing. The callback gets the top left corner of its cell as ox, oy and adds it to each
// coordinate; the name labels a failed check.
struct Item {
  std::string name;
  std::function<void(TCanvas&, Tview&, int ox, int oy)> draw;
};

// The first corner is repeated at the end to close the ring. At least 10 pixels stay free on each
// side, room for the outward edge below: 1.5 mm at 4 pixels per millimetre is 6 pixels.
std::vector<TPoint> ring(int ox, int oy) {
  return {{ox + 12, oy + 10}, {ox + 108, oy + 16}, {ox + 92, oy + 70}, {ox + 16, oy + 64}, {ox + 12, oy + 10}};
}

std::vector<Item> items() {
  std::vector<Item> out;
  // Colours are decimal with red in the low byte: 255 is red, 65535 is red plus green, so yellow,
  // and 16711680 (255 × 65536) is blue.
  const char* fills[] = {
      "fill.type=cross hatch\nfill.opacity=40\nfill.colour=32768\nfill.hatch.spacing=2\nfill.hatch.colour=16384",
      "fill.type=diamond hatch\nfill.opacity=0\nfill.hatch.spacing=3\nfill.hatch.colour=8388608",
      "fill.type=solid\nfill.opacity=40\nfill.colour=65535\nfill.edge width=1.5\nfill.edge graded=yes\n"
      "fill.edge opacity=80\nfill.edge colour=255",
      "fill.type=solid\nfill.opacity=40\nfill.colour=65535\nfill.edge width=1.5\nfill.edge out=yes\n"
      "fill.edge opacity=80\nfill.edge colour=16711680",
      "fill.type=dots\nfill.opacity=20\nfill.colour=32768\nfill.dot size=0.5\nfill.dot spacing=2\n"
      "fill.dot colour=16384\nfill.dot space randomness=40",
      "fill.type=offset horizontal hatch\nfill.opacity=30\nfill.colour=12632256\nfill.hatch.spacing=2\n"
      "fill.hatch.type=dashed",
  };
  int k = 0;
  // The lambda copies the pointer, not the array: fills is gone once items() returns, while the
  // string literals live as long as the program.
  for (const char* f : fills)
    out.push_back({"polygon " + std::to_string(k++), [f](TCanvas&, Tview& view, int ox, int oy) {
                     Tstyledef def;
                     def.setProperties(f);
                     TstyleMan& sm = theStyleMan();
                     sm.setStyleDef(&def);
                     // The feature's screen box must cover the ring, as a patterned fill outside
                     // it is not drawn. Right and bottom are exclusive, so they lie one past the
                     // ring's extremes of 108 and 70.
                     view.xyBox = TRect{ox + 12, oy + 10, ox + 109, oy + 71};
                     sm.Polygon(view, {ring(ox, oy)});
                     // The manager works on the caller's definition, so it has to let go of def
                     // before the lambda ends and def is destroyed.
                     sm.setStyleDef(nullptr);
                   }});
  for (int mode : {1, 2, 3})
    out.push_back({"vertices " + std::to_string(mode), [mode](TCanvas&, Tview& view, int ox, int oy) {
                     TstyleMan& sm = theStyleMan();
                     sm.setStyleDef(nullptr);
                     sm.showvertices = mode;
                     sm.Polyline(view, {{ox + 15, oy + 20}, {ox + 60, oy + 20}, {ox + 80, oy + 60}, {ox + 105, oy + 40}});
                     // The mode is kept in the shared manager; left on, it would also mark the
                     // vertices of the lines drawn by the line caption items.
                     sm.showvertices = 0;
                   }});
  out.push_back({"caption", [](TCanvas&, Tview& view, int ox, int oy) {
                   Tstyledef def;
                   def.setProperties("caption.height=3\ncaption.panel.type=round cornered panel\ncaption.panel.opacity=100\n"
                                     "caption.panel.colour=12648447");
                   TstyleMan& sm = theStyleMan();
                   sm.setStyleDef(&def);
                   sm.DrawCaption(view, ox + 60, oy + 40, "Oak wood");
                   sm.setStyleDef(nullptr);
                 }});
  for (const char* where : {"label above", "label below"})
    out.push_back({std::string("line caption ") + where, [where](TCanvas&, Tview& view, int ox, int oy) {
                     Tstyledef def;
                     def.setProperties(std::string("caption.height=3\nline.width=0.8\nline.colour=8421376\ncaption.location=") +
                                       where);
                     TstyleMan& sm = theStyleMan();
                     sm.setStyleDef(&def);
                     sm.Polyline(view, {{ox + 10, oy + 55}, {ox + 110, oy + 25}});
                     // The direction is passed at unit length: (100, -30) over about 104.4 gives
                     // (0.96, -0.29). It is negative in y because the line rises while screen y
                     // grows downward. The anchor (60, 40) is the line's midpoint.
                     const double d = std::hypot(100.0, 30.0);
                     sm.DrawLineCaption(view, ox + 60, oy + 40, 100 / d, -30 / d, "Burn");
                     sm.setStyleDef(nullptr);
                   }});
  const char* patches[] = {"type=point", "type=line\nline.width=0.6\nline.colour=16711680",
                           "type=polygon\nfill.type=right hatch\nfill.opacity=30\nfill.colour=32768\nrectangular preview=no",
                           "type=polygon\nfill.type=solid\nfill.opacity=100\nfill.colour=8454143"};
  // Numbering starts again, so the patches are named from 0 too.
  k = 0;
  for (const char* p : patches)
    out.push_back({"patch " + std::to_string(k++), [p](TCanvas& cv, Tview&, int ox, int oy) {
                     Tstyledef def;
                     def.setProperties(p);
                     TstyleMan& sm = theStyleMan();
                     sm.setStyleDef(&def);
                     sm.Patch(cv, TRect{ox + 10, oy + 15, ox + 110, oy + 65}, 4);
                     sm.setStyleDef(nullptr);
                   }});
  out.push_back({"range strip", [](TCanvas& cv, Tview&, int ox, int oy) {
                   TcolourRange r;
                   r.initRange({RGB(0, 90, 0), RGB(120, 200, 60), RGB(230, 210, 120), RGB(150, 90, 40)}, 1, 0, 300);
                   // Both ends of each item's intensity get the same value, which leaves no spread
                   // between them.
                   for (int i = 0; i < r.getcount(); ++i) r.getItem(i).minIntensity = r.getItem(i).maxIntensity = 100;
                   theStyleMan().RangePatch(cv, TRect{ox + 10, oy + 25, ox + 110, oy + 55}, nullptr, r, 4);
                 }});
  out.push_back({"terrain legend", [](TCanvas& cv, Tview&, int ox, int oy) {
                   TcolourRange r;
                   r.TerrainColours(300);
                   r.LegTerrain = true;
                   r.legWidth = 58;
                   r.legHeight = 38;
                   r.legColWidth = 24;
                   r.legMargin = 2;
                   r.legFontSize = 2.5;
                   r.DrawLegend(cv, ox + 1, oy + 1, 2);
                 }});
  return out;
}

}  // namespace

TEST(StyleGallery, EveryItemDrawsInsideItsCell) {
  const std::vector<Item> list = items();
  // Rounds up so that a part-filled last row still gets its space: 18 items give 23 / 6 = 3 rows,
  // 19 would give 4.
  const int rows = (static_cast<int>(list.size()) + COLS - 1) / COLS;
  TDIBSection gallery(COLS * CW, rows * CH);
  gallery.fill(clWhite);
  for (size_t i = 0; i < list.size(); ++i) {
    // drawn in the middle cell of a 3 × 3 scratch picture, so ink outside the cell shows
    TDIBSection scratch(3 * CW, 3 * CH);
    scratch.fill(clWhite);
    Tview view;
    view.canvas = &scratch.canvas();
    view.box = TRect{0, 0, scratch.width(), scratch.height()};
    // The picture's centre, (180, 120), is also the centre of the middle cell, which spans 120 to
    // 240 across and 80 to 160 down.
    view.centrex = scratch.width() / 2.0;
    view.centrey = scratch.height() / 2.0;
    view.setppmm(4);
    view.setmp(1);
    list[i].draw(scratch.canvas(), view, CW, CH);
    const auto [inside, outside] = middleCellInk(scratch, CW, CH);
    // These checks do not stop the test, so after a bad item the rest are still drawn and the
    // picture is still written, with the faulty cell in it.
    EXPECT_GT(inside, 0) << list[i].name;
    EXPECT_EQ(outside, 0) << list[i].name;
    copyToGallery(gallery, i, COLS, scratch, CW, CH);
  }
  // The path is relative to the working directory. A folder that already exists is no error.
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(gallery.saveImage("gallery/styles.png"));
}
