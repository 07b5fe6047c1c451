/*
 * Converts colours between their packed form, the palette and slider positions of a picker, text
 * and saved files. Red sits in the low byte, green in the next and blue above it, and both text
 * forms and the saved file list them in that order. The parsers and the loader collect the
 * channels in a local array and assign the caller's colour last, so a failed call leaves it
 * untouched.
 */
#include "controls/r_edit_colour.h"

#include "platform/p_files.h"
#include "services/r_base_ini.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {
constexpr int levels[5] = {0, 64, 128, 192, 255};

bool number(const std::string& s, int lo, int hi, int& v) {
  // At most four digits reach std::stoi, so it cannot overflow or throw; the loop refuses signs
  // and blanks.
  if (s.empty() || s.size() > 4) return false;
  for (char ch : s)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  v = std::stoi(s);
  return v >= lo && v <= hi;
}
int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
}  // namespace

TColor paletteColour(int c, int r, int whiteness, int blackness) {
  // The column holds two base-5 digits, green then blue: column 7 in row 2 picks levels 2, 1 and
  // 2, which is 128:64:128.
  TColor col = RGB(levels[r], levels[c / 5], levels[c % 5]);
  if (whiteness > 0) col = Tos::FadeColour(col, clWhite, whiteness);
  if (blackness > 0) col = Tos::FadeColour(col, clBlack, blackness);
  return col;
}

// Rounded because 2.55 has no exact binary form: 100 * 2.55 can land just under 255, which a cast
// alone would cut to 254.
int sliderChannel(double percent) { return static_cast<int>(std::nearbyint(percent * 2.55)); }

std::string rgbText(TColor c) {
  return std::to_string(c & 255) + ":" + std::to_string((c >> 8) & 255) + ":" + std::to_string((c >> 16) & 255);
}

std::string hexText(TColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", static_cast<unsigned>(c & 255), static_cast<unsigned>((c >> 8) & 255),
                static_cast<unsigned>((c >> 16) & 255));
  return buf;
}

bool parseRgbText(const std::string& text, TColor& colour) {
  int v[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t colon = text.find(':', start);
    // The first two numbers must be followed by a colon and the third must not: "1:2" fails on the
    // second pass, "1:2:3:4" on the third.
    if ((i < 2) != (colon != std::string::npos)) return false;
    std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!number(part, 0, 255, v[i])) return false;
    start = colon + 1;
  }
  colour = RGB(v[0], v[1], v[2]);
  return true;
}

bool parseHexText(const std::string& text, TColor& colour) {
  if (text.size() != 6) return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    v[i] = hi * 16 + lo;
  }
  colour = RGB(v[0], v[1], v[2]);
  return true;
}

bool saveColourFile(const std::string& path, TColor base, int intensity) {
  std::string text = "[unnamed colour]\r\nred=" + std::to_string(base & 255) + "\r\ngreen=" + std::to_string((base >> 8) & 255) +
                     "\r\nblue=" + std::to_string((base >> 16) & 255) + "\r\nintensity=" + std::to_string(intensity) + "\r\n";
  if (writeFileAtomic(path, text)) return true;
  errmsg("The colour could not be saved to " + path + ".");
  return false;
}

bool loadColourFile(const std::string& path, TColor& base, int& intensity) {
  if (!fileExists(path)) {
    errmsg("The colour file " + path + " does not exist.");
    return false;
  }
  TQVini ini(path, true);
  int v[4];
  const char* keys[4] = {"red", "green", "blue", "intensity"};
  const char* defaults[4] = {"0", "0", "0", "100"};
  for (int i = 0; i < 4; ++i) {
    std::string s = ini.readString("unnamed colour", keys[i], defaults[i]);
    if (!number(s, 0, i == 3 ? 100 : 255, v[i])) {
      errmsg("The colour file " + path + " holds " + keys[i] + "=" + s + ", which is not a colour.");
      return false;
    }
  }
  base = RGB(v[0], v[1], v[2]);
  intensity = v[3];
  return true;
}
