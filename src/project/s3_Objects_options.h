// How the kinds of feature layers read and write their option texts: numbers with '.' and a
// fixed number of decimals, text that is not a number reading as 0, yes/no as "yes" or "no",
// and "all" as key=value pairs joined by ",".
#pragma once
#include "services/r_base.h"

#include <string>

namespace s3options {

inline double number(const std::string& s) {
  double d = 0;
  return Tos::StrToDoubleUK(s, d) ? d : 0;
}
inline int32_t integer(const std::string& s) {
  int32_t i = 0;
  return Tos::StrToInt(s, i) ? i : 0;
}
inline std::string yesNo(bool b) { return Tos::BoolAsStr(b); }
// every key of the comma-separated list as key=value, each key preceded by prefix
template <class F>
std::string pairs(const std::string& keys, const std::string& prefix, F value) {
  std::string out, rest = keys;
  while (!rest.empty()) {
    std::string k = Tos::getnext(rest);
    out += (out.empty() ? "" : ",") + prefix + k + "=" + value(k);
  }
  return out;
}

}  // namespace s3options
