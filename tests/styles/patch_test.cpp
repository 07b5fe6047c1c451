// Style previews: point, line, polygon and compound samples in a box, and colour ranges as
// strips of bands.
#include "platform/p_canvas.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "styles/r_style_range.h"
#include "styles/r_style_set.h"
#include "styles_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 200, int h = 80) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  int count(TColor c, const TRect& r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

struct Reset {
  ~Reset() {
    TstyleMan& sm = theStyleMan();
    sm.setStyleDef(nullptr);
    sm.onSymbolDraw = nullptr;
    sm.actualSizePointsInPatch = sm.fillOnly = false;
  }
};

}  // namespace

TEST(Previews, PointAndOtherTypes) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  std::vector<double> sizes;
  std::vector<TPoint> at;
  sm.onSymbolDraw = [&](TsymbolDraw* d) {
    sizes.push_back(d->size);
    at.push_back({d->xi, d->yi});
  };
  Tstyledef def;
  def.setProperties("type=point");
  sm.setStyleDef(&def);
  Sheet s;
  EXPECT_TRUE(sm.Patch(s.cv(), TRect{10, 10, 60, 60}, 4));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], 40);
  EXPECT_EQ(at[0], (TPoint{35, 35}));
  sm.actualSizePointsInPatch = true;
  sm.Patch(s.cv(), TRect{10, 10, 60, 60}, 4);
  EXPECT_EQ(sizes.back(), 16);   // the default 4 millimetres

  Tstyledef range;
  range.obType = 14;
  sm.setStyleDef(&range);
  Sheet none;
  EXPECT_FALSE(sm.Patch(none.cv(), TRect{10, 10, 60, 60}, 4));
  EXPECT_EQ(none.count(clWhite, TRect{0, 0, 200, 80}), 200 * 80);
  sm.fstyleDef = nullptr;
  EXPECT_FALSE(sm.Patch(none.cv(), TRect{10, 10, 60, 60}, 4));
}

TEST(Previews, PolygonAndCompoundSamples) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  // no fill part: the default fill colour, outlined at right - 1 and bottom - 1
  Tstyledef plain;
  plain.obType = 6;
  sm.setStyleDef(&plain);
  Sheet s;
  const TRect box{20, 10, 120, 70};
  ASSERT_TRUE(sm.Patch(s.cv(), box, 4));
  const TColor fillColour = Tos::FadeColour(clWhite, sm.defFill->colour, sm.defFill->tint);
  EXPECT_EQ(s.bm.pixel(70, 40), fillColour);
  EXPECT_EQ(s.bm.pixel(70, 10), clBlack);
  EXPECT_EQ(s.bm.pixel(119, 40), clBlack);
  EXPECT_EQ(s.bm.pixel(70, 69), clBlack);
  EXPECT_EQ(s.bm.pixel(70, 71), clWhite);

  // a plain fill shows its colour as the map draws it: faded toward white by its tint
  Tstyledef tinted;
  tinted.setProperties("fill.type=solid\nfill.opacity=100\nfill.colour=red:50");
  tinted.obType = 6;
  sm.setStyleDef(&tinted);
  Sheet t;
  ASSERT_TRUE(sm.Patch(t.cv(), box, 4));
  EXPECT_EQ(t.bm.pixel(70, 40), RGB(255, 128, 128));
  sm.setStyleDef(&plain);

  // fill only: a dotted outline, no border
  sm.fillOnly = true;
  Sheet f;
  ASSERT_TRUE(sm.Patch(f.cv(), box, 4));
  int black = f.count(clBlack, TRect{20, 10, 120, 11});
  EXPECT_GT(black, 30);
  EXPECT_LT(black, 70);
  sm.fillOnly = false;

  // a disabled patterned sample is grey, and its edge band is capped at 4 pixels
  Tstyledef hatched;
  hatched.setProperties("fill.type=solid\nfill.opacity=50\nfill.colour=255\nfill.edge width=9");
  hatched.obType = 6;
  sm.setStyleDef(&hatched);
  Sheet g;
  ASSERT_TRUE(sm.Patch(g.cv(), box, 4, true, false));
  EXPECT_EQ(hatched.Fill->edgewidth, 4);
  const TColor grey = g.bm.pixel(70, 40);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
  EXPECT_LT(GetRValue(grey), 255);

  // an oval sample's band outside its outline shows only outside both the box and the oval
  Tstyledef oval;
  oval.setProperties("fill.type=solid\nfill.opacity=50\nfill.colour=255\nfill.edge width=4\nfill.edge out=yes\n"
                     "fill.edge colour=65280\nfill.edge opacity=100");
  oval.obType = 6;
  oval.rectangularPreview = false;
  sm.setStyleDef(&oval);
  Sheet o;
  ASSERT_TRUE(sm.Patch(o.cv(), box, 4));
  const TColor band = o.bm.pixel(70, 6);   // above the box, beside the oval's top
  EXPECT_GT(GetGValue(band), 200);
  EXPECT_LT(GetRValue(band), 50);
  EXPECT_EQ(o.bm.pixel(110, 64), clWhite);   // in the box's corner, outside the oval

  // a compound style: the fill on the left, the symbol as tall as the box on the right
  std::vector<double> sizes;
  std::vector<TPoint> at;
  sm.onSymbolDraw = [&](TsymbolDraw* d) {
    sizes.push_back(d->size);
    at.push_back({d->xi, d->yi});
  };
  Tstyledef compound;
  compound.setProperties("fill.type=solid\nfill.opacity=100\nfill.colour=255");
  compound.obType = 53;
  sm.setStyleDef(&compound);
  Sheet c;
  ASSERT_TRUE(sm.Patch(c.cv(), box, 4));
  EXPECT_EQ(c.bm.pixel(40, 40), RGB(255, 0, 0));
  EXPECT_NE(c.bm.pixel(100, 40), RGB(255, 0, 0));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], 60);
  EXPECT_EQ(at[0], (TPoint{95, 40}));
}

// Four colour bands in a box from 0 to 100 start at 0, 24, 49 and 74, dotted dividers at 25,
// 50 and 75; disabled, the colours are grey.
TEST(Previews, ColourRangeStrip) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  TcolourRange cr;
  cr.initRange({RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)}, 0, 0, 100);
  ASSERT_EQ(cr.getcount(), 4);
  for (int k = 0; k < 4; ++k) cr.getItem(k).minIntensity = 100;
  Sheet s(100, 20);
  sm.RangePatch(s.cv(), TRect{0, 0, 100, 20}, nullptr, cr, 4);
  const TColor want[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  const int starts[4] = {0, 24, 49, 74};
  for (int k = 0; k < 4; ++k) {
    if (k > 0) { EXPECT_EQ(s.bm.pixel(starts[k], 3), want[k]) << k; }
    EXPECT_EQ(s.bm.pixel(starts[k] + 3, 10), want[k]) << k;
  }
  for (int x : {25, 50, 75}) {
    int grey = 0;
    for (int y = 0; y < 20; ++y) grey += s.bm.pixel(x, y) == RGB(128, 128, 128);
    EXPECT_GT(grey, 3) << x;
    EXPECT_LT(grey, 20) << x;   // dotted
  }
  Sheet d(100, 20);
  sm.RangePatch(d.cv(), TRect{0, 0, 100, 20}, nullptr, cr, 4, false);
  EXPECT_EQ(d.bm.pixel(10, 10), RGB(85, 85, 85));
}

// A band's style is found by the key of its record; a style name that is no key draws nothing.
TEST(Previews, RangeBandsFindTheirStylesByKey) {
  Reset reset;
  TempFolder dir;
  const std::string path = dir.file("r.QVstyles");
  std::ofstream(path, std::ios::binary) << "[styles]\n1.type=polygon\n1.name=Red\n1.fill.colour=255\n1.fill.opacity=100\n";
  Tstylesetrec set(path);
  ASSERT_EQ(set.count(), 1);
  TcolourRange cr;
  cr.initRange({RGB(0, 0, 255)}, 0, 0, 100);
  ASSERT_EQ(cr.getcount(), 1);
  cr.fType = "fill";
  for (const char* name : {"1", "Red"}) {
    cr.getItem(0).stylename = name;
    Sheet s(100, 20);
    theStyleMan().RangePatch(s.cv(), TRect{0, 0, 100, 20}, &set, cr, 4);
    EXPECT_EQ(s.bm.pixel(50, 10), std::string(name) == "1" ? RGB(255, 0, 0) : clWhite) << name;
    // the band samples' definition is gone: the manager holds its default one again
    EXPECT_EQ(theStyleMan().fstyleDef, theStyleMan().defStyleDef.get()) << name;
  }
}

// Record previews: 140 pixels wide, polygons with a margin of 8 all round, only the types
// that have a sample, and the manager left on its default definition.
TEST(Previews, RecordPreviewsOfASet) {
  Reset reset;
  TempFolder dir;
  const std::string path = dir.file("p.QVstyles");
  std::ofstream(path, std::ios::binary) << "[styles]\n"
                                           "1.type=polygon\n1.id=223456\n1.name=Red\n1.fill.colour=255\n"
                                           "1.fill.opacity=100\n"
                                           "10000.type=line\n10000.id=423456\n10000.name=Road\n10000.line.width=1\n"
                                           "40000.type=symbol\n40000.id=623456\n40000.name=Mark\n";
  Tstylesetrec set(path);
  ASSERT_EQ(set.count(), 3);
  TstyleMan& sm = theStyleMan();
  sm.UpdatePreviews(&set);
  const Tstylerec* poly = set.getrec(set.IndexOfId("1"));
  const Tstylerec* road = set.getrec(set.IndexOfId("10000"));
  const Tstylerec* mark = set.getrec(set.IndexOfId("40000"));
  ASSERT_TRUE(poly->fpreview && road->fpreview);
  EXPECT_EQ(poly->fpreview->width(), 140);
  EXPECT_EQ(poly->fpreview->height(), 66);
  EXPECT_EQ(poly->fpreview->pixel(70, 33), RGB(255, 0, 0));
  EXPECT_EQ(poly->fpreview->pixel(4, 33), clWhite);
  EXPECT_EQ(road->fpreview->height(), 50);
  int ink = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 140; ++x) ink += road->fpreview->pixel(x, y) != clWhite;
  EXPECT_GT(ink, 100);
  EXPECT_FALSE(mark->fpreview);
  EXPECT_EQ(sm.fstyleDef, sm.defStyleDef.get());
}

// A record outside any set has no set to load it through: it gets no preview (and no crash).
// A record outside any set is applied all the same: its definition has no set to refresh
// from, which is said, and the preview shows the definition as it stands.
TEST(Previews, ARecordOutsideAnySetSaysSoAndStillGetsAPreview) {
  Reset reset;
  Tstylerec loose(nullptr);
  loose.obType = 6;
  const size_t before = boxTexts().size();
  theStyleMan().UpdatePreview(&loose);
  ASSERT_EQ(boxTexts().size(), before + 1);
  EXPECT_EQ(boxTexts().back(), "Tstyledef.refresh needs styles");
  ASSERT_TRUE(loose.fpreview);
  EXPECT_EQ(loose.fpreview->width(), 140);
  EXPECT_EQ(loose.fpreview->height(), 66);
  EXPECT_EQ(theStyleMan().fstyleDef, theStyleMan().defStyleDef.get());
}

// A record draws its preview when first asked, keeps it, and draws it again after a change
// of its lines; a record without a sample has none.
TEST(Previews, ARecordDrawsItsPreviewWhenAskedAndAgainAfterAChange) {
  Reset reset;
  TempFolder dir;
  const std::string path = dir.file("p.QVstyles");
  std::ofstream(path, std::ios::binary) << "[styles]\n"
                                           "1.type=polygon\n1.id=223456\n1.name=Red\n1.fill.colour=255\n"
                                           "1.fill.opacity=100\n"
                                           "40000.type=symbol\n40000.id=623456\n40000.name=Mark\n";
  Tstylesetrec set(path);
  Tstylerec& poly = *set.getrec(set.IndexOfId("1"));
  ASSERT_FALSE(poly.fpreview);
  TDIBSection* first = poly.getPreview();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width(), 140);
  EXPECT_EQ(first->pixel(70, 33), RGB(255, 0, 0));
  EXPECT_EQ(poly.getPreview(), first);
  first->fill(clBlack);   // a kept preview is not drawn again
  EXPECT_EQ(poly.getPreview()->pixel(70, 33), clBlack);
  poly.setLine("fill.colour", std::to_string(RGB(0, 0, 255)));
  EXPECT_FALSE(poly.fpreview);
  EXPECT_EQ(poly.getPreview()->pixel(70, 33), RGB(0, 0, 255));
  poly.refreshPreview();
  EXPECT_EQ(poly.fpreview->pixel(70, 33), RGB(0, 0, 255));
  EXPECT_EQ(set.getrec(set.IndexOfId("40000"))->getPreview(), nullptr);
}

// A point range whose sizes differ: the two samples in the halves of the band and, between
// them, the arrow in the program's small font size, centred on the band's middle.
TEST(Previews, APointRangeOfTwoSizesShowsAnArrowBetweenItsSamples) {
  Reset reset;
  TempFolder dir;
  const std::string path = dir.file("p.QVstyles");
  std::ofstream(path, std::ios::binary) << "[styles]\n40000.type=symbol\n40000.name=Mark\n";
  Tstylesetrec set(path);
  ASSERT_EQ(set.count(), 1);
  TcolourRange cr;
  cr.initRange({RGB(0, 0, 255)}, 0, 0, 100);
  ASSERT_EQ(cr.getcount(), 1);
  cr.fType = "point";
  Tbandrec& b = cr.getItem(0);
  b.stylename = "40000";
  b.minsize = 1;
  b.maxsize = 2;
  Sheet s(200, 60);
  theStyleMan().RangePatch(s.cv(), TRect{0, 0, 200, 60}, &set, cr, 4);
  // the samples: silver discs at the middles of the halves
  EXPECT_GT(s.count(0xC0C0C0, TRect{40, 20, 60, 40}), 0);
  EXPECT_GT(s.count(0xC0C0C0, TRect{140, 20, 160, 40}), 0);
  // the arrow's ink between them
  int top = 60, bottom = -1, left = 200, right = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 70; x < 130; ++x)
      if (const TColor c = s.bm.pixel(x, y); GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0) << "no arrow";
  EXPECT_NEAR((left + right) / 2.0, 100, 1.5);
  EXPECT_NEAR((top + bottom) / 2.0, 30, 1.5);
  // the small font size is 8 points, about 11 pixels at 96 per inch: the arrow's dark ink is
  // 6 pixels wide there (a font 8 pixels high gives 4)
  EXPECT_GE(right - left + 1, 6) << left << ".." << right;
}
