// The small map beside the Panorama: the ground around the observer turned so that the view
// direction points up, built from the draped base map's stored level images, with the field
// of view as a red wedge and the pointer's ground point as a red dot.
#pragma once
#include "controls/r_base_control.h"

#include <cstdint>
#include <memory>

class TbmTriangle;
class Tbm24;
class Tview;
class Tbutton;
class TlandscapeMap2;

class Tguidemap2 : public TQVcontrol {
public:
  explicit Tguidemap2(TWinControl* owner);
  ~Tguidemap2() override;
  const char* className() const override { return "Tguidemap2"; }

  std::unique_ptr<TbmTriangle> bt;
  std::unique_ptr<Tbm24> bm;
  std::unique_ptr<Tview> view;
  uint32_t lastDrawn = 0;
  std::unique_ptr<Tbutton> minusBut, plusBut;
  TlandscapeMap2* lm = nullptr;   // not owned
  double bearing = 0;
  double fov = 0;
  double range = 2000;
  double dragAngle = 0;
  double mapX = 0, mapY = 0;
  bool onMap = false;
  // redraws done, for whoever needs to know
  int redraws = 0;

  void doResize();
  void doClick(TObject* sender);
  void reenter() { redraw(); }
  void redraw();
  void paint(TCanvas& canvas) override;

private:
  void doLevel(int level, double mp);
};
