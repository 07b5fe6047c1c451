// The blue-green-red pixel and the small colour arithmetic that renderers call per pixel.
// A Tbgr is exactly one pixel of a 24-bit raster row, so it is copied with a three-byte move.
// Percentages run from 0 (keep the base colour) to 100 (give the target); "rounded" means
// to the nearest whole number with halves to even.
#pragma once
#include "platform/p_types.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#pragma pack(push, 1)
struct Tbgr {
  uint8_t blue = 0, green = 0, red = 0;
};
#pragma pack(pop)
static_assert(sizeof(Tbgr) == 3, "a Tbgr is one 24-bit pixel");

inline constexpr Tbgr whiteBgr{255, 255, 255};
inline constexpr Tbgr blackBgr{0, 0, 0};

// halves to even, as the processor rounds by default: one conversion in the current rounding
// mode, as std::nearbyint rounds, without the library call (renderers round per pixel)
inline int roundEven(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  return static_cast<int>(std::nearbyint(v));
#endif
}

// One channel moved from base toward target; percent above 100 counts as 100 (below 0 is not
// clamped), a value above 255 gives 255, and the low 8 bits are returned.
inline uint8_t fadeByte(int base, int target, double percent) {
  if (percent > 100) percent = 100;
  int v = roundEven(base + (target - base) * percent / 100.0);
  if (v > 255) v = 255;
  return static_cast<uint8_t>(v & 255);
}

// a channel o laid under n at percent (below 100) as a pixel drawn at that opacity takes it
inline uint8_t mixChannel(uint8_t o, uint8_t n, double percent) {
  return static_cast<uint8_t>(roundEven(o + percent / 100.0 * (n - o)) & 255);
}

// inline: the tree and ground renderers fade and darken per pixel
inline void FadeColour(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2, double percent,
                       uint8_t& r, uint8_t& g, uint8_t& b) {
  percent = percent < 0 ? 0.0 : percent > 100 ? 100.0 : percent;
  r = fadeByte(r1, r2, percent);
  g = fadeByte(g1, g2, percent);
  b = fadeByte(b1, b2, percent);
}
inline void FadeColour(Tbgr c1, Tbgr c2, double percent, Tbgr& c) {
  FadeColour(c1.red, c1.green, c1.blue, c2.red, c2.green, c2.blue, percent, c.red, c.green, c.blue);
}
inline void darken(Tbgr& c, double percent) { FadeColour(c, blackBgr, percent, c); }
void lighten(Tbgr& c, double percent);

// the grey TColor of the channels' integer mean
inline TColor grayed(TColor colour) {
  int m = (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3;
  return m * 0x010101;
}
inline void grayed(Tbgr& c) {
  uint8_t m = static_cast<uint8_t>((c.blue + c.green + c.red) / 3);
  c.blue = c.green = c.red = m;
}
// faded toward its own grey mean (taken before any channel changes)
void grayed(Tbgr& c, double percent);
// tinted monochrome: white stays white, black becomes the tint
void grayed(Tbgr& c, Tbgr tint);

inline bool isWhite(Tbgr c) { return c.blue == 255 && c.green == 255 && c.red == 255; }
inline bool isBlack(Tbgr c) { return c.blue == 0 && c.green == 0 && c.red == 0; }
inline Tbgr bgr(uint8_t blue, uint8_t green, uint8_t red) { return Tbgr{blue, green, red}; }
// -1 (no colour) gives white
inline Tbgr bgr(TColor colour) {
  return Tbgr{static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
              static_cast<uint8_t>(GetRValue(colour))};
}
inline bool sameColour(Tbgr a, Tbgr b) { return a.blue == b.blue && a.green == b.green && a.red == b.red; }
inline TColor colouri(Tbgr c) { return c.red + c.green * 256 + c.blue * 65536; }
