// Number and text conversions, key=value lists, wording and text parsing of the services
// object.
#include "platform/p_locale.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "services/r_date.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The code points of a UTF-8 text; bytes that are not valid UTF-8 stand for themselves.
std::vector<char32_t> codePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; ok && k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}


void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// Reads a decimal number with '.' as its point: leading blanks, a sign, digits with an
// optional fraction, an optional exponent. True when the whole text is the number; d
// then holds its value, otherwise the value of the part read before the fault.
bool parseDecimal(const std::string& s, double& d) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  size_t start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  size_t mantissaEnd = i;
  bool ok = digits > 0;
  if (ok && i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < n && s[j] >= '0' && s[j] <= '9') ++j, ++expDigits;
    if (expDigits > 0) i = mantissaEnd = j;
    else ok = false;
  }
  ok = ok && i == n;
  // the value of what was read; from_chars takes no '+' and no locale
  std::string num = s.substr(start, mantissaEnd - start);
  if (!num.empty() && num[0] == '+') num.erase(0, 1);
  double v = 0;
  if (digits > 0) {
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec == std::errc::result_out_of_range) ok = false;
  }
  d = v;
  return ok;
}

// Integer text as the platform reads it: blanks before, a sign, decimal digits or a
// hexadecimal number after '$' or "0x"; the whole rest must belong to the number.
bool parseInteger(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < n && s[i] == '$') base = 16, ++i;
  else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) base = 16, i += 2;
  else if (i < n && (s[i] == 'x' || s[i] == 'X')) base = 16, ++i;
  if (i >= n) return false;
  unsigned __int128 v = 0;
  for (; i < n; ++i) {
    int dgt;
    char c = s[i];
    if (c >= '0' && c <= '9') dgt = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') dgt = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') dgt = c - 'A' + 10;
    else return false;
    v = v * base + dgt;
    if (v > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  __int128 sv = neg ? -static_cast<__int128>(v) : static_cast<__int128>(v);
  // hexadecimal text may give the bit pattern of a negative number, as the platform allows
  if (base == 16 && !neg && hi == INT32_MAX && sv > hi && sv <= 0xFFFFFFFFLL) sv = static_cast<int32_t>(static_cast<uint32_t>(sv));
  if (base == 16 && !neg && hi == INT64_MAX && sv > hi && v <= UINT64_MAX) sv = static_cast<int64_t>(static_cast<uint64_t>(v));
  if (sv < lo || sv > hi) return false;
  out = static_cast<int64_t>(sv);
  return true;
}

int64_t parseIntegerDef(const std::string& s, int64_t def, int64_t lo, int64_t hi) {
  int64_t v;
  return parseInteger(s, lo, hi, v) ? v : def;
}
}  // namespace

// ---------------------------------------------------------------- writing reals

std::string Tos::DoubleToStr(int decplaces, char separator, double d) {
  // no number to write: a word that reads back as no number rather than a broken one
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
  // to_chars writes '.' whatever the C library's locale says
  char buf[512];
  if (decplaces < 0) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
    std::string s(buf, r.ptr);
    for (char& c : s)
      if (c == 'e') c = 'E';
    return s;
  }
  // at most 150 decimals fit the buffer beside the largest whole part; no caller asks for more
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, std::min(decplaces, 150));
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  // a value that rounds to nothing is written without a sign
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  if (decplaces > 0 && s.size() > static_cast<size_t>(decplaces)) s[s.size() - decplaces - 1] = separator;
  return s;
}

std::string Tos::DoubleToStr(char separator, double d) { return DoubleToStr(6, separator, d); }
std::string Tos::DoubleToStrUK(int decplaces, double d) { return DoubleToStr(decplaces, '.', d); }
std::string Tos::DoubleToStrUK(double d) { return DoubleToStr(6, '.', d); }

std::string Tos::DoubleToStr(int decplaces, double d) {
  return DoubleToStr(decplaces, UKformatDecimals ? '.' : decimalseparator, d);
}

std::string Tos::DoubleToStr(double d) { return DoubleToStr(6, d); }

namespace {
// max less the trailing zeros of d written with max decimals; the separator stops the count
int decimalsNeeded(int max, double d, char separator) {
  if (max == 0 || d == std::trunc(d)) return 0;
  std::string s = Tos::DoubleToStr(max, separator, d);
  int zeros = 0;
  for (size_t i = s.size(); i-- > 0 && s[i] == '0';) ++zeros;
  return max - zeros;
}
}  // namespace

int Tos::getdecplaces(int max, double d) { return decimalsNeeded(max, d, UKformatDecimals ? '.' : decimalseparator); }
int Tos::getdecplaces(double d) { return getdecplaces(10, d); }

std::string Tos::DoubleToString(int maxdecplaces, char separator, double d) {
  return DoubleToStr(decimalsNeeded(maxdecplaces, d, separator), separator, d);
}

std::string Tos::DoubleToString(int maxdecplaces, double d) { return DoubleToStr(getdecplaces(maxdecplaces, d), d); }

std::string Tos::DoubleToStringUK(int maxdecplaces, double d) { return DoubleToString(maxdecplaces, '.', d); }

// ---------------------------------------------------------------- reading numbers

bool Tos::StrToDoubleUK(const std::string& s, double& d) {
  if (s.empty()) return false;
  std::string t = s;
  std::replace(t.begin(), t.end(), ',', '.');
  return parseDecimal(t, d);
}

double Tos::StrToDoubleUK(const std::string& s) {
  double d = 0;
  return StrToDoubleUK(s, d) ? d : 0;
}

bool Tos::StrToDouble(const std::string& s, double& d) {
  if (UKformatDecimals) return StrToDoubleUK(s, d);
  if (s.empty()) return false;
  std::string t;
  for (char c : s) {
    if (c == thousandseparator) continue;
    t += c == decimalseparator ? '.' : c;
  }
  return parseDecimal(t, d);
}

double Tos::StrToDouble(const std::string& s) {
  double d = 0;
  return StrToDouble(s, d) ? d : 0;
}

bool Tos::IsNumeric(const std::string& s) {
  double d;
  return StrToDouble(s, d);
}

int32_t Tos::StrToInt(const std::string& s) {
  return static_cast<int32_t>(parseIntegerDef(s, 0, INT32_MIN, INT32_MAX));
}

bool Tos::StrToInt(const std::string& s, int32_t& i) {
  i = static_cast<int32_t>(parseIntegerDef(s, -99999999, INT32_MIN, INT32_MAX));
  return i != -99999999;
}

uint32_t Tos::StrToCardinal(const std::string& s) {
  int64_t v;
  if (!parseInteger(s, INT64_MIN, INT64_MAX, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

bool Tos::StrToCardinal(const std::string& s, uint32_t& c) {
  int64_t v = parseIntegerDef(s, -9999999, INT64_MIN, INT64_MAX);
  if (v == -9999999 || v < 0) return false;
  c = static_cast<uint32_t>(static_cast<uint64_t>(v));
  return true;
}

std::string Tos::CardinalToStr(uint32_t c) { return std::to_string(c); }

std::string Tos::BoolAsStr(bool value) { return value ? "yes" : "no"; }

bool Tos::StrAsBool(const std::string& value) {
  std::string v = lowerAscii(value);
  return v == "yes" || v == "true" || v == "1" || v == "y" || v == "t";
}

std::string Tos::fuzzyBoolAsStr(int value) {
  switch (value) {
    case 0: return "no";
    case 1: return "yes";
    case 2: return "unknown";
    case 3: return "maybe";
    default: return std::string();
  }
}

int Tos::StrAsFuzzyBool(const std::string& value) {
  std::string v = lowerAscii(value);
  if (v == "yes" || v == "true" || v == "1" || v == "y" || v == "t") return 1;
  if (v == "no" || v == "false" || v == "0" || v == "n" || v == "f") return 0;
  if (v == "maybe") return 3;
  return 2;
}

TColor Tos::strToRGB(const std::string& s) {
  std::string rest = s;
  int part[3] = {0, 0, 0};
  for (int& p : part) {
    if (rest.empty()) break;
    size_t comma = rest.find(',');
    p = StrToInt(rest.substr(0, comma)) & 255;
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  }
  return part[0] + 256 * part[1] + 65536 * part[2];
}

bool Tos::isEqual(double a, double b, double snap) { return std::fabs(a - b) < snap; }
bool Tos::isEqual(double a, double b) { return isEqual(a, b, 0.000001); }

// ---------------------------------------------------------------- key=value lists

namespace {
// the key and value of a line: the text before and after its first '='
std::string lineKey(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}
std::string lineValue(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}
}  // namespace

int Tos::IndexOfKey(const TStringList* list, const std::string& key) {
  if (!list) return -1;
  for (int i = 0; i < list->count(); ++i)
    if (sameText(Trim(lineKey((*list)[i])), key)) return i;
  return -1;
}

int Tos::IndexOfValue(const TStringList& list, const std::string& value) {
  for (int i = 0; i < list.count(); ++i)
    if (sameText(Trim(lineValue(list[i])), value)) return i;
  return -1;
}

void Tos::clearKey(TStringList& list, const std::string& key) {
  int i = IndexOfKey(list, key);
  if (i >= 0) list.deleteAt(i);
}

std::string Tos::ReadS(const TStringList& list, const std::string& key, const std::string& Default) {
  int i = IndexOfKey(list, key);
  if (i < 0) return Default;
  std::string v = lineValue(list[i]);
  return v.empty() ? v : Trim(v);
}

std::string Tos::ReadS(const std::string& lines, const std::string& key, const std::string& Default) {
  TStringList l;
  l.setText(lines);
  return ReadS(l, key, Default);
}

int32_t Tos::ReadI(const TStringList& list, const std::string& key, int32_t Default) {
  return StrToInt(ReadS(list, key, std::to_string(Default)));
}

double Tos::ReadD(const TStringList& list, const std::string& key, double Default) {
  return StrToDouble(ReadS(list, key, DoubleToStr(Default)));
}

double Tos::ReadDUK(const TStringList& list, const std::string& key, double Default) {
  return StrToDoubleUK(ReadS(list, key, DoubleToStrUK(Default)));
}

uint32_t Tos::ReadC(const TStringList& list, const std::string& key, uint32_t Default) {
  return StrToCardinal(ReadS(list, key, std::to_string(Default)));
}

TColor Tos::readRGB(const TStringList& list, const std::string& key, TColor Default) {
  std::string rest = ReadS(list, key, "0,0,0");
  int part[3] = {GetRValue(Default), GetGValue(Default), GetBValue(Default)};
  for (int& p : part) {
    if (rest.empty()) break;
    size_t comma = rest.find(',');
    p = StrToInt(rest.substr(0, comma)) & 255;
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  }
  return RGB(part[0], part[1], part[2]);
}

void Tos::WriteS(TStringList& list, const std::string& key, const std::string& value) {
  int i = IndexOfKey(list, key);
  if (i >= 0) list.setString(i, key + "=" + value);
  else list.add(key + "=" + value);
}

void Tos::WriteS(std::string& lines, const std::string& key, const std::string& value) {
  TStringList l;
  l.setText(lines);
  WriteS(l, key, value);
  lines = l.text();
}

void Tos::WriteI(TStringList& list, const std::string& key, int32_t value) { WriteS(list, key, std::to_string(value)); }

void Tos::WriteDUK(TStringList& list, const std::string& key, double value) { WriteS(list, key, DoubleToStrUK(value)); }

// ---------------------------------------------------------------- wording

std::string Tos::wd(const std::string& group, const std::string& term) {
  std::string result = term;
  std::string t = term;
  replaceAll(t, "\"", "~");
  if (onLingua) {
    linguaGroup = group;
    linguaTerm = t;
    onLingua(this);
    result = linguaTerm;
    replaceAll(result, "~", "\"");
  } else if (flingua) {
    std::string keyText = group.empty() ? t : group + "." + t;
    int found = -1;
    for (int i = 0; i < flingua->count() && found < 0; ++i)
      if (sameText(lineKey((*flingua)[i]), keyText)) found = i;
    if (found < 0) {
      flingua->add(keyText + "=\"" + t + "\"");
    } else {
      result = lineValue((*flingua)[found]);
      if (result.size() >= 2 && result.front() == '"' && result.back() == '"') result = result.substr(1, result.size() - 2);
    }
    replaceAll(result, "~", "\"");
  }
  return result;
}

void Tos::setLanguage(const std::string& filename) {
  flingua = std::make_unique<TStringList>();
  if (FileExists(filename)) flingua->loadFromFile(filename);
  flinguafile = filename;
}

// ---------------------------------------------------------------- text parsing

std::string Tos::Trim(const std::string& S) {
  size_t a = 0, b = S.size();
  while (a < b && isBlank(S[a])) ++a;
  while (b > a && isBlank(S[b - 1])) --b;
  return S.substr(a, b - a);
}

std::string Tos::strip(const std::string& s, const std::string& exclude) {
  std::vector<char32_t> ex = codePoints(exclude);
  std::string out;
  for (char32_t c : codePoints(s))
    if (c > 255 || std::find(ex.begin(), ex.end(), c) == ex.end()) appendUtf8(out, c);
  return out;
}

// letter case ignored by the user's locale, beyond the plain letters: "É" equals "é"
bool Tos::StrEqual(const std::string& a, const std::string& b) { return compareTextByLocale(a, b) == 0; }

std::string Tos::StrPas(const char16_t* p) {
  std::string out;
  if (!p) return out;
  for (; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string Tos::GetnextEx(std::string& s, char ch, bool removeQuotes) {
  std::string_view rest = s;
  std::string field = GetnextEx(rest, ch, removeQuotes);
  if (rest.empty()) {
    s.clear();
  } else {
    // the rest moves to the front in place
    size_t from = static_cast<size_t>(rest.data() - s.data()), n = rest.size();
    s.erase(0, from);
    s.resize(n);
  }
  return field;
}

std::string Tos::GetnextEx(std::string_view& s, char ch, bool removeQuotes) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
    return v;
  };
  if (s.empty()) return std::string();
  if (s.front() == ' ' || s.back() == ' ') s = trim(s);
  // positions count from 1 here; 0 is "not found"
  size_t found = s.find(ch);
  size_t p = found == std::string_view::npos ? 0 : found + 1;
  std::string field;
  if (p == 0) {
    field = std::string(trim(s));
    s = std::string_view();
  } else {
    if (p > 1) {
      field = std::string(s.substr(0, p - 1));
      bool keyAndQuotedValue = field.find("=\"") != std::string::npos;
      if (!keyAndQuotedValue && field.front() == '"' && field.back() != '"') {
        // a quoted field holding ch: take it up to its closing quote; an unclosed quote
        // takes the rest of the text
        size_t k = p;
        while (k <= s.size() && s[k - 1] != '"') field += s[k++ - 1];
        field += '"';
        p = k + 1;
      } else if (keyAndQuotedValue) {
        size_t q = s.find('"', p - 2);
        if (q != std::string_view::npos) {
          field = std::string(s.substr(0, q + 1));
          p = q + 2;
        }
      }
      field = Trim(field);
    }
    s = p < s.size() ? trim(s.substr(p)) : std::string_view();
  }
  if (removeQuotes) field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
  return field;
}

std::string Tos::getLast(std::string& s, char ch) {
  if (s.empty()) return std::string();
  size_t m = s.rfind(ch);
  if (m == std::string::npos) {
    std::string r = s;
    s.clear();
    return r;
  }
  std::string r = s.substr(m + 1);
  s = s.substr(0, m);
  return r;
}

int32_t Tos::addListID(TStringList& list, const std::string& item, int32_t id) {
  return list.add(item, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

int32_t Tos::ListID(const TStringList& list, int index) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(list.objects(index)));
}

int32_t Tos::ListIndexOfID(const TStringList& list, int32_t id) {
  for (int i = 0; i < list.count(); ++i)
    if (ListID(list, i) == id) return i;
  return -1;
}

void Tos::AmendListID(TStringList& list, int index, int32_t id) {
  list.setObject(index, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

std::string Tos::UniqueName(const TStringList& list, const std::string& rawname, int option) {
  auto present = [&list](const std::string& name) {
    if (list.empty()) return false;
    bool byName = list[0].find('=') != std::string::npos;
    for (int i = 0; i < list.count(); ++i)
      if (sameText(byName ? lineKey(list[i]) : list[i], name)) return true;
    return false;
  };
  if (!present(rawname)) return rawname;
  for (int n = 1;; ++n) {
    std::string c = option == 1 ? rawname + "_" + std::to_string(n)
                    : option == 2 ? rawname + std::to_string(n)
                                  : rawname + " (" + std::to_string(n) + ")";
    if (!present(c)) return c;
  }
}

std::string Tos::UniqueName(const std::string& dir, const std::string& rawname) {
  size_t dot = rawname.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : lowerAscii(rawname.substr(dot + 1));
  std::string base = dot == std::string::npos ? rawname : rawname.substr(0, dot);
  TStringList names, bare;
  ShortFileList(dir, ext, names);
  for (int i = 0; i < names.count(); ++i) {
    size_t d = names[i].rfind('.');
    bare.add(d == std::string::npos ? names[i] : names[i].substr(0, d));
  }
  return UniqueName(bare, base, 0) + "." + ext;
}

bool Tos::IsWideString(const std::string& s) {
  for (char32_t c : codePoints(s))
    if (c > 255) return true;
  return false;
}

std::string Tos::encodeToHTML(const std::string& s) {
  std::string out;
  for (char32_t c : codePoints(s)) {
    if (c > 255) out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    else appendUtf8(out, c);
  }
  return out;
}

namespace {
// The named references, in the order in which a pass replaces them.
constexpr std::pair<std::string_view, char> namedReferences[] = {
    {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};

bool decimalDigit(char c) { return c >= '0' && c <= '9'; }
bool hexDigit(char c) { return decimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The end (after its ';') of the character reference that begins at t[q], with its character in
// code; 0 when none begins there. A reference whose number is not all digits up to its ';' stays
// as written: reading it as a number would fail, or give a character 0 inside the text.
size_t characterReferenceAt(std::string_view t, size_t q, char32_t& code) {
  if (t.size() - q < 4 || t[q] != '&' || t[q + 1] != '#') return 0;
  size_t b = q + 2;
  const bool hex = t[b] == 'x' || t[b] == 'X' || t[b] == '$';
  if (hex) ++b;
  size_t k = b;
  while (k < t.size() && (hex ? hexDigit(t[k]) : decimalDigit(t[k]))) ++k;
  if (k == b || k >= t.size() || t[k] != ';') return 0;
  int64_t v = 0;
  const std::string number(t.substr(b, k - b));
  parseInteger(hex ? "$" + number : number, INT32_MIN, INT32_MAX, v);
  code = static_cast<char32_t>(v & 0xFFFF);
  return k + 1;
}

// Every named reference replaced, one kind after another; each kind is replaced left to right
// over the text the kind before it left, without looking again at what a replacement gives.
std::string replaceNamedReferences(std::string_view text) {
  std::string t(text), u;
  for (const auto& [name, ch] : namedReferences) {
    size_t f = t.find(name);
    if (f == std::string::npos) continue;
    u.clear();
    size_t i = 0;
    for (; f != std::string::npos; f = t.find(name, i)) {
      u.append(t, i, f - i);
      u += ch;
      i = f + name.size();
    }
    u.append(t, i, std::string::npos);
    t.swap(u);
  }
  return t;
}

bool holdsNamedReference(std::string_view t) {
  for (const auto& [name, ch] : namedReferences)
    if (t.find(name) != std::string_view::npos) return true;
  return false;
}

// The passes over a text that holds no named reference. A pass then changes the text only near
// the reference it decodes: the named references its character completes start at most a few
// bytes before it, and each kind's replacements reach a few bytes further than the kind before.
// So each pass replaces within a window of 64 bytes each side of that character, and the next
// pass looks again from the window's start (or from a reference whose number runs into it).
// The text is kept in one buffer with a gap: buf[0, w) is the text before the place looked at,
// buf[r, n) the rest, so every byte moves a bounded number of times. False when a window's
// replacements leave named references (as "&amp;amp;" does): t is then the text so far, for
// whole passes again.
bool decodeNearEachReference(std::string& t) {
  std::string& buf = t;
  const size_t n = buf.size();
  size_t w = 0, r = 0, from = 0;
  constexpr size_t margin = 64;
  for (;;) {
    if (from < w) {
      const size_t len = w - from;
      std::memmove(&buf[r - len], &buf[from], len);
      r -= len;
      w = from;
    }
    const std::string_view all(buf.data(), n);
    size_t e = 0;
    char32_t code = 0;
    while (r < n && !(buf[r] == '&' && (e = characterReferenceAt(all, r, code)) != 0)) buf[w++] = buf[r++];
    if (r >= n) {
      // the last pass: no character reference, and no named one to replace
      buf.resize(w);
      return true;
    }
    const size_t from2 = w > margin ? w - margin : 0, to = std::min(n, e + margin);
    std::string window(buf, from2, w - from2);
    appendUtf8(window, code);
    window.append(buf, e, to - e);
    const std::string done = replaceNamedReferences(window);
    // the window's text ends where its right edge was; a reference is at least one byte longer
    // than its character, so it starts after the text before the window
    r = to - done.size();
    w = from2;
    std::memcpy(&buf[r], done.data(), done.size());
    if (holdsNamedReference(done)) {
      t = buf.substr(0, w) + buf.substr(r, n - r);
      return false;
    }
    // a reference begun before the window whose number runs into it: its "&#", its "x" and
    // its digits stand before the window's start (each of them may be cut by it)
    size_t q = w;
    while (q > 0 && hexDigit(buf[q - 1])) --q;
    if (q > 0 && (buf[q - 1] == 'x' || buf[q - 1] == 'X' || buf[q - 1] == '$')) --q;
    if (q > 0 && buf[q - 1] == '#') --q;
    from = q > 0 && buf[q - 1] == '&' ? q - 1 : w;
  }
}
}  // namespace

std::string Tos::decodeFromHTML(const std::string& s) {
  // Passes until one finds no character reference: each decodes the first character reference,
  // then replaces the named ones ("&amp;" first), the last pass included. Whole passes run while
  // a pass leaves named references; then each pass works near its reference only.
  std::string t = s;
  for (;;) {
    size_t p = 0, e = 0;
    char32_t code = 0;
    while (p < t.size() && !(t[p] == '&' && (e = characterReferenceAt(t, p, code)) != 0)) ++p;
    const bool found = p < t.size();
    if (found) {
      std::string c;
      appendUtf8(c, code);
      t.replace(p, e - p, c);
    }
    t = replaceNamedReferences(t);
    if (!found) return t;
    if (!holdsNamedReference(t) && decodeNearEachReference(t)) return t;
  }
}

std::string Tos::Bartext(const std::string& s) {
  if (s.empty()) return s;
  std::string t = s;
  if (t.find("\r\n") != std::string::npos) replaceAll(t, "\r\n", "|");
  else if (t.find('\n') == std::string::npos) std::replace(t.begin(), t.end(), '\r', '|');
  else {
    std::replace(t.begin(), t.end(), '\n', '|');
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
  }
  return t;
}

std::string Tos::deBarText(const std::string& s) {
  std::string t = s;
  replaceAll(t, "|", "\r\n");
  return t;
}

std::string Tos::hexFromStr(const std::string& s) {
  std::string out;
  char buf[16];
  for (char32_t c : codePoints(s)) {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::string Tos::hexToStr(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) appendUtf8(out, static_cast<char32_t>(StrToInt("$" + hex.substr(i, 2))));
  return out;
}

std::string Tos::hexFromMem(const TMemoryStream& mem) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<size_t>(mem.size()) * 2);
  for (int64_t i = 0; i < mem.size(); ++i) {
    uint8_t b = mem.memory()[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void Tos::memFromHex(TMemoryStream& mem, const std::string& s, int offset) {
  auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0; };
  int64_t n = (static_cast<int64_t>(s.size()) - offset) / 2;
  int64_t keep = mem.position;
  mem.setSize(std::max<int64_t>(0, n));
  for (int64_t k = 0; k < n; ++k)
    mem.memory()[k] = static_cast<uint8_t>(16 * v(s[offset + 2 * k]) + v(s[offset + 2 * k + 1]));
  mem.position = std::min(keep, mem.size());
}

bool Tos::isUK() { return lowerAscii(localeCountryName().substr(0, 128)) == "united kingdom"; }
