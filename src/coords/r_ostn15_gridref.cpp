/*
 * Turns national grid metres into lettered references and back, and turns map tile names into
 * their bounding boxes. Both directions rest on one scheme: a first letter picks a 500 km square,
 * a second letter a 100 km square inside it, and the digits then count metres from that square's
 * south-west corner. Tile naming goes through the reference formatter, while box lookup first
 * resolves the letters and leading digits and then adds any finer quarter suffix. The one state
 * kept between calls is the digit count of the last reference read with digits.
 */
#include "coords/r_ostn15_gridref.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

const char* const secondLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";   // rows from north, columns from west

// offsets of the 100 km square of a letter inside its 500 km square
bool secondLetter(char c, double& e, double& n) {
  // The row is subtracted from 4 because the table starts in the north. U has index 19, so column
  // 4 and row 3 give e = 400000 and n = 100000.
  for (int i = 0; i < 25; ++i)
    if (secondLetters[i] == c) {
      e = (i % 5) * 100000.0;
      n = (4 - i / 5) * 100000.0;
      return true;
    }
  return false;
}

// withOJ decides whether O and J count as valid. Their offsets are written even when they are
// refused, so callers must test the answer before using e and n.
bool firstLetter(char c, bool withOJ, double& e, double& n) {
  switch (c) {
    case 'S': e = 0, n = 0; return true;
    case 'T': e = 500000, n = 0; return true;
    case 'N': e = 0, n = 500000; return true;
    case 'H': e = 0, n = 1000000; return true;
    case 'O': e = 500000, n = 500000; return withOJ;
    case 'J': e = 500000, n = 1000000; return withOJ;
    default: return false;
  }
}

// Accepts plain digits alone, so a sign, a point or a space is refused and v keeps its value.
bool digitsValue(const std::string& s, double& v) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  v = std::strtod(s.c_str(), nullptr);
  return true;
}

// The size test comes first because the unsigned subtraction would wrap round for a text shorter
// than dropped.
std::string head(const std::string& s, size_t dropped) { return s.size() > dropped ? s.substr(0, s.size() - dropped) : ""; }
std::string tail(const std::string& s, size_t k) { return s.size() > k ? s.substr(s.size() - k) : s; }

}  // namespace

std::string TukGridRef::OScoord(double easting, double northing, int32_t figures, bool withsubref,
                                bool withSpaces) const {
  // The letters come from the absolute values; a negative ordinate shows only as a minus sign
  // before its digits.
  const bool negE = easting < 0, negN = northing < 0;
  double e = std::fabs(easting), n = std::fabs(northing);
  std::string L;
  if (e < 500000) L = n < 500000 ? "S" : n < 1000000 ? "N" : "H";
  else L = n < 500000 ? "T" : n < 1000000 ? "O" : "J";
  // the position inside its 500 km square
  while (e >= 500000) e -= 500000;
  while (n >= 500000) n -= 500000;
  const int col = static_cast<int>(e) / 100000;
  const int row = static_cast<int>(n) / 100000;
  // Inverse of secondLetter: 412000, 134000 gives column 4 and row 1, so index (4 - 1) * 5 + 4 =
  // 19, the letter U.
  L += secondLetters[(4 - row) * 5 + col];
  auto digits = [](double v, bool negative) {
    // Rounds to the whole metre, then drops the 100 km part, which the letters already carry. The
    // zero padding below matters because cut and sub count characters from the end.
    const int64_t r = static_cast<int64_t>(std::nearbyint(v)) % 100000;
    std::string s = std::to_string(r);
    while (s.size() < 5) s = "0" + s;
    return negative ? "-" + s : s;
  };
  const std::string E = digits(e, negE), N = digits(n, negN);
  // Cutting truncates rather than rounds, so the reference names the square that holds the point:
  // of 12345, cut by 3 leaves 12 and sub gives 345.
  auto cut = [&](const std::string& s, int k) { return head(s, k); };
  auto sub = [&](const std::string& s, int k) { return tail(s, k); };
  switch (figures) {
    case 0:
      if (withsubref) return L + " " + cut(E, 2) + cut(N, 2);
      if (withSpaces) return L + " " + cut(E, 2) + " " + cut(N, 2);
      return L + cut(E, 2) + cut(N, 2);
    case 2:
      if (withsubref) return "";
      return L + cut(E, 4) + cut(N, 4);
    case 4:
      if (withsubref) return L + " " + cut(E, 3) + cut(N, 3) + "  (" + sub(E, 3) + ", " + sub(N, 3) + ")";
      if (withSpaces) return L + " " + cut(E, 3) + " " + cut(N, 3);
      return L + cut(E, 3) + cut(N, 3);
    case 6:
    case 8: {
      const int k = figures == 6 ? 2 : 1;
      if (withsubref) return L + " " + cut(E, k) + " " + cut(N, k) + "  (" + sub(E, k) + ", " + sub(N, k) + ")";
      if (withSpaces) return L + " " + cut(E, k) + " " + cut(N, k);
      return L + cut(E, k) + cut(N, k);
    }
    case 10:
      if (withsubref) return L + " " + E + ", " + N;
      if (withSpaces) return L + " " + E + " " + N;
      return L + E + " " + N;
    default:
      return "";
  }
}

std::string TukGridRef::getTileName(int64_t x, int64_t y, int32_t width) const {
  switch (width) {
    case 1000: return OScoord(static_cast<double>(x), static_cast<double>(y), 4, false, false);
    case 5000: {
      // x and y must be the tile's exact south-west corner, since only a remainder of exactly 5000
      // gives N or E. 415000, 105000 becomes SU10NE.
      const int64_t mx = x % 10000, my = y % 10000;
      return OScoord(static_cast<double>(x - mx), static_cast<double>(y - my), 2, false, false) +
             (my == 5000 ? "N" : "S") + (mx == 5000 ? "E" : "W");
    }
    case 10000: return OScoord(static_cast<double>(x), static_cast<double>(y), 2, false, false);
    default: return "";
  }
}

bool TukGridRef::readTile(const std::string& raw, double& x, double& y, double& width) const {
  std::string name = raw;
  // a folder part ends at the last separator, '/' on this system as well as '\\'
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
  // O and J are not accepted in tile names. An empty or one-letter name reads the string's
  // terminating null here, which matches no letter, so the answer is false.
  if (!firstLetter(name[0], false, e1, n1) || !secondLetter(name[1], e2, n2)) return false;
  x = e1 + e2;
  y = n1 + n2;
  auto digit = [&](size_t i, double& v) { return i < name.size() && digitsValue(name.substr(i, 1), v); };
  auto isDigit = [&](size_t i) { return i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); };
  // Moves the corner by one step for N and for E; S and W leave it. Both letters are checked
  // before either ordinate changes, and the length cases below guarantee that two characters are
  // there.
  auto quarter = [&](size_t i, double step) {
    const char ns = name[i], ew = name[i + 1];
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
    if (ns == 'N') y += step;
    if (ew == 'E') x += step;
    return true;
  };
  double a = 0, b = 0, c = 0, d = 0;
  switch (name.size()) {
    case 2: width = 100000; return true;
    case 4:
      if (!isDigit(2)) {
        width = 50000;
        return quarter(2, 50000);
      }
      if (!digit(2, a) || !digit(3, b)) return false;
      // The corner moves in fixed 10 km steps; cell sets only the width reported.
      x += a * 10000, y += b * 10000, width = cell;
      return true;
    case 6:
      if (!isDigit(4)) {
        if (!digit(2, a) || !digit(3, b)) return false;
        x += a * 10000, y += b * 10000, width = 5000;
        return quarter(4, 5000);
      }
      if (!digit(2, a) || !digit(3, b) || !digit(4, c) || !digit(5, d)) return false;
      // The easting digits come first, then the northing digits: SU1234 gives 412000, 134000.
      x += a * 10000 + b * 1000, y += c * 10000 + d * 1000, width = 1000;
      return true;
    case 8:
      if (!digit(2, a) || !digit(3, b) || !digit(4, c) || !digit(5, d)) return false;
      x += a * 10000 + b * 1000, y += c * 10000 + d * 1000, width = 500;
      return quarter(6, 500);
    default: return false;
  }
}

// x1 and y1 may already have been changed when the answer is false, so callers should use the box
// only on true.
bool TukGridRef::getTileBox(const std::string& name, double& x1, double& y1, double& x2, double& y2) const {
  double width = 0;
  if (std::isalpha(static_cast<unsigned char>(name[0]))) {
    // Only the first six characters go to readTile; a seventh or eighth is a subdivision of the 1
    // km square and is applied below. Names ending in quarter letters within those six keep the
    // width readTile found.
    if (!readTile(name.substr(0, 6), x1, y1, width)) return false;
    const size_t n = name.size();
    auto at = [&](size_t i) { return name[i]; };
    auto isDigit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(name[i])) != 0; };
    if (n == 2) width = 100000;
    else if (n == 4 && isDigit(2)) width = cell;
    else if (n == 6 && isDigit(5)) width = 1000;
    else if (n == 7) {
      // The digit works as two flags, 1 for the east half and 2 for the north half, so 3 is the
      // north-east quarter.
      const char s = at(6);
      if (s == '1' || s == '3') x1 += 500;
      if (s == '2' || s == '3') y1 += 500;
      width = 500;
    } else if (n == 8) {
      const char s = at(6), t = at(7);
      if (!(s >= '0' && s <= '3')) {
        if (t == 'E' || t == 'e') x1 += 500;
        if (s == 'N' || s == 'n') y1 += 500;
        width = 500;
      } else {
        // a quarter digit followed by no digit names no 250 m square (its character would be
        // read as a number of 250 m steps far outside the tile)
        if (!isDigit(7)) return false;
        // The first digit counts 250 m steps east, the second north: SU123412 starts at 412250,
        // 134500.
        x1 += (s - '0') * 250;
        y1 += (t - '0') * 250;
        width = 250;
      }
    }
  } else {
    // An all-digit name holds easting and northing in units of 100 m, four digits each: 41201340
    // gives 412000, 134000.
    if (name.size() != 8) return false;
    double e = 0, n = 0;
    if (!digitsValue(name.substr(0, 4), e) || !digitsValue(name.substr(4, 4), n)) return false;
    x1 = e * 100;
    y1 = n * 100;
    width = 1000;
  }
  x2 = x1 + width;
  y2 = y1 + width;
  return true;
}

bool TukGridRef::GridReftoXY(const std::string& reference, double& easting, double& northing) {
  std::string s;
  // Spaces and punctuation are dropped, and so are lower-case letters, so the square's letters
  // must come in capitals.
  for (char c : reference)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) s += c;
  double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
  if (!firstLetter(s[0], true, e1, n1) || !secondLetter(s[1], e2, n2)) return false;
  easting = e1 + e2;
  northing = n1 + n2;
  // Letters alone give the corner of the 100 km square and leave lastFormat as it was.
  if (s.size() == 2) return true;
  const std::string digits = s.substr(2);
  const size_t k = digits.size();
  // The digits must split evenly between easting and northing, at most five each. On failure here
  // the outputs already hold the square's corner.
  if (k % 2 != 0 || k < 2 || k > 10) return false;
  // Padding with zeros on the right turns each half into metres and yields the south-west corner
  // of the named square: 1234 becomes 12000 and 34000.
  std::string e = digits.substr(0, k / 2), n = digits.substr(k / 2);
  while (e.size() < 5) e += '0';
  while (n.size() < 5) n += '0';
  double ev = 0, nv = 0;
  if (!digitsValue(e, ev) || !digitsValue(n, nv)) return false;
  easting += ev;
  northing += nv;
  // Counts both halves together, the same measure as the figures argument of OScoord.
  lastFormat = static_cast<int32_t>(k);
  return true;
}
