#include "storage/r_xmlLite.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"

#include <cmath>
#include <stdexcept>

TxmlLite::TxmlLite()
    : att(std::make_unique<TStringList>()), levels(std::make_unique<TStringList>()), buf(bufsize) {}

TxmlLite::~TxmlLite() = default;

void TxmlLite::setname(const std::string& filename) {
  mem.close();
  mem.clear();
  // a named pipe or a device is never opened: its open would wait
  if (notARegularFile(filename)) throw std::runtime_error("Cannot open file \"" + filename + "\": " + notARegularFileWhy);
  // there are no share modes here: another program may still write the file while it is
  // read, and the reader takes the bytes as it finds them
  mem.open(nativePath(filename), std::ios::binary);
  if (!mem) throw std::runtime_error("Cannot open file \"" + filename + "\"");
  mem.seekg(0, std::ios::end);
  fileSize = static_cast<int64_t>(mem.tellg());
  mem.seekg(0);
  fill();
}

bool TxmlLite::fill() {
  if (onPercent) {
    int64_t pos = mem.good() ? static_cast<int64_t>(mem.tellg()) : fileSize;
    setpercent(static_cast<int32_t>(std::nearbyint(100.0 * pos / fileSize)));
  }
  cnt = 0;
  size = 0;
  if (!mem.is_open() || !mem.good()) return false;
  mem.read(buf.data(), bufsize);
  size = static_cast<uint32_t>(mem.gcount());
  return size > 0;
}

bool TxmlLite::nextByte(char& c) {
  if (cnt >= size && !fill()) return false;
  c = buf[cnt++];
  return true;
}

bool TxmlLite::peekByte(char& c) {
  if (cnt >= size && !fill()) return false;
  c = buf[cnt];
  return true;
}

bool TxmlLite::readNext(std::string& s) {
  while (true) {
    s.clear();
    att->clear();
    fcdata = false;
    bool more = true;
    while (true) {
      char c;
      if (!nextByte(c)) {
        more = false;
        break;
      }
      if (c == '\t' && !keepText) continue;
      // inside a CDATA section markup characters are text until its closing "]]>"
      bool inCdata = fcdata && s.size() >= 9 && s.compare(0, 9, "<![CDATA[") == 0;
      if (c == '<' && lastType != xmlEnd && !inCdata) {
        char n;
        if (peekByte(n) && n == '!') {
          s = "<";
          fcdata = true;
          continue;
        }
        lastchar = '<';
        break;
      }
      if (lastchar) {
        s += lastchar;
        lastchar = 0;
      }
      if (keepText) {
        if (c == '\r') {
          char n;
          if (!peekByte(n) || n != '\n') s += '\n';
        } else {
          s += c;
        }
      } else if (c == '\r') {
        if (!s.empty()) s += ' ';
      } else if (c == '\n') {
      } else if (c == ' ' && s.empty()) {
      } else {
        s += c;
      }
      if (c == '>' && (!inCdata || (s.size() >= 12 && s.compare(s.size() - 3, 3, "]]>") == 0))) break;
    }
    last = s;
    fxmlType = xmlEmpty;
    if (!more) {
      // the end of the file: what it cut off is handed back like any token, and its type (0)
      // becomes the last type, so a rewound file starts as a fresh one does
      if (fcdata) s = s.size() >= 12 ? s.substr(9, s.size() - 12) : std::string();
      lastType = fxmlType;
      setpercent(100);
      return false;
    }
    // markup is trimmed; kept text only when it is markup after all
    if (!keepText) {
      s = Tos::Trim(s);
    } else {
      std::string t = Tos::Trim(s);
      if (!t.empty() && t[0] == '<') s = t;
    }
    // comments and document type declarations carry nothing the readers look for; they are
    // passed over so that they never enter the path of open elements
    if (s.rfind("<!--", 0) == 0 || s.rfind("<!DOCTYPE", 0) == 0) {
      lastType = xmlEnd;   // the next "<" starts the following markup directly
      continue;
    }
    if (!s.empty() && s[0] == '<' && s.find("/>") != std::string::npos) {
      fxmlType = xmlEmptyElement;
      size_t sp = s.find(' ');
      size_t end = sp == std::string::npos ? s.find("/>") : sp;
      ftag = Tos::Trim(s.substr(1, end - 1));
    } else if (s.rfind("</", 0) == 0) {
      fxmlType = xmlEnd;
      if (levels->count() > 0) levels->deleteAt(levels->count() - 1);
      size_t gt = s.find('>');
      ftag = Tos::Trim(s.substr(2, (gt == std::string::npos ? s.size() : gt) - 2));
    } else if (s.rfind("<![", 0) == 0) {
      fxmlType = xmlText;
      // the byte after the section is the "<" of the next tag
      lastchar = '<';
      char skip;
      nextByte(skip);
    } else if (!s.empty() && s[0] == '<') {
      fxmlType = xmlStart;
      size_t sp = s.find(' ');
      size_t gt = s.find('>');
      size_t end = sp == std::string::npos ? (gt == std::string::npos ? s.size() : gt) : sp;
      ftag = Tos::Trim(s.substr(1, end - 1));
      std::string inner = s.substr(1, (gt == std::string::npos ? s.size() : gt) - 1);
      levels->add(inner);
    } else if (!s.empty()) {
      fxmlType = xmlText;
    }
    // every token begun by "<!" loses the markers of a CDATA section, other markup too
    if (fcdata) s = s.size() >= 12 ? s.substr(9, s.size() - 12) : std::string();
    lastType = fxmlType;
    return true;
  }
}

// Attribute values are not decoded (no entities), but they keep the file's bytes as text tokens
// do: text is UTF-8 throughout here, with no code page turning each byte of a letter into a
// character of its own, so a letter of several bytes stays that letter.
TStringList& TxmlLite::getatt() {
  if (att->count() > 0 || (fxmlType != xmlStart && fxmlType != xmlEmptyElement)) return *att;
  std::string s = Tos::Trim(last);
  Tos::GetnextEx(s, ' ', true);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "/>") == 0) s.erase(s.size() - 2);
  else if (!s.empty() && s.back() == '>') s.pop_back();
  while (!s.empty()) {
    std::string piece = Tos::GetnextEx(s, ' ', true);
    std::string clean;
    for (char ch : piece)
      if (ch != '"') clean += ch;
    // a piece without "=" is a name with an empty value; one without a name is passed over
    size_t eq = clean.find('=');
    if (eq == 0 || clean.empty()) continue;
    std::string name = clean.substr(0, eq), value = eq == std::string::npos ? std::string() : clean.substr(eq + 1);
    if (!value.empty() && value.front() == '\'') value = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
    att->add(name + "=" + value);
  }
  return *att;
}

std::string TxmlLite::getname() const {
  return (fxmlType == xmlStart || fxmlType == xmlEnd || fxmlType == xmlEmptyElement) ? ftag : std::string();
}

std::string TxmlLite::getAttValue(const std::string& name) {
  TStringList& a = getatt();
  int i = a.indexOfName(name);
  if (i < 0) return "";
  std::string v = a.valueFromIndex(i);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

double TxmlLite::getAttValueD(const std::string& name) {
  double d = 0;
  return Tos::StrToDoubleUK(getAttValue(name), d) ? d : 0;
}

std::string TxmlLite::dotLevel(int top) const {
  std::string out;
  for (int i = top; i < levels->count(); ++i) {
    if (!out.empty()) out += '.';
    out += (*levels)[i];
  }
  return out;
}

int TxmlLite::currentLevel() const { return levels->count(); }

bool TxmlLite::readInteger(int32_t& i) {
  std::string s;
  if (!readNext(s) || fxmlType != xmlText || s.empty()) return false;
  return Tos::StrToInt(s, i);
}

bool TxmlLite::readDouble(double& d) {
  std::string s;
  if (!readNext(s) || fxmlType != xmlText || s.empty()) return false;
  return Tos::StrToDoubleUK(s, d);
}

void TxmlLite::saveToList(TStringList& list) {
  list.clear();
  std::string s;
  while (readNext(s)) list.add(s);
}

void TxmlLite::returnToStart() {
  mem.clear();
  mem.seekg(0);
  fill();
}
