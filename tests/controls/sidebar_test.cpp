// The side bar with its items, the side menu with its buttons, quick menus and value
// pop-outs, driven by simulated pointer input with the message loop running until the
// timers fire.
#include "controls/r_edit_menu.h"
#include "controls/r_edit_popout.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "controls/r_edit_scroll.h"
#include "raster/r_Font.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_hint.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_filepicker.h"
#include "controls/r_edit_tabs.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "services/r_base_ini.h"
#include "widgets_fixture.h"

#include <cmath>
#include <filesystem>

namespace {
class SideBarTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    form->setBounds(40, 40, 700, 500);
    Application.processMessages();
  }
  void TearDown() override {
    if (QuickMenuMonitor) QuickMenuMonitor->clear();
    WidgetsTest::TearDown();
  }
  // the middle of an item's caption strip
  static TPoint caption(TsideItem* it) { return at(it, it->width() / 2, it->capHt / 2); }
};

// a side panel: a menu of three buttons, the second with a quick menu of two entries
struct Panel {
  Tsidemenu* menu = nullptr;
};
}  // namespace

// The shared settings every side bar, menu and picker starts from.
TEST(SideBarStart, TheUnitsStartValues) {
  EXPECT_EQ(defaultWidth, 300);
  EXPECT_EQ(varColour, static_cast<TColor>(10537215));
  EXPECT_TRUE(UseWindowsFilePicker);
  EXPECT_FALSE(showDocumentsFolder);
  EXPECT_FALSE(editdebug);
  EXPECT_EQ(briefMessageTime, 1000);
  EXPECT_EQ(menucolour, static_cast<TColor>(16578037));
  EXPECT_EQ(defaultTabColour, static_cast<TColor>(16775925));
}

TEST_F(SideBarTest, SideBarOpensOneItemByCaptionClicksAndLaysOutByItsRules) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 480);
  int needPanel = 0, opens = 0, menuClicks = 0;
  intptr_t chosen = 0;
  std::vector<std::unique_ptr<Tsidemenu>> menus;
  bar.onNeedPanel = [&](TObject* s) {
    ++needPanel;
    auto* it = static_cast<TsideItem*>(s);
    auto m = std::make_unique<Tsidemenu>(it);
    m->add("Open project", 10);
    Tsidemenuitem* q = m->add("Recent", 20);
    q->menu->add("First", 21);
    q->menu->add("Second", 22);
    m->add("Save image", 30);
    m->setBounds(0, 0, 299, m->naturalHeight());
    m->onClick = [&, mp = m.get()](TObject*) {
      ++menuClicks;
      chosen = mp->id();
    };
    it->setPanel(m.get());
    menus.push_back(std::move(m));
  };
  bar.onOpen = [&](TObject*) { ++opens; };
  TsideItem* layers = bar.add("Layers|base map", 1);
  TsideItem* tools = bar.add("Tools", 2);
  bar.add("Analysis", 3);
  bar.add("Settings", 4);
  layers->defaultHeight = 1;
  ASSERT_EQ(bar.count(), 4);
  int cap = layers->capHt;
  EXPECT_EQ(bar.getMaxHeight(), 480 - 4 * cap);
  bar.refreshHeight();   // all closed: captions stacked from the top
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bar.getitem(i)->top(), i * cap) << i;
    EXPECT_EQ(bar.getitem(i)->height(), cap) << i;
    EXPECT_EQ(bar.getitem(i)->width(), 299) << i;
  }
  // a closed item's foot is a dotted line in the bar's colour faded halfway to white
  {
    Application.processMessages();
    TDIBSection shot = Application.grab(tools);
    ASSERT_FALSE(shot.empty());
    const TColor dot = Tos::FadeColour(bar.colour, clWhite, 50);
    EXPECT_EQ(shot.pixel(0, cap - 1), dot);
    EXPECT_NE(shot.pixel(1, cap - 1), dot);
    EXPECT_EQ(shot.pixel(2, cap - 1), dot);
  }

  // the first item fills what the closed captions leave
  click(caption(layers));
  Application.processMessages();
  EXPECT_TRUE(layers->open());
  EXPECT_EQ(bar.getSel(), layers);
  EXPECT_EQ(needPanel, 1);
  EXPECT_EQ(layers->height(), 480 - 3 * cap);
  EXPECT_EQ(tools->top(), 480 - 3 * cap);
  EXPECT_EQ(bar.getitem(3)->top(), 480 - cap);
  EXPECT_GE(opens, 1);

  // the second item opens at its panel's height and closes the first
  click(caption(tools));
  Application.processMessages();
  EXPECT_FALSE(layers->open());
  EXPECT_TRUE(tools->open());
  EXPECT_EQ(needPanel, 2);
  EXPECT_EQ(tools->top(), cap);
  EXPECT_EQ(tools->height(), menus[1]->naturalHeight() + cap);
  EXPECT_EQ(bar.getitem(2)->top(), cap + tools->height());
  ASSERT_TRUE(tools->panel());
  EXPECT_TRUE(tools->panel()->visible());

  // a click below the caption strip does nothing
  tools->fy = cap + 2;   // the last pointer place, below the strip (the panel covers the body)
  tools->doTopClick();
  EXPECT_TRUE(tools->open());

  // a rest on a button opens its quick menu; a click on an entry reaches onClick once
  Tsidemenuitem* recentButton = menus[1]->find(20);
  ASSERT_TRUE(recentButton);
  moveTo(at(recentButton, 20, 5));
  waitFor([&] { return recentButton->qm != nullptr; }, 10000);
  ASSERT_TRUE(recentButton->qm);
  ASSERT_EQ(recentButton->qm->a.size(), 2u);
  Tquickmenuitem* second = recentButton->qm->a[1];
  EXPECT_EQ(menuClicks, 0);
  click(at(second, 10, second->height() / 2));
  EXPECT_EQ(menuClicks, 0);   // the choice comes after the menu has closed
  waitFor([&] { return menuClicks > 0; }, 10000);
  pump(120);   // held: no second choice comes
  EXPECT_EQ(menuClicks, 1);
  EXPECT_EQ(chosen, 22);
  EXPECT_EQ(menus[1]->topId(), 0);
  EXPECT_EQ(recentButton->qm, nullptr);

  // a plain button click reaches onClick at once with its id
  Tsidemenuitem* save = menus[1]->find(30);
  moveTo(at(save, 20, 5));
  click(at(save, 20, 5));
  EXPECT_EQ(menuClicks, 2);
  EXPECT_EQ(chosen, 30);
  EXPECT_EQ(menus[1]->topId(), 30);

  // closing the open item by its caption leaves all closed and fires no onOpen
  int before = opens;
  click(caption(tools));
  Application.processMessages();
  EXPECT_EQ(bar.getSel(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar.getitem(i)->height(), cap) << i;
  EXPECT_EQ(opens, before);

  // a second opening makes no new panel
  click(caption(tools));
  Application.processMessages();
  EXPECT_EQ(needPanel, 2);
  bar.clear();   // panels are detached before the items go
  menus.clear();
}

TEST_F(SideBarTest, SideBarEdgeCases) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  TsideItem* a = bar.add("A", 1);
  TsideItem* b = bar.add("B", 2);
  TsideItem* c = bar.add("C", 2);
  int cap = a->capHt;
  // the later of two items with one code wins; an unknown code opens nothing
  EXPECT_EQ(bar.find(2), c);
  EXPECT_EQ(bar.find(9), nullptr);
  bar.open(9);
  EXPECT_EQ(bar.getSel(), nullptr);

  // a hidden item takes no room yet counts in the maximum height
  b->hidden = true;
  a->defaultHeight = 1;
  bar.open(1);
  EXPECT_FALSE(b->visible());
  EXPECT_EQ(bar.getMaxHeight(), 400 - 3 * cap);
  EXPECT_EQ(a->height(), 400 - cap);
  EXPECT_EQ(c->top(), 400 - cap);
  int opens = 0;
  bar.onOpen = [&](TObject*) { ++opens; };
  bar.open(1);   // already open
  EXPECT_EQ(opens, 0);

  // the information panel takes its room below the items
  bar.setInfoText("Tip;Drag the map to move it");
  ASSERT_TRUE(bar.infoPanel->visible());
  int info = bar.infoPanel->height();
  EXPECT_GT(info, 16);
  bar.refreshHeight();   // laying out clears the information text again
  EXPECT_FALSE(bar.infoPanel->visible());

  // a bar lower than its captions leaves no negative size
  bar.setBounds(0, 0, 300, 20);
  Application.processMessages();
  for (int i = 0; i < bar.count(); ++i) EXPECT_GE(bar.getitem(i)->height(), 0);
  EXPECT_GE(a->height(), cap);
  EXPECT_GE(a->openHeight(), cap);

  // resizing with an item open fires onOpen twice
  opens = 0;
  bar.setBounds(0, 0, 300, 410);
  Application.processMessages();
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(a->height(), 410 - cap);

  // a panel the page frees itself is detached from its item
  TWinControl* p = new TQVcontrol(form.get());
  p->setBounds(0, 0, 10, 50);
  c->setPanel(p);
  // handed to a closed item, the panel stays hidden under its caption strip
  EXPECT_FALSE(c->open());
  EXPECT_FALSE(p->visible());
  TWinControl* none = nullptr;
  EXPECT_FALSE(bar.clear(none));
  EXPECT_TRUE(bar.clear(p));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(c->panel(), nullptr);
  EXPECT_EQ(c->openHeight(), cap);
}

// Each item takes the bar's panel maker as it stands when the item is added.
TEST_F(SideBarTest, ItemsTakeThePanelMakerSetBeforeTheyWereAdded) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  std::vector<std::string> asked;
  TsideItem* early = bar.add("Early", 1);
  bar.onNeedPanel = [&](TObject* s) {
    auto* it = static_cast<TsideItem*>(s);
    asked.push_back(it->caption);
    auto* p = new TQVcontrol(it);
    p->setBounds(0, 0, 299, 50);
    it->setPanel(p);
  };
  TsideItem* late = bar.add("Late", 2);
  bar.open(1);
  bar.open(2);
  EXPECT_EQ(asked, std::vector<std::string>{"Late"});
  EXPECT_TRUE(late->open());
  EXPECT_FALSE(early->open());
}

TEST_F(SideBarTest, PopUpInformationStandsInWhenTheTextIsClearedAndItemStatusReachesTheBar) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  TsideItem* a = bar.add("A", 1);
  bar.setPopUpInfoText("Hint;Hold shift to add");
  ASSERT_TRUE(bar.infoPanel->visible());
  EXPECT_EQ(bar.infoPanel->title(), "Hint");
  EXPECT_EQ(bar.infoPanel->text(), "Hold shift to add");
  bar.setInfoText("Tip;Drag the map to move it");
  EXPECT_EQ(bar.infoPanel->text(), "Drag the map to move it");
  // clearing the information (laying out clears it) brings the pop-up text back
  bar.refreshHeight();
  EXPECT_TRUE(bar.infoPanel->visible());
  EXPECT_EQ(bar.infoPanel->title(), "Hint");
  EXPECT_EQ(bar.infoPanel->text(), "Hold shift to add");
  // the pop-up text's title may be quoted to hold a ";"
  bar.setPopUpInfoText("\"Shift; Ctrl\";Hold either to add");
  bar.refreshHeight();
  EXPECT_EQ(bar.infoPanel->title(), "Shift; Ctrl");
  EXPECT_EQ(bar.infoPanel->text(), "Hold either to add");

  std::vector<TObject*> told;
  bar.onStatus = [&](TObject* s) { told.push_back(s); };
  a->setStatus("3 polygons");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], a);
}

// Opening a button's quick menu from code fills its root once: the entries are listed once
// and the handler stays set for the next opening.
TEST_F(SideBarTest, ForceOpenFillsTheQuickMenuOnce) {
  Tsidemenu m(form.get());
  m.setBounds(10, 10, 240, 100);
  Tsidemenuitem* b = m.add("Tools", 1);
  int fills = 0;
  b->onPopulate = [&](TObject*) {
    ++fills;
    b->menu->add("one", 1);
    b->menu->add("two", 2);
  };
  b->ForceOpen();
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(b->menu->count(), 2);
  ASSERT_NE(b->qm, nullptr);
  EXPECT_TRUE(static_cast<bool>(b->onPopulate));

  // entered from code, a button opens its quick menu at once, without the resting tick
  Tsidemenuitem* c = m.add("Layers", 2);
  c->menu->add("roads", 1);
  c->doMouseEnter(nullptr);
  EXPECT_NE(c->qm, nullptr);
  EXPECT_FALSE(c->timer);
  EXPECT_FALSE(c->populating);
}

TEST_F(SideBarTest, SideMenuSelectionHighlightAndCheckBox) {
  Tsidemenu m(form.get());
  m.setBounds(10, 10, 240, 100);
  EXPECT_EQ(m.naturalHeight(), 1);
  Tsidemenuitem* a = m.add("Alpha", 1);
  Tsidemenuitem* b = m.add("Beta", 2);
  Tsidemenuitem* top = m.addAtTop("Top", 0);
  m.setBounds(10, 10, 240, m.naturalHeight());
  EXPECT_EQ(m.naturalHeight(), 1 + 3 * a->fheight);
  EXPECT_EQ(m.getitem(0), top);
  EXPECT_EQ(a->top(), a->fheight);
  EXPECT_EQ(b->top(), 2 * a->fheight);
  // below its buttons the menu's bottom row is a dotted grey line
  Application.processMessages();
  {
    TDIBSection shot = Application.grab(&m);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.pixel(0, m.height() - 1), TColor(8421504));
    EXPECT_NE(shot.pixel(1, m.height() - 1), TColor(8421504));
  }
  int clicks = 0, closes = 0, checks = 0;
  m.onClick = [&](TObject*) { ++clicks; };
  m.onClose = [&](TObject*) { ++closes; };
  click(a, 20, 5);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(m.getsel(), a);
  EXPECT_TRUE(a->selected());
  click(a, 20, 5);   // a second click on the selected button deselects it
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(m.getsel(), nullptr);
  m.highlight(2);
  EXPECT_TRUE(b->fhighlit);
  EXPECT_FALSE(a->fhighlit);
  m.highlight(99);
  EXPECT_FALSE(b->fhighlit);

  // a panel under a button's caption: the button grows by the panel's height, and the menu's
  // last pointer place moves with it; taken away, the panel goes back to the menu
  const int plain = a->fheight, fyWas = m.fy;
  TQVcontrol panel(form.get());
  panel.setBounds(0, 0, 50, 40);
  a->setPanel(&panel);
  EXPECT_EQ(panel.parent(), a);
  EXPECT_EQ(a->fheight, os->gp(18) + 40);
  EXPECT_EQ(m.fy, fyWas + a->fheight - plain);
  m.setBounds(10, 10, 240, m.naturalHeight());
  EXPECT_EQ(b->top(), 2 * plain + 40);
  EXPECT_EQ(panel.boundsRect(), Rect(0, os->gp(18), a->width(), os->gp(18) + 40));
  a->setPanel(nullptr);
  EXPECT_EQ(a->fheight, plain);
  EXPECT_EQ(m.fy, fyWas);
  m.setBounds(10, 10, 240, m.naturalHeight());
  EXPECT_EQ(b->top(), 2 * plain);
  a->setPanel(&panel);
  TQVcontrol other(form.get());
  other.setBounds(0, 0, 50, 10);
  a->setPanel(&other);   // a new panel sends the old one back to where it came from
  EXPECT_EQ(panel.parent(), form.get());
  EXPECT_EQ(a->fheight, os->gp(18) + 10);
  a->setPanel(nullptr);
  EXPECT_EQ(other.parent(), form.get());
  for (TQVcontrol* p : {&panel, &other}) p->hide();   // out of the way of the clicks below
  m.setBounds(10, 10, 240, m.naturalHeight());

  b->asCheckBox = true;
  b->onCheckBox = [&](TObject*) { ++checks; };
  click(b, 20, 5);
  EXPECT_TRUE(b->checked);
  EXPECT_EQ(checks, 0);   // after 50 ms
  waitFor([&] { return checks > 0; }, 10000);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(clicks, 1);

  b->setEnabled(false);
  click(b, 20, 5);
  EXPECT_TRUE(b->checked);
  EXPECT_TRUE(m.forceclick(0));
  EXPECT_FALSE(m.forceclick(77));
  EXPECT_EQ(m.id(), 0);

  // a value on the left is blue and stops short of the caption; selected, it is white
  auto blueish = [](const TDIBSection& shot, int x0, int x1, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = x0; x < std::min(x1, shot.width()); ++x) {
        TColor c = shot.pixel(x, y);
        int r = c & 255, bl = (c >> 16) & 255;
        if (bl - r > 100) ++n;
      }
    return n;
  };
  a->decplaces = 1;
  a->units = " m";
  a->setValueD(12.5);
  a->repaint();
  Application.processMessages();
  TDIBSection shot = Application.grab(a);
  ASSERT_FALSE(shot.empty());
  EXPECT_GT(blueish(shot, 0, a->width() / 2, a->fheight), 0);
  a->leftText = std::string(60, '8');
  a->repaint();
  Application.processMessages();
  shot = Application.grab(a);
  const int captionLeft = a->width() - os->gp(18) - (fontman ? fontman->TextWidth(os->ffontname, os->fontsize(), "Alpha") : 30);
  EXPECT_GT(blueish(shot, 0, captionLeft, a->fheight), 0);
  // cut to the room left of the caption, then "..." added
  const int dots = fontman ? fontman->TextWidth(os->ffontname, os->fontsize(), "...") : 9;
  EXPECT_EQ(blueish(shot, captionLeft - 8 + dots + 1, a->width(), a->fheight), 0);
  m.setsel(a);
  a->repaint();
  Application.processMessages();
  shot = Application.grab(a);
  EXPECT_EQ(blueish(shot, 0, a->width(), a->fheight), 0);
  m.setsel(nullptr);

  // an entry of a menu that no button holds is no choice of this one; no sender neither
  {
    TmenuItem3 foreign;
    TmenuItem3* stray = foreign.add("stray", 5);
    const int before = clicks;
    m.doClick(stray);
    m.doClick(nullptr);
    waitFor([] { return false; }, 150);   // a delayed answer would have come by now
    EXPECT_EQ(clicks, before);
    EXPECT_EQ(m.getsel(), nullptr);
  }

  // a button takes the shared menu colour as it is when the button is made
  {
    const TColor shared = menucolour;
    menucolour = RGB(1, 2, 3);
    Tsidemenu other(form.get());
    EXPECT_EQ(other.add("New", 1)->menucolour, RGB(1, 2, 3));
    menucolour = shared;
  }

  // stretched beyond its buttons, the menu shows its own colour below them
  {
    Tsidemenu tall(form.get());
    tall.add("Only", 1);
    tall.setBounds(300, 10, 200, tall.naturalHeight() + 40);
    tall.repaint();
    Application.processMessages();
    TDIBSection shot = Application.grab(&tall);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.pixel(5, tall.naturalHeight() + 20), tall.colour);
  }

  // a failing hover is caught, marked and stops the timer
  Tsidemenuitem* failing = m.add("Failing", 9);
  m.setBounds(10, 10, 240, m.naturalHeight());
  failing->onPopulate = [](TObject*) { throw std::runtime_error("no entries"); };
  moveTo(at(failing, 20, 5));
  waitFor([&] { return !failing->ferr.empty(); }, 10000);
  EXPECT_NE(failing->ferr.find("Tsidemenuitem timer e"), std::string::npos) << failing->ferr;
  waitFor([&] { return !failing->timer; }, 2000);
  EXPECT_FALSE(failing->timer) << "the stopped timer is freed";
  moveTo(at(form.get(), 5, 300));

  // cleared and filled again, the menu has nothing selected: a click on a new button is a
  // click, not the second click of a freed one
  m.setsel(m.getitem(m.count() - 1));
  m.fover = m.getitem(0);
  m.clear();
  EXPECT_EQ(m.fselected, nullptr) << "no pointer to a freed button stays behind";
  EXPECT_EQ(m.fover, nullptr);
  Tsidemenuitem* fresh = m.add("Fresh", 3);
  m.setBounds(10, 10, 240, m.naturalHeight());
  EXPECT_EQ(m.getsel(), nullptr);
  const int clicksBefore = clicks, closesBefore = closes;
  click(fresh, 20, 5);
  EXPECT_EQ(clicks, clicksBefore + 1);
  EXPECT_EQ(closes, closesBefore);
}

TEST_F(SideBarTest, AFileButtonsBrowseEntryPicksAFileForTheMenu) {
  Tsidemenu m(form.get());
  m.setBounds(10, 10, 240, 40);
  Tsidemenuitem* f = m.add("Open plan", 4);
  f->fileGroup = "plans";
  f->fileType = Tos::getFileType("x.csv");
  TmenuItem3* browse = f->menu->add("browse for file", 0);
  int clicks = 0;
  m.onClick = [&](TObject*) { ++clicks; };
  onFileDialog = [](const TfileDialogRequest&) { return std::vector<std::string>{}; };
  m.doClick(browse);
  Application.processMessages();
  // cancelled: the menu keeps what the entry gave it and its selection, and reports nothing
  EXPECT_TRUE(m.value().empty());
  EXPECT_EQ(m.id(), 0);
  EXPECT_EQ(m.getsel(), f);
  const std::string file = data->path() + "plan.csv";
  writeFileAtomic(file, "a,b\n");
  onFileDialog = [file](const TfileDialogRequest&) { return std::vector<std::string>{file}; };
  // chosen from the open quick menu: the menu closes and the button hears of it first
  int preClicks = 0;
  f->onPreClick = [&](TObject* s) {
    EXPECT_EQ(s, f);
    EXPECT_EQ(m.getsel(), f);
    ++preClicks;
  };
  f->ForceOpen();
  ASSERT_NE(f->qm, nullptr);
  browse = f->menu->getMi(0);   // the quick menu refilled the button's entries
  ASSERT_EQ(browse->id, 0);
  f->isOver = true;
  m.doClick(browse);
  EXPECT_EQ(f->qm, nullptr);
  EXPECT_EQ(preClicks, 1);
  EXPECT_EQ(m.getsel(), nullptr);
  EXPECT_TRUE(f->isOver) << "the hovered look is the pointer's to clear, not the choice's";
  EXPECT_EQ(m.value(), file);
  EXPECT_EQ(m.id(), 1);
  waitFor([&] { return clicks > 0; }, 10000);
  EXPECT_EQ(clicks, 1);
  onFileDialog = nullptr;
}

TEST_F(SideBarTest, PercentageButtonReadsThePointerAcrossItsBar) {
  Tsidemenu m(form.get());
  m.setBounds(10, 10, 240, 40);
  Tsidemenuitem* p = m.add("Opacity", 5);
  m.setBounds(10, 10, 240, m.naturalHeight());
  p->setPercent(40);
  p->repaint();
  ASSERT_FALSE(p->percentBox.isEmpty());
  int reported = -1;
  p->onMenuClick = [&](TObject*) { reported = p->percent(); };
  int l = p->percentBox.left + 4, r = p->percentBox.right - 4;
  struct Case { int x; int expected; } cases[] = {{l, 0}, {r, 100}, {(l + r) / 2, static_cast<int>(std::nearbyint(((l + r) / 2 - l) * 100.0 / (r - l)))}, {p->percentBox.left + 1, 0}};
  for (const Case& c : cases) {
    moveTo(at(p, c.x, p->percentBox.top + 2));
    EXPECT_EQ(p->hit, 1) << c.x;
    EXPECT_EQ(p->hitPercent, c.expected) << c.x;
  }
  click(at(p, r, p->percentBox.top + 2));
  EXPECT_EQ(reported, 100);
  EXPECT_EQ(p->valuePopOut->value(), 100);

  // the hint over the bar is the percentage under the pointer; beside the bar there is none
  moveTo(at(p, l, p->percentBox.top + 2));
  EXPECT_TRUE(p->showHint);
  EXPECT_EQ(p->hint, "0%");
  moveTo(at(p, p->percentBox.right + 20, p->percentBox.top + 2));
  EXPECT_FALSE(p->showHint);

  // a caption too long for the button is cut with "..." and shown whole in the hint
  const std::string longCaption = "Distance to the nearest woodland edge in metres";
  Tsidemenuitem* named = m.add(longCaption, 6);
  Tsidemenuitem* shortOne = m.add("Edge", 7);
  m.setBounds(10, 10, 120, m.naturalHeight());
  named->repaint();
  shortOne->repaint();
  Application.processMessages();
  EXPECT_TRUE(named->showHint);
  EXPECT_EQ(named->hint, longCaption);
  EXPECT_FALSE(shortOne->showHint);
  moveTo(at(named, 10, 5));
  EXPECT_TRUE(named->showHint) << "moving over the button keeps the hint of a cut caption";
  EXPECT_EQ(named->hint, longCaption);

  // after its bar a percentage button writes its caption in black, also when disabled
  m.setBounds(10, 10, 240, m.naturalHeight());
  p->setEnabled(false);
  p->repaint();
  Application.processMessages();
  TDIBSection shot = Application.grab(p);
  int dark = 0;
  for (int y = 0; y < p->fheight - 1; ++y)
    for (int x = p->percentBox.right + 2; x < shot.width(); ++x) {
      const TColor c = shot.pixel(x, y);
      if (GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60) ++dark;
    }
  EXPECT_GT(dark, 3);
}

TEST_F(SideBarTest, ValuePopOutRefusesValuesOutOfRangeAndReportsTheLastValidOne) {
  TQVcontrol holder(form.get());
  holder.setBounds(10, 10, 100, 30);
  TvaluePopOut v(&holder);
  v.min = 0;
  v.max = 50;
  v.setValueI(10);
  int changes = 0;
  v.onChange = [&](TObject*) { ++changes; };
  v.ownerWindow = &holder;
  v.show();
  ASSERT_TRUE(v.visible());
  EXPECT_EQ(v.parent(), form.get());
  EXPECT_TRUE(v.holdsHook());
  v.edit->settext("30");
  v.edit->ForceChange();
  v.edit->settext("80");   // out of range: refused
  v.edit->ForceChange();
  EXPECT_FALSE(v.edit->valid());
  v.edit->settext("abc");
  v.edit->ForceChange();
  EXPECT_EQ(v.valueI(), 30);
  v.hide();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(v.parent(), &holder);
  EXPECT_FALSE(v.holdsHook());
  // hiding without typing reports nothing
  v.show();
  v.hide();
  EXPECT_EQ(changes, 1);

  // a real value is typed with its point and sign, whatever the locale's decimal mark
  const bool uk = os->UKformatDecimals;
  const char dec = os->decimalseparator, thousands = os->thousandseparator;
  os->UKformatDecimals = false;
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  v.setValueD(1.5);
  EXPECT_EQ(v.fType, 6);
  v.show();
  v.edit->setFocus();
  Application.processMessages();
  v.edit->settext("");
  Application.simulateText("-2.25");
  EXPECT_EQ(v.edit->text(), "-2.25");
  v.min = -10;
  v.edit->ForceChange();
  EXPECT_DOUBLE_EQ(v.valueD(), -2.25);
  v.hide();
  os->UKformatDecimals = uk;
  os->decimalseparator = dec;
  os->thousandseparator = thousands;
  v.setValueS("name");
  EXPECT_EQ(v.fType, 1);
}

TEST_F(SideBarTest, PopOutHidesWhenThePointerLeavesAndGivesTheHookBackOnlyWhileItHoldsIt) {
  TQVcontrol holder(form.get());
  holder.setBounds(10, 10, 100, 30);
  TQVcontrol elsewhere(form.get());
  elsewhere.setBounds(300, 300, 100, 60);
  bool earlierRan = false;
  os->onMouseMoving = [&](uint32_t) { earlierRan = true; };

  auto first = std::make_unique<TsideAutoPopOut>(&holder);
  first->setBounds(120, 10, 80, 60);
  first->ownerWindow = &holder;
  first->show();
  int shows = 0;
  first->onShow = [&](TObject*) { ++shows; };
  first->show();   // already shown: nothing
  EXPECT_EQ(shows, 0);
  moveTo(at(first.get(), 5, 5));
  EXPECT_TRUE(first->visible());
  moveTo(at(&holder, 5, 5));
  EXPECT_TRUE(first->visible());
  // a modal pop-up keeps it open
  ++modalControlCount;
  moveTo(at(&elsewhere, 5, 5));
  EXPECT_TRUE(first->visible());
  --modalControlCount;
  moveTo(at(&elsewhere, 6, 6));
  EXPECT_FALSE(first->visible());
  ASSERT_TRUE(os->onMouseMoving);
  EXPECT_FALSE(first->holdsHook());
  earlierRan = false;
  moveTo(at(&elsewhere, 7, 7));
  EXPECT_TRUE(earlierRan);

  // a later pop-out takes the hook over; the first hiding must not undo that
  first->show();
  TsideAutoPopOut second(&holder);
  second.setBounds(220, 10, 80, 60);
  second.show();
  EXPECT_TRUE(second.holdsHook());
  first->hide();
  EXPECT_TRUE(second.holdsHook());

  // freed while shown: the hook no longer reaches the freed pop-out
  auto third = std::make_unique<TsideAutoPopOut>(&holder);
  third->setBounds(120, 100, 80, 60);
  third->show();
  EXPECT_TRUE(third->holdsHook());
  third.reset();
  moveTo(at(&elsewhere, 8, 8));   // would call into the freed pop-out
  EXPECT_FALSE(second.visible());
  os->onMouseMoving = nullptr;
}

TEST_F(SideBarTest, PopOutArrowShowsItsPopOutAtItsCornerWhileHovered) {
  TQVcontrol panel(form.get());
  panel.setBounds(10, 10, 200, 100);
  TQVcontrol elsewhere(form.get());
  elsewhere.setBounds(300, 300, 100, 60);
  panel.colour = 0x2A7B3C;
  TautoPopOutArrow arrow(&panel);
  EXPECT_EQ(arrow.colour, TColor(0x2A7B3C)) << "the arrow takes its panel's background";
  EXPECT_EQ(arrow.fcolour, TColor(0x2A7B3C));
  arrow.setBounds(100, 20, os->gp(16), os->gp(16));
  const int right = arrow.left() + arrow.width();
  // a caption in capitals widens the arrow to its left, the right edge staying
  arrow.setCaption("Labels");
  EXPECT_EQ(arrow.fcaption, "LABELS");
  EXPECT_EQ(arrow.left() + arrow.width(), right);
  const int capW = fontman ? fontman->TextWidth(os->ffontname, os->fontsize(6.0), "LABELS") : 0;
  EXPECT_EQ(arrow.width(), capW + os->gp(20));
  arrow.hint = "label settings";
  TsideAutoPopOut pop(&panel);
  pop.setBounds(0, 0, 80, 60);
  arrow.popOut = &pop;

  moveTo(at(&arrow, 3, 3));
  waitFor([&] { return pop.visible(); });
  ASSERT_TRUE(pop.visible());
  EXPECT_TRUE(arrow.isOver);
  EXPECT_TRUE(arrow.showHint);
  EXPECT_EQ(pop.clientToScreen(TPoint{0, 0}), at(&arrow, arrow.width() - 1, 0));
  EXPECT_EQ(pop.ownerWindow, &arrow);
  // onto the pop-out it stays; anywhere else it hides and the arrow is no longer hovered
  moveTo(at(&pop, 10, 10));
  pump(50);   // held: nothing is to happen
  EXPECT_TRUE(pop.visible());
  moveTo(at(&elsewhere, 5, 5));
  waitFor([&] { return !pop.visible(); });
  EXPECT_FALSE(pop.visible());
  EXPECT_FALSE(arrow.isOver);
  // with the window reaching past the screen's bottom, a pop-out that would pass the screen
  // ends at its bottom edge
  form->setBounds(40, Application.screenHeight() - 300, 700, 500);
  panel.setBounds(10, 10, 200, 300);
  elsewhere.setBounds(300, 100, 100, 60);
  Application.processMessages();
  arrow.setBounds(100, 250 - 10, arrow.width(), arrow.height());
  pop.setBounds(0, 0, 80, 100);
  moveTo(at(&arrow, 3, 3));
  waitFor([&] { return pop.visible(); });
  ASSERT_TRUE(pop.visible());
  EXPECT_EQ(pop.clientToScreen(TPoint{0, 0}).y + pop.height(), Application.screenHeight());
  moveTo(at(&elsewhere, 5, 5));
  waitFor([&] { return !pop.visible(); });
  // a disabled arrow opens nothing
  arrow.setEnabled(false);
  moveTo(at(&arrow, 3, 3));
  pump(50);   // held: nothing is to happen
  EXPECT_FALSE(pop.visible());
  os->onMouseMoving = nullptr;
}

// The arrow is drawn maroon while hovered, black at rest and grey when disabled.
TEST_F(SideBarTest, PopOutArrowColoursItsArrowByItsState) {
  TQVcontrol panel(form.get());
  panel.setBounds(10, 10, 200, 100);
  panel.colour = clWhite;
  TautoPopOutArrow arrow(&panel);
  arrow.setBounds(20, 20, os->gp(16), os->gp(16));
  // pixels near a colour, for the arrow's smoothed edges
  auto count = [&](TColor want) {
    arrow.repaint();
    Application.processMessages();
    TDIBSection shot = Application.grab(&arrow);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        TColor c = shot.pixel(x, y);
        if (std::abs(int(c & 255) - int(want & 255)) < 24 && std::abs(int((c >> 8) & 255) - int((want >> 8) & 255)) < 24 &&
            std::abs(int((c >> 16) & 255) - int((want >> 16) & 255)) < 24)
          ++n;
      }
    return n;
  };
  // the state's colour, and one that would be there if another state's colour were drawn
  const struct {
    bool over, enabled;
    TColor colour, absent;
  } cases[] = {{true, true, 128, clBlack}, {false, true, clBlack, 128}, {false, false, 8421504, clBlack}};
  for (const auto& k : cases) {
    arrow.isOver = k.over;
    arrow.setEnabled(k.enabled);
    EXPECT_GT(count(k.colour), 3) << "colour " << k.colour;
    EXPECT_EQ(count(k.absent), 0) << "colour " << k.colour;
  }
}

TEST_F(SideBarTest, GallerySideBarMenuAndQuickMenu) {
  std::filesystem::create_directories("gallery");
  form->setColor(dlgColour);
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 480);
  std::unique_ptr<Tsidemenu> menu;
  bar.onNeedPanel = [&](TObject* s) {
    auto* it = static_cast<TsideItem*>(s);
    menu = std::make_unique<Tsidemenu>(it);
    menu->add("Open project", 1);
    Tsidemenuitem* q = menu->add("Recent projects", 2);
    q->menu->add("Woodland north", 3);
    q->menu->add("Heading", -10);
    q->menu->add("Valley|2024", 4);
    Tsidemenuitem* sel = menu->add("Selected", 5);
    Tsidemenuitem* hi = menu->add("Highlighted", 6);
    Tsidemenuitem* off = menu->add("Disabled", 7);
    Tsidemenuitem* chk = menu->add("Show grid", 8);
    chk->asCheckBox = true;
    chk->checked = true;
    Tsidemenuitem* pc = menu->add("Opacity", 9);
    pc->setPercent(60);
    menu->setBounds(0, 0, 299, menu->naturalHeight());
    menu->setsel(sel);
    menu->setHigh(hi);
    off->setEnabled(false);
    it->setPanel(menu.get());
  };
  bar.add("Map|layers", 1)->defaultHeight = 1;
  bar.add("Tools", 2);
  bar.add("Analysis", 3);
  bar.open(1);
  Application.processMessages();
  auto save = [](TWinControl* c, const std::string& name) {
    Application.processMessages();
    TDIBSection shot = Application.grab(c);
    ASSERT_FALSE(shot.empty()) << name;
    EXPECT_TRUE(shot.saveImage("gallery/" + name + ".png")) << name;
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) != shot.pixel(0, 0)) {
          varied = true;
          break;
        }
    EXPECT_TRUE(varied) << name;
  };
  save(&bar, "side_bar");
  save(menu.get(), "side_menu_buttons");
  Tsidemenuitem* q = menu->find(2);
  moveTo(at(q, 20, 5));
  waitFor([&] { return q->qm != nullptr; }, 10000);
  ASSERT_TRUE(q->qm);
  save(q->qm, "quick_menu");
  moveTo(at(&bar, 5, 470));
  Application.processMessages();
  bar.clear();
  menu.reset();
}

// With the menu at the foot of the bar the tree's branches meet the sub-items' captions: the
// menu below the list does not move them down.
TEST_F(SideBarTest, SubSideBarBranchesMeetTheCaptionsWithTheMenuBelow) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  TsubSideBar* sub = nullptr;
  bar.onNeedPanel = [&](TObject* s) {
    auto* it = static_cast<TsideItem*>(s);
    sub = new TsubSideBar(it, it);
    sub->setBounds(0, 0, 299, 10);
    sub->menuBelow = true;
    sub->menu->add("Add layer", 1);
    sub->add("Roads", 11);
    sub->add("Rivers", 12);
    sub->RefreshSize();
    it->setPanel(sub);
  };
  bar.add("Layers", 1);
  bar.open(1);
  ASSERT_TRUE(sub);
  sub->doChangeHeight(nullptr);
  sub->repaint();
  Application.processMessages();
  ASSERT_GT(sub->menu->height(), 3);
  TDIBSection shot = Application.grab(sub);
  ASSERT_FALSE(shot.empty());
  const int cl = sub->vScroll->left();
  const int x = (cl / 2 + cl) / 2;
  for (int i = 0; i < sub->getCount(); ++i) {
    const int y = sub->getItem(i)->top() + os->gp(8) + sub->vScroll->panel()->top();
    EXPECT_EQ(shot.pixel(x, y), clBlack) << i;
    EXPECT_NE(shot.pixel(x, y + 3), clBlack) << i;   // the margin between branches
  }
  bar.clear();
}

TEST_F(SideBarTest, SubSideBarListsSubItemsInsideItsSideItem) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  TsubSideBar* sub = nullptr;
  int needSub = 0;
  bar.onNeedPanel = [&](TObject* s) {
    auto* it = static_cast<TsideItem*>(s);
    sub = new TsubSideBar(it, it);
    sub->setBounds(0, 0, 299, 10);
    sub->onNeedPanel = [&](TObject* o) {
      ++needSub;
      auto* si = static_cast<TsubSideItem*>(o);
      auto* p = new TQVcontrol(si);
      p->setBounds(0, 0, 200, 40);
      si->setPanel(p);
    };
    sub->menu->add("Add layer", 1);
    sub->add("Roads", 11);
    sub->add("Rivers", 12);
    sub->add("Woods", 13);
    sub->RefreshSize();
    it->setPanel(sub);
  };
  TsideItem* layers = bar.add("Layers", 1);
  bar.add("Tools", 2);
  bar.open(1);
  ASSERT_TRUE(sub);
  int cap = layers->capHt;
  int subCap = sub->getItem(0)->capHt;
  EXPECT_EQ(sub->find(12), 1);
  EXPECT_EQ(sub->find(99), -1);
  EXPECT_EQ(sub->naturalHeight(), sub->menu->naturalHeight() + 3 * subCap);
  EXPECT_EQ(layers->height(), sub->height() + cap);

  // a closed sub-item's menu, and a bar's menu without buttons, stand nowhere over a caption
  EXPECT_FALSE(sub->getItem(1)->menu->visible());
  {
    TsubSideBar plain(form.get(), nullptr);
    plain.setBounds(0, 0, 200, 10);
    plain.add("Roads", 11);
    plain.RefreshSize();
    EXPECT_FALSE(plain.menu->visible());
    // with one open at a time, opening a second closes the first, which the layout shrinks
    plain.onlyOneOpen = true;
    plain.setMax(400);
    plain.add("Rivers", 12);
    plain.onNeedPanel = [](TObject* o) {
      auto* si = static_cast<TsubSideItem*>(o);
      auto* p = new TQVcontrol(si);
      p->setBounds(0, 0, 100, 30);
      si->setPanel(p);
    };
    for (int i = 0; i < plain.getCount(); ++i) plain.getItem(i)->onNeedPanel = plain.onNeedPanel;
    plain.getItem(0)->click();
    plain.getItem(1)->click();
    EXPECT_FALSE(plain.getItem(0)->fopen);
    EXPECT_EQ(plain.getItem(0)->height(), plain.getItem(0)->capHt);
    EXPECT_EQ(plain.getItem(1)->top(), plain.getItem(0)->capHt);
    EXPECT_EQ(plain.height(), plain.naturalHeight());
  }
  // opening a sub-item fires onOpen twice, makes its panel once, and grows the side item
  int opens = 0;
  sub->getItem(1)->onOpen = [&](TObject*) { ++opens; };
  sub->getItem(1)->click();
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(needSub, 1);
  EXPECT_EQ(sub->getItem(1)->height(), subCap + 40);
  EXPECT_EQ(sub->height(), sub->menu->naturalHeight() + 3 * subCap + 40);
  EXPECT_EQ(layers->height(), sub->height() + cap);
  EXPECT_EQ(sub->getItem(2)->top(), sub->getItem(1)->top() + subCap + 40);
  sub->getItem(1)->click();   // closing fires none
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(sub->getItem(1)->height(), subCap);

  // a sub-item knows the side bar that holds it; a disabled one is drawn grey
  TsubSideItem* woods = sub->getItem(2);
  EXPECT_EQ(woods->getSideBar(), &bar);
  woods->repaint();
  Application.processMessages();
  TDIBSection lit = Application.grab(woods);
  woods->setEnabled(false);
  EXPECT_FALSE(woods->fenabled);
  EXPECT_FALSE(woods->TWinControl::enabled());
  Application.processMessages();
  TDIBSection greyed = Application.grab(woods);
  ASSERT_FALSE(lit.empty());
  ASSERT_EQ(greyed.width(), lit.width());
  bool differs = false;
  for (int y = 0; y < std::min(woods->capHt, lit.height()); ++y)
    for (int x = 0; x < lit.width(); ++x) differs |= lit.pixel(x, y) != greyed.pixel(x, y);
  EXPECT_TRUE(differs) << "the disabled strip looks the same";
  woods->setEnabled(true);

  // a list taller than the maximum is cut to it, the menu's room counting against it
  for (int i = 0; i < 20; ++i) sub->add("Extra " + std::to_string(i), 100 + i);
  sub->doChangeHeight(nullptr);
  EXPECT_EQ(sub->height(), sub->maxHeight());
  EXPECT_EQ(sub->maxHeight(), 120);
  bar.setBounds(0, 0, 300, 300);   // the bar's resize hands its free height down
  Application.processMessages();
  EXPECT_EQ(sub->maxHeight(), bar.getMaxHeight());
  EXPECT_EQ(sub->height(), sub->maxHeight());
  EXPECT_EQ(layers->height(), sub->height() + cap);
  EXPECT_LE(sub->vScroll->height(), sub->maxHeight() - sub->menu->naturalHeight());

  // small buttons: the close cross goes to onReorder after 50 ms when there is no onDelete
  int reorders = 0, hitSeen = 0;
  sub->onReorder = [&](TObject* s) {
    ++reorders;
    hitSeen = static_cast<TsubSideItem*>(s)->hit;
  };
  TsubSideItem* first = sub->getItem(0);
  first->repaint();
  ASSERT_FALSE(first->closeBox.isEmpty());
  EXPECT_FALSE(first->downBox.isEmpty());
  TPoint cross = at(first, (first->closeBox.left + first->closeBox.right) / 2, first->capHt / 2);
  click(cross);
  EXPECT_EQ(reorders, 0);
  waitFor([&] { return reorders > 0; }, 10000);
  EXPECT_EQ(reorders, 1);
  EXPECT_EQ(hitSeen, subHitRemove);

  // the small buttons name themselves in the hint; the rest of the strip has none
  moveTo(cross);
  waitFor([&] { return first->hint == "remove"; });
  EXPECT_TRUE(first->showHint);
  EXPECT_EQ(first->hint, "remove");
  moveTo(at(first, first->downBox.left + 2, first->capHt / 2));
  waitFor([&] { return first->hint == "move down"; });
  EXPECT_EQ(first->hint, "move down");
  moveTo(at(first, os->gp(20), first->capHt / 2));
  waitFor([&] { return !first->showHint; });
  EXPECT_FALSE(first->showHint);
  EXPECT_EQ(first->hint, "");

  // on dark text the cross is red (200); a long caption stops before the small buttons,
  // so the empty place of the first item's "up" arrow keeps the strip's colour
  first->fontcolour = clBlack;
  first->setCaption(std::string(80, 'W'));
  first->repaint();
  Application.processMessages();
  TDIBSection shot = Application.grab(first);
  ASSERT_FALSE(shot.empty());
  auto count = [&](const TRect& box, auto pred) {
    int n = 0;
    for (int y = box.top; y < std::min(box.bottom, shot.height()); ++y)
      for (int x = box.left; x < std::min(box.right, shot.width()); ++x)
        if (pred(shot.pixel(x, y))) ++n;
    return n;
  };
  EXPECT_GT(count(first->closeBox, [](TColor c) { return c == TColor(200); }), 0);
  const TRect upPlace{first->downBox.left - (first->downBox.right - first->downBox.left), 0, first->downBox.left,
                      first->capHt};
  EXPECT_EQ(count(upPlace, [](TColor c) { return (c & 255) < 100; }), 0);
  // the first sub-item has no "move up" and the last no "move down": no box, no hit there
  EXPECT_TRUE(first->upBox.isEmpty());
  moveTo(at(first, (upPlace.left + upPlace.right) / 2, first->capHt / 2));
  Application.processMessages();
  EXPECT_EQ(first->hit, subHitNone);
  EXPECT_FALSE(first->showHint);
  TsubSideItem* last = sub->getItem(sub->getCount() - 1);
  sub->scrollIntoView(last);
  last->repaint();
  Application.processMessages();
  EXPECT_TRUE(last->downBox.isEmpty());
  EXPECT_FALSE(last->upBox.isEmpty());

  // deleting renumbers and lays out; the last one and a stale index are safe
  int before = sub->getCount();
  sub->deleteItem(0);
  EXPECT_EQ(sub->getCount(), before - 1);
  EXPECT_EQ(sub->getItem(0)->index, 0);
  EXPECT_EQ(sub->find(12), 0);
  while (sub->getCount() > 0) sub->deleteItem(sub->getCount() - 1);
  sub->deleteItem(0);
  EXPECT_FALSE(sub->vScroll->visible());
  EXPECT_EQ(sub->naturalHeight(), sub->menu->naturalHeight());
  bar.clear();
  delete sub;
}

TEST_F(SideBarTest, HeaderStatusLineHelpTextsAndCaptionButton) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  // a header above the items takes the height of its wrapped caption
  auto* header = new TsideHeader(&bar);
  EXPECT_EQ(bar.topPanel, header);
  EXPECT_EQ(header->getHeight(), 0) << "no caption, no height";
  header->caption = "Woodland creation plan for the northern compartments of the estate";
  bar.setBounds(0, 0, 300, 401);
  Application.processMessages();
  int hh = header->height();
  EXPECT_GT(hh, os->gp(10));
  TsideItem* a = bar.add("Layers", 1);
  TsideItem* b = bar.add("Tools", 2);
  bar.refreshHeight();
  EXPECT_EQ(a->top(), hh) << "items start below the header";
  EXPECT_EQ(b->top(), hh + a->height());

  // the status line shows the open item's status, and nothing when all are closed
  Tstatus line(form.get());
  line.setBounds(0, 450, 200, 20);
  status = &line;
  std::string shown;
  line.onStatus = [&](TObject*) { shown = line.caption(); };
  b->fStatus = "3 tools";
  bar.open(2);
  EXPECT_EQ(shown, "3 tools");
  bar.setSel(nullptr);
  EXPECT_EQ(shown, "");
  line.onStatus = nullptr;
  line.setcap("drawn");
  status = nullptr;

  // help texts show in the information panel while the pointer is over the item
  std::string helpFile = data->path() + "help.ini";
  writeFileAtomic(helpFile, "[layers]\nintro=Layers are drawn in list order\n");
  helpIni = std::make_unique<TQVini>(helpFile, true);
  a->helpString = "layers|intro";
  moveTo(at(a, 30, 5));
  Application.processMessages();
  a->doMouseEnter();
  EXPECT_TRUE(bar.infoPanel->visible());
  EXPECT_EQ(bar.infoPanel->text(), "Layers are drawn in list order");
  a->doMouseLeave();
  EXPECT_FALSE(bar.infoPanel->visible());
  a->doMouseEnter();
  EXPECT_TRUE(bar.infoPanel->visible()) << "the same text shows again on the next visit";
  a->doMouseLeave();
  bar.setHelp("layers|missing");
  EXPECT_FALSE(bar.infoPanel->visible());
  bar.setHelp("layers|intro");
  EXPECT_TRUE(bar.infoPanel->visible());
  // a side menu on the bar shows the help text of the button the pointer is over, and hides
  // it when the pointer is over nothing of it
  {
    Tsidemenu menu(form.get());
    menu.sidebar = &bar;
    Tsidemenuitem* tool = menu.add("Measure", 3);
    tool->helpString = "layers|intro";
    bar.infoPanel->setText("", "");
    menu.onMenuOver(tool);
    EXPECT_TRUE(bar.infoPanel->visible());
    EXPECT_EQ(bar.infoPanel->text(), "Layers are drawn in list order");
    menu.onMenuOver(nullptr);
    EXPECT_FALSE(bar.infoPanel->visible());
  }
  helpIni.reset();

  // a caption button ends 24 pixels before the right edge and explains itself
  a->buttonCaption = "SAVE";
  a->invalidate();
  Application.processMessages();
  Application.grab(a);
  EXPECT_FALSE(a->buttonBox.isEmpty());
  EXPECT_EQ(a->buttonBox.right, a->width() - os->gp(24));
  // its letters keep the colour the sub-caption was drawn in
  {
    bar.fontcolour2 = RGB(0, 255, 0);
    a->setSubCaption("draft");
    Application.processMessages();
    TDIBSection shot = Application.grab(a);
    const TRect& box = a->buttonBox;
    int green = 0, white = 0;
    for (int y = box.top + 1; y < box.bottom - 1; ++y)
      for (int x = box.left + 1; x < box.right - 1; ++x) {
        TColor p = shot.pixel(x, y);
        if (GetGValue(p) > 200 && GetRValue(p) < 100 && GetBValue(p) < 100) ++green;
        if (GetRValue(p) > 240 && GetGValue(p) > 240 && GetBValue(p) > 240) ++white;
      }
    EXPECT_GT(green, 0);
    EXPECT_EQ(white, 0);
    a->setSubCaption("");
  }
  a->doMouseMove(a->buttonBox.left + 2, 4);
  EXPECT_TRUE(a->showHint);
  EXPECT_EQ(a->hint, "Save project");
  a->doMouseMove(5, 5);
  EXPECT_FALSE(a->showHint);

  // a quick-menu arrow sits at the right end of the caption strip
  auto* arrow = new TquickMenuArrow(a);
  a->quickArrow = arrow;
  a->setBounds(a->left(), a->top(), a->width() - 1, a->height());
  Application.processMessages();
  EXPECT_EQ(arrow->left(), a->width() - a->fcapHt);
  EXPECT_EQ(arrow->width(), a->fcapHt);
  bar.clear();
}

TEST_F(SideBarTest, InformationPanelWrapsItsTextAndTheToolStripWorksAsRadioButtons) {
  TinfoPanel info(form.get());
  info.setBounds(0, 0, 200, 40);
  std::string text = "Drag the map to move it, turn the wheel to zoom, and double-click a compartment to edit it";
  info.setText("", text);
  ASSERT_TRUE(info.visible());
  int plain = info.height();
  EXPECT_EQ(plain, info.ww->fheight + 4);
  info.setText("Map", text);
  EXPECT_EQ(info.height(), plain + 16) << "a title adds 16 pixels";
  info.setText("", "");
  EXPECT_FALSE(info.visible());
  EXPECT_EQ(info.height(), plain + 16) << "an empty text keeps the height";
  info.setText("", text);
  EXPECT_EQ(info.height(), plain);
  info.setBounds(0, 0, 120, info.height());
  EXPECT_GT(info.height(), plain) << "narrower wraps into more lines";

  TminiToolStrip strip(form.get());
  strip.setBounds(0, 0, 300, 40);
  EXPECT_FALSE(strip.visible());
  Tbutton* pan = strip.add(1);
  Tbutton* poly = strip.add(6);
  EXPECT_TRUE(strip.visible());
  EXPECT_EQ(pan->hint, Tos::toolname(1));
  EXPECT_EQ(pan->left() + pan->width(), 299) << "the first tool sits at the right end";
  EXPECT_EQ(poly->left() + poly->width(), pan->left());
  int tools = 0;
  strip.onTool = [&](TObject*) { ++tools; };
  click(poly, 4, 4);
  EXPECT_EQ(tools, 1);
  EXPECT_EQ(strip.tool(), 6);
  EXPECT_EQ(strip.tag, 6);
  EXPECT_EQ(poly->state(), buttonDown);
  EXPECT_EQ(pan->state(), buttonUp);
  strip.setTool(99);
  EXPECT_EQ(strip.tool(), 0);
  EXPECT_EQ(poly->state(), buttonUp);
  strip.clear();
  EXPECT_FALSE(strip.visible());
  Tbutton* again = strip.add(6);
  EXPECT_EQ(again->left() + again->width(), 299);
  std::filesystem::create_directories("gallery");
  strip.setTool(6);
  EXPECT_TRUE(Application.grab(&strip).saveImage("gallery/mini_tool_strip.png"));
}

TEST_F(SideBarTest, TheBarsEmptyAreaFillIsHatchedInItsOwnColour) {
  TsideBar bar(form.get());
  bar.colour = RGB(0, 100, 200);
  TDIBSection r(40, 40);
  r.canvas().brush.color = clBlack;
  r.canvas().fillRect(TRect{0, 0, 40, 40});
  bar.NullFill(r.canvas(), TRect{0, 0, 30, 30});
  const TColor hatch = Tos::FadeColour(RGB(0, 100, 200), clWhite, 93);
  const TColor ground = Tos::FadeColour(RGB(0, 100, 200), clWhite, 97);
  int hatched = 0, plain = 0, other = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      TColor c = r.pixel(x, y);
      (c == hatch ? hatched : c == ground ? plain : other)++;
    }
  EXPECT_GT(hatched, 0);
  EXPECT_GT(plain, hatched);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(r.pixel(35, 35), TColor(clBlack)) << "nothing outside the box";
  EXPECT_EQ(r.canvas().brush.style, TBrushStyle::bsSolid);
}

TEST_F(SideBarTest, BannerStandsAtTheFootAndTheGroundAboveTakesItsCornerColour) {
  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 400);
  TDIBSection banner(60, 20);
  banner.canvas().brush.color = RGB(10, 90, 30);
  banner.canvas().fillRect(TRect{0, 0, 60, 20});
  banner.canvas().brush.color = RGB(200, 40, 40);
  banner.canvas().fillRect(TRect{0, 10, 60, 20});
  std::string file = data->path() + "banner.png";
  ASSERT_TRUE(banner.saveImage(file));
  bar.setBanner(data->path() + "missing.png");
  EXPECT_EQ(bar.bm, nullptr);
  bar.setBanner(file);
  ASSERT_NE(bar.bm, nullptr);
  Application.processMessages();
  TDIBSection shot = Application.grab(&bar);
  EXPECT_EQ(shot.pixel(100, 50), RGB(10, 90, 30)) << "above the banner: its top-left colour";
  EXPECT_EQ(shot.pixel(100, 395), RGB(200, 40, 40)) << "the banner's lower half at the foot, scaled to the width";
}

// Captions stand with the middle of their capitals on the middle of their strip: the item's
// caption on half the caption height, a menu button's caption and left text on half its top
// 18 design pixels.
TEST_F(SideBarTest, CaptionsAreCentredByTheirCapitals) {
  // the rows that hold ink of the wanted kind within the columns, as (first, last)
  auto inkRows = [](const TDIBSection& shot, int x0, int x1, int y1, auto isInk) {
    int first = -1, last = -1;
    for (int y = 0; y < y1; ++y)
      for (int x = std::max(0, x0); x < std::min(x1, shot.width()); ++x)
        if (isInk(shot.pixel(x, y))) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return std::pair<int, int>(first, last);
  };
  auto centredOn = [](std::pair<int, int> rows, double middle) {
    return rows.first >= 0 && std::abs((rows.first + rows.second + 1) / 2.0 - middle) <= 1.0;
  };

  TsideBar bar(form.get());
  bar.setBounds(0, 0, 300, 200);
  bar.withGradient = false;
  TsideItem* item = bar.add("HEATH", 1);
  item->setSubCaption("EDGE");
  bar.refreshHeight();
  item->repaint();
  Application.processMessages();
  TDIBSection strip = Application.grab(item);
  ASSERT_FALSE(strip.empty());
  const int x0 = os->gp(18);
  const auto white = [](TColor c) { return (c & 255) > 200 && ((c >> 8) & 255) > 200 && ((c >> 16) & 255) > 200; };
  const auto caption = inkRows(strip, x0, x0 + os->gp(30), item->capHt, white);
  EXPECT_TRUE(centredOn(caption, item->fcapHt / 2.0)) << caption.first << ".." << caption.second;

  Tsidemenu m(form.get());
  Tsidemenuitem* b = m.add("OAK", 1);
  b->leftText = "ELM";
  m.setBounds(10, 250, 240, m.naturalHeight());
  b->repaint();
  Application.processMessages();
  TDIBSection shot = Application.grab(b);
  ASSERT_FALSE(shot.empty());
  const double middle = os->gp(18) / 2.0;
  const auto dark = [](TColor c) { return (c & 255) < 80 && ((c >> 8) & 255) < 80 && ((c >> 16) & 255) < 80; };
  const auto blue = [](TColor c) { return ((c >> 16) & 255) - (c & 255) > 100; };
  const auto right = inkRows(shot, b->width() / 2, b->width() - os->gp(18), b->fheight, dark);
  const auto left = inkRows(shot, 0, b->width() / 2, b->fheight, blue);
  EXPECT_TRUE(centredOn(right, middle)) << right.first << ".." << right.second;
  EXPECT_TRUE(centredOn(left, middle)) << left.first << ".." << left.second;
}
