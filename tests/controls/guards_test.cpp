// Values controls refuse: an index below "nothing chosen", a monitor without a font
// magnifier.
#include "controls/r_baseForm.h"
#include "controls/r_edit_list.h"
#include "services/r_Monitors.h"
#include "services/r_base.h"
#include "widgets_fixture.h"

#include <gtest/gtest.h>

TEST_F(WidgetsTest, GuardsComboIndexBelowNothingChosenBecomesNothingChosen) {
  for (bool editable : {false, true}) {
    TcomboBox c(form.get());
    c.setBounds(10, 10, 150, 22);
    if (editable) c.setEditable(true);
    c.add("Oak", 10);
    c.add("Ash", 20);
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
  screen.fmagnify = 2;
  tabs.redrawtabs(false);
  EXPECT_EQ(os->fffontMagnification, 0.75);
  screen.fmagnify = keptMagnifier;
  os->setMagnify(keptMagnification);
}
