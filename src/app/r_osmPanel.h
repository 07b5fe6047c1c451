// A small map of web tiles of the "osm" source in any grid: a bitmap with its view, drawn on
// demand, and a hook that draws over the tiles before the map is shown.
#pragma once
#include "controls/r_base_control.h"

#include <functional>
#include <memory>

class Tbm24;
class Tview;
class TlatLong2;
class TwebTilesDb;

class TosmPanel : public TQVcontrol {
public:
  TosmPanel(TWinControl* owner, TlatLong2* converter);
  ~TosmPanel() override;
  const char* className() const override { return "TosmPanel"; }
  const char* unitName() const override { return "r_osmPanel"; }

  std::unique_ptr<Tbm24> bm;
  std::unique_ptr<Tview> fview;
  TwebTilesDb* wt = nullptr;           // the register's, not owned
  TlatLong2* LL = nullptr;             // not owned
  std::function<void(Tview& view)> onDraw;

  void redraw();
  void doResize();
  void paint(TCanvas& canvas) override;
  void ZoomTo(double minx, double miny, double maxx, double maxy);

private:
  int tileListener_ = 0;   // tiles fetched in the background draw the panel again
};
