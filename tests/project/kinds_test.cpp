// The simple kinds of feature layers: their options texts, map drawing and the trees of
// context woods.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_Objects.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "project_fixture.h"
#include "storage/r_sqlite.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"

#include <cmath>

namespace {
// a white view of its own at 4 pixels per millimetre and one metre per pixel, centred on 0, 0
struct Canvas {
  Tview v;
  Tbm24 bm;
  Canvas(int w = 200, int h = 160) {
    bm.setsize(w, h);
    bm.fillWhite();
    v.box = TRect{0, 0, w, h};
    v.setppmm(4);
    v.setmp(1);
    v.centrex = 0;
    v.centrey = 0;
    v.fbm24 = &bm;
    v.fbm = &bm.bitmap();
    v.canvas = &bm.cv();
  }
  Tbgr at(int x, int y) {
    Tbgr c;
    bm.getPixel(x, y, c);
    return c;
  }
  bool white(int x, int y) {
    Tbgr c = at(x, y);
    return c.red == 255 && c.green == 255 && c.blue == 255;
  }
  // the world point of a pixel centre
  xyrec world(int x, int y) {
    xyrec p;
    v.worldXY(p.x, p.y, x, y);
    return p;
  }
};
Tbgr bgrOf(TColor c) { return Tbgr{static_cast<uint8_t>(GetBValue(c)), static_cast<uint8_t>(GetGValue(c)), static_cast<uint8_t>(GetRValue(c))}; }
}  // namespace

TEST(Kinds, LinearOptionsFollowTheLayerType) {
  Tlinear l;
  EXPECT_EQ(l.getOption("all"), "width=0.30,buffer=5.00,style=1,colour=255,dash=4.00,dot=1.00,gap=2.00");
  EXPECT_EQ(l.getOption("line", "all"),
            "line.width=0.30,line.buffer=5.00,line.style=1,line.colour=255,line.dash=4.00,line.dot=1.00,line.gap=2.00");
  struct Case {
    int code;
    const char* all;
  };
  for (Case c : {Case{2, "width=1.00,buffer=5.00,style=0,colour=16711680,dash=4.00,dot=1.00,gap=2.00"},
                 Case{4, "width=1.00,buffer=5.00,style=0,colour=65535,dash=4.00,dot=1.00,gap=2.00"},
                 Case{7, "width=0.30,buffer=5.00,style=1,colour=0,dash=6.00,dot=1.00,gap=3.00"},
                 Case{13, "width=1.00,buffer=5.00,style=0,colour=16777215,dash=4.00,dot=1.00,gap=2.00"},
                 Case{3, "width=0.30,buffer=5.00,style=1,colour=255,dash=4.00,dot=1.00,gap=2.00"},
                 Case{9, "width=0.30,buffer=5.00,style=1,colour=255,dash=4.00,dot=1.00,gap=2.00"}}) {
    l.setOption("width", "9");
    l.setType(c.code);
    EXPECT_EQ(l.getOption("all"), c.all) << c.code;
    EXPECT_EQ(l.fType, c.code);
  }
  l.setOption("width", "0.45");
  l.setOption("colour", "12345");
  l.setOption("style", "3");
  l.setOption("nonsense", "7");
  EXPECT_EQ(l.getOption("width"), "0.45");
  EXPECT_EQ(l.getOption("nonsense"), "");
  l.setOption("gap", "wide");   // not a number: 0
  l.setOption("dash", "2,5");   // a comma reads as the decimal point
  EXPECT_EQ(l.gapF, 0);
  EXPECT_DOUBLE_EQ(l.dashF, 2.5);
  l.setOption("style", "dotted");
  EXPECT_EQ(l.lineStyle, 0);
  // a text read back gives the same settings
  Tlinear copy;
  std::string rest = l.getOption("all");
  while (!rest.empty()) {
    std::string item = Tos::getnext(rest);
    copy.setOption(item.substr(0, item.find('=')), item.substr(item.find('=') + 1));
  }
  EXPECT_EQ(copy.getOption("all"), l.getOption("all"));
}

TEST(Kinds, RoadsLieOnABlackCasingWhenThereIsRoomForTheInnerLine) {
  TgobArray roads;
  roads.add(obLine, Txyvalues{{-80, 0.2}, {80, 0.2}});
  struct Case {
    double widthmm;
    bool inner;
  };
  // 1 mm at 4 pixels a millimetre: a 4-pixel casing and a 2-pixel inner line; 0.3 mm: a
  // 1-pixel casing alone
  for (Case c : {Case{1.0, true}, Case{0.3, false}}) {
    Canvas cv;
    Tlinear l;
    l.setType(4);
    l.widthmm = c.widthmm;
    l.draw(cv.v, roads);
    int32_t xi = 0, yi = 0;
    cv.v.screenXY(0, 0.2, xi, yi);
    const Tbgr mid = cv.at(xi, yi);
    if (c.inner) {
      EXPECT_EQ(mid.red, 255);
      EXPECT_EQ(mid.green, 255);
      EXPECT_EQ(mid.blue, 0);
      int black = 0;
      for (int y = yi - 3; y <= yi + 3; ++y) black += cv.at(xi, y).red == 0 && cv.at(xi, y).green == 0;
      EXPECT_GE(black, 1);
    } else {
      EXPECT_EQ(mid.red, 0);
      EXPECT_EQ(mid.green, 0);
      EXPECT_EQ(mid.blue, 0);
      EXPECT_TRUE(cv.white(xi, yi - 2));
    }
  }
  // dashed water-coloured line: dashes 4w long with gaps 2w
  Canvas cv;
  Tlinear l;
  l.setType(3);
  l.colour = 0xFF0000;
  l.widthmm = 0.5;   // 2 pixels: dashes of 8, gaps of 4
  l.draw(cv.v, roads);
  int32_t xi = 0, yi = 0;
  cv.v.screenXY(0, 0.2, xi, yi);
  int on = 0, off = 0;
  for (int x = 30; x < 170; ++x) (cv.at(x, yi).blue == 255 && cv.at(x, yi).red < 100 ? on : off) += 1;
  EXPECT_GT(on, 70);
  EXPECT_GT(off, 30);
}

TEST(Kinds, SymbolsAndTheirCaptions) {
  TsymbolLayer s;
  EXPECT_EQ(s.getOption("all"), "colour=255,size=4.000000,type=0,caption=caption");
  s.setOption("size", "x");
  EXPECT_EQ(s.sizemm, 0);
  s.setOption("size", "4");
  s.setOption("type", "3");
  s.setOption("unknown", "1");
  TgobArray points;
  points.addColumn("name", "", ftString);
  const int k = points.addPoint(0, 0);
  points.getItem(k)->fid = "P1";
  points.getItem(k)->setdata("name", "Hill");
  points.getItem(k)->fcaption = "Cairn";

  // a star of 4 millimetres at 4 pixels a millimetre: points 8 pixels out, notches 4
  Canvas cv;
  s.setOption("caption", "nosuch");
  s.draw(cv.v, points);
  EXPECT_EQ(s.captionFld, -99);
  int32_t xi = 0, yi = 0;
  cv.v.screenXY(0, 0, xi, yi);
  EXPECT_FALSE(cv.white(xi, yi - 7));
  EXPECT_TRUE(cv.white(xi, yi - 9));
  const double a = M_PI / 5;
  EXPECT_TRUE(cv.white(roundEven(xi + 6 * std::sin(a)), roundEven(yi - 6 * std::cos(a))));
  EXPECT_FALSE(cv.white(roundEven(xi + 3 * std::sin(a)), roundEven(yi - 3 * std::cos(a))));
  // no caption: nothing below the symbol
  auto inkBelow = [&](Canvas& c) {
    int n = 0;
    for (int y = yi + 12; y < yi + 40; ++y)
      for (int x = xi - 30; x < xi + 30; ++x) n += c.at(x, y).red < 128;
    return n;
  };
  EXPECT_EQ(inkBelow(cv), 0);
  struct Case {
    const char* field;
    int code;
    bool ink;
  };
  for (Case c : {Case{"id", -4, true}, Case{"caption", -10, true}, Case{"name", 0, true}, Case{"", -99, false}}) {
    Canvas cv2;
    s.setOption("caption", c.field);
    s.symbolType = symbol_circle;
    s.draw(cv2.v, points);
    EXPECT_EQ(s.captionFld, c.code) << c.field;
    EXPECT_EQ(inkBelow(cv2) > 0, c.ink) << c.field;
    EXPECT_FALSE(cv2.white(xi + 6, yi));   // the circle of radius 8
  }
}

class WoodsTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    makeTreeMan();
    polys.addColumn("species", "", ftString);
    polys.addColumn("height", "", ftString);
    polys.addColumn("spacing", "", ftString);
  }
  int addPolygon(const Txyvalues& ring, const std::string& species, const std::string& height,
                 const std::string& spacing) {
    const int k = polys.add(obPolygon, TpolyXyValues{ring});
    Tgob* g = polys.getItem(k);
    g->setdata("species", species);
    g->setdata("height", height);
    g->setdata("spacing", spacing);
    return k;
  }
  TgobArray polys;
};

TEST_F(WoodsTest, OptionsAndTheTreesOfAPolygon) {
  Twoods w;
  EXPECT_EQ(w.getOption("all"), "height=height,species=species,spacing=spacing,nature=propogation,opacity=40");
  w.setOption("opacity", "abc");
  EXPECT_EQ(w.opacity, 0);
  w.setOption("opacity", "40");
  w.setOption("colour", "5");   // not a key of this kind
  EXPECT_EQ(w.getOption("colour"), "");
  const Txyvalues sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  struct Case {
    const char* spacing;
    double expected;
  };
  for (Case c : {Case{"2500", 2}, Case{"3", 3}, Case{"", 4}, Case{"many", 0}, Case{"10000", 1}}) {
    Twoods fresh;
    TgobArray one;
    one.addColumn("spacing", "", ftString);
    Tgob* g = one.getItem(one.add(obPolygon, TpolyXyValues{sq}));
    g->setdata("spacing", c.spacing);
    int32_t species = 0, prop = 0;
    double spacing = 0, height = 0;
    fresh.getTree(*g, species, prop, spacing, height);
    EXPECT_NEAR(spacing, c.expected, 1e-12) << c.spacing;
    EXPECT_EQ(height, 8.0);   // no height column: the default
    EXPECT_EQ(prop, 1);   // no propagation column: the default
  }
  // a propagation column reads as an integer, an empty value as 0
  for (auto [nature, expected] : {std::pair{"", 0}, std::pair{"0", 0}, std::pair{"2", 2}}) {
    Twoods fresh;
    TgobArray one;
    one.addColumn("propogation", "", ftString);
    Tgob* g = one.getItem(one.add(obPolygon, TpolyXyValues{sq}));
    g->setdata("propogation", nature);
    int32_t species = 0, prop = 7;
    double spacing = 0, height = 0;
    fresh.getTree(*g, species, prop, spacing, height);
    EXPECT_EQ(prop, expected) << nature;
  }
  // no spacing field: 4 m whatever the data
  const int k = addPolygon(sq, "SP", "12.5", "2500");
  w.setOption("spacing", "");
  int32_t species = 0, prop = 0;
  double spacing = 0, height = 0;
  w.getTree(*polys.getItem(k), species, prop, spacing, height);
  EXPECT_EQ(spacing, 4.0);
  EXPECT_EQ(height, 12.5);
  EXPECT_EQ(species, treeMan->TreeCode("SP"));
  // the same polygon again comes from the cache: its data is not read a second time
  polys.getItem(k)->setdata("height", "30");
  w.getTree(*polys.getItem(k), species, prop, spacing, height);
  EXPECT_EQ(height, 12.5);
  // selecting it reads afresh
  w.g = &polys;
  w.hit(*polys.getItem(k));
  EXPECT_EQ(w.fheight, 30);
  EXPECT_EQ(w.lastHit, k);
  EXPECT_EQ(w.fgob, polys.getItem(k));
}

TEST_F(WoodsTest, ContextWoodsAreHatchedExceptUnderCompartments) {
  Canvas cv;
  // a wood over the left half of the view, and a compartment over part of it
  const int k = addPolygon({{-90, -60}, {-10, -60}, {-10, 60}, {-90, 60}, {-90, -60}}, "SS", "", "");
  TfeatureLayers layers;
  const int li = layers.add();
  TfeatureLayer& layer = *layers.getitem(li);
  layer.setType(featureWoods);
  const TpolyXyValues compartment = {{{-60, -30}, {-30, -30}, {-30, 30}, {-60, 30}, {-60, -30}}};
  TgobArray polygons;
  Twoodland wood(nullptr);
  wood.setG(&polygons);
  wood.add("c", compartment);   // compartment 0
  layers.woodland = &wood;
  layers.RefreshIDmap(cv.v);
  Twoods w;
  w.layer = &layer;
  w.Draw(cv.v, polys);
  EXPECT_EQ(w.g, &polys);
  const Tbgr species = bgrOf(treeMan->TreeCodeColour(treeMan->TreeCode("SS")));
  // a column through the wood away from the compartment
  const int x = 30;   // world x = -70
  int grey = 0, tinted = 0, untouched = 0;
  for (int y = 30; y < 130; ++y) {
    const Tbgr c = cv.at(x, y);
    if (y % 2 == 0) untouched += cv.white(x, y);
    else if (y % 4 == 1) grey += c.red == 128 && c.green == 128 && c.blue == 128;
    else tinted += c.red == roundEven(255 + (species.red - 255) * 0.4) &&
                   c.blue == roundEven(255 + (species.blue - 255) * 0.4);
  }
  EXPECT_EQ(untouched, 50);
  EXPECT_EQ(grey, 25);
  EXPECT_EQ(tinted, 25);
  // under the compartment nothing is drawn
  for (int y = 85; y < 110; ++y) EXPECT_TRUE(cv.white(55, y)) << y;
  // the outline is grey
  int32_t ex = 0, ey = 0;
  cv.v.screenXY(-10, 0, ex, ey);
  const Tbgr edge = cv.at(ex, ey - 2 * (ey % 2 == 0));
  EXPECT_EQ(edge.red, 128);
  // a map point picks the polygon
  EXPECT_EQ(w.hit(-80.0, 0.0), k);
  EXPECT_EQ(w.hit(50.0, 0.0), -1);
}

TEST(Kinds, ALayerPassesItsOptionsToItsKindAndDrawsThroughIt) {
  TfeatureLayers layers;
  TfeatureLayer& road = *layers.getitem(layers.add());
  road.setType(featureRoads);
  ASSERT_NE(road.linear, nullptr);
  EXPECT_EQ(road.symbol, nullptr);
  EXPECT_EQ(road.getOptions(), "width=1.00,buffer=5.00,style=0,colour=65535,dash=4.00,dot=1.00,gap=2.00");
  road.setOptions("colour=255,bogus=1,visible=no,dropin=100");
  EXPECT_EQ(road.getOptions(),
            "width=1.00,buffer=5.00,style=0,colour=255,dash=4.00,dot=1.00,gap=2.00,visible=no,dropin=100");
  road.visible = true;
  auto list = std::make_unique<TgobArray>();
  list->add(obLine, Txyvalues{{-80, 0.2}, {80, 0.2}});
  road.setG(std::move(list));
  TfeatureLayer& pts = *layers.getitem(layers.add());
  pts.setType(featurePoints);
  pts.setOptions("size=2.5,type=1");
  EXPECT_EQ(pts.getOptions(), "colour=255,size=2.500000,type=1,caption=caption");
  TfeatureLayer& woods = *layers.getitem(layers.add());
  woods.setType(featureWoods);
  ASSERT_NE(woods.woods, nullptr);
  EXPECT_EQ(woods.woods->layer, &woods);
  woods.setOptions("opacity=70");
  EXPECT_EQ(woods.woods->opacity, 70);

  Canvas cv;
  layers.Draw(cv.v);
  int32_t xi = 0, yi = 0;
  cv.v.screenXY(0, 0.2, xi, yi);
  EXPECT_EQ(cv.at(xi, yi).red, 255);   // the red inner line on its casing
  EXPECT_EQ(cv.at(xi, yi).green, 0);
  // out of its scale range the layer is not drawn
  Canvas far;
  road.dropIn = 20000;
  layers.Draw(far.v);
  EXPECT_TRUE(far.white(xi, yi));
  layers.abandon = true;
}
