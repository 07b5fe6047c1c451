// The Surface analysis tab: a side bar with one item per analysis on the left and, on the
// right, a tab strip with the analysis map (the engine's picture with its live overlays in a
// map control) and the 3D view that drapes the same picture over the terrain.
#pragma once
#include "controls/r_base_control.h"

#include <functional>
#include <memory>
#include <vector>
#include <set>

class Tanalysis;
class TgobArray;
class TlatLong2;
class TliteDB;
class Tview;
class Tbm24;
class TsideBar;
class TsideItem;
class Ttabs;
class Ttab;
class TviewPanel2;
class TorthoView2;
class TanalysisView;
class TtransectView;
class THsplit;
class TgeneralPanel;
class TaltitudePanel;
class TslopePanel;
class TforcePanel;
class TcatchPanel;
class TviewshedPanel;
class TtransectPanel;
class TsunPanel;
class TanalysisPanel;

// codes of the side items, by which panels are made and changes reported
enum : int32_t {
  anlSight = 1, anlCatchment = 2, anlForce = 3, anlSlope = 4, anlSun = 5, anlAltitude = 6, anlTransect = 7
};

class TanalysisMap2 : public TQVcontrol {
public:
  TanalysisMap2(TWinControl* owner, Tanalysis* engine);
  ~TanalysisMap2() override;
  const char* className() const override { return "TanalysisMap2"; }

  // what the map says while a change waits for the pointer to enter it
  static constexpr const char* awaitText = "move the pointer onto the map to show the change";

  Tanalysis* anl = nullptr;
  Tview* fmapView = nullptr;
  std::unique_ptr<TviewPanel2> vp;
  TanalysisView* analysisView = nullptr;   // while the "3D view" tab is chosen
  // the profile pane below the map, made when the transect first shows
  std::unique_ptr<TtransectView> transectView;
  TsideItem* si = nullptr;                 // the open side item
  std::unique_ptr<THsplit> ySplit;         // the splitter above the profile pane
  int32_t hitV = -1;                       // the transect vertex or segment under the pointer
  int32_t yDivide = 0;
  double hitU = 0;                         // 0 on a vertex, above 0 inside a segment
  std::unique_ptr<Tbm24> bm3d;             // the analysis image with the live overlays
  bool fShowTransect = false;
  TNotifyEvent onParamChange, onCoord;

  // the engine builds its grid for the view; the map control shows it with a margin
  void setMapView(Tview* mapView);
  void setShowTransect(bool value);
  // a rebuild of the analysis image; member 1 of the flags keeps the hard-shadow mask.
  // (The requests the side panels make are virtual, so that a test can stand in for the map.)
  virtual void updateMap(const std::set<int>& flags);
  void updateMap(int delayMs, const std::set<int>& flags);
  virtual void updateLive();
  virtual void clearCatchment();

  void doResize();
  // the "no data" fill behind the map control
  void paint(TCanvas& canvas) override;
  void doDraw(Tview* v);
  void doDrawLive(Tview* v);
  void doEvent(Tview* v);
  // the pointer on the map while the transect shows: the line's vertices are dragged,
  // inserted by dragging a segment and deleted with Delete
  void doTransectEvent(Tview* v);

private:
  // the screen rectangle of the grid's extent in a view
  TRect extentRect(const Tview& v) const;
  // the vertex, else the segment, of the transect within 3 pixels of the pointer
  void hitTransect(const Tview& v);
  void pan(Tview* v);
  // the splitter follows the pointer while the pane stays 100 to 500 pixels high; on release
  // the pane's height goes into the project
  void doSplit();
  void recomputeProfile();
  int32_t fpaneHeight = 0;   // the profile pane's height in pixels, from the project
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TanalysisView : public TQVcontrol {
public:
  TanalysisView(TWinControl* owner, TanalysisMap2* map);
  ~TanalysisView() override;
  const char* className() const override { return "TanalysisView"; }

  TanalysisMap2* map = nullptr;
  std::unique_ptr<TorthoView2> ov;

  // the 3D view takes the engine's grid view and redraws, draped with the live picture
  void reenter();
  void doResize();
  // the "no data" fill behind the 3D view
  void paint(TCanvas& canvas) override;
};

class TanalysisPage : public TQVcontrol {
public:
  explicit TanalysisPage(TWinControl* owner);
  ~TanalysisPage() override;
  const char* className() const override { return "TanalysisPage"; }

  std::unique_ptr<TsideBar> sb;
  std::unique_ptr<Tanalysis> anl;
  std::unique_ptr<TanalysisMap2> am;
  std::unique_ptr<TanalysisView> viewPage;
  Tview* fview = nullptr;
  TgobArray* fg = nullptr;
  TliteDB* fdb = nullptr;
  TlatLong2* fLL = nullptr;
  std::unique_ptr<TgeneralPanel> generalPanel;
  // the side items' panels, each made when its item first opens
  std::unique_ptr<TaltitudePanel> altPanel;
  std::unique_ptr<TslopePanel> slopePanel;
  std::unique_ptr<TforcePanel> forcePanel;
  std::unique_ptr<TcatchPanel> catchPanel;
  std::unique_ptr<TviewshedPanel> viewshedPanel;
  TtransectView* transectView = nullptr;   // the map's profile pane, once the transect shows
  std::unique_ptr<TtransectPanel> transectPanel;
  std::unique_ptr<TsunPanel> sunPanel;
  std::unique_ptr<Ttabs> tabs;

  void setDb(TliteDB* db);
  void setLL(TlatLong2* ll);
  void setG(TgobArray* g);
  void setView(Tview* v);
  void SetOnDrawBaseMap(std::function<void(Tview* view)> draw);
  TgobArray& getWg();
  // the map takes the stored map view again and redraws 200 ms later
  void reenter();
  // the settings and the transect go into the project now: a return to the tab reloads
  // them, and a save must carry them
  void storeNow();

  void doResize();
  void doTab(Ttab* tab);
  void doNeedPanel(TObject* sender);
  void doOpen(TObject* sender);
  void doClose(TObject* sender);
  void doParamChange(TObject* sender);
  void paint(TCanvas& canvas) override;

private:
  // the panels made so far
  std::vector<TanalysisPanel*> madePanels() const;
};

class Tsilvanta;

// Binds the page to the open project as the main window does: on its creation (first) the
// database, converter, woodland, map view and base drawing; on each later choice of the tab
// the database, converter and woodland again, then a re-entry. The wind turbines of the
// project's visible wind farms are taken each time, so that turbines placed since show.
void bindAnalysisPage(TanalysisPage& page, Tsilvanta* project, Tview* mapView, bool first);
