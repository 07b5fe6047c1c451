// Open ground, compartment colours, tree placement and the tree renderer.
#include "raster/r_ColourBase.h"
#include "raster/r_BitBase.h"
#include "terrain3d/r_depthBase.h"
#include "woodland_fixture.h"

#include <map>
#include <random>
#include <set>

namespace {
const TpolyXyValues lShape = {{{0, 0}, {400, 0}, {400, 120}, {150, 120}, {150, 300}, {0, 300}, {0, 0}}};
}  // namespace

class OpenGroundTest : public WoodlandTest {
protected:
  // a static woodland whose spacing columns hold stems per hectare
  Twoodland& stemsWoodland() {
    blank(false);
    r_settings::settings().writeInt(*project, "woodland", "spacing format", 1);
    woodland->load(project.get());
    EXPECT_EQ(woodland->densityType, 1);
    return *woodland;
  }
  // a static compartment of species and stocking pairs
  Tcompartment& mixed(const TpolyXyValues& rings, std::vector<std::pair<std::string, int>> parts,
                      const std::string& caption = "") {
    Twoodland& w = woodland ? *woodland : stemsWoodland();
    Tcompartment& c = *w.getComp(w.add("m", rings));
    c.gob->fcaption = caption;
    for (size_t n = 0; n < parts.size(); ++n) {
      c.gob->setdata("species" + std::to_string(n + 1), parts[n].first);
      c.gob->setdata("height" + std::to_string(n + 1), "10");
      c.gob->setdata("spacing" + std::to_string(n + 1), std::to_string(parts[n].second));
    }
    c.loadFromGob();
    return c;
  }
};

TEST_F(OpenGroundTest, PercentOpensExactlyItsShareOfTheMask) {
  Tcompartment& c = temporalCompartment(lShape, "2000=SS,14,100", 2020);
  Tcharacter& ch = *c.character;
  for (int p : {1, 10, 40, 50, 60, 99, 100, 0}) {
    ch.discardMask();
    ch.fpercent = 0;
    ch.setXY();
    ASSERT_TRUE(ch.mono);
    TbitmapMono& m = *ch.mono;
    EXPECT_LE(std::max(m.width(), m.height()), 250);
    std::vector<bool> in(static_cast<size_t>(m.width() * m.height()));
    int total = 0;
    for (int r = 0; r < m.height(); ++r)
      for (int k = 0; k < m.width(); ++k)
        if (m.isWhite(k, r)) in[static_cast<size_t>(r * m.width() + k)] = true, ++total;
    EXPECT_EQ(total, ch.total);
    ch.setPercent(p);
    int open = 0;
    for (int r = 0; r < m.height(); ++r)
      for (int k = 0; k < m.width(); ++k)
        if (in[static_cast<size_t>(r * m.width() + k)] && (m.isWhite(k, r) == ch.reverse)) ++open;
    // the black discs are round(total × share) pixels, the share of open ground up to half and
    // of closed ground above it
    EXPECT_EQ(open, p > 50 && p < 100 ? total - roundEven(total * ((100 - p) / 100.0)) : roundEven(total * (p / 100.0)))
        << p;
    EXPECT_EQ(ch.reverse, p > 50) << p;

    std::mt19937 gen(static_cast<unsigned>(p) + 5);
    std::uniform_real_distribution<double> ux(0, 400), uy(0, 300);
    int tried = 0, hits = 0;
    while (tried < 10000) {
      double x = ux(gen), y = uy(gen);
      if (!inside(lShape, x, y)) continue;
      ++tried;
      if (ch.inMask(x, y)) ++hits;
    }
    EXPECT_NEAR(hits * 100.0 / tried, p, 2.0) << p;
  }
  // open ground taken back to 0 leaves nothing open
  ch.setPercent(40);
  ch.setPercent(0);
  for (double x = 5; x < 150; x += 7)
    for (double y = 5; y < 300; y += 7) EXPECT_FALSE(ch.inMask(x, y)) << x << " " << y;

  // a share set on the mask an earlier 100 % left all white: the discs still fall inside the
  // polygon only, so its open share is the one asked for
  ch.discardMask();
  ch.fpercent = 0;
  ch.setXY();
  TbitmapMono& m = *ch.mono;
  std::vector<bool> in(static_cast<size_t>(m.width() * m.height()));
  for (int r = 0; r < m.height(); ++r)
    for (int k = 0; k < m.width(); ++k) in[static_cast<size_t>(r * m.width() + k)] = m.isWhite(k, r);
  ch.setPercent(100);
  ch.setPercent(60);
  int open = 0;
  for (int r = 0; r < m.height(); ++r)
    for (int k = 0; k < m.width(); ++k)
      if (in[static_cast<size_t>(r * m.width() + k)] && m.isWhite(k, r)) ++open;
  EXPECT_EQ(open, ch.total - roundEven(ch.total * 0.4));
}

TEST_F(OpenGroundTest, StripesShareTheMapAsTheStockingDoes) {
  Tcompartment& c = mixed({square(0, 0, 600)}, {{"SS", 700}, {"SP", 300}}, "subcmpt");
  ASSERT_EQ(c.source, 1);
  ASSERT_EQ(c.getCount(), 2);
  EXPECT_NEAR(c.getComp(0)->percent, 70, 1e-9);
  const Tbgr ss = c.getComp(0)->fcolour, sp = c.getComp(1)->fcolour;
  ASSERT_FALSE(sameColour(ss, sp));
  colourStep = 30;
  for (double d = 0.5; d < 90; d += 1) {   // |x - y| = d
    Tbgr got = c.colour(300 + d, 300);
    double inStep = std::fmod(d, 30);
    EXPECT_TRUE(sameColour(got, inStep < 21 ? ss : sp)) << d;
  }
  // drawn on the map at 1:10,000
  Twoodland& w = *woodland;
  w.opacity = 100;
  MapView mv(400, 400, 300, 300, 2);
  w.Draw(mv.v);
  int nss = 0, nsp = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      Tbgr p;
      mv.bm.getPixel(x, y, p);
      nss += sameColour(p, ss);
      nsp += sameColour(p, sp);
    }
  ASSERT_GT(nss + nsp, 80000);
  EXPECT_NEAR(nss * 100.0 / (nss + nsp), 70, 2.0);
  EXPECT_DOUBLE_EQ(colourStep, 30);   // the map's stripe width is put back
  // each pixel has the colour of its own world position at the map's stripe width
  colourStep = w.lastColourStep;
  int compared = 0;
  for (int y = 100; y < 300; y += 7)
    for (int x = 100; x < 300; ++x) {
      Tbgr p;
      mv.bm.getPixel(x, y, p);
      double wx = 0, wy = 0;
      mv.v.worldXY(wx, wy, x, y);
      ASSERT_TRUE(sameColour(p, c.colour(wx, wy))) << x << "," << y;
      ++compared;
    }
  EXPECT_GT(compared, 5000);
  colourStep = 30;
}

TEST_F(OpenGroundTest, ColoursOfOtherOptionsAndPatterns) {
  Twoodland& w = blank(true);
  Tcompartment& empty = temporalCompartment({square(0, 0, 100)}, "", 2020);
  w.foption = woAge;
  bool open = false;
  EXPECT_TRUE(sameColour(empty.colour(10, 10, 3, 3, true, open), whiteBgr));
  EXPECT_TRUE(open);
  w.foption = woLandUse;
  EXPECT_TRUE(sameColour(empty.colour(10, 10), Tbgr{180, 180, 180}));
  // dots of a sub-compartment with one component
  Tcompartment& one = temporalCompartment({square(200, 0, 100)}, "2000=SS,14,100", 2020);
  one.source = 1;
  w.foption = woSpecies;
  EXPECT_TRUE(sameColour(one.colour(210, 10, 8, 0, false, open), blackBgr));
  EXPECT_FALSE(sameColour(one.colour(210, 10, 9, 0, false, open), blackBgr));
  EXPECT_FALSE(sameColour(one.colour(210, 10, 7, 1, false, open), blackBgr));
  // open ground fades the colour halfway to white
  one.character->setDef("open=100");
  one.character->discardMask();
  Tbgr faded = one.colour(250, 50, 0, 0, true, open);
  EXPECT_TRUE(open);
  Tbgr base = one.getComp(0)->fcolour;
  EXPECT_EQ(faded.red, fadeByte(base.red, 255, 50));

  // felling phases take the colours table's colour, the built-in one where it has no row;
  // phase 24 (open ground) leaves the compartment empty for the map
  w.setOption(woFelling);
  treeMan->updateColour("felling", 27, RGB(1, 2, 3), "27", "felled");
  execSQL(*settingsDb, "DELETE FROM `colours` WHERE `group` = 'felling' AND `code` = 3");
  struct Felling {
    int phase;
    Tbgr colour;
    bool empty;
  } phases[] = {{27, Tbgr{3, 2, 1}, false}, {3, Tbgr{0, 255, 255}, false}, {24, Tbgr{115, 0, 76}, true}};
  for (const Felling& k : phases) {
    one.fellingPhase = k.phase;
    one.startDraw();
    EXPECT_TRUE(sameColour(one.colour(210, 10), k.colour)) << k.phase;
    EXPECT_EQ(one.fEmpty, k.empty) << k.phase;
  }
}

TEST_F(OpenGroundTest, DensityBandsComeFromTheStockingBeforeAnyDrawing) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2020);
  temporalCompartment({square(200, 0, 100)}, "2000=SS,14,30", 2020);
  w.setOption(woDensity);
  double most = 0;
  for (int i = 0; i < w.getCount(); ++i) most = std::max(most, w.getComp(i)->fstemsPerHectare);
  ASSERT_GT(most, 0);
  int m = roundEven(most);
  int expected = m <= 449 ? 50 : m <= 899 ? 100 : m <= 2000 ? 250 : 500;
  EXPECT_EQ(w.fstats->fdensityBand, expected);
  for (int i = 0; i < w.getCount(); ++i) {
    Tcompartment& c = *w.getComp(i);
    uint8_t r = 0, g = 0, b = 0;
    treeManager().DensityColour(static_cast<int>(std::min(c.fstemsPerHectare, 8.0 * expected) / expected), r, g, b);
    EXPECT_TRUE(sameColour(c.colour(c.gob->x1 + 1, c.gob->y1 + 1), Tbgr{b, g, r}));
  }
  w.fstats->refresh();
  EXPECT_GT(w.fstats->getcount(), 0);
  // the band widths at their limits
  struct Case {
    int spha, band;
  } cases[] = {{449, 50}, {450, 100}, {899, 100}, {900, 250}, {2000, 250}, {2001, 500}};
  for (const Case& k : cases) {
    w.getComp(0)->fstemsPerHectare = k.spha;
    w.getComp(1)->fstemsPerHectare = 1;
    w.fstats->refreshDensityBand();
    EXPECT_EQ(w.fstats->fdensityBand, k.band) << k.spha;
  }
}

TEST_F(OpenGroundTest, TreesFollowTheStockingAndStayInsideTheirRings) {
  const TpolyXyValues rings = {square(5000, 5000, 300), square(5100, 5100, 100)};
  Tcompartment& c = mixed(rings, {{"SS", 700}, {"SP", 300}});
  Twoodland& w = *woodland;
  w.fobX = 5150;
  w.fobY = 5150;
  w.clearCloseBm();
  std::map<int, int> species;
  std::set<std::pair<int, int>> cells;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    double x = 0, y = 0, h = 0;
    int uid = 0, age = 0, raw = 0, pic = 0;
    c.getTree(x, y, uid, age, h, raw, pic);
    ASSERT_TRUE(inside(rings, x, y)) << x << " " << y;
    ++species[raw];
    EXPECT_GT(h, 0);
    EXPECT_TRUE(cells.insert({roundEven(x - w.fobX + 500), roundEven(y - w.fobY + 500)}).second) << i;
  }
  EXPECT_NEAR(species[1] * 100.0 / n, 70, 2.0);
  EXPECT_NEAR(species[2] * 100.0 / n, 30, 2.0);
  EXPECT_EQ(species[1] + species[2], n);

  // all open ground without regrowth takes no tree
  c.character->setDef("open=100,regrowth=0");
  c.character->discardMask();
  double x = 0, y = 0;
  bool onOpen = false;
  EXPECT_FALSE(c.getTreeXY(x, y, onOpen));
  // with regrowth a tree stands on open ground, lower
  c.character->setDef("open=100,regrowth=0.5");
  c.character->discardMask();
  EXPECT_TRUE(c.getTreeXY(x, y, onOpen));
  EXPECT_TRUE(onOpen);
}

// A compartment in two parts, and one with an island kept in its hole, gets trees in every
// part: a point counts as inside when an odd number of rings hold it, not only when the first
// ring does and no later one.
TEST_F(OpenGroundTest, TreesStandInEveryPartOfACompartmentAndOnAnIslandInItsHole) {
  const struct {
    const char* what;
    TpolyXyValues rings;
    Txyvalues part;   // a part the first-ring rule leaves bare
  } cases[] = {
      {"two parts", {square(5000, 5000, 100), square(5300, 5000, 100)}, square(5300, 5000, 100)},
      {"island", {square(5000, 5000, 300), square(5050, 5050, 200), square(5100, 5100, 100)},
       square(5100, 5100, 100)},
  };
  for (const auto& k : cases) {
    Tcompartment& c = mixed(k.rings, {{"SS", 1000}});
    woodland->clearCloseBm();
    int there = 0, hole = 0;
    for (int i = 0; i < 2000; ++i) {
      double x = 0, y = 0;
      bool onOpen = false;
      ASSERT_TRUE(c.getTreeXY(x, y, onOpen)) << k.what;
      ASSERT_TRUE(inside(k.rings, x, y)) << k.what;
      there += inside({k.part}, x, y);
      hole += x > 5050 && x < 5100 && y > 5050 && y < 5250;
    }
    EXPECT_GT(there, 100) << k.what;
    if (k.rings.size() == 3) EXPECT_EQ(hole, 0);
  }
}

TEST_F(OpenGroundTest, TreeRendererShadesWithSpecklesAndHidesBehindNearerThings) {
  TtreeRender a, b;
  ASSERT_EQ(a.shadeBm->width(), 700);
  // two renderers share the grey rings; their speckles are drawn afresh from the generator
  int black = 0, differ = 0;
  for (int y = 0; y < 700; ++y) {
    for (int x = 0; x < 700; ++x) {
      Tbgr p, q;
      a.shadeBm->getPixel(x, y, p);
      b.shadeBm->getPixel(x, y, q);
      black += isBlack(p);
      if (p.red != q.red) {
        ++differ;
        ASSERT_TRUE(isBlack(p) || isBlack(q)) << x << " " << y;
      }
    }
  }
  EXPECT_GT(differ, 1000);
  Tbgr mid;
  a.shadeBm->getPixel(350, 350, mid);
  EXPECT_EQ(mid.red, 255);
  EXPECT_GT(black, 2 * 350 * 4 - 10);   // the rim, and the speckles over the inside
  EXPECT_LT(black, 700 * 700 - 255 * 255 * 3);

  // a solid user picture for Sitka spruce
  os->MakeDirectory(file("custom trees/"));
  TrawBitmap24 strip;
  strip.setsize(400, 200);
  strip.fillAll(Tbgr{30, 120, 20});
  strip.savetofile(file("custom trees/SS.bmp"));
  makeTreeMan();

  TrawBitmap24 bm;
  bm.setsize(300, 200);
  bm.fillWhite();
  Tdepth8 depth;
  depth.setSize(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) depth.setitem(x, y, 10);   // everything 10 m away
  TtreeRender r;
  r.DrawTree(depth, bm, 1, 20, 50, seasonSummer, 1, 40, 150, 150);   // 50 m: hidden
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      Tbgr p;
      bm.getPixel(x, y, p);
      ASSERT_TRUE(isWhite(p)) << x << " " << y;
    }
  depth.clear();
  Tdepth4 ids;
  ids.setSize(300, 200);
  ids.clear();
  r.idDepth = &ids;
  r.id = 77;
  r.DrawTree(depth, bm, 1, 20, 50, seasonSummer, 1, 40, 150, 150);
  int drawn = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if (depth.getitem(x, y) == 50) {
        ++drawn;
        EXPECT_EQ(ids.getitemi(x, y), 77);
        EXPECT_GE(x, 140);
        EXPECT_LE(x, 160);   // f = 40 × 0.5 / 2 = 10
        EXPECT_GE(y, 110);
        EXPECT_LE(y, 150);
      }
  EXPECT_GT(drawn, 100);
  // haze toward white is held at 85 % however far the tree stands
  for (double range : {1000.0, 3000.0}) {
    TrawBitmap24 far;
    far.setsize(300, 200);
    far.fillBlack();
    depth.clear();
    TtreeRender haze;
    haze.FadeRange = range;
    haze.fadeToColour = clWhite;
    int lowest = 255, pixels = 0;
    haze.onValidPixel = [&](TtreeRender*) { ++pixels; };
    haze.DrawTree(depth, far, 1, 20, 2000, seasonSummer, 1, 40, 150, 150);
    for (int y = 100; y <= 150; ++y)
      for (int x = 135; x <= 165; ++x)
        if (depth.getitem(x, y) == 2000) {
          Tbgr p;
          far.getPixel(x, y, p);
          lowest = std::min({lowest, int(p.red), int(p.green), int(p.blue)});
        }
    ASSERT_GT(pixels, 0);
    if (range == 1000) EXPECT_GE(lowest, 216) << range;
    else EXPECT_LT(lowest, 216) << range;
  }
  // too small to draw
  TrawBitmap24 small;
  small.setsize(300, 200);
  small.fillWhite();
  depth.clear();
  r.DrawTree(depth, small, 1, 20, 50, seasonSummer, 1, 6, 150, 150);
  for (int x = 0; x < 300; ++x) {
    Tbgr p;
    small.getPixel(x, 148, p);
    EXPECT_TRUE(isWhite(p));
  }
}

TEST_F(OpenGroundTest, DegenerateRingsAndHalfOpacityDrawSafely) {
  Twoodland& w = blank(true);
  Tcompartment& line = temporalCompartment({{{0, 0}, {100, 100}}}, "2000=SS,14,100 2000=SP,10,100", 2020);
  Tcompartment& flat = temporalCompartment({{{0, 0}, {100, 0}, {200, 0}, {0, 0}}}, "2000=SS,14,100", 2020);
  for (Tcompartment* c : {&line, &flat}) {
    EXPECT_EQ(c->hectares, 0);
    EXPECT_EQ(c->fstems, 0);
    c->character->setDef("open=40");
    bool open = false;
    c->colour(50, 0, 1, 1, true, open);
    double x = 0, y = 0;
    EXPECT_FALSE(c->getTreeXY(x, y, open));
  }
  Tcompartment& sq = temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2020);
  const Tbgr ss = sq.getComp(0)->fcolour;
  w.opacity = 50;
  w.showOpenGround = false;
  MapView mv(200, 200, 50, 50, 1);
  w.Draw(mv.v);
  Tbgr p;
  mv.bm.getPixel(100, 100, p);   // world (50, 50)
  EXPECT_NEAR(p.red, (255 + ss.red) / 2.0, 1.5);
  EXPECT_NEAR(p.green, (255 + ss.green) / 2.0, 1.5);
  mv.bm.getPixel(180, 30, p);   // outside the compartments: untouched
  EXPECT_TRUE(isWhite(p));
}

// A clearing answers only where the character opens ground, building the mask when first
// asked; the natural colour of a compartment follows its schematic class.
// A mixed stand whose alias names no second picture species keeps its first one: picture
// species 0 has no picture to draw.
TEST_F(OpenGroundTest, AMixedStandWithoutASecondPictureSpeciesKeepsItsFirst) {
  Tcompartment& c = temporalCompartment({square(0, 0, 300)}, "2000=MC,14,100", 2020);
  ASSERT_EQ(c.getCount(), 1);
  ASSERT_TRUE(c.getComp(0)->mixed);
  profiles->alias(c.getComp(0)->rawcode).altSpecies2 = 0;
  for (int i = 0; i < 100; ++i) {
    double x = 0, y = 0, h = 0;
    int uid = 0, age = 0, raw = 0, pic = 0;
    c.getTree(x, y, uid, age, h, raw, pic);
    ASSERT_EQ(pic, c.getComp(0)->alternateCode) << i;
  }
}

TEST_F(OpenGroundTest, ClearingsAndNaturalColours) {
  Tcompartment& c = temporalCompartment(lShape, "2000=SS,14,100", 2020);
  c.character->setDef("open=100");
  EXPECT_FALSE(c.character->mono);
  EXPECT_TRUE(c.inClearing(50, 50));
  EXPECT_TRUE(c.character->mono);
  EXPECT_FALSE(c.inClearing(500, 500)) << "beyond the polygon's bounds";
  c.character->setDef("");
  c.character->discardMask();
  EXPECT_FALSE(c.inClearing(50, 50));
  EXPECT_FALSE(c.character->mono) << "no mask is built for a closed stand";

  Tcompartment& oak = temporalCompartment(lShape, "2000=OK,6,100", 2020);
  Tcompartment& bare = temporalCompartment(lShape, "", 2020);
  EXPECT_EQ(c.schematicCode, 2);
  EXPECT_EQ(oak.schematicCode, 1);
  EXPECT_EQ(bare.schematicCode, 0);
  std::set<TColor> seen;
  for (Tcompartment* k : {&c, &oak, &bare}) {
    const Tbgr n = k->naturalColour();
    seen.insert(colouri(n));
    // natural tones: green leads except on open ground, faded toward grey
    if (k != &bare) EXPECT_GT(n.green, n.red);
  }
  EXPECT_EQ(seen.size(), 3u);
}
