/*
 * Loads a built-in table of text rows into a string list and turns one row into projection
 * parameters on demand. Fields are parsed only when setIndex selects a row, which overwrites the
 * previous values and then notifies the listener.
 */
#include "coords/r_ll_stateplane.h"

#include "platform/p_strings.h"
#include "services/r_base.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const zones[] = {
#include "coords/r_ll_stateplane_zones.inc"
};

double number(const std::string& s) {
  if (s.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end && end != s.c_str() ? v : 0;
}

// degrees, a point and two digits of minutes
double angle(std::string s) {
  // The sign comes off first so that minutes add to the magnitude: "-41.30" gives -(41 + 30/60) =
  // -41.5.
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.erase(0, 1);
  }
  double v = 0;
  const size_t dot = s.find('.');
  if (dot == std::string::npos) v = number(s);
  else v = number(s.substr(0, dot)) + number(s.substr(dot + 1)) / 60;
  return negative ? -v : v;
}

}  // namespace

TstatePlane::TstatePlane() : usList(std::make_unique<TStringList>()) {
  for (const char* row : zones) usList->add(row);
  fcount = usList->count();
}

TstatePlane::~TstatePlane() = default;

bool TstatePlane::setIndex(int32_t value) {
  // an index past the table names no zone: nothing is read past the rows and nothing selected
  if (value >= fcount) return false;
  findex = value;
  if (value < 0) return false;
  const std::string& row = (*usList)[value];
  const size_t eq = row.find('=');
  std::string rest = eq == std::string::npos ? std::string() : row.substr(eq + 1);
  std::vector<std::string> f;
  while (!rest.empty()) f.push_back(Tos::getnext(rest));
  // Pads a short row so the fixed subscripts stay in bounds; absent numbers read as 0.
  f.resize(9);
  isTransverse = f[0] == "0";
  if (isTransverse) {
    const double s = number(f[2]);
    // The field is a reduction's denominator: 10000 gives 0.9999, and 0 means none.
    scaling = s == 0 ? 1 : 1 - 1 / s;
    reflong = -angle(f[1]);
    reflat = angle(f[4]);
  } else {
    reflong = -angle(f[3]);
    reflat = angle(f[4]);
    parallel2 = angle(f[7]);
    parallel1 = angle(f[8]);
  }
  refeasting = number(f[5]);
  refnorthing = number(f[6]);
  // Fired last, so a handler reads the new zone's values.
  if (onSelect) onSelect(this);
  return true;
}
