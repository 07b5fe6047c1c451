// The program: the platform's application object, then the start and the main window.
#include "app/silvanta3.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "styles/r_style.h"

int main(int argc, char** argv) {
  Application.initialize(argc, argv);
  int result = runProgram();
  // the style unit ends before the services: the style manager, then the font manager
  finalizeStyles();
  finalizeServices();
  Application.finalize();
  return result;
}
