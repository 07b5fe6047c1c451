// The moon, the planets and the orthographic globe of the position engine, checked against an
// independent ephemeris.
#include "analysis/r_Sun.h"
#include "observer_place.h"
#include "platform/p_canvas.h"
#include "services/r_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Reference positions computed with PyEphem 4.1.4 (Debian package python3-ephem), topocentric,
// without refraction (pressure 0), observer at sea level; times GMT.
struct MoonRef {
  int year, month, day, hour, minute;
  double lat, lon, elevation, bearing, phase;
};
const MoonRef kMoon[] = {
    {2020, 6, 25, 4, 47, 53.06, -4.81, -18.920, 14.036, 17.32},
    {2012, 5, 19, 1, 47, 54.73, 0.64, -8.120, 47.777, 3.33},
    {2036, 5, 21, 11, 51, 56.46, -1.49, 19.859, 233.364, 21.19},
    {2033, 2, 12, 0, 32, 50.10, -0.44, 46.900, 226.597, 95.02},
    {2008, 12, 1, 10, 43, 54.47, -5.82, -7.498, 122.334, 12.12},
    {2005, 2, 6, 10, 10, 55.09, -2.32, 6.095, 182.746, 9.37},
    {2008, 2, 10, 5, 36, 50.69, 1.00, -24.831, 52.052, 11.10},
    {2019, 12, 27, 14, 52, 54.46, -2.96, 9.592, 200.091, 2.16},
    {2009, 1, 9, 19, 49, 58.70, -2.12, 43.964, 114.237, 97.35},
    {2033, 1, 27, 3, 42, 53.03, -2.35, -8.391, 111.609, 17.96},
    {1989, 7, 13, 6, 28, 53.48, -5.94, -55.184, 327.603, 70.96},
    {2043, 10, 24, 7, 15, 57.07, 0.26, 52.843, 225.948, 59.00},
    {1986, 11, 3, 3, 7, 58.54, -4.65, -45.603, 48.911, 1.12},
    {1993, 12, 16, 19, 39, 50.10, -2.41, 1.761, 244.892, 13.76},
    {2038, 3, 27, 17, 18, 54.92, -0.30, -56.617, 337.919, 50.21},
    {2036, 1, 23, 12, 52, 54.70, -1.24, -1.136, 240.163, 20.15},
    {2019, 9, 6, 10, 38, 54.35, -2.18, -31.085, 82.988, 53.59},
    {2028, 2, 12, 17, 5, 55.40, 0.48, -24.599, 52.967, 93.40},
    {2031, 8, 22, 12, 0, 54.06, -1.29, 13.786, 131.841, 17.88},
    {2014, 2, 8, 22, 51, 57.44, -0.82, 37.506, 242.638, 70.51},
    {2019, 3, 15, 3, 15, 58.18, -0.47, -0.191, 312.326, 57.94},
    {1992, 4, 14, 1, 26, 53.16, -1.67, 18.517, 246.577, 87.37},
    {1986, 3, 20, 22, 6, 54.44, 0.15, 52.858, 232.492, 71.07},
    {2041, 9, 4, 22, 33, 52.22, -0.37, -3.764, 226.560, 63.15},
    {2019, 8, 25, 7, 9, 51.88, -4.40, 58.385, 170.118, 32.84},
    {2031, 4, 24, 17, 49, 54.52, -2.94, 39.276, 247.838, 8.92},
    {2033, 4, 5, 14, 6, 53.98, -1.30, 37.358, 113.515, 39.57},
    {2040, 4, 19, 22, 0, 58.59, 0.82, 38.906, 248.943, 53.45},
    {2032, 7, 27, 18, 16, 51.99, 0.13, -27.057, 30.732, 67.86},
    {2008, 6, 2, 17, 10, 50.46, -3.51, 16.185, 287.649, 2.02}
};

struct PlanetRef {
  const char* name;
  int year, month, day, hour;
  double lat, lon, elevation, bearing;
};
const PlanetRef kPlanets[] = {
    {"mercury", 2003, 2, 3, 12, 55.07, -0.35, 11.307, 201.394},
    {"mercury", 2007, 5, 1, 4, 56.69, -4.93, -4.905, 55.693},
    {"mercury", 2014, 8, 4, 9, 56.72, -2.47, 40.757, 119.506},
    {"mercury", 1992, 1, 19, 17, 50.81, -3.31, -14.883, 250.672},
    {"mercury", 2003, 9, 25, 19, 50.35, 0.59, -15.089, 301.185},
    {"venus", 2042, 8, 23, 20, 53.14, -0.19, -0.192, 255.615},
    {"venus", 1989, 1, 4, 16, 57.00, -3.21, -13.192, 248.745},
    {"venus", 1987, 12, 7, 13, 52.08, 0.48, 12.806, 169.109},
    {"venus", 2004, 11, 3, 11, 55.13, -0.36, 31.188, 204.750},
    {"venus", 2001, 8, 9, 5, 51.75, -2.61, 29.636, 91.672},
    {"mars", 1989, 12, 16, 5, 56.13, 0.83, -8.689, 112.627},
    {"mars", 1987, 4, 8, 8, 54.52, -5.99, 6.703, 62.180},
    {"mars", 1996, 1, 28, 9, 54.19, -0.64, 3.635, 126.425},
    {"mars", 1996, 5, 5, 12, 57.82, -4.35, 43.365, 192.477},
    {"mars", 1998, 10, 28, 3, 50.75, -4.55, 7.848, 86.546},
    {"jupiter", 1997, 10, 1, 15, 58.92, -0.69, -10.521, 107.675},
    {"jupiter", 2026, 6, 10, 1, 51.20, -1.56, -13.883, 335.098},
    {"jupiter", 2034, 10, 10, 18, 58.89, -0.58, 7.052, 98.691},
    {"jupiter", 1989, 2, 6, 16, 51.27, -0.50, 45.686, 122.980},
    {"jupiter", 2021, 1, 26, 6, 50.67, 0.25, -17.557, 98.127},
    {"saturn", 2036, 3, 12, 8, 55.48, 0.84, -13.738, 335.937},
    {"saturn", 1994, 1, 11, 14, 52.30, -1.13, 23.537, 168.302},
    {"saturn", 2014, 11, 18, 17, 54.39, -3.47, -5.724, 247.932},
    {"saturn", 2008, 5, 3, 0, 55.42, -2.81, 24.889, 255.472},
    {"saturn", 2002, 5, 23, 16, 53.33, -1.70, 43.785, 243.898},
    {"uranus", 2035, 9, 20, 2, 57.12, -0.04, 26.024, 87.426},
    {"uranus", 2023, 9, 7, 23, 54.56, 0.32, 21.299, 88.221},
    {"uranus", 1989, 1, 21, 15, 55.29, 0.48, -10.307, 243.061},
    {"uranus", 2031, 3, 26, 4, 54.94, 1.17, -11.086, 347.210},
    {"uranus", 2029, 11, 6, 21, 58.74, -3.87, 24.971, 86.557},
    {"neptune", 1998, 2, 10, 7, 57.26, -1.28, -1.089, 126.440},
    {"neptune", 2020, 4, 9, 17, 57.84, -1.65, -10.098, 276.577},
    {"neptune", 2033, 2, 11, 0, 52.89, -3.02, -15.333, 300.259},
    {"neptune", 1993, 1, 6, 10, 54.37, -0.22, 8.653, 148.036},
    {"neptune", 2029, 7, 22, 5, 50.16, -1.70, 42.802, 183.711}
};

double bearingGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

}  // namespace

TEST(MoonPosition, AgreesWithTheEphemerisInBritain) {
  Tobserver ob;
  Tsun sun(&ob);
  double worstE = 0, worstB = 0, worstP = 0;
  for (const auto& c : kMoon) {
    place(ob, c.year, c.month, c.day, c.hour + c.minute / 60.0, c.lat, c.lon);
    double e = sun.getMoonE(), b = sun.getMoonB(), p = sun.getMoonPhase();
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute);
    EXPECT_NEAR(e, c.elevation, 0.3);
    EXPECT_LE(bearingGap(b, c.bearing), 0.3);
    EXPECT_NEAR(p, c.phase, 1.0);
    worstE = std::max(worstE, std::fabs(e - c.elevation));
    worstB = std::max(worstB, bearingGap(b, c.bearing));
    worstP = std::max(worstP, std::fabs(p - c.phase));
  }
  RecordProperty("worstElevation", std::to_string(worstE));
  RecordProperty("worstBearing", std::to_string(worstB));
  RecordProperty("worstPhase", std::to_string(worstP));
  std::printf("moon: worst elevation %.3f, bearing %.3f degrees, phase %.2f points\n", worstE, worstB, worstP);
}

TEST(MoonPosition, PhaseAgeAndWaxingFollowTheElongation) {
  Tobserver ob;
  Tsun sun(&ob);
  // 2024-01-11 11:57 GMT was a new moon, 2024-01-25 17:54 a full moon
  place(ob, 2024, 1, 11, 11.95, 52, -1);
  sun.Moon();
  EXPECT_LT(sun.fPhase, 0.5);
  EXPECT_TRUE(sun.age < 0.5 || sun.age > 29.0) << sun.age;
  place(ob, 2024, 1, 25, 17.9, 52, -1);
  sun.Moon();
  EXPECT_GT(sun.fPhase, 99.5);
  EXPECT_NEAR(sun.age, 29.5306 / 2, 0.5);
  place(ob, 2024, 1, 18, 12, 52, -1);   // first quarter
  EXPECT_TRUE(sun.getWaxing());
  EXPECT_NEAR(sun.getMoonPhase(), 50, 8);
  place(ob, 2024, 2, 2, 12, 52, -1);    // last quarter
  EXPECT_FALSE(sun.getWaxing());
  // the distance stays within the orbit's bounds and the parallax radii follow it
  for (int d = 1; d <= 28; d += 3) {
    place(ob, 2024, 3, d, 0, 52, -1);
    double km = sun.getMoonD() / 1000;
    EXPECT_GT(km, 355000);
    EXPECT_LT(km, 408000);
    EXPECT_NEAR(sun.fpenumbraRadius - sun.fumbraradius, 0.54, 1e-12);
    EXPECT_NEAR(sun.Mdia, 0.52, 0.05);
  }
}

TEST(MoonPosition, CacheClearsWhenTheObserverMoves) {
  Tobserver ob;
  Tsun sun(&ob);
  place(ob, 2025, 5, 10, 20, 53, -2);
  double e1 = sun.getMoonE();
  ob.setTime(23);
  EXPECT_FALSE(sun.moonValid);
  EXPECT_NE(sun.getMoonE(), e1);
  // the angle between sun and moon follows the phase: near 180 degrees at full moon
  place(ob, 2024, 1, 25, 17.9, 52, -1);
  EXPECT_GT(sun.sunMoonAngle(), 175);
}

TEST(PlanetPosition, AgreesWithTheEphemerisWithinEachPlanetsBound) {
  Tobserver ob;
  Tsun sun(&ob);
  for (const auto& c : kPlanets) {
    std::string name = c.name;
    double bound = name == "mercury" ? 4 : name == "mars" ? 3 : 2;
    place(ob, c.year, c.month, c.day, c.hour, c.lat, c.lon);
    double e = 0, b = 0;
    ASSERT_GT(sun.NamedPlanet(name, e, b), 0);
    e /= M_PI / 180;
    b /= M_PI / 180;
    SCOPED_TRACE(testing::Message() << name << " " << c.year << "-" << c.month << "-" << c.day);
    EXPECT_NEAR(e, c.elevation, bound);
    // bearing error as an angle on the sky, which shrinks toward the zenith
    EXPECT_LE(bearingGap(b, c.bearing) * std::cos(c.elevation * M_PI / 180), bound);
  }
}

TEST(PlanetPosition, NamesIgnoreCaseAndAnUnknownNameLeavesTheOutputs) {
  Tobserver ob;
  Tsun sun(&ob);
  place(ob, 2020, 6, 1, 0, 52, 0);
  double jd = ob.getJDate();
  double ra1 = -1, dec1 = -1, ra2 = -1, dec2 = -1;
  double d1 = sun.NamedPlanet(jd, "Venus", ra1, dec1);
  double d2 = sun.NamedPlanet(jd, "VENUS", ra2, dec2);
  EXPECT_GT(d1, 0.2 * 1.495985e11);
  EXPECT_LT(d1, 1.8 * 1.495985e11);
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(ra1, ra2);
  double ra = 7, dec = 7;
  EXPECT_EQ(sun.NamedPlanet(jd, "pluto", ra, dec), 0);
  EXPECT_EQ(ra, 7);
  EXPECT_EQ(dec, 7);
  // the observer's day follows the day asked for
  sun.NamedPlanet(jd + 10.25, "mars", ra, dec);
  EXPECT_NEAR(ob.getJDate(), jd + 10.25, 1e-5);
}

TEST(MoonShade, DarkPartFollowsThePhase) {
  Tobserver ob;
  Tsun sun(&ob);
  auto darkPixels = [&](double phase) {
    TDIBSection dib(101, 101);
    dib.fill(clWhite);
    TCanvas& c = dib.canvas();
    c.pen.color = clBlack;
    c.brush.color = clBlack;
    sun.moonShade(c, 50, 50, phase, 40, 0.0);
    int n = 0, left = 0;
    for (int y = 0; y < 101; ++y)
      for (int x = 0; x < 101; ++x)
        if (dib.pixel(x, y) == clBlack) {
          ++n;
          if (x < 50) ++left;
        }
    return std::pair<int, int>(n, left);
  };
  double disc = M_PI * 40 * 40;
  auto newMoon = darkPixels(0);
  auto half = darkPixels(50);
  auto full = darkPixels(100);
  EXPECT_NEAR(newMoon.first, disc, disc * 0.05);
  EXPECT_NEAR(half.first, disc / 2, disc * 0.05);
  // at half phase the dark half lies wholly on one side of the centre line
  EXPECT_TRUE(half.second < disc * 0.03 || half.second > disc * 0.47);
  EXPECT_LT(full.first, disc * 0.05);
}

TEST(MoonShade, TerminatorLatitudes) {
  // sun on the equator: day and night split at the poles' meridians
  EXPECT_EQ(Tsun::terminator(0, 0, 0), 90);
  EXPECT_EQ(Tsun::terminator(0, 0, 180), -90);
  // with the sun 23.44 degrees north the line crosses the sun's antimeridian at 66.56 south
  EXPECT_NEAR(Tsun::terminator(0, 23.44, 180), -(90 - 23.44), 1e-9);
  EXPECT_NEAR(Tsun::terminator(0, 23.44, 0), 90 - 23.44, 1e-9);
}

TEST(OrthoGlobe, PlaneAndBackReturnsEveryPointUpTo80DegreesFromTheCentre) {
  r_Sun::Tortho o;
  for (double clat : {0.0, 54.0, -35.0, 89.0}) {
    for (double clong : {-3.0, 120.0}) {
      o.setreflat(clat);
      o.setreflong(clong);
      double worst = 0;
      for (double dist = 0; dist <= 80; dist += 10)
        for (double az = 0; az < 360; az += 15) {
          // the point at that distance and bearing from the centre, on the sphere
          double p1 = clat * M_PI / 180, a = az * M_PI / 180, d = dist * M_PI / 180;
          double lat = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(a));
          double lon = clong * M_PI / 180 +
                       std::atan2(std::sin(a) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(lat));
          double latD = lat * 180 / M_PI, lonD = std::remainder(lon * 180 / M_PI, 360.0);
          double x, y, lo, la;
          o.getXY(latD, lonD, x, y);
          EXPECT_FALSE(o.hidden);
          ASSERT_TRUE(o.getLL(x, y, lo, la));
          worst = std::max(worst, std::fabs(la - latD));
          // longitude is free at a pole
          if (std::fabs(latD) < 89.999) worst = std::max(worst, std::fabs(std::remainder(lo - lonD, 360.0)));
          // the plane keeps the direction from the centre
          if (dist > 0 && std::fabs(clat) < 89) {
            EXPECT_NEAR(std::remainder(o.OrthoBearing(latD, lonD, clat, clong) - az, 360.0), 0, 1e-6);
            EXPECT_NEAR(o.forthodistance, std::sin(d) * 100, 1e-6);
          }
        }
      EXPECT_LT(worst, 1e-6) << clat << " " << clong;
    }
  }
}

TEST(OrthoGlobe, RimFarSideAndBadInput) {
  r_Sun::Tortho o;
  double lo = 9, la = 9;
  EXPECT_FALSE(o.getLL(o.ER * 0.8, o.ER * 0.7, lo, la));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(la, 0);
  EXPECT_NEAR(o.OrthoBearing(0, 10, 0, 0), 90, 1e-9);
  EXPECT_EQ(o.OrthoBearing(91, 0, 0, 0), 0);
  // the target is projected with the centre's plane offsets added, and the bearing taken from
  // the plane's origin to that point
  o.refeasting = 5e5;
  o.refnorthing = -3e5;
  EXPECT_NEAR(o.OrthoBearing(0, 10, 0, 0), std::atan2(std::sin(10 * M_PI / 180) * o.ER + 5e5, -3e5) * 180 / M_PI, 1e-9);
  EXPECT_EQ(o.refeasting, 5e5);
  o.refeasting = o.refnorthing = 0;
  // a pole at the centre projects, and turns back, without failing
  o.setreflat(90);
  o.setreflong(0);
  double x, y;
  o.getXY(90, 0, x, y);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  ASSERT_TRUE(o.getLL(0, 0, lo, la));
  EXPECT_NEAR(la, 90, 1e-9);
  o.getXY(-90, 0, x, y);
  EXPECT_TRUE(o.hidden);
  EXPECT_NEAR(std::hypot(x, y), o.ER, 1e-3);
  // the rim east of a centre on the equator lies 90 degrees east; its far-side twin 90 west
  o.setreflat(0);
  o.setreflong(0);
  o.OrthoPerimeter(90, lo, la);
  EXPECT_NEAR(lo, 90, 1e-9);
  EXPECT_NEAR(la, 0, 1e-9);
  o.OrthoPerimeter(90, 0.5, lo, la);
  EXPECT_NEAR(lo, 30, 1e-9);
  EXPECT_NEAR(o.mapCentreLong, 0, 1e-12);
  // the far-side twin: the rim point on the same side of the hemisphere turned to face away
  EXPECT_NEAR(o.hiddenLong, 120, 1e-6);
  EXPECT_NEAR(o.hiddenLat, 0, 1e-6);
}

TEST(OrthoGlobe, GridDrawsLinesAndRestoresTheRadius) {
  r_Sun::Tortho o;
  TDIBSection dib(200, 200);
  dib.fill(clWhite);
  TCanvas& c = dib.canvas();
  c.pen.color = clBlack;
  // the radius is set for the box while the grid draws, and put back after
  o.orthoGrid(c, TRect{0, 0, 200, 200}, 5, 180, 20);
  EXPECT_EQ(o.ER, 6378137);
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) dark += dib.pixel(x, y) == clBlack;
  // ten or so lines each way across the box
  EXPECT_GT(dark, 200 * 10);
  // the centre lies on whole-degree lines: bearing 180 and elevation 20 cross there
  EXPECT_EQ(dib.pixel(100, 100), clBlack);
}

// Shaded for the sky it stands in, a half moon turns its dark half away from the sun: the dark
// pixels lie on the side of the disc opposite the sun's direction from the moon (bearing to the
// right, elevation up), and the turn it answers is the one the disc was drawn with.
TEST(MoonShade, ADiscShadedForTheSkyTurnsItsLitSideToTheSun) {
  struct When {
    int year, month, day;
    double hour;
  };
  // an evening crescent low in the west, a morning moon in the south-west, an afternoon moon
  // in the east
  for (const When& w : {When{2025, 6, 28, 21.0}, When{2025, 7, 18, 7.0}, When{2025, 7, 5, 17.0}}) {
    Tobserver ob;
    ob.setlat(55);
    ob.setlong(-3);
    ob.setYear(w.year);
    ob.setMonth(w.month);
    ob.setDay(w.day);
    ob.setTime(w.hour);
    Tsun sun(&ob);
    double db = std::remainder(sun.getSunB() - sun.getMoonB(), 360.0), de = sun.getSunE() - sun.getMoonE();
    ASSERT_GT(std::hypot(db, de), 20) << w.month << "/" << w.day;
    TDIBSection dib(101, 101);
    dib.fill(clWhite);
    TCanvas& c = dib.canvas();
    c.pen.color = clBlack;
    c.brush.color = clBlack;
    const double turn = sun.moonShade(c, 50, 50, 50, 40);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 101; ++y)
      for (int x = 0; x < 101; ++x)
        if (dib.pixel(x, y) == clBlack) {
          sx += x - 50;
          sy += 50 - y;
          ++n;
        }
    ASSERT_GT(n, 1000);
    // cosine of the angle between the dark half's centre and the sun's direction
    const double cosine = (sx * db + sy * de) / (std::hypot(sx, sy) * std::hypot(db, de));
    EXPECT_LT(cosine, -0.7) << w.month << "/" << w.day << " sun " << sun.getSunB() << "/" << sun.getSunE()
                            << " moon " << sun.getMoonB() << "/" << sun.getMoonE();
    TDIBSection again(101, 101);
    again.fill(clWhite);
    again.canvas().pen.color = clBlack;
    again.canvas().brush.color = clBlack;
    sun.moonShade(again.canvas(), 50, 50, 50, 40, turn);
    int differ = 0;
    for (int y = 0; y < 101; ++y)
      for (int x = 0; x < 101; ++x) differ += dib.pixel(x, y) != again.pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
}
