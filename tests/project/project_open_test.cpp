// The open project on its working copy: blank starts, opening files, switching, saving, and
// the user's file surviving a save stopped at any moment.
#include "basemap/r_baseMap4.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_create.h"
#include "project/s3_project_dlg.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_list.h"
#include "project/s3_project_layers.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "storage/r_dbase.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_shp.h"
#include "services/r_Data.h"
#include "held_process.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class ProjectOpenTest : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 1;
    };
    forceTempFile.clear();
    // The tree manager and the recent-files store make their tables once, in the settings
    // and recent-files databases of their first use: kept from an earlier test they would
    // read a settings file without colours and write a recent-files file that is gone.
    treeMan.reset();
    recent2.reset();
    // a configuration folder and program settings of each test's own
    ASSERT_TRUE(forceDirectories(data->path() + "config"));
    os->setconfig(data->path() + "config/");
    r_settings::settings().db->setfile(os->fconfig + "program.db");
    r_settings::settings().init(*r_settings::settings().db);
  }
  void TearDown() override {
    onMessageBox = nullptr;
    Tsilvanta::saveStepHook = nullptr;
    treeMan.reset();
    recent2.reset();
    WithServices::TearDown();
  }
  std::string working() const { return os->fconfig + Tsilvanta::workingCopyName; }
  std::string file(const std::string& name) const { return data->file(name); }

  // every table's rows as text, read straight through SQLite on a connection of our own
  static std::vector<std::string> dump(const std::string& path) {
    TliteDB d;
    d.setfile(path);
    std::vector<std::string> out;
    std::vector<std::string> tables;
    TSQLiteStmt s = d.start("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (s && d.getnext(s)) tables.push_back(d.getstr(s, 0));
    d.finish(s);
    for (const auto& t : tables) {
      TSQLiteStmt r = d.start("SELECT * FROM " + quoteName(t) + " ORDER BY ROWID");
      while (r && d.getnext(r)) {
        std::string line = t + ":";
        for (int c = 0; c < d.ColumnCount(r); ++c) line += "|" + d.getstr(r, c);
        out.push_back(line);
      }
      d.finish(r);
    }
    return out;
  }
  static std::string setting(const std::string& path, const std::string& group, const std::string& key) {
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(path);
    return r_settings::settings().readString(d, group, key, "<none>");
  }
  static std::string integrity(const std::string& path) {
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(path);
    return d.valid() ? d.getstr("PRAGMA integrity_check") : "not open";
  }
  // a project file of the test's own, with a marker setting
  std::string makeProject(const std::string& name, const std::string& marker) {
    std::string path = file(name);
    TliteDB d;
    d.setfile(path);
    r_settings::settings().init(d);
    r_settings::settings().writestring(d, "test", "marker", marker);
    r_settings::settings().writestring(d, "woodland", "type", "events");
    return path;
  }
  void addLayer(Tsilvanta& p, int type, const std::string& title, int objects) {
    TfeatureLayer* l = p.features->getitem(p.features->add());
    l->setType(type);
    l->title = title;
    l->setOptions("colour=255,width=0.40,line.style=2,dropout=50000");
    if (type != featureInventory && type != featureTracks) l->setG(std::make_unique<TgobArray>());
    for (int k = 0; k < objects; ++k) l->g()->add(6, TpolyXyValues{{{0, 0}, {10.0 + k, 0}, {10, 10}, {0, 0}}});
    l->g()->setChanged(true);
  }
  std::vector<std::string> boxes;
};

// The default centre is the default whatever the terrain covers; only x = 0 asks for it.
TEST_F(ProjectOpenTest, BlankProjectCentres) {
  std::string asc = "ncols 21\nnrows 11\nxllcenter 300000\nyllcenter 700000\ncellsize 50\nNODATA_value -9999\n";
  for (int r = 0; r < 11; ++r) {
    for (int c = 0; c < 21; ++c) asc += (c ? " " : "") + std::to_string(100 + r + c);
    asc += "\n";
  }
  Tos::WriteTextFile(file("t.asc"), asc);
  {
    TterDbEdit e(file("t.terDb"));
    e.showProgress = false;
    TStringList list;
    list.add(file("t.asc"));
    ASSERT_EQ(e.add("terrain50", list), 0);
  }
  GBter = std::make_unique<TterLite2>(file("t.terDb"));
  {
    Tsilvanta p("");
    ASSERT_FALSE(p.failed());
    struct Case {
      double x, y, wantX, wantY;
    };
    for (Case c : {Case{0, 0, 235000, 660000}, Case{0, 123456, 235000, 660000}, Case{0, -5, 235000, 660000},
                   Case{412000, 0, 412000, 0}, Case{412000, 301000, 412000, 301000}}) {
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
      p.blankProject(true, c.x, c.y);
      EXPECT_EQ(p.viewPoints->x(), c.wantX);
      EXPECT_EQ(p.viewPoints->y(), c.wantY);
      EXPECT_EQ(p.viewPoints->obx(), c.wantX - 100);
      EXPECT_EQ(p.viewPoints->oby(), c.wantY);
      EXPECT_EQ(p.viewPoints->bearing(), 90);
      EXPECT_EQ(p.gaz->x(), c.wantX);
      EXPECT_EQ(p.gaz->y(), c.wantY);
      EXPECT_EQ(p.gaz->scale(), 500000);
    }
  }
  GBter.reset();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectOpenTest, StartWithoutWorkingCopyMakesABlankStaticProject) {
  {
    Tsilvanta p("");
    ASSERT_FALSE(p.failed());
    EXPECT_TRUE(p.filename().empty());
    EXPECT_TRUE(fileExists(working()));
    EXPECT_EQ(p.viewPoints->x(), 235000);
    EXPECT_EQ(p.viewPoints->y(), 660000);
    EXPECT_EQ(p.viewPoints->obx(), 234900);
    EXPECT_EQ(p.viewPoints->bearing(), 90);
    EXPECT_EQ(p.gaz->scale(), 500000);
    EXPECT_EQ(p.getTool(), 1);
    EXPECT_EQ(p.projectType(), 2);
    EXPECT_NE(p.uid, 0);
    EXPECT_EQ(p.features->getCount(), 0);
  }
  EXPECT_EQ(setting(working(), "general", "type"), "silvanta");
  EXPECT_EQ(setting(working(), "general", "version"), "3");
  EXPECT_EQ(setting(working(), "tools", "tool"), "1");
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front());
  // the program's base-map template is made once and copied into blank projects
  EXPECT_TRUE(r_settings::settings().db->tableExists("basemap"));
  TliteDB d;
  d.setfile(working());
  EXPECT_TRUE(d.tableExists("basemap"));
  EXPECT_EQ(d.GetRowCount("basemap"), r_settings::settings().db->GetRowCount("basemap"));
}

TEST_F(ProjectOpenTest, BlankProjectTakesInventoryLayersWhenTheInventoryIsThere) {
  forestInventoryValid = [] { return true; };
  // the inventory and its tracks are asked for each on its own; the inventory comes first
  struct Case {
    const char* nfi;
    const char* roads;
    std::vector<int> types, dropOuts;
  };
  for (const Case& c : {Case{nullptr, nullptr, {featureInventory}, {50000}},
                        Case{"yes", "yes", {featureInventory, featureTracks}, {50000, 25000}},
                        Case{"no", "yes", {featureTracks}, {25000}}, Case{"no", nullptr, {}, {}}}) {
    SCOPED_TRACE(std::string(c.nfi ? c.nfi : "-") + "/" + (c.roads ? c.roads : "-"));
    r_settings::settings().eraseSection("new project");
    if (c.nfi) r_settings::settings().writestring("new project", "include nfi", c.nfi);
    if (c.roads) r_settings::settings().writestring("new project", "include nfi roads", c.roads);
    deleteFile(working());
    {
      Tsilvanta p("");
      ASSERT_EQ(p.features->getCount(), (int)c.types.size());
      for (size_t k = 0; k < c.types.size(); ++k) {
        EXPECT_EQ(p.features->getitem(k)->featureType(), c.types[k]);
        EXPECT_EQ(p.features->getitem(k)->dropIn, 0);
        EXPECT_EQ(p.features->getitem(k)->dropOut, c.dropOuts[k]);
        EXPECT_EQ(p.features->getitem(k)->title, "");   // the panel names a layer by its kind
      }
    }
    // written at once: a program killed now keeps them
    TliteDB d;
    d.setfile(working());
    EXPECT_EQ(d.GetRowCount("feature layers"), (int)c.types.size());
  }
  forestInventoryValid = [] { return false; };
}

TEST_F(ProjectOpenTest, WorkingCopyReopensWithItsUsersFileName) {
  {
    Tsilvanta p("");
    r_settings::settings().writestring(*p.db, "general", "filename", "/somewhere/mine.silvantadb");
    p.setTool(15);
  }
  Tsilvanta p("");
  EXPECT_EQ(p.filename(), "/somewhere/mine.silvantadb");
  EXPECT_EQ(p.getTool(), 15);
  EXPECT_FALSE(p.failed());
}

TEST_F(ProjectOpenTest, OpeningFilesAndSwitching) {
  std::string a = makeProject("a.silvantadb", "A");
  {
    Tsilvanta p(a);
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(p.filename(), a);
    EXPECT_EQ(setting(working(), "test", "marker"), "A");
    EXPECT_EQ(setting(working(), "general", "filename"), a);
    EXPECT_NE(p.uid, 0);   // a file without uid gets one
    EXPECT_EQ(p.projectType(), 0);
    p.viewPoints->setx(1000);
    p.viewPoints->sety(0);
    ASSERT_TRUE(p.ChangeFile("events"));
    EXPECT_TRUE(p.filename().empty());
    EXPECT_EQ(p.viewPoints->x(), 1000);   // the centre stays, y of 0 kept
    EXPECT_EQ(p.viewPoints->y(), 0);
    EXPECT_EQ(p.projectType(), 0);
    EXPECT_EQ(setting(working(), "test", "marker"), "<none>");
    ASSERT_TRUE(p.ChangeFile(""));
    EXPECT_EQ(p.projectType(), 2);
    p.unsavedEdits = p.recoveredUnsaved = true;
    ASSERT_TRUE(p.ChangeFile(a));
    EXPECT_EQ(p.filename(), a);
    EXPECT_EQ(setting(working(), "test", "marker"), "A");
    // what was not saved belonged to the project left behind
    EXPECT_FALSE(p.unsavedEdits);
    EXPECT_FALSE(p.recoveredUnsaved);
  }
  // a path that does not exist: a blank project on the working copy
  Tsilvanta q(file("missing.silvantadb"));
  EXPECT_TRUE(q.filename().empty());
  EXPECT_EQ(q.projectType(), 2);
}

TEST_F(ProjectOpenTest, BadFilesLeaveTheOpenProjectUntouched) {
  std::string a = makeProject("a.silvantadb", "A");
  std::string good = makeProject("good.silvantadb", "G");
  std::string text = file("text.silvantadb");
  ASSERT_TRUE(writeFileAtomic(text, "this is not a database"));
  std::string truncated = file("truncated.silvantadb");
  {
    std::string bytes;
    ASSERT_TRUE(readFileBytes(good, bytes));
    ASSERT_GT(bytes.size(), 4096u);
    ASSERT_TRUE(writeFileAtomic(truncated, bytes.substr(0, bytes.size() / 2 + 100)));
  }
  std::string nosettings = file("nosettings.silvantadb");
  {
    TliteDB d;
    d.setfile(nosettings);
    d.RawExecSQL("CREATE TABLE t (a)");
  }
  std::string unreadable = makeProject("unreadable.silvantadb", "U");
  ::chmod(unreadable.c_str(), 0);
  const bool root = ::geteuid() == 0;

  Tsilvanta p(a);
  ASSERT_EQ(p.filename(), a);
  for (const auto& bad : {text, truncated, nosettings, unreadable, file("gone.silvantadb")}) {
    if (bad == unreadable && root) continue;
    boxes.clear();
    EXPECT_FALSE(p.ChangeFile(bad)) << bad;
    EXPECT_FALSE(p.lastError.empty()) << bad;
    EXPECT_EQ(boxes.size(), 1u) << bad;
    EXPECT_EQ(p.filename(), a) << bad;
    EXPECT_EQ(setting(working(), "test", "marker"), "A") << bad;
    EXPECT_EQ(r_settings::settings().readString(*p.db, "test", "marker", ""), "A") << bad;
  }
  ::chmod(unreadable.c_str(), 0600);
}

// A named pipe, and a file whose settings table is a view, are refused with a message in words
// naming the file and what is wrong; the open project stays as it was.
TEST_F(ProjectOpenTest, APipeOrAViewForATableIsSaidInWords) {
  std::string a = makeProject("a.silvantadb", "A");
  std::string pipe = file("pipe.silvantadb");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string view = file("view.silvantadb");
  {
    TliteDB d;
    d.setfile(view);
    d.RawExecSQL("CREATE TABLE t (`group` TEXT, `key` TEXT, `value` TEXT)");
    d.RawExecSQL("CREATE VIEW settings AS SELECT * FROM t");
  }
  Tsilvanta p(a);
  struct Case {
    std::string file, said;
  } cases[] = {
      {pipe, "The file " + pipe + " cannot be opened as a project: it is not a regular file (it is a named pipe, a device or a folder)."},
      {view, "The file " + view + " is not a project: it holds a view named settings where a project keeps a table."},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_FALSE(p.ChangeFile(c.file)) << c.file;
    EXPECT_EQ(p.lastError, c.said);
    EXPECT_EQ(p.filename(), a);
    EXPECT_EQ(setting(working(), "test", "marker"), "A") << c.file;
  }
}

TEST_F(ProjectOpenTest, StartingOnABadFileOpensTheWorkingCopyAsItStands) {
  std::string a = makeProject("a.silvantadb", "A");
  { Tsilvanta p(a); }
  std::string text = file("text.silvantadb");
  ASSERT_TRUE(writeFileAtomic(text, "this is not a database"));
  Tsilvanta p(text);
  EXPECT_FALSE(p.failed());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(p.filename(), a);
  EXPECT_EQ(r_settings::settings().readString(*p.db, "test", "marker", ""), "A");
  EXPECT_EQ(p.projectType(), 0);   // not made blank
}

TEST_F(ProjectOpenTest, DamagedWorkingCopyIsSetAsideNotDeleted) {
  ASSERT_TRUE(writeFileAtomic(working(), std::string(8192, 'x')));
  // its log may hold its last commits: it goes along, never deleted
  ASSERT_TRUE(writeFileAtomic(working() + "-wal", "last commits"));
  Tsilvanta p("");
  EXPECT_FALSE(p.failed());
  ASSERT_EQ(boxes.size(), 1u);
  std::vector<TSearchRec> files = listFolder(os->fconfig, "current unreadable *.silvantadb");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(boxes[0].find(files[0].name), std::string::npos);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(os->fconfig + files[0].name, bytes));
  EXPECT_EQ(bytes, std::string(8192, 'x'));
  ASSERT_TRUE(readFileBytes(os->fconfig + files[0].name + "-wal", bytes));
  EXPECT_EQ(bytes, "last commits");
  EXPECT_EQ(p.projectType(), 2);   // a new blank project in its place
}

TEST_F(ProjectOpenTest, ToolsUidsAndProjectTypes) {
  Tsilvanta p("");
  struct Case {
    const char* type;
    const char* components;
    const char* original;
    int want;
  } cases[] = {{"events", "x.csv", "", 3}, {"events", "", "f.shp", 0}, {"static", "", "f.shp", 1}, {"static", "", "", 2}};
  for (const auto& c : cases) {
    r_settings::settings().writestring(*p.db, "woodland", "type", c.type);
    r_settings::settings().writestring(*p.db, "woodland", "components", c.components);
    r_settings::settings().writestring(*p.db, "woodland", "original file", c.original);
    EXPECT_EQ(p.projectType(), c.want) << c.type << c.components << c.original;
  }
  // no "type" at all is not "events": a static project, whatever the other settings say
  r_settings::settings().eraseValue(*p.db, "woodland", "type");
  r_settings::settings().writestring(*p.db, "woodland", "components", "x.csv");
  EXPECT_EQ(p.projectType(), 2);
  r_settings::settings().writestring(*p.db, "woodland", "original file", "f.shp");
  EXPECT_EQ(p.projectType(), 1);
  r_settings::settings().writestring(*p.db, "woodland", "components", "");
  // the woodland itself reads a missing type as temporal
  Twoodland loaded(p.db.get());
  EXPECT_TRUE(loaded.isTemporal());
  int u = p.makeNewUid();
  EXPECT_EQ(setting(working(), "general", "uid"), std::to_string(u));
  r_settings::settings().eraseValue(*p.db, "tools", "tool");
  p.setTool(1);   // the current code writes nothing
  EXPECT_EQ(setting(working(), "tools", "tool"), "<none>");
}

// An opening that breaks off shows its last step mark, stays failed and still holds every part.
// Here the woodland's loading breaks off: the message it gives about a damaged outline fails.
TEST_F(ProjectOpenTest, AFailureWhileOpeningShowsItsLastStepMark) {
  {
    Tsilvanta p("");
    ASSERT_TRUE(p.ChangeFile("events"));
    p.woodland->add("c1", TpolyXyValues{{{0, 0}, {100, 0}, {100, 100}, {0, 0}}});
  }
  {
    TliteDB d;
    d.setfile(working());
    ASSERT_TRUE(d.ExecSQL("UPDATE `woodland` SET `geom` = substr(`geom`, 1, 20)"));
  }
  boxes.clear();
  onMessageBox = [this](Tyo*, const std::string& text) {
    boxes.push_back(text);
    if (text.find("could not be read") != std::string::npos) throw std::runtime_error("woodland unreadable");
    return 1;
  };
  Tsilvanta p("");
  EXPECT_TRUE(p.failed());
  // the mark as the services record it, after the unit and class
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "s3_project.Tsilvanta.d1");
  // it stopped before taking the user's file name: it names the file it opened
  EXPECT_EQ(p.filename(), working());
  EXPECT_NE(p.viewList, nullptr);
  EXPECT_NE(p.viewPoints, nullptr);
  EXPECT_NE(p.woodland, nullptr);
  // a database that cannot be made at all is a failed opening, not a project without one
  boxes.clear();
  forceTempFile = file("no such folder/work.silvantadb");
  {
    Tsilvanta none("");
    forceTempFile.clear();
    EXPECT_TRUE(none.failed());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "s3_project.Tsilvanta.silvanta " + file("no such folder/work.silvantadb"));
    // its parts stand over an empty database: the viewpoints and map locations read their
    // 'current location' like any project's
    ASSERT_NE(none.viewPoints, nullptr);
    ASSERT_NE(none.gaz, nullptr);
    EXPECT_TRUE(none.viewPoints->empty);
    EXPECT_TRUE(none.gaz->empty);
    EXPECT_NE(none.woodland, nullptr);
  }
}

TEST_F(ProjectOpenTest, SaveAndSaveAsWriteEverythingAndReopen) {
  std::string mine = makeProject("mine.silvantadb", "M");
  std::string copy = file("copy.silvantadb");
  std::vector<std::string> saved, savedAs;
  {
    Tsilvanta p(mine);
    addLayer(p, featureWoods, "Woods, 'old'", 3);
    addLayer(p, featureWater, "Water", 2);
    addLayer(p, featureInventory, "Inventory", 1);
    p.gaz->addOrUpdate("home", 1, 2, 3);
    p.viewPoints->addOrUpdate("hill, top", 4, 5, 6);
    auto* woods = p.woodland.get();
    ASSERT_NE(woods, nullptr);
    woods->add("cmpt 1", TpolyXyValues{{{0, 0}, {100, 0}, {100, 100}, {0, 0}}});
    woods->add("cmpt 2", TpolyXyValues{{{200, 0}, {300, 0}, {300, 100}, {200, 0}}});
    r_settings::settings().writestring(*p.db, "test", "edited", "yes");
    ::chmod(mine.c_str(), 0600);
    ASSERT_TRUE(p.saveProject(p.filename(), false)) << p.lastError;
    EXPECT_EQ(p.filename(), mine);
    struct stat st {};
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    saved = dump(mine);
    EXPECT_EQ(saved, dump(working()));
    const int oldUid = p.uid;
    ASSERT_TRUE(p.saveProject(copy, true)) << p.lastError;
    EXPECT_NE(p.uid, oldUid);
    EXPECT_EQ(p.filename(), copy);
    savedAs = dump(copy);
    EXPECT_EQ(setting(copy, "general", "filename"), copy);
    EXPECT_EQ(setting(mine, "general", "uid"), std::to_string(oldUid));
    EXPECT_EQ(setting(copy, "general", "uid"), std::to_string(p.uid));
  }
  for (const auto& s : {std::string("feature layers:|1|1|Woods, 'old'"), std::string("layer 1:"),
                        std::string("layer 3:"), std::string("gazetteer:|home"), std::string("viewpoints:|hill, top"),
                        std::string("settings:|test|edited|yes")}) {
    bool found = false;
    for (const auto& line : saved) found = found || line.rfind(s, 0) == 0;
    EXPECT_TRUE(found) << s;
  }
  {
    TliteDB d;
    d.setfile(mine);
    EXPECT_EQ(d.GetRowCount("woodland"), 2);
  }
  Tsilvanta p(mine);
  EXPECT_EQ(p.woodland.get()->getCount(), 2);
  ASSERT_EQ(p.features->getCount(), 3);
  EXPECT_EQ(p.features->getitem(0)->title, "Woods, 'old'");
  EXPECT_EQ(p.features->getitem(0)->g()->getcount(), 3);
  // the line kind of the layer writes every setting of its own
  EXPECT_EQ(p.features->getitem(1)->getOptions(),
            "width=0.40,buffer=5.00,style=0,colour=255,dash=4.00,dot=1.00,gap=2.00,dropout=50000");
  EXPECT_EQ(p.features->getitem(2)->g()->getcount(), 1);
  ASSERT_TRUE(p.ChangeFile(copy));
  EXPECT_EQ(p.features->getCount(), 3);
  EXPECT_TRUE(p.viewPoints->find("hill, top"));
  EXPECT_EQ(dump(copy), savedAs);
}

TEST_F(ProjectOpenTest, LayerChangesReachTheWorkingCopyAtOnce) {
  Tsilvanta p("");
  addLayer(p, featureRoads, "Roads", 4);
  p.doFeaturesChanged(nullptr);
  // read through a connection of its own, as a program killed now would find it
  TliteDB d;
  d.setfile(working());
  EXPECT_EQ(d.GetRowCount("feature layers"), 1);
  EXPECT_EQ(d.GetRowCount("layer 1"), 4);
  p.features->Delete(0);
  p.doFeaturesChanged(nullptr);
  EXPECT_EQ(d.GetRowCount("feature layers"), 0);
  EXPECT_FALSE(d.tableExists("layer 1"));
}

TEST_F(ProjectOpenTest, SaveFailuresKeepTheOldFileAndSaySo) {
  std::string mine = makeProject("mine.silvantadb", "M");
  std::string before;
  ASSERT_TRUE(readFileBytes(mine, before));
  Tsilvanta p(mine);
  r_settings::settings().writestring(*p.db, "test", "marker", "changed");
  const int uid = p.uid;
  EXPECT_FALSE(p.saveProject(file("no such folder/x.silvantadb"), true));
  EXPECT_FALSE(p.lastError.empty());
  EXPECT_EQ(p.uid, uid);   // a failed "save as" keeps the identity
  EXPECT_EQ(p.filename(), mine);
  if (::geteuid() != 0) {
    ::chmod(mine.c_str(), 0444);
    EXPECT_FALSE(p.saveProject(mine, false));
    EXPECT_NE(p.lastError.find("read-only"), std::string::npos);
    ::chmod(mine.c_str(), 0644);
    std::string folder = file("locked/");
    ASSERT_TRUE(forceDirectories(folder));
    ::chmod(folder.c_str(), 0555);
    EXPECT_FALSE(p.saveProject(folder + "x.silvantadb", false));
    ::chmod(folder.c_str(), 0755);
  }
  std::string after;
  ASSERT_TRUE(readFileBytes(mine, after));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(listFolder(data->path(), ".*saving*").empty());
  EXPECT_TRUE(boxes.empty());   // the caller reports; nothing claims success
}

// A name is taken as it is given: "..\\" is part of a name on Linux, so a save never lands
// outside the chosen folder, and a name cut short by a NUL is refused, not saved cut.
TEST_F(ProjectOpenTest, SaveAsNamesStayInTheirFolderAndANulIsRefused) {
  std::string mine = makeProject("mine.silvantadb", "M");
  Tsilvanta p(mine);
  const std::string folder = file("names/deeper/");
  ASSERT_TRUE(forceDirectories(folder));
  ASSERT_TRUE(p.saveProject(folder + "..\\..\\win.silvantadb", true)) << p.lastError;
  EXPECT_TRUE(fileExists(folder + "..\\..\\win.silvantadb"));
  EXPECT_FALSE(fileExists(file("win.silvantadb")));
  EXPECT_FALSE(fileExists(file("names/win.silvantadb")));

  const std::string cut = folder + "cut";
  EXPECT_FALSE(p.saveProject(cut + std::string(1, '\0') + ".silvantadb", true));
  EXPECT_FALSE(p.lastError.empty());
  EXPECT_FALSE(fileExists(cut));
  EXPECT_EQ(p.filename(), folder + "..\\..\\win.silvantadb");
}

TEST_F(ProjectOpenTest, SnapshotsOfEndedSavesAreRemovedAtStart) {
  std::string mine = makeProject("mine.silvantadb", "M");
  { Tsilvanta p(mine); }
  // a process that has ended
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = file(".mine.silvantadb.saving-" + std::to_string(gone));
  const std::string live = file(".mine.silvantadb.saving-" + std::to_string(::getpid()));
  const std::string other = file(".other.silvantadb.saving-" + std::to_string(gone));
  const std::string odd = file(".mine.silvantadb.saving-12x");
  const std::string cased = file(".MINE.silvantadb.saving-" + std::to_string(gone));
  for (const auto& f : {dead, dead + "-journal", live, other, odd, cased}) ASSERT_TRUE(writeFileAtomic(f, "x"));
  { Tsilvanta p(""); }
  EXPECT_FALSE(fileExists(dead));
  EXPECT_FALSE(fileExists(dead + "-journal"));
  for (const auto& f : {live, other, odd, cased}) EXPECT_TRUE(fileExists(f)) << f;
  // opening the file cleans up beside it as well
  ASSERT_TRUE(writeFileAtomic(dead, "x"));
  { Tsilvanta p(mine); }
  EXPECT_FALSE(fileExists(dead));
  EXPECT_TRUE(fileExists(live));
}

TEST_F(ProjectOpenTest, LiveLayerDrawsPointsWindFarmsAndClearsTheirIdentities) {
  Tsilvanta p("");
  EXPECT_NE(p.getLL(), nullptr);
  TfeatureLayers& f = *p.features;
  auto layer = [&](int type, const std::string& options) {
    TfeatureLayer& l = *f.getitem(f.add());
    l.setType(type);
    l.setOptions(options);
    l.setG(std::make_unique<TgobArray>());
    return l.g();
  };
  layer(featureWoods, "")->add(obPolygon, Txyvalues{{-500, -500}, {500, -500}, {500, 500}, {-500, 500}, {-500, -500}});
  layer(featureWater, "")->add(obLine, Txyvalues{{-500, 200}, {500, 200}});
  layer(featureWindFarm, "apron=40.0")->addPoint(-200, -200);
  layer(featurePoints, "")->addPoint(200, -200);
  Tbm24 bm;
  bm.setsize(200, 200);
  bm.fillWhite();
  Tview v;
  v.box = TRect{0, 0, 200, 200};
  v.setppmm(4);
  v.setmp(10);
  v.fbm24 = &bm;
  v.fbm = &bm.bitmap();
  v.canvas = &bm.cv();
  f.RefreshIDmap(v);
  ASSERT_EQ(f.getId(0, 200), 2000000);
  ASSERT_EQ(f.getId(0, 0), 2000000);
  p.doDrawLive(v);
  auto at = [&](double x, double y) {
    int32_t xi = 0, yi = 0;
    v.screenXY(x, y, xi, yi);
    TColor c = 0;
    bm.getPixel(xi, yi, c);
    return c;
  };
  EXPECT_EQ(at(-200, -200), 0u);     // the tower
  EXPECT_EQ(at(200, -200), 255u);    // the point symbol
  EXPECT_EQ(at(0, 200), 0xFFFFFFu);  // water is not drawn on the live layer
  // no tree stands on the water or the apron
  EXPECT_EQ(f.getId(0, 200), -1);
  EXPECT_EQ(f.getId(-170, -200), -1);
  EXPECT_EQ(f.getId(0, 0), 2000000);
  f.abandon = true;
}

// A child saves in a loop and is stopped after each step of a save, and at random moments:
// the user's file is always a whole project, old or new, and the working copy reopens.
TEST_F(ProjectOpenTest, SavesStoppedAtAnyMomentLeaveAWholeProject) {
  std::string mine = makeProject("mine.silvantadb", "0");
  {
    Tsilvanta p(mine);
    addLayer(p, featureWoods, "Woods", 200);
    ASSERT_TRUE(p.saveProject(mine, false));
  }
  auto runChild = [&](int stopAtStep) -> int {
    pid_t pid = ::fork();
    if (pid == 0) {
      Tsilvanta p("");
      if (p.failed()) ::_exit(3);
      for (int n = 1;; ++n) {
        TfeatureLayer* l = p.features->getitem(0);
        l->g()->add(6, TpolyXyValues{{{0, 0}, {1.0 * n, 0}, {1, 1}, {0, 0}}});
        l->g()->setChanged(true);
        r_settings::settings().writestring(*p.db, "test", "marker", std::to_string(l->g()->getcount()));
        Tsilvanta::saveStepHook = [n, stopAtStep](int step) {
          if (step == stopAtStep && n >= 2) ::_exit(0);
        };
        if (!p.saveProject(mine, false)) ::_exit(4);
      }
    }
    return pid;
  };
  auto check = [&](const std::string& label) {
    EXPECT_EQ(integrity(mine), "ok") << label;
    std::string marker = setting(mine, "test", "marker");
    EXPECT_NE(marker, "<none>") << label;
    EXPECT_EQ(integrity(working()), "ok") << label;
    TliteDB d;
    d.setfile(mine);
    int objects = d.GetRowCount("layer 1");
    EXPECT_EQ(objects, Tos::StrToInt(marker)) << label << " the layer belongs to the same save";
  };
  for (int stepAt = 1; stepAt <= 5; ++stepAt) {
    pid_t pid = runChild(stepAt);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "step " << stepAt;
    check("step " + std::to_string(stepAt));
  }
  std::mt19937 gen(42);
  for (int round = 0; round < 8; ++round) {
    pid_t pid = runChild(0);
    ::usleep(std::uniform_int_distribution<int>(20000, 250000)(gen));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    check("kill " + std::to_string(round));
  }
  boxes.clear();
  Tsilvanta p("");
  EXPECT_FALSE(p.failed());
  EXPECT_EQ(p.features->getCount(), 1);
  // the last child was killed: its work is said to be recovered, and nothing else is said
  EXPECT_TRUE(p.recovered);
  EXPECT_EQ(boxes, std::vector<std::string>{Tsilvanta::recoveredMessage});
}

TEST_F(ProjectOpenTest, TemporalBuildLeavesTheWorkingCopyAloneUntilTaken) {
  std::string source = file("woods.dra");
  {
    TgobArray g;
    Tcolumns& c = g.getColumns();
    for (const char* n : {"cmpt", "sub", "sp1", "yc1", "yr1", "sp2", "fell"}) c.Add(ftString, n);
    struct Row {
      const char *cmpt, *sub, *sp1, *yc1, *yr1, *sp2, *fell;
    } rows[] = {{"1", "a", "SS", "14", "1990", "", ""},
                {"2", "", "SS", "", "0", "", "2040"},
                {"", "", "", "", "", "", "0"}};
    double x = 300000;
    for (const auto& r : rows) {
      int i = g.add(6, TpolyXyValues{{{x, 700000}, {x + 50, 700000}, {x + 50, 700050}, {x, 700000}}});
      const char* values[] = {r.cmpt, r.sub, r.sp1, r.yc1, r.yr1, r.sp2, r.fell};
      for (int k = 0; k < 7; ++k) g.getItem(i)->setcol(k, values[k]);
      x += 100;
    }
    g.addPoint(1, 1);
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  Tsilvanta main("");
  r_settings::settings().writestring(*main.db, "test", "marker", "mine");
  TtemporalMapping map;
  map.compartment = "cmpt";
  map.subCompartment = "sub";
  map.felling = "fell";
  map.components[0] = {"sp1", "yc1", "", "yr1"};
  map.components[1] = {"sp2", "", "", ""};
  std::string built = os->getTempDir() + "new.silvantadb";
  {
    TprojectCreate builder;
    EXPECT_FALSE(builder.saveAsTemporal(TRect{0, 0, 800, 600}, built, file("none.dra"), &map));
    ASSERT_TRUE(builder.saveAsTemporal(TRect{0, 0, 800, 600}, built, source, &map));
  }
  EXPECT_TRUE(forceTempFile.empty());
  EXPECT_EQ(setting(working(), "test", "marker"), "mine");
  EXPECT_EQ(setting(built, "woodland", "type"), "events");
  EXPECT_EQ(setting(built, "woodland", "original"), source);
  EXPECT_EQ(setting(built, "tools", "tool"), "1");
  {
    TliteDB d;
    d.setfile(built);
    std::vector<std::string> got;
    TSQLiteStmt s = d.start("SELECT `qv_id`, `start`, `finish`, `events` FROM `woodland` ORDER BY ROWID");
    while (s && d.getnext(s)) got.push_back(d.getstr(s, 0) + "|" + d.getstr(s, 1) + "|" + d.getstr(s, 2) + "|" + d.getstr(s, 3));
    d.finish(s);
    EXPECT_EQ(got, (std::vector<std::string>{"1a|1990|2500|1990=SS,14,100", "2|1900|2040|1900=SS,8,100 2040=CLEAR",
                                             "|0|2500|1900=OPEN"}));
    EXPECT_EQ(d.GetRowCount("basemap"), 2);
    Tgaz2 v(d, "viewpoints");
    EXPECT_EQ(v.x(), (300000 - 100 + 300250) / 2.0);
    EXPECT_EQ(v.obx(), 299900);
    EXPECT_EQ(v.bearing(), 90);
  }
  ASSERT_TRUE(main.openBuilt(built));
  EXPECT_TRUE(main.filename().empty());
  EXPECT_EQ(main.projectType(), 0);
  // every compartment is built, none refused on the way (a failure says so in a box)
  EXPECT_EQ(main.woodland.get()->getCount(), 3);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  EXPECT_EQ(setting(working(), "test", "marker"), "<none>");
  // a built file that is no project leaves the open project as it was
  ASSERT_TRUE(writeFileAtomic(built, "broken"));
  r_settings::settings().writestring(*main.db, "test", "marker", "again");
  EXPECT_FALSE(main.openBuilt(built));
  EXPECT_EQ(setting(working(), "test", "marker"), "again");
}

TEST_F(ProjectOpenTest, VersionTwoImportMakesANewFileAndLeavesTheWorkingCopy) {
  {
    TgobArray g;
    g.add(2, TpolyXyValues{{{0, 0}, {10, 5}}});
    g.add(2, TpolyXyValues{{{0, 0}, {20, 5}}});
    ASSERT_TRUE(SaveDraFile(g, file("roads.dra")));
  }
  std::string ini = file("old project.ini");
  ASSERT_TRUE(writeFileAtomic(ini,
                              "[project]\r\ntype=temporal\r\ninventory=1\r\n"
                              "[view]\r\nhill=1000,2000,0,0,1000,1000,0,1.7,40,25000,0,0\r\n"
                              "[layer 1]\r\nfilename=<root>\\Roads.DRA\r\ntype=roads\r\ntitle=My roads\r\nvisible=no\r\n"
                              "width=0.8\r\n"
                              "[layer 2]\r\nfilename=<root>\\gone.dra\r\ntype=water\r\n"
                              "[layer 3]\r\nfilename=<root>\\roads.dra\r\ntype=points\r\n"
                              "[layer 4]\r\nfilename=<root>\\roads.dra\r\ntype=wind farm\r\nsize=120.5\r\n"
                              "wind direction=270\r\n"));
  Tsilvanta main("");
  r_settings::settings().writestring(*main.db, "test", "marker", "mine");
  std::string target = os->getTempDir() + "temp.silvantadb";
  for (int round = 0; round < 2; ++round) {
    Ts2import importer;
    ASSERT_TRUE(importer.import(ini, target)) << importer.lastError;
    EXPECT_TRUE(forceTempFile.empty());
    // the importer holds nothing between imports
    EXPECT_FALSE(importer.p);
    EXPECT_FALSE(importer.ini);
    EXPECT_EQ(importer.db, nullptr);
    EXPECT_EQ(setting(target, "woodland", "type"), "events");
    EXPECT_EQ(setting(target, "general", "version"), "3");
    TliteDB d;
    d.setfile(target);
    EXPECT_EQ(d.GetRowCount("feature layers"), 4) << round;
    EXPECT_EQ(d.getS("feature layers", "title", "id = 1"), "My roads");
    // the section's own width, and the version-2 defaults of the keys it lacks
    EXPECT_EQ(d.getS("feature layers", "options", "id = 1"),
              "width=0.80,buffer=20.00,style=0,colour=65535,dash=4.00,dot=1.00,gap=2.00,visible=no");
    EXPECT_EQ(d.getS("feature layers", "options", "id = 2"), "colour=255,size=4.000000,type=0,caption=caption");
    EXPECT_EQ(d.getS("feature layers", "options", "id = 3"), "height=120.5,hub=0.620,apron=20.0,direction=270.0");
    EXPECT_EQ(d.getI("feature layers", "type", "id = 4"), featureInventory);
    EXPECT_EQ(d.getS("feature layers", "title", "id = 4"), "");
    EXPECT_EQ(d.GetRowCount("layer 1"), 2);
    Tgaz2 views(d, "viewpoints"), places(d);
    EXPECT_TRUE(views.find("hill"));
    EXPECT_TRUE(places.find("hill"));
  }
  EXPECT_EQ(setting(working(), "test", "marker"), "mine");
  ASSERT_TRUE(writeFileAtomic(file("static.ini"), "[view]\r\n"));
  Ts2import importer;
  ASSERT_TRUE(importer.import(file("static.ini"), target));
  EXPECT_EQ(setting(target, "woodland", "type"), "static");
  EXPECT_FALSE(importer.import(file("missing.ini"), target));
  EXPECT_TRUE(forceTempFile.empty());
}

TEST_F(ProjectOpenTest, CopyrightLinesOnceEachInABoxLightened) {
  {
    Tsilvanta p("");
    // two layers of the same line and one of another, all gone beyond 1:100,000
    TbaseMap4& base = *p.baseMap;
    base.close();
    for (int type : {int(baseOsm), int(baseOsmNoLabels), int(baseWater)}) {
      TbaseMapSet& e = *base.getItem(base.add("layer"));
      e.setFormat(type);
      e.setParams("drop out=100000");
    }
    TfeatureLayer* inv = p.features->getitem(p.features->add());
    inv->setType(featureInventory);
    inv->dropOut = 50000;
    p.collectCopyright(10000);
    ASSERT_EQ(p.copyrightStrings->count(), 3);
    EXPECT_EQ((*p.copyrightStrings)[0], getCommonData().getCopy(baseOsm));
    EXPECT_EQ((*p.copyrightStrings)[1], getCommonData().getCopy(baseWater));
    EXPECT_EQ((*p.copyrightStrings)[2], getCommonData().getCopy(baseForestInventory));
    Tbm24 bm;
    bm.setsize(400, 200);
    bm.fillBlack();
    p.DrawCopyright(bm, 4, 1000000);   // nothing visible at this scale
    TColor c;
    bm.getPixel(8, 191, c);
    EXPECT_EQ(c, 0u);
    p.DrawCopyright(bm, 4, 60000);     // two lines: the inventory stops at 50,000
    ASSERT_EQ(p.copyrightStrings->count(), 2);
    bm.getPixel(8, 192, c);            // h = 8: the box's bottom-left corner
    EXPECT_EQ(c, 0x999999u);
    bm.getPixel(7, 192, c);
    EXPECT_EQ(c, 0u);
    bm.getPixel(8, 193, c);
    EXPECT_EQ(c, 0u);
    bm.getPixel(8, 192 - (2 * 11 + 6), c);
    EXPECT_EQ(c, 0x999999u);
    bm.fillBlack();
    r_settings::settings().writestring("preferences", "show copyright", "no");
    p.DrawCopyright(bm, 4);
    bm.getPixel(8, 192, c);
    EXPECT_EQ(c, 0u);
  }
}

TEST(FieldGuessing, NamesTriedInOrderWithoutCase) {
  TStringList f;
  for (const char* n : {"SPECIES", "HT1", "Spacing", "sp2", "Species 3", "spec3", "CMPT", "Sub", "PYear", "fyear"}) f.add(n);
  EXPECT_EQ(guessField(f, TfieldRole::species, 1), 0);
  EXPECT_EQ(guessField(f, TfieldRole::height, 1), 1);
  EXPECT_EQ(guessField(f, TfieldRole::spacing, 1), 2);
  EXPECT_EQ(guessField(f, TfieldRole::species, 2), 3);
  EXPECT_EQ(guessField(f, TfieldRole::species, 3), 4);   // "species 3" before "spec3"
  EXPECT_EQ(guessField(f, TfieldRole::species, 4), -1);
  EXPECT_EQ(guessField(f, TfieldRole::height, 2), -1);
  EXPECT_EQ(guessField(f, TfieldRole::compartment, 1), 6);
  EXPECT_EQ(guessField(f, TfieldRole::subCompartment, 1), 7);
  EXPECT_EQ(guessField(f, TfieldRole::plantYear, 1), 8);
  EXPECT_EQ(guessField(f, TfieldRole::plantYear, 2), -1);
  EXPECT_EQ(guessField(f, TfieldRole::fellingYear, 1), 9);
  f.add("species2");
  EXPECT_EQ(guessField(f, TfieldRole::species, 2), 10);   // "sp2" only when no better name exists
}

TEST_F(ProjectOpenTest, PreparingANewProjectTouchesOnlyTheStaleFile) {
  Tsilvanta p("");
  r_settings::settings().writestring(*p.db, "test", "marker", "mine");
  std::string stale = os->getTempDir() + "new " + std::to_string(::getpid()) + ".silvantadb";
  ASSERT_TRUE(writeFileAtomic(stale, "old build"));
  EXPECT_EQ(prepareNewProjectFile(), stale);
  EXPECT_FALSE(fileExists(stale));
  EXPECT_EQ(setting(working(), "test", "marker"), "mine");
}

// Every copy of the program builds and imports through the one temporary folder. A second
// program that builds or imports while the first is building into its file, or has imported
// into its file and is about to open it, leaves that file as the first made it.
TEST_F(ProjectOpenTest, TwoProgramsBuildAndImportThroughFilesOfTheirOwn) {
  struct Case {
    const char* what;
    std::string (*file)();
  } cases[] = {{"build", prepareNewProjectFile}, {"builder's scratch", TprojectCreate::scratchFile},
               {"import", importedProjectFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string mine = c.file();
    ASSERT_TRUE(writeFileAtomic(mine, "the first's"));
    ::fflush(nullptr);
    const pid_t second = ::fork();
    if (second == 0) {
      // as the program does: whatever stands under the name goes, then its own is written
      const std::string theirs = c.file();
      deleteFile(theirs);
      ::_exit(writeFileAtomic(theirs, "the second's") ? 0 : 1);
    }
    ASSERT_GT(second, 0);
    int status = 0;
    ::waitpid(second, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string bytes;
    ASSERT_TRUE(readFileBytes(mine, bytes));
    EXPECT_EQ(bytes, "the first's");
  }
}

TEST_F(ProjectOpenTest, FieldDialogGuessesMapsAndLeavesTheWorkingCopyOnOk) {
  TgobArray g;
  for (const char* c : {"SPECIES", "HT1", "Spacing", "sp2", "CMPT", "Sub", "pyear"}) g.getColumns().Add(ftString, c);
  g.add(6, TpolyXyValues{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}});
  // a drawing file keeps the names' case, which a dBase table would not
  ASSERT_TRUE(SaveDraFile(g, file("src.dra")));
  Tsilvanta p("");
  r_settings::settings().writestring(*p.db, "test", "marker", "mine");
  TstaticDlg d(file("src.dra"), false);
  EXPECT_EQ(d.fieldOf(2), "SPECIES");
  EXPECT_EQ(d.fieldOf(3), "HT1");
  EXPECT_EQ(d.fieldOf(4), "Spacing");
  EXPECT_EQ(d.fieldOf(5), "sp2");   // no better name for species 2
  EXPECT_EQ(d.fieldOf(8), "");
  EXPECT_EQ(d.fieldOf(21), "CMPT");
  EXPECT_EQ(d.fieldOf(22), "Sub");
  EXPECT_EQ(d.fieldOf(14), "");     // open ground is never guessed
  EXPECT_EQ(d.cb[16], nullptr);     // no plant years in a static project
  // the unit of the default spacing follows the spacing format
  d.cb[1]->setselid(1);
  d.doClick(d.cb[1].get());
  EXPECT_EQ(d.spaceEdit->gettext(), "2000");
  EXPECT_EQ(d.spacingUnit(), "stems per Ha");
  d.cb[1]->setselid(0);
  d.doClick(d.cb[1].get());
  EXPECT_EQ(d.spaceEdit->gettext(), "4.0");
  EXPECT_EQ(d.spacingUnit(), "metres");
  // the recent species come first, marked, and the form paints with its captions and lines
  ASSERT_GE(d.cb[0]->count(), 2);
  EXPECT_EQ(d.cb[0]->items()[0], "#Mixed broadleaf");
  EXPECT_EQ(d.cb[0]->id(0), 256);
  EXPECT_EQ(d.cb[0]->id(1), 294);
  d.layOut();
  Tbm24 face;
  face.setsize(d.width(), d.height());
  face.fillWhite();
  d.paint(face.cv());
  d.dodrawItem(face.cv(), 1, TRect{0, 0, 200, 20}, false, true);
  EXPECT_TRUE(d.lastwasrecent);
  EXPECT_TRUE(boxes.empty());
  d.heightEdit->settext("12.5");
  TcomboBox& age = *d.cb[24];
  for (int k = 0; k < age.count(); ++k)
    if (age.items()[k] == "HT1") age.setIndex(k);
  TstaticData& sd = d.getSd();
  EXPECT_EQ(sd.a[0].speciesField, "SPECIES");
  EXPECT_EQ(sd.a[1].speciesField, "sp2");
  EXPECT_EQ(sd.a[2].speciesField, "");
  EXPECT_EQ(sd.defaultHt, 12.5);
  EXPECT_EQ(sd.defaultSpacing, 4);
  // a box left empty keeps the default it had, not a height of 0
  d.heightEdit->settext("");
  EXPECT_EQ(d.getSd().defaultHt, 12.5);
  d.heightEdit->settext("12.5");
  EXPECT_EQ(sd.ageField, "HT1");
  EXPECT_EQ(sd.cmptfield, "CMPT");
  // the mapping written back into a fresh dialog selects the same columns
  TstaticData copy(nullptr);
  copy.assign(sd);
  TstaticDlg again(file("src.dra"), false);
  again.setSd(copy);
  EXPECT_EQ(again.fieldOf(24), "HT1");
  EXPECT_EQ(again.heightEdit->gettext(), "12.5");
  // OK removes only a stale build; the working copy keeps the user's work
  std::string stale = os->getTempDir() + "new " + std::to_string(::getpid()) + ".silvantadb";
  ASSERT_TRUE(writeFileAtomic(stale, "old build"));
  d.doOk();
  EXPECT_FALSE(fileExists(stale));
  EXPECT_EQ(setting(working(), "test", "marker"), "mine");
  // a temporal source guesses its plant years and has no felling or age code
  TstaticDlg t(file("src.dra"), true);
  EXPECT_EQ(t.fieldOf(16), "pyear");
  // its spacing format is there but hidden, and keeps the default
  t.layOut();
  ASSERT_NE(t.cb[1], nullptr);
  EXPECT_FALSE(t.cb[1]->visible());
  EXPECT_EQ(t.getSd().spacingformat, 0);
  EXPECT_EQ(t.cb[23], nullptr);
  EXPECT_EQ(t.getSd().a[0].yearField, "pyear");
  // the captions beside the combos number the four components
  struct Caption {
    const TstaticDlg& dlg;
    int index;
    const char* text;
  } captions[] = {{d, 2, "field for species 1"},      {d, 6, "field for height 2"},
                  {d, 13, "field for spacing 4"},     {d, 22, "field for sub-compartment suffix"},
                  {t, 11, "field for species 4"},     {t, 3, "field for yield class 1"},
                  {t, 10, "field for density 3"},     {t, 19, "field for plant year 4"}};
  for (const auto& c : captions) EXPECT_EQ(c.dlg.caption(c.index), c.text) << c.index;
}

TEST_F(ProjectOpenTest, ManagementFilesDialogWantsAllFour) {
  for (const char* f : {"c.dbf", "s.shp", "m.shp"}) ASSERT_TRUE(writeFileAtomic(file(f), "x"));
  TforesterWebDlg d;
  d.componentsDbf = file("c.dbf");
  d.compartmentsShp = file("s.shp");
  d.managementShp = file("m.shp");
  d.restockShp = file("gone.shp");
  d.layOut();
  EXPECT_FALSE(d.okbut->enabled());
  EXPECT_EQ(d.but1->filename(), file("c.dbf"));
  EXPECT_EQ(d.restockShp, "");      // a preset naming no file is not offered
  EXPECT_EQ(d.but4->top(), d.but1->top() + 3 * os->gp(44));
  ASSERT_TRUE(writeFileAtomic(file("r.shp"), "x"));
  d.but4->fname = file("r.shp");
  d.doClick(d.but4.get());
  EXPECT_TRUE(d.okbut->enabled());
  EXPECT_EQ(d.restockShp, file("r.shp"));
  EXPECT_EQ(d.managementShp, file("m.shp"));
}

TEST_F(ProjectOpenTest, ProjectFromTheManagementSystemsFiles) {
  auto shape = [&](const std::string& name, std::vector<const char*> cols,
                   std::vector<std::pair<TpolyXyValues, std::vector<const char*>>> rows) {
    TgobArray g;
    for (const char* c : cols) g.getColumns().Add(ftString, c);
    for (auto& [xy, values] : rows) {
      int i = g.add(6, xy);
      for (size_t k = 0; k < values.size(); ++k) g.getItem(i)->setcol(static_cast<int>(k), values[k]);
    }
    EXPECT_TRUE(SaveVectorFile(g, file(name)));
    return file(name);
  };
  auto sq = [](double x, double size) {
    return TpolyXyValues{{{x, 0}, {x + size, 0}, {x + size, size}, {x, size}, {x, 0}}};
  };
  TprojectCreate b;
  b.compartmentsShp = shape("sc.shp", {"cpmt", "scpt", "fw_guid"}, {{sq(0, 100), {"1", "a", "g1"}}, {sq(200, 100), {"2", "", "g2"}}});
  b.managementShp = shape("mc.shp", {"felling_ye", "mc_ref", "management"}, {{sq(-10, 120), {"2030", "C0001", "3"}}});
  b.restockShp = shape("rc.shp", {"coupe_ref", "plant_year", "area_open", "spis1", "area1p", "spis2"},
                       {{sq(0, 50), {"C0001x", "2032", "50", "SP", "40", ""}},
                        {sq(0, 50), {"C0002", "2032", "0", "SP", "40", ""}},
                        {sq(0, 50), {"C0001y", "2033", "100", "SP", "40", ""}},
                        {sq(0, 50), {"C0001z", "2034", "0", "", "", "NS"}}});
  b.componentsDbf = file("comps.dbf");
  {
    TdbfMake make;
    for (const char* f : {"rel_fw_gui", "plyr", "spis", "yldc", "areap"}) make.add(f, 'C', 12, 0);
    ASSERT_TRUE(make.save(b.componentsDbf));
    Tdbf d;
    d.setfname(b.componentsDbf);
    const char* rows[][5] = {{"g1", "1995", "DF", "12", "40"}, {"g1", "1990", "SS", "14", "60"}, {"g1", "0", "XX", "1", "1"}};
    for (auto& r : rows) {
      int row = d.addrow();
      for (int c = 0; c < 5; ++c) d.setStringValue(c, row, r[c]);
    }
  }
  TgobArray g;
  ASSERT_TRUE(b.populate(g));
  std::vector<std::string> got;
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob& o = *g.getItem(i);
    std::string line = o.fid + "|" + o.fcaption;
    for (int c = 0; c < 7; ++c) line += "|" + o.getcol(c);
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "1a|subcmpt|1990|2030|1990=SS,14,60 1995=DF,12,40 2030=CLEAR,0,100|0|1|3|C0001",
                     "2|subcmpt|0|0||0|1|0|0",
                     "felling|management|2030|2999|2030=CLEAR,0,100|0|0|3|C0001",
                     "C0001x|future|2032|2999|2032=SP,12,80|50|1|3|C0001",
                     "C0001y|future|2033|2999||100|1|3|C0001",
                     // without a first component the second's item still follows a blank
                     "C0001z|future|2034|2999| 2034=NS,12,100|0|1|3|C0001"}));
  std::string built = prepareNewProjectFile();
  ASSERT_TRUE(b.saveAs(TRect{0, 0, 800, 600}, built));
  EXPECT_EQ(setting(built, "woodland", "components"), b.componentsDbf);
  // a project file that cannot be written fails the build and says why
  const std::string nowhere = file("no-folder/built.s3p");
  EXPECT_FALSE(b.saveAs(TRect{0, 0, 800, 600}, nowhere));
  EXPECT_EQ(b.lastError, "Cannot write file: " + nowhere);
  {
    TliteDB d;
    d.setfile(built);
    EXPECT_EQ(d.GetRowCount("woodland"), 6);
    d.RawExecSQL("DELETE FROM woodland");
    ASSERT_TRUE(b.refresh(d, true));
    EXPECT_EQ(d.GetRowCount("woodland"), 6);
    // a woodland that cannot be written is a failed refresh, and the old table stays
    d.RawExecSQL("PRAGMA query_only = ON");
    EXPECT_FALSE(b.refresh(d, true));
    d.RawExecSQL("PRAGMA query_only = OFF");
    EXPECT_EQ(d.GetRowCount("woodland"), 6);
  }
  EXPECT_TRUE(forceTempFile.empty());
  TprojectCreate missing;
  missing.compartmentsShp = b.compartmentsShp;
  EXPECT_FALSE(missing.populate(g));
}

TEST_F(ProjectOpenTest, StaticBuildTakesTheMappedFieldsAndOnlyPolygons) {
  std::string source = file("static.dra");
  {
    TgobArray g;
    for (const char* n : {"Compartment", "SPECIES", "HT1", "Spacing", "og"}) g.getColumns().Add(ftString, n);
    int i = g.add(6, TpolyXyValues{{{0, 0}, {50, 0}, {50, 50}, {0, 0}}});
    const char* values[] = {"7", "SS", "12.5", "2", "10"};
    for (int k = 0; k < 5; ++k) g.getItem(i)->setcol(k, values[k]);
    g.add(6, TpolyXyValues{{{100, 0}, {150, 0}, {150, 50}, {100, 0}}});
    g.addPoint(1, 1);
    ASSERT_TRUE(SaveDraFile(g, source));
  }
  TstaticData sd(nullptr);
  sd.cmptfield = "compartment";
  sd.openGroundField = "og";
  sd.a[0].speciesField = "species";
  sd.a[0].heightField = "ht1";
  sd.a[0].spacingField = "spacing";
  std::string built = prepareNewProjectFile();
  TprojectCreate b;
  ASSERT_TRUE(b.saveAsStatic(TRect{0, 0, 800, 600}, built, source, sd));
  EXPECT_TRUE(forceTempFile.empty());
  EXPECT_EQ(setting(built, "woodland", "type"), "static");
  EXPECT_EQ(setting(built, "woodland", "original file"), source);
  TliteDB d;
  d.setfile(built);
  std::vector<std::string> got;
  TSQLiteStmt s = d.start("SELECT `qv_id`, `species1`, `height1`, `spacing1`, `open ground` FROM `woodland` ORDER BY ROWID");
  while (s && d.getnext(s))
    got.push_back(d.getstr(s, 0) + "|" + d.getstr(s, 1) + "|" + d.getstr(s, 2) + "|" + d.getstr(s, 3) + "|" + d.getstr(s, 4));
  d.finish(s);
  // a compartment without values keeps its numbers empty, not 0
  EXPECT_EQ(got, (std::vector<std::string>{"7|SS|12.5|2.0|10", "2||||"}));
  d.close();
  // a map view of no size yet still gives the new project a scale to open at
  std::string again = prepareNewProjectFile();
  ASSERT_TRUE(TprojectCreate().saveAsStatic(TRect{0, 0, 0, 0}, again, source, sd));
  TliteDB d2;
  d2.setfile(again);
  const double scale = Tos::StrToDoubleUK(d2.getstr("SELECT `scale` FROM `viewpoints` LIMIT 1"));
  EXPECT_TRUE(std::isfinite(scale) && scale > 0) << scale;
}

}  // namespace

// Two programs on one working copy. The first holds the system's lock on it; a second opens the
// project read-only, on a private copy: it sees the project as the first left it, and its
// edits, the undo journal and the running mark stay out of the working copy. It saves only
// under another name. The lock goes with the first program however it ends.
TEST_F(ProjectOpenTest, ASecondProgramOpensTheWorkingCopyReadOnly) {
  std::string mine = makeProject("mine.silvantadb", "first");
  const std::string elsewhere = file("elsewhere.silvantadb");
  Tsilvanta first(mine);
  ASSERT_FALSE(first.failed());
  EXPECT_FALSE(first.readOnly);
  addLayer(first, featureWoods, "Woods", 3);
  first.doFeaturesChanged(nullptr);
  ASSERT_TRUE(first.saveProject(mine, false));
  const std::vector<std::string> before = dump(working());
  ASSERT_FALSE(before.empty());

  // the second program, with the first still open: exit codes say which check failed
  ::fflush(nullptr);
  const pid_t second = ::fork();
  if (second == 0) {
    int code = 0;
    {
      onMessageBox = [](Tyo*, const std::string&) { return 1; };
      Tsilvanta p("");
      if (!p.readOnly || p.failed()) ::_exit(2);
      if (p.fname != mine || r_settings::settings().readString(*p.db, "test", "marker", "") != "first") ::_exit(3);
      if (p.features->count() != 1) ::_exit(4);
      // what is kept outside the project under its identity (the draped base-map images)
      // is this program's own, whether the project came from the working copy or a file
      if (p.uid == first.uid) ::_exit(7);
      r_settings::settings().writestring(*p.db, "test", "marker", "second");
      addLayer(p, featureWoods, "Second", 2);
      p.doFeaturesChanged(nullptr);
      p.viewPoints->SaveCurrentAs("second's view");
      if (p.saveProject(mine, false) || p.lastError != Tsilvanta::readOnlySaveMessage) code = 5;
      else if (!p.saveProject(elsewhere, true)) code = 6;
      else if (!p.ChangeFile(mine) || p.uid == first.uid) code = 8;
    }
    ::_exit(code);
  }
  ASSERT_GT(second, 0);
  int status = 0;
  ::waitpid(second, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // the working copy, read on a connection of its own, is as the first program left it, and so
  // is the first program's file; what the second did went under the other name only
  EXPECT_EQ(dump(working()), before);
  EXPECT_EQ(setting(mine, "test", "marker"), "first");
  EXPECT_EQ(setting(elsewhere, "test", "marker"), "second");
  EXPECT_FALSE(fileExists(includeTrailingSlash(os->tempdir()) + "read-only " + std::to_string(second) + ".silvantadb"));
  // the first program goes on editing its working copy
  r_settings::settings().writestring(*first.db, "test", "marker", "first again");
  EXPECT_EQ(setting(working(), "test", "marker"), "first again");
}

// Whatever the read-only program did before it saves (opened another project, began a new
// one, took an imported one) and however it names the first program's file (relative, with
// "./" or "..", through a symbolic link), it does not save over it; the first program's file
// and working copy stay as the first left them.
TEST_F(ProjectOpenTest, AReadOnlyProgramSavesOverTheFirstsFileByNoRoute) {
  const std::string mine = makeProject("mine.silvantadb", "first");
  const std::string other = makeProject("other.silvantadb", "other");
  const std::string folder = extractFilePath(mine);
  ASSERT_TRUE(forceDirectories(folder + "sub"));
  ASSERT_EQ(::symlink(mine.c_str(), (folder + "link.silvantadb").c_str()), 0);
  Tsilvanta first(mine);
  ASSERT_FALSE(first.readOnly);
  ASSERT_TRUE(first.saveProject(mine, false));
  const std::vector<std::string> saved = dump(mine), copy = dump(working());
  const std::string v2 = file("old.ini");
  ASSERT_TRUE(writeFileAtomic(v2, "[project]\r\ntype=static\r\n"));

  struct Route {
    const char* what;
    std::function<bool(Tsilvanta&)> before;
  };
  const std::vector<Route> routes = {
      {"as opened", [](Tsilvanta&) { return true; }},
      {"another project opened", [&](Tsilvanta& p) { return p.ChangeFile(other); }},
      {"a new static project", [](Tsilvanta& p) { return p.ChangeFile(""); }},
      {"a new temporal project", [](Tsilvanta& p) { return p.ChangeFile("events"); }},
      {"an imported project", [&](Tsilvanta& p) {
         Ts2import importer;
         return importer.import(v2, importedProjectFile()) && p.ChangeFile(importedProjectFile());
       }},
  };
  const std::vector<std::string> spellings = {mine, "mine.silvantadb", "./mine.silvantadb", "sub/../mine.silvantadb",
                                              folder + "sub/../mine.silvantadb", folder + "link.silvantadb"};
  ::fflush(nullptr);
  const pid_t second = ::fork();
  if (second == 0) {
    onMessageBox = [](Tyo*, const std::string&) { return 1; };
    if (::chdir(folder.c_str()) != 0) ::_exit(1);
    int code = 0;
    {
      Tsilvanta p("");
      if (!p.readOnly) ::_exit(2);
      // exit codes: 10 + the route's index * 10 + the spelling's index
      for (size_t r = 0; r < routes.size() && code == 0; ++r) {
        if (!routes[r].before(p)) code = 3;
        for (size_t k = 0; k < spellings.size() && code == 0; ++k)
          for (const bool asNew : {false, true})
            if (p.saveProject(spellings[k], asNew)) code = static_cast<int>(10 + r * 10 + k);
      }
    }
    ::_exit(code);
  }
  ASSERT_GT(second, 0);
  int status = 0;
  ::waitpid(second, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dump(mine), saved);
  EXPECT_EQ(dump(working()), copy);
}

// A program killed while it has the working copy open leaves no lock behind: the next one
// opens the working copy itself, with the killed one's work in it.
TEST_F(ProjectOpenTest, AKilledProgramLeavesTheWorkingCopyUnlocked) {
  { Tsilvanta made(""); }
  pid_t other = -1;
  const char opened = forkAndHold(
      [] {
        // the child's project stays open while it waits to be killed
        auto* p = new Tsilvanta("");
        r_settings::settings().writestring(*p->db, "test", "marker", "killed");
        return p->readOnly ? 'r' : 'w';
      },
      other);
  ASSERT_GT(other, 0);
  EXPECT_EQ(opened, 'w');
  EXPECT_TRUE(Tsilvanta::workingCopyOpenElsewhere());
  {
    Tsilvanta p("");
    EXPECT_TRUE(p.readOnly);
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_FALSE(Tsilvanta::workingCopyOpenElsewhere());
  Tsilvanta p("");
  EXPECT_FALSE(p.readOnly);
  EXPECT_EQ(r_settings::settings().readString(*p.db, "test", "marker", ""), "killed");
}
