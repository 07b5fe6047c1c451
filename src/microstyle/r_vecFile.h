// The save-file button for vector files, and the global file-links picker reference.
#pragma once
#include "controls/r_edit_filebutton.h"

#include <bitset>
#include <cstdint>
#include <string>

class TfilePicker;

namespace r_vecFile {

// the save button of the file buttons, unchanged: no field and no operation of its own
class TsaveFileButton : public ::TsaveFileButton {
public:
  TsaveFileButton(TWinControl* aowner, const std::string& group, int32_t defaulttype, const std::bitset<256>& filter)
      : ::TsaveFileButton(aowner, filter, defaulttype, group) {}
};

// A picker of linked files: the program's own file picker. Nothing in the program sets one;
// whatever is set is owned by the reference.
using TFilePickerPlus = ::TfilePicker;
extern TFilePickerPlus* fileLinks;
// frees the picker when one was set and empties the reference (at program end)
void releaseFileLinks();

}  // namespace r_vecFile
