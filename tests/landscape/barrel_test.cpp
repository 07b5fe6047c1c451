// The barrel correction grid: where its grid points and handles go for each correction,
// handle drags giving back the correction (also at a quarter turn), the photograph drawn
// through a clear grid, and black pixels in the overlay.
#include "landscape/r_bmBarrel.h"

#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// A smooth test photograph: red across, green down, blue along the diagonal, each changing
// by at most one level a pixel. Grid points land on whole pixels while the cells' source
// boxes are cut at whole pixels too, so a cell may shift its source by up to one pixel,
// which such a picture turns into at most one level.
void drawPhoto(Tbm24& bm, int w, int h) {
  bm.setsize(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      bm.setPixel(c, r, static_cast<uint8_t>(c * 200 / std::max(200, w - 1)), static_cast<uint8_t>(r * 160 / std::max(160, h - 1)),
                  static_cast<uint8_t>((c + r) * 120 / std::max(360, w + h - 2)));
}

struct Fixture {
  Tbm24 photo, target;
  Tview view;
  TbmBarrel grid;
  Fixture(int w, int h) {
    drawPhoto(photo, w, h);
    target.setsize(w, h);
    target.fillWhite();
    pictureView(view, target, w / 2.0, h / 2.0);
    grid.load(photo);
  }
};

}  // namespace

TEST(BarrelTest, ClearCorrectionLeavesEveryPointAtItsSource) {
  Fixture f(201, 161);
  EXPECT_TRUE(f.grid.isClear());
  f.grid.refreshGrid(f.view);
  for (int k = 0; k <= 20; ++k)
    for (int j = 0; j <= 20; ++j) {
      const ctrlRec& c = f.grid.grid[k][j];
      // the grid's corners are the photograph's corners, where handles 0 to 3 stand
      EXPECT_DOUBLE_EQ(c.px, 201.0 * k / 20);
      EXPECT_DOUBLE_EQ(c.py, 161.0 * j / 20);
      EXPECT_DOUBLE_EQ(c.x, c.px);
      EXPECT_DOUBLE_EQ(c.y, c.py);
      EXPECT_EQ(c.xi, std::nearbyint(201.0 * k / 20)) << k;
      EXPECT_EQ(c.yi, std::nearbyint(161 - 161.0 * j / 20)) << j;
    }
  EXPECT_EQ(f.grid.grid[0][0].x, f.grid.pt[0].x);
  EXPECT_EQ(f.grid.grid[20][20].x, f.grid.pt[2].x);
  EXPECT_EQ(f.grid.grid[20][20].y, f.grid.pt[2].y);
}

TEST(BarrelTest, RotationAloneTurnsTheSourcePointsAboutTheCentre) {
  Fixture f(640, 480);
  for (double a : {0.3, -1.1, M_PI / 2, M_PI}) {
    f.grid.setparams(barrelParams{a, 1, 1, 1});
    f.grid.refreshGrid(f.view);
    const double m[2][2] = {{std::cos(a), -std::sin(a)}, {std::sin(a), std::cos(a)}};
    for (int k = 0; k <= 20; k += 4)
      for (int j = 0; j <= 20; j += 5) {
        const ctrlRec& c = f.grid.grid[k][j];
        double dx = c.px - 320, dy = c.py - 240;
        EXPECT_NEAR(c.x, 320 + m[0][0] * dx + m[0][1] * dy, 1e-9);
        EXPECT_NEAR(c.y, 240 + m[1][0] * dx + m[1][1] * dy, 1e-9);
      }
  }
}

TEST(BarrelTest, BarrelAndKeystoneMoveTheEdges) {
  Fixture f(1000, 500);
  f.grid.setparams(barrelParams{0, 2, 1, 1});
  f.grid.refreshGrid(f.view);
  const double y0 = 250;
  // at the middle column the top and bottom rows go twice as far from the centre line
  EXPECT_NEAR(f.grid.grid[10][20].y - y0, 2 * (500 - y0), 1e-9);
  EXPECT_NEAR(f.grid.grid[10][0].y - y0, 2 * (0 - y0), 1e-9);
  // at the edge columns they stay
  EXPECT_NEAR(f.grid.grid[0][20].y, 500, 1e-9);
  EXPECT_NEAR(f.grid.grid[20][0].y, 0, 1e-9);
  // a barrel below 1 pulls the middle in and also fades out at the edges
  f.grid.setparams(barrelParams{0, 0.5, 1, 1});
  f.grid.refreshGrid(f.view);
  EXPECT_NEAR(f.grid.grid[10][20].y - y0, 0.5 * (500 - y0), 1e-9);
  EXPECT_NEAR(f.grid.grid[20][20].y, 500, 1e-9);

  f.grid.setparams(barrelParams{0, 1, 1, 0.8});
  f.grid.refreshGrid(f.view);
  auto width = [&](int row) { return f.grid.grid[20][row].x - f.grid.grid[0][row].x; };
  EXPECT_NEAR(width(0), 0.8 * 1000, 1e-9);
  EXPECT_NEAR(width(20), 1.2 * 1000, 1e-9);
  EXPECT_FALSE(f.grid.isClear());
}

TEST(BarrelTest, DraggingEachHandleToItsPositionGivesBackItsParameter) {
  struct Case {
    barrelParams p;
  };
  const Case cases[] = {
      {{0, 1, 1, 1}},          {{0.2, 1.3, 0.8, 0.9}},       {{-0.4, 0.7, 1.2, 1.15}},
      {{M_PI / 2, 1.1, 1.2, 0.95}},  // a quarter turn: undoing it through tan and 1/cos breaks here
      {{-M_PI / 2, 0.9, 1.05, 1.1}},
  };
  for (const Case& k : cases) {
    Fixture f(800, 600);
    f.grid.setparams(k.p);
    f.grid.refreshGrid(f.view);
    for (int h = 0; h <= 8; ++h) {
      TbmBarrel g;
      g.load(f.photo);
      g.setparams(k.p);
      // disturb the parameter the handle sets, then drag the handle to where it was drawn
      if (h <= 3) g.fSqueeze = 1.5;
      else if (h == 4 || h == 6) g.fv = 1.5;
      else if (h == 8) g.setrot(0.1);
      else g.fh = 1.5;
      ASSERT_TRUE(g.dragHandle(h, f.grid.pt[h].x, f.grid.pt[h].y));
      barrelParams got = g.getParams();
      EXPECT_NEAR(got.fsqueeze, k.p.fsqueeze, 1e-12) << "handle " << h << " rot " << k.p.frot;
      EXPECT_NEAR(got.fv, k.p.fv, 1e-12) << "handle " << h << " rot " << k.p.frot;
      EXPECT_NEAR(got.fh, k.p.fh, 1e-12) << "handle " << h << " rot " << k.p.frot;
      EXPECT_NEAR(got.frot, k.p.frot, 1e-12) << "handle " << h << " rot " << k.p.frot;
    }
  }
  // the documented examples: handle 0 at u = -0.9 x0 gives 0.9, handle 3 gives 1.1; the
  // rotation handle straight above the centre gives a quarter turn
  TbmBarrel g;
  Tbm24 photo;
  drawPhoto(photo, 800, 600);
  g.load(photo);
  g.dragHandle(0, 400 - 0.9 * 400, 0);
  EXPECT_NEAR(g.fSqueeze, 0.9, 1e-12);
  g.dragHandle(3, 400 - 0.9 * 400, 600);
  EXPECT_NEAR(g.fSqueeze, 1.1, 1e-12);
  g.dragHandle(8, 400, 900);
  EXPECT_DOUBLE_EQ(g.frot, M_PI / 2);
  EXPECT_FALSE(g.dragHandle(9, 0, 0));
  // at that quarter turn the barrel handles dragged off their lines: undone through tan and
  // 1 / cos, the pointer's offset drowns in numbers of 1e17
  for (auto [x, y] : {std::pair{400 - 270.4, 300 + 13.7}, std::pair{400 + 181.3, 300 - 41.9}}) {
    const double u = (x - 400) * std::cos(M_PI / 2) + (y - 300) * std::sin(M_PI / 2),
                 v = (y - 300) * std::cos(M_PI / 2) - (x - 400) * std::sin(M_PI / 2);
    g.dragHandle(4, x, y);
    EXPECT_NEAR(g.fv, std::fabs(v / 300), 1e-12) << x << "," << y;
    g.dragHandle(5, x, y);
    EXPECT_NEAR(g.fh, std::fabs(u / 400), 1e-12) << x << "," << y;
  }
}

TEST(BarrelTest, PhotographThroughAClearGridCoversTheWholeTarget) {
  // odd and even sizes: the grid's points fall between pixels or on them
  for (auto [w, h] : {std::pair{201, 161}, std::pair{160, 120}}) {
    Fixture f(w, h);
    f.grid.DrawDirect(f.view, 100);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        Tbgr a, b;
        f.photo.getPixel(c, r, a);
        f.target.getPixel(c, r, b);
        // every pixel, the last column and the top row included, shows the photograph
        ASSERT_LE(std::abs(a.red - b.red), 1) << w << ": " << c << "," << r;
        ASSERT_LE(std::abs(a.green - b.green), 1) << w << ": " << c << "," << r;
        ASSERT_LE(std::abs(a.blue - b.blue), 1) << w << ": " << c << "," << r;
      }
  }
}

// The patch walks each triangle's region pixel by pixel: at half opacity every pixel of the
// target is blended exactly once, none twice where two triangles or cells meet, none missed.
TEST(BarrelTest, EveryPixelIsBlendedOnceAtHalfOpacity) {
  for (auto [w, h] : {std::pair{201, 161}, std::pair{160, 120}}) {
    Fixture f(w, h);
    f.grid.DrawDirect(f.view, 50);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        Tbgr a, b;
        f.photo.getPixel(c, r, a);
        f.target.getPixel(c, r, b);
        ASSERT_NEAR(b.red, (255 + a.red) / 2.0, 1.5) << w << ": " << c << "," << r;
        ASSERT_NEAR(b.green, (255 + a.green) / 2.0, 1.5) << w << ": " << c << "," << r;
      }
  }
}

TEST(BarrelTest, OverlayLeavesOutPureBlackButDirectDrawingKeepsIt) {
  Fixture f(120, 100);
  for (int r = 40; r < 60; ++r)
    for (int c = 40; c < 60; ++c) f.photo.setPixel(c, r, Tbgr{0, 0, 0});
  f.grid.load(f.photo);
  f.grid.opacity = 100;
  f.grid.doDrawLive(f.view);
  Tbgr p;
  f.target.getPixel(50, 50, p);
  EXPECT_EQ(p.red + p.green + p.blue, 3 * 255);   // the white below shows through
  f.target.getPixel(20, 20, p);
  EXPECT_LT(p.red + p.green + p.blue, 3 * 255);
  f.grid.DrawDirect(f.view, 100);
  f.target.getPixel(50, 50, p);
  EXPECT_EQ(p.red + p.green + p.blue, 0);
  // at 50 % the photograph is blended halfway into what lies below
  f.target.fillWhite();
  f.grid.DrawDirect(f.view, 50);
  Tbgr src;
  f.photo.getPixel(20, 70, src);
  f.target.getPixel(20, 70, p);
  EXPECT_NEAR(p.red, (255 + src.red) / 2.0, 1);
  EXPECT_NEAR(p.blue, (255 + src.blue) / 2.0, 1);
}

// Drawing into another view: the owner draws its base first, then, drawn to the base, the
// photograph lies over it; drawn live, the base alone.
TEST(BarrelTest, DrawingIntoAnotherViewStartsWithTheOwnersBase) {
  Fixture f(120, 100);
  int starts = 0;
  f.grid.onStartDraw = [&](TObject* sender) {
    EXPECT_EQ(sender, static_cast<TObject*>(&f.view)) << "the event names the view being drawn";
    ++starts;
    f.target.fillAll(Tbgr{0, 0, 0});
  };
  f.grid.opacity = 100;
  f.grid.DrawTo(f.view);
  EXPECT_EQ(starts, 1);
  Tbgr p;
  f.target.getPixel(20, 20, p);
  EXPECT_EQ(p.red + p.green + p.blue, 0) << "drawn live, the photograph is not in the base";
  f.grid.fDrawToBase = true;
  f.grid.DrawTo(f.view);
  EXPECT_EQ(starts, 2);
  Tbgr src;
  f.photo.getPixel(20, 20, src);
  f.target.getPixel(20, 20, p);
  EXPECT_NEAR(p.red, src.red, 1);
  EXPECT_NEAR(p.green, src.green, 1);
}

// Grey is the grid's own setting at every drawing: a grey direct drawing (an export) leaves
// the overlay of a grid set back to colour in colour.
TEST(BarrelTest, AGreyDirectDrawingLeavesTheColourOverlayInColour) {
  Fixture f(120, 100);
  f.grid.grey = true;
  f.grid.DrawDirect(f.view, 100);
  Tbgr p;
  f.target.getPixel(20, 70, p);
  EXPECT_TRUE(p.red == p.green && p.green == p.blue) << "drawn directly in grey";
  f.grid.grey = false;
  f.grid.opacity = 100;
  f.target.fillWhite();
  f.grid.doDrawLive(f.view);
  Tbgr src;
  f.photo.getPixel(20, 70, src);
  f.target.getPixel(20, 70, p);
  ASSERT_NE(src.red, src.green);
  EXPECT_NEAR(p.red, src.red, 1);
  EXPECT_NEAR(p.green, src.green, 1);
  EXPECT_NEAR(p.blue, src.blue, 1);
}

// The photograph is decoded once when it is loaded: the images of the program share one
// extract buffer, and another image read meanwhile (a layer of the view drawn before the grid)
// must not show through the grid in place of the photograph.
TEST(BarrelTest, AnotherImageReadAfterThePhotographDoesNotShowThroughTheGrid) {
  Fixture f(160, 120);
  Twic photo(f.photo);
  ASSERT_TRUE(f.grid.load(&photo));
  Tbm24 other;
  other.setsize(160, 120);
  for (int r = 0; r < 120; ++r)
    for (int c = 0; c < 160; ++c) other.setPixel(c, r, Tbgr{40, 250, 10});
  Twic second(other);
  Tbm24 read;
  ASSERT_TRUE(second.getAsBm(read));
  f.grid.DrawDirect(f.view, 100);
  for (int r = 0; r < 120; ++r)
    for (int c = 0; c < 160; ++c) {
      Tbgr a, b;
      f.photo.getPixel(c, r, a);
      f.target.getPixel(c, r, b);
      ASSERT_LE(std::abs(a.green - b.green), 1) << c << "," << r;
      ASSERT_LE(std::abs(a.red - b.red), 1) << c << "," << r;
    }
}
