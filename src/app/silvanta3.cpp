/*
 * Starts and ends the program around its main window. runProgram first has isOk set up the
 * directories, the register of data locations and, if needed, the set-up dialog, then has
 * openWorkingCopy settle who holds the working copy, and only then makes the window and runs the
 * loop. The global stores made on the way outlive the window and are released by finalizeProgram
 * in a fixed order.
 */
#include "app/silvanta3.h"

#include "app/s3_setUp.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "basemap/r_water.h"
#include "coords/r_ll.h"
#include "microstyle/r_vecFile.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "project/s3_nfi.h"
#include "project/s3_project.h"
#include "project/s3_treeProfile.h"
#include "services/r_base.h"
#include "services/r_base_yo.h"
#include "services/r_fileBase.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite_end.h"
#include "styles/r_style.h"
#include "tables/r_PickList.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"

#include <memory>

namespace {
struct TpathKey {
  const char* key;
  const char* location;
};
// Both the lookup and the registration walk this table, so a new key needs just a row here.
constexpr TpathKey pathKeys[] = {
    {"terrain", "Terrain (altitude)"},
    {"forest", "National Forest Inventory"},
    {"tracks", "National forest tracks"},
};
}  // namespace

std::string pathsListLocation(const std::string& key) {
  // Blanks and case do not matter: " Terrain " finds "Terrain (altitude)".
  std::string k = Tos::Trim(key);
  for (const auto& p : pathKeys)
    if (sameText(k, p.key)) return p.location;
  return "";
}

int registerPathsList(const TStringList& lines) {
  int n = 0;
  for (const auto& p : pathKeys) {
    // the first line of a key wins; Tos::ReadS matches keys trimmed and without case
    std::string value = Tos::ReadS(lines, p.key, "");
    // A missing key or file is passed over without a message, and a location registered earlier
    // stays as it was.
    if (value.empty() || !Tos::FileExists(value)) continue;
    recent2->setLoc(p.location, value);
    ++n;
  }
  return n;
}

int registerPathsFile(const std::string& fileName) {
  TStringList lines;
  // A list that cannot be read counts as 0 locations, the same as an empty one.
  if (!lines.loadFromFile(fileName)) return 0;
  return registerPathsList(lines);
}

bool isOk() {
  os = std::make_unique<Tos>();
  std::string maker = includeTrailingSlash(Tos::LocationOf(CSIDL_COMMON_APPDATA)) + "Tarnwick/";
  std::string makersList = maker + "SilvantaPaths.txt";
  if (Tos::FileExists(makersList)) {
    os->initDirectories("Silvanta 3", true);
    // Both branches settle the directories before the register of locations is made; here the
    // configuration folder is also set as the forced one.
    forcedDir = os->fconfig;
    recent2 = std::make_unique<Trecent2>();
    registerPathsFile(makersList);
  } else {
    os->initDirectories("Silvanta 3", false);
    recent2 = std::make_unique<Trecent2>();
    std::string list = includeTrailingSlash(os->CommonAppDir) + "paths.txt";
    if (Tos::FileExists(list)) registerPathsFile(list);
  }
  // said once here; the stores of the folder then work on copies and say nothing more
  if (os->configReadOnly()) yo("The folder " + os->fconfig + configReadOnlyMessage);
  // The dialog is made on every start because the check for the data is its own method, but it is
  // shown only when that check fails.
  auto dlg = std::make_unique<TsetUpDlg>();
  bool ok = true;
  if (!dlg->alreadyOK()) {
    int x = (Application.screenWidth() - dlg->width()) / 2, y = (Application.screenHeight() - dlg->height()) / 2;
    ok = dlg->execute(x, y) == 1;
  }
  dlg.reset();
  return ok;
}

void finalizeProgram() {
  // the main window frees most stores when it closes; what it leaves, or what outlived it
  r_vecFile::releaseFileLinks();
  finalizeTrees();
  nfi.reset();
  commonData.reset();
  GBter.reset();
  GBwater.reset();
  recent2.reset();
  pickListMan.reset();
  finalizeCoordinates();
  // the style unit ends before the services: the style manager, then the font manager
  finalizeStyles();
  // the user's custom symbols save themselves while the services are still there
  finalizeDrawings();
  r_settings::release();
  finalizeServices();
  finalizeSqlite();
}

bool openWorkingCopy() {
  if (os->configReadOnly()) return true;
  // Only a lock held by another program raises the question; any other outcome lets the start go
  // on.
  if (Tsilvanta::takeWorkingCopyLock() != TfileLock::Result::heldElsewhere) return true;
  auto box = std::make_unique<Tyo>();
  box->colour = RGB(0, 0, 128);
  box->fontcolour = clWhite;
  box->labelwidth = 420;
  box->cap1 = "Open read-only";
  box->cap2 = "Quit";
  box->setcaption(Tsilvanta::openElsewhereMessage);
  box->setBounds((Application.screenWidth() - box->width()) / 2, (Application.screenHeight() - box->height()) / 2,
                 box->width(), box->height());
  // Just the first button gives 1, so any other way of closing the box counts as quitting.
  return box->ShowModal() == 1;
}

int runProgram() {
  if (!isOk()) return 0;
  if (!openWorkingCopy()) return 0;
  {
    // The window lives in this inner block, and both global pointers to it are cleared before it
    // is destroyed at the block's end.
    TForm1 form;
    Form1 = &form;
    Application.setMainForm(&form);
    form.showMain();
    Application.run();
    Application.setMainForm(nullptr);
    Form1 = nullptr;
  }
  return 0;
}
