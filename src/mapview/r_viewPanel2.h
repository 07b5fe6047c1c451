// The map view control: a world-to-screen view and three 24-bit layers of the control's size
// (base, live and top), each rebuilt only from the one below it. Mouse, wheel, key and size
// messages become one event callback with a numbered event type; wheel zooming is previewed
// at once by stretching the shown image and committed 300 ms after the last notch, the scale
// snapped to a list of neat scales. The control draws nothing of the map itself.
#pragma once
#include "controls/r_base_control.h"
#include "geometry/r_base_coords.h"
#include "mapview/r_toolcodes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tview;
class Tbm24;
class TTimer;

// A map event by the type TviewPanel2 keeps in `eventType` while it calls onEvent; the map
// tools' `process` and the panels' view handlers switch on it.
enum TviewEventType : int32_t {
  mvMove = 1,        // pointer moved
  mvLeftDown = 2,    // left button down
  mvLeftUp = 3,      // left button up, or a left drag ended otherwise (leaving, a wheel notch)
  mvOtherDown = 4,   // other button down (right or middle)
  mvOtherUp = 5,     // other button up
  mvLeave = 6,       // pointer left the control
  mvEnter = 7,       // pointer entered the control
  mvZoomed = 8,      // wheel zoom committed
  mvKeyUp = 9,       // key up: the view's key holds the key code
  mvKeyDown = 10,    // key down
  mvResized = 11,    // control resized
};

using TviewEvent = std::function<void(Tview* sender)>;

// The ascending list of neat scale denominators, from 0.00125 to 100,000,000.
class TneatScale : public TqvObject {
public:
  TneatScale();
  const char* className() const override { return "TneatScale"; }
  const char* unitName() const override { return "r_viewPanel2"; }

  std::vector<double> fscales;
  int32_t fcount = 0;
  int32_t fres = 1;

  double item(int index) const { return getItem(index); }
  int32_t coarseness() const { return fres; }
  int32_t count() const { return fcount; }
  // 0: five steps a decade, 1: nine, 2: fourteen
  void setres(int32_t value);
  // the entry at the index clamped into the list
  double getItem(int index) const;
  double neatScale(double scale) const { return neatScale(scale, 0); }
  // roundUp 0: the first entry not below the scale; -1 the one before; 1 the one after
  double neatScale(double scale, int roundUp) const;
};

class TviewPanel2 : public TQVcontrol {
public:
  explicit TviewPanel2(TWinControl* owner);
  ~TviewPanel2() override;
  const char* className() const override { return "TviewPanel2"; }

  // The pending zoom's commit. The timer lives as long as the control and is stopped rather
  // than freed, since it cannot be freed from inside its own handler; wheelPending says
  // whether a zoom waits for its commit.
  std::unique_ptr<TTimer> wheelTimer;
  bool wheelPending = false;
  double wheelx = 0, wheely = 0;
  double wheelf = 1.0;
  double dx = 0, dy = 0;
  int32_t wx = 0, wy = 0;
  int32_t oldTool = 1;
  std::unique_ptr<Tbm24> bmT, bmL, bmB;
  std::unique_ptr<Tview> vw;
  std::unique_ptr<TneatScale> ns;
  int32_t ftool = 1;
  bool fMouseInView = false, fmoved = false, redrawing = false;
  // a new size came while drawing: taken, and drawn at, when the drawing ends
  bool resizeAgain = false;
  // the layers and the view take the panel's size
  void takeSize();
  std::string fstatus;
  bool supressRedraw = false;
  TviewEvent onDraw, onDrawLive, onRefresh, onEvent, onCoord;
  bool dragging = false;
  bool leftPressed_ = false;   // the left press of the drag or click under way reached the map
  bool zoomSnap = true;
  int32_t pendingCursor = 0;
  int32_t baseDragx = 0, baseDragy = 0;
  int32_t eventType = 0;

  // ---- properties
  const std::string& statusStr() const { return fstatus; }
  Tview& view() { return *vw; }
  Tbm24& topBm() { return *bmT; }
  Tbm24& liveBm() { return *bmL; }
  Tbm24& baseBm() { return *bmB; }
  int32_t tool() const { return ftool; }
  bool reallyMoved() const { return fmoved; }
  bool mouseInView() const { return fMouseInView; }
  TneatScale& neatScale() { return *ns; }

  // ---- the layer pipeline
  void redraw();
  void redrawLive() { redrawLive(baseDragx, baseDragy); }
  void redrawLive(int32_t dragx, int32_t dragy);
  void refresh();
  void refresh(int32_t dragx, int32_t dragy);
  void clear();
  void doRedraw(TObject*) { redraw(); }
  void doRedrawLive(TObject*) { redrawLive(); }
  void doRefresh(TObject*) { refresh(); }

  void setTool(int32_t code);
  // the pointer to a pixel of the control, or to a world point; the system pointer follows
  // where the window system lets a program move it
  void setPos(TPoint p);
  void setXY(const xyrec& xy);
  void setStatus(const std::string& text);
  // what the main window's key handlers record while the map shows, without an event
  void doKeyUp(TObject* sender, uint16_t key, uint32_t shift);
  void doKeyDown(TObject* sender, uint16_t key, uint32_t shift);

  void paint(TCanvas& canvas) override;

  // the handlers bound at creation, public so that owners and tests can reach them
  void doResize();
  void doMouseDown(TMouseButton button, uint32_t keys, int x, int y);
  void doMouseMove(uint32_t keys, int x, int y);
  void doMouseUp(TMouseButton button, uint32_t keys, int x, int y);
  void doControlEvent();
  void doWheel();
  void doWheelTimer();
  // dst = src shifted by (dragx, dragy), the uncovered strips filled with the no-data
  // pattern; the pan tool shows its drag with it
  void copyShifted(Tbm24& src, Tbm24& dst, int32_t dragx, int32_t dragy);

private:
  void fire(int32_t type);
  void pointAt(Tbm24& bm);
  void paintPreview(TCanvas& canvas);
};
