/*
 * Adds to, searches and joins the vectors of points, coordinates and numbers that the geometry
 * works on, and turns colours between names, codes and numbers. insert and several addSorted forms
 * pass a new last element on to add, so the allowduplicates flag, without which add drops a repeat
 * of the last point, reaches them too. The sorted forms share one linear scan and need a list that
 * is already in the order asked for. An index they return may be that of an element already there.
 * The number sort of Tos builds on these through the shared util object.
 */
#include "geometry/r_base_util.h"

#include "platform/p_locale.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_colour.h"

#include <cmath>

std::unique_ptr<Tutil> util;

namespace {

template <class T>
void insertAt(std::vector<T>& list, int prior, const T& value) {
  // prior is the index the value goes behind, so -1 means the front and anything lower is ignored.
  // The upper end is not tested here: callers must keep prior within the last index.
  if (prior < -1) return;
  list.insert(list.begin() + (prior + 1), value);
}

// the insertion point of a linear scan: the first element beyond value in the order asked
template <class T, class Key>
int sortedPlace(const std::vector<T>& list, double value, bool lowestFirst, Key key) {
  int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    double k = key(list[i]);
    // Elements equal to value are passed over, so a new one lands behind its equals: 2 goes to
    // index 3 in {1, 2, 2, 3}. In a list that is not in order the first hit would mean nothing.
    if (lowestFirst ? k > value : k < value) return i;
  }
  return n;
}

// The cast comes before the subtraction, so an empty list gives -1 and not a wrapped unsigned
// number.
int lastIndex(size_t n) { return static_cast<int>(n) - 1; }

}  // namespace

// ---------------------------------------------------------------- insert

void Tutil::insert(Tpoints& list, int prior, int32_t x, int32_t y) {
  // At or beyond the last element the point is appended by add, which may drop it as a repeat;
  // further forward it is inserted without that test. An empty list takes prior -1 this way too.
  if (prior >= lastIndex(list.size())) {
    add(list, x, y);
    return;
  }
  insertAt(list, prior, TPoint{x, y});
}

void Tutil::insert(Txyvalues& list, int prior, double x, double y) {
  if (prior >= lastIndex(list.size())) {
    add(list, x, y);
    return;
  }
  insertAt(list, prior, xyrec{x, y});
}

void Tutil::insert(Txyzvalues& list, int prior, double x, double y, double z) {
  if (prior >= lastIndex(list.size())) {
    add(list, x, y, z);
    return;
  }
  insertAt(list, prior, xyzrec{x, y, z});
}

void Tutil::insert(TpolyXyValues& list, int prior, const Txyvalues& xy) {
  if (prior >= lastIndex(list.size())) {
    add(list, xy);
    return;
  }
  insertAt(list, prior, xy);
}

void Tutil::insert(TiList& list, int prior, int32_t value) {
  // Unlike the point lists, a prior beyond the end is ignored here: with three numbers, 2 appends
  // and 5 does nothing.
  if (prior < -1 || prior > lastIndex(list.size())) return;
  insertAt(list, prior, value);
}

void Tutil::insert(Tdlist& list, int prior, double value) {
  if (prior < -1 || prior > lastIndex(list.size())) return;
  insertAt(list, prior, value);
}

// ---------------------------------------------------------------- add

int Tutil::add(TiList& list, int32_t value) {
  list.push_back(value);
  return lastIndex(list.size());
}

int Tutil::add(TcList& list, uint32_t value) {
  list.push_back(value);
  return lastIndex(list.size());
}

int Tutil::add(Tdlist& list, double value) {
  list.push_back(value);
  return lastIndex(list.size());
}

int Tutil::add(Txyvalues& list, double x, double y) {
  // Only the last point is compared, so a return to an earlier point is kept. A dropped repeat
  // answers with the index of the point it repeats.
  if (!allowduplicates && !list.empty() && list.back().x == x && list.back().y == y) return lastIndex(list.size());
  list.push_back(xyrec{x, y});
  return lastIndex(list.size());
}

int Tutil::add(Txyvalues& list, double x, double y, double tolerance) {
  // The test is a square box with strict limits, so a tolerance of 0 drops nothing, not even an
  // exact repeat.
  if (!allowduplicates && !list.empty() && std::fabs(x - list.back().x) < tolerance &&
      std::fabs(y - list.back().y) < tolerance)
    return lastIndex(list.size());
  list.push_back(xyrec{x, y});
  return lastIndex(list.size());
}

int Tutil::add(Txyzvalues& list, double x, double y, double z) {
  if (!allowduplicates && !list.empty() && list.back().x == x && list.back().y == y && list.back().z == z)
    return lastIndex(list.size());
  list.push_back(xyzrec{x, y, z});
  return lastIndex(list.size());
}

int Tutil::add(Tpoints& list, int32_t x, int32_t y) {
  if (!allowduplicates && !list.empty() && list.back().x == x && list.back().y == y) return lastIndex(list.size());
  list.push_back(TPoint{x, y});
  return lastIndex(list.size());
}

int Tutil::add(TpolyXyValues& list, const Txyvalues& xy) {
  list.push_back(xy);
  return lastIndex(list.size());
}

void Tutil::add(TpolyXyValues& list, const Txyvalues& xy, bool reverse) {
  list.push_back(xy);
  if (reverse) std::reverse(list.back().begin(), list.back().end());
}

void Tutil::add(TpolyXyValues& list, const TpolyXyValues& xy) {
  if (&list == &xy) {
    // a list appended to itself: its rings are copied first, as the growing list would move them
    TpolyXyValues copy = xy;
    list.insert(list.end(), copy.begin(), copy.end());
    return;
  }
  list.insert(list.end(), xy.begin(), xy.end());
}

void Tutil::add(TpolyXyValues& list, int index, double x, double y) {
  if (index < 0) return;
  // Missing rings are filled in empty: index 4 on a list of two gives five rings, of which 2 and 3
  // stay empty. The point then follows the repeat rule of add.
  if (static_cast<int>(list.size()) <= index) list.resize(index + 1);
  add(list[index], x, y);
}

void Tutil::add(TpolyPolyXYvalues& list, const TpolyXyValues& xy) { list.push_back(xy); }

void Tutil::add(TpolyXyzValues& list, const Txyzvalues& xyz) { list.push_back(xyz); }

int Tutil::add(TpolyIlist& list, const TiList& value) {
  list.push_back(value);
  return lastIndex(list.size());
}

void Tutil::add(TpolyPoints& list, const Tpoints& xy) { list.push_back(xy); }

void Tutil::add(TpolyPoints& list, const Tpoints& xy, bool reverse) {
  list.push_back(xy);
  if (reverse) std::reverse(list.back().begin(), list.back().end());
}

// ---------------------------------------------------------------- addSorted

int Tutil::addSorted(Tdlist& list, double value, bool lowestFirst) {
  int at = sortedPlace(list, value, lowestFirst, [](double v) { return v; });
  list.insert(list.begin() + at, value);
  return at;
}

int Tutil::addSorted(Tdlist& list, double value, bool lowestFirst, bool allowDuplicates) {
  int at = sortedPlace(list, value, lowestFirst, [](double v) { return v; });
  // Equal values lie directly before the insertion point, so one look at at - 1 finds a duplicate.
  if (!allowDuplicates && at > 0 && list[at - 1] == value) {
    // at the end the last index answers; inside, the insertion point
    return at == static_cast<int>(list.size()) ? at - 1 : at;
  }
  list.insert(list.begin() + at, value);
  return at;
}

int Tutil::addSorted(TiList& list, int32_t value, bool lowestFirst) {
  int at = sortedPlace(list, value, lowestFirst, [](int32_t v) { return static_cast<double>(v); });
  list.insert(list.begin() + at, value);
  return at;
}

int Tutil::addSorted(TiList& list, int32_t value, bool lowestFirst, bool allowDuplicates) {
  if (!allowDuplicates) {
    // The whole list is searched before the scan, so a number already present answers with its own
    // first index.
    int found = indexOf(list, value);
    if (found >= 0) return found;
  }
  return addSorted(list, value, lowestFirst);
}

int Tutil::addSorted(Txyzvalues& xyu, double x, double y, double u) {
  int at = sortedPlace(xyu, u, true, [](const xyzrec& p) { return p.z; });
  if (at == static_cast<int>(xyu.size())) return add(xyu, x, y, u);
  if (at > 0 && xyu[at - 1].z == u) return at;
  xyu.insert(xyu.begin() + at, xyzrec{x, y, u});
  return at;
}

int Tutil::addSorted(Txyvalues& xu, double x, double u) { return addSorted(xu, x, u, false); }

int Tutil::addSorted(Txyvalues& xu, double x, double u, bool allowDuplicates) {
  return addSorted(xu, x, u, true, allowDuplicates);
}

int Tutil::addSorted(Txyvalues& xu, double x, double u, bool lowestFirst, bool allowDuplicates) {
  // add reads the member flag and not the argument, so the flag takes the argument's value for
  // this call. It is put back before returning, or later appends would follow the wrong rule.
  bool saved = allowduplicates;
  allowduplicates = allowDuplicates;
  // y holds the sort key u; x is only carried along.
  int at = sortedPlace(xu, u, lowestFirst, [](const xyrec& p) { return p.y; });
  int result;
  if (at == static_cast<int>(xu.size())) {
    result = add(xu, x, u);
  } else if (!allowDuplicates && at > 0 && xu[at - 1].y == u) {
    result = at;
  } else {
    xu.insert(xu.begin() + at, xyrec{x, u});
    result = at;
  }
  allowduplicates = saved;
  return result;
}

int Tutil::addSorted(Tpoints& pt, int32_t x, int32_t y) {
  // Points are ordered by x alone, and one with an x already present goes behind it. Only at the
  // end, through add, can a repeat be dropped.
  int at = sortedPlace(pt, x, true, [](const TPoint& p) { return static_cast<double>(p.x); });
  if (at == static_cast<int>(pt.size())) return add(pt, x, y);
  pt.insert(pt.begin() + at, TPoint{x, y});
  return at;
}

// ---------------------------------------------------------------- search

bool Tutil::inList(const Tdlist& list, double value, double tolerance) const {
  // The limit is inclusive, so a tolerance of 0 still finds an exact match.
  for (double v : list)
    if (std::fabs(v - value) <= tolerance) return true;
  return false;
}

int Tutil::indexOf(const TiList& list, int32_t value) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == value) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const TcList& list, uint32_t value) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == value) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Tdlist& list, double value) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == value) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Txyvalues& list, double x, double y) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].x == x && list[i].y == y) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Txyvalues& list, double x, double y, double snap) const {
  // The snap is a square box with its edges included, and the first point inside answers, even
  // when a later one lies nearer.
  for (size_t i = 0; i < list.size(); ++i)
    if (std::fabs(list[i].x - x) <= snap && std::fabs(list[i].y - y) <= snap) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Txyzvalues& list, double x, double y, double z) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].x == x && list[i].y == y && list[i].z == z) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Txyzvalues& list, double x, double y, double z, double xysnap) const {
  // xysnap loosens only x and y; z must match exactly.
  for (size_t i = 0; i < list.size(); ++i)
    if (std::fabs(list[i].x - x) <= xysnap && std::fabs(list[i].y - y) <= xysnap && list[i].z == z)
      return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Tpoints& list, int32_t x, int32_t y) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].x == x && list[i].y == y) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const Tpoints& list, int32_t x) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].x == x) return static_cast<int>(i);
  return -1;
}

int Tutil::indexOf(const TpolyIlist& list, const TiList& value) const {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == value) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- append

namespace {

// Appends the source but leaves out its joining element when that equals the last of list, so
// lines sharing an end meet without a double point: {A, B} and {B, C} give {A, B, C}. With
// reverse, {A, B} and {D, C, B} give {A, B, C, D}. allowduplicates plays no part.
template <class T, class Eq>
std::vector<T>& joinLists(std::vector<T>& list, const std::vector<T>& sourceIn, bool reverse, Eq equal) {
  if (sourceIn.empty()) return list;
  // the source may be the list itself
  const std::vector<T> source = sourceIn;
  size_t m = source.size();
  if (m == 1) reverse = false;
  const T& joining = reverse ? source.back() : source.front();
  // At most one element is skipped, so further repeats in the source are kept. An empty list has
  // nothing to compare and takes the source whole.
  size_t skip = (!list.empty() && equal(list.back(), joining)) ? 1 : 0;
  list.reserve(list.size() + m - skip);
  if (reverse) {
    for (size_t k = skip; k < m; ++k) list.push_back(source[m - 1 - k]);
  } else {
    for (size_t k = skip; k < m; ++k) list.push_back(source[k]);
  }
  return list;
}

}  // namespace

Txyvalues& Tutil::append(Txyvalues& list, const Txyvalues& source, bool reverse) {
  return joinLists(list, source, reverse, [](const xyrec& a, const xyrec& b) { return a.x == b.x && a.y == b.y; });
}

Tpoints& Tutil::append(Tpoints& list, const Tpoints& source, bool reverse) {
  return joinLists(list, source, reverse, [](const TPoint& a, const TPoint& b) { return a == b; });
}

Tdlist& Tutil::append(Tdlist& list, const Tdlist& source, bool reverse) {
  return joinLists(list, source, reverse, [](double a, double b) { return a == b; });
}

TiList& Tutil::append(TiList& list, const TiList& source, bool reverse) {
  return joinLists(list, source, reverse, [](int32_t a, int32_t b) { return a == b; });
}

void Tutil::append(std::string& commaStr, const std::string& item) {
  // A comma inside an item would read as a separator, so such an item is put in quotes: a,b
  // becomes "a,b".
  std::string it = item.find(',') != std::string::npos ? "\"" + item + "\"" : item;
  if (commaStr.empty())
    commaStr = it;
  else
    commaStr += "," + it;
}

bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const {
  // reverse is cleared first, so it has a value on each return. Lists that read alike both ways
  // report false, as the forward test comes first, and two empty lists count as duplicates.
  reverse = false;
  if (a.size() != b.size()) return false;
  size_t n = a.size();
  bool same = true;
  for (size_t i = 0; i < n && same; ++i) same = a[i].x == b[i].x && a[i].y == b[i].y;
  if (same) return true;
  // Points are paired from opposite ends. A ring with the same points but another start is not
  // recognised.
  for (size_t i = 0; i < n; ++i)
    if (!(a[i].x == b[n - 1 - i].x && a[i].y == b[n - 1 - i].y)) return false;
  reverse = true;
  return true;
}

// ---------------------------------------------------------------- colours

int Tutil::colourCodeFromName(const std::string& name) const { return ::colourCodeFromName(name); }
// The leading :: picks the free function; without it the member would call itself without end.
TColor Tutil::colourFromCode(int code) const { return ::colourFromCode(code); }
std::string Tutil::colourNameFromCode(int code) const { return ::colourNameFromCode(code); }
std::string Tutil::colourNameFromRGB(TColor rgb) const { return ::colourNameFromRGB(rgb); }

int Tutil::colourCodeFromRGB(TColor rgb) const {
  // Running downward, the higher code wins where two share a colour. A colour that matches no code
  // answers 2004.
  for (int code = 2023; code >= 2001; --code)
    if (::colourFromCode(code) == rgb) return code;
  return 2004;
}

bool Tutil::colourFromName(const std::string& nameIn, TColor& colour, int& tint) const {
  if (nameIn == "none") {
    colour = -1;
    tint = 100;
    return true;
  }
  std::string name = nameIn;
  tint = 100;
  // The part behind a colon is the tint and is cut off before the colour is read, so each form
  // below can carry one, as in "255,128,0:50".
  size_t colon = nameIn.find(':');
  if (colon != std::string::npos) {
    tint = Tos::StrToInt(nameIn.substr(colon + 1));   // an unreadable tint reads 0
    name = nameIn.substr(0, colon);
  }
  int32_t v;
  if (colourNumber(name, v)) {
    colour = v;
  } else if (name.find(',') != std::string::npos) {
    std::string rest = name;
    int part[3] = {0, 0, 0};
    // Each part is cut to a byte, so 300 becomes 44. Red takes the lowest byte: 255,128,0 gives
    // 255 + 128 * 256 = 33023.
    for (int& p : part) p = Tos::StrToInt(Tos::getnext(rest)) & 255;
    colour = part[0] + part[1] * 256 + part[2] * 65536;
  } else {
    colour = ::colourFromCode(::colourCodeFromName(name));
  }
  return true;
}

TColor Tutil::colourFromName(const std::string& name) const {
  TColor colour;
  int tint;
  colourFromName(name, colour, tint);
  // fading a negative colour gives -1; without a tint the colour stands as read
  if (tint < 100) colour = Tos::FadeColour(clWhite, colour, tint < 0 ? 0 : tint);
  return colour;
}

int32_t Tutil::colourFromCMYK(double c, double m, double y, double k, int& r, int& g, int& b) const {
  // The inks are percentages, and black dims the three channels alike: c = 50 with k = 20 gives
  // 0.5 * 255 * 0.8 = 102 for red. The result packs red lowest, as colourFromName does.
  double black = 1 - k / 100;
  r = static_cast<int>(std::nearbyint((1 - c / 100) * 255 * black)) & 255;
  g = static_cast<int>(std::nearbyint((1 - m / 100) * 255 * black)) & 255;
  b = static_cast<int>(std::nearbyint((1 - y / 100) * 255 * black)) & 255;
  return r + g * 256 + b * 65536;
}

int32_t Tutil::colourFromCMYK(double c, double m, double y, double k) const {
  int r, g, b;
  return colourFromCMYK(c, m, y, k, r, g, b);
}

// ---------------------------------------------------------------- the services' number sort

// The services object's number sort lives beside the sorted inserts it fills its numbers with
// (the services layer sits below the geometry one and cannot reach `util` from its own files).
void Tos::numberSort(TStringList& list, bool alphaSort) {
  // One item or none is left as it is, so its text is not rewritten either.
  if (list.count() <= 1) return;
  // The sort can be called before anything else has made util.
  if (!util) util = std::make_unique<Tutil>();
  Tdlist numbers;
  bool fraction = false;
  TStringList others;
  for (int i = 0; i < list.count(); ++i) {
    double d;
    if (StrToDouble(list[i], d)) {
      // This form keeps duplicates, so equal numbers stay in the list as often as they came.
      util->addSorted(numbers, d, true);
      // One number with a fraction switches all the numbers to the form with decimals.
      if (d != std::trunc(d)) fraction = true;
    } else {
      others.add(list[i]);
    }
  }
  if (alphaSort) others.customSort([](const TStringList& l, int a, int b) { return compareTextByLocale(l[a], l[b]); });
  // The items have been read by now. The numbers are written anew from their values and the other
  // texts follow behind them: "10", "b", "9" give "9", "10", "b".
  list.clear();
  for (double d : numbers)
    // whole numbers are written in full digits: a value beyond the 64-bit integers (1e19) is
    // still itself, where a conversion to a 64-bit integer would give a wrong number
    list.add(fraction ? DoubleToString(12, d) : DoubleToStr(0, '.', std::nearbyint(d)));
  for (int i = 0; i < others.count(); ++i) list.add(others[i]);
}
