// A main window for tests that drive controls, and input through the application's simulated
// pointer and keys, queued ahead of modal loops by delayed events. Mixed into a fixture that
// runs the services; its TearDown waits until pending() is 0 before closeMainForm().
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>

class MainFormInput {
protected:
  void showMainForm(int left, int top, int width, int height) {
    form = std::make_unique<TForm>();
    form->setBounds(left, top, width, height);
    form->show();
    Application.setMainForm(form.get());
  }
  void closeMainForm() {
    Application.setMainForm(nullptr);
    form.reset();
    Application.releaseCapture();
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
  static void key(int vk) {
    Application.simulateKey(WM_KEYDOWN, vk);
    Application.simulateKey(WM_KEYUP, vk);
  }
  std::unique_ptr<TForm> form;
};
