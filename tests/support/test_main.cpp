// The main of every test program: windows are made off screen, and the platform's
// application object exists before any test runs.
#include "platform/p_window.h"
#include "services/r_base.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  int rc = RUN_ALL_TESTS();
  // the services object goes before the platform it stands on
  finalizeServices();
  Application.finalize();
  return rc;
}
