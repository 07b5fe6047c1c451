// The side panels of the Photo-montage page, each taking the page's photograph view in turn:
// the photograph panel (add, choose, delete, save), the view parameters panel (fitting the
// camera over a rendered terrain surface), the image mask panel (painting what stands in
// front of the trees) and the export panel (season, intensities, export rectangle, saving).
#pragma once
#include "controls/r_base_control.h"
#include "mapview/r_toolcodes.h"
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
class Trgn;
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

  // the menu's entries by id
  enum Item : int32_t {
    itemAdd = 1,              // "add photograph to project": a submenu of file types
    itemChoose = 2,           // "choose photo from project": a submenu of the photographs
    itemDelete = 3,           // "delete from project"
    itemSave = 4,             // "save as"
  };

  TviewPanel2* fvp = nullptr;
  Tmontage* mon = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  TNotifyEvent onChange;

  // the photograph view (property vp, written through setVp)
  TviewPanel2* vp() const { return fvp; }
  void setVp(TviewPanel2* view);
  // the view centred on the photograph with a tenth to spare on its tighter side
  void frame();
  // the commands of the menu after a choice
  bool addFile(const std::string& filename);
  void choose(int uid);
  void deleteSelected();
  void UpdateButtons();
  void doClick(TObject* sender);
  void doPopulate(TObject* item);
  void doDraw(Tview* view);
  // the view's mouse events while this panel drives it: the photograph is only shown here
  void doEvent(Tview*) {}
  void doResize();
  void paint(TCanvas& canvas) override;
};

class TbarrelPanel : public TQVcontrol {
public:
  TbarrelPanel(TWinControl* owner, Tmontage* mon, TfovControl* fovControl);
  ~TbarrelPanel() override;
  const char* className() const override { return "TbarrelPanel"; }

  // the menu's entries by id; fov to tilt are the values of the selected photograph
  enum Item : int32_t {
    itemClear = 1,            // "clear transformation"
    itemSaveTransform = 2,    // "save transformation as"
    itemLoadTransform = 3,    // "load saved transformation": a submenu of the saved ones
    itemFov = 4,              // "field of view"
    itemBearing = 5,          // "bearing"
    itemX = 6,                // "X ordinate of observer"
    itemY = 7,                // "Y ordinate of observer"
    itemHeight = 8,           // "height of observer above ground"
    itemOpacity = 9,          // "opacity of photo"
    itemTilt = 10,            // "tilt"
    itemHorizonTrees = 11,    // "horizon tree height"
    itemPanoramic = 12,       // "panoramic projection"
    itemFromMap = 13,         // "reset this viewpoint to current map viewpoint"
    itemToMap = 14,           // "set map viewpoint to this viewpoint"
  };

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
  std::unique_ptr<Trgn> rgn;   // rasterises the surface's triangles, calling doPixel2 once a pixel
  bool fsurfaceChanged = true;
  double ppd = 1;
  double lastox = -1, lastoy = -1;
  double horizonTreeHt = 15;
  int currentRow = 0;

  void setVp(TviewPanel2* view);
  void changeImage();
  bool surfaceChanged() const { return fsurfaceChanged; }
  // writer of surfaceChanged: marks the photograph changed in the store as well
  void doSurfaceChanged(bool value);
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

  // one pixel of the triangle being rasterised (the region's pending x and y): the ground
  // point its ray meets on the triangle's plane, unless a nearer triangle took the pixel
  void doPixel2(Trgn* sender);

private:
  void surfaceTriangle(int b, int c, int d);
  // the triangle being rasterised (its plane is the mesh's, loaded through its nodes): the
  // distance of its mesh row and its slope in tenths of a degree
  double rowDepth_ = 0;
  int16_t slope10_ = 0;
};

class TwoodPanel : public TQVcontrol {
public:
  TwoodPanel(TWinControl* owner, Tmontage* mon);
  ~TwoodPanel() override;
  const char* className() const override { return "TwoodPanel"; }

  // the menu's entries by id; clear to diameter act on the selected photograph's mask
  enum Item : int32_t {
    itemClearMask = 1,        // "clear mask"
    itemMaskOpacity = 2,      // "mask opacity"
    itemTool = 3,             // "tool": a submenu of pan, masking brush and eraser by tool code
    itemDiameter = 4,         // "mask tool diameter"
    itemPhotoIntensity = 6,   // "photograph intensity"
    itemImageOpacity = 8,     // "image opacity"
  };

  TviewPanel2* fvp = nullptr;
  Tmontage* mon = nullptr;
  TtreeMontage* tm = nullptr;              // set by the page
  bool first = true;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<TbitmapMono> brushbm;
  std::unique_ptr<Tview> maskView;
  TRect brushBox{};
  int lastCol = 0, lastRow = 0;   // the mask pixel the stroke reached
  int tool = toolBrush;
  int fdiameter = 20;
  int opacity = 40;
  int imageOpacity = 50;
  int treeOpacity = 50;

  // the photograph view (property vp, written through setVp) and the brush diameter (property
  // diameter, written through setDiameter)
  TviewPanel2* vp() const { return fvp; }
  int diameter() const { return fdiameter; }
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

  // the menu's entries by id
  enum Item : int32_t {
    itemSaveAs = 1,           // "save as": a submenu of file types
    itemSeason = 5,           // "season": a submenu of the seasons
    itemPhotoIntensity = 6,   // "photograph intensity"
    itemSaturation = 7,       // "tree colour saturation"
    itemWindColour = 8,       // "windfarm colour"
    itemGrey = 9,             // "show photo in black and white"
  };

  TviewPanel2* fvp = nullptr;
  int hit = 0;
  Tmontage* mon = nullptr;
  std::unique_ptr<Tsidemenu> menu;
  std::unique_ptr<Tview> maskView;
  TtreeMontage* tm = nullptr;              // set by the page
  TRect T{};
  bool first = true;

  TviewPanel2* vp() const { return fvp; }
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
