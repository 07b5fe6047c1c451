// The photo-montage store: photographs drawn here and saved as JPEG, TIFF and BMP through the
// platform, added, reduced, selected, written back and deleted; the mask and parameter blobs
// byte for byte; damaged input; named lens corrections; the mesh's distances and heights.
#include "../project/project_fixture.h"
#include "landscape_fixture.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_photo.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_stream.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace {

// a photograph of the test's own: sky over a hill, with a dark post
std::string drawPhotograph(const std::string& filename, int w, int h) {
  Tbm24 bm;
  bm.setsize(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      bool ground = r > h / 2 + std::sin(c * 6.0 / w) * h / 8;
      bm.setPixel(c, r, ground ? Tbgr{40, 140, 60} : Tbgr{230, 200, 150});
    }
  for (int r = h / 3; r < h * 2 / 3; ++r)
    for (int c = w / 2; c < w / 2 + std::max(1, w / 50); ++c) bm.setPixel(c, r, Tbgr{20, 20, 20});
  EXPECT_TRUE(BMsave(bm, filename)) << filename;
  return filename;
}

std::string readBytes(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// A baseline grey JPEG of width x height (multiples of 8) in mid-grey: one quantisation table
// of ones, and Huffman tables of one code of one bit each (a DC difference of 0, the end of a
// block), so each 8 x 8 block takes two bits of zeros.
std::string greyJpeg(int width, int height) {
  auto seg = [](uint8_t marker, const std::string& body) {
    const size_t n = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + body;
  };
  auto u16 = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
  std::string oneCode(16, '\0');
  oneCode[0] = 1;
  std::string j = "\xFF\xD8";
  j += seg(0xDB, std::string(1, '\0') + std::string(64, '\1'));
  j += seg(0xC0, "\x08" + u16(height) + u16(width) + std::string("\x01\x01\x11\x00", 4));
  j += seg(0xC4, std::string(1, '\x00') + oneCode + std::string(1, '\0'));
  j += seg(0xC4, std::string(1, '\x10') + oneCode + std::string(1, '\0'));
  j += seg(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  const int64_t blocks = int64_t{width / 8} * (height / 8);
  j += std::string(static_cast<size_t>((blocks * 2 + 7) / 8), '\0');
  j += "\xFF\xD9";
  return j;
}

void writeBytes(const std::string& f, const std::string& bytes) {
  std::ofstream out(f, std::ios::binary);
  out << bytes;
}

}  // namespace

class PhotoStoreTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    db = std::make_unique<TliteDB>();
    db->setfile(file("project.db"));
    mon = std::make_unique<Tmontage>(db.get());
  }
  void TearDown() override {
    mon.reset();
    db.reset();
    ProjectTest::TearDown();
  }
  int rowCount() { return std::stoi(rows(*db, "SELECT COUNT(*) FROM `photos`")[0][0]); }
  std::string blob(int uid, const char* column) {
    TSQLiteStmt s = db->start("SELECT `" + std::string(column) + "` FROM `photos` WHERE `uid` = " + std::to_string(uid));
    TMemoryStream m;
    if (db->getnext(s)) db->getBlob(s, 0, m);
    db->finish(s);
    return m.asString();
  }
  std::unique_ptr<TliteDB> db;
  std::unique_ptr<Tmontage> mon;
};

TEST_F(PhotoStoreTest, AddsEachTypeWithUniqueNamesAndRefusesTheSamePathTwice) {
  ASSERT_TRUE(forceDirectories(file("a/")) && forceDirectories(file("b/")) && forceDirectories(file("c/")));
  const std::string files[] = {drawPhotograph(file("a/view.jpg"), 300, 200), drawPhotograph(file("b/view.jpg"), 300, 200),
                               drawPhotograph(file("c/view.jpg"), 300, 200), drawPhotograph(file("hill.tif"), 120, 90),
                               drawPhotograph(file("it's here.bmp"), 64, 48)};
  for (const auto& f : files) ASSERT_TRUE(mon->add(f)) << f;
  EXPECT_TRUE(boxes.empty());
  auto r = rows(*db, "SELECT `uid`,`name`,`filename`,`format` FROM `photos` ORDER BY `uid`");
  ASSERT_EQ(r.size(), 5u);
  const char* names[] = {"view.jpg", "view.jpg (1)", "view.jpg (2)", "hill.tif", "it's here.bmp"};
  const char* formats[] = {"5", "5", "5", "4", "3"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r[i][0], std::to_string(i));
    EXPECT_EQ(r[i][1], names[i]);
    EXPECT_EQ(r[i][2], files[i]);   // a quote in the path is stored as it stands
    EXPECT_EQ(r[i][3], formats[i]);
  }
  // the last added is selected and decodes from its blob
  EXPECT_EQ(mon->uid, 4);
  EXPECT_EQ(mon->wic->width(), 64);
  EXPECT_EQ(mon->mask->width(), 64);
  // a small file is stored unchanged
  EXPECT_EQ(blob(3, "image"), readBytes(files[3]));
  // the same path again, the quoted one too, is refused and leaves the table as it was
  for (int i : {0, 4}) {
    boxes.clear();
    EXPECT_FALSE(mon->add(files[i]));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "\"" + files[i] + "\" is already in the project");
  }
  EXPECT_EQ(rowCount(), 5);
  // deleting uid 4 of 0..4 gives the next one 4 again; the list follows
  EXPECT_TRUE(mon->Delete(4));
  EXPECT_EQ(mon->uid, -1);
  EXPECT_EQ(mon->list->count(), 4);
  ASSERT_TRUE(mon->add(drawPhotograph(file("again.bmp"), 40, 30)));
  EXPECT_EQ(mon->uid, 4);
  // a second store over the same project lists the photographs in table order
  Tmontage other(db.get());
  ASSERT_EQ(other.list->count(), 5);
  EXPECT_EQ(other.listUid(1), 1);
  EXPECT_EQ((*other.list)[1], "view.jpg (1)");
}

TEST_F(PhotoStoreTest, LargePhotographsAreStoredReducedToFourThousandPixels) {
  struct Case {
    const char* file;
    int w, h, sw, sh;
  };
  const Case cases[] = {{"wide.jpg", 6000, 3000, 4000, 2000}, {"tall.tif", 2000, 4800, 1667, 4000},
                        {"edge.bmp", 4000, 600, 4000, 600}, {"wide.bmp", 5000, 1000, 4000, 800}};
  for (const Case& k : cases) {
    const std::string f = drawPhotograph(file(k.file), k.w, k.h);
    ASSERT_TRUE(mon->add(f)) << k.file;
    EXPECT_EQ(mon->p.width, k.sw) << k.file;
    EXPECT_EQ(mon->p.height, k.sh) << k.file;
    EXPECT_EQ(mon->mask->width(), k.sw) << k.file;
    EXPECT_EQ(mon->mask->height(), k.sh) << k.file;
    // the stored image is of the stored size and keeps its type
    std::string img = blob(mon->uid, "image");
    TDIBSection d;
    ASSERT_TRUE(decodeImage(img.data(), img.size(), d)) << k.file;
    EXPECT_EQ(d.width(), k.sw);
    EXPECT_EQ(d.height(), k.sh);
    EXPECT_EQ(imageSignature(img.data(), img.size()), std::string(k.file).substr(std::string(k.file).size() - 3) == "bmp"
                                                          ? "bmp"
                                                          : std::string(k.file).substr(std::string(k.file).size() - 3));
    // the reduced picture still shows the scene: sky at the top, ground at the bottom
    TColor sky = d.pixel(10, 5), ground = d.pixel(10, k.sh - 5);
    EXPECT_GT(sky & 0xFF, 100u) << k.file;
    EXPECT_LT(ground & 0xFF, 100u) << k.file;
    deleteFile(f);
  }
}

TEST_F(PhotoStoreTest, MaskAndParamsBlobsAreTheStoredLayouts) {
  Tgaz2 viewPoints(*db, "viewpoints");
  viewPoints.setobx(298400);
  viewPoints.setoby(697900);
  viewPoints.setalt(3);
  viewPoints.setbearing(2);
  viewPoints.setfov(60);
  mon->viewPoints = &viewPoints;
  ASSERT_TRUE(mon->add(drawPhotograph(file("p.jpg"), 37, 21)));

  // the parameter record built here by hand, byte by byte
  std::string want(128, '\0');
  auto i32 = [&](int off, int32_t v) {
    for (int b = 0; b < 4; ++b) want[off + b] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
  };
  auto f64 = [&](int off, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int b = 0; b < 8; ++b) want[off + b] = static_cast<char>((u >> (8 * b)) & 0xFF);
  };
  i32(0, 128), i32(4, 37), i32(8, 21), i32(16, 2);
  i32(20, 0), i32(24, 0), i32(28, 37), i32(32, 21);
  i32(36, 100), i32(40, 100), i32(44, 100);
  f64(48, 298400), f64(56, 697900), f64(64, 3), f64(72, 2), f64(80, 0), f64(88, 60);
  f64(96, 0), f64(104, 1), f64(112, 1), f64(120, 1);
  EXPECT_EQ(blob(0, "params"), want);

  // paint on the mask, change a parameter, select the same photograph again: written back
  for (int c = 3; c < 11; ++c) mon->mask->setPixel(c, 4, false);
  mon->mask->setPixel(36, 20, false);
  mon->p.season = 0;
  mon->p.isPanoramic = true;
  mon->changed = true;
  ASSERT_TRUE(mon->select(0));
  EXPECT_EQ(mon->p.season, 0);
  EXPECT_TRUE(mon->p.isPanoramic);
  std::string m = blob(0, "mask");
  const int rowL = 8;   // 37 bits round up to 5 bytes, then to a multiple of 4
  ASSERT_EQ(m.size(), 62u + rowL * 21);
  auto u32 = [&](int off) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(m[off + b]);
    return v;
  };
  EXPECT_EQ(m.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 62u + rowL * 21);
  EXPECT_EQ(u32(10), 62u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 37u);
  EXPECT_EQ(u32(22), 21u);
  EXPECT_EQ(u32(28) & 0xFFFF, 1u);   // bits per pixel
  EXPECT_EQ(u32(34), static_cast<uint32_t>(rowL * 21));
  EXPECT_EQ(u32(54), 0u);            // black
  EXPECT_EQ(u32(58), 0x00FFFFFFu);   // white, fourth byte 0
  // the platform's own reader sees the same picture
  TDIBSection d;
  ASSERT_TRUE(decodeImage(m.data(), m.size(), d));
  ASSERT_EQ(d.width(), 37);
  ASSERT_EQ(d.height(), 21);
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 37; ++c)
      ASSERT_EQ(d.pixel(c, r) == clWhite, mon->mask->isWhite(c, r)) << c << "," << r;
  EXPECT_FALSE(mon->mask->isWhite(5, 4));
  EXPECT_FALSE(mon->mask->isWhite(36, 20));
}

TEST(PhotoParamsTest, ReadsOnlyWhatTheBlobHolds) {
  photoParams p;
  p.width = 640, p.height = 480, p.season = 3, p.x = 1.5, p.fsqueeze = 0.9, p.isPanoramic = true;
  auto rec = photoParamsBytes(p);
  struct Case {
    const char* what;
    size_t length;
    bool clobberSize;
    double fsqueeze;
    int season;
  };
  const Case cases[] = {
      {"whole", 128, false, 0.9, 3},
      {"size field wrong", 128, true, 0.9, 3},
      {"short: the last double missing", 120, false, 1, 3},
      {"short: only the header", 12, false, 1, 2},
      {"empty", 0, false, 1, 2},
      {"longer", 200, false, 0.9, 3},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes(rec.begin(), rec.end());
    bytes.resize(std::max<size_t>(k.length, 1), 0xAB);   // a longer blob has rubbish after the record
    if (k.clobberSize) bytes[0] = 200;
    photoParams q = photoParamsFrom(bytes.data(), k.length);
    EXPECT_EQ(q.size, 128) << k.what;
    EXPECT_EQ(q.fsqueeze, k.fsqueeze) << k.what;
    EXPECT_EQ(q.season, k.season) << k.what;
    if (k.length >= 12) { EXPECT_EQ(q.width, 640) << k.what; }
  }
}

TEST_F(PhotoStoreTest, DamagedInputGivesAMessageAndNothingStored) {
  drawPhotograph(file("good.jpg"), 200, 150);
  drawPhotograph(file("good.tif"), 200, 150);
  drawPhotograph(file("good.bmp"), 200, 150);
  std::string jpg = readBytes(file("good.jpg")), tif = readBytes(file("good.tif")), bmp = readBytes(file("good.bmp"));
  writeBytes(file("text.jpg"), "this is not a picture at all");
  writeBytes(file("cut.jpg"), jpg.substr(0, jpg.size() / 3));
  writeBytes(file("cut.tif"), tif.substr(0, tif.size() / 3));
  // a JPEG whose frame header claims 40000 × 30000 over the few rows it holds
  std::string huge = jpg;
  for (size_t i = 2; i + 9 < huge.size(); ++i)
    if (static_cast<uint8_t>(huge[i]) == 0xFF && (static_cast<uint8_t>(huge[i + 1]) == 0xC0 || static_cast<uint8_t>(huge[i + 1]) == 0xC2)) {
      huge[i + 5] = static_cast<char>(30000 >> 8), huge[i + 6] = static_cast<char>(30000 & 0xFF);
      huge[i + 7] = static_cast<char>(40000 >> 8), huge[i + 8] = static_cast<char>(40000 & 0xFF);
      break;
    }
  writeBytes(file("huge.jpg"), huge);
  // a BMP whose header claims the same
  std::string hugeBmp = bmp;
  int32_t w = 40000, h = 30000;
  std::memcpy(&hugeBmp[18], &w, 4);
  std::memcpy(&hugeBmp[22], &h, 4);
  writeBytes(file("huge.bmp"), hugeBmp);
  // a named pipe named like a photograph
  ASSERT_EQ(::mkfifo(file("pipe.jpg").c_str(), 0600), 0);
  struct Refused {
    const char* name;
    const char* why;   // null where any reason will do
  };
  const std::string hugeClaim =
      "its header claims 40000 x 30000 pixels, more than its " + std::to_string(huge.size()) + " bytes can hold";
  const Refused refused[] = {{"text.jpg", nullptr},  {"cut.jpg", nullptr},  {"cut.tif", nullptr},
                             {"huge.bmp", nullptr},  {"missing.jpg", nullptr},
                             // the JPEG claiming 40000 x 30000 over a few kilobytes would
                             // be decoded whole at an eighth of that, its rows made up
                             {"huge.jpg", hugeClaim.c_str()}, {"pipe.jpg", "it is not a regular file"}};
  for (const Refused& r : refused) {
    boxes.clear();
    EXPECT_FALSE(mon->add(file(r.name))) << r.name;
    ASSERT_EQ(boxes.size(), 1u) << r.name;
    EXPECT_NE(boxes[0].find(file(r.name)), std::string::npos) << boxes[0];
    if (r.why) {
      EXPECT_NE(boxes[0].find(r.why), std::string::npos) << boxes[0];
    }
  }
  EXPECT_EQ(rowCount(), 0);
  EXPECT_EQ(mon->uid, -1);
  // a grey JPEG of 40000 x 30000 whose bytes hold every block (a bit for the DC of each and
  // a bit for its end): decoded straight at the reduced size, never as a full-size picture
  writeBytes(file("big.jpg"), greyJpeg(40000, 30000));
  ASSERT_TRUE(mon->add(file("big.jpg"))) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(mon->p.width, 4000);
  EXPECT_EQ(mon->p.height, 3000);
  ASSERT_TRUE(mon->Delete(mon->uid));
  // a 1 × 1 photograph is a photograph
  ASSERT_TRUE(mon->add(drawPhotograph(file("dot.bmp"), 1, 1)));
  EXPECT_EQ(mon->p.width, 1);
  Tbm24 out;
  out.setsize(5, 5);
  Tview view;
  pictureView(view, out, 0.5, 0.5);
  mon->bb->load(mon->wic.get());
  mon->bb->DrawDirect(view, 100);   // nothing to draw, and no harm

  // a mask blob whose header claims more rows than it holds, and a params blob of 20 bytes
  ASSERT_TRUE(mon->add(drawPhotograph(file("m.bmp"), 30, 20)));
  const int id = mon->uid;
  TMemoryStream badMask, shortParams;
  std::string mb = blob(id, "mask");
  badMask.write(mb.data(), static_cast<int64_t>(mb.size()) - 40);
  std::string pb = blob(id, "params");
  shortParams.write(pb.data(), 20);
  db->ExecSQL("UPDATE `photos` SET `mask` = ?, `params` = ? WHERE `uid` = " + std::to_string(id),
              std::vector<const TMemoryStream*>{&badMask, &shortParams});
  ASSERT_TRUE(mon->select(id));
  EXPECT_EQ(mon->mask->width(), 30);
  EXPECT_EQ(mon->mask->height(), 20);
  EXPECT_TRUE(mon->mask->isWhite(0, 0));
  EXPECT_EQ(mon->p.width, 30);
  EXPECT_EQ(mon->p.size, 128);
  EXPECT_EQ(mon->p.photoIntensity, 100);
}

TEST_F(PhotoStoreTest, NamedLensCorrectionsAreBoundAndReplaced) {
  const std::string name = "wide'); DROP TABLE `photos`; --";
  mon->p.fov = 63.456, mon->p.frot = 0.0123, mon->p.fsqueeze = 0.987, mon->p.fh = 1.116, mon->p.fv = 0.5;
  mon->saveTransform(name);
  mon->p.fov = 40;
  mon->saveTransform(name);
  auto r = rows(*db, "SELECT `name`,`fov`,`rot`,`squeeze`,`h`,`v` FROM `photo transforms`");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0], name);
  EXPECT_EQ(std::stod(r[0][1]), 40);
  EXPECT_EQ(std::stod(r[0][2]), 0.01);
  EXPECT_EQ(std::stod(r[0][3]), 0.99);
  EXPECT_TRUE(db->tableExists("photos"));
  int loads = 0;
  mon->onLoad = [&](TObject*) { ++loads; };
  mon->p = photoParams{};
  ASSERT_TRUE(mon->loadTransform(name));
  EXPECT_EQ(loads, 1);
  EXPECT_DOUBLE_EQ(mon->bp.fsqueeze, 0.99);
  EXPECT_DOUBLE_EQ(mon->bp.fh, 1.12);
  EXPECT_DOUBLE_EQ(mon->bp.fv, 0.5);
  EXPECT_FALSE(mon->loadTransform("none"));
}

TEST(FovDepthTest, RowsGrowFromTheNearestToTheFarthestDistance) {
  TfovDepth fd;
  fd.setScope(10, 20000);
  EXPECT_DOUBLE_EQ(fd.distance[0], 10);
  EXPECT_NEAR(fd.distance[199], 20000, 1e-6);
  const std::pair<int, double> rowsAt[] = {{1, 20.05}, {10, 110.6}, {50, 520.7}, {100, 1146.5}, {150, 3121.5}, {190, 13466}};
  for (auto [row, d] : rowsAt) EXPECT_NEAR(fd.distance[row], d, d * 1e-3) << row;
  for (int i = 1; i < 200; ++i) EXPECT_GT(fd.distance[i], fd.distance[i - 1]);
}

class FovDepthTerrainTest : public LandscapeTest {};

TEST_F(FovDepthTerrainTest, MeshHeightsFollowTheTerrain) {
  TfovDepth fd;
  fd.setScope(10, 20000);
  fd.setView(obx, oby, 20, 60);
  EXPECT_NEAR(fd.zo, GBter->getZ(obx, oby), 1e-9);
  // points spread over the field of view, nearest to farthest
  double maxErr = 0, sum = 0;
  int n = 0;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 60; ++j) {
      double b = (20 - 29.5 + j) * M_PI / 180, d = 12 * std::pow(1.075, i);
      if (d > 19900) continue;
      double x = obx + d * std::sin(b), y = oby + d * std::cos(b);
      double err = std::fabs(fd.getZ(x, y) - GBter->getZ(x, y));
      maxErr = std::max(maxErr, err);
      sum += err * err;
      ++n;
    }
  const double rms = std::sqrt(sum / n);
  std::printf("mesh heights against the terrain model at %d points: max %.2f m, RMS %.2f m\n", n, maxErr, rms);
  // coarse by design: 101 bearings, rows up to some 400 m apart far out
  EXPECT_LT(rms, 15);
  // a point outside the field of view or beyond the mesh uses the clamped triangle's plane at the point
  // a new view's first height in the triangle of the same nodes as the last one asked is read
  // from the new view's ground
  auto along = [&](double bearing, double d, double& x, double& y) {
    x = obx + d * std::sin(bearing * M_PI / 180);
    y = oby + d * std::cos(bearing * M_PI / 180);
  };
  double ax, ay, bx, by;
  along(20.3, 505, ax, ay);
  along(200.3, 505, bx, by);
  fd.getZ(ax, ay);
  fd.setView(obx, oby, 200, 60);
  TfovDepth fresh;
  fresh.setScope(10, 20000);
  fresh.setView(obx, oby, 200, 60);
  EXPECT_DOUBLE_EQ(fd.getZ(bx, by), fresh.getZ(bx, by));
  fd.setView(obx, oby, 20, 60);
  double s;
  double z = fd.getZ(obx - 1000, oby - 1000, s);
  EXPECT_TRUE(std::isfinite(z));
  EXPECT_GE(s, 0);
  // in view: within half the field either side of the bearing and nearer than the farthest row
  struct Case {
    double bearing, distance;
    bool inView;
  } cases[] = {{20, 500, true}, {20 + 29.9, 500, true}, {20 - 31, 500, false}, {20, 19999, true}, {20, 20001, false}};
  for (const Case& c : cases) {
    const double b = c.bearing * M_PI / 180;
    double d = -1;
    EXPECT_EQ(fd.inView(obx + c.distance * std::sin(b), oby + c.distance * std::cos(b), d), c.inView)
        << c.bearing << " " << c.distance;
    if (std::fabs(c.bearing - 20) < 30) EXPECT_NEAR(d, c.distance, 1e-6);
  }
}
