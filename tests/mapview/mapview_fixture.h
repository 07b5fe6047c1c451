// A map view on an off-screen form, driven through the platform's input path, with the
// services, a settings database and the sample species of the project tests.
#pragma once
#include "../project/project_fixture.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"

#include <functional>
#include <memory>

class MapViewTest : public ProjectTest {
protected:
  static constexpr double cx = 300000.5, cy = 600000.5;   // the view's centre, world metres
  static constexpr int W = 400, H = 300;

  void SetUp() override {
    ProjectTest::SetUp();
    os->initDirectories("Silvanta 3", false);
    form = std::make_unique<TForm>();
    form->setBounds(40, 40, W + 40, H + 40);
    form->show();
    panel = std::make_unique<TviewPanel2>(form.get());
    panel->setBounds(10, 10, W, H);
    Application.processMessages();
    Tview& v = panel->view();
    v.setmp(1);
    v.centrex = cx;
    v.centrey = cy;
  }
  void TearDown() override {
    panel.reset();
    form.reset();
    ProjectTest::TearDown();
  }

  Tview& view() { return panel->view(); }
  TPoint at(int x, int y) const { return panel->clientToScreen(TPoint{x, y}); }
  void move(int x, int y, uint32_t keys = 0) { Application.simulateMouse(WM_MOUSEMOVE, at(x, y), keys); }
  void press(int x, int y) { Application.simulateMouse(WM_LBUTTONDOWN, at(x, y)); }
  void release(int x, int y) { Application.simulateMouse(WM_LBUTTONUP, at(x, y)); }
  // a pointer comes to a place before it clicks there
  void click(int x, int y) {
    move(x, y);
    press(x, y);
    release(x, y);
  }
  void rightClick(int x, int y) {
    move(x, y);
    Application.simulateMouse(WM_RBUTTONDOWN, at(x, y));
    Application.simulateMouse(WM_RBUTTONUP, at(x, y));
  }
  void notch(int x, int y, bool forward) { Application.simulateWheel(at(x, y), forward ? 120 : -120); }
  // keys reach the control under the pointer
  void keyUp(int vk) { Application.simulateKey(WM_KEYUP, vk); }

  // runs the message loop until done (false when the time ran out first)
  static bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    uint32_t start = getTickCount();
    while (!done()) {
      if (getTickCount() - start > static_cast<uint32_t>(ms)) return false;
      Application.processMessages();
    }
    return true;
  }
  // the world point of a pixel of the view
  xyrec world(double xi, double yi) {
    xyrec p;
    view().worldXY(p.x, p.y, xi, yi);
    return p;
  }

  std::unique_ptr<TForm> form;
  std::unique_ptr<TviewPanel2> panel;
};
