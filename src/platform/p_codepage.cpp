/*
 * Turns a language-driver byte or the text of a .cpg file into an iconv name, and converts text
 * between such a code page and UTF-8 with iconv. Both directions return plain ASCII untouched and
 * otherwise run through one conversion loop, which differs only in how far it steps past a
 * character it cannot convert. The iconv descriptors are opened on first use and kept in a table
 * for later calls.
 */
#include "platform/p_codepage.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

namespace {
// one open converter per direction and code page, kept for the program's life
iconv_t converter(const std::string& to, const std::string& from) {
  static std::mutex m;
  static std::map<std::string, iconv_t> open;
  std::lock_guard<std::mutex> lock(m);
  std::string key = to + "<" + from;
  auto it = open.find(key);
  if (it != open.end()) return it->second;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // A failed open is stored too, so a name iconv does not know costs one iconv_open and later
  // calls get the same failed value.
  open[key] = cd;
  return cd;
}

// inStep is the number of input bytes to step over for each '?', or 0 to work out the length of a
// UTF-8 character from its bytes.
std::string convert(std::string_view text, const std::string& to, const std::string& from, size_t inStep) {
  iconv_t cd = converter(to, from);
  // Without a converter the text comes back unconverted, so the caller gets its own bytes and no
  // error.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // The descriptor is reused between calls, so this call with null buffers puts it back in its
  // initial state before new text.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(text.size() * 4 + 8);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    if (r != static_cast<size_t>(-1)) break;
    // iconv has already moved in and o past what it converted, so only the room has to grow. The
    // resize may move the buffer, hence o is rebuilt from the number of bytes written.
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(o - out.data());
      out.resize(out.size() * 2);
      o = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // a character the target cannot hold, or a broken sequence: one '?' in its place
    if (outLeft == 0) continue;
    *o++ = '?';
    --outLeft;
    size_t skip = inStep;
    if (inStep == 0) {
      // one UTF-8 character
      unsigned char c = static_cast<unsigned char>(*in);
      // The lead byte gives the length, and the loop below cuts it at the first byte that is not a
      // continuation: E2 82 AC is skipped whole for one '?', while E2 41 skips only E2 and the 'A'
      // is converted next.
      skip = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (skip > inLeft) skip = inLeft;
      for (size_t k = 1; k < skip; ++k)
        if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
          skip = k;
          break;
        }
    }
    in += skip;
    inLeft -= skip;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// White space is dropped as well, so a line end or the gap in "ANSI 1252" does not matter to the
// comparisons.
std::string upper(std::string_view s) {
  std::string r;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Plain ASCII reads the same in every code page the program offers, and UTF-8 needs no
// conversion: such text is passed through as it is.
bool unchangedByCodepage(std::string_view text, const std::string& codepage) {
  if (codepage == "UTF-8") return true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

std::string codepageOfLanguageDriver(unsigned char ldid) {
  switch (ldid) {
    case 0x01: return "CP437";
    case 0x02: return "CP850";
    case 0x03: return "CP1252";
    case 0x08: return "CP865";
    case 0x09: return "CP437";
    case 0x0A: return "CP850";
    case 0x0B: return "CP437";
    case 0x0D: return "CP437";
    case 0x0E: return "CP850";
    case 0x0F: return "CP437";
    case 0x10: return "CP850";
    case 0x11: return "CP437";
    case 0x12: return "CP850";
    case 0x14: return "CP850";
    case 0x15: return "CP437";
    case 0x16: return "CP850";
    case 0x17: return "CP865";
    case 0x18: return "CP437";
    case 0x19: return "CP437";
    case 0x1A: return "CP850";
    case 0x1B: return "CP437";
    case 0x1D: return "CP850";
    case 0x1F: return "CP852";
    case 0x22: return "CP852";
    case 0x23: return "CP852";
    case 0x24: return "CP860";
    case 0x25: return "CP850";
    case 0x26: return "CP866";
    case 0x37: return "CP850";
    case 0x40: return "CP852";
    case 0x4D: return "CP936";
    case 0x4E: return "CP949";
    case 0x4F: return "CP950";
    case 0x50: return "CP874";
    case 0x57: return "CP1252";
    case 0x58: return "CP1252";
    case 0x59: return "CP1252";
    case 0x64: return "CP852";
    case 0x65: return "CP866";
    case 0x66: return "CP865";
    case 0x67: return "CP861";
    case 0x6A: return "CP737";
    case 0x6B: return "CP857";
    case 0x78: return "CP950";
    case 0x79: return "CP949";
    case 0x7A: return "CP936";
    case 0x7B: return "CP932";
    case 0x7C: return "CP874";
    case 0x86: return "CP737";
    case 0x87: return "CP852";
    case 0x88: return "CP857";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    case 0xCC: return "CP1257";
    default: return std::string();
  }
}

std::string codepageOfCpgText(std::string_view text) {
  std::string t = upper(text);
  if (t.empty()) return std::string();
  if (t == "UTF-8" || t == "UTF8" || t == "65001") return "UTF-8";
  // The prefixes come off one after another: "ANSI 1252" arrives here as ANSI1252, is cut to 1252
  // and leaves as CP1252.
  if (t.rfind("ANSI", 0) == 0) t = t.substr(4);
  if (t.rfind("OEM", 0) == 0) t = t.substr(3);
  if (t.rfind("WINDOWS-", 0) == 0) t = t.substr(8);
  if (t.rfind("CP", 0) == 0) t = t.substr(2);
  if (t == "88591" || t == "ISO-8859-1" || t == "ISO8859-1" || t == "ISO88591" || t == "8859-1" || t == "8859_1" ||
      t == "LATIN1" || t == "28591")
    return "ISO-8859-1";
  if (t == "885915" || t == "ISO-8859-15" || t == "ISO8859-15" || t == "28605") return "ISO-8859-15";
  static const char* const known[] = {"437", "737", "850", "852", "857", "860", "861", "865", "866", "874", "932",
                                      "936", "949", "950", "1250", "1251", "1252", "1253", "1254", "1255", "1256",
                                      "1257", "1258"};
  for (const char* k : known)
    if (t == k) return std::string("CP") + k;
  return std::string();
}

std::string codepageToUtf8(std::string_view text, const std::string& codepage) {
  if (unchangedByCodepage(text, codepage)) return std::string(text);
  return convert(text, "UTF-8", codepage, 1);
}

std::string utf8ToCodepage(std::string_view text, const std::string& codepage) {
  if (unchangedByCodepage(text, codepage)) return std::string(text);
  return convert(text, codepage, "UTF-8", 0);
}

std::string utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // Here maxBytes is below the size, so text[n] is a valid byte, the first one left out. With 61
  // C3 A9 and maxBytes 2 it is A9, a continuation byte; n steps back to 1, where C3 starts a
  // character, and only 61 is returned.
  size_t n = maxBytes;
  // step back over continuation bytes to the start of the character that does not fit
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}
