// The main window: a tabbed form that owns the open project and one page per tab, each made
// the first time its tab is chosen; it makes the program's global data objects, saves the
// project on F1 and tears everything down in a fixed order when it closes.
#pragma once
#include "controls/r_baseForm.h"

#include <memory>
#include <string>

class Tsilvanta;
class TmapPage;
class TQVcontrol;
class TlandscapePage;
class TphotoPage;
class TorthoPage;
class TanalysisPage;
class TutilityPage;
class TviewPointPanel;
class TcompartmentPanel;

// tab ids; the ids, not the order, identify a tab
enum : int32_t { tabMap = 1, tabPanorama = 2, tabPhoto = 3, tabAnalysis = 4, tabOrtho = 5, tabSetUp = 9 };

class TForm1 : public TtabForm {
public:
  TForm1();
  ~TForm1() override;
  const char* className() const override { return "TForm1"; }
  const char* unitName() const override { return "Silvanta3main"; }

  bool firstTime = false;
  bool started = false;
  std::unique_ptr<TmapPage> mapPage;
  // the Panorama tab's page, on the map page's renderer, and its viewpoint panel
  std::unique_ptr<TlandscapePage> landscapePage;
  std::unique_ptr<TviewPointPanel> landscapeViewPoint;
  // what lies under the pointer in the panorama, in the band beside the guide map
  std::unique_ptr<TcompartmentPanel> landscapeCompartments;
  // the pages of the Photo-montage, Orthographic, Analysis and Set-up tabs, made when first
  // shown
  std::unique_ptr<TphotoPage> photoPage;
  std::unique_ptr<TorthoPage> orthoPage;
  std::unique_ptr<TanalysisPage> analysisPage;
  std::unique_ptr<TutilityPage> utilityPage;
  std::unique_ptr<Tsilvanta> project;

  // shows the window and runs what follows the first show
  void showMain();
  void FormCreate();
  void FormShow();
  bool FormClose();
  // logs "FormDestroy"; the window's end
  void FormDestroy();
  // the window draws nothing of its own
  void FormPaint(TObject* sender);
  void FormKeyDown(uint32_t key, uint32_t shift);
  void FormKeyUp(uint32_t key, uint32_t shift);
  void doStart(TObject* sender);
  void doNeedPage(TObject* sender);
  void doTab(TObject* sender);
  void doTab2(TObject* sender);
  void doLeaveTab(TObject* sender);
  void doClick(TObject* sender);
  void doMaximized(TObject* sender);
  // TprojectPanel::itemSave saves to the project's file, itemSaveAs asks for a new file first,
  // with the chooser at the screen point given (none: where the chooser places itself); true
  // when saved
  bool saveProject(int option, int screenx = -1, int screeny = -1);
  // the title bar's file name, with "not saved" for a project that has none
  void showFileName(const std::string& name);

  // the program folder's user manual
  static std::string manualFile();
  // the window's own font, which its canvas writes in unless told otherwise
  static constexpr const char* formFontName = "Tahoma";
  void paint(TCanvas& canvas) override;

private:
  void makeProject();
  // the panorama's compartment panel follows the project's woodland and the inventory
  void bindLandscapeCompartments();
  void doLandscapeCursor(TObject* sender);
  void doLandscapeDrawing(TObject* sender);
  void makeLandscapePage();
  // the orthographic page over the Map tab's current view, its turbines and identities
  void reenterOrthoPage();
  // doTab2 for the tab 100 ms later
  void laterTab2(TformTab* tab);
  void layoutLandscapePage();
  bool closed_ = false;
  bool resizing_ = false;
  std::function<void(TMsg&, bool&)> previousHook_;
};

// the main window while it exists
extern TForm1* Form1;
