// The program: what the layers lend the services object, the platform's application object,
// then the start and the main window.
#include "app/silvanta3.h"
#include "controls/r_base_lender.h"
#include "platform/p_window.h"

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv);
  int result = runProgram();
  // every store holding SQLite goes before the library, and all of it before the platform
  finalizeProgram();
  Application.finalize();
  return result;
}
