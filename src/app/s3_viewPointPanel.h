// The panel that edits the project's current viewpoint ("current location" of its viewpoint
// store): observer position, field of view, bearing, tilt and height; and keeps named
// viewpoints (go to, delete, save as, export, import). Option 0 serves the Map tab.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Tsilvanta;
class Tgaz2;
class Tview;
class Tsidemenu;
class TcoordPanel;
class TsliderLite2;
class TarcFov;
class Tbm24;
class TlandscapePanel;
class Tlandscape;
class Tguidemap2;
class TbaseMap4;
class TVscrollControl2;

class TviewPointPanel : public TQVcontrol {
public:
  TviewPointPanel(TWinControl* owner, int option);
  ~TviewPointPanel() override;
  const char* className() const override { return "TviewPointPanel"; }

  // where the panel stands, the option it is made with
  enum Place : int32_t {
    onMapPage = 0,            // the Map page's side bar
    onLandscapePage = 1,      // the Panorama's page: it renders on request and saves images
  };
  // the menu's entries by id
  enum Item : int32_t {
    itemReset = 1,            // "reset view point for current location"
    itemGoTo = 2,             // "go to saved view point": a submenu of the saved ones
    itemDelete = 3,           // "delete saved view point": a submenu of the saved ones
    itemSaveAs = 4,           // "save current view point as"
    itemSaveImage = 5,        // "save image as...": the clipboard, image file types and a GIF
    itemRange = 6,            // "range for views"
    itemRefresh = 7,          // "REFRESH IMAGE"
    itemExport = 10,          // "export viewpoints"
    itemImport = 11,          // "import viewpoints"
    itemClipboard = 99,       // "copy to clipboard", under "save image as..."
  };

  int option;
  Tsilvanta* fproject = nullptr;
  Tgaz2* viewPoints = nullptr;
  Tview* mapView = nullptr;
  // the landscape panel whose rendering the panel drives; its renderer's picture is the one
  // "save image as..." writes
  TlandscapePanel* landscapePanel = nullptr;
  // the Panorama tab's guide map, set by that tab only: its wedge follows the view each time
  // the view is rendered; none on the Map tab
  Tguidemap2* viewMap = nullptr;
  // the rows stand on a scrolling container, so that all of them can be reached when the
  // panel is given less height than they take
  std::unique_ptr<TVscrollControl2> rows;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TcoordPanel> coordPanel;
  std::unique_ptr<TsliderLite2> fovSlider, bearSlider, tiltSlider, altSlider;
  TNotifyEvent onRefresh, onAspect;

  void setProject(Tsilvanta* project);
  void reenter();
  void update();
  void loadPos(const std::string& name);
  void doPopulate(TObject* sender);
  void doGazChange();
  void doClick(TObject* sender);
  void doResize();
  // the height the rows take, menu to the last slider
  int rowsHeight() const;
  // "reset view point for current location": a quarter across the map, on the centre line
  void resetViewpoint();
  // the range of the draped base map, asked for in metres; below 1000 m it is refused
  void changeRange();
  // the picture of the landscape to the clipboard (99) or to an image file of the type
  void saveImage(int fileType);
  // the text beside "range for ... views": kilometres with up to one decimal
  static std::string rangeText(double metres);

  // a bearing brought into 0 <= b < 360
  static double normalBearing(double b);
  // truncated toward zero to a whole multiple of step
  static double truncateTo(double value, double step);

  // after a change of the current view: on the Panorama tab "REFRESH IMAGE" is offered and
  // nothing is rendered yet; on the Map tab the preview is marked changed (it renders when the
  // pointer next comes over the map) and onRefresh fires
  void requestRendering();

private:
  // the view rendered at once: "REFRESH IMAGE" taken back, the landscape panel re-entered and,
  // on the Panorama tab, the renderer, draped base map and guide map set to the stored view
  void renderNow();
  // the renderer of the Panorama tab while that tab's page exists, else none
  static Tlandscape* panoramaLandscape();
  // the project's base-map layers, whose range the landscape views use; none without
  TbaseMap4* baseLayers() const;
  void showRange();
  // the lime frame of "REFRESH IMAGE" while it is offered
  void doPostPaint(TObject* sender);
  // the sliders' captions, left of them on the rows' panel
  void paintCaptions(TCanvas& canvas);
  bool updating_ = false;
};

// A small map shown in the landscape preview's place while the observer handle of the
// viewpoint arc is worked: the map round the observer at eight times the main map's
// resolution, a cross at the observer and an arrow along the bearing.
class TarcPanel : public TQVcontrol {
public:
  TarcPanel(TWinControl* owner, TarcFov* arc);
  ~TarcPanel() override;
  const char* className() const override { return "TarcPanel"; }

  std::unique_ptr<Tbm24> bm;
  std::unique_ptr<Tview> view;
  TarcFov* arc;
  Tsilvanta* project = nullptr;
  int dragx = 0, dragy = 0;

  void doResize();
  // while the mouse button is down (the observer is being dragged) the last picture shifts
  // with the observer; otherwise the map is drawn afresh round it
  void redraw(bool buttonDown);
  void redraw();
  void paint(TCanvas& canvas) override;
};
