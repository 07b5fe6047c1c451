/*
 * Checks that named values written through a settings object land in a table row found by group
 * and key, and come back as written or as the caller's default. SetUp builds the services first,
 * because the settings database is placed in their configuration folder. A call that names a
 * database works on that one, and a call without one works on the object's own. Results are
 * checked through the read methods and by SQL on the table itself, while a counter picks up the
 * errors the project database reports.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// The services object over a private configuration folder, a settings object on its own
// database there, and a project database beside it.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setconfig(tmp.path() + "config/");
    s = std::make_unique<TsettingsDB>("program");
    // Set before the file is opened, so that an error reported while opening is counted too.
    project.onError = [this](TObject*) { ++reports; };
    project.setfile(tmp.file("project.db"));
  }
  void TearDown() override {
    // Members are destroyed only after TearDown has returned, so the settings object is let go and
    // the project closed by hand while the services still exist.
    s.reset();
    project.close();
    finalizeServices();
  }
  // the stored text of a value, straight from the table
  std::string stored(const std::string& group, const std::string& key) {
    // Group and key are bound rather than pasted in, so a group such as "Farmer's fields" needs no
    // quoting here. The backticks are needed because GROUP is an SQL keyword.
    return project.getS("settings", "value", {"`group` = ? AND `key` = ?", {group, key}});
  }
  // Declared first and so destroyed last: the folder outlives both databases that have files in
  // it.
  TempFolder tmp;
  std::unique_ptr<TsettingsDB> s;
  TliteDB project;
  // Counts the project's errors only; the settings object's own database has no handler here.
  int reports = 0;
};

TMemoryStream streamOf(const std::string& bytes) {
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Back to the start, so that whoever takes the stream reads from its first byte.
  m.position = 0;
  return m;
}

}  // namespace

TEST_F(SettingsTest, EveryKindOfValueRoundTripsInAGroup) {
  const std::string group = "Farmer's fields", folder = "C:\\Maps\\Farmer's fields\\";
  s->writestring(project, group, "folder", folder);
  s->writeInt(project, group, "count", -12);
  s->writeDouble(project, group, "ratio", -0.25);
  s->writeDouble(project, group, "big", 1000000);
  // The last argument is the number of decimals. 1.23456 with 2 is stored as "1.23", 1.75 with 0
  // rounds to "2", and a negative count such as -3 acts like 0. Without the argument six decimals
  // are written, so -0.25 becomes "-0.250000".
  s->writeDouble(project, group, "two places", 1.23456, 2);
  s->writeDouble(project, group, "no places", 1.75, 0);
  s->writeDouble(project, group, "below none", 1.75, -3);
  s->writeBool(project, group, "on", true);
  s->writeBool(project, group, "off", false);
  // The length is given because the bytes begin with a NUL, at which a plain C string would end: 2
  // bytes and the 11 of " blob bytes" make 13.
  TMemoryStream blob = streamOf(std::string("\0\xff blob bytes", 13));
  s->writeBlob(project, group, "it's a blob", &blob);

  EXPECT_EQ(s->readString(project, group, "folder", ""), folder);
  EXPECT_EQ(s->readInt(project, group, "count", 0), -12);
  EXPECT_EQ(s->readDouble(project, group, "ratio", 0), -0.25);
  EXPECT_EQ(s->readBool(project, group, "on", false), true);
  EXPECT_EQ(s->readBool(project, group, "off", true), false);
  TMemoryStream back;
  EXPECT_TRUE(s->readBlob(project, group, "it's a blob", back));
  EXPECT_EQ(back.asString(), blob.asString());

  // the stored forms
  EXPECT_EQ(stored(group, "count"), "-12");
  EXPECT_EQ(stored(group, "ratio"), "-0.250000");
  EXPECT_EQ(stored(group, "big"), "1000000.000000");
  EXPECT_EQ(stored(group, "two places"), "1.23");
  EXPECT_EQ(stored(group, "no places"), "2");
  EXPECT_EQ(stored(group, "below none"), "2");
  EXPECT_EQ(stored(group, "on"), "yes");
  // A row made by a blob alone has no text, which reads as an empty string.
  EXPECT_EQ(stored(group, "it's a blob"), "");

  TStringList& lines = s->getSection(project, group);
  // One line for each of the ten keys written above, the blob's included, in the order of writing.
  ASSERT_EQ(lines.count(), 10);
  EXPECT_EQ(lines[0], "folder=" + folder);
  EXPECT_EQ(lines[1], "count=-12");
  EXPECT_TRUE(s->getSection(project, "general").empty());
  EXPECT_EQ(reports, 0);
}

TEST_F(SettingsTest, DefaultsAndTextsThatDoNotConvert) {
  EXPECT_EQ(s->readString(project, "g", "missing", "dflt"), "dflt");
  // The default comes back at the six decimals of a stored number: 0.0000004 turns into 0, while
  // 2.5 is unchanged.
  EXPECT_EQ(s->readDouble(project, "g", "missing", 0.0000004), 0);
  EXPECT_EQ(s->readDouble(project, "g", "missing", 2.5), 2.5);
  EXPECT_EQ(s->readInt(project, "g", "missing", 7), 7);
  EXPECT_EQ(s->readBool(project, "g", "missing", true), true);
  s->writestring(project, "g", "abc", "abc");
  s->writestring(project, "g", "comma", "1,5");
  s->writestring(project, "g", "Yes", "Yes");
  // A default stands in for a missing key only. A text that is there but does not convert gives 0
  // or false, whatever default was passed.
  EXPECT_EQ(s->readInt(project, "g", "abc", 5), 0);
  EXPECT_EQ(s->readDouble(project, "g", "abc", 5), 0);
  EXPECT_EQ(s->readBool(project, "g", "abc", true), false);
  // A comma is taken as the decimal point, so "1,5" reads as 1.5.
  EXPECT_EQ(s->readDouble(project, "g", "comma", 0), 1.5);
  // Only the lower-case "yes" that writeBool stores counts as true.
  EXPECT_EQ(s->readBool(project, "g", "Yes", true), false);
  // group and key compare exactly
  EXPECT_EQ(s->readString(project, "G", "abc", "none"), "none");
}

TEST_F(SettingsTest, BlobsUnderAnyGroupAndKeyKeepToTheirOwnRow) {
  // The last name holds a NUL in its middle, hence the explicit length of 4.
  const std::string values[] = {"it's", "x'); DROP TABLE settings; --", "a ? b", std::string("g\0'k", 4)};
  for (const std::string& v : values) {
    TMemoryStream blob = streamOf("bytes of " + v);
    s->writeBlob(project, v, v, &blob);
    s->writeBlob(project, v, "other", &blob);
  }
  // Runs once all eight rows exist, so an update that matched more than its own group and key
  // would show in the "other" row of the same group.
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    TMemoryStream blob = streamOf("changed " + v), back;
    s->writeBlob(project, v, v, &blob);
    EXPECT_TRUE(s->readBlob(project, v, v, back));
    EXPECT_EQ(back.asString(), "changed " + v);
    EXPECT_TRUE(s->readBlob(project, v, "other", back));
    EXPECT_EQ(back.asString(), "bytes of " + v);
    EXPECT_FALSE(s->readBlob(project, v, v + "x", back));
  }
  // Four groups with two keys each; the second round of writes added no row.
  EXPECT_EQ(project.GetRowCount("settings"), 8);
  EXPECT_EQ(reports, 0);
}

TEST_F(SettingsTest, OneRowPerGroupAndKeyWhateverIsWritten) {
  s->writestring(project, "g", "k", "first");
  s->writestring(project, "g", "k", "second");
  EXPECT_EQ(project.GetRowCount("settings", "`group` = 'g'"), 1);
  EXPECT_EQ(s->readString(project, "g", "k", ""), "second");

  TMemoryStream blob = streamOf("bytes");
  s->writeBlob(project, "g", "k", &blob);
  // Text and blob are separate columns of one row, so writing the text must leave the blob's bytes
  // alone.
  s->writestring(project, "g", "k", "third");
  EXPECT_EQ(project.GetRowCount("settings", "`group` = 'g'"), 1);
  TMemoryStream back;
  EXPECT_TRUE(s->readBlob(project, "g", "k", back));
  EXPECT_EQ(back.asString(), "bytes");
  EXPECT_EQ(s->readString(project, "g", "k", ""), "third");

  // an empty stream stores NULL; a missing key leaves the stream empty
  TMemoryStream empty;
  s->writeBlob(project, "g", "k", &empty);
  EXPECT_FALSE(s->readBlob(project, "g", "k", back));
  back = streamOf("left over");
  EXPECT_FALSE(s->readBlob(project, "g", "missing", back));
  EXPECT_EQ(back.size(), 0);
}

// The new woodland of a project writes its settings inside the caller's transaction: the
// update of a value already there joins it, without a report, and lasts with its commit.
TEST_F(SettingsTest, AWriteInsideTheCallersTransactionJoinsIt) {
  s->writestring(project, "woodland", "type", "static");
  ASSERT_TRUE(project.beginUpdate());
  s->writestring(project, "woodland", "type", "events");
  // The year is a new key and takes the insert path, where the type above took the update path;
  // both have to join the open transaction.
  s->writeInt(project, "woodland", "year", 2030);
  // Still set, so neither write ended the transaction that the caller opened.
  EXPECT_TRUE(project.inTrans);
  EXPECT_TRUE(project.endUpdate());
  EXPECT_EQ(reports, 0);
  project.reload();
  EXPECT_EQ(stored("woodland", "type"), "events");
  EXPECT_EQ(stored("woodland", "year"), "2030");
}

// A value is bound, not written into the statement: a NUL inside it no longer ends the
// statement's text (an SQL error and the value lost), and quotes stay plain characters.
TEST_F(SettingsTest, ValuesOfAnyCharacterRoundTrip) {
  const std::string values[] = {std::string("before\0after", 12), "it's", "'); DROP TABLE settings; --",
                                std::string("\0", 1)};
  for (const std::string& v : values) {
    s->writestring(project, "g", "k", v);
    EXPECT_EQ(s->readString(project, "g", "k", "missing"), v);
    // The four keys made here share their first three characters and differ only after the NUL.
    // Cut off there, they would all be "key" and fall on one row.
    s->writestring(project, "g", std::string("key\0", 4) + v, v);
    EXPECT_EQ(s->readString(project, "g", std::string("key\0", 4) + v, "missing"), v);
  }
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(project.tableExists("settings"));
  // The row "k" was overwritten on each round, and the longer keys added one row per value.
  EXPECT_EQ(project.GetRowCount("settings", "`group` = 'g'"), 1 + 4);
}

TEST_F(SettingsTest, ErasingValuesAndSections) {
  s->writeInt(project, "a", "1", 1);
  s->writeInt(project, "a", "2", 2);
  // The same key as in group "a", to show that erasing goes by group and key together.
  s->writeInt(project, "b", "1", 1);
  // Erasing a key that is not there changes nothing: three rows before and three after.
  s->eraseValue(project, "a", "missing");
  EXPECT_EQ(project.GetRowCount("settings"), 3);
  s->eraseValue(project, "a", "1");
  EXPECT_FALSE(s->exists(project, "a", "1"));
  EXPECT_TRUE(s->exists(project, "a", "2"));
  s->eraseSection(project, "a");
  EXPECT_FALSE(s->exists(project, "a", "2"));
  EXPECT_TRUE(s->exists(project, "b", "1"));
}

TEST_F(SettingsTest, TheOwnDatabaseAndAnotherTableName) {
  // The name given to the constructor becomes the file name, inside the configuration folder.
  EXPECT_EQ(s->db->database(), os->configdir() + "program.db");
  s->writeDouble("view", "scale", 2500);
  s->writeBool("view", "grid", true);
  EXPECT_EQ(s->readDouble("view", "scale", 0), 2500);
  EXPECT_TRUE(s->readBool("view", "grid", false));
  EXPECT_EQ(s->getSection("view").count(), 2);
  s->eraseSection("view");
  EXPECT_EQ(s->readInt("view", "scale", -1), -1);

  s->setTable("analysis");
  // The new table is made at once in the object's own database. In another database it appears
  // when that is first used, here by a mere read that returns its default.
  EXPECT_TRUE(s->db->tableExists("analysis"));
  EXPECT_EQ(s->readString(project, "sun", "hour", "12"), "12");
  EXPECT_TRUE(project.tableExists("analysis"));
  s->writeInt(project, "sun", "hour", 15);
  // Switching back does not move anything: the hour stays in "analysis", and "settings" has no
  // such key, so the default 0 is returned.
  s->setTable("settings");
  EXPECT_EQ(s->readInt(project, "sun", "hour", 0), 0);
  EXPECT_EQ(project.getS("analysis", "value", "`key` = 'hour'"), "15");
}

TEST_F(SettingsTest, ATableWithoutItsBlobColumnGetsOne) {
  TliteDB old;
  old.setfile(tmp.file("old.db"));
  ASSERT_TRUE(old.ExecSQL("CREATE TABLE settings ('group' TEXT, 'key' TEXT, 'value' TEXT)"));
  ASSERT_TRUE(old.ExecSQL("INSERT INTO settings VALUES ('g', 'k', 'kept')"));
  TMemoryStream blob = streamOf("new");
  // The row exists but its table has no column for the blob. The write adds the column and must
  // keep the text already in the row.
  s->writeBlob(old, "g", "k", &blob);
  TMemoryStream back;
  EXPECT_TRUE(s->readBlob(old, "g", "k", back));
  EXPECT_EQ(back.asString(), "new");
  EXPECT_EQ(s->readString(old, "g", "k", ""), "kept");

  // met inside the caller's transaction, the column joins it, without a report
  TliteDB older;
  // A counter of its own, as the fixture's is tied to the project database.
  int oldReports = 0;
  older.onError = [&](TObject*) { ++oldReports; };
  older.setfile(tmp.file("older.db"));
  ASSERT_TRUE(older.ExecSQL("CREATE TABLE settings ('group' TEXT, 'key' TEXT, 'value' TEXT)"));
  ASSERT_TRUE(older.beginUpdate());
  // This table has no rows, so the missing column is met on an insert; the case above met it on an
  // update.
  s->writeBlob(older, "g", "k", &blob);
  EXPECT_TRUE(older.endUpdate());
  EXPECT_EQ(oldReports, 0);
  EXPECT_TRUE(s->readBlob(older, "g", "k", back));
  EXPECT_EQ(back.asString(), "new");
}

TEST_F(SettingsTest, TheSharedObjectIsMadeOnFirstUse) {
  TsettingsDB& one = r_settings::settings();
  EXPECT_EQ(&one, &r_settings::settings());
  // The path must lie in this test's folder, so an object left over from an earlier test's folder
  // would fail here.
  EXPECT_EQ(one.db->database(), os->configdir() + os->appname() + ".db");
  EXPECT_TRUE(one.db->valid());
}
