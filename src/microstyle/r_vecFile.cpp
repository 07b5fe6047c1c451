/*
 * Defines the shared picker pointer, null until set, and its repeatable release.
 */
#include "microstyle/r_vecFile.h"

#include "controls/r_edit_filepicker.h"

namespace r_vecFile {

TFilePickerPlus* fileLinks = nullptr;

void releaseFileLinks() {
  delete fileLinks;
  fileLinks = nullptr;
}

}  // namespace r_vecFile
