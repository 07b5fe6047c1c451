/*
 * Checks and converts text encodings, compares and splits strings, and implements a string list
 * that pairs each string with an object pointer and can keep itself sorted. The text functions
 * work on bytes, and their case folding covers A to Z only. In the list, compare decides both
 * order and equality, and find's binary search relies on the items being ordered by it, so an
 * order made under one caseSensitive setting does not hold for the other. Parsing text or
 * delimited fields clears the list and then goes through add, so sorting and the duplicates rule
 * apply to what is read.
 */
#include "platform/p_strings.h"
#include "platform/p_files.h"

#include <algorithm>
#include <stdexcept>

// Decodes each sequence into `cp`, so that the value can be checked as well as the shape of the
// bytes: C0 80 is well shaped but decodes to 0, which fits in one byte, and is refused. An empty
// string is valid.
bool isValidUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return false;
    for (int k = 1; k <= extra; ++k) {
      // The string ends inside a sequence.
      if (i + k >= n) return false;
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // overlong forms, surrogates and values past Unicode are not UTF-8
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

void appendUtf8(std::string& s, char32_t cp) {
  // These values have no UTF-8 form; the replacement character keeps the output valid.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For U+20AC the three bytes are E2, 82 and AC: the top 4 bits, the middle 6 and the low 6.
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8Of(char32_t cp) {
  std::string s;
  appendUtf8(s, cp);
  return s;
}

std::string utf8FromUtf16(const char16_t* p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = p[i];
    // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600. A lone surrogate falls through and appendUtf8 turns it into U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string cp1252ToUtf8(std::string_view s) {
  // 0x80..0x9F differ from Latin-1; undefined positions keep their Latin-1 control value
  static const uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  // Room for some growth only, as a byte from 0x80 up becomes two or three bytes; the string still
  // grows when needed.
  out.reserve(s.size() + s.size() / 4);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (c < 0xA0) appendUtf8(out, high[c - 0x80]);
    else appendUtf8(out, c);
  }
  return out;
}

// Drops a UTF-8 byte order mark, keeps valid UTF-8 as it is and reads all else as code page 1252.
// The choice is made for the whole text, so one invalid byte sends every byte through the code
// page. Text that is valid both ways is taken as UTF-8: C3 A9 becomes one letter, not two.
std::string fileTextToUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.remove_prefix(3);
  if (isValidUtf8(bytes)) return std::string(bytes);
  return cp1252ToUtf8(bytes);
}

std::vector<std::string> utf8Characters(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length, and the bytes after it are not checked. A stray
    // continuation byte stands as a piece of its own, so the pieces joined always give the string
    // back.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string yields what is left of it.
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole, but accented capitals and
// small letters differ.
static inline unsigned char lowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Compares folded bytes as unsigned values, so ASCII comes before any multi-byte character. When
// one string begins the other, the shorter comes first: "ab" before "ABC".
int compareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = lowerByte(static_cast<unsigned char>(a[i]));
    unsigned char y = lowerByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Folding never changes a length, so unequal sizes settle it without a look at the bytes.
bool sameText(std::string_view a, std::string_view b) { return a.size() == b.size() && compareText(a, b) == 0; }

// The casts matter, as isspace is undefined for the negative values a plain char can hold. A
// string of blanks gives an empty one.
std::string trimBlanks(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Gives one piece more than there are separators: "a,,b" gives three with an empty middle one, and
// an empty string gives one empty piece.
std::vector<std::string> splitAt(std::string_view s, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(separator, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

std::string xmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 has no place for these control characters, even escaped, so they are dropped.
        // The test uses the unsigned value because UTF-8 bytes could be negative as char.
        if (u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') break;
        out += ch;
    }
  }
  return out;
}

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
  return s;
}

int TStringList::compare(std::string_view a, std::string_view b) const {
  if (caseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return compareText(a, b);
}

// On a sorted list the string may move, so `i` need not be its index afterwards. A bad index
// throws, and the duplicates rule is not applied here.
void TStringList::setString(int i, const std::string& s) {
  items_.at(i).s = s;
  // an edited line may break the order; the list stays usable by re-sorting
  if (sorted_) sort();
}

// Returns where the string now stands. A sorted list places it by find; under dupIgnore an equal
// string already there keeps its own object and its index is returned. Accepted duplicates go
// before their equals, since find gives the first of them.
int TStringList::add(const std::string& s, void* obj) {
  if (!sorted_) {
    items_.push_back({s, obj});
    return count() - 1;
  }
  int index;
  if (find(s, index)) {
    if (duplicates == TDuplicates::dupIgnore) return index;
    if (duplicates == TDuplicates::dupError) throw std::runtime_error("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + index, Item{s, obj});
  return index;
}

void TStringList::insert(int index, const std::string& s, void* obj) {
  // A position chosen by the caller could break the order that find relies on.
  if (sorted_) throw std::runtime_error("Operation not allowed on sorted list");
  if (index < 0 || index > count()) throw std::out_of_range("List index out of bounds");
  items_.insert(items_.begin() + index, Item{s, obj});
}

void TStringList::deleteAt(int index) {
  if (index < 0 || index >= count()) throw std::out_of_range("List index out of bounds");
  items_.erase(items_.begin() + index);
}

void TStringList::exchange(int a, int b) { std::swap(items_.at(a), items_.at(b)); }

void TStringList::move(int from, int to) {
  if (from == to) return;
  // The item is copied out before the erase, and `to` counts positions in the list without it:
  // moving 0 to 2 in a, b, c, d gives b, c, a, d. A target outside the list is clamped to its
  // ends.
  Item it = items_.at(from);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + std::clamp(to, 0, count()), it);
}

void TStringList::addStrings(const TStringList& other) {
  // Objects come along, and a sorted target places each string and applies its own duplicates
  // rule.
  for (const auto& it : other.items_) add(it.s, it.obj);
}

// A sorted list is searched by halves, any other from the front; -1 means not found.
int TStringList::indexOf(std::string_view s) const {
  if (sorted_) {
    int index;
    return find(s, index) ? index : -1;
  }
  for (int i = 0; i < count(); ++i)
    if (compare(items_[i].s, s) == 0) return i;
  return -1;
}

// Narrows to the first item not below `s`, which is also where a missing string belongs: looking
// for "b" in a, c, c, d gives false with index 1. The items must already be in compare's order.
bool TStringList::find(std::string_view s, int& index) const {
  int lo = 0, hi = count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compare(items_[mid].s, s);
    if (c < 0) lo = mid + 1;
    else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough: `hi` is now below `lo`, so the loop
        // ends at `mid`. Otherwise the search goes on to the first of the equals.
        if (duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::setSorted(bool value) {
  // Sorts only when the list turns sorted; setting true again does not sort anew.
  if (value && !sorted_) sort();
  sorted_ = value;
}

void TStringList::sort() {
  // Equal strings keep their order among themselves, so their objects do too.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return compare(a.s, b.s) < 0; });
}

void TStringList::customSort(int (*cmp)(const TStringList&, int, int)) {
  // sort a permutation, so the comparison sees the list as it stands
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // `cmp` gets two indexes, not strings, and a negative answer puts the first one ahead. The items
  // are replaced only after the sort.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(*this, a, b) < 0; });
  std::vector<Item> out;
  out.reserve(items_.size());
  for (int i : order) out.push_back(items_[i]);
  items_ = std::move(out);
}

// The first separator counts: with '=', "k=v=w" has the name "k" and the value "v=w". A line
// without one has neither.
std::string TStringList::names(int i) const {
  const std::string& s = items_.at(i).s;
  size_t p = s.find(nameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::valueFromIndex(int i) const {
  const std::string& s = items_.at(i).s;
  size_t p = s.find(nameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Walks the lines even when sorted, because the order is that of whole lines, not names: with '=',
// "a-b=1" sorts before "a=1" although the name "a" comes before "a-b". Lines without a separator
// are passed over.
int TStringList::indexOfName(std::string_view name) const {
  for (int i = 0; i < count(); ++i) {
    const std::string& s = items_[i].s;
    size_t p = s.find(nameValueSeparator);
    if (p != std::string::npos && compare(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

// A missing name and an empty value both give an empty string; indexOfName tells them apart.
std::string TStringList::values(std::string_view name) const {
  int i = indexOfName(name);
  return i < 0 ? std::string() : valueFromIndex(i);
}

void TStringList::setValues(std::string_view name, const std::string& value) {
  int i = indexOfName(name);
  std::string line = std::string(name) + nameValueSeparator + value;
  // An empty value removes the line, or does nothing when the name is absent.
  if (value.empty()) {
    if (i >= 0) deleteAt(i);
    return;
  }
  if (i < 0) add(line);
  else if (sorted_) {
    // The old line goes first, so it cannot count as a duplicate, and add then finds the new
    // line's place. The old line's object is not carried over, whereas the unsorted case below
    // keeps it.
    deleteAt(i);
    add(line);
  } else items_[i].s = line;
}

// Every line gets a break, the last one too, and setText does not read that final break as another
// line.
std::string TStringList::text() const {
  std::string out;
  for (const auto& it : items_) {
    out += it.s;
    out += lineBreak;
  }
  return out;
}

void TStringList::setText(std::string_view text) {
  clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    add(std::string(text.substr(i, j - i)));
    // CR, LF and the pair CR LF each end one line, so "a\r\n\r\nb" gives "a", an empty line and
    // "b".
    if (j < n && text[j] == '\r') ++j;
    if (j < n && text[j] == '\n') ++j;
    i = j;
  }
}

static bool needsQuotes(const std::string& s, char delimiter, char quote, bool strict) {
  if (s.empty()) return false;
  for (char c : s)
    if (c == delimiter || c == quote || (!strict && static_cast<unsigned char>(c) <= ' ')) return true;
  return false;
}

std::string TStringList::delimitedText() const {
  std::string out;
  for (int i = 0; i < count(); ++i) {
    if (i) out += delimiter;
    const std::string& s = items_[i].s;
    if (needsQuotes(s, delimiter, quoteChar, strictDelimiter)) {
      out += quoteChar;
      for (char c : s) {
        // A quote inside is doubled, which setDelimitedText reads back as one.
        if (c == quoteChar) out += quoteChar;
        out += c;
      }
      out += quoteChar;
    } else out += s;
  }
  return out;
}

void TStringList::setDelimitedText(std::string_view text) {
  clear();
  size_t i = 0, n = text.size();
  // The delimiter is never a blank, so a tab or a space can serve as the separator.
  auto isBlank = [&](char c) { return !strictDelimiter && static_cast<unsigned char>(c) <= ' ' && c != delimiter; };
  while (i < n && isBlank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == quoteChar) {
      ++i;
      while (i < n) {
        if (text[i] == quoteChar) {
          // Two quotes in a row stand for one and the field goes on; a single one closes it. A
          // missing closing quote lets the field run to the end of the text.
          if (i + 1 < n && text[i + 1] == quoteChar) { field += quoteChar; i += 2; continue; }
          ++i;
          break;
        }
        field += text[i++];
      }
      // anything after the closing quote up to the separator belongs to the field
      while (i < n && text[i] != delimiter && !isBlank(text[i])) field += text[i++];
    } else {
      while (i < n && text[i] != delimiter && !isBlank(text[i])) field += text[i++];
    }
    add(field);
    while (i < n && isBlank(text[i])) ++i;
    // The separator is optional here: unless strict, blanks alone also part fields, so "a b,c"
    // gives three with a comma as delimiter.
    if (i < n && text[i] == delimiter) {
      ++i;
      while (i < n && isBlank(text[i])) ++i;
      if (i == n) add("");   // a trailing separator leaves one empty field
    }
  }
}

std::string TStringList::commaText() const {
  // Works on a copy, so this list's own delimiter settings stay as they are.
  TStringList copy = *this;
  copy.delimiter = ',';
  copy.quoteChar = '"';
  copy.strictDelimiter = false;
  return copy.delimitedText();
}

void TStringList::setCommaText(std::string_view text) {
  // setDelimitedText reads its settings from the members, so they are switched for the call and
  // put back after it.
  char d = delimiter, q = quoteChar;
  bool s = strictDelimiter;
  delimiter = ',';
  quoteChar = '"';
  strictDelimiter = false;
  setDelimitedText(text);
  delimiter = d;
  quoteChar = q;
  strictDelimiter = s;
}

bool TStringList::loadFromFile(const std::string& fileName) {
  std::string bytes;
  // The list is cleared only once the file has been read, so a failed read leaves it unchanged.
  if (!readFileBytes(fileName, bytes)) return false;
  setText(fileTextToUtf8(bytes));
  return true;
}

bool TStringList::saveToFile(const std::string& fileName) const {
  // Writes the strings as they are held, without converting back: a file read as code page 1252 is
  // saved as UTF-8.
  return writeFileAtomic(fileName, text());
}
