#include "platform/p_zipwrite.h"

#include <zip.h>

#include <cstdio>

bool zipFileList(const std::vector<std::string>& files, const std::string& zipName) {
  int err = 0;
  zip_t* z = zip_open(zipName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  bool ok = true;
  for (const std::string& f : files) {
    zip_source_t* src = zip_source_file(z, f.c_str(), 0, -1);
    if (!src) {
      ok = false;
      break;
    }
    std::string name = f.substr(f.find_last_of("/\\") + 1);
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      ok = false;
      break;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
  }
  if (!ok) {
    zip_discard(z);
    std::remove(zipName.c_str());
    return false;
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    std::remove(zipName.c_str());
    return false;
  }
  return true;
}
