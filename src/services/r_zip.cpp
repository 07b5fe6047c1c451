#include "services/r_zip.h"

#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "services/r_base.h"

#include <vector>

Tzip::Tzip() : list(std::make_unique<TStringList>()) {}

Tzip::~Tzip() = default;

void Tzip::add(const std::string& filename) { list->add(filename); }

void Tzip::add(const std::string& filename, const std::string& newName) { list->add(filename + "|" + newName); }

bool Tzip::zip(const std::string& target) {
  bool ok = zipList(*list, target);
  list->clear();
  return ok;
}

bool Tzip::zipList(const TStringList& source, const std::string& target) {
  std::vector<TzipEntry> entries;
  for (int i = 0; i < source.count(); ++i) {
    std::string rest = source[i];
    std::string file = Tos::GetnextEx(rest, '|');
    std::string name = Tos::Trim(rest);
    if (useTempfiles && os) {
      // the copy is one of this run's temporary files, removed when the services end
      std::string copy = os->tempfilename(Tos::ExtractFileExt(file));
      os->copyfile(file, copy);
      file = copy;
    }
    entries.push_back({file, name});
  }
  bool ok = zipFileList(entries, target, &ferror, [] {
    if (os) os->ClearNull();
  });
  if (ok) ferror.clear();
  else ::log("** Tzip.zipList: " + ferror);
  return ok;
}

bool Tzip::zipFile(const std::string& source, const std::string& target) {
  TStringList one;
  one.add(source);
  return zipList(one, target);
}

bool Tzip::unzip(const std::string& source, const std::string& targetdir) {
  return ShellUnzip(source, targetdir, std::string());
}

bool Tzip::ShellUnzip(const std::string& zipfile, const std::string& targetfolder, const std::string& filter) {
  if (unzipArchive(zipfile, targetfolder, ferror, TunzipLimits(), filter)) return true;
  ::log("** Tzip.unzip: " + ferror);
  return false;
}
