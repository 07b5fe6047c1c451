// The moon, the planets, moon shading and the orthographic globe of the position engine.
#include "analysis/r_Sun.h"
#include "geometry/r_base_trig.h"

#include "platform/p_canvas.h"
#include "platform/p_types.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace {

// Computes where the moon and seven planets stand for the observer and date held in ob, draws the
// moon's shaded part, and converts between longitude/latitude and a globe seen from far away.
// Moon() fills the moon fields in one pass and sets moonValid; the moon getters run it first when
// that flag is false. Planet calls find a row of orbital elements by name and turn it into right
// ascension, declination and distance. The globe code keeps its centre and radius as shared state,
// and OrthoBearing, the tilt of the moon's shading and the sky grid work by changing that state,
// so a later conversion sees the last centre set.
constexpr double kDeg = M_PI / 180;
constexpr double kTwoPi = 2 * M_PI;
constexpr double kEcc = 0.016718;
constexpr double kMoonEcc = 0.0549;

// Brings an angle in radians into one positive turn. fmod keeps the sign of its input, so a
// negative remainder gets a turn added: -0.5 becomes about 5.78. Infinite or NaN input gives 0.
double wrapTurn(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a;
}

// Rounding can leave a computed sine or cosine a hair beyond 1, where asin and acos return NaN;
// the clamp prevents that.
double clampedAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }
double clampedAcos(double v) { return std::acos(std::clamp(v, -1.0, 1.0)); }

// nearest whole number, halves to the even neighbour
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// into -180 .. 180 degrees by whole turns
double wrapLong(double d) {
  // 270 becomes -90. Both ends can come back, as 180 stays 180 and -180 stays -180.
  if (!std::isfinite(d)) return 0;
  d = std::fmod(d, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// Angles are in degrees and are converted in planetRADEC. The period divides the yearly motion
// there, so it is in years, and axis is in the same unit as the earth's radius vector R.
struct PlanetElements {
  const char* name;
  double period, epochLong, perihelion, ecc, axis, incl, node;
};

// Names must be lower case, because findPlanet lowers the requested name before an exact
// comparison.
constexpr PlanetElements kPlanets[] = {
    {"mercury", 0.24085, 231.2973, 77.1442128, 0.2056306, 0.3870986, 7.0043579, 48.0941733},
    {"venus", 0.61521, 355.73352, 131.2895792, 0.0067826, 0.7233316, 3.394435, 76.4997524},
    {"mars", 1.88089, 126.30783, 335.6908166, 0.0933865, 1.5236883, 1.8498011, 49.4032001},
    {"jupiter", 11.86224, 146.966365, 14.0095493, 0.0484658, 5.202561, 1.3041819, 100.2520175},
    {"saturn", 29.45771, 165.322242, 92.6653974, 0.0556155, 9.554747, 2.4893741, 113.4888341},
    {"uranus", 84.01247, 228.0708551, 172.7363288, 0.0463232, 19.21814, 0.7729895, 73.8768642},
    {"neptune", 164.76558, 260.3578998, 47.8672148, 0.0090021, 30.10957, 1.7716017, 131.5606494},
};

const PlanetElements* findPlanet(const std::string& name) {
  std::string lower(name);
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& p : kPlanets)
    if (lower == p.name) return &p;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- moon

void Tsun::Moon() {
  // Works in three stages: the moon's ecliptic position from the earth's centre, then its shift
  // for an observer on the surface, then elevation and bearing. Angles stay in radians until
  // fields meant in degrees are stored.
  double jd = ob->getJDate();
  double d = jd - 2444238.5;
  double Msun = GetM(eg, wg);
  double lambdaSun = GetGamma(eg, wg, kEcc);
  gamma0 = lambdaSun;

  double l = wrapTurn(13.1763966 * kDeg * d + L0);
  double Mm = wrapTurn(l - 0.1114041 * kDeg * d - P0);
  double N = wrapTurn(n0 - 0.0529539 * kDeg * d);

  double Ev = 1.2739 * kDeg * std::sin(2 * (l - lambdaSun) - Mm);
  double Ae = 0.1858 * kDeg * std::sin(Msun);
  double A3 = 0.37 * kDeg * std::sin(Msun);
  // The corrected anomaly drives the next terms as well as the distance, so it has to be complete
  // before Ec, orbitFactor and A4 are computed.
  double Mm1 = Mm + Ev - Ae - A3;
  double Ec = 6.2886 * kDeg * std::sin(Mm1);

  double orbitFactor = (1 - kMoonEcc * kMoonEcc) / (1 + kMoonEcc * std::cos(Mm1 + Ec));
  double dist = 384401 * orbitFactor * 1000;
  // Distances are in metres and dates in days, so this gives km/h, positive when the moon recedes:
  // 3,600,000 m more after one day is 150. On the first call, or on a repeated date, there is no
  // interval to divide by and the old speed stays.
  if (flastMoonJD != 0 && flastMoonJD != jd)
    fVelocityFromMoon = (dist - fDistanceToMoon) / ((jd - flastMoonJD) * 24 * 1000);
  fDistanceToMoon = dist;
  flastMoonJD = jd;

  double A4 = 0.214 * kDeg * std::sin(2 * Mm1);
  double l1 = l + Ev + Ec - Ae + A4;
  double V = 0.6583 * kDeg * std::sin(2 * (l1 - lambdaSun));
  double l2 = l1 + V;
  double N1 = N - 0.16 * kDeg * std::sin(Msun);

  double lambdaM = N1 + std::atan2(std::sin(l2 - N1) * std::cos(i), std::cos(l2 - N1));
  double betaM = clampedAsin(std::sin(l2 - N1) * std::sin(i));
  // Kept before the observer's shift is applied, so these two are as seen from the earth's centre,
  // while GammaM and BetaM below are as seen from the surface.
  uncorrectedGM = lambdaM;
  UncorrectedBM = betaM;

  // Percentage of the disc that is lit: 0 with the moon in the sun's direction, 50 at a quarter,
  // 100 opposite. The cosine is the same on both halves of the cycle, so fwaxing has to come from
  // the elongation itself.
  fPhase = (1 - std::cos(l2 - lambdaSun)) * 50;
  double elongation = wrapTurn(l2 - lambdaSun);
  // Share of a 29.5306 day cycle; half a turn gives about 14.77 days.
  age = elongation * 29.5306 / kTwoPi;
  fwaxing = elongation < M_PI;

  double rho = 0.99698599 / (1 + kMoonEcc * std::cos(Mm1 + Ec));
  Mdia = theta0 / rho / kDeg;
  MHorizParallax = pi0 / rho;
  double P = MHorizParallax / kDeg;
  fpenumbraRadius = P + 0.27;
  fumbraradius = P - 0.27;

  double ra, dec;
  GetRADEC(ra, dec, betaM, lambdaM);

  // from the earth's centre to the observer on its surface
  double H = correctedTime(GetLocalST() - ra * 12 / M_PI) * 15 * kDeg;
  double phi = ob->flat;
  double u = std::atan(0.996647 * std::tan(phi));
  double h = ob->altitude / 6378140;
  // rhoSin and rhoCos place the observer in earth radii, with the flattening and the altitude
  // included. The moon's distance r is in the same unit, about 60, which is near enough for the
  // observer's place to shift its direction noticeably.
  double rhoSin = 0.996647 * std::sin(u) + h * std::sin(phi);
  double rhoCos = std::cos(u) + h * std::cos(phi);
  double r = 384401 * orbitFactor / 6378.16;
  double delta = std::atan2(rhoCos * std::sin(H), r * std::cos(dec) - rhoCos * std::cos(H));
  double H1 = wrapTurn(H + delta);
  double ra1 = ra - delta;
  double dec1 = std::atan(std::cos(H1) * (r * std::sin(dec) - rhoSin) / (r * std::cos(dec) * std::cos(H) - rhoCos));

  double eps = obl;
  // Rotates the shifted position back from equatorial to ecliptic coordinates.
  GammaM = wrapTurn(std::atan2(std::sin(ra1) * std::cos(eps) + std::tan(dec1) * std::sin(eps), std::cos(ra1)));
  BetaM = clampedAsin(std::sin(dec1) * std::cos(eps) - std::cos(dec1) * std::sin(eps) * std::sin(ra1));

  double e, b;
  GetBearingElevation(e, b, dec1, ra1);
  fMoonE = e / kDeg;
  fMoonB = b / kDeg;
  MoonRA = ra1;
  MoonDec = dec1;
  MoonHourA = lastHourA;
  // Set last, once the fields are filled. Whatever changes the observer or the date has to clear
  // it, or the getters go on returning the earlier position.
  moonValid = true;
}

double Tsun::getMoonE() {
  if (!moonValid) Moon();
  return fMoonE;
}

double Tsun::getMoonB() {
  if (!moonValid) Moon();
  return fMoonB;
}

double Tsun::getMoonD() {
  if (!moonValid) Moon();
  return fDistanceToMoon;
}

double Tsun::getMoonPhase() {
  if (!moonValid) Moon();
  return fPhase;
}

bool Tsun::getWaxing() {
  if (!moonValid) Moon();
  return fwaxing;
}

double Tsun::sunMoonAngle() {
  // Axes are east, north and up: bearing 90 at elevation 0 gives (1, 0, 0).
  auto unit = [](double bearing, double elevation, double v[3]) {
    double B = bearing * kDeg, E = elevation * kDeg;
    v[0] = std::sin(B) * std::cos(E);
    v[1] = std::cos(B) * std::cos(E);
    v[2] = std::sin(E);
  };
  double s[3], m[3];
  unit(getSunB(), getSunE(), s);
  unit(getMoonB(), getMoonE(), m);
  // the angle at the origin of the triangle sun direction, origin, moon direction
  return Ttrig::AngleBetweenLines(s[0], s[1], s[2], 0, 0, 0, m[0], m[1], m[2]) / kDeg;
}

// ---------------------------------------------------------------- planets

double Tsun::planetRADEC(double& ra, double& dec, double period, double epochLongitude, double perihelionLongitude,
                         double eccentricity, double semiMajorAxis, double inclination, double nodeLongitude) {
  // Finds the planet's and the earth's places around the sun, then takes the direction from one to
  // the other. ra and dec are returned in radians and the distance in metres.
  double D = ob->getJDate() - 2444238.5;
  double eps = epochLongitude * kDeg, w = perihelionLongitude * kDeg;
  double incl = inclination * kDeg, node = nodeLongitude * kDeg;
  // Mean motion since the epoch. Mercury's 0.24085 makes a full turn in about 88 days.
  double N = 0.017202791208627 * D / period;
  double l = wrapTurn(N + 2 * eccentricity * std::sin(N + eps - w) + eps);
  double v = l - w;
  double r = semiMajorAxis * (1 - eccentricity * eccentricity) / (1 + eccentricity * std::cos(v));

  // The same steps as for the planet, with the earth's constants already combined: 0.033436 is 2 *
  // kEcc, 0.9997205 is 1 - kEcc², and 3.762863 is 102.596403 - 98.83354. Change one and the others
  // must follow.
  double Ne = 0.017202791208627 * D / 1.00004;
  double Me = Ne - 3.762863 * kDeg;
  double L = Ne + 0.033436 * std::sin(Me) + 98.83354 * kDeg;
  double R = 0.999720508476 / (1 + kEcc * std::cos(L - 102.596403 * kDeg));

  // Projects the tilted orbit onto the ecliptic: psi is the latitude seen from the sun, l1 the
  // longitude and r1 the shortened radius.
  double psi = clampedAsin(std::sin(l - node) * std::sin(incl));
  double l1 = node + std::atan2(std::sin(l - node) * std::cos(incl), std::cos(l - node));
  double r1 = r * std::cos(psi);

  // atan2 lets one formula serve planets inside and outside the earth's orbit. With l1 equal to L,
  // r1 = 1.5 and R = 1 give atan2(0, -0.5), half a turn, so lambda points along L, away from the
  // sun; r1 = 0.7 gives 0 and lambda points at the sun.
  double lambda = L + M_PI + std::atan2(r1 * std::sin(L - l1), R - r1 * std::cos(L - l1));
  double beta = std::atan2(r1 * std::tan(psi) * std::sin(lambda - l1), R * std::sin(l1 - L));
  // A latitude lies within 90 degrees, but atan2 can answer in the opposite half turn. Taking off
  // half a turn keeps the tangent: 179 degrees becomes -1.
  if (beta > M_PI / 2) beta -= M_PI;
  if (beta < -M_PI / 2) beta += M_PI;

  const double e = 23.441884 * kDeg;
  ra = wrapTurn(std::atan2(std::sin(lambda) * std::cos(e) - std::tan(beta) * std::sin(e), std::cos(lambda)));
  dec = clampedAsin(std::sin(beta) * std::cos(e) + std::cos(beta) * std::sin(e) * std::sin(lambda));
  // the earth-planet distance from the two radius vectors and the angle between the
  // heliocentric longitudes, the planet's taken in the ecliptic
  double gap = l1 - L;
  // The max keeps a tiny negative rounding result from turning the root into NaN.
  return std::sqrt(std::max(0.0, r * r + R * R - 2 * r * R * std::cos(gap))) * 1.495985e11;
}

double Tsun::NamedPlanet(double jd, const std::string& name, double& ra, double& dec) {
  const PlanetElements* p = findPlanet(name);
  // An unknown name returns 0 and leaves ra, dec and the date untouched. For a known one the
  // observer's date stays at jd after the call.
  if (!p) return 0;
  ob->setJday(jd);
  return planetRADEC(ra, dec, p->period, p->epochLong, p->perihelion, p->ecc, p->axis, p->incl, p->node);
}

double Tsun::NamedPlanet(const std::string& name, double& elevation, double& bearing) {
  double ra = 0, dec = 0;
  double d = NamedPlanet(ob->getJDate(), name, ra, dec);
  // A distance of 0 means the name was not found; elevation and bearing are then left unset.
  // Otherwise they are in radians, unlike the moon getters, which return degrees.
  if (d == 0) return 0;
  GetBearingElevation(elevation, bearing, dec, ra);
  return d;
}

// ---------------------------------------------------------------- moon disc and terminator

double Tsun::moonShade(TCanvas& canvas, int centreX, int centreY, double phase, int radius) {
  // Centres the globe on the moon and asks for the direction of the sun from there, which tilts
  // the shading so that the dark limb faces away from the sun. The angle is returned so that a
  // caller can draw again with the same tilt.
  double b = ortho->OrthoBearing(getSunE(), getSunB(), getMoonE(), getMoonB());
  double turn = -(b * kDeg) - M_PI / 2;
  moonShade(canvas, centreX, centreY, phase, radius, turn);
  return turn;
}

void Tsun::moonShade(TCanvas& canvas, int centreX, int centreY, double phase, int radius, double turn) {
  moonShade(canvas, centreX, centreY, phase, radius, turn, true);
}

void Tsun::moonShade(TCanvas& canvas, int centreX, int centreY, double phase, int radius, double turn, bool dark) {
  // Width of the terminator's half ellipse: 1 at phase 0, 0 at phase 50 (a straight edge), -1 at
  // phase 100.
  double p = -(phase - 50) / 50;
  std::vector<TPoint> pts;
  pts.reserve(181);
  for (int k = 0; k <= 180; ++k) {
    double t = k * 2 * kDeg;
    double b = std::sin(t), c = std::cos(t);
    // One half of the outline stays on the limb and the other is squeezed to the terminator. For
    // the dark part, p = 1 leaves the full circle, and p = -1 folds the edge onto the limb so that
    // nothing is covered. The lit part squeezes the other half and behaves the opposite way.
    if (dark) {
      if (k < 90) b = p * std::sin(t);
    } else if (k > 90) {
      b = -p * std::sin(t);
    }
    double d = std::sqrt(b * b + c * c);
    double e = std::atan2(b, c) - turn;
    pts.push_back(TPoint{centreX - roundEven(radius * d * std::sin(e)), centreY + roundEven(radius * d * std::cos(e))});
  }
  canvas.polygon(pts.data(), static_cast<int>(pts.size()));
}

double Tsun::terminator(double sunLongitude, double sunLatitude, double longitude) {
  double a = longitude + sunLongitude + 180;
  if (a > 360) a -= 360;
  if (a < 0) a += 360;
  double b = std::fabs(a - 180);
  if (sunLatitude == 0) return b <= 90 ? 90 : -90;
  double t = std::tan(sunLatitude * kDeg);
  // With sunLatitude 23 and b = 0 this is 90 - 23 = 67; it falls to 0 as b nears 90. The sign of
  // the result comes from b alone, not from the sun's hemisphere.
  double d = 90 * (1 - std::fabs(std::atan(t / std::cos(b * kDeg))) * 2 / M_PI);
  return b <= 90 ? d : -d;
}

// ---------------------------------------------------------------- orthographic globe

namespace r_Sun {

void Tortho::orthoInit() {
  ER = 6378137;
  hidden = false;
}

void Tortho::setreflong(double degrees) {
  // Corrects by a single turn, so the input must lie within 540 degrees of zero: 300 becomes -60.
  if (degrees > 180) degrees -= 360;
  if (degrees < -180) degrees += 360;
  mapCentreLong = degrees;
  initialized = false;
}

void Tortho::setreflat(double degrees) {
  mapCentreLat = degrees;
  initialized = false;
}

bool Tortho::CentreLL(double longitude, double latitude, double& turnedLong, double& turnedLat) const {
  // Written as a negated range test so that NaN is refused too. The outputs are then left
  // untouched.
  if (!(latitude >= -90 && latitude <= 90)) return false;
  double lam = (longitude - mapCentreLong) * kDeg, phi = latitude * kDeg;
  double k = std::cos(phi) * ER;
  double h = std::hypot(k * std::cos(lam), std::sin(phi) * ER);
  // Turns the point about the east-west axis by the centre's latitude, which brings the map centre
  // to 0, 0. Inputs are in degrees, outputs in radians.
  double r = std::atan2(std::sin(phi) * ER, k * std::cos(lam)) - mapCentreLat * kDeg;
  turnedLat = clampedAsin(std::sin(r) * h / ER);
  turnedLong = std::atan2(std::sin(lam) * k, h * std::cos(r));
  return true;
}

void Tortho::getXY(double latitude, double longitude, double& x, double& y) {
  // These zeros are what a refused latitude falls back on: such a point lands on the map centre
  // and counts as visible.
  double lam = 0, phi = 0;
  CentreLL(longitude, latitude, lam, phi);
  hidden = std::fabs(lam) > M_PI / 2;
  y = std::sin(phi) * ER;
  x = std::sin(lam) * std::cos(phi) * ER;
  // A point on the far side is moved out to the rim in its own direction, so callers still get a
  // usable bearing; hidden tells them it is not in view.
  if (hidden) {
    double g = std::atan2(x, y);
    x = ER * std::sin(g);
    y = ER * std::cos(g);
  }
  x += refeasting;
  y += refnorthing;
}

void Tortho::doOrthoLL(double x, double y, double& longitude, double& latitude) const {
  // Radius of the slice through the globe at this x. At the extreme east and west it shrinks to 0,
  // hence the guard on the division below.
  double a = std::sin(clampedAcos(x / ER)) * ER;
  double b = (a == 0 ? 0 : clampedAsin(y / a)) + mapCentreLat * kDeg;
  if (b > M_PI) b -= kTwoPi;
  if (b < -M_PI) b += kTwoPi;
  double lat = clampedAsin(a * std::sin(b) / ER);
  double c = std::cos(lat) * ER;
  double lon = c == 0 ? 0 : clampedAsin(x / c) / kDeg;
  // Beyond 90 degrees the point lies over the pole, on the opposite meridian. With the centre at
  // latitude 80 and a point 30 degrees above it, b is 110, the latitude 70 and the longitude 180
  // away from the centre.
  if (std::fabs(b) > M_PI / 2) lon = lon >= 0 ? 180 - lon : -180 - lon;
  latitude = lat / kDeg;
  longitude = wrapLong(lon + mapCentreLong);
}

bool Tortho::getLL(double x, double y, double& longitude, double& latitude) const {
  x -= refeasting;
  y -= refnorthing;
  // Outside the disc there is no point on the globe, so false comes with zeroed outputs.
  if (x * x + y * y > ER * ER) {
    longitude = 0;
    latitude = 0;
    return false;
  }
  doOrthoLL(x, y, longitude, latitude);
  return true;
}

void Tortho::OrthoPerimeter(double bearing, double& longitude, double& latitude) const {
  double t = bearing * kDeg;
  // Goes straight to doOrthoLL: rim points could fail getLL's disc test by rounding, and no
  // easting or northing offset applies here.
  doOrthoLL(ER * std::sin(t), ER * std::cos(t), longitude, latitude);
}

void Tortho::OrthoPerimeter(double bearing, double factor, double& longitude, double& latitude) {
  double t = bearing * kDeg;
  doOrthoLL(factor * ER * std::sin(t), factor * ER * std::cos(t), longitude, latitude);
  // The centre is borrowed for the second conversion and must be put back, or later conversions
  // would use the opposite side of the globe.
  double keepLong = mapCentreLong, keepLat = mapCentreLat;
  setreflong(wrapLong(longitude + 180));
  setreflat(-latitude);
  doOrthoLL(-ER * std::sin(t), ER * std::cos(t), hiddenLong, hiddenLat);
  setreflong(keepLong);
  setreflat(keepLat);
}

double Tortho::OrthoBearing(double latitude, double longitude, double centreLat, double centreLong) {
  if (!std::isfinite(longitude) || !std::isfinite(centreLong)) return 0;
  longitude = wrapLong(longitude);
  centreLong = wrapLong(centreLong);
  if (std::fabs(latitude) > 90 || std::fabs(centreLat) > 90 || !std::isfinite(latitude) || !std::isfinite(centreLat))
    return 0;
  // The globe stays centred here after the call. The bearing also counts on refeasting and
  // refnorthing being zero, since getXY adds them to x and y.
  setreflong(centreLong);
  setreflat(centreLat);
  double x, y;
  getXY(latitude, longitude, x, y);
  // Percentage of the globe's radius: a point 30 degrees from the centre gives 50, and one on the
  // far side gives 100 because getXY puts it on the rim.
  forthodistance = std::hypot(x, y) / ER * 100;
  return std::atan2(x, y) / kDeg;
}

void Tortho::orthoGrid(TCanvas& dc, const TRect& box, double halfWidthAngle, double bearing, double elevation) {
  double half = std::fabs(halfWidthAngle);
  // The radius is in pixels while the grid is drawn, chosen so that the half angle reaches the
  // box's side: 800 pixels wide at 30 degrees gives 400 / 0.5 = 800. The angle must not be 0.
  ER = (box.right - box.left) / 2.0 / std::sin(half * kDeg);
  setreflong(bearing);
  setreflat(elevation);
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  int span = roundEven(2 * half);
  auto line = [&](bool elevationLine, int fixed, int from, int to) {
    bool first = true;
    for (int v = from; v <= to; ++v) {
      double el = elevationLine ? fixed : v;
      double be = elevationLine ? v : fixed;
      // Past the zenith the line comes down on the other side: elevation 95 is 85 at the opposite
      // bearing.
      if (el > 90) {
        el = 180 - el;
        be += 180;
      }
      double x, y;
      getXY(el, be, x, y);
      if (hidden) continue;
      int px = roundEven(cx + x), py = roundEven(cy - y);
      if (first) dc.moveTo(px, py);
      else dc.lineTo(px, py);
      first = false;
    }
  };
  int e0 = static_cast<int>(std::trunc(elevation)), b0 = static_cast<int>(std::trunc(bearing));
  for (int e = e0 - span; e <= e0 + span + 1; ++e) line(true, e, b0 - span, b0 + span + 1);
  for (int b = b0 - span; b <= b0 + span + 1; ++b) line(false, b, e0 - span, e0 + span + 1);
  // Back to metres for the map conversions; the centre stays at the grid's bearing and elevation.
  ER = 6378137;
}

}  // namespace r_Sun
