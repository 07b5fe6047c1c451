// The ECW reader and writer through a stand-in library the build makes for these tests.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "raster/r_ecw.h"
#include "standin/ecw_standin.h"
#include "with_services.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class EcwStandIn : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    setEcwLibraryFolders({SILVANTA_ECW_STANDIN_DIR});
  }
  void TearDown() override {
    setEcwLibraryFolders({programFolder()});
    WithServices::TearDown();
  }
};

// blue from x, green from y, red from both: every pixel differs from its neighbours
TDIBSection picture(int w, int h) {
  TDIBSection bm(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bm.scanLine(y) + 3 * x;
      p[0] = static_cast<uint8_t>(20 * x);
      p[1] = static_cast<uint8_t>(20 * y);
      p[2] = static_cast<uint8_t>(100 + x + 7 * y);
    }
  return bm;
}

bool readStandIn(const std::string& file, TstandinHeader& head, std::vector<uint8_t>& pixels) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fread(&head, sizeof head, 1, f) == 1;
  if (ok) {
    pixels.resize(3 * static_cast<size_t>(head.width) * head.height);
    ok = std::fread(pixels.data(), pixels.size(), 1, f) == 1;
  }
  std::fclose(f);
  return ok;
}

// the cells are bm's pixels, rows top first, or all 77 without it
void writeStandIn(const std::string& file, const TstandinHeader& head, const TDIBSection* bm = nullptr) {
  std::vector<uint8_t> pixels(3 * static_cast<size_t>(head.width) * head.height, 77);
  if (bm)
    for (uint32_t y = 0; y < head.height; ++y)
      std::memcpy(pixels.data() + 3 * static_cast<size_t>(y) * head.width, bm->scanLine(static_cast<int>(y)),
                  3 * static_cast<size_t>(head.width));
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(&head, sizeof head, 1, f);
  std::fwrite(pixels.data(), pixels.size(), 1, f);
  std::fclose(f);
}

}  // namespace

TEST_F(EcwStandIn, AWrittenPictureReadsBackInItsPlaceWithItsPixels) {
  TDIBSection bm = picture(12, 10);
  std::string file = data->file("aerial.ecw");
  TecwCompress c;
  ASSERT_TRUE(c.present);
  std::vector<int32_t> lines;
  c.onFillLine = [&](TObject*) { lines.push_back(c.lineNumber); };
  ASSERT_TRUE(c.NewCalibratedFile(file, bm, 400000, 200000, 2)) << c.error;
  EXPECT_EQ(lines, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  TstandinHeader head;
  std::vector<uint8_t> written;
  ASSERT_TRUE(readStandIn(file, head, written));
  EXPECT_DOUBLE_EQ(head.compression, 10);
  EXPECT_EQ(head.outputType, 0u);
  EXPECT_DOUBLE_EQ(head.cellY, -2);

  double x1, y1, x2, y2, mp;
  ASSERT_TRUE(getBounds(file, x1, y1, x2, y2, mp));
  EXPECT_DOUBLE_EQ(x1, 400000);
  EXPECT_DOUBLE_EQ(y1, 200000);
  EXPECT_DOUBLE_EQ(x2, 400024);
  EXPECT_DOUBLE_EQ(y2, 200020);
  EXPECT_DOUBLE_EQ(mp, 2);
  releaseEcw();

  // the whole file as a band, lowest row first, against the picture's rows
  Tecw e;
  ASSERT_TRUE(e.present());
  e.setFilename(file);
  ASSERT_EQ(e.filename(), file);
  EXPECT_TRUE(e.calibrated);
  ASSERT_EQ(e.width(), 12);
  std::vector<uint8_t> band(e.rowLength() * 10, 0);
  ASSERT_TRUE(e.GetBand(0, 11, 0, 10, band.data()));
  for (int y = 0; y < 10; ++y)
    EXPECT_EQ(std::memcmp(band.data() + (9 - y) * e.rowLength(), bm.scanLine(y), 36), 0) << "row " << y;

  // drawn into a view of the same resolution lying over the file
  Tbm24 view24;
  view24.setsize(12, 10);
  view24.fillAll(Tbgr{1, 2, 3});
  Tview v;
  v.fbm24 = &view24;
  v.box = TRect{0, 0, 12, 10};
  v.centrex = 400012;
  v.centrey = 200010;
  v.setmp(2);
  TecwDraw draw;
  draw.Draw(e, v);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) {
      Tbgr got;
      view24.getPixel(x, y, got);
      const uint8_t* want = bm.scanLine(y) + 3 * x;
      ASSERT_EQ((std::vector<int>{got.blue, got.green, got.red}), (std::vector<int>{want[0], want[1], want[2]}))
          << x << "," << y;
    }

  // at 25 percent each channel keeps three quarters of what was under it; 100 is the plain draw
  const struct {
    int opacity;
    double keep;
  } translucent[] = {{25, 0.75}, {100, 0}, {0, 1}};
  for (const auto& t : translucent) {
    view24.fillAll(Tbgr{1, 2, 3});
    draw.Draw(e, v, t.opacity);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) {
        Tbgr got;
        view24.getPixel(x, y, got);
        const uint8_t* n = bm.scanLine(y) + 3 * x;
        auto mix = [&](int now, int old) { return static_cast<int>(std::nearbyint(now + (old - now) * t.keep)); };
        ASSERT_EQ((std::vector<int>{got.blue, got.green, got.red}),
                  (std::vector<int>{mix(n[0], 1), mix(n[1], 2), mix(n[2], 3)}))
            << t.opacity << "% at " << x << "," << y;
      }
  }

  // the register unloads the library when it goes: nothing of the reader stays open on it;
  // the information went with the closed view
  e.clear();
  EXPECT_EQ(e.header(), nullptr);
  // the register hands back the file it keeps until that file is closed, then opens it afresh
  TecwMan kept;
  ASSERT_TRUE(kept.present());
  Tecw* first = kept.add(file);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->filename(), file);
  first->calibrated = false;
  EXPECT_FALSE(kept.add(file)->calibrated);
  kept.close(data->file("other.ecw"));
  EXPECT_FALSE(kept.add(file)->calibrated);
  kept.close(file);
  Tecw* again = kept.add(file);
  EXPECT_TRUE(again->calibrated);
  EXPECT_EQ(again->filename(), file);
  EXPECT_EQ(kept.getitem(file), again);
  kept.close(again);
  EXPECT_EQ(kept.getitem(file), nullptr);

  // a JPEG 2000 name asks the compressor for that type at ratio 1
  std::string jp2 = data->file("aerial.jp2");
  ASSERT_TRUE(e.NewCalibratedFile(jp2, bm, 0, 0, 1));
  ASSERT_TRUE(readStandIn(jp2, head, written));
  EXPECT_EQ(head.outputType, 100u);
  EXPECT_DOUBLE_EQ(head.compression, 1);
}

TEST_F(EcwStandIn, APictureTooSmallIsEnlargedAndAStopIsAFailure) {
  TDIBSection bm = picture(3, 3);
  std::string file = data->file("small.ecw");
  TecwCompress c;
  ASSERT_TRUE(c.NewCalibratedFile(file, bm, 1000, 2000, 2)) << c.error;
  TstandinHeader head;
  std::vector<uint8_t> px;
  ASSERT_TRUE(readStandIn(file, head, px));
  // 2× is still under the stand-in's 8 pixels; 3× passes, with the cell a third as large
  ASSERT_EQ(head.width, 9u);
  ASSERT_EQ(head.height, 9u);
  EXPECT_DOUBLE_EQ(head.cellX, 2.0 / 3);
  EXPECT_DOUBLE_EQ(head.originX, 1000);
  EXPECT_DOUBLE_EQ(head.originY, 2006);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      ASSERT_EQ(std::memcmp(px.data() + 3 * (y * 9 + x), bm.scanLine(y / 3) + 3 * (x / 3), 3), 0) << x << "," << y;
  double x1, y1, x2, y2, mp;
  ASSERT_TRUE(getBounds(file, x1, y1, x2, y2, mp));
  EXPECT_NEAR(x2, 1006, 1e-9);
  EXPECT_NEAR(y1, 2000, 1e-9);

  // stopped from onContinue: a failure
  TecwCompress stopped;
  int asked = 0;
  stopped.onContinue = [&](TObject*) {
    if (++asked == 2) stopped.abort = true;
  };
  EXPECT_FALSE(stopped.NewCalibratedFile(data->file("stopped.ecw"), picture(10, 10), 0, 0, 1));
  EXPECT_EQ(asked, 2);
  EXPECT_NE(stopped.error, 0);

  // a name longer than the compressor's client record holds is refused, not cut or overrun
  TecwCompress longName;
  const std::string tooLong = data->file(std::string(sizeof(TecwCompressClient::outputName), 'n') + ".ecw");
  EXPECT_FALSE(longName.NewCalibratedFile(tooLong, bm, 0, 0, 1));
  EXPECT_EQ(longName.error, -1);
  releaseEcw();
}

TEST_F(EcwStandIn, RawFilesTakeTheirTileFromTheNameAndFeetAreScaled) {
  struct Case {
    const char* name;
    const char* projection;
    uint32_t units;
    double x1, y1, x2, y2, mp;
  };
  const Case cases[] = {
      {"SU1234.ecw", "RAW", 0, 412000, 134000, 413000, 135000, 10},   // 100 cells over the 1 km tile
      {"SU1234b.ecw", "OSGB", 0, 500, 1900, 600, 2000, 1},            // georeferenced: its own box
      {"feet.ecw", "OSGB", 3, 152.4, 579.12, 182.88, 609.6, 0.3048},  // the same cells in feet
  };
  for (const Case& k : cases) {
    TstandinHeader head;
    head.width = head.height = 100;
    head.units = k.units;
    head.originX = 500;
    head.originY = 2000;
    std::strncpy(head.projection, k.projection, sizeof head.projection - 1);
    std::string file = data->file(k.name);
    writeStandIn(file, head);
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(getBounds(file, x1, y1, x2, y2, mp)) << k.name;
    EXPECT_NEAR(x1, k.x1, 1e-6) << k.name;
    EXPECT_NEAR(y1, k.y1, 1e-6) << k.name;
    EXPECT_NEAR(x2, k.x2, 1e-6) << k.name;
    EXPECT_NEAR(y2, k.y2, 1e-6) << k.name;
    EXPECT_NEAR(mp, k.mp, 1e-9) << k.name;
  }
  releaseEcw();
}

// Drawn at the view's resolution, the extract's lowest line lands on the lowest row of the
// part of the view the file covers; rows the extract does not reach keep the view's pixels.
TEST_F(EcwStandIn, AnExtractIsPlacedFromTheLowestRowOfItsTarget) {
  TDIBSection bm = picture(40, 11);   // green 20 × the cell row
  std::string file = data->file("strip.ecw");
  TecwCompress c;
  ASSERT_TRUE(c.NewCalibratedFile(file, bm, 1000, 1000, 1)) << c.error;
  Tecw e;
  e.setFilename(file);
  ASSERT_EQ(e.filename(), file);
  Tbm24 view24;
  view24.setsize(10, 5);
  view24.fillAll(Tbgr{1, 2, 3});
  Tview v;
  v.fbm24 = &view24;
  v.box = TRect{0, 0, 10, 5};
  v.centrex = 1010;
  v.centrey = 1005.5;
  v.setmp(3);
  TecwDraw draw;
  draw.Draw(e, v);
  EXPECT_EQ(draw.target.top, 1);
  EXPECT_EQ(draw.target.bottom, 4);
  // four lines over the cell rows 0, 2, 5 and 8 fill the rows 0 to 3; row 4 is left alone
  const int want[] = {0, 40, 100, 160, 2};
  for (int y = 0; y < 5; ++y) {
    Tbgr got;
    view24.getPixel(4, y, got);
    EXPECT_EQ(got.green, want[y]) << "row " << y;
  }
  // A view that only touches the file's right edge meets it: the target shrinks to that
  // edge and nothing is drawn; a view wholly outside leaves the target and the view alone.
  std::vector<Tbgr> before(50);
  for (int i = 0; i < 50; ++i) view24.getPixel(i % 10, i / 10, before[i]);
  for (double centre : {1055.0, 1100.0}) {
    v.centrex = centre;
    draw.Draw(e, v);
    EXPECT_EQ(draw.target, (TRect{0, 1, 0, 4})) << centre;
    for (int i = 0; i < 50; ++i) {
      Tbgr got;
      view24.getPixel(i % 10, i / 10, got);
      EXPECT_TRUE(got.blue == before[i].blue && got.green == before[i].green && got.red == before[i].red)
          << centre << ": pixel " << i;
    }
  }
  // the short form's rows: 10 cells at 1 m a pixel, 3 bytes each, rounded up to 32
  std::vector<uint8_t> rows(64 * 8, 0);
  EXPECT_EQ(e.GetExtract(rows.data(), 0, 0, 10, 5, 1), 32);
}

// A file whose lines come four bytes a pixel (blue, green, red, alpha) draws as the same cells
// in three bytes do, at the file's own scale, finer and coarser.
TEST_F(EcwStandIn, AFileOfFourByteLinesDrawsAsOneOfThree) {
  TDIBSection bm = picture(40, 20);
  Tecw three, four;
  for (uint32_t depth : {24u, 32u}) {
    TstandinHeader head;
    head.width = 40;
    head.height = 20;
    head.originX = 1000;
    head.originY = 1020;
    head.bitDepth = depth;
    std::string file = data->file("depth" + std::to_string(depth) + ".ecw");
    writeStandIn(file, head, &bm);
    (depth == 32 ? four : three).setFilename(file);
  }
  ASSERT_NE(four.header(), nullptr);
  ASSERT_EQ(four.header()->bitDepth, 32);
  os->blend = std::make_shared<Tblend>();
  for (double mp : {0.5, 1.0, 1.6, 2.5}) {
    auto drawn = [&](Tecw& e) {
      Tbm24 view24;
      view24.setsize(24, 16);
      view24.fillAll(Tbgr{1, 2, 3});
      Tview v;
      v.fbm24 = &view24;
      v.box = TRect{0, 0, 24, 16};
      v.centrex = 1017.3;
      v.centrey = 1009.1;
      v.setmp(mp);
      TecwDraw d;
      d.Draw(e, v);
      std::vector<int> px;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
          Tbgr p;
          view24.getPixel(x, y, p);
          px.insert(px.end(), {p.blue, p.green, p.red});
        }
      return px;
    };
    std::vector<int> want = drawn(three), got = drawn(four);
    EXPECT_EQ(got, want) << "at " << mp << " m a pixel";
    const size_t centre = 3 * (8 * 24 + 12);
    EXPECT_NE(std::vector<int>(want.begin() + centre, want.begin() + centre + 3), (std::vector<int>{1, 2, 3}))
        << "nothing drawn at " << mp;
  }
  os->blend.reset();
}

// A view finer than the file gets the file's own cells stretched over the target rectangle
// through the services object's stretch; pixels outside it stay.
TEST_F(EcwStandIn, ACoarseFileIsStretchedOverAFinerView) {
  TDIBSection bm = picture(12, 10);
  std::string file = data->file("coarse.ecw");
  TecwCompress c;
  ASSERT_TRUE(c.NewCalibratedFile(file, bm, 400000, 200000, 2)) << c.error;
  Tecw e;
  e.setFilename(file);
  ASSERT_EQ(e.filename(), file);
  os->blend = std::make_shared<Tblend>();
  Tbm24 view24;
  view24.setsize(26, 22);
  view24.fillAll(Tbgr{1, 2, 3});
  Tview v;
  v.fbm24 = &view24;
  v.box = TRect{0, 0, 26, 22};
  v.centrex = 400012;
  v.centrey = 200010;
  v.setmp(1);
  TecwDraw draw;
  draw.Draw(e, v);
  EXPECT_EQ(draw.target, (TRect{1, 1, 25, 21}));
  Tbgr got;
  view24.getPixel(0, 0, got);
  EXPECT_EQ((std::vector<int>{got.blue, got.green, got.red}), (std::vector<int>{1, 2, 3}));
  view24.getPixel(2, 2, got);
  EXPECT_EQ((std::vector<int>{got.blue, got.green, got.red}), (std::vector<int>{0, 0, 100}));
  // every pixel inside is drawn, the columns keep the file's order from left to right
  for (int y = 2; y < 19; ++y) {
    int last = -1;
    for (int x = 2; x < 23; ++x) {
      view24.getPixel(x, y, got);
      EXPECT_FALSE(got.blue == 1 && got.green == 2 && got.red == 3) << x << "," << y;
      EXPECT_GE(got.blue, last) << x << "," << y;
      last = got.blue;
    }
  }
  os->blend.reset();
}

// The library is loaded whenever it is not loaded yet, so one put in place while the program
// runs is found; the bounds register unloads it when it goes. The writer takes its own pair
// from "ecw write" under the folder, and the reader never looks there.
TEST_F(EcwStandIn, TheLibraryIsLoadedOnceThereAndUnloadedWithTheRegister) {
  std::string folder = data->path() + "lib";
  std::string writeFolder = includeTrailingSlash(folder) + ecwWriteFolder;
  ASSERT_TRUE(forceDirectories(writeFolder));
  setEcwLibraryFolders({folder});
  EXPECT_FALSE(Tecw().present());
  EXPECT_FALSE(TecwCompress().present);
  for (const char* name : {ecwLibraryName, ecwCompressorName})
    std::filesystem::copy_file(std::string(SILVANTA_ECW_STANDIN_DIR) + "/" + ecwWriteFolder + "/" + name,
                               includeTrailingSlash(writeFolder) + name);
  EXPECT_TRUE(TecwCompress().present);
  EXPECT_FALSE(Tecw().present());
  std::filesystem::copy_file(std::string(SILVANTA_ECW_STANDIN_DIR) + "/" + ecwLibraryName,
                             includeTrailingSlash(folder) + ecwLibraryName);
  Tecw later;
  EXPECT_TRUE(later.present());
  EXPECT_NE(later.h(), nullptr);
  std::string file = data->file("tile.ecw");
  TecwCompress c;
  ASSERT_TRUE(c.NewCalibratedFile(file, picture(10, 10), 0, 0, 1)) << c.error;
  double x1, y1, x2, y2;
  ASSERT_TRUE(getBounds(file, x1, y1, x2, y2));
  releaseEcw();
  EXPECT_FALSE(ecwLibraryPresent());
}

// a library of the right name without the reader's entries counts as absent and says it failed
TEST_F(EcwStandIn, ALibraryWithoutTheEntriesCountsAsAbsentAndSaysSo) {
  Dl_info info{};
  // the maths library: loaded a second time under the reader's name, it holds none of its entries
  double (*const cubeRoot)(double) = &::cbrt;
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(cubeRoot), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  std::string folder = data->path() + "other";
  ASSERT_TRUE(forceDirectories(folder));
  std::filesystem::copy_file(info.dli_fname, includeTrailingSlash(folder) + ecwLibraryName);
  setEcwLibraryFolders({folder});
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 1;
  };
  {
    TecwMan m;
    EXPECT_FALSE(m.present());
  }
  onMessageBox = nullptr;
  EXPECT_EQ(shown, std::vector<std::string>{"failed to load ECW library"});
  releaseEcw();
}
