#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_date.h"
#include "services/r_log.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

TEST(FileNames, PartsOfNames) {
  EXPECT_EQ(Tos::ExtractFilePath("abc.txt"), "abc.txt");
  EXPECT_EQ(Tos::ExtractFileName("/maps/"), "");
  EXPECT_EQ(Tos::ExtractFileName("C:\\maps\\a.shp"), "a.shp");
  EXPECT_EQ(Tos::ExtractFileExt("/home/u/my.maps/readme"), "");   // never across a separator
  EXPECT_EQ(Tos::ExtractFileExt("C:\\my.maps\\readme"), "");
  EXPECT_EQ(Tos::ExtractFileExt("/home/u/my.maps/plan.SHP"), "shp");
  EXPECT_EQ(Tos::ExtractFileExt("Photo.JPG"), "jpg");
  EXPECT_EQ(Tos::ExtractFilePrefix("/a/b.c.txt"), "b.c");
  EXPECT_EQ(Tos::ExtractFilePrefix(".hidden"), "");
  for (const auto& [dir, with] : std::vector<std::pair<std::string, std::string>>{
           {"/x", "/x/"}, {"/x/", "/x/"}, {"", ""}, {"/x\\", "/x\\/"}}) {
    std::string d = dir;
    Tos::appendBackslash(d);
    EXPECT_EQ(d, with) << dir;   // a backslash is a character of a name here, not a separator
  }
}

TEST_F(ServicesTest, FoldersAreTestedMadeListedAndCleared) {
  startServices();
  std::string root = data->path();
  EXPECT_EQ(os->DirectoryExists(root), os->DirectoryExists(excludeTrailingSlash(root)));
  EXPECT_TRUE(os->DirectoryExists(root));
  EXPECT_FALSE(os->DirectoryExists("tests"));   // relative names never count
  EXPECT_TRUE(os->MakeDirectory(root + "a/b/c/"));
  EXPECT_TRUE(directoryExists(root + "a/b/c"));
  // an existing folder named relatively (never an existing folder to the test) is no failure
  const std::string relative = std::filesystem::relative(root + "a/b", std::filesystem::current_path()).string();
  ASSERT_NE(relative.find('/'), std::string::npos);
  EXPECT_TRUE(os->MakeDirectory(relative));

  EXPECT_TRUE(os->ValidFilename(root + "a/x.txt", false));
  EXPECT_FALSE(os->ValidFilename(root + "a/x:b.txt", false));
  EXPECT_FALSE(os->ValidFilename(root + "a/x?.txt", false));
  EXPECT_FALSE(os->ValidFilename(root + "new/x.txt", false));
  EXPECT_TRUE(os->ValidFilename(root + "new/x.txt", true));
  EXPECT_TRUE(os->IsDirectoryWriteable(root));

  ASSERT_TRUE(writeFileAtomic(root + "a/one.txt", "1"));
  ASSERT_TRUE(writeFileAtomic(root + "a/two.csv", "22"));
  ASSERT_TRUE(writeFileAtomic(root + "a/.hidden.txt", "h"));
  TStringList l;
  EXPECT_TRUE(os->ShortFileList(root + "a", "txt,csv", l));
  EXPECT_EQ(l.commaText(), "one.txt,two.csv");
  EXPECT_TRUE(os->FileList(root + "a/", "csv", l));
  EXPECT_EQ(l[0], root + "a/two.csv");
  EXPECT_TRUE(os->SubDirListShort(root + "a", l));
  EXPECT_EQ(l.commaText(), "b");
  EXPECT_EQ(os->FileCountWithSubdirs(root + "a", "txt"), 1);
  EXPECT_FALSE(os->FileList(root + "a/", "dbf", l));

  os->copyDirectory(root + "a", root + "copy");
  EXPECT_TRUE(fileExists(root + "copy/two.csv"));
  EXPECT_TRUE(directoryExists(root + "copy/b/c"));
  EXPECT_TRUE(os->clearDirectory(root + "copy", false));
  EXPECT_TRUE(directoryExists(root + "copy"));
  EXPECT_FALSE(directoryExists(root + "copy/b"));
  EXPECT_TRUE(os->clearDirectory(root + "a", true));
  EXPECT_FALSE(directoryExists(root + "a"));
}

TEST_F(ServicesTest, LinksToFoldersAreNeverFollowedWhenClearingOrWalking) {
  namespace fs = std::filesystem;
  startServices();
  std::string root = data->path();
  ASSERT_TRUE(forceDirectories(root + "precious"));
  ASSERT_TRUE(writeFileAtomic(root + "precious/thesis.doc", "years of work"));
  ASSERT_TRUE(writeFileAtomic(root + "precious/notes.txt", "n"));
  ASSERT_TRUE(forceDirectories(root + "scratch/sub"));
  ASSERT_TRUE(writeFileAtomic(root + "scratch/sub/a.txt", "a"));
  fs::create_directory_symlink(root + "precious", root + "scratch/link");
  fs::create_directory_symlink(root + "scratch", root + "scratch/sub/loop");   // leads round in a loop
  fs::create_symlink(root + "gone", root + "scratch/dangling");

  TStringList found;
  os->FileListWithSubdirs(root + "scratch", "*", found, "txt");
  EXPECT_EQ(found.commaText(), root + "scratch/sub/a.txt");
  os->copyDirectory(root + "scratch", root + "copy");
  EXPECT_TRUE(fileExists(root + "copy/sub/a.txt"));
  EXPECT_FALSE(fs::exists(root + "copy/link"));
  EXPECT_FALSE(fs::exists(root + "copy/sub/loop"));

  EXPECT_TRUE(os->clearDirectory(root + "scratch", true));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "scratch")));
  EXPECT_EQ(os->ReadTextFile(root + "precious/thesis.doc"), "years of work");
  EXPECT_TRUE(fileExists(root + "precious/notes.txt"));
}

TEST_F(ServicesTest, HeadersAreReadByTheirSizeAndCopiesGoInBlocks) {
  namespace fs = std::filesystem;
  startServices();
  std::string root = data->path();
  // a file far larger than memory, almost all of it a hole: only its header may be read
  std::string huge = root + "huge.abc";
  ASSERT_TRUE(writeFileAtomic(huge, "BEGIN_USGS_DOQ_HEADER"));
  std::error_code ec;
  fs::resize_file(huge, uint64_t{1} << 42, ec);
  if (ec) GTEST_SKIP() << "the file system holds no file that large: " << ec.message();
  EXPECT_EQ(Tos::getFileType(huge), 13);
  fs::remove(huge);

  // a copy larger than one block arrives whole and keeps the mode of the file it replaces
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += std::to_string(i) + "\n";
  ASSERT_TRUE(writeFileAtomic(root + "big.txt", big));
  ASSERT_TRUE(writeFileAtomic(root + "target.txt", "old", 0600));
  EXPECT_TRUE(os->copyfile(root + "big.txt", root + "target.txt"));
  std::string copied;
  ASSERT_TRUE(readFileBytes(root + "target.txt", copied));
  EXPECT_TRUE(copied == big);
  EXPECT_EQ(fileMode(root + "target.txt"), 0600);
  EXPECT_TRUE(listFolder(root, "*.tmp*").empty());
}

TEST_F(ServicesTest, FileFailuresAnswerFalseAndCopyAndMakeLogThem) {
  startServices();
  std::string root = data->path();
  EXPECT_FALSE(os->deletefile(root + "missing.txt"));
  EXPECT_FALSE(os->copyfile(root + "missing.txt", root + "b.txt"));
  ASSERT_TRUE(writeFileAtomic(root + "blocker", "x"));
  EXPECT_FALSE(os->MakeDirectory(root + "blocker/sub"));
  std::string logText;
  readFileBytes(os->configdir() + "log/log.txt", logText);
  EXPECT_NE(logText.find("** copy file failed: " + root + "missing.txt -> " + root + "b.txt"), std::string::npos);
  EXPECT_NE(logText.find("?? make directory failed: " + root + "blocker/sub"), std::string::npos);
  // a file the user may not remove stays and is logged (the super-user removes every file)
  if (::geteuid() != 0) {
    ASSERT_TRUE(forceDirectories(root + "locked"));
    ASSERT_TRUE(writeFileAtomic(root + "locked/keep.txt", "k"));
    ASSERT_EQ(::chmod((root + "locked").c_str(), 0555), 0);
    EXPECT_FALSE(os->deletefile(root + "locked/keep.txt"));
    ::chmod((root + "locked").c_str(), 0755);
    EXPECT_TRUE(fileExists(root + "locked/keep.txt"));
    readFileBytes(os->configdir() + "log/log.txt", logText);
    EXPECT_NE(logText.find("** delete file failed: " + root + "locked/keep.txt"), std::string::npos);
  }

  ASSERT_TRUE(writeFileAtomic(root + "one", "x"));
  EXPECT_EQ(os->ReadTextFile(root + "one"), "");
  os->WriteTextFile(root + "t.txt", "caf\xE9");   // Windows text becomes UTF-8 when read
  EXPECT_EQ(os->ReadTextFile(root + "t.txt"), "café");
  EXPECT_EQ(os->getfilesize(root + "t.txt"), 4u);
  EXPECT_EQ(os->getfilesize(root + "nothing"), 0u);
  EXPECT_EQ(os->FileLastModified(root + "nothing"), 0);
  EXPECT_NEAR(os->FileLastModified(root + "t.txt"), utcNowDateTime(), 3.0 / 86400);
  EXPECT_FALSE(os->FileInUse(root + "nothing"));
  EXPECT_FALSE(os->readOnlyFile(root + "t.txt"));
}

TEST_F(ServicesTest, PathTokensStoredPathsAndTemporaryNames) {
  startServices();
  struct Case {
    const char* root;
    const char* path;
    const char* stored;
  } cases[] = {{"/data/proj", "/data/proj/layers/a.shp", "<root>layers/a.shp"},
               {"/data/proj/", "/data/other/b.shp", "<root parent>other/b.shp"},
               {"/data/proj", "/Data/proj/a.shp", "/Data/proj/a.shp"},
               {"", "/data/proj/a.shp", "/data/proj/a.shp"}};
  for (const Case& c : cases) {
    EXPECT_EQ(os->enToken(c.root, c.path), c.stored) << c.path;
    EXPECT_EQ(os->detoken(c.root, c.stored), c.path) << c.stored;
  }
  std::string docs = os->documents;
  EXPECT_EQ(os->enToken("/elsewhere/x", docs + "m.shp"), "<mydocs>m.shp");
  EXPECT_EQ(os->detoken("/elsewhere/x", "<mydocs>m.shp"), docs + "m.shp");
  EXPECT_EQ(os->detoken("", "<mydocs>m.shp"), "<mydocs>m.shp");

  EXPECT_EQ(os->checkPathReverse(docs + "f.qvd"), "<mydocs>f.qvd");
  EXPECT_EQ(os->checkPathReverse(os->basedir() + "resources/x.bmp"), "<root>resources/x.bmp");
  EXPECT_EQ(os->checkPathReverse("/ref/project.s3", "/ref/layer.shp"), "<path>layer.shp");
  // another case is another file here: stored as it stands, it opens the file it names
  EXPECT_EQ(os->checkPathReverse("/ref/project.s3", "/REF/layer.shp"), "/REF/layer.shp");
  std::string otherDocs = docs.substr(0, docs.size() - 10) + "Documents/";
  ASSERT_EQ(docs.substr(docs.size() - 10), "documents/");
  EXPECT_EQ(os->checkPathReverse(otherDocs + "plan.shp"), otherDocs + "plan.shp");

  std::string f = "<path>here.txt";
  ASSERT_TRUE(writeFileAtomic(data->path() + "here.txt", "x"));
  EXPECT_TRUE(os->checkpath(data->path() + "proj.s3", f, false));
  EXPECT_EQ(f, data->path() + "here.txt");
  // each folder token is expanded in place and the result tells whether the target exists
  const std::string prog = extractFileName(programFile());
  ASSERT_TRUE(forceDirectories(docs) && writeFileAtomic(docs + "d.txt", "x"));
  struct Stored {
    std::string stored, full;
    bool asDir, exists;
  } stored[] = {{"<root>" + prog, os->basedir() + prog, false, true},
                {"<root parent>" + os->basedir().substr(os->parentdir.size()) + prog, os->basedir() + prog, false, true},
                {"<mydocs>d.txt", docs + "d.txt", false, true},
                {"<mydocs>", docs, true, true},
                {"<mydocs>gone.txt", docs + "gone.txt", false, false},
                {"<root>sub\\x.txt", os->basedir() + "sub/x.txt", false, false}};
  for (Stored& c : stored) {
    std::string name = c.stored;
    EXPECT_EQ(os->checkpath(std::string(), name, c.asDir), c.exists) << c.stored;
    EXPECT_EQ(name, c.full) << c.stored;   // a missing target keeps its expanded name
  }
  // a bare name is looked for where the program runs from, then in the program folder
  ASSERT_EQ(::chdir(data->path().c_str()), 0);
  std::string bare = extractFileName(programFile());
  EXPECT_TRUE(os->checkpath(bare));
  EXPECT_EQ(bare, os->basedir() + extractFileName(programFile()));
  std::string nowhere = "no-such-file.txt";
  EXPECT_FALSE(os->checkpath(nowhere));
  EXPECT_EQ(nowhere, "");
  // a folder name relative to nothing is the program folder itself
  std::string none;
  EXPECT_TRUE(os->checkpath(std::string(), none, true));
  EXPECT_EQ(none, os->basedir());
  ASSERT_EQ(::chdir(os->basedir().c_str()), 0);
  std::string mine = "<my data>m.txt";
  EXPECT_FALSE(os->checkpath(mine));
  EXPECT_EQ(os->defaultDataDir, docs + "My Maps/");

  std::string t1 = os->tempfilename("csv");
  EXPECT_EQ(os->tempfilename("csv"), t1);
  EXPECT_EQ(extractFilePath(t1), os->tempfiledir());
  EXPECT_EQ(extractFileName(t1), std::to_string(os->sessionID) + "-1.csv");
  ASSERT_TRUE(writeFileAtomic(t1, "x"));
  const std::string t2 = os->tempfilename("csv");
  EXPECT_EQ(extractFileName(t2), std::to_string(os->sessionID) + "-2.csv");
  // the first free number counts from 1: a name freed again is given again
  ASSERT_TRUE(writeFileAtomic(t2, "x"));
  ASSERT_TRUE(deleteFile(t1));
  EXPECT_EQ(os->tempfilename("csv"), t1);
  EXPECT_EQ(os->autofilename(data->path() + "auto/", "shot", ""), data->path() + "auto/shot-1.tmp");
  os->clearTempDir();
  EXPECT_FALSE(fileExists(t1));
  EXPECT_TRUE(directoryExists(os->ftempfiledir));   // emptied, not removed
}

TEST_F(ServicesTest, RawHandlesReadOnlyMarksAndDates) {
  startServices();
  const std::string root = data->path();
  // amending opens an existing file for reading and writing at its start, and makes a missing one
  ASSERT_TRUE(writeFileAtomic(root + "r.bin", "abcdef"));
  int f = -1;
  ASSERT_TRUE(Tos::fileamend(f, root + "r.bin"));
  EXPECT_TRUE(Tos::FileWrite(f, "XY", 2));
  EXPECT_FALSE(Tos::fileEnd(f));
  char buf[8] = {};
  EXPECT_EQ(Tos::FileRead(f, buf, 8), 4);
  EXPECT_EQ(std::string(buf), "cdef");
  EXPECT_TRUE(Tos::fileEnd(f));
  EXPECT_TRUE(Tos::FileClose(f));
  EXPECT_EQ(os->ReadTextFile(root + "r.bin"), "XYcdef");
  ASSERT_TRUE(Tos::fileamend(f, root + "new.bin"));
  EXPECT_TRUE(Tos::fileEnd(f));
  EXPECT_TRUE(Tos::FileClose(f));
  EXPECT_TRUE(fileExists(root + "new.bin"));

  // a file marked read-only is writable by its owner again once cleared (the super-user writes
  // every file, so for it no file reads as read-only)
  ASSERT_EQ(::chmod((root + "r.bin").c_str(), 0444), 0);
  EXPECT_EQ(os->readOnlyFile(root + "r.bin"), ::geteuid() != 0);
  Tos::clearReadOnly(root + "r.bin");
  EXPECT_NE(fileMode(root + "r.bin") & S_IWUSR, 0);
  EXPECT_FALSE(os->readOnlyFile(root + "r.bin"));
  Tos::clearReadOnly(root + "missing.bin");   // nothing to clear, nothing raised
  EXPECT_EQ(os->getfilesizeStr(root + "r.bin"), "6 bytes");
  EXPECT_EQ(os->getfilesizeStr(root + "missing.bin"), "0 bytes");

  // times: the two readers step in two seconds; setting a file's times moves its last write
  const double day = 1.0 / 86400;
  EXPECT_EQ(Tos::FileDateTime(root + "missing.bin"), 0);
  const double written = Tos::FileDateTime(root + "r.bin");
  EXPECT_NEAR(written, utcNowDateTime(), 3 * day);
  EXPECT_EQ(std::fmod(std::round(written * 86400), 2.0), 0);
  const double then = 45000.5;   // 15 March 2023, noon, local time
  EXPECT_TRUE(Tos::SetDateTime(root + "r.bin", then, then, then));
  EXPECT_NEAR(fileAge(root + "r.bin"), then, 0.5 * day);
  EXPECT_NEAR(os->FileLastModified(root + "r.bin"), then, 1);   // universal time, the last write
  EXPECT_FALSE(Tos::SetDateTime(root + "missing.bin", then, then, then));
  ASSERT_TRUE(forceDirectories(root + "tree/sub/deeper"));
  // (the folder's date is in two-second steps, its age to the second)
  EXPECT_NEAR(Tos::GetDirectoryDate(root + "tree/sub/"), fileAge(root + "tree/sub"), 2 * day);
  EXPECT_EQ(std::fmod(std::round(Tos::GetDirectoryDate(root + "tree/sub") * 86400), 2.0), 0);
  EXPECT_GT(Tos::GetDirectoryDate(root + "tree/sub"), 0);
  EXPECT_EQ(Tos::GetDirectoryDate(root + "nothing"), 0);

  // appending makes the file when missing and adds at its end, locking the range it writes
  os->AppendToTextFile(root + "append.txt", "ab");
  os->AppendToTextFile(root + "append.txt", "cd");
  std::string appended;
  ASSERT_TRUE(readFileBytes(root + "append.txt", appended));
  EXPECT_EQ(appended, "abcd");
  const int h = fileHandleOpen(root + "append.txt", true);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(fileHandleLockRange(h, 4, 2, true));
  EXPECT_TRUE(fileHandleLockRange(h, 4, 2, false));
  EXPECT_FALSE(fileHandleLockRange(h, 4, 0, true));
  EXPECT_TRUE(fileHandleClose(h));
  EXPECT_FALSE(fileHandleLockRange(-1, 0, 2, true));

  TStringList l;
  EXPECT_TRUE(Tos::SubDirList(root + "tree", l));
  EXPECT_EQ(l.commaText(), root + "tree/sub");
  EXPECT_FALSE(Tos::SubDirList(root + "tree/sub/deeper", l));
  EXPECT_EQ(l.count(), 0);
}
