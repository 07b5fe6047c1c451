#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain_fixture.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstring>

namespace {
// a rolling surface whose heights have millimetre fractions
double hills(double x, double y) { return 120 + 40 * std::sin(x / 170.0) * std::cos(y / 230.0) + 0.0004 * (x - y); }
}  // namespace

class TerDb : public TerrainTest {
protected:
  // four 10 m tiles of 21 × 21 nodes sharing their edges, over 400 m × 400 m at (300000, 700000)
  void makeTiles() {
    int n = 0;
    for (int ty = 0; ty < 2; ++ty)
      for (int tx = 0; tx < 2; ++tx)
        files.push_back(writeAsc("t" + std::to_string(n++) + ".asc", 21, 21, 300000 + tx * 200, 700000 + ty * 200,
                                 10, hills));
  }
  std::vector<std::string> files;
};

TEST_F(TerDb, ImportWritesTheFileFormat) {
  makeTiles();
  ASSERT_EQ(build("t.terDb", "terrain10", files), 0);
  EXPECT_TRUE(validTerLite(file("t.terDb")));
  TliteDB db;
  db.setfile(file("t.terDb"));
  EXPECT_EQ(db.getstr("SELECT sql FROM sqlite_master WHERE name = 'terrain10'"),
            "CREATE TABLE `terrain10` (`id` INTEGER PRIMARY KEY, `name` TEXT, `tile` BLOB)");
  EXPECT_EQ(db.getstr("SELECT sql FROM sqlite_master WHERE name = 'datasets'"),
            "CREATE TABLE `datasets` (`name` TEXT, `cellSize` DOUBLE DEFAULT 0, `count` INTEGER DEFAULT 0, `minx` "
            "DOUBLE DEFAULT 0, `miny` DOUBLE DEFAULT 0, `maxx` DOUBLE DEFAULT 0, `maxy` DOUBLE DEFAULT 0)");
  TSQLiteStmt st = db.start("SELECT * FROM `datasets`");
  ASSERT_TRUE(db.getnext(st));
  EXPECT_EQ(db.getstr(st, 0), "terrain10");
  EXPECT_EQ(db.getdouble(st, 1), 10);
  EXPECT_EQ(db.getint(st, 2), 4);
  EXPECT_EQ(db.getdouble(st, 3), 300000);
  EXPECT_EQ(db.getdouble(st, 4), 700000);
  EXPECT_EQ(db.getdouble(st, 5), 300400);
  EXPECT_EQ(db.getdouble(st, 6), 700400);
  db.finish(st);
  // the index row of the north-east tile: rows' y one cell less 1 mm above the nodes
  st = db.start("SELECT * FROM `terrain10_index` WHERE id = 4");
  ASSERT_TRUE(db.getnext(st));
  EXPECT_EQ(db.getdouble(st, 1), 300200);
  EXPECT_DOUBLE_EQ(db.getdouble(st, 2), 700209.999);
  EXPECT_EQ(db.getdouble(st, 3), 300400);
  EXPECT_DOUBLE_EQ(db.getdouble(st, 4), 700409.999);
  EXPECT_EQ(db.getint(st, 5), 21);
  EXPECT_EQ(db.getint(st, 6), 21);
  db.finish(st);
  EXPECT_EQ(db.getstr("SELECT name FROM terrain10 WHERE id = 3"), "t2");
  // the blob: little-endian millimetres, row 0 southernmost
  TMemoryStream mem;
  ASSERT_TRUE(db.getColumnBlob("terrain10", "tile", "`id` = 1", mem));
  ASSERT_EQ(mem.size(), 4 * 21 * 21);
  // every node's four bytes, least significant first, spelled out from the heights themselves
  const uint8_t* b = mem.memory();
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 21; ++c) {
      auto mm = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(hills(300000 + c * 10, 700000 + r * 10) * 1000)));
      const uint8_t* node = b + 4 * (21 * r + c);
      for (int k = 0; k < 4; ++k) ASSERT_EQ(node[k], (mm >> (8 * k)) & 0xff) << c << "," << r << " byte " << k;
    }
}

TEST_F(TerDb, ValidTerLiteRefusesOtherFiles) {
  makeTiles();
  build("t.terDb", "terrain10", {files[0]});
  EXPECT_TRUE(validTerLite(file("t.terDb")));
  EXPECT_FALSE(validTerLite(file("missing.terDb")));
  Tos::WriteTextFile(file("text.terDb"), "not a database at all, just some text that is long enough");
  EXPECT_FALSE(validTerLite(file("text.terDb")));
  EXPECT_TRUE(boxes.empty());   // refused without opening it
  {
    TliteDB other;
    other.setfile(file("other.db"));
    other.ExecSQL("CREATE TABLE `settings` (`group` TEXT, `key` TEXT, `value` TEXT)");
    other.ExecSQL("INSERT INTO `settings` VALUES ('general', 'type', 'project')");
  }
  EXPECT_FALSE(validTerLite(file("other.db")));
  EXPECT_TRUE(boxes.empty());
  // an SQLite file without a settings table: the failing query is reported as any other
  {
    TliteDB plain;
    plain.setfile(file("plain.db"));
    plain.ExecSQL("CREATE TABLE t (a INTEGER)");
  }
  EXPECT_FALSE(validTerLite(file("plain.db")));
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(TerDb, TilesLoadByBoxAndAnswerTheirNodes) {
  makeTiles();
  build("t.terDb", "terrain10", files);
  TliteDB db;
  db.setfile(file("t.terDb"));
  TterSet set(&db, "terrain10");
  EXPECT_EQ(set.tiles, 4);
  EXPECT_EQ(set.cellsize, 10);
  // a name with a quote selects no other dataset's row
  TterSet hostile(&db, "x' OR '1'='1");
  EXPECT_EQ(hostile.tiles, 0);
  EXPECT_EQ(hostile.cellsize, 0);
  double z;
  EXPECT_FALSE(set.gridZ(300050, 700050, z));   // nothing loaded yet
  EXPECT_EQ(z, -999);
  // a box touching the bounds only along an edge loads nothing
  EXPECT_FALSE(set.StartView(300400, 700000, 300500, 700100));
  EXPECT_TRUE(set.a.empty());
  ASSERT_TRUE(set.StartView(300010, 700010, 300150, 700150));
  ASSERT_EQ(set.a.size(), 1u);
  EXPECT_TRUE(set.StartView(300010, 700010, 300150, 700150));
  EXPECT_EQ(set.a.size(), 1u);
  ASSERT_TRUE(set.StartView(300000, 700000, 300399, 700399));
  ASSERT_EQ(set.a.size(), 4u);
  // every node of every tile reads back to the millimetre where the grid put it
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) {
      double x = 300000 + c * 10, y = 700000 + r * 10;
      ASSERT_TRUE(set.gridZ(x, y, z)) << c << "," << r;
      EXPECT_EQ(std::lround(z * 1000), std::lround(std::nearbyint(hills(x, y) * 1000))) << c << "," << r;
    }
  // east and north edges belong to the next tile; past the last node reads the last node
  int t0 = set.inTile(300000, 700000);
  EXPECT_EQ(set.inTile(300200, 700000), set.inTile(300250, 700050));
  EXPECT_NE(set.inTile(300200, 700000), t0);
  EXPECT_NE(set.inTile(300000, 700200), t0);
  EXPECT_EQ(set.inTile(300400, 700000), -1);
  set.gridZ(t0, 299000, 699000, z);
  EXPECT_NEAR(z, hills(300000, 700000), 0.0005);
  set.gridZ(t0, 309000, 709000, z);
  EXPECT_NEAR(z, hills(300200, 700200), 0.0005);
  // panning keeps the tiles still in the box and drops the rest
  ASSERT_TRUE(set.StartView(300250, 700250, 300300, 700300));
  ASSERT_EQ(set.a.size(), 1u);
  set.clear();
  EXPECT_TRUE(set.a.empty());
}

// A set moved from view to view holds, after each, the tiles a set reading them afresh for
// that view holds, with the same posts, whether they are read again or taken back from an
// earlier view.
TEST_F(TerDb, TilesOfEarlierViewsComeBackAsAFreshReadGivesThem) {
  makeTiles();
  build("t.terDb", "terrain10", files);
  TliteDB db;
  db.setfile(file("t.terDb"));
  TterSet set(&db, "terrain10");
  struct Box {
    double x1, y1, x2, y2;
  };
  const Box views[] = {{300000, 700000, 300399, 700399}, {300010, 700010, 300150, 700150},
                       {300250, 700010, 300390, 700150}, {300000, 700000, 300399, 700399},
                       {300250, 700250, 300300, 700300}, {300010, 700250, 300390, 700390},
                       {300000, 700000, 300399, 700399}};
  for (const Box& b : views) {
    SCOPED_TRACE(std::to_string(b.x1) + " " + std::to_string(b.y1));
    TterSet fresh(&db, "terrain10");
    ASSERT_EQ(set.StartView(b.x1, b.y1, b.x2, b.y2), fresh.StartView(b.x1, b.y1, b.x2, b.y2));
    ASSERT_EQ(set.a.size(), fresh.a.size());
    for (const terTile& f : fresh.a) {
      auto t = std::find_if(set.a.begin(), set.a.end(), [&](const terTile& k) { return k.id == f.id; });
      ASSERT_NE(t, set.a.end()) << f.id;
      EXPECT_TRUE(t->used);
      EXPECT_EQ(t->count, f.count);
      EXPECT_EQ(t->store, f.store);
      EXPECT_EQ(std::make_tuple(t->x1, t->y1, t->x2, t->y2, t->cols, t->rows),
                std::make_tuple(f.x1, f.y1, f.x2, f.y2, f.cols, f.rows));
      EXPECT_EQ(t->colOf, f.colOf);
      EXPECT_EQ(t->rowOf, f.rowOf);
    }
    double z1, z2;
    for (double y = 699995; y < 700405; y += 7.5)
      for (double x = 299995; x < 300405; x += 7.5) {
        const bool h1 = set.gridZ(x, y, z1), h2 = fresh.gridZ(x, y, z2);
        ASSERT_EQ(h1, h2) << x << "," << y;
        ASSERT_EQ(z1, z2) << x << "," << y;
        ASSERT_EQ(set.getZ(x, y), fresh.getZ(x, y)) << x << "," << y;
      }
  }
  set.clear();
  EXPECT_TRUE(set.a.empty());
  ASSERT_TRUE(set.StartView(300000, 700000, 300399, 700399));
  EXPECT_EQ(set.a.size(), 4u);
}

TEST_F(TerDb, SurfaceHeightsAreExactAtNodesAndSmoothBetween) {
  makeTiles();
  build("t.terDb", "terrain10", files);
  TterLite2 model(file("t.terDb"));
  ASSERT_TRUE(model.StartView(300000, 700000, 300400, 700400));
  double slope, bearing;
  for (int r = 1; r < 38; r += 3)
    for (int c = 1; c < 38; c += 4) {
      double x = 300000 + c * 10, y = 700000 + r * 10;
      EXPECT_NEAR(model.getZ(x, y, slope, bearing), hills(x, y), 0.0005) << c << "," << r;
    }
  // along a line crossing cells and tiles, neighbouring samples 1 cm apart differ little (the
  // cells next to the dataset's far edges lack their outer nodes and are left out)
  double prev = model.getZ(300015, 700123);
  double maxStep = 0;
  for (double x = 300015.01; x < 300379.99; x += 0.01) {
    double z = model.getZ(x, 700123);
    maxStep = std::max(maxStep, std::fabs(z - prev));
    prev = z;
  }
  EXPECT_LT(maxStep, 0.01);
  EXPECT_EQ(model.lastResolution(), 10);
}

TEST_F(TerDb, TiltedPlaneGivesExactSlopeAndBearing) {
  auto plane = [](double x, double y) { return 50 + 0.25 * (x - 300000) + 0.125 * (y - 700000); };
  std::string f = writeAsc("p.asc", 31, 31, 300000, 700000, 10, plane);
  build("p.terDb", "plane", {f});
  TterLite2 model(file("p.terDb"));
  model.StartView(300000, 700000, 300300, 700300);
  for (double x : {300011.0, 300123.4, 300250.5})
    for (double y : {700020.0, 700177.7}) {
      double slope, bearing;
      EXPECT_NEAR(model.getZ(x, y, slope, bearing), plane(x, y), 1e-6);
      EXPECT_NEAR(slope, std::atan(std::hypot(0.25, 0.125)), 1e-6);
      EXPECT_NEAR(bearing, std::atan2(-0.25, -0.125), 1e-6);   // falling south-west
    }
}

TEST_F(TerDb, DamagedTilesAndNoDataGiveNoHeight) {
  auto flat = [](double, double) { return 80.0; };
  std::string f = writeAsc("f.asc", 21, 21, 300000, 700000, 10, flat);
  build("d.terDb", "d", {f});
  {
    TliteDB db;
    db.setfile(file("d.terDb"));
    // half the blob is lost, and one node of the rest holds no data
    TMemoryStream mem;
    db.getColumnBlob("d", "tile", "`id` = 1", mem);
    mem.setSize(4 * 21 * 10);
    int32_t nd = -999000;
    std::memcpy(mem.memory() + 4 * (21 * 5 + 5), &nd, 4);
    db.setColumnBlob("d", "tile", "`id` = 1", &mem);
  }
  TliteDB db;
  db.setfile(file("d.terDb"));
  TterSet set(&db, "d");
  ASSERT_TRUE(set.StartView(300000, 700000, 300200, 700200));
  double z;
  EXPECT_TRUE(set.gridZ(300030, 700030, z));
  EXPECT_EQ(z, 80);
  EXPECT_FALSE(set.gridZ(300030, 700150, z));   // beyond the end of the short blob
  EXPECT_EQ(z, -999);
  EXPECT_TRUE(set.gridZ(300050, 700050, z));
  EXPECT_EQ(z, -999);
  double slope, bearing;
  EXPECT_EQ(set.getZ(300055, 700055, slope, bearing), -999);   // a cell with a no-data node
  EXPECT_FALSE(set.cur().validGG);
  EXPECT_EQ(set.getZ(300055, 700055, slope, bearing), -999);   // also on the next lookup
  // each lookup starts valid again: one whose posts are all heights leaves the flag set
  EXPECT_EQ(set.getZ(300135, 700035, slope, bearing), 80);
  EXPECT_TRUE(set.cur().validGG);
  EXPECT_EQ(set.getZ(300055, 700055), -999);
  EXPECT_FALSE(set.cur().validGG);
  EXPECT_EQ(set.getZ(300135, 700035), 80);
  EXPECT_TRUE(set.cur().validGG);
  EXPECT_EQ(set.getZ(300035, 700155, slope, bearing), -999);   // nodes lost with the blob
  // the last cell before the data's east edge has its height; past the edge there is none, on
  // the next lookup as on the first
  EXPECT_EQ(set.getZ(300195, 700035, slope, bearing), 80);
  EXPECT_EQ(set.getZ(300205, 700035, slope, bearing), -999);
  EXPECT_EQ(set.getZ(300205, 700035, slope, bearing), -999);
  // the model ends such lookups with no height and 0 m
  TterLite2 model(file("d.terDb"));
  model.StartView(300000, 700000, 300200, 700200);
  EXPECT_EQ(model.getZ(300055, 700055, slope, bearing), 0);
  EXPECT_EQ(slope, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TerDb, WalkingEastCellByCellGivesTheHeightsOfSingleLookups) {
  makeTiles();
  build("w.terDb", "terrain10", files);
  {
    // one node of the first tile holds no data
    TliteDB db;
    db.setfile(file("w.terDb"));
    TMemoryStream mem;
    ASSERT_TRUE(db.getColumnBlob("terrain10", "tile", "`id` = 1", mem));
    int32_t nd = -999000;
    std::memcpy(mem.memory() + 4 * (21 * 8 + 9), &nd, 4);
    db.setColumnBlob("terrain10", "tile", "`id` = 1", &mem);
  }
  TliteDB db;
  db.setfile(file("w.terDb"));
  TterSet walker(&db, "terrain10");
  ASSERT_TRUE(walker.StartView(300000, 700000, 300400, 700400));
  int noHeight = 0;
  // rows across the no-data node and the tiles' shared edges, each cell east of the last
  for (double y : {700083.0, 700090.0, 700195.5, 700200.0, 700310.0})
    for (double x = 300012.5; x < 300390; x += 10) {
      double slope, bearing, slope1, bearing1;
      double z = walker.getZ(x, y, slope, bearing);
      TterSet single(&db, "terrain10");
      single.StartView(300000, 700000, 300400, 700400);
      EXPECT_EQ(z, single.getZ(x, y, slope1, bearing1)) << x << "," << y;
      EXPECT_EQ(slope, slope1) << x << "," << y;
      noHeight += z == -999;
    }
  EXPECT_GT(noHeight, 0);   // the cells about the no-data node gave none
}

// Heights read straight from the posts are the surface's: at random points, along rows
// walked cell by cell, on the tiles' shared edges and corners, beside a no-data hole, past a
// short blob's end and outside the data, whatever was looked up before.
TEST_F(TerDb, HeightsReadStraightFromThePostsAreTheSurfaces) {
  // 2 × 2 tiles of 71 × 41 nodes with a hole of no data
  auto f = [](double x, double y) {
    if (std::hypot(x - 300330, y - 700250) < 25) return -9999.0;
    return hills(x, y);
  };
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx)
      files.push_back(writeAsc("b" + std::to_string(tx + 2 * ty) + ".asc", 71, 41, 300000 + tx * 700,
                               700000 + ty * 400, 10, f));
  ASSERT_EQ(build("b.terDb", "terrain10", files), 0);
  {
    // the north-east tile loses its blob part way along a row
    TliteDB db;
    db.setfile(file("b.terDb"));
    TMemoryStream mem;
    ASSERT_TRUE(db.getColumnBlob("terrain10", "tile", "`id` = 4", mem));
    mem.setSize(4 * (71 * 22 + 30));
    db.setColumnBlob("terrain10", "tile", "`id` = 4", &mem);
  }
  TliteDB db;
  db.setfile(file("b.terDb"));
  TterSet quick(&db, "terrain10"), surface(&db, "terrain10");
  surface.shortHeights = false;
  // the box reaches five cells beyond the tiles
  const double bx1 = 299950, by1 = 699950, bx2 = 301450, by2 = 700850;
  ASSERT_TRUE(quick.StartView(bx1, by1, bx2, by2));
  ASSERT_TRUE(surface.StartView(bx1, by1, bx2, by2));
  ASSERT_EQ(quick.a.size(), 4u);
  int heights = 0, none = 0;
  auto same = [&](double x, double y) {
    const double zq = quick.getZ(x, y), zs = surface.getZ(x, y);
    ASSERT_EQ(zq == -999, zs == -999) << x << "," << y;
    ASSERT_NEAR(zq, zs, 1e-9) << x << "," << y;
    // and what the lookups with slope and with rates give
    double slope, bearing, gx, gy;
    ASSERT_NEAR(zq, quick.getZ(x, y, slope, bearing), 1e-9) << x << "," << y;
    ASSERT_EQ(surface.getZ(x, y, slope, bearing), zs) << x << "," << y;
    ASSERT_EQ(quick.getZgradient(x, y, gx, gy) == -999, zs == -999) << x << "," << y;
    (zq == -999 ? none : heights)++;
  };
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed / 4294967296.0;
  };
  for (int i = 0; i < 4000; ++i) same(bx1 + next() * (bx2 - bx1), by1 + next() * (by2 - by1));
  // rows walked east a cell at a time, across the hole, the shared edges and the short blob
  for (double y : {700000.0, 700247.5, 700400.0, 700405.0, 700615.0, 700633.3})
    for (double x = 299995; x < 301420; x += 10) same(x, y);
  // the tiles' shared edges and corners exactly
  for (double t = 0; t <= 1; t += 1.0 / 64) {
    same(300700, 700000 + t * 800);
    same(300000 + t * 1400, 700400);
  }
  EXPECT_GT(heights, 3000);
  EXPECT_GT(none, 300);
}

// Every post of an imported grid reads back its own height, the outer ring and the posts next
// to it included, through each kind of lookup; the cells along the edges have heights and
// keep a plane a plane; past the data, and in cells with a post of no data, there is none.
TEST_F(TerDb, EveryPostOfAnImportedGridReadsBackItsOwnHeight) {
  // 2 × 1 tiles sharing a column; the second has a no-data post on its east edge
  auto f = [](double x, double y) {
    if (x == 300580 && y == 700100) return -9999.0;
    return hills(x, y);
  };
  files.push_back(writeAsc("e0.asc", 31, 25, 300000, 700000, 10, f));
  files.push_back(writeAsc("e1.asc", 29, 25, 300300, 700000, 10, f));
  ASSERT_EQ(build("e.terDb", "terrain10", files), 0);
  TterLite2 model(file("e.terDb"));
  ASSERT_TRUE(model.StartView(300000, 700000, 300580, 700240));
  int checked = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 59; ++c) {
      const double x = 300000 + c * 10, y = 700000 + r * 10;
      if (f(x, y) == -9999.0) continue;
      const double want = std::nearbyint(hills(x, y) * 1000) / 1000;
      double z = 0, slope, bearing, gx, gy;
      ASSERT_TRUE(model.ViewZ(x, y, z, slope, bearing)) << c << "," << r;
      EXPECT_NEAR(z, want, 1e-5) << c << "," << r;
      ASSERT_TRUE(model.ViewZ(x, y, z)) << c << "," << r;
      EXPECT_NEAR(z, want, 1e-5) << c << "," << r;
      ASSERT_TRUE(model.ViewZgradient(x, y, z, gx, gy)) << c << "," << r;
      EXPECT_NEAR(z, want, 1e-5) << c << "," << r;
      EXPECT_NEAR(model.getZ(x, y), want, 1e-5) << c << "," << r;
      ++checked;
    }
  EXPECT_EQ(checked, 25 * 59 - 1);
  // next to the last posts the surface lies between its posts' heights, without a spike
  for (double x : {300001.0, 300574.0, 300579.9})
    for (double y : {700000.5, 700120.0, 700239.5}) {
      double z = 0;
      ASSERT_TRUE(model.ViewZ(x, y, z)) << x << "," << y;
      EXPECT_NEAR(z, hills(x, y), 0.5) << x << "," << y;
    }
  // outside the data, and in the cells of the no-data post, there is no height: never 0 m
  for (auto [x, y] : {std::pair{299999.0, 700100.0}, {300580.5, 700100.0}, {300100.0, 700240.01},
                      {300575.0, 700095.0}, {300580.0, 700100.0}}) {
    double z = 1, slope, bearing;
    EXPECT_FALSE(model.ViewZ(x, y, z, slope, bearing)) << x << "," << y;
    EXPECT_FALSE(model.ViewZ(x, y, z)) << x << "," << y;
  }
  // a tilted plane stays exact in its edge cells, slope and bearing included
  auto plane = [](double x, double y) { return 50 + 0.25 * (x - 300000) + 0.125 * (y - 700000); };
  build("p.terDb", "plane", {writeAsc("p.asc", 11, 11, 300000, 700000, 10, plane)});
  TterLite2 flat(file("p.terDb"));
  flat.StartView(300000, 700000, 300100, 700100);
  for (double x : {300000.0, 300003.0, 300097.0, 300100.0})
    for (double y : {700000.0, 700005.5, 700100.0}) {
      double z = 0, slope, bearing;
      ASSERT_TRUE(flat.ViewZ(x, y, z, slope, bearing)) << x << "," << y;
      EXPECT_NEAR(z, plane(x, y), 1e-6) << x << "," << y;
      EXPECT_NEAR(slope, std::atan(std::hypot(0.25, 0.125)), 1e-6) << x << "," << y;
    }
  EXPECT_TRUE(boxes.empty());
}

// A set whose cell size or box is no finite number is left out with one message naming the file
// and the set, and never turned into SQL text ("minx<INF" reads INF as a column); a tile whose
// box is no finite number is left out of the view.
TEST_F(TerDb, NonFiniteSetsAndTilesAreLeftOutWithAMessage) {
  makeTiles();
  ASSERT_GE(build("t.terDb", "good", files), 0);
  ASSERT_GE(build("t.terDb", "bad", files), 0);
  {
    TliteDB db;
    db.setfile(file("t.terDb"));
    db.RawExecSQL("UPDATE `datasets` SET `cellSize` = 1e999 WHERE `name` = 'bad'");
    db.RawExecSQL("UPDATE `good_index` SET `maxx` = -1e999 WHERE `id` = 1");
  }
  TterLite2 model(file("t.terDb"));
  EXPECT_TRUE(model.StartView(300000, 700000, 300399, 700399));
  ASSERT_EQ(model.ts.size(), 1u);
  EXPECT_EQ(model.ts[0]->name, "good");
  EXPECT_EQ(model.ts[0]->a.size(), 3u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(file("t.terDb")), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\"bad\""), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("not a finite number"), std::string::npos) << boxes[0];
  // the tiles kept answer their heights
  double slope, bearing;
  EXPECT_NEAR(model.getZ(300300, 700300, slope, bearing), hills(300300, 700300), 0.001);
  // a set asked for a view of no finite box loads nothing and says nothing more
  TliteDB db;
  db.setfile(file("t.terDb"));
  TterSet bad(&db, "bad");
  EXPECT_TRUE(bad.refused);
  EXPECT_FALSE(bad.StartView(300000, 700000, 300399, 700399));
  EXPECT_EQ(boxes.size(), 1u);
}
