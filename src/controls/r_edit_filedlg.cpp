/*
 * Runs the system's file dialogs and checks what comes back before any of it is kept. Both pickers
 * fill a request, pass it to runFileDialog, treat an empty answer as a cancel, and set their
 * result fields only after the name checks succeed. They differ in what they remember: TwinPick
 * keeps one last folder for all files in the settings, while TwinFilePicker keeps a folder per
 * group in the shared store of recent files. The result fields mean something only after a call
 * returned true.
 */
#include "controls/r_edit_filedlg.h"

#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"

namespace {
// where a dialog starts when nothing is remembered: the documents folder, or the home folder
// where there is none. A folder that does not exist would leave the dialog in the program's
// working folder.
std::string documentsFolder() {
  std::string docs = specialFolder(TspecialFolder::documents);
  return directoryExists(docs) ? docs : specialFolder(TspecialFolder::home);
}
// the last folder of the choosers that remember one for all files, while it still exists; else
// the documents folder
std::string startIn(const std::string& remembered) {
  return !remembered.empty() && directoryExists(remembered) ? remembered : documentsFolder();
}
}  // namespace

bool checkOpenName(const std::string& name) {
  if (fileExists(name)) return true;
  errmsg("The file " + name + " does not exist.");
  return false;
}

// Changes name in place, so a caller must go on with the changed text. An empty name fails without
// a message; the other refusals show one or follow the user's own answer.
bool checkSaveName(std::string& name, const std::string& defaultExt, bool askOverwrite) {
  if (name.empty()) return false;
  // The extension is added before the overwrite question, so that typing "map" with default "png"
  // asks about "map.png", the file that would really be replaced. A "*" stands for any type and is
  // not added.
  if (extractFileExt(name).empty() && !defaultExt.empty() && defaultExt != "*") name += "." + defaultExt;
  std::string folder = extractFilePath(name);
  if (!directoryExists(folder) || !isWritable(folder)) {
    errmsg("The folder " + folder + " cannot be written to.");
    return false;
  }
  if (askOverwrite && fileExists(name) && !confirm(extractFileName(name) + " already exists. Do you want to replace it?", -1, -1))
    return false;
  return true;
}

// ---------------------------------------------------------------- TwinPick

TwinPick::TwinPick() : fList(std::make_unique<TStringList>()) {}
TwinPick::~TwinPick() = default;

namespace {
TfileDialogRequest requestFor(const std::vector<TfilterRec>& types) {
  TfileDialogRequest r;
  for (const TfilterRec& t : types) r.filters.emplace_back(os->fileDescription(t.ftype), Tos::getEXT(t.ftype));
  return r;
}
// The first type listed supplies the extension for a name saved without one; an empty list gives
// none, and the name stays as typed.
std::string firstExt(const std::vector<TfilterRec>& types) { return types.empty() ? std::string() : Tos::getEXT(types.front().ftype); }
}  // namespace

bool TwinPick::choosefile() {
  // The settings are read only while this picker has no folder of its own; later calls start where
  // the last choice was made.
  if (fpath.empty()) fpath = settings().readString("settings", "last path", "");
  TfileDialogRequest r = requestFor(types);
  r.kind = TfileDialogKind::open;
  r.title = chooseFileCaption;
  r.startFolder = startIn(fpath);
  r.multiselect = fmulti;
  std::vector<std::string> chosen = runFileDialog(r);
  if (chosen.empty()) return false;
  // One missing file rejects the whole selection. The test runs over all names before the first is
  // stored, so a refusal leaves fname and the saved folder as they were.
  for (const std::string& f : chosen)
    if (!checkOpenName(f)) return false;
  for (const std::string& f : chosen) fList->add(f);
  fname = chosen.front();
  fpath = extractFilePath(fname);
  fcount = static_cast<int32_t>(chosen.size());
  settings().writestring("settings", "last path", fpath);
  return true;
}

bool TwinPick::saveAs() {
  fmulti = false;
  TfileDialogRequest r = requestFor(types);
  r.kind = TfileDialogKind::save;
  r.title = saveAsCaption;
  // A name already held decides both the starting folder and the suggested name; the folder
  // remembered in the settings serves only when there is none.
  if (!fname.empty()) {
    r.startFolder = startIn(extractFilePath(fname));
    r.suggestedName = extractFileName(fname);
  } else {
    if (fpath.empty()) fpath = settings().readString("settings", "last path", "");
    r.startFolder = startIn(fpath);
  }
  std::vector<std::string> chosen = runFileDialog(r);
  if (chosen.empty()) return false;
  std::string name = chosen.front();
  // The check works on a local copy, so a refusal after the extension was added does not alter
  // fname.
  if (!checkSaveName(name, firstExt(types), withOverwritePrompt)) return false;
  fname = name;
  fpath = extractFilePath(fname);
  settings().writestring("settings", "last path", fpath);
  return true;
}

bool TwinPick::ChooseFolder() {
  TfileDialogRequest r;
  r.kind = TfileDialogKind::folder;
  r.title = chooseFolderCaption;
  r.acceptLabel = "Select";
  std::vector<std::string> chosen = runFileDialog(r);
  if (chosen.empty()) return false;
  // the desktop's folder chooser lets a name be typed that names no folder; only an existing
  // folder is a choice, as the shell's folder dialog offers no other
  if (!directoryExists(chosen.front())) {
    errmsg("The folder " + chosen.front() + " does not exist.");
    return false;
  }
  // Both fields get the folder with its trailing slash, so a file name can be appended directly.
  // Unlike the file choices, this one does not update the last path in the settings.
  fname = fpath = includeTrailingSlash(chosen.front());
  return true;
}

// ---------------------------------------------------------------- TwinFilePicker

TwinFilePicker::TwinFilePicker() : flist(std::make_unique<TStringList>()), fslist(std::make_unique<TStringList>()) {}
TwinFilePicker::~TwinFilePicker() = default;

// Creates the store when needed, since a picker can be used before any button has made it. The
// trailing slash is cut from the result, and an empty result tells open and save that the group
// has no folder yet.
std::string TwinFilePicker::getgroupdir(const std::string& group) {
  if (!recent) recent = std::make_unique<Trecent>();
  std::string d = recent->getrecent(group);
  if (!d.empty() && d.back() == '/') d.pop_back();
  return d;
}

void TwinFilePicker::setgroupdir(const std::string& group, const std::string& folder) {
  if (!recent) recent = std::make_unique<Trecent>();
  recent->setRecent(group, folder);
}

namespace {
// Lists the filter's types in rising order of code. filterIndex counts positions in that list, not
// codes: with types 3, 7 and 12 and default 7 it becomes 1. A default missing from the filter
// leaves indexWhenAbsent in place.
TfileDialogRequest pickerRequest(const std::bitset<256>& filter, int32_t defaultext, int32_t indexWhenAbsent) {
  TfileDialogRequest r;
  int pos = 0;
  r.filterIndex = indexWhenAbsent;
  for (int code = 0; code < 256; ++code) {
    if (!filter.test(static_cast<size_t>(code))) continue;
    if (code == defaultext) r.filterIndex = pos;
    r.filters.emplace_back(os->fileDescription(code), Tos::getEXT(code));
    ++pos;
  }
  return r;
}
}  // namespace

bool TwinFilePicker::open(const std::string& group) {
  // The lists are emptied before the dialog opens, so after a cancel they are empty while fname
  // still holds the earlier choice.
  flist->clear();
  fslist->clear();
  // The group's folder is looked up only while fpath is empty; a folder set by the caller or by an
  // earlier choice takes precedence.
  if (fpath.empty()) fpath = getgroupdir(group);
  if (!fpath.empty()) Application.processMessages();
  TfileDialogRequest r = pickerRequest(filter, defaultext, 0);
  r.kind = TfileDialogKind::open;
  r.startFolder = fpath.empty() ? documentsFolder() : fpath;
  r.multiselect = multiselect;
  // The cast gives null when butwin is null or is not a window control, and the request then has
  // no owner.
  r.owner = dynamic_cast<TWinControl*>(butwin);
  std::vector<std::string> chosen = runFileDialog(r);
  if (chosen.empty()) return false;
  for (const std::string& f : chosen)
    if (!checkOpenName(f)) return false;
  butwin = nullptr;
  fname = chosen.front();
  fpath = extractFilePath(fname);
  // Builds the form that TopenFileButton::asList takes apart: the folder first, then each name
  // after a '|'. Two files in folder F give "F|a.png|b.png". The three results list the files in
  // the same order.
  fmulti = fpath;
  for (const std::string& f : chosen) {
    fslist->add(extractFileName(f));
    flist->add(f);
    fmulti += "|" + extractFileName(f);
  }
  // Without a group name there is nothing to file the folder under, so it is kept only in fpath.
  if (!group.empty()) setgroupdir(group, fpath);
  return true;
}

bool TwinFilePicker::save(const std::string& group) {
  flist->clear();
  fslist->clear();
  if (fpath.empty()) fpath = getgroupdir(group);
  TfileDialogRequest r = pickerRequest(filter, defaultext, 0);
  r.kind = TfileDialogKind::save;
  r.startFolder = fpath.empty() ? documentsFolder() : fpath;
  // Only the name part of an earlier fname is suggested; its folder is not used, as the starting
  // folder comes from fpath or the group.
  r.suggestedName = extractFileName(fname);
  r.owner = dynamic_cast<TWinControl*>(butwin);
  std::vector<std::string> chosen = runFileDialog(r);
  if (chosen.empty()) return false;
  std::string name = chosen.front();
  // an existing file is replaced only when the user agrees: the callers (the colour file's
  // save) delete the chosen file and write it anew, so a slip in the dialog would lose a file
  if (!checkSaveName(name, Tos::getEXT(defaultext), true)) return false;
  // From here on the checked name is used, which may have gained an extension, so that the fields
  // and lists all name the file the caller will write.
  fname = name;
  fpath = extractFilePath(fname);
  flist->add(fname);
  fslist->add(extractFileName(fname));
  // A single name in the same form as after open, so callers can split either result the same way.
  fmulti = fpath + "|" + extractFileName(fname);
  if (!group.empty()) setgroupdir(group, fpath);
  return true;
}
