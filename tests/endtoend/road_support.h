// The parent's side of the road: the sample data made once, a run's folders laid out as run.sh
// lays them out, and a step started as a child process of this test program.
#pragma once
#include "test_support.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// the sample data of run.sh, made once per test program by the sample makers
struct RoadSamples {
  std::string terrain, water, species, project;
  std::string error;   // why they could not be made
};
const RoadSamples& roadSamples();

// A run's private folders: home, XDG folders, temporary folder and the program's data folders.
class RoadLayout {
public:
  // withTerrain: the paths list names the sample terrain; withWater: the water database lies
  // at its default place in the common data; withSpecies: the program folder has species.db
  RoadLayout(bool withTerrain, bool withWater, bool withSpecies);
  const std::string& folder() const { return temp_.path(); }
  std::string configFolder() const;
  std::string commonFolder() const;
  // the sample project installed as the working copy, as run.sh does when there is none
  bool installSampleProject() const;

  struct Result {
    int status = -1;           // the exit status; -signal when killed
    std::string output;        // what the child wrote
  };
  // runs one step as a child: a disabled test of the RoadRun fixture by its name after
  // "DISABLED_", or any disabled test by its full "Suite.DISABLED_Name"; whileRunning gets its
  // process id and the read end of its signal pipe. Under Xvfb the screen is xvfbScreen
  // ("width x height x depth").
  Result run(const std::string& step, const std::function<void(pid_t, int)>& whileRunning = nullptr,
             const std::vector<std::pair<std::string, std::string>>& extraEnv = {}, bool underXvfb = false,
             const std::string& xvfbScreen = "1280x800x24") const;

private:
  TempFolder temp_;
  std::string species_;
};

// the rows of every table of an SQLite file, read through SQLite itself: table name, then its
// rows as text, sorted
std::vector<std::pair<std::string, std::vector<std::string>>> sqliteTables(const std::string& file);
std::string sqliteIntegrity(const std::string& file);
