#include "raster/r_BitBase_georef.h"

#include "platform/p_bytes.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "services/r_fileBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Random access to the bytes of a file or a memory stream.
class Tbytes {
public:
  virtual ~Tbytes() = default;
  virtual int64_t size() const = 0;
  // false when fewer than n bytes lie at offset
  virtual bool read(int64_t offset, void* out, int64_t n) = 0;
};

// A file read through the thin handle wrappers: opened read-only, read by seeking from the
// start; a named pipe or a device is never opened (its open would wait).
class TfileBytes : public Tbytes {
public:
  explicit TfileBytes(const std::string& name) {
    if (fileOpen(h_, name)) size_ = filesize(h_);
  }
  ~TfileBytes() override {
    if (h_ >= 0) FileClose(h_);
  }
  TfileBytes(const TfileBytes&) = delete;
  TfileBytes& operator=(const TfileBytes&) = delete;
  bool ok() const { return size_ >= 0; }
  int64_t size() const override { return size_ < 0 ? 0 : size_; }
  bool read(int64_t offset, void* out, int64_t n) override {
    if (size_ < 0 || offset < 0 || n < 0 || offset + n > size_) return false;
    return FileSeek(h_, offset) && FileRead(h_, out, n) == n;
  }

private:
  THandle h_ = -1;
  int64_t size_ = -1;
};

class TstreamBytes : public Tbytes {
public:
  explicit TstreamBytes(TMemoryStream& s) : s_(s) {}
  int64_t size() const override { return s_.size(); }
  bool read(int64_t offset, void* out, int64_t n) override {
    if (offset < 0 || n < 0 || offset + n > s_.size()) return false;
    std::memcpy(out, s_.memory() + offset, static_cast<size_t>(n));
    return true;
  }

private:
  TMemoryStream& s_;
};

// The probes that read their file as a stream: a file that cannot be opened is the file-open
// error, as any stream's, and never an image without a size.
void raiseUnlessOpen(const TfileBytes& f, const std::string& filename) {
  if (!f.ok()) throw EFOpenError("Cannot open file \"" + filename + "\"");
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lastThree(const std::string& name) {
  return name.size() >= 3 ? upper(name.substr(name.size() - 3)) : upper(name);
}

// frame, when given, is set to the offset of the frame header's height
bool jpgSize(Tbytes& b, int32_t& width, int32_t& height, int32_t* depth, int64_t* frame = nullptr) {
  int64_t size = b.size();
  uint8_t h[2];
  if (size <= 8 || !b.read(0, h, 2) || h[0] != 0xFF || h[1] != 0xD8) return false;
  int64_t pos = 2;
  while (pos < size - 8) {
    uint8_t m[2];
    if (!b.read(pos, m, 2) || m[0] != 0xFF) return false;
    uint8_t marker = m[1];
    if (marker >= 0xC0 && marker <= 0xC3) {
      uint8_t f[6];
      if (!b.read(pos + 2 + 3, f, 6)) return false;
      height = be16(f);
      width = be16(f + 2);
      if (depth) *depth = f[4] * 8;
      if (frame) *frame = pos + 2 + 3;
      return true;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      pos += 3;
    } else if (marker == 0xFF) {
      pos += 1;
    } else {
      uint8_t l[2];
      if (!b.read(pos + 2, l, 2)) return false;
      int len = be16(l);
      // a segment length counts its own two bytes: less cannot be, and would never advance
      if (len < 2) return false;
      pos += 2 + len;
    }
  }
  return false;
}

// One directory entry of a TIFF: its tag, type, count and the bytes that hold its value (or the
// offset of its value) as stored: 4 of them in a classic TIFF, 8 in a BigTIFF.
struct TtiffEntry {
  uint16_t tag = 0, type = 0;
  uint64_t count = 0;
  uint8_t raw[8] = {};
};

// The directories of a classic TIFF ("II*\0", "MM\0*") or of a BigTIFF ("II+\0", "MM\0+":
// 8-byte counts and offsets, 20-byte entries), in either byte order.
struct TtiffReader {
  Tbytes& b;
  bool big = false, bigTiff = false;
  uint16_t u16(const uint8_t* p) const { return big ? be16(p) : le16(p); }
  uint32_t u32(const uint8_t* p) const { return big ? be32(p) : le32(p); }
  uint64_t u64(const uint8_t* p) const { return big ? (uint64_t(be32(p)) << 32) | be32(p + 4) : le64(p); }
  int inlineBytes() const { return bigTiff ? 8 : 4; }
  // the byte order and kind, then the offset of the first directory
  bool header(uint64_t& first) {
    uint8_t h[16];
    if (!b.read(0, h, 8)) return false;
    // only a file that begins as a TIFF has directories: other bytes would be read as sizes
    if (h[0] == 'I' && h[1] == 'I') big = false;
    else if (h[0] == 'M' && h[1] == 'M') big = true;
    else return false;
    const uint16_t version = u16(h + 2);
    if (version == 42) {
      bigTiff = false;
      first = u32(h + 4);
    } else if (version == 43) {
      // offsets of 8 bytes, and a 0 after their size
      if (!b.read(0, h, 16) || u16(h + 4) != 8 || u16(h + 6) != 0) return false;
      bigTiff = true;
      first = u64(h + 8);
    } else {
      return false;
    }
    return first >= 8;
  }
  // The entries of the directory at dir and the offset of the next one (0 at the end); false
  // when its count cannot be read. Entries past the end of the file are left out.
  bool directory(uint64_t dir, std::vector<TtiffEntry>& out, uint64_t& next) {
    out.clear();
    next = 0;
    if (dir > static_cast<uint64_t>(INT64_MAX)) return false;
    uint8_t c[8];
    const int countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12;
    if (!b.read(static_cast<int64_t>(dir), c, countBytes)) return false;
    // more entries than there are tags cannot be
    const uint64_t n = std::min<uint64_t>(bigTiff ? u64(c) : u16(c), 65535);
    const int64_t first = static_cast<int64_t>(dir) + countBytes;
    for (uint64_t i = 0; i < n; ++i) {
      uint8_t e[20];
      if (!b.read(first + entryBytes * static_cast<int64_t>(i), e, entryBytes)) return true;
      TtiffEntry t;
      t.tag = u16(e);
      t.type = u16(e + 2);
      t.count = bigTiff ? u64(e + 4) : u32(e + 4);
      std::memcpy(t.raw, e + (bigTiff ? 12 : 8), static_cast<size_t>(inlineBytes()));
      out.push_back(t);
    }
    uint8_t nx[8];
    if (b.read(first + entryBytes * static_cast<int64_t>(n), nx, bigTiff ? 8 : 4)) next = bigTiff ? u64(nx) : u32(nx);
    return true;
  }
  uint64_t offsetOf(const TtiffEntry& e) const { return bigTiff ? u64(e.raw) : u32(e.raw); }
  // where an entry's value bytes lie: in the entry (inline, -1) or at its offset
  int64_t where(const TtiffEntry& e, int unit) const {
    if (e.count <= static_cast<uint64_t>(inlineBytes() / unit)) return -1;
    const uint64_t o = offsetOf(e);
    return o > static_cast<uint64_t>(INT64_MAX / 2) ? INT64_MAX / 2 : static_cast<int64_t>(o);
  }
  // an entry's first value (SHORT, LONG or LONG8, held in the entry or at its offset)
  uint64_t value(const TtiffEntry& e) {
    const int unit = e.type == 3 ? 2 : e.type == 16 ? 8 : 4;
    uint8_t v[8] = {};
    const int64_t at = where(e, unit);
    if (at < 0) std::memcpy(v, e.raw, static_cast<size_t>(std::min(unit, inlineBytes())));
    else if (!b.read(at, v, unit)) return 0;
    return unit == 2 ? u16(v) : unit == 8 ? u64(v) : u32(v);
  }
  // the SHORT values of an entry, at most limit of them
  std::vector<uint16_t> shorts(const TtiffEntry& e, uint32_t limit) {
    std::vector<uint16_t> out;
    if (e.type != 3) return out;
    const uint64_t count = std::min<uint64_t>(e.count, limit);
    std::vector<uint8_t> v(2 * static_cast<size_t>(count));
    const int64_t at = where(e, 2);
    if (at < 0) std::memcpy(v.data(), e.raw, std::min<size_t>(v.size(), sizeof e.raw));
    else if (!b.read(at, v.data(), static_cast<int64_t>(v.size()))) return out;
    for (uint64_t i = 0; i < count; ++i) out.push_back(u16(v.data() + 2 * i));
    return out;
  }
  // the index-th DOUBLE of an entry
  bool doubleOf(const TtiffEntry& e, uint64_t index, double& d) {
    if (e.type != 12 || index >= e.count) return false;
    uint8_t v[8];
    const int64_t at = where(e, 8);
    if (at < 0) std::memcpy(v, e.raw, 8);
    else if (!b.read(at + 8 * static_cast<int64_t>(index), v, 8)) return false;
    if (big) std::reverse(v, v + 8);
    std::memcpy(&d, v, 8);
    return true;
  }
};

// a GeoKey's value held in the directory itself (location 0), -1 when absent
int geoKey(const std::vector<uint16_t>& keys, uint16_t id) {
  if (keys.size() < 4) return -1;
  const size_t n = keys[3];
  for (size_t i = 0; i < n && 4 + 4 * i + 3 < keys.size(); ++i) {
    const uint16_t* k = keys.data() + 4 + 4 * i;
    if (k[0] == id && k[1] == 0) return k[3];
  }
  return -1;
}

// the system of a GeoTIFF's keys when it is not the national grid ("" for the grid, for a
// system of the user's own, or without keys): a geographic model, or another projected code
std::string foreignSystem(const std::vector<uint16_t>& keys) {
  const int model = geoKey(keys, 1024), projected = geoKey(keys, 3072), geographic = geoKey(keys, 2048);
  if (model == 2) return "geographic coordinates" + (geographic > 0 && geographic != 32767 ? " (EPSG:" + std::to_string(geographic) + ")" : std::string());
  if (model == 1 && projected > 0 && projected != 32767 && projected != 27700) return "EPSG:" + std::to_string(projected);
  return "";
}

// the most samples a pixel and bits a sample can have: colour with alpha and extra bands,
// and 64-bit floating-point samples
constexpr uint32_t maxTiffSamples = 32, maxTiffBits = 64;

// untilKnown: the entries are read until the width, height, samples and bits are all known,
// as the stream form reads them; otherwise the whole first directory is read
void tifSizeOf(Tbytes& b, int32_t& width, int32_t& height, int32_t& depth, bool untilKnown = false) {
  width = -1;
  height = -1;
  depth = 0;
  TtiffReader t{b};
  uint64_t dir, next;
  std::vector<TtiffEntry> entries;
  if (!t.header(dir) || !t.directory(dir, entries, next)) return;
  uint64_t samples = 1, bits = 1;
  unsigned known = 0;
  for (const TtiffEntry& e : entries) {
    if (untilKnown && known == 15) break;
    const uint64_t v = e.tag == 256 || e.tag == 257 || e.tag == 258 || e.tag == 277 ? t.value(e) : 0;
    switch (e.tag) {
      case 256: width = v > INT32_MAX ? -1 : static_cast<int32_t>(v), known |= 1; break;
      case 257: height = v > INT32_MAX ? -1 : static_cast<int32_t>(v), known |= 2; break;
      case 258: bits = v, known |= 4; break;
      case 277: samples = v, known |= 8; break;
    }
  }
  // a pixel of more samples or wider samples than any image holds is a damaged directory
  if (samples < 1 || samples > maxTiffSamples || bits < 1 || bits > maxTiffBits) {
    width = height = -1;
    return;
  }
  depth = static_cast<int32_t>(samples * bits);
}

// The image size by type. PNG files are known by their signature and give their size too:
// with none, a PNG placed by its world file or trailer, or shown at its pixel box, would get a
// box of no size and never be drawn.
bool sizeByType(const std::string& filename, int t, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  if (t == 3) GetBmpSize(filename, width, height);
  else if (t == 4) GetTifSize(filename, width, height);
  else if (t == 5) GetJPGSize(filename, width, height);
  else if (isPNG(filename)) GetPNGSize(filename, width, height);
  // a size the header does not give (the TIFF probe's -1) or gives below 0 counts no pixels:
  // a negative one would turn the image's box upside down
  if (width < 0 || height < 0) width = height = 0;
  return width > 0 && height > 0;
}

double real48(const uint8_t* p) {
  int e = p[0];
  if (e == 0) return 0;
  double f = 0;
  for (int i = 4; i >= 0; --i) f = f * 256 + (i == 4 ? (p[1 + i] & 0x7F) : p[1 + i]);
  double v = (1 + f / 549755813888.0) * std::ldexp(1.0, e - 129);
  return (p[5] & 0x80) ? -v : v;
}

// the nearest value a 6-byte real holds: 40 significant bits
double roundToReal48(double v) {
  if (v == 0 || !std::isfinite(v)) return v;
  int e = 0;
  const double m = std::frexp(v, &e);
  return std::ldexp(std::nearbyint(std::ldexp(m, 40)), e - 40);
}

bool readDoubleUK(std::string s, double& d) {
  s.erase(0, s.find_first_not_of(" \t\r"));
  s.erase(s.find_last_not_of(" \t\r") + 1);
  if (s.empty()) return false;
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  in >> d;
  if (in.fail()) return false;
  // the whole text is the number: "1,5" or "2 m" is none
  in >> std::ws;
  return in.eof();
}

}  // namespace

int getfiletype(const std::string& filename) {
  std::string e = lastThree(filename);
  std::string u = upper(filename);
  if (e == "TIF" || e == "IFF") return 4;
  if (e == "JPG" || (u.size() >= 4 && u.substr(u.size() - 4) == "JPEG")) return 5;
  if (e == "BMP") return 3;
  if (e == "JP2") return 100;
  if (e == "J2K") return 210;
  if (e == "ECW") return 14;
  if (e == "LES") return 215;
  return 0;
}

bool isJpeg(const std::string& filename) {
  TfileBytes f(filename);
  uint8_t h[2];
  return f.read(0, h, 2) && h[0] == 0xFF && h[1] == 0xD8;
}

bool isPNG(const std::string& filename) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  TfileBytes f(filename);
  uint8_t h[8];
  return f.read(0, h, 8) && std::memcmp(h, sig, 8) == 0;
}

void GetJPGSize(const std::string& filename, int32_t& width, int32_t& height) {
  TfileBytes f(filename);
  raiseUnlessOpen(f, filename);
  jpgSize(f, width, height, nullptr);
}
bool GetJPGSize(TMemoryStream& stream, int32_t& width, int32_t& height) {
  TstreamBytes s(stream);
  int32_t w = 0, h = 0;
  int64_t frame = 0;
  if (!jpgSize(s, w, h, nullptr, &frame)) {
    stream.position = 0;
    return false;
  }
  // the frame header is read from the stream itself, which is left after its component count
  stream.position = frame;
  height = ReadMWord(stream);
  width = ReadMWord(stream);
  uint8_t components = 0;
  stream.read(&components, 1);
  return true;
}

uint16_t ReadMWord(TMemoryStream& stream) {
  uint8_t b[2] = {0, 0};
  stream.read(b, 2);
  return be16(b);
}

void GetTifSize(const std::string& filename, int32_t& width, int32_t& height) {
  int32_t d;
  GetTifSize(filename, width, height, d);
}
void GetTifSize(const std::string& filename, int32_t& width, int32_t& height, int32_t& depth) {
  TfileBytes f(filename);
  tifSizeOf(f, width, height, depth);
}
bool GetTifSize(TMemoryStream& stream, int32_t& width, int32_t& height, int32_t& depth) {
  TstreamBytes s(stream);
  tifSizeOf(s, width, height, depth, true);
  return width > 0 && height > 0;
}
int32_t getTiffDepth(const std::string& filename) {
  int32_t w, h, d;
  GetTifSize(filename, w, h, d);
  return d;
}

namespace {
bool pngSize(Tbytes& b, int32_t& width, int32_t& height) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t h[24];
  if (!b.read(0, h, 24) || std::memcmp(h, sig, 8) != 0) return false;
  uint32_t w = be32(h + 16), hh = be32(h + 20);
  if (w > 0x7FFFFFFF || hh > 0x7FFFFFFF) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(hh);
  return true;
}
bool bmpSize(Tbytes& b, int32_t& width, int32_t& height, int32_t& depth) {
  uint8_t h[30];
  // only a file that begins as a bitmap has a bitmap's header
  if (!b.read(0, h, 30) || h[0] != 'B' || h[1] != 'M') return false;
  width = static_cast<int32_t>(le32(h + 18));
  height = static_cast<int32_t>(le32(h + 22));
  depth = le16(h + 28);
  if (depth == 0) depth = 24;
  return true;
}
}  // namespace

void GetPNGSize(const std::string& filename, int32_t& width, int32_t& height) {
  TfileBytes f(filename);
  raiseUnlessOpen(f, filename);
  pngSize(f, width, height);
}
bool GetPNGSize(TMemoryStream& stream, int32_t& width, int32_t& height) {
  TstreamBytes s(stream);
  return pngSize(s, width, height);
}
void GetBmpSize(const std::string& filename, int32_t& width, int32_t& height) {
  int32_t d;
  GetBmpSize(filename, width, height, d);
}
void GetBmpSize(const std::string& filename, int32_t& width, int32_t& height, int32_t& depth) {
  TfileBytes f(filename);
  bmpSize(f, width, height, depth);
}
bool GetBmpSize(TMemoryStream& stream, int32_t& width, int32_t& height, int32_t& depth) {
  TstreamBytes s(stream);
  return bmpSize(s, width, height, depth);
}

bool getImageSize(const std::string& filename, int32_t& width, int32_t& height) {
  int t = getfiletype(filename);
  if (t != 3 && t != 4 && t != 5) {
    if (isJpeg(filename)) t = 5;
  }
  // a file that cannot be opened has no size to give
  try {
    return sizeByType(filename, t, width, height);
  } catch (const EFOpenError&) {
    width = height = 0;
    return false;
  }
}

namespace {
// the extension of a file name without its dot, "" when it has none
std::string extOf(const std::string& filename) {
  const size_t dot = filename.rfind('.');
  const size_t slash = filename.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= filename.size()) return "";
  return filename.substr(dot + 1);
}
bool isImageExt(const std::string& ext) {
  static const char* const exts[] = {"bmp", "tif", "tiff", "jpg", "jpeg", "png", "gif"};
  const std::string e = lowerAscii(ext);
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* x) { return e == x; });
}
// the short world-file extension: the image extension's first and last letters and "w"
std::string shortWorldExt(const std::string& ext) {
  return std::string(1, ext.front()) + ext.back() + (std::isupper(static_cast<unsigned char>(ext.back())) ? "W" : "w");
}
std::string longWorldExt(const std::string& ext) {
  return ext + (std::isupper(static_cast<unsigned char>(ext.back())) ? "W" : "w");
}
std::string existing(const std::string& name) {
  if (fileExists(name)) return name;
  std::string found = findCaseInsensitive(name);
  return fileExists(found) ? found : std::string();
}
}  // namespace

std::string worldFileName(const std::string& filename) {
  const std::string ext = extOf(filename);
  if (!isImageExt(ext)) return "";
  const std::string stem = filename.substr(0, filename.size() - ext.size());
  const std::string shortName = stem + shortWorldExt(ext);
  // the names in the order GDAL looks for them: ".jgw", ".jpegw" (".jpw" for a JPEG), ".wld"
  std::vector<std::string> names{shortName, stem + longWorldExt(ext)};
  const std::string e = lowerAscii(ext);
  if (e == "jpg" || e == "jpeg") names.push_back(stem + "jpw");
  names.push_back(stem + "wld");
  for (const std::string& n : names)
    if (std::string found = existing(n); !found.empty()) return found;
  return shortName;
}

namespace {

// the quoted name that opens a projection text ("" when it has none)
std::string prjName(const std::string& text) {
  const size_t a = text.find('"');
  if (a == std::string::npos) return "";
  const size_t b = text.find('"', a + 1);
  return b == std::string::npos ? "" : text.substr(a + 1, b - a - 1);
}

// What a projection file beside a world file says of its numbers: "" when they are national-grid
// metres (or national-grid feet, with feet set to the factor), else the system it names.
std::string prjSystem(const std::string& text, double& feet) {
  feet = 1;
  const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first == std::string::npos) return "";   // an empty file states nothing
  const std::string up = upper(text.substr(first));
  auto starts = [&](const char* word) { return up.rfind(word, 0) == 0; };
  if (starts("LOCAL_CS[") || starts("ENGCRS[")) return "";   // local coordinates, taken as they are
  const std::string name = prjName(text);
  const std::string named = name.empty() ? std::string("a system without a name") : "\"" + name + "\"";
  if (starts("GEOGCS[") || starts("GEOGCRS[") || starts("GEODCRS[")) return named;
  if (!starts("PROJCS[") && !starts("PROJCRS[")) return "a projection text that cannot be read";
  const std::string n = upper(name);
  const bool grid = n.find("BRITISH_NATIONAL_GRID") != std::string::npos ||
                    n.find("BRITISH NATIONAL GRID") != std::string::npos ||
                    up.find("AUTHORITY[\"EPSG\",\"27700\"]]") != std::string::npos ||
                    up.find("ID[\"EPSG\",27700]]") != std::string::npos;
  if (!grid) return named;
  if (up.find("UNIT[\"FEET_US\"") != std::string::npos || up.find("UNIT[\"FOOT_US\"") != std::string::npos)
    feet = 0.304800609;
  else if (up.find("UNIT[\"FEET\"") != std::string::npos || up.find("UNIT[\"FOOT\"") != std::string::npos)
    feet = 0.3048;
  return "";
}

}  // namespace

std::string worldFilePrj(const std::string& worldfilename) {
  const size_t dot = worldfilename.rfind('.');
  const size_t slash = worldfilename.rfind('/');
  const std::string stem =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? worldfilename : worldfilename.substr(0, dot);
  return existing(stem + ".prj");
}

TworldRead readWorldFile(const std::string& worldfilename, TworldFile& w, std::string& why) {
  w = TworldFile{};
  why.clear();
  if (worldfilename.empty() || !fileExists(worldfilename)) return TworldRead::none;
  const std::string named = "its world file " + extractFileName(worldfilename);
  std::string bytes;
  if (!readFileBytes(worldfilename, bytes)) {
    why = named + " cannot be read";
    return TworldRead::refused;
  }
  // six numbers, one a line; blank lines are skipped as GIS programs skip them
  std::vector<double> v;
  std::istringstream in(bytes);
  for (std::string line; v.size() < 6 && std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    double d = 0;
    if (!readDoubleUK(line, d) || !std::isfinite(d)) {
      std::string shown = line.substr(0, 40);
      shown.erase(shown.find_last_not_of(" \t\r") + 1);
      why = named + " holds \"" + shown + "\" where a number belongs";
      return TworldRead::refused;
    }
    v.push_back(d);
  }
  if (v.size() < 6) {
    why = named + " holds " + std::to_string(v.size()) + " numbers, not six";
    return TworldRead::refused;
  }
  w.sx = v[0];
  w.ry = v[1];
  w.rx = v[2];
  w.sy = -v[3];
  w.cx = v[4];
  w.cy = v[5];
  // The program draws images north up, columns eastwards and rows southwards: a first number
  // above 0 and a fourth below 0. Other signs would draw the image mirrored.
  if (w.sx == 0 || w.sy == 0) {
    why = named + " gives a pixel " + (w.sx == 0 ? "width" : "height") + " of 0";
    return TworldRead::refused;
  }
  if (w.sx < 0) {
    why = named + " gives a negative pixel width (columns running westwards)";
    return TworldRead::refused;
  }
  if (w.sy < 0) {
    why = named + " gives a positive pixel height (rows running northwards)";
    return TworldRead::refused;
  }
  // a pixel too small to be told from 0 (a denormal number) places no two pixels apart; one so
  // large that an image of the largest size runs past any finite position places nothing
  if (!std::isnormal(w.sx) || !std::isnormal(w.sy)) {
    why = named + " gives a pixel " + (!std::isnormal(w.sx) ? "width" : "height") + " too small to place pixels apart";
    return TworldRead::refused;
  }
  constexpr double widest = 2147483647.0;
  if (!std::isfinite(w.cx + w.sx * widest) || !std::isfinite(w.cy - w.sy * widest) ||
      !std::isfinite(w.cx - w.sx * widest) || !std::isfinite(w.cy + w.sy * widest)) {
    why = named + " places the image past any position a number can hold";
    return TworldRead::refused;
  }
  // as far as a shapefile's points may lie: past that no map reaches
  if (std::fabs(w.cx) > 1e12 || std::fabs(w.cy) > 1e12) {
    why = named + " places the image beyond any map (more than 1e12 metres out)";
    return TworldRead::refused;
  }
  // rotation terms too small to move any pixel of any image by a millionth of itself are none
  if (std::fabs(w.rx) > 1e-9 * w.sy || std::fabs(w.ry) > 1e-9 * w.sx) {
    why = named + " rotates the image, and the program draws images only north up";
    return TworldRead::refused;
  }
  w.rx = w.ry = 0;
  const std::string prj = worldFilePrj(worldfilename);
  std::string text;
  if (!prj.empty() && readFileBytes(prj, text)) {
    double f = 1;
    w.system = prjSystem(text, f);
    if (!w.system.empty()) {
      why = "its projection file " + extractFileName(prj) + " names " + w.system + ", not the British National Grid";
      return TworldRead::foreign;
    }
    w.sx *= f;
    w.sy *= f;
    w.cx *= f;
    w.cy *= f;
  }
  // the file gives the centre of the top-left pixel; x0, y0 are its outer corner
  w.x0 = w.cx - w.sx / 2;
  w.y0 = w.cy + w.sy / 2;
  return TworldRead::placed;
}

bool getWorldFile(const std::string& worldfilename, double& x, double& y, double& mp) {
  TworldFile w;
  std::string why;
  if (readWorldFile(worldfilename, w, why) != TworldRead::placed) return false;
  x = w.x0;
  y = w.y0;
  mp = w.sx;
  return true;
}

namespace {
bool tileName(const std::string& filename, double& e, double& n, double& size) {
  std::string name = extractFileName(nativePath(filename));
  if (name.size() < 4) return false;
  name = upper(name.substr(0, name.size() - 4));
  auto dig = [](char c) { return c >= '0' && c <= '9'; };
  e = n = size = 0;
  if (name.empty()) return false;
  if (dig(name[0])) {
    // eight digits or no tile name: a letter among them is no number of hectometres
    if (name.size() != 8 || !std::all_of(name.begin(), name.end(), dig)) return false;
    e = std::stoi(name.substr(0, 4)) * 100.0;
    n = std::stoi(name.substr(4, 4)) * 100.0;
    size = 1000;
    return true;
  }
  std::string s = name.substr(0, 6);
  switch (s[0]) {
    case 'H': n = 1000000; break;
    case 'N': n = 500000; break;
    case 'S': break;
    case 'T': e = 500000; break;
    default: return false;
  }
  if (s.size() < 2) return false;
  char c = s[1];
  if (c >= 'A' && c <= 'Z' && c != 'I') {
    int i = c - 'A' - (c > 'I' ? 1 : 0);   // the 25 letters without I, five to a row
    n += (4 - i / 5) * 100000.0;
    e += (i % 5) * 100000.0;
  }
  auto d = [](char ch) { return ch - '0'; };
  switch (s.size()) {
    case 2: size = 100000; break;
    case 4:
      if (dig(s[2])) {
        if (!dig(s[3])) return false;
        e += d(s[2]) * 10000.0;
        n += d(s[3]) * 10000.0;
        size = 10000;
      } else {
        if ((s[2] != 'N' && s[2] != 'S') || (s[3] != 'E' && s[3] != 'W')) return false;
        if (s[2] == 'N') n += 50000;
        if (s[3] == 'E') e += 50000;
        size = 50000;
      }
      break;
    case 6:
      if (!dig(s[2]) || !dig(s[3])) return false;
      if (!dig(s[4])) {
        if ((s[4] != 'N' && s[4] != 'S') || (s[5] != 'E' && s[5] != 'W')) return false;
        e += d(s[2]) * 10000.0;
        n += d(s[3]) * 10000.0;
        if (s[4] == 'N') n += 5000;
        if (s[5] == 'E') e += 5000;
        size = 5000;
      } else {
        if (!dig(s[5])) return false;
        e += d(s[2]) * 10000.0 + d(s[3]) * 1000.0;
        n += d(s[4]) * 10000.0 + d(s[5]) * 1000.0;
        size = 1000;
      }
      break;
    default: return false;
  }
  // The whole name's length then sets the size. A four-character quarter (SUNE) keeps its
  // 50 km: read as 10 km, a quarter's image would be drawn a fifth of its size.
  if (name.size() == 7) {
    const char c7 = name[6];
    if (c7 == '1' || c7 == '3') e += 500;
    if (c7 == '2' || c7 == '3') n += 500;
    size = 500;
  } else if (name.size() == 8) {
    const char c7 = name[6], c8 = name[7];
    if (c7 < '0' || c7 > '3') {
      if (c8 == 'E') e += 500;
      if (c7 == 'N') n += 500;
      size = 500;
    } else {
      // a quarter digit followed by no digit names no 250 m square (its character would be
      // read as a number of 250 m steps far outside the tile)
      if (!dig(c8)) return false;
      e += d(c7) * 250.0;
      n += d(c8) * 250.0;
      size = 250;
    }
  }
  return true;
}
}  // namespace

bool OScalibration(const std::string& filename, int32_t width, int32_t height, double& x1, double& y1, double& x2,
                   double& y2, double& mp) {
  double e, n, size;
  if (!tileName(filename, e, n, size)) return false;
  x1 = e;
  y1 = n;
  x2 = e + size;
  y2 = n + size;
  if (width == 0) sizeByType(filename, getfiletype(filename), width, height);
  mp = width > 0 ? (x2 - x1) / width : 0;
  return true;
}

bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
  return OScalibration(filename, 0, 0, x1, y1, x2, y2, mp);
}

bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
  double e, n, size;
  if (!tileName(filename, e, n, size)) return false;
  x1 = e;
  y1 = n;
  x2 = e + size;
  y2 = n + size;
  return true;
}

bool getQVcalibration(const std::string& filename, double& x, double& y, double& mp) {
  TfileBytes f(filename);
  int64_t size = f.size();
  uint8_t tail[2];
  if (size < 2 || !f.read(size - 2, tail, 2)) return false;
  int version = tail[0];
  if (version > 4 || tail[1] != 0xED || version < 3) return false;
  uint8_t t[24];
  int len = version == 3 ? 22 : 24;
  // a file shorter than its trailer has none
  if (size < len || !f.read(size - len, t, len)) return false;
  double X = real48(t), Y = real48(t + 6), S = real48(t + 12);
  int R = le16(t + 18);
  // a scan resolution of 0 divides by zero and a scale of 0 or below gives pixels of no size
  // or of a negative one: such a trailer places nothing
  if (R == 0 || S <= 0) return false;
  mp = S / 1000.0 * 25.4 / R;
  x = X;
  if (version == 3) {
    int32_t w = 0, h = 0;
    sizeByType(filename, getfiletype(filename), w, h);
    // the top edge is held as a 6-byte real, as the trailer's own values are
    y = roundToReal48(Y + h * mp);
  } else {
    y = Y;
  }
  return true;
}

namespace {
// What the tags of a TIFF say of its place: its size, the model's pixel sizes and tie point
// (a raster position and its model position) or the model transformation, and the GeoKey
// directory.
struct TgeoTags {
  int32_t width = 0, height = 0;
  bool scaled = false, tied = false, transformed = false;
  double sx = 0, sy = 0, ti = 0, tj = 0, tx = 0, ty = 0;
  double m[16] = {};
  std::vector<uint16_t> keys;
};

TgeoTags readGeoTags(TfileBytes& f) {
  TgeoTags g;
  TtiffReader t{f};
  uint64_t dir = 0;
  std::set<uint64_t> seen;
  std::vector<TtiffEntry> entries;
  if (f.ok() && t.header(dir)) {
    // a directory chain that comes back to an offset already read ends there
    uint64_t next = 0;
    while (dir != 0 && seen.insert(dir).second && t.directory(dir, entries, next)) {
      for (const TtiffEntry& e : entries) {
        if (e.tag == 256) g.width = static_cast<int32_t>(std::min<uint64_t>(t.value(e), INT32_MAX));
        else if (e.tag == 257) g.height = static_cast<int32_t>(std::min<uint64_t>(t.value(e), INT32_MAX));
        else if (e.tag == 33550) {
          g.scaled = t.doubleOf(e, 0, g.sx) && t.doubleOf(e, 1, g.sy);
        } else if (e.tag == 33922) {
          // the first tie point: raster column and row, then their model x and y
          g.tied = t.doubleOf(e, 0, g.ti) && t.doubleOf(e, 1, g.tj) && t.doubleOf(e, 3, g.tx) && t.doubleOf(e, 4, g.ty);
        } else if (e.tag == 34264) {
          g.transformed = true;
          for (int k = 0; k < 16 && g.transformed; ++k) g.transformed = t.doubleOf(e, k, g.m[k]);
        } else if (e.tag == 34735) {
          g.keys = t.shorts(e, 4 * 64);
        }
      }
      dir = next;
    }
  }
  return g;
}
TgeoTags readGeoTags(const std::string& filename) {
  TfileBytes f(filename);
  return readGeoTags(f);
}

// The model position of the outer top-left corner and the pixel width and height (both above 0
// for an image north up) from the tags. False without a georeference (why empty) or, with why,
// for one the program cannot draw by.
bool placeGeoTags(const TgeoTags& g, double& x0, double& y0, double& sx, double& sy, std::string& why) {
  why.clear();
  if (g.transformed) {
    const double* m = g.m;
    for (int k = 0; k < 16; ++k)
      if (!std::isfinite(m[k])) {
        why = "its ModelTransformation tag holds a number that is not finite";
        return false;
      }
    if (m[1] != 0 || m[4] != 0) {
      why = "its ModelTransformation tag rotates the image, and the program draws images only north up";
      return false;
    }
    sx = m[0], sy = -m[5], x0 = m[3], y0 = m[7];
  } else if (g.scaled && g.tied) {
    if (!std::isfinite(g.sx) || !std::isfinite(g.sy) || !std::isfinite(g.ti) || !std::isfinite(g.tj) ||
        !std::isfinite(g.tx) || !std::isfinite(g.ty)) {
      why = "its ModelPixelScale or ModelTiepoint tag holds a number that is not finite";
      return false;
    }
    sx = g.sx, sy = g.sy;
    x0 = g.tx - g.ti * sx;
    y0 = g.ty + g.tj * sy;
  } else {
    return false;
  }
  if (sx == 0 || sy == 0) {
    why = std::string("its tags give a pixel ") + (sx == 0 ? "width" : "height") + " of 0";
    return false;
  }
  if (sx < 0 || sy < 0) {
    why = std::string("its tags give ") + (sx < 0 ? "columns running westwards" : "rows running northwards") +
          ", and the program draws images only north up";
    return false;
  }
  // a raster of points (GTRasterTypeGeoKey 2) places the centre of the top-left pixel
  if (geoKey(g.keys, 1025) == 2) {
    x0 -= sx / 2;
    y0 += sy / 2;
  }
  return std::isfinite(x0) && std::isfinite(y0);
}

// A TIFF that places itself by its own tags (a tie point with a pixel scale, or a model
// transformation), in the grid or in another system, whether or not the program can draw by them.
bool carriesGeoTags(const std::string& filename, int t) {
  if (t != 4) return false;
  const TgeoTags g = readGeoTags(filename);
  return g.transformed || (g.scaled && g.tied);
}
}  // namespace

bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height) {
  std::string why;
  return GetGeoTiff(filename, x1, y1, x2, y2, mp, width, height, why);
}

bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height, std::string& why) {
  TfileBytes f(filename);
  raiseUnlessOpen(f, filename);
  TgeoTags g = readGeoTags(f);
  width = g.width;
  height = g.height;
  double x0, y0, sx, sy;
  // an image in another coordinate system than the national grid is not placed as if it were
  // in grid metres: its pixels are warped onto the grid elsewhere (geoTiffModel)
  if (placeGeoTags(g, x0, y0, sx, sy, why) && foreignSystem(g.keys).empty()) {
    x1 = x0;
    y2 = y0;
    x2 = x1 + width * sx;
    y1 = y2 - height * sy;
    mp = sx;
    return true;
  }
  x1 = 0;
  y1 = 0;
  x2 = width;
  y2 = height;
  mp = 1;
  return false;
}

bool geoTiffModel(const std::string& filename, TgeoTiffModel& m) {
  m = TgeoTiffModel{};
  TgeoTags g = readGeoTags(filename);
  std::string why;
  double x0, y0, sx, sy;
  if (g.width <= 0 || g.height <= 0 || g.keys.empty() || !placeGeoTags(g, x0, y0, sx, sy, why)) return false;
  m.width = g.width;
  m.height = g.height;
  m.sx = sx;
  m.sy = sy;
  m.x0 = x0;
  m.y0 = y0;
  const int model = geoKey(g.keys, 1024), projected = geoKey(g.keys, 3072), geographic = geoKey(g.keys, 2048);
  m.geographic = model == 2;
  const int code = m.geographic ? geographic : projected;
  m.epsg = code > 0 && code != 32767 ? code : 0;
  m.system = foreignSystem(g.keys);
  return true;
}

std::string geoTiffForeignSystem(const std::string& filename) {
  TfileBytes f(filename);
  TtiffReader t{f};
  uint64_t dir = 0, next = 0;
  std::vector<TtiffEntry> entries;
  if (!f.ok() || !t.header(dir) || !t.directory(dir, entries, next)) return "";
  for (const TtiffEntry& e : entries)
    if (e.tag == 34735) return foreignSystem(t.shorts(e, 4 * 64));
  return "";
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
  std::string why;
  return getCalibration(filename, x1, y1, x2, y2, mp, why);
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                    std::string& why) {
  why.clear();
  int t = getfiletype(filename);
  int32_t w = 0, h = 0;
  double x, y;
  auto pixelBox = [&]() {
    sizeByType(filename, t, w, h);
    x1 = 0;
    y1 = 0;
    x2 = w;
    y2 = h;
    mp = 1;
    return false;
  };
  // a GeoTIFF whose keys name another system has its world file in that system too: it is
  // not taken as grid metres
  const bool foreignTiff = t == 4 && !geoTiffForeignSystem(filename).empty();
  if (!foreignTiff) {
    TworldFile wf;
    switch (readWorldFile(worldFileName(filename), wf, why)) {
      case TworldRead::placed:
        sizeByType(filename, t, w, h);
        x1 = wf.x0;
        y2 = wf.y0;
        x2 = x1 + w * wf.sx;
        y1 = y2 - h * wf.sy;
        mp = wf.sx;
        return true;
      case TworldRead::none: break;
      // a world file that cannot place the image is said, never passed over for another source
      default: return pixelBox();
    }
  }
  // The file's own tags come before a tile name: a clip of a tile, or a tile in another
  // system, keeps the name of the tile it came from but not its extent. A tile name places
  // only an image that carries no georeference of its own.
  const bool ownTags = carriesGeoTags(filename, t);
  if (!ownTags && OScalibration(filename, x1, y1, x2, y2, mp)) {
    // an image whose size cannot be read keeps its tile and counts one pixel per metre
    if (mp <= 0) mp = 1;
    return true;
  }
  if (t == 4) {
    if (GetGeoTiff(filename, x1, y1, x2, y2, mp, w, h, why)) return true;
    if (!why.empty()) return pixelBox();
  }
  if (getQVcalibration(filename, x, y, mp)) {
    sizeByType(filename, t, w, h);
    x1 = x;
    y2 = y;
    x2 = x1 + w * mp;
    y1 = y2 - h * mp;
    return true;
  }
  return pixelBox();
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
  std::string why;
  return getCalibration(filename, x1, y1, x2, y2, why);
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, std::string& why) {
  double mp;
  TworldFile wf;
  // without mp wanted, a tile name needs no image size
  if (readWorldFile(worldFileName(filename), wf, why) == TworldRead::none &&
      !carriesGeoTags(filename, getfiletype(filename)) && OScalibration(filename, x1, y1, x2, y2))
    return true;
  return getCalibration(filename, x1, y1, x2, y2, mp, why);
}

void MakeWorldFile(const std::string& filename, int32_t, int32_t height, double x, double y, double mp, double mpY) {
  if (mpY <= 0) mpY = mp;
  const std::string ext = extOf(filename);
  if (!isImageExt(ext)) return;
  const std::string stem = filename.substr(0, filename.size() - ext.size());
  // the short name, the one GDAL reads first: an image beside it of the same short name
  // (map.jpg beside map.jpeg) is placed by the same file in GDAL, and so it is here
  const std::string name = stem + shortWorldExt(ext);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(8);
  // the last two lines place the centre of the top-left pixel, as the format has it
  const double cx = x + mp / 2, cy = y + height * mpY - mpY / 2;
  for (double v : {mp, 0.0, 0.0, -mpY, cx, cy}) out << std::setw(20) << (v == 0 ? 0.0 : v) << "\r\n";
  if (!writeFileAtomic(name, out.str())) throw EInOutError("Cannot write file \"" + name + "\"");
}

bool writeWorldFile(const std::string& filename, int32_t width, int32_t height, double x, double y, double mp) {
  try {
    MakeWorldFile(filename, width, height, x, y, mp);
  } catch (const EInOutError&) {
    return false;
  }
  return true;
}
