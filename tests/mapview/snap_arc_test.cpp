// Snapping (range, the delayed snap, markers, snap layers) and the viewpoint arc (drag
// rules, overlapping handles, right click, drawing).
#include "geometry/r_base_hits.h"
#include "terrain3d/r_rgnBase.h"
#include "tools_fixture.h"

#include <cmath>

namespace {
Tbgr pixelAt(Tbm24& bm, int x, int y) {
  Tbgr c;
  bm.getPixel(x, y, c);
  return c;
}
}  // namespace

TEST_F(ToolsTest, APointIsWithinSnapRangeByThreeAndAHalfPixelsOnBothAxes) {
  view().worldx = cx;
  view().worldy = cy;
  struct Case {
    double dx, dy;
    bool within;
  };
  for (Case c : {Case{3.5, 3, true}, Case{-3, -3.5, true}, Case{3.6, 0, false}, Case{0, -3.6, false},
                 Case{0, 0, true}}) {
    EXPECT_EQ(canSnap(cx + c.dx, cy + c.dy), c.within) << c.dx << " " << c.dy;
    double nx = cx, ny = cy;
    EXPECT_EQ(snapTo(nx, ny, cx + c.dx, cy + c.dy), c.within);
    EXPECT_EQ(nx == cx + c.dx && ny == cy + c.dy, c.within);
  }
  // the range follows the view's metres per pixel
  view().setmp(2);
  EXPECT_TRUE(canSnap(cx + 7, cy));
  EXPECT_FALSE(canSnap(cx + 7.2, cy));
}

TEST_F(ToolsTest, OnlyTheLastOfABurstOfSnapsIsCarriedOut) {
  view().worldx = cx;
  view().worldy = cy;
  int first = 0, second = 0;
  EXPECT_TRUE(snapTo(cx + 1, cy + 1, [&](TObject*) { ++first; }));
  EXPECT_TRUE(snapTo(cx + 2, cy - 1, [&](TObject*) { ++second; }));
  EXPECT_FALSE(snapTo(cx + 9, cy));   // out of range: nothing pending
  EXPECT_EQ(snapping::delayedSnap, nullptr);
  EXPECT_TRUE(snapTo(cx + 2, cy - 1, [&](TObject*) { ++second; }));
  ASSERT_TRUE(snapSettled());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(view().worldx, cx + 2);
  EXPECT_EQ(view().worldy, cy - 1);

  // the pointer moved away before the 50 ms were over: no snap, no call
  EXPECT_TRUE(snapTo(cx + 3, cy, [&](TObject*) { ++second; }));
  view().worldx = cx - 2;
  ASSERT_TRUE(snapSettled());
  EXPECT_EQ(second, 1);
  EXPECT_EQ(view().worldx, cx - 2);

  // without a snap window the pointer is left alone
  TWinControl* window = snapping::snapWindow;
  snapping::snapWindow = nullptr;
  view().worldx = cx;
  EXPECT_TRUE(snapToNow(cx + 1, cy));
  EXPECT_EQ(view().worldx, cx);
  snapping::snapWindow = window;
  EXPECT_TRUE(snapToNow(cx + 1, cy));
  EXPECT_EQ(view().worldx, cx + 1);

  // the move that the warp itself reports, at the pixel's own position, starts no new snap
  int32_t xi = 0, yi = 0;
  view().screenXY(cx + 1, cy, xi, yi);
  view().worldx = worldOf(TPoint{xi, yi}).x;
  view().worldy = worldOf(TPoint{xi, yi}).y;
  EXPECT_TRUE(snapTo(cx + 1, cy));
  EXPECT_EQ(snapping::delayedSnap, nullptr);
  // a pointer moved on to another pixel is snapped again
  view().worldx = worldOf(TPoint{xi + 1, yi}).x;
  EXPECT_TRUE(snapTo(cx + 1, cy));
  EXPECT_NE(snapping::delayedSnap, nullptr);
  ASSERT_TRUE(snapSettled());
  EXPECT_EQ(view().worldx, cx + 1);
}

TEST(Snapping, AddOkRefusesTheLastTwoPoints) {
  Txyvalues xy;
  EXPECT_TRUE(addOk(xy, 1, 1));
  EXPECT_FALSE(addOk(xy, 1, 1));
  EXPECT_TRUE(addOk(xy, 2, 2));   // A = (1, 1), B = (2, 2)
  EXPECT_FALSE(addOk(xy, 1, 1));
  EXPECT_FALSE(addOk(xy, 2, 2));
  EXPECT_TRUE(addOk(xy, 3, 1));
  EXPECT_TRUE(addOk(xy, 1, 1));   // no longer one of the last two
  EXPECT_EQ(xy.size(), 4u);
  EXPECT_EQ(makeXy(4, 5).y, 5);
}

TEST_F(ToolsTest, MarkersAreRedSquaresBlendedInsideAndClearAtTheCentre) {
  panel->refresh();
  Tbm24& bm = panel->topBm();
  bm.fillWhite();
  view().fbm24 = &bm;
  const xyrec p = worldOf(TPoint{100, 100});
  cornerPing(p.x, p.y);
  EXPECT_EQ(pixelAt(bm, 94, 100).red, 255);
  EXPECT_EQ(pixelAt(bm, 94, 100).green, 0);   // the border at 6 pixels
  EXPECT_EQ(pixelAt(bm, 106, 106).blue, 0);
  const Tbgr inside = pixelAt(bm, 103, 100);   // cyan at half strength over white
  EXPECT_EQ(inside.red, 128);
  EXPECT_EQ(inside.green, 255);
  EXPECT_EQ(inside.blue, 255);
  EXPECT_EQ(pixelAt(bm, 101, 101).red, 255);   // the centre's 3 x 3 stay
  EXPECT_EQ(pixelAt(bm, 93, 100).green, 255);  // outside
  Thitrec h;
  h.x = worldOf(TPoint{200, 50}).x;
  h.y = worldOf(TPoint{200, 50}).y;
  h.u = 0.5;
  ping(h);   // an edge hit: the smaller yellow marker
  EXPECT_EQ(pixelAt(bm, 196, 50).green, 0);
  EXPECT_EQ(pixelAt(bm, 194, 50).green, 255);
  EXPECT_EQ(pixelAt(bm, 198, 50).blue, 128);
  // a marker at the edge of the bitmap draws what lies inside
  cornerPing(worldOf(TPoint{0, 0}).x, worldOf(TPoint{0, 0}).y);
  EXPECT_EQ(pixelAt(bm, 6, 0).green, 0);
}

TEST_F(ToolsTest, SnapLayersAreTriedInOrderAndPoorLinesAreHarmless) {
  const xyrec o = worldOf(TPoint{200, 150});
  TgobArray empty, onePoint, near, nearer;
  empty.add(obLine, Txyvalues{});
  onePoint.add(obLine, Txyvalues{{o.x + 1, o.y}});
  near.add(obLine, Txyvalues{{o.x - 50, o.y + 1.5}, {o.x + 50, o.y + 1.5}});
  nearer.add(obLine, Txyvalues{{o.x - 50, o.y + 0.5}, {o.x + 50, o.y + 0.5}});
  TsnapLayers& layers = *events->snapLayers;
  layers.add(&empty);
  layers.add(&onePoint);
  EXPECT_FALSE(layers.snap(o.x, o.y, 0.5));
  EXPECT_EQ(layers.flay, nullptr);
  layers.add(&near);
  layers.add(&nearer);
  ASSERT_TRUE(layers.snap(o.x, o.y, 2));
  EXPECT_EQ(layers.flay, layers.getItem(2));   // the first in the feature layers' order
  EXPECT_DOUBLE_EQ(layers.fy, o.y + 1.5);
  EXPECT_GT(layers.fu, 0);
  // within a layer, its first hit record, though a later one lies nearer the pointer
  TgobArray both;
  both.add(obLine, Txyvalues{{o.x - 50, o.y + 1.5}, {o.x + 50, o.y + 1.5}});
  both.add(obLine, Txyvalues{{o.x - 50, o.y - 0.5}, {o.x + 50, o.y - 0.5}});
  TsnapLayers mixed;
  mixed.add(&both);
  ASSERT_TRUE(mixed.snap(o.x, o.y, 2));
  EXPECT_DOUBLE_EQ(mixed.fy, o.y + 1.5);
  EXPECT_EQ(mixed.fhit, &both.hits().getitem(0));
  // the polygon tool snaps onto a snap layer's line
  panel->setTool(6);
  move(150, 149);
  EXPECT_TRUE(poly().snapped);
  ASSERT_TRUE(snapSettled());
  EXPECT_DOUBLE_EQ(view().worldy, o.y + 1.5);
  layers.clear();
  EXPECT_EQ(layers.count(), 0);
}

// ---------------------------------------------------------------- the arc

class ArcTest : public ToolsTest {
protected:
  // the arc at the view's centre, looking along the bearing, drawn once
  void placeArc(double bearing, double fov) {
    arc().obx = cx;
    arc().oby = cy;
    arc().bearing = bearing;
    arc().fov = fov;
    panel->refresh();
  }
  // the world point in a direction from the observer
  xyrec toward(double degrees, double distance = 80) {
    const double b = degrees * M_PI / 180;
    return xyrec{cx + distance * std::sin(b), cy + distance * std::cos(b)};
  }
  void dragHandle(int handle, const xyrec& to) {
    TarcFov& a = *arc().arc;
    a.fhit = handle;
    view().worldx = to.x;
    view().worldy = to.y;
    a.drag(view());
  }
};

TEST_F(ArcTest, TheHandlesFollowTheMapWhileThePanToolDragsIt) {
  panel->setTool(toolPan);
  placeArc(0, 60);
  const TPoint o = arc().arc->controlPts[0];
  move(50, 50);
  press(50, 50);
  move(80, 60, MK_LBUTTON);
  ASSERT_TRUE(waitFor([&] { return arc().arc->controlPts[0].x == o.x + 30; }));
  EXPECT_EQ(arc().arc->controlPts[0].y, o.y + 10);
  release(80, 60);
  panel->refresh();
  // the map moved with the drag, and the observer with it
  EXPECT_EQ(arc().arc->controlPts[0].x, o.x + 30);
  EXPECT_EQ(arc().arc->controlPts[0].y, o.y + 10);
  // a click that moves no map leaves the handles where the observer is
  move(100, 100);
  press(100, 100);
  move(102, 101, MK_LBUTTON);
  release(102, 101);
  panel->refresh();
  EXPECT_EQ(arc().arc->controlPts[0].x, o.x + 30);
  EXPECT_EQ(arc().arc->controlPts[0].y, o.y + 10);
}

TEST_F(ArcTest, EdgeHandlesSetTheFieldOfViewToTwiceTheirAngle) {
  struct Case {
    double bearing;
    int handle;
    double direction, fov;
  };
  for (Case c : {Case{350, 2, 10, 40}, Case{350, 3, 330, 40}, Case{0, 2, 30, 60}, Case{90, 3, 45, 90},
                 Case{350, 2, 349.5, 719},   // across the bearing: no upper bound here
                 Case{350, 3, 350.5, 719}, Case{0, 2, 100, 200}, Case{0, 2, 5, 10}}) {
    placeArc(c.bearing, 35);
    dragHandle(c.handle, toward(c.direction));
    EXPECT_NEAR(arc().arc->ffov, c.fov, 1e-6) << c.bearing << " " << c.handle << " " << c.direction;
  }
  placeArc(10, 35);
  dragHandle(1, toward(123));
  EXPECT_NEAR(arc().arc->fbearing, 123, 1e-9);
  dragHandle(0, xyrec{cx + 5, cy - 7});
  EXPECT_EQ(arc().arc->fx, cx + 5);
  dragHandle(9, xyrec{0, 0});   // no handle: nothing
  EXPECT_EQ(arc().arc->fx, cx + 5);
}

TEST_F(ArcTest, OverlappingHandlesGoToTheHigherNumber) {
  placeArc(0, 35);
  TarcFov& a = *arc().arc;
  a.controlPts = {TPoint{100, 100}, TPoint{103, 100}, TPoint{106, 104}, TPoint{150, 150}};
  struct Case {
    int x, y, expected;
  };
  for (Case c : {Case{101, 101, 1}, Case{99, 100, 1}, Case{96, 96, 0}, Case{95, 100, -1}, Case{104, 100, 2},
                 Case{110, 108, 2}, Case{111, 104, 2}, Case{112, 104, -1}, Case{102, 100, 2}, Case{150, 150, 3}}) {
    EXPECT_EQ(a.hit(c.x, c.y), c.expected) << c.x << " " << c.y;
    EXPECT_EQ(a.fhit, c.expected);
  }
}

TEST_F(ArcTest, ARightClickWithTheObserverOffTheMapBringsItThere) {
  arc().obx = cx + 1e6;
  arc().oby = cy;
  panel->refresh();
  EXPECT_EQ(panel->statusStr(), "right click to locate observer");
  double zAsked = 0;
  events->onNeedZ = [&](TObject*) {
    zAsked = events->pendingX;
    events->pendingZ = 123.4;
  };
  int changes = 0;
  arc().onViewChanged = [&](TObject*) { ++changes; };
  rightClick(200, 50);
  const xyrec p = worldOf(TPoint{200, 50});
  EXPECT_DOUBLE_EQ(arc().obx, p.x);
  EXPECT_DOUBLE_EQ(zAsked, p.x);
  EXPECT_DOUBLE_EQ(arc().obz, 123.4);
  EXPECT_NEAR(arc().bearing, 180, 1e-9);   // toward the centre of the map
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel->statusStr(), "");
}

TEST_F(ArcTest, TheArcIsDrawnOnTheTopLayerOnlyWhenVisible) {
  events->onNeedZ = [&](TObject*) { events->pendingZ = 123.4; };
  arc().obz = 123.4;
  auto changedPixels = [&] {
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        Tbgr t = pixelAt(panel->topBm(), x, y), l = pixelAt(panel->liveBm(), x, y);
        n += t.red != l.red || t.green != l.green || t.blue != l.blue;
      }
    return n;
  };
  auto blueBelowObserver = [&] {
    int n = 0;
    const TPoint o = arc().arc->controlPts[0];
    for (int y = o.y + 8; y < o.y + 40 && y < H; ++y)
      for (int x = o.x - 60; x < o.x + 60; ++x) {
        Tbgr c = pixelAt(panel->topBm(), x, y);
        n += c.blue > 150 && c.red < 100 && c.green < 100;
      }
    return n;
  };
  // a grey map shows the band lightened
  events->onDrawLive = [](Tview* v) { v->fbm24->fillRect(TRect{0, 0, W, H}, MakeRGB(100, 100, 100), 100); };
  panel->redraw();
  placeArc(0, 60);
  EXPECT_GT(changedPixels(), 200);
  EXPECT_GT(blueBelowObserver(), 0);   // the observer's height, in blue
  // the band: grey lightened 30 percent toward white, between 0.8 R and 0.87 R and across
  // the field of view only, the way round that the field of view spans
  const double R = (view().rightx() - view().leftx()) / 3;
  struct Band {
    double bearing, fov;
  };
  for (Band c : {Band{0, 60}, Band{90, 300}, Band{200, 20}}) {
    placeArc(c.bearing, c.fov);
    int lightened = 0, outside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (pixelAt(panel->topBm(), x, y).red != 100 + roundEven(155 * 0.3)) continue;
        ++lightened;
        const double d = std::hypot(x - 200, y - 150) * view().mp() / R;
        double off = std::fmod(TarcFov::direction(x - 200, 150 - y) - c.bearing + 540, 360) - 180;
        outside += d < 0.78 || d > 0.89 || std::abs(off) > c.fov / 2 + 2;
      }
    // much of the band shows between the letters of the two texts along it
    const double Rp = R / view().mp();
    const double area = c.fov / 360 * M_PI * (0.87 * 0.87 - 0.8 * 0.8) * Rp * Rp;
    EXPECT_GT(lightened, area / 3) << c.bearing;
    EXPECT_LE(outside, lightened / 50) << c.bearing;   // a stray smoothed letter edge may match the shade
  }
  placeArc(0, 60);

  arc().arc->fvisible = false;
  panel->refresh();
  EXPECT_EQ(changedPixels(), 0);
  // the handles are still there to hit and drag
  const TPoint h1 = arc().arc->controlPts[1];
  EXPECT_EQ(arc().arc->hit(h1.x, h1.y), 1);
  // and the map mark of the preview
  arc().mapX = cx + 50;
  arc().mapY = cy - 50;
  panel->refresh();
  EXPECT_EQ(pixelAt(panel->topBm(), 250, 200).red, 255);
  EXPECT_EQ(pixelAt(panel->topBm(), 250, 200).green, 255);

  // the per-pixel handler lightens the rasteriser's own bitmap, whatever the arc drew last
  TarcFov fresh;
  Tbm24 bm;
  bm.setsize(4, 4);
  bm.fillRect(TRect{0, 0, 4, 4}, MakeRGB(100, 0, 200), 100);
  Trgn r;
  r.ob = &bm;
  r.tag = 50;
  r.pendingx = 2;
  r.pendingy = 1;
  fresh.doPixel(&r);
  EXPECT_EQ(pixelAt(bm, 2, 1).red, 178);   // 100 + 155 / 2, halves to even
  EXPECT_EQ(pixelAt(bm, 2, 1).green, 128);
  EXPECT_EQ(pixelAt(bm, 1, 1).red, 100);
}

TEST(LiveSnap, RingsAreFittedOntoNearbyLinesAndCleaned) {
  TliveSnap s;
  s.allLines->add(obLine, Txyvalues{{0, 0}, {50, 0}, {100, 0}});
  TpolyXyValues rings = {{{1, 0.5}, {49.6, 0.8}, {49.6, 30}, {1, 30}, {1, 0.5}}, {{60, 10}, {70, 10}, {60, 10}}};
  s.snapToLines(nullptr, 1.0, rings);
  ASSERT_EQ(rings.size(), 1u);   // the hole of three points is gone
  const Txyvalues expected = {{1, 0}, {50, 0}, {49.6, 30}, {1, 30}, {1, 0}};
  ASSERT_EQ(rings[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(rings[0][i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(rings[0][i].y, expected[i].y, 1e-9) << i;
  }

  // a live line: vertices that end up in a straight run along it go, unless on its vertices
  TliveSnap live;
  TgobArray liveG;
  liveG.add(obLine, Txyvalues{{-10, 5}, {15, 5}, {40, 5}});
  liveG.add(obLine, Txyvalues{{500, 500}, {600, 500}});   // far away: not a candidate
  TpolyXyValues ring = {{{0, 5}, {10, 5}, {20, 5.3}, {30, 5}, {30, 20}, {0, 20}, {0, 5}}};
  live.snapToLines(&liveG, 0.5, ring);
  EXPECT_EQ(live.liveLines->count(), 1);
  const Txyvalues cleaned = {{0, 5}, {30, 5}, {30, 20}, {0, 20}, {0, 5}};
  ASSERT_EQ(ring[0].size(), cleaned.size());
  for (size_t i = 0; i < cleaned.size(); ++i) EXPECT_NEAR(ring[0][i].y, cleaned[i].y, 1e-9) << i;

  // without lines the rings are only merged and thinned
  TliveSnap none;
  TpolyXyValues plain = {{{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 0}}};
  none.snapToLines(nullptr, 1, plain);
  EXPECT_EQ(plain[0].size(), 4u);
}
