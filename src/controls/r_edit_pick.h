// Tpick: the one way pages ask for a file to open, a name to save under or a folder, by
// file-type codes and a recent-files group. Beside it: may a file be overwritten, which sheet
// or layer of a workbook or GeoPackage, the extensions of a set of types for captions, and
// the file buttons whose browsing goes through the picker.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_filebutton.h"

#include <array>
#include <bitset>
#include <functional>
#include <vector>
#include <memory>
#include <string>
#include <utility>

class TStringList;
class TQVdlg;
class TlistBox;
class Tedit;
class TfolderNameEdit;
class Tbutton;
class TVsplit;
class Tbm24;

using TfileTypes = std::bitset<256>;

// true for every request to go through the platform's dialogs; cleared only by tests of the
// program's own picker panel
extern bool useWindows;

// The path bar of the own picker: one box per folder of the path; a click on a part goes there.
class TpickPath : public TQVcontrol {
public:
  explicit TpickPath(TWinControl* owner);
  const char* className() const override { return "TpickPath"; }
  int32_t hit = -1;
  std::vector<std::string> list;   // each part with its trailing '/'
  std::vector<TRect> box;
  TNotifyEvent onresult;
  std::string caption;
  std::string saveFilename;
  void setPath(const std::string& path);
  // the parts up to and including the one under the pointer, or empty
  std::string getPath() const;
  void paint(TCanvas& canvas) override;

private:
  void layout();
};

// The own picker's preview of the selected image.
class Tview;

class TpickPreview : public TQVcontrol {
public:
  explicit TpickPreview(TWinControl* owner);
  ~TpickPreview() override;
  const char* className() const override { return "TpickPreview"; }
  std::string fname;
  std::unique_ptr<Tview> view;   // the objects' ground over the preview's client rectangle
  std::unique_ptr<Tbm24> bm;
  void setname(const std::string& name);
  void clearPreview();
  void paint(TCanvas& canvas) override;

private:
  // a drawing file or shapefile fitted into the bitmap
  void drawVectors(const std::string& name);
};

struct TSearchRec;

class Tpick : public TQVcontrol {
public:
  explicit Tpick(TWinControl* owner);
  ~Tpick() override;
  const char* className() const override { return "Tpick"; }

  enum : int32_t { chooseFolder = 1, chooseFolderOfType = 2, openFile = 3, saveFile = 4 };

  TWinControl* returnControl = nullptr;
  std::string winFname;
  std::string fpath;
  std::string fInitialDir;
  std::string ftable;
  std::string defaultFname;
  std::unique_ptr<TStringList> ffiles;
  std::vector<std::string> fext{"dra"};   // the allowed extensions as a list
  int32_t option = 0;
  bool multiselect = false;
  bool wantTables = true;
  bool allowNewDir = true;
  bool allowOverwrite = false;
  bool supressPreview = false;
  int32_t wantedBitDepth = 0;
  std::string defaultPrefix;
  bool withExtrawidth = false;   // the wide panel
  int32_t extrawidth = 250;
  int32_t xdivide = 0;

  // the own route's panel, made on its first request
  TQVdlg* dlg = nullptr;
  TpickPreview* pp = nullptr;
  TpickPath* pickPath = nullptr;
  TVsplit* split = nullptr;
  TlistBox* stv = nullptr;        // the folder tree: the path's folders, then the subfolders
  // the tree's own window procedure while stvProc stands in for it
  std::function<void(TMsg& msg)> FstvWndProc;
  TlistBox* fileList = nullptr;
  // the file list's columns, in pixels: name, size, type (kept hidden at 0) and date modified
  std::array<int32_t, 4> fileColumns{};
  std::vector<std::pair<std::string, int32_t>> typeList;   // the request's types: description, code
  TlistBox* typeBox = nullptr;    // the request's types, when several
  TlistBox* tableList = nullptr;
  Tedit* saveedit = nullptr;
  Tbutton* newBut = nullptr;
  std::string fextstr = ",dra,";  // ",ext,ext," or empty for every file
  std::string lfextstr = ",dra,"; // the same in lower case
  std::string newpath;
  std::unique_ptr<TfolderNameEdit> editing;   // the editor of a new sub-directory's name in the tree
  std::string caption;
  std::string savename;           // the own route's save name, completed with an extension
  bool withPreview = false, withtable = false;
  bool hit = false;               // the pointer over the wide box
  TRect extraBox;
  std::vector<std::string> treeFolders;   // the folder of each row of the tree

  // moves the own panel to a folder; a folder that does not exist is ignored
  void setPath(const std::string& folder);
  // the divider between tree and files; positions outside 150 .. 400 are refused
  bool setDivider(int x);
  // the save name with an allowed extension
  std::string newname(const std::string& typed) const;
  void doClick(TObject* sender);
  // the dialog's pre-show (sender the dialog; it then runs again later with the picker as
  // sender), the picker's layout (its resize event) and the pointer over and clicks on the
  // picker itself
  void doPreShow(TObject* sender);
  void doResize();
  void doMouseMove(int x, int y);
  void doMouseDown(TMouseButton button, int x, int y);
  void toggleWide();
  // a file named on the clipboard (in the current folder, or a full path) becomes the choice
  bool selectFromClipboard();
  // the named item of the file list becomes the choice; false when the list has none
  bool scrollTo(const std::string& name);
  // whether the file list shows an item of the folder
  bool doAddFolder(const TSearchRec& item);
  // the tree's window procedure: before the tree handles a message its horizontal scroll bar
  // is set to show only when its rows are wider than its room
  void stvProc(TMsg& msg);
  void paint(TCanvas& canvas) override;

  const std::string& filename() const { return winFname; }
  void setFilename(const std::string& name) { defaultFname = name; }
  // the folder with a trailing '/', or empty when none was set
  std::string path() const;
  const std::string& initialdir() const { return fInitialDir; }
  void setInitialdir(const std::string& folder) { fInitialDir = folder; }
  const std::string& table() const { return ftable; }
  TStringList& files() { return *ffiles; }
  // the folder, then "|" and each chosen name, when the own route took several; else empty
  std::string multiname() const;
  // the allowed extensions, "ext" or "ext,ext" (empty for every file), as a list and as
  // comma texts
  void setext(const std::string& ext);

  bool Open(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes);
  bool Open(const std::string& group, const TfileTypes& fTypes);
  bool Open(TWinControl* button, const std::string& group, const TfileTypes& fTypes);
  bool Open(int screenx, int screeny, const std::string& group, int fType);
  bool Open(const std::string& group, int fType);
  bool Open(int screenx, int screeny, int fType);
  bool Open(int fType);
  bool Open(TWinControl* button, int fType);
  bool Open(TWinControl* button, const std::string& group, int fType);

  bool Save(int screenx, int screeny, const std::string& group, int fType);
  bool Save(const std::string& group, int fType);
  bool Save(TWinControl* button, int fType);
  bool Save(int fType);
  bool Save(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes);
  bool Save(const std::string& group, const TfileTypes& fTypes);
  bool Save(TWinControl* button, const std::string& group, const TfileTypes& fTypes);
  bool Save(TWinControl* button, const TfileTypes& fTypes);

  bool chooseDir(int screenx, int screeny, const std::string& group, int fileType);
  bool chooseDir(const std::string& group);
  bool chooseDir(const std::string& group, int fileType);
  bool chooseDir(TWinControl* button, int fileType, const std::string& group);
  bool chooseDir(int screenx, int screeny, const std::string& group);

private:
  void record(const std::string& group, const std::string& file);
  bool ownOpen(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes);
  bool ownSave(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes);
  bool ownChooseDir(int screenx, int screeny, const std::string& group, int fileType);
  int runOwn(int screenx, int screeny, int w, int h);
  void buildPanel();
  void makeTree();
  void fillTree();
  void setTypes(const TfileTypes& fTypes);
  void editNewFolder();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // seen by delayed work
  void fillFiles();
  void treeRange();
  void releaseTree();
  void setFileColumns(int nameWidth);
  void drawFileRow(int index, bool selected, const TRect& rect);
  std::vector<TSearchRec> fileRows_;   // the listed files' details, by item id
  void fileClick();
  void enableOk();
  int listedFiles() const;
};

// a set of one file type
TfileTypes fileTypes(int fType);
// where a pop-up placed at a button opens: its top-right corner on the screen
TPoint besideButton(TWinControl* button);

// may the file be written: overwriting allowed by the settings, no such file, or the user
// agrees
bool OverwriteOK(int screenx, int screeny, const std::string& filename);
// the sheet of a workbook or layer of a GeoPackage to use, asked when there are several;
// empty when none was chosen or there is none
std::string getTable(const std::string& filename, int screenx, int screeny);
// The layer of a GeoPackage that a layer of the program is to be read from: the only one the
// file holds, or the one the user picks ("Choose table", as getTable asks). Attribute tables
// hold no geometry and are not offered. Empty when the question is cancelled, or when the file
// holds no layer, which the user is told in words, with the attribute tables it holds instead.
std::string chooseLayerTable(const std::string& filename, int screenx, int screeny);
// "*.csv" for one type, "bmp,tif" for several, "" for none
std::string extStr(const TfileTypes& fTypes);

// The file buttons of the pages: the recent-files buttons whose "Browse" goes through Tpick.
namespace picking {

class TopenFileButton : public ::TopenFileButton {
public:
  TopenFileButton(TWinControl* owner, const std::string& group, int32_t defaulttype, const TfileTypes& filter);
  const char* className() const override { return "TopenFileButton"; }
  void doBrowse(TObject* sender);
};

class TsaveFileButton : public ::TsaveFileButton {
public:
  TsaveFileButton(TWinControl* owner, const std::string& group, int32_t defaulttype, const TfileTypes& filter);
  const char* className() const override { return "TsaveFileButton"; }
  std::string sourcePrefix;
  void doBrowse(TObject* sender);
};

}  // namespace picking
