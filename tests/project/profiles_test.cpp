// Tree characters and species aliases, their tables and their exchange.
#include "project_fixture.h"
#include "two_programs.h"

#include <cstring>
#include <set>

namespace {
// the record laid out by hand, field by field, little-endian
std::string handBlob(int32_t species, bool density, bool isDefault, bool bush, const double d[6], int32_t sapling,
                     int32_t multistem) {
  // The record is 100 bytes that start as zero. The fields fill bytes 0 to 71 and the last 28 stay
  // zero, so a comparison of whole blobs also fixes the tail.
  std::string b(100, '\0');
  auto put32 = [&](size_t at, int32_t v) {
    // The cast to unsigned makes the shift of a negative value plain: -7 is stored as F9 FF FF FF.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 255);
  };
  auto putD = [&](size_t at, double v) {
    // The bits of the double are copied into an integer first, so the byte order comes from the
    // shifts and not from the machine.
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 255);
  };
  put32(0, species);
  // Each flag takes a full four bytes, 0 or 1, which puts the first double at offset 16.
  put32(4, density);
  put32(8, isDefault);
  put32(12, bush);
  // Six doubles sit at 16, 24, 32, 40, 48 and 56. They end at 64, where the sapling age begins.
  for (int i = 0; i < 6; ++i) putD(16 + 8 * i, d[i]);
  put32(64, sapling);
  put32(68, multistem);
  return b;
}
}  // namespace

TEST_F(ProjectTest, FreshCharactersAndDefaults) {
  TtreeProfiles set(*settingsDb);
  ASSERT_EQ(set.count(), 1);
  EXPECT_EQ(set.getItem(0)->name, "default");
  EXPECT_EQ(set.getItem(0)->uid, 0);
  // Index 0 is the fallback character and is refused. Index 1 is past the end, because the set
  // holds one item.
  EXPECT_FALSE(set.Delete(0));
  EXPECT_FALSE(set.Delete(1));
  EXPECT_EQ(set.count(), 1);
  int i = set.add();
  TtreeProfile* p = set.getItem(i);
  EXPECT_EQ(p->name, "unnamed");
  EXPECT_GE(p->uid, 0);
  // The upper bound keeps new uids below the 12345678 used further down as a uid that no character
  // has.
  EXPECT_LE(p->uid, 9999998);
  EXPECT_DOUBLE_EQ(p->stretchY, 0.33);
  set.setDefault(13, p);
  EXPECT_EQ(set.getDefault(13), p);
  // A known uid wins whatever species is passed with it. An unknown uid falls back to the default
  // character of the species, here the one just set for 13.
  EXPECT_EQ(set.find(p->uid, 1), i);
  EXPECT_EQ(set.find(12345678, 13), i);
  // The default for species 13 still refers to this character, so deleting it must also drop that
  // link. Both lookups then end at item 0.
  ASSERT_TRUE(set.Delete(i));
  EXPECT_EQ(set.getDefault(13), set.getItem(0));
  EXPECT_EQ(set.find(12345678, 13), 0);
  EXPECT_EQ(set.find("nothing"), 0);
  // aliases before reading: the picture species by code, mixed species as the table gives them
  EXPECT_EQ(set.alias(212).altspecies, 15);
  EXPECT_EQ(set.alias(256).altspecies, 13);
  EXPECT_EQ(set.alias(256).altSpecies2, 15);
  EXPECT_EQ(set.alias(396).altspecies, 1);
  EXPECT_EQ(set.alias(396).altSpecies2, 5);
  std::set<int> uids;
  // The set drops repeats, so a size of 500 shows that no two uids were alike. Uid 0 must not be
  // handed out, since it belongs to the default character.
  for (int k = 0; k < 500; ++k) uids.insert(set.getItem(set.add())->uid);
  EXPECT_EQ(uids.size(), 500u);
  EXPECT_EQ(uids.count(0), 0u);
}

TEST_F(ProjectTest, CharactersAndAliasesSurviveExportAndImport) {
  {
    TtreeProfiles set(*settingsDb);
    TtreeProfile* p = set.getItem(set.add());
    // The apostrophe would end an SQL string early if the name were written into the statement
    // unquoted.
    p->name = "Tom's oak";
    p->setSpecies(13);
    p->setFromDensity = true;
    p->isSpeciesDefault = true;
    p->asBush = true;
    p->stretch = 1.5;
    p->uplift = 0.25;
    p->canopy = 0.4;
    p->stretchY = 0.2;
    p->upliftY = 0.7;
    p->canopyY = 0.1;
    p->saplingAge = 12;
    p->multistem = 30;
    set.setDefault(13, p);
    set.alias(212).htFactor = 1.234;
    set.alias(212).redTint = -20;
    set.alias(212).blueTint = 45;
    set.alias(256).altspecies = 2;
  }   // saved when freed
  TtreeProfiles again(*settingsDb);
  ASSERT_EQ(again.count(), 2);
  // Item 0 is the default character, so the added one comes back at index 1.
  TtreeProfile* p = again.getItem(1);
  EXPECT_EQ(p->name, "Tom's oak");
  EXPECT_EQ(p->species(), 13);
  EXPECT_TRUE(p->setFromDensity);
  EXPECT_TRUE(p->isSpeciesDefault);
  EXPECT_TRUE(p->asBush);
  EXPECT_DOUBLE_EQ(p->stretch, 1.5);
  EXPECT_DOUBLE_EQ(p->uplift, 0.25);
  EXPECT_DOUBLE_EQ(p->canopy, 0.4);
  EXPECT_DOUBLE_EQ(p->stretchY, 0.2);
  EXPECT_DOUBLE_EQ(p->upliftY, 0.7);
  EXPECT_DOUBLE_EQ(p->canopyY, 0.1);
  EXPECT_EQ(p->saplingAge, 12);
  EXPECT_EQ(p->multistem, 30);
  // The link from species to character is a pointer in memory, so reading has to build it again
  // and aim it at the object of this new set.
  EXPECT_EQ(again.getDefault(13), p);
  // The factor went in as 1.234 and comes back with two decimals.
  EXPECT_DOUBLE_EQ(again.alias(212).htFactor, 1.23);
  EXPECT_EQ(again.alias(212).redTint, -20);
  EXPECT_EQ(again.alias(212).blueTint, 45);
  EXPECT_EQ(again.alias(256).altspecies, 2);
  // Just the first picture species of 256 was changed, so the second must still be the one from
  // the built-in table.
  EXPECT_EQ(again.alias(256).altSpecies2, 15);
  // into a file of its own and back
  again.exportTo(*settingsDb);
  TliteDB other;
  other.setfile(file("exported.db"));
  // Nothing here creates tables in this database, so the export has to make them itself.
  again.exportTo(other);
  TtreeProfiles fromFile(*settingsDb);
  EXPECT_TRUE(fromFile.importFrom(other));
  EXPECT_EQ(fromFile.getItem(1)->name, "Tom's oak");
  // There is one alias row for each species code from 0 to 399, changed or not.
  EXPECT_EQ(rows(other, "SELECT COUNT(*) FROM `tree alias`")[0][0], "400");
}

TEST_F(ProjectTest, HandBuiltBlobEqualsTheExportedOne) {
  TtreeProfiles set(*settingsDb);
  TtreeProfile* p = set.getItem(set.add());
  // Negative numbers, here and in upliftY, check that the sign survives the byte layout.
  p->setSpecies(-7);
  p->setFromDensity = true;
  p->asBush = true;
  p->stretch = 0.75;
  p->uplift = 1e-3;
  p->canopy = 1;
  p->stretchY = 0.5;
  p->upliftY = -2.5;
  p->canopyY = 0.125;
  p->saplingAge = 20;
  p->multistem = 100;
  // The set is still alive when the table is queried, so the save made on freeing it would come
  // too late.
  set.exportTo(*settingsDb);
  const double d[6] = {0.75, 1e-3, 1, 0.5, -2.5, 0.125};
  std::string expected = handBlob(-7, true, false, true, d, 20, 100);
  auto got = rows(*settingsDb, "SELECT hex(`data`), length(`data`) FROM `tree profiles` WHERE `uid` = " +
                                   std::to_string(p->uid));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][1], "100");
  std::string hex;
  // The bytes must be unsigned: as a signed char, F9 would shift to a negative index into the
  // digits.
  for (unsigned char c : expected) {
    static const char* digits = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(got[0][0], hex);
}

TEST_F(ProjectTest, ShortAndLongBlobsReadToTheirLength) {
  // The order is stretch, uplift, canopy, then the same three for Y, so canopy is 0.5 and lies in
  // bytes 32 to 39.
  const double d[6] = {2, 3, 0.5, 0.6, 0.7, 0.8};
  std::string full = handBlob(15, true, true, false, d, 9, 40);
  // a flag reads true only when it is exactly 1
  full[4] = 2;
  // A field is taken when all its bytes are present, otherwise it keeps its fresh value. Three
  // bytes leave the species at 1, 40 bytes just complete the canopy, and 71 are one short of
  // multistem, which ends at 72.
  struct Case {
    size_t length;
    int species;
    bool density;
    double canopy;
    int multistem;
  } cases[] = {{0, 1, false, 0, 0},   {3, 1, false, 0, 0},   {20, 15, false, 0, 0}, {40, 15, false, 0.5, 0},
               {71, 15, false, 0.5, 0}, {72, 15, false, 0.5, 40}, {100, 15, false, 0.5, 40}};
  for (const auto& c : cases) {
    // A fresh character for each length keeps values read in one case from showing up in the next.
    TtreeProfile p;
    p.fromBlob(reinterpret_cast<const uint8_t*>(full.data()), c.length);
    EXPECT_EQ(p.species(), c.species) << c.length;
    EXPECT_EQ(p.setFromDensity, c.density) << c.length;
    EXPECT_DOUBLE_EQ(p.canopy, c.canopy) << c.length;
    EXPECT_EQ(p.multistem, c.multistem) << c.length;
  }
  // a longer blob is read to the record's 100 bytes only
  std::string longer = full + std::string(60, '\x7f');
  TtreeProfile p;
  p.fromBlob(reinterpret_cast<const uint8_t*>(longer.data()), longer.size());
  EXPECT_EQ(p.multistem, 40);
  // through the table: stored short and long blobs read back without trouble
  execSQL(*settingsDb, "CREATE TABLE `tree profiles` (`uid` INTEGER PRIMARY KEY, `name` TEXT, `data` BLOB)");
  // The short blob holds just a species, 0D 00 00 00, which is 13. The rows cover an empty blob,
  // one cut short, one beyond 100 bytes and a NULL.
  execSQL(*settingsDb, "INSERT INTO `tree profiles` VALUES (0, 'default', x''), (5, 'short', x'0D000000'), "
                       "(6, 'long', zeroblob(300)), (7, 'null', NULL)");
  TtreeProfiles set(*settingsDb);
  ASSERT_TRUE(set.importFrom(*settingsDb));
  ASSERT_EQ(set.count(), 4);
  EXPECT_EQ(set.getItem(1)->species(), 13);
  // The four bytes end before the stretch, so it keeps its fresh value of 1.
  EXPECT_DOUBLE_EQ(set.getItem(1)->stretch, 1.0);
  // Zeros that are present count as data: the species becomes 0, not the 1 that an empty blob
  // leaves.
  EXPECT_EQ(set.getItem(2)->species(), 0);
  EXPECT_EQ(set.getItem(3)->name, "null");
}

TEST_F(ProjectTest, AliasRowsOutsideTheCodeRangeAreIgnored) {
  execSQL(*settingsDb,
          "CREATE TABLE `tree alias` (`species` INTEGER PRIMARY KEY, `alias` INTEGER, `alias2` INTEGER, `htFactor` "
          "DOUBLE, `red tint` INTEGER, `green tint` INTEGER, `blue tint` INTEGER, `profile uid` INTEGER)");
  // Codes run from 0 to 399, so -1, 400 and 1000 fall outside and 230 is the one row to be taken.
  execSQL(*settingsDb, "INSERT INTO `tree alias` VALUES (-1, 2, 0, 9, 1, 1, 1, 5), (400, 2, 0, 9, 1, 1, 1, 5), "
                       "(1000, 2, 0, 9, 1, 1, 1, 5), (230, 8, 0, 1.5, 10, 20, 30, 0)");
  TtreeProfiles set(*settingsDb);
  // The result tells of the characters' table, which does not exist yet. The alias rows are read
  // all the same, as the checks on 230 show.
  EXPECT_FALSE(set.importFrom(*settingsDb));
  EXPECT_EQ(set.count(), 1);
  EXPECT_EQ(set.alias(230).altspecies, 8);
  EXPECT_DOUBLE_EQ(set.alias(230).htFactor, 1.5);
  EXPECT_EQ(set.alias(230).greenTint, 20);
  EXPECT_DOUBLE_EQ(set.alias(400).htFactor, 1.0);
  EXPECT_DOUBLE_EQ(set.alias(1000).htFactor, 1.0);
  // without rows of their own the mixed species read as oak with birch, spruce with spruce
  for (int code : {256, 320, 395}) {
    EXPECT_EQ(set.alias(code).altspecies, 13);
    EXPECT_EQ(set.alias(code).altSpecies2, 15);
  }
  for (int code : {294, 396}) {
    EXPECT_EQ(set.alias(code).altspecies, 1);
    EXPECT_EQ(set.alias(code).altSpecies2, 5);
  }
  // an emptied table of characters still leaves the one every lookup falls back on
  execSQL(*settingsDb, "CREATE TABLE `tree profiles` (`uid` INTEGER PRIMARY KEY, `name` TEXT, `data` BLOB)");
  // The table now exists, so the import succeeds even without rows, and the default character has
  // to be supplied by the set.
  EXPECT_TRUE(set.importFrom(*settingsDb));
  ASSERT_EQ(set.count(), 1);
  EXPECT_EQ(set.getDefault(13), set.getItem(0));
  EXPECT_EQ(set.getItem(0)->name, "default");

  // an alias table of another layout, short of the eight columns, is not read
  TliteDB shortDb;
  shortDb.setfile(file("short alias.db"));
  execSQL(shortDb, "CREATE TABLE `tree alias` (`species` INTEGER PRIMARY KEY, `alias` INTEGER)");
  execSQL(shortDb, "INSERT INTO `tree alias` VALUES (230, 8)");
  set.importFrom(shortDb);
  // The picture species goes back to the code's own, not to the 8 in the short table, while the
  // height factor is left alone.
  EXPECT_EQ(set.alias(230).altspecies, getdefAlternateCode(230));
  EXPECT_DOUBLE_EQ(set.alias(230).htFactor, 1.5);   // as the earlier import left it
}

TEST_F(ProjectTest, UserSpeciesTakeTheirPictureSpeciesAlias) {
  TtreeMan& man = makeTreeMan();
  int oak = man.addColour("trees", 0, "MYOAK", "[B] my oak");
  int fir = man.addColour("trees", 0, "MYFIR", "[C] my fir");
  TtreeProfiles set(*settingsDb);
  // Species 13 gets a tint and a factor of its own so that the checks can tell a borrowed picture
  // species from a copied alias.
  set.alias(13).redTint = 40;
  set.alias(13).htFactor = 2;
  TtreeProfile* p = set.getItem(set.add());
  set.setDefault(13, p);
  const TtreeAlias& a = set.alias(oak);
  EXPECT_EQ(a.altspecies, 13);
  EXPECT_EQ(a.redTint, 0);
  EXPECT_DOUBLE_EQ(a.htFactor, 1.0);
  // The default character set for 13 is not passed on to the user species that borrows its
  // picture.
  EXPECT_EQ(set.getDefault(oak), set.getItem(0));
  EXPECT_EQ(set.alias(fir).altspecies, 1);
  EXPECT_EQ(set.find(424242, oak), 0);
  // changing it changes nothing that stays
  set.alias(oak).redTint = 50;
  // A user species has no stored alias to change: the next lookup gives a plain one again.
  EXPECT_EQ(set.alias(oak).redTint, 0);
}

TEST_F(ProjectTest, FailedExportKeepsTheCharactersAlreadyStored) {
  {
    TtreeProfiles set(*settingsDb);
    set.getItem(set.add())->name = "kept";
  }
  ASSERT_EQ(rows(*settingsDb, "SELECT COUNT(*) FROM `tree profiles`")[0][0], "2");
  {
    TtreeProfiles set(*settingsDb);
    TtreeProfile* a = set.getItem(set.add());
    a->name = "clash";
    // two characters with one uid break the primary key part-way through the writing
    a->uid = set.getItem(1)->uid;
    // The export must be all or nothing. Rows removed or written before the failing insert have to
    // be undone, or the two stored characters would be lost.
    EXPECT_THROW(set.exportTo(*settingsDb), ESQLiteException);
    auto names = rows(*settingsDb, "SELECT `name` FROM `tree profiles` ORDER BY `uid`");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(rows(*settingsDb, "SELECT COUNT(*) FROM `tree alias`")[0][0], "400");
    // going out of scope saves what changed here, each character under its own uid: the
    // clash is written in place of the one it copied, and no row is added
  }
  EXPECT_EQ(rows(*settingsDb, "SELECT COUNT(*) FROM `tree profiles`")[0][0], "2");
}

TEST_F(ProjectTest, CloseDownSavesTheCharacters) {
  makeTreeMan();
  profiles = std::make_unique<TtreeProfiles>(*settingsDb);
  profiles->getItem(profiles->add())->name = "saved at close";
  // Closing down frees the global set, and freeing it is what saves, so the settings database must
  // still be open at this point.
  finalizeTrees();
  EXPECT_EQ(profiles, nullptr);
  EXPECT_EQ(treeMan, nullptr);
  EXPECT_EQ(rows(*settingsDb, "SELECT `name` FROM `tree profiles` WHERE `uid` <> 0")[0][0], "saved at close");
}

// Two programs share the settings. Each reads the characters at its start and saves at its
// close, in either order: what each added, changed or deleted is there after both, and a
// character neither touched is as it was.
TEST_F(ProjectTest, TwoProgramsOnOneSettingsFileKeepEachOthersCharacters) {
  for (const bool firstClosesFirst : {true, false}) {
    SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
    // The second pass must not find the characters the first one left, or the list of names would
    // not match.
    execSQL(*settingsDb, "DROP TABLE IF EXISTS `tree profiles`");
    execSQL(*settingsDb, "DROP TABLE IF EXISTS `tree alias`");
    int kept = 0, gone = 0;
    {
      TtreeProfiles set(*settingsDb);
      TtreeProfile* k = set.getItem(set.add());
      k->name = "kept";
      kept = k->uid;
      TtreeProfile* g = set.getItem(set.add());
      g->name = "deleted by the first";
      gone = g->uid;
      set.alias(13).redTint = 5;
    }
    // the second program's own connection to the same file
    TliteDB secondsDb;
    secondsDb.setfile(file("settings.db"));
    // Both sets are read before either changes anything, so each holds its own copy of the same
    // starting state.
    auto first = std::make_unique<TtreeProfiles>(*settingsDb);
    auto second = std::make_unique<TtreeProfiles>(secondsDb);
    first->getItem(first->add())->name = "first's";
    // The second program still holds this character, unchanged, and its save must not bring it
    // back when it closes last.
    ASSERT_TRUE(first->Delete(first->find(gone)));
    first->alias(212).blueTint = 30;
    second->getItem(second->add())->name = "second's";
    // The first program holds the old stretch of this character, and must not write it over the
    // new one if it closes last.
    second->getItem(second->find(kept))->stretch = 2.5;
    second->alias(13).greenTint = -10;
    closeInOrder(firstClosesFirst, first, second);
    TtreeProfiles after(*settingsDb);
    std::set<std::string> names;
    for (int i = 0; i < after.count(); ++i) names.insert(after.getItem(i)->name);
    EXPECT_EQ(names, (std::set<std::string>{"default", "kept", "first's", "second's"}));
    ASSERT_GE(after.find(kept), 0);
    EXPECT_DOUBLE_EQ(after.getItem(after.find(kept))->stretch, 2.5);
    EXPECT_EQ(after.alias(212).blueTint, 30);
    EXPECT_EQ(after.alias(13).greenTint, -10);
    // The red tint was stored before either program started. The second changed the green tint of
    // the same row, which must leave it as it was.
    EXPECT_EQ(after.alias(13).redTint, 5);
  }
}
