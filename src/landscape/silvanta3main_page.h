// The Panorama tab: the landscape panel over the shared renderer, a bearing scale under it,
// and along the bottom the render options and the guide map. The viewpoint panel and the
// compartment information panel of the band are the main window's, and join the page there.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>
#include <vector>

class Tsilvanta;
class Tlandscape;
class TlandscapeMap2;
class TlandscapePanel;
class Tguidemap2;
class TrenderPanel;

class TlandscapePage : public TQVcontrol {
public:
  TlandscapePage(TWinControl* owner, Tlandscape* landscape);
  ~TlandscapePage() override;
  const char* className() const override { return "TlandscapePage"; }

  Tsilvanta* fproject = nullptr;        // not owned
  bool fsupress = false;
  TRect angleBox{};
  Tlandscape* landscape = nullptr;      // not owned
  TlandscapeMap2* landscapeMap = nullptr;   // not owned
  std::unique_ptr<TlandscapePanel> landscapePanel;
  std::unique_ptr<Tguidemap2> viewMap;
  std::unique_ptr<TrenderPanel> renderPanel;
  int ydivide = 346;
  // at every re-entry, before the landscape panel asks for its render: the main window's
  // panels of the band join here
  TNotifyEvent onReenter;

  void setProject(Tsilvanta* project);
  void setSupress(bool on);
  void doReenter(TObject* sender);
  void reenter();
  void doResize();
  void doChangeView(TObject* sender);
  void doDrag(TObject* sender);
  void doCursor(TObject* sender);
  // the viewpoint panel's refresh: the bearing scale is drawn again for the new view
  void doRefresh(TObject* sender);
  // the viewpoint panel's change of the aspect ratio: the page is laid out again
  void doAspect(TObject* sender);
  void paint(TCanvas& canvas) override;

  // one tick of the bearing scale: its column from the panel's left, its length and label
  struct tick {
    int x = 0;
    int length = 3;
    std::string label;   // empty for unlabelled ticks
  };
  // the ticks between the bearings left and right (degrees) at s pixels per degree
  static std::vector<tick> bearingTicks(double left, double right, double s);

private:
  std::shared_ptr<bool> alive;
};
