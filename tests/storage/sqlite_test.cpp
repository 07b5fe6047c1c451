/*
 * Exercises the shared SQLite binding, from finding and loading the library to its texts, type
 * words, list of connections and raw entry points, and then the binary form in which lists of
 * points are stored. The binding is reached through the global q, which exists once a database
 * object has been constructed, so tests that use q make one first even if they never open it. The
 * tests of point blobs build their expected bytes by hand, so that writer and reader are not
 * merely checked against each other.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "db_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

TEST(SqlBinding, LoadsTheLibraryAndGivesItsTextsAndWords) {
  TliteDB first;  // makes the binding
  // Fatal checks, since the lines below go through this pointer and call into the loaded library.
  ASSERT_TRUE(q);
  ASSERT_NE(q->h, nullptr) << q->loadError;
  EXPECT_EQ(q->SQLite3_Version().substr(0, 2), "3.");
  EXPECT_EQ(q->errorMessage(0), "Successful result");
  EXPECT_EQ(q->errorMessage(5), "The database file is locked");
  EXPECT_EQ(q->errorMessage(26), "File opened that is not a database file");
  EXPECT_EQ(q->errorMessage(101), "sqlite3_step() has finished executing");
  // A code without a text of its own falls back to a message that carries its number.
  EXPECT_EQ(q->errorMessage(27), "Unknown SQLite Error Code \"27\"");

  EXPECT_EQ(q->q(""), "''");
  // q doubles the inner quotes and adds the outer ones, k only doubles them, and dequote undoes k.
  // Names go in backticks instead, with inner backticks doubled.
  EXPECT_EQ(q->q("Farmer's"), "'Farmer''s'");
  EXPECT_EQ(q->k("Farmer's"), "Farmer''s");
  EXPECT_EQ(q->dequote("Farmer''s"), "Farmer's");
  EXPECT_EQ(quoteName("a`b"), "`a``b`");
}

TEST(SqlBinding, TypeWordsBothWays) {
  TliteDB first;
  // Each row gives a code, its word, the code read back from that word, and the code's generic
  // type. The way back is not an exact inverse: 2 gives "INTEGER", which reads as 3, and 62 shares
  // "IMAGEBLOB" with 17, which is what it reads as. The generic type goes by the code and not the
  // word, so 17 gives 15 but 62 gives 1.
  struct Case {
    int code;
    const char* word;
    int readBack;
    int generic;
  } cases[] = {
      {1, "TEXT", 1, 1},           {2, "INTEGER", 3, 3},         {5, "BOOLTEXT", 5, 1},
      {6, "DOUBLE", 6, 6},         {9, "DATETEXT", 9, 1},        {11, "DATETIME", 11, 1},
      {14, "INTEGER PRIMARY KEY AUTOINCREMENT", 25, 1},           {15, "BLOB", 15, 15},
      {17, "IMAGEBLOB", 17, 15},   {20, "TINYINT", 1, 1},        {25, "INTEGER PRIMARY KEY", 25, 1},
      {27, "AREADOUBLE", 27, 6},   {29, "NOTEBLOB", 29, 15},     {51, "COLOURTEXT", 51, 1},
      {52, "PERCENTINT", 52, 3},   {61, "XYBLOB", 61, 15},       {62, "IMAGEBLOB", 17, 1},
      {67, "POLYXYBLOB", 67, 15},  {69, "FILETEXT", 69, 1},      {0, "TEXT", 1, 1},
      {50, "TEXT", 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(q->TypeName(c.code), c.word) << c.code;
    EXPECT_EQ(q->TypeCode(c.word), c.readBack) << c.word;
    EXPECT_EQ(q->genericType(c.code), c.generic) << c.code;
  }
  // Words are matched without regard to case. "DOUBLEX" shows that starting with a known word is
  // not enough: it falls back to 1, the code of "TEXT".
  EXPECT_EQ(q->TypeCode("double"), 6);
  EXPECT_EQ(q->TypeCode("DOUBLEX"), 1);
  EXPECT_EQ(q->TypeCode("POINT"), 15);
  EXPECT_EQ(q->TypeCode("DATETIMETEXT"), 11);
}

namespace {
// whether the file is mapped into this process, as the system lists its mappings
bool mapped(const std::string& file) {
  // The system lists mappings by their real path, so links are resolved before comparing. The weak
  // form also accepts a file that does not exist.
  const std::string want = std::filesystem::weakly_canonical(file).string();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  // The path is the last thing on a line, so only the line's end is compared. A mapped file that
  // has since been deleted is listed with a suffix and would not match, so ask while the file
  // still exists.
  while (std::getline(maps, line))
    if (line.size() >= want.size() && line.compare(line.size() - want.size(), want.size(), want) == 0) return true;
  return false;
}
}  // namespace

// The library is taken from the folder given, else through the system's own search; a copy
// planted in the configuration folder is never loaded. A library once loaded stays loaded
// after its binding is gone.
TEST(SqlBinding, TakenFromTheGivenFolderNeverFromTheConfigurationFolderAndKeptLoaded) {
  std::string system;
  for (const char* f : {"/usr/lib/x86_64-linux-gnu/libsqlite3.so.0", "/lib/x86_64-linux-gnu/libsqlite3.so.0",
                        "/usr/lib64/libsqlite3.so.0", "/usr/lib/libsqlite3.so.0"})
    if (fileExists(f)) system = f;
  if (system.empty()) GTEST_SKIP() << "no system library file to copy";
  TempFolder tmp;
  // Notes whether the services are made here or were already there, because the end of the test
  // must undo only what it did itself.
  const bool made = !os;
  if (made) os = std::make_unique<Tos>();
  const std::string kept = os->configdir();
  os->setconfig(tmp.path() + "config/");
  const std::string planted = os->configdir() + "libsqlite3.so.0";
  const std::string given = tmp.path() + "given/", empty = tmp.path() + "empty/";
  forceDirectories(given);
  forceDirectories(empty);
  ASSERT_TRUE(copyFile(system, planted, false));
  ASSERT_TRUE(copyFile(system, given + "libsqlite3.so.0", false));
  {
    // The folder holds no library, so the bare file name is left to the system's search, and that
    // bare name is what dllname shows.
    TsqlBase binding(empty);
    EXPECT_NE(binding.h, nullptr) << binding.loadError;
    EXPECT_EQ(binding.dllname, "libsqlite3.so.0");
    EXPECT_FALSE(mapped(planted));
  }
  // no folder given: the services object's program folder
  const std::string base = os->basedir();
  // Only for the next binding; the old program folder is put back right after it.
  os->setBaseDir(given);
  {
    TsqlBase binding("");
    EXPECT_EQ(binding.dllname, given + "libsqlite3.so.0");
    EXPECT_NE(binding.h, nullptr) << binding.loadError;
  }
  os->setBaseDir(base);
  {
    TsqlBase binding(given);
    ASSERT_NE(binding.h, nullptr) << binding.loadError;
    EXPECT_EQ(binding.dllname, given + "libsqlite3.so.0");
    EXPECT_NE(binding.SQLite3_Version(), "");
    EXPECT_TRUE(mapped(given + "libsqlite3.so.0"));
  }
  // The binding went out of scope above, yet the mapping has to remain.
  EXPECT_TRUE(mapped(given + "libsqlite3.so.0")) << "the library was unloaded with its binding";
  EXPECT_FALSE(mapped(planted));
  // a file of that name in the folder that is no library is the one taken: nothing is bound
  const std::string broken = tmp.path() + "broken/";
  forceDirectories(broken);
  // A text file under the library's name. The binding does not go on to the system's copy: the
  // handle and entry points stay null, loadError says why, and dllname names the file that was
  // tried.
  ASSERT_TRUE(writeFileAtomic(broken + "libsqlite3.so.0", "not a library"));
  {
    TsqlBase binding(broken);
    EXPECT_EQ(binding.h, nullptr);
    EXPECT_EQ(binding.pOpen, nullptr);
    EXPECT_FALSE(binding.loadError.empty());
    EXPECT_EQ(binding.dllname, broken + "libsqlite3.so.0");
  }
  if (made)
    finalizeServices();
  else if (!kept.empty())
    os->setconfig(kept);
}

TEST(SqlBinding, AnUnboundEntryPointRaisesInsteadOfBeingCalled) {
  TliteDB first;
  // The binding is shared by the whole process, so the entry point must be put back or later tests
  // would raise as well. The check in between is a non-fatal one, so the restoring line runs even
  // if it fails.
  auto saved = q->pstep;
  q->pstep = nullptr;
  EXPECT_THROW(q->Sqlite3_Step(nullptr), ESQLiteException);
  q->pstep = saved;
}

TEST(SqlBinding, ConnectionsAreListedAndFoundByNameWithoutCase) {
  Db a("One.db");
  TliteDB b;
  EXPECT_EQ(q->find(a.tmp.file("one.DB")), &a.db);
  EXPECT_TRUE(q->inUse(a.tmp.file("ONE.db")));
  EXPECT_EQ(q->find(a.tmp.file("two.db")), nullptr);
  // Compared with the count at this moment, since a, b and perhaps others are already listed. An
  // object joins the list when constructed, without opening a file, and leaves it when destroyed.
  size_t n = q->a.size();
  {
    TliteDB c;
    EXPECT_EQ(q->a.size(), n + 1);
  }
  EXPECT_EQ(q->a.size(), n);
}

TEST(SqlBinding, CopyingOverAnOpenDatabaseReopensItsConnections) {
  TestServices services;
  Db source("source.db"), target("target.db");
  ASSERT_TRUE(source.db.ExecSQL("CREATE TABLE fresh (a)"));
  ASSERT_TRUE(target.db.ExecSQL("CREATE TABLE stale (a)"));
  // The target is open while its file is replaced. Its connection must then show the source's
  // tables and not its own former ones.
  ASSERT_TRUE(q->copyfile(source.path(), target.path()));
  EXPECT_TRUE(target.db.valid());
  EXPECT_TRUE(target.db.tableExists("fresh"));
  EXPECT_FALSE(target.db.tableExists("stale"));
  // the same file named in other letters is left alone, its connection open
  ASSERT_TRUE(target.db.ExecSQL("CREATE TEMP TABLE marker (a)"));
  // Returns true although nothing is copied. Where file names are case-sensitive a real copy would
  // have left a second file, which the check below rules out.
  ASSERT_TRUE(q->copyfile(target.path(), target.tmp.file("TARGET.DB")));
  EXPECT_TRUE(target.db.validSQL("SELECT * FROM marker")) << "a reopened connection would have lost it";
  EXPECT_FALSE(fileExists(target.tmp.file("TARGET.DB")));
  EXPECT_EQ(target.reports, 0);
}

TEST(SqlBinding, IsSqliteLooksAtTheFirstSixBytes) {
  Db d;
  // SQLite writes its file header with the first change, so without a table the file could still
  // be empty.
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a)"));
  EXPECT_TRUE(isSqlite(d.path()));
  ASSERT_TRUE(writeFileAtomic(d.tmp.file("empty"), ""));
  // Five bytes, one fewer than the test for the header needs.
  ASSERT_TRUE(writeFileAtomic(d.tmp.file("short"), "SQLit"));
  EXPECT_FALSE(isSqlite(d.tmp.file("empty")));
  EXPECT_FALSE(isSqlite(d.tmp.file("short")));
  EXPECT_FALSE(isSqlite(d.tmp.file("missing")));
}

// The library's entry points as the binding hands them on: statements prepared and named,
// changes counted, a blob handle moved to another row, and the calls that only tell the
// library something.
TEST(SqlBinding, EntryPointsAnswerAsTheLibraryDoes) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a INTEGER, b BLOB)"));
  TSQLiteDB h = d.db.db();
  // The library counts changes over the life of the connection, so only the difference is checked:
  // two rows inserted, two more changes.
  const int before = q->SQLite3_TotalChanges(h);
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (1, x'0102'), (2, x'0A0B')"));
  EXPECT_EQ(q->SQLite3_TotalChanges(h), before + 2);

  TSQLiteStmt stmt = nullptr;
  const char* tail = nullptr;
  const char* sql = "SELECT a AS first, b FROM t ORDER BY a; SELECT 1";
  // A length of -1 has the text read up to its NUL. Only the first statement is prepared, and tail
  // points at what follows its semicolon.
  ASSERT_EQ(q->SQLite3_Prepare(h, sql, -1, &stmt, &tail), SQLITE_OK);
  ASSERT_NE(tail, nullptr);
  EXPECT_STREQ(tail, " SELECT 1");   // the rest after the first statement
  EXPECT_STREQ(q->Sqlite3_ColumnName(stmt, 0), "first");
  EXPECT_STREQ(q->Sqlite3_ColumnName(stmt, 1), "b");
  EXPECT_EQ(q->SQLite3_DataCount(stmt), 0);   // no row yet
  ASSERT_EQ(q->Sqlite3_Step(stmt), SQLITE_ROW);
  EXPECT_EQ(q->SQLite3_DataCount(stmt), 2);
  q->SQLite3_Finalize(stmt);

  TSQLiteBlob blob = nullptr;
  // Opens column b of row 1 for reading only, which is what the 0 asks for. The table has no key
  // of its own, so its rows are numbered 1 and 2 in the order of insertion.
  ASSERT_EQ(q->SQLite3_blob_open(h, "main", "t", "b", 1, 0, &blob), SQLITE_OK);
  char bytes[2] = {};
  ASSERT_EQ(q->SQLite3_blob_read(blob, bytes, 2, 0), SQLITE_OK);
  EXPECT_EQ(std::string(bytes, 2), std::string("\x01\x02", 2));
  // Moves the same handle to row 2, so the next read gives that row's bytes without a new open.
  ASSERT_EQ(q->SQLite3_blob_reopen(blob, 2), SQLITE_OK);
  ASSERT_EQ(q->SQLite3_blob_read(blob, bytes, 2, 0), SQLITE_OK);
  EXPECT_EQ(std::string(bytes, 2), std::string("\x0A\x0B", 2));
  EXPECT_NE(q->SQLite3_blob_reopen(blob, 99), SQLITE_OK);   // no such row
  q->SQLite3_blob_close(blob);

  int calls = 0;
  // Returning 0 tells the library to give up instead of trying again. The lambda captures nothing,
  // as a C callback requires, and gets its counter through the pointer.
  auto busy = [](void* n, int) {
    ++*static_cast<int*>(n);
    return 0;
  };
  EXPECT_EQ(q->SQLite3_BusyHandler(h, busy, &calls), SQLITE_OK);
  // The handler is taken off again because it points at a local variable, and the connection
  // outlives that.
  EXPECT_EQ(q->SQLite3_BusyHandler(h, nullptr, nullptr), SQLITE_OK);
  EXPECT_GE(q->SQLite3_release_memory(1 << 20), 0);
  q->SQLite3_Interrupt(h);   // nothing running: the next statement runs as ever
  q->SQlite3_Free(nullptr);
  q->SQlite3_Free16(nullptr);
  q->recordSQL("SELECT 1");
  EXPECT_EQ(d.db.GetRowCount("t"), 2);
  EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------------------------------------
// XY blobs

namespace {
void u32(std::string& b, uint32_t v) {
  // Lowest byte first whatever the machine's own order: 16 becomes 10 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 255);
}
void f64(std::string& b, double d) {
  uint64_t v;
  // Copies the bit pattern instead of converting the number, so the sign of -0.0 survives.
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) b += static_cast<char>((v >> (8 * i)) & 255);
}
}  // namespace

TEST(XYblob, WritesTheFormatByteForByteAndReadsItBack) {
  TliteDB first;
  // A part of two points, an empty one and one of a single point. The blob starts with the size of
  // a point, 16 bytes, and the number of parts; each part is then its point count followed by its
  // points.
  TpolyXyValues parts = {{{1.5, -2}, {400000.25, 650000.125}}, {}, {{-0.0, 1e-300}}};
  std::string expect;
  u32(expect, 16);
  u32(expect, 3);
  u32(expect, 2);
  f64(expect, 1.5);
  f64(expect, -2);
  f64(expect, 400000.25);
  f64(expect, 650000.125);
  u32(expect, 0);
  u32(expect, 1);
  f64(expect, -0.0);
  f64(expect, 1e-300);
  TMemoryStream mem;
  q->XYtoMem(parts, mem);
  // Eight bytes of header, then a count of 4 bytes for each part and 16 for each point, 68 in all.
  ASSERT_EQ(mem.size(), 8 + (4 + 32) + 4 + (4 + 16));
  EXPECT_EQ(mem.asString(), expect);
  EXPECT_EQ(mem.position, mem.size());

  TpolyXyValues back;
  ASSERT_TRUE(q->MemToXY(&mem, back));
  // -0.0 equals 0.0 in this comparison, so a lost sign would be caught only by the byte check
  // above.
  EXPECT_EQ(back, parts);

  TpolyXyValues one = {{}};
  // The stream still holds the longer blob; the result must replace it, not follow it.
  q->XYtoMem(one, mem);
  std::string twelve;
  u32(twelve, 16);
  u32(twelve, 1);
  u32(twelve, 0);
  EXPECT_EQ(mem.asString(), twelve);
}

TEST(XYblob, RefusesBlobsThatDoNotAddUp) {
  TliteDB first;
  // Writes the header, then all counts, then all points. With more than one part that is not the
  // real layout, which is enough for damaged blobs.
  auto blob = [](uint32_t rec, uint32_t parts, std::vector<uint32_t> counts, int points) {
    std::string b;
    u32(b, rec);
    u32(b, parts);
    for (uint32_t c : counts) u32(b, c);
    for (int i = 0; i < points; ++i) {
      f64(b, i);
      f64(b, i);
    }
    return b;
  };
  // The counts are picked to upset size sums: 0xFFFFFFFF is -1 as a signed number, and 0x7FFFFFFF
  // points of 16 bytes do not fit in 32 bits.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"eight bytes only", blob(16, 0, {}, 0)},
      {"record size not 16", blob(8, 1, {2}, 1)},
      {"part count past the end", blob(16, 1000000, {1}, 1)},
      {"point count past the end", blob(16, 1, {3}, 2)},
      {"negative point count", blob(16, 1, {0xFFFFFFFF}, 0)},
      {"second part missing", blob(16, 2, {1}, 1)},
      {"huge point count", blob(16, 1, {0x7FFFFFFF}, 1)},
  };
  for (const auto& c : cases) {
    TMemoryStream mem;
    fill(mem, c.bytes);
    // A recognisable entry, to tell a list left alone from one that was cleared or partly filled.
    TpolyXyValues parts = {{{7, 7}}};
    EXPECT_FALSE(q->MemToXY(&mem, parts)) << c.what;
    EXPECT_EQ(parts.size(), 1u) << c.what << ": the list is left as it was";
  }
  TpolyXyValues none;
  EXPECT_FALSE(q->MemToXY(nullptr, none));

  // bytes after the last point are not read; a blob of no parts empties the list
  struct Extra {
    std::string bytes;
    TpolyXyValues expect;
  } extra[] = {
      {blob(16, 1, {1}, 2), {{{0, 0}}}},                // a point's worth after the last point
      {blob(16, 1, {2}, 2) + "x", {{{0, 0}, {1, 1}}}},  // one stray byte
  };
  for (const auto& c : extra) {
    TMemoryStream mem;
    fill(mem, c.bytes);
    TpolyXyValues parts;
    EXPECT_TRUE(q->MemToXY(&mem, parts)) << c.bytes.size();
    EXPECT_EQ(parts, c.expect) << c.bytes.size();
  }
  TMemoryStream mem;
  // 24 bytes with a part count of 0. The result is false, as for the bare eight bytes above, but
  // here the list is emptied.
  fill(mem, blob(16, 0, {}, 1));
  TpolyXyValues parts = {{{7, 7}}};
  EXPECT_FALSE(q->MemToXY(&mem, parts));
  EXPECT_TRUE(parts.empty());
}

TEST(XYblob, StoredInAColumnAndReadStraightFromIt) {
  Db d;
  d.db.startTable("shapes");
  d.db.addField("xy", ftXYvalues);
  ASSERT_GE(d.db.finishTable(), 0);
  TpolyXyValues parts = {{{1, 2}, {3, 4}, {5, 6}}};
  TMemoryStream mem;
  q->XYtoMem(parts, mem);
  // The question mark stands for the column's value, and the stream is bound to it.
  ASSERT_TRUE(d.db.addnewRow("shapes", "?", &mem));
  TpolyXyValues back;
  ASSERT_TRUE(d.db.getColumnXY("shapes", "xy", "ROWID = 1", back));
  EXPECT_EQ(back, parts);
  // a damaged blob in the file is refused, not read past its end
  TMemoryStream bad;
  // Three points take 12 + 48 = 60 bytes. Cut to 52, the blob still claims three points but lacks
  // the last y.
  fill(bad, mem.asString().substr(0, mem.size() - 8));
  ASSERT_TRUE(d.db.setColumnBlob("shapes", "xy", "ROWID = 1", &bad));
  EXPECT_FALSE(d.db.getColumnXY("shapes", "xy", "ROWID = 1", back));
  // The list held the good points from before. Reading from a column clears it on refusal, whereas
  // MemToXY leaves it as it was for a blob cut short.
  EXPECT_TRUE(back.empty());
}
