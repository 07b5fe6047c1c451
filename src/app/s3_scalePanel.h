// The strip between the landscape preview and the side bar of the Map tab: a small scale
// bar, the scale with a quick menu of neat scales, the point under the pointer (or the map's
// centre) with its grid reference and height, the current tool, and the woodland's year.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>
#include <vector>

class Tbm24;
class TmapPage;
class TmenuItem3;
class TpopUpMenu3;
class TquickMenuArrow;
class TneatScale;
class TviewPanel2;

class TscalePanel : public TQVcontrol {
public:
  // owner: the map page, whose tool and project the panel shows; vp: the page's map view control
  TscalePanel(TWinControl* owner, TviewPanel2* vp);
  ~TscalePanel() override;
  const char* className() const override { return "TscalePanel"; }

  TmapPage* mapPage;
  // the map view control: its view gives the scale, centre, cursor point and neat scales (not owned)
  TviewPanel2* vp = nullptr;
  std::unique_ptr<Tbm24> bm;
  // the quick menu of neat scales, opening when the pointer rests on it
  std::unique_ptr<TquickMenuArrow> quickArrow;
  TRect toolBox;
  int hit = -1;
  // the scales of the open quick menu, in the order of its entries
  std::vector<double> quickScales;
  std::string coordText, gridText, heightText;

  void doResize();
  void Redraw() { doDraw(); }
  void doDraw();
  void doCoord(TObject* sender);
  // the quick menu's entries: the neat scales from a twelfth of the scale to twelve times it,
  // each with the scale × 100 rounded as id, the current one bold, then "custom scale" (id 99)
  void doPopulate(TmenuItem3& root);
  // the choice of a quick-menu entry; false when it changed nothing
  bool doQuickChoice(intptr_t id);
  void doClick(TObject* sender);
  void doMouseMove(int x, int y);
  void paint(TCanvas& canvas) override;

  static constexpr intptr_t customScaleId = 99;
  // the neat scales of the list between lo and hi, both included
  static std::vector<double> neatScalesBetween(const TneatScale& list, double lo, double hi);
};
