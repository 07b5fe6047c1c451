#include "microstyle/r_vecFile.h"

namespace r_vecFile {

TFilePickerPlus* fileLinks = nullptr;

void releaseFileLinks() {
  // no type stands behind the reference: nothing can have been set that needs freeing
  fileLinks = nullptr;
}

}  // namespace r_vecFile
