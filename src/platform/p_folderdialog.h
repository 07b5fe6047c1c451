// The platform's folder dialog.
#pragma once
#include <functional>
#include <string>

// When set, answers in place of the dialog without blocking (for tests): it is given the
// title, the start folder and whether new folders may be made, and returns the chosen
// folder, or empty for a cancelled dialog.
extern std::function<std::string(const std::string& title, const std::string& start, bool allowNew)> onFolderDialog;

// The chosen folder, or empty when the dialog was cancelled. An empty or missing start
// folder opens the dialog at its default place.
std::string chooseFolder(const std::string& title, const std::string& start, bool allowNew);
