// The live layer manager of the map tools: a live drawing layer over a cached base layer,
// redrawn whole or only in a damaged rectangle, its objects drawn in priority order through
// handlers with a caption box each; it owns the raw-bitmap line drawer the tape and cutter
// overlays are drawn with, a set-operation engine, the range-ring markers and group labels,
// and offers a selection frame with move and rotate handles.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <vector>

class TCanvas;
class Tbm24;
class TmetaClip2;

class Tview;
class Tgob;
class TgobArray;
class TbufLine2;
class TpolyAdd2;
class Tmarkers;
class TgroupLabels;

struct captionBoxRec {
  int32_t inx = 0, iny = 0;
  int32_t linelabelmode = 0;
  double fontHt = 0;
  TRect box, bounds;
  Tgob* gob = nullptr;
  TPoint pt[5];
  bool circle = false, active = false, empty = false;
};

class TliveMan2 : public TqvObject {
public:
  TliveMan2();
  ~TliveMan2() override;
  const char* className() const override { return "TliveMan2"; }
  const char* unitName() const override { return "r_LiveMan2"; }

  Tview* view = nullptr;   // not owned
  // the base layer and the live layer (base plus live objects), given by the owner
  Tbm24* basebm = nullptr;
  Tbm24* livebm = nullptr;
  // scratch for partial redraws, and the identity bitmap, both sized like basebm
  std::unique_ptr<Tbm24> tempbm, idbm;
  TgobArray* liveG = nullptr;     // the live objects, given by the owner
  Tgob* excludeGob = nullptr;     // left out by the redraws without an exclusion
  Tgob* pendingGob = nullptr;
  captionBoxRec pendingBox;
  double pendingx1 = 0, pendingy1 = 0, pendingx2 = 0, pendingy2 = 0;
  std::vector<Tgob*> tempg;   // a scratch list of objects not owned; the manager leaves it empty
  // objects whose captions widen the next partial redraw
  std::vector<Tgob*> edgeG;
  bool used = false;
  TRect priorRect, lastViewBox;
  TgobArray* selG = nullptr;      // not owned
  TRect selBox, rotateBox, dragBox;
  double selXc = 0, selYc = 0;
  int32_t selXci = 0, selYci = 0;
  double startAngle = 0;
  TiList obTypes;
  TpolyPoints a;
  TpolyIlist polys;
  // (nullptr, nullptr) once before a redraw's objects; (gob, nullptr) asks the object's drawing
  // priority, left in its transitory index; (gob, view) draws it, with pendingGob and pendingBox
  std::function<void(Tgob* gob, Tview* view)> onDrawLiveGob;
  std::function<void(Tview* view)> onDrawLiveCaption, onDrawBasemap;
  // the object's world extent into pendingx1 .. pendingy2
  std::function<void(Tgob* gob)> onGobExtent;
  TmetaClip2* metaclip = nullptr;   // not made by the manager
  std::unique_ptr<TbufLine2> bufLine;
  std::unique_ptr<TpolyAdd2> polyAdd;
  std::unique_ptr<Tmarkers> markers;
  std::unique_ptr<TgroupLabels> groupLabels;
  std::vector<Tgob*> vis;                  // grows by 1,000 together with captionBoxes
  std::vector<captionBoxRec> captionBoxes;
  int32_t viscnt = 0;
  bool withCaptions = true, withGrouplabels = false, withBlueDots = false, useLivebm = false;

  void clearVis();
  int addToVis(Tgob* gob);
  int findOrAddToVis(Tgob* gob);
  void removeFromVis(Tgob* gob);
  bool findCaption(Tgob* gob, captionBoxRec& cbr) const;
  // the corners of the caption box turned by the object's label rotation about the anchor
  static void updateCaptionBox(captionBoxRec& cb);

  void checksize();
  void clearRedrawRect();
  void repaintFinished();
  void addToRedrawrect(Tgob*) {}
  void addToRedrawrect(double, double) {}
  void addToRedrawrect(const TRect&) {}
  // the base layer redrawn whole (box nullptr) or in one rectangle
  void RedrawBaseMap(const TRect* box);
  void RedrawLive() { RedrawLive(nullptr); }
  void RedrawLive(const TRect* box);
  void RedrawLive(const TRect* box, Tgob* exclude);
  void RedrawLive(const TRect* box, TgobArray* exclude);
  // the live layer within a world box
  void RedrawLive(double x1, double y1, double x2, double y2);
  // the extent of the objects widened by 10 pixels, redrawn without them
  void RedrawLiveWithout(Tgob* exclude);
  void RedrawLiveWithout(TgobArray* exclude);
  void DrawToCanvas(TCanvas& canvas);
  void DrawAllToCanvas(TCanvas& canvas);
  // the identity under a pixel: red + 256 green + 65,536 blue of tempbm; -1 outside it
  int32_t getId(int32_t x, int32_t y);
  void HighlightObject(Tview& v, Tgob& gob, TColor colour, bool withFill);
  void HighlightObjects(Tview& v, TgobArray& g, TColor colour);
  void HighlightStart(TCanvas& canvas, Tview& v, Tgob& gob);
  // the selection frame of the list with its drag and rotate handles
  void HighlightBox(Tview& v, TgobArray& g);
  void showDragged(TCanvas& canvas, int32_t dx, int32_t dy);
  void showRotated(Tview& v, double x, double y);
  void applyRotation(Tview& v, double x, double y);

private:
  void redrawLive(const TRect* box, const std::vector<Tgob*>& exclude, bool withoutBox);
  void redrawWithout(const std::vector<Tgob*>& exclude);
  void narrowView(const TRect& r);
  double rotationTo(double x, double y) const;
  bool hasLive() const;
};
