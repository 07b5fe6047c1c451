// The kinds of feature layers that stand up in the landscape views: deer fences (posts, mesh,
// rabbit netting and bird-protection drops), power lines (lattice or tee pylons with sagging
// wires) and solar farms (rows of tilted panels laid out inside field polygons). Each draws
// into the renderer's colour bitmap against its depth buffer, asking its layer for ground
// heights and screen positions through the layer's callbacks; on the map the fences and
// power lines draw through their line style, the solar farms as panel rectangles.
#pragma once
#include "geometry/r_base_coords.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class Tlinear;
class Tbm24;
class Tdepth8;
class TfeatureLayer;
class TgobArray;
class Tgob;
class TplaneBasic;
class Trgn;

// ---------------------------------------------------------------------------------------------
// deer fences

struct postRec {
  double z = 0;          // ground height at the post, metres
  double distance = 0;   // horizontal distance from the viewpoint, metres
  double space = 0;      // ground distance to the next post; only with drops
  int32_t pixelHt = 0, pixelWid = 0;
  bool inView = false;
  int32_t xi = 0, yi = 0;   // the foot's pixel
};

class TdeerFence : public TqvObject {
public:
  TdeerFence();
  ~TdeerFence() override;
  const char* className() const override { return "TdeerFence"; }
  const char* unitName() const override { return "s3_Objects"; }

  TfeatureLayer* layer = nullptr;   // not owned
  std::unique_ptr<Tlinear> linear;  // the line on the map, type 9
  std::vector<postRec> posts;       // of the line being drawn
  Tbm24* bm = nullptr;              // the renderer's; not owned
  Tdepth8* depth = nullptr;         // the renderer's; not owned
  double height = 2.1;
  double spacing = 6.0;             // the widest gap between posts
  bool withdrops = false;
  bool withRabbit = true;

  std::string getOption(const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  // one fence line at dpp degrees per pixel
  void draw(const Txyvalues& points, double dpp);
  void doPixel(int32_t x, int32_t y, double distance, double percent);
  void drawPosts();
  void drawFence();

private:
  void dropLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d1, double d2);
  void lightenPanel(const postRec& p, const postRec& q, int32_t htp, int32_t htq, double nearer, double percent);
};

// ---------------------------------------------------------------------------------------------
// power lines

constexpr int32_t powerline_lattice = 0, powerline_tee = 1;

class TpylonRec {
public:
  Tpoints xy;                  // the model's screen points
  std::vector<xyzrec> xyz;     // the model's points in metres
  double direction = 0;        // bearing of the line at the pylon, degrees
  double distance = 0;
  double x = 0, y = 0, z = 0;  // the foot
  double sing = 0, cosg = 1;   // of direction + 90 degrees
  int32_t xi = 0, yi = 0;
  bool inview = false;
};

class TpowerLine : public TqvObject {
public:
  TpowerLine();
  ~TpowerLine() override;
  const char* className() const override { return "TpowerLine"; }
  const char* unitName() const override { return "s3_Objects"; }

  TfeatureLayer* layer = nullptr;   // not owned
  std::unique_ptr<Tlinear> linear;  // the line on the map, type 7
  std::vector<std::unique_ptr<TpylonRec>> p;
  double dpp = 0;
  int32_t fPylon = powerline_lattice;
  Tbgr colour;
  Tbm24* bm = nullptr;              // not owned
  double pylonHeight = 25.0;
  double sag = 75.0;                // span over mid-span dip
  double obx = 0, oby = 0;
  Tdepth8* depth = nullptr;         // not owned

  void clear() { p.clear(); }
  // the pylons of the line being drawn, by index (nullptr outside), their number, and a new
  // pylon appended to them
  TpylonRec* getItem(int index) const {
    return index >= 0 && index < getCount() ? p[static_cast<size_t>(index)].get() : nullptr;
  }
  int getCount() const { return static_cast<int>(p.size()); }
  TpylonRec& add() {
    p.push_back(std::make_unique<TpylonRec>());
    return *p.back();
  }
  std::string getOption(const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  // the pylons in p and the wires of every span with a pylon in view
  void draw(double dpp);
  void drawPylon(TpylonRec& pylon);
  void doWires(int a, int b);
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance);
  void setPixel(int32_t col, int32_t row, Tbgr c, double distance);

private:
  // a model point r metres from the foot on the bearing (degrees), h above it
  void place(TpylonRec& pylon, int index, double r, double bearing, double h);
  // a model point at the offset across the line, h above the foot
  void across(TpylonRec& pylon, int index, double offset, double h);
  void project(TpylonRec& pylon, int index);
  void midpoint(TpylonRec& pylon, int index, int a, int b);
  void line(TpylonRec& pylon, int a, int b) { DrawLine(pylon.xy[a].x, pylon.xy[a].y, pylon.xy[b].x, pylon.xy[b].y, pylon.distance); }
};

// ---------------------------------------------------------------------------------------------
// solar farms

class TsolarFarm : public TqvObject {
public:
  TsolarFarm();
  ~TsolarFarm() override;
  const char* className() const override { return "TsolarFarm"; }
  const char* unitName() const override { return "s3_Objects"; }

  // the most panels one strip and the most rows either side of a field's centre: a setting
  // typed far too small must not lay out millions of panels
  static constexpr int maxPanelsInStrip = 1000;
  static constexpr int maxRowSteps = 2000;
  // a vertical panel would stand infinitely high
  static constexpr double maxIncline = 89.0;

  Tgob* fgob = nullptr;             // the field being laid out; not owned
  Tbgr colour;                      // the colour of DrawLine; (90, 90, 90) from each panel on
  std::unique_ptr<Trgn> rgn;        // fills a panel's screen quadrilateral
  TgobArray* fpolys = nullptr;      // the fields last laid out; not owned
  TgobArray* fpanels = nullptr;     // every panel rectangle of the layer; not owned
  std::unique_ptr<TgobArray> fpanels2;
  double sing = 0, cosg = 1;
  double height = 0;                // rise of the high edge over the low one, metres
  Tdepth8* depth = nullptr;         // not owned
  Tbm24* bm = nullptr;              // not owned
  TfeatureLayer* layer = nullptr;   // not owned
  TNotifyEvent onNeedBearing;
  TRect screenBox{};
  double incline = 30;
  double minHeight = 1.5;
  double spacing = 15;              // between row centres
  double width = 5;                 // horizontal depth of a row
  double bearing = 180;             // facing bearing of the field being laid out, degrees
  double panelLength = 10;          // 0: one panel a piece of row
  std::string bearingCol;           // empty for the terrain's bearing
  TpolyXyValues results;            // the rectangles of the last field

  std::string getOption(const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  void generatePanels(TgobArray& polys, TgobArray& panels);
  void generatePanels(TgobArray& polys);
  // the last fields laid out again into the last panel list
  void refreshPanels();
  void setpoly(Tgob& polygon);
  double meanBearing(Tgob& polygon);
  static void shorten(Txyvalues& target, const Txyvalues& source);
  bool getPanel(const Txyvalues& rect, xyzrec& a, xyzrec& b, xyzrec& c, xyzrec& d);
  // the corners of rectangle index of the last field laid out (results)
  bool getPanel(int index, xyzrec& a, xyzrec& b, xyzrec& c, xyzrec& d);
  // list emptied, then the rectangles of the last field laid out as polygons
  void save(TgobArray& list);
  bool DrawSolarPanel(const xyzrec& a, const xyzrec& b, const xyzrec& c, const xyzrec& d, double ox, double oy);
  // a screen line from (x1, y1) to (x2, y2), both ends drawn, in colour, where it is nearer
  // than the depth buffer
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance);

private:
  std::unique_ptr<TplaneBasic> pm;
  // whether pm holds the panel's depth plane; else the nearest corner's distance stands
  bool planar = false;
  double nearest = 0;
  void layStrip(double left, double right, double top);
  // one pixel of a panel: its depth from the plane, in the panel colour
  void doPixel(Trgn* sender);
  void setPixel(int32_t x, int32_t y, const Tbgr& c, double distance);
};
