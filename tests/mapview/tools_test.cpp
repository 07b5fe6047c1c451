// The dispatcher and the polygon tool driven through the view: clicks, closing, pencil and
// collect modes, guides, keys, the arc's precedence, the Home key and the flash square.
#include "geometry/r_base_hits.h"
#include "storage/r_settings.h"
#include "tools_fixture.h"

#include <array>
#include <cmath>

namespace {
double shoelaceHa(const Txyvalues& ring) {
  // about the first vertex, so that national-grid products do not cancel
  double s = 0;
  const double x0 = ring[0].x, y0 = ring[0].y;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    s += (ring[i].x - x0) * (ring[i + 1].y - y0) - (ring[i + 1].x - x0) * (ring[i].y - y0);
  return std::fabs(s) / 2 / 10000;
}
}  // namespace

TEST_F(ToolsTest, ClickedVerticesBecomeACompartment) {
  panel->setTool(6);
  const TPoint clicks[] = {{50, 50}, {350, 60}, {320, 260}, {70, 240}};
  Txyvalues expected;
  for (TPoint p : clicks) {
    move(p.x, p.y);
    click(p.x, p.y);
    expected.push_back(worldOf(p));
  }
  // a click on the last vertex adds nothing
  click(70, 240);
  EXPECT_EQ(poly().xy.size(), 4u);
  const double obx = arc().obx;
  rightClick(200, 150);
  expected.push_back(expected.front());
  ASSERT_EQ(woodland->fg->count(), 1);
  ASSERT_EQ(woodland->getCount(), 1);
  Tgob& g = *woodland->fg->getItem(0);
  ASSERT_EQ(g.xy.size(), 1u);
  ASSERT_EQ(g.xy[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g.xy[0][i].x, expected[i].x) << i;
    EXPECT_EQ(g.xy[0][i].y, expected[i].y) << i;
  }
  EXPECT_EQ(g.fobtype, obPolygon);
  EXPECT_NE(g.uid, 0u);
  EXPECT_NEAR(woodland->getComp(0)->hectares, shoelaceHa(expected), 1e-9);
  EXPECT_EQ(liveChanges, 1);
  EXPECT_EQ(events->changeList->count(), 0);
  EXPECT_TRUE(poly().xy.empty());
  EXPECT_EQ(arc().obx, obx);   // the right click finished the polygon and left the observer
}

TEST_F(ToolsTest, ShortRingsAreDiscardedAndARightClickThenPlacesTheObserver) {
  panel->setTool(6);
  click(50, 50);
  click(150, 60);
  rightClick(200, 150);
  EXPECT_EQ(woodland->fg->count(), 0);
  EXPECT_EQ(liveChanges, 0);
  EXPECT_TRUE(poly().xy.empty());
  EXPECT_EQ(arc().obx, 0);
  // with no vertices the arc takes the right click: observer there, looking at the centre
  rightClick(100, 150);
  const xyrec at = worldOf(TPoint{100, 150});
  EXPECT_DOUBLE_EQ(arc().obx, at.x);
  EXPECT_DOUBLE_EQ(arc().oby, at.y);
  EXPECT_NEAR(arc().bearing, 90, 1e-9);
  EXPECT_EQ(woodland->fg->count(), 0);
}

TEST_F(ToolsTest, WithNoToolALeftClickDoesNothingAndARightClickStillPlacesTheObserver) {
  panel->setTool(2);
  click(50, 50);
  click(150, 60);
  click(150, 160);
  EXPECT_TRUE(poly().xy.empty());
  rightClick(300, 150);
  EXPECT_DOUBLE_EQ(arc().obx, worldOf(TPoint{300, 150}).x);
  EXPECT_NEAR(arc().bearing, 270, 1e-9);
  // the observer is in view now: no request to locate it
  EXPECT_EQ(panel->statusStr(), "");
}

TEST_F(ToolsTest, AClickNearTheFirstVertexClosesTheRingOnIt) {
  panel->setTool(6);
  const TPoint clicks[] = {{60, 60}, {300, 70}, {250, 250}};
  for (TPoint p : clicks) click(p.x, p.y);
  const xyrec first = worldOf(clicks[0]);
  // 3 pixels off on both axes: within 3.5
  move(63, 57);
  click(63, 57);
  ASSERT_EQ(woodland->fg->count(), 1);
  const Txyvalues& ring = woodland->fg->getItem(0)->xy[0];
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.back().x, first.x);
  EXPECT_EQ(ring.back().y, first.y);
  EXPECT_EQ(ring[2].x, worldOf(clicks[2]).x);
}

TEST_F(ToolsTest, KeysTakeBackVertices) {
  panel->setTool(6);
  move(10, 10);
  keyUp(VK_BACK);   // nothing to take back
  EXPECT_TRUE(poly().xy.empty());
  for (int i = 0; i < 4; ++i) click(50 + 40 * i, 50 + 30 * (i % 2));
  keyUp(VK_BACK);
  EXPECT_EQ(poly().xy.size(), 3u);
  EXPECT_EQ(poly().xy.back().x, worldOf(TPoint{130, 50}).x);
  keyUp(VK_DELETE);
  EXPECT_EQ(poly().xy.size(), 2u);
  keyUp(VK_ESCAPE);
  EXPECT_TRUE(poly().xy.empty());
}

TEST_F(ToolsTest, TheHomeKeyRecentresOnThePointerWhateverTheTool) {
  for (int tool : {6, 2}) {
    panel->setTool(tool);
    int changed = 0, draws = 0;
    events->onChanged = [&](Tview*) { ++changed; };
    events->onDraw = [&](Tview*) { ++draws; };
    if (tool == 6) click(20, 20);
    move(300, 100);
    const xyrec p = worldOf(TPoint{300, 100});
    keyUp(VK_HOME);
    EXPECT_DOUBLE_EQ(view().centrex, p.x);
    EXPECT_DOUBLE_EQ(view().centrey, p.y);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(draws, 1);
    if (tool == 6) { EXPECT_EQ(poly().xy.size(), 1u); }
    keyUp(VK_ESCAPE);
  }
}

TEST_F(ToolsTest, AClickLandsExactlyOnACompartmentVertexOnceTheSnapHasFired) {
  // a vertex between pixels: the pointer can only come near it
  const xyrec v = worldOf(TPoint{150, 100});
  const Txyvalues ring = {{v.x + 0.4, v.y + 0.3}, {v.x + 80.4, v.y + 0.3}, {v.x + 80.4, v.y - 60.7},
                          {v.x + 0.4, v.y + 0.3}};
  addCompartment(ring);
  panel->setTool(6);
  click(60, 60);
  move(150, 100);
  EXPECT_TRUE(poly().snapped);
  ASSERT_TRUE(snapSettled());
  EXPECT_EQ(view().worldx, ring[0].x);
  EXPECT_EQ(view().worldy, ring[0].y);
  // the pointer is there already: pressed without moving
  press(150, 100);
  release(150, 100);
  ASSERT_EQ(poly().xy.size(), 2u);
  EXPECT_EQ(poly().xy[1].x, ring[0].x);
  EXPECT_EQ(poly().xy[1].y, ring[0].y);
  EXPECT_TRUE(events->flashing);

  // an edge point: the click lands on the edge
  move(190, 101);
  ASSERT_TRUE(snapSettled());
  EXPECT_EQ(view().worldy, ring[0].y);
  EXPECT_NEAR(view().worldx, worldOf(TPoint{190, 101}).x, 1.5);

  // finishing on the edge: the new compartment is stored and the edge marker, drawn around the
  // snap point with a red border 4 pixels out, still shows where the pointer rests
  click(190, 101);
  rightClick(190, 101);
  ASSERT_EQ(woodland->getCount(), 2);
  panel->refresh();
  const TPoint m = pixelOf(view().worldx, view().worldy);
  uint8_t r = 0, g = 0, b = 0;
  panel->topBm().getPixel(m.x + 4, m.y - 4, r, g, b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(ToolsTest, PencilAndCollectModesAddPointsWhileMoving) {
  const xyrec o = worldOf(TPoint{200, 150});
  const Txyvalues ring = {{o.x, o.y}, {o.x + 60, o.y}, {o.x + 60, o.y - 60}, {o.x, o.y - 60}, {o.x, o.y}};
  addCompartment(ring);
  panel->setTool(6);
  click(100, 150);
  // pencil: only once 6 pixels from the last vertex
  move(104, 150, MK_SHIFT);
  EXPECT_EQ(poly().xy.size(), 1u);
  EXPECT_TRUE(poly().pencil);
  move(106, 150, MK_SHIFT);
  EXPECT_EQ(poly().xy.size(), 2u);
  // passing over a compartment vertex adds it exactly
  move(200, 151, MK_SHIFT);
  EXPECT_EQ(poly().xy.back().x, o.x);
  EXPECT_EQ(poly().xy.back().y, o.y);
  // along the edge and off it: the point where the pointer left the edge
  move(230, 150, MK_SHIFT);
  const size_t before = poly().xy.size();
  move(230, 130, MK_SHIFT);
  ASSERT_GT(poly().xy.size(), before);
  EXPECT_EQ(poly().xy[before].y, o.y);
  EXPECT_NEAR(poly().xy[before].x, o.x + 30, 1e-9);
  keyUp(VK_ESCAPE);

  // collect: only vertices within 6 pixels
  click(100, 250);
  move(150, 200, MK_CONTROL);
  EXPECT_EQ(poly().xy.size(), 1u);
  EXPECT_TRUE(poly().autosnap);
  move(255, 154, MK_CONTROL);   // 5 pixels from a corner
  ASSERT_EQ(poly().xy.size(), 2u);
  EXPECT_EQ(poly().xy[1].x, o.x + 60);
  EXPECT_EQ(poly().xy[1].y, o.y);
  move(230, 155, MK_CONTROL);   // near an edge only
  EXPECT_EQ(poly().xy.size(), 2u);
  keyUp(VK_ESCAPE);

  // collecting the first vertex again before a triangle exists goes on drawing: closing there
  // would throw the drawing away as too small
  click(200, 150);
  move(255, 154, MK_CONTROL);
  move(201, 151, MK_CONTROL);
  EXPECT_EQ(poly().xy.size(), 3u);
  EXPECT_FALSE(poly().closed);
}

TEST_F(ToolsTest, GuidesSnapTheNextVertexOntoThePerpendicular) {
  // the program's settings of this test's own folders
  TsettingsDB& settings = r_settings::settings();
  settings.db = std::make_unique<TliteDB>();
  settings.db->setfile(file("program.db"));
  settings.init(*settings.db);
  settings.writeBool("tools", "polygon guides", true);
  panel->setTool(6);
  click(100, 200);
  click(250, 200);
  panel->refresh();   // the guides are laid out with the overlay
  EXPECT_TRUE(poly().withGuides);
  ASSERT_EQ(poly().guideA.size(), 2u);
  const double lx = worldOf(TPoint{250, 200}).x;
  move(251, 120);
  EXPECT_TRUE(poly().guideHit);
  ASSERT_TRUE(snapSettled());
  EXPECT_NEAR(view().worldx, lx, 1e-9);
  press(251, 120);
  release(251, 120);
  ASSERT_EQ(poly().xy.size(), 3u);
  EXPECT_NEAR(poly().xy[2].x, lx, 1e-9);

  // a fresh drawing whose last vertex lies level with the first: a pointer just above the last
  // vertex lies on the perpendicular guide at that vertex itself, and the first vertex lies on
  // the line across the band there: the pointer is snapped onto the guide at that vertex
  keyUp(VK_ESCAPE);
  for (TPoint p : {TPoint{100, 100}, TPoint{200, 200}, TPoint{200, 100}}) click(p.x, p.y);
  panel->refresh();
  move(200, 99);
  panel->refresh();
  ASSERT_TRUE(snapSettled());
  EXPECT_NEAR(view().worldx, worldOf(TPoint{200, 100}).x, 1e-6);
  EXPECT_NEAR(view().worldy, worldOf(TPoint{200, 100}).y, 1e-6);

  // where a compartment's edge and a guide both lie within reach, the guide is looked at after
  // the edge and its snap replaces the edge's
  keyUp(VK_ESCAPE);
  ASSERT_TRUE(waitFor([this] { return poly().xy.empty(); }));
  Txyvalues square;
  for (TPoint p : {TPoint{300, 50}, TPoint{400, 50}, TPoint{400, 150}, TPoint{300, 150}, TPoint{300, 50}})
    square.push_back(worldOf(p));
  addCompartment(square);
  click(150, 240);
  click(150, 120);
  ASSERT_EQ(poly().xy.size(), 2u);
  panel->refresh();
  move(301, 121);
  EXPECT_TRUE(poly().guideHit);
  ASSERT_TRUE(snapSettled());
  EXPECT_NEAR(view().worldx, worldOf(TPoint{301, 120}).x, 1e-6);
  EXPECT_NEAR(view().worldy, worldOf(TPoint{301, 120}).y, 1e-6);
}

TEST_F(ToolsTest, FarAwayClicksStillMakeACompartment) {
  view().centrex = 1e9;
  view().centrey = 1e9;
  panel->setTool(6);
  Txyvalues ring;
  for (TPoint p : {TPoint{50, 50}, TPoint{300, 50}, TPoint{200, 250}}) {
    click(p.x, p.y);
    ring.push_back(worldOf(p));
  }
  rightClick(10, 10);
  ring.push_back(ring.front());
  ASSERT_EQ(woodland->getCount(), 1);
  EXPECT_NEAR(woodland->getComp(0)->hectares, shoelaceHa(ring), 1e-9);
}

TEST_F(ToolsTest, WhileThePointerRestsOnAnArcHandleNoToolSeesTheEvent) {
  panel->setTool(6);
  arc().obx = cx;
  arc().oby = cy;
  arc().bearing = 0;
  panel->refresh();
  const TPoint ob = arc().arc->controlPts[0];
  EXPECT_EQ(ob, (TPoint{200, 150}));
  int hits = 0;
  arc().onHit = [&](TObject*) { ++hits; };
  move(ob.x + 2, ob.y + 1);
  EXPECT_EQ(panel->tool(), handTool);
  EXPECT_EQ(panel->cursor(), crHandPoint);
  EXPECT_EQ(hits, 1);
  int changes = 0;
  bool draggingSeen = false;
  arc().onViewChanged = [&](TObject*) {
    ++changes;
    draggingSeen = draggingSeen || arc().dragging;
  };
  press(ob.x + 2, ob.y + 1);
  EXPECT_FALSE(panel->dragging);   // no pan starts
  move(ob.x + 40, ob.y + 1);
  release(ob.x + 40, ob.y + 1);
  EXPECT_TRUE(poly().xy.empty());
  EXPECT_DOUBLE_EQ(arc().obx, worldOf(TPoint{ob.x + 40, ob.y + 1}).x);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(draggingSeen);
  EXPECT_FALSE(arc().dragging);
  // off the handles the tool's cursor comes back
  move(20, 20);
  EXPECT_EQ(panel->tool(), 6);
  click(20, 20);
  EXPECT_EQ(poly().xy.size(), 1u);
}

TEST_F(ToolsTest, TheFlashSquareShowsUntilItsTimerFires) {
  auto red = [&](TPoint p) {
    uint8_t r, g, b;
    panel->topBm().getPixel(p.x, p.y, r, g, b);
    return r == 255 && g == 0 && b == 0;
  };
  view().worldx = worldOf(TPoint{60, 60}).x;
  view().worldy = worldOf(TPoint{60, 60}).y;
  events->flash();
  panel->refresh();
  EXPECT_TRUE(red(TPoint{60, 60}));
  view().worldx = worldOf(TPoint{120, 90}).x;
  view().worldy = worldOf(TPoint{120, 90}).y;
  events->flash();   // moves it and starts again
  panel->refresh();
  EXPECT_FALSE(red(TPoint{60, 60}));
  EXPECT_TRUE(red(TPoint{120, 90}));
  ASSERT_TRUE(waitFor([&] { return !events->flashing; }));
  EXPECT_FALSE(red(TPoint{120, 90}));
}

TEST_F(ToolsTest, AResizeReachesNoToolAndKeysWithNoToolDoNothing) {
  panel->setTool(6);
  click(50, 50);
  panel->setBounds(10, 10, 300, 200);
  waitFor([&] { return panel->topBm().width() == 300; });
  EXPECT_EQ(poly().xy.size(), 1u);
  EXPECT_EQ(events->Event == mvResized || events->Event == mvMove || events->Event == mvZoomed, true);
  panel->setTool(99);
  move(40, 40);
  keyUp(VK_BACK);
  keyUp('A');
  EXPECT_EQ(poly().xy.size(), 1u);
}

TEST_F(ToolsTest, ANeighbouringCornerNextToTheFirstVertexDoesNotEndAFreshDrawing) {
  // two compartments whose corners lie 2 metres apart: B to the south-east, A to the north-west
  const xyrec a = worldOf(TPoint{200, 150});
  const xyrec b{a.x + 2, a.y - 1};
  addCompartment({{b.x, b.y}, {b.x + 60, b.y}, {b.x + 60, b.y - 60}, {b.x, b.y - 60}, {b.x, b.y}});
  addCompartment({{a.x, a.y}, {a.x, a.y + 60}, {a.x - 60, a.y + 60}, {a.x - 60, a.y}, {a.x, a.y}});
  panel->setTool(6);
  move(199, 149);
  ASSERT_TRUE(snapSettled());
  press(199, 149);
  release(199, 149);
  ASSERT_EQ(poly().xy.size(), 1u);
  EXPECT_EQ(poly().xy[0].x, a.x);
  // collecting B's corner, within 3.5 pixels of the first vertex, adds it and goes on
  move(206, 153, MK_CONTROL);
  ASSERT_EQ(poly().xy.size(), 2u);
  EXPECT_EQ(poly().xy[1].x, b.x);
  EXPECT_EQ(poly().xy[1].y, b.y);
  EXPECT_EQ(woodland->getCount(), 2);
}
