// Services over private folders for the network and tile tests: the program's settings,
// configuration, temporary files and tile caches all lie in the test's own folder.
#pragma once
#include "basemap/r_download.h"
#include "basemap/r_tileFetch.h"
#include "platform/p_fetch.h"
#include "platform/p_strings.h"
#include "services/r_log.h"
#include "services/r_base_ini.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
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
    tileFetchTiming() = TtileFetchTiming{};
  }
  void TearDown() override {
    releaseWebTiles();
    onTileServiceNotice = nullptr;
    tileFetchTiming() = TtileFetchTiming{};
    WithServices::TearDown();
  }
  // the objects written as a drawing file in the test's folder; answers the file's name
  std::string drawingFile(TgobArray& g, const std::string& name) {
    const std::string f = data->file(name);
    EXPECT_TRUE(SaveVectorFile(g, f)) << f;
    return f;
  }
  // runs the message loop until every tile and map request fetched in the background has
  // been answered and handed back
  static void awaitFetches(int ms = 5000) { waitFor([] { return httpFetchesPending() == 0; }, ms); }
  // the run log written so far
  static std::string logText() {
    if (!r_log::log) return "";
    std::string text = r_log::log->list ? r_log::log->list->text() : std::string();
    text += r_log::log->temp ? r_log::log->temp->text() : std::string();
    if (!r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
    return text;
  }
};
