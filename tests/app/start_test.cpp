// The program start: the paths list registers the data locations, the set-up dialog shows
// only when the terrain database is not in place, and cancelling it ends the program.
#include "app/s3_setUp.h"
#include "app_fixture.h"
#include "basemap/r_download.h"
#include "controls/r_edit_button.h"
#include "platform/p_strings.h"

namespace {
class StartTest : public AppTest {};
}  // namespace

TEST_F(StartTest, PathsListLinesRegisterOnlyExistingFilesUnderTheirLocations) {
  os = std::make_unique<Tos>();
  os->initDirectories("Silvanta 3", false);
  std::string terrain = data->file("t.terDb"), forest = data->file("f.shp"), folder = data->path() + "adir";
  ASSERT_TRUE(writeFileAtomic(terrain, "x"));
  ASSERT_TRUE(writeFileAtomic(forest, "x"));
  forceDirectories(folder);
  struct Case {
    std::string lines;
    std::string terrain, forest, tracks;
  } cases[] = {
      {"  TERRAIN =  " + terrain + "  \r\n", terrain, "", ""},
      {"Terrain=" + data->file("missing.terDb") + "\r\nforest=" + forest, "", forest, ""},
      {"terrain=\r\ntracks=" + folder, "", "", ""},
      {"# comment\r\nterrain=" + terrain + "\r\nterrain=" + data->file("missing"), terrain, "", ""},
      {"forest " + forest + "\r\nother=" + terrain, "", "", ""},
  };
  for (const auto& c : cases) {
    recent2 = std::make_unique<Trecent2>();
    for (const char* l : {"Terrain (altitude)", "National Forest Inventory", "National forest tracks"})
      recent2->setLoc(l, "");
    TStringList lines;
    lines.setText(c.lines);
    registerPathsList(lines);
    EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), c.terrain) << c.lines;
    EXPECT_EQ(recent2->getLoc("National Forest Inventory"), c.forest) << c.lines;
    EXPECT_EQ(recent2->getLoc("National forest tracks"), c.tracks) << c.lines;
  }
  EXPECT_EQ(pathsListLocation(" Tracks "), "National forest tracks");
  EXPECT_EQ(pathsListLocation("water"), "");
}

TEST_F(StartTest, SampleTerrainInThePathsListStartsWithoutTheSetUpDialog) {
  writePathsList("terrain=" + sampleTerrain() + "\r\n");
  bool dialogShown = false;
  TTimer guard;
  guard.setInterval(50);
  guard.onTimer = [&](TTimer*) {
    if (auto* d = dynamic_cast<TsetUpDlg*>(Application.modalForm())) {
      dialogShown = true;
      d->modalResult = TModalResult::mrCancel;
    }
  };
  guard.setEnabled(true);
  EXPECT_TRUE(start());
  guard.setEnabled(false);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), sampleTerrain());
  EXPECT_EQ(os->CommonAppDir, configFolder());
}

TEST_F(StartTest, WithoutTerrainTheSetUpDialogShowsAndCancellingEndsTheStart) {
  // a paths list naming something that is no terrain database counts as no terrain
  writePathsList("terrain=" + data->file("bogus.terDb") + "\r\n");
  ASSERT_TRUE(writeFileAtomic(data->file("bogus.terDb"), std::string(4096, '\x5a')));
  TsetUpDlg* shown = nullptr;
  bool okEnabled = true;
  TTimer cancel;
  cancel.setInterval(50);
  cancel.onTimer = [&](TTimer* t) {
    auto* d = dynamic_cast<TsetUpDlg*>(Application.modalForm());
    if (!d) return;
    t->setEnabled(false);
    shown = d;
    okEnabled = d->okbut->isEnabled();
    click(d->cancelBut.get());
  };
  cancel.setEnabled(true);
  EXPECT_FALSE(start());
  EXPECT_NE(shown, nullptr);
  // the list registered the file (it exists); the dialog opened because it is no terrain
  // database and shows it as the row's file
  EXPECT_TRUE(okEnabled);
}

TEST_F(StartTest, TheMakersPathsListMovesTheConfigurationIntoDocuments) {
  // the maker's list lies in the common application data; a paths.txt is then not read
  forceDirectories(data->path() + "data/Tarnwick");
  ASSERT_TRUE(writeFileAtomic(data->path() + "data/Tarnwick/SilvantaPaths.txt", "terrain=" + sampleTerrain()));
  writePathsList("terrain=" + data->file("never.terDb") + "\r\nforest=" + sampleTerrain());
  ASSERT_TRUE(start());
  const std::string documents = data->path() + "documents/";
  EXPECT_EQ(os->fconfig.rfind(documents, 0), 0u) << os->fconfig;
  EXPECT_EQ(forcedDir, os->fconfig);
  EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), sampleTerrain());
  EXPECT_EQ(recent2->getLoc("National Forest Inventory"), "");
  forcedDir.clear();
}
