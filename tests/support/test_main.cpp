// The main of every test program: the services object's lender is set, windows are made off
// screen (on the X11 platform when a run asks for it), and the platform's application object
// exists before any test runs; the SQLite library is looked for in the program's folder.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_fault.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  lendToServices();
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // a test run that asks for the X11 platform (a virtual display) gets it
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  Application.initialize(argc, argv, !platform || std::string(platform) != "xcb");
  // a fault of the program's own code fails the test it happens in
  onProgramFault = [](const std::string& what) { ADD_FAILURE() << "program fault: " << what; };
  // Tests make stores with and without a services object, in any order, and the first of them
  // binds the library: the folder it is looked for in is named outright (the program's folder,
  // where the services object would look), so the binding never depends on which test ran first.
  dllDir = programFolder();
  int rc = RUN_ALL_TESTS();
  // the services object goes before the platform it stands on
  finalizeServices();
  Application.finalize();
  return rc;
}
