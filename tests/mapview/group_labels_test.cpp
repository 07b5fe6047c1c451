// Group labels: polygons sharing a caption form one group labelled at the largest member.
#include "mapview/r_labels.h"
#include "mapview_fixture.h"
#include "raster/r_bitmapRaw.h"
#include "vector/r_Dra.h"

class GroupLabelsTest : public MapViewTest {
protected:
  int addSquare(TgobArray& g, int x1, int y1, int size, const std::string& caption) {
    const xyrec a = world(x1, y1 + size), b = world(x1, y1), c = world(x1 + size, y1), d = world(x1 + size, y1 + size);
    const int k = g.add(obPolygon, TpolyXyValues{Txyvalues{a, b, c, d, a}});
    g.getItem(k)->fcaption = caption;
    g.getItem(k)->updateBounds();
    return k;
  }
  // label options as the owner gives them: one line each, its object the option code
  static TStringList optionList(std::initializer_list<int> codes) {
    TStringList l;
    for (int c : codes) l.add(std::to_string(c), reinterpret_cast<void*>(static_cast<intptr_t>(c)));
    return l;
  }
  static TgroupLabel& group(const TgroupLabels& gl, int i) {
    return *static_cast<TgroupLabel*>(gl.captions->objects(i));
  }
  // the panel's live picture, white, as the view's picture and canvas
  Tbm24& whiteViewPicture() {
    Tbm24& bm = panel->liveBm();
    bm.fillWhite();
    view().fbm24 = &bm;
    view().canvas = &bm.dc();
    return bm;
  }
};

TEST_F(GroupLabelsTest, SharedCaptionsMakeOneGroupLabelledAtItsLargestMember) {
  TgobArray g;
  addSquare(g, 20, 20, 30, "A");
  addSquare(g, 200, 100, 80, "A");
  addSquare(g, 100, 200, 40, "B");
  addSquare(g, 300, 20, 20, "a");
  TgroupLabels gl;
  // no label options until the owner gives some: no captions, no groups
  EXPECT_EQ(gl.labelOptions, nullptr);
  gl.setg(&g);
  EXPECT_FALSE(gl.found);
  EXPECT_EQ(gl.captions->count(), 0);
  TStringList options = optionList({1});
  gl.labelOptions = &options;
  gl.setg(&g);
  EXPECT_TRUE(gl.found);
  // "a" is not "A": a group of its own
  ASSERT_EQ(gl.captions->count(), 3);
  EXPECT_EQ((*gl.captions)[0], "A");
  EXPECT_EQ((*gl.captions)[2], "a");
  ASSERT_EQ(group(gl, 0).a.size(), 2u);
  EXPECT_EQ(group(gl, 0).largestIndex, 1);
  EXPECT_NEAR(group(gl, 0).area, 30 * 30 + 80 * 80, 1e-6);
  EXPECT_EQ(group(gl, 2).a.size(), 1u);
  // the circle is drawn at the largest member's label point
  Tbm24& bm = whiteViewPicture();
  gl.Draw(view(), RGB(0, 255, 0), 50);
  Tbgr at;
  bm.getPixel(240, 140 - 12, at);
  EXPECT_NE(at.red, 255);
  // a hidden polygon takes no part; every polygon its own group when duplicates are allowed
  g.getItem(0)->state = 128;
  gl.setg(&g);
  EXPECT_FALSE(gl.found);
  g.getItem(0)->state = 0;
  gl.allowDuplicates = true;
  gl.setg(&g);
  EXPECT_EQ(gl.captions->count(), 4);
  EXPECT_TRUE(gl.found);
}

TEST_F(GroupLabelsTest, AreaTextAndCaptionLines) {
  EXPECT_EQ(TgroupLabels::areaText(12345, false), "1.23");
  EXPECT_EQ(TgroupLabels::areaText(10500, false), "1.05");
  EXPECT_EQ(TgroupLabels::areaText(19999, true), "2.00");
  TgobArray g;
  addSquare(g, 20, 20, 100, "Oak");
  TgroupLabels gl;
  TStringList options = optionList({1, 26});
  gl.labelOptions = &options;
  TStringList* lines = gl.getCaption(*g.getItem(0));
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count(), 2);
  EXPECT_EQ((*lines)[0], "Oak");
  EXPECT_EQ((*lines)[1], std::string("1") + os->decimalseparator + "00 ha");   // the user's separator
  // code 9 asks the data handler for column -16 of the object; a column from 1000 on asks it
  // only while it is bound
  options = optionList({9, 1005});
  std::vector<int> asked;
  gl.onData = [&](TObject*) {
    asked.push_back(gl.pendingCol);
    EXPECT_EQ(gl.pendingGob, g.getItem(0));
    gl.pendingString = "col " + std::to_string(gl.pendingCol);
  };
  lines = gl.getCaption(*g.getItem(0));
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count(), 2);
  EXPECT_EQ((*lines)[0], "col -16");
  EXPECT_EQ((*lines)[1], "col 5");
  EXPECT_EQ(asked, (std::vector<int>{-16, 5}));
  gl.onData = nullptr;
  options = optionList({1005});
  lines = gl.getCaption(*g.getItem(0));
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->count(), 0);
  options.clear();
  EXPECT_EQ(gl.getCaption(*g.getItem(0)), nullptr);
}

TEST_F(GroupLabelsTest, StandAloneCirclesAreWhiteDiscs) {
  TgroupLabels gl;
  Tbm24& bm = panel->liveBm();
  bm.fillAll(Tbgr{0, 0, 0});
  TCanvas& cv = bm.dc();
  cv.font.color = RGB(0, 0, 255);
  gl.DrawCircle(cv, 10, 100, 100, "A");
  gl.DrawSplitCircle(cv, 10, 250, 100, "B", 12345);
  Tbgr c;
  bm.getPixel(100 + 15, 100 + 5, c);
  EXPECT_EQ(c.green, 255);
  bm.getPixel(250 - 15, 100 - 5, c);
  EXPECT_EQ(c.green, 255);
  bm.getPixel(100 + 30, 100, c);
  EXPECT_EQ(c.green, 0);
  // the outline and text take the labels' own font colour, not the canvas's
  gl.fontcolour = RGB(255, 0, 0);
  bm.fillAll(Tbgr{0, 0, 0});
  gl.DrawCircle(cv, 10, 100, 100, "A");
  int red = 0, blue = 0;
  for (int x = 110; x < 126; ++x) {
    bm.getPixel(x, 100, c);
    red += c.red == 255 && c.green == 0 && c.blue == 0;
    blue += c.blue == 255 && c.red == 0 && c.green == 0;
  }
  EXPECT_GT(red, 0);
  EXPECT_EQ(blue, 0);
}

// A split circle's caption too wide for the circle is written smaller, within it.
TEST_F(GroupLabelsTest, ALongCaptionInASplitCircleShrinksIntoIt) {
  TgobArray g;
  addSquare(g, 150, 100, 120, "Ancient semi-natural woodland");
  TgroupLabels gl;
  TStringList options = optionList({1});
  gl.labelOptions = &options;
  gl.setg(&g);
  ASSERT_EQ(gl.captions->count(), 1);
  Tbm24& bm = whiteViewPicture();
  gl.Draw(view(), 5, RGB(0, 255, 0), 100, 3);
  const labelRec& r = group(gl, 0).a[0];
  int32_t xi = 0, yi = 0;
  view().screenXY(r.x, r.y, xi, yi);
  // the disc's radius: where its green ends along the line through its centre
  int radius = 0;
  Tbgr c;
  for (int x = xi; x < bm.width(); ++x) {
    bm.getPixel(x, yi + 2, c);
    if (c.green == 255 && c.red == 0) radius = x - xi;
  }
  ASSERT_GT(radius, 4);
  int dark = 0, reach = 0;
  // the caption's rows, above the line through the centre
  for (int y = std::max(0, yi - radius); y < yi - 3; ++y)
    for (int x = 0; x < bm.width(); ++x) {
      bm.getPixel(x, y, c);
      if (c.red > 100 || c.green > 100) continue;   // not the black of the text or outline
      ++dark;
      reach = std::max(reach, std::abs(x - xi));
    }
  EXPECT_GT(dark, 0);
  // unshrunk, this caption runs several circles wide; shrunk, it reaches the circle's edge
  // (small glyphs run a little wider than their height says)
  EXPECT_LE(reach, radius + radius / 4) << dark;
}

TEST_F(GroupLabelsTest, TheHundredthsOfTheAreaAreWrittenSmallerThanTheWholeHectares) {
  TgroupLabels gl;
  Tbm24& bm = panel->liveBm();
  bm.fillWhite();
  TCanvas& cv = bm.dc();
  cv.font.color = clBlack;
  gl.DrawSplitCircle(cv, 20, 150, 150, "Oak", 11111);   // "1" and ".11"
  // the ink of each glyph under the line, from left to right: its first and last row
  std::vector<std::pair<int, int>> glyphs;
  bool inGlyph = false;
  for (int x = 150 - 36; x <= 150 + 36; ++x) {
    int top = 1000, bottom = -1;
    for (int y = 150 + 4; y <= 150 + 36; ++y) {
      Tbgr c;
      bm.getPixel(x, y, c);
      if (c.green < 100 && (x - 150) * (x - 150) + (y - 150) * (y - 150) < 34 * 34) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (bottom < 0) {
      inGlyph = false;
      continue;
    }
    if (!inGlyph) glyphs.emplace_back(top, bottom);
    glyphs.back().first = std::min(glyphs.back().first, top);
    glyphs.back().second = std::max(glyphs.back().second, bottom);
    inGlyph = true;
  }
  ASSERT_GE(glyphs.size(), 3u);   // "1", the point, "1", "1"
  const int whole = glyphs.front().second - glyphs.front().first;
  const int hundredth = glyphs.back().second - glyphs.back().first;
  EXPECT_NEAR(static_cast<double>(hundredth) / whole, 0.6 / 0.8, 0.12) << whole << " " << hundredth;
}

// Areas, lengths and coordinates in the caption lines: two decimals at 1:1250 or closer, none
// beyond, in the user's decimal separator; barbed arrowheads stand at the arrow's end.
TEST_F(GroupLabelsTest, CaptionNumbersFollowTheScaleAndSeparatorAndArrowsGetTheirHeads) {
  TgobArray g;
  const int k = g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 10.5}, {10, 10.5}, {10, 0}, {0, 0}}});
  Tgob& sq = *g.getItem(k);
  sq.updateBounds();
  TgroupLabels gl;
  TStringList options = optionList({3, 4, 10, 26});
  gl.labelOptions = &options;
  const char keep = os->decimalseparator;
  struct {
    double scale;
    char separator;
    std::vector<std::string> lines;
  } cases[] = {
      {0, '.', {"105.00m²", "41.00m", "5.00m, 5.25m", "0.01 ha"}},   // no scale given: as a large one
      {1000, '.', {"105.00m²", "41.00m", "5.00m, 5.25m", "0.01 ha"}},
      {1250, ',', {"105,00m²", "41,00m", "5,00m, 5,25m", "0,01 ha"}},
      {5000, '.', {"105m²", "41m", "5m, 5m", "0.01 ha"}},
  };
  for (const auto& c : cases) {
    gl.scale = c.scale;
    os->decimalseparator = c.separator;
    sq.seedx = 2147483647;
    TStringList* lines = gl.getCaption(sq);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*lines)[i], c.lines[static_cast<size_t>(i)]) << "scale " << c.scale;
  }
  os->decimalseparator = keep;

  Tbm24& bm = panel->liveBm();
  TCanvas& cv = bm.dc();
  cv.pen = TPen{};
  for (int type : {3, 4}) {
    bm.fillWhite();
    gl.arrowType = type;
    gl.DrawArrow(cv, 20, 100, 100, 200, 100);
    // a barb 20 pixels back from the tip and a third (or fifth) of that to the side
    Tbgr c;
    bm.getPixel(183, 100 + (type == 3 ? 5 : 3), c);
    EXPECT_EQ(c.red, 0) << "type " << type;
    bm.getPixel(183, 100 + 9, c);
    EXPECT_EQ(c.red, 255) << "type " << type;
    // the head turns with the line: pointing down, the barbs stand to either side of it
    bm.fillWhite();
    gl.DrawArrow(cv, 20, 100, 100, 100, 200);
    bm.getPixel(100 - (type == 3 ? 5 : 3), 183, c);
    EXPECT_EQ(c.red, 0) << "type " << type;
    bm.getPixel(100 + 9, 183, c);
    EXPECT_EQ(c.red, 255) << "type " << type;
  }
  // a dot or a ring of half the arrow size at the end for 5 and 6; any other type has no head
  for (int type : {2, 5, 6, 7}) {
    bm.fillWhite();
    gl.arrowType = type;
    gl.DrawArrow(cv, 20, 100, 100, 200, 100);
    Tbgr c;
    bm.getPixel(200, 100 - 10, c);   // the top of a ring of radius 10 round the end
    EXPECT_EQ(c.red == 0, type == 5 || type == 6) << "type " << type;
  }
}

// A label of a type other than 2 or 3 is its circle alone: no caption in it.
TEST_F(GroupLabelsTest, OnlyTypesTwoAndThreeWriteTheCaption) {
  TgobArray g;
  addSquare(g, 150, 100, 120, "WWWW");
  TgroupLabels gl;
  EXPECT_EQ(gl.labelType, 0);
  TStringList options = optionList({1});
  gl.labelOptions = &options;
  gl.setg(&g);
  ASSERT_EQ(gl.captions->count(), 1);
  Tbm24& bm = panel->liveBm();
  view().fbm24 = &bm;
  view().canvas = &bm.dc();
  const labelRec& r = group(gl, 0).a[0];
  int32_t xi = 0, yi = 0;
  view().screenXY(r.x, r.y, xi, yi);
  auto inkInside = [&](int type) {
    bm.fillWhite();
    gl.Draw(view(), 2.5, clWhite, 100, type);
    int ink = 0;
    for (int y = yi - 6; y <= yi + 6; ++y)
      for (int x = xi - 6; x <= xi + 6; ++x) {
        Tbgr c;
        bm.getPixel(x, y, c);
        ink += c.red < 128;
      }
    return ink;
  };
  EXPECT_GT(inkInside(2), 0);
  const int captionHeight = bm.dc().font.height;
  // the circle alone still sets the font for letters of its size, as the typed labels do
  bm.dc().font.height = captionHeight - 7;
  EXPECT_EQ(inkInside(0), 0);
  EXPECT_EQ(bm.dc().font.height, captionHeight);
  EXPECT_EQ(inkInside(5), 0);
}
