// The page of the Map tab: the map view with its tool dispatcher, the landscape preview's
// place above the side bar, the scale panel and the side bar with the project, woodland,
// feature layers, base map, viewpoint, tools and navigate items; it binds a project to all of
// them, keeps the viewpoint arc in step with the viewpoint and saves the map as an image.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Tsilvanta;
class Tview;
class TviewPanel2;
class Ts3Events;
class TarcFov;
class TsideBar;
class TsideItem;
class TscalePanel;
class TprojectPanel;
class TtoolPanel;
class TviewPointPanel;
class TarcPanel;
class Tlandscape;
class TlandscapeMap2;
class Tpreview;
class TbaseMapPanel;
class TfeaturePanel;
class TcompartmentPanel;
class TnavPanel;
class TwoodlandPanel;

class TmapPage : public TQVcontrol {
public:
  explicit TmapPage(TWinControl* owner);
  ~TmapPage() override;
  const char* className() const override { return "TmapPage"; }
  const char* unitName() const override { return "Silvanta3main"; }

  Tsilvanta* fproject = nullptr;
  // the renderer and the draped base map, shared by the preview and the Panorama tab
  std::unique_ptr<Tlandscape> landscape;
  std::unique_ptr<TlandscapeMap2> landscapeMap;
  // laid over the side bar, shown while the pointer is over the map
  std::unique_ptr<TcompartmentPanel> compartmentpanel;
  // shown in the preview's place while the arc's observer handle is worked
  std::unique_ptr<TarcPanel> arcPanel;
  bool lastCursorIn = false;  // the pointer was over the preview's ground at the last cursor event
  // the map view, right of the left column, and its tool dispatcher
  std::unique_ptr<TviewPanel2> vp2;
  std::unique_ptr<Ts3Events> s3e;
  TarcFov* arc = nullptr;     // the viewpoint arc of the dispatcher's arc tool
  std::unique_ptr<TsideBar> side;
  // the landscape preview, above the scale panel
  std::unique_ptr<Tpreview> preview;
  std::unique_ptr<TprojectPanel> projectPanel;
  std::unique_ptr<TwoodlandPanel> woodlandPanel;
  std::unique_ptr<TbaseMapPanel> basePanel;
  std::unique_ptr<TfeaturePanel> featurePanel;
  std::unique_ptr<TtoolPanel> toolPanel;
  std::unique_ptr<TscalePanel> scalePanel;
  std::unique_ptr<TnavPanel> navPanel;
  std::unique_ptr<TviewPointPanel> viewPointPanel;
  std::string toolname = "pan";
  Tview* vw = nullptr;        // the map view's transform
  bool previewOpen = false;
  int tileListener = 0;       // web tiles that came in the background draw the map again
  std::shared_ptr<int> alive = std::make_shared<int>(0);   // for work posted to the loop

  void setProject(Tsilvanta* project);
  void doChangeProject(TObject* sender);
  // the arc hidden and the map blank, while a new project is built
  void blankMap();
  // before another file is loaded into the bound project: the map blank as above, the
  // preview blank, and no compartment held of the woodland that is about to go
  void blankForLoad();
  // lets go of the compartments (shown and selected) and the polygon the page holds, before
  // the woodland they belong to is freed
  void releaseWoodland();
  void reenter();
  void leavePage();
  void closedown();
  // the map view's three layers drawn again
  void redrawMap();
  // writes the map as an image by the file's type; false when nothing was written
  bool saveImage(const std::string& fileName, bool withViewpoint);
  void RedrawMapAndPreview(bool full);
  void doNavigate(TObject* sender);
  void doFeaturesEdited(TObject* sender);
  // the project holds work its file lacks (an edit of the woodland or of the feature layers):
  // the title says so until it is saved
  void noteUnsavedWork();
  void doChangeTool(TObject* sender);
  void doChangeView(TObject* sender);
  void doRefresh(TObject* sender);
  void doDraw(Tview* view);
  // the base layers drawn (doDraw called) since the page was made
  int mapDraws = 0;
  void doDrawLive(Tview* view);
  void doPostRefresh(Tview* view);
  void doCoord(Tview* view);
  void doNeedZ(TObject* sender);
  void doLiveChanged(TObject* sender);
  void doArcHit(TObject* sender);
  // the pointer moved over the preview: its ground point marked on the map and told to the
  // compartment panel
  void doCursor(TObject* sender);
  void doNeedPanel(TObject* sender);
  // an item of the side bar opened: a nested bar opened inside one gets the bar's free height
  void doOpen(TObject* sender);
  void doResize();
  // the preview opened or closed: the left column is laid out again
  void doPreviewOpen(TObject* sender);
  // the name of a tool code, "" for a code without one
  static std::string toolName(int code);
  // the left column's width
  int divide() const;

private:
  // the project's woodland list, undo journal and database to the tool dispatcher
  void bindDispatcher(Tsilvanta& project);
  // the project's identity, base map, feature layers and woodland to the draped map
  void bindDrapedMap(Tsilvanta& project);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void showTitle();
  // an edit, undo or redo of the woodland's journal: the undo menu and the title follow it
  void doJournalChanged(TObject* sender);
  // Layer changes since the last look, of the base map or the feature layers, are taken:
  // the flags cleared and the landscape views told. True when there were any.
  bool takeLayerChanges();
  // the preview renders the current view now rather than at the next pointer move
  void renderPreview();
  // the arc tool takes the current viewpoint's observer, bearing and field of view, and the
  // renderer its bearing, tilt and field of view
  void arcFromViewpoint();
  // the renderer takes the arc tool's bearing and field of view, the viewpoint its observer
  void followArc();
};
