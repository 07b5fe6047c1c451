// The program start: one main window captioned "Silvanta 3" and the message loop.
#include "platform/p_window.h"
#include "services/r_base.h"

int main(int argc, char** argv) {
  Application.initialize(argc, argv);
  {
    TForm mainForm;
    mainForm.setCaption("Silvanta 3");
    mainForm.setBounds(100, 100, 1200, 800);
    mainForm.setColor(RGB(255, 255, 255));
    Application.setMainForm(&mainForm);
    mainForm.show();
    Application.run();
  }
  finalizeServices();
  Application.finalize();
  return 0;
}
