// The typed context feature layers of a project: one row per layer in table "feature layers"
// and the objects of each layer in a vector table "layer " + id. A layer passes the items of its
// options text that are not its own to its kind, which keeps those it knows; a layer without
// a kind (raster image, 3d surface) has no such items.
#pragma once
#include "services/r_base.h"
#include "terrain3d/r_windBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TgobArray;
class Tgob;
class TdraDb;
class TfeatureLayers;
class TQVini;
class Tview;
class Tbm24;
class Tlinear;
class TsymbolLayer;
class TnatForest;
class Twoods;
class Traster;
class TpowerLine;
class TdeerFence;
class TsolarFarm;
class Tdepth8;
class Tfov;
class Twoodland;

// type codes of feature layers
constexpr int featureWoods = 1, featureWater = 2, featureLinear = 3, featureRoads = 4, featurePoints = 5, featureWindFarm = 6,
              featurePowerLine = 7, featureSolarFarm = 8, featureDeerFence = 9, featureRaster = 10, featureSurface3d = 11,
              featureInventory = 12, featureTracks = 13;

// the display name of a type code; "unknown" for others
std::string featureName(int code);

class TfeatureLayer : public TqvObject {
public:
  TfeatureLayer();
  ~TfeatureLayer() override;
  const char* className() const override { return "TfeatureLayer"; }
  const char* unitName() const override { return "s3_project_layers"; }
  TfeatureLayer(const TfeatureLayer&) = delete;
  TfeatureLayer& operator=(const TfeatureLayer&) = delete;

  static constexpr int defaultDropOut = 10000000;

  TfeatureLayers* featureLayers = nullptr;   // the owning list
  int id = 0;
  double lastUpdate = 0;
  bool for3dview = false;
  int lineoption = 0;
  std::string title;
  // the source vector file as the user chose it, compared without regard to case: file names
  // on this system tell case apart, so a name turned to lower case could no longer be opened
  std::string fname;
  // the layer of a GeoPackage source that was read; empty for other files
  std::string sourceLayer;
  Tdepth8* depth = nullptr;   // not owned; the layer itself does not read it
  bool visible = true;
  int dropIn = 0;
  int dropOut = defaultDropOut;
  TNotifyEvent onNeedZ;
  TNotifyEvent onNeedScreenXY;
  double pendingX = 0, pendingY = 0, pendingZ = 0, pendingDistance = 0, pendingBearing = 0;
  int pendingXi = 0, pendingYi = 0;
  bool pendingInView = false;
  int colour = 0;
  double sizemm = 0;
  double ox = 0, oy = 0;
  // the kind that configures and draws the layer; only the one of its type is set
  std::unique_ptr<Tlinear> linear;
  std::unique_ptr<TsymbolLayer> symbol;
  std::unique_ptr<Twoods> woods;
  std::unique_ptr<Tturbine> turbine;
  std::unique_ptr<Traster> raster;
  std::unique_ptr<TpowerLine> powerline;
  std::unique_ptr<TdeerFence> deerfence;
  std::unique_ptr<TsolarFarm> solarFarm;
  // the forest inventory's hatch; the layer's list holds the user's overrides of its polygons
  std::unique_ptr<TnatForest> nfi;

  int featureType() const { return ftype; }
  // types once, on a new layer; the override lists of the inventory layers get their columns
  void setType(int code);
  TgobArray* g() const { return fg.get(); }
  void setG(std::unique_ptr<TgobArray> list);
  std::string getOptions() const;
  void setOptions(const std::string& text);
  bool isVisible(double scale) const { return visible && dropIn <= scale && scale < dropOut; }
  // the layer on a map view through its kind, when it is visible at the view's scale
  void Draw(Tview& view);
  // the layer's standing objects (turbines, pylons and wires, solar panels, fences) into a
  // perspective image against its depth buffer, at dpp degrees per pixel
  void Draw3d(Tbm24& bm, Tdepth8& depth, double dpp);

private:
  // the solar farm's panels, laid out from the fields when it has none: opaque, or for the
  // draped map of the 3D views their middle parts as a tint
  void drawSolarFarm(Tview& view);
  void drawPowerLine3d(Tbm24& bm, Tdepth8& depth, double dpp);
  // the wind farm's lines, then its turbines: grey aprons with black towers
  void drawWindfarm(Tview& view);
  int ftype = 0;
  std::unique_ptr<TgobArray> fg;
};

class TfeatureLayers : public TqvObject {
public:
  TfeatureLayers();
  // unless abandon is set, writes the list to its database first
  ~TfeatureLayers() override;
  const char* className() const override { return "TfeatureLayers"; }
  const char* unitName() const override { return "s3_project_layers"; }
  TfeatureLayers(const TfeatureLayers&) = delete;
  TfeatureLayers& operator=(const TfeatureLayers&) = delete;

  static constexpr const char* tableName = "feature layers";
  static std::string layerTable(int id) { return "layer " + std::to_string(id); }

  TliteDB* db = nullptr;   // not owned
  int maxid = 0;
  bool changed = false;
  // marks the layers changed: sets changed, which the map's drawing clears, and bumps the
  // generation, which what is drawn from the layers elsewhere (the landscape's draped map)
  // keeps and compares
  void markChanged() {
    changed = true;
    ++generation_;
  }
  uint64_t generation() const { return generation_; }
  // called after layers joined the list, left it or changed places (a load or an import
  // once, at its end), so that whoever shows the layers lets go of those that left
  TNotifyEvent onchange;
  Twoodland* woodland = nullptr;   // the project's woodland, set by the project; not owned
  bool abandon = false;
  double ox = 0, oy = 0;
  bool wantIds = false;
  bool for3dView = false;
  uint64_t generation_ = 0;   // see generation()

  // the terrain-height, screen-position and slope-bearing callbacks, handed on to the layers
  // (and to the wind-farm turbines and solar farms) as they are set
  TNotifyEvent onNeedZ() const { return fOnNeedZ; }
  TNotifyEvent onNeedScreenXY() const { return fOnNeedScreenXY; }
  TNotifyEvent onNeedBearing() const { return fonNeedbearing; }
  void setNeedZ(TNotifyEvent value);
  void setNeedXY(TNotifyEvent value);
  void setNeedBearing(TNotifyEvent value);
  // the wind direction of the wind farms, degrees; setting it turns every wind-farm layer's
  // turbines
  double windDirection() const { return fwindDirection; }
  void setWind(double value);
  // whether a wind-farm layer is visible at the scale; windDirection becomes that of the
  // last one in the list
  bool hasWindfarm(double scale);
  // empties g and fills it with the turbines of every wind-farm layer, switched on or not:
  // points with a random uid 0..119 and the texts "height" and "apron"; their lines as well
  // unless pointsOnly
  void getWindfarm(TgobArray& g, bool pointsOnly);
  // empties g and adds a point for each turbine of every switched-on wind-farm layer, its z
  // the layer's turbine height
  void getWindfarmHeights(TgobArray& g);

  void load(TliteDB& database);
  // Writes every layer in one transaction: a failure leaves the stored list as it was.
  // False, with lastError set, when it failed.
  bool save();
  // An edit of one object of a layer (an attribute set, the object moved) reaches the
  // database at once: its row is written in place, in one transaction. A layer that has no
  // table yet is written whole with the list (save). False, with lastError, when it failed.
  bool commitObject(TfeatureLayer& layer, Tgob& g);
  // The layer's objects written into its table at once, in one transaction (an object added
  // or removed); a layer not yet in the database goes with the whole list (save).
  bool commitLayer(TfeatureLayer& layer);
  std::string lastError;

  int getCount() const { return static_cast<int>(a.size()); }
  int count() const { return getCount(); }
  TfeatureLayer* getitem(int index) const;
  int add();
  TfeatureLayer* addAtTop();
  // the layer of that source file (the last one), else a new layer read from the file; -1
  // when the file cannot be read
  int add(int type, const std::string& filename);
  // Replaces the layers by those of a version-2 project file: type, title, source file, the
  // settings of the kinds that exist, visibility and objects, then the inventory and tracks
  // layers.
  void importFromVersion2(TQVini& ini);

  // ---- identity maps: every pixel of a compartment or context-woods polygon carries that
  // object's identity as its colour (compartment index below 1,000,000; 2,000,000 +
  // i * 1,000,000 + k for object k of the woods layer at index i); white is no object, and
  // the wind farms clear the identities under them
  std::unique_ptr<Tview> idView;
  std::unique_ptr<Tbm24> idBm;
  std::unique_ptr<Tbm24> idbm2;
  int NFIcount() const { return fNfiCnt; }
  void RefreshIDmap(const Tview& view);
  void RefreshWoodlandIDmap();
  void doRefreshWoodlandIDmap(TObject*) { RefreshWoodlandIDmap(); }
  int getId(double x, double y) const;
  int getIdI(int xi, int yi) const;
  bool inWoods(double x, double y) const;
  // the layers from the last to the first, so that the first ends on top; points and wind
  // farms are left to the live drawing
  void Draw(Tview& view);
  // the points layers, from the last to the first; none on a base map for the 3D views
  void DrawPoints(Tview& view);
  // the wind-farm layers visible at the view's scale, from the last to the first
  void DrawWindfarms(Tview& view);
  // the power lines, solar farms and deer fences (and with withWindFarms the wind farms)
  // into a perspective image, from the last layer to the first, seen from ox, oy
  void Draw3d(Tbm24& bm, Tdepth8& depth, double dpp, bool withWindFarms);
  // the tree-free objects of the switched-on layers into a landscape view's no-tree mask:
  // water, road, power-line and track lines 8 m wide, turbine aprons and wind-farm lines
  void doWhiteSpace(Tfov& wedge);
  // the identities of the switched-on context-woods layers (and of the forest inventory, once
  // it is bound) into a landscape view's ground wedge
  void addWoodlandIDs(Tfov& wedge);
  // the inventory polygons in a landscape view's field of view, for addWoodlandIDs: the list
  // and whether polygon k is shown; unset while there is no inventory
  std::function<TgobArray*()> inventoryInView;
  std::function<bool(Tgob&)> inventoryShows;
  // paints the objects on which no tree stands white into the view's bitmap: water, road and
  // power lines, wind-farm turbines (their aprons) and lines
  void DrawWhitespace(Tview& view);
  int indexOf(const TfeatureLayer* layer) const;
  int IndexOfType(int type) const;
  void Delete(int index);
  void exchange(int i, int j);
  void clear();

private:
  bool readSource(TfeatureLayer& layer, const std::string& file, const std::string& table);
  std::vector<std::unique_ptr<TfeatureLayer>> a;
  std::unique_ptr<TdraDb> draDb;
  int fNfiCnt = 0;
  TNotifyEvent fOnNeedZ, fOnNeedScreenXY, fonNeedbearing;
  Tdepth8* fdepth = nullptr;   // a depth buffer; the list itself makes no use of it
  double fwindDirection = 0;
  // hands the list's callbacks and observer to a layer before it draws
  void prepare(TfeatureLayer& layer);
  // loads and imports in progress: their clears and adds are told once, when the last ends
  int quiet_ = 0;
  struct Quiet;
  void membersChanged();
};

// Reads a drawing file, a shapefile or a GeoPackage layer (the one named, else the file's
// first) into a list, the name found without regard to case. False when the file cannot be read.
bool GetVectorFile(TgobArray& list, const std::string& filename);
bool GetVectorFile(TgobArray& list, const std::string& filename, const std::string& layer);
