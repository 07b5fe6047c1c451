#include "raster/r_bitmapRaw.h"

#include "platform/p_bytes.h"
#include "platform/p_canvas.h"
#include "platform/p_clipboard.h"
#include "platform/p_clipmask.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// ---------------------------------------------------------------- BMP headers

namespace {

// count bytes mixed at a 16.16 fixed-point fraction a; written for the vectoriser
__attribute__((optimize("O3"))) void mixFixedRow(uint8_t* __restrict d, const uint8_t* __restrict s, int32_t count,
                                                 int32_t a) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t o = d[i];
    int32_t v = (o << 16) + a * (s[i] - o);
    int32_t q = v >> 16, rem = v & 0xFFFF;
    // halves go to the even neighbour
    d[i] = static_cast<uint8_t>(q + ((rem > 0x8000) | ((rem == 0x8000) & q)));
  }
}

// the same at an 8.8 fraction: the result lies in 0..65280, so 16-bit arithmetic that wraps
// on the way still ends exact, and the vectoriser gets twice the lanes
__attribute__((optimize("O3"))) void mixFixedRow8(uint8_t* __restrict d, const uint8_t* __restrict s, int32_t count,
                                                  uint16_t a) {
  for (int32_t i = 0; i < count; ++i) {
    uint16_t o = d[i];
    uint16_t v = static_cast<uint16_t>((o << 8) + a * static_cast<uint16_t>(s[i] - o));
    uint16_t q = v >> 8, rem = v & 0xFF;
    d[i] = static_cast<uint8_t>(q + ((rem > 0x80) | ((rem == 0x80) & q)));
  }
}

// The opacity write of one channel: round(old + percent / 100 × (new − old)), low 8 bits.
// When percent / 100 is a multiple of 1/65536 (0, 50, 25, 12.5, 100 ...) that value is exact
// in 16.16 fixed point, halves included, and whole rows are mixed without a table in a loop
// the compiler vectorises; any other percent looks the result up in a table of every pair.
class TmixTable {
public:
  explicit TmixTable(double percent) {
    double a = percent / 100.0 * 65536.0;
    if (a >= 0 && a <= 65536 && a == std::floor(a)) {
      fixed_ = static_cast<int32_t>(a);
      return;
    }
    t_.resize(65536);
    double f = percent / 100.0;
    for (int o = 0; o < 256; ++o)
      for (int n = 0; n < 256; ++n) t_[o * 256 + n] = static_cast<uint8_t>(roundEven(o + f * (n - o)) & 255);
  }
  uint8_t operator()(uint8_t oldValue, uint8_t newValue) const {
    return fixed_ >= 0 ? fixedMix(oldValue, newValue) : t_[oldValue * 256 + newValue];
  }
  // count bytes of a row mixed in place with the bytes of another
  void row(uint8_t* d, const uint8_t* s, int32_t count) const {
    if (fixed_ >= 0 && (fixed_ & 0xFF) == 0) {
      mixFixedRow8(d, s, count, static_cast<uint16_t>(fixed_ >> 8));
    } else if (fixed_ >= 0) {
      mixFixedRow(d, s, count, fixed_);
    } else {
      for (int32_t i = 0; i < count; ++i) d[i] = t_[d[i] * 256 + s[i]];
    }
  }

private:
  uint8_t fixedMix(int o, int n) const {
    int32_t v = (o << 16) + fixed_ * (n - o);
    int32_t q = v >> 16, rem = v & 0xFFFF;
    // halves go to the even neighbour
    q += (rem > 0x8000) | ((rem == 0x8000) & q);
    return static_cast<uint8_t>(q);
  }
  int32_t fixed_ = -1;
  std::vector<uint8_t> t_;
};

// count pixels of a source row put onto a target row, mixed when a table is given; pixels
// that are not visible, or that have the key colour, are left as they were
void putRow(uint8_t* d, const uint8_t* s, int32_t count, const uint8_t* visible, const Tbgr* key,
            const TmixTable* mix) {
  if (!visible && !key) {
    if (mix) mix->row(d, s, count * 3);
    else std::memcpy(d, s, static_cast<size_t>(count) * 3);
    return;
  }
  for (int32_t i = 0; i < count; ++i, s += 3, d += 3) {
    if (visible && !visible[i]) continue;
    if (key && s[0] == key->blue && s[1] == key->green && s[2] == key->red) continue;
    if (mix) {
      d[0] = (*mix)(d[0], s[0]);
      d[1] = (*mix)(d[1], s[1]);
      d[2] = (*mix)(d[2], s[2]);
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

inline double frac(double v) { return v - std::trunc(v); }

// fade(a, b, f) of the interpolated reads: truncated and kept to a byte
inline uint8_t fadeTrunc(int a, int b, double f) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(a + (b - a) * f), 0, 255));
}
}  // namespace

void writeFileHeader(const TBitmapFileHeader& h, uint8_t* out) {
  putLE16(out, h.bfType);
  putLE32(out + 2, h.bfSize);
  putLE16(out + 6, h.bfReserved1);
  putLE16(out + 8, h.bfReserved2);
  putLE32(out + 10, h.bfOffBits);
}

void writeInfoHeader(const TBitmapInfoHeader& h, uint8_t* out) {
  putLE32(out, h.biSize);
  putLE32(out + 4, static_cast<uint32_t>(h.biWidth));
  putLE32(out + 8, static_cast<uint32_t>(h.biHeight));
  putLE16(out + 12, h.biPlanes);
  putLE16(out + 14, h.biBitCount);
  putLE32(out + 16, h.biCompression);
  putLE32(out + 20, h.biSizeImage);
  putLE32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  putLE32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  putLE32(out + 32, h.biClrUsed);
  putLE32(out + 36, h.biClrImportant);
}

TBitmapFileHeader readFileHeader(const uint8_t* in) {
  TBitmapFileHeader h;
  h.bfType = le16(in);
  h.bfSize = le32(in + 2);
  h.bfReserved1 = le16(in + 6);
  h.bfReserved2 = le16(in + 8);
  h.bfOffBits = le32(in + 10);
  return h;
}

TBitmapInfoHeader readInfoHeader(const uint8_t* in) {
  TBitmapInfoHeader h;
  h.biSize = le32(in);
  h.biWidth = static_cast<int32_t>(le32(in + 4));
  h.biHeight = static_cast<int32_t>(le32(in + 8));
  h.biPlanes = le16(in + 12);
  h.biBitCount = le16(in + 14);
  h.biCompression = le32(in + 16);
  h.biSizeImage = le32(in + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(le32(in + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(le32(in + 28));
  h.biClrUsed = le32(in + 32);
  h.biClrImportant = le32(in + 36);
  return h;
}

// ---------------------------------------------------------------- size and lifetime

TrawBitmap24::TrawBitmap24() : dib_(std::make_unique<TDIBSection>()) {}
TrawBitmap24::~TrawBitmap24() = default;

// A negative size counts as 0, and the row length and image size are worked out for every
// size, so an empty buffer never keeps the row length of the size before it.
void TrawBitmap24::setLayout(int32_t width, int32_t height) {
  fwidth = std::max(0, width);
  fheight = std::max(0, height);
  int64_t stride = ((static_cast<int64_t>(fwidth) * 3) + 3) & ~int64_t(3);
  int64_t image = stride * fheight;
  // a size whose rows or image cannot be counted in 32 bits gets no pixel memory
  if (stride > std::numeric_limits<int32_t>::max() || image > std::numeric_limits<int32_t>::max() - 54) {
    rowL = 0;
    fImageSize = 0;
  } else {
    rowL = static_cast<int32_t>(stride);
    fImageSize = static_cast<int32_t>(image);
  }
  fbox = TRect{0, 0, fwidth - 1, fheight - 1};
  fboxPlus = TRect{0, 0, fwidth, fheight};
  fh = TBitmapFileHeader{};
  fh.bfSize = static_cast<uint32_t>(54 + fImageSize);
  bi = TBitmapInfoHeader{};
  bi.biWidth = fwidth;
  bi.biHeight = fheight;
  bi.biSizeImage = static_cast<uint32_t>(fImageSize);
}

// Any failure inside, the owner's handler included, is swallowed. The pixel memory is made
// with the size: views hold the canvas on it across resizes, and a canvas drawing while
// there is no memory would lose what it draws.
void TrawBitmap24::init() {
  try {
    ++pixelsStamp_;
    setLayout(fwidth, fheight);
    allocFailed_ = false;
    dib_->setSize(0, 0);
    ensurePixels();
    if (onChangeSize) onChangeSize(this);
  } catch (...) {
  }
}

void TrawBitmap24::setsize(int32_t width, int32_t height) {
  fwidth = width;
  fheight = height;
  init();
}

void TrawBitmap24::clear() {
  ++pixelsStamp_;
  dib_->setSize(0, 0);
  allocFailed_ = false;
}

bool TrawBitmap24::ensurePixels() const {
  if (!dib_->empty()) return true;
  if (allocFailed_ || fwidth <= 0 || fheight <= 0 || fImageSize <= 0) return false;
  if (!dib_->setSize(fwidth, fheight) || dib_->empty()) {
    allocFailed_ = true;
    return false;
  }
  return true;
}

bool TrawBitmap24::hasPixels() { return !dib_->empty() || ensurePixels(); }

TDIBSection& TrawBitmap24::getBitmap() {
  ensurePixels();
  return *dib_;
}

TCanvas& TrawBitmap24::getBMdc() {
  ensurePixels();
  return dib_->canvas();
}

uint8_t* TrawBitmap24::fpt() { return dib_->empty() ? nullptr : dib_->bits(); }

uint8_t* TrawBitmap24::imageData() { return ensurePixels() ? dib_->bits() : nullptr; }

// the pixel memory is made on demand: rows are read far more often than it is missing
uint8_t* TrawBitmap24::rowPt(int32_t row) {
  if (dib_->empty()) ensurePixels();
  return dib_->scanLine(row);
}

const uint8_t* TrawBitmap24::rowPt(int32_t row) const {
  if (dib_->empty()) ensurePixels();
  return dib_->scanLine(row);
}

// ---------------------------------------------------------------- plain pixels

void TrawBitmap24::setPixel(int32_t col, int32_t row, Tbgr c) {
  if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !ensurePixels()) return;
  std::memcpy(dib_->scanLine(row) + col * 3, &c, 3);
}

void TrawBitmap24::setPixelB(int32_t col, int32_t row, uint8_t value) {
  if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !ensurePixels()) return;
  dib_->scanLine(row)[col * 3] = value;
}

void TrawBitmap24::setPixelG(int32_t col, int32_t row, uint8_t value) {
  if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !ensurePixels()) return;
  dib_->scanLine(row)[col * 3 + 1] = value;
}

void TrawBitmap24::setPixelR(int32_t col, int32_t row, uint8_t value) {
  if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !ensurePixels()) return;
  dib_->scanLine(row)[col * 3 + 2] = value;
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, Tbgr& c) const {
  if (fwidth <= 0 || fheight <= 0 || !ensurePixels()) {
    c = whiteBgr;
    return;
  }
  col = std::clamp(col, 0, fwidth - 1);
  row = std::clamp(row, 0, fheight - 1);
  std::memcpy(&c, dib_->scanLine(row) + col * 3, 3);
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) const {
  Tbgr c;
  getPixel(col, row, c);
  r = c.red;
  g = c.green;
  b = c.blue;
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, TColor& colour) const {
  Tbgr c;
  getPixel(col, row, c);
  colour = colouri(c);
}

// ---------------------------------------------------------------- fills

void TrawBitmap24::fillAll(Tbgr colour) {
  if (!ensurePixels()) return;
  uint8_t* row0 = dib_->scanLine(0);
  for (int32_t x = 0; x < fwidth; ++x) std::memcpy(row0 + x * 3, &colour, 3);
  for (int32_t y = 1; y < fheight; ++y) std::memcpy(dib_->scanLine(y), row0, static_cast<size_t>(fwidth) * 3);
}

void TrawBitmap24::fillWhite() { fillBox(fboxPlus, whiteBgr, 255); }

void TrawBitmap24::fillBlack() { fillBox(fboxPlus, blackBgr, 255); }

void TrawBitmap24::fillRect(const TRect& box, Tbgr colour, int percent) {
  // cut to clientrect: the last column and row are never filled
  TRect r = clippedTo(box, fbox);
  if (r.isEmpty()) return;
  if (percent >= 100) {
    fillBox(r, colour, 255);
    return;
  }
  // below 100 the colour is laid on the scratch buffer's top-left part of the box's size and
  // that part blended onto the box at a constant alpha
  if (!tempbm) tempbm = std::make_unique<TrawBitmap24>();
  if (tempbm->width() < r.width() || tempbm->height() < r.height()) tempbm->setsize(r.width(), r.height());
  tempbm->fillBox(TRect{0, 0, r.width(), r.height()}, colour, 255);
  // a percentage below 0 lays nothing on: the alpha of a blend runs from 0 to 255 only
  blendBox(*tempbm, r, std::clamp(roundEven(percent * 255 / 100.0), 0, 255));
}

void TrawBitmap24::fillBox(const TRect& box, Tbgr colour, int alpha) {
  TRect r = clippedTo(box, TRect{0, 0, fwidth, fheight});
  if (r.isEmpty() || !ensurePixels()) return;
  // fills keep to the clip that callers set on the buffer's canvas
  std::vector<uint8_t> visible;
  bool clipped = dib_->hasCanvas() && clipMask(dib_->canvas(), r, visible);
  if (alpha >= 255 && !clipped) {
    uint8_t* first = dib_->scanLine(r.top) + r.left * 3;
    for (int32_t x = 0; x < r.width(); ++x) std::memcpy(first + x * 3, &colour, 3);
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
      std::memcpy(dib_->scanLine(y) + r.left * 3, first, static_cast<size_t>(r.width()) * 3);
    return;
  }
  // a solid colour blended at a constant alpha: round((c × a + old × (255 − a)) / 255)
  const uint8_t c[3] = {colour.blue, colour.green, colour.red};
  uint8_t mixed[3][256];
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) mixed[k][v] = static_cast<uint8_t>((c[k] * alpha + v * (255 - alpha) + 127) / 255);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = dib_->scanLine(y) + r.left * 3;
    const uint8_t* vis = clipped ? visible.data() + static_cast<size_t>(y - r.top) * r.width() : nullptr;
    for (int32_t x = 0; x < r.width(); ++x, p += 3) {
      if (vis && !vis[x]) continue;
      p[0] = mixed[0][p[0]];
      p[1] = mixed[1][p[1]];
      p[2] = mixed[2][p[2]];
    }
  }
}

void TrawBitmap24::blendBox(const TrawBitmap24& source, const TRect& box, int alpha) {
  TRect r = clippedTo(box, TRect{0, 0, fwidth, fheight});
  if (r.isEmpty() || !ensurePixels() || !source.ensurePixels()) return;
  r.right = std::min(r.right, r.left + source.fwidth);
  r.bottom = std::min(r.bottom, r.top + source.fheight);
  std::vector<uint8_t> visible;
  bool clipped = dib_->hasCanvas() && clipMask(dib_->canvas(), r, visible);
  const int n = r.width() * 3;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = dib_->scanLine(y) + r.left * 3;
    const uint8_t* q = source.dib_->scanLine(y - r.top);
    const uint8_t* vis = clipped ? visible.data() + static_cast<size_t>(y - r.top) * r.width() : nullptr;
    for (int i = 0; i < n; ++i) {
      if (vis && !vis[i / 3]) continue;
      // a constant alpha: round((source × a + old × (255 − a)) / 255)
      p[i] = static_cast<uint8_t>((q[i] * alpha + p[i] * (255 - alpha) + 127) / 255);
    }
  }
}

// ---------------------------------------------------------------- BMP files and memory

// Files are read as other GIS tools read them and hostile ones are refused whole, the buffer
// unchanged: besides a bit count other than 24, a type other than "BM", a short info header,
// compression, a width or height of 0, missing rows and sizes past 32-bit counts. The image
// size is the row length times the height, never the file's own size field.
bool TrawBitmap24::loadBmp(int64_t totalSize, const TreadAt& readAt) {
  if (totalSize < 54) return false;
  uint8_t head[54];
  if (!readAt(0, head, 54)) return false;
  TBitmapFileHeader f = readFileHeader(head);
  TBitmapInfoHeader info = readInfoHeader(head + 14);
  if (f.bfType != 19778 || info.biSize < 40 || info.biBitCount != 24 || info.biCompression != 0) return false;
  int64_t w = info.biWidth, h = info.biHeight;
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0) return false;
  int64_t stride = (w * 3 + 3) & ~int64_t(3);
  // the rows start after the headers; a file with a larger info header names its own offset
  int64_t offset = f.bfOffBits >= 54 + (info.biSize - 40) && f.bfOffBits < totalSize ? f.bfOffBits : 54;
  // every row must be there: a truncated file or an absurd size is refused before anything
  // is allocated
  if (stride > std::numeric_limits<int32_t>::max() || stride * h > std::numeric_limits<int32_t>::max() - 54 ||
      stride * h > totalSize - offset)
    return false;
  TDIBSection fresh;
  if (!fresh.setSize(static_cast<int>(w), static_cast<int>(h)) || fresh.empty()) return false;
  // the pixel rows are read into the memory stream as the file holds them, then copied into
  // the pixel memory
  mem.setSize(stride * h);
  mem.position = 0;
  if (!readAt(offset, mem.memory(), stride * h)) return false;
  for (int64_t i = 0; i < h; ++i) {
    // files keep their rows bottom-up unless the height is negative
    int64_t row = topDown ? i : h - 1 - i;
    std::memcpy(fresh.scanLine(static_cast<int>(row)), mem.memory() + i * stride, static_cast<size_t>(stride));
  }
  // the pixels move over without a change of size: a canvas follows the raster's memory
  setLayout(static_cast<int32_t>(w), static_cast<int32_t>(h));
  allocFailed_ = false;
  *dib_ = fresh;
  ++pixelsStamp_;
  if (onLoad) onLoad(this);
  return true;
}

bool TrawBitmap24::loadFromBytes(const std::string& bytes) {
  return loadBmp(static_cast<int64_t>(bytes.size()), [&bytes](int64_t offset, void* to, int64_t count) {
    if (offset < 0 || count < 0 || offset + count > static_cast<int64_t>(bytes.size())) return false;
    std::memcpy(to, bytes.data() + offset, static_cast<size_t>(count));
    return true;
  });
}

bool TrawBitmap24::loadfromMem(TMemoryStream& stream) {
  const uint8_t* data = stream.memory();
  int64_t size = stream.size();
  int64_t end = 0;
  bool ok = loadBmp(size, [data, size, &end](int64_t offset, void* to, int64_t count) {
    if (offset < 0 || count < 0 || offset + count > size) return false;
    std::memcpy(to, data + offset, static_cast<size_t>(count));
    end = std::max(end, offset + count);
    return true;
  });
  if (ok) stream.position = end;
  return ok;
}

bool TrawBitmap24::saveToMem(TMemoryStream& stream) {
  bool pixels = ensurePixels() && fImageSize > 0;
  // a buffer whose pixel memory could not be made gets no room for pixels in the stream: that
  // room would be as large as the memory just refused
  stream.setSize(54 + (pixels ? fImageSize : 0));
  uint8_t* p = stream.memory();
  writeFileHeader(fh, p);
  writeInfoHeader(bi, p + 14);
  stream.position = 54;
  if (!pixels) return false;
  for (int32_t i = 0; i < fheight; ++i)
    std::memcpy(p + 54 + static_cast<size_t>(i) * rowL, dib_->scanLine(fheight - 1 - i), static_cast<size_t>(rowL));
  stream.position = 54 + fImageSize;
  return true;
}

void TrawBitmap24::loadfromFile(const std::string& filename) {
  if (!fileExists(filename)) return;
  int fd = fileHandleOpen(filename, false);
  if (fd < 0) return;
  int64_t size = fileSize(filename);
  loadBmp(size, [fd](int64_t offset, void* to, int64_t count) {
    return fileHandleSeek(fd, offset, 0) == offset && fileHandleRead(fd, to, count) == count;
  });
  fileHandleClose(fd);
}

std::string TrawBitmap24::saveToBytes() {
  if (!ensurePixels() || fImageSize <= 0) return std::string();
  std::string out(54 + static_cast<size_t>(fImageSize), '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  writeFileHeader(fh, p);
  writeInfoHeader(bi, p + 14);
  for (int32_t i = 0; i < fheight; ++i)
    std::memcpy(p + 54 + static_cast<size_t>(i) * rowL, dib_->scanLine(fheight - 1 - i), static_cast<size_t>(rowL));
  return out;
}

void TrawBitmap24::savetofile(const std::string& filename) {
  std::string folder = extractFilePath(nativePath(filename));
  if (folder.empty() || !directoryExists(folder) || !ensurePixels() || fImageSize <= 0) return;
  int fd = fileHandleCreate(filename);
  if (fd < 0) return;
  uint8_t head[54];
  writeFileHeader(fh, head);
  writeInfoHeader(bi, head + 14);
  bool ok = fileHandleWrite(fd, head, 54);
  for (int32_t i = 0; ok && i < fheight; ++i) ok = fileHandleWrite(fd, dib_->scanLine(fheight - 1 - i), rowL);
  fileHandleClose(fd);
}

// The program's resources are files in its resources folder (Linux programs carry none in
// the executable).
std::string resourceFile(const std::string& name) {
  try {
    std::string folder = programFolder();
    for (const std::string& f : {folder + "resources/" + name, folder + "resources/" + name + ".bmp", folder + name,
                                 folder + name + ".bmp"}) {
      std::string found = findCaseInsensitive(f);
      if (fileExists(found) && fileSize(found) > 0) return found;
    }
  } catch (...) {
  }
  return "";
}

// A resource that is there but is no 24-bit picture leaves the buffer as it was, so it
// answers false: true would report a load that did not happen to a caller that then draws
// from an empty or stale buffer.
bool TrawBitmap24::loadFromResource(const std::string& name) {
  const std::string found = resourceFile(name);
  std::string bytes;
  return !found.empty() && readFileBytes(found, bytes) && !bytes.empty() && loadFromBytes(bytes);
}

bool TrawBitmap24::saveToClipboard() {
  if (!ensurePixels() || fImageSize <= 0) return false;
  return setClipboardImage(*dib_);
}

// ---------------------------------------------------------------- writes at an opacity

void TrawBitmap24::setPixel(int32_t col, int32_t row, double percent, uint8_t r, uint8_t g, uint8_t b) {
  if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !ensurePixels()) return;
  uint8_t* p = dib_->scanLine(row) + col * 3;
  if (percent >= 100) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
    return;
  }
  p[0] = mixChannel(p[0], b, percent);
  p[1] = mixChannel(p[1], g, percent);
  p[2] = mixChannel(p[2], r, percent);
}

void TrawBitmap24::setPixel(int32_t col, int32_t row, Tbgr c, int percent) {
  if (percent >= 100) setPixel(col, row, c);
  else setPixel(col, row, static_cast<double>(percent), c.red, c.green, c.blue);
}

void TrawBitmap24::setPixel(double col, double row, double percent, uint8_t r, uint8_t g, uint8_t b) {
  double a = frac(col), c = frac(row);
  auto x = static_cast<int32_t>(std::trunc(col));
  auto y = static_cast<int32_t>(std::trunc(row));
  if (a == 0 && c == 0) {
    setPixel(x, y, percent, r, g, b);
  } else if (c == 0) {
    setPixel(x, y, percent * (1 - a), r, g, b);
    setPixel(x + 1, y, percent * a, r, g, b);
  } else if (a == 0) {
    setPixel(x, y, percent * (1 - c), r, g, b);
    setPixel(x, y + 1, percent * c, r, g, b);
  } else {
    setPixel(x, y, percent * (1 - a) * (1 - c), r, g, b);
    setPixel(x + 1, y, percent * a * (1 - c), r, g, b);
    setPixel(x, y + 1, percent * c * (1 - a), r, g, b);
    setPixel(x + 1, y + 1, percent * a * c, r, g, b);
  }
}

void TrawBitmap24::setLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Tbgr c) {
  if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
    int step = y2 >= y1 ? 1 : -1;
    for (int32_t y = y1;; y += step) {
      setPixel(roundEven(x1 + static_cast<double>(y - y1) / (y2 - y1) * (x2 - x1)), y, c);
      if (y == y2) break;
    }
  } else {
    int step = x2 >= x1 ? 1 : -1;
    for (int32_t x = x1;; x += step) {
      // a line of one point has no slope to follow (0 / 0): the point itself is written
      int32_t y = x2 == x1 ? y1 : roundEven(y1 + static_cast<double>(x - x1) / (x2 - x1) * (y2 - y1));
      setPixel(x, y, c);
      if (x == x2) break;
    }
  }
}

// ---------------------------------------------------------------- interpolated reads

void TrawBitmap24::getPixelD(double col, double row, Tbgr& c) const {
  if (fwidth <= 0 || fheight <= 0 || !ensurePixels()) {
    c = whiteBgr;
    return;
  }
  c = interpolatedPixel(dib_->scanLine(0), rowL, fwidth, fheight, col, row);
}

void TrawBitmap24::getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b, bool useInitialValues) {
  if (col < -1 || row < -1) return;
  const Tbgr initial{b, g, r};
  int32_t xi, yi;
  double dx, dy;
  if (col >= 0) {
    xi = static_cast<int32_t>(std::trunc(col));
    dx = frac(col);
  } else {
    xi = -1;
    dx = col + 1;
  }
  if (row >= 0) {
    yi = static_cast<int32_t>(std::trunc(row));
    dy = frac(row);
  } else {
    yi = -1;
    dy = row + 1;
  }
  // a sample outside the buffer takes the colour passed in, or black
  auto sample = [&](int32_t x, int32_t y) {
    Tbgr c = useInitialValues ? initial : blackBgr;
    if (x >= 0 && y >= 0 && x < fwidth && y < fheight) getPixel(x, y, c);
    return c;
  };
  dCnt = 0;
  Tbgr top = sample(xi, yi);
  dCnt = 1;
  Tbgr lower;
  if (dx > 0 || dy > 0) {
    if (dy > 0) {
      getPixel(xi, yi + 1, lower);
      ++dCnt;
    }
    if (dx > 0) {
      Tbgr right = sample(xi + 1, yi);
      ++dCnt;
      top = Tbgr{fadeTrunc(top.blue, right.blue, dx), fadeTrunc(top.green, right.green, dx),
                 fadeTrunc(top.red, right.red, dx)};
      if (dy > 0) {
        Tbgr lowerRight = sample(xi + 1, yi + 1);
        ++dCnt;
        lower = Tbgr{fadeTrunc(lower.blue, lowerRight.blue, dx), fadeTrunc(lower.green, lowerRight.green, dx),
                     fadeTrunc(lower.red, lowerRight.red, dx)};
      }
    }
    if (dy > 0)
      top = Tbgr{fadeTrunc(top.blue, lower.blue, dy), fadeTrunc(top.green, lower.green, dy),
                 fadeTrunc(top.red, lower.red, dy)};
  }
  r = top.red;
  g = top.green;
  b = top.blue;
}

// ---------------------------------------------------------------- tone changes

void TrawBitmap24::darken(int32_t col, int32_t row, double percent) {
  if (percent <= 0) return;
  double f = 1 - percent / 100.0;
  auto d = [f](uint8_t v) { return static_cast<uint8_t>(roundEven(v * f) & 255); };
  // a pixel inside the picture is darkened where it lies (renderers darken pixel by pixel)
  if (col >= 0 && row >= 0 && col < fwidth && row < fheight && ensurePixels()) {
    uint8_t* p = dib_->scanLine(row) + col * 3;
    p[0] = d(p[0]);
    p[1] = d(p[1]);
    p[2] = d(p[2]);
    return;
  }
  Tbgr c;
  getPixel(col, row, c);
  setPixel(col, row, Tbgr{d(c.blue), d(c.green), d(c.red)});
}

namespace {
// every channel byte of every row through one lookup table
void mapAllBytes(TrawBitmap24& bm, const uint8_t (&table)[256]) {
  if (!bm.hasPixels()) return;
  int32_t n = bm.fwidth * 3;
  for (int32_t y = 0; y < bm.fheight; ++y) {
    uint8_t* p = bm.rowPt(y);
    for (int32_t i = 0; i < n; ++i) p[i] = table[p[i]];
  }
}
}  // namespace

void TrawBitmap24::darken(double percent) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = percent >= 100 ? 0 : mixChannel(static_cast<uint8_t>(v), 0, percent);
  mapAllBytes(*this, table);
}

void TrawBitmap24::lighten(int32_t col, int32_t row, double percent) {
  setPixel(col, row, percent, 255, 255, 255);
}

void TrawBitmap24::lighten(double percent) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = percent >= 100 ? 255 : mixChannel(static_cast<uint8_t>(v), 255, percent);
  mapAllBytes(*this, table);
}

void TrawBitmap24::makeGrey(int32_t col, int32_t row) {
  if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !ensurePixels()) return;
  uint8_t* p = dib_->scanLine(row) + col * 3;
  p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
}

void TrawBitmap24::makeGrey() { makeMonochrome(0); }

void TrawBitmap24::makeMonochrome(TColor colour) {
  if (!ensurePixels()) return;
  // the colour of each grey level, worked out once
  Tbgr shade[256];
  Tbgr tint = bgr(colour);
  for (int grey = 0; grey < 256; ++grey) {
    auto g = static_cast<uint8_t>(grey);
    shade[grey] = Tbgr{g, g, g};
    if (colour != 0) ::grayed(shade[grey], tint);
  }
  for (int32_t y = 0; y < fheight; ++y) {
    uint8_t* p = dib_->scanLine(y);
    for (int32_t x = 0; x < fwidth; ++x, p += 3) std::memcpy(p, &shade[(p[0] + p[1] + p[2]) / 3], 3);
  }
}

// ---------------------------------------------------------------- blending another buffer in

void TrawBitmap24::blend(TrawBitmap24& source, double percent, TColor transparentColour, int32_t left, int32_t top) {
  if (source.fwidth != fwidth || source.fheight != fheight || !ensurePixels() || !source.ensurePixels()) return;
  Tbgr key = bgr(transparentColour);
  const Tbgr* keyed = transparentColour != clNone ? &key : nullptr;
  std::unique_ptr<TmixTable> mix;
  if (!(percent >= 100)) mix = std::make_unique<TmixTable>(percent);
  int32_t x0 = std::max(0, -left), x1 = std::min(fwidth, fwidth - left);
  int32_t y0 = std::max(0, -top), y1 = std::min(fheight, fheight - top);
  for (int32_t y = y0; y < y1; ++y)
    putRow(dib_->scanLine(y + top) + (x0 + left) * 3, source.dib_->scanLine(y) + x0 * 3, x1 - x0, nullptr, keyed,
           mix.get());
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent, bool whiteIsTransparent, int32_t left, int32_t top) {
  blend(source, percent, whiteIsTransparent ? clWhite : clNone, left, top);
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent) { blend(source, percent, clNone, 0, 0); }

// ---------------------------------------------------------------- drawing into another buffer

void TrawBitmap24::Draw(TrawBitmap24& target, int32_t x, int32_t y, int percent, TColor transparentColour) {
  if (!ensurePixels() || !target.ensurePixels()) return;
  TRect box = clippedTo(Bounds(x, y, fwidth, fheight), TRect{0, 0, target.fwidth, target.fheight});
  if (box.isEmpty()) return;
  std::vector<uint8_t> visible;
  bool clipped = target.dib_->hasCanvas() && clipMask(target.dib_->canvas(), box, visible);
  Tbgr key = bgr(transparentColour);
  const Tbgr* keyed = transparentColour != clNone ? &key : nullptr;
  std::unique_ptr<TmixTable> mix;
  if (!(percent >= 100)) mix = std::make_unique<TmixTable>(percent);
  for (int32_t ty = box.top; ty < box.bottom; ++ty) {
    const uint8_t* vis = clipped ? visible.data() + static_cast<size_t>(ty - box.top) * box.width() : nullptr;
    putRow(target.dib_->scanLine(ty) + box.left * 3, dib_->scanLine(ty - y) + (box.left - x) * 3, box.width(), vis,
           keyed, mix.get());
  }
}

void TrawBitmap24::Draw(TrawBitmap24& target, const TRect& box, int percent) {
  if (box.isEmpty() || !target.ensurePixels()) return;
  TRect r = clippedTo(box, TRect{0, 0, target.fwidth, target.fheight});
  const double bw = box.width(), bh = box.height();
  for (int32_t row = r.top; row < r.bottom; ++row) {
    uint8_t* d = target.rowPt(row) + r.left * 3;
    double srcRow = (row - box.top) / bh * fheight;
    for (int32_t col = r.left; col < r.right; ++col, d += 3) {
      Tbgr c;
      getPixelD((col - box.left) / bw * fwidth, srcRow, c);
      if (percent <= 99) {
        Tbgr old{d[0], d[1], d[2]};
        FadeColour(old, c, percent, c);
      }
      std::memcpy(d, &c, 3);
    }
  }
}

void TrawBitmap24::drawD(TrawBitmap24& target, double x, double y, double multiply, int percent,
                         TColor transparentColour) {
  // a factor of 0 or below scales the buffer to nothing: the read positions would divide by it
  if (!target.ensurePixels() || multiply <= 0) return;
  auto xi = static_cast<int32_t>(std::trunc(x));
  auto yi = static_cast<int32_t>(std::trunc(y));
  double fx = frac(x), fy = frac(y);
  int32_t w = multiply == 1 ? fwidth : roundEven(fwidth * multiply);
  int32_t h = multiply == 1 ? fheight : roundEven(fheight * multiply);
  TRect box = clippedTo(TRect{xi, yi, xi + w + 1, yi + h + 1}, TRect{0, 0, target.fwidth, target.fheight});
  if (box.isEmpty()) return;
  std::vector<uint8_t> visible;
  bool clipped = target.dib_->hasCanvas() && clipMask(target.dib_->canvas(), box, visible);
  bool keyed = transparentColour != clNone;
  Tbgr key = bgr(transparentColour);
  for (int32_t ty = box.top; ty < box.bottom; ++ty)
    for (int32_t tx = box.left; tx < box.right; ++tx) {
      if (clipped && !visible[static_cast<size_t>(ty - box.top) * box.width() + (tx - box.left)]) continue;
      uint8_t r, g, b;
      target.getPixel(tx, ty, r, g, b);
      getPixelD((tx - xi - fx) / multiply, (ty - yi - fy) / multiply, r, g, b, true);
      if (keyed && b == key.blue && g == key.green && r == key.red) continue;
      target.setPixel(tx, ty, static_cast<double>(roundEven(dCnt * percent / 4.0)), r, g, b);
    }
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, int percent, TColor transparentColour) {
  drawD(target, x, y, 1, percent, transparentColour);
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent) {
  drawD(target, x, y, multiply, percent, clNone);
}

// ---------------------------------------------------------------- drawing onto a canvas

void TrawBitmap24::Draw(TCanvas& dc, int32_t x, int32_t y) {
  if (!ensurePixels()) return;
  dc.draw(x, y, *dib_);
}

void TrawBitmap24::Draw(TCanvas& dc, const TRect& box) {
  if (!ensurePixels()) return;
  dc.stretchDraw(box, *dib_, fboxPlus, true);
}

void TrawBitmap24::DrawExtract(TCanvas& dc, int32_t x, int32_t y, const TRect& extract) {
  if (!ensurePixels()) return;
  TRect src = extract;
  if (x < 0) {
    src.left -= x;
    x = 0;
  }
  if (y < 0) {
    src.top -= y;
    y = 0;
  }
  if (src.isEmpty()) return;
  dc.stretchDraw(TRect{x, y, x + src.width(), y + src.height()}, *dib_, src, false);
}

void TrawBitmap24::DrawExtract(TCanvas& dc, const TRect& source, const TRect& target) {
  if (!ensurePixels()) return;
  try {
    dc.stretchDraw(target, *dib_, source, true);
  } catch (...) {
  }
}
