// The project's base map: layer type codes and names, the register of default data sources
// and copyright lines (`commonData`), one layer's settings with their params text
// (`TbaseMapRec`, `TbaseMapSet`), the ordered list stored in the project table "basemap"
// (`TbaseMap4`), and the drawer that paints each layer into a view (`TbaseMapDraw`).
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStringList;
class TliteDB;
class TQVini;
class Tview;
class Tbm24;
class TbitmapMono;
class TlatLong2;
class TosWmtsDB;
class TwebTilesDb;
class Twms2;
class TwicDir;
class Twic;
class TterLiteDraw;
namespace r_VecDraw4 {
class TstyleOpt;
class TvecDraw4;
}

// the colour that marks the pixels a layer left undrawn
constexpr TColor baseMapKeyColour = 16711422;

// The types of base-map layer, by the number the project's "basemap" table stores; the words
// are the names `BaseTypeName` shows. Codes below 1000 name a kind of source; 1000, 2000 and
// 3000 start a family to which a file-type code is added (one file, a folder, a mask).
enum TbaseKind : int32_t {
  basePlainColour = 0,        // "plain colour"
  baseWater = 1,              // "rivers, lakes, and sea": the water database
  baseTileFolder = 2,         // "directory of bitmap tiles"
  baseWms = 4,                // "Web Map Service"
  baseXyzTiles = 5,           // "Web Map Tile Service": XYZ tile templates
  baseTerrain = 6,            // "Terrain (altitude)"
  baseForestInventory = 8,    // "National Forest Inventory"
  baseForestTracks = 9,       // "National forest tracks"
  baseOpenMap = 51,           // "Ordnance Survey Open Map": the mapping agency's tiles
  baseOsm = 52,               // "Open Street Map"
  baseOsmNoLabels = 53,       // "Open Street Map (no labels)"
  baseAerial = 54,            // "Aerial photography"
  baseGuideMap = 99,          // "Navigation guide map"
  baseFile = 1000,            // "File", then a file type added
  baseFolder = 2000,          // "Directory of files", then a file type added
  baseMask = 3000,            // "Mask", then a file type added
  baseKindEnd = 4000,         // the end of the families: no code from here on names a layer type
};

std::string BaseTypeName(int code);
int baseTypeCode(const std::string& name, int& fileType);

// The register of data sources: the named locations and copyright lines of `recent2`, keyed
// by each type's name.
class TcommonData : public TObject {
public:
  TcommonData();
  const char* className() const override { return "TcommonData"; }
  const char* unitName() const override { return "r_baseMap4"; }
  bool valid(int type);
  std::string getFile(int type);
  void setFile(int type, const std::string& value);
  std::string getCopy(int type);
  void setCopy(int type, const std::string& value);
  std::string dataFile(int type) { return getFile(type); }
  std::string copyright(int type) { return getCopy(type); }
};

extern std::unique_ptr<TcommonData> commonData;
TcommonData& getCommonData();

class TbaseMapRec : public TObject {
public:
  TbaseMapRec();
  ~TbaseMapRec() override;
  const char* className() const override { return "TbaseMapRec"; }
  const char* unitName() const override { return "r_baseMap4"; }
  TbaseMapRec(const TbaseMapRec&) = delete;
  TbaseMapRec& operator=(const TbaseMapRec&) = delete;

  int32_t fbasetype = 0;
  std::unique_ptr<r_VecDraw4::TstyleOpt> pointOpt, lineOpt, polyOpt, textOpt;
  std::unique_ptr<r_VecDraw4::TvecDraw4> vecDraw;
  std::string fname;
  std::string ftable;                  // the layer of a GeoPackage source; empty for other files
  std::unique_ptr<TStringList> files;
  bool changed = false;
  std::unique_ptr<TterLiteDraw> terLiteDraw;
  bool visible = true;
  uint32_t dropIn = 0, dropOut = 10000000;
  TColor colour = 15138790, waterColour = 16770780, foreshoreColour = 12517370;
  int32_t ftype = 5;
  int32_t fileClass = 0;
  std::string ftitle, fservice, copyright;
  bool grey = false, extGrey = false;
  TColor blackColour = 0, extBlackColour = 0;
  int32_t intensity = 100, extOpacity = 100, opacity = 100;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double defaultLat = 55.5, defaultLong = -5.5;
  int32_t defaultScale = 10000;
  bool isUK = true;
  int32_t aerialType = 0;

  int32_t baseType() const { return fbasetype; }
  const std::string& filename() const { return fname; }
  bool isTerrain() const { return fbasetype == baseTerrain; }
  void clear();
  bool isVisible(double scale) const;
  void setType(int32_t code);
  void setName(const std::string& source);
  void assign(TbaseMapRec& source);
  void loadFromList(const TStringList& list);
  void saveToList(TStringList& list);

private:
  void makeStyleOptions();
};

class TbaseMapSet : public TObject {
public:
  TbaseMapSet();
  ~TbaseMapSet() override;
  const char* className() const override { return "TbaseMapSet"; }
  const char* unitName() const override { return "r_baseMap4"; }

  std::unique_ptr<TbaseMapRec> bmr;
  int32_t fformat = 0;
  int32_t uid = 0;
  std::string name;

  TbaseMapRec* baseMap() { return bmr.get(); }
  int32_t format() const { return fformat; }
  void setFormat(int32_t code);
  std::string getParams();
  void setParams(const std::string& text);
};

class TbaseMapDraw : public TqvObject {
public:
  TbaseMapDraw();
  ~TbaseMapDraw() override;
  const char* className() const override { return "TbaseMapDraw"; }
  const char* unitName() const override { return "r_baseMap4"; }

  std::unique_ptr<Tbm24> bm;
  std::unique_ptr<TbitmapMono> mono;
  std::unique_ptr<TlatLong2> flatLong;
  TosWmtsDB* osWmts = nullptr;         // the tile manager's
  TwebTilesDb* webTiles = nullptr;     // owned by the tile manager
  std::unique_ptr<Twms2> wms;
  std::unique_ptr<TwicDir> wicDir;
  std::unique_ptr<Twic> wic;
  int32_t lastType = -1;
  TbaseMapRec* bmr = nullptr;          // not owned
  bool isMapView = false;
  bool highQuality = false;

  TbaseMapRec* baseMap() const { return bmr; }
  void setBmr(TbaseMapRec* layer);
  TlatLong2& latLong() { return *flatLong; }
  void Draw(Tview& view);
  void DrawOSM(Tview& view);
  // the selected layer into the view given, when one is given (a view is no TObject here)
  void doDraw(Tview* sender);

private:
  void prepare(Tview& view, TbaseMapRec& r);
  void drawMask(Tview& view, TbaseMapRec& r);
  void drawLayer(Tview& view, TbaseMapRec& r);
  void white();
  void step(const std::string& name, uint32_t start);
  uint32_t drawStart = 0;              // tick count at the start of the current draw
};

class TbaseMap4 : public TqvObject {
public:
  explicit TbaseMap4(TliteDB* database = nullptr);
  ~TbaseMap4() override;
  const char* className() const override { return "TbaseMap4"; }
  const char* unitName() const override { return "r_baseMap4"; }
  TbaseMap4(const TbaseMap4&) = delete;
  TbaseMap4& operator=(const TbaseMap4&) = delete;

  TliteDB* db = nullptr;               // not owned
  std::vector<std::unique_ptr<TbaseMapSet>> a;
  std::unique_ptr<TbaseMapDraw> bmd;
  bool fchanged = false, fViewChanged = false;
  uint64_t generation_ = 0;   // see generation()
  TNotifyEvent onChange;
  bool abandon = false;
  double range = 10000;

  TbaseMapSet* getItem(int index) const;
  TbaseMapSet* baseMap(int index) const { return getItem(index); }
  bool changed() const { return fchanged; }
  bool changed3d() const { return fViewChanged; }
  // bumped by every change marked with setChanged(true): what is drawn from the layers keeps
  // the generation it was drawn from, which no other reader's clearing of the flags can hide
  uint64_t generation() const { return generation_; }
  bool empty() const { return a.empty(); }
  int count() const { return static_cast<int>(a.size()); }
  int getCount() const { return count(); }
  bool getempty() const { return empty(); }
  TbaseMapDraw& baseMapDraw() { return *bmd; }

  void setChanged(bool value);
  void close();
  void clear();
  static void initTable(TliteDB& database);
  void makeDefaultBasemap(TliteDB* database);
  void load(TliteDB& database);
  // false when the table could not be written; the table is then as it was before
  bool save(TliteDB& database);
  int add(const std::string& name);
  int addAtTop(const std::string& name);
  void Delete(int index);
  void exchange(int index1, int index2);
  void Draw(Tview& view);
  void importFromVersion2(TQVini& ini);
  // a uid from 0 to 99998 that no entry of the list has
  int32_t newUid() const;

private:
  void fireChange();
};
