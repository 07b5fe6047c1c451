// A blank temporal project over the sample terrain, the sample species and tree characters,
// a draped base map with its cache in the test's own folder, and the renderer bound to them
// as the map page binds them. The observer stands in the river valley near 299000, 700000.
#pragma once
#include "geometry/r_base_random.h"
#include "../project/project_fixture.h"
#include "sample_terrain.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "platform/p_files.h"
#include "project/r_gaz2.h"
#include "project/s3_project_layers.h"
#include "project/s3_project.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

class LandscapeTest : public ProjectTest {
protected:
  static constexpr double obx = 299000, oby = 699713;

  void SetUp() override {
    ProjectTest::SetUp();
    terrain = sampleTerrain();
    ASSERT_FALSE(terrain.empty()) << "the sample terrain could not be made";
    ASSERT_TRUE(forceDirectories(data->path() + "config"));
    os->setconfig(data->path() + "config/");
    r_settings::settings().db->setfile(os->fconfig + "program.db");
    r_settings::settings().init(*r_settings::settings().db);
    makeTreeMan();
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
    getCommonData().setFile(6, terrain);
    GBter = std::make_unique<TterLite2>(terrain);
    GBter->StartView(obx - 25000, oby - 25000, obx + 25000, oby + 25000);
    project = std::make_unique<Tsilvanta>("");
    ASSERT_TRUE(project->ChangeFile("events"));
    project->baseMap->makeDefaultBasemap(project->db.get());
    woods().setOption(woSummer);
    // a small cache image keeps the tests quick; the program's default is 2500
    cacheDir = data->path() + "cache/";
    ASSERT_TRUE(forceDirectories(cacheDir));
    {
      TbaseCache seed(cacheDir);
      seed.db->ExecSQL("UPDATE `settings` SET `value` = '800' WHERE `key` = 'wid'");
    }
    map = std::make_unique<TlandscapeMap2>(cacheDir);
    map->setId(project->uid);
    land = std::make_unique<Tlandscape>();
    bind(*land);
  }
  // a renderer bound to the project and the draped map as the map page binds it
  void bind(Tlandscape& l) {
    l.setProject(project.get());
    // the project's heights and the feature layers' screen positions and bearings come from
    // the renderer, for as long as it lives
    std::weak_ptr<bool> still = l.aliveFlag();
    Tlandscape* lp = &l;
    auto bound = [lp, still](void (Tlandscape::*handler)(TObject*)) {
      return [lp, still, handler](TObject* s) {
        if (auto a = still.lock(); a && *a) (lp->*handler)(s);
      };
    };
    project->onNeedZ = bound(&Tlandscape::doNeedDiskZ);
    if (project->features) {
      project->features->setNeedZ(project->onNeedZ);
      project->features->setNeedXY(bound(&Tlandscape::doNeedScreenXY));
      project->features->setNeedBearing(bound(&Tlandscape::doNeedBearing));
    }
    l.landscapeMap = map.get();
    l.depth = map->depth.get();
    l.onRedraw = [this](TObject* s) { map->doRedraw(s); };
    l.page = 2;
    l.fenabled = true;
    // The renderer carries the keyed sequences of the ground texture on from render to render;
    // the renders compared here start them afresh, so that they differ only by what is tested.
    l.onDrawing = [&l](TObject*) {
      if (l.drawing && os && os->random) os->random->clear();
    };
  }
  void TearDown() override {
    for (const std::string& b : boxes) ADD_FAILURE() << "message shown: " << b.substr(0, 300);
    land.reset();
    map.reset();
    project.reset();
    GBter.reset();
    // the tile clients keep their caches open in this test's folder, which goes with it
    releaseWebTiles();
    ProjectTest::TearDown();
  }

  Twoodland& woods() { return *project->woodland.get(); }

  // the viewpoint the renderer reads: eye height, field of view, bearing and tilt in degrees
  void look(double bearing, double fov, double tilt = 0, double alt = 2, double x = obx, double y = oby) {
    Tgaz2& v = *project->viewPoints;
    v.setobx(x);
    v.setoby(y);
    v.setalt(alt);
    v.setfov(fov);
    v.setbearing(bearing);
    v.settilt(tilt);
  }

  // a square compartment of Sitka spruce planted in 2000, seen in 2030
  int plant(double cx, double cy, double side) {
    Twoodland& w = woods();
    const double h = side / 2;
    Txyvalues ring = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}};
    int i = w.add("c" + std::to_string(w.getCount()), TpolyXyValues{ring});
    Tcompartment& c = *w.getComp(i);
    c.setEventDef("2000=SS,16,100");
    c.updateGob();
    w.setYear(2030);
    return i;
  }

  // the point at a distance and bearing (degrees) from the observer
  static void at(double d, double bearingDeg, double& x, double& y) {
    x = obx + d * std::sin(bearingDeg * M_PI / 180);
    y = oby + d * std::cos(bearingDeg * M_PI / 180);
  }

  std::string terrain;
  std::string cacheDir;
  std::unique_ptr<Tsilvanta> project;
  std::unique_ptr<TlandscapeMap2> map;
  std::unique_ptr<Tlandscape> land;
};
