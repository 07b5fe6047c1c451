// The virtual cell grid and the table control, driven through the platform's input hook.
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_date.h"
#include "tables/r_PickList.h"
#include "tables/r_Table2.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// An owner that answers every cell with "c,r" and records edits.
struct Owner {
  TQVgrid* g;
  int64_t asked = 0;
  int maxRowAsked = -1;
  std::map<std::pair<int, int>, std::string> edits;
  std::map<std::pair<int, int>, std::string> cells;
  int newRows = 0;
  bool allowNewRow = true;
  explicit Owner(TQVgrid* grid) : g(grid) {
    g->onNeedValue = [this](TObject*) {
      ++asked;
      maxRowAsked = std::max(maxRowAsked, g->pendingrow);
      auto it = cells.find({g->pendingcol, g->pendingrow});
      g->pendingValue = it != cells.end() ? it->second : std::to_string(g->pendingcol) + "," + std::to_string(g->pendingrow);
    };
    g->onEdited = [this](TObject*) { edits[{g->pendingcol, g->pendingrow}] = g->pendingValue; };
    g->onNewRow = [this](TObject*) {
      ++newRows;
      if (allowNewRow) ++g->rows;
    };
  }
};

class Grid : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    grid = std::make_unique<TQVgrid>(form.get());
    grid->wantDelay = false;
    owner = std::make_unique<Owner>(grid.get());
  }
  void TearDown() override {
    owner.reset();
    grid.reset();
    TableTest::TearDown();
  }
  void place(int cols, int rows, int width = 400, int height = 300) {
    for (int i = 0; i < cols; ++i) grid->addCol(80, clWhite, nullptr, [this](TObject* s) { grid->doStringClick(s); });
    grid->rows = rows;
    grid->setBounds(10, 10, width, height);
    grid->doResize();
    Application.processMessages();
  }
  TPoint cellPoint(int col, int row) {
    TRect r;
    EXPECT_TRUE(grid->getCellRect(r, col, row));
    return at(grid.get(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void hoverAndClick(int col, int row) {
    TPoint p = cellPoint(col, row);
    moveTo(p);
    Application.processMessages();
    click(p);
    Application.processMessages();
  }
  std::unique_ptr<TQVgrid> grid;
  std::unique_ptr<Owner> owner;
};

}  // namespace

TEST_F(Grid, AMillionRowsAreAskedOnlyForTheViewAndOneNotchMovesOneRow) {
  place(3, 1000000);
  owner->asked = 0;
  grid->redraw();
  int visibleRows = grid->bm.height() / grid->rowHt + 1;
  int cols = grid->maxcol() - grid->leftcol + 1;
  EXPECT_EQ(cols, 3);
  EXPECT_LE(owner->asked, static_cast<int64_t>(visibleRows + 2) * cols);
  EXPECT_GT(owner->asked, 0);
  EXPECT_LE(owner->maxRowAsked, visibleRows + 1);
  for (int delta : {-120, -360, -1}) {
    int before = grid->toprow;
    owner->asked = 0;
    Application.simulateWheel(at(grid.get(), 50, 50), delta);
    Application.processMessages();
    EXPECT_EQ(grid->toprow, before + 1) << delta;
    EXPECT_LE(owner->asked, static_cast<int64_t>(visibleRows + 2) * cols);
  }
  Application.simulateWheel(at(grid.get(), 50, 50), 240);
  Application.processMessages();
  EXPECT_EQ(grid->toprow, 2);
  // a row count that fits disables the bar, and the wheel then does nothing
  grid->rows = 3;
  grid->initScroll();
  grid->redraw();
  Application.simulateWheel(at(grid.get(), 50, 50), -120);
  Application.processMessages();
  EXPECT_EQ(grid->toprow, 0);
}

TEST_F(Grid, LayoutBoundsAndEmptyStates) {
  // a row is as high as the edit box that edits its cells: one line of the program font
  EXPECT_EQ(grid->rowHt, grid->editBox->height());
  EXPECT_EQ(grid->rowHt, os->gp(22));
  place(2, 0);
  int w = grid->bm.width(), h = grid->bm.height();
  // under 100 pixels the previous layout stays
  grid->setBounds(10, 10, 90, 300);
  grid->doResize();
  EXPECT_EQ(grid->bm.width(), w);
  EXPECT_EQ(grid->bm.height(), h);
  // columns without rows: column backgrounds are white down to nothing, the rest hatched
  EXPECT_EQ(owner->asked, 0);
  TColor below = grid->bm.pixel(20, h - 5);
  EXPECT_NE(below, clWhite);
  // no columns: only the hatch
  grid->clearColumns();
  grid->redraw();
  bool allHatch = true;
  for (int x = 0; x < 40; ++x)
    if (grid->bm.pixel(x, 10) == clWhite) allHatch = false;
  EXPECT_TRUE(allHatch);
  // a request past the last row is the owner's to answer; the grid does not break
  grid->addCol(80, clWhite, nullptr, nullptr);
  grid->rows = 2;
  grid->redraw();
  EXPECT_GE(owner->maxRowAsked, 2);
  // without a new-row line the row after the last is not tinted: the foot of the rows stays
  // white beside the columns
  ASSERT_FALSE(grid->withNewRow);
  EXPECT_EQ(grid->bm.pixel(grid->maxx + 10, 2 * grid->rowHt), clWhite);
}

// Columns exchanged or removed take their widths and descriptions with them, and every
// column's index stays its place in the grid.
TEST_F(Grid, SwappedAndDeletedColumnsKeepWidthsAndIndexesInStep) {
  place(0, 5);
  const TColor colours[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255)};
  for (int i = 0; i < 3; ++i) grid->addCol(50 + 10 * i, colours[i], nullptr, nullptr);
  grid->swapCols(0, 2);
  EXPECT_EQ(grid->colwidths, (TiList{70, 60, 50}));
  EXPECT_EQ(grid->col(0)->colour, colours[2]);
  EXPECT_EQ(grid->col(2)->colour, colours[0]);
  grid->swapCols(0, 3);   // no such column: nothing moves
  EXPECT_EQ(grid->colwidths, (TiList{70, 60, 50}));
  grid->deleteCol(1);
  EXPECT_EQ(grid->colwidths, (TiList{70, 50}));
  EXPECT_EQ(grid->col(1)->colour, colours[0]);
  for (int i = 0; i < grid->colCount(); ++i) EXPECT_EQ(grid->col(i)->index, i);
}

TEST_F(Grid, ColumnsThatFitDisableTheHorizontalBarAndLeftColumnStopsWhereTheRestFit) {
  place(3, 5, 400, 300);
  EXPECT_FALSE(grid->hscroll->isEnabled());
  grid->clearColumns();
  for (int i = 0; i < 10; ++i) grid->addCol(100, clWhite, nullptr, nullptr);
  grid->initScroll();
  EXPECT_TRUE(grid->hscroll->isEnabled());
  // 384 pixels of bitmap hold three 100-pixel columns: the last three start at column 7
  grid->leftcol = 9;
  grid->initScroll();
  EXPECT_EQ(grid->leftcol, 7);
}

// A position saved over more columns and rows than the grid holds when it is restored is kept
// within what is left, and the grid still draws its cells.
TEST_F(Grid, ARestoredPositionStaysWithinTheColumnsAndRowsLeft) {
  place(10, 500, 400, 300);
  grid->leftcol = 6;
  grid->toprow = 400;
  grid->savePosition();
  grid->clearColumns();
  grid->addCol(100, clWhite, nullptr, nullptr);
  grid->rows = 3;
  grid->restorePosition();
  grid->redraw();
  EXPECT_EQ(grid->leftcol, 0);
  EXPECT_EQ(grid->toprow, 0);
  EXPECT_EQ(grid->maxcol(), 0);
  EXPECT_EQ(grid->values->count() > 0 ? (*grid->values)[0] : std::string(), "0,0");
}

// A long pick list opens below the hovered cell no taller than the room left in the view (at
// least 40 pixels), so that its last values are reached by scrolling it rather than lying
// beyond the grid's edge.
TEST_F(Grid, ALongPickListOpensWithinTheView) {
  struct Manager {
    Manager() { pickListMan = std::make_unique<TpickListMan>(); }
    ~Manager() { pickListMan.reset(); }
  } manager;
  TStringList values;
  for (int i = 0; i < 60; ++i) values.add("value " + std::to_string(i));
  pickListMan->addItems("long", values);
  place(2, 20);
  grid->col(0)->pickList = pickListMan->getitem(pickListMan->find("long"));
  grid->redraw();
  moveTo(cellPoint(0, 3));
  Application.processMessages();
  ASSERT_FALSE(grid->arrowBox.isEmpty());
  moveTo(at(grid.get(), grid->arrowBox.left + 4, grid->arrowBox.top + 4));
  Application.processMessages();
  ASSERT_TRUE(grid->ql);
  // fewer rows shown than the list holds, the rest reached with its scroll bar
  EXPECT_LT(grid->ql->visCnt, 60);
  EXPECT_TRUE(grid->ql->scroll);
  EXPECT_EQ(grid->ql->height(), grid->ql->naturalHeight);
  EXPECT_LE(grid->ql->top() + grid->ql->height(), grid->bm.height());
  grid->leave();
}

TEST_F(Grid, RedrawRequestsWithin50msMergeIntoOne) {
  place(2, 10);
  int draws = 0;
  grid->onRedraw = [&](TObject*) { ++draws; };
  grid->wantDelay = true;
  grid->doRedraw();
  grid->doRedraw();
  EXPECT_EQ(draws, 0);
  waitFor([&] { return draws > 0; }, 10000);
  EXPECT_FALSE(grid->redrawTimer) << "a second draw is on its way";
  EXPECT_EQ(draws, 1);
  grid->doRedraw();
  waitFor([&] { return draws > 1; }, 10000);
  EXPECT_EQ(draws, 2);
}

TEST_F(Grid, TypingIntoACellCommitsOnReturnAndDecimalsKeepTheirPlaces) {
  place(2, 5);
  grid->col(1)->ftType = 6;
  grid->col(1)->decplaces = 2;
  hoverAndClick(0, 1);
  ASSERT_TRUE(grid->editBox->visible());
  EXPECT_EQ(grid->editBox->gettext(), "0,1");
  grid->editBox->selectAll();
  Application.simulateText("oak");
  key(VK_RETURN);
  Application.processMessages();
  EXPECT_FALSE(grid->editBox->visible());
  EXPECT_EQ((owner->edits[{0, 1}]), "oak");
  hoverAndClick(1, 2);
  ASSERT_TRUE(grid->editBox->visible());
  grid->editBox->selectAll();
  // typed and shown as a user of a '.' language would, whatever this machine's language
  os->UKformatDecimals = true;
  Application.simulateText("3.14159");
  Application.processMessages();
  // a click elsewhere commits too
  hoverAndClick(0, 3);
  EXPECT_EQ((owner->edits[{1, 2}]), os->DoubleToStr(2, 3.14159));
}

// A cell of which only a sliver shows at the foot of the view moves up into it to be edited.
TEST_F(Grid, ACellMostlyBelowTheViewMovesIntoItToBeEdited) {
  const int rowHt = grid->rowHt;
  ASSERT_GT(rowHt, 8);
  const int bar = os->gp(16);
  place(2, 50, 400, 6 * rowHt + 4 + bar);
  ASSERT_EQ(grid->toprow, 0);
  ASSERT_EQ(grid->bm.height(), 6 * rowHt + 4);
  // row 6 shows its top 4 pixels
  TPoint p = at(grid.get(), 40, 6 * rowHt + 2);
  moveTo(p);
  Application.processMessages();
  ASSERT_EQ(grid->rowOver(), 6);
  click(p);
  Application.processMessages();
  EXPECT_EQ(grid->toprow, 1);
  ASSERT_TRUE(grid->editBox->visible());
  EXPECT_EQ(grid->editBox->gettext(), "0,6");
  EXPECT_LE(grid->editBox->top() + grid->editBox->height(), grid->bm.height());
}

TEST_F(Grid, BooleanCellsToggleAndReadOnlyCellsStayUnedited) {
  place(3, 5);
  grid->col(0)->ftType = 5;
  owner->cells[{0, 1}] = "yes";
  grid->col(1)->readonly = true;
  grid->redraw();
  hoverAndClick(0, 1);
  EXPECT_EQ((owner->edits[{0, 1}]), "no");
  hoverAndClick(0, 1);
  EXPECT_EQ((owner->edits[{0, 1}]), "yes");
  hoverAndClick(1, 1);
  EXPECT_FALSE(grid->editBox->visible());
  EXPECT_EQ(owner->edits.count({1, 1}), 0u);
  // a read-only boolean stays clickable
  grid->col(0)->readonly = true;
  grid->redraw();
  hoverAndClick(0, 1);
  EXPECT_EQ((owner->edits[{0, 1}]), "no");
}

TEST_F(Grid, TheNewRowLineAsksTheOwnerOnlyOnEditableColumns) {
  grid->withNewRow = true;
  place(2, 3);
  grid->col(1)->readonly = true;
  grid->redraw();
  hoverAndClick(1, 3);
  EXPECT_EQ(owner->newRows, 0);
  hoverAndClick(0, 3);
  EXPECT_EQ(owner->newRows, 1);
  EXPECT_EQ(grid->rows, 4);
  EXPECT_TRUE(grid->editBox->visible());
  grid->closeEdit();
}

TEST_F(Grid, DateCellsOpenThePopUpOnTheirDateAndStoreOnlyTheDate) {
  place(2, 5);
  grid->col(0)->ftType = 11;
  grid->col(1)->ftType = 9;
  owner->cells[{0, 1}] = "2000-01-01 10:30:00";
  owner->cells[{1, 1}] = "1999 March 5";
  owner->cells[{1, 2}] = "n/a";
  owner->cells[{0, 3}] = "1999 Smarch 5";
  owner->cells[{1, 3}] = "1999 xy 5";
  grid->redraw();
  if (!dateman) dateman = std::make_unique<TdateMan>();
  std::vector<double> seen;
  auto readDate = [&](TForm* f) {
    if (auto* p = dynamic_cast<Tpickdate2*>(f)) seen.push_back(p->getDate());
  };
  // while the pop-up is open the edited cell is held in screen coordinates
  TRect cell, heldRect;
  ASSERT_TRUE(grid->getCellRect(cell, 0, 1));
  const TPoint screen = grid->clientToScreen(TPoint{cell.left, cell.top});
  answer(80, [&](TForm* f) {
    readDate(f);
    heldRect = grid->editRect;
  }, TModalResult::mrOk);
  hoverAndClick(0, 1);
  EXPECT_EQ(heldRect.left, screen.x);
  EXPECT_EQ(heldRect.top, screen.y);
  EXPECT_EQ(heldRect.width(), cell.width());
  EXPECT_EQ(heldRect.height(), cell.height());
  answer(80, readDate, TModalResult::mrCancel);
  hoverAndClick(1, 1);
  answer(80, readDate, TModalResult::mrCancel);
  hoverAndClick(1, 2);
  // a month name not known: the date manager's default date; a short month that is no
  // number: the pop-up's own first date
  answer(80, readDate, TModalResult::mrCancel);
  hoverAndClick(0, 3);
  std::vector<double> initial;
  answer(80, [&](TForm* f) {
    if (auto* p = dynamic_cast<Tpickdate2*>(f)) initial.push_back(p->getDate());
  }, TModalResult::mrCancel);
  {
    Tpickdate2 fresh;
    initial.push_back(fresh.getDate());
  }
  hoverAndClick(1, 3);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(dateman->SQLdatestampDT(seen[3]), "2010-12-01");
  ASSERT_EQ(initial.size(), 2u);
  EXPECT_EQ(initial[1], initial[0]);
  EXPECT_EQ(dateman->SQLdatestampDT(seen[0]), "2000-01-01");
  EXPECT_EQ(dateman->SQLdatestampDT(seen[1]), "1999-03-05");
  // a value shorter than six characters opens on today, not on a date read before it
  EXPECT_EQ(dateman->SQLdatestampDT(seen[2]), dateman->SQLdatestampDT(Date()));
  EXPECT_EQ((owner->edits[{0, 1}]), "2000-01-01");
  EXPECT_EQ(owner->edits.count({1, 1}), 0u);
}

TEST_F(Grid, FilePathCellsTakeTheOwnersAnswerAndReportIt) {
  place(2, 5);
  grid->col(0)->ftType = 69;
  owner->cells[{0, 1}] = "/maps/old.tif";
  owner->cells[{0, 2}] = "/maps/kept.tif";
  grid->redraw();
  // with no one to choose a file the value is reported back as it stands
  hoverAndClick(0, 2);
  EXPECT_EQ((owner->edits[{0, 2}]), "/maps/kept.tif");
  std::string offered;
  grid->onFilename = [&](TObject*) {
    offered = grid->pendingValue;
    grid->pendingValue = "/maps/new.tif";
  };
  hoverAndClick(0, 1);
  EXPECT_EQ(offered, "/maps/old.tif");
  EXPECT_EQ((owner->edits[{0, 1}]), "/maps/new.tif");
}

// ---------------------------------------------------------------- the table control

namespace {
struct Schema {
  Tcolumns data, pseudo;
  Tcolumns shown;
  Schema() {
    shown.ownsColumns = false;
    pseudo.setIndex = -1;
    auto add = [&](Tcolumns& set, const char* name, int type, bool ro = false, intptr_t tag = 0) {
      Tcolumn* c = set.Add(type, name);
      c->readOnly = ro;
      c->tag = tag;
      c->columns = &set;
      shown.Add(c);
    };
    add(pseudo, "object type", 1, true, -3);
    add(pseudo, "hectares", 6, true, -8);
    add(pseudo, "acres", 6, true, -9);
    add(data, "name", 1);
    add(data, "count", 3);
    add(data, "height", 6);
    add(data, "felled", 5);
    add(data, "photo", 15);
    add(data, "planted", 9);
    add(data, "note", 1, true);
  }
};

std::vector<std::pair<std::string, int>> menuOf(TgridCol* c) {
  std::vector<std::pair<std::string, int>> m;
  for (int i = 0; i < c->menuCount(); ++i) m.emplace_back(c->menuCaption(i), c->menuCodeAt(i));
  return m;
}

using M = std::vector<std::pair<std::string, int>>;
}  // namespace

TEST_F(TableTest, ColumnMenusOfferTheCommandsOfEachKindOfColumn) {
  Schema s;
  TQVstrTable t(form.get());
  t.setWithEdit(true);
  t.setWithFilter(true);
  t.setBounds(0, 0, 800, 400);
  t.setCols(&s.shown);
  ASSERT_EQ(t.g->colCount(), 10);
  const M filterText{{"Filter", 20}, {"Clear filter/sort", 21}, {"Sort ascending", 28}, {"Sort descending", 29}};
  auto join = [](M a, const M& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    int col;
    M menu;
  } cases[] = {
      {0, join(filterText, {{"Copy unique values to clipboard", 27}, {"Move column right", 5}, {"Insert new column", 2}})},
      {1, join(filterText, {{"Copy unique values to clipboard", 27}, {"Statistics", 30}, {"Move column left", 4},
                            {"Move column right", 5}, {"Insert new column", 2}, {"Change decimal places", 15}})},
      // the acres column shares the hectares setting and offers none itself; it ends the pseudo set
      {2, join(filterText, {{"Copy unique values to clipboard", 27}, {"Statistics", 30}, {"Move column left", 4},
                            {"Insert new column", 2}})},
      {3, join(filterText, {{"Set all values to", 23}, {"Copy unique values to clipboard", 27}, {"Move column right", 5},
                            {"Delete column", 1}, {"Insert new column", 2}, {"Rename column", 9}})},
      {4, join(filterText, {{"Set all values to", 23}, {"Copy unique values to clipboard", 27}, {"Statistics", 30},
                            {"Move column left", 4}, {"Move column right", 5}, {"Delete column", 1},
                            {"Insert new column", 2}, {"Rename column", 9}})},
      {5, join(filterText, {{"Set all values to", 23}, {"Copy unique values to clipboard", 27}, {"Statistics", 30},
                            {"Move column left", 4}, {"Move column right", 5}, {"Delete column", 1},
                            {"Insert new column", 2}, {"Rename column", 9}, {"Change decimal places", 15}})},
      {6, M{{"Filter", 20}, {"Clear filter/sort", 21}, {"Set all values to", 23}, {"Move column left", 4},
            {"Move column right", 5}, {"Delete column", 1}, {"Insert new column", 2}, {"Rename column", 9}}},
      // a blob column is read-only: no delete, rename or set-all, no unique values
      {7, join(filterText, {{"Move column left", 4}, {"Move column right", 5}, {"Insert new column", 2}})},
      {8, join(filterText, {{"Set all values to", 23}, {"Copy unique values to clipboard", 27}, {"Move column left", 4},
                            {"Move column right", 5}, {"Delete column", 1}, {"Insert new column", 2},
                            {"Rename column", 9}})},
      {9, join(filterText, {{"Copy unique values to clipboard", 27}, {"Move column left", 4}, {"Insert new column", 2},
                            {"Add new column", 3}})},
  };
  for (const Case& c : cases) EXPECT_EQ(menuOf(t.g->col(c.col)), c.menu) << "column " << c.col;
  for (int i = 0; i < t.g->colCount(); ++i)
    for (auto& [caption, code] : menuOf(t.g->col(i))) EXPECT_NE(code, 7) << "no pick lists without a manager";
  // enabling as the strip shows it: moving left only towards a column with entries, clearing only
  // while filtered
  auto enabledOf = [&](int col, int code) {
    t.colList->buildColumnMenu(col);
    for (int i = 0; i < t.colList->root->count(); ++i)
      if (t.colList->root->getMi(i)->id == code) return t.colList->root->getMi(i)->enabled;
    ADD_FAILURE() << "no entry " << code;
    return false;
  };
  EXPECT_FALSE(enabledOf(3, 21));
  t.g->setFiltered(true);
  EXPECT_TRUE(enabledOf(3, 21));
  EXPECT_TRUE(enabledOf(4, 4));
  EXPECT_TRUE(enabledOf(4, 5));
  EXPECT_TRUE(t.g->col(7)->readonly);
  EXPECT_TRUE(t.g->col(9)->readonly);
  EXPECT_FALSE(t.g->col(9)->onClick);

  // an editable decimal pseudo-column offers its decimal places like any decimal column
  Tcolumns pseudo, shown;
  shown.ownsColumns = false;
  pseudo.setIndex = -1;
  Tcolumn* z = pseudo.Add(6, "z");
  z->tag = -7;
  z->columns = &pseudo;
  shown.Add(z);
  t.setCols(&shown);
  const M zMenu = menuOf(t.g->col(0));
  EXPECT_NE(std::find(zMenu.begin(), zMenu.end(), std::make_pair(std::string("Change decimal places"), 15)),
            zMenu.end());
  // the last column of all that also ends its pseudo set offers "Add new column" among its
  // editing entries and again as the end of its set
  EXPECT_EQ(std::count(zMenu.begin(), zMenu.end(), std::make_pair(std::string("Add new column"), 3)), 2);
  t.setCols(&s.shown);
}

TEST_F(TableTest, RowMenusAndColumnCommandsReachTheOwner) {
  Schema s;
  TQVstrTable t(form.get());
  t.setWithEdit(true);
  t.setWithFilter(true);
  t.setWithRowNew(true);
  t.setBounds(0, 0, 800, 400);
  t.setCols(&s.shown);
  // setting the rows draws them at once, not after the grid's delay
  t.g->cellRequests = 0;
  t.setRows(5);
  EXPECT_GT(t.g->cellRequests, 0);
  auto codes = [&](int row) {
    t.rowList->buildMenu(row);
    std::vector<int> c;
    for (auto& e : t.rowList->lastMenu) c.push_back(e.second);
    return c;
  };
  EXPECT_EQ(codes(0), (std::vector<int>{12, 10, 13, 14}));
  EXPECT_EQ(codes(2), (std::vector<int>{11, 12, 10, 13, 14}));
  EXPECT_EQ(codes(4), (std::vector<int>{11, 10, 13, 14}));
  // a column command arrives through a delayed event, not at once
  int commands = 0, lastCode = 0, lastCol = -1;
  t.onCommand = [&](TObject*) {
    ++commands;
    lastCode = t.g->pendingCommand;
    lastCol = t.g->pendingCommandCol;
  };
  t.g->col(4)->menuCode = 28;
  t.g->doMenu(t.g->col(4));
  EXPECT_EQ(commands, 0);
  waitFor([&] { return commands > 0; }, 10000);
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(lastCode, 28);
  EXPECT_EQ(lastCol, 4);
  // hovering a header's menu arrow opens its quick menu; a choice goes the same way
  Application.processMessages();
  TgridCol* gc = t.g->col(3);
  ASSERT_FALSE(gc->menuBox.isEmpty());
  moveTo(at(t.colList.get(), gc->menuBox.left + 2, gc->menuBox.top + 4));
  Application.processMessages();
  ASSERT_TRUE(t.colList->qm);
  TmenuItem3* sortDown = nullptr;
  for (int i = 0; i < t.colList->root->count(); ++i)
    if (t.colList->root->getMi(i)->id == 29) sortDown = t.colList->root->getMi(i);
  ASSERT_TRUE(sortDown);
  t.colList->doMenuClick(sortDown);
  waitFor([&] { return commands > 1; }, 10000);
  EXPECT_EQ(lastCode, 29);
  EXPECT_EQ(lastCol, 3);
}

TEST_F(TableTest, DraggingAHeaderEdgeWidensTheColumnButNotBelow50) {
  Schema s;
  TQVstrTable t(form.get());
  t.setWithEdit(true);
  t.setBounds(0, 0, 800, 400);
  t.setCols(&s.shown);
  t.setRows(3);
  Application.processMessages();
  int commands = 0;
  t.onCommand = [&](TObject*) {
    if (t.g->pendingCommand == 6) ++commands;
  };
  ASSERT_FALSE(t.colList->pt.empty());
  TPoint edge = t.colList->pt[0];
  int col = edge.y;
  int before = t.g->colwidths[static_cast<size_t>(col)];
  TPoint p = at(t.colList.get(), edge.x, 20);
  moveTo(p);
  Application.processMessages();
  Application.simulateMouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{p.x + 30, p.y}, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{p.x + 30, p.y});
  Application.processMessages();
  EXPECT_EQ(t.g->colwidths[static_cast<size_t>(col)], before + 30);
  waitFor([&] { return commands > 0; }, 10000);
  EXPECT_EQ(commands, 1);
  edge = t.colList->pt[0];
  p = at(t.colList.get(), edge.x, 20);
  moveTo(p);
  Application.processMessages();
  Application.simulateMouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{p.x - 500, p.y}, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{p.x - 500, p.y});
  Application.processMessages();
  EXPECT_EQ(t.g->colwidths[static_cast<size_t>(col)], 50);
}

TEST_F(Grid, MultiLineCellsEditInBarFormAndShowTheirFirstLine) {
  place(2, 5);
  grid->col(0)->multiline = true;
  owner->cells[{0, 1}] = "first|second";
  grid->redraw();
  bool more = false;
  EXPECT_EQ(firstBarLine("first|second", more), "first");
  EXPECT_TRUE(more);
  EXPECT_EQ(firstBarLine("\"a|b\"|c", more), "\"a|b\"");
  EXPECT_EQ(firstBarLine("one", more), "one");
  EXPECT_FALSE(more);
  hoverAndClick(0, 1);
  ASSERT_TRUE(grid->memo->visible());
  EXPECT_EQ(grid->memo->getText(), "first|second");
  grid->memo->memo->setText("first\nsecond\nthird");
  // the close box commits
  TPoint p = at(grid->memo.get(), grid->memo->closeBox.left + 3, grid->memo->closeBox.top + 3);
  moveTo(p);
  Application.processMessages();
  click(p);
  Application.processMessages();
  EXPECT_FALSE(grid->memo->visible());
  EXPECT_EQ((owner->edits[{0, 1}]), "first|second|third");
}

// Nothing in the program gives the grid's combo box items; one that has them is committed
// like the edit box when its list closes, and is then put away empty.
TEST_F(Grid, AComboBoxWithItemsIsCommittedWhenItsListClosesAndPutAway) {
  place(2, 5);
  grid->editCol = 1;
  grid->editRow = 3;
  grid->editing = true;
  grid->combo->add("Oak", 1);
  grid->combo->add("Ash", 2);
  grid->combo->setIndex(1);
  grid->combo->show();
  ASSERT_TRUE(grid->combo->onCloseUp);
  grid->combo->onCloseUp(grid->combo.get());
  EXPECT_EQ((owner->edits[{1, 3}]), "Ash");
  EXPECT_FALSE(grid->combo->visible());
  EXPECT_EQ(grid->combo->left(), -200);
  EXPECT_EQ(grid->combo->count(), 0);
  EXPECT_FALSE(grid->editing);
  // without items it commits nothing
  owner->edits.clear();
  grid->editing = true;
  grid->combo->onCloseUp(grid->combo.get());
  EXPECT_TRUE(owner->edits.empty());
}

// A value typed into a cell of the table control replaces that cell of its row and is handed
// to the owner; a read-only control keeps its rows and tells nobody. Moving rows turns the row
// strip's editing on for good.
TEST_F(TableTest, TypedValuesReachTheRowsAndTheOwnerUnlessReadOnly) {
  Schema s;
  TQVstrTable t(form.get());
  t.setWithEdit(true);
  t.setBounds(0, 0, 800, 400);
  t.setCols(&s.shown);
  for (int r = 0; r < 3; ++r) {
    TStringList row;
    for (int c = 0; c < s.shown.count(); ++c) row.add(c == 3 ? "tree " + std::to_string(r) : "");
    t.setRow(r, row);
  }
  // rows set one by one are shown as they are set
  t.g->pendingcol = 3;
  t.g->pendingrow = 2;
  t.g->pendingValue.clear();
  t.doGetValue(t.g.get());
  EXPECT_EQ(t.g->pendingValue, "tree 2");
  t.setRows(3);   // the cached rows stay; the grid lays itself out for them
  t.g->wantDelay = false;
  int edited = 0;
  t.onEdited = [&](TObject*) { ++edited; };
  t.g->redraw();
  Application.processMessages();
  auto type = [&](int col, int row, const char* text) {
    TRect r;
    ASSERT_TRUE(t.g->getCellRect(r, col, row));
    TPoint p = at(t.g.get(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    moveTo(p);
    Application.processMessages();
    click(p);
    Application.processMessages();
    ASSERT_TRUE(t.g->editBox->visible());
    t.g->editBox->selectAll();
    Application.simulateText(text);
    key(VK_RETURN);
    Application.processMessages();
  };
  type(3, 1, "oak");
  EXPECT_EQ((*t.getRow(1))[3], "oak");
  EXPECT_EQ((*t.getRow(0))[3], "tree 0");
  EXPECT_EQ(edited, 1);
  t.readonly = true;
  type(3, 2, "elm");
  EXPECT_EQ((*t.getRow(2))[3], "tree 2");
  EXPECT_EQ(edited, 1);

  // the columns shown again from the set given
  Tcolumns other;
  t.fcolumns = &other;
  t.doRefreshColumns();
  EXPECT_EQ(t.columns(), &s.shown);
  EXPECT_EQ(t.g->colCount(), s.shown.count());

  TQVstrTable moving(form.get());
  EXPECT_FALSE(moving.rowList->withEditing);
  moving.setWithRowMove(true);
  EXPECT_TRUE(moving.g->withMoveRow);
  EXPECT_TRUE(moving.rowList->withEditing);
  EXPECT_TRUE(moving.rowList->onmenu);
  moving.setWithRowMove(false);
  EXPECT_FALSE(moving.g->withMoveRow);
  EXPECT_TRUE(moving.rowList->withEditing);
  EXPECT_TRUE(moving.rowList->onmenu);
}

// Every header's type word is asked of the program's wording in the group "data", the
// named words and the type names alike, and is drawn as it comes back.
TEST_F(TableTest, HeaderTypeWordsGoThroughTheWording) {
  Schema s;
  std::set<std::string> asked;
  os->onLingua = [&](TObject*) { asked.insert(os->linguaGroup + "|" + os->linguaTerm); };
  TQVstrTable t(form.get());
  t.setBounds(0, 0, 1200, 400);
  t.setCols(&s.shown);
  t.g->wantDelay = false;
  t.g->redraw();
  os->onLingua = nullptr;
  for (const std::string& word : {std::string("string"), std::string("decimal"), Tos::dataTypeStr(3),
                                  Tos::dataTypeStr(5), Tos::dataTypeStr(15), Tos::dataTypeStr(9)})
    EXPECT_EQ(asked.count("data|" + word), 1u) << word;
}
