/*
 * Checks the projection classes directly, each set up by hand rather than through a definition
 * text: transverse Mercator with its UTM and Australian forms, world projections, raw degrees on a
 * datum, and conic and stereographic grids. Expected values come from worked examples, reference
 * tables or formulas evaluated in place, and inverse checks feed a projected point back in. The
 * objects keep their ellipsoid, origin and zone between calls, so setters must run before the
 * conversion they affect. Forward calls take longitude before latitude; inverse calls write
 * longitude and latitude through their leading arguments and take x and y last.
 */
#include "coords/r_ll_conic.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_helmert.h"
#include "coords/r_ll_params.h"
#include "coords/r_ll_tm.h"
#include "coords/r_ll_world.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
// Minutes and seconds are added whatever the sign of d, so a western or southern angle is negated
// as a whole: -dms(100, 20, 0) is -100.333, while dms(-100, 20, 0) would give -99.667.
double dms(double d, double m, double s) { return d + m / 60 + s / 3600; }

// the British National Grid on the Airy 1830 ellipsoid
void setNationalGrid(Ttm& tm) {
  // init takes the two semi-axes, so the minor one is derived from the inverse flattening:
  // 6377563.396 * (1 - 1 / 299.3249646) is about 6356256.909.
  tm.init(6377563.396, 6377563.396 * (1 - 1 / 299.3249646));
  tm.F0 = 0.9996012717;
  tm.setRefLat(49);
  tm.setRefLong(-2);
  tm.e0 = 400000;
  // The true origin at 49 N, 2 W gets the coordinates 400000, -100000, which puts northing 0 a
  // hundred kilometres north of it and keeps eastings positive west of the meridian.
  tm.n0 = -100000;
}

// the Irish Grid on the modified Airy ellipsoid
void setIrishGrid(Ttm& tm) {
  // The flattening is the one used for the British grid; only the size differs, the major axis
  // being 223.207 m shorter.
  tm.init(6377340.189, 6377340.189 * (1 - 1 / 299.3249646));
  tm.F0 = 1.000035;
  tm.setRefLat(53.5);
  tm.setRefLong(-8);
  tm.e0 = 200000;
  tm.n0 = 250000;
}
}  // namespace

TEST(TransverseMercator, NationalMappingGuideWorkedExampleBothWays) {
  Ttm tm;
  setNationalGrid(tm);
  double lat = dms(52, 39, 27.2531), lon = dms(1, 43, 4.5177);
  double x = 0, y = 0;
  EXPECT_TRUE(tm.getXY(lon, lat, x, y));
  EXPECT_NEAR(x, 651409.903, 0.0005);
  EXPECT_NEAR(y, 313177.270, 0.0005);
  double lo = 0, la = 0;
  EXPECT_TRUE(tm.getLL(lo, la, 651409.903, 313177.270));
  // a millimetre is about 1e-8 degrees
  EXPECT_NEAR(la, lat, 1e-8);
  EXPECT_NEAR(lo, lon, 1e-8);
}

TEST(TransverseMercator, RoundTripsAcrossBritainAndIreland) {
  Ttm gb, ie;
  setNationalGrid(gb);
  setIrishGrid(ie);
  // The inverse refines its footpoint latitude until the meridian arc is within a centimetre of
  // the northing, so round trips hold to a centimetre (about 1e-7 degrees) everywhere.
  const double centimetre = 1e-7;
  struct Point {
    double lon, lat, tolerance;
  };
  const Point points[] = {{-5.7, 50.05, 4e-9}, {1.75, 52.48, 4e-9}, {-3.19, 55.95, 1e-9}, {-1.3, 60.8, 1e-9},
                          {-7.5, 58.2, 2e-8},  {-6.3, 57.4, 6e-9},  {0.2, 51.1, 1e-9},   {-4.1, 53.0, 1e-9},
                          {-2.0, 49.9, 1e-9},  {-1.0, 54.5, 1e-9}};
  const Point irish[] = {{-6.26, 53.35, 1e-9}, {-10.2, 51.8, 2e-9}, {-7.3, 55.4, 1e-9}, {-8.5, 52.0, 1e-9}, {-5.5, 54.6, 2e-9}};
  for (const auto& pt : points) {
    double x, y, lo, la;
    gb.getXY(pt.lon, pt.lat, x, y);
    gb.getLL(lo, la, x, y);
    // The centimetre acts as a floor under the tolerance of each point. The largest value in the
    // two tables is 2e-8, so 1e-7 decides throughout.
    EXPECT_NEAR(lo, pt.lon, std::max(pt.tolerance, centimetre)) << pt.lon << " " << pt.lat;
    EXPECT_NEAR(la, pt.lat, std::max(pt.tolerance, centimetre)) << pt.lon << " " << pt.lat;
  }
  for (const auto& pt : irish) {
    double x, y, lo, la;
    ie.getXY(pt.lon, pt.lat, x, y);
    ie.getLL(lo, la, x, y);
    EXPECT_NEAR(lo, pt.lon, std::max(pt.tolerance, centimetre)) << pt.lon << " " << pt.lat;
    EXPECT_NEAR(la, pt.lat, std::max(pt.tolerance, centimetre)) << pt.lon << " " << pt.lat;
  }
}

TEST(TransverseMercator, NationalGridFromWgs84ThroughTheSevenParameterShift) {
  // reference: the same seven parameters and projection, computed independently
  TtoWGS84 w;
  // The text holds three shifts in metres, three rotations in arc seconds and a scale in parts per
  // million. The ellipsoid follows as major axis and inverse flattening, not as the two axes that
  // Ttm::init takes.
  w.loadTowgs("446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", 6377563.396, 299.3249646);
  Ttm tm;
  setNationalGrid(tm);
  const struct {
    double lon, lat, x, y;
  } ref[] = {
      {-1.5, 51.5, 434803.917935, 178014.184858}, {-5.0, 50.1, 185552.187489, 26522.826606},
      {-3.2, 55.9, 325063.728911, 668082.054789}, {-1.0, 60.3, 455372.423840, 1157736.707022},
      {1.7, 52.6, 650655.969218, 306675.474803},  {-6.3, 57.5, 142491.096063, 853692.052149},
  };
  for (const auto& r : ref) {
    double lo = r.lon, la = r.lat, x, y;
    // Converts lo and la in place from WGS 84 to the Airy datum. It has to come before getXY,
    // which projects on its own ellipsoid and knows nothing of the shift.
    w.reverseTransformDegrees(lo, la);
    tm.getXY(lo, la, x, y);
    EXPECT_NEAR(x, r.x, 0.005) << r.lon << " " << r.lat;
    EXPECT_NEAR(y, r.y, 0.005) << r.lon << " " << r.lat;
  }
}

TEST(TransverseMercator, UtmZonesAgainstReferenceValues) {
  TuTM utm;
  const struct {
    int zone;
    bool south;
    double lon, lat, x, y;
  } ref[] = {
      {30, false, -3.0, 0, 500000, 0},
      {30, false, -1.5, 51.5, 604116.445895, 5706495.877205},
      {30, false, -6.0, 56.0, 312928.560893, 6210141.326872},
      {30, false, 0.0, 52.0, 705928.918947, 5765288.254857},
      {31, false, 0.0, 0.0, 166021.443081, 0},
      {31, false, 2.5, 52.0, 465674.832545, 5761156.235699},
      {31, false, 5.9, 43.3, 735227.090044, 4798214.616472},
      {30, true, -3.5, -33.5, 453557.080408, 6293168.930255},
  };
  for (const auto& r : ref) {
    // One object serves every row, so zone and hemisphere are set each time. Zone 30 has its
    // meridian at 30 * 6 - 183 = -3, and the southern row's northing is counted down from
    // 10000000.
    utm.setZone(r.zone);
    utm.setSouth(r.south);
    double x, y, lo, la;
    EXPECT_TRUE(utm.getXY(r.lon, r.lat, x, y));
    EXPECT_NEAR(x, r.x, 0.001) << r.zone << " " << r.lon << " " << r.lat;
    EXPECT_NEAR(y, r.y, 0.001) << r.zone << " " << r.lon << " " << r.lat;
    EXPECT_TRUE(utm.getLL(lo, la, r.x, r.y));
    EXPECT_NEAR(lo, r.lon, 1e-7);   // the inverse holds to a centimetre
    EXPECT_NEAR(la, r.lat, 1e-7);
  }
  // the band is +-6 degrees around the central meridian
  utm.setZone(30);
  utm.setSouth(false);
  double x = 1, y = 2;
  // Longitude 3 is exactly 6 degrees from the meridian at -3 and still accepted; longitude 4 is 7
  // degrees away and refused.
  EXPECT_TRUE(utm.getXY(3.0, 50, x, y));
  EXPECT_FALSE(utm.getXY(4.0, 50, x, y));
}

TEST(TransverseMercator, SouthOrientatedGridAndAustralianZones) {
  Ttm tm;
  tm.init(6378137, 6378137 * (1 - 1 / 298.257222101));
  tm.F0 = 1;
  tm.setRefLat(0);
  tm.setRefLong(25);
  tm.e0 = 0;
  tm.n0 = 0;
  // Turns both axes round. The point used next lies 1 degree west of the meridian and 30 degrees
  // south, so without this both coordinates would be negative, the false origin being 0.
  tm.southPositive = true;
  double x, y, lo, la;
  tm.getXY(24, -30, x, y);
  EXPECT_GT(x, 0);   // west of the meridian: a positive westing
  EXPECT_GT(y, 0);   // south of the equator: a positive southing
  tm.getLL(lo, la, x, y);
  EXPECT_NEAR(lo, 24, 1e-7);
  EXPECT_NEAR(la, -30, 1e-7);
  // a datum hands the projection its axes: the grid moves onto the new ellipsoid
  Tdatum airy;
  airy.param.a = 6377563.396;
  airy.param.b = 6377563.396 * (1 - 1 / 299.3249646);
  tm.setDatum(&airy);
  // The projection holds the address of the datum, not a copy, so the datum has to live as long as
  // it is used.
  EXPECT_EQ(tm.datum(), &airy);
  EXPECT_EQ(tm.a, 6377563.396);
  EXPECT_DOUBLE_EQ(tm.e2, 1 - (airy.param.b / airy.param.a) * (airy.param.b / airy.param.a));

  Taus aus;
  aus.setZone(50);
  // Choose the variant before the zone: the zone 50 set just above is lost here. Zone 54 then
  // gives the meridian 54 * 6 - 183 = 141.
  aus.set94(false);   // the variant resets the zone to 54
  EXPECT_EQ(aus.zone(), 54);
  EXPECT_DOUBLE_EQ(aus.RefLongitude(), 141);
  EXPECT_DOUBLE_EQ(aus.a, 6378160);
  EXPECT_DOUBLE_EQ(aus.v, 298.25);   // the set-up's inverse flattening, until a projection
  aus.getXY(141, -30, x, y);
  EXPECT_NEAR(x, 500000, 1e-6);
  aus.set94(true);
  EXPECT_DOUBLE_EQ(aus.a, 6378137);
}

TEST(WorldProjections, WebMercatorAndItsPublishedExample) {
  Tglobe g;
  g.fcode = 69;
  double x = 1, y = 1, lo, la;
  g.getXY(0, 0, x, y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_NEAR(y, 0, 1e-9);
  g.getXY(180, 0, x, y);
  EXPECT_NEAR(x, 20037508.342789, 0.001);
  // At this latitude the northing equals half the equator's length, pi * 6378137, which makes the
  // map square.
  g.getXY(0, 85.0511287798, x, y);
  EXPECT_NEAR(y, 20037508.34, 0.01);
  double lat = dms(24, 22, 54.433), lon = -dms(100, 20, 0);
  g.getXY(lon, lat, x, y);
  EXPECT_NEAR(x, -11169055.58, 0.005);
  EXPECT_NEAR(y, 2800000.00, 0.015);
  g.getLL(lo, la, -11169055.58, 2800000.00);
  g.getXY(lo, la, x, y);
  EXPECT_NEAR(x, -11169055.58, 1e-6);
  EXPECT_NEAR(y, 2800000.00, 1e-6);
  EXPECT_EQ(Tglobe::getDisplayName(69), "Web Psuedo-Mercator");
  EXPECT_EQ(Tglobe::getDisplayName(3005), "Cossin Equal Area");
  EXPECT_EQ(Tglobe::getDisplayName(65), "");
}

TEST(WorldProjections, MercatorMillerAzimuthalBonne) {
  Tdatums t;
  Tglobe g;
  g.fdatum = t.wgs84;
  g.fcode = 64;
  g.refeasting = 1000;
  double x, y, lo, la;
  g.getXY(1, 0, x, y);
  EXPECT_NEAR(x, 0.9996 * 6378137 * pi / 180 + 1000, 1e-6);
  // the inverse returns the position the forward projection was given
  g.getXY(-3.5, 56.25, x, y);
  g.getLL(lo, la, x, y);
  EXPECT_NEAR(lo, -3.5, 1e-10);
  EXPECT_NEAR(la, 56.25, 1e-9);

  g.fcode = 3002;
  g.getXY(10, 0, x, y);
  EXPECT_NEAR(y, 0, 1e-9);
  g.getXY(10, 90, x, y);
  // The formula takes the tangent of 45 + 0.4 * 90 = 81 degrees, so the pole stays at a finite
  // height, about 14691 km; 7972671.25 is 1.25 * 6378137.
  EXPECT_NEAR(y, 7972671.25 * std::log(std::tan(81 * pi / 180)), 1e-3);

  g.fcode = 3007;
  g.refeasting = 0;
  g.getXY(135, 0, x, y);
  // A point 135 degrees from the centre is drawn in to the rim of the hemisphere, at 2R * sin(45
  // degrees) = R * sqrt(2), about 9020048 m, and marked as hidden.
  EXPECT_NEAR(x, 6378137 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  EXPECT_TRUE(g.vertexhidden);
  g.getXY(90, 0, x, y);   // exactly 90 degrees away stays where it is
  EXPECT_FALSE(g.vertexhidden);
  EXPECT_NEAR(x, 6378137 * std::sqrt(2.0), 1e-6);
  g.getXY(180, 0, x, y);   // the point opposite the centre has no direction: the rim's east point
  EXPECT_NEAR(x, 6378137 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  EXPECT_TRUE(g.vertexhidden);
  g.setreflat(52);
  g.setreflong(-1);
  g.getXY(3, 48, x, y);
  g.getLL(lo, la, x, y);
  EXPECT_NEAR(lo, 3, 1e-9);
  EXPECT_NEAR(la, 48, 1e-9);

  g.fcode = 3006;
  g.getXY(-1, 52, x, y);
  double s = std::sin(52 * pi / 180);
  double nu1 = 6378137 / std::sqrt(1 - 0.00669438 * s * s);
  EXPECT_NEAR(x, 0, 1e-6);
  // The centre 52, -1 set for the azimuthal case still applies. On the central meridian at that
  // latitude the point lies one cone radius, nu / tan(52 degrees), below the origin, about 4993.5
  // km.
  EXPECT_NEAR(y, -nu1 / std::tan(52 * pi / 180), 1e-6);
  g.getLL(lo, la, x, y);   // no inverse
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(la, 0);
}

TEST(WorldProjections, RawLongitudeLatitudeOnADatum) {
  Tdatums t;
  Traw raw;
  raw.datums = &t;
  raw.fdatum = t.wgs84;
  double lo, la;
  raw.getRaw(-1, 52, lo, la);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(la, 52);
  raw.fdatum = t.findMif(79);
  raw.getRaw(-1, 52, lo, la);
  EXPECT_GT(lo, -1);   // OSGB36 lies east and south of WGS 84 here
  EXPECT_LT(la, 52);
  double l84, b84;
  raw.getWGS84(lo, la, l84, b84);
  EXPECT_NEAR(l84, -1, 2e-7);
  EXPECT_NEAR(b84, 52, 2e-7);
}

TEST(ConicProjections, FrenchGridsOnRgf93) {
  Tdatums t;
  Tfrance fr(&t);
  ASSERT_NE(fr.datum, nullptr);
  EXPECT_DOUBLE_EQ(fr.datum->sfactor, 1);
  double x, y, lo, la;
  fr.getXY(fr.datum, 3, 46.5, x, y);
  EXPECT_NEAR(x, 700000, 1e-6);
  EXPECT_NEAR(y, 6600000, 1e-6);
  fr.getXY(fr.datum, 2.35, 48.85, x, y);
  EXPECT_NEAR(x, 652301.564831, 0.001);
  EXPECT_NEAR(y, 6861302.725900, 0.001);
  fr.setZone(46);
  fr.getXY(fr.datum, 3, 46, x, y);
  // The zone's false northing is (zone - 41) * 1000000 + 200000, so zone 46 gives 5200000 and zone
  // 49 would put its own origin at 8200000.
  EXPECT_NEAR(x, 1700000, 1e-6);
  EXPECT_NEAR(y, 5200000, 1e-6);
  fr.setZone(49);
  fr.getXY(fr.datum, 2.35, 48.85, x, y);
  EXPECT_NEAR(x, 1652300.164787, 0.001);
  EXPECT_NEAR(y, 8183524.370585, 0.001);
  fr.getLL(fr.datum, lo, la, x, y);
  EXPECT_NEAR(lo, 2.35, 1e-9);
  EXPECT_NEAR(la, 48.85, 1e-9);
  // a zone outside CC42 to CC50 projects as the nearest of them; the zone keeps the number given
  fr.setZone(41);
  EXPECT_EQ(fr.zone(), 41);
  EXPECT_DOUBLE_EQ(fr.reflatitude(), 42);
  EXPECT_DOUBLE_EQ(fr.refnorthing, 1200000);
  fr.setZone(51);
  EXPECT_EQ(fr.zone(), 51);
  EXPECT_DOUBLE_EQ(fr.refnorthing, 9200000);
}

TEST(ConicProjections, LambertTakesItsScaleFromTheDatum) {
  Tdatums t;
  TLambertsConic lc;
  lc.fdatum = t.wgs84;
  lc.setreflat(46.5);
  lc.setreflong(3);
  lc.setps(44);
  lc.setpn(49);
  double x, y, lo, la;
  lc.getXY(4, 47, x, y);
  double xw = x;
  lc.getLL(lo, la, x, y);
  EXPECT_NEAR(lo, 4, 1e-9);
  EXPECT_NEAR(la, 47, 1e-9);
  // This conversion must run before the Tfrance below is made, because its constructor changes the
  // scale factor of this entry in the shared table t.
  lc.getXY(t.find("RGF93: France"), 4, 47, x, y);   // factor 0.9996 until the French grids set 1
  EXPECT_NEAR(x, xw, 1e-6);
  Tfrance fr(&t);
  lc.getXY(fr.datum, 4, 47, x, y);
  EXPECT_NEAR(x / xw, 1 / 0.9996, 1e-9);
}

TEST(ConicProjections, ObliqueStereographicOriginAndRoundTrip) {
  Tdatums t;
  TobliqueStereo st;
  t.setDefault(6377397.155, 299.1528128);
  // The datum goes in before setP, since the origin's constants are worked out on the ellipsoid in
  // force.
  st.setDatum(t.defaultDatum());
  TProjParams p;
  p.reflatitude = 52.15616055555555;
  p.reflongitude = 5.38763888888889;
  p.scaling = 0.9999079;
  p.refeasting = 155000;
  p.refnorthing = 463000;
  st.setP(p);
  double x, y, lo, la;
  st.getXY(5.38763888888889, 52.15616055555555, x, y);
  EXPECT_NEAR(x, 155000, 1e-6);
  EXPECT_NEAR(y, 463000, 1e-6);
  st.getXY(6.5, 53.2, x, y);
  st.getLL(lo, la, x, y);
  EXPECT_NEAR(lo, 6.5, 1e-8);
  EXPECT_NEAR(la, 53.2, 1e-8);
  st.getLL(lo, la, 155000, 463000);   // the centre itself inverts to the origin
  EXPECT_NEAR(lo, 5.38763888888889, 1e-12);
  EXPECT_NEAR(la, 52.15616055555555, 1e-12);
  // a datum on a sphere has no eccentricity
  Tdatum sphere;
  sphere.param.a = sphere.param.b = 6371000;
  st.setDatum(&sphere);
  EXPECT_EQ(st.fa, 6371000);
  EXPECT_EQ(st.e2, 0);
  EXPECT_EQ(st.ecc, 0);
}

TEST(ConicProjections, NetherlandsRdNew) {
  TdutchRDnew rd;
  // the projection itself, without the datum shift, puts Amersfoort at the false origin
  rd.wgs->valid = false;
  double x, y, lo, la;
  rd.getXY(dms(5, 23, 15.5), dms(52, 9, 22.178), x, y);
  EXPECT_NEAR(x, 155000, 0.002);
  EXPECT_NEAR(y, 463000, 0.002);
  rd.wgs->valid = true;
  for (auto [lon, lat] : {std::pair{4.9, 52.37}, {6.57, 53.22}, {5.7, 50.85}, {3.6, 51.45}}) {
    rd.getXY(lon, lat, x, y);
    rd.getLL(lo, la, x, y);
    // Turns the difference in degrees into metres, with 111000 m to a degree and the cosine for
    // the narrowing of longitude, so both checks mean 5 mm on the ground.
    EXPECT_NEAR((lo - lon) * 111000 * std::cos(lat * pi / 180), 0, 0.005);
    EXPECT_NEAR((la - lat) * 111000, 0, 0.005);
  }
}
