// Packing files into a zip archive and unpacking an archive into a folder.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <stdexcept>
#include <string>

// The archive is written by the platform's zip writer in one call that opens, adds every
// entry and closes; there is no zip object to keep between calls, so none is held here.
// The zip writer's error: a file that cannot be read or an archive that cannot be written. It
// says which, and why.
class EZipException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Tzip : public TObject {
public:
  Tzip();
  ~Tzip() override;
  const char* className() const override { return "Tzip"; }
  const char* unitName() const override { return "r_zip"; }
  Tzip(const Tzip&) = delete;
  Tzip& operator=(const Tzip&) = delete;

  // an entry: a file, or a file and its name in the archive joined by '|'
  void add(const std::string& filename);
  void add(const std::string& filename, const std::string& newName);
  // packs the waiting entries into a new archive target, then empties the list
  void zip(const std::string& target);
  // packs the entries of source into a new archive target in place of any older one; on
  // failure an older archive of that name is left untouched. A failure raises EZipException.
  void zipList(const TStringList& source, const std::string& target);
  // one file under its own name without folder
  void zipFile(const std::string& source, const std::string& target);
  // every entry of source into the existing folder targetdir, through the guarded extractor
  bool unzip(const std::string& source, const std::string& targetdir);
  // as unzip, with only the top-level entries whose names match the wildcard filter
  bool ShellUnzip(const std::string& zipfile, const std::string& targetfolder, const std::string& filter);

  // the entries waiting to be packed
  std::unique_ptr<TStringList> list;
  bool useTempfiles = false;     // pack a temporary copy of each file instead of the file
};
