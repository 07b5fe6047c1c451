// The small landscape view at the top left of the Map tab: a caption band that opens and
// closes it over its own landscape panel on the shared renderer, rendered in draft and only
// when the viewpoint changed; woodland edits wait for the user's "Refresh preview".
#pragma once
#include "controls/r_base_control.h"

#include <memory>

class Tsilvanta;
class Tlandscape;
class TlandscapePanel;
class Tbutton;

class Tpreview : public TQVcontrol {
public:
  Tpreview(TWinControl* owner, Tlandscape* landscape);
  ~Tpreview() override;
  const char* className() const override { return "Tpreview"; }

  double lastx = 0, lasty = 0, lastfov = 0, lastbearing = 0, lastTilt = 0, lastoh = 0;
  int capHt = 16;
  Tsilvanta* project = nullptr;    // not owned
  Tlandscape* landscape = nullptr; // not owned
  std::unique_ptr<TlandscapePanel> landscapePanel;
  std::unique_ptr<Tbutton> refreshBut;
  TNotifyEvent onOpen;
  bool changed = false;
  bool open = false;

  void doResize();
  void doClick(TObject* sender);
  void redraw();
  void redrawNeeded();
  void reenter();
  void paint(TCanvas& canvas) override;
};
