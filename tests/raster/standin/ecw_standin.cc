// A stand-in for the outside ECW library, built for the tests only: it exports the reading
// entries the program binds and reads pictures kept uncompressed in the layout of ecw_standin.h.
#include "ecw_standin.h"
#include "raster/r_ecw.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Serves an uncompressed picture through the library's reading entries. Opening loads the whole
// file into a View, whose address is the handle the other entries take. Setting a view picks a
// window of cells and an output size, and each line read then gives the next output row, top
// first, by nearest-cell sampling with no blending. The View keeps the row counter between calls,
// so lines can't be read before a window is set, and closing frees it all.
struct View {
  TstandinHeader head;
  TViewInfo info;
  std::vector<uint8_t> pixels;
  uint32_t left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0, line = 0;
  bool set = false;
};

// the cell under output pixel i of n, for a window of cells from..to both included
uint32_t cellOf(uint32_t i, uint32_t n, uint32_t from, uint32_t to) {
  return from + static_cast<uint32_t>(static_cast<uint64_t>(i) * (to - from + 1) / n);
}

int readLine(View* v, uint8_t* out, int bytes) {
  // Once height rows are read, further reads fail until the window is set again.
  if (!v || !v->set || v->line >= v->height) return 1;
  uint32_t row = cellOf(v->line++, v->height, v->top, v->bottom);
  for (uint32_t i = 0; i < v->width; ++i) {
    uint32_t col = cellOf(i, v->width, v->left, v->right);
    const uint8_t* p = v->pixels.data() + 3 * (static_cast<size_t>(row) * v->head.width + col);
    std::memcpy(out + bytes * i, p, 3);
    if (bytes == 4) out[4 * i + 3] = 255;
  }
  return 0;
}
}  // namespace

extern "C" {

// Returns 2 if the file can't be opened and 3 for a bad header or too few pixels; *view stays null
// in both cases.
__attribute__((visibility("default"))) int NCSOpenFileView(const char* path, void** view, void*) {
  *view = nullptr;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 2;
  auto* v = new View;
  bool ok = std::fread(&v->head, sizeof v->head, 1, f) == 1 && std::strcmp(v->head.magic, "STANDIN") == 0 &&
            v->head.width > 0 && v->head.height > 0 && v->head.width < 100000 && v->head.height < 100000;
  if (ok) {
    // The file may fill all 16 bytes, so the last is zeroed to end the string.
    v->head.projection[15] = 0;
    v->pixels.resize(3 * static_cast<size_t>(v->head.width) * v->head.height);
    ok = std::fread(v->pixels.data(), v->pixels.size(), 1, f) == 1;
  }
  std::fclose(f);
  if (!ok) {
    delete v;
    return 3;
  }
  v->info.nSizeX = v->head.width;
  v->info.nSizeY = v->head.height;
  v->info.nBands = 3;
  v->info.eCellSizeUnits = v->head.units;
  v->info.fCellIncrementX = v->head.cellX;
  v->info.fCellIncrementY = v->head.cellY;
  v->info.fOriginX = v->head.originX;
  v->info.fOriginY = v->head.originY;
  v->info.szProjection = v->head.projection;
  v->info.bitDepth = v->head.bitDepth == 32 ? 32 : 24;
  *view = v;
  return 0;
}

__attribute__((visibility("default"))) int NCSCloseFileView(void* view, int) {
  delete static_cast<View*>(view);
  return 0;
}

// The info lies inside the view, so the pointer is good only until the view is closed.
__attribute__((visibility("default"))) int NCSGetViewFileInfo(void* view, TViewInfo** info) {
  if (!view) return 1;
  *info = &static_cast<View*>(view)->info;
  return 0;
}

__attribute__((visibility("default"))) int NCSSetFileView(void* view, uint32_t bands, const uint32_t*, uint32_t left,
                                                          uint32_t top, uint32_t right, uint32_t bottom,
                                                          uint32_t width, uint32_t height) {
  auto* v = static_cast<View*>(view);
  // Both edges are inclusive: a picture 100 cells wide takes right up to 99. A refused call leaves
  // the earlier window and its row counter as they were.
  if (!v || bands != 3 || right < left || bottom < top || right >= v->head.width || bottom >= v->head.height ||
      width == 0 || height == 0)
    return 1;
  v->left = left;
  v->top = top;
  v->right = right;
  v->bottom = bottom;
  v->width = width;
  v->height = height;
  v->line = 0;
  v->set = true;
  return 0;
}

__attribute__((visibility("default"))) int NCSReadViewLineBGR(void* view, uint8_t* line) {
  return readLine(static_cast<View*>(view), line, 3);
}

__attribute__((visibility("default"))) int NCSReadViewLineBGRA(void* view, uint32_t* line) {
  return readLine(static_cast<View*>(view), reinterpret_cast<uint8_t*>(line), 4);
}
}
