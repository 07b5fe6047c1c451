// Nothing completed is lost: every edit of the woodland reaches the working copy before the
// next input, a run killed at any moment reopens with exactly its completed edits, and undo
// and redo keep changing the same objects across saves, "save as" and reopening.
#include "controls/r_edit_edit.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "file_systems.h"
#include "ring_text.h"
#include "project_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TpolyXyValues rect(double x0, double y0, double w, double h) {
  return {{{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}, {x0, y0}}};
}

// one object as the user sees it: its uid, name, events and outline
std::string describe(Tgob& g) {
  std::string t = std::to_string(g.uid) + "|" + g.getid() + "|" + g.getdata("events") + "|";
  for (const Txyvalues& ring : g.xy) t += ringText(ring) + "/";
  return t;
}

// a digest on one line of the child's log, without spaces
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n') c = '~';
    else if (c == ' ') c = '_';
  return s;
}

class DurableTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    makeTreeMan();
    profiles = std::make_unique<TtreeProfiles>(*settingsDb);
    forceTempFile.clear();
    ASSERT_TRUE(forceDirectories(data->path() + "config"));
    os->setconfig(data->path() + "config/");
    r_settings::settings().db->setfile(os->fconfig + "program.db");
    r_settings::settings().init(*r_settings::settings().db);
  }
  std::string working() const { return os->fconfig + Tsilvanta::workingCopyName; }
  static Twoodland& woods(Tsilvanta& p) { return *p.woodland.get(); }

  // the objects in list order, or sorted by uid (the order they are read back in)
  static std::vector<std::string> objects(Twoodland& w, bool sorted = false) {
    std::vector<std::string> out;
    for (int i = 0; w.fg && i < w.fg->getcount(); ++i)
      if (Tgob* g = w.fg->getItem(i)) out.push_back(describe(*g));
    if (sorted) std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return std::stoll(a.substr(0, a.find('|'))) < std::stoll(b.substr(0, b.find('|')));
      });
    return out;
  }
  static std::string digest(Twoodland& w) {
    std::string s;
    for (const std::string& o : objects(w, true)) s += o + "\n";
    return s;
  }

  // a polygon drawn with the polygon tool: a new object in a batch of its own
  static void draw(Twoodland& w, const TpolyXyValues& rings) {
    TgobChangeList batch;
    TgobChange& c = batch.getItem(batch.add());
    c.changeType = gcNew;
    c.newXY = rings;
    w.doChange(batch);
  }
  // a vertex dragged with the edit tool: moved in the list, recorded, then committed
  static void dragVertex(Twoodland& w, Tgob& g, int at, double dx) {
    TvertexChange& vc = w.backUp->vertexChange();
    vc.clear();
    xyrec& v = g.xy[0][static_cast<size_t>(at)];
    const int r = vc.add(static_cast<int32_t>(g.uid), 0, at, v.x, v.y);
    v.x += dx;
    vc.getItem(r).x = v.x;
    vc.getItem(r).y = v.y;
    vc.getItem(r).flag = vxMoved;
    g.updateBounds();
    TgobChangeList none;
    w.doChange(none);
    vc.clear();
  }
  static int indexOfId(Twoodland& w, const std::string& id) {
    for (int i = 0; i < w.fg->getcount(); ++i)
      if (w.fg->getItem(i)->getid() == id) return i;
    return -1;
  }

  // a context woodland of three polygons with heights, and a layer of points below it
  static TfeatureLayer& contextWoods(TfeatureLayers& f) {
    TfeatureLayer& woods = *f.getitem(f.add());
    woods.setType(featureWoods);
    woods.title = "woods";
    auto list = std::make_unique<TgobArray>();
    list->addColumn("height", "", ftString);
    for (int k = 0; k < 3; ++k)
      list->getItem(list->add(obPolygon, rect(5000 + 100.0 * k, 0, 50, 50)))->setdata("height", std::to_string(10 + k));
    woods.setG(std::move(list));
    TfeatureLayer& points = *f.getitem(f.add());
    points.setType(featurePoints);
    points.title = "points";
    auto pts = std::make_unique<TgobArray>();
    pts->addPoint(6000, 20);
    points.setG(std::move(pts));
    return woods;
  }
  // the layers in order, shown or not, and the context woods' polygons: uid, place, height
  static std::string featureDigest(TfeatureLayers& f) {
    std::string s;
    for (int i = 0; i < f.getCount(); ++i) {
      TfeatureLayer& l = *f.getitem(i);
      s += std::to_string(l.id) + (l.visible ? "+" : "-") + ":";
      for (int k = 0; l.featureType() == featureWoods && l.g() && k < l.g()->getcount(); ++k) {
        Tgob& g = *l.g()->getItem(k);
        g.updateBounds();
        s += std::to_string(g.uid) + "@" + exactNumber(g.x1) + "=" + g.getdata("height") + ",";
      }
      s += ";";
    }
    return s;
  }
  static std::string state(Tsilvanta& p) { return digest(woods(p)) + "#" + featureDigest(*p.features); }
  // what a run killed now would leave: the working copy read through a connection of its own
  std::string stored(const std::string& sql) const {
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(working());
    return d.getstr(sql);
  }
};

// ---------------------------------------------------------------- undo stays true

TEST_F(DurableTest, UndoAfterSavesBringsBackTheDeletedObjectAndLeavesTheOtherAlone) {
  for (bool asNew : {false, true}) {
    SCOPED_TRACE(asNew ? "save as" : "save");
    Tsilvanta p("");
    ASSERT_TRUE(p.ChangeFile("events"));
    Twoodland& w = woods(p);
    draw(w, rect(0, 0, 100, 100));
    draw(w, rect(200, 0, 50, 50));
    w.fg->getItem(0)->fid = "A";
    w.fg->getItem(1)->fid = "B";
    // the first one drawn is now named; a save renumbering by place would swap what the
    // journal's rows mean
    w.Delete(0, false);
    w.backUp->undo();
    const std::vector<std::string> both = objects(w);
    const std::string target = file(asNew ? "as.silvantadb" : "mine.silvantadb");
    ASSERT_TRUE(p.saveProject(target, asNew)) << p.lastError;
    const std::string b = objects(w)[1];
    w.Delete(indexOfId(w, "A"), false);
    ASSERT_TRUE(p.saveProject(target, asNew)) << p.lastError;
    w.backUp->undo();
    EXPECT_EQ(objects(w), both) << "A is back in its place, B untouched";
    EXPECT_EQ(objects(w)[1], b);
    // and the working copy holds what the screen shows
    Tsilvanta again("");
    EXPECT_EQ(objects(woods(again), true), objects(w, true));
  }
}

// The working copy keeps polygon rings clockwise whatever way they were drawn, and a vertex
// move is journalled by its place in the ring: undo and redo must take back and make again
// the move that was made, in the same run and after reopening, whether the ring was drawn
// anticlockwise, clockwise, or turned round by the move itself.
TEST_F(DurableTest, AMovedVertexIsUndoneWhereItWasMovedAlsoAfterReopening) {
  struct Case {
    const char* name;
    double width, dx;
    bool clockwise;
  };
  const Case cases[] = {
      {"drawn anticlockwise", 100, 10, false},
      {"drawn clockwise", 100, 10, true},
      {"turned round by the move", 2, 5, false},
      {"drawn clockwise and turned round by the move", 2, 5, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> before, moved;
    {
      Tsilvanta p("");
      ASSERT_TRUE(p.ChangeFile("events"));
      Twoodland& w = woods(p);
      TpolyXyValues ring = rect(1000, 1000, k.width, 50);
      if (k.clockwise) std::reverse(ring[0].begin(), ring[0].end());
      draw(w, ring);
      before = objects(w, true);
      // the edit tool drags the upper left corner to the right
      Tgob* g = nullptr;
      for (int i = 0; i < w.fg->getcount(); ++i)
        if (!g || w.fg->getItem(i)->uid > g->uid) g = w.fg->getItem(i);
      ASSERT_NE(g, nullptr);
      int at = -1;
      for (size_t v = 0; v + 1 < g->xy[0].size(); ++v)
        if (g->xy[0][v].x == 1000 && g->xy[0][v].y == 1050) at = static_cast<int>(v);
      ASSERT_GE(at, 0);
      dragVertex(w, *g, at, k.dx);
      moved = objects(w, true);
      ASSERT_NE(moved, before);
      w.backUp->undo();
      EXPECT_EQ(objects(w, true), before) << "undone in the same run";
      w.backUp->redo();
      EXPECT_EQ(objects(w, true), moved) << "redone in the same run";
    }
    for (int reopen = 0; reopen < 2; ++reopen) {
      Tsilvanta p("");
      Twoodland& w = woods(p);
      EXPECT_EQ(objects(w, true), moved) << "reopened " << reopen;
      ASSERT_TRUE(w.backUp->undoAvailable());
      w.backUp->undo();
      EXPECT_EQ(objects(w, true), before) << "undone after reopening " << reopen;
      // the next run starts with the move made again
      w.backUp->redo();
    }
  }
}

// Ten random sequences of draws, deletions, renames, saves, undos, redos and reopenings,
// each compared after every step with a model of the expected list.
TEST_F(DurableTest, RandomEditsSavesAndUndosFollowTheModel) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto p = std::make_unique<Tsilvanta>("");
    ASSERT_TRUE(p->ChangeFile("events"));
    // the model: the lists after each operation, and how many are applied
    std::vector<std::vector<std::string>> states{{}};
    size_t at = 0;
    auto push = [&](Twoodland& w) {
      states.resize(at + 1);
      states.push_back(objects(w));
      ++at;
    };
    int named = 0;
    for (int step = 0; step < 30; ++step) {
      Twoodland& w = woods(*p);
      const int n = w.fg ? w.fg->getcount() : 0;
      const int kind = std::uniform_int_distribution<int>(0, 7)(rng);
      std::string did;
      if (kind <= 1 || n == 0) {
        draw(w, rect(300.0 * step, 0, 10 + step, 20));
        did = "draw";
        push(w);
      } else if (kind == 2) {
        w.Delete(std::uniform_int_distribution<int>(0, n - 1)(rng), false);
        did = "delete";
        push(w);
      } else if (kind == 3) {
        Tcompartment* c = w.getComp(std::uniform_int_distribution<int>(0, w.getCount() - 1)(rng));
        c->name = "n" + std::to_string(++named);
        w.commitCompartment(*c);
        did = "rename";
        push(w);
      } else if (kind == 4) {
        if (!w.backUp->undoAvailable()) continue;
        w.backUp->undo();
        --at;
        did = "undo";
      } else if (kind == 5) {
        if (!w.backUp->redoAvailable()) continue;
        w.backUp->redo();
        ++at;
        did = "redo";
      } else if (kind == 6) {
        ASSERT_TRUE(p->saveProject(file("seq.silvantadb"), step % 2 == 0)) << p->lastError;
        did = "save";
      } else {
        p.reset();
        p = std::make_unique<Tsilvanta>("");
        did = "reopen";
        // read back in uid order: the order they were drawn in
        ASSERT_EQ(objects(woods(*p)), states[at]) << "step " << step << " " << did;
      }
      ASSERT_EQ(objects(woods(*p)), states[at]) << "step " << step << " " << did;
      ASSERT_EQ(woods(*p).backUp->undoAvailable(), at > 0) << "step " << step << " " << did;
    }
  }
}

TEST_F(DurableTest, TheLargerPartOfACutKeepsTheCompartment) {
  Tsilvanta p("");
  ASSERT_TRUE(p.ChangeFile("events"));
  Twoodland& w = woods(p);
  draw(w, rect(0, 0, 100, 100));
  Tcompartment& c = *w.getComp(0);
  c.setEventDef("2000=SS,14,100");
  w.commitCompartment(c);
  const uint32_t uid = w.fg->getItem(0)->uid;
  // the cutter leaves the small strip in the old polygon and makes the rest a new one
  Tgob before;
  before.assign(*w.fg->getItem(0));
  TgobChangeList batch;
  TgobChange& changed = batch.getItem(batch.add());
  changed.changeType = gcChanged;
  changed.index = 0;
  changed.oldGob = &before;
  changed.newXY = rect(0, 0, 10, 100);
  TgobChange& made = batch.getItem(batch.add());
  made.changeType = gcNew;
  made.oldIndex = 0;
  made.newXY = rect(10, 0, 90, 100);
  w.doChange(batch);
  ASSERT_EQ(w.getCount(), 2);
  Tgob& kept = *w.fg->getItem(w.fg->IndexOf(static_cast<int64_t>(uid)));
  EXPECT_NEAR(kept.x2 - kept.x1, 90, 1e-9) << "the larger part keeps the uid";
  Tgob& other = *w.fg->getItem(1 - w.fg->IndexOf(static_cast<int64_t>(uid)));
  EXPECT_NEAR(other.x2 - other.x1, 10, 1e-9);
  EXPECT_NE(other.uid, uid);
  EXPECT_EQ(kept.getdata("events"), "2000=SS,14,100");
  EXPECT_EQ(other.getdata("events"), "2000=SS,14,100");
  w.backUp->undo();
  ASSERT_EQ(w.getCount(), 1);
  EXPECT_NEAR(w.fg->getItem(0)->x2, 100, 1e-9);
}

TEST_F(DurableTest, AHistoryOfAnEarlierVersionIsDroppedWholeAndSaidSo) {
  {
    Tsilvanta p("");
    ASSERT_TRUE(p.ChangeFile("events"));
    draw(woods(p), rect(0, 0, 10, 10));
    draw(woods(p), rect(20, 0, 10, 10));
    // as an earlier version left it: no mark that the journal's uids are stable
    r_settings::settings().eraseValue(*p.db, "woodland", "stable uids");
  }
  boxes.clear();
  Tsilvanta p("");
  Twoodland& w = woods(p);
  EXPECT_EQ(w.getCount(), 2);
  EXPECT_FALSE(w.backUp->undoAvailable());
  EXPECT_EQ(p.db->GetRowCount("undo", "`op_id` > 0"), 0);
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), Tsilvanta::historyDroppedMessage), boxes.end());
  // a history of this version is kept over reopening
  draw(w, rect(40, 0, 10, 10));
  boxes.clear();
  Tsilvanta again("");
  EXPECT_TRUE(woods(again).backUp->undoAvailable());
  EXPECT_TRUE(boxes.empty());
}

// SQL of its own in a project file never runs: a trigger that empties the woodland at every
// row of the undo journal, and a view with a trigger under it, whether they come with a file
// opened or already stand in the working copy at start. The polygon drawn after either adds a
// compartment and takes none away.
TEST_F(DurableTest, SqlThatAProjectFileCarriesIsRemovedBeforeAnythingIsWritten) {
  const std::string hostile = data->file("hostile.silvantadb");
  {
    Tsilvanta p("");
    ASSERT_TRUE(p.ChangeFile("events"));
    for (int k = 0; k < 3; ++k) draw(woods(p), rect(100.0 * k, 0, 50, 50));
    ASSERT_TRUE(p.saveProject(hostile, false)) << p.lastError;
  }
  const char* foreign[] = {
      "CREATE TRIGGER `wipe` AFTER INSERT ON `undo` BEGIN DELETE FROM `woodland`; END",
      "CREATE VIEW `named` AS SELECT `qv_id` FROM `woodland`",
      "CREATE TRIGGER `through` INSTEAD OF DELETE ON `named` BEGIN DELETE FROM `woodland`; END",
  };
  auto plant = [&](const std::string& file) {
    TliteDB d;
    d.setfile(file);
    for (const char* sql : foreign) ASSERT_TRUE(d.ExecSQL(sql)) << sql;
  };
  auto countIn = [&](Tsilvanta& p) {
    return p.db->getstr("SELECT COUNT(*) FROM `woodland`") + "/" +
           p.db->getstr("SELECT COUNT(*) FROM sqlite_master WHERE `type` IN ('trigger', 'view')");
  };
  plant(hostile);
  {
    Tsilvanta p(hostile);
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(woods(p).getCount(), 3);
    draw(woods(p), rect(500, 0, 50, 50));
    EXPECT_EQ(countIn(p), "4/0");
  }
  EXPECT_EQ(stored("SELECT COUNT(*) FROM `woodland`"), "4");
  plant(working());
  Tsilvanta p("");
  EXPECT_EQ(woods(p).getCount(), 4);
  draw(woods(p), rect(600, 0, 50, 50));
  EXPECT_EQ(countIn(p), "5/0");
  // and a project opened over the program's own stays whole
  ASSERT_TRUE(p.ChangeFile(hostile));
  draw(woods(p), rect(700, 0, 50, 50));
  EXPECT_EQ(countIn(p), "4/0");
}

// Compartments whose outline cannot be read (cut short, or claiming more points than it holds)
// are left off the map while every other one opens; the user is told once which they are, and
// their rows, names and events with them, are kept aside before the next save rewrites the
// woodland's table.
TEST_F(DurableTest, UnreadableOutlinesAreLeftOutNamedOnceAndKeptAside) {
  const std::string damaged = data->file("damaged.silvantadb");
  {
    Tsilvanta p("");
    ASSERT_TRUE(p.ChangeFile("events"));
    for (int k = 0; k < 12; ++k) woods(p).add("c" + std::to_string(k), rect(100.0 * k, 0, 50, 50));
    ASSERT_TRUE(p.saveProject(damaged, false)) << p.lastError;
  }
  {
    TliteDB d;
    d.setfile(damaged);
    ASSERT_TRUE(d.ExecSQL("UPDATE `woodland` SET `geom` = substr(`geom`, 1, 20) WHERE `qv_id` = 'c3'"));
    // a polygon of one ring that claims a million points and holds two
    ASSERT_TRUE(d.ExecSQL("UPDATE `woodland` SET `geom` = X'4750000100000000' || X'0103000000' || X'01000000' || "
                          "X'40420F00' || zeroblob(32) WHERE `qv_id` = 'c7'"));
  }
  boxes.clear();
  {
    Tsilvanta p(damaged);
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(woods(p).getCount(), 10);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("2 compartments"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\"c3\", \"c7\""), std::string::npos) << boxes[0];
  }
  const std::string aside = quoteName(Twoodland::unreadableTable);
  EXPECT_EQ(stored("SELECT group_concat(`qv_id`) FROM (SELECT `qv_id` FROM " + aside + " ORDER BY `uid`)"), "c3,c7");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM `woodland`"), "10");
  boxes.clear();
  Tsilvanta again("");
  EXPECT_EQ(woods(again).getCount(), 10);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(again.db->getstr("SELECT COUNT(*) FROM " + aside), "2");
}


// The working copy on a full disk: a polygon drawn that cannot be stored is taken back off the
// map at once, so that what the map shows is what a killed run would keep; the user is told
// once, in words, that the disk is full; a save says so in its one message; nothing stored is
// lost, and drawing goes on once there is room again.
TEST_F(DurableTest, OnAFullDiskAChangeThatCouldNotBeStoredIsTakenBackAndSaidOnce) {
  SmallFileSystem small(data->path() + "small", "3m");
  if (!small.mounted) GTEST_SKIP() << small.why;
  os->setconfig(data->path() + "small/");
  Tsilvanta p("");
  ASSERT_TRUE(p.ChangeFile("events"));
  draw(woods(p), rect(0, 0, 50, 50));
  draw(woods(p), rect(100, 0, 50, 50));
  ASSERT_TRUE(small.fill());
  boxes.clear();
  auto storedCount = [&] { return std::stoi(stored("SELECT COUNT(*) FROM `woodland`")); };
  bool refused = false;
  for (int k = 0; k < 400 && !refused; ++k) {
    const int before = woods(p).getCount();
    draw(woods(p), rect(1000.0 + 100 * k, 0, 50, 50));
    refused = woods(p).getCount() == before;
    ASSERT_EQ(storedCount(), woods(p).getCount()) << "drawing " << k;
  }
  ASSERT_TRUE(refused);
  const int kept = woods(p).getCount();
  draw(woods(p), rect(0, 5000, 50, 50));
  EXPECT_EQ(woods(p).getCount(), kept);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("the disk is full"), std::string::npos) << boxes[0];
  const std::string target = data->file("saved.silvantadb");
  if (!p.saveProject(target, false)) {
    EXPECT_NE(p.lastError.find("the disk is full"), std::string::npos) << p.lastError;
    EXPECT_EQ(p.lastError.find("database or disk is full"), std::string::npos) << p.lastError;
  }
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(stored("PRAGMA quick_check"), "ok");
  EXPECT_EQ(storedCount(), kept);
  small.empty();
  draw(woods(p), rect(0, 6000, 50, 50));
  EXPECT_EQ(woods(p).getCount(), kept + 1);
  EXPECT_EQ(storedCount(), kept + 1);
}

// An attribute set in the context woodland editor, and the objects of a layer written by its
// owner, are in the working copy before the next input, not only when the layers are freed.
TEST_F(DurableTest, FeatureEditsReachTheWorkingCopyAtOnce) {
  Tsilvanta p("");
  ASSERT_TRUE(p.ChangeFile("events"));
  TfeatureLayer& layer = contextWoods(*p.features);
  ASSERT_TRUE(p.features->save()) << p.features->lastError;
  const std::string table = quoteName(TfeatureLayers::layerTable(layer.id));
  TForm form;
  form.setBounds(40, 40, 400, 300);
  os->UKformatDecimals = true;
  Twoods& kind = *layer.woods;
  kind.g = layer.g();
  Tgob& polygon = *layer.g()->getItem(1);
  kind.hit(polygon);
  TwoodsEdit editor(&form);
  editor.setBounds(0, 0, 300, 140);
  editor.setWoods(&kind);
  editor.htEdit->settext("21.5");
  editor.doClick(editor.htEdit.get());
  EXPECT_EQ(stored("SELECT `height` FROM " + table + " WHERE `uid` = " + std::to_string(polygon.uid)), "21.5");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM " + table), "3");

  // a layer whose objects came and went (the inventory's overrides) is written whole
  TfeatureLayer& points = *p.features->getitem(1);
  points.g()->addPoint(6100, 20);
  points.g()->addPoint(6200, 20);
  points.g()->Delete(0);
  ASSERT_TRUE(p.features->commitLayer(points)) << p.features->lastError;
  EXPECT_EQ(stored("SELECT GROUP_CONCAT(`minx`) FROM " + quoteName(TfeatureLayers::layerTable(points.id))),
            "6100.0,6200.0");
}

// ---------------------------------------------------------------- killed runs

// A child process drives the woodland and the feature layers through edits of every kind, the
// way the map tools, the compartment editor, the context woodland editor and the feature panel
// do, and is killed at a random moment; after each kill the working copy must pass SQLite's
// integrity check, the project must open, say that it recovered work, and hold exactly the
// edits the child reported complete. An edit under way at the kill is whole or absent: absent
// leaves the state before it; a whole woodland edit is undone (an undo redone) back to that
// state, a whole feature-layer edit (they have no undo) leaves the state the child logged
// before writing it. The seed is fixed; KILLS sets the number of kills (40 here; run
// KILLS=2000 by hand, about a quarter of an hour), SEED another seed.
TEST_F(DurableTest, ARunKilledAtAnyMomentReopensWithExactlyItsCompletedEdits) {
  const char* killsEnv = std::getenv("KILLS");
  const char* seedEnv = std::getenv("SEED");
  const int kills = killsEnv ? std::max(1, std::atoi(killsEnv)) : 40;
  const unsigned seed = seedEnv ? static_cast<unsigned>(std::atoi(seedEnv)) : 55u;
  {
    Tsilvanta p("");
    ASSERT_TRUE(p.ChangeFile("events"));
    contextWoods(*p.features);
    ASSERT_TRUE(p.features->save()) << p.features->lastError;
  }
  const std::string log = file("actions.log");
  const std::string saved = file("saved.silvantadb");
  enum Kind {
    kDraw, kCut, kJoin, kDelete, kEventAdd, kEventChange, kEventRemove, kRename, kMove, kUndo, kRedo, kSave,
    kFeature, kLayerMoved, kLayerShown, kKinds
  };
  const char* kindNames[] = {"draw",          "cut",    "join",  "delete", "event added", "event changed",
                             "event removed", "rename", "moved", "undo",   "redo",        "save",
                             "feature edited", "layer moved", "layer shown or hidden"};

  auto child = [&](unsigned childSeed, int ready) {
    std::mt19937 rng(childSeed);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    Tsilvanta p("");
    if (p.failed() || fd < 0) ::_exit(3);
    // the parent times its kill from here
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(6);
    Twoodland& w = woods(p);
    auto say = [&](const std::string& line) {
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
    };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    TfeatureLayers& features = *p.features;
    TfeatureLayer* contextLayer = features.getitem(features.IndexOfType(featureWoods));
    if (!contextLayer || !contextLayer->g() || contextLayer->g()->getcount() == 0) ::_exit(7);
    Tgob* feature = nullptr;
    for (int n = 1; n < 1000000; ++n) {
      const int count = w.fg ? w.fg->getcount() : 0;
      int kind = pick(kKinds);
      if (count == 0 && kind < kUndo) kind = kDraw;
      if (count > 14 && kind == kDraw) kind = kDelete;
      if (kind == kJoin && count < 2) kind = kDraw;
      if (kind == kUndo && !w.backUp->undoAvailable()) kind = kDraw;
      if (kind == kRedo && !w.backUp->redoAvailable()) kind = kDraw;
      const std::string before = state(p);
      // A feature-layer edit changes the layers in memory first and is then written through:
      // the state it leads to is known before it reaches the file, and the log says it.
      std::string intended;
      if (kind == kFeature) {
        TgobArray& objects = *contextLayer->g();
        feature = objects.getItem(pick(objects.getcount()));
        if (pick(2) == 0) {
          feature->setdata("height", std::to_string(5 + pick(40)));
        } else {
          const double dx = 1 + pick(9);
          for (Txyvalues& ring : feature->xy)
            for (xyrec& v : ring) v.x += dx;
          feature->updateBounds();
        }
      } else if (kind == kLayerMoved) {
        features.exchange(0, 1);
      } else if (kind == kLayerShown) {
        TfeatureLayer& l = *features.getitem(pick(features.getCount()));
        l.visible = !l.visible;
      }
      if (kind >= kFeature) intended = " " + oneLine(state(p));
      say("B " + std::to_string(n) + " " + std::to_string(kind) + " " + oneLine(before) + intended + "\n");
      const int i = count > 0 ? pick(count) : 0;
      Tgob* g = count > 0 ? w.fg->getItem(i) : nullptr;
      Tcompartment* c = g ? w.compartmentOf(g) : nullptr;
      switch (kind) {
        case kDraw: draw(w, rect(pick(50) * 100.0, pick(50) * 100.0, 20 + pick(60), 20 + pick(60))); break;
        case kCut: {
          Tgob old;
          old.assign(*g);
          TgobChangeList batch;
          const double x1 = g->x1, y1 = g->y1, wd = g->x2 - g->x1, ht = g->y2 - g->y1;
          const double f = 0.2 + 0.6 * pick(100) / 100.0;
          TgobChange& ch = batch.getItem(batch.add());
          ch.changeType = gcChanged;
          ch.index = i;
          ch.oldGob = &old;
          ch.newXY = rect(x1, y1, wd * f, ht);
          TgobChange& nw = batch.getItem(batch.add());
          nw.changeType = gcNew;
          nw.oldIndex = i;
          nw.newXY = rect(x1 + wd * f, y1, wd * (1 - f), ht);
          w.doChange(batch);
          break;
        }
        case kJoin: {
          const int j = (i + 1 + pick(count - 1)) % count;
          Tgob* o = w.fg->getItem(j);
          Tgob old;
          old.assign(*g);
          TgobChangeList batch;
          TgobChange& ch = batch.getItem(batch.add());
          ch.changeType = gcChanged;
          ch.index = i;
          ch.oldGob = &old;
          ch.newXY = rect(std::min(g->x1, o->x1), std::min(g->y1, o->y1), std::max(g->x2, o->x2) - std::min(g->x1, o->x1),
                          std::max(g->y2, o->y2) - std::min(g->y1, o->y1));
          TgobChange& del = batch.getItem(batch.add());
          del.changeType = gcDeleted;
          del.index = j;
          w.doChange(batch);
          break;
        }
        case kDelete: w.Delete(i, false); break;
        case kEventAdd:
        case kEventChange:
        case kEventRemove:
          if (c) {
            if (kind == kEventAdd || c->eventCount() == 0) {
              auto ev = std::make_unique<TeventRec>();
              ev->year = 1990 + pick(40);
              c->addEvent(std::move(ev));
            } else if (kind == kEventChange) {
              const int e = pick(c->eventCount());
              c->getEvent(e)->year = 1990 + pick(40);
              c->modifyEvent(e);
            } else {
              c->deleteEvent(pick(c->eventCount()));
            }
            w.commitCompartment(*c);
          }
          break;
        case kRename:
          if (c) {
            c->name = "c" + std::to_string(n);
            w.commitCompartment(*c);
          }
          break;
        case kMove: dragVertex(w, *g, 1, 1 + pick(5)); break;
        case kUndo: w.backUp->undo(); break;
        case kRedo: w.backUp->redo(); break;
        case kSave:
          if (!p.saveProject(saved, false)) ::_exit(5);
          break;
        case kFeature:
          // as the context woodland editor writes an edit
          if (!features.commitObject(*contextLayer, *feature)) ::_exit(8);
          break;
        case kLayerMoved:
        case kLayerShown:
          // as the map page takes a change of the feature panel
          p.doFeaturesChanged(nullptr);
          break;
      }
      const std::string after = state(p);
      say("D " + std::to_string(n) + " " + oneLine(after) + "\n");
    }
    ::_exit(0);
  };

  std::mt19937 gen(seed);
  int inProgress = 0, completed = 0, absent = 0, whole = 0;
  for (int k = 0; k < kills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k) + " of seed " + std::to_string(seed));
    deleteFile(log);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      child(seed * 100003u + static_cast<unsigned>(k), fds[1]);
    }
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    // one kill in eight may come while the project opens; the others among the edits
    if (std::uniform_int_distribution<int>(0, 7)(gen) != 0) {
      char byte = 0;
      ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "the child did not open the project";
    }
    ::usleep(std::uniform_int_distribution<int>(0, 60000)(gen));
    ::kill(pid, SIGKILL);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    // what the child reported
    std::string text;
    readFileBytes(log, text);
    long lastBegun = 0, lastDone = 0;
    int lastKind = -1;
    std::string beforeHash, doneHash, intendedHash;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) break;   // a line the kill cut short says nothing
      std::vector<std::string> f;
      std::string line = text.substr(from, end - from), item;
      for (char ch : line + " ")
        if (ch == ' ') {
          f.push_back(item);
          item.clear();
        } else {
          item += ch;
        }
      if ((f.size() == 4 || f.size() == 5) && f[0] == "B") {
        lastBegun = std::stol(f[1]);
        lastKind = std::stoi(f[2]);
        beforeHash = f[3];
        intendedHash = f.size() == 5 ? f[4] : "";
      } else if (f.size() == 3 && f[0] == "D") {
        lastDone = std::stol(f[1]);
        doneHash = f[2];
      }
      from = end + 1;
    }

    TliteDB check;
    check.suppressErrorMessages = true;
    check.setfile(working());
    ASSERT_TRUE(check.valid());
    ASSERT_EQ(check.getstr("PRAGMA integrity_check"), "ok");
    check.close();

    boxes.clear();
    Tsilvanta p("");
    ASSERT_FALSE(p.failed());
    if (lastBegun == 0) continue;   // killed before its first edit
    EXPECT_TRUE(p.recovered);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), Tsilvanta::recoveredMessage), boxes.end());
    Twoodland& w = woods(p);
    const std::string now = oneLine(state(p));
    if (lastBegun == lastDone) {
      ++completed;
      ASSERT_EQ(now, doneHash) << "after " << kindNames[lastKind] << " " << lastDone << " completed:\n" << state(p);
      continue;
    }
    ++inProgress;
    if (now == beforeHash) {
      ++absent;
      continue;
    }
    ++whole;
    if (!intendedHash.empty()) {
      ASSERT_EQ(now, intendedHash) << kindNames[lastKind] << " " << lastBegun << " left in part";
      continue;
    }
    // whole: taking it back gives the state before it
    ASSERT_TRUE(lastKind == kUndo ? w.backUp->redoAvailable() : w.backUp->undoAvailable())
        << kindNames[lastKind] << " neither absent nor whole";
    if (lastKind == kUndo) w.backUp->redo();
    else w.backUp->undo();
    EXPECT_EQ(oneLine(state(p)), beforeHash)
        << kindNames[lastKind] << " " << lastBegun << " left in part:\n" << state(p);
  }
  // most kills must come among the edits, and those under way must have been found both
  // absent and whole, for the test to mean anything
  EXPECT_GT(inProgress + completed, kills / 2);
  if (kills >= 40) {
    EXPECT_GT(absent, 0);
    EXPECT_GT(whole, 0);
  }
}

}  // namespace
