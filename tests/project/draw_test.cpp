// Placing a tree picture and drawing one tree by character with depth and identity.
#include "geometry/r_base_random.h"
#include "project_fixture.h"
#include "raster/r_BitBase.h"
#include "terrain3d/r_depthBase.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>

namespace {
constexpr Tbgr leafGreen{20, 120, 30};

// four cells of cellW × height, each solid but for its blank right 8 columns
void solidStrip(TrawBitmap24& bm, int cellW, int height) {
  bm.setsize(4 * cellW, height);
  bm.fillWhite();
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < cellW - 8; ++x) bm.setPixel(c * cellW + x, y, leafGreen);
}

struct Scene {
  TrawBitmap24 bm;
  Tdepth8 depth;
  Tdepth4 ids;
  Scene() {
    bm.setsize(400, 300);
    bm.fillWhite();
    depth.setSize(400, 300);
    ids.setSize(400, 300);
    ids.clear();
  }
  bool changed(int x, int y) const {
    Tbgr c;
    bm.getPixel(x, y, c);
    return !isWhite(c);
  }
};
}  // namespace

class TreeDrawTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
  }
  // a user picture for Sitka spruce, solid, so that the drawn box is the placed box
  void userPicture(int cellW, int height) {
    os->MakeDirectory(file("custom trees/"));
    TrawBitmap24 strip;
    solidStrip(strip, cellW, height);
    strip.savetofile(file("custom trees/SS.bmp"));
  }
};

TEST_F(TreeDrawTest, OneTreeChangesOnlyItsBoxAndFootAndCarriesItsIdentity) {
  userPicture(60, 120);
  makeTreeMan();
  TtreeProfileDraw draw;
  draw.setProfile(profiles->getItem(0));
  Scene s;
  // a nearer object already covers a band across the tree's middle
  for (int y = 150; y < 170; ++y)
    for (int x = 0; x < 400; ++x) s.depth.setitem(x, y, 50);
  const int x = 200, y = 250, h = 150;
  draw.place(s.bm, &s.depth, &s.ids, 1, 42, x, y, h, 0, 0, 100, 20, 0);
  // width (cell − 8) / strip height × h
  const int w = std::max(4, roundEven((60.0 - 8) / 120 * h));
  int top = 1000, left = 1000, right = -1, footBottom = -1;
  for (int row = 0; row < 300; ++row)
    for (int col = 0; col < 400; ++col) {
      if (!s.changed(col, row)) {
        if (row < y) {
          EXPECT_EQ(s.ids.getitemi(col, row), -1) << col << "," << row;
        }
        continue;
      }
      ASSERT_GE(col, x - w / 2 - 1);
      ASSERT_LE(col, x + w / 2 + 1);
      ASSERT_GE(row, y - h - 1);
      ASSERT_LE(row, y + 10);
      ASSERT_FALSE(row >= 150 && row < 170) << "drawn over a nearer object at " << col << "," << row;
      if (row < y) {
        EXPECT_EQ(s.ids.getitemi(col, row), 42) << col << "," << row;
        EXPECT_DOUBLE_EQ(s.depth.getitem(col, row), 100);
        top = std::min(top, row);
        left = std::min(left, col);
        right = std::max(right, col);
      } else {
        // the trunk's foot carried into the ground, near the middle
        EXPECT_NEAR(col, x, 0.1 * w + 1);
        footBottom = std::max(footBottom, row);
      }
    }
  EXPECT_NEAR(top, y - h, 1);
  EXPECT_NEAR(right - left + 1, w, 1);
  EXPECT_GE(footBottom, y + 8);
  for (int col = 0; col < 400; ++col)
    for (int row = 150; row < 170; ++row) EXPECT_NE(s.ids.getitemi(col, row), 42);
  // the light comes from the right: the left edge is darker than the right
  Tbgr l, r;
  s.bm.getPixel(left, 120, l);
  s.bm.getPixel(right - 1, 120, r);
  EXPECT_LT(l.green, r.green);
}

TEST_F(TreeDrawTest, ShadowFallsOnlyOnGroundJustBehindTheTree) {
  userPicture(60, 120);
  makeTreeMan();
  TtreeProfileDraw draw;
  draw.setProfile(profiles->getItem(0));
  Scene s;
  // ground 3 m behind the tree everywhere: the shadow may darken around the foot
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) s.depth.setitem(x, y, 103);
  // a picture whose cells are transparent near the foot but for the trunk
  TrawBitmap24 strip;
  solidStrip(strip, 60, 120);
  for (int c = 0; c < 4; ++c)
    for (int y = 100; y < 120; ++y)
      for (int x = 0; x < 52; ++x)
        if (std::abs(x - 26) > 3) strip.setPixel(c * 60 + x, y, whiteBgr);
  strip.savetofile(file("custom trees/SS.bmp"));
  treeMan.reset();
  makeTreeMan();
  draw.place(s.bm, &s.depth, &s.ids,
             1, 7, 200, 250, 150, 0, 0, 100, 20, 0);
  int darkened = 0;
  for (int row = 200; row < 250; ++row)
    for (int col = 150; col < 250; ++col) {
      Tbgr c;
      s.bm.getPixel(col, row, c);
      if (s.ids.getitemi(col, row) == -1 && !isWhite(c)) {
        ++darkened;
        EXPECT_EQ(c.red, c.green);   // grey: a shadow, not a leaf
        EXPECT_GE(c.red, 204);       // at most 20 percent
      }
    }
  EXPECT_GT(darkened, 20);
}

TEST_F(TreeDrawTest, SameStreamsGiveTheSamePixels) {
  makeTreeMan();
  TtreeProfile* p = profiles->getItem(profiles->add());
  p->multistem = 100;
  p->uplift = 0.4;
  p->canopy = 0.3;
  TtreeProfileDraw draw;
  draw.setProfile(p);
  draw.randomOpacity = true;
  draw.minOpacity = 60;
  auto render = [&](Scene& s) {
    os->random->clear();
    for (int i = 0; i < 5; ++i)
      draw.place(s.bm, &s.depth, &s.ids,
                 1, i, 60 + 70 * i, 280, 120 + 10 * i, 300000.37 + i, 700000.11, 200.0 - i, 20, 0);
  };
  Scene a, b;
  render(a);
  render(b);
  EXPECT_EQ(a.bm.saveToBytes(), b.bm.saveToBytes());
  int drawn = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      EXPECT_EQ(a.ids.getitemi(x, y), b.ids.getitemi(x, y));
      if (a.changed(x, y)) ++drawn;
    }
  EXPECT_GT(drawn, 2000);
}

TEST_F(TreeDrawTest, NothingIsDrawnWithoutAPicture) {
  std::ofstream(file("junk.db")) << "not a database";
  makeTreeMan(file("junk.db"));
  TtreeProfileDraw draw;
  draw.setProfile(profiles->getItem(0));
  Scene s;
  draw.place(s.bm, &s.depth, &s.ids,
             13, 1, 200, 250, 150, 0, 0, 100, 20, 0);
  Scene blank;
  EXPECT_EQ(s.bm.saveToBytes(), blank.bm.saveToBytes());
  // a user picture with cells of 8 pixels holds nothing beside its margin
  treeMan.reset();
  userPicture(8, 120);
  makeTreeMan();
  draw.place(s.bm, &s.depth, &s.ids,
             1, 1, 200, 250, 150, 0, 0, 100, 20, 0);
  EXPECT_EQ(s.bm.saveToBytes(), blank.bm.saveToBytes());
  // without a character nothing at all
  draw.setProfile(nullptr);
  draw.place(s.bm, &s.depth, &s.ids,
             1, 1, 200, 250, 150, 0, 0, 100, 20, 0);
  EXPECT_EQ(s.ids.getitemi(200, 200), -1);
}

TEST_F(TreeDrawTest, CrownBaseOfOneIsHeldBelowTheTop) {
  makeTreeMan();
  TtreeProfile* p = profiles->getItem(profiles->add());
  TtreeProfileDraw draw;
  draw.setProfile(p);
  auto render = [&](double canopy, Scene& s) {
    p->canopy = canopy;
    p->uplift = 0.3;
    os->random->clear();
    draw.place(s.bm, &s.depth, &s.ids,
               1, 3, 200, 280, 200, 0, 0, 100, 20, 0);
  };
  Scene one, held, low;
  render(1.0, one);
  render(0.95, held);
  render(0.2, low);
  EXPECT_EQ(one.bm.saveToBytes(), held.bm.saveToBytes());
  EXPECT_NE(one.bm.saveToBytes(), low.bm.saveToBytes());
  int drawn = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) drawn += one.ids.getitemi(x, y) == 3;
  EXPECT_GT(drawn, 100);
}

TEST_F(TreeDrawTest, CharacterSetsWidthCrownAndAgeOfThePicture) {
  makeTreeMan();
  TtreeProfile* p = profiles->getItem(profiles->add());
  p->saplingAge = 6;
  p->stretch = 1.0;
  p->stretchY = 0.4;
  p->uplift = 0.2;
  p->upliftY = 0.6;
  TtreeProfileDraw draw;
  draw.setProfile(p);
  // each setter marks the drawer changed when, and only when, its value differs
  for (auto set : std::initializer_list<std::function<void(int)>>{[&](int v) { draw.setAge(v); },
                                                                  [&](int v) { draw.setSeason(v); },
                                                                  [&](int v) { draw.setAltSpecies(v); }}) {
    set(3);
    draw.changed = false;
    set(3);
    EXPECT_FALSE(draw.changed);
    set(4);
    EXPECT_TRUE(draw.changed);
    set(0);
  }
  Scene s;
  struct Case {
    int age;
    double stretch, uplift;
  } cases[] = {{2, 0.4, 0.6}, {4, 0.7, 0.4}, {6, 1.0, 0.2}, {30, 1.0, 0.2}};
  for (const auto& c : cases) {
    draw.setAge(c.age);
    draw.place(s.bm, &s.depth, &s.ids,
               1, 1, 200, 250, 100, 0, 0, 100, 20, 0);
    EXPECT_NEAR(draw.treeBm().stretch, c.stretch, 1e-9) << c.age;
    EXPECT_NEAR(draw.treeBm().uplift, c.uplift, 1e-9) << c.age;
  }
  // age 0: taken from the height, 8 m drawing as 20 years, and back to 0 afterwards
  p->saplingAge = 30;
  draw.setAge(0);
  draw.place(s.bm, &s.depth, &s.ids,
             1, 1, 200, 250, 100, 0, 0, 100, 8, 0);
  EXPECT_NEAR(draw.treeBm().stretch, 0.4 + 0.6 * (20 - 10) / 20.0, 1e-9);
  EXPECT_EQ(draw.age(), 0);
  // planted closer than its natural width: a quarter as wide (a 400 × 200 strip)
  p->setFromDensity = true;
  draw.setAge(40);
  draw.place(s.bm, &s.depth, &s.ids,
             1, 1, 200, 250, 100, 0, 0, 100, 16, 1);
  EXPECT_NEAR(draw.treeBm().stretch, 0.25, 1e-9);
  EXPECT_NEAR(draw.treeBm().canopy, std::min(0.05 * 4, 0.75), 1e-9);
  // clear felled keeps the picture's proportions
  draw.setAltSpecies(399);
  draw.place(s.bm, &s.depth, &s.ids,
             1, 1, 200, 250, 100, 0, 0, 100, 16, 1);
  EXPECT_TRUE(draw.treeBm().noStretching);
  // the tints are those of the tree's species alias, the crown base default that of its picture
  TtreeAlias& alias = profiles->alias(7);
  alias.redTint = 25;
  alias.greenTint = -10;
  alias.blueTint = 5;
  alias.altspecies = 2;
  draw.setAltSpecies(0);
  draw.place(s.bm, &s.depth, &s.ids, 7, 1, 200, 250, 100, 0, 0, 100, 16, 0);
  EXPECT_EQ(draw.treeBm().redTint, 25);
  EXPECT_EQ(draw.treeBm().greenTint, -10);
  EXPECT_EQ(draw.treeBm().blueTint, 5);
  EXPECT_DOUBLE_EQ(draw.treeBm().defaultCanopy, 0.125);
}

// A run of trees drawn keeping the picture set-up between placements draws what the same run
// draws looking everything up for every tree: a change of species, target, character, picture
// species or season is seen, ages and heights are read afresh, random opacity is undone.
TEST_F(TreeDrawTest, KeptPictureSetUpDrawsWhatAFreshOneDraws) {
  userPicture(60, 120);  // species 1 draws its own picture, species 2 the stock one
  makeTreeMan();
  profiles->alias(2).redTint = 60;
  TtreeProfile* young = profiles->getItem(profiles->add());
  young->saplingAge = 6;
  young->stretchY = 0.5;
  young->upliftY = 0.5;
  young->setFromDensity = true;
  // a character whose species draws the Douglas fir picture
  TtreeProfile* plain = profiles->getItem(profiles->add());
  plain->setSpecies(50);
  profiles->alias(50).altspecies = 8;
  struct Tree {
    int species, age;
    double height, spacing;
    TtreeProfile* profile;
    int alt, season;
    bool randomOpacity;
    int target;
  } trees[] = {
      {1, 2, 4, 0, young, 0, seasonSummer, false, 0},  {1, 4, 6, 0, young, 0, seasonSummer, true, 0},
      {1, 30, 9, 1, young, 0, seasonSummer, false, 0}, {2, 3, 5, 0, young, 0, seasonSummer, true, 0},
      {2, 0, 8, 2, young, 0, seasonSummer, false, 0},  {2, 5, 12, 0, young, 0, seasonSummer, false, 1},
      {2, 5, 12, 0, young, 0, seasonSummer, false, 0}, {2, 6, 7, 0, young, 0, seasonSummer, false, 0},
      {2, 20, 10, 0, plain, 0, seasonSummer, false, 0}, {2, 20, 10, 0, plain, 13, seasonSummer, true, 0},
      {2, 20, 10, 0, plain, 13, seasonWinter, false, 0}, {2, 20, 10, 0, plain, 13, seasonWinter, false, 0},
      {1, 20, 10, 0, plain, 13, seasonWinter, false, 0}, {2, 20, 10, 0, young, 0, seasonWinter, false, 0},
  };
  auto run = [&](bool keep, Scene (&s)[2]) {
    TtreeProfileDraw draw;
    draw.minOpacity = 40;
    draw.keepSetUp = keep;
    os->random->clear();
    int i = 0;
    for (const Tree& t : trees) {
      draw.setProfile(t.profile);
      draw.setAltSpecies(t.alt);
      draw.setSeason(t.season);
      draw.setAge(t.age);
      draw.randomOpacity = t.randomOpacity;
      Scene& sc = s[t.target];
      draw.place(sc.bm, &sc.depth, &sc.ids,
                 t.species, i, 30 + 25 * i, 200 + 9 * (i % 4), 60 + 7 * i, 0, 0, 100.0 - i, t.height, t.spacing);
      ++i;
    }
  };
  Scene kept[2], fresh[2];
  run(true, kept);
  run(false, fresh);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(kept[k].bm.saveToBytes(), fresh[k].bm.saveToBytes()) << k;
    int drawn = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        EXPECT_EQ(kept[k].ids.getitemi(x, y), fresh[k].ids.getitemi(x, y)) << k << " " << x << "," << y;
        EXPECT_EQ(kept[k].depth.getitem(x, y), fresh[k].depth.getitem(x, y)) << k << " " << x << "," << y;
        drawn += fresh[k].changed(x, y);
      }
    EXPECT_GT(drawn, k == 0 ? 5000 : 500) << k;
  }
}

TEST_F(TreeDrawTest, MultiStemFollowsTheMapPosition) {
  makeTreeMan();
  TtreeProfile* p = profiles->getItem(profiles->add());
  TtreeProfileDraw draw;
  draw.setProfile(p);
  auto drawnAt = [&](int percent, double worldx) {
    p->multistem = percent;
    Scene s;
    os->random->clear();
    draw.place(s.bm, &s.depth, &s.ids,
               1, 1, 200, 250, 150, worldx, 700000.3, 100, 20, 0);
    int n = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) n += s.ids.getitemi(x, y) == 1;
    return n;
  };
  // the position's percentage is 35
  ASSERT_NEAR(CoordPercent(300000.37, 700000.3), 35, 1e-6);
  int single = drawnAt(0, 300000.37);
  EXPECT_GT(drawnAt(100, 300000.37), single);    // three stems cover more
  EXPECT_GT(drawnAt(36, 300000.37), single);
  EXPECT_EQ(drawnAt(34, 300000.37), single);
  EXPECT_EQ(drawnAt(100, 0), single);            // never at worldx 0
}

TEST_F(TreeDrawTest, PicturePlacementRules) {
  TrawBitmap24 target;
  target.setsize(300, 300);
  target.fillWhite();
  TtransparentBm24 strip;
  solidStrip(strip, 100, 200);
  strip.setTargetBitmap(&target);
  TtreeBm tb;
  tb.setImagecnt(4);
  tb.setBm(&strip);
  EXPECT_EQ(tb.sourceW, 100);
  tb.imageindex = 4;
  tb.Place(150, 290, 4);
  EXPECT_EQ(tb.imageindex, 0);
  EXPECT_EQ(tb.sourceX, 0);
  // a tiny height still draws 4 pixels wide
  target.fillWhite();
  tb.Place(150, 290, 20);
  int left = 300, right = -1;
  for (int x = 0; x < 300; ++x)
    if (!isWhite([&] { Tbgr c; target.getPixel(x, 280, c); return c; }())) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_NEAR(right - left + 1, roundEven(92.0 / 200 * 20), 1);
  // tints: above 100 counts as 100, below −100 as −100
  struct Case {
    int tint;
    int red;
  } cases[] = {{150, 255}, {-150, 0}};
  for (const auto& c : cases) {
    target.fillWhite();
    tb.redTint = c.tint;
    tb.Place(150, 290, 200);
    Tbgr px;
    target.getPixel(180, 200, px);   // right half: no shading
    ASSERT_FALSE(isWhite(px));
    EXPECT_EQ(px.red, c.red);
  }
  tb.redTint = 0;
  // multi-stem leaves cell, lean and darkening as they were
  tb.imageindex = 2;
  tb.tanIncline = 0.3;
  strip.darkenPercent = 5;
  os->random->clear();
  tb.PlaceMultistem(150, 290, 200);
  EXPECT_EQ(tb.imageindex, 2);
  EXPECT_DOUBLE_EQ(tb.tanIncline, 0.3);
  EXPECT_EQ(strip.darkenPercent, 5);
  // the strip is shared: the last stem's lean is not left on it for its next plain drawing
  EXPECT_EQ(strip.topOffset, 0);
  // the undistorted picture with the crown base at its default
  TrawBitmap24 plain;
  plain.setsize(300, 300);
  plain.fillWhite();
  tb.canopy = tb.defaultCanopy;
  tb.uplift = 0;
  tb.tanIncline = 0;
  strip.darkenPercent = 0;
  strip.setTargetBitmap(&plain);
  tb.Place(150, 290, 200);
  Tbgr a;
  plain.getPixel(180, 100, a);
  EXPECT_EQ(a.green, leafGreen.green);
  // a strip drawn after its placement object is gone draws plainly
  {
    TtreeBm other;
    other.setBm(&strip);
    other.redTint = 100;
  }
  plain.fillWhite();
  strip.stretchDraw(TRect{100, 100, 192, 300}, TRect{0, 0, 92, 200});
  plain.getPixel(180, 200, a);
  EXPECT_EQ(a.red, leafGreen.red);

}

// Without a strip placing does nothing at all, not even settling the crown base or the cell
TEST_F(TreeDrawTest, NothingIsPlacedWithoutAStrip) {
  TtreeBm none;
  none.imageindex = 3;
  none.Place(150, 290, 200);
  EXPECT_EQ(none.imageindex, 3);
  EXPECT_DOUBLE_EQ(none.canopy, 0);
}

// Placing by height, spacing and age: a crown wider than the spacing is narrowed and its base
// raised; a young tree is narrower still; a lean set in degrees shifts the top.
TEST_F(TreeDrawTest, PlacementBySpacingAgeAndLean) {
  TrawBitmap24 target;
  target.setsize(400, 300);
  TtransparentBm24 strip;
  solidStrip(strip, 100, 200);
  strip.setTargetBitmap(&target);
  TtreeBm tb;
  tb.setImagecnt(4);
  tb.setBm(&strip);
  auto span = [&](int row) {
    int left = 400, right = -1;
    for (int x = 0; x < 400; ++x) {
      Tbgr c;
      target.getPixel(x, row, c);
      if (!isWhite(c)) left = std::min(left, x), right = std::max(right, x);
    }
    return std::pair<int, int>{left, right};
  };
  struct Case {
    double spacing;
    int age;
    double stretch, canopy;
    int width;
  } cases[] = {
      {20, 30, 1, 0.1, 92},      // natural width 10 m fits
      {5, 30, 0.5, 0.2, 46},     // twice too wide: half as wide, crown base twice as high
      {2, 30, 0.2, 0.5, 18},
      {1, 30, 0.1, 0.75, 9},     // the crown base held at its highest
      {5, 5, 0.25, 0.2, 23},     // half width again at age 5
      {5, 9, 0.1, 0.2, 9},       // no narrower than a fifth
  };
  for (const Case& k : cases) {
    target.fillWhite();
    tb.canopy = 0;
    tb.Place(200, 290, 20.0, k.spacing, 10.0, k.age);
    EXPECT_DOUBLE_EQ(tb.stretch, k.stretch) << k.spacing << " " << k.age;
    EXPECT_DOUBLE_EQ(tb.canopy, k.canopy) << k.spacing << " " << k.age;
    auto [left, right] = span(150);
    EXPECT_NEAR(right - left + 1, std::max(4, k.width), 1) << k.spacing << " " << k.age;
    EXPECT_NEAR((left + right) / 2.0, 200, 1);
  }
  tb.stretch = 1;
  tb.canopy = 0;
  tb.setIncline(45);
  EXPECT_NEAR(tb.tanIncline, 1, 1e-12);
  target.fillWhite();
  tb.Place(150, 290, 200);
  EXPECT_NEAR(span(95).first - span(285).first, 190, 4) << "the top leans right by its height";
}

// The short form of placing (no identities, position or size in metres) tests depths like the
// full one; with the wobble the test distance steps +0.4, -0.4 and 0 m pixel by pixel, so a
// surface 0.2 m behind the tree shows through on every third tested pixel.
TEST_F(TreeDrawTest, ShortPlacementAndDepthWobble) {
  userPicture(60, 120);
  makeTreeMan();
  TtreeProfileDraw draw;
  draw.setProfile(profiles->getItem(0));
  struct Case {
    bool wobble;
    double behind;   // depth already stored, metres
  } cases[] = {{false, 100.2}, {true, 100.2}, {true, 101}};
  for (const Case& k : cases) {
    Scene s;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) s.depth.setitem(x, y, k.behind);
    draw.depthWobble = k.wobble;
    os->random->clear();
    draw.place(s.bm, &s.depth, 1, 200, 250, 150, 100);
    // inside the tree's box, whose picture is solid
    const int w = roundEven((60.0 - 8) / 120 * 150);
    int drawn = 0, kept = 0;
    for (int row = 250 - 150 + 1; row < 250; ++row)
      for (int col = 200 - w / 2 + 1; col < 200 + w / 2 - 1; ++col) {
        if (s.depth.getitem(col, row) == 100) ++drawn;
        else if (s.changed(col, row)) ADD_FAILURE() << "drawn without its depth at " << col << "," << row;
        else ++kept;
      }
    EXPECT_GT(drawn, 1000) << k.wobble << " " << k.behind;
    if (k.wobble && k.behind < 100.4) EXPECT_NEAR(kept * 1.0 / (drawn + kept), 1.0 / 3, 0.05) << "left to the surface";
    else EXPECT_EQ(kept, 0) << k.wobble << " " << k.behind;
  }
}

// The drawer's pixel rules called straight by the picture's drawing loop draw what they draw
// reached through the picture's hooks, and bounds of the depths kept tight by every depth a
// tree stores change nothing either. A few hundred trees of the stock pictures (transparent
// round the crown) stand over ground and over each other, some out of the picture's edges,
// nearer and farther, of characters that keep the picture, reshape its crown, draw bushes,
// saplings and leaning stems, with random opacity, the depth wobble and a pixel callback: the
// pictures, depths, identities, callbacks and the random streams' states all agree.
TEST_F(TreeDrawTest, PixelRulesCalledStraightDrawWhatTheHooksDraw) {
  makeTreeMan();
  TtreeProfile* plain = profiles->getItem(0);
  TtreeProfile* reshaped = profiles->getItem(profiles->add());
  reshaped->canopy = 0.35;
  reshaped->uplift = 0.4;
  TtreeProfile* bush = profiles->getItem(profiles->add());
  bush->asBush = true;
  TtreeProfile* stems = profiles->getItem(profiles->add());
  stems->multistem = 100;
  TtreeProfile* young = profiles->getItem(profiles->add());
  young->saplingAge = 12;
  profiles->alias(2).greenTint = -30;
  TtreeProfile* characters[] = {plain, reshaped, bush, stems, young};
  struct Run {
    bool direct, bounds;
  };
  const Run runs[] = {{true, true}, {false, true}, {false, false}};
  std::string pictures[3], depths[3], ids[3], calls[3], streams[3];
  for (int k = 0; k < 3; ++k) {
    Scene s;
    // ground rising away up the picture, a few cells unset
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if ((x * 7 + y * 13) % 97 != 0) s.depth.setitem(x, y, 40 + (300 - y) * 2.0);
    TdepthBounds bounds;
    bounds.build(s.depth.cellData(), s.depth.setData(), s.depth.cols(), s.depth.rows(), Tdepth8::unset);
    TtreeProfileDraw draw;
    draw.directRules = runs[k].direct;
    draw.depthBounds = runs[k].bounds ? &bounds : nullptr;
    draw.minOpacity = 50;
    std::string& log = calls[k];
    draw.onPixel = [&log](TtransparentBm24* strip) {
      log += std::to_string(strip->pendingCol) + "," + std::to_string(strip->pendingRow) + ";";
    };
    os->random->clear();
    std::mt19937 gen(11);
    for (int i = 0; i < 300; ++i) {
      TtreeProfile* character = characters[gen() % 5];
      draw.setProfile(character);
      draw.setSeason(static_cast<int>(gen() % 4));
      draw.setAge(character == young ? static_cast<int>(gen() % 14) : 0);
      draw.randomOpacity = gen() % 3 == 0;
      draw.depthWobble = gen() % 7 == 0;
      const int h = 6 + static_cast<int>(gen() % 160);
      // drawn in this order from the generator, as a call's arguments have none
      const int species = 1 + static_cast<int>(gen() % 2);
      const int x = static_cast<int>(gen() % 440) - 20;
      const int y = 20 + static_cast<int>(gen() % 300);
      const double distance = 30.0 + static_cast<double>(gen() % 600);
      draw.place(s.bm, &s.depth, &s.ids, species, i, x, y, h, 300000.5 + i, 700000.25, distance, 4 + h / 8.0, 0);
    }
    pictures[k] = s.bm.saveToBytes();
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const double d = s.depth.getitem(x, y);
        const int32_t id = s.ids.getitemi(x, y);
        depths[k].append(reinterpret_cast<const char*>(&d), sizeof d);
        ids[k].append(reinterpret_cast<const char*>(&id), sizeof id);
      }
    for (int stream : {100, 101, 102, 103}) streams[k] += std::to_string(os->random->value(stream)) + " ";
  }
  // the trees drew, hid each other and stood behind the ground
  EXPECT_GT(std::count(calls[0].begin(), calls[0].end(), ';'), 20000);
  for (int k : {1, 2}) {
    EXPECT_TRUE(pictures[k] == pictures[0]) << "the pictures differ, run " << k;
    EXPECT_TRUE(depths[k] == depths[0]) << "the depths differ, run " << k;
    EXPECT_TRUE(ids[k] == ids[0]) << "the identities differ, run " << k;
    EXPECT_TRUE(calls[k] == calls[0]) << "the pixels called back differ, run " << k;
    EXPECT_EQ(streams[k], streams[0]) << "run " << k;
  }
}
