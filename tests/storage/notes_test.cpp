// The notes bundle: notes, attached files and links, with names taken from outside files.
#include "boxes.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_liteRead.h"
#include "storage/r_notes.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

class Notes : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override { finalizeServices(); }
  std::string put(const std::string& name, const std::string& bytes) {
    std::string f = tmp.file(name);
    writeFileAtomic(f, bytes);
    return f;
  }
  TempFolder tmp;
};

TEST_F(Notes, TextsFilesAndLinks) {
  Tnotes n;
  EXPECT_EQ(n.gettext("a"), "");
  EXPECT_FALSE(n.isLink("a"));
  n.settext("summary", "It's planted");
  EXPECT_EQ(n.getcount(), 1);
  EXPECT_EQ(n.db->ColumnType("notes", "file"), ftBlob);
  EXPECT_TRUE(n.changed());
  EXPECT_EQ(n.gettext("summary"), "It's planted");
  EXPECT_EQ(n.systemKeys().count(), 1);
  std::string plan = put("plan.pdf", std::string("%PDF\0bytes", 10));
  ASSERT_TRUE(n.add(plan));
  EXPECT_EQ(n.userKeys().count(), 1);
  EXPECT_EQ(n.userKeys()[0], "plan.pdf");
  std::string copy = n.getfname("plan.pdf");
  ASSERT_FALSE(copy.empty());
  EXPECT_NE(copy, plan);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(copy, bytes));
  EXPECT_EQ(bytes, std::string("%PDF\0bytes", 10));
  EXPECT_EQ(n.getfname("plan.pdf"), copy);
  EXPECT_EQ(n.getOriginal("plan.pdf"), plan);
  // a note holds no file: its copy is empty
  const std::string noteCopy = n.getfname("summary");
  ASSERT_FALSE(noteCopy.empty());
  ASSERT_TRUE(readFileBytes(noteCopy, bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(n.addAsLink(tmp.file("missing.txt")));
  std::string map = put("map.txt", "x");
  ASSERT_TRUE(n.addAsLink(map));
  EXPECT_TRUE(n.isLink("map.txt"));
  EXPECT_EQ(n.getLink("map.txt"), map);
  EXPECT_EQ(n.getLink("plan.pdf"), "");
  EXPECT_EQ(n.getcount(), 3);
  EXPECT_FALSE(n.rename("map.txt", "plan.pdf"));
  EXPECT_FALSE(n.rename("map.txt", ""));
  EXPECT_TRUE(n.rename("map.txt", "map"));
  EXPECT_TRUE(n.isLink("map"));
  EXPECT_EQ(n.getLink("map.txt"), "");
  // a rename changes the entry, not the key lists; deleting removes the name it is given
  EXPECT_GE(n.userKeys().indexOf("map.txt"), 0);
  EXPECT_LT(n.userKeys().indexOf("map"), 0);
  EXPECT_TRUE(n.deleteKey("map"));
  EXPECT_FALSE(n.deleteKey("map"));
  EXPECT_EQ(n.getcount(), 3);
  EXPECT_TRUE(n.deleteKey("plan.pdf"));
  EXPECT_EQ(n.getcount(), 2);
  std::string bundle = n.database();
  n.clear();
  EXPECT_FALSE(fileExists(bundle));
  EXPECT_FALSE(fileExists(copy));
}

// The key lists take the names of new entries as they are made; the bundle's "is system"
// column decides them when it is opened. Deleting everything removes the files handed out.
TEST_F(Notes, SystemKeysAndDeletingEverything) {
  Tnotes n;
  ASSERT_TRUE(n.add(put("site.txt", "x")));
  ASSERT_EQ(n.userKeys().count(), 1);
  n.addSystemKey("site.txt");   // an existing entry becomes a system entry; the lists stay
  EXPECT_EQ(n.userKeys().count(), 1);
  EXPECT_EQ(n.systemKeys().count(), 0);
  n.addSystemKey("layout");     // a new, empty system entry
  ASSERT_EQ(n.systemKeys().count(), 1);
  EXPECT_EQ(n.systemKeys()[0], "layout");
  // a file attached under a system entry's name is listed as a user entry as well
  ASSERT_TRUE(n.add(put("layout", "y")));
  EXPECT_EQ(n.userKeys().count(), 2);
  EXPECT_EQ(n.getcount(), 3);
  // opened again, each entry is listed once, by its "is system"
  n.preserveFile = true;
  const std::string bundle = n.database();
  n.setdata(bundle);
  n.preserveFile = false;
  EXPECT_EQ(n.userKeys().count(), 0);
  ASSERT_EQ(n.systemKeys().count(), 2);
  EXPECT_EQ(n.systemKeys()[1], "site.txt");
  const std::string handedOut = n.getfname("site.txt");
  ASSERT_TRUE(fileExists(handedOut));
  n.deleteAll();
  EXPECT_TRUE(n.changed());
  EXPECT_FALSE(fileExists(handedOut));
  EXPECT_EQ(n.getOriginal("site.txt"), "");
  EXPECT_EQ(n.gettext("layout"), "");
  EXPECT_EQ(n.getcount(), 2);   // the lists keep the names until the bundle is opened again
}

TEST_F(Notes, NamesFromFilesAreValuesNotSql) {
  // names a file system allows that would end or change a pasted statement
  const char* names[] = {"it's.txt", "a' OR '1'='1.txt", "x'); DROP TABLE notes; --.txt", "`tick`.txt"};
  Tnotes n;
  for (const char* name : names) ASSERT_TRUE(n.add(put(name, name))) << name;
  EXPECT_EQ(n.userKeys().count(), 4);
  for (const char* name : names) {
    std::string bytes;
    ASSERT_TRUE(readFileBytes(n.getfname(name), bytes)) << name;
    EXPECT_EQ(bytes, name);
  }
  EXPECT_TRUE(n.deleteKey(names[1]));
  EXPECT_EQ(n.getcount(), 3);
  EXPECT_FALSE(n.getfname(names[0]).empty());
}

TEST_F(Notes, ABundleTravelsThroughMemory) {
  std::string bytes;
  {
    Tnotes n;
    n.preserveFile = true;
    n.settext("one", "1");
    n.add(put("f.txt", "data"));
    std::string f = n.database();
    n.clear();
    ASSERT_TRUE(readFileBytes(f, bytes));
    deleteFile(f);
  }
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  Tnotes back;
  ASSERT_TRUE(back.LoadFromMem(m));
  EXPECT_EQ(back.gettext("one"), "1");
  EXPECT_EQ(back.systemKeys().count(), 1);
  EXPECT_EQ(back.userKeys().count(), 1);
  EXPECT_FALSE(back.changed());
}

}  // namespace

namespace {

TEST_F(Notes, ACellHoldsTheWholeBundle) {
  TliteDB db;
  db.setfile(tmp.file("plots.db"));
  ASSERT_TRUE(db.ExecSQL("CREATE TABLE plots (name TEXT, notes NOTEBLOB)"));
  TliteRead r(&db, "plots");
  Tnotes empty;
  r.getnamed("name")->sets("none");
  r.getnamed("notes")->writeNotes(empty);
  ASSERT_TRUE(r.insertNew());
  Tnotes n;
  n.settext("soil", "clay");
  r.getnamed("name")->sets("A");
  r.getnamed("notes")->writeNotes(n);
  ASSERT_TRUE(r.insertNew());
  EXPECT_EQ(db.getstr("SELECT count(*) FROM plots WHERE notes IS NULL"), "1");
  Tnotes back;
  EXPECT_FALSE(r.getColumnNotes("notes", "name = 'none'", back));
  ASSERT_TRUE(r.getColumnNotes("notes", "name = 'A'", back));
  EXPECT_EQ(back.gettext("soil"), "clay");
  EXPECT_NE(back.database(), n.database());
  // a cell read replaces the store's bundle; a bundle the store keeps stays on disk
  Tnotes other;
  other.settext("kept", "yes");
  const std::string before = other.database();
  other.preserveFile = true;
  ASSERT_TRUE(r.getColumnNotes("notes", "name = 'A'", other));
  EXPECT_EQ(other.gettext("soil"), "clay");
  EXPECT_EQ(other.gettext("kept"), "");
  EXPECT_NE(other.database(), before);
  EXPECT_TRUE(fileExists(before));
  deleteFile(before);
  // a cell whose bytes are no bundle still holds a blob: the answer says so
  TMemoryStream junk;
  junk.write("junk", 4);
  r.clearvalues();
  r.getnamed("name")->sets("J");
  r.getnamed("notes")->setmem(&junk);
  ASSERT_TRUE(r.insertNew());
  Tnotes fromJunk;
  EXPECT_TRUE(r.getColumnNotes("notes", "name = 'J'", fromJunk));
  EXPECT_EQ(fromJunk.getcount(), 0);
}

}  // namespace

namespace {

TEST_F(Notes, TheConnectionExchangesABundleWithACell) {
  TliteDB db;
  db.setfile(tmp.file("plots.db"));
  ASSERT_TRUE(db.ExecSQL("CREATE TABLE plots (name TEXT, notes NOTEBLOB)"));
  ASSERT_TRUE(db.ExecSQL("INSERT INTO plots VALUES ('A', NULL), ('short', zeroblob(1999))"));
  Tnotes n;
  n.settext("soil", "clay");
  ASSERT_TRUE(db.setColumnNotes("plots", "notes", "name = 'A'", n));
  Tnotes back;
  back.settext("kept", "yes");
  // a blob too short to be a bundle leaves the store as it was
  EXPECT_FALSE(db.getColumnNotes("plots", "notes", "name = 'short'", back));
  EXPECT_EQ(back.gettext("kept"), "yes");
  std::string before = back.database();
  back.preserveFile = true;   // a cell read replaces the working file all the same
  ASSERT_TRUE(db.getColumnNotes("plots", "notes", "name = 'A'", back));
  EXPECT_EQ(back.gettext("soil"), "clay");
  EXPECT_EQ(back.gettext("kept"), "");
  // the store's earlier working file is gone
  EXPECT_FALSE(fileExists(before));
}

// A cell takes the file the store's connection names, and a cell read first deletes that
// file, saying so when it cannot.
TEST_F(Notes, TheConnectionsFileIsWhatACellExchanges) {
  TliteDB db;
  db.setfile(tmp.file("plots.db"));
  ASSERT_TRUE(db.ExecSQL("CREATE TABLE plots (name TEXT, notes NOTEBLOB)"));
  ASSERT_TRUE(db.ExecSQL("INSERT INTO plots VALUES ('A', NULL)"));
  Tnotes n;
  n.settext("soil", "clay");
  const std::string kept = n.database();
  n.preserveFile = true;
  n.clear();
  // the bundle kept on the disk is still the file the connection names
  ASSERT_TRUE(fileExists(kept));
  ASSERT_TRUE(db.setColumnNotes("plots", "notes", "name = 'A'", n));
  EXPECT_FALSE(db.isColumnNull("plots", "notes", "name = 'A'"));
  deleteFile(kept);

  // a cell read into a cleared store: its working file is already gone, which is said
  Tnotes cleared;
  cleared.settext("old", "x");
  cleared.clear();
  const size_t boxes = boxTexts().size();
  ASSERT_TRUE(db.getColumnNotes("plots", "notes", "name = 'A'", cleared));
  ASSERT_EQ(boxTexts().size(), boxes + 1);
  EXPECT_EQ(boxTexts().back(), "Tlitedb getcolumnnotes");
  EXPECT_EQ(cleared.gettext("soil"), "clay");
}

}  // namespace
