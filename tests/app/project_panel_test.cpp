// The project panel: its menus, loading that keeps the open project's name when a file will
// not open, newly built projects that replace the working copy only when they are projects,
// and the map saved as images with world files.
#include "app/s3_compartmentPanel.h"
#include "app/s3_featurePanel.h"
#include "gdal_support.h"
#include "project/s3_project_layers.h"
#include "app/s3_mapPage.h"
#include "mapview/r_viewPanel2.h"
#include "app/s3_projectPanel.h"
#include "app_fixture.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "geometry/r_base_view.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_project_create.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "project/s3_project_dlg.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "services/r_File.h"
#include "services/r_wait.h"
#include "services/r_zip.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_shp.h"

#include <cmath>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {
class ProjectPanelTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
    openWindow();
    form->mapPage->side->open(1);
    ASSERT_NE(form->mapPage->projectPanel, nullptr);
  }
  TprojectPanel& panel() { return *form->mapPage->projectPanel; }
  Tsidemenuitem& item(intptr_t id) { return *panel().menu->find(id); }
  // a sub-item chosen as a click on it in the item's quick menu does
  void choose(intptr_t top, intptr_t sub) {
    Tsidemenuitem& it = item(top);
    if (it.onPopulate) it.onPopulate(&it);
    TmenuItem3* entry = nullptr;
    for (int i = 0; i < it.menu->count(); ++i)
      if (it.menu->getMi(i)->id == sub) entry = it.menu->getMi(i);
    ASSERT_NE(entry, nullptr);
    int before = clicks;
    auto previous = panel().menu->onClick;
    panel().menu->onClick = [&, previous](TObject* s) {
      ++clicks;
      previous(s);
    };
    panel().menu->doClick(entry);
    waitFor([&] { return clicks > before; });
    panel().menu->onClick = previous;
  }
  std::string savedProject(const std::string& name) {
    std::string f = data->file("documents/" + name);
    EXPECT_TRUE(form->project->saveProject(f, false)) << form->project->lastError;
    form->showFileName(f);
    panel().setname(f);
    return f;
  }
  static std::vector<std::string> captions(TmenuItem3& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i) out.push_back(m.getMi(i)->caption);
    return out;
  }
  // counts the loads the panel reports, passing each on to the map page
  int& countLoads() {
    auto previous = panel().onChangeProject;
    panel().onChangeProject = [this, previous](TObject* s) {
      ++loads;
      if (previous) previous(s);
    };
    return loads;
  }
  int woodlandCount() {
    auto* w = form->project->woodland.get();
    return w && w->fg ? w->fg->getcount() : -1;
  }
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    TliteDB& d = *form->project->db;
    TSQLiteStmt st = d.start(sql);
    while (st && d.getnext(st)) out.push_back(d.getstr(st, 0));
    d.finish(st);
    return out;
  }
  static TpolyXyValues square(double x, double y, double size) {
    return TpolyXyValues{{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}}};
  }
  // the files of the forestry management system: two sub-compartments, one felling coupe
  struct ManagementFiles {
    std::string components, compartments, management, restock;
  };
  ManagementFiles managementFiles() {
    auto shape = [&](const std::string& name, std::vector<const char*> cols,
                     std::vector<std::pair<TpolyXyValues, std::vector<const char*>>> rows) {
      TgobArray g;
      for (const char* c : cols) g.getColumns().Add(ftString, c);
      for (auto& [xy, values] : rows) {
        int i = g.add(6, xy);
        for (size_t k = 0; k < values.size(); ++k) g.getItem(i)->setcol(static_cast<int>(k), values[k]);
      }
      EXPECT_TRUE(SaveVectorFile(g, data->file("documents/" + name)));
      return data->file("documents/" + name);
    };
    const double x = 300000, y = 700000;
    ManagementFiles f;
    f.compartments = shape("sc.shp", {"cpmt", "scpt", "fw_guid"},
                           {{square(x, y, 100), {"1", "a", "g1"}}, {square(x + 200, y, 100), {"2", "", "g2"}}});
    f.management = shape("mc.shp", {"felling_ye", "mc_ref", "management"}, {{square(x - 10, y - 10, 120), {"2030", "C0001", "3"}}});
    f.restock = shape("rc.shp", {"coupe_ref", "plant_year", "area_open"}, {{square(x, y, 50), {"C0001x", "2032", "50"}}});
    f.components = data->file("documents/comps.dbf");
    TdbfMake make;
    for (const char* c : {"rel_fw_gui", "plyr", "spis", "yldc", "areap"}) make.add(c, 'C', 12, 0);
    EXPECT_TRUE(make.save(f.components));
    Tdbf d;
    d.setfname(f.components);
    const char* rows[][5] = {{"g1", "1990", "SS", "14", "60"}, {"g2", "2001", "DF", "12", "100"}};
    for (auto& r : rows) {
      int row = d.addrow();
      for (int c = 0; c < 5; ++c) d.setStringValue(c, row, r[c]);
    }
    return f;
  }
  static void fill(TForm* f, const ManagementFiles& files) {
    auto* dlg = dynamic_cast<TforesterWebDlg*>(f);
    ASSERT_NE(dlg, nullptr);
    dlg->componentsDbf = files.components;
    dlg->compartmentsShp = files.compartments;
    dlg->managementShp = files.management;
    dlg->restockShp = files.restock;
    dlg->layOut();
  }
  int clicks = 0;
  int loads = 0;
};

std::vector<double> worldFile(const std::string& f) {
  std::string text;
  readFileBytes(f, text);
  std::istringstream in(text);
  std::vector<double> v;
  double d;
  while (in >> d) v.push_back(d);
  return v;
}
}  // namespace

TEST_F(ProjectPanelTest, MenusHoldTheirItemsAndOpenProjectListsRecentFiles) {
  EXPECT_EQ(captions(*item(1).menu), (std::vector<std::string>{
      "Static project based on woodland polygons", "Empty static project",
      "Temporal project based on woodland polygons", "Empty temporal project",
      "Temporal project from \"Forester Web\" files"}));
  EXPECT_FALSE(item(8).isEnabled());
  EXPECT_FALSE(item(3).isEnabled());   // a blank project has no file to save to
  EXPECT_EQ(captions(*item(5).menu), captions(*item(6).menu));

  Tsidemenuitem& open = item(2);
  open.onPopulate(&open);
  EXPECT_EQ(captions(*open.menu), (std::vector<std::string>{"browse", "import Silvanta 2 project"}));
  EXPECT_FALSE(open.menu->getMi(0)->endOfGroup) << "a separator between browse and import with no recent files";

  std::vector<std::string> files;
  for (int i = 0; i < 25; ++i) {
    files.push_back(data->file("documents/p" + std::to_string(i) + ".silvantadb"));
    writeFileAtomic(files.back(), "x");
    recent->add("silvantadb", files.back());
  }
  open.onPopulate(&open);
  TStringList& group = recent->getGroup("silvantadb");
  const int listed = std::min(group.count(), TprojectPanel::maxRecent);
  ASSERT_EQ(open.menu->count(), listed + 2);
  for (int i = 0; i < listed; ++i) {
    EXPECT_EQ(open.menu->getMi(i + 1)->caption, group[i]);
    EXPECT_EQ(open.menu->getMi(i + 1)->id, 21);
  }
  EXPECT_TRUE(open.menu->getMi(0)->endOfGroup);
  EXPECT_TRUE(open.menu->getMi(listed)->endOfGroup);
}

TEST_F(ProjectPanelTest, AFileThatWillNotOpenLeavesTheNameAndSaveTargetOfTheOpenProject) {
  const std::string mine = savedProject("mine.silvantadb");
  const std::string junk = data->file("documents/junk.silvantadb");
  ASSERT_TRUE(writeFileAtomic(junk, "this is not a database at all, only some words in a file"));
  boxes.clear();
  EXPECT_FALSE(panel().loadProject(junk));
  EXPECT_FALSE(boxes.empty());
  EXPECT_EQ(form->filename(), mine);
  EXPECT_EQ(form->project->fname, mine);
  EXPECT_LT(recent->getGroup("silvantadb").indexOf(junk), 0);
  EXPECT_TRUE(item(3).isEnabled());
  // the next save goes to the project's own file; the file that would not open is untouched
  ASSERT_TRUE(deleteFile(mine));
  click(&item(3));
  std::string bytes;
  readFileBytes(junk, bytes);
  EXPECT_EQ(bytes, "this is not a database at all, only some words in a file");
  std::string error;
  EXPECT_TRUE(Tsilvanta::checkProjectFile(mine, true, error)) << error;
}

TEST_F(ProjectPanelTest, OpeningAProjectFileAndAnEmptyStaticProject) {
  const std::string mine = savedProject("mine.silvantadb");
  form->project->gaz->setscale(7777);
  ASSERT_TRUE(form->project->saveProject(mine, false));
  choose(1, 11);   // empty static project
  EXPECT_EQ(form->filename(), "");
  EXPECT_EQ(form->status(), "not saved");
  EXPECT_FALSE(item(3).isEnabled());
  EXPECT_TRUE(form->mapPage->side->find(20)->open());
  EXPECT_EQ(r_settings::settings().readString(*form->project->db, "general", "filename", "?"), "");

  choices.push_back(mine);
  choose(2, 20);   // browse
  EXPECT_EQ(form->filename(), mine);
  EXPECT_EQ(form->project->gaz->scale(), 7777);
  EXPECT_TRUE(item(3).isEnabled());
  EXPECT_EQ(recent->getGroup("silvantadb").indexOf(mine), 0);
}

TEST_F(ProjectPanelTest, ANeverSavedProjectWithCompartmentsIsGivenUpOnlyWhenTheUserSaysSo) {
  auto& woods = *form->project->woodland.get();
  // an empty unsaved project goes without a word
  ASSERT_EQ(woods.getCount(), 0);
  boxes.clear();
  choose(1, 13);
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(woods.isTemporal());

  woods.add("1", square(300000, 700000, 100));
  woods.add("2", square(300200, 700000, 100));
  ASSERT_EQ(woods.getCount(), 2);
  // "No": neither creating nor opening replaces the compartments
  onMessageBox = [this](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 2;
  };
  const std::string other = data->file("documents/other.silvantadb");
  {
    TprojectCreate maker;
    ASSERT_TRUE(maker.SaveAsBlank(other, true));
  }
  const int before = countLoads();
  for (auto [top, sub] : {std::pair<intptr_t, intptr_t>{1, 11}, {1, 13}, {2, 20}}) {
    boxes.clear();
    if (sub == 20) choices.push_back(other);
    choose(top, sub);
    ASSERT_EQ(boxes.size(), 1u) << sub;
    EXPECT_NE(boxes[0].find("not been saved"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("2 compartments"), std::string::npos) << boxes[0];
    EXPECT_EQ(woods.getCount(), 2) << sub;
  }
  EXPECT_EQ(loads, before);
  EXPECT_TRUE(requests.empty());   // no file chooser was shown after "No"
  choices.clear();

  // "Yes": the empty static project replaces them
  onMessageBox = [this](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 1;
  };
  boxes.clear();
  choose(1, 11);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(woods.getCount(), 0);

  // a project saved to a file of its own, and unchanged since, is left without asking: the
  // file keeps it
  woods.add("1", square(300000, 700000, 100));
  savedProject("kept.silvantadb");
  boxes.clear();
  choose(1, 13);
  EXPECT_TRUE(boxes.empty());
}

// A saved project with work its file lacks is asked about before any entry that replaces the
// working copy; "No" leaves the project and its working copy as they were, "Yes" goes on.
TEST_F(ProjectPanelTest, ASavedProjectWithUnsavedChangesIsGivenUpOnlyWhenTheUserSaysSo) {
  auto woods = [&]() -> Twoodland& { return *form->project->woodland.get(); };
  woods().add("Whin Bank", square(300000, 700000, 100));
  const std::string mine = savedProject("mine.silvantadb");
  const std::string other = data->file("documents/other.silvantadb");
  {
    TprojectCreate maker;
    ASSERT_TRUE(maker.SaveAsBlank(other, true));
  }
  recent->add("silvantadb", other);
  // the working copy as a kill at that instant would leave it, read by a connection of its own
  auto storedNames = [&] {
    TliteDB d;
    d.setfile(form->project->tempFile);
    std::vector<std::string> out;
    TSQLiteStmt st = d.start("SELECT `qv_id` FROM `woodland` ORDER BY `qv_id`");
    while (st && d.getnext(st)) out.push_back(d.getstr(st, 0));
    d.finish(st);
    return out;
  };
  // moving about the map and choosing a tool change no work: nothing is asked
  form->project->gaz->setscale(12345);
  form->project->setTool(3);
  boxes.clear();
  choose(1, 11);
  EXPECT_TRUE(boxes.empty());
  choices.push_back(mine);
  choose(2, 20);
  ASSERT_EQ(form->project->fname, mine);

  woods().add("Long Acre", square(300200, 700000, 100));
  ASSERT_TRUE(form->project->writeWorkingCopy());
  ASSERT_EQ(storedNames(), (std::vector<std::string>{"Long Acre", "Whin Bank"}));
  onMessageBox = [this](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 2;
  };
  const int before = countLoads();
  requests.clear();
  struct Entry {
    intptr_t top, sub;
  } entries[] = {{1, 11}, {1, 13}, {1, 12}, {1, 14}, {1, 10}, {2, 20}, {2, 21}, {2, 22}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.sub);
    boxes.clear();
    choose(e.top, e.sub);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not saved in " + mine), std::string::npos) << boxes[0];
    EXPECT_EQ(woods().getCount(), 2);
    EXPECT_EQ(form->project->fname, mine);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Long Acre", "Whin Bank"}));
  }
  EXPECT_EQ(loads, before);
  EXPECT_TRUE(requests.empty());   // no chooser or dialog came after "No"

  // "Yes": the other project replaces it
  onMessageBox = [this](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return 1;
  };
  boxes.clear();
  choices.push_back(other);
  choose(2, 20);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form->project->fname, other);
  EXPECT_EQ(woods().getCount(), 0);
  EXPECT_TRUE(storedNames().empty());
}

TEST_F(ProjectPanelTest, ABuiltProjectReplacesTheWorkingCopyOnlyWhenItIsAProject) {
  const std::string mine = savedProject("mine.silvantadb");
  form->project->gaz->setscale(4321);
  const double scale = 4321;
  std::string broken = os->getTempDir() + "new.silvantadb";
  ASSERT_TRUE(writeFileAtomic(broken, std::string(8192, '\x01')));
  boxes.clear();
  EXPECT_FALSE(panel().takeBuiltProject(broken));
  EXPECT_TRUE(boxSaid("import failed"));
  EXPECT_EQ(form->project->fname, mine);
  EXPECT_EQ(form->project->gaz->scale(), scale);

  deleteFile(broken);
  {
    TprojectCreate maker;
    ASSERT_TRUE(maker.SaveAsBlank(broken, true));
  }
  int changes = 0;
  panel().onChangeProject = [&](TObject*) { ++changes; };
  ASSERT_TRUE(panel().takeBuiltProject(broken));
  EXPECT_EQ(changes, 0);   // the load follows 200 ms later
  waitFor([&] { return changes > 0; });
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form->project->fname, "");
  EXPECT_EQ(form->filename(), "");
  EXPECT_NE(form->project->gaz->scale(), 4321);
}

TEST_F(ProjectPanelTest, MapImagesCarryWorldFilesOfTheView) {
  TmapPage& page = *form->mapPage;
  page.vw->centrex = 300000;
  page.vw->centrey = 700000;
  page.vw->setscale(25000);
  page.redrawMap();
  const double mp = page.vw->mp(), left = page.vw->leftx(), bottom = page.vw->bottomy();
  const int h = page.vp2->liveBm().height();
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    const char* world;
  } cases[] = {{"m.bmp", "m.bpw"}, {"m.jpg", "m.jgw"}, {"m.tif", "m.tfw"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(page.saveImage(data->file(c.name), false)) << c.name;
    EXPECT_TRUE(fileExists(data->file(c.name)));
    std::vector<double> w = worldFile(data->file(c.world));
    ASSERT_EQ(w.size(), 6u) << c.world;
    EXPECT_NEAR(w[0], mp, 1e-6);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0);
    EXPECT_NEAR(w[3], -mp, 1e-6);
    // the world file places the centre of the top-left pixel
    EXPECT_NEAR(w[4], left + mp / 2, 1e-6);
    EXPECT_NEAR(w[5], bottom + h * mp - mp / 2, 1e-6);
  }
  // names the page cannot write as an image write nothing and say so to the caller
  EXPECT_FALSE(page.saveImage(data->file("m.png"), false));
  EXPECT_FALSE(page.saveImage(data->file(".png"), false));
  EXPECT_FALSE(fileExists(data->file("m.png")));
  EXPECT_FALSE(fileExists(data->file(".png")));
  // a name that is all extension is still a JPEG file's name
  EXPECT_TRUE(page.saveImage(data->file(".jpg"), false));
  EXPECT_TRUE(fileExists(data->file(".jpg")));
  EXPECT_EQ(worldFile(data->file(".jgw")).size(), 6u);
}

// Without the projection resource a map package takes "gb.wkt" of the program folder; without
// either nothing is written, the caller is told and no scratch file is left.
TEST_F(ProjectPanelTest, AMapPackageWithoutTheProjectionResourceTakesTheProgramFoldersGbWkt) {
  TmapPage& page = *form->mapPage;
  page.vw->setscale(10000);
  page.redrawMap();
  struct Folders {
    std::string resources = os->resourcedir, program = os->fbasedir;
    ~Folders() {
      os->resourcedir = resources;
      os->fbasedir = program;
    }
  } kept;
  os->resourcedir = data->file("no resources/");
  os->fbasedir = data->file("program/");
  ASSERT_TRUE(forceDirectories(os->resourcedir));
  ASSERT_TRUE(forceDirectories(os->fbasedir));
  ASSERT_TRUE(writeFileAtomic(os->fbasedir + "gb.wkt", "PROJCS[\"beside the program\"]"));
  const std::string zip = data->file("beside.zip");
  ASSERT_TRUE(page.saveImage(zip, false));
  EXPECT_EQ(commandOutput("unzip -p '" + zip + "' beside.wkt"), "PROJCS[\"beside the program\"]");
  ASSERT_TRUE(deleteFile(os->fbasedir + "gb.wkt"));
  const std::string none = data->file("none.zip");
  EXPECT_FALSE(page.saveImage(none, false));
  EXPECT_FALSE(fileExists(none));
  for (const char* ext : {".jpg", ".jgw", ".wkt"}) EXPECT_FALSE(fileExists(os->getTempDir() + "none" + ext));
  // a package that cannot be written raises the zip writer's error to the caller
  ASSERT_TRUE(writeFileAtomic(os->fbasedir + "gb.wkt", "PROJCS[\"beside the program\"]"));
  EXPECT_THROW(page.saveImage(data->file("no such folder/p.zip"), false), EZipException);
  EXPECT_FALSE(fileExists(data->file("no such folder/p.zip")));
}

TEST_F(ProjectPanelTest, AMapPackageZipsTheImageItsWorldFileAndTheProjection) {
  TmapPage& page = *form->mapPage;
  page.vw->setscale(10000);
  page.redrawMap();
  std::string zip = data->file("pack.zip");
  ASSERT_TRUE(page.saveImage(zip, true));
  std::string listing = commandOutput("unzip -Z1 '" + zip + "'");
  EXPECT_EQ(listing, "pack.jpg\npack.jgw\npack.wkt\n");
  std::string wkt = commandOutput("unzip -p '" + zip + "' pack.wkt");
  EXPECT_NE(wkt.find("Transverse_Mercator"), std::string::npos);
  EXPECT_NE(wkt.find("0.9996012717"), std::string::npos);
  // word for word the program's projection resource
  std::string resource;
  ASSERT_TRUE(readFileBytes(os->resourcedir + "GBWKT.wkt", resource));
  EXPECT_EQ(wkt, resource);
  for (const char* ext : {".jpg", ".jgw", ".wkt"}) EXPECT_FALSE(fileExists(os->getTempDir() + "pack" + ext));
  if (!commandOutput("command -v gdalinfo").empty()) {
    // another reader finds the same pixel size and the view's corner as the origin
    std::string info = commandOutput("gdalinfo '/vsizip/" + zip + "/pack.jpg' 2>&1");
    double mp = page.vw->mp();
    std::ostringstream size;
    size.precision(15);
    EXPECT_NE(info.find("Pixel Size = ("), std::string::npos) << info;
    size_t at = info.find("Pixel Size = (");
    double px = std::stod(info.substr(at + 14));
    EXPECT_NEAR(px, mp, 1e-6);
    at = info.find("Origin = (");
    ASSERT_NE(at, std::string::npos);
    double ox = std::stod(info.substr(at + 10));
    EXPECT_NEAR(ox, page.vw->leftx(), 1e-3);
  }
}

TEST_F(ProjectPanelTest, ASaveImageThatWritesNothingSaysSoInsteadOfDone) {
  // the chooser gives a name of a type the page cannot write
  choices.push_back(data->file("documents/map.png"));
  boxes.clear();
  choose(5, 3);
  EXPECT_TRUE(boxSaid("not written"));
  EXPECT_FALSE(fileExists(data->file("documents/map.png")));
  // a good name is written without a message
  boxes.clear();
  choices.push_back(data->file("documents/map.bmp"));
  choose(6, 3);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fileExists(data->file("documents/map.bmp")));
  EXPECT_TRUE(fileExists(data->file("documents/map.bpw")));
}

// The program's own file chooser opens where the menu was clicked, for "Save project as" as
// for the image types (the desktop's dialog places itself).
TEST_F(ProjectPanelTest, TheOwnSaveChoosersOpenAtTheMenusClickPoint) {
  struct Case {
    intptr_t top, sub;
  } cases[] = {{4, 0}, {5, 3}, {6, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    const TPoint at = ownChooserOpenedBy([&] {
      if (c.sub) choose(c.top, c.sub);
      else panel().menu->forceclick(c.top);
    });
    ASSERT_NE(at.y, -1) << "no chooser opened";
    EXPECT_EQ(at.y, panel().menu->screeny());
    EXPECT_LE(at.x, panel().menu->screenx());
  }
  EXPECT_EQ(form->project->fname, "");
}

TEST_F(ProjectPanelTest, AVersion2ProjectIsImportedAndSavedUnderTheChosenName) {
  const std::string old = data->file("documents/old.silvanta");
  ASSERT_TRUE(writeFileAtomic(old, "[view]\r\n"));
  const std::string target = data->file("documents/imported.silvantadb");
  choices.push_back(old);
  choices.push_back(target);
  int changes = 0;
  panel().onChangeProject = [&](TObject*) { ++changes; };
  choose(2, 22);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  std::string error;
  EXPECT_TRUE(Tsilvanta::checkProjectFile(target, true, error)) << error;
  EXPECT_EQ(form->filename(), target);
  EXPECT_EQ(form->project->fname, target);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(item(3).isEnabled());
  TStringList& group = recent->getGroup("silvantadb");
  EXPECT_GE(group.indexOf(target), 0);
  for (int i = 0; i < group.count(); ++i) EXPECT_NE(group[i], importedProjectFile());

  // a chosen file that is not there is refused and nothing changes
  const std::string bad = data->file("documents/bad.silvanta");
  boxes.clear();
  choices.push_back(bad);
  choose(2, 22);
  EXPECT_FALSE(boxes.empty());
  EXPECT_EQ(form->project->fname, target);
}

TEST_F(ProjectPanelTest, ProjectsBuiltFromPolygonFilesTakeTheWorkingCopyAndOpenUnnamed) {
  const std::string mine = savedProject("mine.silvantadb");
  const std::string source = data->file("documents/woods.dra");
  {
    TgobArray g;
    for (const char* c : {"SPECIES", "CMPT"}) g.getColumns().Add(ftString, c);
    for (int k = 0; k < 3; ++k) {
      int i = g.add(6, square(300000 + 100 * k, 700000, 80));
      g.getItem(i)->setcol(0, "SS");
      g.getItem(i)->setcol(1, std::to_string(k + 1));
    }
    g.addPoint(300000, 700000);   // not woodland
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  int& loaded = countLoads();
  struct Case {
    intptr_t sub;
    int projectType;
  } cases[] = {{12, 1}, {14, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    const int before = loaded;
    choices.push_back(source);
    std::string dialogKind;
    answerModal([&](TForm* f) {
      auto* d = dynamic_cast<TstaticDlg*>(f);
      dialogKind = !d ? "none" : d->istemporal ? "temporal" : "static";
    }, TModalResult::mrOk);
    choose(1, c.sub);
    waitFor([&] { return loaded > before; }, 10000);
    EXPECT_EQ(dialogKind, c.sub == 14 ? "temporal" : "static");
    ASSERT_EQ(loaded, before + 1);
    EXPECT_EQ(form->project->projectType(), c.projectType);
    EXPECT_EQ(woodlandCount(), 3);
    EXPECT_EQ(form->project->fname, "");
    EXPECT_EQ(form->status(), "not saved");
    EXPECT_FALSE(item(3).isEnabled());
    EXPECT_TRUE(form->mapPage->arc->fvisible);
  }
  // the temporal build took the species column the dialog mapped
  EXPECT_EQ(column("SELECT `events` FROM `woodland` ORDER BY ROWID"),
            (std::vector<std::string>{"1900=SS,8,100", "1900=SS,8,100", "1900=SS,8,100"}));
  std::string why;
  EXPECT_TRUE(Tsilvanta::checkProjectFile(mine, true, why)) << why;
  EXPECT_FALSE(boxSaid("import failed"));
}

TEST_F(ProjectPanelTest, BuildsThatFailSayImportFailedAndKeepTheOpenProject) {
  const std::string mine = savedProject("mine.silvantadb");
  const double scale = form->project->gaz->scale();
  const std::string junk = data->file("documents/junk.dra");
  ASSERT_TRUE(writeFileAtomic(junk, "these bytes are no drawing file"));
  int& loaded = countLoads();
  choices.push_back(junk);
  answerModal(nullptr, TModalResult::mrOk);
  choose(1, 12);
  EXPECT_TRUE(boxSaid("import failed"));

  // the management system's files with the restock coupes gone
  boxes.clear();
  ManagementFiles files = managementFiles();
  ASSERT_TRUE(deleteFile(files.restock));
  answerModal([&](TForm* f) { fill(f, files); }, TModalResult::mrOk);
  choose(1, 10);
  EXPECT_TRUE(boxSaid("import failed"));

  // each of the four present but unreadable: the build fails and names the file
  const int woods = woodlandCount();
  const int rows = form->project->db->GetRowCount("woodland");
  for (int k = 0; k < 4; ++k) {
    ManagementFiles f = managementFiles();
    std::string* bad[] = {&f.components, &f.compartments, &f.management, &f.restock};
    ASSERT_TRUE(writeFileAtomic(*bad[k], "these bytes are no table and no shape file"));
    boxes.clear();
    answerModal([&](TForm* d) { fill(d, f); }, TModalResult::mrOk);
    choose(1, 10);
    EXPECT_TRUE(boxSaid("import failed")) << k;
    EXPECT_TRUE(boxSaid(*bad[k])) << k;
  }

  waitFor([] { return false; }, 300);   // no deferred load may follow
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(form->project->fname, mine);
  EXPECT_EQ(form->project->gaz->scale(), scale);
  EXPECT_EQ(woodlandCount(), woods);
  EXPECT_EQ(form->project->db->GetRowCount("woodland"), rows);
  EXPECT_TRUE(item(3).isEnabled());
  // the arc stays hidden and the map blank until the map is next drawn
  EXPECT_FALSE(form->mapPage->arc->fvisible);
}

TEST_F(ProjectPanelTest, AProjectFromManagementFilesRefreshesItsWoodlandFromThem) {
  const ManagementFiles files = managementFiles();
  int& loaded = countLoads();
  answerModal([&](TForm* f) { fill(f, files); }, TModalResult::mrOk);
  choose(1, 10);
  waitFor([&] { return loaded > 0; }, 10000);
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(form->project->projectType(), 3);
  EXPECT_TRUE(item(8).isEnabled());
  const int built = woodlandCount();
  EXPECT_EQ(built, 4);   // two sub-compartments, the felling coupe and the restock coupe

  // a project that names its sub-compartments under the older key still finds them
  TliteDB& db = *form->project->db;
  r_settings::settings().writestring(db, "woodland", "subcomparments", files.compartments);
  r_settings::settings().writestring(db, "woodland", "subcompartments", "");
  db.RawExecSQL("DELETE FROM `woodland`");
  form->project->woodland->load(&db);
  ASSERT_EQ(woodlandCount(), 0);
  std::string preset;
  answerModal([&](TForm* f) {
    if (auto* d = dynamic_cast<TforesterWebDlg*>(f)) preset = d->compartmentsShp;
  }, TModalResult::mrOk);
  panel().menu->forceclick(8);
  EXPECT_EQ(preset, files.compartments);
  EXPECT_EQ(woodlandCount(), built);
  EXPECT_EQ(db.GetRowCount("woodland"), built);

  // the polygon the shape editor holds selected, the compartment the compartment panel shows
  // and the one open in its editor go with the woodland the refresh replaces
  TeditMode& em = *form->mapPage->s3e->editTool->em;
  TcompartmentPanel& cp = *form->mapPage->compartmentpanel;
  em.setGob(form->project->woodland->getComp(0)->gob);
  cp.setIndex(0);
  cp.setSel(0);
  ASSERT_NE(em.fgob, nullptr);
  ASSERT_NE(cp.c, nullptr);
  ASSERT_NE(cp.fc, nullptr);
  answerModal(nullptr, TModalResult::mrOk);
  panel().menu->forceclick(8);
  EXPECT_EQ(em.fgob, nullptr);
  EXPECT_EQ(cp.c, nullptr);
  EXPECT_EQ(cp.fc, nullptr);
  EXPECT_EQ(woodlandCount(), built);
  settleDelayed();

  // a source file gone: the woodland stays and the user is told
  ASSERT_TRUE(deleteFile(files.restock));
  boxes.clear();
  answerModal([&](TForm* f) { fill(f, files); }, TModalResult::mrOk);
  panel().menu->forceclick(8);
  EXPECT_FALSE(boxes.empty());
  EXPECT_EQ(woodlandCount(), built);

  // any other project has nothing to refresh from
  choose(1, 11);
  waitFor([&] { return loaded == 2; }, 10000);
  ASSERT_EQ(loaded, 2);
  EXPECT_NE(form->project->projectType(), 3);
  EXPECT_FALSE(item(8).isEnabled());
}

// While a file is loaded nothing of the page may show or point into the project as it was:
// the arc is hidden, the map blank, no compartment held; the base map's change callback is
// held back (its panel would draw the half-loaded project) and bound again afterwards, also
// for loads that make a blank project inside, and when the file will not open.
TEST_F(ProjectPanelTest, ALoadHidesTheOldProjectAndHoldsBackTheBaseMapsChangeUntilItEnds) {
  const std::string mine = savedProject("mine.silvantadb");
  const std::string junk = data->file("documents/junk.silvantadb");
  ASSERT_TRUE(writeFileAtomic(junk, "no database in here"));
  TmapPage& page = *form->mapPage;
  struct Case {
    std::string name;
    bool opens;
  } cases[] = {{"", true}, {"events", true}, {mine, true}, {junk, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Twoodland& woods = *form->project->woodland.get();
    woods.add("a", square(299000, 699000, 100));
    page.compartmentpanel->setIndex(woods.fg->getcount() - 1);
    ASSERT_NE(page.compartmentpanel->c, nullptr);
    page.doNavigate(page.navPanel.get());
    ASSERT_TRUE(page.arc->fvisible);

    TbaseMap4& layers = *form->project->baseMap.get();
    int changes = 0;
    layers.onChange = [&](TObject*) { ++changes; };
    bool arcShown = true, compartmentHeld = true;
    auto previous = panel().onChangeProject;
    panel().onChangeProject = [&, previous](TObject* s) {
      arcShown = page.arc->fvisible;
      compartmentHeld = page.compartmentpanel->findex >= 0 || page.compartmentpanel->c != nullptr;
      if (previous) previous(s);
    };
    EXPECT_EQ(panel().loadProject(c.name), c.opens);
    panel().onChangeProject = previous;
    EXPECT_FALSE(arcShown) << "the arc of the old project showed during the load";
    EXPECT_FALSE(compartmentHeld) << "the compartment panel held a compartment of the old woodland";
    EXPECT_EQ(changes, 0) << "the base map told of its change while half loaded";
    // the callback is bound again: a later change of the base map is heard
    layers.load(*form->project->db);
    EXPECT_EQ(changes, 1);
    // the project now open is drawn with its arc
    EXPECT_TRUE(page.arc->fvisible);
    layers.onChange = nullptr;
  }
  EXPECT_EQ(form->project->fname, mine);
}


namespace {
// the number of a process that has ended
pid_t endedProcess() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}
}  // namespace

// A run killed after work that reached only the working copy: the next start recovers it and
// the caption says "not saved" beside the project's name until it is saved; a run killed with
// nothing unsaved says nothing of the kind.
TEST_F(ProjectPanelTest, AfterAKilledRunTheStatusSaysNotSavedWhileTheRecoveredWorkIsNotInTheFile) {
  auto woods = [&]() -> Twoodland& { return *form->project->woodland.get(); };
  woods().add("Whin Bank", square(300000, 700000, 100));
  const std::string mine = savedProject("mine.silvantadb");
  auto killAndStart = [&] {
    const std::string mark = form->project->tempFile + ".running";
    ASSERT_TRUE(form->FormClose());
    form.reset();
    // the mark a run leaves while its project is open, of a process that is gone
    ASSERT_TRUE(writeFileAtomic(mark, std::to_string(endedProcess())));
    boxes.clear();
    openWindow();
    EXPECT_EQ(boxes, std::vector<std::string>{Tsilvanta::recoveredMessage});
    EXPECT_EQ(form->filename(), mine);
  };
  woods().add("Long Acre", square(300200, 700000, 100));
  ASSERT_TRUE(form->project->writeWorkingCopy());
  killAndStart();
  EXPECT_EQ(woods().getCount(), 2);
  EXPECT_EQ(form->status(), "not saved");
  // a full redraw of the map shows the name again, and the status with it
  form->mapPage->doNavigate(form->mapPage->navPanel.get());
  EXPECT_EQ(form->status(), "not saved");
  // F1 saves into the project's file
  Application.postMessage(form.get(), WM_KEYUP, VK_F1, 0);
  Application.processMessages();
  EXPECT_EQ(form->status(), "");
  {
    TliteDB d;
    d.setfile(mine);
    EXPECT_EQ(d.GetRowCount("woodland"), 2);
  }
  killAndStart();
  EXPECT_EQ(form->status(), "");
}

// A program quit with work it had not saved keeps that work in the working copy: the next start
// shows the project's name with "(not saved)" in the title until it is saved; quit after a save,
// the next start says nothing of the kind.
TEST_F(ProjectPanelTest, AfterAQuitWithUnsavedWorkTheTitleStillSaysNotSaved) {
  auto woods = [&]() -> Twoodland& { return *form->project->woodland.get(); };
  woods().add("Whin Bank", square(300000, 700000, 100));
  const std::string mine = savedProject("mine.silvantadb");
  auto quitAndStart = [&] {
    ASSERT_TRUE(form->FormClose());
    form.reset();
    boxes.clear();
    openWindow();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->filename(), mine);
  };
  woods().add("Long Acre", square(300200, 700000, 100));
  quitAndStart();
  EXPECT_EQ(woods().getCount(), 2);
  EXPECT_EQ(form->status(), "not saved");
  form->mapPage->doNavigate(form->mapPage->navPanel.get());
  EXPECT_EQ(form->status(), "not saved");
  Application.postMessage(form.get(), WM_KEYUP, VK_F1, 0);
  Application.processMessages();
  EXPECT_EQ(form->status(), "");
  quitAndStart();
  EXPECT_EQ(woods().getCount(), 2);
  EXPECT_EQ(form->status(), "");
}

namespace {
// the point of a row of a combo box's open list, on the screen
TPoint listRow(TcomboBox& c, int row) {
  return c.dropWindow()->clientToScreen(TPoint{10, 1 + (row - c.topIndex()) * c.itemHeight + c.itemHeight / 2});
}
int rowOf(TcomboBox& c, const std::string& caption) { return c.items().indexOf(caption); }
void key(int vk) {
  Application.simulateKey(WM_KEYDOWN, vk);
  Application.simulateKey(WM_KEYUP, vk);
}
}  // namespace

// The field mapping of both polygon builds is chosen in the dialog's lists, by the pointer and
// by the keys, and the built compartments carry the mapped names, planting years and species.
TEST_F(ProjectPanelTest, TheFieldMappingDialogsListsArePickedByPointerAndKeys) {
  const std::string source = data->file("documents/plain.dra");
  {
    // field names that the dialog's guesses do not know
    TgobArray g;
    for (const char* c : {"NAAM", "BOOM", "JAAR"}) g.getColumns().Add(ftString, c);
    const char* rows[][3] = {{"Whin Bank", "SS", "1984"}, {"Long Acre", "DF", "2001"}};
    for (int k = 0; k < 2; ++k) {
      int i = g.add(6, square(300000 + 200 * k, 700000, 80));
      for (int c = 0; c < 3; ++c) g.getItem(i)->setcol(c, rows[k][c]);
    }
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  int& loaded = countLoads();
  for (intptr_t sub : {14, 12}) {
    SCOPED_TRACE(sub);
    const bool temporal = sub == 14;
    const int before = loaded;
    choices.push_back(source);
    std::vector<std::string> chosen;
    bool listsOpened = true;
    // a step of input to the dialog's modal loop; the steps after a list opens run inside the
    // list's own loop
    auto later = [](int ms, std::function<void()> f) { os->delay(static_cast<uint32_t>(ms), [f](TObject*) { f(); }); };
    auto pick = [&](TstaticDlg& d, int index, const std::string& field, bool byKeys) {
      TcomboBox& c = *d.cb[static_cast<size_t>(index)];
      ASSERT_EQ(c.itemIndex(), 0) << "a guess was made for " << index;
      later(80, [&c, &listsOpened, field, byKeys] {
        if (!c.dropWindow()) {
          listsOpened = false;
          return;
        }
        // the button that opened the list comes up over the box, as a hand lets go of it
        Application.simulateMouse(WM_LBUTTONUP, c.clientToScreen(TPoint{8, c.height() / 2}));
        // the window system gives the list the pointer only when the dialog's modal loop lets it
        if (Application.inputBlocked(c.dropWindow())) {
          listsOpened = false;
          key(VK_ESCAPE);
          return;
        }
        const int row = rowOf(c, field);
        if (byKeys) {
          for (int k = 0; k < row; ++k) key(VK_DOWN);
          key(VK_RETURN);
        } else {
          const TPoint p = listRow(c, row);
          Application.simulateMouse(WM_MOUSEMOVE, p);
          Application.simulateMouse(WM_LBUTTONDOWN, p);
          Application.simulateMouse(WM_LBUTTONUP, p);
        }
      });
      click(&c, 8, c.height() / 2);
      chosen.push_back(d.fieldOf(index));
    };
    // the dialog comes up after the file is read, which takes its time on a busy machine: the
    // steps wait for it (a step that found no dialog would leave it waiting for ever)
    std::function<void(int)> whenUp = [&](int tries) {
      later(20, [&, tries] {
        auto* d = dynamic_cast<TstaticDlg*>(Application.modalForm());
        if (!d) {
          if (tries > 0) whenUp(tries - 1);
          return;
        }
        pick(*d, 21, "NAAM", false);
        pick(*d, 2, "BOOM", true);
        if (temporal) pick(*d, 16, "JAAR", false);
        click(d->okbut.get());
      });
    };
    whenUp(500);
    choose(1, sub);
    waitFor([&] { return loaded > before; }, 10000);
    EXPECT_TRUE(listsOpened);
    const std::vector<std::string> mapped = temporal ? std::vector<std::string>{"NAAM", "BOOM", "JAAR"}
                                                     : std::vector<std::string>{"NAAM", "BOOM"};
    EXPECT_EQ(chosen, mapped);
    ASSERT_EQ(loaded, before + 1);
    // the working copy as a connection of its own reads it
    TliteDB d;
    d.setfile(form->project->tempFile);
    const std::string column = temporal ? "`events`" : "`species1`";
    std::vector<std::string> got;
    TSQLiteStmt st = d.start("SELECT `qv_id`, " + column + " FROM `woodland` ORDER BY `qv_id`");
    while (st && d.getnext(st)) got.push_back(d.getstr(st, 0) + "|" + d.getstr(st, 1));
    d.finish(st);
    if (temporal) {
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].substr(0, got[0].find(',')), "Long Acre|2001=DF");
      EXPECT_EQ(got[1].substr(0, got[1].find(',')), "Whin Bank|1984=SS");
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{"Long Acre|DF", "Whin Bank|SS"}));
    }
  }
}

// The two build dialogs hold no control that gives Enter a meaning of its own: Enter is OK
// (for the management files only once all four are chosen) and Esc is Cancel.
TEST_F(ProjectPanelTest, TheBuildDialogsTakeEnterAsOkAndEscAsCancel) {
  const std::string source = data->file("documents/woods.dra");
  {
    TgobArray g;
    g.getColumns().Add(ftString, "SPECIES");
    for (int k = 0; k < 2; ++k) g.getItem(g.add(6, square(300000 + 100 * k, 700000, 80)))->setcol(0, "SS");
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  const ManagementFiles files = managementFiles();
  int& loaded = countLoads();
  // once the dialog runs: prepare gives the control to focus, then the key goes there
  TModalResult answered = TModalResult::mrNone;
  auto press = [&answered](std::function<TWinControl*(TForm*)> prepare, int vk) {
    answered = TModalResult::mrNone;
    answerModal([prepare = std::move(prepare), vk, &answered](TForm* m) {
      TWinControl* target = prepare(m);
      os->delay(20, [m, target, vk, &answered, life = m->lifeline()](TObject*) {
        if (life->freed) return;
        if (target) target->setFocus();
        key(vk);
        answered = m->modalResult;
        // a key the dialog did not take leaves it open: end it so the test goes on
        if (m->modalResult == TModalResult::mrNone) m->modalResult = TModalResult::mrAbort;
      });
    }, TModalResult::mrNone);
  };
  auto fieldDialog = [](TForm* m) -> TWinControl* {
    auto* d = dynamic_cast<TstaticDlg*>(m);
    return d ? d->heightEdit.get() : nullptr;
  };
  auto filesDialog = [&files](bool all) {
    return [&files, all](TForm* m) -> TWinControl* {
      auto* d = dynamic_cast<TforesterWebDlg*>(m);
      if (!d) return nullptr;
      if (all) fill(m, files);
      return d->but1.get();
    };
  };
  choices.push_back(source);
  press(fieldDialog, VK_ESCAPE);
  choose(1, 12);
  EXPECT_EQ(answered, TModalResult::mrCancel) << "Esc cancels the field mapping";
  choices.push_back(source);
  press(fieldDialog, VK_RETURN);
  choose(1, 12);
  EXPECT_EQ(answered, TModalResult::mrOk) << "Enter builds from the field mapping";
  waitFor([&] { return loaded > 0; }, 10000);
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(woodlandCount(), 2);

  press(filesDialog(false), VK_RETURN);
  choose(1, 10);
  EXPECT_EQ(answered, TModalResult::mrNone) << "Enter does nothing before the four files are chosen";
  press(filesDialog(true), VK_ESCAPE);
  choose(1, 10);
  EXPECT_EQ(answered, TModalResult::mrCancel) << "Esc cancels the management files";
  press(filesDialog(true), VK_RETURN);
  choose(1, 10);
  EXPECT_EQ(answered, TModalResult::mrOk) << "Enter builds from the management files";
  waitFor([&] { return loaded > 1; }, 10000);
  ASSERT_EQ(loaded, 2);
  EXPECT_EQ(form->project->projectType(), 3);
  EXPECT_EQ(woodlandCount(), 4);
}

// GeoPackages, which the readers take, are offered by the choosers of the compartment import
// and of the feature layers, and a chosen one is read.
TEST_F(ProjectPanelTest, GeoPackagesAreOfferedWhereverTheirPolygonsAndFeaturesAreRead) {
  if (!havePython()) GTEST_SKIP() << "python3 with GDAL is needed to write a GeoPackage";
  const std::string gpkg = data->file("documents/woods.gpkg");
  const std::vector<std::string> made = pythonLines(R"(import sys
from osgeo import ogr, osr
ds = ogr.GetDriverByName('GPKG').CreateDataSource(sys.argv[1])
srs = osr.SpatialReference(); srs.ImportFromEPSG(27700)
l = ds.CreateLayer('woods', srs, ogr.wkbPolygon)
l.CreateField(ogr.FieldDefn('NAAM', ogr.OFTString))
for i, n in enumerate(['Whin Bank', 'Long Acre']):
    f = ogr.Feature(l.GetLayerDefn()); f.SetField('NAAM', n); x = 300000 + 200 * i
    f.SetGeometry(ogr.CreateGeometryFromWkt('POLYGON((%d 700000,%d 700000,%d 700080,%d 700080,%d 700000))' % (x, x + 80, x + 80, x, x)))
    l.CreateFeature(f)
ds = None
print('made')
)", {gpkg});
  ASSERT_EQ(made, std::vector<std::string>{"made"});
  auto offersGpkg = [](const TfileDialogRequest& r) {
    return std::any_of(r.filters.begin(), r.filters.end(), [](const auto& f) { return f.second == "gpkg"; });
  };
  int& loaded = countLoads();
  for (intptr_t sub : {12, 14}) {
    SCOPED_TRACE(sub);
    const int before = loaded;
    requests.clear();
    choices.push_back(gpkg);
    answerModal(nullptr, TModalResult::mrOk);
    choose(1, sub);
    waitFor([&] { return loaded > before; }, 10000);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(offersGpkg(requests[0]));
    ASSERT_EQ(loaded, before + 1);
    TliteDB d;
    d.setfile(form->project->tempFile);
    EXPECT_EQ(d.GetRowCount("woodland"), 2);
  }

  form->mapPage->side->open(4);
  Application.processMessages();
  ASSERT_NE(form->mapPage->featurePanel, nullptr);
  TfeaturePanel& features = *form->mapPage->featurePanel;
  Tsidemenuitem& add = *features.menu->find(1);
  if (add.onPopulate) add.onPopulate(&add);
  TmenuItem3* entry = nullptr;
  for (int i = 0; i < add.menu->count() && !entry; ++i) {
    TmenuItem3* mi = add.menu->getMi(i);
    if (mi->id == featureDeerFence) entry = mi;
  }
  ASSERT_NE(entry, nullptr);
  entry->topid = add.id;
  requests.clear();
  choices.push_back(gpkg);
  features.menu->doClick(entry);
  waitFor([&] { return !requests.empty(); });
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(offersGpkg(requests[0]));
  TfeatureLayers& layers = *form->project->features;
  ASSERT_GE(layers.getCount(), 1);
  ASSERT_NE(layers.getitem(0)->g(), nullptr);
  EXPECT_EQ(layers.getitem(0)->g()->getcount(), 2);
}

// The "Forester Web" dialog offers GeoPackages for its three polygon files, each chosen by a
// click on its button, and the project is built from them as from shapefiles.
TEST_F(ProjectPanelTest, TheManagementFilesDialogTakesGeoPackages) {
  if (!havePython()) GTEST_SKIP() << "python3 with GDAL is needed to write a GeoPackage";
  const std::string components = managementFiles().components;
  const std::vector<std::string> made = pythonLines(R"(import sys
from osgeo import ogr, osr
srs = osr.SpatialReference(); srs.ImportFromEPSG(27700)
def square(x, y, s):
    return ogr.CreateGeometryFromWkt('POLYGON((%f %f,%f %f,%f %f,%f %f,%f %f))' % (x, y, x + s, y, x + s, y + s, x, y + s, x, y))
def layer(path, fields, rows):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    l = ds.CreateLayer('polygons', srs, ogr.wkbPolygon)
    for name in fields: l.CreateField(ogr.FieldDefn(name, ogr.OFTString))
    for geometry, values in rows:
        f = ogr.Feature(l.GetLayerDefn())
        for name, value in zip(fields, values): f.SetField(name, value)
        f.SetGeometry(geometry); l.CreateFeature(f)
    ds = None
x, y = 300000, 700000
layer(sys.argv[1], ['cpmt', 'scpt', 'fw_guid'], [(square(x, y, 100), ['1', 'a', 'g1']), (square(x + 200, y, 100), ['2', '', 'g2'])])
layer(sys.argv[2], ['felling_ye', 'mc_ref', 'management'], [(square(x - 10, y - 10, 120), ['2030', 'C0001', '3'])])
layer(sys.argv[3], ['coupe_ref', 'plant_year', 'area_open'], [(square(x, y, 50), ['C0001x', '2032', '50'])])
print('made')
)", {data->file("documents/sc.gpkg"), data->file("documents/mc.gpkg"), data->file("documents/rc.gpkg")});
  ASSERT_EQ(made, std::vector<std::string>{"made"});
  int& loaded = countLoads();
  requests.clear();
  const std::vector<std::string> files = {components, data->file("documents/sc.gpkg"), data->file("documents/mc.gpkg"),
                                          data->file("documents/rc.gpkg")};
  for (const std::string& f : files) choices.push_back(f);
  answerModal([&](TForm* f) {
    auto* dlg = dynamic_cast<TforesterWebDlg*>(f);
    ASSERT_NE(dlg, nullptr);
    for (TopenFileButton* b : {dlg->but1.get(), dlg->but2.get(), dlg->but3.get(), dlg->but4.get()}) {
      // with no recent file of its kind a click browses at once: the file chosen for one
      // button would otherwise be offered in a menu by the next
      for (const std::string& chosen : files) recent->remove("project", chosen);
      click(b);
    }
  }, TModalResult::mrOk);
  choose(1, 10);
  waitFor([&] { return loaded > 0; }, 10000);
  ASSERT_EQ(requests.size(), 4u);
  for (size_t k = 1; k < 4; ++k)
    EXPECT_TRUE(std::any_of(requests[k].filters.begin(), requests[k].filters.end(),
                            [](const auto& f) { return f.second == "gpkg"; }))
        << "button " << k + 1;
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(form->project->projectType(), 3);
  // the built project, read on its own: the same woodland as from the shapefiles
  TliteDB d;
  d.setfile(form->project->tempFile);
  std::vector<std::string> rows;
  TSQLiteStmt s = d.start("SELECT `qv_id`, `events` FROM `woodland` ORDER BY ROWID");
  while (s && d.getnext(s)) rows.push_back(d.getstr(s, 0) + "|" + d.getstr(s, 1));
  d.finish(s);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "1a|1990=SS,14,60 2030=CLEAR,0,100");
  EXPECT_EQ(rows[1], "2|2001=DF,12,100");
  EXPECT_EQ(r_settings::settings().readString(d, "woodland", "subcompartments", ""), data->file("documents/sc.gpkg"));
}

// Species columns that hold names instead of codes: the names become the codes the woodland
// draws by, and a name that means no species is reported with the compartments it touches.
TEST_F(ProjectPanelTest, ImportedSpeciesNamesBecomeCodesAndUnknownOnesAreReported) {
  const std::string source = data->file("documents/named.shp");
  {
    TgobArray g;
    for (const char* c : {"name", "species", "pyear"}) g.getColumns().Add(ftString, c);
    const char* rows[][3] = {{"Whin Bank", "Sitka spruce", "1968"},
                             {"Long Acre", "PINUS SYLVESTRIS", "1990"},
                             {"Far Side", "Monkey puzzle", "2001"},
                             {"Top End", "dF", "2005"}};
    for (int k = 0; k < 4; ++k) {
      int i = g.add(6, square(300000 + 200 * k, 700000, 80));
      for (int c = 0; c < 3; ++c) g.getItem(i)->setcol(c, rows[k][c]);
    }
    ASSERT_TRUE(SaveVectorFile(g, source));
  }
  // the woodland and compartment panels made, as a user who looked at them has them
  form->mapPage->side->open(2);
  form->mapPage->side->open(1);
  int& loaded = countLoads();
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    const int before = loaded;
    boxes.clear();
    choices.push_back(source);
    answerModal([&](TForm* f) {
      auto* d = dynamic_cast<TstaticDlg*>(f);
      if (!d || !named) return;
      // the compartment mapped to the name column, as the file's table spells it
      TcomboBox& c = *d->cb[21];
      auto isName = [](std::string f) {
        for (auto& ch : f) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return f == "NAME";
      };
      for (int k = 0; k < c.count(); ++k)
        if (isName(c.items()[k])) c.setIndex(k);
      ASSERT_TRUE(isName(d->fieldOf(21)));
    }, TModalResult::mrOk);
    choose(1, 14);
    waitFor([&] { return loaded > before; }, 10000);
    ASSERT_EQ(loaded, before + 1);
    EXPECT_EQ(woodlandCount(), 4);
    std::vector<std::string> events = column("SELECT `events` FROM `woodland` ORDER BY `start`");
    EXPECT_EQ(events, (std::vector<std::string>{"1900=OPEN", "1968=SS,8,100", "1990=SP,8,100", "2005=DF,8,100"}));
    EXPECT_TRUE(boxSaid("Monkey puzzle")) << (boxes.empty() ? "" : boxes.back());
    if (named) {
      EXPECT_TRUE(boxSaid("Far Side")) << (boxes.empty() ? "" : boxes.back());
    }
    EXPECT_FALSE(boxSaid("import failed"));
  }
}

// A load of a built project that breaks off while the window takes the new project in says
// so, takes the wait window down and leaves an empty project bound in the window.
TEST_F(ProjectPanelTest, ALoadThatBreaksOffSaysSoAndLeavesAnEmptyProjectBound) {
  const std::string source = data->file("documents/woods.dra");
  {
    TgobArray g;
    g.getColumns().Add(ftString, "SPECIES");
    g.getItem(g.add(6, square(300000, 700000, 80)))->setcol(0, "SS");
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  int binds = 0;
  auto previous = panel().onChangeProject;
  panel().onChangeProject = [&, previous](TObject* s) {
    if (++binds == 1) throw std::runtime_error("the woodland would not bind");
    previous(s);
  };
  choices.push_back(source);
  answerModal(nullptr, TModalResult::mrOk);
  choose(1, 14);
  waitFor([&] { return binds >= 2; }, 10000);
  ASSERT_EQ(binds, 2);
  EXPECT_TRUE(boxSaid("could not be loaded")) << (boxes.empty() ? "" : boxes.back());
  EXPECT_TRUE(boxSaid("the woodland would not bind"));
  EXPECT_EQ(shownWaitWindow(), nullptr);
  EXPECT_EQ(form->project->fname, "");
  EXPECT_EQ(woodlandCount(), 0);
  // the panels are bound to the project that is open
  auto* woods = form->project->woodland.get();
  EXPECT_EQ(form->mapPage->s3e->fg, woods ? woods->fg : nullptr);
  EXPECT_EQ(form->mapPage->landscapeMap->woodland, woods);
}

// The click on OK that closes the field dialog ends there: with the dialog's OK over the map
// and the tape measure chosen, the map starts no tape line and sees neither half of the click.
TEST_F(ProjectPanelTest, TheClickThatClosesTheFieldDialogReachesNothingBeneathIt) {
  const std::string source = data->file("documents/woods.dra");
  {
    TgobArray g;
    g.getColumns().Add(ftString, "SPECIES");
    g.getItem(g.add(6, square(300000, 700000, 80)))->setcol(0, "SS");
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  form->project->setTool(toolTape);
  TviewPanel2& map = *form->mapPage->vp2;
  std::vector<int32_t> events;
  auto previous = map.onEvent;
  map.onEvent = [&, previous](Tview* s) {
    events.push_back(map.eventType);
    if (previous) previous(s);
  };
  int& loaded = countLoads();
  bool clicked = false;
  choices.push_back(source);
  std::function<void(int)> clickOk = [&](int tries) {
    os->delay(20, [&, tries](TObject*) {
      auto* d = dynamic_cast<TstaticDlg*>(Application.modalForm());
      if (!d) {
        if (tries > 0) clickOk(tries - 1);
        return;
      }
      // the dialog moved so that its OK lies over the middle of the map
      TPoint mid = map.clientToScreen(TPoint{map.width() / 2, map.height() / 2});
      TPoint ok = d->okbut->clientToScreen(TPoint{d->okbut->width() / 2, d->okbut->height() / 2});
      d->setBounds(d->left() + mid.x - ok.x, d->top() + mid.y - ok.y, d->width(), d->height());
      Application.processMessages();
      ASSERT_EQ(Application.controlAtPos(mid), d->okbut.get());
      events.clear();
      Application.simulateMouse(WM_MOUSEMOVE, mid);
      Application.simulateMouse(WM_LBUTTONDOWN, mid);
      Application.simulateMouse(WM_LBUTTONUP, mid);
      // a new user's double click: its second press comes once the dialog is gone
      os->delay(1, [&, mid](TObject*) {
        Application.simulateMouse(WM_LBUTTONDOWN, mid);
        Application.simulateMouse(WM_LBUTTONDBLCLK, mid);
        Application.simulateMouse(WM_LBUTTONUP, mid);
        clicked = true;
      });
    });
  };
  clickOk(3000);
  choose(1, 14);
  waitFor([&] { return loaded > 0 && clicked; }, 10000);
  ASSERT_TRUE(clicked);
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(woodlandCount(), 1);
  waitFor([] { return false; }, 100);
  EXPECT_EQ(form->project->getTool(), toolTape);
  EXPECT_TRUE(form->mapPage->s3e->tapeTool->xy.empty());
  EXPECT_EQ(std::count(events.begin(), events.end(), mvLeftDown), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), mvLeftUp), 0);
  map.onEvent = previous;
}
