// The brush tools driven through the view: stamps, strokes, clip modes, the options kept
// per brush, and the cursor.
#include "../topology/topology_support.h"
#include "mapview/r_PolyClip2.h"
#include "raster/r_BitBase.h"
#include "raster/r_bitmapRaw.h"
#include "storage/r_settings.h"
#include "tools_fixture.h"
#include "vector/r_backUpDb.h"

#include <cmath>
#include <stdexcept>

class BrushTest : public ToolsTest {
protected:
  void SetUp() override {
    ToolsTest::SetUp();
    events->backUp = woodland->backUp.get();
    // the program's settings of this test's own folders
    TsettingsDB& settings = r_settings::settings();
    settings.db = std::make_unique<TliteDB>();
    settings.db->setfile(file("program.db"));
    settings.init(*settings.db);
  }
  Txyvalues pixelRect(int x1, int y1, int x2, int y2) {
    return Txyvalues{worldOf({x1, y2}), worldOf({x1, y1}), worldOf({x2, y1}), worldOf({x2, y2}), worldOf({x1, y2})};
  }
  void stroke(const std::vector<TPoint>& pts) {
    move(pts[0].x, pts[0].y);
    press(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) move(pts[i].x, pts[i].y);
    release(pts.back().x, pts.back().y);
  }
  double total() {
    double a = 0;
    for (int i = 0; i < woodland->fg->count(); ++i) a += polyArea(woodland->fg->getItem(i)->xy);
    return a;
  }
  TbrushTool& brush() { return *events->brushTool; }
};

TEST_F(BrushTest, AClickStampsOnceAndAFastDragPaintsAContinuousBand) {
  panel->setTool(61);
  click(200, 150);
  ASSERT_EQ(woodland->fg->count(), 1);
  const double stamp = total();
  EXPECT_NEAR(stamp, M_PI * 15 * 15, 0.15 * M_PI * 15 * 15);
  // moves 40 pixels apart still give one polygon
  stroke({{60, 60}, {100, 60}, {140, 60}, {180, 60}});
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_NEAR(polyArea(woodland->fg->getItem(1)->xy), 120 * 30 + stamp, 0.15 * 120 * 30);
}

TEST_F(BrushTest, EraseTakesAStripOutAndOneUndoPutsItBack) {
  addCompartment(pixelRect(100, 100, 300, 200));
  const TpolyXyValues before = woodland->fg->getItem(0)->xy;
  panel->setTool(62);
  stroke({{200, 70}, {200, 110}, {200, 150}, {200, 190}, {200, 230}});
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_NEAR(total(), 200 * 100 - 30 * 100, 0.1 * 30 * 100);
  woodland->backUp->undo();
  ASSERT_EQ(woodland->fg->count(), 1);
  EXPECT_EQ(woodland->fg->getItem(0)->xy, before);
}

// A project that failed to load keeps a woodland made over no database, which has no list;
// the map page binds it all the same. Strokes of every brush there change nothing and fail
// nowhere, and the woodland bound again afterwards is painted as before.
TEST_F(BrushTest, StrokesOverAWoodlandThatFailedToLoadPaintNothing) {
  Twoodland failed(nullptr);
  ASSERT_EQ(failed.fg, nullptr);
  events->setG(failed.fg);
  events->backUp = failed.backUp.get();
  catchFailures();
  for (int tool : {61, 62, 63}) {
    panel->setTool(tool);
    stroke({{60, 60}, {100, 60}, {140, 60}});
  }
  EXPECT_TRUE(failures.empty()) << failures[0];
  EXPECT_EQ(liveChanges, 0);
  events->setG(woodland->fg);
  events->backUp = woodland->backUp.get();
  panel->setTool(61);
  click(200, 150);
  EXPECT_EQ(woodland->fg->count(), 1);
}

TEST_F(BrushTest, AStrokeLeavesNoProcedureOpenAndAFailureNamesTheStepItReached) {
  addCompartment(pixelRect(100, 100, 300, 200));
  catchFailures();
  panel->setTool(62);
  stroke({{150, 70}, {150, 150}, {150, 230}});
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_EQ(openProcedures(), 0);
  events->onLiveChanged = [](TObject*) { throw std::runtime_error("journal full"); };
  panel->setTool(63);
  stroke({{250, 70}, {250, 150}});
  ASSERT_EQ(failures.size(), 1u);
  // the erase's own procedure has closed: the stroke's step is told under its own name
  EXPECT_EQ(failures[0], "TbrushTool.finish [[d].d");
}

TEST_F(BrushTest, ClipModesOfTheAddBrush) {
  addCompartment(pixelRect(100, 100, 200, 200));
  woodland->fg->getItem(0)->fcaption = "larch";
  const double area0 = total();
  panel->setTool(61);
  // inside one polygon: only the part inside it, as a compartment of its kind
  brush().clipType = 1;
  click(195, 150);
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_NEAR(total(), area0, 1e-6);
  EXPECT_EQ(woodland->fg->getItem(1)->fcaption, "larch");
  // the live redraw after the stroke drew the woodland's mask at the view's size, although
  // the view took its size before the brush was bound to it
  ASSERT_EQ(brush().mono2->width(), panel->width());
  EXPECT_TRUE(brush().mono2->isWhite(150, 150));
  EXPECT_FALSE(brush().mono2->isWhite(50, 50));
  // outside every polygon: the woodland adds the outside part, the compartments stay
  brush().clipType = 3;
  const double inside = polyArea(woodland->fg->getItem(1)->xy);
  click(100, 120);
  ASSERT_EQ(woodland->fg->count(), 3);
  EXPECT_NEAR(polyArea(woodland->fg->getItem(1)->xy), inside, 1e-9);
  EXPECT_GT(total(), area0 + 200);
  EXPECT_LT(total(), area0 + M_PI * 15 * 15 * 0.7);
  // inside all polygons: nothing is added outside them
  brush().clipType = 2;
  const int before = woodland->fg->count();
  click(350, 250);
  EXPECT_EQ(woodland->fg->count(), before);
  brush().clipType = 0;
}

TEST_F(BrushTest, AStrokeOffTheViewIsCutAtItsEdgeAndSizeZeroPaintsNothingBroken) {
  panel->setTool(61);
  stroke({{380, 150}, {399, 150}});
  move(450, 150);
  release(450, 150);
  for (int i = 0; i < woodland->fg->count(); ++i) {
    const Tgob& g = *woodland->fg->getItem(i);
    EXPECT_LE(g.x2, worldOf({400, 150}).x + 1);
  }
  // a stamp of a few pixels encloses nothing once tidied: no polygon of no area is added
  const int count = woodland->fg->count();
  for (int size : {0, 1, 2, 3, 4}) {
    brush().size = size;
    click(100, 100);
    for (int i = 0; i < woodland->fg->count(); ++i)
      for (const Txyvalues& ring : woodland->fg->getItem(i)->xy) EXPECT_GE(ring.size(), 4u) << size;
  }
  EXPECT_EQ(woodland->fg->count(), count);
  brush().size = 30;
}

// The erase brush clips to the polygon its stroke started in whenever it found one there,
// even when the clip option is switched off before the button comes up.
TEST_F(BrushTest, EraseKeepsToThePolygonItStartedIn) {
  addCompartment(pixelRect(100, 100, 190, 200));
  addCompartment(pixelRect(210, 100, 300, 200));
  const double right = polyArea(woodland->fg->getItem(1)->xy);
  panel->setTool(62);
  brush().clipType = 1;
  move(150, 150);
  press(150, 150);
  brush().clipType = 0;
  for (int x = 170; x <= 250; x += 20) move(x, 150);
  release(250, 150);
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_LT(polyArea(woodland->fg->getItem(0)->xy), 90 * 100 - 1000);
  EXPECT_NEAR(polyArea(woodland->fg->getItem(1)->xy), right, 1e-6);
}

TEST_F(BrushTest, AClickWithATriangleBrushPaintsTheWholeTriangle) {
  panel->setTool(61);
  brush().shape = brushTriangleUp;
  click(200, 150);
  ASSERT_EQ(woodland->fg->count(), 1);
  const Tgob& g = *woodland->fg->getItem(0);
  const double pixel = std::fabs(worldOf({0, 0}).x - worldOf({1, 0}).x);
  // size 30: the tip 20 pixels above the click and the base 10 below, past the 15 of half
  // the size
  EXPECT_NEAR((g.y2 - g.y1) / pixel, 30, 2);
  EXPECT_NEAR(g.y2, worldOf({200, 130}).y, 2 * pixel);
  brush().shape = brushCircle;
}

TEST_F(BrushTest, EachBrushKeepsItsOwnOptions) {
  panel->setTool(61);
  move(100, 100);
  brush().size = 44;
  brush().shape = 3;
  panel->setTool(62);
  move(101, 100);
  EXPECT_EQ(brush().size, 30);
  EXPECT_EQ(brush().shape, 0);
  panel->setTool(61);
  move(102, 100);
  EXPECT_EQ(brush().size, 44);
  EXPECT_EQ(brush().shape, 3);
  EXPECT_EQ(r_settings::settings().readInt("tools", "add brush size", 0), 44);
  // every event reads the options back: a value stored meanwhile is taken at the next event
  r_settings::settings().writeInt("tools", "add brush size", 50);
  move(103, 100);
  EXPECT_EQ(brush().size, 50);
}

TEST_F(BrushTest, TheCursorOfSize30IsDrawnIn39Pixels) {
  TcursorDraw cd;
  Tbm24 bm;
  bm.setsize(100, 100);
  bm.fillWhite();
  cd.Draw(bm, 50, 50, 30, 3);
  EXPECT_EQ(cd.w, 39);
  Tbgr c;
  bm.getPixel(50, 50, c);
  EXPECT_LT(c.green, 255);
  bm.getPixel(10, 10, c);
  EXPECT_EQ(c.green, 255);
  // a brush of size 0 has a cursor square of 0 pixels: nothing is drawn
  bm.fillWhite();
  cd.Draw(bm, 50, 50, 0, 0);
  EXPECT_EQ(cd.w, 0);
  for (int y = 45; y <= 55; ++y)
    for (int x = 45; x <= 55; ++x) {
      bm.getPixel(x, y, c);
      EXPECT_EQ(c.green, 255) << x << "," << y;
    }
}
