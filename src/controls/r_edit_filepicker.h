// The older file picker of the control library: the platform's dialogs while
// UseWindowsFilePicker is set, otherwise a panel of its own in the dialog host with the
// folders of the path, a list of subfolders and files with sizes and dates, file types, a
// name box, new folder, up one level and delete buttons, and a clickable path bar. Paths can
// be written with the named data-store folders of an ini file.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"

#include <bitset>
#include <memory>
#include <string>
#include <vector>

class TDIBSection;
class TQVdlg;
class TQVini;
class Tbutton;
class TStringList;

// true: the older picker uses the platform's dialogs; set at start and never cleared by the
// program
extern bool UseWindowsFilePicker;
// the folder tree offers the user's documents folder as a top entry
extern bool showDocumentsFolder;

// "512 bytes", "1.5 Kb", "2.0 Mb", "3.1 Gb"
std::string fileSizeText(int64_t bytes);
// a date-time value (days since 30 December 1899) as dd/mm/yyyy hh:mm; empty for none
std::string shortDateTime(double dt);

// The ground of the file pickers' panels and path bars: the control's own painting, then the
// dialog colour over the whole of it, and the program's font at its size on the canvas.
void paintPickerGround(TCanvas& canvas, TQVcontrol& panel);

// Fills a folder tree: the user's places (home, documents, mounted volumes, the root) as top
// rows; under the deepest place that holds path, the folders down to path, then path's own
// visible subfolders. folders gets the folder of each row; answers the row of path. Without
// withDocs the documents folder is no place of its own; with writableOnly only places that
// can be written to are offered (choosing where to save).
int fillFolderTree(TlistBox& box, std::vector<std::string>& folders, const std::string& path, bool withDocs = true,
                   bool writableOnly = false);

// Edits the name of a row's folder or file in place, over the row of a list: Return (or
// leaving the box after typing) renames it, unless the name is empty, holds a '/', or names
// something that exists already; then the old name stays, with a beep.
class TfolderNameEdit : public Tedit {
public:
  TfolderNameEdit(TlistBox& list, int row, const std::string& path);
  const char* className() const override { return "TfolderNameEdit"; }
  std::string folder;   // the folder with a trailing '/', or the file
  std::function<void(const std::string& renamed)> onRenamed;
  // the folder renamed to the typed name: true when it was
  bool commit();
};

// The subfolders (not hidden, first) and the files of the filter's types of one folder, in
// columns "FILENAME", "SIZE", "DATE MODIFIED" and "DATE CREATED".
class TDirList : public TlistBox {
public:
  explicit TDirList(TWinControl* owner);
  const char* className() const override { return "TDirList"; }
  std::string fpath;
  std::bitset<256> filter;
  TNotifyEvent onSelect, onDirectory;
  std::vector<bool> isFolder;     // per row
  std::vector<std::string> names; // per row, without folder
  // per row: size in bytes, modified and created date-time values (0: not known)
  std::vector<int64_t> sizes;
  std::vector<double> modified, created;
  TQVcontrol* header = nullptr;   // the column titles, above the list on the same parent
  void setpath(const std::string& path);
  // the list with its column titles above it in that box
  void placeWithHeader(int left, int top, int width, int height);
  // a row's text in column 0 (name), 1 (size), 2 (modified) or 3 (created); folders show a name only
  std::string columnText(int row, int column) const;
  // the left edge of each column and the right edge of the last, in pixels
  static int columnLeft(int column);
  // the row's name edited in place (also F2 on the selected row); renaming renames the file
  // or folder and lists the folder again
  std::unique_ptr<TfolderNameEdit> renameEdit;
  void startRename(int row);
  void wndProc(TMsg& msg) override;
};

// The folders from the root down to the current one, with the documents folder first when
// asked for.
class TdirView : public TlistBox {
public:
  explicit TdirView(TWinControl* owner);
  const char* className() const override { return "TdirView"; }
  std::string docPath, fpath;
  bool withDocs = false;
  bool asSave = false;
  std::vector<std::string> folders;   // per row
  TNotifyEvent onChangePath;
  void setPath(const std::string& path);
  // builds the tree again from the places, keeping the current folder
  void Restart();
  // whether the row stands on the current path (drawn white on the selection colour)
  bool onPath(int row) const;
  // a folder's name edited in place (also F2 on the selected row); places keep theirs
  std::unique_ptr<TfolderNameEdit> renameEdit;
  void startRename(int row);
  void wndProc(TMsg& msg) override;

private:
  void drawRow(int index, const TRect& rect);
  int pathFirst_ = -1, pathLast_ = -1;
};

class TfilePicker : public TQVcontrol {
public:
  explicit TfilePicker(TWinControl* owner);
  ~TfilePicker() override;
  const char* className() const override { return "TfilePicker"; }

  enum : int32_t { modeOpen = 0, modeSave = 1, modeFolder = 2, modeSaveFolder = 3, modeOpenOrNew = 4 };

  TdirView* dv = nullptr;
  TDirList* dl = nullptr;
  TlistBox* typeBox = nullptr;
  int32_t typecnt = 0;
  std::unique_ptr<TStringList> fList, flonglist, dNames;
  std::string fpath, fext, fMultiName, fname, dname;
  Tedit* edit = nullptr;
  bool fvalid = false;
  std::unique_ptr<TQVini> fini;   // section "data stores": name=folder
  Tbutton *newBut = nullptr, *upBut = nullptr, *delBut = nullptr, *okBut = nullptr;
  std::bitset<256> ffilter;
  bool allownew = true;
  int32_t fdef = 1;
  std::vector<TRect> boxes;
  std::vector<std::string> paths;
  int32_t hit = -1;
  int32_t pickmode = modeOpen;
  bool multiselect = false;
  bool withPreview = false;
  std::string projectDir, defaultPath;
  bool withOverwritePrompt = true;
  TNotifyEvent onFilePicked, onFinish, onFilter;
  std::unique_ptr<TQVdlg> dlg;   // the dialog host, made on the first showing and kept

  bool open(const std::string& group, bool asSave = false);
  bool openOrNew(const std::string& group);
  bool save(const std::string& group);
  bool ChooseDirectory(const std::string& group);
  bool ChooseSaveDirectory(const std::string& group);
  void setF(const std::bitset<256>& filter);
  void setDef(int32_t type);
  void setname(const std::string& name);
  void setnames(const TStringList& names);
  const std::string& getFname() const { return fname; }
  const std::string& getPath() const { return fpath; }
  // a path written with the longest data-store folder that begins it as "<name>"
  std::string tokenIze(const std::string& path) const;
  std::string deTokenIze(const std::string& path) const;
  // an existing file not in use, or a new file's folder open to writing
  bool canWrite(const std::string& file) const;
  int32_t naturalwidth() const;
  // the folder tree built again (after folders came or went)
  void RefreshTree();

  std::unique_ptr<TfolderNameEdit> nameEdit;   // while a new folder's name is edited

  // the panel's actions
  void goTo(const std::string& folder);
  void upOneLevel();
  std::string newFolder();
  // deletes the selected files at once; the count deleted
  int deleteSelected();
  void doSelect();
  void paint(TCanvas& canvas) override;

private:
  static void toolIcon(Tbutton& b, int32_t tool, std::unique_ptr<TDIBSection>& icon);
  std::unique_ptr<TDIBSection> upIcon_, delIcon_;
  bool runOwn(const std::string& group);
  bool runPlatform(const std::string& group);
  void layout();
  void refreshOk();
};
