/*
 * Checks the list of recently used files and the settings kept beside it: folders, fonts, EPSG
 * codes, column layouts, default attributes and mapped drives. Trecent works on two ini files,
 * recent.ini through ini and columns.ini through dataIni; the tests reset the global recent to
 * close it and call getRecent to open it again. Getters such as getGroup and recentEPSG also
 * prune: entries that are too old or too many lose their lines in the file. Several tests
 * therefore look at both the returned list and the ini.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_File.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "services/r_log.h"
#include "services_fixture.h"
#include "two_programs.h"

#include <gtest/gtest.h>

#include <string>

class RecentTest : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    startServices();
    root = data->path();
    recentIni = Trecent::iniName(os->appDataDir(), programFile(), "recent.ini");
    columnsIni = Trecent::iniName(os->appDataDir(), programFile(), "columns.ini");
  }
  void TearDown() override {
    // The list is closed first, while the services object and the data folder that the base class
    // removes still exist.
    recent.reset();
    ServicesTest::TearDown();
  }
  std::string stamp(double daysAgo) { return dateman->SQLtimestamp(dateman->NowJD() - daysAgo); }
  std::string dateAgo(double daysAgo) { return dateman->SQLdatestamp(dateman->NowJD() - daysAgo); }
  std::string root, recentIni, columnsIni;
};

TEST_F(RecentTest, IniFilesLieInAFolderNamedAfterTheProgramWhenThereIsOne) {
  // Without a folder named after the program, its name goes in front of the file name; once the
  // folder exists, the file lies inside it. The path and the .exe ending are dropped from the
  // program's name.
  EXPECT_EQ(Trecent::iniName(root, "/opt/x/silvanta3", "recent.ini"), root + "silvanta3-recent.ini");
  ASSERT_TRUE(forceDirectories(root + "silvanta3"));
  EXPECT_EQ(Trecent::iniName(root, "/opt/x/silvanta3.exe", "columns.ini"), root + "silvanta3/columns.ini");
  EXPECT_EQ(extractFilePath(recentIni), os->appDataDir());
}

TEST_F(RecentTest, GroupsListTheNewestFilesAndForgetTheRest) {
  ASSERT_TRUE(forceDirectories(os->documents + "maps"));
  std::string inDocs = os->documents + "maps/wood.shp";
  ASSERT_TRUE(writeFileAtomic(inDocs, "x"));
  Trecent& r = getRecent();
  r.add("shapes", inDocs);
  EXPECT_TRUE(r.ini->valueExists("shapes", "<mydocs>maps/wood.shp"));
  EXPECT_EQ(r.getrecent("shapes"), os->documents + "maps/");

  // thirteen files of known ages, one line without "=" among them; the oldest is stored
  // with its full path though it lies in Documents
  for (int i = 0; i < 13; ++i)
    r.ini->writestring("maps", root + "f" + std::to_string(i) + ".jpg", stamp(13 - i));
  // f0 is 13 days old and f12 one day, so with this line of 20 days there are 14 dated files. The
  // newest 12 stay, f12 down to f1; f0 and old.jpg lose their lines.
  r.ini->writestring("maps", os->documents + "old.jpg", stamp(20));
  r.ini->getSection("maps")->add("a line without a value");
  TStringList& l = r.getGroup("maps");
  ASSERT_EQ(l.count(), 12);
  EXPECT_EQ(l[0], root + "f12.jpg");
  EXPECT_EQ(l[11], root + "f1.jpg");
  EXPECT_FALSE(r.ini->valueExists("maps", root + "f0.jpg"));
  EXPECT_FALSE(r.ini->valueExists("maps", os->documents + "old.jpg")) << "the stored line itself goes";
  EXPECT_TRUE(r.ini->valueExists("maps", root + "f1.jpg"));
  // a line without "=" is never listed, even with checking off
  r.ini->writestring("one", root + "only.jpg", stamp(1));
  r.ini->getSection("one")->add("no value here");
  TStringList& one = r.getGroup("one");
  ASSERT_EQ(one.count(), 1);
  EXPECT_EQ(one[0], root + "only.jpg");

  // by type: a PDF among pictures is left out but kept
  r.ini->writestring("maps", root + "notes.pdf", stamp(0));
  TStringList& jpgs = r.recentFilesOfType("maps", std::set<int>{5});
  EXPECT_EQ(jpgs.count(), 12);
  EXPECT_EQ(jpgs.indexOf(root + "notes.pdf"), -1);
  EXPECT_TRUE(r.ini->valueExists("maps", root + "notes.pdf"));
  TStringList& pdfs = r.recentFilesOfType("maps", Tos::getFileType("notes.pdf"));   // the one-type form
  ASSERT_EQ(pdfs.count(), 1);
  EXPECT_EQ(pdfs[0], root + "notes.pdf");

  // with checking on, missing files lose their lines
  ASSERT_TRUE(writeFileAtomic(root + "f5.jpg", "x"));
  r.checkExist = true;
  // Of the files in this group just f5.jpg is on disk, so the other lines go and one remains.
  TStringList& existing = r.getGroup("maps");
  EXPECT_EQ(existing.count(), 1);
  EXPECT_EQ(existing[0], root + "f5.jpg");
  EXPECT_EQ(r.ini->valueCount("maps"), 1);

  // The first part is the folder and the names follow it, divided by bars: this adds a.txt and
  // b.txt as two files in root.
  r.addMultifile("many", root + "|a.txt|b.txt");
  EXPECT_TRUE(r.ini->valueExists("many", root + "b.txt"));
  r.remove("many", root + "a.txt");
  EXPECT_FALSE(r.ini->valueExists("many", root + "a.txt"));
  EXPECT_TRUE(r.groupExists("many"));
  EXPECT_FALSE(r.groupExists("none"));
}

TEST_F(RecentTest, FoldersFallBackWhenTheyAreGone) {
  Trecent& r = getRecent();
  ASSERT_TRUE(forceDirectories(root + "gone"));
  r.setRecent("g", root + "gone/");
  EXPECT_EQ(r.getrecent("g"), root + "gone/");
  ASSERT_TRUE(removeDir(root + "gone"));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The order of fallback is the remembered folder, then defaultdir, then the current folder. A
  // defaultdir that no longer exists is emptied on the way, so it is not tried again.
  EXPECT_EQ(r.getrecent("g"), std::string(cwd));
  r.defaultdir = root;
  EXPECT_EQ(r.getrecent("g"), root);
  r.defaultdir = root + "also-gone/";
  EXPECT_EQ(r.getrecent("g"), std::string(cwd));
  EXPECT_TRUE(r.defaultdir.empty());
  // the group's folder under its property name, both ways
  ASSERT_TRUE(forceDirectories(root + "here"));
  r.setGroupLocation("h", root + "here/");
  EXPECT_EQ(r.ini->readString("groups", "h", ""), os->checkPathReverse(root + "here/"));
  EXPECT_EQ(r.groupLocation("h"), root + "here/");
  // a folder remembered without its trailing separator comes back as it was stored
  r.setRecent("h", root + "here");
  EXPECT_EQ(r.getrecent("h"), root + "here");
  // a used file's folder: closed by a separator only from 3 characters on
  const struct {
    // Worked through: the folder of /w/a.shp is /w with 2 characters and stays bare, that of
    // /wd/a.shp has 3 and becomes /wd/.
    std::string file, folder;
  } uses[] = {{root + "here/a.shp", root + "here/"}, {"/w/a.shp", "/w"}, {"/a.shp", "/"}, {"/wd/a.shp", "/wd/"}};
  for (const auto& u : uses) {
    r.add("used", u.file);
    EXPECT_EQ(r.ini->readString("groups", "used", ""), os->checkPathReverse(u.folder)) << u.file;
  }
  // one trailing separator is dropped before the probe, but the root stays a folder
  EXPECT_TRUE(DirectoryExistsEx(root + "here/", 0));
  EXPECT_TRUE(DirectoryExistsEx("/", 0));
  EXPECT_FALSE(DirectoryExistsEx("", 0));
}

TEST_F(RecentTest, FontsAndEpsgCodesAreKeptInTheirLimits) {
  {
    Trecent& r = getRecent();
    // Six fonts are kept, the latest first: the seventh, G, pushes A out. Adding D again moves it
    // to the front and drops none.
    for (const char* f : {"A", "B", "C", "D", "E", "F", "G"}) r.addfont(f);
    EXPECT_EQ(r.fonts->commaText(), "G,F,E,D,C,B");
    r.addfont("D");
    EXPECT_EQ(r.fonts->commaText(), "D,G,F,E,C,B");
    // Codes of 1, 29 and 31 days: the one of 31 is dropped and its line deleted, the one of 29
    // stays.
    r.ini->writestring("epsg", "27700", stamp(1));
    r.ini->writestring("epsg", "4326", stamp(31));
    r.ini->writestring("epsg", "3857", stamp(29));
    TStringList& codes = r.recentEPSG();
    EXPECT_EQ(codes.commaText(), "3857,27700");
    EXPECT_FALSE(r.ini->valueExists("epsg", "4326"));
    // A limit of 1 cuts by the order of the list, not by age: 3857 comes before 27700 in
    // descending text order, so the newer 27700 is the one deleted.
    EXPECT_EQ(r.recentEPSG(1).commaText(), "3857");
    EXPECT_FALSE(r.ini->valueExists("epsg", "27700"));
    // a code used now is kept with the others, the list in descending order of the codes' text
    r.addEPSG(2157);
    EXPECT_TRUE(r.ini->valueExists("epsg", "2157"));
    EXPECT_EQ(r.recentEPSG().commaText(), "3857,2157");
    // Closing writes the lists to the file. The reference r is dead from here on, so nothing after
    // this block may use it.
    recent.reset();
  }
  Trecent& again = getRecent();
  EXPECT_EQ(again.fonts->commaText(), "D,G,F,E,C,B");
  // the fonts are the section's keys in file order: a line without "=" has an empty key
  const std::string file = again.ini->filename();
  recent.reset();
  {
    TQVini edited(file);
    edited.WriteSection("fonts", nullptr);
    edited.getSection("fonts")->add("Tahoma=0");
    edited.getSection("fonts")->add("Arial");
  }
  EXPECT_EQ(getRecent().fonts->count(), 2);
  EXPECT_EQ((*getRecent().fonts)[0], "Tahoma");
  EXPECT_EQ((*getRecent().fonts)[1], "");
}

TEST_F(RecentTest, ColumnSettingsExpireAfterHalfAYear) {
  {
    // The sections are written before Trecent first opens the file, since it prunes columns.ini as
    // it starts. The limit lies between 180 and 181 days; a section with nothing but its date goes
    // as well, and an undated one is given today's date and stays.
    TQVini seed(columnsIni);
    seed.writestring("only-date", "last viewed", dateAgo(3));
    seed.writestring("old", "a", "no,80");
    seed.writestring("old", "last viewed", dateAgo(181));
    seed.writestring("recent", "a", "no,80");
    seed.writestring("recent", "last viewed", dateAgo(180));
    seed.writestring("undated", "a", "no,80");
    seed.writestring("undated", "b", "yes,90");
    // an unreadable date counts as the earliest day
    seed.writestring("garbled", "a", "no,80");
    seed.writestring("garbled", "last viewed", "some day");
    seed.save();
  }
  Trecent& r = getRecent();
  EXPECT_FALSE(r.dataIni->sectionExists("only-date"));
  EXPECT_FALSE(r.dataIni->sectionExists("old"));
  EXPECT_TRUE(r.dataIni->sectionExists("recent"));
  EXPECT_FALSE(r.dataIni->sectionExists("garbled"));
  EXPECT_EQ(r.dataIni->readString("undated", "last viewed", ""), dateAgo(0));

  Tcolumns cols;
  cols.setname = "recent";
  Tcolumn* a = cols.Add(1, "a");
  Tcolumn* b = cols.Add(1, "b");
  r.getcolumns("recent", cols);
  EXPECT_TRUE(a->hidden);
  EXPECT_EQ(a->width, 80);
  EXPECT_TRUE(a->customWidth);
  EXPECT_FALSE(b->hidden);

  // a visible string column 200 wide without pick list is the default: no line
  b->hidden = false;
  b->width = 200;
  r.updateCol(*b);
  EXPECT_FALSE(r.dataIni->valueExists("recent", "b"));
  // A width other than the default brings the line back, as visibility and width, with the pick
  // list's name third when there is one.
  b->width = 150;
  r.updateCol(*b);
  EXPECT_EQ(r.dataIni->readString("recent", "b", ""), "yes,150");
  b->pickListName = "species";
  r.updateCol(*b);
  EXPECT_EQ(r.dataIni->readString("recent", "b", ""), "yes,150,species");
  TStringList inList;
  r.updateCol(&inList, *b);
  EXPECT_EQ(inList.values("b"), "yes,150,species");
  // given by values: a width of 0 is written as the type's default width
  r.updateCol(&inList, "x", true, 0, 5, "flag");
  EXPECT_EQ(inList.values("flag"), "yes,50");
  r.updateCol(&inList, "x", true, 50, 5, "flag");
  EXPECT_EQ(inList.indexOfName("flag"), -1);
  r.updateCol("", "QV:datafirst", true, 80, 3);
  EXPECT_EQ(r.dataIni->readString("live", "QV:datafirst", ""), "yes,80");
}

TEST_F(RecentTest, VisibilityOfColumnsAndOptions) {
  Trecent& r = getRecent();
  // These two names are hidden unless a line says otherwise; the other columns asked for here,
  // with or without the QV: mark, are visible without one.
  EXPECT_FALSE(r.ColVisible("data.csv", "QV:datafirst"));
  EXPECT_FALSE(r.ColVisible("data.csv", "QV:stylename"));
  EXPECT_TRUE(r.ColVisible("data.csv", "QV:other"));
  EXPECT_TRUE(r.ColVisible("data.csv", "height"));
  r.dataIni->writestring("data options", "QV:datafirst", "yes");
  EXPECT_TRUE(r.ColVisible("data.csv", "QV:datafirst"));
  // The set's own section outranks data options: the no here wins over the yes there.
  r.dataIni->writestring("data.csv", "QV:datafirst", "no");
  r.dataIni->writestring("data.csv", "height", "no,80");
  EXPECT_FALSE(r.ColVisible("data.csv", "QV:datafirst"));
  EXPECT_FALSE(r.ColVisible("data.csv", "height"));
  EXPECT_GE(r.viewed->indexOf("data.csv"), 0);

  // the default attribute columns take their visibility from the "live" section
  Tcolumns& d = r.getDefaultCols();
  ASSERT_EQ(d.count(), 9);
  EXPECT_EQ(d.item(1)->name, "area");
  EXPECT_EQ(d.item(1)->tag, -5);
  // The default attributes carry negative tags and their lines use the positive number: field:QV:8
  // speaks for tag -8, hectares. Area, tag -5, has no such line and is hidden.
  r.dataIni->writestring("live", "field:QV:8", "yes");
  r.getcolumns("dra default", d);
  EXPECT_FALSE(d.item(2)->hidden);     // hectares, tag -8
  EXPECT_TRUE(d.item(1)->hidden);
  EXPECT_TRUE(r.want(d.item(2)));
  // A no under the attribute's name in this options section makes want refuse it, though nothing
  // has hidden the column itself.
  r.dataIni->writestring("live field options", "QV:hectares", "no");
  EXPECT_FALSE(r.want(d.item(2)));
  EXPECT_FALSE(r.want(nullptr));
}

TEST_F(RecentTest, DefaultAttributeSectionsRoundTrip) {
  Trecent& r = getRecent();
  TQVini ini(root + "layer.ini");
  Tcolumns cols;
  Tcolumn* h = cols.Add(6, "height");
  h->width = 70;
  h->Default = "12.5";
  Tcolumn* s = cols.Add(1, "species");
  s->hidden = true;
  // The default value comes last in its line, so the comma in it must survive the reading back
  // below.
  s->Default = "oak, ash";
  TStringList options;
  options.add("snap=yes");
  r.saveDefaultAttributes(ini, "live", options, &cols);
  // The parts are type, visibility, width and default value; type 6 is written as real.
  EXPECT_EQ(ini.readString("live", "field:height", ""), "real,yes,70,12.5");
  // without a schema nothing is written and the failure is logged
  r.saveDefaultAttributes(ini, "other", options, nullptr);
  EXPECT_FALSE(ini.sectionExists("other"));
  // A log line may stand in the list, in the temporary list or already in the file, so all three
  // are searched.
  std::string logged = r_log::log && r_log::log->list ? r_log::log->list->text() : std::string();
  if (r_log::log && r_log::log->temp) logged += r_log::log->temp->text();
  if (r_log::log && !r_log::log->filename().empty()) logged += Tos::ReadTextFile(r_log::log->filename());
  EXPECT_NE(logged.find("Trecent savedefaultattributes columns failed"), std::string::npos);

  // a "field:" line without "=" names no column, and reading past it leaves no open context
  ini.getSection("live")->add("field:broken");
  Tcolumns back;
  TStringList backOptions;
  r.getDefaultAttributes(ini, "live", backOptions, back);
  EXPECT_EQ(os->getProc(), "");
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.item(0)->datatype(), 6);
  EXPECT_EQ(back.item(0)->width, 70);
  EXPECT_EQ(back.item(0)->Default, "12.5");
  EXPECT_TRUE(back.item(1)->hidden);
  EXPECT_EQ(back.item(1)->Default, "oak, ash");
  EXPECT_EQ(backOptions.commaText(), "snap=yes");

  std::vector<int32_t> fields;
  r.getVisibleFields(ini, "", fields);
  // With no default attributes section this fixed list is the answer; once the section has lines,
  // they alone decide, QV:7 giving -7 and QV:12 giving -12.
  EXPECT_EQ(fields, (std::vector<int32_t>{-3, -4, -10, -2, -16, -5, -8, -6}));
  ini.writestring("default attributes", "QV:7", "x");
  ini.writestring("default attributes", "QV:12", "x");
  ini.writestring("default attributes", "QV:123", "long key: skipped");
  r.getVisibleFields(ini, "", fields);
  EXPECT_EQ(fields, (std::vector<int32_t>{-7, -12}));
}

TEST_F(RecentTest, PathsSavedOnWindowsOpenThroughMountedShares) {
  Trecent& r = getRecent();
  r.mappedDrives->clear();
  r.mappedDrives->add("//fileserver/maps/=/mnt/maps/");
  // Backslashes become slashes and the share is matched without regard to case, while the rest of
  // the path keeps its own: wood/a.shp follows the mount folder. A share that is not mapped leaves
  // the path unchanged.
  EXPECT_EQ(r.MappedPath("\\\\FileServer\\Maps\\wood\\a.shp"), "/mnt/maps/wood/a.shp");
  EXPECT_EQ(r.MappedPath("//other/maps/a.shp"), "//other/maps/a.shp");
  r.getMappedDrives();
  for (int i = 0; i < r.mappedDrives->count(); ++i) EXPECT_EQ((*r.mappedDrives)[i].compare(0, 2, "//"), 0);

  EXPECT_EQ(r.MyDocPath(os->documents + "a/b.txt"), "Documents/a/b.txt");
  EXPECT_EQ(r.UnMyDocPath("Documents/a/b.txt"), os->documents + "a/b.txt");
  EXPECT_EQ(r.MyDocPath("/elsewhere/b.txt"), "/elsewhere/b.txt");

  ASSERT_TRUE(writeFileAtomic(root + "f.txt", "x"));
  struct Probe {
    int32_t option;
    std::string name;
    bool exists;
  };
  for (const Probe& p : {Probe{0, root + "f.txt", true}, Probe{0, root, false}, Probe{0, root + "no.txt", false},
                         Probe{1, root, true}, Probe{1, root + "f.txt", false}}) {
    Texist probe(p.option, p.name);
    probe.execute();
    EXPECT_EQ(probe.result, p.exists) << p.option << " " << p.name;
  }
  EXPECT_TRUE(fileExistsEx(root + "f.txt", 0));
  EXPECT_FALSE(fileExistsEx(root, 0));
  EXPECT_FALSE(fileExistsEx("", 0));
  EXPECT_TRUE(DirectoryExistsEx(root, 0));
  EXPECT_FALSE(DirectoryExistsEx(root + "f.txt", 0));
}

// Two programs keep one list of recent files. Each reads it at its start and writes it at its
// close, in either order: the files the program that closed first used are still listed after
// the other closes, and so are the files listed before either started.
TEST_F(RecentTest, TwoProgramsKeepTheFilesEachOfThemUsed) {
  for (const bool firstClosesFirst : {true, false}) {
    SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
    const std::string tag = firstClosesFirst ? "a" : "b";
    const std::string before = root + "before-" + tag + ".jpg", mine = root + "first-" + tag + ".jpg",
                      theirs = root + "second-" + tag + ".jpg";
    for (const auto& f : {before, mine, theirs}) ASSERT_TRUE(writeFileAtomic(f, "x"));
    recent.reset();
    getRecent().add("maps", before);
    recent.reset();
    auto first = std::make_unique<Trecent>();
    // Both have read the file before either writes, so the one that closes last must take over the
    // line the other wrote instead of overwriting it.
    auto second = std::make_unique<Trecent>();
    first->add("maps", mine);
    second->add("maps", theirs);
    closeInOrder(firstClosesFirst, first, second);
    TStringList& listed = getRecent().getGroup("maps");
    EXPECT_GE(listed.indexOf(before), 0);
    EXPECT_GE(listed.indexOf(mine), 0);
    EXPECT_GE(listed.indexOf(theirs), 0);
  }
}
