#pragma once
// A control that counts its paints, so a test can tell a control painted there and then from one
// only marked for the next turn of the event loop.
#include "platform/p_canvas.h"

template <class Control>
struct PaintCounting : Control {
  using Control::Control;
  int paints = 0;
  void paint(TCanvas& c) override {
    ++paints;
    Control::paint(c);
  }
};
