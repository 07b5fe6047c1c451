// The draped map's level images drawn together, all but one on threads of their own, against
// the same images drawn one after another.
#include "basemap/r_water.h"
#include "landscape_fixture.h"
#include "project/s3_project_layers.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class LevelImages : public LandscapeTest {
protected:
  void TearDown() override {
    GBwater.reset();
    LandscapeTest::TearDown();
  }
  // A water file over the sample ground: land everywhere but a bay south-east of the
  // observer, and a lake on the land; its layer goes over the terrain as the default map has it.
  void addWater() {
    const std::string f = data->path() + "GBwater.db";
    {
      TliteDB w;
      w.setfile(f);
      for (const char* t : {"land", "bodies", "foreshore", "rivers"})
        w.ExecSQL(std::string("CREATE TABLE \"") + t +
                  "\" (\"geom\" BLOB, \"x1\" DOUBLE, \"y1\" DOUBLE, \"x2\" DOUBLE, \"y2\" DOUBLE, \"code\" TEXT)");
      auto add = [&](const std::string& table, const Txyvalues& ring) {
        TMemoryStream mem;
        loadmem(obPolygon, TpolyXyValues{ring}, mem, 27700);
        double x1 = 1e18, y1 = 1e18, x2 = -1e18, y2 = -1e18;
        for (const auto& p : ring) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
        w.addnewRow(table, "?, " + std::to_string(x1) + ", " + std::to_string(y1) + ", " + std::to_string(x2) + ", " +
                               std::to_string(y2) + ", ''",
                    &mem);
      };
      const double x = obx, y = oby;
      add("land", Txyvalues{{x - 30000, y - 30000}, {x + 600, y - 30000}, {x + 600, y - 500}, {x + 30000, y - 300},
                            {x + 30000, y + 30000}, {x - 30000, y + 30000}, {x - 30000, y - 30000}});
      add("bodies", Txyvalues{{x - 900, y + 200}, {x - 300, y + 250}, {x - 350, y + 700}, {x - 900, y + 200}});
    }
    GBwater = std::make_unique<TwaterGB>(f);
    TbaseMap4& l = *project->baseMap->layers();
    l.addAtTop("Water");
    TbaseMapSet& e = *l.a[0];
    e.setFormat(1);
    e.bmr->opacity = 70;
    e.bmr->setName(f);
  }
  // the three level images, row by row
  std::string images() const {
    std::string out;
    for (const Tbm24* bm : {map->bm1.get(), map->bm2.get(), map->bm3.get()})
      for (int y = 0; y < bm->height(); ++y) out.append(reinterpret_cast<const char*>(bm->rowPt(y)), bm->width() * 3);
    return out;
  }
};

}  // namespace

TEST_F(LevelImages, LevelsDrawnAtOnceEqualThoseDrawnOneAfterAnother) {
  addWater();
  map->baseMap = project->baseMap.get();
  map->features = project->features.get();
  // the program's terrain model reads a second, empty file of the user's as well
  const std::string own = data->path() + "config/terrain.terDb";
  GBter = std::make_unique<TterLite2>(terrain);
  GBter->addSecondFile(own);
  for (bool secondFile : {true, false}) {
    if (!secondFile) GBter = std::make_unique<TterLite2>(terrain);
    map->drawApart = true;
    if (secondFile) map->setCentre(obx, oby);
    else map->forceRedraw();
    EXPECT_EQ(map->drawnApart, 2) << secondFile;
    const std::string together = images();
    map->drawApart = false;
    map->forceRedraw();
    EXPECT_EQ(map->drawnApart, 0);
    const std::string inTurn = images();
    ASSERT_EQ(together.size(), inTurn.size());
    size_t differ = 0, sea = 0;
    for (size_t i = 0; i < together.size(); i += 3) {
      differ += together.compare(i, 3, inTurn, i, 3) != 0;
      const uint8_t b = inTurn[i], g = inTurn[i + 1], r = inTurn[i + 2];
      sea += b > r + 10;
    }
    EXPECT_EQ(differ, 0u) << secondFile;
    // the water and the tinted, shaded ground are in the images
    EXPECT_GT(sea, 10000u);
    std::set<std::string> shades;
    for (size_t i = 0; i < inTurn.size() && shades.size() < 500; i += 3 * 97) shades.insert(inTurn.substr(i, 3));
    EXPECT_GE(shades.size(), 500u);
  }
}

TEST_F(LevelImages, OtherLayersAreDrawnOneAfterAnother) {
  map->baseMap = project->baseMap.get();
  TbaseMap4& l = *project->baseMap->layers();
  // a vector file among the layers: its drawing shares what threads must not
  const int i = l.add("drawing");
  l.a[static_cast<size_t>(i)]->setFormat(1000);
  l.a[static_cast<size_t>(i)]->bmr->fileClass = 1;
  map->drawApart = true;
  map->setCentre(obx, oby);
  EXPECT_EQ(map->drawnApart, 0);
  EXPECT_EQ(map->drawCount[0] + map->drawCount[1] + map->drawCount[2], 3);
}
