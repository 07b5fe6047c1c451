// Pictures of every widget in its states, written to gallery/ under the build folder for a
// reviewer to look at. Nothing is compared with stored pictures; each picture must show ink.
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_filebutton.h"
#include "platform/p_files.h"
#include "services/r_File.h"
#include "controls/r_edit_hint.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_tabs.h"
#include "services/r_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "widgets_fixture.h"

#include <filesystem>

namespace {
// Fixture for picture tests. Widgets are locals of each test, and shoot() grabs one control at a
// time, so widgets may share a place on the form. Pop-ups and dialogs hold the test inside the
// call that opens them, so their picture is taken from a later() callback queued beforehand, and
// that callback must also close the window or the test would not go on.
class GalleryTest : public WidgetsTest {
protected:
  // The base set-up has to run first, because form is used straight after it.
  void SetUp() override {
    WidgetsTest::SetUp();
    // The path is relative to the working directory. A folder that already exists is left as it
    // is, so pictures of an earlier run stay until they are overwritten by name.
    std::filesystem::create_directories("gallery");
    form->setColor(dlgColour);
  }
  // grabs the control and writes it; the picture must hold more than one colour
  void shoot(TWinControl* c, const std::string& name) {
    // Handles pending messages first, so that changes made just before the call can reach the
    // screen before the grab.
    Application.processMessages();
    TDIBSection shot = Application.grab(c);
    // A failed ASSERT returns from shoot() only; the calling test carries on with its next
    // picture.
    ASSERT_FALSE(shot.empty()) << name;
    EXPECT_TRUE(shot.saveImage("gallery/" + name + ".png")) << name;
    // The top left pixel is the reference, and one pixel that differs from it anywhere is enough.
    // The break leaves only the inner loop; the !varied condition ends the outer one.
    TColor first = shot.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) != first) {
          varied = true;
          break;
        }
    EXPECT_TRUE(varied) << name;
    ++shots;
  }
  int shots = 0;
};
}  // namespace

// One button is taken through its states in turn, so each state has to be undone before the next
// is set, or two would show in one picture.
TEST_F(GalleryTest, Buttons) {
  TQVbutton b(form.get());
  b.setBounds(10, 10, 90, 24);
  b.setCaption("Apply");
  shoot(&b, "button_up");
  b.setHover(true);
  shoot(&b, "button_hover");
  b.setHover(false);
  b.setstate(buttonDown);
  shoot(&b, "button_down");
  b.setstate(buttonUp);
  // Gives up any mouse capture held since the button was set down, so that it does not carry over
  // to the widgets that follow.
  Application.releaseCapture();
  b.setEnabled(false);
  shoot(&b, "button_disabled");
  TQVbutton st(form.get());
  // Made a state button before it is set down, so that the down state is drawn for that kind of
  // button.
  st.isStateBut = true;
  st.selectedColour = RGB(255, 240, 200);
  st.setBounds(10, 40, 90, 24);
  st.setCaption("Stays down");
  st.setstate(buttonDown);
  shoot(&st, "button_state_down");
  struct Glyph {
    int option;
    const char* caption;
  };
  int y = 70;
  // The option number becomes part of the file name, so each number may stand here only once or a
  // later picture would overwrite an earlier one. Option 7 gives button_option_7.png with the
  // caption "Open"; option 1 has an empty caption and so no automatic sizing.
  for (const Glyph& g : {Glyph{1, ""}, Glyph{2, ""}, Glyph{3, ""}, Glyph{4, ""}, Glyph{5, ""}, Glyph{6, ""},
                         Glyph{7, "Open"}, Glyph{11, ""}, Glyph{14, ""}, Glyph{15, ""}, Glyph{17, ""},
                         Glyph{18, ""}, Glyph{25, ""}, Glyph{31, "Delete"}, Glyph{32, "Menu"}, Glyph{34, ""}}) {
    // A new button for each pass, so nothing set for one option is left over for the next.
    TQVbutton o(form.get());
    o.option = g.option;
    o.widthLimit = 0.8;
    o.autoSize = g.caption[0] != 0;
    o.setBounds(10, y, 28, 24);
    if (o.autoSize) o.setCaption(g.caption);
    shoot(&o, "button_option_" + std::to_string(g.option));
  }
  TQVbutton extra(form.get());
  extra.hasOptions = true;
  extra.hasDownArrow = false;
  extra.setBounds(10, 10, 110, 24);
  extra.setCaption("With options");
  shoot(&extra, "button_has_options");
  // The two flags swap over on the same button, so each picture shows one of them alone.
  extra.hasOptions = false;
  extra.hasDownArrow = true;
  extra.setCaption("Drop");
  shoot(&extra, "button_down_arrow");
  TQVbutton letter(form.get());
  letter.ch = u'A';
  letter.widthLimit = 0.6;
  letter.autoSize = false;
  letter.setBounds(10, 10, 16, 20);
  shoot(&letter, "button_character");
}

TEST_F(GalleryTest, CheckBoxesLabelsAndPanels) {
  struct Case {
    const char* name;
    bool radio, checked, various, negative, enabled;
  };
  // The flags follow the order of the fields: radio, checked, various, negative, enabled. For
  // "check_negative" that makes a checked, negative, enabled box that is not a radio button. The
  // name is also the name of the picture.
  for (const Case& c : {Case{"check_unchecked", false, false, false, false, true},
                        Case{"check_checked", false, true, false, false, true},
                        Case{"check_various", false, false, true, false, true},
                        Case{"check_negative", false, true, false, true, true},
                        Case{"check_disabled", false, true, false, false, false},
                        Case{"radio_on", true, true, false, false, true},
                        Case{"radio_off", true, false, false, false, true},
                        Case{"radio_various", true, false, true, false, true}}) {
    TcheckBox box(form.get());
    box.asRadio = c.radio;
    box.negative = c.negative;
    box.setBounds(10, 10, 100, 20);
    box.setCaption("Show contours [10 m]");
    box.setchecked(c.checked);
    // Set after setchecked(), so that the various state is the last one applied when the box is
    // drawn.
    box.setVarious(c.various);
    box.setEnabled(c.enabled);
    shoot(&box, c.name);
  }
  TcheckBox wrapped(form.get());
  wrapped.fauto = false;
  wrapped.setBounds(10, 10, 160, 60);
  wrapped.setCaption("A longer caption that wraps onto a second and a third line of text");
  wrapped.setchecked(true);
  shoot(&wrapped, "check_wrapped");
  ThitLabel label(form.get());
  label.setBounds(10, 10, 120, 20);
  label.setcap("Planting year");
  // No setEnabled() call comes before this picture: its name relies on a new ThitLabel starting
  // out disabled.
  shoot(&label, "label_disabled");
  label.setEnabled(true);
  shoot(&label, "label_enabled");
  label.setVarious(true);
  shoot(&label, "label_various");
  TdeadPanel dead(form.get());
  dead.setBounds(10, 10, 120, 20);
  dead.setCaption(" Sitka spruce");
  shoot(&dead, "dead_panel");
}

TEST_F(GalleryTest, ScrollBarsSplittersAndContainer) {
  TVscrollBar2 page(form.get());
  // The thickness is taken from the bar itself. It is the width of an upright bar and, further
  // down, the height of the horizontal one.
  page.setBounds(10, 10, page.sliderwidth, 200);
  page.reversed = true;
  page.setRange(0, 100, 20);
  page.setPos(30);
  shoot(&page, "vscroll_page");
  TVscrollBar2 stepped(form.get());
  stepped.setBounds(40, 10, stepped.sliderwidth, 200);
  stepped.setMax(5);
  stepped.step = 1;
  stepped.setPos(2);
  shoot(&stepped, "vscroll_step");
  // Neither a page size nor a step is set here, unlike the two bars above, so this one shows what
  // the defaults give.
  TVscrollBar2 square(form.get());
  square.setBounds(70, 10, square.sliderwidth, 200);
  square.setMax(1000);
  square.setPos(700);
  shoot(&square, "vscroll_square");
  square.setenabled(false);
  shoot(&square, "vscroll_disabled");
  THscrollBar2 h(form.get());
  h.setBounds(10, 220, 200, h.sliderwidth);
  h.setMax(100);
  h.pageSize = 25;
  h.setPos(40);
  shoot(&h, "hscroll_page");
  TQVscrollBar plain(form.get());
  plain.setBounds(100, 10, 16, 200);
  plain.setRange(0, 100, 20);
  plain.setPosition(50);
  shoot(&plain, "scrollbar_plain");
  // Parent of both splitters. It is declared before them so that it is destroyed after them.
  TQVcontrol area(form.get());
  area.setBounds(200, 10, 200, 200);
  THsplit hs(&area);
  hs.setBounds(0, 100, 200, 6);
  shoot(&hs, "split_horizontal");
  TVsplit vs(&area);
  vs.setBounds(50, 0, 6, 200);
  shoot(&vs, "split_vertical");
  TVscrollControl2 box(form.get());
  box.setBounds(300, 10, 200, 150);
  // The rows are children of the inner panel, not of the box itself.
  TcheckBox a(box.panel()), b(box.panel());
  a.setBounds(10, 10, 100, 20);
  a.setCaption("First row");
  b.setBounds(10, 220, 100, 20);
  b.setCaption("Row further down");
  // Called once both rows are in place, since it works from where they are. The second row ends at
  // 220 + 20 = 240 in a box 150 high, so there is something to scroll to.
  box.updateSize(8);
  shoot(&box, "scroll_container");
}

TEST_F(GalleryTest, EditsCombosAndLists) {
  Tedit e(form.get());
  e.setBounds(10, 10, 140, 22);
  e.settext("12.5");
  shoot(&e, "edit_plain");
  e.setvalid(false);
  shoot(&e, "edit_invalid");
  e.setvalid(true);
  e.setVarious(true);
  shoot(&e, "edit_various");
  e.setVarious(false);
  e.setenabled(false);
  shoot(&e, "edit_disabled");
  TeditPlus plus(form.get());
  plus.setBounds(10, 40, 160, 22);
  // The list must be there before setText("Oak"), which is to be turned down because of it.
  // "Birch" is not in the list, so the same edit then shows the accepted state.
  plus.prohibited = std::make_unique<TStringList>();
  plus.prohibited->add("Oak");
  plus.setText("Oak");
  shoot(&plus, "editplus_rejected");
  plus.setText("Birch");
  shoot(&plus, "editplus_accepted");
  Tmemo memo(form.get());
  memo.setBounds(10, 70, 160, 60);
  memo.setBar("First line|Second line|Third");
  shoot(&memo, "memo");

  TcomboBox c(form.get());
  c.setBounds(200, 10, 150, 22);
  for (const char* s : {"Oak", "Ash", "Birch", "Sitka spruce", "Scots pine"}) c.add(s, 1);
  c.setIndex(3);
  shoot(&c, "combo_closed");
  // Queued before the click, because the drop window can only be pictured while it is open. Escape
  // then closes it.
  later(60, [&] {
    shoot(c.dropWindow(), "combo_dropped");
    key(VK_ESCAPE);
  });
  click(c.downBut.get(), 3, 3);
  c.setVarious(true);
  shoot(&c, "combo_various");
  c.setVarious(false);
  c.setEnabled(false);
  shoot(&c, "combo_disabled");
  TfontPick f(form.get());
  f.setBounds(200, 50, 240, 30);
  f.setname("DejaVu Sans");
  shoot(&f, "fontpick_closed");
  // Puts a fresh store in place of any there was and fills its font list with two known names, so
  // the dropped list does not depend on earlier tests.
  recent = std::make_unique<Trecent>();
  recent->fonts->clear();
  recent->fonts->add("Liberation Serif");
  recent->fonts->add("Liberation Mono");
  later(60, [&] {
    shoot(f.dropWindow(), "fontpick_dropped");
    key(VK_ESCAPE);
  });
  click(f.downBut.get(), 3, 3);
  // The store is global, so it is dropped here rather than left to later tests. The file button
  // test makes its own when there is none.
  recent.reset();

  TlistBox l(form.get());
  l.setBounds(10, 140, 160, 120);
  for (const char* s : {"Oak", "Ash", "Birch"}) l.add(s, 1);
  // One suffix for three rows, so the picture also covers rows that have no entry in the suffix
  // list.
  l.suffix = std::make_unique<TStringList>();
  l.suffix->add(" 12 ha");
  l.setItemIndex(1);
  // The pointer rests on row 2 while row 1 is selected, so both highlights can be told apart in
  // one picture. Three pixels below the top edge is inside the row.
  moveTo(at(&l, 20, l.itemRect(2).top + 3));
  shoot(&l, "list_selected_hover");
  l.setcheckList(true);
  l.setSelected(0, true);
  shoot(&l, "list_checklist");
  TlistBox empty(form.get());
  empty.setBounds(200, 140, 120, 80);
  // Even with no rows the control must draw something that differs from its corner pixel, or
  // shoot() fails.
  shoot(&empty, "list_empty");
}

TEST_F(GalleryTest, MenusPopUpsAndDialogs) {
  TpopUpMenu3 m(form.get());
  m.add("Open", 1)->prompt = "*.qv3";
  m.add("-", 0);
  m.add("Recent", -1);
  TmenuItem3* off = m.add("Disabled entry", 2);
  off->enabled = false;
  m.add("Bold entry", 3)->bold = true;
  TmenuItem3* more = m.add("More", 0);
  more->add("Inside", 4);
  more->add("Also inside", 5);
  later(60, [&] {
    // Three presses are meant to land on Open, Bold entry and More, which counts on the keys
    // passing over "-", Recent and the disabled entry. Right then opens the submenu that
    // openWindow(1) asks for.
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_RIGHT);
    shoot(m.openWindow(0), "menu");
    shoot(m.openWindow(1), "menu_sub");
    // One Escape for the submenu and one for the menu itself.
    key(VK_ESCAPE);
    key(VK_ESCAPE);
  });
  m.PopUp(100, 100);

  TmodalControl p;
  p.title = "Planting";
  p.subTitle = "year and month";
  p.withClose = true;
  later(60, [&] {
    shoot(&p, "modal_popup");
    click(p.cancelBut.get(), 3, 3);
  });
  p.execute(100, 100);

  TQVdlg d(form.get());
  d.setCaption("Choose");
  d.yesBut->setCaption("Yes");
  d.noBut->setCaption("No");
  TcheckBox inside(form.get());
  inside.fauto = false;
  inside.setBounds(0, 0, 240, 40);
  inside.setCaption("Hosted control, a check box wide enough for the buttons below");
  later(60, [&] {
    shoot(&d, "dialog_host");
    click(d.cancelBut.get(), 3, 3);
  });
  d.showModal(TRect{100, 100, 200, 120}, &inside);

  TcharPickLt grid(form.get());
  grid.setBounds(0, 0, 300, 200);
  grid.setFont("DejaVu Sans");
  // Called by hand once the bounds and the font are set, as the cells depend on both.
  grid.layout();
  shoot(&grid, "character_grid");
}

TEST_F(GalleryTest, HintsAndTabStrips) {
  TPopHint h(form.get());
  h.withborder = true;
  h.show(200, 200, "Sapling: trees of up to five years, drawn with their planting guards");
  shoot(&h, "hint_text");
  // The same hint window is used again for the picture hint, so the text hint is taken down first.
  h.hide();
  TDIBSection pic(90, 50);
  pic.fill(RGB(120, 170, 90));
  h.showBelow(200, 200, &pic, "A picture with its caption");
  shoot(&h, "hint_picture");
  // The hint was given a pointer to pic, and pic is destroyed before h at the end of the test, so
  // the hint is hidden while pic still exists.
  h.hide();

  Ttabs plain(form.get());
  plain.setBounds(10, 10, 360, 60);
  plain.add("spring", "Leaves open", 1);
  plain.add("summer", 2);
  plain.add("autumn", 3)->dynaCaption = "4";
  plain.add("winter", 0);
  // The selection is given as the tab itself, not as its index.
  plain.setSel(plain.item(1));
  shoot(&plain, "tabs_plain");
  Ttabs scrolled(form.get());
  scrolled.setBounds(10, 80, 200, 60);
  // Six tabs in a strip 200 wide, to leave some out of view before the two scroll steps.
  for (const char* n : {"Map", "3D view", "Profile", "Table", "Report", "Print"}) scrolled.add(n, 0);
  scrolled.scrollRight();
  scrolled.scrollRight();
  shoot(&scrolled, "tabs_scrolled");
  Ttabs off(form.get());
  off.setBounds(10, 150, 300, 60);
  off.add("Mature tree", 1);
  off.add("Sapling", 2);
  off.setEnabled(false);
  shoot(&off, "tabs_disabled");
}

TEST_F(GalleryTest, Sliders) {
  Tslider plain(form.get());
  plain.setBounds(10, 10, 260, 18);
  plain.setpos(35);
  shoot(&plain, "slider_plain");
  Tslider grad(form.get());
  grad.setBounds(10, 40, 260, 18);
  grad.bargrad1 = clWhite;
  grad.bargrad2 = clRed;
  grad.barIntensity = 50;
  grad.format = 2;
  grad.setpos(70);
  shoot(&grad, "slider_gradient");
  Tslider time(form.get());
  time.setBounds(10, 70, 260, 18);
  time.format = 1;
  time.min = 0;
  time.max = 24;
  // The range is set first, so that the position falls inside it. 13.25 on a scale of 24 hours is
  // 13:15.
  time.setpos(13.25);
  shoot(&time, "slider_time");
  TsliderLite lite(form.get());
  lite.setBounds(10, 100, 260, 18);
  lite.setPos(60);
  shoot(&lite, "slider_lite");
  TsliderLite2 two(form.get());
  two.setBounds(10, 130, 200, 34);
  two.caption = "Tilt";
  two.min = -40;
  two.max = 40;
  two.decplaces = 1;
  // Range and decimal places come before the value. 12.4 lies (12.4 + 40) / 80 = 65.5% of the way
  // from -40 to 40.
  two.setValue(12.4);
  shoot(&two, "slider_two_half");
  TsliderLite2 log(form.get());
  log.setBounds(220, 130, 200, 34);
  log.caption = "Height";
  log.logarithmic = true;
  log.units = " m";
  log.setValue(20);
  shoot(&log, "slider_two_half_log");
  TpercentBox pc(form.get());
  pc.setBounds(10, 180, 160, 18);
  pc.setPercent(65);
  shoot(&pc, "percent_box");
}

TEST_F(GalleryTest, CalendarsInputAndPickers) {
  Tpickdate2 cal;
  cal.withTime = true;
  cal.setDate(dateman->EncodeDateTime(2025, 3, 14, 9, 30, 0));
  later(60, [&] {
    shoot(&cal, "calendar_popup");
    click(cal.cancelBut.get(), 3, 3);
  });
  cal.execute(100, 100);

  TpickDate stamp;
  stamp.withAlways = true;
  // A leap day, so the calendar has to show a February of 29 days.
  stamp.setstamp("2024-02-29 10:20:00");
  later(60, [&] {
    shoot(&stamp, "calendar_stamp");
    // The picker is shown inside a dialog host, which is reached through parent(), and the host's
    // cancel button ends the showing. The cast gives null if the parent is of another type.
    if (auto* host = dynamic_cast<TQVdlg*>(stamp.parent())) click(host->cancelBut.get(), 3, 3);
  });
  stamp.execute(TRect{100, 100, 200, 120});

  for (bool valid : {true, false}) {
    Tinput in(form.get());
    std::string text = "Oak";
    // Here the dialog's own onShown hook takes the place of later(). It must be set before
    // getstr(), which shows the dialog. Emptying the name is what produces the invalid picture.
    in.onShown = [&](TObject*) {
      if (!valid) in.ed->setText("");
      shoot(in.dlg.get(), valid ? "input_valid" : "input_invalid");
      click(in.dlg->cancelBut.get(), 3, 3);
    };
    in.getstr("New colour name", "name", text);
  }

  TPopList2 list(150, 150);
  list.caption = "Choose table";
  for (const char* s : {"Sheet1", "Sheet2", "Compartments"}) list.listBox()->add(s, 0);
  later(60, [&] {
    shoot(&list, "pop_list");
    // Closes the list with a click four pixels in from its top right corner, not through a button
    // member as in the other pop-ups.
    click(&list, list.width() - 4, 4);
  });
  list.execute();

  TpopMessage2 q;
  later(60, [&] {
    shoot(&q, "question");
    click(q.cancelBut.get(), 3, 3);
  });
  q.areYouSure(150, 150, "Delete the sub-compartment?");

  TpickCoord coord;
  coord.withNG = true;
  coord.setx(216650);
  coord.sety(771250);
  later(60, [&] {
    shoot(&coord, "coordinate_picker");
    click(coord.cancelBut.get(), 3, 3);
  });
  coord.execute(150, 150);
  // Given the same coordinates as the picker above, so the two pictures can be compared. It is a
  // plain control on the form and needs no callback.
  TcoordPanel panel(form.get());
  panel.withNG = true;
  panel.setBounds(10, 10, 260, 80);
  panel.setx(216650);
  panel.sety(771250);
  shoot(&panel, "coordinate_panel");
}

TEST_F(GalleryTest, FileButtonMenuOfRecentFiles) {
  if (!recent) recent = std::make_unique<Trecent>();
  std::string folder = data->path() + "colours/";
  forceDirectories(folder);
  for (const char* n : {"oak leaf.QVcolour", "heather.QVcolour"}) {
    writeFileAtomic(folder + n, "[unnamed colour]\r\nred=10\r\n");
    // The group name must be the one handed to the button below, since the menu is to list that
    // group's recent files.
    recent->add("colours", folder + n);
  }
  std::bitset<256> types;
  // The type allowed by the set is the same number that is passed to the button as its third
  // argument.
  types.set(130);
  TopenFileButton b(form.get(), types, 130, "colours");
  b.setCaption("Load saved colour");
  b.setBounds(20, 20, 160, 22);
  bool shown = false;
  later(80, [&] {
    // The test has no pointer to the menu window, so it takes the active form. If that is still
    // the test's own form, no menu has opened.
    TWinControl* w = Application.activeForm();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w, form.get()) << "the menu did not open";
    shown = true;
    shoot(w, "file_button_menu");
    key(VK_ESCAPE);
  });
  b.click();
  // The ASSERTs above leave only the callback, and the callback might not run at all. This check
  // makes the test fail in either case.
  EXPECT_TRUE(shown);
}
