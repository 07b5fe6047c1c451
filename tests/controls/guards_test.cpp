// Values controls refuse: an index below "nothing chosen", a monitor without a font
// magnifier, a release right of a character grid, the
// application's events after the main form is gone, a date asked for without a box to
// place its picker at.
#include "controls/r_baseForm.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_pickers.h"
#include "services/r_Monitors.h"
#include "services/r_base.h"
#include "widgets_fixture.h"

#include <gtest/gtest.h>

// Drives real controls on the shared widgets fixture with input they must turn down, then checks
// that the visible state is neutral or untouched. The tests first establish a state that a wrong
// result would disturb, such as a chosen entry, a known magnification or installed event handlers,
// so an unchanged default cannot pass by accident. Some of that state lives in the global os and
// Application objects and outlasts a single control, so what a test alters there has to be put
// back.
TEST_F(WidgetsTest, GuardsComboIndexBelowNothingChosenBecomesNothingChosen) {
  for (bool editable : {false, true}) {
    TcomboBox c(form.get());
    c.setBounds(10, 10, 150, 22);
    if (editable) c.setEditable(true);
    c.add("Oak", 10);
    c.add("Ash", 20);
    // Start from a real choice; otherwise -1 and the empty text could simply be the initial state.
    c.setIndex(1);
    for (int index : {-2, -1000}) {
      c.setIndex(index);
      EXPECT_EQ(c.itemIndex(), -1) << index << " editable " << editable;
      EXPECT_EQ(c.itemId(), -1) << index;
      EXPECT_EQ(c.gettext(), "") << index;
    }
  }
}

TEST_F(WidgetsTest, GuardsAMonitorWithoutAFontMagnifierLeavesTheMagnificationAlone) {
  ASSERT_NE(os->monitors, nullptr);
  ASSERT_NE(os->monitors->screenInfo(), nullptr);
  TscreenInfo& screen = *os->monitors->screenInfo();
  // Both values belong to shared objects, so they are saved here and restored at the end for later
  // tests.
  const double keptMagnifier = screen.fmagnify, keptMagnification = os->fffontMagnification;
  TtabForm tabs;
  tabs.start();
  tabs.add("Map", 1);
  tabs.setBounds(0, 0, 400, 300);
  os->setMagnify(1.5);
  for (double none : {0.0, -1.0}) {
    screen.fmagnify = none;
    tabs.redrawtabs(false);
    EXPECT_EQ(os->fffontMagnification, 1.5) << none;
  }
  // The counter-check: a usable magnifier does take effect, 1.5 / 2 = 0.75, so the loop above did
  // not pass merely because redrawtabs ignores the field.
  screen.fmagnify = 2;
  tabs.redrawtabs(false);
  EXPECT_EQ(os->fffontMagnification, 0.75);
  screen.fmagnify = keptMagnifier;
  os->setMagnify(keptMagnification);
}

TEST_F(WidgetsTest, GuardsAReleaseRightOfTheCharacterGridPicksNothing) {
  TcharPickLt grid(form.get());
  grid.setBounds(0, 0, 300, 300);
  grid.setFont("DejaVu Sans");
  ASSERT_GT(grid.codes.size(), 100u);
  grid.layout();
  int picked = 0;
  grid.onClick = [&](TObject*) { ++picked; };
  // pressed on a character, let go over the scroll bar beside the grid
  const TPoint down = grid.clientToScreen(TPoint{grid.colwidth + 2, grid.rowheight + 2});
  // Four pixels past the right edge of the grid's bitmap, in the same row as the press, so only
  // the horizontal position rules the release out.
  const TPoint up = grid.clientToScreen(TPoint{grid.bm.width() + 4, grid.rowheight + 2});
  Application.simulateMouse(WM_MOUSEMOVE, down);
  Application.simulateMouse(WM_LBUTTONDOWN, down);
  Application.simulateMouse(WM_MOUSEMOVE, up, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, up);
  EXPECT_EQ(picked, 0);
}

TEST_F(WidgetsTest, GuardsTheApplicationsEventsLetGoOfAMainFormThatIsGone) {
  {
    // The inner scope destroys the form before the handlers are checked again.
    TtabForm tabs;
    tabs.start();
    ASSERT_TRUE(static_cast<bool>(Application.onActivate));
    ASSERT_TRUE(static_cast<bool>(Application.onDeactivate));
  }
  EXPECT_FALSE(static_cast<bool>(Application.onActivate));
  EXPECT_FALSE(static_cast<bool>(Application.onDeactivate));
}

TEST_F(WidgetsTest, GuardsADateAskedForWithoutABoxIsPickedAtAFixedPlace) {
  Tinput in;
  in.ftType = ftDate;
  ASSERT_EQ(in.box, nullptr);
  bool shown = false;
  // Queued before getstr, which does not return until the modal picker closes; the callback notes
  // that a modal form is up, then cancels it with Escape.
  later(80, [&] {
    shown = Application.modalForm() != nullptr;
    key(VK_ESCAPE);
  });
  std::string v = "2024-02-29";
  EXPECT_FALSE(in.getstr("Planted", "Date", v));
  EXPECT_TRUE(shown);
  // Cancelling must leave the caller's string as it was.
  EXPECT_EQ(v, "2024-02-29");
}
