// The page of the Map tab: the map area with its transform, the landscape preview's place
// above the side bar, the scale panel and the side bar with the project, woodland, feature
// layers, base map, viewpoint, tools and navigate items; it binds a project to all of them
// and saves the map as an image.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Tsilvanta;
class Tview;
class TDIBSection;
class Tbm24;
class TsideBar;
class TsideItem;
class TscalePanel;
class TprojectPanel;
class TtoolPanel;
class TviewPointPanel;

class TmapPage : public TQVcontrol {
public:
  explicit TmapPage(TWinControl* owner);
  ~TmapPage() override;
  const char* className() const override { return "TmapPage"; }
  const char* unitName() const override { return "Silvanta3main"; }

  Tsilvanta* fproject = nullptr;
  // the map's transform; the map view control takes it over once it is bound to this page
  std::unique_ptr<Tview> vw;
  // the map as last drawn: base map, feature layers and woodland
  std::unique_ptr<Tbm24> bm;
  // the map view's place, right of the left column
  std::unique_ptr<TQVcontrol> mapArea;
  // the landscape preview's place, above the scale panel
  std::unique_ptr<TQVcontrol> previewArea;
  std::unique_ptr<TscalePanel> scalePanel;
  std::unique_ptr<TsideBar> side;
  std::unique_ptr<TprojectPanel> projectPanel;
  std::unique_ptr<TtoolPanel> toolPanel;
  std::unique_ptr<TviewPointPanel> viewPointPanel;
  std::unique_ptr<TQVcontrol> woodlandPanel, featurePanel, basePanel, navPanel;
  std::string toolname = "pan";
  bool previewOpen = false;
  bool mouseInView = false;        // the pointer is over the map
  double cursorX = 0, cursorY = 0; // the map point under the pointer while it is

  void setProject(Tsilvanta* project);
  void doChangeProject(TObject* sender);
  void reenter();
  void leavePage();
  void closedown();
  // draws the project into the map bitmap at the map area's size and shows it
  void redrawMap();
  // writes the map as an image by the file's type; false when nothing was written
  bool saveImage(const std::string& fileName, bool withViewpoint);
  void RedrawMapAndPreview(bool full);
  void doNavigate(TObject* sender);
  void doChangeTool(TObject* sender);
  void doChangeView(TObject* sender);
  void doRefresh(TObject* sender);
  void doNeedPanel(TObject* sender);
  void doResize();
  // the name of a tool code, "" for a code without one
  static std::string toolName(int code);
  // the left column's width
  int divide() const;

private:
  void showTitle();
};
