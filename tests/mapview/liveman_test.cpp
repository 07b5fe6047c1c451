// The live layer manager's redraws: whole and partial, in priority order, with objects left
// out, the base layer under them, and the selection frame's rotation.
#include "mapview/r_LiveMan2.h"
#include "mapview/r_markers.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "platform/p_types.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {
// a 200 × 100 view at 1 m a pixel over a grey base, with two squares as live objects, each
// painted in its own colour by the drawing handler
class Live : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    base.setsize(200, 100);
    live.setsize(200, 100);
    v.box = TRect{0, 0, 200, 100};
    v.setmp(1);
    v.centrex = 1000;
    v.centrey = 1000;
    v.fbm24 = &live;
    v.canvas = &live.cv();
    lm.view = &v;
    lm.basebm = &base;
    lm.livebm = &live;
    lm.liveG = &g;
    lm.onDrawBasemap = [this](Tview* view) {
      ++baseDraws;
      view->fbm24->fillRect(view->box, Tbgr{128, 128, 128}, 100);
    };
    lm.onDrawLiveGob = [this](Tgob* gob, Tview* view) {
      if (!gob) return;
      if (!view) {
        gob->transitoryIndex = gob == g.getItem(0) ? 5 : 0;   // the first drawn last
        return;
      }
      order.push_back(gob);
      Tpoints pts;
      TiList rings;
      if (!view->screenXY(gob->xy, pts, rings)) return;
      TRect r = pointsBox(pts.data(), pts.size());
      view->fbm24->fillRect(r, colour[gob == g.getItem(0) ? 0 : 1], 100);
    };
    square(20, 20, 40);     // pixels 20..60
    square(120, 20, 40);    // pixels 120..160
    lm.RedrawBaseMap(nullptr);
  }
  void TearDown() override { finalizeServices(); }
  void square(int px, int py, int side) {
    auto w = [&](int x, int y) {
      xyrec p;
      v.worldXY(p.x, p.y, x, y);
      return p;
    };
    g.add(obPolygon, TpolyXyValues{Txyvalues{w(px, py + side), w(px, py), w(px + side, py), w(px + side, py + side),
                                             w(px, py + side)}});
  }
  Tbgr at(int x, int y) {
    Tbgr c;
    live.getPixel(x, y, c);
    return c;
  }
  Tbm24 base, live;
  Tview v;
  TgobArray g;
  TliveMan2 lm;
  std::vector<Tgob*> order;
  Tbgr colour[2] = {Tbgr{0, 0, 255}, Tbgr{255, 0, 0}};
  int baseDraws = 0;
};
}  // namespace

TEST_F(Live, WholeAndPartialRedrawsInPriorityOrder) {
  EXPECT_EQ(baseDraws, 1);
  EXPECT_EQ(v.fbm24, &base);   // a whole base redraw leaves the view on the base layer
  // the captions come after the drawing pass, which gives every object index 0 back
  std::vector<int32_t> indexAtCaption;
  lm.onDrawLiveCaption = [&](Tview*) { indexAtCaption.push_back(lm.pendingGob->transitoryIndex); };
  lm.RedrawLive();
  EXPECT_EQ(indexAtCaption, (std::vector<int32_t>{0, 0}));
  lm.onDrawLiveCaption = nullptr;
  EXPECT_EQ(v.fbm24, &live);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], g.getItem(1));   // priority 0 before 5
  EXPECT_EQ(lm.viscnt, 2);
  EXPECT_EQ(at(40, 40).red, 255);
  EXPECT_EQ(at(140, 40).blue, 255);
  EXPECT_EQ(at(100, 40).red, 128);     // the base between them
  EXPECT_EQ(g.getItem(0)->transitoryIndex, 0);

  // a partial redraw repaints its rectangle only, keeping the list of drawn objects
  colour[0] = Tbgr{0, 255, 0};
  colour[1] = Tbgr{0, 255, 0};
  order.clear();
  TRect right{110, 10, 170, 70};
  lm.RedrawLive(&right);
  EXPECT_EQ(at(140, 40).green, 255);
  EXPECT_EQ(at(40, 40).red, 255);
  EXPECT_EQ(lm.viscnt, 2);
  EXPECT_EQ(v.box, (TRect{0, 0, 200, 100}));
  EXPECT_EQ(v.centrex, 1000);
  EXPECT_EQ(v.fbm24, &live);

  // with the button held an empty rectangle draws nothing
  order.clear();
  TForm window;
  window.setBounds(0, 0, 60, 60);
  window.show();
  const TPoint on = window.clientToScreen(TPoint{10, 10});
  Application.simulateMouse(WM_LBUTTONDOWN, on);
  ASSERT_TRUE(Application.keyDown(VK_LBUTTON));
  TRect none{};
  lm.RedrawLive(&none);
  EXPECT_TRUE(order.empty());
  // while it is held, partial rectangles gather: the last one is drawn again with the next
  TRect leftSide{20, 20, 60, 60}, rightSide{120, 20, 160, 60};
  lm.RedrawLive(&leftSide);
  order.clear();
  lm.RedrawLive(&rightSide);
  EXPECT_EQ(order.size(), 2u);
  Application.simulateMouse(WM_LBUTTONUP, on);
  ASSERT_FALSE(Application.keyDown(VK_LBUTTON));
  // released, an empty rectangle is a whole redraw
  order.clear();
  lm.RedrawLive(&none);
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(lm.lastViewBox, v.box);
  // a partial redraw's box is the narrowed one
  lm.RedrawLive(&leftSide);
  EXPECT_EQ(lm.lastViewBox, (TRect{17, 17, 63, 63}));
  colour[0] = Tbgr{0, 0, 255};
  lm.RedrawLive();

  // an object left out shows the base under it, and gets its state back
  g.getItem(1)->state = gsSelected;
  lm.RedrawLiveWithout(g.getItem(1));
  EXPECT_EQ(at(140, 40).red, 128);
  EXPECT_EQ(at(40, 40).red, 255);     // outside the rectangle of the object left out
  EXPECT_EQ(g.getItem(1)->state, gsSelected);
  EXPECT_EQ(lm.viscnt, 1);

  // without live objects the live layer is the base
  TgobArray empty;
  lm.liveG = &empty;
  lm.RedrawLive();
  EXPECT_EQ(at(40, 40).red, 128);
  EXPECT_EQ(lm.viscnt, 0);
}

// Group labels stay switched on only while a redraw finds a caption that objects share.
TEST_F(Live, GroupLabelsStayOnOnlyWhileACaptionIsShared) {
  // the group labels take their options from their owner: here the caption alone
  TStringList options;
  options.add("caption", reinterpret_cast<void*>(intptr_t{1}));
  lm.groupLabels->labelOptions = &options;
  lm.withGrouplabels = true;
  g.getItem(0)->fcaption = "A";
  g.getItem(1)->fcaption = "B";
  lm.RedrawLive();
  EXPECT_FALSE(lm.withGrouplabels);
  lm.withGrouplabels = true;
  g.getItem(1)->fcaption = "A";
  lm.RedrawLive();
  EXPECT_TRUE(lm.withGrouplabels);
}

// Each object starts with a caption box of its own: one whose drawing gives no box does not
// keep the box of the object drawn before it.
TEST_F(Live, AnObjectWithoutACaptionKeepsNoOtherObjectsBox) {
  auto draw = lm.onDrawLiveGob;
  lm.onDrawLiveGob = [&](Tgob* gob, Tview* view) {
    draw(gob, view);
    if (gob == g.getItem(1) && view) lm.pendingBox.box = TRect{5, 5, 50, 20};   // drawn first
  };
  lm.RedrawLive();
  captionBoxRec first, second;
  ASSERT_TRUE(lm.findCaption(g.getItem(1), first));
  ASSERT_TRUE(lm.findCaption(g.getItem(0), second));
  EXPECT_EQ(first.box, (TRect{5, 5, 50, 20}));
  EXPECT_EQ(second.box, TRect{});
}

TEST_F(Live, ThePartialBaseRedrawKeepsTheRestOfTheBase) {
  lm.onDrawBasemap = [](Tview* view) { view->fbm24->fillAll(Tbgr{0, 0, 0}); };
  TRect r{50, 20, 80, 60};
  lm.RedrawBaseMap(&r);
  Tbgr c;
  base.getPixel(60, 30, c);
  EXPECT_EQ(c.red, 0);
  base.getPixel(100, 30, c);
  EXPECT_EQ(c.red, 128);
  base.getPixel(49, 30, c);
  EXPECT_EQ(c.red, 128);
  EXPECT_EQ(v.box, (TRect{0, 0, 200, 100}));
}

TEST_F(Live, AHandlerThatFailsLeavesTheViewAndTheObjectsLeftOutAsTheyWereAndNamesThePlace) {
  lm.RedrawLive();
  lm.onDrawLiveGob = [](Tgob* gob, Tview* view) {
    if (gob && view) throw std::runtime_error("no symbol");
  };
  // a partial redraw, with the first square left out, fails at the second
  g.getItem(0)->state = gsSelected;
  TRect most{10, 10, 190, 90};
  EXPECT_THROW(lm.RedrawLive(&most, g.getItem(0)), std::runtime_error);
  // the report's place: the redraw had reached the drawing of the objects
  EXPECT_EQ(os->getProc() + "." + os->err, "TliveMan2.RedrawLive [[d].d");
  os->procnames->clear();
  EXPECT_EQ(g.getItem(0)->state, gsSelected);
  EXPECT_EQ(g.getItem(1)->state, 0);
  EXPECT_EQ(g.getItem(1)->transitoryIndex, 0);
  EXPECT_EQ(v.box, (TRect{0, 0, 200, 100}));
  EXPECT_EQ(v.centrex, 1000);
  EXPECT_EQ(v.centrey, 1000);
  EXPECT_EQ(v.fbm24, &live);
  // the same for the base layer
  lm.onDrawBasemap = [](Tview*) { throw std::runtime_error("no tiles"); };
  TRect r{50, 20, 80, 60};
  EXPECT_THROW(lm.RedrawBaseMap(&r), std::runtime_error);
  EXPECT_EQ(v.box, (TRect{0, 0, 200, 100}));
  EXPECT_EQ(v.centrex, 1000);
  EXPECT_EQ(v.fbm24, &live);
  EXPECT_EQ(os->getProc() + "." + os->err, "TliveMan2.RedrawBaseMap [[b].b");
  os->procnames->clear();
  // a redraw that succeeds leaves nothing open
  lm.onDrawBasemap = nullptr;
  lm.RedrawBaseMap(nullptr);
  EXPECT_EQ(os->getProc(), "");
}

TEST_F(Live, TheSelectionTurnsAboutItsCentre) {
  TgobArray sel;
  sel.add(g.getItem(0));
  lm.HighlightBox(v, sel);
  const double cx = lm.selXc, cy = lm.selYc;
  const xyrec before = g.getItem(0)->xy[0][0];
  // the rotate handle sits north-west of the frame: turning it to due east is a quarter turn
  // and a half clockwise
  const double start = lm.startAngle;
  const double target = M_PI / 2;
  lm.applyRotation(v, cx + 100, cy);
  const double angle = target - start;
  const xyrec p = g.getItem(0)->xy[0][0];
  // the first corner, north-west of the centre, turned clockwise by the angle
  const double dx = before.x - cx, dy = before.y - cy;
  EXPECT_NEAR(p.x, cx + dx * std::cos(angle) + dy * std::sin(angle), 1e-9);
  EXPECT_NEAR(p.y, cy - dx * std::sin(angle) + dy * std::cos(angle), 1e-9);
  EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), std::hypot(dx, dy), 1e-9);
  EXPECT_EQ(lm.getId(-1, 0), -1);
}

// The remaining redraw forms, the canvases, the caption boxes and the highlights with their
// drag and rotation previews.
TEST_F(Live, WorldBoxesLeftOutListsCanvasesCaptionsAndHighlights) {
  auto world = [&](int x, int y) {
    xyrec p;
    v.worldXY(p.x, p.y, x, y);
    return p;
  };
  lm.RedrawLive();
  // a world box redraws its pixels (and 3 more around) only
  colour[0] = colour[1] = Tbgr{0, 255, 0};
  const xyrec p1 = world(130, 30), p2 = world(150, 50);
  lm.RedrawLive(p1.x, p1.y, p2.x, p2.y);
  EXPECT_EQ(at(140, 40).green, 255);
  EXPECT_EQ(at(122, 22).blue, 255);
  EXPECT_EQ(at(40, 40).red, 255);
  // a list of objects left out shows the base under them and gives their states back
  TgobArray out;
  out.add(g.getItem(0));
  out.add(g.getItem(1));
  lm.RedrawLiveWithout(&out);
  EXPECT_EQ(at(40, 40).red, 128);
  EXPECT_EQ(at(140, 40).red, 128);
  EXPECT_EQ(g.getItem(0)->state, 0);
  lm.RedrawLive(nullptr, &out);
  EXPECT_EQ(lm.viscnt, 0);
  // the redraw rectangle's objects are forgotten once a repaint has used them
  EXPECT_TRUE(lm.used);
  lm.edgeG.push_back(g.getItem(0));
  lm.repaintFinished();
  EXPECT_TRUE(lm.edgeG.empty());
  lm.edgeG.push_back(g.getItem(0));
  lm.repaintFinished();
  EXPECT_EQ(lm.edgeG.size(), 1u) << "nothing used since";
  lm.clearRedrawRect();

  // the canvases: the live layer with live objects; markers alone keep it for DrawToCanvas only
  lm.RedrawLive();
  Tbm24 shown;
  shown.setsize(200, 100);
  lm.DrawToCanvas(shown.cv());
  Tbgr c;
  shown.getPixel(40, 40, c);
  EXPECT_EQ(c.green, 255);
  TgobArray none;
  lm.liveG = &none;
  lm.markers->add(1000, 1000, "m");
  lm.DrawAllToCanvas(shown.cv());
  shown.getPixel(40, 40, c);
  EXPECT_EQ(c.green, 128);
  lm.DrawToCanvas(shown.cv());
  shown.getPixel(40, 40, c);
  EXPECT_EQ(c.green, 255);
  lm.liveG = &g;

  // a caption box turned a quarter about its anchor
  captionBoxRec cb;
  ASSERT_TRUE(lm.findCaption(g.getItem(1), cb));
  EXPECT_EQ(cb.gob, g.getItem(1));
  Tgob stranger;
  EXPECT_FALSE(lm.findCaption(&stranger, cb));
  cb.gob = g.getItem(0);
  cb.box = TRect{10, 10, 30, 20};
  cb.inx = 10, cb.iny = 10;
  lm.updateCaptionBox(cb);
  EXPECT_EQ(cb.bounds, cb.box);
  g.getItem(0)->labelRotation = 90;
  lm.updateCaptionBox(cb);
  EXPECT_EQ(cb.pt[1], (TPoint{10, -10}));
  EXPECT_EQ(cb.pt[2], (TPoint{20, -10}));
  EXPECT_EQ(cb.pt[4], cb.pt[0]);
  EXPECT_EQ(cb.bounds, (TRect{10, -10, 20, 10}));

  // highlights: an object in state 128 is left out, and the drag preview shows the others
  g.getItem(0)->state = gsHidden;
  lm.HighlightObjects(v, g, clBlack);
  EXPECT_LT(at(114, 40).red, 128) << "the band around the second square";
  EXPECT_EQ(at(14, 40).red, 128);
  // drawn as the rotation preview draws them: the second square tinted red at half opacity,
  // 30 pixels lower, and nothing where it stands
  lm.showDragged(live.cv(), 0, 30);
  EXPECT_NEAR(at(130, 80).red, 192, 1) << "the second square 30 pixels lower";
  EXPECT_NEAR(at(130, 80).green, 64, 1);
  EXPECT_EQ(at(20, 80).red, 128);
  g.getItem(0)->state = 0;
  // the start of a line: a circle 13 pixels across in aqua faded a quarter towards blue
  const int line = g.add(obLine, TpolyXyValues{Txyvalues{world(100, 80), world(180, 80)}});
  lm.HighlightStart(live.cv(), v, *g.getItem(line));
  for (int dx : {6, -6}) {
    const Tbgr ring = at(100 + dx, 80);
    EXPECT_EQ(ring.blue, 255) << dx;
    EXPECT_NEAR(ring.green, 191, 1) << dx;
    EXPECT_EQ(ring.red, 0) << dx;
  }
  EXPECT_EQ(at(100 + 13, 80).blue, 128) << "13 pixels across, not 13 out";
  lm.HighlightObject(v, *g.getItem(line), clBlack, false);
  EXPECT_LT(at(140, 86).red, 128) << "the band along the line";
  g.Delete(line);

  // the selection turned half round shows the square tinted red over itself
  TgobArray sel;
  sel.add(g.getItem(1));
  lm.RedrawLive();
  lm.HighlightBox(v, sel);
  double hx, hy;
  v.worldXY(hx, hy, (lm.rotateBox.left + lm.rotateBox.right) / 2.0, (lm.rotateBox.top + lm.rotateBox.bottom) / 2.0);
  lm.showRotated(v, 2 * lm.selXc - hx, 2 * lm.selYc - hy);
  EXPECT_NEAR(at(130, 30).red, 128, 1);
  EXPECT_NEAR(at(130, 30).green, 128, 1);
}
