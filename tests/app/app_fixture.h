// The program's start over private folders: the sample terrain made once per test program
// by the sample maker, a paths list naming it, message boxes and file choosers answered
// through the platform's test hooks, and the event loop run until what is awaited happened.
#pragma once
#include "app/s3_mapPage.h"
#include "app/silvanta3.h"
#include "app/silvanta3main.h"
#include "controls/r_edit_pick.h"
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
#include "services/r_base_delay.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!samples) {
      samples = std::make_unique<TempFolder>();
      std::string maker = std::string(SILVANTA_BINARY_DIR) + "/make_sample_terrain";
      std::string out = commandOutput("'" + maker + "' '" + samples->file("GBterrain.terDb") + "' 2>&1");
      ASSERT_TRUE(fileExists(samples->file("GBterrain.terDb"))) << out;
    }
  }
  static std::string sampleTerrain() { return samples->file("GBterrain.terDb"); }

  void SetUp() override {
    data = std::make_unique<TempFolder>();
    ::setenv("XDG_DATA_HOME", (data->path() + "data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (data->path() + "documents").c_str(), 1);
    forceDirectories(data->path() + "documents");
    boxes.clear();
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
    // whatever the test drove, every procedure the program opened on the way has been closed
    if (os && os->procnames) EXPECT_EQ(os->getProc(), "");
    form.reset();
    GBwater.reset();
    GBter.reset();
    commonData.reset();
    profiles.reset();
    // the tree manager reads the settings database, which each test opens anew
    treeMan.reset();
    recent2.reset();
    r_settings::release();
    onMessageBox = nullptr;
    onFileDialog = nullptr;
    finalizeServices();
    data.reset();
  }

  // the services' folders as the program start makes them, without showing anything
  std::string configFolder() {
    return data->path() + "data/Tarnwick/" + userName() + "/Silvanta 3/";
  }
  std::string commonFolder() { return data->path() + "data/Tarnwick/common data/"; }
  // a paths list naming the sample terrain in the configuration folder
  void writePathsList(const std::string& text) {
    forceDirectories(configFolder());
    ASSERT_TRUE(writeFileAtomic(configFolder() + "paths.txt", text));
  }
  // the program start as main runs it, with the web base maps pointed at a closed port
  bool start() {
    os.reset();
    r_settings::release();
    bool ok = isOk();
    if (ok) {
      r_settings::settings().writestring("services", "osm host", "http://127.0.0.1:9");
      r_settings::settings().writestring("services", "map host", "http://127.0.0.1:9");
      // new projects take an empty base map: the web layers of the default one would look
      // for their servers on every draw
      TbaseMap4 none;
      none.save(*r_settings::settings().db);
    }
    return ok;
  }
  // the main window shown, its tabs laid out and the Map tab chosen. The start makes the tabs
  // and the Map page in delayed steps, which a loaded machine may stretch over many seconds;
  // a test going on earlier clicks on a page still at its first, small size, that is on the
  // window behind it.
  TForm1& openWindow() {
    form = std::make_unique<TForm1>();
    form->setBounds(0, 0, 1204, 700);
    form->showMain();
    waitFor([&] { return mapTabReady(); }, 60000);
    if (!mapTabReady()) ADD_FAILURE() << "the Map tab was not chosen and laid out within a minute";
    return *form;
  }
  // the Map tab chosen and its page laid out over the window's client area
  bool mapTabReady() const {
    if (!form || !form->mapPage || form->selected() != form->find(tabMap)) return false;
    return form->mapPage->boundsRect() == form->clientrect();
  }
  static void waitFor(const std::function<bool()>& done, int ms = 3000) {
    uint32_t start = getTickCount();
    while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
  }
  // runs the message loop until no delayed event falls due within the next two seconds: the
  // short work that input sets off for later (the map drawn again after an undo, the views
  // brought into step after a navigation, a removal after its click) has all run, however
  // slow the machine, while events set far off do not hold it
  static void settleDelayed(int ms = 10000) {
    waitFor(
        [] {
          const uint32_t now = getTickCount();
          for (TDelayedEvent* e : TDelayedEvent::pending())
            if (static_cast<int32_t>(e->dueAt() - now) < 2000) return false;
          return true;
        },
        ms);
  }
  static void click(TWinControl* c, int x, int y) {
    TPoint p = c->clientToScreen(TPoint{x, y});
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
    Application.processMessages();
  }
  static void click(TWinControl* c) { click(c, c->width() / 2, c->height() / 2); }
  // the next modal form, once its loop runs, given to f (a loaded machine may take seconds to
  // show it). The form is the platform's innermost modal one, not the active window, which the
  // window system may hand over late or not at all.
  static void onNextModal(std::function<void(TForm*)> f, int tries = 3000) {
    os->delay(20, [f = std::move(f), tries](TObject*) mutable {
      TForm* m = Application.modalForm();
      if (!m) {
        if (tries > 0) onNextModal(std::move(f), tries - 1);
        return;
      }
      f(m);
    });
  }
  // as onNextModal, and the form is then closed with the result
  static void answerModal(std::function<void(TForm*)> f, TModalResult result, int tries = 3000) {
    onNextModal(
        [f = std::move(f), result](TForm* m) {
          if (f) f(m);
          m->modalResult = result;
        },
        tries);
  }
  // Runs `open` with the program's own file chooser in place of the desktop's and answers
  // the chooser with Cancel; gives where the chooser stood (its left and top), or -1, -1 when
  // none opened.
  static TPoint ownChooserOpenedBy(const std::function<void()>& open) {
    useWindows = false;
    struct Restore {
      ~Restore() { useWindows = true; }
    } restore;
    TPoint at{-1, -1};
    answerModal([&](TForm* f) { at = TPoint{f->left(), f->top()}; }, TModalResult::mrCancel);
    open();
    return at;
  }
  bool boxSaid(const std::string& part) const {
    for (const auto& b : boxes)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }

  static inline std::unique_ptr<TempFolder> samples;
  std::unique_ptr<TempFolder> data;
  std::unique_ptr<TForm1> form;
  std::vector<std::string> boxes;
  std::deque<std::string> choices;      // the answers of the next file choosers; "" cancels
  std::vector<TfileDialogRequest> requests;
};
