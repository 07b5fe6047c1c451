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
class ThitList;
class TpolyIntersect;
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

// ---------------------------------------------------------------- edit-shape tool

class Tgob;
class TpolyAdd2;
class TbufferLite;
class TliveMan2;
class TstepLine;

// the selected-polygon mode of the edit-shape tool
class TeditMode : public TqvObject {
public:
  TeditMode();
  ~TeditMode() override;
  const char* className() const override { return "TeditMode"; }
  const char* unitName() const override { return "s3_events"; }

  Ts3Events* s3e = nullptr;
  int32_t loop = -1;
  int32_t vertex = 0;
  int32_t polyid = -1;
  int32_t selectedId = -1;
  uint32_t timeCount = 0;
  double u = 0;
  bool dragging = false;
  bool draggingPoly = false;
  TgobArray* fg = nullptr;
  Tgob* fgob = nullptr;
  Tgob* pendingGob = nullptr;
  TNotifyEvent onNeedRefresh;
  TNotifyEvent onPolyChanging;

  // the selection: the previous one returns to state 0, the new one is hidden from the
  // live layer (state 128) and drawn by this mode; null ends the selection
  void setGob(Tgob* value);
  // Every object of fg was made anew (a change that could not be stored was taken back by
  // reading the list again): the objects this mode held are gone and are not touched. The
  // selected polygon is taken again by its uid, the selection ends when the list no longer has it.
  void listRemade();
  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  void doSnapped(TObject* sender);

private:
  void needRefresh();
  void press(Tview& view);
  void release(Tview& view);
  void keyUp(Tview& view);
  double pointX = 0, pointY = 0;   // the nearest outline point of the last move
  uint32_t selectedUid = 0;        // the uid of fgob, to find it again in a list made anew
};

class TeditTool : public TqvObject {
public:
  TeditTool();
  ~TeditTool() override;
  const char* className() const override { return "TeditTool"; }
  const char* unitName() const override { return "s3_events"; }

  std::unique_ptr<TeditMode> em;
  Ts3Events* s3e = nullptr;
  TgobArray* fg = nullptr;
  bool dragging = false;
  bool hitsShowing = false;
  Txyzvalues nearby;
  TNotifyEvent onNeedRefresh;
  int32_t polyid = -1;

  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  void findNearBy(Tview& view);

private:
  void needRefresh();
  void press(Tview& view);
  void release(Tview& view);
  void deleteVertices();
};

// ---------------------------------------------------------------- cutter tool

class TcursorDraw;

struct cutRec {
  int32_t index = 0, loop = 0;
  double u = 0, lineU = 0, x = 0, y = 0;
};

class TcutterTool : public TqvObject {
public:
  TcutterTool();
  ~TcutterTool() override;
  const char* className() const override { return "TcutterTool"; }
  const char* unitName() const override { return "s3_events"; }

  Ts3Events* s3e = nullptr;
  std::unique_ptr<TcursorDraw> cursorDraw;   // the buffer's width at the pointer
  std::vector<cutRec> cuts;
  bool closed = false;
  TgobArray* fg = nullptr;
  std::unique_ptr<TbufferLite> bufferLite;
  std::unique_ptr<TpolyAdd2> polyAdd;
  Txyvalues xy;
  Txyvalues selfCuts;
  int32_t hit1 = -1;
  std::unique_ptr<TpolyIntersect> pi;   // the line's crossings with itself and with the polygons
  std::unique_ptr<ThitList> startHit, endHit;
  bool retainIslands = true;
  double bufferwidth = 0;    // full width, map metres
  int32_t bufferMode = 0;    // 0 keep, 1 remove, 2 remove and merge the parts inside the band
  TNotifyEvent onNeedRefresh;

  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  void findIntersections(Tview& view);
  void doCut(Tview& view);
  // the options in the settings
  void readSettings();
  void writeSettings();

private:
  void needRefresh();
  void clearLine();
};

// ---------------------------------------------------------------- join and snap tools

class TjoinTool : public TqvObject {
public:
  TjoinTool();
  ~TjoinTool() override;
  const char* className() const override { return "TjoinTool"; }
  const char* unitName() const override { return "s3_events"; }

  Ts3Events* s3e = nullptr;
  TgobArray* fg = nullptr;
  int32_t hit = -1, hit2 = -1;
  std::unique_ptr<TpolyAdd2> polyAdd;
  bool dragging = false;
  int32_t tool = 56;   // 55 snap polygons, 56 join polygons
  TNotifyEvent onNeedRefresh;
  // the copy of a taken before a pre-snap, the undo record's before-copy of a join
  std::unique_ptr<TgobArray> before;

  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  // a the polygon where the drag started, b where it ended; true when something changed
  bool doJoin(Tview& view, int32_t a, int32_t b);

private:
  void needRefresh();
};

// ---------------------------------------------------------------- pan, select, tape

class TpanTool : public TqvObject {
public:
  const char* className() const override { return "TpanTool"; }
  const char* unitName() const override { return "s3_events"; }
  Ts3Events* s3e = nullptr;
  int32_t dragx = 0, dragy = 0;
  TNotifyEvent onNeedRefresh;
  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
};

class TselectTool : public TqvObject {
public:
  const char* className() const override { return "TselectTool"; }
  const char* unitName() const override { return "s3_events"; }
  Ts3Events* s3e = nullptr;
  int32_t fselected = -1;
  TNotifyEvent onNeedRefresh;
  TNotifyEvent onSelect;
  int32_t selected() const { return fselected; }
  void setSel(int32_t value);
  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
};

class TtapeTool : public TqvObject {
public:
  TtapeTool();
  ~TtapeTool() override;
  const char* className() const override { return "TtapeTool"; }
  const char* unitName() const override { return "s3_events"; }
  bool closed = false;
  Ts3Events* s3e = nullptr;
  TliveMan2* liveman = nullptr;          // the dispatcher's; its raw-bitmap drawer draws the band and labels
  std::unique_ptr<TstepLine> stepLine;   // walks the tape's pixel line
  Txyvalues xy;
  Tpoints a;
  TNotifyEvent onNeedRefresh;
  // what the last closed loop measured, in hectares (shown by displayArea)
  double lastArea = -1;
  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  void displayArea(double area);
  // the length of the placed points, metres
  double length() const;

private:
  void needRefresh();
};

// ---------------------------------------------------------------- brush tools

class TbitmapMono;
class TrgnMake;
class Tbm24;

// the brush cursor: the stamp of a shape and size blended at the pointer
class TcursorDraw : public TqvObject {
public:
  TcursorDraw();
  ~TcursorDraw() override;
  const char* className() const override { return "TcursorDraw"; }
  const char* unitName() const override { return "s3_events"; }
  std::unique_ptr<TbitmapMono> mbm;
  int32_t w = 0;
  int32_t shape = -1, size = 0;
  void Draw(Tbm24& bitmap, int32_t x, int32_t y, int32_t asize, int32_t ashape);
  void DrawCursor(TbitmapMono& bitmap, int32_t x, int32_t y);
};

// A brush's shape: the stamp drawn for the stroke and for the cursor. Kept in the settings.
enum TbrushShape : int32_t {
  brushCircle = 0,         // "circular brush"
  brushTriangleUp = 1,     // "upward triangle"
  brushTriangleDown = 2,   // "downward triangle"
  brushSquare = 3,         // "square brush"
};

// How a brush stroke is clipped. Kept in the settings.
enum TbrushClip : int32_t {
  brushClipNone = 0,       // "no clip"
  brushClipOne = 1,        // "clip inside one polygon": the polygon under the start of the stroke
  brushClipAll = 2,        // "clip inside all polygons"
  brushClipOutside = 3,    // "clip to outside of the polygons": outside every polygon
  brushClipOverlay = 4,    // offered by none: inside the polygon under the start, or outside every polygon
};

// the stamp of a brush of the shape and size in pixels, in white, centred on (x, y)
void stampBrush(TbitmapMono& mono, int32_t x, int32_t y, int32_t size, int32_t shape);

class TbrushTool : public TqvObject {
public:
  TbrushTool();
  ~TbrushTool() override;
  const char* className() const override { return "TbrushTool"; }
  const char* unitName() const override { return "s3_events"; }

  Ts3Events* s3e = nullptr;
  std::unique_ptr<TliveSnap> liveSnap;
  std::unique_ptr<TpolyAdd2> polyAdd;
  std::unique_ptr<TcursorDraw> cursorDraw;
  std::unique_ptr<TrgnMake> rm;
  Txyvalues xy;
  Tpoints a;
  TRect used;
  int32_t ftool = 0;   // toolBrush add, toolEraser erase, toolModify modify
  std::unique_ptr<TbitmapMono> mono, mono2;
  bool dragging = false;
  TNotifyEvent onNeedRefresh;
  int32_t size = 30;
  int32_t shape = brushCircle;
  bool ignoreIslands = false;
  int32_t clipType = brushClipNone;
  int32_t clipIndex = -1;
  TgobArray* clippingPolygons = nullptr;

  // stores the options of the brush in use (only those that changed) and loads those of
  // the brush of the code
  void setTool(int32_t code);
  void process(Tview& view, int32_t eventType);
  void repaint(Tview& view);
  void redrawLive(Tview& view);
  void Finish(Tview& view);
  void DrawLink(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // the clip mode in force for the brush in use
  int32_t modeInForce() const;

private:
  void needRefresh();
  void doAdd(Tview& view, TpolyXyValues& rings);
  void doErase(Tview& view, TpolyXyValues& rings);
  void doModify(Tview& view, TpolyXyValues& rings);
  void recordChanges();
  std::string brushName() const;
  // the options as last read or written, so that unchanged ones are not written again
  int32_t storedSize = -1, storedShape = -1, storedClip = -1;
  int storedIslands = -1;
  TiList deletions;   // collected over a stroke, recorded last
  // copies of the before-copies that the records of a stroke point to
  std::unique_ptr<TgobArray> keptCopies;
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
  std::unique_ptr<TtapeTool> tapeTool;
  int32_t Event = 0;
  double pendingX = 0, pendingY = 0, pendingZ = 0;
  std::unique_ptr<TgobChangeList> changeList;
  std::unique_ptr<TsnapLayers> snapLayers;
  TbackUpDb* backUp = nullptr;   // the woodland's journal; not owned
  std::unique_ptr<TarcTool> arcTool;
  std::unique_ptr<TpanTool> panTool;
  std::unique_ptr<TselectTool> selectTool;
  std::unique_ptr<TjoinTool> joinTool;
  std::unique_ptr<TcutterTool> cutterTool;
  std::unique_ptr<TbrushTool> brushTool;
  std::unique_ptr<TpolyTool> polyTool;
  std::unique_ptr<TeditTool> editTool;
  std::unique_ptr<TliveMan2> liveman;   // its raw-bitmap drawer draws the tape and cutter overlays
  int32_t lastTool = 0;   // the tool code of the last event, to notice a change of tool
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
  // a tool other than edit shape became current: its selection ends, so that no polygon
  // stays hidden from the live layer
  void toolChanged(int32_t code);
  // the shape editor's selected polygon let go: an undo or redo may take it out of the list
  void dropSelection();
  // the woodland made every object of its list anew: the shape editor takes its selected
  // polygon again from the list (see TeditMode::listRemade)
  void listRemade();
};
