// The open project. It never edits the user's project file: it works on the working copy
// "current.silvantadb" of the configuration folder, which survives the end of the program
// and is reopened with all unsaved work at the next start. Opening a project brings the
// chosen file in beside the working copy and replaces it only once the file has proved to be
// a project; saving writes a snapshot beside the user's file and renames it into place, so
// that the user's file is at every moment either the old project or the new one.
#pragma once
#include "platform/p_filelock.h"
#include "services/r_base.h"

#include <functional>
#include <memory>
#include <string>

class TliteDB;
class TStringList;
class Tgaz2;
class TviewList;
class TfeatureLayers;
class Tview;
class TQVini;
class Tbm24;
class TbaseMap4;
class TlatLong2;
class Twoodland;

// whether the forest inventory exists and is valid; false until it is bound
extern std::function<bool()> forestInventoryValid;

// When not empty at the moment a Tsilvanta is made, the project works on this file in place
// of the working copy (the builders of new projects set it around one creation).
extern std::string forceTempFile;

class TprojectBase : public TqvObject {
public:
  ~TprojectBase() override;
  const char* className() const override { return "TprojectBase"; }
  const char* unitName() const override { return "s3_project"; }
  TprojectBase(const TprojectBase&) = delete;
  TprojectBase& operator=(const TprojectBase&) = delete;

  int ftool = 0;
  std::string fname;
  TNotifyEvent onNeedZ;
  std::unique_ptr<TliteDB> db;
  std::unique_ptr<Tgaz2> gaz;
  int uid = 0;
  std::unique_ptr<TfeatureLayers> features;
  std::unique_ptr<TStringList> copyrightStrings;
  std::unique_ptr<TbaseMap4> baseMap;

  const std::string& filename() const { return fname; }
  void setFilename(const std::string& value) { fname = value; }
  void close();
  void ChangeFile(const std::string& filename);
  int projectType();
  int makeNewUid();
  int getTool();
  void setTool(int code);
  int tool() { return getTool(); }
  // the copyright lines of what is visible at the scale, each once, into copyrightStrings
  void collectCopyright(double scale);
  // the base layer of a map view: white, the base map, the feature layers
  void Draw(Tview& view);
  void doDraw(Tview& view) { Draw(view); }
  // the coordinate converter of the base map's drawer
  TlatLong2* getLL();
  TlatLong2* LatLong() { return getLL(); }

protected:
  // Only the copyright list: a C++ base is built before Tsilvanta's constructor has chosen
  // the file to open, so the opening itself is create, which that constructor calls once it
  // has chosen.
  TprojectBase();
  // opens the database file with its map locations, base map and feature layers
  void create(const std::string& filename);
  void ensureUid();
};

class Tsilvanta : public TprojectBase {
public:
  // empty: the working copy (blank when there is none); a path: that project file
  explicit Tsilvanta(const std::string& filename);
  ~Tsilvanta() override;
  const char* className() const override { return "Tsilvanta"; }

  static constexpr const char* workingCopyName = "current.silvantadb";

  std::string tempFile;
  bool ffailed = true;
  std::unique_ptr<TviewList> viewList;
  std::unique_ptr<Tgaz2> viewPoints;
  std::unique_ptr<Twoodland> woodland;

  bool failed() const { return ffailed; }
  // the working copy was left by a run that ended without closing it: its work was recovered
  bool recovered = false;
  static constexpr const char* recoveredMessage =
      "The program did not close properly last time. Every change completed before it stopped was recovered.";
  static constexpr const char* historyDroppedMessage =
      "The undo history of this project was made by an earlier version and cannot be kept; undo starts afresh.";
  void close();
  // A path, "new" (the working copy as a builder left it), "events" (blank temporal) or ""
  // (blank static). A path that cannot be read or is not a project leaves the open project
  // as it was: false, with the reason in lastError, which has also been shown.
  bool ChangeFile(const std::string& filename);
  void checkUpdates() {}
  void blankProject(bool asStatic, double x, double y);
  // the base layer (the base's own Draw, which this hides), then the woodland
  void Draw(Tview& view);
  void doDrawBase(Tview& view) { TprojectBase::Draw(view); }
  // the live layer: the woodland, the points and the wind farms; then the tree-free objects
  // are painted into the feature layers' identity view
  void doDrawLive(Tview& view);
  void doDraw(Tview& view) { Draw(view); }
  // collects the copyright lines of the scale and draws them; the second form draws the
  // lines collected last
  void DrawCopyright(Tbm24& bm, double ppmm, double scale);
  void DrawCopyright(Tbm24& bm, double ppmm);

  // "Save project", "Save project as" and the quick save: writes the woodland and the feature
  // layers into the working copy, then puts a snapshot of it in place of target. With asNew
  // the project first draws a new identity. On success filename becomes target. On failure
  // the target is untouched and lastError says why; nothing is shown.
  bool saveProject(const std::string& target, bool asNew);
  // the woodland and the feature layers into the working copy
  bool writeWorkingCopy();
  // Whether the project holds work that its file lacks: the working copy, brought up to date,
  // against the file named fname, table by table. Where the map was last shown and which tool
  // was chosen are no work; the file's name is where it was opened from. True for a project
  // without a file, whose file is gone or cannot be read, or that cannot be compared.
  bool differsFromFile();
  // the open project's recovered work is not in its file: the caption says "not saved"
  // until it is saved or another project is opened
  bool recoveredUnsaved = false;
  // an edit was made since the project was opened or saved: the caption says "not saved" too
  bool unsavedEdits = false;
  // the handler of the feature panel's changes: the layers go into the working copy at once
  void doFeaturesChanged(TObject* sender);
  std::string lastError;

  // Moves a working copy that would not open aside, named with the date and time, and gives
  // where it went (empty when it could not be moved).
  static std::string setAside(const std::string& workingCopy);
  // Removes the snapshots that saves of target left behind when their program ended midway
  // (".<name>.saving-<process id>" beside it); those of a process still running are kept.
  static void removeStaleSaves(const std::string& target);
  // Whether the file is an SQLite database that passes a quick check; with needSettings also
  // that it holds a settings table. The reason in error when not.
  // Without deep only what needs no reading of the database: present, readable, SQLite.
  static bool checkProjectFile(const std::string& file, bool needSettings, std::string& error, bool deep = true);

  // The working copy of the configuration folder, and the lock on it: the system's lock on a
  // file beside it, held by the program that has it open (by its start and each project it
  // opens, shared within the process) and gone with the process however it ends. A project
  // made while another program holds it opens read-only: on a private copy taken whole from
  // the working copy, so that nothing done here (edits, the undo journal, the running mark)
  // reaches the working copy, and it is never saved under the name the other program has.
  static std::string workingCopy();
  // taken: this process holds the lock (once more); heldElsewhere: another program does;
  // failed: the system locks nothing there (logged), and the program goes on without the lock
  static TfileLock::Result takeWorkingCopyLock();
  // gives back one take of this process
  static void releaseWorkingCopyLock();
  // whether another running program holds the lock (this process does not keep it)
  static bool workingCopyOpenElsewhere();
  // Works on a private copy: the working copy is held by another program (openElsewhere), or
  // the configuration folder cannot be written. Only a project open elsewhere is kept from
  // saving under its own name and over files that stand.
  bool readOnly = false;
  bool openElsewhere = false;
  // the working copy a read-only project was copied from, and the project file it named
  std::string readOnlyOf, readOnlyName;
  static constexpr const char* openElsewhereMessage =
      "This project is open in another window of the program. You can open it here read-only: you see it as it is "
      "now, nothing you do reaches it, and you can save what you do under another name only.";
  static constexpr const char* readOnlySaveMessage =
      "This project is open read-only: the other window of the program saves it under this name. Save it under "
      "another name.";
  // after the target's name
  static constexpr const char* readOnlyNewNameMessage =
      " already exists. This project is open read-only: it is saved under a new name only.";
  static constexpr const char* workingCopySaveMessage =
      " is the working copy of an open project and is never saved over. Save it under another name.";

  // Called after each step of a save (1 working copy written, 2 snapshot made, 3 snapshot on
  // disk, 4 renamed into place, 5 folder flushed); tests stop the process there.
  static std::function<void(int step)> saveStepHook;

  // Takes a project file that a builder made: it replaces the working copy only when it
  // proves to be a project, and the project reopens on it unnamed. Otherwise the open project
  // stays as it was (false, lastError says why).
  bool openBuilt(const std::string& builtFile);

private:
  // a file beside the working copy names the process that has it open, until it closes
  std::string runningMark() const;
  void markRunning(bool running);
  bool lastRunKilled() const;
  bool runningMarked = false;
  bool lockHeld = false;
  // a copy of the working copy (from) for a read-only project; false, with why, when it cannot
  // be read
  static bool makeReadOnlyCopy(const std::string& from, std::string& error);
  // a copy of the file beside the working copy, checked as a project; lastError when not
  bool stageIncoming(const std::string& path, std::string& incoming);
  bool replaceWorkingCopy(const std::string& incoming, const std::string& path);
  void insertTypeRows();
  // a project open read-only because another program has the working copy draws an identity
  // of its own
  void ownIdentityWhenOpenElsewhere();
};
