#include "basemap/r_water.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "basemap_fixture.h"
#include "map_view.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>

namespace {

Txyvalues box(double x1, double y1, double x2, double y2) {
  return Txyvalues{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// the tables of a water database, written through the program's GeoPackage writer
class WaterFile {
public:
  explicit WaterFile(const std::string& name, bool withForeshore = true) {
    db.setfile(name);
    for (const char* t : {"land", "bodies", "foreshore", "rivers"}) {
      if (!withForeshore && std::string(t) == "foreshore") continue;
      std::string extra = std::string(t) == "rivers" ? ", \"code\" TEXT" : "";
      db.ExecSQL(std::string("CREATE TABLE \"") + t +
                 "\" (\"geom\" BLOB, \"x1\" DOUBLE, \"y1\" DOUBLE, \"x2\" DOUBLE, \"y2\" DOUBLE" + extra + ")");
    }
  }
  void add(const std::string& table, int type, const TpolyXyValues& parts, const std::string& code = "") {
    TMemoryStream mem;
    loadmem(type, parts, mem, 27700);
    addBlob(table, mem, parts, code);
  }
  void addBlob(const std::string& table, const TMemoryStream& mem, const TpolyXyValues& parts,
               const std::string& code = "") {
    double x1 = 1e18, y1 = 1e18, x2 = -1e18, y2 = -1e18;
    for (const auto& p : parts)
      for (const auto& q : p) {
        x1 = std::min(x1, q.x), y1 = std::min(y1, q.y), x2 = std::max(x2, q.x), y2 = std::max(y2, q.y);
      }
    std::string values = "?, " + std::to_string(x1) + ", " + std::to_string(y1) + ", " + std::to_string(x2) + ", " +
                         std::to_string(y2);
    if (table == "rivers") values += ", '" + code + "'";
    db.addnewRow(table, values, &mem);
  }
  TliteDB db;
};

int traced = 0;
int onTrace(unsigned, void*, void*, void*) {
  ++traced;
  return 0;
}
// counts every statement the connection runs, through the library's own trace hook
void traceStatements(TliteDB& db) {
  void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  using Ttrace = int (*)(void*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
  auto trace = reinterpret_cast<Ttrace>(dlsym(lib, "sqlite3_trace_v2"));
  ASSERT_NE(trace, nullptr);
  trace(db.db(), 1, onTrace, nullptr);
  dlclose(lib);
}

class Water : public BasemapTest {
protected:
  void TearDown() override {
    GBwater.reset();
    BasemapTest::TearDown();
  }
};

}  // namespace

TEST_F(Water, GeometryBlobsAreReadWithinTheirBytes) {
  TMemoryStream mem;
  loadmem(obPolygon, TpolyXyValues{{{0, 0}, {1, 0}, {0, 0}}, box(0, 0, 10, 10), {{1, 1}, {2, 1}, {2, 2}, {1, 1}}},
          mem, 27700);
  TpolyXyValues parts;
  ASSERT_TRUE(r_water::decodeGeom(obPolygon, parts, mem));
  ASSERT_EQ(parts.size(), 2u);   // the rings of 5 and 4 points
  EXPECT_EQ(parts[0].size(), 5u);
  EXPECT_EQ(parts[1].size(), 4u);
  // truncated anywhere, or with counts that run past the end: refused, the parts unchanged
  for (int64_t cut : {int64_t(0), int64_t(5), int64_t(40), mem.size() - 1}) {
    TpolyXyValues keep{{{7, 7}}};
    EXPECT_FALSE(r_water::decodeGeom(obPolygon, keep, mem.memory(), cut)) << cut;
    ASSERT_EQ(keep.size(), 1u);
  }
  std::vector<uint8_t> hostile(mem.memory(), mem.memory() + mem.size());
  hostile[8 + 32 + 5] = 0xFF;   // the ring count
  hostile[8 + 32 + 6] = 0xFF;
  hostile[8 + 32 + 7] = 0xFF;
  hostile[8 + 32 + 8] = 0x7F;
  EXPECT_FALSE(r_water::decodeGeom(obPolygon, parts, hostile.data(), static_cast<int64_t>(hostile.size())));
  // only small rings: nothing kept
  TMemoryStream tiny;
  loadmem(obPolygon, TpolyXyValues{{{0, 0}, {1, 0}, {0, 0}}}, tiny, 27700);
  EXPECT_FALSE(r_water::decodeGeom(obPolygon, parts, tiny));
  // lines and points
  TMemoryStream line;
  loadmem(obLine, TpolyXyValues{{{0, 0}, {5, 5}, {9, 0}}}, line, 27700);
  ASSERT_TRUE(r_water::decodeGeom(obLine, parts, line));
  EXPECT_EQ(parts[0].size(), 3u);
  // any other type reads nothing: true, the parts as they were, whatever the bytes
  const uint8_t junk[3] = {1, 2, 3};
  EXPECT_TRUE(r_water::decodeGeom(obMultipolygon, parts, junk, 3));
  EXPECT_EQ(parts[0].size(), 3u);
}

TEST_F(Water, ValidFilesHoldAForeshoreTable) {
  EXPECT_FALSE(validWaterFile(data->file("missing.db")));
  { WaterFile w(data->file("dry.db"), false); }
  EXPECT_FALSE(validWaterFile(data->file("dry.db")));
  { WaterFile w(data->file("wet.db")); }
  EXPECT_TRUE(validWaterFile(data->file("wet.db")));
  std::vector<std::string> said;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 1;
  };
  // a file that is no database: not valid, and the database layer says why
  { std::ofstream(data->file("page.db")) << "<html>not found</html>"; }
  EXPECT_FALSE(validWaterFile(data->file("page.db")));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("not a database"), std::string::npos) << said[0];
  said.clear();
  // a water object over a file without foreshore draws land and sea, no failure: no error box,
  // also on the redraws that follow
  TwaterGB dry(data->file("dry.db"));
  TmapView m(100, 100, 50, 50, 1);
  dry.Draw2(m.v);
  TmapView moved(100, 100, 500, 500, 1);
  dry.Draw2(moved.v);
  onMessageBox = nullptr;
  EXPECT_TRUE(said.empty()) << (said.empty() ? "" : said[0]);
  TwaterGB none(data->file("missing.db"));
  EXPECT_EQ(none.filename(), "");
  none.Draw2(m.v);
  EXPECT_EQ(m.inked(), 0);
}

TEST_F(Water, SeaLakesForeshoreAndRivers) {
  std::string f = data->file("GBwater.db");
  {
    WaterFile w(f);
    w.add("land", obPolygon, TpolyXyValues{box(0, 0, 600, 400)});
    w.add("bodies", obPolygon, TpolyXyValues{box(100, 100, 300, 300)});
    w.add("foreshore", obPolygon, TpolyXyValues{box(600, 0, 640, 400)});
    w.add("rivers", obLine, TpolyXyValues{{{350, 20}, {550, 20}}}, "R");
    w.add("rivers", obLine, TpolyXyValues{{{350, 380}, {550, 380}}}, "MLW");
    // a damaged row gives an object without parts, which draws nothing
    TMemoryStream bad;
    bad.setSize(12);
    w.addBlob("bodies", bad, TpolyXyValues{box(400, 100, 500, 200)});
  }
  GBwater = std::make_unique<TwaterGB>(f);
  TwaterGB& w = *GBwater;
  w.riverColour = RGB(255, 0, 0);
  const double mp = 2;
  TmapView m(400, 200, 400, 200, mp);
  m.v.setscale(10000);
  m.v.setmp(mp);
  w.Draw2(m.v);
  ASSERT_EQ(w.g->count(), 5);   // the low-water river is not read
  EXPECT_EQ(w.g->item(2)->styleNumber, 2);
  EXPECT_TRUE(w.g->item(2)->xy.empty());
  TColor sea = w.seaColour, sand = w.sandColour;
  // sea exactly where the land test fails; the foreshore lies over it
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 400; x += 3) {
      double wx, wy;
      m.v.worldXY(wx, wy, x + 0.5, y + 0.5);
      bool land = wx < 600;
      bool foreshore = wx > 600 && wx < 640;
      TColor c = m.colourAt(x, y);
      if (!land && !foreshore) { EXPECT_EQ(c, sea) << x << "," << y; }
      if (foreshore) { EXPECT_EQ(c, sand) << x << "," << y; }
      if (land && (wx < 95 || wx > 305 || wy < 95 || wy > 305) && !(wy < 30 && wx > 340)) { EXPECT_NE(c, sea); }
    }
  // every pixel the land mask leaves black, and only those outside the lake, is sea or, over
  // the sea, foreshore
  int byMask = 0, notSea = 0, seaOnLand = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      const TColor c = m.colourAt(x, y);
      if (!w.mono->isWhite(x, y)) {
        ++byMask;
        notSea += c != sea && c != sand;
      } else if (x >= 155) {
        seaOnLand += c == sea;
      }
    }
  EXPECT_GT(byMask, 400 * 200 / 5);   // the sea east of the land
  EXPECT_EQ(notSea, 0);
  EXPECT_EQ(seaOnLand, 0);
  // the lake's pixels cover its area within its perimeter
  int lake = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 150; ++x)
      if (m.colourAt(x, y) == sea) ++lake;
  EXPECT_NEAR(lake * mp * mp, 200.0 * 200.0, 800.0 * mp);
  // the river is drawn, the low-water line never
  EXPECT_EQ(m.colourAt(225, 190), RGB(255, 0, 0));
  EXPECT_NE(m.colourAt(225, 10), RGB(255, 0, 0));

  // a view inside the last one asks nothing of the database
  traced = 0;
  traceStatements(*w.db);
  TmapView inside(100, 100, 300, 200, mp);
  w.Draw2(inside.v);
  EXPECT_EQ(traced, 0);
  // a view that leaves it by a little reloads all four tables
  TmapView outside(100, 100, 1000, 200, mp);
  w.Draw2(outside.v);
  EXPECT_GE(traced, 4);

  // at 1:50,000 lakes and sea remain, foreshore and rivers go
  TmapView far(400, 200, 400, 200, 1);
  far.v.setscale(50000);
  w.riverColour = RGB(0, 255, 0);
  w.Draw2(far.v);
  EXPECT_EQ(far.count(sand), 0);
  EXPECT_EQ(far.count(RGB(0, 255, 0)), 0);
  EXPECT_GT(far.count(sea), 0);
  // the river colour set before a draw applies without reloading
  TmapView again(400, 200, 400, 200, mp);
  again.v.setscale(10000);
  again.v.setmp(mp);
  w.Draw2(again.v);
  EXPECT_EQ(again.colourAt(225, 190), RGB(0, 255, 0));
  // land alone paints no sea
  TmapView dry(50, 50, 200, 50, 1);
  w.changeFile(f);
  w.Draw2(dry.v);
  EXPECT_EQ(dry.inked(), 0);
}

// The land table made from a GeoPackage's land layer and its spatial index: every row's
// geometry and bounds, and the file marked as a water database.
TEST_F(Water, LandIsMadeFromAGeoPackage) {
  const std::string source = data->file("land.gpkg");
  {
    TliteDB src;
    src.setfile(source);
    src.ExecSQL("CREATE TABLE land (id INTEGER PRIMARY KEY, geom BLOB)");
    src.ExecSQL("CREATE TABLE rtree_land_geom (id INTEGER, minx DOUBLE, maxx DOUBLE, miny DOUBLE, maxy DOUBLE)");
    const Txyvalues islands[] = {box(10, 10, 40, 40), box(60, 20, 90.126, 30)};
    for (int i = 0; i < 2; ++i) {
      TMemoryStream mem;
      loadmem(obPolygon, TpolyXyValues{islands[i]}, mem, 27700);
      src.addnewRow("land", std::to_string(i + 1) + ", ?", &mem);
      const xyrec lo = islands[i][0], hi = islands[i][2];
      src.ExecSQL("INSERT INTO rtree_land_geom VALUES (" + std::to_string(i + 1) + ", " + std::to_string(lo.x) + ", " +
                  std::to_string(hi.x) + ", " + std::to_string(lo.y) + ", " + std::to_string(hi.y) + ")");
    }
  }
  const std::string f = data->file("made.db");
  { WaterFile w(f); }
  TwaterGB water(f);
  water.makeIt(source);
  {
    TliteDB db;
    db.setfile(f);
    EXPECT_EQ(db.getstr("SELECT COUNT(*) FROM land"), "2");
    EXPECT_EQ(db.getstr("SELECT x2 FROM land WHERE x1 = 60"), "90.13");
    EXPECT_EQ(db.getstr("SELECT `value` FROM settings WHERE `group` = 'general' AND `key` = 'type'"), "water");
  }
  water.changeFile(f);
  water.StartView(0, 0, 100, 100);
  int land = 0;
  for (int i = 0; i < water.g->count(); ++i) land += water.g->item(i)->styleNumber == 1;
  EXPECT_EQ(land, 2);
}
