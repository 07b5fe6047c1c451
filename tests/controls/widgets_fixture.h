// A main window to place widgets on, and input through the application's simulated pointer
// and keys, queued ahead of modal loops by delayed events.
#pragma once
#include "controls_fixture.h"
#include "platform/p_window.h"

#include <functional>

class WidgetsTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, 600, 400);
    form->show();
    Application.setMainForm(form.get());
    Application.processMessages();
  }
  void TearDown() override {
    // input queued for a loop that never came runs here, not in the next test
    waitFor([] { return pending() == 0; });
    Application.setMainForm(nullptr);
    form.reset();
    Application.releaseCapture();
    ControlsTest::TearDown();
  }
  // runs f from the message loop after ms: input for a modal loop that starts before then
  static void later(int ms, std::function<void()> f) {
    ++pending();
    os->delay(static_cast<uint32_t>(ms), [f = std::move(f)](TObject*) {
      --pending();
      f();
    });
  }
  static int& pending() {
    static int n = 0;
    return n;
  }
  static TPoint at(TWinControl* c, int x, int y) { return c->clientToScreen(TPoint{x, y}); }
  static void moveTo(TPoint p) { Application.simulateMouse(WM_MOUSEMOVE, p); }
  static void click(TPoint p, bool right = false) {
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, p);
    Application.simulateMouse(right ? WM_RBUTTONUP : WM_LBUTTONUP, p);
  }
  static void click(TWinControl* c, int x, int y) { click(at(c, x, y)); }
  static void key(int vk) {
    Application.simulateKey(WM_KEYDOWN, vk);
    Application.simulateKey(WM_KEYUP, vk);
  }
  std::unique_ptr<TForm> form;
};
