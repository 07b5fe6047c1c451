// A main window to place widgets on, and input through the application's simulated pointer
// and keys, queued ahead of modal loops by delayed events.
#pragma once
#include "controls_fixture.h"
#include "main_form_input.h"
#include "platform/p_window.h"

#include <functional>

class WidgetsTest : public ControlsTest, public MainFormInput {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    showMainForm(40, 40, 600, 400);
    Application.processMessages();
  }
  void TearDown() override {
    // input queued for a loop that never came runs here, not in the next test
    waitFor([] { return pending() == 0; });
    closeMainForm();
    ControlsTest::TearDown();
  }
  static void click(TPoint p, bool right = false) {
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, p);
    Application.simulateMouse(right ? WM_RBUTTONUP : WM_LBUTTONUP, p);
  }
  static void click(TWinControl* c, int x, int y) { click(at(c, x, y)); }
};
