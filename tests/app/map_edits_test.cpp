// Edits made with the Map page's tools, driven as a user drives them: the tool chosen in the
// tool list, the pointer pressed, moved and let go on the map, keys on the main window, undo
// and redo from the tool list's menu. After each edit the working copy, read through a
// connection of its own (what a kill at that moment would leave), holds exactly the woodland
// on screen, and one undo takes back exactly that edit.
#include "app/s3_compartmentPanel.h"
#include "app/s3_mapPage.h"
#include "app/s3_navPanel.h"
#include "app/s3_projectPanel.h"
#include "app/s3_toolPanel.h"
#include "app/s3_woodlandPanel.h"
#include "basemap/r_download.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_preview.h"
#include "landscape/silvanta3main_panel.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "mapview/s3_events_item.h"
#include "file_systems.h"
#include "ring_text.h"
#include "panel_fixture.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_create.h"
#include "project/s3_project_dlg.h"
#include "storage/r_dbase.h"
#include "vector/r_shp.h"
#include "project/s3_woodland_edit.h"
#include "services/r_Data.h"
#include "services/r_fault.h"
#include "storage/r_sqlite.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// the objects of a list by uid: uid, name, events and outline
std::string digest(TgobArray& g) { return objectsDigest(g, "\n"); }

// every ring's area, taken off as a hole's when it lies inside an odd number of the other rings
// (some vertex of it strictly inside: a hole may share vertices and edges with its outer ring),
// so that a compartment of parts apart holds the ground of each
double ringsHectares(const TpolyXyValues& rings) {
  double total = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    const Txyvalues& ring = rings[r];
    double twice = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
      twice += (ring[j].x - ring[0].x) * (ring[i].y - ring[0].y) - (ring[i].x - ring[0].x) * (ring[j].y - ring[0].y);
    bool hole = false;
    for (size_t k = 0; k < rings.size(); ++k)
      if (k != r && std::any_of(ring.begin(), ring.end(),
                                [&](const xyrec& p) { return theLineMan().inLoop(p.x, p.y, rings[k]); }))
        hole = !hole;
    total += (hole ? -1 : 1) * std::fabs(twice) / 2;
  }
  return total / 10000;
}

constexpr double X0 = 300000, Y0 = 700000, side = 100;

class MapEditsTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    if (HasFatalFailure()) return;
    // the viewpoint's arc takes the pointer where it is hit: it stands far off the squares
    form->project->viewPoints->setobx(X0 - 5000);
    form->project->viewPoints->setoby(Y0 - 5000);
    Twoodland& w = blank(true);
    // west and east share an edge; north stands apart
    w.add("west", square(X0, Y0, side));
    w.add("east", square(X0 + side, Y0, side));
    w.add("north", square(X0, Y0 + 2 * side, side));
    showSquaresAndTools();
  }
  // the map over the squares, the tool list open on the current tool
  void showSquaresAndTools() {
    TmapPage& p = page();
    p.vw->centrex = X0 + side;
    p.vw->centrey = Y0 + side;
    p.vw->setscale(2500);
    p.redrawMap();
    p.side->open(5);
    ASSERT_NE(p.toolPanel, nullptr);
    ASSERT_TRUE(waitFor2([&] {
      TsubSideItem* current = p.toolPanel->itemOf(form->project->getTool());
      return current && current->open();
    }));
  }
  // the program ended (its window closed, its stores freed), and started again on the same
  // folders with its window open on the squares
  void stop() {
    form.reset();
    profiles.reset();
    treeMan.reset();
    recent2.reset();
    GBwater.reset();
    GBter.reset();
    commonData.reset();
    releaseWebTiles();
    r_settings::release();
  }
  void startAgain() {
    ASSERT_TRUE(start());
    openWindow();
    showSquaresAndTools();
  }
  static bool waitFor2(const std::function<bool()>& done) {
    waitFor(done, 5000);
    return done();
  }
  TbackUpDb& journal() { return *woodland().backUp; }

  // the tool chosen by a click on its item in the tool list
  void chooseTool(int code) {
    TtoolPanel& tp = *page().toolPanel;
    TsubSideItem* item = tp.itemOf(code);
    ASSERT_NE(item, nullptr);
    if (!item->open()) click(item, item->width() / 2, 4);
    waitFor([&] { return form->project->getTool() == code && page().vp2->tool() == code; });
    ASSERT_EQ(form->project->getTool(), code);
  }
  // the compartment editor opened on "west" by a click with the attributes tool
  void openEditorOnWest() {
    chooseTool(21);
    TcompartmentPanel& cp = *page().compartmentpanel;
    Tcompartment* west = woodland().getComp(0);
    clickAt(at(X0 + side / 2, Y0 + side / 2));
    waitFor([&] { return cp.ce->visible() && cp.ce->fc == west; });
    ASSERT_EQ(cp.ce->fc, west);
  }
  // the undo and redo entries of the tool list's menu
  void undo() { clickMenu(1); }
  void redo() { clickMenu(2); }
  void clickMenu(int id) {
    Tsidemenuitem* item = page().toolPanel->menu->find(id);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled()) << (id == 1 ? "undo" : "redo") << " is not offered";
    clickAt(item->clientToScreen(TPoint{item->width() / 2, item->height() / 2}));
  }

  // a place on the map, on the screen
  TPoint at(double x, double y) {
    int32_t xi = 0, yi = 0;
    page().vw->screenXY(x, y, xi, yi);
    return page().vp2->clientToScreen(TPoint{xi, yi});
  }
  static TPoint shifted(TPoint p, int dx, int dy) { return TPoint{p.x + dx, p.y + dy}; }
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
    const TPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    Application.simulateMouse(WM_MOUSEMOVE, mid, MK_LBUTTON);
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
  // a key as the window system gives it to the main window; the shape editor takes a key
  // only 100 ms after the one before, so its last key is set a second back rather than waited for
  void keyUp(int vk) {
    page().s3e->editTool->em->timeCount = getTickCount() - 1000;
    Application.postMessage(form.get(), WM_KEYUP, static_cast<uint32_t>(vk), 0);
    Application.processMessages();
  }

  // the brush's way of clipping, chosen in its pop-out's list
  void chooseClip(int mode) {
    TtoolItem* pop = dynamic_cast<TtoolItem*>(page().toolPanel->itemOf(61)->panel());
    ASSERT_NE(pop, nullptr);
    ASSERT_NE(pop->bufferBox, nullptr);
    pop->bufferBox->setselid(mode);
    pop->doClick(pop->bufferBox);
  }

  std::string shown() { return digest(*woodland().fg); }
  // what a kill now would leave: the woodland table of the working copy, read on its own
  std::string stored() {
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(os->fconfig + Tsilvanta::workingCopyName);
    TgobArray g;
    TdraDb r(d);
    if (!r.open("woodland") || !r.read(g)) return "unreadable";
    return digest(g);
  }
  // every compartment's area is its outline's
  void expectAreas(const std::string& what) {
    Twoodland& w = woodland();
    for (int i = 0; i < w.getCount(); ++i) {
      Tcompartment& c = *w.getComp(i);
      ASSERT_NE(c.gob, nullptr);
      EXPECT_NEAR(c.hectares, ringsHectares(c.gob->xy), 1e-9) << what << ": " << c.name;
    }
  }

  // An edit through the window: it changes the woodland, reaches the working copy at once as
  // one step of the journal, and undo and redo from the menu take back and do again exactly it.
  void expectOneStep(const std::string& what, const std::function<void()>& edit) {
    SCOPED_TRACE(what);
    const std::string before = shown();
    ASSERT_EQ(stored(), before) << "the working copy differs before the edit";
    const int32_t op = journal().opId;
    edit();
    if (HasFatalFailure()) return;
    const std::string after = shown();
    ASSERT_NE(after, before) << "the edit changed nothing";
    EXPECT_EQ(stored(), after) << "the edit did not reach the working copy";
    EXPECT_EQ(journal().opId, op + 1) << "the edit is not one step";
    expectAreas(what);
    undo();
    EXPECT_EQ(shown(), before) << "undo did not take back exactly the edit";
    EXPECT_EQ(stored(), before) << "the undo did not reach the working copy";
    expectAreas(what + ", undone");
    redo();
    EXPECT_EQ(shown(), after) << "redo did not do the edit again";
    EXPECT_EQ(stored(), after) << "the redo did not reach the working copy";
    expectAreas(what + ", redone");
  }
};

// inside an odd number of the rings: the ground of the compartment, whichever part
bool insideGround(const Tgob& g, double x, double y) {
  bool in = false;
  for (const Txyvalues& r : g.xy)
    if (theLineMan().inLoop(x, y, r)) in = !in;
  return in;
}

}  // namespace

// The shape editor with no polygon selected: a shared vertex dragged moves in both polygons, a
// point pressed on an edge becomes a new vertex, and Delete on a vertex takes it out.
TEST_F(MapEditsTest, EditShapeDragsInsertsAndDeletesVerticesAsOneStepEach) {
  chooseTool(12);
  Twoodland& w = woodland();
  const double westBefore = w.getComp(0)->hectares;
  expectOneStep("a shared vertex dragged", [&] { drag(at(X0 + side, Y0), shifted(at(X0 + side, Y0), 20, 10)); });
  EXPECT_GT(w.getComp(0)->hectares, westBefore) << "the compartment keeps its old area";
  EXPECT_EQ(journal().vertexChange().count(), 0) << "the edits stay pending for the next step";

  expectOneStep("a vertex inserted on an edge and dragged",
                [&] { drag(at(X0 + side / 2, Y0 + 3 * side), shifted(at(X0 + side / 2, Y0 + 3 * side), 0, -20)); });
  ASSERT_EQ(w.getComp(2)->gob->xy[0].size(), 6u) << shown();

  expectOneStep("a vertex deleted", [&] {
    hover(at(X0, Y0 + 3 * side));
    keyUp(46);
  });
  EXPECT_EQ(w.getComp(2)->gob->xy[0].size(), 5u);
}

// A vertex of the selected polygon let go near another compartment's edge at once, before the snap to that edge found
// by the last move is due: the vertex lands where the snap puts it, and that is the place the
// journal and the working copy hold, in the same one step. The moves and the release are sent
// with no message run between them, as a quick hand or a busy machine gives them.
TEST_F(MapEditsTest, AVertexLetGoBeforeItsSnapIsKeptWhereTheSnapPutsIt) {
  chooseTool(12);
  Twoodland& w = woodland();
  const double mp = page().vw->mp();
  // north selected by a click inside it: its vertices snap to other edges as they are dragged
  const TPoint inside = at(X0 + 0.6 * side, Y0 + 2.5 * side);
  hover(inside);
  clickAt(inside);
  ASSERT_EQ(page().s3e->editTool->em->fgob, w.getComp(2)->gob) << "north was not selected";
  // north's south-west corner, brought to just above west's top edge
  const TPoint from = at(X0, Y0 + 2 * side), to = at(X0 + side / 3, Y0 + side + 1.5 * mp);
  expectOneStep("a vertex let go before its snap", [&] {
    hover(from);
    Application.simulateMouse(WM_LBUTTONDOWN, from);
    Application.processMessages();
    Application.simulateMouse(WM_MOUSEMOVE, TPoint{(from.x + to.x) / 2, (from.y + to.y) / 2}, MK_LBUTTON);
    Application.simulateMouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    ASSERT_NE(snapping::delayedSnap, nullptr) << "no snap to west's edge is on its way";
    Application.simulateMouse(WM_LBUTTONUP, to);
    // whatever the snap still had to do is done
    waitFor([] { return snapping::delayedSnap == nullptr; }, 10000);
  });
  const Txyvalues& ring = w.getComp(2)->gob->xy[0];
  EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [](const xyrec& p) { return p.y == Y0 + side; }))
      << "the vertex is not on west's edge: " << shown();
}

// The shape editor with one polygon selected (a click inside it): its vertex dragged, a vertex
// deleted, the whole polygon moved and, after its question, deleted.
TEST_F(MapEditsTest, EditShapeOnASelectedPolygonKeepsEveryEdit) {
  chooseTool(12);
  Twoodland& w = woodland();
  // a point that stays inside north through the edits below
  const TPoint inside = at(X0 + 0.6 * side, Y0 + 2.3 * side);
  hover(inside);
  TeditMode& em = *page().s3e->editTool->em;
  clickAt(inside);
  ASSERT_EQ(em.fgob, w.getComp(2)->gob) << "north was not selected";

  expectOneStep("a vertex of the selected polygon dragged",
                [&] { drag(at(X0 + side, Y0 + 3 * side), shifted(at(X0 + side, Y0 + 3 * side), 15, -15)); });
  // the undo and redo let the selection go: select it again once the map is drawn anew
  settleDelayed();
  hover(shifted(inside, 2, 2));
  clickAt(inside);
  ASSERT_EQ(em.fgob, w.getComp(2)->gob);
  expectOneStep("a vertex of the selected polygon deleted", [&] {
    hover(at(X0, Y0 + 3 * side));
    keyUp(46);
  });
  settleDelayed();
  hover(shifted(inside, 2, 2));
  clickAt(inside);
  ASSERT_EQ(em.fgob, w.getComp(2)->gob);
  expectOneStep("the selected polygon moved", [&] { drag(inside, shifted(inside, 30, 5)); });

  // deleted: the question is answered yes; undo brings back that polygon, not another
  settleDelayed();
  hover(shifted(inside, 32, 7));
  clickAt(shifted(inside, 30, 5));
  ASSERT_EQ(em.fgob, w.getComp(2)->gob);
  std::string asked;
  answerNext<TpopMessage2>([&](TpopMessage2& m) {
    asked = m.caption;
    m.modalResult = TModalResult::mrOk;
  });
  expectOneStep("the selected polygon deleted", [&] {
    hover(shifted(inside, 30, 5));
    keyUp(46);
  });
  EXPECT_EQ(asked, "Do you really want to delete this polygon?");
}

// The panel of what lies under the pointer covers the side bar while the pointer is on the map.
// A click on the guide in the side bar moves the map, and the views are brought into step a
// little later: that must not raise the panel over the side bar under the pointer resting
// there, where it would take the next click (a second click on the guide, or "undo" just after
// an edit, was lost so).
TEST_F(MapEditsTest, TheViewsBroughtIntoStepLeaveTheSideBarToThePointerOnIt) {
  TmapPage& p = page();
  TcompartmentPanel& cp = *p.compartmentpanel;
  hover(at(X0 + side / 2, Y0 + 2.5 * side));
  ASSERT_TRUE(cp.visible()) << "the pointer on north shows no panel";
  p.side->open(20);
  Application.processMessages();
  TguidePanel& g = *p.navPanel->guide;
  ASSERT_GT(g.vs->width(), 20);
  // the guide follows the map: the same spot of it is a new place after each move
  const TPoint spot = g.vs->clientToScreen(TPoint{g.vs->width() / 4, g.vs->height() / 4});
  hover(spot);
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE("click " + std::to_string(k) + " on the guide, the pointer resting on it");
    const double x = p.vw->centrex, y = p.vw->centrey;
    Application.simulateMouse(WM_LBUTTONDOWN, spot);
    Application.processMessages();
    Application.simulateMouse(WM_LBUTTONUP, spot);
    Application.processMessages();
    settleDelayed();
    EXPECT_TRUE(p.vw->centrex != x || p.vw->centrey != y) << "the click did not move the map";
    EXPECT_FALSE(cp.visible()) << "the panel came up over the side bar";
  }
}

// The other tools that change the woodland, each as a user makes its edit.
TEST_F(MapEditsTest, EveryToolsEditReachesTheWorkingCopyAndIsUndoneAlone) {
  expectOneStep("a polygon drawn", [&] {
    chooseTool(6);
    for (auto [x, y] : {std::pair{X0 + 2.5 * side, Y0 + 2 * side}, {X0 + 3.5 * side, Y0 + 2 * side},
                        {X0 + 3.5 * side, Y0 + 3 * side}, {X0 + 2.5 * side, Y0 + 2 * side}})
      clickAt(at(x, y));
  });
  expectOneStep("a polygon cut", [&] {
    chooseTool(16);
    clickAt(at(X0 - 20, Y0 + 2.5 * side));
    const TPoint end = at(X0 + side + 20, Y0 + 2.5 * side);
    hover(end);
    Application.simulateMouse(WM_RBUTTONDOWN, end);
    Application.simulateMouse(WM_RBUTTONUP, end);
    Application.processMessages();
  });
  expectOneStep("two polygons joined", [&] {
    chooseTool(56);
    drag(at(X0 + side / 2, Y0 + side / 2), at(X0 + 1.5 * side, Y0 + side / 2));
  });
  for (int tool : {61, 62}) {
    expectOneStep("a stroke of brush " + std::to_string(tool), [&] {
      chooseTool(tool);
      drag(at(X0 + side / 2, Y0 - side / 4), at(X0 + side / 2, Y0 + side / 3));
    });
  }
  // the southern part of north, cut above, drawn onto the joined square below it
  expectOneStep("a polygon snapped", [&] {
    chooseTool(55);
    drag(at(X0 + side / 2, Y0 + 2.25 * side), at(X0 + side / 2, Y0 + side / 2));
  });
}

// The caption bar says "not saved" from the first edit of a saved project, undo included,
// until it is saved again.
TEST_F(MapEditsTest, TheTitleSaysNotSavedFromAnEditUntilTheProjectIsSaved) {
  ASSERT_TRUE(form->project->saveProject(data->path() + "documents/edited.silvantadb", false));
  form->showFileName(form->project->fname);
  EXPECT_EQ(form->status(), "");
  chooseTool(6);
  for (auto [x, y] : {std::pair{X0 + 2.5 * side, Y0 + 2 * side}, {X0 + 3.5 * side, Y0 + 2 * side},
                      {X0 + 3.5 * side, Y0 + 3 * side}, {X0 + 2.5 * side, Y0 + 2 * side}})
    clickAt(at(x, y));
  ASSERT_EQ(woodland().getCount(), 4);
  EXPECT_EQ(form->status(), "not saved");
  keyUp(VK_F1);  // a named project is saved to its file without asking
  EXPECT_EQ(form->status(), "");
  undo();
  EXPECT_EQ(form->status(), "not saved");
}

// A name typed into the compartment editor is one step when it is committed (Return), not one
// per keystroke; choosing another compartment commits a name being typed.
TEST_F(MapEditsTest, ANameTypedIsOneStepWhenCommitted) {
  ASSERT_NO_FATAL_FAILURE(openEditorOnWest());
  Twoodland& w = woodland();
  TcompartmentPanel& cp = *page().compartmentpanel;
  Tedit& name = *cp.ce->edit;
  const int32_t before = journal().opId;
  clickAt(name.clientToScreen(TPoint{name.width() - 2, name.height() / 2}));
  // the offscreen platform does not always move the focus on a click
  if (!name.focused()) name.setFocus();
  Application.simulateKey(WM_KEYDOWN, VK_END);
  Application.simulateKey(WM_KEYUP, VK_END);
  Application.simulateText("wood");
  Application.processMessages();
  EXPECT_EQ(journal().opId, before) << "a keystroke made a step of its own";
  EXPECT_EQ(w.getComp(0)->gob->getid(), "west");
  Application.simulateKey(WM_KEYDOWN, VK_RETURN);
  Application.simulateKey(WM_KEYUP, VK_RETURN);
  Application.processMessages();
  EXPECT_EQ(journal().opId, before + 1) << "the committed name is not one step";
  EXPECT_EQ(stored(), shown());
  EXPECT_EQ(w.getComp(0)->gob->getid(), "westwood");

  // typing alone writes nothing; the next compartment chosen commits it
  const int32_t op = journal().opId;
  clickAt(name.clientToScreen(TPoint{name.width() - 2, name.height() / 2}));
  Application.simulateKey(WM_KEYDOWN, VK_END);
  Application.simulateKey(WM_KEYUP, VK_END);
  if (!name.focused()) name.setFocus();
  Application.simulateText("s");
  Application.processMessages();
  EXPECT_EQ(journal().opId, op) << "a keystroke made a step of its own";
  clickAt(at(X0 + 1.5 * side, Y0 + side / 2));
  waitFor([&] { return cp.ce->fc == w.getComp(1); });
  EXPECT_EQ(journal().opId, op + 1);
  EXPECT_EQ(w.getComp(0)->gob->getid(), "westwoods");
  EXPECT_EQ(stored(), shown());
}

// A rename committed in the compartment editor is undone and redone from the tool list's menu
// as one step, the working copy following each. The editor lies over the side bar, the tool
// list's menu included, until it is closed: the user closes it by its cross to reach "undo".
TEST_F(MapEditsTest, ARenameIsUndoneAndRedoneFromTheToolList) {
  ASSERT_NO_FATAL_FAILURE(openEditorOnWest());
  Twoodland& w = woodland();
  TcompartmentPanel& cp = *page().compartmentpanel;
  Tedit& name = *cp.ce->edit;
  expectOneStep("a rename", [&] {
    clickAt(name.clientToScreen(TPoint{name.width() - 2, name.height() / 2}));
    if (!name.focused()) name.setFocus();
    Application.simulateKey(WM_KEYDOWN, VK_END);
    Application.simulateKey(WM_KEYUP, VK_END);
    Application.simulateText("side");
    Application.simulateKey(WM_KEYDOWN, VK_RETURN);
    Application.simulateKey(WM_KEYUP, VK_RETURN);
    Application.processMessages();
    // the tool list's "undo" lies under the editor
    Tsidemenuitem& undoItem = *page().toolPanel->menu->find(1);
    const TPoint menuAt = undoItem.clientToScreen(TPoint{undoItem.width() / 2, undoItem.height() / 2});
    TWinControl* under = Application.controlAtPos(menuAt);
    while (under && under != cp.ce.get()) under = under->parent();
    EXPECT_EQ(under, cp.ce.get()) << "the editor does not cover the tool list";
    const TPoint cross = cp.ce->clientToScreen(TPoint{cp.ce->width() - os->gp(8), os->gp(8)});
    hover(cross);
    clickAt(cross);
    waitFor([&] { return !cp.ce->visible(); });
    ASSERT_FALSE(cp.ce->visible()) << "the editor's cross did not close it";
  });
  EXPECT_EQ(w.getComp(0)->gob->getid(), "westside");
}

// The viewpoint arc's changes are the project's viewpoint, no woodland edit: each drag of a
// handle and each right click is in the viewpoints table of the working copy as soon as it is
// let go, the journal takes no step for it, and undo and redo still take back and do again
// exactly the woodland edit before it, leaving the viewpoint as the arc set it.
TEST_F(MapEditsTest, TheArcsChangesReachTheWorkingCopyAndUndoLeavesThem) {
  TmapPage& p = page();
  TarcTool& arcTool = *p.s3e->arcTool;
  Tgaz2& v = *form->project->viewPoints;
  // the observer south-west of the squares, looking north-east: its handles on the map and
  // clear of the polygon drawn below
  v.setobx(X0 - side / 2);
  v.setoby(Y0 - side / 2);
  v.setbearing(45);
  v.setfov(35);
  p.doRefresh(nullptr);
  p.redrawMap();
  // a woodland edit first, for undo to take back
  chooseTool(6);
  const std::string before = shown();
  for (auto [x, y] : {std::pair{X0 + 2.5 * side, Y0 + 2 * side}, {X0 + 3.5 * side, Y0 + 2 * side},
                      {X0 + 3.5 * side, Y0 + 3 * side}, {X0 + 2.5 * side, Y0 + 2 * side}})
    clickAt(at(x, y));
  const std::string drawn = shown();
  ASSERT_NE(drawn, before);
  ASSERT_EQ(stored(), drawn);
  const int32_t op = journal().opId;

  // what a kill now would leave of the viewpoint: the viewpoints table, read on its own
  struct Tviewpoint {
    double obx, oby, bearing, fov;
  };
  auto storedView = [] {
    TliteDB d;
    d.setfile(os->fconfig + Tsilvanta::workingCopyName);
    Tgaz2 read(d, "viewpoints");
    return Tviewpoint{read.obx(), read.oby(), read.bearing(), read.fov()};
  };
  auto expectStored = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const Tviewpoint s = storedView();
    // the table keeps a tenth
    EXPECT_NEAR(s.obx, arcTool.obx, 0.05);
    EXPECT_NEAR(s.oby, arcTool.oby, 0.05);
    EXPECT_NEAR(s.bearing, arcTool.bearing, 0.05);
    EXPECT_NEAR(s.fov, arcTool.fov, 0.05);
    EXPECT_EQ(journal().opId, op) << "the arc took a step of the woodland's journal";
  };
  // a handle dragged by the pointer, from where the arc was last drawn
  auto dragHandle = [&](int handle, int dx, int dy) {
    p.redrawMap();
    const TPoint from = p.vp2->clientToScreen(p.arc->controlPts.at(static_cast<size_t>(handle)));
    hover(from);
    ASSERT_EQ(arcTool.hit, handle);
    drag(from, shifted(from, dx, dy));
    ASSERT_FALSE(arcTool.dragging);
  };
  const Tviewpoint first = storedView();
  dragHandle(0, 25, -10);
  EXPECT_GT(std::fabs(arcTool.obx - first.obx), 1) << "the observer did not move";
  expectStored("the observer dragged");
  dragHandle(1, 0, -40);
  EXPECT_GT(std::fabs(std::remainder(arcTool.bearing - 45, 360)), 1) << "the bearing did not turn";
  expectStored("the bearing dragged");
  dragHandle(2, 30, 30);
  EXPECT_GT(std::fabs(arcTool.fov - 35), 1) << "the field of view did not change";
  expectStored("a field-of-view edge dragged");
  // an edge pulled across the bearing line (twice its angle is above 360) or 100 degrees
  // round from the bearing (200): the views take 15 and 150 degrees, and the arc shows them
  for (auto [turn, want] : {std::pair{190.0, 15.0}, {100.0, 150.0}}) {
    SCOPED_TRACE(turn);
    p.redrawMap();
    const TPoint from = p.vp2->clientToScreen(p.arc->controlPts.at(2));
    hover(from);
    ASSERT_EQ(arcTool.hit, 2);
    // 40 pixels from the observer, which keeps the pointer on the map behind it too
    const double b = (arcTool.bearing + turn) * M_PI / 180;
    const TPoint o = at(arcTool.obx, arcTool.oby);
    drag(from, TPoint{o.x + static_cast<int>(std::lround(40 * std::sin(b))),
                      o.y - static_cast<int>(std::lround(40 * std::cos(b)))});
    ASSERT_FALSE(arcTool.dragging);
    EXPECT_DOUBLE_EQ(arcTool.fov, want);
    EXPECT_DOUBLE_EQ(p.landscape->fov, want);
    expectStored("a field-of-view edge pulled wide");
  }
  // a right click places the observer there, looking at the centre of the map
  const TPoint place = at(X0 + 1.5 * side, Y0 - side);
  hover(place);
  Application.simulateMouse(WM_RBUTTONDOWN, place);
  Application.simulateMouse(WM_RBUTTONUP, place);
  Application.processMessages();
  EXPECT_NEAR(arcTool.obx, X0 + 1.5 * side, 2);
  EXPECT_NEAR(arcTool.oby, Y0 - side, 2);
  expectStored("the observer placed by a right click");
  EXPECT_DOUBLE_EQ(p.landscape->bearing, arcTool.bearing) << "the views render the view before the click";
  EXPECT_EQ(shown(), drawn) << "the arc changed the woodland";

  const Tviewpoint set = storedView();
  undo();
  EXPECT_EQ(shown(), before) << "undo did not take back the polygon drawn";
  EXPECT_EQ(stored(), before);
  redo();
  EXPECT_EQ(shown(), drawn);
  EXPECT_EQ(stored(), drawn);
  const Tviewpoint kept = storedView();
  EXPECT_EQ(kept.obx, set.obx);
  EXPECT_EQ(kept.oby, set.oby);
  EXPECT_EQ(kept.bearing, set.bearing);
  EXPECT_EQ(kept.fov, set.fov);
}

// A code chosen in the compartment editor's list, by the keys in the opened list, is one step
// in the working copy, taken back and done again by undo and redo from the tool list. The
// open preview, which shows the trees as they were, renders again at the next pointer move
// over the map once the editor is closed.
TEST_F(MapEditsTest, ACodeChosenInTheEditorIsOneStep) {
  Twoodland& w = blank(false);
  w.add("west", square(X0, Y0, side));
  page().redrawMap();
  Tpreview& pv = *page().preview;
  click(&pv, 8, pv.capHt / 2);
  ASSERT_TRUE(pv.open);
  waitFor([&] { return pv.landscapePanel->renders > 0 && !pv.landscapePanel->drawing; }, 30000);
  ASSERT_NO_FATAL_FAILURE(openEditorOnWest());
  TcompartmentPanel& cp = *page().compartmentpanel;
  // the age column of the working copy, read on its own
  auto storedAge = [] {
    TliteDB d;
    d.setfile(os->fconfig + Tsilvanta::workingCopyName);
    return d.getstr("SELECT `age` FROM `woodland`");
  };
  TcomboBox& age = *cp.ce->ageBox;
  const int before = w.getComp(0)->staticAge;
  const std::string storedBefore = storedAge();
  const int32_t op = journal().opId;
  bool opened = true;
  // the list runs a loop of its own once opened: the keys go to it from inside that loop, once
  // it shows (a minute at most)
  std::function<void(int)> whenOpen = [&](int tries) {
    os->delay(20, [&, tries](TObject*) {
      if (!age.dropWindow()) {
        if (tries > 0)
          whenOpen(tries - 1);
        else
          opened = false;
        return;
      }
      Application.simulateMouse(WM_LBUTTONUP, age.clientToScreen(TPoint{8, age.height() / 2}));
      for (int vk : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        Application.simulateKey(WM_KEYDOWN, vk);
        Application.simulateKey(WM_KEYUP, vk);
      }
    });
  };
  whenOpen(3000);
  clickAt(age.clientToScreen(TPoint{8, age.height() / 2}));
  waitFor([&] { return w.getComp(0)->staticAge != before; });
  ASSERT_TRUE(opened);
  const int chosen = w.getComp(0)->staticAge;
  ASSERT_NE(chosen, before);
  EXPECT_EQ(storedAge(), std::to_string(chosen)) << "the code did not reach the working copy";
  EXPECT_EQ(journal().opId, op + 1) << "the code chosen is not one step";
  // the editor closed by its cross uncovers the tool list
  const TPoint cross = cp.ce->clientToScreen(TPoint{cp.ce->width() - os->gp(8), os->gp(8)});
  hover(cross);
  clickAt(cross);
  waitFor([&] { return !cp.ce->visible(); });
  const int rendersBefore = pv.landscapePanel->renders;
  hover(at(X0 + side / 2, Y0 + 1.5 * side));
  waitFor([&] { return pv.landscapePanel->renders > rendersBefore && !pv.landscapePanel->drawing; }, 30000);
  EXPECT_GT(pv.landscapePanel->renders, rendersBefore) << "the preview still shows the trees before the edit";
  undo();
  EXPECT_EQ(w.getComp(0)->staticAge, before);
  EXPECT_EQ(storedAge(), storedBefore) << "the undo did not reach the working copy";
  redo();
  EXPECT_EQ(w.getComp(0)->staticAge, chosen);
  EXPECT_EQ(storedAge(), std::to_string(chosen)) << "the redo did not reach the working copy";
}

// A change a tool hands over that nothing takes is a program fault, never dropped in silence.
// The open preview shows the woodland as it was rendered: an edit, an undo and a redo each
// offer "Refresh preview", and a click on it draws the preview again, even straight after a
// render, when the panel would take a request for an echo of that render.
TEST_F(MapEditsTest, EditsUndoAndRedoOfferToRefreshTheOpenPreview) {
  TmapPage& p = page();
  Tpreview& pv = *p.preview;
  ASSERT_FALSE(pv.open);
  click(&pv, 8, pv.capHt / 2);
  ASSERT_TRUE(pv.open);
  waitFor([&] { return pv.landscapePanel->renders > 0 && !pv.landscapePanel->drawing; }, 30000);
  ASSERT_FALSE(pv.refreshBut->visible());
  auto refreshed = [&] {
    ASSERT_TRUE(pv.refreshBut->visible());
    // as if the last render had just ended
    pv.landscapePanel->checkCnt = getTickCount();
    const int rendersBefore = pv.landscapePanel->renders;
    click(pv.refreshBut.get(), pv.refreshBut->width() / 2, pv.refreshBut->height() / 2);
    EXPECT_FALSE(pv.refreshBut->visible());
    waitFor([&] { return pv.landscapePanel->renders > rendersBefore && !pv.landscapePanel->drawing; }, 30000);
    EXPECT_GT(pv.landscapePanel->renders, rendersBefore) << "the click was dropped: the preview shows the old trees";
  };
  chooseTool(6);
  for (auto [x, y] : {std::pair{X0 + 2.5 * side, Y0 + 2 * side}, {X0 + 3.5 * side, Y0 + 2 * side},
                      {X0 + 3.5 * side, Y0 + 3 * side}, {X0 + 2.5 * side, Y0 + 2 * side}})
    clickAt(at(x, y));
  {
    SCOPED_TRACE("drawn");
    refreshed();
  }
  // an undo changes the woodland, which lies on the live layer: the base layer is not drawn again
  const int baseDraws = p.mapDraws;
  undo();
  EXPECT_EQ(p.mapDraws, baseDraws);
  {
    SCOPED_TRACE("undone");
    refreshed();
  }
  redo();
  {
    SCOPED_TRACE("redone");
    refreshed();
  }
}

TEST_F(MapEditsTest, AChangeNoHandlerTakesIsAProgramFault) {
  std::vector<std::string> faults;
  auto kept = std::move(onProgramFault);
  onProgramFault = [&](const std::string& what) { faults.push_back(what); };
  TsnapLayers stray;
  page().s3e->onLiveChanged(&stray);
  onProgramFault = std::move(kept);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("TsnapLayers"), std::string::npos) << faults[0];
}

// A stroke of the erase brush over the very ground a stroke of the brush painted takes that
// compartment away whole, as one step, wherever the stroke lay: across two compartments'
// shared edge (the painted outline gains a vertex at each edge it crosses), within one
// compartment, across a compartment's outer edge, and on open ground.
TEST_F(MapEditsTest, TheEraseBrushOverWhatTheBrushPaintedTakesItAway) {
  struct Stroke {
    const char* where;
    double x0, y0, x1, y1;
  };
  const Stroke strokes[] = {
      {"across a shared edge", X0 + 0.8 * side, Y0 + side / 2, X0 + 1.2 * side, Y0 + side / 2},
      {"within one compartment", X0 + 0.3 * side, Y0 + side / 2, X0 + 0.6 * side, Y0 + side / 2},
      {"across an outer edge", X0 + side / 2, Y0 - side / 4, X0 + side / 2, Y0 + side / 3},
      {"on open ground", X0 + 0.3 * side, Y0 + 1.5 * side, X0 + 0.7 * side, Y0 + 1.5 * side},
  };
  TgobArray& g = *woodland().fg;
  auto uids = [&] {
    std::vector<uint32_t> u;
    for (int i = 0; i < g.getcount(); ++i) u.push_back(g.getItem(i)->uid);
    return u;
  };
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(s.where);
    const std::string start = shown();
    const std::vector<uint32_t> before = uids();
    chooseTool(61);
    drag(at(s.x0, s.y0), at(s.x1, s.y1));
    uint32_t painted = 0;
    for (uint32_t u : uids())
      if (std::find(before.begin(), before.end(), u) == before.end()) painted = u;
    ASSERT_NE(painted, 0u) << "the brush painted no compartment: " << shown();
    chooseTool(62);
    expectOneStep("the same stroke erased", [&] { drag(at(s.x0, s.y0), at(s.x1, s.y1)); });
    EXPECT_LT(g.IndexOf(painted), 0) << "the painted compartment is still there: " << shown();
    Twoodland& w = woodland();
    for (int i = 0; i < w.getCount(); ++i)
      EXPECT_GT(w.getComp(i)->hectares, 1e-6) << w.getComp(i)->name << " covers no ground: " << shown();
    // back to the squares for the next stroke
    undo();
    undo();
    ASSERT_EQ(shown(), start);
  }
}

// The brush set to "clip to outside of the polygons" adds nothing where a stroke goes again
// over ground the same stroke painted: all of it lies in the painted compartment.
TEST_F(MapEditsTest, ABrushClippedOutsideThePolygonsAddsNothingOverWhatItPainted) {
  struct Stroke {
    const char* where;
    double x0, x1, y;
  };
  for (const Stroke& s : {Stroke{"on open ground", X0 + 0.3 * side, X0 + 0.7 * side, Y0 + 1.5 * side},
                          Stroke{"within one compartment", X0 + 0.3 * side, X0 + 0.6 * side, Y0 + side / 2}}) {
    SCOPED_TRACE(s.where);
    chooseTool(61);
    chooseClip(brushClipNone);
    drag(at(s.x0, s.y), at(s.x1, s.y));
    const std::string painted = shown();
    const int32_t op = journal().opId;
    chooseClip(brushClipOutside);
    drag(at(s.x0, s.y), at(s.x1, s.y));
    EXPECT_EQ(shown(), painted) << "the stroke added or changed ground it had painted";
    EXPECT_EQ(journal().opId, op);
    EXPECT_EQ(stored(), shown());
  }
}

// A stroke of the brush clipped to the compartments that crosses west's edge shared with east
// gives east a vertex wherever the stroke's outline meets that edge: east is changed too and
// reaches the working copy in the same step, and undo gives it back without them.
TEST_F(MapEditsTest, AClippedBrushStrokeAcrossASharedEdgeKeepsTheNeighbourInTheStep) {
  struct Stroke {
    const char* where;
    int clip;
    double x0, y0, x1, y1;
  };
  const Stroke strokes[] = {
      {"inside one polygon, from west into east", brushClipOne, X0 + 0.7 * side, Y0 + side / 2, X0 + 1.3 * side,
       Y0 + side / 2},
      {"inside one polygon, along the shared edge", brushClipOne, X0 + 0.95 * side, Y0 + 0.3 * side,
       X0 + 0.95 * side, Y0 + 0.7 * side},
      {"inside all polygons, from west into east", brushClipAll, X0 + 0.7 * side, Y0 + side / 2, X0 + 1.3 * side,
       Y0 + side / 2},
  };
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(s.where);
    const std::string start = shown();
    chooseTool(61);
    chooseClip(s.clip);
    expectOneStep(s.where, [&] { drag(at(s.x0, s.y0), at(s.x1, s.y1)); });
    // back to the squares for the next stroke
    undo();
    ASSERT_EQ(shown(), start);
  }
}

// The modify brush on a compartment of two parts apart (two outer rings): a stroke from one
// part out into open ground grows that part and keeps the other as it was; a stroke from one
// part into the other joins them into one. Each is one step of its own, undone alone.
TEST_F(MapEditsTest, TheModifyBrushOnACompartmentOfTwoPartsKeepsThePartsItDidNotTouch) {
  Twoodland& w = woodland();
  const double half = side / 2;
  const Txyvalues lower = square(X0 + 2.5 * side, Y0, half)[0], upper = square(X0 + 2.5 * side, Y0 + side, half)[0];
  w.add("pair", TpolyXyValues{lower, upper});
  page().redrawMap();
  settleDelayed();
  ASSERT_EQ(stored(), shown());
  const uint32_t uid = w.fg->getItem(w.fg->getcount() - 1)->uid;
  auto pair = [&]() -> Tgob& {
    const int i = w.fg->IndexOf(static_cast<int64_t>(uid));
    EXPECT_GE(i, 0) << "the compartment is gone";
    return *w.fg->getItem(std::max(i, 0));
  };
  // the ring among the compartment's, either way round
  auto holds = [](const Tgob& g, const Txyvalues& ring) {
    const Txyvalues back(ring.rbegin(), ring.rend());
    return std::find(g.xy.begin(), g.xy.end(), ring) != g.xy.end() ||
           std::find(g.xy.begin(), g.xy.end(), back) != g.xy.end();
  };
  const auto inside = &insideGround;
  const double twoParts = pair().area();
  ASSERT_NEAR(twoParts, 2 * half * half, 1e-6);

  chooseTool(63);
  struct Stroke {
    const char* what;
    double x0, y0, x1, y1;
    size_t rings;   // outer rings of the compartment after the stroke
  };
  const double xm = X0 + 2.75 * side;
  for (const Stroke& s : {Stroke{"from the lower part out to the east", xm, Y0 + half / 2, X0 + 3.4 * side, Y0 + half / 2, 2},
                          Stroke{"from the lower part into the upper", xm, Y0 + half / 2, xm, Y0 + 1.25 * side, 1}}) {
    SCOPED_TRACE(s.what);
    expectOneStep(s.what, [&] { drag(at(s.x0, s.y0), at(s.x1, s.y1)); });
    if (HasFatalFailure()) return;
    Tgob& g = pair();
    EXPECT_EQ(g.xy.size(), s.rings) << shown();
    EXPECT_GT(g.area(), twoParts) << "ground of the compartment was lost: " << shown();
    // both parts, and the ground the stroke reached, lie in the compartment
    for (auto [x, y] : {std::pair{xm, Y0 + half / 2}, {xm, Y0 + 1.25 * side}, {s.x1, s.y1}})
      EXPECT_TRUE(inside(g, x, y)) << x - X0 << " " << y - Y0 << ": " << shown();
    // a part the stroke did not reach is kept as it was
    if (s.rings == 2) {
      EXPECT_TRUE(holds(g, upper)) << shown();
    }
    undo();
    ASSERT_EQ(pair().xy.size(), 2u);
  }
}

// A compartment of two parts apart, cut through either part with the cutter and joined from
// either part with the compartment beside it: the part the edit did not reach stays in the
// compartment, and every piece of ground is held by one compartment, no more.
TEST_F(MapEditsTest, CuttingOrJoiningACompartmentOfTwoPartsKeepsTheOtherPart) {
  Twoodland& w = woodland();
  const double half = side / 2, xl = X0 + 2.5 * side, yu = Y0 + side;
  w.add("pair", TpolyXyValues{square(xl, Y0, half)[0], square(xl, yu, half)[0]});
  const uint32_t uid = w.fg->getItem(w.fg->getcount() - 1)->uid;
  // beside each part to the east, sharing its edge
  w.add("by lower", square(xl + half, Y0, half));
  w.add("by upper", square(xl + half, yu, half));
  page().redrawMap();
  settleDelayed();
  ASSERT_EQ(stored(), shown());
  const auto inside = &insideGround;
  // the quarters' middles of the two parts and of the squares beside them
  std::vector<std::pair<double, double>> probes;
  for (double x0 : {xl, xl + half})
    for (double y0 : {Y0, yu})
      for (double fx : {0.25, 0.75})
        for (double fy : {0.25, 0.75}) probes.emplace_back(x0 + fx * half, y0 + fy * half);
  const std::pair<double, double> inLower{xl + half / 4, Y0 + half / 4}, inUpper{xl + half / 4, yu + half / 4};

  struct Edit {
    const char* what;
    int tool;
    double x0, y0, x1, y1;
    std::pair<double, double> untouched;   // in the part the edit does not reach
    int compartments;                      // afterwards, of the woodland's
  };
  const int before = w.getCount();
  // the cut lines run from the gap between the parts or beyond them, across one part only
  for (const Edit& e : {Edit{"the lower part cut", 16, xl + half / 3, Y0 - 10, xl + half / 3, Y0 + half + 10, inUpper, before + 1},
                        Edit{"the upper part cut", 16, xl + half / 3, yu - 10, xl + half / 3, yu + half + 10, inLower, before + 1},
                        Edit{"joined from the lower part", 56, inLower.first, inLower.second, xl + 1.5 * half, Y0 + half / 2,
                             inUpper, before - 1},
                        Edit{"joined from the upper part", 56, inUpper.first, inUpper.second, xl + 1.5 * half, yu + half / 2,
                             inLower, before - 1}}) {
    SCOPED_TRACE(e.what);
    chooseTool(e.tool);
    expectOneStep(e.what, [&] {
      if (e.tool == 56) {
        drag(at(e.x0, e.y0), at(e.x1, e.y1));
        return;
      }
      clickAt(at(e.x0, e.y0));
      const TPoint end = at(e.x1, e.y1);
      hover(end);
      Application.simulateMouse(WM_RBUTTONDOWN, end);
      Application.simulateMouse(WM_RBUTTONUP, end);
      Application.processMessages();
    });
    if (HasFatalFailure()) return;
    // expectOneStep ended on the redo: the edit is in place
    EXPECT_EQ(w.getCount(), e.compartments) << shown();
    const int at = w.fg->IndexOf(static_cast<int64_t>(uid));
    ASSERT_GE(at, 0) << "the compartment is gone";
    EXPECT_TRUE(inside(*w.fg->getItem(at), e.untouched.first, e.untouched.second)) << shown();
    for (auto [x, y] : probes) {
      int holders = 0;
      for (int i = 0; i < w.fg->getcount(); ++i) holders += inside(*w.fg->getItem(i), x, y);
      EXPECT_EQ(holders, 1) << x - X0 << " " << y - Y0 << ": " << shown();
    }
    undo();
    settleDelayed();
  }
}

// The brush over either part of a compartment of two parts apart, painting with no clip,
// painting outside every compartment, and erasing: the other part stays in the compartment,
// and the ground under the stroke is held by one compartment (painted), by the compartment
// as it was (painted outside), or by none (erased).
TEST_F(MapEditsTest, TheBrushOverOnePartOfACompartmentOfTwoPartsKeepsTheOtherPart) {
  Twoodland& w = woodland();
  const double half = side / 2, xl = X0 + 2.5 * side, yu = Y0 + side;
  w.add("pair", TpolyXyValues{square(xl, Y0, half)[0], square(xl, yu, half)[0]});
  const uint32_t uid = w.fg->getItem(w.fg->getcount() - 1)->uid;
  page().redrawMap();
  settleDelayed();
  ASSERT_EQ(stored(), shown());
  const auto inside = &insideGround;
  const double x0 = xl + half / 4, x1 = xl + 3 * half / 4;
  struct Stroke {
    const char* what;
    int tool, clip;
    int holders;    // of the stroke's middle, afterwards
    bool inPair;    // whether the compartment is one of them
  };
  for (auto [y, other] : {std::pair{Y0 + half / 2, yu + half / 2}, {yu + half / 2, Y0 + half / 2}}) {
    for (const Stroke& s : {Stroke{"painted", 61, brushClipNone, 1, false},
                            Stroke{"painted outside", 61, brushClipOutside, 1, true},
                            Stroke{"erased", 62, brushClipNone, 0, false}}) {
      SCOPED_TRACE(std::string(s.what) + (y < yu ? " on the lower part" : " on the upper part"));
      chooseTool(61);
      chooseClip(s.clip);
      if (s.tool != 61) chooseTool(s.tool);
      const std::string start = shown();
      auto stroke = [&] { drag(at(x0, y), at(x1, y)); };
      if (s.clip == brushClipOutside) stroke();   // adds nothing, so is no step
      else expectOneStep(s.what, stroke);
      if (HasFatalFailure()) return;
      const int index = w.fg->IndexOf(static_cast<int64_t>(uid));
      ASSERT_GE(index, 0) << "the compartment is gone";
      const Tgob& pair = *w.fg->getItem(index);
      EXPECT_TRUE(inside(pair, xl + half / 2, other)) << "the other part: " << shown();
      int holders = 0;
      for (int i = 0; i < w.fg->getcount(); ++i) holders += inside(*w.fg->getItem(i), (x0 + x1) / 2, y);
      EXPECT_EQ(holders, s.holders) << shown();
      EXPECT_EQ(inside(pair, (x0 + x1) / 2, y), s.inPair) << shown();
      if (s.clip != brushClipOutside) {
        undo();
        settleDelayed();
      }
      ASSERT_EQ(shown(), start);
    }
  }
}

// A polygon selected in the shape editor while the woodland goes whole (deleted from its
// panel, another project loaded, its polygons updated from a file, a project built from the
// management system's files taken in place of the open one, that project refreshed from its
// files): the editor lets go of it
// rather than hold a polygon freed with its list.
TEST_F(MapEditsTest, TheShapeEditorHoldsNoPolygonOnceTheWoodlandGoesWhole) {
  const std::string saved = data->path() + "documents/saved.silvantadb";
  ASSERT_TRUE(form->project->saveProject(saved, false));
  TeditMode& em = *page().s3e->editTool->em;
  auto selectNorth = [&] {
    chooseTool(12);
    const TPoint inside = at(X0 + 0.6 * side, Y0 + 2.5 * side);
    hover(inside);
    clickAt(inside);
    ASSERT_NE(em.fgob, nullptr) << "north was not selected";
  };
  selectNorth();
  if (HasFatalFailure()) return;
  page().side->open(2);
  Application.processMessages();
  ASSERT_NE(page().woodlandPanel, nullptr);
  answerNext<TpopMessage2>([](TpopMessage2& m) { m.modalResult = TModalResult::mrOk; });
  page().woodlandPanel->menu->forceclick(TwoodlandPanel::itemDeleteAll);
  ASSERT_EQ(woodland().fg->getcount(), 0);
  EXPECT_EQ(em.fgob, nullptr) << "deleted whole";

  page().side->open(1);
  Application.processMessages();
  ASSERT_NE(page().projectPanel, nullptr);
  ASSERT_TRUE(page().projectPanel->loadProject(saved));
  settleDelayed();
  showSquaresAndTools();
  selectNorth();
  if (HasFatalFailure()) return;
  page().side->open(1);
  Application.processMessages();
  ASSERT_TRUE(page().projectPanel->loadProject(saved));
  EXPECT_EQ(em.fgob, nullptr) << "another project loaded";
  settleDelayed();
  // the woodland loaded draws every compartment: none stays hidden as the selected one
  for (int i = 0; i < woodland().fg->getcount(); ++i) EXPECT_EQ(woodland().fg->getItem(i)->state, 0);

  // a woodland of the other kind, its polygons updated from a file of them
  Twoodland& w = blank(false);
  w.add("north", square(X0, Y0 + 2 * side, side));
  showSquaresAndTools();
  const std::string file = data->file("north.shp");
  page().side->open(2);
  Application.processMessages();
  ASSERT_TRUE(page().woodlandPanel->exportPolygons(file));
  selectNorth();
  if (HasFatalFailure()) return;
  page().side->open(2);
  Application.processMessages();
  ASSERT_TRUE(page().woodlandPanel->updatePolygons(file));
  EXPECT_EQ(em.fgob, nullptr) << "updated from a file";

  // a project built from the management system's files takes the open one's place, and is
  // later refreshed from them: one sub-compartment over "north", one by "east"
  auto shapes = [&](const std::string& name, std::vector<const char*> cols, std::vector<const char*> values,
                    const TpolyXyValues& xy) {
    TgobArray g;
    for (const char* c : cols) g.getColumns().Add(ftString, c);
    const int i = g.add(6, xy);
    for (size_t k = 0; k < values.size(); ++k) g.getItem(i)->setcol(static_cast<int>(k), values[k]);
    EXPECT_TRUE(SaveVectorFile(g, data->file("documents/" + name)));
    return data->file("documents/" + name);
  };
  TprojectCreate builder;
  builder.compartmentsShp = data->file("documents/sc.shp");
  {
    TgobArray g;
    for (const char* c : {"cpmt", "scpt", "fw_guid"}) g.getColumns().Add(ftString, c);
    const int a = g.add(6, square(X0, Y0 + 2 * side, side));
    const int b = g.add(6, square(X0 + 3 * side, Y0, side));
    for (int k = 0; k < 3; ++k) g.getItem(a)->setcol(k, std::vector<const char*>{"1", "a", "g1"}[k]);
    for (int k = 0; k < 3; ++k) g.getItem(b)->setcol(k, std::vector<const char*>{"2", "", "g2"}[k]);
    ASSERT_TRUE(SaveVectorFile(g, builder.compartmentsShp));
  }
  builder.managementShp = shapes("mc.shp", {"felling_ye", "mc_ref", "management"}, {"2030", "C0001", "3"},
                                 square(X0 + 3 * side, Y0, side / 2));
  builder.restockShp = shapes("rc.shp", {"coupe_ref", "plant_year", "area_open"}, {"C0001x", "2032", "50"},
                              square(X0 + 3 * side, Y0 + side / 2, side / 2));
  builder.componentsDbf = data->file("documents/comps.dbf");
  {
    TdbfMake make;
    for (const char* c : {"rel_fw_gui", "plyr", "spis", "yldc", "areap"}) make.add(c, 'C', 12, 0);
    ASSERT_TRUE(make.save(builder.componentsDbf));
    Tdbf d;
    d.setfname(builder.componentsDbf);
    const char* rows[][5] = {{"g1", "1990", "SS", "14", "100"}, {"g2", "2001", "DF", "12", "100"}};
    for (auto& r : rows) {
      const int row = d.addrow();
      for (int c = 0; c < 5; ++c) d.setStringValue(c, row, r[c]);
    }
  }
  const std::string built = data->file("documents/built.silvantadb");
  ASSERT_TRUE(builder.saveAs(page().vw->box, built)) << builder.lastError;
  selectNorth();
  if (HasFatalFailure()) return;
  page().side->open(1);
  Application.processMessages();
  ASSERT_TRUE(page().projectPanel->takeBuiltProject(built));
  EXPECT_EQ(em.fgob, nullptr) << "a built project taken";
  ASSERT_TRUE(waitFor2([&] { return form->project->projectType() == projectTemporalImported; }));
  settleDelayed();
  showSquaresAndTools();
  selectNorth();
  if (HasFatalFailure()) return;
  page().side->open(1);
  Application.processMessages();
  answerNext<TforesterWebDlg>([](TforesterWebDlg& d) { d.modalResult = TModalResult::mrOk; });
  page().projectPanel->menu->forceclick(TprojectPanel::itemRefresh);
  ASSERT_GT(woodland().getCount(), 0);
  EXPECT_EQ(em.fgob, nullptr) << "refreshed from the management files";
}

// The shape editor holds a compartment's polygon selected while that compartment's editor is
// open: deleting it from the editor ends the shape editor's hold on it, so that the next redraw
// and click on the map do not reach the polygon freed with it.
TEST_F(MapEditsTest, DeletingTheCompartmentInItsEditorLetsTheShapeEditorGoOfItsPolygon) {
  TcompartmentPanel& cp = *page().compartmentpanel;
  TeditMode& em = *page().s3e->editTool->em;
  Tcompartment* west = woodland().getComp(0);
  Tcompartment* north = woodland().getComp(2);
  chooseTool(12);
  clickAt(at(X0 + 0.4 * side, Y0 + 0.6 * side));
  ASSERT_EQ(em.fgob, west->gob) << "west was not selected";
  // the editor open on west, as the select tool's click opens it
  cp.setId(0);
  cp.doSelect(nullptr);
  ASSERT_TRUE(cp.ce->visible() && cp.ce->fc == west) << "the editor did not open";

  Tsidemenuitem* del = cp.ce->menu->find(3);
  ASSERT_NE(del, nullptr);
  answerNext<TpopMessage2>([](TpopMessage2& m) { m.modalResult = TModalResult::mrOk; });
  clickAt(del->clientToScreen(TPoint{del->width() / 2, del->height() / 2}));
  ASSERT_TRUE(waitFor2([&] { return woodland().getCount() == 2; })) << "west was not deleted";
  EXPECT_EQ(woodland().indexOf(west), -1);
  EXPECT_EQ(em.fgob, nullptr);
  EXPECT_EQ(em.selectedId, -1);
  // the map draws what is left, every polygon on the live layer, and takes the next click
  page().redrawMap();
  for (int i = 0; i < woodland().fg->getcount(); ++i) EXPECT_EQ(woodland().fg->getItem(i)->state, 0);
  clickAt(at(X0 + 0.6 * side, Y0 + 2.5 * side));
  EXPECT_EQ(em.fgob, north->gob);
}

// The configuration folder cannot be written at the next start (a read-only file system, or
// its mode): the start says so once, in words, and the program carries on read-only. It shows
// the work the folder holds, takes edits on a copy of its own without another message, saves
// them to the project's file and under a new name, and ends without a crash; the folder keeps
// what it held.
TEST_F(MapEditsTest, AConfigurationFolderThatCannotBeWrittenIsSaidOnceAndTheWorkGoesOnReadOnly) {
  const std::string project = data->file("documents/woods.silvantadb");
  ASSERT_TRUE(form->project->saveProject(project, false)) << form->project->lastError;
  const std::string before = shown();
  ASSERT_EQ(stored(), before);
  stop();
  auto folder = std::make_unique<ReadOnlyFolder>(configFolder());
  if (!folder->readOnly) GTEST_SKIP() << folder->why;
  boxes.clear();
  ASSERT_NO_FATAL_FAILURE(startAgain());
  ASSERT_EQ(boxes.size(), 1u) << boxes.back();
  EXPECT_NE(boxes[0].find(excludeTrailingSlash(configFolder())), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(configReadOnlyMessage), std::string::npos) << boxes[0];
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(form->project->fname, project);
  EXPECT_EQ(form->status(), "read-only");

  chooseTool(6);
  for (auto [x, y] : {std::pair{X0 + 2.5 * side, Y0 + 2 * side}, {X0 + 3.5 * side, Y0 + 2 * side},
                      {X0 + 3.5 * side, Y0 + 3 * side}, {X0 + 2.5 * side, Y0 + 2 * side}})
    clickAt(at(x, y));
  ASSERT_EQ(woodland().getCount(), 4);
  const std::string drawn = shown();
  undo();
  EXPECT_EQ(shown(), before);
  redo();
  EXPECT_EQ(shown(), drawn);
  // the project's own file, then a new name
  keyUp(VK_F1);
  const std::string copy = data->file("documents/copy.silvantadb");
  choices.push_back(copy);
  page().side->open(1);
  ASSERT_NE(page().projectPanel, nullptr);
  page().projectPanel->menu->forceclick(TprojectPanel::itemSaveAs);
  Application.processMessages();
  for (const std::string& file : {project, copy}) {
    TliteDB d;
    d.setfile(file);
    TgobArray g;
    TdraDb r(d);
    ASSERT_TRUE(r.open("woodland") && r.read(g)) << file;
    EXPECT_EQ(digest(g), drawn) << file;
  }
  form.reset();
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();
  // nothing reached the folder: its working copy holds the work it held (read once the folder
  // can be written again, which its write-ahead log needs)
  folder.reset();
  EXPECT_EQ(stored(), before);
}

// The working copy on a full disk: a vertex dragged with the shape editor, or a name committed
// in the compartment editor, that cannot be stored is taken back off the map and the editor at
// once, so that what they show is what the working copy holds; the user is told once, in
// words, that the disk is full; nothing stored is lost, and the edits go on once there is room.
TEST_F(MapEditsTest, OnAFullDiskADraggedVertexOrACompartmentChangeNotStoredIsTakenBackAndSaidOnce) {
  const std::string work = configFolder() + Tsilvanta::workingCopyName;
  const std::string before = shown();
  stop();
  std::string bytes;
  ASSERT_TRUE(readFileBytes(work, bytes));
  // the configuration folder on a small file system of its own, with the work it held
  SmallFileSystem small(configFolder(), "8m");
  if (!small.mounted) GTEST_SKIP() << small.why;
  ASSERT_TRUE(writeFileAtomic(configFolder() + "paths.txt", "terrain=" + sampleTerrain() + "\r\n"));
  ASSERT_TRUE(writeFileAtomic(work, bytes));
  ASSERT_NO_FATAL_FAILURE(startAgain());
  ASSERT_EQ(shown(), before);
  chooseTool(12);
  ASSERT_TRUE(small.fill());
  boxes.clear();

  // north's north-east corner dragged to and fro until a drag is refused
  const TPoint corner = at(X0 + side, Y0 + 3 * side), away = shifted(corner, 12, -12);
  bool refused = false;
  for (int k = 0; k < 300 && !refused; ++k) {
    const std::string was = shown();
    drag(k % 2 == 0 ? corner : away, k % 2 == 0 ? away : corner);
    refused = shown() == was;
    ASSERT_EQ(stored(), shown()) << "drag " << k;
    expectAreas("drag " + std::to_string(k));
  }
  ASSERT_TRUE(refused) << "the disk never filled";
  ASSERT_EQ(boxes.size(), 1u) << boxes.back();
  EXPECT_NE(boxes[0].find(Tsilvanta::workingCopyName), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("the disk is full"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("database or disk is full"), std::string::npos) << boxes[0];

  // north selected and moved whole: the editor keeps its polygon, as the working copy has it
  const std::string unmoved = shown();
  const TPoint inside = at(X0 + 0.6 * side, Y0 + 2.3 * side);
  settleDelayed();
  hover(inside);
  clickAt(inside);
  ASSERT_EQ(page().s3e->editTool->em->fgob, woodland().getComp(2)->gob) << "north was not selected";
  drag(inside, shifted(inside, 30, 5));
  EXPECT_EQ(shown(), unmoved);
  EXPECT_EQ(stored(), shown());
  expectAreas("north moved");
  EXPECT_EQ(page().s3e->editTool->em->fgob, woodland().getComp(2)->gob);

  // a name committed in the editor, as long as names are stored
  ASSERT_NO_FATAL_FAILURE(openEditorOnWest());
  TcompartmentPanel& cp = *page().compartmentpanel;
  Twoodland& w = woodland();
  Tedit& name = *cp.ce->edit;
  auto commitName = [&](const std::string& more) {
    clickAt(name.clientToScreen(TPoint{name.width() - 2, name.height() / 2}));
    if (!name.focused()) name.setFocus();
    Application.simulateKey(WM_KEYDOWN, VK_END);
    Application.simulateKey(WM_KEYUP, VK_END);
    Application.simulateText(more);
    Application.simulateKey(WM_KEYDOWN, VK_RETURN);
    Application.simulateKey(WM_KEYUP, VK_RETURN);
    Application.processMessages();
    settleDelayed();
  };
  refused = false;
  for (int k = 0; k < 100 && !refused; ++k) {
    const std::string was = w.getComp(0)->name;
    commitName("x");
    refused = w.getComp(0)->name == was;
    ASSERT_EQ(stored(), shown()) << "name " << k;
    EXPECT_EQ(w.getComp(0)->gob->getid(), w.getComp(0)->name) << "name " << k;
    ASSERT_EQ(cp.ce->fc, w.getComp(0));
    EXPECT_EQ(name.text(), w.getComp(0)->name) << "the editor shows a name that was not kept";
  }
  EXPECT_TRUE(refused) << "every name was stored";
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();

  // a polygon drawn while the editor shows west: the compartments are made anew from what is
  // stored, and the panel and its editor show west as the woodland now holds it
  page().toolPanel->setTool(6);
  waitFor([&] { return form->project->getTool() == 6 && page().vp2->tool() == 6; });
  ASSERT_EQ(form->project->getTool(), 6);
  const std::string undrawn = shown();
  for (auto [x, y] : {std::pair{X0 + 2.5 * side, Y0 + 2 * side}, {X0 + 3.5 * side, Y0 + 2 * side},
                      {X0 + 3.5 * side, Y0 + 3 * side}, {X0 + 2.5 * side, Y0 + 2 * side}})
    clickAt(at(x, y));
  settleDelayed();
  EXPECT_EQ(shown(), undrawn) << "the polygon stayed on the map though it was not stored";
  EXPECT_EQ(stored(), shown());
  ASSERT_GT(w.getCount(), 0);
  EXPECT_EQ(cp.fc, w.getComp(0)) << "the panel holds a compartment the woodland no longer has";
  EXPECT_EQ(cp.ce->fc, w.getComp(0)) << "the editor holds a compartment the woodland no longer has";
  EXPECT_EQ(name.text(), w.getComp(0)->name);
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();

  // room again: the next edits are stored, and no step was lost
  small.empty();
  const std::string kept = shown();
  commitName("y");
  EXPECT_NE(shown(), kept);
  EXPECT_EQ(stored(), shown());
  stop();
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();
}

// The shape editor's selected polygon on a full disk: deleting it, which the disk does not
// take, makes every compartment anew from the working copy. The editor then holds no polygon
// of the old list: it shows the polygon again as the woodland now holds it, and selecting,
// reshaping and letting go of it go on without touching freed memory.
TEST_F(MapEditsTest, OnAFullDiskADeletedSelectedPolygonIsTakenBackAndTheEditorHoldsItAsStored) {
  const std::string work = configFolder() + Tsilvanta::workingCopyName;
  const std::string before = shown();
  stop();
  std::string bytes;
  ASSERT_TRUE(readFileBytes(work, bytes));
  SmallFileSystem small(configFolder(), "8m");
  if (!small.mounted) GTEST_SKIP() << small.why;
  ASSERT_TRUE(writeFileAtomic(configFolder() + "paths.txt", "terrain=" + sampleTerrain() + "\r\n"));
  ASSERT_TRUE(writeFileAtomic(work, bytes));
  ASSERT_NO_FATAL_FAILURE(startAgain());
  ASSERT_EQ(shown(), before);
  chooseTool(12);
  TeditMode& em = *page().s3e->editTool->em;
  const TPoint inside = at(X0 + 0.6 * side, Y0 + 2.3 * side);
  auto select = [&] {
    settleDelayed();
    hover(shifted(inside, 2, 2));
    clickAt(inside);
  };
  select();
  ASSERT_EQ(em.fgob, woodland().getComp(2)->gob) << "north was not selected";
  ASSERT_TRUE(small.fill());
  boxes.clear();

  // deleted after its question until the disk refuses it: whatever the disk took stays stored
  // and shown, and the editor holds north as the woodland holds it, or nothing
  bool refused = false;
  std::string asked;
  for (int k = 0; k < 100 && !refused; ++k) {
    Twoodland& w = woodland();
    const int count = w.getCount();
    ASSERT_GE(count, 3);
    hover(inside);
    answerNext<TpopMessage2>([&](TpopMessage2& m) {
      asked = m.caption;
      m.modalResult = TModalResult::mrOk;
    });
    keyUp(VK_DELETE);
    settleDelayed();
    ASSERT_EQ(stored(), shown()) << "delete " << k;
    refused = w.getCount() == count;
    if (!refused) {
      // the disk took it: back again, then selected again
      undo();
      ASSERT_EQ(stored(), shown()) << "undo " << k;
    }
    if (em.fgob) {
      bool held = false;
      for (int i = 0; i < w.fg->getcount(); ++i) held = held || w.fg->getItem(i) == em.fgob;
      ASSERT_TRUE(held) << "the editor holds a polygon the woodland no longer has";
      EXPECT_EQ(em.fgob->state, 128);
    }
    select();
    ASSERT_EQ(em.fgob, w.getComp(2)->gob) << "north could not be selected again " << k;
  }
  ASSERT_TRUE(refused) << "the disk never filled";
  EXPECT_EQ(asked, "Do you really want to delete this polygon?");
  EXPECT_TRUE(boxSaid("the disk is full"));
  expectAreas("delete refused");

  // a change of another kind handed to the map page while north is selected, as a tool hands
  // its changes over: not stored, so every compartment is made anew, and the editor holds north
  // again as the woodland now holds it
  ASSERT_EQ(em.fgob, woodland().getComp(2)->gob);
  const std::string undrawn = shown();
  TgobChangeList added;
  TgobChange& c = added.getItem(added.add());
  c.changeType = gcNew;
  c.newXY = square(X0 + 2.5 * side, Y0 + 2 * side, side);
  page().s3e->onLiveChanged(&added);
  settleDelayed();
  EXPECT_EQ(shown(), undrawn) << "the polygon stayed though it was not stored";
  EXPECT_EQ(stored(), shown());
  ASSERT_EQ(em.fgob, woodland().getComp(2)->gob) << "the editor holds a polygon the woodland no longer has";
  EXPECT_EQ(em.fgob->state, 128);

  // north moved whole (refused or not), then let go by a click on empty ground: it is drawn
  // with the woodland again
  drag(inside, shifted(inside, 30, 5));
  EXPECT_EQ(stored(), shown());
  ASSERT_EQ(em.fgob, woodland().getComp(2)->gob);
  Tgob* north = em.fgob;
  clickAt(at(X0 + 2.5 * side, Y0 + 1.5 * side));
  EXPECT_EQ(em.fgob, nullptr);
  EXPECT_EQ(north->state, 0);
  small.empty();
  stop();
}
