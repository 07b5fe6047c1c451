// The side panels of the Photo-montage page, each taking the page's photograph view in turn:
// the photograph panel (add, choose, delete, save), the view parameters panel (fitting the
// camera over a rendered terrain surface), the image mask panel (painting what stands in
// front of the trees) and the export panel (season, intensities, export rectangle, saving).
#pragma once
#include "controls/r_base_control.h"
#include "raster/r_ColourBase.h"

#include <memory>
#include <string>

class Tmontage;
class TfovDepth;
class TtreeMontage;
class TfovControl;
class TviewPanel2;
class Tsidemenu;
class Tsidemenuitem;
class TperspLite;
class TdepthXY;
class Tbm24;
class TbitmapMono;
class Tview;
class Tgaz2;

// the percentage of a tree pixel's colour kept against its own grey (saturation below 100
// moves it that far towards the mean of its channels)
Tbgr saturate(Tbgr c, int saturation);
// a colour laid over another at a percentage, each channel rounded
Tbgr layOver(Tbgr below, Tbgr over, int percent);

class TphotoPanel : public TQVcontrol {
public:
  TphotoPanel(TWinControl* owner, Tmontage* mon);
  ~TphotoPanel() override;
  const char* className() const override { return "TphotoPanel"; }

  TviewPanel2* fvp = nullptr;
  Tmontage* mon = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  TNotifyEvent onChange;

  void setVp(TviewPanel2* view);
  // the view centred on the photograph with a tenth to spare on its tighter side
  void frame();
  // the commands by menu id after a choice (1 add a file, 2 select uid, 3 delete, 4 save as)
  bool addFile(const std::string& filename);
  void choose(int uid);
  void deleteSelected();
  void UpdateButtons();
  void doClick(TObject* sender);
  void doPopulate(TObject* item);
  void doDraw(Tview* view);
  void doResize();
  void paint(TCanvas& canvas) override;
};

class TbarrelPanel : public TQVcontrol {
public:
  TbarrelPanel(TWinControl* owner, Tmontage* mon, TfovControl* fovControl);
  ~TbarrelPanel() override;
  const char* className() const override { return "TbarrelPanel"; }

  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<Tbm24> sfcBm;
  std::unique_ptr<Tview> sfcView;
  // the national grid map around the observer at 1 m per pixel, drawn again only when the
  // observer moves; the surface takes its colours near the observer from it
  std::unique_ptr<Tview> mapView;
  std::unique_ptr<Tbm24> bm;
  TfovControl* fovControl = nullptr;       // not owned
  std::unique_ptr<TperspLite> peL;
  TviewPanel2* fvp = nullptr;
  Tmontage* mon = nullptr;
  TfovDepth* fd = nullptr;
  std::unique_ptr<TdepthXY> depthXY;
  bool fsurfaceChanged = true;
  double ppd = 1;
  double lastox = -1, lastoy = -1;
  double horizonTreeHt = 15;
  int currentRow = 0;

  void setVp(TviewPanel2* view);
  void changeImage();
  // marks the photograph changed in the store as well
  void setSurfaceChanged(bool value);
  // the menu's commands by item id, the item's value already set
  void command(int id);
  // "save transformation as": asks a name and stores the lens correction under it (one of
  // the same name is replaced); a blank name is refused
  void saveTransformAs();
  // a saved lens correction chosen from "load saved transformation" taken into the photograph
  void loadSavedTransform(const std::string& name);
  void doClick(TObject* sender);
  void doChanged(TObject* sender);
  void doDragged(TObject* sender);
  void doSurfaceDraw(Tview* view);
  void doPopulate(TObject* item);
  void initSurface2();
  void renderSurface();
  void updateButtons();
  void doResize();

private:
  void surfaceTriangle(int b, int c, int d);
};

class TwoodPanel : public TQVcontrol {
public:
  TwoodPanel(TWinControl* owner, Tmontage* mon);
  ~TwoodPanel() override;
  const char* className() const override { return "TwoodPanel"; }

  TviewPanel2* fvp = nullptr;
  Tmontage* mon = nullptr;
  TtreeMontage* tm = nullptr;              // set by the page
  bool first = true;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TbitmapMono> brushbm;
  std::unique_ptr<Tview> maskView;
  TRect brushBox{};
  int lastCol = 0, lastRow = 0;   // the mask pixel the stroke reached
  int tool = 61;
  int fdiameter = 20;
  int opacity = 40;
  int imageOpacity = 50;
  int treeOpacity = 50;

  void setVp(TviewPanel2* view);
  void changeImage();
  void setDiameter(int value);
  void UpdateButtons();
  void command(int id, int sub);
  void doClick(TObject* sender);
  void doEvent(Tview* view);
  void doDrawLive(Tview* view);
  void doRefresh(Tview* view);
  void doResize();
  // the mask pixel under a world point of the photograph view
  bool maskPixel(double x, double y, int& col, int& row) const;
  // paints a round stroke into the mask between two mask pixels, black or white
  void paintStroke(int c1, int r1, int c2, int r2, int width, bool white);
};

class TsavePanel : public TQVcontrol {
public:
  TsavePanel(TWinControl* owner, Tmontage* mon);
  ~TsavePanel() override;
  const char* className() const override { return "TsavePanel"; }

  TviewPanel2* fvp = nullptr;
  int hit = 0;
  Tmontage* mon = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<Tview> maskView;
  TtreeMontage* tm = nullptr;              // set by the page
  TRect T{};
  bool first = true;

  void setVp(TviewPanel2* view);
  void changeImage();
  // the montage written to a file by its extension; false, with nothing replaced, when it
  // could not be written
  bool saveAs(const std::string& filename);
  void command(int id, int sub);
  void doClick(TObject* sender);
  void doDrawLive(Tview* view);
  void doRefresh(Tview* view);
  void doEvent(Tview* view);
  void doResize();
  // one step of dragging the flagged edges of the export rectangle to a screen point
  void dragEdges(int x, int y);
};
