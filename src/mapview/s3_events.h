// The tool dispatcher of the map page and the tools it owns so far: every map event of the
// view goes first to the viewpoint arc, then to the tool of the current tool code; the
// current tool's overlay and the arc are drawn on the top layer; the edits of the tools reach
// the woodland as change records. Also the snapping shared by the tools: a delayed pointer
// snap, the snap markers and the lines of the feature layers to snap to.
#pragma once
#include "geometry/r_base_coords.h"
#include "mapview/r_viewPanel2.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <vector>

class Tview;
class TTimer;
class TWinControl;
class TgobArray;
class TgobChangeList;
class Thitrec;
class TliteDB;
class TbackUpDb;
class TarcFov;
class Ts3Events;

// ---------------------------------------------------------------- snapping

// a delayed pointer snap: 50 ms after creation the pointer is put on (x, y) when it still
// lies within range of it
class TsnapTo : public TqvObject {
public:
  TsnapTo(Tview* aview, double ax, double ay);
  ~TsnapTo() override;
  const char* className() const override { return "TsnapTo"; }
  const char* unitName() const override { return "s3_events"; }

  Tview* view = nullptr;
  std::unique_ptr<TTimer> timer;
  double x = 0, y = 0;
  TNotifyEvent onSnapped;
  void doTimer();
};

class TsnapLayer : public TqvObject {
public:
  const char* className() const override { return "TsnapLayer"; }
  TgobArray* g = nullptr;   // not owned
  bool active = true;
};

// the object lists of the feature layers, tried in their order
class TsnapLayers : public TqvObject {
public:
  TsnapLayers() = default;
  ~TsnapLayers() override { clear(); }
  const char* className() const override { return "TsnapLayers"; }
  const char* unitName() const override { return "s3_events"; }

  std::vector<std::unique_ptr<TsnapLayer>> a;
  double fx = 0, fy = 0, fu = 0;
  TsnapLayer* flay = nullptr;
  Thitrec* fhit = nullptr;   // owned by the hit layer's object list

  void clear();
  int add(TgobArray* g);
  TsnapLayer* getItem(int index) const;
  int count() const { return static_cast<int>(a.size()); }
  // the first layer whose lines or polygon edges pass within snap of (x, y)
  bool snap(double x, double y, double snap);
};

class TTidyLine;

// Fits rings onto nearby lines: of the live objects and of a list of other lines.
class TliveSnap : public TqvObject {
public:
  TliveSnap();
  ~TliveSnap() override;
  const char* className() const override { return "TliveSnap"; }
  const char* unitName() const override { return "s3_events"; }

  std::unique_ptr<TTidyLine> tidyLine;
  bool withTidy = false;
  std::unique_ptr<TgobArray> liveLines, allLines;

  // every vertex of the rings within snap of a line moves onto it (onto the line's vertex
  // when that lies within snap too); the rings are then cleaned of repeated and straight-
  // through vertices, and holes left with fewer than 4 points are dropped
  void snapToLines(TgobArray* liveG, double snap, TpolyXyValues& rings);

private:
  void clean(Txyvalues& ring, std::vector<int>& marks, double snap);
};

// module state: the map view the tools snap in
namespace snapping {
inline constexpr double defaultSnapPx = 3.5;
extern double snapPx;
extern Tview* fvw;
extern TWinControl* snapWindow;
extern std::unique_ptr<TsnapTo> delayedSnap;
// forgets the view, the window and any pending snap
void reset();
}  // namespace snapping

bool snapTo(double x, double y, const TNotifyEvent& onSnapped);
bool snapTo(double x, double y);
bool snapTo(double& newx, double& newy, double x, double y);
bool snapToNow(double x, double y);
bool canSnap(double x, double y);
bool addOk(Txyvalues& xy, double x, double y);
xyrec makeXy(double x, double y);
void cornerPing(double x, double y);
void linePing(double x, double y);
void ping(bool isCorner, double x, double y);
void ping(const Thitrec& hit);

// ---------------------------------------------------------------- polygon tool

class TpolyTool : public TqvObject {
public:
  TpolyTool();
  ~TpolyTool() override;
  const char* className() const override { return "TpolyTool"; }
  const char* unitName() const override { return "s3_events"; }

  bool closed = false;
  bool pencil = false;
  bool snapped = false;
  bool autosnap = false;
  bool guideHit = false;
  Txyvalues guideA, guideB;
  int32_t ftool = 6;
  Ts3Events* s3e = nullptr;
  TgobArray* fg = nullptr;
  Txyvalues xy;
  TNotifyEvent onNeedRefresh;
  bool withGuides = false;

  int32_t Tool() const { return ftool; }
  void setTool(int32_t code);
  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  void drawGuides(Tview& view);

private:
  void doMove(Tview& view);
  void doPress(Tview& view);
  void finish(Tview& view);
  // true when the point closed the ring
  bool addPoint(Tview& view, double x, double y, double gap);
  bool nearFirst(const Tview& view, double x, double y) const;
  void needRefresh();
  // the hits of the last move
  bool edgeHit = false, layerHit = false;
  Thitrec* edgeRec = nullptr;        // woodland hit of this move, owned by fg's hit list
  double edgeX = 0, edgeY = 0, edgeU = 0;
  double lastX = 0, lastY = 0, lastU = 0;
  int lastCount = 0;
  double guideX = 0, guideY = 0;     // the nearest point of the guide hit
};

// ---------------------------------------------------------------- viewpoint arc tool

class TarcTool : public TqvObject {
public:
  TarcTool();
  ~TarcTool() override;
  const char* className() const override { return "TarcTool"; }
  const char* unitName() const override { return "s3_events"; }

  Ts3Events* s3e = nullptr;
  int32_t lastHit = -1;
  std::unique_ptr<TarcFov> arc;
  bool dragging = false;
  TNotifyEvent onHit;
  TNotifyEvent onNeedRefresh;
  TNotifyEvent onViewChanged;
  int32_t hit = -1;
  double obx = 0, oby = 0, obz = 0;
  double bearing = 0, fov = 35;
  double mapX = 0, mapY = 0;

  void repaint(Tview& view);
  // true when the arc used the event
  bool process(Tview& view, int32_t eventType);

private:
  void apply(Tview& view);
};

// ---------------------------------------------------------------- the dispatcher

// Takes over the view's drawing and event callbacks; it goes before the view it was made on.
class Ts3Events : public TqvObject {
public:
  explicit Ts3Events(TviewPanel2* panel);
  ~Ts3Events() override;
  const char* className() const override { return "Ts3Events"; }
  const char* unitName() const override { return "s3_events"; }

  TliteDB* fdb = nullptr;
  Tview* view = nullptr;
  std::unique_ptr<TTimer> flashTimer;
  bool flashing = false;
  int32_t flashx = 0, flashy = 0;
  TgobArray* fg = nullptr;
  TviewPanel2* viewPanel = nullptr;
  int32_t Event = 0;
  double pendingX = 0, pendingY = 0, pendingZ = 0;
  std::unique_ptr<TgobChangeList> changeList;
  std::unique_ptr<TsnapLayers> snapLayers;
  TbackUpDb* backUp = nullptr;   // the woodland's journal; not owned
  std::unique_ptr<TarcTool> arcTool;
  std::unique_ptr<TpolyTool> polyTool;
  TNotifyEvent onNeedZ;
  TviewEvent onDraw, onDrawLive;
  TviewEvent onCoord, onPostRefresh, onChanged;
  TNotifyEvent onLiveChanged, onMakeBackUp, onNeedRefreshIDS;

  TgobArray* liveG() const { return fg; }
  TliteDB* db() const { return fdb; }
  void setDb(TliteDB* db) { fdb = db; }
  void setG(TgobArray* g);

  void doEvent(Tview* sender);
  void doDraw(Tview* sender);
  void doDrawLive(Tview* sender);
  void doRefresh(Tview* sender);
  void flash();
  void doTimer();
};
