// A compartment hidden for the year shown (state 128: outside its start and finish years, or
// left out of a felling replay) stands in the Panorama with no trees and no undergrowth.
#include "landscape_fixture.h"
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
