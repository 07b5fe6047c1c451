// The platform's open, save and folder dialogs.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class TfileDialogKind { open, save, folder };

class TWinControl;

struct TfileDialogRequest {
  TfileDialogKind kind = TfileDialogKind::open;
  std::string title;
  // description and extension (no dot; "*" for any) of each filter entry, in order
  std::vector<std::pair<std::string, std::string>> filters;
  int filterIndex = 0;            // the entry shown first, from 0
  std::string startFolder;
  std::string suggestedName;      // a name or full path for the save dialog
  bool multiselect = false;
  std::string acceptLabel;        // the OK button's text; empty keeps the platform's own
  TWinControl* owner = nullptr;   // the window the dialog belongs to; none for one of its own
};

// When set, answers every file and folder dialog in place of showing it (for tests): it is
// given the request and returns the chosen paths, or none for a cancelled dialog.
extern std::function<std::vector<std::string>(const TfileDialogRequest& request)> onFileDialog;

// The chosen paths, none when the dialog was cancelled. The save dialog asks nothing about
// existing files: the caller does.
std::vector<std::string> runFileDialog(const TfileDialogRequest& request);
