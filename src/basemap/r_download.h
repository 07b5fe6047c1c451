// Web map tiles: the national-grid WMTS client with its cache, XYZ tile sources in web
// mercator with their caches, warped into any grid, and the register of tile sources with
// the batch download of the landscape views.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TliteDB;
class TDIBSection;
class TCanvas;
class Tview;
class TlatLong2;
class Tdownloader;
class TStringList;
class TbmTriangle2;
class TMemoryStream;
class TtileFetch;
struct TtileKey;

// when not empty, every tile cache file lies in this folder
extern std::string forcedDir;

// The folder of tile caches: forcedDir, else the common data folder of the services.
std::string tileCacheFolder();
// A cache file's name made from a layer title: letters, digits, blank, '-' and '_' kept,
// every other character '_'.
std::string safeCacheName(const std::string& title);
// A fresh tile answer of the kind imageSignature gave is kept only as a picture of exactly the
// tile's size, decoded into tile; the cache holds nothing a service sent by mistake (an error
// page, a cut-off or a wrongly sized picture). "" when it is kept, else why not.
std::string checkFreshTile(const std::string& bytes, const std::string& kind, TDIBSection& tile);
// The rounded Julian day number of now.
int32_t julianDayNow();

// the grey of the frame and diagonals that mark a tile the cache lacks
constexpr TColor missingTileColour = 0x909090;

struct tilesRec {
  double mp = 0, width = 0;
  int32_t cols = 0, rows = 0;
};

class TosWmtsDB : public TObject {
public:
  TosWmtsDB();
  explicit TosWmtsDB(const std::string& key);
  ~TosWmtsDB() override;
  const char* className() const override { return "TosWmtsDB"; }
  const char* unitName() const override { return "r_download"; }

  std::string credit;
  double leftx = -238375.0000149319, topy = 1376256.0000176653, bottomy = 0;
  double x0 = 0, y0 = 0;
  int32_t x0i = 0, y0i = 0;
  std::vector<std::pair<int32_t, int32_t>> tiles;   // (column, row) of the last walk
  bool withCredit = false;
  bool purge = false;
  TNotifyEvent onPremium;
  int32_t zoomLevel = 0;
  int32_t lockedZoomLevel = 0;
  double zoomFactor = 1.0;
  bool markMissing = true;          // tiles not in the cache are drawn as a grey frame with diagonals

  const std::string& key() const { return fkey; }
  void setKey(const std::string& value);
  const std::string& dataset() const { return fdata; }
  int intensity() const { return fintensity; }
  void setIntensity(int value) { fintensity = value; }
  bool premium() const { return fpremium; }
  double tileWidth() const { return wid; }
  int levels() const { return static_cast<int>(a.size()); }
  const tilesRec& level(int i) const { return a.at(static_cast<size_t>(i)); }
  TliteDB& database() { return *db; }

  void draw(Tview& view);
  void DownloadCheck(Tview& view, TStringList& download);
  double getNearestMp(double mp);
  void getTileBounds(int index, double& x1, double& y1, double& x2, double& y2);
  int getLevel(double mp);
  // asks in the background for one tile of a level; drawing does not wait for it
  void askTile(int32_t level, int32_t col, int32_t row);
  // the tile request of the current level, key included
  std::string tileUrl(int32_t col, int32_t row) const { return tileUrl(zoomLevel, col, row); }
  std::string tileUrl(int32_t level, int32_t col, int32_t row) const;
  TtileFetch& fetcher() { return *fetch; }

private:
  void getTiles(Tview& view, TStringList* download);
  // lightens bm towards white by the intensity
  void fade();
  // an answer's bytes kept as the tile when they are a PNG picture of the tile's size; else why not
  std::string storeTile(const TtileKey& tile, const std::string& bytes);
  std::unique_ptr<TtileFetch> fetch;
  std::set<std::pair<int32_t, int32_t>> walkCached;   // the tiles of the last walk found in the cache
  std::unique_ptr<TliteDB> db;
  std::unique_ptr<TMemoryStream> mem;   // the bytes of the tile read last
  // each tile decoded into bm by the platform's image reader, which stands in for a PNG decoder
  // object of the client's own
  std::unique_ptr<TDIBSection> bm;
  int rowL = 0;                         // bytes per row of bm
  std::string fkey, fdata = "Road";
  double wid = 0;
  std::vector<tilesRec> a;
  int fintensity = 100;
  bool fpremium = false;
};

class TwebTilesDb : public TqvObject {
public:
  TwebTilesDb(const std::string& name, const std::string& paramstr, int32_t zoomLimit);
  TwebTilesDb(const std::string& name, const std::string& servername, const std::string& suffix, int32_t format);
  ~TwebTilesDb() override;
  const char* className() const override { return "TwebTilesDb"; }
  const char* unitName() const override { return "r_download"; }

  static constexpr double w = 20037508.342789;
  double wid = 0;
  int32_t rows = 1;
  int32_t day = 0;
  int32_t format = 5;                 // 5 JPEG, 140 PNG
  std::string serverName, suffix, paramstring, setname;
  int32_t zoomLimit = 19;
  bool colFirst = true;
  bool lockZoomLevel = false;
  bool highQuality = false;
  bool markMissing = true;            // tiles not in the cache are drawn as a grey frame with diagonals
  std::function<void(TbmTriangle2* sender)> onPixel;
  std::unique_ptr<TlatLong2> LL;

  int32_t zoomLevel() const { return fzoom; }
  void setZoom(int32_t z);
  int32_t maxage() const { return fmaxAge; }
  void setMaxAge(int32_t days);
  TliteDB& database() { return *db; }
  const std::string& fileName() const { return fname; }

  void Draw(Tview& view, TlatLong2& targetProjection);
  void DownloadCheck(Tview& view, TStringList& download, TlatLong2& targetProjection);
  int32_t getZoom(double mp) const;
  bool getTile(double lon, double lat, int32_t& col, int32_t& row);
  std::string getUrl(int32_t col, int32_t row);
  bool TileExists(int32_t zoom, int32_t col, int32_t row);
  bool getTileMem(int32_t zoom, int32_t col, int32_t row, TMemoryStream& mem);
  // longitudes and latitudes of the corners top-left, top-right, bottom-right, bottom-left
  bool getTileCorners(int32_t col, int32_t row, double lon[4], double lat[4]);
  // the same corners in the view's pixels through the target grid
  bool tileScreenCorners(Tview& view, TlatLong2& targetProjection, int32_t col, int32_t row, double x[4], double y[4]);
  // asks in the background for one tile of a zoom; drawing does not wait for it
  void askTile(int32_t zoom, int32_t col, int32_t row);
  TtileFetch& fetcher() { return *fetch; }

private:
  std::string storeTile(const TtileKey& tile, const std::string& bytes);
  std::string urlAt(int32_t zoom, int32_t col, int32_t row);
  // the tiles a view lacks are asked for through this fetcher in the background, in place of a
  // downloader that would block the program while each tile comes
  std::unique_ptr<TtileFetch> fetch;
  void construct(const std::string& name, const std::string& servername, const std::string& suffix, int32_t format);
  bool viewRange(Tview& view, TlatLong2& targetProjection, bool switchNonOSTN, int32_t& c1, int32_t& r1, int32_t& c2,
                 int32_t& r2);
  std::unique_ptr<TliteDB> db;
  std::unique_ptr<TMemoryStream> mem;   // the bytes of the tile read last
  // each tile decoded into tile by the platform's image reader, which stands in for JPEG and
  // PNG decoder objects of the source's own
  std::unique_ptr<TDIBSection> tile;
  std::unique_ptr<TbmTriangle2> tri;
  std::string fname;
  int32_t fmaxAge = 1000;
  int32_t fzoom = 0;
};

class TwebTilesMan : public TqvObject {
public:
  TwebTilesMan();
  ~TwebTilesMan() override;
  const char* className() const override { return "TwebTilesMan"; }

  std::unique_ptr<TStringList> download;   // "zoom,col,row" with the source as object

  TwebTilesDb* FindOrAdd(const std::string& name, const std::string& paramstr, int32_t zoomLimit);
  TwebTilesDb* FindOrAdd(const std::string& name, const std::string& servername, const std::string& suffix,
                         int32_t format);
  TwebTilesDb* OSMmap();
  TosWmtsDB* OpenMap();
  void startDownloadCheck();
  // asks in the background for every tile of the list; returns at once
  void finishDownloadCheck();
  // the user asks again: every tile service forgets its back-offs
  void askAgain();

private:
  std::vector<std::pair<std::string, std::unique_ptr<TwebTilesDb>>> names;
  std::unique_ptr<TosWmtsDB> fOpenMap;
};

bool ValidWMTS(const std::string& s);
TwebTilesMan& webTilesMan();
// frees the register and clears forcedDir, at the end of the program
void releaseWebTiles();
// the template of the national mapping agency's XYZ "Road" tiles, as the layer settings hold it
std::string openMapXyzTemplate();
