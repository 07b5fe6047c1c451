/*
 * Runs the dialog in which the user names three data files by typing a path, choosing a file or
 * downloading it. One constant table gives each row its texts, file type, storage key and download
 * name, and rowFile ties the row to the string that holds its path. All three ways end in offer,
 * which takes only files that exist and decides whether OK can be pressed. Choices stay in the
 * dialog until doOk registers them in recent2, where the constructor and alreadyOK look them up.
 */
#include "app/s3_setUp.h"

#include "app/s3_dataDownload.h"

#include "basemap/r_Http.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "raster/r_Font.h"
#include "services/r_base.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "services/r_base_filekinds.h"

#include <bitset>

namespace {
struct TsetUpRow {
  const char* title;
  const char* note;
  const char* location;
  int fileType;
  const char* download;
};
// The order matters: rowFile, doOk and alreadyOK address the rows by index, with the terrain
// database at 0.
constexpr TsetUpRow setUpRows[TsetUpDlg::rows] = {
    {"GB altitude database", "required", "Terrain (altitude)", 221, "GBterrain.terDb"},
    {"GB National Forest Inventory", "optional but strongly recommended", "National Forest Inventory", 6, "nfi.zip"},
    {"GB National Forest tracks", "optional but recommended", "National forest tracks", 6, "nf_roads.zip"},
};

int gp(int v) { return os->gp(v); }

std::string chooserCaption(int row, bool hasFile) {
  return std::string(hasFile ? "..or change file - " : "..or select file - ") +
         os->fileDescription(setUpRows[row].fileType);
}

}  // namespace

const char* TsetUpDlg::rowLocation(int row) { return setUpRows[row].location; }
const char* TsetUpDlg::rowDownload(int row) { return setUpRows[row].download; }

// Returns a reference so that the constructor and offer write straight into the member. An index
// other than 0 or 1 gives nfRoadsFile.
std::string& TsetUpDlg::rowFile(int row) { return row == 0 ? terfile : row == 1 ? nfiFile : nfRoadsFile; }

// An empty result means that there is nothing to download from. Otherwise it ends in a slash,
// ready for a file name: "data/sets" becomes "data/sets/".
std::string TsetUpDlg::downloadFolder() {
  std::string s = Tos::Trim(r_settings::settings().readString("settings", "data download address", ""));
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

TsetUpDlg::TsetUpDlg() {
  const bool canDownload = !downloadFolder().empty();
  for (int row = 0; row < rows; ++row) {
    std::string& f = rowFile(row);
    f = recent2->getLoc(setUpRows[row].location);
    // A registered file that has since gone shows as an empty row, not as a dead path.
    if (!f.empty() && !Tos::FileExists(f)) f.clear();

    edit[row] = std::make_unique<Tedit>(this);
    edit[row]->tag = row;
    // Filled before onChange is set, so that the first text does not come back through doClick.
    edit[row]->settext(f);
    edit[row]->onChange = [this](TObject* s) { doClick(s); };

    std::bitset<256> filter;
    // The file type is used as a bit index and must stay below 256, or set throws. The table's 221
    // and 6 fit.
    filter.set(static_cast<size_t>(setUpRows[row].fileType));
    but[row] = std::make_unique<TopenFileButton>(this, filter, setUpRows[row].fileType, "files");
    but[row]->tag = row;
    but[row]->setCaption(chooserCaption(row, !f.empty()));
    but[row]->onResult = [this](TObject* s) { doClick(s); };

    down[row] = std::make_unique<Tbutton>(this);
    down[row]->tag = row;
    // without an address there is nothing to download from, and the button says so
    down[row]->setCaption(canDownload ? "Download and install file" : "No download address is set");
    down[row]->setEnabled(canDownload);
    down[row]->onClick = [this](TObject* s) { doClick(s); };
  }
  TWinControl::setBounds(0, 0, gp(800), gp(320));
  withClose = true;
  // Enter and Esc answer the dialog as OK and Cancel do
  keysAnswer = true;
  onPostResize = [this](TObject*) { doResize(); };
  onOk = [this](TObject* s) { doOk(s); };
  // Only the terrain is required, so the other two rows may stay empty.
  okbut->setEnabled(!terfile.empty());
}

TsetUpDlg::~TsetUpDlg() = default;

// Stores the registered path in terfile on the way, even when the answer is false.
bool TsetUpDlg::alreadyOK() {
  terfile = recent2->getLoc(setUpRows[0].location);
  // a registered file that exists but is no terrain database counts as none: taken as done,
  // the program would start without terrain and never offer this dialog to mend it
  return !terfile.empty() && Tos::FileExists(terfile) && validTerLite(terfile);
}

// An empty path or one that does not exist leaves the row's earlier file in force, so a half-typed
// name does not lose the last good choice.
void TsetUpDlg::offer(int row, const std::string& file) {
  if (!file.empty() && Tos::FileExists(file)) rowFile(row) = file;
  okbut->setEnabled(!terfile.empty());
}

// One handler serves the controls of all rows and finds the row by comparing the sender with each
// control.
void TsetUpDlg::doClick(TObject* sender) {
  for (int row = 0; row < rows; ++row) {
    if (sender == edit[row].get()) {
      offer(row, edit[row]->gettext());
      return;
    }
    if (sender == but[row].get()) {
      std::string f = but[row]->filename();
      edit[row]->settext(f);
      offer(row, f);
      return;
    }
    if (sender == down[row].get()) {
      // Read afresh at each click, as the constructor used the address only for the button's
      // caption and state.
      std::string folder = downloadFolder();
      if (folder.empty()) {
        yo("No address to download the data sets from is set.");
        return;
      }
      std::string name = setUpRows[row].download;
      // The folder is made first because the download is to be stored in it.
      os->MakeDirectory(os->commonDataDir);
      std::string target = includeTrailingSlash(os->commonDataDir) + name;
      std::string f = doDownload(folder + name, target);
      if (f.empty()) {
        yo("failed");
        return;
      }
      offer(row, f);
      edit[row]->settext(f);
      return;
    }
  }
}

// Returns the installed file's path, or an empty string on failure. The reason goes only to the
// log, and doClick tells the user no more than "failed".
std::string TsetUpDlg::doDownload(const std::string& url, const std::string& target) {
  setCursor(crHourGlass);
  // Repainted before the transfer starts, so that the dialog is up to date while installDataSet
  // has control.
  repaint();
  TdataSetDownload request;
  request.url = url;
  request.target = target;
  // a transfer that is no terrain database (a web server's error page, say) must not take the
  // place of the terrain the program has: it is refused, and the old file stays
  if (os->getFileType(target) == fileTerrainDb) request.valid = [](const std::string& f) { return validTerLite(f); };
  std::string why;
  std::string result = installDataSet(request, why);
  if (result.empty()) log("** set-up: " + why);
  setCursor(crDefault);
  return result;
}

void TsetUpDlg::doOk(TObject*) {
  // All three paths are stored, empty ones included, so an optional row left blank replaces what
  // was registered for it.
  recent2->setLoc(setUpRows[0].location, terfile);
  recent2->setLoc(setUpRows[1].location, nfiFile);
  recent2->setLoc(setUpRows[2].location, nfRoadsFile);
}

void TsetUpDlg::doResize() {
  const int L = gp(8);
  int top = gp(40);
  for (int row = 0; row < rows; ++row) {
    // Only the edit stretches with the dialog. The buttons keep their own width, and the chooser
    // starts gp(4) after the download button.
    edit[row]->setBounds(L, top, width() - 2 * L, gp(20));
    top += gp(28);
    down[row]->setBounds(L, top, down[row]->width(), gp(20));
    but[row]->setBounds(L + down[row]->width() + gp(4), top, but[row]->width(), gp(20));
    top += 70;
  }
}

void TsetUpDlg::paint(TCanvas& canvas) {
  // The base class paints first, so that the texts below lie on top of its background.
  TmodalControl::paint(canvas);
  canvas.setBkMode(TRANSPARENT);
  canvas.font.name = os->ffontname;
  setFontSize(canvas.font, os->fontsize(11.0));
  canvas.font.styles = fsBold;
  canvas.font.color = clBlack;
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  canvas.textOut(gp(8), gp(8), "Silvanta prerequisites");
  setFontSize(canvas.font, os->fontsize());
  canvas.setTextAlign(TA_LEFT | TA_BASELINE);
  for (int row = 0; row < rows; ++row) {
    // Titles take their place from the edits, so they follow whatever doResize has laid out.
    int x = edit[row]->left(), y = edit[row]->top() - gp(4);
    canvas.font.styles = 0;
    canvas.font.color = clBlack;
    canvas.textOut(x, y, setUpRows[row].title);
    // The title is measured before the font turns bold, as it was drawn plain, and the note starts
    // gp(8) after it.
    x += canvas.textWidth(setUpRows[row].title) + gp(8);
    canvas.font.styles = fsBold;
    canvas.font.color = clRed;
    canvas.textOut(x, y, std::string("(") + setUpRows[row].note + ")");
  }
  canvas.setTextAlign(TA_LEFT | TA_TOP);
}
