// Writing a new zip archive from files on disk, every entry compressed with deflate.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct TzipEntry {
  std::string file;          // the file on disk
  std::string name;          // its name in the archive; empty: the file's own name without folder
};

// Packs the entries into a new archive zipName in place of any older one. The archive is
// written beside the target and renamed over it only when complete, so a failure leaves an
// older archive of that name untouched. onEntry, when given, is called after each entry is
// added. False with the reason in error (when given) when a file cannot be read or the
// archive cannot be written.
bool zipFileList(const std::vector<TzipEntry>& entries, const std::string& zipName, std::string* error = nullptr,
                 const std::function<void()>& onEntry = {});
// each file stored under its own file name
bool zipFileList(const std::vector<std::string>& files, const std::string& zipName);
