// The attribute table panel over an object list, a dBase table and an SQLite table, and its
// column and filter dialogs.
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "platform/p_zipwrite.h"
#include "services/r_Data.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "tables/r_PickList.h"
#include "tables/r_Table2.h"
#include "tables/r_attEdit.h"
#include "tables/r_dataBase.h"
#include "tables/r_dataLink.h"
#include "tables/r_dataTable.h"
#include "boxes.h"
#include "gdal_support.h"
#include "platform/p_filedialog.h"
#include "table_fixture.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>

namespace {

// chooses a term in a row of the calculator and types its edit box's text
void setTerm(TattEdit& e, int row, int32_t id, const std::string& text) {
  e.combos[row]->setselid(id);
  e.choose(row);
  if (!text.empty()) e.edit[row]->settext(text);
}

TpolyXyValues square(double x, double y, double side) {
  return TpolyXyValues{Txyvalues{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}};
}

class Panel : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    panel = std::make_unique<TdataTable>(form.get());
    panel->setBounds(0, 0, 880, 560);
    Application.processMessages();
  }
  void TearDown() override {
    panel.reset();
    TableTest::TearDown();
  }
  TQVgrid* grid() { return panel->grid(); }
  // the grid's delayed redraw after new data has run
  void settle() {
    waitFor([&] { return !grid()->redrawTimer; });
    Application.processMessages();
  }
  // a woodland of compartments with a species name and a stocking number
  void objects(int n = 4) {
    list = std::make_unique<TgobArray>();
    list->addColumn("species", "", ftString);
    list->addColumn("stems", "0", ftInteger);
    const char* names[] = {"b", "A", "a", ""};
    for (int i = 0; i < n; ++i) {
      Tgob& o = *list->getItem(list->add(obPolygon, square(1000.0 * i, 0, 100.0 + 10 * i)));
      o.setcol(0, names[i % 4]);
      o.setcol(1, std::to_string(i + 1));
      o.fcaption = "compartment " + std::to_string(i + 1);
      o.fid = "C" + std::to_string(i + 1);
      o.styleNumber = 3 + i;
    }
    panel->setg(list.get());
  }
  std::string dbase(const std::vector<std::string>& names) {
    std::string f = data->file("trees.dbf");
    TdbfMake make;
    make.add("NAME", 'C', 12, 0);
    make.add("HEIGHT", 'N', 8, 2);
    make.add("COUNT", 'N', 6, 0);
    make.add("PLANTED", 'D', 8, 0);
    EXPECT_TRUE(make.save(f));
    Tdbf t;
    t.setfname(f);
    for (size_t i = 0; i < names.size(); ++i) {
      int32_t r = t.addrow();
      t.setStringValue(0, r, names[i]);
      t.setDoubleValue(1, r, 1.5 * static_cast<double>(i + 1));
      t.setIntegerValue(2, r, static_cast<int32_t>(i));
    }
    return f;
  }
  // the command as the table control hands it on, for a shown column or a displayed row
  void command(int code, int col, int row = -1) {
    grid()->pendingCommand = code;
    grid()->pendingCommandCol = col;
    grid()->pendingGridCol = grid()->col(col);
    grid()->frowOver = row;
    grid()->pendingBox = TRect{100, 100, 180, 150};
    panel->doCommand(grid());
  }
  // a click into the cell at (column, row), scrolled into view as a user would scroll to it:
  // its edit box opens
  void clickIntoCell(int column, int row) {
    grid()->scrollIntoView(column, row);
    grid()->repaint();
    settle();
    TRect box;
    ASSERT_TRUE(grid()->getCellRect(box, column, row));
    TPoint p = at(grid(), box.left + 6, box.top + 6);
    moveTo(p);
    Application.processMessages();
    click(p);
    Application.processMessages();
    ASSERT_TRUE(grid()->editBox->visible());
  }
  int shownIndex(const std::string& name) {
    for (int i = 0; i < panel->visibleColumns()->count(); ++i)
      if (panel->visibleColumns()->getitem(i)->name == name) return i;
    return -1;
  }
  std::vector<std::string> displayed(int col) {
    std::vector<std::string> v;
    for (int r = 0; r < panel->data()->DisplayedRecords(); ++r) v.push_back(panel->data()->getitem(col, r));
    return v;
  }
  // what the grid is shown for a cell, and whether the cell counts as valid
  std::pair<std::string, bool> cell(int col, int row) {
    grid()->pendingcol = col;
    grid()->pendingrow = row;
    grid()->pendingValid = true;
    panel->doNeedCol(grid());
    return {grid()->pendingValue, grid()->pendingValid};
  }
  void edit(int col, int row, const std::string& value) {
    grid()->pendingcol = col;
    grid()->pendingrow = row;
    grid()->pendingValue = value;
    panel->doEdited(grid());
  }
  // the ids of the objects in display order
  std::vector<std::string> shownIds() {
    std::vector<std::string> v;
    for (int r = 0; r < panel->data()->DisplayedRecords(); ++r) v.push_back(list->getItem(panel->data()->trueRow(r))->fid);
    return v;
  }
  // the column list's corner menu opened by the pointer, and its "Save as" entry (none when
  // the menu did not open or lacks it)
  Tquickmenuitem* saveAsEntry() { return cornerEntry(cmdSaveAs); }
  Tquickmenuitem* cornerEntry(intptr_t id) {
    panel->tb->colList->repaint();
    const TRect r = panel->tb->colList->menuRect;
    if (r.isEmpty()) return nullptr;
    moveTo(at(panel->tb->colList.get(), r.left + 2, r.top + 4));
    waitFor([&] { return panel->tb->colList->qm != nullptr; }, 10000);
    if (!panel->tb->colList->qm) return nullptr;
    for (Tquickmenuitem* e : panel->tb->colList->qm->a)
      if (e->mi && e->mi->id == id) return e;
    return nullptr;
  }
  std::unique_ptr<TdataTable> panel;
  std::unique_ptr<TgobArray> list;
};

// an outside table of owners and planting ages, keyed by compartment id
class LinkedPanel : public Panel {
protected:
  void SetUp() override {
    Panel::SetUp();
    csv = data->file("owners.csv");
    writeFileAtomic(csv, "code,owner,age\r\nC3,Jones,40\r\nC1,Smith,12\r\nC9,Nobody,5\r\n");
    objects();
    link.setfname(csv);
    link.setInternal("col_id");
    link.setExternal("code");
    panel->setLink(&link);
    panel->onLinkedDataChanged = [this](TObject*) { ++linkedChanges; };
  }
  std::string csv;
  TdataLinkLite link;
  int linkedChanges = 0;
};

}  // namespace

TEST_F(LinkedPanel, LinkedColumnsAreReadAndWrittenThroughTheKey) {
  int owner = shownIndex("owner"), code = shownIndex("code"), species = shownIndex("species");
  ASSERT_GT(owner, species);
  ASSERT_GT(code, species);
  // both ends of the key are marked
  EXPECT_TRUE(panel->visibleColumns()->getitem(code)->isLink);
  // the shown flags are those of the model's and the pseudo-columns, taken before the
  // outside columns join the list
  EXPECT_EQ(panel->colVisible.size(),
            static_cast<size_t>(panel->allColumns->count() - link.data->columns()->count()));
  for (int i = 0; i < panel->visibleColumns()->count(); ++i) {
    Tcolumn* c = panel->visibleColumns()->getitem(i);
    if (c->tag == -4 && c->columns->setIndex < 0) { EXPECT_TRUE(c->isLink); }
  }
  EXPECT_EQ(cell(owner, 0), std::make_pair(std::string("Smith"), true));
  EXPECT_EQ(cell(owner, 2), std::make_pair(std::string("Jones"), true));
  // an object the link joins to no row shows "no data" and asks for a row when clicked
  EXPECT_EQ(cell(owner, 1), std::make_pair(panel->noDataStr, false));
  // the model's own column of the same number still reads the model
  EXPECT_EQ(cell(species, 1).first, "A");

  int changes = 0;
  panel->onDataChanged = [&](TObject*) { ++changes; };
  edit(owner, 2, "Brown");
  EXPECT_EQ(link.getValue(std::string("C3"), 1), "Brown");
  EXPECT_EQ(list->getItem(2)->getcol(0), "a");
  EXPECT_EQ(linkedChanges, 1);
  EXPECT_EQ(changes, 1);
  // nothing to write to for an unjoined object: no row is made, and the edit is reported
  // as any other
  edit(owner, 1, "Ghost");
  EXPECT_EQ(link.data->records(), 3);
  EXPECT_EQ(linkedChanges, 2);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(cell(owner, 1), std::make_pair(panel->noDataStr, false));

  // the grid's request for a row: a new outside row keyed by the object's id
  grid()->pendingrow = 1;
  grid()->pendingValid = false;
  panel->doRequestNewRow(grid());
  EXPECT_TRUE(grid()->pendingValid);
  ASSERT_EQ(link.data->records(), 4);
  EXPECT_EQ(link.data->getRawItem(0, 3), "C2");
  EXPECT_EQ(cell(owner, 1), std::make_pair(std::string(), true));
  // and none for an object already joined
  grid()->pendingrow = 0;
  grid()->pendingValid = false;
  panel->doRequestNewRow(grid());
  EXPECT_FALSE(grid()->pendingValid);
  EXPECT_EQ(link.data->records(), 4);

  // the corner menu writes the outside table back to its file
  panel->wantUpdateMenu = true;
  TmenuItem3* root = panel->tb->colList->root.get();
  root->clear();
  panel->doClick(root);
  TmenuItem3* update = nullptr;
  for (int i = 0; i < root->count(); ++i)
    if (root->getMi(i)->id == 1001) update = root->getMi(i);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->caption, "Update external data file");
  panel->doClick(update);
  std::string written;
  ASSERT_TRUE(readFileBytes(csv, written));
  EXPECT_NE(written.find("Brown"), std::string::npos);
  EXPECT_NE(written.find("C2"), std::string::npos);
}

TEST_F(LinkedPanel, LinkedColumnsFilterAndSortTheObjects) {
  int owner = shownIndex("owner"), age = shownIndex("age"), code = shownIndex("code");
  command(cmdSortAscending, age);
  // unjoined objects read empty and sort first, in list order
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"C2", "C4", "C1", "C3"}));
  EXPECT_TRUE(grid()->col(age)->filtered);
  EXPECT_EQ(cell(owner, 3).first, "Jones");
  panel->clearFilters();

  answer(80, [](TForm* f) {
    auto* d = dynamic_cast<TfilterDlg*>(f);
    if (!d) return;
    TfilterItem* row = d->addFilter();
    row->f()->op = 4;
    row->f()->strValue = "Smith";
  }, TModalResult::mrOk);
  command(cmdFilter, owner);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"C1"}));
  EXPECT_EQ(grid()->rows, 1);

  // the linked "code" column is number 0 of its table, as "species" is of the objects':
  // clearing one column's conditions leaves the other's
  panel->clearFilters();
  TdataFilterItem* own = panel->filter()->add(0);
  own->op = 5;
  own->strValue = "b";
  TdataFilterItem* linkedCode = panel->filter()->add(0, link.data.get());
  linkedCode->op = 4;
  linkedCode->strValue = "C1";
  panel->filter()->search();
  EXPECT_EQ(panel->filter()->selected().size(), 0u);   // C1's species is "b"
  command(cmdClearFilter, code);
  EXPECT_EQ(panel->filter()->count(), 1);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"C2", "C3", "C4"}));
}

TEST_F(LinkedPanel, AGoneTableKeepsWhatWasReadAndIsWrittenBackOnRequest) {
  int owner = shownIndex("owner");
  ASSERT_GE(owner, 0);
  ASSERT_TRUE(deleteFile(csv));
  panel->redraw();
  EXPECT_EQ(cell(owner, 0), std::make_pair(std::string("Smith"), true));
  edit(owner, 0, "Brown");
  EXPECT_EQ(linkedChanges, 1);
  // the corner's "Update external data file" writes the linked table back, and flashes
  // done only once the file took it (a folder in its place first)
  panel->wantUpdateMenu = true;
  int dones = 0;
  onDoneSignal = [&](bool) { ++dones; };
  auto update = [&] {
    TmenuItem3* root = panel->tb->colList->root.get();
    root->clear();
    panel->doClick(root);
    bool offered = false;
    for (int i = 0; i < root->count(); ++i)
      if (root->getMi(i)->id == 1001) {
        offered = true;
        panel->doClick(root->getMi(i));
      }
    EXPECT_TRUE(offered);
  };
  ASSERT_TRUE(forceDirectories(csv));
  boxTexts().clear();
  update();
  EXPECT_EQ(dones, 0);
  ASSERT_TRUE(removeDir(csv));
  update();
  onDoneSignal = nullptr;
  EXPECT_EQ(dones, 1);
  std::string written;
  ASSERT_TRUE(readFileBytes(csv, written));
  EXPECT_NE(written.find("Brown"), std::string::npos);

  // a link made to a file that is not there shows no outside columns
  TdataLinkLite missing;
  missing.loadFromStr("file=" + data->file("gone.csv") + ",ext field=code,field=col_id");
  panel->setLink(&missing);
  EXPECT_EQ(shownIndex("owner"), -1);
}

TEST_F(Panel, ATableModelJoinsItsRowsByTheKeyColumnOfTheSameName) {
  panel->setname(dbase({"oak", "ash", "elm"}));
  std::string csv = data->file("notes.csv");
  writeFileAtomic(csv, "NAME,note\r\nelm,wet\r\noak,dry\r\n");
  TdataLinkLite link;
  link.setfname(csv);
  link.setInternal("NAME");
  link.setExternal("NAME");
  panel->setLink(&link);
  int note = shownIndex("note");
  ASSERT_GE(note, 0);
  EXPECT_EQ(cell(note, 0).first, "dry");
  EXPECT_EQ(cell(note, 1).first, panel->noDataStr);
  EXPECT_EQ(cell(note, 2).first, "wet");
  command(cmdSortDescending, note);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"elm", "oak", "ash"}));
  // by position: row n of the table is row n of the outside table
  link.setSerial(true);
  panel->setLink(&link);
  EXPECT_EQ(cell(note, 0).first, "wet");
  EXPECT_EQ(cell(note, 2).first, panel->noDataStr);
}


TEST(Summaries, StatisticsAndUniqueValues) {
  TStringList lines;
  columnStatistics({1, 2, 3, 4}, lines);
  EXPECT_EQ(lines.text(), "records=4\ntotal=10\nmin value=1\nmax value=4\nmean value=2.5\nstandard deviation=1.11803\n");
  // nothing to sum up: the count alone, no division by zero
  columnStatistics({}, lines);
  EXPECT_EQ(lines.text(), "records=0\n");
  columnStatistics({-2.5}, lines);
  EXPECT_EQ(lines.text(), "records=1\ntotal=-2.5\nmin value=-2.5\nmax value=-2.5\nmean value=-2.5\nstandard deviation=0\n");
  TStringList u;
  uniqueTexts({"b", "A", "a", ""}, u);
  EXPECT_EQ(u.text(), "A\nb\n");
  // case is disregarded for accented capitals too
  uniqueTexts({"\xC3\xA9" "c", "\xC3\x89" "C", "\xC3\x89" "b", "ad"}, u);
  EXPECT_EQ(u.text(), "ad\n\xC3\x89" "b\n\xC3\xA9" "c\n");
  uniqueTexts({"", ""}, u);
  EXPECT_EQ(u.count(), 0);
}

TEST_F(Panel, ObjectListsShowThePseudoColumnsInOrderBeforeTheAttributes) {
  objects();
  std::vector<intptr_t> tags;
  for (int i = 0; i < panel->visibleColumns()->count(); ++i) tags.push_back(panel->visibleColumns()->getitem(i)->tag);
  EXPECT_EQ(tags, (std::vector<intptr_t>{-3, -4, -2, -10, -8, -9, -5, -6, 0, 1}));
  EXPECT_EQ(grid()->rows, 4);
  // cells: the panel computes the pseudo-columns itself
  grid()->pendingcol = 6;   // area in square metres
  grid()->pendingrow = 1;
  panel->doNeedCol(grid());
  EXPECT_EQ(grid()->pendingValue, os->DoubleToStr(2, 110.0 * 110.0));
  grid()->pendingcol = 4;   // hectares
  panel->doNeedCol(grid());
  EXPECT_EQ(grid()->pendingValue, os->DoubleToStr(2, 1.21));
  grid()->pendingrow = 4;   // past the rows: "x"
  panel->doNeedCol(grid());
  EXPECT_EQ(grid()->pendingValue, "x");
  // the style name shows once its key says so
  getRecent().dataSettings().writestring("data options", "QV:stylename", "yes");
  panel->settable("");
  EXPECT_EQ(panel->visibleColumns()->getitem(3)->tag, -16);
}

TEST_F(Panel, DecimalPlacesOfHectaresAreThoseOfAcresToo) {
  objects();
  int ha = 4;
  ASSERT_EQ(panel->visibleColumns()->getitem(ha)->tag, -8);
  answer(80, [](TForm* f) {
    if (auto* d = dynamic_cast<TplacesCol*>(f)) d->placesBox->setIndex(4);
  }, TModalResult::mrOk);
  command(cmdDecimalPlaces, ha);
  EXPECT_EQ(list->HaDecPlaces, 4);
  grid()->pendingcol = ha + 1;   // acres
  grid()->pendingrow = 0;
  panel->doNeedCol(grid());
  EXPECT_EQ(grid()->pendingValue, os->DoubleToStr(4, 100.0 * 100.0 / 4046.86));
  // cancelling leaves the value
  answer(80, nullptr, TModalResult::mrCancel);
  command(cmdDecimalPlaces, ha);
  EXPECT_EQ(list->HaDecPlaces, 4);
}

TEST_F(Panel, UniqueValuesAndStatisticsGoToTheClipboard) {
  objects();
  command(cmdUniqueValues, shownIndex("species"));
  EXPECT_EQ(Application.clipboardText(), "A\nb\n");
  answer(80, nullptr, TModalResult::mrOk);
  command(cmdStatistics, shownIndex("stems"));
  EXPECT_EQ(Application.clipboardText(),
            "records=4\ntotal=10\nmin value=1\nmax value=4\nmean value=2.5\nstandard deviation=1.11803\n");
  // a column of empty texts
  for (int i = 0; i < list->count(); ++i) list->getItem(i)->setcol(1, "");
  answer(80, nullptr, TModalResult::mrOk);
  command(cmdStatistics, shownIndex("stems"));
  EXPECT_EQ(Application.clipboardText(), "records=0\n");
  // a text of blanks is not empty: its first word is no number, which counts as 0
  list->getItem(0)->setcol(1, " ");
  answer(80, nullptr, TModalResult::mrOk);
  command(cmdStatistics, shownIndex("stems"));
  EXPECT_EQ(Application.clipboardText(),
            "records=1\ntotal=0\nmin value=0\nmax value=0\nmean value=0\nstandard deviation=0\n");
}

TEST_F(Panel, SortingMarksTheHeaderAndTheCornerOffersClearFilters) {
  panel->setname(dbase({"oak", "ash", "elm", "yew"}));
  ASSERT_EQ(grid()->rows, 4);
  int name = shownIndex("NAME");
  ASSERT_GE(name, 0);
  command(cmdSortAscending, name);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"ash", "elm", "oak", "yew"}));
  EXPECT_TRUE(grid()->filtered());
  EXPECT_TRUE(grid()->col(name)->filtered);
  // re-showing the table (as after a column is shown or hidden) leaves the mark, so the
  // corner still offers to clear the sort
  panel->settable(panel->table());
  EXPECT_TRUE(grid()->filtered());
  TmenuItem3* root = panel->tb->colList->root.get();
  root->clear();
  panel->doClick(root);
  ASSERT_EQ(root->count(), 1);
  EXPECT_EQ(root->getMi(0)->id, cmdClearFilters);
  EXPECT_TRUE(root->getMi(0)->enabled);
  panel->doClick(root->getMi(0));
  EXPECT_FALSE(grid()->filtered());
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"oak", "ash", "elm", "yew"}));
}

TEST_F(Panel, DeletingARowInASortedViewKeepsEveryOtherRowOnItsRecord) {
  panel->setname(dbase({"oak", "ash", "elm", "yew"}));
  command(cmdSortDescending, shownIndex("NAME"));
  ASSERT_EQ(displayed(0), (std::vector<std::string>{"yew", "oak", "elm", "ash"}));
  command(cmdDeleteRow, 0, 1);   // oak
  EXPECT_EQ(grid()->rows, 3);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"yew", "elm", "ash"}));
  // the next edit lands on the record shown in that row
  grid()->pendingcol = shownIndex("NAME");
  grid()->pendingrow = 1;
  grid()->pendingValue = "wych elm";
  panel->doEdited(grid());
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"yew", "wych elm", "ash"}));
  // a filtered view: the deleted row leaves the selection
  panel->clearFilters();
  TdataFilterItem* f = panel->filter()->add(0);
  f->op = 5;
  f->strValue = "yew";
  panel->filter()->search();
  panel->tb->setRows(panel->data()->DisplayedRecords());
  ASSERT_EQ(displayed(0), (std::vector<std::string>{"ash", "wych elm"}));
  command(cmdDeleteRow, 0, 0);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"wych elm"}));
  EXPECT_EQ(panel->data()->records(), 2);
}

TEST_F(Panel, RowsInsertedIntoAFilteredViewJoinItsSelection) {
  panel->setname(dbase({"oak", "ash", "elm", "yew"}));
  TdataFilterItem* f = panel->filter()->add(0);
  f->op = 5;
  f->strValue = "yew";
  panel->filter()->search();
  panel->tb->setRows(panel->data()->DisplayedRecords());
  ASSERT_EQ(displayed(0), (std::vector<std::string>{"oak", "ash", "elm"}));
  // the grid counts the rows shown, not every record: no row below the selection reads "x"
  command(cmdInsertRow, 0, 1);
  EXPECT_EQ(panel->data()->records(), 5);
  EXPECT_EQ(grid()->rows, 4);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"oak", "", "ash", "elm"}));
  command(cmdInsertRowCopy, 0, 0);
  EXPECT_EQ(grid()->rows, 5);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"oak", "oak", "", "ash", "elm"}));
}

TEST_F(Panel, EditsThroughTheGridReachAnSqliteTable) {
  std::string file = data->file("stands.db");
  {
    TliteDB db;
    db.setfile(file);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE stands (name TEXT, area DOUBLE)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO stands VALUES ('north', 1.5), ('south', 2.25)"));
  }
  panel->setSqlite(file + "|stands");
  ASSERT_EQ(grid()->rows, 2);
  settle();
  grid()->wantDelay = false;
  grid()->redraw();
  Application.processMessages();
  TRect cell;
  ASSERT_TRUE(grid()->getCellRect(cell, 0, 1));
  TPoint p = at(grid(), (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  moveTo(p);
  Application.processMessages();
  click(p);
  Application.processMessages();
  ASSERT_TRUE(grid()->editBox->visible());
  grid()->editBox->selectAll();
  Application.simulateText("east");
  key(VK_RETURN);
  Application.processMessages();
  EXPECT_EQ(panel->data()->getitem(0, 1), "east");
  TliteDB db;
  db.setfile(file);
  EXPECT_EQ(db.getS("stands", "name", "ROWID = 2"), "east");
}

// A value typed into a cell that the table will not take is said, and the cell then shows
// what the table kept rather than what was typed. A decimal column is no exception: the grid
// must not turn the word into a number before the table can refuse it.
TEST_F(Panel, ARefusedEditIsSaidAndTheCellShowsWhatTheTableKept) {
  panel->setname(dbase({"oak", "ash"}));
  settle();
  for (const char* name : {"COUNT", "HEIGHT"}) {
    SCOPED_TRACE(name);
    const int column = shownIndex(name);
    ASSERT_GE(column, 0);
    const std::string kept = panel->data()->getitem(column, 1);
    ASSERT_FALSE(kept.empty());
    ASSERT_NO_FATAL_FAILURE(clickIntoCell(column, 1));
    grid()->editBox->selectAll();
    Application.simulateText("tall");
    boxTexts().clear();
    key(VK_RETURN);
    Application.processMessages();
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts()[0].find(std::string(name) + " row 2"), std::string::npos) << boxTexts()[0];
    EXPECT_EQ(panel->data()->getitem(column, 1), kept);
    const int shown = grid()->valueIndex(column, 1);
    ASSERT_GE(shown, 0);
    EXPECT_EQ((*grid()->values)[shown], kept);
  }
}

// A drawing file opened by name shows its own objects: nothing of the list the panel was
// given before, which its caller may change or free, is read any more.
TEST_F(Panel, AFileOpenedByNameShowsNothingOfTheListShownBefore) {
  objects(2);
  settle();
  const std::string f = data->file("stands.dra");
  {
    TgobArray other;
    other.addColumn("species", "", ftString);
    other.getItem(other.add(obPolygon, square(0, 0, 50)))->setcol(0, "rowan");
    TwriteDra w;
    ASSERT_TRUE(w.write(other, f));
  }
  panel->setname(f);
  settle();
  ASSERT_EQ(panel->tb->rows(), 1);
  list->getItem(0)->fcaption = "stale";
  list->getItem(0)->fid = "stale";
  bool rowan = false;
  for (int c = 0; c < panel->visibleColumns()->count(); ++c) {
    EXPECT_NE(cell(c, 0).first, "stale") << panel->visibleColumns()->getitem(c)->name;
    rowan = rowan || cell(c, 0).first == "rowan";
  }
  EXPECT_TRUE(rowan);
}

TEST_F(Panel, DateEditsStoreTheNormalisedDate) {
  panel->setname(dbase({"oak", "ash"}));
  int changes = 0;
  panel->onDataChanged = [&](TObject*) { ++changes; };
  int planted = shownIndex("PLANTED");
  ASSERT_GE(planted, 0);
  ASSERT_EQ(grid()->col(planted)->ftType, 9);
  grid()->pendingcol = planted;
  grid()->pendingrow = 0;
  grid()->pendingValue = "2001-02-03";
  panel->doEdited(grid());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(grid()->pendingValue, panel->data()->getitem(planted, 0));
  EXPECT_NE(grid()->pendingValue.find("2001"), std::string::npos);
  // a pseudo-column address on a file table is refused by the model
  int before = panel->data()->columns()->count();
  EXPECT_FALSE(panel->data()->DeleteColumn(-3));
  EXPECT_EQ(panel->data()->columns()->count(), before);
}

TEST_F(Panel, FilterDialogConditionsAndTheirValues) {
  panel->setname(dbase({"oak", "ash", "elm"}));
  TdataFilter* filter = panel->filter();
  {
    TfilterDlg d(filter, 0);
    TfilterItem* text = d.addFilter();
    text->layout();
    EXPECT_EQ(text->opBox->count(), 7);
    EXPECT_TRUE(text->opBox->visible());
    EXPECT_EQ(text->controlClass, "TeditPlus");
    int h1 = d.height();
    d.addFilter();
    TfilterItem* third = d.addFilter();
    int h3 = d.height();
    EXPECT_EQ(h3 - h1, 2 * os->gp(64));
    int thirdTop = third->top();
    // the middle row's "Clear filter"
    d.a[1]->clearBut->onClick(d.a[1]->clearBut.get());
    EXPECT_EQ(d.height(), h3 - os->gp(64));
    EXPECT_EQ(third->top(), thirdTop - os->gp(64));
    EXPECT_EQ(filter->count(), 2);
  }
  // the conditions stay in the filter when the dialog goes
  EXPECT_EQ(filter->count(), 2);
  filter->clearFilterOnly();
  {
    // the number is typed as a user of a '.' language types it, whatever this machine's language
    os->UKformatDecimals = true;
    TfilterDlg d(filter, 1);   // a decimal column
    TfilterItem* dec = d.addFilter();
    dec->layout();
    EXPECT_EQ(dec->opBox->count(), 6);
    auto* e = dynamic_cast<Tedit*>(dec->control.get());
    ASSERT_TRUE(e);
    e->settext("tall");
    dec->doClick(e);
    EXPECT_EQ(dec->f()->dValue, 0);
    e->settext("2.5");
    dec->doClick(e);
    EXPECT_DOUBLE_EQ(dec->f()->dValue, 2.5);
  }
  filter->clearFilterOnly();
  // filtering through the command: a condition for "ash" and OK
  answer(80, [](TForm* f) {
    auto* d = dynamic_cast<TfilterDlg*>(f);
    if (!d) return;
    TfilterItem* row = d->addFilter();
    row->f()->op = 4;
    row->f()->strValue = "ash";
  }, TModalResult::mrOk);
  command(cmdFilter, shownIndex("NAME"));
  EXPECT_TRUE(grid()->filtered());
  EXPECT_EQ(grid()->rows, 1);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"ash"}));
  // cancelling redraws and keeps the row set
  answer(80, nullptr, TModalResult::mrCancel);
  command(cmdFilter, shownIndex("NAME"));
  EXPECT_EQ(grid()->rows, 1);
}

TEST_F(Panel, BooleanAndDateConditionRows) {
  TgobArray g;
  g.addColumn("felled", "no", ftBoolean);
  g.addColumn("planted", "", ftDate);
  Tdata d;
  d.setg(&g);
  TdataFilter filter(&d);
  TfilterDlg dlg(&filter, 0);
  TfilterItem* b = dlg.addFilter();
  b->layout();
  EXPECT_FALSE(b->opBox->visible());
  EXPECT_EQ(b->opBox->count(), 0);
  EXPECT_EQ(b->controlClass, "TcheckBox");
  auto* box = dynamic_cast<TcheckBox*>(b->control.get());
  ASSERT_TRUE(box);
  box->setchecked(true);
  b->doClick(box);
  EXPECT_TRUE(b->f()->bValue);
  TfilterDlg dlg2(&filter, 1);
  TfilterItem* dt = dlg2.addFilter();
  auto* label = dynamic_cast<ThitLabel*>(dt->control.get());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->fcaption, "Always");
  // the pop-up starts at the condition's date, "Always" (0) included
  double startedAt = -1;
  answer(80, [&startedAt](TForm* f) {
    if (auto* p = dynamic_cast<Tpickdate2*>(f)) {
      startedAt = p->getDate();
      p->setDate(dateman->EncodeDateTime(2020, 5, 17, 0.0));
    }
  }, TModalResult::mrOk);
  if (!dateman) dateman = std::make_unique<TdateMan>();
  dt->doDateClick();
  EXPECT_EQ(label->fcaption, "2020-05-17");
  EXPECT_EQ(std::floor(startedAt), 0.0);
}

TEST_F(Panel, ColumnDialogsRefuseNamesInUseInAnyCase) {
  Tcolumns cols;
  cols.Add(ftString, "Species");
  TnameCol n(&cols);
  for (auto [name, ok] : std::vector<std::pair<std::string, bool>>{
           {"species", false}, {"SPECIES", false}, {"?", false}, {"", false}, {"stems", true}}) {
    n.edit->settext(name);
    EXPECT_EQ(n.validate(), ok) << name;
    EXPECT_EQ(n.okbut->isEnabled(), ok) << name;
  }
  TnewCol c(form.get(), &cols);
  c.fileType = 27;
  c.prepare();
  EXPECT_EQ(c.typeBox->count(), 3);
  c.fileType = 15;
  c.prepare();
  ASSERT_EQ(c.typeBox->count(), 5);
  EXPECT_FALSE(c.placesBox->fenabled);
  struct {
    int id;
    const char* deflt;
    bool places;
  } cases[] = {{6, "0", true}, {9, "2000-01-01", false}, {5, "no", false}, {3, "0", false}, {1, "", false}};
  for (auto& k : cases) {
    c.typeBox->setselid(k.id);
    c.doType();
    EXPECT_EQ(c.fttype, k.id);
    EXPECT_EQ(c.Default, k.deflt) << k.id;
    EXPECT_EQ(c.defEdit->gettext(), k.deflt);
    EXPECT_EQ(c.placesBox->fenabled, k.places);
  }
  EXPECT_EQ(c.placesBox->itemIndex(), 2);
  c.edit->settext("SPECIES");
  EXPECT_FALSE(c.validate());

  // decimal places past the list show its last entry; OK with no entry chosen keeps the value
  TplacesCol p;
  int32_t places = 12;
  answer(80, [](TForm*) {}, TModalResult::mrOk);
  ASSERT_TRUE(p.execute(TRect(0, 0, 10, 10), places));
  EXPECT_EQ(places, 8);
  answer(80, [](TForm* f) {
    if (auto* d = dynamic_cast<TplacesCol*>(f)) d->placesBox->setIndex(-1);
  }, TModalResult::mrOk);
  ASSERT_TRUE(p.execute(TRect(0, 0, 10, 10), places));
  EXPECT_EQ(places, 8);
}

TEST_F(Panel, AddingARenamedColumnThroughTheCommands) {
  objects();
  answer(80, [](TForm* f) {
    auto* d = dynamic_cast<TnewCol*>(f);
    if (!d) return;
    d->edit->settext("height");
    d->validate();
    d->typeBox->setselid(6);
    d->doType();
  }, TModalResult::mrOk);
  command(cmdAddColumn, shownIndex("stems"));
  ASSERT_GE(shownIndex("height"), 0);
  EXPECT_EQ(list->getColumns().count(), 3);
  answer(80, [](TForm* f) {
    if (auto* d = dynamic_cast<TnameCol*>(f)) {
      d->edit->settext("top height");
      d->validate();
    }
  }, TModalResult::mrOk);
  command(cmdRenameColumn, shownIndex("height"));
  EXPECT_GE(shownIndex("top height"), 0);
  command(cmdDeleteColumn, shownIndex("top height"));
  EXPECT_EQ(shownIndex("top height"), -1);
  EXPECT_EQ(list->getColumns().count(), 2);
}

// A cell's edit box left open in the last column while another column is deleted closes on the
// redraw that follows, with the column it was opened in: that column is now past the end of the
// shown columns, and the edit is written nowhere.
TEST_F(Panel, AnEditLeftOpenWhileAColumnIsDeletedWritesNowhere) {
  objects();
  const int stems = shownIndex("stems");
  ASSERT_EQ(stems, panel->visibleColumns()->count() - 1);
  clickIntoCell(stems, 0);
  grid()->editBox->selectAll();
  Application.simulateText("77");
  command(cmdDeleteColumn, shownIndex("species"));
  settle();
  grid()->redraw();
  Application.processMessages();
  EXPECT_EQ(shownIndex("species"), -1);
  EXPECT_EQ(list->getColumns().count(), 1);
  for (int r = 0; r < list->count(); ++r) EXPECT_EQ(list->getItem(r)->getcol(0), std::to_string(r + 1)) << r;
}

// The column dialogs answer the keys: Enter is OK (while OK may be chosen), Esc is Cancel.
TEST_F(Panel, ColumnDialogsAnswerEnterAndEsc) {
  objects();
  // once the dialog is open: f types into it, then the key goes to the control f focused
  auto pressIn = [](std::function<void(TForm*)> f, int vk) {
    answer(80, [f = std::move(f), vk](TForm* m) {
      f(m);
      later(20, [m, vk, life = m->lifeline()] {
        if (life->freed) return;
        key(vk);
        // a key the dialog did not take leaves it open: end it so the test goes on
        later(40, [m, life] {
          if (!life->freed && m->visible()) m->modalResult = TModalResult::mrAbort;
        });
      });
    }, TModalResult::mrNone);
  };
  auto name = [](const std::string& text) {
    return [text](TForm* f) {
      if (auto* d = dynamic_cast<TnameCol*>(f)) {
        d->edit->setFocus();
        d->edit->settext(text);
        d->validate();
      } else if (auto* c = dynamic_cast<TnewCol*>(f)) {
        c->edit->setFocus();
        c->edit->settext(text);
        c->validate();
      }
    };
  };
  pressIn(name("girth"), VK_RETURN);
  command(cmdAddColumn, shownIndex("stems"));
  EXPECT_GE(shownIndex("girth"), 0) << "Enter adds the column";
  pressIn(name("crown"), VK_ESCAPE);
  command(cmdAddColumn, shownIndex("stems"));
  EXPECT_EQ(shownIndex("crown"), -1) << "Esc adds none";
  pressIn(name("crown"), VK_RETURN);
  command(cmdAddColumn, -1);
  EXPECT_GE(shownIndex("crown"), 0) << "an added column goes at the end, whichever column asked";
  pressIn(name("stem girth"), VK_RETURN);
  command(cmdRenameColumn, shownIndex("girth"));
  EXPECT_GE(shownIndex("stem girth"), 0) << "Enter renames";
  pressIn(name("stems"), VK_RETURN);   // in use: OK is off, so Enter does nothing
  command(cmdRenameColumn, shownIndex("stem girth"));
  EXPECT_GE(shownIndex("stem girth"), 0) << "a refused name is not taken by Enter";
  pressIn(name("bole"), VK_ESCAPE);
  command(cmdRenameColumn, shownIndex("stem girth"));
  EXPECT_GE(shownIndex("stem girth"), 0) << "Esc keeps the name";
  EXPECT_EQ(shownIndex("bole"), -1);
  int ha = 4;
  ASSERT_EQ(panel->visibleColumns()->getitem(ha)->tag, -8);
  auto places = [](int index) {
    return [index](TForm* f) {
      if (auto* d = dynamic_cast<TplacesCol*>(f)) {
        d->placesBox->setFocus();
        d->placesBox->setIndex(index);
      }
    };
  };
  pressIn(places(5), VK_RETURN);
  command(cmdDecimalPlaces, ha);
  EXPECT_EQ(list->HaDecPlaces, 5) << "Enter takes the places";
  pressIn(places(1), VK_ESCAPE);
  command(cmdDecimalPlaces, ha);
  EXPECT_EQ(list->HaDecPlaces, 5) << "Esc keeps them";
  // the filter: a condition on "b" (a condition added stays in the filter even when cancelled)
  auto condition = [](TForm* f) {
    if (auto* d = dynamic_cast<TfilterDlg*>(f)) {
      TfilterItem* row = d->addFilter();
      auto* value = static_cast<TeditPlus*>(row->control.get());
      value->edit->setFocus();
      value->setText("b");
      row->f()->strValue = "b";
    }
  };
  pressIn(condition, VK_ESCAPE);
  command(cmdFilter, shownIndex("species"));
  EXPECT_FALSE(grid()->filtered()) << "Esc searches nothing";
  EXPECT_EQ(grid()->rows, 4);
  pressIn(condition, VK_RETURN);
  command(cmdFilter, shownIndex("species"));
  EXPECT_TRUE(grid()->filtered()) << "Enter searches";
  EXPECT_EQ(grid()->rows, 1);
  panel->clearFilters();
  // set all values: a constant for every row
  auto constant = [](const std::string& text) {
    return [text](TForm* f) {
      if (auto* p = dynamic_cast<TattEdit*>(f)) {
        setTerm(*p, 0, aeConstant, text);
        p->edit[0]->setFocus();
      }
    };
  };
  pressIn(constant("larch"), VK_RETURN);
  command(cmdSetAll, shownIndex("species"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->getItem(i)->getcol(0), "larch") << "Enter sets row " << i;
  pressIn(constant("pine"), VK_ESCAPE);
  command(cmdSetAll, shownIndex("species"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->getItem(i)->getcol(0), "larch") << "Esc keeps row " << i;
}

TEST_F(Panel, RendersOverASampleObjectList) {
  objects(12);
  grid()->wantDelay = false;
  grid()->redraw();
  Application.processMessages();
  // hover a row to show the mark
  TRect cell;
  ASSERT_TRUE(grid()->getCellRect(cell, 3, 2));
  moveTo(at(grid(), cell.left + 5, cell.top + 5));
  Application.processMessages();
  panel->repaint();
  TDIBSection shot = Application.grab(panel.get());
  ASSERT_FALSE(shot.empty());
  std::filesystem::create_directories("gallery");
  ASSERT_TRUE(shot.saveImage("gallery/attribute_table.png"));
  // pseudo-column headers are pale green, read-only ones pale grey
  TPoint o = panel->clientToScreen(TPoint{0, 0});
  auto headerPixel = [&](int col) {
    TPoint h = panel->tb->colList->clientToScreen(TPoint{grid()->col(col)->box.right - 3, 2});
    return shot.pixel(h.x - o.x, h.y - o.y);
  };
  EXPECT_EQ(headerPixel(0), Tos::FadeColour(clBlack, clWhite, 97));
  EXPECT_EQ(headerPixel(1), Tos::FadeColour(RGB(0, 255, 0), clWhite, 95));
}

TEST_F(Panel, TheRowMenuAndTheCornerMenuOpenUnderThePointer) {
  panel->setname(dbase({"oak", "ash", "elm"}));
  settle();
  TrowList* rows = panel->tb->rowList.get();
  ASSERT_TRUE(rows->withEditing);
  int rowHt = grid()->rowHt;
  TPoint p = at(rows, 10, rowHt + rowHt / 2);   // the second row's number
  // the second entry of the second row's menu: "Move row down"
  std::function<void()> choose = [&] {
    if (rows->menu->openWindows().empty()) return later(20, choose);
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_RETURN);
  };
  later(80, choose);
  click(p);
  Application.processMessages();
  ASSERT_FALSE(rows->lastMenu.empty());
  EXPECT_EQ(rows->lastMenu[1].second, cmdRowDown);
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"oak", "elm", "ash"}));
  // a second release within 200 ms of the menu opens none (a menu that did open is closed)
  rows->lastMenu.clear();
  bool closed = false;
  later(150, [rows, &closed] {
    if (!rows->menu->openWindows().empty()) key(VK_ESCAPE);
    closed = true;
  });
  click(p);
  Application.processMessages();
  EXPECT_TRUE(rows->lastMenu.empty());
  waitFor([&] { return closed; });
  // the corner's arrow opens the corner menu
  panel->tb->colList->repaint();
  TRect r = panel->tb->colList->menuRect;
  ASSERT_FALSE(r.isEmpty());
  moveTo(at(panel->tb->colList.get(), r.left + 2, r.top + 4));
  Application.processMessages();
  ASSERT_TRUE(panel->tb->colList->qm);
  TmenuItem3* root = panel->tb->colList->root.get();
  ASSERT_EQ(root->count(), 1);
  EXPECT_EQ(root->getMi(0)->id, cmdClearFilters);
  EXPECT_FALSE(root->getMi(0)->enabled);
  panel->tb->colList->closeMenu();
}

TEST_F(Panel, SetAllValuesWritesEveryDisplayedRow) {
  panel->setname(dbase({"oak", "ash", "elm"}));
  TdataFilterItem* f = panel->filter()->add(0);
  f->op = 5;
  f->strValue = "ash";
  panel->filter()->search();
  panel->tb->setRows(panel->data()->DisplayedRecords());
  answer(80, [this](TForm* m) {
    if (auto* p = dynamic_cast<TattEdit*>(m)) {
      EXPECT_EQ(p->rowCount(), 6);
      // just inside the header's box
      EXPECT_EQ(p->left(), grid()->pendingBox.left - 1);
      EXPECT_EQ(p->top(), grid()->pendingBox.bottom - 1);
      setTerm(*p, 0, aeConstant, "pine");
      setTerm(*p, 1, aeSerial, "10");
    }
  }, TModalResult::mrOk);
  command(cmdSetAll, shownIndex("NAME"));
  panel->clearFilters();
  // the serial number counts the displayed rows, not the records
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"pine10", "ash", "pine11"}));
}

TEST_F(Panel, SetAllValuesOfObjectsCountsByListOrDisplayPosition) {
  objects(4);
  answer(80, [](TForm* m) {
    if (auto* p = dynamic_cast<TattEdit*>(m)) setTerm(*p, 0, aeSerial, "1");
  }, TModalResult::mrOk);
  command(cmdSetAll, shownIndex("species"));
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  TdataFilterItem* f = panel->filter()->add(0);
  f->op = 5;
  f->strValue = "2";
  panel->filter()->search();
  panel->tb->setRows(panel->data()->DisplayedRecords());
  answer(80, [](TForm* m) {
    if (auto* p = dynamic_cast<TattEdit*>(m)) setTerm(*p, 0, aeSerial, "0");
  }, TModalResult::mrOk);
  command(cmdSetAll, shownIndex("species"));
  EXPECT_EQ(list->getItem(0)->getcol(0), "0");
  EXPECT_EQ(list->getItem(1)->getcol(0), "2");
  EXPECT_EQ(list->getItem(3)->getcol(0), "2");
}

TEST_F(Panel, AttributeCalculatorTermsAndOperators) {
  objects(2);
  list->addColumn("height", "", 6, 2);
  list->getItem(0)->setcol(1, "2");
  list->getItem(1)->setcol(1, "7");
  {
    TattEdit e(list.get(), &list->getColumns(), 0, nullptr);
    EXPECT_FALSE(e.okbut->isEnabled());
    setTerm(e, 0, -10, "");
    setTerm(e, 1, aeConstant, "/");
    setTerm(e, 2, aeSerial, "1");
    EXPECT_TRUE(e.okbut->isEnabled());
    e.apply(*list);
    EXPECT_EQ(list->getItem(0)->getcol(0), "compartment 1/1");
    EXPECT_EQ(list->getItem(1)->getcol(0), "compartment 2/2");
  }
  {
    TattEdit e(list.get(), &list->getColumns(), 2, nullptr);
    EXPECT_EQ(e.rowCount(), 3);
    EXPECT_EQ(e.decplaces, 2);
    setTerm(e, 0, 1, "");
    e.combos[1]->setselid(aeMultiply);
    e.choose(1);
    setTerm(e, 2, aeConstant, "1.5");
    e.apply(*list);
    EXPECT_EQ(list->getItem(0)->getcol(2), "3.00");
    EXPECT_EQ(list->getItem(1)->getcol(2), "10.50");
    // stored values keep '.' decimals under a locale that writes ','
    os->decimalseparator = ',';
    os->thousandseparator = '.';
    e.apply(*list);
    os->decimalseparator = '.';
    os->thousandseparator = ',';
    EXPECT_EQ(list->getItem(0)->getcol(2), "3.00");
  }
  struct {
    const char* a;
    int op;
    int32_t second;
    const char* b;
    const char* want;
  } cases[] = {
      {"7", aeDivide, aeConstant, "2", "4"},    // halves go to the even neighbour
      {"5", aeDivide, aeConstant, "2", "2"},
      {"9", aeDivide, aeConstant, "0", "0"},
      {"9", aeAdd, aeConstant, "0", "9"},
      {"9", aeSubtract, aeConstant, "11", "-2"},
      {"abc", aeAdd, aeNone, "", "abc"},         // no second term: the first term's text
      {"0.0", aeAdd, aeConstant, "x", "0"},
      {"abc", aeAdd, aeConstant, "2", "abc"},
  };
  for (auto& k : cases) {
    TattEdit e(list.get(), &list->getColumns(), 1, nullptr);
    setTerm(e, 0, aeConstant, k.a);
    e.combos[1]->setselid(k.op);
    e.choose(1);
    setTerm(e, 2, k.second, k.b);
    e.apply(*list->getItem(0), 0);
    EXPECT_EQ(list->getItem(0)->getcol(1), k.want) << k.a << " " << k.op << " " << k.b;
  }
  {
    // the row labels are painted in the form's own font, not in the title's
    TattEdit e(list.get(), &list->getColumns(), 0, nullptr);
    TDIBSection bm(e.width(), e.height());
    TCanvas& c = bm.canvas();
    e.paint(c);
    EXPECT_EQ(c.font.styles, 0);
    EXPECT_EQ(c.font.color, clBlack);
    EXPECT_EQ(c.font.name, os->fontname());
    // the serial number's box starts past its "starting from" label as the font sets it
    setTerm(e, 0, aeSerial, "");
    EXPECT_EQ(e.w2, c.textWidth(os->wd("data", "starting from")));
    EXPECT_EQ(e.edit[0]->left(), e.combos[0]->left() + e.combos[0]->width() + os->gp(10) + e.w2);
  }
  struct {
    int32_t code;
    int32_t type;
    int32_t places;
    int rows;
  } kinds[] = {{-8, 6, list->areaDecPlaces, 3}, {-6, 6, list->linearDecPlaces, 3}, {-2, 3, 0, 3}, {-10, 1, 0, 6}, {-30, 1, 0, 6}};
  for (auto& k : kinds) {
    TattEdit e(list.get(), &list->getColumns(), k.code, nullptr);
    EXPECT_EQ(e.ftType, k.type) << k.code;
    EXPECT_EQ(e.decplaces, k.places) << k.code;
    EXPECT_EQ(e.rowCount(), k.rows) << k.code;
  }
}

TEST_F(Panel, AttributeCalculatorOverATableModel) {
  panel->setname(dbase({"oak", "ash"}));
  Tdata& d = *panel->data();
  TattEdit e(nullptr, d.columns(), 0, nullptr);
  setTerm(e, 0, 0, "");
  setTerm(e, 1, aeConstant, "-");
  setTerm(e, 2, 2, "");
  setTerm(e, 3, aeSerial, "5");
  for (int r = 0; r < d.records(); ++r) e.apply(d, r, r);
  EXPECT_EQ(d.getRawItem(0, 0), "oak-05");
  EXPECT_EQ(d.getRawItem(0, 1), "ash-16");
  // a numeric column of a table that shows no objects takes term 1 alone
  TattEdit n(nullptr, d.columns(), 2, nullptr);
  EXPECT_EQ(n.rowCount(), 3);
  setTerm(n, 0, aeSerial, "5");
  setTerm(n, 2, aeConstant, "3");
  for (int r = 0; r < d.records(); ++r) n.apply(d, r, r);
  EXPECT_EQ(d.getRawItem(2, 0), "5");
  EXPECT_EQ(d.getRawItem(2, 1), "6");
  // a numeric column of a table of objects: the terms are the object's, and a serial number
  // counts from the object's own index, not the displayed row
  objects(2);
  Tdata& od = *panel->data();
  TattEdit s(list.get(), &list->getColumns(), 1, nullptr);
  setTerm(s, 0, aeSerial, "10");
  setTerm(s, 2, aeConstant, "2");
  s.apply(od, 0, 1);
  EXPECT_EQ(list->getItem(1)->getcol(1), "13");
  EXPECT_EQ(list->getItem(0)->getcol(1), "1");
  // a raw row the list does not have fails while the terms are built: logged, nothing written
  s.apply(od, 0, 5);
  EXPECT_EQ(list->getItem(1)->getcol(1), "13");
}

TEST_F(Panel, PickListsOnceAManagerExists) {
  pickListMan = std::make_unique<TpickListMan>();
  panel->setname(dbase({"oak", "ash", "oak", ""}));
  int name = shownIndex("NAME");
  TgridCol* gc = grid()->col(name);
  bool offered = false;
  for (int i = 0; i < gc->menuCount(); ++i) offered = offered || gc->menuCodeAt(i) == cmdPickList;
  EXPECT_TRUE(offered);
  panel->tb->colList->buildColumnMenu(name);
  TmenuItem3* pick = nullptr;
  for (int i = 0; i < panel->tb->colList->root->count(); ++i)
    if (panel->tb->colList->root->getMi(i)->caption == os->wd("data", "Pick list")) pick = panel->tb->colList->root->getMi(i);
  ASSERT_TRUE(pick);
  ASSERT_EQ(pick->count(), 3);
  EXPECT_FALSE(pick->getMi(0)->enabled);   // nothing to clear yet
  EXPECT_TRUE(pick->getMi(2)->enabled);
  // a new list from the column's values
  answer(120, nullptr, TModalResult::mrOk);
  command(cmdNewPickList, name);
  ASSERT_EQ(pickListMan->count(), 1);
  TStringList* list = pickListMan->getitem(0);
  EXPECT_EQ(list->text(), "ash\noak\n");
  EXPECT_EQ(panel->visibleColumns()->getitem(name)->pickListName, "New");
  // the hovered cell offers the list and a choice edits the cell
  grid()->wantDelay = false;
  gc = grid()->col(name);
  ASSERT_EQ(gc->pickList, list);
  grid()->redraw();
  Application.processMessages();
  TRect cell;
  ASSERT_TRUE(grid()->getCellRect(cell, name, 3));
  moveTo(at(grid(), cell.left + 4, cell.top + 4));
  Application.processMessages();
  ASSERT_FALSE(grid()->arrowBox.isEmpty());
  moveTo(at(grid(), grid()->arrowBox.left + 4, grid()->arrowBox.top + 4));
  Application.processMessages();
  ASSERT_TRUE(grid()->ql);
  // the second string of the drop-down, chosen with the pointer
  click(at(grid()->ql.get(), 10, grid()->ql->itemheight + grid()->ql->itemheight / 2));
  Application.processMessages();
  EXPECT_EQ(panel->data()->getitem(0, 3), "oak");
  // clearing drops the list from the column
  command(cmdClearPickList, name);
  EXPECT_EQ(panel->visibleColumns()->getitem(name)->pickList, nullptr);
  pickListMan.reset();
}

TEST_F(TableTest, SaveAsCsvQuotesWhatNeedsIt) {
  Tcolumns cols;
  cols.Add(ftString, "name");
  cols.Add(ftString, "note");
  TQVstrTable t(form.get());
  t.setBounds(0, 0, 400, 300);
  t.setCols(&cols);
  TStringList a, b;
  a.add("oak");
  a.add("tall, old");
  b.add("say \"hi\"");
  b.add("");
  t.setRow(0, a);
  t.setRow(1, b);
  std::string f = data->file("t.csv");
  ASSERT_TRUE(t.SaveAsCSV(f));
  std::string bytes;
  readFileBytes(f, bytes);
  EXPECT_EQ(bytes, "name,note\r\noak,\"tall, old\"\r\n\"say \"\"hi\"\"\",\r\n");
  ASSERT_NE(t.getRow(1), nullptr);
  EXPECT_EQ((*t.getRow(1))[0], "say \"hi\"");
  // refreshing the rows drops the cache and takes the count the grid asks for
  t.g->pendingrow = 1;
  t.doRefreshRows();
  EXPECT_EQ(t.rows(), 1);
  EXPECT_EQ(t.getRow(0), nullptr);

  // a line of one empty value is two double quotes
  Tcolumns one;
  one.Add(ftString, "only");
  TQVstrTable single(form.get());
  single.setCols(&one);
  TStringList empty;
  empty.add("");
  single.setRow(0, empty);
  ASSERT_TRUE(single.SaveAsCSV(f));
  readFileBytes(f, bytes);
  EXPECT_EQ(bytes, "only\r\n\"\"\r\n");
}

TEST_F(Panel, ClickingTheNewRowLineAppendsARowAndEditsIt) {
  panel->setname(dbase({"oak", "ash"}));
  settle();
  ASSERT_TRUE(grid()->withNewRow);
  TRect cell;
  ASSERT_TRUE(grid()->getCellRect(cell, 0, 2));
  TPoint p = at(grid(), cell.left + 6, cell.top + 6);
  moveTo(p);
  Application.processMessages();
  click(p);
  Application.processMessages();
  EXPECT_EQ(panel->data()->records(), 3);
  EXPECT_EQ(grid()->rows, 3);
  ASSERT_TRUE(grid()->editBox->visible());
  EXPECT_EQ(grid()->editBox->gettext(), "");
  Application.simulateText("yew");
  key(VK_RETURN);
  Application.processMessages();
  EXPECT_EQ(displayed(0), (std::vector<std::string>{"oak", "ash", "yew"}));
}

TEST_F(Panel, HiddenColumnsAndWidthsAreKeptForTheNextPanel) {
  objects();
  int id = -1;
  for (int i = 0; i < panel->allColumns->count(); ++i)
    if (panel->allColumns->getitem(i)->tag == -4) id = i;
  ASSERT_GE(id, 0);
  panel->toggleColumn(id);
  for (int i = 0; i < panel->visibleColumns()->count(); ++i) EXPECT_NE(panel->visibleColumns()->getitem(i)->tag, -4);
  std::string f = dbase({"oak"});
  panel->setname(f);
  int name = shownIndex("NAME");
  grid()->colwidths[static_cast<size_t>(name)] = 180;
  command(cmdColumnWidth, name);
  panel.reset();
  panel = std::make_unique<TdataTable>(form.get());
  panel->setBounds(0, 0, 880, 560);
  panel->setg(list.get());
  for (int i = 0; i < panel->visibleColumns()->count(); ++i) EXPECT_NE(panel->visibleColumns()->getitem(i)->tag, -4);
  panel->setname(f);
  EXPECT_EQ(grid()->colwidths[static_cast<size_t>(shownIndex("NAME"))], os->gp(os->shrinkPixels(180)));
  // the chooser shows every column, checked when shown, and a click toggles it back
  panel->setg(list.get());
  answer(80, [&](TForm* m) {
    auto* p = dynamic_cast<TPopList2*>(m);
    if (!p) return;
    EXPECT_EQ(p->listBox()->count(), panel->allColumns->count());
    EXPECT_FALSE(p->listBox()->selected(id));
    p->listBox()->setItemIndex(id);
    p->onCheckListClick(p);
  }, TModalResult::mrOk);
  panel->chooseColumns();
  bool shown = false;
  for (int i = 0; i < panel->visibleColumns()->count(); ++i) shown = shown || panel->visibleColumns()->getitem(i)->tag == -4;
  EXPECT_TRUE(shown);
}

namespace {
// A dBase table made by GDAL: every kind of field, with a null in each, and names GDAL cut.
const char* const gdalTableScript = R"(import sys
from osgeo import ogr
ogr.UseExceptions()
ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(sys.argv[1])
l = ds.CreateLayer('trees', geom_type=ogr.wkbNone)
def field(name, kind, width=0, precision=0, sub=ogr.OFSTNone):
    d = ogr.FieldDefn(name, kind); d.SetWidth(width); d.SetPrecision(precision); d.SetSubType(sub); l.CreateField(d)
field('NAME', ogr.OFTString, 12); field('HEIGHT', ogr.OFTReal, 12, 3); field('STEMS', ogr.OFTInteger, 6)
field('PLANTED', ogr.OFTDate); field('FELLED', ogr.OFTInteger, 1, 0, ogr.OFSTBoolean)
for values in [('oak, old', 12.125, 40, '2016/03/05', 1), (None, None, None, None, None), ('ash', -0.5, 0, '1850/06/01', 0)]:
    f = ogr.Feature(l.GetLayerDefn())
    for i, v in enumerate(values):
        if v is not None: f.SetField(i, v)
    l.CreateFeature(f)
)";
}  // namespace

// "Save as" of the corner menu, chosen with the pointer, writes every row of a dBase table
// to a dBase table and to a CSV file as GDAL reads the table itself; nulls stay null.
TEST_F(Panel, SaveAsFromTheCornerMenuWritesEveryRow) {
  if (!haveGdal()) GTEST_SKIP() << "python3-gdal is not installed: GDAL interoperability not checked";
  const std::string source = data->file("trees.dbf");
  pythonLines(gdalTableScript, {source});
  ASSERT_TRUE(fileExists(source));
  const std::vector<std::string> gdalSource = gdalTable(source, true, false);
  ASSERT_EQ(gdalSource.size(), 4u);
  panel->wantUpdateMenu = true;
  panel->setname(source);
  settle();
  ASSERT_EQ(panel->data()->records(), 3);
  // a null decimal shows empty, not as 0
  EXPECT_EQ(cell(shownIndex("HEIGHT"), 1).first, "");

  auto saveAs = [&](const std::string& target) {
    std::string asked;
    onFileDialog = [&](const TfileDialogRequest&) {
      asked = target;
      return std::vector<std::string>{target};
    };
    Tquickmenuitem* entry = saveAsEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mi->caption, "Save as");
    click(at(entry, 10, entry->height() / 2));
    waitFor([&] { return !asked.empty() && fileExists(target); }, 2000);
    onFileDialog = nullptr;
    waitFor([&] { return panel->tb->colList->qm == nullptr; });
  };
  boxTexts().clear();
  const std::string dbfCopy = data->file("copy.dbf");
  saveAs(dbfCopy);
  EXPECT_EQ(gdalTable(dbfCopy, true, false), gdalSource);
  const std::string csvCopy = data->file("copy.csv");
  saveAs(csvCopy);
  const std::vector<std::vector<std::string>> csvRows = pythonCsvRecords(csvCopy);
  ASSERT_GE(csvRows.size(), 4u);
  EXPECT_EQ(csvRows[0], (std::vector<std::string>{"NAME", "HEIGHT", "STEMS", "PLANTED", "FELLED"}));
  EXPECT_EQ(csvRows[1], (std::vector<std::string>{"oak, old", "12.125", "40", "2016 March 05", "1"}));
  EXPECT_EQ(csvRows[2], (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_EQ(csvRows[3], (std::vector<std::string>{"ash", "-0.500", "0", "1850 June 01", "0"}));
  EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// A workbook sheet whose part is missing: the failure reaches the caller, and the panel no
// longer shows the columns of the sheet before it, which went with the failed load (the row
// count stands until a sheet loads; every cell of the gone table reads empty).
TEST_F(Panel, ASheetThatCannotBeReadEmptiesTheTableBeforeItsFailureGoesOn) {
  const std::string parts = data->file("wb/");
  ASSERT_TRUE(forceDirectories(parts));
  writeFileAtomic(parts + "workbook.xml",
                  "<workbook><sheets><sheet name=\"Plots\"/><sheet name=\"Lost\"/></sheets></workbook>");
  writeFileAtomic(parts + "sheet1.xml",
                  "<worksheet><sheetData><row><c t=\"str\"><v>name</v></c><c t=\"str\"><v>area</v></c></row>"
                  "<row><c t=\"str\"><v>oak</v></c><c><v>2.5</v></c></row></sheetData></worksheet>");
  const std::string book = data->file("plots.xlsx");
  ASSERT_TRUE(zipFileList({{parts + "workbook.xml", "xl/workbook.xml"}, {parts + "sheet1.xml", "xl/worksheets/sheet1.xml"}},
                          book));
  panel->setname(book + "|Plots");
  settle();
  ASSERT_EQ(panel->visibleColumns()->count(), 2);
  EXPECT_EQ(panel->tb->rows(), 1);
  EXPECT_EQ(cell(0, 0).first, "oak");

  EXPECT_THROW(panel->settable("Lost"), std::exception);
  EXPECT_EQ(panel->table(), "Lost");
  EXPECT_EQ(panel->visibleColumns()->count(), 0);
  settle();
  panel->repaint();

  panel->settable("Plots");
  settle();
  EXPECT_EQ(panel->visibleColumns()->count(), 2);
  EXPECT_EQ(cell(1, 0).first, "2.5");
}

// "Save as" that cannot write its file is said, not passed over as done.
TEST_F(Panel, ASaveAsThatFailsIsReported) {
  objects(2);
  panel->wantUpdateMenu = true;
  panel->setg(list.get());
  settle();
  // a folder stands where the drawing file would go
  const std::string target = data->file("copy.dra");
  ASSERT_TRUE(forceDirectories(target));
  bool asked = false;
  onFileDialog = [&](const TfileDialogRequest&) {
    asked = true;
    return std::vector<std::string>{target};
  };
  Tquickmenuitem* entry = saveAsEntry();
  ASSERT_TRUE(entry);
  boxTexts().clear();
  click(at(entry, 10, entry->height() / 2));
  waitFor([&] { return asked && !boxTexts().empty(); }, 2000);
  onFileDialog = nullptr;
  EXPECT_TRUE(asked);
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_NE(boxTexts()[0].find(target), std::string::npos) << boxTexts()[0];
  EXPECT_FALSE(fileExists(target));
}

// "Update original file" flashes done only when the file took the edits.
TEST_F(Panel, UpdatingTheOriginalFileFlashesDoneOnlyWhenItWasWritten) {
  const std::string f = data->file("back.csv");
  ASSERT_TRUE(writeFileAtomic(f, "name\r\noak\r\n"));
  panel->wantUpdateMenu = true;
  panel->setname(f);
  settle();
  ASSERT_EQ(panel->data()->records(), 1);
  panel->data()->setitem(0, 0, "ash");
  int dones = 0;
  onDoneSignal = [&](bool) { ++dones; };
  auto update = [&] {
    Tquickmenuitem* entry = cornerEntry(cmdUpdateOriginal);
    ASSERT_TRUE(entry);
    click(at(entry, 10, entry->height() / 2));
    waitFor([&] { return panel->tb->colList->qm == nullptr; }, 2000);
    settle();
  };
  // a folder stands where the file was: the write-back cannot go through
  ASSERT_TRUE(deleteFile(f));
  ASSERT_TRUE(forceDirectories(f));
  boxTexts().clear();
  update();
  EXPECT_EQ(dones, 0);
  ASSERT_TRUE(removeDir(f));
  update();
  onDoneSignal = nullptr;
  EXPECT_EQ(dones, 1);
  std::string back;
  ASSERT_TRUE(readFileBytes(f, back));
  EXPECT_NE(back.find("ash"), std::string::npos) << back;
}

// A decimal column of an object list with no value in a row shows empty, not 0, and an edit
// opened on it and closed with Enter stores no value.
TEST_F(Panel, ANullDecimalShowsEmptyAndStaysEmptyThroughAnEdit) {
  objects(2);
  list->addColumn("height", "", ftFloat, 3);
  list->getItem(0)->setcol(2, "12.5");
  panel->setg(list.get());
  settle();
  const int h = shownIndex("height");
  ASSERT_GE(h, 0);
  std::string shown = cell(h, 0).first;
  std::replace(shown.begin(), shown.end(), ',', '.');   // the user's decimal separator
  EXPECT_EQ(shown, "12.500");
  EXPECT_EQ(cell(h, 1).first, "");
  ASSERT_NO_FATAL_FAILURE(clickIntoCell(h, 1));
  EXPECT_EQ(grid()->editBox->gettext(), "");
  key(VK_RETURN);
  Application.processMessages();
  EXPECT_EQ(list->getItem(1)->fdataList[2], "");
  EXPECT_EQ(cell(h, 1).first, "");
}

// The grid's own bars scroll it: the vertical one by rows from the top, the horizontal one by
// columns from the left. Leaving the grid forgets the hovered cell; leaving the header strip
// while its menu is open closes the menu unless the pointer went into the menu. (No pointer
// really leaves under the offscreen platform: the controls' leave handlers are called as the
// window system would call them.)
TEST_F(Panel, TheBarsScrollTheGridAndLeavingForgetsTheHoverAndTheMenu) {
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) names.push_back("tree" + std::to_string(i));
  panel->setname(dbase(names));
  panel->setBounds(0, 0, 300, 400);
  settle();
  TQVgrid* g = grid();
  ASSERT_TRUE(g->vscroll->isEnabled());
  EXPECT_EQ(g->toprow, 0);
  // the reversed bar's lower arrow moves one step down the rows; the lower track a page
  const int h = g->vscroll->height();
  click(at(g->vscroll.get(), 5, h - 3));
  Application.processMessages();
  const int afterStep = g->toprow;
  EXPECT_GT(afterStep, 0);
  EXPECT_EQ(afterStep, g->vscroll->getPosi());
  click(at(g->vscroll.get(), 5, h - g->vscroll->sliderwidth - 3));
  Application.processMessages();
  EXPECT_GT(g->toprow, afterStep);
  EXPECT_LE(g->toprow, 80 - static_cast<int>(g->vscroll->pageSize));
  // the horizontal bar, once the columns do not fit
  if (g->hscroll->isEnabled()) {
    click(at(g->hscroll.get(), g->hscroll->width() - 3, 5));
    Application.processMessages();
    EXPECT_EQ(g->leftcol, 1);
  }

  // hover a cell, then leave the grid
  g->redraw();
  Application.processMessages();
  TRect cell;
  ASSERT_TRUE(g->getCellRect(cell, 0, g->toprow + 1));
  moveTo(at(g, cell.left + 4, cell.top + 4));
  Application.processMessages();
  EXPECT_EQ(g->rowOver(), g->toprow + 1);
  EXPECT_FALSE(g->overBox.isEmpty());
  Application.setCursorPos(at(panel->tb->colList.get(), 2, 2));
  ASSERT_TRUE(g->onMouseLeave);
  g->onMouseLeave(g);
  EXPECT_EQ(g->colOver(), -1);
  EXPECT_EQ(g->rowOver(), -1);
  EXPECT_TRUE(g->overBox.isEmpty());

  // the corner menu stays while the pointer is on it and closes when it leaves for the grid
  TcolList* strip = panel->tb->colList.get();
  strip->repaint();
  TRect r = strip->menuRect;
  ASSERT_FALSE(r.isEmpty());
  moveTo(at(strip, r.left + 2, r.top + 4));
  Application.processMessages();
  ASSERT_TRUE(strip->qm);
  ASSERT_TRUE(strip->onMouseLeave);
  Application.setCursorPos(at(strip->qm.get(), 5, 5));
  strip->onMouseLeave(strip);
  ASSERT_TRUE(strip->qm);
  EXPECT_TRUE(strip->qm->visible());
  Application.setCursorPos(at(g, 50, 100));
  strip->onMouseLeave(strip);
  EXPECT_TRUE(!strip->qm || !strip->qm->visible());
}

// The panel's own file entry points: the menu of a loaded table, the recent files of its kind,
// the group of its column settings, and its rows read again from the file.
TEST_F(Panel, MenuRecentFilesGroupAndRowsReadAgain) {
  const std::string f = dbase({"oak", "ash", "elm"});
  panel->setname(f);
  settle();
  auto entries = [&] {
    TStringList& m = panel->menuItems();
    std::vector<std::pair<std::string, int>> v;
    for (int i = 0; i < m.count(); ++i) v.emplace_back(m[i], Tos::ListID(m, i));
    return v;
  };
  using Entries = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(entries(), (Entries{{"Load data table", 40}, {"Save as", 26}}));
  TdataFilterItem* only = panel->filter()->add(0);
  only->op = 5;
  only->strValue = "ash";
  panel->filter()->search();
  EXPECT_EQ(entries(), (Entries{{"Load data table", 40}, {"Clear filters", 21}, {"Save selection as", 26}}));
  panel->clearFilters();

  // files saved from a dBase table are listed with the dBase files
  getRecent().add("data_dbf", data->file("saved.dbf"));
  EXPECT_GE(panel->recentSavedTo().indexOf(data->file("saved.dbf")), 0);
  getRecent().add("database", data->file("project.db"));
  EXPECT_GE(panel->recentDatabases().indexOf(data->file("project.db")), 0);

  // "live" is kept as the data options group
  panel->setGroup("live");
  EXPECT_EQ(panel->group(), "data options");
  panel->setGroup("woodland");
  EXPECT_EQ(panel->group(), "woodland");

  // a row added to the file by another writer shows once the rows are read again
  {
    Tdbf t;
    t.setfname(f);
    int32_t r = t.addrow();
    t.setStringValue(0, r, "yew");
  }
  EXPECT_EQ(panel->data()->records(), 3);
  panel->refreshRows();
  waitFor([&] { return panel->data()->records() == 4; });
  EXPECT_EQ(panel->data()->records(), 4);
  EXPECT_EQ(panel->data()->getitem(0, 3), "yew");
  EXPECT_EQ(panel->filename(), f);
  // entering again recomputes the scroll range: four rows fit, so the grid starts at the top
  grid()->toprow = 3;
  panel->reenter();
  EXPECT_EQ(grid()->toprow, 0);
  EXPECT_FALSE(grid()->vscroll->isEnabled());

  // an empty table offers loading alone
  TdbfMake make;
  make.add("NAME", 'C', 12, 0);
  const std::string empty = data->file("empty.dbf");
  ASSERT_TRUE(make.save(empty));
  panel->setname(empty);
  settle();
  EXPECT_EQ(entries(), (Entries{{"Load data table", 40}}));
}
