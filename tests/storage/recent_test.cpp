#include "boxes.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_fileBase.h"
#include "storage/r_recent2.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

class RecentTest : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setconfig(tmp.path() + "config/");
    forceDirectories(tmp.path() + "files/");
  }
  void TearDown() override {
    recent2.reset();
    finalizeServices();
  }
  // an existing file of the temporary folder
  std::string file(const std::string& name) {
    std::string f = tmp.path() + "files/" + name;
    writeFileAtomic(f, "x");
    return f;
  }
  // the old recent-files ini beside the settings, as earlier versions wrote it
  void writeLegacy(const std::string& text) {
    writeFileAtomic(os->configdir() + Tos::ExtractFilePrefix(programFile()) + "-recent.ini", text);
  }
  // local date and time some days ago, as the old ini wrote it
  static std::string daysAgo(double days) {
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days * 86400);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
    return buf;
  }
  static bSet types(std::initializer_list<int> codes) {
    bSet s;
    for (int c : codes) s.set(c);
    return s;
  }
  TempFolder tmp;
};

}  // namespace

TEST_F(RecentTest, TheOldIniIsImportedOnceAndListedNewestFirst) {
  std::string text = "[fonts]\nArial.shp=" + daysAgo(0.5) + "\n[files]\n";
  std::vector<std::string> names;
  for (int i = 1; i <= 14; ++i) {
    std::string name = "wood " + std::to_string(i) + ".shp";
    // the fifth is gone from the disk: it is skipped and the next older one takes its place
    names.push_back(i == 5 ? tmp.path() + "files/" + name : file(name));
    text += names.back() + "=" + daysAgo(i) + "\n";
  }
  text += "[other]\n\"" + file("blocks.db") + " [compartments]\"=" + daysAgo(1.5) + "\n";
  text += "<mydocs>maps/old.shp=" + daysAgo(2.5) + "\n";
  text += file("ancient.shp") + "=" + daysAgo(181) + "\n";
  text += file("old but kept.shp") + "=" + daysAgo(179) + "\n";
  text += file("undated.shp") + "=not a date\n";
  writeLegacy(text);

  recent2 = std::make_unique<Trecent2>();
  EXPECT_EQ(recent2->readSetting("legacy", "recent imported", "no"), "yes");
  TStringList list;
  ASSERT_TRUE(recent2->getRecent(types({6}), list));
  ASSERT_EQ(list.count(), 12);
  EXPECT_EQ(list[0], names[0]);
  EXPECT_EQ(list[1], names[1]);
  EXPECT_EQ(list[4], names[5]) << "the missing fifth is skipped";
  EXPECT_EQ(list[11], names[12]);
  EXPECT_LT(list.indexOf(tmp.path() + "files/Arial.shp"), 0) << "the fonts section is no list of files";

  recent2->max = 100;
  recent2->getRecent(types({6}), list);
  EXPECT_GE(list.indexOf(tmp.path() + "files/old but kept.shp"), 0);
  EXPECT_LT(list.indexOf(tmp.path() + "files/ancient.shp"), 0) << "older than 180 days";
  EXPECT_LT(list.indexOf(tmp.path() + "files/undated.shp"), 0) << "no date reads as day 0";
  recent2->getRecent(types({Tos::getFileType("blocks.db")}), list);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0], tmp.path() + "files/blocks.db [compartments]");
  recent2->getRecent(6, list);
  EXPECT_GE(list.indexOf(LocationOf(5) + "maps/old.shp"), 0);

  // the next start imports nothing again, even from a changed file
  writeLegacy("[files]\n" + file("new.shp") + "=" + daysAgo(0.1) + "\n");
  recent2 = std::make_unique<Trecent2>();
  recent2->getRecent(types({6}), list);
  EXPECT_LT(list.indexOf(tmp.path() + "files/new.shp"), 0);
}

TEST_F(RecentTest, AddingFilesTablesAndFolders) {
  recent2 = std::make_unique<Trecent2>();
  TStringList list;
  EXPECT_FALSE(recent2->getRecent(types({6}), list));
  EXPECT_FALSE(recent2->getRecent(bSet(), list));

  std::string quoted = file("Farmer's fields.shp");
  recent2->add(quoted);
  recent2->add(quoted, "layer 'a'");
  recent2->add(quoted);
  ASSERT_TRUE(recent2->getRecent(types({6}), list));
  ASSERT_EQ(list.count(), 2) << "the same file again is no second entry; with a table it is";
  EXPECT_GE(list.indexOf(quoted + " [layer 'a']"), 0);
  EXPECT_GE(list.indexOf(quoted), 0);

  std::string folder = tmp.path() + "files/";
  recent2->add(folder);
  ASSERT_TRUE(recent2->getRecent(types({254}), list));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0], folder);
  recent2->getRecent(types({6, 254}), list);
  EXPECT_LT(list.indexOf(folder), 0) << "folders are listed only on their own";
}

// Entries are listed by the time they were last used, newest first, not in the order they
// stand in the table; using one again sets its time and keeps it one entry.
TEST_F(RecentTest, ListedByTheTimeOfLastUse) {
  recent2 = std::make_unique<Trecent2>();
  recent2.reset();
  std::vector<std::string> old;
  const double now = nowDateTime();
  {
    TliteDB d;
    d.setfile(os->configdir() + "recent.db");
    for (int i = 0; i < 12; ++i) old.push_back(file("old " + std::to_string(i) + ".shp"));
    // stored in an order of their own: old[i] last used i hours ago, old[0] an hour ahead of
    // the clock (as after the clocks went back)
    const int stored[] = {5, 1, 0, 9, 3, 11, 2, 7, 4, 10, 6, 8};
    for (int i : stored) {
      const double when = i == 0 ? now + 1.0 / 24 : now - i / 24.0;
      ASSERT_TRUE(d.ExecSQLwith("INSERT INTO `files` VALUES (?, '', 6, ?)", {},
                                {old[i], Tos::StrToDoubleUK(Tos::DoubleToStrUK(6, when))}));
    }
  }
  recent2 = std::make_unique<Trecent2>();
  TStringList list;
  ASSERT_TRUE(recent2->getRecent(types({6}), list));
  ASSERT_EQ(list.count(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(list[i], old[i]) << i;

  // a file used now comes after the entry whose time is later still; the oldest drops off
  const std::string latest = file("latest.shp");
  recent2->add(latest);
  recent2->getRecent(types({6}), list);
  ASSERT_EQ(list.count(), 12);
  EXPECT_EQ(list[0], old[0]);
  EXPECT_EQ(list[1], latest);
  EXPECT_EQ(list[2], old[1]);
  EXPECT_LT(list.indexOf(old[11]), 0);
  // one used again (a moment later: times are kept to about a tenth of a second) gets the
  // new time in its own row, and so it stays at the next start
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  recent2->add(old[7]);
  recent2 = std::make_unique<Trecent2>();
  recent2->getRecent(types({6}), list);
  EXPECT_EQ(list[1], old[7]);
  EXPECT_EQ(list[2], latest);
  recent2->max = 100;
  recent2->getRecent(types({6}), list);
  EXPECT_EQ(list.count(), 13) << "an entry used again is still one entry";
  recent2->getRecent(6, list);
  EXPECT_EQ(list[0], old[0]);
  EXPECT_EQ(list[1], old[7]);
  EXPECT_EQ(list[2], latest);
}

TEST_F(RecentTest, LocationsAttributionsAndSettings) {
  recent2 = std::make_unique<Trecent2>();
  EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), "");
  recent2->setCopy("National Forest Inventory", "© Crown copyright 'NFI'");
  EXPECT_EQ(recent2->getLoc("National Forest Inventory"), "");
  EXPECT_EQ(recent2->getCopy("National Forest Inventory"), "© Crown copyright 'NFI'");
  recent2->setLoc("National Forest Inventory", "/data/nfi.shp");
  EXPECT_EQ(recent2->getLoc("National Forest Inventory"), "/data/nfi.shp");
  EXPECT_EQ(recent2->getCopy("National Forest Inventory"), "© Crown copyright 'NFI'");
  recent2->setLoc("Terrain (altitude)", "/data/terrain.db");
  EXPECT_EQ(recent2->getCopy("Terrain (altitude)"), "");

  EXPECT_EQ(recent2->readSetting("view", "it's", "dflt"), "dflt");
  recent2->writeSetting("view", "it's", "one");
  recent2->writeSetting("view", "it's", "two");
  EXPECT_EQ(recent2->readSetting("view", "it's", ""), "two");

  // names and values of any characters are bound, never part of the statement
  const std::string hostile[] = {"x'); DROP TABLE locations; --", std::string("a\0'b", 4)};
  for (const std::string& h : hostile) {
    recent2->setLoc(h, h + "/nfi.shp");
    recent2->setCopy(h, h);
    recent2->writeSetting(h, h, h);
    EXPECT_EQ(recent2->getLoc(h), h + "/nfi.shp");
    EXPECT_EQ(recent2->getCopy(h), h);
    EXPECT_EQ(recent2->readSetting(h, h, "dflt"), h);
  }
  const std::string quoted = file("it's; DROP TABLE files.shp");
  recent2->add(quoted);
  recent2->add(quoted);
  TStringList list;
  ASSERT_TRUE(recent2->getRecent(Tos::getFileType(quoted), list));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0], quoted);

  // everything is in the file, read again by the next start
  recent2 = std::make_unique<Trecent2>();
  EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), "/data/terrain.db");
  EXPECT_EQ(recent2->readSetting("view", "it's", ""), "two");
  EXPECT_EQ(recent2->getLoc(hostile[1]), hostile[1] + "/nfi.shp");
}

TEST_F(RecentTest, ADamagedRecentFileIsReportedOnceAndLeftAlone) {
  const std::string text = "not a database " + std::string(4000, 'z');
  forceDirectories(os->configdir());
  ASSERT_TRUE(writeFileAtomic(os->configdir() + "recent.db", text));
  boxTexts().clear();
  recent2 = std::make_unique<Trecent2>();
  TStringList list;
  recent2->add(file("wood.shp"));
  EXPECT_FALSE(recent2->getRecent(types({6}), list));
  EXPECT_EQ(recent2->readSetting("view", "zoom", "dflt"), "dflt");
  recent2->writeSetting("view", "zoom", "3");
  recent2->setLoc("Terrain (altitude)", "/data/terrain.db");
  EXPECT_EQ(recent2->getLoc("Terrain (altitude)"), "");
  recent2.reset();
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_NE(boxTexts()[0].find("not a database"), std::string::npos) << boxTexts()[0];
  std::string back;
  ASSERT_TRUE(readFileBytes(os->configdir() + "recent.db", back));
  EXPECT_EQ(back, text);
}
