#include "platform/p_files.h"
#include "platform/p_shell.h"
#include "platform/p_sound.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

std::string u16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

// A wave file: a format chunk of `format` with `channels` and `bits`, then `samples` bytes of
// data whose chunk claims `claimed` bytes (the real size unless a case lies).
std::string wave(unsigned format, unsigned channels, unsigned bits, size_t samples, long claimed = -1,
                 unsigned align = 0, unsigned rate = 8000) {
  if (!align) align = channels * bits / 8;
  std::string fmt = u16(format) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
  std::string body = "WAVE" + std::string("fmt ") + u32(uint32_t(fmt.size())) + fmt + "LIST" + u32(3) + "abc" +
                     std::string(1, '\0') + "data" + u32(uint32_t(claimed < 0 ? samples : size_t(claimed))) +
                     std::string(samples, '\x11');
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

}  // namespace

TEST(Sound, WaveFilesAreReadOrRefusedWithTheReason) {
  TempFolder tmp;
  const std::string dir = tmp.path() + "wave";
  ASSERT_TRUE(forceDirectories(dir));
  struct Case {
    const char* name;
    std::string bytes;
    const char* refusal;  // null: read
    unsigned channels, frameBytes;
    size_t dataBytes;
  } cases[] = {
      {"mono16", wave(1, 1, 16, 8), nullptr, 1, 2, 8},
      {"stereo8", wave(1, 2, 8, 6), nullptr, 2, 2, 6},
      {"float", wave(3, 1, 32, 8), nullptr, 1, 4, 8},
      {"stereo24", wave(1, 2, 24, 12), nullptr, 2, 6, 12},
      // a data chunk claiming more than the file holds is cut to the whole frames that are there
      {"long claim", wave(1, 2, 16, 10, 4000000000L), nullptr, 2, 4, 8},
      {"text", "hello, not a sound at all", "not a RIFF wave file", 0, 0, 0},
      {"no data", wave(1, 1, 16, 0).substr(0, 12 + 8 + 16 + 12), "no sound data", 0, 0, 0},
      {"cut format", std::string("RIFF") + u32(20) + "WAVEfmt " + u32(16) + "\x01", "format chunk too short", 0, 0, 0},
      {"adpcm", wave(2, 1, 4, 8, -1, 1), "samples of format 2 with 4 bits cannot be played", 0, 0, 0},
      {"no channels", wave(1, 0, 16, 8, -1, 2), "0 channels", 0, 0, 0},
      {"bad rate", wave(1, 1, 16, 8, -1, 0, 5), "a rate of 5 a second", 0, 0, 0},
      {"bad frame", wave(1, 2, 16, 8, -1, 3), "frames of 3 bytes, not 4", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".wav";
    ASSERT_TRUE(writeFileAtomic(path, c.bytes));
    WaveSound w;
    std::string why;
    const bool ok = readWaveFile(path, w, &why);
    if (!c.refusal) {
      ASSERT_TRUE(ok) << why;
      EXPECT_EQ(w.channels, c.channels);
      EXPECT_EQ(w.bytesPerFrame, c.frameBytes);
      EXPECT_EQ(w.data.size(), c.dataBytes);
      EXPECT_EQ(w.rate, 8000u);
      // a readable sound plays, or stays silent on a machine without a sound device
      EXPECT_NE(playWaveFile(path, true), SoundPlay::unreadable);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(why, path + ": " + c.refusal);
      EXPECT_EQ(playWaveFile(path, true), SoundPlay::unreadable);
    }
  }
  std::string why;
  WaveSound w;
  EXPECT_FALSE(readWaveFile(dir + "/missing.wav", w, &why));
  EXPECT_EQ(why, dir + "/missing.wav: cannot be read");
}

TEST(Shell, SystemServicesAreTheServiceUnitsByTheirDescriptions) {
  TempFolder etc, lib;
  auto put = [](const std::string& path, const std::string& text) { ASSERT_TRUE(writeFileAtomic(path, text)); };
  put(etc.path() + "alpha.service", "[Unit]\nDescription=Alpha daemon  \n[Service]\nExecStart=/bin/true\n");
  put(lib.path() + "alpha.service", "[Unit]\nDescription=hidden by the earlier folder\n");
  put(lib.path() + "beta.service", "[Service]\nExecStart=/bin/true\n");   // no description: its name
  put(lib.path() + "gamma@.service", "[Unit]\nDescription=a template\n");
  put(lib.path() + "delta.socket", "[Unit]\nDescription=a socket\n");
  put(lib.path() + "masked.service", "");
  ASSERT_EQ(::symlink("/dev/null", (etc.path() + "muted.service").c_str()), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(systemServices(names, {etc.path(), lib.path()}));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha daemon", "beta"}));
  names.clear();
  EXPECT_FALSE(systemServices(names, {etc.path() + "none"}));
  EXPECT_TRUE(names.empty());
}

TEST(Shell, WaitingForAProgramPumpsFirstAndStopsWhenThePumpSaysSoLeavingItRunning) {
  TempFolder dir;
  // a program that ends at once still has the pump called before its end is read
  int pumps = 0;
  EXPECT_TRUE(runProgramAndWait("true", {}, [&] { return ++pumps > 0; }));
  EXPECT_GE(pumps, 1);
  EXPECT_FALSE(runProgramAndWait(dir.path() + "no-such-program", {}, [] { return true; }));

  // a program that waits on a pipe: the caller stops waiting at the first pump, and the
  // program still runs to read what is written afterwards
  const std::string fifo = dir.path() + "pipe", out = dir.path() + "out";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> written{false}, returned{false};
  auto feed = [&](const char* text) {
    if (written.exchange(true)) return;
    for (int i = 0; i < 1000; ++i) {   // until the program has the pipe open, at most 10 s
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        EXPECT_EQ(::write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
        ::close(fd);
        return;
      }
      ::usleep(10000);
    }
  };
  // should the call wait for the program after all, the pipe is fed late so that it ends
  std::thread late([&] {
    for (int i = 0; i < 500 && !returned; ++i) ::usleep(10000);
    if (!returned) feed("late\n");
  });
  EXPECT_TRUE(runProgramAndWait("/bin/sh", {"-c", "read l < \"$0\"; echo \"$l\" > \"$1\".tmp; mv \"$1\".tmp \"$1\"", fifo, out},
                                [] { return false; }));
  returned = true;
  feed("early\n");
  late.join();
  std::string text;
  for (int i = 0; i < 1000 && !readFileBytes(out, text); ++i) ::usleep(10000);
  EXPECT_EQ(text, "early\n");
}
