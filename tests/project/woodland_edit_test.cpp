// The compartment editor, its rows and the character editor, driven headless through their
// handlers and the message loop.
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_wait_win.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_woodland_edit.h"
#include "raster/r_BitBase.h"
#include "main_form_input.h"
#include "services/r_wait.h"
#include "woodland_fixture.h"

#include <cmath>
#include <filesystem>

class WoodlandEditTest : public WoodlandTest, public MainFormInput {
protected:
  void SetUp() override {
    WoodlandTest::SetUp();
    showMainForm(40, 40, 420, 700);
    editor = std::make_unique<TcompartmentEdit>(form.get());
    editor->setBounds(0, 0, 400, 680);
    Application.processMessages();
  }
  void TearDown() override {
    // input queued for a loop that never came runs here, not in the next test
    waitFor([] { return pending() == 0; });
    editor.reset();
    closeMainForm();
    WoodlandTest::TearDown();
  }
  static void click(TPoint p) {
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
  }
  static void click(TWinControl* c, int x, int y) { click(at(c, x, y)); }
  // the screen point of row i of a combo box's open list
  static TPoint dropRow(TcomboBox& c, int i) {
    TPoint p = c.clientToScreen(TPoint{10, c.height()});
    return TPoint{p.x, p.y + 1 + (i - c.topIndex()) * c.itemHeight + c.itemHeight / 2};
  }
  // answers the next question with Yes or No, once it is asked (within 5 s: a loaded machine
  // may take longer than the first look)
  static void answer(bool yes, int tries = 0) {
    later(tries == 0 ? 80 : 50, [yes, tries] {
      auto* m = dynamic_cast<TpopMessage2*>(Application.modalForm());
      if (!m && tries < 100) return answer(yes, tries + 1);
      ASSERT_NE(m, nullptr);
      click(yes ? m->okbut.get() : m->cancelBut.get(), 4, 4);
    });
  }
  static void waitFor(const std::function<bool()>& done, int ms = 2000) {
    uint32_t start = getTickCount();
    while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
  }
  std::unique_ptr<TcompartmentEdit> editor;
};

TEST_F(WoodlandEditTest, StaticComponentsAreEditedAndWrittenBack) {
  Twoodland& w = blank(false);
  Tcompartment& bare = *w.getComp(w.add("7", {square(0, 0, 100)}));
  editor->setC(&bare);
  EXPECT_TRUE(editor->visible());
  ASSERT_EQ(editor->stat.size(), 1u);   // one "open land" row
  EXPECT_TRUE(editor->stat[0]->isOpenRow());
  EXPECT_EQ(editor->menu->find(2)->caption(), "add component");

  Tcompartment& c = *w.getComp(w.add("8", {square(200, 0, 100)}));
  for (int n = 1; n <= 3; ++n) {
    c.gob->setdata("species" + std::to_string(n), n == 2 ? "OK" : "SS");
    c.gob->setdata("height" + std::to_string(n), "10");
    c.gob->setdata("spacing" + std::to_string(n), "3");
  }
  c.loadFromGob();
  editor->setC(&c);
  ASSERT_EQ(editor->stat.size(), 3u);
  editor->repaint();
  for (TstaticItem* r : editor->stat) r->repaint();
  TstaticItem& row = *editor->stat[0];
  EXPECT_TRUE(row.wantConifer);
  EXPECT_EQ(row.speciesBox->itemId(), 1);
  EXPECT_EQ(row.speciesBox->items()[0], "#Mixed conifer");
  EXPECT_TRUE(editor->stat[1]->wantBroadleaf);
  EXPECT_EQ(row.profileArrow == nullptr, profiles->count() < 2);
  // spacing: 2 m is 2500 stems per hectare; 0 and text change nothing
  row.spacingTyped("2");
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 2500);
  row.spacingTyped("0");
  row.spacingTyped("wide");
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 2500);
  row.heightTyped("12.5");
  EXPECT_DOUBLE_EQ(c.getComp(0)->height, 12.5);
  EXPECT_TRUE(editor->changed);
  editor->fellingChosen(3);
  editor->ageChosen(25);
  // another selection writes the shown compartment back
  editor->setC(&bare);
  EXPECT_EQ(c.gob->getdata("height1"), "12.50");
  EXPECT_EQ(c.gob->getdata("spacing1"), "2.00");
  EXPECT_EQ(c.gob->getdata("fellcode"), "3");
  EXPECT_EQ(c.gob->getdata("age"), "25");
  EXPECT_FALSE(editor->changed);

  // "open land" replaces the three species by one open component
  editor->setC(&c);
  auto entries = editor->addEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3], (std::pair<std::string, int>{"open land", 11}));
  editor->doClick(11);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->rawcode, 398);
  ASSERT_EQ(editor->stat.size(), 1u);
  EXPECT_EQ(c.gob->getdata("species1"), "OPEN");
  EXPECT_EQ(c.gob->getdata("species2"), "");
  // a conifer planting takes the place of the lone open component
  editor->doClick(14);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->rawcode, 294);
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 3000);

  // the close cross of a row, offered under the pointer, deletes its component a little later
  editor->doClick(13);
  ASSERT_EQ(editor->stat.size(), 2u);
  TstaticItem* first = editor->stat[0];
  moveTo(at(first, first->width() - 8, 8));
  EXPECT_EQ(first->hint, "delete this component");
  EXPECT_EQ(first->cursor(), crHandPoint);
  click(first, first->width() - 8, 8);
  waitFor([&] { return c.getCount() == 1; });
  EXPECT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->rawcode, 256);
}

TEST_F(WoodlandEditTest, EventsAreAddedMovedAndDeleted) {
  Twoodland& w = blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2010=SS,14,100 2020=CLEAR 2031=SP,10,100", 2025);
  editor->setC(&c);
  EXPECT_EQ(editor->menu->find(2)->caption(), "add event");
  ASSERT_EQ(editor->event.size(), 3u);
  EXPECT_EQ(editor->event[0]->ev->year, 2031);   // the latest at the top
  EXPECT_EQ(editor->event[2]->ev->year, 2010);
  EXPECT_TRUE(editor->event[0]->yieldBox != nullptr);
  EXPECT_EQ(editor->event[1]->height(), os->gp(28));
  EXPECT_EQ(editor->event[0]->backColour(), static_cast<TColor>(16775408));   // after the current year
  EXPECT_EQ(editor->event[1]->backColour(), static_cast<TColor>(13172735));   // the last clear fell
  // every part paints
  editor->repaint();
  for (TeventItem* r : editor->event) r->repaint();
  editor->characterEdit->show();
  editor->characterEdit->repaint();

  editor->doClick(6);   // management change
  EXPECT_EQ(c.eventCount(), 4);
  EXPECT_EQ(c.getEvent(3)->year, 2031);
  EXPECT_EQ(c.getEvent(3)->event, evManage);
  ASSERT_EQ(editor->event.size(), 4u);

  // 2010 moved to 1995 sorts below the later ones
  TeventItem* row2010 = editor->event[3];
  ASSERT_EQ(row2010->ev->year, 2010);
  EXPECT_EQ(row2010->yearBox->dropRows(), 24) << "the year list opens 24 lines deep";
  row2010->yearChosen(1995);
  waitFor([&] { return c.events[0].first == "1995"; });
  EXPECT_EQ(c.getEvent(0)->year, 1995);
  EXPECT_EQ(editor->event.back()->ev->year, 1995);
  EXPECT_EQ(c.events[0].first, "1995");

  // a species chosen on a planting row takes its picture species and middle yield class
  TeventItem* planting = editor->event.back();
  planting->speciesChosen(2);
  EXPECT_EQ(planting->ev->speciesCode, 2);
  EXPECT_EQ(planting->ev->yield, 10);   // 4 to 14: 9, raised to 10
  planting->percentTyped("60");
  EXPECT_EQ(planting->ev->percent, 60);

  // deleting a row deletes its event; the compartment is written back on leaving
  TeventItem* top = editor->event[0];
  editor->characterEdit->hide();   // shown above for its painting, it lies over the rows
  moveTo(at(top, top->width() - 8, 8));
  EXPECT_EQ(top->hint, "delete this event");
  EXPECT_EQ(top->cursor(), crHandPoint);
  click(top, top->width() - 8, 8);
  waitFor([&] { return c.eventCount() == 3; });
  EXPECT_EQ(c.eventCount(), 3);
  editor->setC(nullptr);
  EXPECT_FALSE(editor->visible());
  EXPECT_EQ(c.gob->getdata("events"), c.getEventDef());
  EXPECT_EQ(c.getEventDef(), "1995=SP,10,60 2020=CLEAR 2031=SP,10,100");

  // with no events a new one is dated 2020
  Tcompartment& none = temporalCompartment({square(300, 0, 100)}, "", 2025);
  editor->setC(&none);
  editor->doClick(3);
  ASSERT_EQ(none.eventCount(), 1);
  EXPECT_EQ(none.getEvent(0)->year, 2020);
  EXPECT_EQ(none.getEvent(0)->speciesCode, 1);
  EXPECT_EQ(none.getEvent(0)->yield, 14);
  EXPECT_TRUE(w.changed);
}

TEST_F(WoodlandEditTest, CharacterAndDeletionOfTheCompartment) {
  blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2010=SS,14,100", 2025);
  editor->setC(&c);
  TcharacterEdit& ch = *editor->characterEdit;
  EXPECT_FALSE(ch.grainBox->enabled());
  ch.openChosen(30);
  EXPECT_EQ(c.character->fpercent, 30);
  EXPECT_FALSE(c.character->mono);
  EXPECT_TRUE(ch.grainBox->enabled());
  ch.grainChosen(4);
  ch.regrowthChosen(50);
  ch.propagationChosen(0);
  EXPECT_DOUBLE_EQ(c.character->regrowthHt, 0.5);
  EXPECT_EQ(c.character->getDef(), "open=30,grain=4,regrowth=0.500,propogation=0");
  ch.undergrowthChosen(60);
  EXPECT_EQ(c.character->undergrowth, 60);
  // the controls show the character when it is shown again
  ch.setC(c.character.get());
  EXPECT_EQ(ch.openEdit->percent(), 30);
  EXPECT_EQ(ch.grainBox->valuei(), 4);
  EXPECT_EQ(ch.regrowthBox->percent(), 50);
  EXPECT_TRUE(ch.regrowthBox->enabled());
  EXPECT_TRUE(editor->changed);

  Tcompartment* deleted = nullptr;
  int closes = 0;
  editor->onDelete = [&](TcompartmentEdit*, Tcompartment* x) { deleted = x; };
  editor->onClose = [&](TObject*) { ++closes; };
  answer(false);
  EXPECT_FALSE(editor->deleteCompartment());
  EXPECT_EQ(deleted, nullptr);
  // the changed compartment is let go as any other: the live layer is redrawn; the character
  // pop-out, still open, closes with it, and the editor keeps no hold on the woodland
  int redraws = 0;
  editor->onNeedRedrawLive = [&](TObject*) { ++redraws; };
  ch.show();
  ASSERT_TRUE(ch.visible());
  answer(true);
  EXPECT_TRUE(editor->deleteCompartment());
  EXPECT_EQ(deleted, &c);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(editor->fc, nullptr);
  EXPECT_GE(redraws, 1);
  EXPECT_FALSE(ch.visible());
  EXPECT_EQ(editor->woodland, nullptr);
  EXPECT_FALSE(editor->changed);
}

// "delete this subcompartment" asks once the menu's click has been handled; a compartment let
// go in between by the close cross is not asked about and nothing is deleted
TEST_F(WoodlandEditTest, ADeletionChosenJustBeforeTheCompartmentIsLetGoAsksNothing) {
  blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2010=SS,14,100", 2025);
  editor->setC(&c);
  int deletes = 0;
  bool asked = false;
  editor->onDelete = [&](TcompartmentEdit*, Tcompartment*) { ++deletes; };
  ASSERT_TRUE(editor->menu->forceclick(3));
  editor->closeHit();
  // a question, were it asked, is seen and declined
  later(200, [&asked] {
    if (auto* m = dynamic_cast<TpopMessage2*>(Application.modalForm())) {
      asked = true;
      click(m->cancelBut.get(), 4, 4);
    }
  });
  const uint32_t start = getTickCount();
  while (getTickCount() - start < 500) Application.processMessages();
  EXPECT_FALSE(asked);
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(editor->fc, nullptr);
}

// an "add" entry reaches the editor only after the quick and side menus have each passed it
// on; a compartment let go by the close cross in between gains nothing and nothing breaks
TEST_F(WoodlandEditTest, AnEntryChosenJustBeforeTheCompartmentIsLetGoAddsNothing) {
  blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2010=SS,14,100", 2025);
  editor->setC(&c);
  Application.processMessages();
  Tsidemenuitem* add = editor->menu->find(2);
  ASSERT_NE(add, nullptr);
  moveTo(at(add, 20, 5));
  waitFor([&] { return add->qm != nullptr; }, 10000);
  ASSERT_NE(add->qm, nullptr);
  Tquickmenuitem* planting = add->qm->a[0];
  ASSERT_EQ(planting->mi->caption, "planting");
  click(at(planting, 10, planting->height() / 2));
  editor->closeHit();
  const uint32_t start = getTickCount();
  while (getTickCount() - start < 500) Application.processMessages();
  EXPECT_EQ(c.eventCount(), 1);
  EXPECT_EQ(editor->fc, nullptr);
  EXPECT_FALSE(editor->visible());
}

// A user selects a compartment, adds a planting through the side menu, picks its species in
// the row and leaves by the close cross: the events string is written back exactly.
TEST_F(WoodlandEditTest, PlantingAddedThroughTheSideMenuIsWrittenBack) {
  Twoodland& w = blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2010=SS,14,100 2020=CLEAR", 2025);
  editor->setC(&c);
  Application.processMessages();
  ASSERT_EQ(editor->event.size(), 2u);

  // resting on "add event" opens its entries; "planting" arrives after the menu closed
  Tsidemenuitem* add = editor->menu->find(2);
  ASSERT_NE(add, nullptr);
  moveTo(at(add, 20, 5));
  waitFor([&] { return add->qm != nullptr; }, 10000);
  ASSERT_NE(add->qm, nullptr);
  ASSERT_EQ(add->qm->a.size(), 5u);
  Tquickmenuitem* planting = add->qm->a[0];
  EXPECT_EQ(planting->mi->caption, "planting");
  click(at(planting, 10, planting->height() / 2));
  waitFor([&] { return c.eventCount() == 3; });
  ASSERT_EQ(c.eventCount(), 3);
  EXPECT_TRUE(editor->changed);
  ASSERT_EQ(editor->event.size(), 3u);
  TeventItem* row = editor->event[0];   // the latest at the top: the new planting of 2020
  ASSERT_EQ(row->ev->event, evPlanting);
  EXPECT_EQ(row->ev->year, 2020);

  // Scots pine chosen in the row's open species list
  ASSERT_NE(row->speciesBox, nullptr);
  const int pine = Tos::ListIndexOfID(row->speciesBox->items(), 2);
  ASSERT_GE(pine, 0);
  row->speciesBox->setTopIndex(pine);
  later(60, [&] { click(dropRow(*row->speciesBox, pine)); });
  click(row->speciesBox->downBut.get(), 3, 3);
  EXPECT_EQ(row->ev->speciesCode, 2);
  EXPECT_EQ(row->ev->yield, 10);
  Application.processMessages();
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(editor.get()).saveImage("gallery/compartment_events.png"));

  // "delete this subcompartment" asks first; "No" keeps the compartment
  Tcompartment* deleted = nullptr;
  editor->onDelete = [&](TcompartmentEdit*, Tcompartment* x) { deleted = x; };
  answer(false);
  click(editor->menu->find(3), 20, 5);
  waitFor([] { return pending() == 0; });
  EXPECT_EQ(deleted, nullptr);
  EXPECT_EQ(editor->fc, &c);

  // the close cross deselects; the compartment is written back behind the small wait window
  bool spinnerShown = false;
  editor->onNeedRedrawLive = [&](TObject*) { spinnerShown = currentSpinner() != nullptr; };
  int closes = 0;
  editor->onClose = [&](TObject*) { ++closes; };
  moveTo(at(editor.get(), editor->width() - 8, 8));
  EXPECT_EQ(editor->hint, "de-select this compartment");
  EXPECT_EQ(editor->cursor(), crHandPoint);
  click(editor.get(), editor->width() - 8, 8);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(spinnerShown);
  EXPECT_EQ(currentSpinner(), nullptr);
  EXPECT_FALSE(editor->visible());
  EXPECT_EQ(c.gob->getdata("events"), "2010=SS,14,100 2020=CLEAR 2020=SP,10,100");
  EXPECT_TRUE(w.changed);

}

// Resting on "woodland character" pops the character editor out beside the menu; moving away
// hides it. The editor of a static compartment with two species is drawn for a look.
TEST_F(WoodlandEditTest, TheAreaIsWrittenBesideTheNameBoxAtTheWidthsOfTheSidePanel) {
  Twoodland& w = blank(true);
  Tcompartment& c = *w.getComp(w.add("Ash Hill", {square(0, 0, 300)}));
  editor->setC(&c);
  const std::string area = Tos::DoubleToStrUK(2, c.hectares) + " hectares";
  for (int width : {300, 340, 400}) {
    editor->setBounds(0, 0, width, 680);
    Application.processMessages();
    TDIBSection scratch(width, 40);
    const TRect box = editor->areaTextBox(scratch.canvas(), area);
    const TRect name = editor->edit->boundsRect();
    EXPECT_GE(box.left, name.right) << width;
    EXPECT_LT(box.right, width - os->gp(16)) << width << ": under the close cross";
    EXPECT_GE(scratch.canvas().textWidth(area), box.right - box.left - 1) << width;
  }
}

TEST_F(WoodlandEditTest, CharacterPopsOutAndTheEditorIsDrawn) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("12a", {square(0, 0, 100)}));
  c.gob->setdata("species1", "SS");
  c.gob->setdata("height1", "14");
  c.gob->setdata("spacing1", "2");
  c.gob->setdata("species2", "OK");
  c.gob->setdata("height2", "9.5");
  c.gob->setdata("spacing2", "3");
  c.loadFromGob();
  profiles->add();   // a second character offers the choice
  editor->setC(&c);
  Application.processMessages();
  ASSERT_EQ(editor->stat.size(), 2u);
  ASSERT_NE(editor->stat[0]->profileArrow, nullptr);

  Tsidemenuitem* character = editor->menu->find(1);
  moveTo(at(character, 20, 5));
  waitFor([&] { return editor->characterEdit->visible(); }, 10000);
  ASSERT_TRUE(editor->characterEdit->visible());
  EXPECT_GE(editor->characterEdit->clientToScreen(TPoint{0, 0}).x, character->clientToScreen(TPoint{0, 0}).x +
                                                                         character->width() - 1);
  EXPECT_EQ(editor->characterEdit->fc, c.character.get());
  moveTo(at(editor.get(), 20, editor->height() - 10));
  Application.processMessages();
  EXPECT_FALSE(editor->characterEdit->visible());

  // the character arrow lists every character and sets the component's
  TstaticItem& row = *editor->stat[0];
  moveTo(at(row.profileArrow, 4, 4));
  waitFor([&] { return row.profileArrow->qm != nullptr; }, 10000);
  ASSERT_NE(row.profileArrow->qm, nullptr);
  ASSERT_EQ(row.profileArrow->qm->a.size(), 2u);
  Tquickmenuitem* second = row.profileArrow->qm->a[1];
  click(at(second, 10, second->height() / 2));
  waitFor([&] { return c.getComp(0)->profileUid != 0; });
  EXPECT_EQ(c.getComp(0)->profileUid, profiles->getItem(1)->uid);
  EXPECT_TRUE(editor->changed);

  // the mixture at the top of the open species list on its light background, drawn without "#"
  TcomboBox& box = *editor->stat[0]->speciesBox;
  ASSERT_EQ(box.items()[0], "#Mixed conifer");
  TDIBSection item(120, 18);
  box.drawItem(item.canvas(), 0, TRect{0, 0, 120, 18}, false, true);
  EXPECT_EQ(item.pixel(1, 1), static_cast<TColor>(15790320));
  box.drawItem(item.canvas(), 0, TRect{0, 0, 120, 18}, false, false);
  EXPECT_EQ(item.pixel(1, 1), static_cast<TColor>(clWhite));
  // a grey dotted line above the first item after the marked ones, drawn down the open list
  int first = 0;
  while (first < box.count() && box.items()[first][0] == '#') ++first;
  ASSERT_LT(first + 1, box.count());
  auto lineAbove = [&](int index) {
    item.canvas().brush.color = clWhite;
    item.canvas().fillRect(TRect{0, 0, 120, 18});
    box.drawItem(item.canvas(), index, TRect{0, 0, 120, 18}, false, true);
    return item.pixel(0, 0) == static_cast<TColor>(8421504) && item.pixel(2, 0) == static_cast<TColor>(8421504);
  };
  for (int i = 0; i < first; ++i) EXPECT_FALSE(lineAbove(i)) << i;
  EXPECT_TRUE(lineAbove(first));
  EXPECT_FALSE(lineAbove(first + 1));

  moveTo(at(form.get(), 410, 690));
  Application.processMessages();
  std::filesystem::create_directories("gallery");
  TDIBSection shot = Application.grab(editor.get());
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(shot.saveImage("gallery/compartment_editor.png"));
  // two rows fit: no scroll bar, the rows span the editor
  EXPECT_FALSE(editor->scroll->scrollBarVisible());
  EXPECT_EQ(editor->stat[0]->width(), editor->width());
  // the code band and the rows' background are there
  EXPECT_EQ(shot.pixel(4, editor->fellBox->top() + 22), static_cast<TColor>(14482170));
  TPoint r = editor->stat[1]->clientToScreen(TPoint{4, 4});
  TPoint e = editor->clientToScreen(TPoint{0, 0});
  EXPECT_EQ(shot.pixel(r.x - e.x, r.y - e.y), static_cast<TColor>(16775408));
  // the felling box runs to 8 pixels before the right edge at every width of the editor
  for (int width : {400, 120}) {
    editor->setBounds(0, 0, width, 680);
    Application.processMessages();
    EXPECT_EQ(editor->fellBox->left(), 80) << width;
    EXPECT_EQ(editor->fellBox->width(), width - 88) << width;
  }
}

// The boxes of the rows, picked in their open lists: a management code, a planting's yield
// class and a static component's species reach the compartment when it is written back.
TEST_F(WoodlandEditTest, PickedRowBoxesReachTheCompartment) {
  blank(true);
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2010=SS,14,100 2015=MANAGE,1", 2025);
  editor->setC(&c);
  Application.processMessages();
  ASSERT_EQ(editor->event.size(), 2u);
  auto pick = [&](TcomboBox& box, int index) {
    box.setTopIndex(index);
    later(60, [&box, index] { click(dropRow(box, index)); });
    click(box.downBut.get(), 3, 3);
    Application.processMessages();
  };
  TeventItem& manage = *editor->event[0];
  ASSERT_NE(manage.manageBox, nullptr);
  ASSERT_GE(manage.manageBox->count(), 3);
  const int code = Tos::ListID(manage.manageBox->items(), 2);
  ASSERT_NE(code, 1);
  pick(*manage.manageBox, 2);
  EXPECT_EQ(manage.ev->management, code);

  TeventItem& planting = *editor->event[1];
  ASSERT_NE(planting.yieldBox, nullptr);
  const int yield = Tos::ListID(planting.yieldBox->items(), 0);
  ASSERT_NE(yield, 14);
  pick(*planting.yieldBox, 0);
  EXPECT_EQ(planting.ev->yield, yield);
  editor->setC(nullptr);
  EXPECT_EQ(c.gob->getdata("events"),
            "2010=SS," + std::to_string(yield) + ",100 2015=MANAGE," + std::to_string(code));

  Twoodland& s = blank(false);
  Tcompartment& st = *s.getComp(s.add("3", {square(0, 0, 100)}));
  st.gob->setdata("species1", "SS");
  st.gob->setdata("height1", "10");
  st.gob->setdata("spacing1", "2");
  st.loadFromGob();
  editor->setC(&st);
  Application.processMessages();
  ASSERT_EQ(editor->stat.size(), 1u);
  TcomboBox& species = *editor->stat[0]->speciesBox;
  const int pine = Tos::ListIndexOfID(species.items(), 2);
  ASSERT_GE(pine, 0);
  pick(species, pine);
  EXPECT_EQ(st.getComp(0)->rawcode, 2);
  editor->setC(nullptr);
  EXPECT_EQ(st.gob->getdata("species1"), "SP");
}

// The close crosses at the top right: a row's deletes its component, the editor's deselects.
TEST_F(WoodlandEditTest, CloseCrossesDeleteARowAndDeselect) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("9", {square(0, 0, 100)}));
  c.gob->setdata("species1", "SS");
  c.gob->setdata("species2", "OK");
  c.gob->setdata("spacing1", "2");
  c.gob->setdata("spacing2", "2");
  c.loadFromGob();
  editor->setC(&c);
  Application.processMessages();
  ASSERT_EQ(editor->stat.size(), 2u);
  EXPECT_DOUBLE_EQ(c.getComp(0)->percent, 50);
  TstaticItem& row = *editor->stat[1];
  moveTo(at(&row, row.width() - 8, 8));
  Application.processMessages();
  EXPECT_EQ(row.hit, 1);
  EXPECT_EQ(row.hint, "delete this component");
  click(&row, row.width() - 8, 8);
  waitFor([&] { return c.getCount() == 1; });
  EXPECT_EQ(c.getCount(), 1);
  // the component left holds the whole stocking
  EXPECT_DOUBLE_EQ(c.getComp(0)->percent, 100);

  int closed = 0;
  editor->onClose = [&](TObject*) { ++closed; };
  moveTo(at(editor.get(), editor->width() - 8, 8));
  Application.processMessages();
  EXPECT_EQ(editor->hint, "de-select this compartment");
  click(editor.get(), editor->width() - 8, 8);
  waitFor([&] { return closed == 1; });
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(editor->fc, nullptr);
}

// A static row with neither stems nor the woodland's settings is spaced for 3000 stems a hectare;
// settings of no stems give it no spacing.
TEST_F(WoodlandEditTest, AStaticRowWithoutStemsOrSettingsIsSpacedFor3000Stems) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("8", {square(200, 0, 100)}));
  c.gob->setdata("species1", "SS");
  c.gob->setdata("height1", "10");
  c.loadFromGob();
  ASSERT_GE(c.getCount(), 1);
  c.getComp(0)->stemsPerHectare = 0;
  // settings of no stems give no spacing, never an infinite one
  ASSERT_NE(w.staticData, nullptr);
  w.staticData->defaultStems = 0;
  editor->setC(&c);
  ASSERT_GE(editor->stat.size(), 1u);
  EXPECT_EQ(editor->stat[0]->spacing, 0);
  EXPECT_EQ(editor->stat[0]->spaceEdit->gettext(), "0.0");
  editor->setC(nullptr);
  w.staticData.reset();
  editor->setC(&c);
  ASSERT_GE(editor->stat.size(), 1u);
  EXPECT_NEAR(editor->stat[0]->spacing, std::sqrt(10000.0 / 3000), 1e-9);
}
