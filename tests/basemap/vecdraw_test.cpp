#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_shp.h"
#include "basemap_fixture.h"
#include "map_view.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace r_VecDraw4;

namespace {

class VecDraw : public BasemapTest {
protected:
  void TearDown() override {
    releaseObDraw();
    BasemapTest::TearDown();
  }
  static Txyvalues square(double x, double y, double side) {
    return Txyvalues{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
  }
  static std::unique_ptr<TgobArray> polygons(std::initializer_list<Txyvalues> rings) {
    auto g = std::make_unique<TgobArray>();
    for (const Txyvalues& r : rings) {
      int i = g->add(obPolygon, TpolyXyValues{r});
      g->item(i)->updateBounds();
    }
    g->updateBounds();
    return g;
  }
};

}  // namespace

TEST_F(VecDraw, LabelContentVocabulary) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"none", 0},          {"No label", 0},          {"default caption", 1}, {"boundary length", 4},
               {"line length", 4},   {"id", 20},               {"area in hectares", 26}, {"data: height", 21},
               {"external data x", 22}, {"multiple", 23},       {"anything else", 1},   {"coordinate", 10}};
  for (const Case& c : cases) EXPECT_EQ(captionChoiceCode(c.name), c.code) << c.name;
  EXPECT_EQ(captionChoiceName(26), "area in hectares");
  EXPECT_EQ(captionChoiceName(7), "");
  getObDraw().ppmm = 4;
  EXPECT_EQ(getObDraw().px(0), 0);
  EXPECT_EQ(getObDraw().px(0.1), 1);
  EXPECT_EQ(getObDraw().px(4), 16);
}

TEST_F(VecDraw, SolidFillsCoverTheirAreaAndBlendAtAnOpacity) {
  TmapView m(200, 200, 100, 100, 1);
  TpolyDraw& d = *getObDraw().polyDraw;
  d.setViewBox(m.v.box);
  d.bm = &m.bm;
  TstyleOpt opt(6);
  opt.fillcolour = RGB(200, 40, 0);
  d.setStyleOpt(opt);
  // a 60 m square at 1 m a pixel: 3600 pixels, within its perimeter of 240
  Tpoints pts;
  TiList parts;
  TpolyXyValues sq{square(20, 20, 60)};
  ASSERT_TRUE(m.v.screenXY(sq, pts, parts));
  m.bm.cv().pen.color = RGB(0, 90, 0);
  d.Draw(m.bm.cv(), pts, parts);
  EXPECT_NEAR(m.count(RGB(200, 40, 0)), 3600, 240);
  // the pen comes back; the brush keeps the fill colour
  EXPECT_EQ(m.bm.cv().pen.style, TPenStyle::psSolid);
  EXPECT_EQ(m.bm.cv().pen.color, RGB(0, 90, 0));
  EXPECT_EQ(m.bm.cv().brush.color, RGB(200, 40, 0));
  // opacity 50 over white is the mean of the colours
  opt.fillOpacity = 50;
  opt.fillcolour = RGB(0, 100, 201);
  d.setStyleOpt(opt);
  TpolyXyValues sq2{square(120, 120, 40)};
  ASSERT_TRUE(m.v.screenXY(sq2, pts, parts));
  d.Draw(m.bm.cv(), pts, parts);
  Tbgr c = m.at(140, 60);
  EXPECT_NEAR(c.red, 127.5, 1);
  EXPECT_NEAR(c.green, 177.5, 1);
  EXPECT_NEAR(c.blue, 228, 1);
  // empty fills draw nothing
  TmapView e(100, 100, 50, 50, 1);
  opt.filltype = 0;
  d.setStyleOpt(opt);
  d.setViewBox(e.v.box);
  d.bm = &e.bm;
  TpolyXyValues sq3{square(10, 10, 50)};
  ASSERT_TRUE(e.v.screenXY(sq3, pts, parts));
  d.Draw(e.bm.cv(), pts, parts);
  EXPECT_EQ(e.inked(), 0);
}

TEST_F(VecDraw, HatchesLineUpOnTheirStep) {
  TmapView m(200, 100, 100, 50, 1, 4);
  TobDraw& od = getObDraw();
  od.ppmm = 4;
  TpolyDraw& d = *od.polyDraw;
  d.setViewBox(m.v.box);
  d.bm = &m.bm;
  TstyleOpt opt(6);
  opt.filltype = 5;
  opt.hatchStepmm = 4;
  opt.hatchColour = RGB(255, 0, 0);
  opt.fillOpacity = 0;
  d.setStyleOpt(opt);
  EXPECT_EQ(d.hatchStep, 16);
  Tpoints pts;
  TiList parts;
  TpolyXyValues sq{square(5, 5, 190)};
  ASSERT_TRUE(m.v.screenXY(sq, pts, parts));
  d.Draw(m.bm.cv(), pts, parts);
  int row = 50;
  std::vector<int> columns;
  for (int x = 0; x < 200; ++x)
    if (m.colourAt(x, row) == RGB(255, 0, 0)) columns.push_back(x);
  ASSERT_GE(columns.size(), 10u);
  for (int x : columns) EXPECT_EQ(x % 16, 0) << x;
  // horizontal hatches on rows of the same step; the diagonal ones cross the square
  for (int style : {6, 2, 3, 4}) {
    TmapView h(200, 100, 100, 50, 1, 4);
    opt.filltype = style;
    d.setStyleOpt(opt);
    d.setViewBox(h.v.box);
    d.bm = &h.bm;
    d.Draw(h.bm.cv(), pts, parts);
    EXPECT_GT(h.count(RGB(255, 0, 0)), 100) << style;
    if (style == 6)
      for (int y = 0; y < 100; ++y)
        if (h.colourAt(100, y) == RGB(255, 0, 0)) EXPECT_EQ(y % 16, 0) << y;
  }
  opt.filltype = 5;
  // the panel's least step, 1 mm, hatches every 4 pixels at 4 pixels a millimetre
  TmapView z(60, 60, 30, 30, 1, 4);
  opt.hatchStepmm = 1;
  d.setStyleOpt(opt);
  EXPECT_EQ(d.hatchStep, 4);
  d.setViewBox(z.v.box);
  d.bm = &z.bm;
  TpolyXyValues sq2{square(10, 10, 40)};
  ASSERT_TRUE(z.v.screenXY(sq2, pts, parts));
  d.Draw(z.bm.cv(), pts, parts);
  for (int x = 0; x < 60; ++x)
    if (z.colourAt(x, 30) == RGB(255, 0, 0)) EXPECT_EQ(x % 4, 0) << x;
  EXPECT_GT(z.count(RGB(255, 0, 0)), 100);
}

TEST_F(VecDraw, LayerDrawsFillsOutlinesTextsAndLabels) {
  // 1:24,999 at 4 pixels a millimetre: k metres a pixel
  const double k = 24999 / 4000.0;
  TmapView m(300, 300, 150 * k, 150 * k, k, 4);
  auto g = polygons({square(20 * k, 20 * k, 100 * k), square(180 * k, 180 * k, 100 * k)});
  g->addColumn("height", "", 1);
  g->item(0)->setdata("height", "  12  ");
  g->addColumn("id", "", 1);
  g->item(0)->fcaption = "first";
  int t = g->add(obText, TpolyXyValues{Txyvalues{{150 * k, 100 * k}}});
  Tgob* text = g->item(t);
  text->fcaption = "T";
  text->textheight = 2 * k;   // 2 pixels: left out
  text->updateBounds();
  g->updateBounds();
  TvecDraw4 vd;
  vd.setFilename(drawingFile(*g, "memory.dra"));
  EXPECT_TRUE(vd.obTypes.test(6));
  EXPECT_TRUE(vd.obTypes.test(20));
  TstyleOpt poly(6), texts(20);
  poly.fillcolour = RGB(0, 200, 0);
  poly.linewidthmm = 0;
  poly.labelSizemm = 3;
  poly.labelVisOut = 25000;
  poly.labelContent->add("data: Height");
  poly.labelContent->add("data: missing");
  poly.labelContent->add("data: id");
  poly.labelContent->add("numeric ID");
  vd.polyOpt = &poly;
  vd.textOpt = &texts;
  vd.Draw(m.v);
  // the column entries resolve without regard to case, a column named "id" to itself; the
  // missing one is dropped
  ASSERT_EQ(poly.labelContent->count(), 3);
  EXPECT_EQ(poly.contentCode(0), ccColumn + 0);
  EXPECT_EQ(poly.contentCode(1), ccColumn + 1);
  // no outline: every inked pixel of the first square is the fill or the label
  EXPECT_EQ(m.colourAt(22, 277), RGB(0, 200, 0));
  int labelInk = 0;
  for (int y = 150; y < 300; ++y)
    for (int x = 0; x < 150; ++x) {
      TColor c = m.colourAt(x, y);
      if (c != RGB(0, 200, 0) && c != 0xFFFFFF) ++labelInk;
    }
  EXPECT_GT(labelInk, 0);
  // the label line is the trimmed value
  TlabelDraw& ld = *getObDraw().labeldraw;
  ld.gob = vd.g()->item(0);
  std::string line;
  EXPECT_TRUE(ld.lineFor(ccColumn + 0, line));
  EXPECT_EQ(line, "12");
  ld.gob = vd.g()->item(1);
  EXPECT_TRUE(ld.lineFor(ccColumn + 0, line));
  EXPECT_EQ(line, "-");
  EXPECT_FALSE(ld.lineFor(2, line));
  // the lines of the other contents of the first square (100 k a side, caption "first")
  ld.gob = vd.g()->item(0);
  const double side = 100 * k;
  struct Content {
    int code;
    std::string want;
  } contents[] = {{ccCaption, "first"},
                  {ccArea, Tos::DoubleToStrUK(2, side * side) + "m\u00B2"},
                  {ccHectares, Tos::DoubleToStrUK(2, side * side / 10000) + "ha"},
                  {ccStyleNumber, std::to_string(vd.g()->item(0)->styleNumber)}};
  for (const Content& c : contents) {
    EXPECT_TRUE(ld.lineFor(c.code, line)) << c.code;
    EXPECT_EQ(line, c.want) << c.code;
  }
  // the seed point as a coordinate and as grid references: every format answers
  for (int code : {10, 11, 12, 13, 14}) {
    line.clear();
    EXPECT_TRUE(ld.lineFor(code, line)) << code;
    EXPECT_FALSE(line.empty()) << code;
  }
  EXPECT_TRUE(ld.lineFor(ccObjectId, line));
  EXPECT_EQ(line, vd.g()->item(0)->getid());
  ld.gob = nullptr;
  // at 1:25,000 the labels are gone; with a border the outline appears
  TmapView n(300, 300, 150 * k, 150 * k, 25000 / 4000.0, 4);
  poly.linewidthmm = 0.5;
  poly.linecolour = RGB(0, 0, 255);
  vd.Draw(n.v);
  EXPECT_GT(n.count(RGB(0, 0, 255)), 0);
  int other = 0;
  for (int y = 150; y < 300; ++y)
    for (int x = 0; x < 150; ++x) {
      TColor c = n.colourAt(x, y);
      if (c != RGB(0, 200, 0) && c != 0xFFFFFF && c != RGB(0, 0, 255)) ++other;
    }
  EXPECT_LT(other, 400);   // only the anti-aliased edge of the outline, no label text
}

// Points take the layer's symbol: its code chooses the symbol, drawn in the point colour at
// the point with the size in millimetres; a code the symbol set lacks draws nothing.
TEST_F(VecDraw, PointsDrawTheirSymbolAtThePoint) {
  struct Case {
    int32_t symbolType;
    bool drawn;
  } cases[] = {{1, true}, {2, true}, {987654, false}};
  for (const auto& c : cases) {
    TmapView m(200, 200, 100, 100, 1);
    auto g = std::make_unique<TgobArray>();
    g->addPoint(60, 100);
    g->item(0)->updateBounds();
    g->updateBounds();
    TvecDraw4 vd;
    vd.setFilename(drawingFile(*g, "points.dra"));
    EXPECT_TRUE(vd.obTypes.test(obPoint));
    TstyleOpt points(obPoint);
    points.symbolType = c.symbolType;
    points.symbolColour = RGB(200, 0, 0);
    points.symbolSizemm = 5;   // 20 pixels at 4 a millimetre
    vd.pointOpt = &points;
    vd.Draw(m.v);
    const int red = m.count(RGB(200, 0, 0));
    if (!c.drawn) {
      EXPECT_EQ(m.inked(), 0) << c.symbolType;
      continue;
    }
    EXPECT_GT(red, 0) << c.symbolType;
    EXPECT_GT(m.inked(), 20) << c.symbolType;
    // around the point (60, 100 from the centre (100, 100): pixel (60, 100)) and within the size
    int left = 200, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if (m.colourAt(x, y) != 0xFFFFFF)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_NEAR((left + right) / 2.0, 60, 2) << c.symbolType;
    EXPECT_NEAR((top + bottom) / 2.0, 100, 2) << c.symbolType;
    EXPECT_LE(right - left, 22) << c.symbolType;
  }
  // a swatch: at the box's centre, no taller than 0.8 of the box
  TmapView swatch(40, 40, 20, 20, 1);
  TsymbolDraw& sd = *getObDraw().symbolDraw;
  sd.symbolstyle = 1;
  sd.colour = RGB(0, 0, 200);
  sd.symbolsize = 100;
  sd.DrawRect(*swatch.v.canvas, TRect{0, 10, 40, 30});
  EXPECT_EQ(sd.symbolsize, 100);
  int top = 40, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (swatch.colourAt(x, y) != 0xFFFFFF) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0);
  EXPECT_LE(bottom - top + 1, 18);
  EXPECT_NEAR((top + bottom) / 2.0, 20, 2);
}

TEST_F(VecDraw, TextObjectsTurnWithTheirRotation) {
  TmapView flat(200, 200, 100, 100, 1), turned(200, 200, 100, 100, 1);
  for (double rotation : {0.0, 30.0}) {
    TmapView& m = rotation == 0 ? flat : turned;
    auto g = std::make_unique<TgobArray>();
    int t = g->add(obText, TpolyXyValues{Txyvalues{{60, 100}}});
    Tgob* text = g->item(t);
    text->fcaption = "ROTATED";
    text->textheight = 12;
    text->textrotation = rotation;
    text->setHjustify(0);
    text->setVjustify(8);
    text->updateBounds();
    g->updateBounds();
    TvecDraw4 vd;
    vd.setFilename(drawingFile(*g, "texts.dra"));
    TstyleOpt texts(20);
    vd.textOpt = &texts;
    vd.Draw(m.v);
  }
  int flatTop, flatBottom, turnedTop, turnedBottom;
  flat.darkRows(flatTop, flatBottom);
  turned.darkRows(turnedTop, turnedBottom);
  ASSERT_GE(flatTop, 0);
  ASSERT_GE(turnedTop, 0);
  // turned counterclockwise, the end of the text rises well above the unturned one
  EXPECT_LT(turnedTop, flatTop - 15);
  EXPECT_NEAR(turnedBottom, flatBottom, 3);
}

TEST_F(VecDraw, FoldersJoinKindsAndMasksPaintPolygonsOnly) {
  TvecDraw4 vd;
  auto lines = std::make_unique<TgobArray>();
  int l = lines->add(obLine, TpolyXyValues{Txyvalues{{0, 0}, {50, 50}}});
  lines->item(l)->updateBounds();
  TStringList folder;
  folder.add(drawingFile(*lines, "lines.dra"));
  folder.add(drawingFile(*polygons({square(10, 10, 30)}), "polygons.dra"));
  vd.setFiles(folder);
  EXPECT_TRUE(vd.obTypes.test(2));
  EXPECT_TRUE(vd.obTypes.test(6));
  TbitmapMono mono;
  TmapView m(100, 100, 50, 50, 1);
  mono.setSize(100, 100);
  mono.fillBlack();
  vd.DrawMono(m.v, &mono);
  EXPECT_TRUE(mono.isWhite(25, 75));
  EXPECT_FALSE(mono.isWhite(5, 95));
  EXPECT_FALSE(mono.isWhite(48, 52));   // on the line, which a mask leaves out
  // without a mask the view's canvas takes the polygons in white, outlines left out
  TmapView onView(100, 100, 50, 50, 1);
  onView.bm.fillAll(Tbgr{0, 0, 0});
  vd.DrawMono(onView.v, nullptr);
  EXPECT_EQ(onView.colourAt(25, 75), TColor(0xFFFFFF));
  EXPECT_EQ(onView.colourAt(5, 95), TColor(0));
  EXPECT_EQ(onView.colourAt(48, 52), TColor(0));
  // a line of width 0 is drawn as the thinnest line, one pixel wide
  TstyleOpt lo(2);
  lo.linewidthmm = 0;
  vd.lineOpt = &lo;
  TmapView n(100, 100, 50, 50, 1);
  vd.Draw(n.v);
  EXPECT_GE(n.inked(), 50);
  EXPECT_LE(n.inked(), 60);
}

TEST_F(VecDraw, MissingFilesDrawNothing) {
  TempFolder t;
  std::string dra = t.file("layer.dra"), shp = t.file("layer.shp");
  for (const std::string& f : {dra, shp}) {
    TvecDraw4 vd;
    vd.setFilename(f);
    EXPECT_TRUE(vd.obTypes.none());
    EXPECT_EQ(vd.g(), nullptr);
    TmapView m(120, 120, 0, 0, 1);
    vd.Draw(m.v);
    EXPECT_EQ(m.inked(), 0);
  }
}

TEST_F(VecDraw, DrawingFilesAndShapefilesAreReadAndDrawn) {
  TempFolder t;
  for (const char* name : {"woods.dra", "woods.shp"}) {
    SCOPED_TRACE(name);
    std::string file = t.file(name);
    auto g = polygons({square(10, 10, 30)});
    ASSERT_TRUE(SaveVectorFile(*g, file));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bSet kinds;
    ASSERT_TRUE(vectorFileHeader(file, x1, y1, x2, y2, kinds));
    EXPECT_NEAR(x1, 10, 1e-6);
    EXPECT_NEAR(y2, 40, 1e-6);
    EXPECT_TRUE(kinds.test(obPolygon));
    TvecDraw4 vd;
    vd.setFilename(file);
    EXPECT_TRUE(vd.obTypes.test(obPolygon));
    TstyleOpt poly(6);
    poly.fillcolour = RGB(0, 200, 0);
    poly.linewidthmm = 0;
    vd.polyOpt = &poly;
    TmapView m(100, 100, 50, 50, 1);
    vd.Draw(m.v);
    ASSERT_NE(vd.g(), nullptr);
    EXPECT_EQ(vd.g()->count(), 1);
    EXPECT_NEAR(m.count(RGB(0, 200, 0)), 900, 120);   // the 30 m square at 1 m a pixel
  }
}

// A folder layer of a file of lines and a file of polygons: both kinds, the union of the
// bounds, and a file's objects kept only while the file meets the view.
TEST_F(VecDraw, AFolderLayerJoinsItsFilesAndLetsGoOfFilesOutOfView) {
  TempFolder t;
  auto lines = std::make_unique<TgobArray>();
  lines->item(lines->add(obLine, TpolyXyValues{Txyvalues{{0, 0}, {50, 50}}}))->updateBounds();
  ASSERT_TRUE(SaveVectorFile(*lines, t.file("a lines.dra")));
  ASSERT_TRUE(SaveVectorFile(*polygons({square(500, 500, 30)}), t.file("b woods.dra")));
  TbaseMapRec r;
  r.setType(2000);
  r.ftype = 1;
  r.fileClass = 1;
  r.setName(t.path());
  ASSERT_NE(r.vecDraw, nullptr);
  TvecDraw4& vd = *r.vecDraw;
  ASSERT_EQ(vd.files.size(), 2u);
  EXPECT_TRUE(vd.obTypes.test(obLine));
  EXPECT_TRUE(vd.obTypes.test(obPolygon));
  EXPECT_NEAR(vd.x1, 0, 1e-6);
  EXPECT_NEAR(vd.x2, 530, 1e-6);
  EXPECT_NE(r.lineOpt, nullptr);
  EXPECT_NE(r.polyOpt, nullptr);
  EXPECT_EQ(r.pointOpt, nullptr);
  TmapView both(600, 600, 265, 265, 1);
  vd.Draw(both.v);
  EXPECT_NE(vd.files[0]->g, nullptr);
  EXPECT_NE(vd.files[1]->g, nullptr);
  TmapView nearWoods(100, 100, 515, 515, 1);
  vd.Draw(nearWoods.v);
  EXPECT_EQ(vd.files[0]->g, nullptr) << "the lines' file is out of view";
  EXPECT_NE(vd.files[1]->g, nullptr);
}

TEST_F(VecDraw, AFolderFileThatCannotBeReadAddsNothingToTheBounds) {
  TempFolder t;
  ASSERT_TRUE(SaveVectorFile(*polygons({square(500, 500, 30)}), t.file("woods.dra")));
  ASSERT_TRUE(writeFileAtomic(t.file("broken.dra"), "not a drawing"));
  TStringList list;
  list.add(t.file("broken.dra"));
  list.add(t.file("woods.dra"));
  TvecDraw4 vd;
  vd.setFiles(list);
  ASSERT_EQ(vd.files.size(), 1u);
  EXPECT_NEAR(vd.x1, 500, 1e-6);
  EXPECT_NEAR(vd.y1, 500, 1e-6);
  EXPECT_NEAR(vd.x2, 530, 1e-6);
}

// The text and label drawers also draw at screen points handed to them, with texts and lines
// set straight into them.
TEST_F(VecDraw, TextsAndLabelsAtScreenPoints) {
  // the drawer's own settings, at the metres per pixel of the shared drawing state
  getObDraw().mp = 1;
  TtextDraw td;
  td.textstr = "HH";
  td.sizeM = 20;
  td.colour = RGB(120, 0, 0);
  TmapView m(120, 120, 0, 0, 1);
  td.Draw(m.bm.cv(), Tpoints{});
  EXPECT_EQ(m.inked(), 0);
  td.Draw(m.bm.cv(), Tpoints{{20, 60}, {90, 60}});
  EXPECT_GT(m.inked(), 0);
  int top = -1, bottom = -1;
  m.darkRows(top, bottom);
  EXPECT_NEAR(bottom, 59, 1);   // at the first point, its baseline on it
  EXPECT_NEAR(bottom - top + 1, 20, 1);
  int red = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) red += m.at(x, y).red > 100 && m.at(x, y).green < 40;
  EXPECT_GT(red, 0);
  // 3 pixels high or less: left out
  td.sizeM = 3;
  TmapView small(120, 120, 0, 0, 1);
  td.Draw(small.bm.cv(), Tpoints{{20, 60}});
  EXPECT_EQ(small.inked(), 0);

  TlabelDraw ld;
  ld.setText("");
  EXPECT_FALSE(ld.fwanted);
  ld.setText("Oak");
  EXPECT_TRUE(ld.fwanted);
  ASSERT_EQ(ld.caption->lines->count(), 1);
  TStringList two;
  two.add("Oak");
  two.add("12 ha");
  ld.setLines(two);
  EXPECT_TRUE(ld.fwanted);
  EXPECT_EQ(ld.caption->lines->count(), 2);
  ld.caption->sizePx = 12;
  TmapView n(120, 120, 0, 0, 1);
  ld.Draw(n.bm.cv(), Tpoints{});
  EXPECT_EQ(n.inked(), 0);
  ld.Draw(n.bm.cv(), Tpoints{{60, 60}});
  EXPECT_GT(n.inked(), 0);
  EXPECT_EQ(ld.caption->lastPitch, 16);   // two lines, 12 pixels a line at 1.3
  ld.setLines(TStringList{});
  EXPECT_FALSE(ld.fwanted);
}

// A text object of two or more map points: the text turns to its first segment as seen on the
// screen, pixels repeated after rounding are dropped first, and a stretched text is laid along
// the points instead.
TEST_F(VecDraw, TextOfMapPointsTurnsToItsFirstSegmentOrStretchesAlongThem) {
  TobDraw& od = getObDraw();
  od.mp = 1;
  od.ppmm = 4;
  TtextDraw td;
  td.textstr = "HH";
  td.sizeM = 20;
  struct Case {
    Txyvalues points;
    double degrees;
  } cases[] = {
      {{{-40, -40}, {0, 0}}, 45},
      {{{-40, 0}, {-39.9, 0}, {-40, 30}}, 90},     // the first two fall on one pixel
      {{{40, 0}, {-40, 0}}, 180},
  };
  for (const Case& c : cases) {
    TmapView m(160, 160, 0, 0, 1);
    td.Draw(m.v, c.points);
    EXPECT_NEAR(td.st->orientation(), c.degrees, 1e-9) << c.degrees;
    EXPECT_GT(m.inked(), 0) << c.degrees;
  }
  // stretched: the letters spread along the whole line, well beyond the text's own width
  TmapView plain(300, 120, 0, 0, 1), stretched(300, 120, 0, 0, 1);
  td.rotation = 0;
  td.Draw(plain.v, Txyvalues{{-140, 0}});
  td.hjustify = 32;
  td.Draw(stretched.v, Txyvalues{{-140, 0}, {140, 0}});
  auto inkedColumns = [](TmapView& m) {
    int left = -1, right = -1;
    for (int x = 0; x < m.bm.width(); ++x)
      for (int y = 0; y < m.bm.height(); ++y)
        if (m.colourAt(x, y) != clWhite) {
          if (left < 0) left = x;
          right = x;
          break;
        }
    return right - left;
  };
  EXPECT_GT(inkedColumns(stretched), 2 * inkedColumns(plain));
}

// The swatches of the style panel: a symbol held inside its box, a line's wave across its
// box, a rectangle's outline; a symbol the set lacks draws nothing.
TEST_F(VecDraw, SymbolAndLineSwatches) {
  TobDraw& od = getObDraw();
  od.ppmm = 4;
  TsymbolDraw& sd = *od.symbolDraw;
  ASSERT_GT(sd.names->count(), 0);
  TstyleOpt point(1);
  point.symbolType = static_cast<int32_t>(reinterpret_cast<intptr_t>(sd.names->objects(0)));
  point.symbolColour = RGB(0, 0, 200);
  point.symbolSizemm = 10;
  sd.setStyleOpt(point);
  EXPECT_EQ(sd.symbolsize, 40);
  TmapView m(100, 100, 0, 0, 1);
  sd.Draw(m.bm.cv(), 50, 50);
  EXPECT_GT(m.count(RGB(0, 0, 200)), 0);
  TmapView box(100, 100, 0, 0, 1);
  sd.DrawRect(box.bm.cv(), TRect{40, 40, 60, 60});   // 0.8 of 20 pixels high, not 40
  EXPECT_EQ(sd.symbolsize, 40);
  int outside = 0, inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (box.colourAt(x, y) == RGB(0, 0, 200)) (x >= 38 && x <= 62 && y >= 38 && y <= 62 ? inside : outside)++;
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  point.symbolType = 987654;
  sd.setStyleOpt(point);
  TmapView none(100, 100, 0, 0, 1);
  sd.Draw(none.bm.cv(), 50, 50);
  EXPECT_EQ(none.inked(), 0);

  TlineDraw& ld = *od.lineDraw;
  TstyleOpt line(2);
  line.linecolour = RGB(200, 0, 0);
  line.linewidthmm = 0.25;
  ld.setStyleOpt(line);
  TmapView wave(120, 100, 0, 0, 1);
  ld.DrawWavyLine(wave.bm.cv(), TRect{10, 20, 110, 80});
  int top = -1, bottom = -1;
  wave.darkRows(top, bottom);
  EXPECT_NEAR(top, 50 - 0.35 * 60, 2);
  EXPECT_NEAR(bottom, 50 + 0.35 * 60, 2);
  TmapView outline(100, 100, 0, 0, 1);
  ld.DrawRect(outline.bm.cv(), TRect{20, 20, 80, 80});
  EXPECT_EQ(outline.colourAt(50, 20), RGB(200, 0, 0));
  EXPECT_EQ(outline.colourAt(20, 50), RGB(200, 0, 0));
  EXPECT_NE(outline.colourAt(50, 50), RGB(200, 0, 0));
  // a line width of 0 millimetres is 0 pixels, and the line is still drawn one pixel wide
  line.linewidthmm = 0;
  ld.setStyleOpt(line);
  EXPECT_EQ(ld.linewidth, 0);
  TmapView hair(100, 100, 0, 0, 1);
  ld.DrawRect(hair.bm.cv(), TRect{20, 20, 80, 80});
  EXPECT_EQ(hair.colourAt(50, 20), RGB(200, 0, 0));
  EXPECT_NE(hair.colourAt(50, 21), RGB(200, 0, 0));
  // a dashed line's pen serves that line only: the canvas's own pen comes back, in the line's
  // colour; a solid line leaves the canvas's pen solid at the line's width
  TmapView pens(100, 100, 0, 0, 1);
  TCanvas& pc = pens.bm.cv();
  pc.pen.width = 3;
  line.linewidthmm = 0.5;
  line.linetype = 21;
  ld.setStyleOpt(line);
  ld.DrawRect(pc, TRect{20, 20, 80, 80});
  int along = 0;
  for (int x = 20; x < 80; ++x) along += pens.colourAt(x, 20) == RGB(200, 0, 0);
  EXPECT_GT(along, 0);
  EXPECT_LT(along, 60);   // dashed: gaps along the edge
  EXPECT_EQ(pc.pen.color, RGB(200, 0, 0));
  EXPECT_EQ(pc.pen.width, 3);
  EXPECT_TRUE(pc.pen.dashes.empty());
  line.linetype = 20;
  ld.setStyleOpt(line);
  ld.DrawRect(pc, TRect{20, 20, 80, 80});
  EXPECT_EQ(pc.pen.width, 2);
  EXPECT_EQ(pc.pen.style, TPenStyle::psSolid);
}
