/*
 * Makes the sample files with the maker programs, lays out a run's folders over them, starts this
 * same binary as a child for one step, and reads SQLite files back for comparison. roadSamples()
 * comes first: the RoadLayout constructor, installSampleProject() and run() take their paths from
 * it. run() forks, passes folders and samples to the child through the environment, lets a
 * callback act on the child, and returns its status and log text. The two SQLite functions open
 * their file read-only and share no state with the rest.
 */
#include "road_support.h"

#include "platform/p_files.h"
#include "sample_terrain.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// Gives an empty string when the link cannot be read, since the error goes to ec instead of being
// thrown.
std::string selfExe() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}
}  // namespace

const RoadSamples& roadSamples() {
  static std::unique_ptr<TempFolder> folder;
  static RoadSamples s;
  // The folder doubles as the "already tried" mark, so a failure is kept as well: later calls
  // return the same error without running the makers again. Being static, it also keeps the sample
  // files in place between layouts.
  if (folder) return s;
  folder = std::make_unique<TempFolder>();
  const std::string bin = std::string(SILVANTA_BINARY_DIR) + "/";
  s.terrain = sampleTerrain();
  if (s.terrain.empty()) {
    s.error = "the build made no sample terrain";
    return s;
  }
  s.water = folder->file("GBwater.db");
  s.species = folder->file("species.db");
  s.project = folder->file("sample.silvantadb");
  struct Make {
    std::string command, output;
  } makes[] = {
      {shellQuoted(bin + "make_sample_species") + " " + shellQuoted(s.species), s.species},
      {shellQuoted(bin + "make_sample_water") + " " + shellQuoted(s.water) + " " + shellQuoted(s.terrain), s.water},
      {shellQuoted(bin + "make_sample_project") + " " + shellQuoted(s.project) + " " + shellQuoted(s.species) + " " +
           shellQuoted(s.terrain) + " " + shellQuoted(s.water),
       s.project},
  };
  // The order matters: the project maker is given the species, terrain and water files, so it runs
  // last. Success is judged by the output file being there, not by the command's exit status.
  for (const Make& m : makes) {
    std::string said = commandOutput(m.command + " 2>&1");
    if (!fileExists(m.output)) {
      s.error = m.command + ": " + said;
      return s;
    }
  }
  return s;
}

RoadLayout::RoadLayout(bool withTerrain, bool withWater, bool withSpecies) {
  const RoadSamples& s = roadSamples();
  for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp", "documents"})
    forceDirectories(folder() + sub);
  ::chmod((folder() + "runtime").c_str(), 0700);
  forceDirectories(configFolder());
  forceDirectories(commonFolder());
  // a list naming a file that is no terrain database counts as no terrain
  const std::string terrain = withTerrain ? s.terrain : folder() + "no terrain.terDb";
  writeFileAtomic(configFolder() + "paths.txt", "terrain=" + terrain + "\r\n");
  if (withWater) ::symlink(s.water.c_str(), (commonFolder() + "GBwater.db").c_str());
  // Without species the path is still not empty, but names a file in a folder that is not created
  // here.
  species_ = withSpecies ? s.species : folder() + "program/species.db";
}

std::string RoadLayout::configFolder() const { return folder() + "data/Tarnwick/" + userName() + "/Silvanta 3/"; }
std::string RoadLayout::commonFolder() const { return folder() + "data/Tarnwick/common data/"; }

bool RoadLayout::installSampleProject() const {
  std::error_code ec;
  // Without an overwrite option the copy fails and gives false when a working copy is already
  // there.
  return std::filesystem::copy_file(roadSamples().project, configFolder() + "current.silvantadb", ec);
}

RoadLayout::Result RoadLayout::run(const std::string& step, const std::function<void(pid_t, int)>& whileRunning,
                                   const std::vector<std::pair<std::string, std::string>>& extraEnv,
                                   bool underXvfb, const std::string& xvfbScreen) const {
  Result r;
  const std::string exe = selfExe(), log = folder() + "step.log";
  int fds[2];
  if (::pipe(fds) != 0) return r;
  ::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // the child: nothing of the parent's application is touched before the exec
    ::close(fds[0]);
    // Truncated at each run, so Result::output holds this step's text alone.
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    const std::string f = folder();
    ::setenv("HOME", (f + "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (f + "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (f + "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (f + "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (f + "runtime").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (f + "documents").c_str(), 1);
    ::setenv("TMPDIR", (f + "tmp").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", underXvfb ? "xcb" : "offscreen", 1);
    // no network: every proxy-aware client goes nowhere
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::setenv("SILVANTA_ROAD", f.c_str(), 1);
    ::setenv("SILVANTA_ROAD_SPECIES", species_.c_str(), 1);
    ::setenv("SILVANTA_ROAD_TERRAIN", roadSamples().terrain.c_str(), 1);
    ::setenv("SILVANTA_ROAD_SIGNAL", std::to_string(fds[1]).c_str(), 1);
    // Set last, so a caller's value replaces any of those above.
    for (const auto& [k, v] : extraEnv) ::setenv(k.c_str(), v.c_str(), 1);
    // "Open" becomes "RoadRun.DISABLED_Open", while "WindowKills.DISABLED_Run" has a dot and is
    // passed as it is.
    const std::string filter =
        "--gtest_filter=" + (step.find('.') == std::string::npos ? "RoadRun.DISABLED_" + step : step);
    std::vector<std::string> args;
    if (underXvfb) args = {"xvfb-run", "-a", "-s", "-screen 0 " + xvfbScreen};
    args.insert(args.end(), {exe, "--gtest_also_run_disabled_tests", filter, "--gtest_brief=0"});
    // The pointers lead into the strings of args, which must not change from here to the exec.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return r;
  }
  // The child is not yet waited for, so its pid cannot have passed to another process when the
  // callback kills it. The parent's write end is already closed, so a read on the pipe ends
  // instead of blocking forever if the child dies without signalling.
  if (whileRunning) whileRunning(pid, fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  // An exit with 3 gives 3, a SIGKILL gives -9; the kill loop compares with -SIGKILL.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
  readFileBytes(log, r.output);
  return r;
}

std::vector<std::pair<std::string, std::vector<std::string>>> sqliteTables(const std::string& file) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    return out;
  }
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& name : names) {
    std::vector<std::string> rows;
    std::string sql = "SELECT * FROM \"";
    // A quote inside the name is doubled, so a"b is queried as "a""b".
    for (char c : name) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
    sql += "\"";
    st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        // The type is asked before the value is read as text, because that reading may convert the
        // value.
        const int type = sqlite3_column_type(st, c);
        if (type == SQLITE_NULL) row += "NULL";
        else if (type == SQLITE_BLOB) {
          // An empty blob comes back as a null pointer, hence the check where it is used.
          const auto* b = static_cast<const char*>(sqlite3_column_blob(st, c));
          row += "blob:" + std::string(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
        } else {
          row += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        }
        // Ends each column, so that "ab","c" and "a","bc" give different rows.
        row += '\x1f';
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    // Makes the result independent of the order in which SQLite returns the rows.
    std::sort(rows.begin(), rows.end());
    out.emplace_back(name, std::move(rows));
  }
  sqlite3_close(db);
  return out;
}

// Gives "ok" for a sound file, the reported problems run together otherwise, "not opened" when
// opening fails, and an empty string when the check cannot be prepared.
std::string sqliteIntegrity(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "not opened";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    result.clear();
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}
