#include "raster/r_BitBase_georef.h"

#include "platform/p_bytes.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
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

class TfileBytes : public Tbytes {
public:
  explicit TfileBytes(const std::string& name) : in_(nativePath(name), std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<int64_t>(in_.tellg());
    }
  }
  bool ok() const { return size_ >= 0; }
  int64_t size() const override { return size_ < 0 ? 0 : size_; }
  bool read(int64_t offset, void* out, int64_t n) override {
    if (size_ < 0 || offset < 0 || n < 0 || offset + n > size_) return false;
    in_.clear();
    in_.seekg(offset);
    in_.read(static_cast<char*>(out), n);
    return in_.gcount() == n;
  }

private:
  std::ifstream in_;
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

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lastThree(const std::string& name) {
  return name.size() >= 3 ? upper(name.substr(name.size() - 3)) : upper(name);
}

bool jpgSize(Tbytes& b, int32_t& width, int32_t& height, int32_t* depth) {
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

struct TtiffReader {
  Tbytes& b;
  bool big = false;
  uint16_t u16(const uint8_t* p) const { return big ? be16(p) : le16(p); }
  uint32_t u32(const uint8_t* p) const { return big ? be32(p) : le32(p); }
  // "II*\0" (little-endian) or "MM\0*" (big-endian), then the offset of the first directory
  bool header(uint32_t& first) {
    uint8_t h[8];
    if (!b.read(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) big = false;
    else if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42) big = true;
    else return false;
    first = u32(h + 4);
    return first >= 8;
  }
  // an entry's first value (SHORT or LONG, held in the entry or at its offset)
  uint32_t value(const uint8_t* e) {
    uint16_t type = u16(e + 2);
    uint32_t count = u32(e + 4);
    int unit = type == 3 ? 2 : 4;
    if (static_cast<uint64_t>(unit) * count <= 4) return unit == 2 ? u16(e + 8) : u32(e + 8);
    uint8_t v[4];
    if (!b.read(u32(e + 8), v, unit)) return 0;
    return unit == 2 ? u16(v) : u32(v);
  }
  // the SHORT values of an entry, at most limit of them
  std::vector<uint16_t> shorts(const uint8_t* e, uint32_t limit) {
    std::vector<uint16_t> out;
    if (u16(e + 2) != 3) return out;
    const uint32_t count = std::min(u32(e + 4), limit);
    if (count <= 2) {
      for (uint32_t i = 0; i < count; ++i) out.push_back(u16(e + 8 + 2 * i));
      return out;
    }
    std::vector<uint8_t> v(2 * static_cast<size_t>(count));
    if (!b.read(u32(e + 8), v.data(), static_cast<int>(v.size()))) return out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(u16(v.data() + 2 * i));
    return out;
  }
  bool doubleAt(uint32_t offset, int index, double& d) {
    uint8_t v[8];
    if (!b.read(static_cast<int64_t>(offset) + 8 * index, v, 8)) return false;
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

void tifSizeOf(Tbytes& b, int32_t& width, int32_t& height, int32_t& depth) {
  width = -1;
  height = -1;
  depth = 0;
  TtiffReader t{b};
  uint32_t dir;
  if (!t.header(dir)) return;
  uint8_t c[2];
  if (!b.read(dir, c, 2)) return;
  int n = t.u16(c);
  uint32_t samples = 1, bits = 1;
  for (int i = 0; i < n; ++i) {
    uint8_t e[12];
    if (!b.read(static_cast<int64_t>(dir) + 2 + 12 * i, e, 12)) break;
    switch (t.u16(e)) {
      case 256: width = static_cast<int32_t>(t.value(e)); break;
      case 257: height = static_cast<int32_t>(t.value(e)); break;
      case 258: bits = t.value(e); break;
      case 277: samples = t.value(e); break;
    }
  }
  // a pixel of more samples or wider samples than any image holds is a damaged directory
  if (samples < 1 || samples > maxTiffSamples || bits < 1 || bits > maxTiffBits) {
    width = height = -1;
    return;
  }
  depth = static_cast<int32_t>(samples * bits);
}

// the image size by type; PNG files are known by their signature
bool sizeByType(const std::string& filename, int t, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  if (t == 3) GetBmpSize(filename, width, height);
  else if (t == 4) GetTifSize(filename, width, height);
  else if (t == 5) GetJPGSize(filename, width, height);
  else if (isPNG(filename)) GetPNGSize(filename, width, height);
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

bool readDoubleUK(std::string s, double& d) {
  s.erase(0, s.find_first_not_of(" \t\r"));
  s.erase(s.find_last_not_of(" \t\r") + 1);
  if (s.empty()) return false;
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  in >> d;
  return !in.fail();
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
  jpgSize(f, width, height, nullptr);
}
bool GetJPGSize(TMemoryStream& stream, int32_t& width, int32_t& height) {
  TstreamBytes s(stream);
  bool found = jpgSize(s, width, height, nullptr);
  stream.position = 0;
  return found;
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
  tifSizeOf(s, width, height, depth);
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
  return sizeByType(filename, t, width, height);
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
// The short world-file name belongs to the image of the three-letter extension: map.jpeg
// beside a map.jpg, or map.tiff beside a map.tif, takes its long name (".jpegw", ".tiffw").
bool shortNameTaken(const std::string& filename) {
  const std::string ext = extOf(filename);
  if (ext.size() <= 3) return false;
  const std::string stem = filename.substr(0, filename.size() - ext.size());
  static const char* const exts[] = {"tif", "jpg"};
  for (const char* other : exts) {
    if (lowerAscii(shortWorldExt(other)) != lowerAscii(shortWorldExt(ext))) continue;
    if (fileExists(stem + other) || fileExists(findCaseInsensitive(stem + other))) return true;
  }
  return false;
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
  const std::string shortName = stem + shortWorldExt(ext), longName = stem + longWorldExt(ext);
  // the names other GIS programs look for, in their order (".jgw", ".jpgw", ".wld"); a short
  // name that another image beside this one owns gives way to this image's long name
  const bool shared = shortNameTaken(filename);
  std::string found = shared ? existing(longName) : std::string();
  if (found.empty()) found = existing(shortName);
  if (found.empty()) found = existing(longName);
  if (found.empty()) found = existing(stem + "wld");
  return found.empty() ? shortName : found;
}

bool getWorldFile(const std::string& worldfilename, double& x, double& y, double& mp) {
  if (worldfilename.empty() || !fileExists(worldfilename)) return false;
  std::string bytes;
  if (!readFileBytes(worldfilename, bytes)) return false;
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // a short world file is no world file: the image then counts as without one
  if (lines.size() < 6) return false;
  double ySize = 0;
  if (!readDoubleUK(lines[0], mp) || mp <= 0) mp = 1;
  if (!readDoubleUK(lines[3], ySize) || ySize == 0) ySize = -mp;
  if (!readDoubleUK(lines[4], x)) x = 0;
  if (!readDoubleUK(lines[5], y)) y = 0;
  // the file gives the centre of the top-left pixel; the answer is its outer corner
  x -= mp / 2;
  y -= ySize / 2;
  const size_t dot = worldfilename.rfind('.');
  std::string prj = (dot == std::string::npos ? worldfilename : worldfilename.substr(0, dot)) + ".prj";
  std::string text;
  if (fileExists(prj) && readFileBytes(prj, text)) {
    double f = 1;
    if (text.find("UNIT[\"Feet_US\"") != std::string::npos) f = 0.304800609;
    else if (text.find("UNIT[\"Feet\"") != std::string::npos) f = 0.3048;
    x *= f;
    y *= f;
    mp *= f;
  }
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
  if (name.size() == 7 || name.size() == 8) {
    if (size != 1000) return false;
    char c7 = name[6];
    if (name.size() == 7) {
      if (c7 < '0' || c7 > '3') return false;
      if (c7 == '1' || c7 == '3') e += 500;
      if (c7 == '2' || c7 == '3') n += 500;
      size = 500;
    } else if (c7 < '0' || c7 > '3') {
      char c8 = name[7];
      if ((c7 != 'N' && c7 != 'S') || (c8 != 'E' && c8 != 'W')) return false;
      if (c7 == 'N') n += 500;
      if (c8 == 'E') e += 500;
      size = 500;
    } else {
      if (!dig(name[7])) return false;
      e += d(c7) * 250.0;
      n += d(name[7]) * 250.0;
      size = 250;
    }
  } else if (name.size() > 8 || name.size() == 3 || name.size() == 5) {
    return false;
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
  if (R == 0 || S <= 0) return false;
  mp = S / 1000.0 * 25.4 / R;
  x = X;
  if (version == 3) {
    int32_t w = 0, h = 0;
    sizeByType(filename, getfiletype(filename), w, h);
    y = Y + h * mp;
  } else {
    y = Y;
  }
  return true;
}

namespace {
// What the tags of a TIFF say of its place: its size, the model's pixel sizes and tie point
// (the raster position 0,0's model position) and the GeoKey directory.
struct TgeoTags {
  int32_t width = 0, height = 0;
  double sx = 0, sy = 0, tx = 0, ty = 0;
  std::vector<uint16_t> keys;
};

TgeoTags readGeoTags(const std::string& filename) {
  TgeoTags g;
  TfileBytes f(filename);
  TtiffReader t{f};
  uint32_t dir = 0;
  std::set<uint32_t> seen;
  if (f.ok() && t.header(dir)) {
    // a directory chain that comes back to an offset already read ends there
    while (dir != 0 && seen.insert(dir).second) {
      uint8_t c[2];
      if (!f.read(dir, c, 2)) break;
      int n = t.u16(c);
      for (int i = 0; i < n; ++i) {
        uint8_t e[12];
        if (!f.read(static_cast<int64_t>(dir) + 2 + 12 * i, e, 12)) break;
        uint16_t tag = t.u16(e);
        if (tag == 256) g.width = static_cast<int32_t>(t.value(e));
        else if (tag == 257) g.height = static_cast<int32_t>(t.value(e));
        else if (tag == 33550) {
          t.doubleAt(t.u32(e + 8), 0, g.sx);
          t.doubleAt(t.u32(e + 8), 1, g.sy);
        } else if (tag == 33922) {
          t.doubleAt(t.u32(e + 8), 3, g.tx);
          t.doubleAt(t.u32(e + 8), 4, g.ty);
        } else if (tag == 34735) {
          g.keys = t.shorts(e, 4 * 64);
        }
      }
      uint8_t next[4];
      if (!f.read(static_cast<int64_t>(dir) + 2 + 12 * n, next, 4)) break;
      dir = t.u32(next);
    }
  }
  return g;
}
}  // namespace

bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height) {
  TgeoTags g = readGeoTags(filename);
  width = g.width;
  height = g.height;
  mp = g.sx;
  double tx = g.tx, ty = g.ty;
  const std::vector<uint16_t>& keys = g.keys;
  // an image in another coordinate system than the national grid is not placed as if it were
  // in grid metres: its pixels are warped onto the grid elsewhere (geoTiffModel)
  if (!foreignSystem(keys).empty()) mp = 0;
  if (mp > 0 && std::isfinite(mp)) {
    // a raster of points (GTRasterTypeGeoKey 2) ties the centre of the top-left pixel
    if (geoKey(keys, 1025) == 2) {
      tx -= mp / 2;
      ty += mp / 2;
    }
    x1 = tx;
    y2 = ty;
    x2 = x1 + width * mp;
    y1 = y2 - height * mp;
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
  if (g.width <= 0 || g.height <= 0 || !(g.sx > 0) || !(g.sy > 0) || !std::isfinite(g.tx) || !std::isfinite(g.ty) ||
      g.keys.empty())
    return false;
  m.width = g.width;
  m.height = g.height;
  m.sx = g.sx;
  m.sy = g.sy;
  m.x0 = g.tx;
  m.y0 = g.ty;
  if (geoKey(g.keys, 1025) == 2) {
    m.x0 -= m.sx / 2;
    m.y0 += m.sy / 2;
  }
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
  uint32_t dir = 0;
  if (!f.ok() || !t.header(dir) || dir == 0) return "";
  uint8_t c[2];
  if (!f.read(dir, c, 2)) return "";
  const int n = t.u16(c);
  for (int i = 0; i < n; ++i) {
    uint8_t e[12];
    if (!f.read(static_cast<int64_t>(dir) + 2 + 12 * i, e, 12)) break;
    if (t.u16(e) == 34735) return foreignSystem(t.shorts(e, 4 * 64));
  }
  return "";
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
  int t = getfiletype(filename);
  int32_t w = 0, h = 0;
  double x, y;
  // a GeoTIFF whose keys name another system has its world file in that system too: it is
  // not taken as grid metres
  const bool foreignTiff = t == 4 && !geoTiffForeignSystem(filename).empty();
  if (!foreignTiff && getWorldFile(worldFileName(filename), x, y, mp)) {
    sizeByType(filename, t, w, h);
    x1 = x;
    y2 = y;
    x2 = x1 + w * mp;
    y1 = y2 - h * mp;
    return true;
  }
  if (OScalibration(filename, x1, y1, x2, y2, mp)) {
    // an image whose size cannot be read keeps its tile and counts one pixel per metre
    if (mp <= 0) mp = 1;
    return true;
  }
  if (t == 4 && GetGeoTiff(filename, x1, y1, x2, y2, mp, w, h)) return true;
  if (getQVcalibration(filename, x, y, mp)) {
    sizeByType(filename, t, w, h);
    x1 = x;
    y2 = y;
    x2 = x1 + w * mp;
    y1 = y2 - h * mp;
    return true;
  }
  sizeByType(filename, t, w, h);
  x1 = 0;
  y1 = 0;
  x2 = w;
  y2 = h;
  mp = 1;
  return false;
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
  double x, y, mp;
  // without mp wanted, a tile name needs no image size
  if (!getWorldFile(worldFileName(filename), x, y, mp) && OScalibration(filename, x1, y1, x2, y2)) return true;
  return getCalibration(filename, x1, y1, x2, y2, mp);
}

bool MakeWorldFile(const std::string& filename, int32_t, int32_t height, double x, double y, double mp) {
  const std::string ext = extOf(filename);
  if (!isImageExt(ext)) return false;
  const std::string stem = filename.substr(0, filename.size() - ext.size());
  // the short name, unless another image beside this one owns it
  const std::string name = stem + (shortNameTaken(filename) ? longWorldExt(ext) : shortWorldExt(ext));
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(8);
  // the last two lines place the centre of the top-left pixel, as the format has it
  const double cx = x + mp / 2, cy = y + height * mp - mp / 2;
  for (double v : {mp, 0.0, 0.0, -mp, cx, cy}) out << std::setw(20) << (v == 0 ? 0.0 : v) << "\r\n";
  return writeFileAtomic(name, out.str());
}
