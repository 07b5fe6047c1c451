/*
 * Opens the platform's folder dialog and hands back the chosen path; both selectDir forms go
 * through BrowseForFolder.
 */
#include "services/r_browse.h"

#include "platform/p_folderdialog.h"

std::string lg_StartFolder;

std::string BrowseForFolder(const std::string& browseTitle, const std::string& initialFolder, bool mayCreateNewFolder) {
  // Stored before the dialog opens, so it holds the last start folder even after a cancel.
  lg_StartFolder = initialFolder;
  return chooseFolder(browseTitle, initialFolder, mayCreateNewFolder);
}

bool selectDir(const std::string& caption, const std::string& startdir, std::string& selectedDir, bool allownew) {
  std::string chosen = BrowseForFolder(caption, startdir, allownew);
  if (chosen.empty()) return false;
  selectedDir = chosen;
  return true;
}

bool selectDir(const std::string& caption, const std::string& startdir, std::string& selectedDir) {
  return selectDir(caption, startdir, selectedDir, false);
}
