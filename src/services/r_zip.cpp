/*
 * Keeps the files to pack as text lines and splits them into file and archive name only when the
 * archive is written. Both zip and zipFile end in zipList, which raises on failure, while unzip
 * goes through ShellUnzip, which answers false.
 */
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

// The list is emptied only after zipList returns, so when it raises the entries are still waiting.
void Tzip::zip(const std::string& target) {
  zipList(*list, target);
  list->clear();
}

void Tzip::zipList(const TStringList& source, const std::string& target) {
  std::vector<TzipEntry> entries;
  for (int i = 0; i < source.count(); ++i) {
    std::string rest = source[i];
    // "a/b.txt|c.txt" gives file "a/b.txt" and name "c.txt"; an entry without '|' leaves the name
    // empty.
    std::string file = Tos::GetnextEx(rest, '|');
    std::string name = Tos::Trim(rest);
    if (useTempfiles) {
      // the copy is one of this run's temporary files, removed when the services end
      std::string copy = os->tempfilename();
      os->copyfile(file, copy);
      file = copy;
    }
    entries.push_back({file, name});
  }
  std::string error;
  if (!zipFileList(entries, target, &error, [] { os->ClearNull(); }))
    throw EZipException(error);
}

void Tzip::zipFile(const std::string& source, const std::string& target) {
  TStringList one;
  one.add(source);
  zipList(one, target);
}

bool Tzip::unzip(const std::string& source, const std::string& targetdir) {
  return ShellUnzip(source, targetdir, std::string());
}

// The reason for a failure stays in the local error; the caller learns only that it failed.
bool Tzip::ShellUnzip(const std::string& zipfile, const std::string& targetfolder, const std::string& filter) {
  std::string error;
  return unzipArchive(zipfile, targetfolder, error, TunzipLimits(), filter);
}
