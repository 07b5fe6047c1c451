// Services over private folders for the network and tile tests: the program's settings,
// configuration, temporary files and tile caches all lie in the test's own folder.
#pragma once
#include "basemap/r_download.h"
#include "services/r_base_ini.h"
#include "with_services.h"

class BasemapTest : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    fsettings.reset();
    os->setAppDir(data->path() + "app/");
    os->setconfig(data->path() + "config/");
    os->setTempDir(data->path() + "temp/");
    forcedDir = data->path() + "tiles/";
  }
  void TearDown() override {
    releaseWebTiles();
    WithServices::TearDown();
  }
};
