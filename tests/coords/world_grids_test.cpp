// Letter grid references, the orthographic globe, the interrupted world projection, the US
// State Plane zones and MapInfo coordinate-system texts.
#include "coords/r_ll.h"
#include "coords/r_ll_conic.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_ortho.h"
#include "coords/r_ll_stateplane.h"
#include "coords/r_ll_tm.h"
#include "coords/r_ll_velmor.h"
#include "coords/r_ostn15_gridref.h"
#include "platform/p_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
// Multiplying by this turns degrees into radians and dividing turns radians back into degrees.
constexpr double rad = 3.14159265358979323846 / 180;

// great-circle angle in degrees between two points
double angularDistance(double lon1, double lat1, double lon2, double lat2) {
  // The spherical law of cosines. It loses accuracy for angles close to 0 or 180 degrees, while
  // the tests here compare it with angles near 90, where it is well conditioned.
  const double c = std::sin(lat1 * rad) * std::sin(lat2 * rad) +
                   std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::cos((lon2 - lon1) * rad);
  // Rounding can leave c a hair outside -1 to 1 for equal or opposite points, and acos would then
  // return NaN, which makes every comparison with a limit false.
  return std::acos(std::max(-1.0, std::min(1.0, c))) / rad;
}
}  // namespace

// ---------------------------------------------------------------- letter grid references

TEST(GridRef, WritesReferencesInEveryForm) {
  TukGridRef g;
  struct Case {
    double e, n;
    // The count covers both axes, half the digits each. For 412345, 156789 the offsets inside
    // square SU are 12345 and 56789; six figures keep 123 and 567, cut and not rounded, and the
    // dropped 45 and 89 go into the bracket. An odd count such as 5 gives an empty text.
    int32_t figures;
    // The first flag asks for the remainder in brackets, or at ten figures for a comma between the
    // halves; the second puts blanks between the parts. Ten figures keep one blank between the
    // halves even with both flags off.
    bool sub, spaces;
    const char* text;
  } cases[] = {
      {412345, 156789, 6, true, true, "SU 123 567  (45, 89)"},
      {412345, 156789, 6, false, false, "SU123567"},
      {412345, 156789, 6, false, true, "SU 123 567"},
      {412345, 156789, 10, true, true, "SU 12345, 56789"},
      {412345, 156789, 10, false, true, "SU 12345 56789"},
      {412345, 156789, 10, false, false, "SU12345 56789"},
      {412345, 156789, 4, true, true, "SU 1256  (345, 789)"},
      {412345, 156789, 8, false, false, "SU12345678"},
      {412345, 156789, 2, false, false, "SU15"},
      {412345, 156789, 2, true, true, ""},
      {412345, 156789, 0, true, true, "SU 123567"},
      {412345, 156789, 5, false, false, ""},
      {216600, 771200, 6, false, true, "NN 166 712"},
      {651000, 1120000, 4, false, false, "JR5120"},
      {499999.6, 0, 10, false, false, "SZ00000 00000"},
      // far off the grid the reduced values still give a reference
      {2.5e12 + 112345, 156789, 6, false, false, "TR123567"},
  };
  for (const auto& c : cases) EXPECT_EQ(g.OScoord(c.e, c.n, c.figures, c.sub, c.spaces), c.text) << c.text;
}

TEST(GridRef, ReadsReferencesAndRefusesWhatItCannot) {
  TukGridRef g;
  struct Case {
    const char* text;
    bool ok;
    // The position is the lower left corner of the square named, not its middle. For JN 1234567890
    // the J square starts at 500000, 1000000, N adds 200000 to each, and the digits add 12345 and
    // 67890, giving 712345, 1267890.
    double e, n;
    // The number of digits read, which tells the precision of the reference; letters alone are
    // accepted and leave it at -1.
    int32_t format;
  } cases[] = {
      {"SU 123 456", true, 412300, 145600, 6}, {"NN 166 712", true, 216600, 771200, 6},
      {"SU", true, 400000, 100000, -1},        {"TQ 30 80", true, 530000, 180000, 4},
      {"OV 5 5", true, 550000, 550000, 2},     {"JN 1234567890", true, 712345, 1267890, 10},
      {"su123456", false, 0, 0, -1},           {"XX1234", false, 0, 0, -1},
      {"SU12345", false, 0, 0, -1},            {"SU123456789012", false, 0, 0, -1},
      {"S", false, 0, 0, -1},                  {"", false, 0, 0, -1},
  };
  for (const auto& c : cases) {
    double e = -1, n = -1;
    // Put back before each row, so that the format of an earlier reference cannot pass for the
    // result of this one.
    g.lastFormat = -1;
    EXPECT_EQ(g.GridReftoXY(c.text, e, n), c.ok) << c.text;
    // For refused texts just the return value is checked; the zeros in those rows are fillers and
    // are not compared with e and n.
    if (!c.ok) continue;
    EXPECT_EQ(e, c.e) << c.text;
    EXPECT_EQ(n, c.n) << c.text;
    EXPECT_EQ(g.lastFormat, c.format) << c.text;
  }
}

TEST(GridRef, TileNamesAndBoxes) {
  TukGridRef g;
  // A 5 km tile is named by its 10 km tile and a quarter. The offsets 15000 and 55000 give the
  // digits 1 and 5 with 5000 left over on both axes, hence the NE quarter. A size with no naming
  // form, such as 2000, yields an empty name.
  EXPECT_EQ(g.getTileName(415000, 155000, 5000), "SU15NE");
  EXPECT_EQ(g.getTileName(415000, 155000, 1000), "SU1555");
  EXPECT_EQ(g.getTileName(415000, 155000, 10000), "SU15");
  EXPECT_EQ(g.getTileName(415000, 155000, 2000), "");
  struct Case {
    const char* name;
    // The box width follows from the form of the name: 100 km for letters alone, halved by a
    // compass quarter, down to 250 m for two quarter digits. In SU123413 the 1 moves up 500 m from
    // 412000, 134000 and the 3 then adds 250 to both, giving 412250, 134750.
    double x1, y1, w;
  } cases[] = {{"SU1234", 412000, 134000, 1000}, {"SU12NE", 415000, 125000, 5000}, {"SU", 400000, 100000, 100000},
               {"SU13", 410000, 130000, 10000},  {"SUNE", 450000, 150000, 50000},  {"SU1234NE", 412500, 134500, 500},
               {"SU12343", 412500, 134500, 500}, {"SU123413", 412250, 134750, 250}, {"41201340", 412000, 134000, 1000},
               {"su1234", 412000, 134000, 1000},
               // the tile reader sees six characters: a folder part and an extension are dropped there
               {"SU13.t", 410000, 130000, 10000}, {"a\\SU12", 410000, 120000, 1000}, {"a/SU12", 410000, 120000, 1000}};
  for (const auto& c : cases) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Unlike GridReftoXY, which refuses su123456, the tile reader takes lower-case letters as
    // well. The assertion stops the test at a refused name, since the box would then hold nothing
    // to compare.
    ASSERT_TRUE(g.getTileBox(c.name, x1, y1, x2, y2)) << c.name;
    EXPECT_EQ(x1, c.x1) << c.name;
    EXPECT_EQ(y1, c.y1) << c.name;
    EXPECT_EQ(x2 - x1, c.w) << c.name;
    EXPECT_EQ(y2 - y1, c.w) << c.name;
  }
  double x1, y1, x2, y2;
  EXPECT_FALSE(g.getTileBox("OV1234", x1, y1, x2, y2));   // the tile reader knows no O and J
  EXPECT_FALSE(g.getTileBox("SU123", x1, y1, x2, y2));
  EXPECT_FALSE(g.getTileBox("SU12341X", x1, y1, x2, y2));   // no 250 m square
  EXPECT_FALSE(g.getTileBox("", x1, y1, x2, y2));
  EXPECT_FALSE(g.getTileBox("S", x1, y1, x2, y2));
}

TEST(GridRef, SelectorMakesOneForTheNationalGrid) {
  TlatLong ll;
  ll.setcode(0);
  // Choosing code 0 is what creates the grid reference object, so it is asserted to exist before
  // it is used.
  ASSERT_NE(ll.gridRef, nullptr);
  EXPECT_EQ(ll.gridRef->OScoord(412345, 156789, 6, false, false), "SU123567");
}

// ---------------------------------------------------------------- orthographic globe

TEST(Ortho, AgreesWithTheSphericalOrthographicOfAProjectionLibrary) {
  // values of +proj=ortho +R=6378137 (through gdaltransform), held here
  struct Case {
    // The centre is given latitude first but the point longitude first, in the order getXY takes
    // it.
    double lat0, lon0, lon, lat, x, y;
  } cases[] = {
      {0, 0, -2, 54, -130837.33596329, 5160021.22545164},
      {0, 0, 10, 45, 783157.435643253, 4510023.92403682},
      {0, 0, -60, 10, -5439712.33978156, 1107551.86696002},
      {0, 0, 1, 54.5, 64640.2754562702, 5192540.30990262},
      {0, 0, -80, 80, -1090725.66544538, 6281238.76737403},
      {54, -2, 10, 45, 937686.699675041, -918027.906288435},
      {54, -2, -60, 10, -5326792.57817548, -2041850.39876754},
      {54, -2, 1, 54.5, 193842.072150238, 59765.555244497},
      {54, -2, -80, 80, -1083349.20135519, 3505724.75835045},
      {-33.5, 151, 120, 0, -3284983.40199259, 3017511.51311977},
      {-33.5, 151, 150, -30, -96400.6125717375, 388911.617794665},
  };
  Tortho o;
  for (const auto& c : cases) {
    o.setreflat(c.lat0);
    o.setreflong(c.lon0);
    double x = 0, y = 0;
    ASSERT_TRUE(o.getXY(c.lon, c.lat, x, y));
    EXPECT_FALSE(o.hidden);
    // In the first row the centre is 0, 0, so y is 6378137 * sin(54 degrees) = 5160021.2 and x is
    // 6378137 * cos(54 degrees) * sin(-2 degrees) = -130837.3. The projection treats the earth as
    // a sphere of that radius.
    EXPECT_NEAR(x, c.x, 0.001);
    EXPECT_NEAR(y, c.y, 0.001);
  }
  // a path centred on a point: the point is the origin and nothing is left hidden
  double x = 0, y = 0;
  o.getXY(-29, 33.5, x, y);   // the far side of the last centre
  EXPECT_TRUE(o.hidden);
  // Moves the centre to the given longitude and latitude and clears the hidden flag that the point
  // on the far side has just set.
  o.OrthoPath(-3, 55, 45);
  EXPECT_EQ(o.reflongitude(), -3);
  EXPECT_EQ(o.reflatitude(), 55);
  EXPECT_FALSE(o.hidden);
  ASSERT_TRUE(o.getXY(-3, 55, x, y));
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
}

TEST(Ortho, RandomPointsAgainstTheProjectionLibraryWhereInstalled) {
  // The shell's status is 0 only when the program is found on the path. Elsewhere the test is
  // reported as skipped, and the fixed values in the test above still cover the projection.
  if (std::system("command -v gdaltransform > /dev/null 2>&1") != 0) GTEST_SKIP() << "gdaltransform is not installed";
  // A fixed seed gives the same points on each run with a given standard library, so a failure can
  // be repeated.
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-90, 90);
  Tortho o;
  o.setreflat(54);
  o.setreflong(-2);
  std::string input;
  std::vector<std::pair<double, double>> points;
  while (points.size() < 200) {
    const double a = lon(rng), b = lat(rng);
    // Keeps to the near side of the globe and a degree clear of the rim, so that each point has a
    // position in both programs and the output stays in step with the points.
    if (angularDistance(-2, 54, a, b) > 89) continue;
    points.emplace_back(a, b);
    char line[80];
    // Twelve decimals of a degree are far finer than the millimetre compared below, so writing the
    // points as text adds no visible error. A line takes at most 35 characters of the buffer.
    std::snprintf(line, sizeof line, "%.12f %.12f\n", a, b);
    input += line;
  }
  const std::string in = ::testing::TempDir() + "/ortho_points.txt";
  FILE* f = std::fopen(in.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  // The sphere's radius and the centre must match those of o. The input is longitude then
  // latitude, and -output_xy leaves the height out, so each answer line has exactly the two
  // numbers read below.
  const std::string cmd = "gdaltransform -s_srs EPSG:4326 -t_srs '+proj=ortho +R=6378137 +lat_0=54 +lon_0=-2' -output_xy < " + in;
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (const auto& [a, b] : points) {
    double rx = 0, ry = 0;
    // Answers come back in the order the points were written, which is what pairs them; a short
    // read ends the test instead of comparing stale numbers.
    ASSERT_EQ(std::fscanf(p, "%lf %lf", &rx, &ry), 2);
    double x = 0, y = 0;
    o.getXY(a, b, x, y);
    EXPECT_NEAR(x, rx, 0.001);
    EXPECT_NEAR(y, ry, 0.001);
  }
  ::pclose(p);
}

TEST(Ortho, InverseUndoesTheProjectionUpToTheRim) {
  Tortho o;
  o.setreflat(54);
  o.setreflong(-2);
  // False origins other than 0 make the inverse prove that it takes them off again before it
  // unprojects.
  o.refeasting = 1000;
  o.refnorthing = -500;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-90, 90);
  int tested = 0;
  while (tested < 2000) {
    const double a = lon(rng), b = lat(rng);
    // Near the rim a small step on the map is a large one on the globe, and near a pole the
    // longitude is barely defined, so neither could meet the tolerances used here.
    if (angularDistance(-2, 54, a, b) > 89.9 || std::fabs(b) > 89.99) continue;
    double x = 0, y = 0, a2 = 0, b2 = 0;
    ASSERT_TRUE(o.getXY(a, b, x, y));
    ASSERT_TRUE(o.getLL(a2, b2, x, y));
    EXPECT_NEAR(b2, b, 1e-9);
    // The remainder folds whole turns away, so 180 and -180 count as the same meridian. Dividing
    // by the cosine allows for the narrowing of longitude: at 60 degrees the limit is 2e-9, and
    // the floor of 0.01 caps it at 1e-7.
    EXPECT_NEAR(std::remainder(a2 - a, 360.0), 0, 1e-9 / std::max(0.01, std::cos(b * rad)));
    ++tested;
  }
  // the centre and the rim
  double x = 0, y = 0, a = 0, b = 0;
  o.getXY(-2, 54, x, y);
  EXPECT_NEAR(x, 1000, 1e-9);
  EXPECT_NEAR(y, -500, 1e-9);
  // One earth radius from the false origin is exactly the rim, 90 degrees from the centre, and it
  // still has a position.
  ASSERT_TRUE(o.getLL(a, b, 1000 + 6378137, -500));
  EXPECT_NEAR(angularDistance(-2, 54, a, b), 90, 1e-6);
  // a rim point where the small circle's radius rounds below the point's height
  ASSERT_TRUE(o.getLL(a, b, 1000 + 6378137 * std::sin(70 * rad), -500 + 6378137 * std::cos(70 * rad)));
  EXPECT_NEAR(angularDistance(-2, 54, a, b), 90, 1e-6);
  // A centimetre outside the disc there is no point on the globe: the call returns false and sets
  // both results to 0 rather than leaving the earlier ones.
  EXPECT_FALSE(o.getLL(a, b, 1000 + 6378137.01, -500));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST(Ortho, FarSideRimCentreAndBearings) {
  Tortho o;
  double x = 0, y = 0;
  ASSERT_TRUE(o.getXY(90, 0, x, y));
  EXPECT_NEAR(x, 6378137, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  // The far side is not a failure. The call returns true, puts the point on the rim in its own
  // direction and reports the rest through hidden, so a caller has to look at both. Latitude 91,
  // further down, does return false.
  ASSERT_TRUE(o.getXY(120, 0, x, y));
  EXPECT_TRUE(o.hidden);
  EXPECT_NEAR(x, 6378137, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  o.getXY(0, 45, x, y);
  EXPECT_NEAR(y, 6378137 * std::sin(45 * rad), 1e-6);
  // The far side starts slightly beyond 90 degrees: 90.05 still counts as visible and 90.1 does
  // not, which keeps points on the rim itself from flickering through rounding.
  o.getXY(90.05, 0, x, y);
  EXPECT_FALSE(o.hidden);
  o.getXY(90.1, 0, x, y);
  EXPECT_TRUE(o.hidden);
  EXPECT_FALSE(o.getXY(0, 91, x, y));

  // Centre longitudes are brought into range by whole turns: 190 - 360 = -170 and -540 + 360 =
  // -180.
  o.setreflong(190);
  EXPECT_EQ(o.mapCentreLong, -170);
  o.setreflong(-540);
  EXPECT_EQ(o.mapCentreLong, -180);

  o.setreflong(0);
  EXPECT_NEAR(o.OrthoBearing(10, 0), 90, 1e-9);
  EXPECT_NEAR(o.OrthoBearing(-10, 0), 270, 1e-9);
  // With four arguments the first pair is the longitude and latitude to look from and the second
  // pair the point looked at; due north is 0. With two, the bearing is taken from the current
  // centre.
  EXPECT_NEAR(o.OrthoBearing(0, 0, 0, 10), 0, 1e-9);
  EXPECT_NEAR(o.OrthoBearing(720, 0, 10, 0), 90, 1e-9);   // longitudes brought into range
  // whole turns come off from the side the longitude lies on, and the centre stays at point 0
  for (auto [given, centre] : {std::pair{540.0, 180.0}, {-540.0, -180.0}, {190.0, -170.0}, {-900.0, -180.0}}) {
    // 540 loses one turn and stops at 180, while -900 gains two and stops at -180, so both ends of
    // the range can occur. The call is made for its effect on the centre, which stays where the
    // first pair put it.
    o.OrthoBearing(given, 0, 0, 0);
    EXPECT_EQ(o.reflongitude(), centre) << given;
  }

  double lon = 0, lat = 0;
  // OrthoBearing has left the centre at its last starting point, so both reference values are set
  // back before the perimeter is measured from 0, 0.
  o.setreflong(0);
  o.setreflat(0);
  o.OrthoPerimeter(lon, lat, 90);
  EXPECT_NEAR(lon, 90, 1e-9);
  EXPECT_NEAR(lat, 0, 1e-9);
  // beyond the disc the small circle has no radius and the point no position; the far-side
  // point lies on the rim all the same, and the centre is back where it was
  o.OrthoPerimeter(lon, lat, 45, 1.5);
  EXPECT_TRUE(std::isnan(lat));
  EXPECT_NEAR(angularDistance(180, 0, o.hiddenLong, o.hiddenLat), 90, 1e-6);
  EXPECT_EQ(o.mapCentreLong, 0);
  EXPECT_EQ(o.mapCentreLat, 0);
}

TEST(Ortho, GraticuleDrawsInsideTheBoxAndNothingForNoScope) {
  TDIBSection bm(200, 200);
  TCanvas dc(bm);
  dc.brush.color = clWhite;
  dc.fillRect(TRect{0, 0, 200, 200});
  dc.pen.color = clBlack;
  Tortho o;
  // The box comes first, then the latitude and longitude of the centre, then the scope in degrees.
  // A scope of 0 or below gives no lines at all, so the canvas must still be blank after both
  // calls.
  o.orthoGrid(dc, 0, 0, 200, 200, 54, -2, 0);
  o.orthoGrid(dc, 0, 0, 200, 200, 54, -2, -5);
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) dark += bm.pixel(x, y) != clWhite;
  EXPECT_EQ(dark, 0);
  o.orthoGrid(dc, 0, 0, 200, 200, 54, -2, 5);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) dark += bm.pixel(x, y) != clWhite;
  EXPECT_GT(dark, 200);
  // The picture is drawn with its own centre and a globe sized to the box; afterwards the object
  // has its radius in metres and its old centre again, so it can go on converting positions.
  EXPECT_EQ(o.ER, 6378137);
  EXPECT_EQ(o.mapCentreLat, 0);

  // a scope beyond a quarter turn sizes the globe by its own sine: 100 / sin 120 degrees, a rim
  // of 115 pixels, so lines reach past the circle the box's half width makes
  dc.fillRect(TRect{0, 0, 200, 200});
  o.orthoGrid(dc, 0, 0, 200, 200, 0, 0, 120);
  // Counts coloured pixels more than 103 from the middle, 3 beyond the circle of the half width.
  // The box reaches 100 pixels sideways but about 141 to its corners, so it is in the corners that
  // the larger rim of 115 shows.
  int outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (std::hypot(x - 100, y - 100) > 103) outside += bm.pixel(x, y) != clWhite;
  EXPECT_GT(outside, 0);

  // a scope whose sine is below 0 sizes the globe below 0: it is drawn, not refused
  dc.fillRect(TRect{0, 0, 200, 200});
  // The sine of 185 degrees is about -0.087, so the globe's size comes out near -1147 pixels. The
  // refusal rests on the scope itself, not on the sign of the size.
  o.orthoGrid(dc, 0, 0, 200, 200, 54, -2, 185);
  int drawn = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) drawn += bm.pixel(x, y) != clWhite;
  EXPECT_GT(drawn, 200);
  // a box of no width gives the globe no size: nothing
  dc.fillRect(TRect{0, 0, 200, 200});
  // Left and right are both 100, so the half width is 0. The canvas was painted white just before,
  // and dark restarts at 0 because it still holds the count from the first drawing.
  o.orthoGrid(dc, 100, 0, 100, 200, 54, -2, 5);
  dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) dark += bm.pixel(x, y) != clWhite;
  EXPECT_EQ(dark, 0);
}

TEST(Ortho, SelectorCodeAndDefinition) {
  TlatLong ll;
  ll.setdef("Orthographic,lat=54,long=-2,easting=100,northing=200");
  EXPECT_EQ(ll.projection(), 65);
  double x = 0, y = 0, lo = 0, la = 0;
  // The centre of the globe lands on the false origin itself, 100, 200.
  ASSERT_TRUE(ll.getXY(-2, 54, x, y));
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 200, 1e-9);
  // The selector takes x and y first and writes the position last, the reverse of Tortho::getLL.
  // Starting from grid values and projecting back checks both directions with the false origin in
  // place.
  ASSERT_TRUE(ll.getLL(100 + 50000, 200 + 30000, lo, la));
  ASSERT_TRUE(ll.getXY(lo, la, x, y));
  EXPECT_NEAR(x, 50100, 1e-6);
  EXPECT_NEAR(y, 30200, 1e-6);
  EXPECT_EQ(ll.getdef(), "Orthographic,lat=54,long=-2,easting=100,northing=200");
  TlatLong other;
  // Handing the parameter record to a second selector has to carry the code, the centre and the
  // false origin, since the text written from it must match in full.
  other.setP(ll.getP());
  EXPECT_EQ(other.getdef(), ll.getdef());
}

// ---------------------------------------------------------------- interrupted world projection

TEST(Velmor, BoundariesAndLobes) {
  Tvelmor v(0, 0);
  // The edge of the Antarctic cap is a latitude that depends on the longitude, and it jumps at 20
  // degrees: about -63.93 at 19 but -40 at 20. That is why -64 lies inside at 19 while -40.5 is
  // already inside at 21.
  EXPECT_NEAR(v.VelmorEdge(20), -40, 1e-12);
  EXPECT_NEAR(v.VelmorEdge(19), -63.93, 0.01);
  EXPECT_TRUE(v.InAntarctica(19, -64));
  EXPECT_TRUE(v.InAntarctica(21, -40.5));
  EXPECT_FALSE(v.InAntarctica(21, -39));
  // the cut meets itself at the equator within a hundredth of a degree
  EXPECT_NEAR(v.VelmorLeftedge(0), -148, 0.01);
  EXPECT_NEAR(v.VelmorLeftedge(-1e-9), -148, 1e-8);
  EXPECT_NEAR(v.VelmorLeftedge(1e-9), v.VelmorLeftedge(0), 1e-8);
  // The Pacific cut is a longitude that changes with latitude, and it is not folded at the date
  // line: -190 at latitude 52 means 170 east. From 67 northwards the values checked stay at -169.
  EXPECT_NEAR(v.VelmorLeftedge(52), -190, 1e-9);
  EXPECT_NEAR(v.VelmorLeftedge(67), -169, 1e-9);
  EXPECT_NEAR(v.VelmorLeftedge(80), -169, 1e-9);
  double x = 1, y = 1;
  v.getXY(20, 15, x, y);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  // The meridian of 20 degrees is the straight middle line of the map, so x is 0 along it at each
  // of these latitudes.
  for (double lat : {-35.0, -10.0, 0.0, 30.0, 60.0, 85.0}) {
    v.getXY(20, lat, x, y);
    EXPECT_NEAR(x, 0, 1e-6) << lat;
  }
  // Longitudes -28 and 70 separate the lobes here: -30 falls in lobe 0, 0 in lobe 1 and 100 in
  // lobe 3. Lobe 4 is the Antarctic cap and goes by latitude as well.
  EXPECT_EQ(v.inZone(-30, 10), 0);
  EXPECT_EQ(v.inZone(0, 10), 1);
  EXPECT_EQ(v.inZone(100, 10), 3);
  EXPECT_EQ(v.inZone(-175, 10), 3);   // west of the Pacific cut: Asia's lobe
  EXPECT_EQ(v.inZone(0, -70), 4);
}

TEST(Velmor, InverseUndoesTheProjectionInEveryLobeAndTheCap) {
  Tvelmor v(0, 0);
  std::mt19937 rng(3008);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-89.5, 89.5);
  // One count for each lobe and one for the cap, so the end of the test can show that the random
  // points reached all of them.
  int counts[5] = {0, 0, 0, 0, 0};
  int tested = 0;
  while (tested < 5000) {
    double a = lon(rng);
    const double b = lat(rng);
    // The valid longitudes run from the cut to the cut plus 360. At latitude 52 that is -190 to
    // 170, so a longitude of 175 becomes -185 and one of 100 stays as it is.
    const double edge = v.VelmorLeftedge(b);
    // the longitude as the map draws it, between the two sides of the Pacific cut
    if (a < edge) a += 360;
    else if (a > edge + 360) a -= 360;
    // a hair's breadth from a cut the sides may swap
    if (std::fabs(a - edge) < 1e-6 || std::fabs(a - edge - 360) < 1e-6 || std::fabs(a + 28) < 1e-6 ||
        std::fabs(a - 70) < 1e-6)
      continue;
    double x = 0, y = 0, lo = 0, la = 0;
    v.getXY(a, b, x, y);
    ASSERT_TRUE(v.getLL(lo, la, x, y)) << a << " " << b;
    // This inverse returns radians while getXY takes degrees, so the result is divided by rad and
    // then brought between the two sides of the cut like the input.
    double back = lo / rad;
    if (back < edge) back += 360;
    else if (back > edge + 360) back -= 360;
    // The longitude is checked by projecting it again and measuring the distance on the map, under
    // a millimetre, because close to a pole a tiny shift there can be a large change in degrees.
    double x2 = 0, y2 = 0;
    v.getXY(back, la / rad, x2, y2);
    EXPECT_LT(std::hypot(x2 - x, y2 - y), 0.001) << a << " " << b;
    EXPECT_NEAR(la / rad, b, 1e-7) << a << " " << b;
    // Points with inNorth set are counted under 2 whatever lobe number inZone gives them; the cap
    // is tested first and keeps 4.
    ++counts[v.inZone(a, b) == 4 ? 4 : v.inNorth ? 2 : v.inZone(a, b)];
    ++tested;
  }
  for (int zone : {0, 1, 2, 3, 4}) EXPECT_GT(counts[zone], 50) << zone;
  double lo = 0, la = 0;
  // by is the height of the map's top, where the North Pole lies; a kilometre above it there is
  // nothing to invert.
  EXPECT_FALSE(v.getLL(lo, la, 0, v.by + 1000));   // beyond the North Pole
}

TEST(Velmor, LinesAreCutAtTheCutsAndTheOutlineCloses) {
  Tvelmor v(0, 0);
  // The line crosses the cut at -28, so it becomes two parts, each made of its own end and a
  // crossing point.
  v.processLine(Txyvalues{{-30, 0}, {-20, 0}});
  ASSERT_EQ(v.results.size(), 2u);
  EXPECT_EQ(v.results[0].size(), 2u);
  EXPECT_EQ(v.results[1].size(), 2u);
  // along a parallel into the Antarctic cap the crossing divides by nothing: the part ends there
  // without crossing points
  v.processLine(Txyvalues{{10, -45}, {30, -45}});
  // Again 2 and not 4: each call to processLine replaces the parts of the line before.
  ASSERT_EQ(v.results.size(), 2u);
  EXPECT_EQ(v.results[0].size(), 1u);
  EXPECT_EQ(v.results[1].size(), 1u);
  // across the Pacific cut from an end of no number the crossing has no position: a failed
  // crossing, which starts a new part
  v.processLine(Txyvalues{{std::numeric_limits<double>::quiet_NaN(), 0}, {-100, 0}});
  ASSERT_EQ(v.results.size(), 2u);
  EXPECT_EQ(v.results[0].size(), 1u);
  EXPECT_EQ(v.results[1].size(), 1u);
  v.VelmorSea();
  ASSERT_EQ(v.results.size(), 1u);
  EXPECT_GT(v.results[0].size(), 500u);
  EXPECT_TRUE(v.started);
  EXPECT_LT(v.minx, v.maxx);
  EXPECT_LT(v.miny, v.maxy);
  // The size and bounds checks above would not reveal a single point without a number, since
  // comparisons with NaN are false and it could slip past the limits.
  for (const auto& p : v.results[0]) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Velmor, SelectorConvertsInDegrees) {
  TlatLong ll;
  ll.setcode(3008);
  EXPECT_EQ(ll.epsgCode, -1);   // the code leaves the EPSG number as it was
  double x = 0, y = 0, lo = 0, la = 0;
  for (auto [a, b] : {std::pair{-100.0, 40.0}, {10.0, -20.0}, {140.0, -25.0}, {-175.0, 10.0}, {0.0, -75.0}}) {
    ASSERT_TRUE(ll.getXY(a, b, x, y));
    // The selector returns degrees, although Tvelmor's own inverse gives radians. The point at
    // -175 lies west of the Pacific cut, in Asia's lobe, and still has to come back as -175 and
    // not as 185.
    ASSERT_TRUE(ll.getLL(x, y, lo, la)) << a << " " << b;
    EXPECT_NEAR(lo, a, 1e-7);
    EXPECT_NEAR(la, b, 1e-7);
  }
}

// ---------------------------------------------------------------- State Plane zones

namespace {
struct ZoneCase {
  // The index is the row in the zone table and is what selects the zone; the EPSG number just
  // labels a failure. Different rows can share one number, as 87 to 89 do with 32100, and the list
  // goes from 105 straight to 107.
  int index, epsg;
  double lon, lat, x, y;
};
// one point per zone, converted from NAD83 by a projection library (gdaltransform
// -s_srs EPSG:4269 -t_srs EPSG:<zone>), held here
const ZoneCase zoneCases[] = {
    {0, 26929, -85.3333333333, 31.5000000000, 247499.536619516, 110973.335526592},
    {1, 26930, -87.0000000000, 31.0000000000, 647749.234420616, 110960.842279907},
    {2, 26932, -141.5000000000, 55.0000000000, 531993.726347221, 111417.507279188},
    {3, 26933, -145.5000000000, 55.0000000000, 531993.726347221, 111417.507279188},
    {4, 26934, -149.5000000000, 55.0000000000, 531993.726347221, 111417.507279188},
    {5, 26935, -153.5000000000, 55.0000000000, 531993.726347222, 111417.507279188},
    {6, 26936, -157.5000000000, 55.0000000000, 531993.726347221, 111417.507279188},
    {7, 26937, -161.5000000000, 55.0000000000, 531993.726347221, 111417.507279188},
    {8, 26938, -165.5000000000, 55.0000000000, 531993.726347221, 111417.507279188},
    {9, 26939, -169.5000000000, 55.0000000000, 531993.726347222, 111417.507279188},
    {10, 26948, -109.6666666667, 32.0000000000, 260602.111193094, 110976.258277961},
    {11, 26949, -111.4166666667, 32.0000000000, 260602.111193094, 110976.258277961},
    {12, 26950, -113.2500000000, 32.0000000000, 260603.686074991, 110979.957819547},
    {13, 26957, -74.9166666667, 39.0000000000, 243313.101032825, 111124.346964108},
    {14, 26958, -80.5000000000, 25.3333333333, 250335.461828327, 110857.890843079},
    {15, 26959, -81.5000000000, 25.3333333333, 250335.461828327, 110857.890843079},
    {16, 26966, -81.6666666667, 31.0000000000, 247747.64268609, 110957.143375542},
    {17, 26967, -83.6666666667, 31.0000000000, 747747.64268609, 110957.143375542},
    {18, 26961, -155.0000000000, 19.8333333333, 552377.161461773, 110769.95745353},
    {19, 26962, -156.1666666667, 21.3333333333, 551867.665839633, 110793.532812737},
    {20, 26963, -157.5000000000, 22.1666666667, 551570.482070275, 110809.617430941},
    {21, 26964, -159.0000000000, 22.8333333333, 551323.931999647, 110820.613822757},
    {22, 26965, -159.6666666667, 22.6666666667, 551386.734320302, 110818.95687637},
    {23, 26968, -111.6666666667, 42.6666666667, 240988.066320408, 111191.887885815},
    {24, 26969, -113.5000000000, 42.6666666667, 540988.066323113, 111191.887885831},
    {25, 26970, -115.2500000000, 42.6666666667, 840987.491025322, 111190.327225544},
    {26, 26971, -87.8333333333, 37.6666666667, 344113.306172832, 111095.622053099},
    {27, 26972, -89.6666666667, 37.6666666667, 744111.814085299, 111091.864371901},
    {28, 26973, -85.1666666667, 38.5000000000, 143615.055148408, 361111.254192777},
    {29, 26974, -86.5833333333, 38.5000000000, 943615.055154217, 361111.254192809},
    {30, 26983, -68.0000000000, 44.6666666667, 339647.372110643, 111225.999328348},
    {31, 26984, -69.6666666667, 43.8333333333, 940213.867988529, 111217.054921782},
    {32, 26994, -88.3333333333, 30.5000000000, 347997.36128993, 110953.208636564},
    {33, 26995, -89.8333333333, 30.5000000000, 747997.36128993, 110953.208636564},
    {34, 26996, -90.0000000000, 36.8333333333, 294599.973324449, 111074.467428778},
    {35, 26997, -92.0000000000, 36.8333333333, 544599.973324448, 111074.467428778},
    {36, 26998, -94.0000000000, 37.1666666667, 894406.04939932, 111081.944288304},
    {37, 32107, -115.0833333333, 35.7500000000, 245219.36276892, 8111049.35286487},
    {38, 32108, -116.1666666667, 35.7500000000, 545219.362762951, 6111049.35286484},
    {39, 32109, -118.0833333333, 35.7500000000, 845219.36276892, 4111049.35286487},
    {40, 32110, -71.1666666667, 43.5000000000, 340437.019068233, 111210.490083118},
    {41, 32111, -74.0000000000, 39.8333333333, 192796.371465782, 111130.368951058},
    {42, 32112, -103.8333333333, 32.0000000000, 212242.540720314, 110977.267264053},
    {43, 32113, -105.7500000000, 32.0000000000, 547242.111196212, 110976.258277975},
    {44, 32114, -107.3333333333, 32.0000000000, 877242.898662342, 110978.10810427},
    {45, 32115, -74.0000000000, 39.8333333333, 192796.371465782, 111130.368951058},
    {46, 32116, -76.0833333333, 41.0000000000, 292065.038802822, 111157.737534438},
    {47, 32117, -78.0833333333, 41.0000000000, 392065.038802821, 111157.737534438},
    {48, 32130, -71.0000000000, 42.0833333333, 141371.083759049, 111185.494119847},
    {49, 32145, -72.0000000000, 43.5000000000, 540436.922787175, 111210.22528213},
    {50, 32155, -104.6666666667, 41.5000000000, 241745.540765052, 111167.668590106},
    {51, 32156, -106.8333333333, 41.5000000000, 441745.540770562, 211167.668590138},
    {52, 32157, -108.2500000000, 41.5000000000, 641745.540767807, 111167.668590122},
    {53, 32158, -109.5833333333, 41.5000000000, 841745.540770561, 211167.668590138},
    {54, 26940, -175.5000000000, 52.0000000000, 1034337.14706516, 111391.61176096},
    {55, 26951, -91.5000000000, 35.3333333333, 445455.536970052, 111056.685111057},
    {56, 26952, -91.5000000000, 33.6666666667, 446369.022513184, 511025.638563496},
    {57, 26941, -121.5000000000, 40.3333333333, 2042485.50360821, 611159.158107601},
    {58, 26942, -121.5000000000, 38.6666666667, 2043512.91050611, 611125.383938759},
    {59, 26943, -120.0000000000, 37.5000000000, 2044209.80273921, 611098.742707758},
    {60, 26944, -118.5000000000, 36.3333333333, 2044889.08231662, 611078.121854321},
    {61, 26945, -117.5000000000, 34.5000000000, 2045916.66377156, 611038.807106999},
    {62, 26946, -115.7500000000, 33.1666666667, 2046636.43728489, 611014.146298147},
    {63, 26945, -117.5000000000, 34.5000000000, 2045916.66377156, 611038.807106999},
    {64, 26953, -105.0000000000, 40.3333333333, 956888.40632686, 415951.360460119},
    {65, 26954, -105.0000000000, 38.8333333333, 957813.929900297, 415927.037368234},
    {66, 26955, -105.0000000000, 37.6666666667, 958513.662884763, 415902.252986371},
    {67, 26956, -72.2500000000, 41.8333333333, 346333.546783208, 263581.028926678},
    {68, 26960, -84.0000000000, 30.0000000000, 648240.702124776, 110952.987058922},
    {69, 26975, -93.0000000000, 42.5000000000, 1541097.19607365, 1111197.6285984},
    {70, 26976, -93.0000000000, 41.0000000000, 542065.446225806, 111169.065475423},
    {71, 26977, -97.5000000000, 39.3333333333, 443107.205727861, 111130.849296284},
    {72, 26978, -98.0000000000, 37.6666666667, 444111.648374348, 511102.794213043},
    {73, 2205, -83.7500000000, 38.5000000000, 543614.522019356, 111115.718581563},
    {74, 26980, -85.2500000000, 37.3333333333, 544308.1769147, 611091.323533312},
    {75, 26981, -92.0000000000, 31.5000000000, 1047498.1966034, 110985.09065759},
    {76, 26982, -90.8333333333, 29.5000000000, 1048481.22857193, 110951.476360804},
    {77, 32199, -90.8333333333, 26.5000000000, 1049841.56496294, 110893.245642964},
    {78, 26985, -76.5000000000, 38.6666666667, 443513.580424567, 111123.065939994},
    {79, 26986, -71.0000000000, 42.0000000000, 241423.927772623, 861190.695315928},
    {80, 26987, -70.0000000000, 42.0000000000, 541427.48603953, 111184.556915668},
    {81, 26988, -86.5000000000, 45.7833333333, 8038879.9950752, 111267.352524433},
    {82, 26989, -83.8666666667, 44.3166666667, 6039887.81977688, 111244.562131016},
    {83, 26990, -83.8666666667, 42.5000000000, 4041096.35965701, 111199.498612874},
    {84, 26991, -92.6000000000, 47.5000000000, 837668.502020779, 211294.965763658},
    {85, 26992, -93.7500000000, 46.0000000000, 838729.030321537, 211268.213445561},
    {86, 26993, -93.5000000000, 44.0000000000, 840101.246410824, 211234.669223936},
    {87, 32100, -109.0000000000, 45.2500000000, 639245.805261741, 111271.201489929},
    {88, 32100, -109.0000000000, 45.2500000000, 639245.805261741, 111271.201489929},
    {89, 32100, -109.0000000000, 45.2500000000, 639245.805261741, 111271.201489929},
    {90, 32104, -99.5000000000, 40.8333333333, 542161.631471252, 111149.453526903},
    {91, 32104, -99.5000000000, 40.8333333333, 542161.631471252, 111149.453526903},
    {92, 32118, -73.5000000000, 41.1666666667, 341961.643593104, 111168.632722767},
    {93, 32119, -78.5000000000, 34.7500000000, 655379.411701577, 111046.267754804},
    {94, 32120, -100.0000000000, 48.0000000000, 637310.061295316, 111301.73686751},
    {95, 32121, -100.0000000000, 46.6666666667, 638261.307493651, 111278.099495019},
    {96, 32122, -82.0000000000, 40.6666666667, 642277.036008659, 111167.272073395},
    {97, 32123, -82.0000000000, 39.0000000000, 643311.17341195, 111133.263501014},
    {98, 32124, -97.5000000000, 36.0000000000, 645079.375096623, 111068.655398433},
    {99, 32125, -97.5000000000, 34.3333333333, 646008.48479464, 111037.075702114},
    {100, 32126, -120.0000000000, 44.6666666667, 2539648.41007732, 111244.692376837},
    {101, 32127, -120.0000000000, 42.6666666667, 1540987.17957533, 111205.383313483},
    {102, 32128, -77.2500000000, 41.1666666667, 641959.801961707, 111174.648217173},
    {103, 32129, -77.2500000000, 40.3333333333, 642486.733014091, 111155.006791796},
    {104, 32161, -65.9333333333, 18.8333333333, 252700.687973667, 310757.087944091},
    {105, 32161, -65.9333333333, 18.8333333333, 252700.687973667, 310757.087944091},
    {107, 32133, -80.5000000000, 32.8333333333, 656409.362897693, 111014.254941524},
    {108, 32133, -80.5000000000, 32.8333333333, 656409.362897693, 111014.254941524},
    {109, 32134, -99.5000000000, 44.8333333333, 639535.16815943, 111244.11918842},
    {110, 32135, -99.8333333333, 43.3333333333, 640545.877516982, 111212.924457789},
    {111, 32136, -85.5000000000, 35.3333333333, 645457.392435304, 111066.09259428},
    {112, 32137, -101.0000000000, 35.0000000000, 245641.028774941, 1111052.48979085},
    {113, 32138, -98.0000000000, 32.6666666667, 646896.420278611, 2111001.7255527},
    {114, 32139, -99.8333333333, 30.6666666667, 747912.409582549, 3110962.89738093},
    {115, 32140, -98.5000000000, 28.8333333333, 648792.435716318, 4110932.18213375},
    {116, 32141, -98.0000000000, 26.6666666667, 349768.408729248, 5110890.54797605},
    {117, 32142, -111.0000000000, 41.3333333333, 541852.949265764, 1111170.63407377},
    {118, 32143, -111.0000000000, 39.3333333333, 543106.295517885, 2111139.75968653},
    {119, 32144, -111.0000000000, 37.6666666667, 544111.999285987, 3111101.08780473},
    {120, 32146, -78.0000000000, 38.6666666667, 3543513.24681875, 2111117.21582895},
    {121, 32147, -78.0000000000, 37.3333333333, 3544308.18441968, 1111091.9909814},
    {122, 32148, -120.3333333333, 48.0000000000, 537310.338322683, 111303.182844246},
    {123, 32149, -120.0000000000, 46.3333333333, 538495.233551272, 111271.459766652},
    {124, 32150, -79.0000000000, 39.5000000000, 643004.04242673, 111136.55036912},
    {125, 32151, -80.5000000000, 38.0000000000, 643912.980055189, 111106.497687539},
    {126, 32152, -89.5000000000, 46.1666666667, 638612.828490026, 111265.88516695},
    {127, 32153, -89.5000000000, 44.8333333333, 639534.959219003, 111240.225262132},
    {128, 32154, -89.5000000000, 43.0000000000, 640768.483407379, 111212.748340454},
};
}  // namespace

TEST(StatePlane, TableRowsAndSelection) {
  TstatePlane sp;
  EXPECT_EQ(sp.count(), 129);
  auto stateName = [&](int i) {
    const std::string& row = (*sp.usList)[i];
    // A row reads name=data, so the part before the equals sign is the state's name; several rows
    // may carry the same name, one for each zone.
    return row.substr(0, row.find('='));
  };
  int fired = 0;
  sp.onSelect = [&](TObject*) { ++fired; };
  ASSERT_TRUE(sp.setIndex(0));
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(sp.isTransverse);
  // The meridian is 85 degrees 50 minutes west, about -85.8333. The minutes have to be subtracted
  // because the degrees are negative.
  EXPECT_NEAR(sp.reflong, -85 - 50.0 / 60, 1e-12);
  EXPECT_NEAR(sp.reflat, 30.5, 1e-12);
  EXPECT_NEAR(sp.scaling, 0.99996, 1e-12);
  EXPECT_EQ(sp.refeasting, 200000);
  EXPECT_EQ(stateName(0), "Alabama");
  EXPECT_EQ(stateName(128), "Wisconsin");
  for (int i = 0; i < sp.count(); ++i) {
    sp.setIndex(i);
    // The name alone does not tell the Hawaiian zones apart, so the meridian picks out those west
    // of 160 west, which have the scale factor 1 where others are reduced.
    if (stateName(i) == "Hawaii" && sp.reflong < -160) { EXPECT_EQ(sp.scaling, 1); }
    if (stateName(i) == "Samoa") {
      // Both standard parallels are the same, 14 degrees 16 minutes south, about -14.2667, so the
      // cone touches the ellipsoid along a single parallel.
      EXPECT_NEAR(sp.parallel1, -(14 + 16.0 / 60), 1e-12);
      EXPECT_NEAR(sp.parallel2, -(14 + 16.0 / 60), 1e-12);
    }
    // Alaska has transverse Mercator zones and a conic one; the parallels are meaningful for the
    // conic zone alone, so the others are passed over.
    if (stateName(i) == "Alaska" && !sp.isTransverse) {
      EXPECT_NEAR(sp.parallel2, 53 + 50.0 / 60, 1e-12);
      EXPECT_NEAR(sp.parallel1, 51 + 50.0 / 60, 1e-12);
      EXPECT_EQ(sp.reflat, 51);
    }
  }
  // The loop above has fired the event for each zone, so counting starts again here. Just the
  // choice of zone 5 may add to it.
  fired = 0;
  sp.setIndex(5);
  EXPECT_FALSE(sp.setIndex(129));   // past the table: nothing selected
  EXPECT_EQ(sp.index(), 5);
  // The two refusals differ: an index past the table leaves zone 5 selected, whereas -1 clears the
  // selection. Both return false and neither fires the event.
  EXPECT_FALSE(sp.setIndex(-1));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sp.index(), -1);
}

TEST(StatePlane, EveryZoneAgreesWithTheEpsgDefinition) {
  TlatLong ll;
  // a zone selects a code and nothing more: an EPSG number read before it stays
  ll.setdef("epsg,29903");
  ASSERT_TRUE(ll.StatePlane().setIndex(zoneCases[0].index));
  EXPECT_EQ(ll.epsgCode, 29903);
  // Clears the definition before the table is run, so the zones are not converted with a system
  // left over from the EPSG text.
  ll.setdef("");
  for (const auto& c : zoneCases) {
    // Selecting the zone through the selector's own StatePlane object also makes it the selector's
    // current system, so the conversions below need no setcode.
    ASSERT_TRUE(ll.StatePlane().setIndex(c.index));
    double x = 0, y = 0;
    ASSERT_TRUE(ll.getXY(c.lon, c.lat, x, y)) << c.index;
    // Colorado North keeps its stored false origin of whole centimetres (914401.83, 304800.61
    // against 914401.8289, 304800.6096): 1.1 mm east, 0.4 mm north
    const double tolerance = c.index == 64 ? 0.0015 : 0.001;
    EXPECT_NEAR(x, c.x, tolerance) << c.index << " EPSG " << c.epsg;
    EXPECT_NEAR(y, c.y, tolerance) << c.index << " EPSG " << c.epsg;
    double lo = 0, la = 0;
    // Feeds in the computed x and y, not the reference ones, so the inverse is measured on its own
    // and not through the differences allowed above.
    ASSERT_TRUE(ll.getLL(x, y, lo, la));
    EXPECT_NEAR(lo, c.lon, 1e-7);   // the transverse Mercator inverse holds to a centimetre
    EXPECT_NEAR(la, c.lat, 1e-7);
  }
}

// ---------------------------------------------------------------- MapInfo texts

TEST(MapInfo, WritesTheClausesAProjectionLibraryWrites) {
  // as ogr2ogr writes them into ".mif" files for EPSG 27700, 32630 and 32730
  struct Case {
    int32_t code;
    const char* written;
  } cases[] = {{0, "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, -100000"},
               {30, "CoordSys Earth Projection 8, 104, \"m\", -3, 0, 0.9996, 500000, 0"},
               {230, "CoordSys Earth Projection 8, 104, \"m\", -3, 0, 0.9996, 500000, 10000000"}};
  // Splits a clause at its commas and drops the blanks, because the two writers space their texts
  // differently. The heading becomes one field, such as CoordSysEarthProjection8.
  auto fieldsOf = [](std::string s) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
      if (ch == ',') {
        out.push_back(cur);
        cur.clear();
      } else if (ch != ' ') {
        cur += ch;
      }
    }
    // The last field has no comma after it, so it is added once the loop is done.
    out.push_back(cur);
    return out;
  };
  TlatLong ll;
  for (const auto& c : cases) {
    ll.setcode(c.code);
    const std::string mine = ll.getMIF();
    const auto a = fieldsOf(mine), b = fieldsOf(c.written);
    ASSERT_EQ(a.size(), b.size()) << mine;
    for (size_t i = 0; i < a.size(); ++i) {
      // The first three fields, heading with projection number, datum and unit, must match as
      // text. From the fourth on they are numbers, compared by value so that a different way of
      // writing the same number does not count.
      if (i >= 3) {
        EXPECT_DOUBLE_EQ(std::strtod(a[i].c_str(), nullptr), std::strtod(b[i].c_str(), nullptr)) << i;
      } else {
        EXPECT_EQ(a[i], b[i]) << i;
      }
    }
    // the published form reads back to the same code, blanks after the commas and all
    TlatLong back;
    // Starts from a code that none of the three clauses stands for, so a reader that changed
    // nothing would be noticed.
    back.setcode(99);
    ASSERT_TRUE(back.setMIF(c.written)) << c.written;
    EXPECT_EQ(back.projection(), c.code);
  }
}

TEST(MapInfo, RoundTripsOfEveryKindOfCode) {
  TlatLong ll;
  for (int32_t code : {0, 66, 67, 99, 101, 30, 230, 350, 358, 450, 447}) {
    ll.setcode(code);
    const std::string text = ll.getMIF();
    TlatLong back;
    // The reader starts at 101, so an ignored clause shows up for each code in the list but 101
    // itself. Codes 350 and 450 have the same zone and differ in their datum, which the clause has
    // to preserve.
    back.setcode(101);
    ASSERT_TRUE(back.setMIF(text)) << text;
    EXPECT_EQ(back.projection(), code) << text;
  }
  // an Australian clause is read as the transverse Mercator it describes before its grid is
  // chosen: the transverse Mercator keeps the clause's numbers
  {
    TlatLong aus;
    aus.setcode(450);
    TlatLong back;
    ASSERT_TRUE(back.setMIF(aus.getMIF()));
    EXPECT_EQ(back.projection(), 450);
    back.setcode(61);
    EXPECT_EQ(back.definition().rfind("Transverse Mercator,lat=0,long=117,easting=500000,northing=10000000,scaling=0.9996", 0), 0u)
        << back.definition();
  }
  ll.setcode(450);
  // Zone 50 has its meridian at 50 * 6 - 183 = 117, and zone 58, checked next, at 165. The commas
  // on both sides keep the number from matching part of another.
  EXPECT_NE(ll.getMIF().find(",117,"), std::string::npos);
  ll.setcode(358);
  EXPECT_NE(ll.getMIF().find(",165,"), std::string::npos);
  // without the prefix, in any case
  TlatLong back;
  ASSERT_TRUE(back.setMIF("NonEarth Units \"m\""));
  EXPECT_EQ(back.projection(), 99);
  ASSERT_TRUE(back.setMIF("earth projection 1,104"));
  EXPECT_EQ(back.projection(), 101);
}

TEST(MapInfo, FrenchGridsAndLambert93) {
  // Lambert-93 has no clause of its own: it is written as plain XY and reads back as such
  {
    TlatLong ll;
    ll.setcode(500);
    EXPECT_EQ(ll.getMIF(), "CoordSys NonEarth Units \"m\"");
    TlatLong back;
    back.setcode(101);
    ASSERT_TRUE(back.setMIF(ll.getMIF()));
    EXPECT_EQ(back.projection(), 99);
  }
  // the conic zones are written as their conics on the GRS 80 number, and a conic clause is
  // read as a free Lambert conic with the clause's numbers
  struct Case {
    int32_t code;
    // After the unit come the meridian, the origin's latitude, the two standard parallels and the
    // false origin. For zone 42 the parallels are 42 - 0.75 and 42 + 0.75, and the northing is (42
    // - 41) * 1000000 + 200000.
    const char* written;
  } cases[] = {{542, "CoordSys Earth Projection 3,33,\"m\",3,42,41.25,42.75,1700000,1200000"},
               {546, "CoordSys Earth Projection 3,33,\"m\",3,46,45.25,46.75,1700000,5200000"},
               {550, "CoordSys Earth Projection 3,33,\"m\",3,50,49.25,50.75,1700000,9200000"}};
  for (const Case& c : cases) {
    TlatLong ll;
    ll.setcode(c.code);
    EXPECT_EQ(ll.getMIF(), c.written);
    TlatLong back;
    back.setcode(99);
    ASSERT_TRUE(back.setMIF(c.written)) << c.written;
    EXPECT_EQ(back.projection(), 62) << c.written;
    std::string again = c.written;
    // The free conic writes the word with a small p where the French zone writes a capital, so the
    // expected text is adjusted in that one place; 10 is the length of the word.
    again.replace(again.find("Projection"), 10, "projection");
    EXPECT_EQ(back.getMIF(), again);
  }
}

TEST(MapInfo, TransverseAndConicParametersAndRefusedDatums) {
  TlatLong ll;
  ASSERT_TRUE(ll.setMIF("CoordSys Earth Projection 8, 104, \"m\", 9, 0, 0.9996, 500000, 0"));
  // A meridian of 9 degrees is that of zone (9 + 183) / 6 = 32, and the origin, scale and false
  // origin are those of UTM, so the clause becomes code 32. With 9.5 and other numbers, below, it
  // stays a free transverse Mercator.
  EXPECT_EQ(ll.projection(), 32);
  ASSERT_TRUE(ll.setMIF("CoordSys Earth Projection 8, 104, \"m\", 9.5, 1, 0.9999, 100000, 200000"));
  EXPECT_EQ(ll.projection(), 61);
  // Passing the clause through a second selector shows that the written numbers carry the whole
  // projection: both must put the same point at the same place.
  TlatLong copy;
  ASSERT_TRUE(copy.setMIF(ll.getMIF()));
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(ll.getXY(10, 50, x1, y1));
  ASSERT_TRUE(copy.getXY(10, 50, x2, y2));
  EXPECT_NEAR(x1, x2, 1e-6);
  EXPECT_NEAR(y1, y2, 1e-6);

  ASSERT_TRUE(ll.setMIF("CoordSys Earth Projection 3, 104, \"m\", -100, 40, 33, 45, 500000, 0"));
  EXPECT_EQ(ll.projection(), 62);
  ASSERT_TRUE(copy.setMIF(ll.getMIF()));
  ASSERT_TRUE(ll.getXY(-95, 42, x1, y1));
  ASSERT_TRUE(copy.getXY(-95, 42, x2, y2));
  EXPECT_NEAR(x1, x2, 1e-6);
  EXPECT_NEAR(y1, y2, 1e-6);

  // a datum without a MapInfo number is written as 0, never as another datum's number
  TlatLong england;
  england.setdef("Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,scaling=0.9996,"
                 "datum=\"ORD SURV OF GREAT BRITAIN 36: England\"");
  EXPECT_EQ(england.getMIF().rfind("CoordSys Earth projection 8,0,", 0), 0u) << england.getMIF();

  // a UTM-shaped clause whose meridian is no UTM zone stays a free transverse Mercator
  for (const char* clause : {"CoordSys Earth Projection 8, 104, \"m\", -183, 0, 0.9996, 500000, 0",
                             "CoordSys Earth Projection 8, 104, \"m\", -189, 0, 0.9996, 500000, 10000000"}) {
    // The zone formula gives (-183 + 183) / 6 = 0 and (-189 + 183) / 6 = -1. Without a range check
    // the first would come out as code 0, which is the UK National Grid.
    ASSERT_TRUE(ll.setMIF(clause)) << clause;
    EXPECT_EQ(ll.projection(), 61) << clause;
  }
  // a clause selects a code and nothing more: the EPSG number read before stays
  ll.setdef("epsg,29903");
  ASSERT_EQ(ll.epsgCode, 29903);
  ASSERT_TRUE(ll.setMIF("CoordSys Earth Projection 8, 104, \"m\", -3, 0, 0.9996, 500000, 0"));
  EXPECT_EQ(ll.projection(), 30);
  EXPECT_EQ(ll.epsgCode, 29903);

  // numbers a clause leaves out read as 0
  ASSERT_TRUE(ll.setMIF("CoordSys Earth Projection 8, 104"));
  EXPECT_EQ(ll.projection(), 61);
  EXPECT_EQ(ll.getMIF(), "CoordSys Earth projection 8,104,\"m\",0,0,0,0,0");
  ASSERT_TRUE(ll.setMIF("CoordSys Earth Projection 3, 104, \"m\", -100, 40"));
  EXPECT_EQ(ll.projection(), 62);
  // The meridian and origin latitude that were given are kept; the two parallels and the false
  // origin that follow are the four zeros.
  EXPECT_EQ(ll.getMIF(), "CoordSys Earth projection 3,104,\"m\",-100,40,0,0,0,0");

  // a datum number without an entry: refused, the projection stays
  ll.setcode(30);
  EXPECT_FALSE(ll.setMIF("CoordSys Earth Projection 8, 9999, \"m\", 9.5, 1, 0.9999, 100000, 200000"));
  EXPECT_FALSE(ll.setMIF("CoordSys Earth Projection 3, 9999, \"m\", -100, 40, 33, 45, 500000, 0"));
  EXPECT_FALSE(ll.setMIF("CoordSys Earth Projection 1, 9999"));
  EXPECT_FALSE(ll.setMIF("CoordSys Earth Projection 27, 104"));
  EXPECT_FALSE(ll.setMIF("rubbish"));
  EXPECT_EQ(ll.projection(), 30);
}
