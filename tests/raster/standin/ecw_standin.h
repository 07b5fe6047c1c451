// The file layout of the tests' stand-in ECW library: this header, then width × height
// blue-green-red pixels, rows top first. The tests write such files as fixtures and read back
// what the stand-in's compressor wrote.
#pragma once
#include <cstdint>

struct TstandinHeader {
  char magic[8] = {'S', 'T', 'A', 'N', 'D', 'I', 'N', 0};
  uint32_t width = 0, height = 0;
  uint32_t units = 0;          // 3 feet
  uint32_t outputType = 0;     // as the compressor was asked
  double cellX = 1, cellY = -1;
  double originX = 0, originY = 0;
  double compression = 0;      // as the compressor was asked
  char projection[16] = {'O', 'S', 'G', 'B', 0};
  uint32_t bitDepth = 24;      // 32: the library hands out lines of four bytes a pixel
};
