// Small helpers shared by the warping code, and the unit's start-up state.
#pragma once
#include "raster/r_ColourBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// the larger of two reals; the first when they are equal
inline double greatest(double a, double b) { return b > a ? b : a; }
// two colours with the same red, green and blue (whatever else the values carry)
inline bool sameColour(uint32_t a, uint32_t b) { return (a & 0xFFFFFFu) == (b & 0xFFFFFFu); }
// a colour value from its red, green and blue bytes
inline uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (static_cast<uint32_t>(b) << 16); }
// (a colour value as blue, green and red bytes is bgr of the colour routines)
// whether bit n (0 the lowest) of a value is set
inline bool bitset(uint32_t value, int n) { return ((value >> n) & 1u) != 0; }
// the address that many bytes on from p
inline uint8_t* GetOffset(uint8_t* p, ptrdiff_t offset) { return p + offset; }
inline const uint8_t* GetOffset(const uint8_t* p, ptrdiff_t offset) { return p + offset; }
// frees what the pointer holds and leaves it empty
template <class T>
void unassign(std::unique_ptr<T>& p) {
  p.reset();
}

class TObject;

// The program's folder as base and configuration folder, the progress object, and the
// locale's decimal separator (set by the window unit's start-up).
struct TaBase {
  TaBase();
  ~TaBase();   // frees the progress object
  std::string basedir, configdir;
  std::unique_ptr<TObject> fprogress;   // none until a user hands one over
  char decimalSeparator = '.';
};
// made on first use; released at the end, its texts cleared
TaBase& aBase();
void releaseABase();
