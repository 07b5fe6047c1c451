// Hints, the tab strip and the sliders, driven through simulated pointer and keys.
#include "controls/r_edit_edit.h"
#include "controls/r_edit_hint.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_tabs.h"
#include "platform/p_files.h"
#include "platform/p_window_extras.h"
#include "raster/r_Font.h"
#include "raster/r_blend.h"
#include "services/r_base_yo.h"
#include "paint_counting.h"
#include "widgets_fixture.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {
void drag(TWinControl* c, int x0, int x1, int y) {
  Application.simulateMouse(WM_MOUSEMOVE, c->clientToScreen(TPoint{x0, y}));
  Application.simulateMouse(WM_LBUTTONDOWN, c->clientToScreen(TPoint{x0, y}), MK_LBUTTON);
  Application.simulateMouse(WM_MOUSEMOVE, c->clientToScreen(TPoint{(x0 + x1) / 2, y}), MK_LBUTTON);
  Application.simulateMouse(WM_MOUSEMOVE, c->clientToScreen(TPoint{x1, y}), MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, c->clientToScreen(TPoint{x1, y}));
  Application.processMessages();
}
}  // namespace

// ---------------------------------------------------------------- hint

TEST_F(WidgetsTest, HintOpensAwayFromScreenEdgesAndIgnoresTheSameText) {
  TPopHint h(form.get());
  int sw = Application.screenWidth(), sh = Application.screenHeight();
  h.show(sw - 5, sh - 5, "A hint near the corner");
  ASSERT_TRUE(h.visible());
  EXPECT_EQ(h.left() + h.width(), sw - 5);   // ends at the point
  EXPECT_EQ(h.top() + h.height(), sh - 5);
  int w = h.width();
  h.setBounds(10, 10, h.width(), h.height());
  h.show(sw - 5, sh - 5, "A hint near the corner");
  EXPECT_EQ(h.left(), 10);   // the same text again does nothing
  h.hide();
  EXPECT_TRUE(h.caption.empty());
  h.show(100, 100, "A hint near the corner");
  EXPECT_EQ(h.left(), 100);
  // a picture widens the hint and makes it at least as tall as the picture
  TDIBSection pic(40, 60);
  pic.fill(clRed);
  h.hide();
  h.show(100, 100, "A hint near the corner", &pic);
  EXPECT_EQ(h.width(), w + 40 + os->gp(4));
  EXPECT_GE(h.height(), 60 + os->gp(8));
  h.hide();
  // a long text wraps at 240 design pixels between words; a word wider than that keeps its
  // one line and is cut off at the label's edge; an empty text hides
  h.show(100, 100, "short");
  const int oneLine = h.height();
  h.show(100, 100, std::string(10000, 'x'));
  EXPECT_LE(h.width(), os->gp(240) + os->gp(8));
  EXPECT_EQ(h.height(), oneLine);
  h.show(100, 100, "A hint of several words that runs well past the width of one line of the label");
  EXPECT_GT(h.height(), oneLine);
  h.show(100, 100, "");
  EXPECT_FALSE(h.visible());
  // the opacity is the window's own blending
  EXPECT_EQ(windowAlpha(&h), 255);
  h.setOpacity(50);
  EXPECT_EQ(h.opacity(), 128);
  EXPECT_EQ(windowAlpha(&h), 128);
  h.show(100, 100, "Half seen");
  EXPECT_EQ(windowAlpha(&h), 128);
}

// A hint of a given width 0 is as wide as its text (cut of trailing blanks and line ends) in
// the hint's font; shown again with auto width it follows the new text; no text hides it.
TEST_F(WidgetsTest, HintFixedAndAutoWidthFollowTheText) {
  TPopHint h(form.get());
  const int size = static_cast<int>(std::nearbyint(0.9 * os->fontsize()));
  h.showFixedwidth(40, 50, 0, "Larch  \r\n");
  ASSERT_TRUE(h.visible());
  ASSERT_TRUE(fontman);
  EXPECT_EQ(h.caption, "Larch");
  EXPECT_EQ(h.width(), fontman->TextWidth(os->fontname(), size, "Larch") + os->gp(10));
  EXPECT_EQ(h.left(), 40);
  h.showAutoWidth(90, 70, "Scots pine and birch");
  EXPECT_EQ(h.caption, "Scots pine and birch");
  EXPECT_EQ(h.top(), 70);
  EXPECT_EQ(h.left(), 40);   // visible: only the top follows
  EXPECT_EQ(h.width(), fontman->TextWidth(os->fontname(), size, "Scots pine and birch") + os->gp(2) + os->gp(8));
  h.showFixedwidth(40, 50, 0, " \r\n");
  EXPECT_FALSE(h.visible());
}

TEST_F(WidgetsTest, HintBelowAPictureAndItsMouseRules) {
  TPopHint h(form.get());
  TDIBSection empty;
  h.showBelow(50, 50, &empty, "nothing");
  EXPECT_FALSE(h.visible());
  TDIBSection pic(80, 40);
  pic.fill(clBlue);
  h.showBelow(50, 50, &pic, "Caption under the picture");
  ASSERT_TRUE(h.visible());
  EXPECT_EQ(h.width(), 80);
  EXPECT_GT(h.height(), 40);
  // without a press handler the hint stays when the pointer leaves; with one it goes
  h.doMouseLeave();
  EXPECT_TRUE(h.visible());
  bool pressed = false;
  h.onHintDown = [&](TWinControl*, TMouseButton, uint32_t, int, int) { pressed = true; };
  click(&h, 10, 10);
  EXPECT_TRUE(pressed);
  h.doMouseLeave();
  EXPECT_FALSE(h.visible());
  EXPECT_EQ(h.bm, nullptr);
}

// The owner's form: a point in its client area, kept size while visible; and the picture-only
// forms, beside a rectangle (flipped at the screen's edges) or at a point.
TEST_F(WidgetsTest, HintOverAnOwnerAndPictureOnlyHints) {
  TPopHint h(form.get());
  TWinControl owner(form.get());
  owner.setBounds(20, 30, 100, 50);
  const TPoint o = owner.clientToScreen(TPoint{0, 0});
  h.withborder = false;
  h.show(&owner, 5, 6, "Oak, 40 years");
  ASSERT_TRUE(h.visible());
  EXPECT_TRUE(h.withborder);
  EXPECT_EQ(h.left(), o.x + 5);
  EXPECT_EQ(h.top(), o.y + 6);
  const int w = h.width();
  h.show(&owner, 15, 16, "Oak, 41 years");   // visible: moved, text replaced, size kept
  EXPECT_EQ(h.left(), o.x + 15);
  EXPECT_EQ(h.caption, "Oak, 41 years");
  EXPECT_EQ(h.width(), w);
  h.show(&owner, 15, 16, "");
  EXPECT_FALSE(h.visible());

  TDIBSection pic(60, 40);
  pic.fill(clBlue);
  h.show(TRect{100, 100, 150, 120}, &pic);
  ASSERT_TRUE(h.visible());
  EXPECT_EQ(h.bm, &pic);
  EXPECT_EQ((TRect{h.left(), h.top(), h.left() + h.width(), h.top() + h.height()}), (TRect{150, 100, 210, 140}));
  const int sw = Application.screenWidth(), sh = Application.screenHeight();
  h.show(TRect{sw - 30, sh - 10, sw - 20, sh - 5}, &pic);   // no room right or below: left of and above the box's far sides
  EXPECT_EQ(h.left(), sw - 30 - 60);
  EXPECT_EQ(h.top(), sh - 5 - 40);
  h.hide();
  h.showBelow(70, 80, &pic);
  ASSERT_TRUE(h.visible());
  EXPECT_EQ((TRect{h.left(), h.top(), h.width(), h.height()}), (TRect{70, 80, 60, 40}));
}

// ---------------------------------------------------------------- tab strip

// Showing a page closes the typing of any combo box on it; repairing the size lays out the
// strips inside the pages too.
TEST_F(WidgetsTest, TabStripClosesComboTypingAndRepairsNestedStrips) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 200);
  Ttab* a = tabs.add("Mature tree", 1);
  TWinControl page;
  a->setPage(&page);
  TcomboBox combo(&page);
  combo.setBounds(10, 10, 150, 22);
  combo.add("Oak", 1);
  combo.setEditable(true);
  tabs.setSel(a);
  Application.processMessages();
  ASSERT_TRUE(page.visible());
  later(60, [&] {
    ASSERT_TRUE(combo.editBox && combo.editBox->visible());
    combo.editBox->edit->setFocus();
    tabs.setSel(a);   // the page shown again while the combo's edit has the focus
    EXPECT_FALSE(combo.editBox->visible());
    later(30, [] { Application.simulateText("\x1b"); });
  });
  click(combo.deadPanel.get(), 5, 5);
  EXPECT_FALSE(combo.editBox->visible());

  Ttabs inner(&page);
  inner.setBounds(0, 0, 300, 100);
  Ttab* crown = inner.add("Crown", 1);
  TWinControl crownPage;
  crown->setPage(&crownPage);
  inner.setSel(crown);
  tabs.repairSize();
  const TRect laidOut = crownPage.boundsRect();
  ASSERT_GT(laidOut.height(), 1);
  crownPage.setBounds(0, 0, 1, 1);   // knocked out of place
  tabs.repairSize();
  EXPECT_EQ(crownPage.boundsRect(), laidOut);
  // a page attached when its tab is first chosen reaches the strip's bottom edge; the next
  // layout puts it where every page sits
  Ttab* stem = inner.add("Stem", 2);
  TWinControl stemPage;
  stem->onNeedPage = [&](Ttab* t) { t->setPage(&stemPage); };
  inner.setSel(stem);
  EXPECT_EQ(stemPage.boundsRect(), (TRect{laidOut.left, laidOut.top, laidOut.right, laidOut.bottom + 1}));
  tabs.repairSize();
  EXPECT_EQ(stemPage.boundsRect(), laidOut);
  stem->setPage(nullptr);
  crown->setPage(nullptr);
  a->setPage(nullptr);
}

TEST_F(WidgetsTest, TabStripSelectsScrollsAndMakesPagesOnFirstChoice) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 200);
  EXPECT_EQ(tabs.tabHeight(), os->gp(20));
  EXPECT_EQ(tabs.itemid(), -1);   // no tabs: nothing selected, nothing breaks
  tabs.redrawtabs();
  std::vector<int> chosen;
  int leaves = 0;
  tabs.onTab = [&](Ttab* t) { chosen.push_back(t->id); };
  Ttab* a = tabs.add("Mature tree", 1);
  Ttab* b = tabs.add("Sapling", 2);
  a->onLeave = [&](Ttab*) { ++leaves; };
  EXPECT_EQ(tabs.selected(), a);
  EXPECT_EQ(chosen, std::vector<int>{1});
  // where no page covers it, the strip shows its owner's colour below the row
  Application.processMessages();
  EXPECT_EQ(Application.grab(&tabs).pixel(tabs.width() / 2, tabs.height() - 5), form->color());
  // pages are made when their tab is first chosen
  std::unique_ptr<TWinControl> page;
  b->onNeedPage = [&](Ttab* t) {
    page = std::make_unique<TWinControl>();
    t->setPage(page.get());
  };
  Application.processMessages();
  click(&tabs, (b->tabbox.left + b->tabbox.right) / 2, tabs.tabHeight() / 2);
  Application.processMessages();
  EXPECT_EQ(tabs.itemid(), 2);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->visible());
  EXPECT_EQ(page->top(), tabs.tabHeight());
  EXPECT_EQ(leaves, 1);
  tabs.setSel(a);
  tabs.setSel(a);   // selecting the selected tab runs everything again
  EXPECT_EQ(leaves, 2);
  EXPECT_EQ(chosen, (std::vector<int>{1, 2, 1, 1}));
  EXPECT_FALSE(page->visible());
  // a disabled strip ignores clicks
  tabs.setEnabled(false);
  click(&tabs, (b->tabbox.left + b->tabbox.right) / 2, tabs.tabHeight() / 2);
  EXPECT_EQ(tabs.itemid(), 1);
  tabs.setEnabled(true);
  // hiding the selected tab selects the first shown one
  a->enabled = false;
  tabs.redrawtabs();
  EXPECT_EQ(tabs.selected(), b);
  // with every tab hidden the row is drawn empty, not left showing them
  Application.processMessages();
  const TPoint inB{(b->tabbox.left + b->tabbox.right) / 2, b->tabbox.top + 2};
  ASSERT_NE(Application.grab(&tabs).pixel(inB.x, inB.y), tabs.backcolour);
  b->enabled = false;
  tabs.redrawtabs();
  Application.processMessages();
  EXPECT_EQ(Application.grab(&tabs).pixel(inB.x, inB.y), tabs.backcolour);
  b->enabled = true;
  tabs.redrawtabs();
  // selecting the selected tab again hides its page until it is shown anew
  bool shownBefore = true;
  b->onPreDisplay = [&](TWinControl* p) { shownBefore = p->visible(); };
  tabs.setSel(b);
  EXPECT_FALSE(shownBefore);
  EXPECT_TRUE(page->visible());
  b->onPreDisplay = nullptr;
  // doubling the font size doubles the height
  tabs.setFontsize(2 * os->fontsize());
  EXPECT_EQ(tabs.tabHeight(), os->gp(40.0));
  tabs.SetBounds(10, 10, 300, 100);
  EXPECT_EQ(tabs.width(), 301);
}

TEST_F(WidgetsTest, TabStripWithAHelpTopicShowsTheHelpPicture) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 300, 100);
  tabs.backcolour = RGB(255, 236, 200);
  tabs.helptopic = "tabs";
  tabs.add("Map", 1);
  tabs.redrawtabs();
  Application.processMessages();
  const TRect box = tabs.helpbox;
  const int size = tabs.tabHeight() - 4;
  ASSERT_EQ(box.width(), size);
  ASSERT_EQ(box.height(), size);
  ASSERT_NE(tabs.helpbm, nullptr);
  EXPECT_EQ(tabs.helpbm->width(), size);
  TDIBSection shot = Application.grab(&tabs);
  int blue = 0, white = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      TColor p = shot.pixel(x, y);
      blue += GetBValue(p) > 150 && GetRValue(p) < 80;
      white += p == clWhite;
    }
  EXPECT_GT(blue, size * size / 3) << "the blue disc";
  EXPECT_GT(white, 3) << "the question mark";
  // the picture's corner colour is transparent: the strip's own colour shows there
  EXPECT_EQ(shot.pixel(box.left, box.top), tabs.backcolour);
}

TEST_F(WidgetsTest, NarrowTabStripShowsArrowsAndDeletingMovesTheSelection) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 150, 60);
  for (int i = 0; i < 8; ++i) tabs.add("Tab number " + std::to_string(i), i);
  tabs.redraw();
  EXPECT_TRUE(tabs.leftBut->visible());
  EXPECT_TRUE(tabs.rightBut->visible());
  EXPECT_FALSE(tabs.leftBut->isEnabled());
  EXPECT_TRUE(tabs.rightBut->isEnabled());
  for (int i = 0; i < 8; ++i) tabs.scrollRight();
  EXPECT_TRUE(tabs.leftBut->isEnabled());
  EXPECT_FALSE(tabs.rightBut->isEnabled());
  tabs.setSel(tabs.item(0));
  tabs.deleteTab(0);
  EXPECT_EQ(tabs.itemid(), 1);   // the new first tab
  tabs.setSel(tabs.item(3));
  tabs.deleteTab(3);
  EXPECT_EQ(tabs.itemid(), 3);   // the previous one
  // a tab deleted beside the selection leaves the row drawn without it
  const int wider = tabs.extent();
  tabs.deleteTab(tabs.count() - 1);
  EXPECT_LT(tabs.extent(), wider);
  while (tabs.count() > 1) tabs.deleteTab(tabs.count() - 1);
  // a lone tab too wide for the strip has arrows until HideSingleTab stops drawing it
  tabs.setName(0, "A tab name far too long for so narrow a strip");
  tabs.redrawtabs();
  EXPECT_TRUE(tabs.leftBut->visible());
  tabs.setHideSingle(true);
  tabs.redrawtabs();
  EXPECT_FALSE(tabs.leftBut->visible());
  EXPECT_FALSE(tabs.rightBut->visible());
  tabs.setHideSingle(false);
  tabs.deleteTab(0);
  EXPECT_EQ(tabs.selected(), nullptr);
  EXPECT_EQ(tabs.count(), 0);
  // clearing the strip draws the empty row
  tabs.add("Mature tree", 1);
  const int one = tabs.extent();
  tabs.clear();
  EXPECT_LT(tabs.extent(), one);
}

TEST_F(WidgetsTest, TabHoverShowsTheHintOfUnselectedTabs) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 100);
  tabs.add("spring", "Leaves open", 1);
  Ttab* s = tabs.add("summer", "Full leaf", 2);
  Application.processMessages();
  moveTo(at(&tabs, (s->tabbox.left + s->tabbox.right) / 2, tabs.tabHeight() / 2));
  Application.processMessages();
  ASSERT_NE(tabs.hintBox(), nullptr);
  EXPECT_TRUE(tabs.hintBox()->visible());
  EXPECT_EQ(tabs.hintBox()->caption, "Full leaf");
  // the hovered tab is tinted 3 % toward red by the services' blend, over the row as drawn
  tabs.repaint();
  TDIBSection shot = Application.grab(&tabs);
  const int px = s->tabbox.left + 4, py = s->tabbox.bottom - 4;
  TDIBSection want(1, 1);
  want.setPixel(0, 0, tabs.bm.pixel(px, py));
  os->blend->Tint(want.canvas(), TRect{0, 0, 1, 1}, clRed, 3);
  EXPECT_NE(want.pixel(0, 0), tabs.bm.pixel(px, py));
  EXPECT_EQ(shot.pixel(px, py), want.pixel(0, 0));
  moveTo(at(&tabs, 390, 3));   // over no tab
  Application.processMessages();
  EXPECT_FALSE(tabs.hintBox()->visible());
}

// ---------------------------------------------------------------- Tslider

TEST_F(WidgetsTest, SliderValueAndPixelAgreeOnBothScalesAndAPositionIsPaintedAtOnce) {
  PaintCounting<Tslider> s(form.get());
  s.setBounds(10, 10, 250, 16);
  for (bool log : {false, true}) {
    s.logarithmic = log;
    s.min = log ? 1 : 0;
    s.max = log ? 10000 : 100;
    int len = s.barRight() - 2;
    for (int x : {0, 1, 17, 50, 99, 150, s.barRight() - 1}) {
      double v = s.valueAt(x);
      double expect = static_cast<double>(x) * len / s.barRight();
      EXPECT_NEAR(s.pixelOf(v), expect, 1.0) << log << " " << x;
    }
  }
  // setting the position paints the slider there and then, not at the next turn of the loop
  s.logarithmic = false;
  s.min = 0;
  s.max = 100;
  Application.processMessages();
  const int before = s.paints;
  s.setpos(30);
  EXPECT_GT(s.paints, before);
}

TEST_F(WidgetsTest, SliderSnapsStepsAndReadsTypedText) {
  PaintCounting<Tslider> s(form.get());
  s.setBounds(10, 10, 250, 16);
  int changes = 0;
  s.onChange = [&](TObject*) { ++changes; };
  int br = s.barRight();
  click(&s, static_cast<int>(std::lround(br * 0.97)), 8);
  EXPECT_EQ(s.getpos(), 100);
  click(&s, static_cast<int>(std::lround(br * 0.02)), 8);
  EXPECT_EQ(s.getpos(), 0);
  EXPECT_EQ(changes, 2);
  click(&s, br / 2, 8);
  EXPECT_NEAR(s.getpos(), 50, 1);
  s.logarithmic = true;
  s.min = 1;
  s.max = 1000;
  click(&s, static_cast<int>(std::lround(br * 0.985)), 8);
  EXPECT_LT(s.getpos(), 1000);   // a logarithmic slider does not snap
  s.logarithmic = false;
  s.min = 0;
  s.max = 100;
  s.fstep = 5;
  s.setpos(12);
  EXPECT_EQ(s.getpos(), 12);
  EXPECT_EQ(s.edit->text(), "10");
  s.fstep = 0;
  EXPECT_EQ(Tslider::Timestr(7.0833), "7:05");
  EXPECT_EQ(Tslider::Timestr(12.5), "12:30");
  struct Typed {
    int format;
    const char* text;
    bool ok;
    double value;
  };
  for (const Typed& t : {Typed{1, "12:30", true, 12.5}, Typed{1, "24:00", false, 0}, Typed{1, "9:60", false, 0},
                         Typed{1, "930", false, 0}, Typed{2, "45%", true, 45}, Typed{2, "45", true, 45},
                         Typed{3, "45", false, 0}, Typed{0, "abc", false, 0}, Typed{1, "012:30", true, 12.5},
                         Typed{1, "99999999999:00", false, 0}, Typed{0, " 12", true, 12}, Typed{0, "12 ", false, 0},
                         Typed{2, "45 %", false, 0}, Typed{1, " 12:30", false, 0}}) {
    s.format = t.format;
    s.setpos(3);
    s.edit->setFocus();
    s.edit->setText(t.text);
    Application.processMessages();
    if (t.ok)
      EXPECT_DOUBLE_EQ(s.getpos(), t.value) << t.text;
    else
      EXPECT_DOUBLE_EQ(s.getpos(), 3) << t.text;
  }
  // what is typed stays in the box while the position follows it, clamped but not rounded
  struct Kept {
    double min, step;
    const char* text;
    double position;
  };
  s.format = 0;
  for (const Kept& k : {Kept{0, 5, "12", 12}, Kept{10, 0, "5", 10}}) {
    s.min = k.min;
    s.fstep = k.step;
    s.setpos(30);
    s.edit->setFocus();
    const int before = s.paints;
    s.edit->setText(k.text);
    EXPECT_GT(s.paints, before) << k.text;   // a readable text repaints the slider at once
    Application.processMessages();
    EXPECT_EQ(s.edit->text(), k.text);
    EXPECT_DOUBLE_EQ(s.getpos(), k.position) << k.text;
  }
  s.min = 0;
  s.fstep = 0;
  // a typed change waiting for its delay is not overwritten by the arrow column's preview
  s.delayPeriod = 300;
  s.setpos(30);
  s.edit->setFocus();
  s.edit->setText("70");
  Application.processMessages();
  moveTo(at(&s, s.width() - 3, 8));
  Application.processMessages();
  EXPECT_EQ(s.edit->text(), "70");
  s.delayPeriod = 0;
  form->setFocus();
}

TEST_F(WidgetsTest, SliderArrowColumnHasFourBands) {
  Tslider s(form.get());
  s.setBounds(10, 10, 250, 40);
  s.decplaces = 1;
  s.setpos(50);
  int x = s.width() - 3;
  struct Band {
    int y;
    double target;
    const char* word;
  };
  for (const Band& b : {Band{2, 100, "Max"}, Band{14, 50.1, "Up"}, Band{26, 49.9, "Down"}, Band{37, 0, "Min"}}) {
    moveTo(at(&s, x, b.y));
    Application.processMessages();
    EXPECT_NEAR(s.farrow, b.target, 1e-9) << b.word;
    EXPECT_EQ(s.hint.rfind(b.word, 0), 0u) << s.hint;
  }
  int changes = 0;
  s.onChange = [&](TObject*) { ++changes; };
  click(&s, x, 2);
  EXPECT_EQ(s.getpos(), 100);
  EXPECT_EQ(changes, 1);
}

TEST_F(WidgetsTest, LogarithmicSliderKeepsZeroAndOneApart) {
  Tslider s(form.get());
  s.setBounds(10, 10, 250, 16);
  s.logarithmic = true;   // default minimum 0
  s.setpos(1);
  EXPECT_DOUBLE_EQ(s.getpos(), 1);
  s.setpos(0);
  EXPECT_DOUBLE_EQ(s.getpos(), 0);
  EXPECT_DOUBLE_EQ(s.valueAt(0), 0);
  EXPECT_TRUE(std::isfinite(s.valueAt(10)));
  s.repaint();
  // a range of no width and a bar inside its margins paint without dividing by zero
  s.min = s.max = 5;
  s.logarithmic = false;
  s.setpos(7);
  s.setBounds(10, 10, 20, 16);
  s.repaint();
  EXPECT_EQ(s.getpos(), 5);
}

TEST_F(WidgetsTest, SliderDelayAppliesDragsAtMostOncePerPeriod) {
  Tslider s(form.get());
  s.setBounds(10, 10, 250, 16);
  s.delayPeriod = 300;
  std::vector<double> seen;
  s.onChange = [&](TObject*) { seen.push_back(s.getpos()); };
  Application.simulateMouse(WM_LBUTTONDOWN, at(&s, 20, 8), MK_LBUTTON);
  for (int x = 30; x < 120; x += 10) Application.simulateMouse(WM_MOUSEMOVE, at(&s, x, 8), MK_LBUTTON);
  Application.processMessages();
  EXPECT_TRUE(seen.empty());
  waitFor([&] { return !seen.empty(); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0], s.valueAt(30), 1e-9);   // the first move's value
  Application.simulateMouse(WM_LBUTTONUP, at(&s, 120, 8));
  Application.processMessages();
  EXPECT_NEAR(s.getpos(), s.valueAt(120), 1e-9);
}

// ---------------------------------------------------------------- light sliders

TEST_F(WidgetsTest, LightSliderUnitsStepsAndValueEntry) {
  TsliderLite s(form.get());
  s.setBounds(10, 10, 200, 18);
  s.setPos(40);
  EXPECT_EQ(s.units, "%");
  TsliderLite t(form.get());
  t.min = 1;
  t.max = 10;
  t.setBounds(10, 40, 200, 18);
  EXPECT_EQ(t.units, "");
  s.setDec(2);
  EXPECT_DOUBLE_EQ(s.step(), 0.01);
  s.setDec(0);
  EXPECT_DOUBLE_EQ(s.step(), 0.01);
  // a step of 0 keeps the value as given
  s.setStep(0);
  s.setPos(37.25);
  EXPECT_EQ(s.getPos(), 37.25);
  s.setStep(0.01);
  s.setPos(40);
  int changes = 0;
  s.onChange = [&](TObject*) { ++changes; };
  click(&s, s.upBox.left + 2, 9);
  EXPECT_NEAR(s.getPos(), 40.01, 1e-9);
  // a press on the track is a drag under way until the button comes up
  s.mouseDown(TMouseButton::mbLeft, s.getX(40.01), 9);
  EXPECT_TRUE(s.tracking());
  s.mouseUp(TMouseButton::mbLeft, s.getX(40.01), 9);
  EXPECT_FALSE(s.tracking());
  EXPECT_EQ(changes, 2);
  changes = 1;
  s.allowHigher = true;
  s.setPos(150);
  EXPECT_EQ(s.getPos(), 150);
  EXPECT_EQ(s.thumb.left, s.getX(100) - 1);
  // the value entry: Cancel changes nothing; OK sets the value
  double maxSeen = 0;
  s.onValueEntry = [&](TvalueEdit& e) {
    maxSeen = e.max;
    return 2;
  };
  click(&s, s.width() - 2, 9);
  EXPECT_EQ(maxSeen, 2147483647.0);
  EXPECT_EQ(s.getPos(), 150);
  EXPECT_EQ(changes, 1);
  s.onValueEntry = [&](TvalueEdit& e) {
    e.value = 12;
    return 1;
  };
  click(at(&s, 50, 9), true);
  EXPECT_EQ(s.getPos(), 12);
  EXPECT_EQ(changes, 2);
  // "various": the track takes the shared colour and the value stays
  for (bool various : {true, false}) {
    s.setVarious(various);
    EXPECT_EQ(s.getPos(), 12);
    TDIBSection shot = Application.grab(&s);
    EXPECT_EQ(shot.pixel(s.box.right - 3, s.height() / 2), various ? varColour : clWhite) << various;
  }
  // the arrow boxes take the track's white; the filled part's outline and the thumb's frame are
  // drawn in the arrows' blue
  {
    const TColor blue = RGB(172, 200, 234);
    TDIBSection shot = Application.grab(&s);
    EXPECT_EQ(shot.pixel(s.upBox.left + 1, s.upBox.top + 1), clWhite);
    EXPECT_EQ(shot.pixel(s.downBox.right - 1, s.downBox.top + 1), blue);   // under the outline's left edge
    EXPECT_EQ(shot.pixel(s.thumb.left, s.height() / 2), blue);
  }
  s.setEnable(false);
  EXPECT_EQ(s.getPos(), 12);
  // disabled: the track keeps its grey frame
  EXPECT_EQ(Application.grab(&s).pixel(s.box.right - 12, s.box.top), TColor(0x808080));
  // disabled on a logarithmic scale, the arrow boxes are outlined in the ticks' silver
  s.logarithmic = true;
  s.setPos(12);
  EXPECT_EQ(Application.grab(&s).pixel(s.upBox.left + 3, s.upBox.top), TColor(0xC0C0C0));
  EXPECT_EQ(Application.grab(&s).pixel(s.downBox.left + 1, s.downBox.top), TColor(0xC0C0C0));
  s.logarithmic = false;
  // a range of no width, and a slider narrower than its margins, draw and read their minimum
  for (bool log : {false, true}) {
    t.logarithmic = log;
    t.min = t.max = 5;
    t.setPos(3);
    t.setBounds(10, 40, 10, 18);
    t.repaint();
    EXPECT_EQ(t.getPos(), 5);
    EXPECT_EQ(t.getV(4), 5);
  }
}

TEST_F(WidgetsTest, ValueEntryRefusesValuesOutsideItsRange) {
  TvalueEdit e;
  e.min = 0;
  e.max = 10;
  e.value = 5;
  later(60, [&] {
    EXPECT_EQ(e.edit->text(), "5");
    e.edit->setFocus();
    e.edit->selectAll();
    Application.simulateText("11");
    EXPECT_FALSE(e.okbut->isEnabled());
    e.edit->selectAll();
    Application.simulateText("7 ");   // a blank after the number is no number
    EXPECT_FALSE(e.okbut->isEnabled());
    e.edit->selectAll();
    Application.simulateText("7");
    EXPECT_TRUE(e.okbut->isEnabled());
    click(e.okbut.get(), 4, 4);
  });
  EXPECT_EQ(e.execute(), 1);
  EXPECT_EQ(e.value, 7);
}

TEST_F(WidgetsTest, TwoHalfSliderReportsDragsAndKeepsALogarithmicRangeFromZero) {
  TsliderLite2 s(form.get());
  s.setBounds(10, 10, 204, 30);
  s.logarithmic = true;
  s.repaint();
  s.repaint();
  EXPECT_EQ(s.min, 0);
  EXPECT_EQ(s.max, 100);
  s.setValue(0);
  EXPECT_EQ(s.value(), 0);
  s.setValue(100);
  EXPECT_EQ(s.value(), 100);
  // the scale's lines are drawn in the bar's frame colour
  s.repaint();
  EXPECT_EQ(Application.grab(&s).pixel(s.xOf(90), s.t.top + 2), Tos::FadeColour(dlgColour, clBlue, 50));
  EXPECT_EQ(s.xOf(0), 0);
  EXPECT_EQ(s.xOf(100), 204);
  s.logarithmic = false;
  int tracks = 0, changes = 0;
  s.onTracking = [&](TObject*) { ++tracks; };
  s.onChange = [&](TObject*) { ++changes; };
  drag(&s, 2, 102, 25);
  EXPECT_EQ(tracks, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.value(), 50);
  drag(&s, 50, 150, 5);   // the caption half does nothing
  EXPECT_EQ(changes, 1);
  // a step that does not divide the range: the right end rounds to 12 but reports 11
  s.max = 11;
  s.step = 4;
  drag(&s, 2, 202, 25);
  EXPECT_EQ(s.value(), 11);
  s.min = s.max = 3;
  s.repaint();
  s.setBounds(10, 10, 2, 30);
  s.repaint();
}

TEST_F(WidgetsTest, PercentBoxClampsAtItsMargins) {
  PaintCounting<TpercentBox> p(form.get());
  p.setBounds(10, 10, 108, 16);
  int clicks = 0;
  p.onClick = [&](TObject*) { ++clicks; };
  struct Case {
    int x, percent;
  };
  for (const Case& c : {Case{4, 0}, Case{104, 100}, Case{54, 50}, Case{0, 0}, Case{107, 100}}) {
    click(&p, c.x, 8);
    EXPECT_EQ(p.percent(), c.percent) << c.x;
  }
  EXPECT_EQ(clicks, 5);
  // a click paints the new percentage there and then
  Application.processMessages();
  const int before = p.paints;
  click(&p, 30, 8);
  EXPECT_GT(p.paints, before);
  p.setBounds(10, 10, 6, 16);
  p.repaint();
  click(&p, 1, 8);
  EXPECT_EQ(p.percent(), 0);
  // narrower than its margins, a full box fills nothing: (6 - 8 - 2) x 100% + 4 ends at 0
  p.setBounds(10, 10, 6, 40);
  p.setPercent(100);
  p.repaint();
  EXPECT_EQ(Application.grab(&p).pixel(2, 2), Tos::FadeColour(dlgColour, clWhite, 55));
}

// ---------------------------------------------------------------- plug-in tabs

TEST_F(WidgetsTest, PlugInTabsComeFromTheProgramFolderOnly) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 120);
  tabs.setDLLprefix("nosuchprefix");
  EXPECT_TRUE(tabs.h.empty());
  // a library of the configuration folder is never loaded
  std::string cfg = os->configdir() + "cfgtabs_sample.so";
  ASSERT_TRUE(os->copyfile(os->basedir() + "testtabs_sample.so", cfg));
  tabs.setDLLprefix("cfgtabs_");
  EXPECT_TRUE(tabs.h.empty());
  os->deletefile(cfg);
  tabs.setDLLprefix("testtabs_");
  ASSERT_EQ(tabs.h.size(), 1u);
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.name(0), "Plug-in one");
  EXPECT_EQ(tabs.name(1), "Plug-in \u00e9");
  auto* host = dynamic_cast<TtabHost*>(tabs.item(1)->page());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->w, 0x1234);
  // no window system here lets one window hold another's: the host stays empty
  tabs.setSel(tabs.item(1));
  EXPECT_TRUE(host->visible());
  EXPECT_FALSE(host->refresh());
  EXPECT_EQ(host->top(), tabs.tabHeight());
  tabs.clear();
  EXPECT_TRUE(tabs.h.empty());
  EXPECT_EQ(tabs.count(), 0);
}

TEST_F(WidgetsTest, SliderPreviewsTheValueUnderThePointerUntilItLeaves) {
  Tslider s(form.get());
  s.setBounds(10, 10, 250, 16);
  s.setpos(20);
  form->setFocus();
  int changes = 0;
  s.onChange = [&](TObject*) { ++changes; };
  moveTo(at(&s, s.barRight() / 2, 8));
  Application.processMessages();
  EXPECT_EQ(s.edit->text(), os->DoubleToStr(0, s.valueAt(s.barRight() / 2)));
  EXPECT_EQ(s.getpos(), 20);   // a preview only
  s.doLeave();
  EXPECT_EQ(s.edit->text(), "20");
  EXPECT_EQ(changes, 0);
}

TEST_F(WidgetsTest, SubTabStripsShowUnderTheirSelectedTabOnly) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 150);
  Ttab* a = tabs.add("Map", 1);
  Ttab* b = tabs.add("3D view", 2);
  b->setwithsub(true);
  ASSERT_NE(b->subTabs(), nullptr);
  b->subTabs()->add("Near", 21);
  b->subTabs()->add("Far", 22);
  EXPECT_FALSE(b->subTabs()->visible());
  tabs.setSel(b);
  EXPECT_TRUE(b->subTabs()->visible());
  EXPECT_EQ(b->subTabs()->top(), tabs.tabHeight());
  EXPECT_EQ(b->subTabs()->centreTab(), b);
  b->subTabs()->setSel(b->subTabs()->item(1));
  EXPECT_TRUE(b->subTabs()->item(1)->current());
  EXPECT_FALSE(a->current());
  tabs.setSel(a);
  EXPECT_FALSE(b->subTabs()->visible());
  EXPECT_FALSE(b->subTabs()->item(1)->current());
  b->setwithsub(false);
  EXPECT_EQ(b->subTabs(), nullptr);
}

TEST_F(WidgetsTest, SliderStandsInForAScrollBar) {
  TQVscrollBar bar(form.get());
  bar.setBounds(20, 30, 240, 16);
  Tslider s(form.get(), &bar);
  EXPECT_FALSE(bar.visible());
  EXPECT_EQ(s.boundsRect(), bar.boundsRect());
  click(&s, s.barRight() / 4, 8);
  EXPECT_EQ(bar.position, s.getposi());
  EXPECT_GT(bar.position, 0);
}

TEST_F(WidgetsTest, TabsMoveBetweenStripsAndMenuAndGroupTabsKeepTheirRules) {
  Ttabs one(form.get()), two(form.get());
  one.setBounds(10, 10, 400, 120);
  two.setBounds(10, 150, 400, 120);
  Ttab* a = one.add("Map", 1);
  Ttab* b = one.add("3D view", 2);
  TWinControl page;
  b->setPage(&page);
  // a tab given another page lets go of the one before, wherever that page sits now
  {
    TWinControl first, holder;
    a->setPage(&first);
    ASSERT_EQ(first.parent(), &one);
    first.setParent(&holder);
    a->setPage(nullptr);
    EXPECT_EQ(first.parent(), nullptr);
  }
  // inserted at an index; every index renumbered
  Ttab* c = one.insert(1, "Legend");
  EXPECT_EQ(one.indexOf(c), 1);
  EXPECT_EQ(b->index, 2);
  // an index beyond the end is refused by the list, which stays as it was
  EXPECT_THROW(one.insert(4, "Scale"), std::out_of_range);
  EXPECT_EQ(one.count(), 3);
  one.swap(0, 2);
  EXPECT_EQ(one.item(0), b);
  EXPECT_EQ(a->index, 2);
  EXPECT_EQ(one.IndexOfPage(&page), 0);
  TWinControl elsewhere;
  EXPECT_EQ(one.IndexOfPage(&elsewhere), -1);
  // cut from one strip and pasted into another, the page travelling with it
  one.setSel(b);
  Ttab* moved = one.cut(0);
  ASSERT_EQ(moved, b);
  EXPECT_EQ(one.count(), 2);
  EXPECT_EQ(one.selected(), c);   // the neighbour of index 0 becomes the selection
  EXPECT_EQ(page.parent(), nullptr);
  two.paste("3D view", moved);
  EXPECT_EQ(two.count(), 1);
  EXPECT_EQ(two.selected(), b);   // a lone tab is the selection
  EXPECT_EQ(b->tabs(), &two);
  EXPECT_EQ(page.parent(), &two);
  EXPECT_EQ(two.name(0), "3D view");
  // a selected tab cut and pasted into a strip with a selection of its own does not show its
  // page over that strip's page
  two.setSel(b);
  ASSERT_TRUE(page.visible());
  one.paste("3D view", two.cut(0));
  EXPECT_EQ(page.parent(), &one);
  EXPECT_FALSE(page.visible());
  EXPECT_FALSE(b->selected);
  two.paste("3D view", one.cut(one.indexOf(b)));

  // a tab with a menu gets its menu button when the row is first laid out, and the menu
  // handler is called once then; a click on the button calls it again
  int menus = 0;
  TObject* menuSender = nullptr;
  Ttab* withMenu = two.add("Layers", 3);
  withMenu->onMenu = [&](TObject* s) { ++menus, menuSender = s; };
  two.redrawtabs();
  ASSERT_TRUE(withMenu->menuBut);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(menuSender, withMenu->menuBut.get());
  two.redrawtabs();
  EXPECT_EQ(menus, 1);
  withMenu->menuBut->onClick(withMenu->menuBut.get());
  EXPECT_EQ(menus, 2);

  // a menu tab: the tab left is told, then only onTab fires (the row is not switched)
  std::vector<int> told;
  int leaves = 0;
  one.onTab = [&](Ttab* t) { told.push_back(t->id); };
  c->onLeave = [&](Ttab*) { ++leaves; };
  Ttab* menu = one.add("More", 9);
  menu->isMenu = true;
  one.setSel(menu);
  EXPECT_EQ(told, std::vector<int>{9});
  EXPECT_EQ(leaves, 1);
  EXPECT_TRUE(menu->selected);

  // of a group only the selected tab is shown
  Ttabs g(form.get());
  g.setBounds(10, 300, 400, 60);
  Ttab* g1 = g.add("spring", 1);
  Ttab* g2 = g.add("summer", 2);
  Ttab* plain = g.add("winter", 0);
  g1->group = g2->group = 5;
  g.setSel(g2);
  EXPECT_FALSE(g1->enabled);
  EXPECT_TRUE(g2->enabled);
  EXPECT_TRUE(plain->enabled);
  EXPECT_EQ(g.VisibleCount(), 2);
  one.clear();   // tabs freed before the page they hold goes
  two.clear();
}

TEST_F(WidgetsTest, ASliderShowsVariousValuesAndTakesItsFontAgain) {
  PaintCounting<Tslider> s(form.get());
  s.setBounds(10, 10, 250, 30);
  s.setpos(40);
  Application.processMessages();
  const int before = s.paints;
  s.setVarious(true);
  EXPECT_GT(s.paints, before);   // painted there and then
  EXPECT_TRUE(s.edit->fvarious);
  s.repaint();
  TDIBSection shot = Application.grab(&s);
  EXPECT_EQ(shot.pixel(5, 15), varColour);   // the bar's frame, no filled part drawn
  EXPECT_EQ(shot.pixel(s.barRight() / 4, 15), varColour);
  s.setVarious(false);
  EXPECT_FALSE(s.edit->fvarious);
  // the box's font at the size for height 8 × magnify, and back to the default on rescale
  const int plain = s.edit->naturalHeight();
  s.magnify = 2;
  s.refreshSize();
  const int doubled = s.edit->naturalHeight();
  EXPECT_GT(doubled, plain + 4);
  s.rescale();
  EXPECT_EQ(s.edit->naturalHeight(), plain);
  EXPECT_EQ(s.edit->height(), std::min(s.height(), plain));   // laid out for the font it has now
}

TEST_F(WidgetsTest, TwoHalfSliderLabelsItsEndsAndADisabledOneIgnoresThePointer) {
  TsliderLite2 s(form.get());
  s.setBounds(10, 10, 204, 40);
  s.min = -40;
  s.max = 40;
  s.step = 0.2;
  s.decplaces = 1;
  s.setValue(12.6);
  EXPECT_EQ(s.valuei(), 13);
  s.forcedColour = RGB(250, 240, 200);
  s.repaint();
  TDIBSection shot = Application.grab(&s);
  EXPECT_EQ(shot.pixel(s.width() / 2, 2), s.forcedColour);   // above the caption's base line
  // end values at the left and right above the bar, or the captions that replace them
  auto inkAbove = [&](int x0, int x1) {
    TDIBSection g = Application.grab(&s);
    int n = 0;
    for (int y = 0; y < s.height() / 2; ++y)
      for (int x = x0; x < x1; ++x) n += g.pixel(x, y) != s.forcedColour;
    return n;
  };
  const int plainLeft = inkAbove(0, 40);
  EXPECT_GT(plainLeft, 0);   // "-40.0"
  EXPECT_GT(inkAbove(164, 204), 0);
  s.minCaption = "low";
  s.maxCaption = "";
  s.repaint();
  EXPECT_NE(inkAbove(0, 40), plainLeft);
  // disabled: the pointer neither drags nor sets
  int changes = 0;
  s.onChange = [&](TObject*) { ++changes; };
  s.setenable(false);
  EXPECT_FALSE(s.enabled());
  click(&s, 150, 30);
  EXPECT_EQ(changes, 0);
  EXPECT_NEAR(s.value(), 12.6, 1e-9);
  s.setenable(true);
  click(&s, 150, 30);
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(s.value(), std::round((-40 + 80 * (148.0 / 200)) / 0.2) * 0.2, 1e-9);
  // the right button sets the value the same way
  click(at(&s, 52, 30), true);
  EXPECT_EQ(changes, 2);
  EXPECT_NEAR(s.value(), std::round((-40 + 80 * (50.0 / 200)) / 0.2) * 0.2, 1e-9);
}

TEST_F(WidgetsTest, ALoneHiddenTabGivesItsPageTheStripAndNarrowPagesSitUnderTheirTab) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 200);
  Ttab* only = tabs.add("Map", 1);
  TWinControl page;
  only->setPage(&page);
  tabs.setHideSingle(true);
  tabs.redraw();
  // the one tab is not drawn: its page takes the whole strip
  EXPECT_EQ(page.top(), 0);
  EXPECT_EQ(page.height(), tabs.height() - 1);
  tabs.setHideSingle(false);
  tabs.redraw();
  EXPECT_EQ(page.top(), tabs.tabHeight());

  // a page narrower than the strip is centred under its tab and the sides are hatched
  only->maxwidth = 120;
  tabs.redraw();
  const int middle = (only->tabbox.left + only->tabbox.right) / 2;
  EXPECT_EQ(page.width(), 120);
  EXPECT_EQ(page.left(), std::max(only->leftIndent, middle - 60));
  tabs.repaint();
  EXPECT_FALSE(tabs.rightRect.isEmpty());
  EXPECT_EQ(tabs.rightRect.left, page.left() + page.width());
  // in the strip's own pale hatch, not the pages' "no data" one
  const TDIBSection shot = Application.grab(&tabs);
  int ground = 0, other = 0;
  for (int y = tabs.rightRect.top + 2; y < tabs.rightRect.bottom - 2; ++y)
    for (int x = tabs.rightRect.left + 2; x < tabs.rightRect.right - 2; ++x) {
      const TColor px = shot.pixel(x, y);
      if (px == TColor(0xFFF5EB)) ++ground;
      else if (px != TColor(0xFFFCF8)) ++other;
    }
  EXPECT_GT(ground, 0);
  EXPECT_EQ(other, 0);

  // a strip that only draws leaves its narrow pages where they are when the row is drawn
  // again; its layout places them all the same
  tabs.DrawOnly = true;
  page.setBounds(0, 0, 50, 50);
  tabs.redrawtabs();
  EXPECT_EQ(page.boundsRect(), (TRect{0, 0, 50, 50}));
  tabs.redraw();
  EXPECT_EQ(page.width(), 120);
  EXPECT_EQ(page.height(), tabs.height() - tabs.tabHeight() - 1);
  tabs.DrawOnly = false;

  // the help domain gathers the domains of the strips it lies in, outermost first
  tabs.fdomain = "analysis";
  Ttabs inner(&page);
  inner.fdomain = "sight";
  EXPECT_EQ(inner.helpdomain(), "analysis.sight");
  only->setPage(nullptr);
}

TEST_F(WidgetsTest, TabStripCaptionDropBoxAndChoiceMarks) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 80);
  tabs.add("spring", 1);
  tabs.add("summer", 2);
  int postDraws = 0;
  tabs.onPostDraw = [&](TCanvas& c) { postDraws += &c == &tabs.bm.canvas(); };
  auto inkOf = [&](TColor near, const TRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(tabs.bm.height(), r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(tabs.bm.width(), r.right); ++x) {
        TColor p = tabs.bm.pixel(x, y);
        n += std::abs(GetRValue(p) - GetRValue(near)) < 30 && std::abs(GetGValue(p) - GetGValue(near)) < 30 &&
             std::abs(GetBValue(p) - GetBValue(near)) < 30;
      }
    return n;
  };
  // with no tab to draw the caption is centred on its place, 14 pixels in
  {
    Ttabs empty(form.get());
    empty.setBounds(10, 100, 400, 80);
    empty.caption = "Seasons";
    empty.redrawtabs();
    int left = -1, right = -1;
    for (int x = 0; x < empty.bm.width(); ++x)
      for (int y = 0; y < empty.bm.height(); ++y) {
        const TColor p = empty.bm.pixel(x, y);
        if (std::abs(GetRValue(p) - 0xAC) < 30 && std::abs(GetGValue(p) - 0xC8) < 30 && GetBValue(p) > 200 &&
            GetRValue(p) < 200) {
          if (left < 0) left = x;
          right = x;
        }
      }
    ASSERT_GE(left, 0);
    EXPECT_LT(left, 14);
    EXPECT_GT(right, 14);
  }
  tabs.redrawtabs();
  EXPECT_EQ(postDraws, 1);
  const TRect row{tabs.fextent + 4, 0, tabs.bm.width(), tabs.tabHeight()};
  EXPECT_EQ(inkOf(0xEAC8AC, row), 0);
  // a bold caption in pale blue after the last tab
  tabs.caption = "Seasons";
  tabs.redrawtabs();
  EXPECT_GT(inkOf(0xEAC8AC, row), 5);
  // a drop box 0.7 tab heights wide before the first tab (its left edge at least 0), pale blue
  // with white lines
  tabs.withDropDown = true;
  tabs.backcolour = tabs.backcolour2 = RGB(255, 255, 0);
  tabs.redrawtabs();
  ASSERT_FALSE(tabs.dropBox.isEmpty());
  // drawn with the tabs' outline: a cut upper-left corner and a white edge on its right column
  EXPECT_EQ(tabs.bm.pixel(tabs.dropBox.left, tabs.dropBox.top), RGB(255, 255, 0));
  EXPECT_EQ(tabs.bm.pixel(tabs.dropBox.right, (tabs.dropBox.top + tabs.dropBox.bottom) / 2), clWhite);
  EXPECT_EQ(tabs.dropBox.width(), static_cast<int>(std::nearbyint(tabs.tabHeight() * 0.7)));
  EXPECT_EQ(tabs.dropBox.left, std::max(0, tabs.item(0)->tabbox.left - os->gp(2) - tabs.dropBox.width()));
  EXPECT_GT(inkOf(0xEAC8AC, tabs.dropBox), 5);
  // choice marks make every tab wider by the mark's room
  const int plain = tabs.item(1)->tabbox.width();
  tabs.withDropDown = false;
  tabs.ischoice = true;
  tabs.redrawtabs();
  EXPECT_EQ(tabs.item(1)->tabbox.width(), plain + os->gp(10));
  EXPECT_GT(postDraws, 3);
  // an icon tab centres its caption in the room the icon leaves: half the icon's margin further
  // right in its box than the same caption on a tab without an icon
  tabs.ischoice = false;
  tabs.caption.clear();
  Ttab* plainOak = tabs.add("Oak", 3);
  Ttab* iconOak = tabs.add("Oak", 4);
  iconOak->onIcon = [](Ttab*) {};
  tabs.redrawtabs();
  auto firstInk = [&](const Ttab* t) {
    const TRect& r = t->tabbox;
    for (int x = r.left + 2; x < r.right - 2; ++x)
      for (int y = r.top + 2; y < r.bottom - 2; ++y) {
        const TColor p = tabs.bm.pixel(x, y);
        if (GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100) return x - r.left;
      }
    return -1;
  };
  ASSERT_GT(firstInk(plainOak), 0);
  EXPECT_EQ(firstInk(iconOak) - firstInk(plainOak), os->gp(4) / 2);
}

// Features no window of the program switches on: repairing a sub-tab strip's pages, the
// developer's boxes while repairing, the line from the selected tab to the left edge, and the
// face that stands in for one program font.
TEST_F(WidgetsTest, TabStripRepairsSubStripsAndDrawsItsRarerFeatures) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 200);
  Ttab* a = tabs.add("Species", 1);
  TWinControl speciesPage;
  a->setPage(&speciesPage);
  Ttab* b = tabs.add("Stand", 2);
  b->setwithsub(true);
  Ttab* age = b->subTabs()->add("Age", 21);
  TWinControl agePage;
  age->setPage(&agePage);
  tabs.setSel(b);
  b->subTabs()->setSel(age);
  tabs.repairSize();
  const TRect laidOut = agePage.boundsRect();
  ASSERT_GT(laidOut.width(), 1);
  agePage.setBounds(0, 0, 1, 1);
  tabs.repairSize();
  EXPECT_EQ(agePage.boundsRect(), laidOut) << "the sub-tab strip of a tab is repaired with it";

  // with the developer's switch on, a repair shows the tab names and the first page's class
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 1;
  };
  tabs.repairSize();
  EXPECT_TRUE(shown.empty());
  editdebug = true;
  tabs.repairSize();
  editdebug = false;
  onMessageBox = nullptr;
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], tabs.list.text());
  EXPECT_NE(shown[0].find("Species"), std::string::npos);
  EXPECT_EQ(shown[1], speciesPage.className());

  // a 2-pixel blue line from the selected tab's top to the left edge, one design pixel down
  tabs.setSel(a);
  const int y = os->gp(1);
  auto blueAt = [&](int x) {
    const TColor p = tabs.bm.pixel(x, y);
    return GetBValue(p) > 200 && GetRValue(p) < 60 && GetGValue(p) < 60;
  };
  const int mid = (a->tabbox.left + a->tabbox.right) / 2;
  EXPECT_FALSE(blueAt(1));
  tabs.withCentreVtab = true;
  tabs.redrawtabs();
  EXPECT_TRUE(blueAt(1));
  EXPECT_TRUE(blueAt(mid - 2));
  EXPECT_FALSE(blueAt(mid + 6));
  // painting draws the line again, over the hover tint of the selected tab
  Application.processMessages();
  moveTo(at(&tabs, mid, a->tabbox.top + 3));
  Application.processMessages();
  {
    TDIBSection shot = Application.grab(&tabs);
    const int top = a->tabbox.top;
    EXPECT_TRUE(shot.pixel(mid, top) == clBlue || shot.pixel(mid - 1, top) == clBlue);
  }
  tabs.withCentreVtab = false;

  // the "Muli" program font shows its tabs in "Istok web" where that face is installed
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fileExists(face)) GTEST_SKIP() << "no font file to install a face from";
  const std::string keepFont = os->ffontname;
  std::unique_ptr<TfontMan> keepFonts = std::move(fontman);
  fontman = std::make_unique<TfontMan>();
  std::string drawnIn;
  tabs.onPostDraw = [&](TCanvas& c) { drawnIn = c.font.name; };
  os->ffontname = "Muli";
  tabs.redrawtabs();
  EXPECT_EQ(tabs.tabFont(), "Muli");
  EXPECT_EQ(drawnIn, "Muli");
  ASSERT_TRUE(fontman->addTTF(face, "Istok Web"));
  tabs.redrawtabs();
  EXPECT_EQ(drawnIn, "Istok web");
  os->ffontname = "Open Sans";
  tabs.redrawtabs();
  EXPECT_EQ(drawnIn, "Open Sans") << "any other program font is the tabs' font";
  tabs.onPostDraw = nullptr;
  os->ffontname = keepFont;
  fontman = std::move(keepFonts);
  a->setPage(nullptr);
  age->setPage(nullptr);
}

// The left arrow scrolls back one tab; a tab with a picture hint is chosen by a press on the
// hint; while redraws are suppressed a new first tab is selected by reference only, and
// switching them on again runs the selection.
TEST_F(WidgetsTest, TabStripArrowsPictureHintsAndSuppressedRedraws) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 150, 60);
  for (int i = 0; i < 8; ++i) tabs.add("Tab number " + std::to_string(i), i);
  tabs.redraw();
  for (int i = 0; i < 3; ++i) tabs.scrollRight();
  const int scrolled = tabs.firstTab;
  ASSERT_GT(scrolled, 0);
  // a scrolled row starts with its first shown tab at the strip's left edge
  EXPECT_EQ(tabs.item(scrolled)->tabbox.left, 0);
  Application.processMessages();
  click(tabs.leftBut.get(), 3, 3);
  Application.processMessages();
  EXPECT_EQ(tabs.firstTab, scrolled - 1);
  for (int i = 0; i < 8; ++i) click(tabs.leftBut.get(), 3, 3);
  Application.processMessages();
  EXPECT_EQ(tabs.firstTab, 0);

  Ttabs pictures(form.get());
  pictures.setBounds(10, 100, 400, 60);
  pictures.add("spring", 1);
  Ttab* summer = pictures.add("summer", "Full leaf", 2);
  TDIBSection leaf(40, 30);
  leaf.canvas().brush.color = RGB(0, 128, 0);
  leaf.canvas().fillRect(TRect{0, 0, 40, 30});
  summer->hoverBm = &leaf;
  Application.processMessages();
  moveTo(at(&pictures, (summer->tabbox.left + summer->tabbox.right) / 2, pictures.tabHeight() / 2));
  Application.processMessages();
  ASSERT_NE(pictures.hintBox(), nullptr);
  ASSERT_TRUE(pictures.hintBox()->visible());
  EXPECT_EQ(pictures.hintBox()->bm, &leaf);
  EXPECT_NE(pictures.selected(), summer);
  click(pictures.hintBox(), 5, 5);
  Application.processMessages();
  EXPECT_EQ(pictures.selected(), summer);

  Ttabs quiet(form.get());
  quiet.setBounds(10, 200, 400, 60);
  int chosen = 0;
  quiet.onTab = [&](Ttab*) { ++chosen; };
  quiet.setSupressRedraw(true);
  Ttab* first = quiet.add("autumn", 3);
  EXPECT_EQ(quiet.selected(), first);
  EXPECT_EQ(chosen, 0) << "selected by reference only";
  quiet.setSupressRedraw(false);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(quiet.selected(), first);
  pictures.hintBox()->hide();
}

// Failures inside a selection show an information box with the step reached and the selection
// goes on where the step allows; a page that cannot be made cancels the choice without a word;
// a failing layout shows the error box.
TEST_F(WidgetsTest, TabStripFailuresShowTheirStepAndTheLayoutsErrorBox) {
  Ttabs tabs(form.get());
  tabs.setBounds(10, 10, 400, 150);
  Ttab* a = tabs.add("Oak", 1);
  Ttab* b = tabs.add("Ash", 2);
  TWinControl pageA, pageB;
  a->setPage(&pageA);
  b->setPage(&pageB);
  tabs.setSel(a);
  struct Shown {
    std::string text;
    TColor colour;
  };
  std::vector<Shown> shown;
  onMessageBox = [&](Tyo* box, const std::string& text) {
    shown.push_back({text, box ? box->colour : 0});
    return 1;
  };
  auto boom = [](auto&&...) { throw std::runtime_error("boom"); };
  struct Case {
    const char* what;
    std::function<void()> arm;
    const char* text;   // nullptr: no box
    bool selected;      // the tab is chosen in the end
  } cases[] = {
      {"leaving", [&] { a->onLeave = boom; }, "bb", true},
      {"before display", [&] { b->onPreDisplay = boom; }, "tabs setsel 2: a2 1", true},
      {"resize", [&] { b->onResize = boom; }, "tabs setsel 2: e", true},
      {"page shown", [&] { tabs.onPageShown = boom; }, "tabs setsel 2: f", true},
      {"page needed", [&] { b->setPage(nullptr); b->onNeedPage = boom; }, nullptr, false},
  };
  for (const Case& c : cases) {
    tabs.setSel(a);
    shown.clear();
    c.arm();
    tabs.setSel(b);
    if (c.text) {
      ASSERT_EQ(shown.size(), 1u) << c.what;
      EXPECT_EQ(shown[0].text, c.text) << c.what;
    } else {
      EXPECT_TRUE(shown.empty()) << c.what;
    }
    EXPECT_EQ(tabs.selected() == b, c.selected) << c.what;
    a->onLeave = nullptr;
    b->onPreDisplay = nullptr;
    b->onResize = nullptr;
    b->onNeedPage = nullptr;
    tabs.onPageShown = nullptr;
  }

  shown.clear();
  a->onResize = boom;
  tabs.redraw();
  a->onResize = nullptr;
  onMessageBox = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Ttabs Ttabs resize");
  EXPECT_EQ(shown[0].colour, RGB(128, 0, 0)) << "the error box";
  a->setPage(nullptr);
}

// The strips beside a control are repainted in its parent: an empty strip (the control at the
// parent's edge) asks for nothing; a control without a parent is left alone.
TEST_F(WidgetsTest, StripsBesideAControlRepaintTheParent) {
  struct Counting : TWinControl {
    using TWinControl::TWinControl;
    int paints = 0;
    void paint(TCanvas& canvas) override {
      ++paints;
      TWinControl::paint(canvas);
    }
  };
  struct Case {
    int left, width;   // of the control in a parent 200 wide
    bool left_, right_;
  } cases[] = {{50, 100, true, true}, {0, 100, false, true}, {100, 100, true, false}};
  for (const Case& c : cases) {
    Counting parent(form.get());
    parent.setBounds(0, 0, 200, 60);
    TWinControl control(&parent);
    control.setBounds(c.left, 20, c.width, 20);
    parent.show();
    Application.processMessages();
    parent.paints = 0;
    TfontMan::InvalidateL(&control);
    Application.processMessages();
    EXPECT_EQ(parent.paints > 0, c.left_) << c.left;
    parent.paints = 0;
    TfontMan::InvalidateR(&control);
    Application.processMessages();
    EXPECT_EQ(parent.paints > 0, c.right_) << c.left;
    // the caption strips named for a window: the right one runs 500 pixels past the control
    parent.paints = 0;
    TfontMan::refreshR(&parent, &control);
    Application.processMessages();
    EXPECT_EQ(parent.paints > 0, c.right_) << c.left;
    control.hide();
    Application.processMessages();
    parent.paints = 0;
    TfontMan::refreshR(&parent, &control);
    Application.processMessages();
    EXPECT_EQ(parent.paints, 0) << "a hidden control's strip is left alone";
  }
  TWinControl alone;
  TfontMan::InvalidateL(&alone);
  TfontMan::InvalidateR(&alone);
  TfontMan::InvalidateL(nullptr);
}
