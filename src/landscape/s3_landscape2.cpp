#include "landscape/s3_landscape2.h"

#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "services/r_date.h"
#include "services/r_wait.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace {

std::string num(int decimals, double v) { return Tos::DoubleToStrUK(decimals, v); }
std::string nowText() { return num(4, Now()); }

// a level image as its file holds it; empty when there is no room for the copy (the level is
// then drawn again when next needed)
std::string levelBytes(const Tbm24& image) {
  try {
    // only reads the pixels of an image that has them
    return const_cast<Tbm24&>(image).saveToBytes();
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TbaseCache

// One thread writes the level images in the order they were handed over; it is started by
// the first image and ends when the cache closes, after the last write. A failure while writing
// (memory running out) must not end the program: the writer drops what is queued and writes no
// more, so the levels without a file are drawn again when next needed, and the owner says so.
struct TbaseCache::Twriter {
  struct Tjob {
    std::string file;
    std::string bytes;
    const Tbm24* image = nullptr;   // a held image: its bytes are taken here, on this thread
  };
  std::mutex m;
  std::condition_variable wake, done;
  std::deque<Tjob> jobs;
  std::string writing;                 // the file being written now
  const Tbm24* writingImage = nullptr;   // and the held image it is taken from
  bool stop = false;
  // what ended the writing; nothing is queued once it is set
  std::exception_ptr failure;
  bool failureTold = false;
  std::thread thread;

  Twriter() { thread = std::thread([this] { run(); }); }
  ~Twriter() {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      wake.wait(lock, [&] { return stop || !jobs.empty(); });
      if (jobs.empty()) return;
      Tjob job = std::move(jobs.front());
      jobs.pop_front();
      std::exception_ptr failed;
      try {
        writing = job.file;
        writingImage = job.image;
        lock.unlock();
        if (onWriting) onWriting(job.file);
        // the owner changes a held image only after release, which waits for this write
        if (job.image) job.bytes = levelBytes(*job.image);
        // the name is the file's only once it is whole; a failed write leaves no file, and the
        // level is drawn again when next needed
        if (!job.bytes.empty()) writeFileAtomic(job.file, job.bytes);
      } catch (...) {
        failed = std::current_exception();
      }
      job.bytes = std::string();
      if (!lock.owns_lock()) lock.lock();
      if (failed && !failure) {
        failure = failed;
        jobs.clear();
      }
      writing.clear();
      writingImage = nullptr;
      done.notify_all();
    }
  }
};

std::function<void(const std::string& file)> TbaseCache::onWriting;

bool TbaseCache::writerFailed() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(writer->m);
    if (!writer->failure) return false;
    if (writer->failureTold) return true;
    writer->failureTold = true;
    failure = writer->failure;
  }
  std::string why = "an unknown failure";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
  }
  log("basemap cache: level images are no longer written (" + why + "); they are drawn again when needed");
  return true;
}

TbaseCache::TbaseCache() { open(os->configdir() + folderName); }

TbaseCache::TbaseCache(const std::string& folder) {
  std::string f = folder;
  Tos::appendBackslash(f);
  open(f);
}

TbaseCache::~TbaseCache() {
  writeHeld();
  writer.reset();   // every image on disk before the purge looks at the files
  // a failure may not leave a destructor (it would end the program): a purge that fails is
  // logged, and the next start purges again
  try {
    purge();
  } catch (...) {
    log("purge failed");
  }
  if (db) db->close();
}

void TbaseCache::open(const std::string& folder) {
  dir = folder;
  if (!Tos::DirectoryExists(dir)) os->MakeDirectory(dir);
  const std::string file = dir + dbName;
  auto connect = [&]() {
    db = std::make_unique<TliteDB>();
    // the cache is the program's own and drawn again when lost: its failures (a configuration
    // folder that cannot be written, say) are never put to the user, who was told once already
    db->suppressErrorMessages = true;
    db->isCache = true;
    db->setfile(file);
    return db->valid() && makeTables();
  };
  // The cache only holds what the program can draw again: a database that will not open or
  // read is replaced by a new one rather than left to fail every render.
  bool ok = false;
  try {
    ok = connect();
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    log("basemap cache damaged, made again");
    if (db) db->close();
    db.reset();
    os->deletefile(file);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
      if (Tos::FileExists(file + suffix)) os->deletefile(file + suffix);
    connect();
  }
  auto setting = [&](const std::string& key, double deflt) {
    std::string s;
    if (db && db->valid())
      if (TSQLiteStmt st = db->cached("SELECT `value` FROM `settings` WHERE `key` = ?", {key})) {
        if (db->getnext(st)) s = db->getstr(st, 0);
        db->release(st);
      }
    double v = 0;
    return !s.empty() && Tos::StrToDoubleUK(s, v) && std::isfinite(v) ? v : deflt;
  };
  wid = static_cast<int>(std::clamp(setting("wid", 2500), double(minWid), double(maxWid)));
  max = static_cast<int>(std::clamp(setting("max", 20), 1.0, 10000.0));
  fmp1 = setting("mp1", 1);
  fmp2 = setting("mp2", 3.5);
  fmp3 = setting("mp3", 10);
  if (!(fmp1 > 0)) fmp1 = 1;
  if (!(fmp2 > 0)) fmp2 = 3.5;
  if (!(fmp3 > 0)) fmp3 = 10;
}

bool TbaseCache::makeTables() {
  if (!db->tableExists("settings")) {
    if (!db->ExecSQL("CREATE TABLE `settings` (`key` TEXT, `value` TEXT)")) return false;
    db->ExecSQL("CREATE TABLE IF NOT EXISTS `basemaps` (`uid` INTEGER, `date` DOUBLE, `x` DOUBLE, `y` DOUBLE, "
                "`width` INTEGER, `range` INTEGER DEFAULT 10000)");
    db->ExecSQL("CREATE TABLE IF NOT EXISTS `tiles` (`uid` INTEGER, `level` INTEGER, `x` DOUBLE, `y` DOUBLE)");
    for (auto [k, v] : {std::pair{"wid", "2500"}, {"mp1", "1"}, {"mp2", "3.5"}, {"mp3", "10"}, {"max", "20"}})
      db->ExecSQLwith("INSERT INTO `settings` (`key`, `value`) VALUES (?, ?)", {k, v});
  }
  // a database that answers nothing sensible is as good as damaged
  TSQLiteStmt s = db->start("SELECT `date`,`uid` FROM `basemaps`");
  bool ok = s != nullptr;
  db->finish(s);
  s = db->start("SELECT x,y FROM `tiles` WHERE `uid` = 0 AND `level` = 0");
  ok = ok && s != nullptr;
  db->finish(s);
  return ok;
}

bool& TbaseCache::validFlag(int level) { return level == 1 ? valid1 : level == 2 ? valid2 : valid3; }
bool& TbaseCache::loadedFlag(int level) { return level == 1 ? loaded1 : level == 2 ? loaded2 : loaded3; }

std::string TbaseCache::fileOf(int uid, int level) const {
  return dir + std::to_string(uid) + "-" + std::to_string(level) + ".bmp";
}

void TbaseCache::setId(int uid) {
  fid = uid;
  valid1 = valid2 = valid3 = false;
  const std::string where = "`uid` = " + std::to_string(uid);
  TSQLiteStmt s = db->start("SELECT `range` FROM `basemaps` WHERE " + where);
  bool found = false;
  double r = 10000;
  if (s && db->getnext(s)) {
    found = true;
    r = db->getdouble(s, 0);
  }
  db->finish(s);
  if (found) {
    db->ExecSQL("UPDATE `basemaps` SET `date` = " + nowText() + " WHERE " + where);
  } else {
    db->ExecSQL("INSERT INTO `basemaps` (`uid`,`date`,`x`,`y`,`width`,`range`) VALUES (" + std::to_string(uid) + "," +
                nowText() + ",0,0,2500,10000)");
  }
  // a range the row does not hold as a positive number (a damaged or foreign row) is the
  // default: at 0 m level 3 would be drawn at no metres per pixel
  frange = r > 0 ? r : 10000;
}

void TbaseCache::setRange(double value) {
  if (value == frange) return;
  frange = value;
  rangeChanged = true;
  db->ExecSQL("UPDATE `basemaps` SET `range` = " + std::to_string(std::lrint(value)) +
              " WHERE `uid` = " + std::to_string(fid));
}

void TbaseCache::setXy(double x, double y) {
  xc = x;
  yc = y;
  const std::string u = std::to_string(fid);
  db->ExecSQL("DELETE FROM `basemaps` WHERE `uid` = " + u);
  db->ExecSQL("INSERT INTO `basemaps` (`uid`,`date`,`x`,`y`,`width`,`range`) VALUES (" + u + "," + nowText() + "," +
              num(2, x) + "," + num(2, y) + ",2500," + std::to_string(std::lrint(frange)) + ")");
}

double TbaseCache::tolerance(int level) const {
  switch (level) {
    case 1: return fmp1 * 50;
    case 2: return fmp2 * 50;
    case 3: return fmp3 * 50;
    default: return 0;
  }
}

bool TbaseCache::hasMoved(int level, double& x, double& y) {
  x = 0;
  y = 0;
  bool moved = true;
  TSQLiteStmt s = db->start("SELECT x,y FROM `tiles` WHERE `uid` = " + std::to_string(fid) +
                            " AND `level` = " + std::to_string(level));
  if (s && db->getnext(s)) {
    x = db->getdouble(s, 0);
    y = db->getdouble(s, 1);
    const double t = tolerance(level);
    moved = std::fabs(xc - x) > t || std::fabs(yc - y) > t;
  }
  db->finish(s);
  if (level >= 1 && level <= 3) {
    validFlag(level) = !moved;
    if (moved) loadedFlag(level) = false;
  }
  return moved;
}

void TbaseCache::newRow(int level) {
  const std::string where = "`uid` = " + std::to_string(fid) + " AND `level` = " + std::to_string(level);
  db->ExecSQL("DELETE FROM `tiles` WHERE " + where);
  db->ExecSQL("INSERT INTO `tiles` (`uid`,`level`,`x`,`y`) VALUES (" + std::to_string(fid) + "," +
              std::to_string(level) + "," + num(2, xc) + "," + num(2, yc) + ")");
  forget(fileOf(fid, level));
  if (level >= 1 && level <= 3) validFlag(level) = loadedFlag(level) = true;
}

void TbaseCache::add(int level, Tbm24& bitmap) {
  newRow(level);
  write(fileOf(fid, level), levelBytes(bitmap));
}

void TbaseCache::hold(int level, const Tbm24& bitmap) {
  newRow(level);
  held.emplace_back(fileOf(fid, level), &bitmap);
}

void TbaseCache::writeHeld() {
  if (held.empty()) return;
  if (!writer) writer = std::make_unique<Twriter>();
  if (writerFailed()) {
    held.clear();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(writer->m);
    for (auto& [file, image] : held) writer->jobs.push_back(Twriter::Tjob{std::move(file), std::string(), image});
  }
  held.clear();
  writer->wake.notify_one();
}

void TbaseCache::release(const Tbm24& bitmap) {
  std::vector<std::pair<std::string, std::string>> copies;
  for (auto h = held.begin(); h != held.end();) {
    if (h->second != &bitmap) {
      ++h;
      continue;
    }
    copies.emplace_back(h->first, levelBytes(bitmap));
    h = held.erase(h);
  }
  if (writer) {
    std::unique_lock<std::mutex> lock(writer->m);
    for (auto& j : writer->jobs)
      if (j.image == &bitmap) {
        j.bytes = levelBytes(bitmap);
        j.image = nullptr;
      }
    writer->done.wait(lock, [&] { return writer->writingImage != &bitmap; });
  }
  for (auto& [file, bytes] : copies) write(file, std::move(bytes));
}

void TbaseCache::forget(const std::string& file) {
  held.erase(std::remove_if(held.begin(), held.end(), [&](const auto& h) { return h.first == file; }), held.end());
  if (writer) {
    std::unique_lock<std::mutex> lock(writer->m);
    auto& jobs = writer->jobs;
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.file == file; }), jobs.end());
    writer->done.wait(lock, [&] { return writer->writing != file; });
  }
  // the image drawn for the old centre goes at once: until the new one is whole, the level
  // has no file and is drawn again rather than read from another place
  if (Tos::FileExists(file)) os->deletefile(file);
}

void TbaseCache::write(const std::string& file, std::string bytes) {
  if (bytes.empty()) return;
  if (!writer) writer = std::make_unique<Twriter>();
  if (writerFailed()) return;
  {
    std::lock_guard<std::mutex> lock(writer->m);
    writer->jobs.push_back(Twriter::Tjob{file, std::move(bytes), nullptr});
  }
  writer->wake.notify_one();
}

void TbaseCache::flush() {
  writeHeld();
  if (!writer) return;
  {
    std::unique_lock<std::mutex> lock(writer->m);
    writer->done.wait(lock, [&] { return writer->jobs.empty() && writer->writing.empty(); });
  }
  writerFailed();
}

bool TbaseCache::get(int level, Tbm24& bitmap) {
  flush();
  bool ok = false;
  TSQLiteStmt s = db->start("SELECT x,y FROM `tiles` WHERE `uid` = " + std::to_string(fid) +
                            " AND `level` = " + std::to_string(level));
  const bool hasRow = s && db->getnext(s);
  db->finish(s);
  const std::string f = fileOf(fid, level);
  if (hasRow && Tos::FileExists(f)) {
    // a file cut short or of another size is not the level's image: it is drawn again
    Tbm24 read;
    read.loadfromFile(f);
    if (read.width() == wid && read.height() == wid) {
      bitmap.setsize(wid, wid);
      std::copy(read.imageData(), read.imageData() + read.imageSize(), bitmap.imageData());
      ok = true;
    }
  }
  if (level >= 1 && level <= 3) loadedFlag(level) = ok;
  return ok;
}

void TbaseCache::copyMaps(int newUid) {
  flush();
  for (int level = 1; level <= 3; ++level) {
    const std::string f = fileOf(fid, level);
    TSQLiteStmt s = db->start("SELECT x,y FROM `tiles` WHERE `uid` = " + std::to_string(fid) +
                              " AND `level` = " + std::to_string(level));
    bool row = s && db->getnext(s);
    double x = row ? db->getdouble(s, 0) : 0, y = row ? db->getdouble(s, 1) : 0;
    db->finish(s);
    if (!row || !Tos::FileExists(f)) continue;
    // a copy that fails leaves the row without its file: the level is drawn again when asked
    os->copyfile(f, fileOf(newUid, level));
    db->ExecSQL("INSERT INTO `tiles` (`uid`,`level`,`x`,`y`) VALUES (" + std::to_string(newUid) + "," +
                std::to_string(level) + "," + num(2, x) + "," + num(2, y) + ")");
  }
  fid = newUid;
  db->ExecSQL("INSERT INTO `basemaps` (`uid`,`date`,`x`,`y`,`width`,`range`) VALUES (" + std::to_string(newUid) +
              "," + nowText() + "," + num(2, xc) + "," + num(2, yc) + ",2500," + std::to_string(std::lrint(frange)) +
              ")");
}

void TbaseCache::purge() {
  if (!db || !db->valid()) return;
  flush();
  // the unfinished writes of a run that was killed
  for (const TSearchRec& r : listFolder(dir, "*.bmp.tmp*")) deleteFile(dir + r.name);
  TStringList list;
  TSQLiteStmt s = db->start("SELECT `date`,`uid` FROM `basemaps`");
  while (s && db->getnext(s)) list.add(num(4, db->getdouble(s, 0)) + "=" + std::to_string(db->getint(s, 1)));
  db->finish(s);
  if (list.count() <= max) return;
  list.sort();
  const int drop = list.count() - max;
  for (int i = 0; i < drop; ++i) {
    const std::string& line = list[i];
    const std::string uid = line.substr(line.find('=') + 1);
    int u = Tos::StrToInt(uid);
    db->ExecSQL("DELETE FROM `basemaps` WHERE `uid` = " + std::to_string(u));
    db->ExecSQL("DELETE FROM `tiles` WHERE `uid` = " + std::to_string(u));
    for (int level = 1; level <= 3; ++level)
      if (Tos::FileExists(fileOf(u, level))) os->deletefile(fileOf(u, level));
  }
  db->vacuum();
}

// ---------------------------------------------------------------------------------------------
// TlandscapeMap2

TlandscapeMap2::TlandscapeMap2() {
  baseCache = std::make_unique<TbaseCache>();
  init();
}

TlandscapeMap2::TlandscapeMap2(const std::string& cacheFolder) {
  baseCache = std::make_unique<TbaseCache>(cacheFolder);
  init();
}

void TlandscapeMap2::init() {
  const int w = baseCache->wid;
  const double mps[3] = {baseCache->mp1(), baseCache->mp2(), baseCache->mp3()};
  std::unique_ptr<Tview>* views[3] = {&vw1, &vw2, &vw3};
  std::unique_ptr<Tbm24>* bms[3] = {&bm1, &bm2, &bm3};
  for (int i = 0; i < 3; ++i) {
    *bms[i] = std::make_unique<Tbm24>();
    (*bms[i])->setsize(w, w);
    *views[i] = std::make_unique<Tview>();
    Tview& v = **views[i];
    v.box = TRect{0, 0, w, w};
    v.setmp(mps[i]);
    v.fbm24 = bms[i]->get();
  }
  depth = std::make_unique<Tdepth8>();
  idDepth = std::make_unique<Tdepth4>();
  firstTime = true;
}

TlandscapeMap2::~TlandscapeMap2() {
  baseCache.reset();
  depth.reset();
  idDepth.reset();
}

Tview& TlandscapeMap2::viewOf(int level) const { return level == 1 ? *vw1 : level == 2 ? *vw2 : *vw3; }
Tbm24& TlandscapeMap2::bmOf(int level) const { return level == 1 ? *bm1 : level == 2 ? *bm2 : *bm3; }

TbaseMap4* TlandscapeMap2::layers() const { return baseMap; }

double TlandscapeMap2::baseRange() const {
  TbaseMap4* l = layers();
  return l && l->range > 0 ? l->range : 10000;
}

void TlandscapeMap2::setId(int value) {
  if (value == fid) return;
  fid = value;
  baseCache->setId(value);
}

void TlandscapeMap2::setCentre(double x, double y) {
  if (x == ox && y == oy) {
    changed = false;
    // the same centre keeps the levels unless the layers drawn on them have changed since
    if (!firstTime && dataChanged()) reenter();
    return;
  }
  changed = true;
  ox = x;
  oy = y;
  baseCache->setXy(x, y);
  baseCache->hasMoved(3, ox3, oy3);
  baseCache->get(3, *bm3);
  reenter();
}

bool TlandscapeMap2::moved(int level, double x0, double y0) const {
  const double t = baseCache->tolerance(level);
  return std::fabs(ox - x0) > t || std::fabs(oy - y0) > t;
}

void TlandscapeMap2::reenter() {
  TbaseMap4* l = layers();
  if ((l && l->fchanged) || (features && features->changed) || dataChanged()) changed = true;
  bool anyMoved = false;
  double* centres[3][2] = {{&ox1, &oy1}, {&ox2, &oy2}, {&ox3, &oy3}};
  for (int level = 1; level <= 3; ++level) {
    double& cx = *centres[level - 1][0];
    double& cy = *centres[level - 1][1];
    if (baseCache->hasMoved(level, cx, cy)) anyMoved = true;
    Tview& v = viewOf(level);
    v.centrex = cx;
    v.centrey = cy;
  }
  if (firstTime) {
    vw3->fbm24 = bm3.get();
    vw3->setmp(baseCache->mp3());
    firstTime = false;
    changed = true;
    previewChanged = true;
  }
  // Levels 1 and 2 that the preview left stale are drawn once the Panorama re-enters, even at
  // the same centre: in a run that began with the preview they were never drawn nor read from
  // the cache, so the Panorama's near ground would show an empty image.
  const bool staleForPanorama = previewChanged && !isPreview;
  if (anyMoved || changed || baseCache->rangeChanged || staleForPanorama) redraw();
}

bool TlandscapeMap2::dataChanged() const {
  const TbaseMap4* l = layers();
  return l != drawnLayers || (l && l->generation() != drawnLayersGeneration) || features != drawnFeatures ||
         (features && features->generation() != drawnFeaturesGeneration);
}

void TlandscapeMap2::redraw() {
  TbaseMap4* l = layers();
  if (l && l->fViewChanged) {
    changed = true;
    l->fViewChanged = false;
  }
  if (dataChanged()) changed = true;
  drawnLayers = l;
  drawnLayersGeneration = l ? l->generation() : 0;
  drawnFeatures = features;
  drawnFeaturesGeneration = features ? features->generation() : 0;
  wait("regenerating basemap for 3D view");
  const bool redraw1 = changed || moved(1, ox1, oy1);
  const bool redraw2 = changed || moved(2, ox2, oy2);
  const bool redraw3 = changed || moved(3, ox3, oy3) || baseCache->rangeChanged;
  if (redraw1) {
    if (isPreview) previewChanged = true;
    else vw1->centrex = ox, vw1->centrey = oy;
  }
  if (redraw2) {
    if (isPreview) previewChanged = true;
    else vw2->centrex = ox, vw2->centrey = oy;
  }
  if (redraw3) {
    vw3->centrex = ox;
    vw3->centrey = oy;
    vw3->setmp(baseCache->mp3());
  }
  checkForDownloads();
  const int keepSoftner = softner;
  if (redraw3) {
    softner = 5;
    ox3 = ox;
    oy3 = oy;
    doRedraw(*vw3, 3, 15);
    baseCache->rangeChanged = false;
  }
  if (!isPreview) {
    if (changed || previewChanged || moved(1, ox1, oy1)) {
      softner = 2;
      ox1 = ox;
      oy1 = oy;
      doRedraw(*vw1, 1, 45);
    }
    if (changed || previewChanged || moved(2, ox2, oy2)) {
      softner = 1;
      ox2 = ox;
      oy2 = oy;
      doRedraw(*vw2, 2, 75);
    }
  }
  // the shading softness is the terrain painter's own setting: the map page's drawing goes on
  // with the value it had, whatever level was drawn last
  softner = keepSoftner;
  waitHide();
  waitFree();
  changed = false;
  if (!isPreview) previewChanged = false;
}

void TlandscapeMap2::forceRedraw() {
  changed = true;
  redraw();
}

void TlandscapeMap2::storeLevels() { baseCache->writeHeld(); }

void TlandscapeMap2::doNeedsRedraw(TObject*) {
  ox1 = oy1 = ox2 = oy2 = ox3 = oy3 = 0;
  changed = true;
}

void TlandscapeMap2::doRedraw(Tview& view, int level, int step) {
  setproc("TlandscapeMap2.doRedraw");
  seterr(std::to_string(step));
  Tbm24& bm = bmOf(level);
  baseCache->release(bm);
  bm.fillWhite();
  view.fbm24 = &bm;
  // the feature layers' drawers paint through the view's canvas
  view.canvas = &bm.cv();
  if (TbaseMap4* l = layers(); l && l->count() > 0) {
    // contours at these scales would stripe the ground seen in perspective
    for (int i = 0; i < l->count(); ++i) {
      TbaseMapRec* r = l->getItem(i) ? l->getItem(i)->bmr.get() : nullptr;
      if (r && r->terLiteDraw) r->terLiteDraw->suppressContours = true;
    }
    l->Draw(view);
    for (int i = 0; i < l->count(); ++i) {
      TbaseMapRec* r = l->getItem(i) ? l->getItem(i)->bmr.get() : nullptr;
      if (r && r->terLiteDraw) r->terLiteDraw->suppressContours = false;
    }
  }
  if (features) {
    // the map view's identity bitmap is not rebuilt for a level image
    const bool keep = features->for3dView, keepIds = features->wantIds;
    features->for3dView = true;
    features->wantIds = false;
    features->Draw(view);
    features->for3dView = keep;
    features->wantIds = keepIds;
  }
  baseCache->hold(level, bm);
  ++drawCount[level - 1];
  setproc("");
}

namespace {
// std::nearbyint of a value well inside +-2^51, halves to even, without the library call: the
// sum with 1.5 * 2^52 keeps no fraction, so it is rounded as nearbyint rounds, and taking the
// constant away again is exact
inline int nearestOfSample(double v) {
  constexpr double shift = 6755399441055744.0;
  return static_cast<int>((v + shift) - shift);
}

// FadeColour(c, toward, percent, c) for a sample: each channel lies between its own value and
// the target's, well inside the range where the rounding above is nearbyint's
inline void fadeSample(Tbgr& c, Tbgr toward, double percent) {
  percent = std::clamp(percent, 0.0, 100.0);
  auto fade = [percent](int base, int target) {
    int v = nearestOfSample(base + (target - base) * percent / 100.0);
    if (v > 255) v = 255;
    return static_cast<uint8_t>(v & 255);
  };
  c = Tbgr{fade(c.blue, toward.blue), fade(c.green, toward.green), fade(c.red, toward.red)};
}
}  // namespace

Tbgr TlandscapeMap2::getPixel(double x, double y, double distance) {
  horizonColour = Tbgr{210, 230, 210};
  Tbm24* bm = nullptr;
  Tview* v = nullptr;
  const double half = baseCache->wid / 2.0;
  for (int level = isPreview ? 3 : 1; level <= 3 && !bm; ++level) {
    Tview& lv = viewOf(level);
    const double reach = half * lv.mp();
    if (std::fabs(x - lv.centrex) <= reach && std::fabs(y - lv.centrey) <= reach) {
      bm = &bmOf(level);
      v = &lv;
    }
  }
  if (!bm) return horizonColour;
  Tbgr c = sample(*bm, *v, x, y);
  if (distance > 0) {
    const double range = baseRange();
    const double p = std::min(100.0, range > 0 ? distance * 100 / range : 100.0);
    fadeSample(c, c.blue > c.red && c.blue > c.green ? Tbgr{240, 240, 240} : horizonColour, p);
  }
  return c;
}

Tbgr TlandscapeMap2::sample(Tbm24& bm, Tview& v, double x, double y) {
  double fx, fy;
  if (v.rotation != 0) {
    v.screenXYd(x, y, fx, fy);
  } else {
    // the view's own sums, in its order, for a view that is not turned
    const double mp = v.mp(), m = v.mpy != 0 ? v.mpy : mp;
    fx = (x - (v.centrex - (v.width() / 2.0) * mp)) / mp + v.box.left;
    fy = ((v.centrey + (v.height() / 2.0) * m) - y) / m + v.box.top;
  }
  // pixel centres lie at whole positions plus one half
  fx -= 0.5;
  fy -= 0.5;
  const int w = bm.width(), h = bm.height();
  fx = std::clamp(fx, 0.0, double(w - 1));
  fy = std::clamp(fy, 0.0, double(h - 1));
  const int c0 = static_cast<int>(fx), r0 = static_cast<int>(fy);
  const int c1 = std::min(c0 + 1, w - 1), r1 = std::min(r0 + 1, h - 1);
  const double u = fx - c0, t = fy - r0;
  const uint8_t* row0 = bm.rowPt(r0);
  const uint8_t* row1 = bm.rowPt(r1);
  uint8_t out[3];
  for (int ch = 0; ch < 3; ++ch) {
    const double top = row0[c0 * 3 + ch] + (row0[c1 * 3 + ch] - row0[c0 * 3 + ch]) * u;
    const double bottom = row1[c0 * 3 + ch] + (row1[c1 * 3 + ch] - row1[c0 * 3 + ch]) * u;
    out[ch] = static_cast<uint8_t>(std::clamp(nearestOfSample(top + (bottom - top) * t), 0, 255));
  }
  return Tbgr{out[0], out[1], out[2]};
}

void TlandscapeMap2::checkForDownloads() {
  TbaseMap4* l = layers();
  if (!l) return;
  TwebTilesMan& man = webTilesMan();
  man.startDownloadCheck();
  for (int i = 0; i < l->count(); ++i) {
    TbaseMapSet* e = l->getItem(i);
    TbaseMapRec* r = e ? e->bmr.get() : nullptr;
    if (!r) continue;
    TwebTilesDb* tiles = nullptr;
    TosWmtsDB* grid = nullptr;
    // a layer without an address has no tiles to fetch; binding its source's name to an empty
    // address would hold for the rest of the run, and the map would draw the layer from it
    switch (r->fbasetype) {
      case baseXyzTiles:
        if (!r->ftitle.empty() && !r->fname.empty()) tiles = man.FindOrAdd(r->ftitle, r->fname, 19);
        break;
      case baseOpenMap: grid = man.OpenMap(); break;
      case baseOsm: tiles = man.FindOrAdd("osm", getCommonData().dataFile(baseOsm), 19); break;
      case baseOsmNoLabels: tiles = man.FindOrAdd("osm-nolabels", getCommonData().dataFile(baseOsmNoLabels), 19); break;
      case baseAerial:
        if ((r->aerialType == 0 || r->aerialType == baseXyzTiles) && !r->fname.empty()) tiles = man.FindOrAdd("aerial", r->fname, 19);
        break;
      default: break;
    }
    if (!tiles && !grid) continue;
    for (int level = 1; level <= 3; ++level) {
      Tview& v = viewOf(level);
      if (!r->isVisible(v.scale())) continue;
      if (tiles && man.download) tiles->DownloadCheck(v, *man.download, l->bmd->latLong());
      if (grid && man.download) grid->DownloadCheck(v, *man.download);
    }
  }
  man.finishDownloadCheck();
}
