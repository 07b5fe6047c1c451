#include "geometry/r_base_view.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_orthoView2.h"
#include "topology/r_Geom_step.h"
#include "terrain3d/r_trans.h"
#include "terrain3d/r_windBase.h"
#include "terrain_fixture.h"
#include "vector/r_Dra.h"

#include <QImage>
#include <QImageReader>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {
constexpr double rad = M_PI / 180;
// the tilted plane of the terrain
constexpr double X0 = 300000, Y0 = 700000, Z0 = 100, DX = 0.05, DY = 0.03;
double plane(double x, double y) { return Z0 + DX * (x - X0) + DY * (y - Y0); }

Tbgr squareColour(int i, int j) {
  return Tbgr{static_cast<uint8_t>(i * 12), static_cast<uint8_t>(j * 12), static_cast<uint8_t>((i + j) % 2 ? 50 : 200)};
}
bool same(Tbgr a, Tbgr b) { return a.blue == b.blue && a.green == b.green && a.red == b.red; }

bool samePixels(Tbm24& a, Tbm24& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int32_t r = 0; r < a.height(); ++r)
    if (std::memcmp(a.rowPt(r), b.rowPt(r), static_cast<size_t>(a.width()) * 3) != 0) return false;
  return true;
}
void copyInto(Tbm24& from, Tbm24& to) {
  to.setsize(from.width(), from.height());
  for (int32_t r = 0; r < from.height(); ++r) std::memcpy(to.rowPt(r), from.rowPt(r), from.width() * 3);
}

// What a pixel's ray meets first, worked out apart from the view: nothing (0), the plane
// inside the grid (1) or one of the four walls under its edges (2).
struct Hit {
  int kind = 0;
  double t = 0;
  double x = 0, y = 0, z = 0;
  int square = -1;
};

struct LookAt {
  double C[3], V[3], R[3], U[3];
  double range, mp;
  double eye = 10000;   // a turned view's eye lies 10 km from the centre: depths count from it
  int w, h;
  double gx1, gy1, gx2, gy2;
  LookAt(double bearing, double elevation, int width, int height, double x1, double y1, double x2, double y2)
      : w(width), h(height), gx1(x1), gy1(y1), gx2(x2), gy2(y2) {
    double b = bearing * rad, e = elevation * rad;
    C[0] = (x1 + x2) / 2, C[1] = (y1 + y2) / 2, C[2] = plane(C[0], C[1]);
    V[0] = std::sin(b) * std::cos(e), V[1] = std::cos(b) * std::cos(e), V[2] = std::sin(e);
    R[0] = -std::cos(b), R[1] = std::sin(b), R[2] = 0;
    U[0] = V[1] * R[2] - V[2] * R[1], U[1] = V[2] * R[0] - V[0] * R[2], U[2] = V[0] * R[1] - V[1] * R[0];
    range = std::hypot(x2 - x1, y2 - y1);
    mp = range / width;
  }
  Hit at(int xi, int yi) const {
    double S[3];
    for (int k = 0; k < 3; ++k) S[k] = C[k] + eye * V[k] + (xi - w / 2.0) * mp * R[k] + (h / 2.0 - yi) * mp * U[k];
    Hit best;
    best.t = 1e300;
    auto point = [&](double t, double& x, double& y, double& z) {
      x = S[0] - t * V[0], y = S[1] - t * V[1], z = S[2] - t * V[2];
    };
    double denom = V[2] - DX * V[0] - DY * V[1];
    if (std::fabs(denom) > 1e-12) {
      double t = (S[2] - Z0 - DX * (S[0] - X0) - DY * (S[1] - Y0)) / denom;
      double x, y, z;
      point(t, x, y, z);
      if (x >= gx1 && x <= gx2 && y >= gy1 && y <= gy2) {
        best = Hit{1, t, x, y, z, static_cast<int>((x - X0) / 100) * 100 + static_cast<int>((y - Y0) / 100)};
      }
    }
    for (int axis = 0; axis < 2; ++axis)
      for (double edge : axis == 0 ? std::array<double, 2>{gx1, gx2} : std::array<double, 2>{gy1, gy2}) {
        if (std::fabs(V[axis]) < 1e-9) continue;
        double t = (S[axis] - edge) / V[axis];
        double x, y, z;
        point(t, x, y, z);
        double along = axis == 0 ? y : x, lo = axis == 0 ? gy1 : gx1, hi = axis == 0 ? gy2 : gx2;
        if (along < lo || along > hi || z < 0 || z > plane(x, y) || t >= best.t) continue;
        best = Hit{2, t, x, y, z, -1};
      }
    return best;
  }
  // the same answer two pixels around: away from every edge between answers
  bool settled(int xi, int yi, const Hit& h) const {
    for (int dy = -2; dy <= 2; dy += 2)
      for (int dx = -2; dx <= 2; dx += 2) {
        Hit o = at(xi + dx, yi + dy);
        if (o.kind != h.kind || o.square != h.square) return false;
      }
    return true;
  }
};
}  // namespace

// A 2 km block of tilted ground under a map of 100 m squares of distinct colours.
class OrthoTest : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    build("t.terDb", "plane", {writeAsc("plane.asc", 45, 45, 299900, 699900, 50, plane)});
    GBter = std::make_unique<TterLite2>(file("t.terDb"));
    map.setsize(500, 500);
    for (int32_t r = 0; r < 500; ++r)
      for (int32_t c = 0; c < 500; ++c) {
        double x = 300000 + (c + 0.5) * 4, y = 702000 - (r + 0.5) * 4;
        map.setPixel(c, r, squareColour(static_cast<int>((x - X0) / 100), static_cast<int>((y - Y0) / 100)));
      }
    vw.centrex = 301000, vw.centrey = 701000;
    vw.box = TRect{0, 0, 500, 500};
    vw.setmp(4);
    vw.fbm24 = &map;
    form = std::make_unique<TForm>();
    form->setBounds(0, 0, 700, 500);
    view = std::make_unique<TorthoView2>(form.get());
    view->setBounds(0, 0, 600, 400);
    view->doResize();
  }
  void TearDown() override {
    view.reset();
    form.reset();
    GBter.reset();
    TerrainTest::TearDown();
  }
  void addTurbine(double x, double y, uint32_t uid) {
    int i = view->windfarm->add(obPoint, Txyvalues{xyrec{x, y}});
    view->windfarm->item(i)->uid = uid;
    view->windfarm->item(i)->setdata("height", "150");
    view->windfarm->item(i)->setdata("apron", "30");
  }
  Tbm24 map;
  Tview vw;
  std::unique_ptr<TForm> form;
  std::unique_ptr<TorthoView2> view;
};

TEST_F(OrthoTest, PixelsShowThePointTheirRayMeetsFirst) {
  view->setView(&vw);
  double x1, y1, x2, y2;
  view->gridExtent(x1, y1, x2, y2);
  ASSERT_EQ(x1, 300000);
  ASSERT_EQ(x2, 302000);
  ASSERT_EQ(view->cellSize(), 40);
  for (double bearing : {0.0, 90.0, 160.0, 270.0})
    for (double elevation : {15.0, 45.0, 90.0}) {
      view->setBear(bearing);
      view->setEle(elevation);
      LookAt look(bearing, elevation, 600, 400, x1, y1, x2, y2);
      ASSERT_NEAR(view->metresPerPixel(), look.mp, 1e-9);
      const Tdepth8& depth = view->depthBuffer();
      const Tdepth4& ids = view->identities();
      int ground = 0, walls = 0, empty = 0, pointed = 0;
      for (int yi = 2; yi < 398; yi += 2)
        for (int xi = 2; xi < 598; xi += 2) {
          Hit h = look.at(xi, yi);
          if (!look.settled(xi, yi, h)) continue;
          SCOPED_TRACE(::testing::Message() << bearing << "/" << elevation << " at " << xi << "," << yi);
          Tbgr got;
          view->scene().getPixel(xi, yi, got);
          if (h.kind == 0) {
            ++empty;
            ASSERT_EQ(depth.getitem(xi, yi), Tdepth8::unset);
            ASSERT_TRUE(same(got, Tbgr{255, 255, 255}));
            continue;
          }
          ASSERT_NEAR(depth.getitem(xi, yi), h.t, 0.5);
          if (h.kind == 2) {
            ++walls;
            ASSERT_EQ(ids.getitemi(xi, yi), -2);
            continue;
          }
          ++ground;
          ASSERT_EQ(ids.getitemi(xi, yi), -1);
          Tbgr want = squareColour(static_cast<int>((h.x - X0) / 100), static_cast<int>((h.y - Y0) / 100));
          ASSERT_TRUE(same(got, want)) << int(got.red) << " " << int(want.red);
          if (ground % 53 == 0) {
            // the pointer over the pixel names the point under it
            bool called = false;
            view->onCoord = [&](TObject*) { called = true; };
            view->mouseEvent = qvMouseMove, view->mousex = xi, view->mousey = yi;
            view->doMouseEvent();
            ASSERT_TRUE(called);
            EXPECT_NEAR(view->pendingx, h.x, 20);
            EXPECT_NEAR(view->pendingy, h.y, 20);
            EXPECT_NEAR(view->pendingz, h.z, 20);
            EXPECT_EQ(view->pendingId, -1);
            ++pointed;
          }
        }
      EXPECT_GT(ground, 300) << bearing << "/" << elevation;
      EXPECT_GT(empty, 100) << bearing << "/" << elevation;
      if (elevation < 90) {
        EXPECT_GT(walls, 50) << bearing << "/" << elevation;
      }
      EXPECT_GT(pointed, 5);
    }
  Tbm24 first;
  copyInto(view->scene(), first);
  view->redraw();
  EXPECT_TRUE(samePixels(first, view->scene()));
  // an image to drape in place of the map's: the view shows it as its own while the scene is
  // drawn and has its own back afterwards
  Tbm24 analysis;
  analysis.setsize(500, 500);
  analysis.fillAll(Tbgr{10, 20, 30});
  view->preferedBm = &analysis;
  Tbm24* seen = nullptr;
  view->onPostDraw = [&](Tbm24*) { seen = vw.bm24(); };
  view->redraw();
  EXPECT_EQ(seen, &analysis);
  EXPECT_EQ(vw.bm24(), &map);
  Tbgr mid;
  view->scene().getPixel(300, 200, mid);
  EXPECT_TRUE(same(mid, Tbgr{10, 20, 30}));
  view->preferedBm = nullptr;
  view->onPostDraw = nullptr;
}

TEST_F(OrthoTest, CellsFollowTheViewAndSmallViewsDrawNothing) {
  struct Case {
    double widthMetres, left;
    double cell, x1;
  } cases[] = {{6000, 298000, 100, 298000}, {1000, 300500, 20, 300500}, {1000, 300510, 20, 300520},
               {2000, 300003, 40, 300040}};
  for (const Case& k : cases) {
    Tview v;
    v.box = TRect{0, 0, 500, 250};
    v.setmp(k.widthMetres / 500);
    v.centrex = k.left + k.widthMetres / 2, v.centrey = 701000;
    v.fbm24 = &map;
    view->setView(&v);
    EXPECT_DOUBLE_EQ(view->cellSize(), k.cell) << k.widthMetres;
    double x1, y1, x2, y2;
    view->gridExtent(x1, y1, x2, y2);
    EXPECT_DOUBLE_EQ(x1, k.x1) << k.left;
    EXPECT_LE(x2, k.left + k.widthMetres);
    EXPECT_EQ(std::fmod(x2, k.cell), 0);
  }
  view->setView(nullptr);

  // a view of no extent
  Tview flat;
  flat.box = TRect{0, 0, 0, 0};
  flat.centrex = 301000, flat.centrey = 701000;
  flat.setmp(4);
  flat.fbm24 = &map;
  view->setView(&flat);
  EXPECT_EQ(view->metresPerPixel(), 0);
  view->redraw();
  EXPECT_EQ(view->depthBuffer().min(), Tdepth8::unset);

  // a control under 100 pixels wide
  view->setView(nullptr);
  view->setBounds(0, 0, 80, 300);
  view->doResize();
  view->setView(&vw);
  EXPECT_EQ(view->metresPerPixel(), 0);
  view->redraw();
  EXPECT_EQ(view->depthBuffer().min(), Tdepth8::unset);

  // the centre's height is read inside the grid's box, wherever the model last worked
  view->setBounds(0, 0, 600, 400);
  view->doResize();
  GBter->StartView(400000, 800000, 401000, 801000);
  view->setView(&vw);
  EXPECT_NEAR(view->projection().cz, plane(301000, 701000), 1e-6);
  EXPECT_EQ(GBter->vw, &vw);   // the model prepared for the map view itself
  const double mpBefore = view->metresPerPixel();
  ASSERT_GT(mpBefore, 0);
  // a control shrunk under 100 pixels keeps the grid it had and still draws it
  view->setBounds(0, 0, 80, 300);
  view->doResize();
  EXPECT_EQ(view->metresPerPixel(), mpBefore);
  EXPECT_NE(view->depthBuffer().min(), Tdepth8::unset);
}

TEST_F(OrthoTest, ObjectsStandAsColumnsAndGreyModeSparesTheWoodland) {
  Tbm24 ids;
  ids.setsize(500, 500);
  ids.fillWhite();
  for (int32_t r = 100; r < 200; ++r)
    for (int32_t c = 100; c < 200; ++c) ids.setPixel(c, r, TColor{5});
  for (int32_t r = 300; r < 400; ++r)
    for (int32_t c = 300; c < 400; ++c) ids.setPixel(c, r, TColor{2000000});
  view->idbm = &ids;
  int asked = 0;
  view->onID = [&](TObject*) {
    ++asked;
    view->pendingHeight = 40;
  };
  view->setView(&vw);
  view->setEle(30);
  view->setGrey(true);
  EXPECT_GT(asked, 0);
  const Tdepth4& id = view->identities();
  int wood = 0, other = 0, plain = 0;
  int woodTop = 400, woodFootTop = 400;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      Tbgr p;
      view->scene().getPixel(x, y, p);
      bool grey = p.red == p.green && p.green == p.blue;
      int32_t v = id.getitemi(x, y);
      if (v == 5) {
        ++wood;
        EXPECT_FALSE(grey) << x << "," << y;
        woodTop = std::min(woodTop, y);
      } else if (v == 2000000) {
        ++other;
        EXPECT_TRUE(grey) << x << "," << y;
      } else if (v == -1 && view->depthBuffer().getitem(x, y) != Tdepth8::unset) {
        ++plain;
        EXPECT_TRUE(grey) << x << "," << y;
      }
    }
  EXPECT_GT(wood, 100);
  EXPECT_GT(other, 100);
  EXPECT_GT(plain, 1000);
  // the woodland's columns rise 40 m above the ground they stand on
  view->onID = [&](TObject*) { view->pendingHeight = 0; };
  view->redraw();
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 600; ++x)
      if (id.getitemi(x, y) == 5) woodFootTop = std::min(woodFootTop, y);
  EXPECT_NEAR(woodFootTop - woodTop, 40 / view->metresPerPixel(), 1.5);
  Tbm24 first;
  copyInto(view->scene(), first);
  // the speckle comes from the program's sequence started again at 1: whatever drew from the
  // sequence before, the redraw is the same, and leaves the sequence where seed 1 took it
  setRandSeed(777);
  view->redraw();
  EXPECT_TRUE(samePixels(first, view->scene()));
  const double after = programRandom();
  setRandSeed(1);
  int drawn = 0;
  while (drawn < 5000000 && programRandom() != after) ++drawn;
  EXPECT_GT(drawn, 1000);
  EXPECT_LT(drawn, 5000000);

  // the pointer names the object under it, and nothing once it leaves
  int over = 0;
  view->onOver = [&](TObject*) { ++over; };
  view->pendingId = -1;
  for (int32_t y = 0; y < 400 && view->pendingId != 5; ++y)
    for (int32_t x = 0; x < 600; ++x)
      if (id.getitemi(x, y) == 5) {
        view->mouseEvent = qvMouseMove, view->mousex = x, view->mousey = y;
        view->doMouseEvent();
        break;
      }
  EXPECT_EQ(view->pendingId, 5);
  view->mouseEvent = qvMouseLeave;
  view->doMouseEvent();
  EXPECT_EQ(view->pendingId, -1);
  EXPECT_EQ(over, 2);
}

TEST_F(OrthoTest, DraggingTurnsAndRaisesTheBlockWithinItsLimits) {
  view->setView(&vw);
  // the grid's own diagonal at first; turning keeps the eye 10 km from the centre
  EXPECT_NEAR(view->projection().range, std::hypot(2000, 2000), 1e-9);
  int changes = 0;
  view->onChange = [&](TObject*) { ++changes; };
  view->showHint = true;
  view->mouseEvent = qvLeftDown, view->mousex = 300, view->mousey = 10;
  view->doMouseEvent();
  EXPECT_FALSE(view->showHint) << "no hint while the block is turned";
  view->mouseEvent = qvMouseMove, view->mousey = 410;
  view->doMouseEvent();
  EXPECT_EQ(view->elevation(), 90);
  EXPECT_NEAR(view->bearing(), 340, 1e-9);   // half a turn of the pointer about the centre
  EXPECT_EQ(view->projection().range, 10000);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(view->animating());
  // the release lets the rotors advance one step on the next tick, and no further
  const int32_t frame = view->frame();
  view->mouseEvent = qvLeftUp;
  view->doMouseEvent();
  EXPECT_TRUE(view->animating());
  for (int k = 0; k < 2000 && view->frame() == frame; ++k) {
    Application.processMessages();
    ::usleep(1000);
  }
  EXPECT_EQ(view->frame(), frame + 1);
  EXPECT_FALSE(view->animating());
  view->setView(&vw);
  view->setBear(200);
  EXPECT_EQ(view->projection().range, 10000);
  view->setView(&vw);
  view->setEle(40);
  EXPECT_EQ(view->projection().range, 10000);

  EXPECT_EQ(view->elevation(), 40);
  view->setZoom(2);
  EXPECT_EQ(view->zoom(), 2);
  EXPECT_NEAR(view->metresPerPixel(), std::hypot(2000, 2000) / 600 * 2, 1e-9);
}

TEST_F(OrthoTest, TurbinesStandAndTheirAnimationLoops) {
  // on the near half of the block, so that the rotor stands against the ground
  addTurbine(301300, 700500, 7);
  addTurbine(400000, 701000, 9);   // outside the map view
  view->turbine->winddirection = 90;
  view->setView(&vw);
  view->setEle(30);
  // the tower rises white from the ground point to the hub
  double bxd, byd, bd, hxd, hyd, hd;
  const TRect& box = view->imageBox();
  double z = plane(301300, 700500);
  view->projection().screenXY(box, bxd, byd, bd, 301300, 700500, z, view->metresPerPixel());
  view->projection().screenXY(box, hxd, hyd, hd, 301300, 700500, z + 90, view->metresPerPixel());
  ASSERT_LT(hyd, byd - 5);
  int white = 0;
  for (int32_t y = static_cast<int32_t>(hyd) + 2; y < static_cast<int32_t>(byd) - 1; ++y) {
    Tbgr p;
    view->scene().getPixel(static_cast<int32_t>(std::lrint(bxd)), y, p);
    white += same(p, Tbgr{255, 255, 255});
  }
  EXPECT_GT(white, (byd - hyd) / 2);
  EXPECT_FALSE(samePixels(view->scene(), *view->topBm)) << "blades over the scene";

  Tbm24 before;
  copyInto(*view->topBm, before);
  int32_t frame = view->frame();
  Tbm24 target;
  target.setsize(600, 1);
  std::string path = file("turn.gif");
  ASSERT_TRUE(view->saveAnimation(target, path)) << view->lastError;
  EXPECT_EQ(target.width(), 600);
  EXPECT_EQ(target.height(), 400);
  EXPECT_EQ(view->frame(), frame + 40);
  int moved = 0;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      Tbgr p, q;
      before.getPixel(x, y, p);
      view->topBm->getPixel(x, y, q);
      moved += !same(p, q);
    }
  EXPECT_EQ(moved, 0) << "forty steps of 3 degrees show the same rotor";
  QImageReader reader(QString::fromStdString(path));
  EXPECT_EQ(reader.imageCount(), 40);
  QImage first = reader.read(), second = reader.read();
  EXPECT_EQ(first.width(), 600);
  EXPECT_NE(first, second) << "the rotors turn between frames";

  // an export that cannot be written says so and keeps the old file
  std::string kept = file("kept.gif");
  Tos::WriteTextFile(kept, "old");
  ASSERT_EQ(::mkdir((kept + ".part").c_str(), 0755), 0);
  EXPECT_FALSE(view->saveAnimation(target, kept));
  EXPECT_FALSE(view->lastError.empty());
  EXPECT_EQ(Tos::ReadTextFile(kept), "old");
}

TEST_F(OrthoTest, StillExportsRenderAtTheirOwnSize) {
  view->setView(&vw);
  Tbm24 none;
  view->saveTo(none);   // no width: nothing happens
  EXPECT_EQ(none.width(), 0);

  // the page's last word on a drawn scene goes into the scene itself, at the export's size
  std::vector<int32_t> widths;
  view->onPostDraw = [&](Tbm24* scene) {
    ASSERT_EQ(scene, &view->scene());
    widths.push_back(scene->width());
    scene->setPixel(0, 0, Tbgr{1, 2, 3});
  };
  std::string path = file("block.png");
  ASSERT_TRUE(view->saveAs(path));
  QImage img(QString::fromStdString(path));
  EXPECT_EQ(img.width(), 1200);
  EXPECT_EQ(img.height(), 800);
  EXPECT_EQ(img.pixel(0, 0), qRgb(3, 2, 1));
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(widths.front(), 1200);
  view->onPostDraw = nullptr;
  // the view is its own size again afterwards
  EXPECT_EQ(view->scene().width(), 600);
  EXPECT_EQ(view->depthBuffer().cols(), 600);

  // narrower targets are scaled from the shown image
  Tbm24 small;
  small.setsize(300, 200);
  small.fillBlack();
  view->saveTo(small);
  Tbgr p;
  small.getPixel(2, 2, p);
  EXPECT_TRUE(same(p, Tbgr{255, 255, 255}));
  EXPECT_FALSE(view->saveAs(file("zero.png"), 0));
}

TEST_F(OrthoTest, GroundAboveTheImageTouchesNoBufferCell) {
  // the northmost 200 m of the map is one object 100 m tall, its ground partly above the
  // image's top edge
  Tbm24 ids;
  ids.setsize(500, 500);
  ids.fillWhite();
  for (int32_t r = 0; r < 50; ++r)
    for (int32_t c = 0; c < 500; ++c) ids.setPixel(c, r, TColor{7});
  view->idbm = &ids;
  view->onID = [&](TObject*) { view->pendingHeight = 100; };
  view->setView(&vw);
  view->setBear(180);
  view->setEle(30);
  view->setZoom(0.5);
  double xd, near, far, d;
  const TRect& box = view->imageBox();
  view->projection().screenXY(box, xd, near, d, 301000, 701800, plane(301000, 701800), view->metresPerPixel());
  view->projection().screenXY(box, xd, far, d, 301000, 702000, plane(301000, 702000), view->metresPerPixel());
  ASSERT_GT(near, 2);
  ASSERT_LT(far, -2);
  ASSERT_GT(far, -40);
  // nothing was stored outside the buffers, and the object shows along the top edge
  EXPECT_GE(view->depthBuffer().used().top, 0);
  int seen = 0;
  for (int32_t x = 200; x < 400; ++x) seen += view->identities().getitemi(x, 0) == 7;
  EXPECT_EQ(seen, 200);
}

TEST_F(OrthoTest, ColumnsStandingBelowTheImageRiseIntoIt) {
  // a strip of 100 m columns whose ground lies wholly below the image's bottom edge
  view->setBear(180);
  view->setEle(30);
  view->setZoom(0.5);
  view->setView(&vw);
  const TRect& box = view->imageBox();
  auto row = [&](double y) {
    double xd, yd, d;
    view->projection().screenXY(box, xd, yd, d, 301000, y, plane(301000, y), view->metresPerPixel());
    return yd;
  };
  double yNear = 0, yFar = 0;   // the strip's edges, feet 8 and 20 rows below the image
  for (double y = 700000; y <= 702000; y += 4) {
    const double r = row(y);
    if (r > 408 && r < 420 && (yNear == 0 || r > row(yNear))) yNear = y;
    if (r > 408 && r < 420 && (yFar == 0 || r < row(yFar))) yFar = y;
  }
  ASSERT_NE(yNear, 0) << "no ground just below the image";
  Tbm24 ids;
  ids.setsize(500, 500);
  ids.fillWhite();
  const int r1 = static_cast<int>((702000 - std::max(yNear, yFar)) / 4) + 1;
  const int r2 = static_cast<int>((702000 - std::min(yNear, yFar)) / 4) - 1;
  ASSERT_LT(r1, r2);
  for (int32_t r = r1; r <= r2; ++r)
    for (int32_t c = 0; c < 500; ++c) ids.setPixel(c, r, TColor{7});
  view->idbm = &ids;
  view->onID = [&](TObject*) { view->pendingHeight = 100; };
  view->redraw();
  int seen = 0;
  for (int32_t x = 200; x < 400; ++x) seen += view->identities().getitemi(x, 399) == 7;
  EXPECT_EQ(seen, 200) << "the columns show along the bottom edge";
}

TEST_F(OrthoTest, TowersBehindTallerObjectsAreHidden) {
  // the turbine in the block's middle, a row of 100 m columns just in front of it: they
  // hide the tower's foot but not its hub
  const double tx = 301000, ty = 701000;
  view->setEle(30);
  view->setView(&vw);
  const TRect& box = view->imageBox();
  double xd, yd, dNorth, dSouth;
  view->projection().screenXY(box, xd, yd, dNorth, tx, ty + 200, plane(tx, ty + 200), view->metresPerPixel());
  view->projection().screenXY(box, xd, yd, dSouth, tx, ty - 200, plane(tx, ty - 200), view->metresPerPixel());
  const double front = dNorth < dSouth ? 1 : -1;   // toward the viewer
  Tbm24 ids;
  ids.setsize(500, 500);
  ids.fillWhite();
  for (int32_t r = 0; r < 500; ++r) {
    const double y = 702000 - (r + 0.5) * 4;
    const double ahead = (y - ty) * front;
    if (ahead > 60 && ahead < 200)
      for (int32_t c = 200; c < 300; ++c) ids.setPixel(c, r, TColor{5});
  }
  view->idbm = &ids;
  view->onID = [&](TObject*) { view->pendingHeight = 100; };
  view->redraw();
  Tbm24 without;
  copyInto(view->scene(), without);
  Tdepth4 ids0 = view->identities();
  addTurbine(tx, ty, 3);
  view->redraw();
  // where the columns stand in front, the tower leaves the picture as it was
  int hidden = 0, changed = 0;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      if (ids0.getitemi(x, y) != 5) continue;
      Tbgr a, b;
      without.getPixel(x, y, a);
      view->scene().getPixel(x, y, b);
      ++hidden;
      changed += !same(a, b);
    }
  EXPECT_GT(hidden, 100);
  EXPECT_EQ(changed, 0);
  // and the hub, above the columns, still shows
  double hx, hy, hd;
  view->projection().screenXY(box, hx, hy, hd, tx, ty, plane(tx, ty) + view->turbine->hubHeight, view->metresPerPixel());
  int white = 0;
  for (int32_t y = static_cast<int32_t>(hy); y < static_cast<int32_t>(hy) + 4; ++y) {
    Tbgr p;
    view->scene().getPixel(static_cast<int32_t>(std::lrint(hx)), y, p);
    white += same(p, Tbgr{255, 255, 255});
  }
  EXPECT_GT(white, 0);
}

TEST_F(OrthoTest, DirectWalkDrawsExactlyWhatThePixelByPixelPathDraws) {
  // a map of unrelated neighbours, so that any slip in the interpolated read shows
  uint32_t seed = 12345;
  for (int32_t r = 0; r < 500; ++r)
    for (int32_t c = 0; c < 500; ++c) {
      seed = seed * 1664525u + 1013904223u;
      map.setPixel(c, r, Tbgr{static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24)});
    }
  Tbm24 ids;
  ids.setsize(500, 500);
  ids.fillWhite();
  for (int32_t r = 120; r < 180; ++r)
    for (int32_t c = 100; c < 170; ++c) ids.setPixel(c, r, TColor{5});
  for (int32_t r = 300; r < 340; ++r)
    for (int32_t c = 250; c < 330; ++c) ids.setPixel(c, r, TColor{2000000});
  view->idbm = &ids;
  int asked = 0;
  view->onID = [&](TObject*) {
    ++asked;
    view->pendingHeight = view->pendingId == 5 ? 25 : 60;
  };
  view->setView(&vw);
  struct Case {
    double bearing, elevation, zoom;
    bool grey, natural;
  };
  // upright, slanting, looking straight down, grazing, zoomed in past the image's edges
  const Case cases[] = {{160, 15, 1, false, false}, {45, 35, 2.5, true, false}, {300, 60, 0.7, false, true},
                        {0, 90, 1, false, false},   {225, 3, 1.3, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bearing << "/" << k.elevation << " zoom " << k.zoom);
    view->setBear(k.bearing);
    view->setEle(k.elevation);
    view->setGrey(k.grey);
    view->setNatural(k.natural);
    view->setZoom(k.zoom);
    auto draw = [&](bool plain, Tbm24& picture, std::vector<double>& depths, std::vector<int32_t>& idents) {
      view->pixelByPixel = plain;
      asked = 0;
      view->redraw();
      copyInto(view->scene(), picture);
      depths.clear(), idents.clear();
      for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 600; ++x) {
          depths.push_back(view->depthBuffer().getitem(x, y));
          idents.push_back(view->identities().getitemi(x, y));
        }
      return asked;
    };
    Tbm24 plain, direct;
    std::vector<double> plainDepths, directDepths;
    std::vector<int32_t> plainIds, directIds;
    const int plainAsked = draw(true, plain, plainDepths, plainIds);
    const int directAsked = draw(false, direct, directDepths, directIds);
    EXPECT_EQ(directAsked, plainAsked);
    EXPECT_TRUE(samePixels(direct, plain));
    EXPECT_TRUE(directDepths == plainDepths);
    EXPECT_TRUE(directIds == plainIds);
    // the view shows ground, walls and both kinds of column
    int ground = 0, walls = 0, columns = 0;
    for (int32_t v : plainIds) ground += v == -1, walls += v == -2, columns += v == 5 || v == 2000000;
    EXPECT_GT(ground, 10000);
    EXPECT_GT(columns, 100);
    if (k.elevation < 90) {
      EXPECT_GT(walls, 100);
    }
  }
  view->pixelByPixel = false;
}
