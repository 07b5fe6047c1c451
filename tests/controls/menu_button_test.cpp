// Pop-up menus, buttons, modal pop-ups and the dialog host, driven through simulated input.
#include "controls/r_edit_button.h"
#include "controls/r_edit_menu.h"
#include "services/r_File.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_modal.h"
#include "platform/p_window_extras.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_log.h"
#include "raster/r_base_bitmap.h"
#include "widgets_fixture.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {
// the screen point of entry i of a menu popped up at (x, y): its rows stack inside a frame
TPoint entryPoint(TpopUpMenu3& m, TmenuItem3* tree, int x, int y, int i) {
  int top = y + 2;
  for (int k = 0; k < i; ++k) {
    int w = 0, h = 0;
    m.WM_Measure(tree->getMi(k), w, h);
    top += h;
  }
  int w = 0, h = 0;
  m.WM_Measure(tree->getMi(i), w, h);
  return TPoint{x + 8, top + h / 2};
}
}  // namespace

TEST_F(WidgetsTest, MenuTreeMarksSeparatorsHeadersAndParentIds) {
  TmenuItem3 root;
  root.id = 5;
  root.topid = 9;
  TmenuItem3* sep = root.add("-", 3);
  TmenuItem3* head = root.add("Head", -1);
  EXPECT_FALSE(sep->enabled);
  EXPECT_FALSE(head->enabled);
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(sep->topid, 9);
  EXPECT_EQ(sep->parent, &root);
  TmenuItem3 populated;
  populated.id = 7;
  populated.onPopulate = [](TObject*) {};
  populated.add("a", 1);
  EXPECT_EQ(populated.id, 7);   // a populated entry keeps its id on add
  populated.insert(0, "b", 2);
  EXPECT_EQ(populated.id, 0);   // but not on insert
  EXPECT_EQ(populated.getMi(0)->caption, "b");
  EXPECT_EQ(populated.count(), 2);
  EXPECT_EQ(TmenuItem3().count(), 0);
}

// Opened under a button, or to its right; and the other pop-ups anchored to a control.
TEST_F(WidgetsTest, PopUpsAnchoredToAControl) {
  TWinControl button(form.get());
  button.setBounds(30, 40, 80, 20);
  button.show();
  const TPoint below = button.clientToScreen(TPoint{0, 20}), right = button.clientToScreen(TPoint{80, 0});
  TpopUpMenu3 m(form.get());
  m.add("One", 1);
  m.add("Two", 2);
  for (bool toTheRight : {false, true}) {
    SCOPED_TRACE(toTheRight ? "right" : "below");
    TPoint opened{-1, -1};
    later(60, [&] {
      TWinControl* w = m.openWindow(0);
      ASSERT_NE(w, nullptr);
      opened = TPoint{w->left(), w->top()};
      click(entryPoint(m, m.root.get(), opened.x, opened.y, 1));
    });
    ASSERT_TRUE(toTheRight ? m.PopUpRight(&button) : m.PopUp(&button));
    EXPECT_EQ(m.result, 2);
    EXPECT_EQ(opened, toTheRight ? right : below);
  }
  EXPECT_FALSE(m.PopUp(static_cast<TWinControl*>(nullptr)));
  EXPECT_FALSE(m.PopUpRight(nullptr));
  EXPECT_FALSE(m.PopUp(0, 0, nullptr));

  // the pop-up list anchored anew to the control, opening beside it
  TPopList2 list(0, 0);
  list.totheright = true;
  list.listBox()->add("Sheet1", 0);
  list.listBox()->add("Sheet2", 0);
  TPoint listAt{-1, -1};
  later(60, [&] {
    listAt = TPoint{list.left(), list.top()};
    click(list.lb.get(), 10, list.lb->NaturalHeight() * 3 / 4);
  });
  ASSERT_TRUE(list.execute(&button));
  EXPECT_EQ(listAt, right);
  EXPECT_EQ(list.lb->itemIndex(), 1);
}

TEST_F(WidgetsTest, MenuChoosesByPointerByKeysAndInSubMenus) {
  TpopUpMenu3 m(form.get());
  m.add("One", 1);
  m.add("-", 0);
  m.add("Two", 2);
  TmenuItem3* more = m.add("More", 40);
  more->add("Three", 3);
  int loops = 0;
  std::vector<bool> reports;
  onMenuLoop = [&](bool entering) { reports.push_back(entering); };
  later(60, [&] { click(entryPoint(m, m.root.get(), 100, 100, 2)); });
  ASSERT_TRUE(m.PopUp(100, 100));
  EXPECT_EQ(m.result, 2);
  EXPECT_EQ(m.selected()->caption, "Two");
  EXPECT_EQ(more->id, 0);   // an entry with children never returns a choice
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  onMenuLoop = nullptr;

  // keys: the separator is skipped; Right opens the sub-menu, Return chooses
  m.clear();
  m.add("One", 1);
  m.add("-", 0);
  m.add("Two", 2);
  more = m.add("More", 40);
  more->add("Three", 3);
  later(60, [&] {
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_RIGHT);
    key(VK_RETURN);
    ++loops;
  });
  ASSERT_TRUE(m.PopUp(100, 100));
  EXPECT_EQ(m.result, 3);
  EXPECT_EQ(m.selected()->caption, "Three");
  EXPECT_EQ(loops, 1);

  // the pointer opens the sub-menu beside its entry
  m.clear();
  m.add("One", 1);
  more = m.add("More", 0);
  more->add("Four", 4);
  later(60, [&] {
    TPoint p = entryPoint(m, m.root.get(), 100, 100, 1);
    moveTo(p);
    ASSERT_EQ(m.openWindows().size(), 2u);
    TWinControl* sub = reinterpret_cast<TWinControl*>(m.openWindows()[1]);
    (void)sub;
  });
  later(120, [&] {
    TPoint p = entryPoint(m, m.root.get(), 100, 100, 1);
    // the sub-menu's first entry lies to the right of the entry, at its height
    int w = 0;
    for (int i = 0; i < m.root->count(); ++i) {
      int ew = 0, eh = 0;
      m.WM_Measure(m.root->getMi(i), ew, eh);
      w = std::max(w, ew);
    }
    click(TPoint{100 + w + 4 + 8, p.y});
  });
  ASSERT_TRUE(m.PopUp(100, 100));
  EXPECT_EQ(m.result, 4);
}

TEST_F(WidgetsTest, MenuDismissedWithoutChoice) {
  TpopUpMenu3 m(form.get());
  m.add("One", 1);
  later(60, [] { key(VK_ESCAPE); });
  EXPECT_FALSE(m.PopUp(100, 100));
  EXPECT_EQ(m.selected(), nullptr);
  EXPECT_EQ(m.result, 0);
  m.clear();
  m.add("One", 1);
  later(60, [&] { click(form.get(), 500, 350); });   // outside the menu
  EXPECT_FALSE(m.PopUp(100, 100));
  EXPECT_EQ(m.result, 0);
  // a click on a disabled entry chooses nothing; Esc then ends the loop
  m.clear();
  m.add("Head", -3);
  m.add("One", 1);
  later(60, [&] { click(entryPoint(m, m.root.get(), 100, 100, 0)); });
  later(120, [] { key(VK_ESCAPE); });
  EXPECT_FALSE(m.PopUp(100, 100));
  TpopUpMenu3 empty(form.get());
  EXPECT_FALSE(empty.PopUp(100, 100));   // nothing to show: no loop at all
  // popped up again without clear, every entry shows twice
  TpopUpMenu3 twice(form.get());
  twice.add("One", 1);
  twice.add("Two", 2);
  int heights[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    later(60, [&, run] {
      heights[run] = twice.openWindow(0)->height();
      key(VK_ESCAPE);
    });
    twice.PopUp(100, 100);
  }
  EXPECT_EQ(heights[1] - 4, 2 * (heights[0] - 4));
  // right-aligned: the menu's right edge stands at the point
  twice.clear();
  twice.add("One", 1);
  twice.rightAlign = true;
  TRect box;
  later(60, [&] {
    box = twice.openWindow(0)->boundsRect();
    key(VK_ESCAPE);
  });
  twice.PopUp(300, 100);
  EXPECT_EQ(box.right, 300);
  EXPECT_EQ(box.top, 100);
}

TEST_F(WidgetsTest, MenuEntriesMeasureAndDrawAsTheirKindSays) {
  TpopUpMenu3 m(form.get());
  TmenuItem3* plain = m.add("Entry", 1);
  TmenuItem3* sep = m.add("-", 0);
  TmenuItem3* head = m.add("Header", -1);
  TmenuItem3* off = m.add("Off", 2);
  off->enabled = false;
  TmenuItem3* withPrompt = m.add("Open", 3);
  withPrompt->prompt = "*.txt";
  int w = 0, h = 0, pw = 0, ph = 0;
  m.WM_Measure(sep, w, h);
  EXPECT_EQ(h, os->gp(6));
  m.WM_Measure(plain, w, h);
  TDIBSection probe(10, 10);
  probe.canvas().font.name = os->fontname();
  setFontSize(probe.canvas().font, os->fontsize());
  EXPECT_EQ(w, probe.canvas().textWidth("Entry") + os->gp(12));
  m.WM_Measure(withPrompt, pw, ph);
  EXPECT_EQ(pw, probe.canvas().textWidth("Open") + os->gp(12) + os->gp(8) + probe.canvas().textWidth("*.txt"));
  // a path in the recent-files service's documents folder is shown from "Documents/", and
  // shown whole while that service does not exist
  if (!recent) recent = std::make_unique<Trecent>();
  std::string docs = recent->MyDocuments();
  if (!docs.empty() && docs.back() != '/') docs += '/';
  TmenuItem3* path = m.add(docs + "maps/a.qv3", 9);
  TmenuItem3 same;
  same.caption = "Documents/maps/a.qv3";
  int w1 = 0, w2 = 0, w3 = 0;
  m.WM_Measure(path, w1, h);
  m.WM_Measure(&same, w2, h);
  EXPECT_EQ(w1, w2);
  // the folder itself starts with its own path too
  TmenuItem3 folder, folderShown;
  folder.caption = docs;
  folderShown.caption = "Documents/";
  m.WM_Measure(&folder, w1, h);
  m.WM_Measure(&folderShown, w2, h);
  EXPECT_EQ(w1, w2);
  {
    std::unique_ptr<Trecent> kept = std::move(recent);
    m.WM_Measure(path, w3, h);
    recent = std::move(kept);
  }
  EXPECT_EQ(w3, probe.canvas().textWidth(docs + "maps/a.qv3") + os->gp(12));

  TDIBSection bm(120, 20);
  TRect box{0, 0, 120, 20};
  struct Case {
    TmenuItem3* item;
    bool hot;
    TColor back;
  };
  for (const Case& c : {Case{plain, false, plain->backcolour}, Case{plain, true, os->selColour},
                        Case{head, false, RGB(128, 0, 0)}, Case{head, true, RGB(128, 0, 0)},
                        Case{off, false, Tos::FadeColour(m.defaultBackColour, clBlack, 1)}}) {
    bm.fill(clBlack);
    m.WM_Draw(c.item, bm.canvas(), box, c.hot);
    EXPECT_EQ(bm.pixel(118, 1), c.back) << c.item->caption << " " << c.hot;
  }
  bm.fill(clBlack);
  m.WM_Draw(sep, bm.canvas(), box, false);
  EXPECT_EQ(bm.pixel(60, 10), RGB(128, 128, 128));
  EXPECT_EQ(bm.pixel(60, 3), sep->backcolour);
  // the prompt is blue, silver under the pointer
  // text is smoothed: a pixel counts when it is nearly the colour
  auto has = [&](TColor colour) {
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 120; ++x) {
        TColor p = bm.pixel(x, y);
        if (std::abs(GetRValue(p) - GetRValue(colour)) < 60 && std::abs(GetGValue(p) - GetGValue(colour)) < 60 &&
            std::abs(GetBValue(p) - GetBValue(colour)) < 60)
          return true;
      }
    return false;
  };
  bm.fill(clBlack);
  m.WM_Draw(withPrompt, bm.canvas(), box, false);
  EXPECT_TRUE(has(clBlue));
  bm.fill(clBlack);
  m.WM_Draw(withPrompt, bm.canvas(), box, true);
  EXPECT_FALSE(has(clBlue));
}

TEST_F(WidgetsTest, StateButtonStaysDownAndPlainButtonClicksWhereverReleased) {
  TQVbutton state(form.get());
  state.setBounds(10, 10, 80, 24);
  state.isStateBut = true;
  int clicks = 0;
  state.onClick = [&](TObject*) { ++clicks; };
  click(&state, 20, 10);
  EXPECT_EQ(state.state(), buttonDown);
  click(&state, 20, 10);
  EXPECT_EQ(state.state(), buttonUp);
  EXPECT_EQ(clicks, 2);

  TQVbutton plain(form.get());
  plain.setBounds(100, 10, 80, 24);
  int plainClicks = 0;
  plain.onClick = [&](TObject*) { ++plainClicks; };
  Application.simulateMouse(WM_LBUTTONDOWN, at(&plain, 10, 10));
  EXPECT_EQ(plain.state(), buttonDown);
  Application.simulateMouse(WM_MOUSEMOVE, at(&plain, 300, 200));
  Application.simulateMouse(WM_LBUTTONUP, at(&plain, 300, 200));
  EXPECT_EQ(plainClicks, 1);
  EXPECT_EQ(plain.state(), buttonUp);

  // options strip: the click, then the option
  TQVbutton opt(form.get());
  opt.setBounds(200, 10, 80, 24);
  opt.hasOptions = true;
  std::string order;
  opt.onClick = [&](TObject*) { order += "c"; };
  opt.onOption = [&](TObject*) { order += "o"; };
  click(&opt, 75, 10);
  click(&opt, 20, 10);
  EXPECT_EQ(order, "coc");

  // a click handler that frees its own button (a pop-up closing on its OK) ends the release there
  auto* gone = new TQVbutton(form.get());
  gone->setBounds(10, 50, 80, 24);
  gone->hasOptions = true;
  int options = 0;
  gone->onClick = [&](TObject*) { delete gone; };
  gone->onOption = [&](TObject*) { ++options; };
  click(gone, 75, 10);
  EXPECT_EQ(options, 0);
}

TEST_F(WidgetsTest, DisabledButtonIgnoresPressesAndLooksEngraved) {
  TQVcontrol panel(form.get());
  panel.setBounds(0, 0, 300, 100);
  panel.colour = RGB(200, 220, 240);
  TQVbutton b(&panel);
  b.setBounds(10, 10, 80, 24);
  EXPECT_EQ(b.colour, Tos::FadeColour(panel.colour, clWhite, 40));   // from the parent
  EXPECT_EQ(b.disabledColour, Tos::FadeColour(panel.colour, RGB(220, 220, 220), 60));
  b.setCaption("Go");
  int clicks = 0;
  b.onClick = [&](TObject*) { ++clicks; };
  b.setEnabled(false);
  EXPECT_EQ(b.cursor(), crNo);
  click(&b, 10, 10);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(b.state(), buttonUp);
  EXPECT_NE(Application.captureControl(), &b);
  // a tool strip setting a disabled button down ends whatever capture there is
  panel.setCapture();
  b.setstate(buttonDown);
  EXPECT_EQ(b.state(), buttonUp);
  EXPECT_EQ(Application.captureControl(), nullptr);
  TDIBSection shot = Application.grab(&b);
  EXPECT_EQ(shot.pixel(b.width() - 3, b.height() / 2), b.disabledColour);
  b.setEnabled(true);
  EXPECT_EQ(b.cursor(), crHandPoint);
}

TEST_F(WidgetsTest, ButtonWidthFollowsCaptionAndOption) {
  TQVbutton b(form.get());
  TDIBSection probe(10, 10);
  probe.canvas().font.name = os->fontname();
  setFontSize(probe.canvas().font, os->fontsize());
  int tw = probe.canvas().textWidth("Settings");
  struct Case {
    int option;
    bool arrow;
    int extra;
  };
  for (const Case& c : {Case{0, false, 0}, Case{7, false, os->gp(18)}, Case{32, false, os->gp(12)},
                        Case{33, false, os->gp(24)}, Case{0, true, os->gp(18)}}) {
    b.option = c.option;
    b.hasDownArrow = c.arrow;
    b.setCaption("Settings");
    EXPECT_EQ(b.width(), tw + os->gp(12) + c.extra) << c.option;
  }
  b.minwidth = 500;
  b.setCaption("Settings");
  EXPECT_EQ(b.width(), 500);
  // a Webdings glyph is capped by the width limit
  TQVbutton zero(form.get());
  zero.setBounds(0, 0, 0, 20);
  zero.repaint();   // nothing to paint, nothing fails
}

// A tool button's icon is a picture (there are no icon handles here), drawn at the left of
// the face in a gp(22) square.
TEST_F(WidgetsTest, AToolButtonDrawsItsIconPicture) {
  TDIBSection icon(32, 32);
  icon.fill(RGB(0, 160, 0));
  TQVbutton b(form.get());
  b.autoSize = false;
  b.setBounds(10, 10, 120, 30);
  b.setCaption("Tool");
  TDIBSection plain = Application.grab(&b);
  const TPoint inIcon{3 + os->gp(11), 2 + os->gp(11)};
  EXPECT_NE(plain.pixel(inIcon.x, inIcon.y), RGB(0, 160, 0));
  b.toolicon = &icon;
  b.repaint();
  TDIBSection shot = Application.grab(&b);
  EXPECT_EQ(shot.pixel(inIcon.x, inIcon.y), RGB(0, 160, 0));
  EXPECT_NE(shot.pixel(b.width() - 4, b.height() / 2), RGB(0, 160, 0));
}

TEST_F(WidgetsTest, ASymbolGlyphTurnsByTheButtonsRotation) {
  TQVbutton b(form.get());
  b.autoSize = false;
  b.setBounds(10, 10, 40, 40);
  b.option = 3;   // the arrow pointing left
  b.widthLimit = 0.8;
  // the centre of the dark glyph pixels, relative to the button's centre
  struct Ink {
    double x, y;
  };
  auto inkCentre = [&](double rotation) {
    b.rotation = rotation;
    b.repaint();
    TDIBSection shot = Application.grab(&b);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
      for (int x = 2; x < shot.width() - 2; ++x) {
        TColor p = shot.pixel(x, y);
        if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 200) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    EXPECT_GT(n, 20) << rotation;
    return Ink{sx / std::max(n, 1) - b.width() / 2.0, sy / std::max(n, 1) - b.height() / 2.0};
  };
  Ink flat = inkCentre(0);
  ASSERT_GT(std::fabs(flat.x), 1.5) << "the arrow's broad end lies to one side";
  Ink half = inkCentre(180);
  EXPECT_NEAR(half.x, -flat.x, 1.5) << "half a turn puts it on the other side";
  Ink quarter = inkCentre(90);
  EXPECT_NEAR(std::fabs(quarter.y), std::fabs(flat.x), 1.5) << "a quarter turn stands it up";
  EXPECT_LT(std::fabs(quarter.x), std::fabs(flat.x) - 1);
  ASSERT_NE(b.trans, nullptr);
  EXPECT_EQ(b.trans->depth(), 0) << "the transform is undone after the glyph";
}

TEST_F(WidgetsTest, APaintFailureIsLoggedOnceAndShowsNoBox) {
  int boxes = 0;
  onMessageBox = [&](Tyo*, const std::string&) {
    ++boxes;
    return 1;
  };
  TQVbutton b(form.get());
  b.setBounds(10, 10, 60, 20);
  b.onDrawing = [](TWinControl*, int, const TRect&, bool) { throw std::runtime_error("broken brush"); };
  b.repaint();
  b.repaint();
  b.repaint();
  onMessageBox = nullptr;
  EXPECT_EQ(boxes, 0);
  ASSERT_TRUE(r_log::log);
  std::string text = r_log::log->list ? r_log::log->list->text() : std::string();
  text += r_log::log->temp ? r_log::log->temp->text() : std::string();
  if (!r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
  size_t first = text.find("broken brush");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("broken brush", first + 1), std::string::npos);
}

TEST_F(WidgetsTest, ModalPopUpKeepsInsideTheMainWindowAndCounts) {
  EXPECT_EQ(modalControlCount, 0);
  TRect R = form->boundsRect();
  {
    TmodalControl p;
    EXPECT_EQ(modalControlCount, 1);
    TRect seen;
    int nested = 0;
    later(60, [&] {
      seen = p.boundsRect();
      {
        TmodalControl inner;
        nested = modalControlCount;
      }
      click(p.cancelBut.get(), 5, 5);
    });
    EXPECT_EQ(p.execute(R.right - 10, R.bottom - 10), 2);
    EXPECT_EQ(seen.bottom, R.bottom - 24);
    EXPECT_EQ(seen.right, R.right - 24);
    EXPECT_EQ(nested, 2);
    // near the left and top edges nothing moves
    later(60, [&] {
      seen = p.boundsRect();
      click(p.okbut.get(), 5, 5);
    });
    int oks = 0;
    p.onOk = [&](TObject*) { ++oks; };
    EXPECT_EQ(p.execute(R.left - 30, R.top - 20), 1);
    EXPECT_EQ(seen.left, R.left - 30);
    EXPECT_EQ(seen.top, R.top - 20);
    EXPECT_EQ(oks, 1);
    // below a rectangle at the right edge: 4 pixels inside first
    later(60, [&] {
      seen = p.boundsRect();
      click(p.okbut.get(), 5, 5);
    });
    EXPECT_TRUE(p.execute(TRect{R.right - 20, R.top + 10, R.right, R.top + 30}));
    EXPECT_EQ(seen.right, R.right - 4);
  }
  EXPECT_EQ(modalControlCount, 0);
}

TEST_F(WidgetsTest, ModalCloseCrossCancelsAndTheWheelCallbackComesBack) {
  TmodalControl p;
  p.withClose = true;
  int oks = 0;
  p.onOk = [&](TObject*) { ++oks; };
  bool wheeled = false;
  TNotifyEvent before = [&](TObject*) { wheeled = true; };
  os->onMouseWheel = before;
  p.onMouseWheel2 = [](TObject*) {};
  // a derived pop-up lays out what it added once it is shown, though its size never changed
  int layouts = 0;
  bool laidOutBeforeShow = false;
  p.onPostResize = [&](TObject*) { ++layouts; };
  p.onPreShow = [&](TObject*) { laidOutBeforeShow = layouts > 0; };
  later(60, [&] {
    TPoint c{(p.closeBox.left + p.closeBox.right) / 2, (p.closeBox.top + p.closeBox.bottom) / 2};
    click(&p, c.x, c.y);
  });
  EXPECT_EQ(p.execute(100, 100), 2);
  EXPECT_TRUE(laidOutBeforeShow);
  EXPECT_EQ(oks, 0);
  ASSERT_TRUE(os->onMouseWheel);
  os->onMouseWheel(nullptr);
  EXPECT_TRUE(wheeled);
  os->onMouseWheel = nullptr;
}

TEST_F(WidgetsTest, OkButtonWithItsOwnClickNoLongerEndsTheRun) {
  TmodalControl p;
  int clicked = 0;
  p.okbut->onClick = [&](TObject*) { ++clicked; };
  later(60, [&] { click(p.okbut.get(), 5, 5); });
  later(150, [&] { click(p.cancelBut.get(), 5, 5); });
  EXPECT_EQ(p.execute(100, 100), 2);
  EXPECT_EQ(clicked, 1);
}

TEST_F(WidgetsTest, DialogHostSizesPlacesAndHandsTheControlBack) {
  TQVdlg d(form.get());
  TQVcontrol c(form.get());
  c.setBounds(0, 0, 60, 40);
  d.noBut->setCaption("No");
  d.retryBut->setCaption("Retry");
  std::string order;
  d.onFinish = [&](TObject*) { order += "f"; };
  d.onResult = [&](TObject*) { order += "r"; };
  TRect client, inner, no, retry, ok, cancel;
  bool yesShown = true, fixed = false;
  later(60, [&] {
    fixed = d.fixedFrame();
    client = d.boundsRect();
    inner = c.boundsRect();
    no = d.noBut->boundsRect();
    retry = d.retryBut->boundsRect();
    ok = d.okbut->boundsRect();
    cancel = d.cancelBut->boundsRect();
    yesShown = d.yesBut->visible();
    click(d.okbut.get(), 3, 3);
  });
  EXPECT_EQ(d.showModal(TRect{100, 100, 150, 120}, &c), 1);
  EXPECT_EQ(client.width(), 102);
  EXPECT_TRUE(fixed) << "a title bar without minimise and maximise boxes, not sized by the user";
  EXPECT_EQ(inner.left, 1);
  EXPECT_EQ(client.left, 100);
  EXPECT_EQ(client.top, 120);
  EXPECT_EQ(no.left, os->gp(4));
  EXPECT_EQ(retry.left, no.right + os->gp(4));
  EXPECT_FALSE(yesShown);
  EXPECT_EQ(ok.right, client.width() - os->gp(4));
  EXPECT_EQ(cancel.right, ok.left - os->gp(4));
  EXPECT_EQ(order, "fr");
  EXPECT_EQ(c.parent(), nullptr);
  EXPECT_EQ(d.state, 0);

  // Cancel: the finish event only; with OK hidden Cancel takes the right-hand place
  order.clear();
  d.okbut->hide();
  d.noBut->setCaption("");
  d.retryBut->setCaption("");
  later(60, [&] {
    cancel = d.cancelBut->boundsRect();
    client = d.boundsRect();
    click(d.cancelBut.get(), 3, 3);
  });
  EXPECT_EQ(d.showModal(TRect{100, 100, 150, 120}, &c), 2);
  EXPECT_EQ(cancel.right, client.width() - os->gp(4));
  EXPECT_EQ(order, "f");

  // opened by a button: below the button's box on the screen; without one, centred across
  TQVbutton opener(form.get());
  opener.setBounds(30, 40, 80, 20);
  const TPoint under = at(&opener, 0, 20);
  for (TQVbutton* by : {&opener, static_cast<TQVbutton*>(nullptr)}) {
    later(60, [&] {
      client = d.boundsRect();
      click(d.cancelBut.get(), 3, 3);
    });
    EXPECT_EQ(d.showModal(by, &c), 2);
    if (by) {
      EXPECT_EQ(client.left, under.x);
      EXPECT_EQ(client.top, under.y);
    } else {
      EXPECT_EQ(client.left, (Application.screenWidth() - c.width()) / 2);
    }
  }

  // ok() is a click on OK: a handler the caller put on the button decides, as a click would
  int asked = 0;
  d.okbut->show();
  d.okbut->onClick = [&](TObject* s) {
    ++asked;
    if (asked == 2) d.doClick(s);
  };
  later(60, [&] {
    d.ok();
    d.ok();
  });
  EXPECT_EQ(d.showModal(TRect{100, 100, 150, 120}, &c), 1);
  EXPECT_EQ(asked, 2);
}

TEST_F(WidgetsTest, ADialogHostWithoutABorderMakesRoomForAndDrawsItsOwnTitleBand) {
  TQVdlg d(form.get());
  setFrameless(&d, true);
  ASSERT_TRUE(frameless(&d));
  d.setCaption("Choose a name");
  TQVcontrol c(form.get());
  c.setBounds(0, 0, 160, 40);
  const int band = os->gp(20);
  TRect client, inner;
  TDIBSection shot;
  later(60, [&] {
    client = d.boundsRect();
    inner = c.boundsRect();
    d.repaint();
    shot = Application.grab(&d);
    click(d.okbut.get(), 3, 3);
  });
  EXPECT_EQ(d.showModal(TRect{100, 100, 150, 120}, &c), 1);
  EXPECT_EQ(inner.left, 1);
  EXPECT_EQ(inner.top, band + 1);
  EXPECT_EQ(client.height(), os->gp(24) + 40 + band + 1);
  ASSERT_EQ(shot.width(), client.width());
  EXPECT_EQ(shot.pixel(0, band + 4), clBlue);                         // the frame
  EXPECT_EQ(shot.pixel(client.width() - 3, band / 2), os->selColour);   // the band
  // the caption's strokes, smoothed at their edges, come out near white on the band
  int light = 0;
  for (int x = 8; x < 8 + band * 3; ++x)
    for (int y = 1; y < band - 1; ++y) {
      const TColor p = shot.pixel(x, y);
      if (GetRValue(p) > 200 && GetGValue(p) > 200 && GetBValue(p) > 200) ++light;
    }
  EXPECT_GT(light, 5) << "the caption in white on the band";
}

TEST_F(WidgetsTest, DialogHostKeepsInsideTheWorkAreaAndStepsAsideWhileInactive) {
  TQVdlg d(form.get());
  TQVcontrol c(form.get());
  c.setBounds(0, 0, 200, 100);
  int sw = Application.screenWidth(), sh = Application.screenHeight();
  TRect placed, away, back, twice;
  later(60, [&] {
    placed = d.boundsRect();
    Application.onDeactivate();
    away = d.boundsRect();
    Application.onDeactivate();
    twice = d.boundsRect();
    Application.onActivate();
    back = d.boundsRect();
    click(d.okbut.get(), 3, 3);
  });
  EXPECT_EQ(d.showModal(TRect{sw - 50, sh - 50, sw - 10, sh - 10}, &c), 1);
  EXPECT_EQ(placed.right, sw - 24);
  EXPECT_EQ(placed.bottom, sh - 24);
  EXPECT_EQ(away.left, placed.left + sw);
  EXPECT_EQ(twice, away);
  EXPECT_EQ(back, placed);
}

TEST_F(WidgetsTest, ButtonsPlacedByTheRightEdgeAndTheirDrawingHooksAndGlyphs) {
  TQVbutton b(form.get());
  // placed by the right edge: the left edge comes back for the next button
  EXPECT_EQ(b.setBoundsR(300, 10, 80, 30), 220);
  EXPECT_EQ(b.boundsRect(), Rect(220, 10, 300, 40));
  EXPECT_EQ(b.setBoundsR(300, 50), 300 - 80);
  EXPECT_EQ(b.height(), os->gp(20));
  // placed by the left edge: the width kept, the standard height, the right edge for the next
  b.setBounds(0, 0, 70, 33);
  EXPECT_EQ(b.setBounds(15, 60), 85);
  EXPECT_EQ(b.boundsRect(), Rect(15, 60, 85, 60 + os->gp(20)));
  b.setfsize(11);
  EXPECT_EQ(b.getfsize(), 11);

  // onDrawing draws on the shared scratch picture before it reaches the screen; onDraw after
  std::string order;
  b.setBounds(20, 20, 80, 30);
  b.onDrawing = [&](TWinControl* c, int, const TRect& r, bool down) {
    order += "before";
    EXPECT_EQ(c, &b);
    EXPECT_FALSE(down);
    EXPECT_EQ(r, Rect(0, 0, 80, 30));
    TCanvas& back = b.getBackCanvas();
    back.brush.color = clLime;
    back.fillRect(Rect(0, 0, 10, 10));
  };
  b.onDraw = [&](TWinControl*, int, const TRect&, bool) { order += ",after"; };
  b.repaint();
  EXPECT_EQ(order, "before,after");
  EXPECT_EQ(Application.grab(&b).pixel(5, 5), clLime);
  b.onDrawing = nullptr;
  b.onDraw = nullptr;

  // glyphs drawn with lines and shapes: ink where each one puts it
  auto inkIn = [](const TDIBSection& s, const TRect& r, TColor back) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += std::abs(int(GetRValue(s.pixel(x, y))) - int(GetRValue(back))) > 60;
    return n;
  };
  TQVbutton g(form.get());
  g.autoSize = false;
  g.setBounds(20, 80, 90, 90);
  g.colour = clWhite;
  g.option = 34;   // four arms through the centre, each ending in an arrowhead
  g.repaint();
  TDIBSection shot = Application.grab(&g);
  EXPECT_GT(inkIn(shot, Rect(44, 10, 47, 80), clWhite), 40);    // the vertical arm
  EXPECT_GT(inkIn(shot, Rect(10, 44, 80, 47), clWhite), 40);    // the horizontal arm
  EXPECT_EQ(inkIn(shot, Rect(5, 5, 25, 25), clWhite), 0);       // nothing in the corners
  g.option = 32;   // the caption in bold and a drop-down mark at the right
  g.setCaption("Pick");
  g.setBounds(20, 80, 120, 30);
  g.repaint();
  shot = Application.grab(&g);
  EXPECT_GT(inkIn(shot, Rect(g.width() - os->gp(13), 2, g.width() - 2, 28), clWhite), 5);
  EXPECT_GT(inkIn(shot, Rect(2, 2, g.width() / 2, 28), clWhite), 10);
  g.option = 0;   // a caption with its top given
  g.texttop = 2;
  g.repaint();
  shot = Application.grab(&g);
  EXPECT_EQ(inkIn(shot, Rect(2, 22, 100, 28), clWhite), 0);     // high up, nothing low down
}
