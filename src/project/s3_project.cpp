#include "project/s3_project.h"
#include "project/s3_nfi.h"

#include "platform/p_filehandle.h"
#include "platform/p_filelock.h"
#include "platform/p_filereplace.h"
#include "platform/p_files.h"
#include "platform/p_filesync.h"
#include "platform/p_strings.h"
#include "basemap/r_baseMap4.h"
#include "mapview/r_toolcodes.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/r_gaz2.h"
#include "project/s3_woodland.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "project/s3_project_layers.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

std::string forceTempFile;
std::function<void(int)> Tsilvanta::saveStepHook;

namespace {

TsettingsDB& prefs() { return r_settings::settings(); }

// The locks this process holds on working copies, each shared by every holder in the process
// (the program's start, each open project), given back when the last one lets go.
struct TheldLock {
  TfileLock lock;
  int holders = 0;
  int64_t process = 0;   // a child made by fork finds its parent's entry, which is not its own
};
std::map<std::string, TheldLock>& heldLocks() {
  static std::map<std::string, TheldLock> held;
  return held;
}

std::string lockFileOf(const std::string& workingCopy) { return workingCopy + ".lock"; }

// the private copy a read-only project works on, in this process's temporary folder
std::string readOnlyCopyName() {
  return os->getTempDir() + "read-only " + std::to_string(processId()) + ".silvantadb";
}

int randomUid() {
  static std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 9999998)(gen);
}

std::string dateStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H%M%S", &tm);
  return buf;
}

// a connection that reports failures through lastError only
std::unique_ptr<TliteDB> quietConnection() {
  auto d = std::make_unique<TliteDB>();
  d->suppressErrorMessages = true;
  return d;
}

void removeSide(const std::string& file) {
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (fileExists(file + suffix)) deleteFile(file + suffix);
}

}  // namespace

std::function<bool()> forestInventoryValid = [] { return nfi && nfi->valid(); };

// ---------------------------------------------------------------------------------------------
// TprojectBase

TprojectBase::TprojectBase() : copyrightStrings(std::make_unique<TStringList>()) {}

TprojectBase::~TprojectBase() {
  copyrightStrings.reset();
  // the layers write themselves into the database as they go
  features.reset();
  baseMap.reset();
  gaz.reset();
  db.reset();
}

void TprojectBase::ensureUid() {
  uid = prefs().readInt(*db, "general", "uid", 0);
  if (uid == 0) {
    uid = randomUid();
    prefs().writeInt(*db, "general", "uid", uid);
  }
}

namespace {
// Every completed edit is committed to the working copy before the program waits for the
// next input. A write-ahead log keeps that cheap: with "synchronous=FULL" a commit syncs only
// the log (about 1 ms here, against some 15 ms for a rollback journal), and power loss still
// keeps every commit. A killed run leaves the log beside the file; the next connection plays
// it back before anything is read.
void keepCommitsCheap(TliteDB& db) {
  const std::string mode = db.getstr("PRAGMA journal_mode=WAL");
  if (mode != "wal") log("the working copy stays in journal mode " + mode);
}

// A project is data: the program makes tables and indexes in it and nothing else. A trigger
// or a view came with the file from elsewhere, and a trigger would run its own statements
// inside every write of the program (a row of the undo journal deleting compartments, say):
// both go before anything is written, and the run log says so.
void keepOnlyOwnSchema(TliteDB& db) {
  std::vector<std::pair<std::string, std::string>> foreign;
  TSQLiteStmt st = db.start("SELECT `type`, `name` FROM sqlite_master WHERE `type` IN ('trigger', 'view')");
  while (st && db.getnext(st)) foreign.emplace_back(db.getstr(st, 0), db.getstr(st, 1));
  db.finish(st);
  for (const auto& [type, name] : foreign) {
    const std::string kind = type == "view" ? "VIEW" : "TRIGGER";
    if (db.ExecSQLwith("DROP " + kind + " IF EXISTS " + quoteName(name), std::vector<std::string>{}, false))
      log("the project's " + type + " " + name + " was removed: the program makes none");
    else
      throw ESQLiteException("the project's " + type + " " + name + " could not be removed: " + db.lastError);
  }
}
}  // namespace

void TprojectBase::create(const std::string& filename) {
  fname = filename;
  db = std::make_unique<TliteDB>();
  db->setfile(filename);
  // A file that cannot be opened (a folder that is gone, no right to write there) would leave
  // a project without a database that still said it opened: the opening fails instead.
  if (!db->valid()) throw ESQLiteException("cannot open " + filename);
  keepOnlyOwnSchema(*db);
  keepCommitsCheap(*db);
  prefs().init(*db);
  ensureUid();
  getTool();
  gaz = std::make_unique<Tgaz2>(*db);
  baseMap = std::make_unique<TbaseMap4>(db.get());
  features = std::make_unique<TfeatureLayers>();
  features->load(*db);
}

void TprojectBase::close() {
  if (baseMap) baseMap->close();
  if (features) {
    features->abandon = true;
    features->clear();
    features->abandon = false;
  }
  if (db) db->close();
}

void TprojectBase::ChangeFile(const std::string& filename) {
  close();
  fname = filename;
  db->setfile(filename);
  // as in create: a file that cannot be opened is a failure, never a project without a database
  if (!db->valid()) throw ESQLiteException("cannot open " + filename);
  keepOnlyOwnSchema(*db);
  keepCommitsCheap(*db);
  prefs().init(*db);
  ensureUid();
  getTool();
  gaz->load(*db);
  baseMap->load(*db);
  features->load(*db);
}

int TprojectBase::projectType() {
  auto& s = prefs();
  if (s.readString(*db, "woodland", "type", "") == "events")
    return s.readString(*db, "woodland", "components", "").empty() ? projectTemporal : projectTemporalImported;
  return s.readString(*db, "woodland", "original file", "").empty() ? projectStatic : projectStaticFromFile;
}

int TprojectBase::makeNewUid() {
  uid = randomUid();
  prefs().writeInt(*db, "general", "uid", uid);
  return uid;
}

int TprojectBase::getTool() {
  if (ftool == toolNone) ftool = prefs().readInt(*db, "tools", "tool", toolZoom);
  return ftool;
}

void TprojectBase::setTool(int code) {
  if (code == ftool) return;
  ftool = code;
  prefs().writeInt(*db, "tools", "tool", code);
}

void TprojectBase::collectCopyright(double scale) {
  copyrightStrings->clear();
  TStringList lines;
  TcommonData& common = getCommonData();
  for (int i = 0; i < baseMap->getCount(); ++i) {
    TbaseMapSet* e = baseMap->getItem(i);
    if (e->bmr->isVisible(scale)) lines.add(common.getCopy(e->bmr->fbasetype));
  }
  for (int i = 0; i < features->getCount(); ++i) {
    TfeatureLayer* l = features->getitem(i);
    if ((l->featureType() == featureInventory || l->featureType() == featureTracks) && l->isVisible(scale))
      lines.add(common.getCopy(8));
  }
  for (int i = 0; i < lines.count(); ++i) {
    const std::string& s = lines[i];
    bool have = false;
    for (int k = 0; k < copyrightStrings->count() && !have; ++k) have = (*copyrightStrings)[k] == s;
    if (!s.empty() && !have) copyrightStrings->add(s);
  }
}

TlatLong2* TprojectBase::getLL() { return &baseMap->baseMapDraw().latLong(); }

void TprojectBase::Draw(Tview& view) {
  view.canvas->brush.color = clWhite;
  view.canvas->brush.style = TBrushStyle::bsSolid;
  view.canvas->fillRect(view.box);
  baseMap->Draw(view);
  try {
    features->setNeedZ(onNeedZ);
    features->Draw(view);
  } catch (const std::exception&) {
    log("features failed");
  }
}

// ---------------------------------------------------------------------------------------------
// Tsilvanta

void Tsilvanta::Draw(Tview& view) {
  TprojectBase::Draw(view);
  try {
    woodland->Draw(view);
  } catch (const std::exception&) {
    log("woodland draw failed");
  }
}

void Tsilvanta::doDrawLive(Tview& view) {
  try {
    woodland->Draw(view);
  } catch (const std::exception&) {
    log("woodland draw failed");
  }
  try {
    features->DrawPoints(view);
    features->DrawWindfarms(view);
    features->DrawWhitespace(*features->idView);
  } catch (const std::exception&) {
    log("features failed");
  }
}

void Tsilvanta::DrawCopyright(Tbm24& bm, double ppmm, double scale) {
  collectCopyright(scale);
  DrawCopyright(bm, ppmm);
}

namespace {
// the "show copyright" preference as the settings held it when their change count was asOf
struct {
  bool show = true;
  uint64_t asOf = UINT64_MAX;
} copyrightPreference;
}  // namespace

void Tsilvanta::DrawCopyright(Tbm24& bm, double ppmm) {
  if (copyrightStrings->count() == 0) return;
  // the map draws this after every pointer move: the preference is read again only when the
  // settings may have changed
  auto& pref = copyrightPreference;
  if (pref.asOf != TsettingsDB::changes()) {
    pref.show = prefs().readString("preferences", "show copyright", "yes") != "no";
    pref.asOf = TsettingsDB::changes();
  }
  if (!pref.show) return;
  const int h = roundEven(2 * ppmm);
  TCanvas& cv = bm.cv();
  TfontMan::align(cv, 0);
  cv.font.name = os->fontname();
  cv.font.setSize(h);
  cv.font.color = clBlack;
  int w = 0;
  for (int i = 0; i < copyrightStrings->count(); ++i) w = std::max(w, cv.textWidth((*copyrightStrings)[i]));
  if (w == 0) return;
  const int p = roundEven(1.4 * h), n = copyrightStrings->count();
  const int left = h, bottom = bm.height() - h, right = w + 3 * h, top = bottom - (n * p + roundEven(0.7 * h));
  for (int row = std::max(0, top); row <= std::min(bottom, bm.height() - 1); ++row)
    for (int col = std::max(0, left); col <= std::min(right, bm.width() - 1); ++col) bm.lighten(col, row, 60);
  cv.brush.style = TBrushStyle::bsClear;
  for (int i = 0; i < n; ++i) cv.textOut(2 * h, top + h / 2 + i * p, (*copyrightStrings)[i]);
  cv.brush.style = TBrushStyle::bsSolid;
}

bool Tsilvanta::checkProjectFile(const std::string& file, bool needSettings, std::string& error, bool deep) {
  std::string f = nativePath(file);
  // a named pipe, a device or a folder is there, but no file: it is never opened
  if (notARegularFile(f)) {
    error = "The file " + file + " cannot be opened as a project: it is not a regular file (it is a named pipe, a "
            "device or a folder).";
    return false;
  }
  if (!fileExists(f)) {
    error = "The file " + file + " does not exist.";
    return false;
  }
  int64_t size = fileSize(f);
  int h = fileHandleOpen(f, false);
  if (h != invalidFileHandle) fileHandleClose(h);
  if (size < 0 || h == invalidFileHandle) {
    error = "The file " + file + " cannot be read.";
    return false;
  }
  if (size == 0 && !needSettings) return true;
  if (!isSqlite(f)) {
    error = "The file " + file + " is not a project file.";
    return false;
  }
  if (!deep) return true;
  auto d = quietConnection();
  d->setfile(f);
  if (!d->valid()) {
    error = "The file " + file + " cannot be opened as a project.";
    return false;
  }
  std::string check = d->getstr("PRAGMA quick_check");
  if (check != "ok") {
    error = "The file " + file + " is damaged" + (check.empty() ? std::string(".") : ": " + check);
    return false;
  }
  // a view standing where the program keeps one of its tables cannot be set right by removing
  // it (the table's rows are not there) and would turn the making of that table into a raw
  // error: the file is refused. Triggers and other views are removed when the project opens.
  {
    std::string name;
    TSQLiteStmt other = d->start(
        "SELECT `name` FROM sqlite_master WHERE `type` = 'view' AND (lower(`name`) IN ('settings', 'basemap', "
        "'gazetteer', 'viewpoints', 'feature layers', 'woodland', 'undo', 'photos', 'photo transforms') OR "
        "lower(`name`) GLOB 'layer [0-9]*') LIMIT 1");
    if (other) {
      if (d->getnext(other)) name = d->getstr(other, 0);
      d->finish(other);
    }
    if (!name.empty()) {
      error = "The file " + file + " is not a project: it holds a view named " + name +
              " where a project keeps a table.";
      return false;
    }
  }
  if (needSettings && !d->tableExists("settings")) {
    error = "The file " + file + " is not a project: it holds no settings.";
    return false;
  }
  return true;
}

std::string Tsilvanta::setAside(const std::string& workingCopy) {
  std::string f = nativePath(workingCopy);
  std::string aside = changeFileExt(f, "") + " unreadable " + dateStamp() + ".silvantadb";
  for (int n = 2; fileExists(aside); ++n)
    aside = changeFileExt(f, "") + " unreadable " + dateStamp() + " (" + std::to_string(n) + ").silvantadb";
  if (!renameFile(f, aside)) return "";
  // the log and journal beside it may hold its last changes: they go with it, never deleted
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (fileExists(f + suffix)) renameFile(f + suffix, aside + suffix);
  flushFolderToDisk(extractFilePath(f));
  return aside;
}

void Tsilvanta::removeStaleSaves(const std::string& target) {
  const std::string t = nativePath(target);
  const std::string folder = extractFilePath(t), name = extractFileName(t);
  if (name.empty() || !directoryExists(folder.empty() ? "." : folder)) return;
  const std::string prefix = "." + name + ".saving-";
  for (const TSearchRec& r : listFolder(folder.empty() ? "." : folder, prefix + "*")) {
    // the name itself, not a case-blind match: another file's snapshots are not ours
    if (r.name.compare(0, prefix.size(), prefix) != 0 || (r.attr & faDirectory)) continue;
    const std::string pid = r.name.substr(prefix.size());
    if (pid.empty() || pid.size() > 18 || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (processRunning(std::stoll(pid))) continue;
    const std::string file = folder + r.name;
    removeSide(file);
    deleteFile(file);
  }
}

std::string Tsilvanta::workingCopy() { return includeTrailingSlash(os->fconfig) + workingCopyName; }

TfileLock::Result Tsilvanta::takeWorkingCopyLock() {
  const std::string file = lockFileOf(workingCopy());
  auto& held = heldLocks();
  auto it = held.find(file);
  if (it != held.end() && it->second.process != processId()) {
    it->second.lock.forget();
    held.erase(it);
    it = held.end();
  }
  if (it != held.end()) {
    ++it->second.holders;
    return TfileLock::Result::taken;
  }
  TheldLock& entry = held[file];
  std::string why;
  const TfileLock::Result r = entry.lock.take(file, why);
  if (r != TfileLock::Result::taken) {
    held.erase(file);
    // a folder where the system locks nothing leaves the program as it was before it locked
    if (r == TfileLock::Result::failed) ::log("the working copy could not be locked (" + file + "): " + why);
    return r;
  }
  entry.holders = 1;
  entry.process = processId();
  return r;
}

void Tsilvanta::releaseWorkingCopyLock() {
  auto& held = heldLocks();
  auto it = held.find(lockFileOf(workingCopy()));
  if (it == held.end() || it->second.process != processId()) return;
  if (--it->second.holders <= 0) held.erase(it);
}

bool Tsilvanta::workingCopyOpenElsewhere() {
  if (takeWorkingCopyLock() == TfileLock::Result::heldElsewhere) return true;
  releaseWorkingCopyLock();
  return false;
}

bool Tsilvanta::makeReadOnlyCopy(const std::string& from, std::string& error) {
  // Read through a connection of its own that only reads, with the library's backup: it takes
  // the copy whole between two of the other program's transactions. Nothing to copy leaves a
  // blank project, on the copy.
  std::string why;
  if (TliteDB::copyWhole(from, readOnlyCopyName(), why)) return true;
  error = "The working copy " + from + " could not be read: " + why;
  return false;
}

Tsilvanta::Tsilvanta(const std::string& filename) {
  std::string name = filename;
  bool blank = false;
  try {
    ffailed = true;
    tempFile = !forceTempFile.empty() ? forceTempFile : workingCopy();
    seterr("a");
    getCommonData();   // the register of data sources
    seterr(std::string("b ") + (baseMap ? "yes" : "no"));
    std::string error;
    if (forceTempFile.empty()) {
      // Another program has the working copy open: this one works on a private copy of it,
      // so that nothing it does reaches the working copy, and saves nothing under its name.
      // A configuration folder that cannot be written holds no lock and takes no change:
      // the project opens read-only the same way, and the program's start has said why.
      openElsewhere = !os->configReadOnly() && takeWorkingCopyLock() == TfileLock::Result::heldElsewhere;
      readOnly = openElsewhere || os->configReadOnly();
      lockHeld = !readOnly;
      if (readOnly) {
        // a copy that cannot be made leaves a blank project, and the message says why
        std::string why;
        if (!makeReadOnlyCopy(tempFile, why)) yo(why + "\rA blank project was begun.");
        readOnlyOf = tempFile;
        tempFile = readOnlyCopyName();
        log(openElsewhere ? "the working copy is open in another program: the project opens read-only"
                          : "the configuration folder cannot be written: the project opens read-only");
      }
    }
    const bool resumed = name.empty() && !readOnly;
    if (name.empty()) {
      if (!readOnly && fileExists(tempFile) && !checkProjectFile(tempFile, false, error)) {
        std::string aside = setAside(tempFile);
        yo(error + "\r" +
           (aside.empty() ? "It could not be moved aside." : "It was kept as " + aside + "; a new project was begun."));
      }
      blank = !fileExists(tempFile);
      // a run that ended without closing its project left its mark beside the working copy
      recovered = !blank && !readOnly && lastRunKilled();
      seterr("silvanta " + tempFile);
      create(tempFile);
      if (!blank) name = prefs().readString(*db, "general", "filename", "");
      if (!name.empty() && !readOnly) removeStaleSaves(name);
    } else {
      std::string incoming;
      seterr("silvanta " + name);
      const std::string path = findCaseInsensitive(nativePath(name));
      if (!fileExists(path)) {
        name.clear();
        blank = true;
        create(tempFile);
      } else if (stageIncoming(path, incoming) && replaceWorkingCopy(incoming, path)) {
        create(tempFile);
        prefs().writestring(*db, "general", "filename", name);
        if (!readOnly) removeStaleSaves(name);
      } else {
        // the working copy, with any unsaved work in it, is opened as it stands
        yo(lastError + "\rThe working copy was opened instead.");
        blank = !fileExists(tempFile);
        create(tempFile);
        name = blank ? std::string() : prefs().readString(*db, "general", "filename", "");
      }
    }
    seterr("b1");
    TliteDB& programDb = *prefs().db;
    if (!programDb.tableExists("basemap")) baseMap->makeDefaultBasemap(&programDb);
    seterr("c");
    insertTypeRows();
    checkUpdates();
    seterr("d");
    viewList = std::make_unique<TviewList>();
    viewPoints = std::make_unique<Tgaz2>(*db, "viewpoints");
    seterr("d1");
    woodland = std::make_unique<Twoodland>(db.get());
    seterr("e");
    ffailed = woodland->ffailed;
    seterr("f");
    features->woodland = woodland.get();
    if (blank) blankProject(true, 0, 0);
    fname = name;
    if (openElsewhere) readOnlyName = name;
    ownIdentityWhenOpenElsewhere();
    markRunning(true);
    if (recovered) {
      // the work of the killed run may never have reached the project's file
      recoveredUnsaved = differsFromFile();
      log("the last run ended without closing its project; its work was recovered");
      yo(recoveredMessage);
    } else if (resumed && !fname.empty()) {
      // a run that quit with work it had not saved left that work in the working copy: it is
      // as unsaved now as it was then
      recoveredUnsaved = differsFromFile();
    }
    if (woodland->historyDropped) yo(historyDroppedMessage);
  } catch (const std::exception&) {
    yo(ferr);
    if (db && db->inTrans) db->endUpdate();
  }
  // a project that failed still has its parts, so that the caller can free it safely
  if (!db) db = std::make_unique<TliteDB>();
  // A database that could not be opened stands in as an empty one in memory: the map locations
  // and viewpoints always have their tables to read, and nothing of the user's is touched.
  if (!db->valid()) db->setfile(":memory:");
  if (!gaz) gaz = std::make_unique<Tgaz2>(*db);
  if (!viewPoints) viewPoints = std::make_unique<Tgaz2>(*db, "viewpoints");
  if (!viewList) viewList = std::make_unique<TviewList>();
  if (!features) features = std::make_unique<TfeatureLayers>();
  if (!baseMap) baseMap = std::make_unique<TbaseMap4>(db->valid() ? db.get() : nullptr);
  if (!woodland) woodland = std::make_unique<Twoodland>(nullptr);
  features->woodland = woodland.get();
}

Tsilvanta::~Tsilvanta() {
  try {
    // Freed, the woodland writes itself only when its list changed; what its loading set right
    // (unreadable outlines moved aside) would stay wrong in the file and be found again at every
    // opening. It is written whole first.
    if (woodland && db && db->valid()) {
      woodland->save(db.get());
      woodland->changed = false;
    }
    viewList.reset();
    woodland.reset();
  } catch (const std::exception&) {
    yo("xx");
  }
  viewPoints.reset();
  markRunning(false);
  if (readOnly) {
    // the private copy goes with the project (the connection still open on it lets go of it
    // when it closes)
    removeSide(tempFile);
    deleteFile(tempFile);
  }
  if (lockHeld) releaseWorkingCopyLock();
}

std::string Tsilvanta::runningMark() const { return tempFile + ".running"; }

void Tsilvanta::markRunning(bool running) {
  if (tempFile.empty() || !forceTempFile.empty() || readOnly) return;
  if (running) {
    if (!runningMarked) runningMarked = writeFileAtomic(runningMark(), std::to_string(processId()));
  } else if (runningMarked) {
    deleteFile(runningMark());
    runningMarked = false;
  }
}

bool Tsilvanta::lastRunKilled() const {
  if (!forceTempFile.empty()) return false;
  std::string text;
  if (!readFileBytes(runningMark(), text)) return false;
  const int64_t pid = std::strtoll(text.c_str(), nullptr, 10);
  // a project of this process, or of a run still going, is not a run that ended
  return pid <= 0 || (pid != processId() && !processRunning(pid));
}

void Tsilvanta::ownIdentityWhenOpenElsewhere() {
  // The project's identity names what the program keeps of it outside the project: the draped
  // base-map images of the panorama, in the configuration folder every copy shares. A project
  // opened here while another program has the working copy open carries that program's
  // identity (or, opened from a file, the identity that program may have open): images drawn
  // here from this copy's layers would stand as the other program's. It draws one of its own.
  if (openElsewhere) makeNewUid();
}

void Tsilvanta::insertTypeRows() {
  if (!prefs().exists(*db, "general", "type")) {
    prefs().writestring(*db, "general", "type", "silvanta");
    prefs().writestring(*db, "general", "version", "3");
  }
}

void Tsilvanta::close() {
  TprojectBase::close();
  try {
    viewList->clear();
    woodland->clear();
  } catch (const std::exception&) {
    yo("xxx");
  }
}

bool Tsilvanta::stageIncoming(const std::string& path, std::string& incoming) {
  lastError.clear();
  std::string error;
  // cheap checks first, so that a plainly wrong file is not copied at all
  if (!checkProjectFile(path, true, error, false)) {
    lastError = error;
    return false;
  }
  incoming = tempFile + ".incoming";
  removeSide(incoming);
  if (fileExists(incoming)) deleteFile(incoming);
  if (!copyFile(nativePath(path), incoming, false) || !flushFileToDisk(incoming)) {
    lastError = "The file " + path + " could not be copied into the working copy.";
    deleteFile(incoming);
    return false;
  }
  // the whole check on the copy: the file may be damaged, or have changed while copied
  if (!checkProjectFile(incoming, true, error)) {
    lastError = error;
    size_t at = lastError.find(incoming);
    if (at != std::string::npos) lastError.replace(at, incoming.size(), path);
    deleteFile(incoming);
    return false;
  }
  return true;
}

bool Tsilvanta::replaceWorkingCopy(const std::string& incoming, const std::string& path) {
  // the working copy must be closed before it is replaced; a journal left beside it belongs
  // to the old file and must never be played into the new one
  if (db) db->close();
  removeSide(tempFile);
  if (!moveFileReplacing(incoming, tempFile)) {
    lastError = "The working copy could not be replaced by " + path + ".";
    deleteFile(incoming);
    return false;
  }
  flushFolderToDisk(extractFilePath(tempFile));
  return true;
}

bool Tsilvanta::ChangeFile(const std::string& filename) {
  lastError.clear();
  const bool isPath = !filename.empty() && filename != "new" && filename != "events";
  std::string path, incoming;
  if (isPath) {
    // nothing of the open project is touched until the chosen file has proved to be a project
    path = findCaseInsensitive(nativePath(filename));
    if (!stageIncoming(path, incoming)) {
      yo(lastError + "\rThe open project was kept.");
      return false;
    }
  }
  const std::string oldName = fname;
  close();
  // the work that was not saved went with the project it belonged to: the project opened now
  // holds none, and the caption must not say "not saved" for it
  recoveredUnsaved = false;
  unsavedEdits = false;
  bool ok = true;
  if (filename == "new") {
    TprojectBase::ChangeFile(tempFile);
  } else if (!isPath) {
    // a blank project centred where the last one was
    const double vx = viewPoints->x(), vy = viewPoints->y();
    removeSide(tempFile);
    deleteFile(tempFile);
    TprojectBase::ChangeFile(tempFile);
    blankProject(filename.empty(), vx, vy);
  } else {
    if (!replaceWorkingCopy(incoming, path)) {
      ok = false;
      yo(lastError + "\rThe open project was kept.");
    }
    TprojectBase::ChangeFile(tempFile);
    if (ok) prefs().writestring(*db, "general", "filename", filename);
  }
  insertTypeRows();
  ownIdentityWhenOpenElsewhere();
  viewPoints->load(*db, "viewpoints");
  // a blank static project keeps the woodland blankProject made
  if (!filename.empty()) {
    woodland->load(db.get());
    if (woodland->historyDropped) yo(historyDroppedMessage);
  }
  // a working copy that could not be replaced is still the project of the old name
  fname = !ok ? oldName : isPath ? filename : std::string();
  return ok;
}

bool Tsilvanta::openBuilt(const std::string& builtFile) {
  std::string incoming;
  if (!stageIncoming(builtFile, incoming)) return false;
  if (features) features->save();
  if (woodland) {
    woodland->save(db.get());
    woodland->changed = false;
  }
  close();
  recoveredUnsaved = false;
  unsavedEdits = false;
  const std::string oldName = fname;
  bool ok = replaceWorkingCopy(incoming, builtFile);
  TprojectBase::ChangeFile(tempFile);
  insertTypeRows();
  ownIdentityWhenOpenElsewhere();
  viewPoints->load(*db, "viewpoints");
  woodland->load(db.get());
  features->woodland = woodland.get();
  fname = ok ? std::string() : oldName;
  return ok;
}

void Tsilvanta::blankProject(bool asStatic, double x, double y) {
  const TNotifyEvent heldChange = baseMap->onChange;
  baseMap->onChange = nullptr;
  woodland->blankProject(asStatic);
  TliteDB& programDb = *prefs().db;
  if (programDb.tableExists("basemap")) {
    // the template's layers, kept bound to the project's database
    TliteDB* own = baseMap->db;
    baseMap->load(programDb);
    baseMap->db = own;
    baseMap->save(*db);
  }
  features->clear();
  if (forestInventoryValid && forestInventoryValid()) {
    // the inventory and its tracks are asked for separately; the inventory comes first
    auto addLayer = [this](int type, int dropOut) {
      TfeatureLayer* l = features->getitem(features->add());
      l->setType(type);
      l->dropIn = 0;
      l->dropOut = dropOut;
    };
    if (prefs().readBool("new project", "include nfi", true)) addLayer(featureInventory, 50000);
    if (prefs().readBool("new project", "include nfi roads", false)) addLayer(featureTracks, 25000);
  }
  viewPoints->load(*db, "viewpoints");
  if (x == 0) {
    x = 235000;
    y = 660000;
  }
  viewPoints->setx(x);
  viewPoints->sety(y);
  viewPoints->setobx(x - 100);
  viewPoints->setoby(y);
  viewPoints->setbearing(90);
  gaz->setx(x);
  gaz->sety(y);
  gaz->setscale(500000);
  setTool(toolPan);
  // the new layers are in the working copy at once, not only when the program ends
  features->save();
  baseMap->onChange = heldChange;
}

bool Tsilvanta::writeWorkingCopy() {
  lastError.clear();
  if (!db || !db->valid()) {
    lastError = "No project is open.";
    return false;
  }
  if (woodland) {
    woodland->save(db.get());
    woodland->changed = false;
  }
  if (!features->save()) {
    lastError = "The feature layers could not be written into the working copy: " + features->lastError;
    return false;
  }
  return true;
}

namespace {
// the rows of a table that are no work of the user's: the place the map was last shown, the
// tool last chosen, the file the project was last opened from
std::string unsavedFilter(const std::string& table) {
  if (table == "gazetteer") return " WHERE `name` IS NOT 'current location'";
  if (table == "settings")
    return " WHERE NOT ((`group` = 'general' AND `key` = 'filename') OR (`group` = 'tools' AND `key` = 'tool'))";
  return "";
}

int64_t countOf(TliteDB& d, const std::string& sql) {
  TSQLiteStmt st = d.start(sql);
  int64_t n = -1;
  if (st && d.getnext(st)) n = d.getint64(st, 0);
  d.finish(st);
  return n;
}
}  // namespace

bool Tsilvanta::differsFromFile() {
  if (fname.empty() || !db || !db->valid() || db->inTrans) return true;
  const std::string file = findCaseInsensitive(nativePath(fname));
  std::string why;
  if (!checkProjectFile(file, true, why, false)) return true;
  if (!writeWorkingCopy()) return true;
  // a connection of its own, so that the project's statements and transactions stay as they are
  TliteDB look;
  look.suppressErrorMessages = true;
  look.setfile(tempFile);
  if (!look.valid() || !look.ExecSQLwith("ATTACH DATABASE ? AS `saved`", {file}, false)) return true;
  bool differs = false;
  // the same tables, each of the same layout
  const std::string schema = "SELECT `type`, `name`, `sql` FROM %s.sqlite_master WHERE `name` NOT LIKE 'sqlite_%'";
  auto of = [&](const char* db) {
    std::string q = schema;
    q.replace(q.find("%s"), 2, db);
    return q;
  };
  if (countOf(look, "SELECT COUNT(*) FROM (" + of("main") + " EXCEPT " + of("saved") + ")") != 0 ||
      countOf(look, "SELECT COUNT(*) FROM (" + of("saved") + " EXCEPT " + of("main") + ")") != 0)
    differs = true;
  std::vector<std::string> tables;
  if (!differs) {
    TSQLiteStmt st = look.start("SELECT `name` FROM main.sqlite_master WHERE `type` = 'table' AND `name` NOT LIKE 'sqlite_%'");
    while (st && look.getnext(st)) tables.push_back(look.getstr(st, 0));
    look.finish(st);
  }
  for (const std::string& t : tables) {
    if (differs) break;
    const std::string filter = unsavedFilter(t);
    const std::string mine = "SELECT * FROM main." + quoteName(t) + filter;
    const std::string theirs = "SELECT * FROM `saved`." + quoteName(t) + filter;
    // the row counts catch a row repeated, which the set difference does not see
    differs = countOf(look, "SELECT COUNT(*) FROM (" + mine + ")") != countOf(look, "SELECT COUNT(*) FROM (" + theirs + ")") ||
              countOf(look, "SELECT COUNT(*) FROM (" + mine + " EXCEPT " + theirs + ")") != 0 ||
              countOf(look, "SELECT COUNT(*) FROM (" + theirs + " EXCEPT " + mine + ")") != 0;
  }
  look.ExecSQLwith("DETACH DATABASE `saved`", std::vector<std::string>{}, false);
  look.close();
  return differs;
}

void Tsilvanta::doFeaturesChanged(TObject*) {
  if (!features->save()) log("feature layers not written: " + features->lastError);
}

bool Tsilvanta::saveProject(const std::string& target, bool asNew) {
  lastError.clear();
  auto step = [](int n) {
    if (saveStepHook) saveStepHook(n);
  };
  const std::string t = nativePath(target);
  const std::string folder = extractFilePath(t);
  if (t.empty() || extractFileName(t).empty()) {
    lastError = "No file name to save to.";
    return false;
  }
  // the system would save under the name cut at the NUL and the save would seem done
  if (!usablePath(t)) {
    lastError = "The file name holds a NUL character.";
    return false;
  }
  // A working copy is never saved over, under whatever name it is reached ("./", either kind
  // of link): the program that has it open would go on writing into a file no longer under
  // the name, and its next change would leave the new one malformed.
  for (const std::string& w : {tempFile, workingCopy(), readOnlyOf})
    if (!w.empty() && sameFile(t, w)) {
      lastError = "The file " + target + workingCopySaveMessage;
      return false;
    }
  // the other program saves its project under its name; this one may keep a copy elsewhere,
  // and only under a name that nothing stands under yet: any file there may be another
  // program's
  if (readOnly && !readOnlyName.empty() && (nativePath(readOnlyName) == t || sameFile(readOnlyName, t))) {
    lastError = std::string(readOnlySaveMessage);
    return false;
  }
  if (openElsewhere && pathTaken(t)) {
    lastError = "The file " + target + readOnlyNewNameMessage;
    return false;
  }
  if (!directoryExists(folder.empty() ? "." : folder)) {
    lastError = "The folder " + folder + " does not exist.";
    return false;
  }
  if (fileExists(t) && !isWritable(t)) {
    lastError = "The file " + target + " is read-only.";
    return false;
  }
  if (!isWritable(folder.empty() ? "." : folder)) {
    lastError = "The folder " + folder + " cannot be written.";
    return false;
  }
  const int oldUid = uid;
  const std::string oldName = prefs().readString(*db, "general", "filename", "");
  auto undo = [&] {
    if (asNew && uid != oldUid) {
      uid = oldUid;
      prefs().writeInt(*db, "general", "uid", uid);
    }
    prefs().writestring(*db, "general", "filename", oldName);
  };
  // what fails is said once, in the message of the save, not statement by statement
  const bool wasQuiet = db->suppressErrorMessages;
  db->suppressErrorMessages = true;
  if (asNew) makeNewUid();
  prefs().writestring(*db, "general", "filename", target);
  const bool written = writeWorkingCopy() && !db->diskFull;
  if (!written) {
    if (db->diskFull) lastError = db->lastError;
    undo();
    db->suppressErrorMessages = wasQuiet;
    return false;
  }
  db->suppressErrorMessages = wasQuiet;
  step(1);
  // the snapshot is made beside the target, so that the rename below stays in one file system
  std::string tmp = folder + "." + extractFileName(t) + ".saving-" + std::to_string(processId());
  removeSide(tmp);
  if (fileExists(tmp)) deleteFile(tmp);
  bool quiet = db->suppressErrorMessages;
  db->suppressErrorMessages = true;
  if (db->inTrans) db->endUpdate();
  db->clearStatementCache();
  bool ok = db->ExecSQLwith("VACUUM INTO ?", {tmp}, false);
  std::string sqlError = db->lastError;
  db->suppressErrorMessages = quiet;
  if (!ok || !fileExists(tmp)) {
    lastError = "The project could not be written to " + target + ".\r" + sqlError;
    deleteFile(tmp);
    undo();
    return false;
  }
  step(2);
  // a file the user kept private stays private
  if (fileExists(t)) copyFileMode(t, tmp);
  if (!flushFileToDisk(tmp)) {
    lastError = "The project could not be written to the disk at " + target + ".";
    deleteFile(tmp);
    undo();
    return false;
  }
  step(3);
  if (!moveFileReplacing(tmp, t)) {
    lastError = "The project could not be put in place of " + target + ".";
    deleteFile(tmp);
    undo();
    return false;
  }
  step(4);
  if (!flushFolderToDisk(folder.empty() ? "." : folder)) {
    lastError = "The folder of " + target + " could not be written to the disk.";
    fname = target;
    return false;
  }
  step(5);
  fname = target;
  recoveredUnsaved = false;
  unsavedEdits = false;
  return true;
}
