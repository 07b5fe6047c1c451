#include "coords/r_ll.h"
#include "coords/r_ll_conic.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_epsg.h"
#include "coords/r_ll_params.h"
#include "coords/r_ll_tm.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {
class Definitions : public ::testing::Test {
protected:
  void SetUp() override {
    onMessageBox = [](Tyo*, const std::string&) { return 0; };
  }
  void TearDown() override {
    finalizeCoordinates();
    if (os) finalizeServices();
    onMessageBox = nullptr;
  }
};
}  // namespace

TEST_F(Definitions, ParameterRecordWritesAndReadsItsDefinitionText) {
  TProjParams p;
  EXPECT_EQ(p.projection, 0);
  EXPECT_TRUE(p.isdefined);
  EXPECT_EQ(p.scaling, 1);
  EXPECT_EQ(p.epsgcode, -1);
  EXPECT_EQ(p.getdef(), "UK National Grid");
  p.setdef("");
  EXPECT_EQ(p.projection, 0);
  EXPECT_FALSE(p.isdefined);

  p.setdef("Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,scaling=0.9996012717,"
           "datum=\"ORD SURV OF GREAT BRITAIN 36: England, Isle of Man, Wales\",south positive=yes");
  EXPECT_EQ(p.projection, 61);
  EXPECT_DOUBLE_EQ(p.scaling, 0.9996012717);
  EXPECT_DOUBLE_EQ(p.refnorthing, -100000);
  EXPECT_TRUE(p.southPositive);
  EXPECT_EQ(p.datumName, "ord surv of great britain 36: england, isle of man, wales");
  std::string def = p.getdef();
  EXPECT_EQ(def.substr(def.size() - 19), ",south positive=yes");
  TProjParams q;
  q.definition(def);
  EXPECT_EQ(q.definition(), def);

  // the zone ends the UTM keys: a datum after it is not read
  p.datumName = "before";
  p.setdef("UTM,zone=N33,datum=\"x\"");
  EXPECT_EQ(p.projection, 33);
  EXPECT_EQ(p.datumName, "before");
  p.setdef("UTM,datum=\"x\",zone=S33");
  EXPECT_EQ(p.projection, 233);
  EXPECT_EQ(p.datumName, "x");
  EXPECT_EQ(p.getdef(), "UTM,zone=S33,datum=\"x\"");

  struct Case {
    const char* text;
    int32_t code;
  } cases[] = {{"Australian National Grid (1994),zone=50", 450}, {"French conic,zone=42", 542},
               {"Web Psuedo-Mercator", 69},                      {"Lat/Long (WGS84)", 101},
               {"wgs84", 101},                                   {"none", -1},
               {"Lamberts Conic,lat=46.5,long=3,easting=700000,northing=6600000,south=44,north=49", 62},
               {"No such system,zone=3", 62}};
  for (const auto& c : cases) {
    p.setdef(c.text);
    EXPECT_EQ(p.projection, c.code) << c.text;
  }
  EXPECT_DOUBLE_EQ(p.parallelSouth, 44);
  EXPECT_EQ(p.getdef(), "Lamberts Conic,lat=46.5,long=3,easting=700000,northing=6600000,south=44,north=49,datum=\"x\"");
  p.projection = 500;
  EXPECT_EQ(p.getdef(), "France RGF93 / Lambert-93");

  // the systems without parameters: the record and the live system write the same text
  const struct {
    int32_t code;
    const char* text;
  } fixed[] = {{0, "UK National Grid"},     {66, "Irish National Grid"}, {67, "Irish Transverse Mercator"},
               {69, "Web Psuedo-Mercator"},  {70, "Netherlands RD New"},  {99, "Unspecified XY"},
               {101, "Lat/Long (WGS84)"},    {999, "Custom projection"}};
  for (const auto& f : fixed) {
    TProjParams r;
    r.projection = f.code;
    EXPECT_EQ(r.getdef(), f.text) << f.code;
    TlatLong ll;
    ll.setcode(f.code);
    EXPECT_EQ(ll.getdef(), f.text) << f.code;
  }
  p.epsgcode = 2154;
  EXPECT_EQ(p.getdef(), "epsg,2154");
}

TEST_F(Definitions, DefaultProjectionSettingAppliesToNewRecords) {
  os = std::make_unique<Tos>();
  // the setting lives in the user's settings file: put back what was there, even when a check fails
  struct Restore {
    bool had = settings().valueExists("settings", "default projection");
    std::string was = settings().readString("settings", "default projection", "");
    ~Restore() {
      if (had) settings().writestring("settings", "default projection", was);
      else settings().EraseValue("settings", "default projection");
    }
  } restore;
  settings().writestring("settings", "default projection", "UTM,zone=N31");
  TProjParams p;
  EXPECT_EQ(p.projection, 31);
  settings().writestring("settings", "default projection", "epsg,32630");
  TProjParams e;
  EXPECT_EQ(e.epsgcode, 32630);
  EXPECT_EQ(e.projection, 61);
  EXPECT_DOUBLE_EQ(e.reflongitude, -3);
}

TEST_F(Definitions, DefaultProjectionSettingIsPutBackAfterItsTest) {
  // runs after the test above in the file's order: a new record is the National Grid again
  os = std::make_unique<Tos>();
  EXPECT_FALSE(settings().valueExists("settings", "default projection"));
  TProjParams p;
  EXPECT_EQ(p.epsgcode, -1);
  EXPECT_EQ(p.projection, 0);
}

TEST_F(Definitions, ProjectionManagerListsAndZonedCodes) {
  TprojMan& m = *ensureProjMan();
  EXPECT_EQ(m.standardProjections().count(), 17);
  EXPECT_EQ(m.customizableProjections().count(), 13);
  EXPECT_EQ(m.customProjections().count(), 0);
  TStringList& all = m.projections();
  EXPECT_EQ(all[0], "Raw latitude and longitude");
  EXPECT_EQ(reinterpret_cast<intptr_t>(all.objects(16)), 3007);
  int32_t zone;
  bool south;
  EXPECT_EQ(TprojMan::basecode(352, zone, south), 347);
  EXPECT_EQ(zone, 52);
  EXPECT_EQ(TprojMan::basecode(320, zone, south), 347);
  EXPECT_EQ(zone, 47);
  EXPECT_EQ(TprojMan::basecode(233, zone, south), 1);
  EXPECT_TRUE(south);
  EXPECT_EQ(TprojMan::getcode(447, 60, false), 458);
  EXPECT_EQ(TprojMan::getcode(1, 0, true), 201);
  EXPECT_EQ(TprojMan::getcode(542, 41, false), 542);
}

TEST_F(Definitions, SelectorNamesDefinitionsAndGrids) {
  TlatLong s;
  EXPECT_EQ(s.definition(), "UK National Grid");
  s.setdef("UTM,zone=s33");
  EXPECT_EQ(s.projection(), 233);
  EXPECT_EQ(s.definition(), "UTM,zone=S33");
  EXPECT_EQ(s.FriendlyName(), "UTM 33 South");
  s.setdef("Australian National Grid (1994),zone=50");
  EXPECT_EQ(s.projection(), 450);
  EXPECT_EQ(s.FriendlyName(), "Australia  50 (ANG 1994)");
  EXPECT_EQ(s.getDisplayName(545), "France  Zone 4");
  s.setdef("");
  EXPECT_EQ(s.projection(), 99);
  s.setdef("epsg,12345");   // not in the database: only the number changes
  EXPECT_EQ(s.projection(), 99);
  EXPECT_EQ(s.epsgCode, -1);
  s.setdef("Mercator,easting=1000,northing=0");
  EXPECT_EQ(s.epsgCode, 0);
  EXPECT_EQ(s.FriendlyName(), "Mercator");
  EXPECT_EQ(s.definition(), "Mercator,easting=1000,northing=0");
  s.setdef("France RGF93 / Lambert-93");
  EXPECT_EQ(s.definition(), "France RGF93 / Lambert-93");
  double x = 0, y = 0;
  s.getXY(3, 46.5, x, y);
  EXPECT_NEAR(x, 700000, 1e-6);
  EXPECT_NEAR(y, 6600000, 1e-6);

  // the stereographic datum is set before its origin, whatever the order of the keys
  s.setdef("Oblique Stereographic,lat=52.15616055555555,long=5.38763888888889,easting=155000,northing=463000,"
           "scaling=0.9999079,datum=\"ZANDERIJ: Suriname\"");
  s.getXY(5.38763888888889, 52.15616055555555, x, y);
  EXPECT_NEAR(x, 155000, 1e-6);
  EXPECT_NEAR(y, 463000, 1e-6);
  EXPECT_NE(s.definition().find(",datum=\"ZANDERIJ: Suriname\""), std::string::npos);

  // a datum written out in full is kept apart from the table and written back in full
  s.setdef("Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,scaling=0.9996012717,"
           "datum=\"mine=Airy 1830,0.1196,375,-111,431,573.604\"");
  EXPECT_DOUBLE_EQ(s.tm->a, 6377563.396);
  EXPECT_DOUBLE_EQ(datumMan->datumAt(datumMan->datums.count() - 1)->param.dx, -265);
  s.getXY(1 + 43 / 60.0 + 4.5177 / 3600, 52 + 39 / 60.0 + 27.2531 / 3600, x, y);
  EXPECT_NEAR(x, 651409.903, 0.01);
  std::string def = s.definition();
  EXPECT_NE(def.find("datum=\"mine=airy 1830,0.1196,375,-111,431,573.604\""), std::string::npos) << def;

  // an EPSG ellipsoid named without its scale factor keeps its size (and positions their place)
  {
    TlatLong full, bare;
    full.setdef("Mercator,easting=0,northing=0,datum=\"epsg,6378137,298.257223563,1\"");
    bare.setdef("Mercator,easting=0,northing=0,datum=\"epsg,6378137,298.257223563\"");
    double fx = 0, fy = 0, bx = 0, by = 0;
    ASSERT_TRUE(full.getXY(10, 50, fx, fy));
    ASSERT_TRUE(bare.getXY(10, 50, bx, by));
    EXPECT_NEAR(fx, 6378137 * 10 * std::numbers::pi / 180, 1e-3);
    EXPECT_NEAR(bx, fx, 1e-6);
    EXPECT_NEAR(by, fy, 1e-6);
  }

  // a south-oriented grid handed on through the parameter record stays south-oriented
  s.setdef("Transverse Mercator,lat=0,long=0,easting=0,northing=0,scaling=1,south positive=yes");
  TlatLong copy;
  copy.setP(s.getP());
  double cx = 0, cy = 0;
  ASSERT_TRUE(s.getXY(1, 1, x, y));
  ASSERT_TRUE(copy.getXY(1, 1, cx, cy));
  EXPECT_LT(x, 0);
  EXPECT_DOUBLE_EQ(cx, x);
  EXPECT_DOUBLE_EQ(cy, y);

  int32_t units;
  EXPECT_EQ(TlatLong::appropriateGrid(10000, units), 30);
  EXPECT_EQ(units, 2);
  EXPECT_EQ(TlatLong::appropriateGrid(100000, units), 5);
  EXPECT_EQ(units, 1);
  EXPECT_EQ(TlatLong::appropriateGrid(1000000, units), 1);
  EXPECT_EQ(units, 0);
  EXPECT_TRUE(TlatLong::ProbablyLL(-180, -90, 180, 90));
  EXPECT_FALSE(TlatLong::ProbablyNotLL(-181, -90, 181, 90));
  EXPECT_TRUE(TlatLong::ProbablyNotLL(-181.5, 0, 0, 0));
  s.setcode(100);
  EXPECT_TRUE(s.isLatLong());
  s.setcode(0);
  EXPECT_TRUE(s.isUK());
  EXPECT_FALSE(s.isLatLong());
  EXPECT_EQ(s.standardProjections.count(), 5 + 120 + 12 + 12 + 9 + 1);
  EXPECT_EQ(s.standardProjections[5], "UTM 1 WGS84");
  EXPECT_EQ(s.customProjection.count(), 9);
}

TEST_F(Definitions, SelectorConvertsAustralianZonesAndEpsgDefinitions) {
  TlatLong s;
  s.setcode(347);
  double x, y, lo, la;
  s.getXY(99, -20, x, y);
  EXPECT_NEAR(x, 500000, 1e-6);
  s.setcode(358);
  s.getXY(165, -20, x, y);
  EXPECT_NEAR(x, 500000, 1e-6);
  s.getLL(x, y, lo, la);
  EXPECT_NEAR(lo, 165, 1e-9);

  s.setdef("epsg,27700");   // the manager's reader answers 27700 with the national grid code
  EXPECT_EQ(s.projection(), 0);
  EXPECT_EQ(s.epsgCode, 27700);
  s.setdef("epsg,29903");
  EXPECT_EQ(s.projection(), 61);
  EXPECT_EQ(s.FriendlyName(), "Transverse Mercator (EPSG:29903)");
  s.getXY(-6.25, 53.35, x, y);
  EXPECT_NEAR(x, 316585.86, 0.5);
  EXPECT_NEAR(y, 234710.38, 0.5);
  EXPECT_EQ(s.getP().epsgcode, 29903);
}

TEST_F(Definitions, EveryDefinitionWrittenReadsBackToTheSameSystem) {
  // the systems the selector offers, and those a definition text can name
  std::vector<int32_t> codes = {0, 1, 33, 233, 61, 62, 64, 65, 66, 67, 68, 69, 70, 99, 100, 101, 999, 300, 347,
                                358, 400, 450, 500, 542, 550, 3007, 10000 + 4326, 10000 + 2100};
  for (int32_t code : codes) {
    TlatLong s;
    s.setcode(code);
    const std::string def = s.getdef();
    // the selector's Australian grid before its zone is chosen has no definition of its own
    if (code == 300 || code == 400) {
      EXPECT_EQ(def, "") << code;
    } else {
      EXPECT_FALSE(def.empty()) << code;
      TlatLong back;
      back.setcode(101);
      back.setdef(def);
      // "EPSG:" and a number is no name the selector reads: the code stays
      EXPECT_EQ(back.projection(), code >= 10000 ? 101 : code) << def;
      if (code < 10000) EXPECT_EQ(back.getdef(), def) << code;
    }

    TProjParams p;
    p.projection = code;
    p.epsgcode = -1;
    TProjParams q;
    q.projection = 101;
    q.setdef(p.getdef());
    EXPECT_EQ(q.projection, code) << p.getdef();
  }
}

// Numbers past the range of a code were cast to int (undefined): "epsg:1e300" came out as the
// UK National Grid. Such a text is refused whole and the projection stays as it was.
TEST_F(Definitions, HugeNumbersInDefinitionsLeaveTheProjectionAsItWas) {
  const char* texts[] = {"epsg:1e300", "epsg,1e300", "epsg:-1e300", "UTM,zone=N1e300", "UTM,zone=S-1e300",
                         "Australian National Grid (1994),zone=1e300", "epsg:nan"};
  for (const char* text : texts) {
    TlatLong s;
    s.setdef("UTM,zone=s33");
    ASSERT_EQ(s.projection(), 233);
    s.setdef(text);
    EXPECT_EQ(s.projection(), 233) << text;
    EXPECT_EQ(s.definition(), "UTM,zone=S33") << text;

    TProjParams p;
    p.setdef("UTM,zone=N31");
    ASSERT_EQ(p.projection, 31);
    p.setdef(text);
    EXPECT_EQ(p.projection, 31) << text;
    EXPECT_TRUE(p.isdefined) << text;
  }
  // a MapInfo clause reads its projection and datum numbers as integers: one that is none reads
  // as 0, a projection 0 selects nothing and a datum 0 is the first datum without a MapInfo number
  TlatLong s;
  s.setdef("UTM,zone=s33");
  for (const char* text : {"CoordSys Earth Projection 1e300, 104", "CoordSys Earth Projection -1e300, 104",
                           "CoordSys Earth Projection 1.5, 104"}) {
    EXPECT_FALSE(s.setMIF(text)) << text;
    EXPECT_EQ(s.projection(), 233) << text;
  }
  TlatLong zero;
  ASSERT_TRUE(zero.setMIF("CoordSys Earth Projection 1, 0"));
  ASSERT_TRUE(s.setMIF("CoordSys Earth Projection 1, 1e300"));
  EXPECT_EQ(s.projection(), 100);
  EXPECT_EQ(s.getMIF(), zero.getMIF());
  EXPECT_TRUE(s.setMIF("CoordSys Earth Projection 1, 104"));
  EXPECT_EQ(s.projection(), 101);
}

// Definition texts separate their items with commas, so their numbers take a '.' whatever
// number format the user has chosen.
TEST_F(Definitions, DefinitionNumbersUseAPointInEveryNumberFormat) {
  os = std::make_unique<Tos>();
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  os->UKformatDecimals = false;
  const std::string text = "Transverse Mercator,lat=49.5,long=-2.25,easting=400000.5,northing=-100000,scaling=0.9996";
  TProjParams p;
  p.setdef(text);
  EXPECT_DOUBLE_EQ(p.reflatitude, 49.5);
  EXPECT_DOUBLE_EQ(p.refeasting, 400000.5);
  EXPECT_EQ(p.getdef().rfind(text, 0), 0u) << p.getdef();
  TlatLong s;
  s.setdef(text);
  EXPECT_EQ(s.getdef(), text);
}

TEST_F(Definitions, MapInfoClausesWriteNumbersInTheUsersNumberFormat) {
  os = std::make_unique<Tos>();
  os->decimalseparator = ',';
  os->UKformatDecimals = false;
  TlatLong s;
  s.setdef("Transverse Mercator,lat=49.5,long=-2.25,easting=400000.5,northing=-100000,scaling=0.9996");
  EXPECT_EQ(s.getMIF(), "CoordSys Earth projection 8,104,\"m\",-2,25,49,5,0,9996,400000,5,-100000");
  os->UKformatDecimals = true;
  EXPECT_EQ(s.getMIF(), "CoordSys Earth projection 8,104,\"m\",-2.25,49.5,0.9996,400000.5,-100000");
}
