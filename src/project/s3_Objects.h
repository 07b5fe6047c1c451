// The simple kinds of feature layers: the line style of water, linear features, roads and
// tracks (Tlinear), the point symbols and captions of a points layer (TsymbolLayer), and the
// context woodland kind (Twoods), which hatches existing woods on the map and supplies the
// trees that the landscape places in them. A kind is a plain settings object: its layer
// creates it by type, passes it the options text item by item and calls it to draw.
#pragma once
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <memory>
#include <string>

class Tview;
class TgobArray;
class Tgob;
class Trgn;
class TfeatureLayer;

// line styles of Tlinear
constexpr int32_t line_solid = 0, line_dash = 1, line_dot = 2, line_dotdash = 3;
// symbols of TsymbolLayer
constexpr int32_t symbol_circle = 0, symbol_square = 1, symbol_triangle = 2, symbol_star = 3;

class Tlinear : public TqvObject {
public:
  Tlinear() { clear(); }
  const char* className() const override { return "Tlinear"; }
  const char* unitName() const override { return "s3_Objects"; }

  int32_t fType = 0;
  double widthmm = 0.3;
  double bufferwidthmm = 5.0;   // kept and stored only
  double dashF = 4.0, dotF = 1.0, gapF = 2.0;   // kept and stored only
  int32_t colour = 255;
  int32_t lineStyle = line_dash;

  void clear();
  // the defaults, then those of the layer type
  void setType(int32_t code);
  // one setting as text; "all" every setting as key=value pairs; "" for a key it lacks
  std::string getOption(const std::string& key) const;
  // the same with every key of "all" preceded by prefix and a point
  std::string getOption(const std::string& prefix, const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  // the objects in the view as polylines; roads and forest tracks on a black casing
  void draw(Tview& view, TgobArray& objects);
};

class TsymbolLayer : public TqvObject {
public:
  const char* className() const override { return "TsymbolLayer"; }
  const char* unitName() const override { return "s3_Objects"; }

  int32_t captionFld = -99;      // resolved at drawing: -10 caption, -4 id, a column, -99 none
  std::string captionFldname = "caption";
  int32_t colour = 255;
  double sizemm = 4.0;
  int32_t symbolType = symbol_circle;

  std::string getOption(const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  void draw(Tview& view, TgobArray& objects);
};

class Twoods : public TqvObject {
public:
  Twoods();
  ~Twoods() override;
  const char* className() const override { return "Twoods"; }
  const char* unitName() const override { return "s3_Objects"; }

  Tview* view = nullptr;          // of the last drawing; not owned
  double lastHt = 0, lastSpace = 0;
  int32_t lastSpecies = 0, lastProp = 0;
  int32_t lastIndex = -1;         // the polygon the cached tree belongs to
  TfeatureLayer* layer = nullptr; // not owned
  Tgob* fgob = nullptr;           // the selected polygon; not owned
  int32_t lastHit = -1;
  int32_t fspecies = 0;
  double fheight = 0, fspacing = 0;
  int32_t fprop = 0;
  Tbgr pendingC;
  std::unique_ptr<Trgn> rgn;
  std::string speciesFld = "species", heightFld = "height", spacingFld = "spacing", natureFld = "propogation";
  int32_t opacity = 40;
  TgobArray* g = nullptr;         // the objects of the last drawing; not owned

  std::string getOption(const std::string& key) const;
  void setOption(const std::string& key, const std::string& value);
  // the polygons hatched in their species colours, leaving out what woodland compartments cover
  void Draw(Tview& view, TgobArray& objects);
  void getTree(Tgob& polygon, int32_t& species, int32_t& propagation, double& spacing, double& height);
  void hit(Tgob& polygon);
  // the index of the polygon of the last drawing under a map point, selected; -1 for none
  int32_t hit(double x, double y);

private:
  bool inCompartment(int32_t x, int32_t y) const;
  void doPixel(Trgn* sender, bool outline);
};

// The settings of a raster layer: nothing in the map or the landscape draws raster layers,
// and the opacity is not among the layer's options, so that it only holds what a version-2
// project gave it.
class Traster : public TqvObject {
public:
  const char* className() const override { return "Traster"; }
  const char* unitName() const override { return "s3_Objects"; }

  int32_t opacity = 100;
};
