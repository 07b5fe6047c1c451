// The program's main road run end to end. Each run is this test program started again in a
// child process with the run's step as its only test, over private folders laid out as run.sh
// lays them out; the parent only prepares the folders, starts the child, and (for the kill run)
// stops it. Steps report through their own assertions and a facts file the next step reads.
#pragma once
#include "app/silvanta3.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_water.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_project.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "services/r_File.h"
#include "services/r_base.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// what a step of the road is told by its parent, through the environment
struct RoadEnv {
  static std::string get(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  // the run's folder: home, data, documents and the facts file lie in it
  static std::string folder() { return get("SILVANTA_ROAD"); }
  // "species.db" as the program folder holds it; empty or missing: none
  static std::string species() { return get("SILVANTA_ROAD_SPECIES"); }
  // the terrain the paths list names
  static std::string terrain() { return get("SILVANTA_ROAD_TERRAIN"); }
  // a pipe's write end: the step writes one byte there when its trees are given, then waits
  static int signalFd() { return get("SILVANTA_ROAD_SIGNAL").empty() ? -1 : std::atoi(get("SILVANTA_ROAD_SIGNAL").c_str()); }
  // the folder of the screenshots; empty: none are taken
  static std::string shots() { return get("SILVANTA_ROAD_SHOTS"); }
  static bool inChild() { return !folder().empty(); }
};

// facts one step leaves for the next, as "key=value" lines
class RoadFacts {
public:
  explicit RoadFacts(std::string file) : file_(std::move(file)) {
    std::string text;
    if (!readFileBytes(file_, text)) return;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      size_t eq = line.find('=');
      if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
      at = end + 1;
    }
  }
  std::string operator[](const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
  }
  void set(const std::string& key, const std::string& value) { values_[key] = value; }
  bool save() const {
    std::string text;
    for (const auto& [k, v] : values_) text += k + "=" + v + "\n";
    return writeFileAtomic(file_, text);
  }

private:
  std::string file_;
  std::map<std::string, std::string> values_;
};

// One step of the road: the program's start as main runs it over the run's folders, with
// message boxes and file choosers answered through the platform's test hooks.
class RoadStep : public ::testing::Test {
protected:
  void SetUp() override {
    if (!RoadEnv::inChild()) GTEST_SKIP() << "a step of the road runs only in its own process";
    onMessageBox = [this](Tyo*, const std::string& text) {
      boxes.push_back(text);
      return 1;
    };
    onFileDialog = [this](const TfileDialogRequest& r) {
      requests.push_back(r);
      std::vector<std::string> answer;
      if (!choices.empty()) {
        if (!choices.front().empty()) answer.push_back(choices.front());
        choices.pop_front();
      }
      return answer;
    };
  }
  void TearDown() override {
    form.reset();
    GBwater.reset();
    GBter.reset();
    commonData.reset();
    profiles.reset();
    treeMan.reset();
    recent2.reset();
    r_settings::release();
    onMessageBox = nullptr;
    onFileDialog = nullptr;
    finalizeServices();
  }

  static std::string configFolder() {
    return RoadEnv::folder() + "data/Tarnwick/" + userName() + "/Silvanta 3/";
  }
  static std::string workingCopy() { return configFolder() + Tsilvanta::workingCopyName; }
  static RoadFacts facts() { return RoadFacts(RoadEnv::folder() + "facts.txt"); }

  // the program start; the web base maps' servers at a closed port, since there is no network
  bool start() {
    os.reset();
    r_settings::release();
    if (!isOk()) return false;
    r_settings::settings().writestring("services", "osm host", "http://127.0.0.1:9");
    r_settings::settings().writestring("services", "map host", "http://127.0.0.1:9");
    // the program folder's "species.db" (none when the run has none)
    treeMan = std::make_unique<TtreeMan>(*r_settings::settings().db, RoadEnv::species(), os->fconfig + "custom trees/");
    return true;
  }
  // the main window shown and its Map tab chosen
  TForm1& openWindow() {
    form = std::make_unique<TForm1>();
    form->setBounds(0, 0, 1204, 700);
    form->showMain();
    waitFor([&] { return form->selected() != nullptr && form->mapPage; }, 10000);
    return *form;
  }
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    uint32_t begun = getTickCount();
    while (!done()) {
      if (getTickCount() - begun > static_cast<uint32_t>(ms)) return false;
      Application.processMessages();
    }
    return true;
  }
  static void click(TWinControl* c, int x, int y) {
    TPoint p = c->clientToScreen(TPoint{x, y});
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
    Application.processMessages();
  }
  static void click(TWinControl* c) { click(c, c->width() / 2, c->height() / 2); }
  // the key as the window system gives it to the main window
  void keyUp(int vk) {
    Application.postMessage(form.get(), WM_KEYUP, static_cast<uint32_t>(vk), 0);
    Application.processMessages();
  }
  bool boxSaid(const std::string& part) const {
    for (const auto& b : boxes)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TForm1> form;
  std::vector<std::string> boxes;
  std::deque<std::string> choices;   // the answers of the next file choosers; "" cancels
  std::vector<TfileDialogRequest> requests;
};
