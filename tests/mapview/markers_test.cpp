// Range-ring markers: CSV files that keep captions with commas and quotes through any number
// of saves and loads, files that are missing or lack positions, and the ring's size.
#include "mapview/r_markers.h"
#include "mapview_fixture.h"
#include "raster/r_bitmapRaw.h"
#include "vector/r_Dra.h"

#include <fstream>

class MarkersTest : public MapViewTest {};

TEST_F(MarkersTest, CaptionsWithCommasAndQuotesSurviveRepeatedSavesAndLoads) {
  Tmarkers m;
  m.add(300010.25, 600020.5, "Ash, \"old\" wood");
  m.add(300100, 600200, "");
  m.getitem(0)->setcol(0, "2.5");
  m.getitem(0)->setcol(2, "1");
  const std::string f = file("markers.csv");
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(m.saveAs(f));
    ASSERT_TRUE(m.load(f));
  }
  ASSERT_EQ(m.count(), 2);
  EXPECT_EQ(m.getitem(0)->fcaption, "Ash, \"old\" wood");
  EXPECT_EQ(m.getitem(1)->fcaption, "2");
  EXPECT_DOUBLE_EQ(m.getitem(0)->xy[0][0].x, 300010.25);
  EXPECT_DOUBLE_EQ(m.getitem(0)->xy[0][0].y, 600020.5);
  EXPECT_NEAR(m.radiusMetres(0), 2500, 1e-9);
  // only the caption is quoted: the number columns stay as they are stored
  std::ifstream in(f, std::ios::binary);
  std::string header, line;
  std::getline(in, header);
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, line.find("300010.25")), "\"Ash, \"\"old\"\" wood\",");
  EXPECT_EQ(line.find('"', line.find("300010.25")), std::string::npos) << line;
  // and through a drawing file
  ASSERT_TRUE(m.saveAs(file("markers.dra")));
  Tmarkers d;
  ASSERT_TRUE(d.load(file("markers.dra")));
  ASSERT_EQ(d.count(), 2);
  EXPECT_EQ(d.getitem(0)->fcaption, "Ash, \"old\" wood");
  EXPECT_NEAR(d.radiusMetres(0), 2500, 1e-9);
  EXPECT_DOUBLE_EQ(d.getitem(1)->xy[0][0].x, 300100);
  std::vector<std::string> fields;
  size_t pos = 0;
  ASSERT_TRUE(csvRecord("\"a,\"\"b\"\"\",1.5,x\r\nnext", pos, fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"a,\"b\"", "1.5", "x"}));
}

TEST_F(MarkersTest, FilesWithoutPositionsOrMarkersOrAtAllLeaveTheListAsItIs) {
  Tmarkers m;
  m.add(1, 2, "keep");
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"header.csv", "id,x,y,radius\r\n"}, {"nox.csv", "id,y\r\n\"a\",5\r\n"}, {"noy.csv", "name,x\r\nb,5\r\n"}};
  for (const auto& c : cases) {
    std::ofstream(file(c.name), std::ios::binary) << c.text;
    EXPECT_FALSE(m.load(file(c.name))) << c.name;
    ASSERT_EQ(m.count(), 1) << c.name;
    EXPECT_EQ(m.getitem(0)->fcaption, "keep");
  }
  EXPECT_FALSE(m.load(file("missing.csv")));
  EXPECT_EQ(m.count(), 1);
  // nor does a drawing file that cannot be read
  std::ofstream(file("broken.dra"), std::ios::binary) << "not a drawing";
  EXPECT_FALSE(m.load(file("broken.dra")));
  EXPECT_EQ(m.count(), 1);
  Tmarkers empty;
  EXPECT_FALSE(empty.saveAs(file("none.csv")));
  // a row whose position is no number is passed over; the others load
  std::ofstream(file("bad.csv"), std::ios::binary) << "id,x,y\r\na,abc,5\r\nb,10,20\r\nc,30,\r\n";
  ASSERT_TRUE(m.load(file("bad.csv")));
  ASSERT_EQ(m.count(), 1);
  EXPECT_EQ(m.getitem(0)->fcaption, "b");
}

TEST_F(MarkersTest, ARingOfOneKilometreAtTenMetresAPixelIsAHundredPixels) {
  view().setmp(10);
  panel->redraw();
  Tmarkers m;
  const xyrec at = world(200, 150);
  m.add(at.x, at.y, "x");
  m.getitem(0)->setcol(0, "1");
  m.getitem(0)->setcol(2, "1");
  Tbm24& bm = panel->liveBm();
  bm.fillWhite();
  view().fbm24 = &bm;
  m.Draw(view(), 0);
  Tbgr in, out;
  bm.getPixel(200 + 90, 150 + 20, in);
  bm.getPixel(200 + 110, 150 + 20, out);
  EXPECT_LT(in.red, 255);
  EXPECT_EQ(out.red, 255);
  // radius far beyond the bitmap: capped, no crash
  m.getitem(0)->setcol(0, "1e12");
  m.Draw(view(), 0);
  // a ring under half a pixel tints nothing, not even the marker's own pixel (drawn here
  // without a canvas, so that no flag covers it)
  bm.fillWhite();
  m.getitem(0)->setcol(0, "4");
  m.getitem(0)->setcol(2, "0");
  TCanvas* keep = view().canvas;
  view().canvas = nullptr;
  m.Draw(view(), 0);
  view().canvas = keep;
  bm.getPixel(200, 150, in);
  EXPECT_EQ(in.red, 255);
  EXPECT_EQ(in.blue, 255);
}

TEST_F(MarkersTest, JoiningMarkersFollowsTheEdgeTheyShareAndGoesStraightElsewhere) {
  Tmarkers m;
  m.fview = &view();
  view().setmp(1);
  TgobArray live;
  // an L-shaped polygon: the short way between two markers runs round its corner
  live.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}});
  live.getItem(0)->updateBounds();
  m.add(0, 50, "a");
  m.add(50, 100, "b");
  m.add(300, 300, "c");
  Txyvalues xy;
  EXPECT_TRUE(m.toLine(xy, false));   // no list: straight
  EXPECT_EQ(xy.size(), 3u);
  m.live = &live;
  ASSERT_TRUE(m.toLine(xy, false));
  ASSERT_EQ(xy.size(), 4u);
  EXPECT_EQ(xy[1].x, 0);
  EXPECT_EQ(xy[1].y, 100);   // round the corner
  EXPECT_EQ(xy.back().x, 300);
  ASSERT_TRUE(m.toLine(xy, true));
  EXPECT_TRUE(xy.front() == xy.back());
  Tmarkers one;
  EXPECT_FALSE(one.toLine(xy, false));

  // a ring whose last stretch follows an edge ends on the first point itself: the last point
  // takes the first one's place, nothing is added
  Tmarkers r;
  r.fview = &view();
  r.live = &live;
  r.add(1, 50, "off the edge");
  r.add(300, 300, "far");
  r.add(50, 1, "by the bottom");
  ASSERT_TRUE(r.toLine(xy, true));
  ASSERT_EQ(xy.size(), 6u);
  EXPECT_TRUE(xy[4] == (xyrec{0, 0}));   // round the corner
  EXPECT_TRUE(xy.back() == (xyrec{1, 50}));
}

TEST_F(MarkersTest, TheFlagStandsByItsJustificationAndTheRadiusIsWrittenHalfWayOut) {
  view().setmp(10);
  panel->redraw();
  Tbm24& bm = panel->liveBm();
  view().fbm24 = &bm;
  view().canvas = &bm.dc();
  const int xi = 200, yi = 200;
  const xyrec at = world(xi, yi);
  // the box of the pixels of one colour
  auto boxOf = [&](auto is) {
    TRect r{10000, 10000, -1, -1};
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) {
        Tbgr c;
        bm.getPixel(x, y, c);
        if (!is(c)) continue;
        r.left = std::min(r.left, x), r.right = std::max(r.right, x);
        r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
      }
    return r;
  };
  auto green = [](const Tbgr& c) { return c.green == 255 && c.red == 0 && c.blue == 0; };
  const struct {
    int justify;
    int side;   // the box right of the anchor, left of it, or centred on it
  } cases[] = {{0, 1}, {2, -1}, {6, 0}};
  for (const auto& k : cases) {
    Tmarkers m;
    m.add(at.x, at.y, "Old oak");
    m.getitem(0)->setHjustify(k.justify);
    m.getitem(0)->setcol(1, std::to_string(RGB(0, 255, 0)));
    bm.fillWhite();
    m.Draw(view(), 0);
    const TRect box = boxOf(green);
    ASSERT_GE(box.right, box.left) << k.justify;
    EXPECT_LT(box.bottom, yi) << k.justify;
    if (k.side > 0) EXPECT_GE(box.left, xi - 1) << k.justify;
    else if (k.side < 0) EXPECT_LE(box.right, xi + 1) << k.justify;
    else EXPECT_LE(std::abs(box.left + box.right - 2 * xi), 3) << k.justify;
  }
  // a ring of 500 m is 50 pixels: its text centred 25 pixels right of the marker, on its row
  Tmarkers m;
  m.add(at.x, at.y, "");
  m.getitem(0)->setcol(0, "500");
  bm.fillWhite();
  m.Draw(view(), 0);
  const TRect text = boxOf([](const Tbgr& c) { return c.blue > 200 && c.red < 100 && c.green < 100; });
  ASSERT_GE(text.right, text.left);
  EXPECT_LE(std::abs(text.left + text.right - 2 * (xi + 25)), 3);
  EXPECT_LE(std::abs(text.top + text.bottom - 2 * yi), 3);
  // a ring of 2 m is less than a pixel: no ring, but its text, centred on the marker
  m.getitem(0)->setcol(0, "2");
  m.getitem(0)->setcol(1, std::to_string(RGB(0, 255, 0)));
  bm.fillWhite();
  m.Draw(view(), 0);
  const TRect small = boxOf([](const Tbgr& c) { return c.blue > 200 && c.red < 100 && c.green < 100; });
  ASSERT_GE(small.right, small.left);
  EXPECT_LE(std::abs(small.left + small.right - 2 * xi), 3);
}

// The whole list draws the markers in the view only, remembers the view for hit tests, and a
// marker deleted is no longer hit.
TEST_F(MarkersTest, TheListDrawsWhatIsInViewAndHitsWithinTheSnapDistance) {
  Tmarkers m;
  EXPECT_EQ(m.hit(0, 0), -1) << "an empty list";
  const xyrec in = world(200, 150), away = world(-500, 150);
  m.add(in.x, in.y, "in");
  m.add(away.x, away.y, "away");
  Tbm24& bm = panel->liveBm();
  bm.fillWhite();
  view().fbm24 = &bm;
  view().canvas = &bm.cv();
  m.Draw(view());
  // the bitmap's rows as the list drew into them
  EXPECT_EQ(m.pt0, bm.rowPt(0));
  EXPECT_EQ(m.rowL, bm.rowLength());
  int inked = 0;
  for (int y = 100; y < 160; ++y)
    for (int x = 170; x < 230; ++x) {
      Tbgr c;
      bm.getPixel(x, y, c);
      inked += c.red != 255 || c.green != 255 || c.blue != 255;
    }
  EXPECT_GT(inked, 50) << "the flag of the marker in view";
  const xyrec near = world(201, 151), far = world(230, 150);
  EXPECT_EQ(m.hit(near.x, near.y), 0);
  EXPECT_EQ(m.hit(far.x, far.y), -1);
  m.Delete(0);
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(m.hit(near.x, near.y), -1);
  m.visible = false;
  bm.fillWhite();
  m.add(in.x, in.y, "again");
  m.Draw(view());
  Tbgr c;
  bm.getPixel(200, 150, c);
  EXPECT_EQ(c.red, 255) << "a hidden list draws nothing";
}
