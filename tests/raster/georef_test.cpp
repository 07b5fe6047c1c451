#include "platform/p_files.h"
#include "raster/r_BitBase_georef.h"
#include "services/r_base_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Bytes {
  std::string s;
  bool big = false;
  void u8(int v) { s += static_cast<char>(v & 255); }
  void u16(int v) {
    if (big) { u8(v >> 8); u8(v); } else { u8(v); u8(v >> 8); }
  }
  void u32(uint32_t v) {
    if (big) { u16(static_cast<int>(v >> 16)); u16(static_cast<int>(v & 0xFFFF)); }
    else { u16(static_cast<int>(v & 0xFFFF)); u16(static_cast<int>(v >> 16)); }
  }
  void f64(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    for (int i = 0; i < 8; ++i) u8(static_cast<int>(big ? (b >> (56 - 8 * i)) : (b >> (8 * i))));
  }
};

struct Entry {
  int tag, type;
  uint32_t count, value;
};

// A TIFF header and one directory (no pixel data) in either byte order; doubles placed after
// the directory for the GeoTIFF tags; nextOffset 1 makes the chain point back at itself.
std::string tiff(bool big, int width, int height, bool geo, double mp = 0, double x = 0, double y = 0,
                 bool loop = false) {
  Bytes b;
  b.big = big;
  b.s = big ? "MM" : "II";
  b.u16(42);
  b.u32(8);
  std::vector<Entry> e = {{256, 4, 1, static_cast<uint32_t>(width)}, {257, 3, 1, static_cast<uint32_t>(height)},
                          {258, 3, 1, 8}, {277, 3, 1, 3}};
  int n = static_cast<int>(e.size()) + (geo ? 2 : 0);
  uint32_t after = 8 + 2 + 12 * n + 4;
  if (geo) {
    e.push_back({33550, 12, 3, after});
    e.push_back({33922, 12, 6, after + 24});
  }
  b.u16(n);
  for (const Entry& k : e) {
    b.u16(k.tag);
    b.u16(k.type);
    b.u32(k.count);
    if (k.type == 3 && k.count == 1) {
      b.u16(static_cast<int>(k.value));
      b.u16(0);
    } else {
      b.u32(k.value);
    }
  }
  b.u32(loop ? 8 : 0);
  if (geo) {
    for (double d : {mp, mp, 0.0}) b.f64(d);
    for (double d : {0.0, 0.0, 0.0, x, y, 0.0}) b.f64(d);
  }
  return b.s;
}

std::string jpegHeader(int width, int height, int app0Length = 16) {
  std::string s = "\xFF\xD8";
  s += "\xFF\xE0";
  s += static_cast<char>(app0Length >> 8);
  s += static_cast<char>(app0Length & 255);
  s += std::string(app0Length > 2 ? app0Length - 2 : 0, 'J');
  s += "\xFF\xC0";
  s += std::string("\x00\x11\x08", 3);
  s += static_cast<char>(height >> 8);
  s += static_cast<char>(height & 255);
  s += static_cast<char>(width >> 8);
  s += static_cast<char>(width & 255);
  s += '\x03';
  s += std::string(40, '\0');
  return s;
}

std::string pngHeader(uint32_t width, uint32_t height) {
  Bytes b;
  b.big = true;
  b.s = "\x89PNG\r\n\x1A\n";
  b.u32(13);
  b.s += "IHDR";
  b.u32(width);
  b.u32(height);
  b.s += std::string(9, '\0');
  return b.s;
}

std::string real48(double v) {
  std::string r(6, '\0');
  if (v == 0) return r;
  bool neg = v < 0;
  v = std::fabs(v);
  int e = static_cast<int>(std::floor(std::log2(v)));
  double f = (v / std::ldexp(1.0, e) - 1) * 549755813888.0;
  auto fi = static_cast<uint64_t>(std::llround(f));
  r[0] = static_cast<char>(e + 129);
  for (int i = 0; i < 5; ++i) r[1 + i] = static_cast<char>((fi >> (8 * i)) & 255);
  if (neg) r[5] = static_cast<char>(r[5] | 0x80);
  return r;
}

std::string trailer3(double x, double y, double s, int r) {
  std::string t = real48(x) + real48(y) + real48(s);
  t += static_cast<char>(r & 255);
  t += static_cast<char>(r >> 8);
  t += '\x03';
  t += '\xED';
  return t;
}

class Georef : public ::testing::Test {
protected:
  TempFolder dir;
  std::string put(const std::string& name, const std::string& bytes) {
    std::string p = dir.file(name);
    EXPECT_TRUE(writeFileAtomic(p, bytes));
    return p;
  }
};

}  // namespace

TEST(GeorefNames, FileTypes) {
  struct Case {
    const char* name;
    int type;
  };
  for (const Case& c : {Case{"photo.JPG", 5}, Case{"photo.jpeg", 5}, Case{"scan.tiff", 4}, Case{"a.tif", 4},
                        Case{"map.png", 0}, Case{"x.ecw", 14}, Case{"b.bmp", 3}, Case{"c.jp2", 100},
                        Case{"d.j2k", 210}, Case{"e.les", 215}, Case{"noext", 0}}) {
    EXPECT_EQ(getfiletype(c.name), c.type) << c.name;
  }
}

TEST(GeorefNames, TileNames) {
  struct Case {
    const char* name;
    bool valid;
    double x1, y1, size;
  };
  for (const Case& c : {Case{"SU.jpg", true, 400000, 100000, 100000}, Case{"SU12.jpg", true, 410000, 120000, 10000},
                        Case{"SUNE.jpg", true, 450000, 150000, 50000}, Case{"su12ne.jpg", true, 415000, 125000, 5000},
                        Case{"SU1234.jpg", true, 412000, 134000, 1000}, Case{"SU1234NE.jpg", true, 412500, 134500, 500},
                        Case{"SU12343.jpg", true, 412500, 134500, 500}, Case{"SU123412.jpg", true, 412250, 134500, 250},
                        Case{"41231345.jpg", true, 412300, 134500, 1000}, Case{"NT.jpg", true, 300000, 600000, 100000},
                        Case{"HU.jpg", true, 400000, 1100000, 100000}, Case{"XY12.jpg", false, 0, 0, 0},
                        Case{"SU123.jpg", false, 0, 0, 0}, Case{"S.jpg", false, 0, 0, 0},
                        Case{"1234567.jpg", false, 0, 0, 0}, Case{"SU1A.jpg", false, 0, 0, 0},
                        // the whole name's length sets the size, whatever its first six characters name
                        Case{"SU1234X.jpg", true, 412000, 134000, 500}, Case{"SU12NE1.jpg", true, 415500, 125000, 500},
                        Case{"SU1234AB.jpg", true, 412000, 134000, 500}, Case{"SU1234 2019.jpg", true, 412000, 134000, 1000},
                        Case{"SU12341X.jpg", false, 0, 0, 0}}) {
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    ASSERT_EQ(OScalibration(std::string("/nowhere/") + c.name, x1, y1, x2, y2), c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_DOUBLE_EQ(x1, c.x1) << c.name;
    EXPECT_DOUBLE_EQ(y1, c.y1) << c.name;
    EXPECT_DOUBLE_EQ(x2 - x1, c.size) << c.name;
    EXPECT_DOUBLE_EQ(y2 - y1, c.size) << c.name;
  }
}

TEST_F(Georef, HeaderSizesOfOddImages) {
  for (bool big : {false, true}) {
    std::string p = put(big ? "m.tif" : "i.tif", tiff(big, 333, 77, false));
    int32_t w = 0, h = 0, d = 0;
    GetTifSize(p, w, h, d);
    EXPECT_EQ(w, 333) << big;
    EXPECT_EQ(h, 77) << big;
    EXPECT_EQ(d, 24) << big;
  }
  int32_t w = 0, h = 0;
  GetJPGSize(put("a.jpg", jpegHeader(1001, 37)), w, h);
  EXPECT_EQ(w, 1001);
  EXPECT_EQ(h, 37);
  // a stream is left just after the frame header's component count, or at 0 without one
  TMemoryStream jpeg;
  const std::string header = jpegHeader(640, 480);
  jpeg.write(header.data(), static_cast<int64_t>(header.size()));
  jpeg.position = 3;
  w = h = 0;
  ASSERT_TRUE(GetJPGSize(jpeg, w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(jpeg.position, static_cast<int64_t>(header.find("\xFF\xC0")) + 2 + 3 + 5);
  TMemoryStream notJpeg;
  notJpeg.write("\xFF\xD8\xFF\xE0\x00\x04JJ\0\0\0\0", 12);
  w = h = 9;
  EXPECT_FALSE(GetJPGSize(notJpeg, w, h));
  EXPECT_EQ(notJpeg.position, 0);
  EXPECT_EQ(w, 9);
  jpeg.position = 1;
  EXPECT_EQ(ReadMWord(jpeg), 0xD8FF);
  EXPECT_EQ(jpeg.position, 3);
  GetPNGSize(put("a.png", pngHeader(70001, 3)), w, h);
  EXPECT_EQ(w, 70001);   // the whole 32-bit field
  EXPECT_EQ(h, 3);
  GetJPGSize(put("big.jpg", jpegHeader(40000, 0)), w, h);
  EXPECT_EQ(w, 40000);
  EXPECT_EQ(h, 0);
  Bytes bmp;
  bmp.s = "BM";
  bmp.s += std::string(16, '\0');
  bmp.u32(5);
  bmp.u32(3);
  bmp.u16(1);
  bmp.u16(0);
  int32_t d = 0;
  GetBmpSize(put("a.bmp", bmp.s), w, h, d);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(d, 24);
}

TEST_F(Georef, BadHeadersNeverHangOrCrash) {
  for (int len : {0, 1}) {
    int32_t w = -5, h = -5;
    GetJPGSize(put("bad" + std::to_string(len) + ".jpg", jpegHeader(10, 10, len)), w, h);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -5);
  }
  int32_t w = 7, h = 7;
  GetJPGSize(put("short.jpg", "\xFF\xD8\xFF"), w, h);
  EXPECT_EQ(w, 7);
  GetTifSize(put("t.tif", "II*\0"), w, h);
  EXPECT_EQ(w, -1);
  EXPECT_FALSE(isPNG(put("html.png", "<html><body>no</body></html>")));
  double x1, y1, x2, y2, mp;
  int32_t tw, th;
  // a directory chain that points back at itself ends
  EXPECT_TRUE(GetGeoTiff(put("loop.tif", tiff(false, 10, 10, true, 2, 100, 200, true)), x1, y1, x2, y2, mp, tw, th));
}

// A file that cannot be opened: the probes that read it as a stream (JPEG, PNG, GeoTIFF) raise
// the file-open error, the others read nothing; so does the georeference that reaches them.
TEST_F(Georef, FilesThatCannotBeOpened) {
  const std::string missing = dir.file("missing");
  const std::string folder = dir.file("folder.jpg");   // a folder is no file to read
  forceDirectories(folder);
  for (const std::string& name : {missing + ".jpg", folder}) {
    SCOPED_TRACE(name);
    int32_t w = 7, h = 7;
    EXPECT_THROW(GetJPGSize(name, w, h), EFOpenError);
    EXPECT_THROW(GetPNGSize(name, w, h), EFOpenError);
    double x1, y1, x2, y2, mp;
    EXPECT_THROW(GetGeoTiff(name, x1, y1, x2, y2, mp, w, h), EFOpenError);
    EXPECT_FALSE(isJpeg(name));
    EXPECT_FALSE(isPNG(name));
    EXPECT_FALSE(getQVcalibration(name, x1, y1, mp));
    w = h = 7;
    int32_t d = 7;
    GetBmpSize(name, w, h, d);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(d, 7);
    GetTifSize(name, w, h, d);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
  }
  double x1, y1, x2, y2, mp;
  EXPECT_THROW(getCalibration(missing + ".tif", x1, y1, x2, y2, mp), EFOpenError);   // the GeoTIFF probe
  EXPECT_THROW(getCalibration(missing + ".jpg", x1, y1, x2, y2, mp), EFOpenError);   // the size of the pixel box
  EXPECT_FALSE(getCalibration(missing + ".bmp", x1, y1, x2, y2, mp));
  EXPECT_DOUBLE_EQ(x2, 0);
  EXPECT_DOUBLE_EQ(mp, 1);
}

// Only the two TIFF signatures open a directory, and a pixel of absurd samples or bit depth
// is refused rather than multiplied past the range of the depth.
TEST_F(Georef, TiffHeadersNeedTheirSignatureAndSanePixels) {
  const std::string good = tiff(false, 20, 10, false);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no signature", "XY" + good.substr(2)},
      {"wrong magic", "II+" + good.substr(3)},
      {"mixed order", "IM" + good.substr(2)},
      // samples a LONG of 808,464,432 ("0000") of 8 bits
      {"samples", tiff(false, 20, 10, false).replace(8 + 2 + 12 * 3 + 2, 10, std::string("\x04\0\x01\0\0\0", 6) + "0000")},
      {"no samples", tiff(false, 20, 10, false).replace(8 + 2 + 12 * 3 + 8, 2, std::string(2, '\0'))},
      {"bits", tiff(false, 20, 10, false).replace(8 + 2 + 12 * 2 + 8, 2, "\xff\x7f")},
  };
  for (const Case& c : cases) {
    int32_t w = 5, h = 5, d = 5;
    GetTifSize(put("bad.tif", c.bytes), w, h, d);
    EXPECT_EQ(w, -1) << c.name;
    EXPECT_EQ(h, -1) << c.name;
    EXPECT_EQ(d, 0) << c.name;
  }
  int32_t w = 0, h = 0, d = 0;
  GetTifSize(put("good.tif", good), w, h, d);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(d, 24);
  // a stream is read until its width, height, samples and bits are known: a width repeated
  // after them is not read
  const std::string repeated = good.substr(0, 8) + std::string("\x05\0", 2) + good.substr(10, 48) +
                               std::string("\0\x01\x04\0\x01\0\0\0\x63\0\0\0", 12) + good.substr(58);
  TMemoryStream stream;
  stream.write(repeated.data(), static_cast<int64_t>(repeated.size()));
  ASSERT_TRUE(GetTifSize(stream, w, h, d));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(d, 24);
}

TEST_F(Georef, GeoTiffTagsInBothByteOrders) {
  for (bool big : {false, true}) {
    std::string p = put(big ? "gm.tif" : "gi.tif", tiff(big, 101, 51, true, 0.5, 400000.25, 200000.5));
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(getCalibration(p, x1, y1, x2, y2, mp)) << big;
    EXPECT_DOUBLE_EQ(mp, 0.5);
    EXPECT_DOUBLE_EQ(x1, 400000.25);
    EXPECT_DOUBLE_EQ(y2, 200000.5);
    EXPECT_DOUBLE_EQ(x2, 400000.25 + 50.5);
    EXPECT_DOUBLE_EQ(y1, 200000.5 - 25.5);
  }
}

TEST_F(Georef, CalibrationTrailer) {
  std::string img = jpegHeader(500, 1000);
  std::string p = put("scan.jpg", img + trailer3(300000, 100000, 10000, 254));
  double x, y, mp;
  ASSERT_TRUE(getQVcalibration(p, x, y, mp));
  EXPECT_NEAR(mp, 1.0, 1e-9);
  EXPECT_NEAR(x, 300000, 1e-6);
  EXPECT_NEAR(y, 101000, 1e-6);
  double x1, y1, x2, y2;
  ASSERT_TRUE(getCalibration(p, x1, y1, x2, y2, mp));
  EXPECT_NEAR(x2, 300500, 1e-6);
  EXPECT_NEAR(y1, 100000, 1e-6);
  // the top edge is held to a 6-byte real's 40 significant bits: 2^-23 m at 100 km
  ASSERT_TRUE(getQVcalibration(put("fine.jpg", img + trailer3(300000, 100000, 1000, 300)), x, y, mp));
  const double top = 100000 + 1000 * mp;
  EXPECT_EQ(y, std::nearbyint(top * 8388608) / 8388608);
  EXPECT_NE(y, top);
  // no resolution or no scale places nothing
  EXPECT_FALSE(getQVcalibration(put("r0.jpg", img + trailer3(1, 2, 10000, 0)), x, y, mp));
  EXPECT_FALSE(getQVcalibration(put("s0.jpg", img + trailer3(1, 2, 0, 254)), x, y, mp));
  EXPECT_FALSE(getQVcalibration(put("sneg.jpg", img + trailer3(1, 2, -10000, 254)), x, y, mp));
  EXPECT_FALSE(getQVcalibration(put("tiny.jpg", "\x03\xED"), x, y, mp));
  EXPECT_FALSE(getQVcalibration(put("v2.jpg", img + std::string("\x02\xED")), x, y, mp));
}

TEST_F(Georef, WorldFilesAndProjectionUnits) {
  std::string p = put("a.jpg", jpegHeader(200, 100));
  put("a.jgw", "2\n0\n0\n-2\n1000.5\n5000\n");
  double x1, y1, x2, y2, mp;
  ASSERT_TRUE(getCalibration(p, x1, y1, x2, y2, mp));
  // the file places the centre of the top-left pixel: its corner is half a pixel out
  EXPECT_DOUBLE_EQ(x1, 999.5);
  EXPECT_DOUBLE_EQ(x2, 1399.5);
  EXPECT_DOUBLE_EQ(y2, 5001);
  EXPECT_DOUBLE_EQ(y1, 4801);
  put("a.prj", "PROJCS[\"British_National_Grid_Feet\",UNIT[\"Feet\",0.3048]]");
  ASSERT_TRUE(getCalibration(p, x1, y1, x2, y2, mp));
  EXPECT_DOUBLE_EQ(mp, 2 * 0.3048);
  EXPECT_DOUBLE_EQ(y2, 5001 * 0.3048);
  // a short world file counts as none
  std::string q = put("b.jpg", jpegHeader(20, 10));
  put("b.jgw", "2\n0\n0\n");
  EXPECT_FALSE(getCalibration(q, x1, y1, x2, y2, mp));
  EXPECT_DOUBLE_EQ(x2, 20);
  EXPECT_DOUBLE_EQ(y2, 10);
  EXPECT_DOUBLE_EQ(mp, 1);
}

// A world file of finite numbers that place nothing once multiplied out, or whose pixel is too
// small to tell from 0, is refused with why; the image keeps its pixel box.
TEST_F(Georef, WorldFilesThatOverflowOrVanishAreRefused) {
  std::string p = put("o.jpg", jpegHeader(200, 100));
  struct Case {
    const char* world;
    const char* why;
  } cases[] = {
      {"1e308\n0\n0\n-1\n0\n0\n", "its world file o.jgw places the image past any position a number can hold"},
      {"1\n0\n0\n-1\n1e308\n0\n", "its world file o.jgw places the image beyond any map (more than 1e12 metres out)"},
      {"4e-320\n0\n0\n-1\n0\n0\n", "its world file o.jgw gives a pixel width too small to place pixels apart"},
      {"1\n0\n0\n-4e-320\n0\n0\n", "its world file o.jgw gives a pixel height too small to place pixels apart"},
  };
  for (const Case& c : cases) {
    put("o.jgw", c.world);
    TworldFile w;
    std::string why;
    EXPECT_EQ(readWorldFile(dir.file("o.jgw"), w, why), TworldRead::refused) << c.world;
    EXPECT_EQ(why, c.why);
    double x1, y1, x2, y2, mp;
    EXPECT_FALSE(getCalibration(p, x1, y1, x2, y2, mp, why)) << c.world;
    EXPECT_TRUE(std::isfinite(x2) && std::isfinite(y1)) << c.world;
    EXPECT_DOUBLE_EQ(mp, 1);
  }
}

TEST_F(Georef, TileNamedPngGetsItsPixelSize) {
  std::string p = put("SU1234.png", pngHeader(200, 200));
  double x1, y1, x2, y2, mp;
  ASSERT_TRUE(getCalibration(p, x1, y1, x2, y2, mp));
  EXPECT_DOUBLE_EQ(mp, 5);
  EXPECT_DOUBLE_EQ(x1, 412000);
  // a tile name whose image says nothing of its size still gives a usable pixel size
  std::string q = put("SU1235.png", "not a png");
  ASSERT_TRUE(getCalibration(q, x1, y1, x2, y2, mp));
  EXPECT_GT(mp, 0);
}

TEST_F(Georef, WithoutPixelSizeATileNameNeedsNoImage) {
  put("w.jgw", "2\n0\n0\n-2\n1000.5\n5000\n");
  struct Case {
    const char* name;
    std::string bytes;
    bool found;
    double x1, y1, x2, y2;
  } cases[] = {
      {"w.jpg", jpegHeader(200, 100), true, 999.5, 4801, 1399.5, 5001},       // world file: the image's size
      {"SU1235.png", "not a png", true, 412000, 135000, 413000, 136000},       // tile name: returned at once
      {"plain.jpg", jpegHeader(30, 20), false, 0, 0, 30, 20},                  // nothing: the pixel box
      {"plain.png", pngHeader(40, 10), false, 0, 0, 40, 10},                   // a PNG's box has its pixels too
  };
  for (const Case& c : cases) {
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    EXPECT_EQ(getCalibration(put(c.name, c.bytes), x1, y1, x2, y2), c.found) << c.name;
    EXPECT_DOUBLE_EQ(x1, c.x1) << c.name;
    EXPECT_DOUBLE_EQ(y1, c.y1) << c.name;
    EXPECT_DOUBLE_EQ(x2, c.x2) << c.name;
    EXPECT_DOUBLE_EQ(y2, c.y2) << c.name;
  }
}

TEST_F(Georef, TiffDepthIsTheHeaderProbes) {
  std::string eight = tiff(false, 4, 4, false);
  eight.replace(8 + 2 + 12 * 3 + 8, 2, std::string("\x01\0", 2));   // one sample of 8 bits
  std::string one = tiff(true, 4, 4, false);
  one.replace(8 + 2 + 12 * 2 + 8, 2, std::string("\0\x01", 2));     // one bit, three samples
  struct Case {
    const char* name;
    std::string bytes;
    int depth;
  } cases[] = {{"rgb.tif", tiff(false, 4, 4, false), 24}, {"grey.tif", eight, 8}, {"bits.tif", one, 3},
               {"text.tif", "not a tiff at all", 0}};
  for (const Case& c : cases) EXPECT_EQ(getTiffDepth(put(c.name, c.bytes)), c.depth) << c.name;
}

TEST_F(Georef, MakeWorldFileWritesFixedColumns) {
  std::string img = dir.file("a.jpg");
  MakeWorldFile(img, 100, 50, 1000, 2000, 0.5);
  std::string text;
  ASSERT_TRUE(readFileBytes(dir.file("a.jgw"), text));
  EXPECT_EQ(text,
            "          0.50000000\r\n          0.00000000\r\n          0.00000000\r\n         -0.50000000\r\n"
            "       1000.25000000\r\n       2024.75000000\r\n");
  // a name without a "." gets no world file, quietly
  EXPECT_NO_THROW(MakeWorldFile(dir.file("noext"), 1, 1, 0, 0, 1));
  EXPECT_EQ(listFolder(dir.path(), "noext*").size(), 0u);
  // one that cannot be written is an error, not a picture saved without its place
  forceDirectories(dir.file("b.jgw"));
  EXPECT_THROW(MakeWorldFile(dir.file("b.jpg"), 1, 1, 0, 0, 1), EInOutError);
  EXPECT_THROW(MakeWorldFile(dir.file("gone/c.jpg"), 1, 1, 0, 0, 1), EInOutError);
}

namespace {

// Images made by GDAL, optionally with a geotransform and a world file of its own
// (argv: file, driver, width, height, then six geotransform numbers, "world" or "point")
const char* const makeImage = R"(import sys
from osgeo import gdal
name, driver, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
mem = gdal.GetDriverByName('MEM').Create('', w, h, 1, gdal.GDT_Byte)
opts = []
if len(sys.argv) > 5:
    if sys.argv[11] == 'point': mem.SetMetadataItem('AREA_OR_POINT', 'Point')
    mem.SetGeoTransform([float(v) for v in sys.argv[5:11]])
    if len(sys.argv) > 12:
        from osgeo import osr
        r = osr.SpatialReference(); r.ImportFromEPSG(int(sys.argv[12])); mem.SetProjection(r.ExportToWkt())
    opts = ['TFW=YES'] if driver == 'GTiff' else ['WORLDFILE=YES']
gdal.GetDriverByName(driver).CreateCopy(name, mem, options=opts)
)";
const char* const readImage = R"(import sys
from osgeo import gdal
print('%.6f %.6f %.6f %.6f' % tuple(gdal.Open(sys.argv[1]).GetGeoTransform()[i] for i in (0, 1, 3, 5)))
)";

class WorldFilesGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "python3-gdal is not installed: world files not checked against GDAL";
    writeFileAtomic(dir.file("make.py"), makeImage);
    writeFileAtomic(dir.file("read.py"), readImage);
  }
  void image(const std::string& name, const std::string& driver, const std::string& geo = "") {
    commandOutput("/usr/bin/python3 '" + dir.file("make.py") + "' '" + dir.file(name) + "' " + driver + " 40 20 " + geo + " 2>&1");
    ASSERT_TRUE(fileExists(dir.file(name))) << name;
    for (const char* aux : {".aux.xml"}) deleteFile(dir.file(name + aux));
  }
  std::string gdalOrigin(const std::string& name) {
    std::string s = commandOutput("/usr/bin/python3 '" + dir.file("read.py") + "' '" + dir.file(name) + "' 2>&1");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  TempFolder dir;
};

}  // namespace

TEST_F(WorldFilesGdal, worldFilesTheProgramWritesPlaceImagesAsGdalReadsThem) {
  struct Case {
    const char* image;
    const char* driver;
    const char* other;   // another image beside it, of the same short world-file name
    const char* world;   // the world file written: the name GDAL reads first
  };
  const Case cases[] = {
      {"map.jpg", "JPEG", "", "map.jgw"},       {"map.jpeg", "JPEG", "map.jpg", "map.jgw"},
      {"map.tif", "GTiff", "", "map.tfw"},      {"big.tiff", "GTiff", "big.tif", "big.tfw"},
      {"map.png", "PNG", "", "map.pgw"},        {"map.bmp", "BMP", "", "map.bpw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    image(c.image, c.driver);
    if (*c.other) {
      image(c.other, c.driver);
      MakeWorldFile(dir.file(c.other), 40, 20, 0, 0, 1);
    }
    // a long name left by an earlier save is not what GDAL reads first, nor is it here
    writeFileAtomic(dir.file(std::string(c.image) + "w"), "1\n0\n0\n-1\n0.5\n19.5\n");
    // 40 by 20 pixels of 2 m whose bottom-left corner is (1000, 3000)
    MakeWorldFile(dir.file(c.image), 40, 20, 1000, 3000, 2);
    EXPECT_TRUE(fileExists(dir.file(c.world)));
    EXPECT_EQ(worldFileName(dir.file(c.image)), dir.file(c.world));
    EXPECT_EQ(gdalOrigin(c.image), "1000.000000 2.000000 3040.000000 -2.000000");
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(getCalibration(dir.file(c.image), x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 1000);
    EXPECT_DOUBLE_EQ(y1, 3000);
    EXPECT_DOUBLE_EQ(x2, 1080);
    EXPECT_DOUBLE_EQ(y2, 3040);
    // pixels higher than wide keep their height in the file written
    MakeWorldFile(dir.file(c.image), 40, 20, 1000, 3000, 2, 3);
    EXPECT_EQ(gdalOrigin(c.image), "1000.000000 2.000000 3060.000000 -3.000000");
  }
}

TEST_F(WorldFilesGdal, imagesGdalPlacesAreReadWhereGdalPutsThem) {
  struct Case {
    const char* image;
    const char* driver;
    const char* rename;   // the world file GDAL wrote (".wld" for JPEG and PNG), moved to this name ("" keeps it)
    const char* kind;     // "world", or "point" for a GeoTIFF of pixel-centred points
  };
  const Case cases[] = {
      {"a.jpg", "JPEG", "", "world"},      {"b.jpeg", "JPEG", "b.jpegw", "world"}, {"c.png", "PNG", "", "world"},
      {"d.png", "PNG", "d.pgw", "world"},  {"e.tif", "GTiff", "e.tifw", "world"},  {"f.bmp", "BMP", "", "world"},
      {"g.tif", "GTiff", "-", "point"},    {"h.tif", "GTiff", "-", "world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    image(c.image, c.driver, std::string("412000.5 2.5 0 303050 0 -2.5 ") + c.kind);
    const std::string want = gdalOrigin(c.image);
    ASSERT_EQ(want, "412000.500000 2.500000 303050.000000 -2.500000");
    const std::string written = worldFileName(dir.file(c.image));
    if (std::string(c.rename) == "-") {
      // the GeoTIFF keys alone
      deleteFile(written);
    } else if (*c.rename) {
      ASSERT_TRUE(renameFile(written, dir.file(c.rename)));
      EXPECT_EQ(worldFileName(dir.file(c.image)), dir.file(c.rename));
    }
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(getCalibration(dir.file(c.image), x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(mp, 2.5);
    EXPECT_DOUBLE_EQ(x1, 412000.5);
    EXPECT_DOUBLE_EQ(y2, 303050);
    EXPECT_DOUBLE_EQ(x2, 412000.5 + 40 * 2.5);
    EXPECT_DOUBLE_EQ(y1, 303050 - 20 * 2.5);
  }
}

TEST_F(WorldFilesGdal, geoTiffsInAnotherSystemAreNotTakenAsGridMetres) {
  struct Case {
    const char* image;
    const char* geo;
    const char* system;   // what the program says of it, "" for the grid
  };
  const Case cases[] = {
      {"grid.tif", "412000 2.5 0 303050 0 -2.5 world 27700", ""},
      {"degrees.tif", "-3.2 0.001 0 55.95 0 -0.001 world 4326", "geographic coordinates (EPSG:4326)"},
      {"mercator.tif", "-356222 10 0 7548349 0 -10 world 3857", "EPSG:3857"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    image(c.image, "GTiff", c.geo);
    // the world file GDAL writes beside an image in another system is in that system too:
    // kept there, it must not place the image either
    if (!*c.system) deleteFile(worldFileName(dir.file(c.image)));
    EXPECT_EQ(geoTiffForeignSystem(dir.file(c.image)), c.system);
    double x1, y1, x2, y2, mp;
    EXPECT_EQ(getCalibration(dir.file(c.image), x1, y1, x2, y2, mp), !*c.system);
    if (*c.system) {
      EXPECT_DOUBLE_EQ(x1, 0) << "the pixel box, not degrees as metres";
      EXPECT_DOUBLE_EQ(mp, 1);
    } else {
      EXPECT_DOUBLE_EQ(x1, 412000);
    }
  }
}

namespace {

// An image made by GDAL: argv file, driver, width, height, six geotransform numbers, the EPSG
// code of its system (0 for none), then creation options. The world file GDAL writes beside
// it (WORLDFILE/TFW options) and the GeoTIFF tags are GDAL's own. A geotransform whose first
// number is "-" sets none; the option FLOAT32 makes 32-bit float pixels.
const char* const makeGeoImage = R"(import sys
from osgeo import gdal, osr
name, driver, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
opts = [o for o in sys.argv[12:] if o != 'FLOAT32']
mem = gdal.GetDriverByName('MEM').Create('', w, h, 1, gdal.GDT_Float32 if 'FLOAT32' in sys.argv[12:] else gdal.GDT_Byte)
if sys.argv[5] != '-':
    mem.SetGeoTransform([float(v) for v in sys.argv[5:11]])
if int(sys.argv[11]):
    r = osr.SpatialReference(); r.ImportFromEPSG(int(sys.argv[11])); mem.SetProjection(r.ExportToWkt())
gdal.GetDriverByName(driver).CreateCopy(name, mem, options=opts)
)";
// The outer corners of an image as GDAL places it: left, top, right, bottom
const char* const gdalCorners = R"(import sys
from osgeo import gdal
d = gdal.Open(sys.argv[1]); g = d.GetGeoTransform()
print('%.6f %.6f %.6f %.6f' % (g[0], g[3], g[0] + d.RasterXSize * g[1], g[3] + d.RasterYSize * g[5]))
)";
// a projection file of an EPSG system, as GIS programs write it (ESRI WKT)
const char* const writePrj = R"(import sys
from osgeo import osr
r = osr.SpatialReference(); r.ImportFromEPSG(int(sys.argv[2])); r.MorphToESRI()
open(sys.argv[1], 'w').write(r.ExportToWkt())
)";

class GeorefGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "python3-gdal is not installed: georeferences not checked against GDAL";
    writeFileAtomic(dir.file("make.py"), makeGeoImage);
    writeFileAtomic(dir.file("corners.py"), gdalCorners);
    writeFileAtomic(dir.file("prj.py"), writePrj);
  }
  std::string run(const std::string& script, const std::string& args) {
    std::string s = commandOutput("/usr/bin/python3 '" + dir.file(script) + "' " + args + " 2>&1");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // GDAL's image of 40 by 20 pixels with the geotransform, system and options
  std::string image(const std::string& name, const std::string& driver, const std::string& gt, int epsg = 0,
                    const std::string& options = "") {
    run("make.py", "'" + dir.file(name) + "' " + driver + " 40 20 " + gt + " " + std::to_string(epsg) + " " + options);
    deleteFile(dir.file(name + ".aux.xml"));
    EXPECT_TRUE(fileExists(dir.file(name))) << name;
    return dir.file(name);
  }
  std::string corners(const std::string& file) { return run("corners.py", "'" + file + "'"); }
  static std::string fixed(double a, double b, double c, double d) {
    char s[200];
    std::snprintf(s, sizeof s, "%.6f %.6f %.6f %.6f", a, b, c, d);
    return s;
  }
  TempFolder dir;
};

}  // namespace

// Pixels higher than wide, from a world file or from GeoTIFF tags (classic and BigTIFF), are
// placed where GDAL places them: corners and both pixel sizes.
TEST_F(GeorefGdal, nonSquarePixelsAndBigTiffsArePlacedAsGdalPlacesThem) {
  struct Case {
    const char* image;
    const char* driver;
    const char* options;
    bool dropWorld;   // the GeoTIFF tags alone
  };
  const Case cases[] = {
      {"w.jpg", "JPEG", "WORLDFILE=YES", false},         {"w.png", "PNG", "WORLDFILE=YES", false},
      {"w.tif", "GTiff", "TFW=YES PROFILE=BASELINE", false}, {"tags.tif", "GTiff", "", true},
      {"big.tif", "GTiff", "BIGTIFF=YES", true},          {"bigw.tif", "GTiff", "BIGTIFF=YES TFW=YES PROFILE=BASELINE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string f = image(c.image, c.driver, "412000 2 0 303060 0 -3", 27700, c.options);
    if (c.dropWorld) deleteFile(worldFileName(f));
    ASSERT_EQ(corners(f), "412000.000000 303060.000000 412080.000000 303000.000000");
    double x1, y1, x2, y2, mp;
    std::string why;
    ASSERT_TRUE(getCalibration(f, x1, y1, x2, y2, mp, why)) << why;
    EXPECT_EQ(fixed(x1, y2, x2, y1), corners(f));
    EXPECT_DOUBLE_EQ(mp, 2);
    EXPECT_DOUBLE_EQ((y2 - y1) / 20, 3) << "rows 3 m high";
    int32_t w = 0, h = 0;
    ASSERT_TRUE(getImageSize(f, w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
  }
}

// An image named like a national-grid tile is placed by its own GeoTIFF tags where it has
// them: a clip of a tile, or a tile in another system, keeps the tile's name but not its
// extent. The name places only an image without a georeference of its own.
TEST_F(GeorefGdal, tileNamesGiveWayToTheImagesOwnTags) {
  struct Case {
    const char* image;
    const char* gt;
    int epsg;
    const char* options;
    bool placed;
  };
  // su1234 is the square 412000..413000 by 134000..135000; the clips are 100 by 80 m inside it
  // or far from it
  const Case cases[] = {
      {"su1234.tif", "412100 2.5 0 134300 0 -4", 27700, "", true},
      {"SU1234.tif", "412100 2.5 0 134300 0 -4", 0, "", true},
      {"su1234nw.tif", "300000 2.5 0 900000 0 -4", 27700, "FLOAT32", true},
      {"su12343.tif", "412100 2.5 0 134300 0 -4", 27700, "BIGTIFF=YES FLOAT32", true},
      {"su1234.tif", "-1.6 0.0001 0 51.2 0 -0.0001", 4326, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.gt + " " + c.options);
    const std::string f = image(c.image, "GTiff", c.gt, c.epsg, c.options);
    double x1, y1, x2, y2, mp;
    std::string why;
    EXPECT_EQ(getCalibration(f, x1, y1, x2, y2, mp, why), c.placed) << why;
    if (c.placed) {
      EXPECT_EQ(fixed(x1, y2, x2, y1), corners(f));
      EXPECT_DOUBLE_EQ(mp, 2.5);
      EXPECT_DOUBLE_EQ(x2 - x1, 100);
      EXPECT_DOUBLE_EQ(y2 - y1, 80);
    } else {
      EXPECT_DOUBLE_EQ(x1, 0) << "left to be warped onto the grid, not stretched over the tile";
      EXPECT_DOUBLE_EQ(x2, 40);
    }
    // without the pixel size wanted the tags win too
    double a1, b1, a2, b2;
    EXPECT_EQ(getCalibration(f, a1, b1, a2, b2, why), c.placed);
    EXPECT_DOUBLE_EQ(a1, x1);
    EXPECT_DOUBLE_EQ(a2, x2);
    deleteFile(f);
  }
  // a tile-named image without tags of its own is still placed by its name
  const std::string bare = image("su1234.tif", "GTiff", "- 0 0 0 0 0");
  double x1, y1, x2, y2, mp;
  ASSERT_TRUE(getCalibration(bare, x1, y1, x2, y2, mp));
  EXPECT_EQ(fixed(x1, y1, x2, y2), fixed(412000, 134000, 413000, 135000));
  EXPECT_DOUBLE_EQ(mp, 1000.0 / 40);
}

// A georeference the program cannot draw by is refused, and says why; the image keeps its
// pixel box and is not placed anywhere else.
TEST_F(GeorefGdal, rotatedAndDamagedGeoreferencesAreRefusedWithAMessage) {
  // GDAL's own rotated images: a world file with rotation terms, a ModelTransformation tag
  const std::string jpg = image("rot.jpg", "JPEG", "412000 2 0.5 303060 0.25 -2", 0, "WORLDFILE=YES");
  const std::string tif = image("matrix.tif", "GTiff", "412000 2 0.5 303060 0.25 -2", 27700);
  struct Case {
    std::string file, world;   // the world file's text ("" keeps the one beside the image)
    const char* said;
  };
  const std::string plain = image("plain.jpg", "JPEG", "412000 2 0 303060 0 -2");
  const std::vector<Case> cases = {
      {jpg, "", "rotates the image"},
      {tif, "", "ModelTransformation tag rotates the image"},
      {plain, "2\n0\n0\n-2\nnan\n303059\n", "holds \"nan\" where a number belongs"},
      {plain, "inf\n0\n0\n-2\n412001\n303059\n", "holds \"inf\" where a number belongs"},
      {plain, "2\n0\n0\n-2\n1e999\n303059\n", "holds \"1e999\" where a number belongs"},
      {plain, "0\n0\n0\n-2\n412001\n303059\n", "pixel width of 0"},
      {plain, "2\n0\n0\n0\n412001\n303059\n", "pixel height of 0"},
      {plain, "-2\n0\n0\n-2\n412001\n303059\n", "negative pixel width"},
      {plain, "2\n0\n0\n2\n412001\n303059\n", "positive pixel height"},
      {plain, "2\n0\n0\n-2\n412001\n", "holds 5 numbers, not six"},
      {plain, "2,5\n0\n0\n-2,5\n412001\n303059\n", "holds \"2,5\" where a number belongs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.world);
    if (!c.world.empty()) writeFileAtomic(worldFileName(c.file), c.world);
    double x1, y1, x2, y2, mp;
    std::string why;
    EXPECT_FALSE(getCalibration(c.file, x1, y1, x2, y2, mp, why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(x2, 40);
    EXPECT_DOUBLE_EQ(y2, 20);
    EXPECT_DOUBLE_EQ(mp, 1);
  }
  // the usual north-up world file (a negative fourth number) places it
  writeFileAtomic(worldFileName(plain), "2\n0\n0\n-2\n412001\n303059\n");
  double x1, y1, x2, y2, mp;
  std::string why;
  ASSERT_TRUE(getCalibration(plain, x1, y1, x2, y2, mp, why));
  EXPECT_EQ(fixed(x1, y2, x2, y1), corners(plain));
  EXPECT_TRUE(why.empty());
}

// A world file whose projection file names another system is not taken as grid metres; one
// naming the national grid (in metres or feet) is.
TEST_F(GeorefGdal, projectionFilesBesideWorldFilesAreHeeded) {
  struct Case {
    int epsg;
    const char* said;   // "" when placed
  };
  const Case cases[] = {{27700, ""}, {4326, "\"GCS_WGS_1984\""}, {3857, "\"WGS_1984_Web_Mercator_Auxiliary_Sphere\""},
                        {32630, "\"WGS_1984_UTM_Zone_30N\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.epsg);
    const std::string name = "p" + std::to_string(c.epsg);
    const std::string f = image(name + ".png", "PNG", "412000 2 0 303060 0 -2", 0, "WORLDFILE=YES");
    run("prj.py", "'" + dir.file(name + ".prj") + "' " + std::to_string(c.epsg));
    double x1, y1, x2, y2, mp;
    std::string why;
    EXPECT_EQ(getCalibration(f, x1, y1, x2, y2, mp, why), !*c.said);
    if (*c.said) {
      EXPECT_NE(why.find("its projection file " + name + ".prj names " + c.said), std::string::npos) << why;
      EXPECT_DOUBLE_EQ(x1, 0) << "the pixel box, not the world file's numbers as grid metres";
    } else {
      EXPECT_DOUBLE_EQ(x1, 412000);
      EXPECT_TRUE(why.empty()) << why;
    }
  }
}
