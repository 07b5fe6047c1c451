// Rescaling the program's controls inside a window after the font magnification changed.
#include "controls/r_base_control.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_list.h"
#include "widgets_fixture.h"

TEST_F(WidgetsTest, RescalingReachesButtonsAndComboBoxesAtEveryDepth) {
  auto panel = std::make_unique<TQVcontrol>(form.get());
  auto inner = std::make_unique<TQVcontrol>(panel.get());
  auto button = std::make_unique<TQVbutton>(inner.get());
  auto top = std::make_unique<TQVbutton>(form.get());
  auto combo = std::make_unique<TcomboBox>(inner.get());
  auto topCombo = std::make_unique<TcomboBox>(form.get());
  combo->itemHeight = 18;
  topCombo->itemHeight = 14;
  button->fsize = 9;
  top->fsize = 8;
  const double before = os->oldmagnification, now = os->fffontMagnification;
  os->oldmagnification = 1;
  os->fffontMagnification = 1.25;
  os->RescaleControl(form.get());
  // sizes round halves to even: 9 x 1.25 = 11.25 gives 11, 8 x 1.25 = 10
  EXPECT_EQ(button->fsize, 11);
  EXPECT_EQ(top->fsize, 10);
  // combo boxes take the new magnification in their row height: 18 x 1.25 = 22.5 gives 22
  EXPECT_EQ(combo->itemHeight, 22);
  EXPECT_EQ(topCombo->itemHeight, 18);   // 17.5 gives 18
  // with no magnification to scale from the sizes stay as they are
  os->oldmagnification = 0;
  os->RescaleControl(form.get());
  EXPECT_EQ(button->fsize, 11);
  EXPECT_EQ(combo->itemHeight, 22);
  os->oldmagnification = before;
  os->fffontMagnification = now;
}
