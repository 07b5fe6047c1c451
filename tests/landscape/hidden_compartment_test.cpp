// A compartment hidden for the year shown (state 128: outside its start and finish years, or
// left out of a felling replay) stands in the Panorama with no trees and no undergrowth.
#include "landscape_fixture.h"
#include "storage/r_settings.h"
#include "vector/r_Dra.h"

TEST_F(LandscapeTest, HiddenCompartmentsAreNotPlanted) {
  double x, y;
  at(700, 314, x, y);
  const int i = plant(x, y, 150);
  Twoodland& w = woods();
  look(320, 60);
  land->setSize(600, 250);
  w.setOption(woSummer);
  land->redraw();
  ASSERT_GT(land->treesDrawn, 20);
  w.getComp(i)->gob->state = 128;
  land->redraw();
  ASSERT_EQ(w.getComp(i)->gob->state, 128);
  EXPECT_EQ(land->treesDrawn, 0);
}

// a stored visual density beyond any the settings offer is held to ten times the full density
TEST_F(LandscapeTest, AStoredDensityBeyondReachIsHeld) {
  double x, y;
  at(700, 314, x, y);
  plant(x, y, 150);
  look(320, 60);
  land->setSize(600, 250);
  woods().setOption(woSummer);
  r_settings::settings().writeInt(*project->db, "woodland", "visual density", 2000000000);
  land->redraw();
  EXPECT_EQ(land->visualDensity, 1000);
  EXPECT_GT(land->treesDrawn, 20);
  r_settings::settings().writeInt(*project->db, "woodland", "visual density", -50);
  land->redraw();
  EXPECT_EQ(land->visualDensity, 0);
  EXPECT_EQ(land->treesDrawn, 0);
}
