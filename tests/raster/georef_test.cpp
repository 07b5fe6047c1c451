#include "platform/p_files.h"
#include "raster/r_BitBase_georef.h"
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
                        Case{"1234567.jpg", false, 0, 0, 0}, Case{"SU1A.jpg", false, 0, 0, 0}}) {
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
  EXPECT_FALSE(getCalibration(dir.file("missing.tif"), x1, y1, x2, y2, mp));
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
  EXPECT_FALSE(getQVcalibration(put("r0.jpg", img + trailer3(1, 2, 10000, 0)), x, y, mp));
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
  put("a.prj", "PROJCS[\"x\",UNIT[\"Feet\",0.3048]]");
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

TEST_F(Georef, MakeWorldFileWritesFixedColumns) {
  std::string img = dir.file("a.jpg");
  ASSERT_TRUE(MakeWorldFile(img, 100, 50, 1000, 2000, 0.5));
  std::string text;
  ASSERT_TRUE(readFileBytes(dir.file("a.jgw"), text));
  EXPECT_EQ(text,
            "          0.50000000\r\n          0.00000000\r\n          0.00000000\r\n         -0.50000000\r\n"
            "       1000.25000000\r\n       2024.75000000\r\n");
  EXPECT_FALSE(MakeWorldFile(dir.file("noext"), 1, 1, 0, 0, 1));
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
    const char* other;   // another image beside it, whose world file must stay
    const char* world;   // the world file written
  };
  const Case cases[] = {
      {"map.jpg", "JPEG", "", "map.jgw"},       {"map.jpeg", "JPEG", "map.jpg", "map.jpegw"},
      {"map.tif", "GTiff", "", "map.tfw"},      {"big.tiff", "GTiff", "", "big.tfw"},
      {"map.png", "PNG", "", "map.pgw"},        {"map.bmp", "BMP", "", "map.bpw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    image(c.image, c.driver);
    std::string otherWorld;
    if (*c.other) {
      image(c.other, c.driver);
      ASSERT_TRUE(MakeWorldFile(dir.file(c.other), 40, 20, 0, 0, 1));
      ASSERT_TRUE(readFileBytes(dir.file("map.jgw"), otherWorld));
    }
    // 40 by 20 pixels of 2 m whose bottom-left corner is (1000, 3000)
    ASSERT_TRUE(MakeWorldFile(dir.file(c.image), 40, 20, 1000, 3000, 2));
    EXPECT_TRUE(fileExists(dir.file(c.world)));
    EXPECT_EQ(worldFileName(dir.file(c.image)), dir.file(c.world));
    // (GDAL itself takes the short name first, whichever image it belongs to)
    if (!*c.other) { EXPECT_EQ(gdalOrigin(c.image), "1000.000000 2.000000 3040.000000 -2.000000"); }
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(getCalibration(dir.file(c.image), x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 1000);
    EXPECT_DOUBLE_EQ(y1, 3000);
    EXPECT_DOUBLE_EQ(x2, 1080);
    EXPECT_DOUBLE_EQ(y2, 3040);
    if (*c.other) {
      std::string still;
      ASSERT_TRUE(readFileBytes(dir.file("map.jgw"), still));
      EXPECT_EQ(still, otherWorld) << "another image's world file is never written over";
    }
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
