// Values written as texts in the user's units: numbers with thousands separators, lengths
// (metric, imperial and compound imperial), areas, angles, latitudes and longitudes,
// coordinate pairs and map scales. Numbers use the separators of the services object.
#include "geometry/r_base_units.h"

#include "services/r_base.h"
#include "services/r_base_restore.h"

#include <cmath>
#include <numbers>

namespace {
// squareYard is yard squared, 0.9144 * 0.9144 = 0.83612736, so the two must change together.
constexpr double yard = 0.9144;
constexpr double squareYard = 0.83612736;
const char* const degreeSign = "\xC2\xB0";
const char* const squared = "\xC2\xB2";

std::string whole(double v) {
  double t = std::trunc(v);
  // A cast to long long is undefined for NaN, infinities and values out of its range, so these
  // take the floating-point route. The bound also lies just under 2^53, up to which a double holds
  // every integer exactly.
  if (!std::isfinite(t) || std::fabs(t) > 9e15) return Tos::DoubleToStr(0, '.', t);
  return std::to_string(static_cast<long long>(t));
}
}  // namespace

char Tunits::decimalSeparator() const {
  if (!os || os->UKformatDecimals) return '.';
  return os->decimalseparator;
}

char Tunits::thousandsSeparator() const {
  if (!os || os->UKformatDecimals) return ',';
  return os->thousandseparator;
}

std::string Tunits::toStr(int32_t decplaces, double value) const {
  return Tos::DoubleToStr(decplaces, decimalSeparator(), value);
}

std::string Tunits::toString(int32_t most, double value) const {
  return Tos::DoubleToString(most, decimalSeparator(), value);
}

std::string Tunits::unitText(const std::string& number, const std::string& unit, bool withUnits) const {
  if (!withUnits) return number;
  return number + " " + word(unit);
}

// Groups the integer part in threes. The text must be written with decimalSeparator(), since that
// mark tells where the integer part ends; without one the whole text counts as integer. The sign
// is set aside first, or "-123" would become "-,123".
std::string Tunits::commaize(const std::string& textIn) const {
  if (textIn.size() <= 2) return textIn;
  std::string text = textIn;
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t dec = text.find(decimalSeparator());
  if (dec == std::string::npos) dec = text.size();
  std::string out;
  out.reserve(text.size() + text.size() / 3 + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    // dec - i is the number of integer digits still to come. In "1234567.5" dec is 7, so
    // separators fall before i = 1 and i = 4 and give "1,234,567.5"; the test i < dec leaves the
    // decimals ungrouped.
    if (i > 0 && i < dec && (dec - i) % 3 == 0) out += thousandsSeparator();
    out += text[i];
  }
  return negative ? "-" + out : out;
}

std::string Tunits::scalestr(double scale) const {
  int most = scale >= 100 ? 0 : scale >= 40 ? 1 : scale >= 10 ? 2 : scale >= 4 ? 3 : scale >= 1 ? 4 : scale >= 0.5 ? 5 : 6;
  return "1: " + commaize(toString(most, scale));
}

std::string Tunits::simplelengthStrEx(double value, int32_t decplaces) const {
  // A negative decplaces leaves the choice to the services object, or to 2 when there is none.
  if (decplaces < 0) decplaces = os ? os->getdecplaces(2, value) : 2;
  return commaize(fixedDecimal ? toStr(decplaces, value) : toString(decplaces, value));
}

std::string Tunits::simpleareaStrEx(double value, int32_t decplaces) const {
  // Unlike lengths, areas take no notice of fixedDecimal, and a negative decplaces means 2.
  return commaize(toStr(decplaces < 0 ? 2 : decplaces, value));
}

std::string Tunits::LengthStrEx(double value, int32_t decPlaces, int32_t code, bool withunits) {
  // The conversions work on the magnitude and the last line puts the minus back, so the size tests
  // below hold for negative lengths too.
  const double v = std::fabs(value);
  auto num = [&](double n, int32_t places) { return simplelengthStrEx(n, places); };
  auto fixed = [&](double n, const char* unit) { return unitText(num(n, decPlaces), unit, withunits); };
  std::string text;
  switch (code) {
    case 0:
      // Code 0 picks the largest metric unit that gives at least 1: 0.25 m is written as 250 mm.
      // Zero and magnitudes under 1e-12 match no branch and leave the text empty.
      if (v >= 1000) {
        // Kilometres take the caller's places only while wantdecplaces is set, as CoordStr does.
        // Otherwise there are 3 below 100 km, which keeps single metres (12345 m gives 12.345),
        // and none from there on.
        int32_t places = wantdecplaces ? decPlaces : (v < 100000 ? 3 : 0);
        text = unitText(num(v / 1000, places), "km", withunits);
      } else if (v >= 1) {
        text = fixed(v, "m");
      } else if (v >= 0.001) {
        text = fixed(v * 1000, "mm");
      } else if (v >= 1e-6) {
        text = fixed(v * 1e6, "\xC2\xB5m");
      } else if (v >= 1e-9) {
        text = fixed(v * 1e9, "nm");
      } else if (v >= 1e-12) {
        text = fixed(v * 1e12, "pm");
      }
      break;
    case 1: text = fixed(v / 1000, "km"); break;
    case 2: text = fixed(v, "m"); break;
    case 3: text = fixed(v * 100, "cm"); break;
    case 4: text = fixed(v * 1000, "mm"); break;
    case 5: text = fixed(v * 1e6, "\xC2\xB5m"); break;
    case 6: text = fixed(v * 1e9, "nm"); break;
    case 7: text = fixed(v * 1e12, "pm"); break;
    case 50: {
      double y = v / yard;
      // 176000 yards are 100 miles, from which decimals are dropped. Below one mile, lengths from
      // 100 ft are written in yards, from 1 ft in feet and the rest in inches: 10 m are 32.8 ft,
      // so feet are used.
      if (y >= 176000)
        text = unitText(num(y / 1760, 0), "miles", withunits);
      else if (y >= 1760)
        text = fixed(y / 1760, "miles");
      else if (3 * y >= 100)
        text = fixed(y, "yds");
      else if (3 * y >= 1)
        text = fixed(3 * y, "ft");
      else
        text = fixed(36 * y, "\"");
      break;
    }
    case 51: text = fixed(v / 1609.344, "miles"); break;
    case 52: text = fixed(v / yard, "yd"); break;
    case 53: text = fixed(v * 3 / yard, "ft"); break;
    case 54: text = fixed(v * 36 / yard, "\""); break;
    // 2592 is 36 inches to the yard times 72 points to the inch.
    case 55: text = fixed(v * 2592 / yard, "pt"); break;
    case 62: text = fixed(v / 0.304800609, "ft US"); break;
    case 63: text = fixed(v / 20.1168, "chains"); break;
    case 79: text = unitText(simpleareaStrEx(v * customLengthFactor, decPlaces), customLengthUnit, withunits); break;
    case 56: {
      // 1.8 m are 5.9055 ft: 5 whole feet, and the remaining 0.9055 * 12 gives 10.87 inches at two
      // decimals. Without units this reads 5:10.87.
      double feet = v * 3 / yard;
      std::string f = num(std::trunc(feet), 0), in = num((feet - std::trunc(feet)) * 12, decPlaces);
      text = withunits ? f + " " + word("ft") + " " + in + " \"" : f + ":" + in;
      break;
    }
    case 57: {
      double yards = v / yard;
      std::string y = num(std::trunc(yards), 0), in = num((yards - std::trunc(yards)) * 36, decPlaces);
      text = y + " " + word("yd") + " " + in + "\"";
      break;
    }
    case 58:
    case 59: {
      double miles = v / 1609.344;
      // 58 and 59 differ only in how the rest of a mile is counted, in yards or in feet. 2000 m
      // are 1.242742 miles, and 0.242742 * 1760 leaves 427.23 yd.
      double rest = (miles - std::trunc(miles)) * (code == 58 ? 1760 : 5280);
      std::string m = num(std::trunc(miles), 0), r = num(rest, decPlaces);
      text = withunits ? m + " " + word("miles") + " " + r + " " + word(code == 58 ? "yd" : "ft") : m + ":" + r;
      break;
    }
    case 60:
    case 61: {
      double miles = v / 1609.344;
      // The value is cut twice: the fraction of a mile becomes feet or yards, and the fraction of
      // those becomes inches. Only the last part carries decPlaces.
      double part = (miles - std::trunc(miles)) * (code == 60 ? 5280 : 1760);
      double inches = (part - std::trunc(part)) * (code == 60 ? 12 : 36);
      std::string m = num(std::trunc(miles), 0), p = num(std::trunc(part), 0), in = num(inches, decPlaces);
      text = withunits ? m + " " + word("miles") + " " + p + " " + word(code == 60 ? "ft" : "yd") + " " + in + "\""
                       : m + ":" + p + ":" + in;
      break;
    }
    // angles given to the length text: 200 .. 202 are radians shown in the angle unit,
    // 203 and 206 are shown as they come
    case 200:
    case 201:
    case 202: text = anglestr(v * 57.29577951308232, withunits); break;
    case 203:
    case 206: text = anglestr(v, withunits); break;
    default: text = num(v, decPlaces); break;
  }
  return value < 0 ? "-" + text : text;
}

std::string Tunits::LengthStrLeast(double value, bool withUnits) {
  std::string s = LengthStr(value, withUnits);
  std::string number = s, unit;
  if (withUnits) {
    size_t blank = s.find(' ');
    if (blank != std::string::npos) {
      number = s.substr(0, blank);
      unit = s.substr(blank + 1);
    }
  }
  const char sep = decimalSeparator();
  // Zeros are stripped only while a decimal mark is present: "2.500" becomes "2.5", "2.000" loses
  // its zeros and then the mark, and "1200" stays whole.
  while (!number.empty() && number.find(sep) != std::string::npos && (number.back() == '0' || number.back() == sep))
    number.pop_back();
  // An exact multiple of 1000 in unit 2 is rewritten in kilometres, so "5,000" becomes "5". Zero
  // decimals must be gone by now, because the last four characters are cut.
  if (LinearUnits == 2 && value > 0 && std::fmod(value, 1000) == 0) {
    number.erase(number.size() - 4);   // the thousands separator and "000"
    unit = "Km";
  }
  return withUnits ? number + " " + unit : number;
}

std::string Tunits::areaStrEx(double value, int32_t decplaces, bool withUnits) const {
  const double v = value;
  auto out = [&](double n, int32_t places, const std::string& unit) {
    return unitText(simpleareaStrEx(n, places), unit, withUnits);
  };
  const std::string km2 = std::string("km") + squared, m2 = std::string("m") + squared;
  switch (AreaUnits) {
    case 0:
    case 100:
      // The tests run from large to small and the first that holds wins: 25000 square metres fail
      // both km tests and are written as 2.5 ha. Values under 1e-18, zero and negative ones
      // included, give an empty text.
      if (v >= 1e8) return out(v / 1e6, 0, km2);
      if (v >= 1e6) return out(v / 1e6, 2, km2);
      if (v >= 1000) return out(v / 1e4, decplaces, "ha");
      if (v >= 1) return out(v, decplaces, m2);
      if (v >= 1e-4) return out(v * 1e4, decplaces, std::string("cm") + squared);
      if (v >= 1e-6) return out(v * 1e6, decplaces, std::string("mm") + squared);
      if (v >= 1e-12) return out(v * 1e12, decplaces, std::string("\xC2\xB5m") + squared);
      if (v >= 1e-18) return out(v * 1e18, decplaces, std::string("nm") + squared);
      return "";
    case 50:
    case 150: {
      double s = v / squareYard;
      // 3097600 is 1760 squared, the square yards in a square mile, and 4840 of them make an acre.
      // The tests are strict, so exactly 4840 square yards are still written in yards.
      if (s > 100 * 3097600.0) return out(s / 3097600, 0, std::string("mile") + squared);
      if (s > 3097600) return out(s / 3097600, 2, std::string("mile") + squared);
      if (s > 4840) return out(s / 4840, decplaces, "acres");
      if (s > 1) return out(s, decplaces, std::string("yd") + squared);
      if (9 * s > 1) return out(9 * s, decplaces, std::string("ft") + squared);
      return out(1296 * s, decplaces, std::string("inch") + squared);
    }
    case 101: return out(v / 1e6, decplaces, km2);
    case 102: return out(v / 1e4, decplaces, "ha");
    case 103: return out(v, decplaces, m2);
    case 104: return out(v / 1e-4, decplaces, std::string("cm") + squared);
    case 105: return out(v / 1e-6, decplaces, std::string("mm") + squared);
    case 106: return out(v / 1e-12, decplaces, std::string("\xC2\xB5m") + squared);
    case 107: return out(v / 1e-18, decplaces, std::string("nm") + squared);
    case 151: return out(v / 2589988.110336, decplaces, std::string("mile") + squared);
    case 152: return out(v / (4840 * squareYard), decplaces, "acres");
    case 153: return out(v / squareYard, decplaces, std::string("yd") + squared);
    case 154: return out(9 * (v / squareYard), decplaces, std::string("ft") + squared);
    case 155: return out(1296 * (v / squareYard), decplaces, std::string("inch") + squared);
    case 156: return out(v / 0.092903411, decplaces, std::string("ft") + squared + " US");
    case 199: return out(v * customAreaFactor, decplaces, customAreaUnit);
    default: return "";
  }
}

// value comes in degrees. The code picks decimal degrees (200), degrees with minutes and seconds
// (202), radians (203) or grads (206); other codes give degrees and minutes.
std::string Tunits::anglestr(double value, int32_t decplaces, bool withUnits, int32_t code) const {
  const double a = std::fabs(value);
  std::string text;
  switch (code) {
    case 200: text = toStr(decplaces, a) + (withUnits ? degreeSign : ""); break;
    case 202: {
      double d = std::trunc(a);
      // 12.5125 gives d = 12, minutes = 30.75, m = 30 and 45 seconds.
      double minutes = (a - d) * 60;
      double m = std::trunc(minutes);
      std::string s = toStr(decplaces, (minutes - m) * 60);
      // The seconds are below 60 before rounding, so a text starting with "60" can only come from
      // rounding, whatever its decimals. Without decimals, 9.99999 gives 59 minutes and 59.96
      // seconds, which carries through to 10:00:0.
      if (s.rfind("60", 0) == 0) {
        // the seconds rounded up to a whole minute carry into the minutes and degrees
        s = toStr(decplaces, 0);
        m += 1;
        if (m == 60) {
          m = 0;
          d += 1;
        }
      }
      std::string mm = whole(m);
      if (mm.size() < 2) mm = "0" + mm;
      text = withUnits ? whole(d) + degreeSign + " " + mm + "' " + s + "\"" : whole(d) + ":" + mm + ":" + s;
      break;
    }
    case 203: text = toStr(decplaces, a * std::numbers::pi / 180) + (withUnits ? " " + word("radians") : ""); break;
    case 206: text = toStr(decplaces, a * 400 / 360) + (withUnits ? " " + word("grads") : ""); break;
    default: {
      double d = std::trunc(a);
      std::string m = toStr(decplaces, (a - d) * 60);
      // Here the minutes are the last part, so the carry goes straight to the degrees: 5.9999
      // without decimals gives 6:0.
      if (m.rfind("60", 0) == 0) {
        m = toStr(decplaces, 0);
        d += 1;
      }
      text = withUnits ? whole(d) + degreeSign + m + "'" : whole(d) + ":" + m;
      break;
    }
  }
  return value < 0 ? "-" + text : text;
}

std::string Tunits::EastWestStr(double value, int32_t latLongUnits, int32_t decplaces, bool longformat) {
  // angleUnits carries latLongUnits for the angleStr call and is put back on return. The side
  // alone tells the sign, so the magnitude is written; zero counts as East.
  TrestoreOnExit<int32_t> keep(angleUnits);
  angleUnits = latLongUnits;
  std::string side = word(value >= 0 ? "East" : "West");
  if (!longformat) side = side.substr(0, 1);
  return angleStr(std::fabs(value), decplaces, true) + " " + side;
}

std::string Tunits::NorthSouthStr(double value, int32_t latLongUnits, int32_t decplaces, bool longformat) {
  TrestoreOnExit<int32_t> keep(angleUnits);
  angleUnits = latLongUnits;
  std::string side = word(value >= 0 ? "North" : "South");
  if (!longformat) side = side.substr(0, 1);
  return angleStr(std::fabs(value), decplaces, true) + " " + side;
}

std::string Tunits::CoordStr(double x, double y, double scale, int32_t format, bool withunits, int32_t decplaces) {
  TrestoreOnExit<int32_t> keepPlaces(LinearDecPlaces);
  wantdecplaces = true;
  // A non-zero decplaces wins, then the places for the scale, then LinearDecPlaces as it stands.
  // Zero therefore means "not given" here, and a negative outcome is raised to 0.
  if (decplaces != 0)
    LinearDecPlaces = decplaces;
  else if (scale != 0)
    LinearDecPlaces = appropriateDecPlaces(scale);
  if (LinearDecPlaces < 0) LinearDecPlaces = 0;
  std::string text;
  if (format >= 80 && format <= 87) {
    text = OrdnanceSurveyStr(x, y, format);
  } else if (format >= 200 && format <= 202) {
    TrestoreOnExit<int32_t> keepUnits(latlongUnits), keepLatLong(latlongDecPlaces);
    latlongUnits = format;
    // The angle texts take decplaces as passed, not the places worked out above, which serve the
    // lengths. x is the longitude and y the latitude.
    latlongDecPlaces = decplaces;
    text = EastWestStr(x) + ",  " + NorthSouthStr(y);
  } else {
    text = LengthStr(x, withunits) + ", " + LengthStr(y, withunits);
  }
  wantdecplaces = false;
  return text;
}

// The decimals are the lengths' for the call; the general form is given none of its own.
std::string Tunits::CoordStr(double x, double y, int32_t decplaces) {
  TrestoreOnExit<int32_t> keep(LinearDecPlaces);
  LinearDecPlaces = decplaces;
  return CoordStr(x, y, coordinateFormat, true);
}

std::string Tunits::LinearDim(double metres, int32_t decplaces, bool trim) {
  std::string s = LengthStrEx(metres, decplaces, LinearUnits, false);
  // With one decimal or none nothing is trimmed, so the zeros of a whole number such as "100" are
  // not taken for decimals. At three, "1.500" becomes "1.5".
  if (trim && decplaces > 1) {
    const char sep = decimalSeparator();
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == sep) s.pop_back();
  }
  return s;
}

std::string Tunits::AppropriateLinearDim(double metres, int32_t decplaces, bool withUnits) {
  FromMetric(metres, 0);
  // LinearDim takes its unit from LinearUnits, so the member holds defaultUnit until the returned
  // text, unit name included, has been built.
  TrestoreOnExit<int32_t> keep(LinearUnits);
  LinearUnits = defaultUnit;
  std::string s = LinearDim(metres, decplaces);
  return withUnits ? s + LinearUnitStr() : s;
}

std::string Tunits::AppropriateAreaDim(double squareMetres, int32_t decplaces, bool withUnits) {
  FromMetric(squareMetres, 100);
  // areaStrEx reads AreaUnits, hence the same exchange. The number is asked for without units
  // because the short name is appended here.
  TrestoreOnExit<int32_t> keep(AreaUnits);
  AreaUnits = defaultUnit;
  std::string s = areaStrEx(squareMetres, decplaces, false);
  return withUnits ? s + shortUnitName(AreaUnits) : s;
}
