// Edit boxes typed into through simulated keys, and the combo, font and list boxes.
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_File.h"
#include "services/r_base_delay.h"
#include "widgets_fixture.h"

namespace {
struct Typed {
  int mode;
  const char* start;
  int caret;
  const char* typed;
  const char* result;
};
}  // namespace

TEST_F(WidgetsTest, EditFiltersKeystrokesByMode) {
  Tedit e(form.get());
  e.setBounds(10, 10, 120, 22);
  e.setFocus();
  Application.processMessages();
  ASSERT_EQ(Application.focusedControl(), &e);
  for (const Typed& t : {Typed{3, "12", 2, "-", "12"}, Typed{3, "12", 0, "-", "-12"}, Typed{3, "", 0, ".", ""},
                         Typed{3, "-", 1, ".", "-"}, Typed{3, "-5", 2, "..", "-5."}, Typed{3, "1.5", 3, "-x", "1.5"},
                         Typed{4, "", 0, "-", ""}, Typed{4, "0", 1, ".", "0."}, Typed{1, "1", 1, ".-a", "1"},
                         Typed{1, "12", 2, "\b", "1"}, Typed{2, "3", 0, "-", "-3"}, Typed{2, "3", 1, "-.", "3"},
                         Typed{0, "a", 1, "b-.\r", "ab-."}}) {
    e.numeric = t.mode;
    e.settext(t.start);
    e.setSelStart(t.caret);
    Application.simulateText(t.typed);
    EXPECT_EQ(e.text(), t.result) << "mode " << t.mode << " \"" << t.start << "\" + \"" << t.typed << "\"";
  }
}

TEST_F(WidgetsTest, EditChangeIsDelayedUntilTypingPauses) {
  Tedit e(form.get());
  e.setBounds(10, 10, 120, 22);
  e.setFocus();
  Application.processMessages();
  int changes = 0;
  e.onChange = [&](TObject*) { ++changes; };
  e.settext("quiet");
  EXPECT_EQ(changes, 0);
  Application.simulateText("a");
  EXPECT_EQ(changes, 1);   // no delay: at once
  // With a delay each key restarts the one waiting change: it comes once, no sooner than the
  // delay after the last key. The keys come 150 ms apart; a machine slow enough to let more
  // than the delay pass between two keys may let a change come between them, so every change
  // is checked against the due tick the key before it set, and a timer never fires before it.
  e.delay = 500;
  const size_t waiting = TDelayedEvent::pendingCount();
  std::vector<uint32_t> dues;
  std::vector<std::pair<size_t, uint32_t>> fired;   // keys typed by then, and when
  e.onChange = [&](TObject*) { fired.emplace_back(dues.size(), getTickCount()); };
  for (const char* k : {"b", "c", "d"}) {
    const uint32_t typed = getTickCount();
    Application.simulateText(k);
    ASSERT_EQ(TDelayedEvent::pendingCount(), waiting + 1) << k;   // one waiting change, restarted
    dues.push_back(TDelayedEvent::pending().back()->dueAt());
    EXPECT_GE(dues.back() - typed, 500u) << "the change would come before the typing paused";
    waitFor([&] { return getTickCount() - typed >= 150; });
  }
  waitFor([&] { return !fired.empty() && fired.back().first == dues.size(); }, 5000);
  ASSERT_FALSE(fired.empty());
  EXPECT_EQ(fired.back().first, dues.size()) << "no change after the last key";
  for (const auto& [typed, at] : fired) {
    ASSERT_GT(typed, 0u);
    EXPECT_GE(static_cast<int32_t>(at - dues[typed - 1]), 0) << "a change came before it was due";
  }
  EXPECT_EQ(TDelayedEvent::pendingCount(), waiting);   // nothing more to come
  EXPECT_EQ(e.text(), "quietabcd");
}

TEST_F(WidgetsTest, EditReturnFiresTwiceAndColoursFollowState) {
  Tedit e(form.get());
  e.setBounds(10, 10, 120, 22);
  e.setFocus();
  Application.processMessages();
  int returns = 0;
  e.onReturn = [&](TObject*) { ++returns; };
  key(VK_RETURN);
  EXPECT_EQ(returns, 2);
  int before = e.repaints;
  e.setvalid(true);
  EXPECT_EQ(e.repaints, before);
  e.setvalid(false);
  EXPECT_EQ(e.backColour(), 0xEBEBFF);
  e.setvalid(true);
  e.setFontColour(clBlue);
  e.setVarious(true);
  e.setVarious(true);
  EXPECT_EQ(e.backColour(), varColour);
  EXPECT_EQ(e.textColour(), 0x000080);
  e.setVarious(false);
  EXPECT_EQ(e.backColour(), clWhite);
  EXPECT_EQ(e.textColour(), clBlue);
  // a left press keeps the pointer in the edit; disabled meanwhile, it gets no button-up
  Application.simulateMouse(WM_LBUTTONDOWN, at(&e, 5, 5));
  EXPECT_TRUE(Application.cursorClipped());
  e.setenabled(false);
  EXPECT_EQ(e.backColour(), 0xDCDCDC);
  EXPECT_FALSE(Application.cursorClipped());
}

TEST_F(WidgetsTest, EditPlusStatusAgainstProhibitedValues) {
  TeditPlus e(form.get());
  e.setBounds(10, 10, 160, 22);
  e.prohibited = std::make_unique<TStringList>();
  e.prohibited->add("A");
  e.prohibited->add("B");
  e.permitted = "A";
  struct Case {
    const char* text;
    bool emptyAllowed;
    int status;
  };
  for (const Case& c : {Case{"A", true, 1}, Case{"B", true, -1}, Case{"b", true, -1}, Case{"C", true, 1},
                        Case{"", true, 1}, Case{"", false, -1}}) {
    e.emptyallowed = c.emptyAllowed;
    e.setText(c.text);
    EXPECT_EQ(e.status(), c.status) << c.text;
    EXPECT_EQ(e.valid(), c.status != -1);
    EXPECT_EQ(e.edit->backColour(), c.status == 1 ? 0xEBFFEB : 0xEBEBFF);
  }
  // with a finish handler typing never fires the change event
  int changes = 0, finishes = 0;
  e.onChange = [&](TObject*) { ++changes; };
  e.onFinish = [&](TObject*) { ++finishes; };
  e.edit->setFocus();
  Application.processMessages();
  Application.simulateText("xy");
  EXPECT_EQ(changes, 0);
  e.onFinish = nullptr;
  Application.simulateText("z");
  EXPECT_EQ(changes, 2);   // the edit's change and the key release
}

// With a delay the rich edit tells one change once the keys pause, and nothing once it is gone.
TEST_F(WidgetsTest, EditPlusDelayedChangeComesOnceAndNotAfterTheEdit) {
  const size_t waiting = TDelayedEvent::pendingCount();
  int changes = 0;
  {
    TeditPlus e(form.get());
    e.setBounds(10, 10, 160, 22);
    e.delay = 1000;
    e.onChange = [&](TObject*) { ++changes; };
    e.edit->setFocus();
    Application.processMessages();
    Application.simulateText("ab");
    EXPECT_EQ(TDelayedEvent::pendingCount(), waiting + 1);   // every key restarts the one change
    waitFor([&] { return changes > 0; }, 5000);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(e.getText(), "ab");
    Application.simulateText("c");
    EXPECT_EQ(TDelayedEvent::pendingCount(), waiting + 1);
  }
  waitFor([&] { return TDelayedEvent::pendingCount() == waiting; }, 5000);
  EXPECT_EQ(changes, 1);
  // the status is checked again when the delayed change comes, against the list as it is then
  TeditPlus e(form.get());
  e.delay = 30;
  e.prohibited = std::make_unique<TStringList>();
  e.prohibited->add("x");
  e.setText("ab");
  int seen = 99;
  e.onChange = [&](TObject*) { seen = e.status(); };
  e.edit->ForceChange();
  EXPECT_EQ(e.status(), 1);
  e.prohibited->add("ab");
  waitFor([&] { return seen != 99; }, 5000);
  EXPECT_EQ(seen, -1);
}

namespace {
template <class T>
T* findIn(TWinControl* c) {
  if (auto* t = dynamic_cast<T*>(c)) return t;
  for (TWinControl* k : c->controls())
    if (T* t = findIn<T>(k)) return t;
  return nullptr;
}
}  // namespace

TEST_F(WidgetsTest, EditPlusPicksACharacterIntoTheEditFromTheGridAtItsButton) {
  TeditPlus e(form.get());
  e.setBounds(10, 10, 160, 22);
  e.setText("ab");
  ASSERT_TRUE(e.button->visible());
  int32_t chosen = -1;
  TPoint gridAt{-1, -1};
  TPoint buttonAt = at(e.button.get(), 0, 0);
  later(80, [&] {
    TForm* dlg = Application.modalForm();
    TcharPickLt* grid = dlg ? findIn<TcharPickLt>(dlg) : nullptr;
    if (!grid) return;
    gridAt = at(grid, 0, 0);
    chosen = grid->codes[static_cast<size_t>(grid->cols + 1)];
    click(grid, grid->colwidth + 2, grid->rowheight + 2);
  });
  click(e.button.get(), 3, 3);
  waitFor([] { return pending() == 0; });
  ASSERT_GT(chosen, 32) << "no character grid was shown";
  // the dialog opens at the button, not at the window's corner
  EXPECT_LT(std::abs(gridAt.x - buttonAt.x) + std::abs(gridAt.y - buttonAt.y), 600);
  std::string want;
  if (chosen < 0x80) want = std::string(1, static_cast<char>(chosen));
  else if (chosen < 0x800) want = {static_cast<char>(0xC0 | (chosen >> 6)), static_cast<char>(0x80 | (chosen & 0x3F))};
  else
    want = {static_cast<char>(0xE0 | (chosen >> 12)), static_cast<char>(0x80 | ((chosen >> 6) & 0x3F)),
            static_cast<char>(0x80 | (chosen & 0x3F))};
  EXPECT_NE(e.getText().find(want), std::string::npos) << e.getText();
  EXPECT_EQ(Application.clipboardText(), want);
}

TEST_F(WidgetsTest, EditPlusInPlaceOfAPanel) {
  // a low panel gives the one-line edit, one pixel taller than the edit
  TCustomControl low(form.get());
  low.setBounds(10, 10, 200, 20);
  auto one = std::make_unique<TeditPlus>(low);
  ASSERT_TRUE(one->edit);
  EXPECT_FALSE(one->memo);
  EXPECT_EQ(low.height(), one->edit->naturalHeight() + 1);
  EXPECT_FALSE(low.visible());
  EXPECT_EQ(one->button->hint, "Pick characters");
  EXPECT_TRUE(one->button->showHint);
  one->pickList = std::make_unique<TStringList>();
  one->pickList->add("Sitka spruce");
  one->layout();
  ASSERT_TRUE(one->tokenBut);
  EXPECT_EQ(one->tokenBut->hint, "Pick predefined text");
  EXPECT_TRUE(one->tokenBut->showHint);
  // the one-line edit draws a grey line above and below its pick-characters button; the memo
  // variant draws none
  auto edgesOf = [](TeditPlus& ep) {
    TDIBSection bm(ep.width(), ep.height() + 2);
    bm.fill(clWhite);
    ep.paint(bm.canvas());
    TRect b = ep.button->boundsRect();
    return std::pair{bm.pixel(b.left + 1, b.top - 1), bm.pixel(b.left + 1, b.bottom)};
  };
  EXPECT_EQ(edgesOf(*one), std::pair(RGB(128, 128, 128), RGB(128, 128, 128)));

  // a tall one, the memo with its side bar
  TCustomControl tall(form.get());
  tall.setBounds(10, 40, 220, 120);
  auto e = std::make_unique<TeditPlus>(tall);
  ASSERT_TRUE(e->memo);
  EXPECT_FALSE(e->edit);
  EXPECT_EQ(e->boundsRect(), (TRect{10, 40, 230, 160}));
  EXPECT_FALSE(tall.visible());
  EXPECT_EQ(edgesOf(*e), std::pair(clWhite, clWhite));
  int changes = 0;
  e->onChange = [&](TObject*) { ++changes; };
  e->prohibited = std::make_unique<TStringList>();
  e->prohibited->add("a\nb");
  e->setText("a\nb");
  EXPECT_EQ(e->getText(), "a\nb");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(e->status(), 0);   // setting a memo's text leaves its status alone
  e->prohibited.reset();
  EXPECT_FALSE(e->scroll->enabled());   // everything shows: nothing to scroll
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + (i < 40 ? "\n" : "");
  e->setText(lines);
  Application.processMessages();
  EXPECT_TRUE(e->scroll->enabled());
  EXPECT_EQ(e->scroll->max, 40);
  EXPECT_EQ(e->scroll->pageSize, e->memo->VisibleLines());
  // the memo scrolled: the side bar and topLine follow
  e->memo->scrollLines(5);
  Application.processMessages();
  EXPECT_EQ(e->topLine(), 5);
  EXPECT_EQ(e->scroll->position, 5);
  // the side bar scrolled: the memo follows
  e->scroll->setPosition(10);
  e->scroll->onScroll(e->scroll.get());
  EXPECT_EQ(e->memo->TopLine(), 10);
  EXPECT_EQ(e->topLine(), 10);

  // the gutter numbers the shown lines and bands the highlit one in yellow
  e->setWithLineNumbers(true);
  EXPECT_EQ(e->memo->left(), os->gp(18));
  e->setHighlitLine(12);
  Application.processMessages();
  TDIBSection shot = Application.grab(e.get());
  int lh = e->memo->lineHeight();
  EXPECT_EQ(shot.pixel(1, 2 * lh + lh / 2), RGB(255, 255, 0));
  EXPECT_EQ(shot.pixel(1, 1 * lh + lh / 2), clWhite);
  e->setHighlitLine(-1);
  Application.processMessages();
  shot = Application.grab(e.get());
  EXPECT_EQ(shot.pixel(1, 2 * lh + lh / 2), clWhite);

  // typing in the memo reports the change
  e->memo->setFocus();
  Application.processMessages();
  Application.simulateText("x");
  EXPECT_GT(changes, 0);
}

TEST_F(WidgetsTest, MemoLinesAndBarText) {
  Tmemo m(form.get());
  m.setBounds(10, 10, 200, 60);
  m.setBar("one|two|three|four|five|six|seven");
  EXPECT_EQ(m.lineCount(), 7);
  EXPECT_EQ(m.barText(), "one|two|three|four|five|six|seven");
  EXPECT_LE(m.LastLine(), 6);
  EXPECT_EQ(m.lineRect(2).top, (2 - m.TopLine()) * m.lineHeight());
  EXPECT_EQ(m.NaturalHeight(), 8 * m.lineHeight() + 6);
  std::string big(1 << 20, 'x');
  m.setText(big);   // a 1 MB text is held whole
  EXPECT_EQ(m.text().size(), big.size());
}

// The memo's "various" colouring, magnification and disabled background; the edit-plus
// font size and enabled state, which reach its inner edit and its character button.
TEST_F(WidgetsTest, MemoAndEditPlusStatesReachWhatTheyHold) {
  Tmemo m(form.get());
  m.setBounds(10, 10, 200, 60);
  m.setVarious(true);
  EXPECT_EQ(m.backColour(), varColour);
  m.setVarious(true);
  m.setVarious(false);
  EXPECT_EQ(m.backColour(), clWhite);   // the colour from before the first switch
  const int h1 = m.lineHeight();
  m.setMag(2);
  EXPECT_EQ(m.fmagnify, 2);
  EXPECT_GT(m.lineHeight(), h1 * 3 / 2);
  m.setenabled(false);
  EXPECT_FALSE(m.enabled());
  EXPECT_EQ(m.backColour(), 0xDCDCDC);
  m.setVarious(true);   // only the first switch saves a colour
  m.setVarious(false);
  EXPECT_EQ(m.backColour(), clWhite);
  m.setenabled(true);
  EXPECT_EQ(m.backColour(), clWhite);

  TeditPlus e(form.get());
  e.setBounds(10, 80, 160, 22);
  EXPECT_EQ(e.font().name, os->fontname());
  e.setSize(16);
  EXPECT_EQ(e.fontsize(), 16);
  EXPECT_EQ(fontSizeOf(e.font()), 16);   // the inner edit's font, as the character grid takes it
  const int big = e.height();
  EXPECT_EQ(big, e.edit->naturalHeight());   // the layout after it takes the edit's own height
  e.setSize(8);
  EXPECT_LT(e.height(), big);
  e.setenabled(false);
  EXPECT_FALSE(e.enabled());
  EXPECT_FALSE(e.edit->enabled());
  ASSERT_TRUE(e.button);
  EXPECT_FALSE(e.button->enabled());
  e.setenabled(true);
  EXPECT_TRUE(e.edit->enabled());
  EXPECT_TRUE(e.button->enabled());
}

TEST_F(WidgetsTest, MemoScrollsBackToTheTopAndTellsOfPastesAndPaints) {
  Tmemo m(form.get());
  m.setBounds(10, 10, 200, 3 * 20);
  m.setBar("1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20");
  m.scrollLines(8);
  Application.processMessages();
  ASSERT_GT(m.TopLine(), 0);
  m.ScrollToTop();
  Application.processMessages();
  EXPECT_EQ(m.TopLine(), 0);
  m.ScrollToTop();   // already at the top: stays
  EXPECT_EQ(m.TopLine(), 0);

  int pastes = 0, paints = 0;
  m.onPostPaste = [&](TObject* s) { pastes += s == &m; };
  m.onPostDraw = [&](TObject* s) { paints += s == &m; };
  m.setText("");
  Application.setClipboardText("pasted");
  m.setFocus();
  m.paste();
  EXPECT_EQ(pastes, 1);
  EXPECT_EQ(m.text(), "pasted");   // the paste ran first, the event after it
  m.repaint();
  EXPECT_GT(paints, 0);
}

namespace {
// the screen point of row i of a combo box's open list
TPoint dropRow(TcomboBox& c, int i) {
  TPoint p = c.clientToScreen(TPoint{10, c.height()});
  return TPoint{p.x, p.y + 1 + (i - c.topIndex()) * c.itemHeight + c.itemHeight / 2};
}
}  // namespace

TEST_F(WidgetsTest, ComboSelectsAndReadsById) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  EXPECT_EQ(c.itemId(), -1);
  c.setIndex(0);
  EXPECT_EQ(c.itemIndex(), -1);   // empty: nothing to select
  c.add("Oak", 10);
  c.add("Ash", 20);
  c.add("Elm", 20);
  EXPECT_EQ(c.itemId(), -1);
  EXPECT_EQ(c.gettext(), "");
  c.setselid(20);
  EXPECT_EQ(c.itemIndex(), 1);   // the first with the id
  c.setselid(99);
  EXPECT_EQ(c.itemIndex(), 1);   // unknown ids change nothing
  c.setIndex(3);
  EXPECT_EQ(c.itemIndex(), 0);   // past the end: the first
  c.settext("Beech");
  EXPECT_EQ(c.gettext(), "Oak");
  c.settext("Elm");
  EXPECT_EQ(c.itemId(), 20);
  EXPECT_EQ(c.id(5), -1);
  c.setBartext("a|b");
  EXPECT_EQ(c.count(), 2);
  EXPECT_EQ(c.bartext(), "a|b|");

  // with the selection cleared the face is blank, not the text last chosen
  c.settext("a");
  c.setIndex(-1);
  TDIBSection face(150, 18);
  c.drawItem(face.canvas(), -1, TRect{0, 0, 150, 18}, false, false);
  int dark = 0;
  for (int x = 0; x < 150; ++x)
    for (int y = 0; y < 18; ++y) dark += (face.pixel(x, y) & 0xFF) < 90;
  EXPECT_EQ(dark, 0);
}

TEST_F(WidgetsTest, ComboDropsChoosesAndIgnoresTheWheelWhenClosed) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  for (int i = 0; i < 12; ++i) c.add("Item " + std::to_string(i), 100 + i);
  c.setIndex(0);
  int clicks = 0, closeUps = 0, populates = 0;
  bool parentFocusedFirst = false;
  c.onPopulate = [&](TObject*) { ++populates; };
  c.onClick = [&](TObject*) { ++clicks; };
  c.onCloseUp = [&](TObject*) {
    ++closeUps;
    parentFocusedFirst = Application.focusedControl() != &c;
  };
  Application.simulateWheel(at(&c, 20, 10), -120);
  Application.processMessages();
  EXPECT_EQ(c.itemIndex(), 0);
  later(60, [&] {
    EXPECT_TRUE(c.droppedDown());
    click(dropRow(c, 3));
  });
  click(c.downBut.get(), 3, 3);
  EXPECT_FALSE(c.droppedDown());
  EXPECT_EQ(c.itemId(), 103);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(closeUps, 1);
  EXPECT_EQ(populates, 1);
  EXPECT_TRUE(parentFocusedFirst);
  // Esc and a click outside close without a choice; the wheel scrolls the open list
  later(60, [&] {
    Application.simulateWheel(dropRow(c, 0), -120);
    key(VK_ESCAPE);
  });
  click(c.downBut.get(), 3, 3);
  EXPECT_EQ(c.topIndex(), 3);
  later(60, [&] { click(form.get(), 500, 350); });
  click(c.downBut.get(), 3, 3);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(c.itemId(), 103);
}

TEST_F(WidgetsTest, AComboNearTheScreensFootOpensItsListAboveTheBox) {
  // the window's foot 40 pixels above the screen's: no room below the box for eight rows
  form->setBounds(40, Application.screenHeight() - 100, 600, 60);
  Application.processMessages();
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  for (int i = 0; i < 12; ++i) c.add("Year " + std::to_string(2019 + i), 2019 + i);
  c.setIndex(0);
  ASSERT_GT(c.clientToScreen(TPoint{0, c.height()}).y + comboDropCount * c.itemHeight,
            Application.screenHeight());
  // the row touching the box from above is the eighth item; the top row the first
  const TPoint box = c.clientToScreen(TPoint{10, 0});
  later(60, [&] {
    EXPECT_TRUE(c.droppedDown());
    click(TPoint{box.x, box.y - c.itemHeight / 2 - 1});
  });
  click(c.downBut.get(), 3, 3);
  EXPECT_FALSE(c.droppedDown());
  EXPECT_EQ(c.itemId(), 2026);
  c.setIndex(0);
  later(60, [&] { click(TPoint{box.x, box.y - comboDropCount * c.itemHeight + c.itemHeight / 2}); });
  click(c.downBut.get(), 3, 3);
  EXPECT_EQ(c.itemId(), 2019);
  // high on the screen the list still opens below
  form->setBounds(40, 40, 600, 400);
  Application.processMessages();
  later(60, [&] { click(dropRow(c, 2)); });
  click(c.downBut.get(), 3, 3);
  EXPECT_EQ(c.itemId(), 2021);
}

TEST_F(WidgetsTest, ComboOpensAsManyRowsAsItsDropDownCount) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  for (int i = 0; i < 40; ++i) c.add(std::to_string(1990 + i), 1990 + i);
  EXPECT_EQ(c.dropRows(), comboDropCount);
  c.dropDownCount = 24;
  EXPECT_EQ(c.dropRows(), 24);
  c.setIndex(30);   // below the first 24: the list opens with it as its last row
  int rows = 0, height = 0;
  later(60, [&] {
    ASSERT_NE(c.dropWindow(), nullptr);
    height = c.dropWindow()->height();
    rows = (height - 2) / c.itemHeight;
    click(dropRow(c, 30));
  });
  click(c.downBut.get(), 3, 3);
  EXPECT_EQ(rows, 24);
  EXPECT_EQ(height, 24 * c.itemHeight + 2);
  EXPECT_EQ(c.topIndex(), 7);
  EXPECT_EQ(c.itemId(), 2020);
  // with nothing selected the list opens at its first item
  c.setIndex(-1);
  int openTop = -1;
  later(60, [&] {
    openTop = c.topIndex();
    click(dropRow(c, openTop));
  });
  click(c.downBut.get(), 3, 3);
  EXPECT_EQ(openTop, 0);
  // fewer items than the count: one row each
  TcomboBox few(form.get());
  few.dropDownCount = 24;
  for (int i = 0; i < 3; ++i) few.add(std::to_string(i), i);
  EXPECT_EQ(few.dropRows(), 3);
}

TEST_F(WidgetsTest, ComboThatLostItsParentGoesBackToItsOwner) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  auto host = std::make_unique<TForm>();
  c.setParent(host.get());   // borrowed by a dialog that then goes without handing it back
  host.reset();
  EXPECT_EQ(c.parent(), nullptr);
  c.doResize();
  EXPECT_EQ(c.parent(), form.get());
  EXPECT_EQ(c.owner(), form.get());

  // an owner that is gone is not taken back
  auto owner = std::make_unique<TForm>();
  TcomboBox orphan(owner.get());
  owner.reset();
  orphan.doResize();
  EXPECT_EQ(orphan.parent(), nullptr);
  // drawing the face is the other moment it looks for its owner
  c.setParent(nullptr);
  TDIBSection face(160, 22);
  c.paint(face.canvas());
  EXPECT_EQ(c.parent(), form.get());
}

TEST_F(WidgetsTest, FontPickerInsideALayoutPanelFillsIt) {
  TWinControl panel(form.get());
  panel.setBounds(20, 30, 200, 40);
  std::unique_ptr<TfontPick> f = TfontPick::inPanel(panel);
  EXPECT_EQ(f->parent(), &panel);
  EXPECT_EQ(f->boundsRect(), (TRect{0, 0, 200, 40}));
  EXPECT_EQ(f->itemHeight, 34);
  f->setname("DejaVu Sans");
  EXPECT_EQ(f->fontname(), "DejaVu Sans");
  // the rescale message sizes a combo box afresh but leaves the font picker as it is
  TcomboBox combo(form.get());
  combo.itemHeight = 40;
  for (TWinControl* w : {static_cast<TWinControl*>(f.get()), static_cast<TWinControl*>(&combo)}) {
    TMsg m;
    m.message = WM_RESCALE;
    w->wndProc(m);
  }
  EXPECT_EQ(f->itemHeight, 34);
  EXPECT_EQ(f->height(), 40);
  EXPECT_EQ(combo.itemHeight, os->gp(16));

  // the items are as high as the panel less 6, whatever the panel
  TWinControl low(form.get());
  low.setBounds(20, 100, 200, 10);
  EXPECT_EQ(TfontPick::inPanel(low)->itemHeight, 4);
}

TEST_F(WidgetsTest, CumulativeComboDeletesByRightClickAfterAsking) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  c.setCumulative(true);
  c.add("one", 1);
  c.add("two", 2);
  c.setIndex(0);
  std::string asked;
  onMessageBox = [&](Tyo*, const std::string& text) {
    asked = text;
    return 1;
  };
  int changed = 0;
  c.onItemsChanged = [&](TObject*) { ++changed; };
  later(60, [&] { click(dropRow(c, 0), true); });
  later(120, [] { key(VK_ESCAPE); });
  click(c.downBut.get(), 3, 3);
  onMessageBox = nullptr;
  EXPECT_NE(asked.find("delete \"one\""), std::string::npos);
  EXPECT_EQ(c.count(), 1);
  EXPECT_EQ(c.gettext(), "two");
  EXPECT_EQ(changed, 1);
}

TEST_F(WidgetsTest, FontPickerFallsBackAndPutsRecentFontsFirst) {
  TfontPick f(form.get());
  f.setBounds(10, 10, 220, 30);
  f.setname("No Such Font Anywhere");
  EXPECT_EQ(f.fontname(), "Arial");
  ASSERT_GT(f.count(), 3);
  // the first fill sizes the control's font; the size of the items is left to their drawing
  EXPECT_EQ(fontSizeOf(f.raster().canvas().font), os->fontsize(11));
  EXPECT_EQ(f.fontsize, 0);
  TfontPick reduced(form.get());
  reduced.reducedList = std::make_unique<TStringList>();
  reduced.reducedList->add("DejaVu Sans");
  reduced.reducedList->add("Liberation Serif");
  reduced.setname("Not here");
  EXPECT_EQ(reduced.fontname(), "DejaVu Sans");   // neither it nor Arial: the first
  TfontPick none(form.get());
  none.reducedList = std::make_unique<TStringList>();
  none.setname("Arial");   // a reduced list, even an empty one, is offered in place of all fonts
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.fontname(), "");

  recent = std::make_unique<Trecent>();
  recent->fonts->clear();
  recent->fonts->add("Liberation Serif");
  recent->fonts->add("DejaVu Sans");
  int clicks = 0;
  f.onClick = [&](TObject*) { ++clicks; };
  later(60, [&] {
    EXPECT_EQ(f.items()[0], "Liberation Serif");
    EXPECT_EQ(f.id(0), 1);
    EXPECT_EQ(f.id(1), 2);   // the last recent font carries the separator
    click(dropRow(f, 1));
  });
  click(f.downBut.get(), 3, 3);
  EXPECT_EQ(f.fontname(), "DejaVu Sans");
  ASSERT_EQ(recent->fonts->count(), 2);
  EXPECT_EQ((*recent->fonts)[0], "DejaVu Sans");   // moved to the front of the recent fonts
  EXPECT_EQ(clicks, 1);
  later(60, [&] {
    EXPECT_EQ(f.items()[0], "DejaVu Sans");
    EXPECT_EQ(f.items()[1], "Liberation Serif");
    EXPECT_EQ(f.id(1), 2);
    key(VK_ESCAPE);
  });
  click(f.downBut.get(), 3, 3);
  // a name held twice is found at its first place, among the recent fonts at the top
  f.setname("DejaVu Sans");
  EXPECT_EQ(f.itemIndex(), 0);
  // the last recent font is underlined wherever it is drawn, the closed face included
  ASSERT_EQ(f.id(1), 2);
  TDIBSection item(220, 30);
  f.drawItem(item.canvas(), 1, TRect{0, 0, 220, 30}, false, false);
  EXPECT_EQ(item.pixel(210, 29), static_cast<TColor>(clBlack));
  f.drawItem(item.canvas(), 0, TRect{0, 0, 220, 30}, false, false);
  EXPECT_NE(item.pixel(210, 29), static_cast<TColor>(clBlack));
  recent.reset();
}

// The combo's font colour is that of the panel over its face and of its edit box; the items
// are drawn in black whatever it is.
TEST_F(WidgetsTest, ComboFontColourReachesItsFaceNotItsItems) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  c.add("Oakwood", 1);
  c.setEditable(true);
  c.setIndex(0);
  c.setFontColour(clBlue);
  auto bluish = [](const TDIBSection& bm) {
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) {
        const TColor p = bm.pixel(x, y);
        if ((p & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) > 160) return true;
      }
    return false;
  };
  Application.processMessages();
  EXPECT_TRUE(bluish(Application.grab(c.deadPanel.get())));
  TDIBSection item(150, 18);
  c.drawItem(item.canvas(), 0, TRect{0, 0, 150, 18}, false, true);
  EXPECT_FALSE(bluish(item));
  int dark = 0;
  for (int x = 0; x < 150; ++x)
    for (int y = 0; y < 18; ++y) {
      const TColor p = item.pixel(x, y);
      dark += (p & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && ((p >> 16) & 0xFF) < 90;
    }
  EXPECT_GT(dark, 0);
}

TEST_F(WidgetsTest, ListBoxIdsCheckListAndPopUp) {
  TlistBox l(form.get());
  l.setBounds(10, 10, 150, 120);
  EXPECT_EQ(l.NaturalHeight(), 4);
  TQVdlg none(form.get());
  EXPECT_FALSE(l.PopUp(TRect{0, 0, 10, 10}, 200));   // empty: nothing shown
  l.add("Oak", 1);
  l.add("Ash", 2);
  l.add("Elm", 2);
  l.setItemID(2);
  EXPECT_EQ(l.itemIndex(), 1);
  l.setItemID(7);
  EXPECT_EQ(l.itemId(), -1);   // unknown ids clear the selection
  l.setItemIndex(0);
  int top = l.topIndex();
  l.centreOnSelected();
  EXPECT_EQ(l.topIndex(), top);
  EXPECT_EQ(l.NaturalHeight(), 3 * l.itemHeight + 4);
  // a check list changes an item only by a press in its check area
  l.setcheckList(true);
  TRect r = l.itemRect(2);
  click(&l, 60, r.top + 3);
  EXPECT_FALSE(l.selected(2));
  click(&l, 8, r.top + 3);
  EXPECT_TRUE(l.selected(2));
  // the focused item of a check list keeps its focus rectangle, even with hideFocusRect
  l.hideFocusRect = true;
  l.setFocus();
  l.setItemIndex(0);
  Application.processMessages();
  ASSERT_TRUE(l.focused());
  const TRect first = l.itemRect(0);
  TDIBSection shot = Application.grab(&l);
  int dots = 0;
  for (int x = first.left; x < first.right; ++x) dots += shot.pixel(x, first.top) == static_cast<TColor>(0x808080);
  EXPECT_GT(dots, 10);
  l.hideFocusRect = false;
  l.setcheckList(false);
  // standing for several differing values every item shows the shared "various" colour
  for (bool various : {true, false}) {
    l.setVarious(various);
    TDIBSection shot = Application.grab(&l);
    for (int i : {0, 2}) {
      TRect ir = l.itemRect(i);
      EXPECT_EQ(shot.pixel(ir.right - 3, ir.top + 2) == varColour, various) << i << " " << various;
    }
  }

  // popped up below a control: a pick ends the run with OK and sets the result
  TlistBox p(form.get());
  p.add("a", 1);
  p.add("b", 2);
  p.add("c", 3);
  int width = 0;
  later(80, [&] {
    width = p.width();
    click(&p, 10, p.itemRect(1).top + 3);
  });
  EXPECT_TRUE(p.PopUp(form.get()));
  EXPECT_EQ(width, 100);
  EXPECT_EQ(p.result(), "b");
  EXPECT_EQ(p.parent(), nullptr);
  p.setResult("c");   // selects; the result stays the item last clicked
  EXPECT_EQ(p.itemIndex(), 2);
  EXPECT_EQ(p.result(), "b");

  // a list that fits its height pops up as wide as its widest item, with no room for a bar
  TlistBox wide(form.get());
  const std::string longest = "Sycamore with ash and hazel";
  for (const std::string& s : {std::string("Oak"), longest, std::string("Elm")}) wide.add(s, 1);
  const int natural = fontman->TextWidth(os->fontname(), os->fontsize(), longest) + os->gp(8) + 4;
  ASSERT_GT(natural, 100);
  width = 0;
  later(80, [&] {
    width = wide.width();
    click(&wide, 10, wide.itemRect(0).top + 3);
  });
  EXPECT_TRUE(wide.PopUp(form.get()));
  EXPECT_EQ(width, natural);
}


TEST_F(WidgetsTest, CaptionsAboveCombosAndBesideEdits) {
  TQVcontrol panel(form.get());
  panel.setBounds(0, 0, 300, 200);
  TcomboBox c(&panel);
  c.setBounds(20, 60, 150, 22);
  c.caption = "Species";
  Tedit e(&panel);
  e.setBounds(120, 120, 60, 22);
  e.leftCaption = "Width";
  e.rightCaption = "linear unit";
  EXPECT_EQ(cm.left(&e), os->gp(4) + fontman->TextWidth(os->fontname(), os->fontsize(), "Width") + os->gp(4));
  TDIBSection bm(300, 200);
  auto inkIn = [&](const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += bm.pixel(x, y) != clWhite;
    return n;
  };
  bm.fill(clWhite);
  doLabels(&panel, bm.canvas());
  EXPECT_GT(inkIn(TRect{20, 30, 170, 60}), 0);   // above the combo box
  EXPECT_EQ(inkIn(TRect{0, 100, 300, 200}), 0);
  bm.fill(clWhite);
  cm.paint(&panel, bm.canvas());
  EXPECT_GT(inkIn(TRect{0, 115, 120, 147}), 0);    // left of the edit
  EXPECT_GT(inkIn(TRect{180, 115, 300, 147}), 0);  // right of it
}

TEST_F(WidgetsTest, EditableCumulativeComboAddsTypedEntries) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  c.add("Oak", 1);
  c.add("12", 2);
  c.setEditable(true);
  c.setCumulative(true);
  std::string edits;
  int changes = 0, added = 0;
  c.onTextEdit = [&](TObject*) { edits = c.gettext(); };
  c.onChange = [&](TObject*) { ++changes; };
  c.onItemsChanged = [&](TObject*) { ++added; };
  later(60, [&] {
    EXPECT_TRUE(c.editBox->visible());
    Application.simulateText("Larch");
  });
  later(120, [&] { Application.simulateText("\r"); });
  click(c.deadPanel.get(), 5, 5);
  EXPECT_EQ(edits, "Larch");
  EXPECT_EQ(c.gettext(), "Larch");
  EXPECT_EQ(added, 1);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(c.count(), 3);
  EXPECT_EQ(c.items()[0], "12");   // numbers first, then the rest
  EXPECT_EQ(c.items()[c.itemIndex()], "Larch");
  EXPECT_FALSE(c.editBox->visible());
  // typing the text of an item there already chooses that item
  later(60, [&] { c.editBox->setText("Oak"); });
  later(120, [&] { Application.simulateText("\r"); });
  click(c.deadPanel.get(), 5, 5);
  ASSERT_GE(c.itemIndex(), 0);
  EXPECT_EQ(c.items()[c.itemIndex()], "Oak");
  EXPECT_EQ(added, 1);
  EXPECT_EQ(changes, 2);
}

TEST_F(WidgetsTest, ListBoxMeasuresScrollsAndTellsTheHoveredItem) {
  TlistBox l(form.get());
  for (const char* s : {"Oak", "Sycamore", "Ash", "Elm", "Lime", "Pine", "Yew", "Fir", "Larch", "Alder"}) l.add(s, 1);
  l.setBounds(10, 10, 200, 4 * l.itemHeight + 4);
  EXPECT_EQ(l.itemsInView(), 4);
  // a list lower than its items wants a scroll bar's width more
  const int text = fontman->TextWidth(os->fontname(), os->fontsize(), "Sycamore") + os->gp(8) + 4;
  EXPECT_GT(l.NaturalWidth(), text);
  // the wheel scrolls and says so; the program's own moves of the top item do not
  int scrolls = 0;
  l.onScroll = [&](TObject* s) { scrolls += s == &l; };
  l.setFocus();   // the wheel goes to the control with the focus
  Application.simulateWheel(at(&l, 20, 10), -120);
  Application.processMessages();
  EXPECT_EQ(l.topIndex(), 3);
  EXPECT_EQ(scrolls, 1);
  // back to the top only 40 ms later
  l.setTopIndex(5);
  l.scrollToTop();
  EXPECT_EQ(l.topIndex(), 5);
  waitFor([&] { return l.topIndex() == 0; });
  EXPECT_EQ(l.topIndex(), 0);
  l.setItemIndex(9);
  l.scrollIntoView();
  EXPECT_EQ(l.topIndex(), 5);
  EXPECT_EQ(scrolls, 1);
  l.setTopIndex(0);

  // the hovered item: told on every change
  int changes = 0;
  l.onChangeOver = [&](TObject* s) { changes += s == &l; };
  Application.simulateMouse(WM_MOUSEMOVE, at(&l, 20, l.itemRect(1).top + 3));
  EXPECT_EQ(l.over, 1);
  Application.simulateMouse(WM_MOUSEMOVE, at(&l, 30, l.itemRect(1).top + 4));   // the same item
  Application.simulateMouse(WM_MOUSEMOVE, at(&l, 20, l.itemRect(2).top + 3));
  EXPECT_EQ(l.over, 2);
  EXPECT_EQ(changes, 2);

  // a short list: no scroll bar, and a point below its items counts as the item count
  TlistBox s(form.get());
  s.add("Oak", 1);
  s.add("Sycamore", 2);
  s.setBounds(10, 150, 200, 100);
  EXPECT_EQ(s.NaturalWidth(), text);
  EXPECT_EQ(s.bottomIndex(), 2);
  // items wider than the list scroll across: a bar at the foot, and the items move left by its
  // position, which goes no further than the width beyond the room
  const int room = s.itemRect(0).width(), left = s.itemRect(0).left;
  s.setScrollWidth(room);
  EXPECT_FALSE(s.horizontalBar()) << "as wide as the room: nothing to scroll";
  s.setScrollWidth(400);
  ASSERT_TRUE(s.horizontalBar());
  EXPECT_EQ(s.itemRect(0).width(), 400);
  click(&s, s.width() - 6, s.height() - 6);   // the bar's right arrow
  EXPECT_GT(s.scrollLeft(), 0);
  EXPECT_EQ(s.itemRect(0).left, left - s.scrollLeft());
  s.setScrollLeft(10000);
  EXPECT_EQ(s.scrollLeft(), 400 - room);
  s.setScrollWidth(0);
  EXPECT_FALSE(s.horizontalBar());
  EXPECT_EQ(s.itemRect(0).left, left);
  // variable heights asked item by item, and one changed alone
  s.setVar(true);
  s.onMeasureItem = [](TlistBox*, int index) { return 10 + 5 * index; };
  s.reCalculateHeights();
  EXPECT_EQ(s.NaturalHeight(), 10 + 15 + 4);
  s.resetHeight(0, 30);
  EXPECT_EQ(s.NaturalHeight(), 30 + 15 + 4);

  // an empty list is shaded all over
  TlistBox e(form.get());
  e.setBounds(0, 0, 40, 40);
  TDIBSection bm(40, 40);
  bm.fill(clBlack);
  e.DrawBackground(bm.canvas());
  const TColor hatch = Tos::FadeColour(0xEAC8AC, clWhite, 85);
  int shaded = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) shaded += bm.pixel(x, y) == hatch || bm.pixel(x, y) == clWhite;
  EXPECT_GT(shaded, 40 * 40 * 3 / 4);
}

TEST_F(WidgetsTest, EditableComboTakesItsTypedTextAsANewItem) {
  TcomboBox c(form.get());
  c.setBounds(10, 10, 150, 22);
  c.add("Oak", 1);
  c.add("Ash", 2);
  c.setEditable(true);
  ASSERT_TRUE(c.editBox);
  c.editBox->setText("Birch");
  EXPECT_EQ(c.addText(), 2);
  EXPECT_EQ(c.count(), 3);
  EXPECT_EQ(c.itemIndex(), 2);
  EXPECT_EQ(c.gettext(), "Birch");
  EXPECT_FALSE(c.editBox->visible());
  c.editBox->setText("Oak");   // already there: chosen, not added again
  EXPECT_EQ(c.addText(), 0);
  EXPECT_EQ(c.count(), 3);
  EXPECT_EQ(c.itemIndex(), 0);
  // the list closed with nothing chosen takes the typed text, and with it the item of that text
  c.setIndex(-1);
  later(60, [&] {
    c.editBox->setText("Ash");
    click(form.get(), 5, form->height() - 5);
  });
  click(c.deadPanel.get(), 5, 5);
  EXPECT_EQ(c.gettext(), "Ash");
  EXPECT_EQ(c.itemId(), 2);
}

TEST_F(WidgetsTest, RightCaptionsNameTheUsersUnits) {
  ASSERT_NE(units, nullptr);
  const std::pair<const char*, const char*> cases[] = {
      {"area unit", "ha"},          {"area units", "hectare"}, {"linear unit", "m"}, {"linear units", "metres"},
      {"paper unit", "mm"},         {"paper units", "millimetre"}, {"units", "units"},  {"Area units", "Area units"},
  };
  for (const auto& [caption, drawn] : cases) EXPECT_EQ(TcontrolMan::unitCaption(caption), drawn) << caption;
}
