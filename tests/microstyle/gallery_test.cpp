// Every line type, effect, end, arrow head, panel, fill type, hatch and dot fill drawn into a
// cell of a picture written to gallery/drawers.png under the build folder for a person to
// look at; each must leave ink in its cell and none outside it.
#include "gallery_support.h"
#include "geometry/r_base_view.h"
#include "microstyle/r_style2.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every drawing below uses fixed offsets chosen for a cell of this size, most of them running from
// 10 to 110 across and 10 to 70 down. If the cell shrinks, those offsets have to shrink with it,
// or ink lands in a neighbouring cell and the test fails.
constexpr int CW = 120, CH = 80, COLS = 10;

struct Item {
  std::string name;
  // draws into a cell whose top-left corner is at (ox, oy) of the canvas
  std::function<void(TCanvas&, int ox, int oy)> draw;
};

// Builds the list without drawing anything. Each closure runs later, after its loop and this
// function have ended, so loop values and helpers are captured by copy. The order of the entries
// fixes each item's place in the gallery picture.
std::vector<Item> items() {
  std::vector<Item> out;
  for (int type = 19; type <= 34; ++type)
    out.push_back({"line " + std::to_string(type), [type](TCanvas& cv, int ox, int oy) {
                     TSimplelineDraw d;
                     d.width = 2;
                     d.dash = 8;
                     d.gap = 4;
                     d.spacing = 14;
                     d.dotcolour = RGB(200, 0, 0);
                     d.settype(type);
                     d.Draw(cv, {{ox + 10, oy + 60}, {ox + 60, oy + 20}, {ox + 110, oy + 60}});
                   }});
  for (int effect : {1, 2, 4, 5, 6, 7, 8, 22, 24, 26, 28})
    out.push_back({"effect " + std::to_string(effect), [effect](TCanvas& cv, int ox, int oy) {
                     TlineDraw line;
                     line.base->width = 2;
                     line.righteffect->effectType = effect;
                     line.righteffect->width = 1.5;
                     line.righteffect->spacing = 2;
                     line.righteffect->colourStr = "green";
                     line.Draw(cv, {{ox + 15, oy + 30}, {ox + 105, oy + 30}}, false);
                   }});
  for (int end = 1; end <= 11; ++end)
    out.push_back({"end " + std::to_string(end), [end](TCanvas& cv, int ox, int oy) {
                     TlineDraw line;
                     line.base->width = 4;
                     line.base->colour = RGB(0, 90, 0);
                     line.base->backcolour = RGB(160, 160, 160);
                     line.base->backwidth = 8;
                     // Both ends get the same type and size, so one cell shows the end drawn at
                     // the start and at the finish of the line.
                     line.start->endType = line.finish->endType = end;
                     line.start->size = line.finish->size = 20;
                     line.left->settype(20);
                     line.left->colour = RGB(200, 0, 0);
                     line.Draw(cv, {{ox + 25, oy + 40}, {ox + 95, oy + 40}}, false);
                   }});
  for (int tip = 1; tip <= 6; ++tip)
    out.push_back({"arrow " + std::to_string(tip), [tip](TCanvas& cv, int ox, int oy) {
                     TarrowDraw a;
                     a.tipType = tip;
                     a.size = 4;
                     a.linewidth = 0.3;
                     a.curved = true;
                     a.Draw(cv, std::vector<TPoint>{{ox + 20, oy + 20}, {ox + 60, oy + 60}, {ox + 100, oy + 40}});
                   }});
  for (int back = 0; back <= 2; ++back)
    for (int tip : {0, 1, 2, 4, 5, 6})
      out.push_back({"panel " + std::to_string(back) + "/" + std::to_string(tip), [back, tip](TCanvas& cv, int ox, int oy) {
                       TrectPanel p;
                       p.backType = back;
                       p.arrowType = tip;
                       p.arrowPath = 0;
                       p.tipsize = 10;
                       p.shadow = 3;
                       p.opacity = 80;
                       p.colour = RGB(250, 240, 180);
                       p.hmargin = 4;
                       // The call-out's target lies right of and below the panel, whose corner is
                       // at (70, 40), yet still within the 120 by 80 cell. Tip 0 passes no target
                       // at all, which together with back 0 leaves nothing to draw.
                       const TPoint t{ox + 100, oy + 70};
                       p.Draw(cv, TRect{ox + 10, oy + 10, ox + 70, oy + 40}, 0, tip ? &t : nullptr);
                     }});
  for (int fill : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20})
    out.push_back({"fill " + std::to_string(fill), [fill](TCanvas& cv, int ox, int oy) {
                     TfillDraw f;
                     f.filltype = fill;
                     f.colour = RGB(120, 200, 120);
                     f.opacity = 40;
                     f.hatch1->spacing = 8;
                     f.hatch1->colour = RGB(0, 80, 0);
                     f.symbol1->symbolType = "solid circle";
                     f.symbol1->spacing = 16;
                     f.symbol1->size = 8;
                     f.dotsize = 2;
                     f.dotspacing = 7;
                     f.randomness = 30;
                     const std::vector<TPoint> ring{{ox + 10, oy + 10}, {ox + 110, oy + 15}, {ox + 90, oy + 70}, {ox + 15, oy + 65}};
                     const int n = 4;
                     Ttrans tr;
                     // The clip is saved before the polygon replaces it and put back by unclip, so
                     // the polygon limits the fill alone and the edge band below is drawn under
                     // the canvas's earlier clip.
                     tr.saveclip(cv);
                     // The last argument is the polygon fill mode, 1 being ALTERNATE.
                     cv.selectClipPolygon(ring.data(), &n, 1, 1);
                     f.Draw(cv, TRect{ox + 10, oy + 10, ox + 110, oy + 70});
                     tr.unclip();
                     f.edgewidth = 4;
                     f.edgecolour = RGB(0, 0, 200);
                     f.edgeopacity = 60;
                     f.edgegraded = true;
                     f.DrawPerimeter(cv, ring, TRect{ox + 10, oy + 10, ox + 110, oy + 70});
                   }});
  // Lets the hatch and dot items, which work through a view and a clipped polygon, share one cell
  // shape. The view is centred on the bitmap at one ground unit to a pixel, so x carries over
  // unchanged and y is flipped, since ground y grows upwards.
  auto clipped = [](TCanvas& cv, int ox, int oy, const std::function<void(TpolyClip&, TDIBSection&)>& fill) {
    Tview view;
    TDIBSection& bm = cv.target();
    view.box = TRect{0, 0, bm.width(), bm.height()};
    view.centrex = bm.width() / 2.0;
    view.centrey = bm.height() / 2.0;
    view.setppmm(4);
    view.setmp(1);
    const double H = bm.height();
    // With a bitmap 240 high and oy at 80, the first corner's ground y is 240 - 80 - 10 = 150,
    // which is pixel row 90, ten below the cell's top. The ring is closed by repeating its first
    // point, unlike the four-point ring of the fill items.
    TpolyXyValues xy{{{ox + 10.0, H - oy - 10}, {ox + 110.0, H - oy - 20}, {ox + 95.0, H - oy - 70}, {ox + 12.0, H - oy - 62},
                      {ox + 10.0, H - oy - 10}}};
    TpolyClip pc;
    // The bounds go in ground units with the smaller y first, hence 70 before 10. A failed
    // assertion returns from this lambda only: the fill is skipped, and the test goes on to the
    // next checks and items.
    ASSERT_TRUE(pc.Polygon(view, xy, ox + 10, H - oy - 70, ox + 110, H - oy - 10));
    fill(pc, bm);
  };
  for (int hatch : {2, 3, 4, 5, 6, 7, 10})
    out.push_back({"hatch " + std::to_string(hatch), [hatch, clipped](TCanvas& cv, int ox, int oy) {
                     clipped(cv, ox, oy, [hatch](TpolyClip& pc, TDIBSection& bm) {
                       pc.FillWithHatch(bm, hatch, {.linestyle = 23, .colour = RGB(0, 0, 160), .width = 2, .spacing = 9,
                                                    .dash = 6, .dot = 2, .gap = 3});
                     });
                   }});
  for (int hatch : {2, 5, 7})
    out.push_back({"pen hatch " + std::to_string(hatch), [hatch, clipped](TCanvas& cv, int ox, int oy) {
                     clipped(cv, ox, oy, [hatch](TpolyClip& pc, TDIBSection& bm) {
                       pc.FillWithHatch(bm, hatch,
                                        {.linestyle = 21, .colour = RGB(160, 0, 0), .width = 2, .spacing = 8,
                                         .dash = 6, .dot = 2, .gap = 3},
                                        {.colour = RGB(0, 0, 160), .spacing = 5, .opacity = 60});
                     });
                   }});
  for (int dots : {0, 1, 2})
    out.push_back({"dots " + std::to_string(dots), [dots, clipped](TCanvas& cv, int ox, int oy) {
                     // Both fills below use the same clipped polygon, the dots going down before
                     // the plain fill.
                     clipped(cv, ox, oy, [dots](TpolyClip& pc, TDIBSection& bm) {
                       r_fancyStyle::TFillData fd;
                       fd.polygonDots = dots;
                       fd.dotsize = 1;
                       fd.dotspacing = 2;
                       fd.dotsizerandomness = 30;
                       fd.dotspacerandomness = 50;
                       pc.FillWithDots(bm, fd);
                       pc.Fill(bm, RGB(0, 0, 0), 0, 3, RGB(200, 100, 0), 80, true, false);
                     });
                   }});
  return out;
}

}  // namespace

// Draws each item alone on a white scratch picture, counts its ink inside and outside the middle
// cell, then copies it into the gallery. The checks are EXPECTs, so a failing item doesn't stop
// the later ones from being drawn or the picture from being saved.
TEST(DrawerGallery, EveryItemDrawsInsideItsCell) {
  // the services, whose anti-aliased disc a call-out's blob is drawn with
  os = std::make_unique<Tos>();
  // Releases the global services however the test ends, so they don't stay set for tests that run
  // afterwards in the same process.
  struct Done {
    ~Done() { os.reset(); }
  } done;
  const std::vector<Item> list = items();
  // Rounds up so a part-filled last row still gets its space: 87 items give (87 + 9) / 10 = 9
  // rows.
  const int rows = (static_cast<int>(list.size()) + COLS - 1) / COLS;
  TDIBSection gallery(COLS * CW, rows * CH);
  gallery.fill(clWhite);
  for (size_t i = 0; i < list.size(); ++i) {
    // drawn in the middle cell of a 3 × 3 scratch picture, so ink outside the cell shows
    TDIBSection scratch(3 * CW, 3 * CH);
    scratch.fill(clWhite);
    // The origin (CW, CH) is the middle cell's top-left corner, leaving a full cell of white on
    // every side to catch stray ink.
    list[i].draw(scratch.canvas(), CW, CH);
    const auto [inside, outside] = middleCellInk(scratch, CW, CH);
    // type "none" and a panel of no kind without a call-out draw nothing
    const bool nothingDrawn = list[i].name == "line 19" || list[i].name == "panel 0/0";
    if (nothingDrawn) EXPECT_EQ(inside, 0) << list[i].name;
    else EXPECT_GT(inside, 0) << list[i].name;
    EXPECT_EQ(outside, 0) << list[i].name;
    copyToGallery(gallery, i, COLS, scratch, CW, CH);
  }
  // The path is relative, so the folder is made under the directory the test runs in; one that
  // already exists is left as it is.
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(gallery.saveImage("gallery/drawers.png"));
}
