// Values a list control refuses: an index below "nothing chosen" is not stored.
#include "controls/r_edit_list.h"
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
