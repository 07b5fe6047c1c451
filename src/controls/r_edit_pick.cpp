/*
 * Asks the user for a file to open, a name to save under or a folder, and hands the answer to the
 * pages and their file buttons. The overloads reduce a button, a single type code or a missing
 * position to one full form each of Open, Save and chooseDir. That form either runs the platform's
 * dialog here or, with useWindows cleared, passes the request to the picker's own panel. Answers
 * are left in the picker's fields, to be read after a true result, and chosen files also go to the
 * recent lists. The free functions settle which table of a file to use and whether a file may be
 * replaced.
 */
#include "controls/r_edit_pick.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_filepicker.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_File.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "storage/r_ExcelLite.h"
#include "storage/r_recent2.h"
#include "vector/r_GeoPackage.h"

bool useWindows = true;

namespace {

// Types reach the dialog in ascending code order, whatever order the caller set them in.
void addTypes(TwinPick& wp, const TfileTypes& fTypes) {
  for (int code = 0; code < 256; ++code)
    if (fTypes.test(static_cast<size_t>(code))) wp.addType(code);
}
}  // namespace

// A code outside 0 to 255 gives an empty set; without the range test, bitset::set would throw
// std::out_of_range.
TfileTypes fileTypes(int fType) {
  TfileTypes s;
  if (fType >= 0 && fType < 256) s.set(static_cast<size_t>(fType));
  return s;
}

// Without a button the answer is (-1, -1), the same "no position" that the overloads without
// coordinates pass on.
TPoint besideButton(TWinControl* button) {
  return button ? button->clientToScreen(TPoint{button->width(), 0}) : TPoint{-1, -1};
}

// ---------------------------------------------------------------- Tpick

// without an owner the main window holds the picker, and takes the focus back when it goes
Tpick::Tpick(TWinControl* owner)
    : TQVcontrol(owner ? owner : Application.mainForm()),
      returnControl(owner ? owner : Application.mainForm()),
      ffiles(std::make_unique<TStringList>()) {
  // The recent list is shared: the first picker makes it and later ones reuse it. record() uses it
  // without a null test, so it must exist once a picker does.
  if (!recent) recent = std::make_unique<Trecent>();
  // These settings are read once per picker, so a change made while one exists does not alter its
  // fields.
  TQVini& ini = settings();
  allowOverwrite = ini.readString("settings", "allow overwrite", "no") == "yes";
  withExtrawidth = ini.readString("settings", "show picker wide", "no") == "yes";
  (void)ini.readInteger("settings", "picker extra width", 250);
  extrawidth = 250;
  // Only the default is scaled: setDivider stores the divider in screen pixels, so a stored value
  // must not be scaled again.
  xdivide = ini.readInteger("settings", "picker divider", os->gp(250));
  // on the platform's route the picker has no size and so never shows on its owner
  setBounds(0, 0, 0, 0);
  hide();
  // the own route's panel, hidden until a request of that route shows it
  buildPanel();
}

// Work delayed by the own panel holds a weak reference to alive_, which expires as the members are
// destroyed, so a late callback finds the picker gone and does nothing.
Tpick::~Tpick() {
  // the own panel's controls go with the picker (the platform frees no children)
  delete newBut;
  delete saveedit;
  delete split;
  delete pp;
  // The path bar, the file list and the tree are made on demand and may still be null here, which
  // delete accepts.
  delete pickPath;
  delete tableList;
  delete typeBox;
  delete fileList;
  // the tree gets its own window procedure back before it goes
  releaseTree();
  delete stv;
  if (returnControl && returnControl->visible()) returnControl->setFocus();
}

// The folder with one closing slash: "/data" gives "/data/", "/data/" stays as it is, and a text
// without any slash counts as no folder. The slash test also keeps back() from being called on an
// empty string.
std::string Tpick::path() const {
  if (fpath.find('/') == std::string::npos) return std::string();
  return fpath.back() == '/' ? fpath : fpath + "/";
}

// The group remembers both the folder and the file. Unlike recent, recent2 may be absent, so it is
// tested.
void Tpick::record(const std::string& group, const std::string& file) {
  recent->setRecent(group, extractFilePath(file));
  recent->add(group, file);
  if (recent2) recent2->add(file);
}

// The other Open overloads end here. On the platform's route the position serves only the table
// question below; the own route places its panel by it.
bool Tpick::Open(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes) {
  if (!useWindows) return ownOpen(screenx, screeny, group, fTypes);
  option = openFile;
  Application.processMessages();
  TwinPick wp;
  addTypes(wp, fTypes);
  // callers that ask for several files (the terrain import) get them all
  wp.setMultiselect(multiselect);
  if (!wp.open()) return false;
  winFname = wp.filename();
  // Names are kept without their folder, so a full path is path() followed by an entry of files().
  for (int i = 0; i < wp.files().count(); ++i) ffiles->add(extractFileName(wp.files()[i]));
  fpath = includeTrailingSlash(extractFilePath(winFname));
  // A workbook needs a sheet as well. If none is chosen or found, the request fails before
  // anything is recorded, so the recent lists stay unchanged.
  if (Tos::getFileType(winFname) == fileXlsx) {
    ftable = getTable(winFname, screenx, screeny);
    if (ftable.empty()) return false;
  }
  for (int i = 0; i < wp.files().count(); ++i) record(group, wp.files()[i]);
  return true;
}

bool Tpick::Open(const std::string& group, const TfileTypes& fTypes) { return Open(-1, -1, group, fTypes); }

bool Tpick::Open(TWinControl* button, const std::string& group, const TfileTypes& fTypes) {
  TPoint p = besideButton(button);
  return Open(p.x, p.y, group, fTypes);
}

bool Tpick::Open(int screenx, int screeny, const std::string& group, int fType) {
  return Open(screenx, screeny, group, fileTypes(fType));
}

bool Tpick::Open(const std::string& group, int fType) { return Open(-1, -1, group, fileTypes(fType)); }

// With no group given, the type's extension names it, so requests for the same type share one
// recent list.
bool Tpick::Open(int screenx, int screeny, int fType) { return Open(screenx, screeny, Tos::getEXT(fType), fileTypes(fType)); }

bool Tpick::Open(int fType) { return Open(-1, -1, Tos::getEXT(fType), fileTypes(fType)); }

bool Tpick::Open(TWinControl* button, int fType) { return Open(button, Tos::getEXT(fType), fileTypes(fType)); }

bool Tpick::Open(TWinControl* button, const std::string& group, int fType) { return Open(button, group, fileTypes(fType)); }

// The other Save overloads end here. The group affects only the recent lists on this route, not
// the dialog.
bool Tpick::Save(int screenx, int screeny, const std::string& group, const TfileTypes& fTypes) {
  if (!useWindows) return ownSave(screenx, screeny, group, fTypes);
  option = saveFile;
  Application.processMessages();
  TwinPick wp;
  addTypes(wp, fTypes);
  wp.setFilename(defaultFname);
  // the dialog's own question decides about replacing a file on this route
  wp.withOverwritePrompt = true;
  if (!wp.saveAs()) return false;
  winFname = wp.filename();
  // A save fills files() too, with its single name, so takeAnswer can treat both kinds of request
  // alike.
  ffiles->add(extractFileName(winFname));
  fpath = includeTrailingSlash(extractFilePath(winFname));
  record(group, winFname);
  return true;
}

bool Tpick::Save(int screenx, int screeny, const std::string& group, int fType) {
  return Save(screenx, screeny, group, fileTypes(fType));
}

bool Tpick::Save(const std::string& group, int fType) { return Save(-1, -1, group, fileTypes(fType)); }

bool Tpick::Save(TWinControl* button, int fType) {
  TPoint p = besideButton(button);
  return Save(p.x, p.y, Tos::getEXT(fType), fileTypes(fType));
}

bool Tpick::Save(int fType) { return Save(-1, -1, Tos::getEXT(fType), fileTypes(fType)); }

bool Tpick::Save(const std::string& group, const TfileTypes& fTypes) { return Save(-1, -1, group, fTypes); }

bool Tpick::Save(TWinControl* button, const std::string& group, const TfileTypes& fTypes) {
  TPoint p = besideButton(button);
  return Save(p.x, p.y, group, fTypes);
}

bool Tpick::Save(TWinControl* button, const TfileTypes& fTypes) {
  std::string group;
  // The group is built from the extensions in code order, such as "bmp,tif", so the same set of
  // types gives the same recent list however it was put together.
  for (int code = 0; code < 256; ++code)
    if (fTypes.test(static_cast<size_t>(code))) group += (group.empty() ? "" : ",") + Tos::getEXT(code);
  return Save(button, group, fTypes);
}

// On the platform's route only fpath takes the answer, read through path(); winFname and files()
// are left alone, and the type does not narrow the dialog.
bool Tpick::chooseDir(int screenx, int screeny, const std::string& group, int fileType) {
  if (!useWindows) return ownChooseDir(screenx, screeny, group, fileType);
  option = fileType > 0 ? chooseFolderOfType : chooseFolder;
  Application.processMessages();
  TwinPick wp;
  if (!wp.ChooseFolder()) return false;
  fpath = includeTrailingSlash(wp.path());
  return true;
}

bool Tpick::chooseDir(const std::string& group) { return chooseDir(-1, -1, group, 0); }

bool Tpick::chooseDir(const std::string& group, int fileType) { return chooseDir(-1, -1, group, fileType); }

bool Tpick::chooseDir(TWinControl* button, int fileType, const std::string& group) {
  TPoint p = besideButton(button);
  return chooseDir(p.x, p.y, group, fileType);
}

bool Tpick::chooseDir(int screenx, int screeny, const std::string& group) { return chooseDir(screenx, screeny, group, 0); }

// ---------------------------------------------------------------- unit functions

bool OverwriteOK(int screenx, int screeny, const std::string& filename) {
  // The setting comes first, then the file's existence, so the user is asked only when a file
  // would really be replaced without standing permission.
  if (settings().readString("settings", "allow overwrite", "no") == "yes") return true;
  if (!Tos::FileExists(filename)) return true;
  Application.processMessages();
  return AreYouSure(screenx, screeny, "\"" + filename + " already exists. Overwrite?");
}

// A file of another type leaves the names empty and so gives an empty result, the same as a
// cancelled question; callers cannot tell the two apart.
std::string getTable(const std::string& filename, int screenx, int screeny) {
  TStringList names;
  switch (Tos::getFileType(filename)) {
    case fileXlsx: getSheets(filename, names); break;
    case fileGeoPackage: gpkgLayers(filename, names); break;
    default: break;
  }
  // A single table is taken without asking.
  if (names.count() == 1) return names[0];
  if (names.count() == 0) return std::string();
  TPopList2 list(screenx, screeny);
  list.caption = os->wd("general", "Choose table");
  for (int i = 0; i < names.count(); ++i) list.listBox()->add(names[i], i);
  if (!list.execute()) return std::string();
  // The list was filled in the order of names, so its row number is the index into names; the
  // range test covers a confirmed list with no row selected.
  int chosen = list.lb->itemIndex();
  return chosen >= 0 && chosen < names.count() ? names[chosen] : std::string();
}

std::string chooseLayerTable(const std::string& filename, int screenx, int screeny) {
  TStringList layers;
  // An unreadable file and one without layers are told apart here because getTable would return an
  // empty string for both without a word.
  if (!gpkgLayers(filename, layers)) {
    yo(filename + ": not a GeoPackage file that can be read, so no layer is loaded");
    return std::string();
  }
  if (layers.count() == 0) {
    TStringList attributes;
    gpkgAttributeTables(filename, attributes);
    std::string names;
    // Two attribute tables a and b read ", only the attribute tables a, b" in the message; with
    // none, that part is left out.
    for (int i = 0; i < attributes.count(); ++i) names += (i ? ", " : "") + attributes[i];
    yo(filename + ": the GeoPackage holds no layer with geometry" +
       (names.empty() ? std::string()
                      : std::string(", only the attribute table") + (attributes.count() > 1 ? "s " : " ") + names) +
       ", so no layer is loaded");
    return std::string();
  }
  return getTable(filename, screenx, screeny);
}

std::string extStr(const TfileTypes& fTypes) {
  std::string s;
  for (int code = 0; code < 256; ++code)
    if (fTypes.test(static_cast<size_t>(code))) s += (s.empty() ? "" : ",") + Tos::getEXT(code);
  // A comma means several extensions, which stay a plain list; a lone "csv" becomes "*.csv", and
  // an empty set stays empty.
  if (s.empty() || s.find(',') != std::string::npos) return s;
  return "*." + s;
}

// ---------------------------------------------------------------- file buttons

namespace picking {

namespace {
// the picker's answer handed to the button: the file, and every file when several were taken
void takeAnswer(::TopenFileButton& b, Tpick& p, bool ok) {
  b.pendingResult = ok;
  // After a cancelled request the button keeps the file it had; only pendingResult changes.
  if (!ok) return;
  b.fname = p.filename();
  b.fcount = p.files().count();
  b.fmultiname.clear();
  // Several files become the folder followed by "|" and each name: a.csv and b.csv in /data give
  // "/data/|a.csv|b.csv". For one file the text stays empty and fname alone carries the answer.
  if (p.files().count() > 1) {
    b.fmultiname = p.path();
    for (int i = 0; i < p.files().count(); ++i) b.fmultiname += "|" + p.files()[i];
  }
}
}  // namespace

TopenFileButton::TopenFileButton(TWinControl* owner, const std::string& group, int32_t defaulttype,
                                 const TfileTypes& filter)
    : ::TopenFileButton(owner, filter, defaulttype, group) {
  setF(filter);
  onBrowse = [this](TObject* s) { doBrowse(s); };
}

void TopenFileButton::doBrowse(TObject*) {
  // Each browse gets a fresh picker, so no names from an earlier one linger in files(). It ends
  // with this method, so its answer must be copied out before then.
  Tpick p(Application.mainForm());
  if (defaultext > 0) p.setext(Tos::getEXT(defaultext));
  p.multiselect = multiselect;
  bool ok = p.Open(this, group, ffilter);
  takeAnswer(*this, p, ok);
}

TsaveFileButton::TsaveFileButton(TWinControl* owner, const std::string& group, int32_t defaulttype,
                                 const TfileTypes& filter)
    : ::TsaveFileButton(owner, filter, defaulttype, group) {
  onBrowse = [this](TObject* s) { doBrowse(s); };
}

void TsaveFileButton::doBrowse(TObject*) {
  Application.processMessages();
  Tpick p(Application.mainForm());
  p.defaultPrefix = sourcePrefix;
  if (defaultext > 0) p.setext(Tos::getEXT(defaultext));
  bool ok = p.Save(this, group, ffilter);
  takeAnswer(*this, p, ok);
}

}  // namespace picking
