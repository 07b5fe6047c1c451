// The wind farm in the landscape: turbines on the terrain under their own sky, and the
// animation export, which must neither test rotors against the wrong depth cells nor leave
// the export's scene in the buffers the screen goes on using.
#include "landscape_fixture.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_project_layers.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"

#include <QImage>
#include <QImageReader>

namespace {

Tbgr pixel(Tbm24& b, int x, int y) {
  const uint8_t* p = b.rowPt(y) + x * 3;
  return Tbgr{p[0], p[1], p[2]};
}
bool same(Tbgr a, Tbgr b) { return a.blue == b.blue && a.green == b.green && a.red == b.red; }
bool sameImage(Tbm24& a, Tbm24& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!same(pixel(a, x, y), pixel(b, x, y))) return false;
  return true;
}
void copyImage(Tbm24& from, Tbm24& to) {
  to.setsize(from.width(), from.height());
  for (int y = 0; y < from.height(); ++y) std::copy_n(from.rowPt(y), 3 * from.width(), to.rowPt(y));
}

class WindRender : public LandscapeTest {
protected:
  static constexpr double distance = 600, towards = 314;

  void SetUp() override {
    LandscapeTest::SetUp();
    at(distance, towards, tx, ty);
    TfeatureLayers& l = *project->features;
    farm = l.getitem(l.add());
    farm->setType(featureWindFarm);
    // a 150 m turbine (hub 90 m, blades 60 m) facing the observer
    farm->setOptions("height=150.0,apron=20.0,direction=314.0");
    farm->setG(std::make_unique<TgobArray>());
    farm->g()->addPoint(tx, ty);
    look(towards, 40, 0, 10);
  }

  // as the landscape panel renders
  void render(int w = 400, int h = 300) {
    land->setSize(w, h);
    land->reenter();
    land->redraw();
  }

  // the hub's screen position for the camera's present size, and its plane distance
  void hub(double& xd, double& yd, double& d) {
    const double z = land->diskZ(tx, ty) + 90;
    land->panoramic->screenXYd(xd, yd, tx, ty, z);
    d = std::hypot(tx - obx, ty - oby);
  }

  struct Snapshot {
    Tbm24 bm, shown;
    std::vector<double> depth;
    std::vector<int32_t> ids;
    int cols = 0, rows = 0;
  };
  void snap(Snapshot& s) {
    copyImage(*land->bm, s.bm);
    copyImage(land->shown(), s.shown);
    Tdepth8& d = *map->depth;
    Tdepth4& i = *map->idDepth;
    s.cols = d.cols();
    s.rows = d.rows();
    s.depth.clear();
    s.ids.clear();
    for (int r = 0; r < d.rows(); ++r)
      for (int c = 0; c < d.cols(); ++c) {
        s.depth.push_back(d.getitem(c, r));
        s.ids.push_back(i.inView(c, r) ? i.getitemi(c, r) : -7);
      }
  }
  void expectUnchanged(Snapshot& before) {
    Snapshot after;
    snap(after);
    EXPECT_EQ(after.cols, before.cols);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_TRUE(after.depth == before.depth) << "the screen's depth buffer changed";
    EXPECT_TRUE(after.ids == before.ids) << "the screen's identity buffer changed";
    EXPECT_TRUE(sameImage(after.bm, before.bm)) << "the landscape bitmap changed";
    EXPECT_TRUE(sameImage(after.shown, before.shown)) << "the view with its rotors changed";
  }

  double tx = 0, ty = 0;
  TfeatureLayer* farm = nullptr;
};

constexpr Tbgr turbineWhite{255, 255, 255};

}  // namespace

TEST_F(WindRender, TurbinesStandUnderAGreySkyAndLeaveWithTheirLayer) {
  render();
  ASSERT_NE(land->windRender, nullptr);
  ASSERT_EQ(land->windRender->rotor.size(), 1u);
  EXPECT_NEAR(land->windRender->rotor[0].z, GBter->getZ(tx, ty), 5) << "the turbine stands on the ground";
  Tbm24& bm = *land->bm;
  EXPECT_TRUE(same(pixel(bm, 0, 0), (Tbgr{225, 190, 140}))) << "the wind farm's sky";

  double hx, hy, d;
  hub(hx, hy, d);
  ASSERT_TRUE(hx > 60 && hx < 340 && hy > 60 && hy < 240) << hx << "," << hy;
  // the tower: white pixels in the hub's column below the hub
  int tower = 0;
  for (int y = static_cast<int>(hy) + 2; y < bm.height(); ++y)
    for (int x = static_cast<int>(hx) - 1; x <= static_cast<int>(hx) + 1; ++x) tower += same(pixel(bm, x, y), turbineWhite);
  EXPECT_GT(tower, 10);

  // the rotors live in the shown picture only, within the blades' reach of the hub
  Tbm24& shown = land->shown();
  ASSERT_NE(&shown, &bm);
  const double reach = 60 / d * land->panoramic->pixelsPerDegree() * 57.29577951308232;
  int blades = 0;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x)
      if (!same(pixel(shown, x, y), pixel(bm, x, y))) {
        ++blades;
        EXPECT_LE(std::hypot(x - hx, y - hy), reach + 2) << x << "," << y;
      }
  EXPECT_GT(blades, 20);

  // hidden at the map's scale, the layer takes its turbines and its sky with it
  farm->setOptions("height=150.0,apron=20.0,direction=314.0,dropin=50000");
  render();
  EXPECT_EQ(land->windRender, nullptr);
  EXPECT_EQ(&land->shown(), land->bm.get());
  EXPECT_TRUE(same(pixel(*land->bm, 0, 0), (Tbgr{255, 210, 200})));
}

TEST_F(WindRender, AnimationAtASmallerSizeTestsEachRotorPixelAtItsScreenCell) {
  render();
  ASSERT_NE(land->windRender, nullptr);
  double hx, hy, d;
  hub(hx, hy, d);
  // something near stands in front of everything left of the hub on the screen
  Tdepth8& depth = *map->depth;
  const int hubCol = static_cast<int>(std::lrint(hx));
  for (int r = 0; r < depth.rows(); ++r)
    for (int c = 0; c < hubCol; ++c) depth.setitem(c, r, 1);
  land->redrawWindfarm(*land->bm);
  Snapshot before;
  snap(before);

  const std::string path = file("half.gif");
  Tbm24 target;
  target.setsize(200, 150);
  std::string error;
  // the pointer the user had comes back after the export's hourglass
  Application.setScreenCursor(crCross);
  ASSERT_TRUE(land->saveAnimation(target, path, &error)) << error;
  EXPECT_EQ(Application.screenCursor(), crCross);
  Application.setScreenCursor(crDefault);
  expectUnchanged(before);

  Tbm24 source;
  source.setsize(200, 150);
  source.cv().stretchDraw(TRect{0, 0, 200, 150}, land->bm->bitmap(), TRect{0, 0, 400, 300}, true);
  QImageReader reader(QString::fromStdString(path));
  ASSERT_EQ(reader.imageCount(), 40);
  EXPECT_EQ(reader.loopCount(), -1) << "loops endlessly";
  int drawn = 0;
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(reader.nextImageDelay(), 100);
    QImage f = reader.read().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(f.width(), 200);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        const uchar* p = f.constScanLine(y) + 3 * x;
        const Tbgr s = pixel(source, x, y);
        const int diff = std::abs(p[0] - s.red) + std::abs(p[1] - s.green) + std::abs(p[2] - s.blue);
        if (diff < 90) continue;
        ++drawn;
        // the screen cell under the frame pixel's centre
        EXPECT_GE(static_cast<int>((x + 0.5) * 2), hubCol) << "a blade drawn in front of nearer ground: " << x << "," << y;
      }
  }
  EXPECT_GT(drawn, 40) << "the blades right of the hub turn in the frames";
}

TEST_F(WindRender, AnimationWiderThanTheScreenRendersAfreshAndGivesTheScreenItsBuffersBack) {
  render();
  Snapshot before;
  snap(before);

  const std::string path = file("wide.gif");
  Tbm24 target;
  target.setsize(800, 600);
  std::string error;
  ASSERT_TRUE(land->saveAnimation(target, path, &error)) << error;
  expectUnchanged(before);
  EXPECT_TRUE(same(pixel(target, 0, 0), (Tbgr{225, 190, 140}))) << "the export was drawn at its own size";

  // the frames are the fresh render with the rotors over it, tested against its own depth
  QImageReader reader(QString::fromStdString(path));
  ASSERT_EQ(reader.imageCount(), 40);
  QImage first = reader.read().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(first.width(), 800);
  double hx, hy, d;
  land->panoramic->setWid(800);
  land->panoramic->screenheight = 600;
  hub(hx, hy, d);
  land->panoramic->setWid(400);
  land->panoramic->screenheight = 300;
  int blades = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uchar* p = first.constScanLine(y) + 3 * x;
      const Tbgr s = pixel(target, x, y);
      if (std::abs(p[0] - s.red) + std::abs(p[1] - s.green) + std::abs(p[2] - s.blue) < 90) continue;
      ++blades;
      EXPECT_LE(std::hypot(x - hx, y - hy), 60 / d * 800 / 40 * 57.29577951308232 + 3) << x << "," << y;
    }
  EXPECT_GT(blades, 40);

  // a name that cannot be written (a folder stands there, whoever runs the test): an error
  // that reaches the caller, what stood there intact, the screen as it was
  const std::string taken = file("taken.gif");
  ASSERT_TRUE(forceDirectories(taken + "/"));
  Tos::WriteTextFile(taken + "/inside.txt", "kept");
  error.clear();
  EXPECT_FALSE(land->saveAnimation(target, taken, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Tos::ReadTextFile(taken + "/inside.txt"), "kept");
  expectUnchanged(before);

  // without a wind farm there is nothing to animate
  farm->visible = false;
  land->reenter();
  EXPECT_FALSE(land->saveAnimation(target, path, &error));
}

// The views keep their rotors still: no rotor timer is made. Without that suppression the
// timer turns the rotors and asks the panel to paint; a render stops it, and a wind farm that
// leaves the view takes it away.
TEST_F(WindRender, TheRotorTimerRunsOnlyWhenTheAnimationIsNotSuppressed) {
  render();
  EXPECT_EQ(land->timer, nullptr);
  int paints = 0;
  land->onPaint = [&](TObject*) { ++paints; };
  auto waitFor = [](const std::function<bool()>& done, int ms) {
    const uint32_t start = getTickCount();
    while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
  };
  land->supressAnimation = false;
  land->reenter();
  ASSERT_NE(land->timer, nullptr);
  waitFor([&] { return paints >= 1; }, 5000);
  ASSERT_GE(paints, 1) << "the rotor timer never painted";
  Tbm24 first;
  copyImage(land->shown(), first);
  waitFor([&] { return paints >= 2; }, 5000);
  ASSERT_GE(paints, 2);
  EXPECT_FALSE(sameImage(first, land->shown())) << "the rotors did not turn";
  land->redraw();
  EXPECT_FALSE(land->timer->enabled()) << "a render stops the rotor timer";
  farm->setOptions("height=150.0,apron=20.0,direction=314.0,dropin=50000");
  land->reenter();
  EXPECT_EQ(land->timer, nullptr);
}
