// The borderless tabbed main window, driven as a user would: tabs clicked, the divide and the
// edges dragged, the caption's buttons pressed, and the pixels it shows grabbed.
#include "controls/r_baseForm.h"
#include "controls/r_base_control.h"
#include "controls/r_messages.h"
#include "services/r_Monitors.h"
#include "controls_fixture.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base_ini.h"
#include "services/r_base_yo.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace {
// The program's main form in small: three tabs whose pages are made when first chosen.
class TestForm : public TtabForm {
public:
  explicit TestForm(bool failingPanorama = false) {
    start();
    add("Map", 1);
    add("Panorama", 2);
    add("Photo-montage", 3);
    redrawtabs(false);
    onNeedpage = [this, failingPanorama](TObject* sender) {
      auto* tab = static_cast<TformTab*>(sender);
      ++made[tab->id];
      if (failingPanorama && tab->id == 2) throw std::runtime_error("no panorama today");
      auto page = std::make_unique<TQVcontrol>(this);
      page->withBackground = true;
      page->colour = RGB(255, 255, 255);
      tab->page = page.get();
      pages.push_back(std::move(page));
    };
    onSelect = [this](TObject* s) { selects.push_back(static_cast<TformTab*>(s)->id); };
    onLeaveTab = [this](TObject* s) { leaves.push_back(static_cast<TformTab*>(s)->id); };
    setBounds(0, 0, 760, 500);
    show();
    Application.processMessages();
  }
  ~TestForm() override { pages.clear(); }

  TPoint at(int x, int y) { return clientToScreen(TPoint{x, y}); }
  void click(TWinControl* c) {
    TPoint p = c->clientToScreen(TPoint{c->width() / 2, c->height() / 2});
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
  }
  // a move without a button, so the form knows what lies under the pointer, then a drag
  // (screen points fixed at the start, as the hand moves over a window that moves under it)
  void drag(int x, int y, int toX, int toY) {
    TPoint from = at(x, y), middle = at((x + toX) / 2, (y + toY) / 2), to = at(toX, toY);
    Application.simulateMouse(WM_MOUSEMOVE, from);
    Application.simulateMouse(WM_LBUTTONDOWN, from);
    Application.simulateMouse(WM_MOUSEMOVE, middle, MK_LBUTTON);
    Application.simulateMouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Application.simulateMouse(WM_LBUTTONUP, to);
  }
  int hoverCursor(int x, int y) {
    Application.simulateMouse(WM_MOUSEMOVE, at(x, y));
    return cursor();
  }

  std::vector<std::unique_ptr<TQVcontrol>> pages;
  std::map<int, int> made;
  std::vector<int> selects, leaves;
};

int countNear(const TDIBSection& bm, const TRect& r, TColor c, int tolerance = 30) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(bm.height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(bm.width(), r.right); ++x) {
      TColor p = bm.pixel(x, y);
      if (std::abs(GetRValue(p) - GetRValue(c)) <= tolerance && std::abs(GetGValue(p) - GetGValue(c)) <= tolerance &&
          std::abs(GetBValue(p) - GetBValue(c)) <= tolerance)
        ++n;
    }
  return n;
}

TRect boundsIn(TWinControl* c) { return c->boundsRect(); }

// message boxes answered without showing them; their texts kept
struct Boxes {
  std::vector<std::string> texts;
  Boxes() {
    onMessageBox = [this](Tyo*, const std::string& text) {
      texts.push_back(text);
      return 1;
    };
  }
  ~Boxes() { onMessageBox = nullptr; }
};
}  // namespace

TEST_F(ControlsTest, EachPageIsMadeOnceWhenItsTabIsFirstChosen) {
  // The program becomes active when its first window is shown, and activation lays the row
  // out choosing the first tab; a window shown beforehand lets the form start with nothing
  // chosen whether or not another test ran first.
  {
    TForm first;
    first.setBounds(0, 0, 100, 100);
    first.show();
    Application.processMessages();
  }
  TestForm f;
  EXPECT_EQ(f.selected(), nullptr);
  EXPECT_TRUE(f.made.empty());   // laying the row out chooses nothing
  Application.onActivate();       // becoming active with nothing chosen chooses the first tab
  ASSERT_EQ(f.selected(), f.getTab(0));
  EXPECT_EQ(f.made[1], 1);

  f.click(f.getTab(1));
  EXPECT_EQ(f.selected(), f.getTab(1));
  EXPECT_EQ(f.made[2], 1);
  TWinControl* panorama = f.getTab(1)->page;
  ASSERT_NE(panorama, nullptr);
  EXPECT_TRUE(panorama->visible());
  EXPECT_FALSE(f.getTab(0)->page->visible());
  TRect c = f.clientrect();
  EXPECT_EQ(boundsIn(panorama), c);
  EXPECT_EQ(c, Rect(3, f.capH(), 760 - 3, 500 - 3));

  f.click(f.getTab(1));   // chosen again: runs again, makes nothing new
  f.click(f.getTab(0));
  EXPECT_EQ(f.made[1], 1);
  EXPECT_EQ(f.made[2], 1);
  EXPECT_TRUE(f.getTab(0)->page->visible());
  EXPECT_FALSE(panorama->visible());
  EXPECT_EQ(f.selects, (std::vector<int>{1, 2, 2, 1}));
  EXPECT_EQ(f.leaves, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(f.priorTab, f.getTab(0));
  EXPECT_EQ(f.find(3), f.getTab(2));
  EXPECT_EQ(f.find(99), nullptr);
  f.selectTab(7);   // outside the row: ignored
  EXPECT_EQ(f.selected(), f.getTab(0));
  // marking a tab chosen lays the row out again but switches no page and tells no one
  f.setSel(f.getTab(2));
  EXPECT_EQ(f.selected(), f.getTab(2));
  EXPECT_EQ(f.made.count(3), 0u);
  EXPECT_EQ(f.getTab(2)->page, nullptr);
  EXPECT_TRUE(f.getTab(0)->page->visible());
  EXPECT_EQ(f.selects.size(), 4u);
  f.setSel(f.getTab(0));
  EXPECT_EQ(Application.screenCursor(), crDefault);
}

TEST_F(ControlsTest, EachTabKeepsItsStatusText) {
  TestForm f;
  f.redrawtabs(true);
  f.setStatus("Map of the valley");
  f.click(f.getTab(1));
  EXPECT_EQ(f.status(), "");
  f.setStatus("Viewpoint 3");
  f.click(f.getTab(0));
  EXPECT_EQ(f.status(), "Map of the valley");
  f.click(f.getTab(1));
  EXPECT_EQ(f.status(), "Viewpoint 3");
}

TEST_F(ControlsTest, TheDivideIsClampedAndDraggedAndTheTabsFollowIt) {
  TestForm f;
  f.setx(150);
  EXPECT_EQ(f.xDivide(), 200);
  f.redrawtabs(false);
  EXPECT_EQ(f.getTab(0)->left(), os->gp(204));
  f.setx(450);
  EXPECT_EQ(f.xDivide(), 400);
  f.redrawtabs(false);
  EXPECT_EQ(f.getTab(0)->left(), os->gp(404));
  EXPECT_TRUE(f.xBox.isEmpty());   // without a divide handler there is nothing to drag

  int moved = 0;
  f.onXdivide = [&](TObject*) {
    ++moved;
    f.redrawtabs(false);
  };
  f.setx(250);
  EXPECT_EQ(f.xBox, Rect(248, 1, 252, f.capH() - 1));
  EXPECT_EQ(f.hoverCursor(250, 10), crSizeWE);
  f.drag(250, 10, 320, 12);
  EXPECT_EQ(f.xDivide(), 320);
  EXPECT_EQ(f.getTab(0)->left(), os->gp(324));
  EXPECT_EQ(f.xBox, Rect(318, 1, 322, f.capH() - 1));
  EXPECT_GE(moved, 2);
  f.drag(320, 10, 900, 10);
  EXPECT_EQ(f.xDivide(), 400);
}

TEST_F(ControlsTest, TheCaptionShowsTheProgramIconFromTheResources) {
  TestForm f;
  ASSERT_TRUE(f.iconbm);
  // the conifer's greens and the trunk's brown on red, the colour left transparent
  int red = 0, green = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const TColor c = f.iconbm->pixel(x, y);
      if (c == clRed) ++red;
      else if (GetGValue(c) > GetRValue(c)) ++green;
    }
  EXPECT_GT(green, 150) << "the tree is drawn";
  EXPECT_GT(red, 400) << "around it the icon is transparent";
  EXPECT_EQ(f.iconTransparentColour, clRed);
  // drawn in the caption: some of the caption's left corner is the tree's green
  TDIBSection shot = Application.grab(&f);
  int shown = 0;
  for (int y = 4; y < f.fcapH - 4; ++y)
    for (int x = 4; x < f.fcapH - 4; ++x) {
      const TColor c = shot.pixel(x, y);
      if (GetGValue(c) > GetRValue(c) + 30 && GetGValue(c) > GetBValue(c)) ++shown;
    }
  EXPECT_GT(shown, 20);
}

TEST_F(ControlsTest, TheWindowShowsItsCaptionTitleAndTabs) {
  TestForm f;
  f.redrawtabs(true);
  f.click(f.getTab(1));
  f.setStatus("Viewpoint over the valley");
  f.repaint();
  TDIBSection shot = Application.grab(&f);
  ASSERT_EQ(shot.width(), 760);
  ASSERT_EQ(shot.height(), 500);
  EXPECT_TRUE(shot.saveImage(std::string(SILVANTA_BINARY_DIR) + "/tabbed-window.png"));
  int capH = f.capH();
  TColor caption = f.active ? f.colour : RGB(220, 220, 220);
  // the caption bar in its colour, with the white letters of the title
  EXPECT_GT(countNear(shot, Rect(0, 0, 760, capH), caption, 4), 760 * capH / 3);
  // no menu box is drawn without a menu handler, so the title follows the icon directly
  EXPECT_EQ(f.menuW, 0);
  int titleLeft = capH / 4 + capH + f.menuW - 4;
  EXPECT_GT(countNear(shot, Rect(titleLeft, 1, titleLeft + f.titlebm->width(), capH), clWhite, 60), 15);
  // the halved title's last row is caption, with no slice of the double-size letters in it
  for (const auto& [bm, ground] : {std::pair{f.titlebm.get(), f.colour}, std::pair{f.titlebm2.get(), RGB(220, 220, 220)}}) {
    const int last = bm->height() - 1;
    EXPECT_EQ(countNear(*bm, Rect(0, last, bm->width(), last + 1), ground, 0), bm->width());
  }
  // the chosen tab in the selection colour with white text, the others pale with dark text
  TRect chosen = f.getTab(1)->boundsRect(), other = f.getTab(0)->boundsRect();
  TColor sel = f.active ? os->selColour : RGB(128, 128, 128);
  EXPECT_GT(countNear(shot, chosen, sel, 4), chosen.width() * chosen.height() / 2);
  EXPECT_GT(countNear(shot, chosen, clWhite, 80), 10);
  EXPECT_GT(countNear(shot, other, RGB(245, 255, 255), 4), other.width() * other.height() / 2);
  EXPECT_GT(countNear(shot, other, clBlack, 100), 10);
  // the status text beside the tabs, and the chosen page below the caption
  EXPECT_GT(countNear(shot, f.fstatusRect, clBlack, 100), 10);
  EXPECT_EQ(shot.pixel(380, 300), clWhite);
  // the close button's cross
  EXPECT_GT(countNear(shot, Rect(760 - capH, 0, 760, capH), clBlack, 100), 10);
}

TEST_F(ControlsTest, APageThatFailsIsReportedAndTheWindowStaysUsable) {
  Boxes boxes;
  TestForm f(true);
  f.redrawtabs(true);
  f.click(f.getTab(1));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("Error: runtime_error\rSource: ", 0), 0u) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("\rLast windows message: WM_"), std::string::npos);
  // the tab is chosen without a page: the others are hidden
  EXPECT_EQ(f.selected(), f.getTab(1));
  EXPECT_EQ(f.getTab(1)->page, nullptr);
  EXPECT_FALSE(f.getTab(0)->page->visible());
  EXPECT_EQ(Application.screenCursor(), crDefault);
  f.click(f.getTab(2));
  EXPECT_EQ(f.selected(), f.getTab(2));
  EXPECT_TRUE(f.getTab(2)->page->visible());
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(ControlsTest, TheExceptionReportIsLoggedAndShownUnlessThePointerWasMoving) {
  Boxes boxes;
  TestForm f;
  int errors = 0;
  f.onError = [&](TObject*) { ++errors; };
  TQVcontrol view(&f);
  view.setproc("draw");
  view.seterr("step 4");
  os->lastWindowsMessage = WM_KEYDOWN;
  f.MyExceptionHandler(nullptr, std::out_of_range("index 7"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "Error: out_of_range\rSource: p_window.TApplication\rLast windows message: WM_KEYDOWN\r"
            "Context: r_base.TQVcontrol.draw [step 4]].step 4");
  EXPECT_EQ(os->procnames->count(), 0);
  os->lastWindowsMessage = WM_MOUSEMOVE;
  f.MyExceptionHandler(nullptr, std::runtime_error("while moving"));
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(errors, 2);
  // a procedure stack without an error text gives no context
  os->lastWindowsMessage = WM_KEYDOWN;
  view.setproc("paint");
  os->err.clear();
  f.MyExceptionHandler(nullptr, std::runtime_error("no text"));
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "Error: runtime_error\rSource: p_window.TApplication\rLast windows message: WM_KEYDOWN");
}

TEST_F(ControlsTest, EdgesAndCaptionShowTheirCursors) {
  TestForm f;
  int w = f.width(), h = f.height();
  struct Case {
    int x, y, cursor;
  } cases[] = {
      {2, 2, crSizeWE},   {2, h - 2, crSizeNESW}, {w - 2, h - 2, crSizeNWSE}, {w - 2, 200, crSizeWE},
      {300, h - 2, crSizeNS}, {300, 1, crSizeNS}, {300, 12, crSizeAll},     {300, 200, crDefault},
      {w - 10, 200, crDefault},   // below the close button: no button
      {w - 5, 12, crHandPoint},
  };
  for (const Case& c : cases) EXPECT_EQ(f.hoverCursor(c.x, c.y), c.cursor) << c.x << "," << c.y;
  EXPECT_EQ(f.hit, hitClose);
  f.setMaximized(true);
  EXPECT_EQ(f.hoverCursor(2, 2), crDefault);   // no edges, and the caption does not move
  EXPECT_EQ(f.hit, hitCaption);
}

TEST_F(ControlsTest, DraggingAnEdgeSizesTheWindowAndRefitsThePage) {
  TestForm f;
  f.redrawtabs(true);
  TRect before = f.boundsRect();
  f.drag(before.width() - 2, before.height() - 2, before.width() - 52, before.height() - 42);
  TRect after = f.boundsRect();
  EXPECT_EQ(after.left, before.left);
  // the edge goes where the pointer is
  EXPECT_EQ(after.width(), before.width() - 52);
  EXPECT_EQ(after.height(), before.height() - 42);
  EXPECT_EQ(boundsIn(f.getTab(0)->page), f.clientrect());
  EXPECT_EQ(f.clientrect().right, after.width() - 3);
  EXPECT_EQ(f.cursor(), crDefault);
  // the left edge moves the window's left side
  f.drag(2, 200, 32, 200);
  EXPECT_EQ(f.boundsRect().left, before.left + 32);
  EXPECT_EQ(f.boundsRect().right, after.right);
  // the caption moves the whole window
  TRect b = f.boundsRect();
  f.drag(300, 10, 320, 25);
  EXPECT_EQ(f.boundsRect(), Rect(b.left + 20, b.top + 15, b.right + 20, b.bottom + 15));
}

TEST_F(ControlsTest, MaximizingByTheButtonRefitsThePageAfterAShortWait) {
  TestForm f;
  f.redrawtabs(true);
  TRect box = f.boundsRect();
  int maximizedEvents = 0;
  f.onMaximized = [&](TObject*) { ++maximizedEvents; };
  f.selects.clear();
  int cell = f.width() - f.capH() - f.capH() / 2;   // the middle of the maximize button
  f.hoverCursor(cell, 10);
  ASSERT_EQ(f.hit, hitMaximize);
  Application.simulateMouse(WM_LBUTTONDOWN, f.at(cell, 10));
  Application.simulateMouse(WM_LBUTTONUP, f.at(cell, 10));
  EXPECT_TRUE(f.maximized());
  TRect t = workarea();
  int fullHeight = t.height() == Application.screenHeight() ? t.height() - 3 : t.height();
  EXPECT_EQ(f.boundsRect(), Bounds(t.left, t.top, t.width(), fullHeight));
  EXPECT_GE(maximizedEvents, 2);
  TWinControl* page = f.getTab(0)->page;
  // until the refit the page is out of sight and the window says it is resizing
  EXPECT_GT(page->left(), f.clientrect().right);
  f.repaint();
  TDIBSection shot = Application.grab(&f);
  EXPECT_GT(countNear(shot, Rect(0, f.capH() + 2, shot.width(), shot.height()), clBlack, 60), 20);
  waitFor([&] { return page->left() == f.clientrect().left; });
  EXPECT_EQ(boundsIn(page), f.clientrect());
  EXPECT_EQ(f.selects, (std::vector<int>{1}));   // the same tab chosen again
  EXPECT_EQ(f.sizeStatus, sizeNone);

  cell = f.width() - f.capH() - f.capH() / 2;
  f.hoverCursor(cell, 10);
  Application.simulateMouse(WM_LBUTTONDOWN, f.at(cell, 10));
  Application.simulateMouse(WM_LBUTTONUP, f.at(cell, 10));
  EXPECT_FALSE(f.maximized());
  EXPECT_EQ(f.boundsRect(), box);
  waitFor([&] { return boundsIn(page) == f.clientrect(); });
  EXPECT_EQ(boundsIn(page), f.clientrect());
}

TEST_F(ControlsTest, TheWindowBoxIsRememberedInTheSettings) {
  TRect t = workarea();
  {
    TtabForm f;
    f.start();
    // nothing saved: the default box's corner, brought onto the work area
    EXPECT_EQ(f.left(), std::max(0, (t.width() - 1280) / 2));
    EXPECT_EQ(f.top(), (t.height() - 720) / 2);
    f.setBounds(t.left + 20, t.top + 30, 500, 400);
    f.setMaximized(true);
    f.closedown();
    EXPECT_EQ(settings().readString("settings", "last box", ""), "yes,20,30,520,430");
    EXPECT_TRUE(settings().changed);
    // a maximize and restore returns to the box the window had before
    f.setMaximized(false);
    EXPECT_EQ(f.boundsRect(), Bounds(t.left + 20, t.top + 30, 500, 400));
    f.closedown();
    EXPECT_EQ(settings().readString("settings", "last box", ""),
              "no," + std::to_string(t.left + 20) + "," + std::to_string(t.top + 30) + ",500,400");
  }
  {
    TtabForm g;
    g.start();
    EXPECT_EQ(g.boundsRect(), Bounds(t.left + 20, t.top + 30, 500, 400));
  }
  // saved maximized: maximized again and then restored, the window returns to the saved box
  settings().writestring("settings", "last box", "yes,40,50,640,450");
  TtabForm h;
  h.start();
  h.setMaximized(true);
  h.setMaximized(false);
  EXPECT_EQ(h.boundsRect(), Bounds(t.left + 40, t.top + 50, 600, 400));
}

TEST_F(ControlsTest, AWindowPlacedPastTheWorkAreaIsBroughtBack) {
  TRect t = workarea();
  settings().writestring("settings", "last box", "no,-40,10,900,600");
  TtabForm f;
  f.start();
  EXPECT_EQ(f.left(), 0);
  EXPECT_EQ(f.top(), 10);
  EXPECT_EQ(f.width(), std::min(900, t.right));
  EXPECT_EQ(f.height(), 600);

  // a window closed maximized keeps the box to restore to
  settings().writestring("settings", "last box", "yes,10,20,610,420");
  TtabForm g;
  g.start();
  EXPECT_EQ(g.lastBox, Rect(10, 20, 610, 420));
  g.setMaximized(true);
  g.setMaximized(false);
  EXPECT_EQ(g.boundsRect(), Rect(10 + t.left, 20 + t.top, 610 + t.left, 420 + t.top));
}

TEST_F(ControlsTest, ASavedBoxThatCannotBeShownGivesTheDefaultPlacement) {
  TRect t = workarea();
  for (const char* saved : {"no", "no,160,140,0,0", "text", "no,10,20,-500,-400", "no,5000,5000,800,600",
                            "no,-5000,10,800,600", "no,10,20,500", "no,10,20,500,400,9", "maybe,10,20,500,400",
                            "no,10,x,500,400"}) {
    settings().writestring("settings", "last box", saved);
    TtabForm f;
    f.start();
    EXPECT_EQ(f.left(), std::max(0, (t.width() - 1280) / 2)) << saved;
    EXPECT_EQ(f.top(), (t.height() - 720) / 2) << saved;
    EXPECT_GE(f.width(), f.minwidth) << saved;
    EXPECT_GE(f.height(), f.minheight) << saved;
  }
  // a box saved maximized at nothing: the restore goes to the default box
  settings().writestring("settings", "last box", "yes,0,0,0,0");
  TtabForm g;
  g.start();
  g.setMaximized(true);
  g.setMaximized(false);
  EXPECT_GE(g.width(), g.minwidth);
  EXPECT_GE(g.height(), g.minheight);
  EXPECT_EQ(g.left(), (t.width() - 1280) / 2 + t.left);
}

TEST_F(ControlsTest, TheWindowNeverGetsSmallerThanItsCaptionAndTabsNeed) {
  TestForm f;
  ASSERT_GT(f.minwidth, 3 * f.capH());
  ASSERT_GT(f.minheight, f.capH());
  f.setBounds(10, 10, 0, 0);
  EXPECT_EQ(f.boundsRect(), Bounds(10, 10, f.minwidth, f.minheight));
  f.setBounds(0, 0, 760, 500);
  // the right edge dragged past the left one stops at the smallest width
  TRect b = f.boundsRect();
  f.drag(b.width() - 2, 200, -300, 200);
  EXPECT_EQ(f.boundsRect(), Rect(b.left, b.top, b.left + f.minwidth, b.bottom));
  // the left edge dragged past the right one: the right edge stays
  f.setBounds(0, 0, 760, 500);
  b = f.boundsRect();
  f.drag(2, 200, 900, 200);
  EXPECT_EQ(f.boundsRect(), Rect(b.right - f.minwidth, b.top, b.right, b.bottom));
  // the bottom edge dragged above the top one
  f.setBounds(0, 0, 760, 500);
  b = f.boundsRect();
  f.drag(300, b.height() - 2, 300, -200);
  EXPECT_EQ(f.boundsRect(), Rect(b.left, b.top, b.right, b.top + f.minheight));
}

TEST_F(ControlsTest, ATabHandlerThatThrowsStillGivesThePointerBack) {
  Boxes boxes;
  TestForm f;
  f.onSelect = [](TObject*) { throw std::runtime_error("select failed"); };
  f.click(f.getTab(1));
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(Application.screenCursor(), crDefault);
  f.onSelect = nullptr;
  f.onLeaveTab = [](TObject*) { throw std::runtime_error("leave failed"); };
  f.click(f.getTab(2));
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(Application.screenCursor(), crDefault);
}

TEST_F(ControlsTest, TheStatusShowsTheFileNameInWhite) {
  TestForm f;
  f.redrawtabs(false);
  ASSERT_GE(f.statusBm->width(), 100);
  TRect whole = Rect(0, 0, f.statusBm->width(), f.statusBm->height());
  f.setStatus("Planting plan");
  EXPECT_EQ(countNear(*f.statusBm, whole, clWhite, 40), 0);
  EXPECT_GT(countNear(*f.statusBm, whole, clBlack, 80), 10);
  f.setFname("/data/maps/wood.dra");
  int white = countNear(*f.statusBm, whole, clWhite, 40);
  EXPECT_GT(white, 10);
  EXPECT_GT(countNear(*f.statusBm, whole, clBlack, 80), 10);   // the folders and the extension
  f.setStatus("/data/maps/wood.dra [read only]");
  EXPECT_GT(countNear(*f.statusBm, whole, clWhite, 40), white);
  EXPECT_TRUE(fontman->charAtt.empty());
  // a "." in the remark leaves the extension in the status colour
  f.setStatus("/data/maps/wood.dra [2.5 ha]");
  TCanvas& c = f.statusBm->canvas();
  const int from = os->gp(8) + c.textWidth("/data/maps/wood"), to = os->gp(8) + c.textWidth("/data/maps/wood.dra");
  EXPECT_GT(countNear(*f.statusBm, Rect(from, 0, to, f.statusBm->height()), clBlack, 80), 10);
  // a wider window resizes the status bitmap, which starts out black: the status is painted
  // into it again on its own background
  f.setBounds(f.left(), f.top(), f.width() + 40, f.height());
  f.redrawtabs(false);
  int painted = 0;
  for (int y = 0; y < f.statusBm->height(); ++y)
    for (int x = 0; x < f.statusBm->width(); ++x) painted += f.statusBm->pixel(x, y) != clBlack;
  EXPECT_GT(painted, f.statusBm->width() * f.statusBm->height() / 2);
}

TEST_F(ControlsTest, TheStatusAreaIsTheRoomLeftOfTheCaptionButtons) {
  TestForm f;
  f.redrawtabs(false);
  int statusx = f.statusx, capH = f.capH();
  f.setBounds(0, 0, statusx + 4 * capH + 2 + 10, 300);
  f.redrawtabs(false);
  EXPECT_EQ(f.statusBm->width(), 10);
  f.setBounds(0, 0, statusx + 4 * capH + 2 + 20, 300);
  f.redrawtabs(false);
  EXPECT_EQ(f.statusBm->width(), 20 + capH);
  EXPECT_EQ(f.statusRect(), Rect(statusx, 0, statusx + 20 + capH, capH));
}

TEST_F(ControlsTest, AWindowWithoutSizePaintsNothing) {
  TestForm f;
  // the window system may still leave a window without size, its smallest size notwithstanding
  f.setMinimumSize(0, 0);
  f.TWinControl::setBounds(0, 0, 0, 0);
  f.repaint();
  f.setStatus("still here");
  f.redrawtabs(true);
  EXPECT_EQ(f.selected(), f.getTab(0));
  EXPECT_TRUE(Application.grab(&f).empty() || Application.grab(&f).width() <= 1);
}

TEST(Messages, NamesOfWindowMessages) {
  struct Case {
    uint32_t number;
    const char* name;
  } cases[] = {{0, "WM_NULL"},       {15, "WM_PAINT"},      {126, "WM_DISPLAYCHANGE"}, {176, "EM_GETSEL"},
               {224, "SBM_SETPOS"},  {240, "BM_GETCHECK"},  {255, "WM_INPUT"},         {256, "WM_KEYDOWN"},
               {512, "WM_MOUSEMOVE"}, {522, "WM_MOUSEWHEEL"}, {532, "WM_SIZING"},      {911, "WM_PENWINLAST"},
               {1024, "DDM_SETFMT"}, {4, "unknown message"}, {5000, "unknown message"}};
  for (const Case& c : cases) EXPECT_EQ(messageName(c.number), c.name) << c.number;
}

TEST_F(ControlsTest, AChangeOfTheScreensMaximizesTheWindowAgain) {
  TestForm f;
  f.redrawtabs(true);
  Application.postMessage(&f, WM_DISPLAYCHANGE, 0, 0);
  waitFor([&] { return f.maximized(); });
  EXPECT_TRUE(f.maximized());
  TRect t = workarea();
  EXPECT_EQ(f.left(), t.left);
  EXPECT_EQ(f.width(), t.width());
  // not while minimized
  f.setMaximized(false);
  f.sizeStatus = sizeRestoredOrMinimized;
  TMsg msg;
  msg.hwnd = &f;
  msg.message = WM_DISPLAYCHANGE;
  f.wndProc(msg);
  EXPECT_FALSE(f.maximized());
}

TEST_F(ControlsTest, ADisabledTabIsPaleAndIgnoresClicks) {
  TestForm f;
  f.redrawtabs(true);
  TformTab* tab = f.getTab(2);
  tab->setEnabled(false);
  tab->redraw();
  EXPECT_EQ(tab->bm->pixel(tab->bm->width() / 2, 3), f.disabledColour);
  Application.setScreenCursor(crHourGlass);
  f.selectTab(2);
  EXPECT_EQ(f.selected(), f.getTab(0));
  EXPECT_EQ(f.made.count(3), 0u);
  EXPECT_EQ(Application.screenCursor(), crDefault);   // the ignored click still ends on the default
}

TEST_F(ControlsTest, LeftButtonsRunLeftwardFromTheDivide) {
  TestForm f;
  TformButton* layers = f.addLeftButton("Layers", 7);
  TformButton* plus = f.addLeftButton("", 8);
  plus->setType(1);
  int pressed = 0;
  f.onButton = [&](TObject* s) { pressed = static_cast<TformButton*>(s)->id; };
  f.redrawtabs(false);
  EXPECT_EQ(layers->boundsRect().right, os->gp(f.xDivide() - 4));
  EXPECT_EQ(plus->boundsRect().right, layers->left() - os->gp(2));
  EXPECT_EQ(plus->width(), os->gp(16));
  // the plus sign in blue at its right
  int blue = 0;
  for (int y = 0; y < plus->bm->height(); ++y)
    for (int x = 0; x < plus->bm->width(); ++x) blue += plus->bm->pixel(x, y) == clBlue;
  EXPECT_GT(blue, 6);
  Application.setScreenCursor(crHourGlass);
  f.click(layers);
  EXPECT_EQ(pressed, 7);
  EXPECT_EQ(f.selected(), f.getTab(0));   // the row is laid out, choosing the first tab
  EXPECT_EQ(Application.screenCursor(), crDefault);
  Application.setScreenCursor(crHourGlass);
  f.click(plus);                          // with a tab chosen: no tab click on the way
  EXPECT_EQ(pressed, 8);
  EXPECT_EQ(Application.screenCursor(), crDefault);
}

TEST_F(ControlsTest, ADoubleClickOnTheCaptionMaximizes) {
  TestForm f;
  TPoint p = f.at(300, 10);
  Application.simulateMouse(WM_MOUSEMOVE, p);
  Application.simulateMouse(WM_LBUTTONDOWN, p);
  Application.simulateMouse(WM_LBUTTONUP, p);
  Application.simulateMouse(WM_LBUTTONDBLCLK, p);
  Application.simulateMouse(WM_LBUTTONUP, p);
  EXPECT_TRUE(f.maximized());
}

TEST_F(ControlsTest, TheMenuBoxRightStatusAndStatusHoverOfTheCaption) {
  TestForm f;
  // the menu box: the hand over it, a press opens the menu below it
  int menus = 0;
  f.setOnmenu([&](TObject* s) { menus += s == &f; });
  f.repaint();
  ASSERT_FALSE(f.menuBox().isEmpty());
  const TRect mb = f.menuBox();
  EXPECT_EQ(f.hoverCursor(mb.left + 2, mb.top + 2), crHandPoint);
  EXPECT_EQ(f.hit, 6);
  Application.simulateMouse(WM_LBUTTONDOWN, f.at(mb.left + 2, mb.top + 2));
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(f.hit, 7);
  EXPECT_EQ(f.menuXY, f.clientToScreen(TPoint{mb.left, mb.bottom}));
  Application.simulateMouse(WM_LBUTTONUP, f.at(mb.left + 2, mb.top + 2));
  EXPECT_EQ(f.hit, 0);

  // the right status in navy (grey while the window is inactive) at the right end of the
  // status area
  f.redrawtabs(false);
  const TColor right = f.active ? TColor(0x800000) : TColor(0x808080);
  ASSERT_GE(f.statusBm->width(), 200);
  const int w = f.statusBm->width(), h = f.statusBm->height();
  f.setStatus("Planting");
  EXPECT_EQ(countNear(*f.statusBm, Rect(w / 2, 0, w, h), right, 20), 0);
  f.setRStatus("Grid");
  EXPECT_GT(countNear(*f.statusBm, Rect(w / 2, 0, w, h), right, 20), 5);
  EXPECT_EQ(countNear(*f.statusBm, Rect(0, 0, w / 2, h), right, 20), 0);

  // over the status area with a handler: told on entering (the form) and on leaving (nobody)
  std::vector<TObject*> over;
  f.onOverStatus = [&](TObject* s) { over.push_back(s); };
  const TRect sr = f.statusRect();
  ASSERT_FALSE(sr.isEmpty());
  EXPECT_EQ(f.hoverCursor(sr.left + 5, sr.top + 5), crSizeAll);
  f.hoverCursor(sr.left + 9, sr.top + 5);   // still over it: no second call
  f.hoverCursor(f.width() / 2, f.capH() + 40);
  EXPECT_EQ(over, (std::vector<TObject*>{&f, nullptr}));
  // straight from the status area onto the top edge above it: the leaving is told too
  over.clear();
  f.hoverCursor(sr.left + 5, sr.top + 5);
  ASSERT_FALSE(f.maximized());
  EXPECT_EQ(f.hoverCursor(sr.left + 5, 1), crSizeNS);
  EXPECT_EQ(over, (std::vector<TObject*>{&f, nullptr}));

  // a reset puts the window back on (100, 100) at 1000 × 720; a simulated magnification
  // scales the caption
  f.ResetMonitor();
  EXPECT_FALSE(f.maximized());
  EXPECT_EQ(f.boundsRect(), Bounds(100, 100, 1000, 720));
  f.setMonitor(1);   // the window stays where it is: it is placed by its saved box alone
  EXPECT_EQ(f.boundsRect(), Bounds(100, 100, 1000, 720));
  const double was = os->fontMagnification();
  f.SimulateMagnification(was * 2);
  EXPECT_EQ(f.capH(), os->gp(22));
  EXPECT_NEAR(f.capH(), 44 * was, 1);
  os->setMagnify(was);
  f.setCapH(os->gp(22));
}

TEST_F(ControlsTest, LeftStatusShortTabsActivationAndTheInitializingMessage) {
  TestForm f;
  // while the program starts (no page yet) the window says so in the middle of its client area
  const int32_t was = f.sizeStatus;
  f.sizeStatus = 6;
  f.repaint();
  TDIBSection starting = Application.grab(&f);
  const int top = static_cast<int>(std::nearbyint(0.4 * f.height()));
  const TRect middle = Rect(f.width() / 2 - 80, top, f.width() / 2 + 80, top + 40);
  EXPECT_GT(countNear(starting, middle, clBlack, 60), 20);
  f.sizeStatus = was;
  f.repaint();
  EXPECT_EQ(countNear(Application.grab(&f), middle, clBlack, 60), 0);

  f.redrawtabs(true);
  std::vector<TObject*> activated;
  f.onActivateForm = [&](TObject* s) { activated.push_back(s); };
  f.doDeActivate();
  EXPECT_FALSE(f.active);
  f.setLeftStatus("Grid");   // an inactive form keeps its left status as it was
  f.doActivate();
  EXPECT_TRUE(f.active);
  EXPECT_EQ(activated, (std::vector<TObject*>{&f, &f}));
  const int capH = f.capH(), divide = f.xDivide();
  // blue ink, its edges smoothed into the caption's pale blue
  auto blueInk = [](const TDIBSection& s, const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += GetBValue(s.pixel(x, y)) - GetRValue(s.pixel(x, y)) > 110;
    return n;
  };
  f.repaint();
  TDIBSection before = Application.grab(&f);
  EXPECT_EQ(blueInk(before, Rect(0, 0, divide, capH)), 0);
  // the left status in blue, ending 8 pixels left of the divide
  f.setLeftStatus("Grid");
  f.repaint();
  TDIBSection shot = Application.grab(&f);
  EXPECT_GT(blueInk(shot, Rect(divide - 60, 0, divide - 7, capH)), 5);
  EXPECT_EQ(blueInk(shot, Rect(divide - 7, 0, divide + 2, capH)), 0);

  // a short tab is two design pixels lower and still stands on the caption's bottom edge
  TformTab* tab = f.getTab(2);
  tab->setshort(true);
  EXPECT_EQ(tab->height(), os->gp(16));
  f.redrawtabs(false);
  EXPECT_EQ(tab->boundsRect().bottom, capH);
  tab->setshort(false);
  EXPECT_EQ(tab->height(), os->gp(18));

}

// The help button's hint goes when the pointer leaves the button, also where the form itself
// hears no more of the pointer: over a control inside the window, or off the window.
TEST_F(ControlsTest, TheHelpButtonsHintGoesWhenThePointerMovesOffIt) {
  TestForm f;
  f.onHelp = [](TObject*) {};
  f.helpHint = "show manual";
  TQVcontrol inside(&f);
  inside.setBounds(10, f.capH() + 30, 200, 100);
  inside.show();
  Application.processMessages();
  const int cap = f.capH();
  const TPoint button = f.at(f.width() - 7 * cap / 2, cap / 2);
  // the hint's top left corner lies under the pointer's column, below the caption
  const TPoint inHint = f.at(f.width() - 7 * cap / 2 + 4, cap + 6);
  auto hintShown = [&] { return dynamic_cast<TQVhintWindow*>(Application.controlAtPos(inHint)) != nullptr; };
  auto settle = [](std::function<bool()> done) {
    for (uint32_t start = getTickCount(); !done() && getTickCount() - start < 3000;) Application.processMessages();
  };
  const struct {
    const char* where;
    TPoint to;
  } cases[] = {{"a control inside the window", inside.clientToScreen(TPoint{50, 50})},
               {"off the window", f.at(f.width() + 40, f.height() / 2)},
               {"the caption beside the button", f.at(f.width() - 9 * cap / 2, cap / 2)}};
  // the pointer moved as the window system moves it: to its place, then an event to the
  // window there, if any
  auto moveTo = [](TPoint p) {
    Application.setCursorPos(p);
    Application.simulateMouse(WM_MOUSEMOVE, p);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    moveTo(button);
    settle(hintShown);
    ASSERT_EQ(f.hit, hitHelp);
    // held: resting on the button it stays
    const uint32_t start = getTickCount();
    while (getTickCount() - start < 300) Application.processMessages();
    ASSERT_TRUE(hintShown());
    moveTo(c.to);
    settle([&] { return !hintShown(); });
    EXPECT_FALSE(hintShown());
  }
}
