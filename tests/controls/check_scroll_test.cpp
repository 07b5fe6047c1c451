// Check boxes, labels, word wrap, the character grid, splitters and the scroll bars.
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_scroll.h"
#include "raster/r_Font.h"
#include "services/r_base_delay.h"
#include "widgets_fixture.h"

#include <cmath>

TEST_F(WidgetsTest, CheckBoxClickFiresLaterAfterThePaintAndSetCheckedFiresNothing) {
  TcheckBox box(form.get());
  box.setBounds(10, 10, 150, 20);
  box.setCaption("Show grid");
  int clicks = 0;
  bool seenChecked = false;
  box.onClick = [&](TObject* s) {
    ++clicks;
    seenChecked = static_cast<TcheckBox*>(s)->checked();
  };
  const size_t waiting = TDelayedEvent::pendingCount();
  box.setchecked(true);
  EXPECT_EQ(TDelayedEvent::pendingCount(), waiting);   // no click is on its way
  pump(60);   // held past the click's delay: nothing comes
  EXPECT_EQ(clicks, 0);
  click(&box, 5, 10);
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(clicks, 0);   // not yet: 25 ms later
  waitFor([&] { return clicks > 0; });
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(seenChecked);
  // a disabled box is not clicked at all
  box.setEnabled(false);
  click(&box, 5, 10);
  pump(60);
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(clicks, 1);
  box.setEnabled(true);
  // a box freed before its delayed click fires nothing
  int lateClicks = 0;
  {
    TcheckBox gone(form.get());
    gone.setBounds(10, 40, 100, 20);
    gone.onClick = [&](TObject*) { ++lateClicks; };
    click(&gone, 5, 10);
  }
  // the dropped click still waits its turn, then runs nothing
  waitFor([&] { return TDelayedEvent::pendingCount() == waiting; });
  EXPECT_EQ(TDelayedEvent::pendingCount(), waiting);
  EXPECT_EQ(lateClicks, 0);
}

TEST_F(WidgetsTest, CheckBoxGlyphsFollowTheStateTable) {
  struct Case {
    bool radio, various, checked, negative;
    int code;
  };
  for (const Case& c : {Case{false, true, false, false, 110}, Case{false, false, true, true, 253},
                        Case{false, false, true, false, 254}, Case{false, false, false, false, 168},
                        Case{true, true, true, false, 165}, Case{true, true, false, false, 165},
                        Case{true, false, true, false, 164}, Case{true, false, false, false, 161}}) {
    TcheckBox box(form.get());
    box.asRadio = c.radio;
    box.negative = c.negative;
    box.setBounds(0, 0, 60, 20);
    box.setVarious(c.various);
    box.setchecked(c.checked);
    // the glyph drawn is the stand-in of the table's code
    std::string face, text;
    ASSERT_TRUE(fontman->symbolGlyph("Wingdings", c.code, face, text));
    TDIBSection expect(60, 20);
    expect.fill(box.fcolour);
    TCanvas& ec = expect.canvas();
    ec.font.name = face;
    setFontSize(ec.font, os->ArialFontSize(std::nearbyint(box.fontsize * 9.0 / os->fontsize())));
    TColor tick = c.various ? varColour : c.checked ? (c.negative ? RGB(128, 0, 0) : RGB(0, 128, 0)) : RGB(160, 0, 0);
    ec.font.color = tick;
    fontman->drawVerticallyCentredText(ec, text, 0, 10, TA_LEFT);
    int same = 0, inked = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (expect.pixel(x, y) != box.fcolour) {
          ++inked;
          same += expect.pixel(x, y) == box.bm.pixel(x, y);
        }
    EXPECT_GT(inked, 10) << c.code;
    EXPECT_EQ(same, inked) << c.code;
  }
}

TEST_F(WidgetsTest, AutoBoxesSizeToTheirCaption) {
  TcheckBox right(form.get());
  right.rightaligned = true;
  right.setBounds(100, 10, 50, 20);
  right.setCaption("Short");
  int edge = right.left() + right.width();
  right.setCaption("A much longer caption");
  EXPECT_EQ(right.left() + right.width(), edge);
  EXPECT_EQ(right.width(), right.getNwidth());
  TDIBSection probe(10, 10);
  probe.canvas().font.name = os->fontname();
  setFontSize(probe.canvas().font, right.fontsize);
  EXPECT_EQ(right.getNwidth(), probe.canvas().textWidth("A much longer caption") +
                                   static_cast<int>(std::nearbyint(right.fontsize * 2.5)) + 4);
  // the bracketed tail is blue on an enabled box, silver with the rest when disabled
  TcheckBox tail(form.get());
  tail.setBounds(0, 40, 10, 20);
  tail.setCaption("Layer [hidden]");
  auto blueInk = [&] {
    for (int y = 0; y < tail.bm.height(); ++y)
      for (int x = tail.bm.width() / 2; x < tail.bm.width(); ++x) {
        TColor p = tail.bm.pixel(x, y);
        if (GetBValue(p) > 180 && GetRValue(p) < 80 && GetGValue(p) < 80) return true;
      }
    return false;
  };
  EXPECT_TRUE(blueInk());
  tail.setEnabled(false);
  EXPECT_FALSE(blueInk());
  // a box recoloured after its caption, as the colour pop-out's does, shows the new ground
  tail.setColour(RGB(10, 200, 30));
  EXPECT_EQ(tail.bm.pixel(tail.bm.width() - 1, 0), RGB(10, 200, 30));

  // the natural height: one line for an auto box; a wrapped caption's lines for another
  EXPECT_EQ(tail.getNheight(), os->gp(18));
  TcheckBox wrapped(form.get());
  wrapped.fauto = false;
  wrapped.setBounds(0, 70, os->gp(18) + probe.canvas().textWidth("word word"), 20);
  wrapped.setCaption("word word word word word word");
  const int pitch = static_cast<int>(std::nearbyint(std::abs(fontSizeOf(probe.canvas().font)) * 1.5));
  EXPECT_GE(wrapped.getNheight(), 2 * pitch + os->gp(8));
  wrapped.setCaption("word");
  EXPECT_EQ(wrapped.getNheight(), std::max(os->gp(18), static_cast<int>(std::nearbyint(
                                                           fontman->VisualFontHeight(probe.canvas()))) + os->gp(8)));
}

TEST_F(WidgetsTest, HitLabelIsGreyUntilEnabledAndShowsVarious) {
  ThitLabel label(form.get());
  label.setBounds(0, 0, 120, 20);
  label.setcap("Name");
  EXPECT_FALSE(label.fenabled);
  label.setVarious(true);
  TDIBSection shot = Application.grab(&label);
  EXPECT_EQ(shot.pixel(110, 2), varColour);
  // a bordered label frames itself with the pen its user set on its canvas
  label.withborder = true;
  label.raster().canvas().pen.color = clRed;
  shot = Application.grab(&label);
  EXPECT_EQ(shot.pixel(0, 10), clRed);
  EXPECT_EQ(shot.pixel(110, 2), varColour);
}

TEST_F(WidgetsTest, WordWrapBreaksAtBlanksAndHyphensAndKeepsParagraphs) {
  TDIBSection bm(400, 200);
  TCanvas& c = bm.canvas();
  c.font.name = os->fontname();
  setFontSize(c.font, 10);
  int space = c.textWidth("aaa ");
  TwordWrapLite w;
  w.canvas = &c;
  w.fwidth = 20;   // too narrow: nothing is laid out
  w.setvalue("aaa bbb");
  EXPECT_EQ(w.fheight, 0);
  EXPECT_EQ(w.chars[0].width, c.textWidth("a"));   // measured all the same
  TwordWrapLite bare;   // no canvas: the text is kept, nothing is laid out or drawn
  bare.setvalue("ab||cd");
  bare.draw(0, 0);
  EXPECT_EQ(bare.fheight, 0);
  EXPECT_EQ(bare.getvalue(), "ab||cd");
  w.fwidth = c.textWidth("aaa bb");
  w.setvalue("aaa bbb");
  ASSERT_EQ(w.chars.size(), 7u);
  EXPECT_EQ(w.chars[4].y, w.chars[0].y + std::lround(fontman->VisualFontHeight(c) * 1.4));   // "bbb" on line 2
  EXPECT_EQ(w.chars[4].x, 0);   // the blank that leads the new line takes no room
  EXPECT_EQ(w.chars[3].y, w.chars[4].y);
  EXPECT_EQ(w.chars[2].y, 0);   // the word's last letter keeps its line
  EXPECT_LT(w.factualwid, w.fwidth);
  EXPECT_GE(w.factualwid, space);
  // a hyphen is a break point too
  w.fwidth = c.textWidth("well-kn");
  w.setvalue("well-known");
  EXPECT_EQ(w.chars[5].x, 0);
  EXPECT_GT(w.chars[5].y, 0);
  // a wrapped line starts at the hanging indent, where even its leading blank takes room
  w.hangingIndent = 7;
  w.fwidth = c.textWidth("aaa bb");
  w.setvalue("aaa bbb");
  EXPECT_EQ(w.chars[0].x, 0);
  EXPECT_EQ(w.chars[3].x, 7);
  EXPECT_GT(w.chars[4].x, 7);
  EXPECT_GT(w.chars[4].y, 0);
  w.hangingIndent = 0;
  // paragraphs round-trip
  w.fwidth = 300;
  w.paraSpace = 5;
  w.setvalue("one||two");
  EXPECT_EQ(w.getvalue(), "one||two");
  EXPECT_EQ(w.chars.size(), 7u);
  EXPECT_EQ(w.chars[3].code, 13u);
  EXPECT_EQ(w.chars[4].y, std::lround(fontman->VisualFontHeight(c) * 1.4) + 5);
  w.Indent = 9;   // the line after a paragraph break starts at the indent
  w.setvalue("one||two");
  EXPECT_EQ(w.chars[4].x, 9);
  EXPECT_EQ(w.chars[0].x, 0);
  w.Indent = 0;
  // each record holds its character's own code; broken bytes never pass for a line end
  w.setvalue("\xC3\xA9\xE2\x80\x93\xF0\x9F\x8C\xB3x\xC0\x8D");
  ASSERT_EQ(w.chars.size(), 5u);
  EXPECT_EQ(w.chars[0].code, 0xE9u);
  EXPECT_EQ(w.chars[1].code, 0x2013u);
  EXPECT_EQ(w.chars[2].code, 0x1F333u);
  EXPECT_EQ(w.chars[3].code, static_cast<char32_t>('x'));
  EXPECT_EQ(w.chars[4].code, 0xFFFDu);
  EXPECT_EQ(w.getvalue(), "\xC3\xA9\xE2\x80\x93\xF0\x9F\x8C\xB3x\xC0\x8D");
  int h = w.fheight;
  w.canvas = nullptr;
  w.setvalue("other");
  EXPECT_EQ(w.fheight, h);   // no canvas: the last sizes stay
  // a 4-pixel font is laid out ten times larger and scaled back; 3 pixels draw as dots
  w.canvas = &c;
  c.font.height = -4;
  w.setvalue("tiny text");
  EXPECT_TRUE(w.issmall);
  EXPECT_GT(w.fheight, 0);
  // the widest line and the indents are in the drawn size, not the ten-times layout
  c.font.height = -40;
  int wide = 0;
  for (const char* ch : {"t", "i", "n", "y", " ", "t", "e", "x", "t"}) wide += c.textWidth(ch);
  c.font.height = -4;
  EXPECT_EQ(w.factualwid, wide / 10);
  w.Indent = 20;
  w.setvalue("ab||cd");
  EXPECT_EQ(w.chars[3].x, 20);
  w.Indent = 0;
  c.font.height = -3;
  bm.fill(clWhite);
  w.fontColour = clRed;
  w.setvalue("dots");
  w.draw(10, 10);
  EXPECT_EQ(bm.pixel(10, 10), clRed);
}

TEST_F(WidgetsTest, CharacterGridLaysOutRowsAndPicksAtTheReleasePoint) {
  TcharPickLt grid(form.get());
  grid.setBounds(0, 0, 10, 300);   // narrower than a column: one column
  grid.setFont("DejaVu Sans");
  ASSERT_GT(grid.codes.size(), 100u);
  grid.layout();
  EXPECT_EQ(grid.cols, 1);
  EXPECT_EQ(grid.rows, static_cast<int>(grid.codes.size()));
  grid.setBounds(0, 0, 300, 300);
  grid.layout();
  int n = static_cast<int>(grid.codes.size());
  EXPECT_EQ(grid.rows, n / grid.cols + (n % grid.cols ? 1 : 0));
  // the scroll bar spans the rows; its page is the rows in view while they are fewer
  EXPECT_EQ(grid.scroll->max, grid.rows);
  const int page = 300 / grid.rowheight;
  ASSERT_LT(page, grid.rows);
  EXPECT_EQ(grid.scroll->pageSize, page);
  // wide enough that every row fits: the page stays as it was
  grid.setBounds(0, 0, 4000, 400);
  grid.layout();
  ASSERT_GE(400 / grid.rowheight, grid.rows);
  EXPECT_EQ(grid.scroll->max, grid.rows);
  EXPECT_EQ(grid.scroll->pageSize, page);
  grid.setBounds(0, 0, 300, 300);
  grid.layout();
  int picked = 0;
  grid.onClick = [&](TObject*) { ++picked; };
  click(&grid, grid.colwidth + 2, grid.rowheight + 2);
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(static_cast<int32_t>(grid.result), grid.codes[grid.cols + 1]);
  // a character size of 0 still lays out cells a pixel across, and a release picks in them
  grid.fontsize = 0;
  grid.layout();
  EXPECT_EQ(grid.rowheight, 1);
  EXPECT_EQ(grid.cols, grid.bm.width());
  click(&grid, 2, 0);
  EXPECT_EQ(picked, 2);
  EXPECT_EQ(static_cast<int32_t>(grid.result), grid.codes[2]);
  grid.fontsize = 16;
  grid.layout();
  // in its dialog a pick ends the run with OK
  TcharPickLt modal(form.get());
  modal.setFont("DejaVu Sans");
  later(80, [&] { click(&modal, 3, 3); });
  EXPECT_TRUE(modal.execute(TRect{100, 100, 120, 120}));
  EXPECT_EQ(static_cast<int32_t>(modal.result), modal.codes[0]);
}

TEST_F(WidgetsTest, SplitterReportsItsDrag) {
  TQVcontrol area(form.get());
  area.setBounds(0, 0, 300, 300);
  THsplit split(&area);
  split.setBounds(0, 100, 300, 6);
  std::vector<int> seen;
  int dragged = 0;
  split.onDrag = [&](TObject*) { seen.push_back(split.dy()); };
  split.onDragged = [&](TObject*) { ++dragged; };
  TPoint p = at(&split, 50, 2);
  Application.simulateMouse(WM_LBUTTONDOWN, p);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{p.x, p.y + 30});
  Application.simulateMouse(WM_LBUTTONUP, TPoint{p.x, p.y + 30});
  EXPECT_EQ(seen, (std::vector<int>{0, 30, 30}));
  EXPECT_EQ(dragged, 1);
  EXPECT_FALSE(split.dragging());
  // a bar more than 4 pixels high has a highlight along its top
  TDIBSection shot = Application.grab(&split);
  EXPECT_EQ(shot.pixel(10, 0), Tos::FadeColour(RGB(220, 220, 220), clWhite, 70));
  split.setBounds(0, 100, 300, 4);
  shot = Application.grab(&split);
  EXPECT_NE(shot.pixel(10, 0), Tos::FadeColour(RGB(220, 220, 220), clWhite, 70));

  // the upright splitter: the parent's height, 4 design pixels wide, the offset in x
  TVsplit upright(&area);
  EXPECT_EQ(upright.boundsRect(), Rect(0, 0, os->gp(4), 300));
  upright.setBounds(150, 0, 6, 300);
  std::vector<int> across;
  upright.onDrag = [&](TObject*) { across.push_back(upright.dx()); };
  TPoint q = at(&upright, 2, 50);
  Application.simulateMouse(WM_LBUTTONDOWN, q);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{q.x - 25, q.y});
  EXPECT_EQ(upright.cursor(), crHSplit);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{q.x - 25, q.y});
  EXPECT_EQ(across, (std::vector<int>{0, -25, -25}));
  shot = Application.grab(&upright);   // the highlight down its left edge
  EXPECT_EQ(shot.pixel(0, 10), Tos::FadeColour(RGB(220, 220, 220), clWhite, 70));
  EXPECT_EQ(shot.pixel(5, 10), Tos::FadeColour(RGB(220, 220, 220), clBlack, 25));
}

TEST_F(WidgetsTest, PlainScrollBarRangeAndTracking) {
  TQVscrollBar bar(form.get());
  bar.setBounds(0, 0, 16, 200);
  bar.setRange(0, 10, 10);
  EXPECT_FALSE(bar.enabled());
  EXPECT_EQ(bar.position, 0);
  bar.setRange(0, 100, 10);
  bar.position = 95;
  bar.setRange(0, 100, 10);
  EXPECT_EQ(bar.position, 90);
  EXPECT_TRUE(bar.enabled());
  // as a platform bar, a position below a raised minimum goes up to it
  bar.position = 5;
  bar.setRange(20, 100, 10);
  EXPECT_EQ(bar.position, 20);
  bar.setRange(0, 100, 10);
  bar.setPosition(0);
  int scrolls = 0, tracks = 0;
  bool trackingSeen = false;
  bar.onScroll = [&](TObject*) { ++scrolls; };
  bar.onTrack = [&](TObject*) {
    ++tracks;
    trackingSeen = bar.tracking();
  };
  click(&bar, 8, 190);   // the lower arrow: one line
  EXPECT_EQ(bar.position, 1);
  EXPECT_EQ(scrolls, 1);   // and no scroll for the end of the scroll
  scrolls = 0;
  TPoint thumb = at(&bar, 8, 20);
  Application.simulateMouse(WM_LBUTTONDOWN, thumb);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{thumb.x, thumb.y + 60});
  Application.simulateMouse(WM_LBUTTONUP, TPoint{thumb.x, thumb.y + 60});
  EXPECT_GE(tracks, 1);
  EXPECT_TRUE(trackingSeen);
  EXPECT_GT(bar.position, 1);
  EXPECT_EQ(scrolls, 1);   // the final thumb position only

  // laid across, the same parts run from left to right: the right arrow steps one line down
  bar.setHoriz(true);
  EXPECT_TRUE(bar.horizontal());
  bar.setBounds(0, 0, 200, 16);
  bar.setPosition(0);
  click(&bar, 190, 8);
  EXPECT_EQ(bar.position, 1);
  click(&bar, 5, 8);
  EXPECT_EQ(bar.position, 0);
  click(&bar, 8, 190);   // below a horizontal bar: nothing
  EXPECT_EQ(bar.position, 0);
  bar.setHoriz(false);
  EXPECT_FALSE(bar.horizontal());
}

TEST_F(WidgetsTest, DeadPanelIsPlainWhiteWithoutCaption) {
  TdeadPanel panel(form.get());
  panel.setBounds(0, 0, 80, 20);
  TDIBSection shot = Application.grab(&panel);
  for (int x = 0; x < 80; x += 7) EXPECT_EQ(shot.pixel(x, 10), clWhite);
}

TEST_F(WidgetsTest, OwnScrollBarStepsAndThumbs) {
  TVscrollBar2 bar(form.get());
  bar.setBounds(0, 0, bar.sliderwidth, 300);
  bar.setMin(0);
  bar.setMax(1000);
  EXPECT_EQ(bar.littlestep, 10);
  EXPECT_EQ(bar.bigstep, 100);
  bar.setMax(20);
  EXPECT_EQ(bar.littlestep, 1);   // R(0.2) is 0, taken as 1
  EXPECT_EQ(bar.bigstep, 2);
  bar.setMax(1000);
  // the position read as a whole number is rounded, halves to the even neighbour
  for (auto [pos, whole] : {std::pair{12.4, 12}, std::pair{12.6, 13}, std::pair{12.5, 12}, std::pair{13.5, 14}}) {
    bar.setPos(pos);
    EXPECT_EQ(bar.getPosi(), whole) << pos;
  }
  bar.setPos(500);
  // upper arrow (toward the maximum), upper track, lower track, lower arrow
  struct Case {
    int y;
    double expect;
  };
  for (const Case& c : {Case{5, 510}, Case{bar.box[1].top + 2, 610}, Case{bar.box[3].bottom - 3, 510},
                        Case{295, 500}}) {
    click(&bar, 5, c.y);
    EXPECT_EQ(bar.getPos(), c.expect) << c.y;
  }
  // at the minimum a plain bar has its thumb at the bottom, a reversed one at the top
  bar.setPos(0);
  EXPECT_EQ(bar.box[2].bottom, bar.box[3].top + 1);
  EXPECT_GE(bar.box[2].top, 300 - 2 - 2 * bar.sliderwidth - 1);
  bar.reversed = true;
  bar.redraw();
  EXPECT_EQ(bar.box[2].top, bar.sliderwidth);
  // a 20-row page of 1,000 rows keeps a thumb of at least 10 pixels
  TVscrollBar2 paged(form.get());
  paged.setBounds(20, 0, paged.sliderwidth, 300 + 2 + 2 * paged.sliderwidth);
  paged.reversed = true;
  paged.setRange(0, 1000, 20);
  paged.redraw();
  EXPECT_GE(paged.box[2].height() - 1, 10);
  // a page that covers the range: flat grey, no parts under the pointer
  paged.setRange(0, 10, 10);
  paged.redraw();
  moveTo(at(&paged, 5, 5));
  EXPECT_EQ(paged.hit, -1);
  // a short bar keeps its layout
  TVscrollBar2 shortBar(form.get());
  shortBar.setBounds(40, 0, 16, 60);
  TRect before = shortBar.box[2];
  shortBar.setPos(50);
  EXPECT_EQ(shortBar.box[2], before);
}

TEST_F(WidgetsTest, OwnScrollBarDragsFromAnyPartAndRightClicks) {
  TVscrollBar2 bar(form.get());
  bar.setBounds(0, 0, bar.sliderwidth, 300);
  bar.setMax(1000);
  bar.setPos(500);
  int changes = 0, tracks = 0, rights = 0;
  bar.onChange = [&](TObject*) { ++changes; };
  bar.onTrack = [&](TObject*) { ++tracks; };
  bar.onRightClick = [&](TObject*) { ++rights; };
  TPoint arrow = at(&bar, 5, 5);
  Application.simulateMouse(WM_MOUSEMOVE, arrow);
  Application.simulateMouse(WM_LBUTTONDOWN, arrow);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{arrow.x, arrow.y + 20});
  double dragged = bar.getPos();
  EXPECT_LT(dragged, 500);   // dragging down lowers a bar with the maximum at the top
  Application.simulateMouse(WM_LBUTTONUP, TPoint{arrow.x, arrow.y + 20});
  EXPECT_EQ(bar.getPos(), dragged + 10);   // the arrow's step still counts
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(changes, 1);
  click(at(&bar, 5, 150), true);
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(WidgetsTest, LogarithmicScaleReadsBackOneAndLaysOutZeroRangesLinearly) {
  TVscrollBar2 bar(form.get());
  bar.setBounds(0, 0, bar.sliderwidth, 300);
  bar.logarithmic = true;
  bar.setMin(1);
  bar.setMax(1000);
  struct Case {
    double set, get;
  };
  for (const Case& c : {Case{1, 1}, Case{10, 10}, Case{1000, 1000}, Case{0, 1}, Case{5000, 1000}}) {
    bar.setPos(c.set);
    EXPECT_NEAR(bar.getPos(), c.get, 1e-9) << c.set;
  }
  // a new maximum keeps a position that lies in the range
  bar.setMin(10);
  bar.setPos(20);
  bar.setMax(2000);
  EXPECT_NEAR(bar.getPos(), 20, 1e-9);
  // a range from 0 cannot be logarithmic: it is laid out and read linearly
  bar.setMin(0);
  bar.setMax(100);
  for (double v : {0.0, 1.0, 50.0}) {
    bar.setPos(v);
    EXPECT_EQ(bar.getPos(), v);
    EXPECT_FALSE(std::isnan(bar.fpos));
  }
  EXPECT_GT(bar.box[2].height(), 0);
}

TEST_F(WidgetsTest, HorizontalBarStepsRightAndRoundsToItsStep) {
  THscrollBar2 bar(form.get());
  bar.setBounds(0, 0, 300, bar.sliderwidth);
  bar.setMax(1000);
  click(&bar, 295, 5);
  EXPECT_EQ(bar.position(), 10);
  click(&bar, bar.box[3].left + 3, 5);
  EXPECT_EQ(bar.position(), 110);
  // the left track and arrow step back toward the minimum, and stop there
  click(&bar, bar.box[1].left + 3, 5);
  EXPECT_EQ(bar.position(), 10);
  click(&bar, 5, 5);
  EXPECT_EQ(bar.position(), 0);
  click(&bar, 5, 5);
  EXPECT_EQ(bar.position(), 0);
  bar.step = 25;
  bar.setPos(60);
  EXPECT_EQ(bar.position(), 50);
  // a range of no width keeps the last layout rather than dividing by it
  const TRect thumb = bar.box[2];
  bar.setRange(0, 0, 0);
  EXPECT_EQ(bar.box[2], thumb);
}

TEST_F(WidgetsTest, ScrollingContainerShowsItsBarOnlyWhenNeeded) {
  TVscrollControl2 box(form.get());
  box.setBounds(0, 0, 200, 200);
  box.alwaysShowScroll = false;
  box.setmax(150);
  EXPECT_FALSE(box.scrollBarVisible());
  EXPECT_EQ(box.innerWidth(), 200);
  EXPECT_EQ(box.getPos(), 0);
  TQVcontrol a(box.panel()), b(box.panel());
  a.setBounds(0, 0, 100, 40);
  b.setBounds(0, 260, 100, 40);
  EXPECT_TRUE(box.updateSize(8));   // 308: the bar appears
  EXPECT_EQ(box.max(), 308);
  EXPECT_TRUE(box.scrollBarVisible());
  EXPECT_EQ(box.innerWidth(), 200 - os->gp(16));
  EXPECT_FALSE(box.updateSize(8));
  box.scrollIntoView(&a);   // in view already
  EXPECT_EQ(box.panel()->top(), 0);
  box.scrollIntoView(&b);   // centred, but not past the end
  EXPECT_EQ(box.panel()->top(), -(308 - 200));
  EXPECT_EQ(box.getPos(), 108);
  int scrolls = 0;
  box.onScroll = [&](TObject* s) { scrolls += s == &box; };
  box.setPos(20);
  EXPECT_EQ(box.panel()->top(), -20);
  EXPECT_EQ(scrolls, 1);
  box.scrollIntoView(&a);   // above the view: centring would go above the top, so the top
  EXPECT_EQ(box.panel()->top(), 0);
  EXPECT_EQ(box.getPos(), 0);
  // a release on the inner panel is told with the panel as sender
  TObject* clicked = nullptr;
  box.onClick = [&](TObject* s) { clicked = s; };
  click(box.panel(), 150, 100);
  EXPECT_EQ(clicked, static_cast<TObject*>(box.panel()));
  // where no row lies the panel shows its colour
  TDIBSection shot = Application.grab(&box);
  EXPECT_EQ(shot.pixel(150, 100), box.panel()->colour);
}

TEST_F(WidgetsTest, ZeroSizeControlsPaintNothing) {
  std::vector<std::unique_ptr<TWinControl>> all;
  all.push_back(std::make_unique<TcheckBox>(form.get()));
  all.push_back(std::make_unique<ThitLabel>(form.get()));
  all.push_back(std::make_unique<TcharPickLt>(form.get()));
  all.push_back(std::make_unique<TVscrollBar2>(form.get()));
  all.push_back(std::make_unique<THscrollBar2>(form.get()));
  all.push_back(std::make_unique<TVscrollControl2>(form.get()));
  all.push_back(std::make_unique<TQVscrollBar>(form.get()));
  all.push_back(std::make_unique<THsplit>(form.get()));
  for (auto& c : all) {
    c->setBounds(0, 0, 0, 0);
    c->repaint();
    Application.processMessages();
    EXPECT_TRUE(Application.grab(c.get()).empty()) << c->className();
  }
}
