// The tree manager: pictures, recent species, user species and pictures, the colours table.
#include "project_fixture.h"
#include "raster/r_BitBase.h"
#include "storage/r_settings.h"

#include <fstream>

namespace {
// Writes a bitmap that is white except for a green row at y = height - 1, so a loaded user picture
// has both background and something drawn. The tests only look at whether and for which season it
// is found.
void writeStrip(const std::string& path, int width, int height) {
  TrawBitmap24 bm;
  bm.setsize(width, height);
  bm.fillWhite();
  for (int x = 0; x < width; ++x) bm.setPixel(x, height - 1, Tbgr{0, 100, 0});
  bm.savetofile(path);
}
// Returns the file's bytes as one string with line ends untouched, which the check for CR LF in
// the exported CSV relies on.
std::string readText(const std::string& path) {
  TMemoryStream m;
  m.loadFromFile(path);
  return m.asString();
}
}  // namespace

// The cache count tells shared entries from separate ones: two seasons of oak make 2, the pine
// adds one for both its seasons, and species 294 adds the fourth.
TEST_F(ProjectTest, PictureCacheBySeason) {
  TtreeMan& man = makeTreeMan();
  TtransparentBm24* oaks = man.getImage(13, 2);
  TtransparentBm24* oakw = man.getImage(13, 0);
  ASSERT_NE(oaks, nullptr);
  ASSERT_NE(oakw, nullptr);
  EXPECT_NE(oaks, oakw);
  EXPECT_EQ(oaks->width(), 400);
  EXPECT_EQ(oaks->height(), 200);
  EXPECT_EQ(man.getImage(13, 2), oaks);
  EXPECT_EQ(man.imageCacheCount(), 2);
  // evergreen pictures serve every season from one entry
  TtransparentBm24* pine = man.getImage(2, 0);
  // Season 3 must give the very object made for season 0; a second copy would raise the count to 4
  // on the next line.
  EXPECT_EQ(man.getImage(2, 3), pine);
  EXPECT_EQ(man.imageCacheCount(), 3);
  // a picture species without its own picture takes the spruce
  TtransparentBm24* mixed = man.getImage(294, 1);
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(man.imageCacheCount(), 4);
  // The spruce is requested only after the count was checked, so the fourth entry belongs to 294
  // itself. The two are compared by their bytes, since the test does not ask for one shared
  // object.
  TtransparentBm24* spruce = man.getImage(1, 1);
  ASSERT_NE(spruce, nullptr);
  EXPECT_EQ(spruce->saveToBytes(), mixed->saveToBytes());
}

// Two kinds of failure are kept apart: a picture that cannot be read gives an object without
// pixels, an empty blob gives nullptr. Callers have to test for both.
TEST_F(ProjectTest, BrokenPicturesAreCachedEmpty) {
  std::string path = file("pics.db");
  std::string error;
  ASSERT_TRUE(sample_species::write(path, error));
  {
    TliteDB db;
    db.setfile(path);
    std::string good = rows(db, "SELECT hex(`image`) FROM `images` WHERE `name` = 'SS'")[0][0];
    // a truncated picture, a picture of another depth, an empty blob
    db.ExecSQL("UPDATE `images` SET `image` = substr(`image`, 1, 5000) WHERE `name` = 'SP'");
    db.ExecSQL("UPDATE `images` SET `image` = x'' WHERE `name` = 'NS'");
    // Two hex digits stand for one byte, so digit 56 is byte 28, the low byte of the bit count in
    // a BMP file. "0800" is 8 in little-endian order, and the rest of the file stays as it was.
    std::string eightBit = good.substr(0, 56) + "0800" + good.substr(60);   // bit count 8
    db.ExecSQL("UPDATE `images` SET `image` = x'" + eightBit + "' WHERE `name` = 'DF'");
  }
  TtreeMan& man = makeTreeMan(path);
  TtransparentBm24* sp = man.getImage(2, 2);
  ASSERT_NE(sp, nullptr);
  EXPECT_FALSE(sp->hasPixels());
  EXPECT_EQ(man.getImage(5, 2), nullptr);
  TtransparentBm24* df = man.getImage(8, 2);
  ASSERT_NE(df, nullptr);
  EXPECT_FALSE(df->hasPixels());
  EXPECT_EQ(man.getImage(5, 1), nullptr);   // still absent, from the cache
  // Species 2, 5 and 8 hold one entry each. The absent picture of 5 counts too, and asking for it
  // in another season added nothing.
  EXPECT_EQ(man.imageCacheCount(), 3);
}

// The running list puts the latest addition first, even ahead of the fixed two; only a list read
// back from the settings starts with 320 and 294.
TEST_F(ProjectTest, RecentSpeciesNewestFirstAfterTheFixedTwo) {
  {
    TtreeMan& man = makeTreeMan();
    EXPECT_EQ(man.recent().count(), 2);
    man.addRecent(230);
    man.addRecent(294);
    man.addRecent(15);
    EXPECT_EQ(Tos::ListID(man.recent(), 0), 15);
    EXPECT_EQ(Tos::ListID(man.recent(), 1), 294);
    EXPECT_EQ(Tos::ListID(man.recent(), 2), 230);
  }
  // Dropping the manager forces the next one to build its list from what was stored.
  treeMan.reset();
  TtreeMan& again = makeTreeMan();
  ASSERT_EQ(again.recent().count(), 4);
  // 294 is one of the fixed two, so its own addition does not make it appear again: three
  // additions give 4 entries, not 5.
  int expected[] = {320, 294, 15, 230};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Tos::ListID(again.recent(), i), expected[i]);
  EXPECT_EQ(again.recent()[0], "Native mixed broadleaves");
  // Far more codes are added than are kept, and the reloaded list stops at 12. Code 15 is added
  // here for the second time, yet must still have a single row.
  for (int c = 1; c <= 16; ++c) again.addRecent(c);
  treeMan.reset();
  EXPECT_EQ(makeTreeMan().recent().count(), 12);
  EXPECT_EQ(rows(*settingsDb, "SELECT COUNT(*) FROM `recent species` WHERE `code` = 15")[0][0], "1");
}

TEST_F(ProjectTest, UserPicturesByAbbreviationAndSeason) {
  ASSERT_TRUE(os->MakeDirectory(file("custom trees/")));
  writeStrip(file("custom trees/sbi-spring.bmp"), 40, 30);
  writeStrip(file("custom trees/OK.bmp"), 40, 30);
  writeStrip(file("custom trees/DF-X.bmp"), 40, 30);
  writeStrip(file("custom trees/El-Summer.BMP"), 40, 30);
  writeStrip(file("custom trees/BI-.bmp"), 40, 30);   // nothing after the "-": every season
  std::ofstream(file("custom trees/SS.bmp")) << "not a picture";
  std::ofstream(file("custom trees/NS.txt")) << "not a picture either";
  TtreeMan& man = makeTreeMan();
  // The six ".bmp" files count, including the unreadable SS.bmp; NS.txt is passed over.
  ASSERT_EQ(man.custom->count(), 6);
  EXPECT_NE(man.custom->getImage(6, 2), nullptr);   // names read without regard to case
  EXPECT_EQ(man.custom->getImage(6, 3), nullptr);
  EXPECT_NE(man.custom->getImage(212, 1), nullptr);
  EXPECT_EQ(man.custom->getImage(212, 2), nullptr);
  for (int season = 0; season < 4; ++season) {
    EXPECT_NE(man.custom->getImage(13, season), nullptr);
    EXPECT_NE(man.custom->getImage(15, season), nullptr) << season;
  }
  // An unknown season such as "X" is taken as season 0 alone, unlike an empty one after the "-",
  // which serves every season.
  EXPECT_NE(man.custom->getImage(8, 0), nullptr);
  EXPECT_EQ(man.custom->getImage(8, 1), nullptr);
  TtransparentBm24* broken = man.custom->getImage(1, 2);
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->hasPixels());
}

// A user species has no built-in picture species, so the prefix of its caption picks one: "[B]"
// gives 13 and "[C]" gives 1. A code that was never added, such as 1500, also gives 1.
TEST_F(ProjectTest, UserSpeciesCodesNamesAndPictureSpecies) {
  TtreeMan& man = makeTreeMan();
  int broad = man.addColour("trees", RGB(1, 2, 3), "MYOAK", "[B] my oak");
  int conifer = man.addColour("trees", RGB(1, 2, 3), "MYFIR", "[C] my fir");
  EXPECT_EQ(broad, 1000);
  EXPECT_EQ(conifer, 1001);
  EXPECT_EQ(man.AlternateCode(broad), 13);
  EXPECT_EQ(man.AlternateCode(conifer), 1);
  EXPECT_EQ(man.AlternateCode(1500), 1);
  EXPECT_EQ(man.AlternateCode(212), 15);
  EXPECT_EQ(man.TreeCode("MYFIR"), 1001);
  EXPECT_EQ(man.TreeCode("SBI"), 212);
  EXPECT_EQ(man.TreeCode("NOSUCH"), 0);
  EXPECT_EQ(man.treeCodeName(1000), "MYOAK");
  EXPECT_EQ(man.treeCodeName(262), "");
  man.deleteColour("trees", 1001);
  EXPECT_EQ(man.TreeCode("MYFIR"), 0);
  // Codes freed by deletion are given out again: 1001 while 1000 is still taken, then 1000 once
  // both are gone.
  EXPECT_EQ(man.addColour("trees", 0, "B", "[C]"), 1001);
  man.deleteColour("trees", 1000);
  man.deleteColour("trees", 1001);
  EXPECT_EQ(man.addColour("trees", 0, "C", "[C]"), 1000);
  // Numbering runs separately in each group: "trees" already holds 1000 at this point, and "age"
  // still starts there.
  EXPECT_EQ(man.addColour("age", 0, "x", "y"), 1000);
}

TEST_F(ProjectTest, FreshColoursTable) {
  TtreeMan& man = makeTreeMan();
  struct Case {
    const char* group;
    int rows;
  } cases[] = {{"trees", 137}, {"schematic", 7}, {"age", 5}, {"felling", 16}, {"forester", 16}, {"density", 9}};
  for (const auto& c : cases)
    EXPECT_EQ(rows(*settingsDb, std::string("SELECT COUNT(*) FROM `colours` WHERE `group` = '") + c.group + "'")[0][0],
              std::to_string(c.rows))
        << c.group;
  std::string caption;
  ASSERT_TRUE(man.getDataCaption("trees", 295, caption));
  EXPECT_EQ(caption, "Armand's pine");
  // The caption still holds "Armand's pine" from the call before, so the next check shows that a
  // failed lookup clears it.
  EXPECT_FALSE(man.getDataCaption("trees", 262, caption));
  EXPECT_EQ(caption, "");
  EXPECT_EQ(man.schematicCaption(1), "broadleaved");
  uint8_t r, g, b;
  man.ageColourByBand(-1, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 255, 255));
  man.ageColour(10, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(0, 255, 0));
  EXPECT_EQ(man.ageColour(45), RGB(128, 0, 0));
  EXPECT_EQ(man.ageColour(-3), RGB(255, 255, 255));
  EXPECT_EQ(man.ForesterColour(99), RGB(255, 0, 0));
  TStringList list;
  man.getColours(list, "felling");
  ASSERT_EQ(list.count(), 18);
  // An entry reads colour, name, caption, with the colour in decimal: 16777215 is 0xFFFFFF, white.
  // The list has 18 entries against 16 table rows, so it is no plain copy of the group.
  EXPECT_EQ(list[0], "16777215,,unclassified");
  EXPECT_EQ(Tos::ListID(list, 17), 31);
  man.addColour("schematic", RGB(9, 9, 9), "x", "mine");
  man.getColours(list, "schematic");
  ASSERT_EQ(list.count(), 8);
  // The user's own entry comes before the built-in ones, which start with id 0 right after it.
  EXPECT_EQ(list[0], std::to_string(RGB(9, 9, 9)) + ",x,mine");
  EXPECT_EQ(Tos::ListID(list, 1), 0);
}

TEST_F(ProjectTest, ColourChangesReachTheNextLookup) {
  TtreeMan& man = makeTreeMan();
  EXPECT_EQ(man.TreeCodeColour(1), RGB(0, 132, 168));
  man.updateColour("trees", 1, RGB(10, 20, 30), "SS", "Sitka spruce");
  EXPECT_EQ(man.TreeCodeColour(1), RGB(10, 20, 30));
  man.addColour("trees", RGB(1, 1, 1), "U", "[B] u");
  // Restoring the defaults resets the built-in codes of the group but leaves user species alone: 1
  // gets its old colour back, 1000 keeps its own.
  man.restoreDefaultColour("trees");
  EXPECT_EQ(man.TreeCodeColour(1), RGB(0, 132, 168));
  EXPECT_EQ(man.TreeCodeColour(1000), RGB(1, 1, 1));
  man.updateColour("schematic", 6, RGB(1, 2, 3), "6", "cut down");
  // Only the colour of a schematic entry follows the update; its caption stays "felled" although
  // "cut down" was passed.
  EXPECT_EQ(man.schematicCaption(6), "felled");
  uint8_t r, g, b;
  man.schematicColour(6, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(1, 2, 3));
  man.deleteColour("schematic", 6);
  man.schematicColour(6, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(160, 160, 160));
  // a table without the row gives the built-in colour
  execSQL(*settingsDb, "DELETE FROM `colours` WHERE `group` = 'density'");
  man.initColour("age");
  man.DensityColour(3, r, g, b);
  EXPECT_EQ(RGB(r, g, b), RGB(64, 128, 0));
}

TEST_F(ProjectTest, ColoursSurviveCsvExchangeWithCommasAndQuotes) {
  TtreeMan& man = makeTreeMan();
  int code = man.addColour("trees", RGB(7, 8, 9), "Q,1", "[B] \"odd\", with commas, and 'quotes'");
  ASSERT_TRUE(man.exportColours(file("colours.csv")));
  std::string text = readText(file("colours.csv"));
  EXPECT_EQ(text.rfind("\"group\",\"code\",\"r\",\"g\",\"b\",\"name\",\"caption\"\r\n", 0), 0u);
  // text values in quotes, numbers as they stand
  EXPECT_NE(text.find("\r\n\"trees\",1000,7,8,9,\"Q,1\",\"[B] \"\"odd\"\", with commas, and 'quotes'\"\r\n"),
            std::string::npos);
  auto before = rows(*settingsDb, "SELECT * FROM `colours` ORDER BY ROWID");
  // User code 1000 survives this delete. An import that merely added the missing rows would leave
  // it ahead of them, so equality in ROWID order shows that the table is replaced as a whole.
  execSQL(*settingsDb, "DELETE FROM `colours` WHERE `code` < 300");
  ASSERT_TRUE(man.importColours(file("colours.csv")));
  EXPECT_EQ(rows(*settingsDb, "SELECT * FROM `colours` ORDER BY ROWID"), before);
  std::string caption;
  ASSERT_TRUE(man.getDataCaption("trees", code, caption));
  EXPECT_EQ(caption, "[B] \"odd\", with commas, and 'quotes'");
  EXPECT_EQ(man.TreeCode("Q,1"), code);
}

// A refused file must leave every row in place. The "short line" case has a valid first line, so
// an import that wrote rows while still reading would already have changed the table.
TEST_F(ProjectTest, BadColourFilesAreRefusedAndTheTableKept) {
  TtreeMan& man = makeTreeMan();
  auto before = rows(*settingsDb, "SELECT * FROM `colours` ORDER BY ROWID");
  const char* header = "group,code,r,g,b,name,caption\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"no caption column", "group,code,r,g,b,name\ntrees,1,1,2,3,SS\n"},
      {"header only", header},
      {"short line", std::string(header) + "trees,1,1,2,3,SS,Sitka\ntrees,2,1,2\n"},
      {"code not a number", std::string(header) + "trees,one,1,2,3,SS,Sitka\n"},
      {"colour not a number", std::string(header) + "trees,1,1,2,blue,SS,Sitka\n"},
      {"colour out of range", std::string(header) + "trees,1,1,2,300,SS,Sitka\n"},
      {"unclosed quote", std::string(header) + "trees,1,1,2,3,SS,\"Sitka\n"},
  };
  for (const auto& c : cases) {
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // import opens it.
    std::ofstream(file("bad.csv"), std::ios::binary) << c.text;
    EXPECT_FALSE(man.importColours(file("bad.csv"))) << c.what;
    EXPECT_EQ(rows(*settingsDb, "SELECT * FROM `colours` ORDER BY ROWID"), before) << c.what;
  }
  EXPECT_FALSE(man.importColours(file("missing.csv")));
  // extra columns, a column twice (the last counts), upper-case group, CR LF line ends
  std::ofstream(file("ok.csv"), std::ios::binary)
      << "\"row\", \"Group\" ,code,r,g,b,name,caption,r\r\n1,TREES,1,0,0,0,SS,\"Sitka, spruce\",9\r\n"
      << "2, trees ,2, 1,2,3 , NS , \" Norway spruce\"\t,4\r\n";
  ASSERT_TRUE(man.importColours(file("ok.csv")));
  auto now = rows(*settingsDb, "SELECT * FROM `colours` ORDER BY ROWID");
  // Two rows remain in the entire table: an accepted file replaces all groups, not just those it
  // mentions.
  ASSERT_EQ(now.size(), 2u);
  // The first "r" column says 0 and the last 9, so red is 9; "TREES" is stored in lower case.
  EXPECT_EQ(now[0], (std::vector<std::string>{"trees", "1", "9", "0", "0", "SS", "Sitka, spruce"}));
  // blanks around a value are trimmed, those inside its quotes kept
  EXPECT_EQ(now[1], (std::vector<std::string>{"trees", "2", "4", "2", "3", "NS", " Norway spruce"}));
  EXPECT_EQ(man.TreeCodeColour(1), RGB(9, 0, 0));
}

// The register made on first use finds the species file in the program folder and the user's
// pictures in the configuration folder.
TEST_F(ProjectTest, RegisterOnFirstUseReadsTheProgramAndConfigurationFolders) {
  os->fbasedir = sampleFolder->path();
  ASSERT_TRUE(os->MakeDirectory(os->configdir() + "custom trees/"));
  writeStrip(os->configdir() + "custom trees/OK-winter.bmp", 40, 30);
  r_settings::release();   // the settings database of this test's configuration folder
  TtreeMan& man = treeManager();
  ASSERT_EQ(&man, treeMan.get());
  EXPECT_EQ(man.yields->count(), 9);
  double h = 0, stems = 0;
  ASSERT_TRUE(man.yields->heightAndStems("SS", 14, 40, h, stems));
  // Species number 1 and the abbreviation "SS" must lead to the same yield figures.
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 14, 40), h);
  ASSERT_EQ(man.custom->count(), 1);
  EXPECT_NE(man.custom->getImage(13, 0), nullptr);
  EXPECT_EQ(man.custom->getImage(13, 1), nullptr);
  // The global manager is dropped so that a later test does not inherit one built from this test's
  // folders.
  treeMan.reset();
  r_settings::release();
}
