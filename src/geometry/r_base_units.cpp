/*
 * Converts measurements between a user's chosen units and the base units (metres, square metres,
 * degrees), names those units, and stores the choices as definition text or ini entries. One table
 * of codes, names and sizes drives both naming and conversion; a second list turns stored names
 * back into codes. The choices live in the TunitsRec part of a Tunits object, and reading settings
 * resolves names through unitNameToCode, so custom unit names must be set before stored settings
 * are read. Separate functions write and read grid references, and the neat number functions step
 * through fixed series of round values.
 */
#include "geometry/r_base_units.h"

#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"

#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <vector>

// Starts out null, so it has to be assigned before anything dereferences it.
std::unique_ptr<Tunits> units;

namespace {

constexpr double yard = 0.9144;
// The square of yard (0.9144 * 0.9144), so the two constants must change together.
constexpr double squareYard = 0.83612736;
// The zero is also a marker: both conversions test for it before using size, which keeps
// FromMetric from dividing by it.
constexpr double noSize = 0;   // converts as the value itself

struct UnitEntry {
  int32_t code;
  const char* singular;        // empty: the same as the plural (compound names) or none
  const char* plural;
  const char* shortName;       // empty: the singular name
  // Combined units 56 to 61 carry the size of the unit named first, so 1.524 m in feet and inches
  // converts to 5, counted in feet.
  double size;                 // one unit in the base unit; 0 none
};

// The unit table. Custom units (79, 199) take their names and factors from the object.
const UnitEntry unitTable[] = {
    {0, "metric (automatic)", "metric", "", noSize},
    {1, "Kilometre", "Kilometres", "km", 1000},
    {2, "metre", "metres", "m", noSize},
    {3, "centimetre", "centimetres", "cm", 0.01},
    {4, "millimetre", "millimetres", "mm", 0.001},
    {5, "micrometre", "micrometres", "\xC2\xB5m", 1e-6},
    {6, "nanometre", "nanometres", "nm", 1e-9},
    {7, "picometre", "picometres", "pm", 1e-12},
    {50, "imperial (automatic)", "imperial", "", noSize},
    {51, "mile", "miles", "miles", 1760 * yard},
    {52, "yard", "yards", "yd", yard},
    {53, "foot", "feet", "ft", yard / 3},
    {54, "inch", "inches", "inches", yard / 36},
    {55, "point", "points", "pt", yard / 2592},
    {56, "feet and inches", "feet and inches", "", yard / 3},
    {57, "yards and inches", "yards and inches", "", yard},
    {58, "miles and yards", "miles and yards", "", 1760 * yard},
    {59, "miles and feet", "miles and feet", "", 1760 * yard},
    {60, "miles, feet and inches", "miles, feet and inches", "", 1760 * yard},
    {61, "miles, yards and inches", "miles, yards and inches", "", 1760 * yard},
    {62, "US survey foot", "US survey feet", "survey ft", 0.304800609},
    {63, "chain", "chains", "chains", 22 * yard},
    {79, "", "", "", noSize},
    {80, "", "uk national grid - km", "", noSize},
    {81, "", "uk national grid - 100m", "", noSize},
    {82, "", "uk national grid - 10m", "", noSize},
    {83, "", "uk national grid - metres", "", noSize},
    {84, "", "ordnance survey land parcel", "", noSize},
    {100, "metric (automatic)", "metric area", "", noSize},
    {101, "square kilometre", "square kilometres", "km\xC2\xB2", 1e6},
    {102, "hectare", "hectares", "ha", 1e4},
    {103, "square metre", "square metres", "m\xC2\xB2", noSize},
    {104, "square centimetre", "square centimetres", "cm\xC2\xB2", 1e-4},
    {105, "square millimetre", "square millimetres", "mm\xC2\xB2", 1e-6},
    {106, "square micrometre", "square micrometres", "\xC2\xB5m\xC2\xB2", 1e-12},
    {107, "square nanometre", "square nanometres", "nm\xC2\xB2", 1e-18},
    {150, "imperial (automatic)", "imperial area", "", noSize},
    {151, "square mile", "square miles", "mile\xC2\xB2", 3097600 * squareYard},
    {152, "acre", "acres", "acre", 4840 * squareYard},
    {153, "square yard", "square yards", "yd\xC2\xB2", squareYard},
    {154, "square foot", "square feet", "ft\xC2\xB2", squareYard / 9},
    {155, "square inch", "square inches", "inch\xC2\xB2", squareYard / 1296},
    {156, "square survey foot", "square survey feet", "survey ft\xC2\xB2", 0.092903411},
    {199, "", "", "", noSize},
    {200, "degree", "degrees", "\xC2\xB0", noSize},
    {201, "degrees and minutes", "degrees and minutes", "", noSize},
    {202, "degrees, minutes, and seconds", "degrees, minutes and seconds", "", noSize},
    {203, "radian", "radians", "rad", 57.29577951308232},
    {204, "minute", "minutes", "'", noSize},
    {205, "second", "seconds", "\"", noSize},
    {206, "grad", "grads", "gon", 360.0 / 400.0},
    {207, "pixel", "pixels", "px", noSize},
    {250, "object", "objects", "object", noSize},
};

// Returns null for a code that has no row, such as -1000 or a "per" code above 1000, so callers
// must check the result before using it.
const UnitEntry* findUnit(int32_t code) {
  for (const auto& e : unitTable)
    if (e.code == code) return &e;
  return nullptr;
}

// names that read back to a code, in the order they are tried
struct NameCode {
  // Null marks a custom unit; lookUpName then compares with the custom name it was given.
  const char* name;
  int32_t code;
};
// Names are in lower case because the input is lower-cased before comparing. Position settles
// clashes: a custom area unit called "feet" is reached before the length and gives 199, while a
// custom length of that name comes too late and gives 53.
const NameCode nameCodes[] = {
    {"metric", 0}, {"metric area", 100}, {"imperial", 50}, {"imperial area", 150}, {"objects", 250},
    {"none", 250}, {"square kilometres", 101}, {"hectares", 102}, {"ha", 102}, {"square metres", 103},
    {"square centimetres", 104}, {"square millimetres", 105}, {"square micrometres", 106},
    {"square nanometres", 107}, {"square miles", 151}, {"acres", 152}, {"square yards", 153},
    {"square feet", 154}, {"square survey feet", 156}, {"square inches", 155}, {nullptr, 199},
    {"kilometres", 1}, {"km", 1}, {"metres", 2}, {"m", 2}, {"centimetres", 3}, {"cm", 3},
    {"millimetres", 4}, {"mm", 4}, {"micrometres", 5}, {"nanometres", 6}, {"picometres", 7}, {"miles", 51},
    {"yards", 52}, {"yd", 52}, {"feet", 53}, {"ft", 53}, {"'", 53}, {"inches", 54}, {"\"", 54},
    {"points", 55}, {"pt", 55}, {"feet and inches", 56}, {"yards and inches", 57}, {"miles and yards", 58},
    {"miles and feet", 59}, {"miles, feet and inches", 60}, {"miles, yards and inches", 61},
    {"us survey feet", 62}, {"chains", 63}, {"uk national grid - metres", 83}, {"uk national grid - 10m", 82},
    {"uk national grid - 100m", 81}, {"uk national grid - km", 80}, {"ordnance survey land parcel", 84},
    {nullptr, 79}, {"degrees", 200}, {"minutes", 204}, {"seconds", 205}, {"degrees and minutes", 201},
    {"degrees, minutes and seconds", 202}, {"radians", 203}, {"grads", 206}, {"pixels", 207},
};

std::string lowerCase(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The custom names must arrive lower-cased, since name is lower-cased before it is compared with
// them. An empty name counts as metres.
int32_t lookUpName(const std::string& nameIn, const std::string& customLength, const std::string& customArea) {
  std::string name = nameIn.empty() ? "metres" : lowerCase(nameIn);
  if (name.rfind("per ", 0) == 0) {
    std::string rest = name.substr(4);
    // Adding "s" to foot or inch gives no name in the list, so these are mapped directly: "per
    // foot" is 53 + 1000.
    if (rest == "foot") return 1053;
    if (rest == "square foot") return 1154;
    if (rest == "square survey foot") return 1156;
    if (rest == "inch") return 1054;
    if (rest == "square inch") return 1155;
    // Other units are looked up by their plural: "per metre" becomes "metres", finds 2 and returns
    // 1002.
    return lookUpName(rest + "s", customLength, customArea) + 1000;
  }
  // Only the text after the first colon counts, so "length: feet" reads as feet once the blank is
  // trimmed.
  size_t colon = name.find(':');
  if (colon != std::string::npos) name = name.substr(colon + 1);
  name = Tos::Trim(name);
  for (const auto& nc : nameCodes) {
    if (nc.name) {
      if (name == nc.name) return nc.code;
      continue;
    }
    // a custom unit without a name is never matched
    const std::string& custom = nc.code == 199 ? customArea : customLength;
    if (!custom.empty() && name == custom) return nc.code;
  }
  return -1000;
}

}  // namespace

// These values are also the header's initialisers and the defaults in iniKeys, so a change must be
// made in each place. Since getdef leaves out values equal to the defaults, a new default also
// changes the meaning of definitions already stored.
void TunitsRec::clear() {
  LinearUnits = 2;
  LinearDecPlaces = 3;
  PaperUnits = 4;
  FontUnits = 4;
  FontDecplaces = 2;
  PaperDecplaces = 2;
  AreaUnits = 102;
  areaDecPlaces = 2;
  angleUnits = 200;
  angleDecPlaces = 2;
  latlongUnits = 200;
  latlongDecPlaces = 6;
  altitudeUnits = 2;
  altitudeDecPlaces = 3;
  osdigits = 8;
}

Tunits::Tunits() { setdef(""); }

// Without a services object the word comes back untranslated, so names still work while os is
// null.
std::string Tunits::word(const std::string& w) const {
  if (w.empty()) return w;
  return os ? os->wd("units", w) : w;
}

// Angle symbols and pixels are returned without translation. Codes in neither group below, such as
// 0 or 56, have no short form in the table and fall back to the long singular name.
std::string Tunits::shortUnitName(int32_t code) const {
  switch (code) {
    case 200: return "\xC2\xB0";
    case 203: return "rad";
    case 204: return "'";
    case 205: return "\"";
    case 206: return "gon";
    case 207: return "px";
    case 79: return word(customLengthUnit);
    case 199: return word(customAreaUnit);
    default: break;
  }
  bool translated = (code >= 1 && code <= 7) || (code >= 51 && code <= 55) || code == 62 || code == 63 ||
                    (code >= 101 && code <= 107) || (code >= 151 && code <= 156) || code == 250;
  if (translated) {
    const UnitEntry* e = findUnit(code);
    if (e) return word(e->shortName);
  }
  return LongUnitName(code);
}

// Grid reference codes 80 to 84 have only a plural in the table, hence the empty result. Combined
// units 56 to 61 come back untranslated here, whereas LongUnitsName passes their plurals through
// word.
std::string Tunits::LongUnitName(int32_t code) const {
  if (code == 79) return word(customLengthUnit);
  if (code == 199) return word(customAreaUnit);
  const UnitEntry* e = findUnit(code);
  if (!e || (code >= 80 && code <= 84)) return "";
  if (code >= 56 && code <= 61) return e->singular;
  return word(e->singular);
}

// 1053 gives "per foot", where foot is translated but "per " is not. A unit without a singular
// name gives empty text, not a bare "per ".
std::string Tunits::LongUnitsName(int32_t code) const {
  if (code > 1000) {
    std::string name = LongUnitName(code - 1000);
    return name.empty() ? name : "per " + name;
  }
  return word(rawLongUnitsName(code));
}

// Stays untranslated because getdef and the ini writers store this text, and unitNameToCode must
// recognise it again whatever the wording language.
std::string Tunits::rawLongUnitsName(int32_t code) const {
  if (code == 79) return customLengthUnit;
  if (code == 199) return customAreaUnit;
  const UnitEntry* e = findUnit(code);
  return e ? e->plural : "";
}

int32_t Tunits::unitNameToCode(const std::string& name) const {
  // the name is matched lower-cased, so the custom names are too: one stored with a capital
  // still reads back to its code, as every other plural name does
  return lookUpName(name, lowerCase(customLengthUnit), lowerCase(customAreaUnit));
}

// Custom factors count units per metre, the inverse of size in the table, so they divide here:
// with a factor of 4, 10 units are 2.5 m, while 10 feet are 10 * 0.3048 = 3.048 m. A custom factor
// of 0, like an unknown code, leaves the value unchanged.
double Tunits::ToMetric(double value, int32_t code) const {
  if (code == 79) return customLengthFactor != 0 ? value / customLengthFactor : value;
  if (code == 199) return customAreaFactor != 0 ? value / customAreaFactor : value;
  const UnitEntry* e = findUnit(code);
  if (!e || e->size == noSize) return value;
  return value * e->size;
}

// Not const, because an automatic code records its choice in defaultUnit, where a caller can find
// which unit the result is in. Other codes leave defaultUnit alone, so it may still hold an
// earlier choice.
double Tunits::FromMetric(double value, int32_t code) {
  double v = value;
  switch (code) {
    case 0:
      // The first limit reached wins: 2500 gives code 1 and the result 2.5. Centimetres are passed
      // over, so 0.5 becomes 500 mm. Values below 1e-12, negative ones included, keep code 0 and
      // return unchanged.
      code = v >= 1000 ? 1 : v >= 1 ? 2 : v >= 0.001 ? 4 : v >= 1e-6 ? 5 : v >= 1e-9 ? 6 : v >= 1e-12 ? 7 : 0;
      defaultUnit = code;
      break;
    case 100:
      // Square centimetres are passed over too: 0.5 becomes 500000 square millimetres, while 25000
      // becomes 2.5 hectares. Anything below 1e-6 is given in square micrometres.
      code = v >= 1e6 ? 101 : v >= 1e4 ? 102 : v >= 1 ? 103 : v >= 1e-6 ? 105 : 106;
      defaultUnit = code;
      break;
    case 50:
      code = v >= 1760 / yard ? 51 : v >= 1 / yard ? 52 : v >= (1.0 / 3) / yard ? 53 : 54;
      defaultUnit = code;
      break;
    case 150:
      code = v >= 3097600 / squareYard   ? 151
             : v >= 4840 / squareYard    ? 152
             : v >= 1 / squareYard       ? 153
             : v >= (1.0 / 9) / yard     ? 154
                                         : 155;
      defaultUnit = code;
      break;
    default:
      break;
  }
  if (code == 79) return value * customLengthFactor;
  if (code == 199) return value * customAreaFactor;
  const UnitEntry* e = findUnit(code);
  if (!e || e->size == noSize) return value;
  return value / e->size;
}

// Exactly 1000 still counts as metres here, though FromMetric's automatic choice moves to
// kilometres at 1000. Decimals fall as the number grows: 42.5 gets metres with 2 decimals, 12000
// kilometres with 2, and 0.07 millimetres with 1. Negative values end in the millimetre branch.
void Tunits::appropriateLengthUnits(double v, int32_t& code, int32_t& decimals) const {
  if (v >= 1 && v <= 1000) {
    code = 2;
    decimals = v < 10 ? 3 : v < 50 ? 2 : v < 100 ? 1 : 0;
  } else if (v > 1000) {
    code = 1;
    decimals = v < 10000 ? 3 : v < 50000 ? 2 : v < 100000 ? 1 : 0;
  } else {
    code = 4;
    decimals = v >= 0.1 ? 0 : v >= 0.05 ? 1 : 2;
  }
}

// Compares with a freshly built TunitsRec and writes differences only: if just the paper unit was
// changed to centimetres, the text is "paper=centimetres". Unchanged choices give an empty string.
// Custom names, their factors and fixedDecimal are not part of the text.
std::string Tunits::getdef() const {
  TunitsRec defaults;
  std::vector<std::string> lines;
  auto unitLine = [&](const char* key, int32_t value, int32_t def) {
    if (value != def) lines.push_back(std::string(key) + "=" + rawLongUnitsName(value));
  };
  auto placesLine = [&](const char* key, int32_t value, int32_t def) {
    if (value != def) lines.push_back(std::string(key) + "=" + std::to_string(value));
  };
  unitLine("linear", LinearUnits, defaults.LinearUnits);
  placesLine("linear places", LinearDecPlaces, defaults.LinearDecPlaces);
  unitLine("area", AreaUnits, defaults.AreaUnits);
  placesLine("area places", areaDecPlaces, defaults.areaDecPlaces);
  unitLine("angle", angleUnits, defaults.angleUnits);
  placesLine("angle places", angleDecPlaces, defaults.angleDecPlaces);
  unitLine("latlong", latlongUnits, defaults.latlongUnits);
  placesLine("latlong places", latlongDecPlaces, defaults.latlongDecPlaces);
  unitLine("paper", PaperUnits, defaults.PaperUnits);
  placesLine("paper places", PaperDecplaces, defaults.PaperDecplaces);
  unitLine("font", FontUnits, defaults.FontUnits);
  placesLine("font places", FontDecplaces, defaults.FontDecplaces);
  unitLine("altitude", altitudeUnits, defaults.altitudeUnits);
  placesLine("altitude places", altitudeDecPlaces, defaults.altitudeDecPlaces);
  placesLine("os digits", osdigits, defaults.osdigits);
  std::string text;
  // The line break goes in front of each line but the first, so the text has no trailing break.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// Resets first, because a definition omits whatever equals a default; without clear, choices from
// an earlier definition would survive. Custom names and factors stay as they are, and a key given
// twice takes its last value.
void Tunits::setdef(const std::string& definition) {
  clear();
  fixedDecimal = true;
  TStringList lines;
  lines.setText(definition);
  for (int i = 0; i < lines.count(); ++i) {
    const std::string& line = lines[i];
    size_t eq = line.find('=');
    // Lines without "=" are skipped. Keys must match exactly, including case and blanks, and
    // unknown keys are ignored.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    auto unit = [&](const char* emptyMeans) { return unitNameToCode(value.empty() ? emptyMeans : value); };
    auto places = [&]() { return Tos::StrToInt(value); };
    if (key == "linear") LinearUnits = unit("metres");
    else if (key == "linear places") LinearDecPlaces = places();
    else if (key == "area") AreaUnits = unit("hectares");
    else if (key == "area places") areaDecPlaces = places();
    else if (key == "angle") angleUnits = unit("");
    else if (key == "angle places") angleDecPlaces = places();
    else if (key == "latlong") latlongUnits = unit("");
    else if (key == "latlong places") latlongDecPlaces = places();
    else if (key == "paper") PaperUnits = unit("");
    else if (key == "paper places") PaperDecplaces = places();
    else if (key == "font") FontUnits = unit("");
    else if (key == "font places") FontDecplaces = places();
    else if (key == "altitude") altitudeUnits = unit("");
    else if (key == "altitude places") altitudeDecPlaces = places();
    else if (key == "os digits") osdigits = places();
  }
}

namespace {
// the keys of the ini section, in the order they are written
struct IniKey {
  const char* key;
  // Selects which default applies: unitDefault for a unit name, placesDefault for a number. The
  // other field is only a filler.
  bool isUnit;
  const char* unitDefault;
  int32_t placesDefault;
};
// The keys differ from those of the definition text ("lat long dec places" here, "latlong places"
// there), so the two forms are not interchangeable.
const IniKey iniKeys[15] = {
    {"linear", true, "metres", 0},        {"linear dec places", false, "", 3}, {"area", true, "hectares", 0},
    {"area dec places", false, "", 2},    {"angle", true, "degrees", 0},       {"angle dec places", false, "", 2},
    {"lat long", true, "degrees", 0},     {"lat long dec places", false, "", 6},
    {"paper", true, "millimetres", 0},    {"paper dec places", false, "", 2},
    {"font", true, "millimetres", 0},     {"font dec places", false, "", 2},   {"altitude", true, "metres", 0},
    {"altitude dec places", false, "", 3}, {"OS digits", false, "", 8}};

// the choices in the order of the keys above
std::array<int32_t*, 15> choices(TunitsRec& u) {
  // Each pointer belongs to the row of iniKeys at the same index; reordering one side alone would
  // store values under the wrong keys. The pointers are valid only while u lives.
  return {&u.LinearUnits,  &u.LinearDecPlaces,  &u.AreaUnits,     &u.areaDecPlaces, &u.angleUnits,
          &u.angleDecPlaces, &u.latlongUnits,   &u.latlongDecPlaces, &u.PaperUnits,  &u.PaperDecplaces,
          &u.FontUnits,    &u.FontDecplaces,    &u.altitudeUnits, &u.altitudeDecPlaces, &u.osdigits};
}
}  // namespace

// Overwrites all 15 choices. A unit name that is not recognised is stored as -1000, with which the
// conversions return values unchanged.
void Tunits::loadFromIni(TQVini& ini) {
  auto values = choices(*this);
  for (size_t k = 0; k < 15; ++k) {
    const IniKey& ik = iniKeys[k];
    if (ik.isUnit)
      *values[k] = unitNameToCode(ini.readString("units", ik.key, ik.unitDefault));
    else
      *values[k] = ini.readInteger("units", ik.key, ik.placesDefault);
  }
}

void Tunits::saveToIni(TQVini& ini) const {
  // The const_cast only lets this method share choices with loadFromIni; nothing is written
  // through the pointers.
  auto values = choices(const_cast<Tunits&>(*this));
  for (size_t k = 0; k < 15; ++k) {
    const IniKey& ik = iniKeys[k];
    if (ik.isUnit)
      ini.writestring("units", ik.key, rawLongUnitsName(*values[k]));
    else
      ini.writeInteger("units", ik.key, *values[k]);
  }
}

// Gives the same keys and values as saveToIni, but as text lines with the section heading first
// and an empty line last.
void Tunits::saveToList(TStringList& list) const {
  auto values = choices(const_cast<Tunits&>(*this));
  list.add("[units]");
  for (size_t k = 0; k < 15; ++k) {
    const IniKey& ik = iniKeys[k];
    list.add(std::string(ik.key) + "=" + (ik.isUnit ? rawLongUnitsName(*values[k]) : std::to_string(*values[k])));
  }
  list.add("");
}

namespace {
// With feet as the unit, "12" gives 12 * 0.3048 = 3.6576. A result of 0 can mean a typed zero,
// unreadable text or a missing services object; callers cannot tell these apart.
double readValue(const std::string& text, const Tunits& u, int32_t code) {
  double v = 0;
  if (!os || !os->StrToDouble(text, v)) return 0;
  return u.ToMetric(v, code);
}
}  // namespace

double Tunits::LinearValue(const std::string& text) const { return readValue(text, *this, LinearUnits); }
double Tunits::AreaValue(const std::string& text) const { return readValue(text, *this, AreaUnits); }
double Tunits::PaperValue(const std::string& text) const { return readValue(text, *this, PaperUnits); }
double Tunits::FontValue(const std::string& text) const { return readValue(text, *this, FontUnits); }

// ---------------------------------------------------------------- grid references

namespace {

// Row 0 is the southernmost, so an index grows northwards and eastwards like the coordinates.
const char squareLetters[5][6] = {"VWXYZ", "QRSTU", "LMNOP", "FGHJK", "ABCDE"};   // by row, then column

// The value must not be negative, since the zeros would go in front of the minus sign. A number
// longer than digits is kept whole.
std::string padded(double value, int digits) {
  std::string s = std::to_string(static_cast<long long>(value));
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

// a half of a typed reference: a decimal number ("1.5" is one and a half), or else the value of
// the digits it begins with, 0 when it begins with none
double leadingNumber(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  double v = 0;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) v = v * 10 + (s[i] - '0');
  double fraction = 0;
  if (i < s.size() && s[i] == '.') {
    double unit = 0.1;
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits, unit /= 10) fraction += (s[i] - '0') * unit;
  }
  // Accepted only if the whole text was used and held a digit. Otherwise the digits at the very
  // start count: "12A" gives 12, but "-12A" gives 0 because the second pass takes no sign.
  if (i == s.size() && digits > 0) return negative ? -(v + fraction) : v + fraction;
  // not a number: its leading digits only
  v = 0;
  for (i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

// The first letter picks a 500 km square, the second a 100 km square inside it, and the digits
// give the offset within that. For x 530000, y 180000 these are T, Q and offsets 30000 and 80000:
// format 80 gives "TQ3080", format 85 "TQ 300 800".
std::string Tunits::OrdnanceSurveyStr(double x, double y, int32_t format) const {
  // a position that is no number has no square (its digits would come from an undefined cast)
  if (!std::isfinite(x) || !std::isfinite(y)) return "";
  // The signs are set aside because letters and digits are worked out from absolute values; each
  // is put back in front of its own digits further down.
  bool negX = x < 0, negY = y < 0;
  x = std::fabs(x);
  y = std::fabs(y);
  char first;
  if (x < 500000)
    first = y < 500000 ? 'S' : y < 1000000 ? 'N' : 'H';
  else
    first = y < 500000 ? 'T' : y < 1000000 ? 'O' : 'J';
  x = std::fmod(x, 500000.0);
  y = std::fmod(y, 500000.0);
  // After fmod both values lie below 500000, so row and col stay within 0 to 4. The square is
  // settled before the offsets are rounded, so rounding never changes the letters.
  int col = static_cast<int>(std::trunc(x)) / 100000;
  int row = static_cast<int>(std::trunc(y)) / 100000;
  // the offsets inside the 100 km square, taken by subtraction so that whole metres stay exact
  double ox = x - col * 100000.0, oy = y - row * 100000.0;
  double divisor;
  int digits;
  switch (format) {
    case 80: divisor = 1000; digits = 2; break;
    case 81: case 85: divisor = 100; digits = 3; break;
    case 82: case 86: divisor = 10; digits = 4; break;
    default: divisor = 1; digits = 5; break;   // 83, 84, 87 and anything else
  }
  // the offsets in whole cells, to the nearest, halves to even; one that rounds up to the
  // next power of ten keeps its extra digit
  auto cell = [divisor](double offset) { return std::nearbyint(offset / divisor); };
  std::string e = padded(cell(ox), digits);
  std::string n = padded(cell(oy), digits);
  if (negX) e.insert(0, "-");
  if (negY) n.insert(0, "-");
  std::string letters{first, squareLetters[row][col]};
  // Drops the letters and keeps the third and fourth characters of each half: offsets 34567 and
  // 81234 give "5623". This relies on the default case having padded both to at least five digits.
  if (format == 84) return e.substr(2, 2) + n.substr(2, 2);
  if (format >= 85 && format <= 87) return letters + " " + e + " " + n;
  return letters + e + n;
}

// "TQ3080" splits into 30 and 80; two digits each mean kilometres, giving x 530000 and y 180000.
// Blanks and case do not matter. An unaccepted first letter or empty text returns false with x and
// y untouched.
bool Tunits::OrdnanceSurveyToXY(const std::string& textIn, double& x, double& y) const {
  std::string text;
  for (char c : textIn)
    if (c != ' ') text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text.empty()) return false;
  double cx, cy;
  switch (text[0]) {
    case 'H': cx = 0; cy = 1000000; break;
    case 'N': cx = 0; cy = 500000; break;
    case 'S': cx = 0; cy = 0; break;
    case 'T': cx = 500000; cy = 0; break;
    default: return false;
  }
  char second = text.size() > 1 ? text[1] : '\0';
  if (second >= 'A' && second <= 'Z' && second != 'I') {
    // the letters run A..Z without I, five to a row from the north-west
    int k = second - 'A' - (second > 'I' ? 1 : 0);
    // For Q, k is 15: column 0, and row 4 - 3 = 1 counted from the south, which adds 100000 to cy.
    cx += (k % 5) * 100000.0;
    cy += (4 - k / 5) * 100000.0;
  }
  std::string rest = text.size() > 2 ? text.substr(2) : "";
  // Halves are split by character count, so with an odd length the last character is ignored.
  size_t n = rest.size() / 2;
  double e = leadingNumber(rest.substr(0, n));
  double nn = leadingNumber(rest.substr(n, n));
  double factor;
  switch (n) {
    case 2: factor = 1000; break;
    case 3: factor = 100; break;
    case 4: factor = 10; break;
    case 5: factor = 1; break;
    default:
      // Halves of another length set no cell size, so their numbers are added as plain metres. x
      // and y are written although the result is false: "TQ" alone gives the corner of its square.
      x = cx + e;
      y = cy + nn;
      return false;
  }
  x = cx + e * factor;
  y = cy + nn * factor;
  return true;
}

// ---------------------------------------------------------------- neat numbers

namespace {

// Each ratio leads from one neat value to the next, and their product is 10. From a power of ten
// the walk therefore passes 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9 and 10, then repeats
// a decade higher.
const double scaleRatios[14] = {1.25,      1.5 / 1.25, 2 / 1.5, 2.5 / 2, 3 / 2.5, 3.5 / 3, 4 / 3.5,
                                5.0 / 4,   6.0 / 5,    7.0 / 6, 7.5 / 7, 8 / 7.5, 9.0 / 8, 10.0 / 9};
const double option1Ratios[8] = {1.25, 1.5 / 1.25, 2 / 1.5, 2.5 / 2, 3.5 / 2.5, 5 / 3.5, 7.5 / 5, 10 / 7.5};
// From a power of ten these give 1.25, 2.5, 5 and 10.
const double option2Ratios[4] = {1.25, 2, 2, 2};
// From a power of ten these give 2.5, 5 and 10.
const double option4Ratios[3] = {2.5, 2, 2};

// a walk ends at the latest when the value overflows; this bounds it for any input
constexpr int maxSteps = 20000;

// Rounds to seven decimals, which removes the small errors that build up over many
// multiplications.
double round7(double v) { return std::nearbyint(v * 10000000) / 10000000; }

// value is where the walk stopped, previous the value one step earlier, and steps also tells which
// ratio comes next. If start is not below the number, both values equal start and steps is 0.
struct Walk {
  double value, previous;
  int steps;
};

double stepped(double value, const double* ratios, int count, int step, bool roundFrom100) {
  value *= ratios[step % count];
  // From 100 on the neat values are whole, so rounding at each step stops errors from building up.
  // Below that, values such as 12.5 must keep their fraction.
  if (roundFrom100 && value >= 100) value = std::nearbyint(value);
  return value;
}

// multiplies from start by the ratios in turn while the value is below the number,
// rounding to whole numbers from 100 on when asked
Walk walk(double number, double start, const double* ratios, int count, bool roundFrom100) {
  Walk w{start, start, 0};
  while (w.steps < maxSteps && w.value < number) {
    w.previous = w.value;
    w.value = stepped(w.value, ratios, count, w.steps, roundFrom100);
    ++w.steps;
  }
  return w;
}

}  // namespace

// For a scale of 130 the walk stops at 150: roundUp 0 gives 150, -1 gives 125, and 1 takes one
// more step to 200.
double Tunits::NeatScale(double scale, int roundUp) {
  Walk w = walk(scale, 0.001, scaleRatios, 14, true);
  if (roundUp == -1) return w.previous;
  if (roundUp == 1) return stepped(w.value, scaleRatios, 14, w.steps, true);
  return w.value;
}

// Expects a positive value from the neat series: it is reduced to one decade, moved one place in
// the list and scaled back. From 1000, v is 10 and e is 2; going up wraps to 1.25 with e 3, giving
// 1250.
double Tunits::NextNeatScale(double current, bool goingUp) {
  static const double values[14] = {1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10};
  int e = 0;
  double v = current;
  // The decade runs from above 1 up to and including 10, so an exact power of ten is found as the
  // last entry and not also as a first one.
  while (v <= 1) {
    v *= 10;
    --e;
  }
  while (v > 10) {
    v /= 10;
    ++e;
  }
  int index;
  // Comparing rounded tenths absorbs errors left by the scaling loops. 1.25 has no case of its own
  // and lands in the default, as does any value outside the series.
  switch (static_cast<int>(std::nearbyint(v * 10))) {
    case 15: index = 1; break;
    case 20: index = 2; break;
    case 25: index = 3; break;
    case 30: index = 4; break;
    case 35: index = 5; break;
    case 40: index = 6; break;
    case 50: index = 7; break;
    case 60: index = 8; break;
    case 70: index = 9; break;
    case 75: index = 10; break;
    case 80: index = 11; break;
    case 90: index = 12; break;
    case 100: index = 13; break;
    default: index = 0; break;
  }
  index += goingUp ? 1 : -1;
  if (index < 0) {
    index = 13;
    --e;
  } else if (index > 13) {
    index = 0;
    ++e;
  }
  double result = values[index];
  for (; e > 0; --e) result *= 10;
  for (; e < 0; ++e) result /= 10;
  return result;
}

// Options 0 to 2 return the first series value not below the number: for 28 they give 30, 35 and
// 50. Options 3 and 4 return the value before it: for 22 they give 12.5 and 10.
double Tunits::NeatNumber(double number, int option) {
  switch (option) {
    case 0: return walk(number, 0.001, scaleRatios, 14, true).value;
    case 1: return walk(number, 0.001, option1Ratios, 8, true).value;
    case 2: return round7(walk(number, 0.000001, option2Ratios, 4, false).value);
    // the last value below the number; the start value when none lies below it
    case 3: return round7(walk(number, 0.001, option2Ratios, 4, false).previous);
    case 4: return round7(walk(number, 0.001, option4Ratios, 3, false).previous);
    default: return 0.001;
  }
}

// At scale 25000 with maxmm 50 the spacing drops through 5000, 2500 and 2000 to 1000, which is
// drawn 40 mm wide, with 10 subdivisions. It never exceeds the starting 500000.
double Tunits::appropriateGrid(double scale, double maxmm, int32_t& subdivs) {
  static const double factors[4] = {0.5, 0.8, 0.5, 0.5};
  static const int32_t divisions[4] = {5, 4, 10, 5};
  subdivs = 5;
  double spacing = 500000;
  // the spacing underflows to 0 long before the cap; the cap guards a negative maxmm
  for (int step = 0; step < maxSteps && spacing / scale * 1000 > maxmm && spacing > 0; ++step) {
    // Four factors together divide by 10, giving 250000, 200000, 100000, 50000 and so on.
    // divisions runs in step with factors so that each part is round: 200000 in 4 parts is 50000.
    spacing *= factors[step % 4];
    subdivs = divisions[step % 4];
  }
  return spacing;
}

// Needs a positive, finite step. Scaling into 50 to 500 leaves just the leading digits to judge:
// 0.25 becomes 250 and gives 5 parts of 0.05, while 2 becomes 200 and gives 4 parts of 0.5.
int32_t Tunits::appropriateSubDivs(double step) {
  while (step < 50) step *= 10;
  while (step >= 500) step /= 10;
  // Rounding absorbs errors from the repeated scaling, so 0.25 still meets the case for 250. Steps
  // not listed are left undivided.
  switch (static_cast<int>(std::nearbyint(step))) {
    case 50: case 125: case 250: return 5;
    case 100: return 10;
    case 120: case 200: case 400: return 4;
    case 150: case 300: return 3;
    default: return 1;
  }
}

// Chooses decimals for metres from the scale, then adapts them to the linear unit. Setting fine
// raises the limits, so at scale 200 it gives 2 decimals where the normal choice is 1.
int32_t Tunits::appropriateDecPlaces(double scale, bool fine) const {
  int32_t base;
  if (fine)
    base = scale >= 5000 ? 0 : scale >= 500 ? 1 : scale >= 25 ? 2 : scale >= 2.5 ? 3 : 4;
  else
    base = scale >= 1000 ? 0 : scale >= 100 ? 1 : scale >= 10 ? 2 : scale >= 1 ? 3 : 4;
  // The shifts keep about the same precision on the ground: a kilometre is 1000 m and needs three
  // more decimals, a millimetre three fewer. The automatic units 0 and 50 get a fixed count, since
  // their concrete unit depends on the value shown.
  switch (LinearUnits) {
    case 0: base = 3; break;
    case 1: base += 3; break;
    case 3: base -= 2; break;
    case 4: base -= 3; break;
    case 50: base = 2; break;
    case 53: base -= 1; break;
    default: break;
  }
  // Small units can push the count below zero: scale 50 gives 2 for metres, and 2 - 3 = -1 for
  // millimetres becomes 0.
  return base < 0 ? 0 : base;
}
