// The panel of the Map tab's "Navigate" item: go to a typed coordinate or grid reference or
// to a named location of the project's gazetteer, add the current view to the gazetteer or
// delete an entry; below the menu a small square guide map of web tiles round the map's
// area with the map's extent in red, on which a click moves the map.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Tview;
class TviewPanel2;
class TviewList;
class Tgaz2;
class Tsidemenu;
class TsideItem;
class TbaseMap4;
class TwebTilesDb;
class TosWmtsDB;

class TguidePanel : public TQVcontrol {
public:
  explicit TguidePanel(TWinControl* owner);
  ~TguidePanel() override;
  const char* className() const override { return "TguidePanel"; }
  const char* unitName() const override { return "Silvanta3main"; }

  // the guide's scale is held at or below this on every redraw
  static constexpr double maxScale = 5000000;
  // and at or below this while its tiles are drawn
  static constexpr double maxDrawScale = 6000000;

  TbaseMap4* fbase = nullptr;         // its coordinate converter places the web tiles; not owned
  TviewList* viewList = nullptr;      // the project's view history; not owned
  Tview* mainView = nullptr;          // the map's view; not owned
  Tview* view = nullptr;              // the guide's own view, that of vs
  std::unique_ptr<TviewPanel2> vs;
  TwebTilesDb* webTiles = nullptr;    // held by the web tile register
  std::unique_ptr<TosWmtsDB> oswmts;   // the guide's own client of the national tiles, or none
  bool factive = false;
  TNotifyEvent onNavigate;

  // the tile source the set-up names for the guide map, then a redraw
  void reLoad();
  void setView(Tview* value) { mainView = value; }
  void setBase(TbaseMap4* value) { fbase = value; }
  // centred on the map at 25 times its scale, held at 1:5,000,000; then redrawn
  void firstView();
  // records the map's view in the history, then draws the guide when it has a source
  void redraw();

private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void doDraw(Tview* v);
  void doEvent(Tview* v);
  void doResize();
};

class TnavPanel : public TQVcontrol {
public:
  TnavPanel(TWinControl* owner, TsideItem* sideItem);
  ~TnavPanel() override;
  const char* className() const override { return "TnavPanel"; }
  const char* unitName() const override { return "Silvanta3main"; }

  Tview* fview = nullptr;             // not owned
  TbaseMap4* fbase = nullptr;         // not owned
  Tgaz2* gaz = nullptr;               // not owned
  TviewPanel2* mapVp = nullptr;       // the map view control, set by the map page; not owned
  double lastscale = 0;               // the map's scale when the page last bound a project
  TsideItem* sideItem = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TguidePanel> guide;
  TNotifyEvent onNavigate;

  int NaturalHeight() const;
  void setView(Tview* value);
  void setBase(TbaseMap4* value);
  // after each map draw: the menu's state, the gazetteer's current row, the guide
  void update();
  void doGazChange();
  void doPopulate(TObject* sender);
  void doClick(TObject* sender);
  void doResize();

  // the menu's actions, as a click on them runs them after their pop-up
  void goTo(double x, double y);
  bool goToName(const std::string& name);
  // false, with the error shown, for a blank name
  bool addView(const std::string& name);
  void deleteName(const std::string& name);
};
