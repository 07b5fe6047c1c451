// The base-map cache and the draped base map: settings, damaged files, purging, the level
// tolerances, which level colours a point and the fade with distance.
#include "../project/project_fixture.h"
#include "landscape/s3_landscape2.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "raster/r_base_bitmap.h"
#include "services/r_log.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <new>

class CacheTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    dir = data->path() + "cache/";
  }
  void setSetting(const std::string& key, const std::string& value) {
    TbaseCache seed(dir);
    seed.db->ExecSQL("UPDATE `settings` SET `value` = '" + value + "' WHERE `key` = '" + key + "'");
  }
  std::string dir;
};

TEST_F(CacheTest, AFreshFolderGetsTheDatabaseWithItsSettingsAndKeepsChangedOnes) {
  {
    TbaseCache c(dir);
    EXPECT_TRUE(fileExists(dir + "basemaps.db"));
    auto r = rows(*c.db, "SELECT `key`,`value` FROM `settings` ORDER BY `key`");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], (std::vector<std::string>{"max", "20"}));
    EXPECT_EQ(r[4], (std::vector<std::string>{"wid", "2500"}));
    EXPECT_EQ(c.wid, 2500);
    EXPECT_EQ(c.tolerance(1), 50);
    EXPECT_EQ(c.tolerance(2), 175);
    EXPECT_EQ(c.tolerance(3), 500);
    EXPECT_EQ(c.tolerance(4), 0);
  }
  setSetting("wid", "1200");
  {
    TbaseCache c(dir);
    EXPECT_EQ(c.wid, 1200);
  }
  // absurd widths are held to what can be drawn
  for (auto [value, want] : {std::pair{"0", TbaseCache::minWid}, {"1000000", TbaseCache::maxWid}, {"x", 2500}}) {
    setSetting("wid", value);
    TbaseCache c(dir);
    EXPECT_EQ(c.wid, want) << value;
  }
}

TEST_F(CacheTest, ADamagedDatabaseOrLevelImageIsMadeAgain) {
  ASSERT_TRUE(forceDirectories(dir));
  {
    std::ofstream f(dir + "basemaps.db", std::ios::binary);
    f << "this is not a database at all, only some text standing where one should be";
  }
  TbaseCache c(dir);
  ASSERT_TRUE(c.db->valid());
  EXPECT_EQ(rows(*c.db, "SELECT * FROM `settings`").size(), 5u);
  c.setId(7);
  c.setXy(1000, 2000);
  Tbm24 bm;
  bm.setsize(c.wid, c.wid);
  bm.fillAll(Tbgr{10, 20, 30});
  c.add(1, bm);
  Tbm24 back;
  ASSERT_TRUE(c.get(1, back));
  Tbgr p;
  back.getPixel(5, 5, p);
  EXPECT_EQ(colouri(p), colouri(Tbgr{10, 20, 30}));
  // a level file cut short is no image: the level is drawn again
  std::filesystem::resize_file(c.fileOf(7, 1), 1000);
  EXPECT_FALSE(c.get(1, back));
  EXPECT_FALSE(c.loaded1);
  // never drawn: moved, no centre
  double x = 5, y = 5;
  EXPECT_TRUE(c.hasMoved(2, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(c.valid2);
  // a project's row whose range is no positive number takes the default range; a good one
  // keeps its own
  for (auto [uid, range, want] : {std::tuple{8, "NULL", 10000.0}, {9, "-5", 10000.0}, {10, "0", 10000.0},
                                  {11, "5000", 5000.0}}) {
    ASSERT_TRUE(c.db->ExecSQL("INSERT INTO `basemaps` VALUES (" + std::to_string(uid) + ", 46000, 0, 0, 2500, " +
                              range + ")"));
    c.setId(uid);
    EXPECT_EQ(c.range(), want) << range;
  }
}

TEST_F(CacheTest, MovesWithinTheToleranceKeepALevelAndSaveAsCopiesTheImages) {
  TbaseCache c(dir);
  c.setId(3);
  c.setXy(300000, 700000);
  Tbm24 bm;
  bm.setsize(c.wid, c.wid);
  c.add(1, bm);
  double x, y;
  for (auto [dx, moved] : {std::pair{40.0, false}, {-50.0, false}, {60.0, true}}) {
    c.setXy(300000 + dx, 700000);
    EXPECT_EQ(c.hasMoved(1, x, y), moved) << dx;
    EXPECT_EQ(x, 300000);
    EXPECT_EQ(c.valid1, !moved);
  }
  c.copyMaps(4);
  EXPECT_EQ(c.projectId(), 4);
  EXPECT_TRUE(fileExists(c.fileOf(4, 1)));
  EXPECT_FALSE(fileExists(c.fileOf(4, 2)));
  c.setXy(300000, 700000);
  EXPECT_FALSE(c.hasMoved(1, x, y));
}

TEST_F(CacheTest, ClosingKeepsTheMostRecentlyUsedProjects) {
  {
    TbaseCache c(dir);
    Tbm24 bm;
    bm.setsize(c.wid / 10, c.wid / 10);
    for (int uid = 1; uid <= 21; ++uid) {
      c.setId(uid);
      c.add(3, bm);
      // one project a day, project 1 the least recently used
      c.db->ExecSQL("UPDATE `basemaps` SET `date` = " + std::to_string(45000 + uid) + " WHERE `uid` = " +
                    std::to_string(uid));
    }
    c.flush();
    ASSERT_TRUE(fileExists(c.fileOf(1, 3)));
  }
  TbaseCache c(dir);
  auto r = rows(*c.db, "SELECT `uid` FROM `basemaps` ORDER BY `uid`");
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r.front()[0], "2");
  EXPECT_FALSE(fileExists(c.fileOf(1, 3)));
  EXPECT_TRUE(fileExists(c.fileOf(2, 3)));
  EXPECT_TRUE(rows(*c.db, "SELECT * FROM `tiles` WHERE `uid` = 1").empty());
}

// Images are written behind the caller's back: a read, a second image of the same level and
// closing the cache each wait for what was handed over before, and a level file never holds
// an image other than the one its row stands for.
TEST_F(CacheTest, ImagesWrittenInTheBackgroundAreWholeWhenReadAndWhenClosed) {
  auto image = [](int w, uint8_t shade) {
    auto bm = std::make_unique<Tbm24>();
    bm->setsize(w, w);
    bm->fillAll(Tbgr{shade, uint8_t(shade + 1), uint8_t(255 - shade)});
    bm->setPixel(3, w - 2, Tbgr{1, 2, 3});   // rows upside down would show
    return bm;
  };
  auto fileHolds = [](const std::string& file, Tbm24& bm) {
    std::string bytes;
    return readFileBytes(file, bytes) && bytes == bm.saveToBytes();
  };
  setSetting("wid", "300");
  std::vector<std::unique_ptr<Tbm24>> images;
  {
    TbaseCache c(dir);
    c.setId(5);
    c.setXy(300000, 700000);
    for (int level = 1; level <= 3; ++level) {
      images.push_back(image(c.wid, uint8_t(40 * level)));
      c.add(level, *images.back());
    }
    // read at once: the write handed over first
    Tbm24 back;
    ASSERT_TRUE(c.get(2, back));
    EXPECT_EQ(back.saveToBytes(), images[1]->saveToBytes());
    // the level drawn again for another centre: its file is gone or holds the new image,
    // never the old one, while the new one is on its way
    c.setXy(310000, 700000);
    auto moved = image(c.wid, 200);
    c.add(1, *moved);
    EXPECT_TRUE(!fileExists(c.fileOf(5, 1)) || fileHolds(c.fileOf(5, 1), *moved));
    images[0] = std::move(moved);
    // a second image of a level still queued replaces the first; closed straight after
    c.setXy(320000, 700000);
    images[2] = image(c.wid, 77);
    c.add(3, *image(c.wid, 99));
    c.add(3, *images[2]);
    // a write cut short when a run was killed: never read, and gone when the cache closes
    std::ofstream(c.fileOf(5, 2) + ".tmp4242", std::ios::binary) << "BM half an image";
  }
  TbaseCache reopened(dir);
  reopened.setId(5);
  Tbm24 back;
  ASSERT_TRUE(reopened.get(2, back));
  EXPECT_EQ(back.saveToBytes(), images[1]->saveToBytes());
  for (int level = 1; level <= 3; ++level)
    EXPECT_TRUE(fileHolds(reopened.fileOf(5, level), *images[level - 1])) << level;
  // nothing but the images and the database is left in the folder
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.find(".tmp") == std::string::npos) << name;
  }
}

// A held image is not copied: it is written when handed over or when its file is needed, and
// then holds exactly what add would have written; an image released before its write keeps
// what it held then, whatever is drawn on it after.
TEST_F(CacheTest, HeldImagesAreWrittenWhenHandedOverOrNeededAsAddWritesThem) {
  auto image = [](int w, uint8_t shade) {
    auto bm = std::make_unique<Tbm24>();
    bm->setsize(w, w);
    bm->fillAll(Tbgr{shade, uint8_t(shade + 1), uint8_t(255 - shade)});
    bm->setPixel(3, w - 2, Tbgr{1, 2, 3});
    return bm;
  };
  auto fileBytes = [](const std::string& file) {
    std::string bytes;
    return readFileBytes(file, bytes) ? bytes : std::string("(no file)");
  };
  setSetting("wid", "300");
  const std::string addDir = data->path() + "added/";
  std::vector<std::unique_ptr<Tbm24>> images;
  {
    TbaseCache c(dir), added(addDir);
    for (TbaseCache* k : {&c, &added}) {
      k->setId(5);
      k->setXy(300000, 700000);
    }
    for (int level = 1; level <= 3; ++level) {
      images.push_back(image(c.wid, uint8_t(30 * level)));
      c.hold(level, *images.back());
      added.add(level, *images.back());
    }
    added.flush();
    double x, y;
    for (int level = 1; level <= 3; ++level) {
      EXPECT_FALSE(fileExists(c.fileOf(5, level))) << level;   // nothing written until asked
      EXPECT_FALSE(c.hasMoved(level, x, y)) << level;
    }
    c.writeHeld();
    c.flush();
    for (int level = 1; level <= 3; ++level) {
      EXPECT_EQ(fileBytes(c.fileOf(5, level)), fileBytes(added.fileOf(5, level))) << level;
      EXPECT_EQ(fileBytes(c.fileOf(5, level)), images[level - 1]->saveToBytes()) << level;
    }

    // released while held, and while handed over: the file holds the image as it was then
    c.setXy(310000, 700000);
    for (bool handedOver : {false, true}) {
      SCOPED_TRACE(handedOver ? "handed over" : "held");
      auto drawn = image(c.wid, handedOver ? 180 : 150);
      const std::string before = drawn->saveToBytes();
      c.hold(1, *drawn);
      EXPECT_FALSE(fileExists(c.fileOf(5, 1)));   // the image of the old centre is gone at once
      if (handedOver) c.writeHeld();
      c.release(*drawn);
      drawn->fillAll(Tbgr{9, 9, 9});
      c.flush();
      EXPECT_EQ(fileBytes(c.fileOf(5, 1)), before);
    }

    // a read, a copy to another project and closing each write a held image first
    auto level2 = image(c.wid, 222);
    c.hold(2, *level2);
    Tbm24 back;
    ASSERT_TRUE(c.get(2, back));
    EXPECT_EQ(back.saveToBytes(), level2->saveToBytes());
    images[2] = image(c.wid, 66);
    c.hold(3, *images[2]);
    c.copyMaps(6);
    EXPECT_EQ(fileBytes(c.fileOf(6, 3)), images[2]->saveToBytes());
    images[0] = image(c.wid, 44);
    c.hold(1, *images[0]);
  }
  TbaseCache reopened(dir);
  EXPECT_EQ(fileBytes(reopened.fileOf(6, 1)), images[0]->saveToBytes());
}

class DrapeTest : public CacheTest {
protected:
  void SetUp() override {
    CacheTest::SetUp();
    setSetting("wid", "800");
    map = std::make_unique<TlandscapeMap2>(dir);
    map->setId(11);
  }
  void TearDown() override {
    map.reset();
    CacheTest::TearDown();
  }
  std::unique_ptr<TlandscapeMap2> map;
  const double X = 300000, Y = 700000;
};

TEST_F(DrapeTest, TheSameCentreRedrawsNothingAndLevelsMoveByTheirTolerance) {
  // the level images have their full size from the start, drawn or not
  for (const Tbm24* bm : {map->bm1.get(), map->bm2.get(), map->bm3.get()}) {
    EXPECT_EQ(bm->width(), 800);
    EXPECT_EQ(bm->height(), 800);
  }
  map->setCentre(X, Y);
  EXPECT_EQ(map->drawCount[0] + map->drawCount[1] + map->drawCount[2], 3);
  EXPECT_FALSE(map->pendingRedraw());
  map->setCentre(X, Y);
  EXPECT_FALSE(map->changed);
  EXPECT_EQ(map->drawCount[0] + map->drawCount[1] + map->drawCount[2], 3);

  // a level image drawn for a point 40 m off is reused, one 60 m off is drawn again
  auto storeLevel1At = [&](double x) {
    map->baseCache->db->ExecSQL("UPDATE `tiles` SET `x` = " + std::to_string(x) + " WHERE `uid` = 11 AND `level` = 1");
  };
  storeLevel1At(X - 40);
  map->reenter();
  EXPECT_EQ(map->drawCount[0], 1);
  storeLevel1At(X - 60);
  map->reenter();
  EXPECT_EQ(map->drawCount[0], 2);
  EXPECT_EQ(map->drawCount[1], 1);
  EXPECT_EQ(map->drawCount[2], 1);

  // the base-map panel asks for a redraw: pending until level 3 is drawn again
  map->doNeedsRedraw(nullptr);
  EXPECT_TRUE(map->pendingRedraw());
  map->reenter();
  EXPECT_FALSE(map->pendingRedraw());
}

// The level images reach the cache's files once stored, each as drawn; levels drawn again
// before the last ones were stored leave the files of the new centre.
TEST_F(DrapeTest, LevelImagesAreStoredAsDrawnOnceAsked) {
  auto fileBytes = [](const std::string& file) {
    std::string bytes;
    return readFileBytes(file, bytes) ? bytes : std::string("(no file)");
  };
  auto levelImage = [&](int level) { return (level == 1 ? *map->bm1 : level == 2 ? *map->bm2 : *map->bm3).saveToBytes(); };
  map->setCentre(X, Y);
  for (int level = 1; level <= 3; ++level) EXPECT_FALSE(fileExists(map->baseCache->fileOf(11, level))) << level;
  map->storeLevels();
  map->baseCache->flush();
  for (int level = 1; level <= 3; ++level)
    EXPECT_EQ(fileBytes(map->baseCache->fileOf(11, level)), levelImage(level)) << level;
  // moved twice, stored only after the second move
  map->setCentre(X + 3000, Y);
  map->setCentre(X + 6000, Y + 2000);
  EXPECT_EQ(map->drawCount[0], 3);
  map->storeLevels();
  map->baseCache->flush();
  for (int level = 1; level <= 3; ++level)
    EXPECT_EQ(fileBytes(map->baseCache->fileOf(11, level)), levelImage(level)) << level;
  Tbm24 back;
  ASSERT_TRUE(map->baseCache->get(1, back));
  EXPECT_EQ(back.saveToBytes(), levelImage(1));
}

// A failure on the cache's writer thread (memory running out) does not end the program: the
// writer drops what is queued and writes no more, the levels without a file are drawn again
// when needed, the log says it once, and a cache opened afresh writes again.
TEST_F(DrapeTest, AFailureOnTheCacheWriterStopsTheWritingAndTheMapGoesOnWithoutIt) {
  std::vector<std::string> handed;   // read only once flush has waited for the writer
  TbaseCache::onWriting = [&](const std::string& file) {
    handed.push_back(file);
    if (handed.size() == 2) throw std::bad_alloc();
  };
  struct Unhook {
    ~Unhook() { TbaseCache::onWriting = nullptr; }
  } unhook;
  TbaseCache& cache = *map->baseCache;
  map->setCentre(X, Y);
  map->storeLevels();
  cache.flush();   // nothing waits for the stopped writer
  // the first written, the second failed, the third dropped
  ASSERT_EQ(handed.size(), 2u);
  Tbm24 back;
  int stored = 0;
  for (int level = 1; level <= 3; ++level) {
    const bool first = cache.fileOf(11, level) == handed[0];
    EXPECT_EQ(fileExists(cache.fileOf(11, level)), first) << level;
    EXPECT_EQ(cache.get(level, back), first) << level;   // the others are drawn again when needed
    stored += first;
  }
  EXPECT_EQ(stored, 1);

  // moved, the map draws its levels as before; they are no longer written
  const int drawn = map->drawCount[0] + map->drawCount[1] + map->drawCount[2];
  map->setCentre(X + 3000, Y);
  EXPECT_EQ(map->drawCount[0] + map->drawCount[1] + map->drawCount[2], drawn + 3);
  map->storeLevels();
  cache.flush();
  EXPECT_EQ(handed.size(), 2u);
  for (int level = 1; level <= 3; ++level) EXPECT_FALSE(fileExists(cache.fileOf(11, level))) << level;
  ASSERT_TRUE(r_log::log);
  std::string logged = r_log::log->list ? r_log::log->list->text() : std::string();
  logged += r_log::log->temp ? r_log::log->temp->text() : std::string();
  if (!r_log::log->filename().empty()) logged += Tos::ReadTextFile(r_log::log->filename());
  const std::string told = "level images are no longer written (std::bad_alloc)";
  const size_t first = logged.find(told);
  EXPECT_NE(first, std::string::npos) << logged;
  EXPECT_EQ(logged.find(told, first + 1), std::string::npos) << "told more than once";

  map.reset();
  TbaseCache reopened(dir);
  reopened.setId(11);
  reopened.setXy(X, Y);
  Tbm24 image;
  image.setsize(reopened.wid, reopened.wid);
  image.fillAll(Tbgr{10, 20, 30});
  reopened.add(1, image);
  ASSERT_TRUE(reopened.get(1, back));
  EXPECT_EQ(back.saveToBytes(), image.saveToBytes());
}

TEST_F(DrapeTest, ThePreviewDrawsOnlyTheCoarseLevelUntilThePanoramaNeedsTheOthers) {
  map->setCentre(X, Y);
  map->isPreview = true;
  ASSERT_EQ(softner, 1);
  map->setCentre(X + 3000, Y);
  EXPECT_EQ(map->drawCount[2], 2);
  EXPECT_EQ(map->drawCount[0], 1);
  EXPECT_TRUE(map->previewChanged);
  // the coarse level's softer shading is not left to the map's own terrain drawing
  EXPECT_EQ(softner, 1);
  map->isPreview = false;
  map->reenter();
  EXPECT_EQ(map->drawCount[0], 2);
  EXPECT_EQ(map->drawCount[1], 2);
  EXPECT_FALSE(map->previewChanged);

  // a later run begins with the preview within every level's tolerance of the stored centres:
  // levels 1 and 2 are neither drawn nor read from the cache, and the Panorama's first
  // re-entry at that point draws them
  map->storeLevels();
  map.reset();
  map = std::make_unique<TlandscapeMap2>(dir);
  map->setId(11);
  map->isPreview = true;
  map->setCentre(X + 3010, Y);
  EXPECT_EQ(map->drawCount[0] + map->drawCount[1], 0);
  EXPECT_EQ(map->drawCount[2], 1);
  EXPECT_TRUE(map->previewChanged);
  map->isPreview = false;
  map->reenter();
  EXPECT_EQ(map->drawCount[0], 1);
  EXPECT_EQ(map->drawCount[1], 1);
  EXPECT_EQ(map->drawCount[2], 1);
  EXPECT_FALSE(map->previewChanged);
  map->reenter();
  EXPECT_EQ(map->drawCount[0] + map->drawCount[1] + map->drawCount[2], 3) << "nothing stale is left to draw";
}

// Aerial and XYZ tile layers without an address: the download check binds no tile source to
// an empty address, so the source later made for the layer's real address is that one.
TEST_F(DrapeTest, LayersWithoutAnAddressBindNoTileSource) {
  forcedDir = dir + "tiles/";
  struct Release {
    ~Release() { releaseWebTiles(); }
  } release;
  TbaseMap4 base;
  for (int format : {54, 5}) {
    auto layer = std::make_unique<TbaseMapSet>();
    layer->setFormat(format);
    layer->bmr->ftitle = "named";
    base.a.push_back(std::move(layer));
  }
  map->baseMap = &base;
  map->checkForDownloads();
  map->baseMap = nullptr;
  const std::string aerial = "http://127.0.0.1:9/a/{Z}/{X}/{Y}.jpg", named = "http://127.0.0.1:9/n/{Z}/{X}/{Y}.png";
  EXPECT_EQ(webTilesMan().FindOrAdd("aerial", aerial, 19)->paramstring, aerial);
  EXPECT_EQ(webTilesMan().FindOrAdd("named", named, 19)->paramstring, named);
}

TEST_F(DrapeTest, PointsTakeTheFinestLevelAndFadeToTheHorizonWithDistance) {
  map->setCentre(X, Y);
  map->bm1->fillAll(Tbgr{0, 0, 200});
  map->bm2->fillAll(Tbgr{0, 200, 0});
  map->bm3->fillAll(Tbgr{200, 100, 100});   // bluish ground: water
  // level 1 reaches 400 m, level 2 1,400 m, level 3 the 10 km range
  EXPECT_EQ(colouri(map->getPixel(X + 300, Y, 0)), colouri(Tbgr{0, 0, 200}));
  EXPECT_EQ(colouri(map->getPixel(X + 1300, Y, 0)), colouri(Tbgr{0, 200, 0}));
  EXPECT_EQ(colouri(map->getPixel(X + 5000, Y, 0)), colouri(Tbgr{200, 100, 100}));
  EXPECT_EQ(colouri(map->getPixel(X + 10500, Y, 0)), colouri(map->horizonColour));
  // at the range: the horizon colour, or pale for water
  EXPECT_EQ(colouri(map->getPixel(X + 300, Y, 10000)), colouri(Tbgr{210, 230, 210}));
  EXPECT_EQ(colouri(map->getPixel(X + 5000, Y, 10000)), colouri(Tbgr{240, 240, 240}));
  // half way: half faded
  EXPECT_EQ(colouri(map->getPixel(X + 1300, Y, 5000)), colouri(Tbgr{105, 215, 105}));
  // the preview sees only level 3
  map->isPreview = true;
  EXPECT_EQ(colouri(map->getPixel(X + 300, Y, 0)), colouri(Tbgr{200, 100, 100}));
}

// A drape sample blends the four pixels about a point and rounds each channel halves to even:
// across a level image whose neighbours differ by one, at quarter and half steps and a hair
// either side of the halves, every channel equals the blend rounded by std::nearbyint.
TEST_F(DrapeTest, SamplesBlendAndRoundHalvesToEvenAsNearbyintDoes) {
  map->setCentre(X, Y);
  Tbm24& bm = *map->bm1;
  Tview& v = *map->vw1;
  const int w = bm.width(), h = bm.height();
  ASSERT_GT(w, 300);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint8_t* p = bm.rowPt(r) + 3 * c;
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(255 - c);
      p[2] = static_cast<uint8_t>(c * 7 + r * 50);
    }
  double sx, sy;
  v.screenXYd(v.centrex, v.centrey, sx, sy);
  int halves = 0;
  for (int c = w / 2 - 128; c < w / 2 + 127; ++c)
    for (double f : {0.0, 0.25, 0.5, 0.5 - 1e-9, 0.5 + 1e-9, 0.75})
      for (double g : {0.0, 0.5, 0.3}) {
        // the ground point whose image position lies f past pixel c's centre, g below a row's
        const double x = v.centrex + (c + 0.5 + f - sx) * v.mp(), y = v.centrey - (h / 2 + 0.5 + g - sy) * v.mp();
        double fx, fy;
        v.screenXYd(x, y, fx, fy);
        fx = std::clamp(fx - 0.5, 0.0, w - 1.0);
        fy = std::clamp(fy - 0.5, 0.0, h - 1.0);
        const int c0 = static_cast<int>(fx), r0 = static_cast<int>(fy);
        const int c1 = std::min(c0 + 1, w - 1), r1 = std::min(r0 + 1, h - 1);
        const double u = fx - c0, t = fy - r0;
        const Tbgr got = map->getPixel(x, y, 0);
        const uint8_t gotCh[3] = {got.blue, got.green, got.red};
        for (int ch = 0; ch < 3; ++ch) {
          const uint8_t* a = bm.rowPt(r0);
          const uint8_t* b = bm.rowPt(r1);
          const double top = a[c0 * 3 + ch] + (a[c1 * 3 + ch] - a[c0 * 3 + ch]) * u;
          const double bottom = b[c0 * 3 + ch] + (b[c1 * 3 + ch] - b[c0 * 3 + ch]) * u;
          const double blend = top + (bottom - top) * t;
          halves += blend - std::floor(blend) == 0.5;
          EXPECT_EQ(gotCh[ch], static_cast<int>(std::nearbyint(blend))) << c << " " << f << " " << g << " " << ch;
        }
        // farther off the sample fades toward a pale grey (bluish samples) or the horizon's
        // colour, by its share of the base map's range
        for (double d : {0.5, 37.3, 0.31 * map->baseRange() + 0.2, map->baseRange() * 0.995, 3 * map->baseRange()}) {
          Tbgr want;
          const bool bluish = got.blue > got.red && got.blue > got.green;
          FadeColour(got, bluish ? Tbgr{240, 240, 240} : map->horizonColour, std::min(100.0, d * 100 / map->baseRange()),
                     want);
          const Tbgr faded = map->getPixel(x, y, d);
          EXPECT_TRUE(faded.blue == want.blue && faded.green == want.green && faded.red == want.red) << c << " " << d;
        }
      }
  EXPECT_GT(halves, 300);
}
