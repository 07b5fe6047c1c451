// Choosing a folder with the platform's folder dialog.
#pragma once
#include <string>

// the start folder of the folder dialog last opened
extern std::string lg_StartFolder;

// true with the chosen folder in selectedDir; false, selectedDir unchanged, when cancelled
bool selectDir(const std::string& caption, const std::string& startdir, std::string& selectedDir, bool allownew);
bool selectDir(const std::string& caption, const std::string& startdir, std::string& selectedDir);
// the chosen folder, or empty
std::string BrowseForFolder(const std::string& browseTitle, const std::string& initialFolder, bool mayCreateNewFolder);
