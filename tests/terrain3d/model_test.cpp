#include "geometry/r_base_view.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_Geom3D_lanes.h"
#include "terrain3d/r_TerLite.h"
#include "switch_guard.h"
#include "terrain_fixture.h"

#include <atomic>
#include <set>
#include <cmath>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using TerModel = TerrainTest;

namespace {
double coarse(double, double) { return 100; }
double fine(double, double) { return 200; }
}  // namespace

TEST_F(TerModel, DatasetsOfBothFilesRankByCellSize) {
  std::string a = writeAsc("a.asc", 3, 3, 0, 0, 5, coarse);
  std::string b = writeAsc("b.asc", 3, 3, 0, 0, 50, coarse);
  build("nat.terDb", "five", {a});
  build("nat.terDb", "alpha50", {b});
  build("user.terDb", "beta50", {b});
  build("other.terDb", "gamma50", {b});
  // the second file's sets enter at the model's first load, or at the next reLoad of a model
  // read already
  for (bool loadedFirst : {false, true}) {
    TterLite2 m(file("nat.terDb"));
    if (loadedFirst) {
      m.load();
      m.addSecondFile(file("user.terDb"));
      m.load();
      EXPECT_EQ(m.ts.size(), 2u);
      m.reLoad();
    } else {
      m.addSecondFile(file("user.terDb"));
      m.load();
    }
    ASSERT_EQ(m.ts.size(), 3u) << loadedFirst;
    EXPECT_EQ(m.ts[0]->name, "beta50");
    EXPECT_EQ(m.ts[1]->name, "alpha50");
    EXPECT_EQ(m.ts[2]->name, "five");
    EXPECT_EQ(m.ts[0]->db, m.db2.get());
    EXPECT_EQ(m.cellSize(), 50);
    // another second file lets go of the sets read from the one before: none is left reading
    // a closed file, and the new file's sets come with the next reLoad
    m.addSecondFile(file("other.terDb"));
    ASSERT_EQ(m.ts.size(), 2u);
    for (auto& s : m.ts) EXPECT_EQ(s->db, m.db.get()) << s->name;
    m.StartView(0, 0, 100, 100);
    EXPECT_EQ(m.getZ(25, 25), 100);
    m.reLoad();
    ASSERT_EQ(m.ts.size(), 3u);
    EXPECT_EQ(m.ts[0]->name, "gamma50");
  }
}

TEST_F(TerModel, FineSetsAnswerFirstAndCoarseSetsFillIn) {
  // a 50 m national set over 2 km and a 5 m user set over 200 m inside it
  build("nat.terDb", "terrain50", {writeAsc("c.asc", 41, 41, 300000, 700000, 50, coarse)});
  build("user.terDb", "mine", {writeAsc("f.asc", 41, 41, 300500, 700500, 5, fine)});
  TterLite2 m(file("nat.terDb"));
  m.addSecondFile(file("user.terDb"));
  double slope, bearing;
  EXPECT_EQ(m.getZ(300600, 700600, slope, bearing), 0);   // nothing before StartView
  ASSERT_TRUE(m.StartView(300000, 700000, 302000, 702000));
  EXPECT_DOUBLE_EQ(m.getZ(300600, 700600, slope, bearing), 200);
  EXPECT_EQ(m.lastResolution(), 5);
  // the fine set's last cell is its own; on its last posts, outside its tiles' half-open
  // boxes, and past its data the coarse set answers, the second time as the first
  for (int k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(m.getZ(300698, 700600, slope, bearing), 200) << k;
    EXPECT_EQ(m.lastResolution(), 5) << k;
    for (const auto& [x, y] : {std::pair{300700.0, 700700.0}, {300700.0, 700600.0}, {300600.0, 700700.0},
                               {300702.0, 700600.0}}) {
      EXPECT_DOUBLE_EQ(m.getZ(x, y, slope, bearing), 100) << k << " " << x << "," << y;
      EXPECT_EQ(m.lastResolution(), 50) << k << " " << x << "," << y;
    }
  }
  // outside every tile: 0 m, level, from the base set
  EXPECT_EQ(m.getZ(400000, 800000, slope, bearing), 0);
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(bearing, 0);
  EXPECT_EQ(m.lastResolution(), 50);
  // the short form keeps the slope and bearing of its lookup
  m.cursor().lastSlope = 9;
  m.getZ(301000, 701000);
  EXPECT_EQ(m.cursor().lastSlope, 0);
  // without fine sets only the base set answers
  m.useFineSets = false;
  m.StartView(300000, 700000, 302000, 702000);
  EXPECT_DOUBLE_EQ(m.getZ(300600, 700600, slope, bearing), 100);
}

namespace {
double tilt(double x, double y) { return 100 + 0.3 * (x - 300000) + 0.1 * (y - 700000); }
}  // namespace

TEST_F(TerModel, EdgesOfViewAndDatasetAnswerAlikeInAnyOrder) {
  // two 10 m tiles, one above the other, sharing the row at y = 700200, on a tilted plane
  build("t.terDb", "ten", {writeAsc("s.asc", 21, 21, 300000, 700000, 10, tilt),
                           writeAsc("n.asc", 21, 21, 300000, 700200, 10, tilt)});
  double slope, bearing, z;
  // just below the shared row, in a view box that ends there: the posts above come from the
  // northern tile, loaded with the margin around the box
  TterLite2 m(file("t.terDb"));
  ASSERT_TRUE(m.StartView(300000, 700000, 300200, 700195));
  ASSERT_TRUE(m.ViewZ(300100, 700195, z, slope, bearing));
  EXPECT_NEAR(z, tilt(300100, 700195), 1e-6);
  ASSERT_TRUE(m.ViewZ(300100, 700199.5, z, slope, bearing));
  EXPECT_NEAR(z, tilt(300100, 700199.5), 1e-6);
  EXPECT_NEAR(std::tan(slope), std::hypot(0.3, 0.1), 1e-4);
  // the last cells of the dataset have their heights, and past its posts there is none,
  // however often asked and whatever was asked before
  TterLite2 fresh(file("t.terDb"));
  fresh.StartView(300000, 700000, 300200, 700400);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(fresh.ViewZ(300100, 700395, z, slope, bearing)) << k;
    EXPECT_NEAR(z, tilt(300100, 700395), 1e-6) << k;
    ASSERT_TRUE(fresh.ViewZ(300195, 700100, z)) << k;
    EXPECT_NEAR(z, tilt(300195, 700100), 1e-6) << k;
    EXPECT_FALSE(fresh.ViewZ(300100, 700401, z, slope, bearing)) << k;
    EXPECT_FALSE(fresh.ViewZ(300201, 700100, z)) << k;
    EXPECT_FALSE(fresh.FacetZ(300100, 700405, z, slope, bearing)) << k;
  }
  // a point one cell in answers the same before and after lookups in the rim
  TterLite2 other(file("t.terDb"));
  other.StartView(300000, 700000, 300200, 700400);
  double first;
  ASSERT_TRUE(other.ViewZ(300100, 700385, first));
  other.ViewZ(300100, 700395, z);
  ASSERT_TRUE(fresh.ViewZ(300100, 700385, z));
  EXPECT_EQ(z, first);
}

TEST_F(TerModel, EmptyAndMissingFilesGiveLevelGround) {
  TterLite2 m(file("new.terDb"));
  double slope = 5, bearing = 5;
  EXPECT_FALSE(m.StartView(0, 0, 100, 100));
  EXPECT_EQ(m.getZ(50, 50, slope, bearing), 0);
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(m.cellSize(), 0);
  EXPECT_TRUE(validTerLite(file("new.terDb")));   // created with its tables on first use
  ASSERT_NE(m.colours(), nullptr);
  TliteDB db;
  db.setfile(file("new.terDb"));
  EXPECT_EQ(db.GetRowCount("colours"), 11);
  // closing and reopening through the file name
  m.setFname("");
  EXPECT_EQ(m.db, nullptr);
  m.setFname(file("new.terDb"));
  EXPECT_NE(m.db, nullptr);
}

// The lookups beside getZ that no view uses yet: stored nodes, the short form, the angle to
// the sun, the pixel walk of a view, and making the first file anew.
TEST_F(TerModel, NodesSunAnglesPixelWalksAndAFreshFile) {
  build("t.terDb", "ten", {writeAsc("s.asc", 21, 21, 300000, 700000, 10, tilt)});
  TterLite2 m(file("t.terDb"));
  Tview v;
  v.box = TRect{0, 0, 4, 3};
  v.setppmm(4);
  v.centrex = 300100;
  v.centrey = 700100;
  v.setscale(10000);   // 2.5 m a pixel
  ASSERT_TRUE(m.StartView(v));
  EXPECT_EQ(m.vw, &v);
  double z = 0;
  // the stored height of the node under the point, not the surface between nodes
  ASSERT_TRUE(m.GridZ(300054, 700027, z));
  EXPECT_NEAR(z, tilt(300050, 700020), 1e-3);
  ASSERT_TRUE(m.ViewZ(300054, 700027, z));
  EXPECT_NEAR(z, tilt(300054, 700027), 1e-6);
  EXPECT_FALSE(m.GridZ(400000, 800000, z));
  // level ground meets the line to a sun 30 degrees up at 30 degrees, whatever its bearing
  build("flat.terDb", "ten", {writeAsc("f.asc", 21, 21, 300000, 700000, 10, coarse)});
  TterLite2 flat(file("flat.terDb"));
  ASSERT_TRUE(flat.StartView(300000, 700000, 300200, 700200));
  for (double bear : {135.0, 300.0}) {
    flat.setSunPosition(30, bear);
    double angle = -1;
    ASSERT_TRUE(flat.ViewZ(300055, 700055, z, angle));
    EXPECT_DOUBLE_EQ(z, 100);
    EXPECT_NEAR(angle, M_PI / 6, 1e-9) << bear;
  }
  // every pixel of the view once, bottom row first, each with the height at its map point
  std::vector<std::pair<int, int>> seen;
  m.DrawView([&](TObject* s) {
    auto* t = static_cast<TterLite2*>(s);
    seen.emplace_back(t->pendingcol, t->pendingRow);
    double x, y;
    v.worldXY(x, y, t->pendingcol, t->pendingRow);
    EXPECT_NEAR(t->pendingZ, tilt(x, y), 1e-6);
  });
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen.front(), std::make_pair(0, 2));
  EXPECT_EQ(seen.back(), std::make_pair(3, 0));
  // in a larger view the pixels over one 10 m cell of the set come one after another, the
  // blocks from the bottom row up
  Tview big;
  big.box = TRect{0, 0, 12, 12};
  big.setppmm(4);
  big.centrex = 300101;
  big.centrey = 700101;
  big.setscale(10000);
  ASSERT_TRUE(m.StartView(big));
  std::set<std::pair<double, double>> cellsDone;
  std::pair<double, double> lastCell{-1, -1};
  int pixels = 0, cellRuns = 0;
  bool eachCellOnce = true;
  std::pair<int, int> first{-1, -1};
  m.DrawView([&](TObject* s) {
    auto* t = static_cast<TterLite2*>(s);
    if (pixels++ == 0) first = {t->pendingcol, t->pendingRow};
    double x, y;
    big.worldXY(x, y, t->pendingcol, t->pendingRow);
    const std::pair<double, double> cell{std::floor((x - 300000) / 10), std::floor((y - 700000) / 10)};
    if (cell != lastCell) {
      ++cellRuns;
      if (!cellsDone.insert(cell).second) eachCellOnce = false;
      lastCell = cell;
    }
  });
  EXPECT_EQ(pixels, 144);
  EXPECT_EQ(first, std::make_pair(0, 11));
  EXPECT_GT(cellsDone.size(), 4u);
  EXPECT_TRUE(eachCellOnce);
  EXPECT_EQ(cellRuns, static_cast<int>(cellsDone.size()));
  m.StartView(v);
  // the first file made anew: a terrain database without datasets
  m.remake();
  EXPECT_TRUE(validTerLite(file("t.terDb")));
  m.reLoad();
  EXPECT_TRUE(m.ts.empty());
  EXPECT_EQ(m.getZ(300054, 700027), 0);
}

TEST_F(TerModel, SurfaceStepsFollowTheScaleOfTheView) {
  // a quarter of the 10 m cell in pixels, at least 10, whatever the view before asked for
  build("t.terDb", "ten", {writeAsc("s.asc", 21, 21, 300000, 700000, 10, tilt)});
  TterLite2 m(file("t.terDb"));
  Tview v;
  v.box = TRect{0, 0, 40, 40};
  v.setppmm(4);
  v.centrex = 300100;
  v.centrey = 700100;
  const struct {
    double scale;
    int steps;
  } cases[] = {{100, 100}, {25000, 10}, {200, 50}, {10000, 10}, {100, 100}};
  for (const auto& c : cases) {
    v.setscale(c.scale);
    ASSERT_TRUE(m.StartView(v)) << c.scale;
    double z;
    double slope, bearing;
    ASSERT_TRUE(m.ViewZ(300055, 700055, z, slope, bearing)) << c.scale;
    ASSERT_NE(m.ts[0]->surface(), nullptr);
    EXPECT_EQ(m.ts[0]->surface()->steps(), c.steps) << c.scale;
  }
}

TEST(SlopeShade, StrengthBySlopeAndFall) {
  const double d = M_PI / 180;
  EXPECT_EQ(TterLite2::SlopeShade(35, 1 * d, 2.0), 0);
  EXPECT_EQ(TterLite2::SlopeShade(35, 20 * d, 135 * d), 25);
  EXPECT_NEAR(TterLite2::SlopeShade(35, 20 * d, -45 * d), 7.992, 1e-9);
  EXPECT_NEAR(TterLite2::SlopeShade(35, 80 * d, -45 * d), 0.9 * 80 * 3 * 33.5 / 500, 1e-9);   // limited to 35°
}

TEST_F(TerModel, AltitudeColours) {
  TaltColours c(nullptr);
  Tbgr v;
  auto same = [](Tbgr a, Tbgr b) { return a.blue == b.blue && a.green == b.green && a.red == b.red; };
  c.getcolour(0, v);
  EXPECT_TRUE(same(v, c.mMinus0));
  c.getcolour(-10, v);
  EXPECT_TRUE(same(v, c.mMinus10));
  c.getcolour(-200, v);
  EXPECT_TRUE(same(v, c.mMinus100));
  c.getcolour(2000, v);
  EXPECT_TRUE(same(v, c.m1500));
  c.getcolour(150, v);
  EXPECT_TRUE(same(v, c.m150));
  c.getcolour(1000, v);
  EXPECT_TRUE(same(v, c.m1000));
  c.getcolour(75, v);   // half way from m0 (70, 235, 180) to m150 (50, 210, 100)
  EXPECT_TRUE(same(v, Tbgr{60, 222, 140}));
  Tbgr at750;
  c.getcolour(750, at750);
  c.getcolour(150, v, 100, 200);
  EXPECT_TRUE(same(v, at750));
  c.getcolour(150, v, 0);
  EXPECT_TRUE(same(v, whiteBgr));
  c.getcolour(150, v, -50);   // a fade past white stays white
  EXPECT_TRUE(same(v, whiteBgr));
  EXPECT_EQ(c.getcolour(150.0), colouri(c.m150));
  // as a colour number at an intensity: white faded toward the ramp's colour
  EXPECT_EQ(c.getcolour(150.0, 0.0), colouri(whiteBgr));
  EXPECT_EQ(c.getcolour(150.0, 100.0), colouri(c.m150));
  c.getcolour(150, v, 40);
  EXPECT_EQ(c.getcolour(150.0, 40.0), colouri(v));
  EXPECT_NE(colouri(v), colouri(c.m150));
  c.withsea = false;
  c.getcolour(-50, v);
  EXPECT_TRUE(same(v, c.m0));

  TliteDB db;
  db.setfile(file("c.terDb"));
  {
    TaltColours made(&db);
    EXPECT_TRUE(made.withsea);
  }
  // the table's layout: five plain columns, no defaults
  EXPECT_EQ(db.getstr("SELECT sql FROM sqlite_master WHERE name = 'colours'"),
            "CREATE TABLE `colours` (`id` TEXT, `b` INTEGER, `g` INTEGER, `r` INTEGER, `comment` TEXT)");
  db.ExecSQL("UPDATE colours SET b = 1, g = 2, r = 3 WHERE id = 'alt 150'");
  db.ExecSQL("DELETE FROM colours WHERE id = 'alt 300'");
  db.ExecSQL("UPDATE colours SET comment = 'no' WHERE id = 'with sea'");
  TaltColours read(&db);
  EXPECT_TRUE(same(read.m150, Tbgr{1, 2, 3}));
  EXPECT_TRUE(same(read.m300, Tbgr{144, 188, 208}));
  EXPECT_FALSE(read.withsea);
  // stored values outside a byte are held to it; a local range of no height takes its foot
  db.ExecSQL("UPDATE colours SET b = 300, g = -5 WHERE id = 'alt 1000'");
  TaltColours held(&db);
  EXPECT_TRUE(same(held.m1000, Tbgr{255, 0, 216}));
  TaltColours fresh(nullptr);
  fresh.getcolour(5, v, 5, 5);
  EXPECT_TRUE(same(v, fresh.mMinus0));
}

TEST_F(TerModel, FolderImportReplacesTheDatasetAndClosesTheFile) {
  std::string dir = file("tiles/");
  os->MakeDirectory(dir);
  Tos::WriteTextFile(dir + "a.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\n1 2\n3 4\n");
  TterLite2 m(file("m.terDb"));
  m.load();
  ASSERT_TRUE(m.add(dir, "mine", 154));
  EXPECT_EQ(m.db, nullptr);
  Tos::WriteTextFile(dir + "b.asc", "ncols 2\nnrows 2\nxllcorner 20\nyllcorner 0\ncellsize 10\n1 2\n3 4\n");
  ASSERT_TRUE(m.add(dir, "mine", 154));
  m.load();
  ASSERT_EQ(m.ts.size(), 1u);
  EXPECT_EQ(m.ts[0]->tiles, 2);
  // this older importer declares the index table's id column as text
  EXPECT_NE(m.db->getColumnValue("sqlite_master", "sql", "`name` = 'mine_index'").find("(`id` TEXT,"), std::string::npos);
  EXPECT_FALSE(m.add(file("nothing/"), "mine", 154));
}

// Heights of a list of points are getZ's, 0 where there is none, in draft as in full, and
// leave the slope of the last single lookup alone.
TEST_F(TerModel, HeightsOfAListAreThoseOfSingleLookups) {
  build("t.terDb", "ten", {writeAsc("s.asc", 41, 41, 300000, 700000, 10, tilt),
                           writeAsc("n.asc", 41, 21, 300000, 700400, 10, tilt)});
  TterLite2 m(file("t.terDb"));
  ASSERT_TRUE(m.StartView(300000, 700000, 300400, 700600));
  std::vector<double> xs, ys;
  uint32_t state = 3;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  // scattered over both tiles, their shared row, the rim without heights and beyond the data
  for (int i = 0; i < 300; ++i) {
    xs.push_back(299950 + next() * 500);
    ys.push_back(699950 + next() * 700);
  }
  xs.push_back(300100);
  ys.push_back(700400);
  for (bool draft : {false, true}) {
    m.draft = draft;
    m.cursor().lastSlope = 7;
    std::vector<double> zs(xs.size(), -1);
    m.getZs(static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data());
    EXPECT_EQ(m.cursor().lastSlope, 7);
    int none = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      double slope, bearing;
      const double z = m.getZ(xs[i], ys[i], slope, bearing);
      EXPECT_NEAR(zs[i], z, 1e-9) << xs[i] << "," << ys[i] << " draft " << draft;
      none += zs[i] == 0;
    }
    EXPECT_GT(none, 20);
    EXPECT_LT(none, 150);
  }
}

// Heights with slope and bearing asked as a list are getZ's to the bit, point for point: on
// the fine tiles, in the hole in their data where the coarse set answers, on the coarse set
// beyond the fine one, and beyond all data; scattered and along rows, in draft as in full.
TEST_F(TerModel, SlopesOfAListAreThoseOfSingleLookups) {
  auto hills = [](double x, double y) {
    if (std::hypot(x - 300700, y - 700700) < 30) return -9999.0;
    return 150 + 50 * std::sin((x - 300000) / 190) * std::cos((y - 700000) / 150) + 0.011 * x - 0.017 * y;
  };
  build("sl.terDb", "terrain50", {writeAsc("c.asc", 41, 41, 299500, 699500, 50, hills)});
  std::vector<std::string> tiles;
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx)
      tiles.push_back(writeAsc("s" + std::to_string(tx + 2 * ty) + ".asc", 51, 51, 300000 + tx * 500,
                               700000 + ty * 500, 10, hills));
  build("sl.terDb", "terrain10", tiles);
  TterLite2 m(file("sl.terDb"));
  ASSERT_TRUE(m.StartView(299400, 699400, 301600, 701600));
  ASSERT_EQ(m.ts.size(), 2u);
  std::vector<double> xs, ys;
  uint32_t seed = 11;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed / 4294967296.0;
  };
  for (int i = 0; i < 3000; ++i) {
    xs.push_back(299300 + next() * 2400);
    ys.push_back(699300 + next() * 2400);
  }
  // rows of an analysis grid at 7.5 m, through the hole and off the fine tiles' edge
  for (double y : {700700.0, 700993.0, 701000.0})
    for (double x = 299900; x < 301100; x += 7.5) xs.push_back(x), ys.push_back(y);
  const int n = static_cast<int>(xs.size());
  for (bool draft : {false, true}) {
    m.draft = draft;
    std::vector<double> zs(xs.size(), -1), slopes(xs.size(), -1), bearings(xs.size(), -1);
    m.getZs(n, xs.data(), ys.data(), zs.data(), slopes.data(), bearings.data());
    int fine = 0, coarse = 0, none = 0;
    for (int i = 0; i < n; ++i) {
      double slope = -1, bearing = -1;
      const double z = m.getZ(xs[i], ys[i], slope, bearing);
      ASSERT_EQ(zs[i], z) << xs[i] << "," << ys[i] << " draft " << draft;
      ASSERT_EQ(slopes[i], slope) << xs[i] << "," << ys[i] << " draft " << draft;
      ASSERT_EQ(bearings[i], bearing) << xs[i] << "," << ys[i] << " draft " << draft;
      if (z == 0) ++none;
      else if (m.lastResolution() == 10) ++fine;
      else ++coarse;
    }
    EXPECT_GT(fine, 400) << draft;
    EXPECT_GT(coarse, 500) << draft;
    EXPECT_GT(none, 100) << draft;
  }
}

// Heights asked for one by one and as a list equal the heights the surfaces give, from the
// same set and tile: a 50 m set under a 10 m set of 2 × 2 and of 3 × 3 tiles (enough for the
// set to find its tiles through the squares they lie in) sharing their edge posts, with a hole
// of no data, at random points, along the tiles' shared edges and a cell beside them, in the
// 50 m ground around the fine set and beyond all data.
TEST_F(TerModel, QuickHeightsAreTheSurfacesOnesFromTheSameSetAndTile) {
  auto hills = [](double x, double y) {
    if (std::hypot(x - 300330, y - 700250) < 25) return -9999.0;
    return 150 + 40 * std::sin((x - 300000) / 170) * std::cos((y - 700000) / 130) + 0.01 * x - 0.02 * y + 14000;
  };
  for (int n : {2, 3}) {
    const std::string name = "g" + std::to_string(n) + ".terDb";
    build(name, "terrain50", {writeAsc("c.asc", 41 + 14 * (n - 2), 41, 299500, 699500, 50, hills)});
    std::vector<std::string> tiles;
    for (int ty = 0; ty < n; ++ty)
      for (int tx = 0; tx < n; ++tx)
        tiles.push_back(writeAsc("t" + std::to_string(tx + n * ty) + ".asc", 71, 41, 300000 + tx * 700,
                                 700000 + ty * 400, 10, hills));
    build(name, "terrain10", tiles);
    TterLite2 quick(file(name)), plain(file(name));
    const double bx1 = 299400, by1 = 699400, bx2 = 300200 + 700 * n, by2 = 700800 + 400 * n;
    ASSERT_TRUE(quick.StartView(bx1, by1, bx2, by2));
    ASSERT_TRUE(plain.StartView(bx1, by1, bx2, by2));
    ASSERT_EQ(plain.ts.size(), 2u);
    ASSERT_EQ(quick.ts.back()->a.size(), static_cast<size_t>(n * n));
    for (auto& s : plain.ts) s->shortHeights = false;
    std::vector<double> xs, ys;
    uint32_t seed = 11;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed / 4294967296.0;
    };
    for (int i = 0; i < 3000; ++i) {
      // mostly inside the fine set, as a lookup walks over it, some in the coarse ground around
      const bool inFine = i % 4 != 0;
      xs.push_back(inFine ? 299990 + next() * (700 * n + 20) : bx1 + next() * (bx2 - bx1));
      ys.push_back(inFine ? 699990 + next() * (400 * n + 20) : by1 + next() * (by2 - by1));
    }
    for (double t = 0; t <= 1; t += 1.0 / 128)
      for (double d : {0.0, -5.0, 5.0, -1e-7})
        for (int k = 1; k < n; ++k) {
          xs.push_back(300000 + 700 * k + d), ys.push_back(700000 + t * 400 * n);
          xs.push_back(300000 + t * 700 * n), ys.push_back(700000 + 400 * k + d);
        }
    int fine = 0, coarseOnes = 0, none = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      double zq = -1, zp = -1;
      const bool okq = quick.ViewZ(xs[i], ys[i], zq), okp = plain.ViewZ(xs[i], ys[i], zp);
      ASSERT_EQ(okq, okp) << xs[i] << "," << ys[i];
      ASSERT_NEAR(zq, zp, 1e-9) << xs[i] << "," << ys[i];
      ASSERT_EQ(quick.lastResolution(), plain.lastResolution()) << xs[i] << "," << ys[i];
      ASSERT_EQ(quick.cursor().lastTile, plain.cursor().lastTile) << xs[i] << "," << ys[i];
      (!okq ? none : quick.lastResolution() == 10 ? fine : coarseOnes)++;
      // with slope and bearing the surface reads the same posts, its blocks found by the squares
      double sq = -1, bq = -1, sp = -1, bp = -1;
      zq = zp = -1;
      ASSERT_EQ(quick.ViewZ(xs[i], ys[i], zq, sq, bq), plain.ViewZ(xs[i], ys[i], zp, sp, bp)) << xs[i] << "," << ys[i];
      ASSERT_EQ(zq, zp) << xs[i] << "," << ys[i];
      ASSERT_EQ(sq, sp) << xs[i] << "," << ys[i];
      ASSERT_EQ(bq, bp) << xs[i] << "," << ys[i];
    }
    EXPECT_GT(fine, 2000);
    EXPECT_GT(coarseOnes, 200);
    EXPECT_GT(none, 10);
    // and as a list
    std::vector<double> zs(xs.size(), -1);
    quick.getZs(static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data());
    for (size_t i = 0; i < xs.size(); ++i) {
      double z = 0;
      if (!plain.ViewZ(xs[i], ys[i], z)) z = 0;
      ASSERT_NEAR(zs[i], z, 1e-9) << xs[i] << "," << ys[i];
    }
    // the tile holding a point, as trying every tile finds it
    const TterSet& q = *quick.ts.back();
    const TterSet& p = *plain.ts.back();
    for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(q.inTile(xs[i], ys[i]), p.inTile(xs[i], ys[i])) << xs[i] << "," << ys[i];
  }
}

// A height asked for alone or in a list, where one tile holds the whole block of posts about
// its cell and the twelve the surface reads are heights, is to the bit the cell's height from
// those posts (TgridGeom3::cellHeight, in millimetres, then metres); anywhere else it is the
// surface's, as a model trying every tile gives it; with slope and bearing, the surface's, as
// that model gives them, from the same tile. Over 3 × 3 tiles large enough for whole
// squares of posts to lie in one tile, one with a hole of no data, at random points, about the
// hole and across the tiles' shared edges, in the lanes this processor runs and in pairs.
TEST_F(TerModel, HeightsAreTheCellsOwnFromItsPostsToTheBit) {
  auto hills = [](double x, double y) {
    if (std::hypot(x - 302300, y - 702300) < 35) return -9999.0;
    return 150 + 60 * std::sin((x - 300000) / 230) * std::cos((y - 700000) / 170) + 0.013 * x - 0.021 * y + 14000;
  };
  std::vector<std::string> tiles;
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 3; ++tx)
      tiles.push_back(writeAsc("h" + std::to_string(tx + 3 * ty) + ".asc", 161, 161, 300000 + tx * 1600,
                               700000 + ty * 1600, 10, hills));
  build("bits.terDb", "terrain10", tiles);
  TterLite2 m(file("bits.terDb")), every(file("bits.terDb"));
  ASSERT_TRUE(m.StartView(300000, 700000, 304800, 704800));
  ASSERT_TRUE(every.StartView(300000, 700000, 304800, 704800));
  for (auto& s : every.ts) s->shortHeights = false;
  ASSERT_EQ(m.ts.size(), 1u);
  const TterSet& set = *m.ts[0];
  ASSERT_EQ(set.a.size(), 9u);
  // the height from the posts, where one tile's box holds the whole block and the twelve posts
  // read are heights; false elsewhere
  auto fromPosts = [&](double x, double y, double& z) {
    const double col = x / 10, row = y / 10;
    const int ci = static_cast<int>(col), ri = static_cast<int>(row);
    bool held = false;
    for (const terTile& t : set.a)
      held = held || (t.x1 <= (ci - 1) * 10.0 && (ci + 2) * 10.0 < t.x2 && t.y1 <= (ri - 1) * 10.0 &&
                      (ri + 2) * 10.0 < t.y2);
    if (!held) return false;
    double g[4][4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        if ((i == 0 || i == 3) && (j == 0 || j == 3)) continue;
        double h;
        if (!set.gridZ((ci - 1 + i) * 10.0, (ri - 1 + j) * 10.0, h) || h == -999) return false;
        g[i][j] = std::nearbyint(h * 1000);
      }
    z = TgridGeom3::cellHeight(g, col - ci, row - ri) / 1000.0;
    return true;
  };
  std::vector<double> xs, ys;
  uint32_t seed = 29;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed / 4294967296.0;
  };
  for (int i = 0; i < 6000; ++i) {
    xs.push_back(300000 + next() * 4800);
    ys.push_back(700000 + next() * 4800);
  }
  // about the hole, in the middle tile
  for (double dy = -80; dy <= 80; dy += 7)
    for (double dx = -80; dx <= 80; dx += 7) {
      xs.push_back(302300 + dx);
      ys.push_back(702300 + dy);
    }
  for (double t = 0; t < 1; t += 1.0 / 200)
    for (double d : {-25.0, -15.0, -5.0, 0.0, 5.0, 15.0})
      for (int k = 1; k < 3; ++k) {
        xs.push_back(300000 + 1600 * k + d), ys.push_back(700000 + t * 4800);
        xs.push_back(300000 + t * 4800), ys.push_back(700000 + 1600 * k + d);
      }
  const SwitchGuard kept(cellLanesWide(), setCellLanesWide);
  for (bool wide : {kept.was(), false}) {
    setCellLanesWide(wide);
    int fromBlock = 0, elsewhere = 0;
    std::vector<double> zs(xs.size(), -1);
    m.getZs(static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data());
    for (size_t i = 0; i < xs.size(); ++i) {
      double want = 0, z = -1;
      const bool ok = m.ViewZ(xs[i], ys[i], z);
      if (fromPosts(xs[i], ys[i], want)) {
        ++fromBlock;
        ASSERT_TRUE(ok) << xs[i] << "," << ys[i];
        ASSERT_EQ(z, want) << xs[i] << "," << ys[i] << " wide " << wide;
        ASSERT_EQ(zs[i], want) << xs[i] << "," << ys[i] << " wide " << wide;
      } else {
        ++elsewhere;
        double ze = -1;
        ASSERT_EQ(ok, every.ViewZ(xs[i], ys[i], ze)) << xs[i] << "," << ys[i];
        ASSERT_NEAR(z, ze, 1e-9) << xs[i] << "," << ys[i];
        ASSERT_NEAR(zs[i], ze, 1e-9) << xs[i] << "," << ys[i];
      }
      // with slope and bearing, the surface's blocks of posts found through the squares: the
      // answers, set and tile of the model trying every tile
      double zq = -1, sq = -1, bq = -1, ze = -1, se = -1, be = -1;
      ASSERT_EQ(m.ViewZ(xs[i], ys[i], zq, sq, bq), every.ViewZ(xs[i], ys[i], ze, se, be)) << xs[i] << "," << ys[i];
      ASSERT_EQ(zq, ze) << xs[i] << "," << ys[i];
      ASSERT_EQ(sq, se) << xs[i] << "," << ys[i];
      ASSERT_EQ(bq, be) << xs[i] << "," << ys[i];
      ASSERT_EQ(m.cursor().lastTile, every.cursor().lastTile) << xs[i] << "," << ys[i];
      ASSERT_EQ(m.lastResolution(), every.lastResolution()) << xs[i] << "," << ys[i];
    }
    EXPECT_GT(fromBlock, 5000);
    EXPECT_GT(elsewhere, 300);
  }
}

// Lookups from several threads at once (an analysis pass's workers and the window's thread
// meanwhile) answer as one thread alone does: each thread keeps its own tile, block of posts
// and surface. Two sets, the fine one in nine tiles with a hole, asked in turns by the thread
// that made the model and by six more, each starting its walk over the points elsewhere.
TEST_F(TerModel, ThreadsLookingUpAtOnceGetTheAnswersOfOneThread) {
  auto hills = [](double x, double y) {
    if (std::hypot(x - 300700, y - 700700) < 30) return -9999.0;
    return 150 + 50 * std::sin((x - 300000) / 190) * std::cos((y - 700000) / 150) + 0.011 * x - 0.017 * y + 14000;
  };
  build("mt.terDb", "terrain50", {writeAsc("c.asc", 41, 41, 299500, 699500, 50, hills)});
  std::vector<std::string> tiles;
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 3; ++tx)
      tiles.push_back(writeAsc("m" + std::to_string(tx + 3 * ty) + ".asc", 51, 51, 300000 + tx * 500,
                               700000 + ty * 500, 10, hills));
  build("mt.terDb", "terrain10", tiles);
  TterLite2 m(file("mt.terDb"));
  ASSERT_TRUE(m.StartView(299400, 699400, 301600, 701600));
  ASSERT_EQ(m.ts.size(), 2u);
  std::vector<double> xs, ys;
  uint32_t seed = 5;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed / 4294967296.0;
  };
  for (int i = 0; i < 4000; ++i) {
    xs.push_back(299450 + next() * 2100);
    ys.push_back(699450 + next() * 2100);
  }
  const size_t n = xs.size();
  // what each point answers: height alone and its set's cell size, height with slope and
  // bearing, height with its rates of rise, the facet's height, and the list's height
  struct answer {
    bool ok = false, okSlope = false, okGradient = false, okFacet = false;
    double z = 0, resolution = 0, zs = 0, slope = 0, bearing = 0, zg = 0, dx = 0, dy = 0, zf = 0, sf = 0, bf = 0,
           list = 0;
    bool operator==(const answer&) const = default;
  };
  auto ask = [&](size_t i, answer& a) {
    a.ok = m.ViewZ(xs[i], ys[i], a.z);
    a.resolution = m.lastResolution();
    a.okSlope = m.ViewZ(xs[i], ys[i], a.zs, a.slope, a.bearing);
    a.okGradient = m.ViewZgradient(xs[i], ys[i], a.zg, a.dx, a.dy);
    a.okFacet = m.FacetZ(xs[i], ys[i], a.zf, a.sf, a.bf);
  };
  auto askAll = [&](size_t from, std::vector<answer>& out) {
    out.assign(n, answer{});
    for (size_t k = 0; k < n; ++k) ask((from + k) % n, out[(from + k) % n]);
    std::vector<double> zs(n);
    m.getZs(static_cast<int>(n), xs.data(), ys.data(), zs.data());
    for (size_t i = 0; i < n; ++i) out[i].list = zs[i];
  };
  std::vector<answer> alone;
  askAll(0, alone);
  int fine = 0, none = 0;
  for (const answer& a : alone) {
    fine += a.ok && a.resolution == 10;
    none += !a.ok;
  }
  EXPECT_GT(fine, 1500);
  EXPECT_GT(none, 10);
  // one thread alone asking from elsewhere in the walk answers the same
  std::vector<answer> shifted;
  askAll(n / 2, shifted);
  ASSERT_TRUE(shifted == alone);
  constexpr int threads = 7;
  std::vector<std::vector<answer>> got(threads);
  std::atomic<int> ready{0};
  auto run = [&](int t) {
    ready.fetch_add(1);
    while (ready.load() < threads) std::this_thread::yield();
    for (int round = 0; round < 2; ++round) askAll(static_cast<size_t>(t) * n / threads + round * 97, got[t]);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
  run(0);   // the thread that made the model asks meanwhile
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) {
    int differ = 0;
    for (size_t i = 0; i < n; ++i)
      if (!(got[t][i] == alone[i]) && differ++ < 3)
        ADD_FAILURE() << "thread " << t << " at " << xs[i] << "," << ys[i] << ": " << got[t][i].z << " for "
                      << alone[i].z;
    EXPECT_EQ(differ, 0) << "thread " << t;
  }
}

// A model file that is a named pipe, a link to a device, or whose settings table is a view is
// said in words naming the file and what is wrong, once, and nothing is written to it.
TEST_F(TerModel, FilesThatCannotBeAModelAreSaidInWords) {
  const std::string pipe = file("pipe.terDb"), zero = file("zero.terDb"), view = file("view.terDb");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  {
    TliteDB d;
    d.setfile(view);
    d.RawExecSQL("CREATE TABLE t (`group` TEXT, `key` TEXT, `value` TEXT)");
    d.RawExecSQL("CREATE VIEW settings AS SELECT * FROM t");
  }
  const std::string notRegular = " cannot be opened: it is not a regular file (it is a named pipe, a device or a folder).";
  struct Case {
    std::string file, said;
  } cases[] = {
      {pipe, "The terrain model " + pipe + notRegular},
      {zero, "The terrain model " + zero + notRegular},
      {view, "The terrain model " + view + " cannot be used: its settings table is a view."},
  };
  for (const Case& c : cases) {
    boxes.clear();
    TterLite2 m(c.file);
    m.load();
    EXPECT_TRUE(m.ts.empty()) << c.file;
    ASSERT_EQ(boxes.size(), 1u) << c.file;
    EXPECT_EQ(boxes[0], c.said);
  }
  TliteDB d;
  d.setfile(view);
  EXPECT_FALSE(d.tableExists("datasets")) << "nothing is made in a file that is not a model";
}
