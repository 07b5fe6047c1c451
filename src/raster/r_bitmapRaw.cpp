#include "raster/r_bitmapRaw.h"

#include "platform/p_canvas.h"
#include "platform/p_files.h"

#include <cstring>

TrawBitmap24::TrawBitmap24() : dib_(std::make_unique<TDIBSection>()) {}
TrawBitmap24::~TrawBitmap24() = default;

void TrawBitmap24::setsize(int32_t width, int32_t height) {
  fwidth = width < 0 ? 0 : width;
  fheight = height < 0 ? 0 : height;
  dib_->setSize(fwidth, fheight);
  rowL = TDIBSection::strideFor(fwidth);
  doChangeSize();
}

TCanvas& TrawBitmap24::getBMdc() { return dib_->canvas(); }

uint8_t* TrawBitmap24::rowPt(int32_t row) { return dib_->scanLine(row); }

namespace {
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

bool TrawBitmap24::loadFromBytes(const std::string& bytes) {
  if (bytes.size() < 54) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (b[0] != 'B' || b[1] != 'M') return false;
  uint32_t offset = le32(b + 10);
  int32_t w = static_cast<int32_t>(le32(b + 18));
  int32_t h = static_cast<int32_t>(le32(b + 22));
  if (le16(b + 28) != 24 || le32(b + 30) != 0 || w <= 0 || h == 0) return false;
  bool topDown = h < 0;
  if (topDown) h = -h;
  int32_t stride = TDIBSection::strideFor(w);
  if (offset > bytes.size() || static_cast<uint64_t>(stride) * h > bytes.size() - offset) return false;
  setsize(w, h);
  for (int32_t r = 0; r < h; ++r) {
    // files keep their rows bottom-up unless the height is negative
    int32_t fileRow = topDown ? r : h - 1 - r;
    std::memcpy(rowPt(r), b + offset + static_cast<size_t>(fileRow) * stride, static_cast<size_t>(w) * 3);
  }
  return true;
}

void TrawBitmap24::loadfromFile(const std::string& filename) {
  std::string bytes;
  if (!fileExists(filename) || !readFileBytes(filename, bytes)) return;
  loadFromBytes(bytes);
}

bool TrawBitmap24::loadFromResource(const std::string& name) {
  try {
    std::string folder = programFolder();
    for (const std::string& f : {folder + "resources/" + name, folder + "resources/" + name + ".bmp", folder + name,
                                 folder + name + ".bmp"}) {
      std::string found = findCaseInsensitive(f);
      std::string bytes;
      if (fileExists(found) && readFileBytes(found, bytes) && !bytes.empty()) return loadFromBytes(bytes);
    }
  } catch (...) {
  }
  return false;
}

void TrawBitmap24::DrawExtract(TCanvas& dc, const TRect& source, const TRect& target) {
  bool halftone = source.width() != target.width() || source.height() != target.height();
  dc.stretchDraw(target, *dib_, source, halftone);
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) const {
  if (fwidth <= 0 || fheight <= 0) {
    r = g = b = 255;
    return;
  }
  col = col < 0 ? 0 : col >= fwidth ? fwidth - 1 : col;
  row = row < 0 ? 0 : row >= fheight ? fheight - 1 : row;
  const uint8_t* p = dib_->scanLine(row) + col * 3;
  b = p[0];
  g = p[1];
  r = p[2];
}
