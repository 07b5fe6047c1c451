// The save-file button for vector files, and the global file-links picker reference that
// nothing sets yet.
#pragma once
#include "controls/r_edit_filebutton.h"

#include <bitset>
#include <cstdint>
#include <string>

namespace r_vecFile {

// the save button of the file buttons, unchanged
class TsaveFileButton : public ::TsaveFileButton {
public:
  TsaveFileButton(TWinControl* aowner, const std::string& group, int32_t defaulttype, const std::bitset<256>& filter)
      : ::TsaveFileButton(aowner, filter, defaulttype, group) {}
  const char* className() const override { return "TsaveFileButton"; }
};

// A picker of linked files; nothing in the program defines or sets one, so the reference
// stays empty and only frees what someone may have set.
class TFilePickerPlus;
extern TFilePickerPlus* fileLinks;
// frees the picker when one was set and empties the reference (at program end)
void releaseFileLinks();

}  // namespace r_vecFile
