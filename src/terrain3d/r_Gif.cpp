/*
 * Frames pile up in call order as owned copies, and saving lends them to the writer without using
 * them up.
 */
#include "terrain3d/r_Gif.h"

#include "platform/p_canvas.h"
#include "platform/p_gifwrite.h"
#include "raster/r_bitmapRaw.h"

// Defined here because destroying the frames needs TDIBSection complete, which the header only
// declares.
TanimatedGif::TanimatedGif() = default;
TanimatedGif::~TanimatedGif() = default;

bool TanimatedGif::add(TrawBitmap24& bm) {
  if (bm.width() <= 0 || bm.height() <= 0 || !bm.hasPixels()) return false;
  frames.push_back(std::make_unique<TDIBSection>(bm.bitmap()));
  return true;
}

bool TanimatedGif::add(const std::string& filename) {
  TrawBitmap24 bm;
  bm.loadfromFile(filename);
  // A load that left no pixels is refused here.
  return add(bm);
}

bool TanimatedGif::savetofile(const std::string& filename) {
  std::vector<const TDIBSection*> list;
  for (const auto& f : frames) list.push_back(f.get());
  return writeAnimatedGif(filename, list, interval, error);
}
