// A main window for the table views, and input through the application's simulated pointer
// and keys; modal dialogs are answered by work queued before they open.
#pragma once
#include "main_form_input.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "with_services.h"

#include <functional>
#include <memory>

class TableTest : public WithServices, public MainFormInput {
protected:
  void SetUp() override {
    WithServices::SetUp();
    os->initDirectories("Silvanta 3", false);
    os->setTempDir(data->path() + "temp/");
    forceDirectories(data->path() + "temp/");
    showMainForm(20, 20, 900, 600);
    Application.processMessages();
  }
  void TearDown() override {
    waitFor([] { return pending() == 0; });
    closeMainForm();
    WithServices::TearDown();
  }
  // the modal form open when the queued work runs, given to f, then closed with the result
  // (waits for the modal form to show, however long a busy machine takes to open it)
  static void answer(int ms, std::function<void(TForm*)> f, TModalResult result, int tries = 250) {
    later(ms, [f = std::move(f), result, tries]() mutable {
      TForm* m = Application.modalForm();
      if (!m || !m->modal()) {
        if (tries > 0) answer(20, std::move(f), result, tries - 1);
        return;
      }
      if (f) f(m);
      m->modalResult = result;
    });
  }
  static void click(TPoint p) {
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    Application.simulateMouse(WM_LBUTTONUP, p);
  }
};
