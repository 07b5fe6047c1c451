// The editing tools driven through the view: edit shape, cutter, join and snap, pan, select
// and tape; each edit reaches the woodland as change records and one undo takes it back.
#include "../topology/topology_support.h"
#include "controls/r_edit_pickers.h"
#include "geometry/r_base_hits.h"
#include "mapview/r_PolyClip2.h"
#include "geometry/r_base_units.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "tools_fixture.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"

#include <cmath>
#include <memory>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
bool closedRing(const Txyvalues& r) { return r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y; }
}  // namespace

class EditingToolsTest : public ToolsTest {
protected:
  void SetUp() override {
    ToolsTest::SetUp();
    events->backUp = woodland->backUp.get();
    // vertex edits come as the journal's pending vertex record, as the map page passes them
    events->onLiveChanged = [this](TObject* s) {
      ++liveChanges;
      if (auto* list = dynamic_cast<TgobChangeList*>(s)) {
        woodland->doChange(*list);
      } else if (auto* vertices = dynamic_cast<TvertexChange*>(s)) {
        // the woodland spends the edits it journals: what the tool handed over is kept here
        handed.assign(*vertices);
        woodland->doChange(*vertices);
      }
    };
  }
  TvertexChange handed;
  // a rectangle of pixel corners as a clockwise world ring
  Txyvalues pixelRect(int x1, int y1, int x2, int y2) {
    return Txyvalues{worldOf({x1, y2}), worldOf({x1, y1}), worldOf({x2, y1}), worldOf({x2, y2}), worldOf({x1, y2})};
  }
  void drag(TPoint from, TPoint to) {
    move(from.x, from.y);
    press(from.x, from.y);
    move((from.x + to.x) / 2, (from.y + to.y) / 2);
    move(to.x, to.y);
    release(to.x, to.y);
  }
  Tgob& gob(int i) { return *woodland->fg->getItem(i); }
  TeditTool& edit() { return *events->editTool; }
  // the outline of the compartment as the woodland table holds it
  TpolyXyValues stored(uint32_t uid) {
    TdraDb d(*projectDb);
    TgobArray list;
    if (!d.open("woodland") || !d.read(list)) return {};
    const int i = list.IndexOf(static_cast<int64_t>(uid));
    return i >= 0 ? list.getItem(i)->xy : TpolyXyValues{};
  }
  // the next yes-or-no question that pops up is answered yes; its text is kept
  void answerYes() {
    answer = std::make_unique<TTimer>();
    answer->setInterval(20);
    answer->onTimer = [this](TTimer* t) {
      auto* m = dynamic_cast<TpopMessage2*>(Application.modalForm());
      if (!m) return;
      t->setEnabled(false);
      asked = m->caption;
      m->modalResult = TModalResult::mrOk;
    };
    answer->setEnabled(true);
  }
  std::unique_ptr<TTimer> answer;
  std::string asked;
};

TEST_F(EditingToolsTest, DraggingASharedVertexMovesItInBothCompartmentsAndOneUndoRestoresBoth) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(200, 100, 300, 200));
  const TpolyXyValues before0 = gob(0).xy, before1 = gob(1).xy;
  panel->setTool(12);
  // the live feedback while the vertex moves is the hit list itself, with a hit in each
  // compartment; the release ends it with nil
  std::vector<int> liveHits;
  bool ended = false;
  edit().em->onPolyChanging = [&](TObject* s) {
    if (!s) {
      ended = true;
      return;
    }
    auto* hits = dynamic_cast<ThitList*>(s);
    ASSERT_EQ(hits, &woodland->fg->hits()) << "not the hit list: " << s->className();
    liveHits.push_back(hits->count());
  };
  drag({200, 100}, {210, 80});
  EXPECT_EQ(liveHits, (std::vector<int>{2, 2}));
  EXPECT_TRUE(ended);
  const xyrec to = worldOf({210, 80});
  int moved = 0;
  for (int i = 0; i < 2; ++i)
    for (const xyrec& p : gob(i).xy[0]) moved += p.x == to.x && p.y == to.y;
  EXPECT_EQ(moved, 2);
  EXPECT_TRUE(closedRing(gob(0).xy[0]));
  EXPECT_TRUE(closedRing(gob(1).xy[0]));
  EXPECT_EQ(handed.count(), 2);
  EXPECT_EQ(gob(0).xy[0].size(), 5u);
  woodland->backUp->undo();
  EXPECT_EQ(gob(0).xy, before0);
  EXPECT_EQ(gob(1).xy, before1);
}

TEST_F(EditingToolsTest, PressingOnASharedEdgeInsertsAVertexInEachAndVertexZeroKeepsTheRingClosed) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(200, 100, 300, 200));
  panel->setTool(12);
  drag({200, 150}, {215, 150});
  EXPECT_EQ(gob(0).xy[0].size(), 6u);
  EXPECT_EQ(gob(1).xy[0].size(), 6u);
  const TvertexChange& vc = handed;
  ASSERT_EQ(vc.count(), 2);
  EXPECT_EQ(vc.getItem(0).flag, 1);
  EXPECT_EQ(vc.getItem(1).flag, 1);
  // vertex 0 of the first ring is its lower left corner
  drag({100, 200}, {90, 210});
  EXPECT_TRUE(closedRing(gob(0).xy[0]));
  EXPECT_EQ(gob(0).xy[0].front().x, worldOf({90, 210}).x);
}

TEST_F(EditingToolsTest, ASelectionHidesThePolygonUntilTheToolChangesAndATriangleKeepsItsVertices) {
  addCompartment(Txyvalues{worldOf({100, 200}), worldOf({150, 100}), worldOf({200, 200}), worldOf({100, 200})});
  panel->setTool(12);
  edit().polyid = 0;   // the map page's identity lookup
  click(150, 170);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  EXPECT_EQ(gob(0).state, 128);
  // Delete at a vertex of a triangle is refused: the ring keeps three distinct vertices
  move(150, 101);
  keyUp(46);
  EXPECT_EQ(gob(0).xy[0].size(), 4u);
  EXPECT_EQ(liveChanges, 0);
  panel->setTool(16);
  move(300, 250);
  EXPECT_EQ(edit().em->fgob, nullptr);
  EXPECT_EQ(gob(0).state, 0);
}

// With nothing selected, Delete takes the vertex under the pointer out of the compartment; a
// second Delete before the pointer moves again finds no vertex there and deletes nothing.
TEST_F(EditingToolsTest, DeleteWithNothingSelectedTakesTheVertexUnderThePointerOnce) {
  addCompartment(Txyvalues{worldOf({100, 200}), worldOf({100, 100}), worldOf({200, 80}), worldOf({300, 100}),
                           worldOf({300, 200}), worldOf({100, 200})});
  panel->setTool(12);
  move(200, 80);
  keyUp(46);
  ASSERT_EQ(gob(0).xy[0].size(), 5u);
  EXPECT_EQ(liveChanges, 1);
  keyUp(46);
  EXPECT_EQ(gob(0).xy[0].size(), 5u);
  EXPECT_EQ(gob(0).xy[0][2].x, worldOf({300, 100}).x);
  EXPECT_TRUE(closedRing(gob(0).xy[0]));
}

// On a narrow polygon both long edges lie within reach of the pointer: the nearer one is the
// point, not the first one of the ring.
TEST_F(EditingToolsTest, TheSelectedPolygonsNearestEdgeIsThePointerOnANarrowPolygon) {
  addCompartment(pixelRect(100, 100, 200, 106));
  panel->setTool(12);
  edit().polyid = 0;
  click(150, 103);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  move(150, 105);   // 5 pixels below the top edge (vertex 1 on), 1 above the bottom (vertex 3 on)
  EXPECT_EQ(edit().em->loop, 0);
  EXPECT_EQ(edit().em->vertex, 3);
  EXPECT_GT(edit().em->u, 0);
}

TEST_F(EditingToolsTest, DraggingTheSelectedPolygonMovesEveryPointByTheDragInMetres) {
  view().setmp(2);
  panel->redraw();
  addCompartment(pixelRect(100, 100, 200, 200));
  const TpolyXyValues before = gob(0).xy;
  gob(0).fcaption = "north";
  panel->setTool(12);
  edit().polyid = 0;
  click(150, 150);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  drag({150, 150}, {160, 160});
  for (size_t i = 0; i < before[0].size(); ++i) {
    EXPECT_DOUBLE_EQ(gob(0).xy[0][i].x, before[0][i].x + 20);
    EXPECT_DOUBLE_EQ(gob(0).xy[0][i].y, before[0][i].y - 20);
  }
  EXPECT_EQ(gob(0).state, 128);   // still selected
  woodland->backUp->undo();
  EXPECT_EQ(gob(0).xy, before);
  // the move is taken back, not the compartment's attributes with it
  EXPECT_EQ(gob(0).getcaption(), "north");
}

// A compartment deleted from its editor while another is selected moves the later ones up the
// list: the selected polygon's move and its deletion still reach that polygon, not the one that
// now stands where it stood.
TEST_F(EditingToolsTest, TheSelectedPolygonIsMovedAndDeletedAfterAnEarlierCompartmentWent) {
  for (int x : {20, 140, 260, 380}) addCompartment(pixelRect(x, 100, x + 100, 200));
  const uint32_t third = gob(2).uid, fourth = gob(3).uid;
  panel->setTool(12);
  edit().polyid = 2;
  click(310, 150);
  ASSERT_EQ(edit().em->fgob, &gob(2));
  woodland->Delete(0, false);
  edit().polyid = 1;   // the identity map drawn again
  const TpolyXyValues last = gob(2).xy;
  drag({310, 150}, {320, 150});
  ASSERT_EQ(gob(1).uid, third);
  EXPECT_EQ(stored(third), gob(1).xy) << "the move was not stored";
  EXPECT_EQ(stored(fourth), last);
  answerYes();
  move(320, 150);
  keyUp(46);
  EXPECT_EQ(asked, "Do you really want to delete this polygon?");
  ASSERT_EQ(woodland->fg->getcount(), 2);
  EXPECT_EQ(gob(1).uid, fourth);
}

// A vertex of the selected polygon held while Delete takes it, and Delete again takes the whole
// polygon: the drag is still open when the button comes up and the next click on another
// compartment ends it, with no polygon selected any more.
TEST_F(EditingToolsTest, DeletingTheSelectedPolygonUnderAHeldVertexLeavesTheOthersAsTheyWere) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(230, 100, 330, 200));
  const uint32_t other = gob(1).uid;
  const TpolyXyValues kept = gob(1).xy;
  panel->setTool(12);
  edit().polyid = 0;
  click(150, 150);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  move(200, 100);
  press(200, 100);
  keyUp(46);
  ASSERT_EQ(gob(0).xy[0].size(), 4u) << "the held vertex was not deleted";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  answerYes();
  keyUp(46);
  EXPECT_EQ(asked, "Do you really want to delete this polygon?");
  ASSERT_EQ(woodland->fg->getcount(), 1);
  ASSERT_EQ(edit().em->fgob, nullptr);
  release(200, 100);
  edit().polyid = 0;
  click(280, 150);
  ASSERT_EQ(woodland->fg->getcount(), 1);
  EXPECT_EQ(gob(0).uid, other);
  EXPECT_EQ(gob(0).xy, kept);
  EXPECT_EQ(stored(other), kept);
}

// Before a project is bound, and after the map page closed down, the dispatcher holds no
// woodland list: the shape editor takes the pointer, the buttons, Delete and the repaints
// with nothing to edit.
TEST_F(EditingToolsTest, TheShapeEditorWithoutAWoodlandListEditsNothing) {
  addCompartment(pixelRect(100, 100, 200, 200));
  events->setG(nullptr);
  panel->setTool(12);
  drag({100, 100}, {120, 120});
  click(150, 150);
  keyUp(46);
  panel->redrawLive();
  EXPECT_EQ(liveChanges, 0);
  EXPECT_EQ(gob(0).xy[0][1], worldOf({100, 100}));
}

// A vertex of the selected polygon dragged near another polygon's edge rests onto it after
// the delayed snap, and the change records where it ended.
TEST_F(EditingToolsTest, ASelectedPolygonsDraggedVertexRestsOntoANeighboursEdge) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(230, 100, 330, 200));
  panel->setTool(12);
  edit().polyid = 0;
  click(150, 150);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  // vertex 2 is the top right corner; the neighbour's left edge runs down x = 230
  move(200, 100);
  press(200, 100);
  move(214, 120);
  move(228, 140);
  ASSERT_NE(snapping::delayedSnap, nullptr) << "no snap is waiting";
  ASSERT_TRUE(snapSettled());
  const xyrec edge = worldOf({230, 140});
  EXPECT_NEAR(gob(0).xy[0][2].x, edge.x, 1e-6);
  EXPECT_NEAR(gob(0).xy[0][2].y, edge.y, 1e-6);
  release(230, 140);
  ASSERT_EQ(handed.count(), 1);
  EXPECT_NEAR(handed.getItem(0).x, edge.x, 1e-6);
  EXPECT_EQ(handed.getItem(0).flag, 0);
}

TEST_F(EditingToolsTest, AFailedEditIsReportedWithTheToolsProceduresAndStepsAndAGoodOneLeavesNoneOpen) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(200, 100, 300, 200));
  panel->setTool(12);
  catchFailures();
  ASSERT_EQ(openProcedures(), 0);
  drag({200, 100}, {205, 95});
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(openProcedures(), 0);
  events->onLiveChanged = [](TObject*) { throw std::runtime_error("journal full"); };
  // the shared vertex dragged in both compartments, failing as the change is handed on
  drag({205, 95}, {210, 90});
  // a vertex of the selected compartment: the mode's procedure lies on the tool's
  edit().polyid = 0;
  click(150, 150);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  drag({100, 150}, {90, 150});
  const std::vector<std::string> expected{"TeditTool.process 3 [[c].c",
                                          "TeditTool.process 3 [[a]:TeditMode.process 3 [[a].a"};
  EXPECT_EQ(failures, expected);
  EXPECT_EQ(openProcedures(), 0);
}

TEST_F(EditingToolsTest, ACutLineSplitsACompartmentKeepingTheAreaAndOneUndoRestoresIt) {
  addCompartment(pixelRect(100, 100, 300, 200));
  gob(0).fcaption = "spruce";
  const TpolyXyValues before = gob(0).xy;
  const uint32_t uid = gob(0).uid;
  const double area = polyArea(before);
  panel->setTool(16);
  click(150, 60);
  click(170, 150);
  // the click on the far edge finishes the line
  click(190, 200);
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_EQ(woodland->getCount(), 2);
  EXPECT_NEAR((polyArea(gob(0).xy) + polyArea(gob(1).xy)) / area, 1.0, 1e-9);
  EXPECT_EQ(gob(1).fcaption, "spruce");
  EXPECT_TRUE(events->cutterTool->xy.empty());
  woodland->backUp->undo();
  ASSERT_EQ(woodland->fg->count(), 1);
  EXPECT_EQ(gob(0).xy, before);
  EXPECT_EQ(gob(0).uid, uid);
  woodland->backUp->redo();
  EXPECT_EQ(woodland->fg->count(), 2);
}

// A click near the first vertex closes the loop on that vertex (the snap puts the pointer on
// it): with islands retained, the square drawn is split off as a polygon of its own.
TEST_F(EditingToolsTest, ALoopClosedNearItsFirstVertexCutsTheSquareDrawn) {
  addCompartment(pixelRect(100, 100, 300, 200));
  panel->setTool(16);
  events->cutterTool->retainIslands = true;
  events->cutterTool->bufferwidth = 0;
  for (TPoint p : {TPoint{130, 130}, TPoint{170, 130}, TPoint{170, 170}, TPoint{130, 170}}) click(p.x, p.y);
  click(132, 131);
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_NEAR(polyArea(gob(1).xy), 40.0 * 40, 1e-6);
  EXPECT_EQ(gob(1).xy[0].size(), 5u);
}

TEST_F(EditingToolsTest, ACutAppendsItsChangesBehindThoseAlreadyInTheList) {
  addCompartment(pixelRect(100, 100, 300, 200));
  TgobChangeList& list = *events->changeList;
  TgobChange& held = list.getItem(list.add());
  held.changeType = gcDeleted;
  held.uid = 4242;
  std::vector<std::pair<int32_t, int32_t>> seen;   // type and uid of each record handed on
  events->onLiveChanged = [&](TObject* s) {
    if (auto* l = dynamic_cast<TgobChangeList*>(s))
      for (int i = 0; i < l->count(); ++i) seen.emplace_back(l->getItem(i).changeType, l->getItem(i).uid);
  };
  panel->setTool(16);
  click(150, 60);
  click(170, 150);
  click(190, 200);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(gcDeleted, 4242));
  EXPECT_EQ(seen[1], std::make_pair(gcChanged, static_cast<int32_t>(gob(0).uid)));
  EXPECT_EQ(seen[2].first, gcNew);
  list.clear();
}

TEST_F(EditingToolsTest, ASecondClickOnTheSameEdgePointEndsTheCutLine) {
  addCompartment(pixelRect(100, 100, 300, 200));
  panel->setTool(16);
  click(190, 200);
  ASSERT_EQ(events->cutterTool->xy.size(), 1u);
  // the click adds no point but lies on an edge: the line ends, with nothing to cut
  click(190, 200);
  EXPECT_TRUE(events->cutterTool->xy.empty());
  EXPECT_EQ(woodland->fg->count(), 1);
}

TEST_F(EditingToolsTest, RedSquaresMarkEveryPointOfTheCutLineButTheLast) {
  panel->setTool(16);
  auto red = [&](int x, int y) {
    uint8_t r = 0, g = 0, b = 0;
    panel->topBm().getPixel(x, y, r, g, b);
    return r == 255 && g == 0 && b == 0;
  };
  click(150, 60);
  click(170, 150);
  panel->refresh();
  EXPECT_TRUE(red(151, 61));
  EXPECT_FALSE(red(171, 151));   // the pointer still rests on the point just placed
  move(220, 120);
  panel->refresh();
  EXPECT_TRUE(red(151, 61));
  EXPECT_TRUE(red(171, 151));
  EXPECT_FALSE(red(221, 121));   // the pointer
}

TEST_F(EditingToolsTest, AWideBufferCircleAtACloseZoomCoversTheWholeView) {
  panel->setTool(16);
  events->cutterTool->bufferwidth = 50;
  view().setmp(0.001);
  move(1, 1);
  panel->refresh();
  const Tbm24& top = panel->topBm();
  uint8_t r = 0, g = 0, b = 0;
  top.getPixel(top.width() - 2, top.height() - 2, r, g, b);
  EXPECT_FALSE(r == 255 && g == 255 && b == 255);
}

TEST_F(EditingToolsTest, ASelfCrossingCutLineIsClearedWithoutCutting) {
  addCompartment(pixelRect(100, 100, 300, 200));
  panel->setTool(16);
  click(150, 60);
  click(250, 240);
  click(250, 60);
  click(150, 240);
  EXPECT_FALSE(events->cutterTool->selfCuts.empty());
  rightClick(150, 240);
  EXPECT_EQ(woodland->fg->count(), 1);
  EXPECT_TRUE(events->cutterTool->xy.empty());
  EXPECT_EQ(liveChanges, 0);
}

TEST_F(EditingToolsTest, ABufferCutInModeZeroKeepsTheTotalArea) {
  addCompartment(pixelRect(100, 100, 300, 200));
  const double area = polyArea(gob(0).xy);
  TcutterTool& cut = *events->cutterTool;
  cut.bufferwidth = 10;
  cut.bufferMode = 0;
  panel->setTool(16);
  click(150, 60);
  click(170, 240);
  rightClick(170, 240);
  ASSERT_EQ(woodland->fg->count(), 3);
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += polyArea(gob(i).xy);
  EXPECT_NEAR(sum / area, 1.0, 1e-9);
  cut.bufferwidth = 0;
}

TEST_F(EditingToolsTest, JoiningOverlappingCompartmentsAndUndoingIt) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(180, 120, 260, 180));
  const TpolyXyValues a0 = gob(0).xy, b0 = gob(1).xy;
  panel->setTool(56);
  // over empty ground and onto itself: nothing
  drag({150, 150}, {350, 250});
  drag({150, 150}, {120, 130});
  EXPECT_EQ(liveChanges, 0);
  drag({150, 150}, {240, 150});
  ASSERT_EQ(woodland->fg->count(), 1);
  EXPECT_NEAR(polyArea(gob(0).xy), 100 * 100 + 60 * 60, 1e-6);
  woodland->backUp->undo();
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_EQ(gob(0).xy, a0);
  EXPECT_EQ(gob(1).xy, b0);
}

TEST_F(EditingToolsTest, UndoingAJoinAfterAPreSnapGivesTheFirstPolygonItsOwnShapeBack) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(203, 100, 300, 200));
  const TpolyXyValues a0 = gob(0).xy, b0 = gob(1).xy;
  panel->setTool(56);
  // a drag of 90 pixels: every vertex of the first lies within it of the second's
  drag({150, 150}, {240, 150});
  ASSERT_EQ(woodland->fg->count(), 1);
  EXPECT_NEAR(polyArea(gob(0).xy), 200 * 100, 1e-6);
  woodland->backUp->undo();
  ASSERT_EQ(woodland->fg->count(), 2);
  EXPECT_EQ(gob(0).xy, a0);
  EXPECT_EQ(gob(1).xy, b0);
}

TEST_F(EditingToolsTest, SnappingChangesOnlyTheFirstPolygon) {
  addCompartment(pixelRect(100, 100, 200, 200));
  addCompartment(pixelRect(202, 90, 300, 210));
  const TpolyXyValues b0 = gob(1).xy;
  panel->setTool(55);
  drag({150, 150}, {150 + 1, 150});   // too short: nothing moves
  EXPECT_EQ(liveChanges, 0);
  drag({150, 150}, {250, 150});
  EXPECT_EQ(gob(1).xy, b0);
  EXPECT_NEAR(polyArea(gob(0).xy), 102 * 100, 1e-6);
  woodland->backUp->undo();
  EXPECT_NEAR(polyArea(gob(0).xy), 100 * 100, 1e-6);
}

TEST_F(EditingToolsTest, PanDragMovesTheCentreAndAClickDoesNot) {
  view().setmp(2);
  panel->setTool(1);
  const double x0 = view().centrex, y0 = view().centrey;
  // the pan moves the shared view itself and redraws the panel; the dispatcher's change
  // event is not raised, for a drag or a click
  int told = 0;
  events->onChanged = [&](Tview*) { ++told; };
  drag({200, 150}, {202, 151});
  EXPECT_EQ(view().centrex, x0);
  EXPECT_EQ(told, 0);
  drag({200, 150}, {250, 130});
  EXPECT_DOUBLE_EQ(view().centrex, x0 - 100);
  EXPECT_DOUBLE_EQ(view().centrey, y0 - 40);
  EXPECT_EQ(told, 0);
  // a wheel notch ends the drag where it stands; the button's own release then moves nothing
  const double x1 = view().centrex, y1 = view().centrey;
  move(200, 150);
  press(200, 150);
  move(230, 170);
  notch(230, 170, true);
  EXPECT_DOUBLE_EQ(view().centrex, x1 - 60);
  EXPECT_DOUBLE_EQ(view().centrey, y1 + 40);
  release(230, 170);
  EXPECT_DOUBLE_EQ(view().centrex, x1 - 60);
  EXPECT_DOUBLE_EQ(view().centrey, y1 + 40);
}

TEST_F(EditingToolsTest, SelectToolTakesCompartmentIndicesOnly) {
  TselectTool& s = *events->selectTool;
  int refreshes = 0;
  s.onNeedRefresh = [&](TObject*) { ++refreshes; };
  s.setSel(5);
  EXPECT_EQ(s.selected(), 5);
  s.setSel(1000000);
  EXPECT_EQ(s.selected(), 5);
  s.setSel(-1);
  EXPECT_EQ(s.selected(), -1);
  EXPECT_EQ(refreshes, 3);
}

TEST_F(EditingToolsTest, TapeMeasuresATriangleEitherWayRound) {
  panel->setTool(15);
  TtapeTool& tape = *events->tapeTool;
  const TPoint cw[] = {{100, 200}, {100, 100}, {250, 200}};
  const TPoint ccw[] = {{100, 200}, {250, 200}, {100, 100}};
  for (const auto* tri : {cw, ccw}) {
    tape.lastArea = -1;
    for (int i = 0; i < 3; ++i) click(tri[i].x, tri[i].y);
    const xyrec p0 = worldOf(tri[0]), p1 = worldOf(tri[1]), p2 = worldOf(tri[2]);
    const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y);
    EXPECT_NEAR(tape.length(), len, 1e-9);
    click(tri[0].x + 1, tri[0].y);
    EXPECT_NEAR(tape.lastArea, 100.0 * 150 / 2 / 10000, 1e-12);
    EXPECT_TRUE(tape.xy.empty());
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "area = 0.75 hectares");
  click(100, 100);
  click(200, 100);
  keyUp(8);
  EXPECT_EQ(tape.xy.size(), 1u);
  keyUp(27);
  EXPECT_TRUE(tape.xy.empty());
  keyUp(27);
}

// The tape is graduated by the grid of the view's scale: n subdivisions of the grid spacing,
// a tick across the tape every n steps, a small yellow dot at the other steps and a red disc
// every 5n steps.
TEST_F(EditingToolsTest, TapeIsGraduatedByTheGridOfTheScale) {
  panel->setTool(15);
  int32_t n = 5;
  const double spacing = Tunits::appropriateGrid(view().scale(), 20, n);
  ASSERT_GT(spacing, 0);
  ASSERT_GT(n, 0);
  const double mp = view().mp(), stepPx = spacing / n / mp;
  ASSERT_GE(stepPx, 2);
  const int y0 = 150, x0 = 10;
  click(x0, y0);
  click(W - 10, y0);
  // a grey map under the tape, so that the band and the labels' boxes show
  TCanvas& live = panel->liveBm().cv();
  live.brush.style = TBrushStyle::bsSolid;
  live.brush.color = RGB(100, 100, 100);
  live.fillRect(TRect{0, 0, W, H});
  panel->refresh();
  const Tbm24& top = panel->topBm();
  auto isColour = [](const Tbm24& bm, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    Tbgr c;
    bm.getPixel(x, y, c);
    return c.red == r && c.green == g && c.blue == b;
  };
  auto black = [&](int x, int y) { return isColour(top, x, y, 0, 0, 0); };
  const int tick = x0 + static_cast<int>(std::nearbyint(n * stepPx));
  EXPECT_TRUE(black(tick, y0 - 4));
  EXPECT_TRUE(black(tick, y0 + 4));
  EXPECT_FALSE(black(tick + 3, y0 - 4));
  // the tape's start is marked by a tick too
  EXPECT_TRUE(black(x0, y0 - 4));
  EXPECT_TRUE(black(x0, y0 + 4));
  // the first step is a yellow dot over the line, no tick
  const int first = x0 + static_cast<int>(std::nearbyint(stepPx));
  if (n != 10) {
    EXPECT_TRUE(isColour(top, first, y0 + 1, 255, 255, 0));
  }
  EXPECT_FALSE(black(first, y0 - 4));
  const int disc = x0 + static_cast<int>(std::nearbyint(5 * n * stepPx));
  if (disc + 3 < W - 10) EXPECT_TRUE(isColour(top, disc + 1, y0 + 1, 255, 0, 0));
  // the band fades the map 40 % toward white; a length label's box, 60 % further, stands on
  // the row of its step and the red disc lies over it
  const uint8_t band = static_cast<uint8_t>(std::lround(100 + 155 * 0.4));
  const uint8_t boxed = static_cast<uint8_t>(std::lround(band + (255 - band) * 0.6));
  EXPECT_TRUE(isColour(top, tick + 6, y0 - 1, band, band, band));
  ASSERT_LT(disc + 6, W - 10);
  EXPECT_TRUE(isColour(top, disc + 6, y0 - 1, boxed, boxed, boxed));
  EXPECT_TRUE(isColour(top, disc + 6, y0 + 2, band, band, band));
  EXPECT_TRUE(isColour(top, disc + 1, y0 - 2, 255, 0, 0));
}

// The tape's labels are written at the size of a height of 7 whatever size the top layer's
// canvas was left at, and the canvas goes back to the program's default size afterwards.
TEST_F(EditingToolsTest, TapeLabelsAreSmallWhateverTheCanvasHeld) {
  panel->setTool(15);
  click(20, 100);
  click(150, 100);
  move(150, 150);
  TCanvas& cv = panel->topBm().cv();
  setFontSize(cv.font, 40);
  panel->refresh();
  // the running length's yellow box ends one row over (pointer + 16) and rises as high as its text
  const Tbm24& top = panel->topBm();
  const int x = 150 + 18 + 1;   // the box's margin, left of the text
  int rows = 0;
  for (int y = 150 + 16 - 1; y >= 0; --y) {
    Tbgr c;
    top.getPixel(x, y, c);
    if (!(c.red == 255 && c.green == 255 && c.blue < 255)) break;
    ++rows;
  }
  TDIBSection probe(10, 10);
  probe.canvas().font.name = cv.font.name;
  setFontSize(probe.canvas().font, os->fontsize(7));
  const int expected = static_cast<int>(std::nearbyint(probe.canvas().textExtent("0").cy * 1.2));
  EXPECT_GE(rows, expected - 3);
  EXPECT_LE(rows, expected + 1);
  TFont defaultSize = cv.font;
  setFontSize(defaultSize, os->fontsize());
  EXPECT_EQ(cv.font.height, defaultSize.height);
}

// The corner squares of the placed points lie under the tape's band: the band fades them
// toward white like the map beneath it.
TEST_F(EditingToolsTest, TapeCornersLieUnderTheBand) {
  panel->setTool(15);
  int32_t n = 5;
  const double stepPx = Tunits::appropriateGrid(view().scale(), 20, n) / n / view().mp();
  ASSERT_GE(stepPx, 2);
  // the corner half-way between two step marks, so no mark lies on its square
  const int y0 = 100, x0 = 10, corner = x0 + static_cast<int>(std::nearbyint(2.5 * stepPx));
  ASSERT_LT(corner, W - 10);
  click(x0, y0);
  click(corner, y0);
  click(corner, y0 + 100);
  panel->refresh();
  // off the black line (along y0 to the corner, then down from it)
  Tbgr c;
  panel->topBm().getPixel(corner - 1, y0 - 1, c);
  EXPECT_EQ(c.red, 255);
  EXPECT_GT(c.green, 0);
  EXPECT_LT(c.green, 255);
  EXPECT_EQ(c.green, c.blue);
}

// the dispatcher gone, the view panel calls none of its handlers and snaps in no view
TEST_F(ToolsTest, ADispatcherGoneLeavesThePanelUnbound) {
  // the shape editor's selected polygon, hidden from the live drawing, is shown again
  const int k = addCompartment(Txyvalues{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}});
  events->editTool->em->setGob(woodland->fg->getItem(k));
  ASSERT_EQ(woodland->fg->getItem(k)->state, 128);
  events.reset();
  EXPECT_EQ(woodland->fg->getItem(k)->state, 0);
  EXPECT_FALSE(panel->onDraw);
  EXPECT_FALSE(panel->onDrawLive);
  EXPECT_FALSE(panel->onRefresh);
  EXPECT_FALSE(panel->onEvent);
  EXPECT_EQ(snapping::fvw, nullptr);
  panel->redraw();   // draws without the dispatcher
}

// a new object list lets the shape editor's selected polygon go: it belongs to the old list
TEST_F(ToolsTest, ANewListEndsTheShapeSelection) {
  const int k = addCompartment(Txyvalues{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}});
  TeditMode& em = *events->editTool->em;
  em.setGob(woodland->fg->getItem(k));
  ASSERT_NE(em.fgob, nullptr);
  events->setG(woodland->fg);   // the same list keeps it
  EXPECT_NE(em.fgob, nullptr);
  TgobArray other;
  events->setG(&other);
  EXPECT_EQ(em.fgob, nullptr);
  events->setG(woodland->fg);
}

// The map view shrunk to nothing while a polygon is selected and the pointer stands on its
// outline: nothing is drawn until it has a size again, and the selection is still there then.
TEST_F(EditingToolsTest, ASelectionOutlivesAMapViewSizedToNothing) {
  addCompartment(pixelRect(100, 100, 200, 200));
  panel->setTool(12);
  edit().polyid = 0;
  click(150, 150);
  ASSERT_EQ(edit().em->fgob, &gob(0));
  move(200, 150);
  const TRect was = panel->boundsRect();
  panel->setBounds(0, 0, 0, 0);
  panel->redraw();
  ASSERT_EQ(view().canvas, nullptr);
  panel->setBounds(was.left, was.top, was.right - was.left, was.bottom - was.top);
  panel->redraw();
  EXPECT_EQ(edit().em->fgob, &gob(0));
  EXPECT_EQ(gob(0).state, 128);
}
