// The ground colour of the landscape views: three flat, north-up images of the project's base
// map around the observer at fine, middle and coarse resolution, kept on disk per project by
// the base-map cache so that they survive between renders and program runs. The draped map
// also owns the depth and identity buffers that the renderer and its pages share.
#pragma once
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TliteDB;
class Tview;
class Tbm24;
class Tdepth8;
class Tdepth4;
class TbaseMap4;
class TfeatureLayers;
class Twoodland;

// The level images of the draped base map, one BMP per project and level in the folder
// "basemap cache/" of the configuration folder, indexed by "basemaps.db" and trimmed to the
// projects used most recently. Images are written by a thread of the cache's own, so that a
// render never waits for the disk: each goes to a temporary file that is renamed into place
// once whole, reads and copies wait for the writes before them, and closing the cache waits
// for every write.
class TbaseCache : public TqvObject {
public:
  // opens (or makes, or remakes when damaged) the cache database in the configuration folder
  TbaseCache();
  // a cache in another folder (tests, tools)
  explicit TbaseCache(const std::string& folder);
  // purges, then closes the database
  ~TbaseCache() override;
  const char* className() const override { return "TbaseCache"; }
  const char* unitName() const override { return "s3_landscape2"; }
  TbaseCache(const TbaseCache&) = delete;
  TbaseCache& operator=(const TbaseCache&) = delete;

  static constexpr const char* folderName = "basemap cache/";
  static constexpr const char* dbName = "basemaps.db";
  // the side of a level image is held within these bounds whatever the setting says
  static constexpr int minWid = 200, maxWid = 5000;

  std::string dir;   // the cache folder with a trailing separator
  int fid = 0;
  int wid = 2500;
  int max = 20;
  double frange = 10000;
  bool valid1 = false, valid2 = false, valid3 = false;
  bool loaded1 = false, loaded2 = false, loaded3 = false;
  bool rangeChanged = false;
  double xc = 0, yc = 0;
  double fmp1 = 1, fmp2 = 3.5, fmp3 = 10;
  std::unique_ptr<TliteDB> db;

  int projectId() const { return fid; }
  void setId(int uid);
  double centreX() const { return xc; }
  double centrey() const { return yc; }
  double mp1() const { return fmp1; }
  double mp2() const { return fmp2; }
  // level 3 spans the range on either side of its centre
  double mp3() const { return frange / (wid / 2.0); }
  double mpMax() const { return mp3(); }
  double range() const { return frange; }
  void setRange(double value);
  void setXy(double x, double y);
  double tolerance(int level) const;
  // the level's stored centre (0, 0 when none) and whether the cache's centre lies beyond
  // the level's tolerance from it
  bool hasMoved(int level, double& x, double& y);
  // the level's centre is the cache's; its image is copied now and written in the background
  void add(int level, Tbm24& bitmap);
  // as add, but the image is not copied: it is held, and written (from the image itself, in
  // the background) when writeHeld is called or before anything that needs the level's file
  // (get, copyMaps, flush, purge, closing). The image must stay alive, and be changed only
  // after release, until then.
  void hold(int level, const Tbm24& bitmap);
  // hands every held image to the writer
  void writeHeld();
  // the image is about to change: a write of it not yet begun takes a copy of it now, as add
  // does, and one under way is waited for
  void release(const Tbm24& bitmap);
  // waits until every image handed to add, and every held one, is on disk
  void flush();
  // false when there is no stored image of the level, or it is missing or damaged
  bool get(int level, Tbm24& bitmap);
  void copyMaps(int newUid);
  void purge();
  // the image file of a project and level
  std::string fileOf(int uid, int level) const;
  // Tests only: when set, called on the writer's thread before each level image is written;
  // what it throws stands for a failure there, such as memory running out.
  static std::function<void(const std::string& file)> onWriting;

private:
  struct Twriter;
  std::unique_ptr<Twriter> writer;
  // whether the writer has stopped on a failure; the first time, the failure goes to the log
  bool writerFailed();
  // held images not yet handed to the writer: file, image
  std::vector<std::pair<std::string, const Tbm24*>> held;
  // a write of the file still waiting, held or queued, is dropped and one under way is waited
  // for; an image there was is deleted, so the file is never older than its row
  void forget(const std::string& file);
  // the level's row for the cache's centre, its flags, and no file until its image is written
  void newRow(int level);
  // hands the bytes of a level image to the writer
  void write(const std::string& file, std::string bytes);
  void open(const std::string& folder);
  bool makeTables();
  bool& validFlag(int level);
  bool& loadedFlag(int level);
};

class TlandscapeMap2 : public TqvObject {
public:
  TlandscapeMap2();
  // a cache in another folder (tests, tools)
  explicit TlandscapeMap2(const std::string& cacheFolder);
  ~TlandscapeMap2() override;
  const char* className() const override { return "TlandscapeMap2"; }
  const char* unitName() const override { return "s3_landscape2"; }
  TlandscapeMap2(const TlandscapeMap2&) = delete;
  TlandscapeMap2& operator=(const TlandscapeMap2&) = delete;

  double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0, ox3 = 0, oy3 = 0;
  int fid = 0;
  bool firstTime = true;
  bool previewChanged = false;
  std::unique_ptr<Tview> vw1, vw2, vw3;
  std::unique_ptr<Tbm24> bm1, bm2, bm3;
  std::unique_ptr<TbaseCache> baseCache;
  double ox = 0, oy = 0;
  bool changed = false;
  std::unique_ptr<Tdepth8> depth;
  std::unique_ptr<Tdepth4> idDepth;
  Tbgr horizonColour{210, 230, 210};   // blue, green, red
  TbaseMap4* baseMap = nullptr;         // the project's base map; not owned
  TfeatureLayers* features = nullptr;   // not owned
  Twoodland* woodland = nullptr;        // not owned
  bool isPreview = false;
  // the levels drawn since creation, for whoever needs to know what a redraw did
  int drawCount[3] = {0, 0, 0};

  int projectId() const { return fid; }
  void setId(int value);
  void setCentre(double x, double y);
  void reenter();
  void doRedraw(TObject*) { reenter(); }
  void redraw();
  void forceRedraw();
  bool pendingRedraw() const { return ox3 == 0; }
  void doNeedsRedraw(TObject* sender);
  // The level images drawn are held by the cache, not copied, until this hands them to its
  // writer; a caller calls it once what the images were drawn for is done (a render). The
  // images bm1..bm3 are changed only by this object until then, which waits for their writes.
  void storeLevels();
  Tbgr getPixel(double x, double y, double distance);
  void checkForDownloads();
  // the range of the project's base map, 10,000 m without one
  double baseRange() const;

private:
  void init();
  // the image's colour at a point of the ground, between its four nearest pixels
  static Tbgr sample(Tbm24& bm, Tview& v, double x, double y);
  TbaseMap4* layers() const;
  bool moved(int level, double x0, double y0) const;
  // the base-map layers and feature layers the levels were last drawn from, with their
  // generations: a change marked on either draws the levels again, even at the same centre
  // and even when the map's own drawing has cleared the change flags since
  const TbaseMap4* drawnLayers = nullptr;
  uint64_t drawnLayersGeneration = 0;
  const TfeatureLayers* drawnFeatures = nullptr;
  uint64_t drawnFeaturesGeneration = 0;
  bool dataChanged() const;
  // draws one level image; the step only labels the error context
  void doRedraw(Tview& view, int level, int step);
  Tview& viewOf(int level) const;
  Tbm24& bmOf(int level) const;
};
