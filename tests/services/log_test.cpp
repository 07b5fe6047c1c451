/*
 * Runs Tlog against real files in temporary folders and then reads those files back, and checks
 * the file routines such a log needs. A log line goes into an in-memory list whose first entry is
 * a header; with saveEachTime set it also reaches the main file and, once setUserDir has named a
 * folder, the archive copy. setName switches to direct mode, where lines go straight to one named
 * file. Tests that look at what the log leaves behind close its scope first, because its
 * destructor still writes.
 */
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_filetimes.h"
#include "platform/p_strings.h"
#include "services/r_date.h"
#include "services/r_fileBase.h"
#include "services/r_log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Gives the lines without their line ends, so a test about CR LF or a lone CR must read the raw
// bytes instead.
TStringList linesOf(const std::string& file) {
  TStringList l;
  l.loadFromFile(file);
  return l;
}
}  // namespace

// The counts include the header at index 0, so after n calls of log the list holds n + 1 lines
// until a purge shortens it.
TEST(RunLog, LinesCarryMillisecondsAndAreTrimmedPastAThousand) {
  TempFolder tmp;
  Tlog log(tmp.path() + "log/");
  forceDirectories(tmp.path() + "log/archive");
  log.setUserDir(tmp.path() + "log/archive/");
  log.saveEachTime = true;
  log.log("r_base.Tos.first");
  TStringList l = linesOf(tmp.path() + "log/log.txt");
  ASSERT_EQ(l.count(), 2);
  EXPECT_TRUE(l[0].find(programFile()) != std::string::npos);
  // The header ends with startTime, the same text that goes into the archive file's name.
  EXPECT_EQ(l[0].substr(l[0].size() - log.startTime.size()), log.startTime);
  EXPECT_TRUE(std::regex_match(l[1], std::regex("[0-9]+ r_base\\.Tos\\.first"))) << l[1];
  // lines end with CR LF
  std::string bytes;
  readFileBytes(tmp.path() + "log/log.txt", bytes);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  for (int i = 2; i <= 999; ++i) log.log("line " + std::to_string(i));
  // the 1001st line is saved before the list is purged
  log.log("line 1000");
  EXPECT_EQ(linesOf(tmp.path() + "log/log.txt").count(), 1001);
  EXPECT_EQ(linesOf(log.archiveFile()).count(), 1001);
  // The purge has already shortened the list in memory, but the files still hold 1001 lines. This
  // further call is what brings the shortened list to disk.
  log.log("next");
  l = linesOf(tmp.path() + "log/log.txt");
  ASSERT_EQ(l.count(), 205);
  EXPECT_TRUE(std::regex_match(l[1], std::regex("[0-9]+ r_base\\.Tos\\.first")));
  EXPECT_EQ(l[2], "purged");
  EXPECT_TRUE(std::regex_match(l[3], std::regex("[0-9]+ line 800"))) << l[3];
  EXPECT_TRUE(std::regex_match(l[204], std::regex("[0-9]+ next")));
  EXPECT_EQ(linesOf(log.archiveFile()).count(), 205);
}

// Each line goes at the end of both files, which stay the same files; only a purge rewrites
// them. A file replaced after every line made each line cost a whole rewrite of the log.
TEST(RunLog, LinesAreAppendedAndTheFilesRewrittenOnlyWhenPurged) {
  TempFolder tmp;
  forceDirectories(tmp.path() + "log/archive");
  Tlog log(tmp.path() + "log/");
  log.setUserDir(tmp.path() + "log/archive/");
  log.saveEachTime = true;
  // The inode number tells whether a path still leads to the same file: appending keeps it,
  // putting a new file in place changes it. 0 stands for a file that cannot be found, so both
  // numbers are checked against 0 before they serve as a reference.
  auto inode = [](const std::string& f) {
    struct stat st {};
    return ::stat(f.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  log.log("first");
  const ino_t mainFile = inode(log.mainFile()), archive = inode(log.archiveFile());
  ASSERT_NE(mainFile, ino_t(0));
  ASSERT_NE(archive, ino_t(0));
  for (int i = 2; i <= 999; ++i) log.log("line " + std::to_string(i));
  EXPECT_EQ(inode(log.mainFile()), mainFile);
  EXPECT_EQ(inode(log.archiveFile()), archive);
  EXPECT_EQ(linesOf(log.mainFile()).count(), 1000);
  EXPECT_EQ(linesOf(log.archiveFile()).count(), 1000);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(log.mainFile(), bytes));
  EXPECT_TRUE(std::regex_search(bytes, std::regex("\r\n[0-9]+ line 999\r\n$")));
  // This call makes 1001 lines and triggers the purge; the one after it writes the shortened list
  // as a new file, hence the different inode.
  log.log("line 1000");
  log.log("purged here");
  EXPECT_NE(inode(log.mainFile()), mainFile);
  EXPECT_EQ(linesOf(log.mainFile()).count(), 205);

  // a file changed behind the log's back, while the log holds it open, is written whole
  // again at the next line
  struct Case {
    // Names the case in failure messages. The assertions inside the change functions leave only
    // the function itself, not the test, so the message helps to place a later failure.
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"removed", [](const std::string& f) { ASSERT_TRUE(deleteFile(f)); }},
      {"replaced", [](const std::string& f) { ASSERT_TRUE(writeFileAtomic(f, "someone else's\r\n")); }},
      {"emptied", [](const std::string& f) { ASSERT_EQ(::truncate(f.c_str(), 0), 0); }},
      {"added to", [](const std::string& f) {
         // Fileamend opens at offset 0, so without the seek to the end these three bytes would
         // overwrite the header instead of lengthening the file. The inode stays the same here, as
         // it does when the file is emptied.
         THandle h;
         ASSERT_TRUE(Fileamend(h, f));
         ASSERT_TRUE(FileSeek(h, filesize(h)));
         ASSERT_TRUE(FileWrite(h, "x\r\n", 3));
         FileClose(h);
       }},
  };
  // Four changes on two files with two lines each add 16 lines to the 205, far from the next
  // purge, so a whole rewrite here can only come from the change.
  for (const Case& c : cases) {
    for (const std::string& f : {log.mainFile(), log.archiveFile()}) {
      log.log(std::string("before, ") + c.what);   // appended: the log holds both files open
      c.change(f);
      log.log(std::string("after, ") + c.what);
      std::string main, archive;
      ASSERT_TRUE(readFileBytes(log.mainFile(), main)) << c.what;
      ASSERT_TRUE(readFileBytes(log.archiveFile(), archive)) << c.what;
      // Both files are compared in each round, since a change to one must leave the other complete
      // too.
      EXPECT_EQ(main, log.list->text()) << c.what << " " << f;
      EXPECT_EQ(archive, log.list->text()) << c.what << " " << f;
    }
  }
}

TEST(RunLog, ACopyOfTheLinesAndABreathChangeNothing) {
  TempFolder tmp;
  forceDirectories(tmp.path() + "log/archive");
  Tlog log(tmp.path() + "log/");
  log.setUserDir(tmp.path() + "log/archive/");
  log.log("first");
  log.log("second");
  // Taken after both calls, so it counts the header as well, and "second" stands at index before -
  // 1.
  const int before = log.list->count();
  log.takebreath();
  EXPECT_EQ(log.list->count(), before);
  log.saveTo(tmp.file("copy.txt"));
  TStringList l = linesOf(tmp.file("copy.txt"));
  ASSERT_EQ(l.count(), before);
  EXPECT_TRUE(std::regex_match(l[before - 1], std::regex("[0-9]+ second"))) << l[before - 1];
  log.saveTo(tmp.file("no/such/folder/copy.txt"));   // a copy that cannot be written is skipped
  EXPECT_FALSE(fileExists(tmp.file("no/such/folder/copy.txt")));
}

// Age is judged by the file's time, not by the date in its name: the copy named after February
// 2020 stays because its time is set 29 days back. At 90 days notes.dat is well past the limit,
// yet it stays, as it is not named like an archive copy.
TEST(RunLog, ArchiveCopiesOlderThanThirtyDaysAreDeleted) {
  TempFolder tmp;
  std::string old = tmp.path() + "someone 2020-01-01 09-00-00.txt";
  std::string recent = tmp.path() + "someone 2020-02-01 09-00-00.txt";
  std::string other = tmp.path() + "notes.dat";
  for (const std::string& f : {old, recent, other}) ASSERT_TRUE(writeFileAtomic(f, "x"));
  ASSERT_TRUE(setFileAge(old, Now() - 31));
  ASSERT_TRUE(setFileAge(recent, Now() - 29));
  ASSERT_TRUE(setFileAge(other, Now() - 90));
  Tlog log(tmp.path());
  log.setUserDir(tmp.path());
  EXPECT_FALSE(fileExists(old));
  EXPECT_TRUE(fileExists(recent));
  EXPECT_TRUE(fileExists(other));
}

// The time is written with dashes in place of colons, and single digits are padded, so 9:05:03
// becomes 09-05-03.
TEST(RunLog, ArchiveCopyIsNamedAfterUserAndStart) {
  EXPECT_EQ(SQLtimestamp(EncodeDate(2025, 3, 7) + EncodeTime(9, 5, 3, 0)), "2025-03-07 09-05-03");
  TempFolder tmp;
  Tlog log(tmp.path());
  log.setUserDir(tmp.path() + "archive/");
  EXPECT_EQ(log.archiveFile(), tmp.path() + "archive/" + userName() + " " + log.startTime + ".txt");
}

// The system's code page is UTF-8: every character is kept; bytes that are not UTF-8 are
// read as Windows text.
TEST(RunLog, TextsAreStoredAsUtf8) {
  TempFolder tmp;
  Tlog log(tmp.path());
  log.saveEachTime = true;
  const struct {
    std::string text, stored;
  } cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x8C\xB2", "Caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x8C\xB2"},
      {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  // No user folder is set here, so the main file has to be written without an archive.
  for (const auto& c : cases) log.log(c.text);
  TStringList l = linesOf(log.mainFile());
  ASSERT_EQ(l.count(), 4);
  for (int i = 0; i < 3; ++i) {
    const std::string& line = l[i + 1];
    // The first blank ends the millisecond count; later ones belong to the text, as two of the
    // cases contain blanks themselves. The index i + 1 skips the header.
    const size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(line.substr(blank + 1), cases[i].stored) << i;
  }
}

// A plain file has the name the log folder would need, so the folder cannot be made, whatever
// rights the user has.
TEST(RunLog, AFolderThatCannotBeWrittenIsSkippedSilently) {
  TempFolder tmp;
  ASSERT_TRUE(writeFileAtomic(tmp.path() + "blocked", "a file, not a folder"));
  Tlog log(tmp.path() + "blocked/");
  log.setUserDir(tmp.path() + "blocked/archive/");
  log.saveEachTime = true;
  EXPECT_NO_THROW(log.log("nowhere to go"));
  // The header and the line are still kept in memory though nothing could be saved.
  EXPECT_EQ(log.list->count(), 2);
}

TEST(RunLog, AppendsStraightToAFileInDirectMode) {
  TempFolder tmp;
  {
    Tlog log(tmp.path());
    log.setName(tmp.path() + "direct.txt");
    log.log("one");
    log.log("two");
  }
  std::string bytes;
  ASSERT_TRUE(readFileBytes(tmp.path() + "direct.txt", bytes));
  // The pattern must match the whole file: there is no header, each line ends with a lone CR, and
  // the last line comes from the destructor.
  EXPECT_TRUE(std::regex_match(bytes, std::regex("[0-9]+ one\r[0-9]+ two\r[0-9]+ finishing log\r")));
  EXPECT_TRUE(fileExists(tmp.path() + "log.txt"));

  // a direct file named away again leaves a log that keeps nothing and writes nowhere
  TempFolder other;
  {
    Tlog log(other.path());
    log.setName(other.path() + "direct.txt");
    log.log("kept");
    // From here on not even the destructor adds its "finishing log" line, so the direct file ends
    // after "kept".
    log.setName("");
    log.log("dropped");
    log.takebreath();
    log.purge();
    log.save();
  }
  ASSERT_TRUE(readFileBytes(other.path() + "direct.txt", bytes));
  EXPECT_TRUE(std::regex_match(bytes, std::regex("[0-9]+ kept\r"))) << bytes;
  EXPECT_FALSE(fileExists(other.path() + "log.txt"));
}

TEST(FileBase, RoutinesAnswerByTheirResults) {
  // Both kinds of slash count as separators on this system. A name without one comes back whole
  // rather than as an empty path.
  EXPECT_EQ(ExtractFilePath("C:\\data\\a.txt"), "C:\\data\\");
  EXPECT_EQ(ExtractFilePath("a/b.txt"), "a/");
  EXPECT_EQ(ExtractFilePath("a.txt"), "a.txt");
  EXPECT_FALSE(FileExists(""));

  TempFolder tmp;
  EXPECT_EQ(FileDateTime(tmp.path() + "missing"), 0);
  ASSERT_TRUE(writeFileAtomic(tmp.path() + "a.txt", "hello"));
  // A folder whose name ends in .txt must not appear among the files listed, so just one item is
  // expected.
  ASSERT_TRUE(forceDirectories(tmp.path() + "b.txt"));
  TStringList items;
  // The folder is passed without its closing slash, yet the item found carries the full path with
  // the slash put in.
  EXPECT_TRUE(FileList(excludeTrailingSlash(tmp.path()), "txt", items));
  ASSERT_EQ(items.count(), 1);
  EXPECT_EQ(items[0], tmp.path() + "a.txt");
  EXPECT_FALSE(FileList(tmp.path(), "dbf", items));
  EXPECT_GT(FileDateTime(tmp.path() + "a.txt"), Now() - 1);
  // the time the file was made: setting its times later leaves it, where the file system
  // records it (where not, the last change stands in)
  const double made = FileDateTime(tmp.path() + "a.txt");
  const double then = 45000.5;   // 15 March 2023
  ASSERT_TRUE(setFileTimes(tmp.path() + "a.txt", then, then));
  if (fileCreatedTimeUtc(tmp.path() + "a.txt") > 0)
    EXPECT_EQ(FileDateTime(tmp.path() + "a.txt"), made);
  else
    EXPECT_NEAR(FileDateTime(tmp.path() + "a.txt"), then, 1);

  // a read-only file is made writable; a missing one is made; both stand at offset 0
  ASSERT_EQ(::chmod((tmp.path() + "a.txt").c_str(), 0444), 0);
  // Opening must not cut the file: the length is still 5, and one byte written at offset 0 turns
  // "hello" into "Jello".
  THandle h;
  ASSERT_TRUE(Fileamend(h, tmp.path() + "a.txt"));
  EXPECT_EQ(filesize(h), 5);
  ASSERT_TRUE(FileWrite(h, "J", 1));
  EXPECT_TRUE(FileClose(h));
  std::string bytes;
  readFileBytes(tmp.path() + "a.txt", bytes);
  EXPECT_EQ(bytes, "Jello");
  ASSERT_TRUE(Fileamend(h, tmp.path() + "new.bin"));
  EXPECT_TRUE(FileWrite(h, "abc", 3));
  EXPECT_TRUE(FileSeek(h, 1));
  EXPECT_EQ(filesize(h), 3);
  EXPECT_EQ(FilePosition(h), 1);   // measuring the length keeps the position
  // One byte more than the file's whole content and zeroed, so what is read ends as a C string.
  char c[4] = {0};
  // Four bytes are asked for at offset 1 of a file of 3, so the read returns the 2 that are left
  // and the position stops at 3.
  EXPECT_EQ(FileRead(h, c, 4), 2);
  EXPECT_STREQ(c, "bc");
  EXPECT_EQ(FilePosition(h), 3);
  EXPECT_TRUE(FileClose(h));
  // A failed open also sets the handle to -1, so the number of the file closed before does not
  // linger in h.
  EXPECT_FALSE(fileOpen(h, tmp.path() + "absent"));
  EXPECT_EQ(h, -1);
}
