#include "coords/r_ll.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_epsg.h"
#include "coords/r_ll_helmert.h"
#include "coords/r_ll_params.h"
#include "coords/r_ostn15.h"
#include "platform/p_files.h"
#include "storage/r_sqlite.h"
#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every test starts without the shared coordinate objects and ends by freeing them.
class Coords : public ::testing::Test {
protected:
  // the storage layer's error boxes are answered at once and their texts kept
  void SetUp() override {
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 0;
    };
  }
  void TearDown() override {
    finalizeCoordinates();
    if (os) finalizeServices();
    onMessageBox = nullptr;
  }
  std::vector<std::string> boxes;
  // the services object with the program folder moved to a folder of the test's own
  void programFolderAt(const std::string& folder) {
    os = std::make_unique<Tos>();
    os->setBaseDir(folder);
  }
};

// reference: WGS 84 to the national grid through the EPSG:1314 seven parameters
struct GridPoint {
  double lon, lat, x, y;
};
const GridPoint nationalGrid[] = {
    {-1.5, 51.5, 434803.917935, 178014.184858}, {-5.0, 50.1, 185552.187489, 26522.826606},
    {-3.2, 55.9, 325063.728911, 668082.054789}, {-1.0, 60.3, 455372.423840, 1157736.707022},
    {1.7, 52.6, 650655.969218, 306675.474803},  {-6.3, 57.5, 142491.096063, 853692.052149},
};

// a stand-in for the transformation library's export, recording what it was given
struct Call {
  int32_t source = 0, target = 0, sourceRevision = -1, targetRevision = -1, datum = -1;
  coords input;
};
Call lastCall;
bool answer = true;
coords output{1, 2, 0};
bool fakeConvert(int32_t s, int32_t t, int32_t sr, int32_t tr, coords* in, coords* out, int32_t* datum) {
  lastCall = Call{s, t, sr, tr, *datum, *in};
  *out = output;
  return answer;
}

// a stand-in that knows only the Republic of Ireland variant (datum 13) and notes each variant tried
std::vector<int32_t> variantsTried;
bool republicOnly(int32_t, int32_t, int32_t, int32_t, coords*, coords* out, int32_t* datum) {
  variantsTried.push_back(*datum);
  *out = coords{1234.5, 6789.25, 0};
  return *datum == 13;
}

}  // namespace

TEST_F(Coords, TransformationLibraryMissingAndItsCallingRules) {
  TempFolder empty;
  programFolderAt(empty.path());
  Tostn15 o;
  EXPECT_FALSE(o.valid());
  double x = 7, y = 8;
  EXPECT_FALSE(o.getXY(-2, 53, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_FALSE(o.getIrishLL(1, 2, x, y, true));

  EXPECT_FALSE(Tostn15::BroadlyInRange(-8, 50));
  EXPECT_FALSE(Tostn15::BroadlyInRange(0, 49));
  EXPECT_TRUE(Tostn15::BroadlyInRange(-7.99, 49.01));

  o.convert = fakeConvert;
  answer = true;
  output = {0, 0, 0};
  EXPECT_TRUE(o.getIrishXY(-7, 54, x, y, true));   // (0, 0) is not tested here
  EXPECT_EQ(lastCall.datum, 14);
  EXPECT_EQ(lastCall.target, 29903);
  EXPECT_EQ(lastCall.targetRevision, 2015);
  EXPECT_EQ(lastCall.sourceRevision, 0);
  EXPECT_NEAR(lastCall.input.x, -7 * M_PI / 180, 1e-15);
  o.getIrishTmXY(-7, 54, x, y, false);
  EXPECT_EQ(lastCall.datum, 13);
  EXPECT_EQ(lastCall.target, 2157);
  EXPECT_FALSE(o.getXY(-2, 53, x, y));               // (0, 0) fails for the national grid
  EXPECT_EQ(lastCall.source, 4937);
  output = {-0.05, 0.9, 0};
  EXPECT_TRUE(o.getLL(400000, 300000, x, y));
  EXPECT_EQ(lastCall.source, 27700);
  EXPECT_NEAR(x, -0.05 * 180 / M_PI, 1e-12);
  answer = false;
  EXPECT_FALSE(o.getIrishTmLL(1, 2, x, y, true));
}

TEST_F(Coords, NewConverterIsOnTheNationalGridAndFallsBackWithoutTheLibrary) {
  TlatLong2 c;
  EXPECT_EQ(c.projType(), 0);
  EXPECT_EQ(c.epsgcode(), 27700);
  ASSERT_NE(ostn, nullptr);
  EXPECT_FALSE(ostn->valid());
  // the EPSG definition agrees with the seven-parameter transformation to a few millimetres
  for (const auto& p : nationalGrid) {
    double x = 0, y = 0;
    c.getXY(p.lon, p.lat, x, y);
    EXPECT_NEAR(x, p.x, 0.005) << p.lon << " " << p.lat;
    EXPECT_NEAR(y, p.y, 0.005) << p.lon << " " << p.lat;
    double lo = 0, la = 0;
    EXPECT_FALSE(c.getLL(x, y, lo, la));   // not the OSTN15 answer
    EXPECT_NEAR(lo, p.lon, 1e-7);          // but the fall-back fills the position all the same
    EXPECT_NEAR(la, p.lat, 1e-7);
  }
  c.acceptNonOSTN = true;
  double lo, la;
  EXPECT_TRUE(c.getLL(400000, 300000, lo, la));
  EXPECT_NEAR(c.TrueNorthBearing(600000, 300000), -c.TrueNorthBearing(200000, 300000), 0.1);
  // east of the central meridian the meridian leans west of grid north
  EXPECT_LT(c.TrueNorthBearing(600000, 300000), -0.5);
}

TEST_F(Coords, IrishGridsFallBackToTheirEpsgDefinitions) {
  TlatLong2 c;
  c.setProj(66);
  EXPECT_EQ(c.epsgcode(), 29902);
  double x = 0, y = 0;
  c.getXY(-6.25, 53.35, x, y);   // Dublin, by the TM75 definition 29903
  EXPECT_NEAR(x, 316585.86, 0.5);
  EXPECT_NEAR(y, 234710.38, 0.5);
  double lo, la;
  EXPECT_TRUE(c.getLL(x, y, lo, la));
  EXPECT_NEAR(lo, -6.25, 1e-7);
  EXPECT_NEAR(la, 53.35, 1e-7);
  c.setProj(67);
  c.getXY(-6.25, 53.35, x, y);
  EXPECT_NEAR(x, 716511.66, 0.01);
  EXPECT_NEAR(y, 734736.60, 0.01);

  // a position the Northern Ireland variant rejects goes to the Republic's before any definition
  ostn->convert = republicOnly;
  for (int32_t code : {66, 67}) {
    c.setProj(code);
    variantsTried.clear();
    x = y = 0;
    c.getXY(-6.25, 53.35, x, y);
    EXPECT_EQ(variantsTried, (std::vector<int32_t>{14, 13})) << code;
    EXPECT_EQ(x, 1234.5) << code;
    EXPECT_EQ(y, 6789.25) << code;
    variantsTried.clear();
    EXPECT_TRUE(c.getLL(300000, 200000, lo, la)) << code;
    EXPECT_EQ(variantsTried, (std::vector<int32_t>{14, 13})) << code;
    EXPECT_NEAR(lo, 1234.5 * 180 / M_PI, 1e-9) << code;
  }
}

TEST_F(Coords, ProjectionCodesAndEpsgNumbersSelectTheSameSystems) {
  TlatLong2 c;
  c.setEpsg(3945);
  EXPECT_EQ(c.projType(), 545);
  EXPECT_EQ(c.epsgcode(), 3945);
  c.setEpsg(4326);
  EXPECT_EQ(c.projType(), 101);
  EXPECT_EQ(c.epsgcode(), 4326);
  double x = 0, y = 0, lo = 0, la = 0;
  c.getXY(-3.25, 55.5, x, y);
  EXPECT_EQ(x, -3.25);
  EXPECT_EQ(y, 55.5);
  c.setProj(99);
  EXPECT_EQ(c.epsgcode(), 0);
  EXPECT_TRUE(c.getLL(123, 456, lo, la));
  EXPECT_EQ(lo, 123);
  EXPECT_EQ(la, 456);
  // an unspecified grid's own numbers come back as they went in, however large
  c.getXY(450000, 300000, x, y);
  EXPECT_EQ(x, 450000);
  EXPECT_EQ(y, 300000);
  c.setEpsg(27700);
  EXPECT_EQ(c.projType(), 0);
  EXPECT_EQ(c.epsgcode(), 27700);
  c.setEpsg(-5);   // the number is kept and the system stays
  EXPECT_EQ(c.epsgcode(), -5);
  EXPECT_EQ(c.projType(), 0);
  // a code outside the table carries no EPSG number, so it takes no other system's shift
  c.setProj(30);
  EXPECT_EQ(c.epsgcode(), 0);
  c.getXY(-1.5, 51.5, x, y);
  EXPECT_NEAR(x, 604116.445895, 0.001);
  EXPECT_NEAR(y, 5706495.877205, 0.001);
}

TEST_F(Coords, EpsgDefinedSystemsConvertThroughTheirDefinition) {
  TlatLong2 c;
  c.setEpsg(32631);
  EXPECT_EQ(c.projType(), 10000);
  EXPECT_EQ(c.epsgcode(), 32631);
  int32_t reads = projMan->epsg->reads;
  c.setEpsg(32631);   // the same number again: nothing is read
  EXPECT_EQ(projMan->epsg->reads, reads);
  double x = 0, y = 0, lo = 0, la = 0;
  c.getXY(0, 0, x, y);
  EXPECT_NEAR(x, 166021.443, 0.001);
  EXPECT_NEAR(y, 0, 0.001);
  c.getXY(2.5, 52, x, y);
  EXPECT_NEAR(x, 465674.832545, 0.001);
  EXPECT_NEAR(y, 5761156.235699, 0.001);
  EXPECT_TRUE(c.getLL(x, y, lo, la));
  // the inverse stops within a centimetre of the northing: about 1e-7 degrees
  EXPECT_NEAR(lo, 2.5, 1e-7);
  EXPECT_NEAR(la, 52, 1e-7);

  c.setEpsg(25830);
  c.getXY(-1.5, 51.5, x, y);
  EXPECT_NEAR(x, 604116.445895, 0.01);   // ETRS89 on GRS 80, a zero shift
  EXPECT_NEAR(y, 5706495.877205, 0.01);

  // a number the database lacks ends on plain longitude and latitude; an unsupported method on
  // no projection, which converts nothing and leaves the outputs as they were
  struct Case {
    int32_t n;
    double x, y;
  };
  for (const Case& k : {Case{999999, 10, 52}, Case{3035, 11, 22}}) {
    c.setEpsg(k.n);
    EXPECT_EQ(c.projType(), 10000);
    EXPECT_EQ(c.epsgcode(), k.n);
    x = 11;
    y = 22;
    c.getXY(10, 52, x, y);
    EXPECT_NEAR(x, k.x, 1e-9) << k.n;
    EXPECT_NEAR(y, k.y, 1e-9) << k.n;
    lo = 5;
    la = 6;
    EXPECT_TRUE(c.getLL(4321000, 3210000, lo, la)) << k.n;
    EXPECT_EQ(lo, 5) << k.n;
    EXPECT_EQ(la, 6) << k.n;
  }
  EXPECT_EQ(projMan->epsg->unsupportedName, "Lambert_Azimuthal_Equal_Area");
}

TEST_F(Coords, BadPositionsLeaveTheOutputsAlone) {
  TlatLong2 c;
  for (double lat : {90.5, -91.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    double x = 1, y = 2;
    c.getXY(-2, lat, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
  }
  c.setProj(69);
  double x = 1, y = 2;
  c.getXY(0, 95, x, y);
  EXPECT_EQ(x, 1);
  double lo = 3, la = 4;
  EXPECT_TRUE(c.getLL(std::numeric_limits<double>::quiet_NaN(), 0, lo, la));
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(la, 4);
}

TEST_F(Coords, ValidityOfGridAndLongitudeLatitudePositions) {
  TlatLong2 c;
  EXPECT_FALSE(c.validXY(0, 100));
  EXPECT_FALSE(c.validXY(700000, 100));
  EXPECT_TRUE(c.validXY(1, 1));
  EXPECT_TRUE(c.validXY(699999.9, 1249999.9));
  EXPECT_FALSE(c.validLL(-2, 53));   // without the transformation library nothing is in range
  c.setProj(69);
  EXPECT_TRUE(c.validLL(180, -90));
  EXPECT_FALSE(c.validLL(180.1, 0));
  c.setProj(101);
  EXPECT_FALSE(c.validXY(0, 91));
  c.setProj(30);
  EXPECT_TRUE(c.validLL(-4, 50));
  EXPECT_FALSE(c.validLL(10, 50));
  // a position outside the zone's band is not valid but still converts
  double x = 0, y = 0, lo = 0, la = 0;
  c.getXY(4.5, 50, x, y);
  EXPECT_GT(x, 1000000);
  EXPECT_FALSE(c.validXY(x, y));
  EXPECT_TRUE(c.getLL(x, y, lo, la));
  EXPECT_NEAR(lo, 4.5, 1e-7);
}

TEST_F(Coords, MissingOrDamagedDatabaseGivesNoDefinition) {
  TempFolder dir;
  programFolderAt(dir.path());
  {
    Tepsg2 e;
    TProjParams p;
    EXPECT_FALSE(e.getPP(p, 32630));
    EXPECT_EQ(p.epsgcode, 0);
    EXPECT_FALSE(e.codeExists(27700));
    EXPECT_EQ(e.EPSGname(27700), "");
    EXPECT_FALSE(writeWKT(27700, dir.file("a.prj")));
    EXPECT_FALSE(fileExists(dir.path() + "epsg.db"));   // not made by looking for it
  }
  TlatLong2 c;
  double x = 5, y = 6;
  c.getXY(-2, 53, x, y);   // neither OSTN15 nor the fall-back: the outputs stay
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  // nor does a national grid position turn into a longitude and latitude that pass for
  // converted ones; the Irish grids answer true whatever their fall-back did
  c.acceptNonOSTN = true;
  for (int32_t code : {0, 66, 67}) {
    c.setProj(code);
    double lo = 7, la = 8;
    EXPECT_EQ(c.getLL(300000, 300000, lo, la), code != 0) << code;
    EXPECT_EQ(lo, 7) << code;
    EXPECT_EQ(la, 8) << code;
  }

  // every lookup failed in the storage layer, which said so in its box
  EXPECT_FALSE(boxes.empty());
  EXPECT_FALSE(fileExists(dir.path() + "epsg.db"));
  boxes.clear();

  ASSERT_TRUE(writeFileAtomic(dir.path() + "epsg.db", std::string(4096, 'x')));
  Tepsg2 e;
  TProjParams p;
  EXPECT_FALSE(e.getPP(p, 32630));
  EXPECT_FALSE(e.supported(32630));
  EXPECT_EQ(e.unsupportedName, "32630");
  EXPECT_FALSE(boxes.empty());   // the storage layer reports the damaged file
}

TEST_F(Coords, EpsgReaderFillsParameterRecords) {
  Tepsg2 e;
  TProjParams p;
  ASSERT_NE(e.db, nullptr);
  EXPECT_TRUE(e.getPP(p, 27700));   // answered without the database
  EXPECT_EQ(p.projection, 0);
  EXPECT_EQ(e.reads, 0);
  e.includeUK = true;
  EXPECT_TRUE(e.getPP(p, 27700));
  EXPECT_EQ(e.reads, 1);
  EXPECT_EQ(p.projection, 61);
  EXPECT_DOUBLE_EQ(p.reflatitude, 49);
  EXPECT_DOUBLE_EQ(p.reflongitude, -2);
  EXPECT_DOUBLE_EQ(p.scaling, 0.9996012717);
  EXPECT_DOUBLE_EQ(p.refnorthing, -100000);
  EXPECT_EQ(p.datumName, "epsg,6377563.396,299.3249646,0.9996012717");
  EXPECT_EQ(p.towgs84str, "446.448,-125.157,542.06,0.15,0.247,0.842,-20.489");
  EXPECT_TRUE(e.w->valid);

  EXPECT_TRUE(e.getPP(p, 2154));   // parallels given north first end up ordered
  EXPECT_EQ(p.projection, 62);
  EXPECT_DOUBLE_EQ(p.parallelSouth, 44);
  EXPECT_DOUBLE_EQ(p.parallelNorth, 49);
  EXPECT_DOUBLE_EQ(p.reflatitude, 46.5);

  TStringList one;
  one.setText("spheroid=6378137,298.257222101\nlatitude_of_origin=52\nstandard_parallel_1=52\ncentral_meridian=10");
  EXPECT_TRUE(e.getPP(p, "Lambert Conformal Conic 2SP", one));
  EXPECT_TRUE(p.singleParallel);
  EXPECT_DOUBLE_EQ(p.parallelNorth, 52);
  EXPECT_DOUBLE_EQ(p.parallelSouth, 52 - 0.00001);
  EXPECT_DOUBLE_EQ(p.reflongitude, 10);
  // keys in any case with blanks around them, numbers with a decimal comma
  TStringList mixed;
  mixed.setText(" Spheroid = 6378137,298.257222101\n LATITUDE_OF_ORIGIN = 52,5\nCentral_Meridian =10\nscale_factor=0,9996");
  EXPECT_TRUE(e.getPP(p, "Transverse Mercator", mixed));
  EXPECT_DOUBLE_EQ(p.reflatitude, 52.5);
  EXPECT_DOUBLE_EQ(p.reflongitude, 10);
  EXPECT_DOUBLE_EQ(p.scaling, 0.9996);
  EXPECT_EQ(p.datumName, "epsg,6378137,298.257222101,0.9996000000");

  EXPECT_EQ(Tepsg2::projCode("Lambert_Conformal_Conic_1SP_West"), 62);
  EXPECT_EQ(Tepsg2::projCode("Mercator_1SP"), -1);
  EXPECT_EQ(Tepsg2::projCode(""), 100);
  EXPECT_TRUE(e.supported(27700));
  EXPECT_FALSE(e.supported(4326));
  EXPECT_EQ(e.unsupportedName, "4326");
  EXPECT_FALSE(e.supported(3035));
  EXPECT_EQ(e.unsupportedName, "3035 \"Lambert_Azimuthal_Equal_Area\"");
  EXPECT_TRUE(e.codeExists(29903));
  EXPECT_FALSE(e.codeExists(12345));
  EXPECT_EQ(e.EPSGname(29903), "TM75 / Irish Grid");

  // the reader converts through the definition it holds
  double x, y, lo, la;
  EXPECT_FALSE(e.getXY(0, 52, x, y));   // nothing held yet
  e.setEPSG(2154);
  EXPECT_TRUE(e.getXY(2.35, 48.85, x, y));
  EXPECT_NEAR(x, 652301.565, 0.001);
  EXPECT_NEAR(y, 6861302.726, 0.001);
  EXPECT_TRUE(e.getLL(x, y, lo, la));
  EXPECT_NEAR(lo, 2.35, 1e-9);
  // a transverse Mercator answers any latitude: one beyond the pole is refused before it
  e.setEPSG(29903);
  ASSERT_TRUE(e.getXY(-7, 53, x, y));
  for (double bad : {95.0, std::numeric_limits<double>::quiet_NaN()}) {
    x = 11;
    y = 22;
    EXPECT_FALSE(e.getXY(-7, bad, x, y)) << bad;
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 22);
  }
  e.setEPSG(12345);
  EXPECT_EQ(e.EPSGcode(), 0);
  EXPECT_FALSE(e.getXY(0, 52, x, y));
}

TEST_F(Coords, WktIsReadIntoKeysAndWrittenToProjectionFiles) {
  TStringList list;
  std::string wkt =
      "PROJCS[\"OSGB36 / British National Grid\",GEOGCS[\"OSGB36\",DATUM[\"OSGB_1936\",SPHEROID[\"Airy 1830\","
      "6377563.396,299.3249646,AUTHORITY[\"EPSG\",\"7001\"]],TOWGS84[446.448,-125.157,542.06,0.15,0.247,0.842,-20.489],"
      "AUTHORITY[\"EPSG\",\"6277\"]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
      "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",49],PARAMETER[\"central_meridian\",-2],"
      "UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Easting\",EAST]]";
  EXPECT_EQ(Tepsg2::WKTtoList(wkt, list), "unknown");
  EXPECT_EQ(list.values("spheroid"), "6377563.396,299.3249646");
  EXPECT_EQ(list.values("towgs84"), "446.448,-125.157,542.06,0.15,0.247,0.842,-20.489");
  EXPECT_EQ(list.values("datum"), "OSGB_1936");
  EXPECT_EQ(list.values("primem"), "0");
  EXPECT_EQ(list.values("angle units"), "1.00000000");
  EXPECT_EQ(list.values("unit"), "1");
  EXPECT_EQ(list.values("central_meridian"), "-2");
  EXPECT_EQ(list.values("projcs"), "OSGB36 / British National Grid");
  EXPECT_EQ(list.indexOfName("authority"), -1);
  EXPECT_EQ(list.indexOfName("axis"), -1);
  // only the keywords as written in capitals are left out
  TStringList lower;
  Tepsg2::WKTtoList("GEOGCS[\"g\",authority[\"EPSG\",\"4277\"]]", lower);
  EXPECT_EQ(lower.values("authority"), "\"EPSG\",\"4277\"");

  // keywords are taken as written, with the line breaks and indents before them: a text laid
  // out over lines gives none of the known keys
  TStringList laidOut;
  Tepsg2::WKTtoList("PROJCS[\"x\",\n  GEOGCS[\"y\",\n    DATUM[\"d\",\n      SPHEROID[\"Airy 1830\",6377563.396,299.3249646]],\n"
                    "    UNIT[\"degree\",0.0174532925199433]],\n  PARAMETER[\"central_meridian\",-2]]",
                    laidOut);
  EXPECT_EQ(laidOut.indexOfName("spheroid"), -1);
  EXPECT_EQ(laidOut.indexOfName("central_meridian"), -1);
  EXPECT_EQ(laidOut.indexOfName("angle units"), -1);
  EXPECT_GT(laidOut.count(), 0);

  // broken texts: a stray closing bracket and nesting past ten levels stop the reading
  TStringList broken;
  Tepsg2::WKTtoList("]]]PARAMETER[\"a\",1]", broken);
  EXPECT_EQ(broken.count(), 0);
  Tepsg2::WKTtoList(std::string(50, '[') + std::string(50, ']'), broken);
  Tepsg2::WKTtoList("PARAMETER[\"a\",1", broken);
  EXPECT_EQ(broken.count(), 0);

  TempFolder dir;
  ASSERT_TRUE(writeWKT(27700, dir.file("x.prj")));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(dir.file("x.prj"), bytes));
  // the file holds the database's text for the number, byte for byte
  Tepsg2 e;
  ASSERT_TRUE(e.db);
  const std::string stored = e.db->getS("epsg", "wkt", "code=27700");
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(bytes, stored);
  EXPECT_EQ(bytes.rfind("PROJCS[\"OSGB36 / British National Grid\"", 0), 0u);
  EXPECT_NE(bytes.find("TOWGS84[446.448"), std::string::npos);
  EXPECT_FALSE(writeWKT(12345, dir.file("y.prj")));
  EXPECT_FALSE(fileExists(dir.file("y.prj")));
  // the answer says the number had a text to write; the writing itself is not checked
  EXPECT_TRUE(writeWKT(27700, dir.file("no such folder/z.prj")));
  EXPECT_FALSE(fileExists(dir.file("no such folder/z.prj")));
}

TEST_F(Coords, ADefinitionIsHeldOnTheAxesOfItsSpheroid) {
  TempFolder dir;
  programFolderAt(dir.path());
  {
    TliteDB db;
    db.setfile(dir.path() + "epsg.db");
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE epsg (code INTEGER PRIMARY KEY, name TEXT, projection TEXT, params TEXT, wkt TEXT)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO epsg VALUES (1, 'a', 'Transverse_Mercator', "
                           "'spheroid=6377563.396,299.3249646\nlatitude_of_origin=49\ncentral_meridian=-2', '')"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO epsg VALUES (2, 'b', 'Transverse_Mercator', "
                           "'spheroid=6371000,0\nlatitude_of_origin=49\ncentral_meridian=-2', '')"));
  }
  Tepsg2 e;
  ASSERT_NE(e.db, nullptr);
  double x = 5, y = 6;
  e.setEPSG(1);
  ASSERT_EQ(e.EPSGcode(), 1);
  ASSERT_TRUE(e.getXY(-2, 50, x, y));
  EXPECT_DOUBLE_EQ(e.datum->param.a, 6377563.396);
  EXPECT_DOUBLE_EQ(e.datum->param.b, 6377563.396 * (1 - 1 / 299.3249646));
  // the axes follow each row read, not the definition before
  e.setEPSG(2);
  EXPECT_EQ(e.EPSGcode(), 2);
  EXPECT_DOUBLE_EQ(e.datum->param.a, 6371000);
  EXPECT_FALSE(std::isfinite(e.datum->param.b));
}

TEST_F(Coords, GeographicEpsgSystemsConvertThroughTheirOwnShift) {
  // OSGB36 longitude and latitude, projected on the Airy ellipsoid with the national grid's
  // constants and no shift, land on the reference grid positions
  TlatLong grid;
  grid.setdef("Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,scaling=0.9996012717,"
              "datum=\"airy=Airy 1830,0,0,0,0,0\"");
  TlatLong2 c;
  c.setEpsg(4277);
  for (const GridPoint& r : nationalGrid) {
    double lo = 0, la = 0;
    c.getXY(r.lon, r.lat, lo, la);
    EXPECT_GT(std::fabs(lo - r.lon) + std::fabs(la - r.lat), 1e-4) << "the shift was applied";
    double x = 0, y = 0;
    ASSERT_TRUE(grid.getXY(lo, la, x, y));
    EXPECT_NEAR(x, r.x, 0.01) << r.lon << " " << r.lat;
    EXPECT_NEAR(y, r.y, 0.01) << r.lon << " " << r.lat;
    double blo = 0, bla = 0;
    ASSERT_TRUE(c.getLL(lo, la, blo, bla));
    EXPECT_NEAR(blo, r.lon, 1e-7);
    EXPECT_NEAR(bla, r.lat, 1e-7);
  }
  // ETRS89 is WGS 84 to within a metre: positions pass through as they are
  c.setEpsg(4258);
  double lo = 0, la = 0;
  c.getXY(-1.5, 51.5, lo, la);
  EXPECT_DOUBLE_EQ(lo, -1.5);
  EXPECT_DOUBLE_EQ(la, 51.5);
  double blo = 0, bla = 0;
  EXPECT_TRUE(c.getLL(-3.25, 55.5, blo, bla));
  EXPECT_DOUBLE_EQ(blo, -3.25);
  EXPECT_DOUBLE_EQ(bla, 55.5);
}

TEST_F(Coords, SelectorsKeepTheirOwnDatumAndShift) {
  TlatLong irish;
  irish.setdef("epsg,29903");
  double x0 = 0, y0 = 0;
  ASSERT_TRUE(irish.getXY(-6.25, 53.35, x0, y0));
  // other selectors read definitions on other ellipsoids and shifts
  TlatLong other;
  for (const char* def : {"epsg,25830", "epsg,4277", "epsg,28992", "epsg,32631"}) {
    other.setdef(def);
    double x = 0, y = 0, lo = 0, la = 0;
    ASSERT_TRUE(irish.getXY(-6.25, 53.35, x, y)) << def;
    EXPECT_NEAR(x, x0, 1e-6) << def;
    EXPECT_NEAR(y, y0, 1e-6) << def;
    ASSERT_TRUE(irish.getLL(x0, y0, lo, la)) << def;
    EXPECT_NEAR(lo, -6.25, 1e-7) << def;
    EXPECT_NEAR(la, 53.35, 1e-7) << def;
  }
  EXPECT_NEAR(x0, 316585.86, 0.5);
  EXPECT_NEAR(y0, 234710.38, 0.5);
}

TEST_F(Coords, PositionsOutsideTheProjectionsDomainAreRefused) {
  TlatLong2 c;
  for (double lon : {200.0, -180.5, 400.0}) {
    double x = 7, y = 8;
    c.getXY(lon, 52, x, y);
    EXPECT_EQ(x, 7) << lon;
    EXPECT_EQ(y, 8) << lon;
  }
  c.acceptNonOSTN = true;
  double lo = 3, la = 4;
  EXPECT_FALSE(c.getLL(1e12, 300000, lo, la));
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(la, 4);

  c.setProj(30);   // UTM zone 30 north: true, but nothing converted
  EXPECT_TRUE(c.getLL(1e12, 5000000, lo, la));
  EXPECT_TRUE(c.getLL(500000, -1e13, lo, la));
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(la, 4);
  double x = 0, y = 0;
  c.getXY(-3, 52, x, y);
  ASSERT_TRUE(c.getLL(x, y, lo, la));   // and the domain itself still answers (to a centimetre)
  EXPECT_NEAR(lo, -3, 1e-7);
  EXPECT_NEAR(la, 52, 1e-7);

  c.setEpsg(29903);   // a transverse Mercator through the database
  lo = 3;
  EXPECT_TRUE(c.getLL(1e12, 300000, lo, la));
  EXPECT_EQ(lo, 3);
  x = 5;
  c.getXY(170, 53, x, y);
  EXPECT_EQ(x, 5);
}
