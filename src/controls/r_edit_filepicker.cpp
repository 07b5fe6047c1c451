/*
 * Picks files and folders, either through the platform's own dialogs or in a panel of its own that
 * shows a folder tree, a file list, a path bar and buttons. A request sets the mode and goes to
 * runPlatform, to chooseFolder or to runOwn, which builds its controls once and shows them in a
 * kept modal dialog. Within the panel a click in the tree, list or path bar ends in goTo, which
 * stores the folder in fpath and refills both lists from it. After acceptance the choice is copied
 * to fname, fList, flonglist and fMultiName, or just to fpath for folders, and the folder is
 * recorded under the caller's group.
 */
#include "controls/r_edit_filepicker.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_pickers.h"
#include "platform/p_canvas.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_filetimes.h"
#include "platform/p_folderdialog.h"
#include "platform/p_places.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

// Read anew on each request, so switching it takes effect from the next open, save or directory
// choice.
bool UseWindowsFilePicker = true;
// Copied into withDocs when a TdirView is constructed, so a later change does not reach a tree
// that already exists.
bool showDocumentsFolder = false;

namespace {
// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char can hold for non-ASCII text.
std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}
// where the platform's dialogs start: the group's recent folder, else the current folder
std::string recentOrCurrent(const std::string& group) {
  // An empty group means the caller wants no memory of folders, so the recent list is not asked.
  // If the current folder cannot be read either, the result is empty rather than an exception.
  const std::string start = group.empty() ? std::string() : getRecent().getrecent(group);
  if (!start.empty()) return start;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : includeTrailingSlash(cwd.string());
}
}  // namespace

// Formats a day count with the time as its fraction, as day/month/year hour:minute. Zero and below
// give an empty text, which leaves the cell blank. For example 25569.5 splits into day 25569 and
// 720 minutes and gives "01/01/1970 12:00".
std::string shortDateTime(double dt) {
  if (dt <= 0) return std::string();
  long days = static_cast<long>(std::floor(dt));
  int minutes = static_cast<int>(std::lround((dt - static_cast<double>(days)) * 1440.0));
  // Rounding to whole minutes can reach 1440 just before midnight; carrying it into the day avoids
  // printing "24:00".
  if (minutes >= 1440) {
    ++days;
    minutes -= 1440;
  }
  // civil date from days since 1970-01-01 (25569 days after the base date)
  long z = days - 25569 + 719468;
  // The calendar repeats every 146097 days (400 years), and here years start in March so that the
  // leap day falls last. For day 25569, z is 719468, era 4, doe 135080, yoe 369 and y 1969. Then
  // doy is 306 and mp 10, which gives day 1 and month 1; January and February belong to the next
  // calendar year, so y becomes 1970.
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp + (mp < 10 ? 3 : -9);
  if (m <= 2) ++y;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02ld/%02ld/%04ld %02d:%02d", d, m, y, minutes / 60, minutes % 60);
  return buf;
}

// F2 edits a row's name in place, as in the desktop's file managers
constexpr uintptr_t renameKey = VK_F1 + 1;

// Below 1024 the exact byte count is shown, otherwise one decimal in the largest fitting unit:
// 1536 gives "1.5 Kb". The division stops at Gb, so 2048 Gb stays "2048.0 Gb".
std::string fileSizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* units[3] = {" Kb", " Mb", " Gb"};
  double v = static_cast<double>(bytes);
  // Starting at -1 is sound because only values of at least 1024 get here: the loop runs at least
  // once and u is 0 to 2 when units is indexed.
  int u = -1;
  while (v >= 1024 && u < 2) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%s", v, units[u]);
  return buf;
}

// ---------------------------------------------------------------- TDirList

namespace {
// Titles, widths and the cases of TDirList::columnText share one column order, so a change to one
// must be made in all three.
const char* const columnTitles[4] = {"FILENAME", "SIZE", "DATE MODIFIED", "DATE CREATED"};
const int columnWidths[4] = {150, 80, 130, 130};
// a row under the mouse
constexpr TColor hotRowColour = 0xFCFAF5;
// the lines between rows and between columns
constexpr TColor gridColour = 0xF0F0F0;
// design pixels on this screen
int gp(int v) { return os->gp(v); }

// the column titles over the list, as a list view's header
class TDirListHeader : public TQVcontrol {
public:
  explicit TDirListHeader(TWinControl* owner) : TQVcontrol(owner) {}
  const char* className() const override { return "TDirListHeader"; }
  void paint(TCanvas& c) override {
    TQVcontrol::paint(c);
    c.brush.style = TBrushStyle::bsSolid;
    c.brush.color = RGB(240, 240, 240);
    c.fillRect(clientRect());
    c.pen = TPen{};
    c.pen.color = RGB(160, 160, 160);
    c.setBkMode(TRANSPARENT);
    c.font.color = clBlack;
    for (int k = 0; k < 4; ++k) {
      // The edges come from TDirList::columnLeft, the same source the rows use, which keeps titles
      // and cells aligned. Asking for column 4 is valid and gives the right edge of the last one.
      int x = TDirList::columnLeft(k), right = TDirList::columnLeft(k + 1);
      if (fontman) fontman->VCentredText(c, x + gp(4), 0, height(), columnTitles[k]);
      c.moveTo(right - 1, 2);
      c.lineTo(right - 1, height() - 2);
    }
    c.moveTo(0, height() - 1);
    c.lineTo(width(), height() - 1);
  }
};
}  // namespace

// The header is created under the same owner, as a sibling of the list and not its child, so it
// has to be placed and shown along with it; placeWithHeader does that.
TDirList::TDirList(TWinControl* owner) : TlistBox(owner) {
  header = new TDirListHeader(owner);
  // the row under the pointer names itself in full in the hint
  onChangeOver = [this](TObject*) {
    // over can lie outside the rows, for instance when the pointer is on none, so it is checked
    // before it indexes names. The hint is emptied in that case.
    const bool row = over >= 0 && over < static_cast<int>(names.size());
    hint = row ? fpath + names[static_cast<size_t>(over)] : std::string();
    showHint = row;
  };
  // A click is passed on by the kind of row: onDirectory for a folder, onSelect for a file. The
  // list does not change folder by itself; the owner does that in its handler.
  onListClick = [this](TObject*) {
    int i = itemIndex();
    if (i < 0 || i >= static_cast<int>(isFolder.size())) return;
    if (isFolder[static_cast<size_t>(i)]) {
      if (onDirectory) onDirectory(this);
    } else if (onSelect) {
      onSelect(this);
    }
  };
  // each row drawn again over the list's own drawing: the name cut at its column, then the details
  onPostDrawItem = [this](TWinControl*, int index, bool isSelected, const TRect& rect) {
    if (index < 0 || index >= static_cast<int>(names.size())) return;
    TCanvas& c = raster().canvas();
    // The whole row is filled first, which wipes out the text the list has just drawn; without
    // this the two drawings would show through each other.
    c.brush.style = TBrushStyle::bsSolid;
    c.brush.color = isSelected ? dlgColour : index == over ? hotRowColour : clWhite;
    c.fillRect(rect);
    c.setBkMode(TRANSPARENT);
    c.font.color = clBlack;
    for (int k = 0; k < 4; ++k) {
      std::string text = columnText(index, k);
      if (text.empty()) continue;
      int x = rect.left + columnLeft(k), right = std::min<int>(rect.right, rect.left + columnLeft(k + 1));
      // A row narrower than the columns ends the loop, since the columns further right start even
      // later.
      if (x >= right) break;
      // The clip is narrowed for one cell and undone straight after it. Left in place, it would be
      // intersected with the next column's and leave nothing to draw in.
      c.saveDC();
      c.intersectClipRect(x, rect.top, right - gp(2), rect.bottom);
      if (fontman) fontman->VCentredText(c, x + gp(4), rect.top, rect.bottom, text);
      c.restoreDC(-1);
    }
    // grid lines: under the row and at the right edge of each column
    c.pen = TPen{};
    c.pen.color = gridColour;
    c.moveTo(rect.left, rect.bottom - 1);
    c.lineTo(rect.right, rect.bottom - 1);
    for (int k = 1; k <= 4; ++k) {
      const int x = rect.left + columnLeft(k) - 1;
      if (x >= rect.right) break;
      c.moveTo(x, rect.top);
      c.lineTo(x, rect.bottom);
    }
  };
}

// Opens the in-place editor over a row. The row is scrolled into view first because the editor
// works out its position from the list's top row. Rows outside the list are ignored. After a
// rename the folder is listed again, so the new name shows in its place.
void TDirList::startRename(int row) {
  if (row < 0 || row >= static_cast<int>(names.size())) return;
  const size_t r = static_cast<size_t>(row);
  setItemIndex(row);
  scrollIntoView();
  renameEdit = std::make_unique<TfolderNameEdit>(*this, row, fpath + names[r] + (isFolder[r] ? "/" : ""));
  renameEdit->onRenamed = [this](const std::string&) { setpath(fpath); };
}

// Takes the rename key only when a row is current and does not hand that message on; all other
// messages go to the list.
void TDirList::wndProc(TMsg& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == renameKey && itemIndex() >= 0) {
    startRename(itemIndex());
    return;
  }
  TlistBox::wndProc(msg);
}

// Sums the scaled widths of the columns before this one. With a scale of 1, column 2 starts at 150
// + 80 = 230 and column 4, the end of the table, is at 490. Each width is scaled before adding, so
// the edges match wherever they are computed.
int TDirList::columnLeft(int column) {
  int x = 0;
  for (int k = 0; k < column && k < 4; ++k) x += gp(columnWidths[k]);
  return x;
}

// Folders have only a name, and their other columns are blank. The two leading spaces set them off
// from files but are not part of names, which is what paths are built from.
std::string TDirList::columnText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(names.size())) return std::string();
  size_t r = static_cast<size_t>(row);
  switch (column) {
    case 0: return isFolder[r] ? "  " + names[r] : names[r];
    case 1: return isFolder[r] ? std::string() : fileSizeText(sizes[r]);
    case 2: return isFolder[r] ? std::string() : shortDateTime(modified[r]);
    case 3: return isFolder[r] ? std::string() : shortDateTime(created[r]);
    default: return std::string();
  }
}

// Splits one rectangle into the header strip on top and the list below it. The list height is held
// at zero or more when the area is lower than the header.
void TDirList::placeWithHeader(int left, int top, int width, int height) {
  int h = gp(20);
  header->setBounds(left, top, width, h);
  header->setVisible(true);
  setBounds(left, top + h, width, std::max(0, height - h));
}

// Lists a folder, subfolders first and then files, in the order listFolder returns them. The
// vectors isFolder, names, sizes, modified and created run parallel to the rows and are cleared
// and filled together; the drawing, the click handler and TfilePicker index them by row number.
// The filter is read only here, so a new filter shows after the next call.
void TDirList::setpath(const std::string& path) {
  fpath = includeTrailingSlash(path);
  clear();
  isFolder.clear();
  names.clear();
  sizes.clear();
  modified.clear();
  created.clear();
  std::vector<TSearchRec> entries = listFolder(fpath);
  auto row = [this](const TSearchRec& r, bool folder) {
    // The id is the size of names before the push, which is the index this row is about to get.
    add(folder ? "  " + r.name : r.name, static_cast<int32_t>(names.size()));
    isFolder.push_back(folder);
    names.push_back(r.name);
    sizes.push_back(folder ? 0 : r.size);
    modified.push_back(folder ? 0 : r.time);
    // The creation time is a separate lookup for each file, made with the full path.
    created.push_back(folder ? 0 : fileCreatedTime(fpath + r.name));
  };
  for (const TSearchRec& r : entries)
    if ((r.attr & faDirectory) && !(r.attr & faHidden) && !r.name.empty() && r.name[0] != '.') row(r, true);
  for (const TSearchRec& r : entries) {
    if (r.attr & faDirectory) continue;
    int type = Tos::getFileType(r.name);
    // Bit 255 of the filter lets every file through, whatever its type. Otherwise the type must be
    // a valid index, since bitset::test throws on one out of range, and its bit must be set.
    if (filter.test(255) || (type >= 0 && type < 256 && filter.test(static_cast<size_t>(type)))) row(r, false);
  }
}

// ---------------------------------------------------------------- TdirView

TdirView::TdirView(TWinControl* owner) : TlistBox(owner) {
  docPath = specialFolder(TspecialFolder::documents);
  withDocs = showDocumentsFolder;
  // The tree moves itself to the clicked folder first and then reports it, so the handler can read
  // the new fpath.
  onListClick = [this](TObject*) {
    int i = itemIndex();
    if (i < 0 || i >= static_cast<int>(folders.size())) return;
    setPath(folders[static_cast<size_t>(i)]);
    if (onChangePath) onChangePath(this);
  };
  onPostDrawItem = [this](TWinControl*, int index, bool, const TRect& rect) { drawRow(index, rect); };
}

// pathLast_ is -1 when no place holds the folder, and then no row counts as on the path.
bool TdirView::onPath(int row) const { return pathLast_ >= 0 && row >= pathFirst_ && row <= pathLast_; }

// A row drawn again over the list's own drawing: the computer's picture for a place (the
// documents folder aside), a folder's picture for the others, then the name; the rows along
// the current path white on the selection colour.
void TdirView::drawRow(int index, const TRect& rect) {
  if (index < 0 || index >= count()) return;
  const std::string& text = items()[index];
  // The leading spaces carry the depth, two per level. For an empty or all-blank text the search
  // gives npos; the min turns that into the text's length, so the substr below yields an empty
  // name and does not throw.
  const size_t indent = std::min(text.find_first_not_of(' '), text.size());
  const bool path = onPath(index);
  TCanvas& c = raster().canvas();
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = path ? os->selColour : index == over ? Tos::FadeColour(clWhite, os->selColour, 5) : TColor(clWhite);
  c.fillRect(rect);
  const int picture = os->gp(16);
  // Each level moves the picture 12 design pixels right: a row with four leading spaces has depth
  // 2 and starts 24 further in than a place.
  const int x = rect.left + os->gp(4) + static_cast<int>(indent / 2) * os->gp(12);
  const int y = (rect.top + rect.bottom - picture) / 2;
  const int32_t id = this->id(index);
  const std::string folder = id >= 0 && id < static_cast<int32_t>(folders.size()) ? folders[static_cast<size_t>(id)] : std::string();
  if (indent == 0 && folder != includeTrailingSlash(docPath)) drawComputerPicture(raster(), x, y, picture);
  else drawFolderPicture(raster(), folder, x, y, picture);
  c.setBkMode(TRANSPARENT);
  c.font.color = path ? TColor(clWhite) : TColor(clBlack);
  if (fontman) fontman->VCentredText(c, x + picture + os->gp(4), rect.top, rect.bottom, text.substr(indent));
}

// Places are told from folders by their lack of indentation. A successful rename moves the tree to
// the renamed folder, even if another one was current, and tells the owner.
void TdirView::startRename(int row) {
  if (row < 0 || row >= count() || items()[row].find_first_not_of(' ') == 0) return;   // places keep their names
  const int32_t id = this->id(row);
  if (id < 0 || id >= static_cast<int32_t>(folders.size())) return;
  renameEdit = std::make_unique<TfolderNameEdit>(*this, row, folders[static_cast<size_t>(id)]);
  renameEdit->onRenamed = [this](const std::string& renamed) {
    setPath(renamed);
    if (onChangePath) onChangePath(this);
  };
}

void TdirView::wndProc(TMsg& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == renameKey && itemIndex() >= 0) {
    startRename(itemIndex());
    return;
  }
  TlistBox::wndProc(msg);
}

// Lays an edit box over the given row, filled with the last part of the path: "/d/old/" gives
// "old". A directory is kept with a trailing slash and a file without one, and commit relies on
// that to tell them apart.
TfolderNameEdit::TfolderNameEdit(TlistBox& list, int row, const std::string& path)
    : Tedit(&list), folder(directoryExists(path) ? includeTrailingSlash(path) : path) {
  std::string name = excludeTrailingSlash(folder);
  name = name.substr(name.find_last_of('/') + 1);
  // The position counts from the first visible row. A row above it would give a negative value and
  // is held at the top edge, so callers scroll the row into view beforehand.
  int y = (row - list.topIndex()) * list.itemHeight;
  setBounds(2, std::max(0, y), std::max(40, list.width() - 4), std::max(list.itemHeight, naturalHeight()));
  settext(name);
  selectAll();
  onReturn = [this](TObject*) { commit(); };
  show();
  setFocus();
}

// Renames on Return. With folder "/d/old/" and "new" typed, old is "/d/old", parent "/d/" and
// target "/d/new", and folder ends as "/d/new/". An unchanged name returns false with no message.
// A refused one beeps and puts the old name back, and the editor stays open for another try.
bool TfolderNameEdit::commit() {
  std::string typed = Tos::Trim(gettext());
  const bool isDir = !folder.empty() && folder.back() == '/';
  std::string old = isDir ? folder.substr(0, folder.size() - 1) : folder;
  std::string parent = old.substr(0, old.find_last_of('/') + 1);
  if (typed == old.substr(parent.size())) return false;
  // the typed text is a name within the same folder, never a path that moves the file elsewhere
  std::string target = parent + typed;
  // renameFile stands last in the chain, so the disk is touched only after the name has passed all
  // the other tests; its own failure is handled like a bad name.
  if (typed.empty() || typed.find('/') != std::string::npos || typed == "." || typed == ".." ||
      fileExists(target) || directoryExists(target) || !renameFile(old, target)) {
    beep();
    settext(old.substr(parent.size()));
    selectAll();
    return false;
  }
  folder = isDir ? includeTrailingSlash(target) : target;
  // The editor is hidden before the callback, which lists the folder again and may leave other
  // rows under it.
  hide();
  if (onRenamed) onRenamed(folder);
  return true;
}

// Fills the box with the user's places and, under the one holding path, the chain of folders down
// to it and its visible subfolders. One entry goes into folders for each row, in the same order,
// and the row's id is its index there. Returns the row of path, or -1 when no place holds it or
// path is empty.
int fillFolderTree(TlistBox& box, std::vector<std::string>& folders, const std::string& path, bool withDocs,
                   bool writableOnly) {
  box.clear();
  // path must not be an element of folders, because this clears it before path is read;
  // TdirView::setPath therefore passes its own copy.
  folders.clear();
  const std::string target = path.empty() ? std::string() : includeTrailingSlash(path);
  std::vector<TuserPlace> places = userPlaces();
  const std::string docs = includeTrailingSlash(specialFolder(TspecialFolder::documents));
  places.erase(std::remove_if(places.begin(), places.end(),
                              [&](const TuserPlace& p) {
                                return (!withDocs && p.path == docs) || (writableOnly && !isWritable(p.path));
                              }),
               places.end());
  // the deepest place that holds the folder
  int holder = -1;
  // Several places can contain the folder, such as home and documents inside it; the longest
  // matching prefix wins, so the branch opens under just one of them. The match is on whole folder
  // names only if the place's path ends in a slash.
  for (size_t i = 0; i < places.size(); ++i)
    if (!target.empty() && target.compare(0, places[i].path.size(), places[i].path) == 0 &&
        (holder < 0 || places[i].path.size() > places[static_cast<size_t>(holder)].path.size()))
      holder = static_cast<int>(i);
  int current = -1;
  for (size_t i = 0; i < places.size(); ++i) {
    folders.push_back(places[i].path);
    int row = box.add(places[i].name, static_cast<int32_t>(folders.size() - 1));
    if (static_cast<int>(i) != holder) continue;
    current = row;
    std::string acc = places[i].path;
    int depth = 1;
    size_t start = acc.size();
    // One row per part of the path below the place. For place "/home/u/" and target "/home/u/a/b/"
    // this adds "  a/" for "/home/u/a/" and "    b/" for "/home/u/a/b/". depth is then 3, so the
    // subfolders that follow get six spaces. If the target is the place itself, the loop adds
    // nothing and the place stays current.
    while (start < target.size()) {
      size_t slash = target.find('/', start);
      if (slash == std::string::npos) break;
      std::string part = target.substr(start, slash - start + 1);
      acc += part;
      folders.push_back(acc);
      current = box.add(std::string(static_cast<size_t>(depth) * 2, ' ') + part, static_cast<int32_t>(folders.size() - 1));
      ++depth;
      start = slash + 1;
    }
    for (const TSearchRec& r : listFolder(target)) {
      if (!(r.attr & faDirectory) || (r.attr & faHidden) || r.name.empty() || r.name[0] == '.') continue;
      folders.push_back(includeTrailingSlash(target + r.name));
      box.add(std::string(static_cast<size_t>(depth) * 2, ' ') + r.name + "/", static_cast<int32_t>(folders.size() - 1));
    }
  }
  if (current >= 0) box.setItemIndex(current);
  return current;
}

void TdirView::setPath(const std::string& path) {
  // Copying first matters: a click passes an element of folders, which the refill clears.
  fpath = includeTrailingSlash(path);
  // the current row and the rows of its parents up to its place
  pathLast_ = fillFolderTree(*this, folders, fpath, withDocs, asSave);
  // Walks up from the current row to the nearest one without indentation, its place. With rows
  // "Home", "  a/" and "    b/" and row 2 current, the path spans rows 0 to 2. With no current row
  // both ends are -1.
  pathFirst_ = pathLast_;
  while (pathFirst_ > 0 && items()[pathFirst_].find_first_not_of(' ') != 0) --pathFirst_;
}

// Lists the tree again from disk at its current folder, or at the home folder if none has been set
// yet.
void TdirView::Restart() { setPath(fpath.empty() ? specialFolder(TspecialFolder::home) : fpath); }

// ---------------------------------------------------------------- TfilePicker

TfilePicker::TfilePicker(TWinControl* owner)
    : TQVcontrol(owner ? owner : Application.mainForm()),
      fList(std::make_unique<TStringList>()),
      flonglist(std::make_unique<TStringList>()),
      dNames(std::make_unique<TStringList>()) {
  hide();
  if (!recent) recent = std::make_unique<Trecent>();
  fini = TQVini::createEmpty();
  // the parts of the path bar: the hand over one, a click goes to the folder up to it
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    int h = -1;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].contains(x, y)) h = static_cast<int>(i);
    hit = h;
    setCursor(h >= 0 ? crHandPoint : crDefault);
  };
  onMouseLeave = [this](TWinControl*) { hit = -1; };
  onClick = [this](TWinControl*) {
    if (hit >= 0 && hit < static_cast<int>(paths.size())) goTo(paths[static_cast<size_t>(hit)]);
  };
}

TfilePicker::~TfilePicker() = default;   // the kept dialog host goes with the picker

// typecnt is counted once here and later decides the caption and whether the type list shows, so
// ffilter should be changed through this method.
void TfilePicker::setF(const std::bitset<256>& filter) {
  ffilter = filter;
  typecnt = static_cast<int32_t>(filter.count());
}

// fext is kept beside the code because saving adds it to names; it has to follow fdef.
void TfilePicker::setDef(int32_t type) {
  fdef = type;
  fext = Tos::getEXT(type);
}

// Splits a suggested name into folder and file. A bare name leaves the folder already set alone.
void TfilePicker::setname(const std::string& name) {
  dname = extractFileName(name);
  if (!extractFilePath(name).empty()) fpath = extractFilePath(name);
}

// All the names are marked when goTo lists their folder; the first also serves as the suggested
// name.
void TfilePicker::setnames(const TStringList& names) {
  dNames->assign(names);
  if (names.count() > 0) dname = names[0];
}

int32_t TfilePicker::naturalwidth() const {
  int w = (pickmode == modeFolder || pickmode == modeSaveFolder) ? 500 : withPreview ? 1192 : 800;
  return std::min(w, Application.screenWidth() - 20);
}

// Shortens a path by replacing a known folder with its name in angle brackets. The longest
// matching store wins, and the project folder replaces it only if longer still. With the project
// in "/p" and a store "data" in "/p/data", "/p/data/a.txt" becomes "<data>a.txt" and "/p/b.txt"
// becomes "<root>b.txt". A path that matches nothing is returned unchanged.
std::string TfilePicker::tokenIze(const std::string& path) const {
  std::string best, bestName;
  TStringList stores;
  if (fini) fini->ReadSectionWithValues("data stores", stores);
  for (int i = 0; i < stores.count(); ++i) {
    std::string folder = stores.valueFromIndex(i);
    if (folder.empty() || stores.names(i).empty()) continue;
    // A store may itself lie under the project. "<root>" is cut off by its six characters and the
    // rest is joined as it stands, so the slash between must come from projectDir or from the
    // stored value. deTokenIze expands stores the same way, and the two must agree for a path to
    // survive the round trip.
    if (!projectDir.empty() && folder.rfind("<root>", 0) == 0) folder = projectDir + folder.substr(6);
    folder = includeTrailingSlash(folder);
    if (folder.size() > best.size() && path.rfind(folder, 0) == 0) {
      best = folder;
      bestName = stores.names(i);
    }
  }
  std::string root = projectDir.empty() ? std::string() : includeTrailingSlash(projectDir);
  if (!root.empty() && root.size() > best.size() && path.rfind(root, 0) == 0) return "<root>" + path.substr(root.size());
  if (best.empty()) return path;
  return "<" + bestName + ">" + path.substr(best.size());
}

// Reverses tokenIze: "<data>a.txt" becomes the store's folder, a slash and "a.txt". "parent" is
// accepted as another word for "root". Text without a complete token, or with an unknown store
// name, comes back untouched.
std::string TfilePicker::deTokenIze(const std::string& path) const {
  if (path.empty() || path[0] != '<') return path;
  size_t close = path.find('>');
  if (close == std::string::npos) return path;
  std::string name = path.substr(1, close - 1), rest = path.substr(close + 1);
  if (name == "root" || name == "parent") return includeTrailingSlash(projectDir) + rest;
  std::string folder = fini ? fini->readString("data stores", name, "") : std::string();
  if (folder.empty()) return path;
  if (!projectDir.empty() && folder.rfind("<root>", 0) == 0) folder = projectDir + folder.substr(6);
  return includeTrailingSlash(folder) + rest;
}

// An existing file is judged by itself; for one yet to be created, its folder must exist and be
// writable.
bool TfilePicker::canWrite(const std::string& file) const {
  if (fileExists(file)) return isWritable(file);
  std::string folder = extractFilePath(file);
  return directoryExists(folder) && isWritable(folder);
}

// Runs the platform's file dialog for the current mode and copies the answer into the result
// fields. Those fields change only after the choice has passed its checks, so a cancelled or
// refused request leaves the earlier result in place. In modeOpenOrNew neither check is made,
// since a name that does not exist yet is a valid answer there.
bool TfilePicker::runPlatform(const std::string& group) {
  TfileDialogRequest r;
  r.kind = pickmode == modeSave ? TfileDialogKind::save : TfileDialogKind::open;
  int pos = 0;
  for (int code = 0; code < 256; ++code) {
    if (!ffilter.test(static_cast<size_t>(code))) continue;
    // The index counts the allowed types, not the codes: with codes 3, 7 and 9 allowed and 7 as
    // default it is 1.
    if (code == fdef) r.filterIndex = pos;
    r.filters.emplace_back(os->fileDescription(code), Tos::getEXT(code));
    ++pos;
  }
  r.startFolder = recentOrCurrent(group);
  r.suggestedName = dname;
  r.multiselect = multiselect;
  std::vector<std::string> chosen = runFileDialog(r);
  if (chosen.empty()) return false;
  std::string first = chosen.front();
  if (pickmode == modeSave) {
    // The check may add the default extension to the name, so the changed name is written back
    // before the results are built from it.
    if (!checkSaveName(first, fext, withOverwritePrompt)) return false;
    chosen.front() = first;
  } else if (pickmode == modeOpen) {
    for (const std::string& f : chosen)
      if (!checkOpenName(f)) return false;
  }
  fname = chosen.front();
  fpath = extractFilePath(fname);
  fList->clear();
  flonglist->clear();
  // fMultiName holds the folder once and then each bare name after a bar: "/d/|a.txt|b.txt". This
  // relies on all the chosen files sharing the first one's folder.
  fMultiName = fpath;
  for (const std::string& f : chosen) {
    fList->add(extractFileName(f));
    flonglist->add(f);
    fMultiName += "|" + extractFileName(f);
  }
  if (!group.empty()) getRecent().setRecent(group, fpath);
  pickmode = modeOpen;
  return true;
}

bool TfilePicker::open(const std::string& group, bool asSave) {
  pickmode = asSave ? modeSave : modeOpen;
  return UseWindowsFilePicker ? runPlatform(group) : runOwn(group);
}

bool TfilePicker::openOrNew(const std::string& group) {
  pickmode = modeOpenOrNew;
  return UseWindowsFilePicker ? runPlatform(group) : runOwn(group);
}

bool TfilePicker::save(const std::string& group) { return open(group, true); }

// Sets fpath, with a trailing slash, and leaves fname alone. An empty answer from the dialog means
// nothing was chosen and keeps the earlier folder.
bool TfilePicker::ChooseDirectory(const std::string& group) {
  pickmode = modeFolder;
  if (!UseWindowsFilePicker) return runOwn(group);
  std::string f = chooseFolder("Choose directory", recentOrCurrent(group), false);
  if (f.empty()) return false;
  fpath = includeTrailingSlash(f);
  if (!group.empty()) getRecent().setRecent(group, fpath);
  return true;
}

// As ChooseDirectory, but the last argument of chooseFolder is true; in the own panel the mode
// changes the caption.
bool TfilePicker::ChooseSaveDirectory(const std::string& group) {
  pickmode = modeSaveFolder;
  if (!UseWindowsFilePicker) return runOwn(group);
  std::string f = chooseFolder("Choose directory", recentOrCurrent(group), true);
  if (f.empty()) return false;
  fpath = includeTrailingSlash(f);
  if (!group.empty()) getRecent().setRecent(group, fpath);
  return true;
}

// ---- the own panel

// a button shown by the tool picture of that number alone
void TfilePicker::toolIcon(Tbutton& b, int32_t tool, std::unique_ptr<TDIBSection>& icon) {
  icon = std::make_unique<TDIBSection>(16, 16);
  if (Application.cursorImage(tool, *icon, clWhite)) b.toolicon = icon.get();
  else icon.reset();
  b.autoSize = false;
  b.TWinControl::setBounds(b.left(), b.top(), 28, 20);
}

// Places the controls for the current mode and size; all of them must exist already. For files at
// width 800 the tree takes 340 and the list starts at 348 with width 448. For folders at width 500
// treeW is 492, so the tree gets 246 and the list starts at 254 with width 242.
void TfilePicker::layout() {
  int w = width(), h = height();
  bool folders = pickmode == modeFolder || pickmode == modeSaveFolder;
  int treeW = folders ? w - 8 : 340;
  newBut->TWinControl::setBounds(4, 22, newBut->width(), 20);
  upBut->TWinControl::setBounds(newBut->left() + newBut->width() + 4, 22, upBut->width(), 20);
  delBut->TWinControl::setBounds(upBut->left() + upBut->width() + 4, 22, delBut->width(), 20);
  delBut->setVisible(!folders);
  int top = 46;
  dv->setBounds(4, top, folders ? treeW / 2 : treeW, h - top - 4);
  int listLeft = folders ? 4 + treeW / 2 + 4 : 4 + treeW + 4;
  int listW = w - listLeft - 4;
  int listTop = top;
  typeBox->setVisible(typecnt > 1 && !folders);
  if (typeBox->visible()) {
    typeBox->setBounds(listLeft, top, listW, typeBox->NaturalHeight());
    listTop = top + typeBox->height() + 4;
  }
  bool withEdit = pickmode == modeSave || pickmode == modeOpenOrNew;
  edit->setVisible(withEdit);
  if (withEdit) {
    edit->setBounds(listLeft, h - 28, listW, 24);
    // The 32 pixels kept free hold the edit box, 24 high, with a gap of 4 above and below it.
    dl->placeWithHeader(listLeft, listTop, listW, h - listTop - 32);
  } else {
    dl->placeWithHeader(listLeft, listTop, listW, h - listTop - 4);
  }
}

// The one way to change the folder within the panel. A folder that does not exist is ignored and
// all stays as it was. The tree's setPath does not call onChangePath, so updating the tree from
// here cannot loop back.
void TfilePicker::goTo(const std::string& folder) {
  if (!directoryExists(folder)) return;
  // Stored before anything is cleared, because folder may be an element of paths, which is emptied
  // further down.
  fpath = includeTrailingSlash(folder);
  fvalid = true;
  dl->setMultiSelect(multiselect);
  dl->setpath(fpath);
  dv->setPath(fpath);
  // names given beforehand are selected
  const std::string typed = edit ? edit->gettext() : dname;
  for (int i = 0; i < dl->count(); ++i) {
    const std::string& n = dl->names[static_cast<size_t>(i)];
    bool pick = dNames->indexOf(n) >= 0 || (!typed.empty() && lower(n) == lower(typed));
    if (pick) {
      dl->setSelected(i, true);
      if (dl->itemIndex() < 0) dl->setItemIndex(i);
    }
  }
  // The boxes belong to the old path. They stay empty until the next paint, so a click in between
  // cannot lead to a former folder.
  boxes.clear();
  paths.clear();
  hit = -1;
  // "Up one level" names the folder it goes to
  if (upBut) {
    const std::string parent = extractFilePath(excludeTrailingSlash(fpath));
    upBut->hint = os->wd("general", "Up one level") + (parent.empty() ? std::string() : ": " + parent);
  }
  refreshOk();
  invalidate();
}

// At the top, where no parent is left, it does nothing.
void TfilePicker::upOneLevel() {
  std::string f = excludeTrailingSlash(fpath);
  if (f.empty()) return;
  std::string parent = extractFilePath(f);
  if (!parent.empty()) goTo(parent);
}

void TfilePicker::RefreshTree() {
  if (dv) dv->Restart();
}

// Tries "New folder", then "New folder 1", "New folder 2" and so on until no directory has the
// name. The list is read again so that the new row exists before its editor opens. Returns the
// path as created, without a trailing slash and before any renaming by the user, or an empty text
// if creation failed.
std::string TfilePicker::newFolder() {
  std::string base = fpath + "New folder";
  std::string made = base;
  for (int n = 1; directoryExists(made); ++n) made = base + " " + std::to_string(n);
  if (!createDir(made)) return std::string();
  goTo(fpath);
  // the new folder's name is edited in place at once
  for (int i = 0; i < dl->count(); ++i) {
    if (!dl->isFolder[static_cast<size_t>(i)] || fpath + dl->names[static_cast<size_t>(i)] != made) continue;
    dl->setItemIndex(i);
    dl->scrollIntoView();
    nameEdit = std::make_unique<TfolderNameEdit>(*dl, i, made);
    nameEdit->onRenamed = [this](const std::string&) { goTo(fpath); };
    break;
  }
  return made;
}

// Deletes the marked files and the current one, skipping folders. The paths are gathered first and
// the list is read again once at the end, so the row numbers hold while they are in use. Files
// that could not be deleted are left out of the count returned.
int TfilePicker::deleteSelected() {
  std::vector<std::string> chosen;
  for (int i = 0; i < dl->count(); ++i)
    if (!dl->isFolder[static_cast<size_t>(i)] && (dl->selected(i) || i == dl->itemIndex()))
      chosen.push_back(fpath + dl->names[static_cast<size_t>(i)]);
  if (chosen.empty()) return 0;
  int n = 0;
  for (const std::string& f : chosen)
    if (deleteFile(f)) ++n;
  goTo(fpath);
  return n;
}

void TfilePicker::doSelect() {
  int i = dl->itemIndex();
  if (i >= 0 && !dl->isFolder[static_cast<size_t>(i)] && edit->visible()) edit->settext(dl->names[static_cast<size_t>(i)]);
  // the delete button says what it would delete
  if (delBut) {
    std::vector<std::string> chosen;
    // This test must stay the same as in deleteSelected, or the hint would announce other files
    // than the button deletes.
    for (int k = 0; k < dl->count(); ++k)
      if (!dl->isFolder[static_cast<size_t>(k)] && (dl->selected(k) || k == dl->itemIndex()))
        chosen.push_back(dl->names[static_cast<size_t>(k)]);
    const std::string del = os->wd("general", "delete");
    delBut->hint = chosen.empty()   ? os->wd("general", "Delete file")
                   : chosen.size() == 1 ? del + " " + chosen[0]
                                        : del + " " + std::to_string(chosen.size()) + " " + os->wd("general", "files");
  }
  refreshOk();
}

void TfilePicker::refreshOk() {
  // okBut is set only while runOwn has its dialog up, so calls at other times do nothing.
  if (!okBut) return;
  bool exists = false;
  std::string typed = edit && edit->visible() ? edit->gettext() : std::string();
  // The caption follows the typed name: in modeSave an existing file turns it to a red overwrite
  // text, while in modeOpenOrNew it reads "Open". The other modes keep the caption given by
  // runOwn.
  if (!typed.empty()) exists = fileExists(fpath + typed);
  switch (pickmode) {
    case modeSave:
      okBut->setCaption(exists ? "Overwrite existing file" : "Create new file");
      okBut->fontcolour = exists ? clRed : clBlack;
      break;
    case modeOpenOrNew:
      okBut->setCaption(exists ? "Open" : "Create new file");
      okBut->fontcolour = clBlack;
      break;
    default: break;
  }
}

// Shows the picker as the body of a modal dialog. group only says where the accepted folder is
// recorded; the starting folder comes from fpath. Browsing changes fpath as it goes, so after a
// cancel it holds the folder last visited and the next run starts there.
bool TfilePicker::runOwn(const std::string& group) {
  if (!dlg) dlg = std::make_unique<TQVdlg>(nullptr);
  TQVdlg& d = *dlg;
  okBut = d.okbut.get();
  // Both caption tables are indexed by pickmode, so their order must follow the values of the mode
  // constants.
  const char* caps[5] = {"Choose file", "Save file as", "Choose directory", "Choose directory to save to", "Choose file"};
  std::string cap = pickmode == modeOpen && multiselect ? "Choose one or more files" : caps[pickmode];
  if (typecnt == 1)
    for (int code = 0; code < 256; ++code)
      if (ffilter.test(static_cast<size_t>(code))) cap += " - " + os->fileDescription(code);
  d.setCaption(cap);
  const char* oks[5] = {"Open", "Save", "Choose", "Choose", "OK"};
  d.okbut->setCaption(oks[pickmode]);
  setBounds(0, 0, naturalwidth(), pickmode == modeSave || pickmode == modeOpenOrNew ? 468 : 440);
  show();
  // dv stands for the whole set: the controls are made together on the first run and reused later.
  // What depends on the request is therefore set below, outside this block.
  if (!dv) {
    dv = new TdirView(this);
    dv->onChangePath = [this](TObject*) { goTo(dv->fpath); };
    dl = new TDirList(this);
    dl->onDirectory = [this](TObject*) { goTo(fpath + dl->names[static_cast<size_t>(dl->itemIndex())]); };
    dl->onSelect = [this](TObject*) { doSelect(); };
    typeBox = new TlistBox(this);
    typeBox->onListClick = [this](TObject*) {
      int code = typeBox->getItemId();
      if (code >= 0) {
        // Narrows the list to the clicked type and reads the folder again, as the filter acts only
        // on a new listing. ffilter keeps the full set for the next run.
        dl->filter.reset();
        dl->filter.set(static_cast<size_t>(code));
        goTo(fpath);
      }
    };
    edit = new Tedit(this);
    edit->setMag(1.2);
    edit->onChange = [this](TObject*) { refreshOk(); };
    newBut = new Tbutton(this);
    newBut->setCaption("New folder");
    newBut->onClick = [this](TObject*) { newFolder(); };
    upBut = new Tbutton(this);
    upBut->setCaption("");
    toolIcon(*upBut, 28, upIcon_);
    upBut->hint = "Up one level";
    upBut->showHint = true;
    upBut->onClick = [this](TObject*) { upOneLevel(); };
    delBut = new Tbutton(this);
    delBut->setCaption("");
    toolIcon(*delBut, 31, delIcon_);
    delBut->hint = "Delete file";
    delBut->showHint = true;
    delBut->onClick = [this](TObject*) { deleteSelected(); };
  }
  // The tree passes this on to fillFolderTree to leave out places that cannot be written to. It is
  // set before goTo fills the tree.
  dv->asSave = pickmode != modeOpen;
  dl->filter = ffilter;
  typeBox->clear();
  for (int code = 0; code < 256; ++code)
    if (ffilter.test(static_cast<size_t>(code))) typeBox->add(os->fileDescription(code), code);
  newBut->setVisible(allownew && pickmode != modeOpen);
  layout();
  edit->settext(dname);
  // a folder set beforehand, else the program's data folder, else the current folder
  std::string start = fpath;
  if (start.empty()) start = os->defaultDataDir;
  if (start.empty()) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    start = ec ? std::string() : includeTrailingSlash(cwd.string());
  }
  // The first listing is made just before the dialog shows. By then the edit box holds the
  // suggested name, so goTo can mark its row.
  d.onPreShow = [this, start](TObject*) { goTo(start); };
  int result = d.showModal(this);
  okBut = nullptr;
  hide();
  // This affects later listings only; the rows are still there and are read for the result below.
  dl->filter.reset();
  // Called after a cancel as well, and before the result fields are filled, so a handler still
  // sees the earlier ones.
  if (onFinish) onFinish(this);
  if (result != 1) return false;
  fList->clear();
  flonglist->clear();
  bool folders = pickmode == modeFolder || pickmode == modeSaveFolder;
  if (!folders) {
    if (edit->visible()) {
      std::string n = edit->gettext();
      // a save name of a type the filter does not allow takes the default type's extension
      if (pickmode == modeSave && !n.empty() && !fext.empty()) {
        const int type = extractFileExt(n).empty() ? -1 : Tos::getFileType(n);
        // The extension is added, not exchanged: with "txt" as default, a refused "a.dat" becomes
        // "a.dat.txt".
        if (type < 0 || type > 255 || !ffilter.test(static_cast<size_t>(type))) n += "." + fext;
      }
      fList->add(n);
    } else {
      for (int i = 0; i < dl->count(); ++i)
        if (!dl->isFolder[static_cast<size_t>(i)] && (dl->selected(i) || i == dl->itemIndex()))
          if (fList->indexOf(dl->names[static_cast<size_t>(i)]) < 0) fList->add(dl->names[static_cast<size_t>(i)]);
    }
    if (fList->count() == 0) return false;
    // The first name in list order becomes fname, while flonglist and fMultiName cover them all.
    fname = fpath + (*fList)[0];
    fMultiName = fpath;
    for (int i = 0; i < fList->count(); ++i) {
      flonglist->add(fpath + (*fList)[i]);
      fMultiName += "|" + (*fList)[i];
    }
    bool mustTest = pickmode == modeSave ? fileExists(fname) : !fileExists(fname);
    if (mustTest && !canWrite(fname)) {
      yo("Cannot write to \"" + fname + "\"");
      return false;
    }
  }
  if (!group.empty()) getRecent().setRecent(group, fpath);
  return true;
}

void paintPickerGround(TCanvas& c, TQVcontrol& panel) {
  // The qualified call runs the base drawing itself. A plain paint call would be virtual and lead
  // back into TfilePicker::paint, which calls this function.
  panel.TQVcontrol::paint(c);
  c.brush.color = dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(panel.clientRect());
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize());
}

void TfilePicker::paint(TCanvas& c) {
  paintPickerGround(c, *this);
  c.setBkMode(OPAQUE);
  // the path bar: separators in yellow on a paler ground, the parts in white, each part
  // underlined with dots and clickable (the folder up to it)
  TColor sel = os->selColour;
  const int y = 2, th = c.textHeight("Ag");
  int x = 4;
  std::string label = os->wd("general", "Path") + ": ";
  c.brush.color = dlgColour;
  c.font.color = clBlack;
  c.textOut(x, y, label);
  x += c.textWidth(label);
  // Rebuilt on each paint, so the clickable areas match what is on screen. boxes and paths must
  // grow together, as hit indexes both.
  boxes.clear();
  paths.clear();
  std::string prefix;
  // Each part runs up to and including its slash, and prefix collects the folder so far.
  // "/home/u/" gives the parts "/", "home/" and "u/" with the targets "/", "/home/" and
  // "/home/u/". A last part without a slash runs to the end of the text.
  for (size_t start = 0; start < fpath.size();) {
    size_t slash = fpath.find('/', start);
    const size_t end = slash == std::string::npos ? fpath.size() : slash + 1;
    const std::string part = fpath.substr(start, end - start);
    prefix += part;
    const int x0 = x;
    // Drawn one character at a time because separators and names differ in colour; x moves on by
    // each character's own width.
    for (char ch : part) {
      std::string one(1, ch);
      bool sep = ch == '/';
      c.brush.color = sep ? Tos::FadeColour(sel, dlgColour, 30) : sel;
      c.font.color = sep ? TColor(0x00FFFF) : TColor(clWhite);
      c.textOut(x, y, one);
      x += c.textWidth(one);
    }
    c.pen = os->dottedpen(clBlack);
    c.moveTo(x0, y + th);
    c.lineTo(x, y + th);
    c.pen = TPen{};
    // One pixel is added to the height so that the area takes in the dotted line too.
    boxes.push_back(TRect{x0, y, x, y + th + 1});
    paths.push_back(prefix);
    start = end;
  }
  if (!dname.empty()) {
    c.brush.color = dlgColour;
    c.font.color = 32768;
    c.textOut(x + 4, 2, dname);
  }
}
