#include "platform/p_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(DynamicLibrary, FindsSqliteByFileNameThroughTheLoader) {
  TdynLib lib;
  TempFolder empty;
  // a folder without the library is skipped, then the system's search finds it
  ASSERT_TRUE(lib.load("libsqlite3.so.0", {empty.path()})) << lib.error();
  using VersionFn = const char* (*)();
  auto version = reinterpret_cast<VersionFn>(lib.symbol("sqlite3_libversion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version()).substr(0, 2), "3.");
  EXPECT_EQ(lib.symbol("no_such_entry_point"), nullptr);
  TdynLib missing;
  EXPECT_FALSE(missing.load("libno-such-library.so.9"));
  EXPECT_FALSE(missing.error().empty());
}

TEST(Files, PathsAndFoldersBehaveAsTheProgramExpects) {
  TempFolder tmp;
  std::string sub = tmp.path() + "A/b/C";
  ASSERT_TRUE(forceDirectories(sub));
  EXPECT_TRUE(directoryExists(tmp.path() + "A/b/C/"));
  ASSERT_TRUE(writeFileAtomic(tmp.path() + "A/b/C/Data.TXT", "x"));
  EXPECT_EQ(findCaseInsensitive(tmp.path() + "a/B/c/data.txt"), tmp.path() + "A/b/C/Data.TXT");
  EXPECT_EQ(extractFileExt("x/y.tar.gz"), ".gz");
  EXPECT_EQ(changeFileExt("x.y/z", ".dbf"), "x.y/z.dbf");
  // '\\' is an ordinary character of a name; only paths from the Windows program's files convert
  EXPECT_EQ(extractFilePath("a\\b\\c.txt"), "");
  EXPECT_EQ(extractFileName("d/a\\b.txt"), "a\\b.txt");
  EXPECT_EQ(windowsPath("<root>\\maps\\a.shp"), "<root>/maps/a.shp");
  EXPECT_EQ(fileSize(tmp.path() + "missing"), -1);
  EXPECT_FALSE(deleteFile(tmp.path() + "missing"));
  EXPECT_EQ(fileGetAttr(tmp.path() + "missing"), -1);
  EXPECT_TRUE(fileGetAttr(sub) & faDirectory);
  // a rename never replaces an existing file
  ASSERT_TRUE(writeFileAtomic(tmp.file("one"), "1"));
  ASSERT_TRUE(writeFileAtomic(tmp.file("two"), "2"));
  EXPECT_FALSE(renameFile(tmp.file("one"), tmp.file("two")));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(tmp.file("two"), bytes));
  EXPECT_EQ(bytes, "2");
}

TEST(Files, FileTimesRoundTripAsDateTimeValues) {
  TempFolder tmp;
  ASSERT_TRUE(writeFileAtomic(tmp.file("t"), "x"));
  double when = 45000.5;  // 15 March 2023, noon
  ASSERT_TRUE(setFileAge(tmp.file("t"), when));
  EXPECT_NEAR(fileAge(tmp.file("t")), when, 1e-6);
  EXPECT_NEAR(nowDateTime(), utcNowDateTime(), 1.0);
}

TEST(Files, MasksMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {{"map.SHP", "*.shp", true}, {"map.shx", "*.shp", false}, {"log.txt", "log?.txt", false},
               {"log1.txt", "log?.txt", true}, {"README", "*.*", true}, {"a.b.c", "*.c", true}};
  for (const auto& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(Files, SpecialFoldersFollowTheEnvironment) {
  std::string docs = specialFolder(TspecialFolder::documents);
  EXPECT_EQ(docs.back(), '/');
  EXPECT_EQ(specialFolder(TspecialFolder::temp), includeTrailingSlash(getEnv("TMPDIR").empty() ? "/tmp" : getEnv("TMPDIR")));
  EXPECT_FALSE(programFolder().empty());
  EXPECT_TRUE(fileExists(programFile()));
}
