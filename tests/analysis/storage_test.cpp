/*
 * Checks that the analysis engine's settings, transect line and lines-of-force grid survive the
 * trip through a project database. Binding an engine with setDb loads it, while savetofile,
 * storeNow or freeing the engine writes it back. The tests then read the raw rows and blobs, or
 * bind a second engine, to compare. The settings object is shared, so the helpers point it at the
 * analysis table and then put it back to "settings". The last test saves a catchment line through
 * a memory stream with no database.
 */
#include "analysis/r_analysis.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_depthBase.h"
#include "with_services.h"

#include <cstring>
#include <memory>

namespace {

class AnalysisStorage : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    // The hook captures this fixture, so TearDown has to clear it before the fixture goes away.
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 1;
    };
    db = std::make_unique<TliteDB>();
    db->setfile(data->file("project.db"));
  }
  void TearDown() override {
    // Every test here also asserts that no message box appeared. The front() call is evaluated
    // only on failure, when the list has an entry.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    onMessageBox = nullptr;
    // Engines local to a test body are already gone by now. That order matters because freeing an
    // engine stores it and needs the database open.
    db.reset();
    WithServices::TearDown();
  }
  std::string value(const std::string& key) {
    auto& s = r_settings::settings();
    s.setTable("analysis");
    std::string v = s.readString(*db, "settings", key, "<none>");
    s.setTable("settings");
    return v;
  }
  void put(const std::string& key, const std::string& v) {
    auto& s = r_settings::settings();
    s.setTable("analysis");
    s.writestring(*db, "settings", key, v);
    s.setTable("settings");
  }
  void putBlob(const std::string& key, const std::string& bytes) {
    auto& s = r_settings::settings();
    s.setTable("analysis");
    TMemoryStream m;
    m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.writeBlob(*db, "settings", key, &m);
    s.setTable("settings");
  }
  std::string blob(const std::string& key) {
    auto& s = r_settings::settings();
    s.setTable("analysis");
    TMemoryStream m;
    // The result is held so that the table name is restored before returning, whether or not the
    // blob was found.
    bool ok = s.readBlob(*db, "settings", key, m);
    s.setTable("settings");
    return ok ? m.asString() : "<none>";
  }
  std::unique_ptr<TliteDB> db;
  std::vector<std::string> boxes;
};

}  // namespace

TEST_F(AnalysisStorage, ANewProjectReadsTheDefaultsAndStoresEveryKeyInOrder) {
  Tanalysis a;
  a.setDb(db.get());
  EXPECT_EQ(a.slopemode, 1u);
  EXPECT_EQ(a.altMode, 1u);
  // The OR is zero only if all four modes are zero.
  EXPECT_EQ(a.sunMode | a.shedMode | a.catchMode | a.forceMode, 0u);
  EXPECT_TRUE(a.useWindFarm);
  EXPECT_FALSE(a.withOutline);
  EXPECT_DOUBLE_EQ(a.flowLineConstant, 5);
  a.savetofile();
  auto& rows = r_settings::settings();
  rows.setTable("analysis");
  TStringList& sec = rows.getSection(*db, "settings");
  const char* keys[] = {"slope percent", "sun percent", "hard percent", "alt percent", "slope max", "z step",
                        "sample step", "contour colour", "over alt", "over opacity", "contour opacity",
                        "force opacity", "force step", "flow line max", "flow line opacity", "view shed opacity",
                        "min slope", "sun bearing", "sun elevation", "observer x", "observer y", "observer height",
                        "viewshed x", "viewshed y", "viewshed height", "sun mode", "slope mode", "alt mode",
                        "force mode", "shed mode", "catch mode", "catch opacity", "catch pixels", "with woodland",
                        "use windfarm", "use base map", "magnify", "catchment lines"};
  // Stops the test on a wrong count, since the loop below would otherwise index past the end of
  // keys.
  ASSERT_EQ(sec.count(), static_cast<int>(std::size(keys)));
  for (int i = 0; i < sec.count(); ++i) EXPECT_EQ(sec.names(i), keys[i]);
  rows.setTable("settings");
  EXPECT_EQ(value("contour colour"), "160");
  EXPECT_EQ(value("use windfarm"), "yes");
  EXPECT_EQ(value("with woodland"), "no");
  EXPECT_EQ(blob("transect"), "<none>");
  EXPECT_EQ(blob("force depth"), "<none>");
}

TEST_F(AnalysisStorage, SettingsAndTheTransectSurviveAStoreAndALoad) {
  {
    Tanalysis a;
    a.setDb(db.get());
    a.slopepercent = 70;
    a.zStep = 2.5;
    // Tbgr lists blue first, so this is blue 30, green 20, red 10.
    a.contourColour = Tbgr{30, 20, 10};
    a.sunBearing = 212.25;
    a.sunMode = 3;
    a.shedMode = 1;
    a.forceMode = 1;
    a.withOutline = true;
    a.useWindFarm = false;
    a.useBaseMap = true;
    a.flowLineMax = 40;
    a.xy = {{400123.4567, 300000.25}, {400500.125, 299000.5}, {401000, 301234.9999}};
    a.forceDepth = std::make_unique<Tdepth1>();
    a.forceDepth->setSize(3, 2);
    a.forceDepth->clearZero();
    a.forceDepth->setitem(2, 1, 7);
  }   // freeing the engine stores it
  // The outline flag is stored under options, apart from the analysis keys.
  EXPECT_EQ(r_settings::settings().readString(*db, "settings", "options", "analysis with woodland", "?"), "yes");
  // Red is the lowest byte: 10 + 5120 + 1966080 = 1971210.
  EXPECT_EQ(value("contour colour"), std::to_string(10 + 256 * 20 + 65536 * 30));
  EXPECT_EQ(value("force mode"), "1");
  // the line blob: the box in whole millimetres as unsigned numbers, then the points as doubles
  std::string t = blob("transect");
  ASSERT_EQ(t.size(), 16u + 3 * 16);
  uint32_t box[4];
  std::memcpy(box, t.data(), 16);
  // The box runs left, bottom, right, top, so its corners can come from different points. Here
  // 400123.4567 becomes 400123456.7 and rounds up to 400123457, while the bottom comes from the
  // second point.
  EXPECT_EQ(box[0], 400123457u);
  EXPECT_EQ(box[1], 299000500u);
  EXPECT_EQ(box[2], 401000000u);
  EXPECT_EQ(box[3], 301235000u);
  double p[6];
  std::memcpy(p, t.data() + 16, 48);
  EXPECT_EQ(p[0], 400123.4567);
  EXPECT_EQ(p[5], 301234.9999);
  std::string f = blob("force depth");
  // Two four-byte sizes, 3 and 2, low byte first, then one byte for each of the six cells.
  ASSERT_EQ(f.size(), 8u + 6);
  EXPECT_EQ(f.substr(0, 8), std::string("\3\0\0\0\2\0\0\0", 8));
  // Cells run row by row, so column 2 of row 1 is at 1 * 3 + 2 = 5.
  EXPECT_EQ(f[8 + 5], 7);

  Tanalysis b;
  b.setDb(db.get());
  EXPECT_EQ(b.slopepercent, 70);
  EXPECT_DOUBLE_EQ(b.zStep, 2.5);
  EXPECT_EQ(b.contourColour.red, 10);
  EXPECT_EQ(b.contourColour.blue, 30);
  EXPECT_DOUBLE_EQ(b.sunBearing, 212.25);
  EXPECT_EQ(b.sunMode, 3u);
  EXPECT_EQ(b.forceMode, 0u);   // lines of force are never switched on by a load
  EXPECT_TRUE(b.withOutline);
  EXPECT_FALSE(b.useWindFarm);
  EXPECT_TRUE(b.useBaseMap);
  // Never set on the first engine: it comes out as 8 with flowLineMax stored as 40, against 5 in a
  // new project.
  EXPECT_DOUBLE_EQ(b.flowLineConstant, 8);
  ASSERT_EQ(b.xy.size(), 3u);
  EXPECT_EQ(b.xy[0].x, 400123.4567);
  EXPECT_EQ(b.xy[2].y, 301234.9999);
  ASSERT_TRUE(b.forceDepth);
  EXPECT_EQ(b.forceDepth->getitem(2, 1), 7);
}

TEST_F(AnalysisStorage, StoringNowKeepsWhatATabSwitchWouldReload) {
  Tanalysis a;
  a.setDb(db.get());
  a.shedMode = 1;
  a.xy = {{1000, 2000}, {3000, 4000}};
  a.withOutline = true;
  // leaving the tab stores; choosing it again binds and loads
  a.storeNow();
  // Binding the same database again reloads everything, so the values checked below have been
  // through the store.
  a.setDb(db.get());
  EXPECT_EQ(a.shedMode, 1u);
  EXPECT_EQ(a.xy.size(), 2u);
  EXPECT_TRUE(a.withOutline);
  // a save of the project in between finds them in the database too
  EXPECT_EQ(value("shed mode"), "1");
  EXPECT_EQ(r_settings::settings().readString(*db, "settings", "options", "analysis with woodland", "?"), "yes");
}

TEST_F(AnalysisStorage, ShortAndOddTransectsStoreAndLoadEmpty) {
  Tanalysis a;
  a.setDb(db.get());
  a.xy = {{5, 6}};
  a.savetofile();
  EXPECT_EQ(blob("transect"), "<none>");   // an empty blob reads as none
  a.xy.clear();
  a.savetofile();
  EXPECT_EQ(value("transect"), "<none>");
  // blobs of 17 and 20 bytes: no points; 40 bytes: one point past the header
  struct Case {
    size_t bytes;
    size_t points;
  };
  // After the 16-byte box a point takes 16 bytes. 17 and 20 leave 1 and 4, too few for one; 40
  // leaves 24, which is one point and 8 bytes ignored.
  for (Case c : {Case{17, 0}, Case{20, 0}, Case{40, 1}}) {
    putBlob("transect", std::string(c.bytes, '\0'));
    a.setDb(db.get());
    EXPECT_EQ(a.xy.size(), c.points) << c.bytes;
  }
}

TEST_F(AnalysisStorage, BadStoredValuesGiveUsableSettings) {
  for (const char* key : {"z step", "sample step", "sun mode", "alt mode", "magnify", "slope percent"})
    put(key, "abc");
  put("use windfarm", "maybe");
  // a lines-of-force grid whose sizes are negative, then one whose cells run past its length
  putBlob("force depth", std::string("\xff\xff\xff\xff\2\0\0\0\1\1", 10));
  Tanalysis a;
  a.setDb(db.get());
  EXPECT_EQ(a.zStep, 0);
  EXPECT_EQ(a.sampleStep, 0);
  EXPECT_EQ(a.sunMode, 0u);
  // Unreadable text gives 0 for the steps and the sun mode, but magnify falls back to 1.
  EXPECT_EQ(a.magnify, 1);
  // A word that is neither yes nor no leaves the default, which is on.
  EXPECT_TRUE(a.useWindFarm);
  EXPECT_FALSE(a.forceDepth);
  // Sizes of 4 by 4 call for 16 cell bytes but only 3 follow, so no grid is made.
  putBlob("force depth", std::string("\4\0\0\0\4\0\0\0\1\1\1", 11));
  a.setDb(db.get());
  EXPECT_FALSE(a.forceDepth);
}

// A catchment line saves itself in the transect's line blob: the box goes through whole
// millimetres, the points keep full precision, and a line of one point saves nothing.
TEST(AnalysisCatchLine, SavesAndLoadsItselfThroughTheLineBlob) {
  Tcatchline a;
  a.setPoints({{400000.12345, 300000.5}, {400010.25, 300020.0001}});
  a.left = 400000.12345;
  a.bottom = 300000.5;
  a.right = 400010.25;
  a.top = 300020.0001;
  TMemoryStream mem;
  a.savetomem(mem);
  EXPECT_EQ(mem.size(), 16 + 2 * 16);
  Tcatchline b;
  // The stream is passed on as savetomem left it, with no rewind in between.
  b.loadfrommem(mem);
  ASSERT_EQ(b.xy.size(), 2u);
  EXPECT_EQ(b.xy[0].x, 400000.12345);
  EXPECT_EQ(b.xy[1].y, 300020.0001);
  // 400000.12345 is stored as 400000123 millimetres, so the box loses the last digits that the
  // point keeps.
  EXPECT_DOUBLE_EQ(b.left, 400000.123);
  EXPECT_DOUBLE_EQ(b.top, 300020.0);
  EXPECT_DOUBLE_EQ(b.right, 400010.25);

  a.setPoints({a.xy[0]});
  // The stream still holds the earlier 48 bytes, so a size of 0 shows that saving clears it first.
  a.savetomem(mem);
  EXPECT_EQ(mem.size(), 0);
  // Loading from an empty stream must also drop the two points b already had.
  b.loadfrommem(mem);
  EXPECT_TRUE(b.xy.empty());
}
