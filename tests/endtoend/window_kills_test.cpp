// Runs killed while a user works through the window. Each run is this test program started
// again as a child over the sample project: it opens the main window, first checks what the
// run before it left (below), then edits through the window as a user does (the Map page's
// tools on the map, a name typed into the compartment editor, undo and redo from the tool
// list's menu), reporting each action before and after it, until the parent kills it at a
// random moment.
//
// The check, at the next start: the working copy read through a connection of its own holds
// exactly the woodland after the last action reported complete, or, for the action under way
// at the kill, the woodland before it (absent) or a state that one undo (for an undo, one redo)
// from the tool list's menu turns back into the woodland before it (whole); the start said
// that it recovered work, and the window shows what the file holds. A run notes each action
// after which the window shows another woodland than the file holds, so that a failed check says
// where the two parted. The seed is fixed; KILLS sets the number of kills (40 here), SEED
// another seed.
#include "app/s3_compartmentPanel.h"
#include "app/s3_mapPage.h"
#include "app/s3_toolPanel.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "mapview/s3_events.h"
#include "project/s3_woodland.h"
#include "project/s3_woodland_edit.h"
#include "ring_text.h"
#include "road_fixture.h"
#include "road_support.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

// the woodland's objects by uid on one line: uid, name, events, outline
std::string woodsDigest(TgobArray& g) {
  std::string s = objectsDigest(g, "~");
  for (char& c : s)
    if (c == ' ' || c == '\n' || c == '\r') c = '_';
  return s;
}
// the number of objects in a digest (each row ends with "~")
size_t objectCount(const std::string& digest) { return static_cast<size_t>(std::count(digest.begin(), digest.end(), '~')); }
// the rows of digest a that b lacks, joined by " | "
std::string rowsOnlyIn(const std::string& a, const std::string& b) {
  std::string out;
  for (size_t from = 0, end; (end = a.find('~', from)) != std::string::npos; from = end + 1) {
    const std::string row = a.substr(from, end + 1 - from);
    if (b.find(row) == std::string::npos) out += (out.empty() ? "" : " | ") + row.substr(0, row.size() - 1);
  }
  return out.empty() ? "none" : out;
}

enum Action { aDrag, aInsert, aDraw, aCut, aJoin, aBrush, aErase, aModify, aRename, aUndo, aRedo, aActions };
const char* const actionNames[] = {"vertex dragged", "vertex inserted", "polygon drawn", "cut",   "join",  "brush",
                                   "erase brush",    "modify brush",    "renamed",       "undo", "redo"};

struct Reported {
  long lastBegun = 0, lastDone = 0;
  int lastKind = -1;
  std::string before, done;
  std::string actions;   // the names of the actions begun, in order
  std::vector<int> kinds;   // the kinds of the actions begun, in order
  // where the window first showed another woodland than the file held: after which action
  // completed, or at the start of the run; empty while they agreed
  std::string firstApart;
};

// the actions log of a run: the last action begun and the last one completed
Reported readReport(const std::string& file) {
  Reported r;
  std::string text;
  if (!readFileBytes(file, text)) return r;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    if (end == std::string::npos) break;   // a line the kill cut short says nothing
    std::vector<std::string> f;
    std::string item;
    for (char ch : text.substr(from, end - from) + " ")
      if (ch == ' ') {
        f.push_back(item);
        item.clear();
      } else {
        item += ch;
      }
    if (f.size() == 4 && f[0] == "B") {
      r.lastBegun = std::stol(f[1]);
      r.lastKind = std::stoi(f[2]);
      r.before = f[3];
      if (r.lastKind >= 0 && r.lastKind < aActions) r.actions += (r.actions.empty() ? "" : ", ") + std::string(actionNames[r.lastKind]);
      r.kinds.push_back(r.lastKind);
    } else if (f.size() == 3 && f[0] == "D") {
      r.lastDone = std::stol(f[1]);
      r.done = f[2];
    } else if (f.size() == 2 && f[0] == "M" && r.firstApart.empty()) {
      const size_t n = static_cast<size_t>(std::stol(f[1]));
      const int kind = n >= 1 && n <= r.kinds.size() ? r.kinds[n - 1] : -1;
      r.firstApart = n == 0 ? std::string("the start")
                            : (kind >= 0 && kind < aActions ? actionNames[kind] : "an action") + std::string(" (action ") +
                                  std::to_string(n) + ")";
    }
    from = end + 1;
  }
  return r;
}

class WindowKills : public RoadStep {
protected:
  Twoodland& woods() { return *form->project->woodland.get(); }
  TmapPage& page() { return *form->mapPage; }
  std::string file(const char* name) { return RoadEnv::folder() + name; }
  // what a kill now would leave, read through a connection of its own
  std::string stored() {
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(workingCopy());
    TgobArray g;
    TdraDb r(d);
    if (!r.open("woodland") || !r.read(g)) return "unreadable";
    return woodsDigest(g);
  }
  std::string shown() { return woodsDigest(*woods().fg); }
  bool mapReady() { return form && form->mapPage && form->mapPage->boundsRect() == form->clientrect(); }

  // True once the tool is the map's: an action goes on only then, since its clicks made with
  // the tool before it (a brush dabs at each click) would be other steps of the journal than
  // the one the action reports
  bool chooseTool(int code) {
    TtoolPanel& tp = *page().toolPanel;
    TsubSideItem* item = tp.itemOf(code);
    if (!item) return false;
    if (!item->open()) click(item, item->width() / 2, 4);
    return waitFor([&] { return form->project->getTool() == code && page().vp2->tool() == code; }, 10000);
  }
  bool clickMenu(int id) {
    Tsidemenuitem* item = page().toolPanel->menu->find(id);
    if (!item || !item->isEnabled()) return false;
    clickAt(item->clientToScreen(TPoint{item->width() / 2, item->height() / 2}));
    return true;
  }
  TPoint at(double x, double y) {
    int32_t xi = 0, yi = 0;
    page().vw->screenXY(x, y, xi, yi);
    return page().vp2->clientToScreen(TPoint{xi, yi});
  }
  // the pointer brought to p: entering the map is not yet a move over it
  static void hover(TPoint p) {
    Application.simulateMouse(WM_MOUSEMOVE, TPoint{p.x + 1, p.y});
    Application.processMessages();
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.processMessages();
  }
  static void drag(TPoint from, TPoint to) {
    hover(from);
    Application.simulateMouse(WM_LBUTTONDOWN, from);
    Application.processMessages();
    Application.simulateMouse(WM_MOUSEMOVE, TPoint{(from.x + to.x) / 2, (from.y + to.y) / 2}, MK_LBUTTON);
    Application.simulateMouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Application.processMessages();
    Application.simulateMouse(WM_LBUTTONUP, to);
    Application.processMessages();
  }
  static void clickAt(TPoint p) {
    hover(p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.processMessages();
    Application.simulateMouse(WM_LBUTTONUP, p);
    Application.processMessages();
  }
  // the map centred on a compartment, at a scale at which it fills about half the map
  void lookAt(Tgob& g) {
    g.updateBounds();
    TmapPage& p = page();
    p.vw->centrex = (g.x1 + g.x2) / 2;
    p.vw->centrey = (g.y1 + g.y2) / 2;
    const double extent = std::max({g.x2 - g.x1, g.y2 - g.y1, 20.0});
    p.vw->setmp(extent * 2 / std::max(100, std::min(p.vp2->width(), p.vp2->height())));
    p.redrawMap();
  }

  // The check of what the run before left; its findings go to the checks file, since a run is
  // killed before its test ends.
  void checkRecovery() {
    std::string verdict = "ok";
    const Reported r = readReport(file("actions.log"));
    const std::string now = stored();
    std::string how = "none";
    if (r.lastBegun > 0) {
      if (r.lastBegun == r.lastDone) {
        how = "completed";
        if (now != r.done)
          verdict = std::string("after ") + actionNames[r.lastKind] +
                    " completed the file holds another woodland (the window first showed another woodland than the "
                    "file after " +
                    (r.firstApart.empty() ? std::string("none of the run's actions") : r.firstApart) + ")";
      } else if (now == r.before) {
        how = "absent";
      } else {
        how = "whole";
      }
    }
    ASSERT_TRUE(start());
    openWindow();
    waitFor([&] { return mapReady(); }, 20000);
    if (!mapReady()) verdict = "the Map tab was not laid out";
    if (verdict == "ok" && shown() != now) verdict = "the window shows another woodland than the file holds";
    if (verdict == "ok" && r.lastBegun > 0 && !boxSaid(Tsilvanta::recoveredMessage))
      verdict = "the start did not say that it recovered work";
    if (verdict == "ok" && how == "whole") {
      page().side->open(5);
      waitFor([&] { return page().toolPanel != nullptr; });
      TbackUpDb& journal = *woods().backUp;
      const int32_t stoodAt = journal.opId, redoable = journal.maxOpId;
      // what lies under the entry's middle when it is clicked: a control laid over it would
      // take the click
      Tsidemenuitem* entry = page().toolPanel ? page().toolPanel->menu->find(r.lastKind == aUndo ? 2 : 1) : nullptr;
      const TWinControl* under =
          entry ? Application.controlAtPos(entry->clientToScreen(TPoint{entry->width() / 2, entry->height() / 2})) : nullptr;
      const bool taken = page().toolPanel && clickMenu(r.lastKind == aUndo ? 2 : 1);
      // the undo may land after the click's own messages on a busy machine
      if (taken) waitFor([&] { return shown() == r.before && stored() == r.before; }, 5000);
      const bool windowBack = shown() == r.before, fileBack = stored() == r.before;
      const char* why = !taken                  ? "its undo entry could not be clicked"
                        : !windowBack && fileBack ? "the window did not go back, the file did"
                        : !windowBack             ? "neither the window nor the file went back"
                        : !fileBack               ? "the file did not go back"
                                                  : nullptr;
      // what the window shows beside what the file held before the action and holds now, and
      // where the journal stood before and after the click, so that a failure says whether the
      // undo undid another action or none, and whether the click reached the entry
      if (why)
        verdict = std::string(actionNames[r.lastKind]) + " under way at the kill was left in part (" + why +
                  "; objects before " + std::to_string(objectCount(r.before)) + ", at the start " +
                  std::to_string(objectCount(now)) + ", shown " + std::to_string(objectCount(shown())) +
                  "; the journal stood at " + std::to_string(stoodAt) + " of " + std::to_string(redoable) + ", now at " +
                  std::to_string(journal.opId) + "; the click fell on " +
                  (under == entry ? std::string("the entry") : under ? classNameOf(under) : std::string("nothing")) +
                  "; rows before the action and not shown now: " + rowsOnlyIn(r.before, shown()) +
                  "; rows shown now and not before: " + rowsOnlyIn(shown(), r.before) + "; the run's actions: " +
                  r.actions + "; the window first showed another woodland than the file after " +
                  (r.firstApart.empty() ? std::string("none of them") : r.firstApart) + ")";
    }
    const std::string line = how + " " + verdict + "\n";
    const int fd = ::open(file("checks.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      if (::write(fd, line.data(), line.size()) < 0) ::_exit(9);
      ::close(fd);
    }
  }

  void act(int kind, std::mt19937& rng) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Twoodland& w = woods();
    TgobArray& g = *w.fg;
    if (kind == aUndo) {
      clickMenu(1);
      return;
    }
    if (kind == aRedo) {
      clickMenu(2);
      return;
    }
    if (g.getcount() == 0) {
      // nothing left to edit: a square drawn where the sample lies
      if (!chooseTool(6)) return;
      page().vw->centrex = 300000;
      page().vw->centrey = 700000;
      page().vw->setmp(1);
      page().redrawMap();
      for (auto [px, py] : {std::pair{300000.0, 700000.0}, {300040.0, 700000.0}, {300040.0, 700040.0}, {300000.0, 700000.0}})
        clickAt(at(px, py));
      return;
    }
    Tgob& o = *g.getItem(pick(g.getcount()));
    lookAt(o);
    const double cx = (o.x1 + o.x2) / 2, cy = (o.y1 + o.y2) / 2, wd = o.x2 - o.x1, ht = o.y2 - o.y1;
    const Txyvalues ring = o.xy.empty() ? Txyvalues{} : o.xy[0];
    const int n = static_cast<int>(ring.size());
    switch (kind) {
      case aDrag:
      case aInsert: {
        if (n < 4) break;
        if (!chooseTool(12)) break;
        const int v = pick(n - 1);
        const xyrec a = ring[static_cast<size_t>(v)], b = ring[static_cast<size_t>(v + 1)];
        const TPoint from = kind == aDrag ? at(a.x, a.y) : at((a.x + b.x) / 2, (a.y + b.y) / 2);
        drag(from, TPoint{from.x + 3 + pick(15), from.y - 3 - pick(15)});
        break;
      }
      case aDraw: {
        // a small square right of the compartment, drawn corner by corner
        if (!chooseTool(6)) break;
        const double x = o.x2 + 10, y = o.y1;
        // corners far apart on the screen, so that no click closes the ring early
        const double s = (40 + pick(40)) * page().vw->mp();
        for (auto [px, py] : {std::pair{x, y}, {x + s, y}, {x + s, y + s}, {x, y}}) clickAt(at(px, py));
        break;
      }
      case aCut: {
        if (!chooseTool(16)) break;
        const double f = 0.3 + 0.4 * pick(100) / 100.0;
        clickAt(at(o.x1 - wd / 4, o.y1 + ht * f));
        const TPoint end = at(o.x2 + wd / 4, o.y1 + ht * (1 - f));
        hover(end);
        Application.simulateMouse(WM_RBUTTONDOWN, end);
        Application.simulateMouse(WM_RBUTTONUP, end);
        Application.processMessages();
        break;
      }
      case aJoin: {
        if (!chooseTool(56)) break;
        drag(at(cx, cy), at(o.x2 + wd / 8, cy));
        break;
      }
      case aBrush:
      case aErase:
      case aModify:
        if (!chooseTool(kind == aBrush ? 61 : kind == aErase ? 62 : 63)) break;
        drag(at(cx, o.y1 - ht / 4), at(cx + wd * (pick(3) - 1) / 4, cy));
        break;
      case aRename: {
        if (!chooseTool(21)) break;
        TcompartmentPanel& cp = *page().compartmentpanel;
        clickAt(at(cx, cy));
        waitFor([&] { return cp.ce->visible() && cp.ce->fc; }, 10000);
        if (!cp.ce->visible() || !cp.ce->fc) break;
        Tedit& name = *cp.ce->edit;
        clickAt(name.clientToScreen(TPoint{name.width() - 2, name.height() / 2}));
        Application.simulateKey(WM_KEYDOWN, VK_END);
        Application.simulateKey(WM_KEYUP, VK_END);
        Application.simulateText(std::string(1, static_cast<char>('a' + pick(26))));
        Application.simulateKey(WM_KEYDOWN, VK_RETURN);
        Application.simulateKey(WM_KEYUP, VK_RETURN);
        Application.processMessages();
        break;
      }
      default: break;
    }
  }
};

}  // namespace

// one run: the check of the run before, then edits until the parent kills it
TEST_F(WindowKills, DISABLED_Run) {
  checkRecovery();
  if (HasFatalFailure() || RoadEnv::get("SILVANTA_KILLS_FINAL") == "1") return;
  page().side->open(5);
  ASSERT_TRUE(waitFor([&] { return page().toolPanel != nullptr; }));
  const std::string log = file("actions.log");
  deleteFile(log);
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  auto say = [&](const std::string& line) {
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
  };
  // the parent times its kill from here
  const char byte = 1;
  if (::write(RoadEnv::signalFd(), &byte, 1) != 1) ::_exit(6);
  std::mt19937 rng(static_cast<unsigned>(std::atoi(RoadEnv::get("SILVANTA_KILLS_SEED").c_str())));
  // the window and the file compared at the start and after every action, so that a check
  // that finds them apart can say where they parted
  if (stored() != shown()) say("M 0\n");
  for (long n = 1; n < 1000000; ++n) {
    int kind = std::uniform_int_distribution<int>(0, aActions - 1)(rng);
    TbackUpDb& journal = *woods().backUp;
    if (kind == aUndo && !journal.undoAvailable()) kind = aDrag;
    if (kind == aRedo && !journal.redoAvailable()) kind = aInsert;
    say("B " + std::to_string(n) + " " + std::to_string(kind) + " " + shown() + "\n");
    act(kind, rng);
    const std::string done = shown();
    say("D " + std::to_string(n) + " " + done + "\n");
    if (stored() != done) say("M " + std::to_string(n) + "\n");
  }
}

namespace {
class WindowKillLoop : public ::testing::Test {
protected:
  void SetUp() override {
    if (RoadEnv::inChild()) GTEST_SKIP() << "a run does not start runs of its own";
    if (!roadSamples().error.empty()) GTEST_FAIL() << roadSamples().error;
  }
};
}  // namespace

TEST_F(WindowKillLoop, RunsKilledWhileEditingThroughTheWindowReopenWithExactlyTheirCompletedEdits) {
  const char* killsEnv = std::getenv("KILLS");
  const char* seedEnv = std::getenv("SEED");
  const int kills = killsEnv ? std::max(1, std::atoi(killsEnv)) : 40;
  const unsigned seed = seedEnv ? static_cast<unsigned>(std::atoi(seedEnv)) : 74u;
  RoadLayout layout(true, true, true);
  ASSERT_TRUE(layout.installSampleProject());
  std::mt19937 gen(seed);
  int ready = 0;
  for (int k = 0; k < kills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k) + " of seed " + std::to_string(seed));
    // one kill in eight may come while the run starts and checks; the others among the edits
    const bool early = std::uniform_int_distribution<int>(0, 7)(gen) == 0;
    // among the edits: after a few actions the run reported complete, however fast it goes
    const int actions = std::uniform_int_distribution<int>(0, 4)(gen);
    const int pause = std::uniform_int_distribution<int>(0, 300000)(gen);
    bool signalled = false;
    const auto r = layout.run(
        "WindowKills.DISABLED_Run",
        [&](pid_t pid, int fd) {
          char byte = 0;
          if (!early) signalled = ::read(fd, &byte, 1) == 1;
          for (int tries = 0; signalled && tries < 3000; ++tries) {
            std::string text;
            readFileBytes(layout.folder() + "actions.log", text);
            int done = 0;
            for (size_t at = text.find("\nD "); at != std::string::npos; at = text.find("\nD ", at + 1)) ++done;
            if (done >= actions) break;
            ::usleep(10000);
          }
          ::usleep(static_cast<useconds_t>(pause));
          ::kill(pid, SIGKILL);
        },
        {{"SILVANTA_KILLS_SEED", std::to_string(seed * 1009u + static_cast<unsigned>(k))}});
    ASSERT_EQ(r.status, -SIGKILL) << "the run ended by itself:\n" << r.output;
    if (!early) {
      ASSERT_TRUE(signalled) << "the run did not come to its edits:\n" << r.output;
    }
    ready += signalled;
    EXPECT_EQ(sqliteIntegrity(layout.configFolder() + "current.silvantadb"), "ok");
  }
  // the last run's leavings checked by a run that only checks
  const auto last = layout.run("WindowKills.DISABLED_Run", nullptr, {{"SILVANTA_KILLS_FINAL", "1"}});
  EXPECT_EQ(last.status, 0) << last.output;
  std::string checks;
  readFileBytes(layout.folder() + "checks.log", checks);
  int completed = 0, absent = 0, whole = 0, lines = 0;
  size_t from = 0;
  while (from < checks.size()) {
    const size_t end = checks.find('\n', from);
    if (end == std::string::npos) break;
    const std::string line = checks.substr(from, end - from);
    ++lines;
    const size_t space = line.find(' ');
    const std::string how = line.substr(0, space), verdict = line.substr(space + 1);
    EXPECT_EQ(verdict, "ok") << "check " << lines << " (" << how << ")";
    completed += how == "completed";
    absent += how == "absent";
    whole += how == "whole";
    from = end + 1;
  }
  // every kill among the edits was checked by the run after it
  EXPECT_GE(lines, ready);
  EXPECT_GT(completed + absent + whole, kills / 2);
  std::printf("kills %d: %d after a completed action, %d under way and absent, %d under way and whole\n", kills,
              completed, absent, whole);
}
