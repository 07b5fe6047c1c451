// The render options of the landscape views: the woodland's display option (seasons draw
// individual trees, the rest colour the woodland), the year, the visual density, the grey
// options and the aspect ratio, stored per project. A change takes effect at the next render.
#pragma once
#include "controls/r_base_control.h"

#include <functional>
#include <memory>

class Tsilvanta;
class Twoodland;
class Tlandscape;
class Tguidemap2;
class TlistBox;
class TcomboBox;
class TsliderLite2;
class TcheckBox;

class TrenderPanel : public TQVcontrol {
public:
  TrenderPanel(TWinControl* owner, Tsilvanta* project);
  ~TrenderPanel() override;
  const char* className() const override { return "TrenderPanel"; }

  int fpage = 1;
  Twoodland* woodland = nullptr;   // not owned
  Tlandscape* landscape = nullptr; // not owned
  Tguidemap2* viewMap = nullptr;   // not owned
  Tsilvanta* project = nullptr;    // not owned
  std::unique_ptr<TlistBox> optionsBox;
  std::unique_ptr<TcomboBox> yearBox;
  std::unique_ptr<TsliderLite2> densityBox, aspectSlider;
  std::unique_ptr<TcheckBox> greyBox, greyBaseBox;
  // Enables "REFRESH IMAGE" on the Panorama's viewpoint panel. That panel belongs to the main
  // window, a layer above this one, so the window binds this in place of holding the panel here.
  std::function<void()> onRefreshNeeded;

  void setPage(int page);
  int getOption() const;
  void setOption(int option);
  void reenter();
  void UpdateButtons();
  void doClick(TObject* sender);
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  bool temporal() const;
  // after a handled change: the next render is offered, none is started
  void doRefresh();
};
