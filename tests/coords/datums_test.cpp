#include "coords/r_ll_datums.h"
#include "coords/r_ll_helmert.h"
#include "platform/p_files.h"
#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double d2r = std::numbers::pi / 180;
constexpr double r2d = 180 / std::numbers::pi;
}  // namespace

TEST(Datums, TablesAreBuiltWithTheGlobalRowsFirstAndTheRestSorted) {
  Tdatums t;
  EXPECT_EQ(t.ellipsoids.count(), 27);
  EXPECT_EQ(t.datums.count(), 232);
  EXPECT_EQ(t.datums[0], "WGS84: Global=WGS 1984,0,0,0,0,0");
  EXPECT_EQ(t.datumAt(0)->mifcode, 104);
  EXPECT_EQ(t.wgs84, t.datumAt(0));
  const char* next[] = {"WGS72: Global", "WGS66: Global", "WGS60: Global", "GRS80: Global", "GRS67: Global"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.datums.names(i + 1), next[i]);
  EXPECT_EQ(t.datums.names(6).substr(0, 8), "ADINDAN:");
  for (int i = 7; i < t.datums.count(); ++i) EXPECT_LE(compareText(t.datums[i - 1], t.datums[i]), 0) << i;

  const TdatumParam& w = t.wgs84->param;
  EXPECT_DOUBLE_EQ(w.a, 6378137);
  EXPECT_DOUBLE_EQ(w.b, 6378137 * (1 - 1 / 298.257223563));
  EXPECT_DOUBLE_EQ(t.wgs84->sfactor, 0.9996);
  EXPECT_DOUBLE_EQ(t.wgs84->scaled.a, 6378137 * 0.9996);
  EXPECT_NEAR(t.wgs84->scaled.e2, w.e2, 1e-15);

  // rows as the published tables give them, with df and da derived from the ellipsoid
  struct Row {
    const char* name;
    const char* value;
    int mif;
  } rows[] = {
      {"ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, Scotland, Shetland Islands, Wales",
       "Airy 1830,0.119600,375,-111,431,573.604", 79},
      {"CAPE: South Africa", "Clarke 1880,-0.547507,-136,-108,-292,-112.145", 19},
      {"EUROPEAN 1950: Cyprus", "International 1924,-0.141927,-104,-101,-140,-251", 0},
      {"COORD SYSTEM 1937 OF ESTONIA: Estonia", "Bessel 1841,0.100375,374,150,588,739.850", 0},
      {"TOKYO: South Korea", "Bessel 1841,0.100375,-146,507,687,739.845", 0},
      {"INDONESIAN 1974: Indonesia", "Indonesian 1974,-0.001149,-24,-15,5,-23", 0},
      {"NTF: France", "Clarke 1880 IGN,-0.547507,-168,-60,320,-112.2", 0},
      {"AUSTRALIAN GEODETIC DATUM: Australia", "GRS 80,0,-117.783,-51.51,139.061,0,-0.191,0.292,0.443,0.277", 33},
  };
  for (const auto& r : rows) {
    int i = t.datums.indexOfName(r.name);
    ASSERT_GE(i, 0) << r.name;
    EXPECT_EQ(t.datums.valueFromIndex(i), r.value) << r.name;
    EXPECT_EQ(t.datumAt(i)->mifcode, r.mif) << r.name;
  }
  // a seven-parameter row whose ppm is not above 0 stays a three-parameter shift
  EXPECT_EQ(t.find("AUSTRALIAN GEODETIC DATUM: Australia")->param.transform, 0);
  // MapInfo numbers are not unique: the first row in list order wins
  EXPECT_EQ(t.findMif(43), t.find("ISTS 073 ASTRO 1969: Diego Garcia"));
}

TEST(Datums, MolodenskyShiftOfGreatBritainAndBack) {
  Tdatums t;
  Tdatum* osgb = t.findMif(79);
  ASSERT_NE(osgb, nullptr);
  double lo = -1 * d2r, la = 52 * d2r, h = 0;
  t.transform(osgb, t.wgs84, lo, la, h);
  double north = (la - 52 * d2r) * 6371000, west = (-1 * d2r - lo) * 6371000 * std::cos(52 * d2r);
  EXPECT_NEAR(north, 44, 3);
  EXPECT_NEAR(west, 104, 3);
  EXPECT_NEAR(h, 47, 2);
  t.transform(t.wgs84, osgb, lo, la, h);
  EXPECT_NEAR((la - 52 * d2r) * 6371000, 0, 0.01);
  EXPECT_NEAR((lo + 1 * d2r) * 6371000 * std::cos(52 * d2r), 0, 0.01);

  double x = -1.25, y = 52.5;
  t.transformdegrees(t.wgs84, t.wgs84, x, y);
  EXPECT_EQ(x, -1.25);
  EXPECT_EQ(y, 52.5);
  // the same datum both ways runs the forward and backward formulas: a tiny residue only
  t.transformdegrees(osgb, osgb, x, y);
  EXPECT_NEAR(x, -1.25, 1e-6);
  EXPECT_NEAR(y, 52.5, 1e-6);
}

TEST(Datums, CustomFilesExtendTheTables) {
  TempFolder dir;
  ASSERT_TRUE(writeFileAtomic(dir.file("custom ellipsoids.txt"), "Test Sphere=6371000,1e12\r\nAiry 1830=1,1\r\nFlat=6400000,0\r\n"));
  ASSERT_TRUE(writeFileAtomic(dir.file("custom datums.txt"),
                              "(77)MY GRID: Somewhere=Airy 1830,0.1196,370,-108,434,573.604\n"
                              "\n"
                              "ODD: Nowhere=No Such Ellipsoid,0,1,2,3\n"
                              "SEVEN ZERO: Here=GRS 80,0,10,20,30,0,0,5,5,5\n"
                              "SEVEN: There=GRS 80,0,10,20,30,0,2.5,1,2,3\n"
                              "SPHERE: Test=Test Sphere,0,0,0,0,0\n"
                              "FLAT: Here=Flat,0,0,0,0,0\n"));
  // the files are read from the program's configuration folder
  os = std::make_unique<Tos>();
  os->setconfig(dir.path());
  Tdatums t;
  finalizeServices();
  EXPECT_EQ(t.datums.count(), 239);   // the blank line is an entry of its own
  EXPECT_EQ(t.datums.indexOf(""), 233);
  EXPECT_EQ(t.ellipsoids.count(), 30);
  // the bracketed number is part of the custom name and gives no MapInfo number
  EXPECT_EQ(t.find("MY GRID: Somewhere"), nullptr);
  Tdatum* mine = t.find("(77)MY GRID: Somewhere");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->mifcode, 0);
  // an unknown ellipsoid keeps the axes of the line before it
  EXPECT_DOUBLE_EQ(t.find("ODD: Nowhere")->param.a, 6377563.396);
  EXPECT_DOUBLE_EQ(t.find("ODD: Nowhere")->param.dz, 3);
  EXPECT_EQ(t.find("SEVEN ZERO: Here")->param.transform, 0);
  EXPECT_EQ(t.find("SEVEN ZERO: Here")->param.rx, 0);
  const TdatumParam& s = t.find("SEVEN: There")->param;
  EXPECT_EQ(s.transform, 1);
  EXPECT_DOUBLE_EQ(s.ppm, 2.5);
  EXPECT_DOUBLE_EQ(s.rz, 3 / 206265.0);
  EXPECT_DOUBLE_EQ(t.find("SPHERE: Test")->param.a, 6371000);
  // an inverse flattening of 0 gives no minor axis: the line takes the new semi-major axis and
  // keeps the rest of the ellipsoid before it
  EXPECT_DOUBLE_EQ(t.find("FLAT: Here")->param.a, 6400000);
  EXPECT_DOUBLE_EQ(t.find("FLAT: Here")->param.b, t.find("SPHERE: Test")->param.b);
  EXPECT_DOUBLE_EQ(t.find("FLAT: Here")->param.e2, t.find("SPHERE: Test")->param.e2);
  // a built-in name comes first, so a custom copy of it is never found
  EXPECT_EQ(t.ellipsoids.values("Airy 1830"), "6377563.396,299.3249646");

  // the seven-parameter shift goes through geocentric coordinates and comes back
  double lo = 2 * d2r, la = 48 * d2r, h = 0;
  t.transform(t.find("SEVEN: There"), t.wgs84, lo, la, h);
  EXPECT_GT(std::fabs(lo - 2 * d2r) + std::fabs(la - 48 * d2r), 1e-7);
  t.transform(t.wgs84, t.find("SEVEN: There"), lo, la, h);
  // the way back is the first-order inverse: a millimetre or so away
  EXPECT_NEAR(lo * r2d, 2, 1e-7);
  EXPECT_NEAR(la * r2d, 48, 1e-7);
}

TEST(Datums, ScaleFactorKeepsItsScaledCopyUntilItChanges) {
  Tdatums t;
  Tdatum* d = t.find("RGF93: France");
  ASSERT_NE(d, nullptr);
  d->param.a = 1;
  d->setfactor(0.9996);   // the same factor: nothing is recomputed
  EXPECT_DOUBLE_EQ(d->scaled.a, 6378137 * 0.9996);
  d->setfactor(1);
  EXPECT_DOUBLE_EQ(d->scaled.a, 1);
  t.setDefault(6377563.396, 299.3249646);
  EXPECT_DOUBLE_EQ(t.defaultDatum()->param.b, 6377563.396 * (1 - 1 / 299.3249646));
  EXPECT_DOUBLE_EQ(t.defaultDatum()->sfactor, 1);

  // a datum with no axes yet: the scaled copy keeps an eccentricity of 0, not a 0 / 0
  Tdatum bare;
  bare.setfactor(2);
  EXPECT_EQ(bare.scaled.e2, 0);
}

TEST(Helmert, ParameterStringsSwitchTheShiftOnAndOff) {
  TtoWGS84 w;
  EXPECT_FALSE(w.valid);
  struct Case {
    const char* def;
    bool valid, param3;
  } cases[] = {
      {"", false, false},
      {"0,0,0,0,0,0,0", false, false},
      {"100,-50,200", true, true},
      {"100,-50,200,0,0,0,0", true, true},
      {"100,-50,200,1,2,3", false, false},   // six numbers switch it off
      {"100,-50,200,1,2,3,", false, false},  // no text after rz: still six
      {"446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", true, false},
      {"1,2,3,0.5,0.5,0.5,0", true, false},
      // the zero sets count only as written, without blanks: these are seven numbers, and the
      // first moves positions from the local ellipsoid onto WGS 84 with no shift
      {"0, 0, 0, 0, 0, 0, 0", true, false},
      {"100,-50,200, 0,0,0,0", true, false},
  };
  for (const auto& c : cases) {
    TtoWGS84 t;
    t.loadTowgs(c.def, 6377563.396, 299.3249646);
    EXPECT_EQ(t.valid, c.valid) << c.def;
    if (c.valid) {
      EXPECT_EQ(t.param3, c.param3) << c.def;
    }
    double lo = -2, la = 53;
    t.transformDegrees(lo, la);
    if (!c.valid) {
      EXPECT_EQ(lo, -2) << c.def;
      EXPECT_EQ(la, 53) << c.def;
    } else {
      EXPECT_GT(std::fabs(lo + 2) + std::fabs(la - 53), 1e-6) << c.def;
    }
  }
  // translations only: the geocentric position moves by exactly the three numbers
  TtoWGS84 t;
  t.loadTowgs("100,-50,200", 6378137, 298.257223563);
  double x = 3e6, y = 1e6, z = 5e6, X = x, Y = y, Z = z;
  t.p.rx = t.p.ry = t.p.rz = t.p.ppm = 0;
  t.BursaWolf(X, Y, Z);
  EXPECT_DOUBLE_EQ(X - x, 100);
  EXPECT_DOUBLE_EQ(Y - y, -50);
  EXPECT_DOUBLE_EQ(Z - z, 200);
}

TEST(Helmert, ForwardAndFirstOrderReverseAgreeWithinMillimetres) {
  TtoWGS84 t;
  t.loadTowgs("446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", 6377563.396, 299.3249646);
  for (double la : {50.0, 54.0, 58.5})
    for (double lo : {-6.0, -2.0, 1.5}) {
      double x = lo, y = la;
      t.reverseTransformDegrees(x, y);
      t.transformDegrees(x, y);
      EXPECT_NEAR((x - lo) * d2r * 6.4e6 * std::cos(la * d2r), 0, 0.005);
      EXPECT_NEAR((y - la) * d2r * 6.4e6, 0, 0.005);
    }
}

// Geodetic and geocentric positions on an ellipsoid, both ways: the equator at the prime
// meridian lies at a, the pole at b, 90 degrees east on the y axis; a height adds along the
// normal; every position comes back.
TEST(Helmert, GeocentricPositionsOnTheEllipsoidBothWays) {
  TdatumParam p;
  ASSERT_TRUE(setAxes(p, 6378137, 298.257223563));
  const double pi = std::numbers::pi;
  struct Case {
    double lon, lat, h, x, y, z;
  } cases[] = {{0, 0, 0, p.a, 0, 0},
               {pi / 2, 0, 0, 0, p.a, 0},
               {0, pi / 2, 0, 0, 0, p.b},
               {0, 0, 100, p.a + 100, 0, 0},
               {pi, -pi / 2, 50, 0, 0, -p.b - 50}};
  for (const auto& c : cases) {
    double x, y, z;
    TtoWGS84::GeoToXYZ(c.lon, c.lat, c.h, x, y, z, p);
    EXPECT_NEAR(x, c.x, 1e-6) << c.lon << " " << c.lat;
    EXPECT_NEAR(y, c.y, 1e-6) << c.lon << " " << c.lat;
    EXPECT_NEAR(z, c.z, 1e-6) << c.lon << " " << c.lat;
  }
  for (double lat : {-1.2, 0.1, 0.9})
    for (double lon : {-2.5, 0.0, 0.3}) {
      double x, y, z, lo, la, h;
      TtoWGS84::GeoToXYZ(lon, lat, 250, x, y, z, p);
      TtoWGS84::XYZtoGeo(x, y, z, lo, la, h, p);
      EXPECT_NEAR(lo, lon, 1e-11);
      EXPECT_NEAR(la, lat, 1e-11);
      EXPECT_NEAR(h, 250, 1e-4);
    }
}
